/*
 * Pins the text of the keys that identify faces. A native key joins a prefix made from the body's
 * name, a SHA-256 digest of the body's canonical JSON and the face's index, so renaming swaps one
 * piece while a change of geometry alters the digest. CAD faces get a readable signature of sample
 * point, parameter range and orientation, or a digest of their nodes if they have only triangles.
 * Further tests carry face names from old keys to new ones, and compare the digest of large
 * meshes, computed in parallel runs, with one taken over Qt's own JSON text.
 */
#include "geometry/model/facekeys.h"

#include "geometry/model/nativejson.h"
#include "modelfixtures.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Cylinder.hxx>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

TEST(FaceKeys, NamePieceIsUrlSafeBase64WithoutPadding)
{
    // The base64 of Body1 would end in one padding sign, which is dropped. The alphabet has no
    // colon, so a name cannot be mistaken for the key's separators, and the second name shows that
    // UTF-8 bytes are what gets encoded.
    EXPECT_EQ(faceKeyNamePrefix("Body1"), "NF1:Qm9keTE:");
    const QString prefix = faceKeyNamePrefix(QString::fromUtf8("Körper ü?"));
    EXPECT_EQ(prefix, "NF1:S8O2cnBlciDDvD8:");
    for (const QChar c : prefix)
        EXPECT_LT(c.unicode(), 128);
}

TEST(FaceKeys, NativeSolidKeysArePinnedToTheCompactJsonText)
{
    const Solid b = box({0.1, -2, 3}, {1, 0.25, 1e-3});
    const QStringList keys = nativeSolidFaceKeys("Body1", b);
    ASSERT_EQ(keys.size(), 6);
    // The digest depends on the JSON text to the last character, so a different field name or way
    // of printing 0.1 or 1e-3 would break this value. The final 3 is the face's index in the list.
    EXPECT_EQ(keys[3],
              "NF1:Qm9keTE:b639a1ef034c4a067f2bfab92ac8f3099beadf76a1fac4576ed0a5dc60a94613:3");
    // Same body, other name: only the name piece differs.
    const QStringList other = nativeSolidFaceKeys("Body2", b);
    EXPECT_EQ(other[3].mid(faceKeyNamePrefix("Body2").size()),
              keys[3].mid(faceKeyNamePrefix("Body1").size()));
}

TEST(FaceKeys, DigestFollowsTheGeometryButNotUnusedEdgeFields)
{
    const Surface plate = rectangle({0, 0, 0}, 1, 1);
    const QString key = nativeSurfaceFaceKey("Sur1", plate);
    EXPECT_TRUE(key.endsWith(":0"));

    Surface moved = plate;
    // No tolerance applies: a shift of 1e-9 is enough to give a new key.
    moved.loops[0][0].curve.a.x += 1e-9;  // one moved vertex
    EXPECT_NE(nativeSurfaceFaceKey("Sur1", moved), key);

    Surface flipped = plate;
    flipped.reversed = true;
    EXPECT_NE(nativeSurfaceFaceKey("Sur1", flipped), key);

    Surface unusedField = plate;
    // Leftover values in fields that the curve's kind does not use must stay out of the digest, or
    // equal shapes would get different keys.
    unusedField.loops[0][0].curve.center = {3, 4, 5};  // a line's centre means nothing
    EXPECT_EQ(nativeSurfaceFaceKey("Sur1", unusedField), key);
}

TEST(FaceKeys, RenamingRewritesOnlyKeysOfThatBody)
{
    const Solid b = box({0, 0, 0}, {1, 1, 1});
    const QString keyA = nativeSolidFaceKeys("A", b)[0];
    // AB starts with A, so this catches a rename that compares only the start of the name. The
    // encoded pieces are QQ and QUI, and the colon after them keeps the two apart.
    const QString keyAB = nativeSolidFaceKeys("AB", b)[0];
    EXPECT_EQ(renameFaceKey(keyA, "A", "C"), nativeSolidFaceKeys("C", b)[0]);
    EXPECT_EQ(renameFaceKey(keyAB, "A", "C"), keyAB);
    // Keys without the native prefix come back unchanged.
    EXPECT_EQ(renameFaceKey("P:1_2_3_O:0", "A", "C"), "P:1_2_3_O:0");
}

TEST(FaceKeys, StripOrientationCutsOnlyTheOrientationSegment)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"MESH:abc|O:1", "MESH:abc"},
        {"P:1_2_3|UV:0_1_0_1|O:0|A:2|C:1_1_1", "P:1_2_3|UV:0_1_0_1|A:2|C:1_1_1"},
        {"NF1:Qm9keTE:abc:0", "NF1:Qm9keTE:abc:0"},
    };
    // The segment is removed together with its leading bar, at the end or in the middle, and a key
    // without one is returned as it is.
    for (const auto& c : cases)
        EXPECT_EQ(stripFaceKeyOrientation(c.in), c.out) << c.in;
    EXPECT_TRUE(isNativeFaceKey("NF1:x"));
    EXPECT_FALSE(isNativeFaceKey("nf1:x"));
}

TEST(FaceKeys, CadSignaturesArePinnedOnThisPlatform)
{
    const TopoDS_Face face =
        BRepBuilderAPI_MakeFace(gp_Cylinder(gp_Ax3(), 1.0), 0.0, 6.283185307179586, -1.0, 2.0);
    // The cylinder has radius 1 and runs from z = -1 to 2. P is the point at the middle of the UV
    // range: u = pi gives x = -1 and v = 0.5 gives z. A is 2 * pi * 3 and C the centre of area;
    // its minus signs come from negative values that print as zero.
    EXPECT_EQ(cadSurfaceSignature(face).toStdString(),
              "P:-1.000000_0.000000_0.500000|UV:0.000000_6.283185_-1.000000_2.000000|O:0");
    EXPECT_EQ(cadFaceSignature(face).toStdString(),
              "P:-1.000000_0.000000_0.500000|UV:0.000000_6.283185_-1.000000_2.000000|O:0"
              "|A:18.8495559215|C:-0.000000000_-0.000000000_0.500000000");
    EXPECT_EQ(cadFaceSignature(TopoDS_Face()), "");

    // A face with triangles only is named by a digest of its nodes.
    Handle(Poly_Triangulation) triangles = new Poly_Triangulation(3, 1, Standard_False);
    // Node numbers in a Poly_Triangulation start at 1.
    triangles->SetNode(1, gp_Pnt(0, 0, 0));
    triangles->SetNode(2, gp_Pnt(1, 0, 0));
    triangles->SetNode(3, gp_Pnt(0, 0.1, 0));
    triangles->SetTriangle(1, Poly_Triangle(1, 2, 3));
    TopoDS_Face meshFace;
    BRep_Builder().MakeFace(meshFace, triangles);
    // Each node is written as x,y,z and a semicolon with 17 significant digits, which is why 0.1
    // appears as 0.10000000000000001. The triangle's corner numbers are not part of the text.
    const QByteArray nodes = "0,0,0;1,0,0;0,0.10000000000000001,0;";
    const QString digest = QCryptographicHash::hash(nodes, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(cadSurfaceSignature(meshFace).toStdString(),
              ("MESH:" + digest + "|O:0").toStdString());
    // A face with triangles only gets no area or centre segment, so both signatures are equal.
    EXPECT_EQ(cadFaceSignature(meshFace), cadSurfaceSignature(meshFace));
    const QString imported = importedFaceKey("Part", cadFaceSignature(meshFace), 2);
    EXPECT_TRUE(imported.startsWith(faceKeyNamePrefix("Part")));
    EXPECT_TRUE(imported.endsWith(":2"));
}

TEST(FaceKeys, RemappedFaceTakesANameOnlyWhenItsSourcesAgree)
{
    const QMap<QString, QString> names{{"a", " inlet "}, {"b", "inlet"}, {"c", "outlet"},
                                       {"w", "wall"},    {"s", "  "},    {"new3", "stale"}};
    // old key -> new keys
    const QMap<QString, QStringList> keyMap{
        {"a", {"new1", "new2"}},         {"b", {"new2"}}, {"c", {"new4"}},
        {"u", {"new4", "new5", "new6"}}, {"w", {"new5"}}, {"s", {"new7"}},
        {"v", {"new3", "new8"}}};
    // Each new face collects all old faces that map to it: new2 gets a and b, whose names agree
    // once trimmed. An unnamed source blocks outlet on new4 but not wall on new5. The entry
    // already stored for new3 is dropped because new3 is itself a target here and its only source
    // has no name.
    const QMap<QString, QString> result = remapFaceNames(names, keyMap, false);
    EXPECT_EQ(result.value("new1"), "inlet");  // one source, trimmed
    EXPECT_EQ(result.value("new2"), "inlet");  // two agreeing sources
    EXPECT_FALSE(result.contains("new4"));     // outlet and an unnamed source
    EXPECT_EQ(result.value("new5"), "wall");   // "wall" and an unnamed source
    EXPECT_FALSE(result.contains("new6"));     // unnamed only
    EXPECT_FALSE(result.contains("new7"));     // blank name only
    EXPECT_FALSE(result.contains("new3"));     // lost its old name
    EXPECT_FALSE(result.contains("a"));
    EXPECT_FALSE(result.contains("c"));

    // With true the old keys stay in the result with their names untrimmed, next to the new ones.
    const QMap<QString, QString> kept = remapFaceNames(names, keyMap, true);
    EXPECT_EQ(kept.value("a"), " inlet ");
    EXPECT_EQ(kept.value("c"), "outlet");
    EXPECT_EQ(kept.value("new2"), "inlet");
}

}  // namespace

// Keys are stored in project files: bodies whose JSON nests curves (reduced to the fields of
// their kind) and large arrays of numbers keep exactly these keys.
TEST(FaceKeys, CurvedAndMeshBodiesKeepTheirPinnedKeys)
{
    Surface halfDisc;
    // The arc runs from (1, 0) over half a turn to (-1, 0), and the line closes it.
    ASSERT_TRUE(planarSurfaceFromEdges(
        {arc({0, 0, 0}, 1, 0, 3.141592653589793), line({-1, 0, 0}, {1, 0, 0})}, halfDisc));
    Edge flatSpline = spline();
    // All edges must share one plane for planarSurfaceFromEdges to succeed, so the third pole is
    // laid flat.
    flatSpline.poles[2].z = 0;
    Surface splinePlate;
    ASSERT_TRUE(planarSurfaceFromEdges({flatSpline, line({4, 0, 0}, {0, 0, 0})}, splinePlate));

    const struct {
        QString key;
        const char* pinned;
    } cases[] = {
        {nativeSurfaceFaceKey("Sur1", halfDisc),
         "NF1:U3VyMQ:bff672466e94a0fe9b1c6359522aa0e991ec10239a8dfdd9293221dc7bff6925:0"},
        {nativeSurfaceFaceKey("Sur2", splinePlate),
         "NF1:U3VyMg:e764ac5250e14d5b3e230dcd0dab4186af2c6e60f6877b3ba1b611e8aea8145a:0"},
        {nativeSolidFaceKeys("Body1", meshCube({0.5, -1, 2}, 0.3)).value(5),
         "NF1:Qm9keTE:a1790cc7135c92009aa4ca7195e37527954661d39638a5e6d161603c34ae6b64:5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key.toStdString(), c.pinned);
}

// The keys of a large body, whose compact text fills the hash's buffer many times over, are the
// digest of Qt's own compact text of the canonical JSON.
TEST(FaceKeys, ALargeMeshBodyHashesItsWholeCompactText)
{
    Solid sphere;
    ASSERT_TRUE(sphereFromPoints({0.25, -1, 3}, {1.25, -1, 3}, sphere));
    std::string error;
    Solid body;
    body.kind = SolidKind::Mesh;
    body.mesh_body = createMeshBody(tessellateSolid(sphere, 256), 0.0, error);
    ASSERT_TRUE(body.mesh_body) << error;

    const QJsonObject json = solidToJson(body);
    const QByteArray text = QJsonDocument(canonicalGeometryJson(json).toObject())
                                .toJson(QJsonDocument::Compact);
    // Guards the fixture: with a text of 1 MiB or less the test would no longer show what it is
    // meant to.
    ASSERT_GT(text.size(), 1 << 20);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    const QStringList keys = nativeSolidFaceKeys(QStringLiteral("Body7"), body);
    ASSERT_EQ(keys.size(), faceCount(body));
    EXPECT_EQ(keys.front(), faceKeyNamePrefix(QStringLiteral("Body7")) + digest + ":0");
}

// A mesh body's digest is written in runs of its arrays, a wave of runs at a time: at the runs'
// edges, and with waves of one, three or the pool's threads, it is still the digest of Qt's
// compact text of the body's canonical JSON, corner indices of six digits and more included.
TEST(FaceKeys, MeshDigestRunsAndWavesKeepTheCompactTextDigest)
{
    // Vertex and triangle counts vary separately, one below a run, exactly one run and one past
    // four runs, so an error at an edge can be traced to its array. The pair of zeros covers empty
    // arrays.
    const std::size_t run = kMeshDigestRunItems;
    const struct {
        std::size_t vertices;
        std::size_t triangles;  // and as many regions
    } cases[] = {
        {0, 0},           {1, 1},           {run - 1, 3},     {run, 3},
        {4 * run + 1, 3}, {3, run - 1},     {3, run},         {3, 4 * run + 1},
        {run, run - 1},   {4 * run + 1, 4 * run + 1},
    };
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int poolThreads = pool.maxThreadCount();
    for (const auto& c : cases) {
        auto mesh = std::make_shared<MeshBody>();
        // Long fractions, 1e-300 and, at every seventh vertex, short values like 7.5 make the
        // items differ in text length.
        for (std::size_t i = 0; i < c.vertices; ++i)
            mesh->vertices.push_back({double(i) / 10, -double(i) / 3, i % 7 ? 1e-300 : i + 0.5});
        for (std::uint64_t i = 0; i < c.triangles; ++i) {
            // The corners take up to ten digits and mostly point past the vertex list. That does
            // no harm here, because the numbers are only written out and never looked up.
            mesh->triangles.push_back({i, 100000 * (i % 41), 4000000000 - i});
            mesh->regions.push_back(std::int32_t(i % 99999));
        }
        mesh->deflection = 0.125;
        Solid body;
        body.kind = SolidKind::Mesh;
        body.mesh_body = mesh;

        const QByteArray text = QJsonDocument(canonicalGeometryJson(solidToJson(body)).toObject())
                                    .toJson(QJsonDocument::Compact);
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
        for (const int threads : {1, 3, poolThreads}) {
            pool.setMaxThreadCount(threads);
            // The callback returns an empty object, so a digest taken from its JSON could not
            // match; the mesh arrays themselves must have been read.
            EXPECT_EQ(nativeSolidKeyDigest(body, [] { return QJsonObject(); }), expected)
                << c.vertices << " vertices, " << c.triangles << " triangles, " << threads
                << " threads";
        }
        // The pool is shared by the whole process, so its thread count is put back after each
        // case. The loop uses EXPECT throughout, since a failing ASSERT would return before this
        // line.
        pool.setMaxThreadCount(poolThreads);
    }
}
