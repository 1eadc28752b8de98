#pragma once

#include "setup/model/foamcases.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Setup;
struct setupMaterial;

// The project the run tests write cases for: a 20x6x3 channel along x as the Mesh stage's mesh
// (inlet "inlet", outlet "outlet", walls "walls", symmetry sides "front" and "back"), and the
// Setup object's boundary records that match it.
namespace vrix::test {

// The channel's cells and patches: 20x6x3 cells, the sides "front" and "back" symmetry.
ChannelLayout projectChannelLayout();
// The channel one cell thick, 40x10x1 cells, a 2-D case between its symmetry sides.
ChannelLayout oneCellThickChannelLayout();

// The mesh under <project>/Mesh, with optional cell zones; a baffle typed "wall" or "cyclic"
// at the given x when `baffle` is not empty.
bool makeProjectChannel(const QString& projectDir, const QList<BoxZone>& zones = {},
                        const QString& baffle = {}, const QString& baffleType = {},
                        const ChannelLayout& layout = projectChannelLayout());

// Velocity inlet (1 m/s), pressure outlet, one no-slip adiabatic wall, two symmetry sides, for
// a run of a few iterations written at its end.
void setChannelRecords(Setup& setup, int iterations = 3);
// The physics a test puts on those records, as the Physics dialog sets them.
struct ChannelPhysics {
    bool turbulent = false;
    bool heat = false;
    int radiation = 0;  // 0 off, 1 S2S, 2 P1
    bool compressible = false;
    bool mixture = false;  // methane and air, 5 % methane at the inlet
    bool combustion = false;
    bool vof = false;  // water and air
};
// Air that absorbs and emits, as P1 radiation needs.
setupMaterial participatingAir();
// Puts the physics on the records, with air as the fluid (air that absorbs and emits for P1).
void setChannelPhysics(Setup& setup, const ChannelPhysics& physics);
// Methane-air combustion on those records: a heated compressible gas mixture at 300 K whose
// inlet brings 5 % methane in air.
void setChannelCombustion(Setup& setup);

// A field the test writes itself, for the parts of a case that other writers own: the
// boundary entries are given as text, the symmetry sides are added.
bool writeStandInField(const QString& caseDir, const QString& name, const QString& foamClass,
                       const QString& dimensions, const QString& internal, const QString& entries);

// The files other writers own, written by hand for runs of a heat-transfer case: U, p_rgh, p,
// transportProperties and g of a Boussinesq case; U, p and thermophysicalProperties of a
// compressible one; turbulenceProperties, and k, omega and nut of a turbulent (SST) case. The walls
// are "walls" and any baffle halves named "thin...".
bool writeBoussinesqStandIns(const QString& caseDir);
bool writeCompressibleStandIns(const QString& caseDir);
bool writeTurbulenceStandIns(const QString& caseDir, bool turbulent);

// Every file below the case folder, by its path relative to the folder, with its bytes.
QMap<QString, QByteArray> caseFiles(const QString& caseDir);

// Copies the case folders "0", "constant", "system" of <project>/Setup and the Mesh stage's
// polyMesh to a fresh <project>/Solution; returns that folder, empty on failure.
QString copyToSolution(const QString& projectDir);

// A conjugate case as the Solution stage prepares it: the Mesh stage's case copied to a fresh
// <project>/Solution and split into one mesh per cell zone. Returns that folder, empty on
// failure.
QString splitToSolution(const QString& projectDir);
// Copies the files of the Setup case's folders 0, constant and system (region folders
// included) over the Solution case, keeping its meshes.
bool copySetupOver(const QString& projectDir);

// Runs the tool in the case; true when it exited with 0 and reported no fatal error. The output
// is kept for the failure message.
bool runClean(const QString& caseDir, const QString& tool, QString* output,
              const QStringList& arguments = {});

}  // namespace vrix::test
