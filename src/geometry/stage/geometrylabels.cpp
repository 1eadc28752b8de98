/*
 * Formats points, edges and surfaces as one-line texts in the display unit. Coordinates arrive in
 * metres, are multiplied by the caller's factor and pass through one fixed-notation helper, with
 * the decimals looked up from the unit text. The factor and the unit are separate arguments and
 * must belong together, as displayLength returns them. shortEntityText works on a finished label
 * and strips its bracketed tag.
 */
#include "geometry/stage/geometrylabels.h"

#include "geometry/kernel/tessellation.h"

#include <QStringList>

namespace vrix::geostage {

DisplayLength displayLength(int unitSystem, bool smallUnit)
{
    DisplayLength length;
    // Any system number other than 1 is treated as metric.
    if (unitSystem == 1) {
        length.unit = smallUnit ? QStringLiteral("in") : QStringLiteral("ft");
        length.factor = smallUnit ? 39.37007874015748 : 3.280839895013123;
    } else {
        length.unit = smallUnit ? QStringLiteral("mm") : QStringLiteral("m");
        length.factor = smallUnit ? 1000.0 : 1.0;
    }
    length.decimals = coordinateDecimals(length.unit);
    return length;
}

// Larger units get more decimals, which keeps the last digit at a few millimetres or less: 1 mm,
// 0.1 in (2.54 mm), 0.01 ft (about 3 mm) and 0.001 m.
int coordinateDecimals(const QString& unit)
{
    if (unit == QLatin1String("mm"))
        return 0;
    if (unit == QLatin1String("in"))
        return 1;
    if (unit == QLatin1String("ft"))
        return 2;
    return 3;
}

namespace {

// Fixed notation; "-0" or "-0.000" loses its sign, which would only say the value was a
// rounding error below zero.
QString fixed(double value, int decimals)
{
    // The sign is judged on the rounded text, not the value: with 3 decimals -0.0004 gives
    // "-0.000" and becomes "0.000", while -0.0006 stays "-0.001".
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-'))) {
        bool zero = true;
        for (qsizetype i = 1; i < text.size() && zero; ++i)
            zero = text[i] == QLatin1Char('0') || text[i] == QLatin1Char('.');
        if (zero)
            text.remove(0, 1);
    }
    return text;
}

QString coordinatePart(const geometry::Point3& p, double factor, int decimals)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(fixed(p.x * factor, decimals), fixed(p.y * factor, decimals),
             fixed(p.z * factor, decimals));
}

QString taggedLabel(const QString& name, const QString& tag, const geometry::Point3& p,
                    double factor, const QString& unit)
{
    // One arg call with all the texts fills the places in a single pass, so a name that contains
    // "%2" is not expanded itself.
    return QStringLiteral("%1 [%2]: %3")
        .arg(name, tag, coordinatePart(p, factor, coordinateDecimals(unit)));
}

}  // namespace

QString pointEntityLabel(const QString& name, const geometry::Point3& point, double factor,
                         const QString& unit)
{
    return taggedLabel(name, QStringLiteral("Point"), point, factor, unit);
}

QString edgeEntityLabel(const QString& name, const geometry::Edge& edge, double factor,
                        const QString& unit)
{
    return taggedLabel(name, QStringLiteral("Edge"), edge.valueAt(0.0), factor, unit) +
           QStringLiteral(", ") +
           coordinatePart(edge.valueAt(1.0), factor, coordinateDecimals(unit));
}

QString surfaceEntityLabel(const QString& name, const geometry::Surface& surface, double factor,
                           const QString& unit)
{
    if (surface.construction) {
        // The normal is a direction, so it is not multiplied by the length factor.
        const geometry::Point3 n = geometry::normal(surface);
        return taggedLabel(name, QStringLiteral("Plane"), surface.origin, factor, unit) +
               QStringLiteral("; Normal (%1, %2, %3)")
                   .arg(QString::number(n.x, 'g', 4), QString::number(n.y, 'g', 4),
                        QString::number(n.z, 'g', 4));
    }
    // Area scales with the square of the factor: 0.01 m² shown in mm is 0.01 * 1000 * 1000 =
    // 10000.
    return taggedLabel(name, QStringLiteral("Surface"), geometry::surfaceCentroid(surface),
                       factor, unit) +
           QStringLiteral("; Area %1 %2²")
               .arg(QString::number(geometry::area(surface) * factor * factor, 'g', 8), unit);
}

QString shortEntityText(const QString& description)
{
    QString text = description;
    const qsizetype open = text.indexOf(QLatin1Char('['));
    // The search starts at the opening bracket, so a "]" before it is ignored; without a complete
    // pair nothing is removed.
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
    if (open >= 0 && close > open)
        text.remove(open, close - open + 1);
    text = text.trimmed();
    // Taking the tag out of "A [x] b" leaves two blanks side by side, which become one here.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

}  // namespace vrix::geostage
