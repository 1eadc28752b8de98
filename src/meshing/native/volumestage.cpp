#include "meshing/native/stages.h"

#include "meshing/native/assembly.h"
#include "meshing/native/boundaryband.h"
#include "meshing/native/facemap.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/interior.h"
#include "meshing/native/normalization.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sliverbounds.h"

#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrix::meshing {

namespace {

void refineVolume(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    state.volumeSizeField = std::make_unique<BoundarySizeField>(
        state.preparedPoints, state.preparedTriangles, state.interiorSpacing, 0.8);
    refineInterior(*state.mesh, state.points(), *state.preparedTree, state.interiorSpacing,
                   attempt.options, attempt.result, attempt.cancelPoll(), attempt.logSink(),
                   *state.volumeSizeField, state.preparedPoints, state.preparedTriangles,
                   attempt.options.qualityOptimization ? &state.volumeSpacings : nullptr);
    attempt.reportProgress(75);
    attempt.appendLogLine(
        "Interior refinement finished: " + std::to_string(attempt.result.interiorPoints) +
        " inserted points. Optimizing and validating tetrahedra.");
}

// The cells of the domain: components of cells connected across faces that are not recovered
// boundary faces, kept when they are sealed off from the hull and lie inside the prepared
// surface.
void collectDomainCells(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    DelaunayMesh& mesh = *state.mesh;
    const std::vector<Point>& points = state.points();
    const std::int32_t count = std::int32_t(mesh.cells.size());
    std::vector<char> labelled(std::size_t(count), 0);
    std::vector<std::int32_t> walk;
    // The recovered faces hashed: every face of every cell is looked up once.
    FaceMap<char> recovered;
    recovered.reserve(state.faceMap.size());
    // The vertices of the recovered faces, flagged: a face with an unflagged vertex is not
    // recovered, and most faces have one (the interior points), so few faces are looked up.
    std::vector<char> onRecovered(points.size(), 0);
    for (const auto& entry : state.faceMap) {
        recovered.try_emplace(entry.first, 1);
        for (const std::int32_t v : entry.first) {
            if (v >= 0 && std::size_t(v) < onRecovered.size())
                onRecovered[std::size_t(v)] = 1;
        }
    }
    auto flagged = [&](std::int32_t v) {
        return v >= 0 && std::size_t(v) < onRecovered.size() && onRecovered[std::size_t(v)];
    };
    // A record may run into the next cache line: both of its lines are asked for.
    constexpr std::size_t kRecordAhead = 8;
    auto prefetchCell = [&mesh](std::int32_t c) {
        const char* const record = reinterpret_cast<const char*>(&mesh.cells[c]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + sizeof(DelaunayMesh::Cell) - 1);
    };
    state.outputCells.clear();
    for (std::int32_t start = 0; start < count; ++start) {
        if (!mesh.cells[start].alive || labelled[std::size_t(start)])
            continue;
        attempt.checkCancelled();
        // The component's cells are listed as they are walked, while their records are at
        // hand, and taken back if it is dropped.
        const std::size_t listed = state.outputCells.size();
        walk.clear();
        walk.push_back(start);
        labelled[std::size_t(start)] = 1;
        bool touchesHull = false;
        std::int32_t representative = start;
        double largest = -1.0;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            if (i % 512 == 0)
                attempt.checkCancelled();
            // The queue runs far ahead of the walk: the record of a cell a few places on is
            // prefetched here, and the corners of the next one, whose record is in by then.
            if (i + kRecordAhead < walk.size())
                prefetchCell(walk[i + kRecordAhead]);
            if (i + 1 < walk.size() && !touchesHull)
                for (const std::int32_t v : mesh.cells[walk[i + 1]].vertices)
                    if (std::size_t(v) < points.size())
                        __builtin_prefetch(&points[std::size_t(v)]);
            const DelaunayMesh::Cell& cell = mesh.cells[walk[i]];
            // A neighbour is queued before its record is read, so that the record is loaded
            // once, here; a dead one (none in a sound mesh) is passed over as before.
            if (!cell.alive)
                continue;
            // A component that reaches the hull is dropped: its representative is never asked
            // for, so its cells are neither measured nor listed past the first hull face.
            if (!touchesHull) {
                state.outputCells.push_back(cell.vertices);
                // orient3d's value, without its call for most cells.
                const double size = std::fabs(sliver::cellVolume(cell.vertices, points));
                if (size > largest) {
                    largest = size;
                    representative = walk[i];
                }
            }
            // Face k leaves out vertex k: with fewer than three flagged vertices no face of the
            // cell is recovered, with three only the face without the fourth may be.
            int count = 0;
            bool isFlagged[4];
            for (int k = 0; k < 4; ++k) {
                isFlagged[k] = flagged(cell.vertices[std::size_t(k)]);
                count += isFlagged[k];
            }
            for (int k = 0; k < 4; ++k) {
                const bool candidate = count == 4 || (count == 3 && !isFlagged[k]);
                if (candidate &&
                    recovered.find(sortedKey(tetFace(cell.vertices, k))) != recovered.end())
                    continue;
                const std::int32_t next = cell.neighbours[std::size_t(k)];
                if (next < 0) {
                    touchesHull = true;
                    continue;
                }
                if (labelled[std::size_t(next)])
                    continue;
                labelled[std::size_t(next)] = 1;
                walk.push_back(next);
            }
        }
        bool kept = !touchesHull;
        if (kept) {
            Point centroid{0.0, 0.0, 0.0};
            for (const std::int32_t v : mesh.cells[representative].vertices)
                centroid = geometry::add(centroid, points[std::size_t(v)]);
            kept = state.preparedTree->classifyPoint(geometry::scale(centroid, 0.25)) > 0;
        }
        if (!kept)
            state.outputCells.resize(listed);
    }
}

std::uint64_t cleanBoundaryBand(AttemptState& state, bool* cellsClear = nullptr)
{
    denormalizePoints(state.points(), state.normalization(), state.worldPoints);
    // A pairing left on these cells lists their boundary faces without sorting every face.
    if (state.outputPairing.empty())
        collectOutputBoundaryFaces(state.outputCells, state.boundaryFaces);
    else
        collectBoundaryFacesOnly(state.outputCells, state.outputPairing, state.boundaryFaces);
    const std::uint64_t removed = removeBoundaryBandCells(
        state.outputCells, state.points(), state.preparedTriangles, state.preparedPlanes,
        *state.preparedTree, state.eps, state.surfacePointCount, state.boundaryFaces,
        state.attempt.cancelPoll(), state.worldPoints, &state.boundaryMatches, cellsClear);
    // The pairing stays for the optimiser only while it is still the cells' own.
    if (removed > 0)
        LargeVector<std::int32_t>().swap(state.outputPairing);
    return removed;
}

}  // namespace

void runVolumeStage(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    Result& result = attempt.result;
    // The reference surface, its constraint and the recovery surface serve the surface stage
    // and the recovery only.
    state.constraint.reset();
    state.surfaceSizeField.reset();
    state.referenceTree.reset();
    std::vector<Point>().swap(state.referencePoints);
    std::vector<Triangle>().swap(state.referenceTriangles);
    std::vector<Triangle>().swap(state.recoveryTriangles);
    // The point keys merged the points the surface stage and the recovery added; the volume
    // passes append theirs without them. The input's triangles, point map and shells served
    // the surface stage, which left its triangles in the prepared list.
    state.boundary.pointKeys = PointKeyIndex();
    std::vector<Triangle>().swap(state.boundary.triangles);
    std::vector<std::int32_t>().swap(state.boundary.pointMap);
    std::vector<std::vector<std::int32_t>>().swap(state.boundary.shells);
    refineVolume(state);
    collectDomainCells(state);
    // The Delaunay store and its edge memo are done with once the domain cells are taken; the
    // quality passes that follow need that memory more.
    state.mesh.reset();
    state.edgeMemo.clear();
    releaseFreedMemory();

    const Options& options = attempt.options;
    if (options.qualityOptimization)
        optimizeVolumeQuality(state);
    if (state.outputCells.empty())
        throw std::runtime_error("No interior tetrahedra found.");
    // The band cleanup measures every cell against the quality bound the source-bounded cleanup
    // starts from; when all clear it, so do the cells it leaves, and that cleanup has nothing to do.
    bool cellsClear = false;
    result.bandCellsRemoved = cleanBoundaryBand(state, &cellsClear);
    if (options.qualityOptimization && !cellsClear)
        sourceBoundedCleanup(state, [&state] { return cleanBoundaryBand(state); });
    if (result.bandCellsRemoved > 0)
        attempt.appendLogLine("Removed " + std::to_string(result.bandCellsRemoved) +
                              " cells wholly within the numerical boundary band.");
    if (options.qualityOptimization || options.maxNonOrthogonality > 0)
        resolveVolumeQuality(state);
    // The quality passes leave their tables freed but resident; the output faces and the writers
    // come next and would otherwise raise the peak on top of them.
    releaseFreedMemory();

    OutputAssembly output;
    output.cells = &state.outputCells;
    output.points = &state.points();
    output.worldPoints = &state.worldPoints;
    output.faces = &state.boundaryFaces;
    output.across = &state.outputAcross;
    output.preparedPoints = &state.preparedPoints;
    output.preparedTriangles = &state.preparedTriangles;
    output.preparedPlanes = &state.preparedPlanes;
    output.preparedAreas = &state.preparedAreas;
    output.preparedTree = state.preparedTree.get();
    output.eps = state.eps;
    output.matches = &state.boundaryMatches;
    output.preparedVolume = state.preparedVolume;
    output.normalization = state.normalization();
    output.patches = state.input.patches;
    assembleOutput(attempt, output);
    state.boundaryMatches.clear();
}

}  // namespace vrix::meshing
