/*
 * Lets the user edit a scalar bar's range mode, limits and tick count. The caller fills the fields
 * with setValues; the apply button sends them all in one setToPostWin signal and then accepts the
 * dialog.
 */
#include "post/view/bardialog.h"

#include "ui_BarDialog.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>

BarDialog::BarDialog(QWidget* parent) : QDialog(parent), ui(new Ui::BarDialog)
{
    ui->setupUi(this);
    connect(ui->radioButton_auto, &QRadioButton::toggled, this, &BarDialog::onAutoToggled);
    for (QLineEdit* edit : {ui->lineEdit_max, ui->lineEdit_min}) {
        auto* validator = new QDoubleValidator(-1e12, 1e12, 5, edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    ui->lineEdit_ticks->setValidator(new QIntValidator(1, 20, ui->lineEdit_ticks));
    // toggled fires only on a change, so the form's starting state is applied by hand; setValues
    // does the same.
    onAutoToggled(ui->radioButton_auto->isChecked());
}

BarDialog::~BarDialog()
{
    delete ui;
}

void BarDialog::setValues(bool autoRange, double minVal, double maxVal, int ticks)
{
    ui->radioButton_auto->setChecked(autoRange);
    onAutoToggled(autoRange);
    ui->lineEdit_min->setText(QString::number(minVal, 'g', 5));
    ui->lineEdit_max->setText(QString::number(maxVal, 'g', 5));
    ui->lineEdit_ticks->setText(QString::number(ticks));
}

// No connect names this slot: setupUi wires it by its on_<object>_<signal> name, so renaming the
// button or the slot cuts the link.
void BarDialog::on_pushButton_apply_clicked()
{
    emit setToPostWin(ui->radioButton_auto->isChecked(), ui->lineEdit_min->text().toDouble(),
                      ui->lineEdit_max->text().toDouble(), ui->lineEdit_ticks->text().toInt());
    accept();
}

void BarDialog::onAutoToggled(bool checked)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->label_max), static_cast<QWidget*>(ui->lineEdit_max),
                       static_cast<QWidget*>(ui->label_min), static_cast<QWidget*>(ui->lineEdit_min),
                       static_cast<QWidget*>(ui->label_ticks),
                       static_cast<QWidget*>(ui->lineEdit_ticks)})
        w->setEnabled(!checked);
}
