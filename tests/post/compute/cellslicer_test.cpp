/*
 * Slices the same mesh with the same plane twice, with the slicer's last constructor argument off
 * (the general way) and on (the fast way), and compares the surfaces. One builder supplies the
 * mesh of mixed cell types, small helpers measure areas, boundary and outline, and a shared
 * comparison serves both the hand-picked planes and the random sweep. The last test moves the mesh
 * points, where the two ways no longer agree exactly, and checks closed boundaries, orientation
 * and field values instead.
 */
#include "post/compute/cellslicer.h"

#include "sliceedges.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkHexahedron.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

using vrix::post::slicing::CellSlicer;
using Vec = std::array<double, 3>;
using Quad = std::array<vtkIdType, 4>;

// A block of 4 x 4 x 3 graded boxes under an affine map (so every face stays planar), filled
// with hexahedra, the same hexahedra as polyhedra, columns of wedge pairs, boxes of six
// pyramids around their centre (of twelve tetrahedra in the top layer) and one L-shaped
// (concave) polyhedron of three boxes. All faces but those of the tetrahedra's boxes are
// shared conformingly. Point fields: "f" linear, "g" not, the vector "U"; cell
// field "id".
vtkSmartPointer<vtkUnstructuredGrid> mixedGrid(bool sheared, bool tetrahedra = true)
{
    // The coordinates are multiples of 0.25 and so exact in binary: without the shear, a plane
    // such as z = 0.75 meets a layer of points exactly, with no rounding.
    const std::vector<double> xs{0, 0.75, 1.5, 2.5, 3.25}, ys{0, 0.5, 1.25, 2.0, 3.0},
        zs{0, 0.75, 1.5, 2.5};
    const auto map = [sheared](Vec p) -> Vec {
        if (!sheared)
            return p;
        return {p[0] + 0.25 * p[1] + 0.1 * p[2], p[1] + 0.15 * p[2], p[2] + 0.2 * p[0]};
    };
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    // x runs fastest, with 5 points along x and 5 along y, so at(1, 2, 3) = 1 + 5 * (2 + 15) = 86.
    // The insertion loops below must keep this order.
    const auto at = [](int i, int j, int k) { return vtkIdType(i + 5 * (j + 5 * k)); };
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                points->InsertNextPoint(map({xs[i], ys[j], zs[k]}).data());
    grid->SetPoints(points);
    // Corners in VTK's hexahedron order: around the lower face, then around the upper one, so c[n
    // + 4] lies above c[n].
    const auto corners = [&at](int i, int j, int k) {
        return std::array<vtkIdType, 8>{at(i, j, k),         at(i + 1, j, k),
                                        at(i + 1, j + 1, k), at(i, j + 1, k),
                                        at(i, j, k + 1),     at(i + 1, j, k + 1),
                                        at(i + 1, j + 1, k + 1), at(i, j + 1, k + 1)};
    };
    // Taking the faces from VTK's own table makes each quad's normal point out of the box; the
    // polyhedra and the pyramids below rely on that.
    const auto faces = [](const std::array<vtkIdType, 8>& c) {
        std::vector<Quad> quads;
        for (vtkIdType f = 0; f < 6; ++f) {
            const vtkIdType* local = vtkHexahedron::GetFaceArray(f);
            quads.push_back({c[local[0]], c[local[1]], c[local[2]], c[local[3]]});
        }
        return quads;
    };
    // The face stream holds, for each face, its size and then its point ids. The cell also needs
    // each point once, hence the set: a box names 24 corners in its six faces but has 8 points.
    const auto insertPolyhedron = [&grid](const std::vector<Quad>& quads) {
        std::set<vtkIdType> ids;
        std::vector<vtkIdType> stream;
        for (const Quad& q : quads) {
            stream.push_back(4);
            stream.insert(stream.end(), q.begin(), q.end());
            ids.insert(q.begin(), q.end());
        }
        const std::vector<vtkIdType> pointIds(ids.begin(), ids.end());
        grid->InsertNextCell(VTK_POLYHEDRON, vtkIdType(pointIds.size()), pointIds.data(),
                             vtkIdType(quads.size()), stream.data());
    };
    // The L: boxes (0, 0, 0), (1, 0, 0) and (0, 1, 0) without the faces they share.
    {
        // Faces are keyed by their sorted ids, because two boxes list a shared face from different
        // corners and in opposite directions. The unsorted quad is kept beside the count so that
        // the orientation survives. Of the 18 faces of three boxes, the two shared ones are
        // counted twice and dropped, which leaves 14.
        std::map<std::array<vtkIdType, 4>, std::pair<Quad, int>> uses;
        for (const auto& [i, j] : {std::pair{0, 0}, {1, 0}, {0, 1}})
            for (const Quad& q : faces(corners(i, j, 0))) {
                Quad key = q;
                std::sort(key.begin(), key.end());
                auto& [quad, count] = uses[key];
                quad = q;
                ++count;
            }
        std::vector<Quad> outer;
        for (const auto& [key, use] : uses)
            if (use.second == 1)
                outer.push_back(use.first);
        insertPolyhedron(outer);
    }
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                if (k == 0 && i + j <= 1)
                    continue;  // the L
                const auto c = corners(i, j, k);
                // The choice ignores k, so a whole column is made of wedges: their triangular ends
                // then meet the triangles of the wedges above and below, never an undivided quad.
                if ((i + 2 * j) % 4 == 3) {
                    // Both wedges share the diagonal face c[0], c[2], c[6], c[4]. The lower
                    // triangle is listed so that its normal points away from the upper one, as
                    // VTK's wedge expects.
                    const vtkIdType a[6] = {c[0], c[2], c[1], c[4], c[6], c[5]};
                    const vtkIdType b[6] = {c[0], c[3], c[2], c[4], c[7], c[6]};
                    grid->InsertNextCell(VTK_WEDGE, 6, a);
                    grid->InsertNextCell(VTK_WEDGE, 6, b);
                } else if ((i + j + k) % 3 == 0) {
                    grid->InsertNextCell(VTK_HEXAHEDRON, 8, c.data());
                } else if ((i + j + k) % 3 == 1) {
                    insertPolyhedron(faces(c));
                } else {
                    Vec centre{0, 0, 0};
                    for (vtkIdType id : c)
                        for (int d = 0; d < 3; ++d)
                            centre[d] += points->GetPoint(id)[d] / 8.0;
                    // The grid already holds this points object, so a centre appended here becomes
                    // a point of the grid. The fields must therefore be filled after this loop, or
                    // the centres would have no values.
                    const vtkIdType apex = points->InsertNextPoint(centre.data());
                    for (const Quad& q : faces(c)) {
                        // The outward face is reversed so that the normal of the pyramid's base
                        // points to the apex inside the box.
                        const vtkIdType pyramid[5] = {q[3], q[2], q[1], q[0], apex};
                        // Tetrahedra cut each box face along a diagonal that a neighbour's quad
                        // does not have. A caller that needs every face shared conformingly passes
                        // false and gets pyramids in the top layer too.
                        if (k < 2 || !tetrahedra) {
                            grid->InsertNextCell(VTK_PYRAMID, 5, pyramid);
                            continue;
                        }
                        const vtkIdType first[4] = {q[0], q[1], q[2], apex};
                        const vtkIdType second[4] = {q[0], q[2], q[3], apex};
                        grid->InsertNextCell(VTK_TETRA, 4, first);
                        grid->InsertNextCell(VTK_TETRA, 4, second);
                    }
                }
            }
    vtkNew<vtkDoubleArray> f, g, u, id;
    f->SetName("f");
    g->SetName("g");
    u->SetName("U");
    u->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        const double* p = grid->GetPoint(i);
        // Linear interpolation along an edge reproduces this field exactly, so its value is known
        // wherever a plane cuts. The sine in the next field breaks that, so it shows differences
        // in how a value was interpolated.
        f->InsertNextValue(1.0 + p[0] + 2.0 * p[1] - 3.0 * p[2]);
        g->InsertNextValue(std::sin(2.0 * p[0]) + p[1] * p[2]);
        u->InsertNextTuple3(p[0] * p[1], p[2] * p[2], 1.0);
    }
    id->SetName("id");
    // Each cell carries its own index, which lets areas be matched cell by cell whatever order the
    // triangles come in.
    for (vtkIdType i = 0; i < grid->GetNumberOfCells(); ++i)
        id->InsertNextValue(double(i));
    grid->GetPointData()->AddArray(f);
    grid->GetPointData()->AddArray(g);
    grid->GetPointData()->AddArray(u);
    grid->GetCellData()->AddArray(id);
    // The links from points to cells describe the cells present at this moment, so they are built
    // after the last insertion.
    grid->BuildLinks();
    return grid;
}

Vec point(vtkPolyData* data, vtkIdType id)
{
    // VTK may reuse the memory behind this pointer at the next call; copying lets callers hold
    // several points in one expression.
    const double* p = data->GetPoint(id);
    return {p[0], p[1], p[2]};
}

Vec minus(Vec a, Vec b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec crossed(Vec a, Vec b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(Vec a)
{
    return std::hypot(a[0], a[1], a[2]);
}

// Triangle area by the cell field "id", and the area signed about n in total.
std::map<double, double> areaByCell(vtkPolyData* slice, Vec n, double& signedArea)
{
    std::map<double, double> areas;
    signedArea = 0.0;
    // Each slice cell is read as a triangle through its first three points, and n must have unit
    // length for the signed sum to be an area.
    vtkDataArray* id = slice->GetCellData()->GetArray("id");
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < slice->GetNumberOfCells(); ++c) {
        slice->GetCellPoints(c, ids);
        const Vec a = point(slice, ids->GetId(0));
        const Vec area = crossed(minus(point(slice, ids->GetId(1)), a),
                                 minus(point(slice, ids->GetId(2)), a));
        areas[id->GetComponent(c, 0)] += 0.5 * length(area);
        // A triangle facing along n adds its area and one facing against it subtracts it, so a
        // single flipped triangle of area A lowers the sum by 2A.
        signedArea += 0.5 * (area[0] * n[0] + area[1] * n[1] + area[2] * n[2]);
    }
    return areas;
}

// The length of the edges used by one triangle only.
double boundaryLength(vtkPolyData* slice)
{
    const auto uses = vrix::test::triangleEdgeUses(slice);
    // Two triangles forming a unit square have five edges; the diagonal is used twice and left
    // out, so the result is 4. This needs neighbours to share point ids, not merely positions.
    double sum = 0.0;
    for (const auto& [edge, count] : uses)
        if (count == 1)
            sum += length(minus(point(slice, edge.first), point(slice, edge.second)));
    return sum;
}

double linesLength(vtkPolyData* lines)
{
    // Each cell counts as one segment between its first two points.
    double sum = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        lines->GetCellPoints(c, ids);
        sum += length(minus(point(lines, ids->GetId(0)), point(lines, ids->GetId(1))));
    }
    return sum;
}

std::vector<double> values(vtkPolyData* slice, vtkIdType id)
{
    // The result holds f, g and the three components of U in this order; the outline check in
    // compareWays relies on f being at index 0.
    std::vector<double> all;
    for (const char* name : {"f", "g", "U"}) {
        vtkDataArray* array = slice->GetPointData()->GetArray(name);
        for (int c = 0; c < array->GetNumberOfComponents(); ++c)
            all.push_back(array->GetComponent(id, c));
    }
    return all;
}

// The fast way against the general way on one plane: the same surface cell by cell, the same
// orientation, outline and boundary, and the same values at the same points. The general way
// has more points (crossings of the spokes it fans shared faces with), which lie on the fast
// outline with the linear field's values along it. Returns the number of such extra points.
int compareWays(vtkUnstructuredGrid* grid, Vec origin, Vec normal, bool mayMiss = false)
{
    vtkNew<vtkPolyData> generalOutline, fastOutline;
    CellSlicer generalSlicer(grid, {origin[0], origin[1], origin[2]},
                             {normal[0], normal[1], normal[2]}, true, false);
    CellSlicer fastSlicer(grid, {origin[0], origin[1], origin[2]},
                          {normal[0], normal[1], normal[2]}, true, true);
    auto general = generalSlicer.run(generalOutline);
    auto fast = fastSlicer.run(fastOutline);
    // A plane that misses the grid is accepted only when both ways return nothing; a surface from
    // just one of them is a failure.
    if (mayMiss && !general && !fast)
        return 0;
    EXPECT_TRUE(general && fast);
    if (!general || !fast)
        return 0;
    const double norm = length(normal);
    const Vec n{normal[0] / norm, normal[1] / norm, normal[2] / norm};
    double generalSigned = 0.0, fastSigned = 0.0;
    const auto generalAreas = areaByCell(general, n, generalSigned);
    const auto fastAreas = areaByCell(fast, n, fastSigned);
    EXPECT_EQ(generalAreas.size(), fastAreas.size());
    double total = 0.0;
    // Finding every general cell in the fast map, together with the equal sizes above, proves that
    // both ways cut the same set of cells.
    for (const auto& [id, area] : generalAreas) {
        total += area;
        const auto hit = fastAreas.find(id);
        EXPECT_TRUE(hit != fastAreas.end()) << "cell " << id;
        if (hit != fastAreas.end()) {
            EXPECT_NEAR(hit->second, area, 1e-12) << "cell " << id;
        }
    }
    EXPECT_GT(total, 0.0);
    // The signed area reaches the plain total only if no triangle is turned against the normal.
    EXPECT_NEAR(fastSigned, total, 1e-9);
    EXPECT_NEAR(generalSigned, total, 1e-9);
    EXPECT_NEAR(boundaryLength(fast), boundaryLength(general), 1e-9);
    EXPECT_NEAR(linesLength(fastOutline), linesLength(generalOutline), 1e-9);

    // Points are looked up by coordinates without tolerance, so both ways must compute a common
    // crossing to the same numbers.
    std::map<Vec, vtkIdType> fastIndex;
    for (vtkIdType i = 0; i < fast->GetNumberOfPoints(); ++i)
        fastIndex[point(fast, i)] = i;
    // Matched points are erased from this copy, while the index stays complete for the outline
    // ends looked up below. Whatever is left at the end exists only on the fast slice.
    std::map<Vec, vtkIdType> fastAt = fastIndex;  // the fast points not met yet
    int extra = 0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType i = 0; i < general->GetNumberOfPoints(); ++i) {
        const Vec p = point(general, i);
        const std::vector<double> expected = values(general, i);
        if (const auto hit = fastAt.find(p); hit != fastAt.end()) {
            const std::vector<double> got = values(fast, hit->second);
            for (size_t c = 0; c < got.size(); ++c)
                EXPECT_NEAR(got[c], expected[c], 1e-12) << "point " << i;
            fastAt.erase(hit);
            continue;
        }
        ++extra;
        bool onOutline = false;
        for (vtkIdType c = 0; c < fastOutline->GetNumberOfCells() && !onOutline; ++c) {
            fastOutline->GetCellPoints(c, ids);
            const Vec a = point(fastOutline, ids->GetId(0)), b = point(fastOutline, ids->GetId(1));
            const Vec ab = minus(b, a), ap = minus(p, a);
            // The position along the segment as a fraction: for a = (0, 0, 0), b = (2, 0, 0) and p
            // = (0.5, 0, 0) it is 1 / 4 = 0.25, and the linear field is then expected to be 0.75
            // fa + 0.25 fb.
            const double t = (ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2]) /
                             (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
            // The cross product divided by the segment's length is the distance from its line, so
            // this allows 1e-9. The ends are excluded because an extra point must lie strictly
            // between two fast points.
            if (t <= 0.0 || t >= 1.0 || length(crossed(ab, ap)) > 1e-9 * length(ab))
                continue;
            onOutline = true;
            EXPECT_TRUE(fastIndex.count(a) && fastIndex.count(b)) << "point " << i;
            // Leaves before the lookups below, which would throw for an end that is not a surface
            // point.
            if (!fastIndex.count(a) || !fastIndex.count(b))
                break;
            // Only the linear field: a face centroid on the plane carries its face's mean.
            const double fa = values(fast, fastIndex.at(a))[0], fb = values(fast, fastIndex.at(b))[0];
            EXPECT_NEAR(expected[0], (1.0 - t) * fa + t * fb, 1e-9) << "point " << i;
        }
        EXPECT_TRUE(onOutline) << "point " << i;
    }
    EXPECT_TRUE(fastAt.empty()) << fastAt.size() << " points only on the fast slice";
    return extra;
}

TEST(CellSlicer, ConvexFastPathGivesTheGeneralSurfaceOnMixedGrids)
{
    struct Case {
        const char* name;
        bool sheared;
        Vec origin;
        Vec normal;
    };
    // The unsheared planes aim at exact coincidences: z = 0.75 is the layer of points between the
    // first two rows of boxes, z = 0 the bottom of the block, and (1.5, 0.5, 0.75) the grid point
    // i = 2, j = 1, k = 1.
    const std::vector<Case> cases{
        {"oblique", true, {1.6, 1.4, 1.2}, {0.3, 0.5, 0.8}},
        {"steep", true, {1.5, 1.5, 1.0}, {1.0, 0.0, 0.1}},
        {"negative normal", true, {2.0, 1.0, 1.0}, {-0.2, 0.9, -0.3}},
        {"through the L", false, {1.0, 1.0, 0.3}, {0.0, 0.0, 1.0}},
        {"through a point layer", false, {1.0, 1.0, 0.75}, {0.0, 0.0, 1.0}},
        {"on the boundary", false, {1.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
        {"through a vertex", false, {1.5, 0.5, 0.75}, {1.0, 1.0, 1.0}},
    };
    int extra = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extra += compareWays(mixedGrid(c.sheared), c.origin, c.normal);
    }
    // The comparison covers faces the general way fans and the fast way does not.
    EXPECT_GT(extra, 0);
}

}  // namespace

namespace {

// Seeded planes through the mixed grids, a third with their origin on mesh points and a fifth
// with normals along axes or diagonals, where crossings fall on points and edges.
TEST(CellSlicer, ConvexFastPathAgreesOnASweepOfPlanes)
{
    // The fixed seed makes a failing plane number repeatable with the same C library.
    std::srand(7);
    const auto r = [] { return double(std::rand()) / RAND_MAX; };
    for (bool sheared : {false, true}) {
        auto grid = mixedGrid(sheared);
        for (int i = 0; i < 60; ++i) {
            Vec o{3.25 * r(), 3.0 * r(), 2.5 * r()};
            Vec n{r() - 0.5, r() - 0.5, r() - 0.5};
            // Truncation snaps the origin to steps of 0.75 or 0.5: r() = 0.4 gives x = 0.75 *
            // int(1.6) = 0.75, which is a mesh plane of the unsheared grid.
            if (i % 3 == 0)
                o = {0.75 * int(4 * r()), 0.5 * int(4 * r()), 0.75 * int(3 * r())};
            // The fixed z component keeps the normal from becoming zero when both others do.
            if (i % 5 == 0)
                n = {double(int(3 * r()) - 1), double(int(3 * r()) - 1), 1.0};
            SCOPED_TRACE(testing::Message() << "sheared " << sheared << ", plane " << i);
            compareWays(grid, o, n, true);
            // Stops at the first failing plane instead of repeating similar failures for the rest.
            if (HasFailure())
                return;
        }
    }
}

// With every point moved a little, faces are warped and cells not quite convex: the fast
// way's slice stays watertight (every boundary point closes its loop), counter-clockwise and
// exact for a linear field, and within the warp of the general way's area.
TEST(CellSlicer, ConvexFastPathOnWarpedCellsStaysWatertight)
{
    std::srand(11);
    const auto r = [] { return double(std::rand()) / RAND_MAX; };
    // Without tetrahedra all faces are shared conformingly; otherwise the slice could have open
    // seams inside, and the loop check below would not hold.
    auto grid = mixedGrid(true, false);
    const auto linear = [](const double* p) { return 1.0 + p[0] + 2.0 * p[1] - 3.0 * p[2]; };
    vtkPoints* points = grid->GetPoints();
    vtkDataArray* f = grid->GetPointData()->GetArray("f");
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (double& c : p)
            c += 0.1 * (r() - 0.5);
        points->SetPoint(i, p);
        // The field is computed again from the moved position, so it stays linear in space; with
        // the old values the last check would fail. The other fields are left alone and not
        // compared here.
        f->SetComponent(i, 0, linear(p));
    }
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        // These origins stay well inside the sheared block, so every plane must cut it and an
        // empty result is a failure.
        const Vec o{1.0 + 1.5 * r(), 0.8 + 1.5 * r(), 1.0 + 1.0 * r()};
        const Vec n{r() - 0.5, r() - 0.5, r() - 0.5};
        CellSlicer generalSlicer(grid, {o[0], o[1], o[2]}, {n[0], n[1], n[2]}, false, false);
        CellSlicer fastSlicer(grid, {o[0], o[1], o[2]}, {n[0], n[1], n[2]}, false, true);
        auto general = generalSlicer.run(nullptr);
        auto fast = fastSlicer.run(nullptr);
        ASSERT_TRUE(general && fast);
        const double norm = length(n);
        const Vec unit{n[0] / norm, n[1] / norm, n[2] / norm};
        double generalSigned = 0.0, fastSigned = 0.0, generalArea = 0.0, fastArea = 0.0;
        for (const auto& [id, area] : areaByCell(general, unit, generalSigned))
            generalArea += area;
        for (const auto& [id, area] : areaByCell(fast, unit, fastSigned))
            fastArea += area;
        EXPECT_NEAR(fastSigned, fastArea, 1e-9);
        // The tolerance is one percent because a warped quad has no single plane, and the two ways
        // need not cut it along the same line.
        EXPECT_NEAR(fastArea, generalArea, 1e-2 * generalArea);
        // Each boundary edge counts once at both of its ends. A point on a simple closed loop
        // therefore has 2, while the loose end of an open boundary would have 1.
        std::map<vtkIdType, int> boundaryDegree;
        for (const auto& [edge, count] : vrix::test::triangleEdgeUses(fast))
            if (count == 1) {
                ++boundaryDegree[edge.first];
                ++boundaryDegree[edge.second];
            }
        for (const auto& [node, degree] : boundaryDegree)
            ASSERT_EQ(degree, 2) << "point " << node;
        vtkDataArray* values = fast->GetPointData()->GetArray("f");
        for (vtkIdType k = 0; k < fast->GetNumberOfPoints(); ++k)
            ASSERT_NEAR(values->GetComponent(k, 0), linear(fast->GetPoint(k)), 1e-9);
    }
}

}  // namespace
