#pragma once

// Length tests of the surface passes as the three-argument hypot (geometry::magnitude) decides
// them, settled by the squared length when it is clearly off the squared limit: both it and the
// hypot are within a few ulps of the true length, far inside the 1e-12 margin. Only a near tie,
// a limit outside the comfortable range or a non-finite length takes the hypot.

#include "geometry/kernel/point3.h"

namespace vrix::meshing::surface {

inline constexpr double kTieMargin = 1e-12;

inline bool squaredLimitUsable(double limit2)
{
    return limit2 > 1e-280 && limit2 < 1e280;
}

// -1 when magnitude(d) is surely below limit, 1 when surely above, 0 when only the exact length
// can tell.
inline int lengthAgainst(const geometry::Point3& d, double limit)
{
    const double limit2 = limit * limit;
    if (!squaredLimitUsable(limit2))
        return 0;
    const double d2 = geometry::dot(d, d);
    if (d2 < limit2 * (1.0 - kTieMargin))
        return -1;
    if (d2 > limit2 * (1.0 + kTieMargin))
        return 1;
    return 0;
}

// Whether magnitude(d) < limit.
inline bool shorterThan(const geometry::Point3& d, double limit)
{
    const int verdict = lengthAgainst(d, limit);
    return verdict != 0 ? verdict < 0 : geometry::magnitude(d) < limit;
}

// Whether magnitude(d) > limit.
inline bool longerThan(const geometry::Point3& d, double limit)
{
    const int verdict = lengthAgainst(d, limit);
    return verdict != 0 ? verdict > 0 : geometry::magnitude(d) > limit;
}

}  // namespace vrix::meshing::surface
