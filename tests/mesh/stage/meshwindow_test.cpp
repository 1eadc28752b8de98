// The mesh view under Xvfb on real meshes made by the OpenFOAM tools.
#include "mesh/workflow/fixtures/meshcases.h"

#include "meshwindowprobe.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/stage/sectionhandle.h"
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/stlvertexlines.h"
#include "platform/gui/vtkrenderwidget.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineF>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Gives each test its own visible window. The MeshWindowProbe is built from the view, so the view
// has to be declared before it. Messages that the view would show the user are collected by the
// prompt, where a test can read them.
class MeshView : public ::testing::Test {
protected:
    meshWindow view;
    MeshWindowProbe p{view};
    vrix::test::ScopedPrompt prompt;

    void SetUp() override
    {
        view.resize(640, 480);
        view.show();
        // A hidden view puts off reading its mesh, so the tests start only once the window is on
        // screen. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void show(const QString& folder)
    {
        if (folder.isEmpty())
            GTEST_SKIP() << "OpenFOAM tools not installed";
        view.setMeshView(folder);
    }
};

// Display (VTK, y up) and widget (y down) positions of a world point.
QPointF toDisplay(vtkRenderer* renderer, const double world[3], double* depth = nullptr)
{
    // The depth handed back is the display z of the point. Passing it to SetDisplayPoint again
    // gives a world point at the same depth, which the drag test needs.
    renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
    renderer->WorldToDisplay();
    double d[3];
    renderer->GetDisplayPoint(d);
    if (depth)
        *depth = d[2];
    return {d[0], d[1]};
}

QPoint toWidget(QWidget* widget, QPointF display)
{
    // Display row 0 is the bottom one, which is widget row height - 1: 479 in a widget 480 high.
    // Nothing is scaled, so this holds where one widget pixel is one render pixel.
    return QPoint(qRound(display.x()), widget->height() - 1 - qRound(display.y()));
}

// Each cell falls in exactly one band, so the sum has to equal the cell count; a cell lost or
// counted twice shows up here.
qint64 sum(const std::array<qint64, 10>& bins)
{
    qint64 total = 0;
    for (qint64 b : bins)
        total += b;
    return total;
}

}  // namespace

TEST_F(MeshView, ShowsTheBoxInBoxMeshWithItsQuality)
{
    // A spy records only what is emitted after it is made, so it has to exist before the mesh is
    // loaded.
    QSignalSpy quality(&view, &meshWindow::meshQualityChanged);
    show(vrix::test::boxInBoxCase());
    ASSERT_EQ(view.regions().size(), 1);
    const MeshRegionEntry& region = view.regions().front();
    EXPECT_EQ(region.name, "Region 1 / internalMesh");
    ASSERT_GE(quality.count(), 2);  // the reset's zeros, then the mesh's distribution
    const auto total = quality.last()[0].value<MeshQualityDistribution>();
    EXPECT_EQ(total.cellCount, region.grid->GetNumberOfCells());
    EXPECT_GT(total.cellCount, 4000);
    EXPECT_EQ(sum(total.orthogonalityBins), total.cellCount);
    // The signalled total has counts only. Bands per cell are kept with a region, since a cell id
    // means nothing without its grid.
    EXPECT_TRUE(total.cellOrthogonalityBins.isEmpty());
    EXPECT_EQ(total.invalidCellCount, 0);
    // The figures checkMesh gives for this mesh.
    EXPECT_NEAR(region.distribution.maxNonOrthogonality, 36.3968, 1e-3);
    EXPECT_NEAR(region.distribution.meanNonOrthogonality, 9.97336, 1e-4);
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    EXPECT_TRUE(p.meshEdges()->GetVisibility());

    // No cell cube over a mesh.
    view.previewGlobalCellSize(0.05);
    EXPECT_FALSE(p.globalCell()->GetVisibility());

    // A snapshot is a private copy of the same points and cells, polyhedra included.
    const QList<MeshRegionSnapshot> snapshots = view.regionSnapshots();
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].name, region.name);
    vtkUnstructuredGrid* copy = snapshots[0].grid;
    vtkUnstructuredGrid* shown = region.grid;
    // Fatal, because every comparison below would pass trivially if both names stood for one grid.
    ASSERT_NE(copy, shown);
    // Two grid objects can still share their arrays, so the arrays themselves must differ as well;
    // otherwise a change to the shown mesh would reach the snapshot.
    EXPECT_NE(copy->GetPoints()->GetData(), shown->GetPoints()->GetData());
    EXPECT_NE(copy->GetCells()->GetConnectivityArray(), shown->GetCells()->GetConnectivityArray());
    ASSERT_EQ(copy->GetNumberOfCells(), shown->GetNumberOfCells());
    ASSERT_EQ(copy->GetNumberOfPoints(), shown->GetNumberOfPoints());
    EXPECT_EQ(copy->GetPointData()->GetNumberOfArrays() + copy->GetCellData()->GetNumberOfArrays(), 0);
    // The face array exists only in grids with polyhedra, so both must have one or neither.
    EXPECT_EQ(copy->GetFaces() != nullptr, shown->GetFaces() != nullptr);
    for (vtkIdType c = 0; c < shown->GetNumberOfCells(); ++c) {
        ASSERT_EQ(copy->GetCellType(c), shown->GetCellType(c)) << c;
        vtkNew<vtkIdList> a, b;
        // For a polyhedron this gives the face stream, for other cell types the plain point ids,
        // so one loop compares both kinds of cell.
        copy->GetFaceStream(c, a);
        shown->GetFaceStream(c, b);
        ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds()) << c;
        for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k)
            ASSERT_EQ(a->GetId(k), b->GetId(k)) << c;
    }
    // These locals hide the fixture's member of the same name until the end of the test.
    double p[3], q[3];
    copy->GetPoint(copy->GetNumberOfPoints() - 1, p);
    shown->GetPoint(shown->GetNumberOfPoints() - 1, q);
    EXPECT_EQ(std::vector<double>(p, p + 3), std::vector<double>(q, q + 3));
}

// A hidden view leaves reading a mesh until it is shown or its cells are asked for, and then
// reports what a shown view reports at once; a clear before then drops the pending mesh.
TEST_F(MeshView, HiddenViewReadsItsMeshWhenShownOrAskedFor)
{
    show(vrix::test::boxInBoxCase());
    ASSERT_EQ(view.regions().size(), 1);
    // Copied as the yardstick: what the visible view reports for this mesh.
    const MeshQualityDistribution atOnce = view.regions().front().distribution;
    const QString folder = vrix::test::boxInBoxCase();

    meshWindow hidden;
    QSignalSpy quality(&hidden, &meshWindow::meshQualityChanged);
    hidden.setMeshView(folder);
    EXPECT_TRUE(hidden.meshReadPending());
    ASSERT_FALSE(quality.isEmpty());
    // So far only the reset's zeros were signalled. The real figures must wait until the mesh is
    // read.
    EXPECT_EQ(quality.last()[0].value<MeshQualityDistribution>().cellCount, 0);
    hidden.resize(320, 240);
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    EXPECT_FALSE(hidden.meshReadPending());
    const auto shown = quality.last()[0].value<MeshQualityDistribution>();
    EXPECT_EQ(shown.cellCount, atOnce.cellCount);
    EXPECT_EQ(shown.orthogonalityBins, atOnce.orthogonalityBins);
    EXPECT_EQ(shown.skewnessBins, atOnce.skewnessBins);
    MeshWindowProbe hiddenProbe{hidden};
    EXPECT_TRUE(hiddenProbe.meshSurface()->GetVisibility());
    EXPECT_TRUE(hiddenProbe.meshEdges()->GetVisibility());

    meshWindow asked;
    asked.setMeshView(folder);
    // Asking for the regions makes the view read the mesh, though it is never shown. The pending
    // flag is therefore checked after this call and not before.
    ASSERT_EQ(asked.regions().size(), 1);
    EXPECT_FALSE(asked.meshReadPending());
    EXPECT_EQ(asked.regions().front().distribution.orthogonalityBins, atOnce.orthogonalityBins);

    meshWindow cleared;
    cleared.setMeshView(folder);
    cleared.clearMeshWindow();
    // Without dropping the pending mesh, the call to regions() below would read it and bring back
    // what was just cleared.
    EXPECT_FALSE(cleared.meshReadPending());
    EXPECT_TRUE(cleared.regions().isEmpty());
    EXPECT_EQ(cleared.shownGrid(), nullptr);
}

// What the view makes ahead of a surface's lines is shown for the file whose shared reading
// those lines became, and never for another file. The handed lines here are a larger box than
// the file holds, so the volume tells which of the two was shown.
TEST_F(MeshView, GeometryMadeAheadIsShownOnlyForItsFile)
{
    QTemporaryDir dir;
    // Both files have the same name in different folders, so only the full path can tell them
    // apart.
    const QString handed = dir.filePath("handed/add/closed_geometry.stl");
    const QString other = dir.filePath("other/add/closed_geometry.stl");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("handed/add")) &&
                QDir().mkpath(dir.filePath("other/add")));
    // The volume is the side cubed, so 8 means the box written to disk and 27 the box in the
    // handed lines.
    const auto box = [](double side) {
        return vrix::test::boxSurface({0, 0, 0}, {side, side, side});
    };
    const auto linesOf = [](const vrix::geometry::SurfaceMesh& surface) {
        return std::make_shared<const vrix::mesh::StlVertexLines>(
            *vrix::mesh::writtenStlVertexLines(surface));
    };
    QSignalSpy volume(&view, &meshWindow::geometryVolumeChanged);

    // These lines are never tied to a path, so the geometry prepared from them must be ignored and
    // the file read instead.
    view.prepareGeoView(linesOf(box(3)));
    ASSERT_TRUE(vrix::test::writeStlFile(other, box(2)));
    view.setGeoView(other);
    EXPECT_NEAR(volume.last()[0].toDouble(), 8.0, 1e-9);

    const auto lines = linesOf(box(3));
    view.prepareGeoView(lines);
    ASSERT_TRUE(vrix::test::writeStlFile(handed, box(2)));
    // Tied to the path only after the file is written. From here on a reading of this path gives
    // the box of side 3, although the disk holds the one of side 2.
    vrix::mesh::shareStlVertexLines(handed, lines);
    view.setGeoView(handed);
    EXPECT_NEAR(volume.last()[0].toDouble(), 27.0, 1e-9);
    EXPECT_TRUE(p.geometry()->GetVisibility());
    EXPECT_NEAR(p.geometry()->GetBounds()[1], 3.0, 1e-9);
    // The surface folder is the one above "add", not the folder that holds the file.
    EXPECT_EQ(view.surfaceFolder(), QDir(dir.filePath("handed")).absolutePath());
}

// Changes made under a hold draw the view once, as the last one left it, when the outermost
// hold ends; a hold that held nothing back draws nothing.
TEST_F(MeshView, HeldChangesAreDrawnOnceAtTheEnd)
{
    QTemporaryDir dir;
    const QString stl = dir.filePath("add/closed_geometry.stl");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("add")));
    ASSERT_TRUE(vrix::test::writeStlFile(stl, vrix::test::boxSurface({0, 0, 0}, {1, 1, 1})));
    view.renderView()->grabFrame();  // the context exists from here on
    int renders = 0;
    vtkNew<vtkCallbackCommand> count;
    count->SetClientData(&renders);
    // VTK wants a plain function pointer, and only a lambda without captures converts to one, so
    // the counter travels as client data.
    count->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    // The window raises StartEvent at the beginning of each render, so the counter gives the
    // number of drawings.
    view.renderView()->renderWindow()->AddObserver(vtkCommand::StartEvent, count);

    view.previewGlobalCellSize(0.1);
    EXPECT_EQ(renders, 1);
    {
        // The holds need names: an unnamed temporary would end with its own statement and hold
        // nothing back.
        const meshWindow::RenderHold outer(&view);
        {
            const meshWindow::RenderHold inner(&view);
            view.setGeoView(stl);
            view.previewGlobalCellSize(0.2);
        }
        view.previewGlobalCellSize(0.25);
        // The inner hold has already ended, but the outer one still keeps all three changes back,
        // so the count stays at the one render made before.
        EXPECT_EQ(renders, 1);
    }
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(p.geometry()->GetVisibility());
    EXPECT_TRUE(p.globalCell()->GetVisibility());
    // The cube went from 0.2 to 0.25 under the hold. The single drawing shows the last value, not
    // the first one held.
    EXPECT_NEAR(p.globalCell()->GetBounds()[1], 0.25, 1e-12);
    {
        const meshWindow::RenderHold idle(&view);
    }
    EXPECT_EQ(renders, 2);
}

TEST_F(MeshView, CameraAxesAndHighlights)
{
    show(vrix::test::boxInBoxCase());
    vtkCamera* camera = view.sceneRenderer()->GetActiveCamera();
    // View -2 looks from the negative Y side with Z up, so the camera's y is below that of the
    // focal point.
    view.setViewMesh(-2);
    double position[3], focal[3], up[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    camera->GetViewUp(up);
    EXPECT_LT(position[1], focal[1]);
    EXPECT_NEAR(position[0], focal[0], 1e-9);
    EXPECT_NEAR(up[2], 1.0, 1e-9);
    // Neither 0 nor 5 names a view, so the camera must stay where it was.
    for (int ignored : {0, 5}) {
        view.setViewMesh(ignored);
        double again[3];
        camera->GetPosition(again);
        EXPECT_EQ(again[1], position[1]);
    }

    // Ids outside the region are skipped.
    view.selectRegionCells(0, {-1, 5, 1000000000}, false);
    ASSERT_TRUE(p.highlighted());
    double cellBounds[6];
    view.regions()[0].grid->GetCellBounds(5, cellBounds);
    const double* drawn = p.highlight()->GetBounds();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(drawn[i], cellBounds[i], 1e-9) << i;
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    QSignalSpy cleared(&view, &meshWindow::qualitySelectionCleared);
    // Band 10 does not exist. Asking for it ends the current highlight, reports that once, and
    // brings the surface back.
    view.showQualityCells(false, 10);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    EXPECT_FALSE(p.highlight()->GetVisibility());

    // Band 9 holds most cells of a hexahedral mesh; wireframe clears the highlight first.
    view.showQualityCells(false, 9);
    EXPECT_TRUE(p.highlighted());
    view.setWFMesh(true);
    EXPECT_FALSE(p.highlighted());
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    EXPECT_TRUE(p.meshEdges()->GetVisibility());
}

TEST_F(MeshView, SectionClampsItsPositionAndNeedsAMesh)
{
    // Without a mesh the request is refused with a message and the axis stays 0, which means no
    // section.
    view.setSection(1);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Section view");
    EXPECT_EQ(prompt->messages[0].text, "No volume mesh loaded. Generate/load mesh before sectioning.");
    EXPECT_EQ(view.currentSectionAxis(), 0);

    show(vrix::test::boxInBoxCase());
    QSignalSpy changed(&view, &meshWindow::sectionChanged);
    view.setSection(3);
    ASSERT_FALSE(changed.isEmpty());
    // The signal carries the axis and the position in percent; a new section starts in the middle,
    // at 50.
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 50.0}));
    EXPECT_TRUE(p.section()->GetVisibility());
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    view.setSectionPosition(-20);
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 0.0}));
    view.setSectionPosition(250);
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 100.0}));
    // NaN compares false with both ends of the range, so clamping alone would not catch it. The
    // last good position, 100, has to survive.
    view.setSectionPosition(std::nan(""));
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 100.0}));
    view.setSection(0);
    // Axis 0 switches the section off but keeps its position.
    EXPECT_EQ(changed.last(), (QList<QVariant>{0, 100.0}));
    EXPECT_FALSE(p.section()->GetVisibility());
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    // Still only the message from the start: no later step, the NaN included, may bother the user.
    EXPECT_EQ(prompt->messages.size(), 1);
}

TEST_F(MeshView, SplitRegionsAreNamedAndSummed)
{
    QSignalSpy quality(&view, &meshWindow::meshQualityChanged);
    show(vrix::test::twoRegionCase());
    ASSERT_GE(view.regions().size(), 2);
    qint64 cells = 0;
    for (int i = 0; i < view.regions().size(); ++i) {
        // Names count from 1 while the list counts from 0, so entry 0 begins with "Region 1 / ".
        EXPECT_TRUE(view.regions()[i].name.startsWith(QStringLiteral("Region %1 / ").arg(i + 1)))
            << view.regions()[i].name.toStdString();
        cells += view.regions()[i].distribution.cellCount;
    }
    const auto total = quality.last()[0].value<MeshQualityDistribution>();
    // The signalled total must add up over the regions, for the cell count as well as for the
    // bands.
    EXPECT_EQ(total.cellCount, cells);
    EXPECT_EQ(sum(total.skewnessBins), cells);
    EXPECT_EQ(view.shownGrid(), view.regions().front().grid.Get());
}

TEST_F(MeshView, DraggingTheHandleMovesTheCutAlongItsAxis)
{
    show(vrix::test::boxInBoxCase());
    QWidget* widget = view.renderView();
    vtkRenderer* renderer = view.sceneRenderer();
    const double* bounds = view.shownGrid()->GetBounds();
    // Copied into numbers at once, because GetBounds returns a pointer into the grid's own
    // storage.
    const double xMin = bounds[0], xExtent = bounds[1] - bounds[0];

    // Looking down Z with Y up, the X handle lies across the screen. A drag 60 pixels right and
    // 30 down moves it (and the cut) by 60 pixels' worth of X at its depth, and nowhere else.
    view.setViewMesh(3);
    view.setSection(1);
    double start[3];
    p.handle()->GetWorldPosition(start);
    double depth = 0.0;
    const QPointF startDisplay = toDisplay(renderer, start, &depth);
    renderer->SetDisplayPoint(startDisplay.x() + 60, startDisplay.y(), depth);
    renderer->DisplayToWorld();
    double w[4];
    renderer->GetWorldPoint(w);
    // The conversion gives homogeneous coordinates, so x has to be divided by the fourth
    // component. In a perspective view it is not 1 in general.
    const double expectedX = w[0] / w[3];
    const double pixel = std::abs(expectedX - start[0]) / 60;
    ASSERT_GT(pixel, 0.0);

    QSignalSpy changed(&view, &meshWindow::sectionChanged);
    const QPoint grab = toWidget(widget, startDisplay);
    QTest::mouseMove(widget, grab);
    // The press must land on the handle's projected position; a miss would turn the camera
    // instead. The two moves that follow should each report a new position, hence at least two
    // signals.
    QTest::mousePress(widget, Qt::LeftButton, {}, grab);
    QTest::mouseMove(widget, grab + QPoint(30, 15));
    QTest::mouseMove(widget, grab + QPoint(60, 30));
    ASSERT_GE(changed.count(), 2) << "the handle was not grabbed";
    double dragged[3];
    p.handle()->GetWorldPosition(dragged);
    // The 30 pixels downward must have no effect: the handle slides along X only.
    EXPECT_DOUBLE_EQ(dragged[1], start[1]);
    EXPECT_DOUBLE_EQ(dragged[2], start[2]);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, grab + QPoint(60, 30));
    EXPECT_EQ(changed.last()[0].toInt(), 1);
    // Position as a share of the mesh's extent: in a mesh from -1 to 1, x = 0.2 gives (0.2 + 1) *
    // 100 / 2 = 60 percent. The tolerance below is two pixels' worth, since the pointer moves in
    // whole pixels.
    const double expectedPercent = (expectedX - xMin) * 100 / xExtent;
    EXPECT_NEAR(changed.last()[1].toDouble(), expectedPercent, 2 * pixel * 100 / xExtent);
    EXPECT_GT(changed.last()[1].toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(view.currentSectionPercent(), changed.last()[1].toDouble());
    // Let go, the handle settles on the new cut face.
    double moved[3];
    p.handle()->GetWorldPosition(moved);
    EXPECT_NEAR(moved[0], dragged[0], 1e-9 * xExtent);
    EXPECT_NEAR(moved[0], xMin + xExtent * view.currentSectionPercent() / 100, 1e-9 * xExtent);
    const double* cut = p.section()->GetBounds();
    // The cut face is the section's highest x, so the part of the mesh that stays is the one on
    // the lower side.
    EXPECT_NEAR(cut[1], moved[0], 1e-6 * xExtent);

    // The handle keeps its size on screen when the view zooms: one handle unit (from cone tip
    // to cone tip) stays 12 % of the window height.
    auto handleUnitPixels = [&] {
        // Measures along X only: both ends take y and z from the handle's position and x from its
        // bounds. It uses the camera as it is at the call, so it can be used again after a zoom.
        double from[3], to[3];
        p.handle()->GetWorldPosition(from);
        std::copy(from, from + 3, to);
        const double* extent = p.handle()->GetBounds();
        from[0] = extent[0];
        to[0] = extent[1];
        return QLineF(toDisplay(renderer, from), toDisplay(renderer, to)).length();
    };
    const int height = view.renderView()->renderWindow()->GetSize()[1];
    EXPECT_NEAR(handleUnitPixels(), 0.12 * height, 1.0);
    // Dolly divides the distance to the focal point by 2.5, so a handle of fixed world size would
    // look about 2.5 times larger. Dolly leaves the clipping range alone, which is why it is
    // reset, and the handle is measured only after a new render.
    renderer->GetActiveCamera()->Dolly(2.5);
    renderer->ResetCameraClippingRange();
    view.renderView()->renderWindow()->Render();
    EXPECT_NEAR(handleUnitPixels(), 0.12 * height, 1.0);

    // Looking along the section axis, the pointer cannot say where on the axis it is: a drag
    // leaves the cut where it was.
    view.setViewMesh(1);
    const double before = view.currentSectionPercent();
    p.handle()->GetWorldPosition(start);
    const QPoint onAxis = toWidget(widget, toDisplay(renderer, start));
    // Forgets the first drag, so that the check below can only be met by signals from this one.
    changed.clear();
    QTest::mouseMove(widget, onAxis);
    QTest::mousePress(widget, Qt::LeftButton, {}, onAxis);
    QTest::mouseMove(widget, onAxis + QPoint(40, 40));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, onAxis + QPoint(40, 40));
    // A missed handle would leave the cut unmoved too, and the last check would then pass without
    // testing anything.
    ASSERT_FALSE(changed.isEmpty()) << "the handle was not grabbed";
    EXPECT_NEAR(view.currentSectionPercent(), before, 1e-9);
}

TEST_F(MeshView, RightClickOffersBothRefinements)
{
    QWidget* widget = view.renderView();
    const QPoint at(200, 150);
    const QPoint global = widget->mapToGlobal(at);
    QSignalSpy surface(&view, &meshWindow::createSurfaceMeshRequested);
    QSignalSpy volume(&view, &meshWindow::createRefinementRequested);

    // Picks the entry (or dismisses the menu with -1) once the menu is up.
    auto answerMenu = [&](int entry, QStringList& texts) {
        // Set up before the click, because the menu has to be answered while the click is still
        // being handled. The view owns the timer, so one that never meets a menu goes away with
        // it.
        auto* timer = new QTimer(&view);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, entry, &texts] {
            // Null until the menu is up; the timer then simply tries again 20 ms later.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Deleted later and not at once, since the timer is still running this very function.
            timer->deleteLater();
            for (QAction* action : menu->actions())
                texts << action->text();
            if (entry < 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(menu->actions().value(entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        timer->start(20);
    };

    struct Case {
        int entry;
        int surfaceCount, volumeCount;
    };
    // The counts are running totals over the three cases: dismissing adds nothing, entry 0 raises
    // the surface count to 1, and entry 1 raises the volume count while the surface count stays at
    // 1.
    for (const Case& c : {Case{-1, 0, 0}, Case{0, 1, 0}, Case{1, 1, 1}}) {
        QStringList texts;
        answerMenu(c.entry, texts);
        QTest::mouseClick(widget, Qt::RightButton, {}, at);
        EXPECT_EQ(texts, (QStringList{"Refine surface", "Refine volume"})) << c.entry;
        EXPECT_EQ(surface.count(), c.surfaceCount) << c.entry;
        EXPECT_EQ(volume.count(), c.volumeCount) << c.entry;
    }
    // Both requests must carry the click's position in screen coordinates, within a pixel of where
    // it was made.
    for (const QSignalSpy* spy : {&surface, &volume})
        EXPECT_LE(((*spy)[0][0].toPoint() - global).manhattanLength(), 1);

    // A right drag pans instead; a menu that came up would be dismissed and its entries noted.
    QStringList unexpected;
    answerMenu(-1, unexpected);
    QTest::mousePress(widget, Qt::RightButton, {}, at);
    QTest::mouseMove(widget, at + QPoint(40, 0));
    QTest::mouseRelease(widget, Qt::RightButton, {}, at + QPoint(40, 0));
    // Gives the 20 ms timer about three rounds, so a menu that opened late would be seen and its
    // entries recorded.
    QTest::qWait(60);
    EXPECT_TRUE(unexpected.isEmpty());
    EXPECT_EQ(surface.count() + volume.count(), 2);
}
