// The File and Help commands on a real window: New with the project reset, Save, Save As,
// Open with the Geometry and Mesh restore, About and Print.
#include "widgets/logwindow.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "mainwindowprobe.h"
#include "platform/atomicfile.h"
#include "platform/backgroundwrites.h"
#include "project/meshzone.h"
#include "project/projectfiles.h"
#include "support/scriptedprogress.h"
#include "support/scriptedprompt.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <BRepTools.hxx>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

namespace {

QJsonObject readProject(const QString& folder)
{
    QJsonObject doc;
    EXPECT_TRUE(readJsonObjectFile(projectFilePath(folder), doc)) << folder.toStdString();
    return doc;
}

void writeProject(const QString& folder, const QJsonObject& doc)
{
    ASSERT_TRUE(writeJsonObjectFile(projectFilePath(folder), doc));
}

vrix::geometry::Solid boxAt(double x0)
{
    vrix::geometry::Solid solid;
    EXPECT_TRUE(vrix::geometry::boxFromCorners({x0, 0, 0}, {x0 + 0.01, 0.01, 0.01}, solid));
    return solid;
}

// A BRep file of a 10 mm box.
void writeBrep(const QString& path)
{
    const TopoDS_Shape shape = vrix::geometry::solidToOcct(boxAt(0));
    ASSERT_FALSE(shape.IsNull());
    ASSERT_TRUE(BRepTools::Write(shape, path.toUtf8().constData()));
}

struct KeepCurrentFolder {
    QString path = QDir::currentPath();
    ~KeepCurrentFolder() { QDir::setCurrent(path); }
};

class ProjectCommandsTest : public ::testing::Test {
protected:
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    MainWindowProbe p{w};
    QTemporaryDir dir;

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.projectFolder().isEmpty(); }));
        prompt->messages.clear();
    }

    QString logText()
    {
        return w.logWindow()->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText();
    }
    QString status() { return p.ui().statusBar->currentMessage(); }
    // Read without a change: a changed stack would count as a changed geometry.
    QStringList undoOperations()
    {
        QStringList ops;
        for (const auto& step : std::as_const(p.undoStack()))
            ops << step.operation;
        return ops;
    }
    // File > Exit without Save, the way a user leaves the program.
    void exitWithoutSave()
    {
        w.show();
        p.ui().action_Exit->trigger();
        ASSERT_FALSE(w.isVisible());
        vrix::platform::waitForBackgroundWrites();
    }
    // File > Save, ending with its "Project saved" box, and its writes done.
    void saveProject()
    {
        prompt->messages.clear();
        p.ui().action_Save->trigger();
        vrix::platform::waitForBackgroundWrites();
        ASSERT_FALSE(prompt->messages.isEmpty());
        EXPECT_EQ(prompt->messages.back().title, "Project saved");
        EXPECT_EQ(prompt->messages.back().text, "Project has been saved successfully.");
    }
    // Each record named in the log as one Save left out.
    void expectLeftOutLogged(const QStringList& records)
    {
        const QString log = logText();
        for (const QString& record : records)
            EXPECT_TRUE(log.contains("Save leaves out " + record +
                                     ", which the open could not restore."))
                << record.toStdString() << "\n" << log.toStdString();
    }
    // What the open said in its "Project values" box (empty: no such box).
    QString projectValuesBox()
    {
        for (const auto& m : prompt->messages)
            if (m.title == "Project values")
                return m.text;
        return {};
    }
    // Three boxes made with the Box tool, the first with a named face, the second hidden, and
    // the third's step waiting on the redo stack.
    void makeModel()
    {
        p.activeGeometryTool() = vrix::geostage::ToolBox;
        for (int i = 0; i < 3; ++i)
            p.store().loadSolid(QStringLiteral("Body%1").arg(i + 1), boxAt(0.02 * i));
        p.store().setFaceNameMap({{p.store().faceKey("Body1", 0), "inlet"}});
        p.geometryTreeItem("Body2")->setCheckState(0, Qt::Unchecked);
        p.ui().action_Undo->trigger();
        ASSERT_EQ(p.redoStack().size(), 1);
    }
};

}  // namespace

TEST_F(ProjectCommandsTest, SavedModelComesBackAfterNewAndOpen)
{
    const QString old = w.projectFolder();
    makeModel();
    const QStringList ops = undoOperations();
    const QMap<QString, QString> names = p.store().faceNameMap();

    p.ui().action_Save->trigger();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Project saved");
    EXPECT_EQ(prompt->messages[0].text, "Project has been saved successfully.");

    const qsizetype resets = logText().count("Project state reset (New Project).");
    p.ui().action_New->trigger();
    const QString fresh = w.projectFolder();
    ASSERT_NE(fresh, old);
    EXPECT_EQ(logText().count("Project state reset (New Project)."), resets + 1);
    EXPECT_TRUE(p.store().solidMap().isEmpty());
    EXPECT_TRUE(p.undoStack().isEmpty());
    EXPECT_EQ(p.geometryTreeItem("Body1"), nullptr);
    // Nothing of the old model reaches the new project's file.
    const QJsonObject geometry = readProject(fresh).value("01_Geometry").toObject();
    EXPECT_TRUE(geometry.value("solids").toArray().isEmpty());
    EXPECT_FALSE(geometry.contains("face_map"));

    prompt->messages.clear();
    p.openProjectFile(projectFilePath(old));
    ASSERT_EQ(prompt->messages.size(), 1) << prompt->texts().join('|').toStdString();
    EXPECT_EQ(prompt->messages[0].title, "Project Opened");
    EXPECT_EQ(prompt->messages[0].text,
              "Successfully opened project:\n" + QDir::toNativeSeparators(projectFilePath(old)));
    EXPECT_EQ(w.projectFolder(), old);
    EXPECT_EQ(p.store().solidMap().keys(), (QStringList{"Body1", "Body2"}));
    EXPECT_EQ(p.store().faceNameMap(), names);
    EXPECT_NE(p.geometryTreeItem("inlet"), nullptr);
    EXPECT_FALSE(p.store().isGeometryVisible("Body2"));
    EXPECT_EQ(p.geometryTreeItem("Body2")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(undoOperations(), ops);
    EXPECT_EQ(p.redoStack().size(), 1);
    EXPECT_FALSE(p.historyLocked());
    EXPECT_EQ(p.ui().tabWidget->currentIndex(), 0);
    EXPECT_FALSE(p.ui().tabWidget->isTabEnabled(1));

    // Saved again unchanged, the history keeps the archive it was opened with; a step undone
    // after that is archived anew.
    const auto archive = [&old] {
        vrix::platform::waitForBackgroundWrites();
        return readProject(old)
            .value("01_Geometry")
            .toObject()
            .value("history")
            .toObject()
            .value("archive");
    };
    const QJsonValue opened = archive();
    ASSERT_TRUE(opened.isObject());
    p.ui().action_Save->trigger();
    EXPECT_EQ(archive(), opened);
    p.ui().action_Undo->trigger();
    ASSERT_EQ(p.redoStack().size(), 2);
    p.ui().action_Save->trigger();
    const QJsonValue undone = archive();
    EXPECT_TRUE(undone.isObject());
    EXPECT_NE(undone, opened);
}

TEST_F(ProjectCommandsTest, NewStopsWhenTheGeometryCannotBeSaved)
{
    const QString folder = w.projectFolder();
    p.store().loadSolid("Body1", boxAt(0));
    // A project file that is no JSON object is never written over (once the write of the new
    // body, on the background writer, is done).
    vrix::platform::waitForBackgroundWrites();
    QFile file(projectFilePath(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();

    p.ui().action_New->trigger();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Save error");
    EXPECT_EQ(prompt->messages[0].text, "Could not save the current geometry and history.");
    EXPECT_EQ(w.projectFolder(), folder);
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
}

TEST_F(ProjectCommandsTest, OpenReportsWhatItCouldNotRead)
{
    // A file that is not a project: the reader's text, on a reset window.
    p.store().loadSolid("Body1", boxAt(0));
    const QString bad = dir.filePath("Bad/bad.vrix");
    QDir().mkpath(dir.filePath("Bad"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2]");
    file.close();
    p.openProjectFile(bad);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Error");
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Critical);
    EXPECT_FALSE(prompt->messages[0].text.isEmpty());
    EXPECT_TRUE(w.projectFolder().isEmpty());
    EXPECT_TRUE(p.store().solidMap().isEmpty());

    // Listed body files: one read, one missing, one whose name leaves the Geometry folder; and
    // a history whose digest no longer matches the geometry.
    const QString project = dir.filePath("Duct");
    QDir().mkpath(project + "/Geometry");
    p.ui().action_New->trigger();
    const QString made = w.projectFolder();
    p.store().loadSolid("Body1", boxAt(0));
    p.ui().action_Save->trigger();
    QJsonObject doc = readProject(made);
    writeBrep(project + "/Geometry/Body1.brep");
    writeBrep(dir.filePath("outside.brep"));
    QJsonObject output = doc.value("Files output").toObject();
    output.insert("Geometry", QJsonArray{"Body1.brep", "Body2.brep", "../../outside.brep"});
    doc.insert("Files output", output);
    QJsonObject geometry = doc.value("01_Geometry").toObject();
    geometry.insert("solids", QJsonArray());  // the history's digest covers the arrays
    doc.insert("01_Geometry", geometry);
    writeProject(project, doc);

    prompt->messages.clear();
    p.openProjectFile(projectFilePath(project));
    EXPECT_EQ(w.projectFolder(), project);
    EXPECT_EQ(p.store().shapeMap().keys(), QStringList{"Body1"});
    const QString log = logText();
    EXPECT_TRUE(log.contains(QString::fromUtf8("[ℹ️ Info] Loaded 1 file(s): Body1"))) << log.toStdString();
    // The name that leaves the Geometry folder is refused when the file is read.
    EXPECT_TRUE(log.contains(QString::fromUtf8(
        "[❌ Error][ERR003] Failed 1 file(s): Body2.brep (not found)")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Refused file \"../../outside.brep\""));
    EXPECT_TRUE(status().startsWith("Geometry opened, but its saved history could not be loaded: "))
        << status().toStdString();
}

TEST_F(ProjectCommandsTest, SaveAsCarriesTheProjectIntoANewFolder)
{
    const QString old = w.projectFolder();
    p.store().addGeometry("Body1", vrix::geometry::solidToOcct(boxAt(0)));
    p.ui().action_Save->trigger();
    // The later stages' files and sections, and a body file that no longer has a body.
    QDir().mkpath(old + "/Mesh/constant/polyMesh");
    QFile points(old + "/Mesh/constant/polyMesh/points");
    ASSERT_TRUE(points.open(QIODevice::WriteOnly));
    points.close();
    ASSERT_TRUE(QFile::exists(old + "/Geometry/Body1.brep"));
    writeBrep(old + "/Geometry/Gone.brep");
    QJsonObject doc = readProject(old);
    doc.insert("02_Mesh", QJsonObject{{"nodes", 12}});
    doc.insert("05_Result", QJsonObject{{"report_generated", true}});
    writeProject(old, doc);
    prompt->messages.clear();

    // Accepting the proposal names the open project's own folder: refused, nothing changes.
    prompt->fileAnswers.enqueue(QFileInfo(old).absolutePath() + "/" + QFileInfo(old).fileName() +
                                ".vrix");
    p.ui().action_Save_as->trigger();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Error");
    EXPECT_EQ(prompt->messages[0].text, "Failed to save project as new file.");
    EXPECT_EQ(w.projectFolder(), old);
    EXPECT_TRUE(QFile::exists(old + "/Geometry/Gone.brep"));
    EXPECT_EQ(readProject(old), doc);

    // A folder that holds another project is not written into either.
    QDir().mkpath(dir.filePath("Other"));
    writeProject(dir.filePath("Other"), QJsonObject{{"00", QJsonObject{}}});
    prompt->fileAnswers.enqueue(dir.filePath("Other.vrix"));
    p.ui().action_Save_as->trigger();
    EXPECT_EQ(prompt->messages.last().text, "Failed to save project as new file.");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Other/Geometry")));

    QSignalSpy folders(&w, &MainWindow::projectDirTo);
    prompt->messages.clear();
    prompt->fileAnswers.enqueue(dir.filePath("My.case.vrix"));
    p.ui().action_Save_as->trigger();
    const QString folder = dir.filePath("My");
    ASSERT_EQ(prompt->messages.size(), 1) << prompt->texts().join('|').toStdString();
    EXPECT_EQ(prompt->messages[0].title, "Save As Complete");
    EXPECT_EQ(prompt->messages[0].text, "Project saved to:\n" + QDir::toNativeSeparators(folder));
    EXPECT_EQ(w.projectFolder(), folder);
    ASSERT_EQ(folders.count(), 1);
    EXPECT_TRUE(w.windowTitle().contains("[My]"));
    EXPECT_EQ(QDir(folder).entryList({"*.vrix"}), QStringList{"my.vrix"});
    EXPECT_TRUE(QFile::exists(folder + "/Mesh/constant/polyMesh/points"));
    EXPECT_TRUE(QFile::exists(folder + "/Geometry/Body1.brep"));
    EXPECT_FALSE(QFile::exists(folder + "/Geometry/Gone.brep"));
    const QJsonObject copy = readProject(folder);
    EXPECT_EQ(copy.value("00"), doc.value("00"));
    EXPECT_EQ(copy.value("02_Mesh"), doc.value("02_Mesh"));
    EXPECT_EQ(copy.value("05_Result"), doc.value("05_Result"));
    EXPECT_EQ(copy.value("# Project name").toString(), "My");
    EXPECT_EQ(copy.value("project_name").toString(), "My");
    EXPECT_EQ(copy.value("00_Status").toString(), "05_Geometry");
    EXPECT_EQ(copy.value("01_Geometry").toObject().value("files").toArray(),
              QJsonArray{"Body1.brep"});
    EXPECT_EQ(copy.value("01_Geometry").toObject().value("domains").toArray(),
              QJsonArray{"Body1"});
    // The old project is as it was.
    EXPECT_EQ(readProject(old), doc);
}

TEST_F(ProjectCommandsTest, SaveAsWithoutAProjectWritesANewOne)
{
    p.cleanAll();
    ASSERT_TRUE(w.projectFolder().isEmpty());
    p.store().loadSolid("Body1", boxAt(0));
    prompt->fileAnswers.enqueue(dir.filePath("Fresh.vrix"));
    p.ui().action_Save_as->trigger();
    const QString folder = dir.filePath("Fresh");
    ASSERT_EQ(w.projectFolder(), folder) << prompt->texts().join('|').toStdString();
    const QJsonObject doc = readProject(folder);
    EXPECT_EQ(doc.value("00").toObject().value("current").toString(), "geometry");
    // Holding geometry, it is no untouched project that New would take over.
    EXPECT_EQ(doc.value("00").toObject().value("state").toString(), "pending");
    for (const char* section : {"02_Mesh", "03_Setup", "04_Solution", "05_Result"})
        EXPECT_TRUE(doc.value(section).isObject()) << section;
    EXPECT_TRUE(logText().contains("Source project dir not set or missing; skipping copy."));
}

TEST_F(ProjectCommandsTest, AboutAndPrint)
{
    p.ui().action_About->trigger();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Vrix");
    EXPECT_EQ(prompt->messages[0].text, "Vrix version: 1.0.0\n");

    // Without a report only the log can be printed; the log goes to the printer chosen.
    const QString pdf = dir.filePath("log.pdf");
    prompt->inputAnswers.enqueue(QStringLiteral("Log"));
    prompt->printAnswers.enqueue(pdf);
    p.ui().action_Print->trigger();
    EXPECT_EQ(prompt->printTitles, QStringList{"Print log"});
    ASSERT_EQ(prompt->itemRequests.size(), 1);
    EXPECT_EQ(prompt->itemRequests[0].title, "Print");
    EXPECT_EQ(prompt->itemRequests[0].items, QStringList{"Log"});
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // With a report both are offered; a cancelled print dialog prints nothing.
    QFile report(w.projectFolder() + "/Result/report.pdf");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.close();
    prompt->inputAnswers.enqueue(QStringLiteral("Log"));
    p.ui().action_Print->trigger();
    EXPECT_EQ(prompt->printTitles.size(), 2);
    EXPECT_EQ(prompt->itemRequests.last().items, (QStringList{"Log", "Report (PDF)"}));
    prompt->inputAnswers.enqueue(QVariant());
    p.ui().action_Print->trigger();
    EXPECT_EQ(prompt->printTitles.size(), 2);

    // The report opens with the desktop's viewer.
    vrix::test::RecordedDesktop desktop;
    prompt->inputAnswers.enqueue(QStringLiteral("Report (PDF)"));
    p.ui().action_Print->trigger();
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(report.fileName())});
}

TEST_F(ProjectCommandsTest, OpenRestoresTheMeshStageAndItsGate)
{
    // A conjugate case at the Mesh stage with its settings and figures, but no mesh yet.
    const QString project = dir.filePath("Pipe");
    QDir().mkpath(project);
    writeProject(project,
                 {{"00", QJsonObject{{"current", "mesh"}, {"state", "pending"},
                                     {"simulation_type", 2}}},
                  {"02_Mesh",
                   QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.0025},
                                                        {"num_core", 3},
                                                        {"cells_per_gap", 6},
                                                        {"curvature_angle_deg", 22.5}}},
                               {"mesh_stat", QJsonObject{{"node_count", 120},
                                                         {"cell_count", 80},
                                                         {"ortho_avg_pct", 97},
                                                         {"skewness_pct", 99}}}}}});
    p.openProjectFile(projectFilePath(project));
    EXPECT_TRUE(logText().contains(QString::fromUtf8(
        "[⚠️ Warning] constant/polyMesh directory not found: ") + project +
        "/Mesh/constant/polyMesh"));
    EXPECT_EQ(p.ui().progressBar_msh->value(), 0);
    EXPECT_EQ(status(), "Mesh stage: no polyMesh found. Generate mesh to proceed.");
    EXPECT_TRUE(p.ui().tabWidget->isTabEnabled(1));
    EXPECT_FALSE(p.ui().tabWidget->isTabEnabled(2));
    EXPECT_EQ(p.ui().tabWidget->currentIndex(), 1);
    EXPECT_EQ(p.ui().comboBox_simulationType->currentText(), "Conjugate heat transfer");
    EXPECT_EQ(p.simulationType(), 2);
    EXPECT_EQ(p.ui().lineEdit_gap->text(), "6");
    EXPECT_EQ(p.ui().lineEdit_curve->text(), "22.5");
    EXPECT_EQ(p.ui().lineEdit_cpumesh->text(), "3");
    EXPECT_EQ(p.ui().lineEdit_cellSize->text(), "2.5");  // millimetres
    EXPECT_EQ(p.ui().lineEdit_elementsMesh->text(), "80");

    // A project stored at the Solution stage opens on the Solution tab. Only a case that has
    // been run makes Result reachable and is resumed; the case To Solution wrote, never run,
    // opens as To Solution left it, and Save keeps the project at the Solution stage.
    QJsonObject doc = readProject(project);
    QJsonObject state = doc.value("00").toObject();
    state.insert("current", "solution");
    doc.insert("00", state);
    writeProject(project, doc);
    const auto touch = [&](const QString& file) {
        QDir().mkpath(QFileInfo(project + "/Solution/" + file).path());
        QFile f(project + "/Solution/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const struct {
        const char* name;
        QStringList files;
        bool ran;
    } cases[] = {
        {"never run", {"case.foam", "0/U", "system/controlDict"}, false},
        {"run", {"case.foam", "0/U", "log.simpleFoam", "residuals.csv", "100/U"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(project + "/Solution").removeRecursively();
        for (const QString& file : c.files)
            touch(file);
        p.openProjectFile(projectFilePath(project));
        EXPECT_EQ(p.ui().tabWidget->isTabEnabled(4), c.ran);
        EXPECT_EQ(p.ui().tabWidget->currentIndex(), 3);
        EXPECT_EQ(p.ui().pushButton_solStart->text(), c.ran ? "Resume" : "Run");
        EXPECT_EQ(p.ui().pushButton_solRestart->isEnabled(), c.ran);
        p.ui().action_Save->trigger();
        EXPECT_EQ(readProject(project)["00"].toObject()["current"].toString(),
                  c.ran ? "result" : "solution");
        writeProject(project, doc);
    }
}

TEST_F(ProjectCommandsTest, AnUnknownStageIsReportedAndEveryStoredSectionRestored)
{
    const QString project = dir.filePath("Duct");
    QDir().mkpath(project + "/Mesh/constant/polyMesh");
    writeProject(project,
                 {{"00", QJsonObject{{"current", "Solved"}, {"state", "done"}}},
                  {"02_Mesh", QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.004}}}}},
                  {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"steady", false}}}}},
                  {"04_Solution",
                   QJsonObject{{"monitoringPoints",
                                QJsonArray{QJsonObject{{"name", "Pnt1"},
                                                       {"coords", QJsonArray{0.06, 0.01, 0.01}},
                                                       {"variable", "Umag"}}}}}}});
    p.openProjectFile(projectFilePath(project));

    ASSERT_EQ(prompt->messages.size(), 2) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[0].title, "Project stage");
    EXPECT_EQ(prompt->messages[0].text,
              "The project file names the stage \"Solved\", which is not one of geometry, mesh, "
              "setup, solution and result. The project is opened at the solution stage, the "
              "furthest its sections hold.");
    EXPECT_EQ(prompt->messages[1].title, "Project Opened");
    EXPECT_TRUE(
        logText().contains(QString::fromUtf8("[⚠️ Warning] ") + prompt->messages[0].text))
        << logText().toStdString();
    EXPECT_TRUE(p.ui().tabWidget->isTabEnabled(3));
    EXPECT_FALSE(p.ui().tabWidget->isTabEnabled(4));
    EXPECT_EQ(p.ui().tabWidget->currentIndex(), 3);
    EXPECT_TRUE(p.ui().radioButton_setTransient->isChecked());
    ASSERT_EQ(p.ui().treeWidget_solution->topLevelItemCount(), 1);
    EXPECT_TRUE(p.ui().treeWidget_solution->topLevelItem(0)->text(0).startsWith("Pnt1 ("));
    // Its case has never been run: there is nothing to resume.
    EXPECT_EQ(p.ui().pushButton_solStart->text(), "Run");
}

// Numbers the fields cannot hold are told in one box when the project opens, each naming its
// section and key.
TEST_F(ProjectCommandsTest, OpenTellsOfTheNumbersItCouldNotTake)
{
    const QString project = dir.filePath("Duct");
    QDir().mkpath(project);
    writeProject(project,
                 {{"00", QJsonObject{{"current", "geometry"}, {"state", "idle"}}},
                  {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"iteration_number", 1e19},
                                                                     {"time_step", -1}}}}}});
    p.openProjectFile(projectFilePath(project));
    ASSERT_EQ(prompt->messages.size(), 2) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[0].title, "Project values");
    const QString text = prompt->messages[0].text;
    EXPECT_TRUE(text.contains("\n03_Setup / setup_set / iteration_number: 1e+19 is not a whole "
                              "number from 0 to 2147483647; 100 is used instead.\n03_Setup / "
                              "setup_set / time_step: -1 is not a number from 0 to 1e+300; 0.1 "
                              "is used instead.\n"))
        << text.toStdString();
    EXPECT_EQ(prompt->messages[1].title, "Project Opened");
    EXPECT_TRUE(logText().contains("iteration_number: 1e+19")) << logText().toStdString();
}

// An ignition record the case could not be given is named in the same box and not taken: a
// temperature no flame reaches and a box outside the mesh's domain.
TEST_F(ProjectCommandsTest, OpenNamesAnIgnitionRecordTheCaseCannotTake)
{
    const QString project = dir.filePath("Burner");
    QDir().mkpath(project + "/Mesh/constant/polyMesh");
    QFile points(project + "/Mesh/constant/polyMesh/points");
    ASSERT_TRUE(points.open(QIODevice::WriteOnly));
    points.write(
        "FoamFile { class vectorField; object points; }\n2\n(\n(0 0 0)\n(0.1 0.02 0.02)\n)\n");
    points.close();
    const QJsonObject ignition{{"enabled", true},
                               {"temperature", 1e6},
                               {"boxMin", QJsonArray{1, 1, 1}},
                               {"boxMax", QJsonArray{2, 2, 2}}};
    writeProject(project,
                 {{"00", QJsonObject{{"current", "geometry"}, {"state", "idle"}}},
                  {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"combustion_model", 1},
                                                                     {"mixture", true},
                                                                     {"ignition", ignition}}}}}});
    p.openProjectFile(projectFilePath(project));
    ASSERT_EQ(prompt->messages.size(), 2) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(prompt->messages[0].title, "Project values");
    const QString text = prompt->messages[0].text;
    EXPECT_TRUE(text.contains("\n03_Setup / setup_set / ignition: Ignition: the temperature "
                              "1e+06 K lies above 5000 K, which no flame reaches. The ignition "
                              "region is not taken.\n03_Setup / setup_set / ignition: Ignition: "
                              "the box from (1, 1, 1) to (2, 2, 2) m lies outside the domain, "
                              "which spans (0, 0, 0) to (0.1, 0.02, 0.02) m. The ignition region "
                              "is not taken.\n"))
        << text.toStdString();
    EXPECT_TRUE(logText().contains("1e+06 K lies above 5000 K")) << logText().toStdString();
}

// A boundary or environment number the open reset is what Save writes: the file no longer
// holds the number its setting could not take, so that no writer reading the file meets it.
TEST_F(ProjectCommandsTest, SaveWritesTheBoundaryNumbersTheOpenReset)
{
    const QString project = dir.filePath("Duct");
    QDir().mkpath(project);
    const QJsonObject fan{{"geometryName", "fan"}, {"interfaceType", "Fan"},
                          {"pressureRise", 1e308}};
    writeProject(project,
                 {{"00", QJsonObject{{"current", "setup"}, {"state", "pending"}}},
                  {"03_Setup",
                   QJsonObject{{"boundary_cond", QJsonObject{{"interfaces", QJsonArray{fan}}}},
                               {"environment", QJsonObject{{"TRef", -5}}}}}});
    p.openProjectFile(projectFilePath(project));
    ASSERT_EQ(w.projectFolder(), project);
    ASSERT_FALSE(prompt->messages.isEmpty());
    EXPECT_EQ(prompt->messages[0].title, "Project values");
    p.ui().action_Save->trigger();
    vrix::platform::waitForBackgroundWrites();

    QFile file(projectFilePath(project));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject setup = QJsonDocument::fromJson(file.readAll()).object()["03_Setup"].toObject();
    const QJsonArray interfaces = setup["boundary_cond"].toObject()["interfaces"].toArray();
    ASSERT_EQ(interfaces.size(), 1);
    EXPECT_EQ(interfaces[0].toObject()["pressureRise"].toDouble(), 0.0);
    EXPECT_GT(setup["environment"].toObject()["TRef"].toDouble(), 0.0);
}

// Save on a disk that has filled up says so, once, with the folder, whichever write met the
// full disk first; the project file stays as it was.
TEST_F(ProjectCommandsTest, SaveOnAFullDiskSaysTheDiskIsFull)
{
    vrix::test::SmallDisk disk(dir.filePath("disk"));
    if (!disk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error.toStdString() << ")";
    const QString project = dir.filePath("disk/Duct");
    QDir().mkpath(project);
    // Larger than the room the disk keeps, so that no rewrite of the file fits.
    writeProject(project, {{"00", QJsonObject{{"current", "geometry"}, {"state", "idle"}}},
                           {"padding", QString(256 * 1024, 'x')}});
    p.openProjectFile(projectFilePath(project));
    ASSERT_EQ(w.projectFolder(), project);
    p.store().loadSolid("Body1", boxAt(0));
    const QByteArray before = [&] {
        QFile f(projectFilePath(project));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(disk.shrinkTo(32 * 1024));
    prompt->messages.clear();
    p.ui().action_Save->trigger();
    vrix::platform::waitForBackgroundWrites();

    ASSERT_EQ(prompt->messages.size(), 1) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(prompt->messages[0].title, "Save Error");
    const QString text = prompt->messages[0].text;
    EXPECT_TRUE(QRegularExpression(
                    "^The project was not saved: the disk that holds it is full\\.\n\nFolder: " +
                    QRegularExpression::escape(project) +
                    "\nFree space: [0-9.]+ (bytes|KiB)\n\nThe project file stays as it was last "
                    "saved\\.")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(logText().contains("[ERR_DISK] The project was not saved")) << logText().toStdString();
    QFile f(projectFilePath(project));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A zone or surface the reader refuses, and the records of the setup section that go with a
// refused zone: neither the open nor leaving the project (closing the window, New, Open of
// another project) writes the file, so a project left without Save keeps its file byte for
// byte; the box names the records that go with the zone; Save writes what is shown and the log
// names each record it leaves out.
TEST_F(ProjectCommandsTest, OpenWritesNothingAndSaveLeavesOutWhatItRefused)
{
    const QString other = w.projectFolder();
    const QJsonObject z1{{"name", "z1"}, {"target_cell_size", 0.01}, {"px2", 1}, {"py2", 1},
                         {"pz2", 1}};
    const auto zone = [](QJsonObject z, const char* key, const QJsonValue& value) {
        z.insert(QLatin1String(key), value);
        return z;
    };
    const QJsonObject box{{"px2", 1}, {"py2", 1}, {"pz2", 1}};
    QJsonObject rotor = zone(zone(zone(box, "name", "z2"), "rotating", true), "refinement", false);
    rotor = zone(rotor, "py3", 1.7976931348623157e308);
    QJsonObject bed = zone(zone(zone(box, "name", "z3"), "porous", true), "refinement", false);
    bed = zone(bed, "px1", 1e39);
    const QJsonObject inlet{{"name", "inlet"}, {"size", 0.01}};
    const struct {
        const char* name;
        QJsonArray zones;
        QJsonArray surfaces;
        QJsonObject records;  // of the setup section
        QStringList leftOut;  // as the log names them
        QString told;         // in the "Project values" box
    } cases[] = {
        {"refused zone",
         {z1, zone(zone(z1, "name", "z2"), "target_cell_size", -1)},
         {inlet},
         {},
         {"02_Mesh / zones[1] (z2)"},
         "02_Mesh / zones[1] / target_cell_size: -1 is not a number from 0 to 1e+300; the zone "
         "is not restored.\n"},
        {"refused rotating zone",
         {z1, rotor},
         {inlet},
         {{"rotating_zones", QJsonObject{{"z2", QJsonObject{{"axis", "0 0 1"}, {"rpm", 100}}}}}},
         {"02_Mesh / zones[1] (z2)", "03_Setup / setup_set / rotating_zones / z2"},
         "02_Mesh / zones[1] / py3: 1.7976931348623157e+308 is beyond 3.4028234663852886e+38, "
         "the largest number this field holds; the zone is not restored, nor what goes with "
         "it: 03_Setup / setup_set / rotating_zones / z2.\n"},
        {"refused porous zone",
         {z1, bed},
         {inlet},
         {{"porous_zones", QJsonObject{{"z3", QJsonObject{{"ksiX", 2}, {"length", 1}}}}}},
         {"02_Mesh / zones[1] (z3)", "03_Setup / setup_set / porous_zones / z3"},
         "; the zone is not restored, nor what goes with it: 03_Setup / setup_set / "
         "porous_zones / z3.\n"},
        {"refused surface",
         {z1},
         {inlet, QJsonObject{{"name", "../up"}, {"size", 0.01}}},
         {},
         {"02_Mesh / surfaces[1] (../up)"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        QDir().mkpath(project + "/Mesh/constant/polyMesh");
        QJsonObject setupSet = c.records;
        setupSet.insert("steady", true);
        writeProject(project,
                     {{"00", QJsonObject{{"current", "setup"}, {"state", "pending"}}},
                      {"02_Mesh", QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.05},
                                                                       {"vendor_note", "kept"}}},
                                              {"zones", c.zones},
                                              {"surfaces", c.surfaces}}},
                      {"03_Setup", QJsonObject{{"setup_set", setupSet}}}});
        const auto closeWindow = [&] {
            w.show();
            ASSERT_TRUE(w.close());
        };
        const auto projectBytes = [&] {
            QFile f(projectFilePath(project));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Not even a file the program did not write itself is rewritten by leaving it.
        const QByteArray before = projectBytes();
        p.openProjectFile(projectFilePath(project));
        closeWindow();
        QTest::qWait(1100);  // a rewrite would stamp another second
        prompt->messages.clear();
        p.openProjectFile(projectFilePath(project));
        ASSERT_EQ(w.projectFolder(), project);
        QTest::qWait(20);
        closeWindow();  // without Save
        vrix::platform::waitForBackgroundWrites();
        {
            const QByteArray after = projectBytes();
            EXPECT_TRUE(after == before) << after.toStdString();
        }
        if (!c.told.isEmpty()) {
            ASSERT_FALSE(prompt->messages.isEmpty());
            EXPECT_EQ(prompt->messages[0].title, "Project values");
            EXPECT_TRUE(prompt->messages[0].text.contains(c.told))
                << prompt->messages[0].text.toStdString();
        }
        const std::function<void()> otherLeavings[] = {
            [&] { p.ui().action_New->trigger(); },
            [&] { p.openProjectFile(projectFilePath(other)); },
        };
        for (const auto& leave : otherLeavings) {
            p.openProjectFile(projectFilePath(project));
            leave();
            vrix::platform::waitForBackgroundWrites();
            EXPECT_TRUE(projectBytes() == before);
        }

        p.openProjectFile(projectFilePath(project));
        saveProject();
        const QJsonObject doc = readProject(project);
        const QJsonObject mesh = doc["02_Mesh"].toObject();
        const QJsonObject saved = doc["03_Setup"].toObject()["setup_set"].toObject();
        QStringList zones, surfaces;
        for (const QJsonValue& z : mesh["zones"].toArray())
            zones << z["name"].toString();
        for (const QJsonValue& s : mesh["surfaces"].toArray())
            surfaces << s["name"].toString();
        EXPECT_EQ(zones, QStringList{"z1"});
        EXPECT_EQ(surfaces, QStringList{"inlet"});
        // A key the program does not know stays.
        EXPECT_EQ(mesh["mesh_set"].toObject()["vendor_note"], QJsonValue("kept"));
        EXPECT_FALSE(saved["rotating_zones"].toObject().contains("z2"));
        EXPECT_FALSE(saved["porous_zones"].toObject().contains("z3"));
        expectLeftOutLogged(c.leftOut);

        // What Save wrote opens as it was shown, without a word about its values.
        prompt->messages.clear();
        p.openProjectFile(projectFilePath(project));
        for (const auto& m : prompt->messages)
            EXPECT_NE(m.title, "Project values") << m.text.toStdString();
    }
}

// The geometry section of a project the program wrote itself, edited so that the open cannot
// take all of it: a sketch point far out, a history whose digest no longer matches the model, a
// solid record the store does not read. Leaving the project without Save (File > Exit, New,
// Open of another project) leaves every file of its folder byte for byte; the box names
// each refused record and the history. Save names in the log what it leaves out and keeps the
// history as the file holds it, which matches the model again once the refused record is gone;
// a change of the geometry then writes a history of its own.
TEST_F(ProjectCommandsTest, GeometryTheOpenCouldNotTakeStaysOnDiskUntilSave)
{
    makeModel();
    p.store().addGeometry("Cad1", vrix::geometry::solidToOcct(boxAt(0.1)));
    p.ui().action_Save->trigger();
    const QString made = w.projectFolder();
    vrix::platform::waitForBackgroundWrites();
    const QJsonObject saved = readProject(made);
    const QJsonObject geometry = saved["01_Geometry"].toObject();
    ASSERT_TRUE(QFile::exists(made + "/Geometry/Cad1.brep"));
    ASSERT_TRUE(geometry["history"].toObject()["archive"].isObject());
    const QStringList ops = undoOperations();
    ASSERT_GE(ops.size(), 3);

    const auto withGeometry = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject g = geometry;
        edit(g);
        QJsonObject doc = saved;
        doc.insert("01_Geometry", g);
        return doc;
    };
    const auto append = [](QJsonObject& g, const char* key, const QJsonObject& record) {
        QJsonArray list = g[key].toArray();
        list.append(record);
        g.insert(key, list);
    };
    const QString history =
        "01_Geometry / history: Saved history does not match the geometry in this project file. "
        "Undo and Redo start from the geometry as opened; the saved history stays in the project "
        "file until the geometry is changed.";
    const struct {
        const char* name;
        QJsonObject document;
        QStringList told;     // lines of the "Project values" box
        QStringList leftOut;  // as Save names them in the log
        bool matchesAfterSave;
    } cases[] = {
        {"far point",
         withGeometry([&](QJsonObject& g) {
             append(g, "points",
                    {{"name", "Pnt1_far"}, {"visible", true}, {"x", 1e39}, {"y", 0}, {"z", 0}});
         }),
         {"01_Geometry / points[0] / x: 1e+39 is not a number from -1e+12 to 1e+12; the point is "
          "not restored.",
          history},
         {"01_Geometry / points[0] (Pnt1_far)"},
         true},
        {"unmatched history",
         withGeometry([](QJsonObject& g) {
             QJsonObject h = g["history"].toObject();
             h.insert("model_sha256", QString(64, '0'));
             g.insert("history", h);
         }),
         {history},
         {},
         false},
        {"unrestored solid",
         withGeometry([&](QJsonObject& g) {
             append(g, "solids",
                    {{"name", "Body9"}, {"type", "box"}, {"p1", QJsonArray{0, 0, 0}},
                     {"p2", QJsonArray{0.01, 0.01, 0.01}}});
         }),
         {"01_Geometry / solids (Body9): the record does not read as a solid; the solid is not "
          "restored.",
          history},
         {"01_Geometry / solids (Body9)"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        QDir().mkpath(project + "/Geometry");
        ASSERT_TRUE(QFile::copy(made + "/Geometry/Cad1.brep", project + "/Geometry/Cad1.brep"));
        writeProject(project, c.document);
        const QMap<QString, QByteArray> before = vrix::test::folderFiles(project);

        const std::function<void()> leavings[] = {
            [&] { exitWithoutSave(); },
            [&] { p.ui().action_New->trigger(); },
            [&] { p.openProjectFile(projectFilePath(made)); },
        };
        for (const auto& leave : leavings) {
            prompt->messages.clear();
            p.openProjectFile(projectFilePath(project));
            ASSERT_EQ(w.projectFolder(), project);
            const QString box = projectValuesBox();
            for (const QString& line : c.told)
                EXPECT_TRUE(box.contains("\n" + line + "\n")) << box.toStdString();
            leave();
            vrix::platform::waitForBackgroundWrites();
            EXPECT_TRUE(vrix::test::folderFiles(project) == before);
        }

        p.openProjectFile(projectFilePath(project));
        saveProject();
        expectLeftOutLogged(c.leftOut);
        const QJsonObject written = readProject(project)["01_Geometry"].toObject();
        EXPECT_EQ(written["points"], geometry["points"]);
        EXPECT_EQ(written["solids"], geometry["solids"]);
        // The history is kept as the file held it, digest and all, not emptied.
        EXPECT_EQ(written["history"], c.document["01_Geometry"].toObject()["history"]);

        prompt->messages.clear();
        p.openProjectFile(projectFilePath(project));
        if (c.matchesAfterSave) {
            EXPECT_TRUE(projectValuesBox().isEmpty()) << projectValuesBox().toStdString();
            EXPECT_EQ(undoOperations(), ops);
        } else {
            EXPECT_TRUE(projectValuesBox().contains(history)) << projectValuesBox().toStdString();
        }

        // A change of the geometry is written when the project is left, with its own history.
        p.activeGeometryTool() = vrix::geostage::ToolBox;
        p.store().loadSolid("Body5", boxAt(0.3));
        exitWithoutSave();
        prompt->messages.clear();
        p.openProjectFile(projectFilePath(project));
        EXPECT_TRUE(projectValuesBox().isEmpty()) << projectValuesBox().toStdString();
        EXPECT_TRUE(p.store().solidMap().contains("Body5"));
        EXPECT_FALSE(p.undoStack().isEmpty());
    }
}

// A project folder copied or renamed keeps the name of its file: Open, every reader and writer
// take the file that was opened. Left without Save the folder stays byte for byte; a change
// saved is in that file when it is opened again, with the rotating zone the file held, and no
// second project file appears beside it.
TEST_F(ProjectCommandsTest, ARenamedProjectFolderKeepsItsFile)
{
    makeModel();
    p.ui().action_Save->trigger();
    const QString made = w.projectFolder();
    vrix::platform::waitForBackgroundWrites();
    QJsonObject doc = readProject(made);
    doc.insert("02_Mesh",
               QJsonObject{{"zones", QJsonArray{QJsonObject{{"name", "rotor"},
                                                            {"rotating", true},
                                                            {"refinement", false},
                                                            {"px2", 0.01},
                                                            {"py2", 0.01},
                                                            {"pz2", 0.01}}}}});
    const struct {
        const char* folder;
        QString file;
    } cases[] = {
        // Copied under another name with the file it was made with.
        {"Kühler Lüfter.v3 alt", QFileInfo(projectFilePath(made)).fileName()},
        // Renamed together with its file.
        {"Rotor v2.Ärger ö", QString::fromUtf8("rotor v2.vrix")},
    };
    for (const auto& c : cases) {
        const QString renamed = dir.filePath(QString::fromUtf8(c.folder));
        SCOPED_TRACE(renamed.toStdString());
        const QString file = renamed + "/" + c.file;
        const auto projectFiles = [&] { return QDir(renamed).entryList({"*.vrix"}, QDir::Files); };
        QDir().mkpath(renamed + "/Geometry");
        ASSERT_TRUE(writeJsonObjectFile(file, doc));
        const QMap<QString, QByteArray> before = vrix::test::folderFiles(renamed);

        p.openProjectFile(file);
        ASSERT_EQ(w.projectFolder(), renamed);
        EXPECT_EQ(readMeshZone(renamed, "rotor").value_or(mshZone{}).name, "rotor");
        exitWithoutSave();
        EXPECT_TRUE(vrix::test::folderFiles(renamed) == before);

        p.openProjectFile(file);
        p.activeGeometryTool() = vrix::geostage::ToolBox;
        p.store().loadSolid("Body5", boxAt(0.3));
        saveProject();
        exitWithoutSave();
        EXPECT_EQ(projectFiles(), QStringList{c.file});

        p.openProjectFile(file);
        EXPECT_TRUE(p.store().solidMap().contains("Body5"));
        QJsonObject reread;
        ASSERT_TRUE(readJsonObjectFile(file, reread));
        EXPECT_EQ(reread["02_Mesh"].toObject()["zones"], doc["02_Mesh"].toObject()["zones"]);
        EXPECT_EQ(projectFiles(), QStringList{c.file});
    }
}

// Operating Conditions of a heated project: buoyancy ticked with a reference temperature and
// gravity typed, applied and saved; opened again, buoyancy unticked, applied and saved, the
// file still holds the temperature and gravity, and ticking buoyancy again shows them, in the
// same session and after the next open. Keys of the setup and environment records that the
// program does not know stay through the saves.
TEST_F(ProjectCommandsTest, OperatingConditionsKeepTheirValuesWhileBuoyancyIsOff)
{
    const QString project = dir.filePath("Heated");
    QDir().mkpath(project + "/Mesh/constant/polyMesh");
    writeProject(project,
                 {{"00", QJsonObject{{"current", "setup"}, {"state", "pending"}}},
                  {"03_Setup",
                   QJsonObject{{"setup_set", QJsonObject{{"steady", true},
                                                         {"heat_transfer", true},
                                                         {"vendor_note", "kept"}}},
                               {"environment", QJsonObject{{"pRefAbs", 101325},
                                                           {"vendor_note", "kept"}}}}}});
    // Operating Conditions: the temperature and gravity it shows when it opens; then buoyancy
    // set as given, `typed` (when given) typed into those fields, and Apply or Cancel.
    const QStringList fields{"lineEdit_TRef", "lineEdit_gx", "lineEdit_gy", "lineEdit_gz"};
    const auto operatingConditions = [&](bool buoyancy, const QStringList& typed, bool apply) {
        QStringList shown;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            for (const QString& field : fields)
                shown << dialog->findChild<QLineEdit*>(field)->text();
            dialog->findChild<QCheckBox*>("checkBox_buoyancy")->setChecked(buoyancy);
            for (qsizetype i = 0; i < typed.size(); ++i) {
                QLineEdit* edit = dialog->findChild<QLineEdit*>(fields[i]);
                ASSERT_TRUE(edit->isEnabled());
                edit->selectAll();
                QTest::keyClicks(edit, typed[i]);
            }
            if (apply)
                dialog->findChild<QPushButton*>("pushButton")->click();
            else
                qobject_cast<QDialog*>(dialog)->reject();
        });
        p.ui().actionEnvironment->trigger();
        return shown;
    };
    const auto saved = [&] {
        saveProject();
        return readProject(project)["03_Setup"].toObject();
    };
    const QStringList typed{"300", "0", "-9.81", "0"};

    p.openProjectFile(projectFilePath(project));
    operatingConditions(true, typed, true);
    QJsonObject environment = saved()["environment"].toObject();
    EXPECT_TRUE(environment["buoyancy"].toBool());
    EXPECT_EQ(environment["TRef"].toDouble(), 300);
    EXPECT_EQ(environment["g"].toArray(), (QJsonArray{0, -9.81, 0}));

    p.openProjectFile(projectFilePath(project));
    EXPECT_EQ(operatingConditions(false, {}, true), typed);
    const QJsonObject setup = saved();
    environment = setup["environment"].toObject();
    EXPECT_FALSE(environment["buoyancy"].toBool(true));
    EXPECT_EQ(environment["TRef"].toDouble(), 300);
    EXPECT_EQ(environment["g"].toArray(), (QJsonArray{0, -9.81, 0}));
    EXPECT_EQ(environment["vendor_note"], QJsonValue("kept"));
    EXPECT_EQ(setup["setup_set"].toObject()["vendor_note"], QJsonValue("kept"));

    EXPECT_EQ(operatingConditions(true, {}, false), typed);
    p.openProjectFile(projectFilePath(project));
    EXPECT_EQ(operatingConditions(true, {}, false), typed);
}
