// The store's entities: loading, CAD forms, face keys, queries, removal, renaming, reset and
// visibility.
#include "geometry/model/geostore.h"

#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/facekeys.h"
#include "geometry/ops/bodyassembly.h"
#include "platform/parts.h"

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>

using namespace vrix::geometry;
using vrix::platform::ClaimedWork;

namespace {

const QString geometryStep = QStringLiteral("geometry");

// The position in this list is the face index that faceKeys numbers CAD faces by and that cadFace
// looks up, so both must walk a shape through here. A null shape gives an empty list.
QList<TopoDS_Shape> explorerFaces(const TopoDS_Shape& shape)
{
    QList<TopoDS_Shape> faces;
    if (shape.IsNull())
        return faces;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        faces.append(it.Current());
    return faces;
}

// The null test comes first because a null shape has no type to ask for. Callers pass
// storedShapes.value(name) straight in, which is null for an unknown name and so answers false.
// The type must match exactly: a compound that holds one solid is not TopAbs_SOLID.
bool isShapeOfType(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    return !shape.IsNull() && shape.ShapeType() == type;
}

// Does nothing when the old key is absent, so a rename can run it over every map whatever the
// entity's kind. The value is copied out before the erase, which invalidates the iterator. An
// entry already under the new key would be overwritten; renameGeometryKey rules that out for
// stored entities by refusing a name in use.
template <typename Value>
void moveKey(QMap<QString, Value>& map, const QString& from, const QString& to)
{
    const auto it = map.find(from);
    if (it == map.end())
        return;
    Value value = it.value();
    map.erase(it);
    map.insert(to, value);
}

}  // namespace

// The types are registered here so that they are known before the store can emit a signal that
// carries one.
geoStore::geoStore(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("geometryStore"));
    registerGeometryMetaTypes();
}

// Names and visibility.

bool geoStore::isGeometryVisible(const QString& name) const
{
    // A name without a flag counts as visible, so an entity stored without one, as loadShape does,
    // is shown.
    return visibilityFlags.value(name, true);
}

bool geoStore::isHidden(const QString& name) const
{
    return !isGeometryVisible(name);
}

// CAD shapes come first, then points, edges, surfaces and solids. Each group is sorted by name,
// but the joined list is not.
QStringList geoStore::allNames() const
{
    return storedShapes.keys() + storedPoints.keys() + storedEdges.keys() + storedSurfaces.keys() +
           storedSolids.keys();
}

bool geoStore::hasName(const QString& name) const
{
    return storedPoints.contains(name) || storedEdges.contains(name) ||
           storedSurfaces.contains(name) || storedSolids.contains(name) ||
           storedShapes.contains(name);
}

bool geoStore::isSolidBody(const QString& name) const
{
    return storedSolids.contains(name) || isShapeOfType(storedShapes.value(name), TopAbs_SOLID);
}

bool geoStore::isInternalSurfaceBody(const QString& name) const
{
    if (const auto surface = storedSurfaces.constFind(name); surface != storedSurfaces.cend())
        return !surface->construction;
    return isShapeOfType(storedShapes.value(name), TopAbs_FACE);
}

// Native solids come first and CAD solids after them, each group in name order. CAD shapes of
// other types, compounds included, are left out.
QStringList geoStore::solidBodyNames() const
{
    QStringList names = storedSolids.keys();
    for (auto it = storedShapes.cbegin(); it != storedShapes.cend(); ++it)
        if (isShapeOfType(it.value(), TopAbs_SOLID))
            names.append(it.key());
    return names;
}

// Copies the hash into a sorted map. Names that never got a flag are missing from it, which means
// visible, not hidden.
QMap<QString, bool> geoStore::visibilitySnapshot() const
{
    QMap<QString, bool> snapshot;
    for (auto it = visibilityFlags.cbegin(); it != visibilityFlags.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    return snapshot;
}

// The flag is written even for a name that holds nothing. The list signal of the entity's kind
// goes out on every call, while geometryVisibilityChanged needs a real change: showing a name that
// had no flag stores true but does not emit it, because the old value already read as true.
void geoStore::setGeometryVisible(const QString& name, bool visible)
{
    if (name.isEmpty())
        return;
    const bool old = isGeometryVisible(name);
    visibilityFlags.insert(name, visible);
    if (storedPoints.contains(name))
        emit nativePointsChanged();
    if (storedEdges.contains(name))
        emit nativeEdgesChanged();
    if (storedSurfaces.contains(name))
        emit nativeSurfacesChanged();
    if (storedSolids.contains(name))
        emit nativeSolidsChanged();
    if (old != visible)
        emit geometryVisibilityChanged(name, visible);
}

// Replaces the whole map instead of merging into it: a surface absent from the argument loses its
// edges. Entries for surfaces that are not stored, or with no edges, are dropped, so the surfaces
// must be loaded before this call.
void geoStore::setSketchSurfaceEdges(const QMap<QString, QStringList>& edgesBySurface)
{
    surfaceSketchEdges.clear();
    for (auto it = edgesBySurface.cbegin(); it != edgesBySurface.cend(); ++it)
        if (storedSurfaces.contains(it.key()) && !it.value().isEmpty())
            surfaceSketchEdges.insert(it.key(), it.value());
    emit nativeSurfacesChanged();
}

// Loading native entities.

void geoStore::finishLoad(const QString& name)
{
    // An existing flag is kept, so a hidden entity that is loaded again with new geometry stays
    // hidden.
    if (!visibilityFlags.contains(name))
        visibilityFlags.insert(name, true);
}

// The four native loads share one pattern: refuse a blank name or invalid value, refuse a name
// held by another kind, return silently when the same value is already stored, and only then
// store, drop caches and emit.
void geoStore::loadPoint(const QString& name, const Point3& point)
{
    if (name.trimmed().isEmpty() || !isFinite(point))
        return;
    // Refusing names of the other kinds keeps each name in one map only. The lookups that try one
    // map after another depend on that, as they stop at the first hit.
    if (storedShapes.contains(name) || storedEdges.contains(name) ||
        storedSurfaces.contains(name) || storedSolids.contains(name))
        return;
    const auto it = storedPoints.constFind(name);
    const bool replaced = it != storedPoints.cend();
    // The comparison has no tolerance: loading the same coordinates again emits nothing, while a
    // shift of 1e-9 counts as a replacement.
    if (replaced && magnitude(subtract(it.value(), point)) == 0.0)
        return;
    storedPoints.insert(name, point);
    finishLoad(name);
    if (replaced)
        emit geometryReplaced(name);
    emit pointUpdated(name);
    emit nativePointsChanged();
    emit nativeEdgesChanged();
    emit nativeSurfacesChanged();
    emit nativeSolidsChanged();
    emit geometryMutated(geometryStep);
}

void geoStore::loadEdge(const QString& name, const Edge& edge)
{
    if (name.trimmed().isEmpty() || !isValid(edge))
        return;
    if (storedPoints.contains(name) || storedSurfaces.contains(name) ||
        storedSolids.contains(name) || storedShapes.contains(name))
        return;
    const auto it = storedEdges.constFind(name);
    const bool replaced = it != storedEdges.cend();
    if (replaced && sameEdge(it.value(), edge))
        return;
    storedEdges.insert(name, edge);
    // The cached CAD edge goes before any signal does, so a slot that calls cadShape gets one
    // built from the new edge.
    edgeShapeCache.remove(name);
    finishLoad(name);
    if (replaced)
        emit geometryReplaced(name);
    emit edgeUpdated(name);
    emit nativeEdgesChanged();
    emit nativeSurfacesChanged();
    emit nativeSolidsChanged();
    emit geometryMutated(geometryStep);
}

void geoStore::loadSurface(const QString& name, const Surface& surface)
{
    if (name.trimmed().isEmpty() || !isValidSurface(surface))
        return;
    if (storedPoints.contains(name) || storedEdges.contains(name) || storedSolids.contains(name) ||
        storedShapes.contains(name))
        return;
    const auto it = storedSurfaces.constFind(name);
    const bool replaced = it != storedSurfaces.cend();
    if (replaced && sameSurface(it.value(), surface))
        return;
    storedSurfaces.insert(name, surface);
    surfaceShapeCache.remove(name);
    // The face key is computed from the surface itself as well as its name, so it goes stale
    // together with the CAD form.
    faceKeyCache.remove(name);
    finishLoad(name);
    if (replaced)
        emit geometryReplaced(name);
    emit surfaceUpdated(name);
    emit nativeSurfacesChanged();
    emit geometryMutated(geometryStep);
}

void geoStore::loadSolid(const QString& name, const Solid& solid)
{
    if (name.trimmed().isEmpty() || !isValidSolid(solid))
        return;
    if (storedPoints.contains(name) || storedEdges.contains(name) ||
        storedSurfaces.contains(name) || storedShapes.contains(name))
        return;
    const auto it = storedSolids.constFind(name);
    const bool replaced = it != storedSolids.cend();
    if (replaced && sameSolid(it.value(), solid))
        return;
    storedSolids.insert(name, solid);
    // All four caches describe the old solid and must go together. The derived entry in particular
    // has to be gone before the jobs below are made, or they could work on the previous solid's
    // JSON slot.
    solidShapeCache.remove(name);
    solidDerivedCache.remove(name);
    solidFaceCache.remove(name);
    faceKeyCache.remove(name);
    // The edge polylines are given to the pool here, on the JSON slot's copy of the solid, for
    // the tree's edge items and the view's overlay: the tree asks for them first. Whoever asks
    // before a pool thread has taken them makes them itself, their passes over a large body
    // shared out with the global pool's free threads.
    const std::shared_ptr<SolidJson> json = solidJsonSlot(name);
    auto edges = std::make_shared<ClaimedWork<SharedPolylines>>([json] {
        return std::make_shared<const EdgePolylines>(
            solidEdgePolylines(json->solid, vrix::platform::runInParts));
    });
    solidDerivedCache[name].edges = edges;
    // The queued call holds its own pointer to the work, which therefore outlives the cache entry
    // if the solid is replaced or removed before a thread gets to it. Neither job touches the
    // store: they read the slot's const solid, so the GUI thread may change storedSolids
    // meanwhile.
    keyDigests.start([edges] { edges->run(); });
    // The face-key digest likewise, asked for when the keys are, which comes last.
    auto digest = std::make_shared<ClaimedWork<QString>>(
        [json] { return nativeSolidKeyDigest(json->solid, [&json] { return json->get(); }); });
    // The JSON is handed to the digest as a callback, so it is made only if the digest asks for
    // it.
    solidDerivedCache[name].keyDigest = digest;
    keyDigests.start([digest] { digest->run(); });
    finishLoad(name);
    if (replaced)
        emit geometryReplaced(name);
    emit solidUpdated(name);
    emit nativeSolidsChanged();
    emit geometryMutated(geometryStep);
}

void geoStore::putNativeSolidInPlace(const QString& name, const Solid& solid)
{
    // loadSolid refuses a name that a CAD shape holds, so the shape has to leave first. A point,
    // edge or surface under the name still blocks the load.
    storedShapes.remove(name);
    faceKeyCache.remove(name);
    loadSolid(name, solid);
}

// Validity is checked before anything is removed. Otherwise an invalid solid would cost the name
// its CAD shape and then be refused by loadSolid, leaving nothing stored.
void geoStore::replaceNativeSolid(const QString& name, const Solid& solid)
{
    if (isValidSolid(solid))
        putNativeSolidInPlace(name, solid);
}

// CAD shapes.

bool geoStore::loadNativeForm(const QString& name, const TopoDS_Shape& shape)
{
    // The shape must not be null; both callers test that. True means the shape was passed to a
    // native load, even if that load then refused it because of its name or value, and the caller
    // must stop there. False means the caller may keep it as a CAD shape.
    switch (shape.ShapeType()) {
    case TopAbs_VERTEX: {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(shape));
        loadPoint(name, Point3{p.X(), p.Y(), p.Z()});
        return true;
    }
    case TopAbs_EDGE: {
        Edge edge;
        if (!edgeFromOcct(TopoDS::Edge(shape), edge))
            return false;
        loadEdge(name, edge);
        return true;
    }
    case TopAbs_FACE: {
        Surface surface;
        if (!surfaceFromOcctFace(TopoDS::Face(shape), surface))
            return false;
        loadSurface(name, surface);
        return true;
    }
    // Solids, shells, wires and compounds are not converted here and stay CAD shapes.
    default: return false;
    }
}

void geoStore::addGeometry(const QString& name, const TopoDS_Shape& shape)
{
    if (name.isEmpty() || shape.IsNull())
        return;
    const auto previous = storedShapes.constFind(name);
    const bool wasShape = previous != storedShapes.cend();
    // IsEqual compares the underlying shape object, its location and orientation, not the
    // geometry, so a rebuilt but identical body counts as replaced. This is read before the insert
    // below overwrites the old shape.
    bool replaced = wasShape && !previous.value().IsEqual(shape);
    if (loadNativeForm(name, shape))
        return;
    if (storedSolids.contains(name)) {
        // A native solid gives way only to a CAD solid. A shell or compound under its name is
        // ignored and the native solid stays.
        if (shape.ShapeType() != TopAbs_SOLID)
            return;
        storedSolids.remove(name);
        solidShapeCache.remove(name);
        solidDerivedCache.remove(name);
        solidFaceCache.remove(name);
        replaced = true;
        // At this moment the name holds no entity: the CAD solid is stored only further down, and
        // geometryAdded announces it.
        emit nativeSolidsChanged();
    }
    if (storedPoints.contains(name) || storedEdges.contains(name) || storedSurfaces.contains(name))
        return;
    storedShapes.insert(name, shape);
    faceKeyCache.remove(name);
    // Called for its side effect: the key cache is filled for the new shape before the signals go
    // out.
    faceKeys(name);
    if (!wasShape && !visibilityFlags.contains(name))
        visibilityFlags.insert(name, true);
    if (replaced)
        emit geometryReplaced(name);
    emit geometryAdded(name, shape);
    emit geometryMutated(geometryStep);
}

// Stores a CAD shape without a signal or a visibility flag, unlike addGeometry. A shape that
// converts still goes through its native load, which does emit.
void geoStore::loadShape(const QString& name, const TopoDS_Shape& shape)
{
    if (shape.IsNull() || storedPoints.contains(name) || storedEdges.contains(name) ||
        storedSurfaces.contains(name) || storedSolids.contains(name))
        return;
    if (loadNativeForm(name, shape))
        return;
    storedShapes.insert(name, shape);
    faceKeyCache.remove(name);
    faceKeys(name);
}

// Face keys and CAD forms.

QStringList geoStore::faceKeys(const QString& name)
{
    // The list is in face order, so the key at position 2 belongs to face index 2. A construction
    // surface or an unknown name gives an empty list, and that is cached too; every load that can
    // give a name faces must therefore drop its entry.
    const auto cached = faceKeyCache.constFind(name);
    if (cached != faceKeyCache.cend())
        return cached.value();
    QStringList keys;
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend()) {
        // One digest of the whole solid serves all its keys, so a change anywhere in the solid can
        // change the key of every face.
        if (const int count = faceCount(solid.value()); count > 0)
            keys = nativeSolidFaceKeys(name, count, solidKeyDigest(name));
    } else if (const auto surface = storedSurfaces.constFind(name);
               surface != storedSurfaces.cend()) {
        if (!surface.value().construction)
            keys.append(nativeSurfaceFaceKey(name, surface.value()));
    } else if (const auto shape = storedShapes.constFind(name); shape != storedShapes.cend()) {
        int index = 0;
        for (const TopoDS_Shape& face : explorerFaces(shape.value()))
            keys.append(importedFaceKey(name, cadFaceSignature(TopoDS::Face(face)), index++));
    }
    faceKeyCache.insert(name, keys);
    return keys;
}

// Expects a stored solid. If the load queued a digest, this takes its result, or makes it here
// when no pool thread has begun. An entry without queued work is computed on the spot; faceKeys
// then keeps the keys, so that is not repeated for each face.
QString geoStore::solidKeyDigest(const QString& name) const
{
    SolidDerived& derived = solidDerivedCache[name];
    if (derived.keyDigest)
        return derived.keyDigest->get();
    const std::shared_ptr<SolidJson> json = solidJsonSlot(name);
    return nativeSolidKeyDigest(json->solid, [&json] { return json->get(); });
}

QString geoStore::faceKey(const QString& name, int index)
{
    const QStringList keys = faceKeys(name);
    if (index < 0 || index >= keys.size())
        return {};
    return keys.at(index);
}

// CAD forms are built on first request and kept until the entity changes, whatever the conversion
// returned. A point, a construction surface and an unknown name give a null shape.
TopoDS_Shape geoStore::cadShape(const QString& name)
{
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend()) {
        auto cached = solidShapeCache.find(name);
        if (cached == solidShapeCache.end())
            cached = solidShapeCache.insert(name, solidToOcct(solid.value()));
        return cached.value();
    }
    if (const auto surface = storedSurfaces.constFind(name); surface != storedSurfaces.cend()) {
        if (surface.value().construction)
            return {};
        auto cached = surfaceShapeCache.find(name);
        if (cached == surfaceShapeCache.end())
            cached = surfaceShapeCache.insert(name, surfaceToOcct(surface.value()));
        return cached.value();
    }
    if (const auto edge = storedEdges.constFind(name); edge != storedEdges.cend()) {
        auto cached = edgeShapeCache.find(name);
        if (cached == edgeShapeCache.end())
            cached = edgeShapeCache.insert(name, edgeToOcct(edge.value()));
        return cached.value();
    }
    return storedShapes.value(name);
}

// Converts every solid, surface and edge that has no cached form yet, so the first call on a large
// project is the slow one. Entities without a CAD form are left out, points among them.
QMap<QString, TopoDS_Shape> geoStore::cadShapes()
{
    QMap<QString, TopoDS_Shape> shapes = storedShapes;
    for (const QStringList& names :
         {storedSolids.keys(), storedSurfaces.keys(), storedEdges.keys()})
        for (const QString& name : names) {
            const TopoDS_Shape shape = cadShape(name);
            if (!shape.IsNull())
                shapes.insert(name, shape);
        }
    return shapes;
}

// An index below zero or past the last face gives a null shape.
TopoDS_Shape geoStore::cadFace(const QString& name, int index)
{
    if (index < 0)
        return {};
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend()) {
        auto cached = solidFaceCache.find(name);
        if (cached == solidFaceCache.end()) {
            QList<TopoDS_Shape> faces;
            // A solid's indices count its native faces, and the explorer need not visit the CAD
            // faces in that order. The matched list restores it, so that cadFace and faceKeys mean
            // the same face by one index.
            for (const TopoDS_Shape& face : matchOcctFaces(solid.value(), cadShape(name)))
                faces.append(face);
            cached = solidFaceCache.insert(name, faces);
        }
        return index < cached.value().size() ? cached.value().at(index) : TopoDS_Shape();
    }
    const QList<TopoDS_Shape> faces = explorerFaces(cadShape(name));
    return index < faces.size() ? faces.at(index) : TopoDS_Shape();
}

// Native forms.

bool geoStore::nativeEdge(const QString& name, Edge& out) const
{
    if (const auto edge = storedEdges.constFind(name); edge != storedEdges.cend()) {
        out = edge.value();
        return true;
    }
    const TopoDS_Shape shape = storedShapes.value(name);
    return isShapeOfType(shape, TopAbs_EDGE) && edgeFromOcct(TopoDS::Edge(shape), out);
}

// The deflection matters only for a CAD shape, which is meshed anew on each call; a native solid
// is returned as stored. Any non-null CAD shape is tried, not just solids, so callers that need a
// solid test the type first.
bool geoStore::nativeSolid(const QString& name, Solid& out, double deflection) const
{
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend()) {
        out = solid.value();
        return true;
    }
    const TopoDS_Shape shape = storedShapes.value(name);
    return !shape.IsNull() && meshFromOcctShape(shape, out, deflection, 0.05);
}

bool geoStore::nativeFace(const QString& name, int index, Surface& out)
{
    if (index < 0)
        return false;
    if (const auto surface = storedSurfaces.constFind(name); surface != storedSurfaces.cend()) {
        // A native surface is one face, so only index 0 exists, and a meshed one has no analytic
        // form to return.
        if (index != 0 || surface.value().mesh)
            return false;
        out = surface.value();
        return true;
    }
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend())
        return faceSurface(solid.value(), index, out);
    const TopoDS_Shape face = cadFace(name, index);
    return !face.IsNull() && surfaceFromOcctFace(TopoDS::Face(face), out);
}

// Tries the native maps first and converts a CAD shape only when none holds the name. Conversions
// go into a local value, so a failure leaves the output as it was.
bool geoStore::nativeGeometry(const QString& name, NativeEntity& out) const
{
    if (const auto point = storedPoints.constFind(name); point != storedPoints.cend()) {
        out = point.value();
        return true;
    }
    if (const auto edge = storedEdges.constFind(name); edge != storedEdges.cend()) {
        out = edge.value();
        return true;
    }
    if (const auto surface = storedSurfaces.constFind(name); surface != storedSurfaces.cend()) {
        out = surface.value();
        return true;
    }
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend()) {
        out = solid.value();
        return true;
    }
    const TopoDS_Shape shape = storedShapes.value(name);
    if (shape.IsNull())
        return false;
    switch (shape.ShapeType()) {
    case TopAbs_VERTEX: {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(shape));
        const Point3 point{p.X(), p.Y(), p.Z()};
        if (!isFinite(point))
            return false;
        out = point;
        return true;
    }
    case TopAbs_EDGE: {
        Edge edge;
        if (!edgeFromOcct(TopoDS::Edge(shape), edge))
            return false;
        out = edge;
        return true;
    }
    case TopAbs_SOLID: {
        Solid solid;
        if (!nativeSolid(name, solid, 0.0))
            return false;
        out = solid;
        return true;
    }
    case TopAbs_FACE: {
        Surface surface;
        if (surfaceFromOcctFace(TopoDS::Face(shape), surface)) {
            out = surface;
            return true;
        }
        // A face without an analytic form is triangulated by bodyFace and becomes a mesh surface
        // that carries the deflection found there.
        BodyFace face;
        if (!bodyFace(name, 0, face))
            return false;
        if (!surfaceFromMesh(face.mesh, face.deflection, surface))
            return false;
        out = surface;
        return true;
    }
    default: return false;
    }
}

bool geoStore::bodyFace(const QString& name, int index, BodyFace& out) const
{
    if (const auto surface = storedSurfaces.constFind(name); surface != storedSurfaces.cend())
        return index == 0 && surfaceBodyFace(surface.value(), out);
    if (const auto solid = storedSolids.constFind(name); solid != storedSolids.cend())
        return solidBodyFace(solid.value(), index, out);
    const TopoDS_Shape shape = storedShapes.value(name);
    // The whole solid is meshed on every call and nothing is cached, so looping over the faces of
    // a large CAD body this way repeats that work per face.
    if (isShapeOfType(shape, TopAbs_SOLID)) {
        Solid solid;
        return nativeSolid(name, solid, 0.0) && solidBodyFace(solid, index, out);
    }
    if (!isShapeOfType(shape, TopAbs_FACE) || index != 0)
        return false;
    const TopoDS_Face& face = TopoDS::Face(shape);
    Surface surface;
    if (surfaceFromOcctFace(face, surface))
        return surfaceBodyFace(surface, out);
    SurfaceMesh mesh;
    if (!triangulateOcctFace(face, mesh))
        return false;
    // The box starts inside out so that the first vertex sets both corners: for x = 3, min(inf, 3)
    // and max(-inf, 3) are both 3.
    Point3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Point3 hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Triangle& t : mesh.triangles)
        for (std::uint64_t v : t) {
            const Point3& p = mesh.vertices[v];
            lo = Point3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = Point3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    // Clears what an earlier use of the same output may have left, since this face is described by
    // its mesh alone.
    out.analyticFace.reset();
    // The deflection scales with the face's box diagonal: a box of 3 by 4 by 12 has diagonal 13,
    // which gives 0.0065. It is taken before the mesh is moved away.
    out.deflection = 5e-4 * magnitude(subtract(hi, lo));
    out.mesh = std::move(mesh);
    return true;
}

// Removal, renaming and reset.

void geoStore::removeGeometry(const QString& name)
{
    if (name.isEmpty())
        return;
    // Runs while the entity is still stored, so the merge can read it; discardGeometry is the
    // removal without that merge.
    mergeRemovedDivider(name);
    discardGeometry(name);
}

// Does not check that the name exists, so the signals go out either way. The solid list signal is
// sent while surfaces and edges are still in place; only geometryRemoved marks the point where the
// name is gone from every entity map. The face-name maps and record lists are not touched.
void geoStore::discardGeometry(const QString& name)
{
    if (name.isEmpty())
        return;
    storedShapes.remove(name);
    storedPoints.remove(name);
    faceKeyCache.remove(name);
    storedSolids.remove(name);
    solidShapeCache.remove(name);
    solidDerivedCache.remove(name);
    solidFaceCache.remove(name);
    emit nativeSolidsChanged();
    storedSurfaces.remove(name);
    surfaceSketchEdges.remove(name);
    surfaceShapeCache.remove(name);
    emit nativeSurfacesChanged();
    storedEdges.remove(name);
    edgeShapeCache.remove(name);
    emit nativeEdgesChanged();
    emit nativePointsChanged();
    visibilityFlags.remove(name);
    emit geometryRemoved(name);
    emit geometryMutated(geometryStep);
}

bool geoStore::renameGeometryKey(const QString& oldName, const QString& newName)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    // Requiring a free target name is what lets the moves below run without overwriting another
    // entity.
    if (from.isEmpty() || to.isEmpty() || from == to || !hasName(from) || hasName(to))
        return false;
    // Sent before anything moves, so a slot still finds the entity under its old name.
    emit geometryAboutToRename(from, to);
    const TopoDS_Shape shape = storedShapes.value(from);

    // Face keys contain the entity's name, so both name maps are keyed anew. The result is built
    // in a second map because the keys of the one being walked cannot be changed in place.
    for (QMap<QString, QString>* map : {&boundaryNameByKey, &internalNameByKey}) {
        QMap<QString, QString> renamed;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            renamed.insert(renameFaceKey(it.key(), from, to), it.value());
        *map = renamed;
    }
    // Cached keys spell the old name, so they are made again on request instead of moved. The new
    // name is cleared as well, since an earlier query may have cached an empty list for it.
    faceKeyCache.remove(from);
    faceKeyCache.remove(to);

    moveKey(storedSolids, from, to);
    moveKey(solidShapeCache, from, to);
    // The derived entry can move as it is, finished or still being made: the JSON, polylines,
    // digest and box do not depend on the name.
    moveKey(solidDerivedCache, from, to);
    moveKey(solidFaceCache, from, to);
    moveKey(storedSurfaces, from, to);
    moveKey(surfaceSketchEdges, from, to);
    moveKey(surfaceShapeCache, from, to);
    moveKey(storedEdges, from, to);
    moveKey(edgeShapeCache, from, to);
    moveKey(storedPoints, from, to);
    moveKey(storedShapes, from, to);

    // Lists that mention a renamed edge are sorted again: E1, E2, E3 with E1 renamed to E9 becomes
    // E2, E3, E9.
    for (QStringList& edges : surfaceSketchEdges) {
        for (QString& edge : edges)
            if (edge == from)
                edge = to;
        edges.sort(Qt::CaseSensitive);
    }
    // The flag is copied before the removal, which invalidates the iterator. A name without a flag
    // stays without one.
    if (const auto flag = visibilityFlags.constFind(from); flag != visibilityFlags.cend()) {
        const bool visible = flag.value();
        visibilityFlags.remove(from);
        visibilityFlags.insert(to, visible);
    }
    auto renameRecords = [&](auto& list) {
        for (auto& record : list)
            if (record.name == from)
                record.name = to;
    };
    renameRecords(pointRecords);
    renameRecords(lineRecords);
    renameRecords(arcRecords);
    renameRecords(circleRecords);
    renameRecords(curveRecords);
    renameRecords(surfaceRecords);
    renameRecords(bodyRecords);

    // Every map and record has the new name by now, so slots can look the entity up under it. The
    // shape is null for a native entity.
    emit geometryRenamed(from, to, shape);
    emit nativePointsChanged();
    emit nativeEdgesChanged();
    emit nativeSurfacesChanged();
    emit nativeSolidsChanged();
    emit geometryMutated(geometryStep);
    return true;
}

// Empties every container before the first signal, so no slot sees half a project. It reports
// geometryReset and not geometryMutated. Jobs still queued for old solids are not cancelled; they
// finish on their own copies and their results are dropped.
void geoStore::resetProjectData()
{
    storedShapes.clear();
    storedPoints.clear();
    storedSolids.clear();
    solidShapeCache.clear();
    solidDerivedCache.clear();
    solidFaceCache.clear();
    faceKeyCache.clear();
    storedSurfaces.clear();
    surfaceSketchEdges.clear();
    surfaceShapeCache.clear();
    storedEdges.clear();
    edgeShapeCache.clear();
    visibilityFlags.clear();
    pointRecords.clear();
    lineRecords.clear();
    arcRecords.clear();
    circleRecords.clear();
    curveRecords.clear();
    surfaceRecords.clear();
    bodyRecords.clear();
    boundaryNameByKey.clear();
    internalNameByKey.clear();
    emit nativeSolidsChanged();
    emit nativeSurfacesChanged();
    emit nativeEdgesChanged();
    emit nativePointsChanged();
    emit geometryReset();
}
