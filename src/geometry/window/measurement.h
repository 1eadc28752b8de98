#pragma once

// The placed measurements of the geometry view as plain records: their project-file form, the
// geometry of a pair of straight edges, and the label texts. Nothing here draws.

#include "geometry/kernel/edge.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vrix::geoview {

using geometry::Edge;
using geometry::Point3;

// What a measurement measures (Measurement::kind).
struct MeasurementKind {
    enum : int { SingleEdge = 0, EdgePair = 1, FaceArea = 2, BodyVolume = 3, ShapePair = 4 };
};

// What a single-edge label shows; the dimension edit changes the same quantity.
struct DimensionValueCode {
    enum : int { Length = 0, Diameter = 1, Radius = 2, RadiusA = 3, RadiusB = 4 };
};

// One measurement. The label hangs from the measured item's anchor at (offsetU, offsetV)
// metres along right and up.
struct Measurement {
    QString source;
    int edge = 0;  // edge (kinds 0, 1), face (2), face or -1 for the whole body (4)
    Point3 origin;
    Point3 right;
    Point3 up;
    double offsetU = 0.0;
    double offsetV = 0.0;
    bool spatial = false;  // made outside sketch mode
    int kind = MeasurementKind::SingleEdge;
    QString otherSource;  // kinds 1 and 4
    int otherEdge = -1;
    double firstFraction = 0.5;  // where along each picked edge the user clicked (0 to 1)
    double secondFraction = 0.5;
};

// Same kind and same measured items: placing such a measurement again replaces the first.
bool sameMeasuredItems(const Measurement& a, const Measurement& b);

// The project-file object of a measurement; keys a kind does not use are left out.
QJsonObject measurementToJson(const Measurement& m);
// A record of the project file, or none when it is unreadable (see the key rules in the .cpp).
std::optional<Measurement> measurementFromJson(const QJsonValue& value);
// Exactly three JSON numbers, stored as x, y, z; true only when all three are finite.
bool readPoint3Array(const QJsonValue& value, Point3& out);

// Two straight edges seen as an angle or a distance. The rays start at the vertex, the
// midpoint of the edges' closest points, and point to the side of each line the user clicked.
struct EdgePairGeometry {
    Point3 first;   // closest point on the first edge
    Point3 second;  // closest point on the second edge
    Point3 vertex;
    Point3 ray1;
    Point3 ray2;
    double angle = 0.0;  // radians, 0 to pi
    double distance = 0.0;
    double shorterLength = 0.0;
    bool touching = false;
};
// None unless both edges are lines of positive length.
std::optional<EdgePairGeometry> edgePairGeometry(const Edge& first, const Edge& second,
                                                 double firstFraction, double secondFraction);

// Label texts: one decimal in the display unit; power 1, 2 or 3 for lengths, areas, volumes.
QString measurementNumber(double value, int power, double metresPerUnit);
QString lengthLabel(const QString& prefix, double metres, double metresPerUnit,
                    const QString& unit);
QString areaLabel(double squareMetres, double metresPerUnit, const QString& unit);
QString volumeLabel(double cubicMetres, double metresPerUnit, const QString& unit);
QString diameterLabel(double metres, double metresPerUnit, const QString& unit);
QString radiusLabel(double metres, double metresPerUnit, const QString& unit);
QString angleLabel(double radians);

}  // namespace vrix::geoview
