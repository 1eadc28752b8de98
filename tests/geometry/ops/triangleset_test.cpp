/*
 * Exercises the triangle set built from a mesh with face regions, the classification of points
 * against such a set, and the splitting of a polygon by a plane, which needs no set. Small meshes
 * with known layouts go through buildTriangleSet, and its tree, bounds and region data are then
 * read directly. Tree queries are compared with plain loops over the same triangleBounds, or with
 * a second kind of query on the same tree. Random meshes come from fixed seeds, so a reported
 * index can be reproduced by running again.
 */
#include "geometry/ops/classify.h"
#include "geometry/ops/polygonsplit.h"
#include "geometry/ops/triangleset.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// n separate small triangles along x, one region.
SolidMesh strip(int n)
{
    // Triangle i spans x from 2i to 2i + 1, which leaves a gap of 1 before the next one, so no two
    // bounds touch. With n = 0 the mesh stays empty.
    SolidMesh m;
    for (int i = 0; i < n; ++i) {
        const double x = 2.0 * i;
        // Read before the vertices are added, so that b, b + 1 and b + 2 name this triangle's own
        // corners; triangles share no vertices.
        const std::uint64_t b = m.vertices.size();
        m.vertices.insert(m.vertices.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        m.triangles.push_back({b, b + 1, b + 2});
        m.face_index.push_back(0);
    }
    return m;
}

// count small slanted triangles at random corners in [-1, 1]^3: edges (s r, s, t) and
// (u, s r, s) from the corner, r random in [-1, 1].
SolidMesh scatteredTriangles(std::mt19937& random, int count, double s, double t, double u)
{
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    SolidMesh m;
    for (int i = 0; i < count; ++i) {
        // Values inside braces are evaluated from left to right, so the order in which the
        // generator is used is fixed and a seed gives the same mesh on each run.
        const Point3 c{coordinate(random), coordinate(random), coordinate(random)};
        const std::uint64_t b = m.vertices.size();
        m.vertices.push_back(c);
        m.vertices.push_back(add(c, {s * coordinate(random), s, t}));
        m.vertices.push_back(add(c, {u, s * coordinate(random), s}));
        m.triangles.push_back({b, b + 1, b + 2});
        m.face_index.push_back(0);
    }
    return m;
}

}  // namespace

// Eight triangles still fit in the root, while a ninth forces one split and so three nodes. A leaf
// is recognised by left being -1, and an empty mesh gives no nodes at all, which a query must
// survive.
TEST(TriangleSet, TreeLeavesHoldAtMostEightTriangles)
{
    const auto empty = buildTriangleSet(strip(0), 1, {}, false, 1e-9);
    EXPECT_TRUE(empty->tree.nodes.empty());
    EXPECT_TRUE(empty->tree.queryBox(boxOf({-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}), 0).empty());

    const auto eight = buildTriangleSet(strip(8), 1, {}, false, 1e-9);
    ASSERT_EQ(eight->tree.nodes.size(), 1u);
    EXPECT_EQ(eight->tree.nodes[0].left, -1);

    const auto nine = buildTriangleSet(strip(9), 1, {}, false, 1e-9);
    ASSERT_EQ(nine->tree.nodes.size(), 3u);
    const auto& root = nine->tree.nodes[0];
    // A node covers the half-open range from first to last, so the root of nine items is 0 to 9.
    EXPECT_EQ(root.first, 0u);
    EXPECT_EQ(root.last, 9u);
    for (int child : {root.left, root.right}) {
        // ASSERT rather than EXPECT, because the child number is used as an index on the next
        // line. Index 0 is the root, so a valid child is greater than 0.
        ASSERT_GT(child, 0);
        EXPECT_EQ(nine->tree.nodes[child].left, -1);
    }
    // The split is at the median along x: the lower four triangles go left.
    const auto& left = nine->tree.nodes[root.left];
    // 9 / 2 = 4 items go left. They are triangles 0 to 3, which end at x = 7, while triangle 4
    // begins at x = 8, hence the strict comparison of the bounds below.
    EXPECT_EQ(left.last - left.first, 4u);
    EXPECT_LT(left.bounds.max.x, nine->tree.nodes[root.right].bounds.min.x);
}

TEST(TriangleSet, BoxAndRayQueriesMatchBruteForce)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const SolidMesh m = scatteredTriangles(random, 500, 0.05, 0.01, 0.02);
    const auto set = buildTriangleSet(m, 1, {}, false, 1e-9);
    for (int q = 0; q < 50; ++q) {
        const Point3 lo{coordinate(random), coordinate(random), coordinate(random)};
        // The box always extends upwards from lo, so its minimum and maximum corners are in order
        // whatever lo was drawn.
        const Bounds box = boxOf(lo, add(lo, {0.3, 0.2, 0.25}));
        std::vector<std::uint64_t> expected;
        for (std::uint64_t i = 0; i < set->triangleBounds.size(); ++i) {
            const Bounds& b = set->triangleBounds[i];
            // The same overlap rule as the tree's, written out: the box grows by the margin 0.01
            // on each side and touching counts. Indices are collected in ascending order, which is
            // why the sorted query is the one to compare with.
            if (b.min.x <= box.max.x + 0.01 && b.max.x >= box.min.x - 0.01 &&
                b.min.y <= box.max.y + 0.01 && b.max.y >= box.min.y - 0.01 &&
                b.min.z <= box.max.z + 0.01 && b.max.z >= box.min.z - 0.01)
                expected.push_back(i);
        }
        EXPECT_EQ(set->tree.queryBoxSorted(box, 0.01), expected);

        // Rays: the visited items are exactly those whose grown bounds the half-line meets,
        // judged here by sampling the ray densely enough for boxes of this size.
        const Point3 d{coordinate(random), coordinate(random), coordinate(random)};
        std::vector<std::uint64_t> visited;
        set->tree.traverseRay(lo, d, 0.0, [&](std::uint64_t i) { visited.push_back(i); });
        std::sort(visited.begin(), visited.end());
        for (std::uint64_t i : visited) {
            const Bounds& b = set->triangleBounds[i];
            bool hit = false;
            // Components of d are at most 1 in size, so a step of 1e-4 moves the sample by no more
            // than 1e-4 along an axis. The slack of 1e-3 on the bounds is ten times that, so
            // sampling cannot jump over a thin box.
            for (double s = 0; s < 5 && !hit; s += 1e-4) {
                const Point3 p = add(lo, scale(d, s));
                hit = p.x >= b.min.x - 1e-3 && p.x <= b.max.x + 1e-3 && p.y >= b.min.y - 1e-3 &&
                      p.y <= b.max.y + 1e-3 && p.z >= b.min.z - 1e-3 && p.z <= b.max.z + 1e-3;
            }
            EXPECT_TRUE(hit) << i;
        }
    }
}

// Rays cast together are walked through the tree in packets of nearby origins; each must still
// visit exactly the items, in the order, that it visits when cast alone, also where origins
// crowd together, lie on item boxes or are not finite.
TEST(TriangleSet, RaysCastTogetherVisitWhatEachVisitsAlone)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const SolidMesh m = scatteredTriangles(random, 3000, 0.15, 0.05, 0.1);
    const auto set = buildTriangleSet(m, 1, {}, false, 1e-9);
    std::vector<Point3> origins;
    for (int cluster = 0; cluster < 12; ++cluster) {
        const Point3 c{coordinate(random), coordinate(random), coordinate(random)};
        // Clusters cycle through three spreads: 1e-3 for origins that nearly coincide, 0.02 for
        // close ones and 0.3 for loose ones. Packets therefore form from both tight and wide
        // groups.
        const double spread = cluster % 3 == 0 ? 1e-3 : cluster % 3 == 1 ? 0.02 : 0.3;
        for (int k = 0; k < 25; ++k)
            origins.push_back(add(c, scale({coordinate(random), coordinate(random),
                                             coordinate(random)},
                                            spread)));
    }
    // Origins exactly on a corner of an item's bounds, where the comparison with the box is an
    // equality. The largest index is 9 * 97 = 873, well inside the 3000 triangles.
    for (int k = 0; k < 10; ++k)
        origins.push_back(set->triangleBounds[static_cast<std::size_t>(k * 97)].min);
    // A NaN origin compares false with everything, so it must neither change its own result nor
    // disturb the rays that travel with it. With it there are 12 * 25 + 10 + 1 = 311 origins.
    origins.push_back({std::nan(""), 0, 0});
    // One general direction, one parallel to an axis with two zero components, and one whose y
    // component is nearly but not exactly zero.
    for (const Point3& d : {Point3{0.872431, 0.391273, 0.293731}, Point3{0, 0, 1},
                            Point3{-0.3, 1e-40, 0.5}}) {
        for (double margin : {0.0, 1e-9, 0.01}) {
            // Fresh lists for each direction and margin. The callback receives the position r of
            // the ray in origins, so visits of interleaved rays are sorted out by ray while each
            // list keeps its visiting order.
            std::vector<std::vector<std::uint64_t>> together(origins.size());
            set->tree.traverseRays(origins.data(), origins.size(), d, margin,
                                   [&](std::size_t r, std::uint64_t i) {
                                       together[r].push_back(i);
                                   });
            std::size_t visits = 0;
            for (std::size_t r = 0; r < origins.size(); ++r) {
                std::vector<std::uint64_t> alone;
                set->tree.traverseRay(origins[r], d, margin,
                                      [&](std::uint64_t i) { alone.push_back(i); });
                // The lists are compared unsorted on purpose: a change in visiting order fails
                // here even when the set of items is the same.
                EXPECT_EQ(together[r], alone) << r;
                visits += alone.size();
            }
            // Equal lists prove nothing if all are empty, so more than 5 * 311 = 1555 visits are
            // required for each combination.
            EXPECT_GT(visits, 5 * origins.size());
        }
    }
}

// Large sets take another sorting path than small ones: the split must still halve every node
// along an axis, also with many equal centres and with coordinates on both sides of zero
// (including -0).
TEST(TriangleSet, LargeTreesSplitEveryNodeAtTheMedian)
{
    SolidMesh m;
    for (int i = 0; i < 3000; ++i) {
        // Centres on a coarse lattice around the origin: many triangles share each coordinate.
        // Every fourth triangle stands in the plane x = 0 or x = -0.
        const double x = i % 4 == 0 ? (i % 8 == 0 ? -0.0 : 0.0) : (i % 17 - 8) * 0.25;
        const double y = (i / 17 % 13 - 6) * 0.5;
        const double z = (i % 5 - 2) * 0.3;
        const std::uint64_t b = m.vertices.size();
        // These triangles have all three corners at the same x, so their bounds have no thickness
        // there and the sum of minimum and maximum stays a zero. The others extend 0.1 to both
        // sides of x.
        if (i % 4 == 0)
            m.vertices.insert(m.vertices.end(),
                              {{x, y - 0.1, z - 0.1}, {x, y + 0.1, z}, {x, y, z + 0.1}});
        else
            m.vertices.insert(m.vertices.end(),
                              {{x - 0.1, y - 0.1, z - 0.1}, {x + 0.1, y, z}, {x, y + 0.1, z + 0.1}});
        m.triangles.push_back({b, b + 1, b + 2});
        m.face_index.push_back(0);
    }
    const auto set = buildTriangleSet(m, 1, {}, false, 1e-9);
    const auto& tree = set->tree;
    // The tree refers to triangles through order. Sorted, it must read 0, 1, 2 and so on, which
    // shows that splitting has neither repeated an item nor left a gap.
    std::vector<std::uint64_t> items(tree.order.begin(), tree.order.end());
    std::sort(items.begin(), items.end());
    for (std::uint64_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i], i);

    // Returns minimum plus maximum, twice the real centre. Halving is not needed because the
    // values are only compared with each other.
    auto centre = [&](std::uint64_t item, int axis) {
        const Bounds& b = set->triangleBounds[item];
        return axis == 0 ? b.min.x + b.max.x : axis == 1 ? b.min.y + b.max.y : b.min.z + b.max.z;
    };
    for (const auto& node : tree.nodes) {
        if (node.left < 0) {
            EXPECT_LE(node.last - node.first, 8u);
            continue;
        }
        const auto& left = tree.nodes[static_cast<std::size_t>(node.left)];
        const auto& right = tree.nodes[static_cast<std::size_t>(node.right)];
        // The children must divide the parent's range without gap or overlap, left part first.
        // These are ASSERTs because the loops below read order through the ranges.
        ASSERT_EQ(left.first, node.first);
        ASSERT_EQ(left.last, right.first);
        ASSERT_EQ(right.last, node.last);
        // Integer division puts the odd item on the right: 3000 splits into 1500 and 1500, and
        // further down 375 splits into 187 and 188.
        EXPECT_EQ(left.last - left.first, (node.last - node.first) / 2);
        // The axis of the split is not read from the node; it is enough that one of the three
        // separates the halves. The comparison allows equality, since with so many equal centres
        // the median often falls among items that share a coordinate and land on both sides.
        bool divided = false;
        for (int axis = 0; axis < 3 && !divided; ++axis) {
            double leftMost = -1e100;
            double rightLeast = 1e100;
            for (auto p = left.first; p < left.last; ++p)
                leftMost = std::max(leftMost, centre(tree.order[p], axis));
            for (auto p = right.first; p < right.last; ++p)
                rightLeast = std::min(rightLeast, centre(tree.order[p], axis));
            divided = leftMost <= rightLeast;
        }
        EXPECT_TRUE(divided) << "node " << node.first << ".." << node.last;
    }

    // Only the layer z = 0 reaches this box, as the neighbouring layers end at -0.2 and begin at
    // 0.2. Along x the lattice values from -0.5 to 0.25 remain, and along y those from -1 to 0.
    const Bounds box = boxOf({-0.6, -1.1, -0.01}, {0.3, 0.2, 0.0});
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < set->triangleBounds.size(); ++i) {
        const Bounds& b = set->triangleBounds[i];
        if (b.min.x <= box.max.x && b.max.x >= box.min.x && b.min.y <= box.max.y &&
            b.max.y >= box.min.y && b.min.z <= box.max.z && b.max.z >= box.min.z)
            expected.push_back(i);
    }
    // Makes sure that the comparison which follows is not between two empty lists.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(tree.queryBoxSorted(box, 0), expected);
}

TEST(TriangleSet, TouchingBoxesOverlap)
{
    const auto set = buildTriangleSet(strip(1), 1, {}, false, 1e-9);
    // The triangle's bounds are [0,1]x[0,1]x[0,0]; a box touching its x = 1 side is returned.
    EXPECT_EQ(set->tree.queryBox(boxOf({1, 0.2, -1}, {2, 0.3, 1}), 0).size(), 1u);
    // The box now starts 0.001 beyond the triangle's side. Without a margin it misses, and the
    // margin of 0.001 on the next line just bridges the gap.
    EXPECT_TRUE(set->tree.queryBox(boxOf({1.001, 0.2, -1}, {2, 0.3, 1}), 0).empty());
    EXPECT_EQ(set->tree.queryBox(boxOf({1.001, 0.2, -1}, {2, 0.3, 1}), 0.001).size(), 1u);
}

TEST(TriangleSet, FailuresCarryTheirMessages)
{
    SolidMesh zeroArea = strip(2);
    zeroArea.vertices[5] = {2.5, 0, 0};  // collinear with the second triangle's base
    EXPECT_EQ(thrownMessage([&] { buildTriangleSet(zeroArea, 1, {}, false, 1e-9); }),
              "Input tessellation contains a degenerate triangle.");

    SolidMesh badRegion = strip(2);
    // Only region 0 exists when the region count is 1, so 1 is the first number too high and -1,
    // tried next, the first too low.
    badRegion.face_index[1] = 1;
    EXPECT_EQ(thrownMessage([&] { buildTriangleSet(badRegion, 1, {}, false, 1e-9); }),
              "Invalid input face regions.");
    badRegion.face_index[1] = -1;
    EXPECT_EQ(thrownMessage([&] { buildTriangleSet(badRegion, 1, {}, false, 1e-9); }),
              "Invalid input face regions.");

    SolidMesh badIndex = strip(1);
    // Three vertices have indices 0 to 2. An index past the end surfaces as std::out_of_range and
    // not as one of the messages above, and so does a region list shorter than the triangle list.
    badIndex.triangles[0][2] = 3;
    EXPECT_THROW(buildTriangleSet(badIndex, 1, {}, false, 1e-9), std::out_of_range);
    SolidMesh shortRegions = strip(2);
    shortRegions.face_index.pop_back();
    EXPECT_THROW(buildTriangleSet(shortRegions, 1, {}, false, 1e-9), std::out_of_range);
}

TEST(TriangleSet, RegionPlanesAndKeepSeparateFlags)
{
    // Regions: 0 and 1 the two halves of a top face (coplanar, same facing), 2 a coplanar face
    // looking down, 3 a tilted triangle after a flat one, 4 empty.
    SolidMesh m;
    m.vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1},   {2, 0, 1},    {3, 0, 1},
                  {2, 1, 1}, {5, 0, 1}, {5, 1, 1},   {6, 0, 1},    {0, 0, 5},
                  {1, 0, 5}, {0, 1, 5}, {1, 1, 5.1}, {1e-7, 0, 1}, {0, 1e-7, 1}};
    // Triangle 5 has legs of 1e-7 and belongs to region 0. Triangle 4 rises to z = 5.1 at one
    // corner while triangle 3 is flat at z = 5, so region 3 has no common plane.
    m.triangles = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {10, 12, 11}, {0, 13, 14}};
    m.face_index = {0, 1, 2, 3, 3, 0};
    // With five regions, of the list {-1, 5, 4} only 4 names one.
    const auto set = buildTriangleSet(m, 5, {-1, 5, 4}, true, 1e-9);
    EXPECT_TRUE(set->regionPlanar[0]);  // a tiny triangle in the plane keeps it planar
    EXPECT_TRUE(set->regionPlanar[1]);
    EXPECT_TRUE(set->regionPlanar[2]);
    EXPECT_FALSE(set->regionPlanar[3]);
    // Regions 0 and 1 are not listed; they are set apart because they share the plane z = 1 and
    // its upward normal. Region 2 lies in that plane too but faces down, so it stays unmarked.
    EXPECT_TRUE(set->regionKeepSeparate[0]);
    EXPECT_TRUE(set->regionKeepSeparate[1]);
    EXPECT_FALSE(set->regionKeepSeparate[2]);
    EXPECT_FALSE(set->regionKeepSeparate[3]);
    EXPECT_TRUE(set->regionKeepSeparate[4]);  // listed; -1 and 5 are ignored
    expectNear(set->regionPlanes[0].normal, {0, 0, 1}, 0);
    expectNear(set->regionPlanes[2].normal, {0, 0, -1}, 0);
    // An empty region has no triangle to take a normal from, and its plane keeps a zero normal.
    // The tolerance 0 demands exact values.
    expectNear(set->regionPlanes[4].normal, {0, 0, 0}, 0);
    EXPECT_TRUE(set->regionBoundaryLines[3].empty());  // lines only for planar regions
}

TEST(TriangleSet, BoundaryLinesOfAFlatFace)
{
    // A unit square of two triangles: the diagonal cancels, four lines remain, pointing inwards.
    SolidMesh square;
    square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The diagonal runs from 2 to 0 in the first triangle and from 0 to 2 in the second, and the
    // opposite directions are what lets it cancel.
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    square.face_index = {0, 0};
    const auto set = buildTriangleSet(square, 1, {}, true, 1e-9);
    ASSERT_EQ(set->regionBoundaryLines[0].size(), 4u);
    // The centre is 0.5 from each side, so a unit normal pointing inwards gives 0.5. A line turned
    // outwards would give -0.5.
    for (const OrientedPlane& line : set->regionBoundaryLines[0])
        EXPECT_GT(dot(line.normal, subtract({0.5, 0.5, 0}, line.point)), 0.49);

    // The bottom side split into three collinear edges by extra vertices still gives one line.
    SolidMesh fan;
    fan.vertices = {{0, 0, 0}, {0.3, 0, 0}, {0.7, 0, 0}, {1, 0, 0}, {0.5, 1, 0}};
    // The inner edges 1-4 and 2-4 cancel, which leaves five edges: three along the bottom and the
    // two slanted sides. Merging the collinear ones gives three lines.
    fan.triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}};
    fan.face_index = {0, 0, 0};
    const auto fanSet = buildTriangleSet(fan, 1, {}, true, 1e-9);
    EXPECT_EQ(fanSet->regionBoundaryLines[0].size(), 3u);
}

TEST(TriangleSet, PointInTriangleBand)
{
    const auto set = buildTriangleSet(strip(1), 1, {}, false, 1e-9);
    const TriangleRecord& t = set->triangles[0];
    // The point lies exactly 0.5 above the plane, so the limit itself still counts; the next line
    // goes just past it.
    EXPECT_TRUE(pointInTriangle(t, {0.25, 0.25, 0.5}, 0.5));
    EXPECT_FALSE(pointInTriangle(t, {0.25, 0.25, 0.5000001}, 0.5));
    EXPECT_TRUE(pointInTriangle(t, {1, 0, 0}, 0));
    EXPECT_TRUE(pointInTriangle(t, {0.5, 0.5, 0}, 0));  // on the hypotenuse
    EXPECT_FALSE(pointInTriangle(t, {0.6, 0.6, 0}, 0));
    // The point is 0.2 / sqrt(2), about 0.141, outside the line x + y = 1, so a band of 0.15 takes
    // it in.
    EXPECT_TRUE(pointInTriangle(t, {0.6, 0.6, 0}, 0.15));
}

TEST(ClassifyPoint, InsideOutsideAndOnACube)
{
    const double t = 1e-6;
    const auto set = buildTriangleSet(boxMesh({0, 0, 0}, {1, 1, 1}), 6, {}, false, t);
    // A value no face normal can have, so that a write to it would show. classifyPoint returns 1
    // for inside, -1 for outside and 0 for on the surface, and sets the normal only in the last
    // case.
    Point3 normal{9, 9, 9};
    EXPECT_EQ(classifyPoint(*set, {0.5, 0.5, 0.5}, normal), 1);
    EXPECT_EQ(classifyPoint(*set, {1.5, 0.5, 0.5}, normal), -1);
    EXPECT_EQ(classifyPoint(*set, {0.5, -0.2, 0.7}, normal), -1);
    expectNear(normal, {9, 9, 9}, 0);  // untouched for inside and outside
    EXPECT_EQ(classifyPoint(*set, {0.4, 0.6, 1 + 3 * t}, normal), 0);
    expectNear(normal, {0, 0, 1}, 0);
    // Together with the point at 3t this pins the band around the surface: 3t away is still on it,
    // 5t away is not.
    EXPECT_EQ(classifyPoint(*set, {0.4, 0.6, 1 - 5 * t}, normal), 1);

    const auto empty = buildTriangleSet(SolidMesh{}, 1, {}, false, t);
    EXPECT_EQ(classifyPoint(*empty, {0, 0, 0}, normal), -1);
}

TEST(ClassifyPoint, AGrazingRayFallsBackToTheNextDirection)
{
    const double t = 1e-6;
    const auto set = buildTriangleSet(boxMesh({0, 0, 0}, {1, 1, 1}), 6, {}, false, t);
    // The first ray from this point passes through the cube's edge at x = 1, z = 1.
    const Point3 first{0.872431, 0.391273, 0.293731};
    // Half of the direction is taken off the edge point, which puts p at about (0.564, 0.404,
    // 0.853), inside the cube. The ray then meets the edge at parameter 0.5.
    const Point3 p = subtract({1, 0.6, 1}, scale(first, 0.5));
    // The same kind of ray test, run by hand to show that this direction alone is ambiguous. All
    // four fields must be set before the first triangle is visited, and the set must outlive the
    // ray, which only holds a pointer to it.
    RayCrossing ray;
    ray.set = set.get();
    ray.direction = first;
    ray.origin = p;
    ray.tolerance = t;
    set->tree.traverseRay(p, first, t, [&](std::uint64_t i) { ray.visitTriangle(i); });
    EXPECT_TRUE(ray.ambiguous);
    Point3 normal;
    // The point is still recognised as inside, although its first direction gave no usable answer.
    EXPECT_EQ(classifyPoint(*set, p, normal), 1);

    // A ray that runs in a triangle's plane never counts it.
    RayCrossing flat;
    flat.set = set.get();
    // The ray runs through the plane z = 1 of the cube's top. Both triangles are handed over
    // directly, without the tree, so the result depends on visitTriangle alone.
    flat.direction = {1, 0, 0};
    flat.origin = {-1, 0.5, 1};
    flat.tolerance = t;
    for (std::uint64_t i = 10; i < 12; ++i)  // the top side
        flat.visitTriangle(i);
    EXPECT_EQ(flat.count, 0);
    EXPECT_FALSE(flat.ambiguous);
}

TEST(ClassifyPoint, UnreliableSurfacesGiveTheMessage)
{
    const std::string message =
        "An intersection could not be classified reliably. The original bodies were retained.";
    Point3 normal;
    SolidMesh insideOut = boxMesh({0, 0, 0}, {1, 1, 1});
    // Every triangle now faces inwards, so a ray from the centre leaves through a surface whose
    // normal points against it. That contradiction must end in an exception, not in an answer.
    flipAll(insideOut);
    const auto flipped = buildTriangleSet(insideOut, 6, {}, false, 1e-6);
    EXPECT_EQ(thrownMessage([&] { classifyPoint(*flipped, {0.5, 0.5, 0.5}, normal); }), message);

    SolidMesh twice = boxMesh({0, 0, 0}, {1, 1, 1});
    // The point lies inside both cubes, so a ray leaves through two outward surfaces where a
    // single closed body would give one more exit than entry.
    appendMesh(twice, boxMesh({0.2, 0.2, 0.2}, {2, 2, 2}));
    const auto overlapping = buildTriangleSet(twice, 6, {}, false, 1e-6);
    EXPECT_EQ(thrownMessage([&] {
                  classifyPoint(*overlapping, {0.5, 0.5, 0.5}, normal);
              }),
              message);
}

TEST(PolygonSplit, CasesByVertexSides)
{
    // The normal comes first and then a point, so the signed distance of a vertex is simply its z.
    const OrientedPlane plane{{0, 0, 1}, {0, 0, 0}};
    const double t = 1e-9;
    // sizes lists the vertex count of each expected part, so its own length is the number of
    // parts.
    struct Case {
        const char* name;
        Polygon polygon;
        std::vector<std::size_t> sizes;
    };
    // A split happens only with vertices strictly on both sides. Contact at a vertex or an edge
    // returns one part, deviations of 5e-10 lie within t = 1e-9 and count as in the plane, and an
    // empty polygon comes back as one empty part.
    const std::vector<Case> cases = {
        {"one above, two below", {{0, 0, 1}, {1, 0, -1}, {0, 1, -1}}, {3, 4}},
        {"one on the plane, two opposite", {{0, 0, 0}, {1, 0, 1}, {1, 1, -1}}, {3, 3}},
        {"touching at a vertex", {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, {3}},
        {"touching along an edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, -1}}, {3}},
        {"in the plane", {{0, 0, 0}, {1, 0, 5e-10}, {0, 1, -5e-10}}, {3}},
        {"empty", {}, {0}},
    };
    for (const Case& c : cases) {
        const auto parts = splitPolygonByPlane(c.polygon, plane, t);
        ASSERT_EQ(parts.size(), c.sizes.size()) << c.name;
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].size(), c.sizes[i]) << c.name;
    }

    // The positive part comes first, both keep the input's orientation, and the crossing points
    // are shared.
    const Polygon triangle{{0, 0, 1}, {1, 0, -1}, {0, 1, -1}};
    const auto parts = splitPolygonByPlane(triangle, plane, t);
    for (const Point3& p : parts[0])
        EXPECT_GE(p.z, -t);
    for (const Point3& p : parts[1])
        EXPECT_LE(p.z, t);
    // The input's normal is (2, 2, 1), so a part with the same winding has a positive z here.
    const Point3 n0 = cross(subtract(parts[0][1], parts[0][0]), subtract(parts[0][2], parts[0][0]));
    EXPECT_GT(n0.z, 0);
    // The edge from (0, 0, 1) to (1, 0, -1) crosses z = 0 halfway, at (0.5, 0, 0). The point ends
    // the cut edge in the upper part and begins the lower one.
    expectNear(parts[0][1], {0.5, 0, 0}, 1e-15);
    expectNear(parts[1][0], {0.5, 0, 0}, 1e-15);
}
