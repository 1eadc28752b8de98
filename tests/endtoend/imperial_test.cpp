// The README's duct typed by an engineer who works in imperial units: every length in inches to
// nine decimals (the cell size 0.157480315 in for 4 mm), the inlet velocity in ft/s, the monitor
// point and the Result entities in feet. Meshed by Generate, it gives the SI case's background
// blocks and cells; solved, its Result figures are the case's own values converted from full
// precision, and every figure and axis the window shows carries its imperial unit, while the
// report stays in SI and says so.
#include "e2edriver.h"
#include "e2eresults.h"
#include "e2edriver_internal.h"

#include "base/numbertext.h"
#include "setup/model/foamcases.h"
#include "support/checkmesh.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QProcess>
#include <QRegularExpression>
#include <QValueAxis>

#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkScalarBarActor.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vrix::e2e;

namespace {

constexpr double kSide = 0.02;
constexpr double kVelocity = 0.05;  // typed as 0.164041995 ft/s
constexpr double kFoot = 0.3048;
constexpr double kPsi = 6894.757;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QJsonObject projectDocument(const QString& file)
{
    return QJsonDocument::fromJson(readText(file).toUtf8()).object();
}

// The first number under `key` anywhere in the JSON value.
double firstNumber(const QJsonValue& value, const QString& key)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        if (o.value(key).isDouble())
            return o.value(key).toDouble();
        for (const QJsonValue& v : o) {
            const double found = firstNumber(v, key);
            if (!std::isnan(found))
                return found;
        }
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) {
            const double found = firstNumber(v, key);
            if (!std::isnan(found))
                return found;
        }
    }
    return std::nan("");
}

// The background block's line and its eight corners.
struct Block {
    QString hex;
    QList<double> corners;
};

Block blockOf(const QString& meshFolder)
{
    Block block;
    const QString text = readText(meshFolder + "/system/blockMeshDict");
    static const QRegularExpression hex(QStringLiteral("\\n\\s*(hex [^\\n]*)\\n"));
    block.hex = hex.match(text).captured(1);
    const int start = int(text.indexOf("vertices")), end = int(text.indexOf("blocks"));
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9.]+(?:e[-+]?[0-9]+)?"));
    for (auto it = number.globalMatch(text.mid(start, end - start)); it.hasNext();)
        block.corners.append(it.next().captured(0).toDouble());
    return block;
}

// The number a panel shows and the value of its last digit: "1.82e-6 psi" is 1.82e-6 with
// digits of 1e-8, "0.210 ft/s" 0.21 with digits of 1e-3.
bool shownNumber(const QString& text, double& value, double& lastDigit)
{
    const QString number = text.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    value = number.toDouble(&ok);
    if (!ok)
        return false;
    const qsizetype e = number.indexOf(QLatin1Char('e'));
    const QString mantissa = e < 0 ? number : number.left(e);
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : mantissa.size() - point - 1;
    lastDigit = std::pow(10.0, (e < 0 ? 0 : number.mid(e + 1).toInt()) - int(decimals));
    return true;
}

// OpenFOAM's own area average of the kinematic pressure on a patch at the latest time.
bool patchAverage(const QString& solution, const QString& patch, double& average)
{
    QString output;
    if (!vrix::test::runFoamTool(solution, "postProcess",
                                 {"-func", QStringLiteral("patchAverage(name=%1,p)").arg(patch),
                                  "-latestTime"},
                                 &output))
        return false;
    static const QRegularExpression line(
        QStringLiteral("areaAverage\\(([^)]*)\\) of p = ([-+0-9.eE]+)"));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(output); it.hasNext();)
        last = it.next();
    bool ok = false;
    average = last.captured(2).toDouble(&ok);
    return ok;
}


QList<QPointF> chartPoints(QChartView* view)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s))
            return line->points();
    return {};
}

QString axisTitle(QChartView* view, Qt::Orientation orientation)
{
    const QList<QAbstractAxis*> axes = view->chart()->axes(orientation);
    return axes.isEmpty() ? QString() : axes.first()->titleText();
}

// The pictures of the PDF in their order, as pdfimages takes them out into the folder.
QList<QImage> pdfPictures(const QString& pdf, const QString& folder)
{
    QDir().mkpath(folder);
    QProcess extract;
    extract.start("pdfimages", {"-png", pdf, folder + "/picture"});
    if (!extract.waitForFinished(60000) || extract.exitCode() != 0)
        return {};
    QList<QImage> pictures;
    for (const QString& name : QDir(folder).entryList({"picture-*.png"}, QDir::Files, QDir::Name))
        pictures << QImage(folder + "/" + name).convertToFormat(QImage::Format_RGB32);
    return pictures;
}

// The pixels at which two pictures differ by more than a faint shade in some colour; every
// pixel when their sizes differ.
qsizetype differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return qsizetype(std::max(a.width() * a.height(), b.width() * b.height()));
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return differing;
}

}  // namespace

TEST(ImperialUnits, TheReadmeDuctTypedInInchesAndFeetMeshesAndReportsAsTheSiCase)
{
    if (!openFoamPresent() || !vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";

    // --- The SI case's mesh: the duct in metres, 4 mm cells.
    Block siBlock;
    qint64 siCells = 0;
    {
        WindowDriver si;
        ASSERT_FALSE(si.drawReadmeDuct().isEmpty());
        ASSERT_TRUE(si.geometryNext());
        ASSERT_TRUE(si.setCellSize(0.004));
        ASSERT_TRUE(si.setAutomaticRefinement(0, 0));
        ASSERT_TRUE(si.generateMesh());
        siBlock = blockOf(si.meshFolder());
        siCells = vrix::test::runCheckMesh(si.meshFolder()).cells;
    }
    ASSERT_EQ(siBlock.corners.size(), 24);
    ASSERT_GT(siCells, 0);

    // --- The same duct typed in inches.
    auto d = std::make_unique<WindowDriver>();
    Ui::MainWindow& ui = d->ui();
    ASSERT_TRUE(d->chooseUnits(true, true));
    EXPECT_EQ(d->lengthText(0.1), "3.937007874");
    EXPECT_EQ(d->lengthText(0.004), "0.157480315");
    ASSERT_FALSE(d->drawReadmeDuct().isEmpty());
    ASSERT_TRUE(d->geometryNext());
    EXPECT_EQ(ui.label_mesh_cell_size->text(), "Cell size, in");
    ASSERT_TRUE(d->setCellSize(0.004));
    ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d->generateMesh());
    const Block block = blockOf(d->meshFolder());
    EXPECT_EQ(block.hex, siBlock.hex);
    EXPECT_TRUE(block.hex.contains("(25 5 5)")) << block.hex.toStdString();
    ASSERT_EQ(block.corners.size(), siBlock.corners.size());
    for (qsizetype i = 0; i < block.corners.size(); ++i)
        EXPECT_NEAR(block.corners[i], siBlock.corners[i], 1e-9) << i;
    const vrix::test::CheckMeshReport check = vrix::test::runCheckMesh(d->meshFolder());
    EXPECT_TRUE(check.meshOk) << check.output.toStdString();
    EXPECT_EQ(check.cells, siCells);
    // The project keeps the size typed, converted whole: 0.157480315 in, not 0.15748 in.
    const double stored = firstNumber(projectDocument(d->projectFile()).value("02_Mesh"),
                                      QStringLiteral("mesh_size"));
    EXPECT_NEAR(stored, 0.004, 1e-11);
    ASSERT_TRUE(d->meshNext());

    // --- Setup and Solution: the inlet in ft/s, the monitor point in feet.
    ASSERT_TRUE(d->setPhysics(true));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->setSteadyRun(25));
    ASSERT_TRUE(d->toSolution());
    EXPECT_EQ(ui.label_x_sol->text(), "X, ft");
    EXPECT_EQ(d->pointText(0.01), "0.032808399");
    ASSERT_TRUE(d->addMonitorPoint({0.06, kSide / 2, kSide / 2}, "Umag"));
    const QJsonArray monitors = projectDocument(d->projectFile())
                                    .value("04_Solution").toObject()
                                    .value("monitoringPoints").toArray();
    ASSERT_EQ(monitors.size(), 1);
    const QJsonArray at = monitors[0].toObject().value("coords").toArray();
    EXPECT_NEAR(at[0].toDouble(), 0.06, 1e-9);
    EXPECT_NEAR(at[1].toDouble(), 0.01, 1e-9);
    EXPECT_NEAR(at[2].toDouble(), 0.01, 1e-9);
    // The monitor list names its unit.
    EXPECT_TRUE(WindowDriver::findItem(ui.treeWidget_solution, "Pnt1")->text(0).contains(") ft"))
        << WindowDriver::findItem(ui.treeWidget_solution, "Pnt1")->text(0).toStdString();
    ASSERT_TRUE(d->runSolver());
    const QString solution = d->projectFolder() + "/Solution";
    // Where OpenFOAM probes is where the point was typed.
    QString probesAt;
    for (const QString& folder : {solution + "/system", d->projectFolder() + "/Setup/system"})
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext() && probesAt.isEmpty();) {
            const QString text = readText(it.next());
            if (text.contains("probeLocations"))
                probesAt = text.mid(text.indexOf("probeLocations"));
        }
    static const QRegularExpression location(QStringLiteral("\\(\\s*\\(([^)]*)\\)"));
    const QStringList xyz =
        location.match(probesAt).captured(1).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(xyz.size(), 3) << probesAt.toStdString();
    EXPECT_NEAR(xyz[1].toDouble(), 0.01, 1e-9);
    EXPECT_NEAR(xyz[2].toDouble(), 0.01, 1e-9);

    // The monitoring chart: |U| in ft/s, its axis says so, each value the probe's m/s / 0.3048.
    EXPECT_TRUE(axisTitle(ui.graph_monitoring, Qt::Vertical).contains("Umag, ft/s"))
        << axisTitle(ui.graph_monitoring, Qt::Vertical).toStdString();
    QList<QPointF> monitored;
    for (QAbstractSeries* s : ui.graph_monitoring->chart()->series())
        if (s->name() == "Pnt1 [Umag]")
            monitored = qobject_cast<QLineSeries*>(s)->points();
    ASSERT_FALSE(monitored.isEmpty());
    QStringList probeLines;
    for (const QString& line : readText(solution + "/postProcessing/myProbes/0/U").split('\n'))
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
            probeLines << line;
    ASSERT_FALSE(probeLines.isEmpty());
    const QStringList last =
        probeLines.last().remove('(').remove(')').split(QRegularExpression("\\s+"),
                                                        Qt::SkipEmptyParts);
    ASSERT_EQ(last.size(), 4);
    const double speed = std::hypot(last[1].toDouble(), last[2].toDouble(), last[3].toDouble());
    EXPECT_NEAR(monitored.last().y(), speed / kFoot, 1e-5 * speed / kFoot);
    ASSERT_TRUE(d->toResult());
    // The chart saved for the report is in SI; the window's stays in feet.
    EXPECT_TRUE(axisTitle(ui.graph_monitoring, Qt::Vertical).contains("Umag, ft/s"))
        << axisTitle(ui.graph_monitoring, Qt::Vertical).toStdString();

    // --- Result: the inlet's gauge pressure in psi against OpenFOAM's patch average × ρ.
    double kinematic = 0.0;
    ASSERT_TRUE(patchAverage(solution, "inlet", kinematic));
    const double density =
        firstNumber(projectDocument(d->projectFile()).value("03_Setup"), QStringLiteral("density"));
    ASSERT_GT(density, 0);
    const QString gauge = d->panelValue("inlet", "Gauge pressure (pGauge)");
    ASSERT_TRUE(gauge.endsWith(" psi")) << gauge.toStdString();
    double shown = 0.0, digit = 0.0;
    ASSERT_TRUE(shownNumber(gauge, shown, digit)) << gauge.toStdString();
    const double expected = kinematic * density / kPsi;
    // Right to the last digit shown, and shown with the digits its SI figure has.
    EXPECT_LE(std::abs(shown - expected), 0.5 * digit * (1 + 1e-9))
        << gauge.toStdString() << " against " << expected;
    EXPECT_EQ(gauge, figureText(kinematic * density, [](double pa) { return pa / kPsi; }, 2) +
                         " psi");
    EXPECT_LT(digit, 1e-2 * std::abs(expected)) << "three significant digits at least";

    // A plane: its area in ft², its contour's scale bar in ft/s over the range VTK finds.
    const QString plane = d->addPlane("", "", d->pointText(kSide / 2));
    ASSERT_EQ(plane, "Pln1");
    EXPECT_TRUE(WindowDriver::findItem(ui.treeWidget_Post, "Pln1")->text(0).endsWith(" ft"));
    ASSERT_TRUE(d->contourOnPlane(plane, "Velocity magnitude (|U|)"));
    double computed[2] = {0, 0};
    ASSERT_TRUE(velocityRangeOnPlane(solution + "/case.foam", kSide / 2, computed));
    double barLow = 0, barHigh = 0;
    ASSERT_TRUE(d->contourBarRange(plane, "Umag", barLow, barHigh));
    EXPECT_NEAR(barLow, computed[0] / kFoot, 1e-4 * computed[1] / kFoot);
    EXPECT_NEAR(barHigh, computed[1] / kFoot, 1e-4 * computed[1] / kFoot);
    vtkScalarBarActor* bar = EndToEndProbe{d->window()}.colourBar("contour|1|Umag");
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->GetTitle(), "Umag [ft/s]");
    const double* range = bar->GetLookupTable()->GetRange();
    EXPECT_NEAR(range[1], computed[1] / kFoot, 1e-6 * computed[1] / kFoot);
    QString area;
    const QString planeSpeed = d->panelValue(plane, "Velocity magnitude (|U|)", &area);
    EXPECT_TRUE(area.endsWith(" ft²")) << area.toStdString();
    EXPECT_TRUE(planeSpeed.endsWith(" ft/s")) << planeSpeed.toStdString();
    if (auto* panel = d->window().findChild<QDialog*>("PostDialog"))
        panel->close();

    // A line across the duct: its chart in ft and ft/s, each point the SI chart's over 0.3048.
    const QString line = d->addLine({0.05, kSide / 2, 0.001}, {0.05, kSide / 2, kSide - 0.001});
    ASSERT_EQ(line, "Ln1");
    const QString lineSpeed = d->panelValue(line, "Velocity magnitude (|U|)");
    EXPECT_TRUE(lineSpeed.endsWith(" ft/s")) << lineSpeed.toStdString();
    auto* panel = d->window().findChild<QDialog*>("PostDialog");
    ASSERT_NE(panel, nullptr);
    // Show draws the line's chart.
    ASSERT_TRUE(vrix::e2e::detail::press(panel, "pushButton_resSave"));
    WindowDriver::settle(200);
    auto* chart = panel->findChild<QChartView*>("chartView");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(axisTitle(chart, Qt::Horizontal), "Position, ft");
    EXPECT_EQ(axisTitle(chart, Qt::Vertical), "Velocity magnitude, ft/s");
    const QList<QPointF> imperialLine = chartPoints(chart);
    ASSERT_GT(imperialLine.size(), 10);
    ui.actionSI->trigger();
    WindowDriver::settle(100);
    EXPECT_EQ(axisTitle(chart, Qt::Horizontal), "Position, m");
    const QList<QPointF> siLine = chartPoints(chart);
    ASSERT_EQ(siLine.size(), imperialLine.size());
    for (qsizetype i = 0; i < siLine.size(); ++i) {
        EXPECT_NEAR(imperialLine[i].x() * kFoot, siLine[i].x(), 1e-12);
        EXPECT_NEAR(imperialLine[i].y() * kFoot, siLine[i].y(), 1e-12);
    }
    // Back in SI the bar reads m/s again.
    EXPECT_STREQ(bar->GetTitle(), "Umag [m/s]");
    EXPECT_NEAR(bar->GetLookupTable()->GetRange()[1], computed[1], 1e-6 * computed[1]);
    ui.actionImperial->trigger();
    WindowDriver::settle(50);
    panel->close();

    // --- The report: in SI, its probe table naming its units.
    ASSERT_EQ(d->addProbePoint({0.08, kSide / 2, kSide / 2}, "Velocity magnitude (|U|)"), "Pnt1");
    const QString pdf = d->makeReport();
    ASSERT_FALSE(pdf.isEmpty());
    const QString report = pdfText(pdf);
    for (const char* text : {"Value (SI)", "X, m", "Y, m", "Z, m", " m/s"})
        EXPECT_TRUE(report.contains(QLatin1String(text))) << text << "\n" << report.toStdString();
    // It saves as often as the case it ran says: a steady run writes at its last iteration.
    static const QRegularExpression interval(QStringLiteral("\\nwriteInterval\\s+(\\d+);"));
    const QString every = interval.match(readText(solution + "/system/controlDict")).captured(1);
    ASSERT_FALSE(every.isEmpty());
    EXPECT_TRUE(report.contains(QStringLiteral("Write interval: every %1 iterations").arg(every)))
        << report.toStdString();

    // Its pictures are in SI too: each is the picture the window draws of the same result in
    // SI units (the charts saved again by To Result, the contour and the line chart drawn
    // again), the axis titles, tick labels and colour bar included.
    const QList<QImage> pictures = pdfPictures(pdf, d->projectFolder() + "/pictures-imperial");
    ASSERT_GE(pictures.size(), 4);  // residuals, monitoring, line chart, contour
    ui.actionSI->trigger();
    WindowDriver::settle(100);
    ASSERT_TRUE(d->showStage(Solution));
    ASSERT_TRUE(d->toResult());
    ASSERT_TRUE(d->contourOnPlane(plane, "Velocity magnitude (|U|)"));
    if (auto* open = d->window().findChild<QDialog*>("PostDialog"))
        open->close();
    EXPECT_TRUE(d->panelValue(line, "Velocity magnitude (|U|)").endsWith(" m/s"));
    panel = d->window().findChild<QDialog*>("PostDialog");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(vrix::e2e::detail::press(panel, "pushButton_resSave"));
    WindowDriver::settle(200);
    panel->close();
    const QString siPdf = d->makeReport();
    ASSERT_FALSE(siPdf.isEmpty());
    const QList<QImage> siPictures = pdfPictures(siPdf, d->projectFolder() + "/pictures-si");
    ASSERT_EQ(siPictures.size(), pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(differingPixels(pictures[i], siPictures[i]), 0)
            << "picture " << i << " of the report made in imperial units is not the SI one ("
            << d->projectFolder().toStdString() << "/pictures-*)";
}
