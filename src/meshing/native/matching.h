#pragma once

// Boundary matching: which input patch a boundary face of the volume mesh lies on, measured by
// how much of its area falls onto the input triangles of each patch, with the area it
// contributes to every input triangle; the coverage tolerance of a triangle; and the map of the
// output faces with their owner and neighbour cells.

#include "meshing/native/delaunay.h"
#include "meshing/native/outputfaces.h"
#include "meshing/native/records.h"
#include "meshing/native/surfaceindex.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vrix::meshing {

struct Match {
    std::int32_t patch = -1;  // -1: the face matches no patch
    // (input triangle, overlap area measured in that triangle's plane), in the order found.
    std::vector<std::pair<std::int32_t, double>> contributions;
    bool inexact = false;
    double maxSampleDistance2 = 0.0;
};

// min(1e-6 A + 2^-46 L, 1e-3 A) with L the perimeter of (a, b, c).
double coverageTolerance(double area, const Point& a, const Point& b, const Point& c);
double faceCoverage(double area, const Triangle& triangle, const std::vector<Point>& points);

// Area of the triangle (a, b, c) projected onto the plane of an input triangle (over
// `inputPoints`) and clipped to it.
double projectedOverlapArea(const Point& a, const Point& b, const Point& c, const Plane& plane,
                            const std::vector<Point>& inputPoints, const Triangle& triangle);

// Whether the clip of the projected face (a, b, c) to the triangle is shown to leave less than
// area * 1e-12, where `area` is the face's: only near one projected corner, shown with a rounding
// bound. False where unsure; matchBoundary clips those as before.
bool overlapNegligible(const Point& a, const Point& b, const Point& c, const Plane& plane,
                       const std::vector<Point>& inputPoints, const Triangle& triangle,
                       double area);

// Matches the face (three indices into `points`) against the input triangles held by `index`,
// with their planes (normals following the triangles' vertex order) and tolerance eps.
Match matchBoundary(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                    const std::vector<Triangle>& triangles, const std::vector<Plane>& planes,
                    const SurfaceIndex& index, double eps);

// Lists in `out` (cleared first) the triangles whose boxes meet `box` grown by d.
using GatherTriangles =
    std::function<void(const Box& box, double d, std::vector<std::int32_t>& out)>;

// What matchBoundary returns when an index over the triangles (over `inputPoints`, each box
// holding coordinates of magnitude at most `extent`) would visit exactly the triangles `gather`
// lists, in any order; the contributions come in the listed order and
// maxSampleDistance2 is not measured. The index's visiting order reaches the coverage sums and
// its pruning the sample distances, so the answer is given only where neither could change it:
// nullopt when a sum or a sample distance lies too close to its tolerance.
std::optional<Match> matchBoundaryAmong(const std::array<std::int32_t, 3>& face,
                                        const std::vector<Point>& points,
                                        const std::vector<Point>& inputPoints,
                                        const std::vector<Triangle>& triangles,
                                        const std::vector<Plane>& planes,
                                        const GatherTriangles& gather, double extent, double eps);

// The seven samples of the face all lie within eps of the input triangles of `patch`; raises
// match.maxSampleDistance2 as it goes and stops at the first failing sample.
bool faceSamplesNearPatch(const std::array<std::int32_t, 3>& face, std::int32_t patch,
                          const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                          const SurfaceIndex& index, double eps, Match& match);

// The face predicate handed to the smoothing and optimisation passes.
struct BoundaryMatchContext {
    const std::vector<Point>* points = nullptr;
    const std::vector<Triangle>* triangles = nullptr;
    const std::vector<Plane>* planes = nullptr;
    const SurfaceIndex* index = nullptr;
    double tolerance = 0.0;
    Normalization normalization;

    // The face matches `patch` (-1: matches none) and, mapped to metres, faces the same way as
    // every input triangle it covers.
    bool boundaryFaceOnPatch(const std::array<std::int32_t, 3>& face, std::int32_t patch) const;
};

// Fills `faces` (cleared first) with every face of the cells: vertices in the owner's face-table
// order, owner the first cell that has it, neighbour the second (-1 on the boundary), patch -1.
// A face of a third cell throws "Non-manifold output face.".
void collectOutputBoundaryFaces(const std::vector<Cell>& cells, OutputFaceMap& faces);

// Faces with their keys, gathered before they are put in key order.
using KeyedFaces = std::vector<std::pair<FaceKey, OutputFace>>;

// Appends, keyed and owned by cell c, the faces of c that its four slots of a face pairing as
// matchFaceSlots gives it leave unpaired (-1). Inline: the listings call it for every cell.
inline void appendUnpairedFaces(const std::vector<Cell>& cells, const std::int32_t* slots,
                                std::size_t c, KeyedFaces& out)
{
    if ((slots[0] | slots[1] | slots[2] | slots[3]) >= 0)
        return;
    for (int k = 0; k < 4; ++k) {
        if (slots[k] >= 0)
            continue;
        OutputFace face;
        face.v = tetFace(cells[c], k);
        face.owner = std::int32_t(c);
        out.emplace_back(sortedKey(face.v), face);
    }
}

// Puts the faces in key order; throws "Non-manifold output face." when two share a key.
void sortKeyedFaces(KeyedFaces& faces);

// The boundary faces alone of what collectOutputBoundaryFaces gives, from the cells' face
// pairing as matchFaceSlots gives it (-1 on the boundary), marked boundaryOnly. Throws
// "Non-manifold output face." when two cells hold a boundary face, std::invalid_argument when
// the pairing is not four slots a cell.
void collectBoundaryFacesOnly(const std::vector<Cell>& cells,
                              const LargeVector<std::int32_t>& pairing, OutputFaceMap& faces);

}  // namespace vrix::meshing
