#pragma once

#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class vtkPolyData;

namespace vrix::geometry {
struct SurfaceMesh;
}

namespace vrix::mesh {

// The vertex lines of an ASCII STL file in file order, read leniently: every line that, with
// its leading blanks skipped, starts with "vertex" and splits into exactly four words gives
// one vertex in single precision (through double), a word that is not a number reading 0.
//
// `plain` tells whether the file is nothing but well-formed facets, one record per line, each
// coordinate a whole finite number: a "solid" line, then facets of "facet normal a b c",
// "outer loop", three "vertex x y z", "endloop" and "endfacet", then an "endsolid" line and the
// end of the file, printable ASCII only. For such a file the vertices are exactly what a strict
// STL reader takes from it, three to a triangle.
struct StlVertexLines {
    std::vector<std::array<float, 3>> vertices;
    bool plain = false;
};

// The file read in one mapped pass; an unreadable file gives no vertices.
StlVertexLines readStlVertexLines(const QString& path);

// The same, shared: the published surfaces are large and read by several steps of one hand-over
// (the cell-size estimate, the Mesh view), so the lines of the file read last are kept and
// handed out again while the file's identity (device, inode, size, modification and change
// times) is unchanged.
std::shared_ptr<const StlVertexLines> sharedStlVertexLines(const QString& path);

// The lines of the file writeAsciiStl writes of the surface, made without the text: it prints
// every coordinate with enough digits to read back the very double, so a corner reads as the
// float its double rounds to. Nothing when a corner is beyond single precision (such a file is
// not plain and is left to be read).
std::optional<StlVertexLines> writtenStlVertexLines(const vrix::geometry::SurfaceMesh& mesh);

// Keeps `lines` as the shared reading of the file at `path` as it is now, for a caller that has
// just written that file from the surface the lines were made of; nothing is kept when the path
// is no regular file.
void shareStlVertexLines(const QString& path, std::shared_ptr<const StlVertexLines> lines);

// The surface a strict STL reader with point merging makes of a plain file: points equal in
// single precision are one point, numbered in order of first appearance; a triangle whose
// corners fall onto fewer than three points is left out (its points stay).
vtkSmartPointer<vtkPolyData> weldedStlSurface(const StlVertexLines& lines);

}  // namespace vrix::mesh
