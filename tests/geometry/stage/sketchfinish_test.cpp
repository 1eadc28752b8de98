// The collecting phase of Finish sketch on a store without a window, and the helpers of the
// modelling commands: face renames, boundary edges, the rotation angles of an axis rotation.
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/pattern.h"
#include "geometry/stage/boundaryedges.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/sketchfinish.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geostage;
namespace g = vrix::geometry;
using g::Point3;

namespace {

constexpr double kPi = 3.141592653589793;

// A failed build is recorded as a test failure but does not stop the test, which goes on with the
// edge as it is.
g::Edge line(Point3 a, Point3 b)
{
    g::Edge e;
    EXPECT_TRUE(g::lineEdge(a, b, e));
    return e;
}

// Four lines Lin<first>..Lin<first + 3> around the rectangle (x0, y0)-(x1, y1) at height z.
void storeRectangle(geoStore& store, int first, double x0, double y0, double x1, double y1,
                    double z = 0)
{
    // The corners run counter-clockwise seen from +Z, and each line ends where the next begins.
    // The last one runs from (x0, y1) back to (x0, y0), so the four form a closed loop.
    const Point3 c[] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int k = 0; k < 4; ++k)
        store.loadEdge(QStringLiteral("Lin%1").arg(first + k), line(c[k], c[(k + 1) % 4]));
}

// Holds the inputs of one Finish sketch run. plan() reads the store as it is at that moment,
// reference faces included, so it has to be called again after a change to edges or visibility.
// Its result reaches the store through apply(), and a test that skips apply() keeps planning
// against the earlier surfaces.
struct Finish {
    geoStore store;
    Geo geo;
    Point3 normal{0, 0, 1};

    SketchFinishPlan plan()
    {
        return planSketchSurfaces(store, geo, sketchReferenceFaces(store), normal);
    }
    void apply(const SketchFinishPlan& plan) { applySketchFinishPlan(plan, store); }
};

}  // namespace

TEST(SketchFinish, ARectangleAndACircleInsideItGiveAHoledSurfaceAndADisc)
{
    Finish f;
    storeRectangle(f.store, 1, 0, 0, 0.02, 0.01);
    SketchFinishPlan plan = f.plan();
    ASSERT_TRUE(plan.changed);
    ASSERT_EQ(plan.surfacesAfter.keys(), QStringList{"Sur1"});
    EXPECT_EQ(plan.sourcesAfter.value("Sur1"), (QStringList{"Lin1", "Lin2", "Lin3", "Lin4"}));
    // 0.02 times 0.01 gives 2e-4.
    EXPECT_NEAR(g::area(plan.surfacesAfter.value("Sur1")), 2e-4, 1e-12);
    f.apply(plan);
    EXPECT_FALSE(f.plan().changed) << "finishing again changes nothing";

    g::Edge circle;
    // The rim point lies 0.003 from the centre, so the circle stays clear of the rectangle's
    // sides, the nearest of which is 0.005 away.
    ASSERT_TRUE(circleEdge({0.01, 0.005, 0}, {0.013, 0.005, 0}, {0, 0, 1}, circle));
    f.store.loadEdge("Cir1", circle);
    plan = f.plan();
    ASSERT_TRUE(plan.changed);
    ASSERT_EQ(plan.surfacesAfter.size(), 2);
    QString holedName, discName;
    // Which of the two surfaces keeps the old name is left open. The one with two loops, outline
    // and hole, is the holed surface, and the other is the disc.
    for (auto it = plan.surfacesAfter.cbegin(); it != plan.surfacesAfter.cend(); ++it)
        (it->loops.size() == 2 ? holedName : discName) = it.key();
    ASSERT_FALSE(holedName.isEmpty());
    ASSERT_FALSE(discName.isEmpty());
    // The disc's area is pi times 0.003 squared, about 2.83e-5, which leaves about 1.717e-4 for
    // the holed surface.
    EXPECT_NEAR(g::area(plan.surfacesAfter.value(holedName)), 2e-4 - kPi * 9e-6, 1e-9);
    EXPECT_NEAR(g::area(plan.surfacesAfter.value(discName)), kPi * 9e-6, 1e-9);
    EXPECT_EQ(plan.sourcesAfter.value(discName), QStringList{"Cir1"});
    EXPECT_TRUE(plan.visibilityAfter.value(discName));
}

TEST(SketchFinish, AMovedOutlineKeepsItsNameAndItsBoundaryName)
{
    Finish f;
    storeRectangle(f.store, 1, 0, 0, 1, 1);
    f.apply(f.plan());
    ASSERT_TRUE(f.store.surfaceMap().contains("Sur1"));
    // The surface is hidden and its face named before the outline moves, so that the test can see
    // both settings being carried over.
    f.store.setGeometryVisible("Sur1", false);
    // The key has to be read now, because it changes together with the outline.
    const QString oldKey = f.store.faceKey("Sur1", 0);
    f.store.setFaceNameMap({{oldKey, "inlet"}});

    // One corner moves: the same four edges, another outline.
    f.store.loadEdge("Lin2", line({1, 0, 0}, {1.5, 1.5, 0}));
    // Lin2 and Lin3 share the moved corner, so both are replaced. Changing only one would leave
    // the loop open at (1.5, 1.5).
    f.store.loadEdge("Lin3", line({1.5, 1.5, 0}, {0, 1, 0}));
    const SketchFinishPlan plan = f.plan();
    ASSERT_TRUE(plan.changed);
    ASSERT_EQ(plan.surfacesAfter.keys(), QStringList{"Sur1"});
    EXPECT_FALSE(plan.visibilityAfter.value("Sur1")) << "visibility carried over";
    EXPECT_EQ(plan.oldFaceKeys.value("Sur1"), oldKey);
    f.apply(plan);
    // Applying the plan moves the name from the old face key to the new one; without that step
    // "inlet" would stay under a key that no face has any more.
    const QString newKey = f.store.faceKey("Sur1", 0);
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(f.store.faceNameMap().value(newKey), "inlet");
}

TEST(SketchFinish, OutlinesOnVisibleBodyFacesHiddenEdgesAndPlainSurfacesGiveNoSurface)
{
    Finish f;
    g::Solid box;
    ASSERT_TRUE(g::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    f.store.loadSolid("Body1", box);
    storeRectangle(f.store, 1, 0, 0, 1, 1);  // over the box's bottom face
    EXPECT_TRUE(f.plan().surfacesAfter.isEmpty());
    storeRectangle(f.store, 5, 0.25, 0.25, 0.75, 0.75);  // inside that face: covered by it
    EXPECT_TRUE(f.plan().surfacesAfter.isEmpty());
    f.store.setGeometryVisible("Body1", false);
    // Nothing but the body's visibility has changed, so both rectangles were held back by its
    // bottom face alone. No plan was applied in between, so neither surface is in the store yet.
    EXPECT_EQ(f.plan().surfacesAfter.size(), 2);

    Finish hidden;
    storeRectangle(hidden.store, 1, 0, 0, 1, 1);
    for (int k = 1; k <= 4; ++k)
        hidden.store.setGeometryVisible(QStringLiteral("Lin%1").arg(k), false);
    EXPECT_FALSE(hidden.plan().changed) << "all edges hidden and no earlier surface";

    Finish plain;
    storeRectangle(plain.store, 1, 0, 0, 1, 1);
    // This plan is not applied; it only supplies a surface with the right outline to load by hand.
    const SketchFinishPlan first = plain.plan();
    // Loaded this way the surface has no source edges recorded. It still occupies the outline, so
    // the plan neither adds a second surface over it nor takes it over.
    plain.store.loadSurface("Sur9", first.surfacesAfter.value("Sur1"));  // not a sketch surface
    EXPECT_FALSE(plain.plan().changed);
}

TEST(SketchFinish, SurfacesFaceAlongTheSketchNormalOnlyWhenParallelToIt)
{
    Finish f;
    storeRectangle(f.store, 1, 0, 0, 1, 1);
    f.normal = {0, 0, 1};
    const Point3 up = g::normal(f.plan().surfacesAfter.first());
    EXPECT_NEAR(up.z, 1, 1e-12);
    // The edges are unchanged and no surface was stored, so the sketch normal alone turns the new
    // surface round.
    f.normal = {0, 0, -1};
    const Point3 down = g::normal(f.plan().surfacesAfter.first());
    EXPECT_NEAR(down.z, -1, 1e-12);

    Finish side;  // in the XZ plane while the sketch plane is XY
    // The normal of this rectangle points along y, at right angles to either sketch normal, so
    // neither direction can be preferred.
    const Point3 c[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (int k = 0; k < 4; ++k)
        side.store.loadEdge(QStringLiteral("Lin%1").arg(k + 1), line(c[k], c[(k + 1) % 4]));
    side.normal = {0, 0, 1};
    const Point3 a = g::normal(side.plan().surfacesAfter.first());
    side.normal = {0, 0, -1};
    const Point3 b = g::normal(side.plan().surfacesAfter.first());
    // Had the surface followed the sketch normal, the two y components would be 1 and -1 and
    // differ by 2.
    EXPECT_NEAR(a.y, b.y, 1e-12) << "a surface off the sketch plane keeps its orientation";
}

TEST(SketchFinish, ARemovedOutlineDropsItsSurface)
{
    Finish f;
    storeRectangle(f.store, 1, 0, 0, 1, 1);
    f.apply(f.plan());
    // The three remaining lines form an open chain that bounds nothing.
    f.store.discardGeometry("Lin3");
    const SketchFinishPlan plan = f.plan();
    EXPECT_TRUE(plan.changed);
    EXPECT_TRUE(plan.surfacesAfter.isEmpty());
    // The plan still holds the dropped surface in its before state, beside the empty after state.
    EXPECT_TRUE(plan.surfacesBefore.contains("Sur1"));
}

TEST(FaceRenames, SourcesOfEachResultFaceListTheNewKeyUnderTheOldOne)
{
    using g::FaceSource;
    const QStringList first{"A0", "A1"};
    const QStringList second{"B0"};
    // Face 0 from A1, face 1 from A0 and B0 (a merged face), face 2 from nothing, face 3 from an
    // index out of range.
    const std::vector<std::vector<FaceSource>> sources{
        {{0, 1}}, {{0, 0}, {1, 0}}, {}, {{1, 7}}};
    FaceRenames renames;
    // Each source is a pair of operand and face index: {0, 1} reads first[1], "A1", and {1, 0}
    // reads second[0], "B0". {1, 7} lies past the end of second and gives no key.
    appendFaceRenames(renames, sources, {"N0", "N1", "N2", "N3"},
                      [&](const FaceSource& s) { return twoOperandFaceKey(first, second, s); });
    // The merged face N1 is listed under both of its old keys, while N2 and N3 appear under none.
    EXPECT_EQ(renames, (FaceRenames{{"A1", {"N0"}}, {"A0", {"N1"}}, {"B0", {"N1"}}}));

    // Fill: wall numbers index the walls; a cap (negative) and an unknown wall carry nothing.
    const QList<QStringList> walls{{"W0f0", "W0f1"}, {"W1f0"}};
    FaceRenames fill;
    // {1, 0} is face 0 of wall 1, "W1f0", and {0, 1} is face 1 of wall 0, "W0f1". Wall 2 does not
    // exist in a list of two.
    appendFaceRenames(fill, {{{1, 0}}, {{-1, 0}}, {{2, 0}}, {{0, 1}}}, {"F0", "F1", "F2", "F3"},
                      [&](const FaceSource& s) { return wallFaceKey(walls, s); });
    EXPECT_EQ(fill, (FaceRenames{{"W1f0", {"F0"}}, {"W0f1", {"F3"}}}));

    // A face counts when either map has its key: k2 is in the first and k0 in the second, while k1
    // is in neither. The indices come back in face order.
    EXPECT_EQ(namedFaceIndices({"k0", "k1", "k2"}, {{"k2", "inlet"}}, {{"k0", "baffle"}}),
              (std::vector<int>{0, 2}));
}

TEST(BoundaryEdges, PolylinesMatchExactEdgesAndBecomeLinesOrSplines)
{
    g::Edge circle;
    ASSERT_TRUE(circleEdge({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, circle));
    BoundaryPolyline rim;
    // The 65 points include the start again as the last one, up to rounding, which makes the
    // polyline closed. The points lie on the unit circle, but the middle of each chord lies about
    // 0.0012 inside it.
    for (int k = 0; k <= 64; ++k)
        rim.push_back({std::cos(2 * kPi * k / 64), std::sin(2 * kPi * k / 64), 0});
    const BoundaryPolyline segment{{0, 0, 0}, {1, 0, 0}};
    // The same segment run backwards with an extra point in the middle: neither direction nor the
    // number of points may affect the match.
    const BoundaryPolyline reversed{{1, 0, 0}, {0.5, 0, 0}, {0, 0, 0}};
    const g::Edge straight = line({0, 0, 0}, {1, 0, 0});
    // It contains the whole segment and shares its start, so only the far end at x = 2 can rule it
    // out.
    const g::Edge longer = line({0, 0, 0}, {2, 0, 0});

    EXPECT_TRUE(edgeMatchesBoundaryPolyline(circle, true, rim));
    EXPECT_FALSE(edgeMatchesBoundaryPolyline(circle, false, rim)) << "closedness must agree";
    EXPECT_TRUE(edgeMatchesBoundaryPolyline(straight, false, segment));
    EXPECT_TRUE(edgeMatchesBoundaryPolyline(straight, false, reversed));
    EXPECT_FALSE(edgeMatchesBoundaryPolyline(longer, false, segment)) << "other ends";
    EXPECT_FALSE(edgeMatchesBoundaryPolyline(straight, true, rim));

    g::Edge edge;
    // Two distinct points give an exact line; three or more give a spline. Two equal points or a
    // single one give no edge.
    ASSERT_TRUE(polylineEdge(segment, edge));
    EXPECT_EQ(edge.kind, g::EdgeKind::Line);
    EXPECT_FALSE(polylineEdge({{0, 0, 0}, {0, 0, 0}}, edge)) << "a degenerate segment";
    EXPECT_FALSE(polylineEdge({{0, 0, 0}}, edge));
    ASSERT_TRUE(polylineEdge(reversed, edge));
    EXPECT_EQ(edge.kind, g::EdgeKind::BSpline);
    EXPECT_EQ(edge.degree, 1);
    // Three poles of degree 1 need 3 + 1 + 1 = 5 knots. The end knots are doubled so that the
    // curve starts and ends on its outer poles, and each segment spans one unit.
    EXPECT_EQ(edge.knots, (std::vector<double>{0, 0, 1, 2, 2}));
    EXPECT_TRUE(g::isValid(edge));
    // The parameter is a fraction of the whole curve, not a knot value: 0.25 of the range 0 to 2
    // is 0.5, halfway along the first segment from x = 1 to 0.5, hence 0.75.
    const Point3 mid = edge.valueAt(0.25);
    EXPECT_NEAR(mid.x, 0.75, 1e-12);
    EXPECT_EQ(boundaryEdgeKey("Body2", 3), "Body2#boundary:3");
}

TEST(AxisRotation, XyzAnglesOfARotationAboutZ)
{
    // The axis has length 2 and passes through (5, 6, 7), yet the angles are those of a plain
    // quarter turn: neither the axis length nor its position enters them.
    const g::XyzAngles a = g::axisAngleToXYZ(g::AxisRotation{{5, 6, 7}, {0, 0, 2}, kPi / 2});
    EXPECT_NEAR(a.x, 0, 1e-12);
    EXPECT_NEAR(a.y, 0, 1e-12);
    EXPECT_NEAR(a.z, kPi / 2, 1e-12);
    // A positive angle turns +X towards +Y.
    const Point3 turned = g::rotatePointXYZ({1, 0, 0}, 0, 0, kPi / 2);
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
}
