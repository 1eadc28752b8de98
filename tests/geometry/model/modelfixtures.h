/*
 * Builds small edges, surfaces and solids in memory, so that tests need no geometry files. The
 * edge builders return curves with known numbers, rectangle joins four lines into a planar
 * surface, and cubeTriangles supplies the triangles that meshCube welds into a closed mesh body.
 * Everything is inline and returned by value, so several test files can include it and share no
 * state.
 */
#pragma once

// Small native bodies, edges and surfaces shared by the geometry model tests.

#include "geometry/kernel/edge.h"
#include "geometry/kernel/mesh.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <array>
#include <string>
#include <vector>

namespace vrix::test {

using geometry::Edge;
using geometry::Point3;
using geometry::Solid;
using geometry::Surface;

inline Edge line(Point3 a, Point3 b)
{
    Edge e;
    geometry::lineEdge(a, b, e);
    return e;
}

// The axes are fixed to global X and Y, so the arc lies in the plane z = centre.z; first and last
// are angles in radians from +X.
inline Edge arc(Point3 centre, double radius, double first, double last)
{
    Edge e;
    e.kind = 3;
    e.center = centre;
    e.radius = radius;
    e.axis_x = {1, 0, 0};
    e.axis_y = {0, 1, 0};
    e.first = first;
    e.last = last;
    return e;
}

inline Edge circle(Point3 centre, double radius)
{
    Edge e = arc(centre, radius, 0.0, 6.283185307179586);
    e.kind = 4;
    return e;
}

// A clamped cubic B-spline through four poles, one weight not 1.
inline Edge spline()
{
    Edge e;
    e.kind = 5;
    e.degree = 3;
    e.poles = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0.5}, {4, 0, 0}};
    // Four poles of degree 3 need 4 + 3 + 1 = 8 knots; repeating each end knot four times makes
    // the curve start and end on its outer poles.
    e.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    e.weights = {1, 0.75, 1, 1};
    e.first = 0;
    e.last = 1;
    return e;
}

inline Surface rectangle(Point3 origin, double width, double height)
{
    const Point3 a = origin;
    const Point3 b{origin.x + width, origin.y, origin.z};
    const Point3 c{origin.x + width, origin.y + height, origin.z};
    const Point3 d{origin.x, origin.y + height, origin.z};
    Surface s;
    geometry::planarSurfaceFromEdges({line(a, b), line(b, c), line(c, d), line(d, a)}, s);
    return s;
}

// The origin is the minimum corner, not the centre: an origin y of 2 with a size of 2 has its
// centroid at y = 3.
inline Solid box(Point3 origin, Point3 size)
{
    Solid s;
    s.kind = 8;
    s.origin = origin;
    s.dimensions = size;
    return s;
}

// The 12 outward triangles of an axis-aligned cube (corner, edge length).
inline std::vector<std::array<Point3, 3>> cubeTriangles(Point3 o, double a)
{
    const Point3 p[8] = {{o.x, o.y, o.z},
                         {o.x + a, o.y, o.z},
                         {o.x + a, o.y + a, o.z},
                         {o.x, o.y + a, o.z},
                         {o.x, o.y, o.z + a},
                         {o.x + a, o.y, o.z + a},
                         {o.x + a, o.y + a, o.z + a},
                         {o.x, o.y + a, o.z + a}};
    // Consecutive pairs of rows cover one side each, an order meshCube relies on to number its
    // regions.
    const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<std::array<Point3, 3>> out;
    for (const auto& k : t)
        out.push_back({p[k[0]], p[k[1]], p[k[2]]});
    return out;
}

// A mesh-body solid of a cube, its six sides as six regions.
inline Solid meshCube(Point3 o, double a)
{
    geometry::SolidMesh mesh;
    int region = 0;
    for (const auto& t : cubeTriangles(o, a)) {
        for (const Point3& p : t) {
            mesh.vertices.push_back(p);
        }
        // The triangle's own three corners were pushed last, so the first triangle has n = 3 and
        // indices 0, 1, 2.
        const std::uint64_t n = mesh.vertices.size();
        mesh.triangles.push_back({n - 3, n - 2, n - 1});
        // Integer division gives both triangles of a side one number: 0, 0, 1, 1, up to 5, 5.
        mesh.face_index.push_back(region++ / 2);
    }
    // Weld the corners so the body is closed.
    geometry::SolidMesh welded;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        geometry::Triangle tri;
        for (int k = 0; k < 3; ++k) {
            const Point3 p = mesh.vertices[mesh.triangles[i][k]];
            std::size_t v = 0;
            // Exact comparison is enough because equal corners are copies of the same point in
            // cubeTriangles; the 36 vertices shrink to 8.
            while (v < welded.vertices.size() &&
                   (welded.vertices[v].x != p.x || welded.vertices[v].y != p.y ||
                    welded.vertices[v].z != p.z))
                ++v;
            if (v == welded.vertices.size())
                welded.vertices.push_back(p);
            tri[k] = v;
        }
        welded.triangles.push_back(tri);
        welded.face_index.push_back(mesh.face_index[i]);
    }
    std::string error;
    Solid s;
    s.kind = 16;
    s.mesh_body = geometry::createMeshBody(std::move(welded), 0.0, error);
    return s;
}

}  // namespace vrix::test
