/*
 * Checks the text that the writers of Setup put into a case's constant directory: transport,
 * gravity, turbulence and thermophysical dictionaries. A test points a Setup at a temporary
 * directory with setPath, fills in some fields, calls a writer and reads the result back through
 * constantFile; the JANAF test also calls thermodynamicsEntryText directly and picks numbers out
 * with listAfter. Expected text includes its spacing, so a changed layout or number format in a
 * writer fails here. A LogCapture stands just before the calls whose messages are checked, which
 * keeps earlier messages out of the counts.
 */
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/thermophysical.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

QString constantFile(const ::Setup& setup, const QString& name)
{
    // Built on casePath, so setPath has to run on the setup before this is used.
    return QString::fromUtf8(fileBytes(setup.casePath + "/constant/" + name));
}

// The number after "key" in the text, e.g. "low a5" of a coefficient list.
QStringList listAfter(const QString& text, const QString& key)
{
    // Takes the items between the first parentheses after the key: "lowCpCoeffs (3.5 0 0)" gives
    // "3.5", "0", "0". The split is on single spaces, so a doubled space in the file would add an
    // empty item and shift the indices the tests use.
    const qsizetype at = text.indexOf(key);
    // A missing key gives an empty list; value(5) of it converts to 0, so the comparison fails
    // instead of reading out of range.
    if (at < 0)
        return {};
    const qsizetype open = text.indexOf('(', at);
    const qsizetype close = text.indexOf(')', open);
    return text.mid(open + 1, close - open - 1).split(' ');
}

}  // namespace

TEST(TransportProperties, ValuesFollowTheMaterial)
{
    setupMaterial gas = lookupMaterial("Air");
    // A negative expansion makes the writer fall back to the ideal-gas value 1/TRef. With the TRef
    // of 300 set below that is 0.00333333333333, not the 0.003469 of the default material.
    gas.thermalExpansion = -1;
    setupMaterial insulator;
    // Pr is mu * Cp / k, which has no value for k = 0. The case expects the fixed 0.7 and no k
    // line at all.
    insulator.thermalConductivity = 0;
    setupMaterial blood;
    blood.viscosityModel = "powerLaw";
    // The file holds kinematic values, so the power-law figures are divided by this density: 0.035
    // / 1060 = 3.30188679e-05 for k and 0.55471 / 1060 = 0.000523311 for nuMax. The exponent n has
    // no unit of viscosity and stays 0.6.
    blood.density = 1060;
    blood.powerLawM = 0.035;
    blood.powerLawN = 0.6;
    blood.muMin = 0.00345;
    blood.muMax = 0.55471;
    const struct {
        const char* name;
        setupMaterial material;
        bool heat;
        // Pieces that must occur in the file. A piece that spans several lines also fixes their
        // order, and one that stops in the middle of a number leaves the last digits open.
        QStringList present;
        // Pieces that must not occur. A leading newline ties a short key such as k or Pr to the
        // start of a line, so that the same letters elsewhere do not count.
        QStringList absent;
    } cases[] = {
        {"air with heat",
         setupMaterial{},
         true,
         {"transportModel  Newtonian;\nnu              [0 2 -1 0 0 0 0] 1.46e-05;\n\n"
          "rho             [1 -3 0 0 0 0 0] 1.225;\nrhoRef          [1 -3 0 0 0 0 0] 1.225;\n"
          "Cp              [0 2 -2 -1 0 0 0] 1006.43;\nCpRef           [0 2 -2 -1 0 0 0] 1006.43;\n"
          "k               [1 1 -3 -1 0 0 0] 0.0242;\nTRef            [0 0 0 1 0 0 0] 300;\n"
          "beta            [0 0 0 -1 0 0 0] 0.003469;\nPr              0.7438016",
          "Prt             0.85;\n"},
         {"powerLawCoeffs"}},
        {"library gas", gas, true, {"beta            [0 0 0 -1 0 0 0] 0.00333333333333;\n"}, {}},
        {"no conductivity", insulator, true, {"Pr              0.7;\n"}, {"\nk "}},
        {"isothermal", setupMaterial{}, false, {"nu              "}, {"rho", "\nPr ", "TRef"}},
        {"power law",
         blood,
         false,
         {"transportModel  powerLaw;\n",
          "\npowerLawCoeffs\n{\n    k       [0 2 -1 0 0 0 0] "
          "3.30188679245283e-05;\n    n       [0 0 0 0 0 0 0] 0.6;\n"
          "    nuMin   [0 2 -1 0 0 0 0] 3.25471698113207",
          "    nuMax   [0 2 -1 0 0 0 0] 0.00052331132075"},
         {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        setup.fluidMaterial = c.material;
        setup.heat_transfer = c.heat;
        // Set for the isothermal cases too: TRef must stay out of their file because heat is off,
        // not because the value is missing.
        setup.TRef = 300;
        setup.writeTransportProperties();
        const QString text = constantFile(setup, "transportProperties");
        // The header's closing brace, one blank line and the first entry have to follow each other
        // directly.
        EXPECT_TRUE(text.contains("    object      transportProperties;\n}\n\ntransportModel"));
        for (const QString& line : c.present)
            EXPECT_TRUE(text.contains(line)) << c.name << ": " << line.toStdString() << "\n"
                                             << text.toStdString();
        for (const QString& line : c.absent)
            EXPECT_FALSE(text.contains(line)) << c.name << ": " << line.toStdString();
    }
}

TEST(Gravity, WrittenForHeatOrGasMixturesWithTheVectorOnlyUnderBuoyancy)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Nonzero from the start, so the zero vector expected further down can come from the buoyancy
    // switch alone.
    setup.g = {0, -9.81, 0};
    setup.writeG();  // neither heat nor species
    EXPECT_FALSE(QFile::exists(setup.casePath + "/constant/g"));

    setup.heat_transfer = true;
    // Created after the first writeG, so the single line expected below belongs to the second
    // call.
    LogCapture log;
    setup.writeG();
    EXPECT_TRUE(
        constantFile(setup, "g")
            .endsWith(
                "    class       uniformDimensionedVectorField;\n    location    \"constant\";\n"
                "    object      g;\n}\n\ndimensions      [0 1 -2 0 0 0 0];\nvalue           (0 0 "
                "0);\n"));
    // Stops the test before lines[0] is read from an empty list.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith(
        "constant/g written (buoyancy OFF => g=0): " + setup.casePath + "/constant/g"));
    // Same setup and same file: the second write has to replace the zero vector with the one from
    // g.
    setup.buoyancy = true;
    setup.writeG();
    EXPECT_TRUE(constantFile(setup, "g").endsWith("value           (0 -9.81 0);\n"));

    // A mixture whose gases resolve to one species only is not a mixture: no gravity file.
    QTemporaryDir other;
    ::Setup single;
    single.setPath(other.path());
    single.mixture = true;
    // The two names differ in case only, and they must count as the same species. Heat transfer is
    // left off here, so nothing else asks for the file.
    single.mixture_gas1 = "CH4";
    single.mixture_gas2 = "ch4";
    single.writeG();
    EXPECT_FALSE(QFile::exists(single.casePath + "/constant/g"));
}

TEST(TurbulenceProperties, ModelNamesAndTheScaleAdaptiveDelta)
{
    const struct {
        bool turbulent;
        // Number of the turbulence model as Setup stores it: 0 is written as kOmegaSST, 1 as
        // kEpsilon and 3 as kOmegaSSTSAS. The laminar case carries a 2 to show that the number has
        // no effect while turbulent is false.
        int model;
        const char* body;
    } cases[] = {
        {false, 2, "simulationType  laminar;\n"},
        {true, 1,
         "simulationType  RAS;\n\nRAS\n{\n    RASModel        kEpsilon;\n"
         "    turbulence      on;\n    printCoeffs     off;\n}\n"},
        {true, 0,
         "    RASModel        kOmegaSST;\n    turbulence      on;\n"
         "    printCoeffs     off;\n}\n"},
        {true, 3,
         "    RASModel        kOmegaSSTSAS;\n    turbulence      on;\n    printCoeffs     off;\n"
         "    delta           cubeRootVol;\n    cubeRootVolCoeffs {}\n}\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        setup.flow_mode = c.turbulent;
        setup.model = c.model;
        setup.writeTurbulenceProperties();
        const QString text = constantFile(setup, "turbulenceProperties");
        // Matching the end of the file also proves that nothing follows: the delta entries belong
        // to kOmegaSSTSAS and would make the plain kOmegaSST case fail.
        EXPECT_TRUE(text.endsWith(c.body)) << text.toStdString();
        EXPECT_TRUE(text.contains("    object      turbulenceProperties;\n}\n\nsimulationType"));
    }
}

TEST(ThermophysicalProperties, GasMixturesAndCombustion)
{
    const struct {
        const char* name;
        // Changes the setup after mixture has been switched on and before the files are written.
        // What a case leaves alone keeps the default of Setup, which is how the first one gets
        // methane and air without naming them.
        std::function<void(::Setup&)> configure;
        QStringList thermo;
        QStringList combustion;
        QStringList chemistry;
        QStringList reactions;
    } cases[] = {
        {"turbulent methane-air combustion",
         [](::Setup& s) { s.combustion_model = 1; },
         {"    mixture         singleStepReactingMixture;\n", "    thermo          hConst;\n",
          "inertSpecie N2;\n\nfuel        CH4;\n\n",
          "foamChemistryFile \"<constant>/reactions\";\n\n"
          "foamChemistryThermoFile \"<constant>/thermo.compressibleGas\";\n"},
         {"combustionModel  EDM;\n\nactive          on;\nEDMCoeffs\n{\n    semiImplicit no;\n"
          "    Cd 1;\n    CEDC 1;\n}\n"},
         {"    solver            noChemistrySolver;\n", "chemistry       off;\n"},
         {"species\n(\n    CH4\n    O2\n    CO2\n    H2O\n    N2\n);\n\nreactions\n{\n"
          "    methaneReaction\n    {\n        type irreversibleinfiniteReaction;\n"
          "        reaction \"CH4 + 2O2 + 7.52N2 = CO2 + 2H2O + 7.52N2\";\n    }\n}\n"}},
        {"laminar combustion",
         [](::Setup& s) {
             // The reaction stays on while the flow becomes laminar. That swaps the single-step
             // mixture and EDM for reactingMixture with an Arrhenius rate, and it turns the
             // chemistry solver on. Nitrogen also drops out of the reaction equation; in the
             // turbulent case it stands on both sides as 2 * 3.76 = 7.52 N2.
             s.combustion_model = 1;
             s.flow_mode = false;
         },
         {"    mixture         reactingMixture;\n"},
         {"combustionModel  laminar;\n\nactive          on;\nlaminarCoeffs {}\n"},
         {"    solver            EulerImplicit;\n", "chemistry       on;\n"},
         {"        type irreversibleArrheniusReaction;\n"
          "        reaction \"CH4 + 2O2 = CO2 + 2H2O\";\n        A 5.2e16;\n        beta 0;\n"
          "        Ta 14906;\n"}},
        {"CH4 and Air without reaction",
         [](::Setup& s) {
             // Two gases without a combustion model: both are listed as species, Air serves as the
             // inert one, and the reactions block stays empty but present.
             s.mixture_gas1 = "CH4";
             s.mixture_gas2 = "Air";
         },
         {"    mixture         reactingMixture;\n", "inertSpecie Air;\n\nfuel        CH4;\n"},
         {"combustionModel  laminar;\n\nactive          off;\nlaminarCoeffs {}\n"},
         {"    solver            noChemistrySolver;\n", "chemistry       off;\n"},
         {"species\n(\n    CH4\n    Air\n);\n\nreactions\n{\n}\n"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ::Setup setup;
        setup.setPath(dir.path());
        setup.mixture = true;
        c.configure(setup);
        LogCapture log;
        setup.writeThermophysicalProperties();
        const QString files[] = {"thermophysicalProperties", "combustionProperties",
                                 "chemistryProperties", "reactions"};
        // Same order as the file names above; the loop pairs the two arrays by index, so they have
        // to be changed together.
        const QStringList* expected[] = {&c.thermo, &c.combustion, &c.chemistry, &c.reactions};
        for (int i = 0; i < 4; ++i) {
            const QString text = constantFile(setup, files[i]);
            for (const QString& line : *expected[i])
                EXPECT_TRUE(text.contains(line)) << c.name << ", " << files[i].toStdString() << ": "
                                                 << line.toStdString() << "\n"
                                                 << text.toStdString();
        }
        EXPECT_TRUE(constantFile(setup, "reactions").startsWith("species\n"));  // no header
        EXPECT_TRUE(constantFile(setup, "thermo.compressibleGas")
                        .contains("CH4\n{\n    specie\n    {\n        molWeight       16.043;\n"));
        // Compares the whole list: one message stands for all five files read here, and any
        // warning would fail the case.
        EXPECT_EQ(log.lines, QStringList{"[\u2139\uFE0F Info] reacting mixture thermophysical "
                                         "files written: " +
                                         setup.casePath + "/constant/thermophysicalProperties"})
            << c.name;
    }
}

TEST(ThermophysicalProperties, MixedViscosityModelsAreRefusedWithoutAFile)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    setup.mixture1_properties = lookupMaterial("CH4");
    // Changed for the first gas only. The second keeps its default model, and that difference is
    // what the writer refuses.
    setup.mixture1_properties.transportModel = "sutherland";
    LogCapture log;
    setup.writeThermophysicalProperties();
    EXPECT_EQ(log.lines, QStringList{"[\u274C Error][SET_TP] All gas mixture components must use "
                                     "the same viscosity temperature model."});
    // Two of the files are looked for, since a refusal that came halfway would leave a partly
    // written set behind.
    EXPECT_FALSE(QFile::exists(setup.casePath + "/constant/thermophysicalProperties"));
    EXPECT_FALSE(QFile::exists(setup.casePath + "/constant/reactions"));
}

TEST(ThermophysicalProperties, JanafPolynomialsCarryTheFormationEnthalpy)
{
    // The presets with their polynomials chosen: CH4 with its formation enthalpy, Air without.
    setupMaterial ch4 = lookupMaterial("CH4");
    // The material's own choice of model is enough to get polynomials here; the second argument of
    // thermodynamicsEntryText stays false.
    ch4.thermoModel = "janaf";
    setupMaterial air = lookupMaterial("Air");
    air.thermoModel = "janaf";
    const QString methane = thermodynamicsEntryText(ch4, false);
    ASSERT_TRUE(ch4.formationEnthalpy.has_value());
    // Item 5 of the seven coefficients, counted from 0, is the enthalpy constant a5, which holds
    // formation enthalpy divided by the gas constant. The low and high ranges are separate
    // polynomials, so each has its own a5.
    EXPECT_NEAR(listAfter(methane, "lowCpCoeffs").value(5).toDouble(), -10279.525, 1e-3);
    EXPECT_NEAR(listAfter(methane, "highCpCoeffs").value(5).toDouble(), -9501.222, 1e-3);
    const QString dry = thermodynamicsEntryText(air, false);
    EXPECT_NEAR(listAfter(dry, "lowCpCoeffs").value(5).toDouble(), -1030.0749, 1e-4);
    EXPECT_NEAR(listAfter(dry, "highCpCoeffs").value(5).toDouble(), -957.7222, 1e-4);

    // A constant specific heat forced into polynomial form.
    const QString forced = thermodynamicsEntryText(setupMaterial{}, true);
    // The range is made so wide that a constant specific heat holds at any temperature a solver
    // may reach.
    EXPECT_TRUE(forced.startsWith("        Tlow 1e-06;\n        Thigh 1000000;\n"
                                  "        Tcommon 1000;\n        lowCpCoeffs ("))
        << forced.toStdString();
    const QStringList low = listAfter(forced, "lowCpCoeffs");
    // Guards the indexed reads below, which need all seven coefficients.
    ASSERT_EQ(low.size(), 7);
    // This is the constant Cp divided by the gas constant, both per mole. The four temperature
    // terms after it must be plain zeros, since Cp does not vary.
    EXPECT_NEAR(low[0].toDouble(), 3.5062, 1e-4);
    EXPECT_EQ(low.mid(1, 4), QStringList({"0", "0", "0", "0"}));
    // Enthalpy is zero at 298.15 K, so a5 is -3.5062 * 298.15, about -1045.4. In the same way a6
    // is -3.5062 * ln(298.15), about -19.98, which makes the entropy zero there.
    EXPECT_NEAR(low[5].toDouble(), -1045.3756, 1e-4);
    EXPECT_NEAR(low[6].toDouble(), -19.9770, 1e-4);
    // With equal lists on both sides of Tcommon there is no jump at 1000 K.
    EXPECT_EQ(listAfter(forced, "highCpCoeffs"), low);
    // The same material without the flag keeps the short constant form, so the flag alone caused
    // the conversion.
    EXPECT_EQ(thermodynamicsEntryText(setupMaterial{}, false),
              "        Cp 1006.43;\n        Hf 0;\n");

    // Every species Sutherland: the mixture is written in JANAF form.
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.mixture = true;
    setup.mixture_gas1 = "CH4";
    setup.mixture_gas2 = "Air";
    setup.mixture1_properties = lookupMaterial("CH4");
    // Both gases get this model, because a mixture with differing ones is refused. Their
    // thermoModel is not touched: the change to JANAF has to follow from the transport model.
    setup.mixture1_properties.transportModel = "sutherland";
    setup.mixture2_properties = lookupMaterial("Air");
    setup.mixture2_properties.transportModel = "sutherland";
    setup.writeThermophysicalProperties();
    EXPECT_TRUE(constantFile(setup, "thermophysicalProperties")
                    .contains("    transport       sutherland;\n    thermo          janaf;\n"));
    const QString gasFile = constantFile(setup, "thermo.compressibleGas");
    EXPECT_TRUE(gasFile.contains("CH4\n{\n    specie { molWeight 16.043; }\n    thermodynamics\n"
                                 "    {\n        Tlow "))
        << gasFile.toStdString();
    EXPECT_TRUE(gasFile.contains("    transport\n    {\n        As          "));
}

TEST(ThermophysicalProperties, SingleGasFollowsTheSpeedRegime)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    setup.writeThermophysicalProperties();  // incompressible: nothing
    EXPECT_FALSE(QFile::exists(setup.casePath + "/constant/thermophysicalProperties"));

    // flow_type false selects the compressible case. Together with high_speed it leads to
    // hePsiThermo, a perfect gas and internal energy as the energy variable.
    setup.flow_type = false;
    setup.high_speed = true;
    // A molecular weight of zero cannot be used in the gas law; the file has to show 28.96
    // instead.
    setup.fluidMaterial.molecularWeight = 0;
    LogCapture log;
    setup.writeThermophysicalProperties();
    // Compares the complete file, so an extra entry fails too. Pr is 1.7885e-05 * 1006.43 / 0.0242
    // = 0.74380167..., written here with all its digits.
    EXPECT_EQ(constantFile(setup, "thermophysicalProperties").toStdString(),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
              "    class       dictionary;\n    object      thermophysicalProperties;\n}\n\n"
              "thermoType\n{\n    type            hePsiThermo;\n    mixture         pureMixture;\n"
              "    transport       const;\n    thermo          hConst;\n"
              "    equationOfState perfectGas;\n    specie          specie;\n"
              "    energy          sensibleInternalEnergy;\n}\n\n"
              "mixture\n{\n    specie\n    {\n        molWeight   28.96;\n    }\n"
              "    thermodynamics\n    {\n        Cp 1006.43;\n        Hf 0;\n    }\n"
              "    transport\n    {\n        mu          1.7885e-05;\n"
              "        Pr          0.7438016756198348;\n    }\n}\n\n");
    EXPECT_EQ(log.lines, QStringList{"[\u2139\uFE0F Info] thermophysicalProperties written: " +
                                     setup.casePath + "/constant/thermophysicalProperties"});
}
