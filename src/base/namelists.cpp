/*
 * Filters a name list against another, treating names differing in case as distinct.
 */
#include "base/namelists.h"

QStringList namesNotIn(const QStringList& names, const QStringList& reference)
{
    QStringList out;
    for (const QString& name : names)
        if (!reference.contains(name) && !out.contains(name))
            out << name;
    return out;
}
