#pragma once

#include <QList>
#include <QString>

// Entries of OpenFOAM dictionary text found by brace depth, for the edits that keep every
// comment, layout and unknown entry of a file as it was.

// One entry found by scanDictionaryEntries. For a block, start is the position after its
// opening brace and end the position of the matching closing brace; for a value entry, start
// is the first character of the value and end the position of its semicolon (or the end of the
// scanned range when there is none).
struct DictionaryEntry {
    QString name;  // as written; a quoted name keeps its quotes
    int nameStart = 0;
    int start = 0;
    int end = 0;
    bool isBlock = false;
};

// Only comments become blanks; line feeds and carriage returns stay, strings are not touched.
QString blankComments(const QString& text);

// The entries of [from, to), in order; #-directive lines are skipped.
QList<DictionaryEntry> scanDictionaryEntries(const QString& text, int from, int to);
