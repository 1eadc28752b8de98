/*
 * Rebuilds a shape that carries only triangulations as a solid with one planar face per triangle.
 * The triangles are merged into one mesh, and each vertex and each side then becomes a single
 * OpenCASCADE object that the adjoining faces share. Faces connected across sides are collected
 * into shells, one per connected piece, and all shells go into one solid. No sewing takes place,
 * so the faces hold together only through these shared edges. A failed step ends in a null shape.
 */
#include "geometry/kernel/occtbridge.h"

#include "geometry/kernel/occtinternal.h"
#include "geometry/kernel/vecops.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>

#include <cmath>
#include <deque>
#include <map>
#include <tuple>

namespace vrix::geometry {

using namespace detail;

namespace {

gp_Pnt pnt(Point3 p)
{
    return {p.x, p.y, p.z};
}

// The triangles of every face, in one list of distinct vertices (exact coordinates).
bool gatherTriangles(const TopoDS_Shape& shape, SolidMesh& mesh)
{
    // Points merge only when all three coordinates are equal, which joins the copies that
    // neighbouring faces hold of a border vertex. Points that differ in the last digit stay apart,
    // and the sides between them then lack a second triangle.
    std::map<std::tuple<double, double, double>, std::uint64_t> index;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        std::vector<gp_Pnt> nodes;
        std::vector<std::array<int, 3>> triangles;
        if (!faceTriangles(TopoDS::Face(ex.Current()), nodes, triangles))
            return false;
        for (const auto& t : triangles) {
            Triangle v;
            for (int k = 0; k < 3; ++k) {
                const gp_Pnt& p = nodes[std::size_t(t[k])];
                const auto [it, inserted] =
                    index.emplace(std::make_tuple(p.X(), p.Y(), p.Z()), mesh.vertices.size());
                if (inserted)
                    mesh.vertices.push_back({p.X(), p.Y(), p.Z()});
                v[k] = it->second;
            }
            mesh.triangles.push_back(v);
            mesh.face_index.push_back(0);
        }
    }
    return true;
}

TopoDS_Shape faceted(const TopoDS_Shape& shape)
{
    SolidMesh mesh;
    if (!gatherTriangles(shape, mesh))
        return {};
    std::string error;
    if (!isValidMeshBody(mesh, 0.0, error))
        return {};
    const std::vector<Point3>& v = mesh.vertices;
    Point3 lo = v.front(), hi = v.front();
    for (const Point3& p : v) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The tolerance follows the size of the body, with a floor: a diagonal of 100 gives 1e-10,
    // while one of 0.01 would give 1e-14 and is raised to 1e-13.
    const double H = std::max(1e-12 * distance(hi, lo), 1e-13);

    BRep_Builder builder;
    std::vector<TopoDS_Vertex> vertices(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        builder.MakeVertex(vertices[i], pnt(v[i]), H);

    using Side = std::pair<std::uint64_t, std::uint64_t>;
    // Both maps use the smaller vertex number first, so the two triangles at a side find the same
    // entry although they run along it in opposite directions: 5 to 2 and 2 to 5 both give (2, 5).
    std::map<Side, std::vector<std::size_t>> sideTriangles;
    std::map<Side, TopoDS_Edge> sideEdges;
    std::vector<TopoDS_Face> faces;
    faces.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const Triangle& tri = mesh.triangles[t];
        const Point3 p0 = v[tri[0]], p1 = v[tri[1]], p2 = v[tri[2]];
        // The normal follows the vertex order by the right-hand rule. No later step turns the
        // faces, so the triangles' own winding decides which side is outside.
        const Point3 n = cross(p1 - p0, p2 - p0) / magnitude(cross(p1 - p0, p2 - p0));
        const Point3 x = (p1 - p0) / magnitude(p1 - p0);
        const Point3 y = cross(n, x);
        Handle(Geom_Plane) plane =
            new Geom_Plane(gp_Ax3(pnt(p0), gp_Dir(n.x, n.y, n.z), gp_Dir(x.x, x.y, x.z)));
        TopoDS_Face face;
        builder.MakeFace(face, plane, H);
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        for (int j = 0; j < 3; ++j) {
            const std::uint64_t a = tri[j], b = tri[(j + 1) % 3];
            const Side key{std::min(a, b), std::max(a, b)};
            sideTriangles[key].push_back(t);
            const Point3 plo = v[key.first], phi = v[key.second];
            const double L = distance(phi, plo);
            const Point3 u = (phi - plo) / L;
            auto it = sideEdges.find(key);
            // The first triangle at a side creates its edge, running from the smaller vertex
            // number to the larger with the length as parameter. The second triangle finds it here
            // and only adds its own curve on its plane.
            if (it == sideEdges.end()) {
                TopoDS_Edge edge;
                builder.MakeEdge(edge, new Geom_Line(pnt(plo), gp_Dir(u.x, u.y, u.z)), H);
                builder.Add(edge, vertices[key.first].Oriented(TopAbs_FORWARD));
                builder.Add(edge, vertices[key.second].Oriented(TopAbs_REVERSED));
                // The orientation tells which end of the edge the parameter belongs to, so it must
                // match the one used when the vertex was added.
                builder.UpdateVertex(TopoDS::Vertex(vertices[key.first].Oriented(TopAbs_FORWARD)),
                                     0.0, edge, H);
                builder.UpdateVertex(TopoDS::Vertex(vertices[key.second].Oriented(TopAbs_REVERSED)),
                                     L, edge, H);
                builder.Range(edge, 0.0, L);
                it = sideEdges.emplace(key, edge).first;
            }
            TopoDS_Edge& edge = it->second;
            const Point3 start = plo - p0;
            // The side lies in the plane, so dot products with x and y give its exact 2D line.
            // That direction also has unit length, so the 2D and 3D lines agree at each parameter
            // from 0 to L, which is what the SameRange and SameParameter flags below declare.
            const gp_Dir2d direction(dot(u, x), dot(u, y));
            Handle(Geom2d_Line) pcurve =
                new Geom2d_Line(gp_Pnt2d(dot(start, x), dot(start, y)), direction);
            TopLoc_Location none;
            builder.UpdateEdge(edge, pcurve, plane, none, H);
            builder.Range(edge, plane, none, 0.0, L);
            builder.SameRange(edge, true);
            builder.SameParameter(edge, true);
            // The edge runs from the smaller number to the larger, so a triangle that passes it
            // the other way takes it reversed.
            builder.Add(wire,
                        a < b ? edge.Oriented(TopAbs_FORWARD) : edge.Oriented(TopAbs_REVERSED));
        }
        wire.Closed(true);
        builder.Add(face, wire);
        faces.push_back(face);
    }
    std::vector<std::vector<std::size_t>> neighbours(mesh.triangles.size());
    for (const auto& [side, tris] : sideTriangles) {
        // A side with one triangle is an open border, and one with three or more has no clear
        // neighbour; neither can bound a solid.
        if (tris.size() != 2)
            return {};
        neighbours[tris[0]].push_back(tris[1]);
        neighbours[tris[1]].push_back(tris[0]);
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    std::vector<char> taken(mesh.triangles.size(), 0);
    // Each triangle not yet taken starts a new shell, which a breadth-first walk over the
    // neighbours then fills. Separate pieces and inner cavities therefore get shells of their own.
    for (std::size_t start = 0; start < mesh.triangles.size(); ++start) {
        if (taken[start])
            continue;
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        std::deque<std::size_t> queue{start};
        taken[start] = 1;
        while (!queue.empty()) {
            const std::size_t t = queue.front();
            queue.pop_front();
            builder.Add(shell, faces[t]);
            for (std::size_t g : neighbours[t])
                if (!taken[g]) {
                    // Marked when queued, not when removed, so that a triangle reached from two
                    // neighbours enters the shell once.
                    taken[g] = 1;
                    queue.push_back(g);
                }
        }
        // Every side was found to have exactly two triangles, so the flag can be set without
        // another test.
        shell.Closed(true);
        builder.Add(solid, shell);
    }
    if (!BRepCheck_Analyzer(solid, true).IsValid())
        return {};
    return solid;
}

}  // namespace

TopoDS_Shape meshToOcctSolid(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return {};
    return guarded(TopoDS_Shape(), [&] { return faceted(shape); });
}

}  // namespace vrix::geometry
