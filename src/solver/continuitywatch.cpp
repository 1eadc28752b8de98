/*
 * Keeps a sliding window of the last time steps with their continuity errors and turns it into a
 * warning at the end of a run. start() must come first, as it decides whether the solver is judged
 * at all; then each time() opens a step and globalError() fills in the latest one.
 */
#include "solver/continuitywatch.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

void ContinuityWatch::start(const QString& application)
{
    static const QStringList volumetric{
        QStringLiteral("simpleFoam"), QStringLiteral("pimpleFoam"),
        QStringLiteral("buoyantBoussinesqSimpleFoam"), QStringLiteral("buoyantBoussinesqPimpleFoam")};
    volumetric_ = volumetric.contains(application);
    timed_ = false;
    lastTime_ = 0;
    inflow_ = 0;
    steps_.clear();
}

// A time that repeats or goes back adds no step, but it becomes the reference for the next one.
void ContinuityWatch::time(double t)
{
    if (!std::isfinite(t))
        return;
    // The first time of a run has no step before it to measure.
    if (timed_ && t > lastTime_) {
        steps_.push_back({t - lastTime_, 0.0, false});
        if (steps_.size() > size_t(kSteps))
            steps_.pop_front();
    }
    lastTime_ = t;
    timed_ = true;
}

// Errors that come before the first measurable step are dropped, since there is no step length to
// divide them by.
void ContinuityWatch::globalError(double value)
{
    if (steps_.empty() || !std::isfinite(value))
        return;
    steps_.back().error = value;
    steps_.back().logged = true;
}

void ContinuityWatch::inflow(double rate)
{
    if (std::isfinite(rate) && rate >= 0)
        inflow_ = rate;
}

QString ContinuityWatch::endWarning(double meshVolume, double flowThroughTime) const
{
    if (!volumetric_ || steps_.size() < size_t(kSteps))
        return {};
    // The rate at which the flow through the mesh renews its volume, 1/s.
    double renewal = std::nan("");
    // A measured inflow is preferred: 0.02 m³/s into 0.1 m³ renews the volume 0.2 times a second.
    // The flow-through time only stands in when there is no inflow or no volume.
    if (inflow_ > 0 && std::isfinite(meshVolume) && meshVolume > 0)
        renewal = inflow_ / meshVolume;
    else if (std::isfinite(flowThroughTime) && flowThroughTime > 0)
        renewal = 1.0 / flowThroughTime;
    if (!std::isfinite(renewal) || renewal <= 0)
        return {};
    // The smallest share in the window decides, so one step within the limit is enough for no
    // warning, and one without a logged error leaves the run unjudged. An error of 2e-5 over a
    // step of 1e-3 s is 0.02 1/s; against a renewal of 0.2 1/s that is a share of 0.1, above
    // kLimit.
    double smallest = std::numeric_limits<double>::infinity();
    for (const Step& step : steps_) {
        if (!step.logged || !(step.deltaT > 0))
            return {};
        smallest = std::min(smallest, std::abs(step.error) / step.deltaT / renewal);
    }
    if (!(smallest > kLimit))
        return {};
    const Step& last = steps_.back();
    const double share = std::abs(last.error) / last.deltaT / renewal;
    QString text = QCoreApplication::translate(
                       "Solver",
                       "The run ended without conserving mass: over its last %1 steps the "
                       "continuity error stayed at %2 % of the inflow or more (%3 % at the end).")
                       .arg(kSteps)
                       .arg(QString::number(100 * smallest, 'g', 3),
                            QString::number(100 * share, 'g', 3));
    // Absolute figures need a real inflow. In the example above, 0.02 1/s times 0.1 m³ gives 0.002
    // of the 0.02 m³/s.
    if (inflow_ > 0 && std::isfinite(meshVolume) && meshVolume > 0)
        text += QLatin1Char(' ') +
                QCoreApplication::translate("Solver",
                                            "The cells gain or lose %1 m\u00B3/s of the %2 m\u00B3/s "
                                            "the inlets bring in.")
                    .arg(QString::number(std::abs(last.error) / last.deltaT * meshVolume, 'g', 3),
                         QString::number(inflow_, 'g', 3));
    text += QStringLiteral("\n\n") +
            QCoreApplication::translate(
                "Solver",
                "Its result is no flow field. Check that every inlet has a path to an outlet (no "
                "closed pocket behind a wall or thin wall) and that mass-flow boundaries balance.");
    return text;
}
