#pragma once

// The working tetrahedral mesh while the volume is built: tetrahedral cells with face adjacency
// over the mesher's point list, with incremental Bowyer-Watson insertion (walk to the point, grow
// the cavity of cells whose circumsphere holds it, fill the cavity with a star of new cells).
// Every sign decision is exact.

#include "meshing/native/records.h"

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
    // One cache line per cell, the fields an insertion reads first: a cell is loaded by one
    // memory access, and a page of cells still fills exactly one 2 MiB block.
    struct alignas(64) Cell {
        std::array<std::int32_t, 4> vertices{-1, -1, -1, -1};
        std::array<std::int32_t, 4> neighbours{-1, -1, -1, -1};  // across face k; -1 none
        std::int32_t stamp = 0;
        std::uint8_t alive = 0;
        std::uint8_t inCavity = 0;
        std::uint8_t protectedFaces = 0;  // bit k: face k lies on the recovered boundary
        std::uint8_t refinementMark = 0;
        std::int32_t domainClass = 0;     // 0 unknown, 1 inside, -1 outside or on the boundary
        double cachedSpacing = 0.0;
    };

    // Cell records in fixed-size pages addressed by a 32-bit index: growing never moves or
    // copies the cells already stored, and at most one page stands unused.
    class CellStore {
    public:
        static constexpr int kPageBits = 15;
        static constexpr std::size_t kPageSize = std::size_t(1) << kPageBits;
        // Each page is one 2 MiB block (the size of a huge page).
        static constexpr std::size_t kPageBytes = std::size_t(2) << 20;

        static Cell& at(Cell* const* table, std::int32_t i)
        {
            return table[std::size_t(i) >> kPageBits][std::size_t(i) & (kPageSize - 1)];
        }
        Cell& operator[](std::int32_t i) { return at(table.data(), i); }
        const Cell& operator[](std::int32_t i) const { return at(table.data(), i); }
        std::size_t size() const { return count; }
        // A new slot, uninitialised: every slot is written whole when a cell is stored.
        std::int32_t append();
        std::size_t capacityBytes() const { return table.size() * kPageBytes; }
        // The page table, for loops that keep it in a register (valid until the next append).
        Cell* const* pageTable() const { return table.data(); }

    private:
        struct FreePage {
            void operator()(Cell* page) const { std::free(page); }
        };
        std::vector<std::unique_ptr<Cell[], FreePage>> pages;
        std::vector<Cell*> table;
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

    std::vector<Point>& points;
    std::vector<std::int32_t> freeCells;
    std::vector<std::int32_t> vertexCell;
    std::int32_t startCell = 0;
    std::int32_t visitCounter = 0;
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
    };
    // The new cells' faces through the inserted point pair up by their edge on the cavity
    // boundary (all of them hold the point, so the edge keys the face). A consistently oriented
    // boundary runs each edge once in each direction: a cell finds its neighbour under the
    // reverse of its own directed edge.
    struct EdgeSlot {
        std::uint64_t key;
        std::int32_t cell;
        std::uint32_t generation;
    };
    // Any other boundary is paired in order of appearance by the undirected edge.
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
    std::int32_t nextVisit();
    std::int32_t locate(const Point& q);
    void commitInOrder(std::int32_t p, std::size_t count, std::size_t faceCount);
    void linkInOrder(std::size_t count);
    // Readies the face-pairing table for `faceCount` faces; returns its index mask.
    std::size_t startLinks(std::size_t faceCount);
    std::int64_t pairFaces(std::int32_t index, std::size_t mask);

    // A cell waiting to be tested for the cavity and the cavity cell that reached it.
    struct Visit {
        std::int32_t cell;
        std::int32_t from;
    };
    // Scratch of the insertion, used as raw buffers (their sizes are capacities).
    std::vector<Visit> search;
    std::vector<std::int32_t> cavity;
    std::vector<CavityFace> boundary;
    std::vector<std::int32_t> created;
    std::vector<EdgeSlot> edges;
    std::uint32_t edgeGeneration = 0;
    std::vector<LinkSlot> links;
    std::uint32_t linkGeneration = 0;
    std::vector<std::int32_t> stack;  // of hasEdge
    const Point* renumbered = nullptr;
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
