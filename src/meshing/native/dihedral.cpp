/*
 * Scores a tetrahedron by the sines of its dihedral angles, the smallest of which nears zero as
 * the cell flattens. One route normalises the face normals and returns that smallest sine; the
 * other only tells whether the sines exceed a floor, comparing products instead of dividing by
 * normal lengths.
 */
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
        normals[k] = geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                                     geometry::subtract(points[std::size_t(f[2])], a));
    }
    return minDihedralSine(normals);
}

double minDihedralSine(const Point (&faceNormals)[4])
{
    Point normals[4];
    for (int k = 0; k < 4; ++k) {
        const Point& n = faceNormals[k];
        const double length = geometry::magnitude(n);
        // A face without area has no direction to normalise, so the cell scores 0 before any
        // division by zero.
        if (length == 0.0)
            return 0.0;
        normals[k] = {n.x / length, n.y / length, n.z / length};
    }
    double smallest = 1.0;
    // Each pair of faces meets in one edge; the angle between their normals has the same sine as
    // its supplement.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            smallest =
                std::min(smallest, geometry::magnitude(geometry::cross(normals[i], normals[j])));
    return smallest;
}

bool dihedralSinesAbove(const Cell& c, const std::vector<Point>& points, double floor)
{
    return dihedralSinesAbove(points[std::size_t(c[0])], points[std::size_t(c[1])],
                              points[std::size_t(c[2])], points[std::size_t(c[3])], floor);
}

bool dihedralSinesMeasured(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                           double floor)
{
    const Point e01 = geometry::subtract(p1, p0), e02 = geometry::subtract(p2, p0),
                e03 = geometry::subtract(p3, p0), e12 = geometry::subtract(p2, p1),
                e13 = geometry::subtract(p3, p1), e23 = geometry::subtract(p3, p2);
    const double sixVolume = std::fabs(geometry::dot(e01, geometry::cross(e02, e03)));
    auto length = [](const Point& v) {
        return std::sqrt(geometry::dot(v, v));
    };
    // The normal lengths of the faces opposite each vertex.
    const double n0 = length(geometry::cross(e12, e13));
    const double n1 = length(geometry::cross(e02, e03));
    const double n2 = length(geometry::cross(e01, e03));
    const double n3 = length(geometry::cross(e01, e02));
    const double s = sixVolume / floor;
    // Edge ij lies on the faces opposite the other two vertices, hence e01 with n2 and n3. With
    // corners at the origin and the three unit axis points, 6V is 1 and e12 has sine 1.414 / 1.732
    // = 0.816, so floor 0.5 passes as 2.83 > 1.73. The strict test rejects a flat cell, where s is
    // 0.
    return s * length(e01) > n2 * n3 && s * length(e02) > n1 * n3 && s * length(e03) > n1 * n2 &&
           s * length(e12) > n0 * n3 && s * length(e13) > n0 * n2 && s * length(e23) > n0 * n1;
}

}  // namespace vrix::meshing
