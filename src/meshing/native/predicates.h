#pragma once

// Exact geometric predicates. Every orientation, side and in-sphere decision of the mesher goes
// through these, so that no decision depends on rounding: each is evaluated in floating point
// with an error bound first and exactly only when the floating result is too close to zero.

#include "meshing/native/records.h"

#include <array>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrix::meshing {

// Signed volume (p1 - p0) . ((p2 - p0) x (p3 - p0)) / 6 of a cell over the point list: the
// floating value when it is clearly away from zero, else the rounded exact value (so its sign is
// exact and a coplanar cell gives exactly 0).
double orient3d(const Cell& cell, const std::vector<Point>& points);
double orient3d(const Point& p0, const Point& p1, const Point& p2, const Point& p3);

// The edges from p0 to the other three corners and orient3d's floating determinant of them, in
// orient3d's own order of operations: a caller that takes the determinant where orient3d would
// take it gets orient3d's bits.
struct PlainOrientation {
    Point a1, a2, a3;
    double det;
};
inline PlainOrientation plainOrientation(const Point& p0, const Point& p1, const Point& p2,
                                         const Point& p3)
{
    const Point a1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Point a2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Point a3{p3.x - p0.x, p3.y - p0.y, p3.z - p0.z};
    return {a1, a2, a3,
            (a3.z * a2.y - a3.y * a2.z) * a1.x - (a3.z * a2.x - a3.x * a2.z) * a1.y +
                (a3.y * a2.x - a3.x * a2.y) * a1.z};
}

// Exact sign of the determinant with rows p_r - q (three points, lifted false) or with rows
// (p_r - q, |p_r - q|^2) (four points, lifted true).
int exactDeterminantSign(const std::vector<Point>& points, const Point& q, bool lifted);

// The same two determinants without a list: orientSign(a, b, c, q) is +1 when q lies on the side
// of the face (a, b, c) opposite to its normal (b - a) x (c - a); inSphereSign(a, b, c, d, q) is
// -1 when q lies strictly inside the circumsphere of the positively oriented cell (a, b, c, d),
// 0 on it, +1 outside.
inline int orientSign(const Point& a, const Point& b, const Point& c, const Point& q);
// orientSign(a0, b0, c0, q0) and orientSign(a1, b1, c1, q1), evaluated together.
inline std::array<int, 2> orientSignPair(const Point& a0, const Point& b0, const Point& c0,
                                         const Point& q0, const Point& a1, const Point& b1,
                                         const Point& c1, const Point& q1);
inline int inSphereSign(const Point& a, const Point& b, const Point& c, const Point& d,
                        const Point& q);
// The query point of inSphereSign as its evaluation reads it, for a caller testing one point
// against many cells: taken once, its lanes stay in registers, where a point read through a
// reference is loaded again after every byte stored in between (which might alias it).
struct SphereQuery {
    double x, y, z;
#if defined(__SSE2__)
    __m128d xx, yy, zz;  // each coordinate in both lanes
#endif
};
inline SphereQuery sphereQuery(const Point& q);
// inSphereSign(a, b, c, d, q) for the query of q, decision for decision.
inline int inSphereSign(const Point& a, const Point& b, const Point& c, const Point& d,
                        const SphereQuery& q);
// The exact evaluations behind them, for the cases their floating filters leave open.
int orientSignExact(const Point& a, const Point& b, const Point& c, const Point& q);
int inSphereSignExact(const Point& a, const Point& b, const Point& c, const Point& d,
                      const Point& q);

// +1 when d lies strictly inside the circle through the counterclockwise a, b, c; -1 outside;
// 0 on it. The signs swap for clockwise a, b, c.
int inCircle(const UV& a, const UV& b, const UV& c, const UV& d);

// +1 counterclockwise, -1 clockwise, 0 collinear.
int orient2d(const UV& a, const UV& b, const UV& c);

// False for an exactly flat cell (out untouched); otherwise true, with a negatively oriented cell
// turned positive by exchanging its second and third vertex (in `cell` too) and copied to out.
bool positiveCell(Cell& cell, const std::vector<Point>& points, Cell& out);

// The axis-aligned box of a triangle's three vertices.
Box triangleBounds(const Triangle& triangle, const std::vector<Point>& points);

// Ordering tests, each "item i comes before item j".

// Vertex indices by their distance from a centre vertex (ties: use a stable sort).
struct nearerToCentre {
    const std::vector<Point>* points = nullptr;
    std::int32_t centre = 0;
    bool operator()(std::int32_t i, std::int32_t j) const;
};

// Sample indices by their coordinate on one axis (0 x, 1 y, 2 z); ties by index.
struct lessOnAxis {
    const std::vector<Point>* points = nullptr;
    int axis = 0;
    bool operator()(std::int32_t i, std::int32_t j) const;
};

// Triangle indices by minimum + maximum of their box on one axis.
struct lessBoxCentre {
    const std::vector<Point>* points = nullptr;
    const std::vector<Triangle>* triangles = nullptr;
    int axis = 0;
    bool operator()(std::int32_t i, std::int32_t j) const;
};

// Edges (first, second) by squared length, longer first; ties in lexicographic order.
struct longerEdgeFirst {
    const std::vector<Point>* points = nullptr;
    bool operator()(const std::pair<std::int32_t, std::int32_t>& i,
                    const std::pair<std::int32_t, std::int32_t>& j) const;
};

namespace detail {

// Error bounds of the floating filters, as multiples of a bound on the permanent (the sum of the
// absolute values of every monomial of the determinant, from the rounded entries): the number of
// monomials times the product of the largest absolute entry of each column. With u = 2^-53,
// every monomial passes through at most 8 roundings in the 3 x 3 determinant (entries, products,
// minors, sum) and 17 in the lifted 4 x 4 one (the lift adds five), so the floating determinant
// differs from the exact one by less than 8u and 17u times the permanent; the bounds are at
// least three times that, which also covers the few roundings in computing a bound on the
// permanent. Below kTinyPermanent products may underflow: the exact path decides.
inline constexpr double kUnit = 1.1102230246251565e-16;  // 2^-53
inline constexpr double kOrientBound = 16.0 * kUnit;
inline constexpr double kInSphereBound = 64.0 * kUnit;
inline constexpr double kTinyPermanent = 1e-270;
// (kInSphereBound 24)^2, exact (1536^2 2^-106); the lifts for which its product with ml^5 is
// a normal number and no product of the determinant overflows.
inline constexpr double kInSphereBoundSquared = (kInSphereBound * 24.0) * (kInSphereBound * 24.0);
inline constexpr double kInSphereLiftLow = 1e-50;
inline constexpr double kInSphereLiftHigh = 1e50;

inline double largest(double a, double b)
{
    return a > b ? a : b;
}

}  // namespace detail

inline int orientSign(const Point& a, const Point& b, const Point& c, const Point& q)
{
    using namespace detail;
    const double adx = a.x - q.x, ady = a.y - q.y, adz = a.z - q.z;
    const double bdx = b.x - q.x, bdy = b.y - q.y, bdz = b.z - q.z;
    const double cdx = c.x - q.x, cdy = c.y - q.y, cdz = c.z - q.z;
    const double det = adx * (bdy * cdz - bdz * cdy) + ady * (bdz * cdx - bdx * cdz) +
                       adz * (bdx * cdy - bdy * cdx);
    const double mx = largest(largest(std::fabs(adx), std::fabs(bdx)), std::fabs(cdx));
    const double my = largest(largest(std::fabs(ady), std::fabs(bdy)), std::fabs(cdy));
    const double mz = largest(largest(std::fabs(adz), std::fabs(bdz)), std::fabs(cdz));
    const double permanent = 6.0 * (mx * my * mz);
    const double bound = kOrientBound * permanent;
    if (permanent >= kTinyPermanent) {
        if (det > bound)
            return 1;
        if (det < -bound)
            return -1;
    }
    return orientSignExact(a, b, c, q);
}

inline std::array<int, 2> orientSignPair(const Point& a0, const Point& b0, const Point& c0,
                                         const Point& q0, const Point& a1, const Point& b1,
                                         const Point& c1, const Point& q1)
{
#if defined(__SSE2__)
    using namespace detail;
    // One evaluation a lane, each operation for operation that of orientSign: the same doubles,
    // so the same decisions.
    const __m128d qx = _mm_set_pd(q1.x, q0.x), qy = _mm_set_pd(q1.y, q0.y);
    const __m128d qz = _mm_set_pd(q1.z, q0.z);
    const __m128d adx = _mm_sub_pd(_mm_set_pd(a1.x, a0.x), qx);
    const __m128d ady = _mm_sub_pd(_mm_set_pd(a1.y, a0.y), qy);
    const __m128d adz = _mm_sub_pd(_mm_set_pd(a1.z, a0.z), qz);
    const __m128d bdx = _mm_sub_pd(_mm_set_pd(b1.x, b0.x), qx);
    const __m128d bdy = _mm_sub_pd(_mm_set_pd(b1.y, b0.y), qy);
    const __m128d bdz = _mm_sub_pd(_mm_set_pd(b1.z, b0.z), qz);
    const __m128d cdx = _mm_sub_pd(_mm_set_pd(c1.x, c0.x), qx);
    const __m128d cdy = _mm_sub_pd(_mm_set_pd(c1.y, c0.y), qy);
    const __m128d cdz = _mm_sub_pd(_mm_set_pd(c1.z, c0.z), qz);
    auto minor = [](__m128d p, __m128d q, __m128d r, __m128d s) {
        return _mm_sub_pd(_mm_mul_pd(p, q), _mm_mul_pd(r, s));
    };
    const __m128d det = _mm_add_pd(
        _mm_add_pd(_mm_mul_pd(adx, minor(bdy, cdz, bdz, cdy)),
                   _mm_mul_pd(ady, minor(bdz, cdx, bdx, cdz))),
        _mm_mul_pd(adz, minor(bdx, cdy, bdy, cdx)));
    const __m128d signBit = _mm_set1_pd(-0.0);
    auto columnMax = [&signBit](__m128d p, __m128d q, __m128d r) {
        return _mm_max_pd(_mm_max_pd(_mm_andnot_pd(signBit, p), _mm_andnot_pd(signBit, q)),
                          _mm_andnot_pd(signBit, r));
    };
    const __m128d permanent = _mm_mul_pd(
        _mm_set1_pd(6.0),
        _mm_mul_pd(_mm_mul_pd(columnMax(adx, bdx, cdx), columnMax(ady, bdy, cdy)),
                   columnMax(adz, bdz, cdz)));
    const __m128d bound = _mm_mul_pd(_mm_set1_pd(kOrientBound), permanent);
    // Bit i of each mask: lane i is decided positive, negative.
    const __m128d usable = _mm_cmpge_pd(permanent, _mm_set1_pd(kTinyPermanent));
    const int positive = _mm_movemask_pd(_mm_and_pd(usable, _mm_cmpgt_pd(det, bound)));
    const int negative =
        _mm_movemask_pd(_mm_and_pd(usable, _mm_cmplt_pd(det, _mm_xor_pd(bound, signBit))));
    std::array<int, 2> sign{};
    sign[0] = positive & 1 ? 1 : (negative & 1 ? -1 : orientSignExact(a0, b0, c0, q0));
    sign[1] = positive & 2 ? 1 : (negative & 2 ? -1 : orientSignExact(a1, b1, c1, q1));
    return sign;
#else
    return {orientSign(a0, b0, c0, q0), orientSign(a1, b1, c1, q1)};
#endif
}

inline SphereQuery sphereQuery(const Point& q)
{
#if defined(__SSE2__)
    return {q.x, q.y, q.z, _mm_set1_pd(q.x), _mm_set1_pd(q.y), _mm_set1_pd(q.z)};
#else
    return {q.x, q.y, q.z};
#endif
}

inline int inSphereSign(const Point& a, const Point& b, const Point& c, const Point& d,
                        const Point& q)
{
    return inSphereSign(a, b, c, d, sphereQuery(q));
}

inline int inSphereSign(const Point& a, const Point& b, const Point& c, const Point& d,
                        const SphereQuery& q)
{
    using namespace detail;
#if defined(__SSE2__)
    // Two rows a lane: every lane runs the scalar evaluation below operation for operation (a
    // subtraction as the addition of the negated product), so the determinant and the bound are
    // the same doubles and so is every decision; the packing only halves the instructions.
    const __m128d qx = q.xx, qy = q.yy, qz = q.zz;
    const __m128d xab = _mm_sub_pd(_mm_set_pd(b.x, a.x), qx);
    const __m128d yab = _mm_sub_pd(_mm_set_pd(b.y, a.y), qy);
    const __m128d zab = _mm_sub_pd(_mm_set_pd(b.z, a.z), qz);
    const __m128d xcd = _mm_sub_pd(_mm_set_pd(d.x, c.x), qx);
    const __m128d ycd = _mm_sub_pd(_mm_set_pd(d.y, c.y), qy);
    const __m128d zcd = _mm_sub_pd(_mm_set_pd(d.z, c.z), qz);
    auto lift = [](__m128d x, __m128d y, __m128d z) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(y, y), _mm_mul_pd(x, x)), _mm_mul_pd(z, z));
    };
    const __m128d lab = lift(xab, yab, zab);  // (al, bl)
    const __m128d lcd = lift(xcd, ycd, zcd);  // (cl, dl)
    auto swapped = [](__m128d v) { return _mm_shuffle_pd(v, v, 1); };
    const __m128d xac = _mm_unpacklo_pd(xab, xcd), xbd = _mm_unpackhi_pd(xab, xcd);
    const __m128d yac = _mm_unpacklo_pd(yab, ycd), ybd = _mm_unpackhi_pd(yab, ycd);
    const __m128d abcd = _mm_sub_pd(_mm_mul_pd(xac, ybd), _mm_mul_pd(xbd, yac));  // (ab, cd)
    const __m128d acbd = _mm_sub_pd(_mm_mul_pd(xab, ycd), _mm_mul_pd(xcd, yab));  // (ac, bd)
    const __m128d bcda =
        _mm_sub_pd(_mm_mul_pd(xbd, swapped(yac)), _mm_mul_pd(swapped(xac), ybd));  // (bc, da)
    const __m128d negateLow = _mm_set_pd(0.0, -0.0);
    const __m128d zac = _mm_unpacklo_pd(zab, zcd), zbd = _mm_unpackhi_pd(zab, zcd);
    // (abc, cda) = ((az bc - bz ac) + cz ab, (cz da + dz ac) + az cd)
    const __m128d abcCda = _mm_add_pd(
        _mm_add_pd(_mm_mul_pd(zac, bcda),
                   _mm_mul_pd(_mm_xor_pd(zbd, negateLow), _mm_unpacklo_pd(acbd, acbd))),
        _mm_mul_pd(swapped(zac), abcd));
    // (bcd, dab) = ((bz cd - cz bd) + dz bc, (dz ab + az bd) + bz da)
    const __m128d bcdDab = _mm_add_pd(
        _mm_add_pd(_mm_mul_pd(zbd, swapped(abcd)),
                   _mm_mul_pd(_mm_xor_pd(swapped(zac), negateLow), _mm_unpackhi_pd(acbd, acbd))),
        _mm_mul_pd(swapped(zbd), bcda));
    // (dl abc - cl dab, bl cda - al bcd), summed.
    const __m128d halves =
        _mm_sub_pd(_mm_mul_pd(_mm_unpackhi_pd(lcd, lab), abcCda),
                   _mm_mul_pd(_mm_unpacklo_pd(lcd, lab), swapped(bcdDab)));
    const double det = _mm_cvtsd_f64(_mm_add_sd(halves, _mm_unpackhi_pd(halves, halves)));
    // The lifts are sums of squares, never -0: the largest is the same whichever way it is
    // paired (and a NaN lift makes the determinant NaN, which no bound decides).
    const __m128d pairMax = _mm_max_pd(lab, lcd);
    const double ml = _mm_cvtsd_f64(_mm_max_sd(pairMax, _mm_unpackhi_pd(pairMax, pairMax)));
#else
    const double ax = a.x - q.x, ay = a.y - q.y, az = a.z - q.z;
    const double bx = b.x - q.x, by = b.y - q.y, bz = b.z - q.z;
    const double cx = c.x - q.x, cy = c.y - q.y, cz = c.z - q.z;
    const double dx = d.x - q.x, dy = d.y - q.y, dz = d.z - q.z;
    const double al = (ay * ay + ax * ax) + az * az;
    const double bl = (by * by + bx * bx) + bz * bz;
    const double cl = (cy * cy + cx * cx) + cz * cz;
    const double dl = (dy * dy + dx * dx) + dz * dz;
    // Cofactors along the lift column, from the 2 x 2 minors of (x, y).
    const double ab = ax * by - bx * ay;
    const double bc = bx * cy - cx * by;
    const double cd = cx * dy - dx * cy;
    const double da = dx * ay - ax * dy;
    const double ac = ax * cy - cx * ay;
    const double bd = bx * dy - dx * by;
    const double abc = az * bc - bz * ac + cz * ab;
    const double bcd = bz * cd - cz * bd + dz * bc;
    const double cda = cz * da + dz * ac + az * cd;
    const double dab = dz * ab + az * bd + bz * da;
    const double det = (dl * abc - cl * dab) + (bl * cda - al * bcd);
    const double ml = largest(largest(al, bl), largest(cl, dl));
#endif
    // No entry of a row exceeds the square root of the row's lift, so every monomial is at
    // most the largest lift to the power 2.5. That bound is looser than the product of the
    // columns' largest entries (by 3^1.5 at most) but takes a few operations instead of
    // thirty; it only sends slightly more near-degenerate cases to the exact path.
    // The test |det| > kInSphereBound 24 ml^2.5 runs squared, det^2 > (kInSphereBound 24)^2
    // ml^5: a square root's latency would delay every decision. The four roundings of the
    // squared side move the bound by a few units in the last place, well inside its margin.
    // Within the lift range every product stays normal and finite (and the permanent above
    // kTinyPermanent); outside it, or for a NaN, the exact path decides.
    if (ml >= kInSphereLiftLow && ml <= kInSphereLiftHigh) {
        const double ml2 = ml * ml;
        if (det * det > kInSphereBoundSquared * (ml2 * ml2 * ml))
            return det > 0 ? 1 : -1;
    }
    return inSphereSignExact(a, b, c, d, Point{q.x, q.y, q.z});
}

inline double coordinate(const Point& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

}  // namespace vrix::meshing
