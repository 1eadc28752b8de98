// Methane flames on the mesh a user gets: a duct 100 x 20 x 20 mm drawn in the Geometry stage,
// air coming in hot at x = 0, methane coming down through the top face, meshed by Generate at
// 4 mm (625 cells), set up with species transport and the species' default materials, run, and
// judged by the temperatures the solver wrote against the adiabatic temperature of complete
// combustion of the two streams.
//
// That temperature is worked by hand (the hand calculation of flametemperature_test): methane
// at 300 K meeting air at 1200 K burns hottest where the two are mixed stoichiometrically,
// CH4 + 2 O2 + 7.52 N2 -> CO2 + 2 H2O + 7.52 N2 with nothing dissociated; with the JANAF-table
// formation enthalpies and the NASA (GRI-Mech 3.0) heat-capacity polynomials the products hold
// the reactants' enthalpy at 2929.2 K. With the library's constant heat capacities near room
// temperature the same balance is linear and gives 3502.4 K.
#include "e2edriver.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace vrix::e2e;
using vrix::test::fileBytes;
using vrix::test::internalValues;

namespace {

constexpr double kLength = 0.1, kSide = 0.02, kCellSize = 0.004;
constexpr double kAirTemperature = 1200.0, kAirVelocity = 0.5;
constexpr double kFuelTemperature = 300.0, kFuelVelocity = -0.05;  // down through the top
// The adiabatic complete-combustion temperatures of the two streams (see above), K.
constexpr double kCompleteCombustionJanaf = 2929.2;
constexpr double kCompleteCombustionConstantCp = 3502.4;

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The duct with its inlet, outlet and fuel faces named, meshed by Generate and handed to Setup.
bool meshedDuct(WindowDriver& d)
{
    const QString duct = d.addBox({0, 0, 0}, {kLength, kSide, kSide});
    if (duct.isEmpty() || !d.nameFace(duct, {0, kSide / 2, kSide / 2}, QStringLiteral("inlet")) ||
        !d.nameFace(duct, {kLength, kSide / 2, kSide / 2}, QStringLiteral("outlet")) ||
        !d.nameFace(duct, {kLength / 2, kSide / 2, kSide}, QStringLiteral("fuel")) ||
        !d.geometryNext() || !d.setCellSize(kCellSize) || !d.setAutomaticRefinement(0, 0) ||
        !d.generateMesh())
        return false;
    if (!readText(d.meshFolder() + "/log.checkMesh").contains("Mesh OK.")) {
        ADD_FAILURE() << "checkMesh did not pass";
        return false;
    }
    return d.meshNext();
}

// The two streams and the rest of the boundary.
bool streams(WindowDriver& d)
{
    return d.applySpeciesInlet("inlet", "Air", kAirTemperature, {kAirVelocity, 0, 0}) &&
           d.applySpeciesInlet("fuel", "Fuel", kFuelTemperature, {0, 0, kFuelVelocity}) &&
           d.applyOutlet("outlet") && d.applyWall("wall");
}

int cellCount(const QString& caseDir)
{
    const QRegularExpression cells(QStringLiteral("nCells:\\s*(\\d+)"));
    return cells.match(readText(caseDir + "/constant/polyMesh/owner")).captured(1).toInt();
}

// The lowest and highest cell temperatures of every time the run wrote after the start.
struct TemperatureRange {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    QStringList times;
    double lastTime = 0;
};

TemperatureRange writtenTemperatures(const QString& solution)
{
    TemperatureRange range;
    const int cells = cellCount(solution);
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (!number || !(t > 0) || !QFileInfo::exists(solution + "/" + name + "/T"))
            continue;
        const QList<double> T = internalValues(solution + "/" + name + "/T", cells);
        if (T.size() != cells || cells == 0) {
            ADD_FAILURE() << "time " << name.toStdString() << " holds " << T.size()
                          << " temperatures for " << cells << " cells";
            continue;
        }
        range.times << name;
        range.lastTime = std::max(range.lastTime, t);
        for (double v : T) {
            range.lowest = std::min(range.lowest, v);
            range.highest = std::max(range.highest, v);
        }
    }
    return range;
}

// The run ended at its end time without an error: the box, the log and the last time folder.
void expectCleanRun(WindowDriver& d, double endTime, const TemperatureRange& range)
{
    const QString box = d.takeBoxes().join(" | ");
    const QString log = readText(d.solverLog());
    EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
        << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains("FOAM FATAL")) << log.right(3000).toStdString();
    EXPECT_NEAR(range.lastTime, endTime, 1e-9) << range.times.join(' ').toStdString();
}

}  // namespace

// Laminar finite-rate combustion with the hot air the Physics page asks for and the species'
// default materials: it runs to its end time, every temperature stays positive, and the flame
// burns, no hotter than complete combustion of its streams allows (2 % for the differential
// diffusion a laminar flame has and the mixing bound ignores).
TEST(CombustionOnGeneratedMesh, LaminarFlameWithHotAirStaysWithinCompleteCombustion)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(meshedDuct(d));
    ASSERT_TRUE(d.setCombustionPhysics(true));
    // The page says what a laminar flame needs to start.
    EXPECT_TRUE(d.combustionPageHint().contains("give the air inlet a temperature of at least "
                                                "1200 K"))
        << d.combustionPageHint().toStdString();
    ASSERT_TRUE(streams(d));
    // Long enough for the flame to settle near its hottest (about 2910 K by 0.15 s).
    constexpr double endTime = 0.15;
    ASSERT_TRUE(d.setTransientRun(1e-3, endTime, 50));
    ASSERT_TRUE(d.setAdaptiveTimeStep(true));
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    // The defaults burn on real heat capacities: nothing to warn of.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    const QString solution = d.projectFolder() + "/Solution";
    const QString thermo = readText(solution + "/constant/thermophysicalProperties");
    EXPECT_TRUE(thermo.contains(QRegularExpression("transport\\s+sutherland;")) &&
                thermo.contains(QRegularExpression("thermo\\s+janaf;")))
        << thermo.toStdString();
    EXPECT_TRUE(readText(solution + "/constant/combustionProperties").contains("laminar"));

    ASSERT_TRUE(d.runSolver(900000));
    const TemperatureRange range = writtenTemperatures(solution);
    std::printf("laminar: %lld times written, T from %.2f to %.2f K; complete combustion "
                "%.1f K (+2 %% = %.1f K)\n",
                static_cast<long long>(range.times.size()), range.lowest, range.highest,
                kCompleteCombustionJanaf, 1.02 * kCompleteCombustionJanaf);
    expectCleanRun(d, endTime, range);
    ASSERT_FALSE(range.times.isEmpty());
    // Nothing colder than the coldest stream, and a flame that did burn.
    EXPECT_GT(range.lowest, 0.0);
    EXPECT_GT(range.lowest, kFuelTemperature - 30.0);
    EXPECT_GT(range.highest, kAirTemperature + 800.0);
    EXPECT_LE(range.highest, 1.02 * kCompleteCombustionJanaf);
}

// Eddy-dissipation combustion with the species' default materials burns the two streams to
// within 5 % below their complete-combustion temperature and never above it. The same case with
// constant heat capacities is written after a warning that gives both temperatures.
TEST(CombustionOnGeneratedMesh, TurbulentFlameReachesCompleteCombustionAndConstantCpIsTold)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(meshedDuct(d));
    ASSERT_TRUE(d.setCombustionPhysics(false));
    ASSERT_TRUE(streams(d));
    // Long enough for the burning to reach its hottest (about 2897 K from 0.19 s on).
    constexpr double endTime = 0.2;
    ASSERT_TRUE(d.setTransientRun(1e-3, endTime, 50));
    ASSERT_TRUE(d.setAdaptiveTimeStep(true));
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    const QString solution = d.projectFolder() + "/Solution";
    EXPECT_TRUE(readText(solution + "/constant/combustionProperties").contains("EDM"));

    ASSERT_TRUE(d.runSolver(900000));
    const TemperatureRange range = writtenTemperatures(solution);
    std::printf("turbulent: %lld times written, T from %.2f to %.2f K; complete combustion "
                "%.1f K (-5 %% = %.1f K)\n",
                static_cast<long long>(range.times.size()), range.lowest, range.highest,
                kCompleteCombustionJanaf, 0.95 * kCompleteCombustionJanaf);
    expectCleanRun(d, endTime, range);
    EXPECT_GT(range.lowest, kFuelTemperature - 30.0);
    EXPECT_GE(range.highest, 0.95 * kCompleteCombustionJanaf);
    EXPECT_LE(range.highest, kCompleteCombustionJanaf);

    // Every species on a constant heat capacity: To Solution tells what it does to the flame
    // and writes the case.
    ASSERT_TRUE(d.showStage(vrix::e2e::Setup));
    for (const char* species : {"CH4", "O2", "CO2", "H2O", "N2"})
        ASSERT_TRUE(d.setSpeciesHeatCapacity(species, "Constant")) << species;
    ASSERT_TRUE(d.toSolution(boxes));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    std::printf("%s\n", qPrintable(boxes[0]));
    EXPECT_TRUE(boxes[0].startsWith("Constant heat capacity: A constant heat capacity is set for "
                                    "CH4, CO2, H2O, N2, O2."))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(
        QStringLiteral("reaches %1 K with the case's heat capacities, against %2 K with the "
                       "material library's JANAF heat capacities")
            .arg(std::lround(kCompleteCombustionConstantCp))
            .arg(std::lround(kCompleteCombustionJanaf))))
        << boxes[0].toStdString();
}
