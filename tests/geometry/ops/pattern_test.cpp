// Spatial and sketch patterns: instance transforms, limits, coincidence of copies.
#include "geometry/ops/pattern.h"
#include "geometry/ops/sketchpattern.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Only the step and count are set, so circular keeps its default of false and the centre and axis
// go unused.
SketchPatternOptions linear(Point3 step, int count)
{
    SketchPatternOptions o;
    o.step = step;
    o.count = count;
    return o;
}

// The count includes the original and the instances share a full turn: a count of 4 gives quarter
// turns and three copies. The step keeps its default.
SketchPatternOptions circular(Point3 centre, Point3 axis, int count)
{
    SketchPatternOptions o;
    o.circular = true;
    o.center = centre;
    o.axis = axis;
    o.count = count;
    return o;
}

// Distinct points one unit apart along x. Cases that select many of them step along y, because a
// step of 1 along x would land copies on other selected points and have them skipped.
std::vector<NativeGeometry> points(std::size_t n)
{
    std::vector<NativeGeometry> list;
    for (std::size_t i = 0; i < n; ++i)
        list.emplace_back(Point3{double(i), 0, 0});
    return list;
}

}  // namespace

TEST(Pattern, DefaultRequest)
{
    const SketchPatternOptions o;
    EXPECT_FALSE(o.circular);
    EXPECT_EQ(o.count, 3);
    expectNear(o.step, {0.01, 0, 0}, 0);
    expectNear(o.center, {0, 0, 0}, 0);
    expectNear(o.axis, {0, 0, 1}, 0);
}

TEST(Pattern, AxisAngleToXyzReproducesTheRotation)
{
    // Covers axes that are not unit length, an axis point away from the origin, and quarter turns
    // about y in both directions. At those quarter turns the x and z angles are not unique, so the
    // test compares rotated vectors instead of the angles themselves.
    const AxisRotation rotations[] = {
        {{0, 0, 0}, {0, 0, 1}, 0.7},       {{0, 0, 0}, {1, 2, 3}, -2.1},
        {{5, 5, 5}, {-1, 0.5, 0.2}, 3.0},  {{0, 0, 0}, {0, 1, 0}, kPi / 2},
        {{0, 0, 0}, {0, 1, 0}, -kPi / 2},  {{0, 0, 0}, {0, 0, 7}, kPi},
    };
    const Point3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -2, 5}};
    for (const AxisRotation& r : rotations) {
        const XyzAngles a = axisAngleToXYZ(r);
        // The three unit vectors fix the whole rotation; the fourth probe mixes all components.
        // Since rotateVector is compared with a rotation about the origin, the axis point must
        // have no effect.
        for (const Point3& p : probes)
            expectNear(rotatePointXYZ(p, a.x, a.y, a.z), r.rotateVector(p), 1e-14);
    }
}

TEST(Pattern, CountAndRequestChecks)
{
    // The limit applies to the copies, (count - 1) times the number selected, not counting the
    // originals. Two instances of 2000 make exactly 2000 and pass; 512 instances of 3 make 1533
    // and pass, while 512 of 4 make 2044 and fail.
    const char* count = "Use 2 to 512 instances, with at most 2000 copied entities.";
    // A step of exactly 1e-6 is still refused, whereas an axis of length 1e-12 is accepted and
    // only a shorter one fails. The circular cases put the centre off the point, so that the
    // accepted one yields a copy that does not coincide.
    const char* request = "Enter a nonzero step or a valid circular-pattern axis.";
    const struct {
        const char* name;
        std::size_t selected;
        SketchPatternOptions options;
        const char* message;
    } cases[] = {
        {"nothing selected", 0, linear({1, 0, 0}, 2), "Select geometry for the pattern."},
        {"one instance", 1, linear({1, 0, 0}, 1), count},
        {"513 instances", 1, linear({1, 0, 0}, 513), count},
        {"2 instances of 2000", 2000, linear({0, 1, 0}, 2), ""},
        {"2 instances of 2001", 2001, linear({0, 1, 0}, 2), count},
        {"512 instances of 3", 3, linear({0, 1, 0}, 512), ""},
        {"512 instances of 4", 4, linear({0, 1, 0}, 512), count},
        {"step of 1e-6", 1, linear({1e-6, 0, 0}, 2), request},
        {"step not finite", 1, linear({HUGE_VAL, 0, 0}, 2), request},
        {"axis of 1e-12", 1, circular({0, 5, 0}, {0, 0, 1e-12}, 2), ""},
        {"axis below 1e-12", 1, circular({0, 5, 0}, {0, 0, 0.9e-12}, 2), request},
        {"centre not finite", 1, circular({std::nan(""), 0, 0}, {0, 0, 1}, 2), request},
    };
    for (const auto& k : cases) {
        const PatternResult r = patternGeometry(points(k.selected), k.options);
        EXPECT_EQ(r.message, k.message) << k.name;
        // Copies must be present exactly when the message is empty, so a refused request leaves no
        // partial result behind.
        EXPECT_EQ(r.copies.empty(), *k.message != 0) << k.name;
    }
    const std::vector<NativeGeometry> invalid = {Point3{0, std::nan(""), 0}};
    EXPECT_EQ(patternGeometry(invalid, linear({1, 0, 0}, 2)).message,
              "The selection contains invalid geometry.");
    // Both the point and the step are finite and pass the input checks; the first copy, at 2e308,
    // exceeds the range of a double, so the failure arises only when the copy is made.
    const std::vector<NativeGeometry> far = {Point3{1e308, 0, 0}};
    EXPECT_EQ(patternGeometry(far, linear({1e308, 0, 0}, 3)).message,
              "A pattern copy would be invalid.");
}

TEST(Pattern, CircularCopiesOfPoints)
{
    // A point 1 from the axis turns counter-clockwise seen from the axis tip; a point on the
    // axis coincides with every copy of itself.
    const std::vector<NativeGeometry> selection = {Point3{1, 0, 3}, Point3{0, 0, 2}};
    const PatternResult r = patternGeometry(selection, circular({0, 0, 0}, {0, 0, 2}, 4));
    ASSERT_EQ(r.message, "");
    ASSERT_EQ(r.copies.size(), 3u);
    // One skip for each of the three copies of the point on the axis. The axis of length 2 also
    // shows that its length does not scale the result.
    EXPECT_EQ(r.skipped, 3);
    const Point3 expected[] = {{0, 1, 3}, {-1, 0, 3}, {0, -1, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.copies[i].source, 0u);
        expectNear(std::get<Point3>(r.copies[i].entity), expected[i], 1e-15);
    }
}

TEST(Pattern, CopiesThatCoincide)
{
    // A circle about the axis maps onto itself.
    const std::vector<NativeGeometry> ring = {circle({0, 0, 1}, 2)};
    // When every copy is skipped, the result is an error message and not an empty success.
    EXPECT_EQ(patternGeometry(ring, circular({0, 0, 0}, {0, 0, 1}, 6)).message,
              "The pattern copies coincide with existing instances. Change the step or centre.");

    // A line turned half a turn about its midpoint runs backwards along itself.
    const std::vector<NativeGeometry> segment = {line({-1, 0, 0}, {1, 0, 0})};
    EXPECT_EQ(patternGeometry(segment, circular({0, 0, 0}, {0, 0, 1}, 2)).message,
              "The pattern copies coincide with existing instances. Change the step or centre.");

    // A box of square cross-section turned by quarter turns about its centre line.
    const std::vector<NativeGeometry> square = {box({0, 0, 0}, {2, 2, 5})};
    EXPECT_EQ(patternGeometry(square, circular({1, 1, 0}, {0, 0, 1}, 4)).message,
              "The pattern copies coincide with existing instances. Change the step or centre.");
    // With a 2 by 3 section the quarter turn gives a new box. The half turn matches the original
    // and the three-quarter turn matches the first copy, so two are skipped. Copies are therefore
    // compared with earlier copies as well as with the selection.
    const std::vector<NativeGeometry> oblong = {box({0, 0, 0}, {2, 3, 5})};
    const PatternResult turned = patternGeometry(oblong, circular({1, 1.5, 0}, {0, 0, 1}, 4));
    ASSERT_EQ(turned.message, "");
    EXPECT_EQ(turned.copies.size(), 1u);
    EXPECT_EQ(turned.skipped, 2);

    // A sphere and a cylinder on the axis coincide with their copies; the point beside does not.
    const std::vector<NativeGeometry> round = {sphere({0, 0, 4}, 1),
                                               cylinder({0, 0, 0}, 1, 2, {0, 0, 1}),
                                               Point3{1, 0, 0}};
    // Two turns of three entities give six candidates: the sphere and the cylinder lose two each,
    // and the two copies of the point remain.
    const PatternResult turnedRound = patternGeometry(round, circular({0, 0, 0}, {0, 0, 1}, 3));
    EXPECT_EQ(turnedRound.copies.size(), 2u);
    EXPECT_EQ(turnedRound.skipped, 4);
}

TEST(Pattern, LinearCopiesOfEveryKind)
{
    Surface face;
    ASSERT_TRUE(planarSurfaceFromEdges(
        {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 1, 0}), line({1, 1, 0}, {0, 0, 0})},
        face));
    // The entities are listed in the order of the variant's alternatives, so i % 4 below gives
    // both the source index and the kind expected.
    const std::vector<NativeGeometry> selection = {Point3{0, 0, 0}, line({0, 0, 0}, {1, 0, 0}),
                                                   face, box({0, 0, 0}, {1, 1, 1})};
    const PatternResult r = patternGeometry(selection, linear({0, 0, 2}, 3));
    ASSERT_EQ(r.message, "");
    ASSERT_EQ(r.copies.size(), 8u);
    EXPECT_EQ(r.skipped, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r.copies[i].source, i % 4);
        EXPECT_EQ(r.copies[i].entity.index(), i % 4);
    }
    // Copies are grouped by instance: indices 0 to 3 are raised by 2 and indices 4 to 7 by 4.
    expectNear(std::get<Point3>(r.copies[4].entity), {0, 0, 4}, 0);
    expectNear(std::get<Edge>(r.copies[1].entity).b, {1, 0, 2}, 0);
    expectNear(std::get<Surface>(r.copies[6].entity).origin, add(face.origin, {0, 0, 4}), 0);
    expectNear(std::get<Solid>(r.copies[7].entity).origin, {0, 0, 4}, 0);

    // A step that lands every copy on the next selected box skips it.
    const std::vector<NativeGeometry> row = {box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1})};
    const PatternResult shifted = patternGeometry(row, linear({1, 0, 0}, 2));
    ASSERT_EQ(shifted.copies.size(), 1u);
    EXPECT_EQ(shifted.copies[0].source, 1u);
    EXPECT_EQ(shifted.skipped, 1);
}

TEST(SketchPattern, CountAndRequestChecks)
{
    const std::vector<Point3> none;
    const char* count = "Use 2 to 512 instances, with at most 2000 copied primitives.";
    const char* request =
        "Enter a nonzero spacing or choose a valid circular-pattern centre and plane.";
    std::vector<Point3> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.push_back({double(i), 0, 0});
    // Together with the thousand points this makes 1001 primitives. Points and edges share one
    // limit: at 3 instances the points alone give 2000 copies and pass, while one more edge gives
    // 2002 and fails.
    const std::vector<Edge> oneLine = {line({0, 0, 0}, {0, 1, 0})};
    const struct {
        const char* name;
        std::vector<Point3> points;
        std::vector<Edge> edges;
        SketchPatternOptions options;
        const char* message;
    } cases[] = {
        {"nothing", none, {}, linear({1, 0, 0}, 3),
         "Select sketch points or edges for the pattern."},
        {"one instance", none, oneLine, linear({1, 0, 0}, 1), count},
        {"1000 at 3", thousand, {}, linear({0, 1, 0}, 3), ""},
        {"1001 at 3", thousand, oneLine, linear({0, 1, 0}, 3), count},
        {"step of 1e-6", none, oneLine, linear({0, 1e-6, 0}, 2), request},
        {"axis of 1e-12", none, oneLine, circular({5, 0, 0}, {0, 0, 1e-12}, 2), ""},
        {"axis below 1e-12", none, oneLine, circular({5, 0, 0}, {0, 0, 1e-13}, 2), request},
        {"invalid point", {{0, HUGE_VAL, 0}}, {}, linear({1, 0, 0}, 2),
         "The selection contains an invalid point."},
        {"invalid edge", none, {line({0, 0, 0}, {0, 0, 0})}, linear({1, 0, 0}, 2),
         "The selection contains an invalid edge."},
        {"points overflow", {{1e308, 0, 0}}, {}, linear({1e308, 0, 0}, 3),
         "The pattern exceeds the supported coordinate range."},
        {"edges overflow", none, {line({1e308, 0, 0}, {1e308, 1, 0})}, linear({1e308, 0, 0}, 3),
         "The pattern produces invalid geometry."},
    };
    for (const auto& k : cases) {
        const SketchPatternResult r = patternSketch(k.points, k.edges, k.options);
        EXPECT_EQ(r.message, k.message) << k.name;
        // A refusal must leave both lists empty, even when the fault lies in only one of them or
        // shows up while copies are being made.
        if (*k.message) {
            EXPECT_TRUE(r.points.empty() && r.edges.empty()) << k.name;
        }
    }
}

TEST(SketchPattern, ClosedCurvesCompareAsCurves)
{
    const char* coincide =
        "The copies coincide with existing instances. Change the spacing or pattern centre.";
    // Three instances turn by 120 and 240 degrees. A circle about the origin is unchanged by any
    // such turn, although the start point of the curve moves.
    const SketchPatternOptions aboutOrigin = circular({0, 0, 0}, {0, 0, 1}, 3);
    EXPECT_EQ(patternSketch({}, {circle({0, 0, 0}, 1)}, aboutOrigin).message, coincide);
    // A circle in ellipse form: its start point moves, the curve does not.
    EXPECT_EQ(patternSketch({}, {ellipse({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, aboutOrigin).message,
              coincide);
    // A true ellipse turned half a turn about its centre.
    EXPECT_EQ(
        patternSketch({}, {ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0})}, circular({}, {0, 0, 1}, 2))
            .message,
        coincide);
    // ... but not a third of a turn.
    const SketchPatternResult third =
        patternSketch({}, {ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0})}, aboutOrigin);
    // An ellipse repeats only every half turn. Turns of 120 and 240 degrees differ from the
    // original and from each other, since 240 is equivalent to 60, so both copies stay.
    EXPECT_EQ(third.edges.size(), 2u);
    // A line turned onto itself backwards.
    EXPECT_EQ(
        patternSketch({}, {line({-1, 0, 0}, {1, 0, 0})}, circular({}, {0, 0, 1}, 2)).message,
        coincide);
}

TEST(SketchPattern, CopiesInCreationOrder)
{
    // Points then edges within each instance; the point on the axis is skipped every time.
    const std::vector<Point3> points = {{0, 0, 0}, {1, 0, 0}};
    const std::vector<Edge> edges = {line({1, 0, 0}, {2, 0, 0})};
    // Four instances give quarter turns, so each of the three copies of the point at the origin is
    // skipped.
    const SketchPatternResult r = patternSketch(points, edges, circular({}, {0, 0, 1}, 4));
    ASSERT_EQ(r.message, "");
    EXPECT_EQ(r.skipped, 3);
    ASSERT_EQ(r.points.size(), 3u);
    ASSERT_EQ(r.edges.size(), 3u);
    // The skipped point leaves no gap in the list, so index 0 holds the first turn of the second
    // point: (1, 0, 0) becomes (0, 1, 0).
    expectNear(r.points[0], {0, 1, 0}, 1e-15);
    expectNear(r.points[1], {-1, 0, 0}, 1e-15);
    expectNear(r.edges[0].b, {0, 2, 0}, 1e-15);
    // The last copy has turned three quarters, taking the end (2, 0, 0) to (0, -2, 0).
    expectNear(r.edges[2].b, {0, -2, 0}, 1e-15);

    // A linear pattern whose step equals the line: the copy of the first lands on the second.
    const SketchPatternResult chain = patternSketch(
        {}, {line({0, 0, 0}, {1, 0, 0}), line({2, 0, 0}, {1, 0, 0})}, linear({1, 0, 0}, 2));
    // The first line moves to 1..2, which the second already covers from 2 back to 1, so direction
    // does not matter in the comparison. The copy that is kept retains its own direction and
    // starts at x = 3.
    ASSERT_EQ(chain.edges.size(), 1u);
    EXPECT_EQ(chain.skipped, 1);
    expectNear(chain.edges[0].a, {3, 0, 0}, 0);
}
