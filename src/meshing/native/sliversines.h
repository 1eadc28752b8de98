#pragma once

// A shortcut past minDihedralSine for the many cells that are nowhere near slivers.

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"

#include <algorithm>
#include <vector>

namespace vrix::meshing::sliver {

// True only when minDihedralSine(cell, points) is at least sin 10 degrees; false when that is
// not certain. Compares the squared sines |Ni x Nj|^2 against floor^2 |Ni|^2 |Nj|^2 with the face
// normals Ni formed exactly as minDihedralSine forms them, so no square root and no division.
// The rounding of both computations stays below 50 units in the last place of the sine; the
// relative margin of 1e-12 on the floor is a thousand times that. Normals too small or too large
// for the squares to stay normal numbers give false (the exact sine decides there).
inline bool sinesSurelyAbove10Degrees(const Cell& cell, const std::vector<Point>& points)
{
    constexpr double kFloor = kSine10Degrees * (1.0 + 1e-12);
    constexpr double kFloorSquared = kFloor * kFloor;
    Point normal[4];
    double squared[4];
    for (int k = 0; k < 4; ++k) {
        const auto f = tetFace(cell, k);
        const Point& a = points[std::size_t(f[0])];
        normal[k] = geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                                    geometry::subtract(points[std::size_t(f[2])], a));
        squared[k] = geometry::dot(normal[k], normal[k]);
        if (!(squared[k] > 1e-140) || !(squared[k] < 1e140))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const Point c = geometry::cross(normal[i], normal[j]);
            if (!(geometry::dot(c, c) > kFloorSquared * (squared[i] * squared[j])))
                return false;
        }
    return true;
}

// The smallest of the cell's squared dihedral sines |Ni x Nj|^2 / (|Ni|^2 |Nj|^2), from the face
// normals minDihedralSine forms: where it lies above sin^2 10 degrees it is within 1e-13 of the
// square of minDihedralSine's value, so it orders cells as that does but for near-ties. -1 for
// normals too small or too large for the squares to stay normal numbers.
inline double squaredSineEstimate(const Cell& cell, const std::vector<Point>& points)
{
    Point normal[4];
    double squared[4];
    for (int k = 0; k < 4; ++k) {
        const auto f = tetFace(cell, k);
        const Point& a = points[std::size_t(f[0])];
        normal[k] = geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                                    geometry::subtract(points[std::size_t(f[2])], a));
        squared[k] = geometry::dot(normal[k], normal[k]);
        if (!(squared[k] > 1e-140) || !(squared[k] < 1e140))
            return -1.0;
    }
    double smallest = 1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const Point c = geometry::cross(normal[i], normal[j]);
            smallest = std::min(smallest, geometry::dot(c, c) / (squared[i] * squared[j]));
        }
    return smallest;
}

// squaredSineEstimate's floor for sinesSurelyAbove10Degrees's verdict.
inline constexpr double kSurelyAbove10DegreesSquared =
    (kSine10Degrees * (1.0 + 1e-12)) * (kSine10Degrees * (1.0 + 1e-12));

}  // namespace vrix::meshing::sliver
