/*
 * Builds the JSON section that describes the shown result, from the records and the statistic it
 * is given, and changes nothing else. The mode is used twice: for keys on the section itself and
 * for the origin stated with each probed point. The points, lines and planes arrays are written
 * even when empty, whereas the patches key is left out when there are none.
 */
#include "post/reports/resultsection.h"

#include <QJsonArray>

namespace {
// Keeps coordinates in the order x, y, z. Plane values arrive as float and are widened, so 0.1f is
// stored as about 0.100000001.
QJsonArray triple(double x, double y, double z)
{
    return QJsonArray{x, y, z};
}
}  // namespace

QString statisticName(int mode)
{
    // A mode other than 1 or 2 gives an empty name.
    return mode == 1   ? QStringLiteral("Time average")
           : mode == 2 ? QStringLiteral("RMS fluctuation")
                       : QString();
}

QJsonObject resultReportSection(const QList<postPoint>& points, const QList<postLine>& lines,
                                const QList<postPlane>& planes, const QList<postPatch>& patches,
                                const ResultStatistic& statistic)
{
    QJsonObject section;
    section.insert(QStringLiteral("field_statistic"), statistic.mode);
    // With mode 0 the range has no meaning, so readers of the section must not expect these keys.
    if (statistic.mode != 0) {
        section.insert(QStringLiteral("statistics_start_s"), statistic.start);
        section.insert(QStringLiteral("statistics_end_s"), statistic.end);
        section.insert(QStringLiteral("statistics_source"),
                       QStringLiteral("saved steps; piecewise-linear interpolation"));
    }

    QJsonArray pointArray;
    for (const postPoint& p : points) {
        QJsonObject point{{"label", p.label},
                          {"variable", p.variable},
                          {"value", p.value},
                          {"coords", triple(p.x, p.y, p.z)}};
        // The value of a probed point is of what the result shows, and the report says which.
        if (!p.variable.isEmpty() && statistic.mode != 0) {
            point.insert(QStringLiteral("statistic"), statisticName(statistic.mode));
            point.insert(QStringLiteral("statistics_start_s"), statistic.start);
            point.insert(QStringLiteral("statistics_end_s"), statistic.end);
        } else if (!p.variable.isEmpty() && !statistic.time.isEmpty()) {
            point.insert(QStringLiteral("time"), statistic.time);
        }
        pointArray.append(point);
    }
    section.insert(QStringLiteral("points"), pointArray);

    QJsonArray lineArray;
    // A line without a variable has not been plotted and is skipped, while the points above are
    // listed even when not probed.
    for (const postLine& l : lines)
        if (!l.variable.isEmpty())
            lineArray.append(QJsonObject{{"label", l.label},
                                         {"variable", l.variable},
                                         {"start", triple(l.x1, l.y1, l.z1)},
                                         {"end", triple(l.x2, l.y2, l.z2)}});
    section.insert(QStringLiteral("lines"), lineArray);

    QJsonArray planeArray;
    // Planes are listed even without plots, and carry their id besides the label, which the user
    // can change.
    for (const postPlane& p : planes)
        planeArray.append(QJsonObject{{"id", p.id},
                                      {"label", p.label},
                                      {"origin", triple(p.ox, p.oy, p.oz)},
                                      {"normal", triple(p.nx, p.ny, p.nz)},
                                      {"contourVars", QJsonArray::fromStringList(p.contourVars)},
                                      {"hasVector", p.hasVector}});
    section.insert(QStringLiteral("planes"), planeArray);

    // The report shows the patches' vector plots from here.
    if (!patches.isEmpty()) {
        QJsonArray patchArray;
        for (const postPatch& p : patches)
            patchArray.append(QJsonObject{{"name", p.name}, {"hasVector", p.hasVector}});
        section.insert(QStringLiteral("patches"), patchArray);
    }
    return section;
}
