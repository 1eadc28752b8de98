#include "meshing/native/refine.h"

#include "meshing/native/cellfaces.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/refinecarry.h"
#include "meshing/native/sharedfaces.h"
#include "meshing/native/sliverbounds.h"
#include "meshing/native/sortedlists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <stdexcept>

namespace vrix::meshing {

namespace {

// The faces read in full with the largest volume ratios that are kept for the next refinement.
constexpr std::size_t kKeptFaces = 256;
constexpr double kSteep = 8.0000000008;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct SplitConstraint {
    double inside = 0.0;
    double outside = 0.0;
    bool touchesA = false;
};

double logSquaredWeight(double x)
{
    const double l = std::log(std::max(x / 8.0, 1.0));
    return l * l;
}

bool holds(const FaceKey& f, std::int32_t v)
{
    return f[0] == v || f[1] == v || f[2] == v;
}

double twiceArea(const Point& q0, const Point& q1, const Point& q2)
{
    return geometry::magnitude(
        geometry::cross(geometry::subtract(q1, q0), geometry::subtract(q2, q0)));
}

double squaredDistance(const Point& a, const Point& b)
{
    const Point d = geometry::subtract(a, b);
    return geometry::dot(d, d);
}

class Refiner {
public:
    Refiner(std::vector<Cell>& cells, std::vector<Point>& points,
            std::map<FaceKey, std::int32_t>& boundaryFaces, const std::function<void()>& cancel,
            std::uint64_t maxPoints, double limit, const PointMap& measure,
            const SizingFunction& spacing, RefinementTally* oversizedTally,
            RefinementTally* gradingTally, double spacingGradient, VertexSpacingMemo* spacingMemo,
            const FacePairing* paired)
        : cells(cells)
        , points(points)
        , boundaryFaces(boundaryFaces)
        , cancel(cancel)
        , maxPoints(maxPoints)
        , limit(limit)
        , measure(measure)
        , spacing(spacing)
        , oversizedTally(oversizedTally)
        , gradingTally(gradingTally)
        , spacingGradient(spacingGradient)
        , spacingMemo(spacingMemo)
        , paired(paired)
    {
    }

    std::uint64_t run()
    {
        // A carry is taken once: it never outlives the call after the one that left it.
        std::shared_ptr<RefinementCarry> carried;
        carries = spacingMemo && spacing && gradingTally && !(limit > 0.0);
        if (spacingMemo)
            carried = std::move(spacingMemo->carriedRefinement);
        if (carried && !(carries && carryHolds(*carried, points, cells.size(), *spacingMemo)))
            carried.reset();
        scanPoints = points.size();
        if (carried) {
            measured = std::move(carried->measured);
        } else {
            measured.reserve(points.size());
            for (const Point& p : points)
                measured.push_back(measure ? measure(p) : p);
        }
        if (gradingTally)
            *gradingTally = {0, 1.0};
        if ((limit > 0.0 || gradingTally) && !cells.empty()) {
            if (carried) {
                volumes = std::move(carried->volumes);
                if (!markChangedFaces(*carried))
                    markFaces();
            } else {
                measureCells();
                markFaces();
            }
        }
        carried.reset();
        if (spacing) {
            std::pair<std::uint64_t, double> spaced;
            if (spacingMemo) {
                // The edges the previous refinement left, when it split some, stand for the
                // cells' edges; this call keeps the ones it measures for the next.
                VertexSpacingMemo& memo = *spacingMemo;
                if (memo.carriedCells == cells.size() && memo.carriedPoints == points.size())
                    edges = std::move(memo.carriedEdges);
                LargeVector<VertexSpacingMemo::BoundedEdge>().swap(memo.carriedEdges);
                spaced = computeLocalSpacingOver(cells, points, spacing, cancel, &oversizedEdges,
                                                 2.0, spacingGradient, memo, edges);
                keepEdges = true;
            } else {
                spaced = computeLocalSpacing(cells, points, spacing, cancel, &oversizedEdges, 2.0,
                                             spacingGradient, nullptr);
            }
            if (oversizedTally)
                *oversizedTally = {spaced.first, spaced.second};
            marked.insert(oversizedEdges.begin(), oversizedEdges.end());
        }
        if (marked.empty())
            return 0;
        prepare();
        std::vector<Edge> candidates(marked.begin(), marked.end());
        std::vector<double> length(candidates.size());
        for (std::size_t e = 0; e < candidates.size(); ++e)
            length[e] = squaredDistance(points[std::size_t(candidates[e].first)],
                                        points[std::size_t(candidates[e].second)]);
        std::vector<std::size_t> order(candidates.size());
        for (std::size_t e = 0; e < order.size(); ++e)
            order[e] = e;
        // Longest first; the marked set is already in vertex order, which breaks ties.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return length[x] > length[y]; });
        std::uint64_t splits = 0;
        for (std::size_t e : order)
            if (split(candidates[e]))
                ++splits;
        if (keepEdges && splits > 0)
            leaveEdges();
        return splits;
    }

private:
    void poll() const
    {
        if (cancel)
            cancel();
    }

    static std::string lostTrack()
    {
        return "Native quality refinement lost track of a mesh face.";
    }

    // The cells on a face, from the cells around its vertices: `owner` and `neighbour` (-1 on
    // the boundary), the owner the lower cell number.
    struct FaceCells {
        std::int32_t owner = -1;
        std::int32_t neighbour = -1;
    };

    FaceCells faceCells(const FaceKey& key, const char* nonManifold) const
    {
        std::int32_t on[2];
        const int n = cellsOnFace(incident, key, on, 2);
        if (n == 0)
            throw std::runtime_error(lostTrack());
        if (n > 2)
            throw std::runtime_error(nonManifold);
        if (n == 1)
            return {on[0], -1};
        return {std::min(on[0], on[1]), std::max(on[0], on[1])};
    }

    void measureCells()
    {
        volumes.resize(cells.size());
        // Only the non-orthogonality marks read the centroids.
        if (limit > 0.0)
            centroids.resize(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if ((i & 1023) == 0)
                poll();
            if (limit > 0.0)
                centroids[i] = cellCentroid(cells[i], measured);
            // orient3d's value, without its call for most cells.
            volumes[i] = sliver::cellVolume(cells[i], measured);
        }
    }

    // The grading and non-orthogonality marks, every shared face once, owner the lower cell.
    // The pairing of all faces serves this sweep only; the splits find the few faces they read
    // from the cells around their vertices.
    // The tally is handed over only once every face is read, so a refused input leaves the
    // caller's tally as the start of the run set it.
    void markFaces()
    {
        const double cosine = std::cos(std::numbers::pi * limit / 180.0);
        RefinementTally graded{0, 1.0};
        steepest.clear();
        std::size_t pairs = 0;
        // Inline: it runs for every shared face.
        auto visit = [&](std::int32_t lower, std::int32_t upper) __attribute__((always_inline)) {
            if ((pairs++ & 4095) == 0)
                poll();
            const std::size_t s = std::size_t(lower);
            const FaceCells entry{lower / 4, upper / 4};
            if (gradingTally)
                markGrading(s, entry, graded);
            if (limit > 0.0)
                markNonOrthogonal(slotKey(s), entry, cosine);
        };
        if (paired)
            forEachPairedFace(visit);
        else
            forEachSharedFace(cells, "Non-manifold refinement input", visit);
        if (gradingTally)
            *gradingTally = graded;
    }

    // visit(lower, upper) for each shared face of the caller's pairing, as forEachSharedFace
    // gives them: the face's slot (cell x 4 + k) in its lower-numbered cell and a slot of the
    // other cell, numbered as `cells` lists them.
    template <class Visit> void forEachPairedFace(Visit&& visit) const
    {
        const LiveNumbers number = numberLiveCells(paired->cells);
        if (std::size_t(number.count) != cells.size())
            throw std::runtime_error("Invalid refinement face pairing.");
        meshing::forEachPairedFace(*paired, "Invalid refinement face pairing.", {},
                                   [&](std::size_t c, std::size_t k, std::size_t d) {
                                       if (number.of[d] < 0)
                                           throw std::runtime_error(
                                               "Invalid refinement face pairing.");
                                       visit(4 * number.of[c] + std::int32_t(k),
                                             4 * number.of[d]);
                                   });
    }

    void mark(std::int32_t a, std::int32_t b) { marked.insert({std::min(a, b), std::max(a, b)}); }

    FaceKey slotKey(std::size_t slot) const
    {
        return sortedKey(tetFace(cells[slot / 4], int(slot % 4)));
    }

    // The face's vertices are read only for the few faces that are marked.
    void markGrading(std::size_t slot, const FaceCells& entry, RefinementTally& tally)
    {
        const double r = gradeFace(entry, tally, [&] { return slotKey(slot); });
        if (carries)
            steepest.offer(r, entry.owner, entry.neighbour);
    }

    // Tallies the ratio across the face and marks its edges from the larger cell's apex when
    // steep; returns the ratio. `faceKey` gives the face's sorted vertices. Every shared face of
    // a full scan comes here and nearly none is steep: the marking stays out of line.
    template <class Key>
    double gradeFace(const FaceCells& entry, RefinementTally& tally, Key&& faceKey)
    {
        const double vo = volumes[std::size_t(entry.owner)];
        const double vn = volumes[std::size_t(entry.neighbour)];
        const double r = sizeRatio(vo, vn);
        tally.maximum = std::max(tally.maximum, r);
        // Written so that a NaN ratio (inf/inf from two unbounded volumes) is marked too.
        if (!(r <= kSteep))
            markSteep(vo > vn ? entry.owner : entry.neighbour, faceKey(), tally);
        return r;
    }

    [[gnu::noinline]] void markSteep(std::int32_t larger, const FaceKey& key,
                                     RefinementTally& tally)
    {
        ++tally.count;
        std::int32_t apex = -1;
        for (std::int32_t v : cells[std::size_t(larger)])
            if (!holds(key, v))
                apex = v;
        if (apex < 0)
            throw std::runtime_error("Invalid gradation cell addressing.");
        for (std::int32_t v : key)
            mark(apex, v);
    }

    // --- the measures a previous refinement left ---------------------------------------------

    // The grading marks and tally from the faces the carry kept and the faces of the cells
    // changed since: the faces between unchanged cells are as the last scan read them, and none
    // of those it did not keep exceeds its bound. False, leaving the tally to a full scan, when
    // that bound could hide the largest ratio or a steep face.
    bool markChangedFaces(const RefinementCarry& carry)
    {
        if (carry.bound > kSteep)
            return false;
        incident = cellsAroundVertices(cells, points.size(), 2);
        incidentBuilt = true;
        std::vector<char> changed(cells.size(), 0);
        for (const std::int32_t c : carry.changed)
            changed[std::size_t(c)] = 1;
        RefinementTally graded{0, 1.0};
        double largest = -kInfinity;
        keptFaces.clear();
        for (const RefinementCarry::Face& face : carry.faces) {
            if (changed[std::size_t(face.lower)] || changed[std::size_t(face.upper)])
                continue;
            const FaceCells entry{face.lower, face.upper};
            largest = std::max(largest, gradeFace(entry, graded, [&] { return sharedKey(entry); }));
            keptFaces.push_back(face);
        }
        std::size_t polls = 0;
        for (const std::int32_t c : carry.changed) {
            if ((polls++ & 1023) == 0)
                poll();
            const Cell cell = cells[std::size_t(c)];
            for (int k = 0; k < 4; ++k) {
                const FaceKey key = sortedKey(tetFace(cell, k));
                std::int32_t on[3];
                const int n = cellsOnFace(incident, key, on, 3);
                if (n == 0)
                    throw std::runtime_error(lostTrack());
                if (n > 2)
                    throw std::runtime_error("Non-manifold refinement input");
                if (n == 1)
                    continue;
                const std::int32_t other = on[0] == c ? on[1] : on[0];
                // A face between two changed cells is read from the lower one.
                if (changed[std::size_t(other)] && other < c)
                    continue;
                const FaceCells entry{std::min(c, other), std::max(c, other)};
                const double r = gradeFace(entry, graded, [&] { return key; });
                if (std::isnan(r))
                    return false;
                largest = std::max(largest, r);
                if (r > carry.bound)
                    keptFaces.push_back({r, entry.owner, entry.neighbour});
            }
        }
        if (!(largest >= carry.bound))
            return false;
        faceBound = carry.bound;
        gradedFromCarry = true;
        *gradingTally = graded;
        return true;
    }

    // The face two neighbouring cells share, sorted.
    FaceKey sharedKey(const FaceCells& entry) const
    {
        const Cell& other = cells[std::size_t(entry.neighbour)];
        FaceKey key{};
        int n = 0;
        for (const std::int32_t v : cells[std::size_t(entry.owner)])
            if (n < 3 && std::find(other.begin(), other.end(), v) != other.end())
                key[std::size_t(n++)] = v;
        if (n != 3)
            throw std::runtime_error("Invalid gradation cell addressing.");
        return sortedKey(key);
    }

    void markNonOrthogonal(const FaceKey& key, const FaceCells& entry, double c)
    {
        static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        if (!(nonOrthogonalityCosine(key, measured, centroids[std::size_t(entry.owner)],
                                     centroids[std::size_t(entry.neighbour)]) < c))
            return;
        double longest = -1.0;
        Edge edge{-1, -1};
        for (std::int32_t side : {entry.owner, entry.neighbour}) {
            const Cell& cell = cells[std::size_t(side)];
            for (const auto& pair : kPairs) {
                const std::int32_t a = cell[std::size_t(pair[0])];
                const std::int32_t b = cell[std::size_t(pair[1])];
                const double l =
                    squaredDistance(measured[std::size_t(a)], measured[std::size_t(b)]);
                if (l > longest) {
                    longest = l;
                    edge = {a, b};
                }
            }
        }
        if (longest > 0.0)
            mark(edge.first, edge.second);
    }

    // The measured edges less the split ones and with the new ones (unbounded), for the next
    // call.
    void leaveEdges()
    {
        LargeVector<VertexSpacingMemo::BoundedEdge> next =
            edgesAfterSplits(edges, removedEdges, addedEdges);
        LargeVector<VertexSpacingMemo::BoundedEdge>().swap(edges);
        VertexSpacingMemo& memo = *spacingMemo;
        memo.carriedEdges = std::move(next);
        memo.carriedCells = cells.size();
        memo.carriedPoints = points.size();
        memo.carriedClock = memo.clock;
        if (!carries || (!gradedFromCarry && steepest.failed()))
            return;
        auto carry = std::make_shared<RefinementCarry>();
        carry->measured = std::move(measured);
        carry->volumes = std::move(volumes);
        if (gradedFromCarry) {
            carry->faces = std::move(keptFaces);
            carry->bound = faceBound;
        } else {
            carry->bound = steepest.bound();
            carry->faces = std::move(steepest.all());
        }
        std::sort(changedCells.begin(), changedCells.end());
        changedCells.erase(std::unique(changedCells.begin(), changedCells.end()),
                           changedCells.end());
        carry->changed = std::move(changedCells);
        carry->scanPoints = scanPoints;
        carry->added.assign(points.begin() + std::ptrdiff_t(scanPoints), points.end());
        memo.carriedRefinement = std::move(carry);
    }

    // --- preparation -----------------------------------------------------------------------

    std::array<std::int64_t, 3> gridCell(const Point& p) const
    {
        return {std::int64_t(std::floor((p.x - origin.x) / tolerance)),
                std::int64_t(std::floor((p.y - origin.y) / tolerance)),
                std::int64_t(std::floor((p.z - origin.z) / tolerance))};
    }

    void prepare()
    {
        if (!incidentBuilt)
            incident = cellsAroundVertices(cells, points.size(), 2);
        incidentBuilt = true;
        Box box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
        double largest = 0.0;
        bool any = false;
        for (std::size_t v = 0; v < points.size(); ++v) {
            if (incident.of(std::int32_t(v)).empty())
                continue;
            any = true;
            const Point& p = points[v];
            box = {std::min(box[0], p.x), std::min(box[1], p.y), std::min(box[2], p.z),
                   std::max(box[3], p.x), std::max(box[4], p.y), std::max(box[5], p.z)};
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        const double extent =
            any ? std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}) : 0.0;
        origin = any ? Point{box[0], box[1], box[2]} : Point{0, 0, 0};
        tolerance = std::max(largest * std::ldexp(1.0, -46), extent * 1e-10);
        // The vertices in about as many slabs across x, counted and then placed: a few splits
        // look them up, and sorting them all along x cost more than the splits themselves.
        std::size_t count = 0;
        for (std::size_t v = 0; v < points.size(); ++v)
            count += !incident.of(std::int32_t(v)).empty();
        slabLow = box[0];
        const double scale = double(std::max<std::size_t>(count, 1)) / (box[3] - box[0]);
        slabScale = any && std::isfinite(scale) && scale > 0.0 ? scale : 0.0;
        slabStart.assign(std::max<std::size_t>(count, 1) + 1, 0);
        for (std::size_t v = 0; v < points.size(); ++v)
            if (!incident.of(std::int32_t(v)).empty())
                ++slabStart[slabOf(points[v].x) + 1];
        for (std::size_t b = 1; b < slabStart.size(); ++b)
            slabStart[b] += slabStart[b - 1];
        slabVertices.resize(count);
        std::vector<std::uint32_t> fill(slabStart.begin(), slabStart.end() - 1);
        for (std::size_t v = 0; v < points.size(); ++v)
            if (!incident.of(std::int32_t(v)).empty())
                slabVertices[fill[slabOf(points[v].x)]++] = std::int32_t(v);
    }

    // The slab of x: monotone in x, so the vertices between two values lie in the slabs
    // between theirs.
    std::size_t slabOf(double x) const
    {
        const double f = (x - slabLow) * slabScale;
        const std::size_t last = slabStart.size() - 2;
        if (!(f > 0.0))
            return 0;
        return f >= double(last) ? last : std::size_t(f);
    }

    // Whether a vertex of the mesh lies within the tolerance of u: the vertices the preparation
    // found, in slabs across x, and the few points inserted since, in a grid of tolerance-sized
    // boxes.
    bool nearDuplicate(const Point& u) const
    {
        if (!(tolerance > 0.0))
            return false;
        const double reach = tolerance * tolerance;
        // Twice the tolerance along x: any vertex within it of u lies inside that window. The
        // slabs' other vertices are passed over too: at extreme scales a squared distance can
        // underflow to within the reach although the vertex lies far outside the window.
        const double low = u.x - 2 * tolerance, high = u.x + 2 * tolerance;
        const std::size_t first = slabOf(low), last = slabOf(high);
        for (std::size_t i = slabStart[first]; i < slabStart[last + 1]; ++i) {
            const Point& p = points[std::size_t(slabVertices[i])];
            if (p.x >= low && p.x <= high && squaredDistance(p, u) <= reach)
                return true;
        }
        const auto key = gridCell(u);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = inserted.find({key[0] + dx, key[1] + dy, key[2] + dz});
                    if (it == inserted.end())
                        continue;
                    for (std::int32_t v : it->second)
                        if (squaredDistance(points[std::size_t(v)], u) <= reach)
                            return true;
                }
        return false;
    }

    // The boundary faces on edge (a, b): among the faces of the cells around it, ascending.
    std::vector<FaceKey> boundaryFacesOn(std::int32_t a, std::int32_t b,
                                         const std::vector<std::int32_t>& star) const
    {
        std::vector<FaceKey> found;
        for (std::int32_t i : star) {
            const Cell& cell = cells[std::size_t(i)];
            for (int k = 0; k < 4; ++k) {
                if (cell[std::size_t(k)] == a || cell[std::size_t(k)] == b)
                    continue;
                const FaceKey key = sortedKey(tetFace(cell, k));
                if (boundaryFaces.count(key))
                    found.push_back(key);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end(), sameKey), found.end());
        return found;
    }

    // --- graded split position -------------------------------------------------------------

    struct GradedFace {
        FaceKey key;
        double volumeA = 0.0;  // owner
        double volumeB = 0.0;  // neighbour
        bool inStarA = false;
        bool inStarB = false;
        double weight = 0.0;
    };

    bool splitRatioAcceptable(double t, std::int32_t a, std::int32_t b,
                              const std::vector<std::int32_t>& star,
                              const std::vector<GradedFace>& faces, double sum0, double max0) const
    {
        const double lo = std::min(t, 1 - t), hi = std::max(t, 1 - t);
        const double halves = lo > 0.0 ? hi / lo : kInfinity;
        double max1 = halves, sum1 = 0.0;
        for (const GradedFace& face : faces) {
            double r;
            if (holds(face.key, a) && holds(face.key, b)) {
                r = sizeRatio(face.volumeA, face.volumeB);
            } else {
                const double f = holds(face.key, a) ? t : 1 - t;
                const double x = face.inStarA ? f * face.volumeA : face.volumeA;
                const double y = face.inStarB ? f * face.volumeB : face.volumeB;
                r = (x > 0.0 && y > 0.0) ? std::max(x, y) / std::min(x, y) : kInfinity;
            }
            sum1 += logSquaredWeight(r) * face.weight;
            max1 = std::max(max1, r);
        }
        const Point& pa = points[std::size_t(a)];
        const Point u =
            geometry::add(pa, geometry::scale(geometry::subtract(points[std::size_t(b)], pa), t));
        const Point p = measure ? measure(u) : u;
        for (std::int32_t i : star) {
            std::int32_t cd[2];
            int k = 0;
            for (std::int32_t v : cells[std::size_t(i)])
                if (v != a && v != b && k < 2)
                    cd[k++] = v;
            const Point& qc = measured[std::size_t(cd[0])];
            const Point& qd = measured[std::size_t(cd[1])];
            sum1 += logSquaredWeight(halves) *
                    geometry::magnitude(
                        geometry::cross(geometry::subtract(p, qc), geometry::subtract(qd, qc)));
        }
        return sum1 < 0.99999999 * sum0 && max1 < 0.99999999 * max0;
    }

    // The graded split position of edge (a, b), or a negative value when none is acceptable.
    double gradedPosition(std::int32_t a, std::int32_t b, const std::vector<std::int32_t>& star)
    {
        std::set<FaceKey> keys;
        for (std::int32_t i : star)
            for (int k = 0; k < 4; ++k)
                keys.insert(sortedKey(tetFace(cells[std::size_t(i)], k)));
        auto inStar = [&](std::int32_t c) {
            return std::binary_search(star.begin(), star.end(), c);
        };
        double sum0 = 0.0, max0 = 1.0, inner = 1.0;
        std::vector<SplitConstraint> constraints;
        std::vector<GradedFace> faces;
        for (const FaceKey& key : keys) {
            const FaceCells entry = faceCells(key, "Non-manifold grading subdivision.");
            if (entry.neighbour < 0)
                continue;
            GradedFace face{key,
                            volumes[std::size_t(entry.owner)],
                            volumes[std::size_t(entry.neighbour)],
                            inStar(entry.owner),
                            inStar(entry.neighbour),
                            twiceArea(measured[std::size_t(key[0])], measured[std::size_t(key[1])],
                                      measured[std::size_t(key[2])])};
            const double r = sizeRatio(face.volumeA, face.volumeB);
            sum0 += logSquaredWeight(r) * face.weight;
            max0 = std::max(max0, r);
            if (face.inStarA && face.inStarB)
                inner = std::max(inner, r);
            else if (face.inStarA)
                constraints.push_back({face.volumeA, face.volumeB, holds(key, a)});
            else
                constraints.push_back({face.volumeB, face.volumeA, holds(key, a)});
            faces.push_back(face);
        }
        if (splitRatioAcceptable(0.5, a, b, star, faces, sum0, max0))
            return 0.5;
        for (const double r : {7.999999992, max0 * 0.999999}) {
            if (r < 1.0 || r < inner)
                continue;
            double lo = 1 / (r + 1), hi = r / (r + 1);
            for (const SplitConstraint& c : constraints) {
                if (c.touchesA) {
                    lo = std::max(lo, c.outside / (c.inside * r));
                    hi = std::min(hi, c.outside * r / c.inside);
                } else {
                    lo = std::max(lo, 1 - c.outside * r / c.inside);
                    hi = std::min(hi, 1 - c.outside / (c.inside * r));
                }
            }
            if (!(lo <= hi && lo > 0.0 && hi < 1.0))
                continue;
            const double t = std::clamp(0.5, lo, hi);
            if (splitRatioAcceptable(t, a, b, star, faces, sum0, max0))
                return t;
        }
        return -1.0;
    }

    // --- the split -------------------------------------------------------------------------

    bool split(const Edge& edge)
    {
        poll();
        const auto [a, b] = edge;
        std::vector<std::int32_t> star;
        const auto aroundA = incident.of(a), aroundB = incident.of(b);
        std::set_intersection(aroundA.begin(), aroundA.end(), aroundB.begin(), aroundB.end(),
                              std::back_inserter(star));
        if (star.empty())
            return false;
        double t = 0.5;
        if (gradingTally && !oversizedEdges.count(edge) && !(limit > 0.0)) {
            t = gradedPosition(a, b, star);
            if (t < 0.0)
                return false;
        }
        if (points.size() >= maxPoints)
            throw std::runtime_error("Native quality refinement reached the point budget.");
        if (cells.size() + star.size() > 536870911ULL)
            throw std::runtime_error("Native quality refinement exceeds cell addressing capacity.");
        const Point& pa = points[std::size_t(a)];
        const Point u =
            geometry::add(pa, geometry::scale(geometry::subtract(points[std::size_t(b)], pa), t));
        const Point m = measure ? measure(u) : u;
        if (!(squaredDistance(m, measured[std::size_t(a)]) > 0.0) ||
            !(squaredDistance(m, measured[std::size_t(b)]) > 0.0))
            return false;
        if (nearDuplicate(u))
            return false;

        const std::int32_t index = std::int32_t(points.size());
        points.push_back(u);
        measured.push_back(m);
        std::vector<std::pair<Cell, Cell>> children;
        for (std::int32_t i : star) {
            Cell childA = cells[std::size_t(i)], childB = childA;
            std::replace(childA.begin(), childA.end(), a, index);
            std::replace(childB.begin(), childB.end(), b, index);
            bool valid = true;
            for (const std::vector<Point>* where : {&points, &measured}) {
                const double va = orient3d(childA, *where), vb = orient3d(childB, *where);
                const double whole = orient3d(cells[std::size_t(i)], *where);
                if (!(va > 0.0) || !(vb > 0.0) || std::fabs(va + vb - whole) > 1e-10 * whole)
                    valid = false;
            }
            if (!valid) {
                points.pop_back();
                measured.pop_back();
                return false;
            }
            children.emplace_back(childA, childB);
        }

        for (const FaceKey& f : boundaryFacesOn(a, b, star)) {
            const auto it = boundaryFaces.find(f);
            const std::int32_t patch = it->second;
            boundaryFaces.erase(it);
            FaceKey withA = f, withB = f;
            std::replace(withA.begin(), withA.end(), a, index);
            std::replace(withB.begin(), withB.end(), b, index);
            for (const FaceKey& g : {sortedKey(withA), sortedKey(withB)})
                boundaryFaces[g] = patch;
        }
        inserted[gridCell(u)].push_back(index);
        incident.addVertex();
        if (keepEdges) {
            // The edge is gone; every vertex of its cells gains an edge to the new one.
            removedEdges.push_back(edge);
            for (std::int32_t i : star)
                for (std::int32_t v : cells[std::size_t(i)])
                    addedEdges.push_back({v, index});
        }
        if (carries) {
            // Each cell of the star is rewritten and gains a new neighbour at the end.
            for (std::size_t s = 0; s < star.size(); ++s) {
                changedCells.push_back(star[s]);
                changedCells.push_back(std::int32_t(cells.size() + s));
            }
        }

        for (std::size_t s = 0; s < star.size(); ++s) {
            const std::int32_t i = star[s];
            for (std::int32_t v : cells[std::size_t(i)])
                incident.erase(v, i);
            const std::int32_t j = std::int32_t(cells.size());
            cells[std::size_t(i)] = children[s].first;
            cells.push_back(children[s].second);
            for (std::int32_t v : cells[std::size_t(i)])
                incident.insert(v, i);
            for (std::int32_t v : cells[std::size_t(j)])
                incident.insert(v, j);
            if (gradingTally) {
                volumes[std::size_t(i)] = orient3d(cells[std::size_t(i)], measured);
                volumes.push_back(orient3d(cells[std::size_t(j)], measured));
            }
        }
        return true;
    }

    std::vector<Cell>& cells;
    std::vector<Point>& points;
    std::map<FaceKey, std::int32_t>& boundaryFaces;
    const std::function<void()>& cancel;
    const std::uint64_t maxPoints;
    const double limit;
    const PointMap& measure;
    const SizingFunction& spacing;
    RefinementTally* oversizedTally;
    RefinementTally* gradingTally;
    const double spacingGradient;
    VertexSpacingMemo* const spacingMemo;
    const FacePairing* const paired;

    std::vector<Point> measured;
    // Off the heap, like the edge list: both grow while cells are split, and heap blocks left
    // behind by that growth would stay resident through the passes after this one.
    LargeVector<double> volumes;
    std::vector<Point> centroids;
    std::set<Edge> marked;
    std::set<Edge> oversizedEdges;
    // With a spacing memo: the edges measured, and the splits' changes to them.
    bool keepEdges = false;
    // With a spacing memo and grading but no angle limit: the measures this call leaves.
    bool carries = false;
    std::size_t scanPoints = 0;  // the points when the cells were read
    SteepestFaces steepest{kKeptFaces};  // read by a full scan
    // Read from the carry instead: the faces kept for the next call and the bound on the others.
    bool gradedFromCarry = false;
    std::vector<RefinementCarry::Face> keptFaces;
    double faceBound = 0.0;
    std::vector<std::int32_t> changedCells;
    bool incidentBuilt = false;
    LargeVector<VertexSpacingMemo::BoundedEdge> edges;
    std::vector<Edge> removedEdges, addedEdges;
    SortedLists<std::int32_t> incident;  // the cells around each vertex, ascending
    Point origin{0, 0, 0};
    double tolerance = 0.0;
    // nearDuplicate's prepared vertices: slab b lists slabVertices[slabStart[b], slabStart[b + 1]).
    std::vector<std::uint32_t> slabStart;
    std::vector<std::int32_t> slabVertices;
    double slabLow = 0.0;
    double slabScale = 0.0;
    std::map<std::array<std::int64_t, 3>, std::vector<std::int32_t>> inserted;  // and new ones
};

}  // namespace

std::uint64_t refineConformingQuality(std::vector<Cell>& cells, std::vector<Point>& points,
                                      std::map<FaceKey, std::int32_t>& boundaryFaces,
                                      const std::function<void()>& cancel, std::uint64_t maxPoints,
                                      double maxNonOrthogonality, const PointMap& measure,
                                      const SizingFunction& spacing, RefinementTally* oversized,
                                      RefinementTally* grading, double spacingGradient,
                                      VertexSpacingMemo* spacingMemo, const FacePairing* paired)
{
    const std::uint64_t splits =
        Refiner(cells, points, boundaryFaces, cancel, maxPoints, maxNonOrthogonality, measure,
                spacing, oversized, grading, spacingGradient, spacingMemo, paired)
            .run();
    releaseFreedMemory();
    return splits;
}

}  // namespace vrix::meshing
