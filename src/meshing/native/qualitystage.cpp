// The quality stages of a volume attempt: the first optimisation after the domain cells are
// taken, the source-bounded cleanup of numerically bad cells along the boundary, patch
// assignment, the source-checked cleanup, the resolution loop that enforces the spacing and
// grading bounds, and the non-orthogonality gate.

#include "meshing/native/assembly.h"
#include "meshing/native/collapse.h"
#include "meshing/native/gradation.h"
#include "meshing/native/leafgrid.h"
#include "meshing/native/normalization.h"
#include "meshing/native/optimize.h"
#include "meshing/native/quality.h"
#include "meshing/native/reconnect.h"
#include "meshing/native/refine.h"
#include "meshing/native/sliverflips.h"
#include "meshing/native/sliverperturb.h"
#include "meshing/native/stages.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace vrix::meshing {

namespace {

// The function objects the passes receive; each refers to the attempt's state.
struct StagePasses {
    explicit StagePasses(AttemptState& state)
        : state(state)
        , attempt(state.attempt)
        , options(state.attempt.options)
        , result(state.attempt.result)
        , cancel(state.attempt.cancelPoll())
        , log(state.attempt.logSink())
    {
        match.points = &state.points();
        match.triangles = &state.preparedTriangles;
        match.planes = &state.preparedPlanes;
        match.index = state.preparedTree.get();
        match.tolerance = state.eps;
        match.normalization = state.normalization();
        const Normalization normalization = state.normalization();
        toWorld = [normalization](const Point& p) {
            return normalization.toWorld(p);
        };
        faceOnPatch = [this](const std::array<std::int32_t, 3>& face, std::int32_t patch) {
            return patchOf(face) == patch;
        };
        faceMatchesPatch = [this](const std::array<std::int32_t, 3>& face, std::int32_t patch) {
            return match.boundaryFaceOnPatch(face, patch);
        };
        recordedFaceOnPatch = [this](const std::array<std::int32_t, 3>& face) {
            const auto it = this->state.patchMap.find(sortedKey(face));
            return it != this->state.patchMap.end() && match.boundaryFaceOnPatch(face, it->second);
        };
        surfaceNormalsNear = [this](std::int32_t vertex) {
            std::vector<Point> normals;
            this->state.preparedTree->queryNearTriangles(this->state.points()[std::size_t(vertex)],
                                                         this->state.eps,
                                                         this->state.preparedPlanes, normals);
            return normals;
        };
        volumeSpacing = [this](const Point& p) {
            // The field's spacingAt, bit for bit, from the few leaves listed near p rather than
            // from a walk down the tree; the grid is laid at the first lookup.
            const BoundarySizeField& field = *this->state.volumeSizeField;
            if (!volumeLeaves)
                volumeLeaves = std::make_unique<LeafGrid>(field, field.globalSpacing);
            return volumeLeaves->spacingBelow(p, field.globalSpacing);
        };
        volumeGradient = state.volumeSizeField ? state.volumeSizeField->gradation : 0.0;
        faceAngleLimit = options.maxNonOrthogonality > 0 ? options.maxNonOrthogonality : 80.0;
        volumeTolerance = 1e-11 * std::fabs(result.preparedVolume);
    }

    std::int32_t patchOf(const std::array<std::int32_t, 3>& face) const
    {
        return matchBoundary(face, state.points(), state.preparedTriangles, state.preparedPlanes,
                             *state.preparedTree, state.eps)
            .patch;
    }

    // patchOf for the output boundary faces, whose matches are remembered for the later passes.
    std::int32_t boundaryPatchOf(const std::array<std::int32_t, 3>& face) const
    {
        return state.boundaryMatches
            .match(face, state.points(), state.preparedTriangles, state.preparedPlanes,
                   *state.preparedTree, state.eps)
            .patch;
    }

    void rebuildWorldPoints()
    {
        denormalizePoints(state.points(), state.normalization(), state.worldPoints);
    }

    std::uint64_t pointLimit() const { return options.pointBudget + 4; }
    std::uint64_t surfacePoints() const { return std::uint64_t(state.surfacePointCount); }

    std::uint64_t reconnect(LargeVector<std::int32_t> pairing = {},
                            const std::vector<std::int32_t>* suspects = nullptr,
                            LargeVector<std::int32_t>* unchanged = nullptr)
    {
        return reconnectQuality(state.outputCells, state.points(), cancel, pointLimit(), log,
                                toWorld, std::move(pairing), suspects, unchanged);
    }

    std::uint64_t sourceCheckedCollapse(VertexSpacingMemo& spacings, CollapseVerdicts& kept)
    {
        rebuildWorldPoints();
        return collapseRedundantVertices(state.outputCells, state.points(), state.patchMap, cancel,
                                         surfacePoints(), faceMatchesPatch, state.eps,
                                         volumeTolerance, &state.worldPoints, true, volumeSpacing,
                                         &spacings, &kept);
    }

    SliverStats perturb(std::int32_t passes, std::size_t fixed, bool constrained, bool withSpacing,
                        bool grading, SliverMemory* memory = nullptr)
    {
        const SliverStats stats =
            perturbSlivers(state.outputCells, state.points(), cancel, log, toWorld, passes, fixed,
                           constrained ? surfaceNormalsNear : ConstraintNormals{},
                           constrained ? recordedFaceOnPatch : BoundaryFaceCheck{},
                           withSpacing ? volumeSpacing : SizingFunction{}, faceAngleLimit, grading,
                           memory);
        result.smoothingMoves += stats.vertexMoves;
        result.localFlips += stats.angleFlips;
        return stats;
    }

    AttemptState& state;
    AttemptContext& attempt;
    const Options& options;
    Result& result;
    std::function<void()> cancel;
    std::function<void(const std::string&)> log;
    BoundaryMatchContext match;
    PointMap toWorld;
    BoundaryFacePredicate faceOnPatch;
    BoundaryFacePredicate faceMatchesPatch;
    BoundaryFaceCheck recordedFaceOnPatch;
    ConstraintNormals surfaceNormalsNear;
    SizingFunction volumeSpacing;
    std::unique_ptr<LeafGrid> volumeLeaves;  // volumeSpacing's, once it is asked for
    double volumeGradient = 0.0;  // the volume field's spacing grows at most this fast
    double faceAngleLimit = 80.0;
    double volumeTolerance = 0.0;
};

std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

void optimizeVolumeQuality(AttemptState& state)
{
    StagePasses passes(state);
    Result& result = passes.result;
    std::vector<Cell>& cells = state.outputCells;
    const std::uint64_t fixed = passes.surfacePoints();
    // The smoothing between the first two collapse calls only moves vertices.
    CollapseVerdicts collapseVerdicts;
    auto collapse = [&] {
        return collapseRedundantVertices(cells, state.points(), state.faceMap, passes.cancel, fixed,
                                         passes.faceOnPatch, 0.0, 0.0, nullptr, false, {},
                                         nullptr, &collapseVerdicts);
    };
    auto smooth = [&](LargeVector<std::int32_t>* pairing, QualityVerdicts* earlier,
                      QualityVerdicts* leave, std::vector<std::int32_t>* suspects) {
        return optimizeQuality(cells, state.points(), state.faceMap, passes.cancel, fixed, true, {},
                               {}, pairing, earlier, leave, suspects);
    };
    result.localFlips = removeSlivers(cells, state.points(), passes.cancel, 0.002);
    state.attempt.appendLogLine("Initial sliver optimization finished: " +
                                std::to_string(result.localFlips) + " edge flips.");
    result.collapsedVertices = collapse();
    collapseVerdicts.leave = false;
    // The second smoothing takes the first one's verdicts on the cells the collapses and flips
    // between them leave as they are.
    QualityVerdicts verdicts;
    result.smoothingMoves = smooth(nullptr, nullptr, &verdicts, nullptr);
    state.attempt.appendLogLine("Initial quality smoothing finished.");
    result.collapsedVertices += collapse();
    collapseVerdicts = {};
    result.localFlips += removeSlivers(cells, state.points(), passes.cancel, 0.02);
    // The cells stay as they are from the smoothing to the reconnection, which takes its
    // face pairing, and the cells the smoothing's verdicts leave in doubt: its limits (aspect
    // ratio 800, skewness 3.8) are tighter than the reconnection's (1000, 4) by far more than
    // the rounding of the world coordinates shifts either measure, while the input lies within
    // a thousand extents of the world origin. The skewness' degeneracy guards are absolute, not
    // relative, lengths: a face the smoothing cleared has a normal of at least 1e-15 and a centre
    // line of at least 1e-18 normalised lengths across it, which clears those guards at any
    // scale above a hundredth of a metre, or it leaves its cells in doubt. The gate below asks
    // for twice that scale, to keep a margin.
    LargeVector<std::int32_t> pairing;
    std::vector<std::int32_t> suspects;
    result.smoothingMoves += smooth(&pairing, &verdicts, &state.smoothingVerdicts, &suspects);
    const Normalization frame = state.normalization();
    const bool worldKeepsVerdicts =
        frame.scale >= 0.02 &&
        std::max({std::fabs(frame.origin.x), std::fabs(frame.origin.y),
                  std::fabs(frame.origin.z)}) <= 1e3 * frame.scale;
    // The band cleanup comes next, on these cells when the reconnection leaves them be.
    result.localFlips +=
        passes.reconnect(std::move(pairing), worldKeepsVerdicts ? &suspects : nullptr,
                         &state.outputPairing);
    // The recovered faces were the fixed boundary of these passes only.
    state.faceMap.clear();
    state.attempt.appendLogLine("Final quality optimization finished.");
}

void sourceBoundedCleanup(AttemptState& state, const std::function<std::uint64_t()>& cleanBand)
{
    StagePasses passes(state);
    Result& result = passes.result;
    bool numericallyBad = false;
    for (std::size_t c = 0; c < state.outputCells.size() && !numericallyBad; ++c) {
        if (c % 512 == 0)
            passes.cancel();
        numericallyBad = tetQualityExceeds(state.outputCells[c], state.worldPoints, 1000);
    }
    if (!numericallyBad)
        return;
    // The collapses and repairs below change the cells the pairing was made for.
    LargeVector<std::int32_t>().swap(state.outputPairing);
    for (const auto& [key, face] : state.boundaryFaces) {
        if (face.neighbour >= 0)
            continue;
        const std::int32_t patch = passes.boundaryPatchOf(face.v);
        if (patch >= 0)
            state.patchMap[key] = patch;
    }
    const std::uint64_t n = collapseRedundantVertices(
        state.outputCells, state.points(), state.patchMap, passes.cancel, passes.surfacePoints(),
        passes.faceMatchesPatch, state.eps, passes.volumeTolerance, &state.worldPoints, false, {});
    if (n == 0)
        return;
    result.collapsedVertices += n;
    state.attempt.appendLogLine("Source-bounded numerical cleanup: " + std::to_string(n) +
                                " auxiliary vertices collapsed.");
    result.localFlips += passes.reconnect();
    result.bandCellsRemoved += cleanBand();
}

void resolveVolumeQuality(AttemptState& state)
{
    StagePasses passes(state);
    AttemptContext& attempt = state.attempt;
    Result& result = passes.result;
    const Options& options = passes.options;
    std::vector<Cell>& cells = state.outputCells;
    const double limit = passes.faceAngleLimit;

    // Patch assignment.
    state.patchMap.clear();
    for (const auto& [key, face] : state.boundaryFaces) {
        if (face.neighbour >= 0)
            continue;
        const std::int32_t patch = passes.boundaryPatchOf(face.v);
        if (patch < 0) {
            std::ostringstream line;
            line << std::setprecision(17) << "Unmatched recovery boundary face (metres):";
            for (std::int32_t v : face.v) {
                const Point p = state.normalization().toWorld(state.points()[std::size_t(v)]);
                line << " (" << p.x << "," << p.y << "," << p.z << ")";
            }
            attempt.appendLogLine(line.str());
            throw std::runtime_error("A recovery boundary face lost its original patch.");
        }
        state.patchMap[key] = patch;
    }
    state.boundaryFaces.clear();
    // Most cells keep their vertices, and most vertices their places, from the last smoothing
    // to the first of the cleanup below, which takes its verdicts on them.
    QualityVerdicts smoothed = std::move(state.smoothingVerdicts);
    // What an optimizer call measured, for the next, which takes over what the passes between
    // left as it was.
    SliverMemory measured;
    measured.pairing = std::move(state.outputPairing);
    SliverStats stats = passes.perturb(options.qualityOptimization ? 8 : 0, 0, false, false, false,
                                       options.qualityOptimization ? &measured : nullptr);
    // Whether the metre positions follow the points as they are now.
    bool worldCurrent = false;

    if (options.qualityOptimization) {
        // Most vertices keep their place from one spacing lookup to the next, many of them
        // since the refinement looked them up.
        VertexSpacingMemo spacings = std::move(state.volumeSpacings);
        // Source-checked cleanup.
        const int iterations = options.maxNonOrthogonality > 0 ? 8 : 2;
        for (int i = 0; i < iterations; ++i) {
            if (i > 0 && !(stats.maxNonOrthogonalityDegrees > limit))
                break;
            // The smoothing between the two collapse calls only moves vertices.
            CollapseVerdicts verdicts;
            const std::uint64_t a = passes.sourceCheckedCollapse(spacings, verdicts);
            const std::uint64_t b = optimizeQuality(
                cells, state.points(), state.patchMap, passes.cancel, passes.surfacePoints(), false,
                passes.faceMatchesPatch, passes.surfaceNormalsNear, nullptr,
                smoothed.cells.empty() ? nullptr : &smoothed);
            verdicts.leave = false;
            const std::uint64_t c = passes.sourceCheckedCollapse(spacings, verdicts);
            verdicts = {};
            result.collapsedVertices += a + c;
            result.smoothingMoves += b;
            attempt.appendLogLine("Source-checked recovery cleanup " + std::to_string(i) + ": " +
                                  std::to_string(a + c) + " redundant vertices removed; " +
                                  std::to_string(b) +
                                  " tangential moves. Inspected vertices remain fixed.");
            const SliverStats next =
                passes.perturb(options.maxNonOrthogonality > 0 ? 64 : 8, passes.surfacePoints(),
                               true, false, false, &measured);
            const bool improved =
                next.facesAboveLimit < stats.facesAboveLimit ||
                next.maxNonOrthogonalityDegrees < stats.maxNonOrthogonalityDegrees - 1e-6;
            stats = next;
            if (!improved)
                break;
        }

        // Resolution.
        // The grading checks and the first refinement of each round come straight after an
        // optimiser call, which leaves the faces paired for the cells as they are: while its
        // memory still lists the cells, they read that pairing rather than pair the faces again.
        FacePairing optimiserPairing;
        auto pairingLeft = [&]() -> const FacePairing* {
            if (!memoryHolds(measured, cells))
                return nullptr;
            optimiserPairing = {measured.cells, measured.adjacent};
            return &optimiserPairing;
        };
        auto measureGrading = [&] {
            if (const FacePairing* paired = pairingLeft())
                return measureVolumeGrading(*paired, state.worldPoints, passes.cancel);
            return measureVolumeGrading(cells, state.worldPoints, passes.cancel);
        };
        int restarts = 0, logged = 0;
        const std::size_t fixed = passes.surfacePoints();
        auto failIncomplete = [&](const std::pair<std::uint64_t, double>& g) {
            throw std::runtime_error(
                "Native mesh repair remains incomplete: " + std::to_string(g.first) +
                " abrupt neighboring-cell transitions (maximum volume ratio " + text(g.second) +
                ", limit 8); maximum non-orthogonality " + text(stats.maxNonOrthogonalityDegrees) +
                " degrees. The previous mesh was not replaced.");
        };
        while (true) {
            stats = passes.perturb(8, fixed, true, true, true, &measured);
            while (true) {
                RefinementTally oversized{0, 0.0}, abrupt{0, 1.0};
                const std::uint64_t s = refineConformingQuality(
                    cells, state.points(), state.patchMap, passes.cancel, passes.pointLimit(), 0,
                    passes.toWorld, passes.volumeSpacing, &oversized, &abrupt,
                    passes.volumeGradient, &spacings, pairingLeft());
                if (oversized.count == 0 && abrupt.count == 0)
                    break;
                if (s > 0) {
                    std::ostringstream line;
                    line << "Final resolution pass " << logged << ": " << s
                         << " conforming edge subdivisions; " << oversized.count
                         << " oversized edges; maximum edge/spacing ratio " << oversized.maximum
                         << "; " << abrupt.count
                         << " abrupt neighboring-cell transitions; maximum volume ratio "
                         << abrupt.maximum << ".";
                    attempt.appendLogLine(line.str());
                    ++logged;
                    continue;
                }
                stats = passes.perturb(16, fixed, true, true, true, &measured);
                passes.rebuildWorldPoints();
                const auto gradedAgain = measureGrading();
                const auto spacedAgain =
                    computeLocalSpacing(cells, state.points(), passes.volumeSpacing, passes.cancel,
                                        nullptr, 2.0, passes.volumeGradient, &spacings);
                if (spacedAgain.first < oversized.count || gradedAgain.first < abrupt.count ||
                    gradedAgain.second < abrupt.maximum * 0.9999)
                    continue;
                if (spacedAgain.first != 0)
                    throw std::runtime_error(
                        "Native local mesh spacing could not be repaired without invalid or "
                        "duplicate vertices. The previous mesh was not replaced.");
                attempt.appendLogLine(
                    "Grading-only repair stalled; continuing angle optimization and conforming "
                    "quality refinement before rechecking grading.");
                break;
            }

            stats = passes.perturb(options.maxNonOrthogonality > 0 ? 64 : 8, fixed, true, true,
                                   false, &measured);
            const auto o =
                computeLocalSpacing(cells, state.points(), passes.volumeSpacing, passes.cancel,
                                    nullptr, 2.0, passes.volumeGradient, &spacings);
            if (o.first != 0)
                throw std::runtime_error(
                    "Native quality optimization exceeded the local mesh size bound. The previous "
                    "mesh was not replaced.");
            passes.rebuildWorldPoints();
            const auto g = measureGrading();
            const bool unsuitable =
                options.maxNonOrthogonality > 0 && stats.maxNonOrthogonalityDegrees > limit;
            bool accepted = false;
            if (restarts >= 7) {
                if (g.first != 0)
                    failIncomplete(g);
                accepted = true;
            } else if (g.first == 0 && !unsuitable) {
                accepted = true;
            } else {
                if (unsuitable) {
                    const std::uint64_t s = refineConformingQuality(
                        cells, state.points(), state.patchMap, passes.cancel, passes.pointLimit(),
                        limit, passes.toWorld, {}, nullptr, nullptr);
                    if (s > 0) {
                        attempt.appendLogLine(
                            "Conforming quality refinement: " + std::to_string(s) +
                            " edges subdivided; rechecking local spacing and "
                            "neighboring-cell grading.");
                        ++restarts;
                        continue;
                    }
                }
                if (g.first == 0) {
                    accepted = true;
                } else if (stats.vertexMoves > 0 || stats.angleFlips > 0) {
                    ++restarts;
                    continue;
                } else {
                    failIncomplete(g);
                }
            }
            if (accepted) {
                std::ostringstream line;
                line << "Final resolution verified: maximum edge/spacing ratio " << o.second
                     << "; limit " << 2 << "; " << o.first
                     << " oversized edges; maximum neighboring-cell volume ratio " << g.second
                     << "; limit " << 8 << ".";
                attempt.appendLogLine(line.str());
                // The verified points are the final ones.
                worldCurrent = true;
                break;
            }
        }
    }
    // The last optimiser call left the cells as they are: the output faces are read from its
    // face pairing rather than sorted again, unless it no longer lists these cells or its links
    // fail their check.
    if (!cells.empty())
        state.outputAcross = takeOutputPairing(measured, cells);
    measured = {};  // the stages after need its room

    // Non-orthogonality gate.
    if (!worldCurrent)
        passes.rebuildWorldPoints();
    if (state.outputAcross.empty())
        collectOutputBoundaryFaces(cells, state.boundaryFaces);
    if (options.maxNonOrthogonality > 0 &&
        stats.maxNonOrthogonalityDegrees > options.maxNonOrthogonality) {
        std::ostringstream message;
        message << "Native mesh quality remains unsuitable: maximum non-orthogonality "
                << stats.maxNonOrthogonalityDegrees << " degrees exceeds "
                << options.maxNonOrthogonality << " degrees (" << stats.facesAboveLimit
                << " faces above the requested limit). The previous mesh was not replaced.";
        throw std::runtime_error(message.str());
    }
}

}  // namespace vrix::meshing
