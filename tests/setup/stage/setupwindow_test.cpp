// The Setup view under Xvfb on blockMesh cases: loading, colours, highlights, the camera.
#include "setupviewfixture.h"

#include "base/logger.h"
#include "platform/gui/vtkrenderwidget.h"
#include "support/logcapture.h"

#include <QSignalSpy>
#include <functional>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkMapper.h>
#include <vtkProperty.h>

using vrix::test::Look;
using vrix::test::lookOf;
using vrix::test::regionNamesCase;
using vrix::test::setupViewCase;

namespace {

using SetupViewLoad = vrix::test::SetupView;
using SetupViewColors = vrix::test::SetupView;
using SetupViewCamera = vrix::test::SetupView;

// The look of a patch that no boundary kind has coloured, both after loading and after its colour
// is cleared.
const Look kUnassigned{0, 0, 1, 0.5};
const Look kHighlighted{1, 1, 1, 1};

}  // namespace

TEST_F(SetupViewLoad, ShowsTheBoundaryWithoutTheBlockFacesOrInterfaceWalls)
{
    // The capture has to start before the case is loaded, or the message checked below would be
    // missed.
    vrix::test::LogCapture log;
    LOAD_CASE_OR_SKIP(setupViewCase());
    // minX, MAXz and maxy are left out whatever their case, but minXY stays: the whole name has to
    // match, not just its beginning. IFC_wall, fan1_MASTER and Closed_Geometry are missing from
    // the list as well.
    EXPECT_EQ(view.patchNames(), QStringList({"inlet", "minXY", "outlet", "walls"}));
    EXPECT_EQ(p.sideSurfaces(), QStringList({"fan1_MASTER"}));
    EXPECT_EQ(log.lines.count(Logger::formatLine(0, {}, "Boundary patches loaded to Setup Window.")), 1);
    // Loading may draw more than once, so only a lower limit is checked.
    EXPECT_GE(renders, 1);

    vtkActor* inlet = p.patch("inlet");
    EXPECT_EQ(lookOf(inlet), kUnassigned);
    vtkProperty* look = inlet->GetProperty();
    EXPECT_EQ(look->GetInterpolation(), VTK_PHONG);
    EXPECT_EQ(look->GetSpecularPower(), 25);
    // With scalars visible the mapper could colour the faces by their field data and the
    // property's colour would not show.
    EXPECT_FALSE(inlet->GetMapper()->GetScalarVisibility());
    // The setting is shared by all mappers. It keeps surfaces in the same plane, such as the
    // patches and the envelope around them, from flickering through each other.
    EXPECT_EQ(vtkMapper::GetResolveCoincidentTopology(), VTK_RESOLVE_POLYGON_OFFSET);

    // The envelope comes from the STL file, not from the block of that name.
    ASSERT_TRUE(p.closedGeometry());
    EXPECT_TRUE(p.closedGeometry()->GetVisibility());
    EXPECT_EQ(lookOf(p.closedGeometry()), (Look{0.6, 0.66, 0.68, 0.18}));
    // Six sides of two triangles each.
    EXPECT_EQ(p.closedGeometry()->GetMapper()->GetInput()->GetNumberOfCells(), 12);
    // Both internal surfaces (".stl" in any case), hidden.
    ASSERT_TRUE(p.interfaceSurface());
    EXPECT_FALSE(p.interfaceSurface()->GetVisibility());
    // Two triangles from each of the two files; notes.txt adds nothing.
    EXPECT_EQ(p.interfaceSurface()->GetMapper()->GetInput()->GetNumberOfCells(), 4);
    EXPECT_EQ(lookOf(p.interfaceSurface()), (Look{0.2, 0.2, 0.2, 0.8}));
    // Four patches, the envelope and the internal surfaces. The side surface of the fan is kept by
    // the view but is not a prop.
    EXPECT_EQ(propCount(), 6);

    // The second load of the same folder reads it again and shows the same.
    vtkOpenFOAMReader* first = p.reader();
    view.setBoundaryView(setupViewCase());
    EXPECT_NE(p.reader(), first);
    EXPECT_EQ(view.patchNames(), QStringList({"inlet", "minXY", "outlet", "walls"}));
    EXPECT_EQ(propCount(), 6);
}

TEST_F(SetupViewLoad, AFolderWithoutTheCaseFileKeepsTheView)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // Red marks the patch, so that a view that had been emptied or loaded anew would be noticed
    // below.
    view.colorPatch("walls", 1, 0, 0);
    // Capturing starts after the good load, so the error has to be the only line in the log.
    vrix::test::LogCapture log;
    QTemporaryDir empty;
    renders = 0;
    view.setBoundaryView(empty.path());
    const QString path = QDir(empty.path()).filePath("case.foam");
    EXPECT_EQ(log.lines, QStringList{Logger::formatLine(2, "ERR044", "case.foam not found at " + path)});
    EXPECT_EQ(view.patchNames(), QStringList({"inlet", "minXY", "outlet", "walls"}));
    EXPECT_EQ(lookOf(p.patch("walls")), (Look{1, 0, 0, 1}));
    EXPECT_EQ(propCount(), 6);
    EXPECT_EQ(renders, 0);
}

// No case is loaded here, so this test also runs where OpenFOAM is missing. The fan record is
// filled in like one that gives an arrow in a loaded case, which leaves the missing reader as the
// reason for nothing happening.
TEST_F(SetupViewColors, SlotsBeforeAnyLoadDoNothing)
{
    QTemporaryDir empty;
    view.setBoundaryView(empty.path());  // no case file: still no reader
    strInterface fan;
    fan.geometryName = "fan1";
    fan.interfaceType = "Fan";
    fan.patchMaster = "fan1_MASTER";
    view.addInletColor({strInlet{}});
    view.addOutletColor({strOutlet{}});
    view.addWallColor({strWall{}});
    view.addSymmetryColor({strSymmetry{}});
    view.addInterfaceColor({fan});
    view.previewFanDirection(fan, true);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(propCount(), 0);
}

TEST_F(SetupViewColors, KindsColourTheirPatchesAndRenderOnce)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // These are 150, 110 and 50 divided by 255.
    const double wall[3] = {0.5882352941176471, 0.43137254901960786, 0.19607843137254902};
    struct Row {
        const char* kind;
        std::function<void()> apply;
        const char* patch;
        Look look;
    };
    // The records are declared before the rows because the lambdas hold references to them and
    // read them only when they run.
    strWall ownName;  // a master without a slave: the wall's own name only
    ownName.geometryName = "minXY";
    ownName.patchMaster = "walls";
    strWall pair;
    pair.geometryName = "x";
    pair.patchMaster = " walls ";
    pair.patchSlave = "minXY";
    strInterface interface;
    interface.geometryName = "baffle";
    interface.patchMaster = "inlet";
    interface.patchSlave = "outlet";
    // The wall pair and symmetry rows add a record that matches no patch, which must neither stop
    // the others nor cause another render.
    const Row rows[] = {
        {"wall", [&] { view.addWallColor({ownName}); }, "minXY", {wall[0], wall[1], wall[2], 0.8}},
        {"wall pair", [&] { view.addWallColor({pair, strWall{}}); }, "walls", {wall[0], wall[1], wall[2], 0.8}},
        {"symmetry", [&] { view.addSymmetryColor({strSymmetry{"minXY"}, strSymmetry{"none"}}); }, "minXY", {1, 1, 0, 0.7}},
        {"interface", [&] { view.addInterfaceColor({interface}); }, "outlet", {1, 1, 1, 0.9}},
        {"outlet", [&] { view.addOutletColor({vrix::test::named<strOutlet>("outlet")}); }, "outlet", {0, 0.4, 1, 0.8}},
        {"inlet", [&] { view.addInletColor({vrix::test::named<strInlet>("inlet")}); }, "inlet", {0, 1, 0, 0.8}},
    };
    for (const Row& row : rows) {
        // Resetting comes before the counter is set to zero, so that neither the look nor the
        // renders of the row before are taken for this one's.
        view.resetPatchColors(false);
        renders = 0;
        row.apply();
        EXPECT_EQ(renders, 1) << row.kind;
        EXPECT_EQ(lookOf(p.patch(row.patch)), row.look) << row.kind;
    }
    view.resetPatchColors(false);
    view.addWallColor({ownName});
    // A master without a slave does not make a pair, so the patch it names keeps its look.
    EXPECT_EQ(lookOf(p.patch("walls")), kUnassigned);

    // One patch: full opacity and a render by default; cleared back to unassigned.
    renders = 0;
    view.colorPatch("inlet", 0.2, 0.3, 0.4);
    EXPECT_EQ(lookOf(p.patch("inlet")), (Look{0.2, 0.3, 0.4, 1.0}));
    EXPECT_EQ(renders, 1);
    // An unknown name changes nothing and must not draw: the count stays at 1.
    view.colorPatch("nowhere", 1, 1, 1);
    EXPECT_EQ(renders, 1);
    view.clearPatchColor("inlet");
    EXPECT_EQ(lookOf(p.patch("inlet")), kUnassigned);
    EXPECT_EQ(renders, 2);
}

// A hold collects the renders asked for until its scope ends. The inner one ends while the outer
// is still open and so must not draw; the single render comes when the outer one ends.
TEST_F(SetupViewColors, HoldDrawsOnceAtTheEnd)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    renders = 0;
    {
        setupWindow::RenderHold outer(&view);
        view.resetPatchColors();
        {
            setupWindow::RenderHold inner(&view);
            view.addWallColor({vrix::test::named<strWall>("walls")});
            view.highlightPatches({"inlet"});
        }
        view.addSymmetryColor({strSymmetry{"minXY"}});
        EXPECT_EQ(renders, 0);
    }
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(lookOf(p.patch("inlet")), kHighlighted);
    EXPECT_EQ(lookOf(p.patch("minXY")), (Look{1, 1, 0, 0.7}));
    // A hold in which nothing was drawn draws nothing.
    { setupWindow::RenderHold idle(&view); }
    EXPECT_EQ(renders, 1);
}

// Laying looks on again that are already drawn draws nothing; any change the picture would show
// still draws, and only inside the hold is an unchanged picture left alone.
TEST_F(SetupViewColors, RedrawHoldDrawsOnlyWhenThePictureWouldChange)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    // Lays on the base picture. It resets the colours first, so the looks change on the way even
    // when the end result is the same; only the state at the end of the hold may decide whether to
    // draw.
    const auto kinds = [this] {
        view.resetPatchColors(false);
        view.addWallColor({vrix::test::named<strWall>("walls")});
        view.colorPatch("inlet", 1, 1, 1, 1, true);
    };
    struct Row {
        const char* change;
        std::function<void()> apply;
        int renders;
    };
    // The hidden patch and the turned camera are changed directly on the VTK objects, past the
    // view's own methods. The hold therefore has to notice them from the scene itself.
    const Row rows[] = {
        {"nothing", [] {}, 0},
        {"another patch highlighted", [&] { view.colorPatch("outlet", 1, 1, 1, 1, true); }, 1},
        {"a patch in another colour", [&] { view.colorPatch("walls", 1, 0, 0, 0.8, false); }, 1},
        {"a patch hidden", [&] { p.patch("minXY")->SetVisibility(false); }, 1},
        {"the camera turned", [&] { renderer()->GetActiveCamera()->Azimuth(10); }, 1},
        {"an inlet arrow laid on",
         [&] { view.addInletColor({vrix::test::named<strInlet>("inlet")}); }, 1},
    };
    for (const Row& row : rows) {
        {
            // This hold really draws the base picture, which gives the RedrawHold below a drawn
            // state to compare with.
            setupWindow::RenderHold drawn(&view);
            kinds();
        }
        renders = 0;
        {
            setupWindow::RedrawHold again(&view);
            kinds();
            row.apply();
        }
        EXPECT_EQ(renders, row.renders) << row.change;
        // Undoes what kinds() does not set itself, the visibility and the inlet arrow. The camera
        // stays turned, which does no harm as the next row draws its base picture from there.
        p.patch("minXY")->SetVisibility(true);
        view.addInletColor({});
    }
    // Outside the hold every asked drawing is made.
    {
        setupWindow::RenderHold drawn(&view);
        kinds();
    }
    renders = 0;
    view.colorPatch("inlet", 1, 1, 1, 1, true);
    EXPECT_EQ(renders, 1);
}

// The name matches without regard to case but has to be followed by a separator: "Fluid" finds
// fluid-inlet and FLUID_wall but not fluidinlet. A blank name would be a prefix of everything and
// is ignored without a render.
TEST_F(SetupViewColors, DomainHighlightTakesTheNameAsAPrefix)
{
    LOAD_CASE_OR_SKIP(regionNamesCase());
    renders = 0;
    view.highlightDomain("  ");
    EXPECT_EQ(renders, 0);
    view.highlightDomain("Fluid");
    EXPECT_EQ(renders, 1);
    for (const char* name : {"fluid-inlet", "FLUID_wall"})
        EXPECT_EQ(lookOf(p.patch(name)), kHighlighted) << name;
    for (const char* name : {"fluidinlet", "air-inlet", "outer_wall", "block_top"})
        EXPECT_EQ(lookOf(p.patch(name)), kUnassigned) << name;

    view.resetPatchColors();
    // Spaces around a name are trimmed, and empty or unknown names are passed over without
    // stopping the rest.
    view.highlightPatches({" air-inlet ", "", "nowhere"});
    for (const QString& name : view.patchNames())
        EXPECT_EQ(lookOf(p.patch(name)), name == "air-inlet" ? kHighlighted : kUnassigned)
            << name.toStdString();
}

// The same table serves both roles, and each patch belongs to exactly one of them. outer_wall is
// expected with the solid although its name does not contain "block", and the three fluid patches
// go with the fluid without the name "air".
TEST_F(SetupViewColors, RoleHighlightFollowsTheRegionNames)
{
    LOAD_CASE_OR_SKIP(regionNamesCase());
    // fluid region "air", solid region "block": the case names its regions.
    const struct {
        const char* patch;
        bool fluid;
        bool solid;
    } rows[] = {
        {"air-inlet", true, false},   {"outer_wall", false, true}, {"block_top", false, true},
        {"fluid-inlet", true, false}, {"FLUID_wall", true, false}, {"fluidinlet", true, false},
    };
    for (bool fluidRole : {true, false}) {
        view.resetPatchColors();
        // The spaces around the fluid name must not keep it from matching air-inlet.
        view.highlightDomainRole(" air ", "block", fluidRole);
        for (const auto& row : rows)
            EXPECT_EQ(lookOf(p.patch(row.patch)),
                      (fluidRole ? row.fluid : row.solid) ? kHighlighted : kUnassigned)
                << row.patch << (fluidRole ? " fluid" : " solid");
    }
    // Patches that carry no region name: the fluid role is everything, the solid role nothing.
    view.setBoundaryView(setupViewCase());
    for (bool fluidRole : {true, false}) {
        view.resetPatchColors();
        view.highlightDomainRole("air", "block", fluidRole);
        for (const QString& name : view.patchNames())
            EXPECT_EQ(lookOf(p.patch(name)), fluidRole ? kHighlighted : kUnassigned)
                << name.toStdString();
    }
}

// Envelope and internal surfaces are not shown together in these steps: highlighting hides the
// first and shows the second, ending the highlight swaps them back. With false as second argument
// highlightPatches hides both, and a reset brings the envelope back.
TEST_F(SetupViewColors, InterfaceHighlightSwapsTheEnvelopeForTheInternalSurfaces)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    view.highlightDomain("inlet");
    EXPECT_FALSE(p.closedGeometry()->GetVisibility());
    EXPECT_TRUE(p.interfaceSurface()->GetVisibility());
    EXPECT_EQ(lookOf(p.interfaceSurface()), kHighlighted);
    // Without lighting the surface is drawn in its plain white, whatever its angle to the camera.
    EXPECT_FALSE(p.interfaceSurface()->GetProperty()->GetLighting());

    view.highlightInterface(false);
    EXPECT_TRUE(p.closedGeometry()->GetVisibility());
    EXPECT_FALSE(p.interfaceSurface()->GetVisibility());
    // This is a light grey, not the 0.2 grey the surface has after loading.
    EXPECT_EQ(lookOf(p.interfaceSurface()), (Look{170 / 255.0, 200 / 255.0, 200 / 255.0, 0.8}));

    view.highlightPatches({"walls"}, false);
    EXPECT_FALSE(p.closedGeometry()->GetVisibility());
    EXPECT_FALSE(p.interfaceSurface()->GetVisibility());
    view.resetPatchColors();
    EXPECT_TRUE(p.closedGeometry()->GetVisibility());
}

// With the reader kept, colouring still asks for a render although there are no patches left to
// colour. Before any load, without a reader, the same call draws nothing.
TEST_F(SetupViewColors, ClearEmptiesTheViewButKeepsTheReader)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    view.clearSetupWindow();
    EXPECT_TRUE(view.patchNames().isEmpty());
    EXPECT_TRUE(p.sideSurfaces().isEmpty());
    EXPECT_FALSE(p.closedGeometry());
    EXPECT_EQ(propCount(), 0);
    ASSERT_TRUE(p.reader());
    renders = 0;
    view.addWallColor({vrix::test::named<strWall>("walls")});
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(propCount(), 0);
}

TEST_F(SetupViewCamera, CodesLookAlongTheAxesOrReframe)
{
    LOAD_CASE_OR_SKIP(setupViewCase());
    vtkCamera* camera = renderer()->GetActiveCamera();
    // VTK gives doubles; they are narrowed to float so that positions can be compared as
    // QVector3D.
    auto position = [&] {
        double x[3];
        camera->GetPosition(x);
        return QVector3D(float(x[0]), float(x[1]), float(x[2]));
    };
    // Starts from a known view, so that a code that wrongly moved the camera would show.
    view.setViewSetup(1);
    const QVector3D before = position();
    renders = 0;
    // Codes that stand for no view must leave the camera alone and draw nothing.
    for (int code : {0, 5, -4})
        view.setViewSetup(code);
    EXPECT_EQ(position(), before);
    EXPECT_EQ(renders, 0);

    // The scene is 0.3 × 0.1 × 0.1 around (0.15, 0.05, 0.05): half its diagonal is 0.1658.
    view.setViewSetup(-3);
    double focal[3], up[3];
    camera->GetFocalPoint(focal);
    camera->GetViewUp(up);
    EXPECT_NEAR(focal[0], 0.15, 1e-6);
    EXPECT_NEAR(focal[2], 0.05, 1e-6);
    const QVector3D below = position();
    // The camera stands 2.5 times half the diagonal from the centre. The diagonal is the root of
    // 0.09 + 0.01 + 0.01 = 0.11, so z is 0.05 - 0.4146 = -0.3646.
    EXPECT_NEAR(below.z(), 0.05 - 2.5 * std::sqrt(0.11) / 2, 1e-4);
    EXPECT_NEAR(below.x(), 0.15, 1e-6);
    EXPECT_EQ(QVector3D(float(up[0]), float(up[1]), float(up[2])), QVector3D(0, 1, 0));
    EXPECT_EQ(renders, 1);

    view.setViewSetup(2);
    // Looking along y, the camera cannot have y as its up direction, so z takes its place.
    camera->GetViewUp(up);
    EXPECT_GT(position().y(), 0.05);
    EXPECT_EQ(QVector3D(float(up[0]), float(up[1]), float(up[2])), QVector3D(0, 0, 1));

    view.setViewSetup(4);
    camera->GetFocalPoint(focal);
    EXPECT_NEAR(focal[0], 0.15, 1e-6);
    // One render for each of the three valid codes since the counter was set to zero: -3, 2 and 4.
    EXPECT_EQ(renders, 3);
}

// No case is needed, as the signal does not depend on anything being shown. A click is a press and
// a release, so a count of 1 also shows that the press does not send the signal a second time.
TEST_F(SetupViewCamera, LeftReleaseClearsTheSelection)
{
    QSignalSpy cleared(&view, &setupWindow::viewerSelectionCleared);
    QWidget* widget = view.renderView();
    QTest::mouseClick(widget, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(cleared.count(), 0);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(cleared.count(), 1);
}
