/*
 * Turns native edges, surfaces and solids into OpenCASCADE shapes. The public functions run the
 * builders of the unnamed namespace inside guarded, with a null shape as the fallback. A solid
 * takes one of three routes: a mesh becomes faces that hold triangulations, a box, cylinder or
 * cone comes from a primitive maker, and the other kinds are built face by face and sewn. The last
 * two routes end in the same orientation and validity check. The face builders call back into the
 * public functions, so a failed part reaches them as a null shape that they must test for.
 */
#include "geometry/kernel/occtbridge.h"

#include "geometry/kernel/occtinternal.h"
#include "geometry/kernel/tessellation.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <map>

namespace vrix::geometry {

using namespace detail;

namespace {

constexpr double kPi = 3.141592653589793;

gp_Pnt pnt(Point3 p)
{
    return {p.x, p.y, p.z};
}

// gp_Dir scales its input to unit length, so callers may pass a vector of any other length, such
// as a cross product.
gp_Dir dir(Point3 d)
{
    return gp_Dir(d.x, d.y, d.z);  // a zero vector raises, which fails the conversion
}

// main becomes the Z axis unchanged, while gp_Ax3 tilts xDirection until it is perpendicular to
// it. Parallel directions raise, which fails the conversion like a zero vector.
gp_Ax3 frame(Point3 origin, Point3 main, Point3 xDirection)
{
    return gp_Ax3(pnt(origin), dir(main), dir(xDirection));
}

// Takes a direction from the solid's own axes to the outer space. The origin is left out because
// directions do not shift; positions go through pointInFrame instead.
Point3 turned(const Solid& s, Point3 d)
{
    return add(add(scale(s.axis_x, d.x), scale(s.axis_y, d.y)), scale(s.axis_z, d.z));
}

// Builds the curve in its own direction and ignores e.reversed, which edgeToOcct applies
// afterwards.
TopoDS_Edge buildEdge(const Edge& e)
{
    if (e.kind == EdgeKind::Line)
        return BRepBuilderAPI_MakeEdge(pnt(e.a), pnt(e.b)).Edge();
    if (e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle) {
        // With axis_x × axis_y as the normal, angles grow from axis_x towards axis_y, so first and
        // last can be passed on as circle parameters without change.
        const gp_Ax2 axes(pnt(e.center), dir(cross(e.axis_x, e.axis_y)), dir(e.axis_x));
        return BRepBuilderAPI_MakeEdge(gp_Circ(axes, e.radius), e.first, e.last).Edge();
    }
    // Every kind not handled above is built as a B-spline. The OpenCASCADE arrays are declared
    // from 1, hence the i + 1 in each copy.
    const int n = int(e.poles.size());
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        poles.SetValue(i + 1, pnt(e.poles[i]));
        weights.SetValue(i + 1, e.weights[i]);
    }
    // Flat knots folded into distinct knots and multiplicities; a value that differs from the
    // last distinct knot (a NaN included) starts a new one.
    std::vector<double> distinct;
    std::vector<int> multiplicity;
    // For example, the flat knots 0 0 0 0.5 1 1 1 become the distinct knots 0 0.5 1 with
    // multiplicities 3 1 3. For a curve of degree 2 these add up to 7, which fits 4 poles (poles +
    // degree + 1).
    for (double k : e.knots) {
        if (!distinct.empty() && k == distinct.back())
            ++multiplicity.back();
        else {
            distinct.push_back(k);
            multiplicity.push_back(1);
        }
    }
    TColStd_Array1OfReal knots(1, int(distinct.size()));
    TColStd_Array1OfInteger mults(1, int(distinct.size()));
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        knots.SetValue(int(i) + 1, distinct[i]);
        mults.SetValue(int(i) + 1, multiplicity[i]);
    }
    // The curve is not periodic. The last argument lets OpenCASCADE store it as non-rational when
    // all weights are equal. Knots, multiplicities and poles that do not fit together raise here.
    Handle(Geom_BSplineCurve) curve =
        new Geom_BSplineCurve(poles, weights, knots, mults, e.degree, false, true);
    return BRepBuilderAPI_MakeEdge(curve, e.first, e.last).Edge();
}

// A face without surface geometry that carries the triangles (numbered from 1).
TopoDS_Face triangulationFace(const std::vector<Point3>& vertices,
                              const std::vector<Triangle>& triangles)
{
    // The two false flags mean that the triangulation has neither UV nodes nor normals, only
    // points.
    Handle(Poly_Triangulation) tri =
        new Poly_Triangulation(int(vertices.size()), int(triangles.size()), false, false);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        tri->SetNode(int(i) + 1, pnt(vertices[i]));
    for (std::size_t t = 0; t < triangles.size(); ++t)
        tri->SetTriangle(int(t) + 1,
                         Poly_Triangle(int(triangles[t][0]) + 1, int(triangles[t][1]) + 1,
                                       int(triangles[t][2]) + 1));
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face);
    builder.UpdateFace(face, tri, true);
    return face;
}

// Makes one wire per loop and cuts the face out of the plane: the first loop is the outer
// boundary, the later ones are holes.
TopoDS_Face buildPlanarFace(const Surface& input)
{
    // normalizeLoops changes the surface it is given, so it works on a copy.
    Surface s = input;
    if (!normalizeLoops(s))
        return {};
    // The plane's X axis is axis_u and its normal is axis_u × axis_v, so its parameters run along
    // the same axes as the surface's own.
    const gp_Pln plane(frame(s.origin, cross(s.axis_u, s.axis_v), s.axis_u));
    std::vector<TopoDS_Wire> wires;
    for (const BoundaryLoop& loop : s.loops) {
        BRepBuilderAPI_MakeWire wire;
        for (const BoundaryEdge& entry : loop) {
            Edge curve = entry.curve;
            // In a loop the direction of travel comes from entry.backward alone. Left set, the
            // curve's own flag would make edgeToOcct turn the edge as well, and the two turns
            // could cancel out.
            curve.reversed = false;
            TopoDS_Edge edge = edgeToOcct(curve);
            if (edge.IsNull())
                return {};
            if (entry.backward)
                edge.Reverse();
            // MakeWire attaches each edge to the wire made so far, so the edges must arrive in
            // loop order. An edge that does not connect leaves the wire not done.
            wire.Add(edge);
        }
        if (!wire.IsDone())
            return {};
        wires.push_back(wire.Wire());
    }
    // The true argument asks for the bounded side of the wire, whichever way round the wire runs.
    BRepBuilderAPI_MakeFace maker(plane, wires.front(), true);
    for (std::size_t i = 1; i < wires.size(); ++i)
        maker.Add(wires[i]);
    if (!maker.IsDone())
        return {};
    TopoDS_Face face = maker.Face();
    if (s.reversed)
        face.Reverse();
    // MakeFace does not prove that the wires fit together, for instance that a hole lies inside
    // the outer loop, so the finished face is checked as a whole.
    if (!BRepCheck_Analyzer(face, true).IsValid())
        return {};
    return face;
}

// Gives each native face its own OpenCASCADE face in one shell, in face number order. The faces
// have no edges or wires, and a vertex on a border between faces is stored once in each of them.
TopoDS_Shape meshSolidToOcct(const Solid& solid)
{
    const SolidMesh mesh = tessellateSolid(solid, 128);
    const int faces = faceCount(solid);
    // Raising a negative count to 0 keeps the conversion to size_t from giving a huge size. A face
    // index outside the range makes at() throw, which guarded handles.
    std::vector<std::vector<Triangle>> perFace(std::size_t(std::max(faces, 0)));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        perFace.at(std::size_t(mesh.face_index[t])).push_back(mesh.triangles[t]);
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (const std::vector<Triangle>& tris : perFace) {
        // Maps mesh vertex numbers to numbers local to this face, in order of first use. Triangles
        // (7, 9, 12) and (9, 7, 20) become (0, 1, 2) and (1, 0, 3) with four stored points; 1 is
        // added when they are written to the triangulation.
        std::map<std::uint64_t, std::uint64_t> number;
        std::vector<Point3> vertices;
        std::vector<Triangle> local;
        for (const Triangle& t : tris) {
            Triangle l;
            for (int k = 0; k < 3; ++k) {
                const auto [it, inserted] = number.emplace(t[k], vertices.size());
                if (inserted)
                    vertices.push_back(mesh.vertices[t[k]]);
                l[k] = it->second;
            }
            local.push_back(l);
        }
        Handle(Poly_Triangulation) tri =
            new Poly_Triangulation(int(vertices.size()), int(local.size()), false, false);
        for (std::size_t i = 0; i < vertices.size(); ++i)
            tri->SetNode(int(i) + 1, pnt(vertices[i]));
        for (std::size_t t = 0; t < local.size(); ++t)
            tri->SetTriangle(int(t) + 1, Poly_Triangle(int(local[t][0]) + 1, int(local[t][1]) + 1,
                                                       int(local[t][2]) + 1));
        TopoDS_Face face;
        builder.MakeFace(face, tri);
        builder.Add(shell, face);
    }
    // Without edges nothing can show that the shell is closed, so the flag is set by hand.
    shell.Closed(true);
    TopoDS_Solid result;
    builder.MakeSolid(result);
    builder.Add(result, shell);
    return result;
}

// The sewn faces made into one solid: every shell, and every free face that closes on itself.
TopoDS_Shape solidFromSewn(const TopoDS_Shape& sewn)
{
    BRepBuilderAPI_MakeSolid maker;
    // Remembers the faces already taken through a shell, since the second loop visits every face
    // of the shape, including those.
    TopTools_IndexedMapOfShape inShells;
    for (TopExp_Explorer ex(sewn, TopAbs_SHELL); ex.More(); ex.Next()) {
        maker.Add(TopoDS::Shell(ex.Current()));
        TopExp::MapShapes(ex.Current(), TopAbs_FACE, inShells);
    }
    BRep_Builder builder;
    for (TopExp_Explorer ex(sewn, TopAbs_FACE); ex.More(); ex.Next()) {
        if (inShells.Contains(ex.Current()))
            continue;
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        builder.Add(shell, ex.Current());
        // A single face can be a closed shell by itself, as a full torus is. Any other loose face
        // means that the sewing left an opening, and the whole solid is given up.
        if (BRepCheck_Shell(shell).Closed(false) != BRepCheck_NoError)
            return {};
        shell.Closed(true);
        maker.Add(shell);
    }
    // The maker is not done when no shell was added.
    if (!maker.IsDone())
        return {};
    return maker.Solid();
}

TopoDS_Shape sewnSolid(const Solid& solid)
{
    // Borders are joined when they lie within 1e-6 of each other. The final false keeps
    // non-manifold sewing off.
    BRepBuilderAPI_Sewing sewing(1e-6, true, true, true, false);
    const auto addFace = [&sewing](const TopoDS_Face& face) {
        if (face.IsNull())
            return false;
        sewing.Add(face);
        return true;
    };
    switch (solid.kind) {
    case SolidKind::Sphere: {
        Handle(Geom_SphericalSurface) sphere = new Geom_SphericalSurface(
            frame(solid.origin, solid.axis_z, solid.axis_x), solid.radius);
        // The sphere is made as two halves, latitudes 0 to π/2 and -π/2 to 0, which are sewn along
        // the equator.
        for (const auto& [v0, v1] : {std::pair{0.0, kPi / 2}, {-kPi / 2, 0.0}})
            if (!addFace(BRepBuilderAPI_MakeFace(sphere, -kPi, kPi, v0, v1, 1e-7).Face()))
                return {};
        break;
    }
    case SolidKind::Revolved:
    case SolidKind::Analytic: {
        const int n = faceCount(solid);
        for (int i = 0; i < n; ++i)
            if (!addFace(solid.kind == SolidKind::Revolved ? revolvedFaceToOcct(solid, i)
                                                           : analyticFaceToOcct(solid, i)))
                return {};
        break;
    }
    default:
        for (const Surface& f : solid.faces)
            if (!addFace(surfaceToOcct(f)))
                return {};
        break;
    }
    sewing.Perform();
    return solidFromSewn(sewing.SewedShape());
}

TopoDS_Shape buildSolid(const Solid& solid)
{
    // A mesh solid returns before the closing checks, which need edges and surfaces that its faces
    // do not have.
    if (solid.kind == SolidKind::Mesh)
        return meshSolidToOcct(solid);
    const gp_Ax2 placement(pnt(solid.origin), dir(solid.axis_z), dir(solid.axis_x));
    const Point3 d = solid.dimensions;
    TopoDS_Shape result;
    switch (solid.kind) {
    // The origin is a corner of the box, but the centre of the base circle for the cylinder and
    // the cone.
    case SolidKind::Box: result = BRepPrimAPI_MakeBox(placement, d.x, d.y, d.z).Solid(); break;
    case SolidKind::Cylinder:
        result = BRepPrimAPI_MakeCylinder(placement, solid.radius, d.z).Solid();
        break;
    case SolidKind::Cone:
        result = BRepPrimAPI_MakeCone(placement, solid.radius, solid.top_radius, d.z).Solid();
        break;
    default: result = sewnSolid(solid); break;
    }
    if (result.IsNull())
        return {};
    TopoDS_Solid s = TopoDS::Solid(result);
    // The orientation comes first: it turns the shells so that the material is the bounded side,
    // and fails on an open solid. The analyser then judges the solid in its final form.
    if (!BRepLib::OrientClosedSolid(s) || !BRepCheck_Analyzer(s, true).IsValid())
        return {};
    return s;
}

// The 1e-7 is the length below which a border counts as collapsed to a point, as at a sphere's
// pole or a cone's tip.
TopoDS_Face surfaceFace(const Handle(Geom_Surface) & surface, double u0, double u1, double v0,
                        double v1)
{
    BRepBuilderAPI_MakeFace maker(surface, u0, u1, v0, v1, 1e-7);
    return maker.IsDone() ? maker.Face() : TopoDS_Face();
}

// A face with a planar surface goes through surfaceToOcct. Otherwise the profile edge is turned a
// full circle about axis_z; in the profile, x is the radius and y the height along the axis.
TopoDS_Face buildRevolvedFace(const Solid& solid, int n)
{
    Surface planar;
    if (faceSurface(solid, n, planar))
        return surfaceToOcct(planar);
    BoundaryEdge entry;
    if (!revolvedFaceEdge(solid, n, entry))
        return {};
    const Edge& e = entry.curve;
    const auto axisFrame = [&solid](double h) {
        return frame(pointInFrame(solid, 0, 0, h), solid.axis_z, solid.axis_x);
    };
    TopoDS_Face face;
    bool reverse = false;
    if (e.kind == EdgeKind::Arc) {
        // The arc's centre is taken to lie on the axis at height center.y. Its angles are then
        // latitudes on the sphere and serve directly as the V range.
        Handle(Geom_SphericalSurface) sphere =
            new Geom_SphericalSurface(axisFrame(e.center.y), e.radius);
        face = surfaceFace(sphere, 0, 2 * kPi, e.first, e.last);
        reverse = entry.backward;
    } else {
        // The ends are sorted by height so that H is not negative and V runs upwards from the
        // frame at the bottom end.
        const bool aUpper = e.a.y > e.b.y;
        const Point3 bottom = aUpper ? e.b : e.a;
        const Point3 top = aUpper ? e.a : e.b;
        const double H = top.y - bottom.y;
        // Equal radii need a cylinder, because Geom_ConicalSurface raises on a half angle of zero.
        if (std::abs(bottom.x - top.x) < 1e-12) {
            Handle(Geom_CylindricalSurface) cyl =
                new Geom_CylindricalSurface(axisFrame(bottom.y), bottom.x);
            face = surfaceFace(cyl, 0, 2 * kPi, 0, H);
        } else {
            // V on a cone is measured along the slant, not the axis. With bottom radius 3, top
            // radius 0 and H = 4, alpha is atan(-3/4), its cosine is 0.8, and V ends at 4 / 0.8 =
            // 5.
            const double alpha = std::atan2(top.x - bottom.x, H);
            Handle(Geom_ConicalSurface) cone =
                new Geom_ConicalSurface(axisFrame(bottom.y), alpha, bottom.x);
            face = surfaceFace(cone, 0, 2 * kPi, 0, H / std::cos(alpha));
        }
        // The surface's own normal points away from the axis, which suits a profile edge that runs
        // upwards. One that runs downwards needs the face turned.
        reverse = orientedEdgeStart(entry).y > orientedEdgeEnd(entry).y;
    }
    if (!face.IsNull() && reverse)
        face.Reverse();
    return face;
}

TopoDS_Face buildAnalyticFace(const Solid& solid, int n)
{
    Surface planar;
    if (faceSurface(solid, n, planar))
        return surfaceToOcct(planar);
    if (!solid.analytic_body || n < 0 || std::size_t(n) >= solid.analytic_body->faces.size())
        return {};
    const AnalyticFace& f = solid.analytic_body->faces[n];
    if (f.trim.loops.size() != 1)
        return {};
    // The trim loop lies in the parameter plane of the surface, x as u and y as v. These limits
    // collect its bounding rectangle from the ends of its straight edges.
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (const BoundaryEdge& entry : f.trim.loops.front()) {
        if (entry.curve.kind != EdgeKind::Line)
            return {};
        for (double t : {0.0, 1.0}) {
            const Point3 p = entry.curve.valueAt(t);
            umin = std::min(umin, p.x);
            umax = std::max(umax, p.x);
            vmin = std::min(vmin, p.y);
            vmax = std::max(vmax, p.y);
        }
    }
    // The face is cut by a u range and a v range, so the trim must fill its bounding rectangle. A
    // 2 × 3 rectangle with a 1 × 1 corner missing has area 5 instead of 6 and is refused.
    if (std::abs(area(f.trim) - (umax - umin) * (vmax - vmin)) > 1e-8)
        return {};
    // The face's frame is given relative to the solid, so its origin and both directions are
    // carried over by the solid's own frame.
    const gp_Ax3 axes = frame(pointInFrame(solid, f.origin.x, f.origin.y, f.origin.z),
                              turned(solid, f.axis_z), turned(solid, f.axis_x));
    Handle(Geom_Surface) surface;
    double m = 1.0;
    switch (f.kind) {
    case AnalyticFaceKind::Cylinder: surface = new Geom_CylindricalSurface(axes, f.radius); break;
    case AnalyticFaceKind::Cone:
        surface = new Geom_ConicalSurface(axes, std::atan(f.slope), f.radius);
        // The trim measures v along the axis, OpenCASCADE along the slant. A slope of 0.75 gives a
        // cosine of 0.8 and m = 1.25, so v = 4 becomes 5. The other kinds keep m = 1.
        m = 1.0 / std::cos(std::atan(f.slope));
        break;
    case AnalyticFaceKind::Sphere: surface = new Geom_SphericalSurface(axes, f.radius); break;
    default: return {};
    }
    TopoDS_Face face = surfaceFace(surface, umin, umax, m * vmin, m * vmax);
    if (!face.IsNull() && f.reversed)
        face.Reverse();
    return face;
}

}  // namespace

TopoDS_Edge edgeToOcct(const Edge& edge)
{
    if (!isValid(edge))
        return {};
    return guarded(TopoDS_Edge(), [&] {
        TopoDS_Edge e = buildEdge(edge);
        if (edge.reversed)
            e.Reverse();
        return e;
    });
}

TopoDS_Face surfaceToOcct(const Surface& surface)
{
    if (!isValidSurface(surface))
        return {};
    return guarded(TopoDS_Face(), [&] {
        if (!surface.mesh)
            return buildPlanarFace(surface);
        // A surface with a mesh has no single plane to build on, so its face carries triangles
        // only.
        const SurfaceMesh m = tessellateSurface(surface, 2e-4);
        return triangulationFace(m.vertices, m.triangles);
    });
}

TopoDS_Shape solidToOcct(const Solid& solid)
{
    if (!isValidSolid(solid))
        return {};
    return guarded(TopoDS_Shape(), [&] { return buildSolid(solid); });
}

// Does not test the solid as a whole. sewnSolid calls this for each face of a solid that
// solidToOcct has already tested; other callers need to pass a valid one.
TopoDS_Face revolvedFaceToOcct(const Solid& solid, int n)
{
    return guarded(TopoDS_Face(), [&] { return buildRevolvedFace(solid, n); });
}

TopoDS_Face analyticFaceToOcct(const Solid& solid, int n)
{
    return guarded(TopoDS_Face(), [&] { return buildAnalyticFace(solid, n); });
}

}  // namespace vrix::geometry
