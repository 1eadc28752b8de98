#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The stability presets ("Standard", "Conservative", "Aggressive") and convergence presets
// ("Default", "Fast", "Strict") patched into a case's dictionaries, the residual targets the
// run's completion check compares with, and the alignment of transient output.

// "Conservative" for Conservative or Stable, "Aggressive" for Aggressive, Aggresive or Fast,
// "Standard" for anything else; compared trimmed and without regard to case.
QString normalizeStabilityPreset(const QString& preset);

// An fvSchemes text under a stability preset: "Conservative" turns the convection of every
// transported quantity to first-order upwind, noting the written scheme beside it; the other
// presets put every noted scheme back.
QString convectionSchemesForPreset(const QString& text, const QString& preset);
// The convection schemes a case ran with, for the report: {"order": "second", "first" or
// "mixed", "schemes": [{"fields": "U", "scheme": "bounded Gauss linearUpwind grad(U)"}, ...]},
// the fields sharing a scheme together, species named "species"; read from system/fvSchemes or,
// in a case of regions, the first region's that has one. Empty when there is none.
QJsonObject convectionSummary(const QString& caseFolder);

// Residual tolerances of one convergence preset.
struct TolerancePreset {
    double p = 0.0005, p_rgh = 0.0005, U = 0.0001, energy = 1e-06, turbulence = 0.0005,
           other = 0.0005, G = 1e-06;
};
TolerancePreset tolerancePreset(const QString& preset);
// The tolerance of one field name as it stands in a dictionary (a quoted name is a pattern).
double toleranceForField(const QString& name, const TolerancePreset& tolerances);

// Content ranges [start, end) of the blocks "residualControl" and "vrixResidualControl" directly
// inside a top-level block of the (blanked) text.
QList<QPair<int, int>> findResidualControlBlocks(const QString& text);
// Writes the preset's tolerances over every residual value; true when one was replaced.
bool rewriteResidualControl(QString& text, const QString& preset);
// Rewrites one fvSolution file and moves its modification time so that a running solver
// rereads it; true when it was patched.
bool patchResidualControlFile(const QString& path, const QString& preset);
// Target residual per monitored field of one fvSolution file.
QMap<QString, double> residualTargetsOfFile(const QString& fvSolutionPath,
                                            const QString& caseFolder, const QString& preset);
// The case's targets, region files' fields keyed "region/field".
QMap<QString, double> collectResidualTargets(const QString& caseFolder, const QString& preset);

// Fits a step into an interval: the interval divided by the smallest whole number of steps
// that fill it without a longer step; the step itself when either is not a positive number.
double alignStepToInterval(double step, double interval);
// Turns the step-counted output of a transient, adjustable-step case into output every nominal
// time step × "Save every" seconds.
void alignTransientOutput(const QString& caseFolder, const QString& projectFolder);
