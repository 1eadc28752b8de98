/*
 * Writes small OpenFOAM dictionaries into a temporary case folder, has readHeatMaterial() read
 * that folder, and checks the HeatMaterial it fills. A table of cases settles which combinations
 * of transport, thermo and equation of state can be read, and whether the result is a fixed
 * conductivity or a list of species. A second test takes one constant gas further, through
 * effectiveConductivity(), and compares the value with the formula worked out by hand.
 */
#include "post/compute/heatmaterial.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

using vrix::test::foamDictionary;
using vrix::test::writeCaseFile;

// A single arg() call fills in the five texts, so a % inside one of them would not be taken for a
// later placeholder. The numbers do not follow the text: thermodynamics takes %5 and stands before
// transport with %4.
QString gas(const QString& transport, const QString& thermo, const QString& equation,
            const QString& transportData, const QString& thermoData)
{
    return QStringLiteral("thermoType { type hePsiThermo; mixture pureMixture; transport %1; "
                          "thermo %2; equationOfState %3; specie specie; energy "
                          "sensibleEnthalpy; }\nmixture { specie { molWeight 28.96; } "
                          "thermodynamics { %5 } transport { %4 } }\n")
        .arg(transport, thermo, equation, transportData, thermoData);
}

TEST(ReadHeatMaterial, ModelsThatCanAndCannotBeRead)
{
    const QString janaf = "Tlow 200; Thigh 3500; Tcommon 1000; "
                          "highCpCoeffs (3.57 -0.0007 1.6e-06 -5.9e-10 5.4e-14 -1047 2.9); "
                          "lowCpCoeffs (3.57 -0.0007 1.6e-06 -5.9e-10 5.4e-14 -1047 2.9); ";
    // Rows with readable false have their species and conductivity skipped, so the zeros there are
    // fillers. In the readable rows a fixed conductivity goes with 0 species, and a gas with 1
    // species and conductivity 0.
    struct Case {
        const char* name;
        bool boussinesq;
        QString transport;  // transportProperties
        QString thermo;     // thermophysicalProperties
        bool readable;
        int species;
        double conductivity;
    };
    // The first row pins two choices at once: the k 5 inside powerLawCoeffs must not win over the
    // top-level k 0.6, and with boussinesq set the gas in thermophysicalProperties adds no
    // species.
    const std::vector<Case> cases{
        {"Boussinesq, coefficients block first", true,
         "transportModel powerLaw;\npowerLawCoeffs { k 5; n 1; }\nk 0.6;\nCp 4180;\nrho 998;\n",
         gas("const", "hConst", "perfectGas", "mu 1.8e-05; Pr 0.7;", "Cp 1006; Hf 0;"), true, 0,
         0.6},
        {"Boussinesq without rho", true, "k 0.6;\nCp 4180;\n", "", false, 0, 0},
        {"no thermophysicalProperties", false, "k 0.6;\nCp 4180;\nrho 998;\n", "", true, 0, 0.6},
        {"constant gas", false, "",
         gas("const", "hConst", "perfectGas", "mu 1.8e-05; Pr 0.7;", "Cp 1006; Hf 0;"), true, 1,
         0},
        {"Sutherland with Ts 0", false, "",
         gas("sutherland", "janaf", "perfectGas", "As 1.4e-06; Ts 0;", janaf), true, 1, 0},
        {"Sutherland with As 0", false, "",
         gas("sutherland", "janaf", "perfectGas", "As 0; Ts 110;", janaf), false, 0, 0},
        {"JANAF with six coefficients", false, "",
         gas("const", "janaf", "perfectGas", "mu 1.8e-05; Pr 0.7;",
             "Tlow 200; Thigh 3500; Tcommon 1000; highCpCoeffs (1 2 3 4 5 6); "
             "lowCpCoeffs (1 2 3 4 5 6 7);"),
         false, 0, 0},
        {"eConst", false, "",
         gas("const", "eConst", "perfectGas", "mu 1.8e-05; Pr 0.7;", "Cv 712; Hf 0;"), false, 0,
         0},
        {"solid", false, "",
         "thermoType { type heSolidThermo; mixture pureMixture; transport constIso; thermo "
         "hConst; equationOfState rhoConst; specie specie; energy sensibleEnthalpy; }\n"
         "mixture { specie { molWeight 50; } transport { kappa 80; } thermodynamics "
         "{ Cp 450; Hf 0; } equationOfState { rho 8000; } }\n",
         true, 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per row keeps the dictionaries of one row from being found by the next,
        // which matters for rows that leave a file out.
        QTemporaryDir dir;
        if (!c.transport.isEmpty()) {
            ASSERT_TRUE(writeCaseFile(dir.path() + "/transportProperties",
                                      foamDictionary("transportProperties", c.transport)));
        }
        if (!c.thermo.isEmpty()) {
            ASSERT_TRUE(writeCaseFile(dir.path() + "/thermophysicalProperties",
                                      foamDictionary("thermophysicalProperties", c.thermo)));
        }
        HeatMaterial material;
        EXPECT_EQ(readHeatMaterial(dir.path(), c.boussinesq, &material), c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(material.species.size(), c.species);
        EXPECT_DOUBLE_EQ(material.conductivity, c.conductivity);
    }
}

TEST(ReadHeatMaterial, ConstantGasConductivity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeCaseFile(dir.path() + "/thermophysicalProperties",
                              foamDictionary("thermophysicalProperties",
                                             gas("const", "hConst", "perfectGas",
                                                 "mu 1.8e-05; Pr 0.7;", "Cp 1006; Hf 0;"))));
    ASSERT_TRUE(writeCaseFile(dir.path() + "/turbulenceProperties",
                              foamDictionary("turbulenceProperties", "simulationType RAS;\n")));
    HeatMaterial material;
    ASSERT_TRUE(readHeatMaterial(dir.path(), false, &material));
    EXPECT_TRUE(material.turbulent);
    ASSERT_EQ(material.species.size(), 1);
    EXPECT_EQ(material.species[0].name, "mixture");
    // The gas constant per kmol over molWeight: 8314.47 / 28.96 is about 287.1 J/(kg K).
    EXPECT_DOUBLE_EQ(material.species[0].R, 8314.47006650545 / 28.96);
    double k = 0.0;
    ASSERT_TRUE(material.effectiveConductivity(300.0, {1.0}, 0.001, &k));
    // The laminar part mu·Cp/Pr is about 0.02587, and the third argument times Cp adds 0.001·1006
    // = 1.006, so k is about 1.0319.
    EXPECT_NEAR(k, 1.8e-05 * 1006 / 0.7 + 0.001 * 1006, 1e-12);
    // A temperature of zero and a NaN third argument are refused through the return value.
    EXPECT_FALSE(material.effectiveConductivity(0.0, {1.0}, 0.0, &k));
    EXPECT_FALSE(material.effectiveConductivity(300.0, {1.0}, std::nan(""), &k));
}

}  // namespace
