// The Setup stage's dialogs are built the first time they are needed, not at start: a new
// dialog is wired and given the state the window has pushed to it so far, so that it shows
// what a dialog built at start would show.
#include "app/mainwindow.h"
#include "base/units.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/setup.h"
#include "setup/stage/setupwindow.h"

// Like the other ensure methods, builds the dialog on the first call and returns the same one
// afterwards. An existing dialog comes back as it is, so a caller that needs the present state has
// to push it again.
Material* MainWindow::ensureMaterialDialog()
{
    if (materialDialog)
        return materialDialog;
    // The window is the parent and so owns the dialog; it is deleted along with the window.
    materialDialog = new Material(this);
    materialDialog->setTurbulentFlow(turbulentFlow);
    materialDialog->setP1Radiation(heatTransfer && radiationModel == 2);
    // The form is labelled in SI units.
    if (unitSystem() != 0)
        materialDialog->updateUnitsUI();
    // Role changes made in the dialog come back in two forms, as a whole map and as a pair of
    // names, and each form has its own slot. Both slots rebuild the domain tree.
    connect(materialDialog, &Material::previewDomainRequested, this, &MainWindow::previewDomain);
    connect(materialDialog, &Material::domainRoleMapChanged, this, &MainWindow::applyDomainRoleMap);
    connect(materialDialog, &Material::domainRolesChanged, this, &MainWindow::applyDomainRoleNames);
    return materialDialog;
}

// Needs the model to exist, as its environment is read here, and the view, which is wired as a
// receiver.
Inlet* MainWindow::ensureInletDialog()
{
    if (inletDialog)
        return inletDialog;
    inletDialog = new Inlet(this);
    inletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer, highSpeedFlow);
    inletDialog->setRadiation(heatTransfer && radiationModel == 2);
    inletDialog->setEnvironment(setupModel->environment);
    // The boundary click does not send the phase names again, nor the combustion state below, so a
    // new dialog has to get them here.
    inletDialog->setVofConfig(vofEnabled, phase1Material.name, phase2Material.name);
    inletDialog->setMixtureConfig(gasMixture, mixtureGas1Material.name, mixtureGas2Material.name);
    inletDialog->setCombustionConfig(combustionModel == 1, reactionMechanism);
    // An apply reaches three places by separate signals: the model takes the list, the view
    // colours it, and the tree moves the patch under its kind. The other boundary dialogs are
    // wired the same way.
    connect(inletDialog, &Inlet::inletToSetup, setupModel, &Setup::setInlets);
    connect(inletDialog, &Inlet::inletToSetWin, setupView, &setupWindow::addInletColor);
    connect(inletDialog, &Inlet::inletToMainWin, this, &MainWindow::boundaryTreeUpdate);
    connect(inletDialog, &Inlet::previewPatchRequested, this, &MainWindow::previewBoundaryPatch);
    return inletDialog;
}

// Reads the model's environment as well, so the model has to exist before the first call.
Outlet* MainWindow::ensureOutletDialog()
{
    if (outletDialog)
        return outletDialog;
    outletDialog = new Outlet(this);
    outletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer);
    outletDialog->setRadiation(heatTransfer && radiationModel == 2);
    outletDialog->setEnvironment(setupModel->environment);
    // Combustion and phase settings are given here and not by the boundary click, which repeats
    // only the flow, environment and radiation state.
    outletDialog->setCombustionConfig(combustionModel == 1, reactionMechanism);
    outletDialog->setVofConfig(vofEnabled, phase1Material.name, phase2Material.name);
    connect(outletDialog, &Outlet::outletToSetup, setupModel, &Setup::setOutlets);
    connect(outletDialog, &Outlet::outletToSetWin, setupView, &setupWindow::addOutletColor);
    connect(outletDialog, &Outlet::outletToMainWin, this, &MainWindow::boundaryTreeUpdate);
    connect(outletDialog, &Outlet::previewPatchRequested, this,
            &MainWindow::previewBoundaryPatch);
    return outletDialog;
}

Wall* MainWindow::ensureWallDialog()
{
    if (wallDialog)
        return wallDialog;
    wallDialog = new Wall(this);
    wallDialog->setHeat(heatTransfer);
    // High speed counts for compressible flow only: with both flags set, the dialog is told false.
    wallDialog->setHighSpeed(highSpeedFlow && !incompressibleFlow);
    wallDialog->setRadiation(heatTransfer && radiationModel != 0);
    wallDialog->setVofConfig(vofEnabled, phase1Material.name);
    connect(wallDialog, &Wall::wallToSetup, setupModel, &Setup::setWalls);
    connect(wallDialog, &Wall::wallToSetWin, setupView, &setupWindow::addWallColor);
    connect(wallDialog, &Wall::wallToMainWin, this, &MainWindow::boundaryTreeUpdate);
    connect(wallDialog, &Wall::previewPatchRequested, this, &MainWindow::previewBoundaryPatch);
    return wallDialog;
}

// This dialog gets no flow or material state, just its connections; the boundary click hands it
// the stored patches.
Symmetry* MainWindow::ensureSymmetryDialog()
{
    if (symmetryDialog)
        return symmetryDialog;
    symmetryDialog = new Symmetry(this);
    connect(symmetryDialog, &Symmetry::symmetryToSetup, setupModel, &Setup::setSymmetries);
    connect(symmetryDialog, &Symmetry::symmetryToSetWin, setupView,
            &setupWindow::addSymmetryColor);
    connect(symmetryDialog, &Symmetry::symmetryToMainWin, this, &MainWindow::boundaryTreeUpdate);
    connect(symmetryDialog, &Symmetry::previewPatchRequested, this,
            &MainWindow::previewBoundaryPatch);
    return symmetryDialog;
}

// The heat and simulation settings are not given here; the boundary click passes them with its
// setContext call before it shows the dialog.
Interface* MainWindow::ensureInterfaceDialog()
{
    if (interfaceDialog)
        return interfaceDialog;
    interfaceDialog = new Interface(this);
    interfaceDialog->setVofConfig(vofEnabled, phase1Material.name);
    connect(interfaceDialog, &Interface::interfaceToSetup, setupModel, &Setup::setInterfaces);
    connect(interfaceDialog, &Interface::interfaceToSetWin, setupView,
            &setupWindow::addInterfaceColor);
    connect(interfaceDialog, &Interface::interfaceToMainWin, this,
            &MainWindow::boundaryTreeUpdate);
    connect(interfaceDialog, &Interface::previewPatchRequested, this,
            &MainWindow::previewBoundaryPatch);
    connect(interfaceDialog, &Interface::fanPreviewRequested, this,
            [this](const strInterface& fan, bool enabled) {
                // The preview comes first because it recolours the whole view; the fan's direction
                // is then drawn over the finished colours.
                previewBoundaryPatch(QStringLiteral("Interface"), fan.geometryName);
                if (setupView)
                    setupView->previewFanDirection(fan, enabled);
            });
    // QDialog sends finished for an accepted and for a rejected dialog alike, so the interfaces
    // get their kind colour back however the dialog is closed.
    connect(interfaceDialog, &QDialog::finished, this, [this] {
        if (setupView && setupModel)
            setupView->addInterfaceColor(setupModel->interfaces);
    });
    return interfaceDialog;
}
