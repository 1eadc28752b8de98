/*
 * Checks the solver, algorithm and relaxation settings that writeFvSolution produces, first as
 * text and then in a real run. A helper writes the dictionary for a given set of switches into a
 * temporary folder and returns its contents, which are compared in full once and by fragments for
 * the other kinds of case. The last test combines the written dictionaries with a small channel
 * mesh and hand-written fields and runs simpleFoam on them; it is skipped where OpenFOAM is not
 * installed.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

// Works on a new Setup for every call, so no switch carries over from one case to the next. The
// callback runs between setting the path and writing, which is the only point where its changes
// reach the file.
QString fvSolutionOf(const std::function<void(::Setup&)>& configure)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    configure(setup);
    setup.writeFvSolution();
    return QString::fromUtf8(fileBytes(setup.casePath + "/system/fvSolution"));
}

}  // namespace

// The plainest case, column for column: it shows every template's layout.
TEST(FvSolution, SteadyLaminarIsothermalCaseIsWrittenExactly)
{
    const QString text = fvSolutionOf([](::Setup& s) { s.flow_mode = false; });
    // The Final entries differ from their plain ones only in relTol. With 0.01, p may stop once
    // its residual has dropped to a hundredth of its starting value; with 0, pFinal has to reach
    // 1e-6 or use up its 50 iterations.
    EXPECT_EQ(
        text.toStdString(),
        "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
        "    class       dictionary;\n    location    \"system\";\n"
        "    object      fvSolution;\n}\n\n"
        "solvers\n{\n"
        "    p\n    {\n        solver          GAMG;\n        smoother        DICGaussSeidel;\n"
        "        tolerance       1e-6;\n        relTol          0.01;\n"
        "        maxIter         50;\n    }\n\n"
        "    pFinal\n    {\n        solver          GAMG;\n        smoother        "
        "DICGaussSeidel;\n"
        "        tolerance       1e-6;\n        relTol          0;\n"
        "        maxIter         50;\n    }\n\n"
        "    U\n    {\n        solver          PBiCGStab;\n        preconditioner  DILU;\n"
        "        tolerance       1e-6;\n        relTol          0.1;\n"
        "        maxIter         50;\n    }\n\n"
        "    UFinal\n    {\n        solver          PBiCGStab;\n        preconditioner  DILU;\n"
        "        tolerance       1e-6;\n        relTol          0;\n"
        "        maxIter         50;\n    }\n\n"
        "}\n\n"
        "SIMPLE\n{\n    nNonOrthogonalCorrectors 1;\n"
        "    pRefCell                 0;\n    pRefValue                0;\n"
        "    residualControl\n    {\n        p          5e-4;\n        U          1e-4;\n"
        "    }\n}\n\n"
        "relaxationFactors\n{\n    fields\n    {\n        p          0.2;\n    }\n"
        "    equations\n    {\n        U          0.5;\n    }\n}\n");
}

TEST(FvSolution, EntriesFollowThePhysics)
{
    // Fragments are matched as plain substrings, so leading spaces and line ends tell similar
    // names apart. For example, "    p" followed by a line end finds a solver block for p but not
    // the one for p_rgh.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"rotating zone",
         [](::Setup& s) {
             s.flow_mode = false;
             // A single rotating zone is enough to replace the standard residualControl block by
             // vrixResidualControl, with the same limits of 5e-4 for p and 1e-4 for U. The search
             // is case-sensitive, so the absent fragment does not match the new name.
             s.rotatingRpm.insert("rotor", 600);
         },
         {"    vrixResidualControl\n    {\n        p          5e-4;\n        U          1e-4;\n"},
         {"    residualControl"}},
        {"transient SST",
         [](::Setup& s) { s.steady = false; },
         {"PIMPLE\n{\n    nOuterCorrectors         2;\n    nCorrectors              2;\n"
          "    nNonOrthogonalCorrectors 1;\n",
          "    residualControl\n    {\n        p\n        {\n            tolerance       5e-4;\n"
          "            relTol          0;\n        }\n",
          "        omega\n        {\n            tolerance       5e-4;\n",
          "        k          0.5;\n        omega      0.5;\n", "    omegaFinal\n"},
         {"rhoFinal", "vrixResidualControl"}},
        {"steady compressible",
         [](::Setup& s) {
             // The reference pressure is 101325 here and 0 in the incompressible cases, because
             // compressible solvers work with absolute pressure. Density is relaxed with 0.05 but
             // has no solver block: the absent fragment needs a line end right after rho, which
             // the relaxation line does not have.
             s.flow_type = false;
             s.flow_mode = false;
         },
         {"    h\n    {\n", "    hFinal\n",
          "    pMinFactor               0.1;\n    pMaxFactor               2;\n",
          "    pRefValue                101325;\n", "    vrixResidualControl\n",
          "        h          5e-4;\n", "        rho        0.05;\n", "        h          0.7;\n"},
         {"    rho\n", "rhoFinal"}},
        {"Boussinesq with gravity",
         [](::Setup& s) {
             // Gravity loosens the convergence limits and lowers the relaxation: p_rgh stops at
             // 1e-2 here against 5e-4 in the next row without gravity, and k is relaxed with 0.3
             // against 0.5 in the transient SST row.
             s.heat_transfer = true;
             s.buoyancy = true;
         },
         {"    p_rgh\n", "    T\n", "        p_rgh          1e-2;\n", "        T          1e-2;\n",
          "        \"(k|epsilon|omega)\"          1e-3;\n", "        p_rgh      0.1;\n",
          "        k          0.3;\n", "    pRefValue                0;\n"},
         {"    p\n"}},
        {"Boussinesq without gravity, P1",
         [](::Setup& s) {
             s.heat_transfer = true;
             // Selecting P1 adds the incident radiation G throughout: a solver block, its Final
             // twin, a residual limit and a relaxation factor. If one of them were forgotten, its
             // own fragment would fail.
             s.radiation_model = 2;
         },
         {"        p_rgh          5e-4;\n",
          "    G\n    {\n        solver          PCG;\n        preconditioner  DIC;\n"
          "        tolerance       1e-7;\n        relTol          0;\n        maxIter         "
          "100;\n",
          "    GFinal\n", "        G          1e-6;\n", "        G          0.7;\n"},
         {}},
        {"turbulent without a dissipation model",
         [](::Setup& s) { s.model = 0; },
         {"    kFinal\n", "        k          0.5;\n"},
         {"epsilon", "omega"}},
        {"high speed",
         [](::Setup& s) {
             // The expected file has no relaxation block and no residual control, although steady
             // is not switched off here.
             s.flow_type = false;
             s.high_speed = true;
             s.flow_mode = false;
             // A value other than the 50 of the plainest case shows that the setting really
             // reaches maxIter of the pressure block. The block for U and e takes over the entries
             // of p through $p and then overrides the tolerance with 1e-8.
             s.pressureMaxIter = 80;
         },
         {"solvers\n{\n    \"rho.*\"\n    {\n        solver          diagonal;\n    }\n\n"
          "    \"p.*\"\n    {\n        solver          PBiCGStab;\n        preconditioner  DILU;\n"
          "        tolerance       1e-10;\n        relTol          0;\n        maxIter         "
          "80;\n"
          "    }\n\n    \"(U|e).*\"\n    {\n        $p;\n        tolerance       1e-8;\n    "
          "}\n\n}\n\n",
          "        e { tolerance 1e-6; relTol 0; }\n    }\n}\n"},
         {"relaxationFactors", "vrixResidualControl", "k|epsilon"}},
    };
    // The complete text is printed only when an expected fragment is missing, where it is needed
    // to see what was written instead.
    for (const auto& c : cases) {
        const QString text = fvSolutionOf(c.configure);
        for (const QString& part : c.present)
            EXPECT_TRUE(text.contains(part)) << c.name << ": " << part.toStdString() << "\n"
                                             << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << c.name << ": " << part.toStdString();
    }
}

// Velocity fixed at both ends and no boundary that fixes the pressure: simpleFoam stops with
// "Unable to set reference cell for field p" unless the dictionary names a reference.
TEST(FvSolution, SimpleFoamRunsAChannelWithNoFixedPressure)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    ChannelLayout layout;
    layout.nx = 20;
    layout.ny = 6;
    layout.nz = 3;
    // The mesh and the hand-written fields go into this folder, while the writers use the case
    // path that setPath derives from the project folder. The two must be the same place, or
    // simpleFoam would find only half of the case.
    const QString caseDir = dir.filePath("Setup");
    ASSERT_TRUE(makeChannelMesh(caseDir, layout));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.flow_mode = false;
    // Three iterations are enough to get past the point where the pressure reference is looked up,
    // and they give the name of the time folder checked at the end.
    setup.iteration_number = 3;
    setup.writeControlDict();
    setup.writeFvSchemes();
    setup.writeFvSolution();
    // Builds a uniform field file with the symmetry planes already filled in, so callers add only
    // the remaining patches. It returns the result instead of asserting, because ASSERT macros
    // work only in functions that return void.
    const auto field = [&](const char* name, const char* foamClass, const char* dims,
                           const char* internal, const char* patches) {
        return writeCaseFile(
            caseDir + "/0/" + name,
            foamDictionary(name,
                           QString("dimensions %1;\ninternalField uniform %2;\nboundaryField\n{\n"
                                   "    \"(front|back)\" { type symmetryPlane; }\n%3}\n")
                               .arg(dims, internal, patches),
                           foamClass));
    };
    // The same velocity of 1 at the inlet and the outlet keeps the mass flow balanced, which an
    // incompressible solver needs when no patch can let the difference out.
    ASSERT_TRUE(field("U", "volVectorField", "[0 1 -1 0 0 0 0]", "(1 0 0)",
                      "    \"(inlet|outlet)\" { type fixedValue; value uniform (1 0 0); }\n"
                      "    walls { type noSlip; }\n"));
    // With zero gradient on these patches, pressure is determined only up to a constant, so the
    // run depends on pRefCell and pRefValue from the written dictionary.
    ASSERT_TRUE(field("p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                      "    \"(inlet|outlet|walls)\" { type zeroGradient; }\n"));
    ASSERT_TRUE(writeCaseFile(
        caseDir + "/constant/transportProperties",
        foamDictionary("transportProperties", "transportModel Newtonian;\nnu 1.5e-05;\n")));
    // Laminar matches flow_mode above; a turbulence model would ask for fields such as k that are
    // not supplied here.
    ASSERT_TRUE(writeCaseFile(caseDir + "/constant/turbulenceProperties",
                              foamDictionary("turbulenceProperties", "simulationType laminar;\n")));
    QString output;
    EXPECT_TRUE(runFoamTool(caseDir, "simpleFoam", {}, &output)) << output.toStdString();
    EXPECT_FALSE(output.contains("FOAM FATAL")) << output.toStdString();
    // The folder of the third iteration shows that the run went the full distance and wrote its
    // results, beyond merely starting without an error.
    EXPECT_TRUE(QFileInfo::exists(caseDir + "/3/U"));
}
