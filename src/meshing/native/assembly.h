#pragma once

// The last step of an attempt: proves the cells valid in normalised and in exported
// coordinates, checks that they fill exactly the prepared surface's volume, that every boundary
// face lies on the patch of the input triangles it covers and faces out of the domain, and that
// every prepared triangle stays covered; then orders the faces and points for the polyMesh
// writer and moves the mesh into the Result.

#include "meshing/native/attempt.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/matchmemo.h"

#include <vector>

namespace vrix::meshing {

struct OutputAssembly {
    std::vector<Cell>* cells = nullptr;               // the recovered cells, positive in `points`
    const std::vector<Point>* points = nullptr;       // working points, normalised
    const std::vector<Point>* worldPoints = nullptr;  // the same in metres
    OutputFaceMap* faces = nullptr;                   // every face of the cells; emptied
    // Instead of `faces` when not empty: the cell across each face of each cell (four a cell, in
    // tetFace order, -1 on the boundary); emptied.
    LargeVector<std::int32_t>* across = nullptr;
    const std::vector<Point>* preparedPoints = nullptr;
    const std::vector<Triangle>* preparedTriangles = nullptr;
    const std::vector<Plane>* preparedPlanes = nullptr;
    const std::vector<double>* preparedAreas = nullptr;
    const SurfaceIndex* preparedTree = nullptr;
    double eps = 0.0;
    MatchMemo* matches = nullptr;  // remembered matches of the boundary faces, if any
    double preparedVolume = 0.0;  // normalised
    Normalization normalization;
    std::vector<Patch> patches;
};

struct SliverMemory;

// Whether an optimiser's memory was left on exactly `cells`: its list less the dead cells is
// `cells`, in order.
bool memoryHolds(const SliverMemory& memory, const std::vector<Cell>& cells);

// The face pairing of `cells` as OutputAssembly::across takes it, renumbered from a memory left on
// exactly these cells (memoryHolds), whose own pairing it takes. Empty when the memory is not on
// these cells or its links do not pair the faces as the cells do (one-sided, to a cell without
// the face, or a face on three cells): the faces are then to be paired afresh.
LargeVector<std::int32_t> takeOutputPairing(SliverMemory& memory, const std::vector<Cell>& cells);

// Writes the mesh part of the attempt's Result; throws the failure text of the first check that
// fails (with its diagnostic block in the Result's log).
void assembleOutput(AttemptContext& attempt, OutputAssembly& input);

}  // namespace vrix::meshing
