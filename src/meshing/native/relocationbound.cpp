#include "meshing/native/relocationbound.h"

#include "meshing/native/surfacemeasures.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

namespace {

// The length of a - b by the square root of its squared length: within a few units in the last
// place of the three-argument hypot that the tests take, far inside the bound's margins, and
// without its three divisions. A length that is not finite takes the hypot, which settles such
// coordinates its own way.
double length(const Point& a, const Point& b)
{
    const Point d = geometry::subtract(a, b);
    const double l = std::sqrt(geometry::dot(d, d));
    return std::isfinite(l) ? l : geometry::magnitude(d);
}

}  // namespace

bool surelyNoGain(const Point& centre, double reach, const RelocationFan& fan, double h, double E,
                  double W)
{
    // The cheaper energy first: it fails more often.
    double lower = 0.0;
    for (const Point& w : fan.neighbours) {
        const double d = length(centre, w);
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
        const double twiceArea = length(n, Point{0.0, 0.0, 0.0});
        const double da = std::max(0.0, length(centre, a) - reach);
        const double db = std::max(0.0, length(centre, b) - reach);
        const double sum = da * da + db * db + edge * edge;
        if (sum > 0.0 && (twiceArea + reach * edge) / sum * (1.0 + 1e-9) < 1.001 * W * (1.0 - 1e-9))
            return true;
    }
    return false;
}

}  // namespace vrix::meshing
