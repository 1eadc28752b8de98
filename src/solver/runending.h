#pragma once

#include <QList>
#include <QString>

// What the end of a run that finished normally tells the user: a steady or pseudo-time run is
// held to convergence targets (its residuals, and its heat balance when that is watched), and
// one that stopped at its iteration or time limit, or was stopped, short of any of them says
// which. Each check of a run's end adds the targets it found short; the text is made here once.

// One convergence target a run ended short of, as its end names it.
struct ConvergenceShortfall {
    QString target;   // "p residual", "Body1/h residual", "heat imbalance"
    QString reached;  // the value the run ended at, as shown: "0.0032", "18.2 %"
    QString limit;    // the target, as shown: "0.0001", "below 1 %"

    friend bool operator==(const ConvergenceShortfall&, const ConvergenceShortfall&) = default;
};

// A residual short of its target: NaN reads "not solved".
ConvergenceShortfall residualShortfall(const QString& name, double residual, double target);

// How a run that ended normally stands.
struct RunEnding {
    bool paused = false;   // paused short of its end by the user
    QString pausedAt;      // where, as the messages name it
    bool thermal = false;  // a steady run watched by the heat balance
    bool thermalConverged = false;
    QList<ConvergenceShortfall> shortfalls;  // of a steady run; empty when it met its targets

    // The run stopped short of convergence. A run paused to be resumed is not judged yet,
    // unless a watched heat balance had not converged.
    bool unconverged() const
    {
        return thermal ? !thermalConverged : !paused && !shortfalls.isEmpty();
    }
};

// The text the log and the box give the run's end. A paused run that did not fail a watched
// heat balance says where it paused.
QString runEndingText(const RunEnding& ending);
// The text of the box: the log's text, except that a converged heat-balance run shows the
// plain completion.
QString runEndingBoxText(const RunEnding& ending);
