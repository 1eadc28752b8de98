// The cell phase of the sliver optimiser: bad cells that remain are replaced by 2-3 flips and
// edge removals when the replacement is strictly better.

#include "meshing/native/sliveroptimizer.h"

#include "meshing/native/quality.h"
#include "meshing/native/sliverflips.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace vrix::meshing::sliver {

// Visits the cells without a good verdict in index order and, for a bad one, tries the flips
// across its faces first and the removal of its edges only if none went through. Both only
// propose: they hand replaceCavity the cells to take out and the cells to put in, and it either
// commits the exchange or refuses and leaves the cells as they were. Edge removal passes its state
// through members: walkRing sets ring and ringSize, removeEdges then sets edgeU and edgeW and
// fills apex, and ringTriangleValue and emitRingCells read them, so that order must hold.
void SliverOptimizer::cellPhase()
{
    tried.clear();
    // Fixed before the walk: cells that replaceCavity appends get indices from n on and are not
    // visited in this phase.
    const std::size_t n = cells.size();
    std::size_t polled = 0;
    // The cells to judge lie far apart: two cursors run ahead through the cells without a good
    // verdict, the farther fetching their records, the nearer what those point to. A replacement
    // that settles or unsettles cells the cursors have passed costs only a fetch.
    std::size_t near = nextUnsettled(0, n), far = near;
    // Leaves far up to 2 * kCellsAhead unsettled cells ahead of the walk and near half as far, so
    // that a cell's records are asked for well before stage 0 reads them.
    for (std::size_t j = 0; j < 2 * kCellsAhead && far < n; ++j) {
        prefetchCell(far, 1);
        if (j < kCellsAhead) {
            prefetchCell(far, 0);
            near = nextUnsettled(near + 1, n);
        }
        far = nextUnsettled(far + 1, n);
    }
    for (std::size_t c = nextUnsettled(0, n); c < n; c = nextUnsettled(c + 1, n)) {
        if (c >= polled) {
            poll();
            // Rounds up to the next multiple of 128, so a poll comes at most once per block of 128
            // indices however many cells are skipped: c = 5 gives 128, c = 300 gives 384.
            polled = (c | 127) + 1;
        }
        // The walk can catch up with a cursor when cells in between change verdict; the cursor is
        // then put ahead again, and far is kept beyond near.
        if (near <= c)
            near = nextUnsettled(c + 1, n);
        if (far <= near)
            far = nextUnsettled(near + 1, n);
        if (near < n) {
            prefetchCell(near, 0);
            near = nextUnsettled(near + 1, n);
        }
        if (far < n) {
            prefetchCell(far, 1);
            far = nextUnsettled(far + 1, n);
        }
        // A replacement earlier in the walk may have emptied this slot, which a negative first
        // vertex marks; badCell must not be asked about it.
        if (cells[c][0] < 0 || !badCell(std::int32_t(c)))
            continue;
        if (!flipFaces(std::int32_t(c)))
            removeEdges(std::int32_t(c));
    }
}

// What isBadCell reads of cell c, in two stages issued some cells apart: stage 1 its records,
// stage 0 its vertices' positions and the records of the cells across its faces, found through
// the links stage 1 fetched. Changes nothing.
void SliverOptimizer::prefetchCell(std::size_t c, int stage) const
{
    auto ask = [](const void* p) { __builtin_prefetch(p, 0, 2); };
    if (stage == 1) {
        ask(&cells[c]);
        ask(&adjacent[4 * c]);
        ask(&cosines[4 * c]);
        ask(&centroids[c]);
        ask(&sines[c]);
        ask(&stale[c]);
        ask(&firstOnFace[c]);
        return;
    }
    // An emptied slot holds -1 for its vertices, which would index outside the position array
    // below.
    if (cells[c][0] < 0)
        return;
    for (const std::int32_t u : cells[c])
        ask(&quality[std::size_t(u)]);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::int32_t d = adjacent[4 * c + k];
        if (d < 0)
            continue;
        ask(&adjacent[4 * std::size_t(d)]);
        ask(&cosines[4 * std::size_t(d)]);
        ask(&centroids[std::size_t(d)]);
    }
}

// Tries to replace c and the neighbour d across a face by three cells around the new edge from a
// to b, the two vertices off that face. The vertex order of the three cells does not matter here,
// since replaceCavity orients them. Returns true at the first exchange that is accepted, after
// which c's slot holds another cell.
bool SliverOptimizer::flipFaces(std::int32_t c)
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
        // Both cells have the same four vertices, so there is no edge to draw between them.
        if (a == b)
            continue;
        // The flip creates the edge a-b. If some cell around a already holds b, the mesh has that
        // edge elsewhere, and a second fan of cells around it is not wanted.
        const auto list = vertexCells[std::size_t(a)];
        if (std::any_of(list.begin(), list.end(),
                        [&](std::int32_t o) { return holds(cells[std::size_t(o)], b); }))
            continue;
        if (replaceCavity({c, d}, {Cell{a, b, key[0], key[1]}, Cell{a, b, key[1], key[2]},
                                   Cell{a, b, key[2], key[0]}}))
            return true;
    }
    return false;
}

// Scores the triangle of ring vertices i, k, j by the two cells it forms with the edge's ends, and
// appends these to out if given. The score is the worse of smallest dihedral sine and cosine
// across the shared triangle, each divided by its limit, so 1 means just at the limit: a sine at
// twice its limit with a cosine at half of its own gives 0.5. Flat or inverted cells give -1 and
// append nothing.
double SliverOptimizer::ringTriangleValue(int i, int k, int j, std::vector<Cell>* out) const
{
    const std::int32_t a = ring[std::size_t(i)], d = ring[std::size_t(k)], b = ring[std::size_t(j)];
    Cell made[2];
    for (int e = 0; e < 2; ++e) {
        const std::int32_t apex = e == 0 ? edgeU : edgeW;
        const int s = orientSign(points[std::size_t(a)], points[std::size_t(d)],
                                 points[std::size_t(b)], points[std::size_t(apex)]);
        if (s == 0)
            return -1.0;
        // The vertex order comes from the sign at the mesh positions; the volume test that follows
        // uses the quality positions, where the same cell may still be inverted.
        made[e] = s < 0 ? Cell{apex, d, a, b} : Cell{apex, a, d, b};
        if (!(orient3d(made[e], quality) > 0.0))
            return -1.0;
    }
    const double sine =
        std::min(minDihedralSine(made[0], quality), minDihedralSine(made[1], quality));
    const double cosine = nonOrthogonalityCosine({a, d, b}, quality, cellCentroid(made[1], quality),
                                                 cellCentroid(made[0], quality));
    if (out) {
        out->push_back(made[0]);
        out->push_back(made[1]);
    }
    if (parity == 1)
        return std::min(sine / kSine5Degrees, cosine / cosPenalty);
    return std::min(cosine / cosLimit, sine / kSine10Degrees);
}

// Appends the cells for the ring section from a to b by following the choices in apex: the
// triangle at k, then the left part by recursion and the right part by the loop. Sections of two
// adjacent vertices hold no triangle and end it. Needs apex filled for the section, which holds
// for the parts of any section that has an apex itself.
void SliverOptimizer::emitRingCells(int a, int b, std::vector<Cell>& out) const
{
    while (a + 1 < b) {
        const int k = apex[std::size_t(a * ringSize + b)];
        ringTriangleValue(a, k, b, &out);
        emitRingCells(a, k, out);
        a = k;
    }
}

// Replaces the cells around one of c's edges by two cells for each triangle of a triangulation of
// the ring around it. The triangulation is the one whose worst triangle scores highest, found by
// dynamic programming over ring sections. A ring of n vertices gives n - 2 triangles, so 3 cells
// become 2, and 5 become 6.
bool SliverOptimizer::removeEdges(std::int32_t c)
{
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& pairIndex : kPairs) {
        if (cells[std::size_t(c)][0] < 0)
            return false;
        const Cell cell = cells[std::size_t(c)];
        const std::int32_t u = cell[std::size_t(pairIndex[0])];
        const std::int32_t w = cell[std::size_t(pairIndex[1])];
        const std::uint64_t key =
            (std::uint64_t(std::uint32_t(std::min(u, w))) << 32) | std::uint32_t(std::max(u, w));
        // The smaller index sits in the upper half, so both directions of an edge give one key.
        // Neighbouring cells share edges; each edge is examined once per phase, even if it was
        // turned down for its ring size.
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
        // Adjacent ring vertices need no triangle; the huge value keeps them from lowering a
        // minimum. Sections left at -1 have no valid triangulation.
        for (int i = 0; i + 1 < n; ++i)
            best[std::size_t(i * n + i + 1)] = 1e100;
        // Sections grow by gap, so both parts of a section are final when it is read. For n = 5
        // the order is (0,2), (1,3), (2,4), (0,3), (1,4), (0,4).
        for (int g = 2; g < n; ++g)
            for (int j = g; j < n; ++j) {
                const int i = j - g;
                for (int k = i + 1; k < j; ++k) {
                    // The triangle's value is read only through the smaller of the two parts':
                    // where they cannot beat the best so far, neither can it.
                    const double parts =
                        std::min(best[std::size_t(i * n + k)], best[std::size_t(k * n + j)]);
                    if (!(parts > best[std::size_t(i * n + j)]))
                        continue;
                    const double value =
                        std::min({best[std::size_t(i * n + k)], best[std::size_t(k * n + j)],
                                  ringTriangleValue(i, k, j, nullptr)});
                    if (value > best[std::size_t(i * n + j)]) {
                        best[std::size_t(i * n + j)] = value;
                        apex[std::size_t(i * n + j)] = k;
                    }
                }
            }
        // Index n - 1 is row 0, column n - 1: the whole ring. A negative apex means that no
        // triangulation gave valid cells throughout.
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

// Orders the vertices around the edge u-w into ring. Fails when they do not close into a single
// loop, as around an edge on the mesh boundary; ringSize is then left as it was.
bool SliverOptimizer::walkRing(std::int32_t u, std::int32_t w,
                               const std::vector<std::int32_t>& around)
{
    if (!edgeRing(cells, u, w, around, ringNeighbours, ring))
        return false;
    ringSize = int(ring.size());
    return true;
}

// maxSpacingRatio of a few cells: their distinct edges, sorted, with their ratios taken in that
// order, as there, but without the per-point tables that routine sizes to the whole mesh.
double SliverOptimizer::cavitySpacingRatio(const std::vector<Cell>& list)
{
    std::vector<Edge>& edges = edgeScratch;
    edges.clear();
    for (const Cell& cell : list)
        for (const Edge& e : cellEdges(cell))
            if (e.first != e.second)
                edges.push_back(e);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    double largest = 0.0;
    // Reads spacing directly, so spacingAt must have been called for these vertices first, as
    // replaceCavity does.
    for (const auto& [a, b] : edges)
        largest = std::max(largest, edgeSpacingRatio(points[std::size_t(a)], points[std::size_t(b)],
                                                     spacing[std::size_t(a)],
                                                     spacing[std::size_t(b)], sizing));
    return largest;
}

// Exchanges the cells old for fresh if they fill the same space with the same outer faces and the
// quality improves. Everything up to the removal loop only tests, so a refusal leaves the cells
// and their links intact; past it nothing may fail. Both lists are taken by value because they are
// sorted, reoriented and extended here.
bool SliverOptimizer::replaceCavity(std::vector<std::int32_t> old, std::vector<Cell> fresh)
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
    // Collects the cavity's faces with the sum of their orientations. Two cells sharing a face see
    // it with opposite parity, so inner faces cancel and are erased, and the rest form the
    // boundary. For two cells joined at a face, 8 uses give 7 faces, of which 6 remain.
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
        // The cell is oriented at the mesh positions and must then have positive volume at both
        // the mesh and the quality positions.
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
            // Here first and second are indices into fresh, not cell numbers. A third cell on a
            // face means that the new cells overlap.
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
    // With matching boundary faces, an equal total volume rules out new cells that fold over each
    // other.
    if (!(oldVolume > 0.0) || std::fabs(newVolume - oldVolume) > oldVolume * 1e-10)
        return false;

    std::size_t matched = 0;
    for (const auto& [key, face] : newFaces) {
        const Point& first = freshCentroids[std::size_t(face.first)];
        const auto boundaryIt = oldBoundary.find(key);
        if (boundaryIt == oldBoundary.end()) {
            // A face that is not on the old boundary lies inside the cavity, so two fresh cells
            // must share it from opposite sides.
            if (face.second < 0 || face.sum != 0)
                return false;
            // A face of the mesh outside the cavity already joins these three vertices.
            std::int32_t holders[3];
            // The count can exceed the three entries of holders, hence the minimum below. Old
            // cells on the face do not matter, as they are about to go.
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
        // A boundary face needs exactly one fresh cell, facing the same way as the old one did;
        // otherwise the cavity would not fit its surroundings.
        if (face.second >= 0 || face.sum != boundaryIt->second.sum)
            return false;
        ++matched;
        // The search needs no check for a miss: a key in oldBoundary came from the old cells,
        // whose faces are all in oldFaces.
        const FaceCells& pair = oldPairs[std::size_t(
            std::lower_bound(oldFaces.begin(), oldFaces.end(), key) - oldFaces.begin())];
        std::int32_t outside = -1;
        if (!isOld(pair.first))
            outside = pair.first;
        else if (pair.second >= 0 && !isOld(pair.second))
            outside = pair.second;
        // No cell beyond: the face is on the mesh boundary and has a skewness but neither a cosine
        // nor a volume ratio.
        if (outside < 0) {
            after.maxSkewness =
                std::max(after.maxSkewness, faceSkewness(key, quality, first, nullptr));
            continue;
        }
        const Point& second = centroid(outside);
        after.maxSkewness = std::max(after.maxSkewness, faceSkewness(key, quality, first, &second));
        addFaceCosine(after, nonOrthogonalityCosine(key, quality, first, second));
        if (sizing)
            after.maxVolumeRatio =
                std::max(after.maxVolumeRatio, volumeRatio(freshVolumes[std::size_t(face.first)],
                                                           qualityVolume(outside)));
    }
    // Each fresh boundary face was found in the old boundary, so equal counts mean that none of it
    // is left uncovered.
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
        const double oldRatio = cavitySpacingRatio(oldCells);
        // The spacing ratio may rise to 2 freely but beyond that may not grow: from 1.6 it may
        // reach 2, from 3 it must stay at 3, up to rounding.
        if (cavitySpacingRatio(fresh) > std::max(oldRatio, 2.0) * 1.0000000001)
            return false;
    }

    // All old cells are unlinked before any fresh one is linked, and each while its slot still
    // holds its vertices.
    for (std::int32_t c : old) {
        removeCellAdjacency(c);
        cells[std::size_t(c)] = {-1, -1, -1, -1};
        verdicts[std::size_t(c)] = kUnknown;
    }
    // Arrays kept per cell must grow together, adjacent and cosines by four entries each. A 2-3
    // flip appends one slot; when fresh is the shorter list, the surplus old slots stay empty.
    while (old.size() < fresh.size()) {
        old.push_back(std::int32_t(cells.size()));
        cells.push_back({-1, -1, -1, -1});
        centroids.push_back({0, 0, 0});
        verdicts.push_back(kUnknown);
        adjacent.insert(adjacent.end(), 4, -1);
        cosines.insert(cosines.end(), 4, std::numeric_limits<double>::quiet_NaN());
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
    // A separate loop, so that all fresh cells are linked before verdicts are dropped.
    for (std::size_t j = 0; j < fresh.size(); ++j)
        forgetVerdicts(old[j]);
    // Keeps the running total current by the cavity's difference alone: 5 faces above the limit
    // before and 3 after lower it by 2.
    facesAbove += after.facesAboveLimit - before.facesAboveLimit;
    ++flips;
    return true;
}

}  // namespace vrix::meshing::sliver
