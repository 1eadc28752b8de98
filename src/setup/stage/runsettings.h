#pragma once

#include <QString>

#include <optional>

// How the Setup tab's run-settings controls follow the physics: the same fields mean iterations
// or pseudo steps, a time step or a local-step limit, depending on the solver.

struct RunPhysics {
    bool steady = true;
    bool adaptiveChecked = false;
    bool highSpeed = false;
    bool gasMixture = false;
    bool vof = false;
};

struct RunControls {
    bool uncheckAdaptive = false;  // a transient high-speed run cannot step adaptively
    bool adaptiveEnabled = false;
    QString adaptiveToolTip;
    QString iterationsLabel;
    QString timeStepLabel;
    bool timeStepEnabled = false;
    QString timeStepToolTip;
    bool totalTimeEnabled = false;
    bool intervalEnabled = false;
    QString intervalToolTip;
};

RunControls runControls(const RunPhysics& physics);

// The run-length texts that the defaults may replace.
struct RunTexts {
    QString iterations;
    QString timeStep;
};
// Replaces run lengths that do not suit the solver: a high-speed run steps at most 1e-05 s (and
// runs at least 20000 pseudo steps when steady), a steady gas mixture takes 1000 pseudo steps
// of 0.01 s in place of the other modes' defaults.
RunTexts runDefaults(const RunPhysics& physics, const RunTexts& texts);

// The iteration text after switching to steady ("10", the transient default, becomes the
// steady default of the solver) or to transient (the steady defaults become "10", and so does
// "1000", the count a project starts with, except in a gas mixture, where 1000 stays).
QString iterationsAfterSteady(const QString& text, bool highSpeed, bool gasMixture);
QString iterationsAfterTransient(const QString& text, bool gasMixture);
// The iteration text when a transient run goes back to steady: the count the steady run had
// before it went transient (`steadyText`, as iterationsAfterSteady treats it), or without one
// the steady default of the solver. A transient run's count, which no case file of a transient
// run uses, never becomes a steady run's length.
QString iterationsBackToSteady(const QString& steadyText, bool highSpeed, bool gasMixture);
// The iterations per step of a two-phase run that has just become transient: interFoam runs one
// outer corrector per time step (with three pressure correctors), so the counts of a steady run
// and the "10" of the other transient solvers become "1"; a count the user typed stays.
QString twoPhaseIterationsPerStep(const QString& text);

// Values stored from the fields: 0 when not a number; a write interval below 2 is 1; a core
// count is truncated toward zero.
int iterationsOfText(const QString& text);
double decimalOfText(const QString& text);
int writeIntervalOfText(const QString& text);
int coreCountOfText(const QString& text);
// "1e-05" and "0.01": a number as the program writes it into a field.
QString runNumberText(double value);
