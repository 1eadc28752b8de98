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

}  // namespace vrix::meshing
