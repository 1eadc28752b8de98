/*
 * Merges one patch into an earlier wall patch by editing the lines of the boundary file. The
 * blocks are parsed first, then source and target are chosen, and only then are lines changed in
 * memory and saved. Every return before the save leaves the file untouched.
 */
#include "mesh/workflow/boundarymerge.h"

#include "mesh/workflow/boundaryfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

int mergeClosedGeometryIntoWall(const QString& boundaryPath, const QString& patchName,
                                const QStringList& wallNames)
{
    QFile file(boundaryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 2;
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines.append(in.readLine());
    file.close();

    int countLine = -1;
    QList<BoundaryPatchBlock> blocks;
    if (!parseBoundaryPatchBlocks(lines, countLine, blocks))
        return 2;
    const QString wanted = patchName.trimmed();
    int closed = -1;
    for (int i = 0; i < blocks.size() && closed < 0; ++i)
        if (blocks[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            closed = i;
    if (closed < 0)
        return 0;
    // The target has to come earlier in the list, and the first patch has nothing before it.
    if (closed == 0)
        return 2;
    const BoundaryPatchBlock& source = blocks[closed];

    int target = -1;
    // A patch is one run of faces, so only a wall ending exactly at the source's start can grow by
    // raising nFaces: start 1000 with 200 faces fits a source starting at 1200. The nearest such
    // wall is kept as a fallback while the search goes on for a named one.
    for (int i = closed - 1; i >= 0; --i) {
        const BoundaryPatchBlock& b = blocks[i];
        if (!b.type.contains(QLatin1String("wall"), Qt::CaseInsensitive) ||
            b.nFaces + b.startFace != source.startFace)
            continue;
        const bool named = std::any_of(wallNames.cbegin(), wallNames.cend(), [&](const QString& n) {
            return b.name.compare(n.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (named) {
            target = i;
            break;
        }
        if (target < 0)
            target = i;
    }
    if (target < 0 || blocks[target].nFacesLine < 0)
        return 2;

    const BoundaryPatchBlock& wall = blocks[target];
    // The line keeps its own leading white space.
    const QString& old = lines[wall.nFacesLine];
    qsizetype lead = 0;
    while (lead < old.size() && old[lead].isSpace())
        ++lead;
    lines[wall.nFacesLine] = old.left(lead) + QStringLiteral("nFaces          ") +
                             QString::number(wall.nFaces + source.nFaces) + QLatin1Char(';');
    // Removed from the bottom up so the indices still to be removed stay right. The count line and
    // the wall's entry lie above the block and do not move.
    for (int k = source.endLine; k >= source.nameLine; --k)
        lines.removeAt(k);
    bool ok = false;
    const int count = lines[countLine].trimmed().toInt(&ok);
    if (ok)
        lines[countLine] = QString::number(count < 2 ? 0 : count - 1);

    // QSaveFile replaces the old file only on a successful commit, so a failed write keeps the
    // previous content.
    QSaveFile out(boundaryPath);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    return out.commit() ? 1 : 2;
}
