/*
 * Works out which gases a case carries and what properties and inlet shares they have. The species
 * list comes from the reaction mechanism when combustion_model is 1, and otherwise from the case's
 * two mixture gases plus those of inlets with a mixture of their own. The transport model walks
 * that list and looks up a material for each entry. Everything is computed afresh from the current
 * Setup members, so no result has to be refreshed after an edit.
 */
#include "setup/model/setup.h"

#include "setup/model/gasmixture.h"

#include <algorithm>
#include <cmath>

QString Setup::canonicalSpeciesName(const QString& name) const
{
    return canonicalGasSpecies(name);
}

QStringList Setup::mixtureSpecies() const
{
    if (combustion_model == 1)
        return mechanismSpecies(reaction_mechanism);
    QStringList species;
    appendSpeciesOnce(species, mixture_gas1);
    appendSpeciesOnce(species, mixture_gas2);
    for (const strInlet& inlet : inlets) {
        if (!inlet.mixtureEnabled)
            continue;
        for (const QString& gas : {inlet.mixtureGas1, inlet.mixtureGas2})
            if (!gas.isEmpty())
                appendSpeciesOnce(species, gas);
    }
    return species;
}

bool Setup::hasMultipleSpecies() const
{
    // The flag is tested as well because a mechanism lists its species even while mixture is off.
    return mixture && mixtureSpecies().size() > 1;
}

bool Setup::materialForSpecies(const QString& species, setupMaterial& material) const
{
    // A species without an entry here falls through to the library lookup; when that fails too,
    // the caller's material is left untouched.
    if (combustion_model == 1 && combustion_materials.contains(species)) {
        material = combustion_materials.value(species);
        return true;
    }
    QString resolved;
    setupMaterial library;
    if (!resolveGasSpecies(species, &resolved, nullptr, &library))
        return false;
    // The case's own mixture gases take precedence over the library's entry.
    for (const setupMaterial* own : {&mixture1_properties, &mixture2_properties}) {
        QString ownSpecies;
        // Both sides are compared by resolved name, so another spelling the library accepts still
        // matches.
        if (!own->name.isEmpty() && resolveGasSpecies(own->name, &ownSpecies) &&
            ownSpecies.compare(resolved, Qt::CaseInsensitive) == 0) {
            material = *own;
            return true;
        }
    }
    material = library;
    return true;
}

QString Setup::mixtureTransportModel() const
{
    if (!hasMultipleSpecies())
        return QStringLiteral("const");
    QString candidate;
    bool first = true;
    for (const QString& species : mixtureSpecies()) {
        setupMaterial material;
        // An empty result means there is no common model: a species has no material, or two of
        // them differ.
        if (!materialForSpecies(species, material))
            return {};
        if (first)
            candidate = material.transportModel;
        else if (material.transportModel != candidate)
            return {};
        first = false;
    }
    return candidate;
}

double Setup::inletMassFraction(const strInlet& inlet, const QString& species) const
{
    if (combustion_model == 1)
        return inletSpeciesFractions(inlet, reaction_mechanism, mixture_gas1, mixture_gas2)
            .value(species, 0.0);
    const QString c = canonicalSpeciesName(species);
    if (c.isEmpty())
        return 0.0;
    const QString g1 =
        canonicalSpeciesName(inlet.mixtureGas1.isEmpty() ? mixture_gas1 : inlet.mixtureGas1);
    const QString g2 =
        canonicalSpeciesName(inlet.mixtureGas2.isEmpty() ? mixture_gas2 : inlet.mixtureGas2);
    const double f1 = std::clamp(inlet.mixtureFraction1, 0.0, 1.0);
    const double f2 = std::clamp(inlet.mixtureFraction2, 0.0, 1.0);
    const double sum = f1 + f2;
    // Negated so that a sum that is not a number also stops here, before the divisions below.
    if (!(sum > 1e-12)) {
        if (inlet.mixtureEnabled)
            warnZeroMixtureFractions(inlet.geometryName);
        return 0.0;
    }
    double fraction = 0.0;
    // Two separate tests, not an either-or: with the same gas in both slots, fractions 0.3 and 0.1
    // give 0.75 + 0.25 = 1.
    if (c.compare(g1, Qt::CaseInsensitive) == 0)
        fraction += f1 / sum;
    if (c.compare(g2, Qt::CaseInsensitive) == 0)
        fraction += f2 / sum;
    return fraction;
}

double Setup::initialTemperature() const
{
    double temperature = 288.15;
    double slowest = 0.0;
    bool found = false;
    for (const strInlet& inlet : inlets) {
        if (!(inlet.temperature > 0.0))
            continue;
        const double speed = std::sqrt(inlet.U * inlet.U + inlet.V * inlet.V + inlet.W * inlet.W);
        // The slowest inlet with a positive temperature decides, the first one on a tie: 300 at
        // speed 5 and 400 at speed 2 give 400.
        if (!found || speed < slowest) {
            found = true;
            slowest = speed;
            temperature = inlet.temperature;
        }
    }
    return std::max(temperature, 1e-6);
}
