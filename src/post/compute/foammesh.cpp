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
#include <atomic>
#include <cstring>
#include <limits>

namespace {

const char* const kMeshFiles[] = {"points", "faces", "owner", "neighbour", "boundary"};
constexpr std::int64_t kCellsPerRange = 1 << 14;

// A list of labels read in place from a binary file held in memory (4-byte labels), or parsed
// into a list of its own: the polyMesh's large lists are only needed while the cells are built,
// and taking them where they lie spares copying (and first touching) a hundred megabytes.
class Labels {
public:
    Labels() = default;
    Labels(const Labels&) = delete;
    Labels& operator=(const Labels&) = delete;

    std::int32_t operator[](std::int64_t i) const
    {
        std::int32_t v;
        std::memcpy(&v, bytes_ + i * 4, 4);
        return v;
    }
    std::int64_t size() const { return size_; }

    // `count` labels of the list the cursor stands at the start of (its size already read).
    bool read(const foamfile::File& file, foamfile::Cursor& cursor, std::int64_t count,
              bool uniform)
    {
        size_ = count;
        if (file.binary() && file.labelBytes() == 4 && !uniform) {
            bytes_ = cursor.skipBytes(std::size_t(count) * 4);
            return bytes_ && cursor.take(')');
        }
        owned_.resize(std::size_t(count));
        bytes_ = reinterpret_cast<const char*>(owned_.data());
        return cursor.labels(count, uniform, owned_.data());
    }
    void take(std::vector<std::int32_t>&& labels)
    {
        owned_ = std::move(labels);
        bytes_ = reinterpret_cast<const char*>(owned_.data());
        size_ = std::int64_t(owned_.size());
    }

private:
    const char* bytes_ = nullptr;
    std::int64_t size_ = 0;
    std::vector<std::int32_t> owned_;
};

// The polyMesh's lists while the cells are built; the files stay open (and their lists in
// place) as long as this lives.
struct MeshLists {
    foamfile::File facesFile;
    foamfile::File ownerFile;
    foamfile::File neighbourFile;
    Labels faceOffsets;
    Labels facePoints;
    Labels owner;
    Labels neighbour;

    std::int64_t faces() const { return faceOffsets.size() - 1; }
    std::int32_t faceSize(std::int64_t f) const { return faceOffsets[f + 1] - faceOffsets[f]; }
};

bool readLabels(const QString& path, foamfile::File& file, Labels* out)
{
    if (!file.open(path))
        return false;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    return cursor.listStart(&count, &uniform) && out->read(file, cursor, count, uniform);
}

bool readFaces(const QString& path, MeshLists& lists)
{
    foamfile::File& file = lists.facesFile;
    if (!file.open(path))
        return false;
    foamfile::Cursor cursor(file, file.bodyStart());
    std::int64_t count;
    bool uniform;
    if (!cursor.listStart(&count, &uniform) || uniform)
        return false;
    if (file.foamClass() == "faceList") {
        std::vector<std::int32_t> offsets;
        std::vector<std::int32_t> points;
        if (!cursor.faceList(count, &offsets, &points))
            return false;
        lists.faceOffsets.take(std::move(offsets));
        lists.facePoints.take(std::move(points));
        return true;
    }
    if (file.foamClass() != "faceCompactList" || count < 1 ||
        !lists.faceOffsets.read(file, cursor, count, false))
        return false;
    std::int64_t size;
    if (!cursor.listStart(&size, &uniform) || uniform ||
        !lists.facePoints.read(file, cursor, size, false))
        return false;
    const Labels& offsets = lists.faceOffsets;
    if (offsets[0] != 0 || offsets[count - 1] != size)
        return false;
    for (std::int64_t i = 1; i < count; ++i)
        if (offsets[i] < offsets[i - 1])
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
    CellBuilder(const MeshLists& lists, const std::vector<std::int32_t>& offsets,
                const std::vector<std::int32_t>& faces)
        : lists_(lists), offsets_(offsets), faces_(faces)
    {
    }

    // The number of points the cell has if it is the shape its faces' sizes tell (a hexahedron's
    // 8, a prism's 6, a pyramid's 5, a tetrahedron's 4); 0 for other cells.
    int shapeSize(std::int64_t cell) const
    {
        switch (facesOf(cell).shape) {
        case VTK_HEXAHEDRON:
            return 8;
        case VTK_WEDGE:
            return 6;
        case VTK_PYRAMID:
            return 5;
        case VTK_TETRA:
            return 4;
        default:
            return 0;
        }
    }

    // The length of the face stream the cell has as a polyhedron.
    vtkIdType streamSize(std::int64_t cell) const
    {
        const CellFaces of = facesOf(cell);
        vtkIdType length = 1;
        for (int i = 0; i < of.count; ++i)
            length += 1 + size(of.faces[i]);
        return length;
    }

    // The cell's type, its points in `points` and, for a polyhedron, its face stream.
    unsigned char build(std::int64_t cell, std::vector<vtkIdType>* points,
                        std::vector<vtkIdType>* stream) const
    {
        points->clear();
        stream->clear();
        const auto [faces, count, shape] = facesOf(cell);
        auto first = [&](int n) {
            return *std::find_if(faces, faces + count, [&](std::int32_t f) { return size(f) == n; });
        };
        bool closed = false;
        switch (shape) {
        case VTK_HEXAHEDRON:
            closed = prismatic(cell, faces, count, faces[0], 4, true, points);
            break;
        case VTK_WEDGE:
            closed = prismatic(cell, faces, count, first(3), 3, false, points);
            break;
        case VTK_PYRAMID:
            closed = withApex(cell, faces, count, first(4), points);
            break;
        case VTK_TETRA:
            closed = withApex(cell, faces, count, faces[0], points);
            break;
        default:
            break;
        }
        if (closed)
            return shape;
        // What a shape that did not close left behind.
        points->clear();
        polyhedron(cell, faces, count, points, stream);
        return VTK_POLYHEDRON;
    }

private:
    int size(std::int32_t face) const { return lists_.faceSize(face); }

    // A cell's faces in face order, and the shape their sizes tell (VTK_POLYHEDRON for none of
    // the four).
    struct CellFaces {
        const std::int32_t* faces;
        int count;
        unsigned char shape;
    };
    CellFaces facesOf(std::int64_t cell) const
    {
        const std::int32_t* faces = faces_.data() + offsets_[std::size_t(cell)];
        const int count = offsets_[std::size_t(cell) + 1] - offsets_[std::size_t(cell)];
        int triangles = 0;
        int quads = 0;
        for (int i = 0; i < count; ++i) {
            const int n = size(faces[i]);
            triangles += n == 3;
            quads += n == 4;
        }
        unsigned char shape = VTK_POLYHEDRON;
        if (count == 6 && quads == 6)
            shape = VTK_HEXAHEDRON;
        else if (count == 5 && triangles == 2 && quads == 3)
            shape = VTK_WEDGE;
        else if (count == 5 && triangles == 4 && quads == 1)
            shape = VTK_PYRAMID;
        else if (count == 4 && triangles == 4)
            shape = VTK_TETRA;
        return {faces, count, shape};
    }

    // A face's points, read where they lie.
    class FacePoints {
    public:
        FacePoints(const Labels& points, std::int32_t first) : points_(points), first_(first) {}
        std::int32_t operator[](int k) const { return points_[first_ + k]; }

    private:
        const Labels& points_;
        std::int32_t first_;
    };
    FacePoints pointsOf(std::int32_t face) const
    {
        return FacePoints(lists_.facePoints, lists_.faceOffsets[face]);
    }

    // The base face's points, the first kept and the others reversed when `reverseOwned`
    // equals whether the cell owns the face (faces point out of their owner).
    void base(std::int64_t cell, std::int32_t face, int n, bool reverseOwned,
              std::vector<vtkIdType>* points) const
    {
        const FacePoints p = pointsOf(face);
        const bool owned = lists_.owner[face] == cell;
        points->push_back(p[0]);
        for (int i = 1; i < n; ++i)
            points->push_back(owned == reverseOwned ? p[n - i] : p[i]);
    }

    // Hexahedron (n = 4) or prism (n = 3): the base, then the opposite face's points from the
    // one the side faces join to the base's first point, taken round that face in the base's
    // sense (a hexahedron's base faces into the cell, a prism's out of it; a face faces out of
    // its owner).
    bool prismatic(std::int64_t cell, const std::int32_t* faces, int count, std::int32_t baseFace,
                   int n, bool reverseOwned, std::vector<vtkIdType>* points) const
    {
        base(cell, baseFace, n, reverseOwned, points);
        auto inBase = [&](vtkIdType p) {
            return std::find(points->begin(), points->begin() + n, p) != points->begin() + n;
        };
        const vtkIdType first = (*points)[0];
        vtkIdType across = -1;
        std::int32_t top = -1;
        for (int i = 0; i < count; ++i) {
            if (faces[i] == baseFace)
                continue;
            const FacePoints p = pointsOf(faces[i]);
            const int m = size(faces[i]);
            bool touchesBase = false;
            for (int k = 0; k < m; ++k) {
                if (!inBase(p[k]))
                    continue;
                touchesBase = true;
                if (p[k] != first || across >= 0)
                    continue;
                const vtkIdType before = p[(k + m - 1) % m];
                const vtkIdType after = p[(k + 1) % m];
                if (inBase(before) != inBase(after))
                    across = inBase(before) ? after : before;
            }
            if (!touchesBase) {
                if (top >= 0 || m != n)
                    return false;
                top = faces[i];
            }
        }
        if (across < 0 || top < 0)
            return false;
        const FacePoints p = pointsOf(top);
        int at = 0;
        while (at < n && p[at] != across)
            ++at;
        if (at == n)
            return false;
        const bool forward = (lists_.owner[top] == cell) == reverseOwned;
        for (int i = 0; i < n; ++i) {
            const vtkIdType point = p[forward ? (at + i) % n : (at - i + n) % n];
            if (std::find(points->begin(), points->end(), point) != points->end())
                return false;
            points->push_back(point);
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
            const FacePoints p = pointsOf(faces[i]);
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
            const FacePoints p = pointsOf(faces[i]);
            const int m = size(faces[i]);
            const bool owned = lists_.owner[faces[i]] == cell;
            stream->push_back(m);
            for (int k = 0; k < m; ++k) {
                stream->push_back(owned ? p[k] : p[k == 0 ? 0 : m - k]);
                if (std::find(points->begin(), points->end(), p[k]) == points->end())
                    points->push_back(p[k]);
            }
        }
    }

    const MeshLists& lists_;
    const std::vector<std::int32_t>& offsets_;
    const std::vector<std::int32_t>& faces_;
};

// The faces of each cell in face order.
void cellFaces(const MeshLists& lists, std::int64_t cells, std::vector<std::int32_t>* offsets,
               std::vector<std::int32_t>* faces)
{
    offsets->assign(std::size_t(cells) + 1, 0);
    const std::int64_t all = lists.owner.size();
    const std::int64_t internal = lists.neighbour.size();
    for (std::int64_t f = 0; f < all; ++f)
        ++(*offsets)[std::size_t(lists.owner[f]) + 1];
    for (std::int64_t f = 0; f < internal; ++f)
        ++(*offsets)[std::size_t(lists.neighbour[f]) + 1];
    for (std::size_t i = 1; i < offsets->size(); ++i)
        (*offsets)[i] += (*offsets)[i - 1];
    faces->resize(std::size_t(offsets->back()));
    // Each cell's next free place, kept in its start (which is then one cell behind).
    for (std::int64_t f = 0; f < all; ++f) {
        (*faces)[std::size_t((*offsets)[std::size_t(lists.owner[f])]++)] = std::int32_t(f);
        if (f < internal)
            (*faces)[std::size_t((*offsets)[std::size_t(lists.neighbour[f])]++)] = std::int32_t(f);
    }
    for (std::size_t i = offsets->size() - 1; i > 0; --i)
        (*offsets)[i] = (*offsets)[i - 1];
    (*offsets)[0] = 0;
}

// Runs visit(cell, points, stream) for every cell on all cores, with lists for a cell's points
// and face stream that each range of cells reuses.
template <typename Visit> void forEachCell(std::int64_t cells, const Visit& visit)
{
    forEachRange(cells, kCellsPerRange, [&](std::int64_t begin, std::int64_t end) {
        std::vector<vtkIdType> points;
        std::vector<vtkIdType> stream;
        for (std::int64_t c = begin; c < end; ++c)
            visit(c, points, stream);
    });
}

bool buildCells(FoamResultReader::Mesh& mesh, const MeshLists& lists, vtkPoints* points)
{
    std::vector<std::int32_t> offsets;
    std::vector<std::int32_t> faces;
    cellFaces(lists, mesh.cells, &offsets, &faces);
    const CellBuilder builder(lists, offsets, faces);

    auto types = vtkSmartPointer<vtkUnsignedCharArray>::New();
    types->SetNumberOfValues(mesh.cells);
    // The cells' sizes first, in the offsets they become, then the cells in place. A cell whose
    // faces make one of the four shapes is taken to be it; only other cells are built to be
    // sized, so a mesh of such shapes is built once. Should one of them not close (its points
    // then differ), every cell is sized by building it.
    auto offsetArray = vtkSmartPointer<vtkIdTypeArray>::New();
    offsetArray->SetNumberOfValues(mesh.cells + 1);
    vtkIdType* starts = offsetArray->GetPointer(0);
    vtkSmartPointer<vtkIdTypeArray> connectivity;
    vtkSmartPointer<vtkIdTypeArray> faceLocations;
    vtkSmartPointer<vtkIdTypeArray> faceStream;
    bool polyhedra = false;
    for (const bool guessed : {true, false}) {
        starts[0] = 0;
        std::atomic<bool> anyPolyhedron{false};
        forEachCell(mesh.cells, [&](std::int64_t c, std::vector<vtkIdType>& cellPoints,
                                    std::vector<vtkIdType>& stream) {
            const int size = guessed ? builder.shapeSize(c) : 0;
            const unsigned char type = size > 0 ? static_cast<unsigned char>(VTK_EMPTY_CELL)
                                                : builder.build(c, &cellPoints, &stream);
            types->SetValue(c, type);
            starts[c + 1] = size > 0 ? size : vtkIdType(cellPoints.size());
            if (type == VTK_POLYHEDRON)
                anyPolyhedron = true;
        });
        polyhedra = anyPolyhedron;
        for (std::int64_t c = 1; c <= mesh.cells; ++c)
            starts[c] += starts[c - 1];
        std::vector<vtkIdType> streamStarts;
        if (polyhedra) {
            streamStarts.assign(std::size_t(mesh.cells) + 1, 0);
            forEachRange(mesh.cells, kCellsPerRange, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t c = begin; c < end; ++c)
                    if (types->GetValue(c) == VTK_POLYHEDRON)
                        streamStarts[std::size_t(c) + 1] = builder.streamSize(c);
            });
            for (std::size_t c = 1; c < streamStarts.size(); ++c)
                streamStarts[c] += streamStarts[c - 1];
        }
        connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        connectivity->SetNumberOfValues(starts[mesh.cells]);
        if (polyhedra) {
            faceLocations = vtkSmartPointer<vtkIdTypeArray>::New();
            faceLocations->SetNumberOfValues(mesh.cells);
            faceStream = vtkSmartPointer<vtkIdTypeArray>::New();
            faceStream->SetNumberOfValues(streamStarts.back());
        }
        std::atomic<bool> misjudged{false};
        forEachCell(mesh.cells, [&](std::int64_t c, std::vector<vtkIdType>& cellPoints,
                                    std::vector<vtkIdType>& stream) {
            if (misjudged)
                return;
            const unsigned char type = builder.build(c, &cellPoints, &stream);
            const bool sized = types->GetValue(c) == VTK_EMPTY_CELL;
            if (sized && (type == VTK_POLYHEDRON ||
                          vtkIdType(cellPoints.size()) != starts[c + 1] - starts[c])) {
                misjudged = true;
                return;
            }
            types->SetValue(c, type);
            std::copy(cellPoints.begin(), cellPoints.end(), connectivity->GetPointer(starts[c]));
            if (polyhedra) {
                const vtkIdType streamAt = streamStarts[std::size_t(c)];
                faceLocations->SetValue(c, stream.empty() ? -1 : streamAt);
                std::copy(stream.begin(), stream.end(), faceStream->GetPointer(streamAt));
            }
        });
        if (!misjudged)
            break;
    }

    // Cells around each point, for averaging cell values onto the points.
    mesh.cellsOfPoint.assign(std::size_t(mesh.points), 0);
    const vtkIdType* ids = connectivity->GetPointer(0);
    for (vtkIdType i = 0; i < starts[mesh.cells]; ++i)
        ++mesh.cellsOfPoint[std::size_t(ids[i])];

    // Runs of cells and the points they use, for summing cell values onto points in parallel.
    const std::int64_t runs =
        (mesh.cells + FoamResultReader::Mesh::kCellsPerMeanRun - 1) /
        FoamResultReader::Mesh::kCellsPerMeanRun;
    mesh.meanRunPoints.assign(std::size_t(runs), {0, -1});
    forEachChunk(runs, [&](std::int64_t r) {
        const std::int64_t first = r * FoamResultReader::Mesh::kCellsPerMeanRun;
        const std::int64_t last =
            std::min(mesh.cells, first + FoamResultReader::Mesh::kCellsPerMeanRun);
        std::int32_t low = std::numeric_limits<std::int32_t>::max();
        std::int32_t high = -1;
        for (vtkIdType i = starts[first]; i < starts[last]; ++i) {
            low = std::min(low, std::int32_t(ids[i]));
            high = std::max(high, std::int32_t(ids[i]));
        }
        mesh.meanRunPoints[std::size_t(r)] = {low, high};
    });
    std::int64_t spans = 0;
    for (const auto& [low, high] : mesh.meanRunPoints)
        spans += high >= low ? high - low + 1 : 0;
    // Runs over scattered points would each need a buffer the size of the mesh's points.
    if (spans > 4 * mesh.points + runs * FoamResultReader::Mesh::kCellsPerMeanRun)
        mesh.meanRunPoints.clear();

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

void buildPatches(FoamResultReader::Mesh& mesh, const MeshLists& lists, vtkPoints* points)
{
    const float* xyz = static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
    mesh.boundaryFacesOfPoint.assign(std::size_t(mesh.points), 0);
    std::vector<std::int32_t> local(std::size_t(mesh.points), -1);
    for (FoamPatch& patch : mesh.patches) {
        auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
        offsets->SetNumberOfValues(patch.size + 1);
        auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        const vtkIdType first = lists.faceOffsets[patch.start];
        const vtkIdType last = lists.faceOffsets[patch.start + patch.size];
        connectivity->SetNumberOfValues(last - first);
        for (std::int64_t f = 0; f < patch.size; ++f) {
            const std::int64_t face = patch.start + f;
            offsets->SetValue(f, lists.faceOffsets[face] - first);
            for (std::int32_t k = lists.faceOffsets[face]; k < lists.faceOffsets[face + 1]; ++k) {
                const std::int32_t point = lists.facePoints[k];
                if (local[std::size_t(point)] < 0) {
                    local[std::size_t(point)] = std::int32_t(patch.meshPoints.size());
                    patch.meshPoints.push_back(point);
                    patch.facesOfPoint.push_back(0);
                }
                ++patch.facesOfPoint[std::size_t(local[std::size_t(point)])];
                if (patch.carriesPointValues)
                    ++mesh.boundaryFacesOfPoint[std::size_t(point)];
                connectivity->SetValue(vtkIdType(k) - first, local[std::size_t(point)]);
            }
        }
        offsets->SetValue(patch.size, last - first);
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
    const std::int64_t boundaryFaces = lists.faces() - mesh.internalFaces;
    mesh.boundaryOwner.resize(std::size_t(boundaryFaces));
    for (std::int64_t f = 0; f < boundaryFaces; ++f)
        mesh.boundaryOwner[std::size_t(f)] = lists.owner[mesh.internalFaces + f];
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
    MeshLists lists;
    vtkSmartPointer<vtkPoints> points = readPoints(dir.filePath(QStringLiteral("points")));
    if (!points || !readFaces(dir.filePath(QStringLiteral("faces")), lists) ||
        !readLabels(dir.filePath(QStringLiteral("owner")), lists.ownerFile, &lists.owner) ||
        !readLabels(dir.filePath(QStringLiteral("neighbour")), lists.neighbourFile,
                    &lists.neighbour) ||
        !readBoundary(dir.filePath(QStringLiteral("boundary")), &mesh->patches))
        return nullptr;
    const std::int64_t faces = lists.faces();
    mesh->points = points->GetNumberOfPoints();
    mesh->internalFaces = lists.neighbour.size();
    if (lists.owner.size() != faces || mesh->internalFaces > faces || faces <= 0)
        return nullptr;
    // Every label in range, and the number of cells (one past the largest cell label).
    constexpr std::int64_t kLabelsPerRange = std::int64_t(1) << 18;
    std::atomic<bool> outside{false};
    forEachRange(lists.facePoints.size(), kLabelsPerRange, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i)
            if (lists.facePoints[i] < 0 || lists.facePoints[i] >= mesh->points)
                outside = true;
    });
    std::atomic<std::int32_t> cells{0};
    forEachRange(faces, kLabelsPerRange, [&](std::int64_t begin, std::int64_t end) {
        std::int32_t largest = -1;
        bool negative = false;
        for (std::int64_t f = begin; f < end; ++f) {
            const std::int32_t owner = lists.owner[f];
            const std::int32_t neighbour = f < mesh->internalFaces ? lists.neighbour[f] : 0;
            negative = negative || owner < 0 || neighbour < 0;
            largest = std::max({largest, owner, neighbour});
        }
        if (negative)
            outside = true;
        std::int32_t seen = cells.load();
        while (largest + 1 > seen && !cells.compare_exchange_weak(seen, largest + 1)) {
        }
    });
    if (outside)
        return nullptr;
    mesh->cells = cells.load();
    for (const FoamPatch& patch : mesh->patches)
        if (patch.start < mesh->internalFaces || patch.start + patch.size > faces)
            return nullptr;
    if (!buildCells(*mesh, lists, points))
        return nullptr;
    buildPatches(*mesh, lists, points);
    return mesh;
}
