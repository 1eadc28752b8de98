/*
 * Adapts the normalised input boundary and stores the outcome in the attempt state as the prepared
 * surface, with its search tree, face planes, areas and volume. runSurfaceStage labels smooth
 * regions first, keeps a reference copy when deviation is to be measured, and derives spacings and
 * tolerance from the enclosed volume and area. The compacted result must then pass the deviation,
 * closure, volume and area checks, which throw on failure. Calculations use normalised units, and
 * the scale L converts lengths to metres for results and messages.
 */
#include "meshing/native/stages.h"

#include "meshing/native/normalization.h"
#include "meshing/native/surfacerefine.h"
#include "meshing/native/surfacetopology.h"
#include "meshing/native/vertexedges.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxTriangles = 1073741823;

// The cross product is not scaled to unit length: its length is twice the triangle's area, which
// is why callers halve the magnitude.
Point triangleNormal(const Triangle& t, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(t.v[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(t.v[1])], p0),
                           geometry::subtract(points[std::size_t(t.v[2])], p0));
}

// Signed volume of the tetrahedron between the origin and the triangle. Over a closed,
// outward-wound surface the terms sum to the enclosed volume; inward winding gives its negative.
// Corners (1,0,0), (0,1,0), (0,0,1) give 1/6.
double tripleVolume(const Triangle& t, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(t.v[0])];
    return geometry::dot(p0, geometry::cross(points[std::size_t(t.v[1])],
                                             points[std::size_t(t.v[2])])) /
           6.0;
}

// The prepared triangles must close up into oriented shells: every edge used twice, once each
// way.
void checkClosedOriented(const std::vector<Triangle>& triangles, std::size_t pointCount)
{
    // An edge used as 3 to 7 and as 7 to 3 ends with count 2 and direction 0. A hole leaves count
    // 1, two neighbours wound alike leave direction 2 or -2, and four uses fail on count even if
    // their directions cancel.
    struct Uses {
        int count = 0;
        int direction = 0;  // +1 per use from the smaller vertex to the larger, -1 the other way
    };
    VertexEdges<Uses> edges(triangles, pointCount);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.v[std::size_t(k)];
            const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
            Uses& e = edges[edgeKey(a, b)];
            ++e.count;
            e.direction += a < b ? 1 : -1;
        }
    }
    for (std::size_t v = 0; v < edges.vertexCount(); ++v) {
        for (const auto& entry : edges.list(v)) {
            if (entry.value.count != 2 || entry.value.direction != 0)
                throw std::runtime_error("Surface adaptation did not preserve a closed oriented boundary.");
        }
    }
}

// The largest sampled distance between the prepared surface and the reference, both ways, into
// the Result; throws when it exceeds the deviation tolerance.
void measurePreparedDeviation(AttemptState& state)
{
    const double L = state.normalization().scale;
    double deviation = 0.0;
    std::vector<int> measuredFace(state.preparedPoints.size(), kNotMeasured);
    {
        // Neighbouring triangles share points and edges, so these tables record what has been
        // measured already. The block releases this edge table before the one for the reference is
        // built.
        VertexEdges<MeasuredMidpoint> measuredMidpoint(state.preparedTriangles,
                                                       state.preparedPoints.size());
        std::vector<std::int32_t> hints;
        for (const Triangle& t : state.preparedTriangles)
            maxSampleDeviation(*state.constraint, t, state.preparedPoints, deviation,
                               &measuredFace, &measuredMidpoint, &hints);
    }
    // The second pass samples the reference against the prepared surface, because the first alone
    // would miss a reference feature that adaptation cut off. Both passes feed the same running
    // maximum.
    std::vector<std::pair<int, int>> measuredGroup(state.constraint->points.size(),
                                                   {kNotMeasured, kNotMeasured});
    VertexEdges<MeasuredMidpoint> measuredMidpoint(state.referenceTriangles,
                                                   state.constraint->points.size());
    for (const Triangle& t : state.referenceTriangles)
        maxSampleDistanceToSurface(*state.constraint, t, state.preparedTriangles,
                                   *state.preparedTree, deviation, &measuredGroup,
                                   &measuredMidpoint);
    // Stored before the check, so the Result holds the measured value even when the throw follows.
    state.attempt.result.sampledDeviation = deviation * L;
    if (deviation > state.deviationTolerance * 1.000001)
        throw std::runtime_error("Surface adaptation exceeded the allowed geometric deviation (" +
                                 std::to_string(deviation * L) + " m; limit " +
                                 std::to_string(state.deviationTolerance * L) + " m).");
}

}  // namespace

SurfacePointContext surfacePointContext(AttemptState& state)
{
    return {state.boundary.pointKeys, state.boundary.points, state.attempt.options.pointBudget};
}

void surfaceAreaAndVolume(const std::vector<Triangle>& triangles, const std::vector<Point>& points,
                          double& area, double& volume)
{
    area = 0.0;
    volume = 0.0;
    for (const Triangle& t : triangles) {
        volume += tripleVolume(t, points);
        area += geometry::magnitude(triangleNormal(t, points)) / 2.0;
    }
}

void runSurfaceStage(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    Result& result = attempt.result;
    const Options& options = attempt.options;
    std::vector<Point>& points = state.points();
    std::vector<Triangle>& working = state.boundary.triangles;
    const double L = state.normalization().scale;
    const auto cancelPoll = attempt.cancelPoll();

    // Runs before the reference copy is taken, so that the reference triangles carry the same
    // region labels.
    labelSmoothRegions(working, points, options.featureAngle, cancelPoll);

    if (state.measurePrepared) {
        state.referencePoints = points;
        state.referenceTriangles = working;
        state.referenceTree =
            std::make_unique<SurfaceIndex>(state.referencePoints, state.referenceTriangles);
    }

    double V = 0.0;
    for (const Triangle& t : working)
        V += tripleVolume(t, points);
    // An inward-wound surface sums to a negative volume and is rejected here along with empty and
    // flat ones, so the divisions by A below have a positive area.
    if (working.empty() || V <= 1e-14)
        throw std::runtime_error("The surface encloses no usable domain.");
    double A = 0.0;
    for (const Triangle& t : working)
        A += geometry::magnitude(triangleNormal(t, points)) / 2.0;
    state.area = A;
    state.volume = V;
    attempt.reportProgress(8);
    result.inputVolume = V * L * L * L;

    const double h = state.relativeCellSize();
    // V / A acts as a thickness: a wide plate of thickness t has about t / 2, so thin bodies get
    // spacings below the cell size h. For a unit cube, V = 1 and A = 6: h = 1 gives 0.222 on the
    // surface and 0.167 inside, while h = 0.1 gives 0.1 for both.
    state.surfaceSpacing = std::min(4.0 * V / (3.0 * A), h);
    state.interiorSpacing = std::min(V / A, h);
    // A requested deviation is divided by L to match the normalised units, then capped at two
    // percent of V / A. For the unit cube with h = 1 and no request, d is 0.005 and the cap of
    // 0.0033 wins.
    const double d = options.surfaceDeviation > 0.0 ? options.surfaceDeviation / L : 0.005 * h;
    state.deviationTolerance = std::min(0.02 * V / A, d);
    state.eps = std::max(h * 1e-6, 3e-10);
    if (state.measurePrepared) {
        // The constraint is given half the tolerance while the final measurement accepts all of
        // it, which leaves a margin between the two.
        state.constraint = std::make_unique<SurfaceConstraint>(
            state.referencePoints, state.referenceTriangles, *state.referenceTree, state.input,
            state.normalization(), 0.5 * state.deviationTolerance, state.surfaceSpacing);
        prepareSurfaceConstraint(*state.constraint);
    }
    result.deviationTolerance = state.deviationTolerance * L;

    if (!options.skipSurfacePreparation) {
        attempt.appendLogLine(
            state.input.faceProjector
                ? "Surface preparation uses the original trimmed CAD faces and shared edges; no "
                  "primitive fitting."
                : "Surface preparation uses the original triangulated boundary; no primitive "
                  "fitting.");
    }

    // Adaptation is handed this copy, so the boundary keeps its old triangle list until the
    // assignment after compaction. The points have no such copy: refinement refers to those in the
    // state.
    std::vector<Triangle> adapted = working;
    SurfacePointContext pointContext = surfacePointContext(state);
    SurfaceRefinementContext refinement;
    refinement.adaptation = true;
    refinement.options = &attempt.options;
    refinement.surface = &state.input;
    refinement.triangles = &adapted;
    refinement.points = &points;
    refinement.constraint = state.constraint.get();
    refinement.pointContext = &pointContext;

    if (!options.skipSurfacePreparation) {
        // Dereferences the constraint, which this function builds only under measurePrepared, so
        // that flag must be set whenever preparation is not skipped.
        state.surfaceSizeField =
            surfaceWidthSizing(*state.constraint, state.surfaceSpacing, cancelPoll);
        attempt.appendLogLine("Surface face-width sizing: minimum spacing " +
                              std::to_string(state.surfaceSizeField->minimumSpacing() * L) +
                              " m; global surface spacing " +
                              std::to_string(state.surfaceSpacing * L) +
                              " m. Shared CAD boundaries are retained.");
        SurfaceAdaptation adaptation{*state.constraint,
                                     options.useSurfaceConstraint ? state.constraint.get()
                                                                  : nullptr,
                                     *state.surfaceSizeField, refinement,
                                     state.boundary.pointKeys};
        adaptSurface(attempt, adaptation);
    }

    if (adapted.size() > kMaxTriangles)
        throw std::runtime_error("Native surface exceeds 32-bit topology addressing capacity.");
    {
        // Points, triangles and keys go through compaction together, and the prepared copies are
        // taken afterwards so that their indices agree.
        std::vector<std::int32_t> remap;
        CompactionContext compaction{remap, points, adapted, state.boundary.pointKeys};
        compactSurfacePoints(compaction);
    }
    working = adapted;
    state.preparedTriangles = adapted;
    state.preparedPoints = points;
    state.preparedTree =
        std::make_unique<SurfaceIndex>(state.preparedPoints, state.preparedTriangles);

    // Has to follow the building of preparedTree, which the reference-to-prepared pass uses.
    if (state.measurePrepared)
        measurePreparedDeviation(state);

    // Planes and areas run parallel to preparedTriangles, index for index, so entries from an
    // earlier run must go first.
    state.preparedPlanes.clear();
    state.preparedAreas.clear();
    state.preparedPlanes.reserve(state.preparedTriangles.size());
    state.preparedAreas.reserve(state.preparedTriangles.size());
    double A2 = 0.0;
    double V2 = 0.0;
    for (const Triangle& t : state.preparedTriangles) {
        const Point n = triangleNormal(t, state.preparedPoints);
        const double length = geometry::magnitude(n);
        if (length < 1e-18)
            throw std::runtime_error(
                "Surface adaptation produced a collapsed face (region " + std::to_string(t.face) +
                ", vertices " + std::to_string(t.v[0]) + "/" + std::to_string(t.v[1]) + "/" +
                std::to_string(t.v[2]) + ", area " + std::to_string(length) + ").");
        state.preparedPlanes.push_back(
            {state.preparedPoints[std::size_t(t.v[0])], geometry::scale(n, 1.0 / length)});
        state.preparedAreas.push_back(length / 2.0);
        A2 += length / 2.0;
        V2 += tripleVolume(t, state.preparedPoints);
    }
    // Closure is confirmed before the volume test, because V2 is an enclosed volume only for a
    // closed, consistently wound surface.
    checkClosedOriented(state.preparedTriangles, state.preparedPoints.size());
    // Shifting a surface of area A by a distance e changes its volume by roughly e * A, hence a
    // limit of tolerance times area. Since the tolerance is at most 0.02 * V / A, the volume may
    // change by at most five percent: 2.5 * 0.0033 * 6 = 0.05 for the unit cube with h = 1.
    if (V2 <= 0.0 || std::fabs(V2 - V) > 2.5 * state.deviationTolerance * A ||
        std::fabs(A2 - A) > 0.05 * A)
        throw std::runtime_error(
            "Surface adaptation changed the domain volume or area beyond its geometric tolerance.");
    state.preparedArea = A2;
    state.preparedVolume = V2;
    result.preparedVolume = V2 * L * L * L;
    attempt.reportProgress(16);

    Surface& out = result.surface;
    out.patches = state.input.patches;
    out.faceProjector = state.input.faceProjector;
    out.curveProjector = state.input.curveProjector;
    out.text = state.input.text;
    out.triangles = state.preparedTriangles;
    // points still has the order copied into preparedPoints, so the output triangles index the
    // converted points correctly.
    denormalizePoints(points, state.normalization(), out.points);
    attempt.appendLogLine("Prepared surface: " + std::to_string(state.preparedPoints.size()) +
                          " points, " + std::to_string(state.preparedTriangles.size()) +
                          " triangles; cell size " + std::to_string(options.cellSize) + " m.");
}

}  // namespace vrix::meshing
