#pragma once

// The last step of an attempt: proves the cells valid in normalised and in exported
// coordinates, checks that they fill exactly the prepared surface's volume, that every boundary
// face lies on the patch of the input triangles it covers and faces out of the domain, and that
// every prepared triangle stays covered; then orders the faces and points for the polyMesh
// writer and moves the mesh into the Result.

#include "meshing/native/attempt.h"
#include "meshing/native/matchmemo.h"

#include <vector>

namespace vrix::meshing {

struct OutputAssembly {
    std::vector<Cell>* cells = nullptr;               // the recovered cells, positive in `points`
    const std::vector<Point>* points = nullptr;       // working points, normalised
    const std::vector<Point>* worldPoints = nullptr;  // the same in metres
    OutputFaceMap* faces = nullptr;                   // every face of the cells; emptied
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

// Writes the mesh part of the attempt's Result; throws the failure text of the first check that
// fails (with its diagnostic block in the Result's log).
void assembleOutput(AttemptContext& attempt, OutputAssembly& input);

}  // namespace vrix::meshing
