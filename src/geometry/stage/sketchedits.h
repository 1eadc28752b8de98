#pragma once

// What the sketch-editing commands (edit, mirror, pattern, round and trim) need without a
// window: the store's names and bodies around a change of sketch edges, the faces a circle
// bounds, and the half-turn that mirrors sketch geometry across a line of the sketch.

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/georecords.h"
#include "geometry/ops/pattern.h"
#include "geometry/ops/records.h"

#include <TopoDS_Shape.hxx>

#include <QMap>
#include <QString>

class geoStore;

namespace vrix::geostage {

// The face-name maps and the bodies of the store before a change of sketch entities. The
// change's record takes the names and bodies before from here and after from the store.
struct StoreSnapshot {
    QMap<QString, QString> names;
    QMap<QString, QString> internalNames;
    QMap<QString, TopoDS_Shape> shapes;
    QMap<QString, vrix::geometry::Solid> solids;

    static StoreSnapshot of(const geoStore& store);
    // A boundary split record with no entity: the names before and after, and the bodies the
    // change altered (recordChangedBodies).
    geoBoundarySplit changeRecord(const geoStore& store) const;
};

// The prefix of a new edge's name: "Lin", "Arc", "Cir" by kind, "Cur" for any other.
QString edgeNamePrefix(const vrix::geometry::Edge& edge);

// The faces of one body that a circle bounds, by loop role: 0 when the circle is the face's
// outer loop, 1 when it is one of its holes. Empty when two faces claim one role.
using CircleFaceMap = QMap<int, QString>;

// Of a native body: its face keys, matched at twice the tolerance of its mesh body.
CircleFaceMap nativeCircleFaceMap(const QString& body, const vrix::geometry::Solid& solid,
                                  const vrix::geometry::Edge& circle);
// Of a CAD body: faces in explorer order, keyed by importedFaceKey, matched exactly.
CircleFaceMap cadCircleFaceMap(const QString& body, const TopoDS_Shape& shape,
                               const vrix::geometry::Edge& circle);

// After a circle was resized or moved, the faces it now bounds take the boundary names of the
// faces it bounded before. Only bodies where the circle bounds both a face (outer loop) and a
// hole, before and after, are carried; names and internalNames are the store's current maps,
// changed in place.
void carryCircleFaceNames(const vrix::geometry::Edge& oldCircle,
                          const vrix::geometry::Edge& newCircle, const StoreSnapshot& before,
                          const QMap<QString, TopoDS_Shape>& shapesAfter,
                          const QMap<QString, vrix::geometry::Solid>& solidsAfter,
                          QMap<QString, QString>& names, QMap<QString, QString>& internalNames);

// The reflection of a point across the line through origin with unit direction u.
vrix::geometry::Point3 reflectAcrossLine(vrix::geometry::Point3 point,
                                         vrix::geometry::Point3 origin,
                                         vrix::geometry::Point3 u);

// The rotation by half a turn about the direction (any non-zero length) as angles about X, then
// Y, then Z (rotatePointXYZ): in the plane of the line it is the mirror image.
vrix::geometry::XyzAngles halfTurnAngles(vrix::geometry::Point3 direction);

// Whether the mirror image of the entity across the line (origin, direction) coincides with it:
// a point on the line, a line that maps onto itself either way round, a circle centred on it.
// Arcs, curves, surfaces and solids never count as coinciding.
bool mirrorImageCoincides(const vrix::geometry::NativeGeometry& entity,
                          vrix::geometry::Point3 origin, vrix::geometry::Point3 direction);

}  // namespace vrix::geostage
