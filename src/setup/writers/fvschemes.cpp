/*
 * Builds the whole of system/fvSchemes in one string from the Setup's flags and writes it at the
 * end. The flags are first reduced to a few cases, and the sections are then appended in turn,
 * each picking its entries by those cases. The sections depend on each other: a linearUpwind or
 * LUST convection scheme names a gradient that gradSchemes has to supply, so a field added to one
 * usually needs its line in the other.
 */
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

void Setup::writeFvSchemes()
{
    const bool reacting = hasMultipleSpecies();
    const bool sb = heat_transfer && steady && flow_type;  // steady buoyant incompressible
    const bool boussinesq = flow_type && heat_transfer && !reacting;
    const bool compressible = !flow_type;
    // The name of the energy variable, used for both its gradient and its convection term so that
    // the two entries agree.
    const QString E = high_speed ? QStringLiteral("e") : QStringLiteral("h");
    const bool turbulent = flow_mode;
    const bool epsilon = turbulent && model == 1;
    const bool omega = turbulent && (model == 2 || model == 3);
    const bool oneStep = combustion_model == 1;

    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system"),
                                       QStringLiteral("fvSchemes"));
    t += QStringLiteral("ddtSchemes\n{\n    default     ");
    // Reacting and high-speed runs march through pseudo-time even when steady, with the time step
    // controlDict gives them, so they keep a real time derivative.
    t += steady && !reacting && !high_speed ? QStringLiteral("steadyState")
                                            : QStringLiteral("Euler");
    t += QStringLiteral(";\n}\n\n");

    // The gradients the linear-upwind convection extrapolates with are limited to the values
    // around each cell in every case: unlimited, the steady buoyant solver cycles through the
    // same handful of states for good instead of converging.
    const QString grad = QStringLiteral("cellLimited Gauss linear 1;\n");
    t += QStringLiteral("gradSchemes\n{\n    default     Gauss linear;\n");
    t += QStringLiteral("    grad(U)     ") + grad;
    if (turbulent)
        t += QStringLiteral("    grad(k)     ") + grad;
    if (epsilon)
        t += QStringLiteral("    grad(epsilon) ") + grad;
    if (omega)
        t += QStringLiteral("    grad(omega)   ") + grad;
    if (compressible)
        t +=
            QStringLiteral("    grad(") + E + QStringLiteral(")     cellLimited Gauss linear 1;\n");
    else if (heat_transfer)
        // The conjugate solvers carry h in the fluid regions that copy this file.
        t += QStringLiteral("    grad(T)     ") + grad + QStringLiteral("    grad(h)     ") + grad;
    t += QStringLiteral("}\n\n");

    // The padding is also the separator: a term of 36 characters or more would run into its
    // scheme. The longest one passed here, div((phi|interpolate(rho)),p), has 29.
    const auto div = [](const QString& term, const QString& scheme) {
        return QStringLiteral("    ") + term.leftJustified(36) + scheme + QStringLiteral(";\n");
    };
    // Convection is second order throughout: first-order upwind diffuses as if the flow ran at
    // a lower Reynolds or Rayleigh number (a laminar cylinder's drag about a tenth high).
    // Linear-upwind over the limited gradients rather than a limiter on the face values: a
    // limiter that switches from one iteration to the next holds a steady run's temperature and
    // energy residuals above their targets for good. The Solution stage's "Conservative" preset
    // turns every term back to upwind when a run needs it.
    const auto secondOrder = [](const QString& field) {
        return QStringLiteral("bounded Gauss linearUpwind grad(") + field + QLatin1Char(')');
    };
    t += QStringLiteral("divSchemes\n{\n");
    // With no default, a solver stops at the first convection term it cannot find here instead of
    // quietly using some scheme, so each equation a case solves needs its own entry below.
    t += div(QStringLiteral("default"), QStringLiteral("none"));
    const QString phiU = QStringLiteral("div(phi,U)");
    // The order decides: high speed wins over model 3, and model 3 over reacting. LUST is a fixed
    // blend of three quarters linear and one quarter linearUpwind, which is why it too names
    // grad(U).
    if (high_speed)
        t += div(phiU, QStringLiteral("Gauss limitedLinearV 1"));
    else if (turbulent && model == 3)
        t += div(phiU, QStringLiteral("Gauss LUST grad(U)"));
    else if (reacting)
        t += div(phiU, oneStep ? QStringLiteral("Gauss linearUpwind grad(U)")
                               : QStringLiteral("Gauss LUST grad(U)"));
    else
        t += div(phiU, QStringLiteral("bounded Gauss linearUpwind grad(U)"));

    if (reacting) {
        t += div(QStringLiteral("div(phi,K)"), QStringLiteral("Gauss linear"));
        // The species and the enthalpy are convected together as one set with a shared limiter, so
        // that the mass fractions stay consistent with each other. Each species of the mixture
        // therefore needs its line in this list; limitedLinear01 also holds its value between 0
        // and 1.
        t += QStringLiteral("    div(phi,Yi_h)                       Gauss multivariateSelection\n"
                            "    {\n");
        for (const QString& species : mixtureSpecies())
            t += QStringLiteral("        ") + species +
                 QStringLiteral("          limitedLinear01 1;\n");
        t += QStringLiteral("        h               limitedLinear 1;\n    };\n");
        t += div(QStringLiteral("div(Ji,Ii_h)"), QStringLiteral("Gauss upwind"));
    } else if (boussinesq) {
        t += div(QStringLiteral("div(phi,T)"), secondOrder(QStringLiteral("T")));
        // K has no gradient entry of its own, so the scheme names the default one.
        t +=
            div(QStringLiteral("div(phi,K)"), QStringLiteral("bounded Gauss linearUpwind default"));
        t += div(QStringLiteral("div(phi,h)"), secondOrder(QStringLiteral("h")));
        t += div(QStringLiteral("div(phid,p)"), QStringLiteral("bounded Gauss upwind"));
    } else if (compressible && high_speed) {
        t += div(QStringLiteral("div(phi,") + E + QLatin1Char(')'),
                 QStringLiteral("Gauss limitedLinear 1"));
        t += div(QStringLiteral("div(phi,K)"), QStringLiteral("Gauss limitedLinear 1"));
        t += div(QStringLiteral("div(phiv,p)"), QStringLiteral("Gauss limitedLinear 1"));
        t += div(QStringLiteral("div(phid,p)"), QStringLiteral("Gauss limitedLinear 1"));
    } else if (compressible) {
        t += div(QStringLiteral("div(phi,") + E + QLatin1Char(')'), secondOrder(E));
        t += div(QStringLiteral("div(phi,K)"), QStringLiteral("bounded Gauss linearUpwind default"));
        t += div(QStringLiteral("div(phid,p)"), QStringLiteral("Gauss upwind"));
        t += div(QStringLiteral("div((phi|interpolate(rho)),p)"),
                 QStringLiteral("bounded Gauss upwind"));
    }

    if (turbulent) {
        // High-speed and reacting cases leave out "bounded" here, as their U entry does, since it
        // drops the part of the convection that comes from a flux not yet in balance. They name no
        // gradient either.
        const auto transport = [&](const QString& field) {
            const QString term = QStringLiteral("div(phi,") + field + QLatin1Char(')');
            if (high_speed || reacting)
                return div(term, QStringLiteral("Gauss limitedLinear 1"));
            return div(term, secondOrder(field));
        };
        t += transport(QStringLiteral("k"));
        if (epsilon)
            t += transport(QStringLiteral("epsilon"));
        if (omega)
            t += transport(QStringLiteral("omega"));
    }

    // The same viscous stress term goes by a different name depending on how a solver writes its
    // viscosity, and the lookup is by that exact name. A flow_type case without heat transfer
    // lists nuEff alone, a transient one with it adds rho*nuEff, and a steady one with it lists
    // all three.
    const QString nuEff =
        QStringLiteral("    div((nuEff*dev2(T(grad(U)))))        Gauss linear;\n");
    const QString muEff =
        QStringLiteral("    div((muEff*dev2(T(grad(U)))))         Gauss linear;\n");
    const QString rhoNuEff =
        QStringLiteral("    div(((rho*nuEff)*dev2(T(grad(U)))))  Gauss linear;\n");
    if (compressible)
        t += rhoNuEff;
    else if (sb)
        t += nuEff + muEff + rhoNuEff;
    else
        t += nuEff + (heat_transfer ? rhoNuEff : QString());
    t += QStringLiteral("}\n\n");

    t += QStringLiteral("laplacianSchemes\n{\n    default     ");
    // The number caps the non-orthogonal correction against the orthogonal part at c / (1 - c):
    // 0.5 allows a correction as large as that part, 0.333 about half of it. A lower cap is
    // steadier on skewed cells but less accurate there.
    t += high_speed ? QStringLiteral("Gauss linear limited corrected 0.5")
         : sb       ? QStringLiteral("Gauss linear limited 0.333")
                    : QStringLiteral("Gauss linear corrected");
    t += QStringLiteral(";\n}\n\n");
    t += QStringLiteral("interpolationSchemes\n{\n    default     linear;\n}\n\n");
    t += QStringLiteral("snGradSchemes\n{\n    default     ");
    // The buoyant steady case takes the same cap as in its laplacian.
    t += sb ? QStringLiteral("limited 0.333") : QStringLiteral("corrected");
    t += QStringLiteral(";\n}\n\n");
    // Lists the pressure fields whose face fluxes are taken from the solved equation to correct
    // phi.
    if (sb)
        t += QStringLiteral("fluxRequired\n{\n    default     no;\n    pCorr       ;\n"
                            "    p_rgh       ;\n}\n\n");
    // Turbulence models that need the distance to the nearest wall look up its method here; a
    // laminar case gets no entry.
    if (turbulent)
        t += QStringLiteral("wallDist\n{\n    method      meshWave;\n}\n");

    // ERR033 is also the code writeControlDict passes, so only the message tells which of the two
    // files failed.
    vrix::casefile::write(casePath + QStringLiteral("/system"), QStringLiteral("fvSchemes"), t,
                          QStringLiteral("ERR033"), QStringLiteral("Failed to write fvSchemes."),
                          QStringLiteral("\u2705 fvSchemes written: ") + casePath +
                              QStringLiteral("/system/fvSchemes"));
}
