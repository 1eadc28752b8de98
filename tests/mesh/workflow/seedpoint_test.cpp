// The interior seed point search.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/seedpoint.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using vrix::test::boxSurface;

namespace {

// Runs findInteriorSeedPoint on STL files built from simple boxes: a hint that is kept, hints that
// lose to the search, a body with an obstacle inside, and inputs that must fail. The fixture
// numbers the files, so one test can hold several surfaces side by side in its temporary folder.
class SeedPoint : public ::testing::Test {
protected:
    QString write(const vrix::geometry::SurfaceMesh& surface)
    {
        const QString path = dir.path() + QStringLiteral("/s%1.stl").arg(++count);
        EXPECT_TRUE(vrix::test::writeStlFile(path, surface));
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

}  // namespace

TEST_F(SeedPoint, DeepHintsAreKeptOthersCompete)
{
    const QString cube = write(boxSurface({0, 0, 0}, {1, 1, 1}));
    QVector3D point;
    // The nearest wall is 0.3 away, three cells of 0.1, so the hint comes back unchanged.
    ASSERT_TRUE(findInteriorSeedPoint(cube, point, 0.1, QVector3D(0.3f, 0.4f, 0.35f)));
    EXPECT_EQ(point, QVector3D(0.3f, 0.4f, 0.35f));

    // Shallow, outside or with a cell size of 0: the search finds the deepest point.
    for (auto [hint, cell] :
         {std::pair{QVector3D(0.05f, 0.5f, 0.5f), 0.1}, std::pair{QVector3D(3.0f, 0.5f, 0.5f), 0.1},
          std::pair{QVector3D(0.3f, 0.4f, 0.35f), 0.0}}) {
        // The first hint is 0.05 from a wall, half a cell. The last one was kept above and now
        // gives way because the cell size is 0. The deepest point of the unit cube is its centre,
        // 0.5 on each axis.
        ASSERT_TRUE(findInteriorSeedPoint(cube, point, cell, hint));
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(point[a], 0.5, 1e-3) << hint[a];
    }
}

TEST_F(SeedPoint, TheFluidAroundAnObstacle)
{
    vrix::geometry::SurfaceMesh fluid = boxSurface({0, 0, 0}, {1, 0.5, 0.5});
    vrix::test::appendSurface(fluid, boxSurface({0.3, 0.15, 0.15}, {0.5, 0.35, 0.35}, true));
    const QString path = write(fluid);
    QVector3D point;
    ASSERT_TRUE(findInteriorSeedPoint(path, point, 0.05));  // the centre lies in the obstacle
    EXPECT_GT(point.x(), 0.0f);
    EXPECT_LT(point.x(), 1.0f);
    const bool inObstacle = point.x() > 0.3f && point.x() < 0.5f && point.y() > 0.15f &&
                            point.y() < 0.35f && point.z() > 0.15f && point.z() < 0.35f;
    EXPECT_FALSE(inObstacle) << point.x() << " " << point.y() << " " << point.z();
}

TEST_F(SeedPoint, NoSeedWithoutAClosedSurface)
{
    const QVector3D untouched(7, 8, 9);
    QVector3D point = untouched;
    vrix::geometry::SurfaceMesh three = boxSurface({0, 0, 0}, {1, 1, 1});
    // Three triangles can't enclose a volume; even a tetrahedron needs four.
    three.triangles.resize(3);
    const QString cube = write(boxSurface({0, 0, 0}, {1, 1, 1}));
    // The mask 0x1f sets five of the six face bits, which leaves the box open on one side.
    EXPECT_FALSE(
        findInteriorSeedPoint(write(boxSurface({0, 0, 0}, {1, 1, 1}, false, 0x1f)), point, 0.1));
    EXPECT_FALSE(findInteriorSeedPoint(write(three), point, 0.1));
    EXPECT_FALSE(findInteriorSeedPoint(dir.path() + "/none.stl", point, 0.1));
    // The cube is closed, so the negative cell size alone causes this failure, whereas 0 is
    // accepted.
    EXPECT_FALSE(findInteriorSeedPoint(cube, point, -0.1));
    // The same variable went through the four failing calls, so one check covers them: a failure
    // must not write to the output.
    EXPECT_EQ(point, untouched);
}
