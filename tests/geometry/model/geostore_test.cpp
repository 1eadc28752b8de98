/*
 * Drives geoStore, which keeps points, edges, surfaces, solids and CAD shapes by name, and checks
 * its maps together with the signals it sends. Names of faces hang on face keys, not on the bodies
 * themselves, so loading, renaming, splitting and removing must keep keys, names and visibility
 * flags in step. Derived data such as JSON, bounds and edge polylines is compared with values
 * computed afresh from the expected solid. Signal spies are attached just before the calls they
 * count, and answers to dialogs are queued before the call that opens them.
 */
#include "geometry/model/geostore.h"

#include "modelfixtures.h"
#include "support/scriptedprompt.h"

#include "geometry/kernel/occtbridge.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/nativejson.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS.hxx>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <tuple>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

TEST(GeoStore, LoadsRefuseNamesOfOtherKindsAndIgnoreEqualEntities)
{
    geoStore store;
    QSignalSpy mutated(&store, &geoStore::geometryMutated);
    QSignalSpy pointUpdated(&store, &geoStore::pointUpdated);
    QSignalSpy replaced(&store, &geoStore::geometryReplaced);
    store.loadEdge("Lin1", line({0, 0, 0}, {1, 0, 0}));
    // Lin1 already names an edge, so the point is turned away and the edge stays.
    store.loadPoint("Lin1", {1, 2, 3});
    EXPECT_FALSE(store.pointMap().contains("Lin1"));
    store.loadPoint("Pnt1", {1, 2, 3});
    store.loadPoint("Pnt1", {1, 2, 3});
    EXPECT_EQ(pointUpdated.count(), 1);
    // One signal for the edge and one for the first Pnt1; the refused point and the equal reload
    // add none.
    EXPECT_EQ(mutated.count(), 2);
    EXPECT_EQ(mutated.last().at(0).toString(), "geometry");
    // A name of blanks only is not stored.
    store.loadPoint("  ", {0, 0, 0});
    EXPECT_FALSE(store.hasName("  "));

    // A different edge replaces the stored one, drops its CAD form and says so.
    const TopoDS_Shape before = store.cadShape("Lin1");
    EXPECT_FALSE(before.IsNull());
    store.loadEdge("Lin1", line({0, 0, 0}, {2, 0, 0}));
    // IsSame compares the underlying shape object, not its measurements, so this fails if the
    // shape built for the old edge is still handed out.
    EXPECT_FALSE(store.cadShape("Lin1").IsSame(before));
    // The spy has watched since before the first load, so a count of 1 also shows that first loads
    // and the equal reload of Pnt1 are not reported as replacements.
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced.last().at(0).toString(), "Lin1");
    // Points come before edges here, which is neither the order of loading nor that of the
    // alphabet.
    EXPECT_EQ(store.allNames(), (QStringList{"Pnt1", "Lin1"}));
}

TEST(GeoStore, AddGeometryStoresNativeFormsWhereTheyExist)
{
    geoStore store;
    QSignalSpy added(&store, &geoStore::geometryAdded);
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    store.setGeometryVisible("Body1", false);
    const TopoDS_Shape cadBox = BRepPrimAPI_MakeBox(2, 2, 2).Shape();
    store.addGeometry("Body1", cadBox);  // a CAD solid replaces the native solid
    EXPECT_FALSE(store.solidMap().contains("Body1"));
    EXPECT_TRUE(store.shapeMap().contains("Body1"));
    EXPECT_FALSE(store.isGeometryVisible("Body1"));  // the hidden flag stays
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(store.faceKeys("Body1").size(), 6);
    EXPECT_EQ(store.solidBodyNames(), QStringList{"Body1"});

    // A straight CAD edge has a native form, so it lands in edgeMap, while the CAD box above stays
    // in shapeMap.
    store.addGeometry("Lin7", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0)).Edge());
    EXPECT_TRUE(store.edgeMap().contains("Lin7"));
    EXPECT_TRUE(store.isGeometryVisible("Lin7"));
}

TEST(GeoStore, FaceKeysAndCadFormsOfSurfaces)
{
    geoStore store;
    Surface plane = rectangle({0, 0, 0}, 1, 1);
    plane.construction = true;
    store.loadSurface("Plane1", plane);
    store.loadSurface("Sur1", rectangle({0, 0, 1}, 1, 1));
    // A construction plane offers no face to name and no CAD form, although it is stored as a
    // surface like Sur1.
    EXPECT_TRUE(store.faceKeys("Plane1").isEmpty());
    EXPECT_TRUE(store.cadShape("Plane1").IsNull());
    EXPECT_EQ(store.faceKeys("Sur1").size(), 1);
    EXPECT_TRUE(store.faceKey("Sur1", 0).endsWith(":0"));
    // An index past the last face gives an empty key instead of failing, so callers have to test
    // for it.
    EXPECT_EQ(store.faceKey("Sur1", 1), "");
    Surface out;
    EXPECT_TRUE(store.nativeFace("Sur1", 0, out));
    EXPECT_FALSE(store.nativeFace("Sur1", 1, out));
    store.loadPoint("Pnt1", {0, 0, 0});
    const QMap<QString, TopoDS_Shape> shapes = store.cadShapes();
    // The point and the construction plane are left out, so this map cannot serve as a list of
    // what is stored.
    EXPECT_EQ(shapes.keys(), QStringList{"Sur1"});
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    // A box has faces 0 to 5, so 6 is the first index out of range and gives a null face.
    EXPECT_TRUE(store.cadFace("Body1", 6).IsNull());
    EXPECT_FALSE(store.cadFace("Body1", 5).IsNull());
}

TEST(GeoStore, RenamingKeepsFaceNamesAndVisibility)
{
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    // Body12 begins with the text Body1, so a rename that matched names by their beginning alone
    // would carry off the name of this body's face as well.
    store.loadSolid("Body12", box({5, 0, 0}, {1, 1, 1}));
    store.setGeometryVisible("Body1", false);
    store.setFaceNameMap(
        {{store.faceKey("Body1", 2), "inlet"}, {store.faceKey("Body12", 0), "out"}});
    QSignalSpy renamed(&store, &geoStore::geometryRenamed);
    // Names are trimmed before they are compared, so the first two ask for the name already given.
    // The third is refused because Body12 is taken. No refusal sends a signal.
    EXPECT_FALSE(store.renameGeometryKey(" A ", "A"));
    EXPECT_FALSE(store.renameGeometryKey("Body1", " Body1 "));
    EXPECT_FALSE(store.renameGeometryKey("Body1", "Body12"));
    EXPECT_EQ(renamed.count(), 0);

    ASSERT_TRUE(store.renameGeometryKey(" Body1 ", "Fluid"));
    // nativeSolidFaceKeys takes the body's name as well as its solid, so a rename has to move the
    // entries to the new keys. The size of 2 below shows that no old entry stays behind.
    EXPECT_EQ(store.faceNameMap().value(store.faceKey("Fluid", 2)), "inlet");
    EXPECT_EQ(store.faceNameMap().value(store.faceKey("Body12", 0)), "out");
    EXPECT_EQ(store.faceNameMap().size(), 2);
    EXPECT_FALSE(store.isGeometryVisible("Fluid"));
    // No body is called Body1 any more. A name without a flag counts as visible, so true means the
    // hidden flag has moved and was not copied.
    EXPECT_TRUE(store.isGeometryVisible("Body1"));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.last().at(0).toString(), "Body1");
}

TEST(GeoStore, RemovalAlwaysReportsAndKeepsFaceNamesUntilPruned)
{
    geoStore store;
    QSignalSpy removed(&store, &geoStore::geometryRemoved);
    // An unknown name is reported as removed too, so a listener cannot take the signal as proof
    // that something was stored.
    store.removeGeometry("Nothing");
    EXPECT_EQ(removed.count(), 1);
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    const QString key = store.faceKey("Body1", 0);
    // The second key belongs to no stored body, so it is stale from the start, while the first
    // becomes stale with the removal.
    store.setFaceNameMap({{key, "wall2"}, {"NF1:gone:abc:0", "x"}});
    store.removeGeometry("Body1");
    EXPECT_TRUE(store.faceNameMap().contains(key));
    // Removal leaves the names in place; this separate call drops those whose key matches no
    // present face.
    store.pruneFaceNameMapToExistingFaces();
    EXPECT_TRUE(store.faceNameMap().isEmpty());
}

TEST(GeoStore, VisibilityEmitsOnlyOnChange)
{
    geoStore store;
    store.loadPoint("Pnt1", {0, 0, 0});
    QSignalSpy changed(&store, &geoStore::geometryVisibilityChanged);
    QSignalSpy points(&store, &geoStore::nativePointsChanged);
    store.setGeometryVisible("Pnt1", true);
    EXPECT_EQ(changed.count(), 0);
    // Setting the flag to the value it has sends no geometryVisibilityChanged, but
    // nativePointsChanged is sent all the same.
    EXPECT_EQ(points.count(), 1);
    store.setGeometryVisible("Pnt1", false);
    EXPECT_EQ(changed.count(), 1);
    store.setGeometryVisible("inlet", false);  // boundary names have flags too
    EXPECT_FALSE(store.isGeometryVisible("inlet"));
    // The default passed here is true, so the check passes only if the snapshot really holds an
    // entry of false for Pnt1.
    EXPECT_EQ(store.visibilitySnapshot().value("Pnt1", true), false);
}

TEST(GeoStore, ProjectArraysAreInNameOrderAndSkipBadElements)
{
    geoStore store;
    // Loaded as b then a, so the order of the array below cannot come from the order of loading.
    store.loadPoint("b", {1, 2, 3});
    store.loadPoint("a", {4, 5, 6});
    store.setGeometryVisible("b", false);
    store.loadSurface("Sur1", rectangle({0, 0, 0}, 1, 1));
    store.setSketchSurfaceEdges({{"Sur1", {"Lin1", "Lin2"}}, {"Nope", {"x"}}});
    const QJsonArray points = store.pointsToJson();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject(),
              (QJsonObject{{"name", "a"}, {"x", 4}, {"y", 5}, {"z", 6}, {"visible", true}}));
    EXPECT_FALSE(points[1].toObject()["visible"].toBool());
    EXPECT_EQ(store.surfacesToJson()[0].toObject()["sketch_edges"].toArray().size(), 2);

    geoStore read;
    read.loadPointJson(points);
    // Each element tests one rule. c has text for x and is skipped; the name of the next is
    // trimmed to d; the second d loses to the first, so x stays 1; and a was read by the call
    // before, so it keeps x = 4 and not 9.
    read.loadPointJson(QJsonArray{QJsonObject{{"name", "c"}, {"x", "1"}, {"y", 0}, {"z", 0}},
                                  QJsonObject{{"name", " d "}, {"x", 1}, {"y", 0}, {"z", 0}},
                                  QJsonObject{{"name", "d"}, {"x", 2}, {"y", 0}, {"z", 0}},
                                  QJsonObject{{"name", "a"}, {"x", 9}, {"y", 9}, {"z", 9}}});
    EXPECT_FALSE(read.hasName("c"));
    EXPECT_EQ(read.pointMap().value("d").x, 1.0);
    EXPECT_EQ(read.pointMap().value("a").x, 4.0);
    EXPECT_TRUE(read.isGeometryVisible("d"));
    EXPECT_FALSE(read.isGeometryVisible("b"));

    QJsonObject surface = store.surfacesToJson()[0].toObject();
    // The blank, the number and the repeated Lin2 are dropped and the rest is sorted, which leaves
    // Lin1, Lin2.
    surface["sketch_edges"] = QJsonArray{"Lin2", "", 3, "Lin2", "Lin1"};
    read.loadSurfaceJson(QJsonArray{surface});
    EXPECT_EQ(read.sketchSurfaceEdges().value("Sur1"), (QStringList{"Lin1", "Lin2"}));
    surface["name"] = "a";  // a point's name: the whole element is skipped
    read.loadSurfaceJson(QJsonArray{surface});
    EXPECT_FALSE(read.sketchSurfaceEdges().contains("a"));
}

// Each body's JSON is kept between writes: every change of a body must reach the array and
// the face keys.
// The edge polylines are made on another thread when a body is loaded: they must be those of
// the body stored now, never of the one it replaced.
TEST(GeoStore, SolidsArrayFaceKeysEdgesAndBoundsFollowEveryChangeOfABody)
{
    geoStore store;
    // Compares what the store derives from a body with the same values made afresh from the solid.
    // The store must hold this one body only, since the whole array is compared. A failing ASSERT
    // inside leaves the lambda but not the test, so later calls still run.
    const auto expect = [&store](const QString& name, const Solid& solid, bool visible) {
        QJsonObject object = solidToJson(solid);
        object.insert("name", name);
        object.insert("visible", visible);
        EXPECT_EQ(store.solidsToJson(), QJsonArray{object});
        EXPECT_EQ(store.faceKeys(name), nativeSolidFaceKeys(name, solid));
        const SolidBounds bounds = boundingBox(solid);
        // Asked twice, because the second answer may come from a kept value and has to agree with
        // the first.
        for (int twice = 0; twice < 2; ++twice) {
            const SolidBounds stored = store.solidBounds(name);
            // The bounds are compared exactly, without a tolerance, since both sides should come
            // from the same computation on the same solid.
            EXPECT_EQ(std::tie(stored.first.x, stored.first.y, stored.first.z, stored.second.x,
                               stored.second.y, stored.second.z),
                      std::tie(bounds.first.x, bounds.first.y, bounds.first.z, bounds.second.x,
                               bounds.second.y, bounds.second.z));
        }
        const std::shared_ptr<const EdgePolylines> edges = store.solidEdges(name);
        ASSERT_TRUE(edges);
        const EdgePolylines expected = solidEdgePolylines(solid);
        // Without this, two empty lists would agree and the comparison below would prove nothing.
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(edges->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ((*edges)[i].size(), expected[i].size());
            for (std::size_t k = 0; k < expected[i].size(); ++k) {
                EXPECT_EQ((*edges)[i][k].x, expected[i][k].x);
                EXPECT_EQ((*edges)[i][k].y, expected[i][k].y);
                EXPECT_EQ((*edges)[i][k].z, expected[i][k].z);
            }
        }
    };
    const Solid first = box({0, 0, 0}, {1, 1, 1});
    // The second body differs from the first in form, place and size, so JSON, keys, bounds or
    // edges left over from the first cannot pass for its own.
    const Solid second = meshCube({2, 0, 0}, 0.5);
    store.loadSolid("Body1", first);
    expect("Body1", first, true);
    store.loadSolid("Body1", second);
    expect("Body1", second, true);
    store.setGeometryVisible("Body1", false);
    expect("Body1", second, false);
    ASSERT_TRUE(store.renameGeometryKey("Body1", "Fluid"));
    expect("Fluid", second, false);
    // replaceNativeSolid changes the solid under a name and leaves its flag alone, so the body
    // must still be hidden.
    store.replaceNativeSolid("Fluid", first);
    expect("Fluid", first, false);
    store.removeGeometry("Fluid");
    EXPECT_TRUE(store.solidsToJson().isEmpty());
    EXPECT_FALSE(store.solidEdges("Fluid"));
    // A name without a solid gives bounds turned inside out, with the lower x above the upper x.
    // Callers can tell by this that there is no box.
    EXPECT_GT(store.solidBounds("Fluid").first.x, store.solidBounds("Fluid").second.x);
    store.loadSolid("Fluid", second);
    // The body was hidden when it was removed, and the same name now comes back visible: removal
    // clears the flag, whereas a rename or a replacement keeps it.
    expect("Fluid", second, true);
    store.resetProjectData();
    EXPECT_TRUE(store.solidsToJson().isEmpty());
    EXPECT_GT(store.solidBounds("Fluid").first.x, store.solidBounds("Fluid").second.x);
}

// The project writer's solids array is made on its own thread from what the store held when
// the writer asked, while the store goes on changing.
TEST(GeoStore, SolidsArrayMadeLaterIsThatOfTheMomentItWasAskedFor)
{
    geoStore store;
    const Solid first = box({0, 0, 0}, {1, 1, 1});
    const Solid second = meshCube({2, 0, 0}, 0.5);
    store.loadSolid("Body1", first);
    store.loadSolid("Body2", second);
    store.setGeometryVisible("Body2", false);
    // The state is taken by this call, not when the returned function runs, so the function has to
    // hold all it needs by itself.
    const std::function<QJsonArray()> later = store.solidsToJsonLater();

    // A changed flag, a replaced solid and a removed body follow, one for each way in which the
    // array made later could pick up the present state.
    store.setGeometryVisible("Body2", true);
    store.replaceNativeSolid("Body1", second);
    store.removeGeometry("Body2");
    QJsonArray then;
    for (const auto& [name, solid, visible] :
         {std::tuple{"Body1", first, true}, std::tuple{"Body2", second, false}}) {
        QJsonObject object = solidToJson(solid);
        object.insert("name", name);
        object.insert("visible", visible);
        then.append(object);
    }
    // The function runs on another thread, and get() waits for it, so the store is still alive
    // while it works.
    EXPECT_EQ(std::async(std::launch::async, later).get(), then);
    ASSERT_EQ(store.solidsToJson().size(), 1);
    // Body1 now holds the mesh that Body2 had at the time of asking, so its kind is that of the
    // second element of the earlier array.
    EXPECT_EQ(store.solidsToJson()[0].toObject()["kind"], then[1].toObject()["kind"]);
}

TEST(GeoStore, StoreSlotsTurnRecordsIntoEntitiesOnce)
{
    geoStore store;
    QSignalSpy mutated(&store, &geoStore::geometryMutated);
    // Its ends are 1e-8 apart, which is too short for a line, so the record is skipped without
    // holding up the one after it.
    geoLine tiny{"Lin1", 0, 0, 0, 1e-8, 0, 0, false};
    geoLine real{"Lin2", 0, 0, 0, 1, 0, 0, false};
    store.storeLines({tiny, real});
    EXPECT_FALSE(store.hasName("Lin1"));
    EXPECT_TRUE(store.edgeMap().contains("Lin2"));
    const int count = mutated.count();
    store.storeLines({tiny, real});
    // Storing the same records again sends nothing: Lin2 equals the stored edge, and the tiny line
    // is skipped once more.
    EXPECT_EQ(mutated.count(), count);

    const geoCurve badArc{"Arc1", {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, false};
    const geoCurve halfCircle{"Arc2", {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, false};
    const geoCurve goodArc{"Arc3", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false};
    // A record holds the centre, then two points. The points of badArc lie 1 and 2 from the
    // centre, so no circle passes through both, whether 3 or 4 is asked for. Those of halfCircle
    // lie opposite each other, in line with the centre, so the three points fix no plane for the
    // arc.
    EXPECT_TRUE(geoStore::curveRecordEdge(badArc, 3).IsNull());
    EXPECT_TRUE(geoStore::curveRecordEdge(halfCircle, 3).IsNull());
    EXPECT_TRUE(geoStore::curveRecordEdge(badArc, 4).IsNull());
    store.storeArcs({badArc, halfCircle, goodArc});
    ASSERT_TRUE(store.edgeMap().contains("Arc3"));
    EXPECT_EQ(store.edgeMap().value("Arc3").kind, 3);
    // From (1, 0) to (0, 1) about the origin is a quarter turn; the long way round would give 3 pi
    // / 2.
    EXPECT_NEAR(store.edgeMap().value("Arc3").last - store.edgeMap().value("Arc3").first,
                std::acos(-1.0) / 2, 1e-9);
}

TEST(GeoStore, RemovePatchNameWorksOnKeysBodiesOrNames)
{
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    const QString k0 = store.faceKey("Body1", 0), k1 = store.faceKey("Body1", 1);
    // Two faces share one label and a third key belongs to no body, so removal by key, by label
    // and by body can each be told apart.
    const QMap<QString, QString> names{{k0, "inlet"}, {k1, "inlet"}, {"NF1:x:y:0", "outlet"}};
    // Fills both maps at once, boundary names first and internal names second. k0 stands in both,
    // which shows which of them a removal reaches.
    store.restoreFaceNames(names, {{k0, "baffle"}});
    QSignalSpy mutated(&store, &geoStore::geometryMutated);

    store.removePatchName(k0);
    EXPECT_FALSE(store.faceNameMap().contains(k0));
    EXPECT_TRUE(store.internalFaceNameMap().contains(k0));  // the other map is untouched

    store.removePatchName("outlet");
    EXPECT_FALSE(store.faceNameMap().contains("NF1:x:y:0"));
    // Given a body's name, the call clears the labels of its faces in both maps: inlet on k1 and
    // baffle on k0.
    store.removePatchName("Body1");
    EXPECT_TRUE(store.faceNameMap().isEmpty());
    EXPECT_TRUE(store.internalFaceNameMap().isEmpty());
    store.removePatchName("  ");
    // The spy was attached after restoreFaceNames, so the count covers just the four
    // removePatchName calls.
    EXPECT_EQ(mutated.count(), 4);
}

TEST(GeoStore, NamingDialogsAndLabels)
{
    ScopedPrompt prompt;
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    store.loadSurface("Sur1", rectangle({0, 0, 3}, 1, 1));
    const QString k2 = store.faceKey("Body1", 2);
    // Face 2 starts with an internal name, so giving it a boundary name has to take the internal
    // one away.
    store.setInternalFaceNameMap({{k2, "baffle"}});
    QSignalSpy started(&store, &geoStore::faceNamesEditStarted);
    QSignalSpy picked(&store, &geoStore::bodyPicked);

    // One answer serves the whole selection: both faces get the name, with the blanks around it
    // cut off.
    prompt->inputAnswers.enqueue(QString(" inlet "));
    store.nameFaces({{"Body1", {2, 3}}});
    EXPECT_EQ(store.faceNameMap().value(k2), "inlet");
    EXPECT_EQ(store.faceNameMap().value(store.faceKey("Body1", 3)), "inlet");
    EXPECT_FALSE(store.internalFaceNameMap().contains(k2));
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.last().at(0).toString(), "Name faces");
    EXPECT_EQ(store.namedFaces("inlet", false).value("Body1"), (QSet<int>{2, 3}));

    // Refused because the trimmed name is the present one; the next call is refused because no
    // face has that label.
    EXPECT_FALSE(store.renameFaceLabel("inlet", " inlet "));
    EXPECT_FALSE(store.renameFaceLabel("nothing", "x"));
    ASSERT_TRUE(store.renameFaceLabel("inlet", "Inflow"));
    EXPECT_EQ(started.last().at(0).toString(), "Rename boundary");
    // The body is found without regard to case, and the label shared by faces 2 and 3 is listed
    // once.
    EXPECT_EQ(store.boundaryFaceMap("body1"), QStringList{"Inflow"});

    prompt->inputAnswers.enqueue(QString("Body1"));  // keeps its name
    store.nameBody("Body1");
    // bodyPicked is sent even when the name stays as it was; after a real rename it carries the
    // new name.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.last().at(0).toString(), "Body1");
    prompt->inputAnswers.enqueue(QString("Fluid"));
    store.nameBody("Body1");
    EXPECT_EQ(picked.last().at(0).toString(), "Fluid");
    EXPECT_TRUE(store.solidMap().contains("Fluid"));
}

// A surface's face takes an internal surface name from the same right-click the solids' faces
// take their boundary names from; one name is never both, and a name that cannot be a file is
// refused with the map left as it was.
TEST(GeoStore, SurfaceFacesTakeInternalNames)
{
    ScopedPrompt prompt;
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    store.loadSurface("Sur1", rectangle({0.5, 0, 0}, 1, 1));
    Surface plane = rectangle({0, 0, 3}, 1, 1);
    plane.construction = true;
    store.loadSurface("Plane1", plane);
    const QString surfaceKey = store.faceKey("Sur1", 0);
    const QString k0 = store.faceKey("Body1", 0);
    store.setFaceNameMap({{k0, "inlet"}});
    QSignalSpy started(&store, &geoStore::faceNamesEditStarted);
    QSignalSpy finished(&store, &geoStore::faceNamesEditFinished);
    QSignalSpy shown(&store, &geoStore::namedFaceToGUI);

    // A construction plane and a hidden surface take no name; no box opens.
    store.nameFaces({{"Plane1", {0}}});
    store.setGeometryVisible("Sur1", false);
    store.nameFaces({{"Sur1", {0}}});
    // Checked through the prompt's record of requests, because a box opened by mistake would
    // otherwise go unnoticed when nothing is stored.
    EXPECT_TRUE(prompt->textRequests.isEmpty());
    store.setGeometryVisible("Sur1", true);

    struct Refused {
        const char* typed;
        const char* said;
    };
    // Inlet clashes with the boundary inlet although the case differs. Wall is refused although no
    // face here carries it, so that name is kept for boundaries. The slash makes a/b unusable as a
    // file name.
    const Refused refused[] = {{"Inlet", "'Inlet' already names a boundary."},
                               {"Wall", "'Wall' already names a boundary."},
                               {"a/b", "'a/b' cannot name an internal surface"}};
    for (const Refused& r : refused) {
        // The answer has to be queued before nameFaces, which asks for it during the call.
        prompt->inputAnswers.enqueue(QString::fromUtf8(r.typed));
        store.nameFaces({{"Sur1", {0}}});
        ASSERT_FALSE(prompt->messages.isEmpty()) << r.typed;
        EXPECT_EQ(prompt->messages.last().title, "Name Internal Surface");
        // Only the beginning of the text is compared, as the message may go on after it.
        EXPECT_TRUE(prompt->messages.last().text.startsWith(QString::fromUtf8(r.said)))
            << prompt->messages.last().text.toStdString();
        EXPECT_TRUE(store.internalFaceNameMap().isEmpty());
    }
    // A refused name never starts an edit, so a listener to faceNamesEditStarted sees accepted
    // names only.
    EXPECT_EQ(started.count(), 0);

    prompt->inputAnswers.enqueue(QString(" screen "));
    store.nameFaces({{"Sur1", {0}}});
    ASSERT_FALSE(prompt->textRequests.isEmpty());
    EXPECT_EQ(prompt->textRequests.last().title, "Name Internal Surface");
    EXPECT_EQ(prompt->textRequests.last().label, "Enter a name for the internal surface:");
    EXPECT_EQ(store.internalFaceNameMap(), (QMap<QString, QString>{{surfaceKey, "screen"}}));
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.last().at(0).toString(), "Name internal surface");
    // An accepted edit sends started and finished once each; they have to stay paired for those
    // who listen to both.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(shown.last().at(1).toString(), "screen");
    EXPECT_EQ(store.namedFaces("screen", false).value("Sur1"), QSet<int>{0});

    // The box offers the surface's name again; a boundary cannot take it.
    prompt->inputAnswers.enqueue(QString("screen2"));
    store.nameFaces({{"Sur1", {0}}});
    EXPECT_EQ(prompt->textRequests.last().text, "screen");
    EXPECT_EQ(store.internalFaceNameMap().value(surfaceKey), "screen2");
    // Differs from the internal name screen2 in case alone, which is enough for the boundary to be
    // refused and face 1 to stay without a name.
    prompt->inputAnswers.enqueue(QString("SCREEN2"));
    store.nameFaces({{"Body1", {1}}});
    EXPECT_EQ(prompt->messages.last().title, "Name Face");
    EXPECT_FALSE(store.faceNameMap().contains(store.faceKey("Body1", 1)));

    // A selection of a solid's face and the surface names the solid's face only.
    prompt->inputAnswers.enqueue(QString("outlet"));
    store.nameFaces({{"Body1", {1}}, {"Sur1", {0}}});
    EXPECT_EQ(store.faceNameMap().value(store.faceKey("Body1", 1)), "outlet");
    EXPECT_EQ(store.internalFaceNameMap().value(surfaceKey), "screen2");

    // Rename and removal reach internal names as they reach boundary names.
    ASSERT_TRUE(store.renameFaceLabel("screen2", "mesh"));
    EXPECT_EQ(store.internalFaceNameMap().value(surfaceKey), "mesh");
    store.removePatchName("mesh");
    EXPECT_TRUE(store.internalFaceNameMap().isEmpty());

    // The surface is exported under its internal name.
    prompt->inputAnswers.enqueue(QString("screen"));
    store.nameFaces({{"Sur1", {0}}});
    std::vector<SimulationBody> bodies;
    QMap<QString, SurfaceMesh> internal;
    ASSERT_TRUE(store.simulationRegions(bodies, internal));
    // Plane1 is stored too but carries no name, so it does not appear among the exported surfaces.
    EXPECT_EQ(internal.keys(), QStringList{"screen"});
}

TEST(GeoStore, ConstructionLineSplitsABoxFaceAndCarriesItsNames)
{
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    // Face 4 is the bottom (z = 0).
    store.setFaceNameMap(
        {{store.faceKey("Body1", 4), "floor"}, {store.faceKey("Body1", 0), "side"}});
    QSignalSpy split(&store, &geoStore::boundaryFaceSplit);
    // The line crosses the bottom face from side to side at x = 0.5, so that face becomes two: 6 -
    // 1 + 2 = 7 faces.
    store.loadEdge("Lin1", line({0.5, 0, 0}, {0.5, 1, 0}));
    store.autoSplitConstructionEdge("Lin1");
    ASSERT_EQ(split.count(), 1);
    // The signal carries the state before and after the split, which is what restoreBoundarySplit
    // needs later to go either way.
    const auto change = split.last().at(0).value<geoBoundarySplit>();
    EXPECT_EQ(change.entity, "Lin1");
    EXPECT_TRUE(change.nativeBefore.contains("Body1"));
    ASSERT_EQ(faceCount(store.solidMap().value("Body1")), 7);
    int floors = 0, sides = 0;
    // Faces are counted by label because a split may renumber them. Each comparison adds 0 or 1,
    // and a key without a name adds 0.
    for (const QString& key : store.faceKeys("Body1")) {
        floors += store.faceNameMap().value(key) == "floor";
        sides += store.faceNameMap().value(key) == "side";
    }
    EXPECT_EQ(floors, 2);
    EXPECT_EQ(sides, 1);

    // Undo puts the old body and names back; removing the divider merges the faces again.
    store.restoreBoundarySplit(change, false);
    EXPECT_EQ(faceCount(store.solidMap().value("Body1")), 6);
    EXPECT_EQ(store.faceNameMap().value(store.faceKey("Body1", 4)), "floor");
    // True puts the state after the split back. Without this step the body would have six faces
    // and removing the line would have nothing to merge.
    store.restoreBoundarySplit(change, true);
    QSignalSpy merged(&store, &geoStore::boundaryFacesMerged);
    store.removeGeometry("Lin1");
    EXPECT_EQ(merged.count(), 1);
    EXPECT_EQ(faceCount(store.solidMap().value("Body1")), 6);
    int named = 0;
    for (const QString& key : store.faceKeys("Body1"))
        named += store.faceNameMap().value(key) == "floor";
    // Both halves were called floor, and the merged face must carry that name once.
    EXPECT_EQ(named, 1);
}

TEST(GeoStore, LineThatCutsNoFaceChangesNothing)
{
    geoStore store;
    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    QSignalSpy split(&store, &geoStore::boundaryFaceSplit);
    QSignalSpy mutated(&store, &geoStore::geometryMutated);
    store.loadEdge("Lin1", line({5, 5, 5}, {6, 5, 5}));
    // Taken after loadEdge, which sends a signal of its own, so that only the attempt to split is
    // measured.
    const int before = mutated.count();
    store.autoSplitConstructionEdge("Lin1");
    EXPECT_EQ(split.count(), 0);
    EXPECT_EQ(mutated.count(), before);
}

TEST(GeoStore, LegacyKeysAreConvertedToCurrentOnes)
{
    geoStore store;
    store.addGeometry("Part", BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    const TopoDS_Face face0 = TopoDS::Face(store.cadFace("Part", 0));
    const QString current0 = store.faceKey("Part", 0);
    const QString current1 = store.faceKey("Part", 1);
    // Both the second and the third entry point to face 1, one by an older kind of key and one by
    // its current key, so they compete for one place.
    QMap<QString, QString> legacy{
        {cadFaceSignature(face0), "inlet"},
        {cadSurfaceSignature(TopoDS::Face(store.cadFace("Part", 1))), "outlet"},
        {current1, "kept"},
        {"P:0_0.5_0.5_O:1", "pointed"},
        {"P:0__0.5_O:1", "broken"}};
    const QMap<QString, QString> converted = store.normaliseFaceNameKeys(legacy, false);
    EXPECT_EQ(converted.value(current0), "inlet");
    EXPECT_EQ(converted.value(current1), "kept");  // the current key keeps its name
    // A converted entry moves to the new key; leaving the old one as well would give the face its
    // name twice.
    EXPECT_FALSE(converted.contains(cadFaceSignature(face0)));
    // A key that cannot be matched to a face is passed through unchanged, so its name is not lost.
    EXPECT_EQ(converted.value("P:0__0.5_O:1"), "broken");
    const QMap<QString, QString> current{{current0, "x"}};
    // A map that is already current comes back equal, so converting it again does no harm.
    EXPECT_EQ(store.normaliseFaceNameKeys(current, false), current);
}

}  // namespace
