/*
 * Turns wall and interface records into patch names and decides which patches belong to a region,
 * by string rules backed by the boundary files on disk. A record's own patch names come first, and
 * its geometry name stands in when they are blank. For a region, the patch list of the first split
 * mesh found has the last word; patchBelongsToRegion uses the name rules only when that list is
 * empty. Patch names are trimmed before they are compared, and no result is kept here between
 * calls.
 */
#include "setup/model/patchnames.h"

#include "setup/model/casetext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// The record's own name wins and takes no suffix. Without it the geometry name "fan1" gives
// "fan1_slave", and two blank names give an empty string.
QString halfPatch(const QString& own, const QString& name, const char* suffix)
{
    const QString patch = own.trimmed();
    if (!patch.isEmpty())
        return patch;
    const QString base = name.trimmed();
    return base.isEmpty() ? QString() : base + QLatin1String(suffix);
}

QString meshBoundary(const QString& projectDir)
{
    return projectDir + QStringLiteral("/Mesh/constant/polyMesh/boundary");
}
}  // namespace

QString interfaceMasterPatch(const strInterface& f)
{
    return halfPatch(f.patchMaster, f.geometryName, "_master");
}

QString interfaceSlavePatch(const strInterface& f)
{
    return halfPatch(f.patchSlave, f.geometryName, "_slave");
}

QStringList existingInterfacePatches(const QString& projectDir, const strInterface& f)
{
    QStringList patches;
    for (const QString& patch : {interfaceMasterPatch(f), interfaceSlavePatch(f)})
        if (dictionaryHasBlock(meshBoundary(projectDir), patch))
            patches << patch;
    return patches;
}

namespace {

// A pair counts only when both halves are named. With master "a", a blank slave and the name "w"
// the result is {"w"}: a single named half is not used, unlike in halfPatch.
QStringList pairOrName(const QString& master, const QString& slave, const QString& name)
{
    const QString m = master.trimmed();
    const QString s = slave.trimmed();
    if (!m.isEmpty() && !s.isEmpty())
        return {m, s};
    const QString n = name.trimmed();
    return n.isEmpty() ? QStringList() : QStringList{n};
}

}  // namespace

QStringList wallPatchNames(const strWall& w)
{
    return pairOrName(w.patchMaster, w.patchSlave, w.geometryName);
}

QStringList interfacePatchNames(const strInterface& interface)
{
    return pairOrName(interface.patchMaster, interface.patchSlave, interface.geometryName);
}

QStringList internalInterfaceSurfaceNames(const QString& projectDir)
{
    const QDir dir(projectDir + QStringLiteral("/Mesh/constant/triSurface/internal"));
    // An empty project folder would turn the path into "/Mesh/...", a folder at the file system's
    // root.
    if (projectDir.isEmpty() || !dir.exists())
        return {};
    QStringList names;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.completeBaseName().trimmed();
        // Two files can share a base name because the "*.stl" filter ignores letter case by
        // default: "a.stl" and "a.STL" both give "a".
        if (!name.isEmpty() && !names.contains(name) &&
            name.compare(QLatin1String("interface"), Qt::CaseInsensitive) != 0)
            names << name;
    }
    return names;
}

bool isWallPatchName(const QString& name)
{
    const QString n = name.trimmed();
    return n.compare(QLatin1String("wall"), Qt::CaseInsensitive) == 0 ||
           n.startsWith(QLatin1String("wall-"), Qt::CaseInsensitive);
}

bool isSolidSideWall(const strWall& wall, const QString& patchName, const QString& region)
{
    const QString patch = patchName.trimmed();
    if (patch.isEmpty())
        return false;
    // A solid-owned record settles it for any non-blank patch. Otherwise the name must match the
    // region or the solid kind, or be a plain wall name.
    if (wall.solidOwned || patchNameMatchesRegion(patch, region, QStringLiteral("solid-")))
        return true;
    return isWallPatchName(patch);
}

QString regionPairPatchName(const QString& a, const QString& b)
{
    const QString first = a.trimmed();
    const QString second = b.trimmed();
    if (first.isEmpty() || second.isEmpty())
        return {};
    return first + QStringLiteral("_to_") + second;
}

QStringList helperPatchNames()
{
    return {QStringLiteral("minX"), QStringLiteral("maxX"), QStringLiteral("minY"),
            QStringLiteral("maxY"), QStringLiteral("minZ"), QStringLiteral("maxZ"),
            QStringLiteral("closed_geometry")};
}

bool nameHasRegionToken(const QString& patchName, const QString& token)
{
    const QString p = patchName.trimmed().toLower();
    const QString t = token.trimmed().toLower();
    if (p.isEmpty() || t.isEmpty())
        return false;
    // The token needs a separator beside it: "solid" is found in "solid-base" and "inner_solid"
    // but not in "solidus-1".
    for (const char* sep : {"-", "_"}) {
        const QString s = QLatin1String(sep);
        if (p.startsWith(t + s) || p.endsWith(s + t))
            return true;
    }
    for (const char* before : {"-", "_"})
        for (const char* after : {"-", "_"})
            if (p.contains(QLatin1String(before) + t + QLatin1String(after)))
                return true;
    return false;
}

bool patchNameMatchesRegion(const QString& patchName, const QString& region,
                            const QString& prefix)
{
    const QString p = patchName.trimmed();
    // This comes before the prefix tests, so that a coupling patch such as "solid-a_to_b" does not
    // match through its "solid-" start.
    if (p.isEmpty() || helperPatchNames().contains(p) ||
        p.contains(QLatin1String("_to_"), Qt::CaseInsensitive))
        return false;
    // Every string starts with an empty one, so a blank prefix must skip this test or it would
    // match each patch.
    if (!prefix.trimmed().isEmpty() && p.startsWith(prefix, Qt::CaseInsensitive))
        return true;
    const QString r = region.trimmed().toLower();
    if (!r.isEmpty() && p.startsWith(r + QLatin1Char('-'), Qt::CaseInsensitive))
        return true;
    // Fluid takes the names without the word "solid", and solid takes those with it, so "inlet"
    // counts as fluid. With an empty prefix only the "<region>-" start above can match.
    const QString kind = prefix.trimmed().toLower();
    if (kind == QLatin1String("fluid-"))
        return !nameHasRegionToken(p, QStringLiteral("solid"));
    if (kind == QLatin1String("solid-"))
        return nameHasRegionToken(p, QStringLiteral("solid"));
    return false;
}

QStringList regionBoundaryBlockNames(const QString& caseDir, const QString& region)
{
    return dictionaryBlockNames(caseDir + QStringLiteral("/constant/") + region +
                                QStringLiteral("/polyMesh/boundary"));
}

QString regionBoundaryFile(const QString& caseDir, const QString& region)
{
    QStringList folders{caseDir};
    const QDir dir(caseDir);
    // A folder named Setup has its project one level up; otherwise the folder itself is taken as
    // the project. So "/p/Setup" tries itself, "/p/Mesh", "/p/Solution" and "/p", while "/p" tries
    // itself and its two subfolders.
    if (dir.dirName().compare(QLatin1String("Setup"), Qt::CaseInsensitive) != 0) {
        folders << caseDir + QStringLiteral("/Mesh") << caseDir + QStringLiteral("/Solution");
    } else {
        const QString project = QDir::cleanPath(caseDir + QStringLiteral("/.."));
        folders << project + QStringLiteral("/Mesh") << project + QStringLiteral("/Solution")
                << project;
    }
    for (const QString& folder : folders) {
        // A boundary file without patch names is passed over, so a later folder can still answer;
        // among several the earliest wins.
        if (!regionBoundaryBlockNames(folder, region).isEmpty())
            return folder + QStringLiteral("/constant/") + region +
                   QStringLiteral("/polyMesh/boundary");
    }
    return {};
}

QStringList regionBoundaryPatchNames(const QString& caseDir, const QString& region)
{
    const QString file = regionBoundaryFile(caseDir, region);
    return file.isEmpty() ? QStringList() : dictionaryBlockNames(file);
}

QStringList regionCoupledPatches(const QString& caseDir, const QString& region)
{
    const QString r = region.trimmed();
    if (r.isEmpty())
        return {};
    const QString prefix = r + QStringLiteral("_to_");
    QStringList coupled;
    for (const QString& raw : regionBoundaryPatchNames(caseDir, region)) {
        const QString name = raw.trimmed();
        if (name.startsWith(prefix, Qt::CaseInsensitive) &&
            !coupled.contains(name, Qt::CaseInsensitive))
            coupled << name;
    }
    return coupled;
}

bool patchBelongsToRegion(const QString& caseDir, const QString& patchName, const QString& region,
                          const QString& prefix)
{
    const QString patch = patchName.trimmed();
    if (patch.isEmpty())
        return false;
    const QStringList names = regionBoundaryPatchNames(caseDir, region);
    // An empty list leaves the decision to the name rules. Otherwise absence from the list is
    // final, even for a name those rules would accept.
    if (names.isEmpty())
        return patchNameMatchesRegion(patch, region, prefix);
    for (const QString& name : names)
        if (name.trimmed().compare(patch, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList regionExternalPatches(const QString& caseDir, const QString& region,
                                  const QString& excludedName, const QStringList& excludedNames)
{
    QStringList helpers = helperPatchNames();
    helpers.removeAll(QStringLiteral("closed_geometry"));
    QStringList patches;
    for (const QString& raw : regionBoundaryBlockNames(caseDir, region)) {
        const QString name = raw.trimmed();
        // The empty prefix limits the name rule to the "<region>-" start. That rule answers false
        // for "_to_" names, so coupling patches stay in the result unless the caller excludes
        // them. closed_geometry can stay too, as it was taken off the helpers.
        if (name.isEmpty() || helpers.contains(name, Qt::CaseInsensitive) ||
            name == excludedName || excludedNames.contains(name) ||
            patchNameMatchesRegion(name, region, QString()) || patches.contains(name))
            continue;
        patches << name;
    }
    return patches;
}

QString sanitizeName(QString& name)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_]+"));
    // The caller's name is only trimmed, and the cleaned text is returned: " fan #1 " becomes "fan
    // #1" and returns "fan_1". Different names can give the same result, as "a b" and "a-b" do.
    name = name.trimmed();
    QString result = name;
    return result.replace(outside, QStringLiteral("_"));
}

QStringList uniqueTrimmedNames(const QStringList& names)
{
    QStringList unique;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        // Letter case counts: "Inlet" and "inlet" both stay.
        if (!name.isEmpty() && !unique.contains(name))
            unique << name;
    }
    return unique;
}
