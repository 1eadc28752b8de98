#include "post/compute/foammesh.h"

#include "post/compute/foamfile.h"
#include "post/compute/parallelchunks.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

const char* const kMeshFiles[] = {"points", "faces", "owner", "neighbour", "boundary"};
constexpr std::int64_t kCellsPerRange = 1 << 14;

bool readLabels(const QString& path, std::vector<std::int32_t>* out)
{
    foamfile::File file;
    if (!file.open(path))
        return false;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    if (!cursor.listStart(&count, &uniform))
        return false;
    out->resize(std::size_t(count));
    return cursor.labels(count, uniform, out->data());
}

bool readFaces(const QString& path, std::vector<std::int32_t>* offsets,
               std::vector<std::int32_t>* points)
{
    foamfile::File file;
    if (!file.open(path))
        return false;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    if (!cursor.listStart(&count, &uniform) || uniform)
        return false;
    if (file.foamClass() == "faceList")
        return cursor.faceList(count, offsets, points);
    if (file.foamClass() != "faceCompactList" || count < 1)
        return false;
    offsets->resize(std::size_t(count));
    if (!cursor.labels(count, false, offsets->data()))
        return false;
    std::int64_t size;
    if (!cursor.listStart(&size, &uniform) || uniform)
        return false;
    points->resize(std::size_t(size));
    if (!cursor.labels(size, false, points->data()) || offsets->front() != 0 ||
        offsets->back() != size)
        return false;
    for (std::size_t i = 1; i < offsets->size(); ++i)
        if ((*offsets)[i] < (*offsets)[i - 1])
            return false;
    return true;
}

vtkSmartPointer<vtkPoints> readPoints(const QString& path)
{
    foamfile::File file;
    if (!file.open(path))
        return nullptr;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    if (!cursor.listStart(&count, &uniform))
        return nullptr;
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(count);
    if (!cursor.scalars(count, 3, uniform, coordinates->GetPointer(0)))
        return nullptr;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    return points;
}

bool readBoundary(const QString& path, std::vector<FoamPatch>* patches)
{
    foamfile::File file;
    if (!file.open(path))
        return false;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    if (!cursor.listStart(&count, &uniform) || uniform)
        return false;
    for (std::int64_t i = 0; i < count; ++i) {
        FoamPatch patch;
        const std::string_view name = cursor.word();
        if (name.empty() || !cursor.take('{'))
            return false;
        patch.name = QByteArray(name.data(), qsizetype(name.size()));
        bool hasSize = false;
        bool hasStart = false;
        while (!cursor.take('}')) {
            const std::string_view key = cursor.word();
            if (key == "type") {
                const std::string_view type = cursor.word();
                // A decomposed case's processor patches are not in a result this reader takes.
                if (type == "processor" || type == "processorCyclic")
                    return false;
                patch.carriesPointValues = type == "wall" || type == "patch";
                if (!cursor.take(';'))
                    return false;
            } else if (key == "nFaces" || key == "startFace") {
                std::int64_t value;
                if (!cursor.label(&value) || value < 0 || !cursor.take(';'))
                    return false;
                (key == "nFaces" ? patch.size : patch.start) = value;
                (key == "nFaces" ? hasSize : hasStart) = true;
            } else if (key.empty() || !cursor.skipValue()) {
                return false;
            }
        }
        if (!hasSize || !hasStart)
            return false;
        patches->push_back(std::move(patch));
    }
    return cursor.take(')');
}

// Builds the cells as VTK's reader does: a cell's faces in face order, its first face (the
// triangle of a prism, the quadrangle of a pyramid) as the base, turned to VTK's sense of the
// shape, and the points across the edges from the base; a cell that is none of the four shapes
// is a polyhedron of its faces, each facing out of the cell.
class CellBuilder {
public:
    CellBuilder(const FoamResultReader::Mesh& mesh, const std::vector<std::int32_t>& offsets,
                const std::vector<std::int32_t>& faces)
        : mesh_(mesh), offsets_(offsets), faces_(faces)
    {
    }

    // The cell's type, its points in `points` and, for a polyhedron, its face stream.
    unsigned char build(std::int64_t cell, std::vector<vtkIdType>* points,
                        std::vector<vtkIdType>* stream) const
    {
        points->clear();
        stream->clear();
        const std::int32_t* faces = faces_.data() + offsets_[std::size_t(cell)];
        const int count = offsets_[std::size_t(cell) + 1] - offsets_[std::size_t(cell)];
        int triangles = 0;
        int quads = 0;
        for (int i = 0; i < count; ++i) {
            const int n = size(faces[i]);
            triangles += n == 3;
            quads += n == 4;
        }
        if (count == 6 && quads == 6 && prismatic(cell, faces, count, faces[0], 4, true, points))
            return VTK_HEXAHEDRON;
        if (count == 5 && triangles == 2 && quads == 3) {
            const std::int32_t* base = std::find_if(
                faces, faces + count, [&](std::int32_t f) { return size(f) == 3; });
            if (prismatic(cell, faces, count, *base, 3, false, points))
                return VTK_WEDGE;
        }
        if (count == 5 && triangles == 4 && quads == 1) {
            const std::int32_t* base = std::find_if(
                faces, faces + count, [&](std::int32_t f) { return size(f) == 4; });
            if (withApex(cell, faces, count, *base, points))
                return VTK_PYRAMID;
        }
        if (count == 4 && triangles == 4 && withApex(cell, faces, count, faces[0], points))
            return VTK_TETRA;
        polyhedron(cell, faces, count, points, stream);
        return VTK_POLYHEDRON;
    }

private:
    int size(std::int32_t face) const
    {
        return mesh_.faceOffsets[std::size_t(face) + 1] - mesh_.faceOffsets[std::size_t(face)];
    }
    const std::int32_t* pointsOf(std::int32_t face) const
    {
        return mesh_.facePoints.data() + mesh_.faceOffsets[std::size_t(face)];
    }

    // The base face's points, the first kept and the others reversed when `reverseOwned`
    // equals whether the cell owns the face (faces point out of their owner).
    void base(std::int64_t cell, std::int32_t face, int n, bool reverseOwned,
              std::vector<vtkIdType>* points) const
    {
        const std::int32_t* p = pointsOf(face);
        const bool owned = mesh_.owner[std::size_t(face)] == cell;
        points->push_back(p[0]);
        for (int i = 1; i < n; ++i)
            points->push_back(owned == reverseOwned ? p[n - i] : p[i]);
    }

    // Hexahedron (n = 4) or prism (n = 3): the base, then for each base point the point the
    // side faces join it to.
    bool prismatic(std::int64_t cell, const std::int32_t* faces, int count, std::int32_t baseFace,
                   int n, bool reverseOwned, std::vector<vtkIdType>* points) const
    {
        base(cell, baseFace, n, reverseOwned, points);
        auto inBase = [&](vtkIdType p) {
            return std::find(points->begin(), points->begin() + n, p) != points->begin() + n;
        };
        for (int b = 0; b < n; ++b) {
            const vtkIdType point = (*points)[std::size_t(b)];
            vtkIdType across = -1;
            for (int i = 0; i < count && across < 0; ++i) {
                if (faces[i] == baseFace)
                    continue;
                const std::int32_t* p = pointsOf(faces[i]);
                const int m = size(faces[i]);
                for (int k = 0; k < m; ++k) {
                    if (p[k] != point)
                        continue;
                    const vtkIdType before = p[(k + m - 1) % m];
                    const vtkIdType after = p[(k + 1) % m];
                    if (inBase(before) != inBase(after))
                        across = inBase(before) ? after : before;
                    break;
                }
            }
            if (across < 0 || std::find(points->begin(), points->end(), across) != points->end())
                return false;
            points->push_back(across);
        }
        return true;
    }

    // Tetrahedron or pyramid: the base, then the one point off it.
    bool withApex(std::int64_t cell, const std::int32_t* faces, int count, std::int32_t baseFace,
                  std::vector<vtkIdType>* points) const
    {
        const int n = size(baseFace);
        base(cell, baseFace, n, true, points);
        vtkIdType apex = -1;
        for (int i = 0; i < count; ++i) {
            const std::int32_t* p = pointsOf(faces[i]);
            for (int k = 0; k < size(faces[i]); ++k) {
                if (std::find(points->begin(), points->begin() + n, p[k]) != points->begin() + n)
                    continue;
                if (apex >= 0 && apex != p[k])
                    return false;
                apex = p[k];
            }
        }
        if (apex < 0)
            return false;
        points->push_back(apex);
        return true;
    }

    void polyhedron(std::int64_t cell, const std::int32_t* faces, int count,
                    std::vector<vtkIdType>* points, std::vector<vtkIdType>* stream) const
    {
        stream->push_back(count);
        for (int i = 0; i < count; ++i) {
            const std::int32_t* p = pointsOf(faces[i]);
            const int m = size(faces[i]);
            const bool owned = mesh_.owner[std::size_t(faces[i])] == cell;
            stream->push_back(m);
            for (int k = 0; k < m; ++k) {
                stream->push_back(owned ? p[k] : p[k == 0 ? 0 : m - k]);
                if (std::find(points->begin(), points->end(), p[k]) == points->end())
                    points->push_back(p[k]);
            }
        }
    }

    const FoamResultReader::Mesh& mesh_;
    const std::vector<std::int32_t>& offsets_;
    const std::vector<std::int32_t>& faces_;
};

// The faces of each cell in face order.
void cellFaces(const FoamResultReader::Mesh& mesh, const std::vector<std::int32_t>& neighbour,
               std::vector<std::int32_t>* offsets, std::vector<std::int32_t>* faces)
{
    offsets->assign(std::size_t(mesh.cells) + 1, 0);
    for (std::int32_t cell : mesh.owner)
        ++(*offsets)[std::size_t(cell) + 1];
    for (std::int32_t cell : neighbour)
        ++(*offsets)[std::size_t(cell) + 1];
    for (std::size_t i = 1; i < offsets->size(); ++i)
        (*offsets)[i] += (*offsets)[i - 1];
    faces->resize(std::size_t(offsets->back()));
    std::vector<std::int32_t> next(offsets->begin(), offsets->end() - 1);
    for (std::size_t f = 0; f < mesh.owner.size(); ++f) {
        (*faces)[std::size_t(next[std::size_t(mesh.owner[f])]++)] = std::int32_t(f);
        if (f < neighbour.size())
            (*faces)[std::size_t(next[std::size_t(neighbour[f])]++)] = std::int32_t(f);
    }
}

bool buildCells(FoamResultReader::Mesh& mesh, vtkPoints* points,
                const std::vector<std::int32_t>& neighbour)
{
    std::vector<std::int32_t> offsets;
    std::vector<std::int32_t> faces;
    cellFaces(mesh, neighbour, &offsets, &faces);
    const CellBuilder builder(mesh, offsets, faces);

    auto types = vtkSmartPointer<vtkUnsignedCharArray>::New();
    types->SetNumberOfValues(mesh.cells);
    // Sizes first (points, and the face stream of polyhedra), then the cells in place.
    std::vector<vtkIdType> pointStarts(std::size_t(mesh.cells) + 1, 0);
    std::vector<vtkIdType> streamStarts(std::size_t(mesh.cells) + 1, 0);
    forEachRange(mesh.cells, kCellsPerRange, [&](std::int64_t begin, std::int64_t end) {
        std::vector<vtkIdType> cellPoints;
        std::vector<vtkIdType> stream;
        for (std::int64_t c = begin; c < end; ++c) {
            types->SetValue(c, builder.build(c, &cellPoints, &stream));
            pointStarts[std::size_t(c) + 1] = vtkIdType(cellPoints.size());
            streamStarts[std::size_t(c) + 1] = vtkIdType(stream.size());
        }
    });
    for (std::size_t c = 1; c < pointStarts.size(); ++c) {
        pointStarts[c] += pointStarts[c - 1];
        streamStarts[c] += streamStarts[c - 1];
    }
    auto offsetArray = vtkSmartPointer<vtkIdTypeArray>::New();
    offsetArray->SetNumberOfValues(mesh.cells + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(pointStarts.back());
    const bool polyhedra = streamStarts.back() > 0;
    vtkSmartPointer<vtkIdTypeArray> faceLocations;
    vtkSmartPointer<vtkIdTypeArray> faceStream;
    if (polyhedra) {
        faceLocations = vtkSmartPointer<vtkIdTypeArray>::New();
        faceLocations->SetNumberOfValues(mesh.cells);
        faceStream = vtkSmartPointer<vtkIdTypeArray>::New();
        faceStream->SetNumberOfValues(streamStarts.back());
    }
    forEachRange(mesh.cells, kCellsPerRange, [&](std::int64_t begin, std::int64_t end) {
        std::vector<vtkIdType> cellPoints;
        std::vector<vtkIdType> stream;
        for (std::int64_t c = begin; c < end; ++c) {
            builder.build(c, &cellPoints, &stream);
            const vtkIdType at = pointStarts[std::size_t(c)];
            offsetArray->SetValue(c, at);
            std::copy(cellPoints.begin(), cellPoints.end(), connectivity->GetPointer(at));
            if (polyhedra) {
                const vtkIdType streamAt = streamStarts[std::size_t(c)];
                faceLocations->SetValue(c, stream.empty() ? -1 : streamAt);
                std::copy(stream.begin(), stream.end(), faceStream->GetPointer(streamAt));
            }
        }
    });
    offsetArray->SetValue(mesh.cells, pointStarts.back());

    // Cells around each point, for averaging cell values onto the points.
    mesh.cellsOfPoint.assign(std::size_t(mesh.points), 0);
    const vtkIdType* ids = connectivity->GetPointer(0);
    for (vtkIdType i = 0; i < pointStarts.back(); ++i)
        ++mesh.cellsOfPoint[std::size_t(ids[i])];

    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsetArray, connectivity);
    mesh.grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    mesh.grid->SetPoints(points);
    if (polyhedra)
        mesh.grid->SetCells(types, cells, faceLocations, faceStream);
    else
        mesh.grid->SetCells(types, cells);
    return true;
}

void buildPatches(FoamResultReader::Mesh& mesh, vtkPoints* points)
{
    const float* xyz = static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
    mesh.boundaryFacesOfPoint.assign(std::size_t(mesh.points), 0);
    std::vector<std::int32_t> local(std::size_t(mesh.points), -1);
    for (FoamPatch& patch : mesh.patches) {
        auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
        offsets->SetNumberOfValues(patch.size + 1);
        auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        const std::size_t first = std::size_t(mesh.faceOffsets[std::size_t(patch.start)]);
        const std::size_t last =
            std::size_t(mesh.faceOffsets[std::size_t(patch.start + patch.size)]);
        connectivity->SetNumberOfValues(vtkIdType(last - first));
        for (std::int64_t f = 0; f < patch.size; ++f) {
            const std::size_t face = std::size_t(patch.start + f);
            offsets->SetValue(f, mesh.faceOffsets[face] - vtkIdType(first));
            for (std::int32_t k = mesh.faceOffsets[face]; k < mesh.faceOffsets[face + 1]; ++k) {
                const std::int32_t point = mesh.facePoints[std::size_t(k)];
                if (local[std::size_t(point)] < 0) {
                    local[std::size_t(point)] = std::int32_t(patch.meshPoints.size());
                    patch.meshPoints.push_back(point);
                    patch.facesOfPoint.push_back(0);
                }
                ++patch.facesOfPoint[std::size_t(local[std::size_t(point)])];
                if (patch.carriesPointValues)
                    ++mesh.boundaryFacesOfPoint[std::size_t(point)];
                connectivity->SetValue(vtkIdType(k) - vtkIdType(first), local[std::size_t(point)]);
            }
        }
        offsets->SetValue(patch.size, vtkIdType(last - first));
        auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
        coordinates->SetNumberOfComponents(3);
        coordinates->SetNumberOfTuples(vtkIdType(patch.meshPoints.size()));
        for (std::size_t i = 0; i < patch.meshPoints.size(); ++i) {
            std::copy_n(xyz + std::size_t(patch.meshPoints[i]) * 3, 3,
                        coordinates->GetPointer(vtkIdType(i) * 3));
            local[std::size_t(patch.meshPoints[i])] = -1;
        }
        auto surfacePoints = vtkSmartPointer<vtkPoints>::New();
        surfacePoints->SetData(coordinates);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(offsets, connectivity);
        patch.surface = vtkSmartPointer<vtkPolyData>::New();
        patch.surface->SetPoints(surfacePoints);
        patch.surface->SetPolys(polys);
    }
}

}  // namespace

QString foamMeshIdentity(const QString& polyMeshDir)
{
    QString identity = QDir(polyMeshDir).absolutePath();
    for (const char* name : kMeshFiles) {
        const QFileInfo info(QDir(polyMeshDir).filePath(QLatin1String(name)));
        identity += QStringLiteral("|%1:%2").arg(info.size()).arg(
            info.lastModified().toMSecsSinceEpoch());
    }
    return identity;
}

std::shared_ptr<FoamResultReader::Mesh> readFoamMesh(const QString& polyMeshDir)
{
    const QDir dir(polyMeshDir);
    auto mesh = std::make_shared<FoamResultReader::Mesh>();
    mesh->identity = foamMeshIdentity(polyMeshDir);
    std::vector<std::int32_t> neighbour;
    vtkSmartPointer<vtkPoints> points = readPoints(dir.filePath(QStringLiteral("points")));
    if (!points ||
        !readFaces(dir.filePath(QStringLiteral("faces")), &mesh->faceOffsets, &mesh->facePoints) ||
        !readLabels(dir.filePath(QStringLiteral("owner")), &mesh->owner) ||
        !readLabels(dir.filePath(QStringLiteral("neighbour")), &neighbour) ||
        !readBoundary(dir.filePath(QStringLiteral("boundary")), &mesh->patches))
        return nullptr;
    const std::int64_t faces = std::int64_t(mesh->faceOffsets.size()) - 1;
    mesh->points = points->GetNumberOfPoints();
    mesh->internalFaces = std::int64_t(neighbour.size());
    if (std::int64_t(mesh->owner.size()) != faces || mesh->internalFaces > faces || faces == 0)
        return nullptr;
    for (std::int32_t point : mesh->facePoints)
        if (point >= mesh->points)
            return nullptr;
    std::int32_t cells = 0;
    for (std::int32_t cell : mesh->owner)
        cells = std::max(cells, cell + 1);
    for (std::int32_t cell : neighbour)
        cells = std::max(cells, cell + 1);
    mesh->cells = cells;
    for (const FoamPatch& patch : mesh->patches)
        if (patch.start < mesh->internalFaces || patch.start + patch.size > faces)
            return nullptr;
    if (!buildCells(*mesh, points, neighbour))
        return nullptr;
    buildPatches(*mesh, points);
    return mesh;
}
