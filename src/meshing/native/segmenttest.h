#pragma once

// The per-triangle step of the segment clearance test: whether the segment from a to b keeps
// more than `margin` away from one triangle, shown beyond rounding. The tree's test and the
// grid's run this same computation on every triangle whose box meets the segment's, so they
// agree to the bit.

#include "meshing/native/records.h"

#include <cmath>

namespace vrix::meshing {

inline bool segmentMissesTriangle(const Point& a, const Point& b, const Point* const corner[3],
                                  double margin)
{
    const Point n = geometry::cross(geometry::subtract(*corner[1], *corner[0]),
                                    geometry::subtract(*corner[2], *corner[0]));
    const double length = geometry::magnitude(n);
    if (!(length > 0.0))
        return false;
    const double da = geometry::dot(n, geometry::subtract(a, *corner[0])) / length;
    const double db = geometry::dot(n, geometry::subtract(b, *corner[0])) / length;
    if ((da > margin && db > margin) || (da < -margin && db < -margin))
        return true;
    if (!(std::fabs(da) > margin && std::fabs(db) > margin))
        return false;
    // The segment crosses the plane once, well away from its ends: clear when that crossing
    // lies more than the margin outside one of the triangle's edges.
    const Point x = geometry::add(a, geometry::scale(geometry::subtract(b, a), da / (da - db)));
    for (int k = 0; k < 3; ++k) {
        const Point& p = *corner[k];
        const Point e = geometry::subtract(*corner[(k + 1) % 3], p);
        const double side = geometry::dot(geometry::cross(e, geometry::subtract(x, p)), n) / length;
        if (side < -margin * geometry::magnitude(e))
            return true;
    }
    return false;
}

}  // namespace vrix::meshing
