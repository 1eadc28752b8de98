#pragma once

#include <QString>

// Solved cases for the result tests, each a few seconds of a real OpenFOAM run on a channel of
// 8x4x2 cells along x (inlet at x = 0, outlet at x = 0.8, walls "walls", symmetry planes
// "front" and "back"), with an empty "case.foam" beside them. False when a tool failed.
namespace vrix::test {

// simpleFoam, laminar, three iterations: time 3.
bool makeLaminarCase(const QString& caseDir);
// simpleFoam with kEpsilon and wall functions, three iterations: time 3.
bool makeKEpsilonCase(const QString& caseDir);
// Adds the Proudman acoustic power function object to a solved case's controlDict and runs it
// on the latest time (simpleFoam -postProcess), which then holds "P_A" and "L_P".
bool addProudmanPower(const QString& caseDir);
// rhoSimpleFoam, laminar air entering at 1 m/s and 300 K, five iterations: time 5, with the
// face flux "phi" in kg/s.
bool makeCompressibleCase(const QString& caseDir);
// A transient laminar case with the saved times 0.1, 0.2 and 0.3 whose U is uniform (1 0 0),
// (2 0 0) and (3 0 0) and p uniform 1, 2 and 3. Only blockMesh runs.
bool makeTransientCase(const QString& caseDir);
// A baffle of walls across the channel at x = 0.4, split into "A_master" and "A_slave", with
// uniform U and p at time 1 (no solver run).
bool makeBaffleCase(const QString& caseDir);
// A conjugate case split into the regions "fluid" (x < 0.32, turbulent kEpsilon, U (1 0 0)),
// "solid" (T only) and "water" (x > 0.52, laminar, U (2 0 0)), 20x6x3 cells, solved fields at
// time 1, application chtMultiRegionSimpleFoam. The undivided mesh stays in constant/polyMesh,
// as the Solution stage leaves it.
bool makeConjugateCase(const QString& caseDir);

// The multi-region heater example of the OpenFOAM examples (three solid and two fluid regions,
// 3,000 cells in all) prepared as its scripts do and run for two time steps, saved at 0.001
// and 0.002. False when the examples are not installed or a tool failed.
bool makeHeaterCase(const QString& examplesDir, const QString& caseDir);

// Writes a field file; `boundary` holds the boundaryField entries.
bool writeField(const QString& path, const QString& foamClass, const QString& dimensions,
                const QString& internal, const QString& boundary);

}  // namespace vrix::test
