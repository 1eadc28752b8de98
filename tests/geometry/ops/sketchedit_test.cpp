// Ellipse recognition, corner round, closed loops, trim and dimension edit of sketch edges.
#include "geometry/ops/ellipse.h"
#include "geometry/ops/sketchdimension.h"
#include "geometry/ops/sketchloops.h"
#include "geometry/ops/sketchround.h"
#include "geometry/ops/sketchtrim.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

Edge arc(Point3 centre, double radius, double first, double last)
{
    // The first and last values are angles in radians, measured from the circle's x axis towards
    // its y axis.
    Edge e = circle(centre, radius);
    e.kind = EdgeKind::Arc;
    e.first = first;
    e.last = last;
    return e;
}

std::vector<Edge> polygon(const std::vector<Point3>& corners)
{
    std::vector<Edge> edges;
    // The modulo joins the last corner back to the first, so n corners give n edges and edge i
    // starts at corner i. The loop and dimension tests rely on that numbering.
    for (std::size_t i = 0; i < corners.size(); ++i)
        edges.push_back(line(corners[i], corners[(i + 1) % corners.size()]));
    return edges;
}

Edge reversedLine(const Edge& e)
{
    return line(e.b, e.a);
}

}  // namespace

// Most variants below break one property of a valid closed spline, so a failing row names the rule
// that was lost. Two of them, the rescaled knots with a matching range and the scaled weights,
// describe the same ellipse and must still be recognised.
TEST(EllipseFromSpline, RecognisesOnlyTheNinePoleForm)
{
    const Point3 c{1, 2, 3};
    const Edge base = ellipse(c, {2, 0, 0}, {0, 1, 0});
    Edge knotsOver2Pi = base;
    for (double& k : knotsOver2Pi.knots)
        k *= 2 * kPi;
    // The edge's range has to be rescaled together with the knots. The next variant sets the end
    // back to 1 while the knots run to 2 * pi, which covers just part of the curve.
    knotsOver2Pi.last = 2 * kPi;
    Edge rangeNotKnots = knotsOver2Pi;
    rangeNotKnots.last = 1;
    Edge scaledWeights = base;
    // Multiplying all weights by one factor leaves a rational curve unchanged, so weights must be
    // compared as ratios and not as absolute values.
    for (double& w : scaledWeights.weights)
        w *= 3.5;
    Edge openEnd = base;
    // The last pole must fall on the first for the curve to close; a gap of 2e-7 is already too
    // much.
    openEnd.poles[8].x += 2e-7;
    Edge offSquare = base;
    offSquare.poles[3].y += 2e-7;
    Edge badWeight = base;
    // The square root of one half is 0.70711, so 0.7 is close enough to look right but describes a
    // different curve.
    badWeight.weights[5] = 0.7;
    Edge otherKnots = base;
    // The first inner pair sits at 0.2 while the others are at 0.5 and 0.75, so the four spans are
    // no longer equal.
    otherKnots.knots = {0, 0, 0, 0.2, 0.2, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    Edge tenPoles = base;
    tenPoles.poles.push_back(tenPoles.poles.back());
    tenPoles.weights.push_back(1);
    // Thirteen knots fit ten poles of degree 2, as eleven fit the eight poles below. The counts
    // stay consistent, so what is refused is the number of poles and not a malformed spline.
    tenPoles.knots = {0, 0, 0, 0.2, 0.2, 0.4, 0.4, 0.6, 0.6, 0.8, 1, 1, 1};
    Edge eightPoles = base;
    eightPoles.poles.pop_back();
    eightPoles.weights.pop_back();
    eightPoles.knots.pop_back();
    const struct {
        const char* name;
        Edge edge;
        bool recognised;
    } cases[] = {
        {"ellipse", base, true},
        {"knots over 2 pi", knotsOver2Pi, true},
        {"range apart from the knots", rangeNotKnots, false},
        {"weights scaled", scaledWeights, true},
        {"pole 8 off pole 0", openEnd, false},
        {"pole off the square", offSquare, false},
        {"odd weight not root half", badWeight, false},
        {"other knot pattern", otherKnots, false},
        {"ten poles", tenPoles, false},
        {"eight poles", eightPoles, false},
        {"slanted axes", ellipse(c, {2, 0, 0}, {1e-4, 1, 0}), false},
        {"semi-axis of 1e-7", ellipse(c, {2, 0, 0}, {0, 1e-7, 0}), false},
        {"circle kind", circle(c, 1), false},
        {"line", line({0, 0, 0}, {1, 0, 0}), false},
    };
    for (const auto& k : cases) {
        Point3 centre, major, minor;
        EXPECT_EQ(ellipseFromSpline(k.edge, centre, major, minor), k.recognised) << k.name;
        // The output vectors are checked on success alone; the test promises nothing about their
        // contents after a refusal.
        if (k.recognised) {
            expectNear(centre, c, 1e-12);
            expectNear(major, {2, 0, 0}, 1e-12);
            expectNear(minor, {0, 1, 0}, 1e-12);
        }
    }

    // The longer semi-axis comes first; on a tie pole 0's stays first.
    Point3 centre, major, minor;
    ASSERT_TRUE(ellipseFromSpline(ellipse(c, {0, 0, 0.5}, {0, 3, 0}), centre, major, minor));
    expectNear(major, {0, 3, 0}, 1e-12);
    expectNear(minor, {0, 0, 0.5}, 1e-12);
    ASSERT_TRUE(ellipseFromSpline(ellipse(c, {0, 0, 1}, {0, 1, 0}), centre, major, minor));
    expectNear(major, {0, 0, 1}, 1e-12);
    expectNear(minor, {0, 1, 0}, 1e-12);
}

TEST(RoundSketchCorner, RightAngleCorner)
{
    const Edge along = line({0, 0, 0}, {1, 0, 0});
    const Edge up = line({0, 1, 0}, {0, 0, 0});
    // The two lines meet at the origin with opposite directions: the first starts there, the
    // second ends there. Each shortened line must keep its own direction, which is why the tangent
    // points appear at the start of one and at the end of the other.
    const SketchRoundResult r = roundSketchCorner(along, up, 0.5);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    // The arc touches each line at radius / tan(half the angle) from the corner, which is the
    // radius itself at 90 degrees. The limit leaves 1e-6 of the shorter line over, so lines of
    // length 1 allow 1 - 1e-6.
    EXPECT_DOUBLE_EQ(r.maxRadius, 1 - 1e-6);
    expectNear(r.corner, {0, 0, 0}, 0);
    expectNear(r.first.a, {0.5, 0, 0}, 1e-15);
    expectNear(r.first.b, {1, 0, 0}, 0);
    expectNear(r.second.a, {0, 1, 0}, 0);
    expectNear(r.second.b, {0, 0.5, 0}, 1e-15);
    EXPECT_EQ(r.arc.kind, EdgeKind::Arc);
    expectNear(r.arc.center, {0.5, 0.5, 0}, 1e-15);
    EXPECT_NEAR(r.arc.last - r.arc.first, kPi / 2, 1e-15);
    expectNear(r.arc.valueAt(0), {0.5, 0, 0}, 1e-15);
    expectNear(r.arc.valueAt(1), {0, 0.5, 0}, 1e-15);
    // The arc bulges towards the corner.
    const double s = 0.5 - 0.5 * std::sqrt(0.5);
    // The middle lies on the diagonal at 0.5 - 0.35355 = 0.14645 in x and y. The complementary arc
    // of 270 degrees would have its middle beyond the centre instead.
    expectNear(r.arc.valueAt(0.5), {s, s, 0}, 1e-15);

    // Probing with radius 0 reports the corner and the limit; the limit itself is refused.
    const SketchRoundResult probe = roundSketchCorner(along, up, 0.0);
    EXPECT_FALSE(probe.ok);
    EXPECT_EQ(probe.message, "Enter a positive radius above the geometry tolerance.");
    // The limit is filled in even though the call fails, so a caller can learn the permitted range
    // before asking for a radius.
    EXPECT_DOUBLE_EQ(probe.maxRadius, 1 - 1e-6);
    const SketchRoundResult atLimit = roundSketchCorner(along, up, probe.maxRadius);
    EXPECT_EQ(atLimit.message, "The radius is too large for these edges. Enter a smaller radius.");
    // The comparison with the limit is strict: the exact value fails above, and a relative step of
    // 1e-12 below it succeeds.
    EXPECT_TRUE(roundSketchCorner(along, up, probe.maxRadius * (1 - 1e-12)).ok);
}

TEST(RoundSketchCorner, AngleSetsTheLimit)
{
    // An acute corner of 10 degrees allows little, an obtuse one of 170 degrees a lot.
    const double narrow = 10 * kPi / 180;
    const double wide = 170 * kPi / 180;
    const Edge base = line({0, 0, 0}, {1, 0, 0});
    const SketchRoundResult acute =
        roundSketchCorner(base, line({0, 0, 0}, {std::cos(narrow), std::sin(narrow), 0}), 0);
    const SketchRoundResult obtuse =
        roundSketchCorner(base, line({0, 0, 0}, {std::cos(wide), std::sin(wide), 0}), 0);
    // With unit edges the limit is the usable length times the tangent of half the angle: about
    // 0.0875 for 10 degrees and 11.43 for 170 degrees.
    EXPECT_NEAR(acute.maxRadius, (1 - 1e-6) * std::tan(narrow / 2), 1e-12);
    EXPECT_NEAR(obtuse.maxRadius, (1 - 1e-6) * std::tan(wide / 2), 1e-9);
    const SketchRoundResult r =
        roundSketchCorner(base, line({0, 0, 0}, {std::cos(wide), std::sin(wide), 0}), 5.0);
    ASSERT_TRUE(r.ok) << r.message;
    // A radius of 5 sets the tangent points 5 / tan(85 degrees) = 0.437 from the corner. Both
    // lines start at the corner, so the arc must run from the start of the first shortened line to
    // the start of the second.
    EXPECT_NEAR(magnitude(subtract(r.arc.valueAt(0), r.first.a)), 0, 1e-12);
    EXPECT_NEAR(magnitude(subtract(r.arc.valueAt(1), r.second.a)), 0, 1e-12);
}

TEST(RoundSketchCorner, Refusals)
{
    const Edge a = line({0, 0, 0}, {1, 0, 0});
    const Edge b = line({0, 0, 0}, {0, 1, 0});
    const struct {
        const char* name;
        Edge first, second;
        const char* message;
        // True for the refusals that come after the shared corner has been found, where the result
        // already carries that corner.
        bool cornerSet;
    } cases[] = {
        {"arc", arc({0, 0, 0}, 1, 0, 1), b,
         "Round currently supports two connected straight edges.", false},
        {"invalid line", line({0, 0, 0}, {0, 0, 0}), b,
         "Round currently supports two connected straight edges.", false},
        {"same edge", a, a, "Select two different edges sharing one endpoint.", false},
        {"reversed edge", a, reversedLine(a), "Select two different edges sharing one endpoint.",
         false},
        {"apart by 2e-7", a, line({0, 2e-7, 0}, {0, 1, 0}), "The edges must share an endpoint.",
         false},
        {"too short", line({0, 0, 0}, {1e-6, 0, 0}), b, "The edges are too short to round.", true},
        {"collinear", a, line({0, 0, 0}, {-1, 0, 0}),
         "Collinear edges cannot form a rounded corner.", true},
    };
    for (const auto& k : cases) {
        const SketchRoundResult r = roundSketchCorner(k.first, k.second, 0.1);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.message, k.message) << k.name;
        // Unlike the radius probe above, these refusals leave the limit at zero, because no radius
        // would work for the pair.
        EXPECT_EQ(r.maxRadius, 0.0) << k.name;
        if (!k.cornerSet)
            expectNear(r.corner, {0, 0, 0}, 0);
    }
    // End points 1e-7 apart still count as shared: the corner is their midpoint.
    const SketchRoundResult near = roundSketchCorner(a, line({0, 1e-7, 0}, {0, 1, 0}), 0.1);
    EXPECT_TRUE(near.ok) << near.message;
    // The gap of 1e-7 is split evenly between the two edges; the refused row above has a gap of
    // 2e-7.
    expectNear(near.corner, {0, 0.5e-7, 0}, 1e-20);
}

TEST(FindClosedLoops, LoopsThroughThePickedEdge)
{
    using Loops = std::vector<std::vector<std::size_t>>;
    // A rectangle with its sides listed out of order and a stray line far away.
    std::vector<Edge> rectangle = polygon({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    // Swapping bottom and top breaks the order of the list, so the search has to follow shared end
    // points and not neighbouring indices.
    std::swap(rectangle[0], rectangle[2]);
    rectangle.push_back(line({5, 5, 0}, {6, 5, 0}));
    EXPECT_EQ(findClosedLoops(rectangle, 1), (Loops{{0, 1, 2, 3}}));
    // The stray line is a valid edge without a loop, while 5 and -1 are not edges at all. All
    // three give an empty result rather than an error.
    EXPECT_EQ(findClosedLoops(rectangle, 4), Loops{});
    EXPECT_EQ(findClosedLoops(rectangle, 5), Loops{});
    EXPECT_EQ(findClosedLoops(rectangle, -1), Loops{});

    // Long sides drawn as two lines each, meeting a divider in the middle.
    const std::vector<Edge> divided = {
        line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {2, 0, 0}), line({2, 0, 0}, {2, 1, 0}),
        line({2, 1, 0}, {1, 1, 0}), line({1, 1, 0}, {0, 1, 0}), line({0, 1, 0}, {0, 0, 0}),
        line({1, 0, 0}, {1, 1, 0})};
    // Each loop lists its edge indices in ascending order, not in the order they are walked. The
    // divider borders both halves and so yields two loops.
    EXPECT_EQ(findClosedLoops(divided, 6), (Loops{{0, 4, 5, 6}, {1, 2, 3, 6}}));
    // The right side also belongs to the outer outline of edges 0 to 5, but the loop reported is
    // the smaller one closed by the divider.
    EXPECT_EQ(findClosedLoops(divided, 2), (Loops{{1, 2, 3, 6}}));

    // A diagonal from corner to corner: the triangles, never the whole rectangle.
    std::vector<Edge> diagonal = polygon({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    diagonal.push_back(line({0, 0, 0}, {2, 1, 0}));
    EXPECT_EQ(findClosedLoops(diagonal, 4), (Loops{{0, 1, 4}, {2, 3, 4}}));
    EXPECT_EQ(findClosedLoops(diagonal, 3), (Loops{{2, 3, 4}}));

    // Lines that overshoot their corners meet nowhere at an end.
    const std::vector<Edge> overshoot = {
        line({-0.1, 0, 0}, {2.1, 0, 0}), line({2, -0.1, 0}, {2, 1.1, 0}),
        line({2.1, 1, 0}, {-0.1, 1, 0}), line({0, 1.1, 0}, {0, -0.1, 0})};
    // These lines cross near their ends, but a crossing in the interior of an edge does not count
    // as a connection.
    EXPECT_EQ(findClosedLoops(overshoot, 0), Loops{});

    // A full circle stands alone, whatever else is there.
    const std::vector<Edge> withCircle = {line({0, 0, 0}, {1, 0, 0}), circle({0, 0, 0}, 1)};
    EXPECT_EQ(findClosedLoops(withCircle, 1), (Loops{{1}}));
    Edge degenerate = circle({0, 0, 0}, 1);
    degenerate.axis_y = {1, 0, 0};
    // With both axes along x the circle collapses to a segment, so it is refused instead of being
    // returned as a loop of its own.
    EXPECT_EQ(findClosedLoops({degenerate}, 0), Loops{});
}

TEST(TrimSketchEdge, LineBetweenCrossings)
{
    const Edge e = line({0, 0, 0}, {1, 0, 0});
    const std::vector<Edge> cutters = {line({0.3, -1, 0}, {0.3, 1, 0}),
                                       line({0.7, -1, 0}, {0.7, 1, 0})};
    const Point3 n{0, 0, 1};

    // The click lies 0.2 off the line and is matched to the nearest point on it, at parameter 0.5.
    // The crossings on either side, 0.3 and 0.7, then bound the piece to remove.
    const TrimResult middle = trimSketchEdge(e, cutters, {0.5, 0.2, 0}, n);
    ASSERT_TRUE(middle.ok) << middle.message;
    EXPECT_NEAR(middle.first, 0.3, 1e-12);
    EXPECT_NEAR(middle.last, 0.7, 1e-12);
    ASSERT_EQ(middle.removed.size(), 1u);
    expectNear(middle.removed[0].a, {0.3, 0, 0}, 1e-12);
    expectNear(middle.removed[0].b, {0.7, 0, 0}, 1e-12);
    ASSERT_EQ(middle.kept.size(), 2u);
    expectNear(middle.kept[0].b, {0.3, 0, 0}, 1e-12);
    expectNear(middle.kept[1].a, {0.7, 0, 0}, 1e-12);

    const TrimResult start = trimSketchEdge(e, cutters, {0.1, 0, 0}, n);
    ASSERT_TRUE(start.ok);
    EXPECT_EQ(start.first, 0.0);
    EXPECT_NEAR(start.last, 0.3, 1e-12);
    // The remainder from 0.3 to 1 stays one edge: the cutter at 0.7 does not split what is kept.
    ASSERT_EQ(start.kept.size(), 1u);
    expectNear(start.kept[0].a, {0.3, 0, 0}, 1e-12);

    // With nothing to cut it, the whole edge is the segment. The call still succeeds, and an empty
    // kept list tells the caller to delete the edge.
    const TrimResult whole = trimSketchEdge(e, {}, {0.5, 0, 0}, n);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.first, 0.0);
    EXPECT_EQ(whole.last, 1.0);
    EXPECT_TRUE(whole.kept.empty());

    // Edges off the sketch plane do not cut.
    const TrimResult offPlane =
        trimSketchEdge(e, {line({0.5, -1, 1}, {0.5, 1, 1})}, {0.5, 0, 0}, n);
    // Seen along the normal the cutter would cross at 0.5, but it lies at z = 1 and is ignored, so
    // the interval still reaches the edge's end.
    EXPECT_EQ(offPlane.last, 1.0);
}

TEST(TrimSketchEdge, Refusals)
{
    const Edge e = line({0, 0, 0}, {1, 0, 0});
    const std::vector<Edge> cutter = {line({0.3, -1, 0}, {0.3, 1, 0})};
    const struct {
        const char* name;
        Edge edge;
        std::vector<Edge> others;
        Point3 click, normal;
        const char* message;
    } cases[] = {
        {"invalid edge", line({0, 0, 0}, {0, 0, 0}), {}, {0, 0, 0}, {0, 0, 1},
         "Select a valid edge on the sketch plane."},
        {"zero normal", e, {}, {0.5, 0, 0}, {0, 0, 0}, "Select a valid edge on the sketch plane."},
        {"NaN click", e, {}, {std::nan(""), 0, 0}, {0, 0, 1},
         "Select a valid edge on the sketch plane."},
        {"edge leaves the plane", line({0, 0, 0}, {1, 0, 2e-7}), {}, {0.5, 0, 0}, {0, 0, 1},
         "The edge does not lie on the sketch plane."},
        {"overlap", e, {line({0.5, 0, 0}, {2, 0, 0})}, {0.2, 0, 0}, {0, 0, 1},
         "Overlapping or coincident edges do not define a unique trim segment."},
        {"click on the crossing", e, cutter, {0.3 + 3e-7, 0, 0}, {0, 0, 1},
         "Click inside the segment, away from its intersection."},
    };
    for (const auto& k : cases) {
        const TrimResult r = trimSketchEdge(k.edge, k.others, k.click, k.normal);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.message, k.message) << k.name;
        // A refused trim reports the full range 0 to 1 with no pieces, so the caller's edge stays
        // as it is.
        EXPECT_EQ(r.first, 0.0) << k.name;
        EXPECT_EQ(r.last, 1.0) << k.name;
        EXPECT_TRUE(r.removed.empty() && r.kept.empty()) << k.name;
    }
}

TEST(TrimSketchEdge, CircleThroughItsStart)
{
    const Edge c = circle({0, 0, 0}, 1);
    const Point3 n{0, 0, 1};
    // A chord crossing at 60 and 300 degrees; clicked at 0 degrees, the arc through the start goes.
    const double h = 0.5;
    const std::vector<Edge> chord = {line({h, -2, 0}, {h, 2, 0})};
    const TrimResult r = trimSketchEdge(c, chord, {1.2, 0, 0}, n);
    ASSERT_TRUE(r.ok) << r.message;
    // Parameters are fractions of a turn, so 300 degrees is 5/6 and 60 degrees is 1/6. The removed
    // interval passes the start, and its end is given as 1 + 1/6 to keep first below last.
    EXPECT_NEAR(r.first, 5.0 / 6, 1e-9);
    EXPECT_NEAR(r.last, 1 + 1.0 / 6, 1e-9);
    ASSERT_EQ(r.removed.size(), 1u);
    EXPECT_EQ(r.removed[0].kind, EdgeKind::Arc);
    expectNear(r.removed[0].valueAt(0.5), {1, 0, 0}, 1e-9);
    ASSERT_EQ(r.kept.size(), 1u);
    expectNear(r.kept[0].valueAt(0.5), {-1, 0, 0}, 1e-9);

    // Clicked on the far side, the other arc goes.
    const TrimResult far = trimSketchEdge(c, chord, {-1, 0.1, 0}, n);
    EXPECT_NEAR(far.first, 1.0 / 6, 1e-9);
    EXPECT_NEAR(far.last, 5.0 / 6, 1e-9);

    // Touched at one point only, the whole circle goes.
    const TrimResult touched = trimSketchEdge(c, {line({1, -1, 0}, {1, 1, 0})}, {-1, 0, 0}, n);
    // A single touching point cannot divide a closed curve into two pieces, so it is treated like
    // a curve without crossings.
    ASSERT_TRUE(touched.ok);
    EXPECT_EQ(touched.first, 0.0);
    EXPECT_EQ(touched.last, 1.0);
    EXPECT_TRUE(touched.kept.empty());
}

TEST(TrimSketchSegment, Intervals)
{
    const Edge l = line({0, 0, 0}, {1, 0, 0});
    const TrimResult beyond = trimSketchSegment(l, 0.3, 1.2);
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.message, "The trim interval is invalid.");
    // The requested interval is echoed back even when it is refused, in contrast to the full range
    // that trimSketchEdge reports on its refusals.
    EXPECT_EQ(beyond.first, 0.3);
    EXPECT_EQ(beyond.last, 1.2);
    // On an open line the interval must start within the edge, end no later than 1 and have a
    // positive length. The last pair shows that not-a-number is caught as well.
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{
             {-0.1, 0.5}, {1.0, 1.5}, {0.5, 0.5}, {0.5, std::nan("")}}) {
        EXPECT_EQ(trimSketchSegment(l, a, b).message, "The trim interval is invalid.") << a;
    }
    // A closed curve may run past 1, but not by more than one whole turn; 2e-12 over is already
    // refused.
    EXPECT_EQ(trimSketchSegment(circle({0, 0, 0}, 1), 0.2, 1.2 + 2e-12).message,
              "The trim interval is invalid.");

    const TrimResult throughStart = trimSketchSegment(circle({0, 0, 0}, 1), 0.8, 1.2);
    ASSERT_TRUE(throughStart.ok);
    ASSERT_EQ(throughStart.removed.size(), 1u);
    EXPECT_NEAR(throughStart.removed[0].first, 0.8 * 2 * kPi, 1e-12);
    // One arc can cross the circle's start because its end angle may exceed 2 * pi, so the removed
    // part stays in one piece.
    EXPECT_NEAR(throughStart.removed[0].last, 1.2 * 2 * kPi, 1e-12);
    ASSERT_EQ(throughStart.kept.size(), 1u);
    EXPECT_EQ(throughStart.kept[0].kind, EdgeKind::Arc);
    EXPECT_NEAR(throughStart.kept[0].first, 0.2 * 2 * kPi, 1e-12);
    EXPECT_NEAR(throughStart.kept[0].last, 0.8 * 2 * kPi, 1e-12);

    // A closed spline's interval through its start is split there.
    const TrimResult splitAtStart =
        trimSketchSegment(ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0}), 0.75, 1.25);
    ASSERT_TRUE(splitAtStart.ok);
    // A spline's range cannot run past its last knot, so the removed part becomes 0.75 to 1 and 0
    // to 0.25. The kept part, 0.25 to 0.75, does not touch the start and remains whole.
    EXPECT_EQ(splitAtStart.removed.size(), 2u);
    EXPECT_EQ(splitAtStart.kept.size(), 1u);

    // The piece would be 0.9e-6 long on a line of length 1, under the 1e-6 that a segment needs.
    const TrimResult tiny = trimSketchSegment(l, 0.5, 0.5 + 0.9e-6);
    EXPECT_FALSE(tiny.ok);
    EXPECT_EQ(tiny.message, "This segment is below the geometry tolerance.");
}

// The third argument selects the dimension: 0 is the distance between end points, 1 a circle's
// diameter, 2 an arc's radius, 3 and 4 the ellipse radii A and B. An empty message means success,
// and edges and points come back in input order.
TEST(EditSketchDimension, LengthMovesWhatIsAttached)
{
    // A line from S to E, a second line ending at E, a free point at E and one elsewhere.
    const std::vector<Edge> edges = {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 1, 0})};
    const std::vector<Point3> points = {{1, 0, 0}, {3, 3, 0}};
    const DimensionEditResult r = editSketchDimension(edges, 0, 0, 2.0, points);
    ASSERT_EQ(r.message, "");
    ASSERT_EQ(r.edges.size(), 2u);
    expectNear(r.edges[0].a, {0, 0, 0}, 0);
    expectNear(r.edges[0].b, {2, 0, 0}, 1e-15);
    // Only the end that coincided with the moved point follows it. The far end stays at (1, 1, 0),
    // so this line becomes slanted.
    expectNear(r.edges[1].a, {2, 0, 0}, 1e-15);
    expectNear(r.edges[1].b, {1, 1, 0}, 0);
    ASSERT_EQ(r.points.size(), 2u);
    expectNear(r.points[0], {2, 0, 0}, 1e-15);
    expectNear(r.points[1], {3, 3, 0}, 0);
}

TEST(EditSketchDimension, RectangleKeepsItsShape)
{
    // Sides: bottom S->E, right, top, left.
    const std::vector<Edge> rectangle = polygon({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    const DimensionEditResult r = editSketchDimension(rectangle, 0, 0, 4.0, {});
    ASSERT_EQ(r.message, "");
    expectNear(r.edges[0].b, {4, 0, 0}, 1e-15);
    expectNear(r.edges[1].a, {4, 0, 0}, 1e-15);
    // The far end of the right side moves too, which keeps that side upright and stretches the top
    // from 2 to 4, while the left side stays where it was.
    expectNear(r.edges[1].b, {4, 1, 0}, 1e-15);
    expectNear(r.edges[2].a, {4, 1, 0}, 1e-15);
    expectNear(r.edges[2].b, {0, 1, 0}, 0);
    expectNear(r.edges[3].a, {0, 1, 0}, 0);

    // Without the left side the far corner stays and the right side only follows its end.
    const std::vector<Edge> open(rectangle.begin(), rectangle.begin() + 3);
    const DimensionEditResult u = editSketchDimension(open, 0, 0, 4.0, {});
    ASSERT_EQ(u.message, "");
    expectNear(u.edges[1].a, {4, 0, 0}, 1e-15);
    // With three sides there is no rectangle to preserve, so the plain attachment rule applies and
    // the right side leans from (4, 0) to (2, 1).
    expectNear(u.edges[1].b, {2, 1, 0}, 0);
}

TEST(EditSketchDimension, SizesOfRoundCurves)
{
    // A circle of radius 1 with a line ending on it at (1, 0) and a second circle touching there.
    const std::vector<Edge> edges = {circle({0, 0, 0}, 1), line({1, 0, 0}, {3, 0, 0}),
                                     circle({1.5, 0, 0}, 0.5)};
    const DimensionEditResult r = editSketchDimension(edges, 0, 1, 4.0, {});
    ASSERT_EQ(r.message, "");
    // The value 4 is a diameter. The radius doubles, which carries the attachment point from (1,
    // 0) to (2, 0).
    EXPECT_DOUBLE_EQ(r.edges[0].radius, 2.0);
    expectNear(r.edges[1].a, {2, 0, 0}, 1e-15);
    expectNear(r.edges[1].b, {3, 0, 0}, 0);
    // The touching circle is moved by the same step of 1 and keeps its radius, whereas the line
    // above moves one end and changes length.
    expectNear(r.edges[2].center, {2.5, 0, 0}, 1e-15);
    EXPECT_DOUBLE_EQ(r.edges[2].radius, 0.5);

    // A circle crossing the edited one at two points that move apart: no translation keeps both.
    const double h = std::sqrt(3.0) / 2;
    // The circles meet at (0.5, 0.866) and (0.5, -0.866), where the two free points lie. Doubling
    // the radius moves these to (1, 1.732) and (1, -1.732), shifts that differ in y, so the second
    // circle cannot follow both.
    EXPECT_EQ(editSketchDimension({circle({0, 0, 0}, 1), circle({1, 0, 0}, 1)}, 0, 1, 4.0,
                                  {{0.5, h, 0}, {0.5, -h, 0}})
                  .message,
              "The connected closed curves cannot keep all their attachments for this size.");

    // Ellipse radii: B up to A, never beyond.
    const std::vector<Edge> oval = {ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0})};
    const DimensionEditResult round = editSketchDimension(oval, 0, 4, 2.0, {});
    ASSERT_EQ(round.message, "");
    Point3 c, a, b;
    // Even with equal radii the result remains a spline that is recognised as an ellipse, so both
    // of its radii can still be edited.
    ASSERT_TRUE(ellipseFromSpline(round.edges[0], c, a, b));
    EXPECT_NEAR(magnitude(a), 2, 1e-15);
    EXPECT_NEAR(magnitude(b), 2, 1e-15);
    // Equality is allowed within the tolerance, but 2e-7 above radius A is refused rather than
    // swapping the two axes.
    EXPECT_EQ(editSketchDimension(oval, 0, 4, 2.0 + 2e-7, {}).message,
              "Ellipse radius A must be greater than or equal to radius B.");
    const DimensionEditResult longer = editSketchDimension(oval, 0, 3, 5.0, {{2, 0, 0}});
    ASSERT_EQ(longer.message, "");
    // The point at the tip of the major axis moves with the curve, from 2 to 5.
    expectNear(longer.points[0], {5, 0, 0}, 1e-15);

    const DimensionEditResult arcRadius = editSketchDimension({arc({0, 0, 0}, 1, 0, 1)}, 0, 2, 3, {});
    ASSERT_EQ(arcRadius.message, "");
    EXPECT_DOUBLE_EQ(arcRadius.edges[0].radius, 3.0);
}

TEST(EditSketchDimension, Refusals)
{
    const std::vector<Edge> one = {line({0, 0, 0}, {1, 0, 0})};
    const std::vector<Edge> disc = {circle({0, 0, 0}, 1)};
    const std::vector<Edge> bow = {arc({0, 0, 0}, 1, 0, 1)};
    const std::vector<Edge> oval = {ellipse({0, 0, 0}, {2, 0, 0}, {0, 1, 0})};
    // Shared by the rows with a bad index or value: the same text covers both kinds of input
    // error.
    const char* first = "Enter a finite dimension greater than the geometry tolerance.";
    const struct {
        const char* name;
        std::vector<Edge> edges;
        // The index is signed, so a negative selection can be passed in and must be refused before
        // it is used to reach an edge.
        int index, kind;
        double value;
        std::vector<Point3> points;
        const char* message;
    } cases[] = {
        {"index -1", one, -1, 0, 1.0, {}, first},
        {"index past the end", one, 1, 0, 1.0, {}, first},
        {"value 1e-6", one, 0, 0, 1e-6, {}, first},
        {"infinite", one, 0, 0, HUGE_VAL, {}, first},
        {"NaN", one, 0, 0, std::nan(""), {}, first},
        {"invalid edge", {one[0], line({0, 0, 0}, {0, 0, 0})}, 0, 0, 1.0, {},
         "The connected sketch contains invalid geometry."},
        {"invalid point", one, 0, 0, 1.0, {{0, HUGE_VAL, 0}},
         "The connected sketch contains an invalid point."},
        {"length of an arc", bow, 0, 0, 1.0, {},
         "This edge does not have an editable endpoint distance."},
        {"length of an ellipse", oval, 0, 0, 1.0, {},
         "This edge does not have an editable endpoint distance."},
        {"diameter of an arc", bow, 0, 1, 1.0, {}, "This edge does not have that dimension."},
        {"radius of a circle", disc, 0, 2, 1.0, {}, "This edge does not have that dimension."},
        {"ellipse radius of a circle", disc, 0, 3, 1.0, {}, "This curve is not a complete ellipse."},
        {"tiny circle", disc, 0, 1, 1.5e-6, {}, "This size is below the geometry tolerance."},
    };
    // Some rows sit just at a boundary. A value of exactly 1e-6 is refused, and a diameter of
    // 1.5e-6 passes that first test but fails later because its radius is 0.75e-6. The invalid
    // line is not the edited edge, which shows that the whole sketch is checked.
    for (const auto& k : cases) {
        const DimensionEditResult r =
            editSketchDimension(k.edges, k.index, k.kind, k.value, k.points);
        EXPECT_EQ(r.message, k.message) << k.name;
        // A refusal returns no geometry at all, so a caller must test the message before replacing
        // its sketch with the result.
        EXPECT_TRUE(r.edges.empty() && r.points.empty()) << k.name;
    }
}

TEST(EditSketchDimension, PointOnRoundCurve)
{
    const Edge quarter = arc({0, 0, 0}, 2, 0, kPi / 2);
    // Both ends of the arc belong to it, and a point 5e-8 before the start still counts as on it.
    EXPECT_TRUE(pointOnRoundCurve(quarter, {0, 2, 0}));
    EXPECT_TRUE(pointOnRoundCurve(quarter, {2, -5e-8, 0}));
    // The distance from the centre is right here, but 180 degrees lies outside the sweep of 0 to
    // 90; the full circle below accepts the same point.
    EXPECT_FALSE(pointOnRoundCurve(quarter, {-2, 0, 0}));
    EXPECT_FALSE(pointOnRoundCurve(quarter, {2.1, 0, 0}));
    EXPECT_TRUE(pointOnRoundCurve(circle({0, 0, 0}, 2), {-2, 0, 0}));
    const Edge oval = ellipse({1, 1, 0}, {2, 0, 0}, {0, 1, 0});
    // The point is built from the ellipse's own parameter, 1 rad, with each axis scaled
    // separately: about (2.081, 1.841).
    EXPECT_TRUE(pointOnRoundCurve(oval, {1 + 2 * std::cos(1.0), 1 + std::sin(1.0), 0}));
    EXPECT_FALSE(pointOnRoundCurve(oval, {1, 1, 0}));
    // A line is not a round curve, so even its own end point is answered with false.
    EXPECT_FALSE(pointOnRoundCurve(line({0, 0, 0}, {1, 0, 0}), {0, 0, 0}));
}
