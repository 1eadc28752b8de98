// The dimension overlay's actors and drawing: the highlights of the measured items, the
// dimension lines in display pixels, the labels and their hit test.
#include "geometry/window/dimensionoverlay.h"

#include "widgets/appearance.h"
#include "geometry/ops/ellipse.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/overlayactor.h"
#include "geometry/window/propname.h"
#include "geometry/window/shapepolydata.h"

#include <QColor>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <array>
#include <cmath>

using vrix::geometry::EdgeKind;
using vrix::geometry::Point3;
using vrix::geoview::MeasurementKind;
namespace g = vrix::geometry;
namespace gv = vrix::geoview;

namespace {

using Pixel = std::array<double, 2>;

// Shared by both highlight actors. What is a face and what is an edge shows in the opacity that
// updateHighlights sets, not in the colour.
constexpr gv::Colour kHoverColour{0.0, 0.92, 1.0};

// The actor starts without data of its own. updateHighlights gives it cells through setInput and
// makes it visible when there is something to show.
vtkSmartPointer<vtkActor> highlightActor(const char* name)
{
    auto actor = gv::overlayActor({.colour = kHoverColour, .lineWidth = 3.0});
    // Drawn over the edges and faces it highlights.
    vtkMapper* mapper = actor->GetMapper();
    // With a factor of 0 the shift does not depend on the slope of the geometry. The negative
    // units pull lines towards the camera, so a highlighted edge is not lost in the edge it lies
    // on.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -6.0);
    gv::setPropName(actor, name);
    return actor;
}

// The cast is not checked at run time, so pass only actors whose mapper is a vtkPolyDataMapper, as
// the two highlight actors are.
void setInput(vtkActor* actor, vtkPolyData* data)
{
    static_cast<vtkPolyDataMapper*>(actor->GetMapper())->SetInputData(data);
}

double length(Pixel p)
{
    return std::hypot(p[0], p[1]);
}

// A zero vector comes back unchanged instead of being divided by zero, so a caller that needs a
// unit direction has to handle that case itself.
Point3 normalised(Point3 v)
{
    const double m = g::magnitude(v);
    return m > 0.0 ? g::scale(v, 1.0 / m) : v;
}

Pixel towards(Pixel from, Pixel to)
{
    return {to[0] - from[0], to[1] - from[1]};
}

// Draws display-pixel strokes into the line layer's data; r is render pixels per widget pixel.
struct Pen {
    // Must already have its points and line cells set, because segment() appends to both. redraw()
    // sets them before anything is drawn.
    vtkPolyData* data;
    double r;

    // Each stroke adds two points of its own and one line cell. No points are shared, so a point
    // count of zero in redraw() means that nothing was stroked.
    void segment(Pixel a, Pixel b) const
    {
        vtkPoints* points = data->GetPoints();
        const vtkIdType ids[2] = {points->InsertNextPoint(a[0], a[1], 0.0),
                                  points->InsertNextPoint(b[0], b[1], 0.0)};
        data->GetLines()->InsertNextCell(2, ids);
    }
    // Two strokes back from the tip; `into` points from the tip into the dimension.
    void arrow(Pixel tip, Pixel into) const
    {
        // Only the direction of `into` counts, so callers can pass any difference of two points. A
        // zero length gives no direction, and then no head is drawn.
        const double n = length(into);
        if (n < 1e-12)
            return;
        const Pixel d{into[0] / n, into[1] / n};
        const Pixel across{-d[1], d[0]};
        // With r = 2, a tip at (100, 50) and `into` (10, 0), d is (1, 0), across is (0, 1) and a
        // is 14, so the two strokes end at (114, 55.6) and (114, 44.4).
        const double a = 7.0 * r;
        for (double side : {0.4, -0.4})
            segment(tip, {tip[0] + a * (d[0] + side * across[0]),
                          tip[1] + a * (d[1] + side * across[1])});
    }
    void diamond(Pixel c) const
    {
        // The corners are 3 widget pixels from the centre and are listed in order round it. The
        // modulo in the loop joins the last one back to the first.
        const double h = 3.0 * r;
        const Pixel corners[4] = {{c[0] + h, c[1]}, {c[0], c[1] + h}, {c[0] - h, c[1]},
                                  {c[0], c[1] - h}};
        for (int i = 0; i < 4; ++i)
            segment(corners[i], corners[(i + 1) % 4]);
    }
};

// World to display pixels with the renderer's camera as it is now.
struct Projector {
    gv::DisplayProjection project;
    Pixel operator()(Point3 p) const
    {
        // The third component is dropped: strokes are flat, and segment() puts them at z = 0.
        double d[3];
        project(p, d);
        return {d[0], d[1]};
    }
};

}  // namespace

// The line layer and the highlights join the renderer once and stay there; redraw() only switches
// their visibility and data. A null renderer is accepted, which leaves the model usable without
// any drawing.
DimensionOverlay::DimensionOverlay(vtkRenderer* renderer)
    : renderer(renderer)
    , lineLayer(vtkSmartPointer<vtkActor2D>::New())
    , hoverActor(highlightActor("Dimension edge hover"))
    , secondShapeActor(highlightActor("Dimension second shape"))
    , lines(vtkSmartPointer<vtkPolyData>::New())
    , picker(vtkSmartPointer<vtkCellPicker>::New())
{
    vtkNew<vtkPolyDataMapper2D> mapper;
    mapper->SetInputData(lines);
    lineLayer->SetMapper(mapper);
    // The layer must not catch picks, and its pixel coordinates must not count towards the scene
    // bounds, which are in world units.
    lineLayer->SetPickable(false);
    lineLayer->SetUseBounds(false);
    lineLayer->SetVisibility(false);
    // The picker tests only props on its pick list, so that list has to be filled before a pick
    // can hit anything. The tolerance is a fraction of the window diagonal, so 1e-7 leaves
    // practically no margin around the ray.
    picker->PickFromListOn();
    picker->SetTolerance(1e-7);
    if (renderer) {
        renderer->AddViewProp(lineLayer);
        renderer->AddViewProp(hoverActor);
        renderer->AddViewProp(secondShapeActor);
    }
}

// The renderer is held weakly and reads as null if it was destroyed first, in which case there is
// nothing to detach from. Otherwise the props must be taken out, since the renderer holds
// references to them and would go on showing them.
DimensionOverlay::~DimensionOverlay()
{
    if (!renderer)
        return;
    renderer->RemoveViewProp(lineLayer);
    for (const auto& text : textPool)
        renderer->RemoveViewProp(text);
    renderer->RemoveViewProp(hoverActor);
    renderer->RemoveViewProp(secondShapeActor);
}

// Rebuilds the whole drawing from the current state. Everything is hidden and the label records
// are emptied before the early return, so switching measuring off, or an empty widget, leaves a
// blank overlay and nothing for labelAt to hit.
void DimensionOverlay::redraw()
{
    hoverActor->SetVisibility(false);
    secondShapeActor->SetVisibility(false);
    lineLayer->SetVisibility(false);
    for (const auto& text : textPool)
        text->SetVisibility(false);
    // Only the count goes back to zero; the text actors stay in the pool for reuse. Those that
    // this redraw does not reach remain hidden from the loop above.
    textsUsed = 0;
    labelRecords.clear();
    if (!renderer || !enabled || widgetW <= 0 || widgetH <= 0)
        return;

    updateHighlights();

    // The strokes go into fresh data while the mapper still holds that of the last redraw. The new
    // data is handed to the mapper once all measurements are drawn.
    lines = vtkSmartPointer<vtkPolyData>::New();
    lines->SetPoints(vtkSmartPointer<vtkPoints>::New());
    lines->SetLines(vtkSmartPointer<vtkCellArray>::New());
    const QColor text = Appearance::viewTextColor();
    lineLayer->GetProperty()->SetColor(text.redF(), text.greenF(), text.blueF());
    lineLayer->GetProperty()->SetLineWidth(float(1.2 * scale));
    for (const Measurement& m : placed)
        drawMeasurement(m, false);
    // Drawn after the placed ones and only while the pointer has a valid point. The highlight flag
    // gives its label another colour and keeps it from being editable.
    if (pending && pointerValid)
        drawMeasurement(*pending, true);
    static_cast<vtkPolyDataMapper2D*>(lineLayer->GetMapper())->SetInputData(lines);
    lineLayer->SetVisibility(lines->GetNumberOfPoints() > 0);
}

// Picks one of three cases: both items of a pending shape pair, a hovered face or body, or edges.
// The first two return early because hoverActor serves shapes and edges alike. Actors are only
// switched on here for shapes, so redraw() must have hidden them beforehand.
void DimensionOverlay::updateHighlights()
{
    // The face cells (all for -1) of an entity's shape actor.
    auto faceCells = [&](const QString& name, int index) -> vtkSmartPointer<vtkPolyData> {
        const Entity* e = entity(name);
        vtkActor* actor = e ? e->pickActor.GetPointer() : nullptr;
        auto* source = actor && actor->GetMapper()
                           ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput())
                           : nullptr;
        if (!source || !source->GetPolys())
            return nullptr;
        auto out = vtkSmartPointer<vtkPolyData>::New();
        // The points are shared with the shape's data and only cells are copied, so the copied
        // point ids stay valid without renumbering.
        out->SetPoints(source->GetPoints());
        vtkNew<vtkCellArray> polys;
        vtkDataArray* faces = source->GetCellData()->GetArray(gv::kFaceIndexArray);
        const vtkIdType verts = source->GetNumberOfVerts();
        const vtkIdType lineCount = source->GetNumberOfLines();
        // The face array is indexed by cell number over all cell types. With 2 vertex cells and 5
        // line cells the first polygon is cell 7, and the loop must advance this counter even for
        // polygons it skips.
        vtkIdType cell = verts + lineCount;  // polygons follow vertices and lines in cell order
        vtkCellArray* sourcePolys = source->GetPolys();
        auto iter = vtk::TakeSmartPointer(sourcePolys->NewIterator());
        for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell(), ++cell) {
            // A single face needs a matching entry in the face array, so a missing or too short
            // array gives no cells. An index of -1 takes every polygon and does not look at the
            // array.
            if (index != -1 &&
                (!faces || cell >= faces->GetNumberOfTuples() ||
                 int(faces->GetTuple1(cell)) != index))
                continue;
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            iter->GetCurrentCell(count, ids);
            polys->InsertNextCell(count, ids);
        }
        out->SetPolys(polys);
        // Null instead of empty data lets showShape leave its actor hidden.
        return out->GetNumberOfPolys() > 0 ? out : nullptr;
    };
    auto showShape = [&](vtkActor* actor, const QString& name, int index) {
        if (auto data = faceCells(name, index)) {
            setInput(actor, data);
            // Translucent, so that the shape shows through. The edge case further down sets the
            // opacity back to 1, because it uses the same hover actor.
            actor->GetProperty()->SetOpacity(0.25);
            actor->SetVisibility(true);
        }
    };
    // A body is highlighted as a whole, so its index is replaced by the -1 that faceCells reads as
    // all polygons.
    auto shapeIndex = [](int kind, int index) {
        return kind == MeasurementKind::BodyVolume ? -1 : index;
    };

    // The pair's two indices go to faceCells as they are, so -1 in either of them highlights that
    // whole shape.
    if (pending && pending->kind == MeasurementKind::ShapePair) {
        showShape(hoverActor, pending->source, pending->edge);
        showShape(secondShapeActor, pending->otherSource, pending->otherEdge);
        return;
    }
    const bool hoverIsShape =
        hover.kind == MeasurementKind::FaceArea || hover.kind == MeasurementKind::BodyVolume;
    if (hoverIsShape && !hover.name.isEmpty()) {
        showShape(hoverActor, hover.name, shapeIndex(hover.kind, hover.index));
        const bool pendingShape = pending && (pending->kind == MeasurementKind::FaceArea ||
                                              pending->kind == MeasurementKind::BodyVolume);
        // The second highlight is needed only when the pending item is not the one under the
        // pointer. With face 3 pending and face 3 of the same entity hovered, one highlight covers
        // both.
        if (pendingShape && (pending->source != hover.name || pending->edge != hover.index))
            showShape(secondShapeActor, pending->source,
                      shapeIndex(pending->kind, pending->edge));
        return;
    }

    // The hovered edge and the edges of the pending measurement are gathered into one data set, so
    // a single actor shows them all.
    auto polylines = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    auto addEdge = [&](const QString& name, int index) {
        const Entity* e = entity(name);
        if (!e || index < 0 || std::size_t(index) >= e->edges.size())
            return;
        const MeasuredEdge& edge = e->edges[std::size_t(index)];
        // Edges that carry no dimension have no samples, and fewer than two samples make no line.
        // Edges off the measuring plane are left out too.
        if (edge.samples.size() < 2 || !isEdgeOnPlane(edge))
            return;
        // The cell is opened with its point count, so exactly that many InsertCellPoint calls must
        // follow.
        cells->InsertNextCell(vtkIdType(edge.samples.size()));
        for (Point3 p : edge.samples)
            cells->InsertCellPoint(points->InsertNextPoint(p.x, p.y, p.z));
    };
    // Kind 0 is also the default of an empty hit, so the name has to tell whether an edge is
    // really hovered.
    if (hover.kind == 0 && !hover.name.isEmpty())
        addEdge(hover.name, hover.index);
    if (pending && (pending->kind == MeasurementKind::SingleEdge ||
                    pending->kind == MeasurementKind::EdgePair))
        addEdge(pending->source, pending->edge);
    if (pending && pending->kind == MeasurementKind::EdgePair)
        addEdge(pending->otherSource, pending->otherEdge);
    polylines->SetPoints(points);
    polylines->SetLines(cells);
    setInput(hoverActor, polylines);
    hoverActor->GetProperty()->SetOpacity(1.0);
    hoverActor->SetVisibility(polylines->GetNumberOfCells() > 0);
}

// Draws every kind except single edges, which go on to drawEdgeDimension. The validity test comes
// first because the code below looks up entities, faces and edges by index without further checks;
// it also leaves out measurements on hidden entities.
void DimensionOverlay::drawMeasurement(const Measurement& m, bool highlighted)
{
    if (!isMeasurementValid(m, true))
        return;
    const Pen pen{lines, pixelRatio()};
    const Projector toPixel{gv::DisplayProjection(renderer)};
    auto segment = [&](Pixel a, Pixel b) { pen.segment(a, b); };
    auto arrow = [&](Pixel tip, Pixel into) { pen.arrow(tip, into); };
    auto minus = [](Pixel a, Pixel b) { return Pixel{a[0] - b[0], a[1] - b[1]}; };

    const Point3 anchor = anchorPoint(m);
    // The label is kept as offsets from the anchor along the measurement's own right and up, so it
    // moves with the anchor. With anchor (5, 5, 0), right (1, 0, 0), up (0, 1, 0) and offsets 2
    // and 1 it lies at (7, 6, 0).
    const Point3 labelWorld =
        g::add(anchor, g::add(g::scale(m.right, m.offsetU), g::scale(m.up, m.offsetV)));
    const Pixel L = toPixel(labelWorld);
    const Pixel A = toPixel(anchor);
    auto label = [&](const QString& text, Pixel at) {
        // No measurement is passed on, so these labels are recorded but never become editable.
        addLabel(text, at[0], at[1], highlighted, nullptr, {}, 0, 0.0);
    };

    switch (m.kind) {
    case MeasurementKind::ShapePair: {
        const auto distance = pairDistance(m);
        if (!distance)
            return;
        const Pixel p = toPixel(distance->first);
        const Pixel q = toPixel(distance->second);
        pen.diamond(p);
        pen.diamond(q);
        segment(p, q);
        // Each head opens towards the other point. If both points fall on the same pixel position
        // the heads vanish, and the diamonds still mark the place.
        arrow(p, minus(q, p));
        arrow(q, minus(p, q));
        segment(A, L);
        label(gv::lengthLabel(QStringLiteral("D"), distance->distance, unitFactor, unit), L);
        return;
    }
    case MeasurementKind::EdgePair: {
        const auto pair = edgePairGeometry(m);
        if (!pair)
            return;
        // Edges that do not touch get a straight distance line between their two points; touching
        // ones get an angle arc around the common vertex.
        if (!pair->touching) {
            const Pixel p = toPixel(pair->first);
            const Pixel q = toPixel(pair->second);
            segment(p, q);
            arrow(p, minus(q, p));
            arrow(q, minus(p, q));
            segment(toPixel(pair->vertex), L);
            label(gv::lengthLabel(QStringLiteral("D"), pair->distance, unitFactor, unit), L);
            return;
        }
        // The arc follows the label's distance from the vertex within limits set by the shorter
        // edge. For a shorter length of 10, label distances of 1, 8 and 50 give radii of 1.5, 8
        // and 20.
        const double radius =
            std::clamp(g::magnitude(g::subtract(labelWorld, pair->vertex)),
                       0.15 * pair->shorterLength, 2.0 * pair->shorterLength);
        // Taking away the part of ray2 along ray1 leaves the direction in which the arc opens. For
        // ray1 (1, 0, 0) and ray2 at 60 degrees in the xy plane this is (0, 0.866, 0), normalised
        // to (0, 1, 0), so arcPoint runs from ray1 at 0 to ray2 at the full angle.
        Point3 w = g::subtract(pair->ray2, g::scale(pair->ray1, std::cos(pair->angle)));
        // Rays at 0 or 180 degrees leave no remainder and so define no plane. The part of the
        // label's up direction that is perpendicular to ray1 then decides where the arc goes.
        if (g::magnitude(w) < 1e-10)
            w = g::subtract(m.up, g::scale(pair->ray1, g::dot(m.up, pair->ray1)));
        // Up can itself lie along ray1. The cross product then uses the z axis, or y when ray1 is
        // nearly along z, so that it cannot vanish as well.
        if (g::magnitude(w) < 1e-10)
            w = g::cross(pair->ray1, std::abs(pair->ray1.z) >= 0.9 ? Point3{0, 1, 0}
                                                                    : Point3{0, 0, 1});
        w = normalised(w);
        auto arcPoint = [&](double phi) {
            return toPixel(g::add(pair->vertex,
                                  g::scale(g::add(g::scale(pair->ray1, std::cos(phi)),
                                                  g::scale(w, std::sin(phi))),
                                           radius)));
        };
        const double degrees = pair->angle * 180.0 / M_PI;
        // One step for every 4 degrees: 90 degrees gives 23 steps. The minimum of 2 keeps small
        // angles from collapsing to a single chord.
        const int n = std::max(2, int(std::ceil(degrees * 0.25)));
        std::vector<Pixel> arc;
        for (int i = 0; i <= n; ++i)
            arc.push_back(arcPoint(pair->angle * i / n));
        const Pixel vertex = toPixel(pair->vertex);
        segment(vertex, arc.front());
        segment(vertex, arc.back());
        for (int i = 0; i < n; ++i)
            segment(arc[std::size_t(i)], arc[std::size_t(i) + 1]);
        // At an angle of practically zero the arc points coincide, and the heads would have no
        // direction. Otherwise the neighbouring arc point stands in for the tangent.
        if (pair->angle > 1e-8) {
            arrow(arc.front(), minus(arc[1], arc.front()));
            arrow(arc.back(), minus(arc[arc.size() - 2], arc.back()));
        }
        // The leader starts at the middle of the arc, whichever side the label is on.
        segment(arcPoint(pair->angle / 2.0), L);
        label(gv::angleLabel(pair->angle), L);
        return;
    }
    case MeasurementKind::FaceArea:
    case MeasurementKind::BodyVolume: {
        segment(A, L);
        arrow(A, minus(L, A));
        const Entity* e = entity(m.source);
        label(m.kind == MeasurementKind::FaceArea
                  ? gv::areaLabel(e->faceAreas[std::size_t(m.edge)], unitFactor, unit)
                  : gv::volumeLabel(e->volume, unitFactor, unit),
              L);
        return;
    }
    // Every case above returns, so only single-edge dimensions reach the call below.
    default: break;
    }
    drawEdgeDimension(m, entity(m.source)->edges[std::size_t(m.edge)], highlighted);
}

// Draws by the form of the edge: ellipse, circle, arc, or else the distance between the end
// points. The measurement goes along with every label, which lets addLabel make it editable, and
// the value passed is in metres, not display units.
void DimensionOverlay::drawEdgeDimension(const Measurement& m, const MeasuredEdge& measured,
                                         bool highlighted)
{
    const double r = pixelRatio();
    const Pen pen{lines, r};
    const Projector toPixel{gv::DisplayProjection(renderer)};
    auto segment = [&](Pixel a, Pixel b) { pen.segment(a, b); };
    auto arrow = [&](Pixel tip, Pixel into) { pen.arrow(tip, into); };

    const Edge& edge = measured.edge;
    const Point3 anchor = anchorPoint(m);
    const Point3 labelWorld =
        g::add(anchor, g::add(g::scale(m.right, m.offsetU), g::scale(m.up, m.offsetV)));
    const Pixel L = toPixel(labelWorld);
    auto label = [&](const QString& text, Pixel at, const QString& caption, int code,
                     double value) {
        addLabel(text, at[0], at[1], highlighted, &m, caption, code, value);
    };

    Point3 centre, axes[2];
    // A spline that is recognised as an ellipse gets its two radii as separate labels. Any other
    // spline falls through to the end point distance.
    if (edge.kind == EdgeKind::BSpline && g::ellipseFromSpline(edge, centre, axes[0], axes[1])) {
        const char* letters[2] = {"A", "B"};
        const char* captions[2] = {"Major radius A", "Minor radius B"};
        for (int i = 0; i < 2; ++i) {
            // Picks the end of the axis on the label's side. For an axis (3, 0, 0) and a label at
            // (-5, 1, 0) from the centre the dot product is -15, so the stroke goes to (-3, 0, 0).
            const double side = g::dot(g::subtract(labelWorld, centre), axes[i]) < 0.0 ? -1.0 : 1.0;
            const Pixel c = toPixel(centre);
            const Pixel tip = toPixel(g::add(centre, g::scale(axes[i], side)));
            segment(c, tip);
            arrow(tip, towards(tip, c));
            // Both radii share one label position, so they are moved 10 widget pixels up and down
            // from it to stay apart.
            const Pixel at{L[0], L[1] + (i == 0 ? 10.0 : -10.0) * r};
            segment(tip, at);
            label(gv::lengthLabel(QString::fromLatin1(letters[i]), g::magnitude(axes[i]),
                                  unitFactor, unit),
                  at, QString::fromLatin1(captions[i]),
                  i == 0 ? gv::DimensionValueCode::RadiusA : gv::DimensionValueCode::RadiusB,
                  g::magnitude(axes[i]));
        }
        return;
    }
    if (edge.kind == EdgeKind::Circle) {
        const Point3 n = normalised(g::cross(edge.axis_x, edge.axis_y));
        Point3 dir = g::subtract(labelWorld, edge.center);
        // Only the part of the direction within the circle's plane is kept, so the diameter turns
        // towards the label. With the centre at the origin, normal z, radius 5 and the label at
        // (3, 4, 7), the ends are (3, 4, 0) and (-3, -4, 0).
        dir = g::subtract(dir, g::scale(n, g::dot(dir, n)));
        // A label on the circle's axis gives no direction within the plane, so the circle's own x
        // axis is used.
        dir = g::magnitude(dir) <= 1e-7 ? edge.axis_x : normalised(dir);
        const Pixel near = toPixel(g::add(edge.center, g::scale(dir, edge.radius)));
        const Pixel far = toPixel(g::subtract(edge.center, g::scale(dir, edge.radius)));
        segment(far, near);
        arrow(far, towards(far, near));
        arrow(near, towards(near, far));
        segment(near, L);
        label(gv::diameterLabel(2.0 * edge.radius, unitFactor, unit), L,
              QStringLiteral("Diameter"), gv::DimensionValueCode::Diameter, 2.0 * edge.radius);
        return;
    }
    if (edge.kind == EdgeKind::Arc) {
        const Pixel c = toPixel(edge.center);
        // The radius always runs to the middle of the arc; moving the label changes only the
        // leader.
        const Pixel mid = toPixel(edge.valueAt(0.5));
        segment(c, mid);
        arrow(mid, towards(mid, c));
        segment(mid, L);
        label(gv::radiusLabel(edge.radius, unitFactor, unit), L, QStringLiteral("Radius"),
              gv::DimensionValueCode::Radius, edge.radius);
        return;
    }

    // A line or an open curve: the distance of its end points, dimensioned on the label side.
    const Point3 startWorld = edge.valueAt(0.0);
    const Point3 endWorld = edge.valueAt(1.0);
    const Pixel S = toPixel(startWorld);
    const Pixel E = toPixel(endWorld);
    const Pixel chord = towards(S, E);
    const double chordLength = length(chord);
    // An edge seen end-on shrinks to a point on screen and has no direction to dimension along, so
    // neither lines nor a label are drawn.
    if (chordLength <= 1e-9)
        return;
    const Pixel t{chord[0] / chordLength, chord[1] / chordLength};
    const Pixel across{-t[1], t[0]};
    // Signed distance of the label from the chord, in pixels. With S (0, 0), E (100, 0) and the
    // label at (30, 40), across is (0, 1) and s is 40, so the dimension line runs from (0, 40) to
    // (100, 40).
    const double s = (L[0] - S[0]) * across[0] + (L[1] - S[1]) * across[1];
    const Pixel S2{S[0] + s * across[0], S[1] + s * across[1]};
    const Pixel E2{E[0] + s * across[0], E[1] + s * across[1]};
    // The extension lines pass the dimension line by 5 widget pixels. The sign follows s, so they
    // overshoot away from the edge on either side.
    const double overshoot = s < 0.0 ? -5.0 * r : 5.0 * r;
    segment(S, {S2[0] + overshoot * across[0], S2[1] + overshoot * across[1]});
    segment(E, {E2[0] + overshoot * across[0], E2[1] + overshoot * across[1]});
    segment(S2, E2);
    arrow(S2, t);
    arrow(E2, {-t[0], -t[1]});
    const bool line = edge.kind == EdgeKind::Line;
    // Measured between the world points, not the pixels, so zoom and viewing angle do not change
    // it.
    const double value = g::magnitude(g::subtract(endWorld, startWorld));
    // The text sits at the middle of the dimension line. Sliding the label along the edge
    // therefore changes nothing; only its distance from the edge counts.
    label(gv::lengthLabel(line ? QStringLiteral("L") : QStringLiteral("D"), value, unitFactor,
                          unit),
          {(S2[0] + E2[0]) / 2.0, (S2[1] + E2[1]) / 2.0},
          line ? QStringLiteral("Length") : QStringLiteral("Endpoint distance"),
          gv::DimensionValueCode::Length, value);
}

// Shows a text on the next pool actor and records it for labelAt. It uses the renderer unchecked,
// so it may run only after redraw() has tested it.
void DimensionOverlay::addLabel(const QString& text, double x, double y, bool highlighted,
                                const Measurement* editableOf, const QString& caption,
                                int valueCode, double value)
{
    // The pool grows only when a redraw needs more labels than any before it, and the new actor
    // stays for later redraws.
    if (textsUsed == textPool.size()) {
        auto actor = vtkSmartPointer<vtkTextActor>::New();
        actor->SetTextScaleModeToNone();
        // Display coordinates match the pixels that the projector yields. Centred justification
        // makes the position the middle of the text, which labelAt relies on.
        actor->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
        actor->SetPickable(false);
        actor->SetUseBounds(false);
        actor->GetTextProperty()->SetJustificationToCentered();
        actor->GetTextProperty()->SetVerticalJustificationToCentered();
        renderer->AddViewProp(actor);
        textPool.push_back(actor);
    }
    vtkTextActor* actor = textPool[textsUsed];
    vtkTextProperty* property = actor->GetTextProperty();
    // The size follows the scale but never drops below 10: a scale of 1.5 gives 18, and 0.5 would
    // give 6 and is raised to 10.
    property->SetFontSize(std::max(10, int(std::lround(12.0 * scale))));
    const QColor textColour = highlighted ? QColor::fromRgbF(1.0, 0.6, 0.05)
                                          : Appearance::viewTextColor();
    property->SetColor(textColour.redF(), textColour.greenF(), textColour.blueF());
    const QColor background = Appearance::viewBackgroundColor();
    property->SetBackgroundColor(background.redF(), background.greenF(), background.blueF());
    // Nearly opaque, so that lines passing behind the label do not cut through its text.
    property->SetBackgroundOpacity(0.95);
    actor->SetInput(text.toUtf8().constData());
    actor->SetPosition(std::round(x), std::round(y));
    actor->SetVisibility(true);

    Label record;
    record.text = text;
    // Rounded as for the actor, so that the hit test uses the same centre as the drawn text.
    record.x = std::round(x);
    record.y = std::round(y);
    record.actor = int(textsUsed);
    // Labels of other kinds and of the pending measurement are recorded as well, but without a
    // source and with editable left false.
    if (editableOf && !highlighted && editableOf->kind == MeasurementKind::SingleEdge) {
        const Entity* e = entity(editableOf->source);
        record.source = editableOf->source;
        record.caption = caption;
        record.edge = editableOf->edge;
        record.valueCode = valueCode;
        // A copy of the edge, so the record keeps the geometry that was measured even if the
        // entity's edges are replaced later.
        record.measuredEdge = e->edges[std::size_t(editableOf->edge)].edge;
        record.value = value;
        record.editable = true;
    }
    labelRecords.push_back(record);
    ++textsUsed;
}

// Finds nothing in 3-D mode, while a measurement is being built, or when the position has no
// display point. The label is returned as a copy, so it stays usable after the next redraw clears
// the records.
std::optional<DimensionOverlay::Label> DimensionOverlay::labelAt(QPointF pos) const
{
    double px = 0.0, py = 0.0;
    if (!enabled || spatialMode || pending || !displayPoint(pos, px, py))
        return std::nullopt;
    const double grow = 4.0 * scale;
    for (const Label& label : labelRecords) {
        if (!label.editable || label.actor < 0)
            continue;
        vtkTextActor* actor = textPool[std::size_t(label.actor)];
        if (!actor->GetVisibility())
            continue;
        double size[2] = {0.0, 0.0};
        // Asks for the size of the text as rendered, since the records hold only its centre.
        actor->GetSize(renderer, size);
        // Half the size on each side plus the margin. A 60 by 16 label centred at (200, 100) with
        // scale 1 is hit from 166 to 234 across and from 88 to 112 in height. Where labels
        // overlap, the one drawn first wins.
        if (std::abs(px - label.x) <= size[0] / 2.0 + grow &&
            std::abs(py - label.y) <= size[1] / 2.0 + grow)
            return label;
    }
    return std::nullopt;
}
