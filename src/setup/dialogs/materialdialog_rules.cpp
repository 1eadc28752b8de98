// Density model, state, formation enthalpy and radiation inputs follow from the item and the
// case's physics; the unit switch reloads the form.
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include "base/units.h"
#include "setup/dialogs/materialdialog_text.h"

#include <QSignalBlocker>

#include <cmath>

using namespace materialdialog;

namespace {
// R x 293.15 K: a new gas's reference density is the ideal-gas density at 101325 Pa, 293.15 K.
constexpr double kReferenceRT = 2437384.716511622;
}  // namespace

// Derives the enabled state, visibility and tooltips of the dependent inputs afresh from the
// current flags and material entry, so it can be repeated after any change. It ends with the
// viscosity rules, which makes one call enough for both.
void Material::applyDensityStateRules()
{
    const bool gas = gasLike();
    // The radiation group needs heat transfer, a fluid, the P1 model and no species mode. If one
    // is missing, the group is hidden as well as disabled.
    const bool radiation = heat && fluid && p1Radiation && !speciesMode;
    ui->groupBox_radiation->setVisible(radiation);
    ui->groupBox_radiation->setEnabled(radiation);
    ui->groupBox_2->setEnabled(heat || gas);

    ui->radioButton_solid->setEnabled(solidAllowed && heat && !componentMode);
    // A case that does not allow solids is explained before missing heat transfer, so with both
    // true the user reads the first reason.
    ui->radioButton_solid->setToolTip(
        !solidAllowed ? tr("Solid domains are available in conjugate heat transfer simulations.")
        : !heat       ? tr("Solid domains require heat transfer to be enabled.")
                      : QString());

    {
        // The density model follows from gasLike() and is never the user's choice, hence the
        // disabled combo. Blocking its signals keeps this forced change from looking like an edit.
        const QSignalBlocker blocker(ui->comboBox_density);
        ui->comboBox_density->setCurrentIndex(gas ? 1 : 0);
    }
    ui->comboBox_density->setEnabled(false);
    ui->comboBox_density->setToolTip(
        gas ? tr("Ideal-gas density is calculated from absolute pressure, temperature and "
                 "molecular weight. Required by compressible flow and gas mixtures, including "
                 "combustion.")
        : fluid ? tr("The current incompressible solver uses constant reference density. "
                     "Select a compressible Flow type in Physics to use Ideal gas.")
                : tr("Solid materials use constant density."));

    QLineEdit* density = ui->lineEdit_density;
    density->setEnabled(!gas);
    density->setReadOnly(gas);
    density->setPlaceholderText(gas ? tr("Calculated") : QString());
    // Only a new gas gets its density text computed here. An existing gas keeps the saved
    // reference density in the disabled field, since the viscosity conversion depends on it.
    const bool newGas = gas && materialText() == kNewEntry;
    if (newGas) {
        const std::optional<double> m = parseNumber(ui->lineEdit_mol_weight->text());
        // Ideal-gas density at the reference state, p times M over RT. A molecular weight of 28.97
        // gives 28.97 x 101325 / 2437384.7, about 1.204 kg/m3, which is then converted to the
        // display unit.
        const double rho = m ? *m * 101325.0 / kReferenceRT : 0.0;
        // An unreadable, zero, negative or overflowing weight clears the field, so that no density
        // from an earlier weight stays on show.
        if (m && std::isfinite(rho) && rho > 0.0)
            density->setText(general(densityToDisplay(rho)));
        else
            density->clear();
    }
    density->setToolTip(
        newGas ? tr("Flow density is calculated from the ideal-gas law. For a new gas, this "
                    "reference density is calculated at %1 and %2 from molecular "
                    "weight, and is used only to convert the entered reference kinematic "
                    "viscosity to dynamic viscosity.")
                     .arg(pressureText(101325.0), temperatureText(293.15))
        : gas ? tr("Flow density is calculated from the ideal-gas law. The disabled value is the "
                   "saved material reference density, preserved to convert reference kinematic "
                   "viscosity to dynamic viscosity.")
              : tr("Material density"));

    ui->lineEdit_mol_weight->setEnabled(gas);
    ui->label_mol_weight->setEnabled(gas);

    const bool newFluid = fluid && materialText().trimmed() == kNewEntry;
    // The state is open to choice only for a new fluid without an imposed state; otherwise it
    // comes from the material or from requiredState.
    ui->comboBox_state->setEnabled(newFluid && requiredState.isEmpty());
    ui->label_state->setEnabled(newFluid && requiredState.isEmpty());
    ui->comboBox_state->setToolTip(
        !fluid                    ? tr("State applies to fluid materials.")
        : !requiredState.isEmpty() ? tr("Gas mixture components must be gases.")
        : newFluid                 ? tr("Select the physical state of the new fluid material.")
                                   : tr("State is provided by the selected material."));
    if (!requiredState.isEmpty() && fluid) {
        const QSignalBlocker blocker(ui->comboBox_state);
        // findData returns -1 for a state the combo does not hold, which would leave it without a
        // selection.
        ui->comboBox_state->setCurrentIndex(ui->comboBox_state->findData(requiredState));
    }

    // Formation enthalpy is editable only for fluids in species mode; the tooltip tells the user
    // which case applies.
    const bool enthalpy = fluid && speciesMode;
    QLineEdit* enthalpyEdit = ui->lineEdit_formationEnthalpy;
    enthalpyEdit->setEnabled(enthalpy);
    ui->label_formationEnthalpy->setEnabled(enthalpy);
    QString tip = enthalpy
                      ? tr("Specific enthalpy of formation at a consistent reference condition. "
                           "Negative values and zero are valid; required for reacting species.")
                      : tr("Formation enthalpy is used for combustion species and is not "
                           "required for ordinary heat transfer.");
    const QVariant stored = enthalpyEdit->property("storedFormationEnthalpySI");
    // Tests that a value is stored, not that it is non-zero, because zero is a valid formation
    // enthalpy. The 15 digits show the stored number more closely than the default 12.
    if (stored.isValid())
        tip += tr("\nStored value: %1 %2")
                   .arg(general(specificEnthalpyToDisplay(stored.toDouble()), 15),
                        specificEnthalpyUnitLabel());
    enthalpyEdit->setToolTip(tip);

    applyViscosityModelRules();
}

// Describes where the two radiation coefficients come from. The text set first stands unless both
// fields hold finite numbers of zero or more; zero counts as data.
void Material::updateRadiationReference()
{
    const std::optional<double> absorption = radiationCoefficient(ui->lineEdit_absorption);
    const std::optional<double> emission = radiationCoefficient(ui->lineEdit_emission);
    QString text = tr("Radiation data not specified");
    QString tip;
    if (absorption && emission && std::isfinite(*absorption) && std::isfinite(*emission) &&
        *absorption >= 0.0 && *emission >= 0.0) {
        // Exact comparison works here because radiationCoefficient returns the stored value itself
        // while a field still shows its loaded text, even if that text was rounded. Editing one
        // coefficient to another value drops the reference for both.
        const bool stored =
            *absorption == ui->lineEdit_absorption->property("storedRadiationValue").toDouble() &&
            *emission == ui->lineEdit_emission->property("storedRadiationValue").toDouble();
        // An empty object answers every lookup below with an undefined value, so edited
        // coefficients fall through to the user-defined text with no note or source.
        const QJsonObject reference = stored ? radiationReference : QJsonObject();
        const QJsonValue temperature = reference.value(QStringLiteral("temperature_K"));
        const QJsonValue pressure = reference.value(QStringLiteral("pressure_Pa"));
        // The transparent model is tested first, so it wins even where the reference also has a
        // temperature and a pressure. The constant-reference text needs both numbers; one alone
        // counts as user-defined.
        if (reference.value(QStringLiteral("model")).toString() == QLatin1String("transparent"))
            text = tr("Transparent-medium approximation");
        else if (temperature.isDouble() && pressure.isDouble())
            text = tr("Constant reference: %1 %2, %3 %4 (pure gas)")
                       .arg(general(temperatureToDisplay(temperature.toDouble()), 8),
                            temperatureUnitLabel(),
                            general(pressureToDisplay(pressure.toDouble()), 8),
                            pressureUnitLabel());
        else
            text = tr("User-defined constant coefficients");
        tip = reference.value(QStringLiteral("note")).toString();
        const QString source = reference.value(QStringLiteral("source")).toString();
        if (!source.isEmpty())
            tip += QStringLiteral("\n") + source;
    }
    ui->label_radiationReference->setText(text);
    ui->label_radiationReference->setToolTip(tip);
}

void Material::updateUnitsUI()
{
    relabelPropertyInputs();
    // The slot is called directly because changing units does not change the combo's text, so no
    // signal would come to show the values again in the new units.
    on_comboBox_material_currentTextChanged(materialText());
}
