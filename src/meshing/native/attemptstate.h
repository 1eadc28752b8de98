#pragma once

// What one meshing attempt holds between its stages: the working surface and its reference
// copy, the spacings and tolerances derived from the domain, the prepared surface with its
// planes and tree, the recovery surface, the Delaunay store, the recovered boundary faces and,
// after interior refinement, the output cells. The stages receive it by reference; each fills
// the part that the following stages read.

#include "meshing/native/attempt.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/gradation.h"
#include "meshing/native/inputcheck.h"
#include "meshing/native/matchmemo.h"
#include "meshing/native/optimize.h"
#include "meshing/native/sizingfield.h"
#include "meshing/native/surfaceconstraint.h"
#include "meshing/native/surfaceindex.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vrix::meshing {

using EdgeMemo = std::map<std::pair<std::int32_t, std::int32_t>, bool>;
// Sorted vertex triple of a recovered boundary face to its patch.
using PatchMap = std::map<FaceKey, std::int32_t>;

struct AttemptState {
    AttemptState(AttemptContext& attempt_, const Surface& input_) : attempt(attempt_), input(input_)
    {
    }

    AttemptContext& attempt;
    const Surface& input;  // the caller's surface, metres

    // The working surface: normalised, merged points, outward triangles (input checks), then
    // edited by the surface passes. Points are appended through the key index.
    InputBoundary boundary;
    std::vector<Point>& points() { return boundary.points; }
    const Normalization& normalization() const { return boundary.normalization; }
    double relativeCellSize() const { return boundary.relativeCellSize; }

    double area = 0.0;                // A of the labelled working surface
    double volume = 0.0;              // V
    double surfaceSpacing = 0.0;      // min(4V / 3A, h)
    double interiorSpacing = 0.0;     // min(V / A, h)
    double deviationTolerance = 0.0;  // normalised
    double eps = 0.0;                 // numerical matching tolerance
    // Whether the surface stage builds the constraint and measures the prepared surface's
    // deviation; only a stage that skips the preparation may leave it out.
    bool measurePrepared = true;

    // The surface right after smooth-region labelling, the geometry every pass answers to.
    std::vector<Point> referencePoints;
    std::vector<Triangle> referenceTriangles;
    std::unique_ptr<SurfaceIndex> referenceTree;
    std::unique_ptr<SurfaceConstraint> constraint;
    std::unique_ptr<BoundarySizeField> surfaceSizeField;

    // The prepared surface: snapshot of the points after the surface stage, its triangles, their
    // planes, areas and tree.
    std::vector<Point> preparedPoints;
    std::vector<Triangle> preparedTriangles;
    std::vector<Plane> preparedPlanes;
    std::vector<double> preparedAreas;
    std::unique_ptr<SurfaceIndex> preparedTree;
    double preparedArea = 0.0;
    double preparedVolume = 0.0;  // normalised

    // Boundary recovery.
    std::vector<Triangle> recoveryTriangles;
    std::unique_ptr<DelaunayMesh> mesh;
    PatchMap faceMap;  // the boundary faces found by the last recovery pass
    EdgeMemo edgeMemo;
    std::int32_t surfacePointCount = 0;

    // After interior refinement.
    std::unique_ptr<BoundarySizeField> volumeSizeField;
    // The volume field's spacing at every point as the refinement looked it up, handed to the
    // source-checked cleanup, which reuses it for the points that have not moved since.
    VertexSpacingMemo volumeSpacings;
    std::vector<Cell> outputCells;
    std::vector<Point> worldPoints;
    OutputFaceMap boundaryFaces;
    // The face pairing of `outputCells` as matchFaceSlots gives it, left by the quality passes
    // when their last step kept the cells as they were; the band cleanup reads it, and while
    // no cell changes after, the sliver optimiser's first call takes it over.
    LargeVector<std::int32_t> outputPairing;
    // The verdicts the last quality smoothing left, which the source-checked cleanup's smoothing
    // takes on the cells and points that are still as it left them.
    QualityVerdicts smoothingVerdicts;
    // When not empty, the output faces come from it instead of `boundaryFaces`: the cell across
    // each face of each output cell (four a cell, -1 on the boundary).
    LargeVector<std::int32_t> outputAcross;
    PatchMap patchMap;
    // The output boundary faces' matches against the prepared surface, from the band cleanup
    // through the assembly.
    MatchMemo boundaryMatches;
};

}  // namespace vrix::meshing
