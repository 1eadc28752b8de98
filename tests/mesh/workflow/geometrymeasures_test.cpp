// Volume, cell size, sharp edges, number texts and point-in-region tests of the exported geometry.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/geometrymeasures.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cmath>
#include <limits>

using vrix::test::boxSurface;
using vrix::test::writeStlFile;

namespace {

vtkNew<vtkPolyData> readSurface(const QString& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.toLocal8Bit().constData());
    reader->Update();
    vtkNew<vtkPolyData> surface;
    // The reader owns its output and goes away with this function, so the surface is copied in
    // full before it is returned.
    surface->DeepCopy(reader->GetOutput());
    return surface;
}

}  // namespace

TEST(GeometryMeasures, VolumeAndCellSize)
{
    QTemporaryDir dir;
    const QString outward = dir.path() + "/outward.stl";
    const QString inward = dir.path() + "/inward.stl";
    const QString empty = dir.path() + "/empty.stl";
    ASSERT_TRUE(writeStlFile(outward, boxSurface({0, 0, 0}, {1, 1, 1})));
    // The fourth argument turns the triangles round. The loop below expects the same volume for
    // both files, so the sign that the orientation gives must not show.
    ASSERT_TRUE(writeStlFile(inward, boxSurface({0, 0, 0}, {1, 1, 1}, true)));
    // Creates a file without a single byte; the temporary QFile closes it at the end of the
    // statement.
    QFile(empty).open(QIODevice::WriteOnly);
    for (const QString& path : {outward, inward}) {
        const auto [size, volume] = stlVolumeAndCellSize({path}, 100000);
        EXPECT_NEAR(volume, 1.0, 1e-6);
        // The cell size is the edge of a cube holding one cell's share of the volume: 1 / 100000 =
        // 1e-5, whose cube root is 0.0215443.
        EXPECT_NEAR(size, 0.0215443, 1e-7);
    }
    const auto [emptySize, emptyVolume] =
        stlVolumeAndCellSize({empty, dir.path() + "/none.stl"}, 100000);
    // A file without triangles and one that does not exist add nothing, and the volume then falls
    // back to 1e-6. The size follows from it: the cube root of 1e-6 / 100000 = 1e-11 is
    // 0.000215443.
    EXPECT_EQ(emptyVolume, 1e-6);
    EXPECT_NEAR(emptySize, 0.000215443, 1e-9);

    EXPECT_NEAR(closedSurfaceVolume(readSurface(outward)), 1.0, 1e-9);
    // The mask leaves out one side of the box. A surface that does not close encloses no volume,
    // so the answer is 0 and not a partial sum.
    ASSERT_TRUE(writeStlFile(empty, boxSurface({0, 0, 0}, {1, 1, 1}, false, 0x1f)));
    EXPECT_EQ(closedSurfaceVolume(readSurface(empty)), 0.0);  // open
    EXPECT_EQ(closedSurfaceVolume(nullptr), 0.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is the volume over the cube of the cell size: 1 / 0.01^3 = 1000000.
    EXPECT_NEAR(estimateCellCount(1.0, 0.01), 1000000.0, 1e-6);
    EXPECT_EQ(estimateCellCount(1.0, 0.0), 0.0);
    EXPECT_EQ(estimateCellCount(nan, 0.1), 0.0);
    // The cube of 1e-300 is too small for a double and becomes 0. The result must be 0 here as
    // well, not infinity.
    EXPECT_EQ(estimateCellCount(1e300, 1e-300), 0.0);

    // The proposal comes from add/closed_geometry.stl only.
    vrix::test::LogCapture log;
    // Without the file the proposal is a plain 1.0, and the log gets one line with the error code.
    EXPECT_EQ(estimateCellSizeFromClosedGeometry(dir.path()), 1.0);
    EXPECT_EQ(log.lines.filter("ERR027").filter("(required for cell size estimate).").size(), 1);
    QDir().mkpath(dir.path() + "/add");
    QFile::copy(outward, dir.path() + "/add/closed_geometry.stl");
    // Same size as for a target of 100000 above, so the proposal aims at that number of cells.
    EXPECT_NEAR(estimateCellSizeFromClosedGeometry(dir.path()), 0.0215443, 1e-7);
}

TEST(GeometryMeasures, SharpEdgesAndNumberTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeStlFile(dir.path() + "/cube.stl", boxSurface({0, 0, 0}, {1, 1, 1})));
    // A cube of 12 triangles has 18 edges. The 12 real ones bend by 90 degrees and the 6 face
    // diagonals by 0, so 12 / 18 = 2 / 3 are sharper than 45 degrees.
    EXPECT_NEAR(sharpEdgeFraction(readSurface(dir.path() + "/cube.stl"), 45.0), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(sharpEdgeFraction(nullptr, 45.0), 0.0);

    struct Case {
        double value;
        bool compact;
        const char* text;
    };
    // A whole number keeps one decimal, and the compact form shortens 12.34 to "12.3" but writes
    // 0.04 with an exponent. Negative and infinite values give an empty text instead of a number.
    for (const Case& c :
         {Case{2, false, "2.0"}, Case{0.05, false, "0.05"}, Case{0.00001, false, "1e-05"},
          Case{0.04, true, "4.0e-02"}, Case{12.34, true, "12.3"}, Case{-1, true, ""},
          Case{-1, false, ""}, Case{std::numeric_limits<double>::infinity(), false, ""}})
        EXPECT_EQ(formatPositiveNumber(c.value, c.compact), c.text) << c.value << " " << c.compact;
}

TEST(GeometryMeasures, PointsInRegionsAndDomain)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/p";
    const QString triSurface = project + "/Mesh/constant/triSurface";
    // The project folder does not exist yet; both functions answer "not inside" instead of
    // failing.
    EXPECT_TRUE(regionContainingPoint(project, 0.5, 0.5, 0.5).isEmpty());
    EXPECT_FALSE(isPointInsideDomain(project, 0.5, 0.5, 0.5));

    QDir().mkpath(triSurface + "/add");
    ASSERT_TRUE(
        writeStlFile(triSurface + "/add/closed_geometry.stl", boxSurface({0, 0, 0}, {2, 1, 1})));
    // The domain reaches from 0 to 2 in x, so 1.5 is inside and 2.5 outside.
    EXPECT_TRUE(isPointInsideDomain(project, 1.5, 0.5, 0.5));
    EXPECT_FALSE(isPointInsideDomain(project, 2.5, 0.5, 0.5));

    // With regions, the closed geometry no longer counts; shells are passed over.
    QDir().mkpath(triSurface + "/regions");
    ASSERT_TRUE(writeStlFile(triSurface + "/regions/fluid.stl", boxSurface({0, 0, 0}, {1, 1, 1})));
    ASSERT_TRUE(
        writeStlFile(triSurface + "/regions/Fluid_OUTER.stl", boxSurface({-1, -1, -1}, {3, 3, 3})));
    // The two regions share the plane x = 1 and fill the same space as the closed geometry, while
    // the outer shell encloses both of them.
    ASSERT_TRUE(writeStlFile(triSurface + "/regions/solid.stl", boxSurface({1, 0, 0}, {2, 1, 1})));
    // The answer is the region file's base name.
    EXPECT_EQ(regionContainingPoint(project, 0.5, 0.5, 0.5), "fluid");
    EXPECT_EQ(regionContainingPoint(project, 1.5, 0.5, 0.5), "solid");
    // This point lies inside the shell from -1 to 3 but in neither region. It would be found if
    // "_OUTER" in capitals were not recognised.
    EXPECT_TRUE(regionContainingPoint(project, 2.5, 0.5, 0.5).isEmpty());
    EXPECT_FALSE(isPointInsideDomain(project, 2.5, 0.5, 0.5));
    EXPECT_TRUE(isPointInsideDomain(project, 1.5, 0.5, 0.5));
    EXPECT_FALSE(isPointInStl(triSurface + "/regions/none.stl", 0.5, 0.5, 0.5));
}
