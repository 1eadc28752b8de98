// The dimension overlay's model: measured entities, validity, anchors, pair distances, placing
// and the project-file form. Runs without a renderer.
#include "geometry/window/dimensionoverlay.h"

#include "geometry/ops/ellipse.h"

#include <vtkActor.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

using vrix::geometry::EdgeKind;
using vrix::geometry::Point3;
using vrix::geoview::MeasurementKind;
namespace g = vrix::geometry;

namespace {

bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Compares the weights with the first one, since equal weights cancel out: {2, 2, 2} is not
// rational, {1, 0.7, 1} is. An edge without weights gives false.
bool isRational(const g::Edge& edge)
{
    return std::any_of(edge.weights.begin(), edge.weights.end(),
                       [&](double w) { return std::abs(w - edge.weights.front()) > 1e-12; });
}

// For parallel or zero vectors the zero vector is returned instead of dividing by zero;
// isInSketchPlane then rejects every measurement.
Point3 unitNormal(Point3 u, Point3 v)
{
    const Point3 n = g::cross(u, v);
    const double length = g::magnitude(n);
    return length > 0.0 ? g::scale(n, 1.0 / length) : n;
}

}  // namespace

bool DimensionOverlay::isMeasurable(const Edge& edge)
{
    if (edge.kind == EdgeKind::Line || edge.kind == EdgeKind::Arc ||
        edge.kind == EdgeKind::Circle)
        return true;
    if (edge.kind != EdgeKind::BSpline)
        return false;
    const Point3 start = edge.valueAt(0.0);
    const Point3 end = edge.valueAt(1.0);
    // An open spline can be measured from end to end. When the ends meet within 1e-7, the spline
    // qualifies only if it is recognised as an ellipse.
    if (g::magnitude(g::subtract(end, start)) > 1e-7)
        return true;
    Point3 centre, major, minor;
    return g::ellipseFromSpline(edge, centre, major, minor);
}

void DimensionOverlay::setEdges(const QString& name, const std::vector<Edge>& edges)
{
    Entity& entry = entityMap[name];
    entry.edges.clear();
    for (const Edge& edge : edges) {
        // Invalid edges take no slot, so a measurement's edge index counts valid edges only.
        if (!g::isValid(edge))
            continue;
        MeasuredEdge measured{edge, {}};
        // An edge that cannot be measured keeps its slot with empty samples. Indexes of later
        // edges stay right, and isMeasurementValid refuses the empty one.
        if (isMeasurable(edge))
            measured.samples = edge.sample(kEdgeSampling);
        entry.edges.push_back(std::move(measured));
    }
    // Runs after the edges are replaced, so the pending measurement is checked against the new
    // ones and survives if it still fits.
    dropPendingIf(name, true);
    redraw();
}

void DimensionOverlay::setSurface(const QString& name, g::SolidMesh mesh, bool closedSolid)
{
    Entity& entry = entityMap[name];
    entry.closedSolid = closedSolid ? 1 : 0;
    // Face meshes and pair distances are derived from the old mesh and would be stale. The pair
    // cache is emptied as a whole, including pairs that do not involve this entity.
    entry.faceMeshes.clear();
    if (mesh.triangles.empty())
        entry.mesh.reset();
    else
        entry.mesh = std::make_shared<const g::SolidMesh>(std::move(mesh));
    pairCache.clear();
    dropPendingIf(name, true);
    redraw();
}

void DimensionOverlay::setBody(const QString& name, std::vector<double> faceAreas,
                               std::vector<Point3> faceCentres, double volume, Point3 centroid)
{
    Entity& entry = entityMap[name];
    entry.faceAreas = std::move(faceAreas);
    entry.faceCentres = std::move(faceCentres);
    entry.volume = volume;
    entry.centroid = centroid;
    dropPendingIf(name, true);
    redraw();
}

void DimensionOverlay::setPickActor(const QString& name, vtkActor* actor)
{
    entityMap[name].pickActor = actor;
}

void DimensionOverlay::setEntityVisible(const QString& name, bool visible)
{
    auto it = entityMap.find(name);
    if (it == entityMap.end())
        return;
    it->visible = visible;
    // Hiding drops the pending measurement even if its data is still valid. Placed ones stay in
    // the list and fail the visibleOnly check until the entity is shown again.
    if (!visible)
        dropPendingIf(name, false);
    redraw();
}

void DimensionOverlay::renameEntity(const QString& oldName, const QString& newName)
{
    auto it = entityMap.find(oldName);
    if (it == entityMap.end() || oldName == newName || newName.isEmpty())
        return;
    // Copied before the erase, which invalidates the iterator. An entity already stored under
    // newName is replaced by the insert below.
    Entity moved = *it;
    entityMap.erase(it);
    entityMap.insert(newName, moved);
    pairCache.clear();
    // Measurements refer to entities by name, so both sides of each placed and pending one must
    // follow, or they would lose their geometry.
    auto follow = [&](Measurement& m) {
        if (m.source == oldName)
            m.source = newName;
        if (m.otherSource == oldName)
            m.otherSource = newName;
    };
    for (Measurement& m : placed)
        follow(m);
    if (pending)
        follow(*pending);
    if (hover.name == oldName)
        hover.name = newName;
    redraw();
}

// Placed measurements of the entity are not deleted. They count as invalid while the name is
// absent and work again if it returns with matching data.
void DimensionOverlay::removeEntity(const QString& name)
{
    if (!entityMap.remove(name))
        return;
    pairCache.clear();
    dropPendingIf(name, false);
    redraw();
}

void DimensionOverlay::clear()
{
    entityMap.clear();
    pairCache.clear();
    placed.clear();
    resetPending();
    redraw();
}

void DimensionOverlay::setUnits(double metresPerUnit, const QString& label)
{
    unitFactor = metresPerUnit;
    unit = label;
    redraw();
}

void DimensionOverlay::setView(Point3 origin, Point3 u, Point3 v, bool spatial, bool enabledFlag,
                               double uiScale, int widgetWidth, int widgetHeight)
{
    // Compared before spatialMode is overwritten: a measurement begun in one mode does not carry
    // over into the other.
    if (spatial != spatialMode || !enabledFlag)
        resetPending();
    frameOrigin = origin;
    frameU = u;
    frameV = v;
    spatialMode = spatial;
    enabled = enabledFlag;
    // Zero, negative, infinite and NaN scales fall back to 1.0.
    scale = uiScale > 0.0 && std::isfinite(uiScale) ? uiScale : 1.0;
    widgetW = widgetWidth;
    widgetH = widgetHeight;
}

const DimensionOverlay::Entity* DimensionOverlay::entity(const QString& name) const
{
    auto it = entityMap.constFind(name);
    return it == entityMap.constEnd() ? nullptr : &*it;
}

// The second source counts only for the two pair kinds. With onlyWhenInvalid set, a measurement
// that still fits the current data is kept, whatever its visibility.
void DimensionOverlay::dropPendingIf(const QString& name, bool onlyWhenInvalid)
{
    if (!pending)
        return;
    const bool second = (pending->kind == MeasurementKind::EdgePair ||
                         pending->kind == MeasurementKind::ShapePair) &&
                        pending->otherSource == name;
    if (pending->source != name && !second)
        return;
    if (!onlyWhenInvalid || !isMeasurementValid(*pending, false))
        resetPending();
}

// Does not redraw; that is left to the caller.
void DimensionOverlay::resetPending()
{
    pending.reset();
    pointerValid = false;
    hover = Hit{};
}

void DimensionOverlay::clearHover()
{
    hover = Hit{};
    redraw();
}

bool DimensionOverlay::isInSketchPlane(const Measurement& m) const
{
    const Point3 n = unitNormal(frameU, frameV);
    // The absolute value accepts a frame facing either way. The product nears 1 only when right
    // and up are perpendicular unit vectors, so a skewed or scaled frame fails. The second test
    // rejects parallel planes more than 1e-7 away.
    return std::abs(g::dot(n, g::cross(m.right, m.up))) > 0.99999999 &&
           std::abs(g::dot(g::subtract(m.origin, frameOrigin), n)) <= 1e-7;
}

bool DimensionOverlay::isEdgeOnPlane(const MeasuredEdge& edge) const
{
    if (spatialMode)
        return true;
    const Point3 n = unitNormal(frameU, frameV);
    // Tests the sample points, and an empty list would pass. edgeAt therefore checks for samples
    // before it calls this.
    return std::all_of(edge.samples.begin(), edge.samples.end(), [&](Point3 p) {
        return std::abs(g::dot(g::subtract(p, frameOrigin), n)) <= 1e-7;
    });
}

// With visibleOnly false, only the existence and size of the measured data count, as needed for
// saving and for the pending measurement. With true, entities must also be shown and, outside
// spatial mode, lie in the sketch plane.
bool DimensionOverlay::isMeasurementValid(const Measurement& m, bool visibleOnly) const
{
    const Entity* first = entity(m.source);
    if (!first || (visibleOnly && !first->visible))
        return false;
    if (visibleOnly && !spatialMode && (m.spatial || !isInSketchPlane(m)))
        return false;

    // Index -1 means the whole body, which needs a closed solid with a positive volume; 0 and up
    // are faces. With six face areas, 0 to 5 are accepted.
    auto measuredSize = [](const Entity& e, int index) {
        if (index == -1)
            return e.closedSolid != 0 && positiveFinite(e.volume);
        return index >= 0 && std::size_t(index) < e.faceAreas.size() &&
               positiveFinite(e.faceAreas[std::size_t(index)]);
    };
    auto edgeAt = [&](const Entity& e, int index) -> const MeasuredEdge* {
        if (index < 0 || std::size_t(index) >= e.edges.size())
            return nullptr;
        const MeasuredEdge& edge = e.edges[std::size_t(index)];
        if (edge.samples.empty() || (visibleOnly && !isEdgeOnPlane(edge)))
            return nullptr;
        return &edge;
    };

    switch (m.kind) {
    case MeasurementKind::ShapePair: {
        const Entity* second = entity(m.otherSource);
        if (!second || (visibleOnly && !second->visible) || !first->mesh || !second->mesh)
            return false;
        return measuredSize(*first, m.edge) && measuredSize(*second, m.otherEdge);
    }
    // The volume is checked without asking for closedSolid, unlike the whole-body case of a pair.
    case MeasurementKind::BodyVolume:
        return positiveFinite(first->volume) && g::isFinite(first->centroid);
    case MeasurementKind::FaceArea:
        return m.edge >= 0 && std::size_t(m.edge) < first->faceAreas.size() &&
               std::size_t(m.edge) < first->faceCentres.size() &&
               positiveFinite(first->faceAreas[std::size_t(m.edge)]) &&
               g::isFinite(first->faceCentres[std::size_t(m.edge)]);
    case MeasurementKind::SingleEdge: return edgeAt(*first, m.edge) != nullptr;
    case MeasurementKind::EdgePair: {
        const MeasuredEdge* edge = edgeAt(*first, m.edge);
        if (!edge || edge->edge.kind != EdgeKind::Line)
            return false;
        const Entity* second = entity(m.otherSource);
        if (!second || (visibleOnly && !second->visible))
            return false;
        const MeasuredEdge* other = edgeAt(*second, m.otherEdge);
        return other && other->edge.kind == EdgeKind::Line;
    }
    default: return false;
    }
}

std::optional<vrix::geoview::EdgePairGeometry>
DimensionOverlay::edgePairGeometry(const Measurement& m) const
{
    // Checks the indexes itself, because anchorPoint calls it without checking the measurement
    // first.
    const Entity* first = entity(m.source);
    const Entity* second = entity(m.otherSource);
    if (!first || !second || m.edge < 0 || m.otherEdge < 0 ||
        std::size_t(m.edge) >= first->edges.size() ||
        std::size_t(m.otherEdge) >= second->edges.size())
        return std::nullopt;
    return vrix::geoview::edgePairGeometry(first->edges[std::size_t(m.edge)].edge,
                                           second->edges[std::size_t(m.otherEdge)].edge,
                                           m.firstFraction, m.secondFraction);
}

// Falls back to the measurement's stored origin whenever the entity, index or computed geometry is
// absent. It is not const, because a shape pair may fill the distance cache.
Point3 DimensionOverlay::anchorPoint(const Measurement& m)
{
    const Entity* e = entity(m.source);
    if (!e)
        return m.origin;
    switch (m.kind) {
    case MeasurementKind::EdgePair: {
        const auto pair = edgePairGeometry(m);
        return pair ? pair->vertex : m.origin;
    }
    case MeasurementKind::ShapePair: {
        const auto distance = pairDistance(m);
        // Halfway between the closest points: (0,0,0) and (0.2,0,0) give (0.1,0,0).
        return distance ? g::scale(g::add(distance->first, distance->second), 0.5) : m.origin;
    }
    case MeasurementKind::FaceArea:
        return m.edge >= 0 && std::size_t(m.edge) < e->faceCentres.size()
                   ? e->faceCentres[std::size_t(m.edge)]
                   : m.origin;
    case MeasurementKind::BodyVolume: return e->centroid;
    default: break;
    }
    if (m.edge < 0 || std::size_t(m.edge) >= e->edges.size())
        return m.origin;
    const Edge& edge = e->edges[std::size_t(m.edge)].edge;
    if (edge.kind == EdgeKind::Arc || edge.kind == EdgeKind::Circle)
        return edge.center;
    Point3 centre, major, minor;
    if (edge.kind == EdgeKind::BSpline && g::ellipseFromSpline(edge, centre, major, minor))
        return centre;
    // A rational spline that is no ellipse is anchored at the middle of its chord; other splines
    // and lines use the curve point at parameter 0.5.
    if (edge.kind == EdgeKind::BSpline && isRational(edge))
        return g::scale(g::add(edge.valueAt(0.0), edge.valueAt(1.0)), 0.5);
    return edge.valueAt(0.5);
}

// Gives the whole mesh for -1, otherwise the triangles of one face as a small mesh of their own.
// The result is kept with the entity until setSurface replaces the mesh.
DimensionOverlay::MeshPtr DimensionOverlay::faceMesh(const QString& name, int face)
{
    auto it = entityMap.find(name);
    if (it == entityMap.end() || !it->mesh)
        return nullptr;
    if (face == -1)
        return it->mesh;
    if (auto cached = it->faceMeshes.find(face); cached != it->faceMeshes.end())
        return cached->second;
    const g::SolidMesh& whole = *it->mesh;
    g::SolidMesh part;
    std::unordered_map<std::uint64_t, std::uint64_t> renumbered;
    for (std::size_t t = 0; t < whole.triangles.size(); ++t) {
        if (t >= whole.face_index.size() || whole.face_index[t] != face)
            continue;
        g::Triangle triangle{};
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t old = whole.triangles[t][std::size_t(k)];
            // Vertices are numbered in order of first use: triangles (7,9,12) and (9,12,15) become
            // (0,1,2) and (1,2,3). The size passed in is the index the vertex gets if it is new,
            // so the push must follow at once.
            auto [slot, added] = renumbered.try_emplace(old, part.vertices.size());
            if (added)
                part.vertices.push_back(whole.vertices[old]);
            triangle[std::size_t(k)] = slot->second;
        }
        part.triangles.push_back(triangle);
        part.face_index.push_back(face);
    }
    MeshPtr result = part.triangles.empty() ? nullptr
                                            : std::make_shared<const g::SolidMesh>(std::move(part));
    // A null result for a face without triangles is stored too, so the mesh is not scanned again
    // for it.
    it->faceMeshes[face] = result;
    return result;
}

std::optional<g::ClosestPoints> DimensionOverlay::pairDistance(const Measurement& m)
{
    // Keyed by names and indexes, not by mesh, so whatever changes a mesh or a name must clear the
    // cache.
    const PairKey key{m.source, m.edge, m.otherSource, m.otherEdge};
    if (auto cached = pairCache.find(key); cached != pairCache.end())
        return cached->second;
    const MeshPtr first = faceMesh(m.source, m.edge);
    const MeshPtr second = faceMesh(m.otherSource, m.otherEdge);
    if (!first || !second)
        return std::nullopt;
    // A whole closed body counts as solid: a shape inside it touches it.
    auto solid = [&](const QString& name, int index) {
        const Entity* e = entity(name);
        return index == -1 && e && e->closedSolid != 0;
    };
    const auto result = g::minimumDistance(*first, *second, solid(m.source, m.edge),
                                           solid(m.otherSource, m.otherEdge));
    // Only a found distance is cached; a failed one is computed again on the next call.
    if (result)
        pairCache[key] = result;
    return result;
}

bool DimensionOverlay::place(const Measurement& m)
{
    if (!isMeasurementValid(m, true))
        return false;
    for (Measurement& existing : placed) {
        // A spatial and an in-plane dimension of the same items can exist side by side. Only one
        // of the current mode is overwritten, so placing it again moves it instead of adding a
        // second.
        const bool sameMode =
            spatialMode ? existing.spatial : (!existing.spatial && isInSketchPlane(existing));
        if (sameMode && vrix::geoview::sameMeasuredItems(existing, m)) {
            existing = m;
            return true;
        }
    }
    placed.push_back(m);
    return true;
}

QJsonArray DimensionOverlay::toJson() const
{
    QJsonArray array;
    // Measurements that lost their geometry are not saved, while those on hidden entities are.
    for (const Measurement& m : placed)
        if (isMeasurementValid(m, false))
            array.append(vrix::geoview::measurementToJson(m));
    return array;
}

void DimensionOverlay::fromJson(const QJsonArray& array)
{
    resetPending();
    placed.clear();
    // Elements that do not parse are skipped. Validity is not checked here, so a dimension may be
    // loaded before its entity is known.
    for (const QJsonValue& element : array)
        if (auto m = vrix::geoview::measurementFromJson(element))
            placed.push_back(*m);
    redraw();
}
