/*
 * Checks how measurements are stored as JSON, how two line edges yield an angle or a distance, and
 * how values become label text. For each kind, sample() builds a record that is written, turned
 * into text, parsed and compared field by field in expectSame(). The reading rules start from the
 * readable record of base(), in which with() changes a few keys, so a wrong result points to those
 * keys. The geometry and label tests call plain functions and need no window. No state is shared,
 * so the tests can run in any order.
 */
#include "geometry/window/measurement.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace vrix::geoview;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

// A failed lineEdge() is reported here but does not stop the test, which goes on with the edge as
// it is.
Edge line(Point3 a, Point3 b)
{
    Edge e;
    EXPECT_TRUE(vrix::geometry::lineEdge(a, b, e));
    return e;
}

// Sets only the fields a kind uses and leaves the rest at their defaults, so the round trip also
// shows whether an omitted key reads back as its default.
Measurement sample(int kind)
{
    Measurement m;
    m.source = QStringLiteral("Line1");
    // A volume belongs to the whole body, so it names no edge and has -1.
    m.edge = kind == MeasurementKind::BodyVolume ? -1 : 2;
    m.origin = {0.1, -0.2, 0.3};
    m.right = {1, 0, 0};
    m.up = {0, 0, 1};
    m.offsetU = 0.0125;
    m.offsetV = -3e-5;
    m.kind = kind;
    if (kind == MeasurementKind::EdgePair || kind == MeasurementKind::ShapePair) {
        m.otherSource = QStringLiteral("Line2");
        // Edge 0 is a real index and must not be confused with -1, which stands for no edge.
        m.otherEdge = kind == MeasurementKind::ShapePair ? -1 : 0;
    }
    if (kind == MeasurementKind::EdgePair) {
        // Both differ from 0.5, the value read when the keys are absent, so a lost fraction would
        // be noticed. 1.0 is also the upper end of the range.
        m.firstFraction = 0.25;
        m.secondFraction = 1.0;
    }
    // Depends on the numeric order of the kinds: a kind added after FaceArea becomes spatial here
    // as well.
    m.spatial = kind >= MeasurementKind::FaceArea;
    return m;
}

// Compares doubles exactly, without a tolerance, because Qt writes JSON numbers with enough digits
// to read back the same value.
void expectSame(const Measurement& a, const Measurement& b)
{
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.edge, b.edge);
    for (auto [p, q] : {std::pair{a.origin, b.origin}, {a.right, b.right}, {a.up, b.up}}) {
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.z, q.z);
    }
    EXPECT_EQ(a.offsetU, b.offsetU);
    EXPECT_EQ(a.offsetV, b.offsetV);
    EXPECT_EQ(a.spatial, b.spatial);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.otherSource, b.otherSource);
    EXPECT_EQ(a.otherEdge, b.otherEdge);
    EXPECT_EQ(a.firstFraction, b.firstFraction);
    EXPECT_EQ(a.secondFraction, b.secondFraction);
}

// A readable single-edge record. It has no "kind" key, which reads as kind 0.
QJsonObject base()
{
    return QJsonObject{{"source", "Line1"},         {"edge", 0},
                       {"origin", QJsonArray{0, 0, 0}}, {"right", QJsonArray{1, 0, 0}},
                       {"up", QJsonArray{0, 1, 0}},     {"offset_u", 0.01},
                       {"offset_v", 0.02}};
}

// Takes the object by value, so the caller's record stays as it was. Keys are set first and
// removed afterwards; a key in both lists ends up removed.
QJsonObject with(QJsonObject o, std::initializer_list<std::pair<const char*, QJsonValue>> set,
                 std::initializer_list<const char*> remove = {})
{
    for (const auto& [key, value] : set)
        o.insert(QString::fromLatin1(key), value);
    for (const char* key : remove)
        o.remove(QString::fromLatin1(key));
    return o;
}

}  // namespace

TEST(MeasurementJson, EveryKindReadsBackAsWritten)
{
    for (int kind = 0; kind <= 4; ++kind) {
        const Measurement written = sample(kind);
        // Through text, as the project file stores it.
        const QByteArray text = QJsonDocument(QJsonArray{measurementToJson(written)}).toJson();
        const QJsonValue element = QJsonDocument::fromJson(text).array().at(0);
        const auto read = measurementFromJson(element);
        ASSERT_TRUE(read) << kind;
        expectSame(*read, written);

        const QJsonObject o = element.toObject();
        // Optional keys are written only where they carry something: a single edge has no "kind",
        // and just the two pair kinds name another source.
        EXPECT_EQ(o.contains("kind"), kind != 0) << kind;
        EXPECT_EQ(o.contains("other_source"), kind == 1 || kind == 4) << kind;
        EXPECT_EQ(o.contains("first_fraction"), kind == 1) << kind;
        EXPECT_EQ(o.contains("spatial"), written.spatial) << kind;
    }
    EXPECT_EQ(measurementToJson(sample(1)).value("kind").toString(), "edge_pair");
}

TEST(MeasurementJson, RecordsReadOrSkippedByTheKeyRules)
{
    struct Case {
        const char* what;
        QJsonValue record;
        bool readable;
        // Compared only for readable records, so the refused ones can leave it out.
        int kind = 0;
    };
    const QJsonObject pair =
        with(base(), {{"kind", "edge_pair"}, {"other_source", "Line2"}, {"other_edge", 0}});
    const QJsonObject shapes = with(
        base(), {{"kind", "shape_pair"}, {"other_source", "Body2"}, {"other_edge", -1}});
    // A "kind" that is not text counts as absent and reads as a single edge, while unknown text,
    // even "Area" for "area", refuses the record. Only a volume can do without "edge". In the last
    // frame case "up" still has length 1, as 0.5 + 0.5 = 1, so the record fails on the angle to
    // "right" alone.
    const Case cases[] = {
        {"single edge", base(), true, 0},
        {"angle is an edge pair", with(pair, {{"kind", "angle"}}), true, 1},
        {"edge pair without fractions", pair, true, 1},
        {"edge pair without other_edge", with(pair, {}, {"other_edge"}), false},
        {"edge pair without other_source", with(pair, {}, {"other_source"}), false},
        {"edge pair fraction above 1", with(pair, {{"first_fraction", 1.5}}), false},
        {"Area in another case", with(base(), {{"kind", "Area"}}), false},
        {"unknown kind", with(base(), {{"kind", "radius"}}), false},
        {"kind that is not text", with(base(), {{"kind", 3}}), true, 0},
        {"shape pair", shapes, true, 4},
        {"shape pair without other_edge", with(shapes, {}, {"other_edge"}), false},
        {"shape pair with edge -2", with(shapes, {{"edge", -2}}), false},
        {"volume without edge", with(base(), {{"kind", "volume"}}, {"edge"}), true, 3},
        {"volume with edge -1", with(base(), {{"kind", "volume"}, {"edge", -1}}), true, 3},
        {"area without edge", with(base(), {{"kind", "area"}}, {"edge"}), false},
        {"single edge without edge", with(base(), {}, {"edge"}), false},
        {"edge 1.5", with(base(), {{"edge", 1.5}}), false},
        {"no source", with(base(), {}, {"source"}), false},
        {"no offset_u", with(base(), {}, {"offset_u"}), false},
        {"offset_v as text", with(base(), {{"offset_v", "0.1"}}), false},
        {"origin of two", with(base(), {{"origin", QJsonArray{0, 0}}}), false},
        {"origin of four", with(base(), {{"origin", QJsonArray{0, 0, 0, 0}}}), false},
        {"origin with text", with(base(), {{"origin", QJsonArray{0, "0", 0}}}), false},
        {"right of length 2", with(base(), {{"right", QJsonArray{2, 0, 0}}}), false},
        {"right and up not perpendicular",
         with(base(), {{"up", QJsonArray{std::sqrt(0.5), std::sqrt(0.5), 0}}}), false},
        {"not an object", QJsonValue(5), false},
    };
    for (const Case& c : cases) {
        const auto read = measurementFromJson(c.record);
        ASSERT_EQ(read.has_value(), c.readable) << c.what;
        if (!read)
            continue;
        EXPECT_EQ(read->kind, c.kind) << c.what;
        if (c.kind == MeasurementKind::EdgePair) {
            // Without stored fractions, both clicks count as made at the middle of their edges.
            EXPECT_EQ(read->firstFraction, 0.5) << c.what;
            EXPECT_EQ(read->secondFraction, 0.5) << c.what;
        }
        if (c.kind == MeasurementKind::ShapePair) {
            // The records hold no "spatial" key, so the flag follows from the kind here.
            EXPECT_TRUE(read->spatial) << c.what;
        }
        if (c.kind != MeasurementKind::EdgePair && c.kind != MeasurementKind::ShapePair) {
            EXPECT_TRUE(read->otherSource.isEmpty()) << c.what;
            EXPECT_EQ(read->otherEdge, -1) << c.what;
        }
    }
}

TEST(MeasurementJson, Point3ArraysNeedThreeFiniteNumbers)
{
    Point3 p{9, 9, 9};
    EXPECT_TRUE(readPoint3Array(QJsonArray{1, 2.5, -3}, p));
    EXPECT_EQ(p.y, 2.5);
    EXPECT_FALSE(readPoint3Array(QJsonValue("1,2,3"), p));
    // A default QJsonValue is null, so the array has three elements but only two numbers.
    EXPECT_FALSE(readPoint3Array(QJsonArray{1, QJsonValue(), 3}, p));
}

TEST(EdgePairGeometry, AnglesAndDistancesOfTwoLines)
{
    // Two lines crossing at (1, 0, 0): the clicked halves give the angle's sides.
    const Edge horizontal = line({0, 0, 0}, {2, 0, 0});
    const Edge slanted = line({0, -1, 0}, {2, 1, 0});
    // The fractions put the clicks at (1.8, 0, 0) and (1.8, 0.8, 0). Seen from the crossing they
    // lie along (1, 0) and (1, 1), which is 45 degrees. With 0.1 the first click moves to (0.2, 0,
    // 0), on the other side, and the angle becomes 180 - 45 = 135.
    auto crossing = edgePairGeometry(horizontal, slanted, 0.9, 0.9);
    ASSERT_TRUE(crossing);
    EXPECT_TRUE(crossing->touching);
    EXPECT_NEAR(crossing->vertex.x, 1.0, 1e-12);
    EXPECT_NEAR(crossing->angle * 180 / M_PI, 45.0, 1e-9);
    crossing = edgePairGeometry(horizontal, slanted, 0.1, 0.9);
    EXPECT_NEAR(crossing->angle * 180 / M_PI, 135.0, 1e-9);

    // An L meeting at its ends, clicked right at the corner: each ray runs to the far end.
    const Edge first = line({0, 0, 0}, {1, 0, 0});
    const Edge second = line({0, 0, 0}, {0, 0.5, 0});
    // Fraction 0 is the corner itself, so the click gives no direction from the vertex.
    const auto corner = edgePairGeometry(first, second, 0.0, 0.0);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->ray1.x, 1.0, 1e-12);
    // The rays have length 1 whatever the edge measures: this edge is only 0.5 long.
    EXPECT_NEAR(corner->ray2.y, 1.0, 1e-12);
    EXPECT_NEAR(corner->angle * 180 / M_PI, 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(corner->shorterLength, 0.5);

    // Parallel lines 0.3 apart measure their distance.
    const auto parallel =
        edgePairGeometry(line({0, 0, 0}, {1, 0, 0}), line({0, 0.3, 0}, {1, 0.3, 0}), 0.5, 0.5);
    ASSERT_TRUE(parallel);
    EXPECT_FALSE(parallel->touching);
    EXPECT_NEAR(parallel->distance, 0.3, 1e-12);

    Edge circle;
    circle.kind = vrix::geometry::EdgeKind::Circle;
    // A pair with a circle has no result, so callers must test the returned value before using it.
    EXPECT_FALSE(edgePairGeometry(first, circle, 0.5, 0.5));
}

TEST(MeasurementLabels, OneDecimalInTheDisplayUnit)
{
    const QString mm = QStringLiteral("mm");
    // Values come in metres and are divided by the unit's size: 0.0254 / 0.001 = 25.4.
    EXPECT_EQ(lengthLabel("L", 0.0254, 0.001, mm), QString("L: 25.4 mm"));
    EXPECT_EQ(lengthLabel("D", 1.5, 1.0, "m"), QString("D: 1.5 m"));
    // Areas divide by the unit squared, 1e-4 / 1e-6 = 100, and volumes by its cube, 1e-6 / 1e-9 =
    // 1000.
    EXPECT_EQ(areaLabel(1e-4, 0.001, mm), QString::fromUtf8("A: 100.0 mm\u00b2"));
    EXPECT_EQ(volumeLabel(1e-6, 0.001, mm), QString::fromUtf8("V: 1000.0 mm\u00b3"));
    EXPECT_EQ(diameterLabel(0.02, 0.001, mm), QString::fromUtf8("\u00d8 20.0 mm"));
    EXPECT_EQ(radiusLabel(0.5, 1.0, "m"), QString("R 0.5 m"));
    // Angles come in radians and are shown in degrees, so no display unit is passed.
    EXPECT_EQ(angleLabel(M_PI / 2), QString::fromUtf8("\u03b1 90.0\u00b0"));
}
