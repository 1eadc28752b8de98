/*
 * Tests a point against a surface's loops by sending a ray towards +x and adding up signed
 * crossings. Lines, arcs and sampled splines each add to one winding number, and a nonzero total
 * means inside. The test reads x and y alone, not z or the surface's own axes.
 */
#include "geometry/kernel/surface.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::geometry {

using namespace detail;

namespace {

// +1 when the piece from ys to ye runs upwards through p.y, -1 downwards, 0 otherwise; only
// called when the piece crosses the line y = p.y.
int crossingSign(double py, double ys, double ye)
{
    // The range includes its lower end and excludes its upper one, so a joint at the ray's height
    // counts once: for py = 1, the piece 0 to 1 gives 0 and the piece 1 to 2 gives +1.
    if (py >= ys && py < ye)
        return 1;
    if (py >= ye && py < ys)
        return -1;
    return 0;
}

// The piece from a to b, traversed from b to a when backward.
int lineWinding(Point3 p, Point3 a, Point3 b, bool backward)
{
    if ((p.y < a.y) == (p.y < b.y))
        return 0;
    // The ends lie on different sides of p.y, so the divisor is not zero. For a = (0,0), b =
    // (4,2), p = (1,1), x is 2 and the crossing counts +1.
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (!(x > p.x))
        return 0;
    return backward ? crossingSign(p.y, b.y, a.y) : crossingSign(p.y, a.y, b.y);
}

int arcWinding(Point3 p, const Edge& e, bool backward)
{
    // Along the arc y equals center.y + X cos t + Y sin t, which is center.y + b cos(t - phi).
    // With b near zero the arc is level and cannot cross the ray.
    const double X = e.radius * e.axis_x.y;
    const double Y = e.radius * e.axis_y.y;
    const double b = std::hypot(X, Y);
    if (b < 1e-20)
        return 0;
    const double s = (p.y - e.center.y) / b;
    if (s < -1.0 || s > 1.0)
        return 0;
    const double phi = std::atan2(Y, X);
    const double alpha = std::acos(s);
    // Pieces of the range on which y is monotone: split at phi + i·pi.
    std::vector<double> cuts{e.first, e.last};
    for (int i = -5; i <= 5; ++i) {
        const double c = phi + i * kPi;
        if (c > e.first && c < e.last)
            cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    const double span = e.last - e.first;
    int w = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double ta = cuts[k];
        const double tb = cuts[k + 1];
        const double ya = e.valueAt((ta - e.first) / span).y;
        const double yb = e.valueAt((tb - e.first) / span).y;
        if ((p.y < ya) == (p.y < yb))
            continue;
        bool found = false;
        double angle = 0.0;
        // The crossing angles are phi ± alpha plus full turns, and a monotone piece holds one of
        // them at most; the slack keeps a root that rounding moved just past the piece's end.
        for (int sigma : {-1, 1}) {
            for (int j = -5; j <= 5 && !found; ++j) {
                const double c = sigma * alpha + phi + kTwoPi * j;
                if (c >= ta - 1e-12 && c <= tb + 1e-12) {
                    angle = c;
                    found = true;
                }
            }
            if (found)
                break;
        }
        if (!found)
            continue;
        const double x =
            e.center.x + e.radius * (std::cos(angle) * e.axis_x.x + std::sin(angle) * e.axis_y.x);
        if (!(x > p.x))
            continue;
        w += backward ? crossingSign(p.y, yb, ya) : crossingSign(p.y, ya, yb);
    }
    return w;
}

}  // namespace

bool surfaceContains(const Surface& s, Point3 p)
{
    if (s.mesh)
        return false;
    int w = 0;
    for (const BoundaryLoop& loop : s.loops) {
        for (const BoundaryEdge& entry : loop) {
            const Edge& e = entry.curve;
            if (e.kind == EdgeKind::Line) {
                w += lineWinding(p, e.a, e.b, entry.backward);
            } else if (e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle) {
                w += arcWinding(p, e, entry.backward);
            } else if (e.kind == EdgeKind::BSpline) {
                const std::vector<Point3> pts = e.sample(1e-9);
                for (std::size_t k = 0; k + 1 < pts.size(); ++k)
                    w += lineWinding(p, pts[k], pts[k + 1], entry.backward);
            }
        }
    }
    // A loop wound against the outer one cancels it, so a point in such a hole sums to 1 - 1 = 0.
    return w != 0;
}

}  // namespace vrix::geometry
