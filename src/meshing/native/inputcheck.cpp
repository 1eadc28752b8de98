/*
 * Turns a raw input surface into the working boundary that meshing starts from, or throws the text
 * of the first test it fails. Options and input sizes are tested first, then points are normalised
 * and merged, and triangles are rewritten onto the merged points while the uses of their edges are
 * gathered. Sorting those uses gives triangle adjacency, which drives the walk that splits the
 * surface into shells and makes their windings agree. Signed volume then turns each shell outward,
 * nesting parity turns cavity shells back, and an intersection test closes the sequence. The steps
 * share one InputBoundary and depend on this order, since each relies on what the earlier ones
 * established.
 */
#include "meshing/native/inputcheck.h"

#include "geometry/ops/selfintersection.h"
#include "meshing/native/facemap.h"
#include "meshing/native/normalization.h"
#include "meshing/native/surfaceindex.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace vrix::meshing {

namespace {

using Edge = std::pair<std::int32_t, std::int32_t>;
// A triangle using an edge, with +1 when it runs from the smaller to the larger vertex index.
using EdgeUse = std::pair<std::int32_t, int>;

// Swapping two corners reverses the winding and so the normal: (0,1,2) becomes (0,2,1). Corner 0
// stays in place, so code that reads v[0] finds the same vertex before and after.
void flip(Triangle& t)
{
    std::swap(t.v[1], t.v[2]);
}

std::string pointText(const Point& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

// One use of an edge, listed in the order the triangles are collected.
struct EdgeUseOf {
    Edge edge;
    EdgeUse use;
};

// Merged, normalised triangles without degenerate ones or repeats, with the uses of every edge.
void collectTriangles(AttemptContext& attempt, const Surface& surface, InputBoundary& boundary,
                      std::vector<EdgeUseOf>& edges)
{
    // The first triangle with each sorted vertex triple.
    FaceMap<std::int32_t> keys;
    keys.reserve(surface.triangles.size());
    // Three uses a triangle is the upper bound, reached when none is dropped, so the list never
    // reallocates while it is filled.
    edges.reserve(3 * surface.triangles.size());
    for (const Triangle& input : surface.triangles) {
        if (input.patch < 0 || std::size_t(input.patch) >= surface.patches.size())
            throw std::runtime_error("Invalid boundary patch index.");
        Triangle t = input;
        for (std::int32_t& v : t.v) {
            if (v < 0 || std::size_t(v) >= surface.points.size())
                throw std::runtime_error("Invalid surface vertex index.");
            // From here on the corners are working point indices. Merging may have made two of
            // them equal; such a triangle has a zero cross product and is dropped below.
            v = boundary.pointMap[std::size_t(v)];
        }
        const Point& p0 = boundary.points[std::size_t(t.v[0])];
        const Point& p1 = boundary.points[std::size_t(t.v[1])];
        const Point& p2 = boundary.points[std::size_t(t.v[2])];
        // The cross product's length is twice the triangle's area, in normalised units. Legs of
        // 1e-9 at a right angle give 1e-18, so that triangle is dropped; legs of 1e-7 give 1e-14
        // and it stays.
        if (geometry::magnitude(
                geometry::cross(geometry::subtract(p1, p0), geometry::subtract(p2, p0))) < 1e-16) {
            ++attempt.result.redundantFacets;
            continue;
        }
        // The value stored is the index this triangle gets if it is appended below, so it must be
        // taken before the push. Because the key is sorted, the same three corners count as a
        // repeat in either winding.
        const auto [entry, added] =
            keys.try_emplace(sortedKey(t.v), std::int32_t(boundary.triangles.size()));
        const std::int32_t index = entry->second;
        if (!added) {
            // A repeat is dropped silently only if it names the same patch; otherwise dropping it
            // would lose one of two contradicting boundary assignments.
            if (boundary.triangles[std::size_t(index)].patch != t.patch)
                throw std::runtime_error(
                    "Coincident boundary triangles have conflicting patch names.");
            ++attempt.result.redundantFacets;  // the first occurrence stays as it was
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.v[std::size_t(k)];
            const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
            // Triangle (5,2,7) yields edge (2,5) with -1, (2,7) with +1 and (5,7) with -1. Storing
            // the smaller vertex first lets both triangles of an edge sort together, while the
            // sign keeps the direction each one runs it.
            edges.push_back({{std::min(a, b), std::max(a, b)}, {index, a < b ? 1 : -1}});
        }
        boundary.triangles.push_back(t);
    }
    // A tetrahedron, with four faces, is the smallest closed triangulated surface.
    if (boundary.triangles.size() < 4)
        throw std::runtime_error("The repaired boundary encloses no volume.");
}

// Per triangle its edge neighbours with +1 when both agree in orientation, -1 when one of them
// must be turned, listed edge by edge in increasing order; throws at the first edge (in that
// order) that does not have exactly two triangles.
class EdgeNeighbours {
public:
    // Builds a compressed adjacency table in two passes, counting and then filling. The caller's
    // edge list is sorted in place.
    EdgeNeighbours(const InputBoundary& boundary, std::vector<EdgeUseOf>& edges)
        : first(boundary.triangles.size() + 1, 0)
    {
        // Stable: the uses of one edge stay in the order they were collected.
        std::stable_sort(edges.begin(), edges.end(),
                         [](const EdgeUseOf& x, const EdgeUseOf& y) { return x.edge < y.edge; });
        for (std::size_t i = 0; i < edges.size();) {
            std::size_t j = i + 1;
            while (j < edges.size() && edges[j].edge == edges[i].edge)
                ++j;
            // A run of one is an open border, and three or more means sheets meeting along an
            // edge. Past this test every run has length two, which the steps of two in the filling
            // loop rely on.
            if (j - i != 2) {
                const Edge& edge = edges[i].edge;
                throw std::runtime_error(
                    "Boundary edge has " + std::to_string(j - i) + " incident triangles: " +
                    pointText(boundary.points[std::size_t(edge.first)]) + " - " +
                    pointText(boundary.points[std::size_t(edge.second)]) +
                    ". Boundary must be closed and manifold.");
            }
            // Counts go one slot to the right so that the running sum below turns them into start
            // offsets: two triangles with three neighbours each give 0,3,3 and then 0,3,6.
            ++first[std::size_t(edges[i].use.first) + 1];
            ++first[std::size_t(edges[i + 1].use.first) + 1];
            i = j;
        }
        for (std::size_t t = 1; t < first.size(); ++t)
            first[t] += first[t - 1];
        items.resize(first.back());
        // A separate write cursor for each triangle, so that the offsets in `first` survive the
        // filling.
        std::vector<std::size_t> filled(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < edges.size(); i += 2) {
            const EdgeUse& u0 = edges[i].use;
            const EdgeUse& u1 = edges[i + 1].use;
            // Consistently wound neighbours run their shared edge in opposite directions: signs +1
            // and -1 give +1. Equal signs give -1, so one of the two must be turned.
            const int relation = -(u0.second * u1.second);
            items[filled[std::size_t(u0.first)]++] = {u1.first, relation};
            items[filled[std::size_t(u1.first)]++] = {u0.first, relation};
        }
    }

    // The span points into this object's storage and must not outlive it.
    std::span<const EdgeUse> operator[](std::size_t t) const
    {
        return {items.data() + first[t], first[t + 1] - first[t]};
    }

private:
    // The neighbours of triangle t are items[first[t]] up to, but not including, items[first[t +
    // 1]]; hence one entry more than there are triangles.
    std::vector<std::size_t> first;
    std::vector<EdgeUse> items;
};

// Splits the triangles into connected shells, each turned consistently and then outward.
void orientShells(InputBoundary& boundary, const EdgeNeighbours& neighbours)
{
    // 0 means not reached yet, 1 keeps the input winding and -1 turns it.
    std::vector<int> orientation(boundary.triangles.size(), 0);
    for (std::size_t start = 0; start < boundary.triangles.size(); ++start) {
        if (orientation[start] != 0)
            continue;
        // The shell's list is also the queue of the walk. It grows while it is read, so the loop
        // goes by index; iterators would not survive a reallocation.
        std::vector<std::int32_t> shell{std::int32_t(start)};
        orientation[start] = 1;
        for (std::size_t i = 0; i < shell.size(); ++i) {
            const std::int32_t current = shell[i];
            for (const auto& [n, relation] : neighbours[std::size_t(current)]) {
                // A turned triangle (-1) with a disagreeing neighbour (-1) wants +1: that
                // neighbour already has the right winding.
                const int wanted = relation * orientation[std::size_t(current)];
                int& other = orientation[std::size_t(n)];
                if (other == 0) {
                    other = wanted;
                    shell.push_back(n);
                } else if (other != wanted) {
                    // Two paths reached the same triangle with opposite demands, as on a Klein
                    // bottle, so no choice of windings can agree.
                    throw std::runtime_error("The boundary is not orientable.");
                }
            }
        }
        double volume = 0.0;
        for (const std::int32_t t : shell) {
            Triangle& triangle = boundary.triangles[std::size_t(t)];
            if (orientation[std::size_t(t)] < 0)
                flip(triangle);
            const Point& p0 = boundary.points[std::size_t(triangle.v[0])];
            const Point& p1 = boundary.points[std::size_t(triangle.v[1])];
            const Point& p2 = boundary.points[std::size_t(triangle.v[2])];
            // Signed volume of the tetrahedron from the origin to this triangle. Over a closed,
            // consistently wound shell the sum is the enclosed volume, positive when normals point
            // outward, so the turn above has to come first. Corners (1,0,0), (0,1,0), (0,0,1)
            // contribute 1/6.
            volume += geometry::dot(p0, geometry::cross(p1, p2)) / 6.0;
        }
        // So close to zero the sign could be rounding error, and it is the sign that decides which
        // way is outward.
        if (std::fabs(volume) < 1e-14)
            throw std::runtime_error("A boundary shell encloses no usable volume.");
        if (volume < 0.0) {
            for (const std::int32_t t : shell)
                flip(boundary.triangles[std::size_t(t)]);
        }
        boundary.shells.push_back(std::move(shell));
    }
}

// A shell inside an odd number of others bounds a cavity: its normals turn into the cavity.
void orientNestedShells(InputBoundary& boundary)
{
    if (boundary.shells.size() < 2)
        return;
    std::vector<SurfaceIndex> trees;
    trees.reserve(boundary.shells.size());
    for (const std::vector<std::int32_t>& shell : boundary.shells)
        trees.emplace_back(boundary.points, boundary.triangles, shell);
    for (std::size_t i = 0; i < boundary.shells.size(); ++i) {
        const std::vector<std::int32_t>& shell = boundary.shells[i];
        // One vertex can stand for the whole shell because shells that do not cross lie entirely
        // inside or outside each other. Crossing shells are refused later, by
        // refuseSelfIntersection.
        const Point q =
            boundary.points[std::size_t(boundary.triangles[std::size_t(shell[0])].v[0])];
        int enclosing = 0;
        for (std::size_t j = 0; j < trees.size(); ++j) {
            if (j == i)
                continue;
            const std::int32_t side = trees[j].classifyPoint(q);
            if (side == 0)
                throw std::runtime_error("Boundary shells touch or intersect.");
            if (side > 0)
                ++enclosing;
        }
        // The wall of a hole in a block has one shell around it and is turned; a solid island
        // floating in that hole has two and keeps its outward normals.
        if (enclosing % 2 == 1) {
            for (const std::int32_t t : shell)
                flip(boundary.triangles[std::size_t(t)]);
        }
    }
}

// Two triangles that cross, touch away from their shared vertices or overlap leave no domain
// the boundary could be recovered around: refused before any meshing, naming one such pair by
// its corners as the input gives them.
void refuseSelfIntersection(const InputBoundary& boundary, const Surface& surface)
{
    std::vector<std::array<std::uint32_t, 3>> numbers;
    numbers.reserve(boundary.triangles.size());
    for (const Triangle& t : boundary.triangles)
        numbers.push_back({std::uint32_t(t.v[0]), std::uint32_t(t.v[1]), std::uint32_t(t.v[2])});
    const auto pair = geometry::intersectingPair(boundary.points, numbers);
    if (!pair)
        return;
    // An input point of every working point (the first merged into it).
    std::vector<std::size_t> inputOf(boundary.points.size(), surface.points.size());
    // Running backwards leaves the lowest input index as the last one written: if inputs 3 and 7
    // merged into one working point, 7 is stored first and 3 replaces it.
    for (std::size_t i = surface.points.size(); i-- > 0;)
        inputOf[std::size_t(boundary.pointMap[i])] = i;
    std::ostringstream text;
    // Keeps the decimal separator a point whatever the global locale, so it cannot be confused
    // with the commas between coordinates.
    text.imbue(std::locale::classic());
    text.precision(9);
    auto corners = [&](std::uint32_t index) {
        const Triangle& t = boundary.triangles[index];
        for (int k = 0; k < 3; ++k) {
            const Point& p = surface.points[inputOf[std::size_t(t.v[std::size_t(k)])]];
            text << (k == 0 ? "(" : " (") << p.x << "," << p.y << "," << p.z << ")";
        }
    };
    text << "The surface intersects itself: triangle ";
    corners(pair->first);
    text << " meets triangle ";
    corners(pair->second);
    text << ". Repair the surface so that its triangles meet only at shared edges and vertices.";
    throw std::runtime_error(text.str());
}

}  // namespace

void checkOptions(const Options& options, std::uint64_t clampedPointBudget, const Surface& surface)
{
    // The finiteness tests are needed beside the ranges, since infinity would pass a plain `>
    // 0.0`.
    const bool sizes = std::isfinite(options.cellSize) && options.cellSize > 0.0 &&
                       std::isfinite(options.timeLimit) && options.timeLimit >= 0.0 &&
                       std::isfinite(options.surfaceDeviation) && options.surfaceDeviation >= 0.0 &&
                       std::isfinite(options.featureAngle) && options.featureAngle > 0.0 &&
                       options.featureAngle < 90.0;
    if (!sizes)
        throw std::runtime_error("Enter a finite positive cell size, non-negative deviation and "
                                 "time limit, and a feature angle between 0 and 90 degrees.");
    if (!(std::isfinite(options.maxNonOrthogonality) && options.maxNonOrthogonality >= 0.0 &&
          options.maxNonOrthogonality < 90.0))
        throw std::runtime_error("Native maximum non-orthogonality must be zero (report only) or "
                                 "between 0 and 90 degrees.");
    if (surface.points.size() < 4 || surface.triangles.size() < 4 || surface.patches.empty())
        throw std::runtime_error("Export a closed volume with named boundary patches first.");
    // The unsigned cast lets one comparison refuse negative counts too: -1 becomes 4294967295, far
    // above 64.
    if (clampedPointBudget < 4 || std::uint32_t(options.recoveryPasses) > 64u)
        throw std::runtime_error("Invalid native point budget or boundary-recovery pass count.");
    // Point, triangle and patch indices are held as signed 32-bit numbers, so this has to pass
    // before the narrowing casts in the later steps.
    if (surface.points.size() > 2147483647u || surface.triangles.size() > 1073741823u ||
        surface.patches.size() > 2147483647u)
        throw std::runtime_error("Native input exceeds 32-bit topology addressing capacity.");
    std::set<std::string> seen;
    for (const Patch& patch : surface.patches) {
        // The insertion is part of the test: it reports false for a name already seen, and runs
        // only once the name has proved a valid identifier.
        if (!isFoamIdentifier(patch.name) || !seen.insert(patch.name).second ||
            (patch.type != "wall" && patch.type != "patch"))
            throw std::runtime_error("Native patch names must be unique OpenFOAM identifiers.");
    }
}

InputBoundary prepareInputBoundary(AttemptContext& attempt, const Surface& surface)
{
    checkOptions(attempt.options, attempt.options.pointBudget, surface);
    InputBoundary boundary;
    boundary.normalization = normalizationOf(surface.points);
    boundary.relativeCellSize = relativeCellSize(attempt.options.cellSize, boundary.normalization,
                                                 attempt.callerPointBudget);

    SurfacePointContext merge{boundary.pointKeys, boundary.points, attempt.options.pointBudget};
    boundary.pointMap.reserve(surface.points.size());
    // Exactly one entry is appended per input point, in input order, so pointMap can be indexed by
    // the surface's own vertex numbers.
    for (const Point& p : surface.points) {
        attempt.checkCancelled();
        boundary.pointMap.push_back(
            addSurfacePoint(merge, normalizePoint(p, boundary.normalization)));
    }

    std::vector<EdgeUseOf> edges;
    collectTriangles(attempt, surface, boundary, edges);
    // The adjacency is built before orientShells runs, so an open or non-manifold edge is reported
    // ahead of any orientation or volume failure.
    orientShells(boundary, EdgeNeighbours(boundary, edges));
    orientNestedShells(boundary);
    refuseSelfIntersection(boundary, surface);
    return boundary;
}

}  // namespace vrix::meshing
