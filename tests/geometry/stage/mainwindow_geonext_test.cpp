// The simulation type and Next in the window: the refusals with their texts, and a new user's
// road from a STEP file to the Mesh tab with the published surfaces checked by OpenFOAM.
#include "geometry/kernel/solid.h"
#include "platform/backgroundwrites.h"
#include "platform/openfoam.h"
#include "project/projectfiles.h"
#include "stagefixture.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Builds a cube of edge `size` with its low corner at (x0, 0, 0). The check is an EXPECT because
// gtest's ASSERT macros return nothing and so do not compile in a function that returns a value.
vrix::geometry::Solid boxAt(double x0, double size)
{
    vrix::geometry::Solid solid;
    EXPECT_TRUE(vrix::geometry::boxFromCorners({x0, 0, 0}, {x0 + size, size, size}, solid));
    return solid;
}

QJsonObject readJson(const QString& path)
{
    // A file that cannot be opened, is not JSON or holds an array at its root gives an empty
    // object. The callers' lookups then yield defaults, so their comparisons fail instead of
    // crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so a leftover dot file would show up in a comparison with the
    // expected list. The iterator promises no order, hence the sort below.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class GeoNextTest : public GeoStageTest {
protected:
    // A member is constructed before SetUp() runs, so the boxes shown while the window starts
    // already reach this scripted prompt.
    vrix::test::ScopedPrompt prompt;

    void SetUp() override
    {
        GeoStageTest::SetUp();
        prompt->messages.clear();  // the first start's "Project Created"
    }

    void next() { click(ui.pushButton_geoNext); }
    // Gives the text, not the title, of the newest box, and an empty string when there was none,
    // because last() must not be called on an empty list.
    QString lastBox() { return prompt->messages.isEmpty() ? QString() : prompt->messages.last().text; }
};

}  // namespace

// The steps build on each other: no body, one body, two touching bodies, then no project. Moving a
// step changes which refusal is reached.
TEST_F(GeoNextTest, RefusalsNameWhatIsMissing)
{
    const QString project = p.projectFolder();
    ASSERT_FALSE(project.isEmpty());

    next();
    // A refusal has two texts, one in the status bar and another in a box, and both are checked.
    EXPECT_EQ(p.status(), "No volume geometry found. Please create a closed volume before proceeding.");
    EXPECT_EQ(lastBox(), "Cannot proceed to Mesh step - no volume geometry found.");

    p.store().loadSolid("Body1", boxAt(0, 0.01));
    ui.comboBox_simulationType->setCurrentText("Conjugate heat transfer");
    EXPECT_EQ(p.simulationType(), 2);
    next();
    EXPECT_EQ(p.status(), "Conjugated heat transfer requires at least two closed volumes.");
    EXPECT_TRUE(lastBox().contains("the geometry contains 1 closed volumes.")) << lastBox().toStdString();

    // Two touching bodies need the conjugate type; with it, Next passes.
    ui.comboBox_simulationType->setCurrentText("Fluid");
    // The second cube starts at x = 0.01, where the first ends, so they share one face of 0.01 x
    // 0.01. The single interface and its area of 1e-4 in the report below come from this.
    p.store().loadSolid("Body2", boxAt(0.01, 0.01));
    next();
    EXPECT_EQ(p.status(), "Multiple volume domains require Conjugated heat transfer.");
    EXPECT_TRUE(lastBox().startsWith("Cannot proceed to Mesh step - more than one volume region"));
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);

    // Choosing the chosen type again leaves the project file alone.
    ui.comboBox_simulationType->setCurrentText("Conjugate heat transfer");
    // A write still pending from the type change could land between the two reads and look like a
    // change made by the repeated choice.
    vrix::platform::waitForBackgroundWrites();
    QFile file(projectFilePath(project));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Setting the combo box to the text it already shows emits nothing, so the signal is emitted
    // by hand to reach the handler.
    emit ui.comboBox_simulationType->currentTextChanged("Conjugate heat transfer");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // The earlier refusals are still in the list, so a Next without a box is shown by an unchanged
    // count, not by an empty list.
    const qsizetype boxes = prompt->messages.size();
    next();
    EXPECT_EQ(prompt->messages.size(), boxes) << lastBox().toStdString();
    EXPECT_EQ(ui.tabWidget->currentIndex(), 1);
    const QJsonObject report = readJson(project + "/Result/report.json");
    const QJsonObject geometry = report.value("geometry").toObject();
    EXPECT_TRUE(geometry.value("cht").toBool());
    EXPECT_EQ(geometry.value("domains").toArray().size(), 2);
    EXPECT_EQ(geometry.value("interface_count").toInt(), 1);
    EXPECT_NEAR(geometry.value("interface_area").toDouble(), 1e-4, 1e-9);

    // Without a project nothing is prepared.
    p.setProjectFolder(QString());
    next();
    EXPECT_EQ(prompt->messages.last().title, "Geometry export");
    EXPECT_EQ(lastBox(), "Create or open a project before proceeding to Mesh.");
}

// A new user's road: a STEP file imported through the menu, Next, and the Mesh tab.
TEST_F(GeoNextTest, StepFileToTheMeshTab)
{
    const QString screw = vrix::test::occtDataDir() + "/step/screw.step";
    if (vrix::test::occtDataDir().isEmpty() || !QFile::exists(screw))
        GTEST_SKIP() << "occt-misc sample files are not installed";
    const QString project = p.projectFolder();
    // The answer has to be queued before the menu action runs, because the file question is asked
    // during the trigger.
    prompt->fileAnswers.enqueue(screw);
    ui.actionGeometry->trigger();
    ASSERT_TRUE(p.store().shapeMap().contains("Body1"));

    next();
    // SetUp() emptied the list, so a box found here was raised by the import or by Next.
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    EXPECT_EQ(p.status(), "👉 Hint: Geometry exported to Mesh.");
    EXPECT_EQ(ui.tabWidget->currentIndex(), 1);
    EXPECT_TRUE(ui.tabWidget->isTabEnabled(1));
    EXPECT_EQ(p.activeTool(), 200);

    const QString surfaces = project + "/Mesh/constant/triSurface";
    // The whole list is compared, so an extra or leftover file fails as much as a missing one.
    EXPECT_EQ(filesBelow(surfaces), (QStringList{"add/closed_geometry.stl", "closed_geometry.stl",
                                                 "domains.json", "wall.stl"}));
    EXPECT_TRUE(QDir(project).entryList({".native-simulation-*"},
                                        QDir::AllEntries | QDir::Hidden).isEmpty());
    const QJsonObject status = readJson(projectFilePath(project)).value("00").toObject();
    EXPECT_EQ(status.value("current").toString(), "mesh");
    EXPECT_EQ(status.value("state").toString(), "pending");
    const QJsonObject geometry =
        readJson(project + "/Result/report.json").value("geometry").toObject();
    // The whole object is compared: with one body the report holds just these four counts, without
    // the conjugate keys such as `cht` that two bodies produce.
    EXPECT_EQ(geometry, (QJsonObject{{"vertices", 14}, {"edges", 22}, {"faces", 10}, {"solids", 1}}));
    EXPECT_FALSE(ui.lineEdit_cellSize->text().isEmpty());

    // The published closed surface passes OpenFOAM's own surface check (on a copy).
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    // The skip stands after the export checks, so those have already run on a machine without
    // OpenFOAM.
    if (!install.isValid() || !install.hasExecutable("surfaceCheck"))
        GTEST_SKIP() << "surfaceCheck is not installed";
    QTemporaryDir work;
    const QString copy = work.filePath("closed_geometry.stl");
    ASSERT_TRUE(QFile::copy(surfaces + "/closed_geometry.stl", copy));
    QProcess check;
    check.setProcessEnvironment(install.environment());
    // Whatever the tool writes to its working directory stays out of the project and is removed
    // together with `work`.
    check.setWorkingDirectory(work.path());
    // Both output channels are joined, so the text searches below also see what the tool prints as
    // errors.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(install.executable("surfaceCheck"), {copy});
    ASSERT_TRUE(check.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Surface is closed")) << output.toStdString();
    EXPECT_FALSE(output.contains("***")) << output.toStdString();
}
