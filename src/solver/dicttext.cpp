/*
 * Reads and edits OpenFOAM dictionaries as plain text, found with regular expressions and brace
 * counting. Lookups run on a blanked copy whose positions equal those of the real text, so the
 * ranges they return can be edited in the original with applyReplacements. saveAndTouch then swaps
 * the file in one step and dates it far enough ahead for a running solver to notice. Separate
 * small readers take patch types and the application name straight from the case files.
 */
#include "solver/dicttext.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cstdio>

void applyReplacements(QString& text, QList<TextReplacement> replacements)
{
    // Equal positions keep their list order, so of two insertions at one position the later one
    // ends up in front: "A" then "B" at 5 gives "BA".
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const TextReplacement& a, const TextReplacement& b) {
                         return a.position > b.position;
                     });
    for (const TextReplacement& r : replacements)
        text.replace(r.position, r.length, r.newText);
}

QString blankCommentsAndStrings(const QString& text)
{
    enum class State { Normal, LineComment, BlockComment, String };
    QString out = text;
    State state = State::Normal;
    bool escaped = false;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        switch (state) {
        case State::Normal:
            if (c == u'/' && next == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                state = State::LineComment;
            } else if (c == u'/' && next == u'*') {
                out[i] = out[i + 1] = u' ';
                ++i;
                state = State::BlockComment;
            } else if (c == u'"') {
                // Inside quotes a // or a brace is plain text, so the string needs a state of its
                // own that looks for nothing but its closing quote.
                out[i] = u' ';
                state = State::String;
                escaped = false;
            }
            break;
        case State::LineComment:
            if (c == u'\n')
                state = State::Normal;
            else
                out[i] = u' ';
            break;
        case State::BlockComment:
            if (c == u'*' && next == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                state = State::Normal;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        case State::String:
            out[i] = u' ';
            // The character after a backslash is passed over, so the \" in "a\"b" does not end the
            // string, and in "\\" the second backslash does not escape the quote.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                state = State::Normal;
            break;
        }
    }
    return out;
}

// On failure *text keeps its former content, so callers must look at the result before using it.
bool readUtf8File(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

QString readBlankedDictionary(const QString& path)
{
    QString text;
    return readUtf8File(path, &text) ? blankComments(text) : QString();
}

QRegularExpressionMatch findTopLevelEntry(const QString& text, const QString& key)
{
    // The value may not hold a brace, which keeps a block "key { ... }" from matching. A capturing
    // group inside the key would shift capture 1 away from the value.
    const QRegularExpression pattern(QStringLiteral("\\b") + key +
                                     QStringLiteral("\\s+([^;{}]+);"));
    int depth = 0;
    int counted = 0;  // braces before this position are in `depth`
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        // The count resumes where the last match left it, so the text is walked once however many
        // matches there are. In "a { deltaT 1; } deltaT 2;" the first match has depth 1 and is
        // passed over, the second has depth 0.
        for (; counted < start; ++counted) {
            if (text.at(counted) == u'{')
                ++depth;
            else if (text.at(counted) == u'}')
                --depth;
        }
        if (start == 0 || depth == 0)
            return m;
    }
    return {};
}

double topLevelNumber(const QString& blanked, const QString& key)
{
    const QRegularExpressionMatch m = findTopLevelEntry(blanked, key);
    bool ok = false;
    // The C locale reads the decimal point whatever the user's language settings.
    const double value = m.hasMatch() ? QLocale::c().toDouble(m.captured(1).trimmed(), &ok) : 0.0;
    return ok && std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

bool adjustTimeStepOff(const QString& blanked)
{
    // Without the entry the capture is an empty string, which equals none of the words, so the
    // answer is false.
    const QString adjustable =
        findTopLevelEntry(blanked, QStringLiteral("adjustTimeStep")).captured(1).trimmed();
    return adjustable == QLatin1String("no") || adjustable == QLatin1String("off") ||
           adjustable == QLatin1String("false") || adjustable == QLatin1String("0");
}

bool findNamedBlock(const QString& text, const QString& name, int from, int to, int* contentStart,
                    int* closingBrace)
{
    const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(name) +
                                     QStringLiteral("\\b\\s*\\{"));
    const QRegularExpressionMatch m = pattern.match(text, from);
    if (!m.hasMatch() || m.capturedEnd() > to)
        return false;
    int depth = 0;
    const int end = std::min(to, int(text.size()));
    // The scan starts on the opening brace itself, so depth is 1 inside the block. For "a { b { }
    // }" the content starts at 3, the brace at 8 closes b and the one at 10 ends a. The two
    // outputs are set on success alone.
    for (int i = int(m.capturedEnd()) - 1; i < end; ++i) {
        if (text.at(i) == u'{') {
            ++depth;
        } else if (text.at(i) == u'}') {
            if (depth == 1) {
                *contentStart = int(m.capturedEnd());
                *closingBrace = i;
                return true;
            }
            --depth;
        }
    }
    return false;
}

DictionaryEntry residualValueEntry(const QString& text, const DictionaryEntry& entry)
{
    if (!entry.isBlock)
        return entry;
    for (const DictionaryEntry& inner : scanDictionaryEntries(text, entry.start, entry.end))
        if (!inner.isBlock && inner.name == QLatin1String("tolerance"))
            return inner;
    return {};
}

// The modification time that makes a running solver reread a file last modified at `previous`.
static QDateTime rereadTime(const QDateTime& previous)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Saves in quick succession must each move the time by the full skew. After a save at second
    // 100 the file is dated 112; a save at 101 dates it 124, whereas counting from now would give
    // 113, too small a step for the solver to see.
    const QDateTime base = previous.isValid() && previous.toUTC() > now ? previous.toUTC() : now;
    return base.addSecs(kRereadSkewSeconds);
}

bool touchForReread(const QString& path, const QDateTime& previous)
{
    QFile file(path);
    // A file that does not exist needs no reread, so this counts as success.
    if (!file.exists())
        return true;
    // Setting a file's time needs it open; this mode leaves its content alone.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(rereadTime(previous), QFileDevice::FileModificationTime);
}

bool saveAndTouch(const QString& path, const QString& text)
{
    const QFileInfo old(path);
    // Taken before the rename, after which the path names the new file.
    const QDateTime previous = old.lastModified();
    // A link is followed, as a save file follows it.
    const QString target = old.exists() ? old.canonicalFilePath() : path;
    // A new file renamed over the old one: a running solver, which may read the file at any
    // moment, reads the old text or the new one, never a part. It is not synced to the disk:
    // it tells a running solver what to do now, and the solver runs on while the disk is waited
    // for (a few milliseconds, a time step or more of a small case).
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    // The flush brings write errors to light before the old file is replaced, and leaves no
    // buffered bytes whose later writing would reset the time set below.
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // A temporary file is created readable by its owner alone, so the old file's permissions are
    // carried over.
    if (old.exists())
        file.setPermissions(QFileInfo(target).permissions());
    // Its time is set before it takes the old one's place: the solver sees the change, whole
    // and with the time that makes it reread the file, in one step.
    if (!file.setFileTime(rereadTime(previous), QFileDevice::FileModificationTime))
        return false;
    // The old file stays open until the new one is in place: the disk's work of freeing the old
    // one (a discard on some disks, milliseconds) comes after the solver can see the change.
    QFile replaced(target);
    if (old.exists())
        replaced.open(QIODevice::ReadOnly);
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0)
        return false;
    // The temporary name is gone now, so nothing is left to clean up. On the failed returns above,
    // the destructor deletes the unfinished file.
    file.setAutoRemove(false);
    return true;
}

QList<QPair<QString, QString>> readBoundaryPatchTypes(const QString& boundaryPath)
{
    QList<QPair<QString, QString>> patches;
    QFile file(boundaryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return patches;
    static const QRegularExpression typeLine(QStringLiteral("^type\\s+([A-Za-z0-9_:\\-]+)\\s*;?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Everything up to a line holding just "(" is skipped: the file header and the patch count.
    bool inList = false;
    int depth = 0;
    QString lastLine, name, type;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        if (!inList) {
            inList = line == QLatin1String("(");
            continue;
        }
        if (depth == 0) {
            if (line == QLatin1String(")"))
                break;
            if (line == QLatin1String("{")) {
                // A patch's name is the last non-empty line before its opening brace: "inlet",
                // "{", "type patch;", "}" gives (inlet, patch).
                name = lastLine;
                type.clear();
                depth = 1;
            } else {
                lastLine = line;
            }
            continue;
        }
        if (line == QLatin1String("{")) {
            ++depth;
        } else if (line == QLatin1String("}")) {
            if (--depth == 0 && !name.isEmpty())
                patches.append({name, type});
        } else if (depth == 1) {
            // Read at depth 1 alone, so a type in a nested block is not taken for the patch's own.
            // The anchored pattern also passes over "physicalType".
            const QRegularExpressionMatch m = typeLine.match(line);
            if (m.hasMatch())
                type = m.captured(1);
        }
    }
    return patches;
}

QString applicationFromControlDict(const QString& casePath)
{
    static const QRegularExpression pattern(
        QStringLiteral("application\\s+([A-Za-z0-9_]+)\\s*;"));
    QString text;
    if (!readUtf8File(casePath + QStringLiteral("/system/controlDict"), &text))
        return {};
    return pattern.match(text).captured(1).trimmed();
}

QString formatGeneral(double value, int digits)
{
    // With 17 digits a double is read back exactly; the decimal sign is a point in any locale.
    return QString::number(value, 'g', digits);
}
