#pragma once

#include <QString>

namespace vrix::platform {

// Folder under which new projects are created. Order: environment VRIX_PROJECTS_ROOT, the
// setting "paths/projectsRoot", then "~/Vrix/Projects".
QString projectsRoot();

// Last component of a project folder up to, not including, its first dot (case kept).
QString projectBaseName(const QString& folder);
// The project file of a folder. For the folder of the open project it is the file that was
// opened, created or saved as (setOpenedProjectFile): a project folder copied or renamed keeps
// its file's name. For any other folder it is folder + "/" + lower-case base name + ".vrix";
// when that file does not exist but the folder holds a ".vrix" file whose name differs from it
// only in letter case, that file. Every reader and writer finds the file through this, whatever
// its layer: a folder named "rotor.v2" holds "rotor.vrix".
QString projectFilePath(const QString& folder);
// The open project's file (empty: none), set by Open, New and Save As and cleared when the
// project is closed. Safe from any thread.
void setOpenedProjectFile(const QString& file);
QString openedProjectFile();

// Folder that holds the program's data ("Library/Help", "Library/materials.json"). Order:
// environment VRIX_DATA_DIR, the setting "paths/dataDir", "<bin>/../share/vrix",
// "<bin>/resources", then the source tree's resources folder of this build.
QString dataDir();
QString helpDir();
QString materialsFile();
// The user's own material library, which the program writes: "Vrix/Library/materials.json" in
// the user's data folder (XDG_DATA_HOME, usually ~/.local/share). The data folder may be an
// installed, read-only place, so new materials never go there.
QString userMaterialsFile();

}  // namespace vrix::platform
