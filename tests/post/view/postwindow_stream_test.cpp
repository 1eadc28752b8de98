// Streamlines and their balls in the result view, under Xvfb, on a flow through a box from
// the inlet at x = 0 to the outlet at x = 1.
#include "postviewfixture.h"

#include "post/compute/fieldarrays.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using vrix::test::Velocity;

vtkSmartPointer<vtkUnstructuredGrid> flowBox(const Velocity& u)
{
    vtkSmartPointer<vtkUnstructuredGrid> grid = vrix::test::hexBox(6, {}, {QStringLiteral("p")});
    vrix::test::setVelocity(grid, u);
    return grid;
}

// Along x, turning about the box's x axis.
std::array<double, 3> swirl(double, double y, double z)
{
    return {1.0, -(z - 0.5), y - 0.5};
}

class PostStream : public PostView {
protected:
    void showFlow(const Velocity& u)
    {
        view.setVolumeGrid(flowBox(u));
        const auto patch = vrix::test::squarePatch;
        view.setBoundaryMB(vrix::test::namedBlocks({"inlet", "outlet"},
                                                   {patch(0, 0.0), patch(0, 1.0)}));
    }
    bool nothingShown()
    {
        return !view.hasStreamlines() && !p.ballActor()
               && !p.bars().contains(QStringLiteral("stream|0|U"))
               && !p.applied().contains(QStringLiteral("stream|0|U"));
    }
};

TEST_F(PostStream, SeedCountsAreKeptWithinTheirBounds)
{
    struct Case {
        int asked;
        int kept;
    };
    for (const Case& c : {Case{0, 1}, Case{-4, 1}, Case{20000, 10000}, Case{250, 250}}) {
        view.setStreamSource(QStringLiteral("inlet"), false, c.asked);
        EXPECT_EQ(p.seedCount(), c.kept) << c.asked;
    }
}

TEST_F(PostStream, AnInletTracesForwardAndAnOutletBackward)
{
    showFlow(swirl);
    view.setStreamSource(QStringLiteral("inlet"), false, 9);
    view.drawStream(true);
    ASSERT_TRUE(view.hasStreamlines());
    const QString key = QStringLiteral("stream|0|U");
    ASSERT_TRUE(p.bars().contains(key));
    EXPECT_STREQ(p.bars().value(key)->GetTitle(), "U |mag| [m/s]");
    EXPECT_TRUE(p.applied().value(key).autoRange);
    EXPECT_EQ(p.ballActor(), nullptr);  // no animation asked for
    vtkActor* lines = p.streamActor();
    double bounds[6];
    lines->GetMapper()->GetInput()->GetBounds(bounds);
    EXPECT_NEAR(bounds[0], 0.0, 1e-6);  // the lines start at the inlet
    EXPECT_GT(bounds[1], 0.5);          // and run downstream
    view.drawStream(true);  // a second request only shows what exists
    EXPECT_EQ(p.streamActor(), lines);

    // From the outlet the lines run upstream; the balls still travel towards the outlet.
    view.setStreamSource(QStringLiteral("outlet"), true, 9, true);
    EXPECT_FALSE(view.hasStreamlines());
    view.drawStream(true);
    ASSERT_TRUE(view.hasStreamlines());
    ASSERT_GT(p.trackCount(), 0u);
    EXPECT_NEAR(p.trackStart(0)[0], 1.0, 1e-6);
    EXPECT_LT(p.trackEnd(0)[0], 0.5);
    EXPECT_EQ(p.ballTimer()->interval(), 33);
    EXPECT_EQ(p.ballTimer()->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(p.ballTimer()->isActive());
    int downstream = 0;
    for (qint64 ms = 0; ms < 2000; ms += 200) {
        p.ballsAt(ms);
        const double before = p.ball(0)[0];
        p.ballsAt(ms + 100);
        downstream += p.ball(0)[0] > before ? 1 : -1;
    }
    EXPECT_GE(downstream, 8);  // one step may wrap round to the far end

    // A new grid takes the streamlines and their balls away.
    showFlow(swirl);
    EXPECT_TRUE(nothingShown());
    EXPECT_FALSE(p.ballTimer()->isActive());

    // Clearing the view stops the balls and forgets the source, but keeps the choices.
    view.drawStream(true);
    ASSERT_TRUE(p.ballTimer()->isActive());
    view.clearPostWindow();
    EXPECT_TRUE(nothingShown());
    EXPECT_FALSE(p.ballTimer()->isActive());
    EXPECT_EQ(p.seedCount(), 9);
    EXPECT_TRUE(p.streamOutlet());
    showFlow(swirl);
    view.drawStream(true);
    EXPECT_EQ(prompt->texts(), QStringList{QStringLiteral("Please select an inlet or outlet surface.")});
}

TEST_F(PostStream, BallsStartApartAndCrossTheLongestLineIn8Seconds)
{
    showFlow([](double, double, double) { return std::array<double, 3>{2.0, 0.0, 0.0}; });
    view.setStreamSource(QStringLiteral("inlet"), false, 9, true);
    view.drawStream(true);
    ASSERT_GT(p.trackCount(), 1u);
    // A uniform speed still spreads the colours a little.
    const auto range = p.range(QStringLiteral("stream|0|U"));
    EXPECT_EQ(range[0], 2.0);
    EXPECT_EQ(range[1], 2.0 + 2e-6);
    // The bar dialog re-ranges the lines in place and tells no entity.
    p.activeBar(QStringLiteral("stream|0|U"));
    view.applyBarSettings(false, 1.0, 3.0, 4);
    EXPECT_EQ(p.range(QStringLiteral("stream|0|U")), (std::array<double, 2>{1.0, 3.0}));
    EXPECT_EQ(p.bars().value(QStringLiteral("stream|0|U"))->GetNumberOfLabels(), 4);
    view.applyBarSettings(true, 1.0, 3.0, 4);
    EXPECT_EQ(p.range(QStringLiteral("stream|0|U")), range);

    std::size_t longest = 0;
    for (std::size_t i = 0; i < p.trackCount(); ++i)
        if (p.trackLength(i) > p.trackLength(longest))
            longest = i;
    // The lines are straight along x: a ball's x tells how far along it is.
    const auto fractionAlong = [&](std::size_t i) {
        return (p.ball(static_cast<vtkIdType>(i))[0] - p.trackStart(i)[0]) / p.trackLength(i);
    };
    const double phase = std::fmod(longest * 0.61803398875, 1.0);
    p.ballsAt(0);
    for (std::size_t i = 0; i < p.trackCount(); ++i)
        EXPECT_NEAR(fractionAlong(i), std::fmod(i * 0.61803398875, 1.0), 1e-9) << i;
    p.ballsAt(4000);
    EXPECT_NEAR(fractionAlong(longest), std::fmod(phase + 0.5, 1.0), 1e-9);
}

TEST_F(PostStream, TracksKeepOnlyPointsThatMoveOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    vtkNew<vtkPoints> points;
    for (const auto& at : std::vector<std::array<double, 3>>{
             {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {1, 2, 0}, {5, 5, 5}, {5, 5, 5}})
        points->InsertNextPoint(at.data());
    vtkNew<vtkCellArray> cells;
    const vtkIdType moving[] = {0, 1, 2, 3, 4, 5};
    const vtkIdType standing[] = {6, 7};
    cells->InsertNextCell(6, moving);
    cells->InsertNextCell(2, standing);
    vtkNew<vtkPolyData> lines;
    lines->SetPoints(points);
    lines->SetLines(cells);
    p.startBalls(lines);
    ASSERT_EQ(p.trackCount(), 1u);  // a line that never moves has no track
    EXPECT_EQ(p.trackLengths(0), (std::vector<double>{0.0, 1.0, 3.0}));
    view.drawStream(false);
}

TEST_F(PostStream, EachFailureSaysWhyAndLeavesNothing)
{
    const auto uniform = [](double, double, double) { return std::array<double, 3>{1.0, 0.0, 0.0}; };
    showFlow(uniform);
    view.getInlet({});
    view.drawStream(true);
    view.getInlet({QStringLiteral("nowhere")});
    view.drawStream(true);
    EXPECT_EQ(prompt->texts(),
              (QStringList{QStringLiteral("Please select an inlet or outlet surface."),
                           QStringLiteral("The selected surface could not be found in the loaded "
                                          "Result view.")}));
    EXPECT_TRUE(nothingShown());
    prompt->messages.clear();

    view.setVolumeGrid(vrix::test::hexBox(3, {}, {QStringLiteral("p")}));
    view.setStreamSource(QStringLiteral("inlet"), false, 9, true);
    view.drawStream(true);
    // Still air gives no line to draw.
    showFlow([](double, double, double) { return std::array<double, 3>{}; });
    view.setStreamSource(QStringLiteral("inlet"), false, 9, true);
    view.drawStream(true);
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[0].title, QStringLiteral("No velocity field"));
    EXPECT_EQ(prompt->messages[0].text,
              QStringLiteral("The loaded result does not contain a usable U field for streamlines."));
    EXPECT_EQ(prompt->messages[1].text,
              QStringLiteral("No usable streamlines were generated from the selected surface "
                             "velocity field."));
    EXPECT_TRUE(nothingShown());
    prompt->messages.clear();

    // The tracer stops where the velocity is not a number: the lines end before it, and
    // nothing drawn carries a non-finite speed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    showFlow([nan](double x, double, double) {
        return std::array<double, 3>{1.0, x >= 0.5 ? nan : 0.0, 0.0};
    });
    view.setStreamSource(QStringLiteral("inlet"), false, 9, true);
    view.drawStream(true);
    ASSERT_TRUE(view.hasStreamlines());
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_LT(p.streamActor()->GetMapper()->GetInput()->GetBounds()[1], 0.5);
    const auto speeds = p.range(QStringLiteral("stream|0|U"));
    EXPECT_TRUE(std::isfinite(speeds[0]) && std::isfinite(speeds[1]));
    view.drawStream(false);
    EXPECT_TRUE(nothingShown());

    // A time statistic draws nothing and says nothing.
    vtkSmartPointer<vtkUnstructuredGrid> average = flowBox(uniform);
    vtkNew<vtkIntArray> marker;
    marker->SetName(temporalResultMarker);
    marker->InsertNextValue(1);
    average->GetPointData()->AddArray(marker);
    view.setVolumeGrid(average);
    view.drawStream(true);
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_TRUE(nothingShown());
}

}  // namespace
