/*
 * Checks the choice of saved times for a point's history and the reading of one scalar value per
 * time. A loader function stands between the history and the result files, so the tests supply
 * small two-region meshes built in memory, or none at all for a step that cannot be read. The
 * scripted progress records what is reported during the reading and can also cancel it. Failures
 * give no values and a message, whereas a cancelled reading gives no values and an empty message.
 */
#include "post/compute/pointhistory.h"
#include "support/scriptedprogress.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

namespace {
// A unit cube at x0 carrying point array "p" = value (and "U" with three components).
vtkSmartPointer<vtkUnstructuredGrid> cube(double x0, double value)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    vtkIdType ids[8];
    // The exclusive or makes x run 0, 1, 1, 0 while y runs 0, 0, 1, 1, which is the circular order
    // VTK needs for each face of a hexahedron; k >> 2 picks the lower or upper face.
    for (int k = 0; k < 8; ++k)
        ids[k] = points->InsertNextPoint(x0 + ((k & 1) ^ ((k >> 1) & 1)), (k >> 1) & 1, k >> 2);
    grid->SetPoints(points);
    grid->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
    vtkNew<vtkDoubleArray> p;
    p->SetName("p");
    p->SetNumberOfTuples(8);
    p->Fill(value);
    grid->GetPointData()->AddArray(p);
    vtkNew<vtkDoubleArray> u;
    u->SetName("U");
    u->SetNumberOfComponents(3);
    u->SetNumberOfTuples(8);
    u->Fill(value);
    grid->GetPointData()->AddArray(u);
    return grid;
}

// Two regions side by side: the first has no "p" values that are finite.
vtkSmartPointer<vtkMultiBlockDataSet> step(double t)
{
    auto root = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    root->SetBlock(0, cube(0.0, std::nan("")));
    root->SetBlock(1, cube(1.0, 10.0 * t));
    return root;
}
}  // namespace

TEST(PointHistory, TimesOfTheInterval)
{
    const QList<double> saved{1.0, 1.5, 2.0, 2.5};
    // Ends that miss a saved time by 1e-11 still count as being on it, whereas 0.5 lies outside.
    // From 1.1 to 1.9 there is just 1.5, one step too few. The last interval also starts too
    // early, but the message about the number of saved times takes precedence.
    const struct {
        const char* name;
        QList<double> saved;
        double start, end;
        QList<double> selected;
        const char* error;
    } cases[] = {
        {"just before the first", saved, 1.0 - 1e-11, 2.0 + 1e-11, {1.0, 1.5, 2.0}, ""},
        {"one step inside", saved, 1.1, 1.9, {}, "The selected interval must contain at least two "
                                                 "saved result steps."},
        {"outside", saved, 0.5, 2.0, {}, "The interval must be within the saved result times."},
        {"one saved time", {1.0}, 0.5, 2.0, {}, "Time history requires at least two saved result steps."},
    };
    for (const auto& c : cases) {
        QString error;
        const auto times = historyTimes(c.saved, c.start, c.end, error);
        EXPECT_EQ(error, QString(c.error)) << c.name;
        // A missing result and an empty list look alike here, so the error text above is what
        // tells a refusal from a selection.
        EXPECT_EQ(times.value_or(QList<double>{}), c.selected) << c.name;
    }
}

TEST(PointHistory, ReadsEveryStepBehindTheProgress)
{
    vrix::test::ScopedScriptedProgress progress;
    const double inSecond[3] = {1.5, 0.5, 0.5};
    // Set beforehand to show that a successful reading clears an old message.
    QString error = "stale";
    const auto values = readPointHistory({0.1, 0.2, 0.3}, inSecond, "p", step, error);
    ASSERT_TRUE(values) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(values->size(), 3);
    EXPECT_DOUBLE_EQ(values->at(2).first, 0.3);
    // The second region holds 10 * t, so 0.3 s gives 3.
    EXPECT_NEAR(values->at(2).second, 3.0, 1e-12);
    ASSERT_EQ(progress->requests.size(), 1);
    EXPECT_EQ(progress->requests[0].label, "Reading point time history…");
    EXPECT_EQ(progress->requests[0].maximum, 3);
    // Zero at the start, then one more for each of the three steps read.
    EXPECT_EQ(progress->values, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(progress->openTasks, 0);
}

TEST(PointHistory, FailuresAndCancel)
{
    const double inFirst[3] = {0.5, 0.5, 0.5};
    const double inSecond[3] = {1.5, 0.5, 0.5};
    const double outside[3] = {5.0, 0.5, 0.5};
    // Makes a loader that gives null for one time. The exact comparison holds because the list of
    // times uses the same literal, 0.2; the step at 0.1 loads normally, so the message must name
    // the later one.
    const auto tornAt = [](double torn) {
        return [torn](double t) { return t == torn ? nullptr : step(t); };
    };
    const struct {
        const char* name;
        const double* point;
        const char* field;
        HistoryStepLoader load;
        const char* error;
    } cases[] = {
        {"outside", outside, "p", step, "The point is outside the result mesh at 0.1 s."},
        {"no finite value", inFirst, "p", step, "p is unavailable at this point at 0.1 s."},
        {"vector field", inSecond, "U", step, "U is unavailable at this point at 0.1 s."},
        {"torn step", inSecond, "p", tornAt(0.2), "Could not read results at 0.2 s."},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(readPointHistory({0.1, 0.2}, c.point, c.field, c.load, error)) << c.name;
        EXPECT_EQ(error, QString(c.error)) << c.name;
    }

    vrix::test::ScopedScriptedProgress progress;
    progress->cancelAtStep = 1;
    int loaded = 0;
    // The old text must be gone after a cancel too, so that a caller does not report it as a
    // failure.
    QString error = "stale";
    const auto cancelled = readPointHistory(
        {0.1, 0.2, 0.3}, inSecond, "p",
        [&](double t) {
            ++loaded;
            return step(t);
        },
        error);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(error.isEmpty());
    // The cancel takes effect after the first step, and the other two are not loaded.
    EXPECT_EQ(loaded, 1);
}
