#pragma once

// Reading the ASCII STL patches that feed the mesher (one "solid ... endsolid" block at a time),
// with the messages the native meshing job reports, and the stub system files of a native mesh
// case.

#include "meshing/native/records.h"

#include <functional>
#include <istream>
#include <string>

namespace vrix::meshing {

// Reads the next whitespace-separated token; throws "Malformed exported STL patch: " + fileName
// unless it reads and equals `expected`.
void expectStlToken(std::istream& in, const std::string& expected, const std::string& fileName);

// in >> x for the classic locale (the same characters read, the same value and stream state on
// success, failure on the same input), without the stream's per-number locale machinery.
bool readStlNumber(std::istream& in, double& x);

// Reads one block from "solid" to "endsolid" and the rest of that line. `patchOf` receives the
// block's name (the rest of the "solid" line, trimmed) and returns the patch index of its
// triangles; every facet appends three new points (no merging) and one triangle with face -1.
// `cancelled` is polled once per facet. Throws std::runtime_error with the input message.
std::string readStlSolid(std::istream& in, const std::string& fileName, Surface& surface,
                         const std::function<std::int32_t(const std::string& name)>& patchOf,
                         const std::function<bool()>& cancelled = {});

// Throws "Incomplete or trailing data in exported STL patch." when one more token can be read.
void expectStlEnd(std::istream& in);

// The system files of a native mesh case (exact bytes); checkMesh needs all three.
extern const char* const kNativeControlDict;
extern const char* const kNativeFvSchemes;
extern const char* const kNativeFvSolution;

}  // namespace vrix::meshing
