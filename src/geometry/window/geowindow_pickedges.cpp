// The pickable-edge overlay that Edge surface and Fill offer their loops in, and the pick of an
// origin axis as the Revolve tool's axis.
#include "geometry/window/geowindow.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/window/displayprojection.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

// Draws a set of candidate loops as pickable polylines, with shaded caps over the chosen ones, and
// separately picks and highlights an origin axis. setLoopPreview comes first: it sets the mode and
// rebuilds the lines. setPickEdges then supplies the selection and the caps. Hover and click both
// go through pickFillLoopEdge, and the index it returns is the one that hoveredLoop, selectedLoops
// and the emitted signal share. A click only emits a signal; the colours change when setPickEdges
// brings the new selection. The axis half has its own switch, setPullMode, without which
// hoverOriginAxes does nothing.
void geoWindow::setLoopPreview(const std::vector<std::vector<Point3>>& loops, bool passThrough)
{
    // An empty list ends the mode: the lines are hidden, and the pick, hover and event methods
    // return early.
    loopPickMode = !loops.empty();
    loopPickShared = passThrough;
    // Old indices refer to the previous loops and would colour unrelated cells of the new data.
    hoveredLoop = -1;
    selectedLoops.clear();
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // One polyline cell per loop: the cell index is the loop's index.
    for (const auto& loop : loops) {
        // The cell is opened with its size, so exactly that many InsertCellPoint calls must
        // follow.
        lines->InsertNextCell(vtkIdType(loop.size()));
        for (const Point3& p : loop)
            lines->InsertCellPoint(points->InsertNextPoint(p.x, p.y, p.z));
    }
    data->SetPoints(points);
    data->SetLines(lines);
    vtkPolyDataMapper::SafeDownCast(loopLinesActor->GetMapper())->SetInputData(data);
    loopLinesActor->SetVisibility(loopPickMode);
    loopFillActor->SetVisibility(false);
    // Must follow SetInputData, because the colours are written to whatever data the mapper holds
    // at that moment.
    recolourPickEdges();
    requestRender();
}

// Takes the complete selection, not a change to it, and merges all caps into one mesh for a single
// actor.
void geoWindow::setPickEdges(const QSet<int>& selected,
                             const std::vector<vrix::geometry::Surface>& caps)
{
    selectedLoops = selected;
    recolourPickEdges();
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& cap : caps) {
        const auto mesh = vrix::geometry::tessellateSurface(cap, 2e-4);
        // Each mesh numbers its vertices from zero, so its indices are shifted by the points
        // already stored. If the first cap has 4 vertices, triangle 0, 1, 2 of the second becomes
        // 4, 5, 6.
        const vtkIdType first = points->GetNumberOfPoints();
        for (const Point3& p : mesh.vertices)
            points->InsertNextPoint(p.x, p.y, p.z);
        for (const auto& t : mesh.triangles) {
            const vtkIdType ids[3] = {first + vtkIdType(t[0]), first + vtkIdType(t[1]),
                                      first + vtkIdType(t[2])};
            triangles->InsertNextCell(3, ids);
        }
    }
    data->SetPoints(points);
    data->SetPolys(triangles);
    vtkPolyDataMapper::SafeDownCast(loopFillActor->GetMapper())->SetInputData(data);
    loopFillActor->SetVisibility(loopPickMode && !caps.empty());
    requestRender();
}

// Rebuilds one colour per loop from selectedLoops and hoveredLoop. It does not render; the callers
// request that themselves.
void geoWindow::recolourPickEdges()
{
    auto* mapper = vtkPolyDataMapper::SafeDownCast(loopLinesActor->GetMapper());
    vtkPolyData* data = mapper ? vtkPolyData::SafeDownCast(mapper->GetInput()) : nullptr;
    if (!data)
        return;
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < data->GetNumberOfLines(); ++i) {
        // Selection is tested before hover, so a selected loop keeps its colour under the pointer.
        if (selectedLoops.contains(int(i)))
            colours->InsertNextTuple3(255, 215, 25);
        else if (i == hoveredLoop)
            colours->InsertNextTuple3(0, 235, 255);
        else
            colours->InsertNextTuple3(90, 200, 110);
    }
    // Cell scalars are matched by cell id. The data holds nothing but lines, so line i is cell i.
    data->GetCellData()->SetScalars(colours);
    mapper->SetScalarModeToUseCellData();
    // Direct scalars make VTK use the bytes as RGB instead of sending them through a lookup table.
    mapper->SetColorModeToDirectScalars();
    mapper->ScalarVisibilityOn();
    data->Modified();
}

// Returns the index of the loop under the pointer, or -1. One pick finds the loop, and a second
// against the visible shapes decides whether it is hidden.
int geoWindow::pickFillLoopEdge(QPointF pos) const
{
    if (!loopPickMode)
        return -1;
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return -1;
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    auto loopPicker = vtkSmartPointer<vtkCellPicker>::New();
    // VTK wants the tolerance as a fraction of the window diagonal. In an 800 by 600 widget the
    // diagonal is 1000, so six pixels become 0.006.
    loopPicker->SetTolerance(6.0 / std::hypot(sizes.widgetWidth, sizes.widgetHeight));
    loopPicker->PickFromListOn();
    loopPicker->AddPickList(loopLinesActor);
    if (!loopPicker->Pick(d[0], d[1], 0.0, renderer))
        return -1;
    const vtkIdType loop = loopPicker->GetCellId();
    double loopHit[3];
    loopPicker->GetPickPosition(loopHit);

    // A loop behind a body is not offered: the body hides it.
    auto bodyPicker = vtkSmartPointer<vtkCellPicker>::New();
    bodyPicker->SetTolerance(1e-6);
    bodyPicker->PickFromListOn();
    bool any = false;
    for (const auto& shape : shapes)
        if (shape->GetVisibility()) {
            bodyPicker->AddPickList(shape);
            any = true;
        }
    if (any && bodyPicker->Pick(d[0], d[1], 0.0, renderer)) {
        double bodyHit[3];
        bodyPicker->GetPickPosition(bodyHit);
        double dop[3];
        renderer->GetActiveCamera()->GetDirectionOfProjection(dop);
        // Measures how much farther along the view direction the loop hit lies than the body hit;
        // negative means the loop is in front. Some slack is needed because a loop may lie on the
        // body's own surface. With a half height of 50 and a widget 800 pixels high, the limit is
        // 100 * 16 / 800 = 2 units.
        const double behind = (loopHit[0] - bodyHit[0]) * dop[0] +
                              (loopHit[1] - bodyHit[1]) * dop[1] +
                              (loopHit[2] - bodyHit[2]) * dop[2];
        // Sixteen pixels' worth of world length at the focal point.
        if (behind > 2.0 * halfViewHeight() * 16.0 / sizes.widgetHeight)
            return -1;
    }
    return int(loop);
}

// Returns true when the event is used up. With loopPickShared set, Return and clicks that miss the
// loops are left to the other handlers.
bool geoWindow::loopPickEvent(QEvent* event)
{
    if (!loopPickMode || isDimensionToolActive())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !loopPickShared) {
            emit fillRequested();
            return true;
        }
        if (key == Qt::Key_Escape) {
            emit fillCancelled();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A release that ends a drag is not a pick.
            if (!leftDragged && !wholeShapeFaceMode) {
                const int index = pickFillLoopEdge(mouse->position());
                if (index >= 0) {
                    emit fillEdgeSelected(index);
                    return true;
                }
            }
            // A miss or the end of a drag is swallowed when the loops own the mouse, and passed on
            // when they share it.
            return !loopPickShared;
        }
        if (mouse->button() == Qt::RightButton && !rightDragged &&
            !movedBeyondClickThreshold(rightPressPosition, mouse->position())) {
            // The cancel is emitted in both cases, but in shared use the release also travels on.
            emit fillCancelled();
            return !loopPickShared;
        }
        return false;
    }
    default: return false;
    }
}

// Returns true when the overlay claims the pointer, which outside shared use includes empty space.
bool geoWindow::hoverPickEdges(QPointF pos)
{
    if (!loopPickMode)
        return false;
    const int index = pickFillLoopEdge(pos);
    // Colours are rebuilt only when the loop changes, not on every mouse move.
    if (index != hoveredLoop) {
        hoveredLoop = index;
        recolourPickEdges();
        requestRender();
    }
    if (index >= 0) {
        if (loopPickShared)
            setHover({}, {}, {}, -1);
        return true;
    }
    return !loopPickShared;
}

void geoWindow::setPullMode(bool revolveAxisPick)
{
    revolveAxisPicking = revolveAxisPick;
    // Runs on entry and exit alike, so no highlight or tooltip outlives a change of mode.
    highlightOriginAxis(-1);
}

// Takes 0 to 2 for X, Y and Z, or a negative value for none. Larger values would read past the
// names array.
void geoWindow::highlightOriginAxis(int axis)
{
    if (axis == highlightedOriginAxis)
        return;
    highlightedOriginAxis = axis;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(originAxesActor->GetMapper());
    if (axis < 0) {
        originAxesData->GetCellData()->SetScalars(nullptr);
        mapper->ScalarVisibilityOff();
        vtkWidget->setToolTip(QString());
    } else {
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetNumberOfComponents(3);
        for (int i = 0; i < 3; ++i) {
            if (i == axis)
                colours->InsertNextTuple3(0, 235, 255);
            else
                colours->InsertNextTuple3(0, 0, 0);
        }
        originAxesData->GetCellData()->SetScalars(colours);
        mapper->SetScalarModeToUseCellData();
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
        static const char* const names[3] = {"X", "Y", "Z"};
        vtkWidget->setToolTip(tr("Revolve about the %1 origin axis").arg(QLatin1String(names[axis])));
    }
    originAxesData->Modified();
    requestRender();
}

// Works in display space: projects the three axes, takes the one nearest the pointer, then drops
// it if a visible shape is in front. Returns -1 for none.
int geoWindow::pickOriginAxis(QPointF pos) const
{
    const auto sizes = viewSizes();
    if (!revolveAxisPicking || sketchMode || !originAxesActor->GetVisibility() || !sizes.usable())
        return -1;
    const double x = pos.x() * sizes.renderWidth / sizes.widgetWidth;
    // Qt counts y downwards and VTK upwards, hence the flip. At height 600 rendered at 1200, y = 0
    // gives 599 * 2 = 1198.
    const double y = (sizes.widgetHeight - 1.0 - pos.y()) * sizes.renderHeight / sizes.widgetHeight;
    // Render pixels per logical pixel, so the 14 and 7 pixel limits feel the same on scaled
    // screens.
    const double s = sizes.renderHeight / sizes.widgetHeight;
    const vrix::geoview::DisplayProjection toDisplay(renderer);
    auto project = [&toDisplay](const double p[3], double out[3]) {
        toDisplay({p[0], p[1], p[2]}, out);
    };
    // Point 0 is the origin; points 1 to 3 are the axis ends.
    vtkPoints* ends = originAxesData->GetPoints();
    double origin[3];
    double start[3];
    ends->GetPoint(0, origin);
    project(origin, start);
    // Near the origin all three axes meet: none is meant.
    if (std::hypot(x - start[0], y - start[1]) < 14.0 * s)
        return -1;
    int best = -1;
    double bestDistance = 7.0 * s;
    double bestDepth = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        double end[3];
        double tip[3];
        ends->GetPoint(axis + 1, end);
        project(end, tip);
        const double dx = tip[0] - start[0];
        const double dy = tip[1] - start[1];
        const double length2 = dx * dx + dy * dy;
        // An axis seen end-on projects to almost a point, which gives no usable direction and a
        // divisor near zero.
        if (length2 < 1.0)
            continue;
        // Nearest position on the segment, clamped to its ends. For an axis from (0, 0) to (100,
        // 0) and a pointer at (40, 5), t is 0.4 and the distance 5, inside the limit of 7 at scale
        // 1.
        const double t = std::clamp(((x - start[0]) * dx + (y - start[1]) * dy) / length2, 0.0, 1.0);
        const double distance = std::hypot(x - (start[0] + t * dx), y - (start[1] + t * dy));
        const double z = start[2] + t * (tip[2] - start[2]);
        if (z < 0.0 || z > 1.0 || distance >= bestDistance)
            continue;
        best = axis;
        bestDistance = distance;
        bestDepth = z;
    }
    if (best < 0)
        return -1;
    // An axis behind geometry is not offered.
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(1e-6);
    picker->PickFromListOn();
    bool any = false;
    for (const auto& shape : shapes)
        if (shape->GetVisibility()) {
            picker->AddPickList(shape);
            any = true;
        }
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    if (any && picker->Pick(d[0], d[1], 0.0, renderer)) {
        double hit[3];
        double hitDisplay[3];
        picker->GetPickPosition(hit);
        project(hit, hitDisplay);
        // Smaller depth is nearer. The margin keeps an axis lying on a face pickable.
        if (hitDisplay[2] + 1e-4 < bestDepth)
            return -1;
    }
    return best;
}

bool geoWindow::hoverOriginAxes(QPointF pos)
{
    if (!revolveAxisPicking)
        return false;
    const int axis = pickOriginAxis(pos);
    // Also called with -1, which removes the highlight once the pointer leaves the axis.
    highlightOriginAxis(axis);
    if (axis < 0)
        return false;
    clearSketchHover(true);
    return true;
}
