/*
 * Edits the surface tension of a phase pair. setPhases names the pair and shows the stored value;
 * apply reads the field back, checks it and emits it in SI units. Closing without a valid apply
 * emits nothing.
 */
#include "setup/dialogs/vofdialog.h"

#include "ui_vofdialog.h"

#include "base/logger.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/model/recordchecks.h"
#include "widgets/appearance.h"

#include <cmath>

VofDialog::VofDialog(QWidget* parent) : QDialog(parent), ui(new Ui::vof)
{
    ui->setupUi(this);
    Appearance::applyDisabledControlsStyle(this);
    showUnit();
    ui->pushButton->setDefault(true);
    connect(ui->pushButton, &QPushButton::clicked, this, &VofDialog::apply);
}

VofDialog::~VofDialog()
{
    delete ui;
}

void VofDialog::setPhases(const QString& phase1, const QString& phase2, double surfaceTension)
{
    ui->label_phase2->setText(tr("%1 + %2").arg(phase1, phase2));
    // The unit system may have changed since construction, so the label is refreshed along with
    // the number.
    showUnit();
    casewide::showNumber(ui->lineEdit_tension, surfaceTension, surfaceTensionToDisplay,
                         surfaceTensionFromDisplay);
}

void VofDialog::showUnit()
{
    const QString unit = surfaceTensionUnitLabel();
    ui->label_tension->setText(tr("Surface tension, ") + unit);
    ui->lineEdit_tension->setToolTip(
        tr("Surface tension between the two phases, in %1. Enter 0 to neglect surface tension.")
            .arg(unit));
}

void VofDialog::apply()
{
    // Unreadable text becomes -1, so it is refused by the same test as a negative entry; 0 passes.
    const double tension =
        casewide::fieldNumber(ui->lineEdit_tension, surfaceTensionFromDisplay).value_or(-1.0);
    if (!isCaseNumber(tension) || tension < 0.0) {
        casewide::warn(this, tr("VOF properties"),
                       tr("Surface tension must be a finite number greater than or equal to zero, "
                          "in %1.")
                           .arg(surfaceTensionUnitLabel()));
        casewide::focusAndSelect(ui->lineEdit_tension);
        return;
    }
    // The value sent and logged is in N/m whatever unit the field shows. Refused input returns
    // earlier and keeps the dialog open.
    emit surfaceTensionApplied(tension);
    Logger::instance().log(0, QString(), tr("Surface tension applied: %1 N/m.")
                                             .arg(casewide::generalNumber(tension)));
    accept();
}
