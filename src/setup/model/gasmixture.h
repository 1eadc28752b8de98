#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/model/material.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Gas species of mixtures and combustion: names, library materials, inlet compositions and
// their checks.

// Whether the name is a gas of the material library. On success the outputs (when given)
// receive the species name (the spelling given, trimmed; any water-vapour spelling is "H2O"),
// the library entry's name and its material.
bool resolveGasSpecies(const QString& name, QString* species = nullptr,
                       QString* libraryName = nullptr, setupMaterial* material = nullptr);
// The species name, or empty after warning once that the name is no library gas.
QString canonicalGasSpecies(const QString& name);
// Warnings given once per run of the program: an unknown species spelling, and a mixture
// inlet whose fractions add up to nothing.
void reportUnknownSpecies(const QString& name);
void warnZeroMixtureFractions(const QString& inletName);
// Appends the canonical name unless it is empty or listed already (letter case ignored).
void appendSpeciesOnce(QStringList& species, const QString& name);
// "air" (O2 0.233, N2 0.767) or "fuel" (CH4 1) over the mechanism's species; otherwise empty.
setupMassFractions presetComposition(const QString& preset, const QString& mechanism);
// Adds the fraction under the gas's species; "Air" splits into O2 and N2.
void addSpeciesFraction(setupMassFractions& fractions, const QString& gas, double fraction);
// The inlet's composition: its own fractions, else air, with its two mixture gases put in.
setupMassFractions inletSpeciesFractions(const strInlet& inlet, const QString& mechanism,
                                         const QString& defaultGas1, const QString& defaultGas2);
// The inlet that sets the initial composition: freestream, else pressure, else the first; only
// mixture inlets count unless every inlet is admitted.
std::optional<strInlet> preferredInlet(const QList<strInlet>& inlets, bool admitEveryInlet);
// Checks of a mass-fraction map against the mechanism's species.
QStringList speciesFractionErrors(const setupMassFractions& fractions,
                                  const QStringList& species);
