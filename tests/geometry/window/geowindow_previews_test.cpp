// The operation previews in a shown view: the enclosure wireframe, the loop caps, and the pull
// and revolve arrows with what they ignore.
#include "windowfixture.h"

#include "geometry/kernel/edge.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <vtkMapper.h>
#include <vtkPolyData.h>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;
using vrix::geometry::Solid;
using vrix::geometry::SolidKind;

namespace {

class GeoWindowPreviews : public GeoWindowTest {
protected:
    vtkPolyData* dataOf(vtkActor* actor)
    {
        return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    }
};

}  // namespace

TEST_F(GeoWindowPreviews, EnclosureShowsOnlyValidSolids)
{
    Solid box;
    box.kind = SolidKind::Box;
    box.dimensions = {1, 1, 1};
    window.setEnclosurePreview(&box);
    settle();
    ASSERT_TRUE(probe.enclosurePreview()->GetVisibility());
    EXPECT_EQ(dataOf(probe.enclosurePreview())->GetNumberOfLines(), 12);

    // A degenerate box hides the last preview.
    box.dimensions = {1, 0, 1};
    window.setEnclosurePreview(&box);
    settle();
    EXPECT_FALSE(probe.enclosurePreview()->GetVisibility());

    Solid sphere;
    sphere.kind = SolidKind::Sphere;
    sphere.radius = 0.5;
    window.setEnclosurePreview(&sphere);
    settle();
    ASSERT_TRUE(probe.enclosurePreview()->GetVisibility());
    vtkPolyData* circles = dataOf(probe.enclosurePreview());
    ASSERT_EQ(circles->GetNumberOfLines(), 4);
    EXPECT_EQ(circles->GetNumberOfPoints(), 4 * 129);
    // Preview lines never count when the view fits its geometry.
    EXPECT_FALSE(probe.enclosurePreview()->GetUseBounds());

    window.setEnclosurePreview(nullptr);
    settle();
    EXPECT_FALSE(probe.enclosurePreview()->GetVisibility());
}

TEST_F(GeoWindowPreviews, PullArrowFollowsTheSignAndRevolveIgnoresABadAxis)
{
    window.setSketchActiveTool(geoWindow::PullFacePick);
    window.setPullFace({0, 0, 0}, {0, 0, 0.2}, true, false);
    window.setPullDistance(5.0);
    settle();
    double bounds[6];
    dataOf(probe.pullDirection())->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 0.0, 1e-6);
    EXPECT_NEAR(bounds[5], 0.2, 1e-6);
    window.setPullDistance(-5.0);
    settle();
    dataOf(probe.pullDirection())->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -0.2, 1e-6);
    EXPECT_NEAR(bounds[5], 0.0, 1e-6);
    EXPECT_NEAR(probe.pullTip().z, -0.2, 1e-12);
    // The value panel hangs at the arrow's tip.
    ASSERT_TRUE(probe.valuePanel()->isVisible());
    // A distance that is no number changes nothing.
    window.setPullDistance(std::nan(""));
    EXPECT_NEAR(probe.pullTip().z, -0.2, 1e-12);

    // A zero-length or non-finite axis is ignored: the pull arrow stays.
    window.setRevolvePreview({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 90.0);
    window.setRevolvePreview({0, 0, 0}, {0, 0, std::nan("")}, {1, 0, 0}, 90.0);
    window.setRevolvePreview({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, HUGE_VAL);
    settle();
    EXPECT_NEAR(probe.pullTip().z, -0.2, 1e-12);

    // A revolve preview draws the axis and the curved arrow; 500 degrees is one full turn.
    window.setRevolvePreview({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 90.0);
    settle();
    vtkPolyData* arrow = dataOf(probe.pullDirection());
    EXPECT_EQ(arrow->GetNumberOfLines(), 1);
    EXPECT_GT(arrow->GetNumberOfPolys(), 0);
    EXPECT_NEAR(probe.pullTip().y, 1.0, 1e-12);
    window.setRevolvePreview({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 500.0);
    settle();
    EXPECT_NEAR(probe.pullTip().x, 1.0, 1e-12);
    EXPECT_NEAR(probe.pullTip().y, 0.0, 1e-12);

    // Clearing the preview ends it; a later distance redraws nothing.
    window.clearPreview();
    window.setPullDistance(1.0);
    settle();
    EXPECT_FALSE(probe.pullDirection()->GetVisibility());
    EXPECT_NEAR(probe.pullTip().x, 1.0, 1e-12);
}

TEST_F(GeoWindowPreviews, LoopCapsShowOnlyWhileLoopsAreOffered)
{
    const std::vector<Point3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    std::vector<vrix::geometry::Edge> sides(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(vrix::geometry::lineEdge(square[i], square[i + 1], sides[i]));
    vrix::geometry::Surface cap;
    ASSERT_TRUE(vrix::geometry::planarSurfaceFromEdges(sides, cap));
    window.setLoopPreview({square}, false);
    window.setPickEdges({0}, {cap});
    settle();
    EXPECT_TRUE(probe.loopCaps()->GetVisibility());
    EXPECT_GE(dataOf(probe.loopCaps())->GetNumberOfPolys(), 2);
    // A new loop offer hides the caps; with no loops offered they stay hidden.
    window.setLoopPreview({}, false);
    window.setPickEdges({0}, {cap});
    settle();
    EXPECT_FALSE(probe.loopCaps()->GetVisibility());
}
