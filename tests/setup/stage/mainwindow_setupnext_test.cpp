// To Solution in the main window: the run-settings check, the core rule, the stops and what a
// finished step leaves on disk, in the project file and in the window.
#include "setup/stage/setupstagetesting.h"
#include "setup/stage/setupviewfixture.h"

#include "platform/openfoam.h"
#include "setup/model/foamcases.h"
#include "setup/stage/completionrules.h"
#include "setup/stage/setupwindow.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <vtkActor.h>
#include <vtkProperty.h>

using namespace vrix::test;

namespace {

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next().mid(folder.size());
    entries.sort();
    return entries;
}

// A box-in-box project with inlet Velocity (1, 0, 0), outlet Pressure and the wall applied
// through the tree and the dialogs, run settings for 3 steps.
class ToSolution : public ::testing::Test {
protected:
    SetupWindow s;
    SetupStageProbe& p = s.p;
    Ui::MainWindow& ui = s.ui;
    QString project;

    void SetUp() override
    {
        if (!s.meshBoxInBox())
            GTEST_SKIP() << "OpenFOAM tools not installed";
        project = s.w.projectFolder();
        s.applyInlet("inlet");
        s.applyOutlet("outlet");
        s.applyWall("wall");
        s.shortRun();
        p.threads() = [] { return 4; };
        s.prompt->messages.clear();
    }
};

}  // namespace

TEST(RunSettingsField, WholeAndFiniteNumbers)
{
    const struct {
        const char* text;
        bool whole;
        bool passes;
    } cases[] = {
        {"3", true, true},      {" 12 ", true, true}, {"0", true, false},   {"-3", true, false},
        {"1.5", true, false},   {"abc", true, false}, {"", true, false},    {"0.01", false, true},
        {"1e-3", false, true},  {"inf", false, false}, {"nan", false, false}, {"0", false, false},
        {"-1", false, false},   {"x", false, false},
    };
    for (const auto& c : cases) {
        const QString message = positiveFieldMessage(c.text, "Pseudo steps", c.whole);
        EXPECT_EQ(message.isEmpty(), c.passes) << c.text << " whole " << c.whole;
        if (!c.passes)
            EXPECT_EQ(message, c.whole ? "Pseudo steps must be a positive whole number."
                                       : "Pseudo steps must be a finite number greater than zero.")
                << c.text;
    }
}

TEST(CoreCountRule, MachineAndMeshSize)
{
    const struct {
        int threads, requested;
        long long cells;
        int cores, suggested;
        bool excessive;
    } cases[] = {
        {8, 16, 250000, 7, 2, true}, {4, 8, 0, 3, 0, false},    {2, 8, 0, 1, 0, false},
        {1, 4, 0, 1, 0, false},      {8, 2, 100000, 2, 1, true}, {8, 0, 0, 1, 0, false},
        {0, 1, 5000, 1, 1, false},
    };
    for (const auto& c : cases) {
        const CoreCountDecision d = decideCoreCount(c.threads, c.requested, c.cells);
        EXPECT_EQ(d.cores, c.cores) << c.threads << " " << c.requested << " " << c.cells;
        EXPECT_EQ(d.suggestedMax, c.suggested) << c.cells;
        EXPECT_EQ(d.excessive, c.excessive) << c.requested << " " << c.cells;
        EXPECT_GE(d.requested, 1);
    }
}

TEST(ToSolutionChecks, BadRunSettingsStopWithOneLineEachAndFocusTheFirst)
{
    SetupWindow s;
    const struct {
        const char* iterations;
        const char* cores;
        QStringList lines;
    } cases[] = {
        {"0", "1", {"Iterations must be a positive whole number."}},
        {"-3", "1", {"Iterations must be a positive whole number."}},
        {"1.5", "1", {"Iterations must be a positive whole number."}},
        {"abc", "1", {"Iterations must be a positive whole number."}},
        {"", "1", {"Iterations must be a positive whole number."}},
        {"5", "x", {"CPU count must be a positive whole number."}},
        {"", "0",
         {"Iterations must be a positive whole number.", "CPU count must be a positive whole number."}},
    };
    // A steady run: the disabled time step holds nonsense that is never checked.
    s.ui.lineEdit_timestep->setText("abc");
    ASSERT_FALSE(s.ui.lineEdit_timestep->isEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iterations);
        s.prompt->messages.clear();
        s.ui.lineEdit_maxIterations->setText(c.iterations);
        s.ui.lineEdit_numCore->setText(c.cores);
        s.ui.lineEdit_interval->setText("1");
        s.toSolution();
        ASSERT_EQ(s.prompt->messages.size(), 1);
        EXPECT_EQ(s.prompt->messages[0].title, "Setup check failed");
        EXPECT_EQ(s.prompt->messages[0].text, c.lines.join('\n'));
        QLineEdit* first = QString(c.iterations) == "5" ? s.ui.lineEdit_numCore
                                                        : s.ui.lineEdit_maxIterations;
        EXPECT_EQ(s.w.focusWidget(), first);
        EXPECT_EQ(first->selectedText(), first->text());
    }
    // A transient run names the fields as they read then.
    s.ui.radioButton_setTransient->click();
    s.prompt->messages.clear();
    s.ui.lineEdit_maxIterations->setText("5");
    s.ui.lineEdit_timestep->setText("inf");
    s.ui.lineEdit_numCore->setText("1");
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1);
    EXPECT_EQ(s.prompt->messages[0].text,
              s.ui.label_timestep->text() + " must be a finite number greater than zero.");
    EXPECT_EQ(s.w.focusWidget(), s.ui.lineEdit_timestep);
    EXPECT_EQ(s.ui.tabWidget->currentIndex(), 0);
    EXPECT_FALSE(QFileInfo::exists(s.w.projectFolder() + "/Setup/system"));
}

TEST(ToSolutionChecks, WithoutAProjectNothingIsWritten)
{
    SetupWindow s;
    s.p.projectDir().clear();
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1);
    EXPECT_EQ(s.prompt->messages[0].title, "Setup check failed");
    EXPECT_EQ(s.prompt->messages[0].text, "Open or save a project before proceeding to Solution.");
}

TEST_F(ToSolution, FailedSetupCheckLogsAndStops)
{
    // The inlet gone: the case has no inflow.
    p.setup().setInlets({});
    s.toSolution();
    EXPECT_FALSE(s.prompt->messages.isEmpty());
    EXPECT_EQ(s.logLines("ERR007").size(), 1);
    EXPECT_TRUE(s.logLines("ERR007")[0].contains(
        "Setup check failed: review the reported settings or boundary conditions."));
    EXPECT_FALSE(QFileInfo::exists(project + "/Solution/case.foam"));
}

TEST_F(ToSolution, WritesTheCaseStoresTheSectionAndOpensSolution)
{
    p.threads() = [] { return 8; };
    ui.lineEdit_numCore->setText("16");
    p.cells() = 250000;
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(s.prompt->messages[0].title, "Core count may be excessive");
    EXPECT_TRUE(s.prompt->messages[0].text.contains("Suggested maximum: 2 cores."));
    EXPECT_EQ(p.coreCount(), 7);
    EXPECT_EQ(p.requestedCores(), 16);
    EXPECT_EQ(ui.lineEdit_numCore->text(), "7");

    for (const char* file : {"/Setup/0/U", "/Setup/0/p", "/Setup/system/controlDict",
                             "/Setup/system/fvSchemes", "/Setup/constant/transportProperties",
                             "/Solution/0/U", "/Solution/constant/polyMesh/boundary",
                             "/Solution/constant/polyMesh/faces", "/Solution/system/controlDict"})
        EXPECT_TRUE(QFileInfo::exists(project + file)) << file;
    EXPECT_EQ(fileBytes(project + "/Solution/case.foam"), QByteArray("\n"));

    const QJsonObject doc = readJson(s.projectFile());
    EXPECT_EQ(doc["00"].toObject()["current"].toString(), "solution");
    EXPECT_EQ(doc["00"].toObject()["state"].toString(), "pending");
    const QJsonObject setupSection = doc["03_Setup"].toObject();
    const QJsonObject set = setupSection["setup_set"].toObject();
    EXPECT_TRUE(set.contains("domain_roles"));
    EXPECT_EQ(set["num_core"].toInt(), 7);
    EXPECT_EQ(set["iteration_number"].toInt(), 3);
    const QJsonObject bc = setupSection["boundary_cond"].toObject();
    EXPECT_EQ(bc["inlets"].toArray().size(), 1);
    EXPECT_EQ(bc["outlets"].toArray().size(), 1);

    EXPECT_EQ(s.logLines("Setup stage finalized -> Solution stage initialized.").size(), 1);
    EXPECT_EQ(s.logLines("polyMesh copied from Mesh to Solution.").size(), 1);
    EXPECT_EQ(ui.statusBar->currentMessage(),
              "Hint: Create a Monitoring point/face and Run simulation.");
    EXPECT_EQ(ui.tabWidget->currentIndex(), 3);
    EXPECT_TRUE(ui.tabWidget->isTabEnabled(3));

    // The inlet stands green in the tree and in the view, with its arrow.
    QTreeWidgetItem* inlet = s.patch("Inlet", "inlet");
    ASSERT_TRUE(inlet);
    EXPECT_EQ(inlet->foreground(0).color(), QColor::fromRgbF(0, 1, 0));
    auto* view = s.w.findChild<setupWindow*>("setupViewer");
    SetupWindowProbe viewProbe{*view};
    ASSERT_TRUE(viewProbe.patch("inlet"));
    double rgb[3];
    viewProbe.patch("inlet")->GetProperty()->GetColor(rgb);
    EXPECT_NEAR(rgb[0], 0, 1e-6);
    EXPECT_NEAR(rgb[1], 1, 1e-6);
    EXPECT_NEAR(rgb[2], 0, 1e-6);
    EXPECT_TRUE(viewProbe.inletArrow("inlet"));

    // A second pass rebuilds both cases from scratch into the same folders.
    const QStringList solutionTree = treeOf(project + "/Solution");
    const QJsonObject firstSet = set;
    ui.tabWidget->setCurrentIndex(2);
    s.prompt->messages.clear();
    p.cells() = 0;
    s.toSolution();
    EXPECT_TRUE(s.prompt->messages.isEmpty()) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(treeOf(project + "/Solution"), solutionTree);
    EXPECT_EQ(readJson(s.projectFile())["03_Setup"].toObject()["setup_set"].toObject(), firstSet);
}

TEST_F(ToSolution, SimpleFoamRunsThreeStepsInSolution)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    s.toSolution();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    QString output;
    EXPECT_TRUE(runClean(project + "/Solution", "simpleFoam", &output)) << output.toStdString();
    EXPECT_TRUE(output.contains("\nEnd")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/3/U")) << output.toStdString();
}

TEST_F(ToSolution, ASolutionFolderThatCannotBeEmptiedStops)
{
    // A plain file where the Solution folder must be.
    ASSERT_TRUE(writeCaseFile(project + "/Solution", "not a folder\n"));
    const QByteArray before = fileBytes(s.projectFile());
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1);
    EXPECT_EQ(s.prompt->messages[0].title, "Setup");
    EXPECT_EQ(s.prompt->messages[0].text,
              "Could not prepare the Solution folder. Check file access and try again.");
    ASSERT_EQ(s.logLines("ERR005").size(), 1);
    EXPECT_TRUE(s.logLines("ERR005")[0].contains("Failed to empty the Solution folder."));
    EXPECT_EQ(fileBytes(s.projectFile()), before);
    EXPECT_EQ(ui.tabWidget->currentIndex(), 2);
    EXPECT_TRUE(QFileInfo::exists(project + "/Setup/system/controlDict"));
}

TEST_F(ToSolution, FailedCopiesStopBeforeTheProjectFile)
{
    const struct {
        const char* failing;
        const char* code;
        const char* message;
        QStringList present, absent;
    } cases[] = {
        {"/Setup/constant", "ERR005", "Failed to copy Setup folder: constant", {"/Solution/0"},
         {"/Solution/system", "/Solution/case.foam"}},
        {"/Mesh/constant/polyMesh", "ERR006", "Failed to copy polyMesh from Mesh.",
         {"/Solution/0", "/Solution/system"}, {"/Solution/case.foam"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString failing = project + c.failing;
        p.copy() = [failing](const QString& from, const QString& to) {
            return from != failing && copyFolderTree(from, to);
        };
        s.log.lines.clear();
        s.prompt->messages.clear();
        const QByteArray before = fileBytes(s.projectFile());
        s.toSolution();
        EXPECT_TRUE(s.prompt->messages.isEmpty()) << s.boxTexts().join('\n').toStdString();
        ASSERT_EQ(s.logLines(c.code).size(), 1);
        EXPECT_TRUE(s.logLines(c.code)[0].contains(c.message));
        for (const QString& path : c.present)
            EXPECT_TRUE(QFileInfo::exists(project + path)) << path.toStdString();
        for (const QString& path : c.absent)
            EXPECT_FALSE(QFileInfo::exists(project + path)) << path.toStdString();
        EXPECT_EQ(fileBytes(s.projectFile()), before);
        EXPECT_EQ(ui.tabWidget->currentIndex(), 2);
        EXPECT_TRUE(s.logLines("Setup stage finalized").isEmpty());
    }
}

TEST_F(ToSolution, AMissingPorousZoneWinsOverARotatingOne)
{
    p.porous().insert("filter", QVector3D(1, 1, 1));
    p.setup().setRotating("spinner", "0 0 1", 100);
    const QByteArray before = fileBytes(s.projectFile());
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(s.prompt->messages[0].title, "Invalid porous zone assignment");
    EXPECT_TRUE(s.prompt->messages[0].text.contains("\n\nfilter\n\n"));
    EXPECT_FALSE(QFileInfo::exists(project + "/Setup/system/controlDict"));
    EXPECT_EQ(fileBytes(s.projectFile()), before);
}
