// Turning STL triangles into closed mesh bodies: welding, manifold and orientation checks,
// shells and their nesting, face regions by feature angle.
//
// The work is done in coordinates normalised to the model's bounding box (centre at the
// origin, diagonal 1), so the weld distance and the area and volume tests are relative to the
// model's size.
#include "geometry/model/stlimport.h"

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/mesh.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vrix::geometry {

namespace {

using Index = std::uint32_t;
using Tri = std::array<Index, 3>;
// Marks an index that is not set yet: an unused edge slot, a triangle without a region, a vertex
// without a number in the current body.
constexpr Index none = 0xFFFFFFFFu;

// Measured in the normalised model, so it scales with the size: with a diagonal of 2 m, points up
// to 2e-9 m apart are welded.
constexpr double weldDistance = 1e-9;

// Spreads the key over all bits. The table picks a slot from the low bits, and an edge key holds
// only the larger vertex number there, so without mixing the edges that share that vertex would
// pile up in one place.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Undirected edges keyed by their vertex pair; each remembers its first use.
class EdgeTable {
public:
    // The capacity is a power of two, so that masking replaces the modulo, and at least twice the
    // expected count. The table does not grow. matchEdges() expects 3T/2 + 16 edges for T
    // triangles, which leaves room even if no edge is shared: 1000 triangles expect 1516, get 4096
    // slots and can fill at most 3000.
    explicit EdgeTable(std::size_t expectedEdges)
    {
        std::size_t capacity = 1024;
        while (capacity < 2 * expectedEdges)
            capacity *= 2;
        slots_ = filledList(capacity, Slot{});
        mask_ = capacity - 1;
    }

    // The count, not the key, tells whether a slot is taken. The forward flag records whether the
    // first use ran from the smaller to the larger vertex number.
    struct Slot {
        std::uint64_t key = ~0ULL;
        Index use = none;  // 4 * triangle + edge of the first use
        std::uint8_t forward = 0;
        std::uint8_t count = 0;
    };

    // Linear probing with wrap-around; it ends because the table keeps free slots. An unused slot
    // gets the key but stays at count 0, so the caller must raise the count before the next find,
    // or another edge could claim the same slot.
    Slot& find(std::uint64_t key)
    {
        for (std::size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key || s.count == 0) {
                s.key = key;
                return s;
            }
        }
    }

    const std::vector<Slot>& slots() const { return slots_; }

private:
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// The triangle across an edge. sameWay is true when both run along the edge in the same direction,
// which means their windings disagree, as consistently wound neighbours traverse a shared edge in
// opposite directions.
struct Neighbour {
    Index triangle = none;
    bool sameWay = false;
};

// The box starts inside out; normalised coordinates lie within about -0.5 to 0.5, so the first
// vertex already replaces all six bounds. A parent of -1 and depth 0 mark an outermost shell.
struct Shell {
    std::vector<Index> triangles;
    Point3 boxMin{1, 1, 1};
    Point3 boxMax{-1, -1, -1};
    double volume = 0.0;
    int parent = -1;
    int depth = 0;
};

// Six times the signed volume of the tetrahedron spanned by the three vectors; orientShells() sums
// it to get the enclosed volume.
double determinant(const Point3& a, const Point3& b, const Point3& c)
{
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
           a.z * (b.x * c.y - b.y * c.x);
}

Point3 minus(const Point3& a, const Point3& b)
{
    return Point3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Point3 crossOf(const Point3& a, const Point3& b)
{
    return Point3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dotOf(const Point3& a, const Point3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double lengthOf(const Point3& a)
{
    return std::hypot(a.x, a.y, a.z);
}

// Twice the triangle's area in length, pointing to the side from which the corners run
// counter-clockwise.
Point3 triangleCross(const std::vector<Point3>& v, const Tri& t)
{
    return crossOf(minus(v[t[1]], v[t[0]]), minus(v[t[2]], v[t[0]]));
}

// Bounds of the scaled vertices, and the normalisation q = (s p - c) / D.
struct Normalisation {
    Point3 centre;
    double diagonal = 0.0;
};

Normalisation normalisation(const std::vector<StlTriangle>& triangles, double s)
{
    // Inverted infinite bounds let the first point set both corners. An empty list leaves them
    // infinite, so its diagonal is not finite and the size test refuses it.
    Point3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Point3 hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const StlTriangle& t : triangles)
        for (const Point3& p : t) {
            // Tested after scaling, because a finite coordinate can overflow when multiplied by
            // the unit.
            const Point3 q{s * p.x, s * p.y, s * p.z};
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                raiseStlError("The STL contains a non-finite or out-of-range coordinate.");
            lo = Point3{std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = Point3{std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    Normalisation n;
    n.diagonal = lengthOf(minus(hi, lo));
    // The reciprocal is tested as well: a diagonal so tiny that 1/D overflows would pass the first
    // two tests and still spoil the normalisation.
    if (!(n.diagonal > 0.0) || !std::isfinite(n.diagonal) || !std::isfinite(1.0 / n.diagonal))
        raiseStlError("The STL has zero or invalid size.");
    n.centre = Point3{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    return n;
}

// Welds the triangles (a vertex joins the first earlier one within 1e-9 of the normalised model,
// searched over the grid cells around it); collapsed or zero-area triangles refuse the file.
std::vector<Tri> weldTriangles(const std::vector<StlTriangle>& triangles, double s,
                               const Normalisation& n, std::vector<Point3>& vertices)
{
    // A closed surface has about half as many vertices as triangles.
    vertices.clear();
    reserveToFill(vertices, triangles.size() / 2 + 16);
    // The grid works on the vertex list itself, so the indices returned by weld() are valid in it
    // at once and the area test below can use them.
    WeldGrid grid(vertices, weldDistance, triangles.size() / 2 + 16);
    std::vector<Tri> welded;
    reserveToFill(welded, triangles.size());
    for (const StlTriangle& t : triangles) {
        Tri w;
        for (int k = 0; k < 3; ++k) {
            const Point3& p = t[k];
            const Point3 q{(s * p.x - n.centre.x) / n.diagonal, (s * p.y - n.centre.y) / n.diagonal,
                           (s * p.z - n.centre.z) / n.diagonal};
            w[k] = Index(grid.weld(q));
        }
        // Equal indices mean that welding pulled corners together; the cross product finds slivers
        // with three distinct but collinear corners. The negated comparison refuses NaN too.
        // faceRegions() later divides by this length without a test of its own.
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2] ||
            !(lengthOf(triangleCross(vertices, w)) > 1e-24))
            raiseStlError("The STL contains a zero-area or collapsed triangle.");
        welded.push_back(w);
    }
    return welded;
}

// The neighbour across each edge of each triangle; non-manifold and open edges refuse.
std::vector<Neighbour> matchEdges(const std::vector<Tri>& triangles)
{
    // Entry 3t + e belongs to edge e of triangle t, the edge from corner e to corner (e + 1) % 3.
    std::vector<Neighbour> neighbours = filledList<Neighbour>(3 * triangles.size());
    EdgeTable table(3 * triangles.size() / 2 + 16);
    for (Index t = 0; t < triangles.size(); ++t)
        for (int e = 0; e < 3; ++e) {
            const Index a = triangles[t][e];
            const Index b = triangles[t][(e + 1) % 3];
            // The smaller number goes into the upper half, so both directions give one key: 3 to 7
            // and 7 to 3 share it and differ only in the forward flag, 1 and 0.
            const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            EdgeTable::Slot& slot = table.find(key);
            const std::uint8_t forward = a < b ? 1 : 0;
            if (slot.count == 0) {
                // Packs triangle and edge into one index: edge 2 of triangle 5 is stored as 22,
                // and 22 / 4 and 22 % 4 give 5 and 2 back.
                slot.use = 4 * t + Index(e);
                slot.forward = forward;
                slot.count = 1;
            } else if (slot.count == 1) {
                const Index other = slot.use / 4;
                const bool sameWay = slot.forward == forward;
                // The second use of an edge fills in both sides, since the first triangle could
                // not know its neighbour when it was visited.
                neighbours[3 * t + e] = Neighbour{other, sameWay};
                neighbours[3 * other + slot.use % 4] = Neighbour{t, sameWay};
                slot.count = 2;
            } else {
                raiseStlError(
                    "The STL is non-manifold: an edge belongs to more than two triangles.");
            }
        }
    // Open edges show only after the last triangle. Once this passes, each neighbour entry is set,
    // and the walks in orientShells() and faceRegions() index with them unchecked.
    for (const EdgeTable::Slot& slot : table.slots())
        if (slot.count == 1)
            raiseStlError("The STL has open boundary edges. Close the surface before importing it "
                          "as a body.");
    return neighbours;
}

// Swapping two corners turns the winding but also renumbers the edges, so the neighbour entries of
// t no longer match its edges one to one. The set of three neighbours stays right, and that is all
// faceRegions() needs.
void reverse(Tri& t)
{
    std::swap(t[1], t[2]);
}

// Groups the triangles into connected shells, orients each consistently and outwards.
std::vector<Shell> orientShells(std::vector<Tri>& triangles, const std::vector<Point3>& vertices,
                                const std::vector<Neighbour>& neighbours)
{
    std::vector<Shell> shells;
    // -1 is a triangle not reached yet, 0 one that keeps its winding, 1 one to be reversed. The
    // first triangle of a shell is the reference, whichever way it faces.
    std::vector<std::int8_t> flip = filledList<std::int8_t>(triangles.size(), -1);
    std::deque<Index> queue;
    for (Index start = 0; start < triangles.size(); ++start) {
        if (flip[start] >= 0)
            continue;
        if (shells.size() == 4096)
            raiseStlError("The STL exceeds the supported limit of 4096 separate shells.");
        Shell shell;
        flip[start] = 0;
        queue.push_back(start);
        while (!queue.empty()) {
            const Index t = queue.front();
            queue.pop_front();
            shell.triangles.push_back(t);
            for (int e = 0; e < 3; ++e) {
                const Neighbour& n = neighbours[3 * t + e];
                // A neighbour that runs the same way along the edge needs the opposite decision.
                // If t is to be reversed (1) and sameWay is true, the neighbour is kept (0).
                const std::int8_t wanted = std::int8_t(flip[t] ^ (n.sameWay ? 1 : 0));
                if (flip[n.triangle] < 0) {
                    flip[n.triangle] = wanted;
                    queue.push_back(n.triangle);
                } else if (flip[n.triangle] != wanted) {
                    // Two paths to one triangle demand different windings, as happens on a
                    // one-sided surface such as a Klein bottle; no choice of reversals can settle
                    // it.
                    raiseStlError("The STL surface cannot be oriented consistently.");
                }
            }
        }
        for (Index t : shell.triangles)
            if (flip[t] == 1)
                reverse(triangles[t]);
        // Volumes are summed from a vertex of the shell. For a closed shell the choice of origin
        // does not change the sum, but a near one keeps the terms small, so a tiny shell far from
        // the centre loses less to rounding.
        const Point3 r = vertices[triangles[shell.triangles.front()][0]];
        double volume = 0.0;
        for (Index t : shell.triangles) {
            const Tri& tri = triangles[t];
            for (Index v : tri) {
                const Point3& p = vertices[v];
                shell.boxMin = Point3{std::min(shell.boxMin.x, p.x), std::min(shell.boxMin.y, p.y),
                                      std::min(shell.boxMin.z, p.z)};
                shell.boxMax = Point3{std::max(shell.boxMax.x, p.x), std::max(shell.boxMax.y, p.y),
                                      std::max(shell.boxMax.z, p.z)};
            }
            volume += determinant(minus(vertices[tri[0]], r), minus(vertices[tri[1]], r),
                                  minus(vertices[tri[2]], r)) /
                      6.0;
        }
        if (!std::isfinite(volume) || volume == 0.0)
            raiseStlError("The STL contains a shell with zero enclosed volume.");
        // A negative sum means that the now consistent shell faces inwards, so it is turned as a
        // whole. From here on the stored windings face outwards, which appendStlShell() relies on
        // when it reverses cavities.
        if (volume < 0.0)
            for (Index t : shell.triangles)
                reverse(triangles[t]);
        shell.volume = std::abs(volume);
        shells.push_back(std::move(shell));
    }
    return shells;
}

// Each shell's parent is the smallest larger shell that holds its probe point.
void nestShells(std::vector<Shell>& shells, const std::vector<Tri>& triangles,
                const std::vector<Point3>& vertices)
{
    for (Shell& shell : shells) {
        const Tri& first = triangles[shell.triangles.front()];
        const Point3& a = vertices[first[0]];
        const Point3& b = vertices[first[1]];
        const Point3& c = vertices[first[2]];
        // The centre of one triangle can speak for the whole shell because meshBodiesFromStl() has
        // refused crossing surfaces before: a shell lies wholly inside or wholly outside another.
        const Point3 probe{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        for (std::size_t j = 0; j < shells.size(); ++j) {
            const Shell& other = shells[j];
            // The strict comparison skips the shell itself and makes volumes grow along each
            // parent chain, so the chains cannot loop and the depth count below ends.
            if (!(other.volume > shell.volume))
                continue;
            // Skips shells no smaller than the parent found so far, before the costly containment
            // test. For volumes 100, 50 and 10 nested in each other, the smallest takes 100 first
            // and then changes to 50.
            if (shell.parent >= 0 && !(shells[shell.parent].volume > other.volume))
                continue;
            if (shellContainsPoint(vertices, triangles, other.triangles, other.boxMin, other.boxMax,
                                   probe))
                shell.parent = int(j);
        }
    }
    // Depth is the number of shells around this one: 0, 1 and 2 for volumes 100, 50 and 10 nested
    // in each other.
    for (Shell& shell : shells)
        for (int p = shell.parent; p >= 0; p = shells[p].parent)
            ++shell.depth;
}

// Face regions: triangles joined across edges whose normals differ by at most the angle.
std::vector<Index> faceRegions(const std::vector<Tri>& triangles,
                               const std::vector<Point3>& vertices,
                               const std::vector<Neighbour>& neighbours, double angleDegrees)
{
    std::vector<Point3> normals = filledList<Point3>(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Point3 n = triangleCross(vertices, triangles[t]);
        const double length = lengthOf(n);
        normals[t] = Point3{n.x / length, n.y / length, n.z / length};
    }
    // The angle becomes a lower limit for the dot product of unit normals: 30 degrees gives about
    // 0.866. The small slack lets an edge exactly at the angle join despite rounding.
    const double limit = std::cos(std::acos(-1.0) * angleDegrees / 180.0) - 1e-12;
    std::vector<Index> region = filledList(triangles.size(), none);
    std::deque<Index> queue;
    Index count = 0;
    for (Index start = 0; start < triangles.size(); ++start) {
        if (region[start] != none)
            continue;
        region[start] = count;
        queue.push_back(start);
        while (!queue.empty()) {
            const Index t = queue.front();
            queue.pop_front();
            for (int e = 0; e < 3; ++e) {
                const Index n = neighbours[3 * t + e].triangle;
                // Compares with the neighbour and not with the region's first triangle, so gentle
                // bends add up: a cylinder wall of 36 flat strips turns 10 degrees per edge and
                // stays one region at a limit of 30, while its 90 degree rims split off the caps.
                if (region[n] == none && dotOf(normals[t], normals[n]) >= limit) {
                    region[n] = count;
                    queue.push_back(n);
                }
            }
        }
        ++count;
    }
    return region;
}

// One body: its outer shell, then its cavities reversed, renumbered and back in metres.
Solid appendStlShell(const std::vector<Shell>& shells, std::size_t outer,
                     const std::vector<Tri>& triangles, const std::vector<Point3>& vertices,
                     const std::vector<Index>& regions, const Normalisation& n,
                     std::vector<Index>& vertexMap)
{
    // The vertex map is shared by the calls for all bodies and must hold none throughout on entry.
    // The used vertices are listed so that restoring it costs only this body's size and not the
    // whole file's.
    SolidMesh mesh;
    std::vector<Index> regionMap;
    std::vector<Index> usedVertices;
    std::vector<Index> usedRegions;
    auto add = [&](Index t, bool reversed) {
        Tri tri = triangles[t];
        if (reversed)
            reverse(tri);
        std::array<std::uint64_t, 3> out;
        for (int k = 0; k < 3; ++k) {
            // Vertices are numbered in the order of first use, so the body holds just the ones its
            // own triangles need.
            Index& mapped = vertexMap[tri[k]];
            if (mapped == none) {
                mapped = Index(mesh.vertices.size());
                usedVertices.push_back(tri[k]);
                const Point3& q = vertices[tri[k]];
                // Reverses q = (s p - c) / D. Centre and diagonal were taken from scaled
                // coordinates, so the result is in metres without applying the unit again.
                mesh.vertices.push_back(Point3{q.x * n.diagonal + n.centre.x,
                                               q.y * n.diagonal + n.centre.y,
                                               q.z * n.diagonal + n.centre.z});
            }
            out[k] = mapped;
        }
        if (regions[t] >= regionMap.size())
            regionMap.resize(regions[t] + 1, none);
        // Taken after the resize, which may move the list. Region numbers of the file become
        // consecutive face numbers of the body, in order of first use.
        Index& region = regionMap[regions[t]];
        if (region == none) {
            // The limit spans the outer shell and its cavities together: 100000 regions are
            // accepted and the next one refuses the file.
            if (usedRegions.size() == 100000)
                raiseStlError("The STL has too many separate face regions for one body.");
            region = Index(usedRegions.size());
            usedRegions.push_back(regions[t]);
        }
        mesh.triangles.push_back(out);
        mesh.face_index.push_back(std::int32_t(region));
    };
    // The outer shell goes first, so its faces get the lowest numbers and the cavities' faces
    // follow.
    for (Index t : shells[outer].triangles)
        add(t, false);
    // Only direct children are cavities of this body; a shell inside a cavity has that cavity as
    // its parent and becomes a body itself. Cavity triangles are reversed so that their normals
    // point out of the material, into the hollow.
    for (std::size_t j = 0; j < shells.size(); ++j)
        if (shells[j].parent == int(outer))
            for (Index t : shells[j].triangles)
                add(t, true);
    // Restores the map for the next body; without it, that body would take over vertex numbers
    // that belong to this one.
    for (Index v : usedVertices)
        vertexMap[v] = none;

    std::string error;
    auto body = createMeshBody(std::move(mesh), 0.0, error);
    if (!body)
        raiseStlError("The STL does not form a valid native body: " + error);
    Solid solid;
    solid.kind = 16;
    solid.mesh_body = body;
    return solid;
}

}  // namespace

bool shellContainsPoint(const std::vector<Point3>& vertices,
                        const std::vector<std::array<std::uint32_t, 3>>& triangles,
                        const std::vector<std::uint32_t>& shellTriangles, const Point3& boxMin,
                        const Point3& boxMax, const Point3& point)
{
    // A cheap rejection that spares most distant shells the sum over their triangles.
    if (point.x < boxMin.x || point.y < boxMin.y || point.z < boxMin.z || point.x > boxMax.x ||
        point.y > boxMax.y || point.z > boxMax.z)
        return false;
    double sum = 0.0;
    for (std::uint32_t t : shellTriangles) {
        const Point3 a = minus(vertices[triangles[t][0]], point);
        const Point3 b = minus(vertices[triangles[t][1]], point);
        const Point3 c = minus(vertices[triangles[t][2]], point);
        const double la = lengthOf(a), lb = lengthOf(b), lc = lengthOf(c);
        // Signed solid angle of one triangle from the triple product and the corner distances.
        // atan2 keeps the right value when the denominator turns negative, which happens for
        // triangles that fill more than half of the view.
        sum += 2.0 * std::atan2(dotOf(a, crossOf(b, c)), la * lb * lc + dotOf(a, b) * lc +
                                                             dotOf(a, c) * lb + dotOf(b, c) * la);
    }
    // The sum is about 4 pi in magnitude inside a closed shell and about 0 outside, so 2 pi lies
    // midway and leaves the widest margin for rounding.
    return std::abs(sum) > 2.0 * std::acos(-1.0);
}

std::vector<Solid> meshBodiesFromStl(std::vector<StlTriangle> input,
                                     const StlImportOptions& options)
{
    const double s = options.metresPerUnit;
    const Normalisation n = normalisation(input, s);
    std::vector<Point3> vertices;
    std::vector<Tri> triangles = weldTriangles(input, s, n, vertices);
    // Swapping with an empty list really frees the memory, which clear() would not; the welded
    // triangles replace the input from here on.
    std::vector<StlTriangle>().swap(input);

    std::vector<Neighbour> neighbours = matchEdges(triangles);
    std::vector<Shell> shells = orientShells(triangles, vertices, neighbours);
    // Regions need no later step and refuse nothing, so they are found before the
    // self-intersection test and the neighbour lists are released early.
    const std::vector<Index> regions =
        faceRegions(triangles, vertices, neighbours, options.featureAngle);
    std::vector<Neighbour>().swap(neighbours);

    if (selfIntersects(vertices, triangles))
        raiseStlError("The STL contains intersecting or overlapping triangles. Repair the "
                      "surface before importing it.");

    // Must follow both orientShells(), which supplies volumes and boxes, and the intersection
    // test, without which a single probe point would not decide containment.
    nestShells(shells, triangles, vertices);

    std::vector<Solid> bodies;
    std::vector<Index> vertexMap = filledList(vertices.size(), none);
    for (std::size_t i = 0; i < shells.size(); ++i)
        if (shells[i].depth % 2 == 0)
            bodies.push_back(appendStlShell(shells, i, triangles, vertices, regions, n, vertexMap));
    return bodies;
}

}  // namespace vrix::geometry
