#pragma once

#include "mesh/meshrecords.h"

#include <QString>

#include <optional>

// The refinement zone of that name (trimmed, letter case ignored) from "02_Mesh" of the
// project file in the folder ("zones", or the older "refinement_regions"); nothing when the
// file, the section or the zone is missing. A zone stored with corners keeps them; one stored
// with two points gets their box.
std::optional<mshZone> readMeshZone(const QString& projectFolder, const QString& zoneName);
