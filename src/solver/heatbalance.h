#pragma once

#include "setup/model/solutionrecords.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <limits>

// The thermal energy balance of a single-region Boussinesq run: function objects written into
// the case print conduction and advection through every physical patch (and the stored heat of
// a transient run); the log lines are combined once per solver time into one sample.
struct HeatBalanceMonitor {
    QString caseFolder;
    QString reason;  // why monitoring is off
    QSet<QString> balancePatches;
    QMap<QString, double> conduction;  // W out through each patch, this time
    QMap<QString, double> advection;
    double rhoCp = 0.0;
    // The conduction objects' operation and field: the area-normal integral of the temperature
    // gradient (laminar), or the effective diffusivity integrated with the gradient's flux
    // through each face as weight (turbulent). `conductionFactor` turns the value into W.
    QString conductionOperation;
    QString gradientField;
    double conductionFactor = 0.0;
    double time = std::numeric_limits<double>::quiet_NaN();
    double storage = std::numeric_limits<double>::quiet_NaN();
    bool transient = false;
    bool active = false;
    bool turbulent = false;
    bool sampleDone = false;

    // Reads one trimmed log line; true when it completed a sample, which is then in `sample`
    // and written to heatBalance.json.
    bool parseLine(const QString& line, HeatBalanceSample& sample);
    // The same, leaving the file to the caller.
    bool collectLine(const QString& line, HeatBalanceSample& sample);
};

// Sets up monitoring for one run, or refuses and leaves the reason in monitor.reason. Every
// earlier set-up is removed first; a refusal leaves no function-object file, include line or
// heatBalance.json behind. True when monitoring is active.
bool prepareHeatBalance(HeatBalanceMonitor& monitor, const QString& caseFolder, bool heatTransfer,
                        bool resume);

// Writes the sample as the case's heatBalance.json (atomically; a failure is ignored).
void writeHeatBalanceFile(const HeatBalanceMonitor& monitor, const HeatBalanceSample& sample);
