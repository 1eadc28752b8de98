/*
 * Checks how touching solids are prepared as volume regions with common interfaces. First come the
 * shared surfaces, where curved regions must be sampled alike so that their meshes meet point for
 * point. Then buildRegionInterfaces is run on boxes, cylinders and sample STL files, and its faces
 * are checked through two parallel tables, one giving the original face and one the neighbouring
 * region, with -1 for none. Volumes of the united bodies confirm that nothing is lost or counted
 * twice. Failures are told apart by message and by the noSharedInterface flag.
 */
#include "geometry/ops/regioninterfaces.h"
#include "geometry/ops/sharedsurfaces.h"

#include "opstestutil.h"
#include "stlfixture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Vertices of the triangulation on the circle of radius r about the z axis at height z.
int pointsOnCircle(const SolidMesh& m, double r, double z)
{
    // Counts vertices, not distinct positions, so the result equals the segment count only if the
    // mesh does not repeat the point at the seam.
    int n = 0;
    for (const Point3& p : m.vertices)
        n += std::abs(p.z - z) < 1e-9 && std::abs(std::hypot(p.x, p.y) - r) < 1e-9 ? 1 : 0;
    return n;
}

// Adds up a whole list, because the union of the regions may come back as more than one body.
double sumOfVolumes(const std::vector<Solid>& solids)
{
    double v = 0;
    for (const Solid& s : solids)
        v += volume(s);
    return v;
}

const char* kNoInterface = "The volume regions do not share a matching face interface. Use the "
                           "same surface accuracy for mating curved regions.";

}  // namespace

// Expected counts are the smallest multiple of four whose chords stay within the tolerance of the
// circle. For radius 1 and 0.001, 72 segments deviate by 1 - cos(pi / 72), about 0.00095, while 68
// would give 0.00107. A tolerance of 2 allows any count, so that case shows the lower bound of 16.
TEST(SharedSurfaces, OneSegmentCountForAllRegions)
{
    struct Case {
        double radius, tolerance;
        int segments;
    };
    for (const Case& c :
         {Case{1, 0.001, 72}, Case{1, 5e-4, 100}, Case{10, 5e-4, 316}, Case{1, 2, 16}}) {
        const auto meshes = prepareSharedSurfaces(
            {cylinder({0, 0, 0}, c.radius, 1), box({0, 0, -1}, {1, 1, 0})}, c.tolerance);
        // One mesh comes back per region, in input order, so meshes[0] is the cylinder.
        ASSERT_EQ(meshes.size(), 2u);
        EXPECT_EQ(pointsOnCircle(meshes[0], c.radius, 0), c.segments)
            << c.radius << " " << c.tolerance;
    }
    // Flat faces need no refinement: even at this tolerance the box keeps two triangles per side.
    const auto planar = prepareSharedSurfaces({box({0, 0, 0}, {1, 1, 1})}, 1e-6);
    EXPECT_EQ(planar[0].triangles.size(), 12u);
    // By the same chord rule a unit circle would need over 2,200 segments here. The refusal is an
    // exception, not a result with a message.
    EXPECT_EQ(thrownMessage([] {
                  prepareSharedSurfaces({cylinder({0, 0, 0}, 1, 1)}, 1e-6);
              }),
              "Shared curved interfaces exceed the native tessellation limit.");
}

// The seam direction is a unit vector across the axis, picked from the axis alone: z gives x, and
// x gives y. Cylinders with parallel axes therefore start their sampling at the same angle,
// whatever frame each was built with.
TEST(SharedSurfaces, SeamsDependOnTheGeometryOnly)
{
    EXPECT_NEAR(magnitude(seamAxis({0, 0, 1})), 1, 1e-15);
    expectNear(seamAxis({0, 0, 1}), {1, 0, 0}, 0);
    expectNear(seamAxis({1, 0, 0}), {0, 1, 0}, 0);

    // Two coaxial cylinders with differently turned frames meet at z = 1: after preparation the
    // common circle has the same points in both.
    Solid lower = cylinder({0, 0, 0}, 1, 1);
    Solid upper;
    // The second point puts this cylinder's own reference direction along -y, so matching points
    // cannot come from equal input frames.
    ASSERT_TRUE(cylinderFromPoints({0, 0, 1}, {0, -1, 1}, {0, 0, 2}, upper));
    const auto meshes = prepareSharedSurfaces({lower, upper}, 0.001);
    std::vector<std::array<double, 2>> a;
    std::vector<std::array<double, 2>> b;
    for (const Point3& p : meshes[0].vertices) {
        if (std::abs(p.z - 1) < 1e-12)
            a.push_back({p.x, p.y});
    }
    for (const Point3& p : meshes[1].vertices) {
        if (std::abs(p.z - 1) < 1e-12)
            b.push_back({p.x, p.y});
    }
    // The two meshes may list the circle's points in different orders, so both lists are sorted
    // before they are compared pairwise.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Must stop the test on a mismatch, as the loop indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i][0], b[i][0], 1e-12);
        EXPECT_NEAR(a[i][1], b[i][1], 1e-12);
    }
}

TEST(RegionInterfaces, FaceSharingBoxes)
{
    // A single region has nothing to share a face with and is refused before any contact is looked
    // for.
    const RegionInterfaceResult one = buildRegionInterfaces({box({0, 0, 0}, {1, 1, 1})});
    EXPECT_FALSE(one.success);
    EXPECT_EQ(one.message, "At least two volume regions are required.");

    const std::vector<Solid> pair{box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1})};
    const RegionInterfaceResult r = buildRegionInterfaces(pair);
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_TRUE(r.message.empty());
    ASSERT_EQ(r.regionSolids.size(), 2u);
    ASSERT_EQ(r.faceNeighbours.size(), 2u);
    for (int region = 0; region < 2; ++region) {
        const auto& neighbours = r.faceNeighbours[region];
        const auto& origins = r.faceOrigins[region];
        ASSERT_EQ(neighbours.size(), 6u);
        for (std::size_t f = 0; f < 6; ++f) {
            ASSERT_EQ(origins[f].size(), 1u);
            const bool shared = origins[f][0] == (region == 0 ? 1 : 0);  // +x side, -x side
            // With two regions the neighbour of region 0 is 1 and the reverse, hence 1 - region;
            // the five outer faces of each box carry -1.
            EXPECT_EQ(neighbours[f], shared ? 1 - region : -1);
        }
    }
    ASSERT_EQ(r.unionBodies.size(), 1u);
    EXPECT_NEAR(volume(r.unionBodies[0]), 2, 1e-12);

    // A small box on a large one: the top of the large box becomes the contact patch and the rest.
    const RegionInterfaceResult stacked =
        buildRegionInterfaces({box({0, 0, 0}, {3, 3, 1}), box({1, 1, 1}, {2, 2, 2})});
    ASSERT_TRUE(stacked.success) << stacked.message;
    int topFaces = 0;
    int toSmall = 0;
    for (std::size_t f = 0; f < stacked.faceOrigins[0].size(); ++f) {
        // Origin 5 is the top of the large box. Both pieces of it keep that origin, and only the
        // contact patch names region 1 as its neighbour.
        if (stacked.faceOrigins[0][f][0] == 5) {
            ++topFaces;
            toSmall += stacked.faceNeighbours[0][f] == 1 ? 1 : 0;
        }
    }
    EXPECT_EQ(topFaces, 2);
    EXPECT_EQ(toSmall, 1);
    // 3 x 3 x 1 plus 1 x 1 x 1.
    EXPECT_NEAR(sumOfVolumes(stacked.unionBodies), 10, 1e-12);
}

TEST(RegionInterfaces, RegionsWithoutOrWithBadContact)
{
    // The pairs are, in order, a gap of one unit, contact along an edge only, and an overlap
    // without a common face. All three count as having no interface.
    for (const auto& regions : std::vector<std::vector<Solid>>{
             {box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1})},
             {box({0, 0, 0}, {1, 1, 1}), box({1, 1, 0}, {2, 2, 1})},
             {box({0, 0, 0}, {1, 1, 1}), box({0.5, 0.5, 0.5}, {2, 2, 2})}}) {
        const RegionInterfaceResult r = buildRegionInterfaces(regions);
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.noSharedInterface);
        EXPECT_EQ(r.message, kNoInterface);
        EXPECT_TRUE(r.regionSolids.empty() && r.unionBodies.empty());
    }

    // The third box touches the second on x = 2, so an interface does exist here and the overlap
    // of the first two is reported instead.
    const RegionInterfaceResult overlapping = buildRegionInterfaces(
        {box({0, 0, 0}, {1, 1, 1}), box({0.5, 0.5, 0.5}, {2, 2, 2}), box({2, 0, 0}, {3, 1, 1})});
    EXPECT_FALSE(overlapping.success);
    EXPECT_FALSE(overlapping.noSharedInterface);
    EXPECT_EQ(overlapping.message,
              "CHT regions overlap or their curved surface approximations do not match.");

    // Two identical boxes both claim the face x = 1 of the first one, giving three regions on one
    // area.
    const RegionInterfaceResult three = buildRegionInterfaces(
        {box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1}), box({1, 0, 0}, {2, 1, 1})});
    EXPECT_EQ(three.message, "More than two regions meet on the same interface area.");
    EXPECT_TRUE(three.faceOrigins.empty());
}

TEST(RegionInterfaces, StackedCylindersShareTheirDisc)
{
    const std::vector<Solid> regions{cylinder({0, 0, 0}, 1, 1), cylinder({0, 0, 1}, 1, 2)};
    const RegionInterfaceResult r = buildRegionInterfaces(regions);
    ASSERT_TRUE(r.success) << r.message;
    // The lower cylinder's top cap (face 1) touches the upper one's base cap (face 2).
    auto neighbourOf = [&](int region, int origin) {
        for (std::size_t f = 0; f < r.faceOrigins[region].size(); ++f) {
            if (r.faceOrigins[region][f][0] == origin)
                return r.faceNeighbours[region][f];
        }
        // -2 can be neither a region index nor the -1 of an outer face, so a missing origin fails
        // the expectations below.
        return -2;
    };
    EXPECT_EQ(neighbourOf(0, 1), 1);
    EXPECT_EQ(neighbourOf(1, 2), 0);
    EXPECT_EQ(neighbourOf(0, 0), -1);
    // The reference is the returned regions, not the exact 3 pi of the input cylinders, so any
    // volume lost in approximating the round sides does not disturb the check.
    EXPECT_NEAR(sumOfVolumes(r.unionBodies), volume(r.regionSolids[0]) + volume(r.regionSolids[1]),
                1e-9);
}

TEST(RegionInterfaces, MultiRegionHeaterSamples)
{
    const QString root = vrix::test::openfoamExamplesDir();
    const QString folder = root + "/preProcessing/createZeroDirectory/snappyMultiRegionHeater/"
                                  "constant/triSurface";
    // The sample files are optional: without them the test is skipped, not failed.
    if (root.isEmpty() || !QDir(folder).exists())
        GTEST_SKIP() << "openfoam-examples not installed";
    std::vector<Solid> regions;
    double sum = 0;
    for (const char* name : {"bottomAir", "topAir", "heater", "leftSolid", "rightSolid"}) {
        SolidMesh mesh = readStl((folder + "/" + name + ".stl.gz").toStdString());
        // Has to come before the next line, which moves the mesh away.
        ASSERT_FALSE(mesh.triangles.empty()) << name;
        regions.push_back(meshSolid(std::move(mesh), 0));
        sum += volume(regions.back());
    }
    const RegionInterfaceResult r = buildRegionInterfaces(regions);
    ASSERT_TRUE(r.success) << r.message;
    ASSERT_EQ(r.regionSolids.size(), 5u);
    // The tolerance is relative to the total, as the size of the samples is not fixed here.
    EXPECT_NEAR(sumOfVolumes(r.unionBodies), sum, sum * 1e-7);
    // Every region borders another one somewhere, and the interfaces come in matching pairs of
    // equal area.
    for (std::size_t a = 0; a < 5; ++a) {
        for (std::size_t b = 0; b < 5; ++b) {
            // ab sums the faces of a that look at b, and ba the reverse. Areas are compared
            // instead of face counts, so the two sides may be split into different numbers of
            // faces.
            double ab = 0;
            double ba = 0;
            for (std::size_t f = 0; f < r.faceNeighbours[a].size(); ++f) {
                if (r.faceNeighbours[a][f] == static_cast<int>(b))
                    ab += faceArea(r.regionSolids[a], static_cast<int>(f));
            }
            for (std::size_t f = 0; f < r.faceNeighbours[b].size(); ++f) {
                if (r.faceNeighbours[b][f] == static_cast<int>(a))
                    ba += faceArea(r.regionSolids[b], static_cast<int>(f));
            }
            // The 1 in the tolerance keeps it above zero for pairs without contact, where both
            // sums are 0.
            EXPECT_NEAR(ab, ba, 1e-9 * (1 + ab)) << a << " " << b;
        }
    }
}
