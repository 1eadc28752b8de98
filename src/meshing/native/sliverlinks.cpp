// The sliver optimiser's face links of a whole mesh, for a call without an earlier call's memory.

#include "meshing/native/sliveroptimizer.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace vrix::meshing::sliver {

namespace {

// Where a cell's faces start: at its smallest vertex the three faces on that vertex, at its
// second smallest the face of its three largest. Holds the vertices above the starting one in
// ascending order with their slots in the cell; `above[2]` is -1 at the second smallest.
struct FaceStart {
    // Left unset: every start is written once before it is read.
    FaceStart() {}
    FaceStart(std::int32_t c, std::int32_t a, std::int32_t b, std::int32_t d, int i, int j, int k)
        : cell(c)
        , above{a, b, d}
        , slot{std::uint8_t(i), std::uint8_t(j), std::uint8_t(k)}
    {
    }
    std::int32_t cell;
    std::int32_t above[3];
    std::uint8_t slot[3];
};

// The cell's slots in ascending order of their vertices.
inline std::array<int, 4> ascendingSlots(const Cell& cell)
{
    std::array<int, 4> s{0, 1, 2, 3};
    auto order = [&](int i, int j) {
        if (cell[std::size_t(s[std::size_t(j)])] < cell[std::size_t(s[std::size_t(i)])])
            std::swap(s[std::size_t(i)], s[std::size_t(j)]);
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    return s;
}

}  // namespace

// The links of the whole mesh. Each face is found from its smallest vertex: the faces that start
// at a vertex meet their other side, if any, through a chain per second vertex, and are linked as
// they meet; the lower-numbered cell of a pair comes first, as when the cells enter in number
// order. The starts are first dealt to their vertices in cell order, so that the matching reads
// them in one sweep instead of reading every cell again from each of its vertices' lists.
void SliverOptimizer::linkAllFaces()
{
    adjacent.assign(cells.size() * 4, -1);
    firstOnFace.assign(cells.size(), 0);
    const std::size_t vertexCount = vertexCells.vertexCount();
    const Cell* const cellList = cells.data();
    // Each cell's slots in ascending order of their vertices, two bits a slot, and the count of
    // starts at each vertex.
    std::vector<std::uint8_t> order(cells.size(), 0);
    std::vector<std::size_t> offset(vertexCount + 1, 0);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const Cell& cell = cellList[c];
        if (cell[0] < 0)
            continue;
        const std::array<int, 4> s = ascendingSlots(cell);
        order[c] = std::uint8_t(s[0] | s[1] << 2 | s[2] << 4 | s[3] << 6);
        ++offset[std::size_t(cell[std::size_t(s[0])]) + 1];
        ++offset[std::size_t(cell[std::size_t(s[1])]) + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        offset[v + 1] += offset[v];
    LargeVector<FaceStart> starts(offset[vertexCount]);
    {
        // The starts go to places far apart: those of a cell a few on are fetched ahead.
        constexpr std::size_t kAhead = 8;
        std::vector<std::size_t> next(offset.begin(), offset.end() - 1);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if ((c & 1023) == 0)
                poll();
            if (c + kAhead < cells.size() && cellList[c + kAhead][0] >= 0) {
                const Cell& ahead = cellList[c + kAhead];
                const unsigned o = order[c + kAhead];
                __builtin_prefetch(starts.data() + next[std::size_t(ahead[o & 3])], 1);
                __builtin_prefetch(starts.data() + next[std::size_t(ahead[(o >> 2) & 3])], 1);
            }
            const Cell& cell = cellList[c];
            if (cell[0] < 0)
                continue;
            const unsigned o = order[c];
            const int s[4] = {int(o & 3), int((o >> 2) & 3), int((o >> 4) & 3), int(o >> 6)};
            auto at = [&](int i) { return cell[std::size_t(s[i])]; };
            starts[next[std::size_t(at(0))]++] =
                FaceStart(std::int32_t(c), at(1), at(2), at(3), s[1], s[2], s[3]);
            starts[next[std::size_t(at(1))]++] =
                FaceStart(std::int32_t(c), at(2), at(3), -1, s[0], 0, 0);
        }
    }
    struct Side {
        std::int32_t second, last;  // the face's other two vertices, ascending
        std::int32_t cell;
        int slot;
        std::int32_t next;  // the next unpaired side through the same second vertex, or -1
        bool paired;
    };
    std::vector<Side> sides;
    std::vector<std::int32_t> chain(vertexCount, -1);  // by second vertex; -1 between
    // Local views: the stores to the byte table would otherwise make every access load the
    // tables' addresses again.
    std::int32_t* const links = adjacent.data();
    std::uint8_t* const firsts = firstOnFace.data();
    // The face of cell c without slot k, whose vertices above the current one are a < b.
    const auto addSide = [&](std::int32_t a, std::int32_t b, std::int32_t c, int k) {
        std::int32_t& first = chain[std::size_t(a)];
        std::int32_t other = first;
        while (other >= 0 && sides[std::size_t(other)].last != b)
            other = sides[std::size_t(other)].next;
        if (other < 0) {
            sides.push_back({a, b, c, k, first, false});
            first = std::int32_t(sides.size() - 1);
            return;
        }
        Side& t = sides[std::size_t(other)];
        if (t.paired)
            throw std::runtime_error("Non-manifold sliver-optimization face.");
        t.paired = true;
        links[4 * std::size_t(c) + std::size_t(k)] = t.cell;
        links[4 * std::size_t(t.cell) + std::size_t(t.slot)] = c;
        if (c < t.cell)
            firsts[c] |= std::uint8_t(1u << k);
        else
            firsts[t.cell] |= std::uint8_t(1u << t.slot);
    };
    // The cells of the starts lie scattered through the list: the links of the cells a few
    // starts on are fetched ahead, as a pair writes to both of its cells' links.
    constexpr std::size_t kAhead = 8;
    const std::size_t startCount = starts.size();
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if ((v & 1023) == 0)
            poll();
        sides.clear();
        for (std::size_t i = offset[v]; i < offset[v + 1]; ++i) {
            if (i + kAhead < startCount) {
                const std::size_t ahead = std::size_t(starts[i + kAhead].cell);
                __builtin_prefetch(links + 4 * ahead, 1);
                __builtin_prefetch(firsts + ahead, 1);
            }
            const FaceStart& start = starts[i];
            const std::int32_t* const above = start.above;
            if (above[2] < 0) {
                addSide(above[0], above[1], start.cell, start.slot[0]);
                continue;
            }
            addSide(above[0], above[1], start.cell, start.slot[2]);
            addSide(above[0], above[2], start.cell, start.slot[1]);
            addSide(above[1], above[2], start.cell, start.slot[0]);
        }
        for (const Side& side : sides) {
            chain[std::size_t(side.second)] = -1;
            if (!side.paired)
                firsts[side.cell] |= std::uint8_t(1u << side.slot);
        }
    }
}

// The links from a pairing of the same cells' face slots: the cell of each slot across, and
// the lower-numbered cell of a face first, as linkAllFaces leaves them.
void SliverOptimizer::linkFromPairing(const LargeVector<std::int32_t>& pairing)
{
    adjacent.resize(cells.size() * 4);
    firstOnFace.resize(cells.size());
    const std::int32_t* const across = pairing.data();
    std::int32_t* const links = adjacent.data();
    std::uint8_t* const firsts = firstOnFace.data();
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if ((c & 4095) == 0)
            poll();
        unsigned first = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t slot = across[4 * c + k];
            // An arithmetic shift keeps the -1 of a slot without a cell across.
            const std::int32_t d = slot >> 2;
            links[4 * c + k] = d;
            first |= unsigned(d < 0 || d > std::int32_t(c)) << k;
        }
        firsts[c] = std::uint8_t(first);
    }
}

}  // namespace vrix::meshing::sliver
