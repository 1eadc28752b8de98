// What a pick in the view does with the armed tool, and the window's selections kept in step
// with the store's removals and renames.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <TopoDS.hxx>

using namespace vrix::geostage;

// While the view edits sketch handles, its picks select handles, not tool targets. With Erase
// armed a pick names the entity to delete and nothing else.

void MainWindow::onViewPointPicked(const QString& name)
{
    if (sketchEditing())
        return;
    // Returns at once, so that a name just handed over for deletion is not then selected in the
    // tree or for a transform.
    if (activeGeometryTool == ToolErase) {
        deleteOperationTarget(name);
        return;
    }
    selectTransformEntity(name);
    selectTreeItem(name);
    const int tool = activeGeometryTool;
    // The test relies on the numeric order of the tool constants: a constant placed inside either
    // range would have its picks passed to the setters below.
    if (!((tool >= ToolLine && tool <= ToolSurface) || (tool >= ToolBox && tool <= ToolSphere)))
        return;
    // A picked name that is not in the point map has no coordinates to give, so the pick ends as a
    // plain selection.
    const auto found = store->pointMap().constFind(name);
    if (found == store->pointMap().cend())
        return;
    // Copied out, so the calls below do not depend on the iterator staying valid.
    const double x = found->x, y = found->y, z = found->z;
    // In sketch mode the view's own placement takes the points of the sketch tools.
    const bool sketch = sketchModeOn();
    // Each setter receives the armed tool along with the point. Sketch mode leaves out only the
    // setter of the armed tool: with ToolArc armed setArc is skipped, while the others are still
    // called.
    if (!(sketch && tool == ToolLine))
        geo->setLine(x, y, z, tool, true);
    if (!(sketch && tool == ToolArc))
        geo->setArc(x, y, z, tool, true);
    if (!(sketch && tool == ToolCircle))
        geo->setCircle(x, y, z, tool, true);
    if (!(sketch && tool == ToolCurve))
        geo->setCurve(x, y, z, tool, true);
    if (!(sketch && tool == ToolSurface))
        geo->setSurface(x, y, z, tool, true);
    // The solids have no sketch placement to give way to, so these calls are made in either mode.
    geo->setBox(x, y, z, tool, true);
    geo->setCylinder(x, y, z, tool, true);
    geo->setCone(x, y, z, tool, true);
    geo->setSphere(x, y, z, tool, true);
}

void MainWindow::onViewEdgePicked(const QString& name)
{
    if (sketchEditing())
        return;
    if (activeGeometryTool == ToolErase) {
        deleteOperationTarget(name);
        return;
    }
    selectTransformEntity(name);
    selectTreeItem(name);
    if (activeGeometryTool == ToolEdgeSurface && !sketchModeOn()) {
        const auto native = store->edgeMap().constFind(name);
        // The native edge is preferred, and the CAD shape is read only when the store has none
        // under this name.
        if (native != store->edgeMap().cend()) {
            geo->setNativeESurface(activeGeometryTool, name, *native);
        } else {
            const TopoDS_Shape shape = store->cadShape(name);
            // The null test must come first, since a null shape has no type to ask for, and the
            // type test guards the cast to an edge.
            if (!shape.IsNull() && shape.ShapeType() == TopAbs_EDGE)
                geo->setESurface(activeGeometryTool, TopoDS::Edge(shape));
        }
    }
    // With Pull a picked edge is the path to sweep along.
    vrix::geometry::Edge path;
    // The edge read into path serves only as a check that the name is a native edge; applyPull
    // gets the name, with a distance of 0.
    if (activeGeometryTool == ToolPull && store->nativeEdge(name, path))
        applyPull(0, name);
}

void MainWindow::onViewSurfacePicked(const QString& name)
{
    if (sketchEditing())
        return;
    if (activeGeometryTool == ToolErase) {
        deleteOperationTarget(name);
        return;
    }
    selectTransformEntity(name);
    selectTreeItem(name);
    if (activeGeometryTool == ToolUnite || activeGeometryTool == ToolSubtract)
        selectBooleanBody(name);
}

void MainWindow::onViewFacePicked(const QString& name, int faceIndex)
{
    if (sketchEditing())
        return;
    selectTreeItem(name);
    if (activeGeometryTool == ToolPull) {
        selectPullFace(name, faceIndex);
        return;
    }
    // Body assembly works on 3-D faces, so in sketch mode the pick stops at the tree selection.
    if (activeGeometryTool != ToolBody || sketchModeOn())
        return;
    vrix::geometry::BodyFace face;
    if (!store->bodyFace(name, faceIndex, face)) {
        ui->statusBar->showMessage(tr("The selected face could not be read for body assembly."));
        return;
    }
    // The index is joined to the name so that faces of one entity stay distinct: face 2 of "Body3"
    // becomes "Body3:2".
    geo->setBodyFace(activeGeometryTool, name + QLatin1Char(':') + QString::number(faceIndex),
                     face);
}

// The tests are independent, because one name can be held by several selections at once, and each
// that still held it would point at an entity no longer there.
void MainWindow::onGeometryRemoved(const QString& name)
{
    if (transformEntityName == name)
        transformEntityName.clear();
    if (pullFaceName == name)
        clearPullSelection();
    if (firstBooleanPick == name)
        firstBooleanPick.clear();
    updateStatusBar();
}

void MainWindow::relabelRenamedTreeItem(const QString& oldName, const QString& newName,
                                        const TopoDS_Shape& shape)
{
    // The item is found under its old name and relabelled in place, so it keeps its position in
    // the tree. Without an item the counters and the log are still brought up to date.
    if (QTreeWidgetItem* item = findGeometryTreeItem(oldName)) {
        item->setData(0, RoleName, newName);
        getGeo(newName, shape);
        ui->treeWidget_geo->setCurrentItem(item);
        ui->treeWidget_geo->scrollToItem(item);
    }
    // The new name may have the form of a generated one, such as "Pnt7", so the counters are
    // matched against all names again.
    if (geo && store)
        geo->syncNameCounters(store->allNames());
    Logger::instance().log(0, QString(),
                           QStringLiteral("Geometry renamed: %1 -> %2").arg(oldName, newName));
}

void MainWindow::clearPullSelection()
{
    pullFaceName.clear();
    // An index of -1 stands for no face, in step with the empty name.
    pullFaceIndex = -1;
    pullAxisSelected = false;
    if (geoView)
        geoView->clearPreview();
}
