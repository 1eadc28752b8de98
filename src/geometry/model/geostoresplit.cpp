// Reshaping solid bodies along construction edges: the automatic boundary split when an edge is
// added, its undo and redo, and the merge when a dividing edge is removed. The face names of
// the divided faces are carried over to the new faces.
#include "geometry/model/facekeys.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/facedividers.h"

using namespace vrix::geometry;

// Turns the face sources of a one-solid result into a map from old face keys to the new keys that
// came from them. A split gives one old key several new ones, such as K to A and B; a merge gives
// several old keys the same new one. On false, keyMap may already hold entries, so callers pass a
// fresh map and drop it.
bool geoStore::faceKeyMapFromResult(const QString& body, const QStringList& oldKeys,
                                    const BooleanResult& result,
                                    QMap<QString, QStringList>& keyMap) const
{
    if (result.status != 0 || result.solids.size() != 1 || result.faceSources.size() != 1)
        return false;
    const QStringList newKeys = nativeSolidFaceKeys(body, result.solids.front());
    const auto& origins = result.faceSources.front();
    if (qsizetype(origins.size()) != newKeys.size())
        return false;
    for (qsizetype i = 0; i < newKeys.size(); ++i)
        for (const FaceSource& origin : origins[std::size_t(i)]) {
            // newKeys[i] and origins[i] describe the same face. A source from another operand, or
            // outside oldKeys, has no old key to inherit from, so the whole result is refused.
            if (origin.operand != 0 || origin.face < 0 || origin.face >= oldKeys.size())
                return false;
            QStringList& mapped = keyMap[oldKeys[origin.face]];
            if (!mapped.contains(newKeys[i]))
                mapped.append(newKeys[i]);
        }
    return true;
}

// Gathers the changes to the visible bodies in one record and leaves the store alone until
// restoreBoundarySplit applies it. The signal follows with the same record, which holds both sides
// of the change.
void geoStore::autoSplitConstructionEdge(const QString& name)
{
    Edge edge;
    if (isHidden(name) || solidBodyNames().isEmpty() || !nativeEdge(name, edge))
        return;

    std::vector<Edge> edges;
    int position = -1;
    for (const QString& other : allNames()) {
        Edge e;
        if (isHidden(other) || !nativeEdge(other, e))
            continue;
        // position counts within edges, which leaves out hidden and unconvertible entries, so it
        // can differ from the index in allNames().
        if (other == name && position < 0)
            position = int(edges.size());
        edges.push_back(e);
    }
    Surface loop;
    const bool closesLoop = splitFaceByEdges(edges, position, loop);
    const bool isLine = edge.kind == 2;
    if (!closesLoop && !isLine)
        return;

    geoBoundarySplit split;
    split.entity = name;
    split.namesBefore = split.namesAfter = boundaryNameByKey;
    split.internalBefore = split.internalAfter = internalNameByKey;
    for (const QString& body : solidBodyNames()) {
        if (isHidden(body))
            continue;
        Solid solid;
        if (!nativeSolid(body, solid, 0.0))
            continue;
        BooleanResult result;
        // A nonzero status means no result yet, so a line that closes no loop still reaches the
        // second attempt, and a body that neither cut divides is passed over below.
        result.status = 1;
        if (closesLoop)
            result = splitFaceByLoop(solid, loop);
        if (result.status != 0 && isLine)
            result = splitFaceByLine(solid, edge.valueAt(0.0), edge.valueAt(1.0));
        QMap<QString, QStringList> keyMap;
        if (!faceKeyMapFromResult(body, faceKeys(body), result, keyMap))
            continue;
        // The former state is kept in the form the body was stored in, so that going back restores
        // a CAD shape and not its converted solid.
        if (storedSolids.contains(body))
            split.nativeBefore.insert(body, solid);
        else
            split.before.insert(body, storedShapes.value(body));
        split.nativeAfter.insert(body, result.solids.front());
        // Remapping the running maps, not the original ones, keeps the changes made for earlier
        // bodies.
        split.namesAfter = remapFaceNames(split.namesAfter, keyMap, false);
        split.internalAfter = remapFaceNames(split.internalAfter, keyMap, false);
    }
    if (split.after.isEmpty() && split.nativeAfter.isEmpty())
        return;
    restoreBoundarySplit(split, true);
    emit boundaryFaceSplit(split);
}

// Applies one side of a recorded split: the after side when forward, otherwise the before side.
// The name maps are replaced whole, so names edited since the record was made are lost unless
// steps are replayed in order.
void geoStore::restoreBoundarySplit(const geoBoundarySplit& change, bool forward)
{
    boundaryNameByKey = forward ? change.namesAfter : change.namesBefore;
    internalNameByKey = forward ? change.internalAfter : change.internalBefore;
    const QMap<QString, Solid>& natives = forward ? change.nativeAfter : change.nativeBefore;
    const QMap<QString, TopoDS_Shape>& shapes = forward ? change.after : change.before;
    for (auto it = natives.cbegin(); it != natives.cend(); ++it)
        if (isValidSolid(it.value()))
            putNativeSolidInPlace(it.key(), it.value());
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        // The native solid takes precedence when a name is in both maps.
        if (natives.contains(it.key()))
            continue;
        const TopoDS_Shape& shape = it.value();
        // Only CAD solids (or nothing) were recorded; anything else read back from an archive
        // has no place among the bodies and is left out.
        if (!shape.IsNull() && shape.ShapeType() != TopAbs_SOLID)
            continue;
        for (geoBody& record : bodyRecords)
            if (record.name == it.key())
                record.shape = shape;
        addGeometry(it.key(), shape);
        emit storedShapeReplaced(it.key(), shape);
    }
}

// Needs edgeName to still resolve through nativeEdge. Unlike the automatic split, it includes
// hidden bodies and makes no record of the former state.
void geoStore::mergeRemovedDivider(const QString& edgeName)
{
    Edge edge;
    if (!nativeEdge(edgeName, edge))
        return;
    QMap<QString, QString> names = boundaryNameByKey;
    QMap<QString, QString> internal = internalNameByKey;
    QMap<QString, Solid> merged;
    for (const QString& body : solidBodyNames()) {
        Solid solid;
        if (!nativeSolid(body, solid, 0.0))
            continue;
        const BooleanResult result = mergeDividerRegions(solid, edge);
        QMap<QString, QStringList> keyMap;
        if (!faceKeyMapFromResult(body, faceKeys(body), result, keyMap))
            continue;
        merged.insert(body, result.solids.front());
        names = remapFaceNames(names, keyMap, false);
        internal = remapFaceNames(internal, keyMap, false);
    }
    if (merged.isEmpty())
        return;
    boundaryNameByKey = names;
    internalNameByKey = internal;
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        if (isValidSolid(it.value()))
            putNativeSolidInPlace(it.key(), it.value());
    emit boundaryFacesMerged();
}
