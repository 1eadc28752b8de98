/*
 * Runs the Material dialog: it fills the material list from the library, shows the chosen material
 * in the current display units and marks inputs that are in error. The setters record the mode and
 * rerun the rules; getMatSet then rebuilds the list and libraryCache and calls the list's slot
 * once by hand. The slot picks the stored material or the library entry and passes it to the load
 * methods. These block signals while fields are half filled, then run the rules themselves, and
 * keep stored values as widget properties beside the text.
 */
#include "setup/dialogs/materialdialog.h"

#include "ui_materialdialog.h"

#include "base/numbertext.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/dialogs/materialdialog_text.h"
#include "setup/model/materialmodels.h"
#include "widgets/appearance.h"

#include <QDoubleValidator>
#include <QJsonArray>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace materialdialog;

// The combos are filled before their signals are connected, so adding entries does not start the
// rules. The default inputs are set before the library is loaded, so nothing from it can reach
// them.
Material::Material(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Material>())
{
    ui->setupUi(this);

    for (QLineEdit* edit :
         {ui->lineEdit_density, ui->lineEdit_viscosity, ui->lineEdit_specific_heat,
          ui->lineEdit_conductivity, ui->lineEdit_mol_weight, ui->lineEdit_formationEnthalpy,
          ui->lineEdit_absorption, ui->lineEdit_emission}) {
        edit->setMinimumWidth(100);
        edit->setMaximumWidth(120);
    }

    Appearance::styleDialog(this);
    // The existing sheet is read back and extended, which keeps the dialog's general style. The
    // selectors match the dynamic property that setInputError sets.
    setStyleSheet(styleSheet() +
                  QStringLiteral("\nQLineEdit[materialInputError=\"true\"], "
                                 "QComboBox[materialInputError=\"true\"] "
                                 "{ border: 1px solid #e57373; }"));

    // A mark goes away as soon as the user edits the marked input.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // The property is tested first so that typing in an unmarked field does not restyle it at
        // every keystroke.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            if (edit->property("materialInputError").toBool())
                setInputError(edit, false);
        });
    }

    // The entries are rebuilt so that each carries its data and a fixed position. Other code
    // relies on the positions: index 1 means Sutherland in the viscosity list and JANAF in the
    // heat capacity list, so the order must not change.
    ui->comboBox_density->clear();
    ui->comboBox_density->addItem(tr("Constant"), 0);
    ui->comboBox_density->addItem(tr("Ideal gas"), 1);
    ui->comboBox_viscosity->clear();
    ui->comboBox_viscosity->addItem(tr("Constant"), QStringLiteral("const"));
    ui->comboBox_viscosity->addItem(tr("Sutherland"), QStringLiteral("sutherland"));
    ui->comboBox_conductivity->clear();
    ui->comboBox_conductivity->addItem(tr("Constant"), QStringLiteral("const"));
    ui->comboBox_conductivity->addItem(tr("From transport"), QStringLiteral("transport"));
    ui->comboBox_Cp->clear();
    ui->comboBox_Cp->addItem(tr("Constant"), QStringLiteral("hConst"));
    ui->comboBox_Cp->addItem(tr("JANAF"), QStringLiteral("janaf"));
    // The state entries come from the form and only get data added. loadStateAndFormationEnthalpy
    // finds them by this data, not by the text on screen.
    ui->comboBox_state->setItemData(0, QStringLiteral("Gas"));
    ui->comboBox_state->setItemData(1, QStringLiteral("Liquid"));
    ui->comboBox_state->setPlaceholderText(tr("Select state"));
    // Index -1 means nothing is selected, which is when the placeholder text shows.
    ui->comboBox_state->setCurrentIndex(-1);

    const auto indexChanged = qOverload<int>(&QComboBox::currentIndexChanged);
    for (QComboBox* combo : {ui->comboBox, ui->comboBox_viscosity, ui->comboBox_Cp})
        connect(combo, indexChanged, this, [this] { applyViscosityModelRules(); });
    connect(ui->comboBox_conductivity, indexChanged, this, [this] { updateSutherlandPanel(); });
    for (QLineEdit* edit : {ui->lineEdit_specific_heat, ui->lineEdit_mol_weight})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            // Index 1 is Sutherland. With constant viscosity these edits leave the panel alone.
            if (ui->comboBox_viscosity->currentIndex() == 1)
                updateSutherlandPanel();
        });
    connect(ui->comboBox_density, indexChanged, this, [this] { applyDensityStateRules(); });
    // A new gas's reference density follows its molecular weight.
    connect(ui->lineEdit_mol_weight, &QLineEdit::textChanged, this, [this] {
        if (gasLike() && ui->comboBox_material->currentText() == kNewEntry)
            applyDensityStateRules();
    });
    connect(ui->comboBox_state, indexChanged, this, [this] {
        // The handler that removes marks covers line edits only, so the state combo has to drop
        // its own mark.
        setInputError(ui->comboBox_state, false);
        applyDensityStateRules();
    });
    for (QLineEdit* edit : {ui->lineEdit_absorption, ui->lineEdit_emission})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateRadiationReference(); });

    QLineEdit* enthalpy = ui->lineEdit_formationEnthalpy;
    // Saves the form's own text before any material is loaded over it. It is put back when a
    // material has no formation enthalpy.
    enthalpy->setProperty("designerDefaultText", enthalpy->text());
    enthalpy->setToolTip(
        tr("Specific enthalpy of formation at a consistent reference condition. Negative values "
           "and zero are valid. Leave blank if no data are available; required for reacting "
           "species."));
    ui->label_formationEnthalpy->setText(
        unitLabelFor(tr("Formation enthalpy"), QStringLiteral("specific_enthalpy")));

    resetViscosityModelInputs();

    for (QLineEdit* edit : {ui->lineEdit_absorption, ui->lineEdit_emission}) {
        auto* validator = new QDoubleValidator(edit);
        // A bottom of zero makes the validator refuse a minus sign while typing. The C locale
        // fixes the decimal point as a dot, whatever the system language.
        validator->setBottom(0.0);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    loadRadiationInputs(setupMaterial());
    ui->groupBox_radiation->hide();
    ui->groupBox_radiation->setEnabled(false);

    // As many decimals as a value converted to imperial units is shown with.
    auto* heatValidator = new QDoubleValidator(-1e12, 1e12, 1000, ui->lineEdit_heatSource);
    heatValidator->setLocale(QLocale::c());
    ui->lineEdit_heatSource->setValidator(heatValidator);
    ui->lineEdit_heatSource->setText(QStringLiteral("0"));
    ui->groupBox_heatSource->hide();
    ui->groupBox_heatSource->setEnabled(false);

    // The form's unit texts are the SI ones.
    for (QLabel* label : {ui->label_absorption, ui->label_emission, ui->label_heatSource})
        label->setProperty("siText", label->text());
    // Has to come after the siText properties are set: in SI units the method copies them back
    // into the labels, and an unset property would blank them.
    relabelPropertyInputs();

    materialLibrary = loadMaterialLibrary();
}

// Defined in this file because the unique_ptr needs the complete Ui::Material type to delete it,
// and that comes from ui_materialdialog.h.
Material::~Material() = default;

// While component mode is on, the domain list and the fluid button are locked, so the user cannot
// switch domain.
void Material::setComponentMode(bool on)
{
    componentMode = on;
    ui->comboBox_domain->setEnabled(!on);
    ui->radioButton_fluid->setEnabled(!on);
    applyDensityStateRules();
}

void Material::setSolidAllowed(bool on)
{
    solidAllowed = on;
    applyDensityStateRules();
}

void Material::setSpeciesMode(bool on)
{
    speciesMode = on;
    applyDensityStateRules();
}

// Takes a state, not a material name. A non-empty state filters the fluid list and overrides the
// material's own state when it is loaded. The list is not rebuilt at this point, so call this
// before getMatSet; an empty string removes the filter.
void Material::setPreferredMaterialName(const QString& state)
{
    requiredState = state.trimmed();
    applyDensityStateRules();
}

void Material::setP1Radiation(bool on)
{
    p1Radiation = on;
    applyDensityStateRules();
}

void Material::setTurbulentFlow(bool on)
{
    turbulent = on;
    applyViscosityModelRules();
}

QString Material::materialText() const
{
    return ui->comboBox_material->currentText();
}

// Rebuilds the list for a fluid or a solid and selects the stored material again. Call it after
// the setters whose values the list depends on, and again when one of them changes.
void Material::getMatSet(bool heatOn, bool fluidList, bool incompressible)
{
    heat = heatOn;
    fluid = fluidList;
    incompress = incompressible;
    compressible = !incompressible;

    // Emptied with the list, since entries left from the last call could be ones that the present
    // filter drops.
    libraryCache.clear();
    QComboBox* list = ui->comboBox_material;
    {
        // Clearing and adding change the current text, and without the blocker the slot could load
        // materials from a half-built list.
        const QSignalBlocker blocker(list);
        list->clear();
        applyDensityStateRules();

        const QString key = fluid ? QStringLiteral("Fluid") : QStringLiteral("Solid");
        const QJsonArray entries = materialLibrary.value(key).toArray();
        for (const QJsonValue& value : entries) {
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            const QString name = entry.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty())
                continue;
            // The filter ignores case and applies to fluids only. With a required state of "gas",
            // an entry marked "Gas" stays, while one marked "Liquid" or without a state is left
            // out.
            if (fluid && !requiredState.isEmpty() &&
                entry.value(QStringLiteral("state")).toString().trimmed().compare(
                    requiredState, Qt::CaseInsensitive) != 0)
                continue;
            // If a name occurs twice, the later entry replaces the earlier one in the cache.
            libraryCache.insert(name, entry);
            list->addItem(name);
        }
        if (list->count() == 0)
            list->addItem(kNoneEntry);
        // Added after the library entries whatever the filter left, so the list is not empty even
        // when nothing passes.
        list->addItem(kNewEntry);

        // Without a stored name, the first item stays selected, because a combo selects the first
        // item added to it when empty.
        const setupMaterial& own = currentDomainIsFluid() ? fluidMaterial : solidMaterial;
        if (!own.name.isEmpty()) {
            int index = list->findText(own.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // The stored material may be absent from the library or filtered out. With Air and
            // Water listed and a stored Brine, the search gives -1, so Brine is cached from its
            // own data, put at index 0 and selected. Otherwise the user's material would silently
            // turn into the first entry.
            if (index < 0) {
                libraryCache.insert(own.name, setupMaterialToJson(own));
                list->insertItem(0, own.name);
                index = 0;
            }
            list->setCurrentIndex(index);
        }
    }
    // The blocker held back the signal, so the slot is called once by hand, now that list, cache
    // and selection agree.
    on_comboBox_material_currentTextChanged(list->currentText());

    const bool solidWithHeat = heat && !currentDomainIsFluid();
    ui->groupBox_heatSource->setVisible(solidWithHeat);
    ui->groupBox_heatSource->setEnabled(solidWithHeat);
    const setupMaterial& own = currentDomainIsFluid() ? fluidMaterial : solidMaterial;
    // Loaded separately because the slot leaves the heat source alone: choosing another material
    // in the list keeps the number entered.
    casewide::showNumber(ui->lineEdit_heatSource, own.heatSource, volumetricHeatToDisplay,
                         volumetricHeatFromDisplay);
}

// Changes texts only and converts no numbers, so after a change of units the values must be loaded
// again too. The slot does both, labels first.
void Material::relabelPropertyInputs()
{
    ui->label_density->setText(tr("Density, ") + densityUnitLabel());
    ui->label_viscosity->setText(tr("Viscosity, ") + viscosityUnitLabel());
    ui->label_specific_heat->setText(tr("Cp, ") + specificHeatUnitLabel());
    ui->label_conductivity->setText(tr("k, ") + conductivityUnitLabel());
    ui->label_mol_weight->setText(tr("M, ") + molarMassUnitLabel());
    ui->label_formationEnthalpy->setText(
        unitLabelFor(tr("Formation enthalpy"), QStringLiteral("specific_enthalpy")));
    const bool imperial = unitSystem() == 1;
    const auto siText = [](const QLabel* label) { return label->property("siText").toString(); };
    ui->label_absorption->setText(imperial ? tr("Absorption coefficient, ft<sup>-1</sup>")
                                           : siText(ui->label_absorption));
    ui->label_emission->setText(imperial ? tr("Emission coefficient, ft<sup>-1</sup>")
                                         : siText(ui->label_emission));
    ui->label_heatSource->setText(
        imperial ? tr("Volumetric heat source, <i>%1</i>").arg(volumetricHeatUnitLabel())
                 : siText(ui->label_heatSource));
    ui->lineEdit_absorption->setToolTip(
        tr("P1 absorption coefficient, in %1.").arg(perLengthUnitLabel()));
    ui->lineEdit_emission->setToolTip(
        tr("P1 emission coefficient, in %1. Usually equal to the absorption coefficient.")
            .arg(perLengthUnitLabel()));
}

void Material::on_comboBox_material_currentTextChanged(const QString& text)
{
    // Needed although editing removes marks: the radiation and heat capacity fields are loaded
    // with signals blocked, so their textChanged handler does not run.
    clearInputErrors();
    const QString name = text.trimmed();
    ui->lineEdit_material->setEnabled(false);
    applyDensityStateRules();
    relabelPropertyInputs();

    if (name == kNewEntry) {
        ui->lineEdit_material->setEnabled(true);
        clearMaterialInputs();
        return;
    }
    // The placeholder and unknown names clear the inputs, so the last material's numbers do not
    // stay under another name.
    if (name.isEmpty() || name == kNoneEntry || !libraryCache.contains(name)) {
        clearMaterialInputs();
        return;
    }
    // The stored material's own values win over a library entry of the same name.
    const setupMaterial& own = fluid ? fluidMaterial : solidMaterial;
    const QJsonObject object =
        own.name == name ? setupMaterialToJson(own) : libraryCache.value(name);

    // Kept in stored units, apart from the converted text in the field. An entry without a density
    // gives 0.
    referenceDensity = object.value(QStringLiteral("density")).toDouble(0.0);
    casewide::showNumber(ui->lineEdit_density, referenceDensity, densityToDisplay,
                         densityFromDisplay);
    casewide::showNumber(ui->lineEdit_mol_weight,
                         object.value(QStringLiteral("molecularWeight")).toDouble(0.0));

    const setupMaterial material = setupMaterialFromJson(object, materialLibrary);
    loadStateAndFormationEnthalpy(material);
    loadRadiationInputs(material);
    loadThermalAndViscosityInputs(material);
}

// Sends a default material through the usual loaders, so the properties stored on the widgets are
// reset with the texts. The fields have to be cleared first, because resetViscosityModelInputs
// copies the viscosity text it finds.
void Material::clearMaterialInputs()
{
    referenceDensity = 0.0;
    for (QLineEdit* edit : {ui->lineEdit_density, ui->lineEdit_viscosity,
                            ui->lineEdit_specific_heat, ui->lineEdit_conductivity,
                            ui->lineEdit_mol_weight})
        edit->clear();
    const setupMaterial none;
    loadStateAndFormationEnthalpy(none);
    loadRadiationInputs(none);
    resetViscosityModelInputs();
}

// Selecting the name can run the slot, which loads a list entry, so the given material's values
// are written afterwards and win. If the name is not listed, the selection stays and only the
// fields change.
void Material::loadMaterialToUi(const setupMaterial& material)
{
    const int index = ui->comboBox_material->findText(material.name,
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->comboBox_material->setCurrentIndex(index);
    referenceDensity = material.density;
    casewide::showNumber(ui->lineEdit_density, material.density, densityToDisplay,
                         densityFromDisplay);
    casewide::showNumber(ui->lineEdit_viscosity, material.viscosity, areaToDisplay,
                         areaFromDisplay);
    casewide::showNumber(ui->lineEdit_specific_heat, material.specificHeat, specificHeatToDisplay,
                         specificHeatFromDisplay);
    casewide::showNumber(ui->lineEdit_conductivity, material.thermalConductivity,
                         conductivityToDisplay, conductivityFromDisplay);
    casewide::showNumber(ui->lineEdit_mol_weight, material.molecularWeight);
    loadStateAndFormationEnthalpy(material);
    loadRadiationInputs(material);
    casewide::showNumber(ui->lineEdit_heatSource, material.heatSource, volumetricHeatToDisplay,
                         volumetricHeatFromDisplay);
    // Has to follow the viscosity line above: for a power-law fluid the same field must end up
    // showing muMin.
    loadThermalAndViscosityInputs(material);
}

void Material::loadStateAndFormationEnthalpy(const setupMaterial& material)
{
    // The state's handler would otherwise run the rules before the enthalpy is loaded. They run
    // once at the end instead.
    const QSignalBlocker blocker(ui->comboBox_state);
    const QString state =
        fluid ? (requiredState.isEmpty() ? material.state : requiredState) : QString();
    ui->comboBox_state->setCurrentIndex(ui->comboBox_state->findData(state));

    QLineEdit* edit = ui->lineEdit_formationEnthalpy;
    QString text;
    // No value and zero are different: zero is shown as a number, while no value restores the
    // form's default text and clears the stored one.
    if (material.formationEnthalpy) {
        text = exactDisplayText(*material.formationEnthalpy, specificEnthalpyToDisplay,
                                specificEnthalpyFromDisplay);
        edit->setProperty("storedFormationEnthalpySI", *material.formationEnthalpy);
    } else {
        text = edit->property("designerDefaultText").toString();
        edit->setProperty("storedFormationEnthalpySI", QVariant());
    }
    // Keeping the text as shown makes it possible to tell an untouched field from an edited one
    // and use the exact stored value.
    edit->setProperty("storedFormationEnthalpyText", text);
    edit->setText(text);
    // Exact text can be longer than the field, so the view is moved to its leading digits.
    edit->setCursorPosition(0);
    applyDensityStateRules();
}

void Material::loadRadiationInputs(const setupMaterial& material)
{
    // Both fields report to updateRadiationReference. Unblocked, it would see the new absorption
    // with the old emission, and stored properties of the last material.
    const QSignalBlocker absorptionBlocker(ui->lineEdit_absorption);
    const QSignalBlocker emissionBlocker(ui->lineEdit_emission);
    // Zero alone does not tell whether data was given. With both coefficients 0 and the flag off,
    // the fields stay blank; with the flag on they show zero. One nonzero coefficient is enough to
    // show both.
    const bool specified = material.radiationSpecified || material.radiation_absorption != 0.0 ||
                           material.radiation_emission != 0.0;
    radiationReference = material.radiation_reference;
    // Shown in 1/ft in imperial units, in digits that convert back to the stored value exactly.
    const auto shown = [specified](double perMetre) {
        return specified ? exactDisplayText(perMetre, perLengthToDisplay, perLengthFromDisplay)
                         : QString();
    };
    ui->lineEdit_absorption->setText(shown(material.radiation_absorption));
    ui->lineEdit_emission->setText(shown(material.radiation_emission));
    ui->lineEdit_absorption->setProperty("storedRadiationText", ui->lineEdit_absorption->text());
    ui->lineEdit_emission->setProperty("storedRadiationText", ui->lineEdit_emission->text());
    ui->lineEdit_absorption->setProperty("storedRadiationValue", material.radiation_absorption);
    ui->lineEdit_emission->setProperty("storedRadiationValue", material.radiation_emission);
    ui->lineEdit_absorption->setProperty("storedRadiationSpecified", specified);
    updateRadiationReference();
}

void Material::loadPropertyModels(const setupMaterial& material)
{
    // The JSON round trip fills missing Sutherland and JANAF data from the library entry of
    // the same name.
    const setupMaterial m = setupMaterialFromJson(setupMaterialToJson(material), materialLibrary);
    {
        // Keeps applyViscosityModelRules from running while the properties and modelData still
        // describe the previous material.
        const QSignalBlocker blocker(ui->comboBox_viscosity);
        ui->comboBox_viscosity->setCurrentIndex(
            m.transportModel == QLatin1String("sutherland") ? 1 : 0);
        ui->comboBox_viscosity->setProperty("As", m.As);
        ui->comboBox_viscosity->setProperty("Ts", m.Ts);
        ui->comboBox_viscosity->setProperty("showingSutherland", false);
    }
    const QSignalBlocker blocker(ui->comboBox_Cp);
    ui->comboBox_Cp->setCurrentIndex(isJanafThermo(m) ? 1 : 0);
    // The completed copy is kept, not the argument, which may lack the data filled in from the
    // library.
    modelData = m;
    ui->comboBox_Cp->setProperty("materialData", setupMaterialToJson(m));
    ui->comboBox_Cp->setProperty("showingJanaf", false);
}

namespace {
// Equal within a relative 1e-12.
bool nearlyEqual(double a, double b)
{
    // Using the smaller magnitude makes this strict at zero: 0 equals only 0. For 1 and 1 + 1e-13
    // the left side is about 0.1, so they match; with 1e-11 it is about 10, so they do not.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
}  // namespace

void Material::loadThermalAndViscosityInputs(const setupMaterial& material)
{
    loadPropertyModels(material);
    {
        // loadPropertyModels may just have selected Sutherland, and then a text change would
        // refresh the panel before the other fields are loaded.
        const QSignalBlocker blocker(ui->lineEdit_specific_heat);
        casewide::showNumber(ui->lineEdit_specific_heat, material.specificHeat,
                             specificHeatToDisplay, specificHeatFromDisplay);
    }
    casewide::showNumber(ui->lineEdit_conductivity, material.thermalConductivity,
                         conductivityToDisplay, conductivityFromDisplay);

    const QSignalBlocker blocker(ui->comboBox);
    powerLawSelected = fluid && isPowerLawViscosity(material);
    ui->comboBox->setCurrentIndex(powerLawSelected ? 1 : 0);
    // Kinematic viscosity times density gives the dynamic one. For 1e-6 and 1000 it is 0.001, so
    // an untouched power law has exponent 1, consistency 0.001 and limits 1e-5 and 0.1. Anything
    // else counts as customised.
    const double mu = material.viscosity * material.density;
    powerLawCustomised = powerLawSelected || material.powerLawN != 1.0 ||
                         !nearlyEqual(material.powerLawM, mu) ||
                         !nearlyEqual(material.muMin, 0.01 * mu) ||
                         !nearlyEqual(material.muMax, 100.0 * mu);
    // The field shows one of the two viscosities; the other is set aside as text.
    if (powerLawSelected)
        casewide::showNumber(ui->lineEdit_viscosity, material.muMin, pressureToDisplay,
                             pressureFromDisplay);
    else
        casewide::showNumber(ui->lineEdit_viscosity, material.viscosity, areaToDisplay,
                             areaFromDisplay);
    // Both texts are renewed, whichever one is on screen, so neither keeps a number from the
    // previous material.
    newtonianViscosityText = exactDisplayText(material.viscosity, areaToDisplay, areaFromDisplay);
    minimumViscosityText = exactDisplayText(material.muMin, pressureToDisplay, pressureFromDisplay);
    casewide::showNumber(ui->lineEdit_2, material.muMax, pressureToDisplay, pressureFromDisplay);
    casewide::showNumber(ui->lineEdit_m, material.powerLawM, pressureToDisplay,
                         pressureFromDisplay);
    casewide::showNumber(ui->lineEdit, material.powerLawN);
    applyViscosityModelRules();
}

void Material::resetViscosityModelInputs()
{
    loadPropertyModels(setupMaterial());
    const QSignalBlocker blocker(ui->comboBox);
    ui->comboBox->setCurrentIndex(0);
    powerLawSelected = false;
    powerLawCustomised = false;
    // Takes the field as it stands, so a caller that wants it empty must clear it first.
    newtonianViscosityText = ui->lineEdit_viscosity->text();
    minimumViscosityText.clear();
    ui->lineEdit_m->clear();
    ui->lineEdit_2->clear();
    // With exponent 1 a power law has constant viscosity, so this is the neutral start value.
    ui->lineEdit->setText(QStringLiteral("1"));
    applyViscosityModelRules();
}

// The order of the tests matters. The stored fluid passes first in compressible flow with the
// first viscosity model shown, even if it is a power-law one. Solids pass next, then every fluid
// when the flow is laminar and incompressible and the power law is selected. In the remaining
// cases a power-law material is refused.
bool Material::isMaterialAvailable(const QString& name) const
{
    const bool newtonianShown = ui->comboBox->currentIndex() == 0;
    if (fluid && compressible && newtonianShown && !name.isEmpty() && name == fluidMaterial.name)
        return true;
    if (!fluid)
        return true;
    if (!turbulent && !compressible && ui->comboBox->currentIndex() == 1)
        return true;
    if (fluidMaterial.name == name)
        return !isPowerLawViscosity(fluidMaterial);
    // Only the viscosity model matters here, and the cached entry holds it: no library read.
    setupMaterial entry;
    // If the name or the field is not in the cache, the default model of setupMaterial decides.
    entry.viscosityModel = libraryCache.value(name)
                               .value(QStringLiteral("viscosityModel"))
                               .toString(entry.viscosityModel);
    return !isPowerLawViscosity(entry);
}

void Material::setInputError(QWidget* input, bool on)
{
    if (!input)
        return;
    input->setProperty("materialInputError", on);
    // Qt does not reapply a style sheet when a dynamic property changes, so the widget is
    // unpolished and polished to make the border appear or go.
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

void Material::clearInputErrors()
{
    // Searches all child widgets, because combos can be marked as well as line edits. A widget
    // that was never marked has no such property, which reads as false.
    for (QWidget* widget : findChildren<QWidget*>())
        if (widget->property("materialInputError").toBool())
            setInputError(widget, false);
}
