#include "meshing/native/dihedral.h"

#include "meshing/native/delaunay.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

double minDihedralSine(const Cell& cell, const std::vector<Point>& points)
{
    Point normals[4];
    for (int k = 0; k < 4; ++k) {
        const auto f = tetFace(cell, k);
        const Point& a = points[std::size_t(f[0])];
        const Point n = geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                                        geometry::subtract(points[std::size_t(f[2])], a));
        const double length = geometry::magnitude(n);
        if (length == 0.0)
            return 0.0;
        normals[k] = {n.x / length, n.y / length, n.z / length};
    }
    double smallest = 1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            smallest =
                std::min(smallest, geometry::magnitude(geometry::cross(normals[i], normals[j])));
    return smallest;
}

}  // namespace vrix::meshing
