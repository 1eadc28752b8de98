// The Setup stage's boundary tree: a click opens the kind's dialog with the case's data, a
// dialog's apply moves the patch under its kind, and the view's colours follow the kinds.
#include "app/mainwindow.h"
#include "geometry/model/geostore.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/setup.h"
#include "setup/stage/setupwindow.h"
#include "ui_MainWindow.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// These texts are both the kinds the click handler compares with and the top-level items that are
// looked up in the boundary tree, so the two have to stay the same.
const char* const boundaryKinds[] = {"Inlet", "Outlet", "Wall", "Symmetry", "Interface"};

// Interface has no test of its own: it takes the last colour, as would a kind that is not listed.
QColor boundaryKindColor(const QString& kind)
{
    if (kind == QLatin1String("Inlet"))
        return QColor::fromRgbF(0, 1, 0);
    if (kind == QLatin1String("Outlet"))
        return QColor::fromRgbF(0, 0.4f, 1);
    if (kind == QLatin1String("Wall"))
        return QColor(150, 110, 50);
    if (kind == QLatin1String("Symmetry"))
        return QColor::fromRgbF(1, 1, 0);
    return QColor(170, 200, 200);
}

// The flag trims the item's text only; the kind is compared as it is given, so a caller trims it
// first. Null means that the tree has no such top-level item.
QTreeWidgetItem* topLevelKind(QTreeWidget* tree, const QString& kind, bool trimmed)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const QString text = trimmed ? item->text(0).trimmed() : item->text(0);
        if (text == kind)
            return item;
    }
    return nullptr;
}

}  // namespace

void MainWindow::connectBoundaryStage()
{
    // A selection cleared in the viewer is cleared in both trees as well, and the view goes back
    // to the plain kind colours with the interface highlight off. The trees are cleared even when
    // there is no view or model to recolour.
    connect(setupView, &setupWindow::viewerSelectionCleared, this, [this] {
        for (QTreeWidget* tree : {ui->treeWidget_Boundary, ui->treeWidget_domain}) {
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        }
        if (!setupView || !setupModel)
            return;
        const setupWindow::RenderHold hold(setupView);
        refreshBoundaryColors();
        setupView->highlightInterface(false);
    });
    connect(ui->treeWidget_Boundary, &QWidget::customContextMenuRequested, this,
            &MainWindow::onBoundaryContextMenu);
}

// Colours the whole view anew from the model's five lists, after a reset of the patch colours. A
// highlight is therefore laid on after this call, not before it, as the preview and the click do.
void MainWindow::refreshBoundaryColors()
{
    if (!setupView || !setupModel)
        return;
    setupView->resetPatchColors(false);
    setupView->addInletColor(setupModel->inlets);
    setupView->addOutletColor(setupModel->outlets);
    setupView->addWallColor(setupModel->walls);
    setupView->addSymmetryColor(setupModel->symmetries);
    setupView->addInterfaceColor(setupModel->interfaces);
}

// Uses the view without a check, so the callers test it first. A kind without a patch highlights
// nothing.
void MainWindow::highlightBoundaryPatch(const QString& kind, const QString& patch)
{
    if (patch.isEmpty())
        return;
    // Interfaces are highlighted all together, so the patch name does not matter here beyond not
    // being empty.
    if (kind == QLatin1String("Interface"))
        setupView->highlightInterface(true);
    else
        setupView->colorPatch(patch, 1.0, 1.0, 1.0, 1.0, true);
}

// The boundary dialogs ask for this while they are open. Both names are trimmed, since the kind is
// compared exactly further down.
void MainWindow::previewBoundaryPatch(const QString& type, const QString& patchName)
{
    if (!setupView || !setupModel)
        return;
    const setupWindow::RenderHold hold(setupView);
    refreshBoundaryColors();
    highlightBoundaryPatch(type.trimmed(), patchName.trimmed());
}

// Finds the kind and the patch from the clicked item, recolours the view, then fills and shows the
// kind's dialog. The dialogs live on between clicks and the ensure methods do not refresh an
// existing one, so the present case data is pushed to the dialog on each click before its patch is
// selected.
void MainWindow::on_treeWidget_Boundary_itemClicked(QTreeWidgetItem* item, int column)
{
    if (vofInitDialog && vofInitDialog->isVisible())
        vofInitDialog->reject();
    if (!item)
        return;
    {
        // The two trees share one selection, so the other one is cleared; its signals are held
        // back so that nothing connected to them reacts to this.
        const QSignalBlocker quiet(ui->treeWidget_domain);
        ui->treeWidget_domain->clearSelection();
        ui->treeWidget_domain->setCurrentItem(nullptr);
    }
    // A click on "inlet1" below "Inlet" gives the kind "Inlet" and the patch "inlet1"; a click on
    // "Inlet" itself gives the same kind and an empty patch, which opens the dialog without a
    // selection or highlight.
    const bool patchItem = item->parent() != nullptr;
    const QString kind = patchItem ? item->parent()->text(0).trimmed() : item->text(column).trimmed();
    const QString patch = patchItem ? item->text(0).trimmed() : QString();
    // For this simulation type the Interface item answers only when the fluid mesh has interface
    // patches; leaving here also keeps the view's colours as they are.
    if (kind == QLatin1String("Interface") && simulationType == 1 &&
        !fluidMeshHasInterfacePatches())
        return;

    // One drawing for the whole click: the recolouring and the highlight, and the previews the
    // dialog asks for while it is filled and its patch selected (each of which recolours the
    // whole view on a large case).
    const setupWindow::RenderHold hold(setupView);
    if (setupView && setupModel) {
        refreshBoundaryColors();
        highlightBoundaryPatch(kind, patch);
    }

    const auto select = [&patch](auto* dialog) {
        if (!patch.isEmpty())
            dialog->selectPatch(patch);
    };
    // Shown non-modal, so that the trees and the view can still be used while the dialog is open.
    const auto show = [this](QDialog* dialog) {
        dialog->setModal(false);
        dialog->setWindowModality(Qt::NonModal);
        dialog->adjustSize();
        placeSetupDialog(dialog);
    };
    // Inlets and outlets are told of radiation model 2 only, while the wall dialog below is told
    // of every model other than 0; without heat transfer neither applies.
    const bool p1 = heatTransfer && radiationModel == 2;
    if (kind == QLatin1String("Inlet")) {
        ensureInletDialog();
        inletDialog->populateInlet(projectDir);
        inletDialog->setExistingOutlets(setupModel->outlets);
        inletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer, highSpeedFlow);
        inletDialog->setEnvironment(setupModel->environment);
        inletDialog->setRadiation(p1);
        updateInletMixtureConfig();
        inletDialog->setInlet(setupModel->inlets);
        inletDialog->updateUnitsUI();
        show(inletDialog);
        select(inletDialog);
    } else if (kind == QLatin1String("Outlet")) {
        ensureOutletDialog();
        outletDialog->populateOutlet(projectDir);
        outletDialog->setExistingInlets(setupModel->inlets);
        outletDialog->setConfig(turbulentFlow, incompressibleFlow, heatTransfer);
        outletDialog->setEnvironment(setupModel->environment);
        outletDialog->setRadiation(p1);
        outletDialog->setOutlet(setupModel->outlets);
        outletDialog->updateUnitsUI();
        select(outletDialog);
        show(outletDialog);
    } else if (kind == QLatin1String("Wall")) {
        ensureWallDialog();
        wallDialog->populateWall(projectDir);
        wallDialog->setHeat(heatTransfer);
        wallDialog->setHighSpeed(highSpeedFlow && !incompressibleFlow);
        wallDialog->setVofConfig(vofEnabled, phase1Material.name);
        wallDialog->setRadiation(heatTransfer && radiationModel != 0);
        // The solid body's boundary names, so the dialog knows which sides face the solid.
        wallDialog->setSolidOwnedPatches(simulationType == 2 && store
                                             ? store->boundaryFaceMap(solidDomainName)
                                             : QStringList());
        wallDialog->setWall(setupModel->walls);
        wallDialog->updateUnitsUI();
        select(wallDialog);
        show(wallDialog);
    } else if (kind == QLatin1String("Symmetry")) {
        ensureSymmetryDialog();
        // The stored list first, so that the dialog's next apply keeps the other patches.
        symmetryDialog->setSymmetry(setupModel->symmetries);
        symmetryDialog->populateSymmetry(projectDir);
        select(symmetryDialog);
        show(symmetryDialog);
    } else if (kind == QLatin1String("Interface")) {
        ensureInterfaceDialog();
        interfaceDialog->populateInterface(projectDir);
        interfaceDialog->setContext(heatTransfer, simulationType);
        interfaceDialog->setVofConfig(vofEnabled, phase1Material.name);
        if (setupModel)
            interfaceDialog->setInterfaces(setupModel->interfaces);
        select(interfaceDialog);
        show(interfaceDialog);
    } else {
        // An item that is none of the five kinds opens nothing and needs no later highlight.
        return;
    }

    if (patch.isEmpty())
        return;
    // Opening a dialog may recolour the view (its own preview); the highlight is laid on again
    // once that has happened. Mostly the view already shows it, and is not drawn again.
    QPointer<MainWindow> self(this);
    // A zero delay runs this once control is back in the event loop. Kind and patch are copied
    // because this function has returned by then, and the window, view and model are tested again
    // because they may have gone in between.
    QTimer::singleShot(0, this, [self, kind, patch] {
        if (!self || !self->setupView || !self->setupModel)
            return;
        const setupWindow::RedrawHold hold(self->setupView);
        self->refreshBoundaryColors();
        self->highlightBoundaryPatch(kind, patch);
    });
}

// Puts a patch under its new kind after a dialog's apply: it is taken from the other kinds first,
// then found or created below its own, and the boundary conditions are written last, when the
// model and the tree have been changed.
void MainWindow::boundaryTreeUpdate(QString type, QString patchName)
{
    type = type.trimmed();
    patchName = patchName.trimmed();
    if (type.isEmpty() || patchName.isEmpty())
        return;
    QTreeWidget* tree = ui->treeWidget_Boundary;
    if (!tree)
        return;
    // The removals and the new current item below would otherwise send selection signals from the
    // tree.
    const QSignalBlocker quiet(tree);
    if (setupModel)
        setupModel->unassignBCs(patchName, type);
    // Keeps a patch under a single kind: "side" applied as a Wall is removed from Inlet, Outlet,
    // Symmetry and Interface, whichever held it.
    for (const char* kind : boundaryKinds)
        if (type != QLatin1String(kind))
            boundaryTreeRemoveChild(QLatin1String(kind), patchName);

    QTreeWidgetItem* kindItem = topLevelKind(tree, type, false);
    if (!kindItem)
        return;
    // An item that is already there is used again, so applying the same patch twice does not list
    // it twice.
    QTreeWidgetItem* child = nullptr;
    for (int i = 0; i < kindItem->childCount() && !child; ++i)
        if (kindItem->child(i)->text(0) == patchName)
            child = kindItem->child(i);
    if (!child) {
        child = new QTreeWidgetItem(kindItem);
        child->setText(0, patchName);
        child->setData(0, Qt::UserRole, type + QStringLiteral("Patch"));
        child->setData(0, Qt::UserRole + 1, patchName);
        kindItem->setExpanded(true);
    }
    // Done for a found item too, not just for a new one.
    child->setForeground(0, boundaryKindColor(type));
    tree->setCurrentItem(child);
    if (setupModel)
        writeBCs();
}

void MainWindow::boundaryTreeRemoveChild(QString type, QString patchName)
{
    manageTabs(QStringLiteral("setup"));
    QTreeWidgetItem* kindItem = topLevelKind(ui->treeWidget_Boundary, type.trimmed(), true);
    if (!kindItem)
        return;
    const QString patch = patchName.trimmed();
    for (int i = 0; i < kindItem->childCount(); ++i)
        if (kindItem->child(i)->text(0).trimmed() == patch) {
            // Deleting an item also takes it out of its parent, which shifts the indexes after it;
            // the loop is left at once for that reason.
            delete kindItem->child(i);
            return;
        }
}

// Empties the kinds but keeps their top-level items, which later updates look up by text and do
// not create.
void MainWindow::boundaryTreeClearChildren()
{
    QTreeWidget* tree = ui->treeWidget_Boundary;
    const QSignalBlocker quiet(tree);
    // Let go of the current item before the items are deleted.
    tree->setCurrentItem(nullptr);
    for (const char* kind : boundaryKinds)
        if (QTreeWidgetItem* item = topLevelKind(tree, QLatin1String(kind), true)) {
            // takeChildren hands the ownership over to the caller, so the items have to be deleted
            // here.
            qDeleteAll(item->takeChildren());
            item->setExpanded(false);
        }
}
