#pragma once

#include <QString>
#include <QStringList>

namespace vrix::platform {

// External programs the stages start. Each is looked up on PATH; an empty result means the
// program is not installed.
QString mpiLauncher();       // "mpirun"
QString ffmpegExecutable();  // "ffmpeg"
QString ffplayExecutable();  // "ffplay"
// The installer's maintenance tool: only the setting "tools/maintenanceTool" names it (there is
// no installer on this platform), so it is empty unless configured.
QString maintenanceTool();

// Options the MPI launcher needs in front of "-np N": running as root must be allowed
// explicitly, more ranks than cores are allowed, and every rank gets the launcher's
// LD_LIBRARY_PATH (the launcher runs in an OpenFOAM tool environment, which sets it).
QStringList mpiLauncherOptions();

}  // namespace vrix::platform
