#include "geometry/window/shapepolydata.h"

#include "shapefixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <set>

using namespace vrix::geoview;
using vrix::geoview::test::boxPolyData;
using vrix::geoview::test::cylinderPolyData;

namespace {

std::set<int> facesOf(vtkPolyData* data)
{
    std::set<int> faces;
    vtkDataArray* array = data->GetCellData()->GetArray(kFaceIndexArray);
    for (vtkIdType c = 0; c < array->GetNumberOfTuples(); ++c)
        faces.insert(int(array->GetComponent(c, 0)));
    return faces;
}

// Triangles over the given points with one face index each.
vtkSmartPointer<vtkPolyData> triangles(const std::vector<std::array<double, 3>>& corners,
                                       const std::vector<std::array<vtkIdType, 3>>& cells,
                                       const std::vector<int>& faces)
{
    vrix::geometry::SolidMesh mesh;
    for (const auto& c : corners)
        mesh.vertices.push_back({c[0], c[1], c[2]});
    for (const auto& t : cells)
        mesh.triangles.push_back({std::uint64_t(t[0]), std::uint64_t(t[1]), std::uint64_t(t[2])});
    mesh.face_index.assign(faces.begin(), faces.end());
    return solidMeshPolyData(mesh);
}

}  // namespace

TEST(ShapePolyData, SolidMeshKeepsTheFaceOfEveryTriangle)
{
    auto cube = boxPolyData({0, 0, 0}, {1, 2, 3});
    EXPECT_EQ(cube->GetNumberOfPoints(), 8);
    EXPECT_EQ(cube->GetNumberOfPolys(), 12);
    EXPECT_EQ(facesOf(cube), (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(cube->GetPoints()->GetDataType(), VTK_DOUBLE);
}

TEST(ShapePolyData, HiddenFacesAreLeftOutWithTheirCellData)
{
    auto cube = boxPolyData({0, 0, 0}, {1, 1, 1});
    auto shown = withoutHiddenFaces(cube, {0, 5});
    EXPECT_NE(shown.Get(), cube.Get());
    EXPECT_EQ(shown->GetNumberOfPolys(), 8);
    EXPECT_EQ(shown->GetPoints(), cube->GetPoints());
    EXPECT_EQ(facesOf(shown), (std::set<int>{1, 2, 3, 4}));
    // Nothing hidden, or no face array: the shape itself.
    EXPECT_EQ(withoutHiddenFaces(cube, {}).Get(), cube.Get());
    cube->GetCellData()->RemoveArray(kFaceIndexArray);
    EXPECT_EQ(withoutHiddenFaces(cube, {1}).Get(), cube.Get());
}

TEST(ShapePolyData, BodyEdgesOfACubeAreItsTwelveEdges)
{
    auto cube = boxPolyData({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(bodyEdgeLines(cube)->GetNumberOfLines(), 12);

    // Creases alone draw the same edges when every triangle carries face 0.
    vtkDataArray* faces = cube->GetCellData()->GetArray(kFaceIndexArray);
    for (vtkIdType c = 0; c < faces->GetNumberOfTuples(); ++c)
        faces->SetComponent(c, 0, 0);
    EXPECT_EQ(bodyEdgeLines(cube)->GetNumberOfLines(), 12);

    // An open box: the rim of the missing face is a boundary, seen once.
    auto open = withoutHiddenFaces(boxPolyData({0, 0, 0}, {1, 1, 1}), {5});
    EXPECT_EQ(bodyEdgeLines(open)->GetNumberOfLines(), 12);
}

TEST(ShapePolyData, CylinderShowsOnlyItsRims)
{
    const double height = 2.0;
    auto cylinder = cylinderPolyData({0, 0, 0}, 1.0, height, 36);  // 10 degree steps
    auto lines = bodyEdgeLines(cylinder);
    EXPECT_EQ(lines->GetNumberOfLines(), 72);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    auto it = vtk::TakeSmartPointer(lines->GetLines()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(ids);
        double a[3], b[3];
        lines->GetPoint(ids->GetId(0), a);
        lines->GetPoint(ids->GetId(1), b);
        EXPECT_NEAR(a[2], b[2], 1e-12) << "a line runs along the side";
        EXPECT_TRUE(std::abs(a[2]) < 1e-12 || std::abs(a[2] - height) < 1e-12);
        EXPECT_NEAR(std::hypot(a[0], a[1]), 1.0, 1e-9);
    }
}

TEST(ShapePolyData, OpenAndNonManifoldSidesAreEdges)
{
    // One flat square of two triangles: its four sides, not the diagonal.
    auto square = triangles({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
                            {0, 0});
    EXPECT_EQ(bodyEdgeLines(square)->GetNumberOfLines(), 4);

    // Three fins on one side (0, 1): that side is used three times and drawn; the fins'
    // other sides are open.
    auto fins = triangles({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                          {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, {0, 0, 0});
    EXPECT_EQ(bodyEdgeLines(fins)->GetNumberOfLines(), 7);

    // Same face, folded by 20 degrees: no line; by 40 degrees: the fold is drawn.
    auto fold = [](double degrees) {
        const double a = degrees * M_PI / 180.0;
        return triangles({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -std::cos(a), std::sin(a)}},
                         {{0, 1, 2}, {1, 0, 3}}, {0, 0});
    };
    EXPECT_EQ(bodyEdgeLines(fold(20))->GetNumberOfLines(), 4);
    EXPECT_EQ(bodyEdgeLines(fold(40))->GetNumberOfLines(), 5);
    EXPECT_EQ(bodyEdgeLines(nullptr)->GetNumberOfLines(), 0);
}
