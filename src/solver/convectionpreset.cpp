#include "base/logger.h"
#include "setup/model/dictentries.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/solver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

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

void firstOrderEntries(const QString& text, const QString& blanked, int start, int end,
                       QList<TextReplacement>& edits)
{
    // "div(phi,X) scheme;" one entry to a line, the scheme without braces.
    static const QRegularExpression entry(QStringLiteral(
        "(^|\\n)[ \\t]*div\\((?:phi|rhoPhi),([A-Za-z_][A-Za-z0-9_]*)\\)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
    auto it = entry.globalMatch(blanked.mid(start, end - start));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString scheme = text.mid(start + int(m.capturedStart(3)), int(m.capturedLength(3)));
        if (!isConvectionTerm(m.captured(2)) || isFirstOrder(scheme) ||
            scheme.contains(QLatin1String("multivariateSelection")))
            continue;
        const QString upwind = scheme.startsWith(QLatin1String("bounded"))
                                   ? QStringLiteral("bounded Gauss upwind")
                                   : QStringLiteral("Gauss upwind");
        const int semicolon = start + int(m.capturedEnd(0));
        edits.append({start + int(m.capturedStart(3)), int(m.capturedLength(3)), upwind});
        edits.append({semicolon, 0, QLatin1Char(' ') + kSecondOrderNote + scheme});
    }
    // The species of a reacting mixture: "name scheme;" inside the multivariate selection.
    int blockStart = 0, blockEnd = 0;
    static const QRegularExpression species(
        QStringLiteral("(^|\\n)[ \\t]*([A-Za-z_][A-Za-z0-9_]*)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
    if (!findNamedBlock(blanked, QStringLiteral("multivariateSelection"), start, end, &blockStart,
                        &blockEnd))
        return;
    auto inner = species.globalMatch(blanked.mid(blockStart, blockEnd - blockStart));
    while (inner.hasNext()) {
        const QRegularExpressionMatch m = inner.next();
        const QString scheme =
            text.mid(blockStart + int(m.capturedStart(3)), int(m.capturedLength(3)));
        if (isFirstOrder(scheme))
            continue;
        edits.append(
            {blockStart + int(m.capturedStart(3)), int(m.capturedLength(3)), QStringLiteral("upwind")});
        edits.append({blockStart + int(m.capturedEnd(0)), 0,
                      QLatin1Char(' ') + kSecondOrderNote + scheme});
    }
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
    const QString blanked = blankComments(text);
    int start = 0, end = 0;
    if (!findNamedBlock(blanked, QStringLiteral("divSchemes"), 0, int(blanked.size()), &start,
                        &end))
        return result;
    QList<TextReplacement> edits;
    firstOrderEntries(text, blanked, start, end, edits);
    applyReplacements(result, edits);
    return result;
}

QJsonObject convectionSummary(const QString& caseFolder)
{
    QString text;
    if (!readUtf8File(caseFolder + QStringLiteral("/system/fvSchemes"), &text) ||
        !text.contains(QLatin1String("div(phi"))) {
        text.clear();
        const QDir system(caseFolder + QStringLiteral("/system"));
        for (const QString& region : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (readUtf8File(system.filePath(region + QStringLiteral("/fvSchemes")), &text) &&
                text.contains(QLatin1String("div(phi")))
                break;
            else
                text.clear();
    }
    const QString blanked = blankComments(text);
    int start = 0, end = 0;
    if (text.isEmpty() ||
        !findNamedBlock(blanked, QStringLiteral("divSchemes"), 0, int(blanked.size()), &start, &end))
        return {};
    // (fields, scheme) in the order the schemes first appear.
    QList<QPair<QStringList, QString>> groups;
    const auto add = [&](const QString& field, const QString& scheme) {
        const QString simplified = scheme.simplified();
        for (auto& [fields, existing] : groups)
            if (existing == simplified) {
                if (!fields.contains(field))
                    fields.append(field);
                return;
            }
        groups.append({{field}, simplified});
    };
    static const QRegularExpression entry(QStringLiteral(
        "(^|\\n)[ \\t]*div\\((?:phi|rhoPhi),([A-Za-z_][A-Za-z0-9_]*)\\)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
    for (auto it = entry.globalMatch(blanked.mid(start, end - start)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (isConvectionTerm(m.captured(2)) &&
            !m.captured(3).contains(QLatin1String("multivariateSelection")))
            add(m.captured(2), m.captured(3));
    }
    int blockStart = 0, blockEnd = 0;
    if (findNamedBlock(blanked, QStringLiteral("multivariateSelection"), start, end, &blockStart,
                       &blockEnd)) {
        static const QRegularExpression species(
            QStringLiteral("(^|\\n)[ \\t]*([A-Za-z_][A-Za-z0-9_]*)[ \\t]+([^;{}\\n]+?)[ \\t]*;"));
        for (auto it = species.globalMatch(blanked.mid(blockStart, blockEnd - blockStart));
             it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            add(m.captured(2) == QLatin1String("h") ? QStringLiteral("h")
                                                     : QStringLiteral("species"),
                m.captured(3));
        }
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
    // The case's own schemes and every region's.
    QStringList files{caseFolder_ + QStringLiteral("/system/fvSchemes")};
    const QDir system(caseFolder_ + QStringLiteral("/system"));
    for (const QString& region : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files.append(system.filePath(region + QStringLiteral("/fvSchemes")));
    int patched = 0;
    for (const QString& path : std::as_const(files)) {
        QString text;
        if (!QFileInfo::exists(path) || !readUtf8File(path, &text))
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
