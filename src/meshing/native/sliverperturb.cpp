#include "meshing/native/sliverperturb.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/keptcells.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverflips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace vrix::meshing {

namespace {

constexpr double kSine5Degrees = 0.08715574274765817;
constexpr double kCos70 = 0.3420201433256687;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kDegrees = 57.29577951308232;

// The first and second cell of a face; the second is -1 on the mesh boundary.
using FaceCells = std::pair<std::int32_t, std::int32_t>;

double volumeRatio(double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0))
        return kInfinity;
    return std::max(a, b) / std::min(a, b);
}

bool holds(const Cell& c, std::int32_t v)
{
    return c[0] == v || c[1] == v || c[2] == v || c[3] == v;
}

void removeAlong(Point& d, const std::vector<Point>& directions)
{
    for (int sweep = 0; sweep < 2; ++sweep)
        for (const Point& k : directions)
            d = geometry::subtract(d, geometry::scale(k, geometry::dot(d, k)));
}

Point scaledTo(const Point& d, double length)
{
    return geometry::scale(d, length / geometry::magnitude(d));
}

class SliverOptimizer {
public:
    SliverOptimizer(std::vector<Cell>& cells, std::vector<Point>& points,
                    const std::function<void()>& cancel, const LogFunction& log,
                    const PointMap& map, std::size_t fixedCount, const ConstraintNormals& normals,
                    const BoundaryFaceCheck& facePredicate, const SizingFunction& sizing,
                    double limit, bool grading, SliverMemory* memory)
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
        vertexCells.resize(points.size());
        {
            // Each list gets its final size at once rather than growing cell by cell.
            std::vector<std::int32_t> count(points.size(), 0);
            for (const Cell& cell : cells)
                if (cell[0] >= 0)
                    for (const std::int32_t v : cell)
                        ++count[std::size_t(v)];
            for (std::size_t v = 0; v < points.size(); ++v)
                vertexCells[v].reserve(std::size_t(count[v]));
        }
        centroids.resize(cells.size());
        verdicts.assign(cells.size(), kUnknown);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if ((c & 1023) == 0)
                poll();
            if (cells[c][0] < 0)
                continue;
            centroids[c] = cellCentroid(cells[c], quality);
            for (const std::int32_t v : cells[c])
                vertexCells[std::size_t(v)].push_back(std::int32_t(c));
        }
        // The sines the memory still vouches for; NaN where a cell is new or has a moved point.
        LargeVector<double> carried;
        if (memory && !memory->cells.empty())
            takeOver(*memory, carried);
        else
            linkAllFaces();
        boundary.assign(points.size(), 0);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c][0] >= 0)
                for (int k = 0; k < 4; ++k)
                    if (adjacent[4 * c + std::size_t(k)] < 0)
                        for (const std::int32_t v : tetFace(cells[c], k))
                            boundary[std::size_t(v)] = 1;
        fixed.assign(points.size(), 0);
        directions.resize(points.size());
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
            auto& taken = directions[i];
            for (Point n : raw) {
                removeAlong(n, taken);
                const double length = geometry::magnitude(n);
                if (length > 1e-10 && taken.size() < 3)
                    taken.push_back({n.x / length, n.y / length, n.z / length});
            }
            if (taken.size() == 3)
                fixed[i] = 1;
        }
        sines.resize(cells.size());
        ownMinCosine.assign(cells.size(), 1.0);
        ownCounts.assign(cells.size(), 0);
        stale.assign(cells.size(), 0);
        // The grading test reads both volumes of every shared face: one volume a cell, held in
        // `sines` until the sines take its place below.
        if (grading)
            for (std::size_t c = 0; c < cells.size(); ++c)
                if (cells[c][0] >= 0)
                    sines[c] = qualityVolume(std::int32_t(c));
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            if ((cell & 1023) == 0)
                poll();
            for (int k = 0; k < 4 && cells[cell][0] >= 0; ++k) {
                // Each shared face once, from its lower-numbered cell.
                if (adjacent[4 * cell + std::size_t(k)] < std::int32_t(cell))
                    continue;
                const FaceCells pair = pairAt(std::int32_t(cell), k);
                sweepFace(sortedKey(tetFace(cells[cell], k)), pair);
            }
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c][0] < 0)
                continue;
            sines[c] = carried.empty() || std::isnan(carried[c])
                           ? minDihedralSine(cells[c], quality)
                           : carried[c];
            if (verdicts[c] == kUnknown)
                verdicts[c] = sines[c] < kSine10Degrees ? kBad : kGood;
        }
    }

    // The first sweep's work on a shared face; `sines` holds the cells' volumes in grading mode.
    void sweepFace(const FaceKey& key, const FaceCells& pair)
    {
        const double c = innerCosine(key, pair);
        if (c < cosLimit)
            ++facesAbove;
        bestMinCosine = std::min(bestMinCosine, c);
        addToRecord(std::min(pair.first, pair.second), c);
        // isBadCell's face tests, once a face instead of once from each of its cells.
        if (c < cosPenalty || (grading && steepVolumes(sines[std::size_t(pair.first)],
                                                       sines[std::size_t(pair.second)])))
            verdicts[std::size_t(pair.first)] = verdicts[std::size_t(pair.second)] = kBad;
    }

    SliverStats run(std::int32_t passes)
    {
        int stall = 0;
        for (std::int32_t pass = 0; pass < passes; ++pass) {
            poll();
            parity = pass % 2;
            const std::uint64_t movesBefore = moves, flipsBefore = flips;
            const std::int64_t aboveBefore = facesAbove;
            marked.assign(points.size(), 0);
            for (std::size_t c = 0; c < cells.size(); ++c)
                if (cells[c][0] >= 0 && badCell(std::int32_t(c)))
                    for (std::int32_t v : cells[c])
                        marked[std::size_t(v)] = 1;
            for (std::size_t v = 0; v < points.size(); ++v) {
                if ((v & 63) == 0)
                    poll();
                if (marked[v] && !fixed[v] && !vertexCells[v].empty())
                    moveVertex(std::int32_t(v));
            }
            cellPhase();
            if (log) {
                std::ostringstream line;
                line << "Sliver perturbation pass " << pass << ": " << (moves - movesBefore)
                     << " vertex moves, " << (flips - flipsBefore) << " angle-based flips; "
                     << facesAbove << " faces above " << limit << " degrees.";
                log(line.str());
            }
            if (hasNormals && !gradingRequested) {
                if (facesAbove == 0)
                    break;
                stall = facesAbove == aboveBefore ? stall + 1 : 0;
                if (stall >= 6) {
                    refreshStaleMeasures();
                    double smallest = 1.0;
                    for (std::size_t c = 0; c < cells.size(); ++c)
                        if (cells[c][0] >= 0)
                            smallest = std::min(smallest, ownMinCosine[c]);
                    if (!(smallest > bestMinCosine + 1e-4)) {
                        if (log)
                            log("Face-angle improvement stalled; returning for local "
                                "refinement.");
                        break;
                    }
                    bestMinCosine = smallest;
                    stall = 0;
                }
            }
            if (pass % 2 == 1 && moves == movesBefore && flips == flipsBefore)
                break;
        }
        return statistics();
    }

private:
    void poll() const
    {
        if (cancel)
            cancel();
    }

    // --- adjacency -------------------------------------------------------------------------

    // Each cell keeps the cell across each of its faces (-1 on the mesh boundary) and, per
    // face, whether it is the face's first cell: the one that held the face before the other
    // came. The first cell's centroid is the start of the skewness measure of the face.

    // The links and sines a previous call left in `memory`, for the cells it still knows: those
    // found unchanged in the list and, for the sines, with none of their points moved. The other
    // cells are linked by a search around their faces' vertices, as addCellAdjacency does; the
    // lower-numbered cell of a face comes first, as in linkAllFaces. The memory is emptied
    // list by list as it is read.
    void takeOver(SliverMemory& memory, LargeVector<double>& carried)
    {
        const std::vector<std::int32_t> before = matchKeptCells(memory.cells, cells);
        const std::size_t known = memory.cells.size();
        LargeVector<Cell>().swap(memory.cells);
        std::vector<char> moved(points.size(), 1);
        for (std::size_t v = 0; v < std::min(points.size(), memory.quality.size()); ++v)
            moved[v] = std::memcmp(&quality[v], &memory.quality[v], sizeof(Point)) != 0;
        LargeVector<Point>().swap(memory.quality);
        carried.assign(cells.size(), std::numeric_limits<double>::quiet_NaN());
        std::vector<std::int32_t> now(known, -1);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::int32_t o = before[c];
            if (o < 0 || cells[c][0] < 0)
                continue;
            now[std::size_t(o)] = std::int32_t(c);
            const Cell& cell = cells[c];
            if (!moved[std::size_t(cell[0])] && !moved[std::size_t(cell[1])] &&
                !moved[std::size_t(cell[2])] && !moved[std::size_t(cell[3])])
                carried[c] = memory.sines[std::size_t(o)];
        }
        LargeVector<double>().swap(memory.sines);
        adjacent.assign(cells.size() * 4, -1);
        firstOnFace.assign(cells.size(), 0);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::int32_t o = before[c];
            if (o < 0 || cells[c][0] < 0)
                continue;
            for (std::size_t k = 0; k < 4; ++k) {
                const std::int32_t d = memory.adjacent[4 * std::size_t(o) + k];
                if (d >= 0)
                    adjacent[4 * c + k] = now[std::size_t(d)];
            }
        }
        LargeVector<std::int32_t>().swap(memory.adjacent);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (before[c] >= 0 || cells[c][0] < 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                const FaceKey key = sortedKey(tetFace(cells[c], k));
                std::int32_t found[2];
                const int n = otherCellsOnFace(key, std::int32_t(c), found, 2);
                if (n > 1)
                    throw std::runtime_error("Non-manifold sliver-optimization face.");
                if (n == 1) {
                    adjacent[4 * c + std::size_t(k)] = found[0];
                    adjacent[4 * std::size_t(found[0]) + std::size_t(faceSlot(found[0], key))] =
                        std::int32_t(c);
                }
            }
        }
        for (std::size_t c = 0; c < cells.size(); ++c)
            for (std::size_t k = 0; k < 4 && cells[c][0] >= 0; ++k) {
                const std::int32_t d = adjacent[4 * c + k];
                if (d < 0 || d > std::int32_t(c))
                    firstOnFace[c] |= std::uint8_t(1u << k);
            }
    }

    // The links of the whole mesh. Each face is found from its smallest vertex: the faces of the
    // cells around a vertex that start at it, sorted, pair up in runs of one (boundary) or two;
    // the lower-numbered cell of a pair comes first, as when the cells enter in number order.
    void linkAllFaces()
    {
        adjacent.assign(cells.size() * 4, -1);
        firstOnFace.assign(cells.size(), 0);
        struct Side {
            std::uint64_t rest;  // the face's other two vertices
            std::int32_t cell;
            int slot;
        };
        std::vector<Side> sides;
        for (std::size_t v = 0; v < vertexCells.size(); ++v) {
            if ((v & 1023) == 0)
                poll();
            sides.clear();
            for (const std::int32_t c : vertexCells[v])
                for (int k = 0; k < 4; ++k) {
                    const FaceKey key = sortedKey(tetFace(cells[std::size_t(c)], k));
                    if (key[0] == std::int32_t(v))
                        sides.push_back({(std::uint64_t(std::uint32_t(key[1])) << 32) |
                                             std::uint32_t(key[2]),
                                         c, k});
                }
            std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
                return a.rest != b.rest ? a.rest < b.rest : a.cell < b.cell;
            });
            for (std::size_t i = 0; i < sides.size();) {
                std::size_t j = i + 1;
                while (j < sides.size() && sides[j].rest == sides[i].rest)
                    ++j;
                if (j - i > 2)
                    throw std::runtime_error("Non-manifold sliver-optimization face.");
                const Side& a = sides[i];
                firstOnFace[std::size_t(a.cell)] |= std::uint8_t(1u << a.slot);
                if (j - i == 2) {
                    adjacent[4 * std::size_t(a.cell) + std::size_t(a.slot)] = sides[i + 1].cell;
                    adjacent[4 * std::size_t(sides[i + 1].cell) + std::size_t(sides[i + 1].slot)] =
                        a.cell;
                }
                i = j;
            }
        }
    }

    // Links face k of c to the cell d that also holds it; c becomes or stays the face's first.
    void link(std::int32_t c, int k, std::int32_t d, const FaceKey& key)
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

    FaceCells pairAt(std::int32_t c, int k) const
    {
        const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
        if (d < 0)
            return {c, -1};
        return (firstOnFace[std::size_t(c)] >> k) & 1 ? FaceCells{c, d} : FaceCells{d, c};
    }

    // A cell added to the mesh: it links to the cells on its faces, each of which stays first.
    void addCellAdjacency(std::int32_t c)
    {
        const Cell& cell = cells[std::size_t(c)];
        for (std::int32_t v : cell)
            vertexCells[std::size_t(v)].push_back(c);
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

    // The slot of the face `key` in cell c: the position of its vertex off the face.
    int faceSlot(std::int32_t c, const FaceKey& key) const
    {
        const Cell& cell = cells[std::size_t(c)];
        int j = 0;
        while (j < 3 && (cell[std::size_t(j)] == key[0] || cell[std::size_t(j)] == key[1] ||
                         cell[std::size_t(j)] == key[2]))
            ++j;
        return j;
    }

    // The cells other than `except` that hold all three vertices of `key` (at most `capacity`
    // stored); returns how many there are.
    int otherCellsOnFace(const FaceKey& key, std::int32_t except, std::int32_t* out,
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
    void removeCellAdjacency(std::int32_t c)
    {
        const Cell& cell = cells[std::size_t(c)];
        for (std::int32_t v : cell)
            std::erase(vertexCells[std::size_t(v)], c);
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
    void facesOf(const std::vector<std::int32_t>& list, std::vector<FaceKey>& faces,
                 std::vector<FaceCells>& pairs)
    {
        faces.clear();
        pairs.clear();
        // Below 2^21 points a key packs into one number that sorts as the key does.
        if (points.size() <= (std::size_t(1) << 21)) {
            std::vector<std::pair<std::uint64_t, FaceCells>>& packed = packedFaceScratch;
            packed.clear();
            for (const std::int32_t c : list)
                for (int k = 0; k < 4; ++k) {
                    const FaceKey key = sortedKey(tetFace(cells[std::size_t(c)], k));
                    packed.emplace_back((std::uint64_t(key[0]) << 42) |
                                            (std::uint64_t(key[1]) << 21) | std::uint64_t(key[2]),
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

    // The sizing function at a vertex, evaluated when first asked for (most vertices never
    // are) and kept while the vertex stays; 0 in the list stands for not yet known.
    double spacingAt(std::int32_t v)
    {
        double& s = spacing[std::size_t(v)];
        if (s == 0.0) {
            s = sizing(points[std::size_t(v)]);
            if (!std::isfinite(s) || !(s > 0.0))
                throw std::runtime_error("Invalid native local mesh spacing.");
        }
        return s;
    }

    void setVertexPosition(std::int32_t v, const Point& p)
    {
        points[std::size_t(v)] = p;
        quality[std::size_t(v)] = map ? map(p) : p;
    }

    void refreshCentroids(const std::vector<std::int32_t>& list)
    {
        for (std::int32_t c : list)
            centroids[std::size_t(c)] = cellCentroid(cells[std::size_t(c)], quality);
    }

    // --- measures --------------------------------------------------------------------------

    double innerCosine(const FaceKey& key, const FaceCells& pair) const
    {
        return nonOrthogonalityCosine(key, quality, centroids[std::size_t(pair.first)],
                                      centroids[std::size_t(pair.second)]);
    }

    // orient3d(cell, list) > 0, from the sign alone.
    static bool positive(const Cell& cell, const std::vector<Point>& list)
    {
        return orientSign(list[std::size_t(cell[1])], list[std::size_t(cell[2])],
                          list[std::size_t(cell[3])], list[std::size_t(cell[0])]) > 0;
    }

    double qualityVolume(std::int32_t c) const { return orient3d(cells[std::size_t(c)], quality); }

    void addCellQuality(CellSetQuality& q, const Cell& cell) const
    {
        addCellSine(q, minDihedralSine(cell, quality));
        q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality));
    }

    static void addCellSine(CellSetQuality& q, double s)
    {
        q.minSine = std::min(q.minSine, s);
        if (s < kSine10Degrees) {
            const double l = std::log(std::max(s, 1e-15) / kSine10Degrees);
            q.penalty += l * l;
        }
    }

    void addFaceCosine(CellSetQuality& q, double c) const
    {
        q.minCosine = std::min(q.minCosine, c);
        if (c < cosLimit)
            ++q.facesAboveLimit;
        if (c < cosPenalty) {
            const double l = std::log(std::max(c, 1e-15) / cosPenalty);
            q.penalty += l * l;
        }
    }

    CellSetQuality evaluateCellSet(const std::vector<std::int32_t>& list,
                                   const std::vector<FaceKey>& faces,
                                   const std::vector<FaceCells>& pairs) const
    {
        CellSetQuality q = evaluateCells(list);
        addFaceQuality(q, faces, pairs);
        return q;
    }

    CellSetQuality evaluateCells(const std::vector<std::int32_t>& list) const
    {
        CellSetQuality q;
        for (std::int32_t c : list)
            addCellQuality(q, cells[std::size_t(c)]);
        return q;
    }

    // The faces' part of the summary; reads the cached centroids.
    void addFaceQuality(CellSetQuality& q, const std::vector<FaceKey>& faces,
                        const std::vector<FaceCells>& pairs) const
    {
        for (std::size_t i = 0; i < faces.size(); ++i)
            addFaceQuality(q, faces[i], pairs[i]);
    }

    void addFaceQuality(CellSetQuality& q, const FaceKey& key, const FaceCells& pair) const
    {
        const Point& first = centroids[std::size_t(pair.first)];
        if (pair.second < 0) {
            q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, nullptr));
            return;
        }
        const Point& second = centroids[std::size_t(pair.second)];
        q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, &second));
        addFaceCosine(q, nonOrthogonalityCosine(key, quality, first, second));
        if (sizing)
            q.maxVolumeRatio =
                std::max(q.maxVolumeRatio,
                         volumeRatio(qualityVolume(pair.first), qualityVolume(pair.second)));
    }

    // A trial position's cells, stopping at the first cell after which cellsMayPass or
    // mayBeatBest fails: the cells only lower the minimum sine, raise the largest quality measure
    // and add to the penalty, so the full set would fail it too. True when it may still pass.
    // A cell's sine alone often decides, so its quality measure is computed only after that.
    // Every cell must also keep its orientation in both point sets; each cell's is tested just
    // before its measures, so that a cell that already decides leaves the rest unread.
    bool trialCellsMayPass(const std::vector<std::int32_t>& list, CellSetQuality& q,
                           const CellSetQuality& o, const CellSetQuality& r) const
    {
        for (std::int32_t c : list) {
            const Cell& cell = cells[std::size_t(c)];
            if (!positive(cell, points) || !positive(cell, quality))
                return false;
            addCellSine(q, minDihedralSine(cell, quality));
            if (!sinesMayPass(q, o, r) || !mayBeatBest(q, r))
                return false;
            q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality));
            if (!cellsMayPass(q, o, r))
                return false;
        }
        return true;
    }

    // False when a summary measured in part (cells first, then faces) can no longer pass
    // betterQuality against `r`. The count above the limit and the largest volume ratio can only
    // rise, the minimum sine and cosine only fall and the penalty, a sum of squares, only grow.
    // So a part with more faces above the limit than `r` fails; where `r` has none, a part with
    // any fails, and so does one whose volume ratio (in grading mode) is already past the tie
    // band, or in it while the angle, or the angle and the penalty, already lose.
    bool mayBeatBest(const CellSetQuality& q, const CellSetQuality& r) const
    {
        if (r.facesAboveLimit > 0)
            return q.facesAboveLimit <= r.facesAboveLimit;
        if (q.facesAboveLimit > 0)
            return false;
        if (grading) {
            const double a = std::max(r.maxVolumeRatio, 8.0), b = std::max(q.maxVolumeRatio, 8.0);
            if (b > a * 1.0000000001)
                return false;
            if (a * 0.9999999999 > b)
                return true;
        }
        const bool cosines = parity == 1;
        const double x = cosines ? std::min(cosPenalty, q.minCosine)
                                 : std::min(kSine10Degrees, q.minSine);
        const double y = cosines ? std::min(cosPenalty, r.minCosine)
                                 : std::min(kSine10Degrees, r.minSine);
        if (x > y + 1e-12)
            return true;
        if (x < y - 1e-12)
            return false;
        return r.penalty - std::max(r.penalty, 1.0) * 1e-9 > q.penalty;
    }

    // The faces' part of a trial's summary, stopping at the first face after which one of the
    // tests of acceptableChange that faces can only worsen fails (the count above the limit, the
    // largest skewness and volume ratio, the smallest cosine) or mayBeatBest does. True when
    // every face has been measured.
    bool trialFacesMayPass(CellSetQuality& q, const CellSetQuality& o,
                           const CellSetQuality& r) const
    {
        const double skewnessCap = std::max(o.maxSkewness, 3.8) * 1.0000000001;
        const double ratioCap = std::max(o.maxVolumeRatio, 8.0) * 1.0000000001;
        const double cosineFloor = std::min(cosLimit, o.minCosine) * 0.99999999;
        for (std::size_t i = 0; i < star.faces.size(); ++i) {
            addStarFaceQuality(q, i);
            if (!(q.facesAboveLimit <= o.facesAboveLimit && q.maxSkewness <= skewnessCap &&
                  (!sizing || q.maxVolumeRatio <= ratioCap) && q.minCosine >= cosineFloor &&
                  mayBeatBest(q, r)))
                return false;
        }
        return true;
    }

    // False when the cells' part of a summary already decides that the whole summary fails
    // acceptableChange against `o` or betterQuality against `r`: the faces only lower the
    // minimum cosine, raise the counts and maxima and leave the cells' sine and quality as they
    // are, so none of the tests below can turn in the candidate's favour.
    bool cellsMayPass(const CellSetQuality& n, const CellSetQuality& o,
                      const CellSetQuality& r) const
    {
        return n.maxTetQuality <= std::max(o.maxTetQuality, 950.0) * 1.0000000001 &&
               sinesMayPass(n, o, r);
    }

    // The tests of cellsMayPass that read only the sines.
    bool sinesMayPass(const CellSetQuality& n, const CellSetQuality& o,
                      const CellSetQuality& r) const
    {
        if (!(n.minSine >= std::min(o.minSine, kSine5Degrees) * 0.99999999))
            return false;
        if (grading || parity == 1 || r.facesAboveLimit > 0)
            return true;
        return !(std::min(kSine10Degrees, n.minSine) < std::min(kSine10Degrees, r.minSine) - 1e-12);
    }

    bool acceptableChange(const CellSetQuality& n, const CellSetQuality& o) const
    {
        const bool improvesFaces =
            o.facesAboveLimit > 0 &&
            (n.facesAboveLimit < o.facesAboveLimit || n.minCosine > o.minCosine + 1e-8);
        return n.facesAboveLimit <= o.facesAboveLimit &&
               n.maxTetQuality <= std::max(o.maxTetQuality, 950.0) * 1.0000000001 &&
               n.maxSkewness <= std::max(o.maxSkewness, 3.8) * 1.0000000001 &&
               (!improvesFaces ||
                n.maxTetQuality <= std::max(o.maxTetQuality, 100.0) * 1.0000000001) &&
               (!sizing || n.maxVolumeRatio <= std::max(o.maxVolumeRatio, 8.0) * 1.0000000001) &&
               n.minSine >= std::min(o.minSine, kSine5Degrees) * 0.99999999 &&
               n.minCosine >= std::min(cosLimit, o.minCosine) * 0.99999999;
    }

    bool betterQuality(const CellSetQuality& n, const CellSetQuality& r) const
    {
        if (n.facesAboveLimit != r.facesAboveLimit)
            return n.facesAboveLimit < r.facesAboveLimit;
        if (grading) {
            const double a = std::max(r.maxVolumeRatio, 8.0), b = std::max(n.maxVolumeRatio, 8.0);
            if (a * 0.9999999999 > b)
                return true;
            if (b > a * 1.0000000001)
                return false;
        }
        double x, y;
        if (parity == 1 || r.facesAboveLimit > 0) {
            x = std::min(cosPenalty, n.minCosine);
            y = std::min(cosPenalty, r.minCosine);
        } else {
            x = std::min(kSine10Degrees, n.minSine);
            y = std::min(kSine10Degrees, r.minSine);
        }
        if (x > y + 1e-12)
            return true;
        if (x < y - 1e-12)
            return false;
        return r.penalty - std::max(r.penalty, 1.0) * 1e-9 > n.penalty;
    }

    bool isBadCell(std::int32_t c) const
    {
        const Cell& cell = cells[std::size_t(c)];
        if (minDihedralSine(cell, quality) < kSine10Degrees)
            return true;
        for (int k = 0; k < 4; ++k) {
            const FaceCells pair = pairAt(c, k);
            if (pair.second < 0)
                continue;
            if (innerCosine(sortedKey(tetFace(cell, k)), pair) < cosPenalty ||
                (grading && steepPair(pair)))
                return true;
        }
        return false;
    }

    // The grading test of a shared face: its cells' volumes differ by more than eight times.
    bool steepPair(const FaceCells& pair) const
    {
        return steepVolumes(qualityVolume(pair.first), qualityVolume(pair.second));
    }

    static bool steepVolumes(double a, double b)
    {
        return !(a > 0.0) || !(b > 0.0) || std::max(a, b) / std::min(a, b) > 8.0000000008;
    }

    // isBadCell, remembered until the cell or a face neighbour changes: a cell's verdict reads
    // the positions of its own vertices and the centroids and volumes of its face neighbours,
    // so a vertex move forgets the cells around the vertex and their neighbours, and a cavity
    // replacement the new cells and theirs. The passes ask for every cell twice a pass while
    // only a few change. The constructor gives every cell its verdict from one sweep over the
    // faces.
    bool badCell(std::int32_t c)
    {
        std::uint8_t& known = verdicts[std::size_t(c)];
        if (known == kUnknown)
            known = isBadCell(c) ? kBad : kGood;
        return known == kBad;
    }

    // Also marks the cached measures the change reaches: the cell's own sine and the face
    // records of the cell and its neighbours.
    void forgetVerdicts(std::int32_t c)
    {
        verdicts[std::size_t(c)] = kUnknown;
        stale[std::size_t(c)] = kSineStale | kFacesStale;
        const Cell& cell = cells[std::size_t(c)];
        if (cell[0] < 0)
            return;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
            if (d >= 0) {
                verdicts[std::size_t(d)] = kUnknown;
                stale[std::size_t(d)] |= kFacesStale;
            }
        }
    }

    // --- cached measures for the statistics ---------------------------------------------------
    // The statistics need every cell's sine and every shared face's cosine at the end of a call,
    // while a call changes only a few thousand cells: each cell keeps its sine, and the smallest
    // cosine and the counts over the shared faces it owns (those whose other cell has a larger
    // number), recomputed only where a change reached them.

    void addToRecord(std::int32_t owner, double cosine)
    {
        double& smallest = ownMinCosine[std::size_t(owner)];
        smallest = std::min(smallest, cosine);
        if (cosine < kCos70)
            ownCounts[std::size_t(owner)] += 1;
        if (cosine < cosLimit)
            ownCounts[std::size_t(owner)] += 16;
    }

    void refreshStaleMeasures()
    {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (stale[c] == 0 || cells[c][0] < 0)
                continue;
            const Cell& cell = cells[c];
            if (stale[c] & kSineStale)
                sines[c] = minDihedralSine(cell, quality);
            if (stale[c] & kFacesStale) {
                ownMinCosine[c] = 1.0;
                ownCounts[c] = 0;
                for (int k = 0; k < 4; ++k)
                    if (adjacent[4 * c + std::size_t(k)] > std::int32_t(c))
                        addToRecord(std::int32_t(c),
                                    innerCosine(sortedKey(tetFace(cell, k)),
                                                pairAt(std::int32_t(c), k)));
            }
            stale[c] = 0;
        }
    }

    double maxLogVolumeRatio(const std::vector<FaceCells>& pairs) const
    {
        double largest = 1.0;
        for (const FaceCells& pair : pairs) {
            if (pair.second < 0)
                continue;
            largest = std::max(largest,
                               volumeRatio(qualityVolume(pair.first), qualityVolume(pair.second)));
        }
        return std::log(largest);
    }

    // --- vertex phase ----------------------------------------------------------------------

    // The star of the vertex being moved, gathered once a move and kept in reused lists: the
    // distinct faces of its cells (sorted) with their cells, the other vertices of its cells
    // (sorted), and per face where its cells' volumes sit in `volumes`: the star's own cells
    // first, in the order of the vertex's cell list, then one entry a face for the cell outside.
    // The sines and cosines are those of the start position, one a cell and one a face.
    struct Star {
        std::vector<FaceKey> faces;
        std::vector<FaceCells> pairs;
        std::vector<std::array<std::int32_t, 2>> slots;
        std::vector<double> volumes;
        std::vector<std::int32_t> neighbours;
        std::vector<std::pair<std::int32_t, std::int32_t>> order;  // (cell, position), sorted
        std::vector<double> sines;
        std::vector<double> cosines;
    };

    void gatherStar(std::int32_t v)
    {
        const std::vector<std::int32_t>& around = vertexCells[std::size_t(v)];
        facesOf(around, star.faces, star.pairs);
        star.neighbours.clear();
        star.order.clear();
        for (std::size_t i = 0; i < around.size(); ++i) {
            const std::int32_t c = around[i];
            star.order.emplace_back(c, std::int32_t(i));
            for (std::int32_t u : cells[std::size_t(c)])
                if (u != v)
                    star.neighbours.push_back(u);
        }
        std::sort(star.neighbours.begin(), star.neighbours.end());
        star.neighbours.erase(std::unique(star.neighbours.begin(), star.neighbours.end()),
                              star.neighbours.end());
        if (!sizing)
            return;
        std::sort(star.order.begin(), star.order.end());
        star.volumes.assign(around.size(), 0.0);
        star.slots.resize(star.faces.size());
        auto slotOf = [&](std::int32_t c) {
            const auto it = std::lower_bound(star.order.begin(), star.order.end(),
                                             std::pair<std::int32_t, std::int32_t>(c, -1));
            if (it != star.order.end() && it->first == c)
                return it->second;
            star.volumes.push_back(qualityVolume(c));
            return std::int32_t(star.volumes.size() - 1);
        };
        for (std::size_t i = 0; i < star.faces.size(); ++i) {
            const FaceCells& pair = star.pairs[i];
            if (pair.second >= 0)
                star.slots[i] = {slotOf(pair.first), slotOf(pair.second)};
        }
        refreshStarVolumes(around);
    }

    // The volumes of the star's own cells at the vertex's present position.
    void refreshStarVolumes(const std::vector<std::int32_t>& around)
    {
        if (sizing)
            for (std::size_t i = 0; i < around.size(); ++i)
                star.volumes[i] = qualityVolume(around[i]);
    }

    // The summary of the star at the start position, as evaluateCellSet gives it; keeps the
    // sines and cosines for the choice of the worst cell and face. A cell's sine comes from the
    // cached list unless a change has reached it since, and is cached when measured here.
    CellSetQuality evaluateStart(const std::vector<std::int32_t>& around)
    {
        CellSetQuality q;
        star.sines.clear();
        for (std::int32_t c : around) {
            const Cell& cell = cells[std::size_t(c)];
            std::uint8_t& flags = stale[std::size_t(c)];
            if (flags & kSineStale) {
                sines[std::size_t(c)] = minDihedralSine(cell, quality);
                flags &= std::uint8_t(~kSineStale);
            }
            star.sines.push_back(sines[std::size_t(c)]);
            addCellSine(q, star.sines.back());
            q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality));
        }
        star.cosines.assign(star.faces.size(), 1.0);
        for (std::size_t i = 0; i < star.faces.size(); ++i)
            addStarFaceQuality(q, i, &star.cosines[i]);
        return q;
    }

    // addFaceQuality for face i of the star, with the volumes from the star's list; the cosine
    // of a shared face also goes to `cosine` when given.
    void addStarFaceQuality(CellSetQuality& q, std::size_t i, double* cosine = nullptr) const
    {
        const FaceKey& key = star.faces[i];
        const FaceCells& pair = star.pairs[i];
        const Point& first = centroids[std::size_t(pair.first)];
        if (pair.second < 0) {
            q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, nullptr));
            return;
        }
        const Point& second = centroids[std::size_t(pair.second)];
        q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, &second));
        const double c = nonOrthogonalityCosine(key, quality, first, second);
        if (cosine)
            *cosine = c;
        addFaceCosine(q, c);
        if (sizing) {
            const auto& slot = star.slots[i];
            q.maxVolumeRatio =
                std::max(q.maxVolumeRatio, volumeRatio(star.volumes[std::size_t(slot[0])],
                                                       star.volumes[std::size_t(slot[1])]));
        }
    }

    void moveVertex(std::int32_t v)
    {
        // Moving the vertex changes no connectivity: its cells and their faces stay put.
        const std::vector<std::int32_t>& around = vertexCells[std::size_t(v)];
        const std::vector<FaceKey>& faces = star.faces;
        const std::vector<FaceCells>& pairs = star.pairs;
        gatherStar(v);
        const std::vector<std::int32_t>& neighbours = star.neighbours;

        const Point p = points[std::size_t(v)];
        const CellSetQuality start = evaluateStart(around);
        CellSetQuality best = start;
        Point bestPosition = p;
        double bestSpacing = sizing ? spacingAt(v) : 0.0;

        std::int32_t worstCell = around.front();
        double worstSine = kInfinity;
        for (std::size_t i = 0; i < around.size(); ++i)
            if (star.sines[i] < worstSine) {
                worstSine = star.sines[i];
                worstCell = around[i];
            }
        Point mean{0, 0, 0};
        double distance = 0;
        for (std::int32_t u : neighbours) {
            mean = geometry::add(mean, points[std::size_t(u)]);
            distance += geometry::magnitude(geometry::subtract(points[std::size_t(u)], p));
        }
        mean = geometry::scale(mean, 1.0 / double(neighbours.size()));
        const double step = 0.2 * (distance / double(neighbours.size()));
        if (!(step > 0.0))
            return;
        double maxRatio0 = 2.0;
        if (sizing)
            for (std::int32_t u : neighbours)
                maxRatio0 = std::max(maxRatio0, edgeSpacingRatio(p, points[std::size_t(u)],
                                                                 spacingAt(v), spacingAt(u),
                                                                 sizing));

        const double h = 1e-4 * step;
        // Central differences of f around p, one component per axis; p is restored after.
        auto gradient = [&](const auto& f) {
            double g[3];
            for (int i = 0; i < 3; ++i) {
                Point plus = p, minus = p;
                (&plus.x)[i] += h;
                (&minus.x)[i] -= h;
                setVertexPosition(v, plus);
                const double fp = f();
                setVertexPosition(v, minus);
                const double fm = f();
                g[i] = fp - fm;
            }
            setVertexPosition(v, p);
            return Point{g[0], g[1], g[2]};
        };
        std::vector<Point> candidates{geometry::subtract(mean, p)};
        const Point ascent =
            gradient([&] { return minDihedralSine(cells[std::size_t(worstCell)], quality); });
        if (geometry::magnitude(ascent) > 0.0)
            candidates.push_back(scaledTo(ascent, step));
        if (grading && start.maxVolumeRatio > 8.0) {
            const Point descent =
                geometry::scale(gradient([&] { return maxLogVolumeRatio(pairs); }), -1.0);
            const double length = geometry::magnitude(descent);
            if (length > 0.0 && std::isfinite(length))
                candidates.push_back(scaledTo(descent, step));
        }
        {
            std::size_t worstFace = faces.size();
            double worstCosine = kInfinity;
            for (std::size_t i = 0; i < faces.size(); ++i) {
                if (pairs[i].second < 0)
                    continue;
                const double c = star.cosines[i];
                if (c < worstCosine) {
                    worstCosine = c;
                    worstFace = i;
                }
            }
            if (worstFace < faces.size() && worstCosine < cosPenalty) {
                const FaceCells pair = pairs[worstFace];
                const FaceKey key = faces[worstFace];
                const Point faceAscent = gradient([&] {
                    const Point a = cellCentroid(cells[std::size_t(pair.first)], quality);
                    const Point b = cellCentroid(cells[std::size_t(pair.second)], quality);
                    return nonOrthogonalityCosine(key, quality, a, b);
                });
                if (geometry::magnitude(faceAscent) > 0.0)
                    candidates.push_back(scaledTo(faceAscent, step));
            }
        }
        for (const Point axis : {Point{step, 0, 0}, Point{-step, 0, 0}, Point{0, step, 0},
                                 Point{0, -step, 0}, Point{0, 0, step}, Point{0, 0, -step}})
            candidates.push_back(axis);

        std::vector<double> saved;
        for (std::int32_t c : around)
            saved.push_back(orient3d(cells[std::size_t(c)], points));
        std::vector<double> factors{1.0, 0.5, 0.25, 0.125, 0.03125};
        if (grading && start.maxVolumeRatio > 8.0)
            for (double f = 1.0 / 64; f >= 1.0 / 65536; f /= 4)
                factors.push_back(f);

        const bool onBoundary = boundary[std::size_t(v)] != 0;
        for (Point d : candidates) {
            removeAlong(d, directions[std::size_t(v)]);
            const double length = geometry::magnitude(d);
            if (length == 0.0)
                continue;
            if (length > step)
                d = scaledTo(d, step);
            setVertexPosition(v, geometry::add(p, d));
            double t = 1.0;
            for (std::size_t i = 0; i < around.size(); ++i) {
                const double now = orient3d(cells[std::size_t(around[i])], points);
                if (now < 0.02 * saved[i])
                    t = std::min(t, 0.9 * (saved[i] - 0.02 * saved[i]) / (saved[i] - now));
            }
            if (!(t > 1e-12))
                continue;
            for (double f : factors) {
                const Point trial = geometry::add(p, geometry::scale(d, t * f));
                setVertexPosition(v, trial);
                CellSetQuality n;
                if (!trialCellsMayPass(around, n, start, best))
                    continue;
                refreshCentroids(around);
                refreshStarVolumes(around);
                if (!trialFacesMayPass(n, start, best) || !acceptableChange(n, start) ||
                    !betterQuality(n, best))
                    continue;
                double s = 0.0;
                if (sizing) {
                    s = sizing(trial);
                    bool tooLong = false;
                    for (std::int32_t u : neighbours)
                        if (edgeSpacingRatio(trial, points[std::size_t(u)], s,
                                             spacingAt(u),
                                             sizing) > maxRatio0 * 1.0000000001) {
                            tooLong = true;
                            break;
                        }
                    if (tooLong)
                        continue;
                }
                if (onBoundary && !boundaryFacesKept(faces, pairs))
                    continue;
                best = n;
                bestPosition = trial;
                bestSpacing = s;
            }
        }
        setVertexPosition(v, bestPosition);
        if (sizing)
            spacing[std::size_t(v)] = bestSpacing;
        refreshCentroids(around);
        if (bestPosition.x != p.x || bestPosition.y != p.y || bestPosition.z != p.z) {
            for (const std::int32_t c : around)
                forgetVerdicts(c);
            ++moves;
            facesAbove += best.facesAboveLimit - start.facesAboveLimit;
        }
    }

    bool boundaryFacesKept(const std::vector<FaceKey>& faces,
                           const std::vector<FaceCells>& pairs) const
    {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const FaceKey& key = faces[i];
            const FaceCells& pair = pairs[i];
            if (pair.second >= 0)
                continue;
            const Cell& cell = cells[std::size_t(pair.first)];
            for (int k = 0; k < 4; ++k) {
                const auto f = tetFace(cell, k);
                if (sameKey(sortedKey(f), key)) {
                    if (!facePredicate(f))
                        return false;
                    break;
                }
            }
        }
        return true;
    }

    // --- cell phase ------------------------------------------------------------------------

    void cellPhase()
    {
        tried.clear();
        const std::size_t n = cells.size();
        for (std::size_t c = 0; c < n; ++c) {
            if ((c & 127) == 0)
                poll();
            if (cells[c][0] < 0 || !badCell(std::int32_t(c)))
                continue;
            if (!flipFaces(std::int32_t(c)))
                removeEdges(std::int32_t(c));
        }
    }

    bool flipFaces(std::int32_t c)
    {
        for (int i = 0; i < 4; ++i) {
            const Cell cell = cells[std::size_t(c)];
            const FaceKey key = sortedKey(tetFace(cell, i));
            const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(i)];
            if (d < 0)
                continue;
            const std::int32_t a = cell[std::size_t(i)];
            std::int32_t b = -1;
            for (std::int32_t u : cells[std::size_t(d)])
                if (u != key[0] && u != key[1] && u != key[2])
                    b = u;
            if (a == b)
                continue;
            const auto& list = vertexCells[std::size_t(a)];
            if (std::any_of(list.begin(), list.end(),
                            [&](std::int32_t o) { return holds(cells[std::size_t(o)], b); }))
                continue;
            if (replaceCavity({c, d}, {Cell{a, b, key[0], key[1]}, Cell{a, b, key[1], key[2]},
                                       Cell{a, b, key[2], key[0]}}))
                return true;
        }
        return false;
    }

    double ringTriangleValue(int i, int k, int j, std::vector<Cell>* out) const
    {
        const std::int32_t a = ring[std::size_t(i)], d = ring[std::size_t(k)],
                           b = ring[std::size_t(j)];
        Cell made[2];
        for (int e = 0; e < 2; ++e) {
            const std::int32_t apex = e == 0 ? edgeU : edgeW;
            const int s = orientSign(points[std::size_t(a)], points[std::size_t(d)],
                                     points[std::size_t(b)], points[std::size_t(apex)]);
            if (s == 0)
                return -1.0;
            made[e] = s < 0 ? Cell{apex, d, a, b} : Cell{apex, a, d, b};
            if (!(orient3d(made[e], quality) > 0.0))
                return -1.0;
        }
        const double sine =
            std::min(minDihedralSine(made[0], quality), minDihedralSine(made[1], quality));
        const double cosine = nonOrthogonalityCosine(
            {a, d, b}, quality, cellCentroid(made[1], quality), cellCentroid(made[0], quality));
        if (out) {
            out->push_back(made[0]);
            out->push_back(made[1]);
        }
        if (parity == 1)
            return std::min(sine / kSine5Degrees, cosine / cosPenalty);
        return std::min(cosine / cosLimit, sine / kSine10Degrees);
    }

    void emitRingCells(int a, int b, std::vector<Cell>& out) const
    {
        while (a + 1 < b) {
            const int k = apex[std::size_t(a * ringSize + b)];
            ringTriangleValue(a, k, b, &out);
            emitRingCells(a, k, out);
            a = k;
        }
    }

    bool removeEdges(std::int32_t c)
    {
        static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        for (const auto& pairIndex : kPairs) {
            if (cells[std::size_t(c)][0] < 0)
                return false;
            const Cell cell = cells[std::size_t(c)];
            const std::int32_t u = cell[std::size_t(pairIndex[0])];
            const std::int32_t w = cell[std::size_t(pairIndex[1])];
            const std::uint64_t key = (std::uint64_t(std::uint32_t(std::min(u, w))) << 32) |
                                      std::uint32_t(std::max(u, w));
            if (!tried.insert(key).second)
                continue;
            std::vector<std::int32_t> around;
            for (std::int32_t o : vertexCells[std::size_t(u)])
                if (holds(cells[std::size_t(o)], w))
                    around.push_back(o);
            if (around.size() < 3 || around.size() > 8)
                continue;
            if (!walkRing(u, w, around))
                continue;
            edgeU = u;
            edgeW = w;
            const int n = ringSize;
            best.assign(std::size_t(n * n), -1.0);
            apex.assign(std::size_t(n * n), -1);
            for (int i = 0; i + 1 < n; ++i)
                best[std::size_t(i * n + i + 1)] = 1e100;
            for (int g = 2; g < n; ++g)
                for (int j = g; j < n; ++j) {
                    const int i = j - g;
                    for (int k = i + 1; k < j; ++k) {
                        const double value =
                            std::min({best[std::size_t(i * n + k)], best[std::size_t(k * n + j)],
                                      ringTriangleValue(i, k, j, nullptr)});
                        if (value > best[std::size_t(i * n + j)]) {
                            best[std::size_t(i * n + j)] = value;
                            apex[std::size_t(i * n + j)] = k;
                        }
                    }
                }
            const int top = apex[std::size_t(n - 1)];
            if (top < 0)
                continue;
            std::vector<Cell> fresh;
            ringTriangleValue(0, top, n - 1, &fresh);
            emitRingCells(0, top, fresh);
            emitRingCells(top, n - 1, fresh);
            if (replaceCavity(around, fresh))
                return true;
        }
        return false;
    }

    bool walkRing(std::int32_t u, std::int32_t w, const std::vector<std::int32_t>& around)
    {
        if (!edgeRing(cells, u, w, around, ringNeighbours, ring))
            return false;
        ringSize = int(ring.size());
        return true;
    }

    bool replaceCavity(std::vector<std::int32_t> old, std::vector<Cell> fresh)
    {
        if (old.empty() || fresh.size() + cells.size() > 536870911ULL)
            return false;
        std::sort(old.begin(), old.end());
        auto isOld = [&](std::int32_t c) {
            return std::binary_search(old.begin(), old.end(), c);
        };
        std::vector<FaceKey> oldFaces;
        std::vector<FaceCells> oldPairs;
        facesOf(old, oldFaces, oldPairs);
        const CellSetQuality before = evaluateCellSet(old, oldFaces, oldPairs);

        struct Use {
            int count = 0;
            int sum = 0;
        };
        std::map<FaceKey, Use> oldBoundary;
        double oldVolume = 0.0;
        for (std::int32_t c : old) {
            const Cell& cell = cells[std::size_t(c)];
            oldVolume += orient3d(cell, points);
            for (int k = 0; k < 4; ++k) {
                const auto f = tetFace(cell, k);
                Use& use = oldBoundary[sortedKey(f)];
                ++use.count;
                use.sum += tripleParity(f[0], f[1], f[2]);
            }
        }
        for (auto it = oldBoundary.begin(); it != oldBoundary.end();) {
            if (it->second.count == 1) {
                ++it;
                continue;
            }
            if (it->second.count != 2 || it->second.sum != 0)
                return false;
            it = oldBoundary.erase(it);
        }

        CellSetQuality after;
        struct NewFace {
            std::int32_t first = -1;
            std::int32_t second = -1;
            int sum = 0;
        };
        std::map<FaceKey, NewFace> newFaces;
        std::vector<Point> freshCentroids;
        std::vector<double> freshVolumes;
        double newVolume = 0.0;
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            Cell positive;
            if (!positiveCell(fresh[j], points, positive))
                return false;
            fresh[j] = positive;
            const double meshVolume = orient3d(positive, points);
            const double qualityVolumeOf = orient3d(positive, quality);
            if (!(meshVolume > 0.0) || !(qualityVolumeOf > 0.0))
                return false;
            freshCentroids.push_back(cellCentroid(positive, quality));
            freshVolumes.push_back(qualityVolumeOf);
            addCellQuality(after, positive);
            for (int k = 0; k < 4; ++k) {
                const auto f = tetFace(positive, k);
                NewFace& face = newFaces[sortedKey(f)];
                if (face.first < 0)
                    face.first = std::int32_t(j);
                else if (face.second < 0)
                    face.second = std::int32_t(j);
                else
                    return false;
                face.sum += tripleParity(f[0], f[1], f[2]);
            }
            newVolume += meshVolume;
        }
        if (!(oldVolume > 0.0) || std::fabs(newVolume - oldVolume) > oldVolume * 1e-10)
            return false;

        std::size_t matched = 0;
        for (const auto& [key, face] : newFaces) {
            const Point& first = freshCentroids[std::size_t(face.first)];
            const auto boundaryIt = oldBoundary.find(key);
            if (boundaryIt == oldBoundary.end()) {
                if (face.second < 0 || face.sum != 0)
                    return false;
                // A face of the mesh outside the cavity already joins these three vertices.
                std::int32_t holders[3];
                const int n = otherCellsOnFace(key, -1, holders, 3);
                for (int h = 0; h < std::min(n, 3); ++h)
                    if (!isOld(holders[h]))
                        return false;
                const Point& second = freshCentroids[std::size_t(face.second)];
                after.maxSkewness =
                    std::max(after.maxSkewness, faceSkewness(key, quality, first, &second));
                addFaceCosine(after, nonOrthogonalityCosine(key, quality, first, second));
                if (sizing)
                    after.maxVolumeRatio = std::max(
                        after.maxVolumeRatio, volumeRatio(freshVolumes[std::size_t(face.first)],
                                                          freshVolumes[std::size_t(face.second)]));
                continue;
            }
            if (face.second >= 0 || face.sum != boundaryIt->second.sum)
                return false;
            ++matched;
            const FaceCells& pair = oldPairs[std::size_t(
                std::lower_bound(oldFaces.begin(), oldFaces.end(), key) - oldFaces.begin())];
            std::int32_t outside = -1;
            if (!isOld(pair.first))
                outside = pair.first;
            else if (pair.second >= 0 && !isOld(pair.second))
                outside = pair.second;
            if (outside < 0) {
                after.maxSkewness =
                    std::max(after.maxSkewness, faceSkewness(key, quality, first, nullptr));
                continue;
            }
            const Point& second = centroids[std::size_t(outside)];
            after.maxSkewness =
                std::max(after.maxSkewness, faceSkewness(key, quality, first, &second));
            addFaceCosine(after, nonOrthogonalityCosine(key, quality, first, second));
            if (sizing)
                after.maxVolumeRatio = std::max(
                    after.maxVolumeRatio,
                    volumeRatio(freshVolumes[std::size_t(face.first)], qualityVolume(outside)));
        }
        if (matched != oldBoundary.size() || !acceptableChange(after, before) ||
            !betterQuality(after, before))
            return false;
        if (sizing) {
            std::vector<Cell> oldCells;
            for (std::int32_t c : old) {
                oldCells.push_back(cells[std::size_t(c)]);
                for (const std::int32_t u : cells[std::size_t(c)])
                    spacingAt(u);  // the fresh cells join the same vertices
            }
            const double oldRatio = maxSpacingRatio(oldCells, points, spacing, sizing, {});
            if (maxSpacingRatio(fresh, points, spacing, sizing, {}) >
                std::max(oldRatio, 2.0) * 1.0000000001)
                return false;
        }

        for (std::int32_t c : old) {
            removeCellAdjacency(c);
            cells[std::size_t(c)] = {-1, -1, -1, -1};
            verdicts[std::size_t(c)] = kUnknown;
        }
        while (old.size() < fresh.size()) {
            old.push_back(std::int32_t(cells.size()));
            cells.push_back({-1, -1, -1, -1});
            centroids.push_back({0, 0, 0});
            verdicts.push_back(kUnknown);
            adjacent.insert(adjacent.end(), 4, -1);
            firstOnFace.push_back(0);
            sines.push_back(0.0);
            ownMinCosine.push_back(1.0);
            ownCounts.push_back(0);
            stale.push_back(0);
        }
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            cells[std::size_t(old[j])] = fresh[j];
            centroids[std::size_t(old[j])] = freshCentroids[j];
            addCellAdjacency(old[j]);
        }
        for (std::size_t j = 0; j < fresh.size(); ++j)
            forgetVerdicts(old[j]);
        facesAbove += after.facesAboveLimit - before.facesAboveLimit;
        ++flips;
        return true;
    }

    // --- statistics ------------------------------------------------------------------------

    SliverStats statistics()
    {
        refreshStaleMeasures();
        SliverStats stats;
        stats.vertexMoves = moves;
        stats.angleFlips = flips;
        double smallestSine = 1.0, smallestCosine = 1.0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c][0] < 0)
                continue;
            const double s = sines[c];
            smallestSine = std::min(smallestSine, s);
            if (s < kSine10Degrees)
                ++stats.cellsBelow10Degrees;
            smallestCosine = std::min(smallestCosine, ownMinCosine[c]);
            stats.facesAbove70Degrees += ownCounts[c] & 15;
            stats.facesAboveLimit += ownCounts[c] >> 4;
        }
        compact();
        stats.minDihedralDegrees = std::asin(std::clamp(smallestSine, 0.0, 1.0)) * kDegrees;
        stats.maxNonOrthogonalityDegrees =
            std::acos(std::clamp(smallestCosine, 0.0, 1.0)) * kDegrees;
        if (log) {
            std::ostringstream line;
            line << std::setprecision(10) << "Sliver optimization: minimum dihedral/supplement "
                 << stats.minDihedralDegrees << " degrees; maximum non-orthogonality "
                 << stats.maxNonOrthogonalityDegrees << " degrees; " << stats.cellsBelow10Degrees
                 << " cells below 10 degrees; " << stats.facesAbove70Degrees
                 << " faces above 70 degrees, " << stats.facesAboveLimit << " above the requested "
                 << limit << " degrees.";
            log(line.str());
        }
        return stats;
    }

    // Drops the dead cells from the list; with a memory, also from the sines and links, which go
    // there with the measured points and a copy of the list.
    void compact()
    {
        if (memory) {
            std::vector<std::int32_t> index(cells.size(), -1);
            std::int32_t live = 0;
            for (std::size_t c = 0; c < cells.size(); ++c)
                if (cells[c][0] >= 0)
                    index[c] = live++;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (index[c] < 0)
                    continue;
                const std::size_t to = std::size_t(index[c]);
                sines[to] = sines[c];
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::int32_t d = adjacent[4 * c + k];
                    adjacent[4 * to + k] = d < 0 ? -1 : index[std::size_t(d)];
                }
            }
            sines.resize(std::size_t(live));
            adjacent.resize(4 * std::size_t(live));
            memory->sines = std::move(sines);
            memory->adjacent = std::move(adjacent);
            memory->quality.assign(quality.begin(), quality.end());
        }
        std::erase_if(cells, [](const Cell& c) { return c[0] < 0; });
        if (memory)
            memory->cells.assign(cells.begin(), cells.end());
    }

    std::vector<Cell>& cells;
    std::vector<Point>& points;
    const std::function<void()>& cancel;
    const LogFunction& log;
    const PointMap& map;
    const BoundaryFaceCheck& facePredicate;
    const SizingFunction& sizing;
    const double limit;
    const bool grading;  // grading mode with a sizing function
    const bool gradingRequested;
    const bool hasNormals;
    SliverMemory* const memory;
    double cosLimit = 0.0;
    double cosPenalty = 0.0;

    std::vector<Point> quality;
    std::vector<double> spacing;
    std::vector<std::vector<std::int32_t>> vertexCells;
    LargeVector<std::int32_t> adjacent;     // four a cell: the cell across each face, or -1
    std::vector<std::uint8_t> firstOnFace;  // bit k: the cell is the first of its face k
    LargeVector<Point> centroids;
    static constexpr std::uint8_t kUnknown = 0, kGood = 1, kBad = 2;
    std::vector<std::uint8_t> verdicts;  // badCell's memory, one per cell
    static constexpr std::uint8_t kSineStale = 1, kFacesStale = 2;
    LargeVector<double> sines;
    LargeVector<double> ownMinCosine;
    std::vector<std::uint8_t> ownCounts;  // faces above 70 degrees, plus 16 per face above the limit
    std::vector<std::uint8_t> stale;
    std::vector<char> boundary, fixed, marked;
    std::vector<std::vector<Point>> directions;
    std::int64_t facesAbove = 0;
    double bestMinCosine = 1.0;
    std::uint64_t moves = 0;
    std::uint64_t flips = 0;
    int parity = 0;

    Star star;
    std::vector<std::pair<FaceKey, FaceCells>> faceScratch;
    std::vector<std::pair<std::uint64_t, FaceCells>> packedFaceScratch;

    std::unordered_set<std::uint64_t> tried;
    std::vector<std::int32_t> ring;
    int ringSize = 0;
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> ringNeighbours;
    std::int32_t edgeU = -1, edgeW = -1;
    std::vector<double> best;
    std::vector<int> apex;
};

}  // namespace

SliverStats perturbSlivers(std::vector<Cell>& cells, std::vector<Point>& points,
                           const std::function<void()>& cancel, const LogFunction& log,
                           const PointMap& map, std::int32_t passes, std::size_t fixedCount,
                           const ConstraintNormals& normals, const BoundaryFaceCheck& facePredicate,
                           const SizingFunction& sizing, double faceAngleLimit, bool gradingMode,
                           SliverMemory* memory)
{
    const SliverStats stats = SliverOptimizer(cells, points, cancel, log, map, fixedCount, normals,
                                              facePredicate, sizing, faceAngleLimit, gradingMode,
                                              memory)
                                  .run(passes);
    releaseFreedMemory();
    return stats;
}

}  // namespace vrix::meshing
