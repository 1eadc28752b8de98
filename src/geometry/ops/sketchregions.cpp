/*
 * Turns loose sketch edges into closed planar regions by building one planar graph per plane and
 * walking its faces. Control starts in sketchRegions, which hands the valid edges to findPlanes,
 * then runs planePieces and traceFaces for one plane after another, and calls nestHoles once at
 * the end. Vertex numbers are local to a plane, while the result list is shared by the planes, so
 * a region found twice is merged rather than listed again. Pieces carry the input positions of
 * their edges through each step, which is how a region knows its sources.
 */
#include "geometry/ops/sketchregions.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/sketchmatchers.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>

namespace vrix::geometry {

namespace {

// The square of 1e-7 as double arithmetic gives it: the smallest area that counts.
constexpr double kMinimumArea = 9.999999999999998e-15;

// An edge part between two neighbouring cuts. The sources stay sorted and free of duplicates, as
// mergeSources needs; start and end index the vertex list of the plane being processed and mean
// nothing in another plane.
struct Piece {
    Edge edge;
    std::vector<int> sources;
    int start = 0;
    int end = 0;
};

// Both lists must be ascending, because set_union relies on it, and the result is ascending again.
// An input position found in both is kept once: {0, 3} and {3, 5} give {0, 3, 5}.
void mergeSources(std::vector<int>& into, const std::vector<int>& more)
{
    std::vector<int> merged;
    std::set_union(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(merged));
    into = std::move(merged);
}

// Direction in which half-edge h leaves its vertex, as an angle in the plane's axes. An even h
// leaves the piece's start along the derivative; an odd h leaves the end, so the derivative there
// is reversed to point back into the piece.
double halfEdgeAngle(const std::vector<Piece>& pieces, const SketchPlane& plane, int h)
{
    const Edge& e = pieces[std::size_t(h / 2)].edge;
    const Point3 T = h % 2 == 0 ? edgeDerivative(e, 0.0) : scale(edgeDerivative(e, 1.0), -1.0);
    return std::atan2(dot(T, plane.axis_v), dot(T, plane.axis_u));
}

// Used as an acceptance test: a surface that yields no triangle is not kept as a region and not
// accepted with a new hole.
bool triangulates(const Surface& s)
{
    return !tessellateSurface(s, 2e-4).triangles.empty();
}

// Points into the caller's edge vector, so it must not outlive that vector. The position is the
// index in that vector, not in the filtered list.
struct KeptEdge {
    const Edge* edge;
    int position;
};

// Planes in which the edges lie: those of curved edges and those of corners where two edges
// meet at an angle.
std::vector<SketchPlane> findPlanes(const std::vector<KeptEdge>& kept)
{
    std::vector<SketchPlane> planes;
    std::vector<Point3> vertices;
    std::vector<std::vector<Point3>> tangents;
    for (const KeptEdge& k : kept) {
        const Edge& e = *k.edge;
        const std::vector<Point3> s = e.sample(0.001);
        if (s.size() < 2)
            continue;
        if (e.kind != EdgeKind::Line) {
            // A curve's plane comes from its start, the sample farthest from it, and the sample
            // farthest from the chord between them. The end point would not do as the second
            // point, since on a closed curve it falls on the start.
            const Point3 p0 = s.front();
            Point3 far = p0;
            double w = 0.0;
            for (const Point3& q : s) {
                const double d = magnitude(subtract(q, p0));
                if (d > w) {
                    w = d;
                    far = q;
                }
            }
            if (w > 1e-7) {
                const Point3 d = scale(subtract(far, p0), 1.0 / w);
                Point3 n;
                double largest = 0.0;
                for (const Point3& q : s) {
                    // As d has unit length, the length of c is the distance of q from the chord.
                    // Taking the largest gives the best defined normal, and a curve that stays
                    // within 1e-7 of its chord adds no plane here.
                    const Point3 c = cross(d, subtract(q, p0));
                    if (magnitude(c) > largest) {
                        largest = magnitude(c);
                        n = c;
                    }
                }
                if (largest > 1e-7)
                    addSketchPlane(planes, p0, n);
            }
        }
        for (int j = 0; j <= 1; ++j) {
            const auto v = std::size_t(findOrAddPoint(vertices, e.valueAt(j)));
            // Keeps one tangent list per vertex, as findOrAddPoint may just have appended a
            // vertex.
            tangents.resize(vertices.size());
            // Tangents at both ends are made to point from the vertex into the edge, so those of
            // different edges meeting there can be compared. A zero derivative has no direction
            // and is left out.
            Point3 T = edgeDerivative(e, j);
            if (j == 1)
                T = scale(T, -1.0);
            const double length = magnitude(T);
            if (length > 1e-15)
                tangents[v].push_back(scale(T, 1.0 / length));
        }
    }
    for (std::size_t v = 0; v < vertices.size(); ++v)
        for (std::size_t k = 0; k < tangents[v].size(); ++k)
            for (std::size_t l = k + 1; l < tangents[v].size(); ++l) {
                // The tangents have unit length, so the length of c is the sine of the angle
                // between them; edges that run on straight define no plane. Three mutually
                // perpendicular edges at one vertex give three planes.
                const Point3 c = cross(tangents[v][k], tangents[v][l]);
                if (magnitude(c) > 1e-6)
                    addSketchPlane(planes, vertices[v], c);
            }
    return planes;
}

// The edges of one plane cut at their mutual contacts, equal pieces merged.
std::vector<Piece> planePieces(const std::vector<KeptEdge>& kept, const SketchPlane& plane,
                               std::vector<Point3>& vertices)
{
    std::vector<KeptEdge> onPlane;
    std::vector<Bounds> bounds;
    for (const KeptEdge& k : kept)
        if (plane.containsEdge(*k.edge)) {
            onPlane.push_back(k);
            bounds.push_back(edgeBounds(*k.edge));
        }
    // An edge starts with its own ends as cuts, so without any contact it comes through as one
    // whole piece.
    std::vector<std::vector<double>> cuts(onPlane.size(), std::vector<double>{0.0, 1.0});
    // Visits a pair once and passes the cut lists of both edges, so that a contact can split
    // either one. The bounds test spares distant pairs the contact search.
    for (std::size_t j = 0; j < onPlane.size(); ++j)
        for (std::size_t k = j + 1; k < onPlane.size(); ++k)
            if (boundsOverlap(bounds[j], bounds[k]))
                planarEdgeContacts(*onPlane[j].edge, *onPlane[k].edge, plane.normal, cuts[j],
                                   cuts[k]);

    std::vector<Piece> pieces;
    for (std::size_t j = 0; j < onPlane.size(); ++j) {
        std::vector<double>& c = cuts[j];
        std::sort(c.begin(), c.end());
        std::vector<double> values;
        // The list is sorted, so comparing with the last kept value is enough to drop near
        // repeats: 0, 0.5, 0.5 + 1e-10, 1 becomes 0, 0.5, 1 and yields two pieces.
        for (double value : c)
            if (values.empty() || !(std::abs(value - values.back()) <= 1e-9))
                values.push_back(value);
        for (std::size_t i = 1; i < values.size(); ++i) {
            const Edge piece = trimEdge(*onPlane[j].edge, values[i - 1], values[i]);
            if (!isValid(piece))
                continue;
            const std::vector<Point3> s = piece.sample(0.001);
            double length = 0.0;
            for (std::size_t k = 1; k < s.size(); ++k)
                length += magnitude(subtract(s[k], s[k - 1]));
            // Slivers would add tiny graph edges whose ends may fall on one vertex, so pieces up
            // to 1e-6 long are dropped.
            if (length <= 1e-6)
                continue;
            const std::vector<int> source{onPlane[j].position};
            // Overlapping input edges yield the same piece more than once. Keeping one copy with
            // the joined sources avoids parallel graph edges and still names each contributing
            // edge.
            const auto same = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
                return sameSketchEdge(p.edge, piece);
            });
            if (same != pieces.end()) {
                mergeSources(same->sources, source);
                continue;
            }
            Piece p{piece, source, 0, 0};
            // Ends within the default tolerance share a vertex number; this is what connects the
            // pieces into a graph.
            p.start = findOrAddPoint(vertices, piece.valueAt(0.0));
            p.end = findOrAddPoint(vertices, piece.valueAt(1.0));
            pieces.push_back(std::move(p));
        }
    }
    return pieces;
}

// Marks the pieces that lie on no closed cycle dead.
std::vector<bool> livePieces(const std::vector<Piece>& pieces,
                             const std::vector<std::vector<int>>& around, std::vector<int> degree)
{
    std::vector<bool> alive(pieces.size(), true);
    std::deque<int> queue;
    // Peeling starts at the vertices with fewer than two piece ends. The degrees are a private
    // copy, so the caller's counts stay as they were.
    for (std::size_t v = 0; v < degree.size(); ++v)
        if (degree[v] < 2)
            queue.push_back(int(v));
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        for (int h : around[std::size_t(v)]) {
            const auto p = std::size_t(h / 2);
            if (!alive[p])
                continue;
            alive[p] = false;
            // Removing a piece lowers the degree at both its ends, which may expose the next
            // dangling piece. A square with a tail loses the tail, and the corner drops from 3 to
            // 2 and stays. A bridge between two cycles also stays alive, because its ends keep a
            // degree of at least two.
            for (int w : {pieces[p].start, pieces[p].end})
                if (--degree[std::size_t(w)] == 1)
                    queue.push_back(w);
        }
    }
    return alive;
}

// The bounded faces of one plane's graph, each kept face on the left of its walk.
void traceFaces(const std::vector<Piece>& pieces, const SketchPlane& plane, std::size_t vertexCount,
                std::vector<SketchRegion>& result)
{
    // Piece p owns half-edge 2p, leaving its start, and 2p + 1, leaving its end. Hence h / 2 is
    // the piece and h ^ 1 the same piece walked the other way.
    const int halfEdges = 2 * int(pieces.size());
    std::vector<std::vector<int>> around(vertexCount);
    std::vector<int> degree(vertexCount, 0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        around[std::size_t(pieces[p].start)].push_back(2 * int(p));
        around[std::size_t(pieces[p].end)].push_back(2 * int(p) + 1);
        // A closed piece adds two to its single vertex, so it survives the peeling on its own.
        ++degree[std::size_t(pieces[p].start)];
        ++degree[std::size_t(pieces[p].end)];
    }
    const std::vector<bool> alive = livePieces(pieces, around, degree);
    for (std::vector<int>& list : around) {
        // Dead half-edges must go before sorting, because the walk steps to the direct neighbour
        // in this list.
        std::erase_if(list, [&alive](int h) { return !alive[std::size_t(h / 2)]; });
        std::vector<std::pair<double, int>> keyed;
        for (int h : list)
            keyed.emplace_back(halfEdgeAngle(pieces, plane, h), h);
        // Sorts by angle from axis_u towards axis_v; equal angles keep their piece order, so the
        // result is repeatable.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = keyed[i].second;
    }

    std::vector<bool> visited(std::size_t(halfEdges), false);
    // A live half-edge is walked at most once, as the visited marks outlast the single walk. A
    // piece can therefore serve two faces, one per direction.
    for (int h = 0; h < halfEdges; ++h) {
        if (visited[std::size_t(h)] || !alive[std::size_t(h / 2)])
            continue;
        BoundaryLoop loop;
        std::vector<int> sources;
        int a = h;
        int steps = 0;
        bool discarded = false;
        while (!visited[std::size_t(a)]) {
            visited[std::size_t(a)] = true;
            const Piece& piece = pieces[std::size_t(a / 2)];
            // The flag is true when the piece is walked from its end to its start.
            loop.push_back({piece.edge, a % 2 == 1});
            mergeSources(sources, piece.sources);
            const std::vector<int>& list =
                around[std::size_t(a % 2 == 0 ? piece.end : piece.start)];
            const auto twin = std::find(list.begin(), list.end(), a ^ 1);
            if (twin == list.end()) {
                discarded = true;
                break;
            }
            const auto n = list.size();
            // Steps to the entry just before the way back, the sharpest left turn. With outgoing
            // angles 0, 90 and 180 degrees and a walk arriving along axis_u, the way back is index
            // 2 and the walk takes index 1, at 90 degrees. Adding n - 1 makes index 0 wrap to the
            // last.
            a = list[(std::size_t(twin - list.begin()) + n - 1) % n];
            if (++steps > halfEdges) {
                discarded = true;
                break;
            }
        }
        // Faces kept on the left have positive area, while the walk around the outside of a figure
        // comes out negative and is dropped. A square gives both walks and keeps one. A walk that
        // ran into an earlier one instead of its own start is dropped too.
        if (discarded || a != h || !(signedLoopArea(loop, plane) > kMinimumArea))
            continue;
        SketchRegion region;
        region.surface.origin = plane.origin;
        region.surface.axis_u = plane.axis_u;
        region.surface.axis_v = plane.axis_v;
        region.surface.loops = {std::move(loop)};
        region.sourceEdges = std::move(sources);
        if (!normalizeLoops(region.surface) || !triangulates(region.surface))
            continue;
        // Compares with the regions of earlier planes as well, since the list is shared; a repeat
        // only adds its sources.
        const auto same = std::find_if(result.begin(), result.end(), [&](const SketchRegion& r) {
            return sameLoops(r.surface, region.surface);
        });
        if (same != result.end())
            mergeSources(same->sourceEdges, region.sourceEdges);
        else
            result.push_back(std::move(region));
    }
}

// Each region becomes a hole of the smallest larger region that contains it and accepts it.
void nestHoles(std::vector<SketchRegion>& regions)
{
    const std::size_t n = regions.size();
    // Areas are taken before any hole is attached, so the nesting does not depend on the order of
    // the regions.
    std::vector<double> areas(n);
    for (std::size_t i = 0; i < n; ++i)
        areas[i] = area(regions[i].surface);
    std::vector<int> parent(n, -1);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k) {
            // Demanding a clearly larger area keeps equal regions from nesting in each other and
            // rules out cycles of parents.
            if (k == j || !(areas[k] > areas[j] + kMinimumArea))
                continue;
            // Once a parent is found, only a smaller candidate can replace it. For nested squares
            // of area 9, 4 and 1, the smallest ends up in the 4 and the 4 in the 9.
            if (parent[j] >= 0 && !(areas[k] < areas[std::size_t(parent[j])]))
                continue;
            if (!edgesLieOn(regions[k].surface, regions[j].surface))
                continue;
            // The fit is tried on a copy with this single hole, so a refused candidate leaves the
            // regions untouched.
            Surface trial = regions[k].surface;
            trial.loops.push_back(regions[j].surface.loops.front());
            if (normalizeLoops(trial) && triangulates(trial))
                parent[j] = int(k);
        }
    // Holes are attached after every parent is chosen, so the tests above see plain outlines.
    for (std::size_t j = 0; j < n; ++j)
        if (parent[j] >= 0)
            regions[std::size_t(parent[j])].surface.loops.push_back(
                regions[j].surface.loops.front());
    // The added holes call for another normalisation; the filter that follows then decides whether
    // a region stays.
    for (SketchRegion& r : regions)
        normalizeLoops(r.surface);
    std::erase_if(regions, [](const SketchRegion& r) {
        return !isValidSurface(r.surface) || !triangulates(r.surface);
    });
}

}  // namespace

// The first match wins and listed points never move, so closeness does not chain: with points at
// 0, 0.6e-7 and 1.2e-7 and the default tolerance, the second maps to the first and the third is
// appended.
int findOrAddPoint(std::vector<Point3>& points, Point3 point, double tolerance)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (magnitude(subtract(points[i], point)) <= tolerance)
            return int(i);
    points.push_back(point);
    return int(points.size() - 1);
}

void addSketchPlane(std::vector<SketchPlane>& planes, Point3 point, Point3 normal)
{
    const double length = magnitude(normal);
    // Written as a negated comparison so that a NaN length is refused along with a tiny one.
    if (!(length > 1e-12) || !std::isfinite(length))
        return;
    Point3 n = scale(normal, 1.0 / length);
    // Finds the component of largest magnitude, whose sign decides the flip: (0, 0, -2) becomes
    // (0, 0, 1). Opposite normals of one plane thus agree, and the duplicate test can ask for a
    // dot product near 1.
    const double m = std::abs(n.y) > std::abs(n.x) ? n.y : n.x;
    const double sign = std::abs(n.z) > std::abs(m) ? n.z : m;
    if (sign < 0)
        n = scale(n, -1.0);
    for (const SketchPlane& p : planes)
        if (dot(p.normal, n) > 0.99999999 && std::abs(dot(subtract(point, p.origin), n)) <= 1e-7)
            return;
    // Picks a helper axis that is not nearly parallel to n, so that its projection into the plane
    // is long enough to normalise. For n = (0, 0, 1) the axes become (1, 0, 0) and (0, 1, 0).
    const Point3 H = std::abs(n.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    Point3 u = subtract(H, scale(n, dot(H, n)));
    u = scale(u, 1.0 / magnitude(u));
    planes.push_back({point, n, u, cross(n, u)});
}

// Shoelace sum over the loop's polyline, so a curved loop is measured by its chords. The square
// (0,0), (1,0), (1,1), (0,1) sums to 2 and gives area 1; walked the other way it gives -1.
double signedLoopArea(const BoundaryLoop& loop, const SketchPlane& plane)
{
    const std::vector<Point3> polygon = loopPolyline(loop);
    double sum = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point3 p = subtract(polygon[i], plane.origin);
        const Point3 q = subtract(polygon[(i + 1) % polygon.size()], plane.origin);
        const double x1 = dot(p, plane.axis_u), y1 = dot(p, plane.axis_v);
        const double x2 = dot(q, plane.axis_u), y2 = dot(q, plane.axis_v);
        sum += x1 * y2 - x2 * y1;
    }
    return 0.5 * sum;
}

// The input must stay alive during the call, as the kept edges point into it. Nesting waits until
// the faces of all planes are traced, so it sees the merged list.
std::vector<SketchRegion> sketchRegions(const std::vector<Edge>& edges)
{
    std::vector<KeptEdge> kept;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (isValid(edges[i]))
            kept.push_back({&edges[i], int(i)});
    std::vector<SketchRegion> result;
    for (const SketchPlane& plane : findPlanes(kept)) {
        std::vector<Point3> vertices;
        const std::vector<Piece> pieces = planePieces(kept, plane, vertices);
        traceFaces(pieces, plane, vertices.size(), result);
    }
    nestHoles(result);
    return result;
}

}  // namespace vrix::geometry
