// One refinement zone of a project's mesh settings, looked up by name in the project file.
#include "project/meshzone.h"

#include "project/projectfiles.h"
#include "project/readerparts.h"

#include <QJsonArray>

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
        mshZone zone = meshZoneFromJson(o);
        // A zone looked up alone is never taken as rotating: that comes with the Setup stage's
        // zone assignments.
        zone.rotating = false;
        return zone;
    }
    return std::nullopt;
}
