// The store's project arrays (points, edges, surfaces, solids) and the slots that take the
// record lists of the geometry controller.
#include "geometry/model/geostore.h"
#include "geometry/model/nativejson.h"
#include "platform/parts.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace vrix::geometry;

namespace {

gp_Pnt toPnt(const Point3& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

bool within(const Point3& a, const Point3& b, double tolerance)
{
    return magnitude(subtract(a, b)) <= tolerance;
}

// Works on its own copy of the object and overwrites any "name" or "visible" already in it, so the
// store's values are the ones written.
QJsonObject named(QJsonObject object, const QString& name, bool visible)
{
    object.insert("name", name);
    object.insert("visible", visible);
    return object;
}

}  // namespace

// Writers.

QJsonArray geoStore::pointsToJson() const
{
    QJsonArray out;
    for (auto it = storedPoints.cbegin(); it != storedPoints.cend(); ++it)
        out.append(named(QJsonObject{{"x", it->x}, {"y", it->y}, {"z", it->z}}, it.key(),
                         isGeometryVisible(it.key())));
    return out;
}

QJsonArray geoStore::edgesToJson() const
{
    QJsonArray out;
    for (auto it = storedEdges.cbegin(); it != storedEdges.cend(); ++it)
        out.append(named(edgeToJson(it.value()), it.key(), isGeometryVisible(it.key())));
    return out;
}

QJsonArray geoStore::surfacesToJson() const
{
    QJsonArray out;
    for (auto it = storedSurfaces.cbegin(); it != storedSurfaces.cend(); ++it) {
        QJsonObject object =
            named(surfaceToJson(it.value()), it.key(), isGeometryVisible(it.key()));
        // The list is written only for surfaces that have one; loadSurfaceJson treats a missing
        // list as no sketch edges.
        const auto edges = surfaceSketchEdges.constFind(it.key());
        if (edges != surfaceSketchEdges.cend())
            object.insert("sketch_edges", QJsonArray::fromStringList(edges.value()));
        out.append(object);
    }
    return out;
}

QJsonObject geoStore::SolidJson::get()
{
    // The lock is held during the conversion, so when several threads ask at once, one converts
    // and the others wait for its result. Later calls only copy the finished object.
    const std::lock_guard lock(mutex);
    if (!json)
        json = solidToJson(solid);
    return *json;
}

std::shared_ptr<geoStore::SolidJson> geoStore::solidJsonSlot(const QString& name) const
{
    const auto solid = storedSolids.constFind(name);
    if (solid == storedSolids.cend())
        return nullptr;
    // Creates the holder without converting anything; the cost falls on the first get(). Shared
    // ownership lets a caller keep using the holder after the cache has let go of it.
    std::shared_ptr<SolidJson>& slot = solidDerivedCache[name].json;
    if (!slot)
        slot = std::make_shared<SolidJson>(solid.value());
    return slot;
}

QJsonObject geoStore::solidJson(const QString& name) const
{
    const std::shared_ptr<SolidJson> slot = solidJsonSlot(name);
    return slot ? slot->get() : QJsonObject();
}

std::shared_ptr<const EdgePolylines> geoStore::solidEdges(const QString& name) const
{
    const auto solid = storedSolids.constFind(name);
    if (solid == storedSolids.cend())
        return nullptr;
    auto& edges = solidDerivedCache[name].edges;
    // The work object is created once per cache entry, so later calls for the same solid reuse its
    // polylines. An unknown name gives a null pointer.
    if (!edges)
        edges = std::make_shared<vrix::platform::ClaimedWork<SharedPolylines>>(
            [&solid] {
                return std::make_shared<const EdgePolylines>(
                    solidEdgePolylines(*solid, vrix::platform::runInParts));
            });
    return edges->get();
}

SolidBounds geoStore::solidBounds(const QString& name) const
{
    const auto solid = storedSolids.constFind(name);
    // An unknown solid gives an inverted box, with 1e300 in the first corner and -1e300 in the
    // second. Merging it into another box by minimum and maximum changes nothing, but its extent
    // must not be used as a size.
    if (solid == storedSolids.cend())
        return {{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    std::optional<SolidBounds>& bounds = solidDerivedCache[name].bounds;
    if (!bounds)
        bounds = boundingBox(*solid);
    return *bounds;
}

QJsonArray geoStore::solidsToJson() const
{
    // Builds the deferred writer and runs it at once, so both ways of writing share one path.
    return solidsToJsonLater()();
}

// Splits the writing in two. Names, visibility and holders are collected now, and the returned
// function does the expensive conversion from these alone, without reading the store. Renames or
// visibility changes made between the two steps do not show in the output.
std::function<QJsonArray()> geoStore::solidsToJsonLater() const
{
    struct Entry {
        QString name;
        bool visible;
        std::shared_ptr<SolidJson> json;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(storedSolids.size()));
    for (auto it = storedSolids.cbegin(); it != storedSolids.cend(); ++it)
        entries.push_back({it.key(), isGeometryVisible(it.key()), solidJsonSlot(it.key())});
    return [entries = std::move(entries)] {
        QJsonArray out;
        for (const Entry& entry : entries)
            out.append(named(entry.json->get(), entry.name, entry.visible));
        return out;
    };
}

// Readers: the first element of a name wins, also against entities read before; an element
// that does not read is skipped, and its position returned.

template <typename Read>
QList<qsizetype> geoStore::loadArray(const QJsonArray& array, Read read)
{
    QList<qsizetype> skipped;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // An element that is not an object becomes an empty one here, has no name and is skipped
        // by the next test.
        const QJsonObject object = array.at(i).toObject();
        const QString name = object.value("name").toString().trimmed();
        // Names are shared by all kinds of geometry, since hasName is asked whatever array is
        // being read. For new names A, B, A the returned list is [2].
        if (name.isEmpty() || hasName(name)) {
            skipped.append(i);
            continue;
        }
        read(name, object);
        // The reader returns no status: it simply stores nothing when a record is bad, and the
        // missing name reveals that. A new reader has to keep to this, and anything else it writes
        // under the name must be removed here.
        if (!hasName(name)) {
            // Nothing of a record the store refused stays behind.
            visibilityFlags.remove(name);
            surfaceSketchEdges.remove(name);
            skipped.append(i);
        }
    }
    return skipped;
}

QList<qsizetype> geoStore::loadPointJson(const QJsonArray& points)
{
    return loadArray(points, [this](const QString& name, const QJsonObject& o) {
        const QJsonValue x = o.value("x"), y = o.value("y"), z = o.value("z");
        // Without the type test a missing or textual coordinate would silently read as 0 and move
        // the point.
        if (!x.isDouble() || !y.isDouble() || !z.isDouble())
            return;
        const Point3 p{x.toDouble(), y.toDouble(), z.toDouble()};
        if (!isFinite(p))
            return;
        // The flag is set before the point is loaded, so it is in place while loadPoint runs;
        // loadArray takes it back if the point is refused. Records without a flag are visible.
        visibilityFlags.insert(name, o.value("visible").toBool(true));
        loadPoint(name, p);
    });
}

QList<qsizetype> geoStore::loadEdgeJson(const QJsonArray& edges)
{
    return loadArray(edges, [this](const QString& name, const QJsonObject& o) {
        Edge edge;
        if (!edgeFromJson(o, edge))
            return;
        visibilityFlags.insert(name, o.value("visible").toBool(true));
        loadEdge(name, edge);
    });
}

QList<qsizetype> geoStore::loadSurfaceJson(const QJsonArray& surfaces)
{
    return loadArray(surfaces, [this](const QString& name, const QJsonObject& o) {
        Surface surface;
        if (!surfaceFromJson(o, surface))
            return;
        QStringList edges;
        for (const QJsonValue& value : o.value("sketch_edges").toArray())
            if (value.isString() && !value.toString().isEmpty())
                edges.append(value.toString());
        // Removing duplicates and sorting makes the list independent of the order in the project:
        // ["e2", "e1", "e2"] becomes ["e1", "e2"].
        edges.removeDuplicates();
        edges.sort(Qt::CaseSensitive);
        // Stored ahead of loadSurface, like the visibility flag, and also taken back by loadArray
        // when the surface is refused.
        if (!edges.isEmpty())
            surfaceSketchEdges.insert(name, edges);
        visibilityFlags.insert(name, o.value("visible").toBool(true));
        loadSurface(name, surface);
    });
}

QList<qsizetype> geoStore::loadSolidJson(const QJsonArray& solids)
{
    return loadArray(solids, [this](const QString& name, const QJsonObject& o) {
        Solid solid;
        if (!solidFromJson(o, solid))
            return;
        visibilityFlags.insert(name, o.value("visible").toBool(true));
        loadSolid(name, solid);
    });
}

// Store slots.

void geoStore::storePoints(const QList<geoPoint>& points)
{
    // The record list is replaced as a whole and every point is loaded again, with no comparison
    // against the old records as there is for lines and curves.
    pointRecords = points;
    for (const geoPoint& p : points)
        loadPoint(p.name, Point3{p.x, p.y, p.z});
}

void geoStore::storeLines(const QList<geoLine>& lines)
{
    // The old list is copied before it is replaced, because the loop compares each line with its
    // former end points.
    const QList<geoLine> previous = lineRecords;
    lineRecords = lines;
    for (const geoLine& line : lines) {
        const Point3 a{line.x1, line.y1, line.z1};
        const Point3 b{line.x2, line.y2, line.z2};
        const auto old = std::find_if(previous.cbegin(), previous.cend(),
                                      [&](const geoLine& l) { return l.name == line.name; });
        // A line whose ends both moved by at most 1e-7 is left alone, provided its shape is still
        // stored; if the shape is gone, it is built again. The ends are compared in order, so a
        // reversed line counts as changed.
        if (old != previous.cend() && storedShapes.contains(line.name) &&
            within(a, Point3{old->x1, old->y1, old->z1}, 1e-7) &&
            within(b, Point3{old->x2, old->y2, old->z2}, 1e-7))
            continue;
        // A line without length or with a coordinate that is not finite has no edge to build. Its
        // record still stays in lineRecords.
        if (within(a, b, 1e-7) || !isFinite(a) || !isFinite(b))
            continue;
        try {
            BRepBuilderAPI_MakeEdge maker(toPnt(a), toPnt(b));
            if (maker.IsDone())
                addGeometry(line.name, maker.Edge());
        } catch (const Standard_Failure&) {
        }
    }
}

void geoStore::storeArcs(const QList<geoCurve>& arcs)
{
    // The last argument selects the construction in curveRecordEdge, which tests for 5 and 4 and
    // treats any other value as an arc.
    storeCurveRecords(arcRecords, arcs, 3);
}

void geoStore::storeCircles(const QList<geoCurve>& circles)
{
    storeCurveRecords(circleRecords, circles, 4);
}

void geoStore::storeCurves(const QList<geoCurve>& curves)
{
    storeCurveRecords(curveRecords, curves, 5);
}

// `records` is the store's own list for this kind and is replaced by `list`; a copy of its former
// content serves to detect the curves that changed.
void geoStore::storeCurveRecords(QList<geoCurve>& records, const QList<geoCurve>& list, int kind)
{
    const QList<geoCurve> previous = records;
    records = list;
    for (const geoCurve& record : list) {
        const auto old = std::find_if(previous.cbegin(), previous.cend(),
                                      [&](const geoCurve& c) { return c.name == record.name; });
        if (old != previous.cend() && storedShapes.contains(record.name) &&
            within(record.p1, old->p1, 1e-7) && within(record.p2, old->p2, 1e-7) &&
            within(record.p3, old->p3, 1e-7))
            continue;
        const TopoDS_Shape edge = curveRecordEdge(record, kind);
        // A null edge means that the three points do not define the curve. The record is kept in
        // the list, but no geometry is added for it.
        if (!edge.IsNull() && !record.name.isEmpty())
            addGeometry(record.name, edge);
    }
}

// Builds an edge from three points, whose meaning depends on the kind. For kind 5 the curve
// follows p1, p2 and p3; otherwise p1 is the centre and p2 and p3 lie on the circle. A null shape
// reports every failure.
TopoDS_Shape geoStore::curveRecordEdge(const geoCurve& record, int kind)
{
    if (!isFinite(record.p1) || !isFinite(record.p2) || !isFinite(record.p3))
        return {};
    try {
        if (kind == 5) {
            TColgp_Array1OfPnt points(1, 3);
            points.SetValue(1, toPnt(record.p1));
            points.SetValue(2, toPnt(record.p2));
            points.SetValue(3, toPnt(record.p3));
            // Fits a curve of degree 3 to 8 with C2 continuity to within 0.001, so it may pass the
            // points at up to that distance.
            GeomAPI_PointsToBSpline fit(points, 3, 8, GeomAbs_C2, 0.001);
            if (!fit.IsDone() || fit.Curve().IsNull())
                return {};
            BRepBuilderAPI_MakeEdge maker(fit.Curve());
            return maker.IsDone() ? TopoDS_Shape(maker.Edge()) : TopoDS_Shape();
        }
        const Point3 c = record.p1;
        const Point3 u = subtract(record.p2, c);
        const Point3 v = subtract(record.p3, c);
        const double r1 = magnitude(u);
        const double r2 = magnitude(v);
        // The cross product gives the normal of the circle's plane. With the centre at the origin,
        // p2 = (2, 0, 0) and p3 = (0, 2, 0), it is (0, 0, 4), its length 4 and the unit normal (0,
        // 0, 1).
        const Point3 n = cross(u, v);
        const double ln = magnitude(n);
        // Refuses points that coincide with the centre, directions that are parallel or opposite,
        // and unequal radii. Opposite points give a zero normal and so no plane, which means an
        // exact half circle cannot be built this way. For two radii of 2 the allowed difference is
        // 2e-6. The division by ln below relies on this test.
        if (r1 <= 1e-7 || r2 <= 1e-7 || ln < std::max(r1 * r2, 1.0) * 1e-6 ||
            std::abs(r1 - r2) > std::max({1.0, r1, r2}) * 1e-6)
            return {};
        const gp_Circ circle(gp_Ax2(toPnt(c), gp_Dir(n.x / ln, n.y / ln, n.z / ln)), r1);
        if (kind == 4) {
            BRepBuilderAPI_MakeEdge maker(circle);
            return maker.IsDone() ? TopoDS_Shape(maker.Edge()) : TopoDS_Shape();
        }
        // The arc runs from p2 to p3 in the positive sense about the normal. Since the normal is u
        // × v, this is the shorter way round, under 180 degrees; swapping the points flips the
        // normal and still gives the shorter arc.
        GC_MakeArcOfCircle arc(circle, toPnt(record.p2), toPnt(record.p3), Standard_True);
        if (!arc.IsDone())
            return {};
        BRepBuilderAPI_MakeEdge maker(arc.Value());
        return maker.IsDone() ? TopoDS_Shape(maker.Edge()) : TopoDS_Shape();
    } catch (const Standard_Failure&) {
        return {};
    }
}

// A face that converts becomes a native surface; a solid stays a CAD shape. A record whose
// shape is already stored as it is changes nothing.
template <typename Record> void geoStore::storeShapeRecords(const QList<Record>& records)
{
    for (const Record& record : records) {
        if (record.shape.IsNull())
            continue;
        const auto stored = storedShapes.constFind(record.name);
        // IsEqual compares the underlying shape, location and orientation, not the geometry. A
        // shape that was built anew with the same dimensions therefore counts as changed and is
        // added again.
        if (stored != storedShapes.cend() && stored.value().IsEqual(record.shape))
            continue;
        addGeometry(record.name, record.shape);
    }
}

void geoStore::storeSurfaces(const QList<geoSurface>& surfaces)
{
    // The records are replaced before any shape is added, so code that runs during addGeometry
    // already finds the new list; storeBodies keeps the same order.
    surfaceRecords = surfaces;
    storeShapeRecords(surfaces);
}

void geoStore::storeBodies(const QList<geoBody>& bodies)
{
    bodyRecords = bodies;
    storeShapeRecords(bodies);
}
