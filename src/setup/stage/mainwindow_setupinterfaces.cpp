// The Setup stage's internal interfaces: the default records of a conjugate-heat-transfer case,
// whether the boundary tree's Interface node can be used, and the tree's Delete menu.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/casetext.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"
#include "setup/stage/interfacedefaults.h"
#include "setup/stage/setupwindow.h"
#include "ui_MainWindow.h"

#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>

namespace {

// Looks only at top-level rows and compares their trimmed column 0 text with the literal
// "Interface". The result is null when the tree is null or has no such row, so callers test it
// before use.
QTreeWidgetItem* interfaceKindItem(QTreeWidget* tree)
{
    if (!tree)
        return nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).trimmed() == QLatin1String("Interface"))
            return tree->topLevelItem(i);
    return nullptr;
}

// Works on its own copy of the list, so the caller's records change only when the result is handed
// to a setter. Every record with the name goes, duplicates included. Only the record's name is
// trimmed here, so patch must arrive trimmed.
template <class Record>
QList<Record> withoutPatch(QList<Record> list, const QString& patch)
{
    // Walking from the end keeps the indexes still to be visited valid: with matches at 1 and 2,
    // removing 2 first leaves the other at 1.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i).geometryName.trimmed() == patch)
            list.removeAt(i);
    return list;
}

}  // namespace

QString MainWindow::meshBoundaryFile() const
{
    return projectDir + QStringLiteral("/Mesh/constant/polyMesh/boundary");
}

void MainWindow::ensureChtDefaultInterface()
{
    if (simulationType != 2 || !setupModel || projectDir.trimmed().isEmpty())
        return;
    const QStringList pairs = internalInterfaceSurfaceNames(projectDir);
    const bool generic = QFileInfo::exists(
        projectDir + QStringLiteral("/Mesh/constant/triSurface/internal/interface.stl"));
    // The decision rests on the records already held, the pair names and whether the generic STL
    // exists. A result of None leaves model, tree and view untouched.
    const DefaultInterfaces result = chtDefaultInterfaces(setupModel->interfaces, pairs, generic);
    if (result.change == DefaultInterfaceChange::None)
        return;
    setupModel->setInterfaces(result.interfaces);
    if (result.change == DefaultInterfaceChange::FromPairs) {
        // The rows are rebuilt from the whole new list, so the old ones go first. takeChildren
        // only detaches them and passes ownership here, hence the delete.
        if (QTreeWidgetItem* kind = interfaceKindItem(ui->treeWidget_Boundary))
            qDeleteAll(kind->takeChildren());
        for (const strInterface& record : result.interfaces)
            boundaryTreeUpdate(QStringLiteral("Interface"), record.geometryName);
    } else {
        boundaryTreeUpdate(QStringLiteral("Interface"), QStringLiteral("interface"));
    }
    if (setupView)
        setupView->addInterfaceColor(setupModel->interfaces);
    Logger::instance().log(
        0, QString(),
        result.change == DefaultInterfaceChange::FromPairs
            ? QStringLiteral("CHT interfaces added from pair STLs: %1.")
                  .arg(pairs.join(QStringLiteral(", ")))
            : QStringLiteral("Default CHT interface added from generated interface STL."));
}

bool MainWindow::fluidMeshHasInterfacePatches() const
{
    if (projectDir.isEmpty() || !QFileInfo::exists(meshBoundaryFile()))
        return false;
    return boundaryHasInterfacePatches(dictionaryBlockNames(meshBoundaryFile()));
}

void MainWindow::updateInterfaceBoundaryAvailability()
{
    QTreeWidgetItem* item = interfaceKindItem(ui->treeWidget_Boundary);
    if (!item)
        return;
    // Only simulation type 1 needs evidence of an interface: a patch in the mesh, a record or an
    // existing row. For other types the first test settles it and the boundary file is not read.
    const bool available = simulationType != 1 || fluidMeshHasInterfacePatches() ||
                           (setupModel && !setupModel->interfaces.isEmpty()) ||
                           item->childCount() > 0;
    item->setDisabled(!available);
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setDisabled(!available);
    item->setToolTip(0, available ? QString()
                                  : tr("No internal interface/baffle patches were found in the "
                                       "mesh."));
    if (!available && ui->treeWidget_Boundary->currentItem() == item) {
        ui->treeWidget_Boundary->clearSelection();
        ui->treeWidget_Boundary->setCurrentItem(nullptr);
    }
}

void MainWindow::onBoundaryContextMenu(const QPoint& pos)
{
    QTreeWidget* tree = ui->treeWidget_Boundary;
    QTreeWidgetItem* item = tree->itemAt(pos);
    if (!item || !item->parent())
        return;
    // Both names are copied now because the row is deleted further down, while patch is still
    // needed for the view and the mesh file.
    const QString patch = item->text(0).trimmed();
    const QString kind = item->parent()->text(0).trimmed();
    if (patch.isEmpty() || kind.isEmpty())
        return;
    {
        QMenu menu(this);
        QAction* remove = menu.addAction(tr("Delete"));
        // Closing the menu without a choice returns null, which also differs from remove, so
        // nothing is deleted.
        if (menu.exec(tree->viewport()->mapToGlobal(pos)) != remove)
            return;
    }

    // The parent row's text picks the record list to filter. Under any other kind no record
    // changes, but the row still goes and the patch type is still reset.
    if (setupModel) {
        if (kind == QLatin1String("Inlet"))
            setupModel->setInlets(withoutPatch(setupModel->inlets, patch));
        else if (kind == QLatin1String("Outlet"))
            setupModel->setOutlets(withoutPatch(setupModel->outlets, patch));
        else if (kind == QLatin1String("Wall"))
            setupModel->setWalls(withoutPatch(setupModel->walls, patch));
        else if (kind == QLatin1String("Symmetry"))
            setupModel->setSymmetries(withoutPatch(setupModel->symmetries, patch));
        else if (kind == QLatin1String("Interface"))
            setupModel->setInterfaces(withoutPatch(setupModel->interfaces, patch));
    }
    // The tree stays silent until the function returns, so removing the row, which can move the
    // current item, triggers no handlers on the tree's own signals.
    const QSignalBlocker quiet(tree);
    delete item->parent()->takeChild(item->parent()->indexOfChild(item));
    if (setupView)
        setupView->clearPatchColor(patch);
    // The patch leaves its kind in the mesh too, so the next check does not find it typed.
    setBoundaryPatchType(meshBoundaryFile(), patch, QStringLiteral("patch"));
    writeBCs();
}
