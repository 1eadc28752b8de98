/*
 * Turns residuals, tolerances and flow totals into what the progress bar and the balance read-outs
 * show. Tolerances start from built-in defaults, are overridden from the case's fvSolution text
 * and reach smartProgress through its rules argument. There the caller's state supplies the first
 * and latest residuals, and the function itself writes back only the predicted total, so the same
 * state has to be passed through a whole run. The flow and heat functions keep no state and use
 * NaN for "no meaningful ratio".
 */
#include "solver/stage/progressmath.h"

#include "solver/stage/chartmath.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::solution {

ProgressView busyProgress()
{
    return {0, 0, 0, QStringLiteral("Running...")};
}

ProgressView endedProgress()
{
    return {0, 100, 100, QStringLiteral("100%")};
}

ProgressView fractionProgress(double fraction, const QString& format)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The cap matters from 0.995 on: 0.996 rounds to 100 and is shown as 99.
    return {0, 100, std::min(int(std::lround(100.0 * f)), 99), format};
}

QHash<QString, double> defaultResidualTolerances()
{
    return {{QStringLiteral("p"), 5e-4},       {QStringLiteral("p_rgh"), 5e-4},
            {QStringLiteral("U"), 1e-4},       {QStringLiteral("k"), 5e-4},
            {QStringLiteral("omega"), 5e-4},   {QStringLiteral("epsilon"), 5e-4},
            {QStringLiteral("T"), 5e-4},       {QStringLiteral("h"), 5e-4},
            {QStringLiteral("solid_T"), 5e-4}, {QStringLiteral("solid_h"), 5e-4}};
}

namespace {

// The text strictly between the braces of the first residualControl block; empty without one.
QString residualControlBlock(const QString& text)
{
    const qsizetype key = text.indexOf(QLatin1String("residualControl"));
    if (key < 0)
        return {};
    const qsizetype open = text.indexOf(QLatin1Char('{'), key);
    if (open < 0)
        return {};
    // Counting depth keeps the braces of sub-dictionaries inside the block: in "{ U { tolerance
    // 1e-4; } }" the first closing brace only brings the depth back to 1. A block that is never
    // closed yields empty text, and with it the defaults.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('{'))
            ++depth;
        else if (text.at(i) == QLatin1Char('}') && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    return {};
}

bool capturedNumber(const QRegularExpression& re, const QString& block, double* value)
{
    const QRegularExpressionMatch m = re.match(block);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    if (ok)
        *value = v;
    return ok;
}

}  // namespace

QHash<QString, double> residualControlTolerances(const QString& fvSolutionText)
{
    QHash<QString, double> table = defaultResidualTolerances();
    const QString block = residualControlBlock(fvSolutionText);
    if (block.trimmed().isEmpty())
        return table;
    static const QString number = QStringLiteral("([0-9eE+\\-.]+)");
    for (auto it = table.begin(); it != table.end(); ++it) {
        // The underscore is a word character, so \b keeps "p" from matching inside "p_rgh" and "T"
        // inside "solid_T".
        const QString name = QRegularExpression::escape(it.key());
        // [^}]* holds the search inside this variable's own sub-dictionary, so the tolerance of a
        // later one is not picked up.
        const QRegularExpression nested(
            QStringLiteral("\\b%1\\b\\s*\\{[^}]*\\btolerance\\s+%2\\s*;").arg(name, number),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpression plain(QStringLiteral("\\b%1\\b\\s+%2\\s*;").arg(name, number),
                                       QRegularExpression::DotMatchesEverythingOption);
        double value = 0.0;
        // A sub-dictionary that matches but holds an unreadable number keeps the default; the
        // plain form is not tried then.
        if (nested.match(block).hasMatch()) {
            if (capturedNumber(nested, block, &value))
                it.value() = value;
        } else if (capturedNumber(plain, block, &value)) {
            it.value() = value;
        }
    }
    // The loop above cannot see this entry: in the quoted key each name is followed by "|" or ")",
    // not by a blank or a brace.
    static const QRegularExpression turbulence(
        QStringLiteral("\"\\(k\\|epsilon\\|omega\\)\"\\s+%1\\s*;").arg(number));
    double value = 0.0;
    if (capturedNumber(turbulence, block, &value))
        for (const char* name : {"k", "omega", "epsilon"})
            table.insert(QString::fromLatin1(name), value);
    return table;
}

QHash<QString, double> readResidualControlTolerances(const QString& caseFolder)
{
    QFile file(caseFolder + QStringLiteral("/system/fvSolution"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return defaultResidualTolerances();
    QStringDecoder utf8(QStringDecoder::Utf8);
    return residualControlTolerances(utf8(file.readAll()));
}

const QHash<QString, double>& ToleranceCache::tolerances(const QString& caseFolder)
{
    const QString path = caseFolder + QStringLiteral("/system/fvSolution");
    // Taken before the file is read: should the file change in between, the stored identity is the
    // older one and the next call reads again. A file without an identity compares equal to itself
    // as well, so the defaults stay cached until one turns up. The returned reference is to the
    // cached table, whose content a later call may replace.
    const std::optional<FileIdentity> identity = regularFileIdentity(path);
    if (!valid_ || path != path_ || identity != identity_) {
        table_ = readResidualControlTolerances(caseFolder);
        path_ = path;
        identity_ = identity;
        valid_ = true;
    }
    return table_;
}

double residualTolerance(const SmartProgressRules& rules, const QString& displayName)
{
    const QString raw = residualRawName(displayName);
    // Comes before the table lookup, so in thermal mode an fvSolution entry for U has no effect.
    if (rules.thermalMode && raw == QLatin1String("U"))
        return 0.002;
    double t = rules.tolerances.value(raw, rules.defaultTolerance);
    // Conjugate runs tighten temperature and enthalpy: a table value of 5e-4 becomes 1e-6, while
    // 1e-8 stays.
    if (rules.conjugate &&
        (raw == QLatin1String("T") || raw == QLatin1String("h") ||
         raw == QLatin1String("solid_T") || raw == QLatin1String("solid_h")))
        t = std::min(t, 1e-6);
    // Keeps the result above zero, since smartProgress takes its logarithm.
    return std::max(t, 1e-300);
}

namespace {

// Judged only when the run has a latest residual for them; pressure and velocity are required
// instead.
const char* const kOptionalVariables[] = {"T", "solid_h", "solid_T", "k", "omega", "epsilon"};

// A variable without a latest residual counts as not converged.
bool converged(const SmartProgressRules& rules, const SmartProgressState& state,
               const QString& name)
{
    const auto latest = state.latest.constFind(name);
    return latest != state.latest.constEnd() && residualTolerance(rules, name) >= *latest;
}

}  // namespace

SmartProgressResult smartProgress(int i, SmartProgressState& state,
                                  const SmartProgressRules& rules,
                                  const QMap<QString, double>* row, const QStringList& variables)
{
    SmartProgressResult result{busyProgress(), false};
    if (i <= 0)
        return result;
    const auto holds = [&state](const QString& name) {
        return state.first.contains(name) || state.latest.contains(name);
    };
    // p_rgh wins when the state holds both pressures.
    QString pressure;
    if (holds(QStringLiteral("p_rgh")))
        pressure = QStringLiteral("p_rgh");
    else if (holds(QStringLiteral("p")))
        pressure = QStringLiteral("p");
    const QString velocity = QStringLiteral("U");
    if (pressure.isEmpty() || !state.latest.contains(pressure) || !state.latest.contains(velocity))
        return result;

    bool variablesPass = converged(rules, state, pressure) && converged(rules, state, velocity);
    for (const char* name : kOptionalVariables) {
        const QString n = QString::fromLatin1(name);
        if (state.latest.contains(n) && !converged(rules, state, n))
            variablesPass = false;
    }
    // The first iteration never passes. The row must hold every name of the history, and each of
    // its values must be within tolerance.
    bool iterationPass = i > 1 && row && !row->isEmpty();
    if (iterationPass) {
        for (const QString& name : variables)
            if (!row->contains(name))
                iterationPass = false;
        for (auto it = row->constBegin(); iterationPass && it != row->constEnd(); ++it)
            if (it.value() > residualTolerance(rules, it.key()))
                iterationPass = false;
    }
    // Thermal runs skip only the per-iteration test: every variable must still have reached
    // its tolerance, or a run would be stopped at an iteration limit with nothing converged.
    const bool testsPass = variablesPass && (rules.thermalMode || iterationPass);
    if (testsPass && rules.stopAllowed && i >= rules.minimumIteration) {
        result.view = {0, 100, 99, QStringLiteral("99%")};
        // A prediction of 0 means none so far, so the current iteration becomes the total; an
        // existing one is only lowered.
        state.predictedTotal = state.predictedTotal > 0 ? std::min(i, state.predictedTotal) : i;
        result.converged = true;
        return result;
    }

    double estimate = 0.0;
    bool hasEstimate = false;
    // Assumes each residual falls along a straight line in log scale and raises the estimate to
    // the iteration where the slowest one meets its tolerance. With r0 = 1, rN = 1e-2 at i = 100
    // and t = 1e-4, the rate is 0.02 decades per iteration and the estimate 4 / 0.02 = 200.
    const auto extend = [&](const QString& name) {
        if (!state.first.contains(name) || !state.latest.contains(name))
            return;
        const double t = residualTolerance(rules, name);
        const double r0 = std::max(state.first.value(name), 1e-300);
        const double rN = std::max(state.latest.value(name), 1e-300);
        if (t >= rN) {
            hasEstimate = true;
            estimate = std::max(estimate, double(i));
            return;
        }
        const double rate = (std::log10(r0) - std::log10(rN)) / i;
        // A flat or growing residual never reaches its tolerance on this line, and dividing by its
        // rate would give a useless or negative count.
        if (rate <= 1e-9)
            return;
        estimate = std::max(estimate, (std::log10(r0) - std::log10(t)) / rate);
        hasEstimate = true;
    };
    extend(pressure);
    extend(velocity);
    for (const char* name : kOptionalVariables)
        if (state.latest.contains(QString::fromLatin1(name)))
            extend(QString::fromLatin1(name));
    if (!hasEstimate || estimate <= 0)
        return result;
    const double rounded = std::ceil(estimate);
    int n = rounded > double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::min()
                                                              : int(rounded);
    // Leaves at least five iterations to go, so at i = 100 with every residual within tolerance
    // the bar shows 95, not the end.
    n = std::max(n, i + 5);
    if (n <= 0)
        return result;
    // The prediction rises at once but falls slowly. From 400 with n = 200 it becomes 0.2 * 200 +
    // 0.8 * 400 = 360; from 200 with n = 300 the blend gives 220, and n wins with 300.
    if (state.predictedTotal == 0)
        state.predictedTotal = n;
    else
        state.predictedTotal =
            std::max({int(std::trunc(0.2 * n + 0.8 * state.predictedTotal)), n, i});
    const double percent = 100.0 * i / std::max(state.predictedTotal, i);
    result.view = {0, 100, std::min(int(std::lround(percent)), 99), QStringLiteral("%p%")};
    return result;
}

double flowImbalance(double inflow, double outflow)
{
    if (!std::isfinite(inflow) || !std::isfinite(outflow))
        return std::numeric_limits<double>::quiet_NaN();
    if (inflow <= 1e-16)
        return 0.0;
    const double fraction = (inflow - outflow) / inflow;
    // Finite flows can still overflow: 1e300 out against 1e-10 in exceeds the range of a double
    // and becomes NaN here.
    return std::isfinite(fraction) ? fraction : std::numeric_limits<double>::quiet_NaN();
}

QString imbalanceText(double fraction)
{
    const double percent = 100.0 * fraction;
    if (!std::isfinite(percent))
        return QStringLiteral("N/A");
    // Fixed-point, up to a size that fits the field: an outflow of 1e300 against a tiny inflow
    // would otherwise print some three hundred digits.
    return QString::number(percent, std::abs(percent) < 1e6 ? 'f' : 'e', 2) + QStringLiteral("  %");
}

double faceFluxToMassFlow(const QString& application, double density)
{
    const QString name = application.trimmed().toLower();
    // Prefixes are in lower case because the name was lowered above. The Boussinesq solvers share
    // the "buoyant" prefix and have to be taken out again.
    const bool massFlux = name.startsWith(QLatin1String("rho")) ||
                          name.startsWith(QLatin1String("sonic")) ||
                          name.startsWith(QLatin1String("chtmultiregion")) ||
                          name.startsWith(QLatin1String("reacting")) ||
                          (name.startsWith(QLatin1String("buoyant")) &&
                           !name.startsWith(QLatin1String("buoyantboussinesq")));
    if (massFlux)
        return 1.0;
    return density > 0.0 && std::isfinite(density) ? density : 1.225;
}

QString imbalanceColour(double fraction)
{
    // The sign is dropped, so -0.02 is orange, as is exactly 0.01. NaN fails both comparisons and
    // ends up red.
    const double a = std::abs(fraction);
    return a < 0.01 ? QStringLiteral("green") : a < 0.03 ? QStringLiteral("orange")
                                                         : QStringLiteral("red");
}

double heatImbalance(bool heatTransfer, double heatIn, double heatOut, double storage,
                     double time, const QString& reason)
{
    // Falls back to the outgoing heat when next to nothing comes in: 0 in and 50 out give -1.
    // Storage and time need only be finite; they do not enter the ratio.
    const double d = heatIn > 1e-12 ? heatIn : heatOut;
    if (heatTransfer && reason.isEmpty() && std::isfinite(heatIn) && std::isfinite(heatOut) &&
        std::isfinite(storage) && std::isfinite(time) && heatIn >= 0 && heatOut >= 0 &&
        d > 1e-12)
        return (heatIn - heatOut) / d;
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace vrix::solution
