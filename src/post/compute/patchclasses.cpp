/*
 * Decides what a patch is from its name, the mesh's boundary files and the project file, and from
 * that which fields make sense on it. patchSupportsField sits on top: yPlus goes by the patch type
 * in the boundary files of the turbulent regions, velocity by the name and, for wall-like names,
 * by the interfaces in the project file.
 */
#include "post/compute/patchclasses.h"

#include "post/compute/resultpatchnames.h"
#include "post/compute/wallyplus.h"
#include "project/projectfiles.h"
#include "setup/model/casetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

bool isWallTypePatch(const QString& boundaryFile, const QString& patchName)
{
    const QString escaped = QRegularExpression::escape(patchName);
    // The name must come after the start, white space or a parenthesis and right before its
    // braces, so "wall" finds neither "outer_wall" nor "wall2". The body may hold no inner braces:
    // an entry with a nested block does not match and counts as no wall.
    const QRegularExpression entry(QStringLiteral(R"((?:^|[\s()])(?:"%1"|%1)\s*\{([^{}]*)\})")
                                       .arg(escaped));
    static const QRegularExpression wall(QStringLiteral(R"(\btype\s+(wall|mappedWall)\s*;)"));
    const QRegularExpressionMatch match = entry.match(readFileWithoutComments(boundaryFile));
    return match.hasMatch() && wall.match(match.captured(1)).hasMatch();
}

bool isTurbulentWallPatch(const QString& projectDir, const QString& patchName)
{
    if (projectDir.isEmpty() || patchName.isEmpty())
        return false;
    const QString caseDir = projectDir + QStringLiteral("/Solution");
    const QString name = interfaceSideFromPatchName(patchName);
    for (const QString& region : turbulentRegions(caseDir)) {
        // With an empty region name the mesh lies directly under constant; a region "fluid" has
        // its own under constant/fluid.
        const QString constant = region.isEmpty()
                                     ? caseDir + QStringLiteral("/constant")
                                     : caseDir + QStringLiteral("/constant/") + region;
        if (isWallTypePatch(constant + QStringLiteral("/polyMesh/boundary"), name))
            return true;
    }
    return false;
}

// Goes by the name alone: "wall" or "baffle" may stand anywhere in it, in upper or lower case, but
// "_master" and "_slave" must end it.
bool isWallOrInterfacePatchName(const QString& patchName)
{
    const QString n = interfaceSideFromPatchName(patchName).trimmed().toLower();
    return n.contains(QLatin1String("wall")) || n.contains(QLatin1String("baffle")) ||
           n.endsWith(QLatin1String("_master")) || n.endsWith(QLatin1String("_slave"));
}

bool isFanOrPorousInterfacePatch(const QString& patchName, const QString& projectDir)
{
    const QString name = interfaceSideFromPatchName(patchName);
    if (name.isEmpty() || projectDir.trimmed().isEmpty())
        return false;
    QFile file(projectFilePath(QFileInfo(projectDir.trimmed()).absoluteFilePath()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Qt gives empty values for broken JSON and absent keys, so the loop then has nothing to visit
    // and the answer is false.
    const QJsonArray interfaces = QJsonDocument::fromJson(file.readAll())
                                      .object()[QLatin1String("03_Setup")]
                                      .toObject()[QLatin1String("boundary_cond")]
                                      .toObject()[QLatin1String("interfaces")]
                                      .toArray();
    for (const QJsonValue& value : interfaces) {
        const QJsonObject entry = value.toObject();
        const QString type = entry[QLatin1String("interfaceType")].toString().trimmed();
        if (type.compare(QLatin1String("Fan"), Qt::CaseInsensitive) != 0 &&
            type.compare(QLatin1String("Porous"), Qt::CaseInsensitive) != 0)
            continue;
        const QString g = entry[QLatin1String("geometryName")].toString().trimmed();
        QString m = entry[QLatin1String("patchMaster")].toString().trimmed();
        QString s = entry[QLatin1String("patchSlave")].toString().trimmed();
        // Sides left blank take default names: geometry "fan1" gives "fan1_master" and
        // "fan1_slave".
        if (m.isEmpty())
            m = g + QStringLiteral("_master");
        if (s.isEmpty())
            s = g + QStringLiteral("_slave");
        for (const QString& side : {g, m, s})
            if (name.compare(side, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// The name is tested first, so the project file is read just for wall-like names. There, only a
// listed fan or porous interface lets flow through; with an empty projectDir the name alone
// decides.
bool isFlowThroughPatch(const QString& patchName, const QString& projectDir)
{
    return !(isWallOrInterfacePatchName(patchName) &&
             !isFanOrPorousInterfacePatch(patchName, projectDir));
}

bool patchSupportsField(const QString& patchName, const QString& field,
                        const QString& projectDir)
{
    const QString f = field.trimmed();
    if (f.isEmpty())
        return false;
    if (f == QLatin1String("yPlus"))
        return isTurbulentWallPatch(projectDir, patchName);
    // Velocity is refused where no flow passes, while other fields such as p are accepted. The
    // comparison is case-sensitive.
    if (!isFlowThroughPatch(patchName, projectDir)) {
        static const QStringList velocity{QStringLiteral("U"), QStringLiteral("Umag"),
                                          QStringLiteral("Ux"), QStringLiteral("Uy"),
                                          QStringLiteral("Uz")};
        return !velocity.contains(f);
    }
    return true;
}
