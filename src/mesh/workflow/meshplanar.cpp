// The finished mesh against the flat regions, and the physical patches restored after it.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/boundaryfile.h"
#include "mesh/workflow/planevalidation.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// True when the name carries the word alone or as a "-"-separated part.
bool hasWord(const QString& name, const QString& word)
{
    // Dashes must bound the word: "inlet", "inlet-2", "main-inlet" and "a-inlet-b" all match
    // "inlet", while "inlet2" does not. The comparison is case sensitive, so callers pass lowered
    // names.
    const QString dash = QStringLiteral("-");
    return name == word || name.startsWith(word + dash) || name.endsWith(dash + word) ||
           name.contains(dash + word + dash);
}

// Open boundaries keep the type "patch"; every other surface is a wall.
QString restoredPatchType(const QString& surface)
{
    const QString name = surface.toLower();
    // The sym and free tests are plain prefixes, so "symm1" and "freestream2" count as open
    // without a dash, whereas "inlet2" stays a wall. snappyHexMeshDict() sorts surfaces by the
    // same rules; change both together, or a patch changes type when its pieces are merged back.
    const bool open =
        hasWord(name, QStringLiteral("inlet")) || hasWord(name, QStringLiteral("outlet")) ||
        name.startsWith(QLatin1String("sym")) || hasWord(name, QStringLiteral("symmetry")) ||
        hasWord(name, QStringLiteral("freestream")) || name.startsWith(QLatin1String("free"));
    return open ? QStringLiteral("patch") : QStringLiteral("wall");
}

// The caller picks Truncate or Append. The result compares UTF-8 bytes, not characters, so names
// outside ASCII do not make a complete write look short.
bool writeText(const QString& path, const QString& text, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | mode))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

// Turns the named symmetryPlane patches of a boundary file into plain patches (their group line
// goes with their type); true when the file holds them so afterwards.
bool relaxGridPlanes(const QString& boundaryFile, const QStringList& names)
{
    QFile file(boundaryFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    // The parser asks for countLine, but it is not needed here: patches change type and none is
    // added or removed, so the patch count in the file stays right.
    int countLine = -1;
    QList<BoundaryPatchBlock> blocks;
    if (!parseBoundaryPatchBlocks(lines, countLine, blocks))
        return false;
    // The two captures keep the indentation and whatever follows the semicolon; only the word
    // symmetryPlane becomes patch.
    static const QRegularExpression typeLine(
        QStringLiteral("^(\\s*type\\s+)symmetryPlane(\\s*;.*)$"));
    static const QRegularExpression groupLine(QStringLiteral("^\\s*inGroups\\s+.*symmetryPlane"));
    // From the last block up, so that removed lines do not move the blocks still to come.
    for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
        // A name the file does not hold is passed over without an error, so the caller may list
        // names that might not exist.
        if (!names.contains(block->name) || block->type != QLatin1String("symmetryPlane"))
            continue;
        // Runs upwards for the same reason as the outer loop: removing line i shifts only lines
        // already visited. The name line and the end line are left out of the range.
        for (int i = block->endLine - 1; i > block->nameLine; --i) {
            if (groupLine.match(lines[i]).hasMatch())
                lines.removeAt(i);
            else
                lines[i].replace(typeLine, QStringLiteral("\\1patch\\2"));
        }
    }
    return writeText(boundaryFile, lines.join(QLatin1Char('\n')), QIODevice::Truncate);
}

}  // namespace

// Builds the createPatch dictionary that gathers the pieces of each split surface under the
// surface's own name. A piece "duct_0" of surface "duct" with curved patch "duct_c" gives patches
// ("duct" "duct_0" "duct_c") with type wall. The text is empty when no surface was split.
QString createPatchPlanesDictText(const QList<PlanarPatch>& patches)
{
    QMap<QString, QStringList> groups;
    for (const PlanarPatch& p : patches) {
        // A patch that already carries its surface's name needs no merging.
        if (p.name == p.surfaceName)
            continue;
        QStringList& group = groups[p.surfaceName];
        // A curved patch named by several planar patches of one surface is listed once.
        for (const QString& name : QStringList{p.name} + p.curvedPatches)
            if (!group.contains(name))
                group.append(name);
    }
    if (groups.isEmpty())
        return {};
    QString text = QStringLiteral("FoamFile\n{ version 2.0; format ascii; class dictionary; "
                                  "object createPatchDict; }\npointSync false;\npatches\n(\n");
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // The surface's own name comes first in the list, so faces already in a patch of that name
        // join the merged one. The two-argument arg() fills both markers in one pass, so a percent
        // sign in a name is not read as a marker.
        text += QStringLiteral(" { name %1; patchInfo { type %2; } constructFrom patches; "
                               "patches (\"%1\"")
                    .arg(it.key(), restoredPatchType(it.key()));
        for (const QString& name : it.value())
            text += QStringLiteral(" \"") + name + QLatin1Char('"');
        text += QStringLiteral("); }\n");
    }
    return text + QStringLiteral(");\n");
}

// The order matters: the flat regions are checked while they are still separate patches, bent grid
// planes lose their type, createPatch merges the pieces, and the merged result is checked again.
bool Mesh::constrainPlanarMesh()
{
    const QString polyMesh = caseDir + QStringLiteral("/constant/polyMesh");
    const QString title = tr("Mesh geometry");
    // The error is logged in any case; the prompt is left out when the user has stopped the run.
    const auto refuse = [&](const QString& error) {
        Logger::instance().log(2, QString(), error);
        if (!abortRequested)
            vrix::Prompt::warning(nullptr, title, error);
        return false;
    };
    QString log;
    QString error;
    // What snapping may leave of a grid plane: a small part of a cell.
    constexpr double kSnapShare = 0.1;
    // With a cell size of 0.02 the allowance passed here is 0.002.
    if (!validatePlanarPatches(polyMesh, planarPatches, log, error, kSnapShare * meshSize,
                               [this] { return abortRequested; }))
        return refuse(error);
    const QString logPath = caseDir + QStringLiteral("/log.planarConstraints");
    // The result is ignored because the log is only a record. Truncate starts it afresh for this
    // run; the second check appends to it below.
    writeText(logPath, log, QIODevice::Truncate);
    for (const PlanarPatch& p : planarPatches)
        if (!p.regionName.isEmpty() && p.meshVertices.empty())
            Logger::instance().log(0, QString(),
                                   tr("The mesher kept no face of the flat region %1; it is "
                                      "folded back into boundary '%2'.")
                                       .arg(p.name, p.surfaceName));
    // These patches have passed the check above, so a deviation beyond the tolerance is a warning
    // and the run goes on.
    for (const PlanarPatch& p : planarPatches)
        if (p.maxPlaneError > p.tolerance)
            Logger::instance().log(1, QString(),
                                   tr("Surface approximation by snappyHexMesh on %1: %2 m. "
                                      "Refine the surface for closer conformance.")
                                       .arg(p.surfaceName)
                                       .arg(p.maxPlaneError, 0, 'g', 6));

    // A grid plane snapping bent by a small part of a cell is no symmetry plane any more: OpenFOAM
    // refuses to read such a patch, so it becomes a plain patch before it is merged back.
    QStringList bent;
    // A negative gridAxis marks a patch that is not on a grid plane. Each bent plane adds two
    // names, its own and one such as vrixGrid_0_min; relaxGridPlanes() ignores whichever is
    // absent.
    for (const PlanarPatch& p : planarPatches)
        if (p.gridAxis >= 0 && p.maxPlaneError > p.tolerance)
            bent << p.name
                 << QStringLiteral("vrixGrid_%1_%2")
                        .arg(p.gridAxis)
                        .arg(p.gridAtMin ? QStringLiteral("min") : QStringLiteral("max"));
    // Has to come before createPatch, which loads the mesh and would stop at a bent symmetryPlane.
    if (!bent.isEmpty() && !relaxGridPlanes(polyMesh + QStringLiteral("/boundary"), bent))
        return refuse(tr("Could not rewrite the grid planes snapping bent in the mesh's boundary "
                         "file."));

    const QString dictionary = createPatchPlanesDictText(planarPatches);
    if (!dictionary.isEmpty()) {
        if (!writeText(caseDir + QStringLiteral("/system/createPatchPlanesDict"), dictionary,
                       QIODevice::Truncate))
            return false;
        const QString createPatch =
            vrix::platform::openFoamInstall().executable(QStringLiteral("createPatch"));
        // With -overwrite createPatch replaces constant/polyMesh instead of writing a new time
        // folder, so the check below reads the merged mesh from the same path.
        if (!runFoamTool(createPatch,
                         {QStringLiteral("-case"), caseDir, QStringLiteral("-overwrite"),
                          QStringLiteral("-dict"), QStringLiteral("system/createPatchPlanesDict")},
                         QStringLiteral("log.createPatchPlanes"))) {
            if (!abortRequested)
                vrix::Prompt::warning(nullptr, title,
                                      tr("Could not restore the physical boundary patches after "
                                         "planar snapping. See log.createPatchPlanes."));
            return false;
        }
    }
    // Emptied so that the append below does not repeat the first check's text.
    log.clear();
    if (!validateRestoredPlanes(polyMesh, planarPatches, log, error))
        return refuse(error);
    writeText(logPath, log, QIODevice::Append);
    return true;
}
