#include "geometry/kernel/mesh.h"

#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vrix::geometry {

using namespace detail;

namespace {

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
        sum += 2.0 * std::atan2(numerator, denominator);
    }
    return sum;
}

struct SideUse {
    std::uint64_t lo, hi;
    std::uint32_t triangle;
    bool forward;  // runs from lo to hi
};

bool fail(std::string& error, const char* message)
{
    error = message;
    return false;
}

// Steps 5 to 13 of the validation; the lists of mesh are moved into body on success.
bool validate(SolidMesh& mesh, double tolerance, MeshBody& body, std::string& error)
{
    const std::vector<Point3>& v = mesh.vertices;
    const std::vector<Triangle>& tris = mesh.triangles;
    const std::size_t nv = v.size();
    const std::size_t nt = tris.size();
    const std::int32_t largest = *std::max_element(mesh.face_index.begin(), mesh.face_index.end());
    if (largest < 0 || largest > 99999)
        return fail(error, "Invalid mesh face regions.");
    const std::size_t regions = std::size_t(largest) + 1;
    body.deflection = tolerance;
    body.region_areas.assign(regions, 0.0);
    body.region_centres.assign(regions, Point3{});
    body.region_normals.assign(regions, Point3{});
    const Point3 w = v.front();
    std::vector<double> tetra(nt);
    double total = 0.0;
    Point3 moment;
    std::vector<SideUse> sides;
    sides.reserve(3 * nt);
    for (std::size_t t = 0; t < nt; ++t) {
        const Triangle& tri = tris[t];
        const std::int32_t region = mesh.face_index[t];
        if (region < 0 || region > largest || tri[0] >= nv || tri[1] >= nv || tri[2] >= nv ||
            tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            return fail(error, "Invalid triangle indices.");
        const Point3 p0 = v[tri[0]], p1 = v[tri[1]], p2 = v[tri[2]];
        const Point3 n = cross(p1 - p0, p2 - p0);
        const double A = magnitude(n) / 2;
        if (!(A > 0.0) || !std::isfinite(A))
            return fail(error, "A mesh triangle has zero area.");
        body.region_areas[region] += A;
        body.region_centres[region] = body.region_centres[region] + (p0 + p1 + p2) * A / 3;
        body.region_normals[region] = body.region_normals[region] + n;
        const Point3 q0 = p0 - w, q1 = p1 - w, q2 = p2 - w;
        tetra[t] = dot(q0, cross(q1, q2)) / 6;
        total += tetra[t];
        moment = moment + (q0 + q1 + q2) * tetra[t] / 4;
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = tri[k], b = tri[(k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), std::uint32_t(t), a < b});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const SideUse& x, const SideUse& y) {
        return x.lo != y.lo ? x.lo < y.lo : (x.hi != y.hi ? x.hi < y.hi : x.triangle < y.triangle);
    });
    std::vector<std::array<std::uint32_t, 3>> neighbours(nt);
    std::vector<int> filled(nt, 0);
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i;
        while (j < sides.size() && sides[j].lo == sides[i].lo && sides[j].hi == sides[i].hi)
            ++j;
        if (j - i != 2 || sides[i].forward == sides[i + 1].forward)
            return fail(error, "The mesh boundary is open, duplicated or non-manifold. The "
                               "original bodies were retained.");
        const std::uint32_t a = sides[i].triangle, b = sides[i + 1].triangle;
        neighbours[a][filled[a]++] = b;
        neighbours[b][filled[b]++] = a;
        i = j;
    }
    // Pinched vertices: the triangles around each vertex must form one edge-connected fan.
    std::vector<std::vector<std::uint32_t>> around(nv);
    for (std::uint32_t t = 0; t < nt; ++t)
        for (std::uint64_t p : tris[t])
            around[p].push_back(t);
    std::vector<std::uint32_t> mark(nt, std::uint32_t(-1));
    for (std::size_t p = 0; p < nv; ++p) {
        const std::vector<std::uint32_t>& fan = around[p];
        if (fan.empty())
            continue;
        for (std::uint32_t t : fan)
            mark[t] = std::uint32_t(p);
        std::vector<std::uint32_t> queue{fan.front()};
        mark[fan.front()] = std::uint32_t(-2);
        for (std::size_t i = 0; i < queue.size(); ++i)
            for (std::uint32_t g : neighbours[queue[i]])
                if (mark[g] == std::uint32_t(p)) {
                    mark[g] = std::uint32_t(-2);
                    queue.push_back(g);
                }
        if (queue.size() != fan.size())
            return fail(error, "The mesh boundary contains a pinched vertex.");
    }
    // Shells.
    std::vector<char> reached(nt, 0);
    std::vector<std::vector<std::uint32_t>> shells;
    std::vector<double> shellVolumes;
    for (std::uint32_t start = 0; start < nt; ++start) {
        if (reached[start])
            continue;
        std::vector<std::uint32_t> shell{start};
        reached[start] = 1;
        double volume = 0.0;
        for (std::size_t i = 0; i < shell.size(); ++i) {
            volume += tetra[shell[i]];
            for (std::uint32_t g : neighbours[shell[i]])
                if (!reached[g]) {
                    reached[g] = 1;
                    shell.push_back(g);
                }
        }
        if (volume == 0.0 || !std::isfinite(volume))
            return fail(error, "A mesh shell has zero volume.");
        shells.push_back(std::move(shell));
        shellVolumes.push_back(volume);
    }
    const auto outer =
        std::count_if(shellVolumes.begin(), shellVolumes.end(), [](double x) { return x > 0.0; });
    if (outer != 1)
        return fail(error, "A mesh body must have one outer shell; disconnected volumes must be "
                           "separate bodies.");
    const std::size_t positive = std::size_t(
        std::find_if(shellVolumes.begin(), shellVolumes.end(), [](double x) { return x > 0.0; }) -
        shellVolumes.begin());
    for (std::size_t s = 0; s < shells.size(); ++s) {
        if (s == positive)
            continue;
        const Point3 probe = v[tris[shells[s].front()][0]];
        if (!(std::abs(solidAngleSum(v, tris, shells[positive], probe)) >= kTwoPi))
            return fail(error, "An inward mesh shell lies outside its body.");
    }
    if (!(total > 0.0) || !std::isfinite(total))
        return fail(error, "The mesh does not enclose a positive volume.");
    for (std::size_t r = 0; r < regions; ++r) {
        if (!(body.region_areas[r] > 0.0))
            return fail(error, "A mesh face region is empty.");
        body.region_centres[r] = body.region_centres[r] / body.region_areas[r];
        const double length = magnitude(body.region_normals[r]);
        if (length > 0.0)
            body.region_normals[r] = body.region_normals[r] / length;
    }
    body.volume = total;
    body.centroid = moment / total + w;
    body.vertices = std::move(mesh.vertices);
    body.triangles = std::move(mesh.triangles);
    body.regions = std::move(mesh.face_index);
    return true;
}

}  // namespace

std::shared_ptr<const MeshBody> createMeshBody(SolidMesh mesh, double tolerance, std::string& error)
{
    const std::size_t nt = mesh.triangles.size();
    if (mesh.vertices.size() < 4 || nt < 4 || nt > kMaxTriangles || mesh.face_index.size() != nt ||
        !std::isfinite(tolerance) || !(tolerance >= 0.0)) {
        error = "Invalid triangle boundary or surface tolerance.";
        return nullptr;
    }
    for (const Point3& p : mesh.vertices)
        if (!isFinite(p)) {
            error = "A mesh vertex is not finite.";
            return nullptr;
        }
    auto body = std::make_shared<MeshBody>();
    if (!validate(mesh, tolerance, *body, error))
        return nullptr;
    return body;
}

bool MeshBody::contains(Point3 point) const
{
    std::vector<std::size_t> all(triangles.size());
    std::iota(all.begin(), all.end(), std::size_t(0));
    return std::abs(solidAngleSum(vertices, triangles, all, point)) > kTwoPi;
}

bool MeshBody::interiorPoint(Point3& out) const
{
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
    const std::size_t count = std::min<std::size_t>(sizes.size(), 32);
    std::partial_sort(sizes.begin(), sizes.begin() + std::ptrdiff_t(count), sizes.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < count; ++i) {
        const Triangle& tri = triangles[sizes[i].second];
        const Point3 p0 = vertices[tri[0]], p1 = vertices[tri[1]], p2 = vertices[tri[2]];
        const Point3 n = cross(p1 - p0, p2 - p0);
        const double length = magnitude(n);
        const double s = std::sqrt(length);
        for (double factor : {0.01, 0.001, 1e-4, 1e-5}) {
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
