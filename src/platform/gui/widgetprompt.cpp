/*
 * Answers the program's questions with modal Qt dialogs. Each method builds its dialog from a
 * request, blocks in a nested event loop until the user is done, and returns the answer. Nothing
 * is kept between calls, so what the user chose reaches the caller only through the return value,
 * the ok flag or the printer passed in.
 */
#include "platform/gui/widgetprompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace vrix {
namespace {
QMessageBox::Icon boxIcon(Prompt::Icon icon)
{
    // There is no default label, so a compiler's switch warning can point out an icon that lacks a
    // mapping; such a value shows no icon.
    switch (icon) {
    case Prompt::Icon::Information: return QMessageBox::Information;
    case Prompt::Icon::Warning: return QMessageBox::Warning;
    case Prompt::Icon::Critical: return QMessageBox::Critical;
    case Prompt::Icon::Question: return QMessageBox::Question;
    case Prompt::Icon::NoIcon: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

int WidgetPrompt::message(QWidget* parent, const Message& message)
{
    QMessageBox box(boxIcon(message.icon), message.title, message.text, QMessageBox::NoButton,
                    parent);
    if (!message.informativeText.isEmpty())
        box.setInformativeText(message.informativeText);
    if (!message.detailedText.isEmpty())
        box.setDetailedText(message.detailedText);
    if (!message.objectName.isEmpty())
        box.setObjectName(message.objectName);
    if (message.richText) {
        box.setTextFormat(Qt::RichText);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    }
    // Custom labels take precedence: when there are any, the standard buttons and their default
    // are ignored.
    if (!message.customButtons.isEmpty()) {
        QList<QAbstractButton*> buttons;
        for (const QString& label : message.customButtons)
            buttons << box.addButton(label, QMessageBox::ActionRole);
        // An index outside the list, such as -1, or 2 with two labels, leaves the default button
        // to Qt.
        if (message.defaultCustomButton >= 0 && message.defaultCustomButton < buttons.size())
            box.setDefaultButton(qobject_cast<QPushButton*>(buttons[message.defaultCustomButton]));
        box.exec();
        // The result is a position in customButtons, not a button code: with two labels, clicking
        // the second returns 1. It is -1 when the clicked button is not in the list.
        return static_cast<int>(buttons.indexOf(box.clickedButton()));
    }
    // Button values pass through by plain cast in both directions, so the prompt's constants must
    // equal QMessageBox's numerically.
    box.setStandardButtons(QMessageBox::StandardButtons(message.buttons));
    if (message.defaultButton != NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(message.defaultButton));
    return box.exec();
}

QString WidgetPrompt::openFileName(QWidget* parent, const FileRequest& r)
{
    // Qt preselects this filter and writes the user's choice back through the pointer. The request
    // is const, so a local copy takes that write and is then dropped. Cancelling returns a null
    // string.
    QString selected = r.selectedFilter;
    return QFileDialog::getOpenFileName(parent, r.caption, r.directory, r.filter, &selected);
}

QStringList WidgetPrompt::openFileNames(QWidget* parent, const FileRequest& r)
{
    QString selected = r.selectedFilter;
    return QFileDialog::getOpenFileNames(parent, r.caption, r.directory, r.filter, &selected);
}

QString WidgetPrompt::saveFileName(QWidget* parent, const FileRequest& r)
{
    QString selected = r.selectedFilter;
    return QFileDialog::getSaveFileName(parent, r.caption, r.directory, r.filter, &selected);
}

QString WidgetPrompt::existingDirectory(QWidget* parent, const FileRequest& r)
{
    return QFileDialog::getExistingDirectory(parent, r.caption, r.directory);
}

QString WidgetPrompt::text(QWidget* parent, const InputRequest& r, bool* ok)
{
    return QInputDialog::getText(parent, r.title, r.label, QLineEdit::Normal, r.text, ok);
}

QString WidgetPrompt::item(QWidget* parent, const InputRequest& r, bool* ok)
{
    // On Cancel this returns the initially selected item, so only ok tells a choice from a cancel.
    return QInputDialog::getItem(parent, r.title, r.label, r.items, r.current, r.editable, ok);
}

double WidgetPrompt::number(QWidget* parent, const InputRequest& r, bool* ok)
{
    return QInputDialog::getDouble(parent, r.title, r.label, r.value, r.minimum, r.maximum,
                                   r.decimals, ok);
}

int WidgetPrompt::integer(QWidget* parent, const InputRequest& r, bool* ok)
{
    // The conversions cut fractions toward zero, so 2.7 becomes 2; the values must fit in an int.
    // The arrows step by 1.
    return QInputDialog::getInt(parent, r.title, r.label, static_cast<int>(r.value),
                                static_cast<int>(r.minimum), static_cast<int>(r.maximum), 1, ok);
}

bool WidgetPrompt::print(QWidget* parent, const QString& title, QPrinter& printer)
{
    // The dialog edits the caller's printer directly; the printing itself is left to the caller.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vrix
