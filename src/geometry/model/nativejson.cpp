/*
 * Converts points, edges, surfaces and solids to JSON and back, with writers and readers nested
 * the way the geometry is: a solid holds surfaces, a planar surface holds loops of edges, an edge
 * holds points. The readers of edges, surfaces and solids check types and array sizes first, fill
 * a local object, hand it to the kernel's own check or builder, and only then move it into the
 * caller's output. No state is kept between calls. canonicalGeometryJson works on finished JSON
 * instead of geometry: it walks the tree and cuts edge objects down to the fields of their kind.
 */
#include "geometry/model/nativejson.h"

#include "geometry/kernel/analyticbody.h"
#include "geometry/kernel/mesh.h"
#include "geometry/kernel/tessellation.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vrix::geometry {

namespace {

// Size limits, checked before any entry of an array is read.
constexpr qsizetype maxPoles = 100000;
// A spline has poles + degree + 1 knots, so at the pole limit this leaves room for degrees up to
// 25 (100000 + 25 + 1).
constexpr qsizetype maxKnots = 100026;
constexpr qsizetype maxWeights = 100000;
constexpr qsizetype maxLoops = 1024;
constexpr qsizetype maxLoopEntries = 4096;
// Three times the triangle limit, so a surface mesh whose triangles share no vertices still fits.
constexpr qsizetype maxSurfaceVertices = 6000000;
constexpr qsizetype maxSurfaceTriangles = 2000000;
constexpr qsizetype maxBodyVertices = 2000000;
constexpr qsizetype maxBodyTriangles = 2000000;
// The highest region number a triangle of a mesh body may carry, not a count of regions.
constexpr double maxRegion = 100000;
constexpr qsizetype maxFaces = 4096;

// Anything but a JSON true reads as false, a missing key included. The reader therefore accepts
// surfaces without a "construction" key, which surfaceToJson writes only when it is set.
bool flag(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

// JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above the vertex
// limits, so the indices survive the round trip.
QJsonArray triangleToJson(const Triangle& t)
{
    return QJsonArray{double(t[0]), double(t[1]), double(t[2])};
}

QJsonArray trianglesToJson(const std::vector<Triangle>& triangles)
{
    QJsonArray out;
    for (const Triangle& t : triangles)
        out.append(triangleToJson(t));
    return out;
}

QJsonArray pointsToJson(const std::vector<Point3>& points)
{
    QJsonArray out;
    for (const Point3& p : points)
        out.append(pointToJson(p));
    return out;
}

// On failure out keeps the points read so far, so callers pass a member of a local object that
// they drop when this returns false.
bool pointsFromJson(const QJsonArray& array, std::vector<Point3>& out)
{
    out.clear();
    out.reserve(std::size_t(array.size()));
    for (const QJsonValue& value : array) {
        Point3 p;
        if (!pointFromJson(value, p))
            return false;
        out.push_back(p);
    }
    return true;
}

// An index must be a whole number from 0 to vertexCount - 1: with 4 vertices, 3 passes while 4, -1
// and 1.5 are refused. The tests come before the cast to an unsigned integer, which is undefined
// for a negative or oversized double.
bool trianglesFromJson(const QJsonArray& array, std::size_t vertexCount, std::vector<Triangle>& out)
{
    out.clear();
    out.reserve(std::size_t(array.size()));
    for (const QJsonValue& value : array) {
        if (!value.isArray())
            return false;
        const QJsonArray entry = value.toArray();
        if (entry.size() != 3)
            return false;
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            if (!entry[k].isDouble())
                return false;
            const double d = entry[k].toDouble();
            if (!std::isfinite(d) || d < 0 || d >= double(vertexCount) || d != std::floor(d))
                return false;
            t[k] = std::uint64_t(d);
        }
        out.push_back(t);
    }
    return true;
}

// Checks only that each entry is a number. Whether knots and weights make sense is left to
// isValid, which edgeFromJson calls on the finished curve.
bool numbersFromJson(const QJsonArray& array, std::vector<double>& out)
{
    out.clear();
    out.reserve(std::size_t(array.size()));
    for (const QJsonValue& value : array) {
        if (!value.isDouble())
            return false;
        out.push_back(value.toDouble());
    }
    return true;
}

QJsonArray numbersToJson(const std::vector<double>& numbers)
{
    QJsonArray out;
    for (double d : numbers)
        out.append(d);
    return out;
}

QJsonObject analyticFaceToJson(const AnalyticFace& face)
{
    QJsonObject o;
    o["kind"] = face.kind;
    o["origin"] = pointToJson(face.origin);
    o["axis_x"] = pointToJson(face.axis_x);
    o["axis_y"] = pointToJson(face.axis_y);
    o["axis_z"] = pointToJson(face.axis_z);
    o["radius"] = face.radius;
    o["slope"] = face.slope;
    o["trim"] = surfaceToJson(face.trim);
    o["reversed"] = face.reversed;
    return o;
}

bool analyticFaceFromJson(const QJsonValue& value, AnalyticFace& out)
{
    const QJsonObject o = value.toObject();
    AnalyticFace face;
    // A missing or non-integral kind becomes -1 and fails the range test below. A value that is no
    // object turns into an empty one and ends here too.
    face.kind = integerFromJson(o["kind"], -1);
    if (face.kind < 0 || face.kind > 3)
        return false;
    if (!pointFromJson(o["origin"], face.origin) || !pointFromJson(o["axis_x"], face.axis_x) ||
        !pointFromJson(o["axis_y"], face.axis_y) || !pointFromJson(o["axis_z"], face.axis_z))
        return false;
    if (!o["radius"].isDouble() || !o["slope"].isDouble())
        return false;
    face.radius = o["radius"].toDouble();
    face.slope = o["slope"].toDouble();
    // The trim goes through the general surface reader, so its loops and kernel checks apply here
    // as well.
    if (!surfaceFromJson(o["trim"].toObject(), face.trim))
        return false;
    face.reversed = flag(o["reversed"]);
    out = std::move(face);
    return true;
}

QJsonObject meshBodyToJson(const MeshBody& body)
{
    QJsonObject o;
    o["vertices"] = pointsToJson(body.vertices);
    o["triangles"] = trianglesToJson(body.triangles);
    QJsonArray regions;
    for (std::int32_t r : body.regions)
        regions.append(r);
    o["regions"] = regions;
    o["deflection"] = body.deflection;
    return o;
}

// Rebuilds the body through createMeshBody instead of filling a MeshBody directly, so only the
// vertices, triangles, regions and deflection are read from JSON. The output pointer changes only
// once the new body exists.
bool meshBodyFromJson(const QJsonObject& o, std::shared_ptr<const MeshBody>& out)
{
    const QJsonArray vertices = o["vertices"].toArray();
    const QJsonArray triangles = o["triangles"].toArray();
    const QJsonArray regions = o["regions"].toArray();
    // Four vertices and four triangles are the least that can close a volume (a tetrahedron). The
    // regions run parallel to the triangles, one number for each, so the two arrays must have the
    // same length.
    if (vertices.size() < 4 || vertices.size() > maxBodyVertices || triangles.size() < 4 ||
        triangles.size() > maxBodyTriangles || regions.size() != triangles.size() ||
        !o["deflection"].isDouble())
        return false;
    SolidMesh mesh;
    // The points must be read first: the triangle indices are checked against the number of
    // vertices just loaded. The || guarantees that order.
    if (!pointsFromJson(vertices, mesh.vertices) ||
        !trianglesFromJson(triangles, mesh.vertices.size(), mesh.triangles))
        return false;
    mesh.face_index.reserve(std::size_t(regions.size()));
    for (const QJsonValue& value : regions) {
        if (!value.isDouble())
            return false;
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > maxRegion)
            return false;
        mesh.face_index.push_back(std::int32_t(d));
    }
    std::string error;
    // The error text is dropped, since the readers report failure only through their return value.
    auto body = createMeshBody(std::move(mesh), o["deflection"].toDouble(), error);
    if (!body)
        return false;
    out = std::move(body);
    return true;
}

// Reads the form that surfaceToJson marks with kind "mesh". One triangle is enough here, because a
// surface, unlike a mesh body, need not be closed.
bool surfaceMeshFromJson(const QJsonObject& o, Surface& out)
{
    const QJsonArray vertices = o["vertices"].toArray();
    const QJsonArray triangles = o["triangles"].toArray();
    if (vertices.size() < 1 || vertices.size() > maxSurfaceVertices || triangles.size() < 1 ||
        triangles.size() > maxSurfaceTriangles || !o["deflection"].isDouble())
        return false;
    SurfaceMesh mesh;
    if (!pointsFromJson(vertices, mesh.vertices) ||
        !trianglesFromJson(triangles, mesh.vertices.size(), mesh.triangles))
        return false;
    Surface surface;
    if (!surfaceFromMesh(std::move(mesh), o["deflection"].toDouble(), surface))
        return false;
    // Set after surfaceFromMesh, which fills the surface and is not given the flag.
    surface.reversed = flag(o["reversed"]);
    out = std::move(surface);
    return true;
}

// Reads the form with an origin, two axes and boundary loops. At least one loop with at least one
// edge is required; a single edge can be enough, as with a full circle.
bool planarSurfaceFromJson(const QJsonObject& o, Surface& out)
{
    Surface surface;
    if (!pointFromJson(o["origin"], surface.origin) ||
        !pointFromJson(o["axis_u"], surface.axis_u) || !pointFromJson(o["axis_v"], surface.axis_v))
        return false;
    surface.reversed = flag(o["reversed"]);
    surface.construction = flag(o["construction"]);
    const QJsonArray loops = o["loops"].toArray();
    if (loops.size() < 1 || loops.size() > maxLoops)
        return false;
    for (const QJsonValue& loopValue : loops) {
        const QJsonArray entries = loopValue.toArray();
        if (entries.size() < 1 || entries.size() > maxLoopEntries)
            return false;
        BoundaryLoop loop;
        loop.reserve(std::size_t(entries.size()));
        for (const QJsonValue& entryValue : entries) {
            const QJsonObject entry = entryValue.toObject();
            BoundaryEdge boundary;
            if (!edgeFromJson(entry["curve"].toObject(), boundary.curve))
                return false;
            boundary.backward = flag(entry["backward"]);
            loop.push_back(std::move(boundary));
        }
        surface.loops.push_back(std::move(loop));
    }
    // The loops are normalized before the trial tessellation, so the test sees the surface in the
    // form the caller receives.
    if (!normalizeLoops(surface))
        return false;
    // The mesh is made only as a test and then dropped: a boundary that yields no triangles at all
    // is refused here instead of giving an empty face later.
    if (tessellateSurface(surface, 2e-4).triangles.empty())
        return false;
    out = std::move(surface);
    return true;
}

}  // namespace

int integerFromJson(const QJsonValue& value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double outside the int range is
    // undefined. Both int limits are exact as doubles, so 2147483647 passes and 2147483648 gives
    // the fallback.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return fallback;
    return int(d);
}

QJsonArray pointToJson(const Point3& point)
{
    return QJsonArray{point.x, point.y, point.z};
}

bool pointFromJson(const QJsonValue& value, Point3& out)
{
    if (!value.isArray())
        return false;
    const QJsonArray a = value.toArray();
    // Exactly three numbers are needed. A coordinate that was written as null because it was not
    // finite fails here, and the isFinite test below stops values that are still NaN or infinite
    // in memory.
    if (a.size() != 3 || !a[0].isDouble() || !a[1].isDouble() || !a[2].isDouble())
        return false;
    const Point3 p{a[0].toDouble(), a[1].toDouble(), a[2].toDouble()};
    if (!isFinite(p))
        return false;
    out = p;
    return true;
}

// Writes the same 14 keys whatever the kind, including fields the kind does not use. edgeFromJson
// ignores the extra ones and reducedCurve removes them before hashing.
QJsonObject edgeToJson(const Edge& edge)
{
    QJsonObject o;
    o["kind"] = edge.kind;
    o["a"] = pointToJson(edge.a);
    o["b"] = pointToJson(edge.b);
    o["center"] = pointToJson(edge.center);
    o["axis_x"] = pointToJson(edge.axis_x);
    o["axis_y"] = pointToJson(edge.axis_y);
    o["radius"] = edge.radius;
    o["first"] = edge.first;
    o["last"] = edge.last;
    o["degree"] = edge.degree;
    o["poles"] = pointsToJson(edge.poles);
    o["knots"] = numbersToJson(edge.knots);
    o["weights"] = numbersToJson(edge.weights);
    o["reversed"] = edge.reversed;
    return o;
}

bool edgeFromJson(const QJsonObject& o, Edge& out)
{
    // The parameter range is required for each kind, so it is checked before the kind is looked
    // at.
    if (!o["first"].isDouble() || !o["last"].isDouble())
        return false;
    Edge edge;
    edge.kind = integerFromJson(o["kind"], -1);
    edge.first = o["first"].toDouble();
    edge.last = o["last"].toDouble();
    edge.reversed = flag(o["reversed"]);
    // Only the fields of the given kind are read: end points for 2, centre, axes and radius for 3
    // and 4, spline data for 5. The unused fields keep their defaults, even if the JSON holds
    // values for them.
    switch (edge.kind) {
    case 2:
        if (!pointFromJson(o["a"], edge.a) || !pointFromJson(o["b"], edge.b))
            return false;
        break;
    case 3:
    case 4:
        if (!pointFromJson(o["center"], edge.center) || !pointFromJson(o["axis_x"], edge.axis_x) ||
            !pointFromJson(o["axis_y"], edge.axis_y) || !o["radius"].isDouble())
            return false;
        edge.radius = o["radius"].toDouble();
        break;
    case 5: {
        edge.degree = integerFromJson(o["degree"], -1);
        const QJsonArray poles = o["poles"].toArray();
        const QJsonArray knots = o["knots"].toArray();
        const QJsonArray weights = o["weights"].toArray();
        // A missing array reads as empty and passes these upper limits; isValid then judges the
        // pole, knot and weight data together.
        if (poles.size() > maxPoles || knots.size() > maxKnots || weights.size() > maxWeights)
            return false;
        if (!pointsFromJson(poles, edge.poles) || !numbersFromJson(knots, edge.knots) ||
            !numbersFromJson(weights, edge.weights))
            return false;
        break;
    }
    // Other kinds, and the -1 of a missing one, load no fields here and are left to isValid.
    default: break;
    }
    if (!isValid(edge))
        return false;
    out = std::move(edge);
    return true;
}

QJsonObject surfaceToJson(const Surface& surface)
{
    QJsonObject o;
    // A mesh takes precedence over loops and axes: when one is present, only the mesh form is
    // written. The planar form has no "kind" key, which is how surfaceFromJson tells them apart.
    if (surface.mesh) {
        o["kind"] = QStringLiteral("mesh");
        o["vertices"] = pointsToJson(surface.mesh->vertices);
        o["triangles"] = trianglesToJson(surface.mesh->triangles);
        o["deflection"] = surface.deflection;
        o["reversed"] = surface.reversed;
        return o;
    }
    o["origin"] = pointToJson(surface.origin);
    o["axis_u"] = pointToJson(surface.axis_u);
    o["axis_v"] = pointToJson(surface.axis_v);
    QJsonArray loops;
    for (const BoundaryLoop& loop : surface.loops) {
        QJsonArray entries;
        for (const BoundaryEdge& entry : loop)
            entries.append(
                QJsonObject{{"curve", edgeToJson(entry.curve)}, {"backward", entry.backward}});
        loops.append(entries);
    }
    o["loops"] = loops;
    o["reversed"] = surface.reversed;
    // Written only when true. Adding the key with false would change the JSON of ordinary
    // surfaces, and with it the face keys hashed from that JSON.
    if (surface.construction)
        o["construction"] = true;
    return o;
}

bool surfaceFromJson(const QJsonObject& object, Surface& out)
{
    const QJsonValue kind = object["kind"];
    if (kind.isString() && kind.toString() == QLatin1String("mesh"))
        return surfaceMeshFromJson(object, out);
    // Whatever is not marked as a mesh counts as planar, an unknown kind included; it must then
    // have a valid origin, axes and loops.
    return planarSurfaceFromJson(object, out);
}

QJsonObject solidToJson(const Solid& solid)
{
    QJsonObject o;
    o["kind"] = solid.kind;
    o["origin"] = pointToJson(solid.origin);
    o["axis_x"] = pointToJson(solid.axis_x);
    o["axis_y"] = pointToJson(solid.axis_y);
    o["axis_z"] = pointToJson(solid.axis_z);
    o["dimensions"] = pointToJson(solid.dimensions);
    o["radius"] = solid.radius;
    o["top_radius"] = solid.top_radius;
    QJsonArray faces;
    for (const Surface& face : solid.faces)
        faces.append(surfaceToJson(face));
    o["faces"] = faces;
    // Kinds 14, 15 and 16 carry extra data beside the common fields: a profile, analytic faces or
    // a mesh. solidFromJson requires that data, so a solid of kind 15 or 16 written without its
    // body is refused on reading.
    if (solid.kind == 14) {
        o["profile"] = surfaceToJson(solid.profile);
    } else if (solid.kind == 16 && solid.mesh_body) {
        o["mesh"] = meshBodyToJson(*solid.mesh_body);
    } else if (solid.kind == 15 && solid.analytic_body) {
        QJsonArray analytic;
        for (const AnalyticFace& face : solid.analytic_body->faces)
            analytic.append(analyticFaceToJson(face));
        o["analytic_faces"] = analytic;
    }
    return o;
}

bool solidFromJson(const QJsonObject& o, Solid& out)
{
    Solid solid;
    // A missing kind becomes -1, matches none of the branches below and goes on to isValidSolid.
    solid.kind = integerFromJson(o["kind"], -1);
    if (!pointFromJson(o["origin"], solid.origin) || !pointFromJson(o["axis_x"], solid.axis_x) ||
        !pointFromJson(o["axis_y"], solid.axis_y) || !pointFromJson(o["axis_z"], solid.axis_z) ||
        !pointFromJson(o["dimensions"], solid.dimensions))
        return false;
    if (!o["radius"].isDouble() || !o["top_radius"].isDouble())
        return false;
    solid.radius = o["radius"].toDouble();
    solid.top_radius = o["top_radius"].toDouble();
    if (solid.kind == 16 && !meshBodyFromJson(o["mesh"].toObject(), solid.mesh_body))
        return false;
    if (solid.kind == 14 && !surfaceFromJson(o["profile"].toObject(), solid.profile))
        return false;
    if (solid.kind == 15) {
        const QJsonArray entries = o["analytic_faces"].toArray();
        if (entries.size() < 1 || entries.size() > maxFaces)
            return false;
        std::vector<AnalyticFace> faces;
        faces.reserve(std::size_t(entries.size()));
        for (const QJsonValue& value : entries) {
            AnalyticFace face;
            if (!analyticFaceFromJson(value, face))
                return false;
            faces.push_back(std::move(face));
        }
        std::string error;
        // The faces are moved into the builder, which returns null when it does not accept them.
        // As in meshBodyFromJson, the error text is not passed on.
        solid.analytic_body = createAnalyticBody(std::move(faces), error);
        if (!solid.analytic_body)
            return false;
    }
    // The plain face list may be empty or missing here, unlike the analytic faces above;
    // isValidSolid has the last word on whether the kind can do without it.
    const QJsonArray faces = o["faces"].toArray();
    if (faces.size() > maxFaces)
        return false;
    for (const QJsonValue& value : faces) {
        Surface face;
        if (!surfaceFromJson(value.toObject(), face))
            return false;
        solid.faces.push_back(std::move(face));
    }
    if (!isValidSolid(solid))
        return false;
    out = std::move(solid);
    return true;
}

namespace {

// Recognizes the output of edgeToJson, which writes poles and knots even for a line. Solids and
// analytic faces have a kind but no poles, so they pass through whole. A line already reduced
// lacks poles too and is left alone, so a second pass changes nothing.
bool isCurveObject(const QJsonObject& object)
{
    return object.contains("poles") && object.contains("knots") && object.contains("kind");
}

// A curve keeps only the fields its kind uses.
QJsonObject reducedCurve(const QJsonObject& object)
{
    // These four stay for each kind. A line keeps six of its 14 keys in total, an arc or circle
    // eight. Kinds other than 2, 3 and 4 are treated as splines.
    QStringList keep{"kind", "first", "last", "reversed"};
    const int kind = integerFromJson(object["kind"], 0);
    if (kind == 2)
        keep << "a"
             << "b";
    else if (kind == 3 || kind == 4)
        keep << "center"
             << "axis_x"
             << "axis_y"
             << "radius";
    else
        keep << "degree"
             << "poles"
             << "knots"
             << "weights";
    QJsonObject reduced;
    for (const QString& key : keep)
        if (object.contains(key))
            reduced[key] = object[key];
    return reduced;
}

// The canonical form of the value, or nothing when the value is its own canonical form: the
// bulk of a body (arrays of numbers) is then neither copied nor rebuilt, only looked at.
std::optional<QJsonValue> canonicalChange(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        std::optional<QJsonArray> out;
        const qsizetype size = array.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QJsonValue element = array.at(i);
            const std::optional<QJsonValue> changed = canonicalChange(element);
            // The first changed element starts the copy, and the unchanged ones before it are
            // added then. If only element 2 of 5 changes, elements 0 and 1 are copied here,
            // element 2 goes in changed, and 3 and 4 follow as they are.
            if (changed && !out) {
                out.emplace();
                for (qsizetype j = 0; j < i; ++j)
                    out->append(array.at(j));
            }
            if (out)
                out->append(changed ? *changed : element);
        }
        return out ? std::optional<QJsonValue>(*out) : std::nullopt;
    }
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const bool curve = isCurveObject(object);
    // A curve is reduced before its fields are visited, so dropped fields are not walked.
    const QJsonObject source = curve ? reducedCurve(object) : object;
    // The loop reads source and inserts into result, so replacing an entry cannot disturb the
    // running iterators. The two share their data until the first insert.
    QJsonObject result = source;
    // A curve counts as changed even when the reduction removed nothing, as with a spline that is
    // already reduced.
    bool changed = curve;
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        if (const std::optional<QJsonValue> canonical = canonicalChange(it.value())) {
            result.insert(it.key(), *canonical);
            changed = true;
        }
    return changed ? std::optional<QJsonValue>(result) : std::nullopt;
}

}  // namespace

QJsonValue canonicalGeometryJson(const QJsonValue& value)
{
    // No result means nothing had to change, so the value itself is returned.
    return canonicalChange(value).value_or(value);
}

}  // namespace vrix::geometry
