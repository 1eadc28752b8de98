/*
 * Edits the boundary settings of outlet patches, showing one patch at a time from a list of stored
 * records. Setters keep the case's physics as flags, and most of them end in a reload of the
 * current patch. That reload looks up the patch's record, or falls back to defaults, and converts
 * values from SI to display units. The offered outlet types depend on the inlets already defined
 * and on whether two-phase flow is on. The form must be built before any setter runs, since they
 * all write to its widgets.
 */
#include "setup/dialogs/outletdialog.h"

#include "base/units.h"
#include "setup/dialogs/outletdialog_form.h"
#include "setup/dialogs/compositiontable.h"
#include "setup/model/gasmixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

namespace {
// These strings are both the combo's entries and the values compared with a record's outletType,
// so they are left untranslated.
const QString kPressure = QStringLiteral("Pressure");
const QString kOpen = QStringLiteral("Open");
const QString kMassFlow = QStringLiteral("Mass flow");

// Compares trimmed types without regard to case, so " pressure" counts as Pressure. An empty inlet
// list gives false.
bool anyInletOfType(const QList<strInlet>& inlets, const QStringList& types)
{
    for (const strInlet& i : inlets)
        if (types.contains(i.inletType.trimmed(), Qt::CaseInsensitive))
            return true;
    return false;
}
}  // namespace

Outlet::Outlet(QWidget* parent)
    : BoundaryDialogFrame(QStringLiteral("Outlet"), parent), ui(std::make_unique<Form>())
{
    buildForm();
    finishForm();
    setRangeValidator(ui->lineEdit_fraction, 0.0, 1.0);
    setScientificValidator(ui->lineEdit_radTemperature);
    casewide::showNumber(ui->lineEdit_radTemperature, defaultRadiationTemperature,
                         temperatureToDisplay, temperatureFromDisplay);
    // Connected before the patch combo is handed over, so later changes of patch reach
    // loadOutletToUi.
    connect(ui->comboBox_Outlet, &QComboBox::currentTextChanged, this, &Outlet::loadOutletToUi);
    setPatchCombo(ui->comboBox_Outlet);
    species->setMechanism(QStringLiteral("methane-air"));
    setCombustionConfig(false, QStringLiteral("methane-air"));
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
    // Ends the setup with a section refresh and a load of the current patch; with no patch yet,
    // the load returns at once.
    setVofConfig(false, QString(), QString());
}

// Defined here, where the full Form type is included, because unique_ptr needs the complete type
// to delete it.
Outlet::~Outlet() = default;

void Outlet::populateOutlet(const QString& projectDirPath)
{
    refillPatches(projectDirPath, QStringLiteral("out"), Refill::KeepChoice);
}

void Outlet::showPatch(const QString& patchName)
{
    loadOutletToUi(patchName);
}

void Outlet::selectPatch(const QString& patchName)
{
    selectPatchRow(patchName, false);
}

void Outlet::setOutlet(const QList<strOutlet>& outletList)
{
    outlets = outletList;
    chooseFirstPatch(outlets.isEmpty() ? QString() : outlets.first().geometryName);
    QComboBox* combo = ui->comboBox_Outlet;
    // The explicit load matters when the chosen patch is the one already showing: the combo then
    // sends no text change, and the fields would keep values from the old list.
    loadOutletToUi(combo->currentText());
}

void Outlet::setExistingInlets(const QList<strInlet>& inletList)
{
    existingInlets = inletList;
    // The inlets decide which outlet types may be offered, and loading the patch rebuilds that
    // list. It also refills the fields, so typed text not yet in a record is replaced.
    loadOutletToUi(ui->comboBox_Outlet->currentText());
}

// Changes the labels only. The numbers follow when the patch is loaded again.
void Outlet::updateUnitsUI()
{
    ui->label_type->setText(ui->comboBox_outletType->currentText() == kMassFlow
                                ? tr("Mass flow, ") + massFlowUnitLabel()
                                : tr("Gauge pressure, ") + pressureUnitLabel());
    ui->label_ux->setText(tr("x-Velocity, ") + velocityUnitLabel());
    ui->label_uy->setText(tr("y-Velocity, ") + velocityUnitLabel());
    ui->label_uz->setText(tr("z-Velocity, ") + velocityUnitLabel());
    ui->label_temperature->setText(tr("Backflow temperature, ") + temperatureUnitLabel());
    ui->label_radTemperature->setText(tr("Rad. temperature, ") + temperatureUnitLabel());
    ui->label_length->setText(tr("Length scale, ") + footOrMetreLabel());
}

void Outlet::refreshSections()
{
    ui->groupBox_2->setEnabled(heat);
    // Radiation inputs need heat transfer and are left out of two-phase cases, even when the
    // radiation flag is set.
    const bool radiationShown = radiation && heat && !vofEnabled;
    ui->groupBox_radiation->setVisible(radiationShown);
    ui->groupBox_radiation->setEnabled(radiationShown);
    ui->groupBox_3->setTitle(tr("Backflow composition"));
    ui->groupBox_3->setVisible(compositionActive());
    // With composition active but no species listed, the group stays visible and is merely
    // disabled.
    ui->groupBox_3->setEnabled(compositionActive() && !species->species().isEmpty());
    ui->groupBox_vof->setVisible(vofEnabled);
    ui->groupBox_vof->setEnabled(vofEnabled);
}

void Outlet::setConfig(bool turbulentFlow, bool, bool heatOn)
{
    heat = heatOn;
    turbulent = turbulentFlow;
    refreshSections();
    // Turning heat off puts back the recorded temperature, or 288.15 K without a record, so an
    // edit does not linger in the disabled group.
    if (!heat) {
        const strOutlet* stored = findBoundaryRecord(outlets, currentPatch());
        casewide::showNumber(ui->lineEdit_temperature, stored ? stored->temperature : 288.15,
                             temperatureToDisplay, temperatureFromDisplay);
    }
    // Run by hand because the turbulence group depends on the new flag as well as on the outlet
    // type, which has not changed.
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
}

void Outlet::setRadiation(bool on)
{
    radiation = on;
    refreshSections();
}

void Outlet::setEnvironment(const setupEnvironment& environment)
{
    // A reference temperature that is NaN, infinite, zero or negative is replaced by 288.15 K; 300
    // K is taken as it is.
    defaultRadiationTemperature =
        std::isfinite(environment.TRef) && environment.TRef > 0.0 ? environment.TRef : 288.15;
    // Only a patch without a record shows the new default at once; a recorded patch keeps its own
    // radiation temperature.
    if (!findBoundaryRecord(outlets, ui->comboBox_Outlet->currentText()))
        casewide::showNumber(ui->lineEdit_radTemperature, defaultRadiationTemperature,
                             temperatureToDisplay, temperatureFromDisplay);
}

void Outlet::setCombustionConfig(bool enabled, const QString& mechanism)
{
    // Must be worked out before the two assignments below, after which nothing would differ.
    // Repeating the same configuration then skips the reload and leaves the fields alone.
    const bool changed = enabled != combustionEnabled || mechanism != species->mechanism();
    combustionEnabled = enabled;
    species->setMechanism(mechanism);
    refreshSections();
    if (changed)
        loadOutletToUi(ui->comboBox_Outlet->currentText());
}

void Outlet::setVofConfig(bool enabled, const QString& phase1, const QString& phase2)
{
    vofEnabled = enabled;
    refreshSections();
    const QString first = phase1.trimmed().isEmpty() ? tr("Phase 1") : phase1.trimmed();
    const QString second = phase2.trimmed().isEmpty() ? tr("Phase 2") : phase2.trimmed();
    ui->label_vofPhase1->setText(tr("%1 volume fraction").arg(first));
    // The field holds the first phase's fraction. With water and air as phases 1 and 2, 0 means
    // all air and 1 all water, which is why the second name is passed first.
    ui->lineEdit_fraction->setToolTip(
        tr("Composition entering through this outlet during backflow. Enter a volume fraction "
           "between 0 and 1. 0 = %1; 1 = %2. The remainder is %1.")
            .arg(second, first));
    // Reloads so that the list of outlet types follows the new two-phase setting.
    loadOutletToUi(ui->comboBox_Outlet->currentText());
}

// Starts from all three types and removes those that clash with the case. With a Velocity inlet,
// Mass flow goes and Pressure and Open remain. If keepType is Mass flow, it returns at the top, so
// a stored outlet can still be shown as recorded.
void Outlet::rebuildOutletTypes(const QString& keepType)
{
    QStringList types{kPressure, kOpen, kMassFlow};
    if (vofEnabled)
        types.removeAll(kMassFlow);
    if (anyInletOfType(existingInlets, {kPressure})) {
        types.removeAll(kPressure);
        types.removeAll(kOpen);
    }
    if (anyInletOfType(existingInlets, {kMassFlow, QStringLiteral("Velocity"),
                                        QStringLiteral("Freestream"), kOpen}))
        types.removeAll(kMassFlow);
    const QString keep = keepType.trimmed();
    if (!keep.isEmpty() && !types.contains(keep))
        types.prepend(keep);
    QComboBox* combo = ui->comboBox_outletType;
    // Refilling sends no signals, so callers must run the type slot themselves to update the
    // dependent fields.
    const QSignalBlocker blocker(combo);
    // Read before clear(), which empties the current text. It is the second choice for the
    // selection, after keepType and before the first row.
    const QString remembered = combo->currentText().trimmed();
    combo->clear();
    combo->addItems(types);
    const qsizetype row = types.contains(keep) ? types.indexOf(keep) : types.indexOf(remembered);
    combo->setCurrentIndex(row < 0 ? 0 : int(row));
}

// Velocity components apply to an open outlet alone, and the turbulence group also needs turbulent
// flow. Besides being the combo's slot, it is called directly wherever signals are blocked or the
// flags change.
void Outlet::on_comboBox_outletType_currentTextChanged(const QString& text)
{
    const bool open = text == kOpen;
    for (QWidget* w : {static_cast<QWidget*>(ui->label_ux), static_cast<QWidget*>(ui->label_uy),
                       static_cast<QWidget*>(ui->label_uz), static_cast<QWidget*>(ui->lineEdit_ux),
                       static_cast<QWidget*>(ui->lineEdit_uy), static_cast<QWidget*>(ui->lineEdit_uz)})
        w->setEnabled(open);
    ui->groupBox_turbulence->setEnabled(open && turbulent);
    ui->label_type->setText(text == kMassFlow ? tr("Mass flow, ") + massFlowUnitLabel()
                                              : tr("Pressure, ") + pressureUnitLabel());
}

// Fills the whole form for one patch. An empty name leaves the form untouched; a patch without a
// record gets defaults instead of the previous patch's values.
void Outlet::loadOutletToUi(const QString& patchName)
{
    if (patchName.isEmpty())
        return;
    const strOutlet* stored = findBoundaryRecord(outlets, patchName);
    if (compositionActive()) {
        // Without stored fractions the table starts from the air preset of the current mechanism.
        // The second argument of fill is true only for stored fractions marked custom.
        const setupMassFractions fractions =
            stored && !stored->speciesMassFractions.isEmpty()
                ? stored->speciesMassFractions
                : presetComposition(QStringLiteral("air"), species->mechanism());
        species->fill(fractions, stored && !stored->speciesMassFractions.isEmpty() &&
                                     stored->compositionPreset == QLatin1String("custom"));
    }
    casewide::showNumber(ui->lineEdit_radTemperature,
                         stored ? stored->radiation_temperature : defaultRadiationTemperature,
                         temperatureToDisplay, temperatureFromDisplay);
    casewide::showNumber(ui->lineEdit_fraction, stored ? stored->vofBackflowFraction1 : 0.0);
    // Stays in force until the method returns, so neither path triggers the type slot midway; each
    // calls it once at its end.
    const QSignalBlocker blocker(ui->comboBox_outletType);
    if (stored) {
        const strOutlet& r = *stored;
        // Comes before the selection because it puts the record's type in the list even if the
        // inlets would rule it out.
        rebuildOutletTypes(r.outletType);
        ui->comboBox_outletType->setCurrentText(r.outletType);
        // One field serves two quantities: the mass flow for Mass flow, the pressure for every
        // other type, Open included. The converters must match the quantity.
        if (r.outletType == kMassFlow)
            casewide::showNumber(ui->lineEdit_type, r.massFlow, massFlowToDisplay,
                                 massFlowFromDisplay);
        else
            casewide::showNumber(ui->lineEdit_type, r.pressure, pressureToDisplay,
                                 pressureFromDisplay);
        casewide::showNumber(ui->lineEdit_ux, r.U, velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(ui->lineEdit_uy, r.V, velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(ui->lineEdit_uz, r.W, velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(ui->lineEdit_intensity, r.I);
        // The velocity converters suit a length too, since m/s to ft/s and m to ft share the same
        // factor.
        casewide::showNumber(ui->lineEdit_length, r.L, velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(ui->lineEdit_temperature, r.temperature, temperatureToDisplay,
                             temperatureFromDisplay);
        ui->groupBox_2->setEnabled(heat);
        on_comboBox_outletType_currentTextChanged(r.outletType);
        return;
    }
    rebuildOutletTypes(QString());
    // Pressure is the default when offered. If a pressure inlet has removed it, the selection made
    // by rebuildOutletTypes stands.
    const int pressure = ui->comboBox_outletType->findText(kPressure);
    if (pressure >= 0)
        ui->comboBox_outletType->setCurrentIndex(pressure);
    // Zero reads the same in every unit of pressure, mass flow or velocity, so no converters are
    // needed. The length and temperature defaults below do need them.
    casewide::showNumber(ui->lineEdit_type, 0.0);
    for (QLineEdit* e : {ui->lineEdit_ux, ui->lineEdit_uy, ui->lineEdit_uz})
        casewide::showNumber(e, 0.0);
    ui->lineEdit_intensity->setText(QStringLiteral("5"));
    casewide::showNumber(ui->lineEdit_length, 0.01, velocityToDisplay, velocityFromDisplay);
    casewide::showNumber(ui->lineEdit_temperature, 288.15, temperatureToDisplay,
                         temperatureFromDisplay);
    ui->groupBox_2->setEnabled(heat);
    updateUnitsUI();
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
}
