#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/selfintersection.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

SolidMesh triangles(std::vector<Point3> vertices, std::vector<Triangle> tris)
{
    SolidMesh m;
    m.vertices = std::move(vertices);
    m.triangles = std::move(tris);
    m.face_index.assign(m.triangles.size(), 7);  // overwritten by the test, never read
    return m;
}

}  // namespace

TEST(SelfIntersects, RejectsEmptyNonFiniteAndFlatInput)
{
    EXPECT_TRUE(selfIntersects(SolidMesh{}));
    SolidMesh noTriangles = boxMesh({0, 0, 0}, {1, 1, 1});
    noTriangles.triangles.clear();
    EXPECT_TRUE(selfIntersects(noTriangles));
    SolidMesh nan = boxMesh({0, 0, 0}, {1, 1, 1});
    nan.vertices[3].y = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(selfIntersects(nan));
    SolidMesh point = boxMesh({1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(selfIntersects(point));
    SolidMesh zeroArea = triangles({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(thrownMessage([&] { selfIntersects(zeroArea); }),
              "Input tessellation contains a degenerate triangle.");
}

TEST(SelfIntersects, ClosedBodiesPass)
{
    EXPECT_FALSE(selfIntersects(boxMesh({0, 0, 0}, {1, 1, 1})));
    const SolidMesh tetrahedron = triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                            {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    EXPECT_FALSE(selfIntersects(tetrahedron));
    // Moving and scaling the whole surface changes nothing.
    SolidMesh far = boxMesh({1e6, -3e6, 2e6}, {1e6 + 1e-3, -3e6 + 2e-3, 2e6 + 1e-3});
    EXPECT_FALSE(selfIntersects(far));
    SolidMesh crossed = boxMesh({0, 0, 0}, {1, 1, 1});
    appendMesh(crossed, boxMesh({0.5, 0.5, 0.5}, {2, 2, 2}));
    EXPECT_TRUE(selfIntersects(crossed));
    for (Point3& v : crossed.vertices)
        v = add(scale(v, 1e-4), {5e5, 1, -7});
    EXPECT_TRUE(selfIntersects(crossed));
}

TEST(SelfIntersects, CoplanarAndEdgeNeighbours)
{
    // Two coplanar triangles on opposite sides of their shared edge: fine; folded onto the same
    // side: they overlap.
    EXPECT_FALSE(selfIntersects(
        triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}})));
    EXPECT_TRUE(selfIntersects(
        triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0}}, {{0, 1, 2}, {1, 3, 2}})));
    // Triangles sharing an edge at any angle are never reported, even folded almost flat.
    EXPECT_FALSE(selfIntersects(
        triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1e-3}}, {{0, 1, 2}, {1, 3, 2}})));
}

TEST(SelfIntersects, BodiesTouchingAtACorner)
{
    SolidMesh separate = boxMesh({0, 0, 0}, {1, 1, 1});
    appendMesh(separate, boxMesh({1, 1, 1}, {2, 2, 2}));
    EXPECT_TRUE(selfIntersects(separate));

    // The same contact through one vertex index: corner 6 of the first box is corner 0 of the
    // second.
    SolidMesh shared = separate;
    for (auto& t : shared.triangles) {
        for (auto& v : t) {
            if (v == 8)
                v = 6;
        }
    }
    EXPECT_FALSE(selfIntersects(shared));

    // The form with 32-bit vertex numbers gives the same answers.
    const auto numbers32 = [](const SolidMesh& m) {
        std::vector<std::array<std::uint32_t, 3>> list;
        for (const Triangle& t : m.triangles)
            list.push_back({std::uint32_t(t[0]), std::uint32_t(t[1]), std::uint32_t(t[2])});
        return list;
    };
    EXPECT_TRUE(selfIntersects(separate.vertices, numbers32(separate)));
    EXPECT_FALSE(selfIntersects(shared.vertices, numbers32(shared)));
}

// The pair named is one that meets; surfaces rejected as a whole name none.
TEST(SelfIntersects, NamesAPairThatMeets)
{
    const auto numbers32 = [](const SolidMesh& m) {
        std::vector<std::array<std::uint32_t, 3>> list;
        for (const Triangle& t : m.triangles)
            list.push_back({std::uint32_t(t[0]), std::uint32_t(t[1]), std::uint32_t(t[2])});
        return list;
    };
    // A thin triangle through the top of the box, inside its second triangle (number 11).
    SolidMesh pierced = boxMesh({0, 0, 0}, {1, 1, 1});
    appendMesh(pierced,
               triangles({{0.2, 0.7, 0.5}, {0.3, 0.7, 1.5}, {0.25, 0.8, 1.5}}, {{0, 1, 2}}));
    SolidMesh corner = boxMesh({0, 0, 0}, {1, 1, 1});
    appendMesh(corner, boxMesh({1, 1, 1}, {2, 2, 2}));
    struct Case {
        const char* name;
        SolidMesh mesh;
        bool rejected;
        bool named;
    };
    const Case cases[] = {
        {"box", boxMesh({0, 0, 0}, {1, 1, 1}), false, false},
        {"pierced", pierced, true, true},
        {"corner", corner, true, true},
        {"no triangles", triangles({{0, 0, 0}}, {}), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selfIntersects(c.mesh), c.rejected) << c.name;
        const auto pair = intersectingPair(c.mesh.vertices, numbers32(c.mesh));
        ASSERT_EQ(pair.has_value(), c.named) << c.name;
        if (!pair)
            continue;
        // Each pair is given once, the lower number first; here one triangle of each part.
        EXPECT_LT(pair->first, 12u) << c.name;
        EXPECT_GE(pair->second, 12u) << c.name;
        // The thin triangle and the top triangle it passes through.
        if (std::string(c.name) == "pierced") {
            EXPECT_EQ(*pair, std::make_pair(11u, 12u));
        }
    }
}

TEST(FeatureEdgeChains, BoxEdgesAndNonManifoldEdges)
{
    for (bool regionPerSide : {true, false}) {
        const auto chains = featureEdgeChains(boxMesh({0, 0, 0}, {1, 2, 3}, regionPerSide), true);
        ASSERT_EQ(chains.size(), 12u);
        for (const VertexChain& c : chains)
            EXPECT_EQ(c.size(), 2u);  // corner to corner; the side diagonals are smooth
    }

    // A fin sharing one edge of the box: three triangles on that edge.
    SolidMesh fin = boxMesh({0, 0, 0}, {1, 1, 1});
    fin.vertices.push_back({-1, 0.5, 0});
    fin.triangles.push_back({0, 3, 8});
    fin.face_index.push_back(6);
    EXPECT_EQ(thrownMessage([&] { featureEdgeChains(fin, true); }),
              "The walls have duplicate or non-manifold boundaries; unite touching wall bodies "
              "first.");
    EXPECT_FALSE(featureEdgeChains(fin, false).empty());

    // An open square gives its boundary as one closed loop ending where it starts.
    SolidMesh square;
    square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    const auto loop = featureEdgeChains(square, true);
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_EQ(loop[0], (VertexChain{0, 1, 2, 3, 0}));

    // The chains leave the branch points in vertex order, each towards its neighbours in
    // ascending order, and only then are the closed loops walked, from their smallest edge: a
    // fin on the diagonal of one square makes 4 and 6 branch points, a second square numbered
    // first stays a loop.
    SolidMesh finned;
    finned.vertices = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0},    {0, 0, 0},
                       {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
    finned.triangles = {{4, 5, 6}, {4, 6, 7}, {4, 6, 8}, {0, 1, 2}, {0, 2, 3}};
    EXPECT_EQ(featureEdgeChains(finned, false),
              (std::vector<VertexChain>{{4, 5, 6}, {4, 6}, {4, 7, 6}, {4, 8, 6}, {0, 1, 2, 3, 0}}));
}

TEST(WeldGrid, MergesWithinTheCellSize)
{
    std::vector<Point3> vertices;
    WeldGrid grid(vertices);
    EXPECT_EQ(grid.weld({0.5, 0.5, 0.5}), 0u);
    EXPECT_EQ(grid.weld({0.5 + 5e-10, 0.5, 0.5}), 0u);
    EXPECT_EQ(grid.weld({0.5, 0.5 + 2e-9, 0.5}), 1u);
    EXPECT_EQ(grid.weld({0.5, 0.5, 0.5}), 0u);
    // Across cell borders.
    EXPECT_EQ(grid.weld({4.9999e-10, 0, 0}), 2u);
    EXPECT_EQ(grid.weld({5.0001e-10, 0, 0}), 2u);
    EXPECT_EQ(grid.weld({1.3e-9, 0, 0}), 2u);
    EXPECT_EQ(grid.weld({1.6e-9, 0, 0}), 3u);
    EXPECT_EQ(vertices.size(), 4u);
}

TEST(SolidEdgePolylines, BoxEdgesAndCylinderCircles)
{
    const auto boxLines = solidEdgePolylines(box({0, 0, 0}, {1, 2, 3}));
    ASSERT_EQ(boxLines.size(), 12u);
    double length = 0;
    for (const auto& line : boxLines) {
        ASSERT_EQ(line.size(), 2u);
        length += magnitude(subtract(line[1], line[0]));
    }
    EXPECT_NEAR(length, 4 * (1 + 2 + 3), 1e-12);

    const auto circles = solidEdgePolylines(cylinder({0, 0, 0}, 1, 2));
    ASSERT_EQ(circles.size(), 2u);
    for (const auto& loop : circles) {
        EXPECT_EQ(loop.size(), 129u);  // 128 segments, closed
        expectNear(loop.front(), loop.back(), 0);
        for (const Point3& p : loop)
            EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-12);
    }
    EXPECT_TRUE(solidEdgePolylines(Solid{}).empty());
}

// A mesh body's lists are read in place: its polylines must still come out in the model frame,
// not in the body's own.
TEST(SolidEdgePolylines, MeshBodyInAMovedFrame)
{
    Solid moved = meshSolid(boxMesh({0, 0, 0}, {1, 2, 3}));
    moved.origin = {10, -5, 3};
    moved.axis_x = {0, 1, 0};
    moved.axis_y = {-1, 0, 0};
    ASSERT_TRUE(isValidSolid(moved));
    const std::vector<Point3> corners = tessellateSolid(moved, 128).vertices;
    const auto isCorner = [&corners](const Point3& p) {
        return std::any_of(corners.begin(), corners.end(),
                           [&p](const Point3& c) { return magnitude(subtract(p, c)) < 1e-12; });
    };
    const auto lines = solidEdgePolylines(moved);
    ASSERT_EQ(lines.size(), 12u);
    double length = 0;
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 2u);
        EXPECT_TRUE(isCorner(line[0]) && isCorner(line[1]));
        length += magnitude(subtract(line[1], line[0]));
    }
    EXPECT_NEAR(length, 4 * (1 + 2 + 3), 1e-12);
}

// Shared out over threads, the passes give the very polylines they give in one piece. The body
// is large enough to be split (a grid box of 38,000 points), with dents in its sides that make
// creases and runs of regions that make branch points, so that feature edges fall in every run
// of vertices.
TEST(SolidEdgePolylines, SameInPartsAsInOne)
{
    SolidMesh mesh = gridBoxMesh(80);
    for (std::size_t i = 0; i < mesh.vertices.size(); i += 7) {
        Point3& p = mesh.vertices[i];
        const auto inside = [](double x) { return x > 0 && x < 1; };
        const int onSide = (inside(p.x) ? 0 : 1) + (inside(p.y) ? 0 : 1) + (inside(p.z) ? 0 : 1);
        if (onSide != 1)
            continue;
        double& across = !inside(p.x) ? p.x : !inside(p.y) ? p.y : p.z;
        across += across == 0 ? 0.012 : -0.012;
    }
    for (std::size_t t = 0; t < mesh.face_index.size(); ++t)
        mesh.face_index[t] = 3 * mesh.face_index[t] + std::int32_t(t / 1000 % 3);
    const Solid body = meshSolid(mesh);
    ASSERT_TRUE(isValidSolid(body));

    std::atomic<int> splits{0};
    const PartRunner threads = [&splits](std::size_t count,
                                         const std::function<void(std::size_t)>& part) {
        ++splits;
        std::vector<std::thread> running;
        for (std::size_t i = count; i-- > 0;)
            running.emplace_back(part, i);
        for (std::thread& thread : running)
            thread.join();
    };
    const EdgePolylines whole = solidEdgePolylines(body);
    ASSERT_GT(whole.size(), 1000u);
    const EdgePolylines parted = solidEdgePolylines(body, threads);
    EXPECT_GE(splits.load(), 3);
    ASSERT_EQ(parted.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(parted[i].size(), whole[i].size()) << "polyline " << i;
        EXPECT_EQ(std::memcmp(parted[i].data(), whole[i].data(), whole[i].size() * sizeof(Point3)),
                  0)
            << "polyline " << i;
    }
}
