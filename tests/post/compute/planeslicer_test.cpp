/*
 * Cuts small meshes with planes and checks the resulting triangles by area, orientation, outline
 * and interpolated values. Grid builders make boxes, single cells and a concave polyhedron, and
 * attach a linear point field whose exact value is known everywhere, so interpolation errors can
 * be measured at any slice point. Measuring helpers then reduce a slice to one number or a yes or
 * no for the tests to compare. Further tests cover unsupported cells, surfaces, non-finite values
 * and, where OpenFOAM is installed, a polyhedral mesh read back from a case on disk.
 */
#include "post/compute/planeslicer.h"

#include "post/compute/cellslicer.h"

#include "sliceedges.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Being linear, this function is reproduced by linear interpolation up to rounding, whatever the
// cell shape. On a box from 0 to 2 it runs from -5 at (0, 0, 2) to 7 at (2, 2, 0).
double field(const double p[3])
{
    return 1.0 + p[0] + 2.0 * p[1] - 3.0 * p[2];
}

// Adds the linear point field "f" and the cell field "id" to a grid.
void addFields(vtkUnstructuredGrid* grid)
{
    vtkNew<vtkDoubleArray> f;
    f->SetName("f");
    // Both loops take their counts from the grid, so points and cells must be in place before the
    // fields are added.
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i)
        f->InsertNextValue(field(grid->GetPoint(i)));
    grid->GetPointData()->AddArray(f);
    vtkNew<vtkDoubleArray> id;
    id->SetName("id");
    for (vtkIdType i = 0; i < grid->GetNumberOfCells(); ++i)
        id->InsertNextValue(double(i));
    grid->GetCellData()->AddArray(id);
}

// A box of n x n x n unit hexahedra from (0, 0, 0).
vtkSmartPointer<vtkUnstructuredGrid> hexBox(int n)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    // Point number of a lattice position, with x running fastest as in the insertion loops below.
    // For n = 2 there are 3 points a side, so (1, 1, 1) is 1 + 3 * (1 + 3 * 1) = 13.
    const auto at = [n](int i, int j, int k) { return vtkIdType(i + (n + 1) * (j + (n + 1) * k)); };
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points->InsertNextPoint(i, j, k);
    grid->SetPoints(points);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // VTK's hexahedron order: around the lower face, then around the upper face from
                // the corner above the first.
                const vtkIdType ids[8] = {at(i, j, k),         at(i + 1, j, k),
                                          at(i + 1, j + 1, k), at(i, j + 1, k),
                                          at(i, j, k + 1),     at(i + 1, j, k + 1),
                                          at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
                grid->InsertNextCell(VTK_HEXAHEDRON, 8, ids);
            }
    addFields(grid);
    return grid;
}

// Makes a grid of one cell whose points are numbered as given, so the corners must come in VTK's
// order for the cell type.
vtkSmartPointer<vtkUnstructuredGrid> singleCell(int type, const std::vector<Vec>& corners)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    std::vector<vtkIdType> ids;
    for (const Vec& c : corners)
        ids.push_back(points->InsertNextPoint(c.data()));
    grid->SetPoints(points);
    grid->InsertNextCell(type, vtkIdType(ids.size()), ids.data());
    addFields(grid);
    return grid;
}

// An L-shaped prism (a concave polyhedron) of height 1 over the L in the xy plane.
vtkSmartPointer<vtkUnstructuredGrid> concavePolyhedron()
{
    // Counter-clockwise seen from above, with the inward corner at (1, 1). The area is the 2 x 2
    // square less the missing unit square, so 3.
    const std::vector<Vec> base{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    for (double z : {0.0, 1.0})
        for (const Vec& b : base)
            points->InsertNextPoint(b[0], b[1], z);
    grid->SetPoints(points);
    vtkNew<vtkIdList> faces;
    // Appends a face to VTK's face stream, which is the number of points followed by their ids;
    // the first call below writes 6, 5, 4, 3, 2, 1, 0.
    const auto face = [&faces](std::vector<vtkIdType> ids) {
        faces->InsertNextId(vtkIdType(ids.size()));
        for (vtkIdType id : ids)
            faces->InsertNextId(id);
    };
    // The base is listed backwards so that its normal points down and out of the prism, while the
    // top keeps the counter-clockwise order.
    face({5, 4, 3, 2, 1, 0});
    face({6, 7, 8, 9, 10, 11});
    // One side quad for each edge of the L. The modulo closes the ring: j = 5 gives the points 5,
    // 0, 6, 11.
    for (vtkIdType j = 0; j < 6; ++j)
        face({j, (j + 1) % 6, (j + 1) % 6 + 6, j + 6});
    std::vector<vtkIdType> all(12);
    for (vtkIdType i = 0; i < 12; ++i)
        all[i] = i;
    // Twelve points and eight faces: the base, the top and six sides.
    grid->InsertNextCell(VTK_POLYHEDRON, 12, all.data(), 8, faces->GetPointer(0));
    addFields(grid);
    return grid;
}

// Sums half the length of the cross product of two edges over the cells. It reads the first three
// points of a cell, so the slice must consist of triangles. The sum is unsigned, so overlapping or
// flipped triangles add to it.
double area(vtkPolyData* slice)
{
    double sum = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < slice->GetNumberOfCells(); ++c) {
        slice->GetCellPoints(c, ids);
        double a[3], b[3], d[3];
        slice->GetPoint(ids->GetId(0), a);
        slice->GetPoint(ids->GetId(1), b);
        slice->GetPoint(ids->GetId(2), d);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        sum += 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]);
    }
    return sum;
}

// Signed area about the normal: positive when every triangle turns counter-clockwise.
double orientedArea(vtkPolyData* slice, const Vec& n)
{
    double sum = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < slice->GetNumberOfCells(); ++c) {
        slice->GetCellPoints(c, ids);
        double a[3], b[3], d[3];
        slice->GetPoint(ids->GetId(0), a);
        slice->GetPoint(ids->GetId(1), b);
        slice->GetPoint(ids->GetId(2), d);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The cross product is projected on n, which must have unit length for the sum to be an
        // area. A flipped triangle of area 0.5 counts as -0.5 and so leaves the sum 1 below that
        // of area().
        sum += 0.5 * ((u[1] * v[2] - u[2] * v[1]) * n[0] + (u[2] * v[0] - u[0] * v[2]) * n[1] +
                      (u[0] * v[1] - u[1] * v[0]) * n[2]);
    }
    return sum;
}

// Edges used by one triangle only: the slice's boundary.
int boundaryEdges(vtkPolyData* slice)
{
    // An edge inside the slice is shared by two triangles and has a count of 2, so a layer without
    // cracks has single uses on its outline alone.
    const auto uses = vrix::test::triangleEdgeUses(slice);
    int boundary = 0;
    for (const auto& [edge, count] : uses)
        boundary += count == 1;
    return boundary;
}

// Defined further down, after a second group of includes. Both unnamed namespaces belong to the
// same translation unit and are one namespace, so the definition there matches this declaration.
bool boundaryIsOneLoop(vtkPolyData* slice);

// Compares the interpolated "f" with the exact function at the slice point's own position, so a
// misplaced value shows up as well as a badly weighted one. The slice must carry "f"; one without
// points gives 0.
double largestFieldError(vtkPolyData* slice)
{
    vtkDataArray* f = slice->GetPointData()->GetArray("f");
    double worst = 0.0;
    for (vtkIdType i = 0; i < slice->GetNumberOfPoints(); ++i)
        worst = std::max(worst, std::abs(f->GetComponent(i, 0) - field(slice->GetPoint(i))));
    return worst;
}

// Lets the tests write origin and normal as braced lists and leave out the outline, which is then
// passed as null.
vtkSmartPointer<vtkPolyData> slice(vtkDataSet* data, std::array<float, 3> origin,
                                   std::array<float, 3> normal, vtkPolyData* outline = nullptr)
{
    return sliceByPlane(data, origin, normal, outline);
}

TEST(SliceByPlane, EveryLinearCellTypeGivesItsSectionWithExactLinearValues)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkUnstructuredGrid> grid;
        std::array<float, 3> origin;
        std::array<float, 3> normal;
        double area;
    };
    // The areas are worked out by hand. The oblique plane x + y = 3 cuts the box along a diagonal
    // of 3 * sqrt(2) over a height of 3. Halfway up, the tetrahedron's section has legs of 0.5,
    // giving 0.125, and the pyramid's 2 x 2 base has shrunk to 1 x 1.
    const std::vector<Case> cases{
        {"hexahedra", hexBox(3), {1.5f, 1.5f, 1.25f}, {0, 0, 1}, 9.0},
        {"oblique hexahedra", hexBox(3), {1.5f, 1.5f, 1.5f}, {1, 1, 0}, 3.0 * 3.0 * std::sqrt(2.0)},
        {"tetrahedron",
         singleCell(VTK_TETRA, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
         {0, 0, 0.5f}, {0, 0, 1}, 0.125},
        {"wedge",
         singleCell(VTK_WEDGE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}),
         {0, 0, 0.3f}, {0, 0, 1}, 0.5},
        {"pyramid",
         singleCell(VTK_PYRAMID, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}}),
         {0, 0, 0.5f}, {0, 0, 1}, 1.0},
        {"concave polyhedron", concavePolyhedron(), {0, 0, 0.5f}, {0, 0, -1}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkNew<vtkPolyData> outline;
        auto s = slice(c.grid, c.origin, c.normal, outline);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(area(s), c.area, 1e-9);
        const double length = std::hypot(c.normal[0], c.normal[1], c.normal[2]);
        // orientedArea() needs a unit normal, and the oblique case has one of length sqrt(2).
        const Vec n{c.normal[0] / length, c.normal[1] / length, c.normal[2] / length};
        // All counter-clockwise (the plane is the float normal's, within 1e-7).
        EXPECT_NEAR(orientedArea(s, n), area(s), 1e-6 * area(s));
        // Exact values at the slice points show that the weights along the cut edges are right for
        // this cell type.
        EXPECT_LT(largestFieldError(s), 1e-9);
        EXPECT_NE(s->GetCellData()->GetArray("id"), nullptr);
        EXPECT_GT(outline->GetNumberOfLines(), 0);
    }
}

TEST(SliceByPlane, NormalIsNormalisedAndItsSenseOrientsTheTriangles)
{
    auto grid = hexBox(2);
    auto up = slice(grid, {1, 1, 0.5f}, {0, 0, 1});
    auto scaled = slice(grid, {1, 1, 0.5f}, {0, 0, 2});
    auto down = slice(grid, {1, 1, 0.5f}, {0, 0, -1});
    ASSERT_TRUE(up && scaled && down);
    EXPECT_EQ(up->GetNumberOfCells(), scaled->GetNumberOfCells());
    EXPECT_NEAR(orientedArea(up, {0, 0, 1}), 4.0, 1e-12);
    EXPECT_NEAR(orientedArea(scaled, {0, 0, 1}), 4.0, 1e-12);
    EXPECT_EQ(down->GetNumberOfCells(), up->GetNumberOfCells());
    // The triangles turn about the normal that was asked for, so the same square of area 4
    // measured about +z comes out negative.
    EXPECT_NEAR(orientedArea(down, {0, 0, 1}), -4.0, 1e-12);
    // A normal this short gives no usable direction and is refused, though the plane's position
    // would cut the box.
    EXPECT_EQ(slice(grid, {1, 1, 0.5f}, {0, 0, 1e-11f}), nullptr);
    EXPECT_EQ(slice(grid, {1, 1, 2.5f}, {0, 0, 1}), nullptr);  // misses the box
    EXPECT_EQ(slice(nullptr, {0, 0, 0}, {0, 0, 1}), nullptr);
}

TEST(SliceByPlane, PlanesThroughMeshPointsGiveOneLayer)
{
    auto grid = hexBox(2);
    // Bottom, middle and top of the box. At z = 1 the plane is a face of the cells below and of
    // those above; a section from both would double the area to 8.
    for (float z : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(z);
        auto s = slice(grid, {0.5f, 0.5f, z}, {0, 0, 1});
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(area(s), 4.0, 1e-12);
        // Each side of the 2 x 2 square consists of two unit edges, which makes 4 * 2 = 8.
        EXPECT_EQ(boundaryEdges(s), 8);  // the square's outline, nothing inside
        EXPECT_LT(largestFieldError(s), 1e-12);
    }
}

TEST(SliceByPlane, PlanePassingAMeshPointByAHairsBreadth)
{
    // This plane misses the mesh point (86, 53, 35) by the rounding of its float origin,
    // leaving slivers there far smaller than the coordinates.
    vtkNew<vtkUnstructuredGrid> shifted;
    // Shifted by (84, 51, 33), the box spans 84 to 88, 51 to 55 and 33 to 37, so the mesh point in
    // question is its centre. In exact numbers both that point and the origin give 0.3x + 0.5y +
    // 0.8z = 80.3.
    shifted->DeepCopy(hexBox(4));
    vtkPoints* points = shifted->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + 84.0, p[1] + 51.0, p[2] + 33.0);
    }
    // The copied "f" belongs to the positions before the shift and would no longer agree with
    // field(), so the arrays are made anew.
    shifted->GetPointData()->RemoveArray("f");
    shifted->GetCellData()->RemoveArray("id");
    addFields(shifted);
    auto s = slice(shifted, {50.3f, 50.1f, 50.2f}, {0.3f, 0.5f, 0.8f});
    ASSERT_NE(s, nullptr);
    // A sliver dropped without joining its neighbours would leave a crack, whose edges are used
    // once and break the single loop.
    EXPECT_TRUE(boundaryIsOneLoop(s));
    EXPECT_LT(largestFieldError(s), 1e-9);
}

TEST(SliceByPlane, NonLinearCellsAbandonTheSliceWithAMessage)
{
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture a local list. It keeps its contents between runs of the test and is therefore
    // cleared first.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    // Four corners, then the middles of the edges 0-1, 1-2, 2-0, 0-3, 1-3 and 2-3, which is VTK's
    // order for a quadratic tetrahedron.
    std::vector<Vec> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vec& mid : std::vector<Vec>{{0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0},
                                           {0, 0, 0.5}, {0.5, 0, 0.5}, {0, 0.5, 0.5}})
        corners.push_back(mid);
    // The plane at z = 0.25 does cross the cell, so a null result comes from the cell type and not
    // from a miss.
    auto s = slice(singleCell(VTK_QUADRATIC_TETRA, corners), {0, 0, 0.25f}, {0, 0, 1});
    // Put back before the checks, so that later messages reach the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(warnings, QStringList{"Plane slice: Plane slicing requires linear mesh cells."});
}

TEST(SliceByPlane, SurfacesAreCutByVtksCutter)
{
    vtkNew<vtkPolyData> square;
    vtkNew<vtkPoints> points;
    for (const Vec& p : std::vector<Vec>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
        points->InsertNextPoint(p.data());
    square->SetPoints(points);
    vtkNew<vtkCellArray> polys;
    const vtkIdType ids[4] = {0, 1, 2, 3};
    polys->InsertNextCell(4, ids);
    square->SetPolys(polys);
    vtkNew<vtkPolyData> outline;
    // The section of a flat square is a single segment from (0.5, 0, 0) to (0.5, 1, 0), so the
    // result holds a line and no triangles.
    auto s = slice(square, {0.5f, 0, 0}, {1, 0, 0}, outline);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetNumberOfLines(), 1);
    EXPECT_EQ(outline->GetNumberOfLines(), 1);
}

// Result fields in single precision, as the reader gives them, on a 2 x 2 x 2 box: "p" holds
// +inf, -inf and NaN at three points of the middle layer, "U" +inf in one component and "big"
// a finite 2e38, beyond the 1e38 to which VTK's interpolation clamps float values.
vtkSmartPointer<vtkUnstructuredGrid> boxWithUnboundedValues()
{
    auto grid = hexBox(2);
    vtkNew<vtkFloatArray> p, u, big;
    p->SetName("p");
    u->SetName("U");
    u->SetNumberOfComponents(3);
    big->SetName("big");
    const double inf = std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        const double* x = grid->GetPoint(i);
        const double f = field(x);
        // Exact comparison works here because the box's coordinates are small whole numbers.
        const auto at = [x](double a, double b, double c) {
            return x[0] == a && x[1] == b && x[2] == c;
        };
        const double pv = at(1, 1, 1)   ? inf
                          : at(1, 2, 1) ? -inf
                          : at(0, 1, 1) ? std::numeric_limits<double>::quiet_NaN()
                                        : f;
        p->InsertNextValue(float(pv));
        u->InsertNextTuple3(at(1, 1, 1) ? inf : f, 0.0, f);
        // 2e38 still fits in a float, whose largest value is about 3.4e38.
        big->InsertNextValue(at(2, 0, 0) ? 2e38f : float(f));
    }
    grid->GetPointData()->AddArray(p);
    grid->GetPointData()->AddArray(u);
    grid->GetPointData()->AddArray(big);
    return grid;
}

// Infinite and NaN values stay non-finite through the slice (ranges and averages then leave
// them out, as on the volume) and values beyond VTK's clamp keep their size; nothing becomes a
// finite 1e38. Each finite slice value lies in the range of the finite inputs.
TEST(SliceByPlane, NonFiniteValuesStayNonFiniteThroughTheSlice)
{
    const auto grid = boxWithUnboundedValues();
    // NaN matches NaN, and an infinity must keep its sign. Finite values get a relative tolerance
    // of 1e-6, but at least 1e-6 absolute, since the arrays are in single precision.
    const auto sameValue = [](double got, double want) {
        if (std::isnan(want))
            return std::isnan(got);
        if (std::isinf(want))
            return got == want;
        return std::abs(got - want) <= 1e-6 * std::max(1.0, std::abs(want));
    };
    // z = 0.25 cuts the columns between the bottom layer and the middle one: each slice point's
    // value is 0.75 of the one below and 0.25 of the one above.
    auto level = slice(grid, {0.0f, 0.0f, 0.25f}, {0, 0, 1});
    ASSERT_NE(level, nullptr);
    for (vtkIdType i = 0; i < level->GetNumberOfPoints(); ++i) {
        double x[3];
        level->GetPoint(i, x);
        // FindPoint gives the nearest mesh point, here the lower and upper ends of the vertical
        // edge on which the slice point lies.
        const vtkIdType below = grid->FindPoint(x[0], x[1], 0.0);
        const vtkIdType above = grid->FindPoint(x[0], x[1], 1.0);
        for (const char* name : {"p", "U", "big"}) {
            vtkDataArray* in = grid->GetPointData()->GetArray(name);
            vtkDataArray* out = level->GetPointData()->GetArray(name);
            ASSERT_NE(out, nullptr);
            for (int c = 0; c < in->GetNumberOfComponents(); ++c) {
                // An infinite or NaN end carries over into the sum. At (2, 0) "big" should be 0.75
                // * 2e38 + 0.25 * 0 = 1.5e38, still beyond the clamp.
                const double want =
                    0.75 * in->GetComponent(below, c) + 0.25 * in->GetComponent(above, c);
                EXPECT_TRUE(sameValue(out->GetComponent(i, c), want))
                    << name << "[" << c << "] at (" << x[0] << ", " << x[1]
                    << "): " << out->GetComponent(i, c) << " instead of " << want;
            }
        }
    }

    // Tilted planes through the middle layer, by the fast way and by the general way, which
    // spreads values from face centroids and fits them again inside the cells.
    const std::array<double, 3> origin{1.0, 1.0, 0.9}, normal{1.0, 2.0, 4.0};
    // The two slicers differ in the last argument alone, so both ways are held to the same plane
    // and the same limits.
    vrix::post::slicing::CellSlicer fast(grid, {origin[0], origin[1], origin[2]},
                                         {normal[0], normal[1], normal[2]}, false, true);
    vrix::post::slicing::CellSlicer general(grid, {origin[0], origin[1], origin[2]},
                                            {normal[0], normal[1], normal[2]}, false, false);
    for (const auto& tilted : {fast.run(nullptr), general.run(nullptr)}) {
        ASSERT_NE(tilted, nullptr);
        vtkDataArray* p = tilted->GetPointData()->GetArray("p");
        int nonFinite = 0;
        for (vtkIdType i = 0; i < tilted->GetNumberOfPoints(); ++i) {
            const double v = p->GetComponent(i, 0);
            // The finite mesh values of "p" lie within -5 and 7, the extremes of field() on this
            // box, and interpolation cannot leave that range. A clamped infinity would be finite
            // and far outside it.
            if (!std::isfinite(v))
                ++nonFinite;
            else
                EXPECT_TRUE(v >= -5.0 && v <= 7.0) << "p = " << v;
        }
        // Makes sure that the plane met the non-finite points; otherwise the loop above would have
        // tested ordinary values alone.
        EXPECT_GT(nonFinite, 0);
    }
}

}  // namespace

#include "post/compute/resultreader.h"
#include "setup/model/foamcases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkCompositeDataIterator.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>

#include <functional>
#include <set>

namespace {

// The boundary edges of a slice form one closed loop.
bool boundaryIsOneLoop(vtkPolyData* slice)
{
    const auto uses = vrix::test::triangleEdgeUses(slice);
    // For each boundary node, the nodes at the other ends of its boundary edges.
    std::map<vtkIdType, std::vector<vtkIdType>> around;
    for (const auto& [edge, count] : uses)
        if (count == 1) {
            around[edge.first].push_back(edge.second);
            around[edge.second].push_back(edge.first);
        }
    // A slice without boundary edges, an empty one included, does not count as a loop.
    if (around.empty())
        return false;
    // Two neighbours at every node mean closed loops without loose ends or branches, but there may
    // still be several of them.
    for (const auto& [node, list] : around)
        if (list.size() != 2)
            return false;
    std::set<vtkIdType> seen;
    // Walks from node to node and stops at those already seen. Two separate squares pass the check
    // above, yet the walk reaches 4 of their 8 nodes and the answer is no. It is a std::function
    // because the lambda calls itself.
    std::function<void(vtkIdType)> walk = [&](vtkIdType node) {
        if (!seen.insert(node).second)
            return;
        for (vtkIdType next : around[node])
            walk(next);
    };
    walk(around.begin()->first);
    return seen.size() == around.size();
}

TEST(SliceByPlane, PolyhedralDualMeshReadFromTheCase)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    vrix::test::ChannelLayout box;
    box.nx = box.ny = box.nz = 4;
    box.length = box.height = box.depth = 1.0;
    ASSERT_TRUE(vrix::test::makeChannelMesh(dir.path(), box));
    // Turns the hexahedra into their polyhedral dual, with 70 degrees as the feature angle, and
    // replaces the mesh in place so that the reader finds it there.
    ASSERT_TRUE(vrix::test::runFoamTool(dir.path(), "polyDualMesh", {"70", "-overwrite"}));
    // An empty file is enough: the OpenFOAM reader uses its path to find the case directory.
    QFile(dir.path() + "/case.foam").open(QIODevice::WriteOnly);
    auto reader = newResultReader(dir.path() + "/case.foam");
    vtkMultiBlockDataSet* output = readResultAt(reader, {}, 0.0);
    ASSERT_NE(output, nullptr);
    vtkUnstructuredGrid* mesh = nullptr;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator() hands over a reference that the caller must release; TakeReference() adopts it
    // without adding another.
    it.TakeReference(output->NewIterator());
    // Stops at the first unstructured grid among the blocks. The pointer does not own the mesh, so
    // the reader has to outlive its use.
    for (it->InitTraversal(); !it->IsDoneWithTraversal() && !mesh; it->GoToNextItem())
        mesh = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
    ASSERT_NE(mesh, nullptr);
    // Without this count the test could pass on plain hexahedra and say nothing about polyhedra.
    int polyhedra = 0;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        polyhedra += mesh->GetCellType(c) == VTK_POLYHEDRON;
    EXPECT_GT(polyhedra, 0);
    addFields(mesh);
    for (const auto& [origin, normal] :
         {std::pair<std::array<float, 3>, std::array<float, 3>>{{0.5f, 0.5f, 0.37f}, {0, 0, 1}},
          {{0.5f, 0.41f, 0.5f}, {0, 1, 0}}}) {
        vtkNew<vtkPolyData> outline;
        auto s = sliceByPlane(mesh, origin, normal, outline);
        ASSERT_NE(s, nullptr);
        // Both planes run parallel to a face of the unit cube, so the section is a unit square
        // however the cells are shaped.
        EXPECT_NEAR(area(s), 1.0, 1e-9);
        EXPECT_TRUE(boundaryIsOneLoop(s));
        EXPECT_LT(largestFieldError(s), 1e-9);
        EXPECT_GT(outline->GetNumberOfLines(), 0);
    }
}

}  // namespace
