#include "base/logger.h"
#include "setup/model/dictentries.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

// What follows a convection scheme that the first-order preset replaced: the scheme itself, so
// that another preset puts it back exactly as the case was written.
const QString kSecondOrderNote = QStringLiteral("// second order: ");

// A scheme that is already first order stays as it is (and gets no note).
bool isFirstOrder(const QString& scheme)
{
    static const QRegularExpression upwind(QStringLiteral("(^|\\s)upwind$"));
    return upwind.match(scheme.simplified()).hasMatch();
}

// The convection terms of transported quantities: momentum, energy, turbulence and species.
// The volume fraction keeps its own bounded scheme; pressure and stress terms are no
// convection of a solved quantity.
bool isConvectionTerm(const QString& field)
{
    return !field.startsWith(QLatin1String("alpha")) && field != QLatin1String("p");
}

// One convection scheme of a divSchemes block: the field it carries ("species" for a reacting
// mixture's species) and where its scheme stands in the text.
struct ConvectionScheme {
    QString field;
    int start = 0;
    int length = 0;
    int afterEntry = 0;  // the position after the entry's semicolon
    bool inSelection = false;
};

// The convection schemes of a comment-blanked fvSchemes text, in file order: every
// "div(phi,X) scheme;" entry, one to a line, and the entries of a multivariate selection.
QList<ConvectionScheme> convectionSchemes(const QString& blanked)
{
    int start = 0, end = 0;
    if (!findNamedBlock(blanked, QStringLiteral("divSchemes"), 0, int(blanked.size()), &start,
                        &end))
        return {};
    QList<ConvectionScheme> found;
    static const QRegularExpression entry(QStringLiteral(
        "(^|\\n)[ \\t]*div\\((?:phi|rhoPhi),([A-Za-z_][A-Za-z0-9_]*)\\)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
    for (auto it = entry.globalMatch(blanked.mid(start, end - start)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (isConvectionTerm(m.captured(2)) &&
            !m.captured(3).contains(QLatin1String("multivariateSelection")))
            found.append({m.captured(2), start + int(m.capturedStart(3)), int(m.capturedLength(3)),
                          start + int(m.capturedEnd(0)), false});
    }
    int blockStart = 0, blockEnd = 0;
    if (!findNamedBlock(blanked, QStringLiteral("multivariateSelection"), start, end, &blockStart,
                        &blockEnd))
        return found;
    static const QRegularExpression species(
        QStringLiteral("(^|\\n)[ \\t]*([A-Za-z_][A-Za-z0-9_]*)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
    for (auto it = species.globalMatch(blanked.mid(blockStart, blockEnd - blockStart));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.captured(2) == QLatin1String("h") ? QStringLiteral("h")
                                                           : QStringLiteral("species"),
                      blockStart + int(m.capturedStart(3)), int(m.capturedLength(3)),
                      blockStart + int(m.capturedEnd(0)), true});
    }
    return found;
}

// The schemes files of a case: its own and every region's that exists.
QStringList schemesFiles(const QString& caseFolder)
{
    QStringList files;
    if (QFileInfo::exists(caseFolder + QStringLiteral("/system/fvSchemes")))
        files.append(caseFolder + QStringLiteral("/system/fvSchemes"));
    const QDir system(caseFolder + QStringLiteral("/system"));
    for (const QString& region : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo::exists(system.filePath(region + QStringLiteral("/fvSchemes"))))
            files.append(system.filePath(region + QStringLiteral("/fvSchemes")));
    return files;
}

}  // namespace

QString convectionSchemesForPreset(const QString& text, const QString& preset)
{
    QString result = text;
    if (normalizeStabilityPreset(preset) != QLatin1String("Conservative")) {
        // Every term the first-order preset replaced gets its own scheme back.
        static const QRegularExpression noted(
            QStringLiteral("(?:bounded Gauss upwind|Gauss upwind|upwind)[ \\t]*;[ \\t]*") +
            QRegularExpression::escape(kSecondOrderNote) + QStringLiteral("([^\\n]*[^\\s])"));
        result.replace(noted, QStringLiteral("\\1;"));
        return result;
    }
    QList<TextReplacement> edits;
    for (const ConvectionScheme& c : convectionSchemes(blankComments(text))) {
        const QString scheme = text.mid(c.start, c.length);
        if (isFirstOrder(scheme))
            continue;
        // A multivariate selection's entries name the interpolation alone.
        const QString upwind = c.inSelection ? QStringLiteral("upwind")
                               : scheme.startsWith(QLatin1String("bounded"))
                                   ? QStringLiteral("bounded Gauss upwind")
                                   : QStringLiteral("Gauss upwind");
        edits.append({c.start, c.length, upwind});
        // After the entry: the scheme, for another preset to put back.
        edits.append({c.afterEntry, 0, QLatin1Char(' ') + kSecondOrderNote + scheme});
    }
    applyReplacements(result, edits);
    return result;
}

QJsonObject convectionSummary(const QString& caseFolder)
{
    // The case's own schemes or, in a case of regions, the first region's with convection.
    QString text;
    for (const QString& path : schemesFiles(caseFolder))
        if (readUtf8File(path, &text) && text.contains(QLatin1String("div(phi")))
            break;
        else
            text.clear();
    // (fields, scheme) in the order the schemes first appear.
    QList<QPair<QStringList, QString>> groups;
    for (const ConvectionScheme& c : convectionSchemes(blankComments(text))) {
        const QString scheme = text.mid(c.start, c.length).simplified();
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const auto& g) { return g.second == scheme; });
        if (group == groups.end())
            groups.append({{c.field}, scheme});
        else if (!group->first.contains(c.field))
            group->first.append(c.field);
    }
    if (groups.isEmpty())
        return {};
    QJsonArray schemes;
    int firstOrder = 0;
    for (const auto& [fields, scheme] : groups) {
        schemes.append(QJsonObject{{QStringLiteral("fields"), fields.join(QStringLiteral(", "))},
                                   {QStringLiteral("scheme"), scheme}});
        if (isFirstOrder(scheme))
            ++firstOrder;
    }
    return {{QStringLiteral("order"), firstOrder == 0                 ? QStringLiteral("second")
                                      : firstOrder == groups.size() ? QStringLiteral("first")
                                                                    : QStringLiteral("mixed")},
            {QStringLiteral("schemes"), schemes}};
}

void Solver::patchFvSchemes(const QString& preset)
{
    if (caseFolder_.isEmpty())
        return;
    int patched = 0;
    for (const QString& path : schemesFiles(caseFolder_)) {
        QString text;
        if (!readUtf8File(path, &text))
            continue;
        const QString changed = convectionSchemesForPreset(text, preset);
        if (changed == text)
            continue;
        if (!saveAndTouch(path, changed)) {
            Logger::instance().log(2, QStringLiteral("ERR_FS"),
                                   QStringLiteral("Failed to write fvSchemes: ") + path);
            continue;
        }
        ++patched;
    }
    if (patched > 0)
        Logger::instance().log(
            0, QString(),
            (normalizeStabilityPreset(preset) == QLatin1String("Conservative")
                 ? QStringLiteral("fvSchemes patched (first-order upwind convection) using preset: ")
                 : QStringLiteral("fvSchemes patched (second-order convection) using preset: ")) +
                preset);
}
