/*
 * Turns the current results into report output: the result section of the project's report
 * document, a sound power text and the full simulation report. The statistic mode steers all
 * three, since sound power and the step data of the full report are available only while a single
 * saved step is shown, that is with mode 0.
 */
#include "post/model/post.h"

#include "base/reportdocument.h"
#include "post/compute/acousticpower.h"
#include "post/compute/fieldarrays.h"
#include "post/reports/resultsection.h"
#include "post/reports/simulationreport.h"
#include "post/reports/soundpowerreport.h"

#include <vtkMultiBlockDataSet.h>

void Post::emitResultReport(bool refreshOnly)
{
    // The braces fill ResultStatistic in field order: mode, start, end, time. Swapping start and
    // end in the struct would still compile and exchange the two values.
    const QJsonObject section = resultReportSection(
        points_, lines_, planes_, patches_,
        {statisticMode_, statisticStart_, statisticEnd_, currentTime_});
    if (refreshOnly)
        refreshReportSection(projectFolder_, QStringLiteral("result"), section);
    else
        mergeReportSection(projectFolder_, QStringLiteral("result"), section);
}

Post::SoundPowerReport Post::soundPowerReport() const
{
    SoundPowerReport report;
    // Under a time statistic nothing is integrated; the message stands in both the summary and the
    // text.
    if (statisticMode_ != 0) {
        report.summary.message = tr("Select Current step for the Sound Power Report.");
        report.text = report.summary.message;
        return report;
    }
    report.summary = integrateAcousticPower(volumeMultiblock_);
    report.text = soundPowerReportHtml(report.summary, currentTime_);
    return report;
}

bool Post::generateReport(const QString& outputDir, const QString& projectDirPath, QString* error)
{
    // The probes' values in the document are those of what is shown now.
    if (outputDir == projectFolder_ + QStringLiteral("/Result"))
        emitResultReport(true);
    SimulationReportInputs inputs;
    inputs.outputDir = outputDir;
    inputs.projectDir = projectDirPath;
    inputs.statisticsSummary = statisticSummary_;
    inputs.statisticsMode = statisticMode_;
    inputs.currentTime = currentTime_;
    // A raw pointer that volumeMultiblock_ keeps alive during the call; it is null while a
    // statistic is shown.
    inputs.currentStep = statisticMode_ == 0 ? volumeMultiblock_.Get() : nullptr;
    inputs.variableName = [](const QString& name) { return fieldDisplayName(name, true); };
    const SimulationReportOutcome outcome = writeSimulationReport(inputs);
    if (error)
        *error = outcome.error;
    return outcome.written;
}
