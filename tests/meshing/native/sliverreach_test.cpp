// The reach of a cell's vertex: every move within it must leave the cell passing the optimiser's
// per-cell test unread (both orientations, every sine surely at or above sin 10 degrees, the
// quality measure surely within the cap), and the reach must not be vacuous for fair cells.

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sliverbounds.h"
#include "meshing/native/sliverreach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vrix::meshing {
namespace {

// The measured image of the mesh points: scaled and moved, so that both sets carry rounding.
Point measured(const Point& p)
{
    return {0.031 + 0.0137 * p.x, -0.052 + 0.0137 * p.y, 0.0071 + 0.0137 * p.z};
}

struct Fixture {
    Cell cell{0, 1, 2, 3};
    std::vector<Point> points, quality;

    explicit Fixture(std::vector<Point> at) : points(std::move(at))
    {
        for (const Point& p : points)
            quality.push_back(measured(p));
    }

    void place(int slot, const Point& p)
    {
        points[std::size_t(slot)] = p;
        quality[std::size_t(slot)] = measured(p);
    }

    sliver::CellReach reach(int slot, double cap) const
    {
        const sliver::FaceNormals n = sliver::faceNormals(cell, quality);
        sliver::CellReach r =
            sliver::cellReach(cell, slot, points, quality, n, sliver::cellVolume(cell, quality));
        sliver::capReach(r, cap);
        return r;
    }

    // The per-cell test of a trial, passing with nothing added to the summary.
    bool passesUnread(double cap) const
    {
        const double volume = sliver::cellVolume(cell, quality);
        const sliver::FaceNormals n = sliver::faceNormals(cell, quality);
        return orientSign(points[1], points[2], points[3], points[0]) > 0 && volume > 0.0 &&
               sliver::sinesSurelyAbove10Degrees(n) &&
               sliver::tetQualitySurelyAtMost(n, volume, cap);
    }
};

TEST(SliverReach, MovesWithinTheReachPassTheCellTestUnread)
{
    std::mt19937_64 random(20261215);
    auto unit = [&] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    auto centred = [&] {
        return 2.0 * unit() - 1.0;
    };
    const std::vector<Point> regular{
        {0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254, 0}, {0.5, 0.2886751, 0.8164966}};
    int reached = 0, within = 0;
    for (int c = 0; c < 4000; ++c) {
        // Cells from fair to nearly flat or needle-like, at scales far apart.
        const double spread = c % 4 == 0 ? 0.6 : 0.3;
        const double scale = std::pow(10.0, -3.0 + 4.0 * unit());
        std::vector<Point> at;
        for (const Point& p : regular)
            at.push_back({scale * (p.x + spread * centred()), scale * (p.y + spread * centred()),
                          scale * (p.z * (c % 3 == 0 ? 0.2 : 1.0) + spread * centred())});
        Fixture f(at);
        const double cap = 100.0 + 850.0 * unit() * (c % 2);
        if (!f.passesUnread(cap))
            continue;
        const int slot = int(c % 4);
        const sliver::CellReach r = f.reach(slot, cap);
        if (!(r.quality > 0.0))
            continue;
        ++reached;
        const Point from = f.points[std::size_t(slot)];
        const Point fromQuality = f.quality[std::size_t(slot)];
        // The moves that strain the cell most run along its face normals and edges: those at
        // nearly the full reach, and as many in random directions up to just past it. At the
        // measured points a move is 0.0137 times as long as at the mesh points.
        std::vector<Point> directions;
        for (int k = 0; k < 4; ++k) {
            const auto face = tetFace(f.cell, k);
            const Point n = geometry::cross(
                geometry::subtract(f.points[std::size_t(face[1])], f.points[std::size_t(face[0])]),
                geometry::subtract(f.points[std::size_t(face[2])], f.points[std::size_t(face[0])]));
            directions.push_back(n);
            directions.push_back(geometry::scale(n, -1.0));
            for (int j = k + 1; j < 4; ++j) {
                const Point e =
                    geometry::subtract(f.points[std::size_t(j)], f.points[std::size_t(k)]);
                directions.push_back(e);
                directions.push_back(geometry::scale(e, -1.0));
            }
        }
        const double reach = std::min(r.points, r.quality / 0.0137);
        for (int m = 0; m < 40; ++m) {
            const bool along = std::size_t(m) < directions.size();
            Point d = along ? directions[std::size_t(m)] : Point{centred(), centred(), centred()};
            const double length = reach * (along ? 0.999 : 0.2 + 0.85 * unit());
            d = geometry::scale(d, length / geometry::magnitude(d));
            f.place(slot, geometry::add(from, d));
            const double dPoints =
                geometry::magnitude(geometry::subtract(f.points[std::size_t(slot)], from));
            const double dQuality =
                geometry::magnitude(geometry::subtract(f.quality[std::size_t(slot)], fromQuality));
            if (!sliver::withinReach(r, dPoints * (1.0 + 1e-9), dQuality * (1.0 + 1e-9), cap))
                continue;
            ++within;
            ASSERT_TRUE(f.passesUnread(cap)) << "cell " << c << " move " << m;
        }
        f.place(slot, from);
    }
    // Not vacuous: most fair cells have a reach, and most moves within it were tried.
    EXPECT_GT(reached, 1500);
    EXPECT_GT(within, 30000);
}

TEST(SliverReach, IsAFairShareOfTheEdgeForAGoodCellAndNoneForPoorOnes)
{
    struct Case {
        const char* name;
        std::vector<Point> at;
        double least, most;  // the reach at the mesh points over the edge length
    };
    const std::vector<Case> cases{
        {"regular",
         {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254, 0}, {0.5, 0.2886751, 0.8164966}},
         0.1,
         0.5},
        {"sliver", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254, 0}, {0.5, 0.2886751, 0.02}}, 0.0, 0.0},
        {"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1e-9}}, 0.0, 0.0},
        {"inverted",
         {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254, 0}, {0.5, 0.2886751, -0.8164966}},
         0.0,
         0.0},
    };
    for (const Case& c : cases) {
        const Fixture f(c.at);
        for (int slot = 0; slot < 4; ++slot) {
            const sliver::CellReach r = f.reach(slot, 100.0);
            // One reach at both point sets, 0.0137 times as long at the measured points.
            const double atPoints = std::min(r.points, r.quality / 0.0137);
            EXPECT_GE(atPoints, c.least) << c.name << " slot " << slot;
            EXPECT_LE(atPoints, c.most) << c.name << " slot " << slot;
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
