/*
 * Turns a finished acoustic power summary into text, once as a plain line and once as HTML. Both
 * forms check the valid flag first and fall back to the summary's message; otherwise they format
 * watts and decibels through the same two helpers, so their numbers agree.
 */
#include "post/reports/soundpowerreport.h"

#include <cmath>

namespace {
QString sevenDigits(double value)
{
    return QString::asprintf("%.7g", value);
}
}  // namespace

QString soundPowerLevelText(double powerW)
{
    // Written as a negated test so that NaN is caught along with zero and negative powers before
    // log10.
    if (!(powerW > 0.0))
        return QStringLiteral("−∞ (zero power)");
    // Adding 12 to the logarithm divides by the 10⁻¹² W reference: 1e-6 W gives 10 × (−6 + 12) =
    // 60.00.
    return QString::number(10.0 * (std::log10(powerW) + 12.0), 'f', 2);
}

QString soundPowerSummaryLine(const AcousticPowerSummary& summary)
{
    if (!summary.valid)
        return summary.message;
    return QStringLiteral("total sound power %1 W, Lw %2 dB re 10⁻¹² W.")
        .arg(sevenDigits(summary.totalPowerW), soundPowerLevelText(summary.totalPowerW));
}

QString soundPowerReportHtml(const AcousticPowerSummary& summary, const QString& timeText)
{
    QString html = QStringLiteral("<p><b>Output time:</b> %1</p>").arg(timeText.toHtmlEscaped());
    if (!summary.valid)
        return html + QStringLiteral("<p>%1</p>").arg(summary.message.toHtmlEscaped());

    html += QStringLiteral("<p><b>Total Sound Power:</b> %1 W<br><b>Sound Power Level (Lw):</b> "
                           "%2 dB re 10⁻¹² W</p>")
                .arg(sevenDigits(summary.totalPowerW), soundPowerLevelText(summary.totalPowerW));
    if (summary.regions.size() >= 2) {
        html += QStringLiteral("<table cellspacing='8'><tr><th>Fluid region</th><th>Sound Power "
                               "(W)</th><th>Sound Power Level (dB)</th></tr>");
        // One arg call fills the three markers in a single pass, so a region name containing "%2"
        // is not itself filled in.
        for (const auto& r : summary.regions)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                        .arg(r.name.toHtmlEscaped(), sevenDigits(r.powerW),
                             soundPowerLevelText(r.powerW));
        html += QStringLiteral("</table>");
    }
    html += QStringLiteral("<p>Estimated broadband source power integrated over the fluid volume "
                           "using Proudman. Sound Power Level uses a reference of 10⁻¹² W. It "
                           "does not predict sound pressure at a listener.</p>");
    return html;
}
