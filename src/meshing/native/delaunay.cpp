#include "meshing/native/delaunay.h"

#include "meshing/native/predicates.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace vrix::meshing {

namespace {

constexpr std::int32_t kMaxWalkSteps = 2048;
constexpr std::size_t kMaxCellSlots = 2147483647;
// Cavities whose boundary has more vertices pair their faces through the general table.
constexpr std::size_t kLocalVertices = 128;
// How far ahead a gather in a random order prefetches.
constexpr std::size_t kGatherAhead = 16;
// How far ahead of its test in the breadth-first cavity search a cell's corners are fetched.
constexpr std::size_t kCornersAhead = 2;

inline std::uint64_t directedKey(std::int32_t a, std::int32_t b)
{
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

inline std::uint64_t edgeKey(std::int32_t a, std::int32_t b)
{
    return a < b ? directedKey(a, b) : directedKey(b, a);
}

inline DelaunayMesh::Cell& cellAt(DelaunayMesh::Cell* base, std::int32_t i)
{
    return base[std::size_t(i)];
}

// Bit k set when neighbour k is cell c.
inline unsigned facesTowards(const std::array<std::int32_t, 4>& neighbours, std::int32_t c)
{
#if defined(__SSE2__)
    const __m128i around = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbours.data()));
    return unsigned(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(around, _mm_set1_epi32(c)))));
#else
    return unsigned(neighbours[0] == c) | unsigned(neighbours[1] == c) << 1 |
           unsigned(neighbours[2] == c) << 2 | unsigned(neighbours[3] == c) << 3;
#endif
}

// Runs f when the scope ends, by return or by exception.
template <class F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F> AtExit(F) -> AtExit<F>;

// Asks for the cell of index i (which may be -1, no cell) ahead of its use. A prefetch never
// faults, so no index is tested: -1 names an address far beyond the store, which costs one
// wasted request on the bounding cells' outer faces. A record is not a divisor of a cache
// line: half of them run into the next line, which is asked for too.
inline void prefetchCell(const DelaunayMesh::Cell* base, std::int32_t i)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base) +
                                 std::uintptr_t(std::uint32_t(i)) * sizeof(DelaunayMesh::Cell);
    __builtin_prefetch(reinterpret_cast<const void*>(start));
    __builtin_prefetch(reinterpret_cast<const void*>(start + sizeof(DelaunayMesh::Cell) - 1));
}

// Whether a visited cell joins the cavity of q: the located cell always does (it holds q, so q
// lies in its closed circumsphere), any other cell when q is not outside its circumsphere. A
// joining cell is marked, and one out of use makes the store unsound where the insertion works.
inline bool joinsCavity(DelaunayMesh::Cell& cell, std::int32_t c, std::int32_t located,
                        const Point* pts, const SphereQuery& q, bool& sound)
{
    const auto& v = cell.vertices;
    if (c != located && inSphereSign(pts[std::size_t(v[0])], pts[std::size_t(v[1])],
                                     pts[std::size_t(v[2])], pts[std::size_t(v[3])], q) > 0)
        return false;
    cell.marks |= DelaunayMesh::Cell::kInCavity;
    sound = sound & (cell.alive != 0);
    return true;
}

}  // namespace

DelaunayMesh::CellStore::~CellStore()
{
    if (reserved)
        munmap(reserved, reservedBytes);
}

void DelaunayMesh::CellStore::swap(CellStore& other) noexcept
{
    std::swap(base, other.base);
    std::swap(reserved, other.reserved);
    std::swap(reservedBytes, other.reservedBytes);
    std::swap(blocks, other.blocks);
    std::swap(count, other.count);
}

std::int32_t DelaunayMesh::CellStore::appendInNewBlock()
{
    static_assert(kBlockBytes % kHugePage == 0);
    if (!reserved) {
        // Address space only: nothing is backed or counted against memory until a block is
        // made usable. Where the whole range cannot be had, a smaller one bounds the store.
        for (std::size_t cells = (kMaxCellSlots + kBlockCells - 1) / kBlockCells * kBlockCells;
             cells >= kBlockCells && !reserved; cells /= 2) {
            const std::size_t bytes = cells * sizeof(Cell) + kHugePage;
            void* range =
                mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (range != MAP_FAILED) {
                reserved = range;
                reservedBytes = bytes;
            }
        }
        if (!reserved)
            throw std::bad_alloc();
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(reserved);
        base = reinterpret_cast<Cell*>((start + kHugePage - 1) / kHugePage * kHugePage);
    }
    if (count == blocks * kBlockCells) {
        char* const block = reinterpret_cast<char*>(base) + blocks * kBlockBytes;
        if (block + kBlockBytes > static_cast<char*>(reserved) + reservedBytes ||
            mprotect(block, kBlockBytes, PROT_READ | PROT_WRITE) != 0)
            throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
        // A block fills within some ten thousand insertions: backed by huge pages it costs
        // the kernel five faults instead of two and a half thousand.
        madvise(block, kBlockBytes, MADV_HUGEPAGE);
#endif
        ++blocks;
    }
    return std::int32_t(count++);
}

DelaunayMesh::DelaunayMesh(std::vector<Point>& points_, std::uint64_t cellBudget_,
                           std::function<void()> cancel_)
    : points(points_)
    , liveCells(1)
    , cellBudget(cellBudget_)
    , cancel(std::move(cancel_))
{
    const std::int32_t n = std::int32_t(points.size());
    boundingVertex = n;
    points.push_back({-32.0, -32.0, -32.0});
    points.push_back({32.0, 32.0, -32.0});
    points.push_back({32.0, -32.0, 32.0});
    points.push_back({-32.0, 32.0, 32.0});
    const std::size_t base = std::size_t(n);
    const bool positive =
        orientSign(points[base + 1], points[base + 2], points[base + 3], points[base]) > 0;
    Cell& first = cells[cells.append()];
    first = Cell{};
    first.vertices = positive ? std::array<std::int32_t, 4>{n, n + 1, n + 2, n + 3}
                              : std::array<std::int32_t, 4>{n, n + 2, n + 1, n + 3};
    first.alive = 1;
    vertexCell.assign(points.size(), -1);
    for (int k = 0; k < 4; ++k)
        vertexCell[base + std::size_t(k)] = 0;
}

inline std::int32_t DelaunayMesh::storeCell(std::int32_t a, std::int32_t b, std::int32_t c,
                                            std::int32_t d)
{
    const Point* const p = coordinates();
    const int s =
        orientSign(p[std::size_t(b)], p[std::size_t(c)], p[std::size_t(d)], p[std::size_t(a)]);
    if (s == 0)
        throw std::runtime_error("A degenerate Delaunay cavity could not be retriangulated.");
    if (s < 0)
        std::swap(b, c);
    std::int32_t index = 0;
    if (!freeCells.empty()) {
        index = freeCells.back();
        freeCells.pop_back();
    } else {
        if (cells.size() >= kMaxCellSlots)
            throw std::runtime_error("Native mesh exceeds 32-bit cell addressing capacity.");
        index = cells.append();
    }
    Cell& cell = cells[index];
    cell = Cell{};
    cell.vertices = {a, b, c, d};
    cell.alive = 1;
    if (vertexCell.size() < points.size())
        vertexCell.resize(points.size(), -1);
    std::int32_t* const owner = vertexCell.data();
    owner[std::size_t(a)] = index;
    owner[std::size_t(b)] = index;
    owner[std::size_t(c)] = index;
    owner[std::size_t(d)] = index;
    if (createdLog)
        createdLog->push_back(index);
    if (++liveCells > cellBudget)
        throw std::runtime_error("Native working cell budget exceeded.");
    return index;
}

std::int32_t DelaunayMesh::addCell(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return storeCell(a, b, c, d);
}

void DelaunayMesh::forgetVisits()
{
    Cell* const table = cells.data();
    for (std::size_t i = 0; i < cells.size(); ++i)
        table[i].marks &= std::uint8_t(~Cell::kVisited);
}

void DelaunayMesh::reserveSearch()
{
    if (search.size() < 64) {
        search.resize(64);
        cavity.resize(64);
    }
}

void DelaunayMesh::pollInSearch()
{
    try {
        poll();
    } catch (...) {
        forgetVisits();
        throw;
    }
}

std::int32_t DelaunayMesh::locate(const Point& q)
{
    // Visibility walk: step across the first face that has q strictly outside. The face we came
    // through has q strictly inside (the same exact sign seen from the other cell), so it is not
    // tested again.
    const Point* const pts = coordinates();
    std::int32_t c = startCell;
    std::int32_t previous = -1;
    for (std::int32_t steps = 0;; ++steps) {
        const Cell& cell = cells[c];
        // The next cell is one of these: its load overlaps this cell's orientation tests.
        for (int k = 0; k < 4; ++k)
            prefetchCell(cells.data(), cell.neighbours[std::size_t(k)]);
        std::int32_t next = -1;
        bool outside = false;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            if (previous >= 0 && n == previous)
                continue;
            const auto& v = cell.vertices;
            if (orientSign(pts[std::size_t(v[std::size_t(kTetFace[k][0])])],
                           pts[std::size_t(v[std::size_t(kTetFace[k][1])])],
                           pts[std::size_t(v[std::size_t(kTetFace[k][2])])], q) < 0) {
                next = n;
                outside = true;
                break;
            }
        }
        if (!outside)
            return c;
        if (next < 0 || steps == kMaxWalkSteps)
            break;
        previous = c;
        c = next;
    }
    // The walk gave up: scan every slot for the first alive cell that holds q.
    for (std::int32_t i = 0; i < std::int32_t(cells.size()); ++i) {
        const Cell& cell = cells[i];
        if (!cell.alive)
            continue;
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            const auto f = tetFace(cell.vertices, k);
            inside = orientSign(pts[std::size_t(f[0])], pts[std::size_t(f[1])],
                                pts[std::size_t(f[2])], q) >= 0;
        }
        if (inside)
            return i;
    }
    throw std::runtime_error("Delaunay point location failed.");
}

std::size_t DelaunayMesh::findCavityBreadthFirst(std::int32_t located, const Point& q,
                                                 bool& sound)
{
    const Point* const pts = coordinates();
    const SphereQuery query = sphereQuery(q);
    Cell* const table = cells.data();
    reserveSearch();
    // Their sizes are kept here: a cell's byte stores may alias a vector's bounds, which would
    // otherwise be loaded again on every visit.
    std::int32_t* pending = search.data();
    std::size_t pendingCapacity = search.size();
    std::size_t count = 0;
    // Protected insertions (the interior's points) mostly meet cells long out of cache.
    // Their cells are tested breadth first: a cell's record is asked for when it is queued,
    // and the tests of the cells queued before it overlap its load, where a depth-first
    // search waits for each record right after the test of the cell that leads to it. A
    // neighbour goes into the queue unless the face to it is missing or blocked or leads
    // back to the cell that queued this one, whether visited or not (which would need its
    // record at once); a cell queued twice is passed over the second time. Which cells
    // are tested does not depend on the order; insertPoint lists them in it.
    if (searchFrom.size() < search.size())
        searchFrom.resize(search.size());
    std::int32_t* from = searchFrom.data();
    std::size_t head = 0;
    std::size_t tail = 0;
    from[tail] = -1;
    pending[tail++] = located;
    while (head != tail) {
        // The corners' coordinates of a cell queued a little later are prefetched here: its
        // record was prefetched when it was queued, and they are the next load its test waits on.
        if (head + kCornersAhead < tail) {
            const auto& v = cellAt(table, pending[head + kCornersAhead]).vertices;
            for (int k = 0; k < 4; ++k)
                __builtin_prefetch(&pts[std::size_t(v[std::size_t(k)])]);
        }
        const std::int32_t c = pending[head];
        const std::int32_t parent = from[head++];
        Cell& cell = cellAt(table, c);
        if (cell.marks & Cell::kVisited)
            continue;
        cell.marks |= Cell::kVisited;
        if (!joinsCavity(cell, c, located, pts, query, sound))
            continue;
        if (++count % 128 == 0)
            pollInSearch();
        if (tail + 4 > pendingCapacity) {
            search.resize(2 * pendingCapacity + 4);
            searchFrom.resize(search.size());
            pending = search.data();
            from = searchFrom.data();
            pendingCapacity = search.size();
        }
        // Whether a neighbour goes on follows no pattern a branch could learn: every one
        // is written, and the tail keeps it only when it is due.
        const unsigned skipped = cell.protectedFaces | facesTowards(cell.neighbours, parent);
        for (int k = 0; k < 4; ++k) {
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            prefetchCell(table, n);
            pending[tail] = n;
            from[tail] = c;
            tail += (n >= 0) & !((skipped >> k) & 1u);
        }
    }
    if (cavity.size() < count)
        cavity.resize(std::max(count, 2 * cavity.size()));
    if (search.size() < 4 * count + 5)
        search.resize(4 * count + 5);
    return count;
}

std::size_t DelaunayMesh::findCavityDepthFirst(std::int32_t located, const Point& q, bool& sound)
{
    const Point* const pts = coordinates();
    const SphereQuery query = sphereQuery(q);
    Cell* const table = cells.data();
    reserveSearch();
    // Their sizes are kept here: a cell's byte stores may alias a vector's bounds, which would
    // otherwise be loaded again on every visit.
    std::int32_t* pending = search.data();
    std::size_t pendingCapacity = search.size();
    std::int32_t* members = cavity.data();
    std::size_t membersCapacity = cavity.size();
    std::size_t count = 0;
    // Unprotected insertions (the surface's points, in an order that follows space) find
    // their cells in cache: depth first, they are listed as they are found.
    pending[0] = located;
    std::size_t top = 1;
    while (top != 0) {
        const std::int32_t c = pending[--top];
        Cell& cell = cellAt(table, c);
        if (cell.marks & Cell::kVisited)
            continue;
        cell.marks |= Cell::kVisited;
        // Should the cell join the cavity, its neighbours are tested next: their loads
        // start now and overlap the sphere test instead of waiting behind it.
        for (int k = 0; k < 4; ++k)
            prefetchCell(table, cell.neighbours[std::size_t(k)]);
        if (!joinsCavity(cell, c, located, pts, query, sound))
            continue;
        if (count == membersCapacity) {
            cavity.resize(2 * count);
            members = cavity.data();
            membersCapacity = cavity.size();
        }
        members[count++] = c;
        if (count % 128 == 0)
            pollInSearch();
        if (top + 4 > pendingCapacity) {
            search.resize(2 * pendingCapacity + 4);
            pending = search.data();
            pendingCapacity = search.size();
        }
        // A neighbour already visited (the cell we came from among them) would be passed
        // over when popped, so it is not pushed: the cells are tested in the same order
        // either way. Whether a neighbour goes on follows no pattern a branch could learn:
        // every one is written, and the top keeps it only when it is due. A missing
        // neighbour reads as this cell, which is visited.
        for (int k = 0; k < 4; ++k) {
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            const std::int32_t seen = n >= 0 ? n : c;
            pending[top] = n;
            top += !(cellAt(table, seen).marks & Cell::kVisited);
        }
    }
    return count;
}

bool DelaunayMesh::insertPoint(std::int32_t p, bool protect)
{
    poll();
    const Point* const pts = coordinates();
    const Point q = pts[std::size_t(p)];
    const std::int32_t located = locate(q);

    // Cavity: the cells whose closed circumsphere holds q, connected to the located cell (never
    // across a protected face in protected mode), listed in the order of a depth-first search
    // from the located cell: the new cells take their slots in that order. Every cell visited
    // is a cavity cell or the outer cell of a cavity face, and the insertion clears the marks
    // there as it goes on. The scratch vectors serve as raw buffers: their sizes are
    // capacities, grown before a push could overflow them.
    //
    // Whether the store is consistent where the insertion works: no cell out of use among the
    // cavity and its neighbours, no slot twice on the free list (checked below).
    bool sound = true;
    const std::size_t count = protect ? findCavityBreadthFirst(located, q, sound)
                                      : findCavityDepthFirst(located, q, sound);
    Cell* const table = cells.data();  // stays where it is when cells are added
    std::int32_t* const pending = search.data();
    std::int32_t* const members = cavity.data();
    if (count == 0) {
        forgetVisits();
        throw std::runtime_error("Delaunay point insertion has no cavity.");
    }

    // The cavity's faces towards cells outside it (or towards no cell), in cavity order.
    // Whether a neighbour is in the cavity follows no pattern a branch could learn: every face
    // is written, and the count keeps it only when it is open. Until the faces are all known,
    // `back` holds the cavity cell.
    if (boundary.size() < 4 * count)
        boundary.resize(std::max(4 * count, 2 * boundary.size()));
    CavityFace* const faces = boundary.data();
    std::size_t faceCount = 0;
    static_assert(offsetof(CavityFace, outside) == 3 * sizeof(std::int32_t));
    // Storing the new cells numbers each corner locally and makes the new cell its owner:
    // those scattered lines are asked for as the faces are collected, so that their loads
    // overlap the work up to the storing instead of stalling it. (A request past a table's end
    // is never used and does no harm.)
    const std::uintptr_t numbers = reinterpret_cast<std::uintptr_t>(localNumber.data());
    const std::uintptr_t owners = reinterpret_cast<std::uintptr_t>(vertexCell.data());
    // Collects the faces of cavity cell c; `seen(n, marks)` is told each neighbour and its
    // marks (a missing neighbour reads as c).
    auto collect = [&](std::int32_t c, auto&& seen) {
        const Cell& cell = cellAt(table, c);
        for (int k = 0; k < 4; ++k) {
            const std::uintptr_t v = std::uint32_t(cell.vertices[std::size_t(k)]);
            const std::uintptr_t offset = v * sizeof(std::int32_t);
            __builtin_prefetch(reinterpret_cast<const void*>(numbers + offset), 1);
            __builtin_prefetch(reinterpret_cast<const void*>(owners + offset), 1);
        }
#if defined(__SSE2__)
        const __m128i corners =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell.vertices.data()));
#endif
        const unsigned protectedFaces = cell.protectedFaces;
        auto face = [&](auto index) {
            constexpr int k = decltype(index)::value;
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            const std::uint8_t marks = cellAt(table, n >= 0 ? n : c).marks;
            CavityFace& to = faces[faceCount];
#if defined(__SSE2__)
            // The face's three vertices in one store; the fourth lane is overwritten below.
            constexpr int order = kTetFace[k][0] | kTetFace[k][1] << 2 | kTetFace[k][2] << 4;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to.v.data()),
                             _mm_shuffle_epi32(corners, order));
#else
            to.v = tetFace(cell.vertices, k);
#endif
            to.outside = n;
            to.back = c;
            to.isProtected = ((protectedFaces >> k) & 1u) != 0;
            faceCount += (n < 0) | !(marks & Cell::kInCavity);
            seen(n, marks);
        };
        face(std::integral_constant<int, 0>{});
        face(std::integral_constant<int, 1>{});
        face(std::integral_constant<int, 2>{});
        face(std::integral_constant<int, 3>{});
    };
    if (protect) {
        // The cavity found breadth first is listed by the depth-first walk from the located
        // cell over its own cells. A listed cell keeps its cavity mark and loses its visit, so
        // a neighbour is due when it has both. Each cell pushes at most four entries, which the
        // buffer holds with room for the last cell's writes. The walk passes protected faces
        // too: an insertion with a protected face between two cavity cells is refused whatever
        // the order, and in any other the search crossed every face the walk does.
        constexpr std::uint8_t kUnlisted = Cell::kInCavity | Cell::kVisited;
        pending[0] = located;
        std::size_t top = 1;
        std::size_t listed = 0;
        while (top != 0) {
            const std::int32_t c = pending[--top];
            Cell& cell = cellAt(table, c);
            if (cell.marks != kUnlisted)
                continue;
            cell.marks = Cell::kInCavity;
            members[listed++] = c;
            collect(c, [&](std::int32_t n, std::uint8_t marks) {
                pending[top] = n;
                top += marks == kUnlisted;
            });
        }
    } else {
        for (std::size_t i = 0; i < count; ++i)
            collect(members[i], [](std::int32_t, std::uint8_t) {});
    }
    // Each open face's outer cell must point back to the cavity cell, through the face that
    // becomes `back`; the open faces alone are looked at, the closed ones were passed over.
    unsigned broken = 0;
    for (std::size_t i = 0; i < faceCount; ++i) {
        CavityFace& f = faces[i];
        if (f.outside < 0) {
            f.back = -1;
            continue;
        }
        const Cell& outside = cellAt(table, f.outside);
        const unsigned match = facesTowards(outside.neighbours, f.back);
        // (A broken address is a face pointing back nowhere: match - 1 wraps.) No cell is
        // read by `back` before the check below.
        broken |= (match - 1u) >> 31;
        sound = sound & (outside.alive != 0);
        f.back = std::int32_t(std::bit_width(match)) - 1;  // the last face that points back
    }
    if (broken != 0) {
        forgetVisits();
        throw std::runtime_error("Broken Delaunay neighbour addressing.");
    }
    // No outer cell is in the cavity: clearing its marks clears its visit (if it had one).
    auto clearOuterMarks = [&] {
        for (std::size_t i = 0; i < faceCount; ++i) {
            if (faces[i].outside >= 0)
                cellAt(table, faces[i].outside).marks = 0;
        }
    };

    if (protect) {
        // Refused when q is not strictly inside some boundary face: which face shows it does not
        // matter, so the faces are tested two at a time.
        bool refused = false;
        std::size_t i = 0;
        for (; i + 1 < faceCount && !refused; i += 2) {
            const auto& f = faces[i].v;
            const auto& g = faces[i + 1].v;
            const std::array<int, 2> sides = orientSignPair(
                pts[std::size_t(f[0])], pts[std::size_t(f[1])], pts[std::size_t(f[2])], q,
                pts[std::size_t(g[0])], pts[std::size_t(g[1])], pts[std::size_t(g[2])], q);
            refused = (sides[0] <= 0) | (sides[1] <= 0);
            // Read with its vertices turned, the orientation of the new cell over the face.
            faces[i].side = std::int8_t(-sides[0]);
            faces[i + 1].side = std::int8_t(-sides[1]);
        }
        if (i < faceCount && !refused) {
            const auto& f = faces[i].v;
            refused = orientSign(pts[std::size_t(f[0])], pts[std::size_t(f[1])],
                                 pts[std::size_t(f[2])], q) <= 0;
            faces[i].side = -1;
        }
        // Most cavity cells have no protected face: only the faces set are visited.
        for (std::size_t i = 0; i < count && !refused; ++i) {
            const Cell& cell = cellAt(table, members[i]);
            for (unsigned set = cell.protectedFaces; set != 0 && !refused; set &= set - 1) {
                const std::int32_t n = cell.neighbours[std::size_t(std::countr_zero(set))];
                refused = n >= 0 && (cellAt(table, n).marks & Cell::kInCavity);
            }
        }
        if (refused) {
            for (std::size_t i = 0; i < count; ++i)
                cellAt(table, members[i]).marks = 0;
            clearOuterMarks();
            return false;
        }
    }

    // The slots the new cells take from the free list beyond the cavity's own must be distinct
    // cells out of use (marked while checked).
    const std::size_t reused =
        std::min(freeCells.size(), faceCount > count ? faceCount - count : 0);
    for (std::size_t i = freeCells.size() - reused; i < freeCells.size(); ++i) {
        Cell& cell = cells[freeCells[i]];
        sound = sound && !cell.alive && !(cell.marks & Cell::kInCavity);
        cell.marks |= Cell::kInCavity;
    }
    for (std::size_t i = freeCells.size() - reused; i < freeCells.size(); ++i)
        cells[freeCells[i]].marks &= std::uint8_t(~Cell::kInCavity);
    if (!sound) {
        // A new cell may then share its slot with another or with a neighbour: store and link
        // cell by cell, in the order that decides which write stands.
        clearOuterMarks();
        commitInOrder(p, count, faceCount);
        return true;
    }

    // The cavity's cells go to the free list, from which the new cells take their slots last
    // freed first.
    std::size_t freeCount = freeCells.size();
    freeCells.resize(freeCount + count);
    std::int32_t* const freeSlots = freeCells.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t c = members[i];
        Cell& cell = cellAt(table, c);
        cell.alive = 0;
        cell.marks = 0;
        freeSlots[freeCount++] = c;
    }
    liveCells -= count;

    // The boundary's vertices get small local numbers, and a square table over them holds the
    // new cell on each directed boundary edge: pairing the faces is then three stores and three
    // loads per cell. The table and the numbers return to empty before the insertion ends.
    if (edgeCells.empty())
        edgeCells.assign(kLocalVertices * kLocalVertices, -1);
    if (localNumber.size() < points.size())
        localNumber.resize(points.size(), -1);
    if (faceLocals.size() < faceCount)
        faceLocals.resize(std::max(faceCount, 2 * faceLocals.size()));
    std::int32_t* const edgeCell = edgeCells.data();
    std::int32_t* const localOf = localNumber.data();
    std::uint32_t* const locals = faceLocals.data();
    // Numbering stops at the first face with a number beyond the table, so a face's three new
    // numbers may pass its size.
    std::int32_t localVertices[kLocalVertices + 3];
    std::size_t localCount = 0;
    std::size_t tabled = 0;  // faces whose edges are in the table
    bool orderly = true;     // every directed edge seen once so far, every vertex numbered
    // Whether a vertex is new to the cavity follows no pattern a branch could learn: it is
    // written as if new either way, and the count keeps it only when it is.
    auto number = [&](std::int32_t v) {
        std::int32_t& slot = localOf[std::size_t(v)];
        const std::int32_t known = slot;
        const bool fresh = known < 0;
        localVertices[localCount] = v;
        slot = fresh ? std::int32_t(localCount) : known;
        localCount += fresh;
        return std::size_t(slot);
    };
    auto forgetNumbers = [&] {
        for (std::size_t i = 0; i < localCount; ++i)
            localOf[std::size_t(localVertices[i])] = -1;
    };
    auto emptyTable = [&] {
        for (std::size_t i = 0; i < tabled; ++i) {
            const std::size_t a = locals[i] & 0xff, b = (locals[i] >> 8) & 0xff,
                              c = locals[i] >> 16;
            edgeCell[b * kLocalVertices + c] = -1;
            edgeCell[c * kLocalVertices + a] = -1;
            edgeCell[a * kLocalVertices + b] = -1;
        }
        forgetNumbers();
    };

    if (created.size() < faceCount)
        created.resize(std::max(faceCount, 2 * created.size()));
    std::int32_t* const made = created.data();
    if (vertexCell.size() < points.size())
        vertexCell.resize(points.size(), -1);
    std::int32_t* const owner = vertexCell.data();
    std::int32_t last = -1;
    // The live count and the new point's owner are written back once, when the cells are
    // stored: the cells' byte stores may alias them, which would otherwise load and store them
    // again for every cell. The new cell at position `overBudget` is the first the budget does
    // not allow (faceCount: none).
    const std::uint64_t live = liveCells;
    const std::size_t overBudget =
        live >= cellBudget ? 0 : std::size_t(std::min<std::uint64_t>(faceCount, cellBudget - live));
    // Keeps the free list, the walk's start, the live count and the owners as storing cell by
    // cell would before a throw, with `stored` new cells in.
    auto fail = [&](const char* message, std::size_t stored) {
        emptyTable();
        clearOuterMarks();
        freeCells.resize(freeCount);
        liveCells = live + stored;
        if (last >= 0) {
            startCell = last;
            owner[std::size_t(p)] = last;
        }
        throw std::runtime_error(message);
    };
    // The new cells' orientations, decided two faces at a time before any cell is stored. A
    // protected insertion has them already: its visibility test is the same exact sign.
    if (!protect && delaunayStore) {
        // In a Delaunay store q lies strictly on the cavity cell's side of every face towards a
        // cell outside the cavity: the two cells' spheres meet in the face's circle, the outer
        // cell's apex is not inside the inner one's sphere, so on the far side of the face's
        // plane the outer sphere holds the inner one, and on the plane itself the two are one
        // disc; q, in the inner closed sphere and strictly outside the outer one, is neither
        // there nor on the plane. Read with its vertices turned, that is the exact sign -1.
        // Only the outer faces of the bounding cell are tested.
        for (std::size_t i = 0; i < faceCount; ++i) {
            const auto& f = faces[i].v;
            faces[i].side = faces[i].outside >= 0
                                ? std::int8_t(-1)
                                : std::int8_t(orientSign(pts[std::size_t(f[1])],
                                                         pts[std::size_t(f[2])], q,
                                                         pts[std::size_t(f[0])]));
        }
    } else if (!protect) {
        std::size_t i = 0;
        for (; i + 1 < faceCount; i += 2) {
            const auto& f = faces[i].v;
            const auto& g = faces[i + 1].v;
            const std::array<int, 2> sides = orientSignPair(
                pts[std::size_t(f[1])], pts[std::size_t(f[2])], q, pts[std::size_t(f[0])],
                pts[std::size_t(g[1])], pts[std::size_t(g[2])], q, pts[std::size_t(g[0])]);
            faces[i].side = std::int8_t(sides[0]);
            faces[i + 1].side = std::int8_t(sides[1]);
        }
        if (i < faceCount) {
            const auto& f = faces[i].v;
            faces[i].side = std::int8_t(orientSign(pts[std::size_t(f[1])], pts[std::size_t(f[2])],
                                                   q, pts[std::size_t(f[0])]));
        }
    }
    for (std::size_t i = 0; i < faceCount; ++i) {
        const CavityFace& f = faces[i];
        std::int32_t a = f.v[0], b = f.v[1], c = f.v[2];
        const int s = f.side;
        if (s == 0)
            fail("A degenerate Delaunay cavity could not be retriangulated.", i);
        if (s < 0)
            std::swap(b, c);
        std::int32_t index = 0;
        if (freeCount != 0) {
            index = freeSlots[--freeCount];
        } else {
            if (cells.size() >= kMaxCellSlots)
                fail("Native mesh exceeds 32-bit cell addressing capacity.", i);
            index = cells.append();
        }
        Cell& cell = cellAt(table, index);
        Cell fresh;
        fresh.vertices = {a, b, c, p};
        fresh.neighbours = {-1, -1, -1, f.outside};
        fresh.alive = 1;
        fresh.protectedFaces = f.isProtected ? 8 : 0;
        cell = fresh;
        owner[std::size_t(a)] = index;
        owner[std::size_t(b)] = index;
        owner[std::size_t(c)] = index;
        last = index;
        made[i] = index;
        if (i == overBudget)
            fail("Native working cell budget exceeded.", i + 1);
        if (f.outside >= 0) {
            Cell& outer = cellAt(table, f.outside);
            outer.neighbours[std::size_t(f.back)] = index;
            outer.marks = 0;
        }
        if (!orderly)
            continue;
        // Faces 0, 1, 2 hold p and the boundary edges b -> c, c -> a, a -> b.
        const std::size_t la = number(a), lb = number(b), lc = number(c);
        orderly = (la | lb | lc) < kLocalVertices;
        if (!orderly)
            continue;
        std::int32_t& bc = edgeCell[lb * kLocalVertices + lc];
        std::int32_t& ca = edgeCell[lc * kLocalVertices + la];
        std::int32_t& ab = edgeCell[la * kLocalVertices + lb];
        orderly = (bc & ca & ab) < 0;  // all three empty
        bc = ca = ab = index;
        locals[tabled++] = std::uint32_t(la | lb << 8 | lc << 16);
    }
    freeCells.resize(freeCount);
    liveCells = live + faceCount;
    if (last >= 0) {
        startCell = last;
        owner[std::size_t(p)] = last;
    }
    if (createdLog)
        createdLog->insert(createdLog->end(), made, made + faceCount);

    // A cell finds its neighbour under the reverse of each of its own directed edges. Each
    // entry is read once, by the one face with the reverse edge, and emptied as it is read: when
    // every face has found its three neighbours, every entry written has been read.
    for (std::size_t i = 0; i < faceCount && orderly; ++i) {
        const std::size_t a = locals[i] & 0xff, b = (locals[i] >> 8) & 0xff, c = locals[i] >> 16;
        std::int32_t& cb = edgeCell[c * kLocalVertices + b];
        std::int32_t& ac = edgeCell[a * kLocalVertices + c];
        std::int32_t& ba = edgeCell[b * kLocalVertices + a];
        const std::int32_t n0 = cb, n1 = ac, n2 = ba;
        cb = ac = ba = -1;
        orderly = (n0 | n1 | n2) >= 0;
        auto& neighbours = cellAt(table, made[i]).neighbours;
        neighbours[0] = n0;
        neighbours[1] = n1;
        neighbours[2] = n2;
    }
    if (orderly) {
        forgetNumbers();
        return true;
    }
    emptyTable();
    linkInOrder(faceCount);
    return true;
}

void DelaunayMesh::insertInOrder(const std::vector<std::int32_t>& order,
                                 const std::function<void(std::size_t)>& progress)
{
    const std::size_t total = points.size();
    // Working numbers: the points in insertion order first, then every other point in index
    // order. Neighbours in space are then mostly neighbours in memory, so the coordinates and
    // vertex slots an insertion reads are cached. To the insertion the numbers are only labels
    // (it decides by coordinates and compares labels for equality alone), so renumbering back
    // afterwards gives the store that inserting under the original numbers gives.
    std::vector<std::int32_t> working(total, -1);
    std::vector<std::int32_t> original(total);
    bool distinct = true;
    for (std::size_t i = 0; i < order.size() && distinct; ++i) {
        const std::int32_t v = order[i];
        distinct = v >= 0 && std::size_t(v) < total && working[std::size_t(v)] < 0;
        if (distinct) {
            working[std::size_t(v)] = std::int32_t(i);
            original[i] = v;
        }
    }
    if (!distinct) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            insertPoint(order[i], false);
            if (progress && i % 128 == 0)
                progress(i);
        }
        return;
    }
    std::int32_t next = std::int32_t(order.size());
    for (std::size_t v = 0; v < total; ++v) {
        if (working[v] < 0) {
            working[v] = next;
            original[std::size_t(next++)] = std::int32_t(v);
        }
    }
    std::vector<Point> ordered(total);
    const std::int32_t* const from = original.data();
    for (std::size_t i = 0; i < total; ++i) {
        // The order scatters the reads over the whole list: ask for them ahead.
        if (i + kGatherAhead < total)
            __builtin_prefetch(&points[std::size_t(from[i + kGatherAhead])]);
        ordered[i] = points[std::size_t(from[i])];
    }
    // Every point has its vertex slot from the start, and the scratch of the renumbering is
    // taken now: renumbering back after a throw must not allocate.
    if (vertexCell.size() < total)
        vertexCell.resize(total, -1);
    std::vector<std::int32_t> scratch(vertexCell.size());
    relabel(working, scratch);
    working = {};
    renumbered = ordered.data();
    // The store as constructed, one cell, is Delaunay, and each unprotected insertion into a
    // Delaunay store leaves one: the new cells' spheres lie within the union of the cavity
    // cell's and the outer cell's on either side of their face. (Spheres through points that
    // are not finite have no such order. Nor is it kept where a nonzero coordinate lies below
    // 2^-190: the exact predicates then lose bits to underflow beside coordinates of order one,
    // and their in-sphere sign can be wrong.)
    const auto exactRange = [](double c) {
        const double a = std::fabs(c);
        return a == 0.0 || (a >= 0x1p-190 && a <= std::numeric_limits<double>::max());
    };
    delaunayStore = cells.size() == 1 && liveCells == 1 && freeCells.empty() &&
                    std::all_of(ordered.begin(), ordered.end(), [&](const Point& point) {
                        return exactRange(point.x) && exactRange(point.y) && exactRange(point.z);
                    });
    try {
        for (std::size_t i = 0; i < order.size(); ++i) {
            insertPoint(std::int32_t(i), false);
            if (progress && i % 128 == 0)
                progress(i);
        }
    } catch (...) {
        delaunayStore = false;
        renumbered = nullptr;
        relabel(original, scratch);
        throw;
    }
    delaunayStore = false;
    renumbered = nullptr;
    relabel(original, scratch);
}

void DelaunayMesh::relabel(const std::vector<std::int32_t>& to, std::vector<std::int32_t>& scratch)
{
    const std::size_t total = to.size();
    const std::int32_t* const map = to.data();
    Cell* const table = cells.data();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (std::int32_t& v : table[i].vertices) {
            if (v >= 0 && std::size_t(v) < total)
                v = map[std::size_t(v)];
        }
    }
    for (std::size_t v = 0; v < vertexCell.size(); ++v)
        scratch[v < total ? std::size_t(map[v]) : v] = vertexCell[v];
    vertexCell.swap(scratch);
}

void DelaunayMesh::commitInOrder(std::int32_t p, std::size_t count, std::size_t faceCount)
{
    for (std::size_t i = 0; i < count; ++i) {
        Cell& cell = cells[cavity[i]];
        cell.alive = 0;
        cell.marks = 0;
        freeCells.push_back(cavity[i]);
        --liveCells;
    }
    const std::size_t mask = startLinks(faceCount);
    std::int64_t open = 0;
    for (std::size_t i = 0; i < faceCount; ++i) {
        const CavityFace f = boundary[i];
        const std::int32_t index = storeCell(f.v[0], f.v[1], f.v[2], p);
        startCell = index;
        cells[index].neighbours[3] = f.outside;
        if (f.outside >= 0)
            cells[f.outside].neighbours[std::size_t(f.back)] = index;
        cells[index].protectedFaces = f.isProtected ? 8 : 0;
        open += pairFaces(index, mask);
    }
    if (open != 0)
        throw std::runtime_error("The Delaunay insertion cavity is not closed.");
}

std::size_t DelaunayMesh::startLinks(std::size_t faceCount)
{
    std::size_t size = 64;
    while (size < faceCount * 6)
        size *= 2;
    if (links.size() < size)
        links.assign(size, LinkSlot{0, -1, -1, 0});
    // A new generation empties the table without touching it; only a wrapped counter clears.
    if (++linkGeneration == 0) {
        for (LinkSlot& slot : links)
            slot.generation = 0;
        linkGeneration = 1;
    }
    return links.size() - 1;
}

std::int64_t DelaunayMesh::pairFaces(std::int32_t index, std::size_t mask)
{
    const auto v = cells[index].vertices;
    // Face k < 3 holds the inserted point and the two boundary vertices other than vertex k.
    const std::uint64_t keys[3] = {edgeKey(v[1], v[2]), edgeKey(v[0], v[2]), edgeKey(v[0], v[1])};
    std::int64_t open = 0;
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t key = keys[k];
        std::size_t h = std::size_t((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
        for (;; h = (h + 1) & mask) {
            LinkSlot& slot = links[h];
            if (slot.generation != linkGeneration) {
                slot = {key, index, k, linkGeneration};
                ++open;
                break;
            }
            if (slot.key == key && slot.cell >= 0) {
                cells[index].neighbours[std::size_t(k)] = slot.cell;
                cells[slot.cell].neighbours[std::size_t(slot.face)] = index;
                slot.cell = -1;  // paired: later lookups pass over it
                --open;
                break;
            }
        }
    }
    return open;
}

void DelaunayMesh::linkInOrder(std::size_t count)
{
    const std::int32_t* const made = created.data();
    for (std::size_t i = 0; i < count; ++i) {
        auto& neighbours = cells[made[i]].neighbours;
        neighbours[0] = neighbours[1] = neighbours[2] = -1;
    }
    const std::size_t mask = startLinks(count);
    std::int64_t open = 0;
    for (std::size_t i = 0; i < count; ++i)
        open += pairFaces(made[i], mask);
    if (open != 0)
        throw std::runtime_error("The Delaunay insertion cavity is not closed.");
}

bool DelaunayMesh::hasEdge(std::int32_t a, std::int32_t b)
{
    if (a < 0 || std::size_t(a) >= vertexCell.size() || vertexCell[std::size_t(a)] == -1)
        return false;
    // However the search ends, the cells it marked are cleared on the way out.
    visited.clear();
    const AtExit clearMarks{[this] {
        for (std::int32_t c : visited)
            cells[c].marks &= std::uint8_t(~Cell::kVisited);
    }};
    stack.clear();
    stack.push_back(vertexCell[std::size_t(a)]);
    while (!stack.empty()) {
        const std::int32_t c = stack.back();
        stack.pop_back();
        Cell& cell = cells[c];
        if (!cell.alive || (cell.marks & Cell::kVisited))
            continue;
        cell.marks |= Cell::kVisited;
        visited.push_back(c);
        bool holdsA = false;
        for (std::int32_t v : cell.vertices) {
            if (v == b)
                return true;
            holdsA = holdsA || v == a;
        }
        if (!holdsA)
            continue;
        for (int k = 0; k < 4; ++k) {
            if (cell.vertices[std::size_t(k)] == a)
                continue;
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            if (n >= 0)
                stack.push_back(n);
        }
        if (stack.size() % 128 == 0)
            poll();
    }
    return false;
}

bool DelaunayMesh::cachedHasEdge(std::map<std::pair<std::int32_t, std::int32_t>, bool>& memo,
                                 const std::pair<std::int32_t, std::int32_t>& key)
{
    const auto it = memo.find(key);
    if (it != memo.end())
        return it->second;
    const bool found = hasEdge(key.first, key.second);
    memo.emplace(key, found);
    return found;
}

void DelaunayMesh::setDomainClass(std::int32_t cell, std::int32_t value)
{
    if (std::size_t(cell) >= cells.size())
        return;  // no such slot: nothing could read it back
    cells[cell].domainBits = value > 0 ? 1 : (value < 0 ? 3 : 0);
}

void DelaunayMesh::setCachedSpacing(std::int32_t cell, double value)
{
    if (std::size_t(cell) >= cells.size())
        return;
    cells[cell].spacingCached = 1;
    if (std::size_t(cell) >= cachedSpacings.size())
        cachedSpacings.resize(std::max(cells.size(), std::size_t(cell) + 1), 0.0);
    cachedSpacings[std::size_t(cell)] = value;
}

bool DelaunayMesh::touchesBoundingVertex(std::int32_t cell) const
{
    for (std::int32_t v : cells[cell].vertices) {
        if (v >= boundingVertex && v < boundingVertex + 4)
            return true;
    }
    return false;
}

}  // namespace vrix::meshing
