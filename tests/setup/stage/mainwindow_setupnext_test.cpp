// To Solution in the main window: the run-settings check, the core rule, the stops and what a
// finished step leaves on disk, in the project file and in the window.
#include "setup/stage/setupstagetesting.h"
#include "setup/stage/setupviewfixture.h"

#include "platform/openfoam.h"
#include "platform/tools.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/physicsdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/zonedialog.h"
#include "setup/model/foamcases.h"
#include "setup/stage/completionrules.h"
#include "setup/stage/setupwindow.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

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

// The run settings as typed: each field keeps every character, and To Solution takes its text
// whole or refuses it with the field named. Nothing is dropped on the way: "1e400" never
// becomes 1400 cores or iterations, nor a time step of 1400 s.
TEST(ToSolutionChecks, TypedRunSettingsAreTakenWholeOrRefused)
{
    SetupWindow s;
    s.ui.tabWidget->setTabEnabled(2, true);
    s.ui.tabWidget->setCurrentIndex(2);
    s.ui.radioButton_setTransient->click();
    struct Field {
        QLineEdit* edit;
        QString label;
        bool whole;
        const char* good;
        std::function<double()> stored;
    };
    const Field fields[] = {
        {s.ui.lineEdit_maxIterations, s.ui.label_maxiterations->text(), true, "2",
         [&] { return double(s.p.iterations()); }},
        {s.ui.lineEdit_timestep, s.ui.label_timestep->text(), false, "0.001",
         [&] { return s.p.timeStep(); }},
        {s.ui.lineEdit_totaltime, "Simulation duration", false, "0.01",
         [&] { return s.p.totalTime(); }},
        {s.ui.lineEdit_interval, "Output interval", true, "1",
         [&] { return double(s.p.writeInterval()); }},
        {s.ui.lineEdit_numCore, "CPU count", true, "1",
         [&] { return double(s.p.requestedCores()); }},
    };
    for (const Field& f : fields)
        ASSERT_TRUE(f.edit->isEnabled()) << f.label.toStdString();
    for (const Field& f : fields) {
        for (const QString typed : {"1e400", "1e3", "abc", "", "-1", "0"}) {
            SCOPED_TRACE(f.label.toStdString() + " <- \"" + typed.toStdString() + "\"");
            for (const Field& other : fields)
                other.edit->setText(other.good);
            f.edit->clear();
            QTest::keyClicks(f.edit, typed);
            EXPECT_EQ(f.edit->text().toStdString(), typed.toStdString());
            s.prompt->messages.clear();
            s.toSolution();
            const QString refusal =
                f.label + (f.whole ? " must be a positive whole number."
                                   : " must be a finite number greater than zero.");
            const bool refused = s.prompt->texts().join('\n').contains(refusal);
            // Only a decimal field reads 1e3 whole, as 1000; nothing else is a positive number
            // the field takes.
            const bool taken = !f.whole && typed == "1e3";
            EXPECT_EQ(refused, !taken) << s.prompt->texts().join('\n').toStdString();
            if (taken)
                EXPECT_EQ(f.stored(), 1000.0);
            else
                EXPECT_EQ(s.w.focusWidget(), f.edit);
        }
    }
}

TEST(ToSolutionChecks, WithoutAProjectNothingIsWritten)
{
    SetupWindow s;
    s.ui.tabWidget->setTabEnabled(2, true);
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

// To Solution rebuilds the Solution case from scratch: after an earlier run the start button
// offers a fresh run again, which writes the run's function objects into the new case, not a
// resume of a case that no longer exists.
TEST_F(ToSolution, ARebuiltSolutionCaseStartsAFreshRun)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    s.toSolution();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    const QString functions = project + "/Solution/system/functions";
    ui.pushButton_solStart->click();
    ASSERT_TRUE(QDir(functions).exists());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_solStart->text() == "Resume"; },
                                120000));
    EXPECT_TRUE(ui.pushButton_solRestart->isEnabled());

    ui.tabWidget->setCurrentIndex(2);
    s.toSolution();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(ui.pushButton_solStart->text(), "Run");
    EXPECT_FALSE(ui.pushButton_solRestart->isEnabled());
    EXPECT_FALSE(QDir(functions).exists());

    ui.pushButton_solStart->click();
    EXPECT_FALSE(QDir(functions).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_solStart->text() == "Resume"; },
                                120000));
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/3/U"));
}

TEST_F(ToSolution, ASolutionFolderThatCannotBeEmptiedStops)
{
    // A plain file where the Solution folder must be.
    ASSERT_TRUE(QDir(project + "/Solution").removeRecursively());
    ASSERT_TRUE(writeCaseFile(project + "/Solution", "not a folder\n"));
    // A stage-state write the window queued earlier must land before the file is taken as it
    // was, or it would land during the step and look like the step's own write.
    p.projects().flushWrites();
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
        // A stage-state write the window queued earlier must land before the file is taken as it
    // was, or it would land during the step and look like the step's own write.
    p.projects().flushWrites();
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
    // A stage-state write the window queued earlier must land before the file is taken as it
    // was, or it would land during the step and look like the step's own write.
    p.projects().flushWrites();
    const QByteArray before = fileBytes(s.projectFile());
    s.toSolution();
    ASSERT_EQ(s.prompt->messages.size(), 1) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(s.prompt->messages[0].title, "Invalid porous zone assignment");
    EXPECT_TRUE(s.prompt->messages[0].text.contains("\n\nfilter\n\n"));
    EXPECT_FALSE(QFileInfo::exists(project + "/Setup/system/controlDict"));
    EXPECT_EQ(fileBytes(s.projectFile()), before);
}

namespace {

// Edits the configuration in the real Physics dialog and accepts it.
void editPhysics(SetupWindow& s, const std::function<void(setupConfig&)>& edit)
{
    QTimer::singleShot(0, [edit] {
        auto* dialog = qobject_cast<Physics*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        setupConfig config = dialog->config();
        edit(config);
        dialog->setConfig(config);
        dialog->accept();
    });
    s.ui.pushButton_physics->click();
}

QString controlDictApplication(const QString& caseDir)
{
    const QString text = QString::fromUtf8(fileBytes(caseDir + "/system/controlDict"));
    const QRegularExpressionMatch m =
        QRegularExpression("\\bapplication\\s+(\\w+)\\s*;").match(text);
    return m.captured(1);
}

}  // namespace

// Variants of the box-in-box case, each written through the window and run for 3 steps by the
// solver its controlDict names.
TEST_F(ToSolution, PhysicsVariantsRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const struct {
        const char* application;
        std::function<void(SetupWindow&)> configure;
        const char* lastTime;
    } cases[] = {
        {"pimpleFoam",
         [](SetupWindow& w) {
             editPhysics(w, [](setupConfig& c) { c.flow_mode = false; });
             w.ui.radioButton_setTransient->click();
             w.ui.lineEdit_maxIterations->setText("3");
             w.ui.lineEdit_timestep->setText("0.001");
             w.ui.lineEdit_totaltime->setText("0.003");
             w.ui.lineEdit_interval->setText("3");
         },
         "0.003"},
        {"buoyantBoussinesqSimpleFoam",
         [](SetupWindow& w) {
             editPhysics(w, [](setupConfig& c) {
                 c.flow_mode = true;
                 c.heat_transfer = true;
             });
             w.ui.radioButton_setSteady->click();
             w.shortRun();
             // The boundary dialogs take their thermal settings again with heat on.
             w.applyInlet("inlet");
             w.applyOutlet("outlet");
             w.applyWall("wall");
         },
         "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application);
        c.configure(s);
        s.prompt->messages.clear();
        ui.tabWidget->setCurrentIndex(2);
        s.toSolution();
        ASSERT_EQ(ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
        const QString solution = project + "/Solution";
        ASSERT_EQ(controlDictApplication(solution), c.application);
        QString output;
        EXPECT_TRUE(runClean(solution, c.application, &output)) << output.toStdString();
        EXPECT_TRUE(output.contains("\nEnd")) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(solution + "/" + c.lastTime + "/U")) << output.toStdString();
    }
}

TEST_F(ToSolution, TwoCoresRunDecomposedUnderMpi)
{
    if (!openFoamAvailable() || vrix::platform::mpiLauncher().isEmpty())
        GTEST_SKIP() << "OpenFOAM or MPI is not installed";
    p.threads() = [] { return 8; };
    ui.lineEdit_numCore->setText("2");
    s.toSolution();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    EXPECT_EQ(p.coreCount(), 2);
    const QString solution = project + "/Solution";
    EXPECT_TRUE(QString::fromUtf8(fileBytes(solution + "/system/decomposeParDict"))
                    .contains(QRegularExpression("numberOfSubdomains\\s+2;")));
    QString output;
    ASSERT_TRUE(runClean(solution, "decomposePar", &output)) << output.toStdString();

    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    QProcess mpi;
    mpi.setProcessEnvironment(install.environment());
    mpi.setWorkingDirectory(solution);
    mpi.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = vrix::platform::mpiLauncherOptions();
    if (!arguments.contains("--oversubscribe"))
        arguments << "--oversubscribe";
    arguments << "-np" << "2" << install.executable("simpleFoam") << "-parallel" << "-case"
              << solution;
    mpi.start(vrix::platform::mpiLauncher(), arguments);
    ASSERT_TRUE(mpi.waitForFinished(300000));
    output = QString::fromUtf8(mpi.readAll());
    EXPECT_EQ(mpi.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("FOAM FATAL")) << output.toStdString();
    EXPECT_TRUE(output.contains("\nEnd")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(solution + "/processor1/3/U")) << output.toStdString();
}

// The 20x6x3 channel with the cell zones air (lower) and steel (upper) as a conjugate case: the
// window writes the Setup case, the Solution case is split as the Solution stage splits it and
// chtMultiRegionSimpleFoam runs 3 steps.
TEST(ToSolutionConjugate, ChannelRunsOnChtMultiRegionSimpleFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    SetupWindow s;
    const QString project = s.w.projectFolder();
    ASSERT_TRUE(makeProjectChannel(
        project, {{"air", {-1, -1, -1}, {2, 0.2f, 2}}, {"steel", {-1, 0.2f, -1}, {2, 2, 2}}}));
    ASSERT_TRUE(writeCaseFile(project + "/Mesh/case.foam", "\n"));
    s.ui.comboBox_simulationType->setCurrentText("Conjugate heat transfer");
    ASSERT_EQ(s.p.simulationType(), 2);
    s.ui.tabWidget->setTabEnabled(1, true);
    s.ui.tabWidget->setCurrentIndex(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "updateMeshStat", Q_ARG(int, 500),
                                          Q_ARG(int, 360), Q_ARG(int, 100), Q_ARG(int, 100)));
    s.ui.pushButton_mshNext->click();
    s.prompt->messages.clear();
    // The roles as the Material dialog hands them over.
    auto* material = s.w.ensureMaterialDialog();
    ASSERT_TRUE(material);
    emit material->domainRoleMapChanged({{"air", "fluid"}, {"steel", "solid"}});
    // Steel for the solid, as the Material dialog answers for the steel domain.
    s.p.answerMaterial("steel", lookupMaterial("Steel"));

    s.applyInlet("inlet");
    s.applyOutlet("outlet");
    s.applyWall("walls");
    s.applySymmetry("front");
    s.applySymmetry("back");
    EXPECT_EQ(s.p.setup().symmetries.size(), 2);
    s.shortRun();
    s.p.threads() = [] { return 4; };
    s.prompt->messages.clear();
    // The region writers take the coupled patches from a split Solution case, as a run of the
    // Solution stage leaves it.
    ASSERT_FALSE(splitToSolution(project).isEmpty());
    s.toSolution();
    ASSERT_EQ(s.ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    ASSERT_EQ(controlDictApplication(project + "/Setup"), "chtMultiRegionSimpleFoam");
    // To Solution left a fresh, unsplit case.
    EXPECT_FALSE(QFileInfo::exists(project + "/Solution/constant/air/polyMesh"));

    const QString solution = splitToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    ASSERT_TRUE(copySetupOver(project));
    QString output;
    EXPECT_TRUE(runClean(solution, "chtMultiRegionSimpleFoam", &output)) << output.toStdString();
    EXPECT_TRUE(output.contains("\nEnd")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(solution + "/3/air/T")) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(solution + "/3/steel/T"));
}

// A porous zone of the channel applied in the Zone dialog: its source is written for the zone
// and simpleFoam runs 3 steps through it. The project copied to a folder of another name keeps
// the zone.
TEST(ToSolutionPorous, ZoneAppliedInTheDialogRunsOnSimpleFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    SetupWindow s;
    const QString project = s.w.projectFolder();
    ASSERT_TRUE(makeProjectChannel(project, {{"filter", {-1, -1, -1}, {0.3f, 2, 2}}}));
    ASSERT_TRUE(writeCaseFile(project + "/Mesh/case.foam", "\n"));
    {
        // The Mesh stage's record of the zone as porous.
        QJsonObject doc = readJson(s.projectFile());
        QJsonObject mesh = doc["02_Mesh"].toObject();
        mesh["zones"] = QJsonArray{QJsonObject{{"name", "filter"}, {"porous", true}}};
        doc["02_Mesh"] = mesh;
        ASSERT_TRUE(writeCaseFile(s.projectFile(), QString::fromUtf8(QJsonDocument(doc).toJson())));
    }
    s.ui.tabWidget->setTabEnabled(1, true);
    s.ui.tabWidget->setCurrentIndex(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "updateMeshStat", Q_ARG(int, 500),
                                          Q_ARG(int, 360), Q_ARG(int, 100), Q_ARG(int, 100)));
    s.ui.pushButton_mshNext->click();
    s.applyInlet("inlet");
    s.applyOutlet("outlet");
    s.applyWall("walls");
    s.applySymmetry("front");
    s.applySymmetry("back");

    QTreeWidgetItem* zoneItem = nullptr;
    for (QTreeWidgetItemIterator it(s.ui.treeWidget_domain); *it && !zoneItem; ++it)
        if ((*it)->text(0).trimmed() == "filter")
            zoneItem = *it;
    ASSERT_TRUE(zoneItem && zoneItem->parent());
    // The porous group opens the Zone dialog on its first zone.
    zoneItem = zoneItem->parent();
    QTreeWidget* tree = s.ui.treeWidget_domain;
    tree->scrollToItem(zoneItem);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(zoneItem).center());
    auto* zone = s.p.dialog<Zone>();
    ASSERT_TRUE(zone && zone->isVisible());
    ASSERT_EQ(zone->findChild<QComboBox*>("comboBox_zone")->currentText(), "filter");
    for (const auto& [field, value] :
         {std::pair{"lineEdit_ksiX", "5"}, {"lineEdit_ksiY", "5"}, {"lineEdit_ksiZ", "5"},
          {"lineEdit_length", "0.2"}})
        zone->findChild<QLineEdit*>(field)->setText(value);
    zone->findChild<QPushButton*>("pushButton_apply")->click();
    ASSERT_TRUE(s.p.porous().contains("filter")) << s.boxTexts().join('\n').toStdString();

    s.shortRun();
    s.p.threads() = [] { return 4; };
    s.prompt->messages.clear();
    s.toSolution();
    ASSERT_EQ(s.ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    const QJsonObject set =
        readJson(s.projectFile())["03_Setup"].toObject()["setup_set"].toObject();
    EXPECT_DOUBLE_EQ(set["porous_zones"].toObject()["filter"].toObject()["length"].toDouble(),
                     0.2);
    const QString solution = project + "/Solution";
    QString options;
    for (const char* file : {"/constant/fvOptions", "/system/fvOptions"})
        options += QString::fromUtf8(fileBytes(solution + file));
    EXPECT_TRUE(options.contains("filter")) << options.toStdString();

    // Saved and copied under another folder name, the project keeps its file and its zone:
    // opened from the copy, the zone is listed in its group, and To Solution writes its source
    // into the copy's case and no second project file.
    const QString group = zoneItem->text(0);
    s.ui.action_Save->trigger();
    const QString name = QFileInfo(s.projectFile()).fileName();
    const QString copy =
        QFileInfo(project).dir().filePath(QString::fromUtf8("Kühler Lüfter.v3 alt"));
    ASSERT_EQ(QProcess::execute("cp", {"-a", project, copy}), 0);
    s.p.open(copy + "/" + name);
    ASSERT_EQ(s.w.projectFolder(), copy);
    QTreeWidgetItem* copied = nullptr;
    for (QTreeWidgetItemIterator it(s.ui.treeWidget_domain); *it && !copied; ++it)
        if ((*it)->text(0).trimmed() == "filter")
            copied = *it;
    ASSERT_TRUE(copied && copied->parent());
    EXPECT_EQ(copied->parent()->text(0), group);
    s.prompt->messages.clear();
    s.toSolution();
    EXPECT_EQ(s.ui.tabWidget->currentIndex(), 3) << s.boxTexts().join('\n').toStdString();
    EXPECT_TRUE(s.boxTexts().filter("Failed to update project file").isEmpty())
        << s.boxTexts().join('\n').toStdString();
    QString copiedOptions;
    for (const char* file : {"/constant/fvOptions", "/system/fvOptions"})
        copiedOptions += QString::fromUtf8(fileBytes(copy + "/Solution" + file));
    EXPECT_TRUE(copiedOptions.contains("filter")) << copiedOptions.toStdString();
    EXPECT_EQ(QDir(copy).entryList({"*.vrix"}, QDir::Files), QStringList{name});

    QString output;
    EXPECT_TRUE(runClean(solution, "simpleFoam", &output)) << output.toStdString();
    EXPECT_TRUE(output.contains("\nEnd")) << output.toStdString();
}
