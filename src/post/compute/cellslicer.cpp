/*
 * Cuts the volume cells of a mesh with a plane and builds the section as polygon data with
 * interpolated point values. prepareDistances first gives every mesh point a signed distance; run
 * then picks the cells with points on both sides, cutFace turns each of their faces into segments,
 * and finishCell fills the outline these segments form. Slice points are shared through a table
 * keyed by mesh edge, so that neighbouring cells meet in the same points. Face centroids made on
 * the way get ids after those of the mesh points, and distance_ grows with them, so position and
 * distance look-ups accept both kinds.
 */
#include "post/compute/cellslicer.h"

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>

namespace vrix::post::slicing {

using geometry::cross;
using geometry::dot;
using geometry::magnitude;
using geometry::scale;
using geometry::subtract;

namespace {

// Projects a coordinate axis into the plane. The normal must have unit length and must not lie
// along that axis, or the projection has no length to divide by.
Point3 unitAxisInPlane(int axis, Point3 normal)
{
    Point3 e{};
    (axis == 0 ? e.x : axis == 1 ? e.y : e.z) = 1.0;
    const Point3 inPlane = subtract(e, scale(normal, dot(e, normal)));
    return scale(inPlane, 1.0 / magnitude(inPlane));
}

double component(Point3 p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

}  // namespace

CellSlicer::CellSlicer(vtkDataSet* data, Point3 origin, Point3 normal, bool wantOutline,
                       bool convexFastPath)
    : data_(data), origin_(origin), wantOutline_(wantOutline), fast_(convexFastPath)
{
    // Rejects a zero normal and one with a NaN or infinite part; the negated comparison is what
    // catches NaN.
    const double length = magnitude(normal);
    if (!(length > 0.0) || !std::isfinite(length))
        throw SliceError("Invalid slice plane normal.");
    normal_ = scale(normal, 1.0 / length);
    for (int i = 1; i < 3; ++i)
        if (std::abs(component(normal_, i)) > std::abs(component(normal_, axis_)))
            axis_ = i;
    // The dominant component is made positive, so opposite normals give the same plane frame, and
    // flipped_ remembers the change. For (0, 0, -2) the axis is 2, the normal becomes (0, 0, 1),
    // e1_ is x and e2_ is y.
    if (component(normal_, axis_) < 0.0) {
        normal_ = scale(normal_, -1.0);
        flipped_ = true;
    }
    if (!geometry::isFinite(origin_))
        throw SliceError("Invalid slice plane origin.");
    // The axis after the dominant one cannot be parallel to the normal: its component is at most
    // 1/sqrt(2), so the projection keeps at least that length.
    e1_ = unitAxisInPlane((axis_ + 1) % 3, normal_);
    e2_ = cross(normal_, e1_);
}

CellSlicer::~CellSlicer() = default;

// Fills distance_ and the tolerance that everything after it relies on. Returns false when the
// plane misses the mesh, which includes a mesh without points, as lowest then stays at 1e300.
bool CellSlicer::prepareDistances()
{
    double bounds[6];
    data_->GetBounds(bounds);
    const double diagonal =
        magnitude({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    double largest = 1.0;
    for (double b : bounds)
        largest = std::max(largest, std::abs(b));
    // The first term follows the mesh size, the second the rounding of its coordinates. A mesh of
    // diagonal 1 near the origin gets 1e-12; the same mesh at coordinate 1e6 gets about 7e-9,
    // since its points are no more exact than that.
    tolerance_ = std::max(diagonal * 1e-12, largest * 32.0 * std::ldexp(1.0, -52));

    inputPoints_ = data_->GetNumberOfPoints();
    if (auto* pointSet = vtkPointSet::SafeDownCast(data_); pointSet && pointSet->GetPoints()) {
        vtkDataArray* coordinates = pointSet->GetPoints()->GetData();
        // The coordinates are borrowed, not copied, so the data set must keep its points unchanged
        // while slicing. Other array types leave both pointers unset and go through GetPoint.
        if (auto* d = vtkDoubleArray::FastDownCast(coordinates); d && d->GetNumberOfComponents() == 3)
            doubleCoordinates_ = d->GetPointer(0);
        else if (auto* f = vtkFloatArray::FastDownCast(coordinates); f && f->GetNumberOfComponents() == 3)
            floatCoordinates_ = f->GetPointer(0);
    }
    distance_.resize(static_cast<size_t>(inputPoints_));
    double lowest = 1e300, highest = -1e300;
    for (vtkIdType i = 0; i < inputPoints_; ++i) {
        const double d = dot(subtract(inputPosition(i), origin_), normal_);
        if (!std::isfinite(d))
            throw SliceError("Non-finite slice geometry.");
        distance_[i] = d;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    if (lowest > tolerance_ || highest < -tolerance_)
        return false;
    // Without points clearly below the plane the sides swap, so that a plane on a boundary face
    // still cuts the cells above it; points on the plane count as non-negative.
    side_ = lowest < -tolerance_ ? 1.0 : -1.0;
    // Points within the tolerance become exactly 0.0; slicePointOnEdge compares with that value to
    // recognise a corner on the plane.
    for (double& d : distance_) {
        d *= side_;
        if (std::abs(d) <= tolerance_)
            d = 0.0;
    }
    return true;
}

// Returns null when the plane misses the mesh or no cell yields a polygon.
vtkSmartPointer<vtkPolyData> CellSlicer::run(vtkPolyData* outline)
{
    if (!prepareDistances())
        return nullptr;
    slice_ = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> polygons;
    slice_->SetPoints(points);
    slice_->SetPolys(polygons);
    points_ = points;
    polygons_ = polygons;
    pointData_ = slice_->GetPointData();
    cellData_ = slice_->GetCellData();
    // The output arrays have to be laid out like the input's before the first slice point copies
    // or interpolates values into them.
    pointData_->InterpolateAllocate(data_->GetPointData(), 0, 1000);
    cellData_->CopyAllocate(data_->GetCellData(), 0, 1000);
    findUnboundedArrays();

    vtkNew<vtkGenericCell> cell;
    vtkNew<vtkIdList> ids;
    // An unstructured grid lends its connectivity without a copy into a list.
    auto* grid = vtkUnstructuredGrid::SafeDownCast(data_);
    const unsigned char* types =
        grid && grid->GetCellTypesArray() ? grid->GetCellTypesArray()->GetPointer(0) : nullptr;
    // Its 64-bit offsets and connectivity are read in place: the cell array's own look-up
    // took a fifth of the slice on a million cells.
    const vtkIdType* offsets = nullptr;
    const vtkIdType* connectivity = nullptr;
    // The casts are valid only when the cell array stores 64-bit ids and vtkIdType has that width
    // too; otherwise GetCellPoints is used.
    if (grid && grid->GetCells() && grid->GetCells()->IsStorage64Bit() &&
        sizeof(vtkIdType) == sizeof(vtkTypeInt64)) {
        offsets = reinterpret_cast<const vtkIdType*>(grid->GetCells()->GetOffsetsArray64()->GetPointer(0));
        connectivity = reinterpret_cast<const vtkIdType*>(
            grid->GetCells()->GetConnectivityArray64()->GetPointer(0));
    }
    const vtkIdType cellCount = data_->GetNumberOfCells();
    for (vtkIdType cellId = 0; cellId < cellCount; ++cellId) {
        vtkIdType count = 0;
        const vtkIdType* pointIds = nullptr;
        if (offsets) {
            pointIds = connectivity + offsets[cellId];
            // The offsets array has one entry more than there are cells, so the last cell needs no
            // special case.
            count = offsets[cellId + 1] - offsets[cellId];
        } else if (grid) {
            grid->GetCellPoints(cellId, count, pointIds);
        } else {
            data_->GetCellPoints(cellId, ids);
            count = ids->GetNumberOfIds();
            pointIds = ids->GetPointer(0);
        }
        bool below = false, above = false;
        for (vtkIdType j = 0; j < count; ++j)
            (negative(pointIds[j]) ? below : above) = true;
        // With the plane on a face shared by two cells, the lower cell has distances -1 and 0 and
        // is cut, while the upper one has 0 and 1 and is skipped. The section there is emitted
        // once.
        if (!below || !above)
            continue;
        // Cells of these types are cut from their type and point ids; the rest go through a
        // generic cell object.
        if (fast_ && types) {
            const int type = types[cellId];
            if (type == VTK_TETRA || type == VTK_HEXAHEDRON || type == VTK_WEDGE ||
                type == VTK_PYRAMID || type == VTK_POLYHEDRON) {
                sliceGridCell(cellId, type, pointIds);
                continue;
            }
        }
        data_->GetCell(cellId, cell);
        // Surface and line cells have no section area. The test comes before the one for
        // linearity, so a curved surface cell does not stop the slice.
        if (cell->GetCellDimension() != 3)
            continue;
        if (!cell->IsLinear())
            throw SliceError("Plane slicing requires linear mesh cells.");
        sliceCell(cellId, cell);
    }
    if (!emitted_)
        return nullptr;
    reinterpolateInteriorSlicePoints();
    return finish(outline);
}

void CellSlicer::sliceCell(vtkIdType cellId, vtkCell* cell)
{
    cellSegments_.clear();
    std::vector<vtkIdType>& ids = faceIds_;
    for (int f = 0; f < cell->GetNumberOfFaces(); ++f) {
        vtkCell* face = cell->GetFace(f);
        const vtkIdType count = face->GetNumberOfPoints();
        ids.resize(static_cast<size_t>(count));
        // A pixel lists its corners row by row, so the last two are swapped (2 becomes 3, 3
        // becomes 2) to walk around the face; otherwise its edges would include the diagonals.
        for (vtkIdType j = 0; j < count; ++j)
            ids[j] = face->GetPointId(face->GetCellType() == VTK_PIXEL && j > 1 ? 5 - j : j);
        cutFace(cellId, ids.data(), count, cellSegments_);
    }
    finishCell(cellId);
}

// Turns the segments gathered from one cell's faces into polygons. Each pair holds the lower id
// first, so the same segment found by two faces, as on a mesh edge lying in the plane, compares
// equal and is dropped once.
void CellSlicer::finishCell(vtkIdType cellId)
{
    std::sort(cellSegments_.begin(), cellSegments_.end());
    cellSegments_.erase(std::unique(cellSegments_.begin(), cellSegments_.end()),
                        cellSegments_.end());
    // Fewer than three distinct segments cannot enclose an area.
    if (cellSegments_.size() <= 2)
        return;
    if (fast_ && fillConvexSection(cellId))
        return;
    CellContour contour;
    contour.segments.insert(cellSegments_.begin(), cellSegments_.end());
    if (!assembleContour(contour))
        return;
    repairContour(cellId, contour);
    std::vector<vtkIdType> nodes;
    nodes.reserve(contour.adjacency.size());
    for (const auto& [node, list] : contour.adjacency)
        nodes.push_back(node);
    emitTriangles(cellId, nodes, fillSliceContours(cellId, contour));
}

// Appends the segments in which the plane cuts one face. Both cells of a shared face must end up
// with the same segments, or the section would show gaps between them.
void CellSlicer::cutFace(vtkIdType cellId, const vtkIdType* ids, vtkIdType count,
                         std::vector<IdPair>& cellSegments)
{
    bool below = false, above = false;
    for (vtkIdType j = 0; j < count; ++j)
        (negative(ids[j]) ? below : above) = true;
    if (!below || !above)
        return;
    if (count < 3)
        throw SliceError("A volume cell has an invalid face.");
    std::vector<vtkIdType>& crossings = crossings_;
    // Collects the distinct points where the face's edges cross the plane. faceEdge_ is set only
    // meanwhile, so that slicePointOnEdge can tell mesh edges from those added by a triangulation.
    const auto collectCrossings = [&] {
        crossings.clear();
        faceEdge_ = true;
        for (vtkIdType j = 0; j < count; ++j) {
            const vtkIdType a = ids[j], b = ids[(j + 1) % count];
            if (negative(a) != negative(b))
                crossings.push_back(slicePointOnEdge(a, b));
        }
        faceEdge_ = false;
        // A corner on the plane is found from both of its edges: distances -1, 0, -1 give its
        // point twice, and one crossing remains. Sorting also puts the lower id first in the
        // chord.
        std::sort(crossings.begin(), crossings.end());
        crossings.erase(std::unique(crossings.begin(), crossings.end()), crossings.end());
    };
    if (fast_) {
        // A face the plane crosses twice is cut along that chord by both of its cells alike,
        // so it needs neither the face cache nor the neighbour query.
        currentChord_ = {-1, -1};
        collectCrossings();
        if (crossings.size() == 2) {
            cellSegments.push_back({crossings.front(), crossings.back()});
            return;
        }
        // A face that only touches the plane at one corner cuts no segment either way; asking
        // for its neighbour would build the grid's point-to-cell links for nothing.
        if (crossings.size() < 2)
            return;
    }
    // Sorted ids make the key the same for both cells, whichever corner and direction each of them
    // starts with.
    std::vector<vtkIdType>& key = faceKey_;
    key.assign(ids, ids + count);
    std::sort(key.begin(), key.end());
    if (auto hit = faceCache_.find(key); hit != faceCache_.end()) {
        cellSegments.insert(cellSegments.end(), hit->second.begin(), hit->second.end());
        return;
    }
    currentChord_ = {-1, -1};
    collectCrossings();
    // Points created while the face is triangulated record this chord. It stays at {-1, -1} when
    // there are more or fewer than two crossings.
    if (crossings.size() == 2)
        currentChord_ = {crossings.front(), crossings.back()};

    scratchIds_->SetNumberOfIds(count);
    for (vtkIdType j = 0; j < count; ++j)
        scratchIds_->SetId(j, ids[j]);
    data_->GetCellNeighbors(cellId, scratchIds_, neighbours_);
    const bool hasNeighbour = neighbours_->GetNumberOfIds() > 0;
    std::vector<IdPair> segments;
    // The straight chord is enough for a boundary face, which no other cell has to match, and for
    // a triangle, which has nothing to divide. Any other face is triangulated.
    if (crossings.size() == 2 && (!hasNeighbour || count == 3))
        segments.push_back(currentChord_);
    else
        segments = triangulatedFaceSegments(cellId, std::vector<vtkIdType>(ids, ids + count),
                                            hasNeighbour);
    // Copied to the cell before the cache takes over the vector in the next step.
    cellSegments.insert(cellSegments.end(), segments.begin(), segments.end());
    faceCache_.emplace(key, std::move(segments));
}

// A face shared with another cell is cut along a triangulation both cells agree on: fanned
// around its centroid when convex, else VTK's polygon triangulation, both in a canonical order.
std::vector<IdPair> CellSlicer::triangulatedFaceSegments(vtkIdType, std::vector<vtkIdType> ids,
                                                         bool hasNeighbour)
{
    const size_t count = ids.size();
    // Starts at the lowest id and goes towards its lower neighbour. One cell's 7, 3, 9, 5 becomes
    // 3, 9, 5, 7 and is then reversed to 3, 7, 5, 9; the other cell's 5, 9, 3, 7 gives the same
    // order directly.
    std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
    if (ids.back() < ids[1])
        std::reverse(ids.begin() + 1, ids.end());

    const Point3 p0 = position(ids[0]);
    Point3 areaVector{};
    double reach = 0.0;
    // The cross products add up to twice the face's area vector, which serves as its normal even
    // when the corners are not quite in one plane. Taking positions relative to the first corner
    // keeps the products small for meshes far from the origin.
    for (size_t j = 0; j < count; ++j) {
        const Point3 a = subtract(position(ids[j]), p0);
        const Point3 b = subtract(position(ids[(j + 1) % count]), p0);
        areaVector = geometry::add(areaVector, cross(a, b));
        reach = std::max(reach, magnitude(a));
    }
    const double areaLength = magnitude(areaVector);
    // A face without area has no usable normal and counts as not convex.
    bool convex = areaLength * areaLength > 0.0;
    for (size_t j = 0; convex && j < count; ++j) {
        const Point3 a = position(ids[j]), b = position(ids[(j + 1) % count]),
                     c = position(ids[(j + 2) % count]);
        // Every turn must go the same way as the area vector. The allowance, scaled to the size of
        // the face, lets nearly straight corners pass.
        convex = dot(cross(subtract(b, a), subtract(c, b)), areaVector) >=
                 -tolerance_ * reach * areaLength;
    }

    std::vector<std::array<vtkIdType, 3>>& triangles = faceTriangles_;
    triangles.clear();
    if (hasNeighbour && convex) {
        FaceCentroid centroid;
        centroid.ids = ids;
        for (vtkIdType id : ids)
            centroid.position = geometry::add(centroid.position, position(id));
        centroid.position = scale(centroid.position, 1.0 / double(count));
        // The id is taken before the centroid is appended, and its distance is appended along with
        // it: distance_ must stay as long as mesh points and centroids together. The distance gets
        // the same side and snapping to zero as those of the mesh points.
        const vtkIdType centre = inputPoints_ + static_cast<vtkIdType>(centroids_.size());
        double d = dot(subtract(centroid.position, origin_), normal_) * side_;
        if (std::abs(d) <= tolerance_)
            d = 0.0;
        centroids_.push_back(std::move(centroid));
        distance_.push_back(d);
        for (size_t j = 0; j < count; ++j)
            triangles.push_back({ids[j], ids[(j + 1) % count], centre});
    } else {
        vtkNew<vtkPolygon> polygon;
        polygon->GetPointIds()->SetNumberOfIds(static_cast<vtkIdType>(count));
        polygon->GetPoints()->SetNumberOfPoints(static_cast<vtkIdType>(count));
        for (size_t j = 0; j < count; ++j) {
            const Point3 p = position(ids[j]);
            // The polygon's point ids are its local positions 0 to count - 1, so the
            // triangulation's result can index ids directly.
            polygon->GetPointIds()->SetId(static_cast<vtkIdType>(j), static_cast<vtkIdType>(j));
            polygon->GetPoints()->SetPoint(static_cast<vtkIdType>(j), p.x, p.y, p.z);
        }
        vtkNew<vtkIdList> local;
        if (!polygon->Triangulate(local) || local->GetNumberOfIds() % 3 != 0)
            throw SliceError("A mesh face could not be triangulated for the slice.");
        for (vtkIdType t = 0; t + 2 < local->GetNumberOfIds(); t += 3)
            triangles.push_back({ids[local->GetId(t)], ids[local->GetId(t + 1)],
                                 ids[local->GetId(t + 2)]});
    }
    std::vector<IdPair> segments;
    for (const auto& triangle : triangles) {
        vtkIdType hits[3];
        int found = 0;
        for (int e = 0; e < 3; ++e) {
            const vtkIdType a = triangle[e], b = triangle[(e + 1) % 3];
            if (negative(a) != negative(b))
                hits[found++] = slicePointOnEdge(a, b);
        }
        // At most three hits: ordered by hand, which also keeps the compiler from reasoning
        // about a general sort running past the array.
        if (found > 1 && hits[1] < hits[0])
            std::swap(hits[0], hits[1]);
        if (found > 2 && hits[2] < hits[1]) {
            std::swap(hits[1], hits[2]);
            if (hits[1] < hits[0])
                std::swap(hits[0], hits[1]);
        }
        // A triangle that touches the plane at one corner yields the same point from two edges; it
        // collapses here and adds no segment.
        found = int(std::unique(hits, hits + found) - hits);
        if (found == 2)
            segments.push_back({hits[0], hits[1]});
    }
    // Two triangles with a common edge in the plane can both report it.
    std::sort(segments.begin(), segments.end());
    segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
    return segments;
}

// Returns the slice point of an edge, creating it on first use. The ends must lie on different
// sides; either may be a face centroid. Creation appends to the positions, the output points and
// the records together, so one id indexes them all.
vtkIdType CellSlicer::slicePointOnEdge(vtkIdType a, vtkIdType b)
{
    // An end on the plane replaces the whole edge. The key becomes (a, a), so all edges meeting in
    // that corner share one point.
    if (distance_[a] == 0.0)
        b = a;
    else if (distance_[b] == 0.0)
        a = b;
    const IdPair key{std::min(a, b), std::max(a, b)};
    if (const vtkIdType hit = edgePoints_.find(key); hit >= 0) {
        // A point first met inside a face may turn out to lie on a mesh edge later; the mark is
        // added then and not taken back.
        if (faceEdge_)
            records_[hit].onMeshEdge = true;
        return hit;
    }
    // Distances of -1 and 3 give t = 0.25, a quarter of the way from a to b. With a == b the
    // divisor would be zero, hence the separate case.
    const double t = a == b ? 0.0
                            : std::clamp(distance_[a] / (distance_[a] - distance_[b]), 0.0, 1.0);
    const Point3 pa = position(a);
    Point3 p = geometry::add(pa, scale(subtract(position(b), pa), t));
    // Moves the point exactly onto the plane, removing the rounding of the interpolation and the
    // offset of a corner that was only within the tolerance.
    p = subtract(p, scale(normal_, dot(subtract(p, origin_), normal_)));
    const vtkIdType id = insertSlicePoint(p);

    SlicePoint record;
    record.onMeshEdge = faceEdge_ || (a == b && a < inputPoints_);
    // Interior points lie on edges that the triangulation added within a face, not on an edge of
    // the mesh.
    record.interior = !faceEdge_ && a != b;
    record.chordEnds = currentChord_;
    records_.push_back(std::move(record));

    vtkPointData* input = data_->GetPointData();
    if (a < inputPoints_ && b < inputPoints_) {
        if (a == b) {
            pointData_->CopyData(input, a, id);
        } else {
            pointData_->InterpolateEdge(input, id, a, b, t);
            if (!unboundedArrays_.empty()) {
                const std::pair<vtkIdType, double> ends[2] = {{a, 1.0 - t}, {b, t}};
                weighUnboundedArrays(id, ends, 2);
            }
        }
    } else {
        // Summed per input point in the order given, then taken in ascending point order.
        auto& weights = weights_;
        // A centroid has no values of its own, so its weight is shared equally among its face's
        // corners. Halfway between corner 4 and the centroid of 4, 5, 6, 7, corner 4 gets 0.5 +
        // 0.125 and the others 0.125 each.
        weights.clear();
        const auto add = [&weights](vtkIdType from, double w) {
            for (auto& [id, sum] : weights)
                if (id == from) {
                    sum += w;
                    return;
                }
            weights.push_back({from, w});
        };
        const auto spread = [this, &add](vtkIdType from, double w) {
            if (from < inputPoints_) {
                add(from, w);
                return;
            }
            const FaceCentroid& centroid = centroids_[from - inputPoints_];
            for (vtkIdType id : centroid.ids)
                add(id, w / double(centroid.ids.size()));
        };
        spread(a, 1.0 - t);
        if (b != a)
            spread(b, t);
        std::sort(weights.begin(), weights.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        weightIds_->Reset();
        weightValues_.clear();
        for (const auto& [from, w] : weights) {
            weightIds_->InsertNextId(from);
            weightValues_.push_back(w);
        }
        pointData_->InterpolatePoint(input, id, weightIds_, weightValues_.data());
        if (!unboundedArrays_.empty())
            weighUnboundedArrays(id, weights.data(), weights.size());
    }
    edgePoints_.insert(key, id);
    return id;
}

// Accepts combined ids: those from inputPoints_ on stand for face centroids.
Point3 CellSlicer::position(vtkIdType combinedId) const
{
    if (combinedId >= inputPoints_)
        return centroids_[combinedId - inputPoints_].position;
    return inputPosition(combinedId);
}

Point3 CellSlicer::inputPosition(vtkIdType id) const
{
    if (doubleCoordinates_) {
        const double* p = doubleCoordinates_ + 3 * id;
        return {p[0], p[1], p[2]};
    }
    if (floatCoordinates_) {
        const float* p = floatCoordinates_ + 3 * id;
        return {p[0], p[1], p[2]};
    }
    double p[3];
    data_->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

// Adds a key with linear probing. It does not look for an equal key, so callers must have searched
// for it first, as slicePointOnEdge does. A negative first marks a free slot.
void EdgePointTable::insert(const IdPair& key, vtkIdType id)
{
    // Keeps the table at most half full, so that probing always meets a free slot. With 1024
    // slots, the 513th key doubles it to 2048. Sizes must stay powers of two, because the mask
    // replaces a modulo.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        // Entries are placed anew because the table they probe is now the larger one.
        for (const Slot& s : old)
            if (s.first >= 0) {
                size_t i = slot({s.first, s.second});
                while (slots_[i].first >= 0)
                    i = (i + 1) & (slots_.size() - 1);
                slots_[i] = s;
            }
    }
    size_t i = slot(key);
    while (slots_[i].first >= 0)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key.first, key.second, id};
    ++used_;
}

// The position list and the output points grow in step, so the returned id is valid for both.
vtkIdType CellSlicer::insertSlicePoint(const Point3& p)
{
    positions_.push_back(p);
    return points_->InsertNextPoint(p.x, p.y, p.z);
}

}  // namespace vrix::post::slicing
