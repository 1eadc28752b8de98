// The spatial mirror in the main window: the view's requests reflect points, edges, surfaces
// and bodies in place or as copies, boundary names follow the reflected faces, and a picked
// face becomes the mirror plane only when it is planar.
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/shapebuilders.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <QRadioButton>

namespace g = vrix::geometry;
using g::Point3;

namespace {

class GeoMirrorTest : public GeoStageTest {
protected:
    // The base set-up runs first, and then the Mirror tool is armed, which has the number 18. If
    // that assertion fails, the test body is not run.
    void SetUp() override
    {
        GeoStageTest::SetUp();
        click(ui.pushButton_mirror);
        ASSERT_EQ(p.activeTool(), 18);
    }
    void keepOriginal(bool keep) { ui.radioButton_geoKeep->setChecked(keep); }
    // The view asks to reflect an entity across the plane through `origin` with `normal`.
    void mirror(const QString& name, Point3 origin, Point3 normal)
    {
        // Emits the view's own signal, so the window reacts as it would to a pick in the view. The
        // normal may have any length other than zero; the tests also pass (2, 0, 0) and (-3, 0,
        // 0).
        emit p.view().spatialMirrorRequested(name, origin.x, origin.y, origin.z, normal.x,
                                             normal.y, normal.z);
    }
    // Finds a face by its centre, so the tests need not assume that a reflected body numbers its
    // faces as before. Returns -1 when no centre lies within 1e-9 of the given point.
    int faceAt(const QString& body, Point3 centre)
    {
        const g::Solid solid = p.store().solidMap().value(body);
        for (int i = 0; i < g::faceCount(solid); ++i)
            if (g::magnitude(g::subtract(g::faceCenter(solid, i), centre)) < 1e-9)
                return i;
        return -1;
    }
    // Tells a missing face from one without a name, so a failed comparison shows which of the two
    // happened.
    QString nameOfFaceAt(const QString& body, Point3 centre)
    {
        const int face = faceAt(body, centre);
        if (face < 0)
            return QStringLiteral("(no face)");
        return p.store().faceNameMap().value(p.store().faceKey(body, face),
                                             QStringLiteral("(unnamed)"));
    }
    // The box spans x from 1 to 2 and lies clear of the plane x = 0. Only two faces get a name,
    // "outlet" at x = 2 and "top" at z = 1, so a name that lands on the wrong face is noticed.
    void loadNamedBox()
    {
        g::Solid box;
        ASSERT_TRUE(g::boxFromCorners({1, 0, 0}, {2, 1, 1}, box));
        p.store().loadSolid("Body1", box);
        p.store().setFaceNameMap(
            {{p.store().faceKey("Body1", faceAt("Body1", {2, 0.5, 0.5})), "outlet"},
             {p.store().faceKey("Body1", faceAt("Body1", {1.5, 0.5, 1})), "top"}});
    }
};

}  // namespace

// Reflection across x = 0 turns the range 1 to 2 into -2 to -1. The outlet's centre moves from x =
// 2 to x = -2 and the top's from 1.5 to -1.5, while the unnamed face at x = 1 arrives at x = -1
// and must still have no name.
TEST_F(GeoMirrorTest, ABoxMirroredInPlaceKeepsItsNameAndItsBoundaryNamesFollowTheFaces)
{
    loadNamedBox();
    keepOriginal(false);
    const qsizetype steps = p.undoStack().size();
    mirror("Body1", {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(p.status(), "Geometry mirrored. Select a plane or planar face to start another "
                          "mirror.");
    ASSERT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Mirror");
    EXPECT_EQ(p.store().solidBodyNames(), QStringList{"Body1"});
    const g::SolidBounds bounds = g::boundingBox(p.store().solidMap().value("Body1"));
    EXPECT_NEAR(bounds.first.x, -2, 1e-12);
    EXPECT_NEAR(bounds.second.x, -1, 1e-12);
    EXPECT_EQ(nameOfFaceAt("Body1", {-2, 0.5, 0.5}), "outlet");
    EXPECT_EQ(nameOfFaceAt("Body1", {-1.5, 0.5, 1}), "top");
    EXPECT_EQ(nameOfFaceAt("Body1", {-1, 0.5, 0.5}), "(unnamed)");
    EXPECT_EQ(p.store().faceNameMap().size(), 2) << "the source's keys are gone";

    ui.action_Undo->trigger();
    EXPECT_NEAR(g::boundingBox(p.store().solidMap().value("Body1")).first.x, 1, 1e-12);
    EXPECT_EQ(nameOfFaceAt("Body1", {2, 0.5, 0.5}), "outlet");
    EXPECT_EQ(nameOfFaceAt("Body1", {1.5, 0.5, 1}), "top");
}

TEST_F(GeoMirrorTest, KeepOriginalAddsACopyUnderTheNextNameWithTheSameBoundaryNames)
{
    loadNamedBox();
    keepOriginal(true);
    mirror("Body1", {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(p.store().solidBodyNames(), (QStringList{"Body1", "Body2"}));
    // The step has the copy's name rather than the source's, and undoing it removes Body2 while
    // Body1 stays.
    EXPECT_EQ(p.undoStack().last().name, "Body2");
    EXPECT_EQ(nameOfFaceAt("Body2", {-2, 0.5, 0.5}), "outlet");
    EXPECT_EQ(nameOfFaceAt("Body1", {2, 0.5, 0.5}), "outlet");
    ui.action_Undo->trigger();
    EXPECT_EQ(p.store().solidBodyNames(), QStringList{"Body1"});
}

// Covers a point on the plane, a point beside it, a plane without a direction, and a request that
// arrives while another tool is armed.
TEST_F(GeoMirrorTest, PointsOnThePlaneAreRefusedAndOthersReflected)
{
    p.store().loadPoint("Pnt1", {0, 2, 3});
    p.store().loadPoint("Pnt2", {1, 2, 3});
    keepOriginal(false);
    const qsizetype steps = p.undoStack().size();
    mirror("Pnt1", {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(p.status(), "The point lies on the mirror plane. Select another entity.");
    EXPECT_EQ(p.undoStack().size(), steps);

    // Across x = 0.5 the point at x = 1 lands on 2 * 0.5 - 1 = 0. The normal's length and sign
    // make no difference to the image.
    mirror("Pnt2", {0.5, 0, 0}, {-3, 0, 0});
    const Point3 image = p.store().pointMap().value("Pnt2");
    EXPECT_NEAR(image.x, 0, 1e-12);
    EXPECT_NEAR(image.y, 2, 1e-12);
    EXPECT_EQ(p.undoStack().size(), steps + 1);

    // An invalid plane is the kernel's to name; outside the Mirror tool nothing happens.
    mirror("Pnt2", {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(p.status(), "Select a valid mirror plane.");
    click(ui.pushButton_geoPoint);
    // With the Point tool armed the request is ignored; a reflection would have taken the point
    // from x = 0 back to 1.
    mirror("Pnt2", {0.5, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(p.store().pointMap().value("Pnt2").x, 0, 1e-12);
}

TEST_F(GeoMirrorTest, OnlyAPlanarFaceBecomesTheMirrorPlane)
{
    g::Solid cylinder;
    ASSERT_TRUE(g::cylinderFromPoints({0, 0, 0}, {1, 0, 0}, {0, 0, 2}, cylinder));
    p.store().loadSolid("Body1", cylinder);
    int curved = -1;
    int planar = -1;
    // Sorts the faces into flat and curved and keeps one index of each kind. A face counts as flat
    // when the store can supply it as a surface without a mesh.
    for (int i = 0; i < g::faceCount(cylinder); ++i) {
        g::Surface face;
        const bool flat = p.store().nativeFace("Body1", i, face) && !face.mesh;
        (flat ? planar : curved) = i;
    }
    ASSERT_GE(curved, 0);
    ASSERT_GE(planar, 0);

    emit p.view().spatialMirrorFaceRequested("Body1", curved);
    EXPECT_EQ(p.status(), "Select a planar face. Curved faces cannot define a mirror plane.");
    // An index beyond the last face gets the same refusal as a curved face.
    emit p.view().spatialMirrorFaceRequested("Body1", 99);
    EXPECT_EQ(p.status(), "Select a planar face. Curved faces cannot define a mirror plane.");
    emit p.view().spatialMirrorFaceRequested("Body1", planar);
    EXPECT_EQ(p.status(), "Planar face selected. Hover to preview, then select the geometry to "
                          "reflect.");
    // The planar face accepted a moment ago is refused as soon as its body is hidden.
    p.store().setGeometryVisible("Body1", false);
    emit p.view().spatialMirrorFaceRequested("Body1", planar);
    EXPECT_EQ(p.status(), "Select a planar face. Curved faces cannot define a mirror plane.");
}

// The surface is entered as bounded by four sketch lines. Mirroring it in place moves its centroid
// from y = 0.5 to -0.5 and drops that entry, and undo has to bring the entry back.
TEST_F(GeoMirrorTest, ASketchSurfaceMirroredInPlaceLeavesTheSketch)
{
    g::Surface square;
    ASSERT_TRUE(g::surfaceFromFourPoints({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, square));
    p.store().loadSurface("Sur1", square);
    p.store().setSketchSurfaceEdges({{"Sur1", {"Lin1", "Lin2", "Lin3", "Lin4"}}});
    keepOriginal(false);
    mirror("Sur1", {0, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(p.store().sketchSurfaceEdges().contains("Sur1"));
    EXPECT_NEAR(g::surfaceCentroid(p.store().surfaceMap().value("Sur1")).y, -0.5, 1e-12);
    ui.action_Undo->trigger();
    EXPECT_EQ(p.store().sketchSurfaceEdges().value("Sur1").size(), 4);
}

// The line at x = -1, y = 0.5 is reflected onto the box's face at x = 1 and runs across its middle
// from z = 0 to 1. This cuts the face in two, so the box goes from 6 faces to 7.
TEST_F(GeoMirrorTest, AnEdgeMirroredInPlaceOntoABodySplitsItsFaceInTheMirrorStep)
{
    g::Solid box;
    ASSERT_TRUE(g::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    p.store().loadSolid("Body1", box);
    g::Edge line;
    ASSERT_TRUE(g::lineEdge({-1, 0.5, 0}, {-1, 0.5, 1}, line));
    p.store().loadEdge("Lin1", line);
    // The step that made the line is on top; the split belongs to the mirror, not to it.
    GeometryHistoryStep created;
    created.name = "Lin1";
    created.nativeEdge = true;
    created.edge = line;
    p.undoStack().append(created);

    keepOriginal(false);
    mirror("Lin1", {0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(p.undoStack().size(), 2);
    EXPECT_TRUE(p.undoStack().first().boundarySplit.nativeAfter.isEmpty());
    EXPECT_TRUE(p.undoStack().last().boundarySplit.nativeAfter.contains("Body1"));
    EXPECT_EQ(g::faceCount(p.store().solidMap().value("Body1")), 7);
    EXPECT_NEAR(p.store().edgeMap().value("Lin1").a.x, 1, 1e-12);

    // One undo takes back both the reflection and the split, since they belong to the same step;
    // redo applies the two again.
    ui.action_Undo->trigger();
    EXPECT_EQ(g::faceCount(p.store().solidMap().value("Body1")), 6);
    EXPECT_NEAR(p.store().edgeMap().value("Lin1").a.x, -1, 1e-12);
    ui.action_Redo->trigger();
    EXPECT_EQ(g::faceCount(p.store().solidMap().value("Body1")), 7);
}
