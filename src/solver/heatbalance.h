#pragma once

#include "setup/model/solutionrecords.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <limits>

// The thermal energy balance of a run: function objects written into the case print what it
// needs, and their log lines are combined once per solver time into one sample. A single-region
// Boussinesq run: conduction and advection through every physical patch (and the stored heat
// of a transient run). A steady conjugate run: the heat its solids' sources put in, the heat the
// fluids carry out through their open patches, the heat every region conducts out through
// its outer patches (the interfaces between regions are inside the balance) and, with radiation,
// the heat radiated out of the case.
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

    // Conjugate runs. The function objects' values are taken by object name: the regions print
    // the same patch names.
    enum class Term { Conduction, Advection, MassFlow, Radiation };
    struct ConjugateTerm {
        Term term = Term::Conduction;
        QString region;  // a fluid's advection and mass flow pair up by region and patch
        QString patch;
        // A radiation term's share in the heat out through its patch and in the heat radiated
        // out of the case.
        double toPatch = 0.0;
        double toRadiated = 0.0;
    };
    bool conjugate = false;
    double sourcePower = 0.0;  // W the heat sources put in
    QMap<QString, ConjugateTerm> terms;
    QMap<QString, double> values;  // this time's value of each term
    QString currentObject;         // whose values the next lines give

    // Reads one trimmed log line; true when it completed a sample, which is then in `sample`
    // and written to heatBalance.json.
    bool parseLine(const QString& line, HeatBalanceSample& sample);
    // The same, leaving the file to the caller.
    bool collectLine(const QString& line, HeatBalanceSample& sample);

private:
    bool collectConjugateLine(const QString& line, HeatBalanceSample& sample);
    // The sample of this time from its heat flows, each positive out of the system.
    void completeSample(const QList<double>& flows, HeatBalanceSample& sample);
};

// Sets up monitoring for one run, or refuses and leaves the reason in monitor.reason. Every
// earlier set-up is removed first; a refusal leaves no function-object file, include line or
// heatBalance.json behind. True when monitoring is active. A conjugate case is set up once its
// regions have been split.
bool prepareHeatBalance(HeatBalanceMonitor& monitor, const QString& caseFolder, bool heatTransfer,
                        bool resume);

// Writes the sample as the case's heatBalance.json (atomically; a failure is ignored).
void writeHeatBalanceFile(const HeatBalanceMonitor& monitor, const HeatBalanceSample& sample);
