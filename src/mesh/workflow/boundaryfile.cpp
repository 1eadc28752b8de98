/*
 * Reads the patch list of a boundary file from its lines without changing them. A small
 * forward-only scanner backs the line matchers, and parseBoundaryPatchBlocks applies them in two
 * passes: first it finds the list head, then it walks the patch blocks and notes where their
 * entries stand. The recorded indices refer to the list that was passed in, so they hold only
 * until lines are inserted or removed above them.
 */
#include "mesh/workflow/boundaryfile.h"

#include <QStringView>

namespace {

// The line patterns of the file, matched by hand on the untrimmed line: "\s" is ASCII white
// space and "\d" an ASCII digit, as in the regular expressions they stand for.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// ASCII digits only, unlike QChar::isDigit, because toInt32 subtracts '0' and relies on a result
// of 0 to 9.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Holds a view and a position that only moves forward, so the text must outlive it. There is no
// way back: a matcher that fails simply returns and drops its cursor.
class Cursor {
public:
    explicit Cursor(QStringView text) : text_(text) {}

    void skipSpace()
    {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
    }
    bool skipSpaceAtLeastOnce()
    {
        const qsizetype start = pos_;
        skipSpace();
        return pos_ > start;
    }
    bool literal(QStringView word)
    {
        // This is a plain prefix test with no word boundary. The key "nFaces" also fits the start
        // of "nFacesOld", and it is the white space demanded next by the matchers that turns such
        // a line away.
        if (text_.mid(pos_).startsWith(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }
    // One or more characters accepted by the test.
    QStringView run(bool (*accept)(QChar))
    {
        // When nothing is accepted the result is empty and the position stays, so callers test
        // isEmpty() to insist on at least one character.
        const qsizetype start = pos_;
        while (pos_ < text_.size() && accept(text_[pos_]))
            ++pos_;
        return text_.mid(start, pos_ - start);
    }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// Decimal digits as a 32-bit integer; 0 when they do not fit.
int toInt32(QStringView digits)
{
    long long value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - '0');
        // Testing after each digit keeps the wide value from overflowing, however long the run is:
        // it is at most 2147483647 before the next multiplication. "2147483648" gives 0.
        if (value > 2147483647LL)
            return 0;
    }
    return int(value);
}

// "^\s*(\d+)\s*$"
bool matchCount(QStringView line)
{
    Cursor c(line);
    c.skipSpace();
    if (c.run(isDigit).isEmpty())
        return false;
    c.skipSpace();
    return c.atEnd();
}

// "^\s*<key>\s+(\d+)\s*;\s*$"
bool matchNumberEntry(QStringView line, QStringView key, int& value)
{
    Cursor c(line);
    c.skipSpace();
    if (!c.literal(key) || !c.skipSpaceAtLeastOnce())
        return false;
    const QStringView digits = c.run(isDigit);
    if (digits.isEmpty())
        return false;
    c.skipSpace();
    if (!c.literal(u";"))
        return false;
    c.skipSpace();
    if (!c.atEnd())
        return false;
    // Written only once the whole line has matched, so a refused line leaves the caller's number
    // alone. " nFaces  120;" gives 120, while "nFaces 120; x" fails at the end test.
    value = toInt32(digits);
    return true;
}

bool isTypeWordChar(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == ':' || u == '-';
}

// "^\s*type\s+([A-Za-z0-9_:\-]+)\s*;\s*$"
bool matchType(QStringView line, QString& type)
{
    Cursor c(line);
    c.skipSpace();
    if (!c.literal(u"type") || !c.skipSpaceAtLeastOnce())
        return false;
    const QStringView word = c.run(isTypeWordChar);
    if (word.isEmpty())
        return false;
    c.skipSpace();
    if (!c.literal(u";"))
        return false;
    c.skipSpace();
    if (!c.atEnd())
        return false;
    type = word.toString();
    return true;
}

}  // namespace

int nextNonBlankLine(const QStringList& lines, int start)
{
    // A negative start counts as 0, and a start past the end falls through to -1, so callers can
    // pass "index + 1" without a check.
    for (int i = std::max(start, 0); i < lines.size(); ++i)
        if (!QStringView(lines[i]).trimmed().isEmpty())
            return i;
    return -1;
}

bool parseBoundaryPatchBlocks(const QStringList& lines, int& countLine,
                              QList<BoundaryPatchBlock>& blocks)
{
    countLine = -1;
    blocks.clear();
    int head = -1;
    for (int i = 0; i < lines.size(); ++i) {
        // A number alone does not make a head, so the search goes on until one is followed by "(".
        // Blank lines between them are allowed: "3", "", "(" gives countLine 0 and head 2.
        if (!matchCount(lines[i]))
            continue;
        const int h = nextNonBlankLine(lines, i + 1);
        if (h >= 0 && QStringView(lines[h]).trimmed() == u"(") {
            countLine = i;
            head = h;
            break;
        }
    }
    if (head < 0)
        return false;

    for (int k = head + 1; k < lines.size(); ++k) {
        const QStringView t = QStringView(lines[k]).trimmed();
        if (t.isEmpty())
            continue;
        // Only a ")" between blocks is seen here, because the walk jumps over the inside of each
        // closed block.
        if (t == u")")
            break;
        if (t == u"{" || t == u"}" || t.startsWith(u"//"))
            continue;
        const int j = nextNonBlankLine(lines, k + 1);
        if (j < 0 || QStringView(lines[j]).trimmed() != u"{")
            continue;
        BoundaryPatchBlock block;
        block.name = t.toString();
        block.nameLine = k;
        // The "{" on line j is already counted, so the scan starts inside the block.
        int depth = 1;
        for (int m = j + 1; m < lines.size(); ++m) {
            const QString& line = lines[m];
            int number = 0;
            // The first matching entry wins and later duplicates are ignored. A number too large
            // for an int still records its line, with the value 0.
            if (block.nFacesLine < 0 && matchNumberEntry(line, u"nFaces", number)) {
                block.nFacesLine = m;
                block.nFaces = number;
            }
            if (block.startFaceLine < 0 && matchNumberEntry(line, u"startFace", number)) {
                block.startFaceLine = m;
                block.startFace = number;
            }
            if (block.type.isEmpty())
                matchType(line, block.type);
            const QStringView trimmed = QStringView(line).trimmed();
            const int opening = int(trimmed.count(u'{'));
            const int closing = int(trimmed.count(u'}'));
            // True on the line whose closing braces bring the depth to zero. With a nested group,
            // "{" raises the depth to 2, its "}" gives 2 + 0 against 1 and goes on, and the next
            // "}" gives 1 + 0 against 1 and ends the block.
            if (depth + opening == closing) {
                block.endLine = m;
                break;
            }
            depth += opening - closing;
        }
        if (block.endLine < 0)
            continue;  // never closed: dropped, the walk goes on after the name line
        blocks.append(block);
        // The loop's own increment then moves to the line after the closing brace.
        k = block.endLine;
    }
    return !blocks.isEmpty();
}
