/*
 * Turns mesh solids into OCCT solids with real planar faces. The path has two steps: solidToOcct
 * gives faces that hold only triangulations, and meshToOcctSolid rebuilds those as planes with
 * shared edges and vertices. The tests count the topology, check the volume, and expect a null
 * shape for input that is not a closed set of triangles.
 */
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/tessellation.h"

#include "occttestutil.h"
#include "solidfixtures.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

Solid meshSolid(SolidMesh m)
{
    std::string error;
    Solid s;
    s.kind = SolidKind::Mesh;
    s.mesh_body = createMeshBody(std::move(m), 0, error);
    EXPECT_TRUE(s.mesh_body) << error;
    return s;
}

SolidMesh tetrahedron()
{
    SolidMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    m.face_index = {0, 1, 2, 3};
    return m;
}

}  // namespace

TEST(MeshToOcctSolid, TetrahedronBecomesFourPlanarFaces)
{
    const TopoDS_Shape triangulated = solidToOcct(meshSolid(tetrahedron()));
    ASSERT_FALSE(triangulated.IsNull());
    const TopoDS_Shape solid = meshToOcctSolid(triangulated);
    ASSERT_FALSE(solid.IsNull());
    EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
    EXPECT_EQ(countOf(solid, TopAbs_SHELL), 1);
    EXPECT_EQ(countOf(solid, TopAbs_FACE), 4);
    // Four triangles have 12 sides; six edges come out only when neighbours share them, and
    // likewise four vertices instead of 12.
    EXPECT_EQ(countOf(solid, TopAbs_EDGE), 6);
    EXPECT_EQ(countOf(solid, TopAbs_VERTEX), 4);
    EXPECT_TRUE(BRepCheck_Analyzer(solid, true).IsValid());
    EXPECT_NEAR(occtVolume(solid), 1.0 / 6, 1e-12);
}

TEST(MeshToOcctSolid, InnerVoidsGiveASecondShell)
{
    SolidMesh m = tessellateFaces(cubeFaces({0, 0, 0}, 3));
    const SolidMesh inner = tessellateFaces(cubeFaces({1, 1, 1}, 1, true));
    // Taken before the insert, since the inner indices must start after the outer vertices. The
    // volume is 27 - 1 = 26.
    const std::uint64_t offset = m.vertices.size();
    m.vertices.insert(m.vertices.end(), inner.vertices.begin(), inner.vertices.end());
    for (Triangle t : inner.triangles)
        m.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    m.face_index.insert(m.face_index.end(), inner.face_index.begin(), inner.face_index.end());
    const TopoDS_Shape solid = meshToOcctSolid(solidToOcct(meshSolid(m)));
    ASSERT_FALSE(solid.IsNull());
    EXPECT_EQ(countOf(solid, TopAbs_SHELL), 2);
    EXPECT_NEAR(occtVolume(solid), 26.0, 1e-9);
}

TEST(MeshToOcctSolid, RefusesShapesWithoutTriangulations)
{
    EXPECT_TRUE(meshToOcctSolid(TopoDS_Shape()).IsNull());
    // A box fresh from the primitive builder has exact faces but no triangulation.
    EXPECT_TRUE(meshToOcctSolid(BRepPrimAPI_MakeBox(1, 1, 1).Shape()).IsNull());
    // An open set of triangles: one face of the tetrahedron alone.
    SolidMesh one = tetrahedron();
    SurfaceMesh face;
    face.vertices = one.vertices;
    // Each of its three sides belongs to a single triangle, so no volume is enclosed.
    face.triangles = {one.triangles[0]};
    Surface s;
    ASSERT_TRUE(surfaceFromMesh(std::move(face), 0, s));
    EXPECT_TRUE(meshToOcctSolid(surfaceToOcct(s)).IsNull());
}
