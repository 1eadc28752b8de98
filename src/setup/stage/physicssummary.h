#pragma once

#include "setup/model/setupconfig.h"

#include <QString>

// The one-line summaries of the Setup tab's physics group and the states that follow from the
// physics configuration.

struct SummaryLine {
    QString text;
    QString toolTip;
};

struct PhysicsSummary {
    SummaryLine flow;
    SummaryLine heat;
    SummaryLine species;
    SummaryLine phase;
    SummaryLine acoustics;
    bool steadyAllowed = true;  // SST-SAS needs a physical transient run
    QString steadyToolTip;
    QString phaseButtonToolTip;
    QString ignitionText;
    bool ignitionChecked = false;
};

// SST-SAS: turbulent flow with turbulence model 3.
bool usesSstSas(const setupConfig& config);

PhysicsSummary physicsSummary(const setupConfig& config);

// Whether the Physics dialog changed anything the case depends on (run settings, materials and
// the simulation type are not the dialog's to change).
bool physicsChanged(const setupConfig& before, const setupConfig& after);

// The species entry a mixture gas stands for: "H2O" for "Water-vapour", else its name in upper
// case.
QString speciesKeyOfGas(const QString& gasName);

// Puts the two mixture gases into the species materials under their species keys where the
// mechanism has them; a gas without a formation enthalpy keeps the species entry's, and an
// entry on JANAF heat capacities with Sutherland viscosity keeps those models (and their data
// where the gas has none that hold).
void mergeMixtureGasesIntoSpecies(setupSpeciesMaterials& species, const setupMaterial& gas1,
                                  const setupMaterial& gas2);
