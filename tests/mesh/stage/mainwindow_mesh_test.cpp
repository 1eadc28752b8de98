// The Mesh panel of the main window under Xvfb.
#include "base/units.h"
#include "app/mainwindow.h"
#include "meshstageprobe.h"
#include "mesh/stage/meshqualityhistogram.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/workflow/mesh.h"
#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

class MeshPanel : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    MeshStageProbe p{w};
    Ui::MainWindow& ui = p.ui();

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        prompt->messages.clear();
        ui.tabWidget->setTabEnabled(1, true);
        ui.tabWidget->setCurrentIndex(1);
    }
    void TearDown() override
    {
        setUnitSystem(0);
        setSmallLengthUnits(true);
    }
};

}  // namespace

TEST_F(MeshPanel, GenerateChecksTheCellSizeAndCores)
{
    // The controller alone: no run of the meshing workflow behind the requests.
    QObject::disconnect(&w, &MainWindow::meshSetToMesh, p.mesh(), nullptr);
    QObject::disconnect(&w, &MainWindow::stopToMesh, p.mesh(), nullptr);
    QSignalSpy runs(&w, &MainWindow::meshSetToMesh);
    for (const char* bad : {"0", "abc", "inf"}) {
        prompt->messages.clear();
        ui.lineEdit_cellSize->setText(bad);
        ui.pushButton_mshGenerate->click();
        ASSERT_EQ(prompt->messages.size(), 1) << bad;
        EXPECT_EQ(prompt->messages[0].title, "Mesh size");
        // The refusal names the field, with its unit.
        EXPECT_TRUE(prompt->messages[0].text.startsWith(
            "Enter a finite positive number in the field \"Cell size, "))
            << prompt->messages[0].text.toStdString();
    }
    EXPECT_EQ(runs.count(), 0);

    ui.lineEdit_cellSize->setText(" 0.05 ");
    ui.lineEdit_cpumesh->setText("x");
    ui.pushButton_mshGenerate->click();
    ASSERT_EQ(runs.count(), 1);
    EXPECT_EQ(runs[0][1].toInt(), 1);
    EXPECT_EQ(ui.lineEdit_cpumesh->text(), "1");
    EXPECT_EQ(ui.pushButton_mshGenerate->text(), "Break");
    EXPECT_TRUE(p.running());

    // The second press is a Break; Next while the run goes waits for it.
    QSignalSpy stops(&w, &MainWindow::stopToMesh);
    ui.pushButton_mshGenerate->click();
    EXPECT_EQ(stops.count(), 1);
    prompt->messages.clear();
    ui.pushButton_mshNext->setEnabled(true);
    ui.pushButton_mshNext->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Mesh");
    EXPECT_EQ(prompt->messages[0].text,
              "Wait for mesh generation to finish or cancel it before continuing to Setup.");
    emit p.mesh()->meshFinished(false);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(ui.pushButton_mshGenerate->text(), "Generate");

    // More cores than the machine has run with what it has.
    ui.lineEdit_cpumesh->setText(QString::number(QThread::idealThreadCount() + 5));
    ui.pushButton_mshGenerate->click();
    ASSERT_EQ(runs.count(), 2);
    EXPECT_EQ(runs[1][1].toInt(), std::max(1, QThread::idealThreadCount()));
    emit p.mesh()->meshFinished(true);
}

TEST_F(MeshPanel, FieldsValidateAndFollowTheUnit)
{
    // Validators: no exponent in the cell size, no zero cores.
    int pos = 0;
    QString text = "1e3";
    EXPECT_NE(ui.lineEdit_cellSize->validator()->validate(text, pos), QValidator::Acceptable);
    text = "0";
    EXPECT_NE(ui.lineEdit_cpumesh->validator()->validate(text, pos), QValidator::Acceptable);

    // Curvature 0.3 is refused, 60 accepted; blanks switch both controls off.
    ui.lineEdit_gap->setText("4");
    ui.lineEdit_curve->setText("0.3");
    EXPECT_FALSE(p.applyRefinement());
    ui.lineEdit_curve->setText("60");
    EXPECT_TRUE(p.applyRefinement());
    EXPECT_EQ(p.mesh()->curvatureAngleDeg, 60.0);
    ui.lineEdit_gap->clear();
    ui.lineEdit_curve->clear();
    EXPECT_TRUE(p.applyRefinement());

    // Metres to millimetres and back.
    setSmallLengthUnits(false);
    p.updateCellSizeUnits();
    ui.lineEdit_cellSize->setText("0.05");
    setSmallLengthUnits(true);
    p.updateCellSizeUnits();
    EXPECT_EQ(ui.lineEdit_cellSize->text(), "50");
    EXPECT_EQ(ui.label_mesh_cell_size->text(), "Cell size, mm");
    setSmallLengthUnits(false);
    p.updateCellSizeUnits();
    EXPECT_EQ(ui.lineEdit_cellSize->text(), "0.05");

    // No geometry: no estimate.
    EXPECT_EQ(ui.label_cells_number->text(), "Approx. cells: —");

    // The skewness button switches the histogram.
    ui.radioButton_skew->setChecked(true);
    EXPECT_TRUE(p.histogram()->skewness());
    ui.radioButton_ortho->setChecked(true);
    EXPECT_FALSE(p.histogram()->skewness());
}

TEST_F(MeshPanel, NextNeedsThePolyMeshAndRecordsTheMesh)
{
    const QString project = p.projectDir();
    ASSERT_FALSE(project.isEmpty());
    const QString polyMesh = project + "/Mesh/constant/polyMesh";
    QDir(polyMesh).removeRecursively();
    ui.pushButton_mshNext->setEnabled(true);
    ui.tabWidget->setTabEnabled(2, false);
    prompt->messages.clear();
    ui.pushButton_mshNext->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Mesh not found");
    EXPECT_EQ(prompt->messages[0].text, "Expected folder not found:\n" + polyMesh);
    EXPECT_FALSE(ui.tabWidget->isTabEnabled(2));
    prompt->messages.clear();

    ASSERT_TRUE(QDir().mkpath(polyMesh));
    QDir().mkpath(project + "/Result");
    p.stats(1200, 1000, 97, 88);
    QSignalSpy shown(&w, &MainWindow::meshToMeshWin);
    ui.pushButton_mshNext->click();
    for (const auto& m : prompt->messages)
        ADD_FAILURE() << m.title.toStdString() << ": " << m.text.toStdString();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), project + "/Mesh");
    EXPECT_TRUE(ui.tabWidget->isTabEnabled(2));
    EXPECT_EQ(ui.tabWidget->currentIndex(), 2);
    QFile report(project + "/Result/report.json");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonObject mesh = QJsonDocument::fromJson(report.readAll()).object().value("mesh").toObject();
    EXPECT_EQ(mesh.value("nodes").toInt(), 1200);
    EXPECT_EQ(mesh.value("cells").toInt(), 1000);
    EXPECT_EQ(mesh.value("orthogonalityPct").toInt(), 97);
    EXPECT_EQ(mesh.value("skewnessPct").toInt(), 88);
}

// A run that failed or was stopped may leave a polyMesh folder behind (the background block, a
// mesh cut short); To Setup refuses it with the reason and changes nothing, until a run ends well.
TEST_F(MeshPanel, NextRefusesWhatAFailedOrStoppedRunLeft)
{
    QObject::disconnect(&w, &MainWindow::meshSetToMesh, p.mesh(), nullptr);
    QObject::disconnect(&w, &MainWindow::stopToMesh, p.mesh(), nullptr);
    const QString project = p.projectDir();
    ASSERT_TRUE(QDir().mkpath(project + "/Mesh/constant/polyMesh"));
    const auto projectBytes = [&] {
        QFile f(projectFilePath(project));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char* name;
        bool stop;
        int cells;  // what the run had counted before it ended
        const char* reason;
        const char* status;
    } cases[] = {
        {"failed", false, 0, "The last mesh generation failed.",
         "Mesh generation failed. See the log, then change the settings and generate again."},
        {"stopped", true, 804898, "The last mesh generation was stopped before it finished.",
         "Mesh generation was stopped. Generate the mesh again to continue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.lineEdit_cellSize->setText("0.05");
        ui.pushButton_mshGenerate->click();
        ASSERT_TRUE(p.running());
        p.stats(c.cells, c.cells, 0, 0);
        if (c.stop)
            ui.pushButton_mshGenerate->click();  // Break
        emit p.mesh()->meshFinished(false);
        EXPECT_EQ(ui.statusBar->currentMessage(), c.status);
        prompt->messages.clear();
        const QByteArray before = projectBytes();
        ASSERT_FALSE(before.isEmpty());
        ui.pushButton_mshNext->setEnabled(true);
        ui.pushButton_mshNext->click();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Mesh");
        EXPECT_EQ(prompt->messages[0].text,
                  QString(c.reason) + " Generate the mesh before continuing to Setup.");
        EXPECT_FALSE(ui.tabWidget->isTabEnabled(2));
        EXPECT_EQ(ui.tabWidget->currentIndex(), 1);
        EXPECT_FALSE(QFile::exists(project + "/Result/report.json"));
        EXPECT_EQ(projectBytes(), before);
    }

    // The next run that ends well is taken, and the status bar tells of it, not of the last.
    ui.pushButton_mshGenerate->click();
    EXPECT_EQ(ui.statusBar->currentMessage(), "Generating the mesh...");
    p.stats(1200, 1000, 97, 88);
    emit p.mesh()->meshFinished(true);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Mesh generated. Click To Setup to proceed.");
    prompt->messages.clear();
    ui.pushButton_mshNext->click();
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_TRUE(ui.tabWidget->isTabEnabled(2));
}

// A stage change is written on the background writer, from the document it queued last; the
// Mesh workflow writes the same file between two of them. Whichever writes last, its key is in
// the file afterwards: no queued copy is written over a newer one.
TEST_F(MeshPanel, StageChangesKeepWhatTheMeshWorkflowWroteBetweenThem)
{
    Mesh& mesh = *p.mesh();
    mshSurface inlet;
    inlet.name = "inlet";
    inlet.size = 0.01;
    mshZone box;
    box.name = "box1";
    box.target_cell_size = 0.02;
    box.px2 = box.py2 = box.pz2 = box.xmax = box.ymax = box.zmax = 1.0f;
    const struct {
        const char* writer;
        std::function<void()> write;
        std::function<bool(const QJsonObject&)> kept;
    } cases[] = {
        {"surface settings applied", [&] { mesh.setSurfaceRefinements({inlet}); },
         [](const QJsonObject& m) { return m["surfaces"].toArray().size() == 1; }},
        {"automatic refinement saved",
         [&] {
             mesh.setAutomaticRefinement(9, 20.0);
             ASSERT_TRUE(mesh.saveAutomaticRefinementSettings());
         },
         [](const QJsonObject& m) { return m["mesh_set"].toObject()["cells_per_gap"] == 9; }},
        {"mesh settings of a run",
         [&] {
             mesh.setRefinementBoxes({box});
             ASSERT_TRUE(QMetaObject::invokeMethod(&mesh, "writeMeshSettings"));
         },
         [](const QJsonObject& m) { return m["zones"].toArray().size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        p.manageTabs("mesh");
        c.write();
        p.manageTabs("mesh");
        vrix::platform::waitForBackgroundWrites();
        QFile file(projectFilePath(w.projectFolder()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_TRUE(c.kept(doc["02_Mesh"].toObject()));
        EXPECT_EQ(doc["00"].toObject()["current"], "mesh");
        mesh.resetState();
        mesh.setPath(w.projectFolder());
    }
}
