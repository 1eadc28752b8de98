#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vrix::platform {

// The allocator settings every OpenFOAM tool run gets unless GLIBC_TUNABLES is already set:
// freed memory stays with the process instead of going back to the kernel at every step.
inline constexpr char kFoamMallocTunables[] =
    "glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=268435456";

// The folder the set-up builds the flux-reconstructing solvers into (see
// reconstructsVelocityFromFluxes), the same for every checkout on the machine.
inline constexpr char kDefaultRebuiltSolversDir[] = "/usr/local/libexec/vrix-openfoam";

// Where the OpenFOAM installation lives and the environment its tools need.
// Detected default (Debian's package): tools in /usr/bin, WM_PROJECT_DIR=/usr/share/openfoam.
// The settings "openfoam/projectDir", "openfoam/binDir" and "openfoam/libDir" override the
// detection; so do the environment variables VRIX_OPENFOAM_DIR, VRIX_OPENFOAM_BIN and
// VRIX_OPENFOAM_LIB. The folder of the rebuilt solvers is the setting "openfoam/solversDir" or
// the variable VRIX_OPENFOAM_SOLVERS; without either it is kDefaultRebuiltSolversDir for Debian's
// package (tools in /usr/bin) and none for any other installation. The library folder, where
// the solvers find the plug-in libraries a case names (libvrixFan, libvrixCombustionThermo), is
// by default the folder "lib" the set-up builds them into beside the rebuilt solvers, else
// /usr/lib.
struct OpenFoamInstall {
    QString projectDir;  // WM_PROJECT_DIR
    QString binDir;
    QString libDir;  // first on the library path of every tool run
    QString etcDir;
    QString solversDir;  // the rebuilt solvers

    // True when the project folder's etc folder and the bin folder both exist.
    bool isValid() const;
    // Absolute path of a tool (the name without any extension): the rebuilt executable for a
    // solver that reconstructs velocity from fluxes when the set-up built it, else the bin
    // folder's.
    QString executable(const QString& tool) const;
    // True when executable(tool) exists and is executable.
    bool hasExecutable(const QString& tool) const;
    // True when executable(tool) is a rebuilt solver.
    bool isRebuilt(const QString& tool) const;
    // The file of a plug-in library ("libvrixFan") in the library folder.
    QString pluginLibrary(const QString& name) const;
    // The environment of a tool run: the caller's environment plus WM_PROJECT_DIR, the bin
    // folder in front of PATH, the library folder in front of LD_LIBRARY_PATH and, when the
    // caller has no GLIBC_TUNABLES, kFoamMallocTunables.
    QProcessEnvironment
    environment(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
};

OpenFoamInstall openFoamInstall();

// The solvers the program runs that rebuild each cell's velocity from its face fluxes
// (fvc::reconstruct): buoyantBoussinesqSimpleFoam, buoyantBoussinesqPimpleFoam,
// chtMultiRegionSimpleFoam, chtMultiRegionFoam and interFoam. Debian's v1912 executables of these
// compute that velocity wrongly on every cell that is not an axis-aligned box: pointers the
// compiler was told never alias do alias in the in-place tensor-dot-vector, so the loop reads
// components it has already overwritten. The set-up compiles them again from Debian's source
// without that promise (scripts/build-foam-solvers.sh).
bool reconstructsVelocityFromFluxes(const QString& tool);
const QStringList& fluxReconstructingSolvers();

}  // namespace vrix::platform
