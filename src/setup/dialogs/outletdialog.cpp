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
const QString kPressure = QStringLiteral("Pressure");
const QString kOpen = QStringLiteral("Open");
const QString kMassFlow = QStringLiteral("Mass flow");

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
    ui->lineEdit_radTemperature->setText(
        fixedText(temperatureToDisplay(defaultRadiationTemperature), 2));
    connect(ui->comboBox_Outlet, &QComboBox::currentTextChanged, this, &Outlet::loadOutletToUi);
    setPatchCombo(ui->comboBox_Outlet);
    species->setMechanism(QStringLiteral("methane-air"));
    setCombustionConfig(false, QStringLiteral("methane-air"));
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
    setVofConfig(false, QString(), QString());
}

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
    loadOutletToUi(combo->currentText());
}

void Outlet::setExistingInlets(const QList<strInlet>& inletList)
{
    existingInlets = inletList;
    loadOutletToUi(ui->comboBox_Outlet->currentText());
}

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
    const bool radiationShown = radiation && heat && !vofEnabled;
    ui->groupBox_radiation->setVisible(radiationShown);
    ui->groupBox_radiation->setEnabled(radiationShown);
    ui->groupBox_3->setTitle(tr("Backflow composition"));
    ui->groupBox_3->setVisible(compositionActive());
    ui->groupBox_3->setEnabled(compositionActive() && !species->species().isEmpty());
    ui->groupBox_vof->setVisible(vofEnabled);
    ui->groupBox_vof->setEnabled(vofEnabled);
}

void Outlet::setConfig(bool turbulentFlow, bool, bool heatOn)
{
    heat = heatOn;
    turbulent = turbulentFlow;
    refreshSections();
    if (!heat) {
        const strOutlet* stored = findBoundaryRecord(outlets, currentPatch());
        ui->lineEdit_temperature->setText(
            fixedText(temperatureToDisplay(stored ? stored->temperature : 288.15), 2));
    }
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
}

void Outlet::setRadiation(bool on)
{
    radiation = on;
    refreshSections();
}

void Outlet::setEnvironment(const setupEnvironment& environment)
{
    defaultRadiationTemperature =
        std::isfinite(environment.TRef) && environment.TRef > 0.0 ? environment.TRef : 288.15;
    if (!findBoundaryRecord(outlets, ui->comboBox_Outlet->currentText()))
        ui->lineEdit_radTemperature->setText(
            fixedText(temperatureToDisplay(defaultRadiationTemperature), 2));
}

void Outlet::setCombustionConfig(bool enabled, const QString& mechanism)
{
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
    ui->lineEdit_fraction->setToolTip(
        tr("Composition entering through this outlet during backflow. Enter a volume fraction "
           "between 0 and 1. 0 = %1; 1 = %2. The remainder is %1.")
            .arg(second, first));
    loadOutletToUi(ui->comboBox_Outlet->currentText());
}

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
    const QSignalBlocker blocker(combo);
    const QString remembered = combo->currentText().trimmed();
    combo->clear();
    combo->addItems(types);
    const qsizetype row = types.contains(keep) ? types.indexOf(keep) : types.indexOf(remembered);
    combo->setCurrentIndex(row < 0 ? 0 : int(row));
}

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

void Outlet::loadOutletToUi(const QString& patchName)
{
    if (patchName.isEmpty())
        return;
    const strOutlet* stored = findBoundaryRecord(outlets, patchName);
    if (compositionActive()) {
        const setupMassFractions fractions =
            stored && !stored->speciesMassFractions.isEmpty()
                ? stored->speciesMassFractions
                : presetComposition(QStringLiteral("air"), species->mechanism());
        species->fill(fractions, stored && !stored->speciesMassFractions.isEmpty() &&
                                     stored->compositionPreset == QLatin1String("custom"));
    }
    ui->lineEdit_radTemperature->setText(fixedText(
        temperatureToDisplay(stored ? stored->radiation_temperature : defaultRadiationTemperature),
        2));
    ui->lineEdit_fraction->setText(casewide::generalNumber(stored ? stored->vofBackflowFraction1 : 0.0));
    const QSignalBlocker blocker(ui->comboBox_outletType);
    if (stored) {
        const strOutlet& r = *stored;
        rebuildOutletTypes(r.outletType);
        ui->comboBox_outletType->setCurrentText(r.outletType);
        ui->lineEdit_type->setText(r.outletType == kMassFlow
                                       ? fixedText(massFlowToDisplay(r.massFlow), 4)
                                       : fixedText(pressureToDisplay(r.pressure), 2));
        ui->lineEdit_ux->setText(fixedText(velocityToDisplay(r.U), 3));
        ui->lineEdit_uy->setText(fixedText(velocityToDisplay(r.V), 3));
        ui->lineEdit_uz->setText(fixedText(velocityToDisplay(r.W), 3));
        ui->lineEdit_intensity->setText(fixedText(r.I, 2));
        ui->lineEdit_length->setText(fixedText(velocityToDisplay(r.L), 4));
        ui->lineEdit_temperature->setText(fixedText(temperatureToDisplay(r.temperature), 2));
        ui->groupBox_2->setEnabled(heat);
        on_comboBox_outletType_currentTextChanged(r.outletType);
        return;
    }
    rebuildOutletTypes(QString());
    const int pressure = ui->comboBox_outletType->findText(kPressure);
    if (pressure >= 0)
        ui->comboBox_outletType->setCurrentIndex(pressure);
    ui->lineEdit_type->setText(fixedText(0.0, 2));
    for (QLineEdit* e : {ui->lineEdit_ux, ui->lineEdit_uy, ui->lineEdit_uz})
        e->setText(fixedText(0.0, 3));
    ui->lineEdit_intensity->setText(QStringLiteral("5"));
    ui->lineEdit_length->setText(fixedText(velocityToDisplay(0.01), 4));
    ui->lineEdit_temperature->setText(fixedText(temperatureToDisplay(288.15), 2));
    ui->groupBox_2->setEnabled(heat);
    updateUnitsUI();
    on_comboBox_outletType_currentTextChanged(ui->comboBox_outletType->currentText());
}
