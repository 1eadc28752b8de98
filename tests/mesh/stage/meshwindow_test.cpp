// The mesh view under Xvfb on real meshes made by the OpenFOAM tools.
#include "meshcases.h"

#include "mesh/stage/meshwindow.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

struct MeshWindowProbe {
    meshWindow& v;
    vtkActor* meshSurface() { return v.meshSurfaceActor; }
    vtkActor* meshEdges() { return v.meshEdgeActor; }
    vtkActor* section() { return v.sectionActor; }
    vtkActor* geometry() { return v.geometryActor; }
    vtkActor* globalCell() { return v.globalCellPreviewActor; }
    vtkActor* highlight() { return v.highlightActor; }
    bool highlighted() { return v.qualitySelectionActive; }
};

namespace {

class MeshView : public ::testing::Test {
protected:
    meshWindow view;
    MeshWindowProbe p{view};
    vrix::test::ScopedPrompt prompt;

    void SetUp() override
    {
        view.resize(640, 480);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void show(const QString& folder)
    {
        if (folder.isEmpty())
            GTEST_SKIP() << "OpenFOAM tools not installed";
        view.setMeshView(folder);
    }
};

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
    EXPECT_TRUE(total.cellOrthogonalityBins.isEmpty());
    EXPECT_EQ(total.invalidCellCount, 0);
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    EXPECT_TRUE(p.meshEdges()->GetVisibility());

    // No cell cube over a mesh.
    view.previewGlobalCellSize(0.05);
    EXPECT_FALSE(p.globalCell()->GetVisibility());

    // A snapshot is a private copy of the cells.
    const QList<MeshRegionSnapshot> snapshots = view.regionSnapshots();
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_NE(snapshots[0].grid.Get(), region.grid.Get());
    EXPECT_EQ(snapshots[0].grid->GetNumberOfCells(), region.grid->GetNumberOfCells());
}

TEST_F(MeshView, CameraAxesAndHighlights)
{
    show(vrix::test::boxInBoxCase());
    vtkCamera* camera = view.sceneRenderer()->GetActiveCamera();
    view.setViewMesh(-2);
    double position[3], focal[3], up[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    camera->GetViewUp(up);
    EXPECT_LT(position[1], focal[1]);
    EXPECT_NEAR(position[0], focal[0], 1e-9);
    EXPECT_NEAR(up[2], 1.0, 1e-9);
    for (int ignored : {0, 5}) {
        view.setViewMesh(ignored);
        double again[3];
        camera->GetPosition(again);
        EXPECT_EQ(again[1], position[1]);
    }

    // Ids outside the region are skipped.
    view.selectRegionCells(0, {-1, 5, 1000000000}, false);
    ASSERT_TRUE(p.highlighted());
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    QSignalSpy cleared(&view, &meshWindow::qualitySelectionCleared);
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
    view.setSection(1);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Section view");
    EXPECT_EQ(prompt->messages[0].text, "No volume mesh loaded. Generate/load mesh before sectioning.");
    EXPECT_EQ(view.currentSectionAxis(), 0);

    show(vrix::test::boxInBoxCase());
    QSignalSpy changed(&view, &meshWindow::sectionChanged);
    view.setSection(3);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 50.0}));
    EXPECT_TRUE(p.section()->GetVisibility());
    EXPECT_FALSE(p.meshSurface()->GetVisibility());
    view.setSectionPosition(-20);
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 0.0}));
    view.setSectionPosition(250);
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 100.0}));
    view.setSectionPosition(std::nan(""));
    EXPECT_EQ(changed.last(), (QList<QVariant>{3, 100.0}));
    view.setSection(0);
    EXPECT_EQ(changed.last(), (QList<QVariant>{0, 100.0}));
    EXPECT_FALSE(p.section()->GetVisibility());
    EXPECT_TRUE(p.meshSurface()->GetVisibility());
    EXPECT_EQ(prompt->messages.size(), 1);
}

TEST_F(MeshView, SplitRegionsAreNamedAndSummed)
{
    QSignalSpy quality(&view, &meshWindow::meshQualityChanged);
    show(vrix::test::twoRegionCase());
    ASSERT_GE(view.regions().size(), 2);
    qint64 cells = 0;
    for (int i = 0; i < view.regions().size(); ++i) {
        EXPECT_TRUE(view.regions()[i].name.startsWith(QStringLiteral("Region %1 / ").arg(i + 1)))
            << view.regions()[i].name.toStdString();
        cells += view.regions()[i].distribution.cellCount;
    }
    const auto total = quality.last()[0].value<MeshQualityDistribution>();
    EXPECT_EQ(total.cellCount, cells);
    EXPECT_EQ(sum(total.skewnessBins), cells);
    EXPECT_EQ(view.shownGrid(), view.regions().front().grid.Get());
}
