/*
 * Decides which wall patches turn with a rotating zone of the mesh. rotatingZones joins the zone
 * shapes of the project file with the speeds and axes typed in the setup, and rotatingZoneOfPatch
 * then tests the corner points of a patch's STL surface against those zones through zoneHolds.
 * Nothing is cached, so each call reads its files again. Input that cannot be read gives an empty
 * list or no zone and is not logged here.
 */
#include "setup/writers/rotatingwalls.h"

#include "platform/backgroundwrites.h"
#include "platform/locations.h"
#include "setup/model/setup.h"
#include "setup/writers/zonecells.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <cstring>

namespace {

// The value of the first key that holds a number, else the fallback.
double numberOf(const QJsonObject& object, std::initializer_list<const char*> keys, double fallback)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        // A number stored as a JSON string does not count, so the next key is tried.
        if (value.isDouble())
            return value.toDouble();
    }
    return fallback;
}

}  // namespace

bool zoneHolds(const RotatingZone& zone, const QVector3D& q, float margin)
{
    const float t = margin;
    // The cylinder's axis runs from p1 to p3, and p2 only sets the radius by its distance from p1.
    // With p1 (0,0,0), p3 (0,0,2) and p2 (0.5,0,0), the point (0.3,0,1) gives s = 1 and a radial
    // distance of 0.3, so it is inside.
    if (zone.zoneType == QStringLiteral("cylinder") || zone.zoneType == QStringLiteral("cyl")) {
        const QVector3D d = zone.p3 - zone.p1;
        const float length = d.length();
        const float radius = (zone.p2 - zone.p1).length();
        // A cylinder without length or radius holds no point, whatever the margin; this also keeps
        // the division by length valid.
        if (length <= 1e-9f || radius <= 1e-9f)
            return false;
        const QVector3D u = d / length;
        const QVector3D r = q - zone.p1;
        const float s = QVector3D::dotProduct(u, r);
        return s >= -t && s <= length + t && (r - s * u).length() <= radius + t;
    }
    for (int i = 0; i < 3; ++i)
        if (q[i] < zone.boxMin[i] - t || q[i] > zone.boxMax[i] + t)
            return false;
    return true;
}

namespace {

// Relies on the caller having matched the size to the facet count, as no bounds are checked here.
// A facet takes 50 bytes: a 12-byte normal, three corners of 12 bytes and 2 attribute bytes.
QList<QVector3D> binaryStlPoints(const QByteArray& bytes)
{
    quint32 count = 0;
    std::memcpy(&count, bytes.constData() + 80, 4);
    QList<QVector3D> points;
    points.reserve(qsizetype(count) * 3);
    for (quint32 i = 0; i < count; ++i) {
        const char* facet = bytes.constData() + 84 + qsizetype(i) * 50;
        for (int corner = 0; corner < 3; ++corner) {
            float xyz[3];
            // Facets are not aligned for floats, hence the copy. Corner 1 of facet 1 starts at 84
            // + 50 + 12 + 12 = 158.
            std::memcpy(xyz, facet + 12 + corner * 12, 12);
            points.append(QVector3D(xyz[0], xyz[1], xyz[2]));
        }
    }
    return points;
}

QList<QVector3D> asciiStlPoints(const QByteArray& bytes)
{
    QList<QVector3D> points;
    QTextStream in(bytes);
    QString word;
    while (!in.atEnd()) {
        in >> word;
        if (word != QStringLiteral("vertex"))
            continue;
        double x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        // One unreadable coordinate drops the points gathered so far, so a patch is not judged by
        // part of its surface.
        if (in.status() != QTextStream::Ok)
            return {};
        points.append(QVector3D(float(x), float(y), float(z)));
    }
    return points;
}

}  // namespace

QJsonArray meshZoneArray(const QString& projectPath)
{
    QFile file(vrix::platform::projectFilePath(projectPath));
    // Must come before the file is opened, or a save still in progress could be missed.
    vrix::platform::waitForBackgroundWrites();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return {};
    const QJsonObject mesh = document.object().value(QStringLiteral("02_Mesh")).toObject();
    const QJsonArray zones = mesh.value(QStringLiteral("zones")).toArray();
    // An empty "zones" list counts as a missing one.
    return zones.isEmpty() ? mesh.value(QStringLiteral("refinement_regions")).toArray() : zones;
}

setupVector rotationAxis(const QString& text)
{
    const QStringList parts =
        text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const setupVector fallback{0.0, 0.0, 1.0};
    if (parts.size() != 3)
        return fallback;
    setupVector axis;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        axis[i] = parts[i].toDouble(&ok);
        if (!ok)
            return fallback;
    }
    const double length = std::hypot(axis[0], axis[1], axis[2]);
    if (!std::isfinite(length) || length * length <= 1e-12)
        return fallback;
    // "0 0 2" becomes 0 0 1, while "0.57735 0.57735 0.57735" has a length of about 0.9999995 and
    // keeps its typed digits.
    if (std::abs(length - 1.0) > 1e-5 && length > 1e-5)
        for (double& component : axis)
            component /= length;
    return axis;
}

QList<RotatingZone> rotatingZones(const Setup& setup)
{
    QList<RotatingZone> zones;
    if (setup.simulation_type != 1 || setup.rotatingRpm.isEmpty())
        return zones;
    // A zone without cells turns nothing: no wall counts as inside it.
    const QSet<QString> empty = emptyCellZoneNames(setup.projectPath);
    for (const QJsonValue& element : meshZoneArray(setup.projectPath)) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        RotatingZone zone;
        zone.name = o.value(QStringLiteral("name")).toString().trimmed();
        if (zone.name.isEmpty())
            continue;
        const double rpm = setup.rotatingRpm.value(zone.name, 0.0);
        // Written as a negated comparison so that a NaN speed is dropped too; negative speeds
        // pass.
        if (!(std::abs(rpm) > 1e-12) || empty.contains(zone.name))
            continue;
        const auto f = [&](std::initializer_list<const char*> keys, double fallback) {
            return float(numberOf(o, keys, fallback));
        };
        zone.p1 = QVector3D(f({"px1", "x1"}, 0), f({"py1", "y1"}, 0), f({"pz1", "z1"}, 0));
        zone.p2 = QVector3D(f({"px2", "x2"}, 0), f({"py2", "y2"}, 0), f({"pz2", "z2"}, 0));
        zone.p3 = QVector3D(f({"px3"}, 0), f({"py3"}, 0), f({"pz3"}, 0));
        zone.origin = zone.p1;
        const char* lows[] = {"x1", "y1", "z1"};
        const char* highs[] = {"x2", "y2", "z2"};
        for (int i = 0; i < 3; ++i) {
            // The box falls back to the sorted p1 and p2: px1 = 2 and px2 = -1 without x1 and x2
            // give -1 to 2.
            zone.boxMin[i] = f({lows[i]}, std::min(zone.p1[i], zone.p2[i]));
            zone.boxMax[i] = f({highs[i]}, std::max(zone.p1[i], zone.p2[i]));
        }
        zone.axis = rotationAxis(setup.rotatingAxes.value(zone.name));
        zone.omega = rpm * kRpmToRadPerSecond;
        // zoneHolds compares the type exactly, so it is trimmed and lowered here.
        zone.zoneType = o.value(QStringLiteral("zone_type"))
                            .toString(QStringLiteral("box"))
                            .trimmed()
                            .toLower();
        zones.append(zone);
    }
    return zones;
}

QList<QVector3D> readPatchStlPoints(const QString& projectPath, const QString& patch)
{
    QFile file(projectPath + QStringLiteral("/Mesh/constant/triSurface/") + patch +
               QStringLiteral(".stl"));
    // Opened without text mode, since a line-end conversion would upset the size test below.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A binary file is recognised by its size, since binary headers may begin with "solid" too.
    if (bytes.size() >= 84) {
        quint32 count = 0;
        std::memcpy(&count, bytes.constData() + 80, 4);
        // Two facets make 84 + 2 * 50 = 184 bytes. The count is widened first so that the product
        // does not wrap at 32 bits.
        if (bytes.size() == 84 + qsizetype(count) * 50)
            return binaryStlPoints(bytes);
    }
    return asciiStlPoints(bytes);
}

std::optional<RotatingZone> rotatingZoneOfPatch(const QList<RotatingZone>& zones,
                                                const QString& projectPath, const QString& patch)
{
    if (zones.isEmpty())
        return std::nullopt;
    const QList<QVector3D> points = readPatchStlPoints(projectPath, patch);
    // all_of is true for an empty list, so without this return a patch with no points would match
    // the first zone.
    if (points.isEmpty())
        return std::nullopt;
    for (const RotatingZone& zone : zones) {
        const bool all = std::all_of(points.cbegin(), points.cend(),
                                     [&](const QVector3D& q) { return zoneHolds(zone, q, 1e-4f); });
        // Where zones overlap, the earlier one in the list wins.
        if (all)
            return zone;
    }
    return std::nullopt;
}
