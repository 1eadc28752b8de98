#pragma once

// Shortcuts past the exact dihedral sine and quality measure for the many cells that are nowhere
// near the thresholds the sliver optimiser reads them against.

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/predicates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrix::meshing::sliver {

// orient3d(cell, points), bit for bit, without its call and two of its three square roots: the
// same determinant and the same test for the exact path, whose largest edge length is the root
// of the largest squared length, as the largest of correctly rounded roots is.
inline double cellVolume(const Cell& cell, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(cell[0])];
    const Point& p1 = points[std::size_t(cell[1])];
    const Point& p2 = points[std::size_t(cell[2])];
    const Point& p3 = points[std::size_t(cell[3])];
    const auto [a1, a2, a3, det] = plainOrientation(p0, p1, p2, p3);
    auto squared = [](const Point& a) { return (a.x * a.x + a.y * a.y) + a.z * a.z; };
    const double l = std::sqrt(std::max(std::max(squared(a1), squared(a2)), squared(a3)));
    if (((l * 1e-14) * l) * l > std::fabs(det))
        return orient3d(p0, p1, p2, p3);
    return det / 6.0;
}

// The normals (b - a) x (c - a) of a cell's faces in tetFace order, formed exactly as
// minDihedralSine forms them, and their squared lengths. tetQuality's normals are the same up
// to sign (its faces list two of them with the last two vertices swapped).
struct FaceNormals {
    Point normal[4];
    double squared[4];
    // Whether every squared length, and so every product of two, stays a normal number.
    bool inRange = true;
};

// Built from the finished normals, so that the struct is not first cleared: the trials form it
// for every cell they read.
inline FaceNormals faceNormals(const Cell& cell, const std::vector<Point>& points)
{
    auto normal = [&](int k) {
        const auto f = tetFace(cell, k);
        const Point& a = points[std::size_t(f[0])];
        return geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                               geometry::subtract(points[std::size_t(f[2])], a));
    };
    const Point n0 = normal(0), n1 = normal(1), n2 = normal(2), n3 = normal(3);
    const double s0 = geometry::dot(n0, n0), s1 = geometry::dot(n1, n1);
    const double s2 = geometry::dot(n2, n2), s3 = geometry::dot(n3, n3);
    auto inRange = [](double s) { return s > 1e-140 && s < 1e140; };
    return FaceNormals{{n0, n1, n2, n3},
                       {s0, s1, s2, s3},
                       inRange(s0) && inRange(s1) && inRange(s2) && inRange(s3)};
}

// For the six pairs of normals (0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3): the squared length
// of Ni x Nj, formed as geometry::cross and geometry::dot form it, and |Ni|^2 |Nj|^2. SSE2 takes
// two pairs at a time, each lane operation for operation the scalar computation, so the values
// are the same bits either way.
struct PairTerms {
    double crossSquared[6];
    double product[6];
};

inline PairTerms pairTerms(const FaceNormals& n)
{
    static constexpr int kFirst[6] = {0, 0, 0, 1, 1, 2}, kSecond[6] = {1, 2, 3, 2, 3, 3};
    PairTerms t;
#if defined(__SSE2__)
    for (int p = 0; p < 6; p += 2) {
        const Point& a0 = n.normal[kFirst[p]];
        const Point& a1 = n.normal[kFirst[p + 1]];
        const Point& b0 = n.normal[kSecond[p]];
        const Point& b1 = n.normal[kSecond[p + 1]];
        const __m128d ax = _mm_set_pd(a1.x, a0.x), ay = _mm_set_pd(a1.y, a0.y),
                      az = _mm_set_pd(a1.z, a0.z);
        const __m128d bx = _mm_set_pd(b1.x, b0.x), by = _mm_set_pd(b1.y, b0.y),
                      bz = _mm_set_pd(b1.z, b0.z);
        const __m128d cx = _mm_sub_pd(_mm_mul_pd(ay, bz), _mm_mul_pd(az, by));
        const __m128d cy = _mm_sub_pd(_mm_mul_pd(az, bx), _mm_mul_pd(ax, bz));
        const __m128d cz = _mm_sub_pd(_mm_mul_pd(ax, by), _mm_mul_pd(ay, bx));
        _mm_storeu_pd(t.crossSquared + p,
                      _mm_add_pd(_mm_add_pd(_mm_mul_pd(cx, cx), _mm_mul_pd(cy, cy)),
                                 _mm_mul_pd(cz, cz)));
        _mm_storeu_pd(t.product + p,
                      _mm_mul_pd(_mm_set_pd(n.squared[kFirst[p + 1]], n.squared[kFirst[p]]),
                                 _mm_set_pd(n.squared[kSecond[p + 1]], n.squared[kSecond[p]])));
    }
#else
    for (int p = 0; p < 6; ++p) {
        const Point c = geometry::cross(n.normal[kFirst[p]], n.normal[kSecond[p]]);
        t.crossSquared[p] = geometry::dot(c, c);
        t.product[p] = n.squared[kFirst[p]] * n.squared[kSecond[p]];
    }
#endif
    return t;
}

// sin^2 10 degrees with a relative margin of 1e-12 on the sine.
inline constexpr double kSurelyAbove10DegreesSquared =
    (kSine10Degrees * (1.0 + 1e-12)) * (kSine10Degrees * (1.0 + 1e-12));

// True only when minDihedralSine of the cell is at least sin 10 degrees; false when that is not
// certain. Compares the squared sines |Ni x Nj|^2 against floor^2 |Ni|^2 |Nj|^2, so no square
// root and no division. The rounding of both computations stays below 50 units in the last
// place of the sine; the margin on the floor is a thousand times that. Normals out of range
// give false (the exact sine decides there).
inline bool sinesSurelyAbove10Degrees(const FaceNormals& n)
{
    if (!n.inRange)
        return false;
    const PairTerms t = pairTerms(n);
    bool above = true;
    for (int p = 0; p < 6; ++p)
        above = above && t.crossSquared[p] > kSurelyAbove10DegreesSquared * t.product[p];
    return above;
}

inline bool sinesSurelyAbove10Degrees(const Cell& cell, const std::vector<Point>& points)
{
    return sinesSurelyAbove10Degrees(faceNormals(cell, points));
}

// The smallest of the cell's squared dihedral sines |Ni x Nj|^2 / (|Ni|^2 |Nj|^2): where it lies
// above sin^2 10 degrees it is within 1e-13 of the square of minDihedralSine's value, so it
// orders cells as that does but for near-ties. -1 for normals out of range.
inline double squaredSineEstimate(const Cell& cell, const std::vector<Point>& points)
{
    const FaceNormals n = faceNormals(cell, points);
    if (!n.inRange)
        return -1.0;
    const PairTerms t = pairTerms(n);
    double smallest = 1.0;
    for (int p = 0; p < 6; ++p)
        smallest = std::min(smallest, t.crossSquared[p] / t.product[p]);
    return smallest;
}

// The sums over the cell's faces of their half normal components, per axis, as tetQuality forms
// them.
inline Point halfNormalSums(const FaceNormals& n)
{
    Point s{0.0, 0.0, 0.0};
    for (const Point& normal : n.normal) {
        s.x += std::fabs(normal.x) * 0.5;
        s.y += std::fabs(normal.y) * 0.5;
        s.z += std::fabs(normal.z) * 0.5;
    }
    return s;
}

// True only when tetQuality of the cell is at most `limit`, given the cell's normals and its
// orient3d volume (tetQuality's own). tetQuality is the larger of S / (6 V^(2/3)) and
// largest / smallest over the sums sx, sy, sz of the faces' half normal components; those sums
// and their ratio are formed here as there, bit for bit. The first term is bounded without the
// power: (S / (6 limit))^3 <= V^2 (1 - 1e-12), whose margin is far above the rounding of both
// sides and the power's exponent, which is 2/3 less 4e-17. Out-of-range values give false.
inline bool tetQualitySurelyAtMost(const FaceNormals& n, double volume, double limit)
{
    if (!(volume > 1e-100) || !(volume < 1e100))
        return false;
    const auto [sx, sy, sz] = halfNormalSums(n);
    const double smallest = std::min({sx, sy, sz});
    const double largest = std::max({sx, sy, sz});
    if (!(smallest > 0.0) || !(largest / smallest <= limit))
        return false;
    const double a = (sx + sy + sz) / (6.0 * limit);
    if (!(a > 1e-60) || !(a < 1e60))
        return false;
    return a * a * a <= volume * volume * (1.0 - 1e-12);
}

}  // namespace vrix::meshing::sliver
