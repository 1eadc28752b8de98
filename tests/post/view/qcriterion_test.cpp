// The Q-criterion grid of a result's volume blocks, headless.
#include "viewgrids.h"

#include "post/view/qcriterion.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <limits>

namespace {

// A box of n³ hexahedra over [0, 1]³ turning about its z axis faster with height: Q = (1 + z)².
vtkSmartPointer<vtkUnstructuredGrid> vortex(int n, bool cellVelocity = false)
{
    // Of the default fields only p is taken; U comes from the setVelocity call that follows, which
    // writes it at the points and in the cells.
    vtkSmartPointer<vtkUnstructuredGrid> grid = vrix::test::hexBox(n, {}, {QStringLiteral("p")});
    // Only du/dy = -(1 + z) and dv/dx = 1 + z enter Q here, as minus their product: 1 at z = 0 and
    // 4 at z = 1.
    vrix::test::setVelocity(grid, [](double x, double y, double z) {
        return std::array<double, 3>{-(y - 0.5) * (1.0 + z), (x - 0.5) * (1.0 + z), 0.0};
    });
    // Without the point array the cell U is the only velocity left on the grid.
    if (cellVelocity)
        grid->GetPointData()->RemoveArray("U");
    return grid;
}

vtkSmartPointer<vtkUnstructuredGrid> withNaN(vtkSmartPointer<vtkUnstructuredGrid> grid)
{
    // The grid is changed in place, since the smart pointer shares it, so callers pass one made
    // for this purpose. One component of one point is enough to spoil the field; the cell U of a
    // vortex grid stays finite.
    grid->GetPointData()->GetArray("U")->SetComponent(3, 1, std::numeric_limits<double>::quiet_NaN());
    return grid;
}

// One unit cube written as a polyhedron.
vtkSmartPointer<vtkUnstructuredGrid> polyhedralCube()
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkDoubleArray> u;
    u->SetName("U");
    u->SetNumberOfComponents(3);
    for (int i = 0; i < 8; ++i) {
        // The bits of i are the coordinates: point 6 is binary 110, so it lies at (0, 1, 1) and
        // gets the velocity (-0.5, -0.5, 0).
        const double x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
        points->InsertNextPoint(x, y, z);
        u->InsertNextTuple3(-(y - 0.5), x - 0.5, 0.0);
    }
    grid->SetPoints(points);
    // The stream starts with the number of faces, 6, and then gives each face as its point count
    // and its point ids. The ids follow the bit numbering of the points, so 0, 2, 3, 1 is the face
    // z = 0.
    const vtkIdType faces[] = {6, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                               4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
    vtkNew<vtkIdList> ids;
    for (vtkIdType i = 0; i < 8; ++i)
        ids->InsertNextId(i);
    // The face count is an argument of its own here, so the stream is passed from its second entry
    // on.
    grid->InsertNextCell(VTK_POLYHEDRON, 8, ids->GetPointer(0), 6, faces + 1);
    grid->GetPointData()->AddArray(u);
    return grid;
}

// A block of quads: a surface, no volume.
vtkSmartPointer<vtkUnstructuredGrid> quadSheet()
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(0, 1, 0);
    grid->SetPoints(points);
    const vtkIdType quad[4] = {0, 1, 2, 3};
    grid->InsertNextCell(VTK_QUAD, 4, quad);
    vtkNew<vtkDoubleArray> u;
    u->SetName("U");
    u->SetNumberOfComponents(3);
    // Every point is given a NaN, so a sheet wrongly counted as a volume would show up as a bad
    // velocity.
    for (int i = 0; i < 4; ++i)
        u->InsertNextTuple3(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    grid->GetPointData()->AddArray(u);
    return grid;
}

// A block may itself be a result of this function, which is how the tests nest zones and regions.
vtkSmartPointer<vtkMultiBlockDataSet> blocks(
    const std::vector<std::pair<const char*, vtkSmartPointer<vtkDataObject>>>& named)
{
    auto mb = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    for (unsigned i = 0; i < named.size(); ++i) {
        mb->SetBlock(i, named[i].second);
        // Metadata exists only for a block index the data set already has, so SetBlock has to come
        // first.
        mb->GetMetaData(i)->Set(vtkCompositeDataSet::NAME(), named[i].first);
    }
    return mb;
}

TEST(QCriterionGrid, PositiveWhereTheFlowTurns)
{
    vtkSmartPointer<vtkUnstructuredGrid> q = buildPostQCriterionGrid(nullptr, vortex(6));
    ASSERT_NE(q, nullptr);
    vtkDataArray* values = q->GetPointData()->GetArray("QCriterion");
    ASSERT_NE(values, nullptr);
    double range[2];
    values->GetRange(range, 0);
    // The limits are (1 + 0)² at the bottom and (1 + 1)² at the top of the box.
    EXPECT_NEAR(range[0], 1.0, 0.1);
    EXPECT_NEAR(range[1], 4.0, 0.2);
    // A cell velocity is brought to the points first.
    EXPECT_NE(buildPostQCriterionGrid(nullptr, vortex(4, true)), nullptr);
}

TEST(QCriterionGrid, LeavesOutBoundariesZonesAndSurfacesButNotBadVelocity)
{
    const vtkSmartPointer<vtkUnstructuredGrid> fluid = vortex(3);
    // Blocks that are left out may hold anything, even a velocity that is not a number.
    vtkSmartPointer<vtkUnstructuredGrid> q = buildPostQCriterionGrid(
        blocks({{"internalMesh", fluid},
                {"Boundary", withNaN(vortex(2))},
                {"CELLZONES", blocks({{"zone", withNaN(vortex(2))}})},
                {"sheet", quadSheet()},
                {"regions", blocks({{"solid", vtkSmartPointer<vtkUnstructuredGrid>::New()}})}}),
        nullptr);
    ASSERT_NE(q, nullptr);
    // The fluid alone has 4³ = 64 points; a left-out block of vortex(2) would add 27 and the sheet
    // 4.
    EXPECT_EQ(q->GetNumberOfPoints(), fluid->GetNumberOfPoints());

    // One volume block with a NaN velocity makes the criterion unavailable for the whole result.
    EXPECT_EQ(buildPostQCriterionGrid(
                  blocks({{"internalMesh", vortex(3)}, {"heater", withNaN(vortex(2))}}), nullptr),
              nullptr);
    vtkSmartPointer<vtkUnstructuredGrid> twoComponents = vortex(2);
    // The cell U still has three components, so the null result also shows that a malformed point
    // velocity is not replaced by the cell one.
    twoComponents->GetPointData()->GetArray("U")->SetNumberOfComponents(2);
    EXPECT_EQ(buildPostQCriterionGrid(nullptr, twoComponents), nullptr);
    // Nothing with a velocity, nothing to show.
    EXPECT_EQ(buildPostQCriterionGrid(blocks({{"sheet", quadSheet()}}), nullptr), nullptr);
    EXPECT_EQ(buildPostQCriterionGrid(nullptr, nullptr), nullptr);
}

TEST(QCriterionGrid, PolyhedraAreCutIntoTetrahedra)
{
    vtkSmartPointer<vtkUnstructuredGrid> q = buildPostQCriterionGrid(nullptr, polyhedralCube());
    ASSERT_NE(q, nullptr);
    // A cube cannot be cut into fewer than five tetrahedra, so a single cell would mean it was not
    // cut.
    EXPECT_GT(q->GetNumberOfCells(), 1);
    EXPECT_EQ(q->GetCellType(0), VTK_TETRA);
    double range[2];
    q->GetPointData()->GetArray("QCriterion")->GetRange(range, 0);
    // This velocity is linear in x and y, so its gradient is the same in any tetrahedron and Q is
    // 1 throughout; hence the tight tolerance.
    EXPECT_NEAR(range[0], 1.0, 1e-6);
    EXPECT_NEAR(range[1], 1.0, 1e-6);
}

}  // namespace
