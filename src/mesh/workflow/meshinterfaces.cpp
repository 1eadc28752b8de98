// Internal surfaces that become baffles: thin walls, porous sheets and named interfaces.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

}  // namespace

bool faceZoneHasFaces(const Mesh& mesh, const QString& zoneName)
{
    QFile file(mesh.caseDir + QStringLiteral("/constant/polyMesh/faceZones"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch zone =
        QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(zoneName)))
            .match(text);
    if (!zone.hasMatch())
        return false;
    const qsizetype labels = text.indexOf(QLatin1String("faceLabels"), zone.capturedStart());
    if (labels < 0)
        return false;
    static const QRegularExpression count(QStringLiteral("faceLabels\\s+List<label>\\s+(\\d+)"));
    const QRegularExpressionMatch match =
        count.match(text, labels, QRegularExpression::NormalMatch,
                    QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() && match.captured(1).toLongLong() > 0;
}

mshSurface lookupSurfaceSettings(const QHash<QString, mshSurface>& settings, const QString& key)
{
    const auto it = settings.constFind(key.trimmed().toLower());
    if (it != settings.cend())
        return *it;
    return mshSurface{};
}

bool Mesh::writeCreateBafflesDict(const QString& ifcName, const QString& zoneName,
                                  const QString& patchType) const
{
    QFile file(caseDir + QStringLiteral("/system/createBafflesDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QString text =
        QStringLiteral("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class dictionary;\n"
                       "    object createBafflesDict;\n}\n\ninternalFacesOnly true;\n\nbaffles\n"
                       "{\n    %1\n    {\n        type     faceZone;\n        zoneName %2;\n"
                       "        patchPairs { type %3; }\n    }\n}\n")
            .arg(ifcName, zoneName, patchType);
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

void Mesh::cleanupInterfaceStaging()
{
    const QDir folder(caseDir + QStringLiteral("/constant/triSurface"));
    if (!folder.exists())
        return;
    // "ifc_*" covers every staged helper, whatever its format.
    for (const QString& name : folder.entryList({QStringLiteral("ifc_*")}, QDir::Files)) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        if (QFile::remove(path))
            logInfo(QStringLiteral("Removed staged interface helper: ") + path);
    }
}

bool Mesh::buildInterfaces()
{
    const QString internalDir = caseDir + QStringLiteral("/constant/triSurface/internal");
    const QStringList surfaces =
        QDir(internalDir).entryList({QStringLiteral("*.stl")}, QDir::Files, QDir::Unsorted);
    if (surfaces.isEmpty())
        return true;

    const QString title = QStringLiteral("Interface");
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString topoSet = install.executable(QStringLiteral("topoSet"));
    const QString createBaffles = install.executable(QStringLiteral("createBaffles"));
    if (!QFileInfo::exists(topoSet) || !QFileInfo::exists(createBaffles)) {
        if (!abortRequested)
            vrix::Prompt::warning(
                nullptr, title,
                QStringLiteral("Required OpenFOAM tools for internal interfaces were not "
                               "found.\nMissing topoSet and/or createBaffles in:\n%1")
                    .arg(QDir::toNativeSeparators(install.binDir)));
        return false;
    }

    const bool cht = isChtMeshCase();
    const QHash<QString, mshSurface> settings = surfaceSettingsByName();
    const QString casePath = QString(caseDir).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& file : surfaces) {
        const QString name = QFileInfo(file).completeBaseName();
        const mshSurface s = lookupSurfaceSettings(settings, name);
        const bool named = isInterfaceSurfaceName(name);
        if (!s.wall && !s.porous && !named) {
            logInfo(QStringLiteral("Skipping internal surface baffle for refinement-only STL: %1")
                        .arg(name));
            continue;
        }
        // What the user ticked decides before the name: a thin wall is a wall pair whatever its
        // name says.
        QString kind = QStringLiteral("wall");
        QString patchType = QStringLiteral("wall");
        if (s.porous) {
            kind = QStringLiteral("porous baffle");
            patchType = cht ? QStringLiteral("wall") : QStringLiteral("cyclic");
        } else if (named && !s.wall && !cht) {
            kind = QStringLiteral("interface");
            patchType = QStringLiteral("cyclic");
        }
        const QString source = internalDir + QLatin1Char('/') + file;
        logInfo(QStringLiteral("Building internal %1 from STL: %2").arg(kind, source));

        const QString zone = name + QStringLiteral("Faces");
        const QString stagedName = QStringLiteral("ifc_") + name + QStringLiteral(".stl");
        const QString staged = caseDir + QStringLiteral("/constant/triSurface/") + stagedName;
        const bool zoneExists = faceZoneHasFaces(*this, zone);
        QFile::remove(staged);
        if (!zoneExists) {
            if (!QFile::copy(source, staged)) {
                vrix::Prompt::warning(nullptr, title,
                                      QStringLiteral("Failed to stage internal STL for ") + name);
                return false;
            }
            if (!writeTopoSetDictForSurfaceStl(stagedName, zone))
                return false;
            if (!runTopoSet(topoSet, name, title, QStringLiteral("topoSet failed for ") + name))
                return false;
        }
        if (!writeCreateBafflesDict(name, zone, patchType))
            return false;
        if (!runFoamTool(createBaffles,
                         {QStringLiteral("-overwrite"), QStringLiteral("-case"), casePath},
                         QStringLiteral("log.createBaffles_") + name)) {
            if (!abortRequested)
                vrix::Prompt::warning(nullptr, title,
                                      QStringLiteral("createBaffles failed for ") + name);
            return false;
        }
        QFile::remove(staged);
        logInfo(QStringLiteral("Internal %1 built: %2").arg(kind, name));
    }
    return true;
}
