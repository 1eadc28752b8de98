// One refinement zone of a project's mesh settings, looked up by name in the project file.
#include "project/meshzone.h"

#include "project/projectfiles.h"

#include <QJsonArray>

#include <algorithm>

namespace {

double number(const QJsonObject& o, const char* key, const char* fallback = nullptr)
{
    if (o.contains(QLatin1String(key)))
        return o.value(QLatin1String(key)).toDouble();
    return fallback ? o.value(QLatin1String(fallback)).toDouble() : 0.0;
}

}  // namespace

std::optional<mshZone> readMeshZone(const QString& projectFolder, const QString& zoneName)
{
    const QString folder = projectFolder.trimmed();
    const QString wanted = zoneName.trimmed();
    if (folder.isEmpty() || wanted.isEmpty())
        return std::nullopt;
    QJsonObject doc;
    if (!readJsonObjectFile(projectFilePath(folder), doc))
        return std::nullopt;
    const QJsonObject mesh = doc.value(QStringLiteral("02_Mesh")).toObject();
    const QJsonArray zones = mesh.contains(QStringLiteral("zones"))
                                 ? mesh.value(QStringLiteral("zones")).toArray()
                                 : mesh.value(QStringLiteral("refinement_regions")).toArray();
    for (const QJsonValue& value : zones) {
        if (!value.isObject())
            continue;
        const QJsonObject o = value.toObject();
        if (o.value(QStringLiteral("name")).toString().trimmed().compare(wanted,
                                                                         Qt::CaseInsensitive) != 0)
            continue;
        mshZone zone;
        zone.name = o.value(QStringLiteral("name")).toString().trimmed();
        zone.zone_type =
            o.value(QStringLiteral("zone_type")).toString(QStringLiteral("box")).trimmed().toLower();
        zone.refinement = o.contains(QStringLiteral("refinement"))
                              ? o.value(QStringLiteral("refinement")).toBool()
                              : true;
        zone.porous = o.value(QStringLiteral("porous")).toBool(false);
        zone.rotating = false;
        zone.px1 = float(number(o, "px1", "x1"));
        zone.py1 = float(number(o, "py1", "y1"));
        zone.pz1 = float(number(o, "pz1", "z1"));
        zone.px2 = float(number(o, "px2", "x2"));
        zone.py2 = float(number(o, "py2", "y2"));
        zone.pz2 = float(number(o, "pz2", "z2"));
        zone.px3 = float(number(o, "px3"));
        zone.py3 = float(number(o, "py3"));
        zone.pz3 = float(number(o, "pz3"));
        bool corners = false;
        for (const char* key : {"x1", "y1", "z1", "x2", "y2", "z2"})
            corners = corners || o.contains(QLatin1String(key));
        if (corners) {
            zone.xmin = float(number(o, "x1"));
            zone.ymin = float(number(o, "y1"));
            zone.zmin = float(number(o, "z1"));
            zone.xmax = float(number(o, "x2"));
            zone.ymax = float(number(o, "y2"));
            zone.zmax = float(number(o, "z2"));
        } else {
            zone.xmin = std::min(zone.px1, zone.px2);
            zone.ymin = std::min(zone.py1, zone.py2);
            zone.zmin = std::min(zone.pz1, zone.pz2);
            zone.xmax = std::max(zone.px1, zone.px2);
            zone.ymax = std::max(zone.py1, zone.py2);
            zone.zmax = std::max(zone.pz1, zone.pz2);
        }
        zone.target_cell_size = number(o, "target_cell_size");
        zone.level = o.value(QStringLiteral("level")).toInt(0);
        return zone;
    }
    return std::nullopt;
}
