/*
 * Collects the start surface, number and animation choice for streamlines and emits them through
 * showRequested. Each surface entry stores the plain patch name under UserRole and its outlet flag
 * under outletRole, so the translated label never has to be parsed. canShow is the single
 * condition behind both the Show button and its click; with no surfaces listed it is false.
 */
#include "post/stage/streamdialog.h"

#include "ui_StreamDialog.h"

#include <QIntValidator>
#include <QSet>
#include <QSignalBlocker>

namespace {
constexpr int outletRole = Qt::UserRole + 1;
}

StreamDialog::StreamDialog(QWidget* parent) : QDialog(parent), ui(new Ui::StreamDialog)
{
    ui->setupUi(this);
    // canShow relies on this range: empty text or 0 is not acceptable input and keeps the button
    // disabled.
    ui->lineEdit->setValidator(new QIntValidator(1, 10000, this));
    ui->pushButton->setEnabled(false);
    ui->checkBox->setToolTip(
        tr("Animate balls along the streamlines in the flow direction (visual playback)."));
}

StreamDialog::~StreamDialog()
{
    delete ui;
}

void StreamDialog::setSurfaces(const QStringList& inlets, const QStringList& outlets)
{
    // Read before clear(), which would lose the selection.
    const QString kept = ui->comboBox->currentData(Qt::UserRole).toString();
    {
        const QSignalBlocker quiet(ui->comboBox);
        ui->comboBox->clear();
        QSet<QString> listed;
        const auto add = [&](const QStringList& names, bool outlet) {
            for (const QString& raw : names) {
                const QString name = raw.trimmed();
                // Names are compared after trimming, so "in" and " in " give one entry.
                if (name.isEmpty() || listed.contains(name))
                    continue;
                listed.insert(name);
                const QString text = outlet ? tr("%1 (Outlet)") : tr("%1 (Inlet)");
                ui->comboBox->addItem(text.arg(name), name);
                ui->comboBox->setItemData(ui->comboBox->count() - 1, outlet, outletRole);
            }
        };
        add(inlets, false);
        add(outlets, true);
        const int index = ui->comboBox->findData(kept, Qt::UserRole, Qt::MatchExactly);
        ui->comboBox->setCurrentIndex(index >= 0 ? index : (ui->comboBox->count() > 0 ? 0 : -1));
    }
    ui->comboBox->setPlaceholderText(tr("No inlet or outlet surfaces"));
    ui->comboBox->setEnabled(ui->comboBox->count() > 0);
    // Needed explicitly: activated fires only when the user picks an entry, not when code changes
    // the selection.
    updateShowEnabled();
}

bool StreamDialog::canShow() const
{
    return !ui->comboBox->currentData(Qt::UserRole).toString().isEmpty() &&
           ui->lineEdit->hasAcceptableInput();
}

void StreamDialog::updateShowEnabled()
{
    ui->pushButton->setEnabled(canShow());
}

void StreamDialog::on_comboBox_activated(int)
{
    updateShowEnabled();
}

void StreamDialog::on_lineEdit_textChanged(const QString&)
{
    updateShowEnabled();
}

void StreamDialog::on_pushButton_clicked()
{
    // Checked again here, so the emitted patch is not empty and the count lies between 1 and
    // 10000.
    if (!canShow())
        return;
    emit showRequested(ui->comboBox->currentData(Qt::UserRole).toString(),
                       ui->comboBox->currentData(outletRole).toBool(),
                       ui->lineEdit->text().toInt(), ui->checkBox->isChecked());
}

void StreamDialog::on_pushButton_2_clicked()
{
    reject();
}
