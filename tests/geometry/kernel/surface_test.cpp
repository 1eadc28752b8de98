/*
 * Checks surfaces that are either planar, bounded by loops of edges in a frame, or made of
 * triangles. Loops are built from point lists, chained from loose edges or turned by
 * normalizeLoops, and projectLoops brings them into the plane, where the sign of the area tells
 * their direction: positive for the outer loop, negative for holes. Validity, area, containment,
 * comparison and transformation are then tried on both forms. The last tests cover the flat
 * helpers for segments and polygons.
 */
#include "geometry/kernel/surface.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

std::vector<Edge> polygonEdges(const std::vector<Point3>& pts)
{
    std::vector<Edge> edges;
    // Only the curves are kept, so the chaining code has to find the directions by itself.
    for (const BoundaryEdge& entry : polygonLoop(pts))
        edges.push_back(entry.curve);
    return edges;
}

Surface squareWithHole()
{
    BoundaryLoop hole = polygonLoop(square(0.25, 0.25, 0.5));
    // Reversing the order and setting every edge backward belong together: the loop then runs
    // clockwise, as a hole does, and each edge still starts where the one before it ends.
    std::reverse(hole.begin(), hole.end());
    for (BoundaryEdge& e : hole)
        e.backward = true;
    return planarSurface({polygonLoop(square(0, 0, 1)), hole});
}

}  // namespace

TEST(PlanarSurfaceFromEdges, OneClosedEdge)
{
    Surface s;
    // One closed edge is enough for a surface, which takes its origin and axis from the circle.
    // Radius 2 gives an area of 4 pi.
    const Edge c = circle({1, 2, 3}, 2, {0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(planarSurfaceFromEdges({c}, s));
    expectSame(s.origin, {1, 2, 3});
    expectSame(s.axis_u, {0, 1, 0});
    ASSERT_EQ(s.loops.size(), 1u);
    ASSERT_EQ(s.loops[0].size(), 1u);
    EXPECT_FALSE(s.loops[0][0].backward);
    EXPECT_NEAR(area(s), 4 * kPi, 1e-12);
    Surface untouched;
    // An arc from 0 to 3 radians stops short of a full turn, so it closes nothing and the output
    // stays empty.
    EXPECT_FALSE(planarSurfaceFromEdges({arc({0, 0, 0}, 1, 0, 3)}, untouched));
    EXPECT_TRUE(untouched.loops.empty());
}

TEST(PlanarSurfaceFromEdges, ChainsEdgesInAnyOrderAndDirection)
{
    const Edge ab = line({0, 0, 0}, {1, 0, 0});
    const Edge bc = line({1, 0, 0}, {0, 1, 0});
    Surface s;
    // The third side is given from its far end: it joins the chain backward.
    ASSERT_TRUE(planarSurfaceFromEdges({bc, line({0, 0, 0}, {0, 1, 0}), ab}, s));
    ASSERT_EQ(s.loops.size(), 1u);
    EXPECT_EQ(s.loops[0].size(), 3u);
    EXPECT_NEAR(area(s), 0.5, 1e-15);
    // The loop runs counter-clockwise about the frame's normal.
    EXPECT_GT(signedArea(projectLoops(s, 2e-4)[0]), 0.0);

    // A joint gap of exactly 1e-7 is closed, a larger one is not.
    const struct {
        double gap;
        bool accepted;
    } gaps[] = {{1e-7, true}, {1.0000001e-7, false}};
    // The third side ends at (gap, 0, 0) while the first starts at the origin, so the gap is the
    // distance left at that joint.
    for (const auto& g : gaps) {
        Surface out;
        EXPECT_EQ(planarSurfaceFromEdges({ab, bc, line({0, 1, 0}, {g.gap, 0, 0})}, out), g.accepted)
            << g.gap;
    }
    // Two separate closed chains, and a degenerate triangle.
    Surface out;
    // Each square closes by itself, but the edges must form a single chain, so the leftover second
    // square causes a refusal.
    std::vector<Edge> two = polygonEdges(square(0, 0, 1));
    for (const Edge& e : polygonEdges(square(3, 0, 1)))
        two.push_back(e);
    EXPECT_FALSE(planarSurfaceFromEdges(two, out));
    EXPECT_FALSE(planarSurfaceFromEdges(
        {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {2, 0, 0}), line({2, 0, 0}, {0, 0, 0})}, out));
}

TEST(NormalizeLoops, TurnsClockwiseOuterLoopsAndCounterClockwiseHoles)
{
    // Both loops start out the wrong way round: the outer one clockwise and the hole
    // counter-clockwise.
    std::vector<Point3> cw = square(0, 0, 1);
    std::reverse(cw.begin(), cw.end());
    Surface s = planarSurface({polygonLoop(cw), polygonLoop(square(0.25, 0.25, 0.5))});
    const Surface before = s;
    ASSERT_TRUE(normalizeLoops(s));
    // Turning a loop reverses the order of its entries and flags them backward, but leaves the
    // curves alone. With four edges, new entry 0 holds the curve of old entry 3.
    for (std::size_t l = 0; l < 2; ++l) {
        const std::size_t n = s.loops[l].size();
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(s.loops[l][i].backward);
            EXPECT_TRUE(sameEdge(s.loops[l][i].curve, before.loops[l][n - 1 - i].curve));
        }
    }
    const std::vector<Polygon2d> polys = projectLoops(s, 2e-4);
    EXPECT_GT(signedArea(polys[0]), 0.0);
    EXPECT_LT(signedArea(polys[1]), 0.0);
    // A surface without loops cannot be put in order and is refused.
    Surface invalid;
    EXPECT_FALSE(normalizeLoops(invalid));
}

TEST(SurfaceValidity, PlanarRules)
{
    // The hole spans x from 0 to 0.5, so its left side lies on the outer loop's left side.
    Surface touchingHole =
        planarSurface({polygonLoop(square(0, 0, 1)), polygonLoop(square(0, 0.25, 0.5))});
    // The holes span x from 0.5 to 1.5 and from 1.5 to 2.5, so they share the side at 1.5.
    Surface touchingHoles =
        planarSurface({polygonLoop(square(0, 0, 3)), polygonLoop(square(0.5, 0.5, 1)),
                       polygonLoop(square(1.5, 0.5, 1))});
    // The first and third edges are the diagonals of the square and cross at (0.5, 0.5).
    Surface crossing = planarSurface({polygonLoop({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}})});
    Surface outOfPlane =
        planarSurface({polygonLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 1e-6}, {0, 1, 0}})});
    Surface skewFrame = squareWithHole();
    // A lean of 1e-7 between the axes is already too much.
    skewFrame.axis_v = {1e-7, 1, 0};
    Surface openLoop = planarSurface({polygonLoop(square(0, 0, 1))});
    openLoop.loops[0].pop_back();
    const struct {
        const char* name;
        Surface surface;
        bool valid;
    } cases[] = {
        {"square with hole", squareWithHole(), true},
        {"hole touching the outer loop", touchingHole, false},
        {"two holes touching", touchingHoles, false},
        {"self-crossing loop", crossing, false},
        {"corner out of plane", outOfPlane, false},
        {"axes not orthogonal", skewFrame, false},
        {"open loop", openLoop, false},
        {"no loops", Surface{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidSurface(c.surface), c.valid) << c.name;
}

TEST(SurfaceValidity, TriangulatedRules)
{
    // Builds the surface directly instead of through surfaceFromMesh, so that broken meshes reach
    // isValidSurface. The same triangle is repeated to reach a count, which makes the limit of
    // 2,000,000 easy to test.
    const auto make = [](std::size_t triangles, double deflection, bool degenerate) {
        SurfaceMesh m;
        m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (degenerate)
            m.vertices[2] = m.vertices[1];
        m.triangles.assign(triangles, Triangle{0, 1, 2});
        Surface s;
        s.mesh = std::make_shared<const SurfaceMesh>(std::move(m));
        s.deflection = deflection;
        return s;
    };
    // A surface holds triangles or loops, not both.
    Surface withLoop = make(1, 0, false);
    withLoop.loops.push_back(polygonLoop(square(0, 0, 1)));
    const struct {
        const char* name;
        Surface surface;
        bool valid;
    } cases[] = {
        {"2,000,000 triangles", make(2000000, 0, false), true},
        {"2,000,001 triangles", make(2000001, 0, false), false},
        {"negative deflection", make(1, -1e-9, false), false},
        {"infinite deflection", make(1, std::numeric_limits<double>::infinity(), false), false},
        {"a loop", withLoop, false},
        {"coincident corners", make(1, 0, true), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidSurface(c.surface), c.valid) << c.name;
    Surface out;
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Index 3 is one past the last of the three vertices.
    m.triangles = {{0, 1, 3}};
    EXPECT_FALSE(surfaceFromMesh(std::move(m), 0.0, out));
    // The mesh is used up even when it is refused, so a caller that moves it in cannot try again
    // with it.
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_FALSE(out.mesh);
}

TEST(SurfaceArea, LoopsArcsAndMeshes)
{
    // The hole of side 0.5 takes 0.25 away from the unit square.
    EXPECT_DOUBLE_EQ(area(squareWithHole()), 0.75);
    EXPECT_NEAR(area(planarSurface({{{circle({0, 0, 0}, 1), false}}})), kPi, 1e-15);
    // A half disc closed by its diameter: the arc term is exact, not sampled.
    EXPECT_NEAR(area(planarSurface(
                    {{{arc({0, 0, 0}, 1, 0, kPi), false}, {line({-1, 0, 0}, {1, 0, 0}), false}}})),
                kPi / 2, 1e-15);
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    // Two right triangles with legs of 2 fold along a common edge, one in z = 0 and one in y = 0.
    // Areas are summed in space, 2 + 2, not in a projection.
    m.triangles = {{0, 1, 2}, {0, 1, 3}};
    Surface s;
    ASSERT_TRUE(surfaceFromMesh(std::move(m), 0.0, s));
    EXPECT_DOUBLE_EQ(area(s), 4.0);
}

TEST(SurfaceContains, WindingOverLinesArcsAndSplines)
{
    const Surface s = squareWithHole();
    // The centre lies in the hole, the second point between hole and border, and the third
    // outside.
    EXPECT_FALSE(surfaceContains(s, {0.5, 0.5, 0}));
    EXPECT_TRUE(surfaceContains(s, {0.1, 0.5, 0}));
    EXPECT_FALSE(surfaceContains(s, {1.5, 0.5, 0}));
    // A disc bounded by a circle, traversed either way.
    for (bool backward : {false, true}) {
        const Surface disc = planarSurface({{{circle({2, 3, 0}, 1), backward}}});
        // The first point is about 0.71 from the centre. The second is about 1.27 away, yet still
        // within the square around the disc, so a test by bounds alone would wrongly accept it.
        EXPECT_TRUE(surfaceContains(disc, {2.5, 3.5, 0}));
        EXPECT_FALSE(surfaceContains(disc, {2.9, 3.9, 0}));
    }
    // A region closed by a spline arch over a line.
    const Surface arch = planarSurface({{{bezier({{0, 0, 0}, {0.5, 2, 0}, {1, 0, 0}}), false},
                                         {line({1, 0, 0}, {0, 0, 0}), false}}});
    // At its middle the arch reaches y = 0.5 * 2 = 1, half the height of its control point, so 0.9
    // is inside and 1.1 outside.
    EXPECT_TRUE(surfaceContains(arch, {0.5, 0.9, 0}));
    EXPECT_FALSE(surfaceContains(arch, {0.5, 1.1, 0}));
}

TEST(SurfaceEquality, ExactComparison)
{
    Surface a = squareWithHole();
    Surface b = a;
    // The deflection does not count when planar surfaces are compared, but it does for
    // triangulated ones, as t1 and t2 show below.
    b.deflection = 0.5;
    EXPECT_TRUE(sameSurface(a, b));
    // A single direction flag on one hole edge is enough to make the surfaces differ.
    b.loops[1][2].backward = false;
    EXPECT_FALSE(sameSurface(a, b));
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}};
    Surface t1;
    ASSERT_TRUE(surfaceFromMesh(m, 0.0, t1));
    Surface t2 = t1;
    t2.deflection = 1e-3;
    EXPECT_TRUE(sameSurface(t1, t1));
    EXPECT_FALSE(sameSurface(t1, t2));
}

TEST(TransformSurface, MovesFramesLoopsAndMeshCopies)
{
    const Surface s = squareWithHole();
    // With false as the last argument the numbers are a shift: the origin and the loops move, the
    // axes keep their direction. With true they are a turn, which changes the axes too.
    const Surface moved = transformSurface(s, 1, 2, 3, false);
    expectSame(moved.axis_u, s.axis_u);
    expectSame(moved.origin, {1, 2, 3});
    expectSame(moved.loops[0][0].curve.a, {1, 2, 3});
    const Surface turned = transformSurface(s, 0, 0, kPi / 2, true);
    expectNear(turned.axis_u, {0, 1, 0}, 1e-15);
    expectNear(turned.loops[0][1].curve.a, {0, 1, 0}, 1e-15);

    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}};
    Surface t;
    ASSERT_TRUE(surfaceFromMesh(std::move(m), 0.0, t));
    const Surface tm = transformSurface(t, 0, 0, 5, false);
    expectSame(tm.mesh->vertices[1], {1, 0, 5});
    // The moved surface gets its own mesh; the original still has its vertex at z = 0.
    expectSame(t.mesh->vertices[1], {1, 0, 0});
}

TEST(ProjectLoops, RepeatedSamplesAppearOnce)
{
    // A zero-length wiggle: the second line starts where the first ends, the third entry is a
    // line of 1e-13 (invalid, so it yields no samples).
    Surface s = planarSurface({polygonLoop(square(0, 0, 1))});
    s.loops[0].insert(s.loops[0].begin() + 1, {line({1, 0, 0}, {1 + 1e-13, 0, 0}), false});
    const std::vector<Polygon2d> polys = projectLoops(s, 2e-4);
    ASSERT_EQ(polys.size(), 1u);
    // The inserted entry adds no point and repeated joints are merged, so the square keeps its
    // four corners.
    EXPECT_EQ(polys[0].size(), 4u);
}

TEST(RectangleTrim, CounterClockwiseLines)
{
    const Surface r = rectangleTrim(0, 2 * kPi, -1, 2);
    ASSERT_EQ(r.loops.size(), 1u);
    ASSERT_EQ(r.loops[0].size(), 4u);
    // The arguments are the low and high ends of the first direction, then of the second. The
    // second edge therefore starts at the corner (2 pi, -1), and the area is 2 pi * 3 = 6 pi.
    expectSame(r.loops[0][1].curve.a, {2 * kPi, -1, 0});
    EXPECT_TRUE(isValidSurface(r));
    EXPECT_NEAR(area(r), 6 * kPi, 1e-12);
    EXPECT_GT(signedArea(projectLoops(r, 2e-4)[0]), 0.0);
}

TEST(Planar2d, SegmentsAndPoints)
{
    // Only x and y count: the z of 7 is ignored, and an offset of 1e-8 is within the tolerance of
    // 1e-7.
    EXPECT_TRUE(pointOnSegment2d({0.5, 1e-8, 7}, {0, 0, 0}, {1, 0, 0}, 1e-7));
    // The tolerance also applies past the ends, and 2e-7 beyond the end is too far.
    EXPECT_FALSE(pointOnSegment2d({1.0 + 2e-7, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1e-7));
    EXPECT_TRUE(segmentsIntersect2d({0, 0}, {1, 1}, {0, 1}, {1, 0}, 1e-7));
    EXPECT_TRUE(segmentsIntersect2d({0, 0}, {1, 0}, {1, 0}, {2, 5}, 1e-7));  // shared end
    // The segments are parallel and 1 apart.
    EXPECT_FALSE(segmentsIntersect2d({0, 0}, {1, 0}, {0, 1}, {1, 1}, 1e-7));
    EXPECT_TRUE(pointInPolygon2d({0.5, 0.5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(pointInPolygon2d({1.5, 0.5}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}
