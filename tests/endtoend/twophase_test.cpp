// Two phases on the mesh a user gets: the README's duct drawn in the Geometry stage and meshed by
// Generate (snappyHexMesh, whose snapped cells around the cylinder are not boxes), set up as
// water below half its height with water coming in at the inlet, run to its end time and judged
// by the water's own bookkeeping: the water in the duct changes by what the patches let in.
//
// interFoam moves the water with the face fluxes alphaPhi and the mass with rhoPhi =
// (rho_w - rho_a) alphaPhi + rho_a phi, the same fluxes, so with the mixture density
// alpha rho_w + (1 - alpha) rho_a the mass in the duct is rho_a V + (rho_w - rho_a) V_w and,
// the volume flux summing to zero over the boundary,
// dV_w = (net mass inflow) dt / (rho_w - rho_a). The net mass inflow of each step is what the
// per-patch sums of rhoPhi the case logs say. What the two sides leave apart, about 2e-8 of the
// duct's volume, is what the alpha solver's tolerance (1e-8) leaves step by step; the volume flux
// through the boundary adds some 1e-15 m3.
#include "e2edriver.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace vrix::e2e;
using vrix::test::fileBytes;
using vrix::test::internalValues;
using vrix::test::runFoamTool;

namespace {

// The README's duct (WindowDriver::drawReadmeDuct): a box 100 x 20 x 20 mm, inlet at x = 0,
// outlet at x = 100 mm, less a cylinder of radius 4 mm across it at x = 30 mm; 4 mm cells.
constexpr double kSide = 0.02;
constexpr double kCellSize = 0.004;
// Water below z = 10 mm at the start, water at 0.05 m/s through the inlet, 0.5 s. The time step
// typed is the largest an adaptive run may take; a write every 10 of them is every 0.1 s.
constexpr double kLevel = 0.01, kInletVelocity = 0.05, kEndTime = 0.5, kTimeStep = 0.01;
constexpr int kWriteEvery = 10;

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// A phase's density in transportProperties ("phase1 { ...; rho 998.2; }").
double phaseDensity(const QString& caseDir, const QString& phase)
{
    const QRegularExpression entry(
        QStringLiteral("\\b%1\\s*\\{[^}]*\\brho\\s+([^;\\s]+)\\s*;").arg(phase));
    return entry.match(readText(caseDir + "/constant/transportProperties")).captured(1).toDouble();
}

// The run as interFoam's log tells it. Each step prints its "deltaT = ", then "Time = ", and
// after the step the per-patch objects print the sum of rhoPhi over their patch (kg/s, outward
// positive).
struct VofRun {
    int steps = 0;
    int stepsWithFlows = 0;  // steps followed by their mass-flow lines
    double elapsed = 0;      // the sum of the steps' deltaT, s
    double massIn = 0;       // the net mass inflow integrated over the steps, kg
    double inletMassIn = 0;  // the inlet's share of it, kg
    double maxCourant = 0, maxInterfaceCourant = 0;
};

VofRun readVofLog(const QString& log)
{
    static const QRegularExpression deltaT(QStringLiteral("^deltaT = (\\S+)$"));
    static const QRegularExpression time(QStringLiteral("^Time = (\\S+)$"));
    static const QRegularExpression flow(
        QStringLiteral("^\\s*sum\\((\\S+)\\) of rhoPhi = (\\S+)$"));
    static const QRegularExpression courant(
        QStringLiteral("^(Interface )?Courant Number mean: \\S+ max: (\\S+)$"));
    VofRun run;
    double dt = 0;
    int flowsOf = 0;  // the step the last mass-flow line belonged to
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = deltaT.match(line); m.hasMatch()) {
            dt = m.captured(1).toDouble();
        } else if (time.match(line).hasMatch()) {
            ++run.steps;
            run.elapsed += dt;
        } else if (const QRegularExpressionMatch m = flow.match(line); m.hasMatch()) {
            const double inflow = -m.captured(2).toDouble() * dt;
            run.massIn += inflow;
            if (m.captured(1) == QLatin1String("inlet"))
                run.inletMassIn += inflow;
            if (flowsOf != run.steps) {
                flowsOf = run.steps;
                ++run.stepsWithFlows;
            }
        } else if (const QRegularExpressionMatch m = courant.match(line); m.hasMatch()) {
            double& max = m.captured(1).isEmpty() ? run.maxCourant : run.maxInterfaceCourant;
            max = std::max(max, m.captured(2).toDouble());
        }
    }
    return run;
}

// The sum of alpha V over the cells; NaN when the two lists do not match.
double phaseVolume(const QList<double>& alpha, const QList<double>& volumes)
{
    if (alpha.size() != volumes.size() || alpha.isEmpty())
        return std::nan("");
    double sum = 0;
    for (qsizetype i = 0; i < alpha.size(); ++i)
        sum += alpha[i] * volumes[i];
    return sum;
}

}  // namespace

// The whole case from the window: geometry, Generate, two-phase physics with its initial water
// and the inlet's water, a transient run to 0.5 s. It ends at its end time with the water that
// came in accounted for to a millionth of the duct's volume.
TEST(TwoPhaseOnGeneratedMesh, ReadmeDuctKeepsTheWaterItTakesIn)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_FALSE(d.drawReadmeDuct().isEmpty());
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCellSize));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.generateMesh());
    ASSERT_TRUE(readText(d.meshFolder() + "/log.checkMesh").contains("Mesh OK."));
    ASSERT_TRUE(d.meshNext());

    ASSERT_TRUE(d.setTwoPhasePhysics());
    ASSERT_TRUE(d.choosePhaseMaterial(1, QStringLiteral("Water")));
    ASSERT_TRUE(d.choosePhaseMaterial(2, QStringLiteral("Air")));
    ASSERT_TRUE(d.fillBelowLevel(QStringLiteral("Phase 1: Water"), 2, kLevel));
    ASSERT_TRUE(d.applyInlet("inlet", kInletVelocity));
    ASSERT_TRUE(d.applyOutlet("outlet"));
    ASSERT_TRUE(d.applyWall("wall"));
    ASSERT_TRUE(d.setTransientRun(kTimeStep, kEndTime, kWriteEvery));
    ASSERT_TRUE(d.setAdaptiveTimeStep(true));
    ASSERT_TRUE(d.toSolution());
    const QString solution = d.projectFolder() + "/Solution";
    // The case is the one described: interFoam, water (phase 1) coming in at the inlet, gravity
    // down z, an adaptive time step.
    const QString controlDict = readText(solution + "/system/controlDict");
    ASSERT_TRUE(controlDict.contains("application interFoam;")) << controlDict.toStdString();
    EXPECT_TRUE(controlDict.contains("adjustTimeStep yes;")) << controlDict.toStdString();
    EXPECT_TRUE(readText(solution + "/constant/g").contains("(0 0 -9.81)"));
    EXPECT_TRUE(readText(solution + "/0/alpha.phase1")
                    .contains(QRegularExpression(
                        "inlet\\s*\\{\\s*type\\s+fixedValue;\\s*value\\s+uniform 1;")))
        << readText(solution + "/0/alpha.phase1").right(600).toStdString();

    ASSERT_TRUE(d.runSolver(600000));
    const QString box = d.takeBoxes().join(" | ");
    const QString log = readText(d.solverLog());
    const VofRun run = readVofLog(log);
    std::printf("interFoam: %d steps to %.10g s, max Courant %.4g, max interface Courant %.4g: "
                "\"%s\"\n",
                run.steps, run.elapsed, run.maxCourant, run.maxInterfaceCourant, qPrintable(box));
    EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
        << log.right(2000).toStdString();
    const QString end = solution + "/" + QString::number(kEndTime);
    ASSERT_TRUE(QFileInfo::exists(end + "/alpha.phase1"))
        << QDir(solution).entryList().join(' ').toStdString() << log.right(2000).toStdString();
    // The log's own accounts agree: every step printed its mass flows, and the steps add up to
    // the end time.
    EXPECT_EQ(run.stepsWithFlows, run.steps);
    EXPECT_NEAR(run.elapsed, kEndTime, 1e-9);

    // Alpha V at the start (the distribution written into 0 before the run) and at the end.
    ASSERT_TRUE(runFoamTool(solution, "postProcess", {"-func", "writeCellVolumes", "-time", "0"}));
    const QList<double> volumes = internalValues(solution + "/0/V", 0);
    ASSERT_FALSE(volumes.isEmpty());
    double domain = 0;
    for (double v : volumes)
        domain += v;
    const double before =
        phaseVolume(internalValues(solution + "/0/alpha.phase1", int(volumes.size())), volumes);
    const double after =
        phaseVolume(internalValues(end + "/alpha.phase1", int(volumes.size())), volumes);
    ASSERT_TRUE(std::isfinite(before) && std::isfinite(after));
    const double water = phaseDensity(solution, "phase1"), air = phaseDensity(solution, "phase2");
    ASSERT_GT(water, air);
    const double inflow = run.massIn / (water - air);
    const double residual = (after - before) - inflow;
    std::printf("%lld cells, %.8g m3; water %.10g -> %.10g m3 (change %.10g), net inflow %.10g m3 "
                "(inlet %.10g): residual %.3g m3, %.3g of the domain\n",
                static_cast<long long>(volumes.size()), domain, before, after, after - before,
                inflow, run.inletMassIn / water, residual, residual / domain);
    // The inlet lets in water only, at the set velocity through its 20 x 20 mm.
    EXPECT_NEAR(run.inletMassIn, water * kInletVelocity * kSide * kSide * kEndTime,
                1e-6 * run.inletMassIn);
    EXPECT_LT(std::abs(residual), 1e-6 * domain);
}

// The same duct with a fixed step whose end time lies off the save schedule, started by Run:
// the end is saved beside the scheduled saves, with the two-phase fields, and the Result stage
// offers it.
TEST(TwoPhaseOnGeneratedMesh, AFixedStepRunSavesItsEnd)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_FALSE(d.drawReadmeDuct().isEmpty());
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCellSize));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.generateMesh());
    ASSERT_TRUE(d.meshNext());
    ASSERT_TRUE(d.setTwoPhasePhysics());
    ASSERT_TRUE(d.choosePhaseMaterial(1, QStringLiteral("Water")));
    ASSERT_TRUE(d.choosePhaseMaterial(2, QStringLiteral("Air")));
    ASSERT_TRUE(d.fillBelowLevel(QStringLiteral("Phase 1: Water"), 2, kLevel));
    ASSERT_TRUE(d.applyInlet("inlet", kInletVelocity));
    ASSERT_TRUE(d.applyOutlet("outlet"));
    ASSERT_TRUE(d.applyWall("wall"));
    // Steps of 5 ms to 0.12 s, saved every 10: 0.05 and 0.1 on the schedule, 0.12 off it.
    ASSERT_TRUE(d.setTransientRun(0.005, 0.12, 10));
    ASSERT_TRUE(d.setAdaptiveTimeStep(false));
    ASSERT_TRUE(d.toSolution());
    ASSERT_TRUE(d.runSolver(600000));
    const QString log = readText(d.solverLog());
    EXPECT_EQ(d.takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"})
        << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("\nTime = 0.12\n") && log.contains("\nEnd"));
    const QString solution = d.projectFolder() + "/Solution";
    QStringList saved;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name != "0" && QFileInfo::exists(solution + "/" + name + "/U"))
            saved << name;
    EXPECT_EQ(saved, QStringList({"0.05", "0.1", "0.12"}));
    for (const char* field : {"alpha.phase1", "alpha.phase2", "rho", "p_rgh", "U"})
        EXPECT_TRUE(QFileInfo::exists(solution + "/0.12/" + field)) << field;
    ASSERT_TRUE(d.toResult());
    EXPECT_EQ(d.resultTimes().value(d.resultTimes().size() - 1), "0.12");
}
