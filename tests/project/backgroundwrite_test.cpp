// The stage state written on the background thread: the same bytes as the synchronous write,
// requests that follow one another written once, and every reader and writer of the file after
// the newest change.
#include "projecttest.h"

#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "support/logcapture.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace vrix::test;

namespace {
QJsonObject history()
{
    return QJsonObject{{"format", 1}, {"archive", "YXJjaGl2ZQ"}};
}

// A manager with geometry to write and a history both ways, as the main window sets it up.
void deliver(projectManager& pm)
{
    pm.solidsJson = QJsonArray{QJsonObject{{"name", "Body1"}, {"kind", 8}, {"radius", 0.25}}};
    pm.hasSolids = true;
    pm.edgesJson = QJsonArray{QJsonObject{{"name", "Lin1"}}};
    pm.hasEdges = true;
    pm.historyProvider = [] { return history(); };
    pm.historyLater = [] { return std::function<QJsonObject()>([] { return history(); }); };
}

// The file without its time stamp, which tells only when it was written.
QByteArray withoutTime(QByteArray bytes)
{
    return QString::fromUtf8(bytes)
        .replace(QRegularExpression(QStringLiteral("\"# Updated at\": \"[^\"]*\"")), "T")
        .toUtf8();
}

const QJsonObject kStart{{"00", QJsonObject{{"current", "setup"}, {"state", "done"}}},
                         {"01_Geometry", QJsonObject{{"history", QJsonObject{{"stale", 1}}},
                                                     {"domains", QJsonArray{"Body1"}}}},
                         {"03_Setup", QJsonObject{{"iteration_number", 100}}}};
}  // namespace

TEST_F(ProjectTest, BackgroundStageStateWritesTheBytesOfTheSynchronousWriteOnce)
{
    const QString now = scratch("Now"), later = scratch("Later");
    writeProject(now, kStart);
    writeProject(later, kStart);
    projectManager pm;
    deliver(pm);
    ASSERT_TRUE(pm.setStageState(now, "geometry", "pending"));

    QStringList made;
    pm.historyLater = [&made] {
        made.append("taken");
        return std::function<QJsonObject()>([] { return history(); });
    };
    const QByteArray before = readBytes(projectFilePath(later));
    pm.setStageStateLater(later, "mesh", "pending");
    pm.setStageStateLater(later, "geometry", "pending");
    pm.flushWrites();
    EXPECT_EQ(made.size(), 2);
    EXPECT_NE(readBytes(projectFilePath(later)), before);
    EXPECT_EQ(withoutTime(readBytes(projectFilePath(later))),
              withoutTime(readBytes(projectFilePath(now))));

    // A missing file starts empty, as with the synchronous write.
    const QString fresh = scratch("Fresh"), freshLater = scratch("FreshLater");
    ASSERT_TRUE(pm.setStageState(fresh, "mesh", "pending"));
    pm.setStageStateLater(freshLater, "mesh", "pending");
    pm.flushWrites();
    EXPECT_EQ(withoutTime(readBytes(projectFilePath(freshLater))),
              withoutTime(readBytes(projectFilePath(fresh))));
}

// Where the window makes the solids array when a write needs it, a write made now takes it from
// the provider and a background write has it made on the writer's thread: the bytes are those
// of the array delivered beforehand.
TEST_F(ProjectTest, SolidsMadeWhenWrittenGiveTheBytesOfTheDeliveredArray)
{
    const QString delivered = scratch("Delivered"), now = scratch("Now"),
                  later = scratch("Later");
    for (const QString& folder : {delivered, now, later})
        writeProject(folder, kStart);
    projectManager pm;
    deliver(pm);
    ASSERT_TRUE(pm.setStageState(delivered, "geometry", "pending"));

    const QJsonArray solids = pm.solidsJson;
    pm.solidsJson = QJsonArray();
    pm.solidsProvider = [solids] { return solids; };
    ASSERT_TRUE(pm.setStageState(now, "geometry", "pending"));

    pm.solidsProvider = nullptr;
    auto madeOn = std::make_shared<std::thread::id>();
    pm.solidsLater = [solids, madeOn] {
        return std::function<QJsonArray()>([solids, madeOn] {
            *madeOn = std::this_thread::get_id();
            return solids;
        });
    };
    pm.setStageStateLater(later, "geometry", "pending");
    pm.flushWrites();
    EXPECT_NE(*madeOn, std::thread::id());
    EXPECT_NE(*madeOn, std::this_thread::get_id());
    const QByteArray expected = withoutTime(readBytes(projectFilePath(delivered)));
    EXPECT_EQ(withoutTime(readBytes(projectFilePath(now))), expected);
    EXPECT_EQ(withoutTime(readBytes(projectFilePath(later))), expected);
}

TEST_F(ProjectTest, ReadersAndWritersComeAfterTheBackgroundWrite)
{
    const QString folder = scratch("Order");
    writeProject(folder, kStart);
    const QString path = projectFilePath(folder);
    projectManager pm;
    deliver(pm);

    // A reader of this process sees the newest request without being told to wait.
    pm.setStageStateLater(folder, "mesh", "pending");
    QJsonObject read;
    ASSERT_TRUE(readJsonObjectFile(path, read));
    EXPECT_EQ(read["00"].toObject()["current"].toString(), "mesh");
    EXPECT_EQ(read["01_Geometry"].toObject()["solids"].toArray(), pm.solidsJson);

    // A synchronous writer after a request writes last, and starts from the requested state:
    // back at the Geometry stage, setup settings make Setup the pending stage.
    pm.setStageStateLater(folder, "geometry", "pending");
    ASSERT_TRUE(pm.saveSetupStage(folder, QJsonObject{{"iteration_number", 7}}, false));
    vrix::platform::waitForBackgroundWrites();
    read = readJson(path);
    EXPECT_EQ(read["03_Setup"].toObject()["setup_set"].toObject()["iteration_number"].toInt(), 7);
    EXPECT_EQ(read["00"].toObject(), (QJsonObject{{"current", "setup"}, {"state", "pending"}}));
}

TEST_F(ProjectTest, BackgroundStageStateFailuresLeaveTheFileAndAreLogged)
{
    const QString folder = scratch("Fail");
    writeProject(folder, kStart);
    const QString path = projectFilePath(folder);
    const QByteArray before = readBytes(path);
    LogCapture log;
    {
        projectManager pm;
        deliver(pm);
        pm.historyLater = [] {
            return std::function<QJsonObject()>([]() -> QJsonObject {
                throw std::runtime_error("Geometry history exceeds the supported archive size.");
            });
        };
        pm.setStageStateLater(folder, "mesh", "pending");
        pm.flushWrites();
        QCoreApplication::processEvents();
        EXPECT_EQ(readBytes(path), before);
        EXPECT_EQ(log.lines,
                  QStringList{QString::fromUtf8("[❌ Error][GEO_HISTORY_SAVE] Could not serialize "
                                                "geometry history; the previous project file "
                                                "was retained.")});

        // The next request starts again from the file as it is.
        deliver(pm);
        pm.setStageStateLater(folder, "mesh", "pending");
    }
    EXPECT_EQ(readJson(path)["00"].toObject()["current"].toString(), "mesh");

    // A file that is not a JSON object is never replaced.
    writeBytes(path, "not json");
    log.lines.clear();
    projectManager pm;
    pm.setStageStateLater(folder, "mesh", "pending");
    pm.flushWrites();
    EXPECT_EQ(readBytes(path), QByteArray("not json"));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.front().contains("The project file was not updated and stays as it was"));
}

TEST_F(ProjectTest, GeometryStageSavedLaterIsTheSynchronousSave)
{
    // Each case saves the same model into two like folders, once each way: the verdicts, the
    // project files (but for their time), the body files and the log are the same.
    struct Case {
        const char* name;
        QMap<QString, TopoDS_Shape> shapes;
        QByteArray start;  // the project file beforehand; empty: none
        bool historyFails = false;
        std::optional<rlim_t> sizeLimit;
        bool saved;
    };
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Solid();
    const QByteArray started = QJsonDocument(kStart).toJson();
    const Case cases[] = {
        {"saved", {{"Box", box}}, started, false, {}, true},
        {"fresh", {{"Box", box}}, {}, false, {}, true},
        {"refused name", {{"a/b", box}, {"ok", box}}, started, false, {}, false},
        {"history fails", {{"Box", box}}, started, true, {}, false},
        {"unreadable file", {{"Box", box}}, "not json", false, {}, false},
        {"write fails", {{"Box", box}}, started, false, rlim_t(8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList folders;
        QList<QStringList> logs;
        for (const bool later : {false, true}) {
            const QString folder = scratch(QStringLiteral("%1%2/Project").arg(
                QString::fromLatin1(c.name).remove(' '), later ? "Later" : "Now"));
            QDir().mkpath(folder);
            if (!c.start.isEmpty())
                writeBytes(projectFilePath(folder), c.start);
            projectManager pm;
            deliver(pm);
            if (c.historyFails)
                pm.historyProvider = []() -> QJsonObject { throw std::runtime_error("too big"); };
            LogCapture log;
            bool saved = false;
            {
                std::unique_ptr<FileSizeLimit> limit;
                if (c.sizeLimit)
                    limit = std::make_unique<FileSizeLimit>(*c.sizeLimit);
                const QMap<QString, QString> faceNames{{"Box:face:1", "inlet"}};
                const QSet<QString> keys{"Box:face:1"};
                if (later)
                    saved = pm.saveGeometryStageLater(folder, c.shapes, faceNames, {}, keys, true,
                                                      {0.5, 0.25, -1.0}, 1)();
                else
                    saved = pm.saveGeometryStage(folder, c.shapes, faceNames, {}, keys, true,
                                                 {0.5, 0.25, -1.0}, 1);
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(saved, c.saved) << (later ? "later" : "now");
            folders.append(folder);
            logs.append(log.lines.replaceInStrings(QFileInfo(folder).absolutePath(), "…"));
        }
        const QString now = projectFilePath(folders[0]), later = projectFilePath(folders[1]);
        EXPECT_EQ(QFileInfo::exists(later), QFileInfo::exists(now));
        EXPECT_EQ(withoutTime(readBytes(later)), withoutTime(readBytes(now)));
        EXPECT_EQ(QDir(folders[1] + "/Geometry").entryList(QDir::Files),
                  QDir(folders[0] + "/Geometry").entryList(QDir::Files));
        EXPECT_EQ(logs[1], logs[0]);
        if (!c.saved && !c.start.isEmpty() && QByteArray(c.name) != "refused name") {
            EXPECT_EQ(readBytes(later), c.start);
        }
    }
}

TEST_F(ProjectTest, ReadersOfOtherFilesGoOnWhileTheWriterWrites)
{
    const QString folder = scratch("Busy");
    const QString project = writeProject(folder, kStart);
    writeBytes(folder + "/Mesh/surface.stl", "solid s\nendsolid s\n");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    vrix::platform::writeInBackground(project, [released] { released.wait(); });

    // Another file's identity is taken at once; the project file's, under any spelling, only
    // once the write is over.
    auto other = std::async(std::launch::async,
                            [&] { return regularFileIdentity(folder + "/Mesh/surface.stl"); });
    auto same = std::async(std::launch::async, [&] {
        return regularFileIdentity(folder + "/Mesh/../" + QFileInfo(project).fileName());
    });
    const bool otherAtOnce = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const bool sameWaits =
        same.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    release.set_value();
    EXPECT_TRUE(otherAtOnce);
    EXPECT_TRUE(sameWaits);
    EXPECT_TRUE(other.get().has_value());
    EXPECT_TRUE(same.get().has_value());
    vrix::platform::waitForBackgroundWrites();
}
