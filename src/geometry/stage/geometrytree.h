#pragma once

#include <TopAbs_ShapeEnum.hxx>

#include <QString>
#include <Qt>

#include <optional>

class TopoDS_Shape;
class geoStore;
class geoWindow;

// What the geometry tree keeps in its items and how it sorts entities into its categories.
namespace vrix::geostage {

// Item data roles of the geometry tree, all in column 0.
enum TreeRole : int {
    // Entity name; for a body edge the body name, "#edge:" and the 0-based edge index.
    RoleName = Qt::UserRole,
    // "category", "face" or "bodyEdge"; empty on entity items.
    RoleKind,
    // The boundary name of a named-face item.
    RoleBoundaryName,
    // Key and label of a category item.
    RoleCategoryKey,
    RoleCategoryLabel,
    // The body that owns a body-edge item.
    RoleOwnerBody,
    // A body edge's polyline as one QList<double>: x0, y0, z0, x1, ... in metres.
    RoleEdgePolyline,
};

// The shape type under which the tree shows a name: a stored point is a vertex, a native edge
// an edge, a native surface a face, a native solid a solid, anything else the given shape's
// type. None for a name the store does not hold natively with a null shape.
std::optional<TopAbs_ShapeEnum> entityShapeType(const geoStore& store, const QString& name,
                                                const TopoDS_Shape& shape);

// The category key for a shape type: "planes" for a construction surface, "surfaces" for
// shells and faces, "curves" for wires and edges, "points" for vertices, else "bodies".
QString treeCategoryKey(TopAbs_ShapeEnum type, bool construction);

// Whether a boundary name reads as a flow role (inlet, outlet, opening, free surface, wall,
// symmetry), which the tree shows in orange.
bool isRoleBoundaryName(const QString& name);

// Hides in the view the faces whose boundary name is hidden in the store, and shows all others.
void syncHiddenBoundaryFaces(geoWindow& view, geoStore& store);

}  // namespace vrix::geostage
