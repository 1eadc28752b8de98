/*
 * Computes the geometric measures of tetrahedra and triangular faces without keeping any state
 * between calls. The skewness functions all end in one shared routine, and they differ only in
 * their degeneracy guards and in the floor they pass. The aspect ratio functions end in
 * tetQualityAbove, with cheaper tests placed ahead of it that settle clear cases without a cube
 * root. A floor is a permission to stop early: a result at or below it is good only for comparison
 * with that floor, while a result above it is the full measure.
 */
#include "meshing/native/quality.h"

#include "meshing/native/predicates.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

namespace {

inline double lengthOf(const Point& a)
{
    return std::sqrt(geometry::dot(a, a));
}

// Left unnormalised: its length is twice the face area, and swapping two vertices flips its sign.
inline Point faceNormal(const std::array<std::int32_t, 3>& f, const std::vector<Point>& points)
{
    const Point& a = points[std::size_t(f[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                           geometry::subtract(points[std::size_t(f[2])], a));
}

// The shared skewness computation; `strict` selects the guards of the optimiser's face record.
// Where the value cannot exceed `floor`, some value between it and `floor` is returned early.
double skewness(const FaceFrame& frame, const Point& x, const Point* y, bool strict,
                double floor = -1.0)
{
    const Point& a = frame.a;
    const Point& b = frame.b;
    const Point& c = frame.c;
    const Point& centre = frame.centre;
    const Point& n = frame.normal;
    const double nLength = frame.normalLength;
    // The two modes differ only at exactly 1e-20, which the strict guards accept and the others
    // treat as degenerate.
    auto tiny = [strict](double v) {
        return strict ? v < 1e-20 : v <= 1e-20;
    };
    if (tiny(nLength))
        return kQualitySentinel;
    const double inv = 1.0 / nLength;
    const Point unit{n.x * inv, n.y * inv, n.z * inv};
    const Point toCentre = geometry::subtract(centre, x);
    Point d;
    // An interior face uses the line between the two centres. A boundary face uses the
    // perpendicular from x to the face plane, so t below comes to 1 up to rounding and s is the
    // offset from the foot of x to the face centre.
    if (y) {
        d = geometry::subtract(*y, x);
    } else {
        const double s = geometry::dot(unit, toCentre);
        d = {unit.x * s, unit.y * s, unit.z * s};
    }
    const double nd = geometry::dot(unit, d);
    if (tiny(std::fabs(nd)))
        return kQualitySentinel;
    // The line x + t d meets the face plane at this t, which need not lie in [0, 1]; s then runs
    // within the plane from that crossing to the face centre.
    const double t = geometry::dot(unit, toCentre) / nd;
    const Point s{toCentre.x - d.x * t, toCentre.y - d.y * t, toCentre.z - d.z * t};
    const double sLength = lengthOf(s);
    // A crossing at the centre has no skewness, and its offset has no direction to divide out
    // below.
    if (tiny(sLength))
        return 0.0;
    const Point sUnit{s.x / sLength, s.y / sLength, s.z / sLength};
    double f0 = lengthOf(d) * (y ? 0.2 : 0.4);
    // The vertex terms below only raise f0, and a larger divisor never rounds to a larger
    // quotient.
    const double bound = sLength / f0;
    // The default floor of -1 never stops here, since the bound is not negative. For example, an
    // interior line of length 1 with an offset of 0.1 has the bound 0.1 / 0.2 = 0.5, so a floor of
    // 0.5 or more ends the work.
    if (bound <= floor)
        return bound;
    // The divisor grows to the face's farthest vertex from the centre, measured along the offset
    // direction on either side.
    for (const Point* v : {&a, &b, &c})
        f0 = std::max(f0, std::fabs(geometry::dot(sUnit, geometry::subtract(*v, centre))));
    return sLength / f0;
}

}  // namespace

// Judged without roots, for a cell the shape test leaves: the cell's plain determinant clears
// the rounding of any reckoning by a wide factor (so the exact volume has its sign and nearly
// its value), and the face-area spread and the cubed area term clear the limit by margins far
// above the difference.
bool areasClearlyBelow(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                       double limit)
{
    const auto [a1, a2, a3, det, l2] = cornerEdges(p0, p1, p2, p3);
    // The negated comparisons also turn away NaN. The middle one asks for det above 1e-10 L^3,
    // with L the longest edge at p0.
    if (!(det > 0.0) || !(det * det > 1e-20 * l2 * l2 * l2) || !(l2 > 1e-60))
        return false;
    // The normals need no consistent orientation, as only the absolute values of their components
    // are summed.
    const Point n0 = geometry::cross(geometry::subtract(p2, p1), geometry::subtract(p3, p1));
    const Point n1 = geometry::cross(a2, a3), n2 = geometry::cross(a1, a3),
                n3 = geometry::cross(a1, a2);
    double sum[3] = {0.0, 0.0, 0.0};
    for (const Point* n : {&n0, &n1, &n2, &n3}) {
        sum[0] += std::fabs(n->x);
        sum[1] += std::fabs(n->y);
        sum[2] += std::fabs(n->z);
    }
    const double smallest = std::min({sum[0], sum[1], sum[2]});
    const double largest = std::max({sum[0], sum[1], sum[2]});
    // Multiplying instead of dividing lets a zero smallest sum fail the test without a special
    // case.
    if (!(largest < limit * smallest * (1 - 1e-6)))
        return false;
    // Face areas are half the normal lengths and the volume a sixth of the determinant.
    const double area = (sum[0] + sum[1] + sum[2]) / 12.0;
    const double volume = det / 6.0;
    // The area term area / V^(2/3) < limit, cubed. For the corner tetrahedron with three unit legs
    // the sums are 2, 2, 2, the area 0.5 and V = 1/6; at limit 2 this compares 0.125 with 8/36,
    // about 0.222, and succeeds.
    const double bound = limit * limit * limit * volume * volume;
    // The range check keeps underflow or overflow of the bound from deciding the result.
    return bound > 1e-280 && bound < 1e280 && area * area * area < bound * (1 - 1e-3);
}

bool tetQualityClearlyBelow(const Cell& cell, const std::vector<Point>& points, double limit)
{
    return tetQualityClearlyBelow(points[std::size_t(cell[0])], points[std::size_t(cell[1])],
                                  points[std::size_t(cell[2])], points[std::size_t(cell[3])],
                                  limit);
}

bool tetQualityExceedsMeasured(const Cell& cell, const std::vector<Point>& points, double limit)
{
    if (areasClearlyBelow(points[std::size_t(cell[0])], points[std::size_t(cell[1])],
                          points[std::size_t(cell[2])], points[std::size_t(cell[3])], limit))
        return false;
    // With the limit as floor, an early return is at most the limit, so the comparison comes out
    // the same as with the full value.
    return tetQualityAbove(cell, points, orient3d(cell, points), limit) > limit;
}

double tetQuality(const Cell& cell, const std::vector<Point>& points)
{
    return tetQuality(cell, points, orient3d(cell, points));
}

double tetQuality(const Cell& cell, const std::vector<Point>& points, double volume)
{
    // The spread is at least 1, so a floor of 0 never takes the early return and the full value
    // results.
    return tetQualityAbove(cell, points, volume, 0.0);
}

double tetQualityAbove(const Cell& cell, const std::vector<Point>& points, double volume,
                       double floor)
{
    // Also catches a NaN volume, and keeps the power below away from zero and negative arguments.
    if (!(volume > 0.0))
        return kQualitySentinel;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    // Row i lists the face opposite vertex i. Winding does not matter, because the areas are
    // summed as absolute values.
    static constexpr int kFaces[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    for (const auto& face : kFaces) {
        const Point& a = points[std::size_t(cell[std::size_t(face[0])])];
        const Point& b = points[std::size_t(cell[std::size_t(face[1])])];
        const Point& c = points[std::size_t(cell[std::size_t(face[2])])];
        const Point n = geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
        sx += std::fabs(n.x) * 0.5;
        sy += std::fabs(n.y) * 0.5;
        sz += std::fabs(n.z) * 0.5;
    }
    const double smallest = std::min({sx, sy, sz});
    const double largest = std::max({sx, sy, sz});
    if (!(smallest > 0.0))
        return kQualitySentinel;
    const double spread = largest / smallest;
    // The result is the larger of spread and area term, so only a spread within the floor can lead
    // to an early return. With floor 2, the corner tetrahedron with unit legs returns its spread
    // of 1; with floor 0 it returns its area term, about 1.65.
    if (spread <= floor) {
        // The area term (S / 6) / V^(2/3) against the floor, cubed: a margin far wider than
        // the rounding of either side leaves the cube root to the cells near the floor.
        const double area = (sx + sy + sz) / 6.0;
        const double bound = floor * floor * floor * volume * volume;
        if (bound > 1e-280 && bound < 1e280 && area * area * area < bound * (1 - 1e-6))
            return spread;
    }
    return std::max((sx + sy + sz) / (6.0 * std::pow(volume, 0.6666666666666666)), spread);
}

double nonOrthogonalityCosine(const std::array<std::int32_t, 3>& face,
                              const std::vector<Point>& points, const Point& first,
                              const Point& second)
{
    const Point n = faceNormal(face, points);
    const Point e = geometry::subtract(second, first);
    const double lengths = lengthOf(n) * lengthOf(e);
    if (!(lengths > 0.0))
        return 0.0;
    // The absolute value makes the result independent of the face's winding and of the order of
    // the centres; the clamp removes rounding beyond 1.
    return std::clamp(std::fabs(geometry::dot(n, e)) / lengths, 0.0, 1.0);
}

double faceSkewness(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                    const Point& x, const Point* y)
{
    return skewness(faceFrame(face, points), x, y, false);
}

double qualityFaceSkewness(const QualityFace& face, const std::vector<Point>& points,
                           const std::vector<Point>& centres)
{
    // The owner is used as an index unchecked, so it must be set; only the neighbour may be
    // negative, which marks a boundary face.
    const Point& x = centres[std::size_t(face.owner)];
    const Point* y = face.neighbour >= 0 ? &centres[std::size_t(face.neighbour)] : nullptr;
    return frameSkewness(faceFrame(face.v, points), x, y);
}

double qualityFaceNonOrthogonality(const QualityFace& face, const std::vector<Point>& points,
                                   const std::vector<Point>& centres)
{
    if (face.neighbour < 0)
        return 0.0;
    const Point n = faceNormal(face.v, points);
    const Point e =
        geometry::subtract(centres[std::size_t(face.neighbour)], centres[std::size_t(face.owner)]);
    const double lengths = lengthOf(n) * lengthOf(e);
    if (!(lengths > 1e-30))
        return 2.0;
    // The sign is kept here, so winding matters: a line at 60 degrees to the normal gives 0.5, and
    // one running against it gives 2. frameNonOrthogonality repeats this arithmetic and its 1e-30
    // guard, and the two must change together to stay equal bit for bit.
    return 1.0 - std::clamp(geometry::dot(n, e) / lengths, -1.0, 1.0);
}

double frameSkewness(const FaceFrame& frame, const Point& x, const Point* y)
{
    return skewness(frame, x, y, true);
}

double frameSkewnessAbove(const FaceFrame& frame, const Point& x, const Point* y, double floor)
{
    return skewness(frame, x, y, true, floor);
}

bool faceSkewnessExceeds(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                         const Point& x, const Point* y, double limit)
{
    // The limit doubles as the floor, so a face whose bound is already within it skips the vertex
    // terms.
    return skewness(faceFrame(face, points), x, y, false, limit) > limit;
}

double frameFaceSkewness(const FaceFrame& frame, const Point& x, const Point* y, double floor)
{
    return skewness(frame, x, y, false, floor);
}

double frameCosine(const FaceFrame& frame, const Point& first, const Point& second)
{
    const Point e = geometry::subtract(second, first);
    // Keeps the operand order of nonOrthogonalityCosine, on which their bitwise agreement rests.
    const double lengths = frame.normalLength * lengthOf(e);
    if (!(lengths > 0.0))
        return 0.0;
    return std::clamp(std::fabs(geometry::dot(frame.normal, e)) / lengths, 0.0, 1.0);
}

double volumeEdgeRatio(const Cell& cell, const std::vector<Point>& points)
{
    return volumeEdgeRatio(cell, points, orient3d(cell, points));
}

// The sign of the volume carries through, so an inverted cell gives a negative ratio. At least two
// corners must differ, as the longest edge is the divisor.
double volumeEdgeRatio(const Cell& cell, const std::vector<Point>& points, double volume)
{
    double longest2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const Point e = geometry::subtract(points[std::size_t(cell[std::size_t(j)])],
                                               points[std::size_t(cell[std::size_t(i)])]);
            longest2 = std::max(longest2, geometry::dot(e, e));
        }
    }
    const double longest = std::sqrt(longest2);
    // The product is L^3 from a single root. Three unit legs at a right-angled corner give 1 /
    // (1.414 * 2), about 0.354.
    return volume * 6.0 / (longest * longest2);
}

int tripleParity(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // Each comparison tells whether one pair is out of order, and the chained inequality is true
    // for an odd number of such pairs. (2, 1, 3) has one and gives -1; (2, 3, 1) has two and gives
    // 1.
    return (((c < b) != (c < a)) != (b < a)) ? -1 : 1;
}

}  // namespace vrix::meshing
