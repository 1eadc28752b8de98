/*
 * Estimates how hot complete methane combustion of a case's gases gets, and warns when constant
 * heat capacities distort that figure. Inlets and the initial fill become streams, and each stream
 * is reduced to mass fractions and enthalpy per kilogram. The streams and the pairwise blends that
 * use up both methane and oxygen are then burnt, and the hottest result is kept. The warning does
 * this twice with the same streams, once with the case's materials and once with the default ones.
 * NaN stands for "no answer" along the whole path and ends in an empty warning.
 */
#include "setup/model/flametemperature.h"

#include "setup/model/gasmixture.h"
#include "setup/model/materialmodels.h"
#include "setup/model/setup.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// These four names are keys into the enthalpy table and the fraction maps, so they must match the
// spelling used there; addSpeciesFraction also writes its keys in upper case.
const QString kFuel = QStringLiteral("CH4");
const QString kOxygen = QStringLiteral("O2");
const QString kCarbonDioxide = QStringLiteral("CO2");
const QString kWater = QStringLiteral("H2O");

// One species' enthalpy as the case gives it.
struct SpeciesEnthalpy {
    JanafSets sets;
    double molecularWeight = 0.0;

    double at(double temperature) const
    {
        return janafEnthalpy(sets, molecularWeight, temperature);
    }
};

using EnthalpyTable = QMap<QString, SpeciesEnthalpy>;

// A stream reduced to what mixing and burning need: its mass fractions and its enthalpy per
// kilogram (formation enthalpy included).
struct Mixture {
    setupMassFractions fractions;
    double enthalpy = 0.0;
};

// Sums mass fraction times enthalpy at the stream's own temperature. A species with zero fraction
// is skipped before the table lookup, so it needs no material, while a nonzero one without a table
// entry fails the whole stream. The fractions are taken as given and not scaled to sum to 1.
std::optional<Mixture> mixtureOf(const ReactingStream& stream, const EnthalpyTable& table)
{
    Mixture mixture;
    for (auto it = stream.fractions.cbegin(); it != stream.fractions.cend(); ++it) {
        if (!std::isfinite(it.value()))
            return std::nullopt;
        if (it.value() == 0.0)
            continue;
        const auto species = table.constFind(it.key());
        if (species == table.cend())
            return std::nullopt;
        mixture.fractions.insert(it.key(), it.value());
        mixture.enthalpy += it.value() * species->at(stream.temperature);
    }
    if (mixture.fractions.isEmpty() || !std::isfinite(mixture.enthalpy))
        return std::nullopt;
    return mixture;
}

// z of the first mixture with 1 - z of the second.
Mixture blend(const Mixture& a, const Mixture& b, double z)
{
    // Both inputs are per kilogram, so fractions and enthalpy mix linearly. A species found in
    // just one of the two starts from zero in the result and still gets its share.
    Mixture m;
    for (auto it = a.fractions.cbegin(); it != a.fractions.cend(); ++it)
        m.fractions[it.key()] += z * it.value();
    for (auto it = b.fractions.cbegin(); it != b.fractions.cend(); ++it)
        m.fractions[it.key()] += (1.0 - z) * it.value();
    m.enthalpy = z * a.enthalpy + (1.0 - z) * b.enthalpy;
    return m;
}

// A species missing from the table gives 0, and callers divide by this value.
// completeCombustionTemperature therefore checks that the four reaction species are present before
// it mixes or burns anything.
double weight(const EnthalpyTable& table, const QString& species)
{
    return table.value(species).molecularWeight;
}

// kmol of oxygen per kg beyond what burns the mixture's methane: negative when fuel is left.
double oxygenExcess(const Mixture& m, const EnthalpyTable& table)
{
    // A mass fraction divided by kg per kmol gives kmol per kg of mixture. With weights of 16 and
    // 32, pure methane gives 0 - 2 * 1/16 = -0.125, and air with 0.233 oxygen gives about 0.00728.
    const double fuel = m.fractions.value(kFuel) / weight(table, kFuel);
    const double oxygen = m.fractions.value(kOxygen) / weight(table, kOxygen);
    return oxygen - 2.0 * fuel;
}

// The adiabatic temperature of the mixture burnt to completion; NaN when none from 100 to
// 5000 K holds its enthalpy (the JANAF polynomials end at a few thousand kelvin, and far beyond
// them their heat capacities turn negative).
double burntTemperature(const Mixture& m, const EnthalpyTable& table)
{
    setupMassFractions burnt = m.fractions;
    const double fuel = m.fractions.value(kFuel) / weight(table, kFuel);
    const double oxygen = m.fractions.value(kOxygen) / weight(table, kOxygen);
    // The scarcer reactant sets the extent, and each kmol of methane takes two of oxygen. With
    // weights of 16 and 32, fractions of 0.05 CH4 and 0.233 O2 give min(0.003125, 0.00364) =
    // 0.003125: the methane is used up and 0.233 - 2 * 0.003125 * 32 = 0.033 of oxygen remains.
    const double extent = std::min(fuel, 0.5 * oxygen);  // kmol of methane burnt per kg
    if (extent > 0.0) {
        burnt[kFuel] -= extent * weight(table, kFuel);
        burnt[kOxygen] -= 2.0 * extent * weight(table, kOxygen);
        burnt[kCarbonDioxide] += extent * weight(table, kCarbonDioxide);
        burnt[kWater] += 2.0 * extent * weight(table, kWater);
    }
    // Enthalpy of the burnt composition at a trial temperature. Formation enthalpies are included,
    // so the heat of reaction needs no term of its own: the burnt gas simply has to reach the
    // enthalpy of the unburnt mixture.
    const auto enthalpy = [&](double temperature) {
        double h = 0.0;
        for (auto it = burnt.cbegin(); it != burnt.cend(); ++it)
            if (it.value() != 0.0)
                h += it.value() * table.value(it.key()).at(temperature);
        return h;
    };
    // Every specific heat is positive, so the enthalpy grows with temperature: bisect.
    double lo = 100.0, hi = 5000.0;
    // The condition is written as a negation so that a NaN enthalpy, which fails both comparisons,
    // is turned away as well.
    if (!(enthalpy(lo) <= m.enthalpy && enthalpy(hi) >= m.enthalpy))
        return std::numeric_limits<double>::quiet_NaN();
    // The target enthalpy stays between those at lo and hi. Halving the 4900 K interval gets below
    // 1e-9 after 43 steps; the limit of 200 just guarantees an end.
    for (int i = 0; i < 200 && hi - lo > 1e-9; ++i) {
        const double mid = 0.5 * (lo + hi);
        (enthalpy(mid) > m.enthalpy ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double completeCombustionTemperature(const QList<ReactingStream>& streams,
                                     const setupSpeciesMaterials& materials)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A material without a positive molecular weight is left out, because the weight is later a
    // divisor. Its species then counts as having no material.
    EnthalpyTable table;
    for (auto it = materials.cbegin(); it != materials.cend(); ++it)
        if (it.value().molecularWeight > 0.0)
            table.insert(it.key(), {caseJanafSets(it.value()), it.value().molecularWeight});
    // Burning needs the mechanism's species, even where a stream holds none of them.
    for (const QString& species : {kFuel, kOxygen, kCarbonDioxide, kWater})
        if (!table.contains(species))
            return nan;

    QList<Mixture> mixtures;
    // One unusable stream makes the whole result NaN, since a maximum over the remaining streams
    // could miss the hottest mixture.
    for (const ReactingStream& stream : streams) {
        const std::optional<Mixture> m = mixtureOf(stream, table);
        if (!m)
            return nan;
        mixtures.append(*m);
    }
    if (mixtures.isEmpty())
        return nan;

    double hottest = -std::numeric_limits<double>::infinity();
    // Returns false when a mixture has no burnt temperature, which the loops below turn into a NaN
    // result.
    const auto consider = [&](const Mixture& m) {
        const double t = burntTemperature(m, table);
        if (!std::isfinite(t))
            return false;
        hottest = std::max(hottest, t);
        return true;
    };
    for (qsizetype i = 0; i < mixtures.size(); ++i) {
        if (!consider(mixtures[i]))
            return nan;
        for (qsizetype j = i + 1; j < mixtures.size(); ++j) {
            // The blend takes the share gj / (gj - gi) of stream i. For methane at -0.125 and air
            // at 0.00728 this is 0.00728 / 0.13228, about 0.055 methane by mass. Strictly opposite
            // signs keep the divisor away from zero and the share between 0 and 1; a pair with the
            // same sign has no such crossing.
            const double gi = oxygenExcess(mixtures[i], table);
            const double gj = oxygenExcess(mixtures[j], table);
            // The excess is linear in the proportion: it is zero where the two cross over.
            if ((gi < 0.0 && gj > 0.0) || (gi > 0.0 && gj < 0.0))
                if (!consider(blend(mixtures[i], mixtures[j], gj / (gj - gi))))
                    return nan;
        }
    }
    return hottest;
}

QList<ReactingStream> reactingStreams(const Setup& setup)
{
    QList<ReactingStream> streams;
    for (const strInlet& inlet : setup.inlets)
        streams.append({inletSpeciesFractions(inlet, setup.reaction_mechanism, setup.mixture_gas1,
                                              setup.mixture_gas2),
                        inlet.temperature});
    // The fill repeats the composition of one inlet but at the initial temperature, so it can be
    // hotter than that inlet's stream. A case without inlets yields no streams, and the combustion
    // temperature is then NaN.
    if (const std::optional<strInlet> fill = preferredInlet(setup.inlets, true))
        streams.append({inletSpeciesFractions(*fill, setup.reaction_mechanism, setup.mixture_gas1,
                                              setup.mixture_gas2),
                        setup.initialTemperature()});
    return streams;
}

setupSpeciesMaterials caseSpeciesThermo(const Setup& setup)
{
    // Without Sutherland transport the case is written with constant heat capacities throughout.
    const bool janaf = setup.mixtureTransportModel() == QLatin1String("sutherland");
    setupSpeciesMaterials thermo;
    for (const QString& species : setup.mixtureSpecies()) {
        setupMaterial m;
        // If a stream holds a nonzero fraction of a species skipped here, mixtureOf fails and no
        // temperature is given.
        if (!setup.materialForSpecies(species, m))
            continue;
        if (!janaf)
            m.thermoModel = QStringLiteral("hConst");
        thermo.insert(species, m);
    }
    return thermo;
}

QString constantHeatCapacityWarning(const Setup& setup)
{
    if (setup.combustion_model != 1)
        return {};
    const setupSpeciesMaterials own = caseSpeciesThermo(setup);
    QStringList constant;
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        if (!isJanafThermo(it.value()))
            constant << it.key();
    if (constant.isEmpty())
        return {};
    const QList<ReactingStream> streams = reactingStreams(setup);
    // Both runs use the same streams, so a difference between the two temperatures comes from the
    // material data alone.
    const double withOwn = completeCombustionTemperature(streams, own);
    const double withJanaf = completeCombustionTemperature(streams, defaultSpeciesMaterials());
    if (!std::isfinite(withOwn) || !std::isfinite(withJanaf))
        return {};
    // The three values go into one arg call, which fills the placeholders in a single pass, so a
    // percent sign in a species name is not taken for a placeholder.
    return QCoreApplication::translate(
               "Setup",
               "A constant heat capacity is set for %1. A constant Cp taken near room temperature "
               "understates the heat the burnt gas takes up, so the flame comes out too hot: "
               "complete combustion of this case's inlet streams reaches %2 K with the case's "
               "heat capacities, against %3 K with the material library's JANAF heat "
               "capacities.\n\nChoose JANAF heat capacities (with Sutherland viscosity) for the "
               "species under Domains for flame temperatures from real heat capacities.")
        .arg(constant.join(QStringLiteral(", ")), QString::number(withOwn, 'f', 0),
             QString::number(withJanaf, 'f', 0));
}
