// The boundary sizing field: samples and their tree, the spacing against a brute-force minimum,
// and the face-width field of a narrow strip.

#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceconstraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

std::string constructionError(const std::vector<Point>& points,
                              const std::vector<Triangle>& triangles,
                              const std::vector<double>* spacings)
{
    try {
        BoundarySizeField field(points, triangles, 1.0, 0.5, spacings);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(NativeSizingField, SamplesAndTree)
{
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    for (int i = 0; i < 9; ++i) {
        const std::int32_t k = std::int32_t(points.size());
        points.push_back({double(i), 0, 0});
        points.push_back({double(i) + 0.5, 0, 0});
        points.push_back({double(i), 0.25, 0});
        triangles.push_back({{k, k + 1, k + 2}, 0, -1});
    }
    const std::vector<Triangle> eight(triangles.begin(), triangles.begin() + 8);
    const BoundarySizeField leaf(points, eight, 1.0, 0.5);
    ASSERT_EQ(leaf.nodes.size(), 1u);
    EXPECT_EQ(leaf.nodes[0].children[0], -1);
    // The longest edge is the spacing.
    EXPECT_DOUBLE_EQ(leaf.samples[0].spacing, std::sqrt(0.25 + 0.0625));

    const BoundarySizeField split(points, triangles, 1.0, 0.5);
    ASSERT_EQ(split.nodes.size(), 3u);
    const auto& root = split.nodes[0];
    EXPECT_EQ(split.nodes[std::size_t(root.children[0])].last -
                  split.nodes[std::size_t(root.children[0])].first,
              4);
    EXPECT_EQ(split.nodes[std::size_t(root.children[1])].last -
                  split.nodes[std::size_t(root.children[1])].first,
              5);

    // Spacings given by the caller: 0 becomes 1e-10, larger ones the global spacing.
    const std::vector<double> given{0.0, 0.2, 5.0, 0.3, 0.3, 0.3, 0.3, 0.3};
    const BoundarySizeField explicitSpacings(points, eight, 1.0, 0.5, &given);
    EXPECT_EQ(explicitSpacings.samples[0].spacing, 1e-10);
    EXPECT_EQ(explicitSpacings.samples[2].spacing, 1.0);
    EXPECT_EQ(explicitSpacings.minimumSpacing(), 1e-10);

    const std::vector<double> shortList{0.1};
    EXPECT_EQ(constructionError(points, eight, &shortList), "Invalid native sizing sample count.");
    for (const double bad : {-1e-300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        std::vector<double> list(8, 0.1);
        list[3] = bad;
        EXPECT_EQ(constructionError(points, eight, &list), "Invalid native sizing sample.");
    }

    const BoundarySizeField empty(points, {}, 0.7, 0.5);
    EXPECT_EQ(empty.spacingAt({3, 4, 5}), 0.7);
    EXPECT_EQ(empty.minimumSpacing(), 0.7);
}

TEST(NativeSizingField, PrunedSearchFindsTheMinimum)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> size(0.001, 0.05);
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    for (int i = 0; i < 500; ++i) {
        const Point c{unit(random), unit(random), 0.2 * unit(random)};
        const double h = size(random);
        const std::int32_t k = std::int32_t(points.size());
        points.push_back(c);
        points.push_back({c.x + h, c.y, c.z});
        points.push_back({c.x, c.y + h * unit(random), c.z + h});
        triangles.push_back({{k, k + 1, k + 2}, 0, -1});
    }
    const BoundarySizeField field(points, triangles, 0.3, 0.8);
    auto check = [&](const Point& p, int q) {
        double expected = 0.3;
        for (const BoundarySizeField::Sample& s : field.samples) {
            expected = std::min(
                expected, s.spacing + 0.8 * std::sqrt(pointTriangleDistance2(
                                                p, s.vertices[0], s.vertices[1], s.vertices[2])));
        }
        EXPECT_EQ(field.spacingAt(p), expected) << q;
        // A search bounded at, just around or well under the spacing, or started from a
        // sample's own spacing at p, gives the smaller of the two bit for bit, and names a
        // sample of that spacing whenever a sample's spacing is the answer.
        const std::int32_t some = std::int32_t(q) % std::int32_t(field.samples.size());
        for (const double bound :
             {expected, std::nextafter(expected, 0.0), std::nextafter(expected, 1.0),
              0.5 * expected, field.sampleSpacing(some, p), 10.0}) {
            std::int32_t sample = -1;
            const double below = field.spacingBelow(p, bound, &sample);
            EXPECT_EQ(below, std::min(expected, bound)) << q << " " << bound;
            if (expected < bound && expected < 0.3) {
                ASSERT_GE(sample, 0) << q;
                EXPECT_EQ(field.sampleSpacing(sample, p), expected) << q;
            }
        }
        // Started from a sample's spacing without measuring that sample again: the sample the
        // spacing comes from (the one measured last), another one, and one far off.
        std::int32_t nearest = -1;
        field.spacingBelow(p, 0.3, &nearest);
        for (const std::int32_t from : {nearest, some, std::int32_t(0)}) {
            if (from < 0)
                continue;
            std::int32_t sample = from;
            EXPECT_EQ(field.spacingFrom(from, p, &sample), expected) << q << " from " << from;
            if (expected < 0.3) {
                EXPECT_EQ(field.sampleSpacing(sample, p), expected) << q << " from " << from;
            }
        }
    };
    for (int q = 0; q < 300; ++q)
        check({1.5 * unit(random), 1.5 * unit(random), unit(random)}, q);
    // On and just off the samples, where a sample's box distance and its triangle distance are
    // nearly equal: the leaves' pruning must not change a single bit.
    std::uniform_real_distribution<double> weight(0, 1);
    for (int q = 0; q < 300; ++q) {
        const Triangle& t = triangles[std::size_t(q) % triangles.size()];
        const double u = weight(random), v = weight(random) * (1 - u);
        const Point& a = points[std::size_t(t.v[0])];
        const Point& b = points[std::size_t(t.v[1])];
        const Point& c = points[std::size_t(t.v[2])];
        const double off = q % 3 == 0 ? 0.0 : (q % 3 == 1 ? 1e-12 : 1e-6);
        check({a.x + u * (b.x - a.x) + v * (c.x - a.x) + off,
               a.y + u * (b.y - a.y) + v * (c.y - a.y) - off,
               a.z + u * (b.z - a.z) + v * (c.z - a.z) + off},
              1000 + q);
        check(q % 2 ? a : b, 2000 + q);
    }
}

// Where a sample's reach ends ((global - spacing) / gradation from its triangle) the spacing
// turns global: points on either side of that distance, fields whose reach grid is capped, and a
// field without gradation all agree bit for bit with the minimum over every sample.
TEST(NativeSizingField, SpacingAtTheEndOfTheSamplesReach)
{
    struct Case {
        const char* name;
        double global;
        double gradation;
        double spread;  // samples placed in [-spread, spread]^3
        int count;
    };
    const Case cases[] = {
        {"one sample", 0.3, 0.8, 0.0, 1},          {"scattered samples", 0.3, 0.8, 1.0, 60},
        {"capped reach grid", 1e-4, 0.8, 1.0, 60}, {"no gradation", 0.3, 0.0, 1.0, 20},
        {"slow gradation", 0.3, 0.35, 0.5, 40},
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> fraction(0.05, 0.9);
    for (const Case& test : cases) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        std::vector<double> spacings;
        for (int i = 0; i < test.count; ++i) {
            const Point c{test.spread * unit(random), test.spread * unit(random),
                          test.spread * unit(random)};
            const double h = 0.01 + 0.02 * fraction(random);
            const std::int32_t k = std::int32_t(points.size());
            points.push_back(c);
            points.push_back({c.x + h, c.y, c.z});
            points.push_back({c.x, c.y + h, c.z});
            triangles.push_back({{k, k + 1, k + 2}, 0, -1});
            spacings.push_back(test.global * fraction(random));
        }
        const BoundarySizeField field(points, triangles, test.global, test.gradation, &spacings);
        auto expected = [&](const Point& p) {
            double result = test.global;
            for (const BoundarySizeField::Sample& s : field.samples)
                result = std::min(
                    result, s.spacing + test.gradation *
                                            std::sqrt(pointTriangleDistance2(
                                                p, s.vertices[0], s.vertices[1], s.vertices[2])));
            return result;
        };
        int q = 0;
        for (const BoundarySizeField::Sample& s : field.samples) {
            const double reach =
                test.gradation > 0.0 ? (test.global - s.spacing) / test.gradation : 1.0;
            // Straight above the triangle (its normal is z) and beyond a corner diagonally.
            const Point above = geometry::scale(
                geometry::add(geometry::add(s.vertices[0], s.vertices[1]), s.vertices[2]),
                1.0 / 3.0);
            const Point corner = s.vertices[0];
            for (const double scale : {0.0, 0.5, 1.0 - 1e-9, 1.0 - 1e-15, 1.0, 1.0 + 1e-15,
                                       1.0 + 1e-12, 1.0 + 1e-9, 1.0 + 1e-6, 1.5, 40.0}) {
                const double d = reach * scale;
                const Point p1{above.x, above.y, above.z + d};
                const Point p2{corner.x - d / std::sqrt(3.0), corner.y - d / std::sqrt(3.0),
                               corner.z - d / std::sqrt(3.0)};
                EXPECT_EQ(field.spacingAt(p1), expected(p1)) << test.name << " " << q;
                EXPECT_EQ(field.spacingAt(p2), expected(p2)) << test.name << " " << q;
                ++q;
            }
        }
        for (int i = 0; i < 500; ++i) {
            const Point p{(test.spread + 1.0) * unit(random), (test.spread + 1.0) * unit(random),
                          (test.spread + 1.0) * unit(random)};
            EXPECT_EQ(field.spacingAt(p), expected(p)) << test.name << " random " << i;
        }
    }
}

// A plane z = 0 in rows y = -1, 0, 0.1, 1.1 and columns x = 0 .. 2: the row [0, 0.1] is face 1
// (a strip of width 0.1), the others face 2, all of patch 0.
struct Strip {
    Surface surface;
    SurfaceIndex tree;
    SurfaceConstraint c;
    Strip()
        : surface(make())
        , tree(surface.points, surface.triangles)
        , c(surface.points, surface.triangles, tree, surface, Normalization{}, 1e-3, 1.0)
    {
    }
    static Surface make()
    {
        Surface s;
        const double ys[4] = {-1, 0, 0.1, 1.1};
        for (double y : ys)
            for (int i = 0; i <= 4; ++i)
                s.points.push_back({0.5 * i, y, 0});
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 4; ++i) {
                const std::int32_t a = r * 5 + i, b = a + 1, c = a + 6, d = a + 5;
                const std::int32_t face = r == 1 ? 1 : 2;
                s.triangles.push_back({{a, b, c}, 0, face});
                s.triangles.push_back({{a, c, d}, 0, face});
            }
        }
        s.patches.push_back({"plane", "wall"});
        return s;
    }
};

TEST(NativeSizingField, NarrowStripGetsFaceWidthSamples)
{
    Strip strip;
    int polls = 0;
    const auto field = surfaceWidthSizing(strip.c, 1.0, [&polls] { ++polls; });
    EXPECT_EQ(polls, 2);  // before triangle 0 and before edge 0
    // Both long sides of the strip, in four edges each; the outer rows' sides see the strip
    // only across a span that leaves their own surface.
    ASSERT_EQ(field->samples.size(), 8u);
    for (const BoundarySizeField::Sample& s : field->samples)
        EXPECT_NEAR(s.spacing, 0.08, 1e-12);
    EXPECT_NEAR(field->minimumSpacing(), 0.08, 1e-12);
    EXPECT_NEAR(field->spacingAt({1, -0.5, 0}), 0.08 + 0.35 * 0.5, 1e-12);
    EXPECT_NEAR(field->spacingAt({1, 0.05, 0}), 0.08 + 0.35 * 0.05, 1e-12);
    EXPECT_EQ(field->spacingAt({1, -5, 0}), 1.0);

    // A wide strip gives no samples.
    const auto wide = surfaceWidthSizing(strip.c, 0.05, {});
    EXPECT_TRUE(wide->samples.empty());
    EXPECT_EQ(wide->spacingAt({1, 0.05, 0}), 0.05);
}

}  // namespace
}  // namespace vrix::meshing
