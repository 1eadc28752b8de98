/*
 * Turns a stability preset into time-step limits and edits them into the case's existing
 * dictionaries, leaving the rest of the text as it is. The preset name is first reduced to one of
 * three canonical names, which pick a row of limits; the solver named in controlDict then decides
 * which of them apply. interFoam takes a path of its own that also edits fvSolution, sonicFoam
 * gets step sizes besides the Courant limit, and the others get maxCo alone. Edits are made on a
 * string in memory and saved as a whole, so text positions hold only until the next change.
 */
#include "base/logger.h"
#include "setup/model/casetext.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

// Letter case and outer spaces do not matter, and a few other spellings are accepted. Unknown or
// empty text falls back to Standard, so callers always get one of three names and can compare
// exactly.
QString normalizeStabilityPreset(const QString& preset)
{
    const QString p = preset.trimmed();
    auto is = [&](const char* name) { return p.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Conservative") || is("Stable"))
        return QStringLiteral("Conservative");
    if (is("Aggressive") || is("Aggresive") || is("Fast"))
        return QStringLiteral("Aggressive");
    return QStringLiteral("Standard");
}

namespace {

// One preset's limits. The sonic values serve sonicFoam, reactingMaxCo a case with active
// combustion, and maxCo the rest; sasCap is an upper bound laid over whichever of these was
// chosen.
struct GeneralRow {
    double maxCo, sonicMaxCo, sonicStep, reactingMaxCo, sasCap;
};

GeneralRow generalRow(const QString& canonical)
{
    if (canonical == QLatin1String("Conservative"))
        return {1, 0.2, 1e-05, 0.1, 0.25};
    if (canonical == QLatin1String("Aggressive"))
        return {3, 1, 0.0001, 0.5, 0.75};
    return {2, 0.5, 5e-05, 0.2, 0.5};
}

// "key number;" with its line start, indentation and separator as captures 1 to 3 and the
// number as capture 4.
QRegularExpression numberEntry(const char* key)
{
    // The key must be the first thing on its line and its value a plain number, so an entry behind
    // // or one set by a $ macro does not match.
    return QRegularExpression(
        QStringLiteral("(^|\\n)(\\s*)") + QLatin1String(key) +
            QStringLiteral("(\\s+)([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)\\s*;"),
        QRegularExpression::MultilineOption);
}

QString withValue(const QRegularExpressionMatch& m, const char* key, const QString& value)
{
    return m.captured(1) + m.captured(2) + QLatin1String(key) + m.captured(3) + value +
           QLatin1Char(';');
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the old dictionary whole.
bool saveText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// The two-phase solver: Courant limits of the flow and of the interface, in both dictionaries.
void patchInterFoam(const QString& caseFolder, QString text, const QString& canonical)
{
    const double maxCo = canonical == QLatin1String("Conservative") ? 0.25
                         : canonical == QLatin1String("Aggressive") ? 0.75
                                                                     : 0.5;
    const double maxAlphaCo = canonical == QLatin1String("Conservative") ? 0.1
                              : canonical == QLatin1String("Aggressive") ? 0.5
                                                                          : 0.25;
    const QList<QPair<QString, double>> limits = {{QStringLiteral("maxCo"), maxCo},
                                                  {QStringLiteral("maxAlphaCo"), maxAlphaCo}};
    // A limit missing from controlDict is appended at its end, whereas in fvSolution below only
    // limits already present are changed.
    for (const auto& [key, value] : limits) {
        const QString entry = key + QLatin1Char(' ') + formatGeneral(value, 8) + QLatin1Char(';');
        const QRegularExpression line(QStringLiteral("(^|\\n)(\\s*)") + key +
                                      QStringLiteral("\\s+[^;]+;"));
        if (text.contains(line))
            text.replace(line, QStringLiteral("\\1\\2") + entry);
        else
            text += QLatin1Char('\n') + entry + QLatin1Char('\n');
    }
    saveText(caseFolder + QStringLiteral("/system/controlDict"), text);
    const QString solutionPath = caseFolder + QStringLiteral("/system/fvSolution");
    QString solution;
    if (!readUtf8File(solutionPath, &solution))
        return;
    for (const auto& [key, value] : limits)
        solution.replace(QRegularExpression(QStringLiteral("\\b") + key + QStringLiteral("\\s+[^;]+;")),
                         key + QLatin1Char(' ') + formatGeneral(value, 8) + QLatin1Char(';'));
    saveText(solutionPath, solution);
}

}  // namespace

void Solver::patchControlDict(const QString& preset)
{
    // The output thread may be setting the stop entry of the same file.
    const auto state = hold(outputStateMutex_);
    const QString& c = caseFolder_;
    // Runs before controlDict is read, so that a change it makes there is part of the text patched
    // below and is not overwritten by it.
    if (!steady_ || usesKOmegaSSTSAS(c))
        alignTransientOutput(c, projectFolder_);
    const QString path = c + QStringLiteral("/system/controlDict");
    QString text;
    if (!readUtf8File(path, &text)) {
        Logger::instance().log(1, QStringLiteral("WARN_CD"), QStringLiteral("Cannot open controlDict: ") + path);
        return;
    }
    const QString canonical = normalizeStabilityPreset(preset);
    // Switches are looked up in this copy, so that an entry that is commented out does not count.
    const QString blanked = blankCommentsAndStrings(text);
    const QString adjustable =
        findTopLevelEntry(blanked, QStringLiteral("adjustTimeStep")).captured(1).trimmed();
    // A missing adjustTimeStep gives empty text, which is none of these words, so the patch goes
    // on.
    if (adjustable == QLatin1String("no") || adjustable == QLatin1String("off") ||
        adjustable == QLatin1String("false") || adjustable == QLatin1String("0")) {
        // A fixed step is patched only under local time stepping, where maxCo still rules.
        QString schemes;
        static const QRegularExpression localEuler(QStringLiteral("\\bdefault\\s+localEuler\\s*;"));
        if (!readUtf8File(c + QStringLiteral("/system/fvSchemes"), &schemes) ||
            !blankCommentsAndStrings(schemes).contains(localEuler))
            return;
    }
    const bool sas = usesKOmegaSSTSAS(c);
    const bool runTimeWrite = findTopLevelEntry(blanked, QStringLiteral("writeControl"))
                                  .captured(1)
                                  .trimmed() == QLatin1String("adjustableRunTime");
    static const QRegularExpression interFoam(QStringLiteral("\\bapplication\\s+interFoam\\s*;"));
    if (text.contains(interFoam)) {
        patchInterFoam(c, text, canonical);
        return;
    }

    static const QRegularExpression sonicApp(
        QStringLiteral("(^|\\n)\\s*application\\s+sonicFoam\\s*;"), QRegularExpression::MultilineOption);
    const bool sonic = text.contains(sonicApp);
    const GeneralRow row = generalRow(canonical);
    // Order matters here: the solver picks the base value, combustion replaces it except under
    // sonicFoam, and the SAS cap comes last so that it bounds either. Aggressive with SAS gives
    // min(3, 0.75) = 0.75, but with combustion as well min(0.5, 0.75) = 0.5.
    double maxCo = sonic ? row.sonicMaxCo : row.maxCo;
    const double presetStep = sonic ? row.sonicStep : 0.0;
    const QString app = applicationFromControlDict(c);
    const bool reacting = isReactingMixtureCase(c) || app == QLatin1String("rhoReactingFoam") ||
                          app == QLatin1String("reactingFoam");
    if (!sonic && reacting && isCombustionActive(c))
        maxCo = row.reactingMaxCo;
    if (sas)
        maxCo = std::min(maxCo, row.sasCap);

    static const QRegularExpression maxCoEntry = numberEntry("maxCo");
    static const QRegularExpression adjustYes(
        QStringLiteral("(^|\\n)(\\s*)adjustTimeStep(\\s+)yes\\s*;"), QRegularExpression::MultilineOption);
    const QString maxCoText = formatGeneral(maxCo, 6);
    // maxCo is settled before the step sizes, because a missing maxDeltaT is later placed right
    // after it.
    if (text.contains(maxCoEntry)) {
        text.replace(maxCoEntry, QStringLiteral("\\1\\2maxCo\\3") + maxCoText + QLatin1Char(';'));
    } else {
        const QRegularExpressionMatch yes = adjustYes.match(text);
        if (!yes.hasMatch()) {
            // A steady run that steps by iterations has no Courant limit to set: nothing is
            // missing, so nothing is told.
            if (!(steady_ && adjustable.isEmpty()))
                Logger::instance().log(
                    1, QStringLiteral("WARN_CD"),
                    QStringLiteral("controlDict has no adjustable time-step block to patch."));
            return;
        }
        // Captures 1 and 2 carry the line break and indentation of the adjustTimeStep line, so the
        // new entry gets a line of its own in the same layout.
        text.insert(int(yes.capturedEnd()),
                    yes.captured(1) + yes.captured(2) + QStringLiteral("maxCo") + yes.captured(3) +
                        maxCoText + QLatin1Char(';'));
    }

    if (sonic && !sas) {
        static const QRegularExpression deltaTEntry = numberEntry("deltaT");
        static const QRegularExpression endTimeEntry = numberEntry("endTime");
        static const QRegularExpression maxDeltaTEntry = numberEntry("maxDeltaT");
        // These matches hold positions in the text as it is now; it must not change until
        // applyReplacements has used them.
        const QRegularExpressionMatch dtMatch = deltaTEntry.match(text);
        const QRegularExpressionMatch endMatch = endTimeEntry.match(text);
        const QRegularExpressionMatch maxMatch = maxDeltaTEntry.match(text);
        bool dtOk = false, endOk = false, maxOk = false;
        const double dt = dtMatch.hasMatch() ? QLocale::c().toDouble(dtMatch.captured(4), &dtOk) : 0.0;
        const double end = endMatch.hasMatch() ? QLocale::c().toDouble(endMatch.captured(4), &endOk) : 0.0;
        const double max = maxMatch.hasMatch() ? QLocale::c().toDouble(maxMatch.captured(4), &maxOk) : 0.0;
        // A step already finer than 1e-05 is kept, anything else takes the preset's: under
        // Standard 2e-06 stays, while 0.001 becomes 5e-05. A missing or unreadable deltaT also
        // counts as the preset's step.
        double newDeltaT = dtOk && dt > 0 && dt < 1e-05 ? dt : presetStep;
        // With adjustableRunTime the output falls on multiples of writeInterval, so the step is
        // fitted to that interval; an interval that is not a number is passed on as 0.
        if (runTimeWrite) {
            bool ok = false;
            const double interval = QLocale::c().toDouble(
                findTopLevelEntry(blankCommentsAndStrings(text), QStringLiteral("writeInterval"))
                    .captured(1)
                    .trimmed(),
                &ok);
            newDeltaT = alignStepToInterval(newDeltaT, ok ? interval : 0.0);
        }
        const double newMaxDeltaT = maxOk && max > 0 && max < 1e-05 ? max : presetStep;
        // Later entries first, so the positions of earlier matches stay valid.
        QList<TextReplacement> edits;
        auto replaceEntry = [&](const QRegularExpressionMatch& m, const char* key, const QString& value) {
            edits.append({int(m.capturedStart()), int(m.capturedLength()), withValue(m, key, value)});
        };
        // Written with 16 digits, more than the other entries, so that rounding does not undo the
        // fit to the write interval.
        if (dtMatch.hasMatch())
            replaceEntry(dtMatch, "deltaT", formatGeneral(newDeltaT, 16));
        // Keeps the number of steps of a steady run when its step changes: deltaT 1 with endTime
        // 2000 is 2000 steps, so a new step of 5e-05 moves endTime to 0.1. Left alone, endTime
        // would ask for 40 million steps.
        if (steady_ && !runTimeWrite && dtOk && endOk && dt > 0 && end > 0)
            replaceEntry(endMatch, "endTime", formatGeneral(newDeltaT * (end / dt), 12));
        if (maxMatch.hasMatch())
            replaceEntry(maxMatch, "maxDeltaT", formatGeneral(newMaxDeltaT, 12));
        applyReplacements(text, edits);
        // Matched afresh, because the replacements may have moved the maxCo entry. With no old
        // value to keep, the inserted maxDeltaT is the preset's step.
        if (!maxMatch.hasMatch()) {
            const QRegularExpressionMatch co = maxCoEntry.match(text);
            if (co.hasMatch())
                text.insert(int(co.capturedEnd()), co.captured(1) + co.captured(2) +
                                                       QStringLiteral("maxDeltaT") + co.captured(3) +
                                                       formatGeneral(newMaxDeltaT, 12) + QLatin1Char(';'));
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Logger::instance().log(2, QStringLiteral("ERR_CD"),
                               QStringLiteral("Failed to open controlDict for writing: ") + path);
        return;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        Logger::instance().log(2, QStringLiteral("ERR_CD"), QStringLiteral("Failed to commit controlDict: ") + path);
        return;
    }
    // The log gives the preset as it was passed in, so "Fast" appears here although the Aggressive
    // row was used.
    Logger::instance().log(0, QString(),
                           (sonic ? QStringLiteral("controlDict patched (deltaT/maxCo/maxDeltaT) using preset: ")
                                  : QStringLiteral("controlDict patched (maxCo) using preset: ")) +
                               preset);
}

// Each patcher gets the name as given; patchControlDict normalizes it itself. The closing log line
// states which preset was asked for and appears even when patchControlDict returned early without
// a change.
void Solver::setStabilityControl(const QString& stability)
{
    patchFvSolution(stability);
    patchFvSchemes(stability);
    patchControlDict(stability);
    Logger::instance().log(0, QString(), QStringLiteral("Stability preset: ") + stability);
}
