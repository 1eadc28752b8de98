#include "post/compute/outerfaces.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkGeometryFilter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<vtkIdType>;

// The corners of the unit cube 0-7 (VTK's hexahedron order), an apex above it (8), a point
// beside that apex (9), the far edge of a wedge at x = 2 (10, 11), and the cube at x in [-1, 0]
// sharing the face x = 0 (12-15 at x = -1).
vtkSmartPointer<vtkUnstructuredGrid> gridWithPoints()
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    for (const auto& p : std::vector<std::array<double, 3>>{{0, 0, 0},
                                                            {1, 0, 0},
                                                            {1, 1, 0},
                                                            {0, 1, 0},
                                                            {0, 0, 1},
                                                            {1, 0, 1},
                                                            {1, 1, 1},
                                                            {0, 1, 1},
                                                            {0.5, 0.5, 1.5},
                                                            {0.5, -0.5, 1.3},
                                                            {2, 0, 0},
                                                            {2, 1, 0},
                                                            {-1, 0, 0},
                                                            {-1, 1, 0},
                                                            {-1, 0, 1},
                                                            {-1, 1, 1}})
        points->InsertNextPoint(p.data());
    grid->SetPoints(points);
    return grid;
}

void addCell(vtkUnstructuredGrid* grid, int type, const Ids& points)
{
    grid->InsertNextCell(type, static_cast<vtkIdType>(points.size()), points.data());
}

// The cube x in [-1, 0] as a polyhedron, its faces turned outwards.
void addPolyhedron(vtkUnstructuredGrid* grid)
{
    const Ids points{12, 13, 15, 14, 0, 3, 7, 4};
    const std::vector<Ids> faces{{12, 14, 15, 13}, {0, 3, 7, 4},   {12, 0, 4, 14},
                                 {13, 15, 7, 3},   {12, 13, 3, 0}, {14, 4, 7, 15}};
    Ids stream;
    for (const Ids& face : faces) {
        stream.push_back(static_cast<vtkIdType>(face.size()));
        stream.insert(stream.end(), face.begin(), face.end());
    }
    grid->InsertNextCell(VTK_POLYHEDRON, static_cast<vtkIdType>(points.size()), points.data(),
                         static_cast<vtkIdType>(faces.size()), stream.data());
}

// VTK's geometry filter on the same cells, the surface the view showed before.
// The geometry filter's faces, with the cell each came from: on several threads the filter
// joins its threads' faces in the order the threads finish, which for mixed cells differs from
// run to run.
vtkSmartPointer<vtkPolyData> filtered(vtkUnstructuredGrid* grid)
{
    vtkNew<vtkGeometryFilter> filter;
    filter->SetInputData(grid);
    filter->PassThroughCellIdsOn();
    filter->Update();
    return filter->GetOutput();
}

// Each face as its points' coordinates in order.
std::vector<std::vector<std::array<double, 3>>> facesOf(vtkPolyData* surface)
{
    std::vector<std::vector<std::array<double, 3>>> faces;
    vtkNew<vtkIdList> ids;
    for (vtkIdType i = 0; i < surface->GetNumberOfCells(); ++i) {
        surface->GetCellPoints(i, ids);
        std::vector<std::array<double, 3>> face;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            std::array<double, 3> point;
            surface->GetPoint(ids->GetId(k), point.data());
            face.push_back(point);
        }
        faces.push_back(face);
    }
    return faces;
}

// The filter's faces cell by cell, each cell's faces in the filter's order: the order it gives on
// one thread.
std::vector<std::vector<std::array<double, 3>>> inCellOrder(vtkPolyData* surface)
{
    const auto faces = facesOf(surface);
    vtkDataArray* cells = surface->GetCellData()->GetArray("vtkOriginalCellIds");
    std::vector<size_t> order(faces.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (cells)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return cells->GetTuple1(vtkIdType(a)) < cells->GetTuple1(vtkIdType(b));
        });
    std::vector<std::vector<std::array<double, 3>>> ordered;
    for (size_t i : order)
        ordered.push_back(faces[i]);
    return ordered;
}

struct SurfaceCase {
    std::string name;
    std::function<void(vtkUnstructuredGrid*)> cells;
    vtkIdType faces;
};

// Every kind of cell a solved case holds, alone and joined face to face, gives the geometry
// filter's faces, in its order, over the same points in the same order.
TEST(OuterFaces, MatchTheGeometryFilter)
{
    const std::vector<SurfaceCase> cases{
        {"hexahedron",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
         },
         6},
        {"hexahedron and wedge on its face x = 1",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
             addCell(g, VTK_WEDGE, {1, 10, 5, 2, 11, 6});
         },
         6 - 1 + 5 - 1},
        {"hexahedron, pyramid on top and a tetrahedron on the pyramid",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
             addCell(g, VTK_PYRAMID, {4, 5, 6, 7, 8});
             addCell(g, VTK_TETRA, {4, 5, 8, 9});
         },
         6 - 1 + 5 - 2 + 4 - 1},
        {"polyhedron beside a hexahedron",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
             addPolyhedron(g);
         },
         10},
        // A baffle: two cells on the same points hold the same face, which is no outer face.
        {"two hexahedra on the same points",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
             addCell(g, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
         },
         0},
        // Points no cell uses are left out.
        {"tetrahedron among unused points",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_TETRA, {8, 4, 5, 9});
         },
         4},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = gridWithPoints();
        c.cells(grid);
        vtkSmartPointer<vtkPolyData> surface = outerFaces(grid);
        ASSERT_NE(surface, nullptr);
        // The table of cells around the points is not left with the grid.
        EXPECT_EQ(grid->GetCellLinks(), nullptr);
        EXPECT_EQ(surface->GetNumberOfCells(), c.faces);
        EXPECT_EQ(surface->GetNumberOfCells(), surface->GetNumberOfPolys());
        vtkSmartPointer<vtkPolyData> expected = filtered(grid);
        EXPECT_EQ(facesOf(surface), inCellOrder(expected));
        EXPECT_EQ(surface->GetNumberOfPoints(), expected->GetNumberOfPoints());
        EXPECT_EQ(surface->GetPointData()->GetNumberOfArrays(), 0);
    }
}

// A box of n^3 hexahedra, more cells than one thread takes at a time: its 6 n^2 boundary faces
// as the filter finds them, in the order of their cells whichever thread took them.
TEST(OuterFaces, LargeBoxInCellOrder)
{
    const int n = 24;
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points->InsertNextPoint(i, j, k);
    grid->SetPoints(points);
    const auto at = [n](int i, int j, int k) {
        return vtkIdType(i + (n + 1) * (j + (n + 1) * k));
    };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                addCell(grid, VTK_HEXAHEDRON,
                        {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k), at(i, j + 1, k),
                         at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1),
                         at(i, j + 1, k + 1)});
    vtkSmartPointer<vtkPolyData> surface = outerFaces(grid);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetNumberOfPolys(), 6 * n * n);
    EXPECT_EQ(surface->GetNumberOfPoints(), 6 * n * n + 2);
    // Each face lies on the box's boundary, and the faces come cell by cell.
    double bounds[6];
    surface->GetBounds(bounds);
    EXPECT_EQ(bounds[0], 0);
    EXPECT_EQ(bounds[1], n);
    const auto faces = facesOf(surface);
    for (const auto& face : faces) {
        bool onSide = false;
        for (int axis = 0; axis < 3 && !onSide; ++axis) {
            bool all0 = true, allN = true;
            for (const auto& p : face) {
                all0 = all0 && p[axis] == 0;
                allN = allN && p[axis] == n;
            }
            onSide = all0 || allN;
        }
        ASSERT_TRUE(onSide);
    }
    auto expected = facesOf(filtered(grid));
    auto sorted = faces;
    std::sort(expected.begin(), expected.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    // The first cell's faces x = 0, y = 0 and z = 0 come first, the last cell's z = n last.
    const double m = n - 1;
    EXPECT_EQ(faces[0],
              (std::vector<std::array<double, 3>>{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}));
    EXPECT_EQ(faces.back(),
              (std::vector<std::array<double, 3>>{{m, m, n}, {n, m, n}, {n, n, n}, {m, n, n}}));
}

// Grids it is not made for are left to the caller's filter.
TEST(OuterFaces, NullForOtherGrids)
{
    const std::vector<std::pair<std::string, std::function<void(vtkUnstructuredGrid*)>>> cases{
        {"no cells",
         [](vtkUnstructuredGrid*) {
         }},
        {"a quadrilateral",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_QUAD, {0, 1, 2, 3});
         }},
        {"a voxel",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_VOXEL, {0, 1, 3, 2, 4, 5, 7, 6});
         }},
        {"32-bit cell storage",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_TETRA, {0, 1, 2, 4});
             g->GetCells()->ConvertTo32BitStorage();
         }},
        {"a polyhedron's face past the points",
         [](vtkUnstructuredGrid* g) {
             const Ids points{0, 1, 2, 4};
             const Ids stream{3, 0, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 0, 99};
             g->InsertNextCell(VTK_POLYHEDRON, 4, points.data(), 4, stream.data());
         }},
        {"a point id past the points",
         [](vtkUnstructuredGrid* g) {
             addCell(g, VTK_TETRA, {0, 1, 2, 99});
         }},
    };
    for (const auto& [name, cells] : cases) {
        SCOPED_TRACE(name);
        auto grid = gridWithPoints();
        cells(grid);
        EXPECT_EQ(outerFaces(grid), nullptr);
    }
    EXPECT_EQ(outerFaces(nullptr), nullptr);
}

}  // namespace
