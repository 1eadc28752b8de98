#pragma once

#include "setup/model/setupconfig.h"

#include <QMap>
#include <QString>

// The physics a stored setup stands for once its flags are made consistent: a conjugate heat
// transfer, compressible or gas-mixture case always solves the energy equation; radiation
// needs heat transfer; the acoustic model needs a turbulent flow; high speed needs a
// compressible one.
struct RestoredPhysics {
    bool heatTransfer = false;
    int radiationModel = 0;
    bool acoustic = false;
    bool highSpeed = false;
};
RestoredPhysics restoredPhysics(const setupConfig& stored, int simulationType);

// What picks the solver application of a case.
struct SolverChoice {
    bool vof = false;
    bool mixture = false;
    int simulationType = 1;  // 2 conjugate heat transfer
    bool steady = true;
    bool incompressible = true;
    bool heatTransfer = false;
    bool highSpeed = false;
};
// The OpenFOAM solver application of the case: the first rule that applies, from two-phase
// flow down to compressible transient flow.
QString solverApplicationName(const SolverChoice& choice);

// The first region, in key order, whose role is `role` (letter case ignored); empty when none.
QString firstRegionWithRole(const QMap<QString, QString>& roles, const QString& role);
