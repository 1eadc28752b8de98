// Analytic bodies as the modelling operations make them (a primitive's exact faces, a face
// divided by a line) in the triangulated operations: their tessellations must be valid body
// surfaces, and every Boolean that works on a primitive must work on its analytic twin.
#include "geometry/ops/boolean.h"
#include "geometry/ops/enclosure.h"
#include "geometry/ops/facedividers.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/tessellation.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

Solid pointedCone()
{
    Solid s;
    s.kind = SolidKind::Cone;
    s.radius = 1;
    s.dimensions = {0, 0, 1};
    return s;
}

Solid analyticTwin(const Solid& primitive)
{
    std::string message;
    Solid s;
    s.kind = SolidKind::Analytic;
    s.analytic_body = createAnalyticBody(analyticFaces(primitive, Solid{}), message);
    EXPECT_TRUE(s.analytic_body) << message;
    return s;
}

// The cone with its base divided along a diameter: an everyday edit that turns the primitive
// into an analytic body.
Solid dividedCone()
{
    const BooleanResult r = splitFaceByLine(pointedCone(), {-1, 0, 0}, {1, 0, 0});
    EXPECT_EQ(r.status, 0) << r.message;
    return r.solids.empty() ? Solid{} : r.solids.front();
}

double totalVolume(const BooleanResult& r)
{
    double v = 0;
    for (const Solid& s : r.solids)
        v += volume(s);
    return v;
}

}  // namespace

TEST(AnalyticBodyTessellation, ConesAreValidSurfacesAtEverySegmentCount)
{
    const Solid analytic = analyticTwin(pointedCone());
    const Solid divided = dividedCone();
    ASSERT_EQ(divided.kind, SolidKind::Analytic);
    for (const Solid* cone : {&analytic, &divided}) {
        for (int n = 16; n <= 480; ++n) {
            const SolidMesh m = tessellateSolid(*cone, n);
            std::string error;
            ASSERT_TRUE(isValidMeshBody(m, 0, error)) << n << ": " << error;
            ASSERT_GT(signedVolume(m), 0) << n;
            ASSERT_FALSE(selfIntersects(m)) << n;
        }
    }
}

TEST(AnalyticBodyBoolean, DividedConeWorksAsItsPrimitiveDoes)
{
    // Each operation on the primitive and on its divided twin: both complete, with volumes that
    // differ by no more than what the triangulations lose against the exact cone.
    const Solid primitive = pointedCone();
    const Solid divided = dividedCone();
    const double exactCone = kPi / 3;
    // The Booleans tessellate at 5e-4 of the cone's diagonal (3); the other operands are no
    // smaller.
    double deflection = 0;
    const double lost =
        exactCone - std::min(signedVolume(tessellateAtTolerance(primitive, 1.5e-3, deflection)),
                             signedVolume(tessellateAtTolerance(divided, 1.5e-3, deflection)));
    ASSERT_GT(lost, 0);
    ASSERT_LT(lost, 3e-3);
    struct Case {
        const char* name;
        Solid other;
        int operation;
    };
    const Case cases[] = {
        {"minus the half-space z < 0.5", box({-3, -3, -3}, {3, 3, 0.5}), 1},
        {"minus a slab", box({-3, -3, 0.2}, {3, 3, 0.6}), 1},
        {"united with a box", box({0.2, 0.1, -0.5}, {2, 2, 0.7}), 0},
        {"minus a sphere", sphere({0.6, 0.2, 0.5}, 0.8), 1},
    };
    for (const Case& c : cases) {
        const BooleanResult p = triangulatedBoolean(primitive, c.other, c.operation, {}, {}, {});
        const BooleanResult a = triangulatedBoolean(divided, c.other, c.operation, {}, {}, {});
        ASSERT_EQ(p.status, 0) << c.name << ": " << p.message;
        ASSERT_EQ(a.status, 0) << c.name << ": " << a.message;
        EXPECT_EQ(a.solids.size(), p.solids.size()) << c.name;
        EXPECT_NEAR(totalVolume(a), totalVolume(p), lost) << c.name;
    }
    // Above z = 0.5 a pointed cone of half the size remains: an eighth of the exact volume, of
    // which the inscribed triangulation loses at most its share.
    const BooleanResult top =
        triangulatedBoolean(divided, box({-3, -3, -3}, {3, 3, 0.5}), 1, {}, {}, {});
    ASSERT_EQ(top.solids.size(), 1u);
    EXPECT_LE(totalVolume(top), exactCone / 8);
    EXPECT_GE(totalVolume(top), exactCone / 8 - lost / 8);

    const BooleanResult fluid = createBoxEnclosure(EnclosureSources{divided},
                                                   {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {}, {0, 500000});
    ASSERT_EQ(fluid.status, 0) << fluid.message;
    ASSERT_EQ(fluid.solids.size(), 1u);
    EXPECT_NEAR(volume(fluid.solids[0]), 3 * 3 * 2 - exactCone, 1.01 * lost);
}
