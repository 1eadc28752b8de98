/*
 * Fits box, cylinder and sphere enclosures around a group of solids and checks the fluid body that
 * is left when those solids are cut out. The EnclosureShapes tests call EnclosureSources directly;
 * its enclosure methods return false with a message when the request is refused. The
 * EnclosureFluidBody tests either pass a finished shape to enclosureFluidBody or let a create
 * function build it from its parameters first. In the resulting face sources operand 0 is the
 * enclosure, and the sources follow from 1 in the order of their list.
 */
#include "geometry/ops/enclosure.h"

#include "occtreference.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A first value of 0 leaves the surface tolerance automatic; the last test passes 0.02 in its
// place.
const BooleanOptions kStage{0, 500000};

// Together the spheres span -3 to 3 in x and -1 to 1 in y and z, so a fit along x is long and thin
// and one along z short and wide.
EnclosureSources twoSpheres()
{
    return {sphere({-2, 0, 0}, 1), sphere({2, 0, 0}, 1)};
}

}  // namespace

TEST(EnclosureShapes, BoxAroundTheSources)
{
    const EnclosureSources sources{box({0, 0, 0}, {1, 1, 1}), sphere({3, 0, 0}, 1)};
    Solid out;
    std::string message;
    ASSERT_TRUE(sources.boxEnclosure({0, 0, 0, 0, 0, 0}, out, message));
    // The box spans 0 to 1 and the sphere 2 to 4 in x and -1 to 1 in y and z, which together gives
    // the origin (0, -1, -1) and the size 4 by 2 by 2.
    expectNear(out.origin, {0, -1, -1}, 0);
    expectNear(out.dimensions, {4, 2, 2}, 0);
    // The clearances are the three low sides, then the three high sides. In y the low side moves
    // from -1 to -3 and the size becomes 2 + 2 + 5 = 9. A clearance of -0.0 counts as nonnegative.
    ASSERT_TRUE(sources.boxEnclosure({1, 2, 3, 4, 5, -0.0}, out, message));
    expectNear(out.origin, {-1, -3, -4}, 0);
    expectNear(out.dimensions, {9, 9, 5}, 0);

    struct Case {
        const char* name;
        EnclosureSources sources;
        EnclosureClearances clearances;
        const char* message;
    };
    Solid huge;
    huge.kind = SolidKind::Box;
    // Both numbers are finite, but the far side at 1e308 + 1e308 overflows to infinity.
    huge.origin = {1e308, 0, 0};
    huge.dimensions = {1e308, 1, 1};
    const std::vector<Case> cases = {
        {"none",
         {},
         {0, 0, 0, 0, 0, 0},
         "Select at least one visible solid body for the enclosure."},
        {"negative",
         sources,
         {0, -1e-9, 0, 0, 0, 0},
         "Enclosure clearances must be finite and nonnegative."},
        {"infinite",
         sources,
         {0, 0, 0, INFINITY, 0, 0},
         "Enclosure clearances must be finite and nonnegative."},
        {"invalid body",
         {box({0, 0, 0}, {1, 1, 1}), Solid{}},
         {0, 0, 0, 0, 0, 0},
         "The enclosure selection contains an invalid solid body."},
        {"infinite bounds", {huge}, {0, 0, 0, 0, 0, 0}, "A selected body's bounds are invalid."},
    };
    for (const Case& c : cases) {
        // A refused request must leave the output solid as it was; the copy starts equal to out,
        // so any write to it shows.
        Solid untouched = out;
        EXPECT_FALSE(c.sources.boxEnclosure(c.clearances, untouched, message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_TRUE(sameSolid(untouched, out)) << c.name;
    }
}

TEST(EnclosureShapes, CylinderFit)
{
    Point3 centre;
    double radius = 0;
    double length = 0;
    std::string message;
    ASSERT_TRUE(twoSpheres().fitCylinder(0, centre, radius, length, message));
    expectNear(centre, {0, 0, 0}, 0);
    EXPECT_DOUBLE_EQ(length, 6);
    EXPECT_DOUBLE_EQ(radius, 1);
    // Along z the length is one sphere's height, 2, and the radius reaches from the axis past a
    // centre 2 away to the far side of its sphere: 2 + 1 = 3.
    ASSERT_TRUE(twoSpheres().fitCylinder(2, centre, radius, length, message));
    EXPECT_DOUBLE_EQ(length, 2);
    EXPECT_DOUBLE_EQ(radius, 3);

    // A parallel cylinder contributes its rim; a slanted one the corners of its bounding box.
    const EnclosureSources parallel{cylinder({0, 0, 0}, 0.5, 2)};
    ASSERT_TRUE(parallel.fitCylinder(2, centre, radius, length, message));
    EXPECT_NEAR(radius, 0.5, 1e-15);
    // A tilt of 1e-4 radians is already enough to count as slanted. The radius then jumps from 0.5
    // to more than 0.5 * sqrt(2), about 0.707, the corner distance of a square of half width 0.5.
    const Point3 tilt{std::sin(1e-4), 0, std::cos(1e-4)};
    const EnclosureSources slanted{cylinder({0, 0, 0}, 0.5, 2, tilt)};
    ASSERT_TRUE(slanted.fitCylinder(2, centre, radius, length, message));
    EXPECT_GT(radius, 0.5 * std::sqrt(2.0));

    EXPECT_FALSE(twoSpheres().fitCylinder(3, centre, radius, length, message));
    EXPECT_EQ(message, "Select a valid X, Y or Z cylinder axis.");
    // The axis is checked before the list of bodies, so with both wrong the message is about the
    // axis.
    EXPECT_FALSE(EnclosureSources{}.fitCylinder(3, centre, radius, length, message));
    EXPECT_EQ(message, "Select a valid X, Y or Z cylinder axis.");
    EXPECT_FALSE(EnclosureSources{}.fitCylinder(1, centre, radius, length, message));
    EXPECT_EQ(message, "Select at least one visible solid body for the enclosure.");

    Solid out;
    // The radius and length equal the fitted values and are accepted, while a radius shorter by
    // 1e-12 is refused below. The origin is the low end of the axis: 0 - 6 / 2 = -3.
    ASSERT_TRUE(twoSpheres().cylinderEnclosure({0, 1, 6}, out, message)) << message;
    EXPECT_EQ(out.kind, SolidKind::Cylinder);
    expectNear(out.origin, {-3, 0, 0}, 1e-15);
    EXPECT_FALSE(twoSpheres().cylinderEnclosure({0, 1 - 1e-12, 6}, out, message));
    EXPECT_EQ(message, "The cylinder must fully enclose the selected bodies. Increase its radius "
                       "or length.");
    EXPECT_FALSE(twoSpheres().cylinderEnclosure({0, 0, 6}, out, message));
    EXPECT_EQ(message, "Enter a positive, finite cylinder radius and length.");
}

TEST(EnclosureShapes, SphereReach)
{
    const EnclosureSources centred{sphere({1, 2, 3}, 0.5)};
    EXPECT_DOUBLE_EQ(centred.farthestDistance({1, 2, 3}), 0.5);
    // The distance to the centre plus the radius: 2 + 0.5.
    EXPECT_DOUBLE_EQ(centred.farthestDistance({1, 2, 5}), 2.5);
    // A cylinder's farthest point is on the rim of one of its end circles.
    const EnclosureSources pin{cylinder({0, 0, 0}, 1, 2)};
    EXPECT_NEAR(pin.farthestDistance({0, 0, 1}), std::sqrt(2.0), 1e-15);
    // An invalid body, an empty list and a NaN point give infinity, which compares greater than
    // any finite radius.
    EXPECT_TRUE(std::isinf(
        (EnclosureSources{box({0, 0, 0}, {1, 1, 1}), Solid{}}.farthestDistance({0, 0, 0}))));
    EXPECT_TRUE(std::isinf(EnclosureSources{}.farthestDistance({0, 0, 0})));
    EXPECT_TRUE(std::isinf(centred.farthestDistance({NAN, 0, 0})));

    Solid out;
    std::string message;
    ASSERT_TRUE(centred.sphereEnclosure({{1, 2, 3}, 0.5}, out, message));
    // Moving the centre by 0.1 raises the farthest distance to 0.6, beyond the radius of 0.5 that
    // just fitted before.
    EXPECT_FALSE(centred.sphereEnclosure({{1, 2, 3.1}, 0.5}, out, message));
    EXPECT_EQ(message, "The sphere must fully enclose the selected bodies. Increase its radius or "
                       "change its centre.");
    EXPECT_FALSE(centred.sphereEnclosure({{1, 2, 3}, 0}, out, message));
    EXPECT_EQ(message, "Enter a finite sphere centre and a positive radius.");
}

TEST(EnclosureFluidBody, BoxAroundACube)
{
    const EnclosureSources sources{box({0, 0, 0}, {1, 1, 1})};
    const BooleanResult r = createBoxEnclosure(sources, {1, 1, 1, 1, 1, 1}, {}, kStage);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_TRUE(r.message.empty());
    ASSERT_EQ(r.solids.size(), 1u);
    // A clearance of 1 on each side makes a cube of side 3, so 27 less the unit cube remains.
    EXPECT_NEAR(volume(r.solids[0]), 27 - 1, 1e-9);
    int outer = 0;
    int inner = 0;
    // Each face of the fluid body must come from one body alone: six from the enclosure, and six
    // from the cube as the walls of the cavity.
    for (const auto& list : r.faceSources[0]) {
        ASSERT_FALSE(list.empty());
        const int body = list[0].operand;
        for (const FaceSource& s : list)
            EXPECT_EQ(s.operand, body);  // never both the enclosure and the cube
        (body == 0 ? outer : inner) += 1;
    }
    EXPECT_EQ(outer, 6);
    EXPECT_EQ(inner, 6);

    // A source away from the enclosure leaves it whole.
    const BooleanResult away = enclosureFluidBody(box({5, 5, 5}, {6, 6, 6}), sources, {}, kStage);
    ASSERT_EQ(away.status, 0);
    ASSERT_EQ(away.solids.size(), 1u);
    for (const auto& list : away.faceSources[0]) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].operand, 0);
    }
}

TEST(EnclosureFluidBody, SplittingAndSwallowingSources)
{
    const Solid enclosure = box({0, 0, 0}, {4, 2, 2});
    // The slab cuts right through the enclosure in y and z and leaves two pieces. The bar runs
    // along x through the slab and reaches 1 into both pieces.
    const EnclosureSources slab{box({1.5, -1, -1}, {2.5, 3, 3}), box({0.5, 0.5, 0.5}, {3.5, 1, 1})};
    const BooleanResult r = enclosureFluidBody(enclosure, slab, {}, kStage);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 2u);
    bool second = false;
    for (const auto& faces : r.faceSources) {
        for (const auto& list : faces) {
            for (const FaceSource& s : list)
                second = second || s.operand == 2;
        }
    }
    EXPECT_TRUE(second);
    // The enclosure has 4 * 2 * 2 = 16, the slab takes 1 * 2 * 2 = 4, and the bar takes a further
    // 1 * 0.5 * 0.5 = 0.25 from either piece. The sum is used, so the order of the two solids does
    // not matter.
    EXPECT_NEAR(volume(r.solids[0]) + volume(r.solids[1]), 16 - 4 - 2 * 0.25, 1e-9);

    const BooleanResult none =
        enclosureFluidBody(enclosure, {box({-1, -1, -1}, {5, 3, 3})}, {}, kStage);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.message, "The enclosure has no fluid volume. Increase its size.");
    EXPECT_TRUE(none.solids.empty());

    const EnclosureSources three{box({1, 1, 1}, {1.5, 1.5, 1.5}), box({2, 1, 1}, {2.5, 1.5, 1.5}),
                                 box({3, 1, 1}, {3.5, 1.5, 1.5})};
    EXPECT_EQ(enclosureFluidBody(enclosure, three, {}, kStage).status, 0);
    // An empty list of face assignments is accepted above, but two entries for three sources are
    // not.
    const BooleanResult mismatch = enclosureFluidBody(enclosure, three, {{0}, {1}}, kStage);
    EXPECT_EQ(mismatch.status, 2);
    EXPECT_EQ(mismatch.message, "The enclosure face assignments do not match its input bodies.");

    // The refusal of the shape comes through in the result of the create function.
    const BooleanResult zero = createSphereEnclosure(three, {{2, 1, 1}, 0}, {}, kStage);
    EXPECT_EQ(zero.message, "Enter a finite sphere centre and a positive radius.");
}

TEST(EnclosureFluidBody, SmallPartInAFarLargerEnclosure)
{
    // With the automatic tolerance (5e-4 of the part's diagonal) an enclosure thirty times the
    // part's size would need more than 512 segments per turn: the user gets the message at once.
    const std::string limit = "The requested surface tolerance exceeds the current tessellation "
                              "limit. Increase the tolerance.";
    const EnclosureSources part{sphere({0, 0, 0}, 1)};
    const auto start = std::chrono::steady_clock::now();
    const BooleanResult inSphere = createSphereEnclosure(part, {{0, 0, 0}, 30}, {}, kStage);
    EXPECT_EQ(inSphere.status, 3);
    EXPECT_EQ(inSphere.message, limit);
    // The cube has flat faces only, so here the limit can be reached by the curve of the cylinder
    // alone.
    const EnclosureSources cube{box({-1, -1, -1}, {1, 1, 1})};
    const BooleanResult inCylinder = createCylinderEnclosure(cube, {2, 30, 60}, {}, kStage);
    EXPECT_EQ(inCylinder.status, 3);
    EXPECT_EQ(inCylinder.message, limit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A coarser tolerance set by the user makes the same enclosure.
    const BooleanResult coarse = createSphereEnclosure(part, {{0, 0, 0}, 30}, {}, {0.02, 500000});
    ASSERT_EQ(coarse.status, 0) << coarse.message;
    ASSERT_EQ(coarse.solids.size(), 1u);
    const double exact = occtVolume(occtCut(occtSphere(0, 0, 0, 30), occtSphere(0, 0, 0, 1)));
    EXPECT_NEAR(volume(coarse.solids[0]), exact, exact * 2e-3);
    // Flat facets with their corners on a sphere lose volume. The cavity's facets have the
    // opposite effect, but on a sphere of radius 1 against 30 that is far too little to outweigh
    // it.
    EXPECT_LT(volume(coarse.solids[0]), exact);
}
