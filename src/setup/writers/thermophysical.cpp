/*
 * Builds the OpenFOAM dictionaries that describe the gas of a case, either one fluid or a mixture
 * that may burn methane. Setup::writeThermophysicalProperties chooses the branch: a mixture gets
 * thermophysicalProperties plus four companion files in constant, while a single fluid gets one
 * file or none. The anonymous helpers return whole file texts, and the exported functions return
 * only inner entries, so other writers can embed them. Two flags derived from combustion_model and
 * flow_mode, edm and laminarCombustion, go through the mixture helpers and keep their choices of
 * model, chemistry solver and reaction consistent with each other.
 */
#include "setup/writers/thermophysical.h"

#include "base/logger.h"
#include "setup/model/materialmodels.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <QDir>

#include <cmath>

using vrix::casefile::number;

namespace {

// Material data are written with 16 digits so that polynomial coefficients, whose large terms
// partly cancel, lose next to nothing on the way through text.
QString n16(double value)
{
    return number(value, 16);
}

// The order of gases matters here: entry 0 is written as the fuel, and entry 1 can become the
// inert species. The transport and thermo names picked here decide which keywords the solver
// expects in every species block of thermo.compressibleGas, so both files must be built from the
// same janaf flag.
QString mixtureThermophysicalText(const Setup& s, const QStringList& gases, bool edm,
                                  const QString& transport, bool janaf)
{
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                       QStringLiteral("thermophysicalProperties"));
    t += QStringLiteral("thermoType\n{\n    type            heRhoThermo;\n");
    t += QStringLiteral("    mixture         ") +
         (edm ? QStringLiteral("singleStepReactingMixture") : QStringLiteral("reactingMixture")) +
         QStringLiteral(";\n");
    t += QStringLiteral("    transport       ") + transport + QStringLiteral(";\n");
    t += QStringLiteral("    thermo          ") +
         (janaf ? QStringLiteral("janaf") : QStringLiteral("hConst")) + QStringLiteral(";\n");
    t += QStringLiteral("    energy          sensibleEnthalpy;\n"
                        "    equationOfState perfectGas;\n    specie          specie;\n}\n\n");
    // With combustion the inert gas is fixed to N2; otherwise the second gas takes the role.
    // QStringList::value gives an empty string instead of asserting when the list is too short.
    const QString inert = s.combustion_model == 1 ? QStringLiteral("N2") : gases.value(1);
    t += QStringLiteral("inertSpecie ") + inert + QStringLiteral(";\n\n");
    t += QStringLiteral("fuel        ") + gases.value(0) + QStringLiteral(";\n\n");
    t += QStringLiteral("chemistryReader foamChemistryReader;\n\n");
    // The solver resolves <constant> in the case it runs, so the copied case reads its own files.
    t += QStringLiteral("foamChemistryFile \"<constant>/reactions\";\n\n");
    t += QStringLiteral("foamChemistryThermoFile \"<constant>/thermo.compressibleGas\";\n");
    return t;
}

// The caller sets edm only when combustion is on, so EDM never appears together with "active off".
// Without combustion the file still names the laminar model, but switched off.
QString combustionText(bool active, bool edm)
{
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                       QStringLiteral("combustionProperties"));
    t += QStringLiteral("combustionModel  ") +
         (edm ? QStringLiteral("EDM") : QStringLiteral("laminar")) + QStringLiteral(";\n\n");
    t += QStringLiteral("active          ") +
         (active ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(";\n");
    // The coefficients block must be named after the chosen model, because OpenFOAM looks it up as
    // the model name followed by Coeffs.
    if (edm)
        t += QStringLiteral("EDMCoeffs\n{\n    semiImplicit no;\n    Cd 1;\n    CEDC 1;\n}\n");
    else
        t += QStringLiteral("laminarCoeffs {}\n");
    return t;
}

// Finite-rate chemistry is integrated only for laminar combustion. With EDM the reaction rate
// comes from turbulent mixing, so the chemistry solver is noChemistrySolver and chemistry is off,
// just as in a mixture that does not burn.
QString chemistryText(bool laminarCombustion)
{
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                       QStringLiteral("chemistryProperties"));
    t += QStringLiteral("chemistryType\n{\n    solver            ") +
         (laminarCombustion ? QStringLiteral("EulerImplicit")
                            : QStringLiteral("noChemistrySolver")) +
         QStringLiteral(";\n}\n\n");
    t += QStringLiteral("chemistry       ") +
         (laminarCombustion ? QStringLiteral("on") : QStringLiteral("off")) +
         QStringLiteral(";\n\n");
    t += QStringLiteral("initialChemicalTimeStep 1e-07;\n");
    t += QStringLiteral("EulerImplicitCoeffs { cTauChem 1; equilibriumRateLimiter off; }\n");
    return t;
}

// The species list follows gases, but the equations are literal text. When a reaction is written,
// the mixture must therefore contain CH4, O2, CO2 and H2O under exactly these names, and N2 as
// well for EDM. With both flags false the reactions block stays empty and the gases only mix.
QString reactionsText(const QStringList& gases, bool edm, bool laminarCombustion)
{
    QString t = QStringLiteral("species\n(\n");
    for (const QString& name : gases)
        t += QStringLiteral("    ") + name + QLatin1Char('\n');
    t += QStringLiteral(");\n\nreactions\n{\n");
    // The infinite-rate form has no Arrhenius coefficients. It carries N2 unchanged on both sides,
    // whereas the Arrhenius form leaves it out because it takes no part in the reaction.
    if (edm)
        t += QStringLiteral("    methaneReaction\n    {\n"
                            "        type irreversibleinfiniteReaction;\n"
                            "        reaction \"CH4 + 2O2 + 7.52N2 = CO2 + 2H2O + 7.52N2\";\n"
                            "    }\n");
    else if (laminarCombustion)
        t += QStringLiteral("    methaneReaction\n    {\n"
                            "        type irreversibleArrheniusReaction;\n"
                            "        reaction \"CH4 + 2O2 = CO2 + 2H2O\";\n"
                            "        A 5.2e16;\n        beta 0;\n        Ta 14906;\n    }\n");
    t += QStringLiteral("}\n");
    return t;
}

// High-speed flow selects the compressibility-based hePsiThermo with internal energy, other flow
// the density-based heRhoThermo with enthalpy. The two choices belong together and both follow
// highSpeed.
QString singleSpeciesText(const setupMaterial& m, bool highSpeed)
{
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                       QStringLiteral("thermophysicalProperties"));
    t += QStringLiteral("thermoType\n{\n    type            ") +
         (highSpeed ? QStringLiteral("hePsiThermo") : QStringLiteral("heRhoThermo")) +
         QStringLiteral(";\n    mixture         pureMixture;\n");
    t += QStringLiteral("    transport       ") + m.transportModel + QStringLiteral(";\n");
    t += QStringLiteral("    thermo          ") + m.thermoModel + QStringLiteral(";\n");
    t += QStringLiteral("    equationOfState perfectGas;\n    specie          specie;\n");
    t += QStringLiteral("    energy          ") +
         (highSpeed ? QStringLiteral("sensibleInternalEnergy")
                    : QStringLiteral("sensibleEnthalpy")) +
         QStringLiteral(";\n}\n\n");
    // The perfect gas law divides the universal gas constant by this weight, so a missing or
    // non-positive value is replaced by that of air.
    t += QStringLiteral("mixture\n{\n    specie\n    {\n        molWeight   ") +
         number(m.molecularWeight > 0 ? m.molecularWeight : 28.96) + QStringLiteral(";\n    }\n");
    // Passing false lets the material decide between polynomials and a constant Cp. The entries
    // have to fit the thermoModel name already written in thermoType, since the solver looks for
    // that model's keywords.
    t += QStringLiteral("    thermodynamics\n    {\n") + thermodynamicsEntryText(m, false) +
         QStringLiteral("    }\n");
    t += QStringLiteral("    transport\n    {\n") + transportEntryText(m) +
         QStringLiteral("    }\n}\n\n");
    return t;
}

}  // namespace

QString formatNumberList(const std::array<double, 7>& values)
{
    QStringList parts;
    for (double v : values)
        parts << n16(v);
    return QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString thermodynamicsEntryText(const setupMaterial& m, bool forceJanaf)
{
    // A material without a formation enthalpy counts as 0, which leaves only sensible heat.
    const double Hf = m.formationEnthalpy.value_or(0.0);
    if (!forceJanaf && !isJanafThermo(m)) {
        return QStringLiteral("        Cp ") + n16(m.specificHeat) + QStringLiteral(";\n") +
               QStringLiteral("        Hf ") + n16(Hf) + QStringLiteral(";\n");
    }
    // The janaf model switches from the low to the high coefficient set at Tcommon, so the three
    // temperatures and both lists must come from the same JanafSets.
    const JanafSets sets = caseJanafSets(m);
    return QStringLiteral("        Tlow ") + n16(sets.Tlow) + QStringLiteral(";\n") +
           QStringLiteral("        Thigh ") + n16(sets.Thigh) + QStringLiteral(";\n") +
           QStringLiteral("        Tcommon ") + n16(sets.Tcommon) + QStringLiteral(";\n") +
           QStringLiteral("        lowCpCoeffs ") + formatNumberList(sets.low) +
           QStringLiteral(";\n") + QStringLiteral("        highCpCoeffs ") +
           formatNumberList(sets.high) + QStringLiteral(";\n");
}

QString transportEntryText(const setupMaterial& m)
{
    if (isSutherlandTransport(m))
        return QStringLiteral("        As          ") + n16(m.As) + QStringLiteral(";\n") +
               QStringLiteral("        Ts          ") + n16(m.Ts) + QStringLiteral(";\n");
    // The material stores kinematic viscosity, while the dictionary wants the dynamic one. With a
    // density of 1.225 and a viscosity of 1.5e-5, mu is 1.8375e-5; a specific heat of 1006.43 and
    // a conductivity of 0.0242 then give Pr of about 0.764. The values are used as they stand, so
    // the conductivity must not be zero.
    const double mu = m.viscosity * m.density;
    return QStringLiteral("        mu          ") + n16(mu) + QStringLiteral(";\n") +
           QStringLiteral("        Pr          ") +
           n16(mu * m.specificHeat / m.thermalConductivity) + QStringLiteral(";\n");
}

// The janaf flag must be the one given to mixtureThermophysicalText, because one thermoType
// governs all species of the mixture.
QString gasThermoEntryText(const Setup& setup, const QString& gas, bool janaf)
{
    setupMaterial m;
    if (!setup.materialForSpecies(gas, m))
        return {};
    // The test also sends NaN to the fallback, because any comparison with NaN is false.
    const auto positive = [](double v, double fallback) {
        return v > 0 ? v : fallback;
    };
    const double rho = positive(m.density, 1.225);
    const double nu = positive(m.viscosity, 1.5e-5);
    const double mu = rho * nu;
    const double cp = positive(m.specificHeat, 1006.43);
    const double W = positive(m.molecularWeight, 28.966);
    const double k = positive(m.thermalConductivity, 0.0242);
    const double Pr = mu > 0 && cp > 0 ? cp * mu / k : 0.7;
    const double Hf = m.formationEnthalpy.value_or(0.0);
    // Of the values prepared above only W is used in this branch. The shared entry functions read
    // the material itself, and forcing JANAF gives even a constant-Cp gas the polynomials that the
    // mixture's thermoType demands.
    if (janaf) {
        return QStringLiteral("    specie { molWeight ") + n16(W) + QStringLiteral("; }\n") +
               QStringLiteral("    thermodynamics\n    {\n") + thermodynamicsEntryText(m, true) +
               QStringLiteral("    }\n    transport\n    {\n") + transportEntryText(m) +
               QStringLiteral("    }\n");
    }
    // Keywords are padded to 16 characters so the values line up, and numbers use the default
    // precision of number instead of 16 digits.
    const auto line = [](const QString& keyword, double value) {
        return QStringLiteral("        ") + keyword.leftJustified(16) + number(value) +
               QStringLiteral(";\n");
    };
    return QStringLiteral("    specie\n    {\n") + line(QStringLiteral("molWeight"), W) +
           QStringLiteral("    }\n    thermodynamics\n    {\n") + line(QStringLiteral("Cp"), cp) +
           line(QStringLiteral("Hf"), Hf) + QStringLiteral("    }\n    transport\n    {\n") +
           line(QStringLiteral("mu"), mu) + line(QStringLiteral("Pr"), Pr) +
           QStringLiteral("    }\n");
}

// The directory is created first, so it exists even when a later test returns without writing. The
// mixture case is decided before flow_type is looked at, so flow_type has no influence on it.
void Setup::writeThermophysicalProperties()
{
    const QString constant = casePath + QStringLiteral("/constant");
    QDir().mkpath(constant);
    const QString path = constant + QStringLiteral("/thermophysicalProperties");
    const QString code = QStringLiteral("SET_TP");
    const QString failure = QStringLiteral("Failed to write constant/thermophysicalProperties.");

    if (hasMultipleSpecies()) {
        const QStringList gases = mixtureSpecies();
        const QString transport = mixtureTransportModel();
        // An empty model name means the gases disagree. A single thermoType cannot describe them,
        // so no file is written.
        if (transport.isEmpty()) {
            Logger::instance().log(
                2, code,
                tr("All gas mixture components must use the same viscosity temperature model."));
            return;
        }
        // With combustion_model 1, flow_mode decides the route: set, it gives EDM with the
        // infinite-rate reaction; clear, it gives laminar combustion with EulerImplicit and the
        // Arrhenius reaction. For other values of combustion_model both flags are false and
        // nothing reacts.
        const bool edm = combustion_model == 1 && flow_mode;
        const bool laminarCombustion = combustion_model == 1 && !edm;
        // Sutherland transport is paired with janaf for the whole mixture, any other transport
        // with hConst.
        const bool janaf = transport == QStringLiteral("sutherland");
        // The main dictionary goes first, and a failure ends the method so that no companion files
        // are left behind without it.
        if (!vrix::casefile::write(constant, QStringLiteral("thermophysicalProperties"),
                                   mixtureThermophysicalText(*this, gases, edm, transport, janaf),
                                   code, failure, QString()))
            return;
        // The companions are not reported one by one: the solver names a missing one.
        const auto companion = [&](const QString& name, const QString& text) {
            vrix::casefile::write(constant, name, text, QString(), QString(), QString());
        };
        companion(QStringLiteral("combustionProperties"),
                  combustionText(combustion_model == 1, edm));
        companion(QStringLiteral("chemistryProperties"), chemistryText(laminarCombustion));
        companion(QStringLiteral("reactions"), reactionsText(gases, edm, laminarCombustion));
        QString thermo = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                                QStringLiteral("thermo.compressibleGas"));
        // Each block is keyed by the same name that reactionsText lists under species, which is
        // how the solver finds a gas's data.
        for (const QString& name : gases)
            thermo += name + QStringLiteral("\n{\n") + gasThermoEntryText(*this, name, janaf) +
                      QStringLiteral("}\n\n");
        companion(QStringLiteral("thermo.compressibleGas"), thermo);
        Logger::instance().log(
            0, QString(), QStringLiteral("reacting mixture thermophysical files written: ") + path);
        return;
    }
    // A single fluid with flow_type set gets no thermophysicalProperties at all.
    if (flow_type)
        return;
    vrix::casefile::write(constant, QStringLiteral("thermophysicalProperties"),
                          singleSpeciesText(fluidMaterial, high_speed), code, failure,
                          QStringLiteral("thermophysicalProperties written: ") + path);
}
