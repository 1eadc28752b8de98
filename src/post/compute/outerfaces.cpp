#include "post/compute/outerfaces.h"

#include "post/compute/parallelchunks.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkHexahedron.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPyramid.h>
#include <vtkTetra.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWedge.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Cells are visited in chunks of this many, each chunk's faces written after the faces of the
// chunks before it, so that the faces come in the order of their cells on any number of threads.
constexpr vtkIdType kChunk = 4096;

// A cell with up to this many faces keeps which of them are outer between the two passes; a
// polyhedron with more is looked at again.
constexpr int kMaskedFaces = 8;

// The grid's cells read in place.
struct Cells {
    const vtkIdType* offsets = nullptr;
    const vtkIdType* connectivity = nullptr;
    const unsigned char* types = nullptr;
    vtkUnstructuredGrid* grid = nullptr;

    const vtkIdType* points(vtkIdType cell) const { return connectivity + offsets[cell]; }
};

// The cells around each point, in ascending order: cellsAt[start[p], start[p + 1]).
struct PointCells {
    std::vector<std::int32_t> start;
    std::unique_ptr<std::int32_t[]> cellsAt;

    const std::int32_t* begin(vtkIdType point) const { return cellsAt.get() + start[point]; }
    const std::int32_t* end(vtkIdType point) const { return cellsAt.get() + start[point + 1]; }
    bool holds(vtkIdType point, std::int32_t cell) const
    {
        return std::binary_search(begin(point), end(point), cell);
    }
};

// VTK's own face of a cell of one of the fixed types: its corner indices and their count.
struct FixedFace {
    const vtkIdType* corners;
    int size;
};

int fixedFaceCount(int type)
{
    switch (type) {
    case VTK_TETRA: return 4;
    case VTK_HEXAHEDRON: return 6;
    case VTK_WEDGE:
    case VTK_PYRAMID: return 5;
    default: return 0;
    }
}

FixedFace fixedFace(int type, int face)
{
    const vtkIdType* corners = nullptr;
    int most = 4;
    switch (type) {
    case VTK_TETRA:
        corners = vtkTetra::GetFaceArray(face);
        most = 3;
        break;
    case VTK_HEXAHEDRON: corners = vtkHexahedron::GetFaceArray(face); break;
    case VTK_WEDGE: corners = vtkWedge::GetFaceArray(face); break;
    case VTK_PYRAMID: corners = vtkPyramid::GetFaceArray(face); break;
    default: return {nullptr, 0};
    }
    int size = 0;
    while (size < most && corners[size] >= 0)
        ++size;
    return {corners, size};
}

// Calls visit(faceIndex, pointIds, size) for each face of the cell, with the face's point ids
// in the grid (copied into `scratch` for a cell of a fixed type).
template <typename Visit>
void forEachFace(const Cells& cells, vtkIdType cell, std::vector<vtkIdType>& scratch, Visit visit)
{
    const int type = cells.types[cell];
    if (type == VTK_POLYHEDRON) {
        const vtkIdType* stream = cells.grid->GetFaces(cell);
        const vtkIdType faces = stream ? stream[0] : 0;
        const vtkIdType* at = stream ? stream + 1 : nullptr;
        for (vtkIdType f = 0; f < faces; ++f) {
            visit(static_cast<int>(f), at + 1, static_cast<int>(at[0]));
            at += at[0] + 1;
        }
        return;
    }
    const vtkIdType* corners = cells.points(cell);
    const int faces = fixedFaceCount(type);
    for (int f = 0; f < faces; ++f) {
        const FixedFace face = fixedFace(type, f);
        scratch.resize(face.size);
        for (int k = 0; k < face.size; ++k)
            scratch[k] = corners[face.corners[k]];
        visit(f, scratch.data(), face.size);
    }
}

int faceCount(const Cells& cells, vtkIdType cell)
{
    const int type = cells.types[cell];
    if (type != VTK_POLYHEDRON)
        return fixedFaceCount(type);
    const vtkIdType* stream = cells.grid->GetFaces(cell);
    return stream ? static_cast<int>(stream[0]) : 0;
}

// Whether another cell holds every point of the face. Only the cells around both the face's
// first point and the one across from it are looked at: for a quadrilateral between two cells,
// those two cells.
bool sharedFace(const PointCells& around, std::int32_t cell, const vtkIdType* points, int size)
{
    if (size <= 0)
        return false;
    const int across = size / 2;
    const std::int32_t* a = around.begin(points[0]);
    const std::int32_t* aEnd = around.end(points[0]);
    const std::int32_t* b = around.begin(points[across]);
    const std::int32_t* bEnd = around.end(points[across]);
    while (a != aEnd && b != bEnd) {
        if (*a < *b) {
            ++a;
            continue;
        }
        if (*b < *a) {
            ++b;
            continue;
        }
        const std::int32_t other = *a;
        ++a;
        ++b;
        if (other == cell)
            continue;
        bool all = true;
        for (int k = 1; k < size && all; ++k)
            all = k == across || around.holds(points[k], other);
        if (all)
            return true;
    }
    return false;
}

// Whether every cell is of a kind whose faces are known, with a polyhedron's faces on the
// grid's points.
bool supported(const Cells& cells, vtkIdType pointCount, vtkIdType cellCount)
{
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const int type = cells.types[c];
        if (type != VTK_POLYHEDRON) {
            if (fixedFaceCount(type) == 0)
                return false;
            continue;
        }
        const vtkIdType* stream = cells.grid->GetFaces(c);
        if (!stream)
            return false;
        const vtkIdType* at = stream + 1;
        for (vtkIdType f = 0; f < stream[0]; ++f) {
            for (vtkIdType k = 1; k <= at[0]; ++k)
                if (at[k] < 0 || at[k] >= pointCount)
                    return false;
            at += at[0] + 1;
        }
    }
    return true;
}

PointCells pointCells(const Cells& cells, vtkIdType pointCount, vtkIdType cellCount)
{
    PointCells around;
    around.start.assign(pointCount + 1, 0);
    const vtkIdType corners = cells.offsets[cellCount];
    for (vtkIdType i = 0; i < corners; ++i) {
        const vtkIdType point = cells.connectivity[i];
        if (point < 0 || point >= pointCount)
            return {};
        ++around.start[point];
    }
    // Each point's count becomes the end of its list; filling from the last cell backwards
    // moves it to the list's start and leaves every list ascending.
    for (vtkIdType p = 1; p <= pointCount; ++p)
        around.start[p] += around.start[p - 1];
    // The table's pages are first written on all cores: clearing fresh memory is most of the
    // time the table takes on a fresh heap.
    around.cellsAt.reset(new std::int32_t[corners]);
    constexpr std::int64_t page = 1 << 20;
    forEachRange(corners, page, [&](std::int64_t begin, std::int64_t end) {
        std::fill(around.cellsAt.get() + begin, around.cellsAt.get() + end, 0);
    });
    for (vtkIdType c = cellCount - 1; c >= 0; --c)
        for (vtkIdType i = cells.offsets[c]; i < cells.offsets[c + 1]; ++i)
            around.cellsAt[--around.start[cells.connectivity[i]]] = static_cast<std::int32_t>(c);
    return around;
}

}  // namespace

vtkSmartPointer<vtkPolyData> outerFaces(vtkUnstructuredGrid* grid)
{
    if (!grid || !grid->GetPoints() || !grid->GetCells() || !grid->GetCellTypesArray() ||
        !grid->GetCells()->IsStorage64Bit() || sizeof(vtkIdType) != sizeof(vtkTypeInt64))
        return nullptr;
    const vtkIdType pointCount = grid->GetNumberOfPoints();
    const vtkIdType cellCount = grid->GetNumberOfCells();
    Cells cells;
    cells.grid = grid;
    cells.types = grid->GetCellTypesArray()->GetPointer(0);
    cells.offsets =
        reinterpret_cast<const vtkIdType*>(grid->GetCells()->GetOffsetsArray64()->GetPointer(0));
    cells.connectivity = reinterpret_cast<const vtkIdType*>(
        grid->GetCells()->GetConnectivityArray64()->GetPointer(0));
    constexpr vtkIdType most = std::numeric_limits<std::int32_t>::max();
    if (cellCount == 0 || pointCount >= most || cells.offsets[cellCount] >= most ||
        !supported(cells, pointCount, cellCount))
        return nullptr;

    PointCells around = pointCells(cells, pointCount, cellCount);
    if (around.start.empty())
        return nullptr;

    // First pass: which faces are outer, and how many faces and corners each chunk gives.
    const vtkIdType chunks = (cellCount + kChunk - 1) / kChunk;
    std::vector<unsigned char> outerMask(cellCount, 0);
    std::vector<vtkIdType> chunkFaces(chunks + 1, 0);
    std::vector<vtkIdType> chunkCorners(chunks + 1, 0);
    forEachChunk(chunks, [&](vtkIdType chunk) {
        std::vector<vtkIdType> scratch;
        vtkIdType faces = 0, corners = 0;
        for (vtkIdType c = chunk * kChunk; c < std::min(cellCount, (chunk + 1) * kChunk); ++c) {
            unsigned char mask = 0;
            forEachFace(cells, c, scratch, [&](int face, const vtkIdType* points, int size) {
                if (sharedFace(around, static_cast<std::int32_t>(c), points, size))
                    return;
                ++faces;
                corners += size;
                if (face < kMaskedFaces)
                    mask |= static_cast<unsigned char>(1u << face);
            });
            outerMask[c] = mask;
        }
        chunkFaces[chunk + 1] = faces;
        chunkCorners[chunk + 1] = corners;
    });
    for (vtkIdType chunk = 1; chunk <= chunks; ++chunk) {
        chunkFaces[chunk] += chunkFaces[chunk - 1];
        chunkCorners[chunk] += chunkCorners[chunk - 1];
    }

    // Second pass: the outer faces with the grid's point ids, each chunk at its place.
    vtkNew<vtkIdTypeArray> offsets;
    offsets->SetNumberOfValues(chunkFaces[chunks] + 1);
    vtkNew<vtkIdTypeArray> connectivity;
    connectivity->SetNumberOfValues(chunkCorners[chunks]);
    vtkIdType* faceStart = offsets->GetPointer(0);
    vtkIdType* facePoints = connectivity->GetPointer(0);
    forEachChunk(chunks, [&](vtkIdType chunk) {
        std::vector<vtkIdType> scratch;
        vtkIdType face = chunkFaces[chunk];
        vtkIdType corner = chunkCorners[chunk];
        for (vtkIdType c = chunk * kChunk; c < std::min(cellCount, (chunk + 1) * kChunk); ++c) {
            const bool masked = faceCount(cells, c) <= kMaskedFaces;
            if (masked && outerMask[c] == 0)
                continue;
            forEachFace(cells, c, scratch, [&](int f, const vtkIdType* points, int size) {
                const bool outer =
                    masked ? (outerMask[c] >> f) & 1u
                           : !sharedFace(around, static_cast<std::int32_t>(c), points, size);
                if (!outer)
                    return;
                faceStart[face++] = corner;
                for (int k = 0; k < size; ++k)
                    facePoints[corner++] = points[k];
            });
        }
    });
    faceStart[chunkFaces[chunks]] = chunkCorners[chunks];

    // The points the faces use, numbered in the grid's order; the point table of the cells is
    // no longer needed and its memory numbers them.
    around.cellsAt.reset();
    std::vector<std::int32_t>& number = around.start;
    std::fill(number.begin(), number.end(), 0);
    for (vtkIdType i = 0; i < chunkCorners[chunks]; ++i)
        number[facePoints[i]] = 1;
    vtkIdType used = 0;
    for (vtkIdType p = 0; p < pointCount; ++p)
        number[p] = number[p] ? static_cast<std::int32_t>(used++) : -1;
    vtkNew<vtkPoints> points;
    points->SetDataType(grid->GetPoints()->GetDataType());
    points->SetNumberOfPoints(used);
    vtkDataArray* from = grid->GetPoints()->GetData();
    vtkDataArray* to = points->GetData();
    for (vtkIdType p = 0; p < pointCount; ++p)
        if (number[p] >= 0)
            to->SetTuple(number[p], p, from);
    for (vtkIdType i = 0; i < chunkCorners[chunks]; ++i)
        facePoints[i] = number[facePoints[i]];

    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    vtkNew<vtkCellArray> polygons;
    polygons->SetData(offsets, connectivity);
    surface->SetPolys(polygons);
    return surface;
}
