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
//
// The same duct with a lean premixed inlet and every species' viscosity and heat capacity chosen
// Constant is judged against the complete combustion of its inlet mixture worked out from the
// case's own data: the species' molecular weights, heat capacities and formation enthalpies in
// constant/thermo.compressibleGas and the inlet's temperature and mass fractions in 0/. With
// constant heat capacities, complete one-step combustion CH4 + 2 O2 -> CO2 + 2 H2O of a lean
// mixture at constant pressure keeps the enthalpy sum Y_i (Hf_i + Cp_i (T - 298.15)), which gives
// the adiabatic temperature the flame may reach and not pass.

#include "e2edriver.h"
#include "e2eregions.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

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

constexpr double kInletVelocity = 0.5, kInletTemperature = 300;
const QList<QPair<QString, double>> kInletMixture{
    {"CH4", 0.05}, {"O2", 0.22}, {"CO2", 0}, {"H2O", 0}, {"N2", 0.73}};
const QStringList kSpecies{"CH4", "O2", "CO2", "H2O", "N2"};

// A number entry inside one species' block of thermo.compressibleGas.
double speciesEntry(const QString& thermo, const QString& species, const QString& key)
{
    const QRegularExpression block(
        QStringLiteral("(?:^|\\n)%1\\s*\\n\\{([\\s\\S]*?)\\n\\}").arg(species));
    const QString body = block.match(thermo).captured(1);
    const QRegularExpression entry(QStringLiteral("\\b%1\\s+([^;\\s]+)\\s*;").arg(key));
    const QRegularExpressionMatch m = entry.match(body);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// The uniform value a field file gives the inlet patch.
double inletValue(const QString& fieldFile)
{
    const QRegularExpression entry(
        "\\n\\s*inlet\\s*\\n\\s*\\{[^}]*\\bvalue\\s+uniform\\s+([^;\\s]+)\\s*;");
    const QRegularExpressionMatch m = entry.match(readText(fieldFile));
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

// The temperature of the inlet mixture burnt completely, from the case's own files.
double completeCombustionTemperature(const QString& caseDir)
{
    const QString thermo = readText(caseDir + "/constant/thermo.compressibleGas");
    QMap<QString, double> W, Cp, Hf, Y;
    for (const QString& s : kSpecies) {
        W[s] = speciesEntry(thermo, s, "molWeight");
        Cp[s] = speciesEntry(thermo, s, "Cp");
        Hf[s] = speciesEntry(thermo, s, "Hf");
        Y[s] = inletValue(caseDir + "/0/" + s);
        if (std::isnan(W[s]) || std::isnan(Cp[s]) || std::isnan(Hf[s]) || std::isnan(Y[s])) {
            ADD_FAILURE() << "no constant-Cp data or inlet fraction for " << s.toStdString();
            return std::nan("");
        }
    }
    const double T0 = inletValue(caseDir + "/0/T");
    // Lean: all the methane burns; per kg of mixture n mol of CH4 take 2n of O2.
    const double n = Y["CH4"] / W["CH4"];
    EXPECT_LT(2 * n * W["O2"], Y["O2"]) << "the inlet mixture is not lean";
    QMap<QString, double> burnt = Y;
    burnt["CH4"] = 0;
    burnt["O2"] -= 2 * n * W["O2"];
    burnt["CO2"] += n * W["CO2"];
    burnt["H2O"] += 2 * n * W["H2O"];
    const double Tstd = 298.15;
    double before = 0, formed = 0, cp = 0;
    for (const QString& s : kSpecies) {
        before += Y[s] * (Hf[s] + Cp[s] * (T0 - Tstd));
        formed += burnt[s] * Hf[s];
        cp += burnt[s] * Cp[s];
    }
    return Tstd + (before - formed) / cp;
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
        ASSERT_TRUE(d.chooseSpeciesModels(species, "Sutherland", "Constant")) << species;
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

// The lean premixed flame with every species' viscosity and heat capacity constant: To Solution
// refuses it while the combustion library is missing, otherwise tells what constant heat
// capacities do to a flame, and the flame does not pass the complete combustion of its inlet.
TEST(CombustionOnGeneratedMesh, TurbulentFlameWithConstantPropertiesReachesItsTemperature)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    const QString duct = d.addBox({0, 0, 0}, {kLength, kSide, kSide});
    ASSERT_FALSE(duct.isEmpty());
    ASSERT_TRUE(d.nameFace(duct, {0, kSide / 2, kSide / 2}, "inlet"));
    ASSERT_TRUE(d.nameFace(duct, {kLength, kSide / 2, kSide / 2}, "outlet"));
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCellSize));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.generateMesh());
    ASSERT_TRUE(d.meshNext());
    ASSERT_TRUE(d.setCombustionPhysics(false));
    for (const QString& species : kSpecies)
        ASSERT_TRUE(d.chooseSpeciesModels(species, "Constant", "Constant"));
    ASSERT_TRUE(d.applyMixtureInlet("inlet", kInletVelocity, kInletTemperature, kInletMixture));
    ASSERT_TRUE(d.applyOutlet("outlet"));
    ASSERT_TRUE(d.applyWall("wall"));
    ASSERT_TRUE(d.setTransientRun(1e-3, 0.4, 200));
    QStringList boxes;
    {
        // The library folder set to one without the combustion library: the setup check says
        // which file it missed, and nothing is solved.
        QTemporaryDir empty;
        const QByteArray previous = qgetenv("VRIX_OPENFOAM_LIB");
        qputenv("VRIX_OPENFOAM_LIB", empty.path().toUtf8());
        const bool refused = d.toSolutionRefused(boxes);
        qputenv("VRIX_OPENFOAM_LIB", previous);
        ASSERT_TRUE(refused);
        EXPECT_EQ(boxes, QStringList{"Combustion runtime: The EDM thermodynamic library is "
                                     "missing:\n" +
                                     empty.filePath("libvrixCombustionThermo.so") +
                                     "\nInstall libvrixCombustionThermo.so from the Vrix runtime "
                                     "package before solving."});
        EXPECT_FALSE(QFileInfo::exists(d.projectFolder() + "/Solution/0/T"));
    }
    ASSERT_TRUE(d.toSolution(boxes)) << boxes.join(" | ").toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Constant heat capacity: ")) << boxes[0].toStdString();

    const QString solution = d.projectFolder() + "/Solution";
    const QString properties = readText(solution + "/constant/thermophysicalProperties");
    EXPECT_TRUE(properties.contains("singleStepReactingMixture")) << properties.toStdString();
    EXPECT_TRUE(properties.contains("transport       const;")) << properties.toStdString();
    EXPECT_TRUE(properties.contains("thermo          hConst;")) << properties.toStdString();
    EXPECT_TRUE(readText(solution + "/system/controlDict").contains("\"libvrixCombustionThermo\""));
    const double adiabatic = completeCombustionTemperature(solution);
    ASSERT_FALSE(std::isnan(adiabatic));

    ASSERT_TRUE(d.runSolver(420000));
    const QStringList ended = d.takeBoxes();
    EXPECT_TRUE(ended.join(' ').contains("Simulation completed successfully!"))
        << ended.join(" | ").toStdString();
    const QString time = lastWrittenTime(solution, QString());
    const QList<double> T = internalValues(solution + "/" + time + "/T", 0);
    ASSERT_FALSE(T.isEmpty()) << "no temperature at time " << time.toStdString();
    const double peak = *std::max_element(T.cbegin(), T.cend());
    std::printf("eddy dissipation, constant viscosity and Cp: peak %.1f K at t = %s s against "
                "%.1f K for complete combustion of the inlet mixture (%.1f %%)\n",
                peak, qPrintable(time), adiabatic, 100 * peak / adiabatic);
    EXPECT_GT(peak, 0.8 * adiabatic);
    EXPECT_LE(peak, adiabatic);
}
