/*
 * Fills a bounded region of the parameter plane with triangles of a wanted size and maps them onto
 * the surface. Refinement repeatedly triangulates, proposes a point for each triangle that is too
 * large or too thin, and inserts those that keep their distance, until a pass adds none. Smoothing
 * then shifts the free vertices and flips edges in turn, and only afterwards are the moved points
 * mapped again. Last, the triangles inside the boundary are translated to output vertex numbers
 * and checked against the boundary edges they must reproduce. The boundary lookup and the segment
 * grid must be built before any of these steps asks for them.
 */
#include "meshing/native/paramremesh.h"

#include "meshing/native/paramlookup.h"
#include "meshing/native/planar.h"
#include "meshing/native/planardelaunay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace vrix::meshing {

namespace {

double length(const UV& a, const UV& b)
{
    return std::hypot(a.u - b.u, a.v - b.v);
}

// The state shared by the steps of one patch. The patch and the spacing function are held by
// reference and must outlive it. Triangulation indices 0 to 2 belong to no patch point, so patch
// point k has index k + 3 throughout.
class Remesher {
public:
    Remesher(const ParameterPatch& patch_, double spacing_,
             const std::function<double(const UV&)>& function_, const std::function<void()>& cancel)
        : patch(patch_), spacing(spacing_), function(function_), t(cancel)
    {
    }

    double spacingAt(const UV& q) const { return segmentGrid.spacingAt(q, spacing, function); }

    // Odd crossings of a ray towards +u with the constrained edges (whose ends never move).
    bool inside(const UV& q) const { return crossings.inside(q); }

    // A xorshift generator: the sequence follows from the seed alone, so equal patch and face
    // indices repeat the same draws. It needs seeding first, since a zero state stays zero.
    std::uint32_t draw()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    UV centroid(const PlanarTriangle& tri) const
    {
        const UV& a = t.points[std::size_t(tri[0])];
        const UV& b = t.points[std::size_t(tri[1])];
        const UV& c = t.points[std::size_t(tri[2])];
        return {a.u / 3.0 + b.u / 3.0 + c.u / 3.0, a.v / 3.0 + b.v / 3.0 + c.v / 3.0};
    }

    // Twice the signed area over the sum of the squared edges.
    double signedQuality(const PlanarTriangle& tri) const
    {
        const UV& p0 = t.points[std::size_t(tri[0])];
        const UV& p1 = t.points[std::size_t(tri[1])];
        const UV& p2 = t.points[std::size_t(tri[2])];
        // Positive for counter-clockwise corners and negative for an inverted triangle. An
        // equilateral triangle reaches the maximum, 0.866 / 3 = 0.289 for side 1; a right triangle
        // with legs of 1 gives 1 / 4 = 0.25.
        const double cross = (p1.u - p0.u) * (p2.v - p0.v) - (p1.v - p0.v) * (p2.u - p0.u);
        const double sum = (p0.u - p1.u) * (p0.u - p1.u) + (p0.v - p1.v) * (p0.v - p1.v) +
                           (p1.u - p2.u) * (p1.u - p2.u) + (p1.v - p2.v) * (p1.v - p2.v) +
                           (p2.u - p0.u) * (p2.u - p0.u) + (p2.v - p0.v) * (p2.v - p0.v);
        return cross / sum;
    }

    const ParameterPatch& patch;
    double spacing;
    const std::function<double(const UV&)>& function;
    // Empty of patch data until refinement ends; the refining loop works on its own Delaunay
    // triangulation.
    PlanarTriangulation t;
    // From triangulation index to index in the output points. It grows in step with the
    // triangulation, and the three leading -1 entries have no output point.
    std::vector<std::int32_t> vertexMap{-1, -1, -1};
    // Pairs of triangulation indices, already shifted by 3.
    std::vector<PlanarEdge> constrained;
    RayCrossings crossings;
    // How often the patch lists each edge, keyed by its output vertices, smaller first. Two
    // parameter edges that join the same output vertices, as along a seam, give a count of 2.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> expected;
    // The grid below keeps a pointer to this vector, so it must not change once the grid is built.
    std::vector<SpacingSegment> segments;
    SegmentGrid segmentGrid;
    std::uint32_t state = 0;
};

}  // namespace

// Scans every segment, and gives the reference result that SegmentGrid::spacingAt reproduces from
// one cell. The spacing function can lower the global spacing but not raise it.
double parameterSpacing(const UV& q, double spacing,
                        const std::function<double(const UV&)>& spacingFunction,
                        const std::vector<SpacingSegment>& segments)
{
    double s = spacingFunction ? std::min(spacingFunction(q), spacing) : spacing;
    for (const SpacingSegment& g : segments)
        s = lowerBySegment(g, q, s);
    return s;
}

std::vector<SpacingSegment> spacingSegments(const ParameterPatch& patch, double spacing)
{
    std::vector<SpacingSegment> segments;
    for (std::size_t f = 0; f < patch.edges.size(); ++f) {
        // Empty flags mean that every edge counts.
        if (!patch.edgeFlags.empty() && !patch.edgeFlags[f])
            continue;
        const UV& a = patch.points[std::size_t(patch.edges[f].first)];
        const UV& b = patch.points[std::size_t(patch.edges[f].second)];
        const double L = length(a, b);
        const double L8 = 0.8 * L;
        // Skips edges of zero length and those too long to ask for less than the global spacing.
        if (L * L > 0.0 && spacing > L8) {
            // The margin at which a spacing growing from 0.8 L by 0.35 per unit of distance is
            // back at the global one. For spacing 1 and L = 0.5 it is (1 - 0.4) / 0.35 = 1.71, and
            // the box extends that far around the edge.
            const double M = (spacing - L8) / 0.35;
            segments.push_back({a,
                                {b.u - a.u, b.v - a.v},
                                {std::min(a.u, b.u) - M, std::min(a.v, b.v) - M},
                                {std::max(a.u, b.u) + M, std::max(a.v, b.v) + M},
                                L * L,
                                L8});
        }
    }
    return segments;
}

// New vertices are appended to `points`, and the patch's own are referred to through pointIds.
// Every failure is an exception, and points appended before it remain in the vector.
std::vector<Triangle> remeshParameterPatch(const ParameterPatch& patch,
                                           const std::function<Point(const UV&)>& map,
                                           double spacing, std::int32_t patchIndex,
                                           std::int32_t faceIndex, std::vector<Point>& points,
                                           std::uint64_t pointBudget,
                                           const std::function<void()>& cancel,
                                           const std::function<double(const UV&)>& spacingFunction)
{
    Remesher r(patch, spacing, spacingFunction, cancel);
    PlanarTriangulation& t = r.t;
    PlanarDelaunay d(cancel);  // the refinement's triangulation, unconstrained
    // Insertion in patch order is what makes the shift by 3 hold for the edges below.
    for (std::size_t k = 0; k < patch.points.size(); ++k) {
        d.insertPoint(patch.points[k]);
        r.vertexMap.push_back(patch.pointIds[k]);
    }
    for (const auto& [i, j] : patch.edges) {
        r.constrained.emplace_back(i + 3, j + 3);
        const std::int32_t a = patch.pointIds[std::size_t(i)];
        const std::int32_t b = patch.pointIds[std::size_t(j)];
        ++r.expected[{std::min(a, b), std::max(a, b)}];
    }
    r.crossings.build(r.constrained, d.points());
    r.segments = spacingSegments(patch, spacing);
    r.segmentGrid.build(r.segments, spacing);
    // Seeded from the indices, so a patch's jitter does not depend on which patches were meshed
    // before it.
    r.state = (std::uint32_t(faceIndex) * 1013904223u) ^ (std::uint32_t(patchIndex) * 1664525u) ^
              13619491u;

    struct Candidate {
        UV x;
        double priority;
        std::int32_t near;  // a corner of the triangle it came from
    };
    std::vector<Candidate> candidates;
    // What a triangle gives: nothing or a candidate, a function of its corners alone, which
    // stay put while refining; most triangles of a pass were there in the one before.
    struct Judged {
        bool candidate = false;
        Candidate value{};
    };
    TriangleTable<Judged> judgedTriangles;
    ClearanceGrid nearPoints(spacing);
    // Starts at 3 to leave out the points that are not the patch's; they would otherwise block
    // candidates.
    for (std::int32_t k = 3; k < std::int32_t(d.points().size()); ++k)
        nearPoints.add(k, d.points());
    for (int passes = 0;;) {
        if (cancel)
            cancel();
        // The refinement's triangulation is Delaunay: when it holds every constrained edge it
        // is its own constrained Delaunay triangulation and no flip would change it.
        PlanarTriangulation w = d.triangulation();
        // Recovery alters only the copy `w`, so the triangulation that takes the insertions stays
        // purely Delaunay.
        if (!d.hasEdges(r.constrained) && !makeConstrainedDelaunay(w, r.constrained))
            throw std::runtime_error("Surface parameter boundary recovery failed.");
        candidates.clear();
        for (const PlanarTriangle& tri : w.triangles) {
            if (tri[0] < 3 || tri[1] < 3 || tri[2] < 3)
                continue;
            const Judged& judged = judgedTriangles.of(tri, [&] {
                const UV& p0 = w.points[std::size_t(tri[0])];
                const UV& p1 = w.points[std::size_t(tri[1])];
                const UV& p2 = w.points[std::size_t(tri[2])];
                const UV c{p0.u / 3.0 + p1.u / 3.0 + p2.u / 3.0,
                           p0.v / 3.0 + p1.v / 3.0 + p2.v / 3.0};
                // Triangles in holes or beyond the boundary are left alone.
                if (!r.inside(c))
                    return Judged{};
                const double e[3] = {length(p0, p1), length(p1, p2), length(p2, p0)};
                const double longest = std::max(std::max(e[0], e[1]), e[2]);
                // k becomes the shortest edge, the one from corner k to the next; on a tie the
                // lower index stays.
                int k = 0;
                if (e[1] < e[0])
                    k = 1;
                if (e[2] < e[k])
                    k = 2;
                const double sc = r.spacingAt(c);
                const double cross = std::fabs((p1.u - p0.u) * (p2.v - p0.v) -
                                               (p1.v - p0.v) * (p2.u - p0.u));
                const double Q = cross / (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                // Good enough when no edge exceeds 1.3 spacings and the shape is fair. At spacing
                // 1 an equilateral triangle of side 1.2 passes, while one of side 1.4 becomes a
                // candidate with priority 1.4.
                if (longest <= 1.3 * sc && Q >= 0.16)
                    return Judged{};
                const UV* corner[3] = {&p0, &p1, &p2};
                const UV& A = *corner[k];
                const UV& B = *corner[(k + 1) % 3];
                const UV& C = *corner[(k + 2) % 3];
                // The new point goes on the perpendicular through the middle of the shortest edge,
                // towards the opposite corner. It stops at three quarters of the height or at the
                // height of an equilateral triangle with the local spacing as side. For A = (0,
                // 0), B = (1, 0), C = (0.5, 4) and spacing 1, h is 3, the step is 0.866, and X is
                // (0.5, 0.866).
                const UV M{(A.u + B.u) * 0.5, (A.v + B.v) * 0.5};
                const double ab = length(A, B);
                const UV n{-(B.v - A.v) / ab, (B.u - A.u) / ab};
                const double h = 0.75 * ((C.u - M.u) * n.u + (C.v - M.v) * n.v);
                const double step = std::min(h, 0.866025403784 * r.spacingAt(M));
                UV X{M.u + step * n.u, M.v + step * n.v};
                // The centroid was found inside above, so it can always stand in.
                if (!r.inside(X))
                    X = c;
                // A thin triangle gains 1, which puts it ahead of a well-shaped one of similar
                // relative size. The floor on the spacing keeps the division finite at zero.
                return Judged{
                    true, {X, longest / std::max(sc, 1e-15) + (Q < 0.16 ? 1.0 : 0.0), tri[k]}};
            });
            if (judged.candidate)
                candidates.push_back(judged.value);
        }
        // Stable, so equal priorities keep the triangle order and the result is repeatable.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) {
                             return a.priority > b.priority;
                         });
        bool inserted = false;
        for (Candidate& candidate : candidates) {
            if (cancel)
                cancel();
            UV X = candidate.x;
            const double sx = r.spacingAt(X);
            const double r1 = double(r.draw());
            // Shifts each coordinate by at most 0.01 of the local spacing, which breaks up regular
            // arrangements. Both draws are made before any test can drop the candidate, so each
            // one uses up exactly two numbers.
            const double u2 = X.u + 0.02 * (sx * (r1 * 0x1p-32 - 0.5));
            const double r2 = double(r.draw());
            const double v2 = X.v + 0.02 * (sx * (r2 * 0x1p-32 - 0.5));
            if (r.inside({u2, v2}))
                X = {u2, v2};
            const double rho = 0.48 * r.spacingAt(X);
            // Written as a negation so that a NaN radius is dropped as well.
            if (!(rho > 1e-10))
                continue;
            // This also sees the points inserted earlier in the same pass, so a better candidate
            // claims its surroundings and crowded later ones fall away.
            if (!nearPoints.clear(X, rho, d.points()))
                continue;
            // The budget covers the whole vector, including points that were there before this
            // patch.
            if (points.size() >= pointBudget)
                throw std::runtime_error("Native surface point budget exceeded.");
            const std::int32_t v = d.insertPoint(X, candidate.near);
            // The new index has to be the next slot of vertexMap, or the two would no longer run
            // in parallel.
            if (v != std::int32_t(r.vertexMap.size()))
                throw std::runtime_error("Surface parameter addressing failed.");
            nearPoints.add(v, d.points());
            const Point P = map(X);
            if (!geometry::isFinite(P))
                throw std::runtime_error("Surface parametrization returned a non-finite point.");
            r.vertexMap.push_back(std::int32_t(points.size()));
            points.push_back(P);
            inserted = true;
        }
        if (!inserted)
            break;
        // At most 95 passes may insert points; the 96th that does so ends in this error.
        if (++passes == 96)
            throw std::runtime_error("Surface parameter refinement did not converge.");
    }
    t = d.triangulation();
    // From here on the triangles change only through these flips; the smoothing moves points.
    ConstrainedDelaunay flips;
    if (!flips.run(t, r.constrained))
        throw std::runtime_error("Surface parameter boundary recovery failed after refinement.");

    // Ends of constrained edges keep their place, because the inside test was built from their
    // positions and the output edges must match the patch's.
    std::vector<char> fixed(t.points.size(), 0);
    for (const auto& [i, j] : r.constrained) {
        fixed[std::size_t(i)] = 1;
        fixed[std::size_t(j)] = 1;
    }
    if (t.points.size() >= 4) {
        // Per point, the triangles around it and its neighbours (ascending), as flat lists with
        // offsets: start[v] .. start[v + 1]; made again only when the flips changed a triangle.
        std::vector<std::int32_t> start, around, neighbours, neighbourStart;
        std::vector<PlanarTriangle> listed;
        // Per triangle, its signedQuality where its corners now lie, or NaN when not known: a
        // quality depends only on the corners' places, so it is taken again only after one of
        // them moved. A NaN quality itself is never kept, and so is simply taken again.
        std::vector<double> quality;
        std::vector<double> trial;  // the fan's qualities at a tried place, in fan order
        const std::size_t n = t.points.size();
        // Rebuilds the lists by counting, prefix sums and filling. All qualities are forgotten
        // too, since triangle numbers may now mean other triangles.
        auto list = [&] {
            listed = t.triangles;
            quality.assign(t.triangles.size(), std::numeric_limits<double>::quiet_NaN());
            start.assign(n + 1, 0);
            for (const PlanarTriangle& tri : t.triangles) {
                for (const std::int32_t v : tri)
                    ++start[std::size_t(v) + 1];
            }
            for (std::size_t v = 0; v < n; ++v)
                start[v + 1] += start[v];
            around.assign(std::size_t(start[n]), 0);
            {
                std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
                for (std::size_t k = 0; k < t.triangles.size(); ++k) {
                    for (const std::int32_t v : t.triangles[k])
                        around[std::size_t(fill[std::size_t(v)]++)] = std::int32_t(k);
                }
            }
            neighbours.clear();
            neighbourStart.assign(1, 0);
            for (std::size_t v = 0; v < n; ++v) {
                const std::size_t first = neighbours.size();
                for (std::int32_t i = start[v]; i < start[v + 1]; ++i) {
                    for (const std::int32_t w : t.triangles[std::size_t(around[std::size_t(i)])]) {
                        if (w != std::int32_t(v))
                            neighbours.push_back(w);
                    }
                }
                // A neighbour turns up once for each triangle it shares with v, usually twice, so
                // duplicates go before the average is taken.
                std::sort(neighbours.begin() + std::ptrdiff_t(first), neighbours.end());
                neighbours.erase(
                    std::unique(neighbours.begin() + std::ptrdiff_t(first), neighbours.end()),
                    neighbours.end());
                neighbourStart.push_back(std::int32_t(neighbours.size()));
            }
        };
        for (int pass = 0; pass < 20; ++pass) {
            if (cancel)
                cancel();
            // The lists are compared as one block of corner indices, which std::array's
            // comparison would do triangle by triangle.
            const bool same = t.triangles.size() == listed.size() &&
                              (listed.empty() ||
                               std::memcmp(t.triangles.data(), listed.data(),
                                           listed.size() * sizeof(PlanarTriangle)) == 0);
            if (pass == 0 || !same)
                list();
            auto worst = [&](std::int32_t v) {
                // Above any real quality, the highest being 0.289, so it survives only when no
                // triangle of the fan has a known quality.
                double q = 1.0;
                for (std::int32_t i = start[std::size_t(v)]; i < start[std::size_t(v) + 1]; ++i) {
                    const std::size_t k = std::size_t(around[std::size_t(i)]);
                    if (std::isnan(quality[k]))
                        quality[k] = r.signedQuality(t.triangles[k]);
                    q = std::min(q, quality[k]);
                }
                return q;
            };
            // Whether worst(v) > bound, settled by the first triangle at or below it (std::min
            // passes over a NaN quality, and so does this). When it holds, every quality of
            // the fan was taken, into `trial`.
            auto worstAbove = [&](std::int32_t v, double bound) {
                // Mirrors the starting value in worst(): a vertex whose fan gave no quality has a
                // bound just above 1 and is never moved.
                if (!(1.0 > bound))
                    return false;
                trial.clear();
                for (std::int32_t i = start[std::size_t(v)]; i < start[std::size_t(v) + 1]; ++i) {
                    const PlanarTriangle& tri = t.triangles[std::size_t(around[std::size_t(i)])];
                    const double q = r.signedQuality(tri);
                    if (q <= bound)
                        return false;
                    trial.push_back(q);
                }
                return true;
            };
            bool moved = false;
            // Moves take effect at once, so later vertices in the pass average over places already
            // updated.
            for (std::size_t v = 3; v < n; ++v) {
                const std::int32_t first = neighbourStart[v], last = neighbourStart[v + 1];
                if (fixed[v] || first == last)
                    continue;
                UV g{0.0, 0.0};
                for (std::int32_t i = first; i < last; ++i) {
                    const UV& q = t.points[std::size_t(neighbours[std::size_t(i)])];
                    g.u += q.u;
                    g.v += q.v;
                }
                g.u /= double(last - first);
                g.v /= double(last - first);
                const double before = worst(std::int32_t(v));
                const UV old = t.points[v];
                // Tries half, a quarter and an eighth of the way to the neighbours' mean, and
                // keeps the first step that helps.
                for (const double f : {0.5, 0.25, 0.125}) {
                    const UV y{old.u + f * (g.u - old.u), old.v + f * (g.v - old.v)};
                    if (!r.inside(y))
                        continue;
                    t.points[v] = y;
                    // The worst triangle of the fan must improve by more than 1e-7: from 0.1 it
                    // has to exceed 0.1000001. This stops endless tiny gains, and a fan without
                    // inverted triangles cannot acquire one.
                    if (worstAbove(std::int32_t(v), before + 1e-7)) {
                        // Only the triangles around v changed, and `trial` holds their new values
                        // in the same order as `around`.
                        for (std::int32_t i = start[v]; i < start[v + 1]; ++i)
                            quality[std::size_t(around[std::size_t(i)])] =
                                trial[std::size_t(i - start[v])];
                        moved = true;
                        break;
                    }
                    // The next, shorter step and the other vertices need the old place back.
                    t.points[v] = old;
                }
            }
            if (!moved)
                break;
            // Moved points may have spoiled the Delaunay property, so edges are flipped again
            // before the next pass compares the triangles.
            if (!flips.run(t, r.constrained))
                throw std::runtime_error("Surface optimization lost a constrained edge.");
        }
        // Mapped once, at the final places. Fixed vertices keep their output points untouched, so
        // edges shared with other patches do not shift.
        for (std::size_t v = 3; v < t.points.size(); ++v) {
            if (!fixed[v])
                points[std::size_t(r.vertexMap[v])] = map(t.points[v]);
        }
    }

    std::vector<Triangle> out;
    // Every use of an edge, sorted: the uses of one edge lie together, in key order.
    std::vector<std::pair<std::int32_t, std::int32_t>> uses;
    for (const PlanarTriangle& tri : t.triangles) {
        if (tri[0] < 3 || tri[1] < 3 || tri[2] < 3 || !r.inside(r.centroid(tri)))
            continue;
        const std::int32_t a = r.vertexMap[std::size_t(tri[0])];
        const std::int32_t b = r.vertexMap[std::size_t(tri[1])];
        const std::int32_t c = r.vertexMap[std::size_t(tri[2])];
        const Point& pa = points[std::size_t(a)];
        // Distinct parameter points can share an output vertex or map close together. The cross
        // product is twice the area, so the limit is an area of 1e-18.
        if (a == b || b == c || a == c ||
            geometry::magnitude(geometry::cross(geometry::subtract(points[std::size_t(c)], pa),
                                                geometry::subtract(points[std::size_t(b)], pa))) <
                2e-18)
            throw std::runtime_error("Surface remeshing produced a collapsed triangle.");
        out.push_back({{a, b, c}, patchIndex, faceIndex});
        uses.emplace_back(std::min(a, b), std::max(a, b));
        uses.emplace_back(std::min(b, c), std::max(b, c));
        uses.emplace_back(std::min(c, a), std::max(c, a));
    }
    if (out.empty())
        throw std::runtime_error("Surface remeshing produced an empty patch.");
    std::sort(uses.begin(), uses.end());
    auto useCount = [&uses](const std::pair<std::int32_t, std::int32_t>& key) {
        const auto range = std::equal_range(uses.begin(), uses.end(), key);
        return std::int32_t(range.second - range.first);
    };
    // Each patch edge must border as many kept triangles as it was listed: one for an ordinary
    // boundary edge, two for a seam listed twice.
    for (const auto& [key, count] : r.expected) {
        const std::int32_t found = useCount(key);
        if (found != count)
            throw std::runtime_error("Surface remeshing changed a shared boundary edge (region " +
                                     std::to_string(faceIndex) + ", edge " +
                                     std::to_string(key.first) + "/" + std::to_string(key.second) +
                                     ", expected " + std::to_string(count) + ", found " +
                                     std::to_string(found) + ").");
    }
    // Walks the sorted uses one group at a time. An edge used other than twice passes only if the
    // patch lists it once; the loop above has already shown that such an edge has one use. An
    // unlisted edge with one or three uses is an error.
    for (auto first = uses.begin(); first != uses.end();) {
        const auto last = std::upper_bound(first, uses.end(), *first);
        if (last - first != 2) {
            const auto it = r.expected.find(*first);
            if ((it == r.expected.end() ? 0 : it->second) != 1)
                throw std::runtime_error("Surface remeshing left an open interior edge.");
        }
        first = last;
    }
    return out;
}

}  // namespace vrix::meshing
