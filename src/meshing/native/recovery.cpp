#include "meshing/native/stages.h"

#include "meshing/native/facemap.h"
#include "meshing/native/insertionorder.h"
#include "meshing/native/predicates.h"
#include "meshing/native/recoveryprogress.h"
#include "meshing/native/sortedboxes.h"
#include "meshing/native/trianglegrid.h"
#include "meshing/native/surfacerefine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxTriangles = 1073741823;

struct RecoveryPlanes {
    std::vector<Plane> planes;
    std::vector<double> areas;
};

void addPlane(RecoveryPlanes& out, const Triangle& t, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(t.v[0])];
    const Point n = geometry::cross(geometry::subtract(points[std::size_t(t.v[1])], p0),
                                    geometry::subtract(points[std::size_t(t.v[2])], p0));
    const double length = geometry::magnitude(n);
    out.planes.push_back(
        {p0, length > 0.0 ? geometry::scale(n, 1.0 / length) : Point{0.0, 0.0, 0.0}});
    out.areas.push_back(length / 2.0);
}

RecoveryPlanes planesOf(const std::vector<Triangle>& triangles, const std::vector<Point>& points)
{
    RecoveryPlanes out;
    out.planes.reserve(triangles.size());
    out.areas.reserve(triangles.size());
    for (const Triangle& t : triangles)
        addPlane(out, t, points);
    return out;
}

// The planes of the rebuilt triangles: a kept triangle (source[j] >= 0, its index before) has
// the same corners, so its plane and area are copied; the others are measured.
RecoveryPlanes carryPlanes(const std::vector<Plane>& planesBefore,
                           const std::vector<double>& areasBefore,
                           const std::vector<std::int32_t>& source,
                           const std::vector<Triangle>& after, const std::vector<Point>& points)
{
    RecoveryPlanes out;
    out.planes.reserve(after.size());
    out.areas.reserve(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
        const std::int32_t i = source[j];
        if (i < 0) {
            addPlane(out, after[j], points);
            continue;
        }
        out.planes.push_back(planesBefore[std::size_t(i)]);
        out.areas.push_back(areasBefore[std::size_t(i)]);
    }
    return out;
}

void insertSurfacePoints(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    const std::uint64_t cellBudget =
        std::min<std::uint64_t>(536870911ULL + 12ULL * attempt.options.pointBudget, 2147483647ULL);
    const std::int32_t n = std::int32_t(state.points().size());
    state.surfacePointCount = n;
    state.mesh = std::make_unique<DelaunayMesh>(state.points(), cellBudget, attempt.cancelPoll());
    const std::vector<std::int32_t> order = insertionOrder(state.points(), n, attempt.cancelPoll());
    state.mesh->insertInOrder(order, [&](std::size_t i) {
        attempt.reportProgress(18 + int(22.0 * double(i) / double(n)));
    });
    attempt.reportProgress(42);
    attempt.appendLogLine("Recovering boundary before interior refinement.");
}

std::string missingDiagnostic(AttemptState& state, std::size_t index, const Triangle& t,
                              double coverage)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Missing constraint " << index << ", patch " << t.patch << ", coverage " << coverage
         << ", edges";
    for (int k = 0; k < 3; ++k) {
        const auto key = edgeKey(t.v[std::size_t(k)], t.v[std::size_t((k + 1) % 3)]);
        line << (state.mesh->cachedHasEdge(state.edgeMemo, key) ? " 1" : " 0");
    }
    for (const std::int32_t v : t.v) {
        const Point p = state.normalization().toWorld(state.points()[std::size_t(v)]);
        line << " (" << p.x << "," << p.y << "," << p.z << ")";
    }
    line << '\n';
    return line.str();
}

// Whether the covered area of a triangle of `area` misses it by more than its coverage
// tolerance. That tolerance is never below 1e-6 of the area (the same product), so a smaller
// difference passes without measuring the triangle.
bool uncovered(double covered, double area, const Triangle& t, const std::vector<Point>& points)
{
    const double difference = std::fabs(covered - area);
    return !(difference <= 1e-6 * area) && difference > faceCoverage(area, t, points);
}

Point cellCentroid(const DelaunayMesh::Cell& cell, const std::vector<Point>& points)
{
    Point sum{0.0, 0.0, 0.0};
    for (const std::int32_t v : cell.vertices)
        sum = geometry::add(sum, points[std::size_t(v)]);
    return geometry::scale(sum, 0.25);
}

// A pass reads the flags with the match on every face, the reach only where a triangle changed:
// the flags come first, in the cache line of the match.
struct RecoveryMatch {
    Match match;
    bool measured = false;  // matched against the recovery surface at least once
    bool stale = false;     // to be measured again
    Box reach;              // the face's box grown by the matching tolerance
};

// What the passes keep of a boundary face, under its ordered vertex triple.
struct FaceMatches {
    std::array<std::int32_t, 3> triple;
    Match prepared;  // against the prepared surface
    RecoveryMatch recovery;
};

Box boxOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points, double grow)
{
    const Point& a = points[std::size_t(v[0])];
    const Point& b = points[std::size_t(v[1])];
    const Point& c = points[std::size_t(v[2])];
    return {std::min({a.x, b.x, c.x}) - grow, std::min({a.y, b.y, c.y}) - grow,
            std::min({a.z, b.z, c.z}) - grow, std::max({a.x, b.x, c.x}) + grow,
            std::max({a.y, b.y, c.y}) + grow, std::max({a.z, b.z, c.z}) + grow};
}

// The face's box grown by twice the tolerance: wider than the matching query reaches.
Box faceReach(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points, double eps)
{
    return boxOf(face, points, 2.0 * eps + 1e-12);
}

// After a pass rebuilt the recovery triangles: the triangles kept move to their new indices,
// and the matches that a removed or added triangle could reach are marked stale. Returns each
// new triangle's earlier index (-1 when it is new).
std::vector<std::int32_t> carryRecoveryMatches(std::vector<FaceMatches>& matches,
                                               const std::vector<Triangle>& before,
                                               const std::vector<Triangle>& after,
                                               const std::vector<Point>& points)
{
    // A triangle kept has the index of the first rebuilt triangle with its ordered triple. The
    // rebuilt triangles are listed by first vertex in index order (a vertex has a few), so the
    // first with the triple is found by reading its first vertex's short list.
    std::vector<std::int32_t> startOf(points.size() + 1, 0);
    for (const Triangle& t : after)
        ++startOf[std::size_t(t.v[0]) + 1];
    for (std::size_t v = 0; v < points.size(); ++v)
        startOf[v + 1] += startOf[v];
    std::vector<std::int32_t> byFirst(after.size());
    {
        std::vector<std::int32_t> fill(startOf.begin(), startOf.end() - 1);
        for (std::size_t i = 0; i < after.size(); ++i)
            byFirst[std::size_t(fill[std::size_t(after[i].v[0])]++)] = std::int32_t(i);
    }
    auto firstWith = [&](const std::array<std::int32_t, 3>& v) {
        const std::size_t first = std::size_t(v[0]);
        for (std::int32_t e = startOf[first]; e < startOf[first + 1]; ++e) {
            const std::int32_t j = byFirst[std::size_t(e)];
            if (sameKey(after[std::size_t(j)].v, v))
                return j;
        }
        return std::int32_t(-1);
    };
    std::vector<std::int32_t> moved(before.size(), -1);
    std::vector<Box> changed;
    std::vector<std::int32_t> source(after.size(), -1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::int32_t j = firstWith(before[i].v);
        if (j >= 0 && after[std::size_t(j)].patch == before[i].patch &&
            after[std::size_t(j)].face == before[i].face) {
            moved[i] = j;
            source[std::size_t(j)] = std::int32_t(i);
        } else {
            changed.push_back(boxOf(before[i].v, points, 0.0));
        }
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (source[i] < 0)
            changed.push_back(boxOf(after[i].v, points, 0.0));
    }
    const SortedBoxes changedBoxes(std::move(changed));
    for (FaceMatches& face : matches) {
        RecoveryMatch& entry = face.recovery;
        if (!entry.measured || entry.stale)
            continue;
        for (auto& [t, area] : entry.match.contributions) {
            (void)area;
            t = moved[std::size_t(t)];
            entry.stale = entry.stale || t < 0;
        }
        if (!entry.stale)
            entry.stale = changedBoxes.anyMeets(entry.reach);
    }
    return source;
}

// The recovery triangles that a tree over the recovery surface would visit for a face's match,
// found without building that tree each pass: the triangles still as prepared through the
// prepared surface's tree (the same corners over the same coordinates have the same boxes), the
// few made by the splits from a list. Usable only while the recovery surface's first points are
// the prepared ones.
class RecoveryCandidates {
    static bool sameTriangles(const std::vector<Triangle>& x, const std::vector<Triangle>& y)
    {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), sameTriangle);
    }

public:
    explicit RecoveryCandidates(const AttemptState& state)
        : prepared(*state.preparedTree)
    {
        const std::vector<Point>& points = state.boundary.points;
        const std::size_t n = state.preparedPoints.size();
        usable_ = prepared.points == &state.preparedPoints &&
                  prepared.triangles == &state.preparedTriangles &&
                  prepared.order.size() == state.preparedTriangles.size() &&
                  sameTriangles(state.recoveryTriangles, state.preparedTriangles) &&
                  n <= points.size() &&
                  (n == 0 ||
                   std::memcmp(points.data(), state.preparedPoints.data(), n * sizeof(Point)) == 0);
        if (!usable_)
            return;
        recoveryOf.resize(state.preparedTriangles.size());
        std::iota(recoveryOf.begin(), recoveryOf.end(), 0);
        preparedOf = recoveryOf;
    }

    bool usable() const { return usable_; }
    // The largest coordinate magnitude of the triangles' boxes: the splits add points between
    // the prepared ones.
    double extent() const { return prepared.extent; }

    // After a pass rebuilt the recovery triangles, with each new triangle's earlier index (-1
    // when it is new).
    void carry(const std::vector<std::int32_t>& source, const std::vector<Triangle>& after,
               const std::vector<Point>& points)
    {
        if (!usable_)
            return;
        std::fill(recoveryOf.begin(), recoveryOf.end(), -1);
        std::vector<std::int32_t> next(after.size(), -1);
        added.clear();
        addedBoxes.clear();
        for (std::size_t j = 0; j < after.size(); ++j) {
            const std::int32_t i = source[j] < 0 ? -1 : preparedOf[std::size_t(source[j])];
            if (i >= 0) {
                next[j] = i;
                recoveryOf[std::size_t(i)] = std::int32_t(j);
                continue;
            }
            added.push_back(std::int32_t(j));
            addedBoxes.push_back(triangleBounds(after[j], points));
        }
        preparedOf = std::move(next);
    }

    // The triangles whose boxes meet `box` grown by d, as the tree's box query tests them.
    void gather(const Box& box, double d, std::vector<std::int32_t>& out) const
    {
        out.clear();
        prepared.queryForMatch(box, d, [&](std::int32_t i) {
            const std::int32_t j = recoveryOf[std::size_t(i)];
            if (j >= 0)
                out.push_back(j);
        });
        const double lo[3] = {box[0] - d, box[1] - d, box[2] - d};
        const double hi[3] = {box[3] + d, box[4] + d, box[5] + d};
        for (std::size_t k = 0; k < added.size(); ++k) {
            const Box& b = addedBoxes[k];
            if (b[0] <= hi[0] && b[1] <= hi[1] && b[2] <= hi[2] && b[3] >= lo[0] &&
                b[4] >= lo[1] && b[5] >= lo[2])
                out.push_back(added[k]);
        }
    }

private:
    const SurfaceIndex& prepared;
    bool usable_ = false;
    std::vector<std::int32_t> recoveryOf;  // per prepared triangle: its recovery index, or -1
    std::vector<std::int32_t> preparedOf;  // per recovery triangle: its prepared index, or -1
    std::vector<std::int32_t> added;       // the recovery triangles not as prepared
    std::vector<Box> addedBoxes;
};

}  // namespace

void recoverBoundary(AttemptState& state)
{
    AttemptContext& attempt = state.attempt;
    Result& result = attempt.result;
    std::vector<Point>& points = state.points();
    insertSurfacePoints(state);

    DelaunayMesh& mesh = *state.mesh;
    state.recoveryTriangles = state.preparedTriangles;
    SurfacePointContext pointContext = surfacePointContext(state);
    SurfaceRefinementContext refinement;
    refinement.adaptation = false;
    refinement.options = &attempt.options;
    refinement.surface = &state.input;
    refinement.triangles = &state.recoveryTriangles;
    refinement.points = &points;
    refinement.constraint = state.constraint.get();
    refinement.pointContext = &pointContext;

    std::int32_t pass = 0;
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t previous = 0;
    int stall = 0;
    RecoveryProgress progress;
    std::vector<double> coveredPrepared;
    std::vector<char> inside;
    std::vector<std::int32_t> madeCells;  // the slots of the cells made since the last pass
    // The cells that had a boundary face in the last pass (ascending), and the cells a pass
    // reads for its boundary faces.
    std::vector<std::int32_t> boundaryCells;
    std::vector<std::int32_t> scanCells;
    std::vector<std::int32_t> spread;
    // The boundary faces the pass found: sorted triple, patch, and a cell with its face.
    struct RecoveredFace {
        FaceKey key;
        std::int32_t patch;
        std::int32_t cell;
        std::int32_t face;
    };
    std::vector<RecoveredFace> recovered;
    // A pass only appends points and the prepared surface stays as it is, so a face met again
    // with the same vertices in the same order matches the prepared surface exactly as before:
    // its match is kept under the ordered triple across the passes.
    // The match against the recovery surface depends only on the recovery triangles whose boxes
    // meet the face's box grown by the tolerance (an inexact match also on the nearest
    // triangles, so it is never kept). A pass changes the recovery surface only where it splits
    // triangles: a match is kept under the ordered triple, with its triangle indices carried
    // over to the rebuilt list, until a removed or added triangle comes within its reach.
    // Both are kept in one list in the order the faces were first met, and the map holds only
    // their positions: one small table to look up, and the carrying reads the list in order.
    FaceMap<std::int32_t> facePositions;
    std::vector<FaceMatches> faceMatches;
    // Most boundary faces are met again by the same cell's same face in the next pass: each
    // (cell, face) remembers the position it found (-1 none), which stands while the entry there
    // holds the face's triple, so that the table is probed for the changed faces alone.
    std::vector<std::int32_t> knownPositions;
    facePositions.reserve(state.preparedTriangles.size());
    // The first pass meets about a face for every prepared triangle and each later pass a few
    // more, as it does cells: outgrowing a list moves it whole into a block twice its size, all
    // fresh pages, so room for an eighth more is taken at once (untouched room costs no pages).
    const std::size_t faceRoom = state.preparedTriangles.size() * 9 / 8;
    faceMatches.reserve(faceRoom);
    recovered.reserve(faceRoom);
    knownPositions.reserve(4 * (mesh.cells.size() + mesh.cells.size() / 8));
    const double margin = 1e-9 * std::max(1.0, state.preparedTree->extent);
    // The classification's segments join neighbouring centroids, all close to the boundary.
    const TriangleGrid clearance(*state.preparedTree);
    // A pass after the first matches few faces against the recovery surface: most are answered
    // from these candidates, and the tree over the recovery surface is built only for the faces
    // whose match could turn on its visiting order or its pruning.
    RecoveryCandidates candidates(state);
    // The planes and areas of the recovery triangles, carried over the passes for the triangles
    // kept. Until the first split these are the prepared triangles over the same coordinates,
    // which the surface stage measured alike: they are read from there.
    RecoveryPlanes recovery;
    const std::vector<Plane>* recoveryPlanes = &state.preparedPlanes;
    const std::vector<double>* recoveryAreas = &state.preparedAreas;
    if (!candidates.usable() || state.preparedPlanes.size() != state.recoveryTriangles.size() ||
        state.preparedAreas.size() != state.recoveryTriangles.size()) {
        recovery = planesOf(state.recoveryTriangles, points);
        recoveryPlanes = &recovery.planes;
        recoveryAreas = &recovery.areas;
    }
    const GatherTriangles gather = [&candidates](const Box& box, double d,
                                                 std::vector<std::int32_t>& out) {
        candidates.gather(box, d, out);
    };
    for (;;) {
        result.recoveryPasses = pass;
        attempt.checkCancelled();
        coveredPrepared.assign(state.preparedTriangles.size(), 0.0);
        recovered.clear();
        state.edgeMemo.clear();

        // Built when a face is first matched against the recovery surface in this pass.
        std::optional<SurfaceIndex> recoveryTree;
        std::vector<double> coveredRecovery(state.recoveryTriangles.size(), 0.0);

        const std::int32_t cellCount = std::int32_t(mesh.cells.size());
        // A hull cell holds one of the four bounding vertices, the last points of the list.
        const std::int32_t hull = mesh.boundingVertex;
        auto onHull = [hull](const DelaunayMesh::Cell& cell) {
            for (const std::int32_t v : cell.vertices)
                if (v >= hull && v < hull + 4)
                    return true;
            return false;
        };
        auto classifiable = [&](std::int32_t c) {
            const DelaunayMesh::Cell& cell = mesh.cells[c];
            return mesh.domainClass(c) == 0 && cell.alive && !onHull(cell);
        };
        // Only the cells made since the last classification can be classifiable: after the
        // first pass the scan visits those alone, in the same ascending order, and every other
        // cell keeps its class and its inside flag from the pass before.
        const bool everyCell = pass == 0;
        if (!everyCell) {
            std::sort(madeCells.begin(), madeCells.end());
            madeCells.erase(std::unique(madeCells.begin(), madeCells.end()), madeCells.end());
        }
        inside.resize(std::size_t(cellCount), 0);
        const std::int32_t scanned = everyCell ? cellCount : std::int32_t(madeCells.size());
        // Classifies c and spreads its side to the unclassified cells around.
        auto classifyFrom = [&](std::int32_t c) {
            // A neighbour already classified lends its side when the segment between the
            // centroids stays clear of the boundary (its centroid then lies away from the
            // boundary, so its class is its true side); otherwise a ray classification.
            const Point centroid = cellCentroid(mesh.cells[c], points);
            std::int32_t k = 0;
            for (const std::int32_t n : mesh.cells[c].neighbours) {
                if (n < 0 || n >= cellCount || !mesh.cells[n].alive || mesh.domainClass(n) == 0)
                    continue;
                if (clearance.segmentClear(cellCentroid(mesh.cells[n], points), centroid, margin)) {
                    k = mesh.domainClass(n);
                    break;
                }
            }
            if (k == 0)
                k = state.preparedTree->classifyPoint(centroid);
            mesh.setDomainClass(c, k == 0 ? -1 : k);
            // The side spreads from here to the unclassified cells around, by the same clear
            // segments, before the scan reaches them: rays are cast about once per region
            // rather than once per cell whose lower neighbours are not classified yet.
            spread.clear();
            spread.push_back(c);
            while (!spread.empty()) {
                const std::int32_t from = spread.back();
                spread.pop_back();
                const Point origin = cellCentroid(mesh.cells[from], points);
                const std::int32_t side = mesh.domainClass(from);
                for (const std::int32_t n : mesh.cells[from].neighbours) {
                    if (n < 0 || n >= cellCount || !classifiable(n) ||
                        !clearance.segmentClear(origin, cellCentroid(mesh.cells[n], points),
                                                margin))
                        continue;
                    mesh.setDomainClass(n, side);
                    spread.push_back(n);
                }
            }
        };
        for (std::int32_t s = 0; s < scanned; ++s) {
            if (s % 512 == 0)
                attempt.checkCancelled();
            const std::int32_t c = everyCell ? s : madeCells[std::size_t(s)];
            if (classifiable(c))
                classifyFrom(c);
            // The scan has classified every cell before c, and the spreads reach only cells
            // not yet classified: c's class is final once c is passed. A slot that died since
            // an earlier pass keeps its old flag; only alive cells and their neighbours read it.
            const DelaunayMesh::Cell& cell = mesh.cells[c];
            inside[std::size_t(c)] = cell.alive && !onHull(cell) && mesh.domainClass(c) > 0 ? 1 : 0;
        }

        std::uint64_t unmatched = 0;
        if (knownPositions.size() < 4 * std::size_t(cellCount))
            knownPositions.resize(4 * std::size_t(cellCount), -1);
        // A cell's boundary faces change only when the cell or a neighbour is new (an old cell
        // keeps its class and flag, and a cell that lost a neighbour gained a new one): after
        // the first pass, the cells that had boundary faces, the new cells and their neighbours
        // are read, in the same ascending order; every other cell still has none.
        if (!everyCell) {
            scanCells.clear();
            for (const std::int32_t c : madeCells) {
                if (!mesh.cells[c].alive)
                    continue;
                scanCells.push_back(c);
                for (const std::int32_t n : mesh.cells[c].neighbours)
                    if (n >= 0)
                        scanCells.push_back(n);
            }
            std::sort(scanCells.begin(), scanCells.end());
            const std::size_t middle = scanCells.size();
            scanCells.insert(scanCells.end(), boundaryCells.begin(), boundaryCells.end());
            std::inplace_merge(scanCells.begin(), scanCells.begin() + std::ptrdiff_t(middle),
                               scanCells.end());
            scanCells.erase(std::unique(scanCells.begin(), scanCells.end()), scanCells.end());
        }
        boundaryCells.clear();
        const std::int32_t faceScan = everyCell ? cellCount : std::int32_t(scanCells.size());
        for (std::int32_t s = 0; s < faceScan; ++s) {
            if (s % 512 == 0)
                attempt.checkCancelled();
            const std::int32_t c = everyCell ? s : scanCells[std::size_t(s)];
            const DelaunayMesh::Cell& cell = mesh.cells[c];
            if (!cell.alive)
                continue;
            bool onBoundary = false;
            for (int k = 0; k < 4; ++k) {
                const std::int32_t other = cell.neighbours[std::size_t(k)];
                if (other >= 0 && other < c)
                    continue;
                const bool otherInside = other >= 0 && inside[std::size_t(other)];
                if (otherInside == bool(inside[std::size_t(c)]))
                    continue;
                onBoundary = true;
                const auto triple = tetFace(cell.vertices, k);
                std::int32_t& remembered = knownPositions[4 * std::size_t(c) + std::size_t(k)];
                if (remembered < 0 ||
                    !sameKey(faceMatches[std::size_t(remembered)].triple, triple)) {
                    auto [known, added] =
                        facePositions.try_emplace(triple, std::int32_t(faceMatches.size()));
                    remembered = known->second;
                    if (added) {
                        faceMatches.emplace_back();
                        faceMatches.back().triple = triple;
                        faceMatches.back().prepared =
                            matchBoundary(triple, points, state.preparedTriangles,
                                          state.preparedPlanes, *state.preparedTree, state.eps);
                    }
                }
                FaceMatches& face = faceMatches[std::size_t(remembered)];
                const Match& m = face.prepared;
                if (m.patch < 0) {
                    ++unmatched;
                    continue;
                }
                recovered.push_back({sortedKey(triple), m.patch, c, k});
                for (const auto& [t, a] : m.contributions)
                    coveredPrepared[std::size_t(t)] += a;
                RecoveryMatch& entry = face.recovery;
                if (!entry.measured || entry.stale) {
                    // Before the first split the recovery surface is the prepared one (same
                    // triangles, planes and tree over the same coordinates): the same match.
                    std::optional<Match> found;
                    if (pass == 0) {
                        found = m;
                    } else if (candidates.usable()) {
                        found = matchBoundaryAmong(triple, points, points,
                                                   state.recoveryTriangles, *recoveryPlanes,
                                                   gather, candidates.extent(), state.eps);
                    }
                    if (!found) {
                        if (!recoveryTree)
                            recoveryTree.emplace(points, state.recoveryTriangles);
                        found = matchBoundary(triple, points, state.recoveryTriangles,
                                              *recoveryPlanes, *recoveryTree, state.eps);
                    }
                    entry.match = std::move(*found);
                    entry.measured = true;
                    entry.stale = entry.match.inexact;
                    entry.reach = faceReach(triple, points, state.eps);
                }
                const Match& m2 = entry.match;
                if (m2.patch == m.patch) {
                    for (const auto& [t, a] : m2.contributions)
                        coveredRecovery[std::size_t(t)] += a;
                }
            }
            if (onBoundary)
                boundaryCells.push_back(c);
        }

        std::uint64_t missing = 0;
        for (std::size_t t = 0; t < state.preparedTriangles.size(); ++t) {
            if (uncovered(coveredPrepared[t], state.preparedAreas[t], state.preparedTriangles[t],
                          state.preparedPoints))
                ++missing;
        }
        attempt.appendLogLine("Recovery " + std::to_string(pass) + ": " + std::to_string(missing) +
                              " missing facets, " + std::to_string(unmatched) +
                              " unmatched boundary faces, " + std::to_string(points.size() - 4) +
                              " points.");
        if (missing == 0 && unmatched == 0)
            break;

        // A pass without progress only adds points, and each adds more than the one before.
        const bool stalled = progress.stalled(pass, missing, unmatched, points.size());

        if (unmatched < best) {
            best = unmatched;
            stall = 0;
            previous = unmatched;
        } else {
            const std::uint64_t limit = previous + std::max<std::uint64_t>(previous / 2, 32);
            previous = unmatched;
            if (unmatched > limit) {
                if (++stall >= 3)
                    throw std::runtime_error(
                        "Native boundary recovery is deteriorating (" + std::to_string(missing) +
                        " unrecovered surface facets, " + std::to_string(unmatched) +
                        " unmatched volume boundary faces; best " + std::to_string(best) +
                        "). Stopped further refinement; the previous mesh was not replaced.");
            } else {
                stall = 0;
            }
        }

        auto stillMissing = [&](std::size_t t) {
            return uncovered(coveredRecovery[t], (*recoveryAreas)[t], state.recoveryTriangles[t],
                             points);
        };
        if (pass == attempt.options.recoveryPasses || stalled) {
            if (stalled)
                attempt.appendLogLine("Recovery stopped: no fewer missing facets or unmatched "
                                      "faces in the last " +
                                      std::to_string(progress.passesWithoutProgress()) +
                                      " passes.");
            int written = 0;
            for (std::size_t t = 0; t < state.recoveryTriangles.size() && written < 16; ++t) {
                if (!stillMissing(t))
                    continue;
                attempt.appendLogText(missingDiagnostic(state, t, state.recoveryTriangles[t],
                                                        coveredRecovery[t] / (*recoveryAreas)[t]));
                ++written;
            }
            throw std::runtime_error("Native boundary recovery did not converge (" +
                                     std::to_string(missing) + " unrecovered surface facets, " +
                                     std::to_string(unmatched) +
                                     " unmatched volume boundary faces). The previous mesh was "
                                     "not replaced.");
        }

        const std::size_t before = points.size();
        const std::vector<Triangle> previousTriangles = state.recoveryTriangles;
        std::set<EdgeKey> splits;
        std::map<FaceKey, std::int32_t> centroids;
        for (std::size_t t = 0; t < state.recoveryTriangles.size(); ++t) {
            if (!stillMissing(t))
                continue;
            const Triangle& tri = state.recoveryTriangles[t];
            EdgeKey chosen{-1, -1};
            double chosenLength = -1.0;
            bool chosenMissing = false;
            for (int k = 0; k < 3; ++k) {
                const EdgeKey key = edgeKey(tri.v[std::size_t(k)], tri.v[std::size_t((k + 1) % 3)]);
                const bool present = mesh.cachedHasEdge(state.edgeMemo, key);
                const double length = geometry::magnitude(geometry::subtract(
                    points[std::size_t(key.first)], points[std::size_t(key.second)]));
                // A missing edge always beats a present one; among equals the longer wins.
                if (!present && !chosenMissing) {
                    chosen = key;
                    chosenLength = length;
                    chosenMissing = true;
                } else if (present == !chosenMissing && length > chosenLength) {
                    chosen = key;
                    chosenLength = length;
                }
            }
            if (chosenMissing) {
                splits.insert(chosen);
                continue;
            }
            const Point& p0 = points[std::size_t(tri.v[0])];
            const Point& p1 = points[std::size_t(tri.v[1])];
            const Point& p2 = points[std::size_t(tri.v[2])];
            const Point centroid =
                geometry::scale(geometry::add(geometry::add(p0, p1), p2), 1.0 / 3.0);
            const std::int32_t m = addSurfacePoint(pointContext, centroid);
            if (m == tri.v[0] || m == tri.v[1] || m == tri.v[2])
                splits.insert(chosen);
            else
                centroids[sortedKey(tri.v)] = m;
        }
        if (!centroids.empty()) {
            std::vector<Triangle> rebuilt;
            rebuilt.reserve(state.recoveryTriangles.size() + 2 * centroids.size());
            for (const Triangle& t : state.recoveryTriangles) {
                const auto it = centroids.find(sortedKey(t.v));
                if (it == centroids.end()) {
                    rebuilt.push_back(t);
                    continue;
                }
                const std::int32_t m = it->second;
                rebuilt.push_back({{t.v[0], t.v[1], m}, t.patch, t.face});
                rebuilt.push_back({{t.v[1], t.v[2], m}, t.patch, t.face});
                rebuilt.push_back({{t.v[2], t.v[0], m}, t.patch, t.face});
            }
            if (rebuilt.size() > kMaxTriangles)
                throw std::runtime_error(
                    "Native surface exceeds 32-bit topology addressing capacity.");
            state.recoveryTriangles = std::move(rebuilt);
        }
        refineProjectedSurface(refinement, splits);
        if (points.size() == before)
            throw std::runtime_error("Native boundary recovery could not add a new Steiner point.");
        const std::vector<std::int32_t> source = carryRecoveryMatches(
            faceMatches, previousTriangles, state.recoveryTriangles, points);
        recovery = carryPlanes(*recoveryPlanes, *recoveryAreas, source, state.recoveryTriangles,
                               points);
        recoveryPlanes = &recovery.planes;
        recoveryAreas = &recovery.areas;
        candidates.carry(source, state.recoveryTriangles, points);
        madeCells.clear();
        {
            mesh.logCreatedCells(&madeCells);
            const struct StopLog {
                DelaunayMesh& mesh;
                ~StopLog() { mesh.logCreatedCells(nullptr); }
            } stop{mesh};
            for (std::size_t p = before; p < points.size(); ++p)
                mesh.insertPoint(std::int32_t(p), false);
        }
        result.recoveryPoints += points.size() - before;
        attempt.reportProgress(44 + std::min(2 * pass, 18));
        ++pass;
    }

    attempt.reportProgress(65);
    // The recovered faces are protected on both sides: each is known by a cell and its face,
    // and the cell across it points back through exactly one face.
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        if (c % 512 == 0)
            attempt.checkCancelled();
        if (mesh.cells[c].alive)
            mesh.cells[c].protectedFaces = 0;
    }
    for (const RecoveredFace& f : recovered) {
        DelaunayMesh::Cell& cell = mesh.cells[f.cell];
        cell.protectedFaces = std::uint8_t(cell.protectedFaces | (1u << f.face));
        const std::int32_t other = cell.neighbours[std::size_t(f.face)];
        if (other < 0)
            continue;
        DelaunayMesh::Cell& across = mesh.cells[other];
        for (int k = 0; k < 4; ++k) {
            if (across.neighbours[std::size_t(k)] == f.cell)
                across.protectedFaces = std::uint8_t(across.protectedFaces | (1u << k));
        }
    }
    // The band cleanup matches the output boundary faces against the prepared surface again. A
    // face seen from its inside cell has the output face's vertex order, and the memo takes its
    // match while none of its vertices moves.
    for (const RecoveredFace& f : recovered) {
        if (!inside[std::size_t(f.cell)])
            continue;
        // The last pass left the face's position with the cell's face.
        const auto triple = tetFace(mesh.cells[f.cell].vertices, int(f.face));
        const std::size_t position =
            std::size_t(knownPositions[4 * std::size_t(f.cell) + std::size_t(f.face)]);
        state.boundaryMatches.remember(triple, points, faceMatches[position].prepared);
    }
    // The map takes the faces in key order. The keys are distinct (each face of the mesh is read
    // from one of its cells), so every sort gives the same order: the faces are dealt out by
    // their least vertex, which a comparison sort of all of them spent most of its time on, and
    // then each vertex's few are put in order by the other two.
    std::vector<std::int32_t> endOf(points.size() + 1, 0);
    for (const RecoveredFace& f : recovered)
        ++endOf[std::size_t(f.key[0]) + 1];
    for (std::size_t v = 0; v < points.size(); ++v)
        endOf[v + 1] += endOf[v];
    std::vector<RecoveredFace> ordered(recovered.size());
    for (const RecoveredFace& f : recovered)
        ordered[std::size_t(endOf[std::size_t(f.key[0])]++)] = f;
    // endOf[v] now ends vertex v's run, which starts where the run before it ends.
    for (std::size_t v = 0, begin = 0; v < points.size(); ++v) {
        const std::size_t end = std::size_t(endOf[v]);
        if (end - begin > 1)
            std::sort(ordered.begin() + std::ptrdiff_t(begin),
                      ordered.begin() + std::ptrdiff_t(end),
                      [](const RecoveredFace& x, const RecoveredFace& y) {
                          return x.key[1] != y.key[1] ? x.key[1] < y.key[1] : x.key[2] < y.key[2];
                      });
        begin = end;
    }
    state.faceMap.clear();
    for (const RecoveredFace& f : ordered)
        state.faceMap.emplace_hint(state.faceMap.end(), f.key, f.patch);
    attempt.appendLogLine("Boundary recovered; refining interior with protected boundary faces.");
}

}  // namespace vrix::meshing
