#include "solver/saveschedule.h"

#include "solver/dicttext.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

double entryValue(const QString& blanked, const QString& key)
{
    const QRegularExpressionMatch m = findTopLevelEntry(blanked, key);
    bool ok = false;
    const double value = m.hasMatch() ? QLocale::c().toDouble(m.captured(1).trimmed(), &ok) : 0.0;
    return ok && std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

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
    schedule.endTime = entryValue(blanked, QStringLiteral("endTime"));
    const QString control =
        findTopLevelEntry(blanked, QStringLiteral("writeControl")).captured(1).trimmed();
    const double interval = entryValue(blanked, QStringLiteral("writeInterval"));
    if (control == QLatin1String("runTime") || control == QLatin1String("adjustableRunTime")) {
        schedule.origin = std::isfinite(runStart) ? runStart : 0.0;
        schedule.interval = interval;
    } else if (control == QLatin1String("timeStep") && !steady) {
        // Fixed steps only: with an adjustable step, N steps span no fixed time.
        const QString adjustable =
            findTopLevelEntry(blanked, QStringLiteral("adjustTimeStep")).captured(1).trimmed();
        const bool fixed = adjustable == QLatin1String("no") || adjustable == QLatin1String("off") ||
                           adjustable == QLatin1String("false") || adjustable == QLatin1String("0");
        if (fixed && interval >= 1 && interval == std::floor(interval))
            schedule.interval = interval * entryValue(blanked, QStringLiteral("deltaT"));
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
