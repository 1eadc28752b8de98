// The Setup view's arrows, zone overlays and previews under Xvfb on blockMesh cases.
#include "setupviewfixture.h"

#include "setup/model/foamcases.h"
#include "support/testenv.h"

#include <QDir>

#include <vtkMapper.h>
#include <vtkProperty.h>

using vrix::test::Look;
using vrix::test::lookOf;
using vrix::test::regionNamesCase;
using vrix::test::setupViewCase;

namespace {

using SetupViewArrows = vrix::test::SetupView;
using SetupViewZones = vrix::test::SetupView;
using SetupViewPreviews = vrix::test::SetupView;

// VTK's order is xmin, xmax, ymin, ymax, zmin, zmax, so axis n has its limits at 2n and 2n + 1.
// The struct lets a function return the array by value.
struct Bounds {
    double b[6];
};

Bounds boundsOf(vtkActor* actor)
{
    Bounds box;
    actor->GetBounds(box.b);
    return box;
}

strInlet inlet(const char* patch, const char* type, double u, double v = 0, double w = 0)
{
    strInlet in;
    in.geometryName = patch;
    in.inletType = type;
    in.U = u;
    in.V = v;
    in.W = w;
    return in;
}

// Fills in the three points and the box limits together, so that the shape name alone decides
// which of them count. The second point lies 0.03 from the first along x, the third 0.1 along z.
mshZone zone(const char* shape)
{
    mshZone z;
    z.zone_type = shape;
    z.px1 = 0.1f, z.py1 = 0.05f, z.pz1 = 0.0f;
    z.px2 = 0.13f, z.py2 = 0.05f, z.pz2 = 0.0f;
    z.px3 = 0.1f, z.py3 = 0.05f, z.pz3 = 0.1f;
    z.xmin = 0.05f, z.ymin = 0.0f, z.zmin = 0.0f;
    z.xmax = 0.15f, z.ymax = 0.1f, z.zmax = 0.1f;
    return z;
}

}  // namespace

// The inlet (x = 0) faces -x and the outlet (x = 0.3) faces +x; the patches are 0.1 across, so
// arrows are 0.07 long.
TEST_F(SetupViewArrows, InletArrowsEndAtTheirPatch)
{
    // This is a macro because GTEST_SKIP returns from the function it stands in, which has to be
    // the test body itself.
    LOAD_CASE_OR_SKIP(setupViewCase());
    // In the mass flow row V is 5 and the arrow must still lie along x, so the number is not taken
    // for a direction; the spaces around the type must not matter either. The row along +y ends at
    // the patch centre, y = 0.05, and so starts at 0.05 - 0.07 = -0.02.
    const struct {
        const char* what;
        strInlet in;
        double xFrom, xTo;  // expected x extent; the same on y when yAxis
        bool yAxis;
    } rows[] = {
        {"velocity along +x", inlet("inlet", "Velocity", 1), -0.07, 0.0, false},
        {"no velocity: inward normal", inlet("inlet", "Velocity", 0), -0.07, 0.0, false},
        {"mass flow: inward normal", inlet("inlet", " Mass flow ", 0, 5), -0.07, 0.0, false},
        {"lower-case velocity along +y", inlet("inlet", "velocity", 0, 1), -0.02, 0.05, true},
        {"free stream entering", inlet("inlet", "Freestream", 2), -0.07, 0.0, false},
    };
    for (const auto& row : rows) {
        view.addInletColor({row.in});
        vtkActor* arrow = p.inletArrow("inlet");
        ASSERT_TRUE(arrow) << row.what;
        const Bounds box = boundsOf(arrow);
        // The limits come in pairs, so those of y start at index 2.
        const int axis = row.yAxis ? 2 : 0;
        EXPECT_NEAR(box.b[axis], row.xFrom, 1e-6) << row.what;
        EXPECT_NEAR(box.b[axis + 1], row.xTo, 1e-6) << row.what;
        EXPECT_EQ(renderer()->GetActors()->IsItemPresent(arrow) > 0, true) << row.what;
    }
    // A second call replaces the arrows; names without a patch get none.
    view.addInletColor({inlet("walls-none", "Velocity", 1)});
    EXPECT_FALSE(p.inletArrow("inlet"));
    // Six props are the four shown patches, the envelope and the internal surfaces. Any arrow left
    // behind in the renderer would raise the count.
    EXPECT_EQ(propCount(), 6);
}

// The outlet's shown faces were turned to face -x when its normals were made; a free stream
// that leaves the domain there must still get no arrow, as on the inlet.
TEST_F(SetupViewArrows, FreeStreamLeavingTheDomainGetsNoArrow)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // Both streams flow outwards: -1 along x at the inlet, which faces -x, and +1 at the outlet,
    // which faces +x.
    view.addInletColor({inlet("inlet", "Freestream", -1), inlet("outlet", "Freestream", 1)});
    EXPECT_FALSE(p.inletArrow("inlet"));
    EXPECT_FALSE(p.inletArrow("outlet"));
    // The patch still takes the inlet colour; only the arrow is left out.
    EXPECT_EQ(lookOf(p.patch("outlet")), (Look{0, 1, 0, 0.8}));
    view.addInletColor({inlet("outlet", "freestream", -1)});
    ASSERT_TRUE(p.inletArrow("outlet"));
    // Entering against +x, the arrow lies outside the domain and its tip touches the patch, so the
    // smallest x is the patch's 0.3.
    EXPECT_NEAR(boundsOf(p.inletArrow("outlet")).b[0], 0.3, 1e-6);
}

// An outlet arrow starts at the patch and runs 0.07 along the outward normal, from 0.3 to 0.37.
// Resetting the colours must take it out of the renderer too.
TEST_F(SetupViewArrows, OutletArrowLeavesTheDomain)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    view.addOutletColor({vrix::test::named<strOutlet>("outlet")});
    ASSERT_TRUE(p.outletArrow("outlet"));
    const Bounds box = boundsOf(p.outletArrow("outlet"));
    EXPECT_NEAR(box.b[0], 0.3, 1e-6);
    EXPECT_NEAR(box.b[1], 0.37, 1e-6);
    view.resetPatchColors();
    EXPECT_FALSE(p.outletArrow("outlet"));
    EXPECT_EQ(propCount(), 6);
}

TEST_F(SetupViewArrows, FanArrowsFindTheirMasterPatch)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    strInterface fan;
    // The spaces are there to be trimmed: the arrows are looked up below under "fan1".
    fan.geometryName = " fan1 ";
    fan.interfaceType = "fan";
    fan.patchMaster = "fan1_MASTER";
    fan.swirlAngle = 30;
    view.addInterfaceColor({fan});
    ASSERT_TRUE(p.fanArrow("fan1"));
    ASSERT_TRUE(p.swirlArrow("fan1"));
    // The master (z = 0.1, facing +z) is crossed by the black arrow.
    const Bounds box = boundsOf(p.fanArrow("fan1"));
    // The arrow is 0.07 long and centred on the patch, half of it on each side: 0.065 to 0.135.
    EXPECT_NEAR(box.b[4], 0.1 - 0.035, 1e-6);
    EXPECT_NEAR(box.b[5], 0.1 + 0.035, 1e-6);

    // The preview without a master takes the one recorded above.
    strInterface preview = fan;
    preview.patchMaster.clear();
    // An angle of 30 gave a swirl arrow above; with 90 there must be none, and the earlier one
    // must be gone.
    preview.swirlAngle = 90;
    view.previewFanDirection(preview, true);
    ASSERT_TRUE(p.fanArrow("fan1"));
    EXPECT_FALSE(p.swirlArrow("fan1"));
    view.previewFanDirection(preview, false);
    EXPECT_FALSE(p.fanArrow("fan1"));
    // Without a record the name + "_master" is looked for: no such patch here.
    preview.geometryName = "fan2";
    view.previewFanDirection(preview, true);
    EXPECT_FALSE(p.fanArrow("fan2"));
    EXPECT_EQ(propCount(), 6);
}

// The counts follow the overlays: 6 props for the bare case, 7 with the outline, 8 with the
// rotation arrow as well. A count that is too high means that a replaced actor stayed in the
// renderer.
TEST_F(SetupViewZones, OutlineAndRotationArrowReplaceEachOther)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    view.highlightPorousZone(zone("box"));
    ASSERT_TRUE(p.zoneOutline());
    const Bounds box = boundsOf(p.zoneOutline());
    EXPECT_NEAR(box.b[0], 0.05, 1e-6);
    EXPECT_NEAR(box.b[1], 0.15, 1e-6);

    view.showRotatingZone(zone("box"), 100);  // a box turns without an arrow
    EXPECT_TRUE(p.zoneOutline());
    EXPECT_FALSE(p.rotationArrow());
    EXPECT_EQ(propCount(), 7);

    // Outline and arrow change together here, and the view may draw only once for both.
    renders = 0;
    view.showRotatingZone(zone("cyl"), 100);
    EXPECT_TRUE(p.zoneOutline());
    EXPECT_TRUE(p.rotationArrow());
    EXPECT_EQ(propCount(), 8);
    EXPECT_EQ(renders, 1);
    // At zero speed there is nothing to show turning, so the arrow goes and the outline stays.
    view.showRotatingZone(zone("cyl"), 0);
    EXPECT_TRUE(p.zoneOutline());
    EXPECT_FALSE(p.rotationArrow());
    EXPECT_EQ(propCount(), 7);

    view.showRotatingZone(zone("cyl"), -50);
    view.clearRotatingArrow(false);
    EXPECT_FALSE(p.rotationArrow());
    view.clearPorousHighlight();
    EXPECT_FALSE(p.zoneOutline());
    EXPECT_EQ(propCount(), 6);

    // A degenerate zone leaves the view as it was.
    view.highlightPorousZone(zone("box"));
    mshZone flat = zone("cylinder");
    // With the third point moved onto the first, the cylinder has no length left.
    flat.px3 = flat.px1, flat.py3 = flat.py1, flat.pz3 = flat.pz1;
    renders = 0;
    view.highlightPorousZone(flat);
    // The outline of the box shown before is removed as well, without a render being asked for.
    EXPECT_FALSE(p.zoneOutline());
    EXPECT_EQ(renders, 0);
    view.showRotatingZone(zone("cyl"), 10);
    view.resetPatchColors();
    EXPECT_FALSE(p.zoneOutline());
    EXPECT_FALSE(p.rotationArrow());
    EXPECT_EQ(propCount(), 6);
}

TEST_F(SetupViewPreviews, UniformPhaseHidesTheBoundaryUntilCleared)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // A patch that was already hidden shows whether clearing restores the earlier state or simply
    // shows everything.
    p.patch("walls")->SetVisibility(false);  // hidden before the preview
    const QString surface = setupViewCase() + "/constant/triSurface/closed_geometry.stl";
    setupVofInitialCondition uniform;
    // The uniform body is expected in the blue of water, the first phase, although the background
    // is phase 2: what is shown is the fill, the phase that is not the background.
    uniform.background_phase = 2;
    uniform.distribution = 0;
    // The second round starts with the boundary already hidden by the first. If it recorded that
    // as the state to go back to, the inlet would stay hidden after clearing.
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(view.previewPhaseDistribution(uniform, {}, surface, "water", "air"));
    ASSERT_TRUE(p.previewBody());
    EXPECT_EQ(lookOf(p.previewBody()), (Look{0.1, 0.45, 0.95, 0.8}));
    EXPECT_FALSE(p.previewRegion());
    EXPECT_STREQ(p.legend()->GetInput(), "Blue: water | Gold: air\nUniform: water");
    for (const QString& name : view.patchNames())
        EXPECT_FALSE(p.patch(name)->GetVisibility()) << name.toStdString();
    EXPECT_FALSE(p.closedGeometry()->GetVisibility());

    view.clearPreview(true);
    EXPECT_FALSE(p.previewBody());
    EXPECT_FALSE(p.legend());
    EXPECT_FALSE(p.patch("walls")->GetVisibility());
    EXPECT_TRUE(p.patch("inlet")->GetVisibility());
    EXPECT_TRUE(p.closedGeometry()->GetVisibility());
    EXPECT_FALSE(p.interfaceSurface()->GetVisibility());
    EXPECT_EQ(propCount(), 6);
    // Nothing left to clear: no render.
    renders = 0;
    view.clearPreview(true);
    EXPECT_EQ(renders, 0);
}

// This case is used because its six patches are all shown and close the cube, so the domain can be
// built from them without a surface file.
TEST_F(SetupViewPreviews, LevelAndBoxFillTheClippedPart)
{
    LOAD_CASE_OR_SKIP(regionNamesCase());
    setupVofInitialCondition level;
    level.background_phase = 1;
    level.distribution = 1;
    // Axis 2 is z, so a level of 0.03 fills the cube from z = 0 to 0.03 over its full width. The
    // background is phase 1, water, hence the gold of air for the fill.
    level.axis = 2;
    level.level = 0.03;
    ASSERT_TRUE(view.previewPhaseDistribution(level, {}, {}, "water", "air"));
    EXPECT_EQ(lookOf(p.previewBody()), (Look{0.1, 0.45, 0.95, 0.16}));
    ASSERT_TRUE(p.previewRegion());
    EXPECT_EQ(lookOf(p.previewRegion()), (Look{0.95, 0.75, 0.35, 0.85}));
    const Bounds below = boundsOf(p.previewRegion());
    EXPECT_NEAR(below.b[4], 0.0, 1e-6);
    EXPECT_NEAR(below.b[5], 0.03, 1e-6);
    EXPECT_NEAR(below.b[1], 0.1, 1e-6);
    EXPECT_STREQ(p.legend()->GetInput(), "Blue: water | Gold: air\nFill: air | Background: water");
    // All six patches are hidden. The next preview replaces this one without a clear in between,
    // and the number must still be 6 and not 12.
    EXPECT_EQ(p.hiddenCount(), 6);

    setupVofInitialCondition box;
    box.background_phase = 2;
    box.distribution = 2;
    box.box_min = {0.02, 0.03, 0.04};
    // The box reaches to z = 0.2, past the top of the cube, so the filled part is cut off at 0.1.
    box.box_max = {0.05, 0.06, 0.2};
    ASSERT_TRUE(view.previewPhaseDistribution(box, {}, {}, "water", "air"));
    const Bounds inside = boundsOf(p.previewRegion());
    const double expected[6] = {0.02, 0.05, 0.03, 0.06, 0.04, 0.1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(inside.b[i], expected[i], 1e-6) << i;
    EXPECT_EQ(lookOf(p.previewRegion()), (Look{0.1, 0.45, 0.95, 0.85}));
    EXPECT_EQ(p.hiddenCount(), 6);

    // A box outside the domain fills nothing, and the preview still shows.
    box.box_min = {1, 1, 1};
    box.box_max = {2, 2, 2};
    ASSERT_TRUE(view.previewPhaseDistribution(box, {}, {}, "water", "air"));
    // The actor exists but its mesh is empty, which tells a box that fills nothing from a preview
    // that failed.
    EXPECT_EQ(p.previewRegion()->GetMapper()->GetInput()->GetNumberOfCells(), 0);
}

TEST_F(SetupViewPreviews, OpenOrMissingSurfacesShowNothing)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // The ignition box is shown first so that the rows below can check that a failed phase preview
    // still takes away the one before it.
    view.showIgnitionPreview(setupIgnition{});
    ASSERT_TRUE(p.previewRegion());
    EXPECT_EQ(lookOf(p.previewRegion()), (Look{1, 0.25, 0.05, 0.4}));
    EXPECT_TRUE(p.previewRegion()->GetProperty()->GetEdgeVisibility());

    const QString garbage = vrix::test::tempHome() + "/garbage.stl";
    ASSERT_TRUE(vrix::test::writeCaseFile(garbage, "not a surface"));
    const setupVofInitialCondition uniform;
    // The shown patches of this case cannot close the domain, because some of its outer faces are
    // left out of the view. That is why the third row fails as well: with no usable file and no
    // names, all shown patches are tried.
    const struct {
        const char* what;
        QStringList patches;
        QString file;
    } rows[] = {
        {"a surface with a hole", {"inlet", "walls"}, {}},
        {"no shown patch named", {"minX", "nowhere"}, {}},
        {"a missing file and every patch (open)", {}, "/nonexistent/closed.stl"},
        {"an unreadable file", {}, garbage},
    };
    for (const auto& row : rows) {
        renders = 0;
        EXPECT_FALSE(view.previewPhaseDistribution(uniform, row.patches, row.file, "a", "b")) << row.what;
        EXPECT_FALSE(p.previewBody()) << row.what;
        EXPECT_FALSE(p.previewRegion()) << row.what;  // the ignition box is gone too
        EXPECT_EQ(p.hiddenCount(), 0) << row.what;
        EXPECT_TRUE(p.patch("inlet")->GetVisibility()) << row.what;
        // This holds for the first row too, where the ignition box is removed.
        EXPECT_EQ(renders, 0) << row.what;
    }
    EXPECT_EQ(propCount(), 6);
}
