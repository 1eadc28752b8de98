// Revolve preparation, axis check and revolve of a profile.
#include "geometry/ops/revolve.h"

#include "occtreference.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// The rectangle r0 <= x <= r1, 0 <= z <= h of the XZ plane, normal -y.
Surface ring(double r0, double r1, double h)
{
    // The edges run r0 to r1 along x, up z, back and down, so each end meets the next start. A
    // non-void helper cannot use ASSERT, so a failed build is recorded here and the surface is
    // still returned to the caller.
    Surface s;
    EXPECT_TRUE(planarSurfaceFromEdges({line({r0, 0, 0}, {r1, 0, 0}), line({r1, 0, 0}, {r1, 0, h}),
                                        line({r1, 0, h}, {r0, 0, h}), line({r0, 0, h}, {r0, 0, 0})},
                                       s));
    return s;
}

// A disc of radius r around (x, 0, 0) in the XZ plane.
Surface disc(double x, double r)
{
    Edge c = circle({x, 0, 0}, r);
    // Replacing the second axis with z turns the circle into the XZ plane. Without it the face
    // plane would not contain the z axis that the profile is revolved about.
    c.axis_y = {0, 0, 1};
    Surface s;
    EXPECT_TRUE(planarSurfaceFromEdges({c}, s));
    return s;
}

const Point3 kOrigin{0, 0, 0};
const Point3 kZ{0, 0, 1};

// Volume of the rectangle turned through alpha in L straight segments.
double segmentedRing(double r0, double r1, double h, double alpha, int L)
{
    // Each of the L steps sweeps a prism whose base is a triangle of area r * r * sin(alpha / L) /
    // 2, the outer one less the inner one. For radii 1 and 2, height 1 and a quarter turn in 32
    // steps this gives 16 * sin(pi / 64) * 3 = 2.35525, just under the exact 3 * pi / 4 = 2.35619.
    return L / 2.0 * std::sin(alpha / L) * (r1 * r1 - r0 * r0) * h;
}

}  // namespace

TEST(PrepareRevolve, ProfileAndAxisChecks)
{
    const Surface profile = ring(1, 2, 1);
    Surface construction = profile;
    construction.construction = true;
    const struct {
        const char* name;
        Surface profile;
        Point3 point, direction;
        // An empty message marks a row that must be accepted; the loop derives the expected return
        // value from it, so a new row needs no separate flag.
        const char* message;
    } cases[] = {
        {"construction plane", construction, kOrigin, kZ,
         "Revolve requires one bounded planar profile, not a construction plane."},
        {"zero axis", profile, kOrigin, {0, 0, 0}, "Select a finite straight revolution axis."},
        {"NaN axis", profile, kOrigin, {0, std::nan(""), 1},
         "Select a finite straight revolution axis."},
        {"axis across the plane", profile, kOrigin, {0, 1, 0},
         "The revolution axis must lie in the face plane. Spinning a face within its plane does "
         "not create a volume."},
        {"axis beside the plane", profile, {0, 0.5, 0}, kZ,
         "The revolution axis must lie in the face plane; select a coplanar edge or origin "
         "axis."},
        {"axis through the profile", profile, {1.5, 0, 0}, kZ,
         "The profile crosses the revolution axis. Select an axis on or outside its boundary."},
        {"axis along an edge", profile, {1, 0, 0}, kZ, ""},
        {"axis on the far side", profile, {3, 0, 0}, kZ, ""},
    };
    for (const auto& k : cases) {
        RevolveSetup setup;
        // The string starts with old text to prove that a successful call clears it instead of
        // leaving the caller's previous error in place.
        std::string message = "stale";
        const bool ok = prepareRevolve(setup, k.profile, k.point, k.direction, message);
        EXPECT_EQ(ok, *k.message == 0) << k.name;
        EXPECT_EQ(message, k.message) << k.name;
        std::string checked;
        // The standalone axis check must agree with the full preparation in both verdict and
        // wording, so that a caller may use either one and show the same message.
        EXPECT_EQ(checkRevolveAxis(k.profile, k.point, k.direction, checked), ok) << k.name;
        EXPECT_EQ(checked, message) << k.name;
    }

    RevolveSetup far;
    std::string message;
    // The direction has length 2 on purpose: the stored axis must come back as a unit vector.
    ASSERT_TRUE(prepareRevolve(far, profile, {3, 0, 0}, {0, 0, 2}, message));
    // The radial direction points from the axis at x = 3 towards the profile at lower x. The
    // corners at x = 1 are farthest away, which gives a maximum radius of 3 - 1 = 2, and the size
    // is the diagonal of the 1 by 1 rectangle.
    expectNear(far.radial, {-1, 0, 0}, 1e-15);
    expectNear(far.axis, {0, 0, 1}, 0);
    EXPECT_DOUBLE_EQ(far.maxRadius, 2.0);
    EXPECT_NEAR(far.size, std::sqrt(2.0), 1e-15);
    EXPECT_DOUBLE_EQ(far.tolerance, 1e-7);
    // Local coordinates are distance along the radial direction, then height along the axis: x =
    // 1.5 lies 1.5 from the axis at x = 3, and z = 0.25 becomes the second coordinate.
    expectNear(revolveCoordinates(far, {3, 0, 0}, {1.5, 0, 0.25}), {1.5, 0.25, 0}, 1e-15);
}

TEST(RevolveProfile, FullTurnOfStraightEdgesIsExact)
{
    const BooleanResult r = revolveProfile(ring(1, 2, 1), kOrigin, kZ, 2 * kPi);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_EQ(r.solids[0].kind, SolidKind::Revolved);
    ASSERT_EQ(r.faceSources.size(), 1u);
    EXPECT_EQ(r.faceSources[0].size(), std::size_t(faceCount(r.solids[0])));
    // A full turn closes on itself and leaves no caps, so no face has a profile source to report.
    for (const auto& sources : r.faceSources[0])
        EXPECT_TRUE(sources.empty());
    const double reference = occtVolume(occtRevolution(
        occtPolygonFace({{1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}}), gp_Pnt(0, 0, 0),
        gp_Dir(0, 0, 1), 2 * kPi));
    EXPECT_NEAR(volume(r.solids[0]), reference, reference * 1e-9);

    // A trapezoid about an axis it touches, turned the other way and a hair past the full turn.
    Surface trapezoid;
    ASSERT_TRUE(planarSurfaceFromEdges(
        {line({0, 0, 0}, {2, 0, 0}), line({2, 0, 0}, {1, 0, 1.5}), line({1, 0, 1.5}, {0, 0, 1.5}),
         line({0, 0, 1.5}, {0, 0, 0})},
        trapezoid));
    // The excess of 5e-11 is accepted as a full turn, while the Refusals test rejects 2e-10. A
    // turn taken as partial would give a mesh and fail the kind check below.
    const BooleanResult cone = revolveProfile(trapezoid, kOrigin, kZ, -(2 * kPi + 5e-11));
    ASSERT_EQ(cone.status, 0) << cone.message;
    EXPECT_EQ(cone.solids[0].kind, SolidKind::Revolved);
    const double frustum = occtVolume(occtRevolution(
        occtPolygonFace({{0, 0, 0}, {2, 0, 0}, {1, 0, 1.5}, {0, 0, 1.5}}), gp_Pnt(0, 0, 0),
        gp_Dir(0, 0, 1), 2 * kPi));
    EXPECT_NEAR(volume(cone.solids[0]), frustum, frustum * 1e-9);
}

TEST(RevolveProfile, PartialTurnsInSegments)
{
    // A quarter turn takes 32 segments, 1 rad 21; the caps trace to the profile, each side face
    // follows one profile edge.
    const struct {
        double angle;
        // The counts match 128 steps per full turn, rounded up: 1 rad needs 128 / (2 * pi) = 20.4,
        // hence 21, and the last angle needs 127.8, hence 128.
        int segments;
    } cases[] = {{kPi / 2, 32}, {1.0, 21}, {-1.0, 21}, {2 * kPi - 0.01, 128}};
    for (const auto& k : cases) {
        const BooleanResult r = revolveProfile(ring(1, 2, 1), kOrigin, kZ, k.angle);
        ASSERT_EQ(r.status, 0) << r.message;
        ASSERT_EQ(r.solids.size(), 1u);
        const Solid& s = r.solids[0];
        EXPECT_EQ(s.kind, SolidKind::Mesh);
        EXPECT_NEAR(volume(s), segmentedRing(1, 2, 1, std::abs(k.angle), k.segments),
                    1e-12 * volume(s))
            << k.angle;
        // Four walls and two caps: the flat strips swept by one profile edge count as a single
        // face, however many segments there are.
        EXPECT_EQ(faceCount(s), 6) << k.angle;
        int caps = 0;
        for (const auto& sources : r.faceSources[0])
            caps += sources == std::vector<FaceSource>{{0, 0}} ? 1 : 0;
        EXPECT_EQ(caps, 2) << k.angle;
        // The turn's direction: the body's middle lies at half the angle.
        const SolidBounds b = boundingBox(s);
        // The upper y bound tells the direction: at 1 rad it reaches 2 * sin(1) = 1.68, at -1 rad
        // it stays at 0. The nearly full turn covers both sides of the plane and proves nothing,
        // so it is left out.
        if (std::abs(k.angle) < kPi) {
            EXPECT_EQ(b.second.y > 0.5, k.angle > 0) << k.angle;
        }
    }
    // A quarter turn: 33 stations of the four profile corners.
    const BooleanResult quarter = revolveProfile(ring(1, 2, 1), kOrigin, kZ, kPi / 2);
    // A partial turn needs one station more than it has segments, because its end does not meet
    // its start. The exact count of 132 also shows that neighbouring faces share their vertices.
    EXPECT_EQ(quarter.solids[0].mesh_body->vertices.size(), 33u * 4u);
}

TEST(RevolveProfile, CurvedAndAxisTouchingProfiles)
{
    // A disc full turn: a torus of 128 stations, no caps, a little below the exact volume.
    const BooleanResult torus = revolveProfile(disc(1, 0.25), kOrigin, kZ, 2 * kPi);
    ASSERT_EQ(torus.status, 0) << torus.message;
    ASSERT_EQ(torus.solids.size(), 1u);
    EXPECT_EQ(torus.solids[0].kind, SolidKind::Mesh);
    for (const auto& sources : torus.faceSources[0])
        EXPECT_TRUE(sources.empty());
    const double exact = occtVolume(occtRevolution(
        BRepBuilderAPI_MakeFace(occtCircleWire(gp_Pnt(1, 0, 0), gp_Dir(0, 1, 0), 0.25)).Face(),
        gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), 2 * kPi));
    // This checks the reference itself against Pappus: area pi * 0.25 * 0.25 times the path 2 * pi
    // of the centre.
    EXPECT_NEAR(exact, 2 * kPi * kPi * 0.0625, 1e-9);
    const double v = volume(torus.solids[0]);
    EXPECT_LT(v, exact);
    EXPECT_GT(v, exact * (1 - 1e-3));

    // A rectangle with one edge on the axis, a third of a turn: that edge makes no wall and its
    // points stay on the axis.
    const BooleanResult wedge = revolveProfile(ring(0, 1, 2), kOrigin, kZ, 2 * kPi / 3);
    ASSERT_EQ(wedge.status, 0) << wedge.message;
    EXPECT_NEAR(volume(wedge.solids[0]), segmentedRing(0, 1, 2, 2 * kPi / 3, 43),
                1e-12 * volume(wedge.solids[0]));
    // Three walls and two caps, since the fourth edge lies on the axis.
    EXPECT_EQ(faceCount(wedge.solids[0]), 5);
    int onAxis = 0;
    for (const Point3& p : wedge.solids[0].mesh_body->vertices)
        onAxis += std::hypot(p.x, p.y) < 1e-15 ? 1 : 0;
    // The two profile corners on the axis are stored once each rather than repeated at all 44
    // stations.
    EXPECT_EQ(onAxis, 2);
}

TEST(RevolveProfile, Refusals)
{
    const char* angle = "Enter a finite nonzero angle up to 360 degrees.";
    // In turn: just past the full-turn tolerance, too close to zero, more than a turn backwards,
    // not a number, and infinite.
    for (const double a : {2 * kPi + 2e-10, 5e-11, -7.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(revolveProfile(ring(1, 2, 1), kOrigin, kZ, a).message, angle) << a;
    const BooleanResult crossing = revolveProfile(ring(1, 2, 1), {1.5, 0, 0}, kZ, 1.0);
    EXPECT_EQ(crossing.status, 3);
    EXPECT_EQ(crossing.message,
              "The profile crosses the revolution axis. Select an axis on or outside its boundary.");
    EXPECT_TRUE(crossing.solids.empty() && crossing.faceSources.empty());

    // A polygon of 8,000 corners: 129 stations would exceed a million vertices.
    std::vector<Edge> edges;
    const int n = 8000;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n, b = 2 * kPi * (i + 1) / n;
        edges.push_back(line({2 + std::cos(a), 0, std::sin(a)}, {2 + std::cos(b), 0, std::sin(b)}));
    }
    Surface fine;
    ASSERT_TRUE(planarSurfaceFromEdges(edges, fine));
    // The angle stops short of a full turn because straight edges would otherwise give an exact
    // solid with no mesh to limit. Here 8,000 corners times 129 stations make 1,032,000 vertices.
    EXPECT_EQ(revolveProfile(fine, kOrigin, kZ, 2 * kPi - 0.01).message,
              "The revolution exceeds the mesh complexity limit.");
}
