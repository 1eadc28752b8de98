/*
 * Checks how projectManager writes and updates project documents, working on real files in scratch
 * folders. A write takes the document passed in, puts the geometry held in the manager's fields
 * into its "01_Geometry" section and adds a history carrying a digest of that section. Stage
 * updates through setStageState end in a write as well, so the tests drive both entry points. The
 * failure cases compare the file's bytes before and after, since a refused write has to leave the
 * old file usable.
 */
#include "projecttest.h"

#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "support/logcapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

using namespace vrix::test;

namespace {
QJsonObject sampleHistory()
{
    return QJsonObject{{"format", 1},
                       {"archive", "c29tZSBhcmNoaXZl"},
                       {"current", QJsonObject{{"face_names", QJsonObject()}}}};
}

// Each JSON array counts as delivered through its own has flag, so the two are set together.
// Surfaces and edges are left out on purpose, which lets the caller see what a write does with
// geometry nobody delivered.
void deliverGeometry(projectManager& pm)
{
    pm.pointsJson = QJsonArray{QJsonObject{{"name", "P1"}, {"x", 0.1}, {"visible", true}}};
    pm.hasPoints = true;
    pm.solidsJson = QJsonArray{QJsonObject{{"name", "Body1"}, {"kind", 8}}};
    pm.hasSolids = true;
    pm.sketchDimensionsJson = QJsonArray{QJsonObject{{"kind", "distance"}}};
    pm.hasSketchDimensions = true;
}
}  // namespace

TEST_F(ProjectTest, EveryWriteCarriesTheDeliveredGeometryAndADigestedHistory)
{
    projectManager pm;
    deliverGeometry(pm);
    pm.historyProvider = [] {
        return sampleHistory();
    };
    const QString path = scratch("P") + "/p.vrix";
    // The section passed in holds an outdated digest that must be replaced, and edges that must
    // survive because no new ones were delivered.
    const QJsonObject stale{{"history", QJsonObject{{"model_sha256", "old"}}},
                            {"edges", QJsonArray{"kept: not delivered"}},
                            {"domains", QJsonArray{"Body1"}}};
    ASSERT_TRUE(pm.writeProjectFile(path, QJsonObject{{"01_Geometry", stale}, {"other", 5}}));

    const QJsonObject doc = readJson(path);
    EXPECT_EQ(doc["other"].toInt(), 5);
    const QJsonObject section = doc["01_Geometry"].toObject();
    EXPECT_EQ(section["points"].toArray(), pm.pointsJson);
    EXPECT_EQ(section["point_format"].toInt(), 1);
    EXPECT_EQ(section["solids"].toArray(), pm.solidsJson);
    EXPECT_EQ(section["solid_format"].toInt(), 1);
    EXPECT_EQ(section["sketch_dimensions"].toArray(), pm.sketchDimensionsJson);
    // Surfaces were neither delivered nor in the section passed in, so the write must add neither
    // an empty array nor a format number for them.
    EXPECT_FALSE(section.contains("surfaces"));
    EXPECT_FALSE(section.contains("surface_format"));
    EXPECT_EQ(section["edges"].toArray(), (QJsonArray{"kept: not delivered"}));

    // The digest covers the whole section as written, except the history itself.
    QJsonObject model = section;
    // The digest is stored inside the history, so the history has to come out before hashing.
    // QJsonObject keeps its keys sorted, which makes the compact text of the parsed section
    // reproducible and the hash comparable.
    model.remove("history");
    const QString digest =
        QCryptographicHash::hash(QJsonDocument(model).toJson(QJsonDocument::Compact),
                                 QCryptographicHash::Sha256)
            .toHex();
    QJsonObject expected = sampleHistory();
    expected["model_sha256"] = digest;
    EXPECT_EQ(section["history"].toObject(), expected);

    projectContents contents;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(path, contents, error));
    EXPECT_EQ(contents.history, expected);
    EXPECT_TRUE(contents.historyError.isEmpty());
    EXPECT_EQ(contents.points, pm.pointsJson);
    EXPECT_EQ(contents.solids, pm.solidsJson);
    EXPECT_EQ(contents.sketchDimensions, pm.sketchDimensionsJson);
    EXPECT_EQ(contents.edges, (QJsonArray{"kept: not delivered"}));
}

TEST_F(ProjectTest, WithoutProviderTheStoredHistoryStaysAsItWas)
{
    projectManager pm;
    const QString path = scratch("P") + "/p.vrix";
    const QJsonObject history{{"model_sha256", "abc"}, {"format", 1}};
    ASSERT_TRUE(
        pm.writeProjectFile(path, QJsonObject{{"01_Geometry", QJsonObject{{"history", history}}}}));
    EXPECT_EQ(readJson(path)["01_Geometry"].toObject()["history"].toObject(), history);
    // Even an empty document gets a geometry section.
    ASSERT_TRUE(pm.writeProjectFile(path, QJsonObject()));
    // The second write replaces the whole document: the history stored by the first one is not
    // carried over.
    EXPECT_EQ(readJson(path), (QJsonObject{{"01_Geometry", QJsonObject()}}));
}

TEST_F(ProjectTest, ThrowingHistoryProviderRetainsThePreviousFile)
{
    projectManager pm;
    const QString folder = scratch("Keep");
    const QString path =
        writeProject(folder, QJsonObject{{"00", QJsonObject{{"current", "mesh"}}}});
    const QByteArray before = readBytes(path);
    // The provider throws while the document is being put together, so both calls below must
    // return false before the file changes. Each logs the same line once, hence the two equal
    // entries expected in the log.
    pm.historyProvider = []() -> QJsonObject {
        throw std::runtime_error("Geometry history exceeds the supported archive size (512 MiB).");
    };

    LogCapture log;
    EXPECT_FALSE(pm.writeProjectFile(path, QJsonObject{{"x", 1}}));
    EXPECT_FALSE(pm.setStageState(folder, "setup", "pending"));
    EXPECT_EQ(readBytes(path), before);
    const QString line = QString::fromUtf8(
        "[❌ Error][GEO_HISTORY_SAVE] Could not serialize geometry history; the previous project "
        "file was retained.");
    EXPECT_EQ(log.lines, (QStringList{line, line}));
}

TEST_F(ProjectTest, FailedWritesLeaveTheOldFileByteForByte)
{
    projectManager pm;
    const QString folder = scratch("Full");
    const QString path =
        writeProject(folder, QJsonObject{{"00", QJsonObject{{"current", "geometry"}}}});
    const QByteArray before = readBytes(path);
    {
        // The 4096 characters of "big" cannot fit under a limit only 8 bytes above the old size,
        // so the write fails for lack of room.
        FileSizeLimit limit(before.size() + 8);
        EXPECT_FALSE(pm.writeProjectFile(path, QJsonObject{{"big", QString(4096, 'x')}}));
    }
    EXPECT_EQ(readBytes(path), before);

    // A project folder that is a file: nothing can be written below it.
    writeBytes(scratch("x") + "/plain", "x");
    EXPECT_FALSE(pm.writeProjectFile(scratch("x") + "/plain/p.vrix", QJsonObject()));
    EXPECT_FALSE(pm.setStageState(scratch("x") + "/plain", "mesh", "pending"));
}

// Updates start from the document last written only while the file is exactly that file: a
// replacement, or an edit in place of another size, is read again and kept.
TEST_F(ProjectTest, UpdatesReadAFileChangedSinceTheLastWrite)
{
    projectManager pm;
    const QString folder = scratch("Changed");
    ASSERT_TRUE(pm.setStageState(folder, "geometry", "pending"));
    const QString path = projectFilePath(folder);

    QJsonObject outside = readJson(path);
    outside.insert("note", "written by another program");
    writeProject(folder, outside);
    ASSERT_TRUE(pm.setStageState(folder, "mesh", "pending"));
    EXPECT_EQ(readJson(path)["note"].toString(), "written by another program");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // "another program" has 15 characters and "an editor" 9, so the file shrinks by 6 bytes and
    // its size gives the edit away.
    bytes.replace("another program", "an editor");
    // Reading left the position at the old end. Without the seek, the write after truncation would
    // start there and leave a gap of zero bytes in front.
    ASSERT_TRUE(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    ASSERT_TRUE(pm.setStageState(folder, "setup", "pending"));
    const QJsonObject doc = readJson(path);
    EXPECT_EQ(doc["note"].toString(), "written by an editor");
    // Both changes have to be present: the outside edit and the stage set after it.
    EXPECT_EQ(doc["00"].toObject()["current"].toString(), "setup");
}
