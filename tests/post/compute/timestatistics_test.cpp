/*
 * Feeds computeTimeStatistics with results built in memory, so that averages and RMS values can be
 * checked against numbers worked out by hand. The step builder turns a function of field name and
 * time into a one-cell data set, and the statistic helper hands such steps to the calculation
 * while it records which times were loaded and what progress was reported. The tests then read the
 * single cell or one point of the result, or compare the error text when no result comes back.
 */
#include "post/compute/timestatistics.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkCompositeDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// A one-hexahedron region whose fields at time t come from `field(name, t)`: point arrays "p"
// (float) and "vtkValidPointMask", cell arrays "Umag", "L_P" and the solver's qualified
// "proudmanAcousticPower:L_P".
using FieldAt = std::function<double(const char* name, double t)>;

// The grid sits two levels down, as root block 0, then region block 0, and the readers in
// StatisticRun walk the same path. A non-zero shift moves all eight points along x, which changes
// the mesh but not the fields.
vtkSmartPointer<vtkMultiBlockDataSet> step(double t, const FieldAt& field, double shift = 0.0)
{
    vtkNew<vtkUnstructuredGrid> grid;
    vtkNew<vtkPoints> points;
    vtkIdType ids[8];
    // VTK wants a hexahedron's corners in order round each face, not in plain binary order. The
    // exclusive or gives that: k = 0, 1, 2, 3 yields (0,0), (1,0), (1,1), (0,1), and k = 4 to 7
    // repeats it at z = 1.
    for (int k = 0; k < 8; ++k)
        ids[k] = points->InsertNextPoint(((k & 1) ^ ((k >> 1) & 1)) + shift, (k >> 1) & 1, k >> 2);
    grid->SetPoints(points);
    grid->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
    vtkNew<vtkFloatArray> p;
    p->SetName("p");
    p->SetNumberOfTuples(8);
    p->Fill(float(field("p", t)));
    grid->GetPointData()->AddArray(p);
    vtkNew<vtkFloatArray> mask;
    mask->SetName("vtkValidPointMask");
    mask->SetNumberOfTuples(8);
    mask->Fill(1.0f);
    grid->GetPointData()->AddArray(mask);
    for (const char* name : {"Umag", "L_P", "proudmanAcousticPower:L_P"}) {
        vtkNew<vtkDoubleArray> a;
        a->SetName(name);
        a->SetNumberOfTuples(1);
        a->SetValue(0, field(name, t));
        grid->GetCellData()->AddArray(a);
    }
    vtkNew<vtkMultiBlockDataSet> region;
    region->SetBlock(0, grid);
    region->GetMetaData(0u)->Set(vtkCompositeDataSet::NAME(), "internalMesh");
    auto root = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    root->SetBlock(0, region);
    return root;
}

struct StatisticRun {
    vtkSmartPointer<vtkMultiBlockDataSet> result;
    QString error;
    QList<double> loaded;
    QList<std::pair<long long, long long>> progress;

    // Needs a non-null result, so check that first. A missing array reads as NaN, which is what
    // hasCell tests; an array that is present but holds NaN therefore counts as absent too.
    double cell(const char* name) const
    {
        auto* grid = vtkDataSet::SafeDownCast(
            vtkMultiBlockDataSet::SafeDownCast(result->GetBlock(0))->GetBlock(0));
        vtkDataArray* a = grid->GetCellData()->GetArray(name);
        return a ? a->GetComponent(0, 0) : std::nan("absent");
    }
    bool hasCell(const char* name) const { return !std::isnan(cell(name)); }
    double point(const char* name) const
    {
        auto* grid = vtkDataSet::SafeDownCast(
            vtkMultiBlockDataSet::SafeDownCast(result->GetBlock(0))->GetBlock(0));
        vtkDataArray* a = grid->GetPointData()->GetArray(name);
        return a ? a->GetComponent(7, 0) : std::nan("absent");
    }
};

// An empty load falls back to step() with the given field. cancelAt is the zero-based index of the
// progress report to refuse; the default -1 matches no index, so the run goes to its end.
StatisticRun statistic(const QList<double>& times, double start, double end, int mode, const FieldAt& field,
              const std::function<vtkSmartPointer<vtkMultiBlockDataSet>(double)>& load = {},
              int cancelAt = -1)
{
    StatisticRun run;
    run.result = computeTimeStatistics(
        times, start, end, mode,
        [&](double t) {
            run.loaded << t;
            return load ? load(t) : step(t, field);
        },
        run.error,
        [&](long long done, long long total) {
            run.progress.append({done, total});
            // The report has already been appended, so size() - 1 is its own index. Returning
            // false asks the calculation to stop.
            return int(run.progress.size()) - 1 != cancelAt;
        });
    return run;
}

const QList<double> times{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
const FieldAt linear = [](const char*, double t) { return 3.0 - 2.0 * t; };
}  // namespace

TEST(TimeStatistics, LinearFieldAverageAndRms)
{
    const StatisticRun average = statistic(times, 1.5, 4.0, 1, linear);
    ASSERT_TRUE(average.result) << average.error.toStdString();
    // A linear field averages to its value at the middle of the interval: (1.5 + 4) / 2 = 2.75,
    // which gives -2.5.
    EXPECT_NEAR(average.cell("Umag"), 3.0 - 2.0 * 2.75, 1e-12);
    // p is stored in single precision, hence the wider tolerance than for the double cell arrays.
    EXPECT_NEAR(average.point("p"), 3.0 - 2.0 * 2.75, 1e-6);
    // Time 1 is needed to interpolate the field at the start, 1.5; times 0 and 5 lie outside and
    // must not be loaded. The three segments 1.5 to 2, 2 to 3 and 3 to 4 make the progress total
    // 3.
    EXPECT_EQ(average.loaded, (QList<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(average.progress.back(), std::make_pair(3LL, 3LL));
    // The marker array holds the mode that produced the result: 1 for the average, 2 for the RMS.
    EXPECT_EQ(average.cell("__vrixTemporalResult"), 1.0);
    EXPECT_EQ(average.point("__vrixTemporalResult"), 1.0);

    const StatisticRun rms = statistic(times, 1.5, 4.0, 2, linear);
    ASSERT_TRUE(rms.result);
    // The RMS is taken about the mean. For a straight line it is slope times length over the
    // square root of 12, here 2 * 2.5 / 3.464 = 1.443.
    EXPECT_NEAR(rms.cell("Umag"), 2.0 * 2.5 / std::sqrt(12.0), 1e-12);
    EXPECT_EQ(rms.cell("__vrixTemporalResult"), 2.0);
    // The sound level and the reader's own arrays are never averaged.
    for (const char* name : {"L_P", "proudmanAcousticPower:L_P"})
        EXPECT_FALSE(rms.hasCell(name)) << name;
    EXPECT_TRUE(std::isnan(rms.point("vtkValidPointMask")));

    // 0.1 has no exact binary form, yet a constant field must give exactly zero, with no rounding
    // residue left under the square root.
    const StatisticRun flat = statistic(times, 0.0, 5.0, 2, [](const char*, double) { return 0.1; });
    EXPECT_EQ(flat.cell("Umag"), 0.0);
}

TEST(TimeStatistics, SegmentsAreWeightedByTheirLength)
{
    // Steps 0, 1, 3 with values 0, 2, 2: the trapezoidal average is 5/3, the plain one 4/3.
    const FieldAt ramp = [](const char*, double t) { return t < 0.5 ? 0.0 : 2.0; };
    // The segment 0 to 1 contributes 1 and the segment 1 to 3 contributes 4, so 5 over a length of
    // 3.
    const StatisticRun full = statistic({0.0, 1.0, 3.0}, 0.0, 3.0, 1, ramp);
    ASSERT_TRUE(full.result);
    EXPECT_NEAR(full.cell("Umag"), 5.0 / 3.0, 1e-12);

    // Inside one segment: two steps, the average of the interpolant over [0.25, 0.75].
    const StatisticRun inner = statistic({0.0, 1.0, 3.0}, 0.25, 0.75, 1, ramp);
    ASSERT_TRUE(inner.result);
    EXPECT_EQ(inner.loaded, (QList<double>{0.0, 1.0}));
    // Between the first two steps the field runs as 2t, from 0.5 to 1.5 over this interval, so its
    // mean is 1.
    EXPECT_NEAR(inner.cell("Umag"), 1.0, 1e-12);
}

TEST(TimeStatistics, FieldWithANanIsLeftOut)
{
    // A single NaN, in one field at one time, drops that field from the result while the other
    // fields are still averaged.
    const StatisticRun run = statistic(times, 0.0, 5.0, 1, [](const char* name, double t) {
        return QByteArray(name) == "Umag" && t == 3.0 ? std::numeric_limits<double>::quiet_NaN()
                                                      : 1.0;
    });
    ASSERT_TRUE(run.result) << run.error.toStdString();
    EXPECT_FALSE(run.hasCell("Umag"));
    EXPECT_NEAR(run.point("p"), 1.0, 1e-12);
}

TEST(TimeStatistics, Failures)
{
    const auto moved = [](double t) { return step(t, linear, t >= 2.0 ? 0.001 : 0.0); };
    const auto regionAdded = [](double t) {
        auto s = step(t, linear);
        if (t >= 2.0)
            s->SetBlock(1, step(t, linear)->GetBlock(0));
        return s;
    };
    // Returns a loader that fails at just one time, so the same helper covers both the first step
    // and a later one.
    const auto lostAt = [](double lost) {
        return [lost](double t) { return t == lost ? nullptr : step(t, linear); };
    };
    const QString badInterval =
        "Enter a start time before the end time, within the saved result times.";
    const struct {
        const char* name;
        QList<double> times;
        double start, end;
        int mode;
        std::function<vtkSmartPointer<vtkMultiBlockDataSet>(double)> load;
        QString error;
    } cases[] = {
        {"mode 0", times, 1, 2, 0, {}, badInterval},
        {"reversed", times, 2, 1, 1, {}, badInterval},
        {"before the first", times, -0.1, 2, 1, {}, badInterval},
        {"one saved time", {1.0}, 1, 1, 1, {}, badInterval},
        {"unordered times", {0.0, 2.0, 1.0, 3.0}, 0, 3, 1, {},
         "Saved result times must be finite and strictly increasing."},
        {"first unreadable", times, 1, 3, 1, lostAt(1.0), "Could not load the first saved result."},
        {"later unreadable", times, 1, 3, 1, lostAt(2.0), "Could not load results at 2 s."},
        {"remeshed", times, 0, 5, 2, moved,
         "Time statistics require a fixed mesh throughout the selected interval."},
        {"region added", times, 0, 5, 2, regionAdded,
         "The mesh regions change inside this interval."},
        {"no mesh", times, 0, 5, 2,
         [](double) { return vtkSmartPointer<vtkMultiBlockDataSet>::New(); },
         "No mesh was found in the saved results."},
    };
    for (const auto& c : cases) {
        const StatisticRun run = statistic(c.times, c.start, c.end, c.mode, linear, c.load);
        EXPECT_FALSE(run.result) << c.name;
        EXPECT_EQ(run.error, c.error) << c.name;
    }

    const StatisticRun cancelled = statistic(times, 0.0, 5.0, 1, linear, {}, 2);
    EXPECT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.error, "Calculation cancelled.");
    // Refusing the report with index 2 ends the run at once: no step after time 2 is loaded.
    EXPECT_EQ(cancelled.loaded, (QList<double>{0.0, 1.0, 2.0}));
}
