/*
 * Formats boundaryField entries and decides which patches go into a field file. A writer makes one
 * BoundaryWalk per file, asks accepts() and written() for a patch, then sends its entry to the
 * stream. The entry methods do not check either condition themselves, so a caller that skips the
 * questions can write a patch twice.
 */
#include "setup/writers/boundarywalk.h"

#include "setup/model/casetext.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"

#include <QTextStream>

QString alignedLines(const vrix::casefile::EntryLines& lines)
{
    QString text;
    for (const auto& [keyword, value] : lines)
        text += QStringLiteral("        ") + keyword.leftJustified(15) + QLatin1Char(' ') + value +
                QStringLiteral(";\n");
    return text;
}

bool isKind(const QString& value, const char* literal)
{
    return value.trimmed().compare(QLatin1String(literal), Qt::CaseInsensitive) == 0;
}

QStringList interfacePatches(const Setup& setup, const strInterface& interface)
{
    const QString master = interfaceMasterPatch(interface);
    const QString slave = interfaceSlavePatch(interface);
    if (master.isEmpty() || slave.isEmpty())
        return {};
    QStringList names{master, slave};
    const QString own = interface.geometryName.trimmed();
    // The interface's own name counts only if the mesh has such a patch; an entry for a patch that
    // does not exist is thus left out.
    if (!own.isEmpty() &&
        dictionaryHasBlock(setup.projectPath + QStringLiteral("/Mesh/constant/polyMesh/boundary"),
                           own))
        names << own;
    return names;
}

BoundaryWalk::BoundaryWalk(const Setup& setup, QTextStream& out, const QString& region, bool byFile)
    : setup_(setup)
    , out_(out)
    , region_(region)
    , byFile_(byFile)
{
}

bool BoundaryWalk::accepts(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return false;
    if (!regionMode())
        return true;
    const QString prefix = QStringLiteral("fluid-");
    return byFile_ ? patchBelongsToRegion(setup_.casePath, name, region_, prefix)
                   : patchNameMatchesRegion(name, region_, prefix);
}

void BoundaryWalk::entry(const QString& name, const vrix::casefile::EntryLines& lines)
{
    out_ << vrix::casefile::patchEntry(name, lines);
    // Stored trimmed because written() looks names up trimmed; the comparison is still
    // case-sensitive.
    written_.insert(name.trimmed());
}

void BoundaryWalk::rawEntry(const QString& name, const QString& lines)
{
    // The lines must bring their own indentation, semicolons and final line break, as
    // alignedLines() produces them.
    out_ << QStringLiteral("    ") << name << QStringLiteral("\n    {\n") << lines
         << QStringLiteral("    }\n");
    written_.insert(name.trimmed());
}
