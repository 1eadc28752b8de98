/*
 * Feeds a dimension overlay with edges, meshes and body data under entity names and checks which
 * measurements it accepts, keeps, saves and evaluates. A measurement refers to its entities by
 * name and by edge or face index, so renaming or removing an entity affects what was placed on it.
 * Placement and validity also depend on the mode and plane last given to setView, which is why the
 * tests set a view before placing anything.
 */
#include "geometry/window/dimensionoverlay.h"

#include "geometry/model/shapebuilders.h"

#include <gtest/gtest.h>

using vrix::geometry::Edge;
using vrix::geometry::EdgeKind;
using vrix::geometry::Point3;

namespace {

Edge line(Point3 a, Point3 b)
{
    Edge e;
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

// A cubic Bezier as a B-spline with unit weights.
Edge bezier(std::vector<Point3> poles)
{
    // The curve is assembled by hand and needs exactly four poles: four weights, and 4 + 3 + 1 = 8
    // knots for degree 3. The fourfold end knots make it start and end on the outer poles.
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 3;
    e.poles = std::move(poles);
    e.weights.assign(4, 1.0);
    e.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    return e;
}

}  // namespace

TEST(DimensionOverlay, OnlyCurvesWithEndsOrConicsCarryDimensions)
{
    Edge circle, arc, ellipse;
    ASSERT_TRUE(vrix::geometry::circleEdge({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, circle));
    ASSERT_TRUE(vrix::geometry::circularArc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false, arc));
    ASSERT_TRUE(vrix::geometry::ellipseEdge({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, ellipse));
    const Edge openCurve = bezier({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}});
    // The first and last poles coincide, so the curve has no two separate ends to measure between.
    const Edge closedCurve = bezier({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    // Makes sure that the curve is refused for being closed and not for being malformed.
    ASSERT_TRUE(vrix::geometry::isValid(closedCurve));

    struct Case {
        const char* what;
        Edge edge;
        bool measurable;
    };
    const Case cases[] = {{"line", line({0, 0, 0}, {1, 0, 0}), true},
                          {"arc", arc, true},
                          {"circle", circle, true},
                          {"ellipse", ellipse, true},
                          {"open B-spline", openCurve, true},
                          {"closed B-spline", closedCurve, false}};
    DimensionOverlay overlay(nullptr);
    std::vector<Edge> edges;
    for (const Case& c : cases) {
        EXPECT_EQ(DimensionOverlay::isMeasurable(c.edge), c.measurable) << c.what;
        edges.push_back(c.edge);
    }
    // An edge with an unusable kind is put between the arc and the circle. setEdges has to drop it
    // and close the gap, or every later kind in the comparison below would be shifted by one.
    Edge invalid = line({0, 0, 0}, {1, 0, 0});
    invalid.kind = 42;
    edges.insert(edges.begin() + 2, invalid);
    overlay.setEdges("Sketch", edges);

    const DimensionOverlay::Entity* entity = overlay.entity("Sketch");
    ASSERT_NE(entity, nullptr);
    // The loop below indexes both lists together, so a size mismatch has to stop the test here.
    ASSERT_EQ(entity->edges.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(entity->edges[i].edge.kind, cases[i].edge.kind) << cases[i].what;
        // A valid edge that cannot be measured stays in the list and keeps its index, but has no
        // sample points.
        EXPECT_EQ(entity->edges[i].samples.empty(), !cases[i].measurable) << cases[i].what;
    }
}

TEST(DimensionOverlay, EntitiesAreRenamedHiddenAndForgottenByName)
{
    DimensionOverlay overlay(nullptr);
    vrix::geometry::SolidMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.triangles = {{0, 1, 2}};
    mesh.face_index = {0};
    overlay.setSurface("Body1", mesh, true);
    // The body data goes to the entity that setSurface created under the same name, and the mesh
    // stays in place. The face area of 0.5 is that of the one triangle.
    overlay.setBody("Body1", {0.5}, {{0.3, 0.3, 0}}, 2.0, {1, 1, 1});
    ASSERT_NE(overlay.entity("Body1"), nullptr);
    EXPECT_TRUE(overlay.entity("Body1")->mesh);
    EXPECT_EQ(overlay.entity("Body1")->closedSolid, 1);
    EXPECT_EQ(overlay.entity("Body1")->volume, 2.0);

    // An empty mesh still registers the entity, but leaves it without a mesh.
    overlay.setSurface("Sur1", {}, false);
    EXPECT_FALSE(overlay.entity("Sur1")->mesh);

    overlay.setEntityVisible("Body1", false);
    // Hiding an unknown name is ignored and must not create an entity.
    overlay.setEntityVisible("Nowhere", false);
    EXPECT_FALSE(overlay.entity("Body1")->visible);
    EXPECT_EQ(overlay.entity("Nowhere"), nullptr);

    overlay.renameEntity("Body1", "Hull");
    EXPECT_EQ(overlay.entity("Body1"), nullptr);
    ASSERT_NE(overlay.entity("Hull"), nullptr);
    // The rename moves the whole record: face areas and the hidden state arrive under the new
    // name, and the old name is gone.
    EXPECT_EQ(overlay.entity("Hull")->faceAreas, std::vector<double>{0.5});
    EXPECT_FALSE(overlay.entity("Hull")->visible);

    overlay.removeEntity("Hull");
    EXPECT_EQ(overlay.entity("Hull"), nullptr);
    overlay.clear();
    EXPECT_TRUE(overlay.entities().isEmpty());
}

namespace {

using vrix::geoview::Measurement;
using vrix::geoview::MeasurementKind;

// Two lines on the XY plane, measured in sketch mode.
struct SketchOverlay {
    // Line1 and Line2 meet at the origin at a right angle, and both lie in the plane z = 0 that
    // sketchMode() uses by default.
    DimensionOverlay overlay{nullptr};
    SketchOverlay()
    {
        overlay.setEdges("Line1", {line({0, 0, 0}, {1, 0, 0})});
        overlay.setEdges("Line2", {line({0, 0, 0}, {0, 1, 0})});
        sketchMode();
    }
    void sketchMode(Point3 origin = {0, 0, 0})
    {
        overlay.setView(origin, {1, 0, 0}, {0, 1, 0}, false, true, 1.0, 0, 0);
    }
    // The fourth argument selects 3-D mode. The view also has z as its up direction, so it no
    // longer looks straight at the XY plane.
    void spatialMode() { overlay.setView({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true, true, 1.0, 0, 0); }
    // Both edge indices are 0 because each entity holds one line. Without a second name the
    // measurement keeps its default kind; with one it becomes a pair. The offset takes no part in
    // telling measurements apart, so the tests use it to see which placement survived.
    static Measurement onXY(const char* source, double offset, const char* other = nullptr)
    {
        Measurement m;
        m.source = source;
        m.edge = 0;
        m.right = {1, 0, 0};
        m.up = {0, 1, 0};
        m.offsetU = offset;
        if (other) {
            m.kind = MeasurementKind::EdgePair;
            m.otherSource = other;
            m.otherEdge = 0;
        }
        return m;
    }
};

}  // namespace

TEST(DimensionOverlay, PlacingTheSameItemsAgainInTheSameModeReplacesTheFirst)
{
    SketchOverlay s;
    ASSERT_TRUE(s.overlay.place(SketchOverlay::onXY("Line1", 0.1, "Line2")));
    ASSERT_TRUE(s.overlay.place(SketchOverlay::onXY("Line1", 0.2)));
    ASSERT_TRUE(s.overlay.place(SketchOverlay::onXY("Line1", 0.3, "Line2")));
    ASSERT_EQ(s.overlay.measurements().size(), 2u);
    // The third placement names the same pair as the first and takes over its position, so 0.1
    // becomes 0.3. The single-edge dimension on Line1 is another item and stays second.
    EXPECT_EQ(s.overlay.measurements()[0].offsetU, 0.3);
    EXPECT_EQ(s.overlay.measurements()[0].kind, MeasurementKind::EdgePair);

    // The same pair made in 3-D mode is another measurement.
    s.spatialMode();
    Measurement spatial = SketchOverlay::onXY("Line1", 0.4, "Line2");
    // The flag has to be set on the measurement as well as the mode on the overlay; it is what
    // separates this pair from the one at index 0.
    spatial.spatial = true;
    ASSERT_TRUE(s.overlay.place(spatial));
    EXPECT_EQ(s.overlay.measurements().size(), 3u);

    // On a sketch plane through z = 1 the edges are off the plane: nothing is placed, and the
    // dimensions of the first plane are not valid there.
    s.sketchMode({0, 0, 1});
    Measurement above = SketchOverlay::onXY("Line1", 0.5);
    above.origin = {0, 0, 1};
    EXPECT_FALSE(s.overlay.place(above));
    // With true the measurement is also checked against the current mode and plane, and with false
    // only against its entities. The dimension from z = 0 therefore fails the first check and
    // passes the second.
    EXPECT_FALSE(s.overlay.isMeasurementValid(s.overlay.measurements()[0], true));
    EXPECT_TRUE(s.overlay.isMeasurementValid(s.overlay.measurements()[0], false));
    // A 3-D measurement is not valid while the overlay is in sketch mode, whichever plane is set.
    EXPECT_FALSE(s.overlay.isMeasurementValid(spatial, true));
    // The refused placement left the list as it was.
    EXPECT_EQ(s.overlay.measurements().size(), 3u);
}

TEST(DimensionOverlay, HiddenEntitiesAreSavedAndDeletedOnesKeptButNotSaved)
{
    SketchOverlay s;
    s.overlay.place(SketchOverlay::onXY("Line1", 0.1));
    s.overlay.place(SketchOverlay::onXY("Line2", 0.2));
    s.overlay.setEntityVisible("Line1", false);
    // Hiding does not affect saving, so both dimensions are written.
    EXPECT_EQ(s.overlay.toJson().size(), 2);
    s.overlay.removeEntity("Line2");
    const QJsonArray saved = s.overlay.toJson();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value("source").toString(), "Line1");
    // The dimension on the removed Line2 stays in memory although it is no longer written.
    EXPECT_EQ(s.overlay.measurements().size(), 2u);

    // Reading replaces the list, keeping records whose entities are not (yet) there.
    QJsonArray records = saved;
    records.append(vrix::geoview::measurementToJson(SketchOverlay::onXY("Later", 0.0)));
    // This record names no source and is dropped on reading. Of the three records, Line1 and Later
    // remain.
    records.append(QJsonObject{{"kind", "Area"}});
    s.overlay.fromJson(records);
    ASSERT_EQ(s.overlay.measurements().size(), 2u);
    EXPECT_EQ(s.overlay.measurements()[1].source, "Later");
    // Later is kept in the list but not written, since no entity of that name exists.
    EXPECT_EQ(s.overlay.toJson().size(), 1);

    // A renamed entity takes its measurements along.
    s.overlay.renameEntity("Line1", "Edge7");
    EXPECT_EQ(s.overlay.measurements()[0].source, "Edge7");
    // The dimension is still written, which shows that it now finds its entity under the new name.
    EXPECT_EQ(s.overlay.toJson().size(), 1);
}

TEST(DimensionOverlay, ShapePairsMeasureBetweenFacesAndClosedBodies)
{
    // Two unit squares, one face each, 0.5 apart along z; the first is a closed body.
    auto square = [](double z) {
        vrix::geometry::SolidMesh mesh;
        mesh.vertices = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
        mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
        // Both triangles belong to face 0, so the square is one face with two triangles.
        mesh.face_index = {0, 0};
        return mesh;
    };
    DimensionOverlay overlay(nullptr);
    overlay.setView({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, true, 1.0, 0, 0);
    // The mesh is only a flat square; the flag passed here is what makes the overlay treat it as a
    // closed body.
    overlay.setSurface("Body1", square(0.0), true);
    overlay.setBody("Body1", {1.0}, {{0.5, 0.5, 0}}, 1.0, {0.5, 0.5, 0.5});
    overlay.setSurface("Sur1", square(0.5), false);
    overlay.setBody("Sur1", {1.0}, {{0.5, 0.5, 0.5}}, 0.0, {});

    Measurement pair;
    pair.kind = MeasurementKind::ShapePair;
    pair.spatial = true;
    pair.source = "Body1";
    // An index of -1 stands for the whole body, while 0 on the other side picks the first face of
    // Sur1.
    pair.edge = -1;
    pair.otherSource = "Sur1";
    pair.otherEdge = 0;
    pair.right = {1, 0, 0};
    pair.up = {0, 1, 0};
    ASSERT_TRUE(overlay.isMeasurementValid(pair, true));
    const auto distance = overlay.pairDistance(pair);
    ASSERT_TRUE(distance);
    EXPECT_NEAR(distance->distance, 0.5, 1e-12);
    // The anchor lies midway between the closest points of the two shapes, at z = 0.25 between 0
    // and 0.5.
    EXPECT_NEAR(overlay.anchorPoint(pair).z, 0.25, 1e-12);
    EXPECT_EQ(overlay.faceMesh("Sur1", 0)->triangles.size(), 2u);
    // A face index that the mesh does not contain gives a null pointer instead of an empty mesh.
    EXPECT_EQ(overlay.faceMesh("Sur1", 3), nullptr);

    // An open surface has no volume to measure as a whole.
    pair.otherEdge = -1;
    // The refusal does not depend on the view: even the check that ignores mode and plane fails
    // for an open surface taken as a whole.
    EXPECT_FALSE(overlay.isMeasurementValid(pair, false));
}
