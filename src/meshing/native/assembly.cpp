#include "meshing/native/assembly.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/gradation.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sliverperturb.h"
#include "meshing/native/sortfour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace vrix::meshing {

namespace {

std::ostringstream classicStream()
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

// Both checks of an output cell at once: its volume over the normalized points, orient3d's value
// bit for bit, and whether its determinant over the exported (world) points is surely positive:
// the float value lies above 1e-14 times the permanent of the vertex differences, far over the
// rounding of the subtractions, products and sums that form it (about seven epsilons of the
// permanent; the permanent's floor keeps underflow out). The two determinants take the same
// operations in the same order, so they are formed in the two lanes of one vector (the normalized
// points in the low lane), each lane giving the scalar bits.
struct CellCheck {
    double volume;
    bool clearlyPositive;  // false decides nothing
};

CellCheck checkCell(const Cell& cell, const std::vector<Point>& points,
                    const std::vector<Point>& world)
{
    struct Lanes {
        __m128d x, y, z;
    };
    const auto corner = [&](std::size_t k) {
        const Point& p = points[std::size_t(cell[k])];
        const Point& w = world[std::size_t(cell[k])];
        return Lanes{_mm_set_pd(w.x, p.x), _mm_set_pd(w.y, p.y), _mm_set_pd(w.z, p.z)};
    };
    const Lanes p0 = corner(0), p1 = corner(1), p2 = corner(2), p3 = corner(3);
    const auto edge = [](const Lanes& to, const Lanes& from) {
        return Lanes{_mm_sub_pd(to.x, from.x), _mm_sub_pd(to.y, from.y), _mm_sub_pd(to.z, from.z)};
    };
    const Lanes a1 = edge(p1, p0), a2 = edge(p2, p0), a3 = edge(p3, p0);
    // (a3.z a2.y - a3.y a2.z) a1.x - (a3.z a2.x - a3.x a2.z) a1.y + (a3.y a2.x - a3.x a2.y) a1.z
    const __m128d zy = _mm_mul_pd(a3.z, a2.y), yz = _mm_mul_pd(a3.y, a2.z);
    const __m128d zx = _mm_mul_pd(a3.z, a2.x), xz = _mm_mul_pd(a3.x, a2.z);
    const __m128d yx = _mm_mul_pd(a3.y, a2.x), xy = _mm_mul_pd(a3.x, a2.y);
    const __m128d det = _mm_add_pd(
        _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(zy, yz), a1.x), _mm_mul_pd(_mm_sub_pd(zx, xz), a1.y)),
        _mm_mul_pd(_mm_sub_pd(yx, xy), a1.z));
    const __m128d sign = _mm_set1_pd(-0.0);
    const auto abs = [&](__m128d v) { return _mm_andnot_pd(sign, v); };
    const __m128d permanent = _mm_add_pd(
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(abs(zy), abs(yz)), abs(a1.x)),
                   _mm_mul_pd(_mm_add_pd(abs(zx), abs(xz)), abs(a1.y))),
        _mm_mul_pd(_mm_add_pd(abs(yx), abs(xy)), abs(a1.z)));
    // orient3d's filter: its float determinant stands unless it lies within 1e-14 l^3 of zero,
    // l the longest of the three edges (the largest correctly rounded root is the root of the
    // largest square; max(b, a) here is std::max(a, b)).
    const auto square = [](const Lanes& a) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(a.x, a.x), _mm_mul_pd(a.y, a.y)),
                          _mm_mul_pd(a.z, a.z));
    };
    const __m128d l =
        _mm_sqrt_pd(_mm_max_pd(square(a3), _mm_max_pd(square(a2), square(a1))));
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(l, _mm_set1_pd(1e-14)), l), l);
    const int close = _mm_movemask_pd(_mm_cmpgt_pd(cube, abs(det)));
    const int clear = _mm_movemask_pd(
        _mm_and_pd(_mm_cmpgt_pd(permanent, _mm_set1_pd(1e-250)),
                   _mm_cmpgt_pd(det, _mm_mul_pd(_mm_set1_pd(1e-14), permanent))));
    const double volume =
        (close & 1) ? orient3d(cell, points) : _mm_cvtsd_f64(det) / 6.0;
    return {volume, (clear & 2) != 0};
}

// The faces of the cells grouped as the writer wants them, before the patches are known: the
// internal faces by owner, then by neighbour, and the boundary faces in key order. `internal`
// has room for all faces: the boundary faces join it patch by patch once matched.
struct FaceLists {
    std::vector<OutputFace> internal;
    std::vector<OutputFace> boundary;
};

// From the table of all faces in key order, which is emptied: the internal faces go straight to
// their owner's range (counted first) and the few of one owner are put in neighbour order. Two
// cells share at most one face, so this is the order of one sort of all of them.
FaceLists listsFromTable(OutputFaceMap& table, std::size_t cellCount)
{
    // end[o] first counts the faces owned by cell o, then the faces owned by cells before o,
    // then serves as the fill cursor of owner o, which leaves it at the end of o's range.
    std::vector<std::uint32_t> end(cellCount, 0);
    std::size_t internal = 0;
    for (const auto& [key, face] : table) {
        (void)key;
        if (face.neighbour >= 0) {
            ++internal;
            ++end[std::size_t(face.owner)];
        }
    }
    std::uint32_t total = 0;
    for (std::uint32_t& e : end) {
        const std::uint32_t n = e;
        e = total;
        total += n;
    }
    FaceLists lists;
    lists.internal.reserve(table.size());
    lists.internal.resize(internal);
    lists.boundary.reserve(table.size() - internal);
    for (const auto& [key, face] : table) {
        (void)key;
        if (face.neighbour >= 0)
            lists.internal[end[std::size_t(face.owner)]++] = face;
        else
            lists.boundary.push_back(face);
    }
    table.clear();
    std::vector<OutputFace>& faces = lists.internal;
    std::uint32_t first = 0;
    for (const std::uint32_t last : end) {
        for (std::uint32_t i = first + 1; i < last; ++i)
            for (std::uint32_t j = i; j > first && faces[j].neighbour < faces[j - 1].neighbour; --j)
                std::swap(faces[j], faces[j - 1]);
        first = last;
    }
    return lists;
}

// From the cell across each face slot, which is emptied: each cell's owned faces (those whose
// other cell has a larger number) in neighbour order, and the boundary faces sorted by key. The
// same lists as from the table, without sorting every face by its vertices.
FaceLists listsFromPairing(const std::vector<Cell>& cells, LargeVector<std::int32_t>& across)
{
    if (across.size() != 4 * cells.size())
        throw std::runtime_error("Invalid output face pairing.");
    const std::int32_t* const link = across.data();
    // Every slot not on the boundary shares its face with one other: the internal faces are
    // half of the rest.
    std::size_t boundary = 0;
    std::int32_t top = -1;
    for (std::size_t s = 0; s < across.size(); ++s) {
        boundary += std::size_t(link[s] < 0);
        top = std::max(top, link[s]);
    }
    if (std::size_t(top + 1) > cells.size())
        throw std::runtime_error("Invalid output face pairing.");
    FaceLists lists;
    lists.internal.reserve((across.size() - boundary) / 2 + boundary);
    KeyedFaces keyed;
    keyed.reserve(boundary);
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::int32_t* const l = link + 4 * c;
        const std::int32_t cell = std::int32_t(c);
        // The faces the cell owns, in neighbour order: each keyed by its neighbour with its slot
        // below, the others last.
        std::uint64_t owned[4];
        for (std::size_t k = 0; k < 4; ++k)
            owned[k] = l[k] > cell ? std::uint64_t(l[k]) << 2 | k : kNone;
        sortFour(owned);
        for (std::size_t i = 0; i < 4 && owned[i] != kNone; ++i) {
            OutputFace face;
            face.v = tetFace(cells[c], int(owned[i] & 3));
            face.owner = cell;
            face.neighbour = std::int32_t(owned[i] >> 2);
            lists.internal.push_back(face);
        }
        appendUnpairedFaces(cells, l, c, keyed);
    }
    LargeVector<std::int32_t>().swap(across);
    sortKeyedFaces(keyed);
    lists.boundary.reserve(keyed.size());
    for (const auto& [key, face] : keyed)
        lists.boundary.push_back(face);
    return lists;
}

}  // namespace

bool memoryHolds(const SliverMemory& memory, const std::vector<Cell>& cells)
{
    if (memory.adjacent.size() != 4 * memory.cells.size())
        return false;
    // The dead cells are few: the runs of live ones between them are compared as blocks.
    const Cell* const listed = memory.cells.data();
    const std::size_t n = memory.cells.size();
    std::size_t live = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && listed[j][0] >= 0)
            ++j;
        const std::size_t run = j - i;
        if (run > cells.size() - live ||
            (run > 0 && std::memcmp(listed + i, cells.data() + live, run * sizeof(Cell)) != 0))
            return false;
        live += run;
        while (j < n && listed[j][0] < 0)
            ++j;
        i = j;
    }
    return live == cells.size();
}

namespace {

// The boundary faces' sorted keys, and a mark on each of their vertices; false when a boundary
// face is listed twice (two cells hold it unlinked).
bool boundaryFaces(const SliverMemory& memory, std::vector<FaceKey>& keys,
                   std::vector<std::uint8_t>& marked)
{
    const std::int32_t* const link = memory.adjacent.data();
    for (std::size_t c = 0; c < memory.cells.size(); ++c) {
        const std::int32_t* const l = link + 4 * c;
        if (memory.cells[c][0] < 0 || (l[0] | l[1] | l[2] | l[3]) >= 0)
            continue;
        for (int k = 0; k < 4; ++k)
            if (l[k] < 0)
                keys.push_back(sortedKey(tetFace(memory.cells[c], k)));
    }
    std::sort(keys.begin(), keys.end(),
              [](const FaceKey& x, const FaceKey& y) { return keyBefore(x, y); });
    std::int32_t top = -1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && sameKey(keys[i - 1], keys[i]))
            return false;
        top = std::max(top, keys[i][2]);
    }
    marked.assign(std::size_t(top + 1), 0);
    for (const FaceKey& key : keys)
        for (const std::int32_t v : key)
            marked[std::size_t(v)] = 1;
    return true;
}

}  // namespace

LargeVector<std::int32_t> takeOutputPairing(SliverMemory& memory, const std::vector<Cell>& cells)
{
    if (!memoryHolds(memory, cells))
        return {};
    // The links are checked as they are read, since a wrong one would silently give a face the
    // wrong cells: each shared face is read from its lower-numbered cell, whose link must find a
    // live cell holding the face that links back on that face; counting the links from the
    // higher-numbered side then shows that no other link names either cell on it. A boundary
    // face must not be shared by two linked cells (a third cell on the face): only the shared
    // faces with all three vertices on boundary faces are looked up.
    std::vector<FaceKey> boundary;
    std::vector<std::uint8_t> marked;
    if (!boundaryFaces(memory, boundary, marked))
        return {};
    auto onBoundary = [&](std::int32_t v) {
        return std::size_t(v) < marked.size() && marked[std::size_t(v)] != 0;
    };
    // The renumbered links never run ahead of the ones still to be read, so they are written
    // over them.
    const std::vector<std::int32_t> number = numberLiveCells(memory.cells).of;
    LargeVector<std::int32_t> across = std::move(memory.adjacent);
    LargeVector<std::int32_t>().swap(memory.adjacent);
    const Cell* const listed = memory.cells.data();
    std::size_t up = 0, down = 0;
    for (std::size_t c = 0; c < number.size(); ++c) {
        if (number[c] < 0)
            continue;
        const Cell& cell = listed[c];
        const __m128i self = _mm_set1_epi32(std::int32_t(c));
        __m128i vertex[4];
        for (std::size_t m = 0; m < 4; ++m)
            vertex[m] = _mm_set1_epi32(cell[m]);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t d = across[4 * c + k];
            if (d < 0) {
                across[4 * std::size_t(number[c]) + k] = -1;
                continue;
            }
            if (std::size_t(d) >= number.size() || number[std::size_t(d)] < 0 ||
                std::size_t(d) == c)
                return {};
            if (std::size_t(d) < c) {
                ++down;
            } else {
                // The places of d that hold a vertex of this face, and those that link back:
                // d holds all three, and links back on its other place alone.
                const __m128i other =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(listed + std::size_t(d)));
                __m128i on = _mm_setzero_si128();
                for (std::size_t m = 0; m < 4; ++m)
                    if (m != k)
                        on = _mm_or_si128(on, _mm_cmpeq_epi32(other, vertex[m]));
                const int missing = ~_mm_movemask_ps(_mm_castsi128_ps(on)) & 15;
                const __m128i links = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(across.data() + 4 * std::size_t(d)));
                const int back = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(links, self)));
                if (back != missing || missing == 0 || (missing & (missing - 1)) != 0)
                    return {};
                ++up;
                bool marked = true;
                for (std::size_t m = 0; m < 4 && marked; ++m)
                    marked = m == k || onBoundary(cell[m]);
                if (marked && std::binary_search(boundary.begin(), boundary.end(),
                                                 sortedKey(tetFace(cell, int(k)))))
                    return {};
            }
            across[4 * std::size_t(number[c]) + k] = number[std::size_t(d)];
        }
    }
    if (up != down)
        return {};
    across.resize(4 * cells.size());
    return across;
}

void assembleOutput(AttemptContext& attempt, OutputAssembly& in)
{
    std::vector<Cell>& cells = *in.cells;
    const std::vector<Point>& points = *in.points;
    const std::vector<Point>& world = *in.worldPoints;
    const std::vector<Triangle>& prepared = *in.preparedTriangles;
    const std::vector<Plane>& planes = *in.preparedPlanes;
    const std::vector<double>& areas = *in.preparedAreas;
    Result& result = attempt.result;
    const double scale = in.normalization.scale;

    if (cells.empty())
        throw std::runtime_error("No interior tetrahedra found.");

    double volume = 0.0;
    for (const Cell& cell : cells) {
        const auto [v, clear] = checkCell(cell, points, world);
        if (v <= 0.0)
            throw std::runtime_error(
                "Native mesh still contains a collapsed cell after local sliver optimization.");
        // Only the sign matters here; orient3d settles the cells the filter leaves open.
        if (!clear && orient3d(cell, world) <= 0.0)
            throw std::runtime_error(
                "A native cell could not be resolved at the exported coordinate precision.");
        volume += v;
    }
    if (std::fabs(volume - in.preparedVolume) > 1e-7 * in.preparedVolume)
        throw std::runtime_error("Recovered mesh volume does not match the input surface.");

    const bool paired = in.across && !in.across->empty();
    // A table of the boundary faces alone was left on these cells: the writer needs them all.
    if (!paired && in.faces->boundaryOnly())
        collectOutputBoundaryFaces(cells, *in.faces);
    FaceLists lists =
        paired ? listsFromPairing(cells, *in.across) : listsFromTable(*in.faces, cells.size());
    std::vector<double> covered(prepared.size(), 0.0);
    Match scratch;
    for (OutputFace& face : lists.boundary) {
        const Match& m = matchBoundary(in.matches, scratch, face.v, points, prepared, planes,
                                       *in.preparedTree, in.eps);
        if (m.patch < 0) {
            std::ostringstream block = classicStream();
            block << std::setprecision(17) << "Unmatched output boundary face:";
            for (std::int32_t v : face.v) {
                const Point p = in.normalization.toWorld(points[std::size_t(v)]);
                block << " (" << p.x << "," << p.y << "," << p.z << ")";
            }
            block << '\n';
            attempt.appendLogText(block.str());
            throw std::runtime_error(
                "An output face is not covered by its original boundary patch.");
        }
        face.patch = m.patch;
        result.boundaryMatchDeviation =
            std::max(result.boundaryMatchDeviation, std::sqrt(m.maxSampleDistance2) * scale);
        const Point& a = world[std::size_t(face.v[0])];
        const Point n = geometry::cross(geometry::subtract(world[std::size_t(face.v[1])], a),
                                        geometry::subtract(world[std::size_t(face.v[2])], a));
        for (const auto& [t, area] : m.contributions) {
            const Point& normal = planes[std::size_t(t)].normal;
            if (normal.x * n.x + normal.y * n.y + normal.z * n.z <= 0.0)
                throw std::runtime_error("A boundary face points into the domain.");
            covered[std::size_t(t)] += area;
        }
    }

    std::uint64_t tiny = 0;
    double largest = 0.0;
    for (std::size_t t = 0; t < prepared.size(); ++t) {
        const double d = std::fabs(covered[t] - areas[t]);
        if (d > faceCoverage(areas[t], prepared[t], *in.preparedPoints)) {
            std::ostringstream line = classicStream();
            line << "Final coverage: facet " << t << ", area " << areas[t] * scale * scale
                 << " m^2, ratio " << std::setprecision(16) << covered[t] / areas[t] << ".\n";
            attempt.appendLogText(line.str());
            throw std::runtime_error("Original boundary facet coverage was not preserved.");
        }
        if (d > areas[t] * 1e-6) {
            ++tiny;
            largest = std::max(largest, d * scale * scale);
        }
    }
    if (tiny > 0) {
        std::ostringstream line = classicStream();
        line << "Coverage roundoff allowance used for " << tiny
             << " tiny facets; maximum area discrepancy " << largest << " m^2.\n";
        attempt.appendLogText(line.str());
    }
    {
        std::ostringstream line = classicStream();
        line << std::setprecision(12) << "Numerical boundary matching: tolerance " << in.eps * scale
             << " m; sampled deviation " << result.boundaryMatchDeviation << " m.";
        attempt.appendLogLine(line.str());
    }

    // Internal faces by owner and neighbour, then the boundary faces patch by patch, each patch
    // in key order.
    // The internal faces' list has room for the boundary faces: each goes straight to the
    // range of its patch (counted first), without a list of its own per patch.
    const std::size_t internalCount = lists.internal.size();
    std::vector<OutputFace> faces = std::move(lists.internal);
    {
        const std::size_t patchCount = in.patches.size();
        auto patchOf = [patchCount](const OutputFace& face) {
            return face.patch >= 0 && std::size_t(face.patch) < patchCount
                       ? std::size_t(face.patch)
                       : patchCount;
        };
        // at[p] first counts the faces of patch p - 1, then serves as patch p's fill cursor.
        std::vector<std::size_t> at(patchCount + 1, 0);
        for (const OutputFace& face : lists.boundary)
            if (const std::size_t p = patchOf(face); p < patchCount)
                ++at[p + 1];
        at[0] = internalCount;
        for (std::size_t p = 0; p < patchCount; ++p)
            at[p + 1] += at[p];
        faces.resize(at[patchCount]);
        for (const OutputFace& face : lists.boundary)
            if (const std::size_t p = patchOf(face); p < patchCount)
                faces[at[p]++] = face;
        std::vector<OutputFace>().swap(lists.boundary);
    }

    std::vector<std::int32_t> number(points.size(), -1);
    std::vector<Point> outPoints;
    // At most every point is kept: the list is not grown a step at a time.
    outPoints.reserve(points.size());
    std::int32_t next = 0;
    for (Cell& cell : cells) {
        for (std::int32_t& v : cell) {
            std::int32_t& k = number[std::size_t(v)];
            if (k < 0) {
                k = next++;
                outPoints.push_back(world[std::size_t(v)]);
            }
            v = k;
        }
    }
    for (OutputFace& face : faces) {
        for (std::int32_t& v : face.v)
            v = number[std::size_t(v)];
    }

    attempt.checkCancelled();
    if (attempt.progress)
        attempt.progress(90);
    result.points = std::move(outPoints);
    result.cells = std::move(cells);
    result.faces = std::move(faces);
    result.patches = std::move(in.patches);
    result.internalFaceCount = internalCount;
}

}  // namespace vrix::meshing
