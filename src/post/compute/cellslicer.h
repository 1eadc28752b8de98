#pragma once

// The cell-by-cell plane slicer behind sliceCellsByPlane. Internal to the result computations.

#include "geometry/kernel/point3.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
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
class vtkDataSet;
class vtkGenericCell;
class vtkPointData;
class vtkPoints;
class vtkPolyData;

namespace vrix::post::slicing {

using geometry::Point3;
using IdPair = std::pair<vtkIdType, vtkIdType>;

struct IdPairHash {
    size_t operator()(const IdPair& p) const noexcept
    {
        return std::hash<vtkIdType>()(p.first) * 1000003u ^ std::hash<vtkIdType>()(p.second);
    }
};

struct IdListHash {
    size_t operator()(const std::vector<vtkIdType>& ids) const noexcept
    {
        size_t h = ids.size();
        for (vtkIdType id : ids)
            h ^= size_t(id) * 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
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
    CellSlicer(vtkDataSet* data, Point3 origin, Point3 normal, bool wantOutline);
    ~CellSlicer();

    // Null when the plane misses the data or no triangle was made; throws SliceError.
    vtkSmartPointer<vtkPolyData> run(vtkPolyData* outline);

private:
    // Set-up (cellslicer.cpp).
    bool prepareDistances();
    void sliceCell(vtkIdType cellId, vtkCell* cell);
    void cutFace(vtkIdType cellId, vtkCell* face, std::set<IdPair>& cellSegments);
    std::vector<IdPair> triangulatedFaceSegments(vtkIdType cellId, std::vector<vtkIdType> ids,
                                                 bool hasNeighbour);
    vtkIdType slicePointOnEdge(vtkIdType a, vtkIdType b);
    Point3 position(vtkIdType combinedId) const;
    Point3 slicePosition(vtkIdType sliceId) const { return positions_[sliceId]; }
    vtkIdType insertSlicePoint(const Point3& p);
    bool negative(vtkIdType combinedId) const { return !(distance_[combinedId] >= 0.0); }
    // Contours, repair and fill (slicecontours.cpp).
    bool assembleContour(CellContour& contour);
    void repairContour(vtkIdType cellId, CellContour& contour);
    std::vector<vtkIdType> fillSliceContours(vtkIdType cellId, const CellContour& contour);
    vtkIdType insertRepairPoint(const Point3& q, const CellContour& contour);
    void emitTriangles(vtkIdType cellId, const CellContour& contour,
                       const std::vector<vtkIdType>& triangles);
    // Point data and finishing (slicefinish.cpp).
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
    vtkIdType inputPoints_ = 0;
    std::vector<double> distance_;
    std::vector<FaceCentroid> centroids_;

    vtkSmartPointer<vtkPolyData> slice_;
    vtkPoints* points_ = nullptr;
    vtkCellArray* polygons_ = nullptr;
    vtkPointData* pointData_ = nullptr;
    vtkCellData* cellData_ = nullptr;
    std::vector<SlicePoint> records_;
    std::vector<Point3> positions_;  // of the slice points, beside the output's copy
    std::unordered_map<IdPair, vtkIdType, IdPairHash> edgePoints_;
    std::unordered_map<std::vector<vtkIdType>, std::vector<IdPair>, IdListHash> faceCache_;
    std::set<IdPair> outlineEdges_;
    bool faceEdge_ = false;
    IdPair currentChord_{-1, -1};
    vtkNew<vtkIdList> neighbours_;
    vtkNew<vtkIdList> scratchIds_;
    // Scratch reused from cell to cell: allocation per cut cell cost more than the cutting.
    std::vector<vtkIdType> faceIds_;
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
