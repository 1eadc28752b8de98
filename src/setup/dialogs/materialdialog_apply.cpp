// The Apply button: reads and checks every input, then hands the material on and saves a new
// material in the user's library.
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include "base/logger.h"
#include "base/units.h"
#include "platform/locations.h"
#include "platform/prompt.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/dialogs/materialdialog_text.h"
#include "setup/model/materialmodels.h"
#include "setup/model/recordchecks.h"

#include <algorithm>
#include <cmath>

using namespace materialdialog;

// Gathers the problems of one Apply pass, so the user sees them in a single message instead of one
// per click. Each message marks its input red as it is added, and first keeps the input of the
// earliest one, which on_pushButton_clicked focuses; the order of the reads there therefore
// decides where the cursor lands. It is set whenever messages is not empty and points at a widget
// that the dialog owns.
struct Material::ApplyErrors {
    QStringList messages;
    QWidget* first = nullptr;

    void record(Material& dialog, QWidget* input, const QString& message)
    {
        dialog.setInputError(input, true);
        messages << message;
        if (!first)
            first = input;
    }
    // An empty list records nothing, so the result of a model check can be passed in directly.
    // Several messages may share one input.
    void recordAll(Material& dialog, QWidget* input, const QStringList& list)
    {
        for (const QString& message : list)
            record(dialog, input, message);
    }
};

namespace {
// Passed to readInput as toSI for values that need no unit conversion, such as the flow index and
// the molecular weight.
double same(double value)
{
    return value;
}

// The gas constant that bounds a gas's specific heat, J/(kmol K).
constexpr double kGasConstant = 8314.46261815324;
}  // namespace

// While a temperature model is selected (index 1 of its combo), the disabled input shows a value
// calculated at a reference temperature. Reading that text would store the preview as the
// material's constant, so the text that updateSutherlandPanel or updateJanafPanel set aside is
// returned instead.
QString Material::inputText(const QLineEdit* edit) const
{
    if (edit == ui->lineEdit_specific_heat && ui->comboBox_Cp->currentIndex() == 1)
        return ui->comboBox_Cp->property("constantCpText").toString();
    if (ui->comboBox_viscosity->currentIndex() == 1) {
        if (edit == ui->lineEdit_viscosity)
            return ui->comboBox_viscosity->property("constantViscosityText").toString();
        if (edit == ui->lineEdit_conductivity)
            return ui->comboBox_viscosity->property("constantConductivityText").toString();
    }
    return edit->text();
}

// Reads one input in SI units into field and returns whether the number was usable. An unusable
// one leaves field untouched, so the caller can preset a fallback, and becomes an error only when
// required is true. The result can thus be false without a message; callers use it to skip later
// checks that need the number.
bool Material::readInput(ApplyErrors& errors, QLineEdit* edit, const QString& label,
                         bool required, bool positive, double (*toSI)(double), double& field)
{
    const QString text = inputText(edit);
    // A value shown from the record and left alone reads back as it was stored.
    std::optional<double> value = casewide::shownNumber(edit, text);
    if (!value)
        if (const std::optional<double> typed = parseNumber(text))
            value = toSI(*typed);
    const bool good = value && isCaseNumber(*value) && (!positive || *value > 0.0);
    if (good)
        field = *value;
    else if (required)
        errors.record(*this, edit,
                      positive ? tr("%1 must be a finite number greater than zero.").arg(label)
                               : tr("%1 must be a finite number.").arg(label));
    return good;
}

// Returns the coefficient per metre, or the value stored on the input when the text gives no
// finite, nonnegative number. That failure counts as an error only while the radiation group is
// enabled; otherwise the stored value passes through silently.
double Material::readRadiation(ApplyErrors& errors, QLineEdit* edit, const QString& label)
{
    const std::optional<double> perMetre = radiationCoefficient(edit);
    if (perMetre && isCaseNumber(*perMetre) && *perMetre >= 0.0)
        return *perMetre;
    if (ui->groupBox_radiation->isEnabled())
        errors.record(*this, edit, tr("%1 must be a finite, nonnegative number.").arg(label));
    return edit->property("storedRadiationValue").toDouble();
}

// With powerLaw false the parameters are read leniently: usable numbers stay in the record, so
// settings made earlier survive a switch back to Newtonian, and bad ones raise no error. The
// fallback viscosity divides by record.density, so the density must be read before this call.
void Material::readPowerLaw(ApplyErrors& errors, setupMaterial& record, bool powerLaw)
{
    // Both the consistency index (pressure·sⁿ) and the viscosity limits (pressure·s) convert with
    // the pressure factor alone, because the time unit is the second throughout.
    readInput(errors, ui->lineEdit_m, tr("Consistency index m"), powerLaw, true,
              pressureFromDisplay, record.powerLawM);
    readInput(errors, ui->lineEdit, tr("Flow index n"), powerLaw, true, same, record.powerLawN);
    readInput(errors, ui->lineEdit_2, tr("Maximum viscosity"), powerLaw, true,
              pressureFromDisplay, record.muMax);
    if (powerLaw) {
        // While the power law is shown, this field holds the minimum dynamic viscosity; the
        // Newtonian kinematic value waits in newtonianViscosityText.
        readInput(errors, ui->lineEdit_viscosity, tr("Minimum viscosity"), true, true,
                  pressureFromDisplay, record.muMin);
        const std::optional<double> nu = parseNumber(newtonianViscosityText);
        const double viscosity = nu ? areaFromDisplay(*nu) : 0.0;
        // The record needs a kinematic viscosity under the power law too. Without a usable
        // Newtonian text it is derived from the consistency index, held between the limits and
        // divided by density: m = 0.001, limits 0.00001 and 0.1, density 1000 give 1e-6 m²/s.
        if (isCaseNumber(viscosity) && viscosity > 0.0)
            record.viscosity = viscosity;
        else
            record.viscosity = std::min(std::max(record.powerLawM, record.muMin),
                                        std::max(record.muMin, record.muMax)) /
                               record.density;
        if (record.muMin > record.muMax)
            errors.record(*this, ui->lineEdit_2,
                          tr("Maximum viscosity must be at least the minimum viscosity."));
        errors.recordAll(*this, ui->comboBox, viscosityModelErrors(record));
    } else {
        // Here the field holds the Newtonian viscosity, so the minimum comes from the text set
        // aside. An unusable text leaves muMin as it was.
        const std::optional<double> minimum = parseNumber(minimumViscosityText);
        const double value = minimum ? pressureFromDisplay(*minimum) : 0.0;
        if (isCaseNumber(value) && value > 0.0)
            record.muMin = value;
    }
}

// A fluid's value comes from the form, where a blank is allowed and leaves the record's field
// unset. A solid's value is not read from the form: it is carried over from the material already
// applied under the same name, or else from the library entry, so applying does not lose it.
void Material::readFormationEnthalpy(ApplyErrors& errors, setupMaterial& record)
{
    QLineEdit* edit = ui->lineEdit_formationEnthalpy;
    if (fluid) {
        const QString text = edit->text();
        if (text.trimmed().isEmpty())
            return;
        const QVariant stored = edit->property("storedFormationEnthalpySI");
        // Text left as first shown keeps the stored value exactly: the shown text is rounded.
        if (stored.isValid() && text == edit->property("storedFormationEnthalpyText").toString()) {
            record.formationEnthalpy = stored.toDouble();
            return;
        }
        // A failed read leaves value at zero, but it also records an error, so that zero never
        // leaves the dialog.
        double value = 0.0;
        readInput(errors, edit, tr("Formation enthalpy"), true, false,
                  specificEnthalpyFromDisplay, value);
        record.formationEnthalpy = value;
        return;
    }
    if (solidMaterial.name == record.name)
        record.formationEnthalpy = solidMaterial.formationEnthalpy;
    else if (libraryCache.contains(record.name))
        record.formationEnthalpy =
            setupMaterialFromJson(libraryCache.value(record.name), materialLibrary).formationEnthalpy;
}

void Material::readRadiationInputs(ApplyErrors& errors, setupMaterial& record)
{
    QLineEdit* absorption = ui->lineEdit_absorption;
    QLineEdit* emission = ui->lineEdit_emission;
    record.radiation_absorption = readRadiation(errors, absorption, tr("Absorption coefficient"));
    record.radiation_emission = readRadiation(errors, emission, tr("Emission coefficient"));
    // Coefficients count as specified if they already were when loaded, or if both inputs now hold
    // text; filling in only one is not enough.
    record.radiationSpecified = absorption->property("storedRadiationSpecified").toBool() ||
                                (!absorption->text().trimmed().isEmpty() &&
                                 !emission->text().trimmed().isEmpty());
    // The reference belongs to the stored pair of coefficients. Changing either one leaves the
    // record without it, since it no longer describes the numbers.
    if (record.radiation_absorption == absorption->property("storedRadiationValue").toDouble() &&
        record.radiation_emission == emission->property("storedRadiationValue").toDouble())
        record.radiation_reference = radiationReference;
}

// Builds a fresh record from the form, checks it, and lets it out only if no error was recorded.
// The reads come first and the checks that combine several values follow, guarded by the read
// results so that one bad input does not cause a chain of messages. On success the record is kept
// for the current role, emitted, and, for a new material, saved in the library.
void Material::on_pushButton_clicked()
{
    const bool powerLaw = powerLawShown();
    // The same rules disable the button; a click that arrives anyway changes nothing, not even the
    // red borders.
    if (!isMaterialAvailable(materialText()) || (powerLaw && (turbulent || compressible)))
        return;

    clearInputErrors();
    ApplyErrors errors;
    setupMaterial record;
    const bool isNew = materialText() == kNewEntry;
    const bool gas = gasLike();

    QWidget* nameInput = isNew ? static_cast<QWidget*>(ui->lineEdit_material)
                               : static_cast<QWidget*>(ui->comboBox_material);
    record.name = (isNew ? ui->lineEdit_material->text() : materialText()).trimmed();
    if (record.name.isEmpty())
        errors.record(*this, nameInput, tr("Enter a material name."));
    else if (isNew && (record.name == kNewEntry || record.name == kNoneEntry))
        // The list handler reads both texts as its own entries, so such a material could never
        // be chosen again.
        errors.record(*this, nameInput, tr("This name is reserved. Enter another material name."));
    else if (!isNew && !libraryCache.contains(record.name))
        errors.record(*this, nameInput, tr("Select a material or create a new one."));

    bool densityGood = false;
    // An existing gas takes the reference density held by the dialog, not the text of the density
    // input, so the error is attached to the material list.
    if (gas && !isNew) {
        record.density = referenceDensity;
        densityGood = isCaseNumber(referenceDensity) && referenceDensity > 0.0;
        if (!densityGood)
            errors.record(*this, ui->comboBox_material,
                          tr("The material reference density is invalid. Select a valid gas "
                             "material."));
    } else {
        // For a new gas the read is not required, which keeps readInput silent: its density
        // follows from the molecular weight, so the message below points at that input instead.
        densityGood = readInput(errors, ui->lineEdit_density, tr("Density"), !gas, true,
                                densityFromDisplay, record.density);
        if (gas && !densityGood)
            errors.record(*this, ui->lineEdit_mol_weight,
                          tr("Enter a valid molecular weight to calculate the new gas reference "
                             "density."));
    }

    record.viscosityModel = powerLaw ? QStringLiteral("powerLaw") : QStringLiteral("Newtonian");
    record.transportModel = ui->comboBox_viscosity->currentData().toString();
    record.As = ui->comboBox_viscosity->property("As").toDouble();
    record.Ts = ui->comboBox_viscosity->property("Ts").toDouble();
    record.thermoModel = ui->comboBox_Cp->currentData().toString();
    const setupMaterial data =
        setupMaterialFromJson(ui->comboBox_Cp->property("materialData").toJsonObject(),
                              materialLibrary);
    // The library's specific heat is preset here because readInput may leave it untouched, as it
    // does under JANAF when no constant was typed.
    record.specificHeat = data.specificHeat;
    record.Tlow = data.Tlow;
    record.Tcommon = data.Tcommon;
    record.Thigh = data.Thigh;
    record.lowCpCoeffs = data.lowCpCoeffs;
    record.highCpCoeffs = data.highCpCoeffs;
    // Stays true under the power law, where readPowerLaw supplies record.viscosity and reports its
    // own problems.
    bool viscosityGood = true;
    if (!powerLaw)
        viscosityGood = readInput(errors, ui->lineEdit_viscosity, tr("Viscosity"), fluid, true,
                                  areaFromDisplay, record.viscosity);

    // Runs for a Newtonian choice too, once the power law has been opened, so that its parameters
    // stay with the material.
    if (fluid && powerLawCustomised)
        readPowerLaw(errors, record, powerLaw);

    const bool thermal = heat || gas;
    // Under JANAF the coefficients give Cp, so a missing constant is not an error.
    const bool cpGood = readInput(errors, ui->lineEdit_specific_heat, tr("Specific heat"),
                                  thermal && !isJanafThermo(record), true,
                                  specificHeatFromDisplay, record.specificHeat);
    const bool kGood = readInput(errors, ui->lineEdit_conductivity, tr("Thermal conductivity"),
                                 thermal, true, conductivityFromDisplay, record.thermalConductivity);
    const bool mGood = readInput(errors, ui->lineEdit_mol_weight, tr("Molecular weight"), gas,
                                 true, same, record.molecularWeight);

    // An ideal gas has Cv = Cp − R, which must be positive. For a molecular weight of 28.96 the
    // limit is 8314.46 / 28.96, about 287 J/(kg K). The two flags also keep a bad molecular weight
    // out of the division.
    if (gas && cpGood && mGood && record.specificHeat <= kGasConstant / record.molecularWeight)
        errors.record(*this, ui->lineEdit_specific_heat,
                      tr("Specific heat Cp must exceed the gas constant (R = 8314.462618 / "
                         "molecular weight, in SI units). Check Cp and molecular weight."));

    // Two numbers that are acceptable alone can still multiply to an overflow or to zero, so the
    // products are checked as well. Water gives mu = 1e-6 × 1000 = 0.001 Pa·s and, with Cp 4180
    // and conductivity 0.6, a Prandtl number near 7.
    if (fluid && densityGood && viscosityGood) {
        const double mu = record.viscosity * record.density;
        if (!isCaseNumber(mu) || mu <= 0.0) {
            errors.record(*this, ui->lineEdit_viscosity,
                          tr("Density and viscosity produce an out-of-range dynamic viscosity."));
        } else if (thermal && cpGood && kGood) {
            const double prandtl = mu * record.specificHeat / record.thermalConductivity;
            if (!isCaseNumber(prandtl) || prandtl <= 0.0)
                errors.record(*this, ui->lineEdit_conductivity,
                              tr("The material properties produce an out-of-range Prandtl "
                                 "number."));
        }
    }

    // A solid has no state; the text stays empty and the state check below applies to fluids only.
    record.state = fluid ? ui->comboBox_state->currentData().toString() : QString();

    errors.recordAll(*this, ui->comboBox_viscosity, viscosityTemperatureModelErrors(record));
    errors.recordAll(*this, ui->comboBox_Cp, cpModelErrors(record));
    if (isJanafThermo(record) && (isNew || !gas))
        errors.record(*this, ui->comboBox_Cp,
                      tr("JANAF is available only for existing library gases in compressible "
                         "flow."));
    if (isSutherlandTransport(record) && (isNew || !gas))
        errors.record(*this, ui->comboBox_viscosity,
                      tr("Sutherland is available only for existing library gases in "
                         "compressible flow."));
    if (fluid && isNew && record.state.isEmpty())
        errors.record(*this, ui->comboBox_state,
                      tr("Select Gas or Liquid for the new fluid material."));
    if (gas && record.state == QLatin1String("Liquid"))
        errors.record(*this, ui->comboBox_state,
                      tr("Compressible ideal-gas flow requires a Gas material."));

    readFormationEnthalpy(errors, record);

    // Thermal expansion is taken from the library entry, not from the form. A new name finds no
    // entry and keeps the record's default.
    const QJsonValue expansion =
        libraryCache.value(record.name).value(QStringLiteral("thermalExpansion"));
    if (expansion.isDouble())
        record.thermalExpansion = expansion.toDouble();

    // The chain tests the limit only after a successful read, so one input gives one message.
    // Negative values are accepted as heat sinks, and the negated comparison would also refuse a
    // NaN.
    if (!fluid && heat &&
        readInput(errors, ui->lineEdit_heatSource, tr("Volumetric heat source"), true, false,
                  volumetricHeatFromDisplay, record.heatSource) &&
        !(std::abs(record.heatSource) <= kMaxHeatSource))
        errors.record(*this, ui->lineEdit_heatSource,
                      tr("Volumetric heat source must lie within ±%1 %2: no real device "
                         "produces more.")
                          .arg(QString::number(volumetricHeatToDisplay(kMaxHeatSource), 'g', 3),
                               volumetricHeatUnitLabel()));

    readRadiationInputs(errors, record);

    // Nothing has been emitted or stored up to here, so a failed check leaves the case and the
    // dialog's materials as they were.
    if (!errors.messages.isEmpty()) {
        vrix::Prompt::warning(this, tr("Domain properties"),
                              tr("Correct the highlighted fields before applying:\n\n%1")
                                  .arg(errors.messages.join(QStringLiteral("\n"))));
        errors.first->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(errors.first))
            edit->selectAll();
        return;
    }

    loadRadiationInputs(record);
    // Kept per role, because a later Apply compares names with solidMaterial to carry over its
    // formation enthalpy.
    if (fluid)
        fluidMaterial = record;
    else
        solidMaterial = record;
    const QList<setupMaterial> list{record};
    emit matData(list);
    emit matDataForDomain(ui->comboBox_domain->currentText(), list);
    Logger::instance().log(0, QString(),
                           tr("Material '%1' applied to %2.")
                               .arg(record.name, ui->comboBox_domain->currentText()));
    // The material has already been sent out at this point. If saving it fails, the dialog stays
    // open, but the case keeps the material.
    if (!isNew || addToLibrary(record))
        accept();
}

// Saves a new material under its role's section and returns true only when the file was written.
// The dialog's own library and cache receive the entry in either case, so the material can be
// chosen here even after a failed save.
bool Material::addToLibrary(const setupMaterial& record)
{
    const QString key = fluid ? QStringLiteral("Fluid") : QStringLiteral("Solid");
    const QJsonObject json = setupMaterialToJson(record);
    // Starts from the entry it is given, so keys that are not named here survive. The order
    // matters: the plain numbers go in first, the keys of the serialised record then overwrite
    // them, and the state of a fluid goes last. A formation enthalpy that the record lacks is
    // removed first, or an old one would remain.
    const auto fill = [&](QJsonObject entry) {
        entry.insert(QStringLiteral("density"), record.density);
        entry.insert(QStringLiteral("viscosity"), record.viscosity);
        entry.insert(QStringLiteral("specificHeat"), record.specificHeat);
        entry.insert(QStringLiteral("thermalConductivity"), record.thermalConductivity);
        entry.insert(QStringLiteral("molecularWeight"), record.molecularWeight);
        if (!record.formationEnthalpy)
            entry.remove(QStringLiteral("formationEnthalpy"));
        for (auto it = json.begin(); it != json.end(); ++it)
            entry.insert(it.key(), it.value());
        if (fluid)
            entry.insert(QStringLiteral("state"), record.state);
        return entry;
    };

    // The user's file is read again, strictly: what the dialog read when it was built may lack
    // entries that the file holds now, and a file that cannot be read is never replaced.
    QString reason;
    QJsonObject written;
    const UserLibrarySave saved =
        saveToUserMaterialLibrary(key, record.name, fill, written, &reason);
    materialLibrary = saved == UserLibrarySave::Written
                          ? written
                          : withMaterialEntry(materialLibrary, key, record.name, fill);
    // on_pushButton_clicked accepts an existing material only if its name is in this cache.
    libraryCache.insert(record.name, json);
    if (saved == UserLibrarySave::Written)
        return true;

    Logger::instance().log(2, QStringLiteral("ERR030"),
                           tr("Failed to write materials.json: %1").arg(reason));
    const QString path = vrix::platform::userMaterialsFile();
    // An unreadable file needs a correction by the user, whereas other failures point to
    // permissions, so the two get different advice.
    if (saved == UserLibrarySave::NotRead)
        vrix::Prompt::warning(this, tr("❌ Failed to write materials.json"),
                              tr("The material library was left as it is, because it could not "
                                 "be read:\n\n%1\n\nCorrect or move the file, then apply again.")
                                  .arg(reason));
    else
        vrix::Prompt::warning(this, tr("❌ Failed to write materials.json"),
                              tr("Please check write permissions.\n\n%1").arg(path));
    return false;
}
