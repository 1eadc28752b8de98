/*
 * Reads a case's results, adds derived fields and hands the data to the windows. loadResults opens
 * a case and picks the first time to show; setResultTime switches to another saved time. Both get
 * their data from readerUpdate, split it with takeBoundaryAndVolume, join the volume with
 * mergedVolumeGrid and complete it with prepareVolumeGrid, in that order, because each step uses
 * members set by the one before. The point values are probed again once the new grid is in place,
 * and the report is written after that.
 */
#include "post/model/post.h"

#include "base/logger.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "post/compute/resultchecks.h"
#include "post/compute/resultpatchnames.h"
#include "post/compute/resultreader.h"
#include "post/compute/wallyplus.h"

#include <vtkAppendFilter.h>
#include <vtkCompositeDataIterator.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <QDir>
#include <QFileInfo>

namespace {

const QString meshUnavailableTitle = QStringLiteral("❌ Mesh is not available");

void logError(const QString& message)
{
    Logger::instance().log(2, QStringLiteral("ERR047"), message);
}

void logWarning(const QString& code, const QString& message)
{
    Logger::instance().log(1, code, message);
}

// Names belong to the iterator's metadata for the current leaf, not to the data object itself. A
// leaf without a name gives an empty string, which callers must handle.
QString leafName(vtkCompositeDataIterator* it)
{
    if (!it->HasCurrentMetaData() || !it->GetCurrentMetaData()->Has(vtkCompositeDataSet::NAME()))
        return {};
    return QString::fromUtf8(it->GetCurrentMetaData()->Get(vtkCompositeDataSet::NAME()));
}

// Collects the volume grids that have cells, at any depth of the tree. The pointers are not owned:
// they are valid only while the multiblock keeps its leaves.
QList<vtkUnstructuredGrid*> volumeLeaves(vtkMultiBlockDataSet* mb)
{
    QList<vtkUnstructuredGrid*> leaves;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator returns a reference that the caller owns. TakeReference adopts it without
    // counting it again; a plain assignment would leak the iterator.
    it.TakeReference(mb->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* leaf = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        if (leaf && leaf->GetNumberOfCells() > 0)
            leaves.append(leaf);
    }
    return leaves;
}

// The reader's texts, which say why a mesh could not be read, after the log line.
QString withReaderText(const QString& line, const QStringList& messages)
{
    return messages.isEmpty() ? line : line + QLatin1Char(' ') + messages.join(QLatin1Char(' '));
}

}  // namespace

// Drops what belongs to the previous result before the new case is even looked for, so a load that
// fails early leaves no statistic or time of the old one in force. Clearing nonFiniteWarned_ lets
// the warnings appear once more for the new load.
void Post::startLoad()
{
    statisticMode_ = 0;
    statisticSummary_.clear();
    emit transientResultChanged(0, 0.0, 0.0, QString());
    statisticResult_ = nullptr;
    heatData_ = nullptr;
    volumeMultiblock_ = nullptr;
    currentTime_.clear();
    nonFiniteWarned_.clear();
}

void Post::loadResults(const QString& solutionDir)
{
    startLoad();
    const QString caseFile = QDir(solutionDir).filePath(QStringLiteral("case.foam"));
    if (!QFileInfo::exists(caseFile)) {
        logError(QStringLiteral("case.foam not found in Post: ") + caseFile);
        vrix::Prompt::warning(nullptr, meshUnavailableTitle,
                              QStringLiteral("case.foam not found.\nPlease check the case folder."));
        return;
    }
    // The case's own solver says what its pressure is (absolute, or kinematic over the
    // density), whichever way the stage was reached: a run, Open or a resumed run. A case that
    // names none keeps the name the window gave.
    if (const QString solver = caseSolverName(solutionDir); !solver.isEmpty())
        solverName_ = solver;
    emit solverNameToPostWin(solverName_);
    // Created before the reader, so that messages from opening the case are collected too. They
    // are used below either in the error text or as log warnings.
    VtkMessageCapture capture;
    reader_ = newResultReader(caseFile);
    readerCase_ = QFileInfo(caseFile).absoluteFilePath();
    timeValues_ = resultTimeValues(reader_);
    // savedTimes_ holds the text of timeValues_ entry by entry, in the same order.
    savedTimes_.clear();
    for (double time : std::as_const(timeValues_))
        savedTimes_ << resultTimeText(time);
    // Not necessarily the last listed time: with 0, 100 and 200, where 200 holds no fields, this
    // is 100. Without any times it is 0, and currentTime_ stays empty.
    const double last = newestTimeWithFields(solutionDir);
    if (!savedTimes_.isEmpty())
        currentTime_ = resultTimeText(last);
    if (parallelTimesNotReconstructed(solutionDir, timeValues_))
        logWarning(QString(), QStringLiteral("Results of the parallel run are still in processor* "
                                             "folders; only reconstructed times are shown."));

    vtkMultiBlockDataSet* output = nullptr;
    // A case without time values is read without a time, which also skips the y+ run and the
    // checks of the time folder.
    readerUpdate(solutionDir, last, !timeValues_.isEmpty(), &output);
    if (!output) {
        logError(withReaderText(QStringLiteral("OpenFOAM reader returned null output in Post."),
                                capture.messages()));
        vrix::Prompt::warning(nullptr, meshUnavailableTitle,
                              QStringLiteral("OpenFOAM reader returned null output.\nPlease check "
                                             "the case."));
        return;
    }
    logArrays(output);
    // Sets volumeMultiblock_, which the loop below goes through, and resultPatchNames_, which is
    // sent after it.
    takeBoundaryAndVolume(output);
    // The volume leaves get the derived pressures and Mach number (the boundary leaves got them
    // with the patch names); the velocity components only on the grid.
    for (vtkUnstructuredGrid* leaf : volumeLeaves(volumeMultiblock_)) {
        ensureDerivedPressureFields(leaf, true, true);
        ensureDerivedMachField(leaf, true, true);
    }
    // Sent before the volume grid is checked, so the patches can reach the window even when the
    // case has no volume mesh.
    emit boundaryMBToPostWin(output);
    emit volumeMBToPostWin(output);
    emit patchNamesToWin(resultPatchNames_);

    // Merged only after the leaves have their derived fields, so that a single leaf passes them on
    // to the grid.
    volumeGrid_ = mergedVolumeGrid(output);
    if (!volumeGrid_) {
        logError(withReaderText(
            QStringLiteral("Mesh is not available in Post (no unstructured grid found)."),
            capture.messages()));
        vrix::Prompt::warning(nullptr, meshUnavailableTitle,
                              QStringLiteral("No internal volume mesh was found.\nPlease check the "
                                             "case."));
        return;
    }
    logReaderMessages(capture.messages());
    prepareVolumeGrid();
    Logger::instance().log(
        0, QString(),
        QStringLiteral("Volume mesh loaded in Result, cells: %1").arg(volumeGrid_->GetNumberOfCells()) +
            (timeValues_.isEmpty() ? QStringLiteral(" (no time values)")
                                   : QStringLiteral(" (last time = %1)").arg(resultTimeText(last))));
    emit resultTimesToMainWin(savedTimes_, currentTime_);
    emit volumeGridToPostWin(volumeGrid_);
    // Needs the new volumeGrid_, and comes before the lists and the report are sent so that they
    // carry the new point values.
    reprobePoints();
    emitPostData();
    emitResultReport(true);
}

// Shows another saved time of the open case. A text that matches no saved time changes nothing.
void Post::setResultTime(const QString& timeText)
{
    double time = 0.0;
    if (!matchSavedTime(timeValues_, timeText, &time))
        return;
    statisticResult_ = nullptr;
    heatData_ = nullptr;
    const QString solutionDir = projectFolder_ + QStringLiteral("/Solution");
    const QString caseFile = solutionDir + QStringLiteral("/case.foam");
    if (!QFileInfo::exists(caseFile))
        return;
    // A folder removed after the listing would make the reader deliver another step instead.
    if (findTimeFolder(solutionDir, resultTimeText(time)).isEmpty()) {
        logWarning(QString(),
                   QStringLiteral("Saved result time %1 is no longer in the Solution folder.")
                       .arg(resultTimeText(time)));
        return;
    }
    VtkMessageCapture capture;
    // The same case keeps its reader, whose mesh stays cached between times.
    if (!reader_ || readerCase_ != QFileInfo(caseFile).absoluteFilePath()) {
        // readerCase_ is set together with the reader, since it is what tells on the next call
        // whether this reader still fits the case.
        reader_ = newResultReader(caseFile);
        readerCase_ = QFileInfo(caseFile).absoluteFilePath();
    }
    vtkMultiBlockDataSet* output = nullptr;
    readerUpdate(solutionDir, time, true, &output);
    // Logged before the null test, as the messages matter most when nothing could be read.
    logReaderMessages(capture.messages());
    if (!output)
        return;
    // The time is changed only once data has arrived, so after a failed read currentTime_ still
    // names the earlier step.
    currentTime_ = resultTimeText(time);
    // A saved step takes the place of a statistic, so the mode is reset and announced before the
    // new data is published.
    statisticMode_ = 0;
    statisticSummary_.clear();
    emit transientResultChanged(0, 0.0, 0.0, QString());
    publishResultData(output);
}

// Wall y+ for the time, then the reader's data of that time with every field enabled again
// (so that a freshly written yPlus is read), yPlus left out when its run failed.
bool Post::readerUpdate(const QString& caseDir, double time, bool withTime,
                        vtkMultiBlockDataSet** output)
{
    // The return value speaks only of the y+ run, and stays true when no time is asked for.
    // Whether the read itself worked shows in *output, which is null on failure.
    bool yPlusOk = true;
    if (withTime) {
        QString error;
        yPlusOk = updateWallYPlus(caseDir, resultTimeText(time), vrix::platform::openFoamInstall(),
                                  &error);
        if (!yPlusOk)
            logWarning(QStringLiteral("POST_YPLUS"), error);
    }
    // The program's own reader takes what it reads as VTK's reader would deliver it, far
    // faster on a large mesh; anything else is read by VTK's reader.
    ownOutput_ = nullptr;
    // Empty without a time, or when the time has no folder; the read then goes straight to VTK's
    // reader.
    const QString folder = withTime ? findTimeFolder(caseDir, resultTimeText(time)) : QString();
    if (!folder.isEmpty()) {
        QSet<QString> leftOut;
        if (!yPlusOk)
            leftOut.insert(QStringLiteral("yPlus"));
        ownOutput_ = ownReader_->read(caseDir, QDir(caseDir).filePath(folder), time, leftOut);
    }
    *output = ownOutput_;
    if (!*output) {
        // Marks the reader as changed so that the pipeline runs again although the file name is
        // the same; otherwise files written since the last read could be missed. UpdateInformation
        // then refreshes the list of arrays, which has to be known before they are enabled.
        reader_->Modified();
        reader_->UpdateInformation();
        enableResultSelections(reader_);
        // Must follow enableResultSelections, which would turn yPlus on again.
        if (!yPlusOk)
            reader_->SetCellArrayStatus("yPlus", 0);
        *output = readResultAt(reader_, withTime ? timeValues_ : QList<double>(), time);
    }
    // These checks apply whichever reader delivered the data.
    if (withTime) {
        logReaderMessages(unreadableTimeEntries(caseDir, time));
        warnNonFiniteFields(time, *output);
    }
    return yPlusOk;
}

void Post::logReaderMessages(const QStringList& messages)
{
    for (const QString& message : messages)
        logWarning(QStringLiteral("POST_ARRAYS"),
                   QStringLiteral("Result file could not be read; its field is left out: %1")
                       .arg(message));
}

QStringList Post::unreadableTimeEntries(const QString& caseDir, double time)
{
    return unreadableFieldEntries(caseDir, findTimeFolder(caseDir, resultTimeText(time)));
}

// Warns once for each pair of time and field, so going back and forth between times does not
// repeat the message. startLoad forgets the pairs.
void Post::warnNonFiniteFields(double time, vtkMultiBlockDataSet* output)
{
    const QString timeText = resultTimeText(time);
    for (const NonFiniteField& field : nonFiniteFields(output)) {
        // The line break keeps time and name apart in the key, so that different pairs cannot run
        // together into the same text.
        const QString key = timeText + QLatin1Char('\n') + field.name;
        if (nonFiniteWarned_.contains(key))
            continue;
        nonFiniteWarned_.insert(key);
        QStringList counts;
        // The parts are joined into texts such as "1 cell and 3 boundary faces"; a count of zero
        // is left out.
        if (field.cells > 0)
            counts << QStringLiteral("%1 cell%2").arg(field.cells).arg(field.cells == 1 ? "" : "s");
        if (field.faces > 0)
            counts << QStringLiteral("%1 boundary face%2")
                          .arg(field.faces)
                          .arg(field.faces == 1 ? "" : "s");
        logWarning(QStringLiteral("POST_ARRAYS"),
                   QStringLiteral("Result field '%1' at time %2 holds values that are not finite "
                                  "numbers in %3; they are left out of ranges and averages.")
                       .arg(field.name, timeText, counts.join(QStringLiteral(" and "))));
    }
}

// Walks from the newest time back to the first that holds fields. With 100, 200 and 300, where
// only 100 has fields, it logs "300, 200" as skipped and returns 100. The warning is written only
// when such a time is found.
double Post::newestTimeWithFields(const QString& caseDir)
{
    QStringList skipped;
    for (qsizetype i = timeValues_.size() - 1; i >= 0; --i) {
        const QString text = resultTimeText(timeValues_[i]);
        if (timeFolderHoldsFields(caseDir, findTimeFolder(caseDir, text))) {
            if (!skipped.isEmpty())
                logWarning(
                    QStringLiteral("POST_ARRAYS"),
                    (skipped.size() == 1
                         ? QStringLiteral("Result time %1 holds no fields and is skipped; ")
                         : QStringLiteral("Result times %1 hold no fields and are skipped; "))
                            .arg(skipped.join(QStringLiteral(", "))) +
                        QStringLiteral("the newest time with fields, %1, is shown.").arg(text));
            return timeValues_[i];
        }
        skipped << text;
    }
    // Without any time that holds fields the newest is shown as it is.
    return timeValues_.isEmpty() ? 0.0 : timeValues_.last();
}

// Takes a complete data set and makes it the one shown. Derived fields come first, so that the
// array log, the patches and the merged grid all include them.
void Post::publishResultData(vtkMultiBlockDataSet* mb)
{
    if (!mb)
        return;
    prepareDerivedResultFields(mb);
    logArrays(mb);
    takeBoundaryAndVolume(mb);
    volumeGrid_ = mergedVolumeGrid(mb);
    // Signals start only after this point, so without a volume grid the windows receive nothing
    // from this call.
    if (!volumeGrid_)
        return;
    prepareVolumeGrid();
    emit boundaryMBToPostWin(mb);
    emit volumeMBToPostWin(mb);
    emit patchNamesToWin(resultPatchNames_);
    emit resultTimesToMainWin(savedTimes_, currentTime_);
    emit volumeGridToPostWin(volumeGrid_);
    // The points are read from the grid just set, and the report that follows takes their new
    // values.
    reprobePoints();
    emitPostData();
    emitResultReport();
}

// Sets boundarySet_, volumeMultiblock_ and resultPatchNames_ from one output, so the three always
// describe the same data.
void Post::takeBoundaryAndVolume(vtkMultiBlockDataSet* output)
{
    // Fallback for an output without a top-level block named "boundary": the whole tree is
    // searched for patches instead.
    boundarySet_ = output;
    for (unsigned int i = 0; i < output->GetNumberOfBlocks(); ++i) {
        vtkInformation* meta = output->HasMetaData(i) ? output->GetMetaData(i) : nullptr;
        auto* block = vtkMultiBlockDataSet::SafeDownCast(output->GetBlock(i));
        if (block && meta && meta->Has(vtkCompositeDataSet::NAME()) &&
            QByteArray(meta->Get(vtkCompositeDataSet::NAME())) == "boundary") {
            boundarySet_ = block;
            break;
        }
    }
    // A new object each time, so a multiblock sent out earlier is not altered. The shallow copy
    // shares the data arrays instead of duplicating them.
    volumeMultiblock_ = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    volumeMultiblock_->ShallowCopy(output);

    QStringList names;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(boundarySet_->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        // Volume leaves are not vtkPolyData and drop out here, which is what makes searching the
        // whole tree workable.
        auto* patch = vtkPolyData::SafeDownCast(it->GetCurrentDataObject());
        const QString name = leafName(it).trimmed();
        // A patch without points or without a name does not get into the name list, so it is not
        // offered as a patch of the result.
        if (!patch || name.isEmpty() || patch->GetNumberOfPoints() == 0)
            continue;
        ensureDerivedPressureFields(patch, true, true);
        ensureDerivedMachField(patch, true, true);
        names << name;
    }
    resultPatchNames_ = resultPatchNames(names);
}

// Returns one grid for the whole volume, or null when no leaf has cells.
vtkSmartPointer<vtkUnstructuredGrid> Post::mergedVolumeGrid(vtkMultiBlockDataSet* mb) const
{
    const QList<vtkUnstructuredGrid*> leaves = volumeLeaves(mb);
    if (leaves.isEmpty())
        return nullptr;
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    if (leaves.size() == 1) {
        // One region: the grid shares the leaf's points, cells and arrays.
        grid->ShallowCopy(leaves.first());
        return grid;
    }
    vtkNew<vtkAppendFilter> append;
    // Points that coincide where regions meet become one, so the merged grid is connected across
    // them. vtkAppendFilter passes on only the arrays that all its inputs have, so a field missing
    // in one region is missing in the result.
    append->MergePointsOn();
    for (vtkUnstructuredGrid* leaf : leaves)
        append->AddInputData(leaf);
    append->Update();
    // The shallow copy keeps the data after the local filter is gone.
    grid->ShallowCopy(append->GetOutput());
    return grid;
}

void Post::prepareVolumeGrid()
{
    // Arrays shared with a single leaf are already derived from the same inputs; recomputing
    // them would only make copies.
    const bool sharedLeaf = volumeMultiblock_ && volumeLeaves(volumeMultiblock_).size() == 1;
    // A merged grid always has its velocity components computed; a shared leaf only while it lacks
    // Umag.
    if (!sharedLeaf || !volumeGrid_->GetPointData()->GetArray("Umag"))
        ensureVelocityComponentArrays(volumeGrid_, true, true);
    if (sharedLeaf)
        return;
    ensureDerivedPressureFields(volumeGrid_, true, true);
    // The Mach number is derived only in mode 0; in any other mode the grid keeps what it has.
    if (temporalResultMode(volumeGrid_) == 0)
        ensureDerivedMachField(volumeGrid_, true, true);
}

// The points' values follow what the result shows (a saved step or a statistic); the loads
// that call this write the report document's result section again with them
// (emitResultReport), so that it never holds a value of what is no longer shown, nor a
// statistic no longer in force.
void Post::reprobePoints()
{
    // An index and a copy of the point stay usable even if onPostPointSelected writes to points_.
    // Points for which no variable was chosen are passed over.
    for (int i = 0; i < points_.size(); ++i) {
        const postPoint point = points_.at(i);
        if (!point.variable.isEmpty())
            onPostPointSelected(point.variable, point.label, false);
    }
}

// Sends the four lists together and complete, so a receiver can replace its state without tracking
// single changes.
void Post::emitPostData()
{
    emit postDataToWin(points_, lines_, planes_, patches_);
}
