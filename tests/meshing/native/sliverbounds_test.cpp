// The shortcuts past the exact dihedral sine and quality measure: the tests may stay undecided,
// but must never vouch for a cell on the wrong side of their threshold, and the estimate must
// stay close to the exact sine.

#include "meshing/native/dihedral.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverbounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vrix::meshing {
namespace {

// A cell whose dihedral angle at the edge v0-v1 is `degrees`, shaped by `lean` and `spread`
// (its other angles stay well away from 0 and 180 degrees), scaled and moved off the origin so
// that the coordinates carry rounding as a mesh's do.
std::vector<Point> cellWithAngle(double degrees, double lean, double spread, double scale,
                                 const Point& offset)
{
    const double a = degrees * std::acos(-1.0) / 180.0;
    const std::vector<Point> unit{{0, 0, 0},
                                  {1, 0, 0},
                                  {0.5 + lean, spread, 0},
                                  {0.5 - lean, spread * std::cos(a), spread * std::sin(a)}};
    std::vector<Point> out;
    for (const Point& p : unit)
        out.push_back({offset.x + scale * p.x, offset.y + scale * p.y, offset.z + scale * p.z});
    return out;
}

TEST(SliverBounds, NeverVouchesForACellBelowTenDegrees)
{
    const Cell cell{0, 1, 2, 3};
    std::mt19937_64 random(20261214);
    auto unit = [&] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    int vouched = 0, nearThreshold = 0;
    // Angles within a few units in the last place of 10 and 170 degrees, and a little further.
    for (const double centre : {10.0, 170.0})
        for (int i = 0; i < 20000; ++i) {
            const double step = i < 10000 ? 1e-13 : 1e-9;
            const double degrees = centre + step * (unit() * 2.0 - 1.0) * 50.0;
            const double scale = std::pow(10.0, -4.0 + 3.0 * unit());
            const Point offset{0.2 * unit() - 0.1, 0.2 * unit() - 0.1, 0.2 * unit() - 0.1};
            const std::vector<Point> points =
                cellWithAngle(degrees, 0.1 * unit() - 0.05, 0.8 + 0.4 * unit(), scale, offset);
            const double exact = minDihedralSine(cell, points);
            const bool above = sliver::sinesSurelyAbove10Degrees(cell, points);
            // The pairs' terms, two at a time, are those of the plain cross and dot products.
            const sliver::FaceNormals normals = sliver::faceNormals(cell, points);
            const sliver::PairTerms terms = sliver::pairTerms(normals);
            for (int p = 0, a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b, ++p) {
                    const Point c = geometry::cross(normals.normal[a], normals.normal[b]);
                    ASSERT_EQ(terms.crossSquared[p], geometry::dot(c, c));
                    ASSERT_EQ(terms.product[p], normals.squared[a] * normals.squared[b]);
                }
            // The estimate orders cells as the exact sine does but for near-ties.
            ASSERT_NEAR(sliver::squaredSineEstimate(cell, points), exact * exact, 1e-13);
            if (above) {
                ++vouched;
                ASSERT_GE(exact, kSine10Degrees) << degrees << " degrees, scale " << scale;
            }
            if (std::fabs(exact - kSine10Degrees) < 1e-12)
                ++nearThreshold;
        }
    // The sweep does reach both sides of the threshold and both verdicts.
    EXPECT_GT(vouched, 1000);
    EXPECT_GT(nearThreshold, 1000);
}

TEST(SliverBounds, DecidesClearCellsAndLeavesDegenerateOnesToTheExactSine)
{
    const Cell cell{0, 1, 2, 3};
    struct Case {
        double degrees;
        double scale;
        bool expected;
    };
    const Case cases[] = {
        {10.001, 1e-3, true},   {60.0, 1e-3, true}, {169.999, 1e-3, true}, {9.999, 1e-3, false},
        {170.001, 1e-3, false}, {0.0, 1e-3, false}, {60.0, 1e-80, false},  {60.0, 1e80, false},
    };
    for (const Case& c : cases) {
        const std::vector<Point> points = cellWithAngle(c.degrees, 0.0, 1.0, c.scale, {0, 0, 0});
        EXPECT_EQ(sliver::sinesSurelyAbove10Degrees(cell, points), c.expected)
            << c.degrees << " degrees, scale " << c.scale;
    }
}

TEST(SliverBounds, NeverVouchesForAQualityMeasureAboveTheLimit)
{
    const Cell cell{0, 1, 2, 3};
    std::mt19937_64 random(1214);
    auto unit = [&] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    int vouched = 0, declined = 0;
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, -4.0 + 3.0 * unit());
        const Point offset{0.2 * unit() - 0.1, 0.2 * unit() - 0.1, 0.2 * unit() - 0.1};
        const std::vector<Point> points =
            cellWithAngle(1.0 + 178.0 * unit(), unit() - 0.5, 0.05 + 2.0 * unit(), scale, offset);
        const double exact = tetQuality(cell, points);
        if (!(exact < 1e6))
            continue;
        // Limits within a few units in the last place of the exact value, and a little apart.
        const double spread = i % 2 == 0 ? 1e-14 : 1e-9;
        const double limit = exact * (1.0 + spread * (unit() * 2.0 - 1.0) * 20.0);
        const bool atMost = sliver::tetQualitySurelyAtMost(sliver::faceNormals(cell, points),
                                                           orient3d(cell, points), limit);
        if (atMost) {
            ++vouched;
            ASSERT_LE(exact, limit) << "scale " << scale;
        } else if (exact <= limit) {
            ++declined;
        }
        EXPECT_TRUE(sliver::tetQualitySurelyAtMost(sliver::faceNormals(cell, points),
                                                   orient3d(cell, points), exact * 1.001));
    }
    EXPECT_GT(vouched, 1000);
    EXPECT_GT(declined, 1000);
}

TEST(SliverBounds, CellVolumeIsOrient3dBitForBit)
{
    const Cell cell{0, 1, 2, 3};
    std::mt19937_64 random(20261215);
    auto unit = [&] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    int exactPath = 0;
    // Cells from well shaped down to flat within rounding (orient3d's exact path), of either
    // orientation and at several scales.
    for (int i = 0; i < 30000; ++i) {
        const double degrees = i % 3 == 0 ? std::pow(10.0, -15.0 * unit()) : 180.0 * unit();
        const double scale = std::pow(10.0, -4.0 + 3.0 * unit());
        const Point offset{0.2 * unit() - 0.1, 0.2 * unit() - 0.1, 0.2 * unit() - 0.1};
        const std::vector<Point> points =
            cellWithAngle(degrees, 0.1 * unit() - 0.05, 0.8 + 0.4 * unit(), scale, offset);
        const double expected = orient3d(cell, points);
        const double volume = sliver::cellVolume(cell, points);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(volume), std::bit_cast<std::uint64_t>(expected))
            << degrees;
        const Point& p0 = points[0];
        double l = 0.0;
        for (int k = 1; k < 4; ++k) {
            const Point a = geometry::subtract(points[std::size_t(k)], p0);
            l = std::max(l, std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z));
        }
        exactPath += std::fabs(6.0 * expected) < ((l * 1e-14) * l) * l;
    }
    EXPECT_GT(exactPath, 100);
}

}  // namespace
}  // namespace vrix::meshing
