/*
 * Compares two field names for sorting, by priority first, then by whether a name is a turbulence
 * scale, then by alphabet.
 */
#include "base/variableorder.h"

namespace {
bool isTurbulenceScale(const QString& lowerName)
{
    const QString n = lowerName.trimmed();
    return n == QLatin1String("k") || n == QLatin1String("epsilon") || n == QLatin1String("omega");
}
}  // namespace

// Names with equal priorities, or differing in case alone, compare as equivalent in both
// directions. Their order is then left to the sort, which is why a stable one matters.
bool variableOrderLess(const QHash<QString, int>& priority, const QString& a, const QString& b)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    const auto pa = priority.constFind(la);
    const auto pb = priority.constFind(lb);
    const bool hasA = pa != priority.constEnd();
    const bool hasB = pb != priority.constEnd();
    if (hasA && hasB)
        return pa.value() < pb.value();
    if (hasA != hasB)
        return hasA;
    const bool lastA = isTurbulenceScale(la);
    const bool lastB = isTurbulenceScale(lb);
    if (lastA != lastB)
        return lastB;
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
