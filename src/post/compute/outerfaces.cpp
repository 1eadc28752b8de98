#include "post/compute/outerfaces.h"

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
#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Cells are visited in chunks of this many, each chunk's faces written after the faces of the
// chunks before it, so that the faces come in the order of their cells on any number of threads.
constexpr vtkIdType kChunk = 4096;

// Runs work(chunk) for every chunk on the calling thread and one helper per further core, each
// taking the next chunk left: on a busy machine the cores that get time do the most.
template <typename Work> void forEachChunk(vtkIdType chunks, const Work& work)
{
    std::atomic<vtkIdType> next{0};
    const auto run = [&] {
        for (vtkIdType chunk = next++; chunk < chunks; chunk = next++)
            work(chunk);
    };
    const vtkIdType helpers =
        std::min<vtkIdType>(chunks, std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (vtkIdType i = 0; i < helpers; ++i)
        threads.emplace_back(run);
    run();
    for (std::thread& thread : threads)
        thread.join();
}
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
    std::vector<std::int32_t> cellsAt;

    bool holds(vtkIdType point, std::int32_t cell) const
    {
        return std::binary_search(cellsAt.begin() + start[point],
                                  cellsAt.begin() + start[point + 1], cell);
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

// Whether another cell holds every point of the face.
bool sharedFace(const PointCells& around, std::int32_t cell, const vtkIdType* points, int size)
{
    if (size <= 0)
        return false;
    // The face's point with the fewest cells around it gives the fewest cells to look at.
    int first = 0;
    for (int k = 1; k < size; ++k)
        if (around.start[points[k] + 1] - around.start[points[k]] <
            around.start[points[first] + 1] - around.start[points[first]])
            first = k;
    const vtkIdType p = points[first];
    for (std::int32_t i = around.start[p]; i < around.start[p + 1]; ++i) {
        const std::int32_t other = around.cellsAt[i];
        if (other == cell)
            continue;
        bool all = true;
        for (int k = 0; k < size && all; ++k)
            all = k == first || around.holds(points[k], other);
        if (all)
            return true;
    }
    return false;
}

bool supported(const Cells& cells, vtkIdType cellCount)
{
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const int type = cells.types[c];
        if (type != VTK_POLYHEDRON && fixedFaceCount(type) == 0)
            return false;
        if (type == VTK_POLYHEDRON && !cells.grid->GetFaces(c))
            return false;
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
    around.cellsAt.resize(corners);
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
        !supported(cells, cellCount))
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
    around.cellsAt = std::vector<std::int32_t>();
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
