// Conjugate meshes Generate makes of two bodies that touch, and the runs on them: a water box over
// a heated steel block, as a STEP assembly written by OpenCASCADE and imported in the window, or
// drawn as two boxes. Each region's cells must hold its body's volume with the interface on the
// drawn face, the steady run must stop on its thermal convergence with the source's heat leaving
// through the water, and a turbulent liquid must get the wall function that knows its Prandtl
// number.
#include "e2edriver.h"
#include "e2eregions.h"

#include "app/mainwindow.h"
#include "platform/openfoam.h"
#include "setup/model/foamcases.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace vrix::e2e;
using vrix::test::fileBytes;
using vrix::test::internalValues;

namespace {

// The bodies, in metres: water above z = 6 mm, steel below it, 60 x 20 mm in plan.
constexpr double kLength = 0.06, kWidth = 0.02, kInterface = 0.006, kTop = 0.026;
constexpr double kSteelVolume = kLength * kWidth * kInterface;
constexpr double kWaterVolume = kLength * kWidth * (kTop - kInterface);
// The steel's heat source, W/m3, and the water's inlet velocity, m/s: a rise of the water of
// about 0.9 K, which the six digits of the written temperatures resolve to 0.1 %. Water takes
// the steel's heat well enough for the steady run to converge in a few hundred iterations (air
// over steel needs thousands).
constexpr double kSource = 1e7, kVelocity = 0.05;
constexpr int kIterationLimit = 2000;

// The two boxes as one STEP file in millimetres, the water box first.
bool writeAssembly(const QString& path)
{
    BRep_Builder builder;
    TopoDS_Compound assembly;
    builder.MakeCompound(assembly);
    builder.Add(assembly, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 6), gp_Pnt(60, 20, 26)).Shape());
    builder.Add(assembly, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 20, 6)).Shape());
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.unit", "MM");
    return writer.Transfer(assembly, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(path.toLocal8Bit().constData()) == IFSelect_RetDone;
}

// The percentage the Solution panel's heat imbalance shows; NaN when it shows none.
double shownPercent(const QString& text)
{
    bool ok = false;
    const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? value : std::nan("");
}

// The mean of a region's cell temperatures at a written time.
double meanTemperature(const QString& solution, const QString& time, const QString& region)
{
    const QList<double> T = internalValues(solution + "/" + time + "/" + region + "/T", 0);
    double sum = 0;
    for (double t : T)
        sum += t;
    return T.isEmpty() ? std::nan("") : sum / double(T.size());
}

class ConjugateMesh : public ::testing::Test {
protected:
    std::unique_ptr<WindowDriver> d;
    QTemporaryDir files;

    void SetUp() override { d = std::make_unique<WindowDriver>(); }
    Ui::MainWindow& ui() { return d->ui(); }
    void failOnBoxes()
    {
        for (const QString& text : d->takeBoxes())
            ADD_FAILURE() << text.toStdString();
    }
    // The water's inlet and outlet named on its ends, the case conjugate, on to the Mesh stage.
    void nameEnds(const QString& water)
    {
        ASSERT_TRUE(d->nameFace(water, {0, kWidth / 2, (kInterface + kTop) / 2}, "inlet"));
        ASSERT_TRUE(d->nameFace(water, {kLength, kWidth / 2, (kInterface + kTop) / 2}, "outlet"));
        ASSERT_TRUE(d->chooseSimulationType(QStringLiteral("Conjugate heat transfer")));
        ASSERT_TRUE(d->geometryNext());
    }
    // Water flowing over the heated steel, every outer wall adiabatic, steady.
    void setUpHeatedSteel(const QString& water, const QString& steel, bool laminar, double velocity,
                          int iterations)
    {
        ASSERT_TRUE(d->setPhysics(laminar, true));
        ASSERT_TRUE(d->applyMaterial(steel, true, QStringLiteral("Steel"), kSource));
        ASSERT_TRUE(d->applyMaterial(water, false, QStringLiteral("Water")));
        ASSERT_TRUE(d->applyInlet(QStringLiteral("inlet"), velocity));
        ASSERT_TRUE(d->applyOutlet(QStringLiteral("outlet")));
        ASSERT_TRUE(d->applyWall(QStringLiteral("wall")));
        failOnBoxes();
        ASSERT_TRUE(d->setSteadyRun(iterations));
        ASSERT_TRUE(d->toSolution());
    }
};

}  // namespace

// The assembly at 4 and 2 mm: each region's cells hold its body's volume within 2 %, the
// interface's faces lie on the drawn face within a tenth of a cell, and the steady run stops on
// its thermal convergence with the source's heat leaving through the water within 1 %, as its
// written fields tell it and as the Solution panel shows it.
TEST_F(ConjugateMesh, StepAssemblyIsMeshedAsDrawnAndBalancedAtItsThermalStop)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const QString step = files.filePath(QStringLiteral("assembly.step"));
    ASSERT_TRUE(writeAssembly(step));
    for (const double cell : {0.004, 0.002}) {
        SCOPED_TRACE(cell);
        // A new project in a new window for each size: the old window goes first, with the
        // prompt it answered through.
        d.reset();
        d = std::make_unique<WindowDriver>();
        const QStringList bodies = d->importStepBodies(step);
        failOnBoxes();
        ASSERT_EQ(bodies.size(), 2);
        const QString water = bodies[0], steel = bodies[1];
        ASSERT_NO_FATAL_FAILURE(nameEnds(water));
        ASSERT_TRUE(d->setCellSize(cell));
        ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
        // No region's volume departs from its body's: Generate shows no box.
        ASSERT_TRUE(d->generateMesh());
        EXPECT_TRUE(
            QString::fromUtf8(fileBytes(d->meshFolder() + "/log.checkMesh")).contains("Mesh OK."));
        ASSERT_TRUE(d->meshNext());
        ASSERT_NO_FATAL_FAILURE(setUpHeatedSteel(water, steel, true, kVelocity, kIterationLimit));

        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(d->runSolver(300000));
        const qint64 runMs = clock.elapsed();
        const QString log = QString::fromUtf8(fileBytes(d->solverLog()));
        static const QRegularExpression stop(
            QStringLiteral("Thermal convergence reached at iteration (\\d+)"));
        const QRegularExpressionMatch stopped = stop.match(log);
        EXPECT_TRUE(stopped.hasMatch()) << log.right(3000).toStdString();
        EXPECT_EQ(d->takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"});
        const QString shown = ui().lineEdit_heat_imbalance->text();
        EXPECT_LT(std::abs(shownPercent(shown)), 1.0) << shown.toStdString();

        const QString solution = d->projectFolder() + "/Solution";
        const QString last = lastWrittenTime(solution, water);
        ASSERT_FALSE(last.isEmpty());
        EXPECT_LT(last.toInt(), kIterationLimit);
        double steelVolume = 0, waterVolume = 0;
        ASSERT_NO_FATAL_FAILURE(regionVolume(solution, last, steel, steelVolume));
        ASSERT_NO_FATAL_FAILURE(regionVolume(solution, last, water, waterVolume));
        EXPECT_NEAR(steelVolume, kSteelVolume, 0.02 * kSteelVolume);
        EXPECT_NEAR(waterVolume, kWaterVolume, 0.02 * kWaterVolume);
        double low[2], high[2];
        ASSERT_NO_FATAL_FAILURE(
            patchCentreHeights(solution, last, steel, steel + "_to_" + water, low[0], high[0]));
        ASSERT_NO_FATAL_FAILURE(
            patchCentreHeights(solution, last, water, water + "_to_" + steel, low[1], high[1]));
        for (int side : {0, 1}) {
            EXPECT_NEAR(low[side], kInterface, 0.1 * cell);
            EXPECT_NEAR(high[side], kInterface, 0.1 * cell);
        }

        // The balance from the written fields: what the source put into the steel's cells
        // against what the water carries out and conducts back through its inlet and outlet.
        FluidSide flow;
        ASSERT_NO_FATAL_FAILURE(readFluidSide(solution, last, water, flow));
        EXPECT_NEAR(flow.massOut, flow.massIn, 1e-6 * flow.massIn);
        double throughInlet = 0, throughOutlet = 0;
        ASSERT_NO_FATAL_FAILURE(conductedOut(solution, last, water, "inlet", throughInlet));
        ASSERT_NO_FATAL_FAILURE(conductedOut(solution, last, water, "outlet", throughOutlet));
        const double heat = kSource * steelVolume;
        const double out = flow.massIn * flow.cp * flow.rise + throughInlet + throughOutlet;
        std::printf("cell %g m: steel %.6g m3 of cells (drawn %.6g, %+.3f %%), water %.6g m3 "
                    "(drawn %.6g, %+.3f %%); interface at z %.6g..%.6g (steel side), "
                    "%.6g..%.6g (water side); thermal stop at iteration %s in %lld ms; source "
                    "%.6g W, out %.6g W (carried %.6g with a rise of %.4g K, conducted through "
                    "the inlet %.4g, the outlet %.4g), %+.3f %%; panel '%s'\n",
                    cell, steelVolume, kSteelVolume, 100 * (steelVolume / kSteelVolume - 1),
                    waterVolume, kWaterVolume, 100 * (waterVolume / kWaterVolume - 1), low[0],
                    high[0], low[1], high[1], qPrintable(stopped.captured(1)), runMs, heat, out,
                    flow.massIn * flow.cp * flow.rise, flow.rise, throughInlet, throughOutlet,
                    100 * (out / heat - 1), qPrintable(shown));
        EXPECT_NEAR(out, heat, 0.01 * heat);
    }
}

// The two boxes drawn in the window, as a new user meshes them with the automatic refinement
// the stage starts with: Generate makes a mesh checkMesh passes at 2, 1.5 and 1 mm (the seed at
// the middle of the water lies on planes of the 1 mm grid).
TEST_F(ConjugateMesh, TwoDrawnBoxesAreMeshedAtFineCellSizes)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const QString water = d->addBox({0, 0, kInterface}, {kLength, kWidth, kTop});
    const QString steel = d->addBox({0, 0, 0}, {kLength, kWidth, kInterface});
    ASSERT_FALSE(water.isEmpty());
    ASSERT_FALSE(steel.isEmpty());
    ASSERT_NO_FATAL_FAILURE(nameEnds(water));
    for (const double cell : {0.002, 0.0015, 0.001}) {
        SCOPED_TRACE(cell);
        ASSERT_TRUE(d->setCellSize(cell));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(d->generateMesh());
        const QString check = QString::fromUtf8(fileBytes(d->meshFolder() + "/log.checkMesh"));
        EXPECT_TRUE(check.contains("Mesh OK.")) << check.right(2000).toStdString();
        static const QRegularExpression cells(QStringLiteral("\\bcells:\\s+(\\d+)"));
        std::printf("cell %g m: %s cells, meshed in %lld ms\n", cell,
                    qPrintable(cells.match(check).captured(1)), clock.elapsed());
    }
}

// Turbulent water (k-epsilon with wall functions) over the heated steel: the case To Solution
// writes gives the steel the temperature of the same case with the Jayatilleke thermal wall
// function, which accounts for the thermal sublayer of a liquid, within 2 %. (A function that
// leaves the sublayer out lets water carry the heat at about half the temperature difference.)
TEST_F(ConjugateMesh, TurbulentWaterGetsThePrandtlAwareWallFunction)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    constexpr int kIterations = 400;
    const QString water = d->addBox({0, 0, kInterface}, {kLength, kWidth, kTop});
    const QString steel = d->addBox({0, 0, 0}, {kLength, kWidth, kInterface});
    ASSERT_NO_FATAL_FAILURE(nameEnds(water));
    ASSERT_TRUE(d->setCellSize(0.004));
    ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d->generateMesh());
    ASSERT_TRUE(d->meshNext());
    ASSERT_NO_FATAL_FAILURE(setUpHeatedSteel(water, steel, false, 0.5, kIterations));
    ASSERT_TRUE(d->runSolver(300000));
    d->takeBoxes();
    const QString solution = d->projectFolder() + "/Solution";
    const QString last = lastWrittenTime(solution, water);
    ASSERT_FALSE(last.isEmpty());
    FluidSide flow;
    ASSERT_NO_FATAL_FAILURE(readFluidSide(solution, last, water, flow));
    const double rise = meanTemperature(solution, last, steel) - flow.inletT;

    // The reference: the case as the run had it (its regions split, its start in 0), the
    // fluid's thermal wall function on every wall and interface replaced by the Jayatilleke
    // one, run as far as the program's run went.
    const QString alphat = solution + "/0/" + water + "/alphat";
    const QString written = QString::fromUtf8(fileBytes(alphat));
    ASSERT_FALSE(written.isEmpty());
    QString jayatilleke = written;
    jayatilleke.replace(
        QRegularExpression(QStringLiteral("(\\btype\\s+)\\S*alphat\\w*WallFunction(\\s*;)")),
        QStringLiteral("\\1compressible::alphatJayatillekeWallFunction\\2"));
    double referenceRise = rise;
    if (jayatilleke != written) {
        const QString reference = files.filePath(QStringLiteral("reference"));
        ASSERT_TRUE(QDir().mkpath(reference));
        for (const char* part : {"0", "constant", "system"})
            ASSERT_EQ(QProcess::execute("cp", {"-a", solution + "/" + part, reference}), 0);
        QFile out(reference + "/0/" + water + "/alphat");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(jayatilleke.toUtf8());
        out.close();
        QString controlDict = QString::fromUtf8(fileBytes(reference + "/system/controlDict"));
        for (const char* entry : {"endTime", "writeInterval"})
            controlDict.replace(
                QRegularExpression(QStringLiteral("\\b%1\\s+[^;]+;").arg(QLatin1String(entry))),
                QStringLiteral("%1 %2;").arg(QLatin1String(entry), last));
        QFile dict(reference + "/system/controlDict");
        ASSERT_TRUE(dict.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dict.write(controlDict.toUtf8());
        dict.close();
        QProcess solver;
        solver.setProcessEnvironment(vrix::platform::openFoamInstall().environment());
        solver.setWorkingDirectory(reference);
        solver.setProcessChannelMode(QProcess::MergedChannels);
        solver.setStandardOutputFile(reference + "/log.run");
        solver.start(vrix::platform::openFoamInstall().executable("chtMultiRegionSimpleFoam"),
                     {"-case", reference});
        ASSERT_TRUE(solver.waitForFinished(600000));
        ASSERT_EQ(solver.exitCode(), 0) << fileBytes(reference + "/log.run").right(2000).data();
        const QString referenceLast = lastWrittenTime(reference, water);
        ASSERT_EQ(referenceLast, last);
        FluidSide referenceFlow;
        ASSERT_NO_FATAL_FAILURE(readFluidSide(reference, referenceLast, water, referenceFlow));
        referenceRise = meanTemperature(reference, referenceLast, steel) - referenceFlow.inletT;
    }
    std::printf("steel %.6g K above the inlet as written, %.6g K with the Jayatilleke function "
                "(%s)\n",
                rise, referenceRise,
                jayatilleke == written ? "the written case already uses it on every wall"
                                       : "a run of its own");
    EXPECT_GT(rise, 0);
    EXPECT_NEAR(rise, referenceRise, 0.02 * referenceRise);
}
