// Opening a project: the Setup stage rebuilt from the project file. Physics, materials,
// regions and zones go to the window, the case model and the dialogs that depend on them;
// the boundary lists to the case model, the view's colours and the boundary tree.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/numbertext.h"
#include "project/meshzone.h"
#include "project/projectcontents.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/setup.h"
#include "setup/stage/restoredphysics.h"
#include "setup/stage/setupwindow.h"
#include "ui_MainWindow.h"

#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>

namespace {

// The top-level item of the boundary tree with exactly that text; null when there is none.
QTreeWidgetItem* boundaryGroup(QTreeWidget* tree, const QString& text)
{
    // The comparison is exact and case-sensitive, so the group texts passed by
    // restoreSetupBoundaries must match the items of the tree. Otherwise fillBoundaryGroup lists
    // nothing.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// Lists the patches under their group, each name once, in the group's colour.
void fillBoundaryGroup(QTreeWidget* tree, const QString& group, const QString& role,
                       const QColor& colour, const QStringList& names)
{
    QTreeWidgetItem* parent = boundaryGroup(tree, group);
    if (!parent)
        return;
    // takeChildren hands the items over to the caller, so they must be deleted here. This also
    // empties a group left from an earlier project when the new list has no names.
    qDeleteAll(parent->takeChildren());
    QSet<QString> listed;
    for (const QString& raw : names) {
        // Names are trimmed before the duplicate test, so "in1" and " in1" give a single item.
        const QString name = raw.trimmed();
        if (name.isEmpty() || listed.contains(name))
            continue;
        listed.insert(name);
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, name);
        item->setData(0, Qt::UserRole, role);
        // The patch name is stored as item data next to the role, apart from the displayed text.
        item->setData(0, Qt::UserRole + 1, name);
        item->setForeground(0, colour);
        parent->setExpanded(true);
    }
}

// Works for any record type with a geometryName. Symmetries are stored as plain names and go to
// the tree without it.
template <typename Record>
QStringList geometryNames(const QList<Record>& records)
{
    QStringList names;
    for (const Record& r : records)
        names << r.geometryName;
    return names;
}

}  // namespace

// Fills the widgets first, then the window members, and last the case model. Most values are taken
// as stored, but heat transfer, radiation, acoustics and high speed come from restoredPhysics. The
// mixture state set here is provisional, since restoreSetupMaterials settles it again.
void MainWindow::restoreSetupPhysics(const setupConfig& stored)
{
    ui->radioButton_setSteady->setChecked(stored.steady);
    ui->radioButton_setTransient->setChecked(!stored.steady);
    {
        // The signals are held back because the members still carry the values from before the
        // restore, and a slot reacting now would work with them.
        const QSignalBlocker quiet(ui->checkBox_adaptive);
        ui->checkBox_adaptive->setChecked(stored.adaptive);
    }
    // Total time and write interval can be edited only for a transient run.
    ui->lineEdit_totaltime->setEnabled(!stored.steady);
    ui->lineEdit_interval->setEnabled(!stored.steady);
    ui->lineEdit_maxIterations->setText(QString::number(stored.iteration_number));
    // QString::number would round a double to six significant digits, turning 0.00012345678 into
    // 0.000123457. readSetupConfigFromUi reads these texts back, so the rounding would reach the
    // case.
    ui->lineEdit_timestep->setText(exactNumberText(stored.time_step));
    ui->lineEdit_totaltime->setText(exactNumberText(stored.total_step));
    ui->lineEdit_interval->setText(QString::number(stored.write_interval));
    updateMonitoringAxisMode();
    // A stored count of 0 or less becomes 1. The same value goes to the field, the members and the
    // model.
    const int cores = std::max(1, stored.num_core);
    ui->lineEdit_numCore->setText(QString::number(cores));

    // Evaluated once and used for both the members and the model's record, so that the two agree
    // on heat, radiation and acoustics.
    const RestoredPhysics derived = restoredPhysics(stored, simulationType);
    steadyFlow = stored.steady;
    steadyIterationsText.clear();
    iterationCount = stored.iteration_number;
    timeStep = stored.time_step;
    totalTime = stored.total_step;
    writeInterval = stored.write_interval;
    turbulentFlow = stored.flow_mode;
    turbulenceModel = stored.model;
    heatTransfer = derived.heatTransfer;
    radiationModel = derived.radiationModel;
    acousticModel = derived.acoustic ? 1 : 0;
    soundSpeed = stored.acoustic_sound_speed;
    incompressibleFlow = stored.flow_type;
    highSpeedFlow = derived.highSpeed;
    gasMixture = stored.mixture;
    combustionModel = stored.combustion_model;
    reactionMechanism = stored.reaction_mechanism;
    speciesMaterials = stored.combustion_materials;
    ignition = stored.ignition;
    vofEnabled = stored.vof;
    surfaceTension = stored.surface_tension;
    vofInitialConditions = stored.vof_initial_conditions;
    phase1Material = stored.phase1_properties;
    phase2Material = stored.phase2_properties;
    coreCount = requestedCoreCount = cores;

    // Must follow the assignments above, because the name is chosen from the members just
    // restored.
    solverApplication = solverApplicationName({vofEnabled, gasMixture, simulationType, steadyFlow,
                                               incompressibleFlow, heatTransfer, highSpeedFlow});

    // The stored record stays untouched. The model gets a copy in which the core count, heat,
    // radiation and acoustics are replaced by the values the window uses.
    setupConfig config = stored;
    config.num_core = cores;
    config.heat_transfer = derived.heatTransfer;
    config.radiation_model = derived.radiationModel;
    config.acoustic_model = derived.acoustic ? 1 : 0;
    if (setupModel)
        setupModel->applyConfig(config);
}

// The order is fixed by what each step reads. Materials need the VOF and heat state from the
// physics, regions need the solid material and porous maps from the materials, and boundaries come
// last, when the model knows its regions. A project without a stored configuration skips the
// physics and the environment.
void MainWindow::restoreSetupStage(const projectContents& contents)
{
    if (contents.setupConfig) {
        restoreSetupPhysics(*contents.setupConfig);
        if (contents.environment && setupModel) {
            setupModel->setEnvironment(*contents.environment);
            // The same rule as after the Physics dialog: with heat transfer the stored value
            // holds, without it only a VOF case keeps buoyancy. Stored true with heat and VOF both
            // off gives false.
            buoyancy = heatTransfer ? contents.environment->buoyancy
                                    : contents.environment->buoyancy && vofEnabled;
            if (environmentDialog) {
                environmentDialog->setVofEnabled(vofEnabled);
                environmentDialog->setHeatEnabled(heatTransfer);
                environmentDialog->loadEnvironmentToUi(setupModel->environment);
            }
        }
    }
    restoreSetupMaterials(contents);
    restoreSetupRegions(contents);
    restoreSetupBoundaries(contents);

    ui->statusBar->showMessage(tr("Set Fluid model, Materials and Boundary conditions."));
    if (stageIndex(contents.currentStage) > 2)
        populateFace();
}

// Restores the materials and porous settings, decides whether the case is a gas mixture and then
// configures the boundary dialogs. It expects vofEnabled and the flow members to be restored
// already.
void MainWindow::restoreSetupMaterials(const projectContents& contents)
{
    // A full stored record wins over a bare name, which is looked up in the library. With neither,
    // the current material stays.
    if (contents.fluidMaterial)
        fluidMaterial = *contents.fluidMaterial;
    else if (!contents.material.isEmpty())
        fluidMaterial = lookupMaterial(contents.material);
    if (contents.solidMaterial)
        solidMaterial = *contents.solidMaterial;
    else if (!contents.solidMaterialName.isEmpty())
        solidMaterial = lookupMaterial(contents.solidMaterialName);
    solidHeatSource = contents.solidHeatSource;

    // Zones the mesh no longer marks porous keep no settings.
    const QStringList porousZones = meshPorousZoneNames();
    // The maps are members, so zones of a previously opened project would remain in them without
    // this.
    porousCoefficients.clear();
    porousLengths.clear();
    porousResistances.clear();
    for (auto it = contents.porousCoefficients.cbegin(); it != contents.porousCoefficients.cend();
         ++it)
        if (porousZones.contains(it.key()))
            porousCoefficients.insert(it.key(), QVector3D(it->at(0), it->at(1), it->at(2)));
    for (auto it = contents.porousLength.cbegin(); it != contents.porousLength.cend(); ++it)
        if (porousZones.contains(it.key()))
            porousLengths.insert(it.key(), it.value());
    for (auto it = contents.porousResistance.cbegin(); it != contents.porousResistance.cend();
         ++it)
        if (porousZones.contains(it.key()))
            porousResistances.insert(it.key(), it.value());

    if (!fluidMaterial.name.isEmpty() && setupModel)
        setupModel->setMaterial(fluidMaterial);

    const setupConfig* stored = contents.setupConfig ? &*contents.setupConfig : nullptr;
    bool mixture = stored ? stored->mixture : false;
    // Without a stored configuration the inlets decide: one inlet with the mixture enabled makes
    // the whole case a mixture.
    if (!stored)
        for (const strInlet& inlet : contents.inlets)
            mixture = mixture || inlet.mixtureEnabled;
    // VOF takes precedence, so a case marked as both is restored as VOF only.
    gasMixture = mixture && !vofEnabled;
    // A mixture runs as compressible flow without the high-speed option, whatever was stored.
    if (gasMixture)
        highSpeedFlow = incompressibleFlow = false;

    // A gas is taken from the library by its stored name; the stored properties win when
    // they are that very gas's.
    const auto restoreGas = [&](setupMaterial& gas, const QString& name,
                                const setupMaterial& storedProperties, const QString& inletGas) {
        if (stored && !name.trimmed().isEmpty()) {
            gas = lookupMaterial(name.trimmed());
            // The record is compared with the trimmed name regardless of case, so stored
            // properties named "Air" are used for the name " air ". A record of another gas is
            // ignored and the library entry stays.
            if (!storedProperties.name.isEmpty() &&
                storedProperties.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                gas = storedProperties;
        }
        // The last resort is the gas named by the first inlet, used only when the gas still has no
        // name.
        if (gas.name.isEmpty() && !contents.inlets.isEmpty())
            gas = lookupMaterial(inletGas);
    };
    // first() must not be called on an empty list, so the inlet's gas is read only when there is
    // an inlet.
    restoreGas(mixtureGas1Material, stored ? stored->mixture_gas1 : QString(),
               stored ? stored->mixture1_properties : setupMaterial(),
               contents.inlets.isEmpty() ? QString() : contents.inlets.first().mixtureGas1);
    restoreGas(mixtureGas2Material, stored ? stored->mixture_gas2 : QString(),
               stored ? stored->mixture2_properties : setupMaterial(),
               contents.inlets.isEmpty() ? QString() : contents.inlets.first().mixtureGas2);

    if (materialDialog)
        materialDialog->setTurbulentFlow(turbulentFlow);
    // Repeated here because the mixture may have been recognised from the inlets, after the
    // physics step had set heat transfer.
    if (gasMixture)
        heatTransfer = true;
    if (!heatTransfer)
        radiationModel = 0;
    // The same values go to the dialogs as in setHeat. They are passed directly because setHeat
    // may also call manageTabs and emit a signal, while regions and boundaries are not restored
    // yet.
    const bool p1 = heatTransfer && radiationModel == 2;
    if (materialDialog)
        materialDialog->setP1Radiation(p1);
    // Without a case model the dialogs get a default environment.
    const setupEnvironment environment = setupModel ? setupModel->environment : setupEnvironment();
    if (inletDialog) {
        inletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer, highSpeedFlow);
        inletDialog->setEnvironment(environment);
        inletDialog->setRadiation(p1);
    }
    if (outletDialog) {
        outletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer);
        outletDialog->setEnvironment(environment);
        outletDialog->setRadiation(p1);
    }
    if (wallDialog) {
        wallDialog->setHeat(heatTransfer);
        wallDialog->setHighSpeed(highSpeedFlow && !incompressibleFlow);
        wallDialog->setRadiation(heatTransfer && radiationModel != 0);
    }
    updatePhysicsSummary();
    // Passes false, as the Physics dialog's slot does when the kind of flow has not changed, since
    // opening a project is no change of flow.
    updatePseudoTransientControls(false);
}

// Accepts two forms of region data: a role for each domain, or just one fluid and one solid name.
// The porous part relies on the maps that restoreSetupMaterials has already filtered by the mesh.
void MainWindow::restoreSetupRegions(const projectContents& contents)
{
    if (contents.domainRoles.isEmpty()) {
        // A blank name does not overwrite the current one, so the model may receive a name that
        // was set before this call.
        if (!contents.fluidDomain.trimmed().isEmpty())
            fluidDomainName = contents.fluidDomain.trimmed();
        if (!contents.solidDomain.trimmed().isEmpty())
            solidDomainName = contents.solidDomain.trimmed();
        if (setupModel)
            setupModel->setRegionRoles(fluidDomainName, solidDomainName);
    } else {
        domainRoles = contents.domainRoles;
        // The single names are still kept beside the role map and take the first region found for
        // each role.
        fluidDomainName = firstRegionWithRole(domainRoles, QStringLiteral("fluid"));
        solidDomainName = firstRegionWithRole(domainRoles, QStringLiteral("solid"));
        if (setupModel)
            setupModel->setDomainRoles(domainRoles);
    }
    if (!setupModel)
        return;
    setupModel->setSolidMaterial(solidMaterial);
    // A zone with coefficients but no stored length gets a length of 1.0, and a missing resistance
    // is passed as a default value.
    for (auto it = porousCoefficients.cbegin(); it != porousCoefficients.cend(); ++it) {
        setupModel->setPorous(it.key(), it->x(), it->y(), it->z(),
                              porousLengths.value(it.key(), 1.0));
        setupModel->setPorousResistance(it.key(), porousResistances.value(it.key()));
    }
    // The speeds decide which zones are set. A zone without a stored axis gets a default one.
    for (auto it = contents.rotatingRpm.cbegin(); it != contents.rotatingRpm.cend(); ++it)
        setupModel->setRotating(it.key(), contents.rotatingAxis.value(it.key()), it.value());
}

// Passes the lists to the case model, then to the view's colours and the boundary tree. The
// interfaces are the exception: they are read back from the model, because the step in between can
// change them.
void MainWindow::restoreSetupBoundaries(const projectContents& contents)
{
    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();

    // The project holds symmetries as plain names. The model and the view take records, while the
    // tree below uses the names directly.
    QList<strSymmetry> symmetries;
    for (const QString& name : contents.symmetries)
        symmetries.append(strSymmetry{name});
    if (setupModel) {
        setupModel->setInlets(contents.inlets);
        setupModel->setOutlets(contents.outlets);
        setupModel->setWalls(contents.walls);
        setupModel->setSymmetries(symmetries);
        setupModel->setInterfaces(contents.interfaces);
    }
    ensureChtDefaultInterface();
    // Taken after ensureChtDefaultInterface, so an interface it puts into the model also gets its
    // colour and its tree item. Without a model the stored list is used.
    const QList<strInterface> interfaces =
        setupModel ? setupModel->interfaces : contents.interfaces;

    if (setupView) {
        if (!contents.inlets.isEmpty())
            setupView->addInletColor(contents.inlets);
        if (!contents.outlets.isEmpty())
            setupView->addOutletColor(contents.outlets);
        if (!contents.walls.isEmpty())
            setupView->addWallColor(contents.walls);
        if (!symmetries.isEmpty())
            setupView->addSymmetryColor(symmetries);
        if (!interfaces.isEmpty())
            setupView->addInterfaceColor(interfaces);

        // One arrow at most: the first rotating zone of the mesh that turns.
        for (const QString& name : meshRotatingZoneNames()) {
            // The speed comes from the model, filled by restoreSetupRegions, so that step must run
            // first. A zone without an entry counts as standing still.
            const double rpm = setupModel ? setupModel->rotatingRpm.value(name.trimmed(), 0.0)
                                          : 0.0;
            // The sign gives the sense of rotation, so the size alone is tested: -300 is shown, 0
            // is skipped.
            if (std::abs(rpm) <= 1e-12)
                continue;
            // A zone that cannot be read does not end the search. The loop stops only once an
            // arrow has been shown.
            if (const std::optional<mshZone> zone = readMeshZone(projectDir, name)) {
                setupView->showRotatingZone(*zone, rpm);
                break;
            }
        }
    }

    QTreeWidget* tree = ui->treeWidget_Boundary;
    // Each group is filled even from an empty list, because fillBoundaryGroup also clears the old
    // entries. The role text is stored with each item.
    fillBoundaryGroup(tree, QStringLiteral("Inlet"), QStringLiteral("InletPatch"),
                      QColor::fromRgbF(0, 1, 0), geometryNames(contents.inlets));
    fillBoundaryGroup(tree, QStringLiteral("Outlet"), QStringLiteral("OutletPatch"),
                      QColor::fromRgbF(0, 0.4f, 1), geometryNames(contents.outlets));
    fillBoundaryGroup(tree, QStringLiteral("Wall"), QStringLiteral("WallPatch"),
                      QColor(150, 110, 50), geometryNames(contents.walls));
    fillBoundaryGroup(tree, QStringLiteral("Symmetry"), QStringLiteral("SymmetryPatch"),
                      QColor::fromRgbF(1, 1, 0), contents.symmetries);
    // Uses the list read back from the model and not the stored one, so the tree and the colours
    // show the same interfaces.
    fillBoundaryGroup(tree, QStringLiteral("Interface"), QStringLiteral("InterfacePatch"),
                      QColor(170, 200, 200), geometryNames(interfaces));
    updateInterfaceBoundaryAvailability();
}
