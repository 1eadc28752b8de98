#pragma once

#include "geometry/kernel/point3.h"

namespace vrix::geometry {

// The rotation of rotatePointXYZ with its sines and cosines computed once, for transforming
// many points by the same angles. apply(p) gives bit for bit rotatePointXYZ(p, ax, ay, az).
class XyzRotation {
public:
    XyzRotation(double ax, double ay, double az);
    Point3 apply(Point3 p) const;

private:
    double cx, sx, cy, sy, cz, sz;
};

}  // namespace vrix::geometry
