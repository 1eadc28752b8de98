/*
 * Checks a list of solid bodies and returns one report with a summary per body, a list of issues
 * and, if a mode is set, groups of connected bodies. checkBodies wraps runChecks, whose three
 * passes build on each other: bodies alone, then pairs with overlapping boxes, then connections.
 * The first pass marks a body usable and stores a mesh copy of it; the pair pass needs both. The
 * connection pass requires every body to be usable and no pair to be duplicate, overlapping or
 * undecided. Cancellation keeps what was gathered so far.
 */
#include "geometry/ops/bodycheck.h"

#include "geometry/ops/boolean.h"
#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/regioninterfaces.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/tessellation.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrix::geometry {

namespace {

double diagonalOf(const BodyCheckSummary& s)
{
    return magnitude(subtract(s.boundsMax, s.boundsMin));
}

// The per-body checks; false when the body is not usable. Throws on unexpected errors.
void checkOneBody(const Solid& body, std::size_t i, const BodyCheckCancel& cancel,
                  BodyCheckReport& report, Solid& working, bool& stop)
{
    BodyCheckSummary& summary = report.bodies[i];
    // The volume is computed just for a valid solid. Zero, negative, infinite and NaN results end
    // the check here, with the summary still unusable and its bounds unset.
    const double v = isValidSolid(body) ? volume(body) : 0.0;
    if (!isValidSolid(body) || !std::isfinite(v) || !(v > 0)) {
        addBodyCheckIssue(report, BodyCheckIssueKind::InvalidBody, i);
        return;
    }
    const SolidBounds box = boundingBox(body);
    summary.boundsMin = box.first;
    summary.boundsMax = box.second;
    summary.volume = v;
    summary.faceCount = faceCount(body);
    const double d = diagonalOf(summary);
    if (!isFinite(box.first) || !isFinite(box.second) || !std::isfinite(d) || !(d > 0)) {
        addBodyCheckIssue(report, BodyCheckIssueKind::InvalidBody, i);
        return;
    }

    SolidMesh mesh = tessellateBody(body);
    // A mesh body brings its own deflection; other kinds get 5e-4 of the diagonal, so d = 2 gives
    // 0.001.
    const double tolerance = body.kind == SolidKind::Mesh ? body.mesh_body->deflection : d * 5e-4;
    std::string error;
    auto meshBody = createMeshBody(mesh, tolerance, error);
    if (!meshBody) {
        addBodyCheckIssue(report, BodyCheckIssueKind::InvalidBoundary, i, error);
        return;
    }
    if (bodyCheckCancelled(cancel, report)) {
        stop = true;
        return;
    }
    // Gives the mesh away, so createMeshBody has to read it first.
    if (selfIntersects(std::move(mesh))) {
        addBodyCheckIssue(report, BodyCheckIssueKind::SelfIntersection, i);
        return;
    }
    // From here the pair pass may use the mesh copy. A bad face below or an exception takes usable
    // back, so the flag is final only when this body's check has ended.
    working.kind = SolidKind::Mesh;
    working.mesh_body = std::move(meshBody);
    summary.usable = true;

    // The area of a square whose side is 1e-4 of the diagonal, the same ratio as the short-edge
    // limit below: d = 2 gives 4e-8.
    const double smallArea = d * d * 1e-8;
    std::uint64_t smallCount = 0;
    int smallestSmall = -1;
    double smallestSmallArea = 0;
    for (int j = 0; j < summary.faceCount; ++j) {
        const double a = faceArea(body, j);
        summary.totalFaceArea += a;
        // The first bad face ends the loop and withdraws the body from the later passes, but the
        // small-face issue and the edge measurements still follow.
        if (!std::isfinite(a) || !(a > 0)) {
            BodyCheckIssue& issue =
                addBodyCheckIssue(report, BodyCheckIssueKind::InvalidBoundary, i,
                                  "A logical face has a non-finite or zero area.");
            issue.face = j;
            summary.usable = false;
            break;
        }
        if (summary.smallestFace < 0 || a < summary.smallestFaceArea) {
            summary.smallestFace = j;
            summary.smallestFaceArea = a;
        }
        if (a < smallArea) {
            ++smallCount;
            if (smallestSmall < 0 || a < smallestSmallArea) {
                smallestSmall = j;
                smallestSmallArea = a;
            }
        }
    }
    // One issue stands for all small faces. With a limit of 4e-8 and areas of 1e-8, 3e-8 and 1, it
    // names the face of 1e-8 and has count 2.
    if (smallCount > 0) {
        BodyCheckIssue& issue = addBodyCheckIssue(report, BodyCheckIssueKind::SmallFace, i);
        issue.face = smallestSmall;
        issue.value = smallestSmallArea;
        issue.count = smallCount;
    }
    if (bodyCheckCancelled(cancel, report)) {
        stop = true;
        return;
    }

    const double shortLength = d * 1e-4;
    std::uint64_t shortCount = 0;
    double shortest = 0;
    for (const auto& line : solidEdgePolylines(body)) {
        double length = 0;
        for (std::size_t k = 1; k < line.size(); ++k)
            length += magnitude(subtract(line[k], line[k - 1]));
        // A line with fewer than two points has length 0; skipping it keeps it from becoming the
        // shortest edge or counting as short.
        if (!std::isfinite(length) || !(length > 0))
            continue;
        if (summary.shortestEdge.empty() || length < summary.shortestEdgeLength) {
            summary.shortestEdgeLength = length;
            summary.shortestEdge = line;
        }
        if (length < shortLength) {
            shortest = shortCount == 0 ? length : std::min(shortest, length);
            ++shortCount;
        }
    }
    if (shortCount > 0) {
        BodyCheckIssue& issue = addBodyCheckIssue(report, BodyCheckIssueKind::ShortEdge, i);
        issue.value = shortest;
        issue.count = shortCount;
    }
}

// True when the shared extent exceeds t on all three axes. Boxes that merely meet do not count: x
// ranges 0 to 1 and 1 to 2 share 1 - 1 = 0, and separate boxes give a negative extent.
bool boxesOverlap(const BodyCheckSummary& a, const BodyCheckSummary& b, double t)
{
    return std::min(a.boundsMax.x, b.boundsMax.x) - std::max(a.boundsMin.x, b.boundsMin.x) > t &&
           std::min(a.boundsMax.y, b.boundsMax.y) - std::max(a.boundsMin.y, b.boundsMin.y) > t &&
           std::min(a.boundsMax.z, b.boundsMax.z) - std::max(a.boundsMin.z, b.boundsMin.z) > t;
}

// Looser than boxesOverlap: a gap of up to t on each axis still passes, so bodies that share just
// a face are let through.
bool boxesTouch(const BodyCheckSummary& a, const BodyCheckSummary& b, double t)
{
    return !(a.boundsMin.x > b.boundsMax.x + t || b.boundsMin.x > a.boundsMax.x + t ||
             a.boundsMin.y > b.boundsMax.y + t || b.boundsMin.y > a.boundsMax.y + t ||
             a.boundsMin.z > b.boundsMax.z + t || b.boundsMin.z > a.boundsMax.z + t);
}

void checkPair(const std::vector<Solid>& bodies, const std::vector<Solid>& working, std::size_t i,
               std::size_t j, BodyCheckReport& report)
{
    // These volumes come from the mesh copies, like the subtraction result below; mixing in
    // volumes of the original bodies could make triangulation error look like overlap.
    const double vi = volume(working[i]);
    const double vj = volume(working[j]);
    if (sameSolid(bodies[i], bodies[j])) {
        BodyCheckIssue& issue = addBodyCheckIssue(report, BodyCheckIssueKind::DuplicateBody, i);
        issue.otherBody = static_cast<std::int32_t>(j);
        issue.value = vi;
        return;
    }
    BooleanOptions options;
    options.surfaceTolerance = 0;
    options.complexityLimit = 500000;
    // Operation 1 takes body j away from body i. A nonzero status leaves the pair undecided, which
    // is recorded instead of being taken as no overlap.
    const BooleanResult r = triangulatedBoolean(working[i], working[j], 1, {}, {}, options);
    if (r.status != 0) {
        BodyCheckIssue& issue =
            addBodyCheckIssue(report, BodyCheckIssueKind::OverlapCheckIncomplete, i, r.message);
        issue.otherBody = static_cast<std::int32_t>(j);
        return;
    }
    double remaining = 0;
    for (const Solid& s : r.solids)
        remaining += volume(s);
    // What the subtraction removed from body i is the shared volume: vi = 2 with 1.5 remaining
    // gives 0.5. Differences up to u are ignored; for volumes 2 and 3 that is 2e-7.
    const double overlap = vi - remaining;
    const double u = std::min(vi, vj) * 1e-7;
    if (overlap > u) {
        // Nothing left of body i could also mean that it lies inside a larger body j, so a
        // duplicate needs matching volumes too.
        const bool duplicate = remaining <= u && std::abs(vi - vj) <= u;
        BodyCheckIssue& issue = addBodyCheckIssue(report,
                                                  duplicate ? BodyCheckIssueKind::DuplicateBody
                                                            : BodyCheckIssueKind::OverlappingBodies,
                                                  i);
        issue.otherBody = static_cast<std::int32_t>(j);
        issue.value = overlap;
    }
}

// Face-connected groups of the bodies; false when the check was stopped or stayed undecided.
bool connectBodies(const std::vector<Solid>& bodies, const BodyCheckCancel& cancel,
                   BodyCheckReport& report)
{
    // Union-find over body indices, starting with each body as its own root. Merging roots puts
    // bodies linked through a third one into the same group even if they do not touch.
    const std::size_t n = bodies.size();
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i)
        parent[i] = i;
    auto find = [&parent](std::size_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    bool incomplete = false;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (bodyCheckCancelled(cancel, report))
                return false;
            const BodyCheckSummary& a = report.bodies[i];
            const BodyCheckSummary& b = report.bodies[j];
            if (!boxesTouch(a, b, 2e-10 * std::min(diagonalOf(a), diagonalOf(b))))
                continue;
            const RegionInterfaceResult r = buildRegionInterfaces({bodies[i], bodies[j]});
            // A failure with noSharedInterface is a definite answer and adds no issue; other
            // failures leave the pair undecided.
            if (r.success) {
                parent[find(i)] = find(j);
            } else if (!r.noSharedInterface) {
                incomplete = true;
                BodyCheckIssue& issue = addBodyCheckIssue(
                    report, BodyCheckIssueKind::ConnectivityCheckIncomplete, i, r.message);
                issue.otherBody = static_cast<std::int32_t>(j);
            }
        }
    }
    // An undecided pair might have joined two groups, so no grouping is reported.
    if (incomplete)
        return false;
    // Groups are ordered by root index, their members ascending. If just bodies 0 and 1 of three
    // share a face, the result is {0, 1} and {2}, and the issue's count is 2.
    std::map<std::size_t, std::vector<std::size_t>> byRoot;
    for (std::size_t i = 0; i < n; ++i)
        byRoot[find(i)].push_back(i);
    for (auto& entry : byRoot)
        report.groups.push_back(std::move(entry.second));
    if (report.groups.size() > 1) {
        BodyCheckIssue& issue =
            addBodyCheckIssue(report, BodyCheckIssueKind::DisconnectedBodies, kWholeModel);
        issue.count = report.groups.size();
    }
    return true;
}

}  // namespace

// Returns the stored issue so that the caller can fill in otherBody, face, value or count, which
// otherwise keep their defaults. The reference lasts until the next issue is added, since growing
// the vector may move its elements.
BodyCheckIssue& addBodyCheckIssue(BodyCheckReport& report, std::int32_t kind, std::uint64_t body,
                                  const std::string& message)
{
    BodyCheckIssue issue;
    issue.kind = kind;
    issue.body = body;
    issue.message = message;
    report.issues.push_back(std::move(issue));
    return report.issues.back();
}

// An empty callback means the check cannot be cancelled. A true answer is also recorded in the
// report, and the caller must then return without further work.
bool bodyCheckCancelled(const BodyCheckCancel& cancel, BodyCheckReport& report)
{
    if (cancel && cancel()) {
        report.cancelled = true;
        return true;
    }
    return false;
}

namespace {

void runChecks(const std::vector<Solid>& bodies, const BodyCheckCancel& cancel, int mode,
               BodyCheckReport& report)
{
    const std::size_t n = bodies.size();
    report.bodies.resize(n);
    std::vector<Solid> working(n);
    // A wrong body count does not stop the checks; three bodies in Fluid mode give an issue with
    // count 3.
    if (mode == BodyCheckMode::Fluid && n != 1)
        addBodyCheckIssue(report, BodyCheckIssueKind::InvalidFluidBodyCount, kWholeModel).count = n;
    if (mode == BodyCheckMode::ConjugateHeatTransfer && n < 2)
        addBodyCheckIssue(report, BodyCheckIssueKind::InvalidChtBodyCount, kWholeModel).count = n;

    for (std::size_t i = 0; i < n; ++i) {
        if (bodyCheckCancelled(cancel, report))
            return;
        bool stop = false;
        try {
            checkOneBody(bodies[i], i, cancel, report, working[i], stop);
        } catch (...) {
            // checkOneBody may have set usable before it threw. The failure costs this body alone,
            // and the loop goes on with the next.
            report.bodies[i].usable = false;
            addBodyCheckIssue(report, BodyCheckIssueKind::BodyCheckIncomplete, i,
                              failureMessage(std::current_exception()));
        }
        if (stop)
            return;
    }

    for (std::size_t i = 0; i < n; ++i) {
        // Visits each unordered pair once, the later body being the issue's body and the earlier
        // its otherBody: three bodies give (1, 0), (2, 0) and (2, 1).
        for (std::size_t j = 0; j < i; ++j) {
            if (bodyCheckCancelled(cancel, report))
                return;
            const BodyCheckSummary& a = report.bodies[i];
            const BodyCheckSummary& b = report.bodies[j];
            if (!a.usable || !b.usable ||
                !boxesOverlap(a, b, 1e-10 * std::min(diagonalOf(a), diagonalOf(b))))
                continue;
            try {
                checkPair(bodies, working, i, j, report);
            } catch (...) {
                BodyCheckIssue& issue =
                    addBodyCheckIssue(report, BodyCheckIssueKind::OverlapCheckIncomplete, i,
                                      failureMessage(std::current_exception()));
                issue.otherBody = static_cast<std::int32_t>(j);
            }
        }
    }

    if (mode == BodyCheckMode::None || n == 0)
        return;
    for (const BodyCheckSummary& s : report.bodies) {
        if (!s.usable)
            return;
    }
    for (const BodyCheckIssue& issue : report.issues) {
        if (issue.kind == BodyCheckIssueKind::DuplicateBody ||
            issue.kind == BodyCheckIssueKind::OverlappingBodies ||
            issue.kind == BodyCheckIssueKind::OverlapCheckIncomplete)
            return;
    }
    connectBodies(bodies, cancel, report);
}

}  // namespace

BodyCheckReport checkBodies(const std::vector<Solid>& bodies, const BodyCheckCancel& cancel,
                            int mode)
{
    BodyCheckReport report;
    // Summaries and issues gathered before a throw stay in the report; groups are dropped because
    // they may be half filled.
    try {
        runChecks(bodies, cancel, mode, report);
    } catch (...) {
        // Only running out of memory gets here: the per-body and per-pair steps catch the rest.
        report.groups.clear();
        addBodyCheckIssue(report, BodyCheckIssueKind::BodyCheckIncomplete, kWholeModel,
                          failureMessage(std::current_exception()));
    }
    return report;
}

}  // namespace vrix::geometry
