// Selection colours, highlighting and the camera fits.
#include "windowfixture.h"

#include "geometry/window/propname.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <limits>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// Checks which colours a shape and its faces end up with, what highlighting may select, and where
// the camera looks after a fit. The colour tests set hover, picks or modes through the probe, call
// restyle and then read the actor's own colour with colourOf and its per-face colours with
// FaceColours. The two scales differ: actor colours run from 0 to 1, cell colours are bytes. The
// camera tests compare poses, so a refused fit shows as a pose that did not change.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A snapshot of how an actor is painted face by face. The pointers are read once from the mapper,
// so build a new one after each restyle that may have replaced the data. The colours stay null
// when the mapper does not use scalars, and of() must not be called then.
struct FaceColours {
    vtkPolyData* data = nullptr;
    vtkUnsignedCharArray* colours = nullptr;
    vtkDataArray* faces = nullptr;

    explicit FaceColours(vtkActor* actor)
    {
        auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
        data = mapper->GetInput();
        if (mapper->GetScalarVisibility())
            colours = vtkUnsignedCharArray::SafeDownCast(data->GetCellData()->GetScalars());
        faces = data->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray);
    }

    // The colour of every cell of the face (all must agree), as r, g, b[, a].
    std::vector<int> of(int face) const
    {
        std::vector<int> result;
        for (vtkIdType c = 0; c < faces->GetNumberOfTuples(); ++c) {
            // The array maps each cell to its face; on the box two triangles carry the same index.
            if (int(faces->GetComponent(c, 0)) != face)
                continue;
            std::vector<int> cell;
            // Components lie one after another: with 4 per cell, cell 3 starts at value 12.
            for (int k = 0; k < colours->GetNumberOfComponents(); ++k)
                cell.push_back(colours->GetValue(c * colours->GetNumberOfComponents() + k));
            if (result.empty())
                result = cell;
            // Compares each cell with the first one found, so a half-painted face fails here. A
            // face without cells gives an empty result, which matches no expected colour.
            EXPECT_EQ(cell, result) << "face " << face;
        }
        return result;
    }
};

std::array<double, 3> colourOf(vtkActor* actor)
{
    std::array<double, 3> c;
    actor->GetProperty()->GetColor(c.data());
    return c;
}

}  // namespace

TEST_F(GeoWindowTest, PickedFacesAreWhiteOverAnOpaqueShapeInFaceSelectionMode)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    probe.faceSelectionMode() = true;
    probe.pickedFaces()["Body1"] = {2};
    probe.restyle();
    vtkActor* actor = probe.shapeActor("Body1");
    // The transparency moves from the actor into the alpha of each cell, so that picked and
    // unpicked faces can differ. The actor itself therefore has to be opaque.
    EXPECT_EQ(actor->GetProperty()->GetOpacity(), 1.0);
    FaceColours cells(actor);
    ASSERT_NE(cells.colours, nullptr);
    ASSERT_EQ(cells.colours->GetNumberOfComponents(), 4);
    EXPECT_EQ(cells.of(2), (std::vector<int>{255, 255, 255, 102}));
    // The shape's usual opacity of 0.5 as a byte: 127.5, which lround takes away from zero to 128.
    const int alpha = int(std::lround(0.5 * 255));
    for (int face : {0, 1, 3, 4, 5})
        EXPECT_EQ(cells.of(face), (std::vector<int>{51, 140, 242, alpha})) << face;

    // Without face colours the shape goes back to its plain colour and opacity.
    probe.faceSelectionMode() = false;
    probe.pickedFaces().clear();
    probe.restyle();
    EXPECT_FALSE(vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetScalarVisibility());
    EXPECT_EQ(actor->GetProperty()->GetOpacity(), 0.5);
}

TEST_F(GeoWindowTest, SelectionWinsOverHoverAndAHoveredFaceAloneTurnsCyan)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    vtkActor* actor = probe.shapeActor("Body1");
    window.highlightGeometry("Body1");
    probe.hoveredShape() = "Body1";
    probe.restyle();
    // Selected and hovered at once: the selection colour has to win.
    EXPECT_LT(maxDifference(colourOf(actor), {1.0, 0.86, 0.24}), 1e-12);

    window.clearSelection();
    probe.hoveredShape() = "Body1";
    probe.hoveredFace() = 4;
    probe.restyle();
    EXPECT_LT(maxDifference(colourOf(actor), {0.2, 0.55, 0.95}), 1e-12);
    FaceColours cells(actor);
    ASSERT_NE(cells.colours, nullptr);
    // No alpha this time: a hover leaves the transparency on the actor, whose opacity is still 0.5
    // below.
    EXPECT_EQ(cells.colours->GetNumberOfComponents(), 3);
    EXPECT_EQ(cells.of(4), (std::vector<int>{0, 235, 255}));
    // The plain body colour in bytes: 0.2 * 255 = 51, 0.55 * 255 = 140.25 and 0.95 * 255 = 242.25,
    // with the fractions dropped.
    EXPECT_EQ(cells.of(1), (std::vector<int>{51, 140, 242}));
    EXPECT_EQ(actor->GetProperty()->GetOpacity(), 0.5);

    // Highlighted faces of a body are painted selected.
    window.highlightGeometryFaces({{"Body1", {0, 5}}}, "Body1");
    FaceColours highlighted(actor);
    // Not the actor's selection colour scaled up, which would give 219.3 and 61.2 for green and
    // blue; faces have a colour of their own.
    EXPECT_EQ(highlighted.of(5), (std::vector<int>{255, 220, 60}));
    EXPECT_EQ(highlighted.of(3), (std::vector<int>{51, 140, 242}));
}

TEST_F(GeoWindowTest, HighlightSelectsOnlyWhatIsShown)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.setPoint("Pnt1", 0, 0, 1);
    window.setPoint("Pnt2", 1, 0, 0);
    window.setPoint("Pnt3", 0, 1, 0);

    window.highlightGeometry("Body1");
    EXPECT_EQ(probe.selectedShape(), "Body1");
    // An empty name selects nothing and so clears the previous selection.
    window.highlightGeometry(QString());
    EXPECT_TRUE(probe.selectedShape().isEmpty());

    window.setGeometryVisibility("Body1", false);
    window.highlightGeometry("Body1");
    EXPECT_TRUE(probe.selectedShape().isEmpty());

    // In sketch mode on XY a point above the plane selects nothing.
    window.setSketchMode(true);
    window.highlightGeometry("Pnt1");
    EXPECT_TRUE(probe.highlightedPoint().isEmpty());
    // Pnt2 has z = 0 and lies on the sketch plane, so it can be selected where Pnt1 at z = 1 could
    // not.
    window.highlightGeometry("Pnt2");
    EXPECT_EQ(probe.highlightedPoint(), "Pnt2");

    // The point tool collects picks; plain selection replaces them.
    window.setSketchActiveTool(geoWindow::PointMultiPick);
    window.highlightGeometry("Pnt2");
    window.highlightGeometry("Pnt3");
    EXPECT_EQ(probe.selectedNames(), (QSet<QString>{"Pnt2", "Pnt3"}));
    window.setSketchActiveTool(geoWindow::AnyEntity);
    window.highlightGeometry("Pnt2");
    window.highlightGeometry("Pnt3");
    // Outside the point tool a pick goes to the single highlighted point, and the collected set is
    // empty again.
    EXPECT_TRUE(probe.selectedNames().isEmpty());
    EXPECT_EQ(probe.highlightedPoint(), "Pnt3");
}

TEST_F(GeoWindowTest, BodyEdgeHighlightDrawsOnePolylineUntilTheSelectionChanges)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.highlightBodyEdge("Body1", {{0, 0, 0}});
    // One point draws no line, so the actor is not even created.
    EXPECT_EQ(probe.selectedEdgeActor(), nullptr);
    window.highlightBodyEdge("Body1", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    vtkActor* edge = probe.selectedEdgeActor();
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(vrix::geoview::propName(edge), "Selected body edge");
    EXPECT_TRUE(edge->GetVisibility());
    EXPECT_EQ(probe.selectedEdgeName(), "Body1");
    auto* data = vtkPolyDataMapper::SafeDownCast(edge->GetMapper())->GetInput();
    // Three points joined in one line cell, not two separate segments.
    EXPECT_EQ(data->GetNumberOfLines(), 1);
    EXPECT_EQ(data->GetNumberOfPoints(), 3);

    window.highlightGeometry("Body1");
    // The actor is kept and only hidden, so the pointer taken above is still good to read.
    EXPECT_FALSE(edge->GetVisibility());
    EXPECT_TRUE(probe.selectedEdgeName().isEmpty());
}

TEST_F(GeoWindowTest, CameraFitsSkipNonFinitePointsAndKeepTheSketchView)
{
    window.showShape("Body1", boxPolyData({10, 10, 10}, {11, 11, 11}), true, false);
    // Given points take the place of the named body: the view centres between (4, 4, 4) and (6, 6,
    // 6), not on the box around 10.5. The NaN point is left out instead of spoiling the centre.
    window.focusOnGeometry({"Body1"}, -1, {{kNaN, 0, 0}, {4, 4, 4}, {6, 6, 6}});
    EXPECT_LT(maxDifference(cameraPose().focalPoint, {5, 5, 5}), 1e-9);
    const CameraPoseValues before = cameraPose();
    // With no finite point left the camera stays where it is; it does not fall back to the body.
    // An unknown name has the same effect.
    window.focusOnGeometry({"Body1"}, -1, {{kNaN, 0, 0}, {0, HUGE_VAL, 0}});
    window.focusOnGeometry({"Nothing"});
    EXPECT_LT(maxDifference(cameraPose().position, before.position), 1e-12);

    // One face of the box: the top face at z = 11.
    window.focusOnGeometry({"Body1"}, 5);
    EXPECT_LT(maxDifference(cameraPose().focalPoint, {10.5, 10.5, 11}), 1e-9);

    window.setSketchMode(true);
    settle();
    const CameraPoseValues sketch = cameraPose();
    window.focusOnAllGeometry(false);
    // Body1 lies around (10.5, 10.5, 10.5), so a fit would show up in the position or the focal
    // point; sketch mode must keep both.
    EXPECT_LT(maxDifference(cameraPose().position, sketch.position), 1e-12);
    EXPECT_LT(maxDifference(cameraPose().focalPoint, sketch.focalPoint), 1e-12);
}
