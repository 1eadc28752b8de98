/*
 * Checks the JSON reader and writer for points, edges, surfaces and solids. Most tests write a
 * fixture from modelfixtures.h, read it back and compare, then damage one member of the written
 * object and expect the reader to return false. QJson values are copies, so a nested change has to
 * be stored back into each enclosing array or object before the reader can see it. The last test
 * compares canonical text instead, where unused fields must not matter but the direction of a loop
 * edge must.
 */
#include "geometry/model/nativejson.h"

#include "modelfixtures.h"

#include "geometry/kernel/analyticbody.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

// QJsonObject keeps its keys sorted, so equal objects give equal text and a test can compare whole
// strings.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The three vertices are fixed and valid, so only the triangle passed in decides whether the
// surface is accepted.
QJsonObject meshSurfaceObject(const QJsonArray& triangle)
{
    return QJsonObject{
        {"kind", "mesh"},
        {"vertices", QJsonArray{QJsonArray{0, 0, 0}, QJsonArray{1, 0, 0}, QJsonArray{0, 1, 0}}},
        {"triangles", QJsonArray{triangle}},
        {"deflection", 0.001}};
}

TEST(NativeJson, EdgesOfEveryKindSurviveAWriteAndARead)
{
    Edge arcWithLineFields = arc({1, 2, 3}, 0.5, 0.25, 2.0);
    // An arc does not use the point a, so this value must be gone after the round trip.
    arcWithLineFields.a = {7, 7, 7};
    // The values 1.0 / 3 and 1e-9 have no short exact decimal form, so they show that doubles
    // survive the text without rounding.
    const Edge edges[] = {line({0.1, 0.2, 0.3}, {1.0 / 3, 2, 1e-9}), arcWithLineFields,
                          circle({0, 0, 1}, 2.5), spline()};
    for (const Edge& edge : edges) {
        Edge back;
        ASSERT_TRUE(edgeFromJson(edgeToJson(edge), back)) << edge.kind;
        // The writer emits all 14 members whatever the kind, including those the kind does not
        // use.
        EXPECT_EQ(edgeToJson(edge).size(), 14);
        if (edge.kind == 2) {
            EXPECT_TRUE(sameEdge(back, edge));
            continue;
        }
        // Fields the kind does not use come back at their defaults.
        Edge expected = edge;
        // For the arc this turns {7, 7, 7} back into the default point; the circle and the spline
        // never set a or b.
        expected.a = expected.b = Point3{};
        EXPECT_TRUE(sameEdge(back, expected)) << edge.kind;
    }
}

TEST(NativeJson, EdgeReaderRefusesMissingOrWrongMembers)
{
    const QJsonObject good = edgeToJson(line({0, 0, 0}, {1, 0, 0}));
    // The output starts as a circle, unlike the line being read, so a partial write by a failed
    // read would show in the final comparison.
    Edge out = circle({5, 5, 5}, 1);
    const Edge untouched = out;
    for (const char* key : {"first", "last", "kind", "a"}) {
        QJsonObject o = good;
        o.remove(key);
        EXPECT_FALSE(edgeFromJson(o, out)) << key;
    }
    QJsonObject nullPoint = good;
    // The array has the right length and only its middle entry is null, so the refusal must come
    // from checking each coordinate.
    nullPoint["b"] = QJsonArray{1, QJsonValue(), 0};
    EXPECT_FALSE(edgeFromJson(nullPoint, out));
    QJsonObject hugeKind = good;
    hugeKind["kind"] = 4294967298.0;  // would wrap to 2 in 32 bits
    EXPECT_FALSE(edgeFromJson(hugeKind, out));
    EXPECT_TRUE(sameEdge(out, untouched));
}

TEST(NativeJson, SplineArraysAreBoundedBeforeTheyAreRead)
{
    // 100001 poles are refused even though every pole would read.
    QJsonObject tooMany = edgeToJson(spline());
    QJsonArray poles;
    for (int i = 0; i < 100001; ++i)
        poles.append(QJsonArray{i, 0, 0});
    tooMany["poles"] = poles;
    Edge out;
    EXPECT_FALSE(edgeFromJson(tooMany, out));

    // Degree 25 with 100000 poles needs 100026 knots: that passes the size test and reads.
    Edge big;
    big.kind = 5;
    big.degree = 25;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        big.poles.push_back({double(i), std::sin(i * 0.01), 0});
        big.weights.push_back(1.0);
    }
    big.knots.assign(26, 0.0);
    // The knots are 26 zeros, 99974 interior values and 26 ones, which makes 100026 = 100000 poles
    // + degree 25 + 1. The interior values run from 1/99975 to 99974/99975, so they rise strictly
    // between the clamped ends.
    for (int i = 1; i <= n - 26; ++i)
        big.knots.push_back(double(i) / (n - 25));
    big.knots.insert(big.knots.end(), 26, 1.0);
    big.first = 0;
    big.last = 1;
    ASSERT_EQ(big.knots.size(), 100026u);
    ASSERT_TRUE(isValid(big));
    EXPECT_TRUE(edgeFromJson(edgeToJson(big), out));
    EXPECT_EQ(out.knots.size(), 100026u);
}

TEST(NativeJson, MeshTrianglesMustBeIntegralIndicesInRange)
{
    struct Case {
        QJsonArray triangle;
        bool accepted;
    };
    // The vertices have indices 0 to 2. The number 2.0 counts as an integer and passes, while 2.5,
    // -1, the out-of-range 3, a triangle of two entries and the string "2" are refused.
    const Case cases[] = {{{0, 1, 2.0}, true}, {{0, 1, 2.5}, false}, {{0, 1, -1}, false},
                          {{0, 1, 3}, false},  {{0, 1}, false},      {{0, 1, "2"}, false}};
    for (const Case& c : cases) {
        Surface out;
        EXPECT_EQ(surfaceFromJson(meshSurfaceObject(c.triangle), out), c.accepted)
            << QJsonDocument(c.triangle).toJson().constData();
    }
    QJsonObject capital = meshSurfaceObject({0, 1, 2});
    // The kind is matched with its case, so "Mesh" is not "mesh".
    capital["kind"] = "Mesh";
    Surface out;
    EXPECT_FALSE(surfaceFromJson(capital, out));
    QJsonObject empty = meshSurfaceObject({0, 1, 2});
    empty["triangles"] = QJsonArray{};
    EXPECT_FALSE(surfaceFromJson(empty, out));
}

TEST(NativeJson, PlanarSurfacesKeepFlagsAndRefuseBadLoops)
{
    Surface plate = rectangle({0, 0, 0}, 2, 1);
    plate.construction = true;
    plate.reversed = true;
    const QJsonObject written = surfaceToJson(plate);
    EXPECT_TRUE(written.value("construction").toBool());
    Surface back;
    ASSERT_TRUE(surfaceFromJson(written, back));
    EXPECT_TRUE(sameSurface(back, plate));
    // The flag is checked by itself, so the test does not depend on whether sameSurface compares
    // it.
    EXPECT_TRUE(back.construction);

    // The writer leaves the member out when the flag is false; a plain surface carries no
    // "construction" key at all.
    EXPECT_FALSE(surfaceToJson(rectangle({0, 0, 0}, 2, 1)).contains("construction"));

    QJsonObject noLoops = written;
    noLoops["loops"] = QJsonArray{};
    EXPECT_FALSE(surfaceFromJson(noLoops, back));
    // The loop repeated here was accepted by itself in the read above; 1025 copies of it are
    // refused.
    QJsonArray many;
    for (int i = 0; i < 1025; ++i)
        many.append(written["loops"].toArray().at(0));
    QJsonObject tooManyLoops = written;
    tooManyLoops["loops"] = many;
    EXPECT_FALSE(surfaceFromJson(tooManyLoops, back));
}

TEST(NativeJson, PointsAreArraysOfThreeFiniteNumbers)
{
    Point3 p;
    EXPECT_TRUE(pointFromJson(QJsonArray{1, 2, 3}, p));
    // Covers too few and too many entries, a string, a null, and a plain number in place of the
    // array.
    for (const QJsonValue& bad : {QJsonValue(QJsonArray{1, 2}), QJsonValue(QJsonArray{1, 2, 3, 4}),
                                  QJsonValue(QJsonArray{1, "2", 3}),
                                  QJsonValue(QJsonArray{1, QJsonValue(), 3}), QJsonValue(3.0)})
        EXPECT_FALSE(pointFromJson(bad, p));
    // A non-finite coordinate is written as null and then refused.
    const QJsonArray nan = pointToJson({std::numeric_limits<double>::quiet_NaN(), 0, 0});
    EXPECT_EQ(QJsonDocument(nan).toJson(QJsonDocument::Compact), "[null,0,0]");
    EXPECT_FALSE(pointFromJson(QJsonDocument::fromJson("[null,0,0]").array(), p));
}

// Pins the stored text itself, not just the round trip: keys in sorted order, 1e-3 written as
// 0.001, and members a box does not use, such as "faces" and "top_radius", still present. A change
// to any of these changes the text of saved bodies.
TEST(NativeJson, BoxIsWrittenWithEmptyFacesInThisExactText)
{
    const Solid b = box({0.1, -2, 3}, {1, 0.25, 1e-3});
    const QJsonObject o = solidToJson(b);
    EXPECT_EQ(compact(o),
              "{\"axis_x\":[1,0,0],\"axis_y\":[0,1,0],\"axis_z\":[0,0,1],\"dimensions\":[1,0.25,"
              "0.001],\"faces\":[],\"kind\":8,\"origin\":[0.1,-2,3],\"radius\":0,\"top_radius\":"
              "0}");
    Solid back;
    ASSERT_TRUE(solidFromJson(o, back));
    EXPECT_TRUE(sameSolid(back, b));
}

TEST(NativeJson, MeshBodiesRoundTripAndCheckTheirRegions)
{
    const Solid cube = meshCube({0, 0, 0}, 1);
    ASSERT_TRUE(cube.mesh_body);
    const QJsonObject o = solidToJson(cube);
    Solid back;
    ASSERT_TRUE(solidFromJson(o, back));
    EXPECT_TRUE(sameSolid(back, cube));

    QJsonObject mesh = o["mesh"].toObject();
    QJsonArray regions = mesh["regions"].toArray();
    // Each of the 12 triangles needs a region number, so a list of 11 no longer matches the
    // triangle count.
    regions.removeLast();
    mesh["regions"] = regions;
    QJsonObject shortRegions = o;
    shortRegions["mesh"] = mesh;
    EXPECT_FALSE(solidFromJson(shortRegions, back));

    // Starts again from the good mesh, so that the region number is the only thing wrong in this
    // second case.
    mesh = o["mesh"].toObject();
    regions = mesh["regions"].toArray();
    regions[0] = 100001;
    mesh["regions"] = regions;
    QJsonObject bigRegion = o;
    bigRegion["mesh"] = mesh;
    EXPECT_FALSE(solidFromJson(bigRegion, back));
}

TEST(NativeJson, AnalyticFaceOfUnknownKindFailsTheSolid)
{
    const Solid b = box({0, 0, 0}, {1, 2, 3});
    std::string error;
    Solid analytic;
    analytic.kind = 15;
    analytic.analytic_body = createAnalyticBody(analyticFaces(b, Solid()), error);
    ASSERT_TRUE(analytic.analytic_body) << error;
    const QJsonObject o = solidToJson(analytic);
    Solid back;
    ASSERT_TRUE(solidFromJson(o, back));
    EXPECT_EQ(back.analytic_body->faces.size(), 6u);

    QJsonArray faces = o["analytic_faces"].toArray();
    QJsonObject face = faces[0].toObject();
    // Five faces stay valid; a single face with a kind the reader does not accept is enough to
    // refuse the whole solid.
    face["kind"] = 4;
    faces[0] = face;
    QJsonObject bad = o;
    bad["analytic_faces"] = faces;
    EXPECT_FALSE(solidFromJson(bad, back));
}

TEST(NativeJson, CanonicalFormKeepsOnlyTheFieldsOfAnEdgesKind)
{
    auto canonical = [](const QJsonObject& o) {
        return QJsonDocument(canonicalGeometryJson(o).toObject()).toJson(QJsonDocument::Compact);
    };
    const Edge l = line({0, 0, 0}, {1, 0, 0});
    Edge l2 = l;
    // A line uses none of these three fields, so setting them must leave the canonical text
    // unchanged.
    l2.center = {4, 5, 6};
    l2.degree = 7;
    l2.poles = {{1, 1, 1}};
    EXPECT_EQ(canonical(edgeToJson(l)), canonical(edgeToJson(l2)));
    Edge a = arc({0, 0, 0}, 1, 0, 1);
    Edge a2 = a;
    a2.a = {9, 9, 9};
    EXPECT_EQ(canonical(edgeToJson(a)), canonical(edgeToJson(a2)));

    const Surface s = rectangle({0, 0, 0}, 1, 1);
    QJsonObject flipped = surfaceToJson(s);
    QJsonArray loops = flipped["loops"].toArray();
    QJsonArray loop = loops[0].toArray();
    QJsonObject entry = loop[0].toObject();
    // Reverses one edge of the loop. The edit is made on copies, hence the stores back through
    // loop, loops and flipped below.
    entry["backward"] = !entry["backward"].toBool();
    loop[0] = entry;
    loops[0] = loop;
    flipped["loops"] = loops;
    // Guards the other direction: a canonical form that dropped too much would make these two
    // different surfaces look equal.
    EXPECT_NE(canonical(surfaceToJson(s)), canonical(flipped));
}

}  // namespace
