// The Setup stage's physics: the configuration record, the Physics dialog, the summaries, the
// heat-transfer and buoyancy switches and what they hand to the boundary dialogs.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "post/view/postwindow.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/physicsdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/boundaryjson.h"
#include "setup/model/casejson.h"
#include "setup/model/setup.h"
#include "setup/stage/physicssummary.h"
#include "setup/stage/runsettings.h"
#include "ui_MainWindow.h"

#include <QJsonObject>
#include <QSignalBlocker>

// Keeps the physics of the Setup stage consistent between the window members, the widgets, the
// dialogs, the case model and the project file. Widgets and members are gathered into one
// setupConfig, which the Physics dialog edits as a copy. An accepted change goes back to the
// members first, then through setHeat and updateInletMixtureConfig to the boundary dialogs, and
// last to the case model as a freshly gathered record. The members must be set before these calls,
// since they read them. Boundary lists and environment take a separate path, from the case model
// into the project file.
setupConfig MainWindow::readSetupConfigFromUi() const
{
    setupConfig c;
    c.simulation_type = simulationType;
    // Steady comes from the radio button and not from steadyFlow, so code that changes the member
    // must also set the button before this is called.
    c.steady = ui->radioButton_setSteady->isChecked();
    c.adaptive = ui->checkBox_adaptive->isChecked();
    c.iteration_number = iterationsOfText(ui->lineEdit_maxIterations->text());
    c.time_step = decimalOfText(ui->lineEdit_timestep->text());
    c.total_step = decimalOfText(ui->lineEdit_totaltime->text());
    c.write_interval = writeIntervalOfText(ui->lineEdit_interval->text());
    // Two flags are easy to misread: flow_type true means incompressible, and flow_mode true means
    // turbulent.
    c.flow_type = incompressibleFlow;
    c.high_speed = highSpeedFlow;
    c.flow_mode = turbulentFlow;
    c.heat_transfer = heatTransfer;
    c.radiation_model = radiationModel;
    c.acoustic_model = acousticModel;
    c.acoustic_sound_speed = soundSpeed;
    c.mixture = gasMixture;
    c.combustion_model = combustionModel;
    c.combustion_materials = speciesMaterials;
    c.ignition = ignition;
    c.reaction_mechanism = reactionMechanism;
    c.vof = vofEnabled;
    c.surface_tension = surfaceTension;
    c.vof_initial_conditions = vofInitialConditions;
    c.phase1_properties = phase1Material;
    c.phase2_properties = phase2Material;
    c.model = turbulenceModel;
    // Each mixture gas is kept both as a name and as a full record. On restore the name is looked
    // up first, and the record replaces the result when its name matches.
    c.mixture_gas1 = mixtureGas1Material.name;
    c.mixture_gas2 = mixtureGas2Material.name;
    c.mixture1_properties = mixtureGas1Material;
    c.mixture2_properties = mixtureGas2Material;
    c.num_core = coreCount;
    return c;
}

// Compares the configuration before and after the dialog and returns without touching a member
// when it was cancelled or nothing relevant changed. Otherwise the order of the steps below
// matters, because each one reads members that the earlier ones set.
void MainWindow::on_pushButton_physics_clicked()
{
    const setupConfig before = readSetupConfigFromUi();
    setupConfig after;
    {
        Physics dialog(this);
        dialog.setConfig(before);
        if (dialog.exec() != QDialog::Accepted)
            return;
        after = dialog.config();
    }
    if (!physicsChanged(before, after))
        return;
    // Solver defaults are applied only when the kind of flow changes. A change of the turbulence
    // model alone leaves the iteration count the user typed.
    const bool applyDefaults = before.flow_type != after.flow_type ||
                               before.high_speed != after.high_speed ||
                               before.mixture != after.mixture;
    const bool materialsChanged =
        before.mixture != after.mixture || before.combustion_model != after.combustion_model;
    const bool vofChanged = before.vof != after.vof;
    const bool vofSwitchedOn = vofChanged && after.vof;
    // Kept to tell later whether setHeat really changed the state, which can differ from what the
    // dialog asked for.
    const bool heatBefore = heatTransfer;

    turbulentFlow = after.flow_mode;
    turbulenceModel = after.model;
    incompressibleFlow = after.flow_type;
    highSpeedFlow = after.high_speed;
    gasMixture = after.mixture;
    combustionModel = after.combustion_model;
    // The list is filled only when empty, so species materials that are already there survive a
    // change of the physics.
    if (combustionModel == 1 && speciesMaterials.isEmpty()) {
        speciesMaterials = defaultSpeciesMaterials();
        mergeMixtureGasesIntoSpecies(speciesMaterials, mixtureGas1Material, mixtureGas2Material);
    }
    reactionMechanism = after.reaction_mechanism;
    vofEnabled = after.vof;
    if (vofChanged) {
        if (materialDialog)
            materialDialog->hide();
        if (vofDialog)
            vofDialog->hide();
        if (vofInitDialog)
            vofInitDialog->reject();
    }
    radiationModel = after.radiation_model;
    acousticModel = after.acoustic_model;
    soundSpeed = after.acoustic_sound_speed;
    if (materialDialog)
        materialDialog->setTurbulentFlow(turbulentFlow);
    // Needs the flow type, high-speed and mixture members set above. With a gas mixture, heat
    // transfer stays on even if the dialog returned it as off.
    setHeat(after.heat_transfer);

    // Switching VOF on, or turbulence model 3 in a steady case, makes the run transient. The
    // iterations are remembered while steadyFlow still holds the old mode, and both the member and
    // the buttons are set because the configuration is read from the button.
    if (vofSwitchedOn || (turbulentFlow && turbulenceModel == 3 && steadyFlow)) {
        rememberSteadyIterations();
        steadyFlow = false;
        ui->radioButton_setTransient->setChecked(true);
        ui->radioButton_setSteady->setChecked(false);
        updateMonitoringAxisMode();
    }
    // When heat transfer changed, setHeat has already rebuilt the material tree. This covers the
    // case where only the materials or VOF changed.
    if ((materialsChanged || vofChanged) && heatTransfer == heatBefore) {
        populateMaterialTree();
        setSolidMaterial();
        ui->treeWidget_domain->expandAll();
    }
    updateInletMixtureConfig();
    // Only raises the count: 5000 becomes 20000, while 30000 stays. It runs after the switch to
    // transient above, so a case that has just left steady mode is not touched.
    if (applyDefaults && highSpeedFlow && steadyFlow &&
        iterationsOfText(ui->lineEdit_maxIterations->text()) < 20000) {
        ui->lineEdit_maxIterations->setText(QStringLiteral("20000"));
        iterationCount = 20000;
    }
    updatePseudoTransientControls(applyDefaults);
    if (vofSwitchedOn)
        applyTwoPhaseTransientDefaults();
    updatePhysicsSummary();
    // The record is read again instead of passing on the dialog's one, since setHeat and the
    // switch to transient may have changed values after the dialog closed.
    if (setupModel)
        setupModel->applyConfig(readSetupConfigFromUi());

    if (environmentDialog && setupModel) {
        environmentDialog->setVofEnabled(vofEnabled);
        // Works on a copy that goes to the model, the dialog and the buoyancy member in turn, so
        // all three end up with the same value.
        setupEnvironment environment = setupModel->environment;
        if (vofSwitchedOn)
            environment.buoyancy = true;
        // Without VOF, buoyancy needs heat transfer. A case with buoyancy on loses it when heat is
        // switched off, whereas a VOF case keeps it.
        if (!vofEnabled)
            environment.buoyancy = environment.buoyancy && heatTransfer;
        setupModel->setEnvironment(environment);
        environmentDialog->loadEnvironmentToUi(environment);
        buoyancy = environment.buoyancy;
    }
    manageTabs(QStringLiteral("setup"));
}

// Derives labels, tooltips and button states from the current configuration alone, so it can be
// called again after any change. Callers must have updated the members and the steady button
// first.
void MainWindow::updatePhysicsSummary()
{
    const PhysicsSummary s = physicsSummary(readSetupConfigFromUi());
    ui->radioButton_setSteady->setEnabled(s.steadyAllowed);
    ui->radioButton_setSteady->setToolTip(s.steadyToolTip);
    if (environmentDialog)
        environmentDialog->setVofEnabled(vofEnabled);

    const std::pair<QLabel*, const SummaryLine*> lines[] = {
        {ui->label_flowSummary, &s.flow},
        {ui->label_heatSummary, &s.heat},
        {ui->label_speciesSummary, &s.species},
        {ui->label_phaseSummary, &s.phase},
        {ui->label_acousticsSummary, &s.acoustics}};
    for (const auto& [label, line] : lines) {
        label->setText(line->text);
        label->setToolTip(line->toolTip);
        label->setWordWrap(true);
    }
    // Ignition stays out of sight; its text still follows the ignition state.
    ui->pushButton_ignition->setCheckable(true);
    ui->pushButton_ignition->hide();
    ui->pushButton_ignition->setEnabled(false);
    // Setting the check state from code does not emit clicked, so on_pushButton_ignition_clicked
    // does not run and open its dialog.
    ui->pushButton_ignition->setChecked(s.ignitionChecked);
    ui->pushButton_ignition->setText(s.ignitionText);
    ui->pushButton_ignition->setToolTip(
        tr("One-time hot box at a fresh start. Enable to configure; disable to use automatic "
           "initialization only."));
    ui->groupBox_5->setVisible(vofEnabled);
    ui->pushButton_phase->setEnabled(vofEnabled);
    ui->pushButton_phase->setToolTip(s.phaseButtonToolTip);
    ui->label_phase->setEnabled(true);
    ui->label_phaseSummary->setEnabled(true);
    ui->label_acoustics->setEnabled(turbulentFlow);
    ui->label_acousticsSummary->setEnabled(turbulentFlow);
    ui->pushButton_resSoundPower->setVisible(acousticModel == 1);
}

// Takes the wish for heat transfer, works out the state the other physics allow and passes it to
// the dialogs that exist. A dialog that has not been created yet is skipped.
void MainWindow::setHeat(bool on)
{
    const bool before = heatTransfer;
    // The request can be overruled: setHeat(false) with a compressible flow still leaves heat
    // transfer on.
    heatTransfer = on || simulationType == 2 || !incompressibleFlow || gasMixture;
    if (!heatTransfer)
        radiationModel = 0;
    // Inlets and outlets are told only about radiation model 2, while walls are told about any
    // model other than 0. With model 1, p1 is false and the walls still get true.
    const bool p1 = heatTransfer && radiationModel == 2;
    if (materialDialog)
        materialDialog->setP1Radiation(p1);
    if (inletDialog) {
        inletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer, highSpeedFlow);
        inletDialog->setRadiation(p1);
    }
    if (outletDialog) {
        outletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer);
        outletDialog->setRadiation(p1);
    }
    if (wallDialog) {
        wallDialog->setHeat(heatTransfer);
        wallDialog->setHighSpeed(highSpeedFlow && !incompressibleFlow);
        wallDialog->setRadiation(heatTransfer && radiationModel != 0);
    }
    updatePhysicsSummary();
    refreshHeatBalanceVisibility();
    // The hand-over above runs on every call, because the flow type or radiation can change while
    // heat stays the same. The tree, the stage state and the signal follow only a real change.
    if (heatTransfer == before)
        return;
    manageTabs(QStringLiteral("setup"));
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    // VOF may have buoyancy without heat, so it is cleared only when both are off, and before the
    // signal goes out.
    if (!heatTransfer && !vofEnabled)
        buoyancy = false;
    emit heatToEnvironment(heatTransfer);
}

// The dialogs receive the environment held by the case model and not the argument, so the model
// must be updated before this is called.
void MainWindow::setBuoyancy(bool on)
{
    buoyancy = on;
    if (setupModel) {
        if (inletDialog)
            inletDialog->setEnvironment(setupModel->environment);
        if (outletDialog)
            outletDialog->setEnvironment(setupModel->environment);
    }
    writeBCs();
    manageTabs(QStringLiteral("setup"));
}

void MainWindow::updateInletMixtureConfig()
{
    // This call carries no VOF flag, so empty names stand for VOF being off. The dialogs below get
    // the flag along with the phase names.
    const QString phase1 = vofEnabled ? phase1Material.name : QString();
    const QString phase2 = vofEnabled ? phase2Material.name : QString();
    ui->postViewer->setVofPhaseNames(phase1, phase2);
    const bool combustion = combustionModel == 1;
    if (outletDialog)
        outletDialog->setCombustionConfig(combustion, reactionMechanism);
    if (inletDialog)
        inletDialog->setVofConfig(vofEnabled, phase1Material.name, phase2Material.name);
    if (outletDialog)
        outletDialog->setVofConfig(vofEnabled, phase1Material.name, phase2Material.name);
    if (wallDialog)
        wallDialog->setVofConfig(vofEnabled, phase1Material.name);
    if (interfaceDialog)
        interfaceDialog->setVofConfig(vofEnabled, phase1Material.name);
    if (inletDialog) {
        inletDialog->setMixtureConfig(gasMixture, mixtureGas1Material.name,
                                      mixtureGas2Material.name);
        inletDialog->setCombustionConfig(combustion, reactionMechanism);
    }
}

// The stage state is handed over first, and the boundary records are then merged into the file on
// top of it.
void MainWindow::writeBCs()
{
    manageTabs(QStringLiteral("setup"));
    storeBoundaryRecords();
}

// Having no case model, project folder or project manager counts as success, since there is
// nothing to store. False means that the update of the file failed.
bool MainWindow::storeBoundaryRecords()
{
    if (!setupModel || projectDir.isEmpty() || !projectMgr)
        return true;
    // The update waits for the background writer, so the stage state that manageTabs may have
    // just handed to it is neither read stale nor written over; an unreadable file stays as it
    // is.
    const bool stored = projectMgr->updateProjectFile(
        projectDir, projectManager::MissingFile::Refuse,
        [this](QJsonObject& doc) {
            // The objects taken out of the document are copies, so each must be inserted back
            // after the change or the edit is lost. A missing section starts as an empty object.
            QJsonObject setup = doc.value(QStringLiteral("03_Setup")).toObject();
            QJsonObject bc = setup.value(QStringLiteral("boundary_cond")).toObject();
            // Each list replaces the stored one as a whole, so a patch removed from the model also
            // leaves the file. Other keys of boundary_cond stay.
            bc.insert(QStringLiteral("inlets"), inletToProjectJson(setupModel->inlets));
            bc.insert(QStringLiteral("outlets"), outletToProjectJson(setupModel->outlets));
            bc.insert(QStringLiteral("walls"), wallToProjectJson(setupModel->walls));
            bc.insert(QStringLiteral("symmetries"), symmetryToProjectJson(setupModel->symmetries));
            bc.insert(QStringLiteral("interfaces"), interfaceToProjectJson(setupModel->interfaces));
            setup.insert(QStringLiteral("boundary_cond"), bc);
            setup.insert(QStringLiteral("environment"),
                         withUnknownKeysOf(setup.value(QStringLiteral("environment")).toObject(),
                                           environmentToJson(setupModel->environment)));
            doc.insert(QStringLiteral("03_Setup"), setup);
            return true;
        },
        false);
    // Cleared only after a successful write, so a failed one leaves the flag as it was.
    if (stored)
        boundaryRecordsReset = false;
    return stored;
}
