/*
 * Turns a physics configuration into the short texts, tooltips and flags that the Setup tab shows,
 * and supports the step after the configuration is edited. physicsSummary builds the whole result
 * from one configuration, leaving flow, heat and species to a helper each, and keeps no state
 * between calls. physicsChanged compares two configurations field by field.
 * mergeMixtureGasesIntoSpecies is the one function here that modifies its input: it writes mixture
 * gases over matching species entries and finds them through speciesKeyOfGas.
 */
#include "setup/stage/physicssummary.h"

#include "setup/model/materialmodels.h"

namespace {

SummaryLine flowLine(const setupConfig& c)
{
    // The initial texts are the fallback for a compressible flow without high speed. A true
    // flow_type means incompressible and is tested first, so a high_speed flag left set beside it
    // has no effect on the text.
    QString longCompressibility = QStringLiteral("Compressible, subsonic");
    QString shortCompressibility = QStringLiteral("Comp Sub");
    if (c.flow_type) {
        longCompressibility = QStringLiteral("Incompressible");
        shortCompressibility = QStringLiteral("Incomp");
    } else if (c.high_speed) {
        longCompressibility = QStringLiteral("Compressible, high speed");
        shortCompressibility = QStringLiteral("Comp Hi");
    }
    // k-eps is what remains for a turbulent flow whose model is neither 2 nor 3. A false flow_mode
    // gives Laminar whatever model is stored.
    QString longTurbulence = QStringLiteral("Turbulent, k-eps");
    QString shortTurbulence = QStringLiteral("k-eps");
    if (!c.flow_mode) {
        longTurbulence = shortTurbulence = QStringLiteral("Laminar");
    } else if (usesSstSas(c)) {
        longTurbulence = QStringLiteral("Turbulent, SST-SAS");
        shortTurbulence = QStringLiteral("SAS");
    } else if (c.model == 2) {
        longTurbulence = QStringLiteral("Turbulent, SST");
        shortTurbulence = QStringLiteral("SST");
    }
    // For example, flow_type false, high_speed true, flow_mode true and model 2 give "Comp Hi,
    // SST", with the long forms on two lines of the tooltip.
    return {QStringLiteral("%1, %2").arg(shortCompressibility, shortTurbulence),
            QStringLiteral("%1\n%2\nClick Edit to change the flow settings.")
                .arg(longCompressibility, longTurbulence)};
}

SummaryLine heatLine(const setupConfig& c)
{
    // Tested first so that a radiation model still stored while heat transfer is off does not show
    // up.
    if (!c.heat_transfer)
        return {QStringLiteral("Off"), QStringLiteral("Heat transfer is off.")};
    if (c.radiation_model == 1)
        return {QStringLiteral("On, S2S"),
                QStringLiteral("Heat transfer with surface-to-surface radiation.")};
    if (c.radiation_model == 2)
        return {QStringLiteral("On, P1"),
                QStringLiteral("Heat transfer with P1 participating-medium radiation.")};
    return {QStringLiteral("On"), QStringLiteral("Heat transfer is on; radiation is off.")};
}

// What the species' heat capacities and viscosities are, followed by a blank; empty while the
// species have no materials yet.
QString speciesPropertiesText(const setupConfig& c)
{
    // Only the exceptions are collected, that is, species whose heat capacity is not JANAF or
    // whose viscosity is not Sutherland; the sentences below are worded from how many there are.
    QStringList constantCp, constantViscosity;
    const QStringList species = mechanismSpecies(c.reaction_mechanism);
    for (const QString& name : species) {
        const auto m = c.combustion_materials.constFind(name);
        // One species without a material drops the whole text, because a summary over part of the
        // mechanism could claim "constant" or "JANAF" for a species nobody has looked at.
        if (m == c.combustion_materials.cend())
            return {};
        if (!isJanafThermo(*m))
            constantCp << name;
        if (!isSutherlandTransport(*m))
            constantViscosity << name;
    }
    // Without this exit, a mechanism with no species would leave both lists empty and be reported
    // as all JANAF and all Sutherland.
    if (species.isEmpty())
        return {};
    // No exceptions names the model alone, all species gives "constant", and a mix lists the
    // exceptions. If N2 alone has a constant heat capacity, the result is "Heat capacities:
    // constant for N2, JANAF for the others."
    const auto part = [&](const QStringList& constant, const QString& what, const QString& model) {
        if (constant.isEmpty())
            return QStringLiteral("%1: %2.").arg(what, model);
        if (constant.size() == species.size())
            return QStringLiteral("%1: constant.").arg(what);
        return QStringLiteral("%1: constant for %2, %3 for the others.")
            .arg(what, constant.join(QStringLiteral(", ")), model);
    };
    return part(constantCp, QStringLiteral("Heat capacities"), QStringLiteral("JANAF")) +
           QLatin1Char(' ') +
           part(constantViscosity, QStringLiteral("Viscosity"), QStringLiteral("Sutherland")) +
           QLatin1Char(' ');
}

SummaryLine speciesLine(const setupConfig& c)
{
    // Combustion is tested before the mixture flag, so a configuration with both set is described
    // as reacting.
    if (c.combustion_model == 1) {
        // A mechanism other than methane-air is shown under its stored identifier.
        const QString mechanism = c.reaction_mechanism == QLatin1String("methane-air")
                                      ? QStringLiteral("Methane-Air")
                                      : c.reaction_mechanism;
        const QString closure = c.flow_mode ? QStringLiteral("Eddy Dissipation (EDM)")
                                            : QStringLiteral("Laminar finite-rate");
        // The properties text brings its own trailing blank or is empty, so the last sentence can
        // follow directly in either case.
        return {c.flow_mode ? QStringLiteral("EDM") : QStringLiteral("Finite-rate"),
                QStringLiteral("Combustion: species transport\nReaction mechanism: %1\n"
                               "Closure: %2\n")
                        .arg(mechanism, closure) +
                    speciesPropertiesText(c) + QStringLiteral("Ignition is unavailable.")};
    }
    if (c.mixture)
        return {QStringLiteral("Gas mixture"),
                QStringLiteral("Non-reacting gas mixture. Component materials are selected "
                               "under Domains.")};
    return {QStringLiteral("Off"), QStringLiteral("Species transport and combustion are off.")};
}

}  // namespace

bool usesSstSas(const setupConfig& config)
{
    // The flow_mode test matters because model can still hold 3 while the flow is laminar, and
    // such a case must stay free to run steady.
    return config.flow_mode && config.model == 3;
}

PhysicsSummary physicsSummary(const setupConfig& c)
{
    PhysicsSummary s;
    s.steadyAllowed = !usesSstSas(c);
    // The SST-SAS reason outranks the VOF hint, since it explains why steady is not allowed at
    // all. In other cases the tooltip stays empty.
    if (usesSstSas(c))
        s.steadyToolTip = QStringLiteral("SST-SAS requires physical transient flow.");
    else if (c.vof)
        s.steadyToolTip = QStringLiteral(
            "Seek a stationary interface using local time stepping. Runs the specified number "
            "of iterations; check that both the flow and interface have settled.");
    s.flow = flowLine(c);
    s.heat = heatLine(c);
    s.species = speciesLine(c);
    // An ignition flag stored while combustion is off does not count as checked.
    s.ignitionChecked = c.combustion_model == 1 && c.ignition.enabled;
    s.ignitionText =
        c.ignition.enabled ? QStringLiteral("Disable ignition") : QStringLiteral("Enable ignition");
    s.phaseButtonToolTip =
        c.vof ? QStringLiteral("Patch the initial fluid phases in the selected domain.")
              : QStringLiteral("Enable Volume of Fluid (VOF) to configure the initial phase "
                               "distribution.");
    s.phase = c.vof ? SummaryLine{QStringLiteral("VOF"),
                                  QStringLiteral("Volume of Fluid. Select the two phase materials "
                                                 "under Domains.")}
                    : SummaryLine{QStringLiteral("Single phase"),
                                  QStringLiteral("Single-phase flow. Click Edit to configure "
                                                 "multiphase flow.")};
    s.acoustics.text = c.acoustic_model == 1 ? QStringLiteral("Proudman") : QStringLiteral("Off");
    s.acoustics.toolTip = c.flow_mode ? QStringLiteral("Proudman broadband acoustic source power "
                                                       "density. Click Edit to configure "
                                                       "acoustics.")
                                      : QStringLiteral("Proudman acoustics requires turbulent "
                                                       "flow.");
    return s;
}

bool physicsChanged(const setupConfig& a, const setupConfig& b)
{
    // A field left out of this list does not count as a change, so a new physics option has to be
    // added here as well. The sound speed is compared exactly, without a tolerance.
    return a.flow_mode != b.flow_mode || a.model != b.model || a.flow_type != b.flow_type ||
           a.high_speed != b.high_speed || a.heat_transfer != b.heat_transfer ||
           a.radiation_model != b.radiation_model || a.mixture != b.mixture || a.vof != b.vof ||
           a.acoustic_model != b.acoustic_model || a.combustion_model != b.combustion_model ||
           a.reaction_mechanism != b.reaction_mechanism ||
           a.acoustic_sound_speed != b.acoustic_sound_speed;
}

QString speciesKeyOfGas(const QString& gasName)
{
    // The special name is matched with its exact letter case, while other names are only
    // upper-cased, so "ch4" finds the entry "CH4".
    return gasName == QLatin1String("Water-vapour") ? QStringLiteral("H2O") : gasName.toUpper();
}

void mergeMixtureGasesIntoSpecies(setupSpeciesMaterials& species, const setupMaterial& gas1,
                                  const setupMaterial& gas2)
{
    // The gases are handled in order, so if both lead to the same key the second is merged over
    // the result of the first and its properties prevail.
    for (const setupMaterial* gas : {&gas1, &gas2}) {
        const QString key = speciesKeyOfGas(gas->name);
        const auto entry = species.find(key);
        // Only species that the mechanism already has are updated; a mixture gas never adds an
        // entry.
        if (entry == species.end())
            continue;
        // Work starts from a copy of the gas, and the entry is replaced as a whole at the end.
        // Whatever the entry should keep must therefore be carried into the copy before that.
        setupMaterial merged = *gas;
        if (!merged.formationEnthalpy)
            merged.formationEnthalpy = entry->formationEnthalpy;
        // The gas keeps its own properties, but a species burns with the temperature-dependent
        // heat capacity and viscosity it starts with: a constant Cp chosen for mixing without
        // reaction would put the flame hundreds of kelvin too hot.
        if (isJanafThermo(*entry) && isSutherlandTransport(*entry)) {
            // Both models are taken over together, and only if the entry has both. The coefficient
            // checks that follow then make sure the copy has data to go with them.
            merged.transportModel = entry->transportModel;
            merged.thermoModel = entry->thermoModel;
            // As and Ts are replaced as a pair, because coefficients from two different fits do
            // not describe one viscosity curve.
            if (!sutherlandCoefficientsValid(merged)) {
                merged.As = entry->As;
                merged.Ts = entry->Ts;
            }
            // The temperature limits and both coefficient sets form one fit and move together with
            // the molecular weight. A gas with valid Sutherland data but no valid JANAF data thus
            // keeps its own As and Ts and takes only this block from the entry.
            if (!janafCoefficientsValid(merged)) {
                merged.molecularWeight = entry->molecularWeight;
                merged.Tlow = entry->Tlow;
                merged.Tcommon = entry->Tcommon;
                merged.Thigh = entry->Thigh;
                merged.lowCpCoeffs = entry->lowCpCoeffs;
                merged.highCpCoeffs = entry->highCpCoeffs;
            }
        }
        *entry = merged;
    }
}
