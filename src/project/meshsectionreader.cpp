#include "project/readerparts.h"

#include "project/projectfiles.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {
double number(const QJsonObject& o, const char* key, double fallback)
{
    return o.value(QLatin1String(key)).toDouble(fallback);
}

// A current curvature angle is 0 (off) or 0.5..60 degrees; older files gave cells per circle.
double curvatureAngle(const QJsonObject& set)
{
    if (set.contains(QStringLiteral("curvature_angle_deg"))) {
        const double angle = number(set, "curvature_angle_deg", 0.0);
        if (!std::isfinite(angle) || (angle != 0.0 && (angle < 0.5 || angle > 60.0)))
            return 0.0;
        return angle;
    }
    if (set.contains(QStringLiteral("cells_per_circle"))) {
        const int cells = set.value(QStringLiteral("cells_per_circle")).toInt(0);
        return cells < 6 ? 0.0 : 360.0 / std::min(cells, 720);
    }
    return 16.0;
}

mshSurface readSurface(const QJsonObject& o)
{
    mshSurface s;
    s.name = o.value(QStringLiteral("name")).toString().trimmed();
    s.size = number(o, "size", 0.0);
    s.refinement = o.value(QStringLiteral("refinement")).toBool(s.size > 0.0);
    s.wall = o.value(QStringLiteral("wall")).toBool(false);
    s.porous = o.value(QStringLiteral("porous")).toBool(false);
    s.layers = o.value(QStringLiteral("layers")).toBool(false);
    s.layer_count = o.value(QStringLiteral("layer_count")).toInt(3);
    s.first_layer_thickness = number(o, "first_layer_thickness", 0.0);
    s.layer_growth_ratio = number(o, "layer_growth_ratio", 1.2);
    return s;
}

projectMeshSettings readMeshSettings(const QJsonObject& mesh, const QJsonObject& set)
{
    projectMeshSettings m;
    m.meshSize = number(set, "mesh_size", 0.0);
    m.coreCount = set.value(QStringLiteral("num_core")).toInt(1);
    if (m.coreCount < 2)
        m.coreCount = 1;
    m.cellsPerGap = std::clamp(set.value(QStringLiteral("cells_per_gap")).toInt(4), 0, 100);
    m.curvatureAngle = curvatureAngle(set);

    // The older zone key counts only when the current one is missing altogether.
    const QJsonArray zones = mesh.contains(QStringLiteral("zones"))
                                 ? mesh.value(QStringLiteral("zones")).toArray()
                                 : mesh.value(QStringLiteral("refinement_regions")).toArray();
    for (const QJsonValue& v : zones) {
        if (!v.isObject())
            continue;
        const mshZone z = meshZoneFromJson(v.toObject());
        if ((z.refinement && z.target_cell_size > 0.0) || z.porous || z.rotating)
            m.zones.append(z);
    }
    QJsonArray surfaces = mesh.value(QStringLiteral("surfaces")).toArray();
    if (surfaces.isEmpty())
        surfaces = mesh.value(QStringLiteral("surface_refinements")).toArray();
    for (const QJsonValue& v : surfaces) {
        if (!v.isObject())
            continue;
        const mshSurface s = readSurface(v.toObject());
        // A surface's name is the name of its geometry file.
        if (!s.name.isEmpty() && (s.refinement || s.wall || s.porous || s.layers) &&
            acceptFileName(s.name, QStringLiteral("surface")))
            m.surfaces.append(s);
    }
    return m;
}
}  // namespace

mshZone meshZoneFromJson(const QJsonObject& o)
{
    mshZone z;
    z.name = o.value(QStringLiteral("name")).toString().trimmed();
    z.zone_type =
        o.value(QStringLiteral("zone_type")).toString(QStringLiteral("box")).trimmed().toLower();
    z.refinement = o.value(QStringLiteral("refinement")).toBool(true);
    z.porous = o.value(QStringLiteral("porous")).toBool(false);
    z.rotating = o.value(QStringLiteral("rotating")).toBool(false);
    // Points 1 and 2 fall back to the corner keys of older files.
    z.px1 = float(number(o, "px1", number(o, "x1", 0.0)));
    z.py1 = float(number(o, "py1", number(o, "y1", 0.0)));
    z.pz1 = float(number(o, "pz1", number(o, "z1", 0.0)));
    z.px2 = float(number(o, "px2", number(o, "x2", 0.0)));
    z.py2 = float(number(o, "py2", number(o, "y2", 0.0)));
    z.pz2 = float(number(o, "pz2", number(o, "z2", 0.0)));
    z.px3 = float(number(o, "px3", 0.0));
    z.py3 = float(number(o, "py3", 0.0));
    z.pz3 = float(number(o, "pz3", 0.0));
    bool olderCorners = false;
    for (const char* key : {"x1", "y1", "z1", "x2", "y2", "z2"})
        olderCorners = olderCorners || o.contains(QLatin1String(key));
    if (olderCorners) {
        // Stored corners are taken as they are, even when not ordered.
        z.xmin = float(number(o, "x1", 0.0));
        z.ymin = float(number(o, "y1", 0.0));
        z.zmin = float(number(o, "z1", 0.0));
        z.xmax = float(number(o, "x2", 0.0));
        z.ymax = float(number(o, "y2", 0.0));
        z.zmax = float(number(o, "z2", 0.0));
    } else {
        z.xmin = std::min(z.px1, z.px2);
        z.ymin = std::min(z.py1, z.py2);
        z.zmin = std::min(z.pz1, z.pz2);
        z.xmax = std::max(z.px1, z.px2);
        z.ymax = std::max(z.py1, z.py2);
        z.zmax = std::max(z.pz1, z.pz2);
    }
    z.target_cell_size = number(o, "target_cell_size", 0.0);
    z.level = o.value(QStringLiteral("level")).toInt(0);
    return z;
}

void readMeshSection(const QJsonObject& mesh, projectContents& c)
{
    const QJsonObject stat = mesh.value(QStringLiteral("mesh_stat")).toObject();
    if (!stat.isEmpty()) {
        projectMeshStatistics s;
        s.nodeCount = stat.value(QStringLiteral("node_count")).toInt(-1);
        s.cellCount = stat.value(QStringLiteral("cell_count")).toInt(-1);
        s.orthoAveragePercent = stat.value(QStringLiteral("ortho_avg_pct")).toInt(-1);
        s.skewnessPercent = stat.value(QStringLiteral("skewness_pct")).toInt(-1);
        c.meshStatistics = s;
    }
    const QJsonObject set = mesh.value(QStringLiteral("mesh_set")).toObject();
    if (!set.isEmpty())
        c.meshSettings = readMeshSettings(mesh, set);
}
