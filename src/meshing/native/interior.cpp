#include "meshing/native/interior.h"

#include "meshing/native/boxgrid.h"
#include "meshing/native/leafgrid.h"
#include "meshing/native/predicates.h"
#include "meshing/native/rankorder.h"
#include "meshing/native/reachgrid.h"
#include "meshing/native/spacinggrid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vrix::meshing {

namespace {

// A cell much longer than its spacing, as the scan found it. Whether it lies inside and where its
// refinement points are is settled when its turn comes, should it still be there: most
// candidates are taken away by the insertions before them.
struct RefinementCandidate {
    double priority = 0.0;
    std::int32_t cell = -1;
    std::array<std::int32_t, 4> vertices{};
    double spacing = 0.0;  // the spacing at the centroid
};

// The centroid and the longest squared edge of a cell's corners.
struct CellShape {
    Point centroid;
    double K = 0.0;
};

inline __attribute__((always_inline)) CellShape shapeOf(const Point& a, const Point& b,
                                                        const Point& cc, const Point& d)
{
    CellShape shape;
    shape.centroid = {a.x * 0.25 + b.x * 0.25 + cc.x * 0.25 + d.x * 0.25,
                      a.y * 0.25 + b.y * 0.25 + cc.y * 0.25 + d.y * 0.25,
                      a.z * 0.25 + b.z * 0.25 + cc.z * 0.25 + d.z * 0.25};
    // Two edges a lane pair, each lane with the operations of one edge alone. The squares are
    // never negative zero and a NaN one is passed over, as std::max passes it over, so the
    // largest does not depend on the order the edges come in.
    typedef double Pair __attribute__((vector_size(16)));
    typedef long long Lanes __attribute__((vector_size(16)));
    // The squared length of the edges from i to j and from k to l, one a lane: the x and y
    // differences of an edge are taken together, then the squares regrouped by axis.
    auto squared = [](const Point& i, const Point& j, const Point& k, const Point& l) {
        const Pair first = Pair{j.x, j.y} - Pair{i.x, i.y};
        const Pair second = Pair{l.x, l.y} - Pair{k.x, k.y};
        const Pair s = first * first;
        const Pair t = second * second;
        const Pair ez = Pair{j.z, l.z} - Pair{i.z, k.z};
        return __builtin_shuffle(s, t, Lanes{0, 2}) + __builtin_shuffle(s, t, Lanes{1, 3}) +
               ez * ez;
    };
    // Lane 0: ab, ad, bd; lane 1: ac, bc, cd.
    const Pair first = squared(a, b, a, cc);
    const Pair second = squared(a, d, b, cc);
    const Pair third = squared(b, d, cc, d);
    // std::max(K, e) as the scalar loop takes it: e only when K < e.
    auto larger = [](Pair k, Pair e) { return k < e ? e : k; };
    const Pair k = larger(larger(larger(Pair{0.0, 0.0}, first), second), third);
    shape.K = std::max(std::max(0.0, k[0]), k[1]);
    return shape;
}

// The circumcentre of the cell (a, b, cc, d) of longest squared edge K, when it is well defined
// and lies within twice the longest edge of the centroid.
bool circumcentreNear(const Point& a, const Point& b, const Point& cc, const Point& d, double K,
                      const Point& centroid, Point& out)
{
    const Point u = geometry::subtract(b, a);
    const Point v = geometry::subtract(cc, a);
    const Point w = geometry::subtract(d, a);
    const Point vw = geometry::cross(v, w);
    const double D = 2.0 * geometry::dot(u, vw);
    if (!(std::fabs(D) > std::sqrt(K) * K * 2e-14))
        return false;
    const Point wu = geometry::cross(w, u);
    const Point uv = geometry::cross(u, v);
    const Point sum = geometry::add(geometry::add(geometry::scale(vw, geometry::dot(u, u)),
                                                  geometry::scale(wu, geometry::dot(v, v))),
                                    geometry::scale(uv, geometry::dot(w, w)));
    const Point centre = geometry::add(a, geometry::scale(sum, 1.0 / D));
    const double dist = geometry::magnitude(geometry::subtract(centre, centroid));
    if (!(geometry::isFinite(centre) && dist < 2.0 * std::sqrt(K)))
        return false;
    out = centre;
    return true;
}

// Whether a cell of longest squared edge K is small enough for spacing L.
bool smallEnough(double L, double K)
{
    return 1.3 * 1.3 * L * L > K;
}

// A spacing at or above which a cell of longest squared edge K is small enough (infinite when
// none is found at once): a lookup need not find the spacing above it.
double smallEnoughFrom(double K)
{
    double bound = std::sqrt(K) / 1.3;
    for (int i = 0; i < 4 && bound > 0.0 && bound < std::numeric_limits<double>::max(); ++i) {
        if (smallEnough(bound, K))
            return bound;
        // The next double up: a positive finite double's bits count its steps.
        bound = std::bit_cast<double>(std::bit_cast<std::uint64_t>(bound) + 1);
    }
    return std::numeric_limits<double>::infinity();
}

// A spacing at and above which a point at squared distance d2 blocks (see
// PointSpacingGrid::blocks); infinite when none is found at once.
double refusedFrom(double d2)
{
    double s = std::sqrt(d2) / 0.45;
    for (int i = 0; i < 4 && s >= 0.0 && s < std::numeric_limits<double>::max(); ++i) {
        if (PointSpacingGrid::blocks(s, d2))
            return s;
        // The next double up: a non-negative finite double's bits count its steps.
        s = std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) + 1);
    }
    return std::numeric_limits<double>::infinity();
}

bool isBounding(const DelaunayMesh& mesh, const std::array<std::int32_t, 4>& vertices)
{
    for (const std::int32_t v : vertices) {
        if (v >= mesh.boundingVertex && v < mesh.boundingVertex + 4)
            return true;
    }
    return false;
}

// Whether the cell the mesh records for v is alive and holds v, as a walk over v's star would
// need.
bool ownCellHolds(const DelaunayMesh& mesh, std::int32_t v)
{
    if (v < 0 || std::size_t(v) >= mesh.vertexCell.size())
        return false;
    const std::int32_t first = mesh.vertexCell[std::size_t(v)];
    if (first < 0 || std::size_t(first) >= mesh.cells.size())
        return false;
    const DelaunayMesh::Cell& start = mesh.cells[first];
    return start.alive &&
           std::find(start.vertices.begin(), start.vertices.end(), v) != start.vertices.end();
}

// How many cells ahead of its use a record or a corner is fetched.
constexpr std::int32_t kAhead = 8;

struct Refiner {
    DelaunayMesh& mesh;
    std::vector<Point>& points;
    const SurfaceIndex& boundary;
    const Options& options;
    Result& result;
    const BoundarySizeField& field;
    PointSpacingGrid grid;
    // Points this refinement inserted, each classified inside and away from the boundary.
    std::vector<std::uint8_t> inserted;
    double margin = 0.0;  // for SurfaceIndex::segmentClear
    ReachGrid reach;      // where the field has its global spacing, finer than its own grid
    BoxGrid clearance;    // boundary.segmentClear, at once away from the boundary
    LeafGrid leaves;      // the field's lookups, from the leaves near the point

    // field.spacingBelow(p, bound), answered at once where p lies beyond every sample's reach.
    double spacingBelow(const Point& p, double bound) const
    {
        return reach.beyondReach(p) ? std::min(field.globalSpacing, bound)
                                    : leaves.spacingBelow(p, bound);
    }

    // Asks for the coordinates and spacings of a cell's corners ahead of their use.
    void prefetchCorners(const std::array<std::int32_t, 4>& vertices) const
    {
        for (const std::int32_t v : vertices) {
            if (v >= 0 && std::size_t(v) < points.size()) {
                __builtin_prefetch(&points[std::size_t(v)]);
                grid.prefetchSpacing(v);
            }
        }
    }

    // A cell that holds q strictly inside, found by a visibility walk from a cell holding point
    // v, which lies near q; -1 when v has no such cell or the walk does not end within a few
    // steps at a cell with q strictly inside. Every walk ends in that cell, wherever it starts.
    std::int32_t strictlyHolding(std::int32_t v, const Point& q) const
    {
        if (!ownCellHolds(mesh, v))
            return -1;
        std::int32_t c = mesh.vertexCell[std::size_t(v)];
        for (int steps = 0; steps < 32; ++steps) {
            const DelaunayMesh::Cell& cell = mesh.cells[c];
            std::int32_t next = -1;
            bool outside = false;
            bool onFace = false;
            for (int k = 0; k < 4 && !outside; ++k) {
                const int sign = orientSign(points[std::size_t(cell.vertices[kTetFace[k][0]])],
                                            points[std::size_t(cell.vertices[kTetFace[k][1]])],
                                            points[std::size_t(cell.vertices[kTetFace[k][2]])], q);
                outside = sign < 0;
                onFace = onFace || sign == 0;
                if (outside)
                    next = cell.neighbours[std::size_t(k)];
            }
            if (!outside)
                return onFace ? -1 : c;
            if (next < 0)
                return -1;
            c = next;
        }
        return -1;
    }

    bool knownInside(std::int32_t v) const
    {
        return std::size_t(v) < inserted.size() && inserted[std::size_t(v)];
    }

    void budgetTest() const
    {
        if (points.size() >= options.pointBudget + 4)
            throw std::runtime_error(
                "Native adaptive refinement reached the point budget; increase the cell size.");
    }

    // Appends and inserts q with the boundary protected; on refusal the point is removed again.
    bool tryInsert(const Point& q)
    {
        budgetTest();
        points.push_back(q);
        const std::int32_t index = std::int32_t(points.size() - 1);
        if (mesh.insertPoint(index, true)) {
            if (inserted.size() < points.size())
                inserted.resize(std::max(points.size(), 2 * inserted.size()), 0);
            inserted[std::size_t(index)] = 1;
            return true;
        }
        points.pop_back();
        return false;
    }

    // `from()` gives a point known inside, or null: a clear segment from it shows q inside
    // without casting rays across the domain. It is asked only once the cheaper tests pass,
    // which most refused points fail.
    template <class From>
    bool acceptable(const Point& q, double s, double distanceFactor2, From&& from) const
    {
        return grid.isClear(q, s) && awayAndInside(q, s, distanceFactor2, from);
    }

    // acceptable(q, s, ...) for a q known clear of the points.
    template <class From>
    bool awayAndInside(const Point& q, double s, double distanceFactor2, From&& from) const
    {
        // Nearer than the limit to some triangle, found without finding the nearest; tested
        // before the classification, which costs more.
        const double limit2 = distanceFactor2 * s * s;
        if (clearance.anyWithin(q, std::nextafter(limit2, 0.0), [](std::int32_t) { return true; }))
            return false;
        const Point* inside = from();
        return (inside && clearance.segmentClear(*inside, q, margin)) ||
               boundary.classifyPoint(q) > 0;
    }

    // Appends cell c to `out` when it is much longer than its spacing and not known to lie
    // outside; caches the cell's spacing on the way.
    void examine(std::int32_t c, std::vector<RefinementCandidate>& out)
    {
        DelaunayMesh::Cell& cell = mesh.cells[c];
        // A cell known outside (or on the boundary) is never refined, whatever its size: its
        // spacing is not looked up.
        if (!cell.alive || cell.refinementMark || isBounding(mesh, cell.vertices) ||
            mesh.domainClass(c) < 0)
            return;
        const Point& a = points[std::size_t(cell.vertices[0])];
        const Point& b = points[std::size_t(cell.vertices[1])];
        const Point& cc = points[std::size_t(cell.vertices[2])];
        const Point& d = points[std::size_t(cell.vertices[3])];
        const CellShape shape = shapeOf(a, b, cc, d);
        const Point& centroid = shape.centroid;
        const double K = shape.K;
        const Point* corner[4] = {&a, &b, &cc, &d};
        double L = mesh.cachedSpacing(c);
        if (!(L > 0.0) && reach.beyondReach(centroid)) {
            // The global spacing, known without the floor or the lookup below and found as
            // cheaply should the cell come up again: it is not kept.
            L = field.globalSpacing;
        } else if (!(L > 0.0)) {
            // The field grows at most by its gradation over a distance, so the spacing
            // recorded at each corner, less that growth to the centroid, bounds the
            // centroid's spacing from below (margins far above rounding): a cell already
            // small against that bound is passed over without the lookup.
            double floor = 0.0;
            for (int i = 0; i < 4; ++i) {
                const Point e = geometry::subtract(centroid, *corner[i]);
                const double scale =
                    1.0 + std::max({std::fabs(corner[i]->x), std::fabs(corner[i]->y),
                                    std::fabs(corner[i]->z)});
                // The plain square root of the squared length: within a few units in the last
                // place of the length, far inside the margin, and much cheaper than hypot.
                const double length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
                floor = std::max(floor, grid.spacingOf(cell.vertices[std::size_t(i)]) -
                                            field.gradation * length * (1.0 + 1e-9) -
                                            1e-12 * scale);
                // The floor only rises, and a cell small enough against it now is small enough
                // against the floor of all four corners: the corners left are not measured.
                if (floor > 0.0 && smallEnough(floor, K))
                    return;
            }
            // A spacing at or above the bound passes the cell over as the spacing itself
            // would; only one below it is the cell's spacing, kept for the passes after.
            const double bound = smallEnoughFrom(K);
            L = leaves.spacingBelow(centroid, bound);
            if (!(L < bound))
                return;
            mesh.setCachedSpacing(c, L);
        }
        if (smallEnough(L, K))
            return;
        // A cell known outside is passed over here; one of unknown side is classified when its
        // turn comes (see inside).
        if (mesh.domainClass(c) < 0)
            return;
        RefinementCandidate candidate;
        candidate.priority = K / (L * L);
        candidate.spacing = L;
        candidate.cell = c;
        candidate.vertices = cell.vertices;
        out.push_back(candidate);
    }

    // Whether cell c, of centroid `centroid`, lies inside, classified once and kept.
    bool inside(std::int32_t c, const Point& centroid)
    {
        if (mesh.domainClass(c) == 0) {
            // A corner this refinement inserted lies inside; the segment from it to the
            // centroid runs within the cell.
            std::int32_t k = 0;
            for (const std::int32_t v : mesh.cells[c].vertices) {
                if (knownInside(v)) {
                    if (clearance.segmentClear(points[std::size_t(v)], centroid, margin))
                        k = 1;
                    break;
                }
            }
            if (k == 0)
                k = boundary.classifyPoint(centroid);
            mesh.setDomainClass(c, k == 0 ? -1 : k);
        }
        return mesh.domainClass(c) > 0;
    }
};

// The cells a pass made (the stars of its new points) and its candidates, gathered without
// repeats into the next pass's scan.
class PassCells {
public:
    // Starts a new gathering (a cell gathered before may be gathered again).
    void restart(std::size_t cellCount)
    {
        if (gathered.size() < (cellCount + 63) / 64)
            gathered.resize(std::max((cellCount + 63) / 64, 2 * gathered.size()), 0);
        std::fill(gathered.begin(), gathered.end(), 0);
    }

    // Appends cell c unless gathered already.
    void take(std::int32_t c, std::vector<std::int32_t>& out)
    {
        std::uint64_t& word = gathered[std::size_t(c) >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (std::size_t(c) & 63);
        if (word & bit)
            return;
        word |= bit;
        out.push_back(c);
    }

    // Puts the cells gathered since the restart, all of them in `cells`, in ascending order:
    // a sort when they are few against the slots, read off the bits otherwise.
    void inSlotOrder(std::vector<std::int32_t>& cells) const
    {
        if (cells.size() < 64 * gathered.size() / 16) {
            std::sort(cells.begin(), cells.end());
            return;
        }
        cells.clear();
        for (std::size_t w = 0; w < gathered.size(); ++w) {
            for (std::uint64_t bits = gathered[w]; bits != 0; bits &= bits - 1)
                cells.push_back(std::int32_t(64 * w + std::size_t(std::countr_zero(bits))));
        }
    }

private:
    std::vector<std::uint64_t> gathered;  // a bit a slot: gathered since the restart
};

}  // namespace

void refineInterior(DelaunayMesh& mesh, std::vector<Point>& points, const SurfaceIndex& boundary,
                    double h, const Options& options, Result& result,
                    const std::function<void()>& cancel,
                    const std::function<void(const std::string&)>& log,
                    const BoundarySizeField& field, const std::vector<Point>& surfacePoints,
                    const std::vector<Triangle>& surfaceTriangles, VertexSpacingMemo* spacings)
{
    Refiner r{mesh,
              points,
              boundary,
              options,
              result,
              field,
              PointSpacingGrid(points.size(), h),
              {},
              1e-9 * std::max(1.0, boundary.extent),
              ReachGrid(field, 0.35 * field.globalSpacing),
              BoxGrid(boundary),
              LeafGrid(field, 0.5 * field.globalSpacing)};
    // A surface point's spacing is searched from the spacing a triangle holding it gives there:
    // that sample lies at no distance, so the search starts at or next to the answer instead of
    // at the global spacing. Points the recovery added have no such triangle.
    std::vector<std::int32_t> holder(surfacePoints.size(), -1);
    for (std::size_t t = 0; t < surfaceTriangles.size(); ++t) {
        for (const std::int32_t v : surfaceTriangles[t].v) {
            if (std::size_t(v) < holder.size() && holder[std::size_t(v)] < 0)
                holder[std::size_t(v)] = std::int32_t(t);
        }
    }
    for (std::int32_t k = 0; k < std::int32_t(points.size()); ++k) {
        if (k >= mesh.boundingVertex && k < mesh.boundingVertex + 4)
            continue;
        const Point& p = points[std::size_t(k)];
        const std::int32_t t = std::size_t(k) < holder.size() ? holder[std::size_t(k)] : -1;
        const bool onTriangle = t >= 0 && p.x == surfacePoints[std::size_t(k)].x &&
                                p.y == surfacePoints[std::size_t(k)].y &&
                                p.z == surfacePoints[std::size_t(k)].z;
        r.grid.record(k, points,
                      onTriangle ? r.leaves.spacingFrom(t, p)
                                 : r.leaves.spacingBelow(p, field.globalSpacing));
    }

    std::uint64_t seeds = 0;
    // The seeds inserted last lie inside; neighbouring triangles mostly follow each other, so
    // a short clear segment from the newest of them near the next seed shows it inside without
    // casting rays. After a jump in the triangle order an older one often lies near.
    std::array<Point, 64> recent;
    std::size_t recentCount = 0;
    auto nearSeed = [&](const Point& q, double sc) -> const Point* {
        for (std::size_t k = 0; k < std::min(recentCount, recent.size()); ++k) {
            const Point& seed = recent[(recentCount - 1 - k) % recent.size()];
            const Point d = geometry::subtract(q, seed);
            if (d.x * d.x + d.y * d.y + d.z * d.z < 16.0 * sc * sc)
                return &seed;
        }
        return nullptr;
    };
    for (std::size_t t = 0; t < surfaceTriangles.size(); ++t) {
        if (t % 128 == 0 && cancel)
            cancel();
        const Triangle& tri = surfaceTriangles[t];
        const Point& p0 = surfacePoints[std::size_t(tri.v[0])];
        const Point& p1 = surfacePoints[std::size_t(tri.v[1])];
        const Point& p2 = surfacePoints[std::size_t(tri.v[2])];
        const Point n = geometry::cross(geometry::subtract(p1, p0), geometry::subtract(p2, p0));
        const double length = geometry::magnitude(n);
        if (!(length > 0.0))
            continue;
        const double third = 1.0 / 3.0;
        const Point c{(p0.x + p1.x + p2.x) * third, (p0.y + p1.y + p2.y) * third,
                      (p0.z + p1.z + p2.z) * third};
        // The triangle's own sample, and then the one that gave the centroid its spacing, lie
        // at or near the smallest: the searches start from their spacings.
        std::int32_t near = std::int32_t(t);
        const double sc = r.leaves.spacingFrom(near, c, &near);
        for (const double f : {0.65, 0.325, 0.1625}) {
            const Point q = geometry::subtract(c, geometry::scale(n, sc * f / length));
            // Most refused seeds lie too close to a seed before them. The field grows by at
            // most its gradation over the step from c (the margin far above the rounding), so
            // the points test is asked at that bound on q's spacing first: q clear there is
            // clear at its own spacing, and a point too close there stays too close unless
            // q's spacing lies below `refused`. The lookup then searches below `refused` only,
            // and a seed that point refuses comes out at it, mostly without measuring a sample.
            const double most = std::min(field.globalSpacing,
                                         (sc + field.gradation * sc * f) * (1.0 + 1e-6) +
                                             1e-12 * (1.0 + field.sampleExtent()));
            const double close = r.grid.firstTooClose(q, most);
            double sq = 0.0;
            if (close < 0.0) {
                sq = r.leaves.spacingFrom(near, q);
            } else {
                const double refused = refusedFrom(close);
                sq = r.leaves.spacingBelow(q, refused);
                if (!(sq < refused) || PointSpacingGrid::blocks(sq, close) ||
                    !r.grid.isClear(q, sq))
                    continue;
            }
            if (!r.awayAndInside(q, sq, 0.01, [&] { return nearSeed(q, sc); }))
                continue;
            // The insertion walks to q from the cell the last one made, often far off after a
            // jump in the triangle order. A point strictly inside a cell is located there by
            // any walk, so the walk starts at that cell when a short walk from the triangle's
            // corner finds it; a point on a face keeps the usual start, which decides where it
            // is located. A refused insertion leaves the start as it was.
            const std::int32_t start = mesh.startCell;
            const std::int32_t holding = r.strictlyHolding(tri.v[0], q);
            if (holding >= 0)
                mesh.startCell = holding;
            if (r.tryInsert(q)) {
                recent[recentCount++ % recent.size()] = q;
                r.grid.record(std::int32_t(points.size() - 1), points, sq);
                ++seeds;
                ++result.interiorPoints;
                break;
            }
            mesh.startCell = start;
        }
    }
    if (log) {
        char minimum[64];
        std::snprintf(minimum, sizeof minimum, "%f", field.minimumSpacing());
        log("Boundary-size field: minimum " + std::string(minimum) + " normalized; " +
            std::to_string(seeds) + " inward boundary-normal seeds inserted.");
    }

    // A cell's verdict below depends only on what it keeps across passes (its vertices, its
    // mark, its cached spacing and class), so a cell that no pass touched keeps the verdict of
    // the scan before: after the first pass over every cell, a pass looks at the cells made by
    // the last pass's insertions (the stars of the new points) and at its candidates again.
    std::vector<RefinementCandidate> candidates;
    std::vector<RankedCandidate> ranking;  // index: into candidates
    std::vector<RankedCandidate> rankingScratch;
    std::vector<std::uint32_t> rankingCounts;
    std::vector<std::int32_t> scan;
    bool scanAll = true;
    PassCells passCells;
    // The slots of the cells each pass's insertions make. Every cell an insertion makes holds
    // its new point, and every cell holding a point new in the pass was made after it: the
    // alive cells logged are the stars of the pass's new points, found without walking them.
    std::vector<std::int32_t> made;
    // Room for as many cells as the mesh holds when refinement starts is taken at once, rather
    // than grown in steps that each leave the predecessor's block behind in the heap.
    made.reserve(mesh.cells.size());
    struct StopLog {
        DelaunayMesh& mesh;
        ~StopLog() { mesh.logCreatedCells(nullptr); }
    } stopLog{mesh};
    for (std::int32_t pass = 0;; ++pass) {
        if (cancel)
            cancel();
        candidates.clear();
        const std::int32_t scanCount =
            scanAll ? std::int32_t(mesh.cells.size()) : std::int32_t(scan.size());
        auto scanned = [&](std::int32_t i) { return scanAll ? i : scan[std::size_t(i)]; };
        for (std::int32_t i = 0; i < scanCount; ++i) {
            if (i % 512 == 0 && cancel)
                cancel();
            // The cells come in slot order but their corners lie anywhere in the point list:
            // their records are fetched well ahead, and the corners once a record is in.
            if (i + 2 * kAhead < scanCount)
                __builtin_prefetch(&mesh.cells[scanned(i + 2 * kAhead)]);
            if (i + kAhead < scanCount)
                r.prefetchCorners(mesh.cells[scanned(i + kAhead)].vertices);
            r.examine(scanned(i), candidates);
        }
        // Largest first, ties by cell (each cell is a candidate once, so the order is total):
        // sorted as small keys rather than moving the candidates themselves.
        ranking.clear();
        for (std::size_t i = 0; i < candidates.size(); ++i)
            ranking.push_back({candidates[i].priority, candidates[i].cell, std::uint32_t(i)});
        rankLargestFirst(ranking, rankingScratch, rankingCounts);

        const std::size_t passStart = points.size();
        made.clear();
        mesh.logCreatedCells(&made);
        std::uint64_t inserted = 0;
        std::uint64_t skipped = 0;
        for (std::size_t k = 0; k < ranking.size(); ++k) {
            const RefinementCandidate& candidate = candidates[ranking[k].index];
            if (k % 64 == 0 && cancel)
                cancel();
            // The ranking visits the cells in no spatial order: each candidate's slot and
            // corners are fetched a few turns ahead.
            if (k + 2 * kAhead < ranking.size())
                __builtin_prefetch(&candidates[ranking[k + 2 * kAhead].index]);
            if (k + kAhead < ranking.size()) {
                const RefinementCandidate& ahead = candidates[ranking[k + kAhead].index];
                __builtin_prefetch(&mesh.cells[ahead.cell]);
                r.prefetchCorners(ahead.vertices);
            }
            // Most candidates are gone by their turn: their slots are empty or hold new cells.
            DelaunayMesh::Cell& cell = mesh.cells[candidate.cell];
            if (!cell.alive || cell.vertices[0] != candidate.vertices[0] ||
                cell.vertices[1] != candidate.vertices[1] ||
                cell.vertices[2] != candidate.vertices[2] ||
                cell.vertices[3] != candidate.vertices[3])
                continue;
            // The cell is as the scan found it: its shape comes out as it did there.
            const Point& a = points[std::size_t(cell.vertices[0])];
            const Point& b = points[std::size_t(cell.vertices[1])];
            const Point& cc = points[std::size_t(cell.vertices[2])];
            const Point& d = points[std::size_t(cell.vertices[3])];
            const CellShape shape = shapeOf(a, b, cc, d);
            if (!r.inside(candidate.cell, shape.centroid))
                continue;
            Point circumcentre;
            const bool useCircumcentre =
                circumcentreNear(a, b, cc, d, shape.K, shape.centroid, circumcentre);
            bool encroached = false;
            bool done = false;
            for (int attemptIndex = 0; attemptIndex < 2 && !done; ++attemptIndex) {
                if (attemptIndex == 0 && !useCircumcentre)
                    continue;
                const Point P = attemptIndex == 0 ? circumcentre : shape.centroid;
                // The centroid's spacing is the cell's, looked up in the scan.
                const double s =
                    attemptIndex == 0 ? r.spacingBelow(P, field.globalSpacing) : candidate.spacing;
                if (!r.acceptable(P, s, 0.0225, [&] { return &shape.centroid; }))
                    continue;
                // The point lies in or near the candidate cell: walking there from it takes a
                // step or two, against a walk across the mesh from the last insertion (the
                // candidates come largest first, in no spatial order).
                mesh.startCell = candidate.cell;
                if (r.tryInsert(P)) {
                    const std::int32_t index = std::int32_t(points.size() - 1);
                    r.grid.record(index, points, s);  // the spacing at P, already looked up
                    ++inserted;
                    ++result.interiorPoints;
                    done = true;
                } else {
                    ++skipped;
                    encroached = true;
                }
            }
            if (!done) {
                // The slot may hold a new cell after a refused insertion elsewhere; the vertices
                // were checked above and a refusal leaves the mesh unchanged.
                mesh.cells[candidate.cell].refinementMark = encroached ? 0 : 1;
            }
        }
        result.refinementPasses = pass + 1;
        if (log)
            log("Interior pass " + std::to_string(pass) + ": " + std::to_string(inserted) +
                " inserted points, " + std::to_string(skipped) +
                " boundary-encroaching candidates skipped.");
        if (inserted == 0) {
            if (spacings) {
                spacings->at = points;
                spacings->spacing = r.grid.takeSpacings(points.size());
                spacings->changed.assign(points.size(), 0);
            }
            return;
        }
        mesh.logCreatedCells(nullptr);
        scan.clear();
        scanAll = false;
        for (std::size_t v = passStart; v < points.size() && !scanAll; ++v)
            scanAll = !ownCellHolds(mesh, std::int32_t(v));
        if (!scanAll) {
            // Gathered without looking at the cells, which lie in no order here: the slots of
            // cells gone since are passed over by the scan, which meets them in slot order.
            passCells.restart(mesh.cells.size());
            for (const std::int32_t c : made)
                passCells.take(c, scan);
            for (const RefinementCandidate& candidate : candidates)
                passCells.take(candidate.cell, scan);
            // In slot order, as a scan of every cell meets them.
            passCells.inSlotOrder(scan);
        }
        if (pass + 1 >= 48)
            throw std::runtime_error(
                "Native adaptive interior refinement did not converge within 48 passes.");
    }
}

}  // namespace vrix::meshing
