#pragma once

// The cell-by-cell plane slicer behind sliceCellsByPlane. Internal to the result computations.

#include "geometry/kernel/point3.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class vtkCell;
class vtkCellArray;
class vtkCellData;
class vtkDataArray;
class vtkDataSet;
class vtkGenericCell;
class vtkPointData;
class vtkPoints;
class vtkPolyData;

namespace vrix::post::slicing {

using geometry::Point3;
using IdPair = std::pair<vtkIdType, vtkIdType>;

struct IdListHash {
    size_t operator()(const std::vector<vtkIdType>& ids) const noexcept
    {
        size_t h = ids.size();
        for (vtkIdType id : ids)
            h ^= size_t(id) * 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// Slice points by the key of the edge they were made on, with open addressing: the table is
// asked once for every cut edge of every cut face, which a node-based map made slow.
class EdgePointTable {
public:
    // The slice point made on the edge, or -1.
    vtkIdType find(const IdPair& key) const
    {
        if (slots_.empty())
            return -1;
        for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.first < 0)
                return -1;
            if (s.first == key.first && s.second == key.second)
                return s.id;
        }
    }
    void insert(const IdPair& key, vtkIdType id);

private:
    struct Slot {
        vtkIdType first = -1, second = -1, id = -1;
    };
    size_t slot(const IdPair& key) const
    {
        uint64_t h = uint64_t(key.first) * 0x9e3779b97f4a7c15ull ^ uint64_t(key.second);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return size_t(h) & (slots_.size() - 1);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// A failure that abandons the whole slice; its text is the message.
struct SliceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the slicer knows of one output point.
struct SlicePoint {
    bool onMeshEdge = false;
    bool interior = false;
    IdPair chordEnds{-1, -1};
    std::vector<vtkIdType> referencePoints;  // made unique before use
    std::map<vtkIdType, double> weights;  // repair points only
};

struct FaceCentroid {
    Point3 position;
    std::vector<vtkIdType> ids;
};

// One cut cell's planar graph and loops.
struct CellContour {
    std::set<IdPair> segments;
    std::map<vtkIdType, std::vector<vtkIdType>> adjacency;
    std::vector<std::vector<vtkIdType>> loops;
};

class CellSlicer {
public:
    // `convexFastPath` cuts faces crossed twice along their chord and fills cells whose
    // section is one convex loop directly; without it every cell takes the general way. The
    // two give the same surface, outline and values at the points they share; the general
    // way adds the crossings of the spokes it fans shared faces with.
    CellSlicer(vtkDataSet* data, Point3 origin, Point3 normal, bool wantOutline,
               bool convexFastPath = true);
    ~CellSlicer();

    // Null when the plane misses the data or no triangle was made; throws SliceError.
    vtkSmartPointer<vtkPolyData> run(vtkPolyData* outline);

private:
    // Set-up (cellslicer.cpp).
    bool prepareDistances();
    void sliceCell(vtkIdType cellId, vtkCell* cell);
    void cutFace(vtkIdType cellId, const vtkIdType* ids, vtkIdType count,
                 std::vector<IdPair>& cellSegments);
    void finishCell(vtkIdType cellId);
    std::vector<IdPair> triangulatedFaceSegments(vtkIdType cellId, std::vector<vtkIdType> ids,
                                                 bool hasNeighbour);
    vtkIdType slicePointOnEdge(vtkIdType a, vtkIdType b);
    Point3 position(vtkIdType combinedId) const;
    Point3 inputPosition(vtkIdType id) const;
    Point3 slicePosition(vtkIdType sliceId) const { return positions_[sliceId]; }
    vtkIdType insertSlicePoint(const Point3& p);
    bool negative(vtkIdType combinedId) const { return !(distance_[combinedId] >= 0.0); }
    // Contours, repair and fill (slicecontours.cpp).
    bool assembleContour(CellContour& contour);
    void repairContour(vtkIdType cellId, CellContour& contour);
    std::vector<vtkIdType> fillSliceContours(vtkIdType cellId, const CellContour& contour);
    vtkIdType insertRepairPoint(const Point3& q, const CellContour& contour);
    void emitTriangles(vtkIdType cellId, const std::vector<vtkIdType>& nodes,
                       const std::vector<vtkIdType>& triangles);
    // The fast path (slicefast.cpp): a cell of a standard type or a polyhedron of the grid, cut
    // face by face from its point ids; a cell section that is one convex loop, fanned.
    void sliceGridCell(vtkIdType cellId, int type, const vtkIdType* pointIds);
    bool fillConvexSection(vtkIdType cellId);
    // Point data and finishing (slicefinish.cpp).
    void findUnboundedArrays();
    void weighUnboundedArrays(vtkIdType target, const std::pair<vtkIdType, double>* weights,
                              size_t count);
    void setWeightedValues(vtkIdType target, const std::vector<std::pair<vtkIdType, double>>& w,
                           bool insert);
    void reinterpolateInteriorSlicePoints();
    vtkSmartPointer<vtkPolyData> finish(vtkPolyData* outline);

    vtkDataSet* data_;
    Point3 origin_;
    Point3 normal_;
    bool flipped_ = false;
    int axis_ = 0;
    Point3 e1_, e2_;
    double tolerance_ = 0.0;
    double side_ = 1.0;  // orientation factor of the signed distances
    bool wantOutline_;
    bool fast_;
    vtkIdType inputPoints_ = 0;
    // The input points' coordinates when the data set keeps them in a plain array.
    const double* doubleCoordinates_ = nullptr;
    const float* floatCoordinates_ = nullptr;
    std::vector<double> distance_;
    std::vector<FaceCentroid> centroids_;

    vtkSmartPointer<vtkPolyData> slice_;
    vtkPoints* points_ = nullptr;
    vtkCellArray* polygons_ = nullptr;
    vtkPointData* pointData_ = nullptr;
    vtkCellData* cellData_ = nullptr;
    // Input point arrays (with their slice arrays) holding a value VTK's interpolation would
    // clamp: an infinity or NaN, or beyond the largest value it lets the array's type take.
    std::vector<std::pair<vtkDataArray*, vtkDataArray*>> unboundedArrays_;
    std::vector<SlicePoint> records_;
    std::vector<Point3> positions_;  // of the slice points, beside the output's copy
    EdgePointTable edgePoints_;
    std::unordered_map<std::vector<vtkIdType>, std::vector<IdPair>, IdListHash> faceCache_;
    std::vector<IdPair> outlineEdges_;  // made unique at the end
    bool faceEdge_ = false;
    IdPair currentChord_{-1, -1};
    vtkNew<vtkIdList> neighbours_;
    vtkNew<vtkIdList> scratchIds_;
    // Scratch reused from cell to cell: allocation per cut cell cost more than the cutting.
    std::vector<vtkIdType> faceIds_;
    std::vector<IdPair> cellSegments_;
    std::vector<IdPair> cellOutline_;
    std::vector<vtkIdType> nodes_;
    std::vector<vtkIdType> loop_;
    std::vector<vtkIdType> triangles_;
    std::vector<vtkIdType> crossings_;
    std::vector<vtkIdType> faceKey_;
    vtkNew<vtkIdList> weightIds_;
    std::vector<double> weightValues_;
    std::vector<std::pair<vtkIdType, double>> weights_;
    std::vector<std::array<vtkIdType, 3>> faceTriangles_;
    std::vector<std::array<vtkIdType, 3>> work_;
    std::vector<vtkIdType> meshEdgeNodes_;
    std::vector<std::pair<vtkIdType, Point3>> nodePositions_;
    std::vector<std::pair<double, vtkIdType>> keyed_;
    std::vector<double> value_;
    std::vector<std::array<double, 4>> samples_;
    vtkSmartPointer<vtkPoints> fillPoints_;
    vtkSmartPointer<vtkPolyData> fillLines_;
    vtkSmartPointer<vtkCellArray> fillLineCells_;
    vtkSmartPointer<vtkCellArray> fillTriangles_;
    vtkNew<vtkIdList> fillCell_;
    bool emitted_ = false;
};

}  // namespace vrix::post::slicing
