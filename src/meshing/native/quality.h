#pragma once

// The cell and face measures every quality pass judges by. They follow the definitions of
// OpenFOAM's mesh check (projected face-area sums for the aspect ratio, face skewness normalised
// by the centre distance, face non-orthogonality), so their values compare with what the check
// reports on the written mesh. Pure, allocation-free, never throwing: degenerate input gives a
// fixed sentinel.

#include "meshing/native/records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::meshing {

// A face between two cells: its vertices oriented so that the normal points from the owner to
// the neighbour (-1 on the boundary); the cells select centres from a caller's centre list.
struct QualityFace {
    std::array<std::int32_t, 3> v{0, 0, 0};
    std::int32_t owner = -1;
    std::int32_t neighbour = -1;
};

inline constexpr double kQualitySentinel = 1e100;

// The mesh check's aspect ratio of one tetrahedron; 1e100 for an inverted or flat cell.
double tetQuality(const Cell& cell, const std::vector<Point>& points);
// The same for a caller that already holds the cell's orient3d volume.
double tetQuality(const Cell& cell, const std::vector<Point>& points, double volume);
// tetQuality where it exceeds `floor`; elsewhere some value no larger than `floor`, found
// without the cube root for most cells.
double tetQualityAbove(const Cell& cell, const std::vector<Point>& points, double volume,
                       double floor);
// True when tetQuality(cell, points) is clearly below `limit`, found cheaply; false says
// nothing.
bool tetQualityClearlyBelow(const Cell& cell, const std::vector<Point>& points, double limit);

// A cell's edges from its first corner, their plain determinant (6 V) and the largest of their
// squared lengths: where the quick shape tests start.
struct CornerEdges {
    Point a1, a2, a3;
    double det;
    double l2;
};

inline CornerEdges cornerEdges(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
{
    const Point a1 = geometry::subtract(p1, p0), a2 = geometry::subtract(p2, p0),
                a3 = geometry::subtract(p3, p0);
    const double det = geometry::dot(a1, geometry::cross(a2, a3));
    const double l2 =
        std::max({geometry::dot(a1, a1), geometry::dot(a2, a2), geometry::dot(a3, a3)});
    return {a1, a2, a3, det, l2};
}

// Whether det / L^3 of the cell surely exceeds k, with det its plain determinant (6 V) and L
// its longest edge: volumeEdgeRatio in exact arithmetic. The test clears k by a part in 10^9
// and by 10^-12, far more than the rounding of det (some 10^-15 L^3) and of the other terms;
// false says nothing. L is first bounded by twice the longest edge at the first vertex, which
// clears most cells without the other three edges. Inline, as the scans over every cell take
// it for each.
inline bool edgeRatioClearlyAbove(const Point& p0, const Point& p1, const Point& p2,
                                  const Point& p3, double k)
{
    const auto [a1, a2, a3, det, l2] = cornerEdges(p0, p1, p2, p3);
    if (!(k >= 0.0 && k < 1e12 && l2 > 1e-60 && l2 < 1e58 && det > 0.0))
        return false;
    const double wider = k * (1 + 1e-9) + 1e-12;
    const double det2 = det * det, k2 = wider * wider;
    const double wide2 = 4 * l2;
    if (det2 > k2 * wide2 * wide2 * wide2)
        return true;
    const Point b12 = geometry::subtract(p2, p1), b13 = geometry::subtract(p3, p1),
                b23 = geometry::subtract(p3, p2);
    const double longest2 = std::max(
        {l2, geometry::dot(b12, b12), geometry::dot(b13, b13), geometry::dot(b23, b23)});
    return det2 > k2 * longest2 * longest2 * longest2;
}

inline bool edgeRatioClearlyAbove(const Cell& cell, const std::vector<Point>& points, double k)
{
    return edgeRatioClearlyAbove(points[std::size_t(cell[0])], points[std::size_t(cell[1])],
                                 points[std::size_t(cell[2])], points[std::size_t(cell[3])], k);
}

// The first part of tetQualityClearlyBelow, from the cell's shape alone. Each projected area
// sum is twice the area of the cell's shadow on a coordinate plane: at least 2 V / L (the
// volume over the cell's extent across that plane, at most L) and at most L^2 (the shadow's
// diameter is at most L, so its area at most L^2 / 2). The spread is thus at most 3 L^3 / det,
// and the area term, at most 3 L^2 / (6 V^(2/3)), stays far below the limit wherever det = 6 V
// clears 3 L^3 / limit, for a limit of 1 or more. With det above that bound by a millionth,
// every sum tetQualityAbove reckons errs by far less than the margin (its cross products err by
// some 10^-15 L^2, its sums are at least L^2 / limit), for limits below 10^6: above that the
// margin no longer clearly covers the rounding, and the test says nothing. shapeRatioBound is
// the bound it tests the edge ratio against.
inline constexpr double shapeRatioBound(double limit)
{
    return 3.0 / limit * (1 + 1e-6);
}

inline bool tetShapeClearlyBelow(const Cell& cell, const std::vector<Point>& points, double limit)
{
    return limit >= 1.0 && limit < 1e6 &&
           edgeRatioClearlyAbove(cell, points, shapeRatioBound(limit));
}

// The second part, from the cell's face normals: their projected area sums and the cubed area
// term against the limit, judged without roots. False says nothing.
bool areasClearlyBelow(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                       double limit);

// tetQualityClearlyBelow of the cell with these corners; inline, so that a caller taking other
// measures of the same corners shares their edges.
inline bool tetQualityClearlyBelow(const Point& p0, const Point& p1, const Point& p2,
                                   const Point& p3, double limit)
{
    return (limit >= 1.0 && limit < 1e6 &&
            edgeRatioClearlyAbove(p0, p1, p2, p3, shapeRatioBound(limit))) ||
           areasClearlyBelow(p0, p1, p2, p3, limit);
}

// tetQuality(cell, points) > limit for a cell tetShapeClearlyBelow leaves.
bool tetQualityExceedsMeasured(const Cell& cell, const std::vector<Point>& points, double limit);

// tetQuality(cell, points) > limit, decided without the cube root for most cells.
inline bool tetQualityExceeds(const Cell& cell, const std::vector<Point>& points, double limit)
{
    return !tetShapeClearlyBelow(cell, points, limit) &&
           tetQualityExceedsMeasured(cell, points, limit);
}

// |cos| of the angle between the face normal and the line from the first to the second centre;
// 0 when either has zero length.
double nonOrthogonalityCosine(const std::array<std::int32_t, 3>& face,
                              const std::vector<Point>& points, const Point& first,
                              const Point& second);

// Face skewness seen from the owner-side centre x and, for an interior face, the neighbour
// centre y (nullptr for a boundary face); 1e100 when degenerate.
double faceSkewness(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                    const Point& x, const Point* y);

double qualityFaceSkewness(const QualityFace& face, const std::vector<Point>& points,
                           const std::vector<Point>& centres);

// 1 - cos of the angle between the face normal and the owner-to-neighbour line, in [0, 2]; 0 for
// a boundary face, 2 when degenerate.
double qualityFaceNonOrthogonality(const QualityFace& face, const std::vector<Point>& points,
                                   const std::vector<Point>& centres);

// 6 V / L^3 with L the longest edge (1/sqrt(2) for the regular tetrahedron).
double volumeEdgeRatio(const Cell& cell, const std::vector<Point>& points);
// The same with V the cell's orient3d volume, already known to the caller.
double volumeEdgeRatio(const Cell& cell, const std::vector<Point>& points, double volume);

// What a face's skewness and non-orthogonality read from its own vertices; a caller measuring
// a face against many cell centres takes it once.
struct FaceFrame {
    Point a, b, c;
    Point centre;
    Point normal;  // (b - a) x (c - a)
    double normalLength = 0.0;
};

// qualityFaceSkewness of the face with this frame between the owner centre x and the neighbour
// centre y (nullptr for a boundary face), bit for bit.
double frameSkewness(const FaceFrame& frame, const Point& x, const Point* y);
// frameSkewness where it exceeds `floor`; elsewhere some value no larger than `floor`.
double frameSkewnessAbove(const FaceFrame& frame, const Point& x, const Point* y, double floor);
// faceSkewness(face, points, x, y) > limit.
bool faceSkewnessExceeds(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                         const Point& x, const Point* y, double limit);
// faceSkewness and nonOrthogonalityCosine of the face with this frame, bit for bit; a caller that
// measures a face from both, or one face at many positions of the cells' centres, takes the
// frame once. With a floor, where the skewness cannot exceed it, some value between the
// skewness and the floor.
double frameFaceSkewness(const FaceFrame& frame, const Point& x, const Point* y,
                         double floor = -1.0);
double frameCosine(const FaceFrame& frame, const Point& first, const Point& second);

// A face's centre, its corners' sum times a third, and its normal (b - a) x (c - a), as its frame
// takes them.
inline Point faceCentreOf(const Point& a, const Point& b, const Point& c)
{
    const double third = 0.3333333333333333;
    return {(a.x + b.x + c.x) * third, (a.y + b.y + c.y) * third, (a.z + b.z + c.z) * third};
}

inline Point faceNormalOf(const Point& a, const Point& b, const Point& c)
{
    return geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
}

inline void faceCentreAndNormal(const Point& a, const Point& b, const Point& c, Point& centre,
                                Point& normal)
{
    centre = faceCentreOf(a, b, c);
    normal = faceNormalOf(a, b, c);
}

// The frame of a face; inline, as frameNonOrthogonality and cellCentroidSummed: the optimiser's
// trials take them by the million.
inline FaceFrame faceFrame(const std::array<std::int32_t, 3>& face,
                           const std::vector<Point>& points)
{
    FaceFrame frame;
    frame.a = points[std::size_t(face[0])];
    frame.b = points[std::size_t(face[1])];
    frame.c = points[std::size_t(face[2])];
    faceCentreAndNormal(frame.a, frame.b, frame.c, frame.centre, frame.normal);
    frame.normalLength = std::sqrt(geometry::dot(frame.normal, frame.normal));
    return frame;
}

// qualityFaceNonOrthogonality of the face with this frame between the owner centre x and the
// neighbour centre y (nullptr for a boundary face), bit for bit.
inline double frameNonOrthogonality(const FaceFrame& frame, const Point& x, const Point* y)
{
    if (!y)
        return 0.0;
    const Point e = geometry::subtract(*y, x);
    const double lengths = frame.normalLength * std::sqrt(geometry::dot(e, e));
    if (!(lengths > 1e-30))
        return 2.0;
    return 1.0 - std::clamp(geometry::dot(frame.normal, e) / lengths, -1.0, 1.0);
}

// Whether the centre line x -> y clearly crosses a face with this centre and normal close to its
// centre, judged without roots: its squared cosine with the normal clears `cos2` (and, when
// `facing`, the normal points from x to y), and the squared offset of the crossing from the face
// centre stays below (0.2 skewLimit)^2 times the squared centre distance (the skewness divides
// that offset by at least 0.2 times the distance), with a margin of a millionth. The guards keep
// the face and the line far from degenerate and the face centre within a thousand centre
// distances, so every reckoning of the offset errs by some 1e-12 of |y - x| at most, far below
// the margin. False says nothing.
inline bool centreLineClearlyWithin(const Point& centre, const Point& normal, const Point& x,
                                    const Point& y, double cos2, bool facing, double skewLimit)
{
    const Point d = geometry::subtract(y, x);
    const Point tc = geometry::subtract(centre, x);
    const double nn = geometry::dot(normal, normal);
    const double dd = geometry::dot(d, d);
    const double nd = geometry::dot(normal, d);
    if (!(nn > 1e-30 && dd > 1e-30 && nn * dd > 1e-50 && geometry::dot(tc, tc) < 1e6 * dd))
        return false;
    if (facing && !(nd > 0.0))
        return false;
    if (!(nd * nd > cos2 * nn * dd))
        return false;
    const double t = geometry::dot(normal, tc) / nd;
    const Point s = geometry::subtract(tc, geometry::scale(d, t));
    const double f = 0.2 * skewLimit;
    return geometry::dot(s, s) < f * f * dd * (1 - 1e-6);
}

// The same of the face with these vertices, its centre and normal as its frame takes them.
inline bool centreLineClearlyWithin(const std::array<std::int32_t, 3>& face,
                                    const std::vector<Point>& points, const Point& x,
                                    const Point& y, double cos2, bool facing, double skewLimit)
{
    Point centre, normal;
    faceCentreAndNormal(points[std::size_t(face[0])], points[std::size_t(face[1])],
                        points[std::size_t(face[2])], centre, normal);
    return centreLineClearlyWithin(centre, normal, x, y, cos2, facing, skewLimit);
}

// Whether the skewness of a boundary face seen from the centre x clearly stays at or below
// `skewLimit` as frameSkewness takes it, judged without roots. The skewness divides the offset
// of the face centre from the foot of x on the face plane by at least 0.4 times the height h of
// x over the plane: with t the line from x to the face centre, that offset is below 0.4 limit h
// where t.t nn < (1 + (0.4 limit)^2) (n.t)^2, cleared by a millionth. The guards keep the face
// from degenerate and x at least a thousandth of |t| off the plane, so the reckonings of either
// side err by far less than the margin. False says nothing.
inline bool boundaryCentreClearlyWithin(const std::array<std::int32_t, 3>& face,
                                        const std::vector<Point>& points, const Point& x,
                                        double skewLimit)
{
    Point centre, normal;
    faceCentreAndNormal(points[std::size_t(face[0])], points[std::size_t(face[1])],
                        points[std::size_t(face[2])], centre, normal);
    const Point t = geometry::subtract(centre, x);
    const double nn = geometry::dot(normal, normal);
    const double tt = geometry::dot(t, t);
    const double nt = geometry::dot(normal, t);
    if (!(nn > 1e-30 && tt > 1e-30 && nt * nt > 1e-6 * nn * tt))
        return false;
    const double f = 0.4 * skewLimit;
    return tt * nn < (1 + f * f) * (nt * nt) * (1 - 1e-6);
}

// True when the skewness of the interior face between the cell centres x and y surely stays
// at or below `limit` as faceSkewness and frameSkewness take it, seen from either
// cell and with the face's vertices in any order; found without roots for most faces, false
// says nothing: the line and the normal more than about 84 degrees from perpendicular keep the
// face far from degenerate, whatever the limit. Inline, as cellCentroid: the reconnection's scan
// takes them for every face and cell.
inline bool skewnessClearlyWithin(const std::array<std::int32_t, 3>& face,
                                  const std::vector<Point>& points, const Point& x,
                                  const Point& y, double limit)
{
    return centreLineClearlyWithin(face, points, x, y, 0.01, false, limit);
}

// Mean of the four vertices, 0.25 * p added vertex by vertex.
inline Point cellCentroid(const Cell& cell, const std::vector<Point>& points)
{
    Point c;
    for (std::int32_t v : cell) {
        const Point& p = points[std::size_t(v)];
        c.x += 0.25 * p.x;
        c.y += 0.25 * p.y;
        c.z += 0.25 * p.z;
    }
    return c;
}
// Mean of the four vertices, the coordinate sums multiplied by 0.25 (may differ in the last bit).
inline Point cellCentroidSummed(const Cell& cell, const std::vector<Point>& points)
{
    Point s;
    for (std::int32_t v : cell) {
        const Point& p = points[std::size_t(v)];
        s.x += p.x;
        s.y += p.y;
        s.z += p.z;
    }
    return {s.x * 0.25, s.y * 0.25, s.z * 0.25};
}

// +1 for the even orderings of three distinct integers, -1 for the odd ones.
int tripleParity(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace vrix::meshing
