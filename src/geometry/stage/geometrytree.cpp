/*
 * Sorts entities into the geometry tree's categories by shape type, recognises boundary names that
 * suggest a flow role, and passes the faces of hidden boundaries to the view. The store is the
 * source for both the native entity types and the visibility of boundaries.
 */
#include "geometry/stage/geometrytree.h"

#include "geometry/model/geostore.h"
#include "geometry/window/geowindow.h"

#include <QSet>
#include <QStringList>

namespace vrix::geostage {

std::optional<TopAbs_ShapeEnum> entityShapeType(const geoStore& store, const QString& name,
                                                const TopoDS_Shape& shape)
{
    if (store.pointMap().contains(name))
        return TopAbs_VERTEX;
    if (store.edgeMap().contains(name))
        return TopAbs_EDGE;
    if (store.surfaceMap().contains(name))
        return TopAbs_FACE;
    if (store.solidMap().contains(name))
        return TopAbs_SOLID;
    // The passed shape counts only for names found in none of the native maps. The null test must
    // come first, since a null shape has no type to return.
    if (shape.IsNull())
        return std::nullopt;
    return shape.ShapeType();
}

QString treeCategoryKey(TopAbs_ShapeEnum type, bool construction)
{
    if (construction)
        return QStringLiteral("planes");
    switch (type) {
    case TopAbs_SHELL:
    case TopAbs_FACE: return QStringLiteral("surfaces");
    case TopAbs_WIRE:
    case TopAbs_EDGE: return QStringLiteral("curves");
    case TopAbs_VERTEX: return QStringLiteral("points");
    // Solids end here, and so do compounds.
    default: return QStringLiteral("bodies");
    }
}

bool isRoleBoundaryName(const QString& name)
{
    static const char* const words[] = {"inl", "free", "out", "open", "wall", "sym"};
    // Matches parts of words, so "Sidewall_2" counts through "wall" and "INLET" through "inl".
    for (const char* word : words)
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

void syncHiddenBoundaryFaces(geoWindow& view, geoStore& store)
{
    // Many faces can share one boundary name; the set makes the store look up each hidden name
    // once.
    QSet<QString> hiddenNames;
    for (const QMap<QString, QString>* map : {&store.faceNameMap(), &store.internalFaceNameMap()})
        for (const QString& boundary : *map)
            if (!store.isGeometryVisible(boundary))
                hiddenNames.insert(boundary);

    QMap<QString, QSet<int>> hiddenFaces;
    for (const QString& boundary : std::as_const(hiddenNames)) {
        const QMap<QString, QSet<int>> faces = store.namedFaces(boundary, true);
        // Different hidden boundaries may have faces on the same body, so the indices are merged
        // per key instead of overwritten.
        for (auto it = faces.cbegin(); it != faces.cend(); ++it)
            hiddenFaces[it.key()].unite(it.value());
    }
    view.setFaceNames(hiddenFaces);
}

}  // namespace vrix::geostage
