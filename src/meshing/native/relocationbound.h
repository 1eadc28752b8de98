#pragma once

// A bound that lets vertex relocation skip projecting a trial position: whether any position
// near it could pass relocation's test of a gain.

#include "meshing/native/records.h"

#include <cmath>
#include <vector>

namespace vrix::meshing {

// The length of a - b by the square root of its squared length: within a few units in the last
// place of the three-argument hypot that relocation's tests take (surface::distance), and
// without its three divisions, for the bound and the filters that settle those tests with a
// margin far above that difference. A length that is not finite takes the hypot, which
// settles such coordinates its own way.
inline double roughLength(const Point& a, const Point& b)
{
    const Point d = geometry::subtract(a, b);
    const double l = std::sqrt(geometry::dot(d, d));
    return std::isfinite(l) ? l : geometry::magnitude(d);
}

// A vertex with its fan: the positions of its neighbours and, for some of its triangles (the
// bound holds for any), the other two corners and the length of the edge between them.
struct RelocationFan {
    struct Opposite {
        Point a, b;
        double edge;
    };
    std::vector<Point> neighbours;
    std::vector<Opposite> opposite;
};

// Whether no position x within `reach` of `centre` passes the test of a gain that relocation
// puts to the vertex moved to x: min over the fan of shapeMeasure(x, a, b) > 1.001 * W, or
// sum over the neighbours of (|x - w| / h - 0.8)^2 < 0.99 * E. Each spacing term is bounded
// below over the ball, and each fan triangle's shape above (moving a corner by d changes twice
// the area by at most d times the opposite edge), with margins far above the rounding of the
// measures: true only where the computed test fails for every such x. E and the edges may
// come from roughLength's lengths as well.
bool surelyNoGain(const Point& centre, double reach, const RelocationFan& fan, double h, double E,
                  double W);

}  // namespace vrix::meshing
