// The named scene: points, curves, shapes, hidden faces, body edges, renaming and removal.
#include "windowfixture.h"

#include "geometry/kernel/edge.h"
#include "geometry/window/propname.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <limits>

using namespace vrix::geoview::test;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

// Drives the window's named scene through its public calls and reads the outcome back through the
// probe, which exposes actors and internal state. Several tests first plant selection, hover or
// mirror names directly in that state, then make one call, such as a rename, a hide or a clear,
// and check that the places holding the name agree afterwards. Whether geometry was rebuilt is
// judged by pointer: the same poly data behind an actor means that the old data is still in use.
// Polygon and line counts rest on boxes with two triangles per face.
vtkPolyData* inputOf(vtkActor* actor)
{
    return vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetInput();
}

Edge lineEdge(Point3 a, Point3 b)
{
    Edge e;
    // A function that returns a value cannot use the ASSERT macros, which leave with a bare
    // return. A failed build is therefore recorded and the edge is returned all the same.
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

}  // namespace

TEST_F(GeoWindowTest, PointsFitTheCameraOnlyWhenNewOutsideSketchMode)
{
    window.setPoint("Pnt1", 5, 5, 0);
    settle();
    EXPECT_TRUE(probe.pointActor()->GetVisibility());
    EXPECT_EQ(probe.pointNames(), QStringList{"Pnt1"});
    const CameraPoseValues fitted = cameraPose();
    // The exact fit does not matter here: a focal point more than 1 from the origin is enough to
    // show that the view followed the point at (5, 5, 0).
    EXPECT_GT(maxDifference(fitted.focalPoint, {0, 0, 0}), 1.0);

    // The same coordinates again rebuild nothing.
    vtkPolyData* glyphs = inputOf(probe.pointActor());
    window.setPoint("Pnt1", 5, 5, 0);
    EXPECT_EQ(inputOf(probe.pointActor()), glyphs);
    // Bad input is ignored.
    window.setPoint("", 1, 1, 1);
    // One NaN coordinate is enough to refuse the whole point, even with the other two finite.
    window.setPoint("Pnt2", std::numeric_limits<double>::quiet_NaN(), 0, 0);
    EXPECT_EQ(inputOf(probe.pointActor()), glyphs);

    window.setSketchMode(true);
    settle();
    const CameraPoseValues sketch = cameraPose();
    // Far from Pnt1 on purpose: a fit around both points would clearly move the camera, and in
    // sketch mode it has to stay put.
    window.setPoint("Pnt3", -9, 9, 0);
    settle();
    EXPECT_LT(maxDifference(cameraPose().position, sketch.position), 1e-12);
    // A point off the sketch plane is not drawn in sketch mode.
    window.setPoint("Pnt4", 1, 1, 0.5);
    EXPECT_EQ(probe.pointNames(), (QStringList{"Pnt1", "Pnt3"}));

    window.renamePoint("Pnt3", "Pnt1");  // taken: nothing happens
    window.renamePoint("Pnt3", "Apex");
    // Both names being present shows that the refused rename neither overwrote Pnt1 nor lost Pnt3,
    // since the second rename still found it.
    EXPECT_EQ(probe.pointNames(), (QStringList{"Apex", "Pnt1"}));
    window.removePoint("Apex");
    EXPECT_EQ(probe.pointNames(), QStringList{"Pnt1"});
}

TEST_F(GeoWindowTest, CurvesAreRebuiltOnlyWhenTheirPointsChange)
{
    window.showEdgePolyline("Lin1", {{0, 0, 0}});
    // A single point makes no segment, so the name gets no actor at all.
    EXPECT_EQ(probe.curveActor("Lin1"), nullptr);
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {1, 0, 0}});
    ASSERT_NE(probe.curveActor("Lin1"), nullptr);
    vtkPolyData* first = inputOf(probe.curveActor("Lin1"));
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(inputOf(probe.curveActor("Lin1")), first);
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {2, 0, 0}});
    // Only the end point moved, from x = 1 to x = 2, and that already replaces the poly data. The
    // pointer taken earlier must not be used as current after such a change.
    EXPECT_NE(inputOf(probe.curveActor("Lin1")), first);
    EXPECT_DOUBLE_EQ(probe.curveActor("Lin1")->GetProperty()->GetLineWidth(), 2.0);

    window.setNativeEdge("Lin1", lineEdge({0, 0, 0}, {2, 0, 0}));
    EXPECT_TRUE(probe.hasNativeEdge("Lin1"));
    Edge invalid = lineEdge({0, 0, 0}, {1, 0, 0});
    // The edge is built valid and only its kind is spoiled, so nothing else about it can be the
    // cause of the refusal.
    invalid.kind = 99;
    window.setNativeEdge("Lin2", invalid);
    EXPECT_FALSE(probe.hasNativeEdge("Lin2"));
}

TEST_F(GeoWindowTest, BodiesAndPlanesGetTheirEdgeOverlay)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    vrix::geometry::SolidMesh square;
    // The two triangles share the diagonal between vertices 0 and 2 and carry the same face index.
    // An edge inside one face is no border, so the overlay has 4 lines and not 5.
    square.vertices = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    square.face_index = {0, 0};
    window.showShape("Plane1", vrix::geoview::solidMeshPolyData(square), false, true);
    // With both flags false the shape gets no overlay, though it is a closed box just like Body1.
    window.showShape("Sur1", boxPolyData({5, 5, 5}, {6, 6, 6}), false, false);
    settle();

    vtkActor* body = probe.bodyEdgeActor("Body1");
    vtkActor* plane = probe.bodyEdgeActor("Plane1");
    ASSERT_TRUE(body && plane);
    EXPECT_EQ(probe.bodyEdgeActor("Sur1"), nullptr);
    // The 12 edges of a box. The 6 diagonals that split its faces into triangles are left out,
    // because the triangles on both sides belong to the same face.
    EXPECT_EQ(inputOf(body)->GetNumberOfLines(), 12);
    EXPECT_EQ(inputOf(plane)->GetNumberOfLines(), 4);
    EXPECT_EQ(vrix::geoview::propName(body), "Body edges: Body1");
    EXPECT_EQ(vrix::geoview::propName(plane), "Plane border: Plane1");
    // If the overlay could be picked, a click near an edge could hit it instead of the body.
    EXPECT_FALSE(body->GetPickable());
    EXPECT_TRUE(body->GetVisibility());

    // Wireframe: body edges go, plane borders stay; the plane stays a surface.
    window.setWframe(true);
    EXPECT_FALSE(body->GetVisibility());
    EXPECT_TRUE(plane->GetVisibility());
    EXPECT_EQ(probe.shapeActor("Plane1")->GetProperty()->GetRepresentation(), VTK_SURFACE);
    EXPECT_EQ(probe.shapeActor("Body1")->GetProperty()->GetRepresentation(), VTK_WIREFRAME);
    window.setWframe(false);
    EXPECT_TRUE(body->GetVisibility());

    // Ignored: no name, no data, no polygons.
    window.showShape("", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.showShape("Empty", nullptr, true, false);
    window.showShape("Empty", vtkSmartPointer<vtkPolyData>::New(), true, false);
    EXPECT_EQ(probe.shapeActor("Empty"), nullptr);
}

TEST_F(GeoWindowTest, HiddenFacesLeaveTheShapeAndItsSelections)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    // The probe returns references, so these lines set the window's own state without a mouse
    // pick. Face 2 is in all three sets and is about to be hidden; faces 1 and 3 are there to
    // survive.
    probe.selectedFaces()["Body1"] = {1, 2};
    probe.pickedFaces()["Body1"] = {2};
    probe.highlightedFaces()["Body1"] = {2, 3};
    probe.hoveredShape() = "Body1";
    probe.hoveredFace() = 3;

    // Each call replaces the hidden faces as a whole, which is why the empty map further down
    // brings them back.
    window.setFaceNames({{"Body1", {2, 5}}});
    // Two hidden faces of two triangles each: 12 - 2 * 2 = 8.
    EXPECT_EQ(inputOf(probe.shapeActor("Body1"))->GetNumberOfPolys(), 8);
    EXPECT_EQ(probe.selectedFaces().value("Body1"), QSet<int>{1});
    // Face 2 was the only picked face, so the shape's entry goes too and no empty set stays
    // behind.
    EXPECT_FALSE(probe.pickedFaces().contains("Body1"));
    EXPECT_EQ(probe.highlightedFaces().value("Body1"), QSet<int>{3});
    // The hover is reset although face 3 is still shown; it does not survive a change of the
    // hidden faces.
    EXPECT_EQ(probe.hoveredFace(), -1);
    // The open box shows its edges but the one the two hidden faces shared.
    EXPECT_EQ(inputOf(probe.bodyEdgeActor("Body1"))->GetNumberOfLines(), 11);

    window.setFaceNames({});
    EXPECT_EQ(inputOf(probe.shapeActor("Body1"))->GetNumberOfPolys(), 12);
}

TEST_F(GeoWindowTest, RefusedRenameLeavesEveryNameOnTheOldEntity)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.showShape("Body2", boxPolyData({2, 0, 0}, {3, 1, 1}), true, false);
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {1, 0, 0}});
    window.setNativeEdge("Lin1", lineEdge({0, 0, 0}, {1, 0, 0}));
    probe.mirrorLineName() = "Lin1";
    probe.mirrorHoverName() = "Body1";
    probe.spatialMirrorSource() = "Body1";
    probe.spatialMirrorHoverName() = "Body1";
    probe.selectedShape() = "Body1";

    // Three targets to refuse: another shape's name, a curve's name and an empty one. Shapes and
    // curves share one set of names, so a clash between the two kinds counts as well.
    for (const QString& target : {QString("Body2"), QString("Lin1"), QString()}) {
        window.renameShape("Body1", target);
        EXPECT_EQ(probe.mirrorHoverName(), "Body1") << target.toStdString();
        EXPECT_EQ(probe.spatialMirrorSource(), "Body1");
        EXPECT_EQ(probe.spatialMirrorHoverName(), "Body1");
        EXPECT_EQ(probe.selectedShape(), "Body1");
        EXPECT_NE(probe.shapeActor("Body1"), nullptr);
    }
    // The same clash from the other side: a curve may not take a shape's name.
    window.renameShape("Lin1", "Body2");
    EXPECT_EQ(probe.mirrorLineName(), "Lin1");
    EXPECT_TRUE(probe.hasNativeEdge("Lin1"));

    // Created after the refused renames and read before Lin1 is renamed, so the count of 1 belongs
    // to the rename to Hull alone.
    QSignalSpy dimensions(&window, &geoWindow::sketchDimensionsChanged);
    window.renameShape("Body1", "Hull");
    EXPECT_EQ(probe.shapeActor("Body1"), nullptr);
    EXPECT_NE(probe.shapeActor("Hull"), nullptr);
    // The overlay's label contains the shape's name, so a rename has to rewrite it as well as move
    // the actor to the new name.
    EXPECT_EQ(vrix::geoview::propName(probe.bodyEdgeActor("Hull")), "Body edges: Hull");
    EXPECT_EQ(probe.mirrorHoverName(), "Hull");
    EXPECT_EQ(probe.spatialMirrorSource(), "Hull");
    EXPECT_EQ(probe.selectedShape(), "Hull");
    EXPECT_EQ(dimensions.count(), 1);
    window.renameShape("Lin1", "Edge7");
    EXPECT_EQ(probe.mirrorLineName(), "Edge7");
    EXPECT_TRUE(probe.hasNativeEdge("Edge7"));
}

TEST_F(GeoWindowTest, ForgettingTheMirrorSourceClearsThePlane)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.setSpatialMirrorPlacement(true);
    // Body1 becomes the source of the mirror plane here. That link is what makes forgetting the
    // body clear the plane too.
    ASSERT_TRUE(window.setSpatialMirrorPlane({0, 0, 0}, {0, 0, 1}, "Body1", 4));
    probe.selectedShape() = "Body1";
    probe.hoveredShape() = "Body1";
    probe.hoveredFace() = 2;
    QSignalSpy cleared(&window, &geoWindow::spatialMirrorCleared);
    window.forgetGeometry("Body1");
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(probe.spatialMirrorPlaneChosen());
    EXPECT_TRUE(probe.spatialMirrorSource().isEmpty());
    EXPECT_EQ(probe.shapeActor("Body1"), nullptr);
    EXPECT_EQ(probe.bodyEdgeActor("Body1"), nullptr);
    EXPECT_TRUE(probe.selectedShape().isEmpty());
    EXPECT_EQ(probe.hoveredFace(), -1);
}

TEST_F(GeoWindowTest, HidingAnEntityDropsItFromTheSelection)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.setPoint("Pnt1", 0, 0, 0);
    window.highlightGeometry("Body1");
    probe.selectedFaces()["Body1"] = {1};
    ASSERT_EQ(probe.selectedShape(), "Body1");
    window.setGeometryVisibility("Body1", false);
    // Hiding keeps the actor under its name and only switches it off, unlike forgetGeometry, after
    // which the lookup gives null.
    EXPECT_FALSE(probe.shapeActor("Body1")->GetVisibility());
    EXPECT_FALSE(probe.bodyEdgeActor("Body1")->GetVisibility());
    EXPECT_TRUE(probe.selectedShape().isEmpty());
    EXPECT_TRUE(probe.selectedFaces().isEmpty());

    window.highlightGeometry("Pnt1");
    window.setGeometryVisibility("Pnt1", false);
    EXPECT_TRUE(probe.highlightedPoint().isEmpty());
    EXPECT_TRUE(probe.pointNames().isEmpty());
    // All points share one actor, which goes dark here because the only point is hidden.
    EXPECT_FALSE(probe.pointActor()->GetVisibility());
}

TEST_F(GeoWindowTest, ClearGeometryEmptiesTheSceneAndTheFaceModes)
{
    // On an empty window it only refits the camera on the origin axes.
    window.clearGeometry();
    settle();
    EXPECT_LT(maxDifference(cameraPose().focalPoint, {0.5, 0.5, 0.5}), 1e-9);
    EXPECT_TRUE(probe.originAxes()->GetVisibility());

    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {1, 0, 0}});
    window.setPoint("Pnt1", 0, 0, 0);
    probe.faceSelectionMode() = true;
    probe.wholeShapeFaceMode() = true;
    probe.pickedFaces()["Body1"] = {0};
    probe.pendingFacesRequest() = true;
    QSignalSpy dimensions(&window, &geoWindow::sketchDimensionsChanged);
    window.clearGeometry();
    settle();
    EXPECT_FALSE(probe.faceSelectionMode());
    EXPECT_FALSE(probe.wholeShapeFaceMode());
    EXPECT_TRUE(probe.pickedFaces().isEmpty());
    EXPECT_FALSE(probe.pendingFacesRequest());
    EXPECT_EQ(probe.shapeActor("Body1"), nullptr);
    EXPECT_EQ(probe.curveActor("Lin1"), nullptr);
    EXPECT_TRUE(probe.pointNames().isEmpty());
    EXPECT_FALSE(probe.pointActor()->GetVisibility());
    // One signal for the whole clear, not one for each of the three entities removed.
    EXPECT_EQ(dimensions.count(), 1);
    vrix::geoview::Bounds bounds;
    EXPECT_FALSE(window.visibleGeometryBounds(bounds));
}
