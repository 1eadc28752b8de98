/*
 * Finds the entries of dictionary text by position rather than by building a tree, so an edit can
 * replace one span and leave the rest alone. Blanking comments keeps the text's length, so
 * positions found in the blanked copy also hold in the original. The scan lists one nesting level;
 * a block's start and end can be passed back in to list its contents.
 */
#include "setup/model/dictentries.h"

#include <QRegularExpression>

#include <algorithm>

QString blankComments(const QString& text)
{
    static const QRegularExpression comment(QStringLiteral("/\\*[\\s\\S]*?\\*/|//[^\\n]*"));
    QString out = text;
    auto it = comment.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (int i = int(m.capturedStart()); i < int(m.capturedEnd()); ++i)
            if (out[i] != u'\n' && out[i] != u'\r')
                out[i] = u' ';
    }
    return out;
}

QList<DictionaryEntry> scanDictionaryEntries(const QString& text, int from, int to)
{
    // In "a 1; b { c 2; }" the scan gives a with start 2 and end 3, then b as a block with start 8
    // and end 14; c is not listed.
    QList<DictionaryEntry> entries;
    to = std::min(to, int(text.size()));
    int i = from;
    auto isBlank = [&](int at) { return text.at(at).isSpace(); };
    while (i < to) {
        while (i < to && (isBlank(i) || text.at(i) == u';'))
            ++i;
        if (i >= to)
            break;
        if (text.at(i) == u'#') {
            while (i < to && text.at(i) != u'\n')
                ++i;
            continue;
        }
        const int nameStart = i;
        if (text.at(i) == u'"') {
            ++i;
            while (i < to && text.at(i) != u'"')
                ++i;
            if (i < to)
                ++i;
        } else {
            while (i < to && !isBlank(i) && text.at(i) != u'{' && text.at(i) != u';')
                ++i;
        }
        // Without this exit the outer loop would stay at the same position for ever.
        if (i == nameStart)
            break;  // an opening brace where a name should start
        DictionaryEntry entry;
        entry.name = text.mid(nameStart, i - nameStart);
        entry.nameStart = nameStart;
        while (i < to && isBlank(i))
            ++i;
        if (i >= to)
            break;
        if (text.at(i) == u'{') {
            // Braces inside quotes do not count towards the depth.
            int depth = 0;
            bool quoted = false;
            int close = -1;
            for (int j = i; j < to; ++j) {
                const QChar c = text.at(j);
                if (c == u'"')
                    quoted = !quoted;
                else if (quoted)
                    continue;
                else if (c == u'{')
                    ++depth;
                else if (c == u'}' && --depth == 0) {
                    close = j;
                    break;
                }
            }
            // An unclosed block ends the scan; entries found before it are kept.
            if (close < 0)
                break;
            entry.start = i + 1;
            entry.end = close;
            entry.isBlock = true;
            entries.append(entry);
            i = close + 1;
        } else {
            entry.start = i;
            bool quoted = false;
            // A quoted semicolon does not end the value. For "name;" start equals end, an empty
            // value.
            while (i < to && (quoted || text.at(i) != u';')) {
                if (text.at(i) == u'"')
                    quoted = !quoted;
                ++i;
            }
            entry.end = i;
            entries.append(entry);
            if (i < to)
                ++i;
        }
    }
    return entries;
}
