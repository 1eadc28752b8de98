#pragma once

// How far one vertex of a cell may move, from where it is now, while the sliver optimiser's
// per-cell test of a trial surely passes with nothing added to the trial's summary: the cell keeps
// its orientation at the mesh points and at the measured points, every dihedral sine stays at or
// above sin 10 degrees, and the quality measure stays at or below the trial's cap. Most trials
// move a vertex by a fraction of its edges and leave most of its cells far from every threshold;
// such a cell is settled by a few comparisons instead of its measures.
//
// The bounds hold in real arithmetic for the points as stored; the margins (a millionth and more)
// are far above the rounding of the measures they stand for, which the guards keep to cells far
// from degenerate.

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverbounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::meshing::sliver {

struct CellReach {
    double points = 0.0;   // the largest move at the mesh points
    double quality = 0.0;  // the largest move at the measured points
    // The quality measure's volume term at a move of length D at the measured points holds while
    // ((sum + spread D) / (6 cap))^3 <= (volume - drop D)^2 (1 - 1e-6).
    double sum = 0.0, spread = 0.0, volume = 0.0, drop = 0.0;
    // The smallest and largest of the sums of half normal components, for capReach.
    double least = 0.0, most = 0.0;
};

namespace reach {

// asin(sin 10 degrees (1 + 1e-6)) = 0.1745331015..., rounded up.
inline constexpr double kAngle10 = 0.17453313;

// Whether a determinant `det` formed from three edges of squared lengths l1, l2 and l3 (as
// plainOrientation forms orientSign's and cellVolume's, or as a normal's product with an edge) is
// far enough from zero to be within 1e-7 of its value.
inline bool solid(double det, double l1, double l2, double l3)
{
    return det > 0.0 && det * det > 1e-12 * (l1 * l2 * l3);
}

// Half the height of the vertex over the opposite face, whose normal has length `normal`: the
// determinant is linear in the vertex with that normal as its gradient, so a move by less keeps
// more than half of it.
inline double halfHeight(double det, double normal)
{
    return 0.5 * det / (normal * (1.0 + 1e-6)) * (1.0 - 1e-6);
}

}  // namespace reach

// The reach of the cell's vertex in `slot`, but for the cap (see capReach), from the cell's face
// normals at the measured points (faceNormals) and its cellVolume there. Zero where a bound is not
// certain.
inline CellReach cellReach(const Cell& cell, int slot, const std::vector<Point>& points,
                           const std::vector<Point>& quality, const FaceNormals& n, double volume)
{
    CellReach r;
    if (!(volume > 1e-90) || !(volume < 1e90))
        return r;
    // The edges from the first vertex at the measured points, whose longest is at least half
    // the longest edge.
    const Point& q0 = quality[std::size_t(cell[0])];
    double l[3];
    for (int i = 0; i < 3; ++i) {
        const Point e = geometry::subtract(quality[std::size_t(cell[std::size_t(i + 1)])], q0);
        l[i] = geometry::dot(e, e);
    }
    const double longest2 = 4.0 * std::max({l[0], l[1], l[2]});
    if (!(longest2 > 1e-60) || !(longest2 < 1e60) || !reach::solid(volume * 6.0, l[0], l[1], l[2]))
        return r;
    // No face nearly a needle either: with every face angle's sine above 1e-4 the normals, and so
    // the sines and sums below, are formed to some 1e-12 of their size.
    for (const double s : n.squared)
        if (!(s > 1e-130) || !(s < 1e130) || !(s > 1e-8 * longest2 * longest2))
            return r;
    const double opposite = std::sqrt(n.squared[slot]);
    {
        // The determinant at the mesh points, as the vertex's offset along the normal of the
        // face off it, which (by the orientation of tetFace) points away from the vertex.
        const auto f = tetFace(cell, slot);
        const Point& a = points[std::size_t(f[0])];
        const Point e1 = geometry::subtract(points[std::size_t(f[1])], a);
        const Point e2 = geometry::subtract(points[std::size_t(f[2])], a);
        const Point up = geometry::subtract(points[std::size_t(cell[std::size_t(slot)])], a);
        const Point normal = geometry::cross(e1, e2);
        const double atPoints = -geometry::dot(normal, up);
        if (!reach::solid(atPoints, geometry::dot(e1, e1), geometry::dot(e2, e2),
                          geometry::dot(up, up)))
            return r;
        r.points = reach::halfHeight(atPoints, std::sqrt(geometry::dot(normal, normal)));
    }
    // Moving the vertex by D turns the normal of face k on it by D times the face's edge off the
    // vertex: by at most D |e| / |N| = D rate[k] relative, an angle of at most 1.05 times that
    // while it is at most a half. The dihedral angle between two normals turns by at most the sum
    // of theirs; the face off the vertex stays.
    double rate[4] = {0.0, 0.0, 0.0, 0.0}, steepest = 0.0, edges = 0.0;
    // The two slots other than the vertex's and k, for k after the vertex's slot, in turn.
    static constexpr int kOthers[4][3][2] = {{{2, 3}, {1, 3}, {1, 2}},
                                             {{2, 3}, {0, 3}, {0, 2}},
                                             {{1, 3}, {0, 3}, {0, 1}},
                                             {{1, 2}, {0, 2}, {0, 1}}};
    for (int j = 0, k = 0; j < 3; ++j, ++k) {
        if (k == slot)
            ++k;
        const int* const m = kOthers[slot][j];
        const Point e = geometry::subtract(quality[std::size_t(cell[std::size_t(m[0])])],
                                           quality[std::size_t(cell[std::size_t(m[1])])]);
        const double length = std::sqrt(geometry::dot(e, e)) * (1.0 + 1e-6);
        rate[k] = length / (std::sqrt(n.squared[k]) * (1.0 - 1e-6));
        steepest = std::max(steepest, rate[k]);
        edges += length;
    }
    // Each pair's angle above 10 degrees, its sine's angle bounded below by s + s^3 / 6 (the
    // first terms of the arcsine's series, all of whose terms are positive).
    static constexpr int kFirst[6] = {0, 0, 0, 1, 1, 2}, kSecond[6] = {1, 2, 3, 2, 3, 3};
    const PairTerms t = pairTerms(n);
    double sineReach = 0.5 / steepest;
    for (int p = 0; p < 6; ++p) {
        const double s = std::sqrt(t.crossSquared[p] / t.product[p]) * (1.0 - 1e-9);
        const double slack = (s + s * s * s / 6.0) - reach::kAngle10;
        if (!(slack > 0.0)) {
            r.points = 0.0;
            return r;
        }
        sineReach = std::min(sineReach, slack / (1.05 * (rate[kFirst[p]] + rate[kSecond[p]])));
    }
    // The quality measure's sums of half normal components, as tetQualitySurelyAtMost forms them:
    // each moves by at most half of D times the edges.
    const auto [sx, sy, sz] = halfNormalSums(n);
    r.least = std::min({sx, sy, sz});
    r.most = std::max({sx, sy, sz});
    r.quality = std::min(reach::halfHeight(volume * 6.0, opposite), sineReach);
    r.sum = (sx + sy + sz) * (1.0 + 1e-9);
    r.spread = 1.5 * edges;
    r.volume = volume;
    r.drop = opposite * (1.0 + 1e-6) / 6.0;
    return r;
}

// Narrows the reach to the trials' cap on the quality measure: the largest sum may not pass the
// cap times the smallest. Then the smallest stays above the largest over the cap, and so the
// total's share of the cap within the quality test's range.
inline void capReach(CellReach& r, double cap)
{
    const double a = r.sum / (6.0 * cap);
    const double room = cap * (1.0 - 1e-6) * r.least - r.most;
    if (!(cap <= 1e4) || !(r.least > 0.0) || !(a > 1e-40) || !(a < 1e40) || !(room > 0.0)) {
        r.points = r.quality = 0.0;
        return;
    }
    r.quality = std::min(r.quality, room / (0.5 * r.spread / 1.5 * (1.0 + cap))) * (1.0 - 1e-6);
}

// Whether a move of lengths dPoints and dQuality stays within the reach, the quality measure's
// volume term included.
inline bool withinReach(const CellReach& r, double dPoints, double dQuality, double cap)
{
    if (!(dPoints < r.points) || !(dQuality < r.quality))
        return false;
    const double a = (r.sum + r.spread * dQuality) / (6.0 * cap);
    const double v = r.volume - r.drop * dQuality;
    return v > 0.0 && a * a * a <= v * v * (1.0 - 1e-6);
}

}  // namespace vrix::meshing::sliver
