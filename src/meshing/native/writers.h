#pragma once

// The mesher's two text outputs: one file of an OpenFOAM polyMesh from a Result, and a Surface
// as an ASCII STL file. Plain text through a narrow stream, lines ending in a single line feed,
// numbers in the classic locale with 17 significant digits.

#include "meshing/native/records.h"

#include <ostream>
#include <string>

namespace vrix::meshing {

// object: "points", "faces", "owner", "neighbour" or "boundary". Any other name writes nothing
// and returns false; otherwise true exactly when the stream is good after the final flush.
bool writePolyMeshFile(std::ostream& out, const Result& result, const std::string& object);

// False at the first triangle with a vertex index outside the point list or a zero area (the
// text before it stays in the stream), or when the stream fails.
bool writeSurfaceStl(std::ostream& out, const Surface& surface);

// A double as the writers print it (shortest general form with 17 significant digits, as the
// stream's default format with precision 17).
std::string formatNumber(double value);

}  // namespace vrix::meshing
