/*
 * Checks the archive that carries undo and redo steps as JSON. The writer gathers the geometry of
 * the steps in one table of objects, to which the steps refer by key, then compresses that
 * document and wraps it in an envelope with its size and hash. The reader checks the envelope
 * first and the content after it. The tests write a well-filled step and read it back, then spoil
 * one thing at a time; a refused archive must give one fixed message and leave the caller's stacks
 * alone.
 */
#include "geometry/model/historyarchive.h"

#include "modelfixtures.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

// Refusals share this one text, so it does not tell which check failed; the label of each case
// does that in the test output.
const QString invalidText = "Invalid geometry history archive.";

// Takes the envelope apart in reverse order: base64 first, then qUncompress, which expects the
// four-byte length that qCompress puts in front of the zlib data.
QByteArray innerText(const QJsonObject& envelope)
{
    return qUncompress(QByteArray::fromBase64(envelope["data"].toString().toLatin1()));
}

QJsonObject innerOf(const QJsonObject& envelope)
{
    return QJsonDocument::fromJson(innerText(envelope)).object();
}

// A well-formed envelope around any inner document, to test the reader's checks of its content.
QJsonObject envelopeOf(const QJsonObject& inner)
{
    // Size and hash are taken from this text before it is compressed, so they must be computed
    // from the same bytes that go into data.
    const QByteArray text = QJsonDocument(inner).toJson(QJsonDocument::Compact);
    return QJsonObject{
        {"format", 1},
        {"encoding", "qcompress-json"},
        {"bytes", double(text.size())},
        {"sha256", QString(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex())},
        {"data", QString(qCompress(text, 6).toBase64())}};
}

// Fills members of many types in one step, with the solid, surface and edge flags set together so
// that one round trip covers them all. Each call builds new but equal objects, which lets a test
// compare what was read with a second call.
GeometryHistoryStep richStep()
{
    GeometryHistoryStep s;
    s.operation = "Boolean";
    s.description = "Body1 - Body2\nkept";
    s.name = "Body1";
    s.nativeSolid = true;
    s.solid = box({0, 0, 0}, {1, 2, 3});
    s.solidHadBefore = true;
    s.beforeSolid = meshCube({0, 0, 0}, 1);
    // The same solids are used again on purpose, so the size of the objects table shows whether
    // equal geometry is stored once.
    s.nativeInputs.insert("Body1", s.solid);
    s.nativeInputs.insert("Body2", s.beforeSolid);
    s.nativeSurface = true;
    s.surface = rectangle({0, 0, 0}, 1, 1);
    s.createdSurfaces.insert("Sur1", s.surface);
    s.nativeEdge = true;
    s.edge = arc({0, 0, 0}, 1, 0, 1);
    s.removedEdges.insert("Lin1", line({0, 0, 0}, {1, 1, 1}));
    s.point = {1, 2, 3};
    s.createdPoints.insert("Pnt1", {4, 5, 6});
    s.shape = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    s.resultBodies.insert("Body3", s.shape);
    // A name with a null shape differs from a missing name, and the archive has to keep that
    // difference.
    s.removedInputs.insert("Gone", TopoDS_Shape());
    s.sketchSourcesAfter.insert("Sur1", {"Lin1", "Lin2"});
    s.namesAfter.insert("NF1:x:y:0", "inlet");
    s.inputVisibility.insert("Body2", false);
    s.autoSurfaceEdges = {"Lin1"};
    s.wasVisible = false;
    s.boundarySplit.entity = "Lin9";
    s.boundarySplit.nativeAfter.insert("Body1", s.solid);
    s.boundarySplit.before.insert("Body1", s.shape);
    s.boundarySplit.namesBefore.insert("k", "wall");
    s.edgeGroupSplits.append(s.boundarySplit);
    // The last member, selected, is true here so that the round trip can show it coming back
    // false.
    s.edgeParameters = geoEdgeParameters{3, "Arc1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true};
    return s;
}

TEST(HistoryArchive, EmptyLockedStacksGiveThePinnedInnerText)
{
    GeometryHistoryStacks stacks;
    stacks.locked = true;
    const QJsonObject envelope = writeGeometryHistoryArchive(stacks);
    EXPECT_EQ(envelope.keys(), (QStringList{"bytes", "data", "encoding", "format", "sha256"}));
    EXPECT_EQ(envelope["format"].toInt(), 1);
    EXPECT_EQ(envelope["encoding"].toString(), "qcompress-json");
    // The inner text checked below is 48 characters long. The same number stands in the first four
    // bytes of the data, as hexadecimal 30.
    EXPECT_EQ(envelope["bytes"].toInt(), 48);
    EXPECT_EQ(envelope["sha256"].toString(),
              "b4f5c37b3b22820b723e91dc93eec1677f5d2512370b5fc045e9032df0a6bb7d");
    EXPECT_EQ(innerText(envelope), "{\"locked\":true,\"objects\":{},\"redo\":[],\"undo\":[]}");
    const QByteArray data = QByteArray::fromBase64(envelope["data"].toString().toLatin1());
    EXPECT_EQ(data.left(4), QByteArray::fromHex("00000030"));
    EXPECT_EQ(data.mid(4, 2), QByteArray::fromHex("789c"));  // zlib at level 6

    GeometryHistoryStacks read;
    // The stacks and the error text start out filled, so a reader that added to them or forgot to
    // clear them would be caught.
    read.undo.append(richStep());
    QString error = "stale";
    ASSERT_TRUE(readGeometryHistoryArchive(envelope, read, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(read.undo.isEmpty());
    EXPECT_TRUE(read.redo.isEmpty());
    EXPECT_TRUE(read.locked);
}

TEST(HistoryArchive, StepsRoundTripAndShareTheirSnapshots)
{
    GeometryHistoryStacks stacks;
    stacks.undo.append(richStep());
    GeometryHistoryStep second;
    second.operation = "Rename";
    second.renamed = true;
    second.renamedFrom = "Body1";
    second.renamedTo = "Fluid";
    // This solid comes from another call of richStep, so it can share the stored box only if
    // entries are matched by content and not by object.
    second.solid = richStep().solid;
    stacks.redo.append(second);
    const QJsonObject envelope = writeGeometryHistoryArchive(stacks);
    const QJsonObject inner = innerOf(envelope);
    // A step that lacks a member is refused, as a later test shows, so a change of this number is
    // a change of the format and affects archives already written.
    EXPECT_EQ(inner["undo"].toArray()[0].toObject().size(), 61);
    // box, mesh cube, rectangle, arc, line, brep: each stored once for all its uses.
    EXPECT_EQ(inner["objects"].toObject().size(), 6);

    GeometryHistoryStacks read;
    QString error;
    ASSERT_TRUE(readGeometryHistoryArchive(envelope, read, error)) << error.toStdString();
    ASSERT_EQ(read.undo.size(), 1);
    ASSERT_EQ(read.redo.size(), 1);
    const GeometryHistoryStep& s = read.undo[0];
    const GeometryHistoryStep expected = richStep();
    EXPECT_EQ(s.description, expected.description);
    EXPECT_TRUE(sameSolid(s.solid, expected.solid));
    EXPECT_TRUE(sameSolid(s.beforeSolid, expected.beforeSolid));
    EXPECT_TRUE(sameSolid(s.nativeInputs.value("Body2"), expected.beforeSolid));
    EXPECT_TRUE(sameSurface(s.createdSurfaces.value("Sur1"), expected.surface));
    EXPECT_TRUE(sameEdge(s.edge, expected.edge));
    EXPECT_TRUE(sameEdge(s.removedEdges.value("Lin1"), expected.removedEdges.value("Lin1")));
    EXPECT_EQ(s.createdPoints.value("Pnt1").y, 5.0);
    EXPECT_FALSE(s.shape.IsNull());
    EXPECT_TRUE(s.removedInputs.contains("Gone"));
    EXPECT_TRUE(s.removedInputs.value("Gone").IsNull());
    EXPECT_EQ(s.sketchSourcesAfter.value("Sur1"), (QStringList{"Lin1", "Lin2"}));
    EXPECT_EQ(s.namesAfter.value("NF1:x:y:0"), "inlet");
    // The default is true, so a lost entry would fail here too and could not pass for a stored
    // false.
    EXPECT_FALSE(s.inputVisibility.value("Body2", true));
    EXPECT_FALSE(s.wasVisible);
    EXPECT_EQ(s.boundarySplit.entity, "Lin9");
    EXPECT_EQ(s.edgeGroupSplits.size(), 1);
    EXPECT_EQ(s.edgeParameters.kind, 3);
    EXPECT_EQ(s.edgeParameters.name, "Arc1");
    EXPECT_FALSE(s.edgeParameters.selected);  // the flag is not stored
    EXPECT_EQ(read.redo[0].renamedTo, "Fluid");
}

// A project opened and saved again keeps the archive it was opened with when its history holds
// no CAD shapes: that is only sound while such an archive, read back, is written as it was.
TEST(HistoryArchive, NativeStepsReadBackAreWrittenAsTheyWereRead)
{
    GeometryHistoryStep step = richStep();
    step.shape = TopoDS_Shape();
    step.resultBodies.clear();
    step.removedInputs.clear();
    step.boundarySplit.before.clear();
    // These splits hold a copy made while before still had its shape, so clearing boundarySplit
    // alone would leave a CAD shape in the step.
    step.edgeGroupSplits.clear();
    GeometryHistoryStacks stacks;
    stacks.undo.append(step);
    GeometryHistoryStep rename;
    rename.operation = "Rename";
    rename.renamed = true;
    rename.renamedFrom = "Body1";
    rename.renamedTo = "Fluid";
    rename.solid = step.solid;
    stacks.redo.append(rename);
    stacks.locked = true;
    const QJsonObject envelope = writeGeometryHistoryArchive(stacks);
    GeometryHistoryStacks read;
    QString error;
    ASSERT_TRUE(readGeometryHistoryArchive(envelope, read, error)) << error.toStdString();
    // The inner text is compared first because a difference in it can be read in the output, while
    // a difference in the compressed data cannot.
    EXPECT_EQ(innerText(writeGeometryHistoryArchive(read)), innerText(envelope));
    EXPECT_EQ(writeGeometryHistoryArchive(read), envelope);
}

TEST(HistoryArchive, EnvelopeFaultsLeaveTheStacksAsTheyWere)
{
    GeometryHistoryStacks stacks;
    stacks.locked = true;
    const QJsonObject good = writeGeometryHistoryArchive(stacks);
    const QString data = good["data"].toString();
    // Each case changes one member of a good envelope. Removal has its own flag because an empty
    // value would leave the key in place. The size 47 is one below the true 48. The two data cases
    // matter because a lenient base64 decoder skips stray characters, so the reader has to be
    // stricter than that.
    const struct {
        const char* what;
        const char* key;
        QJsonValue value;
        bool remove;
    } cases[] = {
        {"format as text", "format", "1", false},
        {"format missing", "format", {}, true},
        {"other encoding", "encoding", "zlib-json", false},
        {"upper-case sha", "sha256", good["sha256"].toString().toUpper(), false},
        {"sha missing", "sha256", {}, true},
        {"bytes off by one", "bytes", 47, false},
        {"negative bytes", "bytes", -1, false},
        {"line break in data", "data", data.left(8) + "\n" + data.mid(8), false},
        {"padding inside data", "data", "AAAA=AAA", false},
        {"data not text", "data", 5, false},
    };
    for (const auto& c : cases) {
        QJsonObject envelope = good;
        if (c.remove)
            envelope.remove(c.key);
        else
            envelope[c.key] = c.value;
        // One step and an open lock are the opposite of the archive, which is empty and locked, so
        // even a partly applied read would show.
        GeometryHistoryStacks kept;
        kept.undo.append(richStep());
        QString error;
        EXPECT_FALSE(readGeometryHistoryArchive(envelope, kept, error)) << c.what;
        EXPECT_EQ(error, invalidText) << c.what;
        EXPECT_EQ(kept.undo.size(), 1) << c.what;
        EXPECT_FALSE(kept.locked) << c.what;
    }
    QJsonObject floatFormat = good;
    // JSON has one number type, so 1.0 passes as format 1, while the text "1" was refused above.
    floatFormat["format"] = 1.0;
    floatFormat["unknown"] = "ignored";
    GeometryHistoryStacks read;
    QString error;
    EXPECT_TRUE(readGeometryHistoryArchive(floatFormat, read, error));
}

TEST(HistoryArchive, StepContentIsCheckedThoroughly)
{
    GeometryHistoryStacks stacks;
    stacks.undo.append(richStep());
    // The cases start from a document that the writer made itself, so a refusal can come only from
    // the one thing changed.
    const QJsonObject inner = innerOf(writeGeometryHistoryArchive(stacks));
    const QJsonObject step = inner["undo"].toArray()[0].toObject();
    QString brepKey;
    const QJsonObject objects = inner["objects"].toObject();
    // The key is looked up by the type of its entry, so the test does not depend on how keys are
    // formed.
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it.value().toObject()["type"] == "brep")
            brepKey = it.key();
    ASSERT_FALSE(brepKey.isEmpty());

    // Wraps the changed step with a fresh size and hash. The envelope is therefore valid, and a
    // refusal must come from the check of the content.
    auto withStep = [&](const QJsonObject& changed) {
        QJsonObject copy = inner;
        copy["undo"] = QJsonArray{changed};
        return envelopeOf(copy);
    };
    auto changedMember = [&](const char* key, const QJsonValue& value) {
        QJsonObject s = step;
        s[key] = value;
        return withStep(s);
    };
    QJsonObject nullInput = step["nativeInputs"].toObject();
    // Null is refused in this map but accepted in a split's native_before, so the two cannot share
    // one rule for null.
    nullInput["Body3"] = QJsonValue();
    QJsonObject splitWithNull = step["boundarySplit"].toObject();
    QJsonObject nativeBefore{{"Body7", QJsonValue()}};
    splitWithNull["native_before"] = nativeBefore;

    // Cases that look alike sit side by side to mark the limits: a null solid is refused only
    // while nativeSolid is set, and edge parameters of type 0 pass with a senseless curve, while
    // 3.5 and 1 are no valid types.
    const struct {
        const char* what;
        QJsonObject envelope;
        bool accepted;
    } cases[] = {
        {"solid reference to a brep entry", changedMember("solid", brepKey), false},
        {"solid reference after the brep was decoded",
         [&] {
             QJsonObject s = step;
             // One key is used first as a shape and then as a solid. An entry already decoded as a
             // shape must still be refused where a solid is expected.
             s["beforeShape"] = brepKey;
             s["beforeSolid"] = brepKey;
             return withStep(s);
         }(),
         false},
        {"null solid while nativeSolid", changedMember("solid", QJsonValue()), false},
        {"null solid without nativeSolid",
         [&] {
             QJsonObject s = step;
             s["solid"] = QJsonValue();
             s["nativeSolid"] = false;
             return withStep(s);
         }(),
         true},
        {"null entry in nativeInputs", changedMember("nativeInputs", nullInput), false},
        {"null entry in a split's native_before", changedMember("boundarySplit", splitWithNull),
         true},
        {"edge parameters of type 3.5", changedMember("edgeParameters", QJsonObject{{"type", 3.5}}),
         false},
        {"edge parameters of type 1", changedMember("edgeParameters", QJsonObject{{"type", 1}}),
         false},
        {"edge parameters of type 0 with a curve",
         changedMember("edgeParameters", QJsonObject{{"type", 0}, {"curve", 5}}), true},
        {"renamed to the same name",
         [&] {
             QJsonObject s = step;
             // The step claims a rename, so its two names have to differ; A to A is refused.
             s["renamed"] = true;
             s["renamedFrom"] = "A";
             s["renamedTo"] = "A";
             return withStep(s);
         }(),
         false},
        {"converted from CAD without a before shape", changedMember("convertedFromCad", true),
         false},
        {"point of two numbers", changedMember("point", QJsonArray{1, 2}), false},
        {"missing member",
         [&] {
             QJsonObject s = step;
             // A known member that is missing refuses the archive, while an unknown one is
             // ignored, as the next case shows.
             s.remove("deleted");
             return withStep(s);
         }(),
         false},
        {"unknown member", changedMember("future", "ignored"), true},
        {"empty operation", changedMember("operation", ""), false},
    };
    for (const auto& c : cases) {
        GeometryHistoryStacks read;
        QString error;
        EXPECT_EQ(readGeometryHistoryArchive(c.envelope, read, error), c.accepted)
            << c.what << ": " << error.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(error, invalidText) << c.what;
        }
    }
}

}  // namespace
