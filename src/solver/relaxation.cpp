/*
 * Sets the numbers in the relaxationFactors block of system/fvSolution according to a stability
 * preset and leaves the rest of the text alone. The search runs on a copy with the comments
 * blanked out, and the positions found there are applied to the real text, so both must have the
 * same length. The preset and the solver type decide the factor of each variable; these maps are
 * then compared with the entries in the fields and equations sections. Edits from both sections
 * are gathered first and applied together.
 */
#include "base/logger.h"
#include "setup/model/casetext.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <map>

namespace {

// Keys in UTF-16 code-unit order, so that capitals come first.
using FactorMap = std::map<QString, double>;

// The presets below fill this by position, so changing the member order would silently swap
// factors. The first three are used for fields, the others for equations.
struct RelaxationRow {
    double p, p_rgh, rho, U, T, k, omega, epsilon;
};

// A factor is the share of the newly computed change that is accepted: 0.2 moves a value one fifth
// of the way, so smaller numbers are steadier but slower. Unknown names get the middle row.
RelaxationRow relaxationPreset(const QString& canonical)
{
    if (canonical == QLatin1String("Conservative"))
        return {0.2, 0.2, 0.02, 0.3, 0.5, 0.3, 0.3, 0.3};
    if (canonical == QLatin1String("Aggressive"))
        return {0.5, 0.4, 0.1, 0.7, 0.8, 0.7, 0.7, 0.7};
    return {0.2, 0.2, 0.05, 0.5, 0.7, 0.5, 0.5, 0.5};
}

// A quoted pattern's regular expression, anchored as the solver matches it; invalid for an
// exact name.
QRegularExpression entryPattern(const QString& name)
{
    // A lone opening parenthesis is an invalid expression, which callers detect with isValid.
    if (!name.startsWith(QLatin1Char('"')) || name.size() < 2)
        return QRegularExpression(QStringLiteral("("));
    return QRegularExpression(QRegularExpression::anchoredPattern(name.mid(1, name.size() - 2)));
}

// The factor of one entry name: its own key, else the first key a quoted pattern matches.
bool factorFor(const FactorMap& map, const QString& name, double* factor)
{
    const auto exact = map.find(name);
    if (exact != map.end()) {
        *factor = exact->second;
        return true;
    }
    const QRegularExpression pattern = entryPattern(name);
    if (!pattern.isValid())
        return false;
    // Key order decides when a pattern covers several variables. With the keys T, U, epsilon, k
    // and omega, the pattern ".*" takes the factor of T, and "(U|k)" takes that of U.
    for (const auto& [key, value] : map)
        if (pattern.match(key).hasMatch()) {
            *factor = value;
            return true;
        }
    return false;
}

// The relaxation entries of one block given their preset factors. A transient solver looks its
// final corrector up as "<name>Final" and relaxes it by whatever pattern matches that name:
// where a rewritten pattern reaches a final name, the block gets a final pattern of its own
// after it (the solver tries the last pattern first), so that the last corrector of each time
// step is never relaxed and the run is not damped in time.
void collectEdits(const QString& blanked, int start, int end, const FactorMap& map,
                  QList<TextReplacement>& edits)
{
    // The lookbehind checks the separator without consuming it, so several entries on one line are
    // all found. Entries whose value is not a plain number, such as a macro, do not match and stay
    // as they are.
    static const QRegularExpression entry(QStringLiteral(
        "(^|(?<=[\\n;{]))[ \\t]*(\"[^\"\\n]+\"|[A-Za-z_][A-Za-z0-9_]*)[ \\t]+"
        "([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)[ \\t]*;"));
    static const QString finalPattern = QStringLiteral("\".*Final\"");
    const QString content = blanked.mid(start, end - start);
    auto it = entry.globalMatch(content);
    bool reachesFinal = false, hasFinalPattern = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        // Noted before the skip below, because the final pattern normally matches no key and would
        // otherwise go unseen, and a second one would be added.
        hasFinalPattern = hasFinalPattern || name == finalPattern;
        double factor = 0.0;
        if (!factorFor(map, name, &factor))
            continue;
        edits.append({start + int(m.capturedStart(3)), int(m.capturedLength(3)),
                      formatGeneral(factor, 6)});
        // For instance ".*" also matches UFinal and so calls for a final pattern, while "(U|k)"
        // does not. Exact names have no valid pattern and are passed over.
        const QRegularExpression pattern = entryPattern(name);
        if (pattern.isValid())
            for (const auto& [key, value] : map)
                reachesFinal = reachesFinal || pattern.match(key + QLatin1String("Final")).hasMatch();
    }
    if (!reachesFinal || hasFinalPattern)
        return;
    // On a line of its own before a closing brace that stands alone, indented one step further;
    // otherwise just before the brace.
    const int lineStart = int(blanked.lastIndexOf(QLatin1Char('\n'), end - 1)) + 1;
    const QString indent = blanked.mid(lineStart, end - lineStart);
    // A brace indented by four spaces gets a line indented by eight above it. The factor 1 means
    // no relaxation.
    if (indent.trimmed().isEmpty())
        edits.append({lineStart, 0, indent + QStringLiteral("    ") + finalPattern +
                                        QStringLiteral(" 1;\n")});
    else
        edits.append({end, 0, finalPattern + QStringLiteral(" 1; ")});
}

}  // namespace

void Solver::patchFvSolution(const QString& preset)
{
    const QString path = caseFolder_ + QStringLiteral("/system/fvSolution");
    QString text;
    if (!readUtf8File(path, &text)) {
        Logger::instance().log(1, QStringLiteral("WARN_RF"),
                               QStringLiteral("Cannot open fvSolution: ") + path);
        return;
    }
    const QString blanked = blankComments(text);
    int blockStart = 0, blockEnd = 0;
    if (!findNamedBlock(blanked, QStringLiteral("relaxationFactors"), 0, int(blanked.size()),
                        &blockStart, &blockEnd)) {
        Logger::instance().log(1, QStringLiteral("WARN_RF"),
                               QStringLiteral("fvSolution has no relaxationFactors block."));
        return;
    }
    int fieldsStart = 0, fieldsEnd = 0, equationsStart = 0, equationsEnd = 0;
    const bool hasFields = findNamedBlock(blanked, QStringLiteral("fields"), blockStart, blockEnd,
                                          &fieldsStart, &fieldsEnd);
    const bool hasEquations = findNamedBlock(blanked, QStringLiteral("equations"), blockStart,
                                             blockEnd, &equationsStart, &equationsEnd);
    if (!hasFields && !hasEquations) {
        Logger::instance().log(1, QStringLiteral("WARN_RF"),
                               QStringLiteral("relaxationFactors has no fields/equations sections."));
        return;
    }

    const QString canonical = normalizeStabilityPreset(preset);
    const RelaxationRow row = relaxationPreset(canonical);
    const QString app = applicationFromControlDict(caseFolder_);
    const bool reacting = isReactingMixtureCase(caseFolder_) ||
                          app == QLatin1String("rhoReactingFoam") ||
                          app == QLatin1String("reactingFoam");
    FactorMap fields, equations;
    if (reacting) {
        // The fields map stays empty for a reacting case, so the pressure and density entries keep
        // the numbers they have.
        const double x = canonical == QLatin1String("Conservative") ? 0.7 : 1.0;
        for (const char* name :
             {"U", "T", "k", "omega", "epsilon", "h", "e", "he", "Yi", "Ydefault"})
            equations[QLatin1String(name)] = x;
        static const QRegularExpression speciesList(QStringLiteral("\\bspecies\\s*\\(([^)]*)\\)\\s*;"));
        static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
        // A list such as species (CH4 O2 N2); gives each of the three its own equation factor.
        // Without a list the capture is empty and no names are added.
        const QRegularExpressionMatch list = speciesList.match(
            readBlankedDictionary(caseFolder_ + QStringLiteral("/constant/reactions")));
        auto names = word.globalMatch(list.captured(1));
        while (names.hasNext())
            equations[names.next().captured(0)] = x;
    } else {
        static const QRegularExpression pRgh(QStringLiteral("(^|\\n)\\s*p_rgh\\s+"));
        const bool usesPRgh =
            hasFields && blanked.mid(fieldsStart, fieldsEnd - fieldsStart).contains(pRgh);
        // One pressure variable gets a key; when p_rgh is listed, an exact p entry keeps its
        // number.
        if (usesPRgh)
            fields[QStringLiteral("p_rgh")] = row.p_rgh;
        else
            fields[QStringLiteral("p")] = row.p;
        fields[QStringLiteral("rho")] = row.rho;
        equations = {{QStringLiteral("U"), row.U},         {QStringLiteral("T"), row.T},
                     {QStringLiteral("k"), row.k},         {QStringLiteral("omega"), row.omega},
                     {QStringLiteral("epsilon"), row.epsilon}};
    }

    QList<TextReplacement> edits;
    if (hasFields)
        collectEdits(blanked, fieldsStart, fieldsEnd, fields, edits);
    if (hasEquations)
        collectEdits(blanked, equationsStart, equationsEnd, equations, edits);
    // Positions refer to the unchanged text, which is why nothing is applied before both sections
    // have been searched.
    applyReplacements(text, edits);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Logger::instance().log(2, QStringLiteral("ERR_RF"),
                               QStringLiteral("Failed to open fvSolution for writing: ") + path);
        return;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        Logger::instance().log(2, QStringLiteral("ERR_RF"),
                               QStringLiteral("Failed to commit fvSolution: ") + path);
        return;
    }
    Logger::instance().log(0, QString(),
                           QStringLiteral("fvSolution patched (relaxationFactors) using preset: ") +
                               preset);
}
