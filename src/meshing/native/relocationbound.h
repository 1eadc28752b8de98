#pragma once

// A bound that lets vertex relocation skip projecting a trial position: whether any position
// near it could pass relocation's test of a gain; and the cheap tests of a trial position.

#include "meshing/native/records.h"
#include "meshing/native/surfaceindex.h"
#include "meshing/native/surfacetopology.h"

#include <array>
#include <cmath>
#include <optional>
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

// Whether the centroid of the triangle (p, a, b) surely lies within `slack` of t, the triangle
// (x, a, b) prepared with its corners in any order; false says nothing. The centroid is t's own
// shifted by d = (p - x) / 3: while |d| stays below the distance of t's centroid from each edge's
// line, |n| / (3 |e|), the shift keeps it over t, and it leaves t's plane by |d . n| / |n| only.
// The computed normal of a triangle whose angle at its first corner has a sine of at least 1/100
// points within 1e-13 of the exact one (see beyondPlane in the face search); the margins lie far
// above that and the rounding of these few operations. A caller that measures the computed
// centroid within the tolerance takes a `slack` below it by more than the rounding of that
// measure.
bool centroidStaysNear(const PreparedTriangle& t, const Point& p, const Point& x, double slack);

// A trial that moves a vertex, for the cheap tests: per triangle of its fan, the corners after
// the move and the normal before it with that normal's length.
struct TrialFan {
    const std::vector<std::array<Point, 3>>& moved;
    const std::vector<Point>& normals;
    const std::vector<double>& normalLengths;
    double floor = 0.0;      // the least shape allowed
    double gainBound = 0.0;  // a least shape above it passes without gains()
};

// The cheap tests: each moved triangle's normal M, as its shape measure forms it, keeps within
// 60 degrees of its old normal N (|N| |M| / 2 < N . M); the least shape of the moved triangles
// is at least the floor; and it exceeds the gain bound or gains() holds.
template <class Gains> bool exactCheapTests(const TrialFan& fan, Gains&& gains)
{
    bool ok = true;
    double W2 = 1e300;
    // The least shape only falls as triangles are measured (a NaN shape leaves it): once below
    // the floor, or at most the gain bound without the energy falling enough, the trial has
    // failed whatever the other triangles measure.
    std::optional<bool> lower;
    for (std::size_t k = 0; k < fan.moved.size() && ok; ++k) {
        const std::array<Point, 3>& moved = fan.moved[k];
        const Point M = geometry::cross(geometry::subtract(moved[1], moved[0]),
                                        geometry::subtract(moved[2], moved[0]));
        const double length = geometry::magnitude(M);
        ok = fan.normalLengths[k] * length * 0.5 < geometry::dot(fan.normals[k], M);
        W2 = std::min(W2, shapeMeasure(moved[0], moved[1], moved[2], length));
        if (W2 < fan.floor)
            ok = false;
        else if (!(W2 > fan.gainBound) && !lower)
            lower = gains();
        ok = ok && (!lower || *lower);
    }
    return ok && W2 >= fan.floor && (W2 > fan.gainBound || (lower ? *lower : gains()));
}

// The same with each moved normal's length by the square root of its squared length, which
// lies within a few units in the last place of the three-argument hypot that the exact tests
// take: its turning tests and shapes lie as close to theirs, so a comparison clear of its bound
// by far more than that (a billionth) gives the exact answer. None for a comparison near its
// bound, or a squared length too small or too large to keep that precision.
template <class Gains> std::optional<bool> roughCheapTests(const TrialFan& fan, Gains&& gains)
{
    // a lies below b by more than a billionth of b.
    auto clearly = [](double a, double b) { return a + 1e-9 * std::fabs(b) < b; };
    double W2 = 1e300;
    std::optional<bool> lower;
    for (std::size_t k = 0; k < fan.moved.size(); ++k) {
        const std::array<Point, 3>& moved = fan.moved[k];
        const Point ab = geometry::subtract(moved[1], moved[0]);
        const Point M = geometry::cross(ab, geometry::subtract(moved[2], moved[0]));
        const double m2 = geometry::dot(M, M);
        if (!(m2 > 1e-200 && m2 < 1e200))
            return std::nullopt;
        const double length = std::sqrt(m2);
        const double turn = fan.normalLengths[k] * length * 0.5;
        const double along = geometry::dot(fan.normals[k], M);
        if (!std::isfinite(turn) || !std::isfinite(along))
            return std::nullopt;
        if (!clearly(turn, along))
            return clearly(along, turn) ? std::optional<bool>(false) : std::nullopt;
        const double shape = shapeMeasure(moved[0], moved[1], moved[2], length);
        if (!std::isfinite(shape))
            return std::nullopt;
        W2 = std::min(W2, shape);
        if (clearly(W2, fan.floor))
            return false;
        // At most the gain bound already, whatever the other triangles measure.
        if (!lower && clearly(W2, fan.gainBound)) {
            lower = gains();
            if (!*lower)
                return false;
        }
    }
    if (!clearly(fan.floor, W2))
        return std::nullopt;
    if (clearly(fan.gainBound, W2))
        return true;
    if (!clearly(W2, fan.gainBound))
        return std::nullopt;
    return lower ? *lower : gains();
}

// exactCheapTests' answer, from roughCheapTests where it has one.
template <class Gains> bool cheapTestsPass(const TrialFan& fan, Gains&& gains)
{
    const std::optional<bool> rough = roughCheapTests(fan, gains);
    return rough ? *rough : exactCheapTests(fan, gains);
}

}  // namespace vrix::meshing
