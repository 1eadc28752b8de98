/*
 * Rewrites the numbers in a case's residualControl blocks to match a preset, and works out which
 * residual each monitored field has to reach. Both jobs find the numbers through
 * forEachResidualValue, on text whose comments are blanked so that commented-out entries don't
 * count. The solver method patches the files first and collects the targets afterwards, so the
 * targets come from what the files then say. The preset's own numbers serve as targets only for a
 * file that declares none.
 */
#include "base/logger.h"
#include "setup/model/casetext.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <functional>

namespace {

// An anchored pattern made of a quoted name's inside; invalid when the name is no pattern.
QRegularExpression quotedPattern(const QString& name)
{
    // An unclosed group never compiles, so isValid() is false and the callers pass the name over.
    if (name.size() < 2)
        return QRegularExpression(QStringLiteral("("));
    // The outer quotes are cut off and both ends anchored: "(k|epsilon)" matches k but not kl.
    return QRegularExpression(QRegularExpression::anchoredPattern(name.mid(1, name.size() - 2)));
}

bool matchesAny(const QRegularExpression& pattern, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (pattern.match(QLatin1String(name)).hasMatch())
            return true;
    return false;
}

double numberOf(const QString& text, bool* ok)
{
    // The C locale keeps the decimal point a point, whatever the user's language settings are.
    return QLocale::c().toDouble(text.trimmed(), ok);
}

}  // namespace

TolerancePreset tolerancePreset(const QString& preset)
{
    const QString p = preset.trimmed();
    if (p.compare(QLatin1String("Strict"), Qt::CaseInsensitive) == 0 ||
        p.compare(QLatin1String("Stable"), Qt::CaseInsensitive) == 0)
        return {0.0001, 0.0001, 5e-05, 1e-06, 0.0001, 0.0001, 1e-06};
    if (p.compare(QLatin1String("Fast"), Qt::CaseInsensitive) == 0)
        return {0.001, 0.001, 0.0005, 1e-05, 0.001, 0.001, 1e-06};
    // Any other name, an empty one included, gets the default values of the struct.
    return {};
}

double toleranceForField(const QString& fieldName, const TolerancePreset& t)
{
    QString name = fieldName;
    // A solid region's field shares the tolerance of its plain name: solid_h is looked up as h.
    if (name.startsWith(QLatin1String("solid_")))
        name = name.mid(6);
    if (name == QLatin1String("p"))
        return t.p;
    if (name == QLatin1String("p_rgh"))
        return t.p_rgh;
    if (name == QLatin1String("U"))
        return t.U;
    if (name == QLatin1String("T") || name == QLatin1String("h") || name == QLatin1String("e") ||
        name == QLatin1String("he"))
        return t.energy;
    if (name == QLatin1String("k") || name == QLatin1String("omega") ||
        name == QLatin1String("epsilon"))
        return t.turbulence;
    if (name == QLatin1String("G"))
        return t.G;
    // A quoted name is a pattern that may cover several fields but gets one tolerance. Energy
    // names are tried first, so "(h|k)" gets the energy value; a pattern that matches neither
    // group falls through to the value for other fields.
    if (name.startsWith(QLatin1Char('"'))) {
        const QRegularExpression pattern = quotedPattern(name);
        if (!pattern.isValid())
            return t.other;
        if (matchesAny(pattern, {"T", "h", "e", "he"}))
            return t.energy;
        if (matchesAny(pattern, {"k", "omega", "epsilon"}))
            return t.turbulence;
    }
    return t.other;
}

// Looks exactly one level below the top, as in SIMPLE { residualControl { ... } }; a block at the
// top or nested deeper is not found. The pairs are offsets into the given text, so they hold only
// until that text is edited.
QList<QPair<int, int>> findResidualControlBlocks(const QString& text)
{
    QList<QPair<int, int>> blocks;
    for (const DictionaryEntry& top : scanDictionaryEntries(text, 0, int(text.size()))) {
        if (!top.isBlock)
            continue;
        for (const DictionaryEntry& inner : scanDictionaryEntries(text, top.start, top.end))
            if (inner.isBlock && (inner.name == QLatin1String("residualControl") ||
                                  inner.name == QLatin1String("vrixResidualControl")))
                blocks.append({inner.start, inner.end});
    }
    return blocks;
}

namespace {

// Every numeric residual value of the residual blocks of a blanked text: the entry it belongs
// to, the value's entry (a plain value or a block's tolerance) and the number.
void forEachResidualValue(
    const QString& blanked,
    const std::function<void(const DictionaryEntry&, const DictionaryEntry&, double)>& visit)
{
    for (const auto& [start, end] : findResidualControlBlocks(blanked)) {
        for (const DictionaryEntry& entry : scanDictionaryEntries(blanked, start, end)) {
            const DictionaryEntry value = residualValueEntry(blanked, entry);
            bool ok = false;
            // An entry without a value comes back with an empty name; ok then stays false and the
            // entry is skipped.
            const double number =
                value.name.isEmpty() ? 0.0 : numberOf(blanked.mid(value.start, value.end - value.start), &ok);
            // A value that is no plain number, such as a $macro, is not visited and so stays as
            // written in the file.
            if (ok)
                visit(entry, value, number);
        }
    }
}

}  // namespace

// Positions are found in the blanked copy but applied to the original text, which relies on
// blanking to keep every character's offset. The result tells whether any numeric value was found,
// even if the new number equals the old one.
bool rewriteResidualControl(QString& text, const QString& preset)
{
    const QString blanked = blankComments(text);
    const TolerancePreset tolerances = tolerancePreset(preset);
    QList<TextReplacement> edits;
    forEachResidualValue(blanked, [&](const DictionaryEntry& entry, const DictionaryEntry& value, double) {
        int from = value.start, to = value.end;
        // Narrows the range to the number itself, so the spacing around it is kept.
        while (from < to && blanked.at(from).isSpace())
            ++from;
        while (to > from && blanked.at(to - 1).isSpace())
            --to;
        // The tolerance goes by the entry's name, not the value's: in p { tolerance 1e-3; } the
        // field is p.
        edits.append({from, to - from, formatGeneral(toleranceForField(entry.name, tolerances), 6)});
    });
    applyReplacements(text, edits);
    return !edits.isEmpty();
}

bool patchResidualControlFile(const QString& path, const QString& preset)
{
    // Read before the write, since committing gives the file a new time and touchForReread needs
    // the old one.
    const QDateTime previous = QFileInfo(path).lastModified();
    QString text;
    if (!readUtf8File(path, &text)) {
        Logger::instance().log(1, QStringLiteral("WARN_RC"),
                               QStringLiteral("Cannot open fvSolution: ") + path);
        return false;
    }
    // With nothing to change the file is not written at all and keeps its time.
    if (!rewriteResidualControl(text, preset))
        return false;
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure
    // leaves the old fvSolution whole. An error in write() also makes commit() fail, which is why
    // only commit() is checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Logger::instance().log(2, QStringLiteral("ERR_RC"),
                               QStringLiteral("Failed to open fvSolution for writing: ") + path);
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        Logger::instance().log(2, QStringLiteral("ERR_RC"),
                               QStringLiteral("Failed to commit fvSolution: ") + path);
        return false;
    }
    touchForReread(path, previous);
    return true;
}

// Works in three steps: gather the declared values, decide which fields are monitored from the
// solvers block and the case's physics, then give each monitored field its target. A declared
// field that isn't monitored gets no target.
QMap<QString, double> residualTargetsOfFile(const QString& fvSolutionPath,
                                            const QString& caseFolder, const QString& preset)
{
    const QString blanked = readBlankedDictionary(fvSolutionPath);
    QMap<QString, double> declared;
    forEachResidualValue(blanked, [&](const DictionaryEntry& entry, const DictionaryEntry&, double v) {
        // Negative and non-finite values are dropped; when a name is declared twice, the later
        // value wins.
        if (std::isfinite(v) && v >= 0)
            declared[entry.name] = v;
    });

    QSet<QString> monitored;
    static const QRegularExpression diagonal(QStringLiteral("\\bsolver\\s+diagonal\\s*;"));
    // Without a solvers block the range stays empty, nothing is collected from it, and the
    // declared names are used further down.
    int solversStart = 0, solversEnd = 0;
    for (const DictionaryEntry& top : scanDictionaryEntries(blanked, 0, int(blanked.size()))) {
        if (top.isBlock && top.name == QLatin1String("solvers")) {
            solversStart = top.start;
            solversEnd = top.end;
            break;
        }
    }
    for (const DictionaryEntry& entry : scanDictionaryEntries(blanked, solversStart, solversEnd)) {
        // Names ending in Final hold the settings of a last corrector, not a field, and names
        // starting with $ are macros. A quoted "(U|k)Final" ends in a quote and passes this test,
        // but then matches none of the field names below.
        if (entry.name.endsWith(QLatin1String("Final")) || entry.name.startsWith(QLatin1Char('$')) ||
            blanked.mid(entry.start, entry.end - entry.start).contains(diagonal))
            continue;
        if (!entry.name.startsWith(QLatin1Char('"'))) {
            monitored.insert(entry.name);
            continue;
        }
        const QRegularExpression pattern = quotedPattern(entry.name);
        if (!pattern.isValid())
            continue;
        // A pattern can't be listed, only tested, so it is tried on the known field names:
        // "(U|k|epsilon)" adds U, k and epsilon. Other fields are monitored only when the solvers
        // block names them plainly.
        for (const char* field :
             {"p", "p_rgh", "U", "T", "h", "e", "he", "k", "epsilon", "omega", "G"})
            if (pattern.match(QLatin1String(field)).hasMatch())
                monitored.insert(QLatin1String(field));
    }
    // The fallback takes the plainly declared names. Of the quoted ones only this exact spelling
    // is expanded.
    if (monitored.isEmpty()) {
        for (auto it = declared.cbegin(); it != declared.cend(); ++it)
            if (!it.key().startsWith(QLatin1Char('"')))
                monitored.insert(it.key());
        if (declared.contains(QStringLiteral("\"(k|epsilon|omega)\"")))
            monitored.unite({QStringLiteral("k"), QStringLiteral("epsilon"), QStringLiteral("omega")});
    }

    // The folder of the file tells the region: system/fvSolution belongs to the main case, while
    // system/air/fvSolution leads to constant/air/thermophysicalProperties.
    const QString region = QFileInfo(fvSolutionPath).absoluteDir().dirName();
    const QString thermo = readBlankedDictionary(
        region == QLatin1String("system")
            ? caseFolder + QStringLiteral("/constant/thermophysicalProperties")
            : caseFolder + QStringLiteral("/constant/") + region +
                  QStringLiteral("/thermophysicalProperties"));
    static const QRegularExpression inert(QStringLiteral("\\binertSpecie\\s+([^;\\s]+)\\s*;"));
    const QRegularExpressionMatch inertMatch = inert.match(thermo);
    // The inert specie gets its fraction from what the others leave, not from an equation of its
    // own, so no residual would ever meet its target.
    if (inertMatch.hasMatch())
        monitored.remove(inertMatch.captured(1));

    const QString app = applicationFromControlDict(caseFolder);
    static const QRegularExpression internalEnergy(
        QStringLiteral("\\benergy\\s+sensibleInternalEnergy\\s*;"));
    // Only one energy variable is kept, because a solver solves for one of them. The application
    // or the thermo settings decide first; otherwise the first monitored name of h, he and T does.
    // If none applies, energy stays empty and nothing is removed.
    QString energy;
    if (app.startsWith(QLatin1String("buoyantBoussinesq")))
        energy = QStringLiteral("T");
    else if (app == QLatin1String("sonicFoam") || thermo.contains(internalEnergy))
        energy = QStringLiteral("e");
    else
        for (const char* name : {"h", "he", "T"})
            if (monitored.contains(QLatin1String(name))) {
                energy = QLatin1String(name);
                break;
            }
    if (!energy.isEmpty())
        for (const char* name : {"T", "h", "e", "he"})
            if (energy != QLatin1String(name))
                monitored.remove(QLatin1String(name));
    if (isReactingMixtureCase(caseFolder) || app == QLatin1String("rhoReactingFoam") ||
        app == QLatin1String("reactingFoam")) {
        monitored.remove(QStringLiteral("Yi"));
        monitored.remove(QStringLiteral("Ydefault"));
    }

    const TolerancePreset tolerances = tolerancePreset(preset);
    QMap<QString, double> targets;
    for (const QString& name : monitored) {
        // An exact name goes before any pattern that would match it too.
        if (declared.contains(name)) {
            targets[name] = declared.value(name);
            continue;
        }
        bool found = false;
        // Map order decides between several matching patterns, meaning the sorted order of their
        // text, not their order in the file.
        for (auto it = declared.cbegin(); it != declared.cend() && !found; ++it) {
            if (!it.key().startsWith(QLatin1Char('"')))
                continue;
            const QRegularExpression pattern = quotedPattern(it.key());
            if (pattern.isValid() && pattern.match(name).hasMatch()) {
                targets[name] = it.value();
                found = true;
            }
        }
        // The preset steps in only when the file declares no usable value. With p and U declared,
        // a monitored k that no pattern covers gets no target.
        if (!found && declared.isEmpty())
            targets[name] = toleranceForField(name, tolerances);
    }
    return targets;
}

// Main case fields keep their plain names and region fields get the folder in front, as in air/h.
// That is the form in which the residual slots build their qualified names, so both sides must
// change together.
QMap<QString, double> collectResidualTargets(const QString& caseFolder, const QString& preset)
{
    QMap<QString, double> targets =
        residualTargetsOfFile(caseFolder + QStringLiteral("/system/fvSolution"), caseFolder, preset);
    const QDir system(caseFolder + QStringLiteral("/system"));
    for (const QString& region : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = system.filePath(region + QStringLiteral("/fvSolution"));
        if (!QFileInfo::exists(file))
            continue;
        const QMap<QString, double> own = residualTargetsOfFile(file, caseFolder, preset);
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            targets[region + QLatin1Char('/') + it.key()] = it.value();
    }
    return targets;
}

void Solver::patchFvSolutionResidualControl(const QString& preset)
{
    // Held to the end, so the preset, the targets and the counters change together for other
    // holders of this mutex.
    const auto state = hold(outputStateMutex_);
    convergencePreset_ = preset;
    int patched = 0;
    // Without a case folder the walk would start in the working folder.
    if (!caseFolder_.isEmpty()) {
        QDirIterator it(caseFolder_, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The name test comes first, so other files are never opened; only files actually
            // rewritten are counted.
            if (it.fileName().compare(QLatin1String("fvSolution"), Qt::CaseInsensitive) == 0 &&
                patchResidualControlFile(path, preset))
                ++patched;
        }
    }
    // Has to follow the patching, because the targets are read back from the files on disk.
    residualTargets_ = collectResidualTargets(caseFolder_, convergencePreset_);
    restartConvergenceTracking();
    // Steps that met the old targets prove nothing about the new ones, so the count starts again.
    // Setting the last check one back, to 119 at iteration 120, leaves the current iteration open
    // to a check against the new targets.
    consecutiveConvergedSteps_ = 0;
    lastCheckedIteration_ = currentIteration_ - 1;
    Logger::instance().log(
        0, QString(),
        patched > 0 ? QStringLiteral("fvSolution patched (residualControl) using preset: %1 (%2 file(s)).")
                          .arg(preset)
                          .arg(patched)
                    : QStringLiteral("No fvSolution residualControl blocks found to patch."));
}

void Solver::setConvergenceControl(const QString& convergence)
{
    patchFvSolutionResidualControl(convergence);
    Logger::instance().log(0, QString(), QStringLiteral("Convergence preset: ") + convergence);
}
