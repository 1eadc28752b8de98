#pragma once

#include "geometry/model/historystep.h"

#include <QJsonArray>
#include <QMap>
#include <QString>

#include <TopoDS_Shape.hxx>

namespace vrix::geostage {

// What the geometry section of the project file is written from: the arrays of points, edges,
// surfaces and sketch measurements as they were handed to the project writer (and whether they
// were), the native solids and CAD bodies, the face names, visibility, the undo history and the
// simulation type. Taken when the file's section was last made to hold the geometry (a project
// opened, created or saved) and compared with the state at hand, it tells whether the user has
// changed the geometry since. Lists are shared copies: taking one copies nothing, and a list
// changed since no longer shares its data with the copy.
struct SavedGeometry {
    struct Array {
        QJsonArray values;
        bool delivered = false;
        bool operator==(const Array&) const = default;
    };
    Array points;
    Array edges;
    Array surfaces;
    Array sketchDimensions;
    QMap<QString, vrix::geometry::Solid> solids;
    QMap<QString, TopoDS_Shape> shapes;
    QMap<QString, QString> faceNames;
    QMap<QString, QString> internalFaceNames;
    QMap<QString, bool> visibility;
    GeometryHistoryStacks history;
    int simulationType = 1;
};

// Whether the two would be written as the same geometry section. Solids and bodies compare by
// value; history steps by identity (a stack that was changed differs, even if changed back).
bool sameGeometry(const SavedGeometry& a, const SavedGeometry& b);

}  // namespace vrix::geostage
