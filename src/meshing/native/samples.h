#pragma once

// The seven samples of a triangle that every deviation test of the mesher uses, and the sample
// tolerance test.

#include "meshing/native/records.h"

#include <array>
#include <cstddef>

namespace vrix::meshing {

// The midpoint of the edge from a to b and the centroid as triangleSamples computes them.
inline Point midpointSample(const Point& a, const Point& b)
{
    return Point{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

inline Point centroidSample(const Point& a, const Point& b, const Point& c)
{
    const double third = 0.3333333333333333;
    return Point{((a.x + b.x) + c.x) * third, ((a.y + b.y) + c.y) * third,
                 ((a.z + b.z) + c.z) * third};
}

// a, b, c, the three edge midpoints (a + b, b + c, c + a halved) and the centroid, computed
// coordinate by coordinate with exactly these operations: the centroid multiplies the sum by the
// double nearest to 1/3 instead of dividing by 3.
inline std::array<Point, 7> triangleSamples(const Point& a, const Point& b, const Point& c)
{
    return {a,
            b,
            c,
            midpointSample(a, b),
            midpointSample(b, c),
            midpointSample(c, a),
            centroidSample(a, b, c)};
}

// Sample j of triangleSamples(p[0], p[1], p[2]) alone, for callers that need only some.
inline Point triangleSample(const std::array<Point, 3>& p, std::size_t j)
{
    if (j < 3)
        return p[j];
    if (j < 6)
        return midpointSample(p[j - 3], p[(j - 2) % 3]);
    return centroidSample(p[0], p[1], p[2]);
}

// A sample at squared distance d2 passes tolerance t.
inline bool withinSampleTolerance(double d2, double t)
{
    return d2 <= t * t * 1.000001;
}

}  // namespace vrix::meshing
