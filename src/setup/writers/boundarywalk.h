#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/writers/casefile.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QTextStream;
class Setup;

// What the boundary writers of the velocity, pressure and turbulence fields share: the kind
// names of the records, the patches of an interface, and the region filter with the names
// already written.

// Entry lines as eight blanks, the keyword padded to 16 characters, the value and ";".
QString alignedLines(const vrix::casefile::EntryLines& lines);

// A record's kind name, trimmed, equals the literal in any letter case.
bool isKind(const QString& value, const char* literal);

// The patches an interface writes: its master and slave halves, then its own name when the mesh
// boundary has a block of that name. Empty when either half has no name.
QStringList interfacePatches(const Setup& setup, const strInterface& interface);

// One boundary writer's pass over the records of a field file. In a region (a fluid region of a
// conjugate case) only that region's patches are written; empty names never are.
class BoundaryWalk {
public:
    // byFile: the region test reads the region's split mesh (velocity, pressure); otherwise it
    // goes by the patch name alone (turbulence fields).
    BoundaryWalk(const Setup& setup, QTextStream& out, const QString& region, bool byFile);

    bool regionMode() const { return !region_.isEmpty(); }
    // Whether the patch is written in this file: a name, and of the region in region mode.
    bool accepts(const QString& name) const;
    bool written(const QString& name) const { return written_.contains(name.trimmed()); }

    // The patch entry with aligned lines, or with the lines as given.
    void entry(const QString& name, const vrix::casefile::EntryLines& lines);
    void rawEntry(const QString& name, const QString& lines);

private:
    const Setup& setup_;
    QTextStream& out_;
    QString region_;
    bool byFile_;
    QSet<QString> written_;
};
