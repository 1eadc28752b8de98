#include "base/units.h"
#include "platform/prompt.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/outletdialog_form.h"
#include "setup/dialogs/compositiontable.h"
#include "setup/model/gasmixture.h"
#include "setup/model/turbulencescales.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

bool Outlet::readRadiationTemperature(strOutlet& outlet, const strOutlet* stored)
{
    outlet.radiation_temperature =
        stored ? stored->radiation_temperature : defaultRadiationTemperature;
    if (!(radiation && heat && !vofEnabled))
        return true;
    const std::optional<double> t = positiveTemperature(ui->lineEdit_radTemperature);
    if (!t) {
        vrix::Prompt::warning(this, tr("Radiation temperature"),
                              tr("Enter a finite radiation temperature above 0 K."));
        ui->lineEdit_radTemperature->setFocus();
        return false;
    }
    outlet.radiation_temperature = *t;
    return true;
}

bool Outlet::readComposition(strOutlet& outlet)
{
    if (!compositionActive())
        return true;
    species->commitOpenEditor(false);
    outlet.compositionPreset = species->preset();
    outlet.speciesMassFractions = species->fractions();
    QStringList messages = speciesFractionErrors(outlet.speciesMassFractions, species->species());
    if (!positiveTemperature(ui->lineEdit_temperature))
        messages << tr("Backflow temperature must be above 0 K.");
    if (messages.isEmpty())
        return true;
    vrix::Prompt::warning(this, tr("Backflow composition"), messages.join(QLatin1Char('\n')));
    return false;
}

bool Outlet::readPhaseFraction(strOutlet& outlet, const strOutlet* stored)
{
    outlet.vofBackflowFraction1 = stored ? stored->vofBackflowFraction1 : 0.0;
    if (!vofEnabled)
        return true;
    const std::optional<double> f = readNumber(ui->lineEdit_fraction->text());
    if (!f || !std::isfinite(*f) || *f < 0.0 || *f > 1.0) {
        vrix::Prompt::warning(this, tr("VOF backflow composition"),
                              tr("Enter a finite backflow phase volume fraction between 0 and 1."));
        ui->lineEdit_fraction->setFocus();
        return false;
    }
    outlet.vofBackflowFraction1 = *f;
    return true;
}

bool Outlet::readFlowAndTurbulence(strOutlet& outlet)
{
    const bool open = outlet.outletType == QLatin1String("Open");
    outlet.pressure = 0.0;
    outlet.massFlow = 0.0;
    // A number outside what the field takes is refused, never limited into it.
    const bool flowRead = outlet.outletType == QLatin1String("Mass flow")
                              ? readTypedField(ui->lineEdit_type, tr("mass flow"),
                                               massFlowFromDisplay, outlet.massFlow)
                              : readTypedField(ui->lineEdit_type, tr("gauge pressure"),
                                               pressureFromDisplay, outlet.pressure);
    // The backflow turbulence belongs to an open outlet only: another kind neither uses nor
    // keeps it, and its inputs are disabled there.
    if (!flowRead ||
        (open && (!readTypedField(ui->lineEdit_intensity, tr("turbulence intensity"), nullptr,
                                  outlet.I, NumberRange::real(0.0, 100.0)) ||
                  !readTypedField(ui->lineEdit_length, tr("turbulence length scale"),
                                  velocityFromDisplay, outlet.L, numberRanges::nonnegative))))
        return false;
    outlet.U = outlet.V = outlet.W = 0.0;
    if (open &&
        (!readTypedField(ui->lineEdit_ux, tr("x-velocity"), velocityFromDisplay, outlet.U) ||
         !readTypedField(ui->lineEdit_uy, tr("y-velocity"), velocityFromDisplay, outlet.V) ||
         !readTypedField(ui->lineEdit_uz, tr("z-velocity"), velocityFromDisplay, outlet.W)))
        return false;
    outlet.temperature = 288.15;
    if (heat && !readTypedField(ui->lineEdit_temperature, tr("backflow temperature"),
                                temperatureFromDisplay, outlet.temperature))
        return false;
    outlet.k = outlet.epsilon = outlet.omega = 0.0;
    if (!turbulent)
        return true;
    if (!open) {
        outlet.k = 1e-6;
        outlet.epsilon = 1e-6;
        outlet.omega = 1.0;
        return true;
    }
    const double speed =
        std::sqrt(outlet.U * outlet.U + outlet.V * outlet.V + outlet.W * outlet.W);
    const double i = outlet.I / 100.0;
    if (speed > 1e-8 && i > 0.0 && outlet.L > 1e-8) {
        const TurbulenceScales t = turbulenceFromIntensity(speed, i, outlet.L);
        outlet.k = t.k;
        outlet.epsilon = t.epsilon;
        outlet.omega = t.omega;
    }
    return true;
}

void Outlet::on_pushButton_apply_clicked()
{
    strOutlet outlet;
    outlet.geometryName = currentPatch();
    if (outlet.geometryName.isEmpty())
        return;
    outlet.outletType = ui->comboBox_outletType->currentText().trimmed();
    const strOutlet* stored = findBoundaryRecord(outlets, outlet.geometryName);
    if (!readRadiationTemperature(outlet, stored))
        return;
    if (stored) {
        outlet.compositionPreset = stored->compositionPreset;
        outlet.speciesMassFractions = stored->speciesMassFractions;
    }
    if (!readComposition(outlet) || !readPhaseFraction(outlet, stored) ||
        !readFlowAndTurbulence(outlet))
        return;

    markPatchType(outlet.geometryName, QStringLiteral("patch"));
    storeBoundaryRecord(outlets, outlet);
    emit outletToSetWin(outlets);
    emit outletToSetup(outlets);
    emit outletToMainWin(kind, outlet.geometryName);
    finishApply(QStringLiteral("Outlet boundary conditions set."));
}
