// Velocity arrows of the result view under Xvfb, on grids built in code.
#include "postviewfixture.h"

#include "post/compute/fieldarrays.h"

#include <QSignalSpy>

#include <vtkGlyph3DMapper.h>
#include <vtkInformation.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>

namespace {

// Pixels whose colour is far from grey: the rainbow of a plot, not the background.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixelColor(x, y).hsvSaturation() > 150)
                ++count;
    return count;
}

std::string scaleArrayOf(vtkGlyph3DMapper* glyphs)
{
    vtkInformation* info = glyphs->GetInputArrayInformation(vtkGlyph3DMapper::SCALE);
    return info && info->Has(vtkDataObject::FIELD_NAME()) ? info->Get(vtkDataObject::FIELD_NAME())
                                                          : std::string();
}

const QVector3D centre(0.5f, 0.5f, 0.5f);

TEST_F(PostView, PlaneVectorsDrawArrowsAndWriteTheirImage)
{
    showBox();
    view.drawVectorOnPlane(3, centre, QVector3D(0, 0, 1), postBarSettings{});
    const QString key = QStringLiteral("vector|3|U");
    ASSERT_TRUE(p.vectors().contains(key));
    EXPECT_STREQ(p.vectorBars().value(key)->GetTitle(), "U |mag| [m/s]");
    const QImage image(result + QStringLiteral("/Pln3_U_vector.png"));
    EXPECT_EQ(image.size(), QSize(800, 500));
    // The arrows are drawn by instancing one arrow: the image shows them.
    EXPECT_GT(colouredPixels(image), 200);
    // The automatic range is recorded as the one shown: |U| from 0 to half the diagonal.
    const postBarSettings applied = p.appliedVectors().value(key);
    EXPECT_NEAR(applied.min, 0.0, 1e-6);
    EXPECT_NEAR(applied.max, std::sqrt(0.5), 1e-6);
    auto* glyphs = vtkGlyph3DMapper::SafeDownCast(p.vectorMappers().value(key));
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(scaleArrayOf(glyphs), "Mag");
    // The longest arrow is 3 % of the slice's diagonal.
    EXPECT_NEAR(glyphs->GetScaleFactor() * std::sqrt(0.5), 0.03 * std::sqrt(2.0), 1e-6);

    postBarSettings projected;
    projected.projected = true;
    projected.uniformLength = true;
    projected.autoScale = false;
    projected.scaleFactor = 2.0;
    view.drawVectorOnPlane(3, centre, QVector3D(0, 0, 1), projected);
    glyphs = vtkGlyph3DMapper::SafeDownCast(p.vectorMappers().value(key));
    ASSERT_NE(glyphs, nullptr);
    EXPECT_STREQ(p.vectorBars().value(key)->GetTitle(), "U |proj| [m/s]");
    EXPECT_EQ(scaleArrayOf(glyphs), "GlyphScale");
    EXPECT_NEAR(glyphs->GetScaleFactor(), 2.0 * 0.03 * std::sqrt(2.0), 1e-6);
    EXPECT_TRUE(p.appliedVectors().value(key).uniformLength);
    EXPECT_EQ(p.vectors().size(), 1);
}

TEST_F(PostView, PatchVectorsFollowThePatchSurface)
{
    showBox();
    showBoundaries();
    postBarSettings projected;
    projected.projected = true;
    // The patch carries no velocity of its own: it is probed from the volume.
    view.drawVectorOnPatch(QStringLiteral(" inlet-1 (main) "), projected);
    const QString key = QStringLiteral("patchVector|inlet-1 (main)|U");
    ASSERT_TRUE(p.vectors().contains(key));
    EXPECT_EQ(imageSize(QStringLiteral("Pch_inlet-1_main__U_vector.png")), QSize(800, 500));
    // On y = 0 the velocity is (0.5, x - 0.5, 0); along the patch only (0.5, 0, 0) is left.
    const postBarSettings applied = p.appliedVectors().value(key);
    // Every arrow is 0.5 long; a single value is opened by one each way.
    EXPECT_NEAR(applied.min, 0.5 - 1.0, 1e-5);
    EXPECT_NEAR(applied.max, 0.5 + 1.0, 1e-5);

    view.drawVectorOnPatch(QStringLiteral("nowhere"));
    EXPECT_FALSE(p.vectors().contains(QStringLiteral("patchVector|nowhere|U")));
}

TEST_F(PostView, VectorsAreNotDrawnForAnRmsFluctuationOrAnEmptySlice)
{
    vtkSmartPointer<vtkUnstructuredGrid> rms = vrix::test::hexBox(3);
    vtkNew<vtkIntArray> marker;
    marker->SetName(temporalResultMarker);
    marker->InsertNextValue(2);
    rms->GetPointData()->AddArray(marker);
    view.setVolumeGrid(rms);
    showBoundaries();
    view.drawVectorOnPlane(1, centre, QVector3D(0, 0, 1), postBarSettings{});
    view.drawVectorOnPatch(QStringLiteral("inlet"), postBarSettings{});
    EXPECT_TRUE(p.vectors().isEmpty());
    EXPECT_FALSE(QFile::exists(result + QStringLiteral("/Pln1_U_vector.png")));

    // A plane that has moved out of the mesh leaves no plot and forgets its settings.
    showBox();
    view.drawVectorOnPlane(1, centre, QVector3D(0, 0, 1), postBarSettings{});
    ASSERT_TRUE(p.vectors().contains(QStringLiteral("vector|1|U")));
    view.drawVectorOnPlane(1, QVector3D(5, 5, 5), QVector3D(0, 0, 1));
    EXPECT_TRUE(p.vectors().isEmpty());
    EXPECT_TRUE(p.vectorBars().isEmpty());
    EXPECT_FALSE(p.appliedVectors().contains(QStringLiteral("vector|1|U")));
}

TEST_F(PostView, AContourOfTheVelocityFromVolumeBlocksShowsItsMagnitude)
{
    // A loaded result's blocks carry "U" only; the merged source must still show |U|.
    vtkSmartPointer<vtkUnstructuredGrid> fluid = vrix::test::hexBox(4);
    ASSERT_EQ(fluid->GetPointData()->GetArray("Umag"), nullptr);
    view.setVolumeGrid(fluid);
    view.setVolumeMB(vrix::test::namedBlocks({"internalMesh"}, {fluid}));
    view.drawContourOnPlane(1, QStringLiteral("U"), centre, QVector3D(0, 0, 1));
    const QString key = QStringLiteral("contour|1|U");
    ASSERT_TRUE(p.contours().contains(key));
    EXPECT_STREQ(p.bars().value(key)->GetTitle(), "U |mag| [m/s]");
    EXPECT_NEAR(p.range(key)[1], std::sqrt(0.5), 1e-6);
}

TEST_F(PostView, TheVectorBarDialogReRangesArrowsAndTellsTheEntity)
{
    showBox();
    showBoundaries();
    postPlane plane;
    plane.id = 2;
    plane.ox = plane.oy = plane.oz = 0.5;
    plane.nz = 1.0;
    p.planes({plane});
    view.drawVectorOnPlane(2, centre, QVector3D(0, 0, 1), postBarSettings{});
    view.drawVectorOnPatch(QStringLiteral("outlet"), postBarSettings{});
    QSignalSpy planeSpy(&view, &postWindow::planeVectorBarSettingsChanged);
    QSignalSpy patchSpy(&view, &postWindow::patchVectorBarSettingsChanged);

    p.activeVectorBar(QStringLiteral("vector|2|U"));
    view.applyBarSettings(false, 0.1, 0.3, 7);
    ASSERT_EQ(planeSpy.size(), 1);
    EXPECT_EQ(planeSpy[0][0].toInt(), 2);
    EXPECT_FALSE(planeSpy[0][1].toBool());
    EXPECT_EQ(planeSpy[0][2].toDouble(), 0.1);
    EXPECT_EQ(planeSpy[0][3].toDouble(), 0.3);
    EXPECT_EQ(planeSpy[0][4].toInt(), 7);
    const double* range = p.vectorTables().value(QStringLiteral("vector|2|U"))->GetTableRange();
    EXPECT_EQ(range[0], 0.1);
    EXPECT_EQ(range[1], 0.3);
    EXPECT_EQ(p.vectorBars().value(QStringLiteral("vector|2|U"))->GetNumberOfLabels(), 7);

    // An empty manual range changes nothing; Auto goes back to the data with 5 ticks.
    view.applyBarSettings(false, 0.4, 0.4, 3);
    EXPECT_EQ(planeSpy.size(), 1);
    p.activeVectorBar(QStringLiteral("patchVector|outlet|U"));
    view.applyBarSettings(true, 0.0, 0.0, 9);
    ASSERT_EQ(patchSpy.size(), 1);
    EXPECT_EQ(patchSpy[0][0].toString(), QStringLiteral("outlet"));
    EXPECT_TRUE(patchSpy[0][1].toBool());
    EXPECT_EQ(patchSpy[0][4].toInt(), 5);
}

}  // namespace
