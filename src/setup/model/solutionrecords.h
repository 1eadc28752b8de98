#pragma once

#include "setup/model/monitorpoint.h"

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>

#include <limits>

// A face monitor: one field area-averaged over a boundary patch.
struct solMonFace {
    QString name;
    QString variable;
    bool enabled = true;

    friend bool operator==(const solMonFace&, const solMonFace&) = default;
};

// One chart series rebuilt from stored solver output: a name and its (x, value) points.
struct solProbeSeries {
    QString name;
    QList<QPointF> points;

    friend bool operator==(const solProbeSeries&, const solProbeSeries&) = default;
};

// One heat-balance sample of the fluid. Powers in W; the imbalance is a fraction and NaN
// whenever no balance is available, in which case `reason` says why.
struct HeatBalanceSample {
    double time = std::numeric_limits<double>::quiet_NaN();
    double heatIn = 0.0;
    double heatOut = 0.0;
    double storage = 0.0;
    double imbalance = std::numeric_limits<double>::quiet_NaN();
    QString reason;
    // W radiated out of the case, part of heatOut; NaN where no radiation is balanced.
    double radiated = std::numeric_limits<double>::quiet_NaN();
};

Q_DECLARE_METATYPE(solMonFace)
Q_DECLARE_METATYPE(solProbeSeries)
Q_DECLARE_METATYPE(HeatBalanceSample)

// Reads the latest sample that a run left in caseFolder + "/heatBalance.json". Never fails: a
// missing or invalid file gives a sample without imbalance and the reason that monitoring has
// to be enabled.
HeatBalanceSample readHeatBalanceFile(const QString& caseFolder);

// Registers the records and their lists by name for queued signals. Safe to call repeatedly.
void registerSolutionRecordTypes();
