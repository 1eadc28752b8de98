#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where one patch of a "constant/polyMesh/boundary" file stands among its lines, so that an
// edit can replace, drop or merge single lines and leave the rest of the file as it was.
struct BoundaryPatchBlock {
    QString name;  // the whole name line, trimmed
    QString type;  // word of the first "type" entry; empty when there is none
    int nameLine = -1;
    int endLine = -1;  // the line that closes the block
    int nFacesLine = -1;
    int startFaceLine = -1;
    int nFaces = 0;
    int startFace = -1;
};

// Reads the patch list of a boundary file given as lines without terminators: the count line
// (a number alone, followed by a line "("), then per patch a name line, "{", the entries and
// "}", up to ")". True when at least one block was read; `countLine` is -1 without a list head.
bool parseBoundaryPatchBlocks(const QStringList& lines, int& countLine,
                              QList<BoundaryPatchBlock>& blocks);

// Index of the first line at or after `start` that is not blank; -1 when there is none.
int nextNonBlankLine(const QStringList& lines, int start);
