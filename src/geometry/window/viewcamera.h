#pragma once

#include "geometry/window/sketchplane.h"

#include <array>
#include <optional>

// Camera placements of the geometry view and the conversion between widget and display
// positions. Pure: the view applies the results to its VTK camera.
namespace vrix::geoview {

// xmin, xmax, ymin, ymax, zmin, zmax.
using Bounds = std::array<double, 6>;

// Grows the union of the visible actors' bounds so that a flat or point-like scene still has a
// usable box: g = the largest extent (or, for a point, the largest of |min| and 0.001), and
// every axis thinner than 0.05 g is widened by 0.05 g on both sides.
void widenVisibleBounds(Bounds& bounds);

// Length of the three origin axis lines: 1.2 x the diagonal of the visible bounds, or 1.
double originAxesLength(const std::optional<Bounds>& bounds);

struct CameraPose {
    Point3 focalPoint;
    Point3 position;
    Point3 viewUp;
    double parallelScale = 1.0;  // used by the sketch view only
};

// The camera for a view along a world axis: code +-1, +-2, +-3 for the X, Y, Z side; the sign
// chooses the side. It looks at the centre of the bounds from 2.5 x their diagonal (at least
// 1e-6), or at the origin from 3 without bounds; view-up Z, or Y for the Z views.
CameraPose axisViewPose(int view, const std::optional<Bounds>& bounds);

// The sketch view: straight at the plane, framing the visible geometry projected into it (or
// the square [-0.5, 0.5]^2 of the plane), for a widget of the given size. Parallel projection.
CameraPose sketchViewPose(const SketchPlane& plane, const std::optional<Bounds>& bounds,
                          int widgetWidth, int widgetHeight);

// Logical widget size and the render window's size in device pixels.
struct ViewSizes {
    double widgetWidth = 0.0;
    double widgetHeight = 0.0;
    double renderWidth = 0.0;
    double renderHeight = 0.0;

    // Every size at least 1.
    bool usable() const;
};

// Widget position (logical pixels, y down) to display position (device pixels, y up), and back.
std::array<double, 2> widgetToDisplay(const ViewSizes& sizes, double x, double y);
std::array<double, 2> displayToWidget(const ViewSizes& sizes, double xd, double yd);

}  // namespace vrix::geoview
