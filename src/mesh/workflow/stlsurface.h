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

// Index of each distinct point by its exact coordinates (-0 and +0 are one coordinate, as they
// compare equal); new points are appended to the list in order of first appearance.
class PointWelder {
public:
    explicit PointWelder(std::vector<Vec3>& points);
    std::uint64_t index(const Vec3& p);

private:
    std::size_t slotOf(const Vec3& p) const;
    void grow(std::size_t capacity);

    std::vector<Vec3>& points_;
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

// Writes the facets of a welded surface as ASCII STL records ("facet normal", "outer loop",
// three "vertex" lines, "endloop", "endfacet", no indentation, 17 significant digits). The text
// of each point is made once, however many facets and files use it.
class FacetWriter {
public:
    explicit FacetWriter(const WeldedStl& surface);
    void append(std::string& out, std::uint64_t triangle);

private:
    const WeldedStl& surface_;
    std::vector<std::uint64_t> offset_;  // per point: start in text_ + 1, 0 before first use
    std::vector<std::uint8_t> length_;
    std::vector<char> text_;
};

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
