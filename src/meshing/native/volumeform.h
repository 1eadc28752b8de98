#pragma once

// A cell's orient3d volume as the function of one vertex's position that it is in exact
// arithmetic, and a test, with a bound on the rounding of both reckonings, that clears the
// volume against a floor without orient3d. Vertex moves that try many positions of one vertex
// use it to pass over the cells that stay well clear of the floor.

#include "meshing/native/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

// The orient3d determinant of a cell with vertex z at p is (p - q) . n in exact arithmetic: q
// is the first of the other three vertices, n the cross product of the other two less q,
// negated where z stands at an even place of the cell.
struct VolumeForm {
    Point q, n;
    double reach = 0.0;  // the largest |coordinate| of the other two less q
};

// z must be a vertex of the cell.
inline VolumeForm volumeFormOf(const Cell& cell, std::int32_t z, const std::vector<Point>& points)
{
    const Point* other[3];
    int j = 0, place = 0;
    for (int k = 0; k < 4; ++k) {
        if (cell[std::size_t(k)] == z)
            place = k;
        else
            other[j++] = &points[std::size_t(cell[std::size_t(k)])];
    }
    VolumeForm form;
    form.q = *other[0];
    const Point s = geometry::subtract(*other[1], form.q);
    const Point t = geometry::subtract(*other[2], form.q);
    form.n = geometry::cross(s, t);
    if (place % 2 == 0)
        form.n = geometry::scale(form.n, -1.0);
    form.reach = std::max(std::max(std::max(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z)),
                          std::max(std::max(std::fabs(t.x), std::fabs(t.y)), std::fabs(t.z)));
    return form;
}

// Whether orient3d of the cell, its vertex z at p, is surely at least `floor`; false says
// nothing. Let M be the largest |coordinate| of the four vertices less q. The form's reckoning
// errs from the exact determinant by under 50 epsilons of M^3, orient3d's (whose differences
// from its first vertex are at most 2M) by under 450 epsilons of M^3 or, where it takes the
// exact determinant, by a part in 10^13 of it; the bound allows 10^-12 of M^3 and of the
// determinant, some twenty times more, and a part in 10^9 more for the division by 6 and the
// roundings of the test itself.
inline bool surelyAtLeast(const VolumeForm& form, const Point& p, double floor)
{
    const Point r = geometry::subtract(p, form.q);
    const double m =
        std::max(std::max(form.reach, std::fabs(r.x)), std::max(std::fabs(r.y), std::fabs(r.z)));
    if (!(m > 1e-60 && m < 1e60))
        return false;
    const double estimate = geometry::dot(r, form.n);
    const double low = estimate - 1e-12 * (m * m * m + std::fabs(estimate));
    return floor > 0.0 ? low >= 6.0 * floor * (1 + 1e-9) : low > 0.0;
}

}  // namespace vrix::meshing
