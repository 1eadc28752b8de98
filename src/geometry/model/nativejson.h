#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// The JSON form of native geometry, shared by the project file, the history archive and the
// face keys. Writers never fail; non-finite values come out as null. Readers validate the
// whole object, nested objects and the kernel's rules included, and fill their output only
// when everything passes. Face keys hash the writers' output, so it must never change.
namespace vrix::geometry {

// An integral JSON number within the int range, else the fallback (missing, 1.5, text).
int integerFromJson(const QJsonValue& value, int fallback);

QJsonArray pointToJson(const Point3& point);
bool pointFromJson(const QJsonValue& value, Point3& out);

QJsonObject edgeToJson(const Edge& edge);
bool edgeFromJson(const QJsonObject& object, Edge& out);

QJsonObject surfaceToJson(const Surface& surface);
bool surfaceFromJson(const QJsonObject& object, Surface& out);

QJsonObject solidToJson(const Solid& solid);
bool solidFromJson(const QJsonObject& object, Solid& out);

// The form that face keys hash: edge objects keep only the fields of their kind.
QJsonValue canonicalGeometryJson(const QJsonValue& value);

}  // namespace vrix::geometry
