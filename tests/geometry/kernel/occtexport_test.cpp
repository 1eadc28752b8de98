/*
 * Converts native edges, surfaces and solids into OCCT shapes and reads the result back through
 * OCCT's own tools. Edges and single faces come first, then a table of solid kinds goes through
 * solidToOcct, with face counts checked and, for the kinds with exact faces, validity and volume
 * too. Input that cannot be converted is expected to give a null shape, not an exception, so the
 * tests look at IsNull before using a result.
 */
#include "geometry/kernel/occtbridge.h"

#include "occttestutil.h"
#include "solidfixtures.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Both loops leave square() counter-clockwise, so normalizeLoops is run before the surface is
// converted. The area is 4 - 1 = 3.
Surface squareWithHole()
{
    Surface s = planarSurface({polygonLoop(square(0, 0, 2)), polygonLoop(square(0.5, 0.5, 1))});
    EXPECT_TRUE(normalizeLoops(s));
    return s;
}

}  // namespace

TEST(EdgeToOcct, SplineKnotsFoldIntoMultiplicities)
{
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 2;
    e.poles = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
    e.weights = {1, 0.5, 0.5, 1};
    // OCCT keeps each distinct knot once with a count: 0, 0, 0, 0.5, 1, 1, 1 becomes 0, 0.5, 1
    // with multiplicities 3, 1, 3, numbered from 1.
    e.knots = {0, 0, 0, 0.5, 1, 1, 1};
    const TopoDS_Edge edge = edgeToOcct(e);
    ASSERT_FALSE(edge.IsNull());
    double first, last;
    Handle(Geom_BSplineCurve) curve =
        Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(edge, first, last));
    ASSERT_FALSE(curve.IsNull());
    ASSERT_EQ(curve->NbKnots(), 3);
    EXPECT_EQ(curve->Knot(2), 0.5);
    EXPECT_EQ(curve->Multiplicity(1), 3);
    EXPECT_EQ(curve->Multiplicity(2), 1);
    EXPECT_EQ(curve->Multiplicity(3), 3);
    // Value takes the curve's own parameter and valueAt a fraction of the edge; the knots run from
    // 0 to 1, so 0.3 means the same point in both.
    const gp_Pnt mid = curve->Value(0.3);
    const Point3 native = e.valueAt(0.3);
    EXPECT_NEAR(mid.Distance({native.x, native.y, native.z}), 0.0, 1e-14);
}

TEST(EdgeToOcct, KindsOrientationAndInvalidEdges)
{
    Edge a = arc({1, 0, 0}, 2, 0.5, 2.0);
    a.reversed = true;
    const TopoDS_Edge edge = edgeToOcct(a);
    ASSERT_FALSE(edge.IsNull());
    EXPECT_EQ(edge.Orientation(), TopAbs_REVERSED);
    EXPECT_EQ(edgeToOcct(line({0, 0, 0}, {1, 0, 0})).Orientation(), TopAbs_FORWARD);
    EXPECT_TRUE(edgeToOcct(line({0, 0, 0}, {0, 0, 0})).IsNull());
    EXPECT_FALSE(edgeToOcct(circle({0, 0, 0}, 1)).IsNull());
}

TEST(SurfaceToOcct, PlanarFacesWithHolesAndOrientation)
{
    Surface s = squareWithHole();
    // The loop curves' own orientation flag is ignored; only the entries' backward flags count.
    s.loops[0][1].curve.reversed = true;
    const TopoDS_Face face = surfaceToOcct(s);
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(countOf(face, TopAbs_WIRE), 2);
    // The explorer's first wire has to be the outer one, so the outer wire must go into the face
    // before the holes.
    EXPECT_TRUE(BRepTools::OuterWire(face).IsSame(TopExp_Explorer(face, TopAbs_WIRE).Current()));
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    EXPECT_NEAR(props.Mass(), 3.0, 1e-12);
    s.reversed = true;
    const TopoDS_Face back = surfaceToOcct(s);
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(back.Orientation(), TopAbs_REVERSED);
    EXPECT_TRUE(surfaceToOcct(Surface{}).IsNull());
}

TEST(SurfaceToOcct, MeshSurfacesBecomeTriangulations)
{
    SurfaceMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}};
    m.triangles = {{0, 1, 2}, {1, 3, 2}};
    Surface s;
    ASSERT_TRUE(surfaceFromMesh(std::move(m), 1e-3, s));
    const TopoDS_Face face = surfaceToOcct(s);
    ASSERT_FALSE(face.IsNull());
    TopLoc_Location loc;
    // The face carries no geometric surface, only triangles.
    EXPECT_TRUE(BRep_Tool::Surface(face, loc).IsNull());
    const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
    ASSERT_FALSE(tri.IsNull());
    EXPECT_EQ(tri->NbNodes(), 4);
    // OCCT counts nodes from 1, so triangle {1, 3, 2} comes back as 2, 4, 3 and vertex 3 as node
    // 4.
    int a, b, c;
    tri->Triangle(2).Get(a, b, c);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 3);
    EXPECT_NEAR(tri->Node(4).Z(), 0.5, 0);
}

TEST(SolidToOcct, EveryKindGivesAValidSolidOfTheSameVolume)
{
    Solid placedSphere = roundSolid(SolidKind::Sphere, 2);
    placedSphere.origin = {1, 2, 3};
    Solid block;
    ASSERT_TRUE(blockFromFaces(cubeFaces({0, 0, 0}, 2), block));
    Solid mesh;
    mesh.kind = SolidKind::Mesh;
    {
        std::string error;
        mesh.mesh_body =
            createMeshBody(tessellateSolid(roundSolid(SolidKind::Cylinder, 1, 1), 32), 0, error);
        ASSERT_TRUE(mesh.mesh_body) << error;
    }
    // A pointed cone has no top disc, so it has two faces against three for the frustum. The
    // revolved profile has five sides, but the one from (0, 2) back to (0, 0) lies on the axis and
    // sweeps no face, which leaves four.
    const struct {
        const char* name;
        Solid solid;
        int faces;
    } cases[] = {
        {"sphere", placedSphere, 2},
        {"box", boxSolid({1, 1, 1}, {1, 2, 3}), 6},
        {"cylinder", roundSolid(SolidKind::Cylinder, 1, 2), 3},
        {"pointed cone", roundSolid(SolidKind::Cone, 1, 2, 0), 2},
        {"frustum", roundSolid(SolidKind::Cone, 1, 2, 0.5), 3},
        {"block", block, 6},
        {"face list", faceListSolid(cubeFaces({0, 0, 0}, 1)), 6},
        {"revolved", revolvedSolid({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}), 4},
        {"analytic", analyticSolid(cylinderFaces({0, 0, 0}, 1, 2)), 3},
        {"mesh", mesh, 3},
    };
    for (const auto& c : cases) {
        const TopoDS_Shape shape = solidToOcct(c.solid);
        ASSERT_FALSE(shape.IsNull()) << c.name;
        EXPECT_EQ(shape.ShapeType(), TopAbs_SOLID) << c.name;
        EXPECT_EQ(countOf(shape, TopAbs_FACE), c.faces) << c.name;
        if (c.solid.kind == SolidKind::Mesh)
            continue;  // triangulation-only faces: no shape check and no exact volume
        EXPECT_TRUE(BRepCheck_Analyzer(shape, true).IsValid()) << c.name;
        EXPECT_NEAR(occtVolume(shape), volume(c.solid), volume(c.solid) * 1e-6) << c.name;
    }
    // One zero dimension leaves no volume, and the result is a null shape.
    EXPECT_TRUE(solidToOcct(boxSolid({}, {0, 1, 1})).IsNull());
}

TEST(SolidToOcct, AnalyticFacesMustBeParameterRectangles)
{
    // A cylinder whose side trim is L-shaped: a closed body, but the side is no rectangle.
    std::vector<AnalyticFace> faces = cylinderFaces({}, 1, 2);
    Solid ok = analyticSolid(faces);
    ASSERT_FALSE(solidToOcct(ok).IsNull());
    AnalyticFace side = faces[0];
    // In angle and height, the trim reaches height 2 over the first half turn and only 1 over the
    // second.
    side.trim.loops = {polygonLoop(
        {{0, 0, 0}, {2 * kPi, 0, 0}, {2 * kPi, 1, 0}, {kPi, 1, 0}, {kPi, 2, 0}, {0, 2, 0}})};
    Solid lShape = ok;
    // The body is held as const, so a changed copy goes into a new pointer and ok keeps its own
    // faces.
    AnalyticBody body = *ok.analytic_body;
    body.faces[0] = side;
    lShape.analytic_body = std::make_shared<const AnalyticBody>(body);
    EXPECT_TRUE(analyticFaceToOcct(lShape, 0).IsNull());
    // One face that cannot be converted makes the whole solid null.
    EXPECT_TRUE(solidToOcct(lShape).IsNull());
}
