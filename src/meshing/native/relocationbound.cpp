#include "meshing/native/relocationbound.h"

#include <algorithm>

namespace vrix::meshing {

bool surelyNoGain(const Point& centre, double reach, const RelocationFan& fan, double h, double E,
                  double W)
{
    // The cheaper energy first: it fails more often.
    double lower = 0.0;
    for (const Point& w : fan.neighbours) {
        const double d = roughLength(centre, w);
        double r = 0.0;
        if (d + reach < 0.8 * h)
            r = (d + reach) / h - 0.8;
        else if (d - reach > 0.8 * h)
            r = (d - reach) / h - 0.8;
        lower += r * r;
    }
    if (!(lower * (1.0 - 1e-9) - 1e-12 >= 0.99 * E))
        return false;
    // One triangle whose shape stays low keeps the least shape low.
    for (const auto& [a, b, edge] : fan.opposite) {
        const Point n = geometry::cross(geometry::subtract(a, centre), geometry::subtract(b, centre));
        const double twiceArea = roughLength(n, Point{0.0, 0.0, 0.0});
        const double da = std::max(0.0, roughLength(centre, a) - reach);
        const double db = std::max(0.0, roughLength(centre, b) - reach);
        const double sum = da * da + db * db + edge * edge;
        if (sum > 0.0 && (twiceArea + reach * edge) / sum * (1.0 + 1e-9) < 1.001 * W * (1.0 - 1e-9))
            return true;
    }
    return false;
}

bool centroidStaysNear(const PreparedTriangle& t, const Point& p, const Point& x, double slack)
{
    if (!(slack > 0.0) || !(t.w > 1e-30) || !(t.w >= 1e-4 * t.length2[0] * t.length2[2]))
        return false;
    const Point d = geometry::subtract(p, x);
    const double d2 = geometry::dot(d, d);
    const double longest = std::max(std::max(t.length2[0], t.length2[1]), t.length2[2]);
    if (!(d2 * longest < t.w * (1.0 - 1e-6)))
        return false;
    // 3 |d . n| with d taken as p - x, and its bound 3 slack |n| less a margin for the normal's
    // direction.
    const double away = std::fabs(geometry::dot(d, t.n));
    const double root = std::sqrt(t.w);
    return away + 1e-10 * std::sqrt(d2) * root < 3.0 * slack * root * (1.0 - 1e-6);
}

}  // namespace vrix::meshing
