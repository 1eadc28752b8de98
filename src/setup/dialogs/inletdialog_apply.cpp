/*
 * Turns the form into a strInlet when the user applies it. The slot starts a fresh record, seeds
 * it with stored values for the parts the current physics does not edit, and passes it through
 * read steps that each may refuse. A refusal returns before the list is touched, so inlets holds
 * only records that got through all of them. Turbulence is derived last, from the values already
 * read, and then the record is stored and the updated list is sent out.
 */
#include "base/logger.h"
#include "base/units.h"
#include "platform/prompt.h"
#include "setup/dialogs/compositiontable.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/inletdialog_form.h"
#include "setup/model/recordchecks.h"
#include "setup/model/turbulencescales.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {
// The types described by the components U, V and W. readFlow and deriveTurbulence both branch on
// this, so a new type of that sort belongs here.
bool isVelocityKind(const QString& kind)
{
    return kind == QLatin1String("Velocity") || kind == QLatin1String("Freestream") ||
           kind == QLatin1String("Open");
}
}  // namespace

// When radiation does not count, this succeeds without writing, so the caller must have put a
// value in the record beforehand. readComposition and readPhaseFraction work the same way.
bool Inlet::readRadiationTemperature(strInlet& inlet)
{
    if (!(radiation && temperatureActive))
        return true;
    const std::optional<double> t = positiveTemperature(ui->lineEdit_radTemperature);
    if (!t) {
        vrix::Prompt::warning(this, tr("Radiation temperature"),
                              tr("Enter a finite radiation temperature above 0 K."));
        ui->lineEdit_radTemperature->setFocus();
        return false;
    }
    inlet.radiation_temperature = *t;
    return true;
}

bool Inlet::readComposition(strInlet& inlet)
{
    if (!compositionActive())
        return true;
    if (inlet.geometryName.trimmed().isEmpty()) {
        vrix::Prompt::warning(this, tr("Inlet composition"),
                              tr("Select an inlet boundary before applying its composition."));
        return false;
    }
    // Takes in a cell still being edited before the fractions are read; otherwise its new value
    // would be missed.
    species->commitOpenEditor(true);
    const setupMassFractions fractions = species->fractions();
    const QStringList messages = species->updateTotal();
    if (!messages.isEmpty()) {
        vrix::Prompt::warning(this, tr("Inlet composition"), messages.join(QLatin1Char('\n')));
        species->table()->setFocus();
        return false;
    }
    // Only checks the temperature here. The value itself is read near the end of the apply.
    if (!positiveTemperature(ui->lineEdit_temperature)) {
        vrix::Prompt::warning(this, tr("Inlet temperature"),
                              tr("Enter a finite inlet temperature above 0 K."));
        ui->lineEdit_temperature->setFocus();
        return false;
    }
    inlet.speciesMassFractions = fractions;
    inlet.compositionPreset = species->preset();
    return true;
}

bool Inlet::readPhaseFraction(strInlet& inlet)
{
    if (!vof)
        return true;
    const std::optional<double> f = readNumber(ui->lineEdit_fraction->text());
    // NaN needs the isfinite test, because both range comparisons are false for it.
    if (!f || !std::isfinite(*f) || *f < 0.0 || *f > 1.0) {
        vrix::Prompt::warning(this, tr("VOF phase composition"),
                              tr("Enter a finite phase volume fraction between 0 and 1."));
        ui->lineEdit_fraction->setFocus();
        return false;
    }
    inlet.vofFraction1 = *f;
    return true;
}

// Fills the quantity that belongs to the type and zeroes the others, so a record never carries
// both a velocity and a mass flow.
bool Inlet::readFlow(strInlet& inlet)
{
    const QString& kind = inlet.inletType;
    if (isVelocityKind(kind)) {
        if (!readTypedField(ui->lineEdit_type1, tr("x-velocity"), velocityFromDisplay, inlet.U) ||
            !readTypedField(ui->lineEdit_type2, tr("y-velocity"), velocityFromDisplay, inlet.V) ||
            !readTypedField(ui->lineEdit_type3, tr("z-velocity"), velocityFromDisplay, inlet.W))
            return false;
        // An empty refusal means the speed is accepted.
        if (const QString refusal =
                inletSpeedRefusal(inlet.geometryName, inlet.U, inlet.V, inlet.W);
            !refusal.isEmpty()) {
            vrix::Prompt::warning(this, windowTitle(), refusal);
            ui->lineEdit_type1->setFocus();
            return false;
        }
        inlet.massFlow = 0.0;
    } else if (kind == QLatin1String("Mass flow")) {
        if (!readTypedField(ui->lineEdit_type1, tr("mass flow"), massFlowFromDisplay,
                            inlet.massFlow))
            return false;
        inlet.U = inlet.V = inlet.W = 0.0;
    } else if (kind == QLatin1String("Pressure")) {
        inlet.U = inlet.V = inlet.W = inlet.massFlow = 0.0;
    }
    // Reached for every type, including those whose pressure field the type handler has disabled.
    return readTypedField(ui->lineEdit_pressure, tr("gauge pressure"), pressureFromDisplay,
                          inlet.pressure);
}

// Needs the velocity, temperature, intensity and length in SI, so it runs after all of them are
// read. Types without a velocity get fixed values and a log entry, as there is no speed to derive
// from.
void Inlet::deriveTurbulence(strInlet& inlet)
{
    if (!isVelocityKind(inlet.inletType)) {
        inlet.k = 0.01;
        inlet.epsilon = 0.001;
        inlet.omega = 10.0;
        Logger::instance().log(
            1, QString(),
            QStringLiteral("%1 inlet '%2': using default turbulence (k, omega, epsilon).")
                .arg(inlet.inletType, inlet.geometryName));
        return;
    }
    const double speed = std::sqrt(inlet.U * inlet.U + inlet.V * inlet.V + inlet.W * inlet.W);
    // The lower limit of 10 K keeps the root real and above zero. At 288.15 K the result is about
    // 340 m/s, so the notice starts above roughly 102 m/s. A speed of 150 m/s gives 0.44, a
    // recommendation; above 0.6 it becomes a strong one. The notice does not stop the apply.
    const double soundSpeed = std::sqrt(401.87 * std::max(inlet.temperature, 10.0));
    if (soundSpeed > 1e-12 && speed / soundSpeed > 0.3 && incompressible) {
        const double mach = speed / soundSpeed;
        vrix::Prompt::information(
            this, tr("Mach number check"),
            tr("%1: estimated Mach number is %2.\nFor Ma \u2273 0.3, compressibility effects can "
               "be important.\n\nConsider switching to Compressible.")
                .arg(mach > 0.6 ? tr("Strong recommendation") : tr("Recommendation"),
                     QString::number(mach, 'f', 2)));
    }
    // Intensity is entered in percent, so 5 is passed on as 0.05. Without a usable speed,
    // intensity or length the scales cannot be formed, and all three values become zero.
    if (speed > 1e-8 && inlet.I > 0.0 && inlet.L > 1e-6) {
        const TurbulenceScales t = turbulenceFromIntensity(speed, inlet.I / 100.0, inlet.L);
        inlet.k = t.k;
        inlet.omega = t.omega;
        inlet.epsilon = t.epsilon;
    } else {
        inlet.k = inlet.epsilon = inlet.omega = 0.0;
    }
}

void Inlet::on_pushButton_apply_clicked()
{
    strInlet inlet;
    inlet.geometryName = ui->comboBox_Inlet->currentText();
    inlet.inletType = ui->comboBox_inletType->currentText();
    const strInlet* stored = findBoundaryRecord(inlets, inlet.geometryName);
    inlet.radiation_temperature = stored ? stored->radiation_temperature : defaultTemperature;
    if (!readRadiationTemperature(inlet))
        return;
    // Keeps the applied composition when the current physics does not show it, so switching
    // combustion off and on again does not lose it.
    if (stored) {
        inlet.speciesMassFractions = stored->speciesMassFractions;
        inlet.compositionPreset = stored->compositionPreset;
        inlet.mixtureFraction1 = stored->mixtureFraction1;
        inlet.mixtureFraction2 = stored->mixtureFraction2;
    }
    if (!readComposition(inlet))
        return;
    inlet.vofFraction1 = stored ? stored->vofFraction1 : 1.0;
    if (!readPhaseFraction(inlet))
        return;
    // A number outside what the field takes is refused, never limited into it.
    if (!readTypedField(ui->lineEdit_intensity, tr("turbulence intensity"), nullptr, inlet.I,
                        NumberRange::real(0.0, 100.0)) ||
        !readTypedField(ui->lineEdit_length, tr("turbulence length scale"), velocityFromDisplay,
                        inlet.L, numberRanges::positive) ||
        !readFlow(inlet))
        return;
    inlet.mixtureEnabled = mixture || compositionActive();
    inlet.mixtureGas1 = gas1Name;
    inlet.mixtureGas2 = gas2Name;
    if (!compositionActive()) {
        if (mixture) {
            const NumberRange fraction = NumberRange::real(0.0, 1.0);
            if (!readTypedField(ui->lineEdit_gas1, tr("mixture fraction of %1").arg(gas1Name),
                                nullptr, inlet.mixtureFraction1, fraction) ||
                !readTypedField(ui->lineEdit_gas2, tr("mixture fraction of %1").arg(gas2Name),
                                nullptr, inlet.mixtureFraction2, fraction))
                return;
            // Two zero fractions would describe no gas at all and become pure gas 1. Any other
            // pair is kept as typed: 0 and 0.4 stay 0 and 0.4.
            if (inlet.mixtureFraction1 <= 0.0 && inlet.mixtureFraction2 <= 0.0) {
                inlet.mixtureFraction1 = 1.0;
                inlet.mixtureFraction2 = 0.0;
            }
        } else {
            inlet.mixtureFraction1 = 1.0;
            inlet.mixtureFraction2 = 0.0;
        }
    }
    // While the temperature does not count, the record keeps its stored value and the field is not
    // read.
    inlet.temperature = stored ? stored->temperature : 288.15;
    if (temperatureActive && !readTypedField(ui->lineEdit_temperature, tr("temperature"),
                                             temperatureFromDisplay, inlet.temperature))
        return;
    // Comes after the temperature is settled, because the Mach check uses it.
    deriveTurbulence(inlet);

    markPatchType(inlet.geometryName, QStringLiteral("patch"));
    // Stored before the signals go out, since they carry the whole list and must include this
    // record.
    storeBoundaryRecord(inlets, inlet);
    emit inletToSetWin(inlets);
    emit inletToSetup(inlets);
    emit inletToMainWin(kind, inlet.geometryName);
    finishApply(QStringLiteral("Inlet boundary conditons set."));
}
