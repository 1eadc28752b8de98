/*
 * Holds the rules behind the run settings as plain functions on values and texts, without access
 * to the widgets. runControls decides labels, hints and which fields are enabled; runDefaults and
 * the iteration functions propose new field texts when the physics or the run type changes. They
 * recognise a default by its text and replace it, while other entries mostly stay as typed. The
 * last functions convert between field text and numbers.
 */
#include "setup/stage/runsettings.h"

#include <cmath>

namespace {

// Serves both as the largest step accepted for a high-speed run and as the value filled in when
// the entered one does not fit.
constexpr double highSpeedStep = 1e-05;

std::optional<double> numberOf(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

RunControls runControls(const RunPhysics& p)
{
    RunControls c;
    const bool transient = !p.steady;
    c.uncheckAdaptive = transient && p.highSpeed && p.adaptiveChecked;
    // Describes the state after the box has been cleared, so the labels and hints already fit a
    // high-speed run whose box was still ticked on entry.
    const bool adaptive = transient && p.adaptiveChecked && !c.uncheckAdaptive;
    // Pseudo and local stepping can both hold, for a steady VOF case that also has the mixture or
    // high-speed flag; the step label and hints then follow local.
    const bool pseudo = p.steady && (p.gasMixture || p.highSpeed);
    const bool local = p.steady && p.vof;
    c.adaptiveEnabled = transient && !p.highSpeed;
    if (p.highSpeed)
        c.adaptiveToolTip = QStringLiteral(
            "The bundled high-speed sonicFoam solver uses fixed physical time steps. Adaptive "
            "stepping is unavailable for this solver.");
    else if (transient)
        c.adaptiveToolTip = QStringLiteral(
            "Checked: adjust the physical time step using the Courant limit, up to the entered "
            "maximum. Unchecked: use the entered time step for every step.");
    else
        c.adaptiveToolTip = QStringLiteral(
            "Adaptive controls physical transient time stepping. Steady and pseudo-time controls "
            "are set by their solvers.");
    c.iterationsLabel = pseudo     ? QStringLiteral("Pseudo steps")
                        : p.steady ? QStringLiteral("Iterations")
                                   : QStringLiteral("Iter. per step");
    c.timeStepLabel = local      ? QStringLiteral("Max local step, s")
                      : pseudo   ? QStringLiteral("Pseudo step, s")
                      : adaptive ? QStringLiteral("Max time step, s")
                                 : QStringLiteral("Time step, s");
    // Only a plain steady run has no step of any kind, and its field is disabled.
    c.timeStepEnabled = transient || pseudo || local;
    if (local)
        c.timeStepToolTip = QStringLiteral(
            "Maximum local pseudo-time step. Local steps are limited by flow and interface "
            "Courant numbers. Reduce this limit for stronger gravity or surface-tension effects.");
    else if (adaptive && p.vof)
        c.timeStepToolTip = QStringLiteral(
            "Maximum physical time step. The run starts with a step of 0.0001 s (or this "
            "maximum when it is smaller) and adjusts each step to the flow and interface Courant "
            "limits set by Stability control.");
    else if (adaptive)
        c.timeStepToolTip = QStringLiteral(
            "Maximum physical time step. The solver adjusts each step using the Courant limit "
            "set by Stability control.");
    else if (transient)
        c.timeStepToolTip = QStringLiteral(
            "Fixed physical time step used for every step. Courant numbers are reported without "
            "reducing this value.");
    c.totalTimeEnabled = transient;
    c.intervalEnabled = transient || local;
    if (local)
        c.intervalToolTip = QStringLiteral("Save results every N LTS iterations.");
    else if (p.steady)
        c.intervalToolTip = QStringLiteral("Steady results are saved by iteration count.");
    else if (adaptive)
        c.intervalToolTip = QStringLiteral(
            "Save every N nominal time steps. Transient results are saved at exact physical-time "
            "intervals of N × Time step, even if the solver takes smaller adaptive steps. For "
            "example: Time step 0.01 s and Save every 1 saves every 0.01 s.");
    else
        c.intervalToolTip = QStringLiteral(
            "Save results every N fixed time steps. The physical output interval is N × Time "
            "step.");
    return c;
}

RunTexts runDefaults(const RunPhysics& p, const RunTexts& texts)
{
    RunTexts out = texts;
    const std::optional<double> step = numberOf(texts.timeStep);
    // Accepts steps above 0 and up to 1e-05: 5e-06 is kept, while 0.1, 0, a negative number or
    // unreadable text is replaced by 1e-05.
    const bool stepFitsHighSpeed = step && *step > 0.0 && *step <= highSpeedStep;
    if (!p.steady && p.highSpeed) {
        if (!stepFitsHighSpeed)
            out.timeStep = runNumberText(highSpeedStep);
    } else if (p.steady && p.highSpeed) {
        bool ok = false;
        const int iterations = texts.iterations.trimmed().toInt(&ok);
        // Here 20000 is a minimum and not just a default: 5000 is raised to it, 50000 stays.
        if (!ok || iterations < 20000)
            out.iterations = QStringLiteral("20000");
        if (!stepFitsHighSpeed)
            out.timeStep = runNumberText(highSpeedStep);
    } else if (p.steady && p.gasMixture) {
        // Only an empty field or one of the listed default counts is replaced, so a typed 500
        // survives.
        const QString iterations = texts.iterations.trimmed();
        if (iterations.isEmpty() || iterations == QLatin1String("10") ||
            iterations == QLatin1String("10000") || iterations == QLatin1String("20000"))
            out.iterations = QStringLiteral("1000");
        // The comparison is on text, so "0.1" becomes 0.01 but "0.10" counts as the user's own
        // entry.
        const QString stepText = texts.timeStep.trimmed();
        if (stepText.isEmpty() || stepText == QLatin1String("0.1") ||
            stepText == runNumberText(highSpeedStep))
            out.timeStep = runNumberText(0.01);
    }
    // Plain steady runs and transient runs without high speed reach this point with both texts
    // unchanged.
    return out;
}

namespace {
QString steadyIterationsDefault(bool highSpeed, bool gasMixture)
{
    // High speed is tested first and wins when the mixture flag is set too.
    return highSpeed    ? QStringLiteral("20000")
           : gasMixture ? QStringLiteral("1000")
                        : QStringLiteral("10000");
}
}  // namespace

QString iterationsAfterSteady(const QString& text, bool highSpeed, bool gasMixture)
{
    // 10 is the count that iterationsAfterTransient fills in per time step, far too few for a
    // whole steady run, so it is swapped for the steady default.
    if (text.trimmed() != QLatin1String("10"))
        return text;
    return steadyIterationsDefault(highSpeed, gasMixture);
}

QString iterationsBackToSteady(const QString& steadyText, bool highSpeed, bool gasMixture)
{
    // An empty text means there is no earlier steady count to return to. A remembered 3000 comes
    // back as 3000, and a remembered 10 is still replaced by the default.
    if (steadyText.trimmed().isEmpty())
        return steadyIterationsDefault(highSpeed, gasMixture);
    return iterationsAfterSteady(steadyText, highSpeed, gasMixture);
}

QString iterationsAfterTransient(const QString& text, bool gasMixture)
{
    const QString trimmed = text.trimmed();
    // A whole-run default would otherwise be repeated in every time step. 10000 becomes 10, while
    // an entry such as 250 is kept.
    if (trimmed.isEmpty() || trimmed == QLatin1String("10000") ||
        trimmed == QLatin1String("20000") || (trimmed == QLatin1String("1000") && !gasMixture))
        return QStringLiteral("10");
    return text;
}

QString twoPhaseIterationsPerStep(const QString& text)
{
    const QString trimmed = text.trimmed();
    // 10 belongs to the list because iterationsAfterTransient may have just put it there: 10000
    // turns into 10 and then into 1. A typed 25 stays.
    if (trimmed.isEmpty() || trimmed == QLatin1String("10") || trimmed == QLatin1String("1000") ||
        trimmed == QLatin1String("10000") || trimmed == QLatin1String("20000"))
        return QStringLiteral("1");
    return text;
}

int iterationsOfText(const QString& text)
{
    // Text that is no whole number, such as "12.5" or an empty field, gives 0.
    return text.trimmed().toInt();
}

double decimalOfText(const QString& text)
{
    return text.trimmed().toDouble();
}

int writeIntervalOfText(const QString& text)
{
    const int value = text.trimmed().toInt();
    // Zero, negative and unreadable entries all become 1, so the interval is at least one step.
    return value < 2 ? 1 : value;
}

int coreCountOfText(const QString& text)
{
    // Read as a decimal so that "4.0" is accepted and "4.9" gives 4; toInt would turn both into 0.
    const double value = text.trimmed().toDouble();
    // Must precede the cast, because converting a double outside the range of int is undefined in
    // C++. Infinity and NaN are caught here too.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0)
        return 0;
    return int(std::trunc(value));
}

QString runNumberText(double value)
{
    // Up to 12 significant digits without trailing zeros, so 0.01 gives "0.01" and 0.00001 gives
    // "1e-05". runDefaults compares field text with this output, so a change of format would also
    // change which steps it recognises as defaults.
    return QString::number(value, 'g', 12);
}
