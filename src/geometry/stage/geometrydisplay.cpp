#include "geometry/stage/geometrydisplay.h"

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/window/shapepolydata.h"
#include "platform/parts.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vrix::geostage {

namespace {

using geometry::LargeList;

// The working lists below are a few MiB each for a large body. They are made on a thread of
// their own, whose heap memory is handed back between bodies, so they are kept in large pages
// whose blocks are reused rather than faulted in page by page for every body.

// The triangles around every point, each list in ascending triangle order.
struct PointTriangles {
    LargeList<std::size_t> start;
    LargeList<std::size_t> triangles;

    const std::size_t* begin(std::size_t point) const { return triangles.data() + start[point]; }
    const std::size_t* end(std::size_t point) const
    {
        return triangles.data() + start[point + 1];
    }
};

int cornerOf(const geometry::Triangle& triangle, std::uint64_t point)
{
    return triangle[0] == point ? 0 : triangle[1] == point ? 1 : 2;
}

// The two other corners of a triangle seen from its corner `spot`, in the order the normals
// filter walks round a point.
std::array<std::uint64_t, 2> fanSides(const geometry::Triangle& triangle, int spot)
{
    return {triangle[spot == 2 ? 1 : spot + 1], triangle[spot == 0 ? 2 : 0]};
}

constexpr std::size_t kNoTriangle = ~std::size_t(0);

// The parts the work on a body's points is split into, for the threads free to take them: a
// large body's triangles take as long to make as its edge polylines and face-key digest, made
// meanwhile.
std::size_t partsFor(std::size_t points)
{
    constexpr std::size_t kPointsPerPart = 2048;
    constexpr std::size_t kMostParts = 4;
    return std::clamp<std::size_t>(points / kPointsPerPart, 1, kMostParts);
}

// The triangles around every point, gathered by triangle ranges at once: each part counts its
// corners at every point, then writes its triangles from where the earlier parts' end there, so
// that every list stays in ascending order. False when a triangle names a point the mesh lacks.
bool gatherTrianglesAround(const geometry::SolidMesh& mesh, PointTriangles& around)
{
    const std::size_t points = mesh.vertices.size();
    const std::size_t triangles = mesh.triangles.size();
    const std::size_t parts = partsFor(points);
    std::vector<LargeList<std::size_t>> fill(parts);
    std::vector<char> indexed(parts, 1);
    platform::runInParts(parts, [&](std::size_t part) {
        LargeList<std::size_t>& corners = fill[part];
        corners.assign(points, 0);
        const auto [first, last] = platform::partRange(triangles, parts, part);
        for (std::size_t t = first; t < last; ++t)
            for (std::uint64_t p : mesh.triangles[t]) {
                if (p >= points) {
                    indexed[part] = 0;
                    return;
                }
                ++corners[p];
            }
    });
    if (std::find(indexed.begin(), indexed.end(), 0) != indexed.end())
        return false;
    geometry::placeFiledCounts(fill, around.start, points);
    around.triangles.resize(3 * triangles);
    platform::runInParts(parts, [&](std::size_t part) {
        LargeList<std::size_t>& next = fill[part];
        const auto [first, last] = platform::partRange(triangles, parts, part);
        for (std::size_t t = first; t < last; ++t)
            for (std::uint64_t p : mesh.triangles[t])
                around.triangles[next[p]++] = t;
    });
    return true;
}

// The triangle across each side (side k runs from corner k to corner k + 1), or kNoTriangle on
// an open side. False when some side is shared by more than one other triangle or by one that
// runs it the same way, or a triangle repeats a point: only without these does the normals
// filter's consistency pass leave every triangle as it is.
bool consistentlyOriented(const geometry::SolidMesh& mesh, const PointTriangles& around,
                          LargeList<std::size_t>& across)
{
    for (const geometry::Triangle& tri : mesh.triangles)
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            return false;
    across.assign(3 * mesh.triangles.size(), kNoTriangle);
    // Point by point, the sides that leave it: another triangle round the point meets the side
    // to `to` when `to` is one of its two other corners, the corner before the point when it
    // runs the side the other way. Those corners are gathered once for all the point's sides.
    // A point writes only the sides that leave it, so the points are taken in parts at once.
    struct Fan {
        std::size_t triangle;
        int corner;
        std::uint64_t next, previous;
    };
    const std::size_t points = around.start.size() - 1;
    const std::size_t parts = partsFor(points);
    std::vector<char> consistent(parts, 1);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [first, last] = platform::partRange(points, parts, part);
        std::vector<Fan> fan;
        for (std::size_t p = first; p < last; ++p) {
            fan.clear();
            for (const std::size_t* s = around.begin(p); s != around.end(p); ++s) {
                const geometry::Triangle& tri = mesh.triangles[*s];
                const int corner = cornerOf(tri, p);
                fan.push_back({*s, corner, tri[(corner + 1) % 3], tri[(corner + 2) % 3]});
            }
            for (const Fan& side : fan) {
                std::size_t& found = across[3 * side.triangle + std::size_t(side.corner)];
                for (const Fan& other : fan) {
                    if (other.triangle == side.triangle)
                        continue;
                    if (other.next == side.next) {
                        consistent[part] = 0;
                        return;
                    }
                    if (other.previous == side.next) {
                        if (found != kNoTriangle) {
                            consistent[part] = 0;
                            return;
                        }
                        found = other.triangle;
                    }
                }
            }
        }
    });
    return std::find(consistent.begin(), consistent.end(), 0) == consistent.end();
}

// The triangle across the side of `triangle` that joins points a and b.
std::size_t acrossSide(const geometry::SolidMesh& mesh, const LargeList<std::size_t>& across,
                       std::size_t triangle, std::uint64_t a, std::uint64_t b)
{
    const geometry::Triangle& tri = mesh.triangles[triangle];
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t from = tri[k];
        const std::uint64_t to = tri[(k + 1) % 3];
        if ((from == a && to == b) || (from == b && to == a))
            return across[3 * triangle + k];
    }
    return kNoTriangle;
}

// What vtkPolyDataNormals gives with its default settings (30 degree feature angle, splitting,
// consistent ordering) for triangles already consistently oriented, array for array: each
// point is split into one copy per fan of its triangles not parted by a sharp side (copies
// numbered after all earlier points' copies), and each copy's normal is the normalised sum of
// its triangles' unit normals. On a large body this is several times faster than the filter,
// whose ordering pass and general cell access are the larger part of its cost.
vtkSmartPointer<vtkPolyData> splitNormalsPolyData(const geometry::SolidMesh& mesh,
                                                  const PointTriangles& around,
                                                  const LargeList<std::size_t>& across)
{
    const std::size_t pointCount = mesh.vertices.size();
    const std::size_t triangleCount = mesh.triangles.size();

    // Unit triangle normals, kept in single precision as the filter keeps them. The filter's
    // polygon normal of a triangle is the triangle normal of its three points, which the
    // filter's input holds as the mesh's doubles.
    // The cells' point ids are written straight into the array the view is given, alongside.
    LargeList<float> triangleNormals(3 * triangleCount);
    vtkNew<vtkIdTypeArray> ids;
    ids->SetNumberOfValues(vtkIdType(3 * triangleCount));
    vtkIdType* connectivity = ids->GetPointer(0);
    const std::size_t parts = partsFor(pointCount);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [first, last] = platform::partRange(triangleCount, parts, part);
        for (std::size_t t = first; t < last; ++t) {
            for (int k = 0; k < 3; ++k)
                connectivity[3 * t + k] = vtkIdType(mesh.triangles[t][k]);
            double corners[3][3];
            for (int k = 0; k < 3; ++k) {
                const geometry::Point3& at = mesh.vertices[mesh.triangles[t][k]];
                corners[k][0] = at.x;
                corners[k][1] = at.y;
                corners[k][2] = at.z;
            }
            double n[3];
            vtkTriangle::ComputeNormal(corners[0], corners[1], corners[2], n);
            for (int i = 0; i < 3; ++i)
                triangleNormals[3 * t + i] = float(n[i]);
        }
    });
    const auto smooth = [&](std::size_t a, std::size_t b, double cosAngle) {
        const float* u = &triangleNormals[3 * a];
        const float* v = &triangleNormals[3 * b];
        return double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2] > cosAngle;
    };

    const double cosAngle = std::cos(vtkMath::RadiansFromDegrees(30.0));

    // Each part of the points numbers its copies from 0 and notes the corners it gave them;
    // the parts' numbers are then moved on past the points and all earlier parts' copies.
    struct PartCopies {
        std::vector<vtkIdType> of;
        std::vector<std::size_t> corners;
    };
    std::vector<PartCopies> copies(parts);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [firstPoint, lastPoint] = platform::partRange(pointCount, parts, part);
        PartCopies& made = copies[part];
        // Only the entries of the triangles round the point in hand are read or written, each
        // set before it is read: the array is left unfilled, so a part touches only its pages.
        const std::unique_ptr<int[]> region(new int[triangleCount]);
        for (std::size_t p = firstPoint; p < lastPoint; ++p) {
            const std::size_t* first = around.begin(p);
            const std::size_t* last = around.end(p);
            if (last - first <= 1)
                continue;
            for (const std::size_t* c = first; c != last; ++c)
                region[*c] = -1;
            // Walk both ways round the point from each unlabelled triangle, across smooth
            // sides.
            int regions = 0;
            for (const std::size_t* seed = first; seed != last; ++seed) {
                if (region[*seed] >= 0)
                    continue;
                region[*seed] = regions;
                const geometry::Triangle& tri = mesh.triangles[*seed];
                for (std::uint64_t side : fanSides(tri, cornerOf(tri, p))) {
                    std::size_t cell = *seed;
                    std::uint64_t nei = side;
                    for (;;) {
                        const std::size_t next = acrossSide(mesh, across, cell, p, nei);
                        if (next == kNoTriangle || region[next] >= 0 ||
                            !smooth(cell, next, cosAngle))
                            break;
                        region[next] = regions;
                        cell = next;
                        const geometry::Triangle& at = mesh.triangles[cell];
                        const auto [a, b] = fanSides(at, cornerOf(at, p));
                        nei = a != nei ? a : b;
                    }
                }
                ++regions;
            }
            if (regions <= 1)
                continue;
            const vtkIdType firstCopy = vtkIdType(made.of.size());
            made.of.resize(made.of.size() + std::size_t(regions - 1), vtkIdType(p));
            for (const std::size_t* c = first; c != last; ++c)
                if (region[*c] > 0) {
                    const std::size_t corner = 3 * *c + cornerOf(mesh.triangles[*c], p);
                    connectivity[corner] = firstCopy + region[*c] - 1;
                    made.corners.push_back(corner);
                }
        }
    });
    LargeList<vtkIdType> original(pointCount);
    for (std::size_t p = 0; p < pointCount; ++p)
        original[p] = vtkIdType(p);
    for (const PartCopies& made : copies) {
        const vtkIdType firstCopy = vtkIdType(original.size());
        for (std::size_t corner : made.corners)
            connectivity[corner] += firstCopy;
        original.insert(original.end(), made.of.begin(), made.of.end());
    }

    const vtkIdType outCount = vtkIdType(original.size());
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(outCount);
    double* xyz = vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [first, last] = platform::partRange(std::size_t(outCount), parts, part);
        for (std::size_t i = first; i < last; ++i) {
            const geometry::Point3& at = mesh.vertices[std::size_t(original[i])];
            xyz[3 * i] = at.x;
            xyz[3 * i + 1] = at.y;
            xyz[3 * i + 2] = at.z;
        }
    });

    vtkNew<vtkFloatArray> normals;
    normals->SetNumberOfComponents(3);
    normals->SetName("Normals");
    normals->SetNumberOfTuples(outCount);
    // Summed in single precision in triangle order, the length from the single-precision sum of
    // squares: the filter's own arithmetic, so that the result is the same to the last bit.
    // Every copy is of one point, whose triangles are listed in ascending order: summed point
    // by point, each copy still takes its triangles in triangle order, and the points are
    // taken in parts at once.
    float* sum = normals->GetPointer(0);
    std::fill(sum, sum + 3 * outCount, 0.0F);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [firstPoint, lastPoint] = platform::partRange(pointCount, parts, part);
        for (std::size_t p = firstPoint; p < lastPoint; ++p)
            for (const std::size_t* t = around.begin(p); t != around.end(p); ++t) {
                const std::size_t corner = 3 * *t + cornerOf(mesh.triangles[*t], p);
                float* n = sum + 3 * connectivity[corner];
                for (int i = 0; i < 3; ++i)
                    n[i] += triangleNormals[3 * *t + i];
            }
    });
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [first, last] = platform::partRange(std::size_t(outCount), parts, part);
        for (std::size_t i = first; i < last; ++i) {
            float* n = sum + 3 * i;
            const float squares = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            const double length = std::sqrt(double(squares));
            if (length != 0.0)
                for (int k = 0; k < 3; ++k)
                    n[k] = float(double(n[k]) / length);
        }
    });

    vtkNew<vtkIdTypeArray> offsets;
    offsets->SetNumberOfValues(vtkIdType(triangleCount + 1));
    vtkIdType* offset = offsets->GetPointer(0);
    platform::runInParts(parts, [&](std::size_t part) {
        const auto [first, last] = platform::partRange(triangleCount + 1, parts, part);
        for (std::size_t t = first; t < last; ++t)
            offset[t] = vtkIdType(3 * t);
    });
    vtkNew<vtkCellArray> polys;
    polys->SetData(offsets, ids);

    auto shown = vtkSmartPointer<vtkPolyData>::New();
    shown->SetPoints(points);
    shown->SetPolys(polys);
    shown->GetCellData()->AddArray(geoview::faceIndexArray(mesh));
    shown->GetPointData()->SetNormals(normals);
    return shown;
}

}  // namespace

double cadDisplayDeflection(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box, true);
    const double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
    return std::max(2e-4 * diagonal, 1e-7);
}

bool cadDisplayMesh(const TopoDS_Shape& shape, geometry::SolidMesh& out)
{
    if (shape.IsNull() || (shape.ShapeType() != TopAbs_FACE && shape.ShapeType() != TopAbs_SOLID))
        return false;
    BRepMesh_IncrementalMesh mesher(shape, cadDisplayDeflection(shape), false, 0.25, false);
    if (!mesher.IsDone())
        return false;

    geometry::SolidMesh mesh;
    std::int32_t faceIndex = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++faceIndex) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        if (triangulation.IsNull() || triangulation->NbTriangles() == 0)
            return false;
        const gp_Trsf& transform = location.Transformation();
        const std::uint64_t base = mesh.vertices.size();
        for (Standard_Integer i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(transform);
            mesh.vertices.push_back({p.X(), p.Y(), p.Z()});
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (Standard_Integer i = 1; i <= triangulation->NbTriangles(); ++i) {
            Standard_Integer a = 0, b = 0, c = 0;
            triangulation->Triangle(i).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            mesh.triangles.push_back({base + std::uint64_t(a - 1), base + std::uint64_t(b - 1),
                                      base + std::uint64_t(c - 1)});
            mesh.face_index.push_back(faceIndex);
        }
    }
    out = std::move(mesh);
    return true;
}

geometry::SolidMesh surfaceDisplayMesh(const geometry::Surface& surface, double deflection)
{
    geometry::SurfaceMesh triangles = geometry::tessellateSurface(surface, deflection);
    geometry::SolidMesh mesh;
    mesh.vertices = std::move(triangles.vertices);
    mesh.triangles = std::move(triangles.triangles);
    mesh.face_index.assign(mesh.triangles.size(), 0);
    return mesh;
}

vtkSmartPointer<vtkPolyData> displayPolyData(const geometry::SolidMesh& mesh)
{
    // The triangles as poly data are only the filter's input: the split below reads the mesh
    // and takes just the face numbers, which spares a large body's copy of points and cells.
    PointTriangles around;
    if (!mesh.triangles.empty() && gatherTrianglesAround(mesh, around)) {
        LargeList<std::size_t> across;
        if (consistentlyOriented(mesh, around, across))
            return splitNormalsPolyData(mesh, around, across);
    }
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(geoview::solidMeshPolyData(mesh));
    normals->ConsistencyOn();
    normals->Update();
    // Detached from the filter, so the view holds only the data.
    auto shown = vtkSmartPointer<vtkPolyData>::New();
    shown->ShallowCopy(normals->GetOutput());
    return shown;
}

vtkSmartPointer<vtkPolyData> solidDisplayPolyData(const geometry::Solid& solid)
{
    const geometry::SolidMesh mesh = geometry::tessellateSolid(solid, kSolidDisplaySegments);
    return mesh.triangles.empty() ? nullptr : displayPolyData(mesh);
}

}  // namespace vrix::geostage
