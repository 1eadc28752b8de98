#pragma once

#include <QDialog>

namespace Ui {
class BarDialog;
}

// The range and tick count of one scalar bar, opened by a click on the bar.
class BarDialog : public QDialog {
    Q_OBJECT
public:
    explicit BarDialog(QWidget* parent = nullptr);
    ~BarDialog() override;

    void setValues(bool autoRange, double minVal, double maxVal, int ticks);

signals:
    void setToPostWin(bool autoRange, double min, double max, int ticks);

private slots:
    void on_pushButton_apply_clicked();
    void onAutoToggled(bool checked);

private:
    Ui::BarDialog* ui;
};
