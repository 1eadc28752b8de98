#pragma once

// Small meshes and solids shared by the geometry operation tests.

#include "geometry/kernel/solid.h"
#include "geometry/ops/triangleset.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vrix::geometry::test {

constexpr double kPi = 3.141592653589793;

// An axis-aligned box as 8 vertices and 12 outward triangles, two per side; the sides are
// regions 0..5 (-x, +x, -y, +y, -z, +z) unless one region is asked for.
inline SolidMesh boxMesh(Point3 lo, Point3 hi, bool regionPerSide = true)
{
    SolidMesh m;
    m.vertices = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                  {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int quads[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    for (int f = 0; f < 6; ++f) {
        const auto* q = quads[f];
        m.triangles.push_back({std::uint64_t(q[0]), std::uint64_t(q[1]), std::uint64_t(q[2])});
        m.triangles.push_back({std::uint64_t(q[0]), std::uint64_t(q[2]), std::uint64_t(q[3])});
        m.face_index.push_back(regionPerSide ? f : 0);
        m.face_index.push_back(regionPerSide ? f : 0);
    }
    return m;
}

inline Bounds boxOf(Point3 lo, Point3 hi)
{
    Bounds b;
    b.min = lo;
    b.max = hi;
    return b;
}

// Appends the triangles of b to a (vertices not shared).
inline void appendMesh(SolidMesh& a, const SolidMesh& b)
{
    const std::uint64_t base = a.vertices.size();
    a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (const auto& t : b.triangles)
        a.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    a.face_index.insert(a.face_index.end(), b.face_index.begin(), b.face_index.end());
}

inline void flipAll(SolidMesh& m)
{
    for (auto& t : m.triangles)
        std::swap(t[1], t[2]);
}

inline Solid box(Point3 lo, Point3 hi)
{
    Solid s;
    EXPECT_TRUE(boxFromCorners(lo, hi, s));
    return s;
}

inline Solid sphere(Point3 centre, double r)
{
    Solid s;
    EXPECT_TRUE(sphereFromPoints(centre, add(centre, {r, 0, 0}), s));
    return s;
}

// A cylinder along +z (or the given axis) with its base centre at base.
inline Solid cylinder(Point3 base, double r, double h, Point3 axis = {0, 0, 1})
{
    Point3 rim = std::abs(axis.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    rim = subtract(rim, scale(axis, dot(rim, axis)));
    rim = scale(rim, r / magnitude(rim));
    Solid s;
    EXPECT_TRUE(cylinderFromPoints(base, add(base, rim), add(base, scale(axis, h)), s));
    return s;
}

inline Solid meshSolid(SolidMesh mesh, double deflection = 0)
{
    std::string error;
    Solid s;
    s.kind = SolidKind::Mesh;
    s.mesh_body = createMeshBody(std::move(mesh), deflection, error);
    EXPECT_TRUE(s.mesh_body) << error;
    return s;
}

// A straight edge from a to b (not checked).
inline Edge line(Point3 a, Point3 b)
{
    Edge e;
    e.a = a;
    e.b = b;
    return e;
}

// A full circle about the z direction.
inline Edge circle(Point3 centre, double radius)
{
    Edge e;
    e.kind = EdgeKind::Circle;
    e.center = centre;
    e.axis_x = {1, 0, 0};
    e.axis_y = {0, 1, 0};
    e.radius = radius;
    e.first = 0;
    e.last = 2 * kPi;
    return e;
}

// A full ellipse in the kernel's nine-pole rational quadratic form: centre c, semi-axes u and v.
inline Edge ellipse(Point3 c, Point3 u, Point3 v)
{
    static const int square[9][2] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                     {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    const double w = std::sqrt(0.5);
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 2;
    for (const auto& s : square)
        e.poles.push_back(add(c, add(scale(u, s[0]), scale(v, s[1]))));
    e.weights = {1, w, 1, w, 1, w, 1, w, 1};
    e.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    e.first = 0;
    e.last = 1;
    return e;
}

inline void expectNear(Point3 a, Point3 b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Runs f and returns the text of the std::exception it throws ("" when it does not throw).
template <class F> std::string thrownMessage(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace vrix::geometry::test

namespace vrix::geometry::test {

// Number of edge-connected shells of a triangulation, vertices merged by position.
inline int shellCount(const SolidMesh& mesh)
{
    std::vector<std::size_t> parent(mesh.triangles.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    auto find = [&parent](std::size_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::map<std::array<double, 6>, std::size_t> owner;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            Point3 a = mesh.vertices[mesh.triangles[i][k]];
            Point3 b = mesh.vertices[mesh.triangles[i][(k + 1) % 3]];
            if (std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z))
                std::swap(a, b);
            const auto [it, added] = owner.try_emplace({a.x, a.y, a.z, b.x, b.y, b.z}, i);
            if (!added)
                parent[find(i)] = find(it->second);
        }
    }
    int shells = 0;
    for (std::size_t i = 0; i < parent.size(); ++i)
        shells += find(i) == i ? 1 : 0;
    return shells;
}

inline SolidMesh solidMesh(const Solid& s)
{
    return tessellateSolid(s, 128);
}

}  // namespace vrix::geometry::test

namespace vrix::geometry::test {

// The unit box with every side a k x k grid of squares, two triangles each, vertices shared.
inline SolidMesh gridBoxMesh(int k)
{
    SolidMesh m;
    std::map<std::tuple<double, double, double>, std::uint64_t> index;
    auto vertex = [&](Point3 p) {
        const auto [it, added] = index.try_emplace({p.x, p.y, p.z}, m.vertices.size());
        if (added)
            m.vertices.push_back(p);
        return it->second;
    };
    const SolidMesh corners = boxMesh({0, 0, 0}, {1, 1, 1});
    for (int f = 0; f < 6; ++f) {
        const auto& t0 = corners.triangles[2 * f];
        const auto& t1 = corners.triangles[2 * f + 1];
        const Point3 o = corners.vertices[t0[0]];
        const Point3 u = subtract(corners.vertices[t0[1]], o);
        const Point3 v = subtract(corners.vertices[t1[2]], o);
        auto at = [&](int i, int j) {
            return vertex(add(o, add(scale(u, double(i) / k), scale(v, double(j) / k))));
        };
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k; ++j) {
                m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
                m.face_index.push_back(f);
                m.face_index.push_back(f);
            }
        }
    }
    return m;
}

}  // namespace vrix::geometry::test
