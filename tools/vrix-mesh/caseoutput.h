#pragma once

// Writing a mesher Result as an OpenFOAM case (constant/polyMesh and the stub system files), and
// running checkMesh on it.

#include "meshing/native/records.h"

#include <filesystem>
#include <string>

namespace vrix::tools {

// Writes every file through a temporary name in its folder, so that a file is either complete or
// absent. Returns an error text, empty on success.
std::string writeCase(const std::filesystem::path& caseDir, const meshing::Result& result);

// Runs /usr/bin/checkMesh on the case (argument list, no shell; WM_PROJECT_DIR set to
// /usr/share/openfoam unless the environment has it), copying its output to `output`. Returns
// true when the check printed "Mesh OK.".
bool runCheckMesh(const std::filesystem::path& caseDir, std::string& output);

}  // namespace vrix::tools
