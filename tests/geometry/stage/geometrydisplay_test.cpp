/*
 * Checks the display path from geometry to screen: CAD shapes, native solids and surfaces become a
 * SolidMesh, and displayPolyData turns such a mesh into VTK poly data with normals and face
 * numbers. Expected values come from a second route, such as exact box sizes, the CAD kernel's own
 * surface area, the edge polylines or VTK's normals filter, so a mistake on one route shows up as
 * a mismatch. sampleBodies supplies the native and Boolean bodies to the two broader comparisons,
 * and meshArea measures area and winding. The parts that need the STEP sample are left out where
 * that file is not installed.
 */
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/enclosure.h"
#include "geometry/stage/geometrydisplay.h"
#include "geometry/window/shapepolydata.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <set>

using namespace vrix::geostage;
using vrix::geometry::Point3;
using vrix::geometry::SolidMesh;

namespace {

// Sum of the triangles' areas, and their area-weighted normal.
double meshArea(const SolidMesh& mesh, Point3* normal = nullptr)
{
    // The cross product of two sides is twice the triangle's area, so the area takes half of it
    // while the normal sum keeps the full length. A flat unit square therefore gives area 1 but a
    // summed normal of length 2.
    double area = 0.0;
    Point3 sum;
    for (const auto& t : mesh.triangles) {
        using namespace vrix::geometry;
        const Point3 n = cross(subtract(mesh.vertices[t[1]], mesh.vertices[t[0]]),
                               subtract(mesh.vertices[t[2]], mesh.vertices[t[0]]));
        area += 0.5 * magnitude(n);
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    // The normal is the sum, not an average: its direction follows the winding, and on a closed
    // mesh the parts cancel to zero.
    if (normal)
        *normal = sum;
    return area;
}

// A flat, a curved and a round native body, and the mesh body a box enclosure of the cylinder
// makes, by name.
std::vector<std::pair<std::string, vrix::geometry::Solid>> sampleBodies()
{
    namespace g = vrix::geometry;
    g::Solid box, cylinder, sphere;
    EXPECT_TRUE(g::boxFromCorners({0, 0, 0}, {1, 2, 3}, box));
    EXPECT_TRUE(g::cylinderFromPoints({0, 0, 0}, {0.5, 0, 0}, {0, 0, 2}, cylinder));
    EXPECT_TRUE(g::sphereFromPoints({0, 0, 0}, {0.4, 0, 0}, sphere));
    g::EnclosureClearances clearances;
    // Every clearance gets the same 0.3, so the enclosure stands clear of the cylinder on all
    // sides and the result has the cylinder as a cavity.
    clearances.fill(0.3);
    const g::BooleanResult fluid = g::createBoxEnclosure(g::EnclosureSources{cylinder},
                                                         clearances, {}, g::BooleanOptions{});
    EXPECT_EQ(fluid.status, 0);
    std::vector<std::pair<std::string, g::Solid>> bodies{
        {"box", box}, {"cylinder", cylinder}, {"sphere", sphere}};
    // The fourth body is added only when the Boolean gave exactly one solid. Callers must
    // therefore assert a size of four, or a failed enclosure would quietly drop the mesh body from
    // their comparisons.
    if (fluid.solids.size() == 1)
        bodies.emplace_back("fluid", fluid.solids.front());
    return bodies;
}
}  // namespace

// A unit cube has known answers for deflection, triangle count, face numbering and volume, so each
// is checked exactly or to 1e-9.
TEST(GeometryDisplay, ACadCubeMeshesAtItsOwnScaleIntoTwelveOutwardTriangles)
{
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    // The deflection scales with the shape: 2e-4 times the cube's diagonal, the square root of 3,
    // or about 3.46e-4.
    EXPECT_NEAR(cadDisplayDeflection(cube), 2e-4 * std::sqrt(3.0), 1e-9);

    SolidMesh mesh;
    ASSERT_TRUE(cadDisplayMesh(cube, mesh));
    ASSERT_EQ(mesh.triangles.size(), 12u);
    ASSERT_EQ(mesh.face_index.size(), 12u);
    // Face numbers run from 0 to 5 with two triangles to a face, so the twelve entries must split
    // evenly; a total of twelve alone would not show that.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::count(mesh.face_index.begin(), mesh.face_index.end(), face), 2) << face;
    // Reversed faces are turned: every triangle faces out, so the enclosed volume is +1.
    EXPECT_NEAR(vrix::geometry::signedVolume(mesh), 1.0, 1e-9);
}

// A refused shape must leave the caller's mesh as it was, so the output carries a marker that is
// checked after every attempt.
TEST(GeometryDisplay, OnlyFacesAndSolidsAreMeshed)
{
    SolidMesh untouched;
    untouched.face_index = {7};
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    // The compound holds a box that could be meshed by itself, which shows that the type of the
    // outer shape decides and its content is not searched.
    builder.Add(compound, BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape();
    for (const TopoDS_Shape& shape : {TopoDS_Shape(compound), edge, TopoDS_Shape()}) {
        EXPECT_FALSE(cadDisplayMesh(shape, untouched));
        EXPECT_EQ(untouched.face_index, std::vector<std::int32_t>{7});
    }
    // A null shape has no extent to scale from, so the deflection falls back to the small positive
    // value 1e-7 instead of zero.
    EXPECT_DOUBLE_EQ(cadDisplayDeflection(TopoDS_Shape()), 1e-7);
}

// Meshes the same face in both orientations: the area must stay the same while the summed normal
// changes sign.
TEST(GeometryDisplay, AReversedFaceWindsTheOtherWay)
{
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(cube, TopAbs_FACE).Current());
    SolidMesh forward, backward;
    ASSERT_TRUE(cadDisplayMesh(face, forward));
    // Reversed() gives a copy with the opposite orientation over the same underlying face, so any
    // difference between the two meshes comes from how orientation is handled.
    ASSERT_TRUE(cadDisplayMesh(face.Reversed(), backward));
    Point3 a, b;
    EXPECT_NEAR(meshArea(forward, &a), 1.0, 1e-9);
    EXPECT_NEAR(meshArea(backward, &b), 1.0, 1e-9);
    EXPECT_NEAR(a.x, -b.x, 1e-9);
    EXPECT_NEAR(a.y, -b.y, 1e-9);
    EXPECT_NEAR(a.z, -b.z, 1e-9);
    // Rules out a zero normal, which would satisfy the three sign checks above. The face is a unit
    // square along the axes, so the sum should be about 2.
    EXPECT_GT(std::abs(a.x) + std::abs(a.y) + std::abs(a.z), 1.0);
}

// Uses a real part with curved faces: no face may be lost in meshing, and the triangles must stay
// close to the true surface.
TEST(GeometryDisplay, TheScrewKeepsItsTenFacesAndItsArea)
{
    const QString path = vrix::test::occtDataDir() + QStringLiteral("/step/screw.step");
    if (vrix::test::occtDataDir().isEmpty() || !QFile::exists(path))
        GTEST_SKIP() << "occt-misc sample files are not installed";
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(path.toUtf8().constData()), IFSelect_RetDone);
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    // The transferred shape may wrap the solid in a compound, which cadDisplayMesh refuses, so the
    // first solid inside is taken.
    TopExp_Explorer solids(shape, TopAbs_SOLID);
    ASSERT_TRUE(solids.More());
    const TopoDS_Shape screw = solids.Current();

    SolidMesh mesh;
    ASSERT_TRUE(cadDisplayMesh(screw, mesh));
    // Collecting the numbers in a set shows that each of the ten faces has at least one triangle
    // and that none has a number beyond 9.
    const std::set<std::int32_t> faces(mesh.face_index.begin(), mesh.face_index.end());
    EXPECT_EQ(faces, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(screw, properties);
    // For surface properties the mass is the area. Flat triangles only approximate curved faces,
    // hence the margin of one percent.
    EXPECT_NEAR(meshArea(mesh), properties.Mass(), 0.01 * properties.Mass());
}

TEST(GeometryDisplay, PolyDataCarriesFaceIndicesAndNormals)
{
    vrix::geometry::Solid box;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {1, 2, 3}, box));
    const SolidMesh mesh = vrix::geometry::tessellateSolid(box, kSolidDisplaySegments);
    const vtkSmartPointer<vtkPolyData> shown = displayPolyData(mesh);
    ASSERT_EQ(shown->GetNumberOfPolys(), vtkIdType(mesh.triangles.size()));
    vtkDataArray* faces = shown->GetCellData()->GetArray("GeometryFaceIndex");
    ASSERT_NE(faces, nullptr);
    // Cell i must be triangle i, because the face number is looked up by cell position.
    for (vtkIdType i = 0; i < faces->GetNumberOfTuples(); ++i)
        EXPECT_EQ(int(faces->GetTuple1(i)), mesh.face_index[std::size_t(i)]);
    EXPECT_NE(shown->GetPointData()->GetNormals(), nullptr);

    vrix::geometry::Surface square;
    ASSERT_TRUE(vrix::geometry::rectangleEdges({0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0},
                                               square));
    const SolidMesh surface = surfaceDisplayMesh(square, kSurfaceDisplayDeflection);
    ASSERT_FALSE(surface.triangles.empty());
    // A surface counts as a single face, so all its triangles carry face number 0.
    EXPECT_EQ(surface.face_index, std::vector<std::int32_t>(surface.triangles.size(), 0));
    EXPECT_NEAR(meshArea(surface), 1.0, 1e-9);
}

// The view's edge overlay of a stored solid draws the sides of the edge polylines the tree lists
// rather than finding them again in the shown triangles: both must be the same lines, for flat
// and curved native bodies and for a mesh body from a Boolean.
TEST(GeometryDisplay, EdgePolylinesGiveTheOverlaysLines)
{
    namespace g = vrix::geometry;
    const auto bodies = sampleBodies();
    // Stops here if the enclosure body is missing, so the Boolean case cannot be skipped
    // unnoticed.
    ASSERT_EQ(bodies.size(), 4U);

    // Each line side as its two ends, in either order, to a tolerance far below the sides.
    using End = std::array<long long, 3>;
    const auto sides = [](vtkPolyData* lines) {
        std::set<std::pair<End, End>> out;
        const auto end = [&](vtkIdType id) {
            double p[3];
            lines->GetPoint(id, p);
            // Rounding to whole steps of 1e-7 lets the ends be compared exactly as integers: 0.4
            // becomes 4000000, and noise well below a step normally vanishes.
            return End{std::llround(p[0] * 1e7), std::llround(p[1] * 1e7),
                       std::llround(p[2] * 1e7)};
        };
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        vtkCellArray* cells = lines->GetLines();
        for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
            // Both sources must give separate two-point segments; a longer polyline would have its
            // later points ignored below.
            EXPECT_EQ(count, 2);
            const End a = end(ids[0]);
            const End b = end(ids[1]);
            // Putting the smaller end first makes direction irrelevant: a side from (1,0,0) to
            // (0,0,0) is stored like its opposite. The set also merges repeated sides, so the
            // comparison is about which lines exist, not how often.
            out.insert(std::minmax(a, b));
        }
        return out;
    };
    for (const auto& [label, solid] : bodies) {
        const auto known = sides(vrix::geoview::polylineSidesPolyData(g::solidEdgePolylines(solid)));
        const vtkSmartPointer<vtkPolyData> shown =
            displayPolyData(g::tessellateSolid(solid, kSolidDisplaySegments));
        const auto found = sides(vrix::geoview::bodyEdgeLines(shown));
        // Two empty sets would be equal, so the known sides must exist for the comparison to mean
        // anything.
        EXPECT_FALSE(known.empty()) << label;
        EXPECT_EQ(known, found) << label;
    }
}

// Consistently oriented triangles get their split normals without the normals filter: the
// arrays must be exactly what the filter gives, for native bodies, a Boolean body, an open
// surface and a CAD body; a mesh with a triangle turned against its neighbours still gets the
// filter's reordering.
TEST(GeometryDisplay, SplitNormalsMatchTheNormalsFilter)
{
    namespace g = vrix::geometry;
    const auto bodies = sampleBodies();
    ASSERT_EQ(bodies.size(), 4U);
    g::Surface square;
    ASSERT_TRUE(g::rectangleEdges({0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, square));

    std::vector<std::pair<std::string, SolidMesh>> meshes;
    // Order matters, since later steps pick by position: meshes[1] is the cylinder, and bodies[2]
    // is the sphere.
    for (const auto& [label, solid] : bodies)
        meshes.emplace_back(label, g::tessellateSolid(solid, kSolidDisplaySegments));
    meshes.emplace_back("surface", surfaceDisplayMesh(square, kSurfaceDisplayDeflection));
    // Enough points that the work is shared out in parts, with points split on sharp rims in
    // the first part and the last.
    SolidMesh large;
    for (const SolidMesh& piece :
         {meshes[1].second, g::tessellateSolid(bodies[2].second, 256), meshes[1].second}) {
        // The base is taken before the piece's vertices are added, so its corner 0 maps to the
        // first vertex appended. If 100 vertices are already there, triangle (0, 1, 2) becomes
        // (100, 101, 102).
        const std::uint64_t base = large.vertices.size();
        large.vertices.insert(large.vertices.end(), piece.vertices.begin(), piece.vertices.end());
        for (const g::Triangle& t : piece.triangles)
            large.triangles.push_back({base + t[0], base + t[1], base + t[2]});
        large.face_index.insert(large.face_index.end(), piece.face_index.begin(),
                                piece.face_index.end());
    }
    // Guards the size this case depends on: more than 8192 points. Coarser pieces would still pass
    // the comparison but no longer cover the shared-out work.
    ASSERT_GT(large.vertices.size(), 4 * 2048U);
    meshes.emplace_back("large", large);
    SolidMesh turned = meshes[1].second;
    // Swapping two corners reverses the winding of one triangle, so its neighbours no longer agree
    // with it along their shared sides.
    std::swap(turned.triangles[5][1], turned.triangles[5][2]);
    meshes.emplace_back("turned", turned);
    const QString screw = vrix::test::occtDataDir() + QStringLiteral("/step/screw.step");
    if (!vrix::test::occtDataDir().isEmpty() && QFile::exists(screw)) {
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(screw.toUtf8().constData()), IFSelect_RetDone);
        reader.TransferRoots();
        SolidMesh cad;
        ASSERT_TRUE(cadDisplayMesh(reader.OneShape(), cad));
        meshes.emplace_back("cad", cad);
    }

    // Where two arrays first differ bit for bit (type, size or a value), or "" when they agree.
    const auto difference = [](vtkDataArray* got, vtkDataArray* want) -> std::string {
        // Type and length are settled first, since the byte comparison below reads both buffers
        // with one element size and one count.
        if (got->GetDataType() != want->GetDataType() ||
            got->GetNumberOfValues() != want->GetNumberOfValues())
            return "type or size";
        const int size = got->GetDataTypeSize();
        const auto* a = static_cast<const char*>(got->GetVoidPointer(0));
        const auto* b = static_cast<const char*>(want->GetVoidPointer(0));
        // Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it treats identical NaN
        // patterns as equal.
        for (vtkIdType i = 0; i < got->GetNumberOfValues(); ++i)
            if (std::memcmp(a + i * size, b + i * size, std::size_t(size)) != 0)
                return "value " + std::to_string(i) + ": " +
                       std::to_string(got->GetComponent(i / got->GetNumberOfComponents(),
                                                        int(i % got->GetNumberOfComponents()))) +
                       " instead of " +
                       std::to_string(want->GetComponent(i / want->GetNumberOfComponents(),
                                                         int(i % want->GetNumberOfComponents())));
        return {};
    };
    for (const auto& [label, mesh] : meshes) {
        // The filter runs afresh on the plain poly data of the same mesh and serves as the
        // reference. Its splitting of sharp edges is on by default, and consistency is set
        // explicitly.
        vtkNew<vtkPolyDataNormals> filter;
        filter->SetInputData(vrix::geoview::solidMeshPolyData(mesh));
        filter->ConsistencyOn();
        filter->Update();
        vtkPolyData* expected = filter->GetOutput();
        const vtkSmartPointer<vtkPolyData> shown = displayPolyData(mesh);
        // Point counts come first: a different number of split points would make the array
        // comparisons below pointless.
        ASSERT_EQ(shown->GetNumberOfPoints(), expected->GetNumberOfPoints()) << label;
        EXPECT_EQ(difference(shown->GetPoints()->GetData(), expected->GetPoints()->GetData()), "")
            << label;
        EXPECT_EQ(difference(shown->GetPolys()->GetConnectivityArray(),
                             expected->GetPolys()->GetConnectivityArray()),
                  "")
            << label;
        EXPECT_EQ(difference(shown->GetPolys()->GetOffsetsArray(),
                             expected->GetPolys()->GetOffsetsArray()),
                  "")
            << label;
        // Must stop the test when normals are missing, because the comparison next reads through
        // the pointer.
        ASSERT_NE(shown->GetPointData()->GetNormals(), nullptr) << label;
        EXPECT_EQ(difference(shown->GetPointData()->GetNormals(),
                             expected->GetPointData()->GetNormals()),
                  "")
            << label;
        EXPECT_EQ(shown->GetPointData()->GetNumberOfArrays(),
                  expected->GetPointData()->GetNumberOfArrays())
            << label;
        // Exactly one cell array is expected, which also makes reading array 0 below valid.
        ASSERT_EQ(shown->GetCellData()->GetNumberOfArrays(), 1) << label;
        EXPECT_EQ(difference(shown->GetCellData()->GetArray(0), expected->GetCellData()->GetArray(0)),
                  "")
            << label;
    }
}
