// The dimension overlay under the pointer: picking edges, faces and bodies, the label plane,
// and the hover and click steps that build and place measurements.
#include "geometry/window/dimensionoverlay.h"

#include "geometry/window/displayprojection.h"
#include "geometry/window/shapepolydata.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

using vrix::geometry::EdgeKind;
using vrix::geometry::Point3;
using vrix::geoview::MeasurementKind;
namespace g = vrix::geometry;

namespace {

bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

}  // namespace

bool DimensionOverlay::widgetUsable() const
{
    if (!renderer || !renderer->GetRenderWindow() || widgetW <= 0 || widgetH <= 0)
        return false;
    const int* size = renderer->GetRenderWindow()->GetActualSize();
    return size[0] > 0 && size[1] > 0;
}

// Device pixels per widget unit, taken from the width alone: a window 1600 pixels wide under an
// 800 wide widget gives 2. An unusable widget gives 1.
double DimensionOverlay::pixelRatio() const
{
    if (!widgetUsable())
        return 1.0;
    return double(renderer->GetRenderWindow()->GetActualSize()[0]) / double(widgetW);
}

bool DimensionOverlay::displayPoint(QPointF pos, double& x, double& y) const
{
    if (!widgetUsable())
        return false;
    const int* size = renderer->GetRenderWindow()->GetActualSize();
    x = pos.x() * size[0] / widgetW;
    // Widget y grows downwards and display y upwards, hence the flip. With widgetH 600 and a
    // window 1200 high, y = 0 becomes 1198 and y = 599 becomes 0.
    y = (widgetH - 1 - pos.y()) * size[1] / widgetH;
    return true;
}

// Projects the samples of visible edges on the plane to the display and keeps the nearest segment
// within reach that is not hidden.
std::optional<DimensionOverlay::Hit> DimensionOverlay::pickEdge(QPointF pos)
{
    double px = 0.0, py = 0.0;
    if (!enabled || !displayPoint(pos, px, py))
        return std::nullopt;
    const double r = pixelRatio();
    const vrix::geoview::DisplayProjection project(renderer);

    // In 3-D mode an edge behind a shape is not offered.
    Point3 towardsViewer;
    double pixelWorld = 0.0;
    if (spatialMode) {
        picker->InitializePickList();
        picker->SetTolerance(1e-7);
        for (const Entity& e : std::as_const(entityMap))
            if (e.visible && e.pickActor)
                picker->AddPickList(e.pickActor);
        vtkCamera* camera = renderer->GetActiveCamera();
        const double* n = camera->GetViewPlaneNormal();
        towardsViewer = {n[0], n[1], n[2]};
        // Half the visible world height: the parallel scale itself, or distance times the tangent
        // of half the view angle, where pi / 360 halves the degrees and turns them into radians.
        // Parallel scale 1 in a 1000 pixel high window makes pixelWorld 0.002.
        const double h = camera->GetParallelProjection()
                             ? camera->GetParallelScale()
                             : camera->GetDistance() *
                                   std::tan(camera->GetViewAngle() * M_PI / 360.0);
        const int height = renderer->GetRenderWindow()->GetActualSize()[1];
        pixelWorld = 2.0 * h / std::max(1, height);
    }
    // A point with a depth outside 0 to 1 is clipped and counts as hidden in both modes. A pick
    // that hits nothing means that nothing covers the point.
    auto hidden = [&](Point3 world) {
        double d[3];
        project(world, d);
        if (d[2] < 0.0 || d[2] > 1.0)
            return true;
        if (!spatialMode)
            return false;
        if (picker->GetPickList()->GetNumberOfItems() == 0 ||
            !picker->Pick(d[0], d[1], 0.0, renderer))
            return false;
        const double* hit = picker->GetPickPosition();
        const Point3 behind = g::subtract(world, {hit[0], hit[1], hit[2]});
        // The view plane normal points to the viewer, so a negative product means the point lies
        // behind the surface that was hit. An edge usually lies on such a surface itself, and
        // three pixels of slack keep small depth differences from hiding it: with pixelWorld 0.002
        // the limit is -0.006.
        return g::dot(behind, towardsViewer) < -3.0 * pixelWorld;
    };

    std::optional<Hit> best;
    double bestDistance = 8.0 * r;
    std::vector<std::array<double, 3>> screen;
    for (auto it = entityMap.cbegin(); it != entityMap.cend(); ++it) {
        if (!it->visible)
            continue;
        for (std::size_t i = 0; i < it->edges.size(); ++i) {
            const MeasuredEdge& edge = it->edges[i];
            if (edge.samples.size() < 2 || !isEdgeOnPlane(edge))
                continue;
            screen.resize(edge.samples.size());
            for (std::size_t k = 0; k < edge.samples.size(); ++k)
                project(edge.samples[k], screen[k].data());
            for (std::size_t k = 0; k + 1 < screen.size(); ++k) {
                const double ax = screen[k][0], ay = screen[k][1];
                const double dx = screen[k + 1][0] - ax, dy = screen[k + 1][1] - ay;
                const double lengthSquared = dx * dx + dy * dy;
                // Parameter of the segment point nearest the pointer, clamped to the ends. A
                // segment seen end-on has no length on the display, and its middle is used instead
                // of dividing by zero.
                const double t =
                    lengthSquared > 0.0
                        ? std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0, 1.0)
                        : 0.5;
                const double distance = std::hypot(ax + t * dx - px, ay + t * dy - py);
                // Distance is tested before hidden because that may run a pick. bestDistance
                // shrinks only for a candidate that passes both, so a hidden edge cannot shut out
                // a visible one farther away.
                if (distance >= bestDistance)
                    continue;
                const Point3 world =
                    g::add(edge.samples[k],
                           g::scale(g::subtract(edge.samples[k + 1], edge.samples[k]), t));
                if (hidden(world))
                    continue;
                bestDistance = distance;
                // The fraction runs over sample intervals, not length: with 5 samples, k = 1 and t
                // = 0.5 give 1.5 / 4 = 0.375.
                best = Hit{it.key(), int(i), 0,
                           (double(k) + t) / double(edge.samples.size() - 1)};
            }
        }
    }
    return best;
}

// Takes the first surface under the pointer and maps its actor back to an entity; in 2-D mode it
// finds nothing. The kind numbers 3 and 2 are compared with MeasurementKind::BodyVolume and
// FaceArea in couldComplete, so they have to agree with that enum.
std::optional<DimensionOverlay::Hit> DimensionOverlay::pickFaceOrBody(QPointF pos, bool bodies)
{
    double px = 0.0, py = 0.0;
    if (!enabled || !spatialMode || !displayPoint(pos, px, py))
        return std::nullopt;
    picker->InitializePickList();
    picker->SetTolerance(1e-7);
    for (const Entity& e : std::as_const(entityMap))
        if (e.visible && e.pickActor && e.pickActor->GetVisibility())
            picker->AddPickList(e.pickActor);
    if (picker->GetPickList()->GetNumberOfItems() == 0 || !picker->Pick(px, py, 0.0, renderer))
        return std::nullopt;
    vtkActor* actor = picker->GetActor();
    for (auto it = entityMap.cbegin(); it != entityMap.cend(); ++it) {
        if (!actor || it->pickActor != actor)
            continue;
        if (bodies)
            return positiveFinite(it->volume) ? std::optional<Hit>(Hit{it.key(), -1, 3, 0.5})
                                              : std::nullopt;
        vtkDataSet* data = actor->GetMapper() ? actor->GetMapper()->GetInput() : nullptr;
        vtkDataArray* faces =
            data ? data->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray) : nullptr;
        const vtkIdType cell = picker->GetCellId();
        if (!faces || cell < 0 || cell >= faces->GetNumberOfTuples())
            return std::nullopt;
        const int face = int(faces->GetTuple1(cell));
        if (face < 0 || std::size_t(face) >= it->faceAreas.size() ||
            !positiveFinite(it->faceAreas[std::size_t(face)]))
            return std::nullopt;
        return Hit{it.key(), face, 2, 0.5};
    }
    return std::nullopt;
}

// Runs a ray from the near to the far clipping plane through the pointer and intersects it with
// the plane through origin spanned by right and up. From z = 10 to z = -10 with a plane at z = 0,
// t is -10 / -20 = 0.5.
std::optional<Point3> DimensionOverlay::projectToLabelPlane(QPointF pos, Point3 origin,
                                                            Point3 right, Point3 up) const
{
    double px = 0.0, py = 0.0;
    if (!displayPoint(pos, px, py))
        return std::nullopt;
    Point3 ends[2];
    for (int depth = 0; depth < 2; ++depth) {
        renderer->SetDisplayPoint(px, py, double(depth));
        renderer->DisplayToWorld();
        double w[4];
        renderer->GetWorldPoint(w);
        if (!std::isfinite(w[3]) || std::abs(w[3]) < 1e-15)
            return std::nullopt;
        ends[depth] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
    }
    const Point3 d = g::subtract(ends[1], ends[0]);
    const Point3 n = g::cross(right, up);
    const double along = g::dot(d, n);
    if (std::abs(along) < 1e-12 * g::magnitude(d))
        return std::nullopt;
    const double t = g::dot(g::subtract(origin, ends[0]), n) / along;
    // Written as a negation so that NaN fails too; beyond 0 to 1 the intersection lies outside the
    // clipping range.
    if (!(t >= 0.0 && t <= 1.0))
        return std::nullopt;
    const Point3 hit = g::add(ends[0], g::scale(d, t));
    if (!g::isFinite(hit))
        return std::nullopt;
    return hit;
}

// A pending face or body pairs with a face or body of another entity, and a face also with a
// different face of its own entity. With face 2 of A pending, face 3 of A fits, but face 2 and
// body A do not. A pending pair is already complete and accepts nothing.
bool DimensionOverlay::couldComplete(const Hit& h) const
{
    if (!pending || h.name.isEmpty())
        return false;
    const int kind = pending->kind;
    if (kind == MeasurementKind::FaceArea || kind == MeasurementKind::BodyVolume) {
        if (h.kind != MeasurementKind::FaceArea && h.kind != MeasurementKind::BodyVolume)
            return false;
        return h.name != pending->source ||
               (h.kind == MeasurementKind::FaceArea && kind == MeasurementKind::FaceArea &&
                h.index != pending->edge);
    }
    return kind == MeasurementKind::SingleEdge && h.kind == 0;
}

DimensionOverlay::Hit DimensionOverlay::pendingAsHit() const
{
    Hit h{pending->source, pending->edge, pending->kind, 0.5};
    if (pending->kind == MeasurementKind::EdgePair)
        h.kind = MeasurementKind::SingleEdge;
    else if (pending->kind == MeasurementKind::ShapePair)
        h.kind = pending->edge == -1 ? MeasurementKind::BodyVolume : MeasurementKind::FaceArea;
    return h;
}

QString DimensionOverlay::hoverAt(QPointF pos, std::optional<Point3> pointer, bool ctrl)
{
    std::optional<Hit> picked;
    if (ctrl && spatialMode) {
        picked = pickFaceOrBody(pos, true);
    } else {
        picked = pickEdge(pos);
        if (!picked)
            picked = pickFaceOrBody(pos, false);
    }
    hover = picked.value_or(Hit{});
    if (pending && !couldComplete(hover))
        hover = pendingAsHit();

    if (!spatialMode) {
        pointerValid = pointer.has_value();
        if (pointer)
            pointerPoint = *pointer;
    } else {
        std::optional<Point3> point;
        if (pending) {
            point = projectToLabelPlane(pos, pending->origin, pending->right, pending->up);
            // After the camera has turned, the stored label plane can be edge-on or out of range.
            // The plane is then rebuilt through the anchor with the current frame axes and tried
            // once more.
            if (!point && isMeasurementValid(*pending, true)) {
                pending->origin = anchorPoint(*pending);
                pending->right = frameU;
                pending->up = frameV;
                point = projectToLabelPlane(pos, pending->origin, pending->right, pending->up);
            }
        } else if (!hover.name.isEmpty()) {
            // With nothing pending, a temporary measurement supplies the anchor of the hovered
            // item, so the first click in 3-D mode can have a valid pointer point too.
            Measurement item;
            item.source = hover.name;
            item.edge = hover.index;
            item.kind = hover.kind;
            if (isMeasurementValid(item, true))
                point = projectToLabelPlane(pos, anchorPoint(item), frameU, frameV);
        }
        pointerValid = point.has_value();
        if (point)
            pointerPoint = *point;
    }

    if (pending && pointerValid && isMeasurementValid(*pending, true)) {
        // The offsets are components along right and up, which work as coordinates only for unit
        // vectors at right angles. Anchor (2, 1, 0) and pointer (5, 3, 0) with the x and y axes
        // give 3 and 2.
        const Point3 offset = g::subtract(pointerPoint, anchorPoint(*pending));
        pending->offsetU = g::dot(offset, pending->right);
        pending->offsetV = g::dot(offset, pending->up);
    }
    redraw();
    if (const auto label = labelAt(pos))
        return label->source;
    return hover.name;
}

// The first click makes the hovered item pending, a second may extend it to a pair, and one that
// adds nothing places it. The result is true only when place succeeds.
bool DimensionOverlay::clickAt(QPointF pos, std::optional<Point3> pointer, bool ctrl)
{
    if (!enabled)
        return false;
    hoverAt(pos, pointer, ctrl);
    if (spatialMode && !pointerValid)
        return false;

    if (!pending) {
        if (hover.name.isEmpty())
            return false;
        Measurement m;
        m.source = hover.name;
        m.edge = hover.index;
        m.kind = hover.kind;
        m.firstFraction = hover.fraction;
        m.right = frameU;
        m.up = frameV;
        m.spatial = spatialMode;
        m.origin = spatialMode ? anchorPoint(m) : frameOrigin;
        pending = m;
        redraw();
        return false;
    }

    Measurement m = *pending;
    const bool shapeItem = m.kind == MeasurementKind::FaceArea ||
                           m.kind == MeasurementKind::BodyVolume;
    if (spatialMode && shapeItem && couldComplete(hover)) {
        Measurement pair = m;
        pair.kind = MeasurementKind::ShapePair;
        pair.spatial = true;
        pair.otherSource = hover.name;
        pair.otherEdge = hover.kind == MeasurementKind::BodyVolume ? -1 : hover.index;
        // A rejected pair leaves the pending item unchanged, and the click is used up without
        // placing the single measurement.
        if (isMeasurementValid(pair, true) && pairDistance(pair)) {
            pair.origin = anchorPoint(pair);
            pending = pair;
        }
        redraw();
        return false;
    }

    // The same edge again, or an edge that is not a line, falls through and places the single
    // measurement.
    if (m.kind == MeasurementKind::SingleEdge && couldComplete(hover) &&
        (hover.name != m.source || hover.index != m.edge)) {
        const Entity* first = entity(m.source);
        const Entity* second = entity(hover.name);
        auto isLine = [](const Entity* e, int index) {
            return e && index >= 0 && std::size_t(index) < e->edges.size() &&
                   e->edges[std::size_t(index)].edge.kind == EdgeKind::Line;
        };
        if (isLine(first, m.edge) && isLine(second, hover.index)) {
            m.kind = MeasurementKind::EdgePair;
            m.otherSource = hover.name;
            m.otherEdge = hover.index;
            m.secondFraction = hover.fraction;
            if (spatialMode)
                m.origin = anchorPoint(m);
            pending = m;
            redraw();
            return false;
        }
    }

    const bool placedNow = place(m);
    // The pending measurement is dropped even when place refuses it.
    resetPending();
    redraw();
    return placedNow;
}
