/*
 * Picks a point inside a closed triangle surface read from an STL file, spending more trials to
 * gain more clearance. findInteriorSeedPoint checks the input and the surface's edges, then feeds
 * candidate points to one SeedSearch, which keeps the deepest point accepted so far. The search
 * stages share only that object, and a later candidate must beat the stored clearance, so a
 * further stage cannot make the result worse. patternSearch starts from the stored best point and
 * therefore runs last.
 */
#include "mesh/workflow/seedpoint.h"

#include "mesh/workflow/surfacetopology.h"

#include <QFileInfo>

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkIntersectionCounter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Borrows the surface, which must stay alive and unchanged during the search because the locator
// is built over it once, in the constructor.
class SeedSearch {
public:
    SeedSearch(vtkPolyData* surface, const double bounds[6], double extent)
        : surface_(surface)
        , extent_(extent)
    {
        std::copy(bounds, bounds + 6, bounds_);
        locator_->SetDataSet(surface);
        locator_->BuildLocator();
        length_ = surface->GetLength();
        // The starting clearance is a small floor instead of zero. For an extent of 2 it is 4e-16,
        // so a point must lie more than 2e-8 from the surface to be accepted.
        bestD2_ = extent * extent * 1e-16;
    }

    // Takes the point when it is inside, within the open box and deeper than the best so far.
    void test(const Vec& p)
    {
        // Points on a box face are refused too. A surface that is flat along one axis has no open
        // interval there, so no candidate passes.
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(p[a]) || !(p[a] > bounds_[2 * a]) || !(p[a] < bounds_[2 * a + 1]))
                return;
        double x[3] = {p[0], p[1], p[2]};
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0.0;
        locator_->FindClosestPoint(x, closest, cell_, cellId, subId, d2);
        // The distance is compared before the costlier inside test, since a point no deeper than
        // the best cannot win. At equal depth the earlier point stays.
        if (cellId < 0 || !(d2 > bestD2_))
            return;
        vtkIntersectionCounter counter(tolerance_, length_);
        if (!vtkSelectEnclosedPoints::IsInsideSurface(x, surface_, bounds_, length_, tolerance_,
                                                      locator_, cellIds_, cell_, counter))
            return;
        best_ = p;
        bestD2_ = d2;
        found_ = true;
    }

    bool found() const { return found_; }
    double bestD2() const { return bestD2_; }
    const Vec& best() const { return best_; }
    double extent() const { return extent_; }

private:
    vtkPolyData* surface_;
    double bounds_[6];
    double extent_;
    double length_ = 0.0;
    double tolerance_ = 1e-9;
    vtkNew<vtkStaticCellLocator> locator_;
    vtkNew<vtkGenericCell> cell_;
    vtkNew<vtkIdList> cellIds_;
    Vec best_{0.0, 0.0, 0.0};
    double bestD2_ = 0.0;
    bool found_ = false;
};

// Corners of a triangle cell and the cross product of its first two edges.
bool triangleCorners(vtkPolyData* surface, vtkIdType c, vtkIdList* ids, Vec (&p)[3], Vec& cross)
{
    surface->GetCellPoints(c, ids);
    if (ids->GetNumberOfIds() < 3)
        return false;
    for (int k = 0; k < 3; ++k)
        surface->GetPoints()->GetPoint(ids->GetId(k), p[k].data());
    const Vec u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const Vec v{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    // Its length is twice the triangle's area and its direction is the normal;
    // searchLargestTriangles uses both.
    cross = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return true;
}

void searchLargestTriangles(vtkPolyData* surface, double cellSize, SeedSearch& search)
{
    struct Big {
        double c2;
        vtkIdType cell;
    };
    std::vector<Big> all;
    all.reserve(std::size_t(surface->GetNumberOfCells()));
    vtkNew<vtkIdList> ids;
    Vec p[3];
    Vec cross;
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c)
        if (triangleCorners(surface, c, ids, p, cross))
            all.push_back({cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2], c});
    // The cap bounds this stage at 64 x 8 x 2 = 1024 tests, however large the surface is. Equal
    // areas are ordered by cell number, which keeps the choice repeatable.
    const std::size_t keep = std::min<std::size_t>(64, all.size());
    std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(keep), all.end(),
                      [](const Big& a, const Big& b) {
                          return a.c2 > b.c2 || (a.c2 == b.c2 && a.cell < b.cell);
                      });
    for (std::size_t i = 0; i < keep; ++i) {
        triangleCorners(surface, all[i].cell, ids, p, cross);
        const double c = std::sqrt(all[i].c2);
        if (!(c > 0.0))
            continue;
        const Vec n{cross[0] / c, cross[1] / c, cross[2] / c};
        Vec m;
        for (int a = 0; a < 3; ++a)
            m[a] = (p[0][a] + p[1][a] + p[2][a]) / 3.0;
        // The root of twice the area serves as a length. A right triangle with legs 2 and 2 gives
        // c = 4 and a step of 2, unless the cell size is larger, so trials lie 0.002 to 4 from the
        // centroid, on both sides because the winding is not relied on.
        const double step = std::max(std::sqrt(c), cellSize);
        for (double f : {0.001, 0.01, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0})
            for (double sigma : {-1.0, 1.0})
                search.test({m[0] + f * sigma * step * n[0], m[1] + f * sigma * step * n[1],
                             m[2] + f * sigma * step * n[2]});
    }
}

// Every edge shared by exactly two triangles: what the enclosed-point filter's own surface test
// checks, without its per-edge neighbour search that grows with the square of a vertex's fan.
bool isClosedManifold(vtkPolyData* surface)
{
    std::vector<vrix::mesh::TriangleIndices> triangles;
    triangles.reserve(std::size_t(surface->GetNumberOfCells()));
    vtkCellArray* polys = surface->GetPolys();
    if (surface->GetNumberOfCells() != polys->GetNumberOfCells() ||
        surface->GetNumberOfCells() > vtkIdType(0xffffffffu))
        return false;
    vtkNew<vtkIdList> ids;
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() != 3 || ids->GetId(0) == ids->GetId(1) ||
            ids->GetId(0) == ids->GetId(2) || ids->GetId(1) == ids->GetId(2))
            return false;
        triangles.push_back({std::uint64_t(ids->GetId(0)), std::uint64_t(ids->GetId(1)),
                             std::uint64_t(ids->GetId(2))});
    }
    const vrix::mesh::SurfaceTopology topology(triangles,
                                               std::size_t(surface->GetNumberOfPoints()));
    bool closed = true;
    // One bad edge is enough: a count of 1 is the rim of a hole, 3 or more a place where several
    // sheets meet.
    topology.forEachEdge([&](std::uint64_t, std::uint64_t, const std::uint64_t*,
                             std::uint32_t count) { closed = closed && count == 2; });
    return closed;
}

// Tries one step either way along each axis and halves the step once a round gains almost nothing.
// There are 16 step sizes, from 0.05 down to about 1.5e-6 of the extent, so 8 rounds of 6 trials
// give at most 768 tests.
void patternSearch(SeedSearch& search)
{
    const double extent = search.extent();
    for (double h = 0.05 * extent; h > 1e-6 * extent; h *= 0.5) {
        for (int pass = 0; pass < 8; ++pass) {
            const double before = search.bestD2();
            // Copied because test may replace the best point in the middle of a round; all six
            // trials must start from the same place.
            const Vec centre = search.best();
            for (int a = 0; a < 3; ++a)
                for (double sign : {-1.0, 1.0}) {
                    Vec p = centre;
                    p[a] += sign * h;
                    search.test(p);
                }
            if (!(search.bestD2() > 1.0000000001 * before))
                break;
        }
    }
}

}  // namespace

bool findInteriorSeedPoint(const QString& stlPath, QVector3D& point, double cellSize,
                           std::optional<QVector3D> hint)
{
    if (!QFileInfo::exists(stlPath) || !std::isfinite(cellSize) || cellSize < 0.0)
        return false;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFileInfo(stlPath).absoluteFilePath().toLocal8Bit().constData());
    reader->Update();
    vtkPolyData* surface = reader->GetOutput();
    // The smallest closed surface, a tetrahedron, has four triangles. The reader merges equal
    // corners by default, and the edge check depends on it: with separate points for each facet no
    // edge would be shared.
    if (!surface || surface->GetNumberOfCells() <= 3 || !isClosedManifold(surface))
        return false;
    double bounds[6];
    surface->GetBounds(bounds);
    const double extent =
        std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    if (!std::isfinite(extent) || !(extent > 0.0))
        return false;

    SeedSearch search(surface, bounds, extent);
    if (hint)
        search.test({double(hint->x()), double(hint->y()), double(hint->z())});
    // For a cell size of 2 the limit is 1.732 x 2 x 1.05 = 3.64: a hint with clearance 4 skips the
    // full search, one with 3 stays as the candidate to beat. With size 0 the full search runs in
    // any case.
    const double deep = std::sqrt(3.0) * cellSize * 1.05;
    if (!search.found() || cellSize == 0.0 || search.bestD2() < deep * deep) {
        search.test({(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                     (bounds[4] + bounds[5]) / 2.0});
        for (int i = 0; i < 11; ++i)
            for (int j = 0; j < 11; ++j)
                for (int k = 0; k < 11; ++k)
                    search.test({bounds[0] + (i + 0.5) / 11.0 * (bounds[1] - bounds[0]),
                                 bounds[2] + (j + 0.5) / 11.0 * (bounds[3] - bounds[2]),
                                 bounds[4] + (k + 0.5) / 11.0 * (bounds[5] - bounds[4])});
        searchLargestTriangles(surface, cellSize, search);
        // Until a point is accepted, the stored best is only the origin and no valid start.
        if (search.found())
            patternSearch(search);
    }
    if (!search.found())
        return false;
    point = QVector3D(float(search.best()[0]), float(search.best()[1]), float(search.best()[2]));
    return true;
}
