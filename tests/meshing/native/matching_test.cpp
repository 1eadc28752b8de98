// Boundary matching against input patches, the coverage tolerance and the output face map.

#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/matching.h"
#include "meshing/native/matchmemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// Two unit squares in the plane z = 0, patch 0 on [0, 1] x [0, 1] and patch 1 on [1, 2] x [0, 1],
// each split into two triangles facing +z.
struct TwoPatches {
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    std::vector<Triangle> triangles = {
        {{0, 1, 2}, 0, -1}, {{0, 2, 3}, 0, -1}, {{1, 4, 5}, 1, -1}, {{1, 5, 2}, 1, -1}};
    std::vector<Plane> planes;
    SurfaceIndex index{points, triangles};
    TwoPatches()
    {
        for (const Triangle& t : triangles)
            planes.push_back({points[std::size_t(t.v[0])], {0, 0, 1}});
    }
    Match match(const std::vector<Point>& face, double eps = 1e-8) const
    {
        return matchBoundary({0, 1, 2}, face, triangles, planes, index, eps);
    }
};

TEST(NativeMatching, FacesOnOneOrTwoPatches)
{
    const TwoPatches input;
    // Half of the left square, over both of its triangles.
    const Match m = input.match({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(m.patch, 0);
    ASSERT_EQ(m.contributions.size(), 2u);
    EXPECT_NEAR(m.contributions[0].second + m.contributions[1].second, 0.5, 1e-15);
    EXPECT_FALSE(m.inexact);
    EXPECT_EQ(m.maxSampleDistance2, 0.0);

    // Evenly over both patches: the total agrees, no single patch does.
    EXPECT_EQ(input.match({{0.5, 0, 0}, {1.5, 0, 0}, {1, 1, 0}}).patch, -1);
    // Hanging over the edge of the input surface.
    EXPECT_EQ(input.match({{1.5, 0, 0}, {2.5, 0, 0}, {1.5, 1, 0}}).patch, -1);
    // A zero-area face.
    const Match flat = input.match({{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}});
    EXPECT_EQ(flat.patch, -1);
    EXPECT_TRUE(flat.contributions.empty());
    // Tilted by about 10 degrees: no triangle contributes.
    const double s = std::sin(10 * M_PI / 180), c = std::cos(10 * M_PI / 180);
    EXPECT_EQ(input.match({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5 * c, 0.5 * s}}).patch, -1);
    // Reversed orientation still lies on the patch.
    EXPECT_EQ(input.match({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}).patch, 0);
    // Slightly off the plane within eps: inexact, checked by samples.
    const Match lifted = input.match({{0, 0, 2e-9}, {1, 0, 2e-9}, {0, 1, 2e-9}});
    EXPECT_EQ(lifted.patch, 0);
    EXPECT_TRUE(lifted.inexact);
    EXPECT_NEAR(lifted.maxSampleDistance2, 4e-18, 1e-24);
    // Beyond eps: rejected.
    EXPECT_EQ(input.match({{0, 0, 2e-8}, {1, 0, 2e-8}, {0, 1, 2e-8}}).patch, -1);
}

// Without the index, over the triangles it would visit listed forwards or backwards, the match
// is the index's wherever it is given (the contributions as a set), and it is given for faces
// clear of the tolerances; at the edge of the coverage tolerance, where the summation order could
// decide, it is declined.
TEST(NativeMatching, MatchAmongListedTrianglesAgreesWithTheIndex)
{
    const TwoPatches input;
    auto among = [&](const std::vector<Point>& face, bool backwards) {
        const GatherTriangles gather = [&](const Box& box, double d, std::vector<std::int32_t>& out) {
            out.clear();
            input.index.collectNear(box, d, out);
            if (backwards)
                std::reverse(out.begin(), out.end());
        };
        return matchBoundaryAmong({0, 1, 2}, face, input.points, input.triangles, input.planes,
                                  gather, input.index.extent, 1e-8);
    };
    auto sorted = [](std::vector<std::pair<std::int32_t, double>> c) {
        std::sort(c.begin(), c.end());
        return c;
    };
    const double s = std::sin(10 * M_PI / 180), c = std::cos(10 * M_PI / 180);
    const std::vector<std::vector<Point>> faces = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},              // over both triangles of patch 0
        {{1.2, 0.1, 0}, {1.9, 0.2, 0}, {1.3, 0.9, 0}},  // over both triangles of patch 1
        {{0.5, 0, 0}, {1.5, 0, 0}, {1, 1, 0}},          // evenly over both patches
        {{1.5, 0, 0}, {2.5, 0, 0}, {1.5, 1, 0}},        // over the edge of the surface
        {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}},            // no area
        {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5 * c, 0.5 * s}},  // tilted
        {{0, 0, 2e-9}, {1, 0, 2e-9}, {0, 1, 2e-9}},      // within eps: inexact, sampled
        {{1, 0, 3e-9}, {2, 0, 0}, {1, 1, 5e-9}},         // within eps over patch 1, tilted a little
        {{0, 0, 2e-8}, {1, 0, 2e-8}, {0, 1, 2e-8}},      // beyond eps
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        const Match fresh = input.match(faces[i]);
        for (const bool backwards : {false, true}) {
            const std::optional<Match> m = among(faces[i], backwards);
            ASSERT_TRUE(m.has_value());
            EXPECT_EQ(m->patch, fresh.patch);
            EXPECT_EQ(m->inexact, fresh.inexact);
            EXPECT_EQ(sorted(m->contributions), sorted(fresh.contributions));
        }
    }
    EXPECT_EQ(input.match(faces[6]).patch, 0);
    EXPECT_EQ(input.match(faces[7]).patch, 1);

    // A face sliding off the surface's far edge: found where the index's match turns from
    // patch 1 to none, between two neighbouring positions.
    auto sliding = [](double x) {
        return std::vector<Point>{{x, 0, 0}, {x + 0.5, 0, 0}, {x, 0.5, 0}};
    };
    double on = 1.5, off = 1.6;
    ASSERT_EQ(input.match(sliding(on)).patch, 1);
    ASSERT_EQ(input.match(sliding(off)).patch, -1);
    while (std::nextafter(on, off) < off) {
        const double mid = on + (off - on) / 2;
        (input.match(sliding(mid)).patch == 1 ? on : off) = mid;
    }
    for (const double x : {on, off}) {
        for (const bool backwards : {false, true}) {
            const std::optional<Match> m = among(sliding(x), backwards);
            EXPECT_TRUE(!m || m->patch == input.match(sliding(x)).patch);
        }
    }
    EXPECT_FALSE(among(sliding(on), false).has_value() && among(sliding(off), false).has_value());

    // Lifted by eps itself: the samples pass the sample tolerance by a relative 5e-7 of eps,
    // closer than the sample test without the index can show.
    const std::vector<Point> atEps = {{0, 0, 1e-8}, {1, 0, 1e-8}, {0, 1, 1e-8}};
    EXPECT_EQ(input.match(atEps).patch, 0);
    EXPECT_FALSE(among(atEps, false).has_value());
}

TEST(NativeMatching, FacePredicateChecksOrientationInMetres)
{
    const TwoPatches input;
    BoundaryMatchContext context;
    context.points = &input.points;
    context.triangles = &input.triangles;
    context.planes = &input.planes;
    context.index = &input.index;
    context.tolerance = 1e-8;
    context.normalization = {{10, 20, 30}, 2.0};
    EXPECT_TRUE(context.boundaryFaceOnPatch({0, 1, 3}, 0));
    EXPECT_FALSE(context.boundaryFaceOnPatch({0, 3, 1}, 0));  // faces into the domain
    EXPECT_FALSE(context.boundaryFaceOnPatch({0, 1, 3}, 1));
    EXPECT_TRUE(context.boundaryFaceOnPatch({0, 4, 5}, -1));  // straddles: matches none
}

// A remembered match serves only the same face at the same positions: moving a vertex or
// visiting the face in another order matches it afresh.
TEST(NativeMatching, MemoFollowsTheFacePositions)
{
    const TwoPatches input;
    MatchMemo memo;
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto remembered = [&](const std::array<std::int32_t, 3>& face) {
        return memo.match(face, points, input.triangles, input.planes, input.index, 1e-8);
    };
    auto fresh = [&](const std::array<std::int32_t, 3>& face) {
        return matchBoundary(face, points, input.triangles, input.planes, input.index, 1e-8);
    };
    auto same = [](const Match& x, const Match& y) {
        return x.patch == y.patch && x.contributions == y.contributions &&
               x.inexact == y.inexact && x.maxSampleDistance2 == y.maxSampleDistance2;
    };
    EXPECT_EQ(remembered({0, 1, 2}).patch, 0);
    EXPECT_TRUE(same(remembered({0, 1, 2}), fresh({0, 1, 2})));
    // Moved onto the right square.
    points = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(remembered({0, 1, 2}).patch, 1);
    // Lifted beyond eps, then back within it.
    points[1].z = 2e-8;
    EXPECT_EQ(remembered({0, 1, 2}).patch, -1);
    points[1].z = 2e-9;
    EXPECT_TRUE(same(remembered({0, 1, 2}), fresh({0, 1, 2})));
    EXPECT_TRUE(remembered({0, 1, 2}).inexact);
    // Another order of the same vertices.
    EXPECT_TRUE(same(remembered({2, 0, 1}), fresh({2, 0, 1})));
    EXPECT_TRUE(same(remembered({0, 2, 1}), fresh({0, 2, 1})));
}

// A match handed in is served for that face and order while its vertices stay put; another
// order, a moved vertex or a later hand-in of the same face replaces it.
TEST(NativeMatching, MemoServesAHandedInMatchUntilAVertexMoves)
{
    const TwoPatches input;
    MatchMemo memo;
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto remembered = [&](const std::array<std::int32_t, 3>& face) {
        return memo.match(face, points, input.triangles, input.planes, input.index, 1e-8);
    };
    // Unlike any real match, so that serving it shows the memo did not match again.
    Match marked;
    marked.patch = 7;
    marked.contributions = {{1, 0.25}, {0, 0.25}};
    marked.inexact = true;
    marked.maxSampleDistance2 = 3e-20;
    memo.remember({0, 1, 2}, points, marked);
    const Match served = remembered({0, 1, 2});
    EXPECT_EQ(served.patch, 7);
    EXPECT_EQ(served.contributions, marked.contributions);
    EXPECT_TRUE(served.inexact);
    EXPECT_EQ(served.maxSampleDistance2, 3e-20);
    EXPECT_EQ(remembered({1, 2, 0}).patch, 0);  // another order is matched afresh

    memo.remember({0, 1, 2}, points, marked);
    points[2] = {0, 1, 1e-9};
    EXPECT_EQ(remembered({0, 1, 2}).patch, 0);

    marked.patch = 5;
    memo.remember({0, 1, 2}, points, marked);
    EXPECT_EQ(remembered({0, 1, 2}).patch, 5);
}

// Positions are kept per vertex: a move seen through one face must still renew every other
// remembered face on that vertex, also when the vertex later returns to where it was; and many
// faces, matched again and again, keep their own matches as the memo's tables grow and its
// contribution list is rewritten.
TEST(NativeMatching, MemoSharesVertexPositionsBetweenFaces)
{
    const TwoPatches input;
    MatchMemo memo;
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    auto check = [&](const std::array<std::int32_t, 3>& face) {
        const Match fresh =
            matchBoundary(face, points, input.triangles, input.planes, input.index, 1e-8);
        const Match& m = memo.match(face, points, input.triangles, input.planes, input.index, 1e-8);
        EXPECT_EQ(m.patch, fresh.patch);
        EXPECT_EQ(m.contributions, fresh.contributions);
        EXPECT_EQ(m.inexact, fresh.inexact);
        EXPECT_EQ(m.maxSampleDistance2, fresh.maxSampleDistance2);
        return m.patch;
    };
    const std::array<std::int32_t, 3> a{0, 1, 2}, b{1, 3, 2};
    EXPECT_EQ(check(a), 0);
    EXPECT_EQ(check(b), 0);
    points[1] = {1.5, 0, 0};  // the shared vertex crosses into the right square
    EXPECT_EQ(check(b), -1);
    EXPECT_EQ(check(a), -1);
    points[1] = {1, 0, 0};  // and back
    EXPECT_EQ(check(a), 0);
    EXPECT_EQ(check(b), 0);
    points[1].z = 2e-9;
    EXPECT_EQ(check(a), 0);
    EXPECT_EQ(check(b), 0);

    // A strip of 2000 faces over both squares, matched in 100 rounds while one vertex in seven
    // moves each round.
    std::vector<std::array<std::int32_t, 3>> faces;
    points.clear();
    const int n = 1000;
    for (int i = 0; i <= n; ++i) {
        points.push_back({2.0 * i / n, 0, 0});
        points.push_back({2.0 * i / n, 1, 0});
    }
    for (int i = 0; i < n; ++i) {
        faces.push_back({2 * i, 2 * i + 2, 2 * i + 1});
        faces.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
    }
    for (int round = 0; round < 100; ++round) {
        for (std::size_t v = std::size_t(round % 7); v < points.size(); v += 7)
            points[v].z = round % 2 == 0 ? 1e-9 : 0.0;
        for (const auto& face : faces)
            check(face);
    }
}

// A face that shares one corner with an input triangle and is rejected before clipping must be
// one whose clipped overlap the area test drops anyway. Random shared-corner configurations at
// several sizes and positions, with faces across, along and just off the triangle's edge lines
// (degenerate slivers included), and overlapping faces that must not be rejected.
TEST(NativeMatching, ShortcutRejectsOnlyNegligibleOverlaps)
{
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    struct Count {
        int rejected = 0;
        int slivers = 0;  // rejected, yet the clip leaves a polygon of some area
        int kept = 0;     // overlap above the area test's bar
    } count;
    for (int round = 0; round < 60000; ++round) {
        const double size = std::array<double, 4>{1e-2, 2e-3, 1e-4, 1e-6}[round % 4];
        const double offset = std::array<double, 3>{0.0, 0.3, 0.4999}[round / 4 % 3];
        const Point shared{offset + 1e-3 * unit(random), -offset + 1e-3 * unit(random),
                           offset * unit(random)};
        Point n{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
        n = geometry::scale(n, 1.0 / geometry::magnitude(n));
        Point e1 = geometry::cross(n, std::fabs(n.x) < 0.5 ? Point{1, 0, 0} : Point{0, 1, 0});
        e1 = geometry::scale(e1, 1.0 / geometry::magnitude(e1));
        const Point e2 = geometry::cross(n, e1);
        auto at = [&](double angle, double length, double lift) {
            return Point{shared.x + length * (std::cos(angle) * e1.x + std::sin(angle) * e2.x +
                                              lift * n.x),
                         shared.y + length * (std::cos(angle) * e1.y + std::sin(angle) * e2.y +
                                              lift * n.y),
                         shared.z + length * (std::cos(angle) * e1.z + std::sin(angle) * e2.z +
                                              lift * n.z)};
        };
        const double t1 = 2.0 * pi * unit(random);
        const double t2 = t1 + 0.05 + 2.5 * unit(random);
        const Point q = at(t1, size * (0.5 + unit(random)), 0.0);
        const Point r = at(t2, size * (0.5 + unit(random)), 0.0);
        // Face directions: anywhere, along an edge line of the triangle (either way), off it by
        // a few rounding units, inside the corner's angle, or beyond either edge line.
        double f[2];
        for (double& angle : f) {
            switch (random() % 6) {
            case 0: angle = 2.0 * pi * unit(random); break;
            case 1: angle = random() % 2 ? t1 : t1 + pi; break;
            case 2: angle = (random() % 2 ? t2 : t2 + pi) + (unit(random) - 0.5) * 1e-14; break;
            case 3: angle = t1 + (t2 - t1) * unit(random); break;
            case 4: angle = t1 - pi * unit(random); break;
            default: angle = t2 + pi * unit(random); break;
            }
        }
        const double lift = (random() % 2) * 0.05 * (unit(random) - 0.5);
        Point b = at(f[0], size * (0.2 + unit(random)), lift);
        Point c = at(f[1], size * (0.2 + unit(random)), -lift);
        if (random() % 8 == 0)  // exactly on the line through the shared corner and q
            b = {2.0 * q.x - shared.x, 2.0 * q.y - shared.y, 2.0 * q.z - shared.z};

        std::vector<Point> corners = {shared, q, r};
        std::rotate(corners.begin(), corners.begin() + random() % 3, corners.end());
        const Triangle triangle{{0, 1, 2}, 0, -1};
        const Point tn = geometry::cross(geometry::subtract(corners[1], corners[0]),
                                         geometry::subtract(corners[2], corners[0]));
        const Plane plane{corners[0], geometry::scale(tn, 1.0 / geometry::magnitude(tn))};
        std::array<Point, 3> face = {shared, b, c};
        std::rotate(face.begin(), face.begin() + random() % 3, face.end());
        if (random() % 2)
            std::swap(face[1], face[2]);
        const double area = geometry::magnitude(geometry::cross(
                                geometry::subtract(face[1], face[0]),
                                geometry::subtract(face[2], face[0]))) /
                            2.0;
        if (!(area > 0.0))
            continue;
        const double overlap =
            projectedOverlapArea(face[0], face[1], face[2], plane, corners, triangle);
        const bool rejected =
            overlapNegligible(face[0], face[1], face[2], plane, corners, triangle, area);
        const bool keptByClip = overlap > area * 1e-12;
        count.rejected += rejected;
        count.slivers += rejected && overlap > 0.0;
        count.kept += keptByClip;
        ASSERT_FALSE(rejected && keptByClip)
            << "round " << round << ": overlap " << overlap << " of face area " << area;
    }
    // Both kinds occur often, so the check above is not vacuous.
    EXPECT_GT(count.rejected, 5000);
    EXPECT_GT(count.slivers, 100);
    EXPECT_GT(count.kept, 10000);
}

TEST(NativeMatching, ShortcutLeavesFacesSharingAnEdgeOrNoCornerToTheClip)
{
    const std::vector<Point> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Triangle triangle{{0, 1, 2}, 0, -1};
    const Plane plane{corners[0], {0, 0, 1}};
    // Along the shared edge (0, 0)-(1, 0), outside: only the area test rejects it.
    EXPECT_FALSE(overlapNegligible({0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, plane, corners, triangle,
                                   0.5));
    // Shares no corner, though it lies clear of the triangle.
    EXPECT_FALSE(overlapNegligible({2, 2, 0}, {3, 2, 0}, {2, 3, 0}, plane, corners, triangle,
                                   0.5));
    // Shares a corner and lies across the edge line beyond it.
    EXPECT_TRUE(overlapNegligible({0, 0, 0}, {-1, 0, 0}, {-1, -1, 0}, plane, corners, triangle,
                                  0.5));
    // Shares a corner and covers part of the triangle.
    EXPECT_FALSE(overlapNegligible({0, 0, 0}, {1, 1, 0}, {0.2, 1, 0}, plane, corners, triangle,
                                   0.4));
}

TEST(NativeMatching, CoverageTolerance)
{
    const Point a{0, 0, 0}, b{3, 0, 0}, c{0, 4, 0};
    EXPECT_DOUBLE_EQ(coverageTolerance(6.0, a, b, c), 6e-6 + 12 * std::ldexp(1.0, -46));
    // Slivers are held to a thousandth of their area.
    const double h = 1e-12;
    EXPECT_DOUBLE_EQ(coverageTolerance(h / 2, {0, 0, 0}, {1, 0, 0}, {0, h, 0}), 1e-3 * h / 2);
    const std::vector<Point> points = {a, b, c};
    EXPECT_EQ(faceCoverage(6.0, {{0, 1, 2}, 0, -1}, points), coverageTolerance(6.0, a, b, c));
}

TEST(NativeMatching, OutputFaceMap)
{
    // Two cells sharing the face (1, 2, 3).
    const std::vector<Cell> cells = {{0, 1, 2, 3}, {4, 1, 3, 2}};
    OutputFaceMap faces;
    collectOutputBoundaryFaces({{5, 6, 7, 8}}, faces);  // cleared first
    collectOutputBoundaryFaces(cells, faces);
    ASSERT_EQ(faces.size(), 7u);
    EXPECT_EQ(faces.find({5, 6, 7}), faces.end());
    const OutputFace& shared = faces.at({1, 2, 3});
    EXPECT_EQ(shared.owner, 0);
    EXPECT_EQ(shared.neighbour, 1);
    EXPECT_EQ(shared.v, (std::array<std::int32_t, 3>{1, 2, 3}));  // the owner's face order
    const OutputFace& outer = faces.at({1, 3, 4});
    EXPECT_EQ(outer.owner, 1);
    EXPECT_EQ(outer.neighbour, -1);
    EXPECT_EQ(outer.patch, -1);
    EXPECT_EQ(outer.v, (std::array<std::int32_t, 3>{4, 3, 1}));  // face 3 of the second cell

    // Ascending key order; an erased face is neither found nor visited.
    std::vector<FaceKey> keys;
    for (const auto& [key, face] : faces)
        keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    faces.erase(faces.find({1, 2, 3}));
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces.find({1, 2, 3}), faces.end());
    EXPECT_THROW(faces.at({1, 2, 3}), std::out_of_range);
    EXPECT_EQ(faces.at({1, 3, 4}).owner, 1);  // its neighbours in key order are still found
    std::vector<FaceKey> left;
    for (const auto& [key, face] : faces)
        left.push_back(key);
    keys.erase(std::find(keys.begin(), keys.end(), FaceKey{1, 2, 3}));
    EXPECT_EQ(left, keys);

    try {
        collectOutputBoundaryFaces({{0, 1, 2, 3}, {4, 1, 3, 2}, {5, 1, 2, 3}}, faces);
        ADD_FAILURE() << "a face of three cells was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-manifold output face.");
    }
}

// Many cells around few vertices, so that some vertices are the smallest of far more faces than
// others (long and short groups alike), with vertex indices in any order within a cell: the map
// must hold what inserting the cells' faces in cell order gives.
TEST(NativeMatching, OutputFaceMapAgainstCellOrderInsertion)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> pick(0, 29);
    std::vector<Cell> cells;
    std::map<FaceKey, OutputFace> expected;
    while (cells.size() < 600) {
        Cell c{pick(random), pick(random), pick(random), pick(random)};
        if (c[0] == c[1] || c[0] == c[2] || c[0] == c[3] || c[1] == c[2] || c[1] == c[3] ||
            c[2] == c[3])
            continue;
        bool full = false;  // keep every face to at most two cells
        for (int k = 0; k < 4; ++k) {
            const auto it = expected.find(sortedKey(tetFace(c, k)));
            full = full || (it != expected.end() && it->second.neighbour >= 0);
        }
        if (full)
            continue;
        const std::int32_t index = std::int32_t(cells.size());
        for (int k = 0; k < 4; ++k) {
            auto [it, fresh] = expected.try_emplace(sortedKey(tetFace(c, k)));
            if (fresh) {
                it->second.v = tetFace(c, k);
                it->second.owner = index;
            } else {
                it->second.neighbour = index;
            }
        }
        cells.push_back(c);
    }
    OutputFaceMap faces;
    collectOutputBoundaryFaces(cells, faces);
    EXPECT_FALSE(faces.boundaryOnly());
    ASSERT_EQ(faces.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [key, face] : faces) {
        ASSERT_EQ(key, want->first);
        EXPECT_EQ(face.v, want->second.v);
        EXPECT_EQ(face.owner, want->second.owner);
        EXPECT_EQ(face.neighbour, want->second.neighbour);
        ++want;
    }

    // From the face pairing: the same entries less the faces of two cells, in the same order.
    OutputFaceMap boundary;
    collectBoundaryFacesOnly(cells, matchFaceSlots(cells, "unused"), boundary);
    EXPECT_TRUE(boundary.boundaryOnly());
    std::vector<OutputFaceMap::Entry> got, kept;
    for (const auto& entry : boundary)
        got.push_back(entry);
    for (const auto& entry : faces)
        if (entry.second.neighbour < 0)
            kept.push_back(entry);
    ASSERT_EQ(got.size(), kept.size());
    ASSERT_GT(got.size(), 0u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, kept[i].first);
        EXPECT_EQ(got[i].second.v, kept[i].second.v);
        EXPECT_EQ(got[i].second.owner, kept[i].second.owner);
        EXPECT_EQ(got[i].second.neighbour, -1);
    }
    EXPECT_EQ(boundary.size(), got.size());
    collectOutputBoundaryFaces(cells, boundary);  // filled afresh with every face
    EXPECT_FALSE(boundary.boundaryOnly());
    EXPECT_EQ(boundary.size(), faces.size());
}

TEST(NativeMatching, BoundaryFacesFromAPairingThatDoesNotFit)
{
    const std::vector<Cell> cells = {{0, 1, 2, 3}, {4, 1, 3, 2}};
    OutputFaceMap faces;
    EXPECT_THROW(collectBoundaryFacesOnly(cells, LargeVector<std::int32_t>(7, -1), faces),
                 std::invalid_argument);
    // Both cells unpaired on their shared face: two cells hold a boundary face.
    try {
        collectBoundaryFacesOnly(cells, LargeVector<std::int32_t>(8, -1), faces);
        ADD_FAILURE() << "a boundary face of two cells was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-manifold output face.");
    }
}

}  // namespace
}  // namespace vrix::meshing
