/*
 * Goes back to the saved steps on disk to give either the history of one point or a time statistic
 * that replaces the shown result. Both requests open a reader of their own and pass readSavedStep
 * as a callback, so the calculation asks for steps by time. The history reads strictly, while the
 * statistic accepts steps with reader messages. The stored statistic changes only after its
 * calculation has succeeded, and the new result is published last.
 */
#include "post/model/post.h"

#include "platform/progress.h"
#include "post/compute/resultreader.h"
#include "post/compute/wallyplus.h"
#include "post/compute/pointhistory.h"
#include "post/compute/timestatistics.h"
#include "post/reports/resultsection.h"

#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>

#include <QFileInfo>

#include <cmath>

// One saved step read with a reader of its own, with the derived fields added. The time folder
// must still be there (else the reader would deliver another step). A field file the reader
// could not read is logged, and so are values that are not finite; an unreadable file makes
// `strict` refuse the whole step.
vtkSmartPointer<vtkMultiBlockDataSet> Post::readSavedStep(vtkOpenFOAMReader* reader,
                                                          const QList<double>& times, double time,
                                                          bool strict)
{
    const QString solutionDir = projectFolder_ + QStringLiteral("/Solution");
    if (findTimeFolder(solutionDir, resultTimeText(time)).isEmpty())
        return nullptr;
    // Has to exist before the reader runs, so that the messages of this read are caught.
    VtkMessageCapture capture;
    enableResultSelections(reader);
    vtkMultiBlockDataSet* output = readResultAt(reader, times, time);
    const QStringList messages = capture.messages() + unreadableTimeEntries(solutionDir, time);
    logReaderMessages(messages);
    // The messages are logged before this test, so a refused step still leaves its reason in the
    // log.
    if (!output || (strict && !messages.isEmpty()))
        return nullptr;
    warnNonFiniteFields(time, output);
    // The reader owns its output and reuses it at the next update. The derived fields are
    // therefore added to a separate copy, which is what the caller gets.
    vtkSmartPointer<vtkMultiBlockDataSet> step = copyResultStep(output);
    prepareDerivedResultFields(step);
    return step;
}

void Post::onPointHistoryRequest(const QString& pointLabel, const QString& field, double start,
                                 double end)
{
    const QString label = pointLabel.trimmed();
    const QString name = field.trimmed();
    const auto fail = [this](const QString& error) { emit pointHistoryFailed(error); };

    const postPoint* point = nullptr;
    for (const postPoint& p : points_)
        if (p.label == label) {
            point = &p;
            break;
        }
    if (!point)
        return fail(tr("The selected point was not found."));
    // "U" is a vector and has no single value to plot over time; its magnitude or a component has
    // to be chosen.
    if (name.isEmpty() || name == QLatin1String("U") || name == QLatin1String("yPlus"))
        return fail(tr("Select a scalar variable, velocity magnitude, or a velocity component."));
    // The finite tests are needed besides the comparison: with NaN, start >= end is false and the
    // range would pass.
    if (!std::isfinite(start) || !std::isfinite(end) || start >= end)
        return fail(tr("Enter a start time before the end time."));
    const QString caseFile = projectFolder_ + QStringLiteral("/Solution/case.foam");
    if (!QFileInfo::exists(caseFile))
        return fail(tr("Saved results are not available."));

    vtkSmartPointer<vtkOpenFOAMReader> reader = newResultReader(caseFile);
    const QList<double> saved = resultTimeValues(reader);
    QString error;
    const std::optional<QList<double>> times = historyTimes(saved, start, end, error);
    if (!times)
        return fail(error);
    const double xyz[3] = {point->x, point->y, point->z};
    const std::optional<QList<std::pair<double, double>>> values = readPointHistory(
        *times, xyz, name,
        [&](double t) { return readSavedStep(reader, saved, t, true); }, error);
    if (!values)
        return fail(error);
    emit pointHistoryReady(*values, label, name, projectFolder_ + QStringLiteral("/Result"));
}

void Post::setTransientResult(int mode, double start, double end)
{
    // Mode 0 means no statistic, so the saved step of currentTime_ is set again.
    if (mode == 0) {
        setResultTime(currentTime_);
        return;
    }
    // Asking again for the statistic already shown would only repeat the reading of its steps.
    if (mode == statisticMode_ && start == statisticStart_ && end == statisticEnd_)
        return;

    QList<double> saved;
    for (const QString& text : savedTimes_)
        saved << text.toDouble();
    const QString caseFile = projectFolder_ + QStringLiteral("/Solution/case.foam");
    vtkSmartPointer<vtkOpenFOAMReader> reader =
        QFileInfo::exists(caseFile) ? newResultReader(caseFile) : nullptr;
    // Two lists of times are in use: the calculation chooses from saved, while readResultAt gets
    // the times as the reader lists them. Without a case file the reader is null and each step is
    // answered with null.
    const QList<double> readerTimes = reader ? resultTimeValues(reader) : QList<double>();

    vrix::Progress::Request request;
    request.label = tr("Calculating statistics from saved result steps…");
    request.cancelText = tr("Cancel");
    request.maximum = 100;
    QString error;
    vtkSmartPointer<vtkMultiBlockDataSet> result;
    {
        // The block limits the life of task, so it is released before the result or an error is
        // signalled.
        const auto task = vrix::Progress::current().begin(request);
        result = computeTimeStatistics(
            saved, start, end, mode,
            [&](double t) {
                return reader ? readSavedStep(reader, readerTimes, t, false) : nullptr;
            },
            error,
            [&](long long done, long long total) {
                // Whole percent, multiplied before dividing: 3 of 8 steps give 300 / 8 = 37. A
                // total of zero gives 0 instead of a division by zero. The answer of setValue goes
                // back to the calculation.
                return task->setValue(total > 0 ? int(done * 100 / total) : 0);
            });
    }
    if (!result) {
        // Sends the statistic still in force, so a listener that has already switched can return
        // to it. A cancelled run is not reported as an error; it is recognised by its exact text,
        // which has to stay the same on both sides.
        emit transientResultChanged(statisticMode_, statisticStart_, statisticEnd_,
                                    statisticSummary_);
        if (error != QLatin1String("Calculation cancelled."))
            emit transientResultError(error);
        return;
    }
    // Drops the prepared heat data, so heatReport has to prepare it anew when it is next used.
    heatData_ = nullptr;
    statisticMode_ = mode;
    statisticStart_ = start;
    statisticEnd_ = end;
    statisticResult_ = result;
    // Mode 1 from 0.5 to 2 reads "Time average [0.5–2 s; saved steps]" when untranslated.
    statisticSummary_ = tr("%1 [%2–%3 s; saved steps]")
                            .arg(statisticName(mode),
                                 QString::number(start, 'g', 12), QString::number(end, 'g', 12));
    // The members are set before the signal and the publishing, so code that reacts to either
    // finds the new statistic in place.
    emit transientResultChanged(mode, start, end, statisticSummary_);
    publishResultData(result);
}
