/*
 * Records the store around a sketch change, moves boundary names from the faces a circle bounded
 * to those it bounds afterwards, and computes mirroring as a half turn. To carry names, each body
 * is mapped from loop role to face key twice, the old circle on the old body and the new circle on
 * the new one, and names pass between keys of the same role. The snapshot must be taken before the
 * store changes, because the carrying and the change record both read the earlier state from it.
 */
#include "geometry/stage/sketchedits.h"

#include "geometry/kernel/mesh.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geometryqueries.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometryhistory.h"

#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QStringList>

#include <cmath>

namespace g = vrix::geometry;

namespace vrix::geostage {

StoreSnapshot StoreSnapshot::of(const geoStore& store)
{
    // Qt maps share their data until one side is modified, so these copies are cheap and keep the
    // old entries when the store's maps change later.
    return {store.faceNameMap(), store.internalFaceNameMap(), store.shapeMap(),
            store.solidMap()};
}

geoBoundarySplit StoreSnapshot::changeRecord(const geoStore& store) const
{
    geoBoundarySplit record;
    record.namesBefore = names;
    record.internalBefore = internalNames;
    recordChangedBodies(shapes, solids, store.shapeMap(), store.solidMap(), record);
    record.namesAfter = store.faceNameMap();
    record.internalAfter = store.internalFaceNameMap();
    return record;
}

QString edgeNamePrefix(const g::Edge& edge)
{
    switch (edge.kind) {
    case g::EdgeKind::Line:
        return QStringLiteral("Lin");
    case g::EdgeKind::Arc:
        return QStringLiteral("Arc");
    case g::EdgeKind::Circle:
        return QStringLiteral("Cir");
    default:
        return QStringLiteral("Cur");
    }
}

namespace {

// Adds a face's role; a second face with the same role makes the map unusable.
bool claimRole(CircleFaceMap& map, int role, const QString& key)
{
    // A negative role leaves the face out without spoiling the map; only a role already taken
    // returns false.
    if (role < 0)
        return true;
    if (map.contains(role))
        return false;
    map.insert(role, key);
    return true;
}

}  // namespace

CircleFaceMap nativeCircleFaceMap(const QString& body, const g::Solid& solid,
                                  const g::Edge& circle)
{
    CircleFaceMap map;
    const QStringList keys = g::nativeSolidFaceKeys(body, solid);
    // A mesh only approximates its surfaces, so the circle may miss a face loop slightly: a
    // deflection of 0.0001 allows 0.0002. Other solids are matched with zero tolerance.
    const double tolerance = solid.mesh_body ? 2.0 * solid.mesh_body->deflection : 0.0;
    const int count = g::faceCount(solid);
    for (int i = 0; i < count; ++i) {
        g::Surface surface;
        // A skipped face still uses up its index, which keeps the remaining faces paired with
        // their keys.
        if (!g::faceSurface(solid, i, surface))
            continue;
        if (!claimRole(map, g::findFaceLoop(surface, circle, tolerance), keys.value(i)))
            return {};
    }
    return map;
}

CircleFaceMap cadCircleFaceMap(const QString& body, const TopoDS_Shape& shape,
                               const g::Edge& circle)
{
    CircleFaceMap map;
    if (shape.IsNull())
        return map;
    // Advanced in the loop header, so faces skipped by continue are counted too; otherwise the
    // keys of later faces would shift.
    int index = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++index) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        g::Surface surface;
        if (!g::surfaceFromOcctFace(face, surface))
            continue;
        const QString key = g::importedFaceKey(body, g::cadFaceSignature(face), index);
        if (!claimRole(map, g::findFaceLoop(surface, circle, 0.0), key))
            return {};
    }
    return map;
}

namespace {

CircleFaceMap bodyCircleFaceMap(const QString& body, const QMap<QString, TopoDS_Shape>& shapes,
                                const QMap<QString, g::Solid>& solids, const g::Edge& circle)
{
    // A native solid wins if the name is in both maps. A name in neither yields a null shape and
    // so an empty map.
    if (const auto solid = solids.constFind(body); solid != solids.cend())
        return nativeCircleFaceMap(body, *solid, circle);
    return cadCircleFaceMap(body, shapes.value(body), circle);
}

}  // namespace

void carryCircleFaceNames(const g::Edge& oldCircle, const g::Edge& newCircle,
                          const StoreSnapshot& before,
                          const QMap<QString, TopoDS_Shape>& shapesAfter,
                          const QMap<QString, g::Solid>& solidsAfter,
                          QMap<QString, QString>& names, QMap<QString, QString>& internalNames)
{
    // Native solids come first, then CAD shapes whose own type is solid; compounds and shells are
    // left out, and a name in both maps is handled once.
    QStringList bodies = before.solids.keys();
    for (auto it = before.shapes.cbegin(); it != before.shapes.cend(); ++it)
        if (!it.value().IsNull() && it.value().ShapeType() == TopAbs_SOLID &&
            !bodies.contains(it.key()))
            bodies.append(it.key());
    for (const QString& body : bodies) {
        if (!solidsAfter.contains(body) && !shapesAfter.contains(body))
            continue;
        const CircleFaceMap was = bodyCircleFaceMap(body, before.shapes, before.solids, oldCircle);
        const CircleFaceMap now = bodyCircleFaceMap(body, shapesAfter, solidsAfter, newCircle);
        // Both roles must be filled on both sides. A map emptied by a role conflict also ends
        // here, leaving the body's names as they are.
        if (was.size() != 2 || now.size() != 2)
            continue;
        for (int role : {0, 1}) {
            const QString& oldKey = was.value(role);
            const QString& newKey = now.value(role);
            // Clearing the new key first keeps a stale name off a face whose predecessor had none.
            // Names are read from the snapshot, not from the maps being edited, so the two roles
            // cannot disturb each other even if their keys swap.
            names.remove(newKey);
            internalNames.remove(newKey);
            if (const auto name = before.names.constFind(oldKey); name != before.names.cend())
                names.insert(newKey, *name);
            if (const auto name = before.internalNames.constFind(oldKey);
                name != before.internalNames.cend())
                internalNames.insert(newKey, *name);
        }
    }
}

g::Point3 reflectAcrossLine(g::Point3 point, g::Point3 origin, g::Point3 u)
{
    const g::Point3 v = g::subtract(point, origin);
    // Doubles the part of v along u and subtracts v, which flips the part across the line. With
    // the origin at zero and u = (1, 0, 0), (3, 2, 0) becomes (6, 0, 0) - (3, 2, 0) = (3, -2, 0).
    // A u that is not of unit length would scale the result wrongly.
    return g::subtract(g::add(origin, g::scale(u, 2.0 * g::dot(v, u))), v);
}

g::XyzAngles halfTurnAngles(g::Point3 direction)
{
    const g::Point3 u = g::scale(direction, 1.0 / g::magnitude(direction));
    // Entries of the half-turn matrix 2uu^T - I, row then column, limited to those the angles
    // need. Direction (1, 0, 0) gives r00 = 1 and r11 = r22 = -1, hence the angles (pi, 0, 0).
    const double r00 = 2 * u.x * u.x - 1;
    const double r10 = 2 * u.x * u.y;
    const double r20 = 2 * u.x * u.z;
    const double r11 = 2 * u.y * u.y - 1;
    const double r21 = 2 * u.y * u.z;
    const double r22 = 2 * u.z * u.z - 1;
    const double c = std::hypot(r00, r10);
    // c is the cosine of the Y angle. Near zero, r00 and r10 are mostly rounding noise and the X
    // and Z turns share an axis, so Z is fixed at zero and X takes the whole turn. Direction (1,
    // 0, 1) comes here with r20 = 1 and turns -pi/2 about Y.
    if (c > 1e-12)
        return {std::atan2(r21, r22), std::atan2(-r20, c), std::atan2(r10, r00)};
    // Gimbal lock: R12 equals R21 for this symmetric matrix.
    return {std::atan2(-r21, r11), std::atan2(-r20, c), 0.0};
}

bool mirrorImageCoincides(const g::NativeGeometry& entity, g::Point3 origin,
                          g::Point3 direction)
{
    // Absorbs the rounding of the reflection. A point at distance d from the line is 2d from its
    // image, so up to 5e-11 off still counts as on the line.
    constexpr double kSame = 1e-10;
    const g::Point3 u = g::scale(direction, 1.0 / g::magnitude(direction));
    const auto same = [](g::Point3 p, g::Point3 q) {
        return g::magnitude(g::subtract(p, q)) <= kSame;
    };
    const auto image = [&](g::Point3 p) { return reflectAcrossLine(p, origin, u); };
    if (const auto* point = std::get_if<g::Point3>(&entity))
        return same(image(*point), *point);
    const auto* edge = std::get_if<g::Edge>(&entity);
    if (!edge)
        return false;
    if (edge->kind == g::EdgeKind::Line) {
        const g::Point3 a = image(edge->a);
        const g::Point3 b = image(edge->b);
        // The second pair covers a line that the mirror line bisects at right angles: across the X
        // axis, ends (2, 1, 0) and (2, -1, 0) swap places.
        return (same(a, edge->a) && same(b, edge->b)) || (same(a, edge->b) && same(b, edge->a));
    }
    // Comparing centres is enough only for a circle whose plane contains the mirror line, as in a
    // shared sketch; the circle's plane is not checked here.
    if (edge->kind == g::EdgeKind::Circle)
        return same(image(edge->center), edge->center);
    return false;
}

}  // namespace vrix::geostage
