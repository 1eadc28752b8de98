// The surface passes: edge marking and splitting, diagonal flips, feature collapses, and the
// parameter-plane remesher behind the planar patch rebuild.

#include "fixtures.h"

#include "meshing/native/paramlookup.h"
#include "meshing/native/paramremesh.h"
#include "meshing/native/surfacechanges.h"
#include "meshing/native/surfacecollapse.h"
#include "meshing/native/surfacerefine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// A constraint over the surface itself, with the given tolerance and global spacing.
struct SelfConstraint {
    // Members are initialised in declaration order: the tree is built from this member's points
    // and triangles, and the constraint from both. Moving either below its users would hand them
    // members that are not constructed yet.
    Surface surface;
    SurfaceIndex tree;
    SurfaceConstraint c;
    // Takes the surface by value and moves it in, so a caller may go on using its own copy. The
    // initialisers read the member, since the argument has been moved from by the time the tree is
    // built.
    SelfConstraint(Surface s, double tolerance, double spacing)
        : surface(std::move(s))
        , tree(surface.points, surface.triangles)
        , c(surface.points, surface.triangles, tree, surface, Normalization{}, tolerance, spacing)
    {
    }
};

// Sums half the length of each triangle's cross product. The areas are unsigned, so a gap lowers
// the sum and an overlap or fold raises it instead of cancelling; this is why the tests compare it
// with the known area of the region.
double patchArea(const std::vector<Triangle>& triangles, const std::vector<Point>& points)
{
    double a = 0.0;
    for (const Triangle& t : triangles) {
        const Point& p = points[std::size_t(t.v[0])];
        const Point n = geometry::cross(geometry::subtract(points[std::size_t(t.v[1])], p),
                                        geometry::subtract(points[std::size_t(t.v[2])], p));
        a += geometry::magnitude(n) / 2;
    }
    return a;
}

// A boundary loop in the plane z = 0, appended to the patch and the mesher points.
void addLoop(ParameterPatch& patch, std::vector<Point>& points, const std::vector<UV>& loop)
{
    // Edges index patch.points, while pointIds lead from there to the mesher points, and the two
    // counts may differ. A second loop after one of four corners starts at 4, so its edges are
    // 4-5, 5-6, 6-7 and 7-4.
    const std::int32_t first = std::int32_t(patch.points.size());
    for (std::size_t k = 0; k < loop.size(); ++k) {
        patch.points.push_back(loop[k]);
        // Read before the push below, so the size is the index the new point is about to get.
        patch.pointIds.push_back(std::int32_t(points.size()));
        points.push_back({loop[k].u, loop[k].v, 0.0});
        // The modulo joins the last corner to the first, so the loop is closed without repeating a
        // point.
        patch.edges.emplace_back(first + std::int32_t(k),
                                 first + std::int32_t((k + 1) % loop.size()));
    }
}

// Places parameters in the plane z = 0 exactly as addLoop places the boundary, so interior and
// boundary points are coplanar and areas in the plane equal areas in space.
Point flat(const UV& q)
{
    return {q.u, q.v, 0.0};
}

TEST(NativeParameterRemesh, SpacingNearAShortBoundaryEdge)
{
    const double s = 1.0;
    ParameterPatch strip;
    std::vector<Point> points;
    addLoop(strip, points, {{0, 0}, {0.1 * s, 0}, {0.1 * s, 10 * s}, {0, 10 * s}});
    const auto segments = spacingSegments(strip, s);
    // The sides are ten spacings long and give no segments. Only the ends, a tenth of the spacing
    // long, ask for anything finer.
    ASSERT_EQ(segments.size(), 2u);  // the two short ends
    for (const double x : {0.0, 0.5, 1.0, 2.0, 4.0}) {
        // Straight below the middle of the lower end, so the distance to that segment is exactly
        // x; the upper end is ten further away and cannot give the smaller value.
        const UV q{0.05 * s, -x};
        // The spacing starts at 0.08 on the short edge and grows by 0.35 per unit of distance
        // until the global spacing caps it: 0.43 at x = 1, 0.78 at x = 2, and at x = 4 the 1.48 is
        // cut to 1.
        EXPECT_NEAR(parameterSpacing(q, s, {}, segments), std::min(s, 0.08 * s + 0.35 * x), 1e-15)
            << x;
    }
    // A spacing function above the global spacing leaves the global spacing.
    EXPECT_EQ(parameterSpacing({0.05, 5.0}, s, [](const UV&) { return 7.0; }, segments), s);
}

// The filed lookups against a test of every edge and segment: a jagged ring with horizontal
// edges, queried at random points, at its corners and on the lines through them.
TEST(NativeParameterRemesh, FiledLookupsMatchTestingEveryItem)
{
    ParameterPatch ring;
    std::vector<Point> points;
    std::vector<UV> outer, inner;
    for (int k = 0; k < 48; ++k) {
        const double a = 0.1308996938995747 * k;  // 2 pi / 48
        const double r = k % 3 == 0 ? 3.0 : (k % 3 == 1 ? 2.2 : 2.6);
        // Rounding v to quarters puts many corners on common horizontal lines and makes some edges
        // horizontal: corners 16 and 17 have v of about 1.905 and 2.063, and both land on 2.0.
        // Those are the cases where a ray crossing count is easiest to get wrong.
        outer.push_back({r * std::cos(a), std::round(4 * r * std::sin(a)) / 4});
    }
    // Seven steps of -0.9 radians run clockwise, against the outer ring. The last corner is at
    // -5.4, so the closing edge spans the remaining 0.88 and is about as long as the others.
    for (int k = 0; k < 7; ++k)
        inner.push_back({0.8 * std::cos(-0.9 * k), 0.8 * std::sin(-0.9 * k)});
    addLoop(ring, points, outer);
    addLoop(ring, points, inner);
    std::vector<PlanarEdge> edges(ring.edges.begin(), ring.edges.end());
    RayCrossings crossings;
    crossings.build(edges, ring.points);
    const auto segments = spacingSegments(ring, 1.5);
    // The comparison with the grid says little if there is hardly anything to file, so the test
    // stops here unless the ring yields plenty of segments.
    ASSERT_GT(segments.size(), 20u);
    SegmentGrid grid;
    grid.build(segments, 0.4);
    // Varies from 0.6 to 1.4 over the random queries, below the global spacing of 1.5, so the
    // field, the segments and their minimum all matter to the result.
    const auto field = [](const UV& q) { return 1.0 + 0.1 * q.u; };

    std::vector<UV> queries = ring.points;
    std::mt19937_64 generator(3);
    std::uniform_real_distribution<double> unit(-4, 4);
    for (int i = 0; i < 3000; ++i)
        queries.push_back({unit(generator), unit(generator)});
    // Each query shares its v exactly with a corner, so its ray runs through that corner, or along
    // an edge where the edge is horizontal.
    for (const UV& p : ring.points)
        queries.push_back({unit(generator), p.v});
    // A NaN u fails the comparison with every crossing, and the infinite v of the next query is on
    // the same side of both ends of every edge. The reference loop calls both outside, and the
    // filed lookup must agree.
    queries.push_back({std::nan(""), 0.0});
    queries.push_back({0.0, std::numeric_limits<double>::infinity()});
    for (const UV& q : queries) {
        bool in = false;
        for (const auto& [i, j] : edges) {
            const UV& p = ring.points[std::size_t(i)];
            const UV& r = ring.points[std::size_t(j)];
            // An edge counts when exactly one of its ends lies strictly above q.v. An edge from v
            // = 0 to v = 1 is therefore crossed at 0 but not at 1, so a corner where the ring
            // passes on upwards counts once. A horizontal edge never passes this test, which also
            // keeps the division below from dividing by zero.
            if ((q.v < r.v) != (q.v < p.v) &&
                q.u < p.u + (q.v - p.v) * (r.u - p.u) / (r.v - p.v))
                in = !in;
        }
        EXPECT_EQ(crossings.inside(q), in) << q.u << " " << q.v;
        const double expected = parameterSpacing(q, 1.5, field, segments);
        const double found = grid.spacingAt(q, 1.5, field);
        // The values must be equal exactly, not nearly. The second half is needed because NaN
        // never equals itself, and the query with a NaN coordinate may give NaN on both sides.
        EXPECT_TRUE(found == expected || (std::isnan(found) && std::isnan(expected)))
            << q.u << " " << q.v;
    }
}

TEST(NativeParameterRemesh, TriangleTableMakesEachOrderedTriangleOnce)
{
    // The same corners in another order are another triangle; the table grows past its first
    // size many times over and keeps every value.
    TriangleTable<int> table;
    int made = 0;
    std::map<PlanarTriangle, int> expected;
    std::mt19937 generator(3);
    std::uniform_int_distribution<std::int32_t> corner(0, 40);
    for (int round = 0; round < 2; ++round) {
        // Each round draws from a fresh copy of the same generator state, so the second round
        // repeats the first one's triangles in order and must find them all without making any.
        std::mt19937 again = generator;
        for (int i = 0; i < 3000; ++i) {
            const PlanarTriangle tri{corner(again), corner(again), corner(again)};
            const int before = made;
            // The counter doubles as the value, so each distinct triangle gets its own number. A
            // lookup that returned another triangle's entry would show as a wrong value, and a
            // needless call of the maker as a raised count.
            const int value = table.of(tri, [&] { return ++made; });
            // try_emplace keeps the value of the first time and reports whether the triangle is
            // new, which is what the table is held to in the two checks below.
            const auto [it, added] = expected.try_emplace(tri, value);
            EXPECT_EQ(value, it->second) << round << " " << i;
            EXPECT_EQ(made > before, added) << round << " " << i;
        }
    }
    EXPECT_EQ(std::size_t(made), expected.size());
    // With 41 choices for each corner there are 68921 ordered triangles, so 3000 draws seldom
    // repeat and the table has to hold well over a thousand entries.
    EXPECT_GT(expected.size(), 1000u);
}

TEST(NativeParameterRemesh, TrianglesSquaresAndRings)
{
    const double s = 1.0;
    {
        ParameterPatch triangle;
        std::vector<Point> points;
        // An equilateral triangle with sides of one spacing needs no inner point, so a budget of
        // 3, already used up by the corners, must be enough.
        addLoop(triangle, points, {{0, 0}, {s, 0}, {0.5 * s, std::sqrt(3.0) / 2 * s}});
        const auto out =
            remeshParameterPatch(triangle, flat, s, 2, 5, points, 3, nullptr, {});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(points.size(), 3u);
        // Counterclockwise: a rotation of (0, 1, 2).
        const auto& v = out[0].v;
        // Adding 3 keeps the remainder non-negative. For the rotation (2, 0, 1) the first step is
        // (0 - 2 + 3) % 3 = 1, while the reversed (0, 2, 1) gives 2 and fails.
        EXPECT_EQ((v[1] - v[0] + 3) % 3, 1);
        EXPECT_EQ((v[2] - v[1] + 3) % 3, 1);
        EXPECT_EQ(out[0].patch, 2);
        EXPECT_EQ(out[0].face, 5);
    }
    {
        ParameterPatch square;
        std::vector<Point> points;
        addLoop(square, points, {{0, 0}, {4 * s, 0}, {4 * s, 4 * s}, {0, 4 * s}});
        const auto out = remeshParameterPatch(square, flat, s, 0, 0, points, 1000, nullptr, {});
        EXPECT_GT(points.size(), 4u);
        EXPECT_NEAR(patchArea(out, points), 16 * s * s, 1e-12);
        // Counts how many triangles use each edge, with the smaller vertex first so that both
        // directions fall on one key.
        std::map<std::pair<int, int>, int> uses;
        for (const Triangle& t : out) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(t.v[std::size_t(k)], std::int32_t(points.size()));
                // std::minmax returns a pair of references. It is turned into the map's key within
                // this same expression, while any temporaries are still alive; keeping the pair
                // itself for later would leave references dangling.
                ++uses[std::minmax(t.v[std::size_t(k)], t.v[std::size_t((k + 1) % 3)])];
            }
        }
        // The loop was added to an empty point list, so its corners are points 0 to 3. Each side
        // must survive unsplit and belong to one triangle only; a missing side reads as 0 here,
        // because operator[] creates the entry.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ((uses[std::minmax(k, (k + 1) % 4)]), 1) << k;
        // The same input gives the same output.
        std::vector<Point> again(points.begin(), points.begin() + 4);
        // Starts from the four corners alone, as the first call did, because new points are
        // appended to the list. The triangles are then compared by position, so their order has to
        // repeat as well.
        const auto second = remeshParameterPatch(square, flat, s, 0, 0, again, 1000, nullptr, {});
        ASSERT_EQ(second.size(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(second[i].v, out[i].v);

        std::vector<Point> tight(points.begin(), points.begin() + 4);
        // EXPECT_THROW checks only the type. The inner handler compares the message and throws
        // again, so that the outer check still sees the exception. The four corners already fill
        // the budget of 4, so the first added point goes over it.
        EXPECT_THROW(
            {
                try {
                    remeshParameterPatch(square, flat, s, 0, 0, tight, 4, nullptr, {});
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Native surface point budget exceeded.");
                    throw;
                }
            },
            std::runtime_error);
    }
    {
        ParameterPatch ring;
        std::vector<Point> points;
        addLoop(ring, points, {{0, 0}, {4 * s, 0}, {4 * s, 4 * s}, {0, 4 * s}});
        // The hole runs clockwise, against the outer loop. It takes 4 from the square's 16, which
        // leaves the area of 12 expected below.
        addLoop(ring, points, {{1 * s, 1 * s}, {1 * s, 3 * s}, {3 * s, 3 * s}, {3 * s, 1 * s}});
        const auto out = remeshParameterPatch(ring, flat, s, 0, 0, points, 1000, nullptr, {});
        EXPECT_NEAR(patchArea(out, points), 12 * s * s, 1e-12);
        // The total area does not say where the triangles lie, so each centroid is also tested
        // against the hole.
        for (const Triangle& t : out) {
            double x = 0, y = 0;
            for (std::int32_t v : t.v) {
                x += points[std::size_t(v)].x / 3;
                y += points[std::size_t(v)].y / 3;
            }
            EXPECT_FALSE(x > s && x < 3 * s && y > s && y < 3 * s) << x << " " << y;
        }
    }
    {
        ParameterPatch square;
        std::vector<Point> points;
        addLoop(square, points, {{0, 0}, {4 * s, 0}, {4 * s, 4 * s}, {0, 4 * s}});
        const auto nan = [](const UV&) { return Point{std::nan(""), 0, 0}; };
        try {
            remeshParameterPatch(square, nan, s, 0, 0, points, 1000, nullptr, {});
            // Reached only when nothing was thrown. Without it the handler would simply be skipped
            // and the test would pass.
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Surface parametrization returned a non-finite point.");
        }
    }
}

TEST(NativeSurfaceRefinement, MarkedEdgesAndSplitOrder)
{
    const double s = 0.1;
    const double L = s * 1.0000000001;
    for (const bool longer : {false, true}) {
        Surface surface;
        surface.patches.push_back({"wall", "wall"});
        // The first pass has an edge of exactly L, the second one of the next double above it, so
        // the limit is shown to be strict. The other two edges are about 0.051 long and cannot be
        // marked in either pass.
        const double x = longer ? std::nextafter(L, 1.0) : L;
        surface.points = {{0, 0, 0}, {x, 0, 0}, {x / 2, 0.01, 0}};
        surface.triangles = {{{0, 1, 2}, 0, -2}};
        SelfConstraint self(surface, 0.01, s);
        const BoundarySizeField field({}, {}, s, 0.35);
        const auto marked =
            markSurfaceEdges(surface.triangles, surface.points, self.c, field, false);
        EXPECT_EQ(marked.size(), longer ? 1u : 0u) << longer;
    }

    // Three marked edges: four triangles by successive bisection, in this order.
    std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Triangle> triangles{{{0, 1, 2}, 3, -4}};
    PointKeyIndex keys;
    SurfacePointContext pointContext{keys, points, 100};
    for (std::int32_t i = 0; i < 3; ++i)
        keys.add(pointKeyOf(points[std::size_t(i)]), i);
    Options options;
    Surface input;
    SurfaceRefinementContext context;
    context.adaptation = true;  // no projector: plain midpoints all the same
    context.options = &options;
    context.surface = &input;
    context.triangles = &triangles;
    context.points = &points;
    context.pointContext = &pointContext;
    // The edges are given in ascending order, and the midpoints are numbered in that order: 3 on
    // edge (0, 1), 4 on (0, 2) and 5 on (1, 2).
    refineProjectedSurface(context, std::vector<EdgeKey>{{0, 1}, {0, 2}, {1, 2}});
    ASSERT_EQ(points.size(), 6u);
    const std::int32_t d01 = 3, d02 = 4, d12 = 5;  // ascending edge order
    EXPECT_EQ(points[std::size_t(d01)].x, 0.5);
    EXPECT_EQ(points[std::size_t(d12)].y, 0.5);
    // The order follows from cutting edge (0, 1) first, which gives (2, 0, 3) and (1, 2, 3). The
    // cut at 4 divides the first into (2, 4, 3) and (4, 0, 3), the cut at 5 the second into (1, 5,
    // 3) and (5, 2, 3). Every piece keeps the orientation, patch and face of the original.
    const std::vector<std::array<std::int32_t, 3>> expected{
        {2, d02, d01}, {d02, 0, d01}, {1, d12, d01}, {d12, 2, d01}};
    ASSERT_EQ(triangles.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(triangles[i].v, expected[i]) << i;
        EXPECT_EQ(triangles[i].patch, 3);
        EXPECT_EQ(triangles[i].face, -4);
    }
}

// The marked edges' counted sort against std::sort and std::unique: an empty list, repeats
// given in either order, edges at the first and the last vertex, a run of one vertex longer than
// the others, and a random list with most edges named twice.
TEST(NativeSurfaceRefinement, SortedUniqueEdgeKeysMatchAComparisonSort)
{
    std::vector<std::pair<std::size_t, std::vector<EdgeKey>>> cases{
        {4, {}},
        {4, {{2, 3}, {0, 1}, {2, 3}, {0, 1}, {0, 3}}},
        {6, {{5, 5}, {0, 5}, {0, 1}, {0, 4}, {0, 2}, {0, 4}, {0, 3}, {1, 5}, {0, 1}}},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> vertex(0, 199);
    std::vector<EdgeKey> drawn;
    for (int i = 0; i < 500; ++i) {
        const EdgeKey key = edgeKey(vertex(random), vertex(random));
        drawn.push_back(key);
        // Two keys in three are added a second time, which makes 833 entries from the 500 draws.
        if (i % 3 != 0)
            drawn.push_back(key);
    }
    // Separates the copies that were pushed side by side, so that repeats have to be brought
    // together by the sort.
    std::shuffle(drawn.begin(), drawn.end(), random);
    cases.emplace_back(200, drawn);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        // Bound by reference, and sortUniqueEdgeKeys works in place, so the list for the
        // comparison sort has to be copied before the call.
        auto& [pointCount, keys] = cases[c];
        std::vector<EdgeKey> expected = keys;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        sortUniqueEdgeKeys(keys, pointCount);
        EXPECT_EQ(keys, expected) << "case " << c;
    }
}

TEST(NativeSurfaceRefinement, FlipsStayWithinOneRegionAndImproveShape)
{
    // A thin quadrilateral split along its long diagonal.
    const std::vector<Point> points{{0, 0, 0}, {4, 0, 0}, {2, -0.5, 0}, {2, 0.5, 0}};
    // The diagonal of length 4 could be exchanged for one of length 1 in both passes. In the
    // second its two triangles belong to different patches, so it is a border and has to stay.
    for (const bool samePatch : {true, false}) {
        std::vector<Triangle> triangles{{{0, 2, 1}, 0, -2}, {{0, 1, 3}, samePatch ? 0 : 1, -2}};
        const std::uint64_t flips = flipSurfaceEdges(triangles, points, {}, nullptr, nullptr);
        EXPECT_EQ(flips, samePatch ? 1u : 0u);
        if (samePatch) {
            // After the flip the new diagonal joins vertices 2 and 3, so both triangles must
            // contain both of them.
            for (const Triangle& t : triangles) {
                EXPECT_TRUE(std::find(t.v.begin(), t.v.end(), 2) != t.v.end());
                EXPECT_TRUE(std::find(t.v.begin(), t.v.end(), 3) != t.v.end());
            }
        }
    }
}

// A sphere of radius 1 in latitude-longitude triangles (one curved face): long thin triangles at
// the poles and uneven spacing give the relocation and flip passes work to do.
Surface latitudeSphere(int rings, int segments)
{
    const double pi = std::acos(-1.0);
    Surface s;
    s.patches = {{"sphere", "wall"}};
    s.points.push_back({0, 0, 1});
    // The poles are single points, so the rings in between run from 1 to rings - 1. With 12 rings
    // and 20 segments that makes 2 + 11 * 20 = 222 points.
    for (int i = 1; i < rings; ++i) {
        const double theta = pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * pi * j / segments;
            s.points.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                std::cos(theta)});
        }
    }
    s.points.push_back({0, 0, -1});
    const std::int32_t south = std::int32_t(s.points.size()) - 1;
    // Ring i starts at 1 + (i - 1) * segments, after the north pole. j wraps round, so at(2, 20)
    // with 20 segments is 21, the same vertex as at(2, 0), and the seam needs no doubled points.
    auto at = [&](int i, int j) { return std::int32_t(1 + (i - 1) * segments + j % segments); };
    for (int j = 0; j < segments; ++j) {
        s.triangles.push_back({{0, at(1, j), at(1, j + 1)}, 0, -2});
        // The ring's corners are taken in the opposite order to the north cap, so that these
        // triangles face outwards too.
        s.triangles.push_back({{south, at(rings - 1, j + 1), at(rings - 1, j)}, 0, -2});
        // Each step fills the band between ring i and ring i + 1, so the last i is rings - 2; the
        // caps have already covered the poles.
        for (int i = 1; i + 1 < rings; ++i) {
            s.triangles.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, 0, -2});
            s.triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, 0, -2});
        }
    }
    return s;
}

TEST(NativeSurfaceCollapse, RelocationMemoryGivesTheSameSurfaceAsFreshCalls)
{
    // Relocation, flips and collapses alternate as in the adaptation; a memory carried between
    // the relocation calls must only skip trials that would fail again.
    const Surface sphere = latitudeSphere(12, 20);
    SelfConstraint self(sphere, 0.01, 0.3);
    // Has to run before the passes, which are handed self.c.planes. A sphere offers no planar
    // face, so the list must stay empty.
    prepareSurfaceConstraint(self.c);
    ASSERT_TRUE(self.c.planes.empty());
    struct Run {
        std::vector<Triangle> triangles;
        std::vector<Point> points;
        std::uint64_t moves = 0, flips = 0, collapses = 0;
    };
    auto run = [&](bool remember) {
        Run r{sphere.triangles, sphere.points};
        // Lives across all four rounds, so what it recorded must still hold after the collapses
        // and flips made between two relocations.
        RelocationMemory memory;
        for (int k = 0; k < 4; ++k) {
            r.collapses += collapseShortSurfaceEdges(r.triangles, r.points, 0.3, {}, &self.c,
                                                     &self.c.planes, nullptr);
            r.moves += relocateSurfaceVertices(r.triangles, r.points, self.c, {}, &self.c.planes,
                                               nullptr, remember ? &memory : nullptr);
            r.flips += flipSurfaceEdges(r.triangles, r.points, {}, &self.c, &self.c.planes);
        }
        return r;
    };
    const Run fresh = run(false);
    const Run remembered = run(true);
    // If no vertex moved, the two runs would agree whatever the memory did; these two checks make
    // sure there was something to remember and something to disturb it.
    EXPECT_GT(fresh.moves, 0u);
    EXPECT_GT(fresh.flips + fresh.collapses, 0u);
    EXPECT_EQ(remembered.moves, fresh.moves);
    EXPECT_EQ(remembered.flips, fresh.flips);
    EXPECT_EQ(remembered.collapses, fresh.collapses);
    ASSERT_EQ(remembered.points.size(), fresh.points.size());
    // Coordinates are compared exactly and in order, since a skipped trial must not change even
    // the last bit of a later move.
    for (std::size_t i = 0; i < fresh.points.size(); ++i) {
        EXPECT_EQ(remembered.points[i].x, fresh.points[i].x) << i;
        EXPECT_EQ(remembered.points[i].y, fresh.points[i].y) << i;
        EXPECT_EQ(remembered.points[i].z, fresh.points[i].z) << i;
    }
    ASSERT_EQ(remembered.triangles.size(), fresh.triangles.size());
    for (std::size_t i = 0; i < fresh.triangles.size(); ++i)
        EXPECT_EQ(remembered.triangles[i].v, fresh.triangles[i].v) << i;
}

// The adaptation's order over `surface`: marking, splitting, flips and collapses (with
// compaction) until nothing is marked, then collapses, relocation and flips. Marking, flip and
// collapse sweeps that judge again only what the passes since have touched must give what full
// sweeps give.
// Returns the planar faces found and the moves, flips and collapses made.
std::array<std::uint64_t, 4> expectSweepsMatchFullSweeps(const Surface& surface, double tolerance,
                                                         double spacing, std::size_t rounds)
{
    SelfConstraint self(surface, tolerance, spacing);
    prepareSurfaceConstraint(self.c);
    const BoundarySizeField field({}, {}, spacing, 0.35);
    struct Run {
        std::vector<Triangle> triangles;
        std::vector<Point> points;
        std::vector<std::vector<EdgeKey>> marks;
        std::uint64_t moves = 0, flips = 0, collapses = 0;
    };
    auto run = [&](bool sweeps) {
        Run r{surface.triangles, surface.points, {}};
        PointKeyIndex keys;
        keys.clear(r.points.size());
        for (std::size_t i = 0; i < r.points.size(); ++i)
            keys.add(pointKeyOf(r.points[i]), std::int32_t(i));
        SurfacePointContext pointContext{keys, r.points, 100000};
        Options options;
        Surface input;
        SurfaceRefinementContext context;
        context.adaptation = true;
        context.options = &options;
        context.surface = &input;
        context.triangles = &r.triangles;
        context.points = &r.points;
        context.pointContext = &pointContext;
        SurfaceChanges changes(r.points.size());
        // Each kind of pass has its own view of the one shared record of changes, so a vertex that
        // marking has judged again is still due for flipping and collapsing.
        SweepChanges marking{changes}, flipping{changes}, collapsing{changes};
        // Null pointers ask the same functions for full sweeps, so both runs go through identical
        // code here and differ only in what is judged again.
        SurfaceChanges* touched = sweeps ? &changes : nullptr;
        SweepChanges* marks = sweeps ? &marking : nullptr;
        SweepChanges* flips = sweeps ? &flipping : nullptr;
        SweepChanges* collapses = sweeps ? &collapsing : nullptr;
        auto collapse = [&] {
            const std::uint64_t n = collapseShortSurfaceEdges(
                r.triangles, r.points, spacing, {}, &self.c, &self.c.planes, &field, collapses);
            r.collapses += n;
            return n;
        };
        r.flips += flipSurfaceEdges(r.triangles, r.points, {}, &self.c, &self.c.planes, flips);
        for (int iteration = 0; iteration < 8; ++iteration) {
            // The empty list that ends the loop is recorded as well, so the number of lists
            // includes the final round in which nothing was marked.
            r.marks.push_back(
                markSurfaceEdges(r.triangles, r.points, self.c, field, false, marks));
            if (r.marks.back().empty())
                break;
            refineProjectedSurface(context, r.marks.back(), touched);
            r.flips += flipSurfaceEdges(r.triangles, r.points, {}, &self.c, &self.c.planes, flips);
            if (collapse() > 0) {
                std::vector<std::int32_t> remap;
                CompactionContext compaction{remap, r.points, r.triangles, keys};
                compactSurfacePoints(compaction);
                // Compaction gives the remaining vertices new numbers. The record of changes must
                // follow through the remap, or its entries would refer to the wrong vertices in
                // the next sweep.
                if (sweeps)
                    changes.renumber(remap, r.points.size(), r.triangles);
            }
        }
        // Used by both runs, so that a difference between them can come only from the sweeps.
        RelocationMemory memory;
        for (int k = 0; k < 4; ++k) {
            collapse();
            // Relocation is not given the record of changes, so the state before it is copied and
            // touchChanged works out the difference afterwards. Without this the next flip sweep
            // would not hear of the moved vertices.
            const std::vector<Point> pointsBefore = r.points;
            const std::vector<Triangle> trianglesBefore = r.triangles;
            r.moves += relocateSurfaceVertices(r.triangles, r.points, self.c, {}, &self.c.planes,
                                               &field, &memory);
            if (sweeps)
                changes.touchChanged(pointsBefore, trianglesBefore, r.points, r.triangles);
            r.flips += flipSurfaceEdges(r.triangles, r.points, {}, &self.c, &self.c.planes, flips);
        }
        return r;
    };
    const Run full = run(false);
    const Run swept = run(true);
    EXPECT_GE(full.marks.size(), rounds);
    EXPECT_EQ(swept.marks, full.marks);
    EXPECT_EQ(swept.moves, full.moves);
    EXPECT_EQ(swept.flips, full.flips);
    EXPECT_EQ(swept.collapses, full.collapses);
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // A wrong size is therefore only reported, and the loops stop at the shorter list to stay in
    // range.
    EXPECT_EQ(swept.points.size(), full.points.size());
    for (std::size_t i = 0; i < std::min(full.points.size(), swept.points.size()); ++i) {
        EXPECT_EQ(swept.points[i].x, full.points[i].x) << i;
        EXPECT_EQ(swept.points[i].y, full.points[i].y) << i;
        EXPECT_EQ(swept.points[i].z, full.points[i].z) << i;
    }
    EXPECT_EQ(swept.triangles.size(), full.triangles.size());
    for (std::size_t i = 0; i < std::min(full.triangles.size(), swept.triangles.size()); ++i)
        EXPECT_EQ(swept.triangles[i].v, full.triangles[i].v) << i;
    return {self.c.planes.size(), full.moves, full.flips, full.collapses};
}

TEST(NativeSurfaceRefinement, SweepsOverTouchedVerticesMatchFullSweeps)
{
    // Jittered corners leave uneven triangles of one curved face for every pass in every round;
    // a box's planar faces are split only along their shared edges.
    Surface sphere = latitudeSphere(16, 24);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    for (Point& p : sphere.points) {
        p = {p.x + jitter(random), p.y + jitter(random), p.z + jitter(random)};
        // Brings the jittered point back to radius 1, so the surface is uneven along the sphere
        // but its vertices still lie on it.
        p = geometry::scale(p, 1.0 / geometry::magnitude(p));
    }
    const auto curved = expectSweepsMatchFullSweeps(sphere, 0.005, 0.12, 5);
    EXPECT_EQ(curved[0], 0u);
    EXPECT_GT(curved[1], 0u);
    EXPECT_GT(curved[2], 0u);
    EXPECT_GT(curved[3], 0u);

    Surface box;
    box.patches = {{"box", "wall"}};
    box.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::array<std::array<std::int32_t, 3>, 12> corners{{{0, 2, 1}, {0, 3, 2},
                                                               {4, 5, 6}, {4, 6, 7},
                                                               {0, 1, 5}, {0, 5, 4},
                                                               {3, 7, 6}, {3, 6, 2},
                                                               {0, 4, 7}, {0, 7, 3},
                                                               {1, 2, 6}, {1, 6, 5}}};
    // The corners list two triangles for each side of the box, so k / 2 numbers the sides and the
    // faces run from -2 to -7.
    for (std::size_t k = 0; k < corners.size(); ++k)
        box.triangles.push_back({corners[k], 0, -2 - std::int32_t(k / 2)});
    EXPECT_EQ(expectSweepsMatchFullSweeps(box, 0.005, 0.12, 5)[0], 6u);
}

// A hexagonal fan of radius 1 around vertex 0 (at the origin, lifted by centreLift) whose
// first spoke ends at `spoke` on the x axis, lifted by spokeLift.
Surface hexagonFan(double spoke, double centreLift, double spokeLift)
{
    const double pi = std::acos(-1.0);
    Surface s;
    s.points = {{0, 0, centreLift}, {spoke, 0, spokeLift}};
    // Vertex 1 is the spoke's end on the x axis, so the other rim vertices, 2 to 6, follow at 60
    // to 300 degrees. The last triangle wraps round to (0, 6, 1).
    for (int i = 1; i < 6; ++i)
        s.points.push_back({std::cos(i * pi / 3), std::sin(i * pi / 3), 0.0});
    for (std::int32_t i = 0; i < 6; ++i)
        s.triangles.push_back({{0, 1 + i, 1 + (i + 1) % 6}, 0, -2});
    return s;
}

TEST(NativeSurfaceCollapse, ShortEdgesOfFlatFansWithoutAConstraint)
{
    // Without a constraint only a flat fan gives up its short edge; lifting the centre or the
    // short spoke's end keeps it.
    struct Case {
        double centreLift, spokeLift;
        std::uint64_t collapses;
    };
    // The spoke of 0.1 is far below the limit of 0.45 * 1.2 = 0.54, while the other edges are
    // about 0.95 or longer. Only the lift can therefore make the difference.
    for (const Case& k : {Case{0.0, 0.0, 1}, Case{0.01, 0.0, 0}, Case{0.0, 0.01, 0}}) {
        Surface s = hexagonFan(0.1, k.centreLift, k.spokeLift);
        const std::uint64_t n =
            collapseShortSurfaceEdges(s.triangles, s.points, 1.2, {}, nullptr, nullptr, nullptr);
        EXPECT_EQ(n, k.collapses) << k.centreLift << " " << k.spokeLift;
        // A collapse removes the two triangles that share the edge, leaving 4 of the 6.
        EXPECT_EQ(s.triangles.size(), k.collapses ? 4u : 6u);
    }
}

TEST(NativeSurfaceCollapse, SpokesJustInsideAndOutsideTheCollapseLength)
{
    // An edge is short below 0.45 of the spacing (0.9 here), however close to it.
    for (const double spoke : {0.9 * (1 - 1e-9), 0.9 * (1 - 1e-15), 0.9, 0.9 * (1 + 1e-15),
                               0.9 * (1 + 1e-9)}) {
        Surface s = hexagonFan(spoke, 0.0, 0.0);
        // Computed in doubles as the product, because the middle lengths differ from the limit by
        // only a few units in the last place. At 0.9 itself the two are equal, so the edge does
        // not count as short.
        const bool shorter = spoke < 0.45 * 2.0;
        EXPECT_EQ(collapseShortSurfaceEdges(s.triangles, s.points, 2.0, {}, nullptr, nullptr,
                                            nullptr),
                  shorter ? 1u : 0u)
            << spoke;
    }
}

TEST(NativeSurfaceCollapse, ALinkThroughTheUndersideKeepsTheEdge)
{
    // The flat fan closed underneath, by a cone or by a fan from the short spoke's end: the
    // latter joins that end to every rim vertex, so its edge with the centre has more than the
    // two common neighbours a collapse may leave.
    for (const bool pinched : {false, true}) {
        Surface s = hexagonFan(0.1, 0.0, 0.0);
        if (pinched) {
            // Four triangles from vertex 1 close the underside, so vertices 2 to 6 are all
            // neighbours of both 0 and 1: five common ones.
            for (std::int32_t i = 2; i < 6; ++i)
                s.triangles.push_back({{1, i + 1, i}, 0, -2});
        } else {
            // The fan has points 0 to 6, so the tip becomes 7. It is joined to the rim but not to
            // the centre, and vertices 0 and 1 share only 2 and 6.
            s.points.push_back({0, 0, -1});
            for (std::int32_t i = 0; i < 6; ++i)
                s.triangles.push_back({{7, 1 + (i + 1) % 6, 1 + i}, 0, -2});
        }
        EXPECT_EQ(collapseShortSurfaceEdges(s.triangles, s.points, 2.0, {}, nullptr, nullptr,
                                            nullptr),
                  pinched ? 0u : 1u)
            << pinched;
    }
}

TEST(NativeSurfaceCollapse, FeatureVerticesAlongAStraightCrease)
{
    const double pi = std::acos(-1.0);
    struct Case {
        double near;
        double far;
        double angle;  // degrees at the vertex
        bool collapses;
    };
    // With far at 0.6 on a straight crease, near at 0.5 and 0.55 collapses but 0.6 does not. At
    // equal lengths, 151 degrees collapses and 149 does not.
    const Case cases[] = {{0.5, 0.6, 180, true},
                          {0.6, 0.6, 180, false},
                          {0.5, 0.5, 149, false},
                          {0.5, 0.5, 151, true},
                          {0.55, 0.6, 180, true}};
    for (const Case& k : cases) {
        const double t = k.angle * pi / 180;
        Surface s;
        s.patches = {{"a", "wall"}, {"b", "wall"}};
        // u, w1 (near), w2 (far), apex of the flat region, apex of the upright region.
        s.points = {{0, 0, 0},
                    {-k.near, 0, 0},
                    {-k.far * std::cos(t), k.far * std::sin(t), 0},
                    {0, -1, 0},
                    {0, 0, 1}};
        // Both patches meet along the edges from vertex 0 to 1 and from 0 to 2, which makes these
        // the crease and vertex 0 the one that may go. At 180 degrees vertex 2 lies at (far, 0,
        // 0), straight on from vertex 1.
        s.triangles = {{{1, 0, 3}, 0, -2}, {{0, 2, 3}, 0, -2}, {{0, 1, 4}, 1, -3},
                       {{2, 0, 4}, 1, -3}};
        SelfConstraint self(s, 1.0, 1.0);
        std::vector<Triangle> triangles = s.triangles;
        std::vector<Point> points = s.points;
        const std::uint64_t n = collapseFeatureVertices(triangles, points, self.c, {}, nullptr);
        EXPECT_EQ(n, k.collapses ? 1u : 0u) << k.near << " " << k.far << " " << k.angle;
        if (k.collapses) {
            // The two triangles on the near edge vanish. The other two take vertex 1 in place of
            // 0, so the vertex is merged into its nearer neighbour along the crease.
            ASSERT_EQ(triangles.size(), 2u);
            for (const Triangle& tri : triangles) {
                EXPECT_TRUE(std::find(tri.v.begin(), tri.v.end(), 0) == tri.v.end());
                EXPECT_TRUE(std::find(tri.v.begin(), tri.v.end(), 1) != tri.v.end());
            }
        } else {
            EXPECT_EQ(triangles.size(), 4u);
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
