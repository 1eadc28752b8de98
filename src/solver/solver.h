#pragma once

#include "setup/model/solutionrecords.h"
#include "solver/continuitywatch.h"
#include "solver/heatbalance.h"
#include "solver/outputtext.h"
#include "solver/pendingcall.h"
#include "solver/reporthandover.h"
#include "solver/runending.h"
#include "solver/saveschedule.h"
#include "solver/velocitycomponents.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpressionMatch>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The thermal convergence of a steady heat-balance run: the residual of each variable's first
// solve in the current time (the initial residual, as the solver's own residual control judges
// it), and how many evaluations in a row passed. The velocity is judged on the components the
// mesh resolves (bits of resolvedVelocityComponents). In a run of several regions the residuals
// are kept as "<region>/<variable>" and judged against the targets of the regions.
struct ThermalConvergenceTracker {
    QMap<QString, double> initialResiduals;
    // Every variable the run has solved: a target of one it never solves (the incident
    // radiation of a view-factor run, which solves no such field) is none of its criteria.
    QSet<QString> solvedFields;
    QString region;        // the region being solved; empty in a single-region run
    bool regions = false;  // the run solves regions
    double time = std::numeric_limits<double>::quiet_NaN();
    int stepCount = 0;
    int lastEvaluatedStep = -1;
    int consecutivePasses = 0;

    void track(const QString& line);
    bool evaluate(const HeatBalanceSample& sample, const QMap<QString, double>& targets,
                  bool turbulent, unsigned velocityComponents = kAllVelocityComponents);
    // The residuals of the latest time that are short of their targets.
    QList<ConvergenceShortfall> residualShortfalls(const QMap<QString, double>& targets,
                                                   bool turbulent,
                                                   unsigned velocityComponents) const;

private:
    // One residual criterion of the time: its residual (NaN when it was not solved) and target.
    struct Criterion {
        QString name;
        double residual;
        double target;
        bool met() const;
    };
    QList<Criterion> criteria(const QMap<QString, double>& targets, bool turbulent,
                              unsigned velocityComponents) const;
    // The velocity residual of the region's resolved components; NaN when one was not solved.
    double velocityResidual(const QString& prefix, unsigned velocityComponents) const;
};

// The parts of a solver's residual line "[solver:] Solving for <variable>, Initial residual =
// <a>, Final residual = <b>[, No Iterations <n>]" (views into the line; iterations -1 when
// absent). False for any other line. A line of plain ASCII can be read as its bytes.
template <typename View>
struct ResidualLineOf {
    View solver, variable, initial, final;
    int iterations = -1;
};
using ResidualLine = ResidualLineOf<QStringView>;
bool parseResidualLine(QStringView line, ResidualLine* residual);
bool parseResidualLine(std::string_view line, ResidualLineOf<std::string_view>* residual);

// Sets the stopAt entry of the case's system/controlDict (value with its semicolon, such as
// "writeNow;") and moves the file's time so that a running solver rereads it.
bool setControlDictStopAt(const QString& casePath, const QString& value);
// Writes the subdomain count and the hierarchical split of the mesh into the case's
// system/decomposeParDict and into every region's (a missing file is created).
bool updateDecomposeParDict(const QString& casePath, int cores);
// The net mass flow of one two-phase sum line of a per-patch mass-flow object: NaN for other
// objects and lines.
double parseVofPatchFlow(const QString& objectName, const QString& line);
// Writes netMassFlow.json when both numbers are finite.
void writeNetMassFlowFile(const QString& caseFolder, double flow, double time);

// The engine of the Solution stage: owns the OpenFOAM solver process of the current run,
// patches the user's presets into the case, and reports only through its signals.
//
// A run's output goes from the process through a pipe straight to an output thread of the
// object's own, which reads it, keeps the log and residuals.csv, parses the lines and makes the
// run's stop decisions. What it finds waits in order and reaches the object's thread in batches
// handed over without a lock, where the signals are sent: the object's thread never waits for
// the output thread while a run's output streams, and a long log costs it one event per batch.
// Output given to consumeOutput directly is parsed, and its signals sent, before the call
// returns.
class Solver : public QObject {
    Q_OBJECT
public:
    explicit Solver(QObject* parent = nullptr);
    ~Solver() override;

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
    // Whether the last run that ended ended abnormally (a crash or a nonzero exit code).
    bool lastRunFailed() const { return lastRunFailed_; }
    // Whether the last run that ended was paused short of its end, and the time it ended at
    // (NaN when it printed none).
    bool lastRunPaused() const { return lastRunPaused_; }
    double lastRunTime() const { return lastRunTime_; }

signals:
    void residualsToMainWin(int iteration, double residual, QString variable, double timeValue);
    void monitorValueToMainWin(double xValue, double value, QString pointName, QString variable);
    void massFlowToMainWin(double Qin, double Qout);
    void netMassFlowToMainWin(double flow);
    // `radiated`: W of heatOut radiated out of the case, NaN where no radiation is balanced.
    void heatBalanceToMainWin(double heatIn, double heatOut, double storage, double time,
                              QString reason, double radiated);
    void simFinishedToMainWin();
    void statusMessageToMainWin(QString message);

public slots:
    void setProjectDir(const QString& projectDirPath);
    void setStabilityControl(const QString& stability);
    void setConvergenceControl(const QString& convergence);
    void patchFvSolution(const QString& preset);
    // The convection schemes of the case's and its regions' fvSchemes under the preset.
    void patchFvSchemes(const QString& preset);
    void patchFvSolutionResidualControl(const QString& preset);
    void patchControlDict(const QString& preset);
    bool runReconstructPar(const QString& casePath);
    void stopHard();
    bool isRunning() const;
    void run(const QString& casePath, int numCores, bool resumeState);
    // Reads the newest value of every monitor of the project and sends it.
    void updateMonitoringOncePerIter();

public:
    // The two-step stop: a clean stop through controlDict first, a kill on the second request.
    void requestStop();
    // The clean stop of a run whose residuals met their targets, as the Solution stage judged
    // them: its end tells a converged run. Nothing when a stop is already requested.
    void requestConvergedStop();
    // Where a pause stops the run: at the next time its schedule saves (a run that saves on a
    // grid in time), at its end time (the next save lies past it), or at the step it is at,
    // written then (a run without such a grid).
    struct PauseTarget {
        enum Kind { NextSave, EndTime, CurrentStep };
        Kind kind = CurrentStep;
        double time = std::numeric_limits<double>::quiet_NaN();
    };
    // The user's pause: a clean stop where the saved times stay on the run's schedule, so that
    // a resumed run saves on it too. A second request while one is pending kills the solver
    // (requestStop).
    PauseTarget pause();
    // Takes back a pause the solver has not come to yet: the run goes on to its end. False
    // when no pause of a running solver is pending or the case could not be changed back.
    bool cancelPause();
    // What the status bar says while a pause is pending.
    static QString pausingMessage(const PauseTarget& target);
    // Where the last run was paused, as the messages name it: "t = 0.06 s", or the iteration
    // of a steady run.
    QString pausedAt() const;
    // Kills a running solver and returns every member to its initial value.
    void resetState();
    // The latest time folder below rootPath (numbers compared as numbers), or empty.
    static QString latestTimeDir(const QString& rootPath);
    // One block of the solver's output as read from the process: kept in the log and parsed.
    void consumeOutput(const QByteArray& bytes);
    // Looks up the solver executable that the case's controlDict names before anything of a
    // run is prepared; false, after telling the user, when it is not there. A case that names
    // no application passes: Solver::run reports that itself.
    static bool checkSolverExecutable(const QString& casePath);
    // Runs one OpenFOAM utility of the current run to its end; true for exit code 0.
    bool runFoamUtility(const QString& program, const QStringList& arguments, const QString& label);
    QString application() const { return application_; }
    int currentIteration() const;
    bool stopRequested() const;
    bool thermalConverged() const;
    // The latest residual of every name sent, and of "<region>/<name>" in multi-region runs.
    QMap<QString, double> latestResiduals() const;
    const HeatBalanceMonitor& heatBalanceMonitor() const { return heatBalance_; }
    // How often, and how long in all, a thread other than the output thread (the window's) had
    // to wait for a lock of the solver held by another thread. A stream of output leaves both
    // at zero: only the starts, stops and resets of runs share the parser with the output thread.
    struct LockWaits {
        qint64 count = 0;
        qint64 nanoseconds = 0;
    };
    LockWaits lockWaits() const;

private slots:
    void resetOutputParser(bool resumeState);
    void readErrors();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void checkCompletedIteration();

private:
    // What a run has to say once the output thread has parsed all of its output.
    void finishRun(int exitCode, QProcess::ExitStatus status);
    // The stop a request asks for: a clean one through controlDict, or, when one is already
    // pending and `mayForce`, a kill (never from the output thread).
    void stop(bool mayForce);
    // The end of a run that did not conserve mass: the warning of ContinuityWatch, in the log and
    // a box, in place of the report of a completed run.
    void finishRunWithoutMass(const QString& massLost, const RunEnding& ending,
                              const QString& disk);
    // The convergence targets a steady run that ended normally fell short of: empty for a
    // transient run and for one that met them. The checks of a run's end each add theirs.
    QList<ConvergenceShortfall> convergenceShortfalls() const;
    // The residual targets the latest residuals are above.
    QList<ConvergenceShortfall> residualShortfalls() const;
    // A reacting run short of the three flow-through times it is held to.
    std::optional<ConvergenceShortfall> flowTimeShortfall() const;
    // Three flow-through times of the run's inflow or the project's estimate; NaN without
    // either.
    double minimumFlowTime() const;
    // Gives the output thread the read end of the pipe the run's process writes its output to.
    void readOutputFrom(int fd);
    void outputLoop();
    void wakeOutputThread();
    // The output thread: hands what it found so far to the object's thread.
    void publishReports();
    // Whether the output thread may queue more reports now.
    bool roomForReports() const;
    // Drops the output not parsed yet and the reports not sent yet, and waits for the block
    // being parsed; a run's end still to come is not reported.
    void discardOutput();
    // Waits for the output thread to parse everything handed to it, then sends what waits and
    // reports the run's end when the process has ended.
    void settleOutput();
    // Reports the end of a run whose output has all been parsed; false when there is none.
    bool finishParsedRun();
    // Lets the output thread queue reports without waiting for room, while this thread waits
    // for it.
    void setReportsUnbounded(bool unbounded);
    // Drops every report handed over and not sent yet (the object's thread).
    void dropReports();
    // Locks `mutex`, counting the wait in lockWaits() when another thread holds it.
    template <typename Mutex>
    std::unique_lock<Mutex> hold(Mutex& mutex) const;
    // Sends a signal: at once on the object's thread, after the reports that wait; on the
    // output thread, with the next batch.
    template <typename... Params, typename... Args>
    void report(void (Solver::*signal)(Params...), Args&&... args);
    void queueReport(PendingCall call);
    // Sends the reports that wait: as many as fit in a short slice of the object's thread, the
    // rest in the next event; `all` sends every one.
    void deliverReports(bool all = false);
    static bool onOutputThread();
    // Logs a line about the run's output in its place among the signals: from the output thread
    // it goes with the next batch of reports, so that the log tells a run's story in order.
    void logInOrder(int level, const QString& code, const QString& message);
    // Restarts the counting of converged steps from the next iteration.
    void restartConvergenceTracking();
    void forgetLatestResiduals();
    // Ends and deletes the process without letting its end reach this object.
    void retireProcess();
    // Terminates the process, and kills it when it has not ended within the wait.
    void killAndWait(int milliseconds);
    // The first request of a clean stop: stopAt set to `value` ("writeNow;", "nextWrite;"), or
    // the solver killed when the case cannot be changed.
    void requestCleanStop(const QString& value, const QString& announcement);
    // A clean stop that could not be asked for: logged, and the solver killed.
    void cleanStopFailed(const QString& value);
    // The output thread: a pending pause whose target the solver has passed (it read the stop
    // late) waits for the next save, or for the end when that lies past it.
    void followPause(double time);
    // Output as UTF-8 text: whole lines are parsed, the unfinished last one waits for the rest.
    // `ascii`: the text is known to be plain ASCII.
    void parseOutput(const QByteArray& text, bool ascii);
    // Writes the block being parsed to the run's log up to `end`.
    void writeLogUpTo(qsizetype end);
    // A line of the program's own in the run's log, after the output line being parsed.
    void insertLogLine(const QString& line);
    void parseRawLine(std::string_view bytes, bool ascii);
    // One trimmed, non-empty line: its bytes when it is plain ASCII, else its decoded text.
    template <typename View>
    void parseLine(View line);
    template <typename View>
    bool parseResidualOf(View line);
    void parseHeatBalanceLine(const QString& line);
    // Writes the newest heat-balance sample to heatBalance.json: `now`, or once the last write
    // is long enough ago.
    void saveHeatBalance(bool now);
    void parseTime(double time);
    void parseResidual(std::string_view variable, double initial);
    // Tells the log and the Solution stage, once per run, that a residual is no finite number.
    void reportDivergence(const QString& variable);
    // Notes what a line tells of a failure (runfailures.cpp); true when the line has nothing
    // else to tell.
    template <typename View>
    bool noteFailureSign(View line);
    void noteTrapFunction(const QString& frame);
    // Forgets the notes of the last run and takes the case's Courant limits from the text of
    // its controlDict.
    void resetFailureNotes(const QString& controlDict);
    // Why a failed run failed, as its output tells it, with what to do about it.
    QString failureCause(int exitCode, QProcess::ExitStatus status) const;
    void parseFluxLine(const QRegularExpressionMatch& m);
    struct ResidualSlot;
    void fileResidual(int iteration, ResidualSlot& slot, bool solid, double residual);
    // The slot of a variable in the current region, added the first time it is seen.
    int residualSlot(std::string_view variable);
    void setRegion(const QString& kind, const QString& name);
    bool prepareConjugateCase(const QString& nativeCase, const QString& splitTool);
    // Sets up the heat balance of the run and sends its starting state; true when it is on.
    bool startHeatBalance(bool resumeState);
    // Conjugate cases: the regions whose radiation uses view factors.
    QStringList radiationRegions(bool conjugate) const;
    bool prepareRadiation(bool conjugate, const QString& faceAgglomerate,
                          const QString& viewFactorsGen);
    bool prepareParallelRadiation(bool conjugate, int cores, const QString& launcher,
                                  const QString& faceAgglomerate, const QString& viewFactorsGen);
    // The view-factor utilities for one region (empty: the case's own mesh); `launch` is the
    // MPI launcher with its options when they run on the decomposed case.
    bool runS2SViewFactors(const QString& region, const QString& faceAgglomerate,
                           const QString& viewFactorsGen, const QStringList& launch = {});
    void reportRadiationStep(const QString& message);
    // A failed write of the run's log or residuals.csv: noted, and logged the first time.
    void noteWriteFailure(const QFile& file);
    // The solver's own report of a stream it could not write ("error in IOstream ...").
    void noteSolverWriteError(const QString& line);
    // What went wrong with the disk of the case in this run, as told to the user; empty when
    // nothing did. `solverFailed`: the solver ended abnormally, and a nearly full disk is then
    // taken as the cause.
    QString diskProblem(bool solverFailed) const;
    // The region of a monitor point, looked up once per run.
    QString monitorRegion(const QString& name, const QJsonArray& coords, const QString& fallback);

    QPointer<QProcess> process_;
    QString caseFolder_;
    QString projectFolder_;
    QString application_;
    // What the output parser does differently per application, fixed with its state for a run.
    bool twoPhaseRun_ = false;     // mass flow from the per-patch objects, no flux lines
    bool conjugateRun_ = false;    // continuity errors count even with inlets and outlets
    bool stepCountedRun_ = false;  // a steady run that counts time steps, not whole times
    bool rotatingZones_ = false;   // a simpleFoam case with MRFProperties

    // Project settings.
    bool steady_ = true;
    bool heatTransfer_ = false;
    double meshVolume_ = std::numeric_limits<double>::quiet_NaN();
    double flowThroughTime_ = std::numeric_limits<double>::quiet_NaN();
    bool hasFreestreamInlet_ = false;
    QStringList inletNames_, outletNames_;
    QSet<QString> inletSet_, outletSet_;

    // Run and convergence state. The stop request is read and set on both threads.
    std::atomic<bool> stopRequested_{false};
    bool thermalConverged_ = false;
    // The solver said its residual control was met ("SIMPLE solution converged in ..."), or
    // the program stopped the run when its residuals met their targets.
    bool solverConverged_ = false;
    std::atomic<bool> convergedStop_{false};
    bool lastRunFailed_ = false;
    // The user's pause of the current run, while pending (guarded with the parser's state: the
    // output thread moves its target on when the solver passes it), and the schedule it keeps.
    std::optional<PauseTarget> pause_;
    SaveSchedule pauseSchedule_;
    double runStartTime_ = 0;  // the time the current run started from
    bool lastRunPaused_ = false;
    double lastRunTime_ = std::numeric_limits<double>::quiet_NaN();
    int lastRunIteration_ = 0;
    QString convergencePreset_ = QStringLiteral("Default");
    QMap<QString, double> residualTargets_;
    // The velocity components the run's mesh resolves (resolvedVelocityComponents): the
    // velocity residual and the thermal stop leave the others out.
    unsigned velocityComponents_ = kAllVelocityComponents;
    // The latest residual of a name and the iteration it was filed in. A node map: the slots
    // keep pointers to their entries, which stay put while other names are added.
    struct LatestResidual {
        double value = 0;
        int iteration = -1;
    };
    std::map<QString, LatestResidual> latestResiduals_;
    unsigned latestGeneration_ = 1;  // changes whenever latestResiduals_ is emptied
    int currentIteration_ = 0;
    int consecutiveConvergedSteps_ = 0;
    int lastCheckedIteration_ = 0;
    ThermalConvergenceTracker thermalTracker_;
    HeatBalanceMonitor heatBalance_;
    // The newest heat-balance sample of the run.
    std::optional<HeatBalanceSample> lastBalance_;
    // The newest sample not in heatBalance.json yet, and since when the file holds the one
    // before. A sample a time step, each file written and synced to the disk, would hold up the
    // parser and with it a paced run's solver: the output thread writes the file at most once a
    // second, and the end of a run writes its last sample.
    std::optional<HeatBalanceSample> unsavedBalance_;
    QElapsedTimer balanceSaved_;

    // Output parser.
    outputtext::OutputDecoder decoder_;
    QByteArray lineBuffer_;  // the start of a line whose end has not arrived, as UTF-8
    int timeStepCount_ = 0;
    double lastTime_ = std::numeric_limits<double>::quiet_NaN();
    bool transientCounting_ = false;
    QString regionName_;
    bool solidRegion_ = false, fluidRegion_ = false;  // the kind of the region being solved
    int regionId_ = 0;                // regionName_ in regionNames_
    std::vector<QString> regionNames_{QString()};  // the region names of the run, "" first
    bool blockNewIteration_ = false;
    int blockIteration_ = 0;
    // The first solve of each variable within the current iteration: components of U wait for
    // the other resolved ones; a later solve of a variable already taken is not used.
    int residualIteration_ = -1;
    // A variable of a region as the run prints it, with the names it is sent and filed under
    // ([0] in other regions, [1] in a solid one), made once per run.
    struct ResidualSlot {
        int region = 0;
        std::string variable;  // UTF-8
        int component = -1;    // 0, 1, 2 for Ux, Uy, Uz
        QString name[2];
        QByteArray nameUtf8[2];
        QString qualified[2];  // "<region>/<name>" for latestResiduals_, empty without a region
        // Their entries in latestResiduals_, looked up once per generation of the map.
        unsigned latestGeneration = 0;
        LatestResidual* latest[2] = {};
        LatestResidual* latestQualified[2] = {};
    };
    // A deque: a slot stays where it is while more are added, also while a residual of it is
    // being sent (a receiver may let more output be read, or reset the parser: the slots then
    // wait in retiredSlots_ until the sending is done).
    std::deque<ResidualSlot> residualSlots_;
    std::vector<std::deque<ResidualSlot>> retiredSlots_;
    int filingDepth_ = 0;
    int slotHint_ = 0;  // where the next search for a slot starts
    std::vector<int> residualsTaken_;  // the slots taken in the current iteration
    struct PendingVelocity {
        int region = 0;
        int count = 0;
        double values[3] = {};
    };
    std::vector<PendingVelocity> pendingResiduals_;
    QString sfvObjectName_;
    int fluxIteration_ = -1;
    QMap<QString, double> inletFluxes_, outletFluxes_;
    bool massFlowSent_ = false;
    // Whether the run conserves mass, for the warning its end gives.
    ContinuityWatch continuity_;
    int lastMonitoredIteration_ = -1;
    bool divergenceReported_ = false;
    // What the run's output told of a failure: a floating point exception, the Courant number
    // largest against the case's limit (its ratio to the limit, its value, NaN when it was no
    // finite number, and whether it was the interface's), the solver's first fatal error (its
    // header and message; the lines of the message still to come), and the MPI launcher's report
    // of a rank that ended abnormally.
    bool floatingPointException_ = false;
    // The steps the run has begun ("Time = " lines), and the first functions of the program that
    // the trap's stack names: a trap in the first step comes from the set-up, not a divergence.
    int stepsBegun_ = 0;
    QStringList trapFunctions_;
    double courantLimit_ = 1, interfaceCourantLimit_ = 1;
    double peakCourantRatio_ = 0, peakCourant_ = 0;
    bool peakOfInterface_ = false;
    QString fatalError_;
    int fatalLinesWanted_ = 0;
    QString rankEnded_;
    // Two-phase runs: the per-patch mass-flow objects of controlDict and their sums this time.
    QSet<QString> vofFlowObjects_;
    QMap<QString, double> vofFlowSums_;

    std::unique_ptr<QFile> logFile_, residualsFile_;
    // The block of output being parsed, how much of it is in the log, and where the line being
    // parsed ends in it (after its line feed).
    const QByteArray* logBlock_ = nullptr;
    qsizetype logWritten_ = 0, lineEnd_ = 0;
    QByteArray residualRows_;  // rows of residuals.csv waiting for the end of the block
    // The first failed write of the log or residuals.csv ("<file>: <error>"), and the file the
    // solver could not write, in this run.
    QString writeFailure_, solverWriteFailure_;

    // Monitors: the project file's monitor lists as last parsed, and the regions of the points.
    struct ProjectStamp {
        bool exists = false;
        qint64 seconds = 0, nanoseconds = 0, size = 0;
        bool operator==(const ProjectStamp&) const = default;
    };
    // Unset until the first update of a run; a missing file has a stamp of its own.
    std::optional<ProjectStamp> monitorProjectStamp_;
    QString monitorCaseFolder_, monitorProjectDir_, monitorProjectFile_;
    QJsonArray monitorPoints_, monitorFaces_;
    QStringList monitorRegions_;
    QHash<QString, QString> pointRegions_;

    // Environment of the utilities of the current run.
    QProcessEnvironment utilityEnvironment_;

    // The output thread. The parser's state above (and the run settings it reads) is held
    // through outputStateMutex_ by whoever parses or changes it: the output thread a block at a
    // time, the object's thread in the slots that start, stop and reset runs. Recursive: a
    // receiver of a signal sent during a direct consumeOutput may reset the parser.
    mutable std::recursive_mutex outputStateMutex_;
    std::thread outputThread_;
    int wakeFd_ = -1;  // an eventfd that wakes the output thread from its wait for output
    // What the object's thread asks of the output thread, and what that thread tells back.
    std::mutex outputMutex_;  // guards the members up to runEnd_, held only briefly
    std::condition_variable outputIdle_;
    struct OutputEnd {
        int exitCode = 0;
        QProcess::ExitStatus status = QProcess::NormalExit;
    };
    std::vector<int> newSources_;            // pipes to read from, in order
    std::optional<OutputEnd> processEnded_;  // the process has ended: its pipe is read out
    unsigned discardsAsked_ = 0, discardsDone_ = 0;
    bool outputBusy_ = false;  // something asked of the thread is not done yet
    std::optional<OutputEnd> runEnd_;  // parsed to the end, its report still to come
    // Set with each request above: the output thread takes the lock only then, and once it has
    // nothing left to do, never while output streams.
    std::atomic<bool> requestsWaiting_{false}, outputQuit_{false};
    std::atomic<bool> processRunning_{false};  // what the output thread knows of the process
    // The run's stop is decided from its output as it goes (a steady run watched by the heat
    // balance): its pipe is the smallest there is (a page) and is read no further than the
    // parser has got, so that the solver, blocked on its output, is never more than a page or
    // two of output ahead of the decision, and the stop reaches it at its next time step. Set
    // before its pipe is read.
    std::atomic<bool> pacedOutput_{false};

    // Reports from the output thread waiting for the object's thread: the batch being filled
    // (the output thread's), and the batches taken and being sent (the object's thread's), with
    // how far the sending has got in the first of them.
    ReportHandover handover_;
    ReportHandover::Batch* filling_ = nullptr;
    ReportHandover::Batch* sending_ = nullptr;
    size_t sent_ = 0;
    unsigned reportGeneration_ = 0;  // changes whenever waiting reports are dropped
    bool delivering_ = false;
    std::atomic<bool> reportsScheduled_{false}, reportsUnbounded_{false}, wantsRoom_{false};
    mutable std::atomic<qint64> lockWaitCount_{0}, lockWaitNanoseconds_{0};
};

template <typename... Params, typename... Args>
void Solver::report(void (Solver::*signal)(Params...), Args&&... args)
{
    if (!onOutputThread()) {
        deliverReports(true);
        (this->*signal)(std::forward<Args>(args)...);
        return;
    }
    queueReport(
        PendingCall([this, signal, ... values = std::decay_t<Params>(std::forward<Args>(args))] {
            (this->*signal)(values...);
        }));
}
