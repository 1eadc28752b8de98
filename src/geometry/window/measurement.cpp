/*
 * Converts placed measurements to project-file JSON and back, derives the vertex, rays and angle
 * of two straight edges, and formats label texts. Writing takes a record as it is, while reading
 * returns either a record that passed its range and frame checks or nothing. The click fractions
 * kept in an edge-pair record are what edgePairGeometry needs to pick a side of each line.
 * Lengths, areas and volumes stay in metres until measurementNumber converts them for a label. No
 * state is kept between calls.
 */
#include "geometry/window/measurement.h"

#include "geometry/model/nativejson.h"
#include "geometry/ops/distance.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::geoview {

using geometry::EdgeKind;

namespace {

// Fallback for required numbers: a missing offset becomes NaN and then fails the isfinite check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double number(const QJsonValue& value, double fallback)
{
    // A number stored as a string, such as "2.5", is not a JSON double and gives the fallback.
    return value.isDouble() ? value.toDouble() : fallback;
}

bool unitLength(Point3 v)
{
    // A NaN length compares false and is therefore refused too.
    return std::abs(geometry::magnitude(v) - 1.0) <= 1e-8;
}

bool fractionOk(double f)
{
    return std::isfinite(f) && f >= 0.0 && f <= 1.0;
}

}  // namespace

// Order counts: the pair A, B differs from B, A. Offsets, frame and click fractions are ignored,
// so the same two edges clicked elsewhere still match.
bool sameMeasuredItems(const Measurement& a, const Measurement& b)
{
    return a.kind == b.kind && a.source == b.source && a.edge == b.edge &&
           a.otherSource == b.otherSource && a.otherEdge == b.otherEdge;
}

QJsonObject measurementToJson(const Measurement& m)
{
    QJsonObject o{{QStringLiteral("source"), m.source},
                  {QStringLiteral("edge"), m.edge},
                  {QStringLiteral("origin"), geometry::pointToJson(m.origin)},
                  {QStringLiteral("right"), geometry::pointToJson(m.right)},
                  {QStringLiteral("up"), geometry::pointToJson(m.up)},
                  {QStringLiteral("offset_u"), m.offsetU},
                  {QStringLiteral("offset_v"), m.offsetV}};
    // Written only when true; the reader takes a missing key as false.
    if (m.spatial)
        o.insert(QStringLiteral("spatial"), true);
    switch (m.kind) {
    case MeasurementKind::FaceArea: o.insert(QStringLiteral("kind"), QStringLiteral("area")); break;
    case MeasurementKind::BodyVolume:
        o.insert(QStringLiteral("kind"), QStringLiteral("volume"));
        break;
    case MeasurementKind::EdgePair:
        o.insert(QStringLiteral("kind"), QStringLiteral("edge_pair"));
        o.insert(QStringLiteral("other_source"), m.otherSource);
        o.insert(QStringLiteral("other_edge"), m.otherEdge);
        o.insert(QStringLiteral("first_fraction"), m.firstFraction);
        o.insert(QStringLiteral("second_fraction"), m.secondFraction);
        break;
    case MeasurementKind::ShapePair:
        o.insert(QStringLiteral("kind"), QStringLiteral("shape_pair"));
        o.insert(QStringLiteral("other_source"), m.otherSource);
        o.insert(QStringLiteral("other_edge"), m.otherEdge);
        break;
    // A single edge gets no kind key, and the reader treats an empty kind as a single edge. A new
    // kind needs a case here and a branch in measurementFromJson, or it will come back as a single
    // edge.
    default: break;
    }
    return o;
}

bool readPoint3Array(const QJsonValue& value, Point3& out)
{
    return geometry::pointFromJson(value, out);
}

std::optional<Measurement> measurementFromJson(const QJsonValue& value)
{
    // An element that is not an object reads as an empty one and fails for its empty source.
    const QJsonObject o = value.isObject() ? value.toObject() : QJsonObject();
    Measurement m;
    m.source = o.value(QStringLiteral("source")).toString();
    // The fallback -1 is refused below for kinds that need an index, but for a shape pair it means
    // the whole body.
    m.edge = geometry::integerFromJson(o.value(QStringLiteral("edge")), -1);
    m.spatial = o.value(QStringLiteral("spatial")).toBool(false);
    const QString kind = o.value(QStringLiteral("kind")).toString();

    if (kind == QLatin1String("area")) {
        m.kind = MeasurementKind::FaceArea;
    } else if (kind == QLatin1String("volume")) {
        // Both spellings are read, but measurementToJson writes only "edge_pair", so saving again
        // changes "angle" to that.
        m.kind = MeasurementKind::BodyVolume;
    } else if (kind == QLatin1String("angle") || kind == QLatin1String("edge_pair")) {
        m.kind = MeasurementKind::EdgePair;
        m.otherSource = o.value(QStringLiteral("other_source")).toString();
        m.otherEdge = geometry::integerFromJson(o.value(QStringLiteral("other_edge")), -1);
        // Without a stored click the middle of the edge is assumed, matching the defaults in
        // Measurement.
        m.firstFraction = number(o.value(QStringLiteral("first_fraction")), 0.5);
        m.secondFraction = number(o.value(QStringLiteral("second_fraction")), 0.5);
        if (m.otherSource.isEmpty() || m.otherEdge < 0 || !fractionOk(m.firstFraction) ||
            !fractionOk(m.secondFraction))
            return std::nullopt;
    } else if (kind == QLatin1String("shape_pair")) {
        m.kind = MeasurementKind::ShapePair;
        m.spatial = true;
        m.otherSource = o.value(QStringLiteral("other_source")).toString();
        // The fallback is -2 because -1 is a valid value here, the whole body; a missing key thus
        // fails the check below.
        m.otherEdge = geometry::integerFromJson(o.value(QStringLiteral("other_edge")), -2);
        if (m.otherSource.isEmpty() || m.edge < -1 || m.otherEdge < -1)
            return std::nullopt;
    } else if (!kind.isEmpty()) {
        // An unknown kind is refused rather than mistaken for a single edge.
        return std::nullopt;
    }

    m.offsetU = number(o.value(QStringLiteral("offset_u")), kNaN);
    m.offsetV = number(o.value(QStringLiteral("offset_v")), kNaN);
    // A volume needs no index, and a shape pair has already checked its own, where -1 is allowed.
    const bool edgeIndexed = m.kind == MeasurementKind::SingleEdge ||
                             m.kind == MeasurementKind::EdgePair ||
                             m.kind == MeasurementKind::FaceArea;
    if (m.source.isEmpty() || (edgeIndexed && m.edge < 0) || !std::isfinite(m.offsetU) ||
        !std::isfinite(m.offsetV))
        return std::nullopt;
    if (!readPoint3Array(o.value(QStringLiteral("origin")), m.origin) ||
        !readPoint3Array(o.value(QStringLiteral("right")), m.right) ||
        !readPoint3Array(o.value(QStringLiteral("up")), m.up))
        return std::nullopt;
    // The offsets are metres along right and up, which holds only if both are unit vectors at
    // right angles.
    if (!unitLength(m.right) || !unitLength(m.up) || std::abs(geometry::dot(m.right, m.up)) > 1e-8)
        return std::nullopt;
    return m;
}

std::optional<EdgePairGeometry> edgePairGeometry(const Edge& first, const Edge& second,
                                                 double firstFraction, double secondFraction)
{
    if (first.kind != EdgeKind::Line || second.kind != EdgeKind::Line)
        return std::nullopt;
    const auto closest = geometry::closestPointsOfLines(first, second);
    if (!closest)
        return std::nullopt;
    EdgePairGeometry g;
    g.first = closest->first;
    g.second = closest->second;
    g.distance = closest->distance;
    g.touching = closest->touching;
    // Where the edges meet this is the meeting point; for closest points 2 m apart it lies 1 m
    // from each.
    g.vertex = geometry::scale(geometry::add(g.first, g.second), 0.5);

    auto ray = [](const Edge& line, double fraction, Point3 closestPoint) {
        const Point3 along = geometry::subtract(line.b, line.a);
        const Point3 direction = geometry::scale(along, 1.0 / geometry::magnitude(along));
        // Signed distance along the line from the closest point to the click. On a line from x = 0
        // to x = 4 with its closest point at x = 1, a click at x = 2 gives +1 and a ray along +x,
        // while a click at x = 0.4 gives -0.6 and a ray along -x.
        const double side =
            geometry::dot(geometry::subtract(line.valueAt(fraction), closestPoint), direction);
        if (std::abs(side) >= 1e-7)
            return side > 0.0 ? direction : geometry::scale(direction, -1.0);
        // A click at the vertex: the ray runs to the farther end.
        const double toStart = geometry::magnitude(geometry::subtract(line.a, closestPoint));
        const double toEnd = geometry::magnitude(geometry::subtract(line.b, closestPoint));
        return toEnd >= toStart ? direction : geometry::scale(direction, -1.0);
    };
    g.ray1 = ray(first, firstFraction, g.first);
    g.ray2 = ray(second, secondFraction, g.second);
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN;
    // hence the clamp. Clicking the other side of one line turns the angle into pi minus itself.
    g.angle = std::acos(std::clamp(geometry::dot(g.ray1, g.ray2), -1.0, 1.0));
    g.shorterLength = std::min(geometry::magnitude(geometry::subtract(first.b, first.a)),
                               geometry::magnitude(geometry::subtract(second.b, second.a)));
    return g;
}

QString measurementNumber(double value, int power, double metresPerUnit)
{
    // The unit factor is raised to the power of the quantity: 0.0025 square metres with 0.001
    // metres per unit is 0.0025 / 0.000001, shown as "2500.0". metresPerUnit must not be zero.
    return QString::number(value / std::pow(metresPerUnit, power), 'f', 1);
}

QString lengthLabel(const QString& prefix, double metres, double metresPerUnit,
                    const QString& unit)
{
    // The three texts are filled in by one arg call, so a "%2" inside the prefix is not replaced
    // in turn.
    return QStringLiteral("%1: %2 %3").arg(prefix, measurementNumber(metres, 1, metresPerUnit), unit);
}

QString areaLabel(double squareMetres, double metresPerUnit, const QString& unit)
{
    // The label adds the exponent sign, so unit is the plain length unit.
    return QStringLiteral("A: %1 %2\u00b2").arg(measurementNumber(squareMetres, 2, metresPerUnit),
                                              unit);
}

QString volumeLabel(double cubicMetres, double metresPerUnit, const QString& unit)
{
    return QStringLiteral("V: %1 %2\u00b3").arg(measurementNumber(cubicMetres, 3, metresPerUnit),
                                              unit);
}

QString diameterLabel(double metres, double metresPerUnit, const QString& unit)
{
    // Expects the diameter itself; nothing is doubled here.
    return QStringLiteral("\u00d8 %1 %2").arg(measurementNumber(metres, 1, metresPerUnit), unit);
}

QString radiusLabel(double metres, double metresPerUnit, const QString& unit)
{
    return QStringLiteral("R %1 %2").arg(measurementNumber(metres, 1, metresPerUnit), unit);
}

QString angleLabel(double radians)
{
    // Takes radians, as EdgePairGeometry::angle holds them: pi / 2 is shown as 90.0.
    return QStringLiteral("\u03b1 %1\u00b0").arg(QString::number(radians * 180.0 / M_PI, 'f', 1));
}

}  // namespace vrix::geoview
