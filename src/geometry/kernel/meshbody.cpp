/*
 * Turns a triangulated solid into a checked, measured body, and answers whether a point lies
 * inside one. The createMeshBody overloads and isValidMeshBody run the same validation, the latter
 * without storing measures. That validation checks indices and areas first, then edge matching,
 * then the fans around the vertices, and last the shells; each stage relies on the earlier ones,
 * and the first failure sets the message. Signed tetrahedron volumes from the first pass are
 * reused to tell outward shells from inward ones. Solid-angle sums place the inward shells inside
 * the outer one and also serve the point queries of a finished body.
 */
#include "geometry/kernel/mesh.h"

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

namespace vrix::geometry {

using namespace detail;

namespace {

// Also keeps the corner numbers 3 * t + k, at most 5,999,999 here, well within 32 bits.
constexpr std::size_t kMaxTriangles = 2000000;

// Sum of the solid angles (Van Oosterom and Strackee) that the listed triangles subtend at p.
template <typename Indices>
double solidAngleSum(const std::vector<Point3>& v, const std::vector<Triangle>& triangles,
                     const Indices& which, Point3 p)
{
    double sum = 0.0;
    for (const auto t : which) {
        const Triangle& tri = triangles[t];
        const Point3 a = v[tri[0]] - p, b = v[tri[1]] - p, c = v[tri[2]] - p;
        const double la = magnitude(a), lb = magnitude(b), lc = magnitude(c);
        const double numerator = dot(a, cross(b, c));
        const double denominator = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
        // atan2 gives half the triangle's signed solid angle, positive when p is on the inner side
        // of an outward triangle. Over a closed shell the sum is therefore about 4π from inside
        // and 0 from outside.
        sum += 2.0 * std::atan2(numerator, denominator);
    }
    return sum;
}

bool fail(std::string& error, const char* message)
{
    error = message;
    return false;
}

// Whether the triangles around every vertex form one edge-connected fan. With every edge used
// once in each direction, stepping from a triangle across its edge that leaves the vertex walks
// round one fan and comes back: the fan is whole when the walk meets every triangle of the vertex.
bool fansConnected(const std::vector<Triangle>& tris, std::size_t nv,
                   const LargeList<std::uint32_t>& across)
{
    constexpr std::uint32_t unused = std::uint32_t(-1);
    LargeList<std::uint32_t> degree(nv, 0);
    // A corner is numbered 3 * t + k, the same numbering across uses for the edge that leaves it.
    LargeList<std::uint32_t> firstCorner(nv, unused);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t p = tris[t][k];
            ++degree[p];
            if (firstCorner[p] == unused)
                firstCorner[p] = std::uint32_t(3 * t + k);
        }
    }
    for (std::size_t p = 0; p < nv; ++p) {
        // A vertex that no triangle uses has no fan and is accepted.
        if (degree[p] == 0)
            continue;
        const std::uint32_t first = firstCorner[p];
        std::uint32_t corner = first;
        std::uint32_t steps = 0;
        do {
            const std::uint32_t next = across[corner];
            const Triangle& u = tris[next];
            // The triangle across the edge contains p too, so when p is neither of its first two
            // corners it must be the third.
            corner = 3 * next + (u[0] == p ? 0 : u[1] == p ? 1 : 2);
            ++steps;
        } while (corner != first && steps <= degree[p]);
        // Two tetrahedra touching in just one vertex give it degree 6, but the walk is back at its
        // start after 3 steps, so the vertex counts as pinched.
        if (steps != degree[p])
            return false;
    }
    return true;
}

// Whether half the length of the vector is positive and finite. Within these bounds of its largest
// coordinate it is, without working out the length.
bool positiveFiniteHalfLength(const Point3& n)
{
    // The length lies between the largest coordinate and √3 times it, so inside these bounds the
    // half can neither vanish nor overflow.
    const double largest = std::max({std::abs(n.x), std::abs(n.y), std::abs(n.z)});
    if (isFinite(n) && largest > 1e-300 && largest < 1e300)
        return true;
    const double half = magnitude(n) / 2;
    return half > 0.0 && std::isfinite(half);
}

// Every check of a mesh body, in order; the measures go into body, the lists stay in the mesh.
// Without a body only the checks are made (their verdict and message are the same).
// matched, when given, is matchOppositeEdges's answer for the mesh's triangles.
bool validate(const SolidMesh& mesh, double tolerance, MeshBody* body, std::string& error,
              const LargeList<std::uint32_t>* matched = nullptr)
{
    const std::vector<Point3>& v = mesh.vertices;
    const std::vector<Triangle>& tris = mesh.triangles;
    const std::size_t nv = v.size();
    const std::size_t nt = tris.size();
    if (nv < 4 || nt < 4 || nt > kMaxTriangles || mesh.face_index.size() != nt ||
        !std::isfinite(tolerance) || !(tolerance >= 0.0))
        return fail(error, "Invalid triangle boundary or surface tolerance.");
    for (const Point3& p : v)
        if (!isFinite(p))
            return fail(error, "A mesh vertex is not finite.");
    // The list has at least four entries by now, so max_element has something to point at.
    // Negative entries below the maximum are caught per triangle in the loop.
    const std::int32_t largest = *std::max_element(mesh.face_index.begin(), mesh.face_index.end());
    if (largest < 0 || largest > 99999)
        return fail(error, "Invalid mesh face regions.");
    const std::size_t regions = std::size_t(largest) + 1;
    // Every triangle has a positive area, so a region is empty exactly when it has no triangle.
    std::vector<char> regionUsed(regions, 0);
    if (body) {
        body->deflection = tolerance;
        body->region_areas.assign(regions, 0.0);
        body->region_centres.assign(regions, Point3{});
        body->region_normals.assign(regions, Point3{});
    }
    // Volumes are taken from the tetrahedra between this vertex and each triangle. For a closed
    // shell the sum does not depend on the apex, and one on the mesh keeps the products small when
    // the body lies far from the origin.
    const Point3 w = v.front();
    LargeList<double> tetra(nt);
    double total = 0.0;
    Point3 moment;
    for (std::size_t t = 0; t < nt; ++t) {
        const Triangle& tri = tris[t];
        const std::int32_t region = mesh.face_index[t];
        // Must come before the vertices are read, since the indices are used unchecked from here
        // on.
        if (region < 0 || region > largest || tri[0] >= nv || tri[1] >= nv || tri[2] >= nv ||
            tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            return fail(error, "Invalid triangle indices.");
        const Point3 p0 = v[tri[0]], p1 = v[tri[1]], p2 = v[tri[2]];
        const Point3 n = cross(p1 - p0, p2 - p0);
        if (body) {
            const double A = magnitude(n) / 2;
            if (!(A > 0.0) || !std::isfinite(A))
                return fail(error, "A mesh triangle has zero area.");
            body->region_areas[region] += A;
            // The triangle's centre weighted by its area; the sum is divided by the region's area
            // at the end.
            body->region_centres[region] = body->region_centres[region] + (p0 + p1 + p2) * A / 3;
            // n is twice the area long, so large triangles weigh more in the region's normal.
            body->region_normals[region] = body->region_normals[region] + n;
        } else if (!positiveFiniteHalfLength(n)) {
            return fail(error, "A mesh triangle has zero area.");
        }
        regionUsed[region] = 1;
        const Point3 q0 = p0 - w, q1 = p1 - w, q2 = p2 - w;
        tetra[t] = dot(q0, cross(q1, q2)) / 6;
        total += tetra[t];
        // A tetrahedron's centre is the mean of its four corners, and the apex w is the zero
        // vector here, hence three terms over 4. The moment is relative to w.
        if (body)
            moment = moment + (q0 + q1 + q2) * tetra[t] / 4;
    }
    LargeList<std::uint32_t> own;
    // A given match is used if it has one entry per triangle edge; otherwise the edges are matched
    // here.
    if (!matched || matched->size() != 3 * nt) {
        if (!matchOppositeEdges(tris, nv, own))
            return fail(error, "The mesh boundary is open, duplicated or non-manifold. The "
                               "original bodies were retained.");
        matched = &own;
    }
    const LargeList<std::uint32_t>& across = *matched;
    if (!fansConnected(tris, nv, across))
        return fail(error, "The mesh boundary contains a pinched vertex.");
    const LargeList<std::array<std::uint32_t, 3>> neighbours = neighboursByEdgeKey(tris, across);
    // Frees the edge list before the walk. When the edges were matched here, across refers to this
    // list and must not be read below this point.
    LargeList<std::uint32_t>().swap(own);

    // Shells, one after the other in one list, each in the order of its breadth-first walk.
    LargeList<char> reached(nt, 0);
    LargeList<std::uint32_t> walk;
    walk.reserve(nt);
    std::vector<std::size_t> shellStart;
    std::vector<double> shellVolumes;
    for (std::uint32_t start = 0; start < nt; ++start) {
        if (reached[start])
            continue;
        const std::size_t begin = walk.size();
        walk.push_back(start);
        reached[start] = 1;
        double volume = 0.0;
        // The walk list is its own queue: triangles appended inside the loop are visited by it
        // later. Marking them on appending keeps each from entering twice.
        for (std::size_t i = begin; i < walk.size(); ++i) {
            volume += tetra[walk[i]];
            for (std::uint32_t g : neighbours[walk[i]])
                if (!reached[g]) {
                    reached[g] = 1;
                    walk.push_back(g);
                }
        }
        // The sign gives the orientation: positive for a shell facing outward, negative for one
        // around a cavity.
        if (volume == 0.0 || !std::isfinite(volume))
            return fail(error, "A mesh shell has zero volume.");
        shellStart.push_back(begin);
        shellVolumes.push_back(volume);
    }
    // A closing entry, so that shell s runs from shellStart[s] to shellStart[s + 1], the last one
    // included.
    shellStart.push_back(walk.size());
    const auto outer =
        std::count_if(shellVolumes.begin(), shellVolumes.end(), [](double x) { return x > 0.0; });
    // A mesh turned wholly inside out has no positive shell and fails here as well.
    if (outer != 1)
        return fail(error, "A mesh body must have one outer shell; disconnected volumes must be "
                           "separate bodies.");
    const std::size_t positive = std::size_t(
        std::find_if(shellVolumes.begin(), shellVolumes.end(), [](double x) { return x > 0.0; }) -
        shellVolumes.begin());
    const std::span<const std::uint32_t> outerShell(walk.data() + shellStart[positive],
                                                    walk.data() + shellStart[positive + 1]);
    for (std::size_t s = 0; s < shellVolumes.size(); ++s) {
        if (s == positive)
            continue;
        const Point3 probe = v[tris[walk[shellStart[s]]][0]];
        // The threshold is halfway between 4π inside and 0 outside. Written as a negation so that
        // a NaN sum is rejected too.
        if (!(std::abs(solidAngleSum(v, tris, outerShell, probe)) >= kTwoPi))
            return fail(error, "An inward mesh shell lies outside its body.");
    }
    // Inward shells count negatively: a cube of edge 10 with a cubic cavity of edge 2 gives 1000 -
    // 8 = 992.
    if (!(total > 0.0) || !std::isfinite(total))
        return fail(error, "The mesh does not enclose a positive volume.");
    for (std::size_t r = 0; r < regions; ++r) {
        // Region numbers must run without gaps: with 0, 1 and 3 in use there are four regions, and
        // region 2 fails.
        if (!regionUsed[r])
            return fail(error, "A mesh face region is empty.");
    }
    if (!body)
        return true;
    for (std::size_t r = 0; r < regions; ++r) {
        // The area is not zero, because each region has a triangle by now and each triangle a
        // positive area.
        body->region_centres[r] = body->region_centres[r] / body->region_areas[r];
        const double length = magnitude(body->region_normals[r]);
        if (length > 0.0)
            body->region_normals[r] = body->region_normals[r] / length;
    }
    body->volume = total;
    // Adding w takes the centroid back from the offsets to the mesh's own coordinates.
    body->centroid = moment / total + w;
    return true;
}

std::shared_ptr<const MeshBody> makeBody(SolidMesh& mesh, double tolerance, std::string& error,
                                         const LargeList<std::uint32_t>* matched)
{
    auto body = std::make_shared<MeshBody>();
    if (!validate(mesh, tolerance, body.get(), error, matched))
        return nullptr;
    // The lists are moved only after validation, which reads them from the mesh. On failure the
    // partly filled body is dropped.
    body->vertices = std::move(mesh.vertices);
    body->triangles = std::move(mesh.triangles);
    body->regions = std::move(mesh.face_index);
    return body;
}

}  // namespace

std::shared_ptr<const MeshBody> createMeshBody(SolidMesh mesh, double tolerance, std::string& error)
{
    return makeBody(mesh, tolerance, error, nullptr);
}

std::shared_ptr<const MeshBody> createMeshBody(SolidMesh mesh, double tolerance,
                                               const LargeList<std::uint32_t>& across,
                                               std::string& error)
{
    return makeBody(mesh, tolerance, error, &across);
}

bool isValidMeshBody(const SolidMesh& mesh, double tolerance, std::string& error)
{
    return validate(mesh, tolerance, nullptr, error);
}

bool MeshBody::contains(Point3 point) const
{
    std::vector<std::size_t> all(triangles.size());
    std::iota(all.begin(), all.end(), std::size_t(0));
    // All shells are summed together, so in a cavity the outer shell's 4π and the inward shell's
    // -4π cancel and the point counts as outside. Each call goes through every triangle.
    return std::abs(solidAngleSum(vertices, triangles, all, point)) > kTwoPi;
}

bool MeshBody::interiorPoint(Point3& out) const
{
    // The centroid can lie outside the material, as in a hollow ball or a bent part.
    if (contains(centroid)) {
        out = centroid;
        return true;
    }
    std::vector<std::pair<double, std::size_t>> sizes(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        const Point3 p0 = vertices[tri[0]];
        sizes[t] = {magnitude(cross(vertices[tri[1]] - p0, vertices[tri[2]] - p0)), t};
    }
    // Just the 32 largest triangles are tried, with four depths each, which bounds the search to
    // 128 further calls of contains.
    const std::size_t count = std::min<std::size_t>(sizes.size(), 32);
    std::partial_sort(sizes.begin(), sizes.begin() + std::ptrdiff_t(count), sizes.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < count; ++i) {
        const Triangle& tri = triangles[sizes[i].second];
        const Point3 p0 = vertices[tri[0]], p1 = vertices[tri[1]], p2 = vertices[tri[2]];
        const Point3 n = cross(p1 - p0, p2 - p0);
        const double length = magnitude(n);
        // A length on the scale of the triangle, so that the depth follows its size. Legs of 10 at
        // a right angle give length 100 and s = 10, hence depths of 0.1, 0.01, 0.001 and 0.0001.
        const double s = std::sqrt(length);
        for (double factor : {0.01, 0.001, 1e-4, 1e-5}) {
            // Triangles run counter-clockwise seen from outside, so going against n leads into the
            // material. The smaller factors are for thin walls: a depth of 0.1 passes through a
            // wall of 0.05, while 0.01 stays within it.
            const Point3 candidate = (p0 + p1 + p2) / 3 - (n / length) * s * factor;
            if (contains(candidate)) {
                out = candidate;
                return true;
            }
        }
    }
    return false;
}

}  // namespace vrix::geometry
