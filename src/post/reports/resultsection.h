#pragma once

#include "post/postrecords.h"

#include <QJsonObject>
#include <QList>

// What the result shows: a time statistic instead of a saved step (mode 1 time average, 2 RMS
// fluctuation, over [start, end] in s), or with mode 0 the saved step of `time` (its text as
// the time list shows it; empty when none is loaded).
struct ResultStatistic {
    int mode = 0;
    double start = 0.0;
    double end = 0.0;
    QString time;
};

// The name of a statistic mode: "Time average", "RMS fluctuation"; empty for mode 0.
QString statisticName(int mode);

// The result section of the report document: the statistic in force, every point, every line
// with a variable, every plane and, when there are any, the patches with their vector flag.
// A point with a value says what the value is: "time" (the saved step it was probed in), or
// "statistic" with "statistics_start_s" and "statistics_end_s".
QJsonObject resultReportSection(const QList<postPoint>& points, const QList<postLine>& lines,
                                const QList<postPlane>& planes, const QList<postPatch>& patches,
                                const ResultStatistic& statistic);
