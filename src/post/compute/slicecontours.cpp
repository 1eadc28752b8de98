/*
 * Turns the line segments that a plane cuts from one mesh cell into output triangles. The segments
 * become closed loops, loops that overlap are rebuilt by even-odd filling, the loops are
 * triangulated with holes left open, and the triangles are split and appended to the output
 * together with the source cell's data. Slice point ids link these steps, and their positions,
 * weights and flags are shared with the cells sliced before and after. Repairing and filling both
 * need a contour whose adjacency and loops are already built. Lengths are compared with one
 * tolerance and areas with its square, and a contour that cannot be filled raises SliceError.
 */
#include "post/compute/cellslicer.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkContourTriangulator.h>
#include <vtkDataSet.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <QPainterPath>
#include <QString>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vrix::post::slicing {

using geometry::add;
using geometry::cross;
using geometry::dot;
using geometry::magnitude;
using geometry::scale;
using geometry::subtract;

namespace {

double squared(Point3 p)
{
    return dot(p, p);
}

// Σ (p_j − p0) × (p_j+1 − p0) over a closed loop.
template <typename Position>
Point3 areaVector(const std::vector<vtkIdType>& loop, Position position, Point3 p0)
{
    // The result points along the loop's normal with twice the enclosed area as its length: a unit
    // square gives 1 + 1 = 2. Working from p0 keeps the products small for a cell far from the
    // origin.
    Point3 sum{};
    for (size_t j = 0; j < loop.size(); ++j)
        sum = add(sum, cross(subtract(position(loop[j]), p0),
                             subtract(position(loop[(j + 1) % loop.size()]), p0)));
    return sum;
}

}  // namespace

// The cell's segments as a planar graph, merged within the tolerance, traced into loops that
// bound its faces counter-clockwise about the normal.
bool CellSlicer::assembleContour(CellContour& contour)
{
    std::vector<vtkIdType> nodes;
    nodes.reserve(2 * contour.segments.size());
    for (const IdPair& s : contour.segments) {
        nodes.push_back(s.first);
        nodes.push_back(s.second);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    // Each node merges into the first earlier node within the tolerance (as that one merged).
    std::vector<vtkIdType> mergedTo(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Taking over the earlier node's own target makes merging chain. With nodes 3, 7 and 9,
        // where 7 is near 3 and 9 is near 7 but not near 3, both 7 and 9 end up as 3.
        mergedTo[i] = nodes[i];
        const Point3 p = slicePosition(nodes[i]);
        for (size_t e = 0; e < i; ++e)
            if (squared(subtract(p, slicePosition(nodes[e]))) <= tolerance_ * tolerance_) {
                mergedTo[i] = mergedTo[e];
                break;
            }
    }
    const auto merged = [&nodes, &mergedTo](vtkIdType id) {
        // The binary search needs nodes sorted and the id among them, which holds for the ends of
        // the segments they were collected from.
        return mergedTo[size_t(std::lower_bound(nodes.begin(), nodes.end(), id) - nodes.begin())];
    };
    std::set<IdPair> segments;
    for (const IdPair& s : contour.segments) {
        const vtkIdType a = merged(s.first), b = merged(s.second);
        // A segment whose ends merged has no length left and is dropped. Ordering the ends lets
        // the set unite segments that became the same after merging.
        if (a != b)
            segments.insert({std::min(a, b), std::max(a, b)});
    }
    contour.segments = std::move(segments);
    for (const IdPair& s : contour.segments) {
        // The lists are appended to, so the contour has to arrive with an empty adjacency.
        contour.adjacency[s.first].push_back(s.second);
        contour.adjacency[s.second].push_back(s.first);
    }
    for (auto& [node, neighbours] : contour.adjacency) {
        const Point3 p = slicePosition(node);
        std::vector<std::pair<double, vtkIdType>>& keyed = keyed_;
        keyed.clear();
        for (vtkIdType q : neighbours) {
            const Point3 d = subtract(slicePosition(q), p);
            // The neighbours are sorted by their angle in the plane about this node, because the
            // tracing below picks its next segment by position in this list.
            keyed.push_back({std::atan2(dot(d, e2_), dot(d, e1_)), q});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            neighbours[i] = keyed[i].second;
    }

    // Holds directed segments. A segment can bound a face on either side, so it is walked once in
    // each direction.
    std::set<IdPair> visited;
    const auto position = [this](vtkIdType id) { return slicePosition(id); };
    const double tol2 = tolerance_ * tolerance_;
    for (const auto& [a, list] : contour.adjacency) {
        for (vtkIdType b : list) {
            if (visited.count({a, b}))
                continue;
            std::vector<vtkIdType> loop;
            vtkIdType u = a, v = b;
            while (true) {
                // Meeting a directed segment again before the loop has closed means the walk can
                // never return to its start, so this also keeps it from running forever.
                if (!visited.insert({u, v}).second)
                    throw SliceError("Invalid slice-contour connectivity.");
                loop.push_back(v);
                const std::vector<vtkIdType>& around = contour.adjacency.at(v);
                const auto at = std::find(around.begin(), around.end(), u);
                if (at == around.end())
                    throw SliceError("Invalid slice-contour connectivity.");
                const size_t index = static_cast<size_t>(at - around.begin());
                // The neighbour just before u in the sorted list is the next one clockwise from
                // where the walk came, which keeps the bounded face on the left. With neighbours
                // p, q, r, arriving from q leads on to p, and arriving from p wraps round to r. At
                // a dead end the only neighbour is u, so the walk turns back.
                const vtkIdType next = around[(index + around.size() - 1) % around.size()];
                // The loop is closed when the walk would repeat its first directed segment.
                // Reaching node a alone is not enough, since a node where several faces touch can
                // be passed more than once.
                if (v == a && next == b)
                    break;
                u = v;
                v = next;
            }
            if (loop.size() > 1 && loop.back() == loop.front())
                loop.pop_back();
            // A segment standing alone is walked there and back and gives just two nodes, which
            // bound nothing.
            if (loop.size() < 3)
                continue;
            const Point3 p0 = slicePosition(loop[0]);
            const double area = dot(normal_, areaVector(loop, position, p0));
            double absolute = 0.0;
            for (size_t j = 0; j < loop.size(); ++j)
                absolute += std::abs(dot(normal_, cross(subtract(position(loop[j]), p0),
                                                        subtract(position(loop[(j + 1) % loop.size()]), p0))));
            // A bounded face is walked counter-clockwise and has a positive area, while the walk
            // round the outside of the contour comes out negative and is dropped. The area here is
            // twice the enclosed one.
            if (area > tol2 || (std::abs(area) <= tol2 && absolute > tol2 && loop[1] < loop.back()))
                contour.loops.push_back(std::move(loop));
        }
    }
    return !contour.loops.empty();
}

// Overlapping or self-intersecting loops (from warped or concave cells) are resolved by
// even-odd filling in the plane, so doubly covered regions become holes.
void CellSlicer::repairContour(vtkIdType cellId, CellContour& contour)
{
    // Needs at least one loop, so this may run only after assembleContour returned true.
    const Point3 c = slicePosition(contour.loops.front().front());
    double reach = 0.0;
    for (const auto& [node, list] : contour.adjacency)
        reach = std::max(reach, magnitude(subtract(slicePosition(node), c)));
    // A contour no larger than the tolerance keeps its loops, which also avoids dividing by a
    // vanishing reach below.
    if (!(reach > tolerance_))
        return;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& loop : contour.loops) {
        QPolygonF polygon;
        for (vtkIdType id : loop) {
            const Point3 d = subtract(slicePosition(id), c);
            // Coordinates are taken relative to c and divided by the reach, so the path lies
            // within -1 to 1 whatever the size and place of the cell.
            polygon << QPointF(dot(d, e1_) / reach, dot(d, e2_) / reach);
        }
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    std::vector<std::vector<vtkIdType>> repaired;
    for (const QPolygonF& polygon : path.simplified().toSubpathPolygons(QTransform())) {
        std::vector<vtkIdType> loop;
        for (const QPointF& vertex : polygon) {
            const Point3 q = add(c, scale(add(scale(e1_, vertex.x()), scale(e2_, vertex.y())), reach));
            vtkIdType id = -1;
            // The vertices come back as plain coordinates, so each is matched to a known node
            // within the tolerance. One without a match is a place where segments cross and
            // becomes a new slice point.
            for (const auto& [node, list] : contour.adjacency)
                if (squared(subtract(slicePosition(node), q)) <= tolerance_ * tolerance_) {
                    id = node;
                    break;
                }
            if (id < 0) {
                id = insertRepairPoint(q, contour);
                // Registers the new point with no neighbours. Later vertices at the same place
                // then find it, and fillSliceContours, which numbers its points from the
                // adjacency, can look it up.
                contour.adjacency[id];
            }
            // Neighbouring vertices may map to the same node, and a repeated node would give an
            // edge without length.
            if (loop.empty() || loop.back() != id)
                loop.push_back(id);
        }
        if (loop.size() > 1 && loop.back() == loop.front())
            loop.pop_back();
        if (loop.size() >= 3)
            repaired.push_back(std::move(loop));
    }
    if (repaired.empty())
        throw SliceError(QStringLiteral("Could not fill slice contour of mesh cell %1.")
                             .arg(cellId)
                             .toStdString());
    contour.loops = std::move(repaired);
}

// Adds a slice point at q, with values interpolated from the ends of the contour segments that
// pass through it. It reads the old loops and the segments, so repairContour replaces the loops
// only after its last call.
vtkIdType CellSlicer::insertRepairPoint(const Point3& q, const CellContour& contour)
{
    const double reach2 = [&] {
        double r = 0.0;
        const Point3 c = slicePosition(contour.loops.front().front());
        for (const auto& [node, list] : contour.adjacency)
            r = std::max(r, squared(subtract(slicePosition(node), c)));
        return r;
    }();
    std::map<vtkIdType, double> weights;
    int counted = 0;
    for (const IdPair& s : contour.segments) {
        const Point3 a = slicePosition(s.first), b = slicePosition(s.second);
        const Point3 ab = subtract(b, a);
        const double length2 = squared(ab);
        if (!(length2 > 0.0))
            continue;
        const double t = std::clamp(dot(subtract(q, a), ab) / length2, 0.0, 1.0);
        // A segment counts when q is within the tolerance of it, or within 1e-10 of the contour's
        // reach if that is larger.
        if (squared(subtract(q, add(a, scale(ab, t)))) <=
            std::max(reach2 * 1e-20, tolerance_ * tolerance_)) {
            // Each segment shares a weight of 1 between its ends, and dividing by the count below
            // makes the total 1 again. With q a quarter along segment 5-8 and halfway along 6-9,
            // the weights are 0.375 for 5, 0.125 for 8 and 0.25 each for 6 and 9.
            weights[s.first] += 1.0 - t;
            weights[s.second] += t;
            ++counted;
        }
    }
    if (counted == 0)
        throw SliceError("Cannot interpolate a repaired slice intersection.");
    std::vector<std::pair<vtkIdType, double>> list;
    for (auto& [id, w] : weights)
        list.push_back({id, w / counted});
    const vtkIdType id = insertSlicePoint(q);
    setWeightedValues(id, list, true);
    SlicePoint record;
    for (const auto& [from, w] : list)
        record.weights[from] = w;
    // Records are looked up by slice point id, so one must be appended for each inserted point, in
    // the same order.
    records_.push_back(std::move(record));
    return id;
}

// Triangulates the loops and returns slice point ids, three in a row per triangle,
// counter-clockwise about the normal. The triangulator sees local ids from 0 upwards, which are
// translated back at the end.
std::vector<vtkIdType> CellSlicer::fillSliceContours(vtkIdType cellId, const CellContour& contour)
{
    // The VTK objects are created for the first cell and then reused, so each one has to be reset
    // before it is filled again.
    if (!fillPoints_) {
        fillPoints_ = vtkSmartPointer<vtkPoints>::New();
        fillPoints_->SetDataTypeToDouble();
        fillLines_ = vtkSmartPointer<vtkPolyData>::New();
        fillLineCells_ = vtkSmartPointer<vtkCellArray>::New();
        fillTriangles_ = vtkSmartPointer<vtkCellArray>::New();
    }
    vtkPoints* local = fillPoints_;
    local->Reset();
    // The nodes in ascending order, so that a node's local id is its rank among them.
    std::vector<vtkIdType> toSlice;
    toSlice.reserve(contour.adjacency.size());
    for (const auto& [node, list] : contour.adjacency) {
        const Point3 p = slicePosition(node);
        local->InsertNextPoint(p.x, p.y, p.z);
        toSlice.push_back(node);
    }
    const auto toLocal = [&toSlice](vtkIdType node) {
        const auto at = std::lower_bound(toSlice.begin(), toSlice.end(), node);
        if (at == toSlice.end() || *at != node)
            throw std::out_of_range("slice contour node");
        return static_cast<vtkIdType>(at - toSlice.begin());
    };
    // The inside test below works on the two coordinates left after dropping the one along axis_:
    // for axis_ 2, h is x and v is y. The normal must have a part along axis_, or the projection
    // would collapse to a line.
    const int h = (axis_ + 1) % 3, v = (axis_ + 2) % 3;
    const auto coordinate = [](Point3 p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    const auto position = [this](vtkIdType id) { return slicePosition(id); };
    vtkPolyData* lines = fillLines_;
    lines->Initialize();  // drops the previous cell's links and cell map
    lines->SetPoints(local);
    vtkCellArray* lineCells = fillLineCells_;
    lineCells->Reset();
    std::vector<std::vector<vtkIdType>> oriented;
    const auto convexAbout = [this](const std::vector<vtkIdType>& loop, const auto& at) {
        for (size_t j = 0; j < loop.size(); ++j) {
            const Point3 a = at(loop[j]), b = at(loop[(j + 1) % loop.size()]),
                         c = at(loop[(j + 2) % loop.size()]);
            // Points on one straight cut of a face may bend either way by rounding.
            const Point3 ab = subtract(b, a), bc = subtract(c, b);
            // Compares the sine of the turn, so the limit of 1e-6 does not depend on the lengths
            // of the sides.
            if (dot(cross(ab, bc), normal_) < -1e-6 * magnitude(ab) * magnitude(bc))
                return false;
        }
        return true;
    };
    for (size_t l = 0; l < contour.loops.size(); ++l) {
        std::vector<vtkIdType> loop = contour.loops[l];
        const Point3 p = slicePosition(loop.front());
        int containing = 0;
        for (size_t o = 0; o < contour.loops.size(); ++o) {
            if (o == l)
                continue;
            const auto& other = contour.loops[o];
            bool onBoundary = false, inside = false;
            for (size_t j = 0; j < other.size(); ++j) {
                const Point3 a = slicePosition(other[j]), b = slicePosition(other[(j + 1) % other.size()]);
                const Point3 ab = subtract(b, a);
                const double length2 = squared(ab);
                const double t = length2 > 0.0 ? std::clamp(dot(subtract(p, a), ab) / length2, 0.0, 1.0) : 0.0;
                // A first point lying on another loop's boundary does not count as inside it, so
                // loops that touch there are not taken for nested ones.
                if (squared(subtract(p, add(a, scale(ab, t)))) <= tolerance_ * tolerance_)
                    onBoundary = true;
                const double ay = coordinate(a, v), by = coordinate(b, v), py = coordinate(p, v);
                // Strict on one side only, so a corner level with p is counted once: for py = 1 an
                // edge from 1 to 3 crosses, while its neighbour from -1 to 1 does not. A level
                // edge never crosses, so the division below cannot be by zero.
                if ((ay > py) != (by > py)) {
                    const double x = coordinate(a, h) + (py - ay) / (by - ay) * (coordinate(b, h) - coordinate(a, h));
                    if (x > coordinate(p, h))
                        inside = !inside;
                }
            }
            if (!onBoundary && inside)
                ++containing;
        }
        // Nesting alternates: a loop inside one other is a hole, and a loop inside two is filled
        // again.
        const bool hole = containing % 2 == 1;
        // Outer loops must run counter-clockwise and holes clockwise, which is how the
        // triangulator tells them apart. A hole of area +4 becomes -4 here and is reversed.
        const double area = dot(areaVector(loop, position, p), normal_) * (hole ? -1.0 : 1.0);
        if (area < 0.0)
            std::reverse(loop.begin(), loop.end());
        for (size_t j = 0; j < loop.size(); ++j) {
            const vtkIdType ends[2] = {toLocal(loop[j]), toLocal(loop[(j + 1) % loop.size()])};
            lineCells->InsertNextCell(2, ends);
        }
        oriented.push_back(std::move(loop));
    }
    lines->SetLines(lineCells);
    vtkCellArray* triangles = fillTriangles_;
    triangles->Reset();
    const double n[3] = {normal_.x, normal_.y, normal_.z};
    if (!vtkContourTriangulator::TriangulateContours(lines, 0, lineCells->GetNumberOfCells(),
                                                     triangles, n)) {
        // The triangulator gives up on contours far smaller than their distance from the
        // origin (a plane passing a mesh point at a hair's breadth); one convex loop is fanned.
        std::vector<vtkIdType> fan;
        if (contour.loops.size() == 1 && convexAbout(oriented.front(), position))
            for (size_t j = 1; j + 1 < oriented.front().size(); ++j)
                fan.insert(fan.end(), {oriented.front()[0], oriented.front()[j],
                                       oriented.front()[j + 1]});
        if (fan.empty())
            throw SliceError(QStringLiteral("Could not fill slice contour of mesh cell %1.")
                                 .arg(cellId)
                                 .toStdString());
        return fan;
    }
    std::vector<vtkIdType> result;
    vtkIdList* cell = fillCell_;
    triangles->InitTraversal();
    while (triangles->GetNextCell(cell)) {
        if (cell->GetNumberOfIds() != 3)
            throw SliceError("Invalid slice triangle.");
        for (vtkIdType j = 0; j < 3; ++j)
            result.push_back(toSlice[static_cast<size_t>(cell->GetId(j))]);
    }
    return result;
}

// Appends the triangles of one cell to the output. cellNodes are the candidates for splitting
// triangle edges, so a point on a straight side that the triangulation passed over still becomes a
// corner.
void CellSlicer::emitTriangles(vtkIdType cellId, const std::vector<vtkIdType>& cellNodes,
                               const std::vector<vtkIdType>& triangles)
{
    const double tol2 = tolerance_ * tolerance_;
    std::vector<IdPair>& cellOutline = cellOutline_;
    cellOutline.clear();
    std::vector<std::array<vtkIdType, 3>>& work = work_;
    work.clear();
    auto& nodes = nodePositions_;
    nodes.clear();
    for (vtkIdType node : cellNodes)
        nodes.push_back({node, slicePosition(node)});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        work.push_back({triangles[t], triangles[t + 1], triangles[t + 2]});
    while (!work.empty()) {
        const std::array<vtkIdType, 3> tri = work.back();
        work.pop_back();
        bool split = false;
        for (int e = 0; e < 3 && !split; ++e) {
            const vtkIdType x = tri[e], y = tri[(e + 1) % 3], z = tri[(e + 2) % 3];
            const Point3 a = slicePosition(x), b = slicePosition(y);
            const Point3 ab = subtract(b, a);
            const double length2 = squared(ab);
            // An edge no longer than the tolerance is not split, which also keeps length2 away
            // from zero in the division below.
            if (!(length2 > tol2))
                continue;
            for (const auto& [q, position] : nodes) {
                if (q == tri[0] || q == tri[1] || q == tri[2])
                    continue;
                const Point3 aq = subtract(position, a);
                const double t = dot(aq, ab) / length2;
                // The cross product's length is the distance from the line times the edge length,
                // so this tests the distance against the tolerance without a square root.
                if (t > 0.0 && t < 1.0 && squared(cross(ab, aq)) <= tol2 * length2) {
                    // Both halves keep the winding of the triangle and go back on the stack,
                    // because further nodes may lie on their edges.
                    work.push_back({x, q, z});
                    work.push_back({q, y, z});
                    split = true;
                    break;
                }
            }
        }
        if (split)
            continue;
        const Point3 a = slicePosition(tri[0]);
        if (squared(cross(subtract(slicePosition(tri[1]), a), subtract(slicePosition(tri[2]), a))) <=
            tol2 * tol2)
            continue;
        vtkIdType ids[3] = {tri[0], tri[1], tri[2]};
        if (flipped_)
            std::swap(ids[1], ids[2]);
        // The id of the new polygon is also the row its cell data is copied to, so both must grow
        // in step.
        const vtkIdType out = polygons_->InsertNextCell(3, ids);
        cellData_->CopyData(data_->GetCellData(), cellId, out);
        emitted_ = true;
        if (wantOutline_)
            for (int e = 0; e < 3; ++e) {
                const IdPair edge{std::min(ids[e], ids[(e + 1) % 3]), std::max(ids[e], ids[(e + 1) % 3])};
                // An edge met a second time lies between two triangles and is taken out again.
                // Triangles 1-2-3 and 1-3-4 share 1-3, which leaves 1-2, 2-3, 3-4 and 1-4 as the
                // outline of the cell.
                if (auto at = std::find(cellOutline.begin(), cellOutline.end(), edge);
                    at != cellOutline.end())
                    cellOutline.erase(at);
                else
                    cellOutline.push_back(edge);
            }
    }
    outlineEdges_.insert(outlineEdges_.end(), cellOutline.begin(), cellOutline.end());
    std::vector<vtkIdType>& meshEdgeNodes = meshEdgeNodes_;
    meshEdgeNodes.clear();
    for (vtkIdType node : cellNodes)
        if (records_[node].onMeshEdge)
            meshEdgeNodes.push_back(node);
    for (vtkIdType node : cellNodes) {
        SlicePoint& record = records_[node];
        // Such a point collects the mesh-edge points of this cell as references. The list is
        // appended to, so a point shared by several cells gathers those of each and may hold the
        // same id more than once.
        if (record.interior && !record.onMeshEdge)
            record.referencePoints.insert(record.referencePoints.end(), meshEdgeNodes.begin(),
                                          meshEdgeNodes.end());
    }
}

}  // namespace vrix::post::slicing
