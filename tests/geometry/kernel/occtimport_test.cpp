/*
 * Builds shapes with OCCT, brings them into native edges, surfaces, meshes and solids, and matches
 * OCCT faces to a native solid's face numbers. The edge, surface and solid imports return false on
 * input they do not take and leave the output argument as it was, which the untouched objects
 * check. The planar-faced box stays exact as a face list, while the cylinder becomes a mesh body.
 */
#include "geometry/kernel/occtbridge.h"

#include "occttestutil.h"
#include "solidfixtures.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Returns the first match in explorer order, or a null face when there is none. A cylinder has two
// planar ends, so which one comes back is up to that order.
TopoDS_Face faceOfType(const TopoDS_Shape& shape, GeomAbs_SurfaceType type)
{
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        if (BRepAdaptor_Surface(TopoDS::Face(ex.Current()), true).GetType() == type)
            return TopoDS::Face(ex.Current());
    return {};
}

}  // namespace

TEST(EdgeFromOcct, CirclesArcsEllipsesAndOrientation)
{
    const gp_Circ c(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 2);
    Edge e;
    ASSERT_TRUE(edgeFromOcct(BRepBuilderAPI_MakeEdge(c).Edge(), e));
    EXPECT_EQ(e.kind, EdgeKind::Circle);
    expectSame(e.center, {1, 2, 3});
    EXPECT_EQ(e.radius, 2.0);
    // A part of the circle becomes an arc that keeps OCCT's parameters as its range, while the
    // full turn above has its own kind.
    ASSERT_TRUE(edgeFromOcct(BRepBuilderAPI_MakeEdge(c, 0.5, 2.0).Edge(), e));
    EXPECT_EQ(e.kind, EdgeKind::Arc);
    EXPECT_EQ(e.first, 0.5);
    EXPECT_EQ(e.last, 2.0);

    // An ellipse comes in as a spline. A rational spline can hold it exactly, so the points must
    // satisfy x^2 / 9 + y^2 = 1 to 1e-12 rather than to a fitting tolerance.
    const gp_Elips ellipse(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3, 1);
    ASSERT_TRUE(edgeFromOcct(BRepBuilderAPI_MakeEdge(ellipse).Edge(), e));
    EXPECT_EQ(e.kind, EdgeKind::BSpline);
    for (double t : {0.1, 0.4, 0.8}) {
        const Point3 p = e.valueAt(t);
        EXPECT_NEAR(p.x * p.x / 9 + p.y * p.y, 1.0, 1e-12);
    }

    TopoDS_Edge reversed = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
    reversed.Reverse();
    ASSERT_TRUE(edgeFromOcct(reversed, e));
    EXPECT_EQ(e.kind, EdgeKind::Line);
    EXPECT_TRUE(e.reversed);
    // A circle instead of a default edge, so that resetting the output would show.
    Edge untouched = circle({}, 1);
    EXPECT_FALSE(edgeFromOcct(TopoDS_Edge(), untouched));
    EXPECT_EQ(untouched.kind, EdgeKind::Circle);
}

TEST(SurfaceFromOcctFace, PlanarFacesOnly)
{
    // A 4 x 2 plate with two round holes.
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(4, 2, 1).Shape();
    // Each cutter runs from z = -1 to z = 2 and so sticks out of the 1 high plate at both ends,
    // which avoids coincident faces in the cut.
    for (double x : {1.0, 3.0})
        plate =
            BRepAlgoAPI_Cut(
                plate,
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 1, -1), gp_Dir(0, 0, 1)), 0.5, 3).Shape())
                .Shape();
    TopoDS_Face top;
    for (TopExp_Explorer ex(plate, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face f = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(f, true);
        // Height 1 rules out the bottom, and three wires, the outline and two holes, rule out the
        // sides.
        if (s.GetType() == GeomAbs_Plane && std::abs(s.Value(0, 0).Z() - 1) < 1e-12 &&
            countOf(f, TopAbs_WIRE) == 3)
            top = f;
    }
    ASSERT_FALSE(top.IsNull());
    Surface s;
    ASSERT_TRUE(surfaceFromOcctFace(top, s));
    ASSERT_EQ(s.loops.size(), 3u);
    EXPECT_EQ(s.loops[0].size(), 4u);
    EXPECT_NEAR(area(s), 8 - 2 * kPi * 0.25, 1e-12);
    EXPECT_TRUE(isValidSurface(s));
    expectNear(normal(s), {0, 0, 1}, 1e-15);

    Surface untouched;
    EXPECT_FALSE(surfaceFromOcctFace(faceOfType(plate, GeomAbs_Cylinder), untouched));
    EXPECT_TRUE(untouched.loops.empty());
}

TEST(TriangulateOcctFace, CurvedAndReversedFaces)
{
    const TopoDS_Shape cyl = BRepPrimAPI_MakeCylinder(1, 2).Shape();
    const TopoDS_Face side = faceOfType(cyl, GeomAbs_Cylinder);
    SurfaceMesh m;
    ASSERT_TRUE(triangulateOcctFace(side, m));
    ASSERT_FALSE(m.triangles.empty());
    for (const Point3& p : m.vertices)
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
    // The outward normal of the side points away from the axis.
    const Triangle t = m.triangles.front();
    const Point3 n = cross(subtract(m.vertices[t[1]], m.vertices[t[0]]),
                           subtract(m.vertices[t[2]], m.vertices[t[0]]));
    // At the first corner the radial direction is (x, y, 0), so a positive product means the
    // normal points outward.
    EXPECT_GT(dot(n, {m.vertices[t[0]].x, m.vertices[t[0]].y, 0}), 0.0);
    SurfaceMesh r;
    ASSERT_TRUE(triangulateOcctFace(TopoDS::Face(side.Reversed()), r));
    // Reversal keeps the first corner and swaps the other two, which flips the normal.
    EXPECT_EQ(r.triangles.front(), (Triangle{t[0], t[2], t[1]}));
    // A planar face goes through the native planar route.
    ASSERT_TRUE(triangulateOcctFace(faceOfType(cyl, GeomAbs_Plane), m));
    EXPECT_FALSE(m.triangles.empty());
}

TEST(MeshFromOcctShape, ExactFaceListsMeshBodiesAndRefusals)
{
    Solid out;
    ASSERT_TRUE(
        meshFromOcctShape(BRepPrimAPI_MakeBox(gp_Pnt(1, 1, 1), 2, 3, 4).Shape(), out, 0, 0.5));
    EXPECT_EQ(out.kind, SolidKind::FaceList);
    EXPECT_EQ(out.faces.size(), 6u);
    EXPECT_NEAR(volume(out), 24.0, 1e-12);

    ASSERT_TRUE(meshFromOcctShape(BRepPrimAPI_MakeCylinder(1, 2).Shape(), out, 0, 0.5));
    ASSERT_EQ(out.kind, SolidKind::Mesh);
    EXPECT_EQ(out.mesh_body->region_areas.size(), 3u);
    EXPECT_NEAR(volume(out), 2 * kPi, 2 * kPi * 0.01);
    EXPECT_TRUE(isValidSolid(out));

    Solid untouched;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    // The last argument is accepted at 0.5 but not at 0.6 or 0, and the tolerance before it must
    // be neither negative nor NaN.
    EXPECT_FALSE(meshFromOcctShape(box, untouched, 0, 0.6));
    EXPECT_FALSE(meshFromOcctShape(box, untouched, 0, 0));
    EXPECT_FALSE(meshFromOcctShape(box, untouched, -1e-3, 0.5));
    EXPECT_FALSE(meshFromOcctShape(box, untouched, std::nan(""), 0.5));
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    // A compound around the solid, or its bare shell below, is refused; the solid itself has to be
    // passed.
    builder.Add(compound, box);
    EXPECT_FALSE(meshFromOcctShape(compound, untouched, 0, 0.5));
    TopExp_Explorer shells(box, TopAbs_SHELL);
    EXPECT_FALSE(meshFromOcctShape(shells.Current(), untouched, 0, 0.5));
    EXPECT_EQ(untouched.kind, SolidKind::Box);
    EXPECT_EQ(untouched.mesh_body, nullptr);
}

TEST(MatchOcctFaces, FollowsTheSolidsFaceOrder)
{
    Solid cyl = roundSolid(SolidKind::Cylinder, 1, 2);
    cyl.origin = {0, 0, -5};
    const TopoDS_Shape shape = solidToOcct(cyl);
    const std::vector<TopoDS_Shape> faces = matchOcctFaces(cyl, shape);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(BRepAdaptor_Surface(TopoDS::Face(faces[0]), true).GetType(), GeomAbs_Cylinder);
    for (int i = 1; i < 3; ++i) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(faces[i], props);
        // The two ends have equal area and type, so only the height of the centre tells whether
        // they are in the right order.
        const Point3 c = faceCenter(cyl, i);
        EXPECT_NEAR(props.CentreOfMass().Z(), c.z, 1e-9) << i;
    }
    const Solid box = boxSolid({}, {1, 2, 3});
    const std::vector<TopoDS_Shape> boxFaces = matchOcctFaces(box, solidToOcct(box));
    ASSERT_EQ(boxFaces.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(boxFaces[i], props);
        // The pairs of opposite faces have areas 6, 3 and 2, so a face matched to another pair
        // shows.
        EXPECT_NEAR(props.Mass(), faceArea(box, i), 1e-12) << i;
    }
    // A cylinder's three faces cannot be matched to a box's six, which gives an empty list.
    EXPECT_TRUE(matchOcctFaces(box, shape).empty());
}
