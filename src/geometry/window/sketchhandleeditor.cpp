/*
 * Holds one chosen sketch point or edge as an original and an edited copy, and turns handle drags
 * into a new edited copy. setPoint or setEdge chooses the entity, setPlaneGeometry then supplies
 * its neighbours, and beginDrag records the ones joined to the ends that will move.
 * moveActiveHandle rebuilds the edited shape from the original, checks it and carries the joined
 * neighbours along through applyHandleMoves. The edited maps have to be read before endDrag, which
 * restores the original. Changes of state end in refreshActors, which rebuilds the drawn handles
 * and the guide outline from the current state.
 */
#include "geometry/window/sketchhandleeditor.h"

#include "geometry/window/displayprojection.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <limits>
#include <numbers>

using vrix::geometry::add;
using vrix::geometry::dot;
using vrix::geometry::EdgeKind;
using vrix::geometry::isFinite;
using vrix::geometry::magnitude;
using vrix::geometry::scale;
using vrix::geometry::subtract;
using Point3 = vrix::geometry::Point3;
using Edge = vrix::geometry::Edge;

namespace {

double distance(Point3 p, Point3 q)
{
    return magnitude(subtract(p, q));
}

constexpr double kJoin = 1e-7;          // ends closer than this are joined
constexpr double kShortest = 1e-6;      // a line or radius must stay longer than this
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kGuideSampling = 2e-4;

// x mod 2 pi in [0, 2 pi).
double wrapAngle(double x)
{
    // fmod keeps the sign of x, so -pi/2 stays -pi/2 here and becomes 3 pi/2 after the addition
    // below.
    double r = std::fmod(x, kTwoPi);
    if (r < 0.0)
        r += kTwoPi;
    // A tiny negative remainder such as -1e-17 plus 2 pi rounds to 2 pi itself, which would break
    // the half-open range, so it becomes 0.
    return r >= kTwoPi ? 0.0 : r;
}

// Builds a hidden, unlit actor over shared data. It is neither pickable nor counted in the scene
// bounds, so handles and guide don't disturb picking in the view or a camera reset.
vtkSmartPointer<vtkActor> makeActor(vtkPolyData* data, double r, double g, double b)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(data);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetLighting(false);
    actor->PickableOff();
    actor->UseBoundsOff();
    actor->SetVisibility(false);
    return actor;
}

}  // namespace

SketchHandleEditor::SketchHandleEditor(vtkRenderer* viewRenderer)
    : renderer(viewRenderer)
    , handleData(vtkSmartPointer<vtkPolyData>::New())
    , guideData(vtkSmartPointer<vtkPolyData>::New())
{
    // Both handle actors draw the same points. The outlines ignore the point colours and stay
    // black, while the faces keep scalar colouring, which is how refreshActors marks the active
    // handle.
    outlinesActor = makeActor(handleData, 0.0, 0.0, 0.0);
    outlinesActor->GetMapper()->ScalarVisibilityOff();
    facesActor = makeActor(handleData, 1.0, 1.0, 1.0);
    // The faces share the outlines' points: drawn a little nearer so that they win the depth
    // test over the larger black dots behind them.
    facesActor->GetMapper()->SetRelativeCoincidentTopologyPointOffsetParameter(-4.0);
    guide = makeActor(guideData, 1.0, 0.5, 0.0);
    guide->GetProperty()->SetLineWidth(3.0f);
    guide->GetMapper()->ScalarVisibilityOff();
    for (vtkActor* actor : {guide.Get(), outlinesActor.Get(), facesActor.Get()})
        renderer->AddActor(actor);
    // Sets the point sizes for ratio 1. With show false, refreshActors returns before it asks the
    // renderer for a camera.
    setView(false, viewNormal, 1.0);
}

// The renderer is held as a plain pointer and used here, so it must outlive the editor.
SketchHandleEditor::~SketchHandleEditor()
{
    for (vtkActor* actor : {guide.Get(), outlinesActor.Get(), facesActor.Get()})
        renderer->RemoveActor(actor);
}

// Drops the plane geometry along with the entity. Because setPoint and setEdge both come through
// here, setPlaneGeometry has to be called after them, or the next drag finds no neighbours. The
// original and edited shapes keep their old values; the empty name is what marks them as unused.
void SketchHandleEditor::clear()
{
    entityName.clear();
    handleKinds.clear();
    active = -1;
    isDragging = false;
    isDragValid = true;
    planeEdges.clear();
    connectedEdges.clear();
    movedEdges.clear();
    planePoints.clear();
    connectedPoints.clear();
    movedPoints.clear();
    refreshActors();
}

void SketchHandleEditor::setPoint(const QString& name, Point3 position)
{
    clear();
    entityName = name;
    pointMode = true;
    originalPoint = editedPoint = position;
    handleKinds = {PointHandle};
    refreshActors();
}

bool SketchHandleEditor::setEdge(const QString& name, const Edge& edge)
{
    // The refusals come before clear(), so a rejected edge leaves the current entity and its
    // handles untouched.
    if (name.isEmpty() || !vrix::geometry::isValid(edge))
        return false;
    // A closed curve has no end handles to drag apart.
    if (edge.kind == EdgeKind::BSpline && distance(edge.valueAt(0.0), edge.valueAt(1.0)) <= kJoin)
        return false;
    clear();
    entityName = name;
    pointMode = false;
    originalEdge = editedEdge = edge;
    curveHandleParameter = 0.5;
    switch (edge.kind) {
    case EdgeKind::Line: handleKinds = {Start, End}; break;
    case EdgeKind::Circle: handleKinds = {Centre, RadiusPoint}; break;
    case EdgeKind::BSpline: {
        // A cubic through three points carries its middle point at its one interior knot.
        if (edge.degree == 3 && edge.poles.size() == 5 && edge.knots.size() > 4 &&
            edge.knots[4] > edge.first && edge.knots[4] < edge.last)
            curveHandleParameter = (edge.knots[4] - edge.first) / (edge.last - edge.first);
        // A trial move of the curve point onto its own place. The result is thrown away; only its
        // success matters, since a curve that can't be reshaped at this parameter gets no middle
        // handle.
        Edge probe;
        if (edge.withMovedPoint(curveHandleParameter, edge.valueAt(curveHandleParameter), probe))
            handleKinds = {Start, CurvePoint, End};
        else
            handleKinds = {Start, End};
        break;
    }
    default: handleKinds = {Centre, Start, End, RadiusPoint}; break;
    }
    refreshActors();
    return true;
}

void SketchHandleEditor::setPlaneGeometry(QMap<QString, Edge> edges, QMap<QString, Point3> points)
{
    planeEdges = std::move(edges);
    planePoints = std::move(points);
}

// Computes a handle's place from the shape itself, so handles follow the edited copy without
// stored positions. The radius handle sits halfway along an arc, but at parameter 0 on a circle.
Point3 SketchHandleEditor::handlePosition(int kind, bool original) const
{
    const Edge& edge = original ? originalEdge : editedEdge;
    switch (kind) {
    case PointHandle: return original ? originalPoint : editedPoint;
    case Centre: return edge.center;
    case Start: return edge.valueAt(0.0);
    case End: return edge.valueAt(1.0);
    case CurvePoint: return edge.valueAt(curveHandleParameter);
    case RadiusPoint: return edge.valueAt(edge.kind == EdgeKind::Arc ? 0.5 : 0.0);
    default: return {};
    }
}

std::vector<Point3> SketchHandleEditor::handlePositions() const
{
    std::vector<Point3> out;
    out.reserve(handleKinds.size());
    for (int kind : handleKinds)
        out.push_back(handlePosition(kind, false));
    return out;
}

// During a drag, handles that can go anywhere report the pointer's point. Arc ends and radius
// handles are constrained, so their place is read from the edited shape: an arc end pulled off the
// circle still reports a point on it.
Point3 SketchHandleEditor::activeHandlePosition() const
{
    if (active < 0 || active >= int(handleKinds.size()))
        return isDragging ? dragPoint : Point3{};
    const int kind = handleKinds[std::size_t(active)];
    if (isDragging && (pointMode || editedEdge.kind == EdgeKind::Line ||
                       editedEdge.kind == EdgeKind::BSpline || kind == Centre))
        return dragPoint;
    return handlePosition(kind, false);
}

// Lists the entity's own ends that the active handle moves, and so where neighbours may be
// attached. The centre or radius handle of an arc moves both ends; a circle has no ends, and a
// curve's middle handle leaves its ends in place.
std::vector<Point3> SketchHandleEditor::affectedEndpoints(bool edited) const
{
    if (active < 0 || active >= int(handleKinds.size()))
        return {};
    const int kind = handleKinds[std::size_t(active)];
    if (pointMode)
        return {edited ? editedPoint : originalPoint};
    const Edge& edge = edited ? editedEdge : originalEdge;
    if (edge.kind == EdgeKind::Circle || kind == CurvePoint)
        return {};
    if (kind == Start)
        return {edge.valueAt(0.0)};
    if (kind == End)
        return {edge.valueAt(1.0)};
    return {edge.valueAt(0.0), edge.valueAt(1.0)};
}

void SketchHandleEditor::setActiveHandle(int index)
{
    // Hovering must not switch handles in the middle of a drag, because moveActiveHandle reads the
    // active index on each move.
    if (isDragging)
        return;
    const int next = index >= 0 && index < int(handleKinds.size()) ? index : -1;
    if (next == active)
        return;
    active = next;
    refreshActors();
}

// Starts from the original shape, so leftovers of an earlier drag don't leak in, and takes a
// snapshot of the joined neighbours. The snapshot stays fixed for the whole drag; otherwise
// neighbours would be picked up or lost as the shape passes over them.
bool SketchHandleEditor::beginDrag(int index)
{
    if (index < 0 || index >= int(handleKinds.size()))
        return false;
    editedEdge = originalEdge;
    editedPoint = originalPoint;
    active = index;
    isDragging = true;
    isDragValid = true;
    dragPoint = handlePosition(handleKinds[std::size_t(index)], true);
    connectedEdges.clear();
    connectedPoints.clear();
    movedEdges.clear();
    movedPoints.clear();

    // Depends on active having been set above, since affectedEndpoints picks the ends by the
    // active handle.
    const std::vector<Point3> ends = affectedEndpoints(false);
    auto onAnEnd = [&ends](Point3 p) {
        for (const Point3& e : ends)
            if (distance(p, e) <= kJoin)
                return true;
        return false;
    };
    for (auto it = planeEdges.cbegin(); it != planeEdges.cend(); ++it) {
        if (it.key() == entityName)
            continue;
        const Point3 s = it->valueAt(0.0);
        const Point3 e = it->valueAt(1.0);
        // An edge whose two ends coincide is closed and has no free end to pull, so circles and
        // closed curves are left out even when they touch a moved end.
        if (distance(s, e) > kJoin && (onAnEnd(s) || onAnEnd(e)))
            connectedEdges.insert(it.key(), *it);
    }
    for (auto it = planePoints.cbegin(); it != planePoints.cend(); ++it)
        if (it.key() != entityName && onAnEnd(*it))
            connectedPoints.insert(it.key(), *it);
    refreshActors();
    return true;
}

// The limits go beyond isValid: a line or radius must stay above kShortest, and an arc must stop
// just short of a full turn, where its two ends would meet.
bool SketchHandleEditor::editedShapeValid() const
{
    if (pointMode)
        return true;
    const Edge& e = editedEdge;
    if (!vrix::geometry::isValid(e))
        return false;
    switch (e.kind) {
    case EdgeKind::BSpline: return true;
    case EdgeKind::Line: return distance(e.a, e.b) > kShortest;
    default:
        return e.radius > kShortest &&
               (e.kind != EdgeKind::Arc || e.last - e.first < kTwoPi - 1e-8);
    }
}

// Each move starts again from the original, so rounding doesn't build up over a long drag and a
// bad position does no lasting harm. When it returns false, editedEdge may still hold the rejected
// shape, so the edited maps should be used only while dragValid() is true.
bool SketchHandleEditor::moveActiveHandle(Point3 point)
{
    if (!isDragging || !isFinite(point) || active < 0 || active >= int(handleKinds.size()))
        return false;
    dragPoint = point;
    editedEdge = originalEdge;
    editedPoint = originalPoint;
    const int kind = handleKinds[std::size_t(active)];
    auto refuse = [this] {
        isDragValid = false;
        movedEdges.clear();
        movedPoints.clear();
        refreshActors();
        return false;
    };

    if (pointMode) {
        editedPoint = point;
    } else if (originalEdge.kind == EdgeKind::BSpline) {
        Edge reshaped;
        bool ok = false;
        if (kind == CurvePoint)
            ok = originalEdge.withMovedPoint(curveHandleParameter, point, reshaped);
        else if (kind == Start)
            ok = originalEdge.withEndpoints(point, originalEdge.valueAt(1.0), reshaped);
        else if (kind == End)
            ok = originalEdge.withEndpoints(originalEdge.valueAt(0.0), point, reshaped);
        if (!ok)
            return refuse();
        editedEdge = reshaped;
    } else if (kind == Centre) {
        // The offset is measured from the original centre, not from the previous move, and shifts
        // the whole edge with its radius and angles kept.
        const Point3 d = subtract(point, originalEdge.center);
        editedEdge = vrix::geometry::transformEdge(originalEdge, d.x, d.y, d.z, false);
    } else if (originalEdge.kind == EdgeKind::Line) {
        if (kind == Start)
            editedEdge.a = point;
        else if (kind == End)
            editedEdge.b = point;
    } else if (kind == RadiusPoint) {
        editedEdge.radius = distance(point, originalEdge.center);
    } else if (kind == Start || kind == End) {
        const Point3 r = subtract(point, originalEdge.center);
        // The pointer's angle in the edge's own axes; its distance from the centre is ignored, so
        // dragging an end changes the sweep but not the radius.
        const double theta = std::atan2(dot(r, originalEdge.axis_y), dot(r, originalEdge.axis_x));
        // Wrapping keeps the sweep in [0, 2 pi) with the other end fixed. With last at pi/2 and
        // theta at 3 pi/4, last - theta is -pi/4, wraps to 7 pi/4, and first becomes -5 pi/4: the
        // same direction as theta, but still below last.
        if (kind == Start)
            editedEdge.first = originalEdge.last - wrapAngle(originalEdge.last - theta);
        else
            editedEdge.last = originalEdge.first + wrapAngle(theta - originalEdge.first);
    }

    // Checked before the neighbours are moved, because applyHandleMoves reads handle positions
    // from the edited shape.
    if (!editedShapeValid())
        return refuse();
    isDragValid = applyHandleMoves();
    if (!isDragValid) {
        movedEdges.clear();
        movedPoints.clear();
    }
    refreshActors();
    return isDragValid;
}

// Compares every handle before and after the move, not just the active one, since moving an arc's
// centre or radius shifts its ends too. A failure can leave part of the neighbours in movedEdges;
// moveActiveHandle empties both maps in that case.
bool SketchHandleEditor::applyHandleMoves()
{
    movedEdges.clear();
    movedPoints.clear();
    if (!isDragging || active < 0)
        return true;
    std::vector<Point3> before;
    std::vector<Point3> after;
    for (int kind : handleKinds) {
        before.push_back(handlePosition(kind, true));
        after.push_back(handlePosition(kind, false));
    }
    // A joined end goes where the handle it lay on went: a connected edge keeps meeting the
    // entity at the same handle, centre included.
    auto map = [&](Point3 x) {
        // The first handle within kJoin wins. A point on no handle comes back unchanged, so an
        // edge's far end stays where it was.
        for (std::size_t i = 0; i < before.size(); ++i)
            if (distance(before[i], x) <= kJoin)
                return after[i];
        return x;
    };
    for (auto it = connectedEdges.cbegin(); it != connectedEdges.cend(); ++it) {
        const Point3 s = it->valueAt(0.0);
        const Point3 e = it->valueAt(1.0);
        const Point3 ms = map(s);
        const Point3 me = map(e);
        // The exact comparison with zero works because unmatched ends are returned as the same
        // value. Edges with neither end moved stay out of the result.
        if (distance(s, ms) == 0.0 && distance(e, me) == 0.0)
            continue;
        Edge reshaped;
        if (!it->withEndpoints(ms, me, reshaped))
            return false;
        movedEdges.insert(it.key(), reshaped);
    }
    for (auto it = connectedPoints.cbegin(); it != connectedPoints.cend(); ++it) {
        const Point3 moved = map(*it);
        if (distance(*it, moved) > 0.0)
            movedPoints.insert(it.key(), moved);
    }
    return true;
}

// Throws the edit away. The connected maps survive until the next beginDrag or clear, so
// referencedNames still lists the neighbours afterwards.
void SketchHandleEditor::endDrag()
{
    isDragging = false;
    isDragValid = true;
    editedEdge = originalEdge;
    editedPoint = originalPoint;
    active = -1;
    movedEdges.clear();
    movedPoints.clear();
    refreshActors();
}

bool SketchHandleEditor::hasChanged() const
{
    if (entityName.isEmpty())
        return false;
    if (pointMode)
        return distance(editedPoint, originalPoint) > 0.0;
    return !vrix::geometry::sameEdge(editedEdge, originalEdge);
}

QMap<QString, Point3> SketchHandleEditor::editedPointMap() const
{
    QMap<QString, Point3> out = movedPoints;
    if (pointMode && hasChanged())
        out.insert(entityName, editedPoint);
    return out;
}

// Holds the moved neighbours plus the entity itself when it differs from the original. In point
// mode it can still contain edges that end on the dragged point.
QMap<QString, vrix::geometry::Edge> SketchHandleEditor::editedEdgeMap() const
{
    QMap<QString, Edge> out = movedEdges;
    if (!pointMode && hasChanged())
        out.insert(entityName, editedEdge);
    return out;
}

QSet<QString> SketchHandleEditor::referencedNames() const
{
    QSet<QString> names;
    if (!entityName.isEmpty())
        names.insert(entityName);
    for (auto it = connectedEdges.cbegin(); it != connectedEdges.cend(); ++it)
        names.insert(it.key());
    for (auto it = connectedPoints.cbegin(); it != connectedPoints.cend(); ++it)
        names.insert(it.key());
    return names;
}

// Typed radius and sweep exist only for circles and arcs. Their centre handle, like points, lines
// and curves, takes coordinates.
vrix::geoview::HandleValueMode SketchHandleEditor::valueMode() const
{
    using vrix::geoview::HandleValueMode;
    if (active < 0 || active >= int(handleKinds.size()) || pointMode ||
        editedEdge.kind == EdgeKind::Line || editedEdge.kind == EdgeKind::BSpline)
        return HandleValueMode::Coordinates;
    const int kind = handleKinds[std::size_t(active)];
    if (kind == RadiusPoint)
        return HandleValueMode::Radius;
    if ((kind == Start || kind == End) && editedEdge.kind == EdgeKind::Arc)
        return HandleValueMode::Sweep;
    return HandleValueMode::Coordinates;
}

// Meant for the radius and sweep modes. The result is a point which moveActiveHandle turns back
// into the same radius or sweep, so typing and dragging share one path.
Point3 SketchHandleEditor::pointForTypedValue(double value) const
{
    if (active < 0 || active >= int(handleKinds.size()))
        return {};
    const Edge& e = editedEdge;
    const int kind = handleKinds[std::size_t(active)];
    if (kind == RadiusPoint) {
        const Point3 p0 = e.valueAt(e.kind == EdgeKind::Arc ? 0.5 : 0.0);
        // Scales the present radius vector: radius 2 and a typed 3 give a factor of 1.5, in the
        // same direction from the centre.
        return add(e.center, scale(subtract(p0, e.center), value / e.radius));
    }
    const double step = value * std::numbers::pi / 180.0;
    // The sweep is measured from the end that stays. For an arc from 0 to 90 degrees, typing 30 at
    // the start gives 90 - 30 = 60 degrees, and at the end 0 + 30 = 30.
    const double angle = kind == Start ? e.last - step : e.first + step;
    return add(e.center, add(scale(e.axis_x, e.radius * std::cos(angle)),
                             scale(e.axis_y, e.radius * std::sin(angle))));
}

int SketchHandleEditor::handleAt(QPointF position, QSize widgetSize) const
{
    if (!shown || entityName.isEmpty() || widgetSize.isEmpty())
        return -1;
    vtkRenderWindow* window = renderer->GetRenderWindow();
    if (!window)
        return -1;
    const int* size = window->GetActualSize();
    if (size[0] < 1 || size[1] < 1)
        return -1;
    const vrix::geoview::DisplayProjection project(renderer);
    const double w = widgetSize.width();
    const double h = widgetSize.height();
    int best = -1;
    double bestDistance = 10.0;
    const std::vector<Point3> positions = handlePositions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        double d[3];
        project(positions[i], d);
        // Skips handles outside the near and far planes. Written as a negated range so that a NaN
        // depth is skipped too.
        if (!(d[2] >= 0.0 && d[2] <= 1.0))
            continue;
        // Display pixels count from the bottom left, widget pixels from the top left. In an 800 x
        // 600 widget over a 1600 x 1200 window, display (400, 300) becomes x = 200 and y = 600 - 1
        // - 150 = 449.
        const double x = w * d[0] / size[0];
        const double y = h - 1.0 - h * d[1] / size[1];
        const double gap = std::hypot(x - position.x(), y - position.y());
        // The strict comparison makes a gap of exactly 10 a miss, and leaves a tie with the
        // earlier handle.
        if (gap < bestDistance) {
            bestDistance = gap;
            best = int(i);
        }
    }
    return best;
}

// A zero or non-finite normal keeps the previous one, and a bad ratio counts as 1. The 12 and 8
// pixel dots leave a black rim of 2 pixels around each handle, scaled by the ratio.
void SketchHandleEditor::setView(bool show, Point3 normal, double ratio)
{
    shown = show;
    if (isFinite(normal) && magnitude(normal) > 0.0)
        viewNormal = normal;
    pixelRatio = ratio > 0.0 && std::isfinite(ratio) ? ratio : 1.0;
    outlinesActor->GetProperty()->SetPointSize(float(12.0 * pixelRatio));
    facesActor->GetProperty()->SetPointSize(float(8.0 * pixelRatio));
    guide->GetProperty()->SetPointSize(float(10.0 * pixelRatio));
    refreshActors();
}

void SketchHandleEditor::refreshActors()
{
    const bool visible = shown && !entityName.isEmpty();
    outlinesActor->SetVisibility(visible);
    facesActor->SetVisibility(visible);
    // The outline appears only for an accepted drag that really changed something, so a refused
    // shape isn't drawn.
    const bool guideVisible = visible && isDragging && isDragValid && hasChanged();
    guide->SetVisibility(guideVisible);
    if (!visible)
        return;

    vtkCamera* camera = renderer->GetActiveCamera();
    // Lifts the drawing towards the viewer so it doesn't fight with the sketch for depth. Tying it
    // to the parallel scale keeps it equally small on screen at any zoom: scale 50 with a unit
    // normal gives 0.01.
    const Point3 lift = scale(viewNormal, camera->GetParallelScale() * 2e-4);

    vtkNew<vtkPoints> corners;
    corners->SetDataTypeToDouble();
    vtkNew<vtkCellArray> vertices;
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetNumberOfComponents(3);
    const std::vector<Point3> positions = handlePositions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Point3 p = add(positions[i], lift);
        const vtkIdType id = corners->InsertNextPoint(p.x, p.y, p.z);
        // Points without a vertex cell aren't drawn, so each handle gets its own.
        vertices->InsertNextCell(1, &id);
        const unsigned char grey = 245;
        if (int(i) == active)
            colours->InsertNextTuple3(255, 160, 40);
        else
            colours->InsertNextTuple3(grey, grey, grey);
    }
    handleData->Initialize();
    handleData->SetPoints(corners);
    handleData->SetVerts(vertices);
    handleData->GetPointData()->SetScalars(colours);
    handleData->Modified();

    if (!guideVisible)
        return;
    vtkNew<vtkPoints> guidePoints;
    guidePoints->SetDataTypeToDouble();
    vtkNew<vtkCellArray> guideVerts;
    vtkNew<vtkCellArray> guideLines;
    auto addVertex = [&](Point3 p) {
        const Point3 q = add(p, lift);
        const vtkIdType id = guidePoints->InsertNextPoint(q.x, q.y, q.z);
        guideVerts->InsertNextCell(1, &id);
    };
    // Adds one polyline per edge. An edge with fewer than two samples gets no line cell.
    auto addEdge = [&](const Edge& edge) {
        std::vector<vtkIdType> ids;
        for (const Point3& p : edge.sample(kGuideSampling)) {
            const Point3 q = add(p, lift);
            ids.push_back(guidePoints->InsertNextPoint(q.x, q.y, q.z));
        }
        if (ids.size() >= 2)
            guideLines->InsertNextCell(vtkIdType(ids.size()), ids.data());
    };
    if (pointMode)
        addVertex(editedPoint);
    else
        addEdge(editedEdge);
    for (const Edge& edge : movedEdges)
        addEdge(edge);
    for (const Point3& p : movedPoints)
        addVertex(p);
    guideData->Initialize();
    guideData->SetPoints(guidePoints);
    guideData->SetVerts(guideVerts);
    guideData->SetLines(guideLines);
    guideData->Modified();
}
