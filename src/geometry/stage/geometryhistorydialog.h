#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

namespace Ui {
class GeoHistoryDialog;
}

// The modeless list of geometry states: the starting geometry, then one row per undo step and
// one per redo step. It marks the current state and asks for undo, redo or a jump to the state
// after any row; the Geometry stage does the work and hands the new history back.
class GeometryHistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit GeometryHistoryDialog(QWidget* parent = nullptr);
    ~GeometryHistoryDialog() override;

    // Rows are (operation label, description) pairs; the current row shows the current state.
    void setHistory(const QList<QPair<QString, QString>>& rows, int current, bool editable,
                    bool canUndo, bool canRedo);
    void populate(int selectRow);
    void updateSelection();

signals:
    void undoRequested();
    void redoRequested();
    void restoreRequested(int step);

private:
    int selectedRow() const;
    void restoreSelected();

    Ui::GeoHistoryDialog* ui;
    QList<QPair<QString, QString>> rows_;
    int current_ = 0;
    bool editable_ = false;
};
