// Which viscosity, transport and specific-heat models the item may use, what the dependent
// inputs show while a model is active, and when Apply and Preview are enabled.
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include "base/numbertext.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/dialogs/materialdialog_text.h"
#include "setup/model/materialmodels.h"

#include <QLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>

using namespace materialdialog;

namespace {
// Kelvin, 20 °C. The disabled inputs show the Sutherland and JANAF values at this temperature.
constexpr double kPreviewTemperature = 293.15;
// Modified Eucken factors of the Sutherland conductivity.
constexpr double kEuckenFrozen = 1.32;
constexpr double kEuckenInternal = 1.77;

// Enables one entry and sets its tool tip. A change to the current entry's data makes the combo
// report its text again, which must not reload the form.
void setEntry(QComboBox* combo, int index, bool enabled, const QString& tip)
{
    const QSignalBlocker blocker(combo);
    // The entry is disabled rather than removed, so the indexes keep their meaning (1 is the
    // temperature or power-law model) and a current choice that is no longer allowed stays
    // visible.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* item = model->item(index))
            item->setEnabled(enabled);
    combo->setItemData(index, tip, Qt::ToolTipRole);
}
}  // namespace

// True when the power law is selected, even if the flow does not allow it; callers check that
// separately. A solid gives false whatever index the hidden combo still holds.
bool Material::powerLawShown() const
{
    return fluid && ui->comboBox->currentIndex() == 1;
}

// Brings the form in line with the selected viscosity model and the flow. It decides whether the
// power law is allowed, swaps the text of the viscosity input if the model changed, updates the
// labels and the list, and then sets the buttons. The Apply button is set before
// updateSutherlandPanel, which may only disable it further, and the preview button comes last
// because it depends on the outcome.
void Material::applyViscosityModelRules()
{
    const bool shown = powerLawShown();
    const bool compressibleFluid = fluid && compressible;
    bool available = true;
    QString note;
    if (compressibleFluid) {
        available = false;
        note = tr("Current compressible gas models, including combustion, use Newtonian "
                  "viscosity.");
    } else if (turbulent) {
        available = false;
        note = tr("Power law requires Laminar flow mode.");
    }

    // A power law that is selected but not allowed keeps the combo enabled, so the user can switch
    // back to Newtonian.
    ui->comboBox->setEnabled(!compressibleFluid || shown);
    ui->label_2->setEnabled(!compressibleFluid || shown);
    setEntry(ui->comboBox, 1, available, note);
    ui->comboBox->setToolTip(note);

    // One input serves two quantities: the kinematic viscosity, or the minimum dynamic viscosity
    // of the power law. powerLawSelected remembers which one it holds, so the texts are swapped
    // only when the model changes and repeated passes leave them alone.
    if (shown != powerLawSelected) {
        // The viscosity set aside keeps every digit of the value the field holds, not only the
        // shorter text it shows.
        const QString text = ui->lineEdit_viscosity->text();
        const std::optional<double> held = casewide::shownNumber(ui->lineEdit_viscosity);
        if (shown) {
            newtonianViscosityText =
                held ? exactDisplayText(*held, areaToDisplay, areaFromDisplay) : text;
            if (!powerLawCustomised) {
                // The first switch starts the power law from the Newtonian dynamic viscosity.
                const std::optional<double> rho = parseNumber(ui->lineEdit_density->text());
                const std::optional<double> nu = parseNumber(newtonianViscosityText);
                // Without a positive density and viscosity there is nothing to derive, and the
                // limits and the consistency index keep their present text.
                if (rho && nu && densityFromDisplay(*rho) > 0.0 && areaFromDisplay(*nu) > 0.0) {
                    // For example 1e-6 m²/s × 1000 kg/m³ = 0.001 Pa·s, which gives a minimum of
                    // 0.00001, a maximum of 0.1 and m = 0.001. The finite test covers the largest
                    // of these values, 100 × mu.
                    const double mu = areaFromDisplay(*nu) * densityFromDisplay(*rho);
                    if (std::isfinite(mu) && std::isfinite(100.0 * mu)) {
                        minimumViscosityText = general(pressureToDisplay(0.01 * mu));
                        ui->lineEdit_2->setText(general(pressureToDisplay(100.0 * mu)));
                        ui->lineEdit_m->setText(general(pressureToDisplay(mu)));
                    }
                }
                // With n = 1 the shear rate drops out and the apparent viscosity equals m, so the
                // starting point behaves like the Newtonian material. The flag set next protects
                // later edits from being overwritten by another switch.
                ui->lineEdit->setText(QStringLiteral("1"));
                powerLawCustomised = true;
            }
        } else {
            // Going back, the field holds a dynamic viscosity, hence the pressure conversion here
            // and the area conversion in the other branch.
            minimumViscosityText =
                held ? exactDisplayText(*held, pressureToDisplay, pressureFromDisplay) : text;
        }
        // The field now holds the other viscosity: what it was shown as no longer applies.
        casewide::showText(ui->lineEdit_viscosity,
                           shown ? minimumViscosityText : newtonianViscosityText);
        powerLawSelected = shown;
    }

    ui->comboBox->setVisible(fluid);
    ui->label_2->setVisible(fluid);
    for (QWidget* w : {static_cast<QWidget*>(ui->label_3), static_cast<QWidget*>(ui->lineEdit_2),
                       static_cast<QWidget*>(ui->label_m), static_cast<QWidget*>(ui->lineEdit_m),
                       static_cast<QWidget*>(ui->label_n), static_cast<QWidget*>(ui->lineEdit)}) {
        w->setVisible(shown);
        // A power law that is not allowed stays readable but cannot be edited.
        w->setEnabled(available);
    }
    ui->lineEdit_viscosity->setEnabled(fluid && !(shown && !available));

    const QString pressure = pressureUnitLabel();
    ui->label_viscosity->setText(shown ? tr("Minimum viscosity, %1·s").arg(pressure)
                                       : tr("Viscosity, %1").arg(viscosityUnitLabel()));
    ui->label_3->setText(tr("Maximum viscosity, %1·s").arg(pressure));
    ui->label_m->setText(tr("Consistency index m, %1·sⁿ").arg(pressure));
    ui->label_n->setText(tr("Flow index n"));
    ui->lineEdit_viscosity->setToolTip(shown ? tr("Minimum apparent dynamic viscosity.")
                                             : tr("Kinematic viscosity."));
    ui->lineEdit_2->setToolTip(tr("Maximum apparent dynamic viscosity."));
    ui->lineEdit_m->setToolTip(
        tr("Consistency index in the power law: apparent viscosity = m × shear rate^(n − 1)."));
    ui->lineEdit->setToolTip(tr("Dimensionless flow index: below 1 is shear thinning; 1 is "
                                "Newtonian; above 1 is shear thickening."));

    updateMaterialAvailability();

    // The material may fail the rule although the model is allowed, for instance when a power-law
    // material is left selected after a switch to Newtonian. Apply needs both conditions, and the
    // tool tip explains the one that failed.
    const bool ruleHolds = isMaterialAvailable(materialText());
    ui->pushButton->setEnabled(ruleHolds && !(shown && !available));
    if (ruleHolds)
        ui->pushButton->setToolTip(shown ? note : QString());
    else
        ui->pushButton->setToolTip(compressibleFluid
                                       ? note
                                       : tr("Select a Newtonian material or enable Power law in "
                                            "Laminar flow mode."));

    // Must follow the lines that enable Apply: the panels switch it off for a temperature model
    // that is selected but not valid, and would be overruled if they ran earlier.
    updateSutherlandPanel();

    const QString text = materialText();
    // Preview follows the final state of Apply, but also excludes a new material and the entry for
    // no material.
    const bool preview = ui->pushButton->isEnabled() && text != kNewEntry &&
                         !text.trimmed().isEmpty() && text != kNoneEntry;
    ui->pushButton_preview->setEnabled(preview);
    ui->pushButton_preview->setToolTip(
        preview ? tr("Plot the current material inputs versus temperature without applying or "
                     "saving changes. Ideal-gas density uses the project reference pressure.")
                : tr("Select a compatible existing material to preview its properties."));

    // Rows have been shown or hidden, so the layout is recalculated before the dialog takes its
    // new size; the old size hint would be used otherwise.
    if (layout()) {
        layout()->activate();
        adjustSize();
    }
}

void Material::updateMaterialAvailability()
{
    QComboBox* list = ui->comboBox_material;
    for (int i = 0; i < list->count(); ++i) {
        // The same test guards Apply, so an entry that was selected before it became unavailable
        // cannot be applied either.
        const bool available = isMaterialAvailable(list->itemText(i));
        setEntry(list, i, available,
                 available ? QString()
                           : tr("Requires the Power law viscosity model and Laminar flow mode."));
    }
}

// Sets up the viscosity and conductivity inputs for the transport model. updateJanafPanel has to
// run first, because the conductivity preview below reads the Cp text which that method may have
// just replaced.
void Material::updateSutherlandPanel()
{
    updateJanafPanel();

    setupMaterial coefficients;
    coefficients.As = ui->comboBox_viscosity->property("As").toDouble();
    coefficients.Ts = ui->comboBox_viscosity->property("Ts").toDouble();
    const bool isNew = materialText() == kNewEntry;
    const bool gas = gasLike();
    const bool powerLaw = powerLawShown();
    // The model can be offered only for an existing Newtonian gas whose library coefficients pass
    // the check. The selection may outlive this, for example after a change of material; the
    // inputs then go blank and Apply is disabled.
    const bool valid = gas && !powerLaw && !isNew &&
                       ui->comboBox_state->currentData().toString() == QLatin1String("Gas") &&
                       sutherlandCoefficientsValid(coefficients);
    const bool shown = ui->comboBox_viscosity->currentIndex() == 1;

    QComboBox* conductivityModel = ui->comboBox_conductivity;
    {
        // The conductivity combo only mirrors the viscosity choice and cannot be operated, so its
        // change is not announced as a user's action.
        const QSignalBlocker blocker(conductivityModel);
        conductivityModel->setCurrentIndex(shown ? 1 : 0);
    }
    conductivityModel->setEnabled(false);
    conductivityModel->setToolTip(
        shown ? tr("Sutherland transport calculates conductivity from local viscosity and "
                   "thermodynamic properties. Select Constant viscosity to enter a constant "
                   "conductivity.")
              : tr("Conductivity follows the viscosity transport model. The current model uses "
                   "the entered constant thermal conductivity."));

    const QString note =
        isNew      ? tr("Sutherland is unavailable for new materials. Use Constant viscosity.")
        : !gas     ? tr("Sutherland requires compressible gas flow with temperature calculation.")
        : powerLaw ? tr("Sutherland is available for Newtonian gases only.")
        : valid    ? tr("Uses the material library coefficients. All gas mixture components, "
                        "including combustion species, must select the same viscosity "
                        "temperature model. Thermal conductivity is calculated by the transport "
                        "model.")
                   : tr("This material has no valid Sutherland coefficients in the material "
                        "library.");
    QComboBox* transport = ui->comboBox_viscosity;
    setEntry(transport, 1, valid, note);
    transport->setToolTip(note);
    // Stays enabled while an invalid Sutherland choice is shown, since that is the way back to
    // Constant viscosity.
    transport->setEnabled(valid || shown);

    // The typed constants are set aside while the model previews replace them.
    const bool wasShown = transport->property("showingSutherland").toBool();
    // Acts only on the change of model. Saving on each pass would overwrite the typed constants
    // with the previews, and restoring on each pass would undo what the user types.
    if (shown && !wasShown) {
        transport->setProperty("constantViscosityText", ui->lineEdit_viscosity->text());
        transport->setProperty("constantConductivityText", ui->lineEdit_conductivity->text());
    } else if (!shown && wasShown) {
        ui->lineEdit_viscosity->setText(transport->property("constantViscosityText").toString());
        ui->lineEdit_conductivity->setText(
            transport->property("constantConductivityText").toString());
    }
    transport->setProperty("showingSutherland", shown);

    if (shown) {
        const double mu0 = sutherlandViscosity(coefficients, kPreviewTemperature);
        // Under JANAF this is the Cp preview at the same temperature, otherwise the typed
        // constant. Text that is not a number counts as zero, which leaves the conductivity blank
        // below.
        const double cp =
            specificHeatFromDisplay(parseNumber(ui->lineEdit_specific_heat->text()).value_or(0));
        const double m = parseNumber(ui->lineEdit_mol_weight->text()).value_or(0.0);
        // Without a molecular weight the gas constant is taken as zero, which avoids a division by
        // zero.
        const double r = m > 0.0 ? kJanafGasConstant / m : 0.0;
        ui->label_viscosity->setText(tr("Viscosity, %1·s").arg(pressureUnitLabel()));
        // The field now shows a dynamic viscosity, hence the new label and the pressure
        // conversion. Apply does not read this text; inputText returns the constant set aside.
        ui->lineEdit_viscosity->setText(valid ? general(pressureToDisplay(mu0), 6) : QString());
        ui->lineEdit_viscosity->setEnabled(false);
        ui->lineEdit_viscosity->setToolTip(
            tr("Sutherland dynamic viscosity at %1 (reference preview); the solver "
               "evaluates it at local temperature. As = %2, Ts = %3 K.")
                .arg(temperatureText(kPreviewTemperature), general(coefficients.As, 8),
                     general(coefficients.Ts, 8)));
        // The part of Cp above the gas constant is weighted by 1.32 and the gas constant by 1.77.
        // With Cp 1005, r 287 and mu0 1.81e-5 this gives (718 × 1.32 + 287 × 1.77) × 1.81e-5,
        // about 0.0263 W/(m K).
        const double k = ((cp - r) * kEuckenFrozen + r * kEuckenInternal) * mu0;
        ui->lineEdit_conductivity->setText(
            valid && cp > r ? general(conductivityToDisplay(k), 6) : QString());
        ui->lineEdit_conductivity->setEnabled(false);
        ui->lineEdit_conductivity->setToolTip(
            tr("Calculated by the Sutherland transport model. Shown at %1; the solver uses "
               "local temperature.")
                .arg(temperatureText(kPreviewTemperature)));
        if (!valid) {
            ui->pushButton->setEnabled(false);
            ui->pushButton->setToolTip(note);
        }
    } else {
        // Only the conductivity is handled here; applyViscosityModelRules has already set the
        // viscosity input's label, tool tip and state earlier in its pass.
        ui->lineEdit_conductivity->setEnabled(heat || (fluid && compressible));
        ui->lineEdit_conductivity->setToolTip(tr("Material thermal conductivity."));
    }
}

// Sets up the specific-heat input for the selected thermodynamic model. JANAF needs an existing
// Newtonian gas, the Sutherland model and valid coefficients. The input's signals are blocked
// throughout, so that writing a preview is not taken for an edit.
void Material::updateJanafPanel()
{
    QLineEdit* cpEdit = ui->lineEdit_specific_heat;
    const QSignalBlocker blocker(cpEdit);
    QComboBox* thermo = ui->comboBox_Cp;
    // A copy, so that the molecular weight now in the form can be used for the check and the
    // preview without changing the stored record.
    setupMaterial data = modelData;
    data.molecularWeight = parseNumber(ui->lineEdit_mol_weight->text()).value_or(0.0);

    const bool shown = thermo->currentIndex() == 1;
    const bool isNew = materialText() == kNewEntry;
    const bool gas = gasLike();
    const bool sutherland = ui->comboBox_viscosity->currentIndex() == 1;
    const bool valid = gas && !isNew &&
                       ui->comboBox_state->currentData().toString() == QLatin1String("Gas") &&
                       sutherland && ui->comboBox->currentIndex() == 0 &&
                       janafCoefficientsValid(data);
    // The library's limits with their own digits in kelvin; converted, to the digits a note needs.
    const auto temperature = [](double kelvin) {
        return unitSystem() == 1
                   ? temperatureText(kelvin)
                   : QString::number(kelvin, 'g', QLocale::FloatingPointShortest) +
                         QStringLiteral(" K");
    };
    const QString note =
        isNew        ? tr("JANAF is unavailable for new materials. Use Constant Cp.")
        : !gas       ? tr("JANAF requires compressible gas flow.")
        : !sutherland ? tr("Select Sutherland viscosity to use the bundled JANAF gas "
                           "thermodynamics package.")
        : valid ? tr("Temperature-dependent Cp from library coefficients. The disabled input "
                     "previews Cp at %1. Valid range: %2 to %3; transition: %4. "
                     "Formation enthalpy is preserved at %5.")
                      .arg(temperatureText(kPreviewTemperature), temperature(data.Tlow),
                           temperature(data.Thigh), temperature(data.Tcommon),
                           temperatureText(298.15))
                : tr("This material has no valid JANAF coefficients and temperature limits in "
                     "the library.");
    setEntry(thermo, 1, valid, note);
    thermo->setToolTip(note);
    thermo->setEnabled(valid || shown);

    // The former state is read before it is overwritten. As with Sutherland, the typed Cp is saved
    // when the model appears and restored when it goes, not on the passes between.
    const bool wasShown = thermo->property("showingJanaf").toBool();
    thermo->setProperty("showingJanaf", shown);
    if (shown && !wasShown)
        thermo->setProperty("constantCpText", cpEdit->text());
    else if (!shown && wasShown)
        cpEdit->setText(thermo->property("constantCpText").toString());

    if (shown) {
        cpEdit->setEnabled(false);
        // The preview temperature is held inside the range of the coefficients: with limits of 300
        // and 5000 K, Cp is shown at 300 K instead of 293.15 K. The inner maximum keeps the upper
        // bound from falling below the lower one.
        const double t = std::min(std::max(kPreviewTemperature, data.Tlow),
                                  std::max(data.Tlow, data.Thigh));
        cpEdit->setText(valid ? general(specificHeatToDisplay(janafCp(data, t)), 7) : QString());
        // JANAF can become invalid while selected, for instance when viscosity is set back to
        // Constant. Cp is then blank, and Apply stays off until a valid model is chosen.
        if (!valid) {
            ui->pushButton->setEnabled(false);
            ui->pushButton->setToolTip(note);
        }
    } else {
        cpEdit->setEnabled(heat || (fluid && compressible));
    }
    cpEdit->setToolTip(shown ? note : tr("Constant specific heat capacity."));
}
