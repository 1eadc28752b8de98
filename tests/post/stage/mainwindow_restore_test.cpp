// Opening and saving a project that has reached the Setup, Solution or Result stage, in the real
// main window under Xvfb: what the open restores into the window, the charts, the trees and the
// result model, what Save writes back, and the isosurface and streamline dialogs on the
// restored result.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "mesh/stage/meshqualityhistogram.h"
#include "mesh/stage/meshwindow.h"
#include "platform/locations.h"
#include "post/resultcases.h"
#include "post/stage/isodialog.h"
#include "post/stage/streamdialog.h"
#include "post/view/postwindow.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "project/resultsection.h"
#include "setup/model/setup.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

// Gives the tests a way to the window's members and slots. It stands outside the unnamed namespace
// so that a friend declaration in a header can name it. It holds only a reference, so the window
// must outlive it.
struct RestoreProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    Setup& setup() { return *w.setupModel; }
    const QString& solverApplication() const { return w.solverApplication; }
    bool heatTransfer() const { return w.heatTransfer; }
    const QString& fluidDomain() const { return w.fluidDomainName; }
    const QString& solidDomain() const { return w.solidDomainName; }
    const QMap<QString, QVector3D>& porous() const { return w.porousCoefficients; }
    int runState() const { return w.runState; }
    QValueAxis* residualXAxis() const { return w.residualXAxis; }
    const QList<postPlane>& planes() const { return w.postPlanes; }
    const QList<postPatch>& patches() const { return w.postPatches; }
    postWindow& view() { return *w.postView; }
    MeshQualityHistogram& histogram() { return *w.qualityHistogram; }
    // Handed out as a pointer, and null is a possible answer: the tests click the button that
    // opens the dialog and check the pointer before using it.
    IsoDialog* isoDialog() { return w.isoDialog; }
    StreamDialog* streamDialog() { return w.streamDialog; }
    // Opens by path, so a test needs no file chooser.
    void open(const QString& file) { w.openProjectFile(file); }
    // Calls the slot of the Save action directly, so the test takes the same path as the menu
    // without needing the action to be enabled.
    void save() { w.on_action_Save_triggered(); }
    void switchUnits(int system) { w.switchUnitSystem(system); }
};

namespace {

// A file that can't be opened or parsed gives an empty object, so a caller sees missing keys and
// not an error. Two failed reads would compare equal, which is why the tests also check single
// values.
QJsonObject readDocument(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function and
// the caller carries on. An existing project file is truncated and replaced.
void writeDocument(const QString& folder, const QJsonObject& document)
{
    QDir().mkpath(folder);
    QFile f(projectFilePath(folder));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(document).toJson());
}

// Finds the first top-level item whose first column matches exactly, or null. The result can go
// straight into childTexts, but has to exist before child() is called on it.
QTreeWidgetItem* topLevel(QTreeWidget* tree, const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// A null item gives an empty list, so a missing branch shows up as a failed comparison and not as
// a crash.
QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Builds the setup section with the same boundaries for each project; only setup_set differs. The
// second inlet repeats the first with spaces around its name, so a restore has to trim names
// before it can spot the duplicate.
QJsonObject setupSection(const QJsonObject& setupSet)
{
    const QJsonObject boundaries{
        {"inlets", QJsonArray{QJsonObject{{"geometryName", "inlet"}, {"inletType", "Velocity"},
                                          {"U", 1.0}},
                              QJsonObject{{"geometryName", " inlet "}, {"inletType", "Velocity"},
                                          {"U", 1.0}}}},
        {"outlets", QJsonArray{QJsonObject{{"geometryName", "outlet"}, {"outletType", "Pressure"}}}},
        {"walls", QJsonArray{QJsonObject{{"geometryName", "walls"}, {"flowType", "noSlip"}}}},
        {"symmetries", QJsonArray{QJsonObject{{"geometryName", "front"}},
                                  QJsonObject{{"geometryName", "back"}}}}};
    return QJsonObject{{"setup_set", setupSet}, {"boundary_cond", boundaries}};
}

// The sections Save writes, without the times a write stamps.
QJsonObject savedSections(const QJsonObject& document)
{
    // Works on copies, so the caller's document is untouched. A section the document lacks becomes
    // an empty object and still takes part in the comparison.
    QJsonObject out;
    for (const char* key : {"03_Setup", "04_Solution", "05_Result"}) {
        QJsonObject section = document.value(QLatin1String(key)).toObject();
        // keys() returns a list of its own, so entries can be removed during the loop. Only string
        // values at the top level of a section are dropped, such as report_time; a number under a
        // key with "time" in it, or a nested entry, is still compared.
        for (const QString& k : section.keys())
            if (k.contains(QLatin1String("time"), Qt::CaseInsensitive) &&
                section.value(k).isString())
                section.remove(k);
        out.insert(QLatin1String(key), section);
    }
    return out;
}

// Shows a real main window and waits until it is exposed and has made its first project, so a
// test's open replaces that project and doesn't race with it.
class ProjectRestore : public ::testing::Test {
protected:
    // The order of these members matters. The prompt is built before the window and destroyed
    // after it, so it is in place for the window's whole life. The probe needs the window, and ui
    // is fetched through the probe.
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    RestoreProbe p{w};
    Ui::MainWindow& ui = p.ui();

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
    }
};

// A project at the Result stage around a solved laminar channel: two fluid roles, a porous zone
// the mesh does not have, an inlet listed twice, monitors, residuals of p at iterations 1 and 2,
// a plane with a contour and a patch contour of a field the result lacks.
class ResultProjectRestore : public ProjectRestore {
protected:
    // The channel case is made once for the suite, and each test works on its own copy, so a test
    // may change or delete its Solution folder without harming the others.
    static void SetUpTestSuite()
    {
        caseDir_ = new QTemporaryDir;
        solved_ = vrix::test::makeLaminarCase(caseDir_->path() + "/Solution");
    }
    // Deleting the QTemporaryDir also removes its folder from disk. The pointer is cleared so that
    // a repeated run of the suite starts from a clean state.
    static void TearDownTestSuite()
    {
        delete caseDir_;
        caseDir_ = nullptr;
    }

    QString folder;
    QString file;
    // Kept as members because the tests compare the saved JSON with what these two entities
    // serialise to.
    postPlane plane;
    postPatch patch;

    void SetUp() override
    {
        // The base has to run first: it shows the window and lets it make its first project before
        // the files of this one are written.
        ProjectRestore::SetUp();
        // A skip in SetUp also skips the test body, so no test runs on a project that is only half
        // written.
        if (!solved_)
            GTEST_SKIP() << "the solved channel case could not be made";
        folder = vrix::platform::projectsRoot() + "/Restored";
        ASSERT_TRUE(copyFolderReplacing(caseDir_->path() + "/Solution", folder + "/Solution"));
        QFile residuals(folder + "/Solution/residuals.csv");
        ASSERT_TRUE(residuals.open(QIODevice::WriteOnly));
        // Each row holds an iteration, a variable and a residual. Opening with WriteOnly replaces
        // any residuals copied with the case, so the chart tests can count on exactly two points
        // of p.
        residuals.write("1,p,0.5\n2,p,0.25\n");
        residuals.close();
        // The regions the roles name, as a split mesh lists them.
        QDir().mkpath(folder + "/Setup/constant/polyMesh");
        // The zones hold no cells; it is their names that the roles are matched with. The order
        // zeta, beta, alpha is deliberately not alphabetical, which lets a test tell file order
        // from name order.
        QFile zones(folder + "/Setup/constant/polyMesh/cellZones");
        ASSERT_TRUE(zones.open(QIODevice::WriteOnly));
        zones.write("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class regIOobject;\n"
                    "    object cellZones;\n}\n\n3\n(\n"
                    "zeta\n{\n    type cellZone;\n    cellLabels List<label> 0();\n}\n"
                    "beta\n{\n    type cellZone;\n    cellLabels List<label> 0();\n}\n"
                    "alpha\n{\n    type cellZone;\n    cellLabels List<label> 0();\n}\n)\n");
        zones.close();

        plane.id = 1;
        plane.label = "Mid";
        plane.ox = 0.4f;
        plane.oy = 0.05f;
        plane.oz = 0.05f;
        plane.nx = 1.0f;
        plane.contourVars = {"p"};
        patch.name = "outlet";
        patch.contourVars = {"T"};  // the laminar result has no temperature

        // Several values can't be taken as they are: num_core is 0, fluid_domain names no zone in
        // cellZones, and the porous zone ghost isn't there either. The open has to correct or drop
        // them.
        const QJsonObject setupSet{
            {"steady", true},       {"flow_type", true}, {"flow_mode", false},
            {"heat_transfer", false}, {"iteration_number", 3}, {"num_core", 0},
            {"fluid_domain", "Fluid"},
            {"domain_roles", QJsonObject{{"zeta", "fluid"}, {"beta", "fluid"}, {"alpha", "solid"}}},
            {"porous_zones", QJsonObject{{"ghost", QJsonObject{{"ksiX", 1}, {"ksiY", 2}, {"ksiZ", 3}}}}}};
        // The stored stability "Stable" differs from the text the combo box is expected to show,
        // "Conservative", so the restore has to map it and can't just select the stored text.
        const QJsonObject solution{
            {"stability", "Stable"},
            {"convergence", "Strict"},
            {"monitoringPoints", QJsonArray{QJsonObject{{"name", "Pnt1"},
                                                        {"coords", QJsonArray{0.1, 0.05, 0.05}},
                                                        {"variable", "p"}}}},
            {"monitoringFaces",
             QJsonArray{QJsonObject{{"name", "outlet"}, {"variable", "U"}}}}};
        // The "00" section says which stage the project had reached. Here it is the Result stage,
        // still pending, so the open should rebuild every stage and end on the Result tab.
        writeDocument(folder,
                      QJsonObject{{"00", QJsonObject{{"current", "result"},
                                                     {"state", "pending"},
                                                     {"simulation_type", 1}}},
                                  {"03_Setup", setupSection(setupSet)},
                                  {"04_Solution", solution},
                                  {"05_Result", resultEntitiesToJson({}, {}, {plane}, {patch})}});
        file = projectFilePath(folder);
    }

    // Static because the suite's set-up and tear-down run without a test object. A plain pointer
    // lets tear-down decide when the folder goes.
    static QTemporaryDir* caseDir_;
    static bool solved_;
};
QTemporaryDir* ResultProjectRestore::caseDir_ = nullptr;
bool ResultProjectRestore::solved_ = false;

TEST_F(ResultProjectRestore, EveryStageIsRebuiltFromTheFileAndTheSolvedCase)
{
    // The capture has to exist before the open, since it is the open that logs the line checked
    // further down.
    vrix::test::LogCapture log;
    p.open(file);

    // Setup.
    EXPECT_EQ(p.solverApplication(), "simpleFoam");
    // Both zeta and beta are fluid. The zone file lists zeta first, but a QJsonObject iterates its
    // keys in sorted order, so beta is the first fluid by name.
    EXPECT_EQ(p.fluidDomain(), "beta");
    EXPECT_EQ(p.solidDomain(), "alpha");
    EXPECT_TRUE(p.porous().isEmpty());
    // The window's map and the setup model each hold porous coefficients, so ghost has to be gone
    // from both.
    EXPECT_FALSE(p.setup().porousCoefficients.contains("ghost"));
    // The stored core count of 0 is raised to 1.
    EXPECT_EQ(ui.lineEdit_numCore->text(), "1");
    EXPECT_EQ(ui.lineEdit_maxIterations->text(), "3");
    EXPECT_TRUE(ui.radioButton_setSteady->isChecked());
    // "inlet" and " inlet " end up as one entry.
    EXPECT_EQ(childTexts(topLevel(ui.treeWidget_Boundary, "Inlet")), QStringList{"inlet"});
    EXPECT_EQ(childTexts(topLevel(ui.treeWidget_Boundary, "Symmetry")),
              (QStringList{"front", "back"}));
    QTreeWidgetItem* inlet = topLevel(ui.treeWidget_Boundary, "Inlet")->child(0);
    // The item carries its kind as data under UserRole and shows it by colour, so a restored item
    // has to get both.
    EXPECT_EQ(inlet->data(0, Qt::UserRole).toString(), "InletPatch");
    EXPECT_EQ(inlet->foreground(0).color(), QColor::fromRgbF(0, 1, 0));

    // Solution.
    EXPECT_EQ(p.runState(), 2);
    // Run state 2 goes with a Start button that reads Resume and an enabled Restart: the project
    // has a solution to continue from.
    EXPECT_EQ(ui.pushButton_solStart->text(), "Resume");
    EXPECT_TRUE(ui.pushButton_solRestart->isEnabled());
    EXPECT_EQ(ui.comboBox_stability->currentText(), "Conservative");
    EXPECT_EQ(ui.comboBox_convergence->currentText(), "Strict");
    // The monitored point is listed before the monitored face, and the next lines rely on that
    // order.
    ASSERT_EQ(ui.treeWidget_solution->topLevelItemCount(), 2);
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(0)->text(0), "Pnt1 (0.1, 0.05, 0.05) m  -  p");
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(1)->text(0), "outlet  -  U");
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(1)->checkState(0), Qt::Checked);
    const QList<QAbstractSeries*> series = ui.graph_residuals->chart()->series();
    // Only p has rows in residuals.csv, so there is a single series. The size is asserted because
    // the lines below index into the list.
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series[0]->name(), "p-res");
    EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 2);
    ASSERT_NE(p.residualXAxis(), nullptr);
    EXPECT_EQ(p.residualXAxis()->min(), 0.0);
    // The axis runs to 3, the setup's iteration limit, although the residuals stop at iteration 2.
    EXPECT_EQ(p.residualXAxis()->max(), 3.0);

    // Result: the plane and the patch contour of a field the result lacks stay listed.
    EXPECT_TRUE(log.lines.join('\n').contains("Post-processing elements restored."));
    EXPECT_EQ(ui.statusBar->currentMessage(), "Click Report to generate PDF report.");
    ASSERT_EQ(p.planes().size(), 1);
    EXPECT_EQ(p.planes()[0].contourVars, QStringList{"p"});
    ASSERT_EQ(p.patches().size(), 1);
    EXPECT_EQ(p.patches()[0].contourVars, QStringList{"T"});
    // The item's text goes on after the label, hence the prefix match, and the plane sits below a
    // parent item, hence the recursive search.
    EXPECT_FALSE(ui.treeWidget_Post->findItems("Mid (", Qt::MatchStartsWith | Qt::MatchRecursive)
                     .isEmpty());
}

TEST_F(ResultProjectRestore, SaveOpenSaveChangesNothingButTimes)
{
    p.open(file);
    // Drops the messages from the open, so that the last one below can only come from Save.
    prompt->messages.clear();
    p.save();
    // Must come before last(), which may not be called on an empty list.
    ASSERT_FALSE(prompt->messages.isEmpty());
    EXPECT_EQ(prompt->messages.last().text, "Project has been saved successfully.");
    const QJsonObject first = readDocument(file);
    // Save writes the domain roles as the stage's completion does.
    EXPECT_EQ(first["03_Setup"]["setup_set"]["domain_roles"].toObject(),
              (QJsonObject{{"zeta", "fluid"}, {"beta", "fluid"}, {"alpha", "solid"}}));
    // A case without combustion gains no species materials.
    EXPECT_EQ(first["03_Setup"]["setup_set"]["combustion_materials"].toObject(), QJsonObject());
    // The patch contour of a field the result lacks is written back as it was.
    EXPECT_EQ(first["05_Result"]["patches"].toArray(),
              resultEntitiesToJson({}, {}, {plane}, {patch})["patches"].toArray());

    // The second save is compared with the first and not with the file from SetUp, because the
    // first open already corrects values there, such as the core count of 0. From then on a round
    // trip has to be stable.
    p.open(file);
    p.save();
    EXPECT_EQ(savedSections(readDocument(file)), savedSections(first));
}

// A project reopened after its report shows the report as made, on the Result page only, and a
// Save that changes nothing keeps it so. Without its PDF the report counts as not made.
TEST_F(ResultProjectRestore, AReportedProjectOpensWithItsReportMade)
{
    QJsonObject doc = readDocument(file);
    // State "done", the report flag and the PDF on disk together make a reported project; the rest
    // of this test takes the PDF away to show that the flag alone isn't enough.
    doc["00"] = QJsonObject{{"current", "result"}, {"state", "done"}, {"simulation_type", 1}};
    QJsonObject result = doc["05_Result"].toObject();
    result["report_generated"] = true;
    result["report_time"] = "2026-01-02, 03:04:05";
    doc["05_Result"] = result;
    writeDocument(folder, doc);
    const QString pdf = folder + "/Result/report.pdf";
    QDir().mkpath(folder + "/Result");
    QFile report(pdf);
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("%PDF-1.4 report");
    report.close();
    // QIcon has no comparison by content, so the icons are rendered at the same size and compared
    // as images. It is a lambda because the tab's icon has to be read again after each open.
    const auto resultIcon = [&] { return ui.tabWidget->tabIcon(4).pixmap(16, 16).toImage(); };
    const QImage done = QIcon(":/icons/done.png").pixmap(16, 16).toImage();
    const QString made = "Report generated on 2026-01-02, 03:04:05. Click Report to make it again.";

    p.open(file);
    ASSERT_EQ(ui.tabWidget->currentIndex(), 4);
    EXPECT_EQ(ui.statusBar->currentMessage(), made);
    EXPECT_EQ(resultIcon(), done);
    // The report message belongs to the Result page, so it has to vanish on another tab and not
    // stay in the shared status bar.
    ui.tabWidget->setCurrentIndex(2);
    EXPECT_TRUE(ui.statusBar->currentMessage().isEmpty())
        << ui.statusBar->currentMessage().toStdString();
    ui.tabWidget->setCurrentIndex(4);

    p.save();
    const QJsonObject saved = readDocument(file);
    // Save has to carry the flag, the time and the state through unchanged, without stamping a new
    // report time.
    EXPECT_TRUE(saved["05_Result"]["report_generated"].toBool());
    EXPECT_EQ(saved["05_Result"]["report_time"].toString(), "2026-01-02, 03:04:05");
    EXPECT_EQ(saved["00"]["state"].toString(), "done");

    p.open(file);
    EXPECT_EQ(ui.statusBar->currentMessage(), made);
    EXPECT_EQ(resultIcon(), done);

    // The project file still says the report was made. Only the PDF is gone, and the open is
    // expected to go back to the state before the report.
    ASSERT_TRUE(QFile::remove(pdf));
    p.open(file);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Click Report to generate PDF report.");
    EXPECT_NE(resultIcon(), done);
}

TEST_F(ResultProjectRestore, MeshTabShowsTheMeshAndItsQualityWhenFirstOpened)
{
    // The Mesh stage's own copy of the solved mesh, as a project keeps it.
    ASSERT_TRUE(copyFolderReplacing(folder + "/Solution/constant/polyMesh",
                                    folder + "/Mesh/constant/polyMesh"));
    QFile marker(folder + "/Mesh/case.foam");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // What a shown mesh view reports of that mesh when it reads it at once.
    meshWindow shownAtOnce;
    // This separate view serves as the reference. It is shown before it gets the mesh, because a
    // hidden view puts off reading, as the one in the main window does below.
    shownAtOnce.resize(320, 240);
    shownAtOnce.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shownAtOnce));
    // Connected before setMeshView, because the signal is expected during that call; no event loop
    // runs before the check.
    QSignalSpy reported(&shownAtOnce, &meshWindow::meshQualityChanged);
    shownAtOnce.setMeshView(folder + "/Mesh");
    ASSERT_FALSE(reported.isEmpty());
    const auto expected = reported.last()[0].value<MeshQualityDistribution>();
    // Rules out an empty reference, against which an equally empty view would pass the comparisons
    // below.
    ASSERT_GT(expected.cellCount, 0);

    p.open(file);
    ASSERT_EQ(ui.tabWidget->currentIndex(), 4);
    meshWindow* view = ui.meshViewer;
    // Out of sight at the Result stage, the mesh is not read yet.
    EXPECT_TRUE(view->meshReadPending());
    // No bars yet: the histogram is filled from the view's reading, which is still pending.
    EXPECT_EQ(p.histogram().bars()->sum(), 0.0);

    // Showing the Mesh tab triggers the reading, and it is complete when this call returns, since
    // the next line checks it without waiting.
    ui.tabWidget->setCurrentIndex(1);
    EXPECT_FALSE(view->meshReadPending());
    ASSERT_EQ(view->regions().size(), 1);
    const MeshQualityDistribution& shown = view->regions().front().distribution;
    // Counts and bins are whole numbers of cells and have to match exactly; the angles and
    // skewness below are only compared within 1e-9.
    EXPECT_EQ(shown.cellCount, expected.cellCount);
    EXPECT_EQ(shown.orthogonalityBins, expected.orthogonalityBins);
    EXPECT_EQ(shown.skewnessBins, expected.skewnessBins);
    // The channel's cells are perfect boxes: these figures are zero up to rounding.
    EXPECT_NEAR(shown.maxNonOrthogonality, expected.maxNonOrthogonality, 1e-9);
    EXPECT_NEAR(shown.meanNonOrthogonality, expected.meanNonOrthogonality, 1e-9);
    EXPECT_NEAR(shown.maxSkewness, expected.maxSkewness, 1e-9);
    // The histogram beside the view counts every cell in its bands.
    EXPECT_EQ(p.histogram().bars()->sum(), static_cast<double>(expected.cellCount));
    // The histogram shows one of the two measures at a time, so the reference bins are picked by
    // the same switch.
    const auto& bands =
        p.histogram().skewness() ? expected.skewnessBins : expected.orthogonalityBins;
    // The first bar needn't be the first bin: the histogram may start further along, so bar 0 is
    // compared with bin firstShownBin().
    EXPECT_EQ(p.histogram().bars()->at(0),
              static_cast<double>(bands[static_cast<size_t>(p.histogram().firstShownBin())]));
    // The view shows the mesh, framed as the one read at once.
    double bounds[6];
    // The six numbers are the lower and upper ends in x, y and z. With nothing visible VTK gives
    // lower ends above the upper ones, so an empty scene fails this comparison too.
    view->sceneRenderer()->ComputeVisiblePropBounds(bounds);
    const double* grid = shownAtOnce.shownGrid()->GetBounds();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bounds[i], grid[i], 1e-9) << i;
}

TEST_F(ResultProjectRestore, SaveWithoutASolutionFolderStillWritesTheResult)
{
    // The open loads the project into the window first. What follows changes only the disk, so
    // Save has to write from memory.
    p.open(file);
    ASSERT_TRUE(QDir(folder + "/Solution").removeRecursively());
    // The file is altered behind the window's back to mark each section: planes are removed from
    // the result and the stability gets a value the window doesn't have. What is left after Save
    // tells which sections were written.
    QJsonObject doc = readDocument(file);
    QJsonObject result = doc["05_Result"].toObject();
    result.remove("planes");
    doc["05_Result"] = result;
    QJsonObject solution = doc["04_Solution"].toObject();
    solution["stability"] = "Aggressive";
    doc["04_Solution"] = solution;
    writeDocument(folder, doc);

    p.save();
    EXPECT_EQ(prompt->messages.last().text, "Project has been saved successfully.");
    const QJsonObject saved = readDocument(file);
    EXPECT_EQ(saved["04_Solution"]["stability"].toString(), "Aggressive");  // not written
    EXPECT_EQ(saved["05_Result"]["planes"].toArray().size(), 1);           // written
}

TEST_F(ResultProjectRestore, IsoDialogOffersTheResultsScalarsAndDrivesTheView)
{
    p.open(file);
    // The click opens the dialog, so the pointer is fetched only afterwards.
    ui.pushButton_iso->click();
    IsoDialog* dialog = p.isoDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QStringList names;
    for (const IsoFieldInfo& f : dialog->fields())
        names << f.name;
    EXPECT_TRUE(names.contains("QCriterion"));
    EXPECT_TRUE(names.contains("Umag"));
    // U is a vector, so only its magnitude is offered, as Umag. The other three are left out of
    // the list although they are scalars.
    for (const char* hidden : {"U", "p", "p_rgh", "alphat"})
        EXPECT_FALSE(names.contains(hidden)) << hidden;

    auto* combo = dialog->findChild<QComboBox*>("comboBox");
    auto* value = dialog->findChild<QLineEdit*>("lineEdit");
    // The names were gathered in the order of fields(), so a position in that list also serves as
    // the row in the combo box.
    combo->setCurrentIndex(names.indexOf("Umag"));
    EXPECT_EQ(combo->currentText(), "Velocity magnitude (|U|)");
    const QString shown = value->text();

    // Imperial units show the same speed in ft/s; back in SI it reads as before.
    p.switchUnits(1);
    // The texts are rounded to a few digits, so they are compared within a thousandth of the SI
    // value. For example, 1 m/s reads 3.281 ft/s, against 3.28084 exactly. The window's unit
    // switch has to refresh the open dialog, as nothing here calls setFields.
    EXPECT_NEAR(value->text().toDouble(), shown.toDouble() / 0.3048, 1e-3 * shown.toDouble());
    p.switchUnits(0);
    EXPECT_NEAR(value->text().toDouble(), shown.toDouble(), 1e-3 * shown.toDouble());

    QSignalSpy applied(dialog, &IsoDialog::applyRequested);
    dialog->findChild<QPushButton*>("pushButton")->click();
    // click() emits at once, so the spy has the signal without a turn of the event loop.
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied[0][0].toString(), "Umag");
}

TEST_F(ResultProjectRestore, StreamDialogSeedsFromTheSetupsSurfaces)
{
    p.open(file);
    ui.pushButton_resStream->click();
    StreamDialog* dialog = p.streamDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto* combo = dialog->findChild<QComboBox*>("comboBox");
    // The setup names five surfaces, but only the inlet and the outlet are offered as seeds, not
    // the walls and symmetries. The repeated inlet counts once.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "inlet (Inlet)");
    EXPECT_EQ(combo->itemText(1), "outlet (Outlet)");

    dialog->findChild<QLineEdit*>("lineEdit")->setText("10");
    dialog->findChild<QPushButton*>("pushButton")->click();
    // The button's checked state has to follow what the view really shows. The next line then
    // demands that streamlines exist, so that both being false can't pass.
    EXPECT_EQ(ui.pushButton_resStream->isChecked(), p.view().hasStreamlines());
    EXPECT_TRUE(p.view().hasStreamlines());

    // Closing keeps the streamlines; unchecking the button hides the dialog and them.
    dialog->findChild<QPushButton*>("pushButton_2")->click();
    EXPECT_TRUE(ui.pushButton_resStream->isChecked());
    // Shown again first, because the dialog was closed above. Otherwise the check that it is
    // hidden would hold without the button doing anything.
    dialog->show();
    // The button is still checked, so this click unchecks it.
    ui.pushButton_resStream->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(p.view().hasStreamlines());
}

TEST_F(ProjectRestore, ConjugateSetupGetsTheMultiRegionSolverAndHeat)
{
    const QString folder = vrix::platform::projectsRoot() + "/Conjugate";
    // heat_transfer is false on purpose: the conjugate type has to turn it on whatever the file
    // says.
    const QJsonObject setupSet{{"steady", false}, {"flow_type", true}, {"heat_transfer", false},
                               {"total_step", 2.5}};
    // There are no solution or result sections and the stage is "setup", so the open has to manage
    // with the setup alone.
    writeDocument(folder, QJsonObject{{"00", QJsonObject{{"current", "setup"},
                                                         {"state", "pending"},
                                                         {"simulation_type", 2}}},
                                      {"03_Setup", setupSection(setupSet)}});
    p.open(projectFilePath(folder));
    EXPECT_EQ(p.solverApplication(), "chtMultiRegionFoam");
    // The heat flag is held by both the window and the setup model, and the two must agree.
    EXPECT_TRUE(p.heatTransfer());
    EXPECT_TRUE(p.setup().heat_transfer);
    EXPECT_TRUE(ui.radioButton_setTransient->isChecked());
    // With steady false the project is transient, so total_step fills the total time and the field
    // is open for editing.
    EXPECT_EQ(ui.lineEdit_totaltime->text(), "2.5");
    EXPECT_TRUE(ui.lineEdit_totaltime->isEnabled());
    EXPECT_EQ(ui.statusBar->currentMessage(), "Set Fluid model, Materials and Boundary conditions.");
}

}  // namespace
