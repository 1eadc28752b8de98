#pragma once

#include <QList>
#include <QString>

#include <vtkSmartPointer.h>

#include <functional>
#include <optional>
#include <utility>

class vtkMultiBlockDataSet;

// The saved times of [start, end], widened by 1e-10 of the larger of 1, |start| and |end|.
// Null with `error` set when there are fewer than two saved times, the interval leaves them or
// holds fewer than two of them.
std::optional<QList<double>> historyTimes(const QList<double>& savedTimes, double start,
                                          double end, QString& error);

// The value of the one-component point array `field` at `point`, from the first unstructured
// grid (in tree order) that contains the point and has a finite value there. `inside` tells
// whether any grid contained the point.
std::optional<double> probeResultPoint(vtkMultiBlockDataSet* step, const double point[3],
                                       const QString& field, bool* inside);

// Reads the history of `field` at `point` over `times` (ascending), loading each step with
// `load` (null when the step cannot be read), behind the current progress. Null on failure
// with the reason in `error`, which stays empty when the user cancelled.
using HistoryStepLoader = std::function<vtkSmartPointer<vtkMultiBlockDataSet>(double time)>;
std::optional<QList<std::pair<double, double>>> readPointHistory(const QList<double>& times,
                                                                 const double point[3],
                                                                 const QString& field,
                                                                 const HistoryStepLoader& load,
                                                                 QString& error);
