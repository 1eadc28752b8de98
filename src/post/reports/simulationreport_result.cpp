/*
 * Builds the Solution and Result chapters of the report from the document's JSON and from images
 * already saved on disk. Nothing is drawn here: each function derives a file name, looks for the
 * file, and appends either an image tag or a note in its place. appendResult leads the second
 * chapter and calls the parts in the order they appear; probe values, units and sound power come
 * from helpers in other headers. Named plots are looked up in the project's Result folder, while
 * the remaining screenshots come from the output folder.
 */
#include "post/reports/simulationreport.h"

#include "post/reports/soundpowerreport.h"

#include "base/numbertext.h"
#include "base/fieldunits.h"


#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

namespace reporthtml {
namespace {
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

// The check is needed because calling an empty std::function throws. The result is for display;
// file names are built from the unchanged variable name.
QString variableName(const SimulationReportInputs& in, const QString& variable)
{
    return in.variableName ? in.variableName(variable) : variable;
}

// Inserts both texts as given, so the caller is responsible for anything that needs escaping. The
// fixed width of 500 gives all plots the same size on the page, whatever their resolution.
QString centeredImage(const QString& src, const QString& alt)
{
    return QStringLiteral("<div align=\"center\" style='margin-top:5px; margin-bottom:5px;'><img "
                          "src=\"%1\" width=\"500\" alt=\"%2\" style=\"display:block; margin:0 "
                          "auto; border:1px solid #ccc;\"></div>")
        .arg(src, alt);
}

QString imageMissing(const QString& fileName)
{
    return QStringLiteral("<p style='color:gray;'>⚠️ Image missing: %1</p>").arg(esc(fileName));
}

// The image under the first of `names` that exists in `folder`, or the missing paragraph
// naming the first.
QString plotImage(const QString& folder, const QStringList& names, const QString& alt)
{
    // The order of the list is the order of preference, and the first match ends the search. The
    // list must not be empty, because the fallback below takes its first name.
    for (const QString& name : names)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return centeredImage(fileUrl(folder + QLatin1Char('/') + name), alt);
    return imageMissing(names.first());
}

// Each run of characters outside the kept set becomes a single underscore: with letters, digits
// and '_' kept, "inlet-1 (a)" gives "inlet_1_a_". keptPattern is placed inside a character class,
// so a '-' meant literally has to be escaped by the caller.
QString fileNamePart(const QString& text, const QString& keptPattern)
{
    QString part = text.trimmed();
    part.replace(QRegularExpression(QStringLiteral("[^%1]+").arg(keptPattern)), QStringLiteral("_"));
    return part;
}

double numberOrNan(const QJsonValue& v)
{
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// The name is inserted unescaped because the callers pass literals with <sub> markup in them. The
// unit brings its own leading space, so a figure without a unit has no blank after it.
void appendMassFlowLine(QString& html, const QString& name, double value, const QString& unit)
{
    html += std::isnan(value) ? QStringLiteral("<li><b>%1:</b> Not available</li>").arg(name)
                              : QStringLiteral("<li><b>%1:</b> %2%3</li>").arg(name, g6(value), unit);
}
}  // namespace

// The graphs are found by fixed file names in resultFolder, the rest by keys of the section. A
// missing graph or figure is replaced by a note under its heading, so a reader can tell "not
// recorded" from "left out".
void appendSolution(QString& html, const QJsonObject& solution, const QString& resultFolder)
{
    html += QStringLiteral("<h2>Solution</h2>");
    // Asks for a regular file rather than mere existence, so a folder of that name leads to the
    // note and not to a broken image.
    const auto graph = [&](const QString& heading, const QString& file, const QString& alt,
                           const QString& none) {
        html += QStringLiteral("<h3>%1</h3>").arg(heading);
        const QString path = resultFolder + QLatin1Char('/') + file;
        if (QFileInfo(path).isFile())
            html += QStringLiteral("<div align=\"center\" style='margin-top:10px; "
                                   "margin-bottom:10px;'><img src=\"file:///%1\" alt=\"%2\" "
                                   "width=\"%3\"></div>")
                        .arg(QDir::toNativeSeparators(path), alt, QStringLiteral("500"));
        else
            html += QStringLiteral("<p><em>%1</em></p>").arg(none);
    };
    graph(QStringLiteral("Residuals graph"), QStringLiteral("residuals.png"),
          QStringLiteral("Residuals graph"), QStringLiteral("No residuals graph available."));
    graph(QStringLiteral("Monitoring graph"), QStringLiteral("monitoring.png"),
          QStringLiteral("Monitoring graph"), QStringLiteral("No monitoring graph available."));

    // A "net" document carries one signed figure in place of an inlet and outlet pair, so the
    // imbalance list is not written for it. Any other kind, or none, takes the imbalance form.
    if (solution.value("mass_flow_kind").toString() == QLatin1String("net")) {
        html += QStringLiteral("<h3>Net mass flow</h3>");
        const QJsonValue net = solution.value("net_mass_flow_kg_s");
        html += net.isDouble() ? QStringLiteral("<p>%1 kg/s</p>").arg(g6(net.toDouble()))
                               : QStringLiteral("<p><em>Not available.</em></p>");
        html += QStringLiteral("<p>Combined mass flow of both VOF phases: inflow minus outflow. "
                               "Positive means net inflow; negative means net outflow. Mass "
                               "accumulation is not subtracted.</p>");
    } else {
        html += QStringLiteral("<h3>Mass flow imbalance</h3>");
        // An empty section means that no solution data was recorded at all and gets one sentence.
        // With some data present, single missing figures are marked line by line instead.
        if (solution.isEmpty()) {
            html += QStringLiteral("<p><em>No mass flow data available.</em></p>");
        } else {
            html += QStringLiteral("<ul>");
            appendMassFlowLine(html, QStringLiteral("Inlet mass flow (Q<sub>in</sub>)"),
                               numberOrNan(solution.value("Qin")), QStringLiteral(" kg/s"));
            appendMassFlowLine(html, QStringLiteral("Outlet mass flow (Q<sub>out</sub>)"),
                               numberOrNan(solution.value("Qout")), QStringLiteral(" kg/s"));
            appendMassFlowLine(html, QStringLiteral("Mass imbalance"),
                               numberOrNan(solution.value("imbalance")), QString());
            html += QStringLiteral("</ul>");
        }
    }

    // The imbalance decides for the whole group: without it no heat heading appears. Once it is
    // there, the other three figures are read without a check and show 0 W when absent.
    if (solution.value("heat_imbalance").isDouble()) {
        html += QStringLiteral("<h3>Heat imbalance</h3><ul>");
        html += QStringLiteral("<li><b>Heat input:</b> %1 W</li>")
                    .arg(g6(solution.value("heat_input_W").toDouble()));
        html += QStringLiteral("<li><b>Heat output (including positive storage):</b> %1 W</li>")
                    .arg(g6(solution.value("heat_output_W").toDouble()));
        html += QStringLiteral("<li><b>Stored energy rate:</b> %1 W</li>")
                    .arg(g6(solution.value("heat_storage_W").toDouble()));
        // Stored as a fraction and shown in percent: 0.012 becomes "1.2 %".
        html += QStringLiteral("<li><b>Heat imbalance:</b> %1 %</li></ul>")
                    .arg(g6(100.0 * solution.value("heat_imbalance").toDouble()));
    }
}

namespace {
// What a probe's value is: a time statistic with its interval ("RMS fluctuation 0.6–1.5 s"), or
// the value at the saved step it was probed in; "-" when the document does not say.
QString probeShows(const QJsonObject& point, bool steady)
{
    // A statistic takes precedence over a time that may also be stored. The limits are printed
    // with up to 12 digits, so 1234.5678 s keeps its decimals, where g6 would show 1234.57.
    const QString statistic = point.value("statistic").toString();
    if (!statistic.isEmpty())
        return QStringLiteral("%1 %2–%3 s")
            .arg(statistic, QString::number(point.value("statistics_start_s").toDouble(), 'g', 12),
                 QString::number(point.value("statistics_end_s").toDouble(), 'g', 12));
    // The time is expected as text; a JSON number reads as empty here and ends in "-". For a
    // steady run the same text is an iteration number, hence the different wording.
    const QString time = point.value("time").toString();
    if (time.isEmpty())
        return QStringLiteral("-");
    return steady ? QStringLiteral("value at iteration %1").arg(time)
                  : QStringLiteral("value at t = %1 s").arg(time);
}

// A probe's value as the report shows it: in SI with three decimals (never fewer than three
// significant digits) and its unit; a text that is no number (N/A) as it is.
QString probeValueText(const QJsonObject& point)
{
    // The value is stored as text, and one that is absent or not text becomes "-". That is no
    // number, so it comes back unchanged from the loop below.
    const QString value = point.value("value").toString(QStringLiteral("-")).trimmed();
    // Parentheses mark a vector. Its components may be parted by commas, blanks or both, so "(1, 2
    // 3)" gives three parts, and the skipped empty parts allow for blanks next to the parentheses.
    const bool vector = value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList parts =
        vector ? value.mid(1, value.size() - 2).split(separators, Qt::SkipEmptyParts)
               : QStringList{value};
    QStringList shown;
    for (const QString& part : parts) {
        bool ok = false;
        const double x = part.toDouble(&ok);
        if (!ok || !std::isfinite(x))
            return value;
        shown << figureText(x, 3);
    }
    const QString number = vector ? QStringLiteral("(%1)").arg(shown.join(QStringLiteral(", ")))
                                  : shown.value(0);
    // The unit is looked up by the stored variable name, not the display name. A variable without
    // a known unit gives a null pointer, and the number then stands alone.
    const ResultFieldUnit* unit = resultFieldUnit(point.value("variable").toString());
    return unit ? number + QLatin1Char(' ') + QString::fromUtf8(unit->si) : number;
}

void appendPoints(QString& html, const QJsonArray& points, const SimulationReportInputs& in,
                  bool steady)
{
    // With no points this returns before the heading and the table, so the sentence stands alone
    // and no table is left open.
    if (points.isEmpty()) {
        html += QStringLiteral("<p><em>No probe points defined.</em></p>");
        return;
    }
    // The column names head the rows on every page the table reaches.
    html += QStringLiteral("<h3>Probe points</h3><table border='1' cellspacing='0' "
                           "cellpadding='4'><thead><tr><th>Label</th><th>Variable</th><th>Value (SI)</"
                           "th><th>Shows</th><th>X, m</th><th>Y, m</th><th>Z, m</th></tr></thead>");
    for (const QJsonValue& value : points) {
        const QJsonObject p = value.toObject();
        // An index past the end of a JSON array gives an undefined value, so a point with fewer
        // than three coordinates shows 0 for the missing ones.
        const QJsonArray c = p.value("coords").toArray();
        // All seven at once, so a '%' inside a value is not taken for a place holder.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</"
                               "td><td>%7</td></tr>")
                    .arg(esc(p.value("label").toString(QStringLiteral("-"))),
                         esc(variableName(in, p.value("variable").toString(QStringLiteral("-")))),
                         esc(probeValueText(p)),
                         esc(probeShows(p, steady)), g6(c.at(0).toDouble()),
                         g6(c.at(1).toDouble()), g6(c.at(2).toDouble()));
    }
    html += QStringLiteral("</table>");
}

// A line needs both a label and a variable to be shown, since the file name is made from the two.
// Entries lacking either are passed over silently.
void appendLines(QString& html, const QJsonArray& lines, const SimulationReportInputs& in,
                 const QString& folder)
{
    html += QStringLiteral("<h3>Line Charts</h3>");
    if (lines.isEmpty()) {
        html += QStringLiteral("<p><em>No lines recorded in report.</em></p>");
        return;
    }
    for (const QJsonValue& value : lines) {
        const QString label = value.toObject().value("label").toString();
        const QString variable = value.toObject().value("variable").toString();
        if (label.isEmpty() || variable.isEmpty())
            continue;
        html += QStringLiteral("<h4 style='margin-top:10px;'>Line: %1 &nbsp;&nbsp;Variable: %2</h4>")
                    .arg(esc(label), esc(variableName(in, variable)));
        // Uses the stored label and variable, so a line "L1" with variable "p" is looked up as
        // L1_p.png. Building this from the display name, which may carry a unit, would miss the
        // file.
        const QString name = QStringLiteral("%1_%2.png").arg(label, variable);
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            html += QStringLiteral("<div align=\"center\" style='margin-top:5px; "
                                   "margin-bottom:5px;'><img src=\"file:///%1\" alt=\"Line chart "
                                   "for %2\" width=\"%3\" style=\"border:1px solid #ccc;\"></div>")
                        .arg(QDir::toNativeSeparators(path), esc(variable), QStringLiteral("500"));
        else
            html += QStringLiteral("<p style='color:gray;'>⚠️ Chart image not found: %1</p>")
                        .arg(QDir::toNativeSeparators(name));
    }
}

void appendContours(QString& html, const QJsonArray& planes, const SimulationReportInputs& in,
                    const QString& folder)
{
    html += QStringLiteral("<h3>Contour plots</h3>");
    if (planes.isEmpty()) {
        html += QStringLiteral("<p><em>No planes defined.</em></p>");
        return;
    }
    // Tells whether at least one plot was recorded. Planes can be present and yet contribute
    // nothing, for example with an empty contourVars list, and the closing sentence then fills the
    // section.
    bool any = false;
    for (const QJsonValue& value : planes) {
        const QJsonObject plane = value.toObject();
        const QString label = plane.value("label").toString().trimmed();
        // A missing or non-integer id reads as 0 and is rejected by the test below, because the
        // image name is built from the id: plane 3 with variable T is looked up as
        // Pln3_T_contour.png.
        const int id = plane.value("id").toInt();
        if (label.isEmpty() || id <= 0)
            continue;
        for (const QJsonValue& v : plane.value("contourVars").toArray()) {
            const QString variable = v.toString().trimmed();
            if (variable.isEmpty())
                continue;
            any = true;
            html += QStringLiteral("<h4 style='margin-top:10px; word-break:break-word;'>Plane: %1 "
                                   "(id=%2) Variable: %3</h4>")
                        .arg(esc(label), QString::number(id), esc(variableName(in, variable)));
            // The name the view saves the plot under: by id, so a renamed plane still finds it.
            html += plotImage(folder, {QStringLiteral("Pln%1_%2_contour.png").arg(id).arg(variable)},
                              QStringLiteral("Contour plot"));
        }
    }
    if (!any)
        html += QStringLiteral("<p><em>No contour plots recorded.</em></p>");
}

// Collects two sources into one section, planes found by id and patches found by name. Both need
// hasVector, and both set the same flag, so the closing sentence appears only when neither gave a
// plot. The vector shown is U in either case.
void appendVectors(QString& html, const QJsonObject& result, const QString& folder)
{
    html += QStringLiteral("<h3>Vector plots</h3>");
    bool any = false;
    for (const QJsonValue& value : result.value("planes").toArray()) {
        const QJsonObject plane = value.toObject();
        const QString label = plane.value("label").toString().trimmed();
        const int id = plane.value("id").toInt();
        if (label.isEmpty() || id < 1 || !plane.value("hasVector").toBool())
            continue;
        any = true;
        html += QStringLiteral("<h4 style='margin-top:10px; word-break:break-word;'>Plane: %1 "
                               "(id=%2) Vector: %3</h4>")
                    .arg(esc(label), QString::number(id), QStringLiteral("U"));
        html += plotImage(folder, {QStringLiteral("Pln%1_U_vector.png").arg(id)},
                          QStringLiteral("Vector plot"));
    }
    for (const QJsonValue& value : result.value("patches").toArray()) {
        const QJsonObject patch = value.toObject();
        const QString name = patch.value("name").toString().trimmed();
        if (name.isEmpty() || !patch.value("hasVector").toBool())
            continue;
        any = true;
        html += QStringLiteral("<h4 style='margin-top:10px; word-break:break-word;'>Patch: %1 "
                               "Vector: %2</h4>")
                    .arg(esc(name), QStringLiteral("U"));
        // The view keeps '-' in the names it writes; older plots may have it replaced.
        const QString viewName = fileNamePart(name, QStringLiteral("A-Za-z0-9_\\-"));
        // For a patch "wall-top" the first name tried is Pch_wall-top_U_vector.png and the second
        // Pch_wall_top_U_vector.png. If neither exists, the missing note names the first. For a
        // name without '-' the two are the same.
        const QString plainName = fileNamePart(name, QStringLiteral("A-Za-z0-9_"));
        html += plotImage(folder,
                          {QStringLiteral("Pch_%1_U_vector.png").arg(viewName),
                           QStringLiteral("Pch_%1_U_vector.png").arg(plainName)},
                          QStringLiteral("Patch vector plot"));
    }
    if (!any)
        html += QStringLiteral("<p><em>No vector plots recorded.</em></p>");
}
}  // namespace

void appendResult(QString& html, const QJsonObject& result, const SimulationReportInputs& in,
                  bool steady)
{
    const QString folder = in.projectDir + QStringLiteral("/Result");
    html += QStringLiteral("<h2>Result</h2>");
    if (!in.statisticsSummary.isEmpty())
        html += QStringLiteral("<p>%1<br>Statistics use piecewise-linear interpolation of saved "
                               "fields; unsaved fluctuations are excluded.</p>")
                    .arg(esc(in.statisticsSummary));
    // The sound power belongs to the single step in currentStep, so it is left out for any
    // statistics mode other than 0. The summary's valid flag then decides whether the section
    // appears at all.
    if (in.statisticsMode == 0) {
        const AcousticPowerSummary power = integrateAcousticPower(in.currentStep);
        if (power.valid)
            html += QStringLiteral("<h3>Sound Power Report</h3>") +
                    soundPowerReportHtml(power, in.currentTime);
    }
    appendPoints(html, result.value("points").toArray(), in, steady);
    // Lines, contours and vectors share the Result folder, while the probe table needs no folder
    // because it holds no images.
    appendLines(html, result.value("lines").toArray(), in, folder);
    html += QStringLiteral("\n<style>\n  img.vrixContour, img.vrixVector {\n    display: block;\n"
                           "    margin: 0 auto;\n    max-width: 96%;\n    height: auto;\n"
                           "    box-sizing: border-box; /* border is included in width */\n  }\n"
                           "</style>\n");
    appendContours(html, result.value("planes").toArray(), in, folder);
    appendVectors(html, result, folder);
    // Looks in the output folder rather than in Result, and comes last as the place for images the
    // sections above have not claimed by name.
    appendOtherPlots(html, in.outputDir);
}

// Lists the PNG files lying directly in outputDir, sorted by name so that the order is the same
// from one report to the next. A missing folder and a folder without further images get different
// sentences.
void appendOtherPlots(QString& html, const QString& outputDir)
{
    html += QStringLiteral("<h3>Other Plots</h3>");
    const QDir dir(outputDir);
    if (!dir.exists()) {
        html += QStringLiteral("<p><em>No screenshots directory found.</em></p>");
        return;
    }
    QStringList shown;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        // Line and plane plots are recognised by the start of their names and the two solution
        // graphs by their full names, so they are not repeated here. The comparison respects case,
        // and the prefix test also drops any other image whose name begins with "Ln" or "Pln".
        const QString base = QFileInfo(name).completeBaseName();
        if (base.startsWith(QLatin1String("Ln")) || base.startsWith(QLatin1String("Pln")) ||
            base == QLatin1String("residuals") || base == QLatin1String("monitoring"))
            continue;
        shown << name;
    }
    // Decided after the filter, so a folder that holds nothing but skipped plots also gets the
    // sentence.
    if (shown.isEmpty()) {
        html += QStringLiteral("<p><em>No additional screenshots saved.</em></p>");
        return;
    }
    for (const QString& name : shown) {
        const QString base = QFileInfo(name).completeBaseName();
        // The caption comes from the file name: front_view.png is shown as "front view", while the
        // plain name "screenshot" says nothing and gives none. The replacement works on a copy,
        // since replace changes its string in place and base is const.
        const QString caption =
            base.compare(QLatin1String("screenshot"), Qt::CaseInsensitive) == 0
                ? QString()
                : QString(base).replace(QLatin1Char('_'), QLatin1Char(' '));
        html += QStringLiteral("<div align=\"center\" style='margin-top:10px; "
                               "margin-bottom:10px;'><p style='font-size:90%%; color:#666;'>%1</"
                               "p><img src=\"%2\" alt=\"%1\" width=\"%3\" style=\"display:block; "
                               "margin:0 auto; border:1px solid #ccc;\"></div>")
                    .arg(esc(caption), fileUrl(dir.filePath(name)), QStringLiteral("500"));
    }
}

}  // namespace reporthtml
