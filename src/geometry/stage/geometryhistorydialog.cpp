/*
 * Lists the history states in a tree and turns button clicks into signals, without changing the
 * history itself. setHistory stores the rows, the current index and the editable flag; populate
 * rebuilds the tree from them, and updateSelection derives the description text and the Restore
 * button from the selected row. A theme change reruns populate on the stored rows. The row index
 * serves throughout as the state number, from the comparison with current_ to the argument of
 * restoreRequested.
 */
#include "geometry/stage/geometryhistorydialog.h"

#include "widgets/appearance.h"
#include "ui_GeometryHistoryDialog.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

GeometryHistoryDialog::GeometryHistoryDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::GeoHistoryDialog)
{
    ui->setupUi(this);
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QHeaderView* header = ui->treeWidget_history->header();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // A stretched last section would override the ResizeToContents mode set for column 2.
    header->setStretchLastSection(false);

    connect(ui->pushButton_undo, &QPushButton::clicked, this,
            &GeometryHistoryDialog::undoRequested);
    connect(ui->pushButton_Redo, &QPushButton::clicked, this,
            &GeometryHistoryDialog::redoRequested);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->treeWidget_history, &QTreeWidget::itemSelectionChanged, this,
            &GeometryHistoryDialog::updateSelection);
    connect(ui->pushButton_restore, &QPushButton::clicked, this,
            &GeometryHistoryDialog::restoreSelected);

    // The dimmed colour of the redo rows follows the theme.
    Appearance::installObserver(this, [this] {
        // Rebuilding clears the tree, so the selected row is read first; -1 makes populate fall
        // back to the current state.
        const QModelIndex index = ui->treeWidget_history->currentIndex();
        populate(index.isValid() ? index.row() : -1);
    });
}

GeometryHistoryDialog::~GeometryHistoryDialog()
{
    // The widgets are children of the dialog, but the ui object itself has no parent and must be
    // deleted here.
    delete ui;
}

void GeometryHistoryDialog::setHistory(const QList<QPair<QString, QString>>& rows, int current,
                                       bool editable, bool canUndo, bool canRedo)
{
    int select = current;
    // This test needs the old rows_ and current_, so it runs before they are overwritten. The
    // user's selection survives a refresh with the same row count and position; an undo from row 3
    // to row 2 moves the selection to row 2.
    if (rows.size() == rows_.size() && current == current_) {
        const QModelIndex index = ui->treeWidget_history->currentIndex();
        select = index.isValid() ? index.row() : -1;
    }
    rows_ = rows;
    current_ = current;
    editable_ = editable;
    ui->pushButton_undo->setEnabled(editable && canUndo);
    ui->pushButton_Redo->setEnabled(editable && canRedo);
    populate(select);
}

void GeometryHistoryDialog::populate(int selectRow)
{
    QTreeWidget* tree = ui->treeWidget_history;
    // Clearing and selecting would otherwise fire itemSelectionChanged and run updateSelection on
    // a half-built tree; the explicit call at the end replaces those signals.
    const QSignalBlocker blocker(tree);
    tree->clear();
    const QColor dimmed = palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < rows_.size(); ++row) {
        const QString state = row == current_  ? tr("Current")
                              : row > current_ ? tr("Redo")
                                               : QString();
        auto* item =
            new QTreeWidgetItem(QStringList{QString::number(row), rows_[row].first, state});
        // selectedRow reads the index back from this role.
        item->setData(0, Qt::UserRole, row);
        item->setToolTip(1, rows_[row].second);
        for (int column = 0; column < 3; ++column) {
            // With current_ at 2 and five rows, rows 0 and 1 stay plain, row 2 is bold and rows 3
            // and 4 are dimmed.
            if (row == current_) {
                QFont font = item->font(column);
                font.setWeight(QFont::Bold);
                item->setFont(column, font);
            } else if (row > current_) {
                item->setForeground(column, dimmed);
            }
        }
        tree->addTopLevelItem(item);
    }
    if (selectRow < 0 || selectRow >= rows_.size())
        selectRow = current_;
    // With no rows the item is null and nothing is selected; updateSelection then clears the text
    // and disables Restore.
    if (QTreeWidgetItem* item = tree->topLevelItem(selectRow)) {
        tree->setCurrentItem(item);
        tree->scrollToItem(item);
    }
    updateSelection();
}

int GeometryHistoryDialog::selectedRow() const
{
    const QTreeWidgetItem* item = ui->treeWidget_history->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void GeometryHistoryDialog::updateSelection()
{
    const int row = selectedRow();
    // The row is -1 when no item is current, so this check guards the access to rows_.
    const bool valid = row >= 0 && row < rows_.size();
    ui->plainTextEdit->setPlainText(valid ? rows_[row].second : QString());
    ui->pushButton_restore->setEnabled(editable_ && valid && row != current_);
    ui->pushButton_restore->setToolTip(
        editable_ ? tr("Restore the geometry state after the selected operation.")
                  : tr("Return to Geometry to restore a history step."));
}

void GeometryHistoryDialog::restoreSelected()
{
    // The button's enabled state carries the rule from updateSelection that the current row cannot
    // be restored. Row 0 is emitted for the starting geometry.
    if (!editable_ || !ui->treeWidget_history->currentItem() ||
        !ui->pushButton_restore->isEnabled())
        return;
    emit restoreRequested(selectedRow());
}
