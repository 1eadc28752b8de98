/*
 * Checks how trimmed cylinder, sphere, cone and plane faces are joined into closed bodies,
 * measured and refused. Faces go in through two entry points: creation takes their orientations as
 * given and accepts several separate shells, while assembleShell turns faces round where needed
 * but insists on one connected shell. Both report refusal by a null result and a message whose
 * wording differs between them, whereas a failed curve fit arrives as an exception. The last tests
 * go beneath these entry points, to the measuring of a body and the per-edge integrals of a face.
 */
#include "geometry/kernel/analyticbody.h"

#include "analyticfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Taking the faces by value lets a test hand the same list to creation and then to assembleShell,
// since only the copy is moved from.
std::shared_ptr<const AnalyticBody> create(std::vector<AnalyticFace> faces, std::string& message)
{
    return createAnalyticBody(std::move(faces), message);
}

}  // namespace

TEST(AnalyticBody, CylinderFromThreeFaces)
{
    const double r = 1.5, h = 2.0;
    // Starts non-empty so that the check below proves a successful call clears an old message.
    std::string message = "stale";
    const auto body = create(cylinderFaces({1, 2, 3}, r, h), message);
    ASSERT_TRUE(body) << message;
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(body->built);
    ASSERT_EQ(body->shells.size(), 1u);
    EXPECT_EQ(body->shells[0].size(), 3u);
    EXPECT_NEAR(body->volume, kPi * r * r * h, 1e-9);
    // The base centre is at z = 3 and the height is 2, so the centroid lies at 3 + 2 / 2 = 4.
    expectNear(body->centroid, {1, 2, 4}, 1e-9);
    EXPECT_NEAR(body->face_areas[0], 2 * kPi * r * h, 1e-9);
    EXPECT_NEAR(body->face_areas[1], kPi * r * r, 1e-9);
    // The seam lines u = 0 and u = 2pi of the side face are one shared edge used both ways.
    int seams = 0;
    for (const ShellEdge& e : body->edges)
        if (!e.degenerate && e.uses.size() == 2 && e.uses[0].face == 0 && e.uses[1].face == 0) {
            ++seams;
            // Opposite senses are what let the side face close on itself: its boundary runs along
            // the seam once each way.
            EXPECT_NE(e.uses[0].sense, e.uses[1].sense);
        }
    EXPECT_EQ(seams, 1);
}

TEST(AnalyticBody, SphereWithDegeneratePoles)
{
    std::string message;
    const auto body = create({sphereFace({0, 0, 1}, 2)}, message);
    ASSERT_TRUE(body) << message;
    EXPECT_NEAR(body->volume, 4 * kPi * 8 / 3, 1e-8);
    expectNear(body->centroid, {0, 0, 1}, 1e-9);
    int degenerate = 0;
    // At each pole a whole side of the trim rectangle shrinks to a point, which leaves one edge
    // without length per pole.
    for (const ShellEdge& e : body->edges)
        degenerate += e.degenerate ? 1 : 0;
    EXPECT_EQ(degenerate, 2);
}

TEST(AnalyticBody, OrientationIsCheckedOrRepaired)
{
    std::vector<AnalyticFace> faces = cylinderFaces({}, 1, 1);
    // Turning one cap alone makes it run along its rim in the same sense as the side face, so the
    // edge check fails before any volume matters.
    faces[2].reversed = true;
    std::string message;
    EXPECT_FALSE(create(faces, message));
    EXPECT_EQ(message, "Analytic face orientations do not form a closed shell.");
    auto repaired = assembleShell(faces, message);
    ASSERT_TRUE(repaired) << message;
    EXPECT_NEAR(repaired->volume, kPi, 1e-9);

    // With all faces turned, neighbours agree again and the edge check passes; only the sign of
    // the volume, -pi instead of pi, gives the inward orientation away.
    for (AnalyticFace& f : faces)
        f.reversed = true;  // all three point inwards
    EXPECT_FALSE(create(faces, message));
    EXPECT_EQ(message, "The analytic result has no positive volume.");
    repaired = assembleShell(faces, message);
    ASSERT_TRUE(repaired) << message;
    EXPECT_NEAR(repaired->volume, kPi, 1e-9);
    for (const AnalyticFace& f : repaired->faces)
        EXPECT_FALSE(f.reversed);
}

TEST(AnalyticBody, RefusedFaceSets)
{
    std::vector<AnalyticFace> open = cylinderFaces({}, 1, 1);
    open.pop_back();
    std::vector<AnalyticFace> two = cylinderFaces({}, 1, 1);
    // The second cylinder stands 5 away with radius 1, so the two share no edge and form separate
    // shells.
    for (const AnalyticFace& f : cylinderFaces({5, 0, 0}, 1, 1))
        two.push_back(f);
    // Each copy is a valid face by itself, so the expected message shows that the count is what
    // refuses the list.
    const std::vector<AnalyticFace> tooMany(4097, sphereFace({}, 1));

    const struct {
        const char* name;
        std::vector<AnalyticFace> faces;
        // Null means creation must succeed; for the two bodies only assembleShell refuses.
        const char* created;
        const char* assembled;
    } cases[] = {
        {"no faces", {}, "Invalid analytic face count.", "Invalid selected face count."},
        {"4097 faces", tooMany, "Invalid analytic face count.", "Invalid selected face count."},
        {"missing face", open, "The analytic result has an open or non-manifold edge.",
         "The selected analytic faces have an open or non-manifold edge."},
        {"two bodies", two, nullptr, "The selected faces must form one connected shell."},
    };
    for (const auto& c : cases) {
        std::string message;
        const auto created = create(c.faces, message);
        if (c.created) {
            EXPECT_FALSE(created) << c.name;
            EXPECT_EQ(message, c.created) << c.name;
        } else {
            ASSERT_TRUE(created) << c.name << ": " << message;
            EXPECT_EQ(created->shells.size(), 2u);
        }
        EXPECT_FALSE(assembleShell(c.faces, message)) << c.name;
        EXPECT_EQ(message, c.assembled) << c.name;
    }
}

TEST(AnalyticBody, FittingErrorsReachTheCaller)
{
    // A trim polyline with a kink at t = 1/3 cannot be fitted by cubic pieces split at halves.
    Edge kinked;
    kinked.kind = EdgeKind::BSpline;
    kinked.degree = 1;
    kinked.poles = {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}};
    kinked.weights = {1, 1, 1};
    // The inner knot puts the middle pole, and so the kink, at t = 1/3. Halving gives 1/2, 1/4,
    // 3/8 and so on, never exactly 1/3, so some piece always contains the kink.
    kinked.knots = {0, 0, 1.0 / 3, 1, 1};
    AnalyticFace side = cylinderFaces({}, 1, 1)[0];
    side.trim.loops = {{{kinked, false},
                        {line({2, 0, 0}, {2, 1, 0}), false},
                        {line({2, 1, 0}, {0, 1, 0}), false},
                        {line({0, 1, 0}, {0, 0, 0}), false}}};
    // Rules out a refusal of the face itself, so that the error below can only come from later
    // work on its edges.
    ASSERT_TRUE(isValidAnalyticFace(side));
    std::string message;
    try {
        create({side}, message);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "An intersection curve could not be fitted within geometric tolerance.");
    }
}

TEST(AnalyticBody, FaceValidity)
{
    AnalyticFace leftHanded = sphereFace({}, 1);
    leftHanded.axis_z = {0, 0, -1};
    AnalyticFace pastThePole = sphereFace({}, 1);
    // The pole is at v = pi/2, about 1.571, so 1.6 passes it.
    pastThePole.trim = rectangleTrim(0, 1, 0, 1.6);
    AnalyticFace negativeCone;
    negativeCone.kind = AnalyticFaceKind::Cone;
    negativeCone.radius = 1;
    // The radius at v is 1 - v: it is -0.5 at v = 1.5, which is refused, and exactly 0 at v = 1,
    // the apex, which is allowed.
    negativeCone.slope = -1;
    negativeCone.trim = rectangleTrim(0, 1, 0, 1.5);
    AnalyticFace pointedCone = negativeCone;
    pointedCone.trim = rectangleTrim(0, 1, 0, 1);
    AnalyticFace shiftedTrim = sphereFace({}, 1);
    shiftedTrim.trim.origin = {1e-9, 0, 0};
    AnalyticFace thinCylinder = cylinderFaces({}, 1e-7, 1)[0];
    const struct {
        const char* name;
        AnalyticFace face;
        bool valid;
    } cases[] = {
        {"sphere", sphereFace({}, 1), true},
        {"left-handed frame", leftHanded, false},
        {"sphere trim reaching v = 1.6", pastThePole, false},
        {"cone trim reaching a negative radius", negativeCone, false},
        {"cone trim reaching its apex", pointedCone, true},
        {"trim origin off zero", shiftedTrim, false},
        {"cylinder of radius 1e-7", thinCylinder, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidAnalyticFace(c.face), c.valid) << c.name;
    std::string message;
    EXPECT_FALSE(create({leftHanded}, message));
    EXPECT_EQ(message, "Invalid trimmed analytic surface.");
    EXPECT_FALSE(assembleShell({leftHanded}, message));
    EXPECT_EQ(message, "Invalid selected analytic face.");
}

TEST(AnalyticBody, TJunctionsAreSplitSoThatNeighboursMatch)
{
    // A unit cube whose top is two half faces: their common corners lie inside the top edges
    // of two side faces.
    std::vector<AnalyticFace> faces = cubePlaneFaces({0, 0, 0}, 1);
    // Removes the top, which the two halves pushed next replace.
    faces.pop_back();
    faces.push_back(planeFace({{0, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0, 1, 1}}));
    faces.push_back(planeFace({{0.5, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5, 1, 1}}));
    std::string message;
    const auto body = create(faces, message);
    ASSERT_TRUE(body) << message;
    EXPECT_NEAR(body->volume, 1.0, 1e-12);
    expectNear(body->centroid, {0.5, 0.5, 0.5}, 1e-12);
    // Four edges become five because the corner (0.5, 0, 1) of the half faces cuts the top edge in
    // two; without the cut, neither half's edge would find a partner of equal length.
    EXPECT_EQ(body->faces[2].trim.loops[0].size(), 5u);  // y = 0 side: its top edge was split
}

TEST(AnalyticBody, NonFiniteCentroidFailsWithAMessage)
{
    // Volume and areas stay finite, but the first moment of the volume overflows.
    AnalyticBody body;
    // The volume is 1e300, but its first moment along x is 1e300 * 0.5e150 = 5e449, beyond the
    // largest double of about 1.8e308.
    body.faces = boxPlaneFaces({0, 0, 0}, {1e150, 1e150, 1});
    std::string message;
    EXPECT_FALSE(body.measure(message));
    EXPECT_EQ(message, "The analytic result has no finite centroid.");
    // The volume is stored even though measuring fails; the tolerance is 1e-12 of its value.
    EXPECT_NEAR(body.volume, 1e300, 1e288);
}

TEST(AnalyticBody, MomentsOfAPlaneFace)
{
    // The unit square at z = 1 facing up: area 1, centroid at its middle, volume term 1/3 about
    // the origin.
    const AnalyticFace top = planeFace({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    FaceMoments m{};
    // The face's moments are boundary integrals, so a single edge's part means nothing alone; only
    // the sum over the closed loop does.
    for (const BoundaryEdge& e : top.trim.loops[0]) {
        const FaceMoments part = integrateEdgeMoments(top, e, {0, 0, 0}, 0, 1, 0);
        for (int k = 0; k < 8; ++k)
            m[k] += part[k];
    }
    EXPECT_NEAR(m[0], 1.0, 1e-14);
    EXPECT_NEAR(m[1] / m[0], 0.5, 1e-14);
    EXPECT_NEAR(m[3] / m[0], 1.0, 1e-14);
    EXPECT_NEAR(m[4], 1.0 / 3, 1e-14);
    // The first moment of volume along z, as the integral of z * z / 2 over the upward face: 1 / 2
    // at z = 1.
    EXPECT_NEAR(m[7], 0.5, 1e-14);
}
