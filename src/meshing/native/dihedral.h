#pragma once

// The sine of a cell's smallest dihedral angle or of its supplement, so that both nearly flat and
// nearly folded cells score low.

#include "meshing/native/quality.h"
#include "meshing/native/records.h"

#include <algorithm>
#include <vector>

namespace vrix::meshing {

// In [0, 1]; 0 when a face has no area.
double minDihedralSine(const Cell& cell, const std::vector<Point>& points);
// The same from the cell's face normals (b - a) x (c - a) of tetFace(cell, k), by a caller that
// has formed them already.
double minDihedralSine(const Point (&faceNormals)[4]);

// Whether the sine of every dihedral angle of the cell lies above `floor` (> 0), from
// sin = 6V |e| / (|n1| |n2|) with n1, n2 the normals of the two faces on edge e: square roots
// where minDihedralSine normalises with hypot, a fraction of its cost. The two agree to about
// 1e-12 relative on a cell of bounded aspect ratio; a caller that must match minDihedralSine
// leaves a margin far above that. False for a flat cell.
bool dihedralSinesAbove(const Cell& cell, const std::vector<Point>& points, double floor);
// The same of the cell with these corners, taken as above for every cell.
bool dihedralSinesMeasured(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                           double floor);

// Whether every dihedral sine of the cell with these corners surely exceeds `floor`, from its
// edges and determinant alone. A face whose sides are at most L long has a normal (twice its
// area) of at most sqrt(3)/2 L^2, so each sine 6V |e| / (|n1| |n2|) is at least
// (4/3) 6V e / L^4, with e and L the shortest and the longest edge: where that clears `floor`
// by a part in 10^9 it clears it as dihedralSinesMeasured reckons too, whose roundings (and
// those of the normals' bound) stay some 10^-15 relative for cells this far from flat. The
// guards keep every term a normal number. False says nothing. sinesClearlyAbove takes the
// test from the plain determinant and the shortest and longest squared edge.
inline bool sinesClearlyAbove(double det, double shortest, double longest, double floor)
{
    if (!(longest >= 1e-30 && longest <= 1e30 && floor >= 1e-6 && floor <= 1.0))
        return false;
    const double longest2 = longest * longest;
    return (16.0 / 9.0) * (det * det) * shortest >
           floor * floor * (1 + 1e-9) * (longest2 * longest2);
}

inline bool dihedralSinesClearlyAbove(const Point& p0, const Point& p1, const Point& p2,
                                      const Point& p3, double floor)
{
    const Point e01 = geometry::subtract(p1, p0), e02 = geometry::subtract(p2, p0),
                e03 = geometry::subtract(p3, p0), e12 = geometry::subtract(p2, p1),
                e13 = geometry::subtract(p3, p1), e23 = geometry::subtract(p3, p2);
    const double det = geometry::dot(e01, geometry::cross(e02, e03));
    const double l01 = geometry::dot(e01, e01), l02 = geometry::dot(e02, e02),
                 l03 = geometry::dot(e03, e03), l12 = geometry::dot(e12, e12),
                 l13 = geometry::dot(e13, e13), l23 = geometry::dot(e23, e23);
    const double shortest =
        std::min(std::min(std::min(l01, l02), std::min(l03, l12)), std::min(l13, l23));
    const double longest =
        std::max(std::max(std::max(l01, l02), std::max(l03, l12)), std::max(l13, l23));
    return sinesClearlyAbove(det, shortest, longest, floor);
}

// Whether the cell is clearly good as the collapses judge it: tetShapeClearlyBelow(limit) and,
// for a floor above 0, dihedralSinesClearlyAbove(floor), from one reckoning of its six edges
// (the shape test's, with its longest edge taken at once). False says nothing.
inline bool shapeAndSinesClear(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                               double limit, double floor)
{
    if (!(limit >= 1.0 && limit < 1e6))
        return false;
    const auto [e01, e02, e03, det, l2] = cornerEdges(p0, p1, p2, p3);
    const double k = shapeRatioBound(limit);
    if (!(k >= 0.0 && k < 1e12 && l2 > 1e-60 && l2 < 1e58 && det > 0.0))
        return false;
    const double wider = k * (1 + 1e-9) + 1e-12;
    const double det2 = det * det, k2 = wider * wider;
    const double wide2 = 4 * l2;
    const bool wideClears = det2 > k2 * wide2 * wide2 * wide2;
    if (wideClears && !(floor > 0.0))
        return true;
    const Point e12 = geometry::subtract(p2, p1), e13 = geometry::subtract(p3, p1),
                e23 = geometry::subtract(p3, p2);
    const double l12 = geometry::dot(e12, e12), l13 = geometry::dot(e13, e13),
                 l23 = geometry::dot(e23, e23);
    const double longest = std::max(std::max(l2, l12), std::max(l13, l23));
    if (!wideClears && !(det2 > k2 * longest * longest * longest))
        return false;
    if (!(floor > 0.0))
        return true;
    const double shortest = std::min(
        std::min(std::min(geometry::dot(e01, e01), geometry::dot(e02, e02)),
                 geometry::dot(e03, e03)),
        std::min(std::min(l12, l13), l23));
    return sinesClearlyAbove(det, shortest, longest, floor);
}

// dihedralSinesAbove of the cell with these corners, for most cells without their normals.
inline bool dihedralSinesAbove(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                               double floor)
{
    return dihedralSinesClearlyAbove(p0, p1, p2, p3, floor) ||
           dihedralSinesMeasured(p0, p1, p2, p3, floor);
}

// sin 10 degrees: a cell below it counts as a sliver in the statistics.
inline constexpr double kSine10Degrees = 0.17364817766693033;

}  // namespace vrix::meshing
