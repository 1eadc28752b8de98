/*
 * Turns the "02_Mesh" section of a project file into the mesh statistics and settings of a
 * projectContents record. readMeshSection is the way in: it reads the statistics, then
 * readMeshSettings walks the zones and surfaces, and what cannot be restored goes to the warning
 * and left-out lists of the same record. meshZoneFromJson reads one zone, for that walk or for a
 * caller that wants a zone alone. The names of refused zones are returned for leaveOutZoneRecords,
 * which has to run after the setup maps are filled, since it can only remove what is already
 * there.
 */
#include "project/readerparts.h"

#include "base/numberfields.h"
#include "project/projectfiles.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {
using numberRanges::nonnegative;

// A current curvature angle is 0 (off) or 0.5..60 degrees; older files gave cells per circle.
double curvatureAngle(const QJsonObject& set, NumberReader& numbers)
{
    const QString angleKey = QStringLiteral("curvature_angle_deg");
    // The current key wins even when its value is bad: the angle is then 0, and an older
    // "cells_per_circle" beside it is not looked at.
    if (set.contains(angleKey)) {
        const QJsonValue value = set.value(angleKey);
        const double angle = value.toDouble();
        if (value.isDouble() && (angle == 0.0 || (angle >= 0.5 && angle <= 60.0)))
            return angle;
        numbers.outOfRange(angleKey, value, QStringLiteral("0 or a number from 0.5 to 60"),
                           QStringLiteral("0 (off)"));
        return 0.0;
    }
    const QString cellsKey = QStringLiteral("cells_per_circle");
    if (set.contains(cellsKey)) {
        const int cells = numbers.whole(set, cellsKey, 0, numberRanges::anyInt);
        // The cells share the full circle: 36 cells give 10 degrees. Fewer than 6, zero and
        // negative counts included, mean off, which also keeps zero out of the division. 6 cells
        // give 60 degrees and the cap of 720 gives 0.5, so the result stays within the range of
        // the current key.
        return cells < 6 ? 0.0 : 360.0 / std::min(cells, 720);
    }
    return 16.0;
}

mshSurface readSurface(const QJsonObject& o, NumberReader& n)
{
    mshSurface s;
    s.name = o.value(QStringLiteral("name")).toString().trimmed();
    s.size = n.real(o, QStringLiteral("size"), 0.0, nonnegative);
    // Without a stored flag, a surface counts as refined when it has a size, so the size has to be
    // read before this line.
    s.refinement = o.value(QStringLiteral("refinement")).toBool(s.size > 0.0);
    s.wall = o.value(QStringLiteral("wall")).toBool(false);
    s.porous = o.value(QStringLiteral("porous")).toBool(false);
    s.layers = o.value(QStringLiteral("layers")).toBool(false);
    s.layer_count = n.whole(o, QStringLiteral("layer_count"), 3, numberRanges::count);
    s.first_layer_thickness =
        n.real(o, QStringLiteral("first_layer_thickness"), 0.0, nonnegative);
    s.layer_growth_ratio =
        n.real(o, QStringLiteral("layer_growth_ratio"), 1.2, numberRanges::positive);
    return s;
}

// The records of "03_Setup" / "setup_set" that go with a zone, keyed by its name: its rotating
// zone record, which the mesh settings keep in step with the zones, and its porous zone record.
struct ZoneRecords {
    QStringList rotating;
    QStringList porous;
    QStringList all() const { return rotating + porous; }
};

// Looks the zone's name up as a key of the two setup objects, matching letter case, and gives back
// labels for the log such as "03_Setup / setup_set / porous_zones / z2". An empty name finds
// nothing.
ZoneRecords recordsOfZone(const QJsonObject& setupSet, const QString& name)
{
    ZoneRecords records;
    const auto find = [&](const char* list, QStringList& found) {
        if (!name.isEmpty() && setupSet.value(QLatin1String(list)).toObject().contains(name))
            found << QStringLiteral("03_Setup / setup_set / %1 / %2")
                         .arg(QLatin1String(list), name);
    };
    find("rotating_zones", records.rotating);
    find("porous_zones", records.porous);
    return records;
}

// An entry of a list as the log names it: "02_Mesh / zones[1] (z2)".
QString entryLabel(const QString& where, const QString& name)
{
    return name.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(where, name);
}

// A zone or surface that cannot be taken costs only itself: its label goes to meshRecordsLeftOut
// and the loop moves on to the next entry.
projectMeshSettings readMeshSettings(const QJsonObject& mesh, const QJsonObject& set,
                                     const QJsonObject& setupSet, projectContents& c,
                                     QStringList& refusedZones)
{
    QStringList& warnings = c.valueWarnings;
    // The list may already hold warnings from the mesh statistics. Remembering its length lets the
    // end of this method count only those of the settings.
    const qsizetype warningsBefore = warnings.size();
    projectMeshSettings m;
    NumberReader n(QStringLiteral("02_Mesh / mesh_set"), &warnings);
    m.meshSize = n.real(set, QStringLiteral("mesh_size"), 0.0, nonnegative);
    m.coreCount = n.wholeClamped(set, QStringLiteral("num_core"), 1, numberRanges::countFromOne);
    m.cellsPerGap =
        n.wholeClamped(set, QStringLiteral("cells_per_gap"), 4, NumberRange::whole(0, 100));
    m.curvatureAngle = curvatureAngle(set, n);

    // The older zone key counts only when the current one is missing altogether.
    const QString zoneKey = mesh.contains(QStringLiteral("zones"))
                                ? QStringLiteral("zones")
                                : QStringLiteral("refinement_regions");
    const QJsonArray zones = mesh.value(zoneKey).toArray();
    for (qsizetype i = 0; i < zones.size(); ++i) {
        const QString where = QStringLiteral("02_Mesh / %1[%2]").arg(zoneKey).arg(i);
        if (!zones.at(i).isObject()) {
            c.meshRecordsLeftOut << where;
            continue;
        }
        const QJsonObject o = zones.at(i).toObject();
        const QString name = o.value(QStringLiteral("name")).toString().trimmed();
        const ZoneRecords records = recordsOfZone(setupSet, name);
        // The reader takes its refusal text when it is made, so the setup records that would go
        // with the zone are looked up before any of its numbers is read.
        QString refusal = QStringLiteral("the zone is not restored");
        if (!records.all().isEmpty())
            refusal += QStringLiteral(", nor what goes with it: ") +
                       records.all().join(QStringLiteral(", "));
        NumberReader zoneNumbers(where, &warnings, refusal);
        const mshZone z = meshZoneFromJson(o, &zoneNumbers);
        // One refused number drops the whole zone, as a zone with a made-up corner or size would
        // mesh the wrong place. The name may be empty here; leaveOutZoneRecords skips it.
        if (zoneNumbers.refused()) {
            refusedZones << name;
            c.meshSettingsReset = true;
            // The two kinds of setup record go to different lists because different saves leave
            // them out: rotating records with the mesh settings, porous ones with the setup
            // section.
            c.meshRecordsLeftOut << entryLabel(where, name) << records.rotating;
            c.setupRecordsLeftOut << records.porous;
            continue;
        }
        // A zone is kept only if it has an effect. "refinement" defaults to true, so a zone with
        // no cell size that is neither porous nor rotating ends up in the left-out list. It is not
        // a refused zone, so its setup records stay.
        if ((z.refinement && z.target_cell_size > 0.0) || z.porous || z.rotating)
            m.zones.append(z);
        else
            c.meshRecordsLeftOut << entryLabel(where, name);
    }
    QString surfaceKey = QStringLiteral("surfaces");
    QJsonArray surfaces = mesh.value(surfaceKey).toArray();
    // Unlike the zones, an empty "surfaces" list also falls back to the older key, not just a
    // missing one.
    if (surfaces.isEmpty()) {
        surfaceKey = QStringLiteral("surface_refinements");
        surfaces = mesh.value(surfaceKey).toArray();
    }
    for (qsizetype i = 0; i < surfaces.size(); ++i) {
        const QString where = QStringLiteral("02_Mesh / %1[%2]").arg(surfaceKey).arg(i);
        if (!surfaces.at(i).isObject()) {
            c.meshRecordsLeftOut << where;
            continue;
        }
        // No refusal text is given and refused() is not asked, so a bad number does not drop the
        // surface.
        NumberReader surfaceNumbers(where, &warnings);
        const mshSurface s = readSurface(surfaces.at(i).toObject(), surfaceNumbers);
        if (s.name.isEmpty() || !(s.refinement || s.wall || s.porous || s.layers)) {
            c.meshRecordsLeftOut << entryLabel(where, s.name);
            continue;
        }
        // A surface's name is the name of its geometry file.
        if (!acceptFileName(s.name, QStringLiteral("surface"))) {
            c.meshSettingsReset = true;
            c.meshRecordsLeftOut << entryLabel(where, s.name);
            continue;
        }
        m.surfaces.append(s);
    }
    // Any warning added since the start means the settings differ from the file. The earlier value
    // is kept, because a surface with a refused name sets the flag without adding a warning here.
    c.meshSettingsReset = c.meshSettingsReset || warnings.size() > warningsBefore;
    return m;
}
}  // namespace

// With a reader given, the caller learns of bad numbers through its warnings and refused().
// Without one the zone is returned whatever its numbers were, as for the lookup by readMeshZone.
mshZone meshZoneFromJson(const QJsonObject& o, NumberReader* numbers)
{
    NumberReader quiet(QString(), nullptr);
    NumberReader& n = numbers ? *numbers : quiet;
    // Points are single precision: a number beyond what a float holds is not converted.
    const auto point = [&](const char* key, const char* older) {
        const QString name = QLatin1String(key);
        // The older key is read only when the current one is absent; a bad value under the current
        // key does not bring the older one back.
        if (older && !o.contains(name))
            return n.single(o, QLatin1String(older), 0.0f);
        return n.single(o, name, 0.0f);
    };
    mshZone z;
    z.name = o.value(QStringLiteral("name")).toString().trimmed();
    z.zone_type =
        o.value(QStringLiteral("zone_type")).toString(QStringLiteral("box")).trimmed().toLower();
    z.refinement = o.value(QStringLiteral("refinement")).toBool(true);
    z.porous = o.value(QStringLiteral("porous")).toBool(false);
    z.rotating = o.value(QStringLiteral("rotating")).toBool(false);
    // Points 1 and 2 fall back to the corner keys of older files.
    z.px1 = point("px1", "x1");
    z.py1 = point("py1", "y1");
    z.pz1 = point("pz1", "z1");
    z.px2 = point("px2", "x2");
    z.py2 = point("py2", "y2");
    z.pz2 = point("pz2", "z2");
    z.px3 = point("px3", nullptr);
    z.py3 = point("py3", nullptr);
    z.pz3 = point("pz3", nullptr);
    bool olderCorners = false;
    for (const char* key : {"x1", "y1", "z1", "x2", "y2", "z2"})
        olderCorners = olderCorners || o.contains(QLatin1String(key));
    // One older corner key is enough to take all six corners from those keys, even if the zone
    // also holds px1 to pz2; a corner key that is absent falls back to 0.
    if (olderCorners) {
        // Stored corners are taken as they are, even when not ordered.
        z.xmin = point("x1", nullptr);
        z.ymin = point("y1", nullptr);
        z.zmin = point("z1", nullptr);
        z.xmax = point("x2", nullptr);
        z.ymax = point("y2", nullptr);
        z.zmax = point("z2", nullptr);
    } else {
        // The two points may be any opposite corners: px1 = 3 and px2 = 1 give xmin = 1 and xmax =
        // 3. Point 3 has no part in the box.
        z.xmin = std::min(z.px1, z.px2);
        z.ymin = std::min(z.py1, z.py2);
        z.zmin = std::min(z.pz1, z.pz2);
        z.xmax = std::max(z.px1, z.px2);
        z.ymax = std::max(z.py1, z.py2);
        z.zmax = std::max(z.pz1, z.pz2);
    }
    z.target_cell_size = n.real(o, QStringLiteral("target_cell_size"), 0.0, nonnegative);
    z.level = n.whole(o, QStringLiteral("level"), 0, numberRanges::count);
    return z;
}

QStringList readMeshSection(const QJsonObject& mesh, const QJsonObject& setupSet,
                            projectContents& c)
{
    const QJsonObject stat = mesh.value(QStringLiteral("mesh_stat")).toObject();
    if (!stat.isEmpty()) {
        // -1 is a figure the mesh check could not measure.
        NumberReader n(QStringLiteral("02_Mesh / mesh_stat"), &c.valueWarnings,
                       QStringLiteral("the mesh statistics are not restored"));
        const NumberRange count = NumberRange::whole(-1, INT_MAX);
        const NumberRange percent = NumberRange::whole(-1, 100);
        projectMeshStatistics s;
        s.nodeCount = n.whole(stat, QStringLiteral("node_count"), -1, count);
        s.cellCount = n.whole(stat, QStringLiteral("cell_count"), -1, count);
        s.orthoAveragePercent = n.whole(stat, QStringLiteral("ortho_avg_pct"), -1, percent);
        s.skewnessPercent = n.whole(stat, QStringLiteral("skewness_pct"), -1, percent);
        // The four figures stand or fall together: one refused number leaves meshStatistics
        // absent.
        if (!n.refused())
            c.meshStatistics = s;
    }
    QStringList refusedZones;
    const QJsonObject set = mesh.value(QStringLiteral("mesh_set")).toObject();
    // Zones and surfaces lie beside "mesh_set", not in it, but are read only when it holds
    // something. Otherwise meshSettings stays absent and no zone is refused.
    if (!set.isEmpty())
        c.meshSettings = readMeshSettings(mesh, set, setupSet, c, refusedZones);
    return refusedZones;
}

// Takes the names readMeshSection returned and clears them from the five setup maps. The maps are
// keyed by zone name, and removing a name that a map does not hold changes nothing.
void leaveOutZoneRecords(const QStringList& zones, projectContents& c)
{
    for (const QString& name : zones) {
        // A zone of the same name that was restored keeps its records.
        const bool restored =
            c.meshSettings && std::any_of(c.meshSettings->zones.cbegin(),
                                          c.meshSettings->zones.cend(),
                                          [&](const mshZone& z) { return z.name == name; });
        // Names can repeat: if zones[0] "z2" was refused but zones[3] "z2" was restored, the
        // records under "z2" still belong to a zone in use.
        if (restored || name.isEmpty())
            continue;
        c.porousCoefficients.remove(name);
        c.porousLength.remove(name);
        c.porousResistance.remove(name);
        c.rotatingAxis.remove(name);
        c.rotatingRpm.remove(name);
    }
}
