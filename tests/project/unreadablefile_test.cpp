// Project files that cannot be read: no writer replaces one, no reader blocks on one or reads
// one beyond the size limit, and the scan for a new project passes over one and says so.
#include "projecttest.h"

#include "platform/settings.h"
#include "project/fileread.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "support/logcapture.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#include <sys/stat.h>

using namespace vrix::test;

namespace {
// A project as the stages leave it, large enough that a torn copy loses whole sections.
QJsonObject workedProject()
{
    QJsonArray solids;
    for (int i = 0; i < 40; ++i)
        solids.append(QJsonObject{{"name", QString("Body%1").arg(i)}, {"kind", 8}, {"size", i}});
    return QJsonObject{
        {"# Project name", "Torn"},
        {"00", QJsonObject{{"current", "solution"}, {"state", "pending"}, {"simulation_type", 1}}},
        {"01_Geometry", QJsonObject{{"solids", solids}, {"solid_format", 1}}},
        {"02_Mesh", QJsonObject{{"mesh_stat", QJsonObject{{"node_count", 10}}}}},
        {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"steady", true}}}}},
        {"04_Solution", QJsonObject{{"stability", "Default"}}},
        {"05_Result", QJsonObject{{"report_generated", false}}},
        {"Files output", QJsonObject{{"Geometry", QJsonArray{"Body0.brep"}}}}};
}

// What a project file can be other than a JSON object. Each makes the file `path` anew.
struct BadFile {
    const char* name;
    std::function<void(const QString& path)> make;
};

const QList<BadFile>& badFiles()
{
    static const QList<BadFile> files{
        {"torn",
         [](const QString& path) {
             const QByteArray whole = QJsonDocument(workedProject()).toJson();
             writeBytes(path, whole.left(whole.size() * 9 / 10));
         }},
        {"not JSON",
         [](const QString& path) {
             writeBytes(path, "{ not json");
         }},
        {"root array",
         [](const QString& path) {
             writeBytes(path, "[1, 2]");
         }},
        {"named pipe",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
         }},
        {"link to a device",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(QFile::link("/dev/zero", path));
         }},
        {"link to nothing",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(QFile::link(QFileInfo(path).path() + "/gone.vrix", path));
         }},
    };
    return files;
}

// The file as it stands: its bytes, or what kind of entry it is.
QString fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + info.symLinkTarget();
    if (!info.isFile())
        return info.exists() ? "special entry" : "nothing";
    return QString::fromLatin1(readBytes(path).toBase64());
}

struct NamedWriter {
    const char* name;
    std::function<bool(projectManager&, const QString&)> write;
};

const QList<NamedWriter>& writers()
{
    static const QList<NamedWriter> list{
        {"setStageState",
         [](projectManager& pm, const QString& f) {
             return pm.setStageState(f, "mesh", "pending");
         }},
        {"finishGeometryStage",
         [](projectManager& pm, const QString& f) {
             return pm.finishGeometryStage(f, "geometry");
         }},
        {"saveGeometryStage",
         [](projectManager& pm, const QString& f) {
             return pm.saveGeometryStage(f, {{"Box", BRepPrimAPI_MakeBox(1, 1, 1).Solid()}}, {}, {},
                                         {}, true, {0, 0, 0}, 1);
         }},
        {"saveMeshStage",
         [](projectManager& pm, const QString& f) {
             return pm.saveMeshStage(f, 1, 1, 1, 1, true);
         }},
        {"saveSetupStage",
         [](projectManager& pm, const QString& f) {
             return pm.saveSetupStage(f, {{"a", 1}}, true);
         }},
        {"saveSolutionStage",
         [](projectManager& pm, const QString& f) {
             return pm.saveSolutionStage(f, 0.0, "", "", true);
         }},
        {"saveResultStage",
         [](projectManager& pm, const QString& f) {
             return pm.saveResultStage(f, {}, true);
         }},
        {"resetSolutionStage",
         [](projectManager& pm, const QString& f) {
             return pm.resetSolutionStage(f);
         }},
    };
    return list;
}

bool hasLineWith(const QStringList& lines, const QString& start, const QString& part)
{
    for (const QString& line : lines)
        if (line.startsWith(start) && line.contains(part))
            return true;
    return false;
}

// Sets the size limit of project files for the life of the object.
struct ProjectFileLimit {
    explicit ProjectFileLimit(double megabytes)
    {
        vrix::platform::setSetting(vrix::platform::kProjectFileLimitKey, megabytes);
    }
    ~ProjectFileLimit() { vrix::platform::setSetting(vrix::platform::kProjectFileLimitKey, {}); }
};
}  // namespace

TEST_F(ProjectTest, NoWriterReplacesAProjectFileItCannotRead)
{
    const QString folder = scratch("Torn");
    const QString path = folder + "/torn.vrix";
    for (const BadFile& bad : badFiles()) {
        for (const NamedWriter& writer : writers()) {
            SCOPED_TRACE(std::string(bad.name) + ", " + writer.name);
            QDir(folder).removeRecursively();
            for (const char* stage : {"Geometry", "Mesh", "Setup", "Solution", "Result"})
                QDir().mkpath(folder + "/" + stage);
            writeBytes(folder + "/Solution/log.run", "kept");
            bad.make(path);
            const QString before = fingerprint(path);
            LogCapture log;
            projectManager pm;
            EXPECT_FALSE(writer.write(pm, folder));
            EXPECT_EQ(fingerprint(path), before);
            EXPECT_TRUE(hasLineWith(log.lines, QString::fromUtf8("[❌ Error]"), path))
                << log.lines.join("\n").toStdString();
            // Nothing else was done on the strength of the unread file.
            EXPECT_FALSE(QFileInfo::exists(folder + "/Geometry/Box.brep"));
            EXPECT_TRUE(QFileInfo::exists(folder + "/Solution/log.run"));
        }
    }
    // The device the link named is still a device.
    EXPECT_FALSE(QFileInfo("/dev/zero").isFile());
}

TEST_F(ProjectTest, ReadersRefuseWhatIsNoRegularFileOrTooLarge)
{
    const QString folder = scratch("Odd");
    const QString path = folder + "/odd.vrix";
    QList<BadFile> cases;
    for (const BadFile& bad : badFiles())
        if (QByteArray(bad.name).contains("link") || QByteArray(bad.name).contains("pipe"))
            cases.append(bad);
    cases.append({"folder", [](const QString& p) {
                      QDir().mkpath(p);
                  }});
    cases.append({"over the limit", [](const QString& p) {
                      QJsonObject doc = workedProject();
                      doc["padding"] = QString(2 * 1024 * 1024, 'x');
                      writeJson(p, doc);
                  }});
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        bad.make(path);
        ProjectFileLimit limit(1.0);
        LogCapture log;
        projectManager pm;
        projectContents contents;
        QString error;
        EXPECT_FALSE(pm.readProjectFile(path, contents, error));
        EXPECT_TRUE(error.startsWith("Failed to open or parse project file.\n\n" + path + " "))
            << error.toStdString();
        // The log says why, naming the file, and so does the box.
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].contains(path)) << log.lines[0].toStdString();
        EXPECT_TRUE(log.lines[0].endsWith(error.mid(error.indexOf('\n') + 2)))
            << log.lines[0].toStdString();

        QJsonObject object;
        EXPECT_FALSE(projectManager::readJsonFile(path, object));
        EXPECT_FALSE(readProjectStatus(path, object));

        log.lines.clear();
        QList<postPoint> points;
        QList<postLine> lines;
        QList<postPlane> planes;
        QList<postPatch> patches;
        projectParser parser;
        parser.projectPath = folder;
        parser.readResults(points, lines, planes, patches);
        EXPECT_TRUE(hasLineWith(log.lines, QString::fromUtf8("[❌ Error][ERR015]"), ""))
            << log.lines.join("\n").toStdString();
    }

    // The limit is the setting's: the same file reads once the limit allows it.
    const QString large = folder + "/large.vrix";
    writeJson(large, QJsonObject{{"padding", QString(3000, 'x')}});
    QByteArray bytes;
    QString why;
    {
        ProjectFileLimit limit(0.001);
        EXPECT_FALSE(readRegularFile(large, projectFileLimit(), bytes, &why));
        EXPECT_TRUE(why.contains("larger than the limit of 0.001 MB")) << why.toStdString();
    }
    EXPECT_EQ(projectFileLimit(), 256 * 1024 * 1024);
    EXPECT_TRUE(readRegularFile(large, projectFileLimit(), bytes, &why));
    EXPECT_EQ(bytes, readBytes(large));
}

TEST_F(ProjectTest, SolverOutputThatIsNoRegularFileIsPassedOver)
{
    const QString folder = scratch("Out");
    const QString post = folder + "/Solution/postProcessing";
    writeBytes(post + "/myProbes/0/p", "0.1 5\n");
    QDir().mkpath(post + "/myProbes/1");
    ASSERT_EQ(::mkfifo(QFile::encodeName(post + "/myProbes/1/p").constData(), 0644), 0);
    QDir().mkpath(post + "/faceAvg_out/0");
    ASSERT_TRUE(QFile::link("/dev/zero", post + "/faceAvg_out/0/surfaceFieldValue.dat"));
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/Solution/residuals.csv"));
    // The time step of a transient high-speed case comes from a control file: a pipe there is
    // passed over for the next case.
    QDir().mkpath(folder + "/Solution/system");
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder + "/Solution/system/controlDict").constData(), 0644), 0);
    writeBytes(folder + "/Setup/system/controlDict", "deltaT 0.25;\n");
    const QString path = writeProject(
        folder,
        QJsonObject{{"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"steady", false},
                                                                       {"flow_type", false},
                                                                       {"high_speed", true},
                                                                       {"time_step", 0.5},
                                                                       {"write_interval", 2}}}}},
                    {"04_Solution",
                     QJsonObject{{"monitoringPoints",
                                  QJsonArray{QJsonObject{{"name", "Pnt1"}, {"variable", "p"}}}},
                                 {"monitoringFaces",
                                  QJsonArray{QJsonObject{{"name", "out"}, {"variable", "p"}}}}}}});
    projectManager pm;
    projectContents c;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(path, c, error));
    ASSERT_TRUE(c.setupConfig.has_value());
    EXPECT_EQ(c.setupConfig->time_step, 0.25);
    EXPECT_EQ(c.setupConfig->write_interval, 4);

    pm.reloadSolutionData(c);
    ASSERT_EQ(c.solutionData->monitorSeries.size(), 1);
    EXPECT_EQ(c.solutionData->monitorSeries[0].points, (QList<QPointF>{{0.1, 5}}));
    EXPECT_TRUE(c.solutionData->residualSeries.isEmpty());
}

TEST_F(ProjectTest, ScanPassesOverUnreadableProjectsAndNamesThem)
{
    // Project1 to Project3 cannot be read; Project4 is worked on. None is reused or taken over,
    // and none is written.
    const QString torn = root() + "/Project1/project1.vrix";
    const QByteArray untouched =
        QJsonDocument(QJsonObject{{"00", QJsonObject{{"current", "geometry"}, {"state", "idle"}}},
                                  {"01_Geometry", QJsonObject{{"solids", QJsonArray{1, 2, 3}}}}})
            .toJson();
    // Its status says untouched, but the file does not end: it is not taken for an empty one.
    writeBytes(torn, untouched.left(untouched.size() - 20));
    QDir().mkpath(root() + "/Project2");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root() + "/Project2/project2.vrix").constData(), 0644), 0);
    QDir().mkpath(root() + "/Project3");
    ASSERT_TRUE(QFile::link("/dev/zero", root() + "/Project3/project3.vrix"));
    writeProject(root() + "/Project4", workedProject());
    QStringList before;
    for (int n = 1; n <= 4; ++n)
        before << fingerprint(projectFilePath(root() + QString("/Project%1").arg(n)));

    LogCapture log;
    projectManager pm;
    QString folder;
    ASSERT_TRUE(pm.createProject(folder));
    EXPECT_EQ(folder, root() + "/Project5");
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(fingerprint(projectFilePath(root() + QString("/Project%1").arg(n))),
                  before[n - 1])
            << n;
    EXPECT_FALSE(QFileInfo("/dev/zero").isFile());
    // One warning per unreadable project, naming its file.
    QStringList warnings;
    for (const QString& line : log.lines)
        if (line.startsWith(QString::fromUtf8("[⚠️ Warning]")))
            warnings << line;
    ASSERT_EQ(warnings.size(), 3) << log.lines.join("\n").toStdString();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(warnings.join("\n").contains(QString("/Project%1/project%1.vrix").arg(n))) << n;

    // A status the scan can read without the rest: a worked-on project is ruled out by its
    // status alone, even with a file whose end is torn off.
    QJsonObject status;
    const QByteArray worked = QJsonDocument(workedProject()).toJson();
    writeBytes(root() + "/Project4/project4.vrix", worked.left(worked.indexOf("01_Geometry")));
    ASSERT_TRUE(readProjectStatus(root() + "/Project4/project4.vrix", status));
    EXPECT_EQ(status["current"].toString(), "solution");
}

TEST_F(ProjectTest, StatusReadingAgreesWithTheWholeDocument)
{
    const QString path = scratch("Status") + "/status.vrix";
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        QJsonObject status;
    };
    const QJsonObject idle{{"current", "geometry"}, {"state", "idle"}};
    const Case cases[] = {
        {"first member", R"({"00": {"current": "geometry", "state": "idle"}, "x": [1, 2]})", true,
         idle},
        {"after other members",
         R"({"# a": "{\"00\": 1}", "01": {"00": {"state": "x"}}, "b": [{"]": "}"}], "c": -1.5e3,
            "d": null, "00": {"current": "geometry", "state": "idle"}})",
         true, idle},
        {"byte order mark", "\xEF\xBB\xBF{\"00\": {\"state\": \"idle\"}}", true,
         QJsonObject{{"state", "idle"}}},
        {"no status", R"({"01_Geometry": {}})", true, QJsonObject()},
        {"escaped key", R"({"\u0030\u0030": {"state": "done"}})", true,
         QJsonObject{{"state", "done"}}},
        {"status not an object", R"({"00": 5})", true, QJsonObject()},
        {"empty object", "{}", true, QJsonObject()},
        {"status torn", R"({"00": {"current": "geometry", "sta)", false, {}},
        {"status not JSON", R"({"00": {"current": geometry}})", false, {}},
        {"no status and torn", R"({"01_Geometry": {"solids": [)", false, {}},
        {"root array", R"([{"00": {}}])", false, {}},
        {"empty file", "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.text);
        QJsonObject status{{"left", "over"}};
        QString error;
        EXPECT_EQ(readProjectStatus(path, status, &error), c.ok) << error.toStdString();
        if (c.ok) {
            EXPECT_EQ(status, c.status);
        } else {
            EXPECT_TRUE(error.contains(path));
        }
    }
}
