#include "meshing/native/optimize.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/scorebar.h"
#include "meshing/native/volumeform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vrix::meshing {

namespace {

using scoring::addCell;
using scoring::addDefect;
using scoring::addFace;
using scoring::addSkew;
using scoring::kDefect65;
using scoring::ScoreBar;

// Removes from d its components along the orthonormal basis, twice for accuracy.
Point project(Point d, const std::vector<Point>& basis)
{
    for (int sweep = 0; sweep < 2; ++sweep)
        for (const Point& e : basis)
            d = geometry::subtract(d, geometry::scale(e, geometry::dot(d, e)));
    return d;
}

class Optimizer {
public:
    Optimizer(const std::vector<Cell>& cells, std::vector<Point>& points,
              const std::map<FaceKey, std::int32_t>& boundaryFacets,
              const std::function<void()>& cancel, std::uint64_t fixedCount, bool fixBoundary,
              const BoundaryFacePredicate& facePredicate,
              const ConstraintNormals& constraintNormals, QualityVerdicts* earlier)
        : cells(cells)
        , points(points)
        , boundaryFacets(boundaryFacets)
        , cancel(cancel)
        , facePredicate(facePredicate)
        , constraintNormals(constraintNormals)
    {
        buildFaces(earlier, fixBoundary);
        if (earlier)
            *earlier = {};
        fixVertices(fixedCount, fixBoundary);
    }

    // The face pairing, as matchFaceSlots gives it when every face has two cells at most.
    LargeVector<std::int32_t> takePairing()
    {
        if (nonManifold)
            return {};
        return std::move(link);
    }

    // The cells whose verdict, or that of a face of theirs, offends, or that have a face once
    // measured near the degeneracy guards (kNearGuards); ascending. Empty when a face has three
    // cells or more.
    std::vector<std::int32_t> suspects()
    {
        std::vector<std::int32_t> out;
        if (nonManifold)
            return out;
        refreshVerdicts();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cellMarks[c] > 0 || (cellFlags[c] & kNearGuards))
                out.push_back(std::int32_t(c));
            if (cellFlags[c] & kNearGuards)
                for (int k = 0; k < 4; ++k) {
                    const auto slot = std::int32_t(c * 4 + std::size_t(k));
                    if (ownsFace(slot) && link[std::size_t(slot)] >= 0)
                        out.push_back(link[std::size_t(slot)] >> 2);
                }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Hands the verdicts to a later call, taken again where vertices moved since the last.
    void leaveVerdicts(QualityVerdicts& out)
    {
        out = {};
        if (nonManifold)
            return;
        refreshVerdicts();
        out.cells.assign(cells.begin(), cells.end());
        out.points.assign(points.begin(), points.end());
        out.flags.resize(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c)
            out.flags[c] = cellFlags[c] & std::uint8_t(~kFloorTaken);
    }

    std::uint64_t run()
    {
        std::uint64_t moves = 0;
        for (int sweep = 0; sweep < 32; ++sweep) {
            if (cancel)
                cancel();
            const std::vector<std::int32_t> work = workSet();
            if (work.empty())
                break;
            bool moved = false;
            for (std::int32_t z : work) {
                if (cancel)
                    cancel();
                if (!movable(z))
                    continue;
                const Point before = points[std::size_t(z)];
                if (moveVertex(z)) {
                    ++moves;
                    moved = true;
                }
                if (!sameBits(before, points[std::size_t(z)]))
                    movedSinceScan.push_back(z);
            }
            if (!moved)
                break;
        }
        return moves;
    }

private:
    // The neighbourhood of the vertex being moved, reused from one vertex to the next.
    struct Region {
        std::span<const std::int32_t> cells;
        std::vector<double> volumes;      // of the cells, at the position being tried
        std::vector<double> startVolumes;  // of the cells, at the vertex's own position
        std::vector<std::int32_t> faces;  // of the cells, ascending
        std::vector<QualityFace> records;  // of the faces
        // The positions in `cells` of each face's owner and neighbour, -1 for a cell outside.
        std::vector<std::array<std::int32_t, 2>> sides;
        // The centres of the cells are taken when a face first needs them at a trial position:
        // a cell's centre is current when its stamp is the trial's.
        std::vector<std::uint32_t> stamps;
        std::uint32_t trial = 0;
        std::vector<FaceFrame> frames;    // of the faces, taken once for those without the vertex
        std::vector<std::uint8_t> fixedFrame;
        std::vector<double> skews, defects;  // of the faces, at the position being tried
        // The faces by their non-orthogonality at the best position so far, largest first:
        // the order in which a trial position is most likely to lose soonest.
        std::vector<std::uint32_t> order;
        std::vector<std::uint64_t> keys;         // face << 32 | place of a cell on it
        std::vector<std::uint64_t> others;       // the same for the faces other cells own
        std::vector<std::int32_t> neighbours;    // the vertices of the cells but the moving one
        // Per vertex, the listing that last took it into neighbours, so that each is taken once.
        std::vector<std::uint32_t> listedIn;
        std::uint32_t listing = 0;
        // Of the cells' volumes in the vertex's position, to pass over the cells that stay
        // well clear of the step limit.
        std::vector<VolumeForm> forms;
        // Whether volumes[i] holds the cell's orient3d volume at the position being tried
        // (kVolumeTaken), or the validity test cleared the cell's shape (kShapeCleared).
        std::vector<std::uint8_t> volumeTaken;
    };
    static constexpr std::uint8_t kVolumeTaken = 1, kShapeCleared = 2;

    // A face is named by its lowest slot (cell x 4 + k, face k as tetFace gives it), whose
    // cell owns it and gives its vertices their order; the last other cell on it is its
    // neighbour. Ascending slots number the faces in the order the cells meet them.
    bool ownsFace(std::int32_t slot) const
    {
        const std::int32_t l = link[std::size_t(slot)];
        return l < 0 || l > slot;
    }
    std::int32_t faceOfSlot(std::int32_t slot) const
    {
        return ownsFace(slot) ? slot : link[std::size_t(slot)];
    }
    QualityFace face(std::int32_t f) const
    {
        const std::int32_t n = link[std::size_t(f)];
        return {tetFace(cells[std::size_t(f >> 2)], f & 3), f >> 2, n < 0 ? -1 : n >> 2};
    }

    // For every cell, the cell of the earlier verdicts with the same vertices, none of which
    // has moved since, or -1. The cells are matched in order (those that stayed keep their
    // order; some were dropped, replaced or added), so a face between two matched cells is
    // owned by the match of its owner, and had its verdict taken on the same positions.
    // `twins` receives, for every cell, the earlier cell with the same vertices whether or not
    // they moved, or -1.
    std::vector<std::int32_t> matchEarlier(const QualityVerdicts& earlier,
                                           std::vector<std::int32_t>& twins) const
    {
        // Compared in place: std::array's comparison calls memcmp for every pair.
        const auto sameCell = [](const Cell& a, const Cell& b) {
            return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
        };
        std::vector<std::int32_t> match(cells.size(), -1);
        twins.assign(cells.size(), -1);
        if (earlier.flags.size() != earlier.cells.size())
            return match;
        std::vector<char> still(points.size(), 0);
        for (std::size_t v = 0; v < points.size() && v < earlier.points.size(); ++v)
            still[v] = sameBits(points[v], earlier.points[v]);
        constexpr std::size_t kWindow = 16;  // dropped cells skipped in one step
        std::size_t i = 0;
        for (std::size_t c = 0; c < cells.size() && i < earlier.cells.size(); ++c) {
            const Cell& cell = cells[c];
            std::size_t j = i;
            while (j < earlier.cells.size() && j < i + kWindow && !sameCell(earlier.cells[j], cell))
                ++j;
            if (j == earlier.cells.size() || !sameCell(earlier.cells[j], cell))
                continue;
            i = j + 1;
            twins[c] = std::int32_t(j);
            if (still[std::size_t(cell[0])] && still[std::size_t(cell[1])] &&
                still[std::size_t(cell[2])] && still[std::size_t(cell[3])])
                match[c] = std::int32_t(j);
        }
        return match;
    }

    void buildFaces(QualityVerdicts* earlier, bool fixBoundary)
    {
        std::vector<std::int32_t> twins;
        std::vector<std::int32_t> known =
            earlier ? matchEarlier(*earlier, twins) : std::vector<std::int32_t>();
        // Only the earlier flags are read from here on: the copies of the cells and points go
        // before the face tables take their room.
        if (earlier) {
            LargeVector<Cell>().swap(earlier->cells);
            LargeVector<Point>().swap(earlier->points);
        }
        if (!earlier || !linkFromEarlier(*earlier, twins))
            linkSlots();
        if (earlier)
            LargeVector<std::int32_t>().swap(earlier->links);
        if (nonManifold)
            known.clear();
        // The first verdicts are taken while the cells are read in order: a cell's own
        // vertices are at hand for its verdict and for those of its faces that are complete
        // once it is met (those it owns alone and those it is the last cell of). The same
        // reading lists the cell around its vertices, ascending as the cells are numbered.
        cellFlags.assign(cells.size(), 0);
        cellMarks.assign(cells.size(), 0);
        vertexMarks.assign(points.size(), 0);
        if (!listsTaken)
            takeTablesFromSlots();
        std::vector<std::int32_t> around(vertexStart.begin(), vertexStart.end() - 1);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (!listsTaken)
                for (const std::int32_t v : cells[c])
                    vertexCellList[std::size_t(around[std::size_t(v)]++)] = std::int32_t(c);
            centres[c] = cellCentroidSummed(cells[c], points);
            const std::int32_t was = known.empty() ? -1 : known[c];
            if (was >= 0)
                setCellFlag(c, earlier->flags[std::size_t(was)] & kOffends);
            else
                setCellFlag(c, cellOffends(c));
            for (int k = 0; k < 4; ++k) {
                const auto slot = std::int32_t(c * 4 + std::size_t(k));
                const std::int32_t l = link[std::size_t(slot)];
                if (l < 0) {
                    setFaceFlag(slot, faceOffends(face(slot)));
                    boundaryFaces.push_back(slot);
                } else if (l < slot && (!nonManifold || link[std::size_t(l)] == slot)) {
                    // This cell is the face's neighbour: the owner's slot is not read again.
                    const std::int32_t ownerWas = was >= 0 ? known[std::size_t(l >> 2)] : -1;
                    if (ownerWas >= 0) {
                        const std::uint8_t flags = earlier->flags[std::size_t(ownerWas)];
                        cellFlags[std::size_t(l >> 2)] |= flags & kNearGuards;
                        setFaceFlag(l, flags & (kFaceOffends << (l & 3)));
                    } else
                        setFaceFlag(l, faceOffends({tetFace(cells[std::size_t(l >> 2)], l & 3),
                                                    l >> 2, std::int32_t(c)}));
                }
            }
        }
        // The boundary faces were listed, in slot order, with their verdicts. Their planes are
        // read only when boundary vertices may move.
        boundaryStart.assign(points.size() + 1, 0);
        if (!fixBoundary)
            boundaryPlanes.reserve(boundaryFaces.size());
        for (const std::int32_t slot : boundaryFaces) {
            const QualityFace f = face(slot);
            for (std::int32_t v : f.v)
                ++boundaryStart[std::size_t(v) + 1];
            if (fixBoundary)
                continue;
            const Point& a = points[std::size_t(f.v[0])];
            const Point n = geometry::cross(geometry::subtract(points[std::size_t(f.v[1])], a),
                                            geometry::subtract(points[std::size_t(f.v[2])], a));
            const double length = geometry::magnitude(n);
            boundaryPlanes.push_back({a, length > 0 ? geometry::scale(n, 1 / length) : n});
        }
        for (std::size_t v = 0; v < points.size(); ++v)
            boundaryStart[v + 1] += boundaryStart[v];
        boundaryList.resize(std::size_t(boundaryStart.back()));
        std::vector<std::int32_t> next(boundaryStart.begin(), boundaryStart.end() - 1);
        for (std::size_t b = 0; b < boundaryFaces.size(); ++b)
            for (std::int32_t v : face(boundaryFaces[b]).v)
                boundaryList[std::size_t(next[std::size_t(v)]++)] = std::int32_t(b);
    }

    // Fills `link` from the pairing the earlier call left, renumbered for the cells that are
    // still there (`twins`), and pairs the faces of the other cells by the cells around their
    // vertices, which it lists first (vertexStart, vertexCellList) as buildFaces would. False,
    // with nothing listed, when no pairing was left or a face has three cells or more.
    bool linkFromEarlier(const QualityVerdicts& earlier, const std::vector<std::int32_t>& twins)
    {
        const LargeVector<std::int32_t>& old = earlier.links;
        if (old.size() != 4 * earlier.flags.size() || twins.size() != cells.size() ||
            cells.size() >= (std::size_t(1) << 29))
            return false;
        std::vector<std::int32_t> renumbered(earlier.flags.size(), -1);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (twins[c] >= 0)
                renumbered[std::size_t(twins[c])] = std::int32_t(c);
        // A face between two cells that are still there was theirs alone (the earlier call
        // leaves no pairing with a face on three cells), unless a new cell has it too, which the
        // new cells' own search finds; a face whose other cell is gone is on the boundary unless
        // a new cell has it. The same reading counts the cells around each vertex.
        link.resize(cells.size() * 4);
        vertexStart.assign(points.size() + 1, 0);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            for (const std::int32_t v : cells[c])
                ++vertexStart[std::size_t(v) + 1];
            const std::int32_t was = twins[c];
            std::int32_t* const out = link.data() + 4 * c;
            if (was < 0) {
                out[0] = out[1] = out[2] = out[3] = -1;
                continue;
            }
            const std::int32_t* const in = old.data() + 4 * std::size_t(was);
            for (std::size_t k = 0; k < 4; ++k) {
                const std::int32_t l = in[k];
                const std::int32_t there = l < 0 ? -1 : renumbered[std::size_t(l >> 2)];
                out[k] = there < 0 ? -1 : there * 4 + (l & 3);
            }
        }
        for (std::size_t v = 0; v < points.size(); ++v)
            vertexStart[v + 1] += vertexStart[v];
        arena.resize(cells.size() * kArenaWords);
        takeTablesFromSlots();
        {
            std::vector<std::int32_t> next(vertexStart.begin(), vertexStart.end() - 1);
            for (std::size_t c = 0; c < cells.size(); ++c)
                for (const std::int32_t v : cells[c])
                    vertexCellList[std::size_t(next[std::size_t(v)]++)] = std::int32_t(c);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (twins[c] >= 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                const auto slot = std::int32_t(c * 4 + std::size_t(k));
                const std::int32_t across = cellsAcross(std::int32_t(c), k);
                if (across == -2)
                    return false;
                link[std::size_t(slot)] = across;
                if (across >= 0)
                    link[std::size_t(across)] = slot;
            }
        }
        listsTaken = true;
        return true;
    }

    // The slot of the other cell on face k of cell c, found among the cells around the face's
    // vertex with the fewest; -1 when no other cell has the face, -2 when two or more do.
    std::int32_t cellsAcross(std::int32_t c, int k) const
    {
        const auto f = tetFace(cells[std::size_t(c)], k);
        std::int32_t fewest = f[0];
        for (const std::int32_t v : f)
            if (cellsAround(v).size() < cellsAround(fewest).size())
                fewest = v;
        std::int32_t found = -1;
        for (const std::int32_t e : cellsAround(fewest)) {
            if (e == c)
                continue;
            const Cell& other = cells[std::size_t(e)];
            int held = 0, place = 0;
            for (int m = 0; m < 4; ++m) {
                const std::int32_t v = other[std::size_t(m)];
                if (v == f[0] || v == f[1] || v == f[2])
                    ++held;
                else
                    place = m;
            }
            if (held < 3)
                continue;
            if (found >= 0 || held > 3)
                return -2;
            found = e * 4 + place;
        }
        return found;
    }

    // Fills `link`, and counts the cells around each vertex in vertexStart on the same reading.
    // The slots are dealt into one bucket per smallest vertex of their face, read from the cells
    // in order (reading the cells around each vertex instead would fetch every cell four times
    // from scattered places), and each bucket is paired on its own: no table of all faces is
    // needed.
    void linkSlots()
    {
        if (cells.size() >= (std::size_t(1) << 29))
            throw std::runtime_error("Native face addressing capacity exceeded.");
        using Slot = BucketSlot;
        // The smallest vertex of face k is the cell's smallest, unless k stands at it.
        std::vector<std::int32_t> bucketEnd(points.size() + 1, 0);
        // The second smallest is the larger of the two pairs' minima, unless the pair of the
        // smallest has its maximum below that.
        // Minima and maxima taken by value, which the compiler selects without a branch (the
        // comparisons go either way about as often).
        const auto low = [](std::int32_t a, std::int32_t b) { return b < a ? b : a; };
        const auto high = [](std::int32_t a, std::int32_t b) { return a < b ? b : a; };
        vertexStart.assign(points.size() + 1, 0);
        for (const Cell& cell : cells) {
            for (const std::int32_t v : cell)
                ++vertexStart[std::size_t(v) + 1];
            const std::int32_t low01 = low(cell[0], cell[1]);
            const std::int32_t low23 = low(cell[2], cell[3]);
            const std::int32_t second =
                low(high(low01, low23), low(high(cell[0], cell[1]), high(cell[2], cell[3])));
            bucketEnd[std::size_t(low(low01, low23)) + 1] += 3;
            ++bucketEnd[std::size_t(second) + 1];
        }
        for (std::size_t v = 0; v < points.size(); ++v) {
            bucketEnd[v + 1] += bucketEnd[v];
            vertexStart[v + 1] += vertexStart[v];
        }
        arena.resize(cells.size() * kArenaWords);
        const std::span<Slot> slots = carve<Slot>(0, cells.size() * 4);
        {
            std::vector<std::int32_t> next(bucketEnd.begin(), bucketEnd.end() - 1);
            for (std::size_t c = 0; c < cells.size(); ++c)
                dealFaceSlots(cells[c], c, next.data(), slots.data());
        }
        // A slot no later slot pairs with keeps -1: filled ahead in one sweep, it is not stored
        // to a scattered place on first sight.
        link.assign(cells.size() * 4, -1);
        // Within a bucket the slots stand in cell order, so the first slot seen on a face is
        // its lowest: a small hash table of the bucket's faces hands every later slot that
        // first one, and the first takes each later one in turn, so keeping the last.
        std::int32_t largest = 0;
        for (std::size_t a = 0; a < points.size(); ++a)
            largest = std::max(largest, bucketEnd[a + 1] - bucketEnd[a]);
        const auto [size, shift] = bucketTableFor(largest);
        // An entry is the current bucket's only while it bears that bucket's number, so that
        // the table needs no emptying between buckets.
        struct Seen {
            std::uint64_t face;    // b and d as faceWord reads them
            std::int32_t slot;     // the face's first slot
            std::uint32_t bucket;  // of the slot, kNoBucket while never used
            bool paired;
        };
        constexpr std::uint32_t kNoBucket = ~std::uint32_t(0);
        std::vector<Seen> table(size, Seen{0, -1, kNoBucket, false});
        // Plain pointers and locals, which the stores to link cannot be taken to overwrite:
        // the compiler would otherwise load them again for every slot.
        Seen* const seen = table.data();
        const Slot* const slotData = slots.data();
        std::int32_t* const across = link.data();
        bool threeCells = false;
        for (std::size_t a = 0; a < points.size(); ++a) {
            const auto bucket = std::uint32_t(a);
            const std::int32_t stop = bucketEnd[a + 1];
            for (std::int32_t i = bucketEnd[a]; i < stop; ++i) {
                const Slot& s = slotData[i];
                const std::uint64_t face = faceWord(s);
                std::size_t h = std::size_t((face * 0x9E3779B97F4A7C15ULL) >> shift);
                for (;; h = (h + 1) & (size - 1)) {
                    Seen& entry = seen[h];
                    if (entry.bucket != bucket) {
                        entry = {face, s.slot, bucket, false};
                        break;
                    }
                    if (entry.face == face) {
                        across[s.slot] = entry.slot;
                        across[entry.slot] = s.slot;
                        threeCells = threeCells || entry.paired;
                        entry.paired = true;
                        break;
                    }
                }
            }
        }
        nonManifold = nonManifold || threeCells;
    }

    // Every boundary face's patch; a face missing from the boundary facets stops the pass
    // before anything moves. The faces are taken in the order of their keys, walking the facets
    // alongside: a search of the map for each face would land on scattered nodes all the way
    // down. A key packs into two words (vertices are non-negative, so they order as unsigned),
    // the face's place below it, which makes every key distinct and so their order unique.
    void takePatches()
    {
        const auto keyBefore = boundaryFacets.key_comp();
        struct Keyed {
            std::uint64_t high, low;  // v0 << 32 | v1, v2 << 32 | place in boundaryFaces
        };
        const auto before = [](const Keyed& x, const Keyed& y) {
            return x.high < y.high || (x.high == y.high && x.low < y.low);
        };
        std::vector<Keyed> byPlace(boundaryFaces.size());
        for (std::size_t b = 0; b < boundaryFaces.size(); ++b) {
            const FaceKey key = sortedKey(face(boundaryFaces[b]).v);
            byPlace[b] = {std::uint64_t(std::uint32_t(key[0])) << 32 | std::uint32_t(key[1]),
                          std::uint64_t(std::uint32_t(key[2])) << 32 | b};
        }
        // The faces on each vertex are listed already: taking, vertex by vertex in ascending
        // order, those whose smallest vertex it is, and sorting those few in place, orders the
        // keys without sorting them all.
        std::vector<Keyed> keyed;
        keyed.reserve(byPlace.size());
        for (std::size_t v = 0; v < points.size(); ++v) {
            const std::size_t first = keyed.size();
            std::int32_t last = -1;
            for (const std::int32_t b : boundaryAround(v)) {
                const Keyed& k = byPlace[std::size_t(b)];
                // A face with a repeated vertex is listed on it more than once, in a row.
                if ((k.high >> 32) != v || b == last)
                    continue;
                last = b;
                std::size_t at = keyed.size();
                keyed.push_back(k);
                for (; at > first && before(k, keyed[at - 1]); --at)
                    keyed[at] = keyed[at - 1];
                keyed[at] = k;
            }
        }
        boundaryPatches.resize(boundaryFaces.size());
        auto it = boundaryFacets.begin();
        for (const Keyed& k : keyed) {
            const FaceKey key{std::int32_t(k.high >> 32), std::int32_t(k.high & 0xffffffffu),
                              std::int32_t(k.low >> 32)};
            while (it != boundaryFacets.end() && keyBefore(it->first, key))
                ++it;
            if (it == boundaryFacets.end() || !sameKey(it->first, key))
                throw std::runtime_error("Quality optimization changed a boundary facet.");
            boundaryPatches[std::size_t(k.low & 0xffffffffu)] = it->second;
        }
    }

    void fixVertices(std::uint64_t fixedCount, bool fixBoundary)
    {
        takePatches();
        fixed.assign(points.size(), kFree);
        for (std::size_t v = 0; v < points.size(); ++v) {
            const auto boundary = boundaryAround(v);
            if (boundary.empty()) {
                fixed[v] = kInterior;
                continue;
            }
            if (v < fixedCount || fixBoundary) {
                fixed[v] = kFixed;
                continue;
            }
            std::int32_t patch = 0;
            for (std::size_t i = 0; i < boundary.size(); ++i) {
                const std::int32_t p = boundaryPatches[std::size_t(boundary[i])];
                if (i > 0 && p != patch)
                    fixed[v] = kFixed;
                patch = p;
            }
        }
    }

    // Whether vertex v may move. A free boundary vertex takes the directions it must not move
    // along when it is first met, before it has moved: most never are, and the surface
    // normals near a vertex cost a search of the surface.
    bool movable(std::int32_t z)
    {
        const std::size_t v = std::size_t(z);
        if (fixed[v] == kFree) {
            fixed[v] = kTaken;
            std::vector<Point> raw;
            if (constraintNormals) {
                raw = constraintNormals(z);
                if (raw.empty())
                    fixed[v] = kFixed;
            } else {
                for (std::int32_t b : boundaryAround(v))
                    raw.push_back(boundaryPlanes[std::size_t(b)].normal);
            }
            auto& e = basis[z];
            for (const Point& direction : raw) {
                const Point d = project(direction, e);
                const double length = geometry::magnitude(d);
                if (length > 1e-10 && e.size() < 3)
                    e.push_back(geometry::scale(d, 1 / length));
            }
        }
        return fixed[v] != kFixed && basisOf(z).size() < 3;
    }

    // Taken into the scans' loops, which judge every face: the compiler would otherwise call it.
    __attribute__((always_inline)) bool faceOffends(const QualityFace& f)
    {
        const Point& x = centres[std::size_t(f.owner)];
        const Point* y = f.neighbour >= 0 ? &centres[std::size_t(f.neighbour)] : nullptr;
        if (y ? clearlyWithin(f.v, x, *y) : boundaryCentreClearlyWithin(f.v, points, x, 3.8))
            return false;
        return measuredOffends(f, x, y);
    }

    // The exact verdict, which few faces reach: kept out of line so that the scans' loops can
    // take faceOffends in. A face whose normal is under 1e-15 long, or whose centre line (to the
    // face's centre, on the boundary) is under 1e-18 across it, marks its owner (kNearGuards):
    // the measures' guards against degenerate faces are absolute lengths, which clear it only
    // at the scale it was measured at. The cheap tests clear no such face.
    __attribute__((noinline)) bool measuredOffends(const QualityFace& f, const Point& x,
                                                   const Point* y)
    {
        const FaceFrame frame = faceFrame(f.v, points);
        const Point d = geometry::subtract(y ? *y : frame.centre, x);
        if (!(frame.normalLength >= 1e-15 &&
              std::fabs(geometry::dot(frame.normal, d)) >= 1e-18 * frame.normalLength))
            cellFlags[std::size_t(f.owner)] |= kNearGuards;
        return frameSkewnessAbove(frame, x, y, 3.8) > 3.8 ||
               frameNonOrthogonality(frame, x, y) > kDefect65;
    }

    // Whether an interior face clearly keeps both limits, judged without roots: the centre line
    // meets the face at an angle whose squared cosine clears that of 65 degrees by a millionth
    // and crosses it within the skewness limit; any other face takes the exact measures.
    bool clearlyWithin(const std::array<std::int32_t, 3>& face, const Point& x,
                       const Point& y) const
    {
        constexpr double kCos65 = 1 - kDefect65;
        return centreLineClearlyWithin(face, points, x, y, kCos65 * kCos65 * (1 + 1e-6), true,
                                       3.8);
    }

    // A cell's floor comes from its shape when the pass began. Taken for the cells around a
    // vertex before it first moves, it is taken before any of the cell's vertices has moved.
    // Most cells' ratio clears 0.01 / 0.95, and so their floor 0.01, by far more than its
    // rounding: their ratio is not needed.
    void takeFloors(std::span<const std::int32_t> regionCells)
    {
        for (const std::int32_t c : regionCells)
            if (!(cellFlags[std::size_t(c)] & kFloorTaken)) {
                cellFlags[std::size_t(c)] |= kFloorTaken;
                const Cell& cell = cells[std::size_t(c)];
                floors[std::size_t(c)] =
                    edgeRatioClearlyAbove(cell, points, 0.01 / 0.95 * (1 + 1e-6) + 1e-10)
                        ? 0.01
                        : std::min(0.95 * volumeEdgeRatio(cell, points), 0.01);
            }
    }

    bool cellOffends(std::size_t c) const { return tetQualityExceeds(cells[c], points, 800); }

    // The vertices of the offending faces and cells, ascending. A face's verdict reads its
    // vertices and the centres of its two cells, a cell's its vertices: after the first verdicts,
    // taken with the faces, only the cells around a vertex that moved, and their faces, are
    // measured again. Each cell counts
    // its own verdict and those of the faces it is owner or neighbour of, each vertex the cells
    // around it with a nonzero count, so the work list comes from the vertex counts alone: of
    // the last list and the vertices whose count rose from zero since, those with a count now.
    std::vector<std::int32_t> workSet()
    {
        refreshVerdicts();
        std::vector<std::int32_t> work;
        work.swap(listed);
        std::sort(work.begin(), work.end());
        work.erase(std::unique(work.begin(), work.end()), work.end());
        std::erase_if(work, [this](std::int32_t v) { return vertexMarks[std::size_t(v)] <= 0; });
        listed = work;
        return work;
    }

    // Judges again the cells around the vertices moved since the last scan and their faces,
    // each once however many of its vertices moved (the moved vertices stand close together):
    // a face is judged from its owner where the owner is among the cells.
    void refreshVerdicts()
    {
        rejudged.clear();
        for (const std::int32_t z : movedSinceScan)
            for (const std::int32_t c : cellsAround(z))
                if (!(cellFlags[std::size_t(c)] & kQueued)) {
                    cellFlags[std::size_t(c)] |= kQueued;
                    rejudged.push_back(c);
                }
        for (const std::int32_t c : rejudged) {
            setCellFlag(std::size_t(c), cellOffends(std::size_t(c)));
            for (int k = 0; k < 4; ++k) {
                const std::int32_t f = faceOfSlot(c * 4 + k);
                if ((f >> 2) == c || !(cellFlags[std::size_t(f >> 2)] & kQueued))
                    setFaceFlag(f, faceOffends(face(f)));
            }
        }
        for (const std::int32_t c : rejudged)
            cellFlags[std::size_t(c)] &= std::uint8_t(~kQueued);
        movedSinceScan.clear();
    }

    // Out of line: few verdicts change, and the scans' loops should take in the test before it.
    __attribute__((noinline)) void markCell(std::int32_t c, int delta)
    {
        const bool was = cellMarks[std::size_t(c)] > 0;
        cellMarks[std::size_t(c)] += delta;
        if (was != (cellMarks[std::size_t(c)] > 0))
            for (const std::int32_t v : cells[std::size_t(c)])
                if ((vertexMarks[std::size_t(v)] += was ? -1 : 1) == 1 && !was)
                    listed.push_back(v);
    }

    void setCellFlag(std::size_t c, bool offends)
    {
        if (bool(cellFlags[c] & kOffends) == offends)
            return;
        cellFlags[c] ^= kOffends;
        markCell(std::int32_t(c), offends ? 1 : -1);
    }

    void setFaceFlag(std::int32_t f, bool offends)
    {
        std::uint8_t& flags = cellFlags[std::size_t(f >> 2)];
        const auto bit = std::uint8_t(kFaceOffends << (f & 3));
        if (bool(flags & bit) == offends)
            return;
        flags ^= bit;
        markCell(f >> 2, offends ? 1 : -1);
        const std::int32_t n = link[std::size_t(f)];
        if (n >= 0)
            markCell(n >> 2, offends ? 1 : -1);
    }


    // The score of the region around the vertex being moved, faces first, then cells; with a
    // bar, false as soon as the faces' score can no longer beat it or a cell inverts or falls
    // below its floor (true leaves the comparison of the whole score to the caller). The frames
    // of the faces that do not hold the moving vertex were taken once. A score leaves the
    // cells' orient3d volumes in the region.
    bool scoreRegion(Region& region, const ScoreBar* bar, QualityScore& s)
    {
        s = {};
        if (bar) {
            // The faces in the order most likely to lose soon, their non-orthogonality first;
            // then whether the cells stay valid, which rejects a fifth of the positions that
            // get so far. A score that lacks some terms is no larger in any field than the
            // whole one, so it loses only where the whole one would. The faces' skewness
            // hardly ever rejects a position that gets this far: it is measured with the
            // whole score, which adds the faces in their own order.
            // Against a bar with a bad cell or skewed face, or a worst measure above 1, the
            // faces' non-orthogonality alone never loses: they are only measured.
            if (bar->defectsCanLose()) {
                QualityScore probe;
                for (const std::uint32_t i : region.order) {
                    measureDefect(region, i);
                    // A face up to 0.2 would leave every field the verdict reads as it was
                    // (its maximum counts only from 70 degrees): it is not added.
                    if (region.defects[i] > 0.2) {
                        addDefect(probe, region.defects[i]);
                        if (bar->surelyLosesOnDefects(probe))
                            return false;
                    }
                }
            } else {
                for (std::size_t i = 0; i < region.faces.size(); ++i)
                    measureDefect(region, i);
            }
            if (!valid(region))
                return false;
            for (std::size_t i = 0; i < region.faces.size(); ++i) {
                measureSkew(region, i);
                addFace(s, region.skews[i], region.defects[i]);
            }
        } else {
            for (std::size_t i = 0; i < region.faces.size(); ++i) {
                measureDefect(region, i);
                measureSkew(region, i);
                addFace(s, region.skews[i], region.defects[i]);
            }
            for (std::size_t i = 0; i < region.cells.size(); ++i)
                region.volumes[i] = orient3d(cells[std::size_t(region.cells[i])], points);
            region.volumeTaken.assign(region.cells.size(), kVolumeTaken);
        }
        for (std::size_t i = 0; i < region.cells.size(); ++i) {
            // Below 475 a cell's aspect ratio adds nothing to a score (its ratio, under 0.5,
            // only counts in the worst measure, which is at least 1): any value up to 475
            // scores the same, and a cell the cheap shape test clears is passed over.
            const Cell& cell = cells[std::size_t(region.cells[i])];
            if (region.volumeTaken[i] == kShapeCleared || tetShapeClearlyBelow(cell, points, 475.0))
                continue;
            if (region.volumeTaken[i] != kVolumeTaken)
                region.volumes[i] = orient3d(cell, points);
            addCell(s, tetQualityAbove(cell, points, region.volumes[i], 475.0));
        }
        // The caller compares the whole score with the bar: the cells, measured once the faces
        // did not lose, hardly ever decide.
        return true;
    }

    // Takes the normal of face i at the trial position (once for a face without the vertex) and
    // its non-orthogonality; measureSkew then completes the same frame and reads the centres.
    // Most trial positions lose on a few faces' non-orthogonality, which needs no more.
    __attribute__((always_inline)) void measureDefect(Region& region, std::size_t i)
    {
        const QualityFace& face = region.records[i];
        if (!region.fixedFrame[i]) {
            FaceFrame& frame = region.frames[i];
            frame.normal = faceNormalOf(points[std::size_t(face.v[0])],
                                        points[std::size_t(face.v[1])],
                                        points[std::size_t(face.v[2])]);
            frame.normalLength = std::sqrt(geometry::dot(frame.normal, frame.normal));
        }
        const auto [owner, neighbour] = region.sides[i];
        const Point& x = centreAt(region, owner, face.owner);
        const Point* y = face.neighbour >= 0 ? &centreAt(region, neighbour, face.neighbour)
                                             : nullptr;
        region.defects[i] = frameNonOrthogonality(region.frames[i], x, y);
    }

    void measureSkew(Region& region, std::size_t i)
    {
        const QualityFace& face = region.records[i];
        if (!region.fixedFrame[i]) {
            FaceFrame& frame = region.frames[i];
            frame.a = points[std::size_t(face.v[0])];
            frame.b = points[std::size_t(face.v[1])];
            frame.c = points[std::size_t(face.v[2])];
            frame.centre = faceCentreOf(frame.a, frame.b, frame.c);
        }
        const Point& x = centres[std::size_t(face.owner)];
        const Point* y = face.neighbour >= 0 ? &centres[std::size_t(face.neighbour)] : nullptr;
        // A skewness up to 2 adds nothing to a score (its maximum counts only above 3.8).
        region.skews[i] = frameSkewnessAbove(region.frames[i], x, y, 2.0);
    }

    // The centre of cell c, at position `local` of the region (-1 outside it, where no cell
    // moves), taken at the trial position when it is first needed there.
    const Point& centreAt(Region& region, std::int32_t local, std::int32_t c)
    {
        if (local >= 0 && region.stamps[std::size_t(local)] != region.trial) {
            region.stamps[std::size_t(local)] = region.trial;
            centres[std::size_t(c)] = cellCentroidSummed(cells[std::size_t(c)], points);
        }
        return centres[std::size_t(c)];
    }

    // Ranks the faces by the measures a full score just left, largest first and in face order
    // among near equals. The measures lie in [0, 2], where a double's bits ascend with it: each
    // face sorts as one integer, its measure but the last 11 bits of the mantissa above its
    // number. The order only decides how soon a losing trial stops.
    static void rankFaces(Region& region)
    {
        auto& order = region.order;
        const std::vector<double>& defects = region.defects;
        const std::size_t n = defects.size();
        order.resize(n);
        if (n >= 2048) {
            for (std::size_t i = 0; i < n; ++i)
                order[i] = std::uint32_t(i);
            std::sort(order.begin(), order.end(), [&defects](std::uint32_t a, std::uint32_t b) {
                return defects[a] > defects[b] || (defects[a] == defects[b] && a < b);
            });
            return;
        }
        auto& keys = region.keys;
        keys.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto bits = std::bit_cast<std::uint64_t>(defects[i]);
            keys[i] = (~(bits >> 11) & ((std::uint64_t(1) << 53) - 1)) << 11 | i;
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < n; ++i)
            order[i] = std::uint32_t(keys[i] & 2047);
    }

    // Ranks the faces again after a move, which changes their measures little: the ranking of
    // the last position, sorted by insertion, takes a few steps per face. Among equals the
    // faces keep their last order; the order only decides how soon a losing trial stops.
    static void rerankFaces(Region& region)
    {
        auto& order = region.order;
        const std::vector<double>& defects = region.defects;
        for (std::size_t a = 1; a < order.size(); ++a) {
            const std::uint32_t i = order[a];
            const double d = defects[i];
            std::size_t b = a;
            for (; b > 0 && d > defects[order[b - 1]]; --b)
                order[b] = order[b - 1];
            order[b] = i;
        }
    }

    void refreshCentres(std::span<const std::int32_t> regionCells)
    {
        for (std::int32_t c : regionCells)
            centres[std::size_t(c)] = cellCentroidSummed(cells[std::size_t(c)], points);
    }

    bool onBoundaryPlanes(std::int32_t z, const Point& p, const Point& p0) const
    {
        if (constraintNormals) {
            for (const Point& e : basisOf(z))
                if (std::fabs(geometry::dot(geometry::subtract(p, p0), e)) > 1e-13)
                    return false;
            return true;
        }
        for (std::int32_t b : boundaryAround(std::size_t(z))) {
            const Plane& plane = boundaryPlanes[std::size_t(b)];
            if (std::fabs(geometry::dot(geometry::subtract(p, plane.origin), plane.normal)) > 1e-13)
                return false;
        }
        return true;
    }

    // The ratio bound tetShapeClearlyBelow(cell, points, 475.0) tests.
    static constexpr double kShapeBound = shapeRatioBound(475.0);

    // Whether no region cell inverts or falls below its floor. A cell whose plain determinant
    // clears its floor by far more than the rounding of orient3d's (some 10^-13 L^3) needs no
    // orient3d here; the others leave theirs in the region.
    bool valid(Region& region) const
    {
        region.volumeTaken.assign(region.cells.size(), 0);
        for (std::size_t i = 0; i < region.cells.size(); ++i) {
            const Cell& cell = cells[std::size_t(region.cells[i])];
            const double floor = floors[std::size_t(region.cells[i])];
            const double bound = std::max(floor * (1 + 1e-6), 0.0) + 1e-10;
            if (edgeRatioClearlyAbove(cell, points, bound)) {
                // The test is monotone in its bound: a cell it clears at the shape test's bound
                // or above, the shape test clears too (most floors are 0.01, above it).
                if (bound >= kShapeBound)
                    region.volumeTaken[i] = kShapeCleared;
                continue;
            }
            const double volume = orient3d(cell, points);
            region.volumes[i] = volume;
            region.volumeTaken[i] = kVolumeTaken;
            if (!(volume > 0.0) || !(volumeEdgeRatio(cell, points, volume) >= floor))
                return false;
        }
        return true;
    }

    bool boundaryOnPatches(std::int32_t z) const
    {
        for (std::int32_t b : boundaryAround(std::size_t(z))) {
            if (!facePredicate(face(boundaryFaces[std::size_t(b)]).v,
                               boundaryPatches[std::size_t(b)]))
                return false;
        }
        return true;
    }

    void takeVolumeForms(std::int32_t z, Region& region) const
    {
        region.forms.resize(region.cells.size());
        for (std::size_t i = 0; i < region.cells.size(); ++i)
            region.forms[i] = volumeFormOf(cells[std::size_t(region.cells[i])], z, points);
    }

    bool moveVertex(std::int32_t z)
    {
        const std::span<const std::int32_t> regionCells = cellsAround(z);
        takeFloors(regionCells);
        Region& region = this->region;
        region.cells = regionCells;
        // Each face of the cells, with the place of the cell it came from (face << 32 | place):
        // walked in order, the faces ascending, each with the places of those of its cells that
        // are in the region. The faces the cells own come ascending as the cells do (the cells
        // around a vertex are listed ascending), so only those other cells own are sorted, and
        // the two lists are merged.
        auto& owned = region.keys;
        auto& others = region.others;
        auto& neighbours = region.neighbours;
        owned.clear();
        others.clear();
        neighbours.clear();
        if (++region.listing == 0 || region.listedIn.size() != points.size()) {
            region.listedIn.assign(points.size(), 0);
            region.listing = 1;
        }
        for (std::size_t p = 0; p < regionCells.size(); ++p) {
            const std::int32_t c = regionCells[p];
            for (int k = 0; k < 4; ++k) {
                const std::int32_t slot = c * 4 + k;
                if (ownsFace(slot))
                    owned.push_back(std::uint64_t(std::uint32_t(slot)) << 32 | p);
                else
                    others.push_back(std::uint64_t(std::uint32_t(link[std::size_t(slot)])) << 32 |
                                     p);
            }
            for (std::int32_t v : cells[std::size_t(c)])
                if (v != z && region.listedIn[std::size_t(v)] != region.listing) {
                    region.listedIn[std::size_t(v)] = region.listing;
                    neighbours.push_back(v);
                }
        }
        std::sort(neighbours.begin(), neighbours.end());
        if (neighbours.empty())
            return false;
        std::sort(others.begin(), others.end());
        region.faces.clear();
        region.sides.clear();
        for (std::size_t a = 0, b = 0; a < owned.size() || b < others.size();) {
            const bool fromOwned =
                b == others.size() || (a < owned.size() && owned[a] < others[b]);
            const std::uint64_t key = fromOwned ? owned[a++] : others[b++];
            const auto f = std::int32_t(key >> 32);
            const auto p = std::int32_t(key & 0xffffffffu);
            if (region.faces.empty() || region.faces.back() != f) {
                region.faces.push_back(f);
                region.sides.push_back({-1, -1});
            }
            const std::int32_t c = regionCells[std::size_t(p)];
            const std::int32_t n = link[std::size_t(f)];
            if (c == f >> 2)
                region.sides.back()[0] = p;
            else if (n >= 0 && c == n >> 2)
                region.sides.back()[1] = p;
        }
        region.frames.resize(region.faces.size());
        region.fixedFrame.assign(region.faces.size(), 0);
        region.records.resize(region.faces.size());
        // The centres in place are those of the current position.
        region.stamps.assign(regionCells.size(), region.trial);
        for (std::size_t i = 0; i < region.faces.size(); ++i) {
            region.records[i] = face(region.faces[i]);
            const auto& v = region.records[i].v;
            if (v[0] != z && v[1] != z && v[2] != z) {
                region.fixedFrame[i] = 1;
                region.frames[i] = faceFrame(v, points);
            }
        }
        region.volumes.resize(regionCells.size());
        region.skews.resize(region.faces.size());
        region.defects.resize(region.faces.size());

        Point& position = points[std::size_t(z)];
        const Point p0 = position;
        Point g{0, 0, 0};
        double meanDistance = 0;
        for (std::int32_t v : neighbours) {
            g = geometry::add(g, points[std::size_t(v)]);
            meanDistance += geometry::magnitude(geometry::subtract(points[std::size_t(v)], p0));
        }
        const double count = double(neighbours.size());
        g = geometry::scale(g, 1 / count);
        const double h = 0.1 * (meanDistance / count);

        const auto& e = basisOf(z);
        std::array<Point, 7> directions;
        directions[0] = project(geometry::subtract(g, p0), e);
        std::size_t axisCount = 1;
        for (const Point axis : {Point{h, 0, 0}, Point{0, h, 0}, Point{0, 0, h}}) {
            const Point d = project(axis, e);
            directions[axisCount++] = d;
            directions[axisCount++] = geometry::scale(d, -1);
        }

        Point best = p0;
        QualityScore bestScore, score;
        scoreRegion(region, nullptr, bestScore);
        rankFaces(region);
        region.startVolumes.assign(region.volumes.begin(), region.volumes.end());
        const std::vector<double>& v0 = region.startVolumes;

        takeVolumeForms(z, region);
        // The bar changes only with the best score.
        ScoreBar bar(bestScore);
        for (const Point& d : directions) {
            position = geometry::add(p0, d);
            double f = 1;
            for (std::size_t i = 0; i < regionCells.size(); ++i) {
                if (surelyAtLeast(region.forms[i], position, 0.05 * v0[i]))
                    continue;
                const double v1 = orient3d(cells[std::size_t(regionCells[i])], points);
                if (v1 < 0.05 * v0[i])
                    f = std::min(f, (v0[i] - 0.05 * v0[i]) * 0.9 / (v0[i] - v1));
            }
            if (f <= 1e-12)
                continue;
            for (const double s : {1.0, 0.5, 0.25, 0.125}) {
                const Point p = geometry::add(p0, geometry::scale(d, f * s));
                position = p;
                // Whether the position scores better and whether it keeps every cell valid
                // are both read from it alone: the score, which rejects most positions after a
                // few faces, judges the cells' validity on the way.
                if (!onBoundaryPlanes(z, p, p0))
                    continue;
                ++region.trial;
                if (!scoreRegion(region, &bar, score) || !bar.beatenBy(score))
                    continue;
                if (facePredicate && !boundaryOnPatches(z))
                    continue;
                best = p;
                bestScore = score;
                bar = ScoreBar(bestScore);
                rerankFaces(region);
            }
        }
        position = best;
        refreshCentres(regionCells);
        return geometry::magnitude(geometry::subtract(best, p0)) > 1e-14;
    }

    const std::vector<Cell>& cells;
    std::vector<Point>& points;
    const std::map<FaceKey, std::int32_t>& boundaryFacets;
    const std::function<void()>& cancel;
    const BoundaryFacePredicate& facePredicate;
    const ConstraintNormals& constraintNormals;

    Region region;

    // The face slots that linkSlots deals take 48 bytes a cell, and the per-cell tables the
    // rest of the pass keeps (the cells around each vertex, the centres and the floors) take as
    // much: they take over the slots' pages once the faces are paired, which spares faulting in
    // fresh ones for them on every call.
    static constexpr std::size_t kArenaWords = 6;
    UnsetVector<std::uint64_t> arena;
    // Elements of type T at the given word of the arena, their lifetimes begun (trivial types:
    // no writes).
    template <class T> std::span<T> carve(std::size_t word, std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= sizeof(std::uint64_t));
        T* const first = reinterpret_cast<T*>(arena.data() + word);
        std::uninitialized_default_construct_n(first, count);
        return {first, count};
    }
    void takeTablesFromSlots()
    {
        const std::size_t n = cells.size();
        static_assert(sizeof(BucketSlot) * 4 == kArenaWords * sizeof(std::uint64_t) &&
                      sizeof(std::int32_t) * 4 + sizeof(Point) + sizeof(double) ==
                          kArenaWords * sizeof(std::uint64_t));
        vertexCellList = carve<std::int32_t>(0, std::size_t(vertexStart.back()));
        centres = carve<Point>(n * 2, n);
        floors = carve<double>(n * 5, n);
    }

    // For a slot that owns its face, the neighbour's slot on it (-1 on the boundary); for any
    // other slot, the owner's.
    LargeVector<std::int32_t> link;
    bool nonManifold = false;  // some face has three cells or more
    bool listsTaken = false;   // the cells around the vertices were listed with the links
    std::span<const std::int32_t> cellsAround(std::int32_t z) const
    {
        const std::int32_t first = vertexStart[std::size_t(z)];
        return {vertexCellList.data() + first,
                std::size_t(vertexStart[std::size_t(z) + 1] - first)};
    }

    // workSet's verdicts on a cell and on the faces it owns (face k at kFaceOffends << k),
    // whether the cell's floor was taken, whether it waits to be judged again, and whether a
    // face it owns was ever measured near the degeneracy guards (kept from then on).
    static constexpr std::uint8_t kOffends = 1, kFloorTaken = 2, kFaceOffends = 4, kQueued = 64,
                                  kNearGuards = 128;
    std::vector<std::int32_t> rejudged;  // the cells waiting, in the order first met
    LargeVector<std::uint8_t> cellFlags;
    LargeVector<std::uint8_t> cellMarks;       // offending faces and self, at most 5
    std::vector<std::int32_t> vertexMarks;     // cells around with a nonzero mark
    std::vector<std::int32_t> listed;  // the last work list and the vertices marked since
    std::vector<std::int32_t> movedSinceScan;  // vertices moved since workSet last ran
    std::vector<std::int32_t> vertexStart;     // the cells around v: [vertexStart[v], [v + 1])
    std::span<std::int32_t> vertexCellList;    // of vertexCellList
    std::vector<std::int32_t> boundaryStart;  // the boundary faces on v: [boundaryStart[v], [v + 1])
    std::vector<std::int32_t> boundaryList;   // of boundaryList, positions in boundaryFaces
    std::span<const std::int32_t> boundaryAround(std::size_t v) const
    {
        return {boundaryList.data() + boundaryStart[v],
                std::size_t(boundaryStart[v + 1] - boundaryStart[v])};
    }
    std::vector<std::int32_t> boundaryFaces;                // the faces with one cell, in order
    std::vector<Plane> boundaryPlanes;                      // their planes when the pass began
    std::span<Point> centres;
    std::span<double> floors;  // of the cells whose kFloorTaken is set
    std::vector<std::int32_t> boundaryPatches;              // of boundaryFaces
    // Whether a vertex may move: an interior one always, a boundary one unless it is fixed or
    // its constraints leave no direction, which are taken when it is first met.
    static constexpr char kInterior = 0, kFree = 1, kTaken = 2, kFixed = 3;
    std::vector<char> fixed;
    // The directions a boundary vertex must not move along, for those that were taken: a few
    // thousand vertices, where a list for every vertex would cost a large block of empty lists.
    std::unordered_map<std::int32_t, std::vector<Point>> basis;
    const std::vector<Point>& basisOf(std::int32_t v) const
    {
        static const std::vector<Point> none;
        if (fixed[std::size_t(v)] == kInterior)
            return none;
        const auto it = basis.find(v);
        return it == basis.end() ? none : it->second;
    }
};

}  // namespace

bool betterScore(const QualityScore& c, const QualityScore& b)
{
    return ScoreBar(b).beatenBy(c);
}

std::uint64_t optimizeQuality(const std::vector<Cell>& cells, std::vector<Point>& points,
                              const std::map<FaceKey, std::int32_t>& boundaryFacets,
                              const std::function<void()>& cancel, std::uint64_t fixedCount,
                              bool fixBoundary, const BoundaryFacePredicate& facePredicate,
                              const ConstraintNormals& constraintNormals,
                              LargeVector<std::int32_t>* pairing, QualityVerdicts* earlier,
                              QualityVerdicts* leave, std::vector<std::int32_t>* suspects)
{
    std::uint64_t moves = 0;
    {
        Optimizer optimizer(cells, points, boundaryFacets, cancel, fixedCount, fixBoundary,
                            facePredicate, constraintNormals, earlier);
        moves = optimizer.run();
        if (leave)
            optimizer.leaveVerdicts(*leave);
        if (suspects)
            *suspects = optimizer.suspects();
        if (pairing)
            *pairing = optimizer.takePairing();
        else if (leave && !leave->flags.empty())
            leave->links = optimizer.takePairing();
    }
    releaseFreedMemory();
    return moves;
}

}  // namespace vrix::meshing
