/*
 * Turns the state of a normally ended run into the message for the user. Each shortfall carries
 * its numbers already formatted as text, so the ending is only assembled here. The order of the
 * tests decides the wording: a pause first, then the thermal verdict, then plain residuals, and
 * success when none applies.
 */
#include "solver/runending.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Solver", text);
}

QString shortfallList(const QList<ConvergenceShortfall>& shortfalls)
{
    QStringList parts;
    // The three-string arg() fills all places in one pass, so a "%1" inside a name is not replaced
    // again.
    for (const ConvergenceShortfall& s : shortfalls)
        parts << tr("%1 %2 (target %3)").arg(s.target, s.reached, s.limit);
    return tr("Short of their targets: %1.").arg(parts.join(QStringLiteral("; ")));
}

}  // namespace

ConvergenceShortfall residualShortfall(const QString& name, double residual, double target)
{
    // Three significant digits: 0.0032149 reads "0.00321".
    return {tr("%1 residual").arg(name),
            std::isnan(residual) ? tr("not solved") : QString::number(residual, 'g', 3),
            QString::number(target, 'g', 3)};
}

QString runEndingText(const RunEnding& ending)
{
    const bool unconverged = ending.unconverged();
    const QString review =
        ending.thermal
            ? tr("Review the residuals and heat imbalance before accepting the result. Resume "
                 "with a larger iteration limit if needed.")
            : tr("Review the residuals before accepting the result. Resume with a larger "
                 "iteration limit if needed.");
    // Ends with its own blank line, so an empty list leaves no gap before the review text.
    const QString shortOf = ending.shortfalls.isEmpty()
                                ? QString()
                                : shortfallList(ending.shortfalls) + QStringLiteral("\n\n");
    // A thermal run stopped short of convergence says so, paused or not.
    if (ending.paused && !(ending.thermal && unconverged))
        return tr("Simulation paused at %1. It can be resumed from there.").arg(ending.pausedAt);
    // A paused run gets here only when its heat balance had not converged.
    if (ending.thermal)
        return ending.thermalConverged
                   ? tr("Thermal convergence reached: final residuals and heat imbalance "
                        "satisfied for five consecutive iterations.")
                   : tr("Solver stopped, but thermal convergence was not reached.") +
                         QStringLiteral("\n\n") + shortOf + review;
    if (unconverged)
        return tr("Solver stopped, but convergence was not reached.") + QStringLiteral("\n\n") +
               shortOf + review;
    return tr("Simulation completed successfully!");
}

QString runEndingBoxText(const RunEnding& ending)
{
    // A converged run that was paused falls through, so the box still says where it can be
    // resumed.
    if (ending.thermal && ending.thermalConverged && !ending.paused)
        return tr("Simulation completed successfully!");
    return runEndingText(ending);
}
