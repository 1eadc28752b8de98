#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRegularExpressionMatch>
#include <QString>

#include "setup/model/dictentries.h"

// Helpers for editing OpenFOAM dictionaries as text. Nothing is parsed into a tree: entries are
// found in a copy of the text in which comments (and, for one copy, quoted strings) are blanked
// character for character, so a position found in the copy is the same position in the real
// text, and comments, layout and unknown entries survive every edit.

// One pending edit of a text: the range [position, position + length) becomes newText.
struct TextReplacement {
    int position = 0;
    int length = 0;
    QString newText;
};

// Applies non-overlapping edits from the highest position down, so that no edit moves the range
// of one still to come.
void applyReplacements(QString& text, QList<TextReplacement> replacements);

// Comments and quoted strings (quotes included) become blanks; line feeds stay.
QString blankCommentsAndStrings(const QString& text);
// blankComments of the file's UTF-8 text; empty when the file cannot be opened.
QString readBlankedDictionary(const QString& path);

// The first entry "key value;" at brace depth 0 (the key is used as a pattern, unescaped, and
// must start at a word boundary). Capture 1 is the value, possibly with trailing blanks. Pass a
// blanked copy, so that braces in comments and strings do not count.
QRegularExpressionMatch findTopLevelEntry(const QString& text, const QString& key);
// The value of the top-level entry `key` of a blanked dictionary as a number; NaN when it has
// none or its value is no finite number.
double topLevelNumber(const QString& blanked, const QString& key);
// Whether a blanked controlDict switches its adjustable time step off (adjustTimeStep no, off,
// false or 0): the solver then steps by deltaT alone.
bool adjustTimeStepOff(const QString& blanked);

// The block "name {" starting at or after `from`, closed before `to`: the position after its
// opening brace and the position of its closing brace.
bool findNamedBlock(const QString& text, const QString& name, int from, int to, int* contentStart,
                    int* closingBrace);

// The value that holds a residual: a value entry itself, or the "tolerance" entry inside a
// block; an empty entry (empty name, range 0 to 0) when a block has none.
DictionaryEntry residualValueEntry(const QString& text, const DictionaryEntry& entry);

// Replaces the file with the text as UTF-8 at once (whole, not synced to the disk), its
// modification time the later of now and its old time plus kRereadSkewSeconds, so that a
// running solver, which rereads a dictionary only when its time moved more than its own skew
// (10 s), sees the change.
inline constexpr int kRereadSkewSeconds = 12;
bool saveAndTouch(const QString& path, const QString& text);
// Moves the file's modification time past the later of now and `previous` by the reread skew.
bool touchForReread(const QString& path, const QDateTime& previous);

// (patch name, type) of a polyMesh/boundary file in file order; the type is empty when the
// patch has none. Empty when the file cannot be opened.
QList<QPair<QString, QString>> readBoundaryPatchTypes(const QString& boundaryPath);

// The application named by the case's system/controlDict ("application name;"), or empty. The
// first match in the text counts, also one in a comment.
QString applicationFromControlDict(const QString& casePath);

// The general number format (shortest of fixed and exponent form, exponents of two digits or
// more) with the given significant digits.
QString formatGeneral(double value, int digits);

// The whole file as UTF-8 text; false when it cannot be opened.
bool readUtf8File(const QString& path, QString* text);
