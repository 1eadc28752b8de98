#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Answers true when the current meshing run is to stop.
using CancelTest = std::function<bool()>;

namespace vrix::mesh {

using Vec3 = std::array<double, 3>;
using TriangleIndices = std::array<std::uint64_t, 3>;

// One STL file with exactly equal vertices welded into one point (in order of first
// appearance) and the unit normal of each triangle computed from its corners.
struct WeldedStl {
    std::vector<Vec3> points;
    std::vector<Vec3> triangleNormals;
    std::vector<TriangleIndices> triangles;
    bool binaryStl = false;
};

// The failure messages of one caller of readWeldedStl.
struct StlReadMessages {
    const char* cannotRead;
    const char* incompleteBinary;
    const char* invalidVertex;
    const char* incompleteAscii;   // one or two vertices left over
    const char* noTriangleAscii;   // an ASCII file without a triangle
    const char* noTriangleBinary;  // a binary file with a count of 0
    const char* nonFinite;
    const char* degenerate;
    const char* cancelled;
};

// Reads a binary STL (when the file length matches the count in its header) or an ASCII STL
// (whitespace-separated tokens; the rest of a "solid" or "endsolid" line is skipped; every
// third "vertex" completes a triangle). Throws std::runtime_error with one of the messages.
WeldedStl readWeldedStl(const QString& path, const StlReadMessages& messages,
                        const CancelTest& cancel);

// Writes a file through an atomic save. The writer appends text to the buffer it is given and
// calls flush(buffer) whenever the buffer has grown; throws std::runtime_error with `openError`
// when the file cannot be opened and `commitError` when it cannot be written or committed.
void writeTextFileAtomically(
    const QString& path,
    const std::function<void(std::string& buffer, const std::function<void()>& flush)>& writer,
    const char* openError, const char* commitError);

// Appends " x y z" with 17 significant digits.
void appendVec3(std::string& out, const Vec3& v);

inline Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 crossProduct(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dotProduct(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace vrix::mesh
