// Isosurfaces in the result view, under Xvfb.
#include "postviewfixture.h"

#include "post/compute/fieldarrays.h"

#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkProperty.h>

#include <cmath>
#include <limits>

namespace {

// The tests compare whole message texts, so a change of wording in the view has to be repeated
// here.
const QString qMessage = QStringLiteral(
    "Choose a positive Q value within the available range. Velocity results with positive Q "
    "are required.");
const QString rangeMessage =
    QStringLiteral("Choose a value within a non-uniform scalar field's range.");

// The box's velocity turning faster with height: Q runs from about 1 at the bottom to 4.
vtkSmartPointer<vtkUnstructuredGrid> vortexBox(double nanAt = -1.0)
{
    // The field c is the same everywhere and so has no range to cut. The phase fraction misses 0
    // and 1 by less than 1e-12, to show that its range is reported as exactly 0 to 1.
    vtkSmartPointer<vtkUnstructuredGrid> grid = vrix::test::hexBox(
        5,
        {{QStringLiteral("c"), [](double, double, double) { return 3.0; }},
         {QStringLiteral("alpha.phase1"),
          [](double, double, double z) { return z < 0.5 ? 1e-13 : 0.9999999999995; }}},
        {QStringLiteral("T"), QStringLiteral("c"), QStringLiteral("alpha.phase1")});
    vrix::test::setVelocity(grid, [nanAt](double x, double y, double z) {
        // The flow turns about the box's vertical centre line at a rate s, for which Q is s * s: 1
        // at z = 0 and 4 at z = 1.
        const double s = 1.0 + z;
        // The NaN goes into the third component of the points at height nanAt. The default of -1
        // lies below the box and so matches no point; the tolerance allows for rounded
        // coordinates.
        return std::array<double, 3>{-(y - 0.5) * s, (x - 0.5) * s,
                                     std::abs(z - nanAt) < 1e-6
                                         ? std::numeric_limits<double>::quiet_NaN()
                                         : 0.0};
    });
    return grid;
}

TEST_F(PostView, IsosurfacesOfScalarFields)
{
    view.setVolumeGrid(vortexBox());
    double min = -1.0, max = -1.0;
    ASSERT_TRUE(view.isoFieldRange(QStringLiteral("T"), min, max));
    EXPECT_DOUBLE_EQ(min, 300.0);
    EXPECT_DOUBLE_EQ(max, 310.0);
    ASSERT_TRUE(view.isoFieldRange(QStringLiteral("alpha.phase1"), min, max));
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
    // Both are set to a value no range here would give, so that the check below shows a refused
    // call leaves its output alone.
    min = max = -1.0;
    EXPECT_FALSE(view.isoFieldRange(QStringLiteral("yPlus"), min, max));
    EXPECT_FALSE(view.isoFieldRange(QStringLiteral("missing"), min, max));
    EXPECT_EQ(min, -1.0);

    // An opacity above 1 is limited to 1, and the -0.2 further down to 0. T rises from 300 to 310
    // over the unit height, so 305 lies at z = 0.5 and 302 at z = 0.2.
    ASSERT_TRUE(view.drawIsosurface(QStringLiteral("T"), 305.0, 1.7));
    vtkActor* iso = p.isoActor();
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->GetProperty()->GetOpacity(), 1.0);
    EXPECT_EQ(iso->GetProperty()->GetColor()[0], 0.65);
    // Element 4 of the bounds is the lowest z.
    EXPECT_NEAR(iso->GetMapper()->GetInput()->GetBounds()[4], 0.5, 1e-6);
    ASSERT_TRUE(view.drawIsosurface(QStringLiteral("T"), 302.0, -0.2));
    EXPECT_EQ(p.isoActor(), iso);  // one isosurface, its actor reused
    EXPECT_EQ(iso->GetProperty()->GetOpacity(), 0.0);

    // Refusals leave the isosurface shown before.
    EXPECT_FALSE(view.drawIsosurface(QStringLiteral("T"), 311.0, 0.5));
    EXPECT_FALSE(view.drawIsosurface(QStringLiteral("c"), 3.0, 0.5));
    EXPECT_FALSE(view.drawIsosurface(QStringLiteral("T"), std::numeric_limits<double>::quiet_NaN(), 0.5));
    // Three calls were refused but two messages are expected, so one of the refusals is silent.
    EXPECT_EQ(prompt->texts(), (QStringList{rangeMessage, rangeMessage}));
    // Still at z = 0.2, the height of the 302 surface drawn before the refusals.
    EXPECT_NEAR(p.isoActor()->GetMapper()->GetInput()->GetBounds()[4], 0.2, 1e-6);

    view.clearIsosurface();
    EXPECT_EQ(p.isoActor(), nullptr);
}

TEST_F(PostView, TheQCriterionIsosurfaceFollowsNewGrids)
{
    view.setVolumeGrid(vortexBox());
    double min = 0.0, max = 0.0;
    ASSERT_TRUE(view.isoFieldRange(QStringLiteral("QCriterion"), min, max));
    EXPECT_NEAR(min, 1.0, 0.1);
    EXPECT_NEAR(max, 4.0, 0.2);
    vtkUnstructuredGrid* cached = p.qGrid();
    ASSERT_TRUE(view.isoFieldRange(QStringLiteral("QCriterion"), min, max));
    EXPECT_EQ(p.qGrid(), cached);  // computed once per result

    // Zero and negative values get the message about positive Q, not the general one about the
    // range, although both also lie outside 1 to 4.
    EXPECT_FALSE(view.drawIsosurface(QStringLiteral("QCriterion"), 0.0, 0.5));
    EXPECT_FALSE(view.drawIsosurface(QStringLiteral("QCriterion"), -1.0, 0.5));
    EXPECT_EQ(prompt->texts(), (QStringList{qMessage, qMessage}));
    ASSERT_TRUE(view.drawIsosurface(QStringLiteral("QCriterion"), 2.0, 0.5));
    const double* orange = p.isoActor()->GetProperty()->GetColor();
    EXPECT_NEAR(orange[1], 0.45, 1e-9);

    // A new step redraws the vortices by itself, without a word.
    prompt->messages.clear();
    view.setVolumeGrid(vortexBox());
    ASSERT_NE(p.isoActor(), nullptr);
    // The new grid's Q is computed by the redraw itself; nothing has asked for its range yet.
    EXPECT_NE(p.qGrid(), nullptr);
    // One NaN velocity anywhere: no Q at all, and the old surface is gone with its grid.
    view.setVolumeGrid(vortexBox(0.4));
    EXPECT_EQ(p.isoActor(), nullptr);
    // The messages were cleared before the first new grid, so this covers both the redraw and the
    // silent loss of the surface.
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_FALSE(view.isoFieldRange(QStringLiteral("QCriterion"), min, max));

    // After a removal a new grid draws nothing.
    view.setVolumeGrid(vortexBox());
    ASSERT_TRUE(view.drawIsosurface(QStringLiteral("QCriterion"), 2.0, 0.5));
    // Clearing must also forget the chosen value, not just drop the actor; otherwise the next grid
    // would bring the surface back.
    view.clearIsosurface();
    view.setVolumeGrid(vortexBox());
    EXPECT_EQ(p.isoActor(), nullptr);
}

TEST_F(PostView, TimeStatisticsHaveNoIsosurfaces)
{
    vtkSmartPointer<vtkUnstructuredGrid> average = vortexBox();
    vtkNew<vtkIntArray> marker;
    // The array's name is what marks the grid. It holds a single value, not one for each point,
    // which AddArray accepts.
    marker->SetName(temporalResultMarker);
    marker->InsertNextValue(1);
    average->GetPointData()->AddArray(marker);
    view.setVolumeGrid(average);
    double min = 0.0, max = 0.0;
    // The same grid without the marker has a range for both fields, as the tests above show, so
    // the marker alone causes the refusal.
    EXPECT_FALSE(view.isoFieldRange(QStringLiteral("T"), min, max));
    EXPECT_FALSE(view.isoFieldRange(QStringLiteral("QCriterion"), min, max));
}

}  // namespace
