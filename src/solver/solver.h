#pragma once

#include "setup/model/solutionrecords.h"
#include "solver/heatbalance.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>

// The thermal convergence of a steady heat-balance run: final residuals per variable of the
// current time, and how many evaluations in a row passed.
struct ThermalConvergenceTracker {
    QMap<QString, double> finalResiduals;
    double time = std::numeric_limits<double>::quiet_NaN();
    int stepCount = 0;
    int lastEvaluatedStep = -1;
    int consecutivePasses = 0;
};

// The engine of the Solution stage: owns the OpenFOAM solver process of the current run,
// patches the user's presets into the case, and reports only through its signals.
class Solver : public QObject {
    Q_OBJECT
public:
    explicit Solver(QObject* parent = nullptr);

    // Read-outs of the state the project settings and presets leave behind.
    QString caseFolder() const { return caseFolder_; }
    QString projectFolder() const { return projectFolder_; }
    bool isSteady() const { return steady_; }
    bool heatTransfer() const { return heatTransfer_; }
    double totalMeshVolume() const { return meshVolume_; }
    double flowThroughTimeEstimate() const { return flowThroughTime_; }
    bool hasFreestreamInlet() const { return hasFreestreamInlet_; }
    const QStringList& inletNames() const { return inletNames_; }
    const QStringList& outletNames() const { return outletNames_; }
    const QMap<QString, double>& residualTargets() const { return residualTargets_; }
    QString convergencePreset() const { return convergencePreset_; }

signals:
    void residualsToMainWin(int iteration, double residual, QString variable, double timeValue);
    void monitorValueToMainWin(double xValue, double value, QString pointName, QString variable);
    void massFlowToMainWin(double Qin, double Qout);
    void netMassFlowToMainWin(double flow);
    void heatBalanceToMainWin(double heatIn, double heatOut, double storage, double time,
                              QString reason);
    void simFinishedToMainWin();
    void statusMessageToMainWin(QString message);

public slots:
    void setProjectDir(const QString& projectDirPath);
    void setStabilityControl(const QString& stability);
    void setConvergenceControl(const QString& convergence);
    void patchFvSolution(const QString& preset);
    void patchFvSolutionResidualControl(const QString& preset);
    void patchControlDict(const QString& preset);
    bool isRunning() const;

private:
    // Restarts the counting of converged steps from the next iteration.
    void restartConvergenceTracking();

    QPointer<QProcess> process_;
    QString caseFolder_;
    QString projectFolder_;
    QString application_;

    // Project settings.
    bool steady_ = true;
    bool heatTransfer_ = false;
    double meshVolume_ = std::numeric_limits<double>::quiet_NaN();
    double flowThroughTime_ = std::numeric_limits<double>::quiet_NaN();
    bool hasFreestreamInlet_ = false;
    QStringList inletNames_, outletNames_;
    QSet<QString> inletSet_, outletSet_;

    // Run and convergence state.
    bool stopRequested_ = false;
    bool thermalConverged_ = false;
    QString convergencePreset_ = QStringLiteral("Default");
    QMap<QString, double> residualTargets_;
    QMap<QString, double> latestResiduals_;
    QMap<QString, int> residualIterations_;
    int currentIteration_ = 0;
    int consecutiveConvergedSteps_ = 0;
    int lastCheckedIteration_ = 0;
    ThermalConvergenceTracker thermalTracker_;
    HeatBalanceMonitor heatBalance_;
};
