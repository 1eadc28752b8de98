#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace vrix::platform {

// The program's own deployment settings (where OpenFOAM, the projects and the data live, the
// update address, the maintenance tool). INI file in the user scope, organisation "Vrix".
// Environment variables named in each key's accessor override the file, which is how tests and
// CI point the program at temporary folders.
QVariant setting(const QString& key, const QVariant& fallback = {});
void setSetting(const QString& key, const QVariant& value);

// Setting keys.
inline constexpr const char* kProjectsRootKey = "paths/projectsRoot";
inline constexpr const char* kDataDirKey = "paths/dataDir";
inline constexpr const char* kOpenFoamDirKey = "openfoam/projectDir";
inline constexpr const char* kOpenFoamBinKey = "openfoam/binDir";
inline constexpr const char* kOpenFoamLibKey = "openfoam/libDir";
inline constexpr const char* kOpenFoamSolversKey = "openfoam/solversDir";
inline constexpr const char* kUpdateUrlKey = "update/versionRecordUrl";
inline constexpr const char* kMaintenanceToolKey = "tools/maintenanceTool";
// The display unit system the user chose last (0 SI, 1 imperial): every start comes up in it.
inline constexpr const char* kUnitSystemKey = "display/unitSystem";
// Largest project file and largest data file (bodies, solver output) that are read, in MB.
inline constexpr const char* kProjectFileLimitKey = "limits/projectFileMB";
inline constexpr const char* kDataFileLimitKey = "limits/dataFileMB";

}  // namespace vrix::platform
