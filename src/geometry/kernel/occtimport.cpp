/*
 * Turns OpenCASCADE edges, faces and solids into the kernel's own records, and pairs the faces of
 * a native solid with those of a shape. A solid is first read face by face as planes bounded by
 * edges; if a face is not planar or the resulting body is refused, the whole shape is meshed and
 * its nodes are welded into one mesh body. Each reader fills a local record and moves it to the
 * output last, so a failed read leaves the caller's object as it was. The public functions at the
 * end run this work inside guarded, which turns exceptions into the failure result.
 */
#include "geometry/kernel/occtbridge.h"

#include "geometry/kernel/cellmap.h"
#include "geometry/kernel/occtinternal.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>

namespace vrix::geometry {

namespace detail {

bool faceTriangles(const TopoDS_Face& face, std::vector<gp_Pnt>& nodes,
                   std::vector<std::array<int, 3>>& triangles)
{
    TopLoc_Location location;
    const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
    // Both output vectors are still untouched at this point, since they are cleared only once a
    // triangulation is known to exist.
    if (tri.IsNull())
        return false;
    // The triangulation is stored in the face's own frame, so nodes need the location applied
    // before they can be combined with those of other faces.
    const gp_Trsf trsf = location.Transformation();
    nodes.clear();
    for (int i = 1; i <= tri->NbNodes(); ++i)
        nodes.push_back(tri->Node(i).Transformed(trsf));
    triangles.clear();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (int t = 1; t <= tri->NbTriangles(); ++t) {
        int a, b, c;
        tri->Triangle(t).Get(a, b, c);
        // OpenCASCADE numbers nodes from 1. Exchanging two corners turns the winding round:
        // triangle (1, 2, 3) becomes {0, 1, 2} on a forward face and {0, 2, 1} on a reversed one.
        triangles.push_back(reversed ? std::array<int, 3>{a - 1, c - 1, b - 1}
                                     : std::array<int, 3>{a - 1, b - 1, c - 1});
    }
    return true;
}

}  // namespace detail

using namespace detail;

namespace {

Point3 point(const gp_Pnt& p)
{
    return {p.X(), p.Y(), p.Z()};
}

Point3 direction(const gp_Dir& d)
{
    return {d.X(), d.Y(), d.Z()};
}

// Reads lines and circles by their defining values and converts other curve types to a B-spline.
// The geometry stays in the curve's parameter direction whatever the edge's orientation, which is
// kept only in the reversed flag.
bool readEdge(const TopoDS_Edge& edge, Edge& out)
{
    Edge e;
    e.reversed = edge.Orientation() == TopAbs_REVERSED;
    const BRepAdaptor_Curve curve(edge);
    // Only the end points are stored here; the kind keeps the default of a new Edge.
    if (curve.GetType() == GeomAbs_Line) {
        e.a = point(curve.Value(curve.FirstParameter()));
        e.b = point(curve.Value(curve.LastParameter()));
    } else if (curve.GetType() == GeomAbs_Circle) {
        const gp_Circ c = curve.Circle();
        e.center = point(c.Location());
        e.axis_x = direction(c.XAxis().Direction());
        e.axis_y = direction(c.YAxis().Direction());
        e.radius = c.Radius();
        // The parameters of a circle are angles in radians from axis_x towards axis_y.
        e.first = curve.FirstParameter();
        e.last = curve.LastParameter();
        // A span of 2π within 1e-8 is a closed circle; a span from 0 to π, for instance, is an
        // arc.
        e.kind = std::abs(e.last - e.first - kTwoPi) < 1e-8 ? EdgeKind::Circle : EdgeKind::Arc;
    } else {
        TopLoc_Location location;
        double first = 0, last = 0;
        // This overload returns the curve without the edge's location, which is why it is
        // transformed below. The handle is null for an edge that has no 3D curve.
        Handle(Geom_Curve) raw = BRep_Tool::Curve(edge, location, first, last);
        if (raw.IsNull())
            return false;
        // Transformed returns a copy, so the geometry owned by the shape is not modified.
        Handle(Geom_Curve) placed =
            Handle(Geom_Curve)::DownCast(raw->Transformed(location.Transformation()));
        Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(placed, first, last, true, true);
        Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(trimmed);
        if (spline.IsNull())
            return false;
        // The lists copied below hold no mark of periodicity, so a periodic spline is opened first
        // and then cut to its own parameter range.
        if (spline->IsPeriodic()) {
            spline->SetNotPeriodic();
            spline->Segment(spline->FirstParameter(), spline->LastParameter(), 1e-9);
        }
        e.kind = EdgeKind::BSpline;
        e.degree = spline->Degree();
        e.first = spline->FirstParameter();
        e.last = spline->LastParameter();
        for (int i = 1; i <= spline->NbPoles(); ++i) {
            e.poles.push_back(point(spline->Pole(i)));
            // A non-rational spline gets weight 1 for each pole, so weights and poles have equal
            // length.
            e.weights.push_back(spline->IsRational() ? spline->Weight(i) : 1.0);
        }
        // OpenCASCADE keeps distinct knots with multiplicities, while Edge holds the repeated
        // list: knots 0 and 1 with multiplicity 4 become 0, 0, 0, 0, 1, 1, 1, 1.
        for (int i = 1; i <= spline->NbKnots(); ++i)
            e.knots.insert(e.knots.end(), std::size_t(spline->Multiplicity(i)), spline->Knot(i));
    }
    if (!isValid(e))
        return false;
    out = std::move(e);
    return true;
}

// Succeeds only for a plane whose edges can all be read, whose loops normalizeLoops accepts and
// which yields triangles. Callers take false as the sign to mesh the face instead.
bool readPlanarFace(const TopoDS_Face& given, Surface& out)
{
    // Loops are walked on the forward face so that edge directions relate to the plane itself; the
    // given orientation goes into s.reversed alone and is not counted twice.
    const TopoDS_Face face = TopoDS::Face(given.Oriented(TopAbs_FORWARD));
    const BRepAdaptor_Surface adaptor(face, true);
    if (adaptor.GetType() != GeomAbs_Plane)
        return false;
    const gp_Ax3 position = adaptor.Plane().Position();
    Surface s;
    s.origin = point(position.Location());
    s.axis_u = direction(position.XDirection());
    s.axis_v = direction(position.YDirection());
    s.reversed = given.Orientation() == TopAbs_REVERSED;
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    if (outer.IsNull())
        return false;
    // The outer wire goes first and the holes follow. The explorer also meets the outer wire,
    // hence the IsSame test, which ignores orientation.
    std::vector<TopoDS_Wire> wires{outer};
    for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next())
        if (!ex.Current().IsSame(outer))
            wires.push_back(TopoDS::Wire(ex.Current()));
    for (const TopoDS_Wire& wire : wires) {
        BoundaryLoop loop;
        // The wire explorer follows the edges in connection order, which a plain topology explorer
        // does not promise.
        for (BRepTools_WireExplorer ex(wire, face); ex.More(); ex.Next()) {
            BoundaryEdge entry;
            if (!readEdge(ex.Current(), entry.curve))
                return false;
            // Within a loop the direction is carried by backward, so the flag set by readEdge is
            // cleared to avoid stating it twice.
            entry.curve.reversed = false;
            entry.backward = ex.Orientation() == TopAbs_REVERSED;
            loop.push_back(std::move(entry));
        }
        s.loops.push_back(std::move(loop));
    }
    // The triangles are thrown away; this is a trial that the loops bound a region that can be
    // tessellated.
    if (!normalizeLoops(s) || tessellateSurface(s, 2e-4).triangles.empty())
        return false;
    out = std::move(s);
    return true;
}

// Diagonal of a shape's bounding box (0 when the box is void), and its minimum corner.
bool boxDiagonal(const TopoDS_Shape& shape, double& diagonal, Point3* corner = nullptr)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box, true);
    if (box.IsVoid())
        return false;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double gap = box.GetGap();
    const double dx = x1 - x0 + 2 * gap, dy = y1 - y0 + 2 * gap, dz = z1 - z0 + 2 * gap;
    diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (corner)
        *corner = point(box.CornerMin());
    return true;
}

// Tries the exact planar reading first and uses the OpenCASCADE mesher only for the remaining
// faces.
bool readTriangulation(const TopoDS_Face& face, SurfaceMesh& out)
{
    Surface planar;
    if (readPlanarFace(face, planar)) {
        out = tessellateSurface(planar, 2e-4);
        return !out.triangles.empty();
    }
    TopLoc_Location location;
    // A face without a surface cannot be meshed, but may carry a ready triangulation, which is
    // then used as it is.
    if (!BRep_Tool::Surface(face, location).IsNull()) {
        double d = 0;
        if (!boxDiagonal(face, d))
            return false;
        // The deflection is an absolute length, 5e-4 of the diagonal: a face 0.2 across gets 1e-4.
        // The mesher stores its result on the face, where faceTriangles picks it up.
        BRepMesh_IncrementalMesh mesher(face, std::max(5e-4 * d, 1e-12), false, 0.05, false);
        if (!mesher.IsDone())
            return false;
    }
    std::vector<gp_Pnt> nodes;
    std::vector<std::array<int, 3>> triangles;
    if (!faceTriangles(face, nodes, triangles) || triangles.empty())
        return false;
    SurfaceMesh m;
    for (const gp_Pnt& p : nodes)
        m.vertices.push_back(point(p));
    for (const auto& t : triangles)
        m.triangles.push_back({std::uint64_t(t[0]), std::uint64_t(t[1]), std::uint64_t(t[2])});
    out = std::move(m);
    return true;
}

// Merges mesh nodes closer than h: 27 cells around a node's own, x offsets outermost, each
// cell's vertices in insertion order; the first within h is taken.
class NodeWeld {
public:
    NodeWeld(Point3 corner, double h) : corner_(corner), h_(h) {}

    // Returns the number of an existing vertex within h, or appends p. A matched vertex keeps its
    // position, so the result depends on the order in which points arrive. The same vertices list
    // must be passed on every call, because next_ runs parallel to it.
    std::uint64_t weld(Point3 p, std::vector<Point3>& vertices)
    {
        // Cells have edge h and are counted from the corner, so two points within h differ by at
        // most one cell per axis and the 27 cells suffice.
        const CellMap::Cell own{std::llround((p.x - corner_.x) / h_),
                                std::llround((p.y - corner_.y) / h_),
                                std::llround((p.z - corner_.z) / h_)};
        for (std::int64_t di = -1; di <= 1; ++di)
            for (std::int64_t dj = -1; dj <= 1; ++dj)
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    const std::uint64_t* first =
                        heads_.find({own[0] + di, own[1] + dj, own[2] + dk});
                    for (std::uint64_t v = first ? *first : kNone; v != kNone; v = next_[v])
                        if (distance(vertices[v], p) <= h_)
                            return v;
                }
        const std::uint64_t id = vertices.size();
        vertices.push_back(p);
        next_.push_back(kNone);
        // A cell can hold several vertices: its diagonal is about 1.73 h, so two points in it may
        // be too far apart to merge.
        const auto [head, inserted] = heads_.emplace(own, id);
        if (!inserted) {
            std::uint64_t v = head;
            while (next_[v] != kNone)
                v = next_[v];
            next_[v] = id;  // cells keep their vertices in insertion order
        }
        return id;
    }

private:
    // Marks the end of a chain; no vertex number reaches this value.
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    Point3 corner_;
    double h_;
    // First vertex of each occupied cell.
    CellMap heads_;
    // For each vertex, the next one in the same cell, or kNone.
    std::vector<std::uint64_t> next_;
};

// Meshes the whole shape and welds the nodes of separate faces, so that triangles meeting at a
// common edge share vertex numbers.
bool meshRoute(const TopoDS_Shape& shape, Solid& out, double deflection, double angle)
{
    double d = 0;
    Point3 corner;
    if (!boxDiagonal(shape, d, &corner))
        return false;
    // With a diagonal of 2 the weld distance is 2e-10. Tying it to the size keeps cell numbers
    // near 1e10 at most, well inside 64 bits.
    const double h = std::max(1e-10 * d, 1e-12);
    // Zero asks for a deflection derived from the size; the derived value is also the one handed
    // to createMeshBody.
    if (!(deflection > 0.0))
        deflection = 5e-4 * d;
    BRepMesh_IncrementalMesh mesher(shape, deflection, false, angle, false);
    SolidMesh mesh;
    NodeWeld weld(corner, h);
    int f = 0;
    // f counts faces in explorer order, including those that add no triangles. matchFaces returns
    // the faces of a mesh solid in this same order.
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++f) {
        std::vector<gp_Pnt> nodes;
        std::vector<std::array<int, 3>> triangles;
        if (!faceTriangles(TopoDS::Face(ex.Current()), nodes, triangles))
            return false;
        for (const auto& t : triangles) {
            Triangle v;
            for (int k = 0; k < 3; ++k)
                v[k] = weld.weld(point(nodes[std::size_t(t[k])]), mesh.vertices);
            // Welding can collapse a thin triangle onto an edge or a point. Such a triangle is
            // dropped together with its face entry, keeping both lists equally long.
            if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) {
                mesh.triangles.push_back(v);
                mesh.face_index.push_back(f);
            }
        }
    }
    std::string error;
    auto body = createMeshBody(std::move(mesh), deflection, error);
    if (!body)
        return false;
    Solid s;
    s.kind = SolidKind::Mesh;
    s.mesh_body = std::move(body);
    out = std::move(s);
    return true;
}

// Accepts a single valid solid only; a compound is refused even if it contains just one.
bool convertShape(const TopoDS_Shape& shape, Solid& out, double deflection, double angle)
{
    if (shape.IsNull() || shape.ShapeType() != TopAbs_SOLID ||
        !BRepCheck_Analyzer(shape, true).IsValid())
        return false;
    std::vector<Surface> faces;
    bool planar = true;
    // The loop ends at the first face that is not planar; the list is then incomplete, but it is
    // used only while planar holds.
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More() && planar; ex.Next()) {
        Surface s;
        planar = readPlanarFace(TopoDS::Face(ex.Current()), s);
        faces.push_back(std::move(s));
    }
    // A refusal by bodyFromFaces is not final: the shape still goes to the mesh route.
    if (planar && bodyFromFaces(faces, out))
        return true;
    return meshRoute(shape, out, deflection, angle);
}

// Gives the OpenCASCADE surface type that face i of the solid should have, following the kernel's
// face numbering. known turns false when a revolved solid has no profile edge for that face.
int expectedSurfaceType(const Solid& solid, int i, bool& known)
{
    known = true;
    switch (solid.kind) {
    case SolidKind::Sphere: return GeomAbs_Sphere;
    case SolidKind::Cylinder: return i == 0 ? GeomAbs_Cylinder : GeomAbs_Plane;
    case SolidKind::Cone: return i == 0 ? GeomAbs_Cone : GeomAbs_Plane;
    case SolidKind::Revolved: {
        BoundaryEdge entry;
        if (!revolvedFaceEdge(solid, i, entry)) {
            known = false;
            return 0;
        }
        const Edge& e = entry.curve;
        // The profile has x as distance from the axis and y as height. An arc sweeps a sphere,
        // constant y a plane, constant x a cylinder, and a slanted line a cone: (2, 0) to (2, 5)
        // gives a cylinder, (2, 0) to (0, 3) a cone.
        if (e.kind == EdgeKind::Arc)
            return GeomAbs_Sphere;
        if (std::abs(e.a.y - e.b.y) <= 1e-12)
            return GeomAbs_Plane;
        return std::abs(e.a.x - e.b.x) < 1e-12 ? GeomAbs_Cylinder : GeomAbs_Cone;
    }
    case SolidKind::Analytic: {
        const int kind = solid.analytic_body->faces[i].kind;
        return kind == AnalyticFaceKind::Plane      ? GeomAbs_Plane
               : kind == AnalyticFaceKind::Cylinder ? GeomAbs_Cylinder
               : kind == AnalyticFaceKind::Sphere   ? GeomAbs_Sphere
                                                    : GeomAbs_Cone;
    }
    default: return GeomAbs_Plane;
    }
}

// Entry i of the result is the shape's face for the solid's face i. The choice is greedy: faces
// are served in index order and earlier picks are not revisited. An empty result means that no
// complete pairing was found.
std::vector<TopoDS_Shape> matchFaces(const Solid& solid, const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        faces.push_back(ex.Current());
    if (int(faces.size()) != faceCount(solid))
        return {};
    if (solid.kind == SolidKind::Mesh)
        return faces;
    std::vector<char> taken(faces.size(), 0);
    std::vector<TopoDS_Shape> result;
    for (int i = 0; i < int(faces.size()); ++i) {
        bool known = false;
        const int type = expectedSurfaceType(solid, i, known);
        if (!known)
            return {};
        const Point3 centre = faceCenter(solid, i);
        const double expectedArea = faceArea(solid, i);
        int best = -1;
        double bestScore = 0;
        for (std::size_t k = 0; k < faces.size(); ++k) {
            if (taken[k])
                continue;
            const TopoDS_Face face = TopoDS::Face(faces[k]);
            if (int(BRepAdaptor_Surface(face, true).GetType()) != type)
                continue;
            GProp_GProps props;
            BRepGProp::SurfaceProperties(face, props, false, false);
            // The area difference is divided by the root of the expected area, making it a length
            // like the centre distance. Expected area 4, actual 5 and centres 0.1 apart score 0.1
            // + 1/2 = 0.6. On a tie the earlier face stays.
            const double score =
                distance(centre, point(props.CentreOfMass())) +
                std::abs(expectedArea - props.Mass()) / std::max(std::sqrt(expectedArea), 1e-12);
            if (best < 0 || score < bestScore) {
                best = int(k);
                bestScore = score;
            }
        }
        if (best < 0)
            return {};
        taken[best] = 1;
        result.push_back(faces[best]);
    }
    return result;
}

}  // namespace

bool edgeFromOcct(const TopoDS_Edge& edge, Edge& out)
{
    return !edge.IsNull() && guarded(false, [&] { return readEdge(edge, out); });
}

bool surfaceFromOcctFace(const TopoDS_Face& face, Surface& out)
{
    return !face.IsNull() && guarded(false, [&] { return readPlanarFace(face, out); });
}

bool triangulateOcctFace(const TopoDS_Face& face, SurfaceMesh& out)
{
    return !face.IsNull() && guarded(false, [&] { return readTriangulation(face, out); });
}

bool meshFromOcctShape(const TopoDS_Shape& shape, Solid& out, double deflection,
                       double angularDeflection)
{
    // A deflection of 0 is allowed and means one derived from the shape's size; the angle must lie
    // above 0 and at most at 0.5 radians.
    if (!std::isfinite(deflection) || deflection < 0.0 || !std::isfinite(angularDeflection) ||
        !(angularDeflection > 0.0) || angularDeflection > 0.5)
        return false;
    return guarded(false, [&] { return convertShape(shape, out, deflection, angularDeflection); });
}

std::vector<TopoDS_Shape> matchOcctFaces(const Solid& solid, const TopoDS_Shape& shape)
{
    return guarded(std::vector<TopoDS_Shape>(), [&] { return matchFaces(solid, shape); });
}

}  // namespace vrix::geometry
