/*
 * Edits the text files of an OpenFOAM case whose mesh is split into regions, together with its
 * view-factor dictionary. The functions share no state; they pass results to one another through
 * the files on disk, so the order of calls matters. Cell zones are made disjoint before the split,
 * a patch can be folded into its wall once the region's boundary file exists, and the region's
 * field entries are then matched to the new patch list. Files are read whole, changed as text and
 * saved whole.
 */
#include "solver/regionprep.h"

#include "mesh/workflow/boundaryfile.h"
#include "solver/casereaders.h"
#include "solver/dicttext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

// QSaveFile writes to a temporary file and replaces the target in commit, so a failed write leaves
// the old file intact. A write error also makes commit return false, which is why the result of
// write is not checked.
bool saveUtf8(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// Plain files of a folder in name order (no symbolic links), without cellToRegion.
QStringList fieldFiles(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (!info.isSymLink() &&
            info.fileName().trimmed().compare(QLatin1String("cellToRegion"), Qt::CaseInsensitive) != 0)
            files << info.filePath();
    return files;
}

QString bannerLine(const QString& text)
{
    return text.leftJustified(78) + QLatin1Char('|');
}

}  // namespace

QStringList regionSubfolders(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (name.trimmed().compare(QLatin1String("uniform"), Qt::CaseInsensitive) != 0)
            names << name.trimmed();
    return names;
}

// Zones are written back in order of size while a set remembers the cells already given away. With
// fluid listing 0 1 2 3 and solid listing 2 3, solid comes first and keeps 2 and 3, and fluid is
// left with 0 and 1. In the reverse order fluid would claim all four cells and solid would end up
// empty.
bool normalizeCellZones(const QString& casePath, const QStringList& preferredOrder)
{
    const QString path = casePath + QStringLiteral("/constant/polyMesh/cellZones");
    QString text;
    if (!readUtf8File(path, &text))
        return false;
    static const QRegularExpression zone(
        QStringLiteral("([A-Za-z0-9_\\-]+)\\s*\\{\\s*type\\s+cellZone\\s*;\\s*cellLabels\\s+List<label>"
                       "\\s+(\\d+)\\s*\\(\\s*([^\\)]*)\\s*\\)"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList order;  // first appearance of each name
    QMap<QString, QList<int>> labels;
    auto it = zone.globalMatch(text);
    int found = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).trimmed();
        if (name.isEmpty())
            continue;
        ++found;
        QList<int> cells;
        for (const QString& piece :
             m.captured(3).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int cell = piece.toInt(&ok, 10);
            if (ok)
                cells << cell;
        }
        if (!labels.contains(name))
            order << name;
        // A name that occurs twice keeps its first place in the order but takes the labels of its
        // last block.
        labels[name] = cells;
    }
    if (found < 2)
        return true;
    QStringList placed;
    for (const QString& raw : preferredOrder) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && labels.contains(name) && !placed.contains(name))
            placed << name;
    }
    for (const QString& name : order)
        if (!placed.contains(name))
            placed << name;
    // The sort has to be stable, or zones of equal size would lose the order built above. Sizes
    // are those listed in the file, before any cell is taken away.
    std::stable_sort(placed.begin(), placed.end(), [&](const QString& a, const QString& b) {
        return labels.value(a).size() < labels.value(b).size();
    });
    QSet<int> claimed;
    QString out;
    const QString rule = QStringLiteral("/*") + QString(75, QLatin1Char('-')) + QStringLiteral("*\\");
    out += rule + QLatin1Char('\n');
    out += bannerLine(QStringLiteral("| =========                 |")) + QLatin1Char('\n');
    out += bannerLine(QStringLiteral("| \\\\      /  F ield         | OpenFOAM: The Open Source CFD Toolbox")) + QLatin1Char('\n');
    out += bannerLine(QStringLiteral("|  \\\\    /   O peration     | Version:  2506")) + QLatin1Char('\n');
    out += bannerLine(QStringLiteral("|   \\\\  /    A nd           | Website:  www.openfoam.com")) + QLatin1Char('\n');
    out += bannerLine(QStringLiteral("|    \\\\/     M anipulation  |")) + QLatin1Char('\n');
    out += QStringLiteral("\\*") + QString(75, QLatin1Char('-')) + QStringLiteral("*/\n");
    out += QStringLiteral("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                          "    class       regIOobject;\n    location    \"constant/polyMesh\";\n"
                          "    object      cellZones;\n    meta\n    {\n");
    out += QStringLiteral("        names           %1 ( %2 );\n").arg(placed.size()).arg(placed.join(QLatin1Char(' ')));
    out += QStringLiteral("    }\n}\n// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //\n\n");
    out += QString::number(placed.size()) + QStringLiteral("\n(\n");
    for (const QString& name : placed) {
        QList<int> kept;
        // A label repeated inside one zone is dropped here as well. A zone that loses all its
        // cells is still written, with count 0, so the totals in the header stay right.
        for (int cell : labels.value(name))
            if (!claimed.contains(cell)) {
                claimed.insert(cell);
                kept << cell;
            }
        out += name + QStringLiteral("\n{\n    type            cellZone;\n    cellLabels      List<label>\n");
        out += QString::number(kept.size()) + QStringLiteral("\n(\n");
        for (int cell : kept)
            out += QString::number(cell) + QLatin1Char('\n');
        out += QStringLiteral(");\n}\n");
    }
    out += QStringLiteral(")\n\n");
    return saveUtf8(path, out);
}

// A patch is a run of faces given by startFace and nFaces, so two runs that touch can be joined
// without renumbering a face. A wall with startFace 500 and nFaces 100 ends at 600; a patch that
// starts at 600 with 20 faces is absorbed by raising the wall to 120 and deleting the patch's
// block. An absent patch, or one without a fitting wall, gives false and leaves the file as it
// was.
bool mergePatchIntoWall(const QString& boundaryFile, const QString& patchName,
                        const QStringList& preferredWalls)
{
    QString text;
    if (!readUtf8File(boundaryFile, &text))
        return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    int countLine = -1;
    QList<BoundaryPatchBlock> blocks;
    if (!parseBoundaryPatchBlocks(lines, countLine, blocks))
        return false;
    int at = -1;
    for (int i = 0; i < blocks.size() && at < 0; ++i)
        if (blocks[i].name.compare(patchName.trimmed(), Qt::CaseInsensitive) == 0)
            at = i;
    if (at <= 0)
        return false;
    const BoundaryPatchBlock& patch = blocks[at];
    int chosen = -1;
    // The nearest fitting wall is held as a fallback while the search goes on for a preferred
    // name. Several walls can end at the same face when the nearer ones have no faces.
    for (int i = at - 1; i >= 0; --i) {
        const BoundaryPatchBlock& b = blocks[i];
        if (!b.type.contains(QLatin1String("wall"), Qt::CaseInsensitive) ||
            b.startFace + b.nFaces != patch.startFace)
            continue;
        const bool preferred = std::any_of(preferredWalls.begin(), preferredWalls.end(), [&](const QString& w) {
            return b.name.compare(w.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (preferred) {
            chosen = i;
            break;
        }
        if (chosen < 0)
            chosen = i;
    }
    if (chosen < 0 || blocks[chosen].nFacesLine < 0)
        return false;
    const BoundaryPatchBlock& wall = blocks[chosen];
    const QString& nLine = lines[wall.nFacesLine];
    int indent = 0;
    while (indent < nLine.size() && nLine.at(indent).isSpace())
        ++indent;
    // This has to happen before the patch's lines are erased, while the parsed line numbers still
    // hold.
    lines[wall.nFacesLine] =
        nLine.left(indent) + QStringLiteral("nFaces          %1;").arg(wall.nFaces + patch.nFaces);
    lines.erase(lines.begin() + patch.nameLine, lines.begin() + patch.endLine + 1);
    if (countLine >= 0) {
        bool ok = false;
        const int count = lines[countLine].trimmed().toInt(&ok);
        if (ok)
            lines[countLine] = QString::number(std::max(0, count - 1));
    }
    return saveUtf8(boundaryFile, lines.join(QLatin1Char('\n')));
}

void removePatchEntries(const QString& casePath, const QString& region, const QString& patchName)
{
    const QString folder = casePath + QStringLiteral("/0/") + region;
    if (!QFileInfo(folder).isDir())
        return;
    // The name must stand alone on its line. The lazy body stops at the first line that starts
    // with a closing brace, so the entries of later patches are not swallowed.
    const QRegularExpression pattern(
        QStringLiteral("(?:^|\\n)\\s*%1\\s*\\n\\s*\\{[\\s\\S]*?^\\s*\\}\\s*")
            .arg(QRegularExpression::escape(patchName.trimmed())),
        QRegularExpression::MultilineOption);
    for (const QString& file : fieldFiles(folder)) {
        QString text;
        if (!readUtf8File(file, &text))
            continue;
        const QString before = text;
        text.remove(pattern);
        if (text != before)
            saveUtf8(file, text);
    }
}

void addMissingRegionPatchEntries(const QString& casePath, const QString& region)
{
    const QList<QPair<QString, QString>> patches = readBoundaryPatchTypes(
        casePath + QStringLiteral("/constant/") + region + QStringLiteral("/polyMesh/boundary"));
    if (patches.isEmpty())
        return;
    // Templates come from the region's own patches: for region Solid the prefix is solid-, so
    // solid-wall can serve as one and fluid-wall cannot.
    const QString prefix = region.trimmed().toLower() + QLatin1Char('-');
    static const QRegularExpression extremes(QStringLiteral("^(min|max)[XYZ]$"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : fieldFiles(casePath + QStringLiteral("/0/") + region)) {
        QString text;
        if (!readUtf8File(file, &text))
            continue;
        const QMap<QString, QString> entries = boundaryFieldEntries(text);
        if (entries.isEmpty())
            continue;
        QString wallTemplate, patchTemplate;
        for (const auto& [name, type] : patches) {
            if (!name.startsWith(prefix, Qt::CaseInsensitive) || !entries.contains(name))
                continue;
            if (wallTemplate.isEmpty() && type.contains(QLatin1String("wall"), Qt::CaseInsensitive))
                wallTemplate = name;
            if (patchTemplate.isEmpty() && type.compare(QLatin1String("patch"), Qt::CaseInsensitive) == 0)
                patchTemplate = name;
        }
        QStringList added;
        for (const auto& [rawName, type] : patches) {
            const QString name = rawName.trimmed();
            if (name.isEmpty() || entries.contains(name) || extremes.match(name).hasMatch())
                continue;
            // A type that contains wall, such as mappedWall, takes the wall entry, and a type that
            // is exactly patch takes the patch entry. Other types get no source and are passed
            // over.
            const QString source = type.contains(QLatin1String("wall"), Qt::CaseInsensitive) ? wallTemplate
                                   : type.compare(QLatin1String("patch"), Qt::CaseInsensitive) == 0
                                       ? patchTemplate
                                       : QString();
            if (source.isEmpty())
                continue;
            QStringList lines = entries.value(source).split(QLatin1Char('\n'));
            for (QString& line : lines)
                if (line.trimmed() == source)
                    line = name;
            added << lines.join(QLatin1Char('\n'));
        }
        if (added.isEmpty())
            continue;
        // The last closing brace at the start of a line is taken as the end of boundaryField, so
        // that block has to be the last one in the file for the new entries to land inside it.
        const int at = int(text.lastIndexOf(QStringLiteral("\n}")));
        if (at < 0)
            continue;
        text.insert(at, QLatin1Char('\n') + added.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        saveUtf8(file, text);
    }
}

bool radiationUsesViewFactor(const QString& file)
{
    static const QRegularExpression pattern(QStringLiteral("\\bradiationModel\\s+viewFactor\\s*;"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text;
    return readUtf8File(file, &text) && text.contains(pattern);
}

// Repeated calls walk through a finite series, which lets a caller loop on the result. A level of
// 10 becomes 30, then 90; the next call removes the patch blocks, and the one after that finds
// nothing to change and returns false. A level of 40 goes straight to 90, because 120 is capped.
bool coarsenFaceAgglomeration(const QString& viewFactorsDict)
{
    QString text;
    if (!readUtf8File(viewFactorsDict, &text))
        return false;
    static const QRegularExpression coarsest(
        QStringLiteral("\\bnFacesInCoarsestLevel\\s+(\\d+)\\s*;"));
    // A patch's block at the top level: its name alone on a line, then its braces.
    static const QRegularExpression patchBlock(QStringLiteral(
        "(?:^|\\n)[ \\t]*([A-Za-z0-9_\\-]+)[ \\t]*\\n[ \\t]*\\{[^{}]*\\}[ \\t]*(?=\\n|$)"));
    bool raise = false;
    for (auto it = coarsest.globalMatch(text); it.hasNext();)
        if (it.next().captured(1).toInt() < 90)
            raise = true;
    QString coarser;
    qsizetype from = 0;
    if (raise) {
        for (auto it = coarsest.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            coarser += text.mid(from, m.capturedStart(1) - from) +
                       QString::number(std::min(m.captured(1).toInt() * 3, 90));
            from = m.capturedEnd(1);
        }
    } else {
        // The FoamFile header has the same shape as a patch block and must survive. The pattern
        // leaves the line break after a block unread, so that a block directly below can begin its
        // match there.
        for (auto it = patchBlock.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(1) == QLatin1String("FoamFile"))
                continue;
            coarser += text.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
        }
    }
    // The rest of the text after the last match; without a match this is the whole text, which
    // compares equal and gives false.
    coarser += text.mid(from);
    return coarser != text && saveUtf8(viewFactorsDict, coarser);
}
