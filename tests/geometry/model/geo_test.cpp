/*
 * Drives Geo the way the tools do, one pick at a time, and watches what it emits. Picks collect
 * per tool until a shape is complete; Geo then checks it, names it from a counter per prefix and
 * hands it on by signal, or refuses it, in several tools with a message to the prompt. Created
 * gathers the emitted shapes and ScopedPrompt the messages, so both have to exist before the first
 * pick. Other tests cover the name counters, the point tolerance and the lists Geo keeps for its
 * window.
 */
#include "geometry/model/geo.h"

#include "modelfixtures.h"
#include "support/scriptedprompt.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

// Collects what Geo hands on.
struct Created {
    // The lambdas capture this and are connected without a context object, so the connections last
    // as long as geo does. A Created must therefore stay where it was built, and geo must emit
    // none of these signals once it is gone.
    explicit Created(Geo& geo)
    {
        QObject::connect(&geo, &Geo::nativeEdgeCreated, [this](const QString& n, const Edge& e) {
            edges.append({n, e});
        });
        QObject::connect(&geo, &Geo::nativeSolidCreated, [this](const QString& n, const Solid& s) {
            solids.append({n, s});
        });
        QObject::connect(&geo, &Geo::nativeSurfaceCreated,
                         [this](const QString& n, const Surface& s) {
                             surfaces.append({n, s});
                         });
    }
    QList<QPair<QString, Edge>> edges;
    QList<QPair<QString, Solid>> solids;
    QList<QPair<QString, Surface>> surfaces;
};

TEST(Geo, CountersFollowTheTrailingNumbersOfExistingNames)
{
    Geo geo;
    // The highest trailing number per prefix counts, read as a number: Lin007 is 7, so Lin8
    // follows. A prefix not in the list starts at 1.
    geo.syncNameCounters({"Lin1", "Lin007", "Body2"});
    EXPECT_EQ(geo.makeName("Lin"), "Lin8");
    EXPECT_EQ(geo.makeName("Body"), "Body3");
    EXPECT_EQ(geo.makeName("Arc"), "Arc1");

    // None of these moves the Pnt counter: the first has no prefix, the second no number, and in
    // the third the digit is not at the end.
    geo.syncNameCounters({"12", "Pnt", "Pnt1a"});
    geo.setPoint(1, 2, 3);
    ASSERT_EQ(geo.points().size(), 1);
    EXPECT_EQ(geo.points()[0].name, "Pnt1");

    geo.clearAllGeometry();
    geo.setPoint(1, 2, 3);
    EXPECT_EQ(geo.points()[0].name, "Pnt1");
}

TEST(Geo, MakeNameNeverHandsOutANameInUse)
{
    Geo geo;
    QStringList stored{"Body1", "Body2", "Body4"};
    geo.setNameInUse([&](const QString& n) { return stored.contains(n); });
    // A counter that lags behind the store (for instance after an undo) skips taken names.
    EXPECT_EQ(geo.makeName("Body"), "Body3");
    EXPECT_EQ(geo.makeName("Body"), "Body5");
    geo.setPoint(0, 0, 0);
    geo.syncNameCounters({});
    EXPECT_EQ(geo.makeName("Pnt"), "Pnt2");  // Pnt1 is in Geo's own list
}

TEST(Geo, PointsCloserThanTheToleranceAreIgnored)
{
    Geo geo;
    QSignalSpy lists(&geo, &Geo::PointToGeoWindow);
    geo.setPoint(0, 0, 0);
    // A distance equal to the tolerance still counts as the same point. An ignored point does not
    // send the list again, so the signal count stays at 1.
    geo.setPoint(1e-7, 0, 0);
    EXPECT_EQ(geo.points().size(), 1);
    EXPECT_EQ(lists.count(), 1);
    geo.setPoint(1.1e-7, 0, 0);
    EXPECT_EQ(geo.points().size(), 2);
    EXPECT_EQ(lists.count(), 2);
    // Comparisons with NaN are false, so a distance test alone would not recognise this point as
    // one to ignore.
    geo.setPoint(NAN, 0, 0);
    EXPECT_EQ(geo.points().size(), 2);
}

TEST(Geo, EdgePicksBuildEdgesAndRefuseWithTheToolsMessage)
{
    ScopedPrompt prompt;
    Geo geo;
    Created created(geo);
    QSignalSpy completed(&geo, &Geo::constructionEdgeCompleted);

    geo.setLine(1, 1, 1, 2, true);
    geo.setLine(1, 1, 1, 2, true);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Invalid line");
    EXPECT_EQ(prompt->messages[0].text, "Start and end points are the same.");
    geo.setLine(0, 0, 0, 2, true);  // both picks were used up: this starts a new line
    geo.setLine(1, 0, 0, 2, true);
    ASSERT_EQ(created.edges.size(), 1);
    EXPECT_EQ(created.edges[0].first, "Lin1");  // the refused line used no name

    // A line pick, then three arc picks: the arc's centre is the first arc pick.
    geo.setLine(5, 5, 5, 2, true);
    // The line pick at (5, 5, 5) is still pending. If tools shared their picks, it would become
    // the arc's centre and x would be 5 instead of 0.
    geo.setArc(0, 0, 0, 3, true);
    geo.setArc(1, 0, 0, 3, true);
    geo.setArc(0, 1, 0, 3, true);
    ASSERT_EQ(created.edges.size(), 2);
    EXPECT_EQ(created.edges[1].first, "Arc1");
    EXPECT_EQ(created.edges[1].second.center.x, 0.0);
    // One signal for Lin1 and one for Arc1; the refused line sent none.
    EXPECT_EQ(completed.count(), 2);

    // selectP false forgets pending picks.
    geo.setArc(0, 0, 0, 3, true);
    geo.setArc(1, 0, 0, 3, true);
    geo.setArc(0, 0, 0, 3, false);
    // Had the two earlier picks survived, this one would be the third and would complete an arc.
    geo.setArc(0, 1, 0, 3, true);
    EXPECT_EQ(created.edges.size(), 2);
    // A pick for another tool id is not this slot's.
    geo.setCurve(0, 0, 0, 4, true);
    EXPECT_EQ(created.edges.size(), 2);
}

TEST(Geo, PrimitivesAndTheirChecks)
{
    ScopedPrompt prompt;
    Geo geo;
    Created created(geo);
    geo.setBox(0, 0, 0, 8, true);
    geo.setBox(1, -2, 3, 8, true);
    ASSERT_EQ(created.solids.size(), 1);
    // The second corner lies at y = -2, below the first, so the origin takes the smaller value and
    // the size stays positive.
    EXPECT_EQ(created.solids[0].second.origin.y, -2.0);
    EXPECT_EQ(created.solids[0].second.dimensions.y, 2.0);

    // The picks are base centre, a point on the base rim, top centre and a point on the top rim.
    // The first cone thus has radii 1 and 0.5 and a height of 2.
    auto cone = [&](Point3 top) {
        for (Point3 p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 0, 2}, top})
            geo.setCone(p.x, p.y, p.z, 10, true);
    };
    cone({0.5, 0, 2});
    EXPECT_EQ(created.solids.size(), 2);
    cone({1, 0, 2});       // equal radii
    cone({0.5, 0, 2.01});  // top radius leaves the perpendicular plane (cos 0.02)
    EXPECT_EQ(created.solids.size(), 2);
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[0].title, "Invalid primitive");
}

TEST(Geo, EdgeSurfaceWaitsForAClosedChainAndGivesUpOnABadOne)
{
    ScopedPrompt prompt;
    Geo geo;
    Created created(geo);
    QSignalSpy cleared(&geo, &Geo::creationSelectionCleared);
    const Point3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    geo.setNativeESurface(7, "e1", line(a, b));
    // Counted twice, e1 would put three ends on b as soon as e2 arrives, and the last case below
    // shows that such a joint is refused.
    geo.setNativeESurface(7, "e1", line(a, b));  // same key again: ignored
    geo.setNativeESurface(7, "e2", line(b, c));
    geo.setNativeESurface(7, "e3", line(c, d));
    // An open chain is not an error: until the fourth edge closes it, Geo neither complains nor
    // drops the selection.
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(cleared.count(), 0);
    geo.setNativeESurface(7, "e4", line(d, a));
    ASSERT_EQ(created.surfaces.size(), 1);
    EXPECT_EQ(created.surfaces[0].first, "Sur1");

    // Closed but not planar.
    geo.setNativeESurface(7, "f1", line(a, b));
    geo.setNativeESurface(7, "f2", line(b, c));
    // Raising one corner to z = 1 takes it out of the plane of the other three.
    geo.setNativeESurface(7, "f3", line(c, {0, 1, 1}));
    geo.setNativeESurface(7, "f4", line({0, 1, 1}, a));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Edge Surface");
    // A joint of three ends gives up at once.
    geo.setNativeESurface(7, "g1", line(a, b));
    geo.setNativeESurface(7, "g2", line(a, c));
    // All three lines meet at a. No later edge could turn that into a simple loop, so the message
    // comes without waiting for the chain to close.
    geo.setNativeESurface(7, "g3", line(a, d));
    EXPECT_EQ(prompt->messages.size(), 2);
}

TEST(Geo, BodyFromFacesReportsProgress)
{
    Geo geo;
    QSignalSpy progress(&geo, &Geo::bodyAssemblyProgress);
    // Two parallel squares cannot close a shell, so each pick only reports progress and no body is
    // attempted.
    geo.setNativeBodyFace(12, "a", rectangle({0, 0, 0}, 1, 1));
    geo.setNativeBodyFace(12, "b", rectangle({0, 0, 1}, 1, 1));
    ASSERT_EQ(progress.count(), 2);
    EXPECT_EQ(progress.last().at(0).toString(),
              "2 faces selected. Select more faces to close the shell. Esc cancels.");
}

TEST(Geo, SketchShapesEmitOneNamedEdgePerSide)
{
    Geo geo;
    Created created(geo);
    // The opposite corner lies on the negative side of the first axis, which must not break the
    // order of the sides.
    geo.setSketchRectangle(0, 0, 0, -2, 1, 0, 1, 0, 0, 0, 1, 0);
    ASSERT_EQ(created.edges.size(), 4);
    EXPECT_EQ(created.edges[3].first, "Lin4");
    // Every line runs along the loop: each ends where the next begins.
    for (int i = 0; i < 4; ++i) {
        const Edge& e = created.edges[i].second;
        const Edge& next = created.edges[(i + 1) % 4].second;
        // The difference must be exactly zero, so neighbouring sides share identical end points.
        // The modulo compares the last side with the first.
        EXPECT_EQ(magnitude(subtract(e.b, next.a)), 0.0) << i;
    }
    geo.setSketchPolygon(0, 0, 0, 1, 0, 0, 0, 0, 1, 2);  // refused silently
    // The last argument is the number of sides: 2 and 129 add nothing, while 5 below brings the
    // total from 4 to 9.
    geo.setSketchPolygon(0, 0, 0, 1, 0, 0, 0, 0, 1, 129);
    EXPECT_EQ(created.edges.size(), 4);
    geo.setSketchPolygon(0, 0, 0, 1, 0, 0, 0, 0, 1, 5);
    EXPECT_EQ(created.edges.size(), 9);
    geo.setSketchEllipse(0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(created.edges.last().first, "Ell1");
}

TEST(Geo, ListsFollowTheStore)
{
    Geo geo;
    QSignalSpy bodies(&geo, &Geo::BodyToGeoWindow);
    QSignalSpy points(&geo, &Geo::PointToGeoWindow);
    geo.setPoint(0, 0, 0);
    // The old name is trimmed before the lookup, so the blanks around Pnt1 do not matter.
    geo.renameGeometry(" Pnt1 ", "A");
    EXPECT_EQ(geo.points()[0].name, "A");
    geo.renameGeometry(" A ", "A");  // both trim to the same name: nothing happens
    EXPECT_EQ(geo.points()[0].name, "A");
    geo.onGeometryRemoved("A");
    EXPECT_TRUE(geo.points().isEmpty());
    EXPECT_EQ(points.count(), 2);
    // Changes to points must not send the list of bodies.
    EXPECT_EQ(bodies.count(), 0);

    // Kind 4 files the restored curve under circles. An unknown name gives a result of kind 0, and
    // restoring a circle does not send the point list again.
    geo.restoreEdgeParameters(geoEdgeParameters{4, "Cir9", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false});
    EXPECT_EQ(geo.circles().size(), 1);
    EXPECT_EQ(geo.curveByName("Cir9").kind, 4);
    EXPECT_EQ(geo.curveByName("Nope").kind, 0);
    EXPECT_EQ(points.count(), 2);
}

}  // namespace
