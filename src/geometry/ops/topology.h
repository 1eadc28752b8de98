#pragma once

// Rebuild of closed bodies from planar polygon fragments: weld, group into faces, repair
// T-junctions, triangulate, check the 2-manifold, split into shells and attach cavities.

#include "geometry/ops/records.h"
#include "geometry/ops/triangleset.h"

#include <span>
#include <vector>

namespace vrix::geometry {

// One planar polygon of a result, counter-clockwise seen from outside, in normalised coordinates.
struct MeshFragment {
    std::vector<Point3> polygon;
    std::int32_t operand = 0;
    std::int32_t region = 0;
};

// The planar polygons of a result, each counter-clockwise seen from outside, in normalised
// coordinates, with the operand and region each comes from. The corners of all of them share one
// list (fragment f's run from start[f] to start[f + 1]): a Boolean makes one per kept piece, and
// a list of its own for each would cost an allocation apiece.
struct MeshFragments {
    LargeList<Point3> corners;
    std::vector<std::size_t> start{0};
    std::vector<std::int32_t> operand;
    std::vector<std::int32_t> region;
    // Of a fragment that is a whole triangle of its operand's set: twice that triangle's number,
    // plus one when its corners run in reverse; kCut for any other fragment. The rebuild then
    // knows its corners as the mesh's vertices.
    static constexpr std::uint32_t kCut = 0xffffffffu;
    std::vector<std::uint32_t> wholeTriangle;

    std::size_t size() const { return operand.size(); }
    bool empty() const { return operand.empty(); }
    std::span<const Point3> polygon(std::size_t f) const
    {
        return {corners.data() + start[f], start[f + 1] - start[f]};
    }
    // Appends a fragment with the corners in the given order, or in the reverse order.
    void add(std::span<const Point3> polygon, std::int32_t fromOperand, std::int32_t fromRegion,
             bool reversed = false, std::uint32_t whole = kCut)
    {
        if (reversed)
            corners.insert(corners.end(), polygon.rbegin(), polygon.rend());
        else
            corners.insert(corners.end(), polygon.begin(), polygon.end());
        start.push_back(corners.size());
        operand.push_back(fromOperand);
        region.push_back(fromRegion);
        wholeTriangle.push_back(whole == kCut ? kCut : 2 * whole + (reversed ? 1 : 0));
    }
    void add(const MeshFragment& fragment)
    {
        add(fragment.polygon, fragment.operand, fragment.region);
    }
    MeshFragment fragment(std::size_t f) const
    {
        const std::span<const Point3> p = polygon(f);
        return {{p.begin(), p.end()}, operand[f], region[f]};
    }
};

// One output face under construction.
struct FaceGroup {
    std::vector<FaceSource> sources;
    Point3 normal{0, 0, 0};
    Point3 point{0, 0, 0};
    bool mergeable = false;
};

double signedPlaneDistance(const FaceGroup& group, const Point3& point);

// True when the closed component (triangles of the mesh listed by index) surrounds the point.
bool componentEnclosesPoint(std::span<const Point3> vertices,
                            std::span<const std::array<std::uint64_t, 3>> triangles,
                            std::span<const std::uint64_t> component, const Point3& q);

// Appends one solid per rebuilt body, with the sources of each of its faces, to the result.
// Throws std::runtime_error with a user message; what was appended before stays in the result.
void reconstructTopology(const MeshFragments& fragments, const TriangleSet& firstSet,
                         const TriangleSet& secondSet, const Point3& centre, double scale,
                         double deflection, BooleanResult& result, double weldTolerance);
// The same from fragments listed one by one (a template, so that an empty brace list names the
// flat form).
template <typename Allocator>
void reconstructTopology(const std::vector<MeshFragment, Allocator>& fragments,
                         const TriangleSet& firstSet, const TriangleSet& secondSet,
                         const Point3& centre, double scale, double deflection,
                         BooleanResult& result, double weldTolerance)
{
    MeshFragments list;
    for (const MeshFragment& fragment : fragments)
        list.add(fragment);
    reconstructTopology(list, firstSet, secondSet, centre, scale, deflection, result,
                        weldTolerance);
}

}  // namespace vrix::geometry
