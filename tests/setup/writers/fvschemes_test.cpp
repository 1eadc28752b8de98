/*
 * Checks the text that writeFvSchemes produces for many combinations of physics switches. A helper
 * builds a fresh Setup in a temporary folder, lets a callback set the switches, runs the writer
 * and hands back the resulting file as a string. One test compares a complete file character by
 * character, a table-driven one looks for fragments that must or must not appear, and the last
 * scans the convection lines for a first-order scheme. No solver runs here, so a failure points at
 * the written text and not at the numerics.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

// Configures, writes and reads back in one call. The path is set before the callback runs, so the
// callback only has to change physics switches. The file is read into the returned string before
// the temporary folder is deleted at the end of the scope, so callers can keep the text but not
// the file.
QString fvSchemesOf(const std::function<void(::Setup&)>& configure)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Switches the callback leaves alone keep the defaults of Setup, so the cases below also
    // depend on those defaults. Changing one there can change the expected text here.
    configure(setup);
    setup.writeFvSchemes();
    return QString::fromUtf8(fileBytes(setup.casePath + "/system/fvSchemes"));
}

}  // namespace

// The whole file of the richest incompressible case, column for column.
TEST(FvSchemes, SteadyBuoyantTurbulentCaseIsWrittenExactly)
{
    const QString text = fvSchemesOf([](::Setup& s) {
        // Heat transfer brings in the T and h entries, and a turbulent flow with model 2 the k and
        // omega entries.
        s.heat_transfer = true;
        s.buoyancy = true;
        s.flow_mode = true;
        s.model = 2;
    });
    // An exact match also fixes the padding, which is uneven: grad(omega) is followed by three
    // spaces and grad(U) by five. Realigning a template therefore fails this test even though
    // OpenFOAM would read the same dictionary.
    EXPECT_EQ(text.toStdString(),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
              "    class       dictionary;\n    location    \"system\";\n"
              "    object      fvSchemes;\n}\n\n"
              "ddtSchemes\n{\n    default     steadyState;\n}\n\n"
              "gradSchemes\n{\n    default     Gauss linear;\n"
              "    grad(U)     cellLimited Gauss linear 1;\n"
              "    grad(k)     cellLimited Gauss linear 1;\n"
              "    grad(omega)   cellLimited Gauss linear 1;\n"
              "    grad(T)     cellLimited Gauss linear 1;\n"
              "    grad(h)     cellLimited Gauss linear 1;\n}\n\n"
              "divSchemes\n{\n"
              "    default                             none;\n"
              "    div(phi,U)                          bounded Gauss linearUpwind grad(U);\n"
              "    div(phi,T)                          bounded Gauss linearUpwind grad(T);\n"
              "    div(phi,K)                          bounded Gauss linearUpwind default;\n"
              "    div(phi,h)                          bounded Gauss linearUpwind grad(h);\n"
              "    div(phid,p)                         bounded Gauss upwind;\n"
              "    div(phi,k)                          bounded Gauss linearUpwind grad(k);\n"
              "    div(phi,omega)                      bounded Gauss linearUpwind grad(omega);\n"
              "    div((nuEff*dev2(T(grad(U)))))        Gauss linear;\n"
              "    div((muEff*dev2(T(grad(U)))))         Gauss linear;\n"
              "    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n"
              "}\n\n"
              "laplacianSchemes\n{\n    default     Gauss linear limited 0.333;\n}\n\n"
              "interpolationSchemes\n{\n    default     linear;\n}\n\n"
              "snGradSchemes\n{\n    default     limited 0.333;\n}\n\n"
              "fluxRequired\n{\n    default     no;\n    pCorr       ;\n    p_rgh       ;\n}\n\n"
              "wallDist\n{\n    method      meshWave;\n}\n");
}

TEST(FvSchemes, SchemesFollowThePhysics)
{
    // Each row pairs a configuration with fragments that must appear and fragments that must not.
    // Indentation and line ends inside a fragment are part of the check: a fragment ending in a
    // closing brace also proves that its entry is the last one in the block.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        QStringList present;
        QStringList absent;
    } cases[] = {
        // With buoyancy off as on, heat transfer runs on the Boussinesq solver, which solves for
        // p_rgh.
        {"steady heated without buoyancy",
         [](::Setup& s) { s.heat_transfer = true; },
         {"    div(phi,T)                          bounded Gauss linearUpwind grad(T);\n",
          "fluxRequired\n{\n    default     no;\n    pCorr       ;\n    p_rgh       ;\n}\n"},
         {"    p           ;"}},
        {"steady laminar",
         [](::Setup& s) { s.flow_mode = false; },
         {"    default     steadyState;\n", "    grad(U)     cellLimited Gauss linear 1;\n}",
          "    div(phi,U)                          bounded Gauss linearUpwind grad(U);\n"
          "    div((nuEff*dev2(T(grad(U)))))        Gauss linear;\n}\n",
          "    default     Gauss linear corrected;\n", "    default     corrected;\n"},
         {"grad(k)", "fluxRequired", "wallDist", "rho*nuEff"}},
        {"steady high-speed",
         [](::Setup& s) {
             // Steady is left at its default here, yet Euler is expected: the high-speed case
             // marches in time regardless. The absent fragment nuEff*dev2 does not clash with the
             // expected (rho*nuEff)*dev2, because there a bracket stands between nuEff and the
             // asterisk.
             s.flow_mode = false;
             s.flow_type = false;
             s.high_speed = true;
         },
         {"    default     Euler;\n", "    grad(e)     cellLimited Gauss linear 1;\n",
          "    div(phi,U)                          Gauss limitedLinearV 1;\n",
          "    div(phi,e)                          Gauss limitedLinear 1;\n",
          "    div(phiv,p)                         Gauss limitedLinear 1;\n",
          "    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n}",
          "    default     Gauss linear limited corrected 0.5;\n"},
         {"div(phi,h)", "nuEff*dev2"}},
        {"compressible k-epsilon, one species",
         [](::Setup& s) {
             // The mixture switch is on but the row names no gases, and no Yi_h convection entry
             // may appear. The bare word omega as an absent fragment rules out the gradient and
             // the convection entry of the other turbulence model at once.
             s.flow_type = false;
             s.mixture = true;
             s.model = 1;
         },
         {"    grad(h)     cellLimited Gauss linear 1;\n",
          "    grad(epsilon) cellLimited Gauss linear 1;\n",
          "    div(phi,h)                          bounded Gauss linearUpwind grad(h);\n",
          "    div((phi|interpolate(rho)),p)       bounded Gauss upwind;\n",
          "    div(phi,epsilon)                    bounded Gauss linearUpwind grad(epsilon);\n"},
         {"Yi_h", "omega"}},
        {"SST-SAS uses LUST only when turbulent",
         [](::Setup& s) {
             // Transient entries read Gauss where the steady ones read bounded Gauss. The bounded
             // form removes the continuity error that remains while a steady run is unconverged.
             s.steady = false;
             s.model = 3;
         },
         {"    div(phi,U)                          Gauss LUST grad(U);\n",
          "    default     Euler;\n"},
         {}},
        {"laminar with model 3",
         [](::Setup& s) {
             // The model number of the previous row is kept while turbulence is switched off, so a
             // leftover model choice must not bring LUST into a laminar case.
             s.flow_mode = false;
             s.model = 3;
         },
         {"    div(phi,U)                          bounded Gauss linearUpwind grad(U);\n"},
         {"LUST"}},
        {"transient Boussinesq",
         [](::Setup& s) {
             // The two stress terms are given as one fragment, which proves they are neighbours
             // with no muEff line between them.
             s.steady = false;
             s.heat_transfer = true;
             s.flow_mode = false;
         },
         {"    grad(T)     cellLimited Gauss linear 1;\n",
          "    div((nuEff*dev2(T(grad(U)))))        Gauss linear;\n"
          "    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n}"},
         {"muEff", "fluxRequired"}},
    };
    // EXPECT is used instead of ASSERT, so one wrong fragment does not hide the remaining ones or
    // the later rows. The row name in the message tells which configuration failed.
    for (const auto& c : cases) {
        const QString text = fvSchemesOf(c.configure);
        for (const QString& part : c.present)
            EXPECT_TRUE(text.contains(part)) << c.name << ": " << part.toStdString() << "\n"
                                             << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << c.name << ": " << part.toStdString();
    }
}

// Convection of every transported quantity is second order in every kind of case: first-order
// upwind solves a laminar cylinder's wake as if at a lower Reynolds number and a heated cavity's
// at a lower Rayleigh number. Only the pressure terms of transonic runs and the radiation
// intensity keep upwind.
TEST(FvSchemes, EveryCaseKindConvectsAtSecondOrder)
{
    // The rows cross laminar and turbulent, steady and transient, heated, compressible and
    // high-speed settings, since the writer picks convection schemes by these switches.
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
    } cases[] = {
        {"steady laminar", [](::Setup& s) { s.flow_mode = false; }},
        {"transient laminar", [](::Setup& s) { s.flow_mode = false; s.steady = false; }},
        {"steady k-epsilon", [](::Setup& s) { s.model = 1; }},
        {"transient k-omega SST", [](::Setup& s) { s.model = 2; s.steady = false; }},
        {"heated laminar", [](::Setup& s) { s.flow_mode = false; s.heat_transfer = true; }},
        {"heated transient k-epsilon",
         [](::Setup& s) { s.model = 1; s.heat_transfer = true; s.steady = false; }},
        {"compressible k-omega SST", [](::Setup& s) { s.flow_type = false; s.model = 2; }},
        {"compressible transient laminar",
         [](::Setup& s) { s.flow_type = false; s.flow_mode = false; s.steady = false; }},
        {"high speed k-epsilon",
         [](::Setup& s) { s.flow_type = false; s.high_speed = true; s.model = 1; }},
    };
    for (const auto& c : cases) {
        const QString text = fvSchemesOf(c.configure);
        for (const QString& line : text.split('\n')) {
            // The comma matters: it selects terms carried by phi itself and skips div(phid,p),
            // div(phiv,p) and the stress terms. Lines are trimmed first because entries are
            // indented.
            if (!line.trimmed().startsWith("div(phi,"))
                continue;
            // The leading space and the lower-case u keep linearUpwind from matching, while
            // "bounded Gauss upwind;" is caught.
            EXPECT_FALSE(line.trimmed().endsWith(" upwind;"))
                << c.name << ": " << line.toStdString();
            // Excluding upwind is not enough, so the scheme must also be one of the three accepted
            // families. Plain "Gauss linear;" would pass the check above and fail here;
            // limitedLinearV passes because it contains limitedLinear.
            EXPECT_TRUE(line.contains("linearUpwind") || line.contains("limitedLinear") ||
                        line.contains("LUST"))
                << c.name << ": " << line.toStdString();
        }
    }
}
