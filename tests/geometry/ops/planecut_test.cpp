/*
 * Checks cutByPlane, which splits a solid along a plane and reports, for each resulting face, the
 * body faces it came from. The helpers build the inputs: one turns a point and a normal into a
 * valid planar surface, the other joins boxes into L and U shapes through triangulatedBoolean. The
 * tests then follow a cut from its status and message to the solids and their face sources.
 * Refused cuts are told apart by message, and the check on status comes before any solid is
 * indexed.
 */
#include "geometry/ops/planecut.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A construction plane through origin with the given normal (in-plane axis chosen from it).
Surface plane(Point3 origin, Point3 normal)
{
    // The frame below needs a unit normal, so a zero vector must not be passed in.
    normal = scale(normal, 1.0 / magnitude(normal));
    // World x is the seed unless the normal lies within about 26 degrees of it; then y is taken,
    // because projecting a nearly parallel seed would leave almost nothing to normalise.
    Point3 u = std::abs(normal.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    u = subtract(u, scale(normal, dot(u, normal)));
    u = scale(u, 1.0 / magnitude(u));
    // With this order u x v gives back the normal, which decides the negative side of the cut.
    const Point3 v = cross(normal, u);
    Surface s;
    s.origin = origin;
    s.axis_u = u;
    s.axis_v = v;
    s.construction = true;
    // A square around the origin (in world coordinates), so that the surface is valid.
    const double c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The square does not limit the cut: in the U test it covers x from 0.5 to 2.5, while the body
    // cut there runs from 0 to 3.
    BoundaryLoop loop;
    for (int k = 0; k < 4; ++k) {
        BoundaryEdge e;
        e.curve.a = add(origin, add(scale(u, c[k][0]), scale(v, c[k][1])));
        e.curve.b = add(origin, add(scale(u, c[(k + 1) % 4][0]), scale(v, c[(k + 1) % 4][1])));
        loop.push_back(e);
    }
    s.loops.push_back(loop);
    return s;
}

// Joins the parts one after another, so parts must not be empty and each step has to leave a
// single connected solid. EXPECT is used because ASSERT cannot return from a function with a
// result.
Solid unionOf(const std::vector<Solid>& parts)
{
    Solid body = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        BooleanResult r = triangulatedBoolean(body, parts[i], 0, {}, {}, {});
        EXPECT_EQ(r.status, 0) << r.message;
        EXPECT_EQ(r.solids.size(), 1u);
        body = r.solids[0];
    }
    return body;
}

}  // namespace

TEST(CutByPlane, BoxAtMidPlane)
{
    const Solid body = box({0, 0, 0}, {2, 1, 1});
    const BooleanResult r = cutByPlane(body, plane({1, 0.5, 0.5}, {1, 0, 0}), {});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.message, "Native plane cut completed.");
    ASSERT_EQ(r.solids.size(), 2u);
    ASSERT_EQ(r.faceSources.size(), 2u);
    // Negative side (x < 1) first.
    EXPECT_LT(boundingBox(r.solids[0]).second.x, 1 + 1e-12);
    EXPECT_GT(boundingBox(r.solids[1]).first.x, 1 - 1e-12);
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_NEAR(volume(r.solids[s]), 1.0, 1e-12);
        // Each half keeps one whole end and four shortened sides of the box, and gains one cap.
        ASSERT_EQ(r.faceSources[s].size(), 6u);
        int caps = 0;
        for (const auto& sources : r.faceSources[s]) {
            // A cap lies on the cutting plane and stems from no body face, so its source list is
            // empty.
            if (sources.empty()) {
                ++caps;
                continue;
            }
            ASSERT_EQ(sources.size(), 1u);
            EXPECT_EQ(sources[0].operand, 0);
        }
        EXPECT_EQ(caps, 1);
    }
}

TEST(CutByPlane, RejectedPlanes)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const std::string notThrough = "The plane does not pass through the body interior; no cut "
                                   "was made.";
    // In turn: a plane on the face x = 0, one clear of the box, and one on the top face with its
    // normal pointing into the body.
    for (const Surface& p : {plane({0, 0.5, 0.5}, {1, 0, 0}), plane({3, 0, 0}, {1, 0, 0}),
                             plane({0.5, 0.5, 1}, {0, 0, -1})}) {
        const BooleanResult r = cutByPlane(body, p, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.message, notThrough);
    }
    // The frame alone would halve the box; the attached mesh is what makes this surface
    // unacceptable.
    Surface meshPlane = plane({0.5, 0.5, 0.5}, {1, 0, 0});
    auto mesh = std::make_shared<SurfaceMesh>();
    mesh->vertices = {{0.5, 0, 0}, {0.5, 1, 0}, {0.5, 0, 1}};
    mesh->triangles = {{0, 1, 2}};
    meshPlane.mesh = mesh;
    EXPECT_EQ(cutByPlane(body, meshPlane, {}).message,
              "Select a valid solid body and a planar construction plane.");
    EXPECT_EQ(cutByPlane(Solid{}, plane({0.5, 0.5, 0.5}, {1, 0, 0}), {}).message,
              "Select a valid solid body and a planar construction plane.");

    // An L whose empty corner the plane crosses without touching the body.
    const Solid l = unionOf({box({0, 0, 0}, {2, 1, 1}), box({0, 0, 0}, {1, 2, 1})});
    // The plane is x + y = 3.5. The L reaches only x + y = 3, but the corner of its bounding box
    // reaches 4, hence a different message from that of a plane clear of the box.
    const BooleanResult corner = cutByPlane(l, plane({1.75, 1.75, 0.5}, {1, 1, 0}), {});
    EXPECT_EQ(corner.status, 2);
    EXPECT_EQ(corner.message,
              "The plane does not divide the body into two solid sides; no cut was made.");
    EXPECT_TRUE(corner.solids.empty());
}

TEST(CutByPlane, AFaceCutInTwoPiecesBecomesTwoFaces)
{
    // A U: the ends of its two prongs are one face of the body; the lower half keeps both ends
    // as two faces with the same origin.
    const Solid u =
        unionOf({box({0, 0, 0}, {3, 1, 1}), box({0, 0, 0}, {1, 2, 1}), box({2, 0, 0}, {3, 2, 1})});
    const BooleanResult r = cutByPlane(u, plane({1.5, 1, 0.5}, {0, 0, 1}), {});
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 2u);
    const auto& sources = r.faceSources[0];
    int repeated = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Each pair is compared once. Caps are left out, since two empty source lists would also
        // be equal.
        for (std::size_t j = 0; j < i; ++j)
            repeated += !sources[i].empty() && sources[i] == sources[j] ? 1 : 0;
    }
    EXPECT_GE(repeated, 1);
    EXPECT_NEAR(volume(r.solids[0]) + volume(r.solids[1]), volume(u), 1e-12);
}
