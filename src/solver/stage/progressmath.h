#pragma once

#include "project/fileread.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The rules behind the Solution stage's progress bar and its two balance read-outs, without
// widgets.
namespace vrix::solution {

// What the progress bar shows: a range, a value and the format text. A range of 0 to 0 is the
// busy bar.
struct ProgressView {
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    QString format;
    bool busy() const { return maximum == 0; }
    friend bool operator==(const ProgressView&, const ProgressView&) = default;
};
ProgressView busyProgress();
// A run that has ended, however it ended.
ProgressView endedProgress();
// Percent of `fraction` (clamped to 0..1), never 100 while the run goes on.
ProgressView fractionProgress(double fraction, const QString& format);

// Residual tolerances by variable: the defaults, replaced by what the residualControl block of
// an fvSolution text names (a sub-dictionary's tolerance or a plain entry; the quoted
// "(k|epsilon|omega)" entry sets all three turbulence variables).
QHash<QString, double> defaultResidualTolerances();
QHash<QString, double> residualControlTolerances(const QString& fvSolutionText);
// The same for the case folder's system/fvSolution; the defaults when it cannot be read.
QHash<QString, double> readResidualControlTolerances(const QString& caseFolder);

// The tolerances of a case, read again only when its fvSolution is another file or has
// changed since: a run asks for them with every residual.
class ToleranceCache {
public:
    const QHash<QString, double>& tolerances(const QString& caseFolder);

private:
    QString path_;
    std::optional<FileIdentity> identity_;
    QHash<QString, double> table_;
    bool valid_ = false;
};

// How one run's residuals are judged.
struct SmartProgressRules {
    QHash<QString, double> tolerances;
    double defaultTolerance = 1e-4;
    // A steady buoyant heat-transfer run: velocity is judged loosely and the per-iteration
    // test is left out.
    bool thermalMode = false;
    bool conjugate = false;
    // Whether convergence may end the run, and the iteration it may end at the earliest.
    bool stopAllowed = false;
    int minimumIteration = 0;
};
double residualTolerance(const SmartProgressRules& rules, const QString& displayName);

// The residuals of the run so far: per variable (trimmed) the first and the latest plotted
// residual, the smoothed prediction of the iteration at which all converge (0 = none yet).
struct SmartProgressState {
    QHash<QString, double> first;
    QHash<QString, double> latest;
    int predictedTotal = 0;
    void reset() { *this = SmartProgressState(); }
};

// The smart progress at iteration `i`: `row` is the residual history's row for exactly that
// iteration (null when there is none), `variables` the names the history holds. `converged`
// is set when every residual has reached its tolerance and the run may end here.
struct SmartProgressResult {
    ProgressView view;
    bool converged = false;
};
SmartProgressResult smartProgress(int i, SmartProgressState& state,
                                  const SmartProgressRules& rules,
                                  const QMap<QString, double>* row, const QStringList& variables);

// The mass-flow imbalance (inflow - outflow) / inflow of the two flows' magnitudes: 0 while
// hardly anything flows in (1e-16 or less), NaN when the flows give no finite ratio.
double flowImbalance(double inflow, double outflow);
// The mass-flow read-out: text and colour of the imbalance (a fraction); "N/A" for one that is
// not a finite number.
QString imbalanceText(double fraction);
QString imbalanceColour(double fraction);
// The factor that turns the solver's summed face flux "phi" into a mass flow in kg/s: the
// fluid's density for the solvers whose phi is a volume flow in m³/s (the incompressible ones,
// Boussinesq buoyancy and the two-phase solver among them), 1 for those whose phi already
// carries the density. A density that is not positive counts as that of air, 1.225 kg/m³.
double faceFluxToMassFlow(const QString& application, double density);
// The heat imbalance of a sample, NaN when the numbers give none.
double heatImbalance(bool heatTransfer, double heatIn, double heatOut, double storage,
                     double time, const QString& reason);

}  // namespace vrix::solution
