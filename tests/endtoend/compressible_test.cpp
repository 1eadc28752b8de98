// Compressible flow through the real window on meshes made by Generate: a duct 100 x 20 x 20 mm
// (inlet at x = 0, outlet at x = 100 mm, the other faces wall), its compressible case written by
// To Solution and run by Run. Judged from outside by OpenFOAM's own function objects on the
// written case: the Result stage and the report show the case's absolute and gauge pressures,
// reached from the run or from Open; the pressure is written to the digits its gauge needs; a
// transient run saves its end time with the Mach number beside every saved field; and a
// high-speed case refuses the heat-flux wall its solver cannot take.
#include "e2edriver.h"
#include "e2emesh.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "setup/model/recordchecks.h"
#include "support/logcapture.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace vrix::e2e;
using vrix::test::copyFolder;
using vrix::test::fileBytes;
using vrix::test::internalValues;
using vrix::test::runFoamTool;

namespace {

constexpr double kLength = 0.1, kSide = 0.02;
constexpr double kReferencePressure = 101325;  // the Environment's default, Pa

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The case's saved times after 0, as their folder names, in time order.
QStringList savedTimes(const QString& caseDir)
{
    QList<QPair<double, QString>> times;
    for (const QString& name : QDir(caseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (number && t > 0)
            times.append({t, name});
    }
    std::sort(times.begin(), times.end());
    QStringList names;
    for (const auto& time : std::as_const(times))
        names << time.second;
    return names;
}

// The last value a line of an OpenFOAM tool's output gives for `pattern` (one capture).
double lastCaptured(const QString& output, const QString& pattern)
{
    double value = std::nan("");
    for (auto it = QRegularExpression(pattern).globalMatch(output); it.hasNext();)
        value = it.next().captured(1).toDouble();
    return value;
}

// OpenFOAM's own area average of the field over the patch at the saved time: postProcess with
// its patchAverage function object, which prints to the digits the case's writePrecision says.
double areaAverage(const QString& caseDir, const QString& patch, const QString& field,
                   const QString& time)
{
    QString output;
    if (!runFoamTool(
            caseDir, "postProcess",
            {"-func", QString("patchAverage(name=%1,%2)").arg(patch, field), "-time", time},
            &output)) {
        ADD_FAILURE() << "patchAverage failed: " << output.right(1500).toStdString();
        return std::nan("");
    }
    return lastCaptured(output, QString("areaAverage\\(%1\\) of %2 = (\\S+)").arg(patch, field));
}

// The heat through the patch at the saved time as the solver's wallHeatFlux function object
// integrates it, W (positive into the fluid).
double wallHeat(const QString& caseDir, const QString& solver, const QString& patch,
                const QString& time)
{
    QString output;
    if (!runFoamTool(caseDir, solver, {"-postProcess", "-func", "wallHeatFlux", "-time", time},
                     &output)) {
        ADD_FAILURE() << "wallHeatFlux failed: " << output.right(1500).toStdString();
        return std::nan("");
    }
    return lastCaptured(output, QString("min/max/integ\\(%1\\) = \\S+, \\S+, (\\S+)").arg(patch));
}

// The pressure of the cell whose centre is nearest to the point, from the written case.
double cellPressureNear(const QString& caseDir, const QString& time, double x, double y, double z)
{
    if (!runFoamTool(caseDir, "postProcess", {"-func", "writeCellCentres", "-time", time})) {
        ADD_FAILURE() << "writeCellCentres failed";
        return std::nan("");
    }
    const QString centres = readText(caseDir + "/" + time + "/C");
    const QList<double> p = internalValues(caseDir + "/" + time + "/p", 0);
    static const QRegularExpression vector("\\(\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*\\)");
    const qsizetype start = centres.indexOf("internalField");
    const qsizetype end = centres.indexOf("boundaryField", start);
    double nearest = 1e300, value = std::nan("");
    int cell = 0;
    for (auto it = vector.globalMatch(centres.mid(start, end - start)); it.hasNext(); ++cell) {
        const QRegularExpressionMatch m = it.next();
        const double d = std::hypot(m.captured(1).toDouble() - x, m.captured(2).toDouble() - y,
                                    m.captured(3).toDouble() - z);
        if (d < nearest && cell < p.size()) {
            nearest = d;
            value = p[cell];
        }
    }
    return value;
}

// The three components of a "Pressure force" report, "(fx, fy, fz) N  |F|=... N".
QList<double> forceComponents(const QString& text)
{
    static const QRegularExpression triple("^\\((\\S+), (\\S+), (\\S+)\\)");
    const QRegularExpressionMatch m = triple.match(text);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()};
}

class CompressibleDuct : public ::testing::Test {
protected:
    std::unique_ptr<WindowDriver> d;
    // The program's log, taken over from the window's log window once that exists.
    std::unique_ptr<vrix::test::LogCapture> log;

    void SetUp() override
    {
        if (!openFoamPresent())
            GTEST_SKIP() << "OpenFOAM is not installed";
        d = std::make_unique<WindowDriver>();
        log = std::make_unique<vrix::test::LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        d.reset();
    }
    QString solution() const { return d->projectFolder() + "/Solution"; }
    // The single region's entry in the domain tree.
    QString domain()
    {
        QTreeWidget* tree = d->ui().treeWidget_domain;
        return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0)->text(0) : QString();
    }

    // The duct drawn and meshed by Generate at the cell size, without automatic refinement.
    void duct(double cellSize)
    {
        const QString body = d->addBox({0, 0, 0}, {kLength, kSide, kSide});
        ASSERT_FALSE(body.isEmpty());
        ASSERT_TRUE(d->nameFace(body, {0, kSide / 2, kSide / 2}, "inlet"));
        ASSERT_TRUE(d->nameFace(body, {kLength, kSide / 2, kSide / 2}, "outlet"));
        ASSERT_TRUE(d->geometryNext());
        ASSERT_TRUE(d->setCellSize(cellSize));
        ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
        ASSERT_TRUE(d->generateMesh());
        ASSERT_TRUE(readText(d->meshFolder() + "/log.checkMesh").contains("Mesh OK."));
        ASSERT_TRUE(d->meshNext());
    }

    // To Solution, Run, and the run's own box at its end.
    void run()
    {
        ASSERT_TRUE(d->toSolution());
        log->lines.clear();
        ASSERT_TRUE(d->runSolver(600000));
        const QString box = d->takeBoxes().join(" | ");
        EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
            << readText(d->solverLog()).right(2000).toStdString() << "\n-- the log --\n"
            << log->lines.join('\n').right(3000).toStdString();
    }

    // The inlet's absolute and gauge pressure and the outlet's pressure force as the Result
    // stage shows them, against the written case's areaAverage of p at the inlet.
    void expectCasePressures(double inletP, const char* when)
    {
        SCOPED_TRACE(when);
        const double absolute = d->surfaceValue("inlet", "pAbs", "avg");
        const double gauge = d->surfaceValue("inlet", "pGauge", "avg");
        // The panel shows two decimals of values the result holds in single precision.
        EXPECT_NEAR(absolute, inletP, 0.01);
        EXPECT_NEAR(gauge, inletP - kReferencePressure, 0.01);
        const QString force = d->surfaceReport("outlet", "Pressure force");
        const QList<double> f = forceComponents(force);
        ASSERT_EQ(f.size(), 3) << force.toStdString();
        for (double component : f)
            EXPECT_LT(std::abs(component), 5e-4) << force.toStdString();
        std::printf("%s: inlet pAbs %.2f Pa, pGauge %.2f Pa (case %.6f Pa); outlet force %s\n",
                    when, absolute, gauge, inletP, qPrintable(force));
    }
};

}  // namespace

// The README's compressible duct at 15 m/s on rhoSimpleFoam: after Run and To Result, and again
// after Save and Open, the inlet's absolute and gauge pressure are the case's p and p - p_ref
// (not a kinematic p times a density), the outlet at 0 Pa gauge takes no pressure force, and
// the report's probe gives the case's pressure there. The pressure is written to twelve digits:
// the outlet-to-inlet gauge difference from the written p equals the one OpenFOAM's areaAverage
// gives on the same run written at full precision, to 0.01 Pa.
TEST_F(CompressibleDuct, SubsonicDuctShowsTheCasesPressuresToTheirDigits)
{
    constexpr double kVelocity = 15;
    // Fewer iterations than the residuals need to meet the convergence stop (about 200): the
    // run ends at its end time, and the run written at full precision repeats it step by step.
    constexpr int kIterations = 150;
    ASSERT_NO_FATAL_FAILURE(duct(0.002));
    ASSERT_TRUE(d->setCompressiblePhysics(false));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet", 0));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->setSteadyRun(kIterations));
    ASSERT_NO_FATAL_FAILURE(run());
    const QString controlDict = readText(solution() + "/system/controlDict");
    ASSERT_TRUE(controlDict.contains("application     rhoSimpleFoam;"))
        << controlDict.toStdString();
    EXPECT_TRUE(controlDict.contains("writePrecision  12;")) << controlDict.toStdString();
    const QStringList times = savedTimes(solution());
    ASSERT_FALSE(times.isEmpty());
    const QString last = times.last();
    const double inletP = areaAverage(solution(), "inlet", "p", last);
    const double outletP = areaAverage(solution(), "outlet", "p", last);
    ASSERT_TRUE(std::isfinite(inletP) && std::isfinite(outletP));
    EXPECT_NEAR(outletP, kReferencePressure, 1e-6);

    // The Result stage reached from the run, without opening the project.
    ASSERT_TRUE(d->toResult());
    ASSERT_NO_FATAL_FAILURE(expectCasePressures(inletP, "after the run"));
    // A probe 5 mm into the duct, and the report's line for it.
    const double px = 0.005, py = 0.01, pz = 0.011;
    const QString probe = d->addProbePoint({px, py, pz}, "Absolute pressure (pAbs)");
    ASSERT_FALSE(probe.isEmpty());
    ASSERT_FALSE(d->makeReport().isEmpty());
    const QJsonArray points =
        QJsonDocument::fromJson(fileBytes(d->projectFolder() + "/Result/report.json"))
            .object()["result"]
            .toObject()["points"]
            .toArray();
    ASSERT_EQ(points.size(), 1);
    const double probed = points[0].toObject()["value"].toString().toDouble();
    const double cellP = cellPressureNear(solution(), last, px, py, pz);
    // Within the pressure's change over half a cell (about 175 Pa/m here).
    EXPECT_NEAR(probed, cellP, 0.5) << points[0].toObject()["value"].toString().toStdString();

    // Saved, opened again: the same figures.
    ASSERT_TRUE(d->save());
    ASSERT_TRUE(d->open(d->projectFile()));
    ASSERT_TRUE(d->showStage(Result));
    ASSERT_NO_FATAL_FAILURE(expectCasePressures(inletP, "after Open"));

    // The same run again from 0, written at full precision, outside the program.
    QTemporaryDir dir;
    const QString full = dir.path() + "/full";
    ASSERT_TRUE(QDir().mkpath(full));
    for (const char* folder : {"0", "constant", "system"})
        ASSERT_TRUE(copyFolder(solution() + "/" + folder, full + "/" + folder));
    for (const auto& [entry, value] :
         {std::pair{"writePrecision", QString("17")}, std::pair{"endTime", last},
          std::pair{"stopAt", QString("endTime")}, std::pair{"writeInterval", last}})
        ASSERT_TRUE(runFoamTool(full, "foamDictionary",
                                {full + "/system/controlDict", "-entry", entry, "-set", value}));
    QString output;
    ASSERT_TRUE(runFoamTool(full, "rhoSimpleFoam", {}, &output))
        << output.right(1500).toStdString();
    const double fullInlet = areaAverage(full, "inlet", "p", last);
    const double fullOutlet = areaAverage(full, "outlet", "p", last);
    const double written = outletP - inletP, reference = fullOutlet - fullInlet;
    EXPECT_NEAR(written, reference, 0.01);
    // The Result stage's own gauge pressures give the same difference to its digits.
    const double shown =
        d->surfaceValue("outlet", "pGauge", "avg") - d->surfaceValue("inlet", "pGauge", "avg");
    EXPECT_NEAR(shown, reference, 0.02);
    std::printf("outlet - inlet: written (12 digits) %.9f Pa, full precision %.9f Pa, shown "
                "%.2f Pa; probe \"%s\" at the cell of %.6f Pa\n",
                written, reference, shown, qPrintable(points[0].toObject()["value"].toString()),
                cellP);
}

namespace {

// A transient compressible run of the duct with the step, end and save interval that leave its
// end off the save schedule, in air with JANAF thermodynamics (and the Sutherland viscosity they
// come with), whose Mach number the case writes itself.
struct TransientRun {
    double timeStep = 4e-6, endTime = 0.001;
    int saveEvery = 60;
};

}  // namespace

// sonicFoam at 200 m/s, started by Run: every saved time (the schedule's and the end's, which
// the schedule misses) holds the case's Mach field beside the solved ones, and the Result stage
// offers the end. The heat-flux wall its solver cannot take is not offered, with the reason; a
// fixed-temperature wall runs.
TEST_F(CompressibleDuct, HighSpeedRunSavesItsEndWithTheMachNumber)
{
    const TransientRun t;
    ASSERT_NO_FATAL_FAILURE(duct(0.004));
    ASSERT_TRUE(d->setCompressiblePhysics(true));
    ASSERT_TRUE(d->applyGas(domain(), "Air", "Sutherland", "JANAF"));
    ASSERT_TRUE(d->applyInlet("inlet", 200));
    ASSERT_TRUE(d->applyOutlet("outlet", 0));

    // The Wall dialog offers no heat flux here, and says why.
    d->applyWall("wall");
    auto* wall = d->window().findChild<QDialog*>("Wall");
    ASSERT_TRUE(wall);
    auto* thermal = wall->findChild<QComboBox*>("comboBox_wallTType");
    const int flux = thermal->findText("Heat flux");
    ASSERT_GE(flux, 0);
    EXPECT_FALSE(qobject_cast<QStandardItemModel*>(thermal->model())->item(flux)->isEnabled());
    EXPECT_EQ(thermal->itemData(flux, Qt::ToolTipRole).toString(), highSpeedHeatFluxRefusal());
    ASSERT_TRUE(d->applyWall("wall", "Temperature", 350));

    ASSERT_TRUE(d->setTransientRun(t.timeStep, t.endTime, t.saveEvery));
    ASSERT_NO_FATAL_FAILURE(run());
    const QString controlDict = readText(solution() + "/system/controlDict");
    EXPECT_TRUE(controlDict.contains("application     sonicFoam;"));
    // Run kept To Solution's objects beside its own.
    for (const char* object : {"vrixMach", "vrixMachEnd", "vrixEndWrite", "vrixWallYPlus"})
        EXPECT_TRUE(
            controlDict.contains(QRegularExpression(QString("\\n\\s*%1\\s*\\{").arg(object))))
            << object;
    const QString log = readText(d->solverLog());
    EXPECT_TRUE(log.contains("\nTime = 0.001\n") && log.contains("\nEnd"));
    EXPECT_EQ(savedTimes(solution()),
              QStringList({"0.00024", "0.00048", "0.00072", "0.00096", "0.001"}));
    for (const QString& time : savedTimes(solution()))
        for (const char* field : {"Mach", "p", "T", "U"})
            EXPECT_TRUE(QFileInfo::exists(solution() + "/" + time + "/" + field))
                << time.toStdString() << "/" << field;
    // The wall takes heat into the air at 200 m/s.
    const double heat = wallHeat(solution(), "sonicFoam", "wall", "0.001");
    EXPECT_GT(heat, 0);
    ASSERT_TRUE(d->toResult());
    EXPECT_EQ(d->resultTimes().last(), "0.001");
    // The Result stage shows the Mach number the case wrote (two decimals).
    const double mach = d->surfaceValue("outlet", "Mach", "avg");
    const double written = areaAverage(solution(), "outlet", "Mach", "0.001");
    EXPECT_NEAR(mach, written, 0.006);
    std::printf("sonicFoam: saved %s; wall heat %.4g W; outlet Mach shown %.2f, written %.6f\n",
                qPrintable(savedTimes(solution()).join(' ')), heat, mach, written);
}

// rhoPimpleFoam at 15 m/s with a wall heated at 1000 W/m2, started by Run: the end time, off
// the save schedule, is saved with the Mach field at every saved time, and the wall passes
// q A into the air, as OpenFOAM's wallHeatFlux integrates it.
TEST_F(CompressibleDuct, SubsonicTransientRunSavesItsEndWithTheMachNumber)
{
    constexpr double kFlux = 1000;
    const TransientRun t;
    ASSERT_NO_FATAL_FAILURE(duct(0.004));
    ASSERT_TRUE(d->setCompressiblePhysics(false));
    ASSERT_TRUE(d->applyGas(domain(), "Air", "Sutherland", "JANAF"));
    ASSERT_TRUE(d->applyInlet("inlet", 15));
    ASSERT_TRUE(d->applyOutlet("outlet", 0));
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
    ASSERT_TRUE(d->setTransientRun(t.timeStep, t.endTime, t.saveEvery));
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_TRUE(
        readText(solution() + "/system/controlDict").contains("application     rhoPimpleFoam;"));
    EXPECT_EQ(savedTimes(solution()),
              QStringList({"0.00024", "0.00048", "0.00072", "0.00096", "0.001"}));
    for (const QString& time : savedTimes(solution()))
        EXPECT_TRUE(QFileInfo::exists(solution() + "/" + time + "/Mach")) << time.toStdString();
    const double area = patchArea(solution() + "/constant/polyMesh", "wall");
    const double heat = wallHeat(solution(), "rhoPimpleFoam", "wall", "0.001");
    EXPECT_NEAR(heat, kFlux * area, 0.01 * kFlux * area);
    std::printf("rhoPimpleFoam: saved %s; wall heat %.6g W against q A %.6g W\n",
                qPrintable(savedTimes(solution()).join(' ')), heat, kFlux * area);
}
