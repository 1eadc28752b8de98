/*
 * Reduces the surface and volume integrals of a trimmed face to integrals along its trim edges in
 * (u, v) space. By Green's theorem an edge contributes -du times the integral from v = 0 up to the
 * edge; columnMoments gives that inner integral and gaussEdgeMoments sums it along a stretch of
 * the edge. integrateEdgeMoments halves the stretch until the eight sums settle. The results are a
 * face's moments only once summed over its complete closed loops.
 */
#include "geometry/kernel/analyticbody.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

struct GaussRule {
    std::array<double, 16> nodes;
    std::array<double, 16> weights;
};

// The 16-point Gauss-Legendre rule on [-1, 1], computed once by Newton's method on the
// Legendre polynomial (in long double, then rounded).
const GaussRule& gaussRule()
{
    static const GaussRule rule = [] {
        GaussRule r{};
        const int n = 16;
        // The roots are symmetric about 0, so half are solved and mirrored. The guess for i = 0 is
        // about 0.9898, next to the largest root, so -x goes to nodes[0] and the nodes ascend.
        for (int i = 0; i < n / 2; ++i) {
            long double x = std::cos(3.14159265358979323846L * (i + 0.75L) / (n + 0.5L));
            long double dp = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                long double p0 = 1, p1 = x;
                for (int k = 2; k <= n; ++k) {
                    const long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (x * p1 - p0) / (x * x - 1);
                const long double step = p1 / dp;
                x -= step;
                if (std::abs(step) < 1e-19L)
                    break;
            }
            const long double w = 2 / ((1 - x * x) * dp * dp);
            r.nodes[i] = double(-x);
            r.nodes[n - 1 - i] = double(x);
            r.weights[i] = r.weights[n - 1 - i] = double(w);
        }
        return r;
    }();
    return rule;
}

void addScaled(FaceMoments& sum, const FaceMoments& m, double factor)
{
    for (int k = 0; k < 8; ++k)
        sum[k] += m[k] * factor;
}

FaceMoments plus(const FaceMoments& a, const FaceMoments& b)
{
    FaceMoments s;
    for (int k = 0; k < 8; ++k)
        s[k] = a[k] + b[k];
    return s;
}

// Adaptive bisection with the whole-interval estimate already known.
FaceMoments refine(const AnalyticFace& face, const BoundaryEdge& entry, Point3 c, double t0,
                   double t1, int depth, const FaceMoments& whole)
{
    const double m = (t0 + t1) / 2;
    const FaceMoments left = gaussEdgeMoments(face, entry, c, t0, m);
    const FaceMoments right = gaussEdgeMoments(face, entry, c, m, t1);
    const FaceMoments halves = plus(left, right);
    double difference = 0.0;
    double size = 1.0;
    for (int k = 0; k < 8; ++k) {
        difference = std::max(difference, std::abs(whole[k] - halves[k]));
        size = std::max(size, std::abs(halves[k]));
    }
    // size starts at 1, which makes the test absolute for small moments and relative for large
    // ones. Started at depth 0, the finest pieces are 1/8192 of the interval.
    if (difference <= 1e-10 * size || depth >= 12)
        return halves;
    return plus(refine(face, entry, c, t0, m, depth + 1, left),
                refine(face, entry, c, m, t1, depth + 1, right));
}

}  // namespace

FaceMoments columnMoments(const AnalyticFace& face, double u, double v, Point3 reference)
{
    const GaussRule& g = gaussRule();
    FaceMoments sum{};
    for (int i = 0; i < 16; ++i) {
        // Maps [-1, 1] onto 0 to v; a negative v yields a negative strip through the same v / 2.
        const double w = v / 2 + v / 2 * g.nodes[i];
        const Point3 S = face.valueAt(u, w);
        const AnalyticFace::Partials p = face.partials(u, w);
        const Point3 n = cross(p.su, p.sv);
        const Point3 r = S - reference;
        const double dA = magnitude(n);
        // n keeps its length, which is the area element, so the flux entries use n undivided. Over
        // a closed surface the last four entries sum to the volume and its first moments, by the
        // divergence theorem.
        const FaceMoments f{dA,
                            r.x * dA,
                            r.y * dA,
                            r.z * dA,
                            dot(r, n) / 3,
                            r.x * r.x * n.x / 2,
                            r.y * r.y * n.y / 2,
                            r.z * r.z * n.z / 2};
        addScaled(sum, f, g.weights[i] * (v / 2));
    }
    return sum;
}

FaceMoments gaussEdgeMoments(const AnalyticFace& face, const BoundaryEdge& entry, Point3 reference,
                             double t0, double t1)
{
    const GaussRule& g = gaussRule();
    FaceMoments sum{};
    const double half = (t1 - t0) / 2;
    for (int i = 0; i < 16; ++i) {
        const double t = (t0 + t1) / 2 + half * g.nodes[i];
        const Point3 q = entry.curve.valueAt(t);
        const double du = edgeDerivative(entry.curve, t).x;
        // For an integrand of 1 on the rectangle u 0..2, v 1..3, the bottom edge gives -1 * 2 =
        // -2, the top edge, run backwards in u, gives -3 * -2 = 6, and the sides have du = 0:
        // total 4, the area.
        const double factor = -du * g.weights[i] * half * (entry.backward ? -1.0 : 1.0);
        addScaled(sum, columnMoments(face, q.x, q.y, reference), factor);
    }
    return sum;
}

FaceMoments integrateEdgeMoments(const AnalyticFace& face, const BoundaryEdge& entry,
                                 Point3 reference, double t0, double t1, int depth)
{
    return refine(face, entry, reference, t0, t1, depth,
                  gaussEdgeMoments(face, entry, reference, t0, t1));
}

}  // namespace vrix::geometry
