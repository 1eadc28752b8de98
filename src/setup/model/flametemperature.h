#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/model/material.h"

#include <QList>
#include <QString>

class Setup;

// How hot a methane flame of a case can get: the adiabatic temperature of complete combustion
// (CH4 + 2 O2 -> CO2 + 2 H2O, nothing dissociated) of the gases that meet in the case, with the
// heat capacities the case gives its species. It bounds what the solver's one-step chemistry may
// reach, and it shows what a constant heat capacity does to a flame.

// A gas that enters or fills a reacting case: its species mass fractions and temperature (K).
struct ReactingStream {
    setupMassFractions fractions;
    double temperature = 0.0;
};

// The hottest complete-combustion temperature (K) of any mixture of the streams, burnt
// adiabatically at constant pressure: each species' enthalpy is that of its material in
// `materials` as the case's thermophysical files give it (caseJanafSets: its JANAF data, or its
// constant specific heat). NaN when there is no stream, a species of a stream has no material,
// or no temperature from 100 to 5000 K holds the enthalpy.
//
// Only a few mixtures need burning: the streams themselves and, for each pair of them, the
// mixture in which methane and oxygen meet in the ratio that burns both. On either side of that
// ratio the burnt mixture's enthalpy at a given temperature is linear in the streams'
// proportions, so the mixtures that reach a given temperature form a convex set whose hottest
// member is one of those corners.
double completeCombustionTemperature(const QList<ReactingStream>& streams,
                                     const setupSpeciesMaterials& materials);

// The streams of a combustion case: each inlet with its species fractions and temperature, and
// the gas the domain starts with (the composition the species fields are filled with, at the
// case's initial temperature).
QList<ReactingStream> reactingStreams(const Setup& setup);

// The species materials as the case writes them: each species' material, with a constant heat
// capacity for every species when the case is not written with JANAF thermodynamics (species
// without Sutherland transport). Species without a material are left out.
setupSpeciesMaterials caseSpeciesThermo(const Setup& setup);

// For a combustion case some of whose species keep a constant heat capacity: the warning that
// names them and gives the complete-combustion temperature of the case's streams with the case's
// heat capacities beside the one with the material library's JANAF data. Empty otherwise (no
// combustion, every species on JANAF data, or a temperature that cannot be computed).
QString constantHeatCapacityWarning(const Setup& setup);
