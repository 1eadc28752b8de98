/*
 * Walks JSON text by offsets into one buffer, which grows from the file whenever the walk runs
 * past its end. Callers enter an object and then ask for its members one after another, each as a
 * key and then a value that is stepped over or compacted. The position and the two flags describe
 * just the object being walked, so a nested one must be walked to its end before the parent is
 * resumed.
 */
#include "project/jsonscan.h"

#include <QFile>

#include <algorithm>

namespace {
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
}  // namespace

JsonScanner::JsonScanner(const QByteArray& text) : buffer_(text) {}

JsonScanner::JsonScanner(QFile& file) : file_(&file), remaining_(file.size()) {}

const QByteArray& JsonScanner::readAll()
{
    while (more()) {
    }
    return buffer_;
}

bool JsonScanner::more()
{
    if (!file_ || remaining_ <= 0)
        return false;
    // The first pull is small, for walks that need only the head of a file. A file of 10000 bytes
    // comes as 4096 and then at most 5904. What is appended after construction is not read, as
    // `remaining_` starts from the size at that time.
    const qint64 chunk = std::min<qint64>(remaining_, buffer_.isEmpty() ? 4096 : 65536);
    const QByteArray bytes = file_->read(chunk);
    if (bytes.isEmpty()) {
        // A failed read, or a file that has become shorter, ends the text here for good; no later
        // call tries again.
        remaining_ = 0;
        return false;
    }
    remaining_ -= bytes.size();
    buffer_.append(bytes);
    return true;
}

bool JsonScanner::have()
{
    while (pos_ >= buffer_.size())
        if (!more())
            return false;
    return true;
}

bool JsonScanner::skipSpace()
{
    for (;;) {
        if (!have())
            return false;
        if (!isSpace(buffer_.at(pos_)))
            return true;
        ++pos_;
    }
}

bool JsonScanner::skipString()
{
    ++pos_;
    // Kept outside the loop, so a backslash at the end of one chunk still covers the first
    // character of the next.
    bool escaped = false;
    for (;;) {
        if (!have())
            return false;
        // Straight through what the text holds so far.
        const char* p = buffer_.constData() + pos_;
        const char* const end = buffer_.constData() + buffer_.size();
        for (; p < end; ++p) {
            if (escaped)
                escaped = false;
            else if (*p == '\\')
                escaped = true;
            else if (*p == '"')
                break;
        }
        pos_ = p - buffer_.constData();
        if (p < end) {
            ++pos_;
            return true;
        }
    }
}

bool JsonScanner::skipValue()
{
    const char first = buffer_.at(pos_);
    if (first == '"')
        return skipString();
    if (first == '{' || first == '[') {
        // Braces and brackets share one count: {"a":[1,2]} goes 1, 2, 1, 0 and ends behind the
        // last brace. Strings are stepped over apart, so a brace inside one is not counted.
        int depth = 0;
        for (;;) {
            if (!have())
                return false;
            const char* p = buffer_.constData() + pos_;
            const char* const end = buffer_.constData() + buffer_.size();
            for (; p < end; ++p) {
                const char c = *p;
                if (c == '"')
                    break;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    pos_ = p + 1 - buffer_.constData();
                    return true;
                }
            }
            pos_ = p - buffer_.constData();
            if (p < end && !skipString())
                return false;
        }
    }
    // A number or a literal runs to the next separator.
    const qsizetype start = pos_;
    for (;;) {
        if (!have())
            return false;
        const char c = buffer_.at(pos_);
        // An empty value, as in "a":, is refused by the comparison with `start`.
        if (c == ',' || c == '}' || c == ']' || isSpace(c))
            return pos_ > start;
        ++pos_;
    }
}

bool JsonScanner::enterRoot()
{
    // One read may bring fewer bytes than the mark has, so pulling goes on until it can be tested
    // or the text ends.
    while (buffer_.size() < 3 && more()) {
    }
    pos_ = buffer_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (!skipSpace() || buffer_.at(pos_) != '{')
        return false;
    ++pos_;
    first_ = true;
    ended_ = false;
    return true;
}

bool JsonScanner::enterObject(qsizetype valueStart)
{
    // Going back is possible because text once pulled stays in the buffer.
    pos_ = valueStart;
    if (!have() || buffer_.at(pos_) != '{')
        return false;
    ++pos_;
    first_ = true;
    ended_ = false;
    return true;
}

void JsonScanner::resumeParent()
{
    // The position already stands behind the nested object's closing brace, so the parent must go
    // on with a comma or its own end.
    first_ = false;
    ended_ = false;
}

bool JsonScanner::nextKey(Member& member)
{
    if (ended_ || !skipSpace())
        return false;
    if (buffer_.at(pos_) == '}') {
        ++pos_;
        ended_ = true;
        return false;
    }
    if (!first_) {
        if (buffer_.at(pos_) != ',')
            return false;
        ++pos_;
        if (!skipSpace())
            return false;
    }
    first_ = false;
    // A comma before the closing brace ends up here and stops the walk, with `ended_` still false.
    if (buffer_.at(pos_) != '"')
        return false;
    member.start = pos_;
    if (!skipString())
        return false;
    // Takes off both quotes: "ab" starting at 10 ends at 14, and 14 - 10 - 2 = 2.
    const qsizetype keyLength = pos_ - member.start - 2;
    if (!skipSpace() || buffer_.at(pos_) != ':')
        return false;
    ++pos_;
    if (!skipSpace())
        return false;
    member.valueStart = pos_;
    // Taken last, since skipping space may pull more text and move the buffer.
    member.key = QByteArrayView(buffer_.constData() + member.start + 1, keyLength);
    return true;
}

bool JsonScanner::skipMemberValue(Member& member)
{
    if (!skipValue())
        return false;
    member.valueEnd = pos_;
    return true;
}

bool JsonScanner::nextMember(Member& member)
{
    if (!nextKey(member) || !skipMemberValue(member))
        return false;
    // The key is taken again: pulling more of a file may have moved the text.
    member.key = QByteArrayView(buffer_.constData() + member.start + 1, member.key.size());
    return true;
}

bool JsonScanner::compactMemberValue(Member& member,
                                     const std::function<void(QByteArrayView)>& sink)
{
    // Only text held whole: the value must end within it.
    const char* const start = buffer_.constData() + pos_;
    const char* const end = buffer_.constData() + buffer_.size();
    const char* p = start;
    char piece[65536];
    qsizetype filled = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // A number or literal ends before a separator. Anything else ends once the depth is 0 outside
    // a string, which for a plain string is its closing quote.
    const bool scalar = p < end && *p != '{' && *p != '[' && *p != '"';
    for (; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (isSpace(c)) {
            if (scalar)
                break;
            continue;
        } else if (scalar && (c == ',' || c == '}' || c == ']')) {
            break;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
        piece[filled++] = c;
        if (filled == qsizetype(sizeof piece)) {
            sink(QByteArrayView(piece, filled));
            filled = 0;
        }
        if (!scalar && !inString && depth == 0) {
            ++p;
            break;
        }
    }
    // Runs for incomplete text too, so the pieces count only if the result is true. The last piece
    // may be empty.
    sink(QByteArrayView(piece, filled));
    const bool complete = !inString && depth == 0 && p > start;
    pos_ = p - buffer_.constData();
    member.valueEnd = pos_;
    return complete;
}

void appendWithoutSpace(QByteArray& out, QByteArrayView text)
{
    // Room for the whole text is made first and cut back at the end. `text` must not point into
    // `out`, as the resize may move it.
    const qsizetype before = out.size();
    out.resize(before + text.size());
    char* w = out.data() + before;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // A string is copied as it stands, escapes and all.
            *w++ = c;
            while (p < end) {
                const char s = *p++;
                *w++ = s;
                if (s == '"')
                    break;
                // The character after a backslash is copied along with it, so an escaped quote
                // does not end the string.
                if (s == '\\' && p < end)
                    *w++ = *p++;
            }
        } else if (!isSpace(c)) {
            *w++ = c;
        }
    }
    out.truncate(w - out.constData());
}
