/*
 * Builds the text of OpenFOAM's system/fvSolution from the case settings and writes it in one call
 * at the end. A high-speed case takes a nearly fixed body; other cases first reduce the settings
 * to a set of flags, which then pick the linear solvers, the SIMPLE or PIMPLE block, the residual
 * limits and the relaxation factors in turn. SolverEntries gathers the solver blocks as text, and
 * the free helpers format single residual and relaxation entries. Field names must agree between
 * the sections, so a change to one flag or name usually touches several of them.
 */
#include "setup/model/meshreaders.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <algorithm>

namespace {

// The linear-solver entries of the solvers dictionary; maxIter is the pressure iteration limit.
struct SolverEntries {
    QString maxIter;
    // The same limit raised to at least 100, for entries that must reach 1e-7 with relTol 0: a
    // setting of 50 gives "100" here, while 300 stays "300".
    QString maxIter100;
    // Grows by one block per call, in call order; writeFvSolution puts the surrounding "solvers {
    // }" around it.
    QString text;

    // A diagonal solver only divides by the matrix diagonal, so the entry needs neither a
    // tolerance nor an iteration limit.
    void diagonal(const QString& name)
    {
        text += QStringLiteral("    ") + name +
                QStringLiteral("\n    {\n        solver          diagonal;\n    }\n\n");
    }
    // relTol is the residual reduction at which the solver may stop early; "0" leaves just the
    // absolute 1e-6 and the iteration limit to end the solve.
    void gamg(const QString& name, const QString& relTol)
    {
        text += QStringLiteral("    ") + name +
                QStringLiteral("\n    {\n        solver          GAMG;\n"
                               "        smoother        DICGaussSeidel;\n"
                               "        tolerance       1e-6;\n        relTol          ") +
                relTol + QStringLiteral(";\n        maxIter         ") + maxIter +
                QStringLiteral(";\n    }\n\n");
    }
    // A null iterations selects maxIter. It is a pointer because a default argument cannot name a
    // non-static member; it is read during the call and not kept.
    void bicg(const QString& name, const QString& relTol, const QString& tolerance = "1e-6",
              const QString* iterations = nullptr)
    {
        text += QStringLiteral("    ") + name +
                QStringLiteral("\n    {\n        solver          PBiCGStab;\n"
                               "        preconditioner  DILU;\n        tolerance       ") +
                tolerance + QStringLiteral(";\n        relTol          ") + relTol +
                QStringLiteral(";\n        maxIter         ") +
                (iterations ? *iterations : maxIter) + QStringLiteral(";\n    }\n\n");
    }
    void bicg7(const QString& name)
    {
        bicg(name, QStringLiteral("0"), QStringLiteral("1e-7"), &maxIter100);
    }
    // PCG and DIC need a symmetric matrix, so this entry does not suit equations with a convection
    // term; those go through bicg.
    void pcg(const QString& name, const QString& iterations)
    {
        text += QStringLiteral("    ") + name +
                QStringLiteral("\n    {\n        solver          PCG;\n"
                               "        preconditioner  DIC;\n        tolerance       1e-7;\n"
                               "        relTol          0;\n        maxIter         ") +
                iterations + QStringLiteral(";\n    }\n\n");
    }
    // The limit of 200 iterations is fixed here and does not follow the pressure iteration
    // setting.
    void fdic(const QString& name)
    {
        text += QStringLiteral("    ") + name +
                QStringLiteral("\n    {\n        solver          PBiCGStab;\n"
                               "        preconditioner  FDIC;\n        tolerance       1e-7;\n"
                               "        relTol          0;\n        smoother        GaussSeidel;\n"
                               "        cacheAgglomeration true;\n        maxIter         200;\n"
                               "    }\n\n");
    }
    // OpenFOAM looks up the "Final" name for the last corrector pass of a time step, so a
    // transient run needs both entries. For "U" this gives U with relTol 0.1 and UFinal with
    // relTol 0, which makes the last pass converge to the absolute tolerance.
    void pair(const QString& name)
    {
        bicg(name, QStringLiteral("0.1"));
        bicg(name + QStringLiteral("Final"), QStringLiteral("0"));
    }
};

// Sub-dictionary form of a residual limit, as PIMPLE expects it. It shares its signature with
// shortResidual so that writeFvSolution can choose between them through one function pointer.
QString fullResidual(const QString& name, const QString& tolerance)
{
    return QStringLiteral("        ") + name +
           QStringLiteral("\n        {\n            tolerance       ") + tolerance +
           QStringLiteral(";\n            relTol          0;\n        }\n");
}

// One-line form of a residual limit, as SIMPLE expects it.
QString shortResidual(const QString& name, const QString& tolerance)
{
    return QStringLiteral("        ") + name + QStringLiteral("          ") + tolerance +
           QStringLiteral(";\n");
}

// Pads the name to 11 characters, so "epsilon" gets four spaces before its factor. A name of 11 or
// more characters would get none and run into the number, so only short field names may be passed.
QString relaxation(const QString& name, const QString& factor)
{
    return QStringLiteral("        ") + name.leftJustified(11) + factor + QStringLiteral(";\n");
}

// Species names can have any length, so a fixed gap separates name and factor instead of the
// padding in relaxation().
QString speciesRelaxation(const QString& name, const QString& factor)
{
    return QStringLiteral("        ") + name + QStringLiteral("          ") + factor +
           QStringLiteral(";\n");
}

// The patterns ending in ".*" also cover the "Final" variants. "$p" copies the pressure block and
// the tolerance after it replaces the copied one, so the pressure block has to come first. %1
// takes the iteration limit.
const char* const kHighSpeedBody =
    "    \"rho.*\"\n    {\n        solver          diagonal;\n    }\n\n"
    "    \"p.*\"\n    {\n        solver          PBiCGStab;\n        preconditioner  DILU;\n"
    "        tolerance       1e-10;\n        relTol          0;\n        maxIter         %1;\n"
    "    }\n\n"
    "    \"(U|e).*\"\n    {\n        $p;\n        tolerance       1e-8;\n    }\n\n";

}  // namespace

void Setup::writeFvSolution()
{
    const QString N = QString::number(pressureMaxIter);
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system"),
                                       QStringLiteral("fvSolution"));
    // Stays empty for other models; the sections below then write k alone when flow_mode is set.
    const QString dissipation = model == 1                 ? QStringLiteral("epsilon")
                                : model == 2 || model == 3 ? QStringLiteral("omega")
                                                           : QString();
    if (high_speed) {
        // arg() applies to the body alone, before the pieces are joined, so a percent sign
        // elsewhere in the text is not touched.
        t += QStringLiteral("solvers\n{\n") + QString::fromLatin1(kHighSpeedBody).arg(N);
        // Must follow the body, because "$p" refers to the pressure block written there.
        if (flow_mode)
            t += QStringLiteral("    \"(k|epsilon|omega).*\"\n    {\n        $p;\n"
                                "        tolerance       1e-9;\n    }\n\n");
        t += QStringLiteral("}\n\nPIMPLE\n{\n    nOuterCorrectors         2;\n"
                            "    nCorrectors              1;\n    nNonOrthogonalCorrectors 0;\n"
                            "    residualControl\n    {\n"
                            "        p { tolerance 5e-4; relTol 0; }\n"
                            "        U { tolerance 1e-4; relTol 0; }\n"
                            "        e { tolerance 1e-6; relTol 0; }\n    }\n}\n");
    } else {
        const bool M = hasMultipleSpecies();
        // Marks cases with absolute pressure and an enthalpy equation. Several gases force it even
        // when flow_type is set.
        const bool E = !flow_type || M;
        // Excludes E by construction, since it needs flow_type and a single fluid. Such a case
        // solves for p_rgh and gets entries for both T and h.
        const bool B = flow_type && heat_transfer && !M;
        // Changes nothing but the residual limits: with buoyancy they loosen from 5e-4 to 1e-2 for
        // p_rgh, T and h.
        const bool Bg = B && buoyancy;
        const int Z = int(readCellZoneNames(projectPath).size());
        // One cell zone is not enough: a conjugate case needs at least two, so a mesh with a
        // single zone falls back to the ordinary solvers.
        const bool conjugate = simulation_type == 2 && heat_transfer && Z >= 2;
        // The conjugate solvers solve for p_rgh in every fluid region, compressible or not.
        const bool Cs = conjugate && steady;
        const bool Ct = conjugate && !steady;
        // Used for the solver, residual and relaxation entries alike, which keeps the three
        // sections on the same pressure field.
        const QString pressure =
            B || conjugate ? QStringLiteral("p_rgh") : QStringLiteral("p");
        const bool R = !rotatingRpm.isEmpty();
        // What remains after these exclusions is a steady case of a single fluid with flow_type
        // set, no heat transfer and no rotation. It decides the residual keyword further down.
        const bool S = steady && !M && !Cs && !B && !E && !R;
        const bool radiation = radiation_model != 0;
        // Empty for a single fluid, so the species loops below need no check of their own.
        const QStringList species = M ? mixtureSpecies() : QStringList();

        // Aggregate initialisation follows the member order: limit, raised limit, empty text.
        // Reordering the members would silently swap the two limits.
        SolverEntries s{N, QString::number(std::max(pressureMaxIter, 100)), QString()};
        // M counts even when steady, because a multi-gas case runs under PIMPLE either way.
        if (M || Ct || (E && !steady)) {
            s.diagonal(QStringLiteral("rho"));
            s.diagonal(QStringLiteral("rhoFinal"));
        }
        // The steady conjugate case has its own solver set: p_rgh goes to the FDIC entry rather
        // than GAMG, and h is driven to 1e-7.
        if (Cs) {
            s.pcg(QStringLiteral("rho"), N);
            s.fdic(QStringLiteral("p_rgh"));
            s.fdic(QStringLiteral("p_rghFinal"));
            s.bicg(QStringLiteral("U"), QStringLiteral("0.05"));
            s.bicg(QStringLiteral("UFinal"), QStringLiteral("0"));
            s.bicg7(QStringLiteral("h"));
            s.bicg7(QStringLiteral("hFinal"));
        } else {
            // The ordinary pressure solve may stop after a hundredfold reduction (0.01); the Final
            // one has to reach 1e-6 or the iteration limit.
            s.gamg(pressure, QStringLiteral("0.01"));
            s.gamg(pressure + QStringLiteral("Final"), QStringLiteral("0"));
            s.pair(QStringLiteral("U"));
            if (B)
                s.pair(QStringLiteral("T"));
            if (B || E)
                s.pair(QStringLiteral("h"));
        }
        if (heat_transfer && radiation) {
            // Model 2 uses the symmetric solver with the raised limit, while other non-zero models
            // get the usual relaxed and Final pair.
            if (radiation_model == 2) {
                s.pcg(QStringLiteral("G"), s.maxIter100);
                s.pcg(QStringLiteral("GFinal"), s.maxIter100);
            } else {
                s.pair(QStringLiteral("G"));
            }
        }
        if (M) {
            // A generic Yi entry comes before the entries by gas name, so a lookup by either name
            // finds its settings.
            s.pair(QStringLiteral("Yi"));
            for (const QString& name : species)
                s.pair(name);
        }
        if (flow_mode) {
            QStringList fields{QStringLiteral("k")};
            if (!dissipation.isEmpty())
                fields << dissipation;
            for (const QString& field : fields) {
                // The steady conjugate set uses relTol 0.05 for k and its partner, as it does for
                // U, instead of the 0.1 that pair() writes.
                if (Cs) {
                    s.bicg(field, QStringLiteral("0.05"));
                    s.bicg(field + QStringLiteral("Final"), QStringLiteral("0"));
                } else {
                    s.pair(field);
                }
            }
        }
        t += QStringLiteral("solvers\n{\n") + s.text + QStringLiteral("}\n\n");

        // This block carries no pressure reference and no corrector counts, unlike the one below.
        // Both leave their brace open, because the residual limits go inside it.
        if (Cs) {
            t += QStringLiteral("SIMPLE\n{\n    momentumPredictor true;\n"
                                "    nNonOrthogonalCorrectors 0;\n    frozenFlow      false;\n");
        } else {
            t += (M || !steady ? QStringLiteral("PIMPLE") : QStringLiteral("SIMPLE")) +
                 QStringLiteral("\n{\n");
            // The tests run in order: combustion_model 1 gives 3 outer correctors, any other
            // multi-gas case 1, and a transient single fluid 2. Each outer pass makes two pressure
            // corrections.
            if (!steady || M)
                t += QStringLiteral("    nOuterCorrectors         ") +
                     (combustion_model == 1 ? QStringLiteral("3")
                      : M                   ? QStringLiteral("1")
                                            : QStringLiteral("2")) +
                     QStringLiteral(";\n    nCorrectors              2;\n");
            t += QStringLiteral("    nNonOrthogonalCorrectors 1;\n");
            // Without a reference a case with no fixed-pressure boundary (mass flow in and out,
            // a closed cavity) cannot start. The pressure is absolute in the variable-density
            // solvers and kinematic (relative) in the others.
            if (!conjugate)
                t += QStringLiteral(
                         "    pRefCell                 0;\n    pRefValue                ") +
                     (E ? vrix::casefile::number(pRef) : QStringLiteral("0")) +
                     QStringLiteral(";\n");
            // Bounds the pressure by factors of 0.1 and 2 so that a poor early iterate cannot
            // drive the density to extreme values.
            if (steady && E && !B && !M)
                t += QStringLiteral("    pMinFactor               0.1;\n"
                                    "    pMaxFactor               2;\n");
        }

        const bool full = !steady || M;
        // Every limit below goes through this pointer, so the entries of one block cannot mix the
        // two forms.
        const auto residual = full ? fullResidual : shortResidual;
        // OpenFOAM's own loop controls look up residualControl. A steady case outside S, for
        // example one with rotatingRpm set, stores its limits under the other keyword, where those
        // controls do not read them.
        t += QStringLiteral("    ") +
             (!steady || S ? QStringLiteral("residualControl")
                           : QStringLiteral("vrixResidualControl")) +
             QStringLiteral("\n    {\n");
        // The quotes are part of the text: they make OpenFOAM treat the key as a pattern, so one
        // entry covers whichever of the three fields exist.
        const QString turbulenceGroup = QStringLiteral("\"(k|epsilon|omega)\"");
        if (Cs) {
            t += residual(QStringLiteral("p_rgh"), QStringLiteral("5e-4")) +
                 residual(QStringLiteral("U"), QStringLiteral("1e-4")) +
                 residual(QStringLiteral("h"), QStringLiteral("1e-6"));
            if (radiation)
                t += residual(QStringLiteral("G"), QStringLiteral("1e-6"));
            if (flow_mode)
                t += residual(turbulenceGroup, QStringLiteral("5e-4"));
        } else if (B) {
            const QString tol = Bg ? QStringLiteral("1e-2") : QStringLiteral("5e-4");
            t += residual(QStringLiteral("p_rgh"), tol) +
                 residual(QStringLiteral("U"), QStringLiteral("1e-4")) +
                 residual(QStringLiteral("T"), tol) + residual(QStringLiteral("h"), tol);
            if (radiation)
                t += residual(QStringLiteral("G"), QStringLiteral("1e-6"));
            if (flow_mode)
                t += residual(turbulenceGroup, QStringLiteral("1e-3"));
        } else {
            // Also reached by a transient conjugate case without flow_type, which is why the name
            // comes from the pressure variable and not from a literal "p".
            t += residual(pressure, QStringLiteral("5e-4")) +
                 residual(QStringLiteral("U"), QStringLiteral("1e-4"));
            if (E)
                t += residual(QStringLiteral("h"), QStringLiteral("5e-4"));
            if (radiation)
                t += residual(QStringLiteral("G"), QStringLiteral("1e-6"));
            for (const QString& name : species)
                t += residual(name, QStringLiteral("5e-4"));
            if (flow_mode) {
                t += residual(QStringLiteral("k"), QStringLiteral("5e-4"));
                if (!dissipation.isEmpty())
                    t += residual(dissipation, QStringLiteral("5e-4"));
            }
        }
        // Closes the residual block and the SIMPLE or PIMPLE block that was opened above.
        t += QStringLiteral("    }\n}\n\n");

        t += QStringLiteral("relaxationFactors\n{\n    fields\n    {\n");
        // With several gases the fields block stays empty and the equation factors below are 1, so
        // nothing is under-relaxed.
        if (!M) {
            if (Cs)
                t += relaxation(QStringLiteral("p_rgh"), QStringLiteral("0.3")) +
                     relaxation(QStringLiteral("rho"), QStringLiteral("1"));
            else if (B)
                t += relaxation(QStringLiteral("p_rgh"), QStringLiteral("0.1"));
            else
                t += relaxation(pressure, QStringLiteral("0.2"));
        }
        if (steady && E && !B && !M)
            t += relaxation(QStringLiteral("rho"), QStringLiteral("0.05"));
        t += QStringLiteral("    }\n    equations\n    {\n");
        // Prepared once and appended by the three branches that solve for energy with a single
        // fluid; an empty string adds nothing when there is no radiation.
        const QString g =
            radiation ? relaxation(QStringLiteral("G"), QStringLiteral("0.7")) : QString();
        if (M) {
            t += relaxation(QStringLiteral("U"), QStringLiteral("1")) +
                 relaxation(QStringLiteral("h"), QStringLiteral("1"));
            for (const QString& name : species)
                t += speciesRelaxation(name, QStringLiteral("1"));
        } else if (Cs) {
            t += relaxation(QStringLiteral("U"), QStringLiteral("0.2")) +
                 relaxation(QStringLiteral("h"), QStringLiteral("0.4")) + g;
        } else if (B) {
            t += relaxation(QStringLiteral("U"), QStringLiteral("0.3")) +
                 relaxation(QStringLiteral("T"), QStringLiteral("0.3")) +
                 relaxation(QStringLiteral("h"), QStringLiteral("0.3")) + g;
        } else if (E) {
            t += relaxation(QStringLiteral("U"), QStringLiteral("0.5")) +
                 relaxation(QStringLiteral("h"), QStringLiteral("0.7")) + g;
        } else {
            t += relaxation(QStringLiteral("U"), QStringLiteral("0.5"));
        }
        if (flow_mode) {
            // B also holds for a steady conjugate case with flow_type set, so k gets 0.3 there
            // although U took 0.2 from the Cs branch.
            const QString factor = M   ? QStringLiteral("1")
                                   : B ? QStringLiteral("0.3")
                                       : QStringLiteral("0.5");
            t += relaxation(QStringLiteral("k"), factor);
            if (!dissipation.isEmpty())
                t += relaxation(dissipation, factor);
        }
        t += QStringLiteral("    }\n}\n");
    }
    // The text is complete before this call, so the file is written from one string and not in
    // stages.
    vrix::casefile::write(casePath + QStringLiteral("/system"), QStringLiteral("fvSolution"), t,
                          QStringLiteral("ERR033"), QStringLiteral("Failed to write fvSolution."),
                          QStringLiteral("fvSolution file written: ") + casePath +
                              QStringLiteral("/system/fvSolution"));
}
