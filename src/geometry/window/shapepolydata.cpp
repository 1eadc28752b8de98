/*
 * Turns tessellations and polylines into VTK poly data, and derives a filtered shape or edge lines
 * from such data. The face number travels as a cell array: solidMeshPolyData attaches it, and
 * withoutHiddenFaces and bodyEdgeLines look it up by cell id. VTK numbers verts and lines before
 * polygons, so both functions offset a polygon's position by those counts. No state is kept
 * between calls, and input shapes are not modified, though a result can share their points.
 */
#include "geometry/window/shapepolydata.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIncrementalOctreePointLocator.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <vector>

namespace vrix::geoview {

vtkSmartPointer<vtkPolyData> solidMeshPolyData(const geometry::SolidMesh& mesh)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(vtkIdType(mesh.vertices.size()));
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& p = mesh.vertices[i];
        points->SetPoint(vtkIdType(i), p.x, p.y, p.z);
    }
    vtkNew<vtkIdTypeArray> offsets;
    vtkNew<vtkIdTypeArray> connectivity;
    // There is one offset more than there are triangles: entry t is where triangle t starts and
    // the last one closes the list, so two triangles give 0, 3, 6.
    offsets->SetNumberOfValues(vtkIdType(mesh.triangles.size() + 1));
    connectivity->SetNumberOfValues(vtkIdType(3 * mesh.triangles.size()));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        offsets->SetValue(vtkIdType(t), vtkIdType(3 * t));
        for (int k = 0; k < 3; ++k)
            connectivity->SetValue(vtkIdType(3 * t + k), vtkIdType(mesh.triangles[t][k]));
    }
    offsets->SetValue(vtkIdType(mesh.triangles.size()), vtkIdType(3 * mesh.triangles.size()));
    vtkNew<vtkCellArray> polys;
    polys->SetData(offsets, connectivity);

    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetPolys(polys);
    data->GetCellData()->AddArray(faceIndexArray(mesh));
    return data;
}

vtkSmartPointer<vtkIntArray> faceIndexArray(const geometry::SolidMesh& mesh)
{
    auto faces = vtkSmartPointer<vtkIntArray>::New();
    faces->SetName(kFaceIndexArray);
    // The length follows the triangles, not face_index, because cell data needs one value per
    // cell.
    faces->SetNumberOfValues(vtkIdType(mesh.triangles.size()));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        faces->SetValue(vtkIdType(t), t < mesh.face_index.size() ? mesh.face_index[t] : 0);
    return faces;
}

vtkSmartPointer<vtkPolyData> polylinePolyData(const geometry::Point3* points, std::size_t count)
{
    vtkNew<vtkPoints> corners;
    corners->SetDataTypeToDouble();
    std::vector<vtkIdType> ids;
    ids.reserve(count);
    // Points are not merged here: a closed polyline that repeats its first point gets two ids at
    // that place.
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(corners->InsertNextPoint(points[i].x, points[i].y, points[i].z));
    vtkNew<vtkCellArray> line;
    line->InsertNextCell(vtkIdType(ids.size()), ids.data());
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(corners);
    data->SetLines(line);
    return data;
}

// Counts first and then fills arrays of the exact size. Polylines of 3 and 2 points give 5 points
// and 3 sides, with connectivity 0 1, 1 2, 3 4 and offsets 0, 2, 4, 6.
vtkSmartPointer<vtkPolyData> polylineSidesPolyData(
    const std::vector<std::vector<geometry::Point3>>& polylines)
{
    std::size_t pointCount = 0;
    std::size_t sideCount = 0;
    for (const auto& line : polylines) {
        pointCount += line.size();
        // An empty polyline is singled out because size() - 1 is unsigned and would wrap around. A
        // single point adds a point but no side.
        sideCount += line.empty() ? 0 : line.size() - 1;
    }
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(vtkIdType(pointCount));
    vtkNew<vtkIdTypeArray> offsets;
    vtkNew<vtkIdTypeArray> connectivity;
    offsets->SetNumberOfValues(vtkIdType(sideCount + 1));
    connectivity->SetNumberOfValues(vtkIdType(2 * sideCount));
    vtkIdType point = 0;
    vtkIdType side = 0;
    for (const auto& line : polylines) {
        for (std::size_t k = 0; k < line.size(); ++k, ++point) {
            points->SetPoint(point, line[k].x, line[k].y, line[k].z);
            // The first point only starts a polyline; joining it to point - 1 would link it to the
            // polyline before.
            if (k == 0)
                continue;
            offsets->SetValue(side, 2 * side);
            connectivity->SetValue(2 * side, point - 1);
            connectivity->SetValue(2 * side + 1, point);
            ++side;
        }
    }
    // The closing offset. By now `side` equals sideCount, and without sides this is the sole
    // entry, 0.
    offsets->SetValue(side, 2 * side);
    vtkNew<vtkCellArray> cells;
    cells->SetData(offsets, connectivity);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetLines(cells);
    return data;
}

vtkSmartPointer<vtkPolyData> withoutHiddenFaces(vtkPolyData* shape, const QSet<int>& hidden)
{
    if (!shape)
        return nullptr;
    vtkDataArray* faces = shape->GetCellData()->GetArray(kFaceIndexArray);
    // Here the caller's own object comes back, not a copy, so changing the result would change the
    // input.
    if (hidden.isEmpty() || !faces)
        return shape;

    auto filtered = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared, so the polygons keep their point ids; points used by hidden faces
    // alone stay in the result.
    filtered->SetPoints(shape->GetPoints());
    filtered->GetPointData()->PassData(shape->GetPointData());
    vtkCellData* sourceCells = shape->GetCellData();
    vtkCellData* keptCells = filtered->GetCellData();
    // CopyData below needs the arrays that this call sets up in the target.
    keptCells->CopyAllocate(sourceCells, shape->GetNumberOfPolys());

    vtkNew<vtkCellArray> kept;
    const vtkIdType firstPoly = shape->GetNumberOfVerts() + shape->GetNumberOfLines();
    const vtkIdType faceCount = faces->GetNumberOfTuples();
    auto it = vtk::TakeSmartPointer(shape->GetPolys()->NewIterator());
    vtkIdType polygon = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++polygon) {
        // With no verts and 2 lines, polygon 0 is cell 2. Reading the face array at `polygon`
        // would then return a line's entry.
        const vtkIdType cellId = firstPoly + polygon;
        // A polygon past the end of the array counts as face 0, so hiding face 0 hides it too.
        const int face = cellId < faceCount ? int(faces->GetComponent(cellId, 0)) : 0;
        if (hidden.contains(face))
            continue;
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        const vtkIdType newId = kept->InsertNextCell(count, ids);
        // The result has no verts or lines, so a polygon's index in `kept` is also its cell id
        // there.
        keptCells->CopyData(sourceCells, cellId, newId);
    }
    filtered->SetPolys(kept);
    return filtered;
}

namespace {

// One polygon's use of a side. The lower point id is implied by the row the entry is stored in, so
// just the higher one is kept.
struct Side {
    vtkIdType high;
    vtkIdType polygon;
};

}  // namespace

// Merges coincident points so that neighbouring polygons share point ids, then passes over the
// polygons twice: first to compute normals and count sides per lower vertex, then to file the
// sides into rows. Equal sides within a row are finally grouped, and each group yields one line or
// none. Without polygons the result is empty poly data, not null.
vtkSmartPointer<vtkPolyData> bodyEdgeLines(vtkPolyData* shape)
{
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    if (!shape || shape->GetNumberOfPolys() == 0)
        return lines;

    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(shape);
    clean->PointMergingOn();
    // The tolerance is a fraction of the bounding box's diagonal: a diagonal of 10 merges points
    // within 1e-8. Unmerged corners would leave each side with a single use, and every
    // tessellation side would be drawn.
    clean->SetTolerance(1e-9);
    // The octree adapts to where the points are: the default grid of uniform bins fills a few
    // bins with most of the points when a body is large around small detail (an enclosure
    // around a vehicle), and merging then costs about the square of the points.
    vtkNew<vtkIncrementalOctreePointLocator> locator;
    clean->SetLocator(locator);
    clean->Update();
    vtkPolyData* merged = clean->GetOutput();
    vtkPoints* points = merged->GetPoints();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    // The lines refer to merged point ids, so the output must carry the merged points, not the
    // shape's.
    lines->SetPoints(points);
    if (pointCount == 0 || merged->GetNumberOfPolys() == 0)
        return lines;

    vtkDataArray* faceArray = merged->GetCellData()->GetArray(kFaceIndexArray);
    // Counted on the merged data, because cleaning can turn a collapsed polygon into a line or
    // vertex, which shifts the polygons' cell ids.
    const vtkIdType firstPoly = merged->GetNumberOfVerts() + merged->GetNumberOfLines();
    const vtkIdType faceCount = faceArray ? faceArray->GetNumberOfTuples() : 0;
    vtkCellArray* polys = merged->GetPolys();
    const vtkIdType polyCount = polys->GetNumberOfCells();

    // Face and unit normal of every polygon; a degenerate one takes no part.
    std::vector<int> polygonFace(std::size_t(polyCount), 0);
    std::vector<std::array<double, 3>> polygonNormal(static_cast<std::size_t>(polyCount));
    std::vector<char> usable(std::size_t(polyCount), 0);
    // Sides are listed under their lower vertex (a compressed row per vertex) in polygon order,
    // so the first polygon of every side comes first in its row.
    std::vector<vtkIdType> rowStart(std::size_t(pointCount) + 1, 0);
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    vtkIdType polygon = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++polygon) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        if (count <= 2)
            continue;
        // The first three corners give the normal for the whole polygon, and their order decides
        // which way it points.
        double p0[3], p1[3], p2[3];
        points->GetPoint(ids[0], p0);
        points->GetPoint(ids[1], p1);
        points->GetPoint(ids[2], p2);
        const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negation so that a NaN length is rejected as well as zero.
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        const auto index = std::size_t(polygon);
        usable[index] = 1;
        polygonNormal[index] = {n[0] / length, n[1] / length, n[2] / length};
        const vtkIdType cellId = firstPoly + polygon;
        polygonFace[index] = cellId < faceCount ? int(faceArray->GetComponent(cellId, 0)) : 0;
        for (vtkIdType k = 0; k < count; ++k) {
            const vtkIdType s = ids[k];
            const vtkIdType e = ids[(k + 1) % count];
            // Counts go one slot ahead, so that the running sum below turns them into row starts:
            // counts 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
            ++rowStart[std::size_t(std::min(s, e)) + 1];
        }
    }
    for (std::size_t v = 0; v < std::size_t(pointCount); ++v)
        rowStart[v + 1] += rowStart[v];
    std::vector<Side> sides(std::size_t(rowStart.back()));
    // The next free slot of each row. It is a copy because rowStart must still mark the row bounds
    // afterwards.
    std::vector<vtkIdType> fill(rowStart.begin(), rowStart.end() - 1);
    polygon = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++polygon) {
        // This pass must skip exactly the polygons the counting pass skipped, or entries would
        // spill into the next row.
        if (!usable[std::size_t(polygon)])
            continue;
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        for (vtkIdType k = 0; k < count; ++k) {
            const vtkIdType s = ids[k];
            const vtkIdType e = ids[(k + 1) % count];
            const vtkIdType low = std::min(s, e);
            sides[std::size_t(fill[std::size_t(low)]++)] = {std::max(s, e), polygon};
        }
    }

    const double creaseCosine = std::cos(30.0 * 3.14159265358979323846 / 180.0);
    vtkNew<vtkCellArray> edgeCells;
    std::vector<char> done;
    for (vtkIdType low = 0; low < pointCount; ++low) {
        const vtkIdType begin = rowStart[std::size_t(low)];
        const vtkIdType end = rowStart[std::size_t(low) + 1];
        // One flag per entry of this row, set once its side has been handled, so a side shared by
        // several polygons is decided once.
        done.assign(std::size_t(end - begin), 0);
        for (vtkIdType i = begin; i < end; ++i) {
            if (done[std::size_t(i - begin)])
                continue;
            const Side& first = sides[std::size_t(i)];
            const auto firstIndex = std::size_t(first.polygon);
            int uses = 0;
            bool marked = false;
            // Starting at i is enough: an earlier entry with the same higher end would have marked
            // this one done.
            for (vtkIdType j = i; j < end; ++j) {
                const Side& other = sides[std::size_t(j)];
                if (other.high != first.high)
                    continue;
                done[std::size_t(j - begin)] = 1;
                ++uses;
                if (j == i)
                    continue;
                const auto otherIndex = std::size_t(other.polygon);
                const auto& n1 = polygonNormal[firstIndex];
                const auto& n2 = polygonNormal[otherIndex];
                // The cosine falls as the angle grows: normals 45 degrees apart give 0.707, below
                // 0.866, and mark a crease. Normals follow corner order, so coplanar polygons
                // wound in opposite ways give -1 and are marked too.
                if (polygonFace[otherIndex] != polygonFace[firstIndex] ||
                    n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] < creaseCosine)
                    marked = true;
            }
            // For a cube of 12 triangles, the 6 face diagonals have two uses, one face and a
            // cosine of 1, so 12 of the 18 sides remain.
            if (uses != 2 || marked) {
                const vtkIdType ends[2] = {low, first.high};
                edgeCells->InsertNextCell(2, ends);
            }
        }
    }
    lines->SetLines(edgeCells);
    return lines;
}

}  // namespace vrix::geoview
