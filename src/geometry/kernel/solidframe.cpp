/*
 * Maps coordinates in a solid's frame to world points, and builds that frame, with radius and
 * height, from three points.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/vecops.h"

#include <cmath>

namespace vrix::geometry {

using namespace detail;

Point3 pointInFrame(const Solid& solid, double a, double b, double c)
{
    return solid.origin + a * solid.axis_x + b * solid.axis_y + c * solid.axis_z;
}

bool frameFromPoints(Solid& solid, Point3 origin, Point3 radiusPoint, Point3 axisPoint,
                     double minLength)
{
    if (!isFinite(origin) || !isFinite(radiusPoint) || !isFinite(axisPoint))
        return false;
    const Point3 r = radiusPoint - origin;
    const Point3 a = axisPoint - origin;
    const double R = magnitude(r);
    const double H = magnitude(a);
    // Radius and axis must be perpendicular to within a cosine of 0.01; the negated tests also
    // refuse NaN.
    if (!(R >= minLength) || !(H >= minLength) || !(std::abs(dot(r, a)) / (R * H) <= 0.01))
        return false;
    const Point3 z = a / H;
    // Removes the remaining lean, so that axis_x is exactly perpendicular to axis_z.
    const Point3 w = r - dot(r, z) * z;
    const Point3 x = w / magnitude(w);
    solid.origin = origin;
    solid.axis_z = z;
    solid.axis_x = x;
    solid.axis_y = cross(z, x);
    solid.radius = R;
    solid.dimensions.z = H;
    return true;
}

}  // namespace vrix::geometry
