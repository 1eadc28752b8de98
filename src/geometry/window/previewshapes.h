#pragma once

#include "geometry/kernel/point3.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace vrix::geometry {
struct Solid;
}

// The shapes of the operation previews: the enclosure's wireframe, the pull arrow and the
// curved revolve arrow. Pure: the view only puts the results into its actors.
namespace vrix::geoview {

using geometry::Point3;

// Points per circle of the enclosure wireframe; the last repeats the first.
inline constexpr int kEnclosureCirclePoints = 129;

// The polylines that outline a box, sphere or cylinder; empty for an invalid solid or any
// other kind. A sphere gets its three world great circles and one facing the viewer, whose
// direction of projection is `viewDirection` (unit).
std::vector<std::vector<Point3>> enclosureLines(const geometry::Solid& solid,
                                                Point3 viewDirection);

// A preview mesh and the point the value panel is anchored to; `data` is null when there is
// nothing to draw.
struct PreviewMesh {
    vtkSmartPointer<vtkPolyData> data;
    Point3 tip;
};

// A 3-D arrow from the face centre `base` as long as the face normal `farPoint - base`,
// pointing along it, or against it for a negative distance.
PreviewMesh pullArrowMesh(Point3 base, Point3 farPoint, double distance);

// A tube arrow along the circle that the profile point sweeps about the axis (unit direction)
// by the angle in degrees, at most one turn either way, with a short segment of the axis at
// the circle's centre. A point on the axis, or no angle, gives the axis segment alone.
PreviewMesh revolveArrowMesh(Point3 axisOrigin, Point3 axisDirection, Point3 profilePoint,
                             double degrees);

// Display positions (whole pixels) of the XY, YZ and XZ plane labels from their anchors'
// display points (x, y, depth) in a render window of the given size, l device pixels per
// logical pixel. An anchor outside the view or too close to an earlier label sends its label
// to a column at the top right.
std::array<std::array<double, 2>, 3> planeLabelPositions(const std::array<Point3, 3>& anchors,
                                                         double renderWidth,
                                                         double renderHeight, double l);

}  // namespace vrix::geoview
