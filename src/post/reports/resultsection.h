#pragma once

#include "post/postrecords.h"

#include <QJsonObject>
#include <QList>

// The time statistic shown instead of a saved step: mode 0 none, 1 time average, 2 RMS
// fluctuation, over [start, end] in s.
struct ResultStatistic {
    int mode = 0;
    double start = 0.0;
    double end = 0.0;
};

// The result section of the report document: the statistic in force, every point, every line
// with a variable, every plane and, when there are any, the patches with their vector flag.
QJsonObject resultReportSection(const QList<postPoint>& points, const QList<postLine>& lines,
                                const QList<postPlane>& planes, const QList<postPatch>& patches,
                                const ResultStatistic& statistic);
