#include "post/compute/cellslicer.h"

#include <vtkCell.h>
#include <vtkCellType.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrix::post::slicing {

using geometry::cross;
using geometry::dot;
using geometry::subtract;

namespace {

// The faces of a standard cell type as local point indices, in the order and orientation in
// which VTK's own cell gives them (so both ways cut the faces alike).
struct FaceTable {
    std::vector<std::vector<int>> faces;
};

FaceTable makeFaceTable(int type)
{
    vtkNew<vtkGenericCell> cell;
    cell->SetCellType(type);
    const vtkIdType count = cell->GetNumberOfPoints();
    for (vtkIdType j = 0; j < count; ++j) {
        cell->GetPointIds()->SetId(j, j);
        cell->GetPoints()->SetPoint(j, 0.0, 0.0, 0.0);
    }
    FaceTable table;
    for (int f = 0; f < cell->GetNumberOfFaces(); ++f) {
        vtkCell* face = cell->GetFace(f);
        std::vector<int> local;
        for (vtkIdType j = 0; j < face->GetNumberOfPoints(); ++j)
            local.push_back(int(face->GetPointId(j)));
        table.faces.push_back(std::move(local));
    }
    return table;
}

const FaceTable& faceTable(int type)
{
    static const FaceTable tetra = makeFaceTable(VTK_TETRA);
    static const FaceTable hexahedron = makeFaceTable(VTK_HEXAHEDRON);
    static const FaceTable wedge = makeFaceTable(VTK_WEDGE);
    static const FaceTable pyramid = makeFaceTable(VTK_PYRAMID);
    return type == VTK_TETRA ? tetra : type == VTK_HEXAHEDRON ? hexahedron
                                   : type == VTK_WEDGE        ? wedge
                                                              : pyramid;
}

double squared(Point3 p)
{
    return dot(p, p);
}

}  // namespace

void CellSlicer::sliceGridCell(vtkIdType cellId, int type, const vtkIdType* pointIds)
{
    cellSegments_.clear();
    if (type == VTK_POLYHEDRON) {
        // The grid's face stream holds the polyhedron's faces as global point ids already.
        vtkIdType faceCount = 0;
        const vtkIdType* stream = nullptr;
        static_cast<vtkUnstructuredGrid*>(data_)->GetFaceStream(cellId, faceCount, stream);
        for (vtkIdType f = 0; f < faceCount; ++f) {
            const vtkIdType count = *stream++;
            cutFace(cellId, stream, count, cellSegments_);
            stream += count;
        }
    } else {
        std::vector<vtkIdType>& ids = faceIds_;
        for (const std::vector<int>& face : faceTable(type).faces) {
            ids.resize(face.size());
            for (size_t j = 0; j < face.size(); ++j)
                ids[j] = pointIds[face[j]];
            cutFace(cellId, ids.data(), vtkIdType(ids.size()), cellSegments_);
        }
    }
    finishCell(cellId);
}

// The section of most cells is one convex loop: its bounded face is the loop itself, which the
// contour tracing, the even-odd repair and the triangulator would only hand back unchanged, so
// it is fanned from a corner. The points within the tolerance of a straight side (a crossing
// that lies on a chord of another face) come back into the triangles as T-junction splits when
// the triangles are emitted. False leaves the cell to the general way.
bool CellSlicer::fillConvexSection(vtkIdType cellId)
{
    const double tol2 = tolerance_ * tolerance_;
    // Points within the tolerance merge into the first earlier one, as the contour graph does.
    std::vector<vtkIdType>& nodes = nodes_;
    const auto collectNodes = [&nodes](const std::vector<IdPair>& segments) {
        nodes.clear();
        for (const IdPair& s : segments) {
            nodes.push_back(s.first);
            nodes.push_back(s.second);
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    };
    collectNodes(cellSegments_);
    const size_t nodeCount = nodes.size();
    if (nodeCount > 64)
        return false;
    vtkIdType mergedTo[64];
    bool merging = false;
    for (size_t i = 0; i < nodeCount; ++i) {
        mergedTo[i] = nodes[i];
        const Point3 p = slicePosition(nodes[i]);
        for (size_t e = 0; e < i; ++e)
            if (squared(subtract(p, slicePosition(nodes[e]))) <= tol2) {
                mergedTo[i] = mergedTo[e];
                merging = true;
                break;
            }
    }
    std::vector<IdPair> segments;
    if (merging) {
        const auto merged = [&](vtkIdType id) {
            return mergedTo[std::lower_bound(nodes.begin(), nodes.end(), id) - nodes.begin()];
        };
        for (const IdPair& s : cellSegments_) {
            const vtkIdType a = merged(s.first), b = merged(s.second);
            if (a != b)
                segments.push_back({std::min(a, b), std::max(a, b)});
        }
        std::sort(segments.begin(), segments.end());
        segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
        collectNodes(segments);
    }
    const std::vector<IdPair>& edges = merging ? segments : cellSegments_;
    const size_t n = nodes.size();
    if (n < 3 || edges.size() != n)
        return false;

    // One cycle: every node has two neighbours and the walk from the first visits all.
    vtkIdType around[64][2];
    int degree[64] = {};
    const auto index = [&nodes](vtkIdType id) {
        return size_t(std::lower_bound(nodes.begin(), nodes.end(), id) - nodes.begin());
    };
    for (const IdPair& s : edges) {
        const size_t a = index(s.first), b = index(s.second);
        if (degree[a] == 2 || degree[b] == 2)
            return false;
        around[a][degree[a]++] = vtkIdType(b);
        around[b][degree[b]++] = vtkIdType(a);
    }
    std::vector<vtkIdType>& loop = loop_;
    loop.clear();
    for (size_t previous = n, current = 0; loop.size() <= n;) {
        loop.push_back(nodes[current]);
        const size_t next = size_t(around[current][0]) == previous ? size_t(around[current][1])
                                                                   : size_t(around[current][0]);
        previous = current;
        current = next;
        if (current == 0)
            break;
    }
    if (loop.size() != n)
        return false;

    // Counter-clockwise about the normal, and clearly of an area.
    const Point3 p0 = slicePosition(loop[0]);
    double area = 0.0;
    for (size_t j = 0; j < n; ++j)
        area += dot(normal_, cross(subtract(slicePosition(loop[j]), p0),
                                   subtract(slicePosition(loop[(j + 1) % n]), p0)));
    if (!(std::abs(area) > tol2))
        return false;
    if (area < 0.0)
        std::reverse(loop.begin(), loop.end());

    // Corners: the points farther than the tolerance from the line of their two neighbours.
    const auto onSide = [tol2](Point3 a, Point3 b, Point3 q) {
        const Point3 ab = subtract(b, a), aq = subtract(q, a);
        const double length2 = squared(ab);
        const double t = dot(aq, ab) / length2;
        return length2 > tol2 && t > 0.0 && t < 1.0 && squared(cross(ab, aq)) <= tol2 * length2;
    };
    size_t corners[64];
    size_t cornerCount = 0;
    for (size_t j = 0; j < n; ++j)
        if (!onSide(slicePosition(loop[(j + n - 1) % n]), slicePosition(loop[(j + 1) % n]),
                    slicePosition(loop[j])))
            corners[cornerCount++] = j;
    if (cornerCount < 3)
        return false;
    // Convex and turning once: every corner turns left, the turns add up to one revolution,
    // and every other point lies on the side between its two corners.
    double turning = 0.0;
    for (size_t c = 0; c < cornerCount; ++c) {
        const Point3 a = slicePosition(loop[corners[(c + cornerCount - 1) % cornerCount]]);
        const Point3 b = slicePosition(loop[corners[c]]);
        const Point3 d = slicePosition(loop[corners[(c + 1) % cornerCount]]);
        const Point3 ab = subtract(b, a), bd = subtract(d, b);
        const double left = dot(cross(ab, bd), normal_);
        if (!(left > 0.0))
            return false;
        turning += std::atan2(left, dot(ab, bd));
        for (size_t j = (corners[c] + 1) % n; j != corners[(c + 1) % cornerCount]; j = (j + 1) % n)
            if (!onSide(b, d, slicePosition(loop[j])))
                return false;
    }
    if (std::abs(turning - 2.0 * std::numbers::pi) > 1e-6)
        return false;

    std::vector<vtkIdType>& triangles = triangles_;
    triangles.clear();
    for (size_t c = 1; c + 1 < cornerCount; ++c)
        triangles.insert(triangles.end(),
                         {loop[corners[0]], loop[corners[c]], loop[corners[c + 1]]});
    emitTriangles(cellId, nodes, triangles);
    return true;
}

}  // namespace vrix::post::slicing
