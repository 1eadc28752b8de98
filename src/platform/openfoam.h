#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vrix::platform {

// The allocator settings every OpenFOAM tool run gets unless GLIBC_TUNABLES is already set:
// freed memory stays with the process instead of going back to the kernel at every step.
inline constexpr char kFoamMallocTunables[] =
    "glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=268435456";

// Where the OpenFOAM installation lives and the environment its tools need.
// Detected default (Debian's package): tools in /usr/bin, libraries in /usr/lib,
// WM_PROJECT_DIR=/usr/share/openfoam. The settings "openfoam/projectDir", "openfoam/binDir" and
// "openfoam/libDir" override the detection; so do the environment variables
// VRIX_OPENFOAM_DIR, VRIX_OPENFOAM_BIN and VRIX_OPENFOAM_LIB.
struct OpenFoamInstall {
    QString projectDir;  // WM_PROJECT_DIR
    QString binDir;
    QString libDir;
    QString etcDir;

    // True when the project folder's etc folder and the bin folder both exist.
    bool isValid() const;
    // Absolute path of a tool in the bin folder (the name without any extension).
    QString executable(const QString& tool) const;
    // True when the tool exists in the bin folder and is executable.
    bool hasExecutable(const QString& tool) const;
    // The environment of a tool run: the caller's environment plus WM_PROJECT_DIR, the bin
    // folder in front of PATH, the library folder in front of LD_LIBRARY_PATH and, when the
    // caller has no GLIBC_TUNABLES, kFoamMallocTunables.
    QProcessEnvironment
    environment(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
};

OpenFoamInstall openFoamInstall();

}  // namespace vrix::platform
