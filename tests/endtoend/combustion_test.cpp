// Turbulent methane-air combustion (eddy dissipation) on the mesh a user gets: a duct 100 x 20 x
// 20 mm meshed by Generate, a lean premixed inlet at 300 K, every species' viscosity and heat
// capacity chosen Constant in its Domain properties dialog, run until the flame stands.
//
// Judged by the temperatures OpenFOAM wrote against the complete combustion of the inlet
// mixture, worked out from the case's own data: the species' molecular weights, heat capacities
// and formation enthalpies in constant/thermo.compressibleGas and the inlet's temperature and
// mass fractions in 0/. With constant heat capacities, complete one-step combustion
// CH4 + 2 O2 -> CO2 + 2 H2O of a lean mixture at constant pressure keeps the enthalpy
// sum Y_i (Hf_i + Cp_i (T - 298.15)), which gives the adiabatic temperature the flame may reach
// and not pass; it ignites when it comes near it.
#include "e2edriver.h"

#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vrix::e2e;
using vrix::test::fileBytes;
using vrix::test::internalValues;

namespace {

constexpr double kLength = 0.1, kSide = 0.02, kCellSize = 0.004;
constexpr double kInletVelocity = 0.5, kInletTemperature = 300;
const QList<QPair<QString, double>> kInletMixture{
    {"CH4", 0.05}, {"O2", 0.22}, {"CO2", 0}, {"H2O", 0}, {"N2", 0.73}};
const QStringList kSpecies{"CH4", "O2", "CO2", "H2O", "N2"};

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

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

QString latestTime(const QString& caseDir)
{
    double latest = -1;
    QString name;
    for (const QString& entry : QDir(caseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = entry.toDouble(&number);
        if (number && t > latest) {
            latest = t;
            name = entry;
        }
    }
    return name;
}

}  // namespace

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
    const QString time = latestTime(solution);
    const QList<double> T = internalValues(solution + "/" + time + "/T", 0);
    ASSERT_FALSE(T.isEmpty()) << "no temperature at time " << time.toStdString();
    const double peak = *std::max_element(T.cbegin(), T.cend());
    std::printf("eddy dissipation, constant viscosity and Cp: peak %.1f K at t = %s s against "
                "%.1f K for complete combustion of the inlet mixture (%.1f %%)\n",
                peak, qPrintable(time), adiabatic, 100 * peak / adiabatic);
    EXPECT_GT(peak, 0.8 * adiabatic);
    EXPECT_LE(peak, adiabatic);
}
