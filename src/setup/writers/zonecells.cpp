/*
 * Compares the porous and rotating zones of a setup with the cells and wall faces of the mesh, and
 * words what doesn't fit as messages for the user. zoneNotices is the main path: it finds zones
 * without cells, then checks each wall patch against the rotating zones through face centres and
 * owner cells. The other entry points answer narrower questions with the same helpers. The mesh is
 * read from disk on each call, and nothing here changes it or the setup.
 */
#include "setup/writers/zonecells.h"

#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/regiontopology.h"
#include "setup/model/setup.h"
#include "setup/writers/rotatingwalls.h"
#include "setup/writers/zonesources.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Free functions have no tr() of their own; the context Setup makes them find the translations
// filed under that class.
QString tr(const char* text)
{
    return QCoreApplication::translate("Setup", text);
}

QString polyMeshFile(const QString& projectPath, const char* name)
{
    return projectPath + QStringLiteral("/Mesh/constant/polyMesh/") + QLatin1String(name);
}

// The faces of some patches of the mesh: centre and owner cell of each, patch by patch.
struct PatchFaces {
    // The two vectors run in parallel: entry i of both belongs to the same face.
    QString name;
    std::vector<QVector3D> centres;
    std::vector<int32_t> owners;
};

// Picks the wanted patches from the boundary file, then goes through the face list once and sorts
// each face into its patch. The result follows the order of the boundary file, not that of names.
QList<PatchFaces> readPatchFaces(const QString& projectPath, const QStringList& names)
{
    QList<PatchFaceRange> ranges;
    for (const PatchFaceRange& range :
         readPatchFaceRanges(polyMeshFile(projectPath, "boundary")))
        if (names.contains(range.name) && range.nFaces > 0)
            ranges.append(range);
    // Leaves before the points, owner and faces files are read, which are large on a real mesh.
    if (ranges.isEmpty())
        return {};
    QList<PatchFaces> patches;
    // patches[p] has to match ranges[p], because the callback below finds the patch by the index
    // of its range.
    for (const PatchFaceRange& range : ranges)
        patches.append(PatchFaces{range.name, {}, {}});

    const QList<QVector3D> points = readPolyMeshPoints(polyMeshFile(projectPath, "points"));
    const QList<int32_t> owners = readLabelList(polyMeshFile(projectPath, "owner"));
    int32_t face = 0;
    forEachPolyMeshFace(polyMeshFile(projectPath, "faces"), [&](const std::vector<int32_t>& labels) {
        // A polyMesh face has no stored number; its position in the file is its label, so the
        // count must advance for faces of no interest too.
        const int32_t index = face++;
        for (qsizetype p = 0; p < ranges.size(); ++p) {
            const PatchFaceRange& range = ranges[p];
            // The end is exclusive: startFace 100 with 20 faces covers 100 to 119.
            if (index < range.startFace || index >= range.startFace + range.nFaces)
                continue;
            // The centre is the plain mean of the corner points, not weighted by area. Labels
            // outside the point list are skipped.
            QVector3D sum;
            int used = 0;
            for (int32_t label : labels)
                if (label >= 0 && label < points.size()) {
                    sum += points[label];
                    ++used;
                }
            // A face without a usable point is left out of both vectors, which keeps them parallel
            // and avoids a division by zero. The patch then counts fewer faces than its range.
            if (used == 0)
                return;
            patches[p].centres.push_back(sum / float(used));
            // An owner list that is too short gives -1, which zoneNotices counts as a cell outside
            // the zone.
            patches[p].owners.push_back(index < owners.size() ? owners[index] : -1);
            return;
        }
    });
    return patches;
}

// The distinct wall patch names of the setup, in the order of its wall records.
QStringList wallNames(const Setup& setup)
{
    QStringList names;
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            appendUniqueTrimmedName(names, name);
    return names;
}

// The names (trimmed) of the zones without a cell.
QSet<QString> emptyZoneNames(const QList<ZoneCells>& zones)
{
    // Only zones the mesh lists can appear here; a name the mesh doesn't know is not reported as
    // empty.
    QSet<QString> names;
    for (const ZoneCells& zone : zones)
        if (zone.cellLabels.isEmpty())
            names.insert(zone.name.trimmed());
    return names;
}

}  // namespace

QSet<QString> emptyCellZoneNames(const QString& projectPath)
{
    return emptyZoneNames(readCellZoneCells(projectPath));
}

QString emptyZoneNotice(bool porous, const QString& zone)
{
    return (porous ? tr("Porous zone '%1' holds no cell of the mesh; it has no effect.")
                   : tr("Rotating zone '%1' holds no cell of the mesh; it has no effect."))
        .arg(zone);
}

// An empty result means the speed is accepted. The measure is the distance of the farthest mesh
// point from the axis, taken over the whole mesh and not just the zone.
QString rotatingSpeedRefusal(const QString& projectPath, const QString& zone,
                             const QString& axisText, double rpm)
{
    const QVector3D o = rotatingZoneOrigin(meshZoneArray(projectPath), zone);
    const setupVector a = rotationAxis(axisText);
    // Distances can't be negative, so -1 still standing after the loop means no point was read,
    // and the speed is let through.
    double farthest = -1.0;
    for (const std::array<double, 3>& p :
         readPolyMeshPointsExact(polyMeshFile(projectPath, "points"))) {
        const double d[3] = {p[0] - o.x(), p[1] - o.y(), p[2] - o.z()};
        // Removes the part of d that runs along the axis, leaving the distance from it; this holds
        // for an axis of unit length. With the z axis through the origin, the point (3, 4, 10) has
        // along = 10, and the rest (3, 4, 0) is 5 long.
        const double along = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
        farthest = std::max(farthest, std::hypot(d[0] - along * a[0], d[1] - along * a[1],
                                                 d[2] - along * a[2]));
    }
    // The direction of rotation doesn't matter. At 3000 rpm, about 314 rad/s, a point 0.5 m out
    // moves at 157 m/s.
    const double speed = std::abs(rpm) * kRpmToRadPerSecond * farthest;
    if (farthest < 0.0 || speed <= kFastestRotatingSpeed)
        return {};
    return tr("Rotating zone '%1': a speed (Speed, rpm) of %2 rpm moves the mesh's farthest "
              "point from the axis, %3 m from it, at %4 m/s, beyond the %5 m/s no real machine "
              "reaches. Enter a smaller speed.")
        .arg(zone, QString::number(rpm, 'g', 6), QString::number(farthest, 'g', 4),
             QString::number(speed, 'g', 3), QString::number(kFastestRotatingSpeed, 'f', 0));
}

// A wall stands still when no rotating zone claims its patch. The names keep the order of the wall
// records.
QStringList standingWallPatchNames(const Setup& setup)
{
    const QList<RotatingZone> zones = rotatingZones(setup);
    QStringList standing;
    for (const QString& name : wallNames(setup))
        if (!rotatingZoneOfPatch(zones, setup.projectPath, name))
            standing.append(name);
    return standing;
}

QStringList zoneNotices(const Setup& setup)
{
    QStringList notices;
    if (setup.simulation_type != 1)
        return notices;
    // Read once and used twice, for the empty zones and for the cell lookup below.
    const QList<ZoneCells> cellZones = readCellZoneCells(setup.projectPath);
    const QSet<QString> empty = emptyZoneNames(cellZones);
    for (auto it = setup.porousCoefficients.cbegin(); it != setup.porousCoefficients.cend(); ++it)
        if (empty.contains(it.key().trimmed()))
            notices << emptyZoneNotice(true, it.key().trimmed());
    // A speed of practically zero is a zone at rest, so its emptiness isn't worth a notice.
    for (auto it = setup.rotatingRpm.cbegin(); it != setup.rotatingRpm.cend(); ++it)
        if (std::abs(it.value()) > 1e-12 && empty.contains(it.key().trimmed()))
            notices << emptyZoneNotice(false, it.key().trimmed());

    const QList<RotatingZone> zones = rotatingZones(setup);
    if (zones.isEmpty())
        return notices;
    // One flag per cell label makes the test for each face a direct lookup. The vector reaches
    // just to the zone's largest label: cells 2 and 5 give six flags, with 2 and 5 set. Zones
    // whose trimmed names agree share one vector.
    QMap<QString, std::vector<bool>> zoneCells;
    for (const ZoneCells& cells : cellZones) {
        std::vector<bool>& inside = zoneCells[cells.name.trimmed()];
        for (int32_t label : cells.cellLabels)
            if (label >= 0) {
                if (size_t(label) >= inside.size())
                    inside.resize(size_t(label) + 1, false);
                inside[size_t(label)] = true;
            }
    }
    for (const PatchFaces& patch : readPatchFaces(setup.projectPath, wallNames(setup))) {
        const std::optional<RotatingZone> rotor =
            rotatingZoneOfPatch(zones, setup.projectPath, patch.name);
        if (rotor) {
            // The wall turns as a whole (rotatingWallVelocity); the flow next to a face whose
            // cell the zone does not hold stays in the still frame.
            const std::vector<bool>& inside = zoneCells[rotor->name];
            // The order of the tests matters: sign first, then range, then the flag itself. A zone
            // without listed cells has an empty vector, so all faces count as outside.
            const auto outside = std::count_if(
                patch.owners.cbegin(), patch.owners.cend(), [&](int32_t cell) {
                    return cell < 0 || size_t(cell) >= inside.size() || !inside[size_t(cell)];
                });
            // The numbers are filled in first and the two names together last, so a percent sign
            // in a name is not taken for a placeholder.
            if (outside > 0)
                notices << tr("%1 of the %2 faces of the rotating wall '%3' lie on cells whose "
                              "centres fall outside the rotating zone '%4': the wall turns, "
                              "but the flow in those cells does not turn with the zone. "
                              "Enlarge the zone or refine the cells around the rotor.")
                               .arg(outside)
                               .arg(patch.centres.size())
                               .arg(patch.name, rotor->name);
            // A turning wall is done here; the check below is for standing walls only.
            continue;
        }
        // Faces well inside the zone, not on its surface: a casing the zone only touches is
        // not cut by it.
        for (const RotatingZone& zone : zones) {
            // One face centre inside is enough, and each zone that cuts the wall gives its own
            // notice.
            const bool cut = std::any_of(
                patch.centres.cbegin(), patch.centres.cend(),
                [&](const QVector3D& centre) { return zoneHolds(zone, centre, -1e-4f); });
            if (cut)
                notices << tr("Wall '%1' lies partly inside the rotating zone '%2' and partly "
                              "outside it. Its faces inside the zone cannot both turn and stand "
                              "still, so the whole wall is written standing still. Naming the "
                              "rotor's faces separately in the Geometry stage makes the rotor "
                              "turn and the casing stand still.")
                               .arg(patch.name, zone.name);
        }
    }
    return notices;
}
