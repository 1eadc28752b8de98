#include "meshing/native/collapse.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sortedlists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <tuple>

namespace vrix::meshing {

namespace {

constexpr double kCos80 = 0.17364817766693041;
constexpr Cell kRemoved{-1, -1, -1, -1};

// A boundary face: its sorted key and its outward vertex order rotated to start at the smallest.
struct OrientedFace {
    FaceKey key;
    std::array<std::int32_t, 3> v;
    bool operator==(const OrientedFace&) const = default;
};

std::array<std::int32_t, 3> rotatedToSmallest(const std::array<std::int32_t, 3>& f)
{
    if (f[1] < f[0] && f[1] < f[2])
        return {f[1], f[2], f[0]};
    if (f[2] < f[0] && f[2] < f[1])
        return {f[2], f[0], f[1]};
    return f;
}

// One use of a face by a cell of a set: its key, its vertex order there and its orientation.
struct FaceUse {
    FaceKey key;
    std::array<std::int32_t, 3> v;
    int parity;
};

// The oriented outer faces of a cell set, sorted by key; false when the set is not a cavity:
// a face used more than twice, or twice with the same orientation. The uses are sorted by key
// so that each face's uses lie together: a cavity around a vertex of high degree has hundreds
// of faces, and finding each use among those seen before would cost their square. `uses` is
// scratch space.
bool cellSetBoundary(const std::vector<Cell>& cells, std::vector<OrientedFace>& out,
                     std::vector<FaceUse>& uses)
{
    uses.clear();
    uses.reserve(cells.size() * 4);
    for (const Cell& c : cells) {
        for (int k = 0; k < 4; ++k) {
            const auto f = tetFace(c, k);
            uses.push_back({sortedKey(f), f, tripleParity(f[0], f[1], f[2])});
        }
    }
    std::sort(uses.begin(), uses.end(),
              [](const FaceUse& a, const FaceUse& b) { return keyBefore(a.key, b.key); });
    out.clear();
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i + 1;
        int sum = uses[i].parity;
        for (; j < uses.size() && sameKey(uses[j].key, uses[i].key); ++j)
            sum += uses[j].parity;
        if (j - i == 1)
            out.push_back({uses[i].key, rotatedToSmallest(uses[i].v)});
        else if (j - i != 2 || sum != 0)
            return false;
        i = j;
    }
    return true;
}

bool holds(const Cell& c, std::int32_t v)
{
    return c[0] == v || c[1] == v || c[2] == v || c[3] == v;
}

class Collapser {
public:
    Collapser(std::vector<Cell>& cells, const std::vector<Point>& points,
              std::map<FaceKey, std::int32_t>& boundaryFaces, const std::function<void()>& cancel,
              std::uint64_t fixedCount, const BoundaryFacePredicate& onPatch, double tolerance,
              double allowance, const std::vector<Point>* measure, bool extended,
              const SizingFunction& sizing, VertexSpacingMemo* memo, CollapseVerdicts* kept)
        : cells(cells)
        , points(points)
        , measured(measure ? *measure : points)
        , hasMeasure(measure != nullptr)
        , boundaryFaces(boundaryFaces)
        , cancel(cancel)
        , onPatch(onPatch)
        , tolerance(tolerance)
        , allowance(allowance)
        , extended(extended)
        , hasSpacing(bool(sizing))
        , kept(kept)
        , fixedCount(fixedCount)
    {
        verdicts.assign(cells.size(), kUnknown);
        if (hasSpacing) {
            spacing.resize(points.size());
            if (memo)
                memo->cover(points.size());
            for (std::size_t v = 0; v < points.size(); ++v)
                spacing[v] = memo ? memo->lookup(std::int32_t(v), points[v], sizing)
                                  : sizing(points[v]);
        }
        if (kept && kept->verdicts.size() == cells.size())
            keepVerdicts();
    }

    std::uint64_t run()
    {
        std::uint64_t collapses = 0;
        for (int sweep = 0; sweep < 8; ++sweep) {
            std::uint64_t done = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if ((i & 127) == 0 && cancel)
                    cancel();
                // After the first sweep nearly every cell is known good (only live cells are):
                // eight such verdicts in a row are passed over at once.
                while ((i & 7) == 0 && i + 8 <= cells.size() && eightGood(i)) {
                    i += 8;
                    if ((i & 127) == 0 && i < cells.size() && cancel)
                        cancel();
                }
                if (i >= cells.size())
                    break;
                if (i + kCornersAhead < cells.size())
                    prefetchCorners(i + kCornersAhead);
                if (cells[i][0] < 0 || !bad(i))
                    continue;
                const Cell cell = cells[i];
                std::array<std::tuple<double, std::int32_t, std::int32_t>, 6> edges;
                static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3},
                                                     {1, 2}, {1, 3}, {2, 3}};
                for (int e = 0; e < 6; ++e) {
                    const std::int32_t a = cell[std::size_t(kPairs[e][0])];
                    const std::int32_t b = cell[std::size_t(kPairs[e][1])];
                    const Point d =
                        geometry::subtract(points[std::size_t(a)], points[std::size_t(b)]);
                    edges[std::size_t(e)] = {geometry::dot(d, d), a, b};
                }
                std::sort(edges.begin(), edges.end());
                for (const auto& [length, u, w] : edges) {
                    if (tryCollapse(u, w) || tryCollapse(w, u)) {
                        ++done;
                        break;
                    }
                }
            }
            collapses += done;
            if (done == 0)
                break;
        }
        if (kept && kept->leave) {
            // Each verdict is written and kept only for a live cell, without a branch a cell.
            std::vector<std::uint8_t>& left = kept->verdicts;
            left.resize(cells.size());
            std::size_t n = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                left[n] = verdicts[i];
                n += cells[i][0] >= 0 ? 1 : 0;
            }
            left.resize(n);
            kept->at = points;
        } else if (kept) {
            // The verdicts handed in were on the cells before this call's collapses.
            kept->verdicts.clear();
            kept->at.clear();
        }
        std::erase_if(cells, [](const Cell& c) { return c[0] < 0; });
        return collapses;
    }

private:
    // The last call's verdicts on the cells none of whose vertices has moved since.
    void keepVerdicts()
    {
        std::vector<char> moved(points.size(), 1);
        for (std::size_t v = 0; v < std::min(points.size(), kept->at.size()); ++v)
            moved[v] = !sameBits(points[v], kept->at[v]);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            if (c[0] >= 0 && !moved[std::size_t(c[0])] && !moved[std::size_t(c[1])] &&
                !moved[std::size_t(c[2])] && !moved[std::size_t(c[3])])
                verdicts[i] = kept->verdicts[i];
        }
    }

    // The corners of a cell still to be judged, asked for a few cells ahead of its verdict:
    // the cells' corners lie scattered over the points.
    static constexpr std::size_t kCornersAhead = 4;
    void prefetchCorners(std::size_t c) const
    {
        const Cell& cell = cells[c];
        if (verdicts[c] != kUnknown || cell[0] < 0)
            return;
        for (const std::int32_t v : cell) {
            __builtin_prefetch(&measured[std::size_t(v)]);
            if (hasSpacing) {
                __builtin_prefetch(&spacing[std::size_t(v)]);
                if (hasMeasure)
                    __builtin_prefetch(&points[std::size_t(v)]);
            }
        }
    }

    bool eightGood(std::size_t first) const
    {
        std::uint64_t word;
        std::memcpy(&word, verdicts.data() + first, sizeof word);
        return word == 0x0101010101010101ULL * kGood;
    }

    // A cell's badness reads only its own vertices, which no collapse moves: the verdict holds
    // until a collapse rewrites the cell, and the sweeps after the first measure only those.
    bool bad(std::size_t c)
    {
        if (verdicts[c] == kUnknown)
            verdicts[c] = badness(cells[c], true) < 800 ? kGood : kBad;
        return verdicts[c] == kBad;
    }

    // With `verdictOnly` the result may be any value below 800 when the true badness is: the
    // aspect ratio is exact only above 800, and the dihedral term is skipped for a cell whose
    // dihedral sines all lie clearly above 0.05234, where that term reaches 800 (its aspect
    // ratio below 800 keeps the bound's rounding far inside the margin).
    double badness(const Cell& c, bool verdictOnly = false) const
    {
        if (!verdictOnly)
            return badnessFrom(c, tetQuality(c, measured));
        double b = 0.0;  // a clearly good cell's verdict needs no value
        const Point& p0 = measured[std::size_t(c[0])];
        const Point& p1 = measured[std::size_t(c[1])];
        const Point& p2 = measured[std::size_t(c[2])];
        const Point& p3 = measured[std::size_t(c[3])];
        // Most cells are clearly good by both verdicts, found from one reckoning of their edges.
        const bool clear = shapeAndSinesClear(p0, p1, p2, p3, 800, extended ? 0.0524 : 0.0);
        if (!clear && !tetQualityClearlyBelow(p0, p1, p2, p3, 800))
            b = tetQualityAbove(c, measured, orient3d(c, measured), 800);
        if (extended && !(b < 800 && (clear || dihedralSinesAbove(p0, p1, p2, p3, 0.0524))))
            b = std::max(b, 41.86876499435507 / std::max(minDihedralSine(c, measured), 1e-15));
        return withSpacingTerm(c, b);
    }

    // badness(c) of a cell whose tetQuality the caller holds.
    double badnessFrom(const Cell& c, double quality) const
    {
        double b = quality;
        if (extended)
            b = std::max(b, 41.86876499435507 / std::max(minDihedralSine(c, measured), 1e-15));
        return withSpacingTerm(c, b);
    }

    // b raised to the edge/spacing term where there is one.
    double withSpacingTerm(const Cell& c, double b) const
    {
        if (hasSpacing) {
            // The root is monotonic, so the root of the smallest square is the smallest root.
            double largest = 0, smallestSquare = std::numeric_limits<double>::infinity();
            for (int i = 0; i < 4; ++i) {
                largest = std::max(largest, spacing[std::size_t(c[std::size_t(i)])]);
                for (int j = i + 1; j < 4; ++j) {
                    const Point d = geometry::subtract(points[std::size_t(c[std::size_t(i)])],
                                                       points[std::size_t(c[std::size_t(j)])]);
                    smallestSquare = std::min(smallestSquare, geometry::dot(d, d));
                }
            }
            const double shortest = std::min(1e300, std::sqrt(smallestSquare));
            b = std::max(b, shortest > 0 ? 40 * largest / shortest : 1e100);
        }
        return b;
    }

    // Faces of the cells against the cells across them, outside the excluded set.
    std::pair<int, double> faceAngleCensus(const std::vector<Cell>& list,
                                           const std::vector<std::int32_t>& excluded)
    {
        std::vector<Point>& centres = scratch.centres;
        centres.clear();
        for (const Cell& c : list)
            centres.push_back(cellCentroid(c, measured));
        std::vector<Side>& sides = scratch.sides;
        sides.clear();
        for (std::size_t c = 0; c < list.size(); ++c)
            for (int k = 0; k < 4; ++k) {
                const auto f = tetFace(list[c], k);
                sides.push_back({sortedKey(f), f, c});
            }
        std::stable_sort(sides.begin(), sides.end(),
                         [](const Side& a, const Side& b) { return a.key < b.key; });
        int count = 0;
        double smallest = 1.0;
        auto tally = [&](const std::array<std::int32_t, 3>& f, const Point& a, const Point& b) {
            const double c = nonOrthogonalityCosine(f, measured, a, b);
            if (c < kCos80)
                ++count;
            smallest = std::min(smallest, c);
        };
        for (std::size_t s = 0; s < sides.size(); ++s) {
            const Side& side = sides[s];
            if (s + 1 < sides.size() && sides[s + 1].key == side.key) {
                tally(side.v, centres[side.cell], centres[sides[s + 1].cell]);
                ++s;
                continue;
            }
            for (std::int32_t o : incident.of(side.key[0])) {
                if (std::binary_search(excluded.begin(), excluded.end(), o))
                    continue;
                const Cell& outside = cells[std::size_t(o)];
                if (holds(outside, side.key[1]) && holds(outside, side.key[2])) {
                    tally(side.v, centres[side.cell], cellCentroid(outside, measured));
                    break;
                }
            }
        }
        return {count, smallest};
    }

    // The cells around each vertex, the boundary faces around each vertex and the locked
    // vertices serve the collapse attempts only, and most calls find no bad cell: they are
    // gathered at the first attempt, before any collapse has changed the cells or faces.
    void gatherTopology()
    {
        topologyGathered = true;
        incident = cellsAroundVertices(cells, points.size(), 4);
        locked.assign(points.size(), 0);
        // The map is read in key order, so each vertex's faces come in ascending order.
        std::vector<std::int32_t> counts(points.size(), 0);
        for (const auto& [key, patch] : boundaryFaces)
            for (std::int32_t v : key)
                ++counts[std::size_t(v)];
        pointFaces = SortedLists<FaceKey>(counts, 2);
        for (const auto& [key, patch] : boundaryFaces) {
            for (std::int32_t v : key) {
                pointFaces.append(v, key);
                if (std::uint64_t(v) < fixedCount)
                    locked[std::size_t(v)] = 1;
            }
        }
    }

    bool tryCollapse(std::int32_t r, std::int32_t k)
    {
        if (!topologyGathered)
            gatherTopology();
        if (locked[std::size_t(r)])
            return false;
        std::vector<std::int32_t>& cavity = scratch.cavity;
        const auto around = incident.of(r);
        cavity.assign(around.begin(), around.end());
        for (std::int32_t c : incident.of(k))
            cavity.push_back(c);
        std::sort(cavity.begin(), cavity.end());
        cavity.erase(std::unique(cavity.begin(), cavity.end()), cavity.end());

        double v0 = 0, b0 = 0, q0 = 0;
        int n0 = 0;
        std::vector<Cell>& old = scratch.old;
        old.clear();
        old.reserve(cavity.size());
        // Each cell's volume and aspect ratio are reckoned once, for the sums and its badness.
        for (std::int32_t c : cavity) {
            const Cell& cell = cells[std::size_t(c)];
            old.push_back(cell);
            const double volume = orient3d(cell, measured);
            v0 += volume;
            const double q = tetQuality(cell, measured, volume);
            const double b = badnessFrom(cell, q);
            b0 = std::max(b0, b);
            if (b > 800)
                ++n0;
            q0 = std::max(q0, q);
        }
        std::vector<OrientedFace>& f0 = scratch.f0;
        if (!cellSetBoundary(old, f0, scratch.uses))
            return false;

        bool touched = false;
        std::vector<OrientedFace>& f1 = scratch.f1;
        f1.clear();
        auto replaced = [&](std::array<std::int32_t, 3> f) {
            for (std::int32_t& v : f)
                if (v == r)
                    v = k;
            return f;
        };
        auto distinct = [](const std::array<std::int32_t, 3>& f) {
            return f[0] != f[1] && f[1] != f[2] && f[0] != f[2];
        };
        for (const OrientedFace& face : f0) {
            if (face.key[0] == r || face.key[1] == r || face.key[2] == r) {
                if (!boundaryFaces.count(face.key))
                    return false;
                touched = true;
                const Point& p0 = points[std::size_t(face.v[0])];
                const Point n =
                    geometry::cross(geometry::subtract(points[std::size_t(face.v[1])], p0),
                                    geometry::subtract(points[std::size_t(face.v[2])], p0));
                const double offset =
                    std::fabs(geometry::dot(n, geometry::subtract(points[std::size_t(k)], p0)));
                if (offset > geometry::magnitude(n) * std::max(tolerance, 1e-12))
                    return false;
            }
            const auto f = replaced(face.v);
            if (!distinct(f))
                continue;
            f1.push_back({sortedKey(f), rotatedToSmallest(f)});
        }
        // Two outer faces that become one refuse the collapse.
        std::sort(f1.begin(), f1.end(), [](const OrientedFace& a, const OrientedFace& b) {
            return keyBefore(a.key, b.key);
        });
        for (std::size_t i = 1; i < f1.size(); ++i)
            if (sameKey(f1[i - 1].key, f1[i].key))
                return false;

        std::vector<Cell>& fresh = scratch.fresh;
        fresh.clear();
        double v1 = 0, b1 = 0;
        int n1 = 0;
        for (const Cell& c : old) {
            Cell cell = c;
            for (std::int32_t& v : cell)
                if (v == r)
                    v = k;
            if (cell[0] == cell[1] || cell[0] == cell[2] || cell[0] == cell[3] ||
                cell[1] == cell[2] || cell[1] == cell[3] || cell[2] == cell[3])
                continue;
            const double volume = orient3d(cell, measured);
            if (!(volume > 0.0) || (hasMeasure && !(orient3d(cell, points) > 0.0)))
                return false;
            v1 += volume;
            const double q = tetQuality(cell, measured, volume);
            if (extended && q > std::max(q0, 950.0) * 1.0000000001)
                return false;
            const double b = badnessFrom(cell, q);
            // The largest badness only grows: a cell above the cavity's refuses the collapse
            // as the comparison after the loop would.
            if (b > b0 * 1.0000000001)
                return false;
            b1 = std::max(b1, b);
            if (b > 800)
                ++n1;
            fresh.push_back(cell);
        }

        // A locked vertex must keep a cell.
        for (const Cell& c : old) {
            for (std::int32_t v : c) {
                if (!locked[std::size_t(v)])
                    continue;
                const bool inFresh = std::any_of(fresh.begin(), fresh.end(),
                                                 [&](const Cell& f) { return holds(f, v); });
                const auto around = incident.of(v);
                const bool outside =
                    std::any_of(around.begin(), around.end(), [&](std::int32_t o) {
                        return !std::binary_search(cavity.begin(), cavity.end(), o);
                    });
                if (!inFresh && !outside)
                    return false;
            }
        }

        if (fresh.empty() || b1 > b0 * 1.0000000001 || n1 > n0 || (n1 == n0 && b1 > 0.99 * b0))
            return false;
        const double change = std::fabs(v1 - v0);
        if (change > 1e-9 * v0 + (touched && tolerance > 0 ? allowance : 0.0))
            return false;
        std::vector<OrientedFace>& newBoundary = scratch.newBoundary;
        if (!cellSetBoundary(fresh, newBoundary, scratch.uses) || newBoundary != f1)
            return false;

        if (extended) {
            const auto [oldCount, oldCosine] = faceAngleCensus(old, cavity);
            const auto [newCount, newCosine] = faceAngleCensus(fresh, cavity);
            if (newCount > oldCount || newCosine < std::min(oldCosine, kCos80) * 0.99999999)
                return false;
        }

        std::vector<std::pair<FaceKey, std::int32_t>>& recorded = scratch.recorded;
        recorded.clear();
        for (const OrientedFace& face : f0) {
            const auto it = boundaryFaces.find(face.key);
            if (it == boundaryFaces.end())
                continue;
            const auto f = replaced(face.v);
            if (!distinct(f))
                continue;
            if (onPatch && !onPatch(f, it->second))
                return false;
            recorded.emplace_back(sortedKey(f), it->second);
        }
        for (const Cell& c : fresh) {
            for (std::int32_t v : c) {
                if (!locked[std::size_t(v)])
                    continue;
                const bool onRecorded =
                    std::any_of(recorded.begin(), recorded.end(), [&](const auto& e) {
                        return e.first[0] == v || e.first[1] == v || e.first[2] == v;
                    });
                const auto faces = pointFaces.of(v);
                const bool elsewhere =
                    std::any_of(faces.begin(), faces.end(), [&](const FaceKey& key) {
                        return std::none_of(f0.begin(), f0.end(),
                                            [&](const OrientedFace& o) { return o.key == key; });
                    });
                if (!onRecorded && !elsewhere)
                    return false;
            }
        }
        if (change > 1e-9 * v0)
            allowance = std::max(allowance - change, 0.0);

        for (const OrientedFace& face : f0) {
            if (boundaryFaces.erase(face.key))
                for (std::int32_t v : face.key)
                    pointFaces.erase(v, face.key);
        }
        for (const auto& [key, patch] : recorded) {
            if (boundaryFaces.emplace(key, patch).second)
                for (std::int32_t v : key)
                    pointFaces.insert(v, key);
        }
        for (std::int32_t c : cavity) {
            for (std::int32_t v : cells[std::size_t(c)])
                incident.erase(v, c);
            cells[std::size_t(c)] = kRemoved;
            verdicts[std::size_t(c)] = kUnknown;
        }
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            cells[std::size_t(cavity[j])] = fresh[j];
            for (std::int32_t v : fresh[j])
                incident.insert(v, cavity[j]);
        }
        return true;
    }

    std::vector<Cell>& cells;
    const std::vector<Point>& points;
    const std::vector<Point>& measured;
    const bool hasMeasure;
    std::map<FaceKey, std::int32_t>& boundaryFaces;
    const std::function<void()>& cancel;
    const BoundaryFacePredicate& onPatch;
    const double tolerance;
    double allowance;
    const bool extended;
    const bool hasSpacing;
    CollapseVerdicts* const kept;
    const std::uint64_t fixedCount;

    bool topologyGathered = false;
    SortedLists<std::int32_t> incident;  // the live cells around each vertex
    SortedLists<FaceKey> pointFaces;     // the recorded boundary faces around each vertex
    std::vector<char> locked;
    static constexpr std::uint8_t kUnknown = 0, kGood = 1, kBad = 2;
    std::vector<std::uint8_t> verdicts;  // bad's memory, one per cell
    std::vector<double> spacing;

    // The working lists of one collapse attempt, kept so that the many refused attempts do not
    // allocate.
    struct Side {
        FaceKey key;
        std::array<std::int32_t, 3> v;
        std::size_t cell;
    };
    struct Scratch {
        std::vector<std::int32_t> cavity;
        std::vector<Cell> old, fresh;
        std::vector<OrientedFace> f0, f1, newBoundary;
        std::vector<FaceUse> uses;
        std::vector<std::pair<FaceKey, std::int32_t>> recorded;
        std::vector<Point> centres;
        std::vector<Side> sides;
    } scratch;
};

}  // namespace

std::uint64_t collapseRedundantVertices(std::vector<Cell>& cells, const std::vector<Point>& points,
                                        std::map<FaceKey, std::int32_t>& boundaryFaces,
                                        const std::function<void()>& cancel,
                                        std::uint64_t fixedCount,
                                        const BoundaryFacePredicate& onPatch, double tolerance,
                                        double volumeAllowance, const std::vector<Point>* measure,
                                        bool extendedChecks, const SizingFunction& spacing,
                                        VertexSpacingMemo* spacingMemo, CollapseVerdicts* kept)
{
    const std::uint64_t collapsed =
        Collapser(cells, points, boundaryFaces, cancel, fixedCount, onPatch, tolerance,
                  volumeAllowance, measure, extendedChecks, spacing, spacingMemo, kept)
            .run();
    releaseFreedMemory();
    return collapsed;
}

}  // namespace vrix::meshing
