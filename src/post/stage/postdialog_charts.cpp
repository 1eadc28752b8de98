/*
 * Draws the panel's charts and manages the data behind them: a line's profile, a point's time
 * history with its spectrum, and imported experimental points laid over either. Requests go out as
 * signals and the answers arrive in setChartData or setPointHistory, which set the history state
 * first and then call plotChart, because plotChart chooses the kind of chart from that state. The
 * plotted values are kept in SI, so a change of units, axes or overlay redraws them without asking
 * the result model again.
 */
#include "post/stage/postdialog.h"

#include "ui_PostDialog.h"

#include "base/units.h"
#include "platform/prompt.h"
#include "post/compute/fieldarrays.h"
#include "post/stage/postcharts.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTimer>

#include <cmath>

namespace {

// Holds the panel's size from before a history chart opened, for clearPointHistory to return to.
const char* const compactSizeProperty = "pointHistoryCompactSize";

// Qt also parses "inf" and "nan" as numbers, so a successful conversion is not enough and
// finiteness is checked too.
bool parsesFinite(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

}  // namespace

void PostDialog::initEmptyChart()
{
    QChart* previous = ui->chartView->chart();
    ui->chartView->setChart(postcharts::emptyChart());
    ui->chartView->setRenderHint(QPainter::Antialiasing);
    // Setting a chart hands the new one to the view and releases the old one to the caller, so it
    // must be deleted here, after the swap.
    delete previous;
}

void PostDialog::plotChart(const ChartPoints& values, const QString& name, const QString& saveDir)
{
    // Kept before anything is drawn, so later redraws have them even if no chart can be built.
    // Redraws pass these same members back in, and the assignments then change nothing.
    chartValues = values;
    chartName = name;
    chartSaveDir = saveDir;
    // Lets showEntity tell whether the profile on view belongs to the line being opened.
    chartLine = !historyShown && entityKind == 1 ? entityLabel.trimmed() : QString();

    PostChartRequest request;
    request.values = values;
    request.name = name;
    request.summary = transientSummary;
    if (historyShown) {
        request.kind = PostChartKind::History;
        request.field = historyVariable;
        request.pointLabel = historyPointLabel;
    } else if (entityKind == 1) {
        request.field = selectedField();
    }
    request.overlay = transformedExperimentalData();
    request.overlayName = ui->lineEdit_nameData->text().trimmed();
    describeSpectrum(request);
    QChart* chart = postcharts::buildChart(request);
    // With no finite value the previous chart stays on view and no image is written.
    if (!chart)
        return;
    QChart* previous = ui->chartView->chart();
    ui->chartView->setChart(chart);
    delete previous;
    // A line chart is named after the line's label, which a hand-edited project may have given
    // a path separator: such a chart is drawn but written nowhere.
    if (!saveDir.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
    {
        QDir().mkpath(saveDir);
        const QString file = QDir(saveDir).filePath(name + QStringLiteral(".png"));
        if (unitSystem() == 1) {
            // The image goes into the report, which is in SI: drawn once more in SI units.
            const ScopedUnitSystem si(0);
            QChartView view;
            if (QChart* siChart = postcharts::buildChart(request)) {
                view.setChart(siChart);
                // Laid out at the panel's size, it is the picture the panel saves in SI.
                siChart->resize(chart->size());
                postcharts::saveChartImage(siChart, file);
            }
        } else {
            postcharts::saveChartImage(chart, file);
        }
    }
}

void PostDialog::setChartData(const ChartPoints& values, const QString& variableName,
                              const QString& saveDir)
{
    // Has to come first: with historyShown still set, plotChart would draw and label the line's
    // values as a point history.
    dropHistory();
    plotChart(values, variableName, saveDir);
    updateFftControls();
}

// Resets the history state only. The widgets and the plotted values are left to the caller, as
// setChartData replaces them at once.
void PostDialog::dropHistory()
{
    historyShown = false;
    spectrumShown = false;
    historyValues.clear();
    clearSpectrum();
    historyVariable.clear();
    historyPointLabel.clear();
}

void PostDialog::refreshCurrentLineChart()
{
    if (entityKind != 1)
        return;
    const QString label = entityLabel.trimmed();
    const QString field = selectedField();
    if (!label.isEmpty() && !field.isEmpty())
        emit sLineToPost(field, label);
}

void PostDialog::updateHistoryControls()
{
    const bool pointOfTransient = transientAvailable && entityKind == 0;
    const QString field = selectedField();
    ui->pushButton_timeHistory->setVisible(pointOfTransient);
    // A history needs at least two saved steps, the current-step mode and a scalar field at a
    // named point.
    ui->pushButton_timeHistory->setEnabled(
        pointOfTransient && transientMode == 0 && savedTimes.size() >= 2 && !field.isEmpty() &&
        field != QLatin1String("U") && !entityLabel.trimmed().isEmpty());
    updateFftControls();
}

// Compares the text, not the numbers, with what setPointHistory recorded, so "1" changed to "1.0"
// counts as an edit.
bool PostDialog::intervalEditedSinceHistory() const
{
    return ui->lineEdit_start->text() !=
               ui->lineEdit_start->property(intervalTextProperty).toString() ||
           ui->lineEdit_end->text() != ui->lineEdit_end->property(intervalTextProperty).toString();
}

void PostDialog::restoreHistoryInterval()
{
    if (!historyShown)
        return;
    ui->lineEdit_start->setText(ui->lineEdit_start->property(intervalTextProperty).toString());
    ui->lineEdit_end->setText(ui->lineEdit_end->property(intervalTextProperty).toString());
}

void PostDialog::on_pushButton_timeHistory_clicked()
{
    if (!transientAvailable || entityKind != 0 || transientMode != 0 ||
        ui->pushButton_timeHistory->property(requestActiveProperty).toBool())
        return;
    const QString label = entityLabel.trimmed();
    const QString field = selectedField();
    if (label.isEmpty() || field.isEmpty() || field == QLatin1String("U"))
        return;

    // Going back from the spectrum to its history needs no request while the interval is
    // unchanged; the held values are drawn again.
    if (spectrumShown && !historyValues.isEmpty() && !intervalEditedSinceHistory()) {
        spectrumShown = false;
        ui->groupBox_export->show();
        plotChart(historyValues, historyChartName(), chartSaveDir);
        updateHistoryControls();
        return;
    }

    double start = 0.0;
    double end = 0.0;
    // The start must lie strictly before the end, so 0.5 to 0.5 ends in the warning below.
    if (parsesFinite(ui->lineEdit_start->text(), &start) &&
        parsesFinite(ui->lineEdit_end->text(), &end) && start < end) {
        ui->pushButton_timeHistory->setEnabled(false);
        // The answer is handled inside the emit. The flag stays up until it returns, so a call
        // arriving meanwhile is turned away at the top.
        ui->pushButton_timeHistory->setProperty(requestActiveProperty, true);
        updateFftControls();
        emit pointHistoryRequested(label, field, start, end);
        ui->pushButton_timeHistory->setProperty(requestActiveProperty, false);
        updateHistoryControls();
        return;
    }
    // Puts back the interval of the history on view, so the fields keep matching the chart. With
    // no history the typed text stays.
    restoreHistoryInterval();
    updateHistoryControls();
    warn(tr("Point time history"), tr("Enter a start time before the end time."));
}

void PostDialog::setPointHistory(const ChartPoints& values, const QString& pointLabel,
                                 const QString& field, const QString& saveDir)
{
    // An answer that no longer fits the point, field or mode on the panel is dropped.
    if (!transientAvailable || entityKind != 0 || transientMode != 0 ||
        entityLabel.trimmed() != pointLabel || selectedField() != field)
        return;
    // Recorded only for the first history; a second one would store the size already enlarged by
    // the chart.
    if (!historyShown)
        setProperty(compactSizeProperty,
                    isVisible() ? size() : QSize(width(), sizeHint().height()));
    historyShown = true;
    spectrumShown = false;
    historyValues = values;
    clearSpectrum();
    historyVariable = field;
    historyPointLabel = pointLabel;
    // Remembers the interval as typed, which is what later edits are measured against.
    for (QLineEdit* edit : {ui->lineEdit_start, ui->lineEdit_end})
        edit->setProperty(intervalTextProperty, edit->text());
    ui->chartView->show();
    ui->groupBox_export->show();
    ui->pushButton_export->show();
    plotChart(values, historyChartName(), saveDir);
    updateHistoryControls();
    resizeToHint();
}

void PostDialog::onPointHistoryFailed(const QString& error)
{
    restoreHistoryInterval();
    updateHistoryControls();
    if (!error.isEmpty())
        warn(tr("Point time history"), error);
}

void PostDialog::clearPointHistory()
{
    if (!historyShown)
        return;
    dropHistory();
    chartValues.clear();
    chartName.clear();
    chartSaveDir.clear();
    experimentalData.clear();
    experimentalFile.clear();
    if (entityKind == 0) {
        ui->chartView->hide();
        ui->groupBox_export->hide();
        // Makes the layout take in the hidden widgets now; otherwise the minimum size below would
        // still include the chart.
        if (layout())
            layout()->activate();
        const QSize compact = property(compactSizeProperty).toSize();
        if (compact.isValid())
            resize(compact.expandedTo(minimumSizeHint()));
        else
            resizeToHint();
    }
    initEmptyChart();
    updateFftControls();
}

void PostDialog::refreshHistoryInterval()
{
    if (!historyShown || !isVisible())
        return;
    if (!intervalEditedSinceHistory())
        return;
    const bool hadSpectrum = spectrumShown;
    on_pushButton_timeHistory_clicked();
    // A new history switches the spectrum off. If it was on before and is off now, the request
    // succeeded and the spectrum is computed afresh; after a failure it is still on and is left
    // alone.
    if (hadSpectrum && !spectrumShown && ui->pushButton_fft->isEnabled())
        on_pushButton_fft_clicked();
}

bool PostDialog::loadExperimentalDataFile(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const ChartPoints points = postcharts::parseExperimentalData(QString::fromUtf8(file.readAll()));
    // A file that cannot be opened or yields no points leaves the earlier import in place.
    if (points.isEmpty())
        return false;
    experimentalData = points;
    experimentalFile = filePath;
    return true;
}

// Swaps first, then scales, then shifts, so the factors apply to the axis as drawn. With scale 10
// and shift 1, an x of 2 becomes 21. Unreadable text falls back to the neutral 1 or 0.
ChartPoints PostDialog::transformedExperimentalData() const
{
    const auto factor = [](const QLineEdit* edit, double fallback) {
        bool ok = false;
        const double value = edit->text().trimmed().toDouble(&ok);
        return ok ? value : fallback;
    };
    const double scaleX = factor(ui->lineEdit_scaleX, 1.0);
    const double scaleY = factor(ui->lineEdit_scaleY, 1.0);
    const double shiftX = factor(ui->lineEdit_shiftX, 0.0);
    const double shiftY = factor(ui->lineEdit_shiftY, 0.0);
    ChartPoints out;
    out.reserve(experimentalData.size());
    for (const auto& [a, b] : experimentalData) {
        const double x = swapExperimentalAxes ? b : a;
        const double y = swapExperimentalAxes ? a : b;
        out.append({x * scaleX + shiftX, y * scaleY + shiftY});
    }
    return out;
}

void PostDialog::on_pushButton_export_clicked()
{
    const QString project = projectDir.trimmed();
    QString start = QDir::homePath();
    if (!project.isEmpty()) {
        const QString result = QDir(project).filePath(QStringLiteral("Result"));
        if (QFileInfo(result).isDir())
            start = result;
        else if (QFileInfo(project).isDir())
            start = project;
    }
    vrix::Prompt::FileRequest request;
    request.caption = tr("Open Experimental Data");
    request.directory = start;
    request.filter = tr("Data Files (*.csv *.txt *.dat);;CSV Files (*.csv);;Text Files (*.txt "
                        "*.dat);;All Files (*.*)");
    const QString path = vrix::Prompt::current().openFileName(this, request);
    if (path.trimmed().isEmpty() || !loadExperimentalDataFile(path))
        return;
    const QString native = QDir::toNativeSeparators(path);
    ui->lineEdit_post->setToolTip(native);
    ui->pushButton_export->setToolTip(native);
    if (ui->lineEdit_nameData->text().trimmed().isEmpty()) {
        // Filling in the name would trigger a redraw through textChanged; the refresh below does
        // it once.
        const QSignalBlocker blocker(ui->lineEdit_nameData);
        ui->lineEdit_nameData->setText(QFileInfo(path).completeBaseName());
    }
    refreshExperimentalOverlay();
}

void PostDialog::on_pushButton_swap_pressed()
{
    swapExperimentalAxes = !swapExperimentalAxes;
    ui->pushButton_swap->setText(swapExperimentalAxes ? QStringLiteral("Y") : QStringLiteral("X"));
    refreshExperimentalOverlay();
}

void PostDialog::refreshExperimentalOverlay()
{
    if (experimentalData.isEmpty())
        return;
    // Held values are redrawn with the new overlay. Without them a line is requested again, and
    // other entities do nothing.
    if (!chartValues.isEmpty() && !chartName.trimmed().isEmpty())
        plotChart(chartValues, chartName, chartSaveDir);
    else
        refreshCurrentLineChart();
}
