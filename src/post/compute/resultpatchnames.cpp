/*
 * Translates between the patch names of the case and those shown with the results, by swapping the
 * ending of a name. The two single-name functions undo each other for interface sides, and
 * resultPatchNames applies the case-to-display one to a whole list.
 */
#include "post/compute/resultpatchnames.h"

#include <QSet>

#include <algorithm>

namespace {

// Only the length of `ending` is used, so the caller must have checked that the name ends with it:
// "gap_1" loses two characters and becomes "gap_slave".
QString replaceEnding(const QString& name, const QString& ending, const QString& replacement)
{
    return name.left(name.size() - ending.size()) + replacement;
}

}  // namespace

QString interfaceSideFromPatchName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.endsWith(QLatin1String("_1"), Qt::CaseInsensitive))
        return replaceEnding(trimmed, QStringLiteral("_1"), QStringLiteral("_slave"));
    if (trimmed.endsWith(QLatin1String("_2"), Qt::CaseInsensitive))
        return replaceEnding(trimmed, QStringLiteral("_2"), QStringLiteral("_master"));
    return trimmed;
}

// The ending matches in any case but is written back in one form: "Gap_MASTER" becomes "Gap_2".
QString patchNameFromInterfaceSide(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.endsWith(QLatin1String("_master"), Qt::CaseInsensitive))
        return replaceEnding(trimmed, QStringLiteral("_master"), QStringLiteral("_2"));
    if (trimmed.endsWith(QLatin1String("_slave"), Qt::CaseInsensitive))
        return replaceEnding(trimmed, QStringLiteral("_slave"), QStringLiteral("_1"));
    return trimmed;
}

QStringList resultPatchNames(const QStringList& names)
{
    // All names are gathered before any is judged, so an undivided patch is recognised even when
    // its sides come later in the list.
    QSet<QString> lower;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty())
            lower.insert(name.trimmed().toLower());
    QStringList shown;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString n = trimmed.toLower();
        const bool side = n.endsWith(QLatin1String("_master")) || n.endsWith(QLatin1String("_slave"));
        // With "gap", "gap_master" and "gap_slave" in the list, "gap" is dropped. One side is
        // enough for that, and letter case does not matter.
        if (!side && (lower.contains(n + QLatin1String("_master")) ||
                      lower.contains(n + QLatin1String("_slave"))))
            continue;
        const QString display = patchNameFromInterfaceSide(trimmed);
        // Different patches can share a displayed name: "gap_2" and "gap_master" both give
        // "gap_2", which is listed once.
        if (!display.isEmpty() && !shown.contains(display))
            shown.append(display);
    }
    // Code-unit order: upper case before lower case.
    std::sort(shown.begin(), shown.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return shown;
}
