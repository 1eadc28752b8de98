// Pull, Sweep and Revolve, and Fill, in the main window.
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "platform/settings.h"
#include "sketchshapes.h"
#include "stagefixture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <QCheckBox>
#include <QRadioButton>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;
using namespace sketchshapes;

namespace {

constexpr double kPi = 3.141592653589793;

// Builds a planar test profile from four corners in metres, given in order around the outline. The
// check inside is non-fatal: if the kernel refuses the points, the failure is recorded and the
// caller still gets a surface object back and carries on with it.
g::Surface quad(Point3 a, Point3 b, Point3 c, Point3 d)
{
    g::Surface s;
    EXPECT_TRUE(g::surfaceFromFourPoints(a, b, c, d, s));
    return s;
}

class GeoPullTest : public GeoStageTest {
protected:
    void SetUp() override
    {
        GeoStageTest::SetUp();
        // Set after the base set-up so that nothing done there can replace the value. The
        // right-click on Unite and Subtract writes this same key, and the volumes below are
        // compared to about 1e-9, so every test starts from one known deflection.
        vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0);
    }
    // The face of a body whose centre lies at the point.
    int faceAt(const QString& body, Point3 centre)
    {
        const g::Solid solid = p.store().solidMap().value(body);
        // Tests look a face up by position because the kernel's face numbering is nothing they
        // should rely on. The first face whose centre is within 1e-9 m of the point wins.
        for (int i = 0; i < g::faceCount(solid); ++i)
            if (g::magnitude(g::subtract(g::faceCenter(solid, i), centre)) < 1e-9)
                return i;
        // ADD_FAILURE does not stop the test. The caller goes on with index -1, so later failures
        // in the same test may only be consequences of this one.
        ADD_FAILURE() << "no face at the point";
        return -1;
    }
    double volumeOf(const QString& name) { return g::volume(p.store().solidMap().value(name)); }
};

}  // namespace

// Geometry is stored in metres while the distance field is typed in millimetres, so the test
// covers the unit conversion as well as the refusals, the kept source and the replaced source.
TEST_F(GeoPullTest, ARectanglePulledFiveMillimetresIsASeparateBodyOfItsExactVolume)
{
    p.store().loadSurface("Sur1", quad({0, 0, 0}, {0.02, 0, 0}, {0.02, 0.01, 0}, {0, 0.01, 0}));
    click(ui.pushButton_geoPull);
    EXPECT_TRUE(ui.radioButton_geoKeep->isChecked());

    // An edge pick before a face, and a zero distance.
    p.store().loadEdge("Lin1", [] {
        g::Edge e;
        g::lineEdge({0, 0, 0}, {0, 0, 1}, e);
        return e;
    }());
    // A picked edge serves as a sweep path and needs a face to sweep, so picking one first is
    // answered with a message.
    emit p.view().edgeSelected("Lin1");
    EXPECT_EQ(p.status(), "Select a face before pulling.");

    emit p.view().faceSelected("Sur1", 0);
    EXPECT_EQ(p.pullFaceName(), "Sur1");
    type(ui.lineEdit_x_geo, "0");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Enter a nonzero pull distance.");
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "0") << "a failed pull keeps the typed value";
    EXPECT_EQ(p.pullFaceName(), "Sur1") << "a failed pull keeps the selection";

    // 5 mm is 0.005 m, so the body is 0.02 x 0.01 x 0.005 = 1e-6 cubic metres. The tolerance of
    // 1e-15 has to be this small because the volume itself is tiny.
    type(ui.lineEdit_x_geo, "5");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Pull created a separate body. The source was retained.");
    ASSERT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_NEAR(volumeOf("Body1"), 1e-6, 1e-15);
    EXPECT_TRUE(p.store().surfaceMap().contains("Sur1"));
    EXPECT_EQ(lastOperation(), "Pull");
    // A successful pull clears the selection, unlike the failed one above. Each further pull
    // therefore has to select its face again, as the next step does.
    EXPECT_TRUE(p.pullFaceName().isEmpty());

    // Without "Keep original" the surface is replaced by the body; Undo brings it back.
    emit p.view().faceSelected("Sur1", 0);
    ui.radioButton_geoKeep->setChecked(false);
    // Only zero is refused; a negative distance is a valid pull.
    type(ui.lineEdit_x_geo, "-5");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Pull completed. Use Undo to restore the source.");
    EXPECT_FALSE(p.store().surfaceMap().contains("Sur1"));
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().surfaceMap().contains("Sur1"));
}

TEST_F(GeoPullTest, BodyFacesPulledOutKeepTheirNameOnTheCapsAndPulledInCut)
{
    p.store().loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    // The index stays usable through the whole test: the first pull retains Body1, and Undo brings
    // it back after the cut.
    const int top = faceAt("Body1", {0.5, 0.5, 1});
    p.store().setFaceNameMap({{p.store().faceKey("Body1", top), "inlet"}});

    click(ui.pushButton_geoPull);
    emit p.view().faceSelected("Body1", top);
    type(ui.lineEdit_x_geo, "500");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Pull created a separate body. The source was retained.");
    ASSERT_TRUE(p.store().solidMap().contains("Body2"));
    // The unit top face pulled out by 500 mm gives 1 x 1 x 0.5 = 0.5 cubic metres.
    EXPECT_NEAR(volumeOf("Body2"), 0.5, 1e-9);
    EXPECT_EQ(faceNames("Body2").values(), (QList<QString>{"inlet", "inlet"}))
        << "both caps, and no side face";
    EXPECT_EQ(faceNames("Body1").values(), QList<QString>{"inlet"});

    // A negative pull without "Keep original" cuts into the body.
    ui.radioButton_geoKeep->setChecked(false);
    // Selected again because the pull before it cleared the face. The cut removes 1 x 1 x 0.25
    // from the unit box and leaves 0.75. The result is stored under a new name, Body3, and Body1
    // goes, so a single Undo has to swap the two back.
    emit p.view().faceSelected("Body1", top);
    type(ui.lineEdit_x_geo, "-250");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Pull completed. Use Undo to restore the source.");
    EXPECT_FALSE(p.store().solidMap().contains("Body1"));
    ASSERT_TRUE(p.store().solidMap().contains("Body3"));
    EXPECT_NEAR(volumeOf("Body3"), 0.75, 1e-9);
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_FALSE(p.store().solidMap().contains("Body3"));

    // A sweep along an attached edge unites, whatever its direction.
    g::Edge path;
    // The path starts at the centre of the top face and rises 0.5 m. "Keep original" is still off,
    // so the swept 0.5 joins the unit box, which makes 1.5.
    ASSERT_TRUE(g::lineEdge({0.5, 0.5, 1}, {0.5, 0.5, 1.5}, path));
    p.store().loadEdge("Lin1", path);
    emit p.view().faceSelected("Body1", top);
    // With a face already selected, picking the edge runs the sweep at once; the Create button is
    // not pressed.
    emit p.view().edgeSelected("Lin1");
    EXPECT_EQ(lastOperation(), "Sweep");
    EXPECT_EQ(p.status(), "Pull completed. Use Undo to restore the source.");
    // The result's name is read from the undo step, so the check does not depend on which body
    // number comes next.
    EXPECT_NEAR(volumeOf(p.undoStack().last().nativeResults.firstKey()), 1.5, 1e-9);
}

TEST_F(GeoPullTest, RevolveKeepsTheFaceTakesAnOriginAxisAndMatchesItsClosedForm)
{
    // The profile is a unit square in the plane y = 0, one to two metres from the Z axis. Turned
    // about Z it sweeps a ring sector with inner radius 1, outer radius 2 and height 1.
    p.store().loadSurface("Sur1", quad({1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}));
    click(ui.pushButton_geoPull);
    emit p.view().faceSelected("Sur1", 0);
    click(ui.checkBox_geoEdit);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "360.0");
    EXPECT_EQ(p.pullFaceName(), "Sur1") << "the face stays selected";
    EXPECT_EQ(ui.pushButton_geoCoordAdd->text(), "Revolve");

    // The angle is already filled in with 360.0, so the missing axis is the only thing left to
    // refuse.
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Select a straight edge or an origin axis before revolving.");
    p.selectRevolveOriginAxis(2);
    EXPECT_EQ(p.status(),
              "Z axis selected. Enter a signed angle in degrees and press Revolve.");
    type(ui.lineEdit_x_geo, "90");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Revolve created a separate body. The source was retained.");
    EXPECT_EQ(lastOperation(), "Revolve");
    // 32 stations of 1/128 turn: the annular sector as 32 chord triangles, 1 m high.
    EXPECT_NEAR(volumeOf("Body1"), 16 * 3 * std::sin(kPi / 64), 1e-9);

    // An axis off the profile's plane is refused and not taken.
    emit p.view().faceSelected("Sur1", 0);
    // Index 1 is the Y axis, which stands at right angles to the profile's plane y = 0.
    p.selectRevolveOriginAxis(1);
    EXPECT_FALSE(p.pullAxisSelected());
    EXPECT_FALSE(p.status().contains("axis selected"));
}

TEST_F(GeoPullTest, FillCapsTheInnerRimsOfASubtractedDuct)
{
    vrix::test::ScopedPrompt prompt;
    p.store().loadSolid("Outer", box({0, 0, 0}, {3, 3, 10}));
    // The inner box sticks out by 1 m at both ends, so the hole runs right through and no end
    // faces of the two boxes coincide. What remains is a square duct with a 1 x 1 m opening at z =
    // 0 and at z = 10.
    p.store().loadSolid("Inner", box({1, 1, -1}, {2, 2, 11}));
    click(ui.pushButton_geoExtract);
    emit p.view().surfaceSelected("Outer");
    emit p.view().surfaceSelected("Inner");
    ASSERT_EQ(p.status(), "Subtraction created 1 body/bodies.");
    const QString duct = p.undoStack().last().nativeResults.firstKey();
    p.store().setFaceNameMap({{p.store().faceKeys(duct).value(0), "wall"}});

    click(ui.pushButton_fill);
    // Fill offers the duct alone, and its button stays disabled until picked edges close an
    // opening.
    EXPECT_EQ(p.edgePickBodies(), QStringList{duct});
    EXPECT_FALSE(ui.pushButton_geoCoordAdd->isEnabled());
    EXPECT_EQ(ui.pushButton_geoCoordAdd->text(), "Fill");
    // The offered chains that run around the inner square at each end.
    const auto& walls = p.edgePickWalls();
    QList<int> bottom, top;
    // Each opening is a list of vertex indices into the wall mesh. The hole's rim lies at x and y
    // of 1 and 2 and the outer rim at 0 and 3, so the bounds 0.5 and 2.5 tell them apart. All
    // vertices must also share the first one's z, which leaves out chains that run along the duct.
    for (std::size_t i = 0; i < walls.openings.size(); ++i) {
        bool inner = true;
        double z = walls.mesh.vertices[walls.openings[i].front()].z;
        for (std::uint64_t v : walls.openings[i]) {
            const Point3 q = walls.mesh.vertices[v];
            inner = inner && q.x > 0.5 && q.x < 2.5 && q.y > 0.5 && q.y < 2.5 &&
                    std::abs(q.z - z) < 1e-9;
        }
        if (inner && std::abs(z) < 1e-9)
            bottom << int(i);
        else if (inner && std::abs(z - 10) < 1e-9)
            top << int(i);
    }
    ASSERT_FALSE(bottom.isEmpty());
    ASSERT_FALSE(top.isEmpty());
    for (int i : std::as_const(bottom))
        p.pickBodyEdge(i);
    // A rim may be offered as one chain or as several. If it is several, the first alone leaves
    // the top open, and the button must stay disabled even though the bottom is already complete.
    // If it is one, the loop over the rest has nothing to do.
    p.pickBodyEdge(top.front());
    if (top.size() > 1) {
        EXPECT_FALSE(ui.pushButton_geoCoordAdd->isEnabled()) << "an open rim shows no cap";
    }
    for (int i : top.mid(1))
        p.pickBodyEdge(i);
    EXPECT_EQ(p.status(), "2 cap(s) previewed. Select the remaining openings, then press Enter "
                          "or Fill to create the fluid volume; RMB/Esc clears the selection.");
    EXPECT_TRUE(ui.pushButton_geoCoordAdd->isEnabled());

    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Fill created 1 fluid body/bodies with cap faces. Original walls are "
                          "retained and hidden; Undo restores them.");
    EXPECT_EQ(lastOperation(), "Fill");
    // Fill records its result in the step's createdSolids, whereas the subtraction and the sweep
    // use nativeResults.
    const QString fluid = p.undoStack().last().createdSolids.firstKey();
    // The fluid fills the hole between the caps only: 1 x 1 x 10 = 10 cubic metres.
    EXPECT_NEAR(volumeOf(fluid), 10.0, 1e-9);
    EXPECT_FALSE(p.store().isGeometryVisible(duct));
    EXPECT_TRUE(p.edgePickBodies().isEmpty());
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().isGeometryVisible(duct));
    EXPECT_FALSE(p.store().solidMap().contains(fluid));

    // Hiding a wall while picking drops the pick.
    click(ui.pushButton_fill);
    ASSERT_EQ(p.edgePickBodies(), QStringList{duct});
    p.pickBodyEdge(bottom.front());
    p.store().setGeometryVisible(duct, false);
    EXPECT_EQ(p.status(), "Wall geometry changed; click Fill to select the opening edges again.");
    EXPECT_TRUE(p.edgePickBodies().isEmpty());
    EXPECT_FALSE(ui.pushButton_geoCoordAdd->isEnabled());
}
