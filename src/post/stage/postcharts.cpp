/*
 * Turns plot requests into Qt charts and writes charts out as images. buildChart handles a
 * spectrum, a time history and values along a line, converting each stored value to the chosen
 * unit system before plotting it. Axis titles and value conversions are chosen separately by the
 * same field names, so a field added to one needs its match in the other. A chart must already be
 * in a scene before it can be saved.
 */
#include "post/stage/postcharts.h"

#include "base/units.h"
#include "post/compute/fieldarrays.h"
#include "widgets/appearance.h"

#include <QAbstractAxis>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace {

using Appearance::chartColours;
using Appearance::ChartColours;

// The plot area needs its visibility switched on, as Qt leaves its background undrawn by default.
void colourBackground(QChart* chart, const ChartColours& colors)
{
    chart->setBackgroundBrush(colors.background);
    chart->setPlotAreaBackgroundBrush(colors.background);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setBackgroundRoundness(0);
    chart->setTitleBrush(colors.text);
}

// One NaN or infinity drops the whole pair, which keeps the axis ranges computed from the data
// usable.
bool finite(const std::pair<double, double>& p)
{
    return std::isfinite(p.first) && std::isfinite(p.second);
}

// The line chart's name, with an acoustic field at its end spelled out.
QString lineChartTitle(const QString& name)
{
    // Both fields have three characters, which is what the 3 below cuts off. The underscore stays:
    // "line1_P_A" becomes "line1_" followed by the field's display name.
    for (const char* field : {"P_A", "L_P"}) {
        const QString suffix = QStringLiteral("_") + QLatin1String(field);
        if (name.endsWith(suffix))
            return name.left(name.size() - 3) +
                   fieldDisplayName(QLatin1String(field), true);
    }
    return name;
}

}  // namespace

namespace postcharts {

// Gives the quantity with the unit that chartValueToDisplay converts to. Names not listed here
// fall through to fieldDisplayName.
QString chartAxisTitle(const QString& name)
{
    const auto join = [](const QString& quantity, const QString& unit) {
        return quantity + QStringLiteral(", ") + unit;
    };
    const bool imperial = unitSystem() == 1;
    if (name == QLatin1String("Umag"))
        return join(QStringLiteral("Velocity magnitude"), velocityUnitLabel());
    // The last letter names the component: "Ux" gives "Velocity X".
    if (name == QLatin1String("Ux") || name == QLatin1String("Uy") || name == QLatin1String("Uz"))
        return join(QStringLiteral("Velocity ") + name.right(1).toUpper(), velocityUnitLabel());
    if (name == QLatin1String("T"))
        return join(QStringLiteral("Temperature"), temperatureUnitLabel());
    if (name == QLatin1String("rho"))
        return join(QStringLiteral("Density"), densityUnitLabel());
    if (name == QLatin1String("pAbs"))
        return join(QStringLiteral("Absolute pressure"), pressureUnitLabel());
    if (name == QLatin1String("pGauge"))
        return join(QStringLiteral("Gauge pressure"), pressureUnitLabel());
    if (name == QLatin1String("pTotAbs"))
        return join(QStringLiteral("Total pressure"), pressureUnitLabel());
    if (name == QLatin1String("k"))
        return join(name, imperial ? QStringLiteral("ft²/s²") : QStringLiteral("m²/s²"));
    if (name == QLatin1String("epsilon"))
        return join(name, imperial ? QStringLiteral("ft²/s³") : QStringLiteral("m²/s³"));
    if (name == QLatin1String("nut"))
        return join(name, viscosityUnitLabel());
    if (name == QLatin1String("omega"))
        return join(name, QStringLiteral("1/s"));
    return fieldDisplayName(name, true);
}

// Converts a stored value to the unit named by chartAxisTitle. Names outside the lists, such as
// omega in 1/s, come back unchanged.
double chartValueToDisplay(const QString& name, double value)
{
    static const QStringList velocity = {"Umag", "Ux", "Uy", "Uz"};
    static const QStringList pressure = {"pAbs", "pGauge", "pTotAbs"};
    // k in m²/s² and epsilon in m²/s³ hold a length squared over seconds, so the area factor alone
    // converts them; nut is scaled the same way.
    static const QStringList area = {"k", "epsilon", "nut"};
    if (velocity.contains(name))
        return velocityToDisplay(value);
    if (pressure.contains(name))
        return pressureToDisplay(value);
    if (name == QLatin1String("T"))
        return temperatureToDisplay(value);
    if (name == QLatin1String("rho"))
        return densityToDisplay(value);
    if (area.contains(name))
        return areaToDisplay(value);
    return value;
}

// Amplitudes are differences, so a temperature is scaled without the offset of its scale: 10 K
// becomes 18 °F, and zero stays zero.
double spectrumValueToDisplay(const QString& name, double value)
{
    if (name == QLatin1String("T"))
        return unitSystem() == 1 ? value * 1.8 : value;
    return chartValueToDisplay(name, value);
}

// Replaces control characters and those that file names cannot hold on Windows, so "a/b:c" becomes
// "a_b_c". Distinct names can end up the same: "a/b" and "a:b" both give "a_b".
QString safeChartFileName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || QStringLiteral("<>:/\\|?*\"").contains(c))
            c = QLatin1Char('_');
    return out;
}

// Reads one x, y pair per line and passes over whatever does not start with two numbers, such as a
// header row. "0.5, 3.2, 9" gives (0.5, 3.2), with the third column ignored.
ChartPoints parseExperimentalData(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    ChartPoints points;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of Windows line ends.
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1String("//")))
            continue;
        // Commas separate columns and are not decimal marks: "1,5 2" reads as x 1 and y 5.
        line.replace(QLatin1Char(','), QLatin1Char(' '));
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        bool okX = false;
        bool okY = false;
        const double x = fields[0].toDouble(&okX);
        const double y = fields[1].toDouble(&okY);
        if (okX && okY)
            points.append({x, y});
    }
    return points;
}

// The caller owns the returned chart.
QChart* emptyChart()
{
    const ChartColours colors = chartColours();
    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("No data to display"));
    chart->legend()->hide();
    colourBackground(chart, colors);
    QFont font = chart->titleFont();
    font.setPointSizeF(font.pointSizeF() - 1);
    chart->setTitleFont(font);
    return chart;
}

// Returns a chart owned by the caller, or null when the request has no finite value to plot.
QChart* buildChart(const PostChartRequest& request)
{
    const bool spectrum = request.kind == PostChartKind::Spectrum;
    const bool history = request.kind == PostChartKind::History;

    QString title;
    const QString fieldTitle = chartAxisTitle(request.field);
    if (spectrum) {
        const QString dominant =
            request.peakAmplitude > 0.0
                ? QStringLiteral("Dominant frequency: %1 Hz")
                      .arg(QString::number(request.dominantFrequency, 'g', 6))
                : QStringLiteral("Dominant frequency: none");
        // The title is rich text because of its line breaks, so the label is escaped. Passing all
        // the texts to one arg call keeps a "%1" inside the label from being filled in.
        title = QStringLiteral("FFT: %1 — %2<br/>%3<br/>Frequency resolution ≈ %4 Hz")
                    .arg(request.pointLabel.toHtmlEscaped(), fieldTitle, dominant,
                         QString::number(request.resolution, 'g', 5));
    } else if (history) {
        title = QStringLiteral("%1 — %2: time history (saved steps)")
                    .arg(request.pointLabel.toHtmlEscaped(), fieldTitle);
    } else {
        title = lineChartTitle(request.name);
        if (!request.summary.isEmpty())
            title += QStringLiteral(" — ") + request.summary;
    }

    auto* series = new QLineSeries();
    series->setName(QStringLiteral("Simulation"));
    for (const auto& p : request.values) {
        if (!finite(p))
            continue;
        double x = p.first;
        double y = p.second;
        // Frequencies and times keep their values on the x axis; only a line's positions are
        // converted.
        if (spectrum) {
            y = spectrumValueToDisplay(request.field, y);
        } else {
            y = chartValueToDisplay(request.field, y);
            // A line's positions are lengths: feet or metres, as the coordinate fields.
            if (!history)
                x = velocityToDisplay(x);
        }
        series->append(x, y);
    }
    // No chart owns the series yet, so it has to be deleted here.
    if (series->count() == 0) {
        delete series;
        return nullptr;
    }

    const ChartColours colors = chartColours();
    auto* chart = new QChart();
    chart->addSeries(series);
    QScatterSeries* scatter = nullptr;
    if (!spectrum && !request.overlay.isEmpty()) {
        scatter = new QScatterSeries();
        scatter->setName(request.overlayName.isEmpty() ? QStringLiteral("Experiment")
                                                       : request.overlayName);
        // Overlay points are plotted as given, so they must already be in the displayed units.
        for (const auto& p : request.overlay)
            if (finite(p))
                scatter->append(p.first, p.second);
        // An overlay without a finite point counts as none, and the legend then stays hidden.
        if (scatter->count() == 0) {
            delete scatter;
            scatter = nullptr;
        } else {
            scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            scatter->setMarkerSize(8);
            scatter->setColor(QColor(255, 180, 60));
            scatter->setBorderColor(QColor(255, 235, 180));
            chart->addSeries(scatter);
        }
    }

    chart->setTitle(title);
    // Has to follow the adding of both series, since the ranges and types of the axes come from
    // the series present.
    chart->createDefaultAxes();
    chart->legend()->setVisible(scatter != nullptr);
    colourBackground(chart, colors);
    chart->legend()->setLabelColor(colors.text);
    chart->legend()->setBrush(colors.background);
    QPen pen(colors.line);
    pen.setWidthF(1.5);
    series->setPen(pen);

    const QList<QAbstractAxis*> horizontal = chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis*> vertical = chart->axes(Qt::Vertical);
    QAbstractAxis* xAxis = horizontal.value(0);
    QAbstractAxis* yAxis = vertical.value(0);
    // Attaches the overlay only if the default axes have not taken it, so that both series share
    // one scale.
    if (scatter && xAxis && yAxis && scatter->attachedAxes().isEmpty()) {
        scatter->attachAxis(xAxis);
        scatter->attachAxis(yAxis);
    }
    for (QAbstractAxis* axis : {xAxis, yAxis}) {
        if (!axis)
            continue;
        if (auto* value = qobject_cast<QValueAxis*>(axis)) {
            value->setTitleBrush(colors.text);
            value->setLabelsColor(colors.text);
            value->setGridLineColor(colors.grid);
            value->setMinorGridLineColor(colors.grid.darker(130));
        }
    }
    if (xAxis) {
        xAxis->setTitleText(spectrum  ? QStringLiteral("Frequency, Hz")
                            : history ? QStringLiteral("Time, s")
                                      : QStringLiteral("Position, ") + footOrMetreLabel());
        // Shows the whole band up to the Nyquist frequency, whatever the data's own extent.
        if (spectrum)
            xAxis->setRange(0.0, request.nyquist);
    }
    if (yAxis) {
        if (spectrum) {
            yAxis->setTitleText(QStringLiteral("Peak amplitude (%1)").arg(fieldTitle));
            // The peak goes through the same conversion as the plotted values. A peak of 2 in
            // display units gives an axis from 0 to 2.2, and no peak gives 0 to 1, so the range is
            // never empty.
            const double peak = request.peakAmplitude > 0.0
                                    ? spectrumValueToDisplay(request.field, request.peakAmplitude)
                                    : 0.0;
            yAxis->setRange(0.0, peak > 0.0 ? 1.1 * peak : 1.0);
        } else {
            // A line's values are titled by their quantity and unit, as a history's are.
            yAxis->setTitleText(history || !request.field.isEmpty() ? fieldTitle : title);
        }
    }
    return chart;
}

// Returns false if the chart is null or in no scene, or if writing fails.
bool saveChartImage(QChart* chart, const QString& path)
{
    QGraphicsScene* scene = chart ? chart->scene() : nullptr;
    if (!scene)
        return false;
    // The image goes into the printed report: light, whatever the panel's look.
    QImage image(500, 350, QImage::Format_ARGB32);
    image.fill(Appearance::printChartColours().background);
    // Fits the scene to its items, since this rectangle is the source of the rendering below.
    scene->setSceneRect(scene->itemsBoundingRect());
    Appearance::drawChartForPrint(chart, nullptr, [&] {
        // The painter ends with the lambda, before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target leaves margins of 40 pixels left and right and 30 above and below: 40 + 420 +
        // 40 = 500 and 30 + 290 + 30 = 350.
        scene->render(&painter, QRectF(40, 30, 420, 290), scene->sceneRect(),
                      Qt::KeepAspectRatio);
    });
    // The file at the path is replaced only by the commit, so a failure before it leaves an older
    // image as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Saving to a device gives no file name to go by, so the format comes from the path:
    // "chart.png" gives "png".
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!image.save(&file, format.isEmpty() ? nullptr : format.constData()))
        return false;
    return file.commit();
}

}  // namespace postcharts
