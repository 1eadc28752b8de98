#include "solver/saveschedule.h"

#include "solver/dicttext.h"

#include <algorithm>
#include <cmath>

namespace {

// The times the solver prints and names its folders by carry 12 significant digits or so: a
// time this close to a grid point (in intervals) is on it.
constexpr double kGridTolerance = 1e-6;

}  // namespace

SaveSchedule readSaveSchedule(const QString& caseFolder, double runStart, bool steady)
{
    SaveSchedule schedule;
    QString text;
    if (!readUtf8File(caseFolder + QStringLiteral("/system/controlDict"), &text))
        return schedule;
    const QString blanked = blankCommentsAndStrings(text);
    schedule.endTime = topLevelNumber(blanked, QStringLiteral("endTime"));
    const QString control =
        findTopLevelEntry(blanked, QStringLiteral("writeControl")).captured(1).trimmed();
    const double interval = topLevelNumber(blanked, QStringLiteral("writeInterval"));
    if (control == QLatin1String("runTime") || control == QLatin1String("adjustableRunTime")) {
        schedule.origin = std::isfinite(runStart) ? runStart : 0.0;
        schedule.interval = interval;
    } else if (control == QLatin1String("timeStep") && !steady) {
        // Fixed steps only: with an adjustable step, N steps span no fixed time.
        if (adjustTimeStepOff(blanked) && interval >= 1 && interval == std::floor(interval))
            schedule.interval = interval * topLevelNumber(blanked, QStringLiteral("deltaT"));
    }
    schedule.grid = std::isfinite(schedule.interval) && schedule.interval > 0;
    if (!schedule.grid)
        schedule.interval = 0;
    return schedule;
}

double nextSaveAfter(const SaveSchedule& schedule, double time)
{
    if (!schedule.grid || !std::isfinite(time))
        return std::numeric_limits<double>::quiet_NaN();
    const double saved = std::floor((time - schedule.origin) / schedule.interval + kGridTolerance);
    return schedule.origin + (saved + 1) * schedule.interval;
}

bool later(const SaveSchedule& schedule, double time, double reference)
{
    const double scale = schedule.grid ? schedule.interval : std::max(1.0, std::abs(reference));
    return (time - reference) / scale > kGridTolerance;
}
