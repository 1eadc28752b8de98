/*
 * Turns a dialog into plain text lines that a test can compare. dialogSnapshot walks the named
 * descendants, adds what each kind of widget holds, and passes item views to modelText and charts
 * to chartText. The lines follow the order of the child objects, so the same widgets created in
 * another order give a different list.
 */
#pragma once

// What a dialog shows and offers, one line per named child widget: its kind, whether it would
// be shown with the dialog and is enabled, and its texts, choices, table cells or chart colours.
// Two dialogs that give the same lines look and act the same to the user.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStringList>
#include <QWidget>

namespace vrix::test {

inline QString modelText(const QAbstractItemModel* model)
{
    if (!model)
        return {};
    // Headers come first, then the cells row by row, each as text, slash and check state. Columns
    // A and B with one row x, y and no check states give "A|B|x/|y/".
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->headerData(c, Qt::Horizontal).toString();
    // Only top-level rows are read; the children of a tree's items do not appear.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            cells << model->data(index).toString() + QLatin1Char('/') +
                         model->data(index, Qt::CheckStateRole).toString();
        }
    return cells.join(QLatin1Char('|'));
}

inline QString chartText(const QChartView* view)
{
    const QChart* chart = view->chart();
    if (!chart)
        return QStringLiteral("no chart");
    // The first arg call fills %1 to %6 in one pass, and the series count then takes the remaining
    // %7.
    return QStringLiteral("title=%1 view=%2 background=%3 plot=%4 titleColour=%5 legend=%6 "
                          "series=%7")
        .arg(chart->title(), view->backgroundBrush().color().name(),
             chart->backgroundBrush().color().name(),
             chart->plotAreaBackgroundBrush().color().name(),
             chart->titleBrush().color().name(), chart->legend()->labelColor().name())
        .arg(chart->series().size());
}

inline QStringList dialogSnapshot(const QWidget& dialog)
{
    QStringList lines{QStringLiteral("title ") + dialog.windowTitle(),
                      QStringLiteral("sheet ") + dialog.styleSheet()};
    const QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
    for (const QWidget* w : widgets) {
        // Unnamed children are the parts Qt makes inside a widget (viewports, scroll bars).
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // isVisibleTo asks whether the widget would show if the dialog did, so the dialog need not
        // be on screen. Kinds without a branch below, such as spin boxes, get this common part
        // alone.
        QString line = QStringLiteral("%1 %2 shown=%3 enabled=%4 tip=%5")
                           .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                           .arg(w->isVisibleTo(&dialog))
                           .arg(w->isEnabled())
                           .arg(w->toolTip());
        if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            line += QStringLiteral(" text=%1 placeholder=%2").arg(edit->text(), edit->placeholderText());
        else if (const auto* label = qobject_cast<const QLabel*>(w))
            line += QStringLiteral(" text=") + label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            line += QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            line += QStringLiteral(" current=%1 items=").arg(combo->currentIndex());
            // Only a standard item model is asked for disabled entries; with another model none is
            // marked. Entries A and a disabled B, with A selected, give "current=0
            // items=A,B(off),".
            const auto* items = qobject_cast<const QStandardItemModel*>(combo->model());
            for (int i = 0; i < combo->count(); ++i) {
                const QStandardItem* item = items ? items->item(i) : nullptr;
                line += combo->itemText(i) + ((item && !item->isEnabled()) ? "(off)," : ",");
            }
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
            line += QStringLiteral(" cells=") + modelText(view->model());
        else if (const auto* chart = qobject_cast<const QChartView*>(w))
            line += QLatin1Char(' ') + chartText(chart);
        lines << line;
    }
    return lines;
}

}  // namespace vrix::test
