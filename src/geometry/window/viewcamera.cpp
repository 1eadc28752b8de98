/*
 * Computes camera poses and pixel conversions from its arguments alone, keeping no state between
 * calls. Both pose functions pick a focal point from the bounds, or a default without them, and
 * step the position away from it along the view axis. The two pixel conversions are inverses and
 * divide by the sizes, so ViewSizes::usable() must hold before either is called.
 */
#include "geometry/window/viewcamera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vrix::geoview {

using geometry::add;
using geometry::dot;
using geometry::scale;
using geometry::subtract;

namespace {

double diagonal(const Bounds& b)
{
    return std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]);
}

}  // namespace

void widenVisibleBounds(Bounds& b)
{
    double g = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4], 0.0});
    // A point has no extent to scale by, so its coordinates stand in; 0.001 keeps g positive at
    // the origin.
    if (g < 1e-12)
        g = std::max({std::abs(b[0]), std::abs(b[2]), std::abs(b[4]), 0.001});
    // g stays fixed during the loop: a box of 1 x 1 x 0 gets z from -0.05 to 0.05, while x and y
    // keep their values.
    for (int axis = 0; axis < 3; ++axis)
        if (b[2 * axis + 1] - b[2 * axis] < 0.05 * g) {
            b[2 * axis] -= 0.05 * g;
            b[2 * axis + 1] += 0.05 * g;
        }
}

double originAxesLength(const std::optional<Bounds>& bounds)
{
    return bounds ? 1.2 * diagonal(*bounds) : 1.0;
}

CameraPose axisViewPose(int view, const std::optional<Bounds>& bounds)
{
    Point3 centre;
    double distance = 3.0;
    if (bounds) {
        const Bounds& b = *bounds;
        centre = {(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
        distance = std::max(2.5 * diagonal(b), 1e-6);
    }
    const int axis = std::abs(view);
    const double side = view < 0 ? -1.0 : 1.0;
    Point3 offset;
    (axis == 1 ? offset.x : axis == 2 ? offset.y : offset.z) = side * distance;
    CameraPose pose;
    pose.focalPoint = centre;
    pose.position = add(centre, offset);
    pose.viewUp = axis == 3 ? Point3{0.0, 1.0, 0.0} : Point3{0.0, 0.0, 1.0};
    return pose;
}

CameraPose sketchViewPose(const SketchPlane& plane, const std::optional<Bounds>& bounds,
                          int widgetWidth, int widgetHeight)
{
    const Point3 n = plane.normal();
    double uMin = -0.5, uMax = 0.5, vMin = -0.5, vMax = 0.5;
    double size = 1.0;
    double depth = 0.0;
    if (bounds) {
        const Bounds& b = *bounds;
        uMin = vMin = HUGE_VAL;
        uMax = vMax = -HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner) {
            const Point3 c{b[(corner & 1) ? 1 : 0], b[(corner & 2) ? 3 : 2],
                           b[(corner & 4) ? 5 : 4]};
            const Point3 r = subtract(c, plane.origin);
            const double u = dot(r, plane.u);
            const double v = dot(r, plane.v);
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
            // Largest distance of a corner from the plane, on either side of it.
            depth = std::max(depth, std::abs(dot(r, n)));
        }
        size = std::max(diagonal(b), 1e-6);
    }
    // Keeps the aspect finite and positive for a widget that has no size yet.
    const double w = widgetWidth < 2 ? 1.0 : widgetWidth;
    const double h = widgetHeight < 2 ? 1.0 : widgetHeight;
    const double aspect = w / h;
    // Parallel scale is half the visible height, so 0.55 leaves a 10 % margin. Width is converted
    // through the aspect: a 1 x 1 extent at aspect 0.5 gives max(0.55, 1.1) = 1.1.
    const double s =
        std::max({0.55 * (vMax - vMin), 0.55 * (uMax - uMin) / aspect, 0.01 * size});
    // The last term keeps the camera beyond geometry that rises from the plane towards it.
    const double distance = std::max({2.5 * size, 4.0 * s, 2.0 * size + depth});

    CameraPose pose;
    pose.focalPoint = plane.at((uMin + uMax) / 2.0, (vMin + vMax) / 2.0);
    pose.position = add(pose.focalPoint, scale(n, distance));
    pose.viewUp = plane.v;
    pose.parallelScale = s;
    return pose;
}

bool ViewSizes::usable() const
{
    return widgetWidth >= 1.0 && widgetHeight >= 1.0 && renderWidth >= 1.0 &&
           renderHeight >= 1.0;
}

std::array<double, 2> widgetToDisplay(const ViewSizes& s, double x, double y)
{
    // The last widget row maps to 0: with heights 100 and 200, y = 99 gives 0 and y = 0 gives 198.
    return {s.renderWidth * x / s.widgetWidth,
            s.renderHeight * (s.widgetHeight - 1.0 - y) / s.widgetHeight};
}

std::array<double, 2> displayToWidget(const ViewSizes& s, double xd, double yd)
{
    return {s.widgetWidth * xd / s.renderWidth,
            (s.widgetHeight - 1.0) - s.widgetHeight * yd / s.renderHeight};
}

}  // namespace vrix::geoview
