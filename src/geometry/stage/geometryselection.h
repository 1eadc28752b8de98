#pragma once

#include "geometry/kernel/point3.h"

#include <QMap>
#include <QString>

#include <vector>

class QTreeWidgetItem;
class geoStore;
class geoWindow;

// How the geometry tree's clicks and renames are judged without a window: polylines of body
// edges matched by shape, and the rules a new entity name must pass.
namespace vrix::geostage {

using Polyline = std::vector<geometry::Point3>;

// Every one of 9 samples of `a` (its first and last point among them) lies within 2e-7 of a
// segment of `b`.
bool pointsLieOnPolyline(const Polyline& a, const Polyline& b);
// The same edge whatever its direction and starting point: each lies on the other; an open and
// a closed polyline (ends within 1e-7) never match.
bool samePolyline(const Polyline& a, const Polyline& b);

// A visible solid body: a native solid, or a stored CAD shape that is one solid. The Booleans
// and the Enclosure take only these.
bool isVisibleSolidBody(const geoStore& store, const QString& name);

// The polyline of a body-edge item of the tree (a trailing incomplete triple is ignored).
Polyline bodyEdgeItemPoints(const QTreeWidgetItem* item);

// Some boundary name of the map, trimmed, other than `oldName` equals `newName`, ignoring case.
bool nameTakenInFaceMap(const QString& newName, const QString& oldName,
                        const QMap<QString, QString>& faceNames);

// Why a trimmed new name cannot replace `oldName`: empty, unusable in geometry files, or taken
// by another entity or boundary name (ignoring case). Empty when the name is acceptable.
QString renameRefusal(const QString& newName, const QString& oldName, const geoStore& store);

// Shows a name selected in the view: nothing for a hidden name, the faces that carry it for a
// boundary name (or when only faces are asked for), else the entity.
void highlightEntityInView(geoWindow& view, geoStore& store, const QString& name,
                           bool facesOnly);

}  // namespace vrix::geostage
