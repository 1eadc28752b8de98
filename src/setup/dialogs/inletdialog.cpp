/*
 * Shows one inlet patch at a time and adapts the form to the physics, the unit system and the
 * outlets already set. The configuration setters store flags such as heat, combustion and vof,
 * then refresh the affected sections. Choosing a patch leads to loadInletToUi, which fills the
 * fields from the stored record or from defaults, rebuilds the list of inlet types and ends in the
 * type handler that sets labels and enabled fields. The records are held in SI and converted when
 * shown. Nothing here writes edits back to the list; that is left to the apply step.
 */
#include "setup/dialogs/inletdialog.h"

#include "base/units.h"
#include "setup/dialogs/inletdialog_form.h"
#include "setup/dialogs/compositiontable.h"
#include "setup/model/gasmixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

namespace {
// These texts are the combo entries and also the values compared with a record's inletType. They
// stay untranslated, and the apply code compares against the same spellings.
const QString kVelocity = QStringLiteral("Velocity");
const QString kMassFlow = QStringLiteral("Mass flow");
const QString kPressure = QStringLiteral("Pressure");
const QString kOpen = QStringLiteral("Open");
const QString kFreestream = QStringLiteral("Freestream");

// Ignores case and surrounding blanks, so " pressure" counts as kPressure.
bool anyOutletOfType(const QList<strOutlet>& outlets, const QString& type)
{
    for (const strOutlet& o : outlets)
        if (o.outletType.trimmed().compare(type, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString massFlowLabel()
{
    return QObject::tr("Mass flow, ") +
           (unitSystem() == 1 ? QStringLiteral("lb/s") : QStringLiteral("kg/s"));
}
}  // namespace

// buildForm comes first because everything after it uses the widgets, and setCombustionConfig also
// needs the species table. The closing calls with everything switched off bring the optional
// sections into line with the flags' initial values.
Inlet::Inlet(QWidget* parent)
    : BoundaryDialogFrame(QStringLiteral("Inlet"), parent), ui(std::make_unique<Form>())
{
    buildForm();
    finishForm();
    setRangeValidator(ui->lineEdit_fraction, 0.0, 1.0);
    setScientificValidator(ui->lineEdit_radTemperature);
    casewide::showNumber(ui->lineEdit_radTemperature, defaultTemperature, temperatureToDisplay,
                         temperatureFromDisplay);
    ui->groupBox_radiation->setVisible(false);
    ui->groupBox_radiation->setEnabled(false);
    connect(ui->comboBox_Inlet, &QComboBox::currentTextChanged, this, &Inlet::loadInletToUi);
    setPatchCombo(ui->comboBox_Inlet);
    on_comboBox_inletType_currentTextChanged(ui->comboBox_inletType->currentText());
    setMixtureConfig(false, QString(), QString());
    setCombustionConfig(false, QString());
    setVofConfig(false, QString(), QString());
}

// Defaulted here rather than in the header because unique_ptr can only delete Form where its full
// definition is known.
Inlet::~Inlet() = default;

void Inlet::populateInlet(const QString& projectDirPath)
{
    refillPatches(projectDirPath, QStringLiteral("inl"), Refill::KeepChoice);
}

void Inlet::showPatch(const QString& patchName)
{
    loadInletToUi(patchName);
}

void Inlet::selectPatch(const QString& patchName)
{
    selectPatchRow(patchName, false);
}

// The explicit load is needed because the combo sends no change signal when the same patch stays
// selected, although the record behind it may have been replaced.
void Inlet::setInlet(const QList<strInlet>& inletList)
{
    inlets = inletList;
    chooseFirstPatch(inlets.isEmpty() ? QString() : inlets.first().geometryName);
    QComboBox* combo = ui->comboBox_Inlet;
    loadInletToUi(combo->currentText());
    if (!currentPatch().isEmpty())
        emit previewPatchRequested(kind, currentPatch());
}

// Reloads the patch because the outlets decide which inlet types are offered. Values typed but not
// applied give way to the stored ones or the defaults.
void Inlet::setExistingOutlets(const QList<strOutlet>& outletList)
{
    existingOutlets = outletList;
    loadInletToUi(ui->comboBox_Inlet->currentText());
}

void Inlet::updateUnitsUI()
{
    if (ui->comboBox_inletType->currentText() == kMassFlow) {
        ui->label_type1->setText(massFlowLabel());
        ui->label_type2->clear();
        ui->label_type3->clear();
    } else {
        ui->label_type1->setText(tr("x-Velocity, ") + velocityUnitLabel());
        ui->label_type2->setText(tr("y-Velocity, ") + velocityUnitLabel());
        ui->label_type3->setText(tr("z-Velocity, ") + velocityUnitLabel());
    }
    ui->label_temperature->setText(tr("Temperature, ") + temperatureUnitLabel());
    ui->label_radTemperature->setText(tr("Rad. temperature, ") + temperatureUnitLabel());
    ui->label_pressure->setText(tr("Gauge pressure, ") + pressureUnitLabel());
    ui->label_length->setText(tr("Length scale, ") + footOrMetreLabel());
}

// temperatureActive is the one answer to whether a temperature counts, and the apply step reads it
// too. Combustion switches it on even without heat, and VOF switches it off whatever else is set.
// Radiation needs its own flag as well: with heat, radiation and VOF all on, both groups are
// disabled.
void Inlet::refreshTemperatureInputs()
{
    temperatureActive = !vof && (heat || combustion);
    ui->groupBox_5->setEnabled(temperatureActive);
    const bool radiationShown = radiation && temperatureActive;
    ui->groupBox_radiation->setVisible(radiationShown);
    ui->groupBox_radiation->setEnabled(radiationShown);
}

void Inlet::setConfig(bool turbulentFlow, bool incompress, bool heatOn, bool highSpeedOn)
{
    turbulent = turbulentFlow;
    incompressible = incompress;
    heat = heatOn;
    highSpeed = highSpeedOn;
    ui->groupBox->setEnabled(turbulent);
    refreshTemperatureInputs();
    // A temperature that no longer counts goes back to the stored value or 288.15 K, so the
    // disabled field does not keep an edit that was never applied.
    if (!temperatureActive) {
        const strInlet* stored = findBoundaryRecord(inlets, currentPatch());
        casewide::showNumber(ui->lineEdit_temperature, stored ? stored->temperature : 288.15,
                             temperatureToDisplay, temperatureFromDisplay);
    }
    // Run again for the unchanged type because highSpeed decides whether a Velocity inlet may edit
    // its pressure.
    on_comboBox_inletType_currentTextChanged(ui->comboBox_inletType->currentText());
}

void Inlet::setRadiation(bool on)
{
    radiation = on;
    refreshTemperatureInputs();
}

void Inlet::setEnvironment(const setupEnvironment& environment)
{
    // A reference temperature that is NaN, infinite or not above zero falls back to 288.15 K.
    defaultTemperature =
        std::isfinite(environment.TRef) && environment.TRef > 0.0 ? environment.TRef : 288.15;
    // Only a patch without a record follows the new default; a stored radiation temperature stays
    // as it was applied.
    if (!findBoundaryRecord(inlets, ui->comboBox_Inlet->currentText()))
        casewide::showNumber(ui->lineEdit_radTemperature, defaultTemperature, temperatureToDisplay,
                             temperatureFromDisplay);
}

// The two-gas box and the species table exclude each other, as the first needs combustion off and
// the second needs it on. VOF hides both. The table stays disabled while the mechanism yields no
// species.
void Inlet::updateSectionVisibility()
{
    ui->groupBox_mixture->setVisible(mixture && !vof && !combustion);
    ui->groupBox_3->setVisible(compositionActive());
    ui->groupBox_3->setEnabled(compositionActive() && !species->species().isEmpty());
    refreshTemperatureInputs();
}

void Inlet::setMixtureConfig(bool enabled, const QString& gas1, const QString& gas2)
{
    mixture = enabled;
    gas1Name = gas1.trimmed();
    gas2Name = gas2.trimmed();
    updateSectionVisibility();
    // The fallback names appear only in the labels. An unnamed gas keeps an empty gas1Name or
    // gas2Name, and that is what the apply writes into the record.
    ui->label_gas1->setText(gas1Name.isEmpty() ? tr("Gas 1") : gas1Name);
    ui->label_gas2->setText(gas2Name.isEmpty() ? tr("Gas 2") : gas2Name);
}

void Inlet::setCombustionConfig(bool enabled, const QString& mechanism)
{
    // Compared before the members are overwritten. Setting the same mechanism again then leaves
    // the table alone instead of discarding fractions the user is editing.
    const bool changed = enabled != combustion || mechanism != species->mechanism();
    combustion = enabled;
    species->setMechanism(mechanism);
    updateSectionVisibility();
    if (changed && compositionActive())
        fillSpeciesTable(findBoundaryRecord(inlets, ui->comboBox_Inlet->currentText()));
}

void Inlet::setVofConfig(bool enabled, const QString& phase1, const QString& phase2)
{
    vof = enabled;
    updateSectionVisibility();
    ui->groupBox_vof->setVisible(vof);
    ui->groupBox_vof->setEnabled(vof);
    const QString first = phase1.trimmed().isEmpty() ? tr("Phase 1") : phase1.trimmed();
    const QString second = phase2.trimmed().isEmpty() ? tr("Phase 2") : phase2.trimmed();
    ui->label_vofPhase1->setText(tr("%1 volume fraction").arg(first));
    // The fraction is that of the first phase, so the arguments go in as second, first. With
    // phases water and air, the tip reads 0 = air and 1 = water, and the remainder is air.
    ui->lineEdit_fraction->setToolTip(
        tr("Enter a volume fraction between 0 and 1. 0 = %1; 1 = %2. The remainder is %1.")
            .arg(second, first));
    // The types have to be rebuilt because Freestream is not offered under VOF.
    loadInletToUi(ui->comboBox_Inlet->currentText());
}

void Inlet::fillSpeciesTable(const strInlet* record)
{
    const QString& mechanism = species->mechanism();
    // A patch without a record starts from the air preset of the current mechanism.
    const setupMassFractions fractions =
        record ? inletSpeciesFractions(*record, mechanism, gas1Name, gas2Name)
               : presetComposition(QStringLiteral("air"), mechanism);
    // The table is filled as custom only if the record both names that preset and holds fractions
    // of its own.
    const bool storedCustom = record && !record->speciesMassFractions.isEmpty() &&
                              record->compositionPreset == QLatin1String("custom");
    species->fill(fractions, storedCustom);
}

// Offers the types that go with the physics and the existing outlets. A Pressure outlet rules out
// a Pressure inlet, and a Mass flow outlet rules out every type except Pressure. The callers run
// the type handler themselves, since the combo's signals are blocked here.
void Inlet::rebuildInletTypes(const QString& keepType)
{
    QStringList kinds{kVelocity, kMassFlow, kPressure, kOpen, kFreestream};
    if (vof)
        kinds.removeAll(kFreestream);
    if (anyOutletOfType(existingOutlets, kPressure))
        kinds.removeAll(kPressure);
    if (anyOutletOfType(existingOutlets, kMassFlow))
        for (const QString& k : {kMassFlow, kVelocity, kOpen, kFreestream})
            kinds.removeAll(k);
    const QString keep = keepType.trimmed();
    // A stored type is kept in the list even when the rules above exclude it, so that opening a
    // patch does not change its type unasked.
    if (!keep.isEmpty() && !kinds.contains(keep))
        kinds.prepend(keep);
    QComboBox* combo = ui->comboBox_inletType;
    // Without the blocker, clearing and refilling would run the type handler on passing entries
    // and could empty the first flow input. The current text must be read before clear() loses it.
    const QSignalBlocker blocker(combo);
    const QString remembered = combo->currentText().trimmed();
    combo->clear();
    combo->addItems(kinds);
    // The kept type wins, then the type selected before, then the first entry when indexOf gives
    // -1.
    const qsizetype row =
        !keep.isEmpty() && kinds.contains(keep) ? kinds.indexOf(keep) : kinds.indexOf(remembered);
    combo->setCurrentIndex(row < 0 ? 0 : int(row));
}

void Inlet::loadInletToUi(const QString& patchName)
{
    if (patchName.isEmpty())
        return;
    const strInlet* stored = findBoundaryRecord(inlets, patchName);
    if (compositionActive())
        fillSpeciesTable(stored);
    casewide::showNumber(ui->lineEdit_radTemperature,
                         stored ? stored->radiation_temperature : defaultTemperature,
                         temperatureToDisplay, temperatureFromDisplay);
    casewide::showNumber(ui->lineEdit_fraction, stored ? stored->vofFraction1 : 1.0);
    // Holds back the type handler while the fields are being filled; both branches call it once at
    // the end.
    const QSignalBlocker blocker(ui->comboBox_inletType);
    if (stored) {
        const strInlet& r = *stored;
        rebuildInletTypes(r.inletType);
        if (r.inletType == kVelocity || r.inletType == kFreestream || r.inletType == kOpen) {
            casewide::showNumber(ui->lineEdit_type1, r.U, velocityToDisplay, velocityFromDisplay);
            casewide::showNumber(ui->lineEdit_type2, r.V, velocityToDisplay, velocityFromDisplay);
            casewide::showNumber(ui->lineEdit_type3, r.W, velocityToDisplay, velocityFromDisplay);
        } else if (r.inletType == kMassFlow) {
            casewide::showNumber(ui->lineEdit_type1, r.massFlow, massFlowToDisplay,
                                 massFlowFromDisplay);
            ui->lineEdit_type2->clear();
            ui->lineEdit_type3->clear();
        } else {
            for (QLineEdit* e : {ui->lineEdit_type1, ui->lineEdit_type2, ui->lineEdit_type3})
                casewide::showNumber(e, 0.0);
        }
        casewide::showNumber(ui->lineEdit_intensity, r.I);
        casewide::showNumber(ui->lineEdit_length, r.L, velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(ui->lineEdit_pressure, r.pressure, pressureToDisplay,
                             pressureFromDisplay);
        casewide::showNumber(ui->lineEdit_temperature, r.temperature, temperatureToDisplay,
                             temperatureFromDisplay);
        ui->groupBox_5->setEnabled(temperatureActive);
        casewide::showNumber(ui->lineEdit_gas1, r.mixtureFraction1);
        casewide::showNumber(ui->lineEdit_gas2, r.mixtureFraction2);
        // Must be set before the handler runs. Going from a Velocity patch to one with a mass flow
        // of 2 kg/s, the handler would otherwise see the quantity change and empty the value just
        // shown.
        massFlowShown = r.inletType == kMassFlow;
        on_comboBox_inletType_currentTextChanged(r.inletType);
        return;
    }
    rebuildInletTypes(QString());
    // Velocity is the default where it is offered. With a Mass flow outlet findText gives -1, and
    // the row picked by rebuildInletTypes stays.
    const int velocity = ui->comboBox_inletType->findText(kVelocity);
    if (velocity >= 0)
        ui->comboBox_inletType->setCurrentIndex(velocity);
    // These texts go in unconverted, so the velocity of 1 is in the display unit, while the length
    // of 0.01 m below is converted.
    ui->lineEdit_type1->setText(QStringLiteral("1"));
    ui->lineEdit_type2->setText(QStringLiteral("0"));
    ui->lineEdit_type3->setText(QStringLiteral("0"));
    ui->lineEdit_intensity->setText(QStringLiteral("5"));
    casewide::showNumber(ui->lineEdit_length, 0.01, velocityToDisplay, velocityFromDisplay);
    casewide::showNumber(ui->lineEdit_pressure, 0.0);
    casewide::showNumber(ui->lineEdit_temperature, 288.15, temperatureToDisplay,
                         temperatureFromDisplay);
    ui->lineEdit_gas1->setText(QStringLiteral("1.0"));
    ui->lineEdit_gas2->setText(QStringLiteral("0.0"));
    ui->groupBox_5->setEnabled(temperatureActive);
    massFlowShown = false;
    on_comboBox_inletType_currentTextChanged(ui->comboBox_inletType->currentText());
}

// Sets the labels and the editable fields for a type. A text that is none of the five types leaves
// the flow and pressure fields and massFlowShown as they were.
void Inlet::on_comboBox_inletType_currentTextChanged(const QString& text)
{
    QLineEdit* inputs[] = {ui->lineEdit_type1, ui->lineEdit_type2, ui->lineEdit_type3};
    // A number typed as a velocity is no mass flow, nor the other way round, and without the
    // patch's area and density neither converts into the other: the first input is emptied
    // when its quantity changes, so the apply asks for the new one.
    if (text == kMassFlow || text == kVelocity || text == kFreestream || text == kOpen ||
        text == kPressure) {
        const bool massFlow = text == kMassFlow;
        if (massFlow != massFlowShown)
            casewide::showText(ui->lineEdit_type1, QString());
        massFlowShown = massFlow;
    }
    const auto velocityLabels = [this] {
        ui->label_type1->setText(tr("x-Velocity, ") + velocityUnitLabel());
        ui->label_type2->setText(tr("y-Velocity, ") + velocityUnitLabel());
        ui->label_type3->setText(tr("z-Velocity, ") + velocityUnitLabel());
    };
    if (text == kVelocity || text == kFreestream || text == kOpen) {
        velocityLabels();
        for (QLineEdit* e : inputs)
            e->setEnabled(true);
        // A plain Velocity inlet takes a pressure only with highSpeed on; Freestream and Open
        // always do.
        ui->lineEdit_pressure->setEnabled(text != kVelocity || highSpeed);
    } else if (text == kMassFlow) {
        ui->label_type1->setText(massFlowLabel());
        ui->label_type2->clear();
        ui->label_type3->clear();
        ui->lineEdit_type1->setEnabled(true);
        ui->lineEdit_type2->setEnabled(false);
        ui->lineEdit_type3->setEnabled(false);
        ui->lineEdit_pressure->setEnabled(false);
    } else if (text == kPressure) {
        velocityLabels();
        for (QLineEdit* e : inputs)
            e->setEnabled(false);
        ui->lineEdit_pressure->setEnabled(true);
    }
    ui->label_type1->setEnabled(ui->lineEdit_type1->isEnabled());
    ui->label_type2->setEnabled(ui->lineEdit_type2->isEnabled());
    ui->label_type3->setEnabled(ui->lineEdit_type3->isEnabled());
    ui->label_pressure->setEnabled(ui->lineEdit_pressure->isEnabled());
}
