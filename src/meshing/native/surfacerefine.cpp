/*
 * Adapts a triangulated surface to its sizing field and surface tolerance by splitting, flipping,
 * collapsing and moving. After an initial feature collapse and flip sweep, rounds of marking,
 * splitting, flipping and collapsing run until no edge is marked or the round limit is reached;
 * collapse, relocation and flip rounds follow, and planar patches are remeshed last. Marked edges
 * travel as a sorted list without duplicates, which the split step relies on for its lookups. The
 * passes share one change log so that later sweeps judge only touched triangles, and it has to
 * follow every renumbering and vertex move made while sweeps remain.
 */
#include "meshing/native/surfacerefine.h"

#include "meshing/native/planarremesh.h"
#include "meshing/native/samples.h"
#include "meshing/native/surfacechanges.h"
#include "meshing/native/surfacecollapse.h"
#include "meshing/native/surfacelengths.h"
#include "meshing/native/vertexedges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxTriangles = 1073741823;

Point midpoint(const Point& a, const Point& b)
{
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

// Point indices held from before are stale afterwards. The change log is renumbered through the
// same remap; without a log, the caller must not have started one yet.
void compact(SurfaceAdaptation& adaptation, SurfaceChanges* changes = nullptr)
{
    std::vector<std::int32_t> remap;
    CompactionContext context{remap, *adaptation.refinement.points,
                              *adaptation.refinement.triangles, adaptation.keys};
    compactSurfacePoints(context);
    if (changes)
        changes->renumber(remap, context.points.size(), context.triangles);
}

// Per edge, whether its triangles belong to more than one (patch, face) group.
class EdgeGroups {
public:
    // An edge's answer is right only if all triangles using it are in the list. The first triangle
    // sets the edge's group and a later one that differs in patch or face marks it shared: (patch
    // 0, face 3) beside (patch 0, face 4) is shared, two of (0, 3) are not.
    EdgeGroups(const std::vector<Triangle>& triangles, std::size_t pointCount)
        : edges(triangles, pointCount)
    {
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                Group& group = edges[key];
                if (!group.used)
                    group = {true, false, t.patch, t.face};
                else if (group.patch != t.patch || group.face != t.face)
                    group.shared = true;
            }
        }
    }

    // An edge unknown to the table counts as not shared.
    bool shared(const EdgeKey& key) const
    {
        const Group* group = edges.find(key);
        return group && group->shared;
    }

private:
    struct Group {
        bool used = false;
        bool shared = false;
        std::int32_t patch = 0, face = 0;  // the first group met
    };

    VertexEdges<Group> edges;
};

}  // namespace

// The set already iterates in the sorted, duplicate-free order that the vector overload needs.
void refineProjectedSurface(SurfaceRefinementContext& context, const std::set<EdgeKey>& marked,
                            SurfaceChanges* changes)
{
    refineProjectedSurface(context, std::vector<EdgeKey>(marked.begin(), marked.end()), changes);
}

// Splits every marked edge at its midpoint and rebuilds the triangles around it. The list must be
// sorted and free of duplicates, with the smaller vertex first in each key, because both the
// binary search and the run lookup depend on that order. All split points are made before any
// triangle is cut, so the triangles on both sides of an edge get the same point and no crack
// opens.
void refineProjectedSurface(SurfaceRefinementContext& context,
                            const std::vector<EdgeKey>& marked, SurfaceChanges* changes)
{
    std::vector<Triangle>& triangles = *context.triangles;
    std::vector<Point>& points = *context.points;
    const bool project = context.adaptation && context.options->useSurfaceConstraint &&
                         context.surface->faceProjector;
    // Collects the faces meeting at each marked edge, so that the midpoint of an edge between two
    // faces is projected with both in view. Without projection the map stays empty and midpoints
    // stay on the chord.
    std::map<EdgeKey, std::set<int>> faceSets;
    if (project) {
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                if (std::binary_search(marked.begin(), marked.end(), key))
                    faceSets[key].insert(t.face);
            }
        }
    }
    // The marked edges are sorted: those at their smaller vertex v lie from firstAt[v] up to
    // firstAt[v + 1], and the point each is split at beside it.
    const std::size_t oldCount = points.size();
    // The extra entry makes firstAt[v + 1] valid for the last vertex too. For marked edges (0,4),
    // (0,7), (2,3) the table begins 0, 2, 2, 3: vertex 0 owns entries 0 and 1, vertex 1 none,
    // vertex 2 entry 2.
    std::vector<std::size_t> firstAt(oldCount + 1);
    for (std::size_t v = 0, i = 0; v <= oldCount; ++v) {
        while (i < marked.size() && std::size_t(marked[i].first) < v)
            ++i;
        firstAt[v] = i;
    }
    std::vector<std::int32_t> splitPoint;
    splitPoint.reserve(marked.size());
    // Gives null for an unmarked edge. The pointer reaches into splitPoint, so it may be used only
    // once that list is complete. Both ends must be vertices that existed before splitting, since
    // firstAt covers no others.
    auto splitOf = [&](const EdgeKey& key) -> const std::int32_t* {
        for (std::size_t i = firstAt[std::size_t(key.first)];
             i < firstAt[std::size_t(key.first) + 1]; ++i) {
            if (marked[i].second == key.second)
                return &splitPoint[i];
        }
        return nullptr;
    };
    for (const EdgeKey& key : marked) {
        Point m = geometry::scale(
            geometry::add(points[std::size_t(key.first)], points[std::size_t(key.second)]), 0.5);
        const auto it = faceSets.find(key);
        if (it != faceSets.end()) {
            Point projected;
            if (!projectToConstraint(*context.constraint, m, it->second, projected))
                throw std::runtime_error(
                    "A CAD surface or shared curve could not be projected during refinement.");
            m = projected;
        }
        // This may be the index of a point already stored, so the point count can grow by less
        // than the number of marked edges.
        splitPoint.push_back(addSurfacePoint(*context.pointContext, m));
    }
    // Comes before the touch calls below, whose triangles name the new points.
    if (changes)
        changes->grow(points.size());

    std::vector<Triangle> rebuilt;
    // A split adds one triangle on each side of its edge, hence two per marked edge where at most
    // two triangles meet.
    rebuilt.reserve(triangles.size() + 2 * marked.size());
    std::vector<std::array<std::int32_t, 3>> pieces;
    std::vector<std::array<std::int32_t, 3>> next;
    for (const Triangle& t : triangles) {
        // Each edge's midpoint, looked up once; most triangles have none and are kept whole.
        std::array<const std::int32_t*, 3> found{};
        for (int k = 0; k < 3; ++k)
            found[std::size_t(k)] =
                splitOf(edgeKey(t.v[std::size_t(k)], t.v[std::size_t((k + 1) % 3)]));
        if (!found[0] && !found[1] && !found[2]) {
            if (rebuilt.size() >= kMaxTriangles)
                throw std::runtime_error(
                    "Native surface exceeds 32-bit topology addressing capacity.");
            rebuilt.push_back(t);
            continue;
        }
        // Cuts the triangle one marked edge at a time. With (0,1,2) and split points 10, 11 and 12
        // on its edges in turn, the first cut gives (0,10,2) and (10,1,2); the second turns the
        // latter into (1,11,10) and (11,2,10); the third turns (0,10,2) into (2,12,10) and
        // (12,0,10). An original edge stays whole in one piece until its own turn, so searching
        // the pieces finds it.
        pieces.assign(1, t.v);
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.v[std::size_t(k)];
            const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
            if (!found[std::size_t(k)])
                continue;
            const std::int32_t d = *found[std::size_t(k)];
            next.clear();
            for (const auto& piece : pieces) {
                int j = 0;
                for (; j < 3; ++j) {
                    const std::int32_t x = piece[std::size_t(j)];
                    const std::int32_t y = piece[std::size_t((j + 1) % 3)];
                    if ((x == a && y == b) || (x == b && y == a))
                        break;
                }
                if (j == 3) {
                    next.push_back(piece);
                    continue;
                }
                // The piece is read starting from the cut edge, h to g with i opposite. Both
                // halves keep that cyclic order, so the normal keeps its direction.
                const std::int32_t h = piece[std::size_t(j)];
                const std::int32_t g = piece[std::size_t((j + 1) % 3)];
                const std::int32_t i = piece[std::size_t((j + 2) % 3)];
                next.push_back({h, d, i});
                next.push_back({d, g, i});
            }
            pieces.swap(next);
        }
        for (const auto& piece : pieces) {
            if (rebuilt.size() >= kMaxTriangles)
                throw std::runtime_error(
                    "Native surface exceeds 32-bit topology addressing capacity.");
            // Pieces inherit the patch and face of their parent, which later grouping and
            // projection go by.
            rebuilt.push_back({piece, t.patch, t.face});
            if (changes && pieces.size() > 1)
                changes->touch(rebuilt.back());
        }
    }
    // Replaced only at the end: a throw above leaves the old triangles in place, though split
    // points may already have been added.
    triangles = std::move(rebuilt);
}

// Leaves the keys ordered by first, then second vertex, each once. Every first vertex must lie in
// 0 to pointCount - 1, as it indexes the counters directly.
void sortUniqueEdgeKeys(std::vector<EdgeKey>& keys, std::size_t pointCount)
{
    // Counted into one run per smaller vertex, then each run (a vertex's few edges, most of them
    // named by both their triangles) sorted by the other vertex: one pass over the list and one
    // over the vertices instead of a comparison sort of the whole list.
    std::vector<std::size_t> end(pointCount + 1, 0);
    for (const EdgeKey& key : keys)
        ++end[std::size_t(key.first) + 1];
    // Turns counts into run starts. For keys (1,3), (0,2), (1,3) and four points, end becomes 0,
    // 1, 3, 3, 3; filling then advances it to 1, 3, 3, 3, 3, so vertex 0 owns {2}, vertex 1 owns
    // {3, 3}, and the result is (0,2), (1,3).
    for (std::size_t v = 0; v < pointCount; ++v)
        end[v + 1] += end[v];
    std::vector<std::int32_t> others(keys.size());
    for (const EdgeKey& key : keys)
        others[end[std::size_t(key.first)]++] = key.second;
    // end[v] is now where the run of v ends, and the run of v - 1 ended where it starts.
    keys.clear();
    // The step takes begin from the run just finished before v moves on; the other order would
    // skip a run.
    for (std::size_t v = 0, begin = 0; v < pointCount; begin = end[v], ++v) {
        const auto first = others.begin() + std::ptrdiff_t(begin);
        const auto last = others.begin() + std::ptrdiff_t(end[v]);
        std::sort(first, last);
        for (auto i = first; i != last; ++i) {
            if (i == first || *i != *(i - 1))
                keys.push_back({std::int32_t(v), *i});
        }
    }
}

// Returns the edges to split, sorted and unique. An edge is marked when its midpoint strays too
// far from a curved face or when it is longer than the spacing allows; a curved triangle whose
// edges all pass can still have one marked because of its interior. With a sweep, triangles
// untouched since its last run are skipped; without one, all are judged.
std::vector<EdgeKey> markSurfaceEdges(const std::vector<Triangle>& triangles,
                                      const std::vector<Point>& points,
                                      const SurfaceConstraint& c,
                                      const BoundarySizeField& sizeField, bool curvedFaces,
                                      SweepChanges* sweep)
{
    const PlanarFaces planarFaces(&c.planes);
    // The triangles to judge, and whether an edge is shared by two groups, which is asked only of
    // the edges of planar ones: the groups are made over the triangles with a corner of a judged
    // planar triangle, as those hold every use of its edges.
    std::vector<std::int32_t> judged;
    std::vector<char> nearPlanar;
    bool anyPlanar = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        // An untouched triangle was judged in the last run, and whatever was marked then has since
        // been split, which touches the pieces.
        if (sweep && !sweep->changes.touchedAfter(t, sweep->lastRun))
            continue;
        judged.push_back(std::int32_t(i));
        if (!planarFaces.contains(t.face))
            continue;
        anyPlanar = true;
        if (!sweep)
            continue;
        nearPlanar.resize(points.size(), 0);
        for (const std::int32_t v : t.v)
            nearPlanar[std::size_t(v)] = 1;
    }
    std::optional<EdgeGroups> groups;
    if (anyPlanar && !sweep) {
        groups.emplace(triangles, points.size());
    } else if (anyPlanar) {
        std::vector<Triangle> users;
        for (const Triangle& t : triangles) {
            if (nearPlanar[std::size_t(t.v[0])] || nearPlanar[std::size_t(t.v[1])] ||
                nearPlanar[std::size_t(t.v[2])])
                users.push_back(t);
        }
        groups.emplace(users, points.size());
    }
    const double tau2 = c.tolerance * c.tolerance;
    const double s = c.globalSpacing;
    // The spacing at a vertex is asked by every triangle around it; compute it once.
    std::vector<double> vertexSpacing(points.size(), -1.0);
    // A negative entry means not computed yet, which relies on spacings never being negative.
    auto spacingOf = [&](std::int32_t v) {
        double& h = vertexSpacing[std::size_t(v)];
        if (h < 0.0)
            h = sizeField.spacingAt(points[std::size_t(v)]);
        return h;
    };
    std::vector<EdgeKey> marked;
    for (const std::int32_t index : judged) {
        const Triangle& t = triangles[std::size_t(index)];
        const bool planar = planarFaces.contains(t.face);
        const bool curved = curvedFaces && !planar;
        // Remembers the edge whose midpoint is farthest from the surface, for the interior test
        // below; on a tie the earlier edge stays.
        int remembered = 0;
        double largest = -1.0;
        bool anyDeviates = false;
        for (int i = 0; i < 3; ++i) {
            const Point& pa = points[std::size_t(t.v[std::size_t(i)])];
            const Point& pb = points[std::size_t(t.v[std::size_t((i + 1) % 3)])];
            const Point m = midpoint(pa, pb);
            const double d2 = curved ? c.distance2(m, t.face) : 0.0;
            if (d2 > largest) {
                largest = d2;
                remembered = i;
            }
            // The limit is 0.8 of the tolerance, squared: with a tolerance of 0.01, a midpoint
            // more than 0.008 away marks the edge.
            const bool deviates = d2 > 0.64 * tau2;
            anyDeviates = anyDeviates || deviates;
            const EdgeKey key = edgeKey(t.v[std::size_t(i)], t.v[std::size_t((i + 1) % 3)]);
            // Edges inside a planar group are left alone here; the planar remesh at the end of
            // adaptSurface deals with those patches. groups is set whenever a judged triangle is
            // planar, so the access is valid.
            if (planar && !groups->shared(key))
                continue;
            if (deviates) {
                marked.push_back(key);
                continue;
            }
            // The spacing at the midpoint only lowers the one at the ends: an edge longer than
            // that is marked without it.
            const double ends = std::min(std::min(s, spacingOf(t.v[std::size_t((i + 1) % 3)])),
                                         spacingOf(t.v[std::size_t(i)]));
            const Point d = geometry::subtract(pb, pa);
            // The slack of 1e-10 keeps an edge that equals the spacing up to rounding from being
            // split. The first test needs only cached spacings and spares the field lookup at the
            // midpoint when it succeeds.
            if (surface::longerThan(d, ends * 1.0000000001) ||
                surface::longerThan(d, std::min(ends, sizeField.spacingAt(m)) * 1.0000000001))
                marked.push_back(key);
        }
        // Only curved triangles whose three midpoints are all close enough go on to the interior
        // test. One of their edges may already be marked for length; a second mark is merged by
        // the final sort.
        if (!curved || anyDeviates)
            continue;
        const auto samples = triangleSamples(points[std::size_t(t.v[0])],
                                             points[std::size_t(t.v[1])],
                                             points[std::size_t(t.v[2])]);
        if (!(c.distance2(samples[6], t.face) > 0.64 * tau2))
            continue;
        int chosen = remembered;
        // With every midpoint within 1e-12 of the surface, the deviations are too small to rank
        // the edges, so length decides. If all three are zero, the choice starts at edge 0, and
        // lengths 3, 5, 4 select edge 1.
        if (largest < 1e-24) {
            auto length = [&](int i) {
                return geometry::magnitude(
                    geometry::subtract(points[std::size_t(t.v[std::size_t((i + 1) % 3)])],
                                       points[std::size_t(t.v[std::size_t(i)])]));
            };
            for (const int i : {1, 2}) {
                if (length(i) > length(chosen))
                    chosen = i;
            }
        }
        marked.push_back(edgeKey(t.v[std::size_t(chosen)], t.v[std::size_t((chosen + 1) % 3)]));
    }
    // Closed only after all triangles are judged, so that changes made by the passes that follow
    // count as new for the next marking.
    if (sweep)
        sweep->lastRun = sweep->changes.close();
    // An edge between two triangles is often marked from both sides, and refineProjectedSurface
    // needs each edge once.
    sortUniqueEdgeKeys(marked, points.size());
    return marked;
}

// Updates the triangles and points in place and adds up the counts in the result. The order of
// passes matters: splitting comes before the collapses that remove edges left too short, and the
// change log must be told of each step before the next sweep reads it.
void adaptSurface(AttemptContext& attempt, SurfaceAdaptation& adaptation)
{
    Result& result = attempt.result;
    const SurfaceConstraint& c = adaptation.constraint;
    const SurfaceConstraint* pass = adaptation.passConstraint;
    const BoundarySizeField& field = adaptation.sizeField;
    std::vector<Triangle>& triangles = *adaptation.refinement.triangles;
    std::vector<Point>& points = *adaptation.refinement.points;
    const auto cancel = attempt.cancelPoll();
    const Options& options = attempt.options;
    const bool curvedFaces =
        options.useSurfaceConstraint && static_cast<bool>(adaptation.refinement.surface->faceProjector);

    // Runs before the change log exists, so the compaction after it needs no log, and the log is
    // then sized to the compacted points.
    const std::uint64_t featureCollapses =
        collapseFeatureVertices(triangles, points, c, cancel, &field);
    result.featureVerticesCollapsed = featureCollapses;
    if (featureCollapses > 0)
        compact(adaptation);
    // The marking and flip sweeps after the first judge again only what the passes since have
    // touched.
    SurfaceChanges changes(points.size());
    // The three sweeps share one log but each keeps its own last run, because each has to see the
    // changes made by the others since its own turn.
    SweepChanges marking{changes}, flipping{changes}, collapsing{changes};
    result.surfaceFlips += flipSurfaceEdges(triangles, points, cancel, pass, &c.planes, &flipping);

    // The bound ends the loop even if splits and collapses keep undoing each other near the
    // spacing limit.
    for (int iteration = 0; iteration < 32; ++iteration) {
        const std::vector<EdgeKey> marked =
            markSurfaceEdges(triangles, points, c, field, curvedFaces, &marking);
        if (marked.empty())
            break;
        attempt.checkCancelled();
        refineProjectedSurface(adaptation.refinement, marked, &changes);
        result.surfaceFlips +=
            flipSurfaceEdges(triangles, points, cancel, pass, &c.planes, &flipping);
        const std::uint64_t r = collapseShortSurfaceEdges(
            triangles, points, c.globalSpacing, cancel, pass, &c.planes, &field, &collapsing);
        result.surfaceCollapses += r;
        // Collapses leave unused points behind. Removing them renumbers the rest, so the log goes
        // along here, unlike in the first compaction.
        if (r > 0)
            compact(adaptation, &changes);
        // Reports 9 for rounds 0 to 3, 10 for rounds 4 to 7 and 11 from then on, staying below the
        // 12 at which the next loop starts.
        attempt.reportProgress(9 + std::min(iteration / 4, 2));
    }

    RelocationMemory relocation;
    std::vector<Point> pointsBefore;
    std::vector<Triangle> trianglesBefore;
    // Up to four rounds, ending early once a round collapses, moves and flips nothing.
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t a = collapseShortSurfaceEdges(
            triangles, points, c.globalSpacing, cancel, pass, &c.planes, &field, &collapsing);
        result.surfaceCollapses += a;
        std::uint64_t b = 0;
        if (options.useSurfaceConstraint) {
            // Relocation is not given the change log, so copies from before it are compared with
            // the outcome to touch what it altered. Without this, the following flip sweep would
            // skip triangles whose corners moved.
            pointsBefore = points;
            trianglesBefore = triangles;
            b = relocateSurfaceVertices(triangles, points, c, cancel, &c.planes, &field,
                                        &relocation);
            changes.touchChanged(pointsBefore, trianglesBefore, points, triangles);
        }
        result.projectedSurfaceMoves += b;
        const std::uint64_t f =
            flipSurfaceEdges(triangles, points, cancel, pass, &c.planes, &flipping);
        result.surfaceFlips += f;
        attempt.reportProgress(12 + k);
        if (a == 0 && b == 0 && f == 0)
            break;
    }

    // Comes last and without the change log, since no sweep follows that would read it.
    result.planarPatchesRebuilt = remeshPlanarPatches(triangles, points, c, c.globalSpacing,
                                                      options.pointBudget, cancel, &field);
}

}  // namespace vrix::meshing
