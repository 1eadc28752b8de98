/*
 * Offers the reports that suit the selected patch, plane or line, requests their figures by signal
 * and manages the transient mode and its interval. A mode change goes out as
 * transientResultRequested and is taken over in setTransientResultState, which drops the point
 * history, updates the controls and queues refreshTransientOutput to request the figures again.
 * entityKind picks the branch, 1 for lines and 2 for surfaces, while transientMode 0 stands for
 * the current step and other values for statistics over an interval.
 */
#include "post/stage/postdialog.h"

#include "ui_PostDialog.h"

#include "post/compute/patchclasses.h"
#include "post/compute/resultpatchnames.h"

#include <QLocale>
#include <QStandardItemModel>
#include <QTimer>

#include <cmath>

namespace {

const QString heatReportNote = QStringLiteral(
    "Heat reports include molecular conduction and turbulent diffusion. Positive heat enters the "
    "domain on a boundary; on a plane it follows the plane normal. Radiation and heat carried by "
    "the flow are excluded.");
const QString statisticReportNote = QStringLiteral(
    "Integral reports use Current step. Products of averaged fields are not averaged fluxes.");

// Single entries can be disabled only through a QStandardItemModel, which QComboBox uses by
// default. With another model, or a row that has no item, nothing happens.
void setItemEnabled(QComboBox* combo, int row, bool enabled)
{
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* item = model->item(row))
            item->setEnabled(enabled);
}

// Reads the number in the C locale, so "0.5" works whatever the system language is. The finite
// check turns away "inf" and "nan", which can parse as numbers. *value is written even on failure,
// so callers must test the result before using it.
bool parseInterval(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

}  // namespace

// Judges by the name alone, ignoring case: a side named "SideWall2" becomes "sidewall2" and
// matches "wall". The _master and _slave tests match only at the end of the name.
bool isWallLikePatchName(const QString& patchName)
{
    const QString name = interfaceSideFromPatchName(patchName).toLower();
    return name.contains(QLatin1String("wall")) || name.contains(QLatin1String("solid")) ||
           name.contains(QLatin1String("baffle")) || name.endsWith(QLatin1String("_master")) ||
           name.endsWith(QLatin1String("_slave"));
}

void PostDialog::setSurfaceArea(const QString& areaText)
{
    showFigure(ui->lineEdit_area, areaText);
}

void PostDialog::setScalarValue(const QString& txt)
{
    setResultValue(txt);
}

void PostDialog::setIntegralValue(const QString& txt)
{
    showFigure(ui->lineEdit_repvalue, txt);
}

// Rebuilds the report list for the current selection and keeps the chosen report if it is still
// offered, otherwise falling back to "---".
void PostDialog::updateReportOptions()
{
    QComboBox* combo = ui->comboBox_report;
    const QString remembered = combo->currentText().trimmed();
    const bool wallLike = isPatch && isWallLikePatchName(patchName);
    const bool fanOrPorous = isPatch && isFanOrPorousInterfacePatch(patchName, projectDir);
    QStringList reports = {QStringLiteral("---")};
    // No flow passes through a wall, so the flow reports are left out there. Fan and porous
    // interfaces do carry flow and keep them even when their names look like walls.
    if (!wallLike || fanOrPorous)
        reports << QStringLiteral("Mass flow") << QStringLiteral("Volumetric flow");
    reports << QStringLiteral("Pressure force");
    if (hasTemperature)
        reports << QStringLiteral("Average heat flux") << QStringLiteral("Total heat-transfer rate");

    // clear() and addItems() change the current text; unblocked, that would send report requests
    // in the middle of the rebuild. The restored choice sends none either.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(reports);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMaximumWidth(QWIDGETSIZE_MAX);
    combo->setMinimumWidth(combo->sizeHint().width());
    combo->setToolTip(heatReportNote);
    const int row = combo->findText(remembered, Qt::MatchFixedString);
    combo->setCurrentIndex(row >= 0 ? row : 0);
}

// Only empty text is dropped, so receivers of the signal also get the "---" entry. variable stays
// empty except for the pressure force.
void PostDialog::on_comboBox_report_currentTextChanged(const QString& reportName)
{
    if (entityKind != 2)
        return;
    const QString report = reportName.trimmed();
    if (report.isEmpty())
        return;
    QString variable;
    if (report.compare(QLatin1String("Pressure force"), Qt::CaseInsensitive) == 0) {
        // The pressure force is requested for patches only; a plane shows N/A at once and no
        // signal goes out.
        if (!isPatch) {
            showFigure(ui->lineEdit_repvalue, QStringLiteral("N/A"));
            return;
        }
        variable = QStringLiteral("pGauge");
    }
    emit sSurfaceReportRequest(isPatch, patchName, planeId, variable, report);
}

void PostDialog::requestScalarReport()
{
    if (entityKind != 1 && entityKind != 2)
        return;
    const QString variable = selectedField();
    if (variable.isEmpty())
        return;
    // U is a vector and has no single minimum, maximum or average to show, so no request is sent.
    if (variable.compare(QLatin1String("U"), Qt::CaseInsensitive) == 0) {
        ui->lineEdit_value->setText(QStringLiteral("N/A"));
        return;
    }
    // The area average is the fallback when neither the Min nor the Max button is checked.
    const QString report = ui->radioButton_min->isChecked()   ? QStringLiteral("Min")
                           : ui->radioButton_max->isChecked() ? QStringLiteral("Max")
                                                              : QStringLiteral("Area average");
    if (entityKind == 2) {
        emit sSurfaceReportRequest(isPatch, patchName, planeId, variable, report);
        return;
    }
    // A line is identified by its label rather than by patch or plane, so an empty label leaves
    // nothing to request.
    const QString label = ui->lineEdit_post->text().trimmed();
    if (label.isEmpty())
        ui->lineEdit_value->setText(QStringLiteral("N/A"));
    else
        emit sLineReportRequest(label, variable, report);
}

void PostDialog::resetIntegralReportUi()
{
    ui->lineEdit_repvalue->setText(QStringLiteral(" "));
    const int row = ui->comboBox_report->findText(QStringLiteral("---"), Qt::MatchFixedString);
    if (row >= 0) {
        // Going back to "---" must not count as a new report choice, which would send a request.
        const QSignalBlocker blocker(ui->comboBox_report);
        ui->comboBox_report->setCurrentIndex(row);
    }
}

// Only asks for the mode; transientMode changes later, in setTransientResultState. Mode 0 needs no
// interval, so it goes out even when the time fields cannot be parsed, and the receiver should
// ignore its start and end.
void PostDialog::applyTransientResult()
{
    if (!transientAvailable)
        return;
    const int mode = ui->comboBox_transient->currentIndex();
    double start = 0.0;
    double end = 0.0;
    const bool startOk = parseInterval(ui->lineEdit_start->text(), &start);
    const bool endOk = parseInterval(ui->lineEdit_end->text(), &end);
    if (mode == 0 || (startOk && endOk)) {
        emit transientResultRequested(mode, start, end);
        return;
    }
    {
        // transientMode still holds the last accepted mode, so the box returns to what is really
        // shown. Blocking keeps this from being taken for another choice.
        const QSignalBlocker blocker(ui->comboBox_transient);
        ui->comboBox_transient->setCurrentIndex(transientMode);
    }
    warn(tr("Transient results"), tr("Enter valid start and end times in seconds."));
}

// In a statistic mode the interval defines the result itself, so the result is requested again. At
// the current step it only bounds the point history, which is refreshed once control is back in
// the event loop.
void PostDialog::intervalEdited()
{
    if (ui->comboBox_transient->currentIndex() != 0)
        applyTransientResult();
    else if (historyShown)
        QTimer::singleShot(0, this, &PostDialog::refreshHistoryInterval);
}

void PostDialog::setTransientResultState(int mode, double start, double end,
                                         const QString& summary)
{
    // The plotted history belongs to the previous result, so it goes before the new mode is
    // stored.
    clearPointHistory();
    transientMode = mode;
    transientSummary = summary;
    {
        const QSignalBlocker blocker(ui->comboBox_transient);
        ui->comboBox_transient->setCurrentIndex(mode);
        // For mode 0 the time fields keep their text, because they still bound the point history.
        if (mode != 0) {
            ui->lineEdit_start->setText(QString::number(start, 'g', 12));
            ui->lineEdit_end->setText(QString::number(end, 'g', 12));
        }
    }
    setWindowTitle(summary.isEmpty() ? tr("Post-processing")
                                     : tr("Post-processing — %1").arg(summary));
    // Reads transientMode, so it has to follow the assignment above.
    updateTransientControls();
    QTimer::singleShot(0, this, &PostDialog::refreshTransientOutput);
}

void PostDialog::onTransientResultError(const QString& error)
{
    warn(tr("Transient results"), error);
}

void PostDialog::updateTransientControls()
{
    const bool statistic = transientAvailable && transientMode != 0;
    // A point uses the interval for its history even at the current step; lines and surfaces use
    // it only for statistics.
    const bool interval = statistic || (transientAvailable && entityKind == 0);
    for (QWidget* w : {static_cast<QWidget*>(ui->lineEdit_start),
                       static_cast<QWidget*>(ui->lineEdit_end),
                       static_cast<QWidget*>(ui->label_start),
                       static_cast<QWidget*>(ui->label_end)})
        w->setEnabled(interval);
    updateHistoryControls();

    ui->comboBox_report->setEnabled(!statistic);
    ui->lineEdit_repvalue->setEnabled(!statistic);
    ui->comboBox_report->setToolTip(statistic ? statisticReportNote : heatReportNote);
    if (statistic)
        resetIntegralReportUi();

    QComboBox* combo = ui->comboBox_post;
    for (int row = 0; row < combo->count(); ++row) {
        const QString data = combo->itemData(row).toString();
        const bool disabled = (statistic && data == QLatin1String("L_P")) ||
                              (transientMode == 2 && data == QLatin1String("U"));
        setItemEnabled(combo, row, !disabled);
    }
    // The selected entry may just have been disabled, so it is swapped: with transientMode 2, "U"
    // becomes "Umag". No change signal goes out here; refreshTransientOutput picks up the new
    // variable through onVariableChanged.
    const QString current = combo->currentData().toString();
    QString replacement;
    if (statistic && current == QLatin1String("L_P"))
        replacement = QStringLiteral("P_A");
    else if (transientMode == 2 && current == QLatin1String("U"))
        replacement = QStringLiteral("Umag");
    if (!replacement.isEmpty()) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->findData(replacement, Qt::UserRole, Qt::MatchExactly));
    }
}

void PostDialog::setSavedTimes(bool transient, const QStringList& times,
                               const QString& newCurrentTime)
{
    // This comparison and the one with currentTime need the old members, so they come before
    // savedTimes and currentTime are overwritten.
    const bool timesChanged = times != savedTimes;
    if (!transient || timesChanged || newCurrentTime != currentTime)
        clearPointHistory();
    transientAvailable = transient;
    if (timesChanged) {
        ui->lineEdit_start->setText(times.value(0));
        ui->lineEdit_end->setText(newCurrentTime);
        savedTimes = times;
    }
    const bool sameTime = newCurrentTime == currentTime;
    currentTime = newCurrentTime;
    for (QWidget* w : {static_cast<QWidget*>(ui->label_transient),
                       static_cast<QWidget*>(ui->comboBox_transient),
                       static_cast<QWidget*>(ui->label_start),
                       static_cast<QWidget*>(ui->lineEdit_start),
                       static_cast<QWidget*>(ui->label_end),
                       static_cast<QWidget*>(ui->lineEdit_end)})
        w->setVisible(transient);
    // Without transient data no statistic can stay selected, so the dialog falls back to the
    // current step.
    if (!transient) {
        transientMode = 0;
        transientSummary.clear();
        setWindowTitle(tr("Post-processing"));
        const QSignalBlocker blocker(ui->comboBox_transient);
        ui->comboBox_transient->setCurrentIndex(0);
    }
    if (ui->lineEdit_start->text().isEmpty() || !transient)
        ui->lineEdit_start->setText(times.value(0));
    // At the current step the end field follows the current time: when that moves from 1 to 2, the
    // end becomes 2 and the start stays. In a statistic mode a filled end is kept here, as it
    // belongs to the computed interval.
    if (ui->lineEdit_end->text().isEmpty() || (transientMode == 0 && !sameTime))
        ui->lineEdit_end->setText(currentTime);
    // A statistic over an interval needs at least two saved times, so entries 1 and 2 are disabled
    // below that.
    const bool statisticsPossible = times.size() >= 2;
    setItemEnabled(ui->comboBox_transient, 1, statisticsPossible);
    setItemEnabled(ui->comboBox_transient, 2, statisticsPossible);
    updateTransientControls();
    if (isVisible())
        QTimer::singleShot(0, this, &PostDialog::refreshTransientOutput);
}

void PostDialog::refreshTransientOutput()
{
    // This usually runs from a zero timer, and the dialog may have been hidden since it was
    // queued.
    if (!isVisible())
        return;
    onVariableChanged();
    if (entityKind == 1)
        refreshCurrentLineChart();
    if (entityKind == 2) {
        emit sSurfaceAreaRequest(isPatch, patchName, planeId);
        // In a statistic mode the integral report is reset and disabled, so it is not requested.
        if (transientMode == 0)
            on_comboBox_report_currentTextChanged(ui->comboBox_report->currentText());
    }
}
