// Redundant vertex collapse on stars of tetrahedra: a closed triangulated cube joined to one
// interior vertex, with one extra vertex placed next to another.

#include "fixtures.h"

#include "meshing/native/collapse.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace vrix::meshing {
namespace {

struct Star {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<Cell> cells;
    std::map<FaceKey, std::int32_t> facets;
    std::int32_t centre = -1;

    Star()
    {
        const Surface cube = test::cubeSurface(1);
        points = cube.points;
        triangles = cube.triangles;
        centre = add({0.5, 0.5, 0.5});
    }
    std::int32_t add(Point p)
    {
        points.push_back(p);
        return std::int32_t(points.size() - 1);
    }
    // Splits surface triangle t at the new vertex q (on or near its plane).
    void splitTriangle(std::size_t t, std::int32_t q)
    {
        const Triangle old = triangles[t];
        triangles[t] = {{old.v[0], old.v[1], q}, old.patch, -1};
        triangles.push_back({{old.v[1], old.v[2], q}, old.patch, -1});
        triangles.push_back({{old.v[2], old.v[0], q}, old.patch, -1});
    }
    void build()
    {
        for (const Triangle& t : triangles) {
            Cell c{t.v[0], t.v[1], t.v[2], centre}, out;
            EXPECT_TRUE(positiveCell(c, points, out));
            cells.push_back(out);
            facets[sortedKey(t.v)] = t.patch;
        }
    }
    double volume() const
    {
        double v = 0;
        for (const Cell& c : cells)
            v += orient3d(c, points);
        return v;
    }
    std::set<std::int32_t> usedVertices() const
    {
        std::set<std::int32_t> used;
        for (const Cell& c : cells)
            used.insert(c.begin(), c.end());
        return used;
    }
};

// The cell of the star that holds both vertices; split 1-4 at q.
void splitCellAt(Star& star, std::int32_t q)
{
    for (std::size_t i = 0; i < star.cells.size(); ++i) {
        const Cell c = star.cells[i];
        // The cell whose inside holds q: q on the positive side of all four faces.
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            Cell sub = c;
            sub[std::size_t(k)] = q;
            inside = orient3d(sub, star.points) > 0;
        }
        if (!inside)
            continue;
        star.cells.erase(star.cells.begin() + std::ptrdiff_t(i));
        for (int k = 0; k < 4; ++k) {
            Cell sub = c;
            sub[std::size_t(k)] = q;
            star.cells.push_back(sub);
        }
        return;
    }
    FAIL() << "no cell holds the point";
}

TEST(VertexCollapse, InteriorVertexNextToAnotherIsCollapsed)
{
    Star star;
    star.build();
    const std::int32_t q = star.add({0.5 + 1e-5, 0.5 + 2e-6, 0.5 - 3e-6});
    splitCellAt(star, q);
    ASSERT_EQ(star.cells.size(), 15u);
    const auto facets = star.facets;
    int polls = 0;
    EXPECT_EQ(collapseRedundantVertices(star.cells, star.points, star.facets, [&] { ++polls; },
                                        std::uint64_t(star.points.size()), {}, 0, 0, nullptr, false,
                                        {}),
              1u);
    EXPECT_GE(polls, 1);
    EXPECT_EQ(star.cells.size(), 12u);
    EXPECT_EQ(star.usedVertices().size(), 9u);
    EXPECT_NEAR(star.volume(), 1.0, 1e-12);
    EXPECT_EQ(star.facets, facets);

    // A clean star has nothing to collapse and keeps its order.
    const auto cells = star.cells;
    EXPECT_EQ(collapseRedundantVertices(star.cells, star.points, star.facets, {}, 0, {}, 0, 0,
                                        nullptr, true, {}),
              0u);
    EXPECT_EQ(star.cells, cells);
}

// Verdicts kept from the last call serve only the cells whose vertices stayed: an interior vertex
// that was harmless at its cell's centroid and then moves next to the centre is collapsed as by a
// call that keeps nothing, while unmoved cells keep their verdicts (and the result) unchanged.
TEST(VertexCollapse, KeptVerdictsServeOnlyCellsWhoseVerticesStayed)
{
    Star star;
    star.build();
    const Point near{0.5 + 1e-5, 0.5 + 2e-6, 0.5 - 3e-6};
    const std::int32_t q = star.add(near);
    splitCellAt(star, q);
    Point centroid{0, 0, 0};
    for (std::int32_t v : star.usedVertices())
        if (v != q && std::count_if(star.cells.end() - 4, star.cells.end(), [&](const Cell& c) {
                return std::count(c.begin(), c.end(), v) > 0;
            }) > 0)
            centroid = geometry::add(centroid, geometry::scale(star.points[std::size_t(v)], 0.25));
    star.points[std::size_t(q)] = centroid;

    const SizingFunction spacing = [](const Point&) { return 1e-9; };
    auto collapse = [&](Star& s, CollapseVerdicts* kept) {
        return collapseRedundantVertices(s.cells, s.points, s.facets, {}, 8, {}, 0, 0, nullptr,
                                         true, spacing, nullptr, kept);
    };
    CollapseVerdicts kept;
    EXPECT_EQ(collapse(star, &kept), 0u);
    EXPECT_EQ(kept.verdicts.size(), star.cells.size());
    // Nothing moved: the same again.
    const auto cells = star.cells;
    EXPECT_EQ(collapse(star, &kept), 0u);
    EXPECT_EQ(star.cells, cells);

    star.points[std::size_t(q)] = near;
    Star fresh = star;
    EXPECT_EQ(collapse(fresh, nullptr), 1u);
    EXPECT_EQ(collapse(star, &kept), 1u);
    EXPECT_EQ(star.cells, fresh.cells);
    EXPECT_EQ(star.usedVertices().count(q), 0u);
}

// A boundary vertex q next to cube corner 0 on the bottom face, splitting its triangle.
struct CornerStar : Star {
    std::int32_t corner = 0;
    std::int32_t q = 0;
    explicit CornerStar(double lift)
    {
        corner = test::indexOf(points, {0, 0, 0});
        q = add({1e-5, 2e-5, lift});
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const Triangle& tri = triangles[t];
            const bool bottom = points[std::size_t(tri.v[0])].z == 0 &&
                                points[std::size_t(tri.v[1])].z == 0 &&
                                points[std::size_t(tri.v[2])].z == 0;
            if (bottom && std::count(tri.v.begin(), tri.v.end(), corner) &&
                std::count(tri.v.begin(), tri.v.end(), test::indexOf(points, {1, 1, 0}))) {
                splitTriangle(t, q);
                break;
            }
        }
        build();
    }
};

TEST(VertexCollapse, LockedAndOffPlaneBoundaryVerticesStay)
{
    // q unlocked: it collapses into the corner and its three faces become the original one,
    // on the bottom patch.
    CornerStar free(0);
    const std::int32_t patch = free.facets.at(sortedKey(free.triangles[0].v));
    (void)patch;
    EXPECT_EQ(collapseRedundantVertices(free.cells, free.points, free.facets, {}, 8, {}, 0, 0,
                                        nullptr, false, {}),
              1u);
    EXPECT_EQ(free.facets.size(), 12u);
    for (const auto& [key, p] : free.facets)
        EXPECT_EQ(std::count(key.begin(), key.end(), free.q), 0);
    EXPECT_EQ(free.usedVertices().count(free.q), 0u);
    EXPECT_NEAR(free.volume(), 1.0, 1e-12);

    // Both ends of the short edge locked: nothing collapses.
    CornerStar locked(0);
    const auto cells = locked.cells;
    EXPECT_EQ(collapseRedundantVertices(locked.cells, locked.points, locked.facets, {},
                                        std::uint64_t(locked.points.size()), {}, 0, 0, nullptr,
                                        false, {}),
              0u);
    EXPECT_EQ(locked.cells, cells);

    // q 1e-9 inside the face: the corner is off the planes of q's faces by more than 1e-12 of
    // their size, so the collapse is refused with a zero tolerance and taken with 1e-6.
    CornerStar lifted(1e-9);
    EXPECT_EQ(collapseRedundantVertices(lifted.cells, lifted.points, lifted.facets, {}, 8, {}, 0, 0,
                                        nullptr, false, {}),
              0u);
    CornerStar tolerated(1e-9);
    EXPECT_EQ(collapseRedundantVertices(tolerated.cells, tolerated.points, tolerated.facets, {}, 8,
                                        {}, 1e-6, 1e-6, nullptr, false, {}),
              1u);

    // A patch predicate that refuses the merged face keeps q.
    CornerStar refused(0);
    EXPECT_EQ(collapseRedundantVertices(
                  refused.cells, refused.points, refused.facets, {}, 8,
                  [](const std::array<std::int32_t, 3>&, std::int32_t) { return false; }, 0, 0,
                  nullptr, false, {}),
              0u);
}

TEST(VertexCollapse, SmallestDihedralSine)
{
    const std::vector<Point> regular{{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    // The regular tetrahedron's dihedral angle is acos(1/3).
    EXPECT_NEAR(minDihedralSine({0, 1, 2, 3}, regular), std::sqrt(8.0) / 3, 1e-12);
    const std::vector<Point> corner{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_NEAR(minDihedralSine({0, 1, 2, 3}, corner), std::sqrt(2.0 / 3.0), 1e-12);
    const std::vector<Point> flat{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_NEAR(minDihedralSine({0, 1, 2, 3}, flat), 0.0, 1e-12);
    const std::vector<Point> collapsed{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(minDihedralSine({0, 1, 2, 3}, collapsed), 0.0);
}

TEST(VertexCollapse, DihedralSineBoundAgreesWithTheSmallestSine)
{
    // Random cells of every shape, slivers, needles and caps among them, against thresholds
    // around the collapse's 800 badness (sine 0.0523) and elsewhere.
    std::mt19937 random{11};
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    int decided = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<Point> points(4);
        for (Point& p : points)
            p = {coordinate(random), coordinate(random), coordinate(random)};
        if (trial % 4 == 0)  // a near-sliver: the last point close to the first three's plane
            points[3] = {(points[0].x + points[1].x + points[2].x) / 3,
                         (points[0].y + points[1].y + points[2].y) / 3 + 1e-3 * points[3].y,
                         (points[0].z + points[1].z + points[2].z) / 3};
        const Cell cell{0, 1, 2, 3};
        const double sine = minDihedralSine(cell, points);
        for (const double floor : {0.001, 0.0524, 0.2, 0.6, 0.9}) {
            if (std::fabs(sine - floor) <= 1e-9 * floor)
                continue;
            EXPECT_EQ(dihedralSinesAbove(cell, points, floor), sine > floor)
                << trial << " " << floor << " " << sine;
            ++decided;
        }
    }
    EXPECT_GT(decided, 90000);
    const std::vector<Point> flat{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_FALSE(dihedralSinesAbove({0, 1, 2, 3}, flat, 1e-9));
}

}  // namespace
}  // namespace vrix::meshing
