// Real VTK picks through "GeometryFaceIndex", the sketch plane under the cursor, end-point
// snapping and the plane of a picked face. Also run at QT_SCALE_FACTOR=2 (GeoWindowPicks*).
#include "windowfixture.h"

#include "geometry/kernel/occtbridge.h"
#include "platform/gui/vtkrenderwidget.h"
#include "support/testenv.h"

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include <QFileInfo>

#include <vtkGenericOpenGLRenderWindow.h>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

class GeoWindowPicks : public GeoWindowTest {
protected:
    void SetUp() override
    {
        GeoWindowTest::SetUp();
        // Under QT_SCALE_FACTOR=2 the render window has twice the widget's pixels: every
        // pick below goes through the widget-to-display conversion.
        const int* size = window.renderWidget()->renderWindow()->GetActualSize();
        const double ratio = window.renderWidget()->devicePixelRatioF();
        EXPECT_EQ(size[0], qRound(window.renderWidget()->width() * ratio));
        if (qgetenv("QT_SCALE_FACTOR") == "2") {
            EXPECT_EQ(ratio, 2.0);
        }
    }

    // A unit cube at the origin and a construction plane between it and a camera on +Z.
    void showCubeUnderPlane()
    {
        window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
        vrix::geometry::SolidMesh square;
        square.vertices = {{-1, -1, 2}, {2, -1, 2}, {2, 2, 2}, {-1, 2, 2}};
        square.triangles = {{0, 1, 2}, {0, 2, 3}};
        square.face_index = {0, 0};
        window.showShape("Plane1", vrix::geoview::solidMeshPolyData(square), false, true);
        window.setView(3);
        settle();
    }

    // A sketch on XY seen straight on: two lines meeting at (0.2, 0, 0) and a circle.
    void showSketch()
    {
        window.setSketchMode(true);
        window.showEdgePolyline("Bbb", {{0, 0, 0}, {0.2, 0, 0}});
        window.showEdgePolyline("Aaa", {{0.2, 0.1, 0}, {0.2, 0, 0}});
        QList<Point3> circle;
        for (int i = 0; i <= 36; ++i)
            circle.append({-0.2 + 0.05 * std::cos(i * M_PI / 18), 0.05 * std::sin(i * M_PI / 18),
                           0});
        circle.back() = circle.front();
        window.showEdgePolyline("Cir1", circle);
        window.setView(4);
        settle();
    }
};

// The first solid of an OpenCASCADE sample file, or a null shape when it is not installed.
TopoDS_Shape sampleSolid(const char* name)
{
    const QString path = vrix::test::occtDataDir() + "/step/" + name;
    if (vrix::test::occtDataDir().isEmpty() || !QFileInfo::exists(path))
        return {};
    STEPControl_Reader reader;
    if (reader.ReadFile(path.toLocal8Bit().constData()) != IFSelect_RetDone)
        return {};
    reader.TransferRoots();
    TopExp_Explorer solid(reader.OneShape(), TopAbs_SOLID);
    return solid.More() ? solid.Current() : TopoDS_Shape();
}

}  // namespace

TEST_F(GeoWindowPicks, FaceUnderTheCursorComesFromTheFaceIndexArray)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    struct Case {
        int view;
        Point3 centre;
        int face;
    };
    const Case cases[] = {{1, {1, 0.5, 0.5}, 1}, {-1, {0, 0.5, 0.5}, 0}, {2, {0.5, 1, 0.5}, 3},
                          {-2, {0.5, 0, 0.5}, 2}, {3, {0.5, 0.5, 1}, 5}, {-3, {0.5, 0.5, 0}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        window.setView(c.view);
        settle();
        const QPointF at = probe.widgetPoint(c.centre);
        const geoWindow::ShapePick pick = window.pickShape(at, true, false);
        EXPECT_EQ(pick.name, "Body1");
        EXPECT_EQ(pick.face, c.face);
        EXPECT_EQ(window.pickShape(at, false, false).face, -1);
        // Beside the cube there is nothing.
        EXPECT_TRUE(window.pickShape(at + QPointF(150, 150), true, false).name.isEmpty());
    }
}

TEST_F(GeoWindowPicks, SelectionModeChoosesWhichShapesArePickable)
{
    showCubeUnderPlane();
    const QPointF at = probe.widgetPoint({0.5, 0.5, 1});
    struct Case {
        int mode;
        const char* name;
    };
    const Case cases[] = {{geoWindow::AnyEntity, "Plane1"},  {geoWindow::PointMultiPick, ""},
                          {geoWindow::EdgeMultiPick, ""},    {geoWindow::FacePick, "Body1"},
                          {geoWindow::PullFacePick, "Body1"}, {geoWindow::BodyPick, "Body1"},
                          {geoWindow::BodyOrPlanePick, "Plane1"}};
    for (const Case& c : cases) {
        window.setSketchActiveTool(c.mode);
        EXPECT_EQ(window.pickShape(at, false, false).name, c.name) << c.mode;
    }
    // The naming picks take bodies whatever the mode.
    window.setSketchActiveTool(geoWindow::PointMultiPick);
    EXPECT_EQ(window.pickShape(at, false, true).name, "Body1");
    EXPECT_TRUE(window.pickAnyEntity(at).isEmpty());
    window.setSketchActiveTool(geoWindow::AnyEntity);
    EXPECT_EQ(window.pickAnyEntity(at), "Plane1");
}

TEST_F(GeoWindowPicks, PointsAndCurvesUnderTheCursor)
{
    window.setPoint("Pnt1", 0.5, 0.5, 0.5);
    window.showEdgePolyline("Lin1", {{0, 0, 0}, {1, 0, 0}});
    window.setView(3);
    settle();
    const QPointF point = probe.widgetPoint({0.5, 0.5, 0.5});
    EXPECT_EQ(window.pickSketchPoint(point + QPointF(4, 0), false), "Pnt1");
    EXPECT_TRUE(window.pickSketchPoint(point + QPointF(12, 0), false).isEmpty());
    const QPointF line = probe.widgetPoint({0.5, 0, 0});
    EXPECT_EQ(window.pickGeometryEdge(line + QPointF(0, 3), false), "Lin1");
    EXPECT_TRUE(window.pickGeometryEdge(line + QPointF(0, 12), false).isEmpty());

    // Edge and body modes take no points; point, face and body modes no curves.
    window.setSketchActiveTool(geoWindow::EdgeMultiPick);
    EXPECT_TRUE(window.pickSketchPoint(point, false).isEmpty());
    EXPECT_EQ(window.pickSketchPoint(point, true), "Pnt1");
    EXPECT_EQ(window.pickGeometryEdge(line, false), "Lin1");
    window.setSketchActiveTool(geoWindow::PointMultiPick);
    EXPECT_TRUE(window.pickGeometryEdge(line, false).isEmpty());
    EXPECT_EQ(window.pickGeometryEdge(line, true), "Lin1");
    EXPECT_EQ(window.pickSketchPoint(point, false), "Pnt1");
}

TEST_F(GeoWindowPicks, CursorMapsOntoTheSketchPlaneAndItsGrid)
{
    Point3 out;
    EXPECT_FALSE(window.displayToSketchPlane({200, 200}, false, out));  // not in sketch mode
    showSketch();
    const QPointF at = probe.widgetPoint({0.07, 0.03, 0});
    ASSERT_TRUE(window.displayToSketchPlane(at, false, out));
    EXPECT_NEAR(out.x, 0.07, 1e-3);
    EXPECT_NEAR(out.y, 0.03, 1e-3);
    EXPECT_EQ(out.z, 0.0);
    ASSERT_TRUE(window.setManualSketchGridSpacing(0.05));
    window.setSketchGridManual(true);
    ASSERT_TRUE(window.displayToSketchPlane(at, true, out));
    EXPECT_NEAR(out.x, 0.05, 1e-15);
    EXPECT_NEAR(out.y, 0.05, 1e-15);
    EXPECT_FALSE(window.displayToSketchPlane({-1, 10}, false, out));
    EXPECT_FALSE(window.displayToSketchPlane(
        QPointF(10, window.renderWidget()->height()), false, out));

    // While a face is being picked the cursor has no sketch point.
    window.setSketchFacePicking(true);
    EXPECT_FALSE(window.displayToSketchPlane(at, false, out));
}

TEST_F(GeoWindowPicks, EndPointsSnapWithinEightPixels)
{
    showSketch();
    const QPointF end = probe.widgetPoint({0.2, 0, 0});
    Point3 out;
    QString edge;
    ASSERT_TRUE(window.snapToEdgeEndpoint(end + QPointF(7.9, 0), {}, out, edge));
    EXPECT_EQ(out.x, 0.2);
    // Both lines end there at the same distance: the name that sorts first wins.
    EXPECT_EQ(edge, "Aaa");
    EXPECT_FALSE(window.snapToEdgeEndpoint(end + QPointF(8.0, 0), {}, out, edge));
    ASSERT_TRUE(window.snapToEdgeEndpoint(end + QPointF(0, 5), {"Aaa"}, out, edge));
    EXPECT_EQ(edge, "Bbb");

    // A circle has no ends.
    const QPointF circleStart = probe.widgetPoint({-0.15, 0, 0});
    EXPECT_FALSE(window.snapToEdgeEndpoint(circleStart, {}, out, edge));

    // Grid and end points together, for the armed line tool.
    window.setSketchLinePlacement(true);
    ASSERT_TRUE(window.snappedSketchPoint(end + QPointF(-3, 4), out, edge));
    EXPECT_EQ(out.x, 0.2);
    EXPECT_EQ(edge, "Aaa");
    window.setSketchSnapEnabled(false);
    ASSERT_TRUE(window.snappedSketchPoint(end + QPointF(-3, 4), out, edge));
    EXPECT_NE(out.x, 0.2);
    EXPECT_TRUE(edge.isEmpty());
}

TEST_F(GeoWindowPicks, ArcAndEllipseToolsConstrainTheCursor)
{
    showSketch();
    window.setSketchArcPlacement(true);
    SketchConstruction& c = probe.construction();
    c.arcStep = 2;
    c.arcCenter = {0, 0, 0};
    c.arcStart = {0.1, 0, 0};
    Point3 out;
    QString point, edge;
    // The end (0.2, 0, 0) lies off the arc's circle: not offered.
    EXPECT_FALSE(window.snapToEdgeEndpoint(probe.widgetPoint({0.2, 0, 0}), {}, out, edge));
    ASSERT_TRUE(window.constrainedSketchPoint(probe.widgetPoint({0, 0.15, 0}), out, point, edge));
    EXPECT_NEAR(out.x, 0.0, 2e-3);
    EXPECT_NEAR(std::hypot(out.x, out.y), 0.1, 1e-12);
    // On the centre there is no point.
    EXPECT_FALSE(window.constrainedSketchPoint(probe.widgetPoint({0, 0, 0}), out, point, edge));

    window.setSketchEllipsePlacement(true);
    window.setSketchArcPlacement(false);
    c.ellipsePointCount = 2;
    c.ellipseCenter = {0, 0, 0};
    c.ellipseMajorPoint = {0.1, 0, 0};
    EXPECT_NEAR(window.ellipseMinorDirection().y, 1.0, 1e-12);
    ASSERT_TRUE(window.constrainedSketchPoint(probe.widgetPoint({0.05, 0.2, 0}), out, point, edge));
    EXPECT_NEAR(out.x, 0.0, 1e-12);
    EXPECT_NEAR(out.y, 0.1, 1e-12);
    EXPECT_TRUE(point.isEmpty() && edge.isEmpty());
}

TEST_F(GeoWindowPicks, PlaneFromAPickedFace)
{
    window.showShape("Cyl1", cylinderPolyData({0, 0, 0}, 0.5, 1.0, 36), true, false);
    EXPECT_FALSE(window.setSketchPlaneFromFace("Cyl1", 1));  // not in sketch mode
    window.setSketchMode(true);
    QSignalSpy picked(&window, &geoWindow::sketchFacePicked);
    EXPECT_FALSE(window.setSketchPlaneFromFace("Cyl1", 0));  // the curved side
    EXPECT_FALSE(window.setSketchPlaneFromFace("Nothing", 1));
    EXPECT_EQ(window.sketchPlaneNormal().z, 1.0);
    EXPECT_EQ(picked.count(), 0);

    // The bottom cap seen from above faces down; the plane turns to the viewer.
    ASSERT_TRUE(window.setSketchPlaneFromFace("Cyl1", 2));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.last().at(1).toInt(), 2);
    EXPECT_NEAR(window.sketchPlaneNormal().z, 1.0, 1e-12);
    EXPECT_NEAR(probe.plane().origin.z, 0.0, 1e-12);
    EXPECT_GT(cameraPose().position[2], 0.0);
    // The face plane can be chosen again after another plane.
    window.setSketchPlane(1);
    window.setSketchPlane(3);
    EXPECT_NEAR(std::abs(window.sketchPlaneNormal().z), 1.0, 1e-12);
}

TEST_F(GeoWindowPicks, ScrewFacesGiveSketchPlanesOnlyWhenFlat)
{
    const TopoDS_Shape screw = sampleSolid("screw.step");
    if (screw.IsNull())
        GTEST_SKIP() << "the OpenCASCADE STEP samples are not installed";
    vrix::geometry::Solid solid;
    ASSERT_TRUE(vrix::geometry::meshFromOcctShape(screw, solid, 0, 0.25));
    const int faces = vrix::geometry::faceCount(solid);
    window.showShape("Screw", solidPolyData(solid, 128), true, false);
    window.setSketchMode(true);
    settle();
    int flat = 0, curved = 0;
    for (int face = 0; face < faces; ++face) {
        const auto before = probe.plane();
        if (window.setSketchPlaneFromFace("Screw", face)) {
            ++flat;
        } else {
            ++curved;
            EXPECT_EQ(probe.plane().origin.x, before.origin.x);
            EXPECT_EQ(probe.plane().u.y, before.u.y);
        }
    }
    EXPECT_GT(flat, 0);
    EXPECT_GT(curved, 0);
}
