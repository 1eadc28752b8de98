// A laminar duct taken by one user through the five stages of the real window: a cylinder across
// a rectangular channel drawn in Geometry, meshed with snappyHexMesh, set up as a steady laminar
// incompressible flow, solved with a monitor point, post-processed with a contour plane, a probe
// point and the PDF report; then saved, the window closed, a new one started and the project
// opened again; from there a transient variant is solved and its saved times animated.
//
// With VRIX_DOCS_SHOTS naming a folder, a picture of the whole window is saved there at each
// stage (geometry.png, mesh.png, setup.png, solution.png, result.png).
#include "e2edriver.h"
#include "e2eresults.h"

#include "app/mainwindow.h"
#include "post/videoprobe.h"
#include "support/checkmesh.h"
#include "support/testenv.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

using namespace vrix::e2e;

namespace {

// The duct (WindowDriver::drawReadmeDuct): 100 x 20 x 20 mm along x, inlet at x = 0, outlet at
// x = 100 mm, a cylinder of radius 4 mm across it (along z) at x = 30 mm. Air at 0.05 m/s: Re
// about 65 on the duct's hydraulic diameter. The steady run's limit is one it does not reach:
// it ends when its residuals meet their targets, which a run stopped at its limit short of them
// would not tell as completed.
constexpr double kSide = 0.02;
constexpr double kVelocity = 0.05;
constexpr int kIterations = 1000;

QString docsShots()
{
    return QString::fromLocal8Bit(qgetenv("VRIX_DOCS_SHOTS"));
}

QJsonObject projectDocument(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString currentStage(const QString& file)
{
    return projectDocument(file).value("00").toObject().value("current").toString();
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every file below the folder, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool hasAll(const QStringList& files, const QStringList& wanted)
{
    for (const QString& w : wanted)
        if (!files.contains(w))
            return false;
    return true;
}

std::string text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

// A tree as its rows read, nested rows indented.
QStringList rows(QTreeWidget* tree)
{
    QStringList out;
    const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

// The chart's series: name and points.
QMap<QString, QList<QPointF>> seriesOf(QChartView* view)
{
    QMap<QString, QList<QPointF>> out;
    for (QAbstractSeries* s : view->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s))
            out.insert(line->name(), line->points());
    return out;
}

// Two charts' series alike as a user reads them: the same names and iterations, values equal to
// the six digits the run's residual file keeps.
bool sameSeries(const QMap<QString, QList<QPointF>>& a, const QMap<QString, QList<QPointF>>& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QList<QPointF>& other = b.value(it.key());
        if (other.size() != it->size())
            return false;
        for (qsizetype i = 0; i < other.size(); ++i)
            if (other[i].x() != it->at(i).x() ||
                std::abs(other[i].y() - it->at(i).y()) > 1e-5 * std::abs(it->at(i).y()))
                return false;
    }
    return true;
}

// The data lines of a text file of the solver's output (comments and blank lines left out).
qsizetype dataLines(const QString& path)
{
    qsizetype n = 0;
    for (const QString& line : readText(path).split('\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('#'))
            ++n;
    }
    return n;
}

// The iterations residuals.csv holds for one variable, in order.
QList<double> residualIterations(const QString& csv, const QString& variable)
{
    QList<double> iterations;
    for (const QString& line : readText(csv).split('\n')) {
        const QStringList parts =
            line.trimmed().split(QRegularExpression("[,\t ]+"), Qt::SkipEmptyParts);
        bool ok = false;
        const int iteration = parts.value(0).toInt(&ok);
        if (parts.size() == 3 && ok && parts[1] == variable && !iterations.contains(iteration))
            iterations.append(iteration);
    }
    std::sort(iterations.begin(), iterations.end());
    return iterations;
}

QList<double> xs(const QList<QPointF>& points)
{
    QList<double> out;
    for (const QPointF& p : points)
        out.append(p.x());
    return out;
}

// What the window shows of every stage, to compare before a save and after an open.
struct Shown {
    QList<bool> unlocked;
    QStringList geometry, boundaries, monitors, results, times;
    QMap<QString, QList<QPointF>> residuals;
    QString cellSize, iterations;
};

Shown shownBy(WindowDriver& d)
{
    Ui::MainWindow& ui = d.ui();
    return {d.unlockedStages(),
            rows(ui.treeWidget_geo),
            rows(ui.treeWidget_Boundary),
            rows(ui.treeWidget_solution),
            rows(ui.treeWidget_Post),
            d.resultTimes(),
            seriesOf(ui.graph_residuals),
            ui.lineEdit_cellSize->text(),
            ui.lineEdit_maxIterations->text()};
}


}  // namespace

TEST(LaminarDuct, FromGeometryToReportAndBackFromTheProjectFile)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    auto d = std::make_unique<WindowDriver>();
    Ui::MainWindow* ui = &d->ui();
    const QString project = d->projectFolder();
    const QString projectFile = d->projectFile();
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, false, false, false, false}));

    // --- Geometry: the channel with its inlet and outlet faces named, the cylinder taken out.
    ASSERT_FALSE(d->drawReadmeDuct().isEmpty());
    d->saveShot(docsShots(), "geometry");
    ASSERT_TRUE(d->geometryNext());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, false, false, false}));
    EXPECT_EQ(currentStage(projectFile), "mesh");
    EXPECT_FALSE(projectDocument(projectFile).value("01_Geometry").toObject().isEmpty());
    const QStringList surfaces = filesBelow(project + "/Mesh/constant/triSurface");
    EXPECT_TRUE(hasAll(surfaces, {"closed_geometry.stl", "inlet.stl", "outlet.stl", "wall.stl"}))
        << surfaces.join(' ').toStdString();

    // --- Mesh: a coarse snappyHexMesh mesh that checkMesh passes.
    ASSERT_TRUE(d->setCellSize(0.004));
    ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d->generateMesh());
    EXPECT_TRUE(readText(d->meshFolder() + "/log.checkMesh").contains("Mesh OK."));
    const vrix::test::CheckMeshReport check = vrix::test::runCheckMesh(d->meshFolder());
    EXPECT_TRUE(check.meshOk) << check.output.toStdString();
    EXPECT_GT(check.cells, 200);
    EXPECT_LT(check.cells, 5000);
    EXPECT_EQ(ui->lineEdit_elementsMesh->text().toLongLong(), check.cells);
    d->saveShot(docsShots(), "mesh");
    ASSERT_TRUE(d->meshNext());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, false, false}));
    EXPECT_EQ(currentStage(projectFile), "setup");
    EXPECT_EQ(projectDocument(projectFile).value("02_Mesh").toObject().value("mesh_stat")
                  .toObject().value("cell_count").toInteger(), check.cells);

    // --- Setup: laminar incompressible steady flow, the boundaries named in their dialogs.
    EXPECT_EQ(d->boundaryPatches().size(), 0) << d->boundaryPatches().join(' ').toStdString();
    ASSERT_TRUE(d->setPhysics(true));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall"));
    EXPECT_EQ(d->boundaryPatches(), (QStringList{"inlet", "outlet", "wall"}));
    ASSERT_TRUE(d->setSteadyRun(kIterations));
    d->saveShot(docsShots(), "setup");
    ASSERT_TRUE(d->toSolution());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, true, false}));
    EXPECT_EQ(currentStage(projectFile), "solution");
    const QJsonObject setup = projectDocument(projectFile).value("03_Setup").toObject();
    EXPECT_EQ(setup.value("boundary_cond").toObject().value("inlets").toArray().size(), 1);
    const QStringList setupFiles = filesBelow(project + "/Setup");
    EXPECT_TRUE(hasAll(setupFiles, {"system/controlDict", "system/fvSchemes", "system/fvSolution",
                                    "constant/transportProperties", "0/U", "0/p"}))
        << setupFiles.join(' ').toStdString();
    EXPECT_TRUE(readText(project + "/Setup/system/controlDict").contains("simpleFoam"));

    // --- Solution: a monitor point, the run to its end, the residuals on the chart.
    ASSERT_TRUE(d->addMonitorPoint({0.06, kSide / 2, kSide / 2}, "Umag"));
    ASSERT_TRUE(d->runSolver());
    EXPECT_EQ(d->takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"});
    const QString log = readText(d->solverLog());
    EXPECT_TRUE(log.contains(QRegularExpression("\nEnd\\s*$"))) << log.right(800).toStdString();
    const qsizetype steps = log.count(QRegularExpression("\nTime = \\d+\n"));
    const QMap<QString, QList<QPointF>> residuals = seriesOf(ui->graph_residuals);
    for (const char* field : {"U-res", "p-res"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(residuals.contains(field)) << residuals.keys().join(' ').toStdString();
        EXPECT_EQ(residuals.value(field).size(), steps);
        EXPECT_EQ(residuals.value(field).last().x(), double(steps));
    }
    EXPECT_GT(steps, 5);
    EXPECT_LT(steps, kIterations);
    // The monitor is drawn with every value its file holds, as the saved chart shows it.
    const QString probes = project + "/Solution/postProcessing/myProbes/0/U";
    EXPECT_GE(dataLines(probes), steps);
    EXPECT_EQ(seriesOf(ui->graph_monitoring).value("Pnt1 [Umag]").size(), dataLines(probes));
    d->saveShot(docsShots(), "solution");
    ASSERT_TRUE(d->toResult());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, true, true}));
    EXPECT_TRUE(QFile::exists(project + "/Result/residuals.png"));
    const QJsonObject solution = projectDocument(projectFile).value("04_Solution").toObject();
    EXPECT_EQ(solution.value("monitoringPoints").toArray().size(), 1);
    EXPECT_TRUE(hasAll(filesBelow(project + "/Solution"),
                       {"case.foam", "residuals.csv", "log.simpleFoam", "constant/polyMesh/boundary"}))
        << filesBelow(project + "/Solution").join(' ').toStdString();

    // --- Result: a contour of |U| on the mid plane, whose colour bar spans what VTK finds there.
    const QString plane = d->addPlane("", "", QString::number(kSide / 2));
    ASSERT_EQ(plane, "Pln1");
    ASSERT_TRUE(d->contourOnPlane(plane, "Velocity magnitude (|U|)"));
    double shown[2] = {0, 0}, computed[2] = {0, 0};
    ASSERT_TRUE(d->contourBarRange(plane, "Umag", shown[0], shown[1]));
    ASSERT_TRUE(velocityRangeOnPlane(project + "/Solution/case.foam", kSide / 2, computed));
    EXPECT_NEAR(shown[0], computed[0], 1e-4 * computed[1]);
    EXPECT_NEAR(shown[1], computed[1], 1e-4 * computed[1]);
    EXPECT_GT(computed[1], kVelocity);
    EXPECT_TRUE(QFile::exists(project + "/Result/Pln1_Umag_contour.png"))
        << filesBelow(project + "/Result").join(' ').toStdString();
    const QString probe = d->addProbePoint({0.08, kSide / 2, kSide / 2}, "Velocity magnitude (|U|)");
    EXPECT_EQ(probe, "Pnt1");
    d->saveShot(docsShots(), "result");

    const QString pdf = d->makeReport();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(d->openedFiles(), QList<QUrl>{QUrl::fromLocalFile(pdf)});
    EXPECT_EQ(ui->statusBar->currentMessage(), "Report generated. You can now close the project.");
    EXPECT_EQ(currentStage(projectFile), "result");
    const QJsonObject result = projectDocument(projectFile).value("05_Result").toObject();
    EXPECT_TRUE(result.value("report_generated").toBool());
    EXPECT_EQ(result.value("planes").toArray().size(), 1);
    EXPECT_EQ(result.value("points").toArray().size(), 1);
    const QString report = pdfText(pdf);
    for (const char* text : {"Vrix Simulation Report", "Geometry", "Mesh", "Setup", "Solution",
                             "Result", "Residuals graph", "Probe points", "Pnt1",
                             "Plane: Pln1 (id=1)", "inlet", "outlet", "wall"})
        EXPECT_TRUE(report.contains(QLatin1String(text))) << text << "\n" << report.toStdString();
    EXPECT_FALSE(report.contains("No residuals graph available.")) << report.toStdString();
    EXPECT_FALSE(report.contains("Image missing")) << report.toStdString();

    // --- Save, quit, start again and open: every stage shows what it showed, the report made.
    ASSERT_TRUE(d->save());
    const QJsonObject saved = projectDocument(projectFile);
    EXPECT_TRUE(saved.value("05_Result").toObject().value("report_generated").toBool());
    EXPECT_EQ(saved.value("00").toObject().value("state").toString(), "done");
    const Shown before = shownBy(*d);
    d.reset();
    d = std::make_unique<WindowDriver>();
    ui = &d->ui();
    ASSERT_NE(d->projectFolder(), project);
    ASSERT_TRUE(d->open(projectFile));
    EXPECT_TRUE(ui->statusBar->currentMessage().startsWith("Report generated on "))
        << ui->statusBar->currentMessage().toStdString();
    const Shown after = shownBy(*d);
    EXPECT_EQ(after.unlocked, before.unlocked);
    EXPECT_EQ(text(after.geometry), text(before.geometry));
    EXPECT_EQ(text(after.boundaries), text(before.boundaries));
    EXPECT_EQ(text(after.monitors), text(before.monitors));
    EXPECT_EQ(text(after.results), text(before.results));
    EXPECT_EQ(text(after.times), text(before.times));
    EXPECT_TRUE(sameSeries(after.residuals, before.residuals));
    EXPECT_EQ(after.cellSize, before.cellSize);
    EXPECT_EQ(after.iterations, before.iterations);
    EXPECT_TRUE(d->contourBarRange(plane, "Umag", shown[0], shown[1]));
    EXPECT_NEAR(shown[1], computed[1], 1e-4 * computed[1]);

    // --- The transient variant of the reopened case: its saved times animated.
    ASSERT_TRUE(d->showStage(Stage::Setup));
    // The Result stage's message stays with its page.
    EXPECT_TRUE(ui->statusBar->currentMessage().isEmpty())
        << ui->statusBar->currentMessage().toStdString();
    ASSERT_TRUE(d->setTransientRun(0.01, 0.05, 1));
    ASSERT_TRUE(d->toSolution());
    EXPECT_TRUE(readText(project + "/Setup/system/controlDict").contains("pimpleFoam"));
    ASSERT_TRUE(d->runSolver());
    EXPECT_EQ(d->takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"});
    // The new run is drawn on its own: the residuals it wrote, its monitor over its time.
    const QList<double> written = residualIterations(project + "/Solution/residuals.csv", "p");
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(xs(seriesOf(ui->graph_residuals).value("p-res")), written);
    const QList<QPointF> monitored = seriesOf(ui->graph_monitoring).value("Pnt1 [Umag]");
    ASSERT_FALSE(monitored.isEmpty());
    EXPECT_LE(monitored.last().x(), 0.05 + 1e-9);
    EXPECT_EQ(monitored.size(), dataLines(project + "/Solution/postProcessing/myProbes/0/U"));
    ASSERT_TRUE(d->toResult());
    const QStringList times = d->resultTimes();
    ASSERT_EQ(times, (QStringList{"0.01", "0.02", "0.03", "0.04", "0.05"}));
    const QString video = d->makeAnimation(times.first(), times.last());
    ASSERT_EQ(video, project + "/Result/animation1.mp4");
    const vrix::test::VideoFacts facts = vrix::test::probeVideo(video);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.frames, times.size());
    EXPECT_EQ(facts.width, 1920);
    EXPECT_EQ(facts.height, 1080);
}

// "Approx. cells" counts the refinement Generate asks snappyHexMesh for, not the background grid
// alone: on the duct with the automatic refinement of curvature and gaps (the stage's defaults),
// of gaps alone at the README's coarse 4 mm, and with the walls refined to 1 mm and 0.5 mm, the
// estimate read before Generate is within a factor of 1.5 of the cells made (the background grid
// alone is a fraction of them: 4,874 cells at 2 mm).
TEST(LaminarDuct, ApproximateCellsCountTheRefinement)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const struct {
        const char* name;
        double cellSize;
        int cellsPerGap;
        double curvature;
        double wallSize;  // 0: the walls keep the global size
    } cases[] = {
        {"gaps and curvature", 0.002, 4, 16, 0},
        {"gaps at 4 mm", 0.004, 4, 0, 0},
        {"walls at 1 mm", 0.002, 0, 0, 0.001},
        {"walls at 0.5 mm", 0.002, 0, 0, 0.0005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowDriver d;
        ASSERT_FALSE(d.drawReadmeDuct().isEmpty());
        ASSERT_TRUE(d.geometryNext());
        ASSERT_TRUE(d.setCellSize(c.cellSize));
        ASSERT_TRUE(d.setAutomaticRefinement(c.cellsPerGap, c.curvature));
        QTest::keyClick(d.ui().lineEdit_curve, Qt::Key_Return);
        if (c.wallSize > 0)
            ASSERT_TRUE(d.refineSurface("wall", c.wallSize));
        WindowDriver::settle(50);
        static const QRegularExpression approx("^Approx\\. cells: ([0-9,]+)$");
        const QRegularExpressionMatch shown = approx.match(d.ui().label_cells_number->text());
        ASSERT_TRUE(shown.hasMatch()) << d.ui().label_cells_number->text().toStdString();
        const double estimate = QString(shown.captured(1)).remove(',').toDouble();
        ASSERT_TRUE(d.generateMesh());
        const double made = d.ui().lineEdit_elementsMesh->text().toDouble();
        std::cout << c.name << ": approx. " << estimate << " cells, " << made << " made\n";
        ASSERT_GT(made, 0);
        EXPECT_LT(estimate / made, 1.5);
        EXPECT_GT(estimate / made, 1 / 1.5);
    }
}

// The other way into Geometry: a STEP part read in place and enclosed in a box of air, the part
// itself erased, handed over to Mesh.
TEST(LaminarDuct, StepPartInABoxEnclosureReachesTheMeshStage)
{
    const QString screw = vrix::test::occtDataDir() + "/step/screw.step";
    if (vrix::test::occtDataDir().isEmpty() || !QFile::exists(screw))
        GTEST_SKIP() << "occt-misc sample files are not installed";
    WindowDriver d;
    const QString part = d.importStep(screw);
    ASSERT_EQ(part, "Body1");
    const QString fluid = d.encloseInBox(0.01);
    ASSERT_FALSE(fluid.isEmpty());
    EXPECT_NE(fluid, part);
    // The screw spans 20 x 20 x 42 mm about its axis; the box adds 10 mm on every side.
    EXPECT_EQ(d.ui().statusBar->currentMessage().left(22), "Box enclosure created:");
    // A Fluid case takes one volume: the hidden original goes.
    ASSERT_TRUE(d.erase(part));
    ASSERT_TRUE(d.geometryNext());
    EXPECT_EQ(d.unlockedStages(), (QList<bool>{true, true, false, false, false}));
    EXPECT_TRUE(QFile::exists(d.projectFolder() + "/Mesh/constant/triSurface/closed_geometry.stl"));
}
