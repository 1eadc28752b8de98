#include "mesh/workflow/fixtures/meshfixtures.h"
#include "solvercase.h"
#include "setup/model/solutionrecords.h"
#include "solver/heatbalance.h"
#include "solver/solver.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>

using namespace vrix::test;

namespace {

const QString kBoundary =
    "FoamFile\n{\n    class polyBoundaryMesh;\n}\n4\n(\n"
    "    inlet\n    {\n        type patch;\n    }\n    outlet\n    {\n        type patch;\n    }\n"
    "    walls\n    {\n        type wall;\n    }\n    frontAndBack\n    {\n        type empty;\n    }\n)\n";

const QString kTwoPatches = "(\n    inlet\n    {\n        type patch;\n    }\n    outlet\n    {\n"
                            "        type patch;\n    }\n)\n";

const QString kOverflow =
    "The heat flows of this time are too large to add up; no heat imbalance is available.";

// A laminar steady Boussinesq case with rho = Cp = nu = Pr = 1, so that every log value is a
// power in W and the conductivity is 1.
QMap<QString, QString> balanceCase()
{
    return {
        {"system/controlDict",
         "application buoyantBoussinesqSimpleFoam;\nfunctions\n{\n    other { type x; }\n}\n"},
        {"system/fvSchemes", "ddtSchemes { default steadyState; }\n"},
        {"constant/transportProperties",
         "nu [0 2 -1 0 0 0 0] 1;\nrho 1; // density\nCp 1;\nPr 1;\nTRef 300;\n"},
        {"constant/turbulenceProperties", "simulationType laminar;\n"},
        {"constant/polyMesh/boundary", kBoundary},
    };
}

const char* kFunctions = "system/functions/vrixHeatBalance";

}  // namespace

TEST(HeatBalance, PreparationWritesTheObjectsAndOneIncludeLine)
{
    SolverCase c(balanceCase());
    HeatBalanceMonitor monitor;
    ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false)) << monitor.reason.toStdString();
    EXPECT_TRUE(monitor.active);
    EXPECT_FALSE(monitor.transient);
    const QString text = QString::fromUtf8(c.bytes(kFunctions));
    QStringList names;
    auto it = QRegularExpression("(?m)^(vrixBalance\\w+)$").globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    EXPECT_EQ(names, QStringList({"vrixBalanceGradient", "vrixBalanceReferenceTemperature",
                                  "vrixBalanceConduction_0", "vrixBalanceAdvection_0",
                                  "vrixBalanceConduction_1", "vrixBalanceAdvection_1",
                                  "vrixBalanceConduction_2", "vrixBalanceAdvection_2"}));
    EXPECT_TRUE(text.contains("vrixBalanceConduction_2\n{ type surfaceFieldValue; libs "
                              "(\"libfieldFunctionObjects\");\n writeControl timeStep; "
                              "writeInterval 1; log true; writeFields false;\n regionType patch; "
                              "name \"walls\";\n operation areaNormalIntegrate; fields "
                              "(vrixBalanceGradT);\n}\n"));
    // The temperature above the reference: the reference object adds its offset to the field.
    EXPECT_TRUE(text.contains(" type reference; field T; offset -300; result "
                              "vrixBalanceTemperature;"));
    const QByteArray included = "application buoyantBoussinesqSimpleFoam;\nfunctions\n{\n"
                                "    #include \"functions/vrixHeatBalance\"\n    other { type x; }\n}\n";
    EXPECT_EQ(c.bytes("system/controlDict"), included);
    ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false));
    EXPECT_EQ(c.bytes("system/controlDict"), included);

    // Without a functions block one is appended; a transient case also balances the storage.
    SolverCase transient(balanceCase());
    writeCaseFile(transient.path("system/controlDict"), "application buoyantBoussinesqPimpleFoam;\n");
    writeCaseFile(transient.path("system/fvSchemes"), "ddtSchemes { default Euler; }\n");
    ASSERT_TRUE(prepareHeatBalance(monitor, transient.solution, true, false));
    EXPECT_TRUE(monitor.transient);
    EXPECT_EQ(transient.bytes("system/controlDict"),
              "application buoyantBoussinesqPimpleFoam;\n\nfunctions\n{\n"
              "    #include \"functions/vrixHeatBalance\"\n}\n");
    EXPECT_TRUE(transient.bytes(kFunctions).contains("vrixBalanceTimeDerivative\n"));
    EXPECT_TRUE(transient.bytes(kFunctions).contains("vrixBalanceStorage\n"));

    // Turbulent flow conducts with the effective diffusivity alphat + nu/Pr, integrated with the
    // temperature gradient's face fluxes as weights.
    SolverCase turbulent(balanceCase());
    writeCaseFile(turbulent.path("constant/turbulenceProperties"), "simulationType RAS;\n");
    writeCaseFile(turbulent.path("constant/transportProperties"),
                  "nu 1.5e-05; rho 1; Cp 1; Pr 0.7; TRef 300;\n");
    ASSERT_TRUE(prepareHeatBalance(monitor, turbulent.solution, true, false))
        << monitor.reason.toStdString();
    EXPECT_TRUE(monitor.turbulent);
    const QString turbulentText = QString::fromUtf8(turbulent.bytes(kFunctions));
    EXPECT_TRUE(turbulentText.contains(
        "vrixBalanceDiffusivity\n{\n libs (\"libfieldFunctionObjects\");\n executeControl "
        "timeStep; executeInterval 1; writeControl none;\n type reference; field alphat; offset "
        "2.1428571428571432e-05; result vrixBalanceAlphaEff;\n}\n"))
        << turbulentText.toStdString();
    EXPECT_TRUE(turbulentText.contains("name \"walls\";\n operation weightedAreaIntegrate; "
                                       "weightField vrixBalanceGradT; fields (vrixBalanceAlphaEff);"
                                       "\n}\n"));
    EXPECT_FALSE(turbulentText.contains("areaNormalIntegrate"));
}

TEST(HeatBalance, RefusalsRemoveEveryEarlierTrace)
{
    const struct {
        const char* name;
        QMap<QString, QString> change;  // files replaced; an empty text removes the file
        bool heatTransfer;
        QString reason;
    } cases[] = {
        {"heat transfer off", {}, false, "Heat transfer is disabled."},
        {"another solver", {{"system/controlDict", "application buoyantSimpleFoam;\n"}}, true,
         "Heat balance currently requires a single-region Boussinesq temperature solver; this "
         "solver's full energy terms are not implemented."},
        {"TRef given as a macro", {{"constant/transportProperties", "nu 1; rho 1; Cp 1; Pr 1; TRef $T0;\n"}},
         true, "Constant rho, Cp, conductivity and TRef are required for heat balance."},
        {"P1 radiation", {{"constant/radiationProperties", "radiation on;\nradiationModel P1;\n"}},
         true, "Radiative energy transfer is not yet included in heat balance."},
        // A surface-to-surface file has no "radiation on" line.
        {"surface radiation", {{"constant/radiationProperties", "radiationModel viewFactor;\n"}},
         true, "Radiative energy transfer is not yet included in heat balance."},
        {"a source term", {{"system/fvOptions", "heater { type scalarSemiImplicitSource; }\n"}}, true,
         "Energy source terms in fvOptions are not yet included in heat balance."},
        {"Crank-Nicolson", {{"system/fvSchemes", "ddtSchemes { default CrankNicolson 0.9; }\n"}}, true,
         "Transient heat balance requires Euler or backward time discretization."},
        {"a mapped wall",
         {{"constant/polyMesh/boundary", QString(kBoundary).replace("type wall;", "type mappedWall;")}},
         true, "Unsupported boundary type in heat balance: mappedWall"},
        {"only constraint patches",
         {{"constant/polyMesh/boundary",
           "(\n    a\n    {\n        type cyclicAMI;\n    }\n    b\n    {\n        type symmetry;\n    }\n)\n"}},
         true, "No physical boundary patches are available for heat balance."},
        {"no turbulence properties", {{"constant/turbulenceProperties", ""}}, true,
         "Cannot determine the heat-balance turbulence model."},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c(balanceCase());
        HeatBalanceMonitor monitor;
        ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false));
        const QByteArray before = c.bytes("system/controlDict");
        writeCaseFile(c.path("heatBalance.json"), "{}");
        for (auto it = t.change.cbegin(); it != t.change.cend(); ++it) {
            if (it.value().isEmpty())
                QFile::remove(c.path(it.key()));
            else if (it.key() == "system/controlDict")
                writeCaseFile(c.path(it.key()), QString::fromUtf8(before).replace(
                                                    "buoyantBoussinesqSimpleFoam", "buoyantSimpleFoam"));
            else
                writeCaseFile(c.path(it.key()), it.value());
        }
        EXPECT_FALSE(prepareHeatBalance(monitor, c.solution, t.heatTransfer, true));
        EXPECT_FALSE(monitor.active);
        EXPECT_EQ(monitor.reason, t.reason);
        EXPECT_FALSE(c.bytes("system/controlDict").contains("#include"));
        EXPECT_TRUE(c.bytes("system/controlDict").contains("    other { type x; }"));
        EXPECT_FALSE(QFile::exists(c.path(kFunctions)));
        EXPECT_FALSE(QFile::exists(c.path("heatBalance.json")));
    }

    // Without a readable controlDict only the reason is set.
    SolverCase c(balanceCase());
    QFile::remove(c.path("system/controlDict"));
    writeCaseFile(c.path("heatBalance.json"), "{}");
    HeatBalanceMonitor monitor;
    EXPECT_FALSE(prepareHeatBalance(monitor, c.solution, true, true));
    EXPECT_EQ(monitor.reason, "Cannot read controlDict for heat balance.");
    EXPECT_EQ(c.bytes("heatBalance.json"), "{}");
}

TEST(HeatBalance, LogLinesOfOneTimeMakeOneSample)
{
    const struct {
        const char* name;
        QMap<QString, QString> change;  // files replaced in the laminar case
        QStringList lines;
        double heatIn, heatOut, imbalance;  // NaN imbalance: none
        QString reason;
    } cases[] = {
        {"100 W in, 95 W advected and 5 W conducted out",
         {},
         {"weightedSum(inlet) of vrixBalanceTemperature = -100",
          "weightedSum(outlet) of vrixBalanceTemperature = 95",
          "weightedSum(walls) of vrixBalanceTemperature = 0",
          "areaNormalIntegrate(inlet) of vrixBalanceGradT = 0",
          "areaNormalIntegrate(outlet) of vrixBalanceGradT = 0",
          "areaNormalIntegrate(other) of vrixBalanceGradT = 7",
          "areaNormalIntegrate(\"walls\") of vrixBalanceGradT = -5"},
         100, 100, 0, {}},
        {"no throughput",
         {},
         {"weightedSum(inlet) of vrixBalanceTemperature = 0",
          "weightedSum(outlet) of vrixBalanceTemperature = 0",
          "weightedSum(walls) of vrixBalanceTemperature = 0",
          "areaNormalIntegrate(inlet) of vrixBalanceGradT = 0",
          "areaNormalIntegrate(outlet) of vrixBalanceGradT = nan",
          "areaNormalIntegrate(outlet) of vrixBalanceGradT = 0",
          "areaNormalIntegrate(walls) of vrixBalanceGradT = 0"},
         0, 0, std::nan(""),
         "No non-zero thermal throughput is available to normalize the heat imbalance."},
        // rho Cp = 2 but a conductivity of 1: turbulent conduction is in units of rho Cp.
        {"turbulent, 5 W conducted out",
         {{"constant/turbulenceProperties", "simulationType RAS;\n"},
          {"constant/transportProperties", "nu 0.5; rho 1; Cp 2; Pr 1; TRef 300;\n"}},
         {"weightedSum(inlet) of vrixBalanceTemperature = -50",
          "weightedSum(outlet) of vrixBalanceTemperature = 47.5",
          "weightedSum(walls) of vrixBalanceTemperature = 0",
          "areaNormalIntegrate(walls) of vrixBalanceGradT = 7",
          "weightedAreaIntegrate(inlet) of vrixBalanceAlphaEff = 0",
          "weightedAreaIntegrate(outlet) of vrixBalanceAlphaEff = 0",
          "weightedAreaIntegrate(walls) of vrixBalanceAlphaEff = -2.5"},
         100, 100, 0, {}},
        // Two terms near the largest number, of one sign, add up beyond it.
        {"a sum beyond the range of numbers",
         {{"constant/polyMesh/boundary", kTwoPatches}},
         {"areaNormalIntegrate(inlet) of vrixBalanceGradT = -1.5e308",
          "weightedSum(inlet) of vrixBalanceTemperature = 0",
          "areaNormalIntegrate(outlet) of vrixBalanceGradT = 0",
          "weightedSum(outlet) of vrixBalanceTemperature = 1.5e308"},
         0, 0, std::nan(""), kOverflow},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c(balanceCase());
        for (auto it = t.change.cbegin(); it != t.change.cend(); ++it)
            writeCaseFile(c.path(it.key()), it.value());
        HeatBalanceMonitor monitor;
        ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false));
        HeatBalanceSample sample;
        EXPECT_FALSE(monitor.parseLine("areaNormalIntegrate(walls) of vrixBalanceGradT = 1", sample))
            << "a value before the first time";
        EXPECT_FALSE(monitor.parseLine("Time = 2", sample));
        int completed = 0;
        for (const QString& line : t.lines)
            completed += monitor.parseLine(line, sample);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(monitor.parseLine("weightedSum(inlet) of vrixBalanceTemperature = -1", sample));
        EXPECT_DOUBLE_EQ(sample.time, 2);
        EXPECT_DOUBLE_EQ(sample.heatIn, t.heatIn);
        EXPECT_DOUBLE_EQ(sample.heatOut, t.heatOut);
        EXPECT_DOUBLE_EQ(sample.storage, 0);
        EXPECT_EQ(std::isnan(sample.imbalance), std::isnan(t.imbalance));
        if (!std::isnan(t.imbalance)) {
            EXPECT_DOUBLE_EQ(sample.imbalance, t.imbalance);
        }
        EXPECT_EQ(sample.reason, t.reason);
        // The file the run leaves reads back as the same sample.
        const HeatBalanceSample stored = readHeatBalanceFile(c.solution);
        EXPECT_DOUBLE_EQ(stored.time, 2);
        EXPECT_DOUBLE_EQ(stored.heatIn, t.heatIn);
        EXPECT_EQ(stored.reason, t.reason);
    }
}

// A log of terms near the largest number, from a water case whose rho Cp turns the outlet's
// advection into an overflow: the sample sent and stored holds no infinite heat flow.
TEST(HeatBalance, TermsBeyondTheRangeOfNumbersSendNoInfiniteHeatFlow)
{
    ScopedPrompt prompt;
    FakeFoamBin bin;
    QMap<QString, QString> files = balanceCase();
    files["constant/transportProperties"] = "nu 1e-06; rho 1000; Cp 4180; Pr 7; TRef 300;\n";
    files["constant/polyMesh/boundary"] = kTwoPatches;
    SolverCase c(files, R"({"03_Setup": {"setup_set": {"steady": true, "heat_transfer": true}}})");
    writeFile(c.project + "/replay.txt",
              "Time = 1\n\n"
              "    areaNormalIntegrate(inlet) of vrixBalanceGradT = 1e308\n"
              "    weightedSum(inlet) of vrixBalanceTemperature = 2.5\n"
              "    areaNormalIntegrate(outlet) of vrixBalanceGradT = 1\n"
              "    weightedSum(outlet) of vrixBalanceTemperature = 1e303\n"
              "Time = 2\n\n");
    bin.addTool("buoyantBoussinesqSimpleFoam", QString("cat '%1/replay.txt'").arg(c.project));
    Solver solver;
    QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
    QSignalSpy balance(&solver, &Solver::heatBalanceToMainWin);
    solver.run(c.solution, 1, false);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));
    ASSERT_EQ(balance.size(), 2) << "the starting state and the sample of time 1";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(balance[1][i].toDouble())) << "argument " << i;
    EXPECT_DOUBLE_EQ(balance[1][3].toDouble(), 1);
    EXPECT_EQ(balance[1][4].toString(), kOverflow);
    const QJsonObject stored = QJsonDocument::fromJson(c.bytes("heatBalance.json")).object();
    for (const char* key : {"time", "heatIn", "heatOut", "storage"})
        EXPECT_TRUE(stored.value(key).isDouble() && std::isfinite(stored.value(key).toDouble()))
            << key;
    EXPECT_TRUE(stored.value("imbalance").isNull());
    EXPECT_EQ(readHeatBalanceFile(c.solution).reason, kOverflow);
}

namespace {

// A steady conjugate case after its split: water over a steel block of 0.5 m3 with a source of
// 1000 W/m3, laminar water.
QMap<QString, QString> conjugateCase()
{
    const QString thermo = "thermoType { type heRhoThermo; energy sensibleEnthalpy; }\n";
    return {
        {"system/controlDict", "application chtMultiRegionSimpleFoam;\nfunctions\n{\n}\n"},
        {"constant/regionProperties", "regions\n(\n    fluid (water)\n    solid (steel)\n);\n"},
        {"constant/water/thermophysicalProperties", thermo},
        {"constant/steel/thermophysicalProperties",
         QString(thermo).replace("heRhoThermo", "heSolidThermo")},
        {"constant/water/turbulenceProperties", "simulationType laminar;\n"},
        {"constant/water/polyMesh/boundary",
         "(\n    inlet\n    {\n        type patch;\n    }\n    outlet\n    {\n        type patch;\n"
         "    }\n    wall\n    {\n        type wall;\n    }\n    water_to_steel\n    {\n"
         "        type mappedWall;\n    }\n    frontAndBack\n    {\n        type empty;\n    "
         "}\n)\n"},
        {"system/steel/fvOptions",
         "heater\n{\n    type scalarSemiImplicitSource;\n    selectionMode all;\n"
         "    volumeMode specific;\n    injectionRateSuSp\n    {\n        h (1000 0);\n    }\n}\n"},
    };
}

// Writes the steel region's mesh (two cells, 0.5 m3 in all) and its boundary after the
// polyMesh writer's own.
void writeSteelMesh(const SolverCase& c)
{
    const QString mesh = c.path("constant/steel/polyMesh");
    ASSERT_TRUE(writeCellRowMesh(mesh, {0, 0.2, 0.5}, 1, 1, {}));
    writeCaseFile(mesh + "/boundary",
                  "(\n    wall\n    {\n        type wall;\n        nFaces 10;\n        startFace "
                  "1;\n    }\n    steel_to_water\n    {\n        type mappedWall;\n    }\n)\n");
}

// One function object's output as the solver logs it.
QStringList objectLines(const QString& object, const QString& value)
{
    return {"surfaceFieldValue " + object + " write:", value};
}

// One time's lines of the conjugate case's objects without radiation: 2 kg/s in through the
// inlet at 100 J/kg; the diffusive fluxes along the outward normals, W. The steel's patch is also
// called "wall": its value is the steel's object's.
QStringList conjugateLines(int time, double inletConduction, double outletEnergy,
                           double outletMass, double waterWall, double steelWall)
{
    QStringList lines{QString("Time = %1").arg(time)};
    lines << objectLines("vrixBalanceConduction_water_0",
                         QString("weightedAreaIntegrate(inlet) of thermo:alpha = %1")
                             .arg(inletConduction))
          << objectLines("vrixBalanceAdvection_water_0", "weightedSum(inlet) of h = -200")
          << objectLines("vrixBalanceMassFlow_water_0", "sum(inlet) of phi = -2")
          << objectLines("vrixBalanceConduction_water_1",
                         "weightedAreaIntegrate(outlet) of thermo:alpha = 0")
          << objectLines("vrixBalanceAdvection_water_1",
                         QString("weightedSum(outlet) of h = %1").arg(outletEnergy))
          << objectLines("vrixBalanceMassFlow_water_1",
                         QString("sum(outlet) of phi = %1").arg(outletMass))
          << objectLines("vrixBalanceConduction_water_2",
                         QString("weightedAreaIntegrate(wall) of thermo:alpha = %1").arg(waterWall))
          << objectLines("vrixBalanceConduction_steel_0",
                         QString("weightedAreaIntegrate(wall) of thermo:alpha = %1").arg(steelWall));
    return lines;
}

}  // namespace

// The function objects of a conjugate case: per region the gradient of its energy, per outer
// patch the heat it conducts, per open patch of a fluid the energy and the mass it carries; the
// interfaces between the regions and the constraint patches have none. The steel's source is
// its cells' volume times the specific rate.
TEST(HeatBalance, ConjugatePreparationAfterTheSplit)
{
    SolverCase c(conjugateCase());
    ASSERT_NO_FATAL_FAILURE(writeSteelMesh(c));
    HeatBalanceMonitor monitor;
    ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false))
        << monitor.reason.toStdString();
    EXPECT_TRUE(monitor.conjugate);
    EXPECT_DOUBLE_EQ(monitor.sourcePower, 500);
    const QString text = QString::fromUtf8(c.bytes(kFunctions));
    QStringList names;
    static const QRegularExpression object(QStringLiteral("(?:^|\\n)(vrixBalance\\w+)\\n"));
    for (auto it = object.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{"vrixBalanceGradient_water", "vrixBalanceConduction_water_0",
                                  "vrixBalanceAdvection_water_0", "vrixBalanceMassFlow_water_0",
                                  "vrixBalanceConduction_water_1", "vrixBalanceAdvection_water_1",
                                  "vrixBalanceMassFlow_water_1", "vrixBalanceConduction_water_2",
                                  "vrixBalanceGradient_steel", "vrixBalanceConduction_steel_0"}))
        << text.toStdString();
    EXPECT_TRUE(text.contains("vrixBalanceConduction_steel_0\n{ type surfaceFieldValue; libs "
                              "(\"libfieldFunctionObjects\"); region steel;"));
    EXPECT_TRUE(text.contains("regionType patch; name \"wall\";\n operation weightedAreaIntegrate; "
                              "weightField vrixBalanceGradH; fields (thermo:alpha);"));
    EXPECT_EQ(c.bytes("system/controlDict").count("#include \"functions/vrixHeatBalance\""), 1);

    // A turbulent fluid conducts with its effective diffusivity.
    writeCaseFile(c.path("constant/water/turbulenceProperties"), "simulationType RAS;\n");
    ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false));
    const QString turbulent = QString::fromUtf8(c.bytes(kFunctions));
    EXPECT_TRUE(
        turbulent.contains("vrixBalanceDiffusivity_water\n{\n libs (\"libfieldFunctionObjects\"); "
                           "region water;\n executeControl timeStep; executeInterval 1; "
                           "writeControl none;\n type add; fields (thermo:alpha alphat); "
                           "result vrixBalanceAlphaEff;\n}\n"))
        << turbulent.toStdString();
    EXPECT_EQ(turbulent.count("fields (vrixBalanceAlphaEff);"), 3);
    EXPECT_EQ(turbulent.count("fields (thermo:alpha);"), 1);

    const struct {
        const char* name;
        QString file, text, reason;
    } refusals[] = {
        {"a transient run", "system/controlDict", "application chtMultiRegionFoam;\n",
         "The heat balance of a transient conjugate run is not available: the heat its regions "
         "store is not measured."},
        {"radiation in a solid", "constant/steel/radiationProperties",
         "radiation on;\nradiationModel P1;\n",
         "The heat balance does not measure the radiation of region steel (P1)."},
        {"a radiation model it cannot measure", "constant/water/radiationProperties",
         "radiation on;\nradiationModel fvDOM;\n",
         "The heat balance does not measure the radiation of region water (fvDOM)."},
        {"a source in the fluid", "system/water/fvOptions",
         "a { type scalarSemiImplicitSource; }\n",
         "Energy source terms in fvOptions are not yet included in heat balance."},
        {"a source in a cell zone", "system/steel/fvOptions",
         "heater { type scalarSemiImplicitSource; selectionMode cellZone; volumeMode specific; "
         "injectionRateSuSp { h (1000 0); } }\n",
         "The heat source of region steel is not one the heat balance can measure."},
        {"an implicit source part", "system/steel/fvOptions",
         "heater { type scalarSemiImplicitSource; selectionMode all; volumeMode absolute; "
         "injectionRateSuSp { h (1000 -2); } }\n",
         "The heat source of region steel is not one the heat balance can measure."},
        {"internal energy", "constant/steel/thermophysicalProperties",
         "thermoType { energy sensibleInternalEnergy; }\n",
         "Heat balance requires the sensible enthalpy as the energy of every region."},
        {"no regions", "constant/regionProperties", "regions ();\n",
         "Cannot read the regions of the conjugate case for heat balance."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        SolverCase broken(conjugateCase());
        ASSERT_NO_FATAL_FAILURE(writeSteelMesh(broken));
        writeCaseFile(broken.path(r.file), r.text);
        EXPECT_FALSE(prepareHeatBalance(monitor, broken.solution, true, false));
        EXPECT_EQ(monitor.reason, r.reason);
        EXPECT_FALSE(QFile::exists(broken.path(kFunctions)));
    }
}

// One time's lines make one sample: the source in, what the water carries out (its outflow's
// energy above the inflow's mean: mass not yet conserved carries no heat of its own), and the
// heat each region conducts out through its outer patches.
TEST(HeatBalance, ConjugateLogLinesMakeOneSample)
{
    const struct {
        const char* name;
        double outletMass;
        double heatIn, heatOut;
    } cases[] = {
        // 2 kg/s in at 100 J/kg and out at 600 J/kg: 1000 W carried; 20 W and 30 W conducted
        // out through the walls, 5 W in through the inlet.
        {"mass conserved", 2.0, 1005, 1050},
        // 2.1 kg/s out at 600 J/kg: 1050 W carried, the extra 0.1 kg/s at the inflow's energy.
        {"more mass out than in", 2.1, 1005, 1100},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c(conjugateCase());
        ASSERT_NO_FATAL_FAILURE(writeSteelMesh(c));
        // A source of 2000 W/m3 in the 0.5 m3 of steel.
        writeCaseFile(c.path("system/steel/fvOptions"),
                      QString::fromUtf8(c.bytes("system/steel/fvOptions")).replace("1000", "2000"));
        HeatBalanceMonitor monitor;
        ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false))
            << monitor.reason.toStdString();
        HeatBalanceSample sample;
        const QStringList lines =
            conjugateLines(5, 5, 600 * t.outletMass, t.outletMass, -20, -30);
        int completed = 0;
        for (const QString& line : lines)
            completed += monitor.parseLine(line, sample);
        EXPECT_EQ(completed, 1);
        EXPECT_DOUBLE_EQ(sample.time, 5);
        EXPECT_NEAR(sample.heatIn, t.heatIn, 1e-9);
        EXPECT_NEAR(sample.heatOut, t.heatOut, 1e-9);
        EXPECT_NEAR(sample.imbalance, (t.heatIn - t.heatOut) / t.heatIn, 1e-12);
        EXPECT_DOUBLE_EQ(sample.storage, 0);
        // A line of an object the balance does not hold, and one after the sample, change
        // nothing.
        EXPECT_FALSE(monitor.parseLine("weightedAreaIntegrate(wall) of thermo:alpha = 1", sample));
    }
}

// With radiation in the fluid the radiated heat is a term of its own. Surface-to-surface: an
// outer wall's heat out is what it conducts and what it absorbs (an adiabatic wall passes its
// radiation on to the fluid: none), and the heat radiated out of the case is the net radiation
// of the wall and of the steel's face. P1: the walls the same, and the radiation that crosses
// the openings leaves the case. Radiation switched off, or a region without its own properties
// (the case's file is no region's), adds nothing.
TEST(HeatBalance, ConjugateRadiationIsATermOfItsOwn)
{
    const struct {
        const char* name;
        QString properties;
        QStringList objects;  // the radiation objects written, in order
        double heatIn, heatOut, radiated;
    } cases[] = {
        // 1000 W in (0.5 m3 at 2000 W/m3); 700 W carried; the wall conducts 40 W in (what it
        // absorbs) and absorbs 40 W; the steel's face sends out 300 W net: 260 W leave.
        {"surface to surface", "radiation on;\nradiationModel viewFactor;\n",
         {"vrixBalanceRadiation_water_2", "vrixBalanceRadiation_water_i3"},
         1000, 960, 260},
        // The openings' qr: 10 W in through the inlet, 30 W out through the outlet.
        {"P1", "radiationModel P1;\n",
         {"vrixBalanceRadiation_water_0", "vrixBalanceRadiation_water_1",
          "vrixBalanceRadiation_water_2"},
         1000, 720, 20},
        // Without radiation the wall's 40 W are heat conducted in.
        {"switched off", "radiation off;\nradiationModel P1;\n", {}, 1040, 700, std::nan("")},
        {"none", "radiationModel none;\n", {}, 1040, 700, std::nan("")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c(conjugateCase());
        ASSERT_NO_FATAL_FAILURE(writeSteelMesh(c));
        writeCaseFile(c.path("system/steel/fvOptions"),
                      QString::fromUtf8(c.bytes("system/steel/fvOptions")).replace("1000", "2000"));
        writeCaseFile(c.path("constant/water/radiationProperties"), t.properties);
        // The case's own file is read by no region of a conjugate run.
        writeCaseFile(c.path("constant/radiationProperties"),
                      "radiation on;\nradiationModel fvDOM;\n");
        HeatBalanceMonitor monitor;
        ASSERT_TRUE(prepareHeatBalance(monitor, c.solution, true, false))
            << monitor.reason.toStdString();
        const QString text = QString::fromUtf8(c.bytes(kFunctions));
        QStringList objects;
        static const QRegularExpression object(QStringLiteral("(?:^|\\n)(vrixBalanceRadiation\\w+)\\n"));
        for (auto it = object.globalMatch(text); it.hasNext();)
            objects << it.next().captured(1);
        EXPECT_EQ(objects, t.objects) << text.toStdString();
        EXPECT_EQ(text.contains("regionType patch; name \"water_to_steel\";\n operation "
                                "areaIntegrate; fields (qr);"),
                  t.objects.contains("vrixBalanceRadiation_water_i3"))
            << text.toStdString();

        HeatBalanceSample sample;
        QStringList lines = conjugateLines(7, 0, 900, 2, 40, 0);
        const QMap<QString, QString> radiation{
            {"vrixBalanceRadiation_water_0", "areaIntegrate(inlet) of qr = -10"},
            {"vrixBalanceRadiation_water_1", "areaIntegrate(outlet) of qr = 30"},
            {"vrixBalanceRadiation_water_2", "areaIntegrate(wall) of qr = 40"},
            {"vrixBalanceRadiation_water_i3", "areaIntegrate(water_to_steel) of qr = -300"}};
        for (const QString& name : t.objects)
            lines << objectLines(name, radiation.value(name));
        int completed = 0;
        for (const QString& line : lines)
            completed += monitor.parseLine(line, sample);
        EXPECT_EQ(completed, 1);
        EXPECT_NEAR(sample.heatIn, t.heatIn, 1e-9);
        EXPECT_NEAR(sample.heatOut, t.heatOut, 1e-9);
        if (std::isnan(t.radiated)) {
            EXPECT_TRUE(std::isnan(sample.radiated));
        } else {
            EXPECT_NEAR(sample.radiated, t.radiated, 1e-9);
        }
        // The radiated heat is kept with the sample the case's file holds.
        const HeatBalanceSample read = readHeatBalanceFile(c.solution);
        EXPECT_EQ(std::isnan(read.radiated), std::isnan(t.radiated));
        if (!std::isnan(t.radiated)) {
            EXPECT_NEAR(read.radiated, t.radiated, 1e-9);
        }
    }
}
