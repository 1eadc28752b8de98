// The result view under Xvfb, on grids built in code.
#include "postviewfixture.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/compute/fieldarrays.h"
#include "post/view/postwindow.h"
#include "support/logcapture.h"
#include "widgets/appearance.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkActorCollection.h>
#include <vtkAlgorithm.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPropCollection.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextProperty.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWindowToImageFilter.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using vrix::test::hexBox;
using vrix::test::namedBlocks;
using vrix::test::squarePatch;

// Drawing a contour also writes its image. The capture needs a window of 800 by 500, so the test
// checks both the files and that the view returns to its former state.
TEST_F(PostView, PlotImagesAre800By500WhateverTheWidgetSize)
{
    showBox();
    showBoundaries();
    view.drawContourOnPlane(3, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    ASSERT_TRUE(p.contours().contains(QStringLiteral("contour|3|p")));
    EXPECT_EQ(imageSize(QStringLiteral("Pln3_p_contour.png")), QSize(800, 500));
    // The colour range is taken from the slice itself, which spans 0 to 100 in p here.
    const auto range = p.range(QStringLiteral("contour|3|p"));
    EXPECT_NEAR(range[0], 0.0, 1e-9);
    EXPECT_NEAR(range[1], 100.0, 1e-9);

    view.drawContourOnPatch(QStringLiteral("inlet-1 (main)"), QString(), QStringLiteral("p"));
    EXPECT_TRUE(p.contours().contains(QStringLiteral("patchContour|inlet-1 (main)|p")));
    // Characters unfit for a file name turn into underscores: the space and the opening bracket
    // together leave one, the closing bracket another, and the separator before "p" follows it.
    // The hyphen stays.
    EXPECT_EQ(imageSize(QStringLiteral("inlet-1_main__p_contour.png")), QSize(800, 500));
    // The view keeps its own size and shows the plots again after the capture.
    const int* size = view.findChild<vrix::VtkRenderWidget*>()->renderWindow()->GetSize();
    EXPECT_NE(size[0], 800);
    // The patch plot came after this contour and hid it for its own capture, so its visibility
    // shows that the hidden props were brought back.
    EXPECT_TRUE(p.contours().value(QStringLiteral("contour|3|p"))->GetVisibility());
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
}

// The plot's image is the scene as the window draws it at 800 x 500 with the other props
// hidden, and the view shows its whole scene at its own size right after the plot.
TEST_F(PostView, APlotImageIsTheDrawnSceneAndTheViewShowsTheWholeScene)
{
    // The second field gives the scene another contour with its own bar, which must be absent from
    // the image of plane 3.
    showBox({{QStringLiteral("T"), [](double x, double y, double z) { return x * y + z; }}});
    view.drawContourOnPlane(2, QStringLiteral("T"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(1, 0, 0));
    // The tilted plane is drawn last, so the camera still stands as it did for this plot when the
    // reference is rendered below.
    view.drawContourOnPlane(3, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.37f),
                            QVector3D(0.2f, 0.1f, 1.0f));
    auto* widget = view.findChild<vrix::VtkRenderWidget*>();
    // What the widget shows without being asked to render is the scene a render now draws:
    // the other plot and the mesh are back, at the widget's size. (The bars' labels settle
    // over the first renders at a size, so the comparison stops short of the bars.)
    const QImage shown = widget->grabFramebuffer();
    const QImage drawn = widget->grabFrame();
    ASSERT_EQ(shown.size(), drawn.size());
    const QRect scene(0, 0, drawn.width() * 3 / 4, drawn.height());
    EXPECT_TRUE(shown.copy(scene) == drawn.copy(scene));

    vtkGenericOpenGLRenderWindow* window = widget->renderWindow();
    // The size is kept because the window is resized for the reference and has to go back
    // afterwards.
    const int width = window->GetSize()[0], height = window->GetSize()[1];
    const QString reference = result + QStringLiteral("/reference.png");
    {
        // With these four hidden, only the contour of plane 3 and its bar remain from the plots,
        // which is what the plot's own capture shows.
        vtkProp* hidden[] = {p.meshSurface(), p.meshEdges(),
                             p.contours().value(QStringLiteral("contour|2|T")),
                             p.bars().value(QStringLiteral("contour|2|T"))};
        for (vtkProp* prop : hidden)
            prop->VisibilityOff();
        window->SetSize(800, 500);
        vtkNew<vtkWindowToImageFilter> grab;  // renders the window again before reading it
        grab->SetInput(window);
        // The alpha channel is read as well, so it takes part in the image comparison at the end.
        grab->SetInputBufferTypeToRGBA();
        // Reads the back buffer, where the frame has just been rendered, and not the front one.
        grab->ReadFrontBufferOff();
        vtkNew<vtkPNGWriter> writer;
        writer->SetFileName(reference.toLocal8Bit().constData());
        writer->SetInputConnection(grab->GetOutputPort());
        writer->Write();
        // Puts the window back to its own size before the props are shown again, so the view is
        // left as it was found.
        window->SetSize(width, height);
        for (vtkProp* prop : hidden)
            prop->VisibilityOn();
    }
    const QImage image(result + QStringLiteral("/Pln3_p_contour.png"));
    // Stops on a missing or wrongly sized file first; a QImage that failed to load has no size.
    ASSERT_EQ(image.size(), QSize(800, 500));
    EXPECT_TRUE(image == QImage(reference));
}

TEST_F(PostView, APlotWhoseNameHoldsAPathSeparatorWritesNoImage)
{
    // The field name goes into the image name, where its slash would be read as a folder:
    // "Pln1_a/b_contour.png" means a file inside "Pln1_a".
    showBox({{QStringLiteral("a/b"), [](double x, double, double) { return x; }}});
    view.drawContourOnPlane(1, QStringLiteral("a/b"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    EXPECT_TRUE(p.contours().contains(QStringLiteral("contour|1|a/b")));
    // Neither that folder nor any other entry may appear in the result folder, while the contour
    // itself is still drawn.
    EXPECT_FALSE(QFileInfo::exists(result + QStringLiteral("/Pln1_a")));
    EXPECT_TRUE(QDir(result).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // An image file that cannot be written is reported.
    QFile blocker(project.path() + QStringLiteral("/blocker"));
    // An empty regular file is enough: a path that runs through it as if it were a folder cannot
    // be opened for writing, whatever rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto* window = view.findChild<vrix::VtkRenderWidget*>()->renderWindow();
    EXPECT_FALSE(saveRenderWindowImage(window, blocker.fileName() + QStringLiteral("/x.png"), 80,
                                       50, true, nullptr));
    // A missing file name and a missing window are each answered with false, without a crash.
    EXPECT_FALSE(saveRenderWindowImage(window, QString(), 80, 50, true, nullptr));
    EXPECT_FALSE(saveRenderWindowImage(nullptr, result + QStringLiteral("/x.png"), 80, 50, true,
                                       nullptr));
    // The counterpart to the refusals: the same window and size succeed with a usable path, so the
    // failures above come from the arguments. The size differs from 800 by 500 to show that the
    // requested one is used.
    EXPECT_TRUE(saveRenderWindowImage(window, result + QStringLiteral("/x.png"), 80, 50, true,
                                      nullptr));
    EXPECT_EQ(imageSize(QStringLiteral("x.png")), QSize(80, 50));
}

// A grid that is null and one without cells get the same treatment: a log line, one message to the
// user and the removal of what was drawn from the previous grid.
TEST_F(PostView, ANullGridIsRefusedAndRemovesThePlots)
{
    showBox();
    view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    ASSERT_EQ(p.contours().size(), 1);
    // The second grid is freshly made and holds nothing. New() hands over a reference that no
    // smart pointer owns, so the loop releases it with Delete() at the end of its pass.
    for (vtkUnstructuredGrid* grid :
         {static_cast<vtkUnstructuredGrid*>(nullptr), vtkUnstructuredGrid::New()}) {
        // The capture and the cleared messages belong to one pass, so the log line and the message
        // of the null grid cannot stand in for those of the empty one.
        vrix::test::LogCapture log;
        prompt->messages.clear();
        view.setVolumeGrid(grid);
        EXPECT_TRUE(log.lines.contains(
            QStringLiteral("[❌ Error][ERR048] Received null/empty grid in postWindow.")))
            << log.lines.join('\n').toStdString();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, QStringLiteral("❌ Received null/empty grid in postWindow"));
        EXPECT_EQ(prompt->messages[0].text, QStringLiteral("Please check mesh file."));
        if (grid)
            grid->Delete();
    }
    EXPECT_TRUE(p.contours().isEmpty());
    EXPECT_TRUE(p.bars().isEmpty());
    // The bars are 2D actors. Emptying the map alone would leave them on screen, so the renderer
    // is asked as well.
    EXPECT_EQ(p.renderer()->GetActors2D()->GetNumberOfItems(), 0);
}

// The surfaces the view draws in grey hold no copy of the result: the outer surface leaves no
// table of the cells around each point with the view's grid (72 MB on a million cells), also
// where VTK's filter finds the faces of cells the view's own search does not take, and neither
// it nor the interface surface carries the result's fields.
TEST_F(PostView, GreySurfacesKeepNoCopyOfTheResult)
{
    auto voxels = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> corners;
    // Lays out 3 by 2 by 2 points with x running fastest, so point (i, j, k) has the index i + 3j
    // + 6k.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                corners->InsertNextPoint(i, j, k);
    voxels->SetPoints(corners);
    for (vtkIdType i = 0; i < 2; ++i) {
        // A voxel lists its corners with x fastest, then y, then z, not going round each face as a
        // hexahedron does. The first cell therefore takes 0, 1, 3, 4, 6, 7, 9 and 10, and the
        // second the same numbers plus one.
        const vtkIdType voxel[8] = {i, i + 1, i + 3, i + 4, i + 6, i + 7, i + 9, i + 10};
        voxels->InsertNextCell(VTK_VOXEL, 8, voxel);
    }
    // The grid needs a field of its own, or a surface without arrays would prove nothing.
    vtkNew<vtkDoubleArray> pressure;
    pressure->SetName("p");
    pressure->SetNumberOfValues(corners->GetNumberOfPoints());
    pressure->Fill(1.0);
    voxels->GetPointData()->AddArray(pressure);
    // The expected counts are outer faces: six sides of 4 by 4 for the box, and for the two voxels
    // 2 x 6 less the 2 that touch each other, which makes 10.
    const std::vector<std::pair<vtkSmartPointer<vtkUnstructuredGrid>, vtkIdType>> cases{
        {hexBox(4), 6 * 4 * 4}, {voxels, 10}};
    for (const auto& [grid, faces] : cases) {
        ASSERT_GT(grid->GetPointData()->GetNumberOfArrays(), 0);
        view.setVolumeGrid(grid);
        ASSERT_NE(p.volumeGrid(), nullptr);
        // The table of cells around each point belongs to a grid, so both the grid the view holds
        // and the one handed in are checked for it.
        EXPECT_EQ(p.volumeGrid()->GetCellLinks(), nullptr);
        EXPECT_EQ(grid->GetCellLinks(), nullptr);
        auto* surface = vtkPolyData::SafeDownCast(p.meshSurface()->GetMapper()->GetInput());
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetNumberOfPolys(), faces);
        EXPECT_EQ(surface->GetPointData()->GetNumberOfArrays(), 0);
        EXPECT_EQ(surface->GetCellData()->GetNumberOfArrays(), 0);
    }

    view.setBoundaryMB(namedBlocks({"A_2"}, {squarePatch(2, 0.5)}));
    ASSERT_NE(p.interface(), nullptr);
    // Running the mapper's pipeline first makes sure that its input holds the finished surface
    // when it is read.
    p.interface()->GetMapper()->Update();
    auto* interfaces = vtkPolyData::SafeDownCast(p.interface()->GetMapper()->GetInput());
    ASSERT_NE(interfaces, nullptr);
    EXPECT_EQ(interfaces->GetNumberOfCells(), 8);
    // One point array is allowed, and the next check shows that it is the normals used for
    // shading; any field of the result would raise the count.
    EXPECT_EQ(interfaces->GetPointData()->GetNumberOfArrays(), 1);
    EXPECT_NE(interfaces->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(interfaces->GetCellData()->GetNumberOfArrays(), 0);
}

TEST_F(PostView, SettersKeepSoundPhysicalValues)
{
    // Each pass first sets a valid 2e5. The value read afterwards then shows that a bad pressure
    // falls back to 101325 and does not leave the previous one in place.
    for (double bad : {0.0, -5.0}) {
        view.setEnvironment(2e5);
        view.setEnvironment(bad);
        EXPECT_EQ(p.pRef(), 101325.0);
    }
    setupMaterial water;
    water.density = 0.0;
    // A density of zero becomes 1.0, so a later division by it stays defined.
    view.setMaterial(water);
    EXPECT_EQ(p.density(), 1.0);
    water.density = 998.0;
    view.setMaterial(water);
    EXPECT_EQ(p.density(), 998.0);
    // The material is also published as a JSON object in a property of the view, where the density
    // must be among its entries.
    EXPECT_TRUE(view.property("thermoMaterial").toJsonObject().contains(QStringLiteral("density")));
}

TEST_F(PostView, InterfaceSidesAndBafflesJoinTheGreyActor)
{
    showBox();
    // The block "A_2" counts as an interface side and "inlet" does not, so the point and cell
    // counts below tell whether the inlet slipped in.
    view.setBoundaryMB(namedBlocks({"inlet", "A_2"}, {squarePatch(0, 0.0), squarePatch(2, 0.5)}));
    ASSERT_NE(p.interface(), nullptr);
    EXPECT_TRUE(p.interface()->GetVisibility());
    p.interface()->GetMapper()->Update();
    // Only A_2's square (9 points, 8 triangles) is in it.
    auto* drawn = vtkPolyData::SafeDownCast(p.interface()->GetMapper()->GetInput());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->GetNumberOfPoints(), 9);
    EXPECT_EQ(drawn->GetNumberOfCells(), 8);

    // A null set of boundaries is not a request to remove anything: the grey actor stays, both in
    // the view and in the renderer.
    view.setBoundaryMB(nullptr);
    ASSERT_NE(p.interface(), nullptr);
    EXPECT_TRUE(p.renderer()->GetActors()->IsItemPresent(p.interface()));

    // A real set without an interface or baffle does remove it, in contrast to the null one above.
    view.setBoundaryMB(namedBlocks({"inlet", "outlet"}, {squarePatch(0, 0.0), squarePatch(0, 1.0)}));
    EXPECT_EQ(p.interface(), nullptr);
}

// Follows a patch contour from drawing through hiding to its replacement by another variable.
TEST_F(PostView, APatchContourOnAnInterfaceHidesTheGreySurfacesAndDrawsPerFace)
{
    showBox();
    showBoundaries();
    ASSERT_NE(p.interface(), nullptr);
    view.drawContourOnPatch(QStringLiteral("A_2"), QString(), QStringLiteral("T"));
    const QString key = QStringLiteral("patchContour|A_2|T");
    ASSERT_TRUE(p.contours().contains(key));
    // The mapper colours by a cell array, so each face shows its own value with no blending across
    // points.
    EXPECT_EQ(p.contours().value(key)->GetMapper()->GetScalarMode(),
              VTK_SCALAR_MODE_USE_CELL_FIELD_DATA);
    // The grey actor contains A_2's own faces, which lie exactly where the contour is drawn; with
    // both visible they would fight for the same pixels.
    EXPECT_FALSE(p.interface()->GetVisibility());
    EXPECT_TRUE(QFileInfo::exists(result + QStringLiteral("/A_2_T_contour.png")));
    // A patch plot is found by its name in the last argument, and the id plays no part. Its bar
    // has to disappear along with it.
    view.handleVisibility(0, QStringLiteral("patchContour"), QStringLiteral("T"), false,
                          QStringLiteral("A_2"));
    EXPECT_FALSE(p.contours().value(key)->GetVisibility());
    EXPECT_FALSE(p.bars().value(key)->GetVisibility());
    // The second argument names the variable drawn so far. Its contour is removed and the new one
    // takes its place, while an empty name, as in the first call, replaces nothing.
    view.drawContourOnPatch(QStringLiteral("A_2"), QStringLiteral("T"), QStringLiteral("p"));
    EXPECT_FALSE(p.contours().contains(key));
    EXPECT_TRUE(p.contours().contains(QStringLiteral("patchContour|A_2|p")));
}

TEST_F(PostView, ABaffleSurfaceComesFromItsStlWhenThereIsOne)
{
    showBox();
    showBoundaries();
    const QString folder = project.path() + QStringLiteral("/Mesh/constant/triSurface/internal");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile stl(folder + QStringLiteral("/baffle.stl"));
    ASSERT_TRUE(stl.open(QIODevice::WriteOnly | QIODevice::Text));
    // The file describes a single triangle, so three points in the result show that the surface
    // was read from it; the square patches have nine.
    stl.write("solid baffle\n"
              " facet normal 0 1 0\n  outer loop\n   vertex 0 0.5 0\n   vertex 1 0.5 0\n"
              "   vertex 1 0.5 1\n  endloop\n endfacet\n"
              "endsolid baffle\n");
    // Closing flushes the text to disk, which must happen before the view opens the file by its
    // path.
    stl.close();
    vtkSmartPointer<vtkPolyData> baffle = view.patchSurface(QStringLiteral("baffle"));
    ASSERT_NE(baffle, nullptr);
    EXPECT_EQ(baffle->GetNumberOfPoints(), 3);
    // Without the STL a patch comes from its boundary block.
    vtkSmartPointer<vtkPolyData> inlet = view.patchSurface(QStringLiteral("inlet"));
    ASSERT_NE(inlet, nullptr);
    EXPECT_EQ(inlet->GetNumberOfPoints(), 9);
    // A name with neither an STL nor a block gives null, so callers have to check the result.
    EXPECT_EQ(view.patchSurface(QStringLiteral("nowhere")), nullptr);
}

TEST_F(PostView, MeshAndVisibilityControls)
{
    showBox();
    // The signal reports changes only. Setting the present value again must stay silent, or a
    // control bound to it could be set off for nothing.
    QSignalSpy contourMesh(&view, &postWindow::contourMeshVisibleChanged);
    view.setContourMeshVisible(view.contourMeshVisible());
    EXPECT_EQ(contourMesh.size(), 0);
    view.setContourMeshVisible(!view.contourMeshVisible());
    EXPECT_EQ(contourMesh.size(), 1);

    // This mode swaps the surface for its edges, and showing the mesh afterwards swaps them back.
    // The two are never visible together in these steps.
    view.setWFPost(true);
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    EXPECT_TRUE(p.meshEdges()->GetVisibility());
    QSignalSpy meshShown(&view, &postWindow::meshVisibleChanged);
    view.setMeshVisible(true);
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    EXPECT_FALSE(p.meshEdges()->GetVisibility());
    EXPECT_EQ(meshShown.size(), 1);

    auto point = vtkSmartPointer<vtkActor>::New();
    // The same actor is filed under id 0 and then under id 1. Hiding through id 0 has no effect,
    // as 0 does not stand for a point, while id 1 works.
    p.pointActors().insert(0, point);
    view.handleVisibility(0, QStringLiteral("point"), QString(), false, QString());
    EXPECT_TRUE(point->GetVisibility());
    p.pointActors().insert(1, point);
    view.handleVisibility(1, QStringLiteral("point"), QString(), false, QString());
    EXPECT_FALSE(point->GetVisibility());

    // The number is the opacity in percent, despite the setter's name: 30 gives 0.3.
    view.setMeshTransparency(30);
    EXPECT_DOUBLE_EQ(p.meshSurface()->GetProperty()->GetOpacity(), 0.3);
    showBox();  // a new grid keeps the slider's opacity
    EXPECT_DOUBLE_EQ(p.meshSurface()->GetProperty()->GetOpacity(), 0.3);

    // The view -2 looks along positive y, so the camera stands on the negative side of the box.
    view.setViewPost(-2);
    double direction[3];
    p.renderer()->GetActiveCamera()->GetDirectionOfProjection(direction);
    EXPECT_NEAR(direction[1], 1.0, 1e-9);
}

// Positions and widths are fractions of the viewport. The layout runs again whenever a bar comes,
// goes or is hidden, so the first bar's width tells how many share the row.
TEST_F(PostView, BarsShareTheRightEdgeInKeyOrder)
{
    showBox();
    view.drawContourOnPlane(2, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.3f),
                            QVector3D(0, 0, 1));
    const QString bar2 = QStringLiteral("contour|2|p");
    vtkScalarBarActor* only = p.bars().value(bar2);
    ASSERT_NE(only, nullptr);
    // A single bar has the full width of 0.1 and reaches from 0.1 up to 0.86. Its right side lies
    // on the common edge.
    EXPECT_DOUBLE_EQ(only->GetWidth(), 0.1);
    EXPECT_DOUBLE_EQ(only->GetPosition()[1], 0.1);
    EXPECT_DOUBLE_EQ(only->GetPosition()[1] + only->GetHeight(), 0.86);
    EXPECT_NEAR(only->GetPosition()[0] + 0.1, barRightEdgeSlot(), 1e-9);

    view.drawContourOnPlane(10, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.6f),
                            QVector3D(0, 0, 1));
    vtkScalarBarActor* ten = p.bars().value(QStringLiteral("contour|10|p"));
    ASSERT_NE(ten, nullptr);
    // Two bars are narrower, and the one already there is resized along with the new one.
    EXPECT_DOUBLE_EQ(only->GetWidth(), 0.085);
    EXPECT_DOUBLE_EQ(ten->GetWidth(), 0.085);
    // Keys are ordered as text, so "contour|10|p" comes before "contour|2|p" and plane 10 stands
    // to the left of plane 2.
    EXPECT_LT(ten->GetPosition()[0], only->GetPosition()[0]);

    // A theme change colours every bar's texts.
    only->GetTitleTextProperty()->SetColor(1.0, 0.0, 0.0);
    // Only the renderer is passed, so the bars must be found through it. The title was made pure
    // red just before, with no green in it, which lets the green channel show the recolouring.
    Appearance::configureVtkViewport(nullptr, p.renderer(), nullptr);
    const QColor text = Appearance::viewTextColor();
    for (vtkTextProperty* property : {only->GetTitleTextProperty(), only->GetLabelTextProperty()})
        EXPECT_DOUBLE_EQ(property->GetColor()[1], text.greenF());

    // Hiding a plot closes the row up.
    view.handleVisibility(10, QStringLiteral("contour"), QStringLiteral("p"), false, QString());
    // The hidden bar no longer takes up room, so the remaining one regains the width of a single
    // bar.
    EXPECT_DOUBLE_EQ(only->GetWidth(), 0.1);

    // The bars go straight into the map without a plot behind them, so the layout is called by
    // hand afterwards. With plane 2's bar there are now ten to place.
    for (int i = 0; i < 9; ++i) {
        auto bar = vtkSmartPointer<vtkScalarBarActor>::New();
        bar->SetTitle("");
        p.bars().insert(QStringLiteral("patchContour|w%1|p").arg(i), bar);
    }
    p.layout();
    // The width shrinks well below the 0.085 of two bars to keep ten of them in the row.
    EXPECT_DOUBLE_EQ(only->GetWidth(), 0.02);
}

TEST_F(PostView, RangesOfUniformAndVolumeFractionFields)
{
    // The plane runs through grid points, where the slice takes the values unchanged.
    view.setVolumeGrid(hexBox(
        4, {{QStringLiteral("c"), [](double, double, double) { return 3.0; }},
            {QStringLiteral("alpha.phase1"), [](double, double, double) { return 1.0 - 1e-13; }},
            {QStringLiteral("alpha.phase2"), [](double, double, double) { return 1.5; }}}));
    // A uniform field has no spread, so the range is opened by 1 on each side: 3.0 gives 2 to 4. A
    // volume fraction within a rounding error of 1 gets the full 0 to 1 instead. The value 1.5 is
    // no valid fraction and is treated like any other uniform field, giving 0.5 to 2.5.
    const struct {
        const char* field;
        double min, max;
    } rows[] = {{"c", 2.0, 4.0}, {"alpha.phase1", 0.0, 1.0}, {"alpha.phase2", 0.5, 2.5}};
    for (const auto& row : rows) {
        const QString field = QString::fromUtf8(row.field);
        view.drawContourOnPlane(1, field, QVector3D(0.5f, 0.5f, 0.5f), QVector3D(1, 0, 0));
        const QString key = QStringLiteral("contour|1|") + field;
        ASSERT_TRUE(p.tables().contains(key)) << row.field;
        EXPECT_DOUBLE_EQ(p.range(key)[0], row.min) << row.field;
        EXPECT_DOUBLE_EQ(p.range(key)[1], row.max) << row.field;
    }
    EXPECT_STREQ(p.bars().value(QStringLiteral("contour|1|alpha.phase1"))->GetTitle(),
                 "Vol. fraction (Phase 1)");
    // The names are trimmed, and bars already on screen change their titles without a redraw.
    view.setVofPhaseNames(QStringLiteral(" water "), QStringLiteral("air"));
    EXPECT_STREQ(p.bars().value(QStringLiteral("contour|1|alpha.phase1"))->GetTitle(),
                 "Vol. fraction (water)");
    EXPECT_STREQ(p.bars().value(QStringLiteral("contour|1|alpha.phase2"))->GetTitle(),
                 "Vol. fraction (air)");
}

TEST_F(PostView, BarSettingsReRangeAPlaneContour)
{
    // With f = 50x on a box from 0 to 1, the automatic range is 0 to 50, easy to tell from the
    // manual ranges below.
    view.setVolumeGrid(
        hexBox(4, {{QStringLiteral("f"), [](double x, double, double) { return 50.0 * x; }}}));
    postPlane plane;
    plane.id = 1;
    plane.ox = plane.oy = plane.oz = 0.5f;
    plane.nz = 1.0f;
    // The plane is made known to the view under id 1, the id that the contour is drawn with and
    // that the signal reports.
    p.planes({plane});
    const QString key = QStringLiteral("contour|1|f");
    view.drawContourOnPlane(1, QStringLiteral("f"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    ASSERT_TRUE(p.tables().contains(key));
    // The settings apply to whichever bar is active, so it has to be chosen before any call to
    // applyBarSettings.
    p.activeBar(key);
    QSignalSpy changed(&view, &postWindow::planeContourBarSettingsChanged);

    view.applyBarSettings(false, 10.0, 20.0, 7);
    EXPECT_DOUBLE_EQ(p.range(key)[0], 10.0);
    EXPECT_DOUBLE_EQ(p.range(key)[1], 20.0);
    EXPECT_EQ(p.bars().value(key)->GetNumberOfLabels(), 7);
    // One signal for one change, carrying the plane id, the field, the automatic flag, both limits
    // and the ticks, in that order.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].toString(), QStringLiteral("f"));
    EXPECT_EQ(changed[0][2].toBool(), false);
    EXPECT_EQ(changed[0][3].toDouble(), 10.0);
    EXPECT_EQ(changed[0][4].toDouble(), 20.0);
    EXPECT_EQ(changed[0][5].toInt(), 7);

    const postBarSettings before = p.applied().value(key);
    // A range from 5 to 5 has no width and is refused as a whole: the applied record stays as it
    // was and no signal is sent.
    view.applyBarSettings(false, 5.0, 5.0, 7);
    EXPECT_EQ(p.applied().value(key), before);
    EXPECT_EQ(changed.size(), 1);

    // Going back to automatic ignores the limits passed in and also resets the ticks: 9 are asked
    // for and 5 are recorded.
    view.applyBarSettings(true, 0.0, 0.0, 9);
    EXPECT_EQ(p.applied().value(key).ticks, 5);
    EXPECT_TRUE(p.applied().value(key).autoRange);
    EXPECT_NEAR(p.range(key)[0], 0.0, 1e-9);
    EXPECT_NEAR(p.range(key)[1], 50.0, 1e-9);

    // A new grid removes the plots but keeps the manual range for the redraw.
    view.applyBarSettings(false, 10.0, 20.0, 3);
    showBox({{QStringLiteral("f"), [](double x, double, double) { return 50.0 * x; }}});
    EXPECT_TRUE(p.contours().isEmpty());
    view.drawContourOnPlane(1, QStringLiteral("f"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    // The field still reaches 50, so an upper limit of 20 shows that the manual range outlived the
    // change of grid.
    EXPECT_DOUBLE_EQ(p.range(key)[1], 20.0);

    // A redraw whose slice is empty leaves neither plot nor settings.
    view.drawContourOnPlane(1, QStringLiteral("f"), QVector3D(5.0f, 5.0f, 5.0f),
                            QVector3D(0, 0, 1));
    // The plane through (5, 5, 5) lies outside the box and cuts nothing. The earlier contour must
    // not stay behind as if it belonged to the new position.
    EXPECT_FALSE(p.contours().contains(key));
    EXPECT_FALSE(p.applied().contains(key));
}

// Points at x = 1 hold inf and at y = 1 NaN, in a scalar and in the velocity: the automatic
// ranges of contours, isosurfaces and arrows are those of the finite values, and no arrow is
// drawn where the velocity is not finite.
TEST_F(PostView, ValuesThatAreNotFiniteStayOutOfRanges)
{
    // The grid points stand at steps of 0.25, so 0.9 separates the last layer from the rest. The x
    // test comes first, which gives the points on both sides inf, not NaN.
    const auto spoiled = [](double x, double y, double value) {
        return x > 0.9   ? std::numeric_limits<double>::infinity()
               : y > 0.9 ? std::numeric_limits<double>::quiet_NaN()
                         : value;
    };
    vtkSmartPointer<vtkUnstructuredGrid> grid =
        hexBox(4, {{QStringLiteral("f"), [&spoiled](double x, double y, double) {
                        return spoiled(x, y, 50.0 * x);
                    }}});
    // Only the first component is spoiled. That is enough to make the whole vector unusable, even
    // though the other two are finite.
    vrix::test::setVelocity(grid, [&spoiled](double x, double y, double) {
        return std::array<double, 3>{spoiled(x, y, -(y - 0.5)), x - 0.5, 0.0};
    });
    view.setVolumeGrid(grid);

    // The plane runs through grid points: the finite values of f there go up to 37.5.
    view.drawContourOnPlane(1, QStringLiteral("f"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    const QString contour = QStringLiteral("contour|1|f");
    ASSERT_TRUE(p.tables().contains(contour));
    EXPECT_DOUBLE_EQ(p.range(contour)[0], 0.0);
    // The last finite layer is x = 0.75, and 50 x 0.75 = 37.5.
    EXPECT_DOUBLE_EQ(p.range(contour)[1], 37.5);
    // Both start at -1, so the values checked below must have been written by the call.
    double min = -1.0, max = -1.0;
    ASSERT_TRUE(view.isoFieldRange(QStringLiteral("f"), min, max));
    EXPECT_DOUBLE_EQ(min, 0.0);
    EXPECT_DOUBLE_EQ(max, 37.5);

    view.drawVectorOnPlane(2, QVector3D(0.5f, 0.5f, 0.5f), QVector3D(0, 0, 1), postBarSettings{});
    const QString vector = QStringLiteral("vector|2|U");
    ASSERT_TRUE(p.vectors().contains(vector));
    EXPECT_NEAR(p.appliedVectors().value(vector).min, 0.0, 1e-6);
    // The speed is the distance from the axis at (0.5, 0.5): zero in the middle and the square
    // root of 0.5 at the corner (0, 0), which is still finite.
    EXPECT_NEAR(p.appliedVectors().value(vector).max, std::sqrt(0.5), 1e-6);
    // The arrows stand on the 16 of the slice's 25 points whose velocity is finite.
    vtkAlgorithm* mask = p.vectorMappers().value(vector)->GetInputAlgorithm();
    ASSERT_NE(mask, nullptr);
    // Looks at the input of the filter that feeds the mapper, so the points are counted before
    // that filter can thin them out.
    auto* arrowPoints = vtkDataSet::SafeDownCast(mask->GetInputDataObject(0, 0));
    ASSERT_NE(arrowPoints, nullptr);
    // Four finite layers in x times four in y leave 16 points.
    EXPECT_EQ(arrowPoints->GetNumberOfPoints(), 16);
    // A single arrow with a non-finite position or length would spoil these bounds, so they vouch
    // for all arrows at once.
    double bounds[6];
    p.vectorMappers().value(vector)->GetBounds(bounds);
    for (double b : bounds)
        EXPECT_TRUE(std::isfinite(b));
}

TEST_F(PostView, VelocityIsColouredByItsMagnitudeAndYPlusIsNotDrawnOnPlanes)
{
    // Without a magnitude array a velocity is not drawn; the loaded result carries "Umag".
    showBox();
    view.drawContourOnPlane(1, QStringLiteral("U"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 0));
    const QString key = QStringLiteral("contour|1|U");
    EXPECT_FALSE(p.contours().contains(key));
    vtkSmartPointer<vtkUnstructuredGrid> grid = hexBox(4);
    // Adds the magnitude to the grid before it is handed over, as the view does not compute it for
    // a plane contour.
    ensureVelocityComponentArrays(grid, true, true);
    view.setVolumeGrid(grid);
    view.drawContourOnPlane(1, QStringLiteral("U"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 0));
    ASSERT_TRUE(p.contours().contains(key));
    // The plot keeps the key and title of U, but the mapper reads the magnitude array.
    EXPECT_STREQ(p.contours().value(key)->GetMapper()->GetArrayName(), "Umag");
    EXPECT_STREQ(p.bars().value(key)->GetTitle(), "U |mag| [m/s]");
    // The zero normal cuts and looks along x.
    double direction[3];
    p.renderer()->GetActiveCamera()->GetDirectionOfProjection(direction);
    EXPECT_NEAR(direction[0], 1.0, 1e-9);
    EXPECT_TRUE(p.renderer()->GetActiveCamera()->GetParallelProjection());

    view.drawContourOnPlane(2, QStringLiteral("yPlus"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    view.drawContourOnPlane(3, QStringLiteral("missing"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    // Neither call adds a plot, so the velocity contour of plane 1 is still the only one.
    EXPECT_EQ(p.contours().size(), 1);
}

TEST_F(PostView, FieldSourcesMergeOnlyTheRegionsThatCarryTheField)
{
    showBox();
    // The regions have different cell counts (8, 27 and 1), so each sum below identifies which of
    // them were merged.
    vtkSmartPointer<vtkUnstructuredGrid> fluid = hexBox(2);
    vtkSmartPointer<vtkUnstructuredGrid> solid = hexBox(3, {}, {QStringLiteral("T")});
    vtkSmartPointer<vtkUnstructuredGrid> gas = hexBox(1, {}, {QStringLiteral("p")});
    view.setVolumeMB(namedBlocks({"fluid", "solid", "gas"}, {fluid, solid, gas}));
    // T is in the fluid and the solid, p in the fluid and the gas. The derived fields come from
    // the fluid alone, as the other two lack part of what they need. A field found in no region
    // falls back to the volume grid with its 64 cells, more than the 36 of all regions together.
    const struct {
        const char* field;
        vtkIdType cells;
    } rows[] = {{"T", 8 + 27}, {"p", 8 + 1}, {"pTotAbs", 8}, {"Mach", 8}, {"umag", 8},
                {"nothing", 64}};
    for (const auto& row : rows) {
        vtkSmartPointer<vtkDataSet> source =
            view.buildSourceGridForField(QString::fromUtf8(row.field));
        ASSERT_NE(source, nullptr) << row.field;
        EXPECT_EQ(source->GetNumberOfCells(), row.cells) << row.field;
    }
    // The derived arrays are made while the source is built: the magnitude is found on the points
    // and the gauge pressure on the cells.
    vtkSmartPointer<vtkDataSet> umag = view.buildSourceGridForField(QStringLiteral("Umag"));
    EXPECT_NE(umag->GetPointData()->GetArray("Umag"), nullptr);
    vtkSmartPointer<vtkDataSet> gauge = view.buildSourceGridForField(QStringLiteral("pGauge"));
    EXPECT_NE(gauge->GetCellData()->GetArray("pGauge"), nullptr);
}

TEST_F(PostView, ClearingEmptiesTheViewButKeepsTheSettings)
{
    showBox();
    showBoundaries();
    // A value other than the default 101325 is needed to tell a kept setting from a reset one.
    view.setEnvironment(2e5);
    view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    view.clearPostWindow();
    EXPECT_TRUE(p.contours().isEmpty());
    EXPECT_TRUE(p.applied().isEmpty());
    EXPECT_EQ(p.meshSurface(), nullptr);
    // Asks the renderer for props of every kind, so an actor dropped from the view's maps but left
    // in the scene would be noticed.
    EXPECT_EQ(p.renderer()->GetViewProps()->GetNumberOfItems(), 0);
    EXPECT_EQ(p.pRef(), 2e5);
    // With the grids gone there is nothing to build a source from, and the answer is null, not an
    // empty data set.
    EXPECT_EQ(view.buildSourceGridForField(QStringLiteral("p")), nullptr);
}

}  // namespace
