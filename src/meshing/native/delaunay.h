#pragma once

// The working tetrahedral mesh while the volume is built: tetrahedral cells with face adjacency
// over the mesher's point list, with incremental Bowyer-Watson insertion (walk to the point, grow
// the cavity of cells whose circumsphere holds it, fill the cavity with a star of new cells).
// Every sign decision is exact.

#include "meshing/native/records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vrix::meshing {

// Face k of a cell is the face opposite vertex k; its vertex positions in this order make its
// normal (b - a) x (c - a) point out of the cell.
inline constexpr int kTetFace[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};

inline std::array<std::int32_t, 3> tetFace(const std::array<std::int32_t, 4>& vertices, int k)
{
    return {vertices[std::size_t(kTetFace[k][0])], vertices[std::size_t(kTetFace[k][1])],
            vertices[std::size_t(kTetFace[k][2])]};
}

class DelaunayMesh {
public:
    // What an insertion reads and writes of a cell, and no more: the store of a large mesh
    // is mostly fresh memory, which the system clears page by page before first use, so every
    // byte here costs on each cell made. Of the values later stages keep per cell, the class
    // and whether a spacing is cached share the last byte with the refinement mark: writing
    // the record of a new cell resets them, so no table is touched at a slot reused. The
    // spacing itself is apart (cachedSpacing). A search marks the cells it reaches and clears
    // the marks before it returns, so that no cell holds a visit counter.
    struct Cell {
        static constexpr std::uint8_t kInCavity = 1;
        static constexpr std::uint8_t kVisited = 2;

        std::array<std::int32_t, 4> vertices{-1, -1, -1, -1};
        std::array<std::int32_t, 4> neighbours{-1, -1, -1, -1};  // across face k; -1 none
        std::uint8_t alive = 0;
        std::uint8_t marks = 0;  // kInCavity, kVisited: 0 between searches
        std::uint8_t protectedFaces = 0;  // bit k: face k lies on the recovered boundary
        std::uint8_t refinementMark : 1 = 0;
        // Of domainClass and cachedSpacing; read through them.
        std::uint8_t domainBits : 2 = 0;  // the class's two low bits (-1 is 3)
        std::uint8_t spacingCached : 1 = 0;
        // Fills the byte, so that storing a whole record writes it without reading it first.
        std::uint8_t unusedBits : 4 = 0;
    };
    static_assert(sizeof(Cell) == 9 * sizeof(std::int32_t));

    // Cell records at one fixed address range, reserved for the most cells a 32-bit index can
    // address and made usable a block at a time: growing never moves or copies the cells
    // already stored, and a cell's address is the range's start plus its index, without a
    // page table to look up on every access.
    class CellStore {
    public:
        static constexpr std::size_t kBlockCells = std::size_t(1) << 19;
        static constexpr std::size_t kBlockBytes = kBlockCells * sizeof(Cell);
        // Blocks are whole 2 MiB units (huge pages) at 2 MiB boundaries.
        static constexpr std::size_t kHugePage = std::size_t(2) << 20;

        CellStore() = default;
        CellStore(const CellStore&) = delete;
        CellStore& operator=(const CellStore&) = delete;
        CellStore(CellStore&& other) noexcept { swap(other); }
        // The cells held before go back to the system at once, as a moved-to vector's would.
        CellStore& operator=(CellStore&& other) noexcept
        {
            CellStore taken(std::move(other));
            swap(taken);
            return *this;
        }
        ~CellStore();

        Cell& operator[](std::int32_t i) { return base[std::size_t(i)]; }
        const Cell& operator[](std::int32_t i) const { return base[std::size_t(i)]; }
        std::size_t size() const { return count; }
        // A new slot, uninitialised: every slot is written whole when a cell is stored.
        std::int32_t append()
        {
            return count < blocks * kBlockCells ? std::int32_t(count++) : appendInNewBlock();
        }
        std::size_t capacityBytes() const { return blocks * kBlockBytes; }
        // The first slot, for loops that keep it in a register; it never changes once a cell
        // is stored.
        Cell* data() const { return base; }

    private:
        void swap(CellStore& other) noexcept;
        // append() when every usable slot is taken: makes the next block usable first.
        std::int32_t appendInNewBlock();

        Cell* base = nullptr;
        void* reserved = nullptr;
        std::size_t reservedBytes = 0;
        std::size_t blocks = 0;
        std::size_t count = 0;
    };

    // Keeps a reference to `points` (which must outlive the store) and appends the four bounding
    // vertices to it; the store starts with the one cell over them.
    DelaunayMesh(std::vector<Point>& points, std::uint64_t cellBudget,
                 std::function<void()> cancel);

    // Stores a new cell over four points, positively oriented (second and third swapped when
    // needed); throws for a flat one.
    std::int32_t addCell(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

    // Inserts point p (already in `points`). Protected insertion refuses (false, mesh unchanged)
    // when it would cross or remove a protected face or the cavity is not strictly visible.
    bool insertPoint(std::int32_t p, bool protect);

    // Inserts the points of `order` (indices into `points`) one after the other, as insertPoint(i,
    // false) on each in turn would, with the same store as the result; `progress` is called with
    // position k of `order` once its point is in, for every k divisible by 128.
    void insertInOrder(const std::vector<std::int32_t>& order,
                       const std::function<void(std::size_t)>& progress = {});

    // While `log` is set (not null), the slot of every cell stored is appended to it, in the
    // order stored; a slot reused within that time appears again. The alive cells among the
    // slots logged are then exactly the cells made since the log was set (short of an
    // insertion that threw).
    void logCreatedCells(std::vector<std::int32_t>* log) { createdLog = log; }

    // Whether an alive cell around vertex a also holds vertex b.
    bool hasEdge(std::int32_t a, std::int32_t b);
    // hasEdge memoised in a caller's map, keyed by the (sorted) vertex pair.
    bool cachedHasEdge(std::map<std::pair<std::int32_t, std::int32_t>, bool>& memo,
                       const std::pair<std::int32_t, std::int32_t>& key);

    // Sets bit k of every alive cell exactly when the sorted vertex triple of its face k is a key
    // of `faces` (any map keyed by FaceKey).
    template <class FaceMap> void markProtectedCells(const FaceMap& faces);

    // True when one of the cell's vertices is a bounding vertex.
    bool touchesBoundingVertex(std::int32_t cell) const;

    // Per-cell values of the later stages; storing a cell in a slot resets them, without an
    // insertion loading or writing anything beside the record. Until a stage sets one, every
    // slot reads 0, and no memory is taken for the spacings.
    // 0 unknown, 1 inside, -1 outside or on the boundary (a value set keeps only its sign).
    std::int32_t domainClass(std::int32_t cell) const
    {
        if (std::size_t(cell) >= cells.size())
            return 0;
        const unsigned bits = cells[cell].domainBits;
        return std::int32_t(bits & 1u) - std::int32_t(bits & 2u);
    }
    void setDomainClass(std::int32_t cell, std::int32_t value);
    double cachedSpacing(std::int32_t cell) const
    {
        return std::size_t(cell) < cells.size() && cells[cell].spacingCached
                   ? cachedSpacings[std::size_t(cell)]
                   : 0.0;
    }
    void setCachedSpacing(std::int32_t cell, double value);

    std::vector<Point>& points;
    std::vector<std::int32_t> freeCells;
    std::vector<std::int32_t> vertexCell;
    std::int32_t startCell = 0;
    std::uint64_t liveCells = 0;
    std::uint64_t cellBudget = 0;
    std::function<void()> cancel;
    CellStore cells;
    std::int32_t boundingVertex = 0;

private:
    struct CavityFace {
        std::array<std::int32_t, 3> v;
        std::int32_t outside;
        std::int32_t back;
        bool isProtected;
        std::int8_t side;  // the sign of the new cell over the face as first written
    };
    // The new cells' faces through the inserted point pair up by their edge on the cavity
    // boundary (all of them hold the point, so the edge keys the face). A consistently oriented
    // boundary runs each edge once in each direction: a cell finds its neighbour under the
    // reverse of its own directed edge. Any other boundary, or one with too many vertices for
    // the local table, is paired in order of appearance by the undirected edge.
    struct LinkSlot {
        std::uint64_t key;
        std::int32_t cell;
        std::int32_t face;
        std::uint32_t generation;
    };

    // The coordinates the insertion reads: `points`, or their copy in working numbers while
    // insertInOrder runs.
    const Point* coordinates() const { return renumbered ? renumbered : points.data(); }
    // Renames every vertex v below to.size() in the store's cells and in vertexCell to to[v] (a
    // permutation); `scratch` has vertexCell's size.
    void relabel(const std::vector<std::int32_t>& to, std::vector<std::int32_t>& scratch);

    void poll() const
    {
        if (cancel)
            cancel();
    }
    std::int32_t storeCell(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    // Clears every cell's visit mark: after an exception part way through a search, whose
    // marked cells are not all on record.
    void forgetVisits();
    // poll() within a search: a cancel leaves no visit marks behind.
    void pollInSearch();
    // Gives the cavity search and its list their first room.
    void reserveSearch();
    std::int32_t locate(const Point& q);
    // The cavity of q from the cell holding it, for insertPoint: its cells in `cavity` (listed
    // depth first only by the second), `sound` cleared for a cell out of use among them; the
    // count of cells. The first leaves `search` room for a depth-first walk over the cavity.
    std::size_t findCavityBreadthFirst(std::int32_t located, const Point& q, bool& sound);
    std::size_t findCavityDepthFirst(std::int32_t located, const Point& q, bool& sound);
    void commitInOrder(std::int32_t p, std::size_t count, std::size_t faceCount);
    void linkInOrder(std::size_t count);
    // Readies the face-pairing table for `faceCount` faces; returns its index mask.
    std::size_t startLinks(std::size_t faceCount);
    std::int64_t pairFaces(std::int32_t index, std::size_t mask);

    // Scratch of the insertion, used as raw buffers (their sizes are capacities).
    std::vector<std::int32_t> search;  // cells waiting to be tested for the cavity
    std::vector<std::int32_t> searchFrom;  // for each, the cell that queued it (-1 none)
    std::vector<std::int32_t> cavity;
    std::vector<std::int32_t> visited;  // of hasEdge: the cells it has marked
    std::vector<CavityFace> boundary;
    std::vector<std::int32_t> created;
    // Pairing of the new cells' faces: the new cell on each directed edge between two local
    // vertex numbers (-1 none), each boundary vertex's local number (-1 none) and the local
    // numbers of each new cell's first three vertices.
    std::vector<std::int32_t> edgeCells;
    std::vector<std::int32_t> localNumber;
    std::vector<std::uint32_t> faceLocals;
    std::vector<LinkSlot> links;
    std::uint32_t linkGeneration = 0;
    std::vector<std::int32_t> stack;  // of hasEdge
    std::vector<double> cachedSpacings;  // valid where a cell's spacingCached is set
    const Point* renumbered = nullptr;
    // Set while insertInOrder fills a store that started as the constructor's one cell: every
    // cell's open circumsphere is then empty, which decides the new cells' orientations.
    bool delaunayStore = false;
    std::vector<std::int32_t>* createdLog = nullptr;
};

template <class FaceMap> void DelaunayMesh::markProtectedCells(const FaceMap& faces)
{
    for (std::int32_t j = 0; j < std::int32_t(cells.size()); ++j) {
        Cell& cell = cells[j];
        if (!cell.alive)
            continue;
        if (j % 512 == 0)
            poll();
        cell.protectedFaces = 0;
        for (int k = 0; k < 4; ++k) {
            if (faces.find(sortedKey(tetFace(cell.vertices, k))) != faces.end())
                cell.protectedFaces = std::uint8_t(cell.protectedFaces | (1u << k));
        }
    }
}

}  // namespace vrix::meshing
