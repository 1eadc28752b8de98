/*
 * Checks the planar sketch operations from the bottom up: where two edges meet, which edges and
 * surfaces count as equal or contained, and how a loose set of edges is split into closed regions.
 * The builders at the top make edges by hand, and region() turns a closed outline into a Surface
 * for the tests that compare surfaces. Several tests walk a table whose case names are printed on
 * failure. Some coordinates are 5e-8 or 2e-7 off an exact position, to pin down which small gaps
 * are ignored and which are not.
 */
#include "geometry/ops/sketchregions.h"

#include "geometry/ops/sketchcurves.h"
#include "geometry/ops/sketchmatchers.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Angles are in radians, so 0 to kPi / 2 is a quarter turn. Everything but the kind and the range
// comes from circle(), so two arcs with the same centre and radius lie on one curve.
Edge arc(Point3 centre, double radius, double first, double last)
{
    Edge e = circle(centre, radius);
    e.kind = EdgeKind::Arc;
    e.first = first;
    e.last = last;
    return e;
}

// A quadratic B-spline with one interior knot at 0.5.
Edge spline(std::vector<Point3> poles, std::vector<double> knots = {0, 0, 0, 0.5, 1, 1, 1})
{
    Edge e;
    e.kind = EdgeKind::BSpline;
    // A B-spline has poles + degree + 1 knots: the default 7 knots with 4 poles give degree 2, and
    // {0, 0, 1, 1} with 2 poles gives degree 1. This and the weights must be set before the moves
    // below empty the two vectors.
    e.degree = int(knots.size() - poles.size() - 1);
    e.weights.assign(poles.size(), 1.0);
    e.poles = std::move(poles);
    e.knots = std::move(knots);
    e.first = 0;
    e.last = 1;
    EXPECT_TRUE(isValid(e));
    return e;
}

// The modulo joins the last corner back to the first, so callers must not repeat the first corner
// at the end; that would add a line of zero length.
std::vector<Edge> polygon(const std::vector<Point3>& corners)
{
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < corners.size(); ++i)
        edges.push_back(line(corners[i], corners[(i + 1) % corners.size()]));
    return edges;
}

// With x0 < x1 and y0 < y1 the corners run counterclockwise seen from +z. The edges come out as
// bottom, right, top, left, which fixes the indices 0 to 3 that the source edge checks expect.
std::vector<Edge> rectangle(double x0, double y0, double x1, double y1, double z = 0)
{
    return polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
}

// EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. If the
// edges form no surface the test is marked failed, but the caller still gets s and runs on.
Surface region(const std::vector<Edge>& edges)
{
    Surface s;
    EXPECT_TRUE(planarSurfaceFromEdges(edges, s));
    return s;
}

// The fold over the comma operator appends the lists from left to right. Edge indices therefore
// count through the first list before the second, which the expected source edges rely on.
template <class... Lists> std::vector<Edge> joined(const Lists&... lists)
{
    std::vector<Edge> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

}  // namespace

TEST(SketchCurves, IntersectionsOfEveryKind)
{
    const Point3 z{0, 0, 1};
    const Edge unit = line({0, 0, 0}, {1, 0, 0});
    const Edge bump = spline({{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}});
    // Reversing the poles alone gives the same curve run backwards, because the knots are
    // symmetric about 0.5 and all weights are equal.
    Edge reversedBump = bump;
    std::reverse(reversedBump.poles.begin(), reversedBump.poles.end());
    // The parameters are fractions along a, in the order the hits occur along b: the vertical line
    // meets the circle first at (0, -1), three quarters of a turn, and then at (0, 1), one
    // quarter. A tangent point is listed twice. The result is false when both edges lie on one
    // curve, even for two arcs that do not overlap, but collinear lines that merely touch end to
    // end give true with no parameters.
    const struct {
        const char* name;
        Edge a, b;
        bool result;
        std::vector<double> parameters;
    } cases[] = {
        {"lines crossing",
         line({0, 0, 0}, {2, 0, 0}),
         line({0.5, -1, 0}, {0.5, 1, 0}),
         true,
         {0.25}},
        {"collinear lines sharing a stretch",
         line({0, 0, 0}, {2, 0, 0}),
         line({1, 0, 0}, {3, 0, 0}),
         false,
         {}},
        {"collinear lines end to end", unit, line({1, 0, 0}, {2, 0, 0}), true, {}},
        {"parallel lines 1e-6 apart", unit, line({0, 1e-6, 0}, {1, 1e-6, 0}), true, {}},
        {"crossing 5e-8 beyond the end",
         unit,
         line({1 + 5e-8, -1, 0}, {1 + 5e-8, 1, 0}),
         true,
         {1.0}},
        {"line tangent to a circle",
         line({-2, 1, 0}, {2, 1, 0}),
         circle({0, 0, 0}, 1),
         true,
         {0.5, 0.5}},
        {"circle and line", circle({0, 0, 0}, 1), line({0, -2, 0}, {0, 2, 0}), true, {0.75, 0.25}},
        {"two arcs of one circle", arc({0, 0, 0}, 1, 0, 1), arc({0, 0, 0}, 1, 3, 4), false, {}},
        {"crossing outside the arc",
         arc({0, 0, 0}, 1, 0, kPi / 2),
         circle({0, -1, 0}, 1),
         true,
         {}},
        {"a B-spline and its reversed copy", bump, reversedBump, false, {}},
        {"a line across a straight B-spline",
         line({-1, 0, 0}, {1, 0, 0}),
         spline({{0, -1, 0}, {0, 1, 0}}, {0, 0, 1, 1}),
         true,
         {0.5}},
    };
    for (const auto& c : cases) {
        std::vector<double> found;
        EXPECT_EQ(edgeIntersections(c.a, c.b, z, found), c.result) << c.name;
        // Stops the test on a wrong count, since the loop below indexes both vectors by the same
        // i.
        ASSERT_EQ(found.size(), c.parameters.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], c.parameters[i], 1e-9) << c.name;
    }
    // The table allows an error of 1e-9. Here the hit just past the end must come back as exactly
    // 1.0, so it has to be clamped and not merely be close.
    std::vector<double> beyond;
    edgeIntersections(unit, line({1 + 5e-8, -1, 0}, {1 + 5e-8, 1, 0}), z, beyond);
    EXPECT_EQ(beyond, std::vector<double>{1.0});
}

TEST(SketchCurves, SamplesAndNearestParameters)
{
    // A straight line needs no points between its two ends.
    EXPECT_EQ(detail::samples(line({0, 0, 0}, {3, 0, 0})).size(), 2u);
    const Edge bump = spline({{0, 0, 0}, {1, 2, 0}, {2, -2, 0}, {3, 0, 0}});
    const auto s = detail::samples(bump);
    EXPECT_EQ(s.front().first, 0.0);
    EXPECT_EQ(s.back().first, 1.0);
    // The interior knot must be among the samples, because the pieces of the quadratic join there
    // and its curvature can jump.
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](const auto& p) { return p.first == 0.5; }));
    // Tolerance 0: each sampled point must be exactly what valueAt() gives for its parameter.
    for (const auto& [t, p] : s)
        expectNear(p, bump.valueAt(t), 0);

    const Edge unit = line({0, 0, 0}, {1, 0, 0});
    // The foot of the perpendicular lies at x = -2 here and at x = 3 below, both off the line, so
    // the result is held to the nearer end.
    EXPECT_EQ(closestEdgeParameter(unit, {-2, 1, 0}), 0.0);
    EXPECT_EQ(closestEdgeParameter(unit, {3, 1, 0}), 1.0);
    // On a full circle the parameter is the fraction of a turn: 5 radians is 5 / (2 * kPi), about
    // 0.796.
    EXPECT_NEAR(closestEdgeParameter(circle({0, 0, 0}, 1), {std::cos(5.0), std::sin(5.0), 0}),
                5.0 / (2 * kPi), 1e-12);
    const Point3 onBump = bump.valueAt(0.3);
    // The point is lifted straight off the plane of the curve, which leaves the nearest parameter
    // at 0.3.
    EXPECT_NEAR(closestEdgeParameter(bump, add(onBump, {0, 0, 0.01})), 0.3, 1e-7);
}

TEST(SketchPredicates, ContactsOfTwoEdges)
{
    const Point3 z{0, 0, 1};
    // la and lb hold the same contacts as fractions along a and along b, paired by index. In
    // "sharing a stretch" the common part runs from x = 1 to x = 2, which is 0.5 to 1 on a and 0
    // to 0.5 on b; it is reported although the result is false. A normal that is too short or not
    // finite gives false and no contacts.
    const struct {
        const char* name;
        Edge a, b;
        Point3 n;
        bool result;
        std::vector<double> la, lb;
    } cases[] = {
        {"crossing in the middles",
         line({0, 0, 0}, {2, 0, 0}),
         line({1, -1, 0}, {1, 1, 0}),
         z,
         true,
         {0.5},
         {0.5}},
        {"meeting at a corner",
         line({0, 0, 0}, {1, 0, 0}),
         line({1, 0, 0}, {1, 1, 0}),
         z,
         true,
         {1, 1, 1},
         {0, 0, 0}},
        {"collinear end to end",
         line({0, 0, 0}, {1, 0, 0}),
         line({1, 0, 0}, {2, 0, 0}),
         z,
         true,
         {1, 1},
         {0, 0}},
        {"sharing a stretch",
         line({0, 0, 0}, {2, 0, 0}),
         line({1, 0, 0}, {3, 0, 0}),
         z,
         false,
         {0.5, 1},
         {0, 0.5}},
        {"a normal of length 1e-13",
         line({0, 0, 0}, {2, 0, 0}),
         line({1, -1, 0}, {1, 1, 0}),
         {0, 0, 1e-13},
         false,
         {},
         {}},
        {"an infinite normal",
         line({0, 0, 0}, {2, 0, 0}),
         line({1, -1, 0}, {1, 1, 0}),
         {0, 0, HUGE_VAL},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<double> la, lb;
        EXPECT_EQ(planarEdgeContacts(c.a, c.b, c.n, la, lb), c.result) << c.name;
        // Compared exactly and with repeats: a shared corner is listed three times and a collinear
        // joint twice, so dropping duplicates in planarEdgeContacts() would fail here.
        EXPECT_EQ(la, c.la) << c.name;
        EXPECT_EQ(lb, c.lb) << c.name;
    }
}

TEST(SketchPredicates, EdgesPlanesAndPoints)
{
    const Edge l = line({0, 0, 0}, {1, 1, 0});
    // Direction does not matter, but extent does: the full circle differs from an arc of it.
    EXPECT_TRUE(sameSketchEdge(l, line({1, 1, 0}, {0, 0, 0})));
    EXPECT_FALSE(sameSketchEdge(circle({0, 0, 0}, 1), arc({0, 0, 0}, 1, 0, 3)));
    // The same curve with another knot vector.
    const Edge straight = spline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0, 1, 1, 1});
    // The evenly spaced poles make x = 2t, so the spline also runs along the line at the same
    // pace.
    EXPECT_TRUE(sameSketchEdge(straight, line({0, 0, 0}, {2, 0, 0})));

    const SketchPlane plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    // Tilting the circle by 1e-6 radians lifts its rim by radius * 1e-6. That is 9e-8 for radius
    // 0.09, which still counts as in the plane, and 2e-7 for radius 0.2, which does not.
    Edge tilted = circle({0, 0, 0}, 0.09);
    tilted.axis_x = {std::cos(1e-6), 0, std::sin(1e-6)};
    tilted.axis_y = {0, 1, 0};
    EXPECT_TRUE(plane.containsEdge(tilted));
    tilted.radius = 0.2;
    EXPECT_FALSE(plane.containsEdge(tilted));

    Surface ring = region(rectangle(-2, -2, 2, 2));
    ring.loops.push_back(region(rectangle(-1, -1, 1, 1)).loops[0]);
    // The point is 5 above the plane and still counts as inside, so only its position across the
    // plane matters. The next two points fall in the hole and outside the outline.
    EXPECT_TRUE(regionContainsPoint(ring, {1.5, 0.2, 5}));
    EXPECT_FALSE(regionContainsPoint(ring, {0.5, 0.2, 0}));
    EXPECT_FALSE(regionContainsPoint(ring, {3, 0.2, 0}));
}

TEST(SketchMatchers, LoopsOutlinesAndCover)
{
    Surface a = region(rectangle(0, 0, 10, 10));
    Surface b = a;
    // Both surfaces get the same two holes, appended to a but inserted right after the outline in
    // b. Loop 0 stays the outline in both.
    for (const auto& hole : {rectangle(1, 1, 2, 2), rectangle(5, 5, 6, 6)}) {
        a.loops.push_back(region(hole).loops[0]);
        b.loops.insert(b.loops.begin() + 1, region(hole).loops[0]);
    }
    EXPECT_TRUE(sameLoops(a, b));  // the holes in the other order
    Surface c = region(rectangle(0, 0, 10, 10)), d = c;
    c.loops.push_back(region(rectangle(1, 1, 2, 2)).loops[0]);
    d.loops.push_back(region(rectangle(3, 1, 4, 2)).loops[0]);
    EXPECT_FALSE(sameLoops(c, d));
    EXPECT_TRUE(regionMatchesSurface(c, d, 0));  // holes are not compared
    Surface raised = c;
    // Only the origin moves, the loops stay as they were, and that is enough to make the surfaces
    // differ.
    raised.origin.z = 2e-7;
    EXPECT_FALSE(sameLoops(c, raised));

    // A narrow notch from the top that B's top side crosses at x = 6, between two of the seven
    // samples of the sampled test.
    const Surface notched = region(polygon({{0, 0, 0},
                                            {10, 0, 0},
                                            {10, 10, 0},
                                            {6.1, 10, 0},
                                            {6.1, 5, 0},
                                            {5.9, 5, 0},
                                            {5.9, 10, 0},
                                            {0, 10, 0}}));
    const Surface inner = region(polygon({{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {1, 9, 0}}));
    const Surface touching = region(rectangle(0, 1, 3, 4));
    const Surface inHole = region(rectangle(1.2, 1.2, 1.8, 1.8));
    // The sampled column is for edgesLieOn() and the split column for regionCoversSurface(); they
    // disagree only at the notch. Running along the container's boundary counts as covered, lying
    // in its hole does not. The surfaces are held by reference, so they must outlive the table.
    const struct {
        const char* name;
        const Surface& container;
        const Surface& tested;
        bool sampled, split;
    } cases[] = {
        {"across a notch", notched, inner, true, false},
        {"touching a side from inside", notched, touching, true, true},
        {"equal surfaces", notched, notched, true, true},
        {"inside a hole", c, inHole, false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(edgesLieOn(k.container, k.tested), k.sampled) << k.name;
        EXPECT_EQ(regionCoversSurface(k.container, k.tested), k.split) << k.name;
    }
}

TEST(SketchRegions, RegionsOfEdgeSets)
{
    const auto rect = rectangle(0, 0, 4, 2);
    // Both ends coincide, so the edge is invalid. It is skipped but keeps its index, which is why
    // the rectangle behind it is expected to name edges 1 to 4.
    Edge invalid = line({7, 7, 7}, {7, 7, 7});
    const struct {
        const char* name;
        std::vector<Edge> edges;
        std::size_t regions;
        std::vector<int> firstSources;  // empty: not checked
        std::size_t holes;              // loops beyond the outer ones, over all regions
    } cases[] = {
        {"no edges", {}, 0, {}, 0},
        {"one line", {line({0, 0, 0}, {1, 0, 0})}, 0, {}, 0},
        {"collinear lines", {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {3, 0, 0})}, 0, {}, 0},
        {"a rectangle", rect, 1, {0, 1, 2, 3}, 0},
        {"an invalid edge in front", joined(std::vector<Edge>{invalid}, rect), 1, {1, 2, 3, 4}, 0},
        {"a line from a corner to the middle of the opposite side",
         joined(rect, std::vector<Edge>{line({0, 0, 0}, {2, 2, 0})}),
         2,
         {},
         0},
        {"a dangling line", joined(rect, std::vector<Edge>{line({2, 0, 0}, {2, 1, 0})}), 1, {}, 0},
        {"two overlapping rectangles", joined(rect, rectangle(2, 1, 6, 3)), 3, {}, 0},
        {"a circle", {circle({0, 0, 0}, 1)}, 1, {0}, 0},
        {"concentric circles", {circle({0, 0, 0}, 2), circle({0, 0, 0}, 1)}, 2, {}, 1},
        {"a square drawn twice", joined(rect, rect), 1, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"rectangles in two planes",
         joined(rect, polygon({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}})),
         2,
         {},
         0},
        {"a gap of 2e-7",
         {line({0, 0, 0}, {4, 0, 0}), line({4, 0, 0}, {4, 2, 0}), line({4, 2, 0}, {0, 2e-7, 0})},
         0,
         {},
         0},
    };
    for (const auto& c : cases) {
        const std::vector<SketchRegion> found = sketchRegions(c.edges);
        ASSERT_EQ(found.size(), c.regions) << c.name;
        std::size_t holes = 0;
        for (const SketchRegion& r : found) {
            // Loop 0 is the outline, so the ring between the concentric circles adds one hole and
            // the inner disk none.
            holes += r.surface.loops.size() - 1;
            EXPECT_TRUE(isValidSurface(r.surface)) << c.name;
        }
        EXPECT_EQ(holes, c.holes) << c.name;
        // The cases that list sources all expect a single region, so the order of the regions
        // plays no part.
        if (!c.firstSources.empty()) {
            EXPECT_EQ(found.front().sourceEdges, c.firstSources) << c.name;
        }
    }
    // The regions of two overlapping rectangles cover their union once.
    double total = 0;
    for (const SketchRegion& r : sketchRegions(joined(rect, rectangle(2, 1, 6, 3))))
        total += area(r.surface);
    // Each rectangle has area 8 and they share 2 by 1, so the three pieces measure 6, 2 and 6.
    // Counting the shared part twice would give 16.
    EXPECT_NEAR(total, 8 + 8 - 2, 1e-9);
}

TEST(SketchRegions, PlanesAndSignedArea)
{
    std::vector<SketchPlane> planes;
    addSketchPlane(planes, {0, 0, 1}, {0, 0, -2});
    ASSERT_EQ(planes.size(), 1u);
    expectNear(planes[0].normal, {0, 0, 1}, 0);  // the largest component made positive
    // This plane is 5e-8 from the first and is taken as the same one; the shift by 5 in x and y
    // stays within the plane. The next call adds nothing because its normal is too short to give a
    // direction.
    addSketchPlane(planes, {5, 5, 1 + 5e-8}, {0, 0, 1});
    addSketchPlane(planes, {0, 0, 0}, {0, 0, 1e-13});
    EXPECT_EQ(planes.size(), 1u);
    addSketchPlane(planes, {0, 0, 2}, {0, 0, 1});
    EXPECT_EQ(planes.size(), 2u);

    const Surface square = region(rectangle(0, 0, 2, 3, 1));
    const double a = signedLoopArea(square.loops[0], planes[0]);
    // The sign depends on the direction of the loop, which is not fixed here; only the size, 2 *
    // 3, is.
    EXPECT_NEAR(std::abs(a), 6, 1e-12);
    BoundaryLoop reversed = square.loops[0];
    std::reverse(reversed.begin(), reversed.end());
    // Reversing the order is not enough: each edge must also be run the other way, or the end of
    // one would not meet the start of the next.
    for (BoundaryEdge& e : reversed)
        e.backward = !e.backward;
    EXPECT_NEAR(signedLoopArea(reversed, planes[0]), -a, 1e-12);

    std::vector<Point3> points;
    EXPECT_EQ(findOrAddPoint(points, {1, 0, 0}), 0);
    EXPECT_EQ(findOrAddPoint(points, {1, 1e-7, 0}), 0);
    // Only 1e-7 from the previous point, but that one was merged into point 0 and not stored. The
    // distance to point 0 is 2e-7, so a new entry is made and merging does not creep along a
    // chain.
    EXPECT_EQ(findOrAddPoint(points, {1, 2e-7, 0}), 1);
}

TEST(SketchRegions, SquarePerforatedByCircles)
{
    // A plate with a grid of round holes: the plate is one region with a hole per circle, and
    // every disk is a region of its own.
    for (int perSide : {3, 20}) {
        // Neighbouring circles stay 0.002 apart and 0.006 from the sides, so no circle touches
        // another edge. Three per side give 9 holes and 10 regions, twenty give 400 and 401.
        const double pitch = 0.01;
        const double side = pitch * (perSide + 1) + 0.0;
        std::vector<Edge> edges = rectangle(0, 0, side, side);
        for (int i = 1; i <= perSide; ++i)
            for (int j = 1; j <= perSide; ++j)
                edges.push_back(circle({i * pitch, j * pitch, 0}, 0.004));
        const std::vector<SketchRegion> found = sketchRegions(edges);
        const std::size_t holes = std::size_t(perSide * perSide);
        ASSERT_EQ(found.size(), holes + 1) << perSide;
        std::size_t plates = 0;
        for (const SketchRegion& r : found) {
            if (r.surface.loops.size() == 1)
                continue;
            ++plates;
            EXPECT_EQ(r.surface.loops.size(), holes + 1);
            // The plate names just the four sides of its outline; the circles that bound its holes
            // are not listed.
            EXPECT_EQ(r.sourceEdges, (std::vector<int>{0, 1, 2, 3}));
        }
        EXPECT_EQ(plates, 1u) << perSide;
    }
}
