#pragma once

// Shortcuts past the exact dihedral sine and quality measure for the many cells that are nowhere
// near the thresholds the sliver optimiser reads them against.

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::meshing::sliver {

// The normals (b - a) x (c - a) of a cell's faces in tetFace order, formed exactly as
// minDihedralSine forms them, and their squared lengths. tetQuality's normals are the same up
// to sign (its faces list two of them with the last two vertices swapped).
struct FaceNormals {
    Point normal[4];
    double squared[4];
    // Whether every squared length, and so every product of two, stays a normal number.
    bool inRange = true;
};

inline FaceNormals faceNormals(const Cell& cell, const std::vector<Point>& points)
{
    FaceNormals n;
    for (int k = 0; k < 4; ++k) {
        const auto f = tetFace(cell, k);
        const Point& a = points[std::size_t(f[0])];
        n.normal[k] = geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                                      geometry::subtract(points[std::size_t(f[2])], a));
        n.squared[k] = geometry::dot(n.normal[k], n.normal[k]);
        n.inRange = n.inRange && n.squared[k] > 1e-140 && n.squared[k] < 1e140;
    }
    return n;
}

// sin^2 10 degrees with a relative margin of 1e-12 on the sine.
inline constexpr double kSurelyAbove10DegreesSquared =
    (kSine10Degrees * (1.0 + 1e-12)) * (kSine10Degrees * (1.0 + 1e-12));

// True only when minDihedralSine of the cell is at least sin 10 degrees; false when that is not
// certain. Compares the squared sines |Ni x Nj|^2 against floor^2 |Ni|^2 |Nj|^2, so no square
// root and no division. The rounding of both computations stays below 50 units in the last
// place of the sine; the margin on the floor is a thousand times that. Normals out of range
// give false (the exact sine decides there).
inline bool sinesSurelyAbove10Degrees(const FaceNormals& n)
{
    if (!n.inRange)
        return false;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const Point c = geometry::cross(n.normal[i], n.normal[j]);
            if (!(geometry::dot(c, c) >
                  kSurelyAbove10DegreesSquared * (n.squared[i] * n.squared[j])))
                return false;
        }
    return true;
}

inline bool sinesSurelyAbove10Degrees(const Cell& cell, const std::vector<Point>& points)
{
    return sinesSurelyAbove10Degrees(faceNormals(cell, points));
}

// The smallest of the cell's squared dihedral sines |Ni x Nj|^2 / (|Ni|^2 |Nj|^2): where it lies
// above sin^2 10 degrees it is within 1e-13 of the square of minDihedralSine's value, so it
// orders cells as that does but for near-ties. -1 for normals out of range.
inline double squaredSineEstimate(const Cell& cell, const std::vector<Point>& points)
{
    const FaceNormals n = faceNormals(cell, points);
    if (!n.inRange)
        return -1.0;
    double smallest = 1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const Point c = geometry::cross(n.normal[i], n.normal[j]);
            smallest = std::min(smallest, geometry::dot(c, c) / (n.squared[i] * n.squared[j]));
        }
    return smallest;
}

// True only when tetQuality of the cell is at most `limit`, given the cell's normals and its
// orient3d volume (tetQuality's own). tetQuality is the larger of S / (6 V^(2/3)) and
// largest / smallest over the sums sx, sy, sz of the faces' half normal components; those sums
// and their ratio are formed here as there, bit for bit. The first term is bounded without the
// power: (S / (6 limit))^3 <= V^2 (1 - 1e-12), whose margin is far above the rounding of both
// sides and the power's exponent, which is 2/3 less 4e-17. Out-of-range values give false.
inline bool tetQualitySurelyAtMost(const FaceNormals& n, double volume, double limit)
{
    if (!(volume > 1e-100) || !(volume < 1e100))
        return false;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (const Point& normal : n.normal) {
        sx += std::fabs(normal.x) * 0.5;
        sy += std::fabs(normal.y) * 0.5;
        sz += std::fabs(normal.z) * 0.5;
    }
    const double smallest = std::min({sx, sy, sz});
    const double largest = std::max({sx, sy, sz});
    if (!(smallest > 0.0) || !(largest / smallest <= limit))
        return false;
    const double a = (sx + sy + sz) / (6.0 * limit);
    if (!(a > 1e-60) || !(a < 1e60))
        return false;
    return a * a * a <= volume * volume * (1.0 - 1e-12);
}

}  // namespace vrix::meshing::sliver
