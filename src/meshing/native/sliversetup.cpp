// The optimiser's set-up: the per-vertex and per-cell tables, the face links built afresh or
// taken over from an earlier call's memory, and the memory left for the next call.

#include "meshing/native/sliveroptimizer.h"

#include "meshing/native/keptcells.h"
#include "meshing/native/quality.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vrix::meshing::sliver {

namespace {

// A shared face's cosine in its owner's record: the smallest cosine, and the count of faces
// above 70 degrees plus 16 per face above the limit.
inline void tallyCosine(double& smallest, std::uint8_t& count, double cosine, double cosLimit)
{
    smallest = std::min(smallest, cosine);
    if (cosine < kCos70)
        count += 1;
    if (cosine < cosLimit)
        count += 16;
}

}  // namespace

inline void SliverOptimizer::addToRecord(std::int32_t owner, double cosine)
{
    tallyCosine(ownMinCosine[std::size_t(owner)], ownCounts[std::size_t(owner)], cosine,
                cosLimit);
}

SliverOptimizer::SliverOptimizer(std::vector<Cell>& cells, std::vector<Point>& points,
                                 const std::function<void()>& cancel, const LogFunction& log,
                                 const PointMap& map, std::size_t fixedCount,
                                 const ConstraintNormals& normals,
                                 const BoundaryFaceCheck& facePredicate,
                                 const SizingFunction& sizing, double limit, bool grading,
                                 SliverMemory* memory)
    : cells(cells)
    , points(points)
    , cancel(cancel)
    , log(log)
    , map(map)
    , facePredicate(facePredicate)
    , sizing(sizing)
    , limit(limit)
    , grading(grading && bool(sizing))
    , gradingRequested(grading)
    , hasNormals(bool(normals))
    , memory(memory)
{
    if (!std::isfinite(limit) || !(limit > 0.0) || !(limit < 90.0))
        throw std::runtime_error("Invalid native optimizer face-angle limit.");
    const double toRadians = std::acos(-1.0) / 180.0;
    cosLimit = std::cos(limit * toRadians);
    cosPenalty = std::cos(std::min(limit, 70.0) * toRadians);

    quality.resize(points.size());
    for (std::size_t v = 0; v < points.size(); ++v)
        quality[v] = map ? map(points[v]) : points[v];
    if (sizing)
        spacing.assign(points.size(), 0.0);
    vertexCells.build(cells, points.size());
    // Room for the cells the cavity replacements append. A table that grows past its capacity
    // is copied into a block twice its size while the old one is still held, and the copy of
    // the largest would set the run's peak memory; the room's pages stay untouched until cells
    // arrive.
    const std::size_t room = cells.size() + cells.size() / 32 + 4096;
    verdicts.reserve(room);
    adjacent.reserve(4 * room);
    cosines.reserve(4 * room);
    firstOnFace.reserve(room);
    sines.reserve(room);
    ownCounts.reserve(room);
    stale.reserve(room);
    const bool remembered = memory && !memory->cells.empty();
    verdicts.assign(cells.size(), kUnknown);
    if (remembered)
        cosines.resize(4 * cells.size());
    else
        cosines.assign(4 * cells.size(), std::numeric_limits<double>::quiet_NaN());
    sines.resize(cells.size());
    // Every cell's sine is stale until the sweep below measures it, but for those whose sine
    // the memory still vouches for: takeOver puts them in place and clears their mark.
    stale.assign(cells.size(), kSineStale);
    {
        // The linking drops the memory's tables; the centroids and the face records, which it
        // does not read, come after it and take over their pages.
        const LargeBlockReuse reuse;
        if (remembered)
            takeOver(*memory);
        else if (memory && !memory->pairing.empty() && memory->pairing.size() == 4 * cells.size())
            linkFromPairing(memory->pairing);
        else
            linkAllFaces();
        if (memory)
            LargeVector<std::int32_t>().swap(memory->pairing);
        centroids.reserve(room);
        ownMinCosine.reserve(room);
        // Measuring every face reads every centroid; a memory leaves most faces measured.
        const double unknown = std::numeric_limits<double>::quiet_NaN();
        centroids.assign(cells.size(), remembered ? Point{unknown, unknown, unknown} : Point{});
        if (!remembered)
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if ((c & 1023) == 0)
                    poll();
                if (cells[c][0] >= 0)
                    centroids[c] = cellCentroid(cells[c], quality);
            }
        ownMinCosine.assign(cells.size(), 1.0);
    }
    ownCounts.assign(cells.size(), 0);
    // The grading test reads both volumes of every shared face: one volume a cell, held in
    // `ownMinCosine` until the sweep reaches the cell and starts its record.
    if (grading)
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c][0] >= 0)
                ownMinCosine[c] = qualityVolume(std::int32_t(c));
    boundary.assign(points.size(), 0);
    {
        // The sweep through local views of the tables: its stores to the byte tables would
        // otherwise make every access load the tables' addresses again.
        const std::size_t n = cells.size();
        const Cell* const cellList = cells.data();
        const std::int32_t* const links = adjacent.data();
        const std::uint8_t* const firsts = firstOnFace.data();
        double* const faceCosines = cosines.data();
        double* const cellSines = sines.data();
        double* const smallest = ownMinCosine.data();
        std::uint8_t* const counts = ownCounts.data();
        std::uint8_t* const verdict = verdicts.data();
        std::uint8_t* const flags = stale.data();
        char* const onBoundary = boundary.data();
        std::int64_t above = facesAbove;
        double best = bestMinCosine;
        for (std::size_t cell = 0; cell < n; ++cell) {
            if ((cell & 1023) == 0)
                poll();
            const Cell& here = cellList[cell];
            if (here[0] < 0) {
                flags[cell] = 0;
                continue;
            }
            const std::int32_t c = std::int32_t(cell);
            const std::int32_t* const across = links + 4 * cell;
            // Each shared face once, from its lower-numbered cell, which owns its record. The
            // faces are picked by masks, in slot order: which of a cell's neighbours numbers
            // above it follows no pattern, and a test per slot would be mispredicted half the
            // time.
            const unsigned outer = unsigned(across[0] < 0) | unsigned(across[1] < 0) << 1 |
                                   unsigned(across[2] < 0) << 2 | unsigned(across[3] < 0) << 3;
            if (outer != 0)
                for (int k = 0; k < 4; ++k)
                    if ((outer >> k) & 1)
                        for (const std::int32_t v : tetFace(here, k))
                            onBoundary[std::size_t(v)] = 1;
            unsigned owned = unsigned(across[0] > c) | unsigned(across[1] > c) << 1 |
                             unsigned(across[2] > c) << 2 | unsigned(across[3] > c) << 3;
            // In grading mode the cell's volume, read before its record starts in its place;
            // the cells across its owned faces number above it and hold theirs still.
            const double volume = smallest[cell];
            smallest[cell] = 1.0;
            for (; owned != 0; owned &= owned - 1) {
                const int k = std::countr_zero(owned);
                const std::int32_t d = across[k];
                const FaceCells pair = (firsts[cell] >> k) & 1 ? FaceCells{c, d} : FaceCells{d, c};
                double& cosine = faceCosines[4 * cell + std::size_t(k)];
                if (std::isnan(cosine))
                    cosine = innerCosine(sortedKey(tetFace(here, k)), pair);
                const double x = cosine;
                if (x < cosLimit)
                    ++above;
                best = std::min(best, x);
                tallyCosine(smallest[cell], counts[cell], x, cosLimit);
                // isBadCell's face tests, once a face instead of once from each of its cells.
                if (x < cosPenalty ||
                    (grading && steepVolumes(pair.first == c ? volume : smallest[std::size_t(d)],
                                             pair.first == c ? smallest[std::size_t(d)] : volume)))
                    verdict[std::size_t(pair.first)] = verdict[std::size_t(pair.second)] = kBad;
            }
            // Every face of the cell has been swept now, those with lower-numbered cells
            // before, and its faces have given their verdict.
            if (flags[cell] != 0)
                cellSines[cell] = screenedSine(here);
            flags[cell] = 0;
            if (verdict[cell] == kUnknown)
                verdict[cell] = cellSines[cell] < kSine10Degrees ? kBad : kGood;
        }
        facesAbove = above;
        bestMinCosine = best;
    }
    fixed.assign(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!boundary[i])
            continue;
        if (!normals || !facePredicate || i < fixedCount) {
            fixed[i] = 1;
            continue;
        }
        const std::vector<Point> raw = normals(std::int32_t(i));
        if (raw.empty()) {
            fixed[i] = 1;
            continue;
        }
        std::vector<Point> taken;
        for (Point n : raw) {
            removeAlong(n, taken);
            const double length = geometry::magnitude(n);
            if (length > 1e-10 && taken.size() < 3)
                taken.push_back({n.x / length, n.y / length, n.z / length});
        }
        if (taken.size() == 3)
            fixed[i] = 1;
        else if (!taken.empty())
            directions.emplace_back(std::int32_t(i), std::move(taken));
    }
}

// The links and sines a previous call left in `memory`, for the cells it still knows: those
// found unchanged in the list and, for the sines, with none of their points moved, and for the
// cosines, with none of the points of either cell of the face moved. A kept sine goes to its
// place in `sines` and clears the cell's stale mark. The other
// cells are linked by a search around their faces' vertices, as addCellAdjacency does; the
// lower-numbered cell of a face comes first, as in linkAllFaces. The memory is emptied
// list by list as it is read.
void SliverOptimizer::takeOver(SliverMemory& memory)
{
    const std::vector<std::int32_t> before = matchKeptCells(memory.cells, cells);
    const std::size_t known = memory.cells.size();
    LargeVector<Cell>().swap(memory.cells);
    std::vector<char> moved(points.size(), 1);
    // Bit for bit, as a comparison of the bytes.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (std::size_t v = 0; v < std::min(points.size(), memory.quality.size()); ++v) {
        const Point& a = quality[v];
        const Point& b = memory.quality[v];
        moved[v] = ((bits(a.x) ^ bits(b.x)) | (bits(a.y) ^ bits(b.y)) | (bits(a.z) ^ bits(b.z))) != 0;
    }
    LargeVector<Point>().swap(memory.quality);
    std::vector<std::int32_t> now(known, -1);
    {
        // Local views, as in the constructor's sweep.
        const Cell* const cellList = cells.data();
        const char* const shifted = moved.data();
        const double* const keptSines = memory.sines.data();
        std::uint8_t* const flags = stale.data();
        std::int32_t* const place = now.data();
        double* const cellSines = sines.data();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::int32_t o = before[c];
            const Cell& cell = cellList[c];
            if (o < 0 || cell[0] < 0)
                continue;
            place[o] = std::int32_t(c);
            if (!shifted[cell[0]] && !shifted[cell[1]] && !shifted[cell[2]] && !shifted[cell[3]]) {
                cellSines[c] = keptSines[o];
                flags[c] = 0;
            }
        }
    }
    LargeVector<double>().swap(memory.sines);
    adjacent.assign(cells.size() * 4, -1);
    firstOnFace.assign(cells.size(), 0);
    {
        // The cosines come packed, those of each cell's owned faces in turn (see compact).
        // Without cosines every read finds a NaN, which is what the slots hold already.
        const bool withCosines = !memory.cosines.empty();
        const double none = std::numeric_limits<double>::quiet_NaN();
        const std::int32_t* const oldLinks = memory.adjacent.data();
        const double* const oldCosines = withCosines ? memory.cosines.data() : &none;
        const std::size_t lastPacked = withCosines ? memory.cosines.size() - 1 : 0;
        const std::int32_t* const place = now.data();
        const std::uint8_t* const flags = stale.data();
        std::int32_t* const links = adjacent.data();
        std::uint8_t* const firsts = firstOnFace.data();
        double* const faceCosines = cosines.data();
        std::size_t packed = 0;
        for (std::size_t o = 0; o < known; ++o) {
            const std::int32_t* const was = oldLinks + 4 * o;
            const std::int32_t c = place[o];
            if (c < 0) {
                for (std::size_t k = 0; k < 4; ++k)
                    packed += std::size_t(was[k] > std::int32_t(o));
                continue;
            }
            // Every slot is written, chosen by masks and selects: whether the cell across
            // numbers above this one follows no pattern, and tests on it would be mispredicted
            // half the time. A slot without a cell across gets the -1 and the NaN it holds.
            unsigned first = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const std::int32_t d = was[k];
                const std::int32_t e = d < 0 ? -1 : place[std::max(d, 0)];
                first |= (unsigned(e < 0) | unsigned(e > c)) << k;
                links[4 * std::size_t(c) + k] = e;
                // The face had the same owner then, and kept its cosine if neither cell moved.
                const bool ownedThen = d > std::int32_t(o);
                const bool keep = ownedThen && withCosines && e > c &&
                                  (flags[c] | flags[std::max(e, 0)]) == 0;
                const double kept = oldCosines[std::min(packed, lastPacked)];
                faceCosines[4 * std::size_t(c) + k] = keep ? kept : none;
                packed += std::size_t(ownedThen);
            }
            firsts[c] = std::uint8_t(first);
        }
    }
    LargeVector<std::int32_t>().swap(memory.adjacent);
    UnsetVector<double>().swap(memory.cosines);
    // A face's first cell is the lower-numbered one, or its only one: set with each link.
    const auto setLink = [&](std::size_t c, std::size_t k, std::int32_t d) {
        adjacent[4 * c + k] = d;
        const std::uint8_t bit = std::uint8_t(1u << k);
        firstOnFace[c] = d < 0 || d > std::int32_t(c) ? firstOnFace[c] | bit
                                                       : firstOnFace[c] & std::uint8_t(~bit);
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
        // The cells the sweep above did not reach have no cosine yet.
        if (before[c] >= 0 && cells[c][0] >= 0)
            continue;
        std::fill_n(cosines.begin() + std::ptrdiff_t(4 * c), 4,
                    std::numeric_limits<double>::quiet_NaN());
        if (cells[c][0] < 0)
            continue;
        for (int k = 0; k < 4; ++k) {
            const FaceKey key = sortedKey(tetFace(cells[c], k));
            std::int32_t found[2];
            const int n = otherCellsOnFace(key, std::int32_t(c), found, 2);
            if (n > 1)
                throw std::runtime_error("Non-manifold sliver-optimization face.");
            if (n == 0) {
                setLink(c, std::size_t(k), adjacent[4 * c + std::size_t(k)]);
                continue;
            }
            setLink(c, std::size_t(k), found[0]);
            setLink(std::size_t(found[0]), std::size_t(faceSlot(found[0], key)), std::int32_t(c));
        }
    }
}

// Links face k of c to the cell d that also holds it; c becomes or stays the face's first.
void SliverOptimizer::link(std::int32_t c, int k, std::int32_t d, const FaceKey& key)
{
    const int j = faceSlot(d, key);
    std::int32_t& back = adjacent[4 * std::size_t(d) + std::size_t(j)];
    std::int32_t& forth = adjacent[4 * std::size_t(c) + std::size_t(k)];
    if (back >= 0 || forth >= 0)
        throw std::runtime_error("Non-manifold sliver-optimization face.");
    back = c;
    forth = d;
    firstOnFace[std::size_t(c)] |= std::uint8_t(1u << k);
    firstOnFace[std::size_t(d)] &= std::uint8_t(~(1u << j));
}

// A cell added to the mesh: it links to the cells on its faces, each of which stays first.
void SliverOptimizer::addCellAdjacency(std::int32_t c)
{
    const Cell& cell = cells[std::size_t(c)];
    for (std::int32_t v : cell)
        vertexCells.push(std::size_t(v), c);
    for (int k = 0; k < 4; ++k) {
        const FaceKey key = sortedKey(tetFace(cell, k));
        std::int32_t found[2];
        const int n = otherCellsOnFace(key, c, found, 2);
        if (n > 1)
            throw std::runtime_error("Non-manifold sliver-optimization face.");
        adjacent[4 * std::size_t(c) + std::size_t(k)] = -1;
        if (n == 0) {
            firstOnFace[std::size_t(c)] |= std::uint8_t(1u << k);
            continue;
        }
        link(found[0], faceSlot(found[0], key), c, key);
    }
}

// The cells other than `except` that hold all three vertices of `key` (at most `capacity`
// stored); returns how many there are.
int SliverOptimizer::otherCellsOnFace(const FaceKey& key, std::int32_t except, std::int32_t* out,
                                      int capacity) const
{
    int found = 0;
    for (const std::int32_t o : vertexCells[std::size_t(key[0])]) {
        if (o == except)
            continue;
        const Cell& cell = cells[std::size_t(o)];
        if (holds(cell, key[1]) && holds(cell, key[2])) {
            if (found < capacity)
                out[found] = o;
            ++found;
        }
    }
    return found;
}

// A cell taken out: the cells across its faces become the faces' only, so first, cells.
void SliverOptimizer::removeCellAdjacency(std::int32_t c)
{
    const Cell& cell = cells[std::size_t(c)];
    for (std::int32_t v : cell)
        vertexCells.erase(std::size_t(v), c);
    for (int k = 0; k < 4; ++k) {
        std::int32_t& across = adjacent[4 * std::size_t(c) + std::size_t(k)];
        if (across < 0)
            continue;
        for (int j = 0; j < 4; ++j)
            if (adjacent[4 * std::size_t(across) + std::size_t(j)] == c) {
                adjacent[4 * std::size_t(across) + std::size_t(j)] = -1;
                firstOnFace[std::size_t(across)] |= std::uint8_t(1u << j);
            }
        across = -1;
    }
}

// The distinct faces of a set of cells, sorted by key, with their cells.
// With a centre vertex the list is that vertex's cells: a face on the vertex between two of them
// is then gathered from the lower-numbered one only, which halves the sort (takenElsewhere).

void SliverOptimizer::facesOf(std::span<const std::int32_t> list, std::vector<FaceKey>& faces,
                              std::vector<FaceCells>& pairs, std::int32_t centre)
{
    faces.clear();
    pairs.clear();
    // Below 2^21 points a key packs into one number that sorts as the key does.
    if (points.size() <= (std::size_t(1) << 21)) {
        std::vector<std::pair<std::uint64_t, FaceCells>>& packed = packedFaceScratch;
        packed.clear();
        for (const std::int32_t c : list)
            for (int k = 0; k < 4; ++k) {
                if (takenElsewhere(c, k, centre))
                    continue;
                const FaceKey key = sortedKey(tetFace(cells[std::size_t(c)], k));
                packed.emplace_back((std::uint64_t(key[0]) << 42) | (std::uint64_t(key[1]) << 21) |
                                        std::uint64_t(key[2]),
                                    pairAt(c, k));
            }
        std::sort(packed.begin(), packed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        constexpr std::uint64_t kMask = (std::uint64_t(1) << 21) - 1;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            const std::uint64_t key = packed[i].first;
            if (i > 0 && key == packed[i - 1].first)
                continue;
            faces.push_back({std::int32_t(key >> 42), std::int32_t((key >> 21) & kMask),
                             std::int32_t(key & kMask)});
            pairs.push_back(packed[i].second);
        }
        return;
    }
    std::vector<std::pair<FaceKey, FaceCells>>& all = faceScratch;
    all.clear();
    for (const std::int32_t c : list)
        for (int k = 0; k < 4; ++k)
            if (!takenElsewhere(c, k, centre))
                all.emplace_back(sortedKey(tetFace(cells[std::size_t(c)], k)), pairAt(c, k));
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0 && sameKey(all[i].first, all[i - 1].first))
            continue;
        faces.push_back(all[i].first);
        pairs.push_back(all[i].second);
    }
}

void SliverOptimizer::refreshStaleMeasures()
{
    // Few cells are stale: the marks are passed over eight at a time where none is set.
    const std::size_t n = cells.size();
    for (std::size_t c = firstNot(stale.data(), 0, n, 0); c < n;
         c = firstNot(stale.data(), c + 1, n, 0))
        if (cells[c][0] >= 0)
            refreshStale(std::int32_t(c));
}

// The sine and face record of a live cell marked stale; touches nothing of other cells.
void SliverOptimizer::refreshStale(std::int32_t c)
{
    const std::size_t i = std::size_t(c);
    if (stale[i] & kSineStale)
        sines[i] = screenedSine(cells[i]);
    if (stale[i] & kFacesStale) {
        ownMinCosine[i] = 1.0;
        ownCounts[i] = 0;
        // The owned faces by a mask, in slot order, as in the set-up sweep.
        const std::int32_t* const across = adjacent.data() + 4 * i;
        unsigned owned = unsigned(across[0] > c) | unsigned(across[1] > c) << 1 |
                         unsigned(across[2] > c) << 2 | unsigned(across[3] > c) << 3;
        for (; owned != 0; owned &= owned - 1)
            addToRecord(c, sharedFaceCosine(c, std::countr_zero(owned)));
    }
    stale[i] = 0;
}

// Drops the dead cells from the list. With a memory, the sines, links and cosines go there,
// numbered as the list was before, with the measured points and a copy of that list:
// the next call finds its cells in it by their vertices, and the dead ones match none.
void SliverOptimizer::compact()
{
    if (memory) {
        // Read no more: their pages make room for the copies, which take them over.
        const LargeBlockReuse reuse;
        LargeVector<Point>().swap(centroids);
        LargeVector<double>().swap(ownMinCosine);
        // The cosines of the faces each cell owns, packed in cell and slot order: half the
        // list, and all the next call reads of it.
        // Each slot is copied and kept by advancing past it, without a test that would be
        // mispredicted half the time; the copy goes no further than the slot it reads.
        std::size_t packed = 0;
        for (std::size_t c = 0; c < cells.size(); ++c)
            for (std::size_t k = 0; k < 4; ++k) {
                cosines[packed] = cosines[4 * c + k];
                packed += std::size_t(adjacent[4 * c + k] > std::int32_t(c));
            }
        cosines.resize(packed);
        cosines.shrink_to_fit();
        memory->sines = std::move(sines);
        memory->adjacent = std::move(adjacent);
        memory->cosines = std::move(cosines);
        memory->quality.assign(quality.begin(), quality.end());
        // The list as it is goes to the memory while the live cells close up, in one sweep.
        LargeVector<Cell>& kept = memory->cells;
        kept.clear();
        kept.reserve(cells.size());
        std::size_t live = 0;
        for (const Cell& cell : cells) {
            kept.push_back(cell);
            cells[live] = cell;
            live += std::size_t(cell[0] >= 0);
        }
        cells.resize(live);
        return;
    }
    std::erase_if(cells, [](const Cell& c) { return c[0] < 0; });
}

}  // namespace vrix::meshing::sliver
