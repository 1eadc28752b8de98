// The attempt's first stage: option checks, point merging, triangle repair and the orientation of
// the boundary shells.

#include "fixtures.h"

#include "meshing/native/inputcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

struct Checked {
    std::string message;  // empty when the input passed
    InputBoundary boundary;
    Result result;
};

Options validOptions()
{
    Options o;
    o.cellSize = 0.1;
    return o;
}

Checked check(const Surface& surface, const Options& options = validOptions())
{
    Checked out;
    AttemptContext attempt(options, {}, {}, out.result);
    try {
        out.boundary = prepareInputBoundary(attempt, surface);
    } catch (const std::runtime_error& e) {
        out.message = e.what();
    }
    return out;
}

// Both surfaces in one, the second's points and patches after the first's.
Surface combined(Surface a, const Surface& b)
{
    const std::int32_t points = std::int32_t(a.points.size());
    const std::int32_t patches = std::int32_t(a.patches.size());
    a.points.insert(a.points.end(), b.points.begin(), b.points.end());
    for (Patch p : b.patches) {
        p.name += "_2";
        a.patches.push_back(p);
    }
    for (Triangle t : b.triangles) {
        for (std::int32_t& v : t.v)
            v += points;
        t.patch += patches;
        a.triangles.push_back(t);
    }
    return a;
}

Surface flipped(Surface s)
{
    for (Triangle& t : s.triangles)
        std::swap(t.v[1], t.v[2]);
    return s;
}

double shellVolume(const InputBoundary& b, const std::vector<std::int32_t>& shell)
{
    double volume = 0.0;
    for (const std::int32_t t : shell) {
        const Triangle& tri = b.triangles[std::size_t(t)];
        volume += orient3d(Point{0, 0, 0}, b.points[std::size_t(tri.v[0])],
                           b.points[std::size_t(tri.v[1])], b.points[std::size_t(tri.v[2])]);
    }
    return volume;
}

TEST(NativeInputCheck, OptionsAndPatches)
{
    const std::string sizes = "Enter a finite positive cell size, non-negative deviation and time "
                              "limit, and a feature angle between 0 and 90 degrees.";
    const std::string orthogonality =
        "Native maximum non-orthogonality must be zero (report only) or between 0 and 90 degrees.";
    const std::string budget = "Invalid native point budget or boundary-recovery pass count.";
    const std::string names = "Native patch names must be unique OpenFOAM identifiers.";
    struct Case {
        const char* what;
        void (*edit)(Options&);
        std::string expected;
    };
    const Case cases[] = {
        {"defaults", [](Options&) {}, ""},
        {"cell size 0", [](Options& o) { o.cellSize = 0; }, sizes},
        {"feature angle 0", [](Options& o) { o.featureAngle = 0; }, sizes},
        {"feature angle 90", [](Options& o) { o.featureAngle = 90; }, sizes},
        {"negative deviation", [](Options& o) { o.surfaceDeviation = -1e-9; }, sizes},
        {"infinite time limit",
         [](Options& o) { o.timeLimit = std::numeric_limits<double>::infinity(); }, sizes},
        {"non-orthogonality 0", [](Options& o) { o.maxNonOrthogonality = 0; }, ""},
        {"non-orthogonality 90", [](Options& o) { o.maxNonOrthogonality = 90; }, orthogonality},
        {"non-orthogonality NaN",
         [](Options& o) { o.maxNonOrthogonality = std::numeric_limits<double>::quiet_NaN(); },
         orthogonality},
        {"recovery passes -1", [](Options& o) { o.recoveryPasses = -1; }, budget},
        {"recovery passes 64", [](Options& o) { o.recoveryPasses = 64; }, ""},
        {"recovery passes 65", [](Options& o) { o.recoveryPasses = 65; }, budget},
        {"point budget 3", [](Options& o) { o.pointBudget = 3; }, budget},
    };
    const Surface box = test::cubeSurface(1);
    for (const Case& c : cases) {
        Options options = validOptions();
        c.edit(options);
        EXPECT_EQ(check(box, options).message, c.expected) << c.what;
    }

    const std::pair<Patch, bool> patches[] = {
        {{"1a", "wall"}, false},    {{"a.b", "wall"}, false},  {{"a b", "wall"}, false},
        {{"", "wall"}, false},      {{"a", "inlet"}, false},   {{"_a-b", "wall"}, true},
        {{"inlet", "patch"}, true}, {{"ymin", "wall"}, false},  // the name of another patch
    };
    for (const auto& [patch, passes] : patches) {
        Surface s = box;
        s.patches[0] = patch;
        EXPECT_EQ(check(s).message, passes ? "" : names) << patch.name << " " << patch.type;
    }

    Surface tooSmall = box;
    tooSmall.triangles.resize(3);
    EXPECT_EQ(check(tooSmall).message, "Export a closed volume with named boundary patches first.");
    Surface badPatch = box;
    badPatch.triangles[5].patch = 6;
    EXPECT_EQ(check(badPatch).message, "Invalid boundary patch index.");
    Surface badVertex = box;
    badVertex.triangles[5].v[2] = 8;
    EXPECT_EQ(check(badVertex).message, "Invalid surface vertex index.");
    Surface infinite = box;
    infinite.points[3].y = std::numeric_limits<double>::infinity();
    EXPECT_EQ(check(infinite).message, "Non-finite surface vertex.");
    Options fine = validOptions();
    fine.cellSize = 1e-11;
    EXPECT_EQ(check(box, fine).message,
              "Cell size is below the native mesher's numerical coordinate resolution.");
}

TEST(NativeInputCheck, SurfacePointsMergeWithinTheResolution)
{
    PointKeyIndex keys;
    std::vector<Point> points;
    SurfacePointContext context{keys, points, 3};
    EXPECT_EQ(addSurfacePoint(context, {0, 0, 0}), 0);
    EXPECT_EQ(addSurfacePoint(context, {1e-10, 0, 0}), 0);
    // The same key cell, but 1.04e-10 away.
    EXPECT_EQ(addSurfacePoint(context, {0.6e-10, 0.6e-10, 0.6e-10}), 1);
    EXPECT_EQ(addSurfacePoint(context, {-1.0000001e-10, 0, 0}), 2);
    // Within reach of points 2 and 0 in the key cells left and right of its own: the last found
    // (larger dx) wins.
    EXPECT_EQ(addSurfacePoint(context, {-0.5e-10, 0, 0}), 0);
    // At the budget a new point fails, a merging one does not.
    EXPECT_THROW(addSurfacePoint(context, {0.5, 0, 0}), std::runtime_error);
    EXPECT_EQ(addSurfacePoint(context, {-1.5e-10, 0, 0}), 2);
    EXPECT_EQ(points.size(), 3u);
    try {
        addSurfacePoint(context, {0.5, 0, 0});
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Native point budget exceeded.");
    }

    // Pairs 0.5e-10 apart across the edges of the index's 2^16-cell blocks, on every axis and
    // either side of zero, merge like any other.
    for (const double edge : {65536e-10, -65536e-10, 3 * 65536e-10}) {
        for (int axis = 0; axis < 3; ++axis) {
            for (const double side : {1.0, -1.0}) {
                PointKeyIndex blockKeys;
                std::vector<Point> blockPoints;
                SurfacePointContext blockContext{blockKeys, blockPoints, 10};
                auto at = [&](double offset) {
                    double c[3] = {0.3, 0.3, 0.3};
                    c[axis] = edge + side * offset;
                    return Point{c[0], c[1], c[2]};
                };
                EXPECT_EQ(addSurfacePoint(blockContext, at(0.25e-10)), 0);
                EXPECT_EQ(addSurfacePoint(blockContext, at(-0.25e-10)), 0)
                    << edge << " " << axis << " " << side;
                EXPECT_EQ(addSurfacePoint(blockContext, at(-2.5e-10)), 1);
                EXPECT_EQ(addSurfacePoint(blockContext, at(2.5e-10)), 2);
            }
        }
    }

    // Crowded points, many within reach of each other over neighbouring key cells: a new point
    // becomes the stored one within reach whose cell comes last, x outermost, and the last filed
    // of that cell.
    {
        PointKeyIndex crowdKeys;
        std::vector<Point> crowdPoints;
        SurfacePointContext crowdContext{crowdKeys, crowdPoints, 100000};
        std::mt19937_64 generator(11);
        std::uniform_real_distribution<double> offset(-2.5e-10, 2.5e-10);
        for (int n = 0; n < 4000; ++n) {
            const Point p{0.25 + offset(generator), -0.5 + offset(generator),
                          1.0 + offset(generator)};
            const PointKey k = pointKeyOf(p);
            std::int32_t expected = -1;
            std::int64_t best = -1;
            for (std::size_t i = 0; i < crowdPoints.size(); ++i) {
                const Point& q = crowdPoints[i];
                const PointKey c = pointKeyOf(q);
                if (std::llabs(c.x - k.x) > 1 || std::llabs(c.y - k.y) > 1 ||
                    std::llabs(c.z - k.z) > 1 ||
                    !(geometry::magnitude(geometry::subtract(p, q)) <= 1e-10))
                    continue;
                const std::int64_t rank = ((c.x - k.x + 1) * 3 + (c.y - k.y + 1)) * 3 + (c.z - k.z + 1);
                if (rank >= best) {
                    best = rank;
                    expected = std::int32_t(i);
                }
            }
            const std::size_t before = crowdPoints.size();
            const std::int32_t found = addSurfacePoint(crowdContext, p);
            ASSERT_EQ(found, expected < 0 ? std::int32_t(before) : expected) << n;
        }
    }

    // Far out, where blocks lie beyond 32 bits, points still merge only with their own kind.
    {
        PointKeyIndex farKeys;
        std::vector<Point> farPoints;
        SurfacePointContext farContext{farKeys, farPoints, 10};
        EXPECT_EQ(addSurfacePoint(farContext, {1e7, -1e7, 0}), 0);
        EXPECT_EQ(addSurfacePoint(farContext, {2e7, -2e7, 0}), 1);
        EXPECT_EQ(addSurfacePoint(farContext, {1e7, -1e7, 0}), 0);
        EXPECT_EQ(addSurfacePoint(farContext, {2e7, -2e7, 0}), 1);
    }

    // An index that grew well past its first table still finds every point filed before.
    {
        PointKeyIndex grownKeys;
        std::vector<Point> grownPoints;
        SurfacePointContext grownContext{grownKeys, grownPoints, 5000};
        for (std::int32_t i = 0; i < 3000; ++i)
            ASSERT_EQ(addSurfacePoint(grownContext, {1e-3 * (i % 50), 1e-3 * (i / 50), 0.1}), i);
        for (std::int32_t i = 0; i < 3000; ++i)
            EXPECT_EQ(addSurfacePoint(grownContext,
                                      {1e-3 * (i % 50) + 0.3e-10, 1e-3 * (i / 50), 0.1}),
                      i);
        EXPECT_EQ(grownPoints.size(), 3000u);
    }

    // Compaction numbers the points in order of first use and forgets unused ones.
    std::vector<Triangle> triangles{{{2, 0, 2}, 0, -1}};
    std::vector<std::int32_t> remap;
    CompactionContext compaction{remap, points, triangles, keys};
    compactSurfacePoints(compaction);
    EXPECT_EQ(remap, (std::vector<std::int32_t>{1, -1, 0}));
    EXPECT_EQ(triangles[0].v, (std::array<std::int32_t, 3>{0, 1, 0}));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, -1.0000001e-10);
    EXPECT_EQ(keys.pointCount(), 2u);
    for (std::int32_t i = 0; i < 2; ++i) {
        std::vector<std::int32_t> filed;
        keys.forEach(pointKeyOf(points[std::size_t(i)]), [&](std::int32_t k) { filed.push_back(k); });
        EXPECT_EQ(filed, std::vector<std::int32_t>{i});
    }
}

TEST(NativeInputCheck, RepairedTrianglesAndOpenBoundaries)
{
    const Surface box = test::cubeSurface(1);
    Checked plain = check(box);
    ASSERT_EQ(plain.message, "");
    EXPECT_EQ(plain.boundary.points.size(), 8u);
    EXPECT_EQ(plain.boundary.triangles.size(), 12u);
    EXPECT_EQ(plain.boundary.shells.size(), 1u);
    EXPECT_EQ(plain.result.redundantFacets, 0u);
    EXPECT_EQ(plain.boundary.normalization.scale, 1.0);
    EXPECT_NEAR(shellVolume(plain.boundary, plain.boundary.shells[0]), 1.0, 1e-15);

    // A repeat and a triangle collapsed by the merge are dropped and counted.
    Surface repaired = box;
    repaired.triangles.push_back(box.triangles[4]);
    repaired.points.push_back({1e-11, 0, 0});
    repaired.triangles.push_back({{0, std::int32_t(repaired.points.size() - 1), 1}, 0, -1});
    const Checked r = check(repaired);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.result.redundantFacets, 2u);
    EXPECT_EQ(r.boundary.triangles.size(), 12u);
    EXPECT_EQ(r.boundary.pointMap.back(), r.boundary.pointMap[0]);

    Surface conflicting = box;
    Triangle other = box.triangles[4];
    other.patch = 0;
    conflicting.triangles.push_back(other);
    EXPECT_EQ(check(conflicting).message,
              "Coincident boundary triangles have conflicting patch names.");

    // One triangle missing: the first edge in key order with one use names its end points in
    // normalised coordinates.
    Surface open = box;
    open.triangles.erase(open.triangles.begin() + 3);
    EXPECT_EQ(check(open).message,
              "Boundary edge has 1 incident triangles: (0.500000,-0.500000,-0.500000) - "
              "(0.500000,0.500000,0.500000). Boundary must be closed and manifold.");

    Surface tiny = box;
    tiny.triangles.resize(4);
    tiny.triangles[2] = tiny.triangles[0];
    tiny.triangles[3] = tiny.triangles[1];
    EXPECT_EQ(check(tiny).message, "The repaired boundary encloses no volume.");
}

TEST(NativeInputCheck, ShellsPointOutOfTheDomain)
{
    // An inward box comes out outward.
    const Checked inward = check(flipped(test::cubeSurface(2)));
    ASSERT_EQ(inward.message, "");
    EXPECT_NEAR(shellVolume(inward.boundary, inward.boundary.shells[0]), 1.0, 1e-14);

    // A box in a box, both given outward: the inner one turns into the cavity; two boxes apart
    // both stay outward.
    const Surface outer = test::cubeSurface(3);
    Surface large = outer;
    for (Point& p : large.points)
        p = {3 * p.x - 1, 3 * p.y - 1, 3 * p.z - 1};
    const Checked hollow = check(combined(large, test::cubeSurface(1)));
    ASSERT_EQ(hollow.message, "");
    ASSERT_EQ(hollow.boundary.shells.size(), 2u);
    EXPECT_NEAR(shellVolume(hollow.boundary, hollow.boundary.shells[0]), 1.0, 1e-14);
    EXPECT_NEAR(shellVolume(hollow.boundary, hollow.boundary.shells[1]), -1.0 / 27.0, 1e-14);

    const Checked apart = check(combined(test::cubeSurface(1), test::cubeSurface(1, {2, 0, 0})));
    ASSERT_EQ(apart.message, "");
    ASSERT_EQ(apart.boundary.shells.size(), 2u);
    EXPECT_GT(shellVolume(apart.boundary, apart.boundary.shells[0]), 0.0);
    EXPECT_GT(shellVolume(apart.boundary, apart.boundary.shells[1]), 0.0);

    // The second box's first vertex is the first box's corner.
    EXPECT_EQ(check(combined(test::cubeSurface(1), test::cubeSurface(1, {1, 1, 1}))).message,
              "Boundary shells touch or intersect.");
}

// A closed surface whose triangles cross is refused by one crossing pair, given by its corners as
// the input has them: a face's centre pushed through the opposite face, and two overlapping
// boxes.
TEST(NativeInputCheck, SurfacesThatMeetThemselvesAreRefused)
{
    Surface dented = test::cubeSurface(2);
    for (Point& p : dented.points) {
        if (p.x == 0.5 && p.y == 0.5 && p.z == 1.0)
            p.z = -0.5;
    }
    struct Case {
        const char* name;
        Surface surface;
        std::regex first;   // one triangle of the pair
        std::regex second;  // the other
    };
    const std::string onBottom = "\\((0|0\\.5|1),(0|0\\.5|1),0\\)";
    const std::string moved = "\\((0\\.5|1\\.5),(0\\.5|1\\.5),(0\\.5|1\\.5)\\)";
    const std::string unit = "\\([01],[01],[01]\\)";
    const Case cases[] = {
        {"dented box", dented, std::regex(".*\\(0\\.5,0\\.5,-0\\.5\\).*"),
         std::regex(onBottom + " " + onBottom + " " + onBottom)},
        {"overlapping boxes", combined(test::cubeSurface(1), test::cubeSurface(1, {0.5, 0.5, 0.5})),
         std::regex(moved + " " + moved + " " + moved), std::regex(unit + " " + unit + " " + unit)},
    };
    const std::regex message("The surface intersects itself: triangle (.*) meets triangle (.*)\\. "
                             "Repair the surface so that its triangles meet only at shared edges "
                             "and vertices\\.");
    for (const Case& c : cases) {
        const Checked checked = check(c.surface);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(checked.message, parts, message))
            << c.name << ": " << checked.message;
        const std::string a = parts[1];
        const std::string b = parts[2];
        EXPECT_TRUE((std::regex_match(a, c.first) && std::regex_match(b, c.second)) ||
                    (std::regex_match(b, c.first) && std::regex_match(a, c.second)))
            << c.name << ": " << checked.message;
    }
}

}  // namespace
}  // namespace vrix::meshing
