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

// Turns the STL files under constant/triSurface/internal into baffles in the finished mesh with
// the OpenFOAM tools topoSet and createBaffles. For each surface buildInterfaces looks up the
// settings, chooses a patch type, makes sure a face zone holds the faces, writes the baffle
// dictionary and runs createBaffles on the case in place. Surfaces with neither a tick nor an
// interface name are gathered and reported at the end. The steps hand over their work through
// files in the case folder (face zone, staged STL copy, dictionaries), so their order within the
// loop matters.
void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

}  // namespace

// Searches the zone file as text instead of parsing it: the zone name, then the next faceLabels,
// then the count after it. A file that cannot be opened, an unknown name and a zero count all give
// false, which makes buildInterfaces run topoSet.
bool faceZoneHasFaces(const Mesh& mesh, const QString& zoneName)
{
    QFile file(mesh.caseDir + QStringLiteral("/constant/polyMesh/faceZones"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The word boundaries keep inletFaces from matching inside oldinletFaces, and escaping keeps a
    // dot in a surface name from matching any character.
    const QRegularExpressionMatch zone =
        QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(zoneName)))
            .match(text);
    if (!zone.hasMatch())
        return false;
    const qsizetype labels = text.indexOf(QLatin1String("faceLabels"), zone.capturedStart());
    if (labels < 0)
        return false;
    static const QRegularExpression count(QStringLiteral("faceLabels\\s+List<label>\\s+(\\d+)"));
    // Anchored at the faceLabels just found: without the anchor the search could run on and take
    // the count of a later zone. "faceLabels List<label> 120" gives true, a count of 0 gives
    // false.
    const QRegularExpressionMatch match =
        count.match(text, labels, QRegularExpression::NormalMatch,
                    QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() && match.captured(1).toLongLong() > 0;
}

QString internalSurfaceFate(const QString& name, bool thinWall, bool porous)
{
    const QString n = name.trimmed();
    // Porous outranks Thin wall when both are ticked, the same precedence as in buildInterfaces,
    // so this text must change together with the choice made there.
    if (thinWall && !porous)
        return QObject::tr("Internal surface %1: Generate makes a pair of wall patches of it "
                           "(%1_master, %1_slave), a thin wall in the Setup stage.")
            .arg(n);
    if (porous)
        return QObject::tr("Internal surface %1: Generate makes a pair of cyclic patches of it "
                           "(%1_master, %1_slave), a porous baffle or a fan in the Setup stage.")
            .arg(n);
    // Reached only with both ticks off, so here the name alone decides.
    if (isInterfaceSurfaceName(n))
        return QObject::tr("Internal surface %1: its name starts with \"inter\", so Generate makes "
                           "a pair of cyclic patches of it (%1_master, %1_slave), a porous baffle "
                           "or a fan in the Setup stage. Tick Thin wall in Mesh > Surface for a "
                           "pair of walls.")
            .arg(n);
    return QObject::tr("Internal surface %1: Generate leaves it out of the mesh (it only refines "
                       "the cells around it) unless it is ticked in Mesh > Surface: Thin wall "
                       "makes a pair of wall patches of it, Porous / Fan a pair of cyclic patches "
                       "(a porous baffle or a fan in the Setup stage).")
        .arg(n);
}

// The hash must be keyed by trimmed lower-case names, since only the key is normalised here. A
// surface without an entry gets a default mshSurface, so callers need no test for a missing one.
mshSurface lookupSurfaceSettings(const QHash<QString, mshSurface>& settings, const QString& key)
{
    const auto it = settings.constFind(key.trimmed().toLower());
    if (it != settings.cend())
        return *it;
    return mshSurface{};
}

// Each call overwrites the dictionary with a single baffle entry, so createBaffles has to run
// before the next surface is written.
bool Mesh::writeCreateBafflesDict(const QString& ifcName, const QString& zoneName,
                                  const QString& patchType) const
{
    QFile file(caseDir + QStringLiteral("/system/createBafflesDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // With patchPairs createBaffles makes two patches from the entry name, fan_master and
    // fan_slave for fan. internalFacesOnly leaves faces of the zone that already lie on the
    // boundary as they are.
    const QString text =
        QStringLiteral("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class dictionary;\n"
                       "    object createBafflesDict;\n}\n\ninternalFacesOnly true;\n\nbaffles\n"
                       "{\n    %1\n    {\n        type     faceZone;\n        zoneName %2;\n"
                       "        patchPairs { type %3; }\n    }\n}\n")
            .arg(ifcName, zoneName, patchType);
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

// buildInterfaces can return at a failure with its staged copy still in place; this sweep removes
// such copies. It looks only at files directly in triSurface, so the sources in the internal
// subfolder stay.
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

// Returns true when there is no internal STL at all and false at the first failure. Surfaces
// converted before a failure stay converted, because each createBaffles run changes the mesh in
// place.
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
    // Both tools are checked before the loop, so a missing one cannot stop the work with only some
    // of the surfaces converted.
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
    QStringList leftOut;
    for (const QString& file : surfaces) {
        // Only the last suffix is cut: fan.v2.stl gives fan.v2, the name used for the settings,
        // the zone and the patches.
        const QString name = QFileInfo(file).completeBaseName();
        const mshSurface s = lookupSurfaceSettings(settings, name);
        const bool named = isInterfaceSurfaceName(name);
        // A refinement-only surface is no failure: it is noted for the closing report and the loop
        // goes on.
        if (!s.wall && !s.porous && !named) {
            logInfo(QStringLiteral("Skipping internal surface baffle for refinement-only STL: %1")
                        .arg(name));
            leftOut.append(name);
            continue;
        }
        // What the user ticked decides before the name: a thin wall is a wall pair whatever its
        // name says.
        QString kind = QStringLiteral("wall");
        // Porous gives cyclic, Thin wall gives wall, and an interface name without ticks gives
        // cyclic. In a CHT case all three end as wall; there the porous tick changes only the
        // wording in the log.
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
        // A zone that already has faces is used as it is, and staging and topoSet are skipped.
        const bool zoneExists = faceZoneHasFaces(*this, zone);
        // QFile::copy does not overwrite, so a copy left by an earlier run would make the staging
        // below fail.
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
        // With -overwrite the result replaces the current mesh instead of going to a new time
        // folder, so the next surface builds on it. The log name carries the surface name, which
        // keeps one log per surface.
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
    // Reached only when every chosen surface was built; a failure above returns without this
    // report.
    reportLeftOutSurfaces(leftOut);
    return true;
}

// Takes the list by value because it sorts it. The folder was read unsorted, so sorting gives the
// message a stable order.
void Mesh::reportLeftOutSurfaces(QStringList names)
{
    if (names.isEmpty())
        return;
    names.sort(Qt::CaseInsensitive);
    // A named surface the user drew inside the fluid is most likely meant to be in the mesh: its
    // absence would otherwise show only as a boundary missing from the Setup stage.
    const QString text =
        (names.size() == 1
             ? tr("The internal surface %1 is not in the mesh: it is ticked neither Thin wall nor "
                  "Porous / Fan in Mesh > Surface, so it only refined the cells around it.")
             : tr("The internal surfaces %1 are not in the mesh: they are ticked neither Thin wall "
                  "nor Porous / Fan in Mesh > Surface, so they only refined the cells around "
                  "them."))
            .arg(names.join(QStringLiteral(", "))) +
        QStringLiteral("\n\n") +
        tr("To include one, choose it in Mesh > Surface, tick Thin wall (a pair of walls) or "
           "Porous / Fan (a porous baffle or a fan in the Setup stage), press Add and Apply and "
           "Close, and Generate again.");
    // The log entry is written even after an abort; only the dialog is held back.
    Logger::instance().log(1, QString(), text);
    if (!abortRequested)
        vrix::Prompt::warning(nullptr, QStringLiteral("Interface"), text);
}
