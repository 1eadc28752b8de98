#pragma once

#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/ops/bodycheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The body check of the Geometry panel without its dialog: one run's shared record, the worker
// that fills it, and the rows and texts that present its report.
namespace vrix::geostage {

// One run, shared by the dialog and its worker thread. The inputs are written before the thread
// starts; the report only by the worker, before it sets `finished`.
struct GeometryCheckJob {
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelRequested{false};
    geometry::BodyCheckReport report;
    QStringList bodyNames;
    QStringList conversionErrors;  // per body: empty, or why it has no native form
    double metresPerUnit = 1.0;
    QString unitLabel;
    int simulationType = 1;  // 1 Fluid, 2 conjugate heat transfer
};

using BodyCheckFunction = std::function<geometry::BodyCheckReport(
    const std::vector<geometry::Solid>&, const geometry::BodyCheckCancel&, int)>;

// The worker's body: checks the solids (with the job's cancel request as the cancel query) and
// sets `finished` last, whatever the check throws; a failure becomes an incomplete-check finding
// on the first body.
void runGeometryCheckJob(const std::shared_ptr<GeometryCheckJob>& job,
                         const std::vector<geometry::Solid>& solids,
                         const BodyCheckFunction& check = geometry::checkBodies);

// The check that the Geometry panel's runs use: the native body check unless replaced (tests put
// in one they can hold). Set it on the GUI thread while no run is going on.
BodyCheckFunction geometryCheckFunction();
void setGeometryCheckFunction(BodyCheckFunction check);

// A measure in the display unit to the power 1, 2 or 3: "<0.1" for a tiny positive value,
// else one decimal.
QString formatCheckMeasure(double value, int power, double metresPerUnit);
// "dx × dy × dz unit" of a box.
QString formatCheckDimensions(const geometry::Point3& min, const geometry::Point3& max,
                              double metresPerUnit, const QString& unit);

enum CheckGroup { CheckErrors = 0, CheckWarnings = 1, CheckInformation = 2 };

// One row of the result tree.
struct CheckResultRow {
    int group = CheckErrors;
    QString label;
    QStringList names;
    int face = -1;
    QString finding;
    QString details;
    QString explanation;
    QString suggestion;
    std::vector<geometry::Point3> edgePath;  // the smallest-edge rows
};

struct CheckResults {
    QList<CheckResultRow> rows;
    std::array<int, 3> counts{};
    QString status;
};

// The rows of a finished job's report: conversion failures, findings, then information about
// each sound body and the model.
CheckResults buildCheckResults(const GeometryCheckJob& job);

}  // namespace vrix::geostage
