/*
 * Decides whether a spline edge is a whole ellipse by comparing its knots, poles and weights with
 * one fixed nine-pole pattern, and reads the centre and semi-axes off the poles. The size tests
 * come first because the later steps index twelve knots and nine poles.
 */
#include "geometry/ops/ellipse.h"

#include <cmath>
#include <utility>

namespace vrix::geometry {

bool ellipseFromSpline(const Edge& edge, Point3& center, Point3& majorAxis, Point3& minorAxis)
{
    if (edge.kind != EdgeKind::BSpline || edge.degree != 2 || edge.poles.size() != 9 ||
        edge.weights.size() != 9 || edge.knots.size() != 12)
        return false;
    const double k0 = edge.knots.front();
    const double span = edge.knots.back() - k0;
    // Written as a negated comparison so that a NaN span is rejected too; the tests below follow
    // the same form.
    if (!(span > 0))
        return false;
    if (!(std::abs((edge.first - k0) / span) <= 1e-10) ||
        !(std::abs((edge.last - k0) / span - 1.0) <= 1e-10))
        return false;
    static constexpr double kKnots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    for (int i = 0; i < 12; ++i)
        if (!(std::abs((edge.knots[i] - k0) / span - kKnots[i]) <= 1e-10))
            return false;

    const auto& P = edge.poles;
    // Poles 0 and 4 are opposite ends of one axis, so their midpoint is the centre.
    center = scale(add(P[0], P[4]), 0.5);
    majorAxis = subtract(P[0], center);
    minorAxis = subtract(P[2], center);
    const double lu = magnitude(majorAxis);
    const double lv = magnitude(minorAxis);
    if (!(lu > 1e-7) || !(lv > 1e-7))
        return false;
    if (!(std::abs(dot(majorAxis, minorAxis)) / (lu * lv) <= 1e-8))
        return false;

    // Pole i in units of the two axes: even poles lie on the curve with weight ratio 1, while odd
    // ones are corners of the enclosing parallelogram with ratio sqrt(0.5).
    static constexpr int kSquare[9][2] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                          {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    const double halfRoot = std::sqrt(0.5);
    for (int i = 0; i < 9; ++i) {
        const Point3 expected = add(center, add(scale(majorAxis, kSquare[i][0]),
                                                scale(minorAxis, kSquare[i][1])));
        if (!(magnitude(subtract(P[i], expected)) <= 1e-7))
            return false;
        const double ratio = edge.weights[i] / edge.weights[0];
        if (!(std::abs(ratio - (i % 2 == 0 ? 1.0 : halfRoot)) <= 1e-10))
            return false;
    }
    // Swapped only after the loop, which needs the axes in pole order.
    if (lv > lu)
        std::swap(majorAxis, minorAxis);
    return true;
}

}  // namespace vrix::geometry
