/*
 * Edits the patch blocks of a polyMesh/boundary file as a list of lines. An editing function reads
 * the whole file with readLines, changes the list in memory and hands it to writeLines only once
 * the edit has succeeded. Keywords are recognised by how a trimmed line starts, so the code relies
 * on the usual layout with one entry per line. Blocks are delimited by counting braces or by
 * looking for lines that hold a lone brace, depending on the function. Only setBoundaryPatchType
 * tells the user about file errors; the others just return false.
 */
#include "setup/model/boundaryrewriters.h"

#include "base/logger.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "setup/model/casetext.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {
// The lines without their line ends; a final line break ends the last line and adds none.
bool readLines(const QString& path, QStringList* lines)
{
    QString text;
    if (!readCaseText(path, &text))
        return false;
    lines->clear();
    // Splitting an empty text would give one empty line. Returning before that leaves the list
    // empty, which is what callers test for.
    if (text.isEmpty())
        return true;
    *lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty string; the last is no line and would come back
    // as an extra blank line when written.
    if (text.endsWith(QLatin1Char('\n')))
        lines->removeLast();
    for (QString& line : *lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return true;
}

// Ends each line, the last one included, with a single '\n', so it is the inverse of readLines for
// a file that closes with a line break.
bool writeLines(const QString& path, const QStringList& lines)
{
    QByteArray content;
    for (const QString& line : lines) {
        content += line.toUtf8();
        content += '\n';
    }
    return vrix::platform::writeFileAtomically(path, content);
}

// Lets a replaced entry keep the indent of the old line. A line of blanks only is returned whole.
QString indentationOf(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.left(i);
}

// The patch's name line: its first token (up to a blank, tab or '{') is exactly the name.
bool isPatchNameLine(const QString& line, const QString& name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(name))
        return false;
    // The prefix test above is not enough: "inlet2 {" starts with "inlet", but its first token is
    // "inlet2", so it is refused here.
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed.at(end) != QLatin1Char(' ') &&
           trimmed.at(end) != QLatin1Char('\t') && trimmed.at(end) != QLatin1Char('{'))
        ++end;
    return trimmed.left(end) == name;
}

void reportBoundaryFileError(const char* code)
{
    Logger::instance().log(2, QLatin1String(code), QStringLiteral("Error opening boundary file."));
    vrix::Prompt::warning(
        nullptr, QCoreApplication::translate("Setup", "\u274C Error opening boundary file."),
        QCoreApplication::translate("Setup", "Please check file."));
}
}  // namespace

// Looks at one line on its own: "inlet {" gives 1, "}" gives -1 and "inlet { type patch; }" gives
// 0. Callers add the results up over successive lines to find where a block ends.
int braceBalance(const QString& line)
{
    int balance = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('{'))
            ++balance;
        else if (c == QLatin1Char('}'))
            --balance;
    }
    return balance;
}

bool setBoundaryPatchType(const QString& boundaryPath, const QString& patchName,
                          const QString& newType)
{
    QStringList lines;
    if (!readLines(boundaryPath, &lines)) {
        reportBoundaryFileError("ERR042");
        return false;
    }
    if (lines.isEmpty())
        return false;
    const QString name = patchName.trimmed();
    bool inPatch = false;
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines are passed over until the name is found. The name line itself is skipped as well,
        // so the entries are expected on the lines after it.
        if (!inPatch) {
            inPatch = isPatchNameLine(lines.at(i), name);
            continue;
        }
        const QString trimmed = lines.at(i).trimmed();
        // A type line counts as a change even if it already held newType; the file is then written
        // and the result is true.
        if (trimmed.startsWith(QLatin1String("type"))) {
            lines[i] = indentationOf(lines.at(i)) + QStringLiteral("type            ") + newType +
                       QLatin1Char(';');
            changed = true;
        } else if (trimmed.startsWith(QLatin1String("inGroups"))) {
            // Stepping i back makes the loop look at the line that slid into this place; otherwise
            // the entry after inGroups would be missed.
            lines.removeAt(i--);
            changed = true;
        } else if (trimmed == QLatin1String("}")) {
            // Stops at the first lone '}', which keeps the patches further down out of reach.
            break;
        }
    }
    if (!changed)
        return false;
    if (!writeLines(boundaryPath, lines)) {
        reportBoundaryFileError("ERR043");
        return false;
    }
    return true;
}

// The refusals come before the first edit, so the lines are unchanged when this returns false.
// Existing entries are rewritten in place with their own indent, and those not found are added
// before the closing brace.
bool rewritePatchAsCyclic(QStringList& lines, const QString& patchName,
                          const QString& neighbourPatch)
{
    if (lines.isEmpty())
        return false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i)
        if (isPatchNameLine(lines.at(i), patchName))
            start = i;
    if (start < 0)
        return false;
    // Includes a '{' on the name line. With the brace on the next line, depth runs 0, 1 and back
    // to 0 at the '}', which becomes end. The brace has to be on one of these two lines, since
    // depth 0 after the next line already ends the search.
    int depth = braceBalance(lines.at(start));
    qsizetype end = -1;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        depth += braceBalance(lines.at(i));
        if (depth <= 0) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;

    bool hasType = false, hasNeighbour = false, hasTransform = false, hasTolerance = false;
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString trimmed = lines.at(i).trimmed();
        const QString indent = indentationOf(lines.at(i));
        if (trimmed.startsWith(QLatin1String("type"))) {
            lines[i] = indent + QStringLiteral("type            cyclic;");
            hasType = true;
        } else if (trimmed.startsWith(QLatin1String("neighbourPatch"))) {
            lines[i] = indent + QStringLiteral("neighbourPatch  ") + neighbourPatch +
                       QLatin1Char(';');
            hasNeighbour = true;
        } else if (trimmed.startsWith(QLatin1String("transform"))) {
            lines[i] = indent + QStringLiteral("transform       noOrdering;");
            hasTransform = true;
        } else if (trimmed.startsWith(QLatin1String("matchTolerance"))) {
            lines[i] = indent + QStringLiteral("matchTolerance  0.0001;");
            hasTolerance = true;
        } else if (trimmed.startsWith(QLatin1String("inGroups"))) {
            // The block shrinks by a line, so end moves up with it to stay on the closing brace,
            // and i steps back to visit the line that took this place.
            lines.removeAt(i--);
            --end;
        }
    }
    QStringList added;
    if (!hasType)
        added << QStringLiteral("        type            cyclic;");
    if (!hasNeighbour)
        added << QStringLiteral("        neighbourPatch  ") + neighbourPatch + QLatin1Char(';');
    if (!hasTransform)
        added << QStringLiteral("        transform       noOrdering;");
    if (!hasTolerance)
        added << QStringLiteral("        matchTolerance  0.0001;");
    // An insert pushes the closing brace down by one, and end + k keeps the order of the list.
    // With end = 10 and two lines they land at 10 and 11, and the brace moves to 12.
    for (qsizetype k = 0; k < added.size(); ++k)
        lines.insert(end + k, added.at(k));
    return true;
}

bool makeInterfacePatchesCyclic(const QString& boundaryPath, const QString& masterPatch,
                                const QString& slavePatch)
{
    const QString master = masterPatch.trimmed();
    const QString slave = slavePatch.trimmed();
    if (boundaryPath.isEmpty() || master.isEmpty() || slave.isEmpty())
        return false;
    QStringList lines;
    if (!readLines(boundaryPath, &lines))
        return false;
    // Both rewrites work on the same list in memory. If only one patch is found, the list is half
    // changed, but the condition below then skips the write.
    const bool masterDone = rewritePatchAsCyclic(lines, master, slave);
    const bool slaveDone = rewritePatchAsCyclic(lines, slave, master);
    return masterDone && slaveDone && writeLines(boundaryPath, lines);
}

bool addWallGroups(const QString& boundaryPath, const QString& groupName,
                   const QStringList& patches)
{
    const QString group = groupName.trimmed();
    if (boundaryPath.isEmpty() || group.isEmpty())
        return false;
    QStringList lines;
    if (!readLines(boundaryPath, &lines))
        return false;
    // Matches "type wall;" but not "type mappedWall;", where no word starts at "Wall" and the case
    // differs. Such patches are reached through the patches argument.
    static const QRegularExpression wallType(QStringLiteral(R"(\bwall\s*;)"));
    // The name is escaped so that a character such as '.' stands for itself, and the word bounds
    // keep "fluid" from being found in "fluid2".
    const QRegularExpression namesGroup(QStringLiteral(R"(\b%1\b)")
                                            .arg(QRegularExpression::escape(group)));
    bool changed = false;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (lines.at(i).trimmed() != QLatin1String("{")) {
            ++i;
            continue;
        }
        const qsizetype open = i;
        qsizetype close = -1;
        int depth = 0;
        for (qsizetype j = open + 1; j < lines.size() && close < 0; ++j) {
            const QString t = lines.at(j).trimmed();
            if (t == QLatin1String("{"))
                ++depth;
            else if (t == QLatin1String("}") && depth-- == 0)
                close = j;
        }
        // A block without an end stops the scan, yet changes made to earlier blocks are still
        // written.
        if (close < 0)
            break;
        // The name is expected alone on the line right above the '{'.
        const bool named = open > 0 && patches.contains(lines.at(open - 1).trimmed());
        qsizetype typeLine = -1, groupLine = -1;
        bool hasGroup = false;
        for (qsizetype j = open + 1; j < close; ++j) {
            const QString t = lines.at(j).trimmed();
            if (t.startsWith(QLatin1String("type")) && (named || wallType.match(t).hasMatch())) {
                typeLine = j;
            } else if (t.startsWith(QLatin1String("inGroups"))) {
                groupLine = j;
                hasGroup = namesGroup.match(t).hasMatch();
            }
        }
        const QString entry = QStringLiteral("        inGroups       2(wall %1);").arg(group);
        // A group line that lacks the group is replaced whole, so for "fluid" the list then reads
        // 2(wall fluid). Without such a line the entry goes in right below the type.
        if (typeLine >= 0 && !(groupLine >= 0 && hasGroup)) {
            changed = true;
            if (groupLine >= 0) {
                lines[groupLine] = entry;
            } else {
                lines.insert(typeLine + 1, entry);
                // The inserted line moved the closing brace down; without this the scan would
                // resume on the brace and not after it.
                ++close;
            }
        }
        i = close + 1;
    }
    return !changed || writeLines(boundaryPath, lines);
}
