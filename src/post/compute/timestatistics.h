#pragma once

#include <QList>
#include <QString>

#include <vtkSmartPointer.h>

#include <functional>

class vtkDataSet;
class vtkMultiBlockDataSet;

// A data set leaf of a result step, in tree order.
struct ResultLeaf {
    vtkDataSet* data = nullptr;
    QString name;  // the block's name, empty when it has none
    unsigned flatIndex = 0;
};
QList<ResultLeaf> listResultLeaves(vtkMultiBlockDataSet* data);

// Same type, points (NaN never equal) and cells (types and point ids).
bool sameResultMesh(vtkDataSet* a, vtkDataSet* b);

// A step of its own from a reader's output: new blocks and leaves (with the names) that share the
// output's arrays, so that fields added to it stay out of the reader and the next update of the
// reader leaves it as it is. Much cheaper than a deep copy.
vtkSmartPointer<vtkMultiBlockDataSet> copyResultStep(vtkMultiBlockDataSet* output);

// Loads the saved step at a time as a new data set; null when it cannot be read.
using ResultStepLoader = std::function<vtkSmartPointer<vtkMultiBlockDataSet>(double time)>;
// Told (done, total) between steps; answers false to cancel.
using StatisticsProgress = std::function<bool(long long done, long long total)>;

// The time average (mode 1) or RMS fluctuation (mode 2) over [start, end] of every float or
// double field of the saved steps, taken to vary linearly between two saved times. The result
// has the first step's blocks and meshes; each field keeps its name, and every leaf carries the
// mode in "__vrixTemporalResult". Holds two steps at a time. Null with `error` set on failure.
vtkSmartPointer<vtkMultiBlockDataSet> computeTimeStatistics(const QList<double>& savedTimes,
                                                            double start, double end, int mode,
                                                            const ResultStepLoader& load,
                                                            QString& error,
                                                            const StatisticsProgress& progress);
