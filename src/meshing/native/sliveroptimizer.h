#pragma once

// The sliver optimiser's working state, shared by its parts: the set-up and the memory taken
// over from an earlier call (sliversetup.cpp), the quality measures and acceptance tests
// (slivermeasures.cpp), the vertex moves (slivermove.cpp), the cavity replacements of the cell
// phase (slivercavity.cpp) and the passes and statistics (sliverperturb.cpp).

#include "meshing/native/delaunay.h"
#include "meshing/native/dihedral.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/sliverbounds.h"
#include "meshing/native/sliverlists.h"
#include "meshing/native/sliverperturb.h"
#include "meshing/native/sliverreach.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vrix::meshing::sliver {

inline constexpr double kSine5Degrees = 0.08715574274765817;
inline constexpr double kCos70 = 0.3420201433256687;
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kDegrees = 57.29577951308232;

// The first and second cell of a face; the second is -1 on the mesh boundary.
using FaceCells = std::pair<std::int32_t, std::int32_t>;

inline double volumeRatio(double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0))
        return kInfinity;
    return std::max(a, b) / std::min(a, b);
}

inline bool holds(const Cell& c, std::int32_t v)
{
    return c[0] == v || c[1] == v || c[2] == v || c[3] == v;
}

inline void removeAlong(Point& d, std::span<const Point> directions)
{
    for (int sweep = 0; sweep < 2; ++sweep)
        for (const Point& k : directions)
            d = geometry::subtract(d, geometry::scale(k, geometry::dot(d, k)));
}

inline Point scaledTo(const Point& d, double length)
{
    return geometry::scale(d, length / geometry::magnitude(d));
}

class SliverOptimizer {
public:
    SliverOptimizer(std::vector<Cell>& cells, std::vector<Point>& points,
                    const std::function<void()>& cancel, const LogFunction& log,
                    const PointMap& map, std::size_t fixedCount, const ConstraintNormals& normals,
                    const BoundaryFaceCheck& facePredicate, const SizingFunction& sizing,
                    double limit, bool grading, SliverMemory* memory);

    SliverStats run(std::int32_t passes);

private:
    void poll() const
    {
        if (cancel)
            cancel();
    }

    // --- set-up and adjacency --------------------------------------------------------------

    // Each cell keeps the cell across each of its faces (-1 on the mesh boundary) and, per
    // face, whether it is the face's first cell: the one that held the face before the other
    // came. The first cell's centroid is the start of the skewness measure of the face.
    void takeOver(SliverMemory& memory);
    void linkAllFaces();
    void linkFromPairing(const LargeVector<std::int32_t>& pairing);
    void link(std::int32_t c, int k, std::int32_t d, const FaceKey& key);
    FaceCells pairAt(std::int32_t c, int k) const
    {
        const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
        if (d < 0)
            return {c, -1};
        // Chosen by masks, not by a test: which cell came first follows no pattern.
        const std::int32_t mask = -std::int32_t((firstOnFace[std::size_t(c)] >> k) & 1);
        const std::int32_t first = (c & mask) | (d & ~mask);
        return {first, c ^ d ^ first};
    }
    void addCellAdjacency(std::int32_t c);
    // The slot of the face `key` in cell c: the position of its vertex off the face. Inline:
    // every move asks for it once a shared face of its star.
    int faceSlot(std::int32_t c, const FaceKey& key) const
    {
        const Cell& cell = cells[std::size_t(c)];
        int j = 0;
        while (j < 3 && (cell[std::size_t(j)] == key[0] || cell[std::size_t(j)] == key[1] ||
                         cell[std::size_t(j)] == key[2]))
            ++j;
        return j;
    }
    int otherCellsOnFace(const FaceKey& key, std::int32_t except, std::int32_t* out,
                         int capacity) const;
    void removeCellAdjacency(std::int32_t c);
    bool takenElsewhere(std::int32_t c, int k, std::int32_t centre) const
    {
        if (centre < 0 || cells[std::size_t(c)][std::size_t(k)] == centre)
            return false;
        const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
        return d >= 0 && d < c;
    }
    void facesOf(std::span<const std::int32_t> list, std::vector<FaceKey>& faces,
                 std::vector<FaceCells>& pairs, std::int32_t centre = -1);
    void setVertexPosition(std::int32_t v, const Point& p)
    {
        points[std::size_t(v)] = p;
        quality[std::size_t(v)] = map ? map(p) : p;
    }

    // --- measures --------------------------------------------------------------------------

    // The kept centroid of a cell, formed first if not yet known. A call that takes over a
    // memory reads few of them: most faces keep their cosines.
    const Point& centroid(std::int32_t c) const
    {
        Point& p = centroids[std::size_t(c)];
        if (std::isnan(p.x))
            p = cellCentroid(cells[std::size_t(c)], quality);
        return p;
    }
    double innerCosine(const FaceKey& key, const FaceCells& pair) const
    {
        return nonOrthogonalityCosine(key, quality, centroid(pair.first), centroid(pair.second));
    }
    double qualityVolume(std::int32_t c) const { return cellVolume(cells[std::size_t(c)], quality); }
    double screenedSine(const Cell& cell) const;
    double measuredSine(std::int32_t c);
    void addSummarySine(CellSetQuality& q, const Cell& cell) const;
    void addCellQuality(CellSetQuality& q, const Cell& cell) const;
    static void addCellSine(CellSetQuality& q, double s)
    {
        q.minSine = std::min(q.minSine, s);
        if (s < kSine10Degrees) {
            const double l = std::log(std::max(s, 1e-15) / kSine10Degrees);
            q.penalty += l * l;
        }
    }
    void addFaceCosine(CellSetQuality& q, double c) const;
    CellSetQuality evaluateCellSet(std::span<const std::int32_t> list,
                                   const std::vector<FaceKey>& faces,
                                   const std::vector<FaceCells>& pairs) const;
    CellSetQuality evaluateCells(std::span<const std::int32_t> list) const;
    void addFaceQuality(CellSetQuality& q, const std::vector<FaceKey>& faces,
                        const std::vector<FaceCells>& pairs) const;
    void addFaceQuality(CellSetQuality& q, const FaceKey& key, const FaceCells& pair) const;
    bool trialCellsMayPass(std::span<const std::int32_t> list, CellSetQuality& q,
                           const CellSetQuality& o, const CellSetQuality& r);
    bool trialCellMayPass(std::int32_t c, CellSetQuality& q, const CellSetQuality& o,
                          const CellSetQuality& r) const;
    bool mayBeatBest(const CellSetQuality& q, const CellSetQuality& r) const;
    bool trialFacesMayPass(CellSetQuality& q, const CellSetQuality& o, const CellSetQuality& r);
    bool cellsMayPass(const CellSetQuality& n, const CellSetQuality& o,
                      const CellSetQuality& r) const;
    bool sinesMayPass(const CellSetQuality& n, const CellSetQuality& o,
                      const CellSetQuality& r) const;
    bool acceptableChange(const CellSetQuality& n, const CellSetQuality& o) const;
    bool betterQuality(const CellSetQuality& n, const CellSetQuality& r) const;
    bool isBadCell(std::int32_t c);
    double currentSine(std::int32_t c);
    std::size_t cosineSlot(std::int32_t c, int k) const;
    double sharedFaceCosine(std::int32_t c, int k);
    bool steepPair(const FaceCells& pair) const;
    static bool steepVolumes(double a, double b)
    {
        return volumeRatio(a, b) > 8.0000000008;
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
    void forgetVerdicts(std::int32_t c);
    // The first cell from `c` on, before `end`, without a remembered good verdict, or `end`.
    // The passes look for such cells among all, nearly all of which have a good verdict; the
    // verdicts are read eight at a time.
    std::size_t nextUnsettled(std::size_t c, std::size_t end) const
    {
        static_assert(kGood == 1);
        return firstNotOne(verdicts.data(), c, end);
    }
    double maxLogVolumeRatio(const std::vector<FaceCells>& pairs) const;

    // --- cached measures for the statistics ---------------------------------------------------
    // The statistics need every cell's sine and every shared face's cosine at the end of a call,
    // while a call changes only a few thousand cells: each cell keeps its sine, and the smallest
    // cosine and the counts over the shared faces it owns (those whose other cell has a larger
    // number), recomputed only where a change reached them.
    void addToRecord(std::int32_t owner, double cosine);
    void refreshStaleMeasures();
    void refreshStale(std::int32_t c);

    // --- vertex phase ----------------------------------------------------------------------

    // The star of the vertex being moved, gathered once a move and kept in reused lists: the
    // distinct faces of its cells (sorted) with their cells, the other vertices of its cells
    // (sorted), and per face where its cells' volumes sit in `volumes`: the star's own cells
    // first, in the order of the vertex's cell list, then one entry a face for the cell outside.
    // The sines and cosines are those of the start position, one a cell and one a face.
    // The faces' frames are those of the start position too: the faces off the vertex keep
    // theirs through the trials, those on it (`moving`) are framed afresh at each.
    struct Star {
        std::vector<FaceKey> faces;
        std::vector<FaceCells> pairs;
        std::vector<FaceFrame> frames;
        std::vector<char> moving;
        std::vector<std::array<std::int32_t, 2>> slots;
        std::vector<double> volumes;
        std::vector<std::int32_t> neighbours;
        std::vector<std::pair<std::int32_t, std::int32_t>> order;  // (cell, position), sorted
        std::vector<double> sines;
        std::vector<double> cosines;
        // The face cosines of the trial being measured and of the best trial so far, one a face
        // (unset on the star's boundary faces): a move keeps the best trial's, which are those
        // isBadCell and the statistics would measure again at the vertex's new place.
        std::vector<double> trialCosines;
        std::vector<double> bestCosines;
        // Where each shared face's cosine is kept (see cosineSlot); unset on boundary faces.
        std::vector<std::size_t> cosineSlots;
        // The move's directions, its cells' volumes at the start and its step fractions.
        std::vector<Point> candidates;
        std::vector<double> saved;
        std::vector<double> factors;
        // Per cell how far the vertex may go from its start, at both point sets, with the cell
        // surely passing a trial's per-cell test unread (see trialCellsMayPass), and the cap on
        // the quality measure that test reads it against.
        std::vector<CellReach> reach;
        // The cells across the star's outer faces with a good verdict before a move.
        std::vector<std::int32_t> goodOutside;
        std::int32_t centre = -1;
        Point fromPoint, fromQuality;
        double cap = 0.0;
    };
    static constexpr std::size_t kRecordsAhead = 3, kListsAhead = 6;
    void prefetchStar(std::int32_t v, std::size_t stage) const;
    double spacingAt(std::int32_t v);
    void refreshCentroids(std::span<const std::int32_t> list);
    void gatherStar(std::int32_t v);
    void refreshStarVolumes(std::span<const std::int32_t> around);
    CellSetQuality evaluateStart(std::span<const std::int32_t> around);
    void completeStart(CellSetQuality& q, std::int32_t v, std::span<const std::int32_t> around);
    void addStarFaceQuality(CellSetQuality& q, std::size_t i, double skewnessFloor,
                            double* cosine) const;
    void addStarFaceSkewness(CellSetQuality& q, std::size_t i, const FaceFrame& frame,
                             double floor) const;
    void addStarFaceCosine(CellSetQuality& q, std::size_t i, const FaceFrame& frame,
                           double* cosine) const;
    void addStarFaceMeasure(CellSetQuality& q, std::size_t i, double c) const;
    std::int32_t worstStarCell(std::span<const std::int32_t> around);
    void moveVertex(std::int32_t v);
    bool boundaryFacesKept(const std::vector<FaceKey>& faces,
                           const std::vector<FaceCells>& pairs) const;

    // --- cell phase ------------------------------------------------------------------------

    static constexpr std::size_t kCellsAhead = 8;
    void prefetchCell(std::size_t c, int stage) const;
    void cellPhase();
    bool flipFaces(std::int32_t c);
    double ringTriangleValue(int i, int k, int j, std::vector<Cell>* out) const;
    void emitRingCells(int a, int b, std::vector<Cell>& out) const;
    bool removeEdges(std::int32_t c);
    bool walkRing(std::int32_t u, std::int32_t w, const std::vector<std::int32_t>& around);
    double cavitySpacingRatio(const std::vector<Cell>& list);
    bool replaceCavity(std::vector<std::int32_t> old, std::vector<Cell> fresh);

    // --- statistics ------------------------------------------------------------------------

    SliverStats statistics();
    void compact();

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
    std::vector<std::uint8_t> neighbourMarks;  // 0 a vertex but while gatherStar collects
    VertexCellLists vertexCells;
    LargeVector<std::int32_t> adjacent;     // four a cell: the cell across each face, or -1
    std::vector<std::uint8_t> firstOnFace;  // bit k: the cell is the first of its face k
    // A cell's centroid at the measured points; NaN where not yet formed (see centroid). The
    // star's cells and the cells across its faces have theirs formed by gatherStar.
    mutable LargeVector<Point> centroids;
    static constexpr std::uint8_t kUnknown = 0, kGood = 1, kBad = 2;
    std::vector<std::uint8_t> verdicts;  // badCell's memory, one per cell
    static constexpr std::uint8_t kSineStale = 1, kFacesStale = 2;
    // A cell's smallest dihedral sine, or kSineUnmeasured plus squaredSineEstimate where it is
    // only known to be at least sin 10 degrees: most cells are, and then no test and no
    // statistic needs the exact value unless a star or the whole mesh has no cell below it (see
    // worstStarCell, statistics).
    static constexpr double kSineUnmeasured = 2.0;
    LargeVector<double> sines;
    LargeVector<double> ownMinCosine;
    // Four a cell: the cosine of each shared face it owns, NaN until measured and again once a
    // change reaches the face; the other slots are unused. Kept for the next call, which reads
    // it where neither cell has changed. A call that takes over a memory leaves the list unset
    // at first: takeOver writes every slot.
    UnsetVector<double> cosines;
    std::vector<std::uint8_t>
        ownCounts;  // faces above 70 degrees, plus 16 per face above the limit
    std::vector<std::uint8_t> stale;
    std::vector<char> boundary, fixed, marked;
    // The directions each movable boundary vertex keeps off, by vertex in ascending order:
    // only those with any; the other vertices move freely or not at all.
    std::vector<std::pair<std::int32_t, std::vector<Point>>> directions;
    std::span<const Point> directionsOf(std::int32_t v) const
    {
        const auto at = std::lower_bound(
            directions.begin(), directions.end(), v,
            [](const auto& entry, std::int32_t vertex) { return entry.first < vertex; });
        if (at == directions.end() || at->first != v)
            return {};
        return at->second;
    }
    std::int64_t facesAbove = 0;
    double bestMinCosine = 1.0;
    std::uint64_t moves = 0;
    std::uint64_t flips = 0;
    int parity = 0;

    Star star;
    // Where the last rejected trial of the vertex being moved stopped: positions in its cell
    // list and in the star's faces, or past their ends.
    std::size_t cellBlocker = 0, faceBlocker = 0;
    std::vector<std::pair<FaceKey, FaceCells>> faceScratch;
    std::vector<std::pair<std::uint64_t, FaceCells>> packedFaceScratch;
    std::vector<Edge> edgeScratch;

    std::unordered_set<std::uint64_t> tried;
    std::vector<std::int32_t> ring;
    int ringSize = 0;
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> ringNeighbours;
    std::int32_t edgeU = -1, edgeW = -1;
    std::vector<double> best;
    std::vector<int> apex;
};

// The kept sine of a cell, measured again first if a change has reached it.
inline double SliverOptimizer::currentSine(std::int32_t c)
{
    std::uint8_t& flags = stale[std::size_t(c)];
    if (flags & kSineStale) {
        sines[std::size_t(c)] = screenedSine(cells[std::size_t(c)]);
        flags &= std::uint8_t(~kSineStale);
    }
    return sines[std::size_t(c)];
}

// The slot of `cosines` that holds the cosine of face k of c: the slot of the face's owner.
inline std::size_t SliverOptimizer::cosineSlot(std::int32_t c, int k) const
{
    const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
    if (d > c)
        return 4 * std::size_t(c) + std::size_t(k);
    // c's place among d's links, found by a mask rather than a search whose length varies.
    const std::int32_t* const back = adjacent.data() + 4 * std::size_t(d);
    const unsigned at = unsigned(back[0] == c) | unsigned(back[1] == c) << 1 |
                        unsigned(back[2] == c) << 2 | unsigned(back[3] == c) << 3;
    return 4 * std::size_t(d) + std::size_t(std::countr_zero(at));
}

inline double SliverOptimizer::sharedFaceCosine(std::int32_t c, int k)
{
    double& cosine = cosines[cosineSlot(c, k)];
    if (std::isnan(cosine))
        cosine = innerCosine(sortedKey(tetFace(cells[std::size_t(c)], k)), pairAt(c, k));
    return cosine;
}

}  // namespace vrix::meshing::sliver
