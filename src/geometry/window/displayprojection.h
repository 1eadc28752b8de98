#pragma once

#include "geometry/kernel/point3.h"

#include <array>

class vtkRenderer;

namespace vrix::geoview {

// World points to display coordinates (device pixels, y up, depth in [0, 1] inside the view)
// with the renderer's camera and viewport as they are when it is made: the renderer's own
// conversion, with its matrix taken once, for the many points of a pick or snap.
class DisplayProjection {
public:
    explicit DisplayProjection(vtkRenderer* renderer);
    void operator()(geometry::Point3 p, double display[3]) const;

    // The same for one point, with the projection made for it alone.
    static std::array<double, 3> of(vtkRenderer* renderer, geometry::Point3 p);

private:
    double matrix[16];
    double scaleX = 1.0;
    double offsetX = 0.0;
    double scaleY = 1.0;
    double offsetY = 0.0;
};

}  // namespace vrix::geoview
