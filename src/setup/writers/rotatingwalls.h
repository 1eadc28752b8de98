#pragma once

#include "setup/model/caserecords.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVector3D>

#include <optional>

class Setup;

// rpm to rad/s: 2 pi / 60.
inline constexpr double kRpmToRadPerSecond = 0.10471975511965977;

// Rotating zones of the mesh as the velocity writer tests walls against them: a wall whose
// surface lies inside a zone that turns becomes a rotating wall. The shapes are in single
// precision, as the Mesh stage keeps them; the axis and speed typed in the Setup stage stay in
// double precision, so they are written as typed.
struct RotatingZone {
    QString name;
    QVector3D origin;  // a point on the axis: p1
    setupVector axis;  // unit length
    double omega = 0;  // rad/s
    QString zoneType;  // lower case; "cylinder" or "cyl", anything else is a box
    QVector3D p1, p2, p3;
    QVector3D boxMin, boxMax;
};

// The mesh stage's zone list from the project file: "zones" of "02_Mesh", else the older
// "refinement_regions"; empty when the file cannot be read or is not a JSON object.
QJsonArray meshZoneArray(const QString& projectPath);

// Three numbers scaled to unit length (a length within 1e-5 of 1 or 0 is left as typed); the
// z axis for anything else or a zero vector.
setupVector rotationAxis(const QString& text);

// Whether the zone's shape holds the point, its surface moved outwards by `margin` (a negative
// margin asks for a point well inside).
bool zoneHolds(const RotatingZone& zone, const QVector3D& point, float margin);

// The zones of the project with a nonzero speed in the setup, in the project's order; a zone
// whose cellZone in the mesh holds no cell is left out.
QList<RotatingZone> rotatingZones(const Setup& setup);

// The points of the patch's surface file under Mesh/constant/triSurface, ASCII or binary STL, in
// file order; empty when there is no such file or it cannot be read.
QList<QVector3D> readPatchStlPoints(const QString& projectPath, const QString& patch);

// The first zone whose shape holds every point of the patch's surface (within 1e-4), if any.
std::optional<RotatingZone> rotatingZoneOfPatch(const QList<RotatingZone>& zones,
                                                const QString& projectPath, const QString& patch);
