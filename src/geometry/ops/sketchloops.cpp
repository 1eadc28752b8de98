/*
 * Finds the closed outlines that a picked edge takes part in. Edge ends are merged into joints, a
 * breadth-first walk over the joints gathers the edges connected to the picked one, and region
 * detection runs on that component alone. A region that uses the picked edge is kept only if its
 * source edges, taken whole, rebuild the same outer loop. Region sources are positions within the
 * component and are mapped back to the caller's indices before they are returned.
 */
#include "geometry/ops/sketchloops.h"

#include "geometry/kernel/surface.h"
#include "geometry/ops/sketchpredicates.h"
#include "geometry/ops/sketchregions.h"

#include <algorithm>
#include <deque>

namespace vrix::geometry {

std::size_t findOrAddJoint(SketchJoints& joints, Point3 point)
{
    const auto i = std::size_t(findOrAddPoint(joints.points, point, 1e-7));
    // An index past the edge lists means the point was just appended; the empty list keeps points
    // and edges in step.
    if (i >= joints.edges.size())
        joints.edges.emplace_back();
    return i;
}

std::vector<std::vector<std::size_t>> findClosedLoops(const std::vector<Edge>& edges, int index)
{
    std::vector<std::vector<std::size_t>> loops;
    try {
        if (index < 0 || std::size_t(index) >= edges.size())
            return loops;
        const auto picked = std::size_t(index);
        const Edge& pickedEdge = edges[picked];
        if (!isValid(pickedEdge))
            return loops;
        // An edge whose ends meet is a loop by itself, so its neighbours are not searched: the
        // result is this one index, or nothing if no planar surface can be built from it.
        if (magnitude(subtract(pickedEdge.valueAt(0.0), pickedEdge.valueAt(1.0))) <= 1e-7) {
            Surface alone;
            if (planarSurfaceFromEdges({pickedEdge}, alone))
                loops.push_back({picked});
            return loops;
        }

        SketchJoints joints;
        std::vector<std::size_t> starts(edges.size()), ends(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // Skipped edges keep joint 0 in both arrays but enter no joint's list, so the walk
            // cannot reach them.
            if (!isValid(edges[i]))
                continue;
            starts[i] = findOrAddJoint(joints, edges[i].valueAt(0.0));
            ends[i] = findOrAddJoint(joints, edges[i].valueAt(1.0));
            joints.edges[starts[i]].push_back(i);
            if (ends[i] != starts[i])
                joints.edges[ends[i]].push_back(i);
        }

        std::vector<bool> marked(edges.size(), false);
        marked[picked] = true;
        std::deque<std::size_t> queue{picked};
        while (!queue.empty()) {
            const std::size_t e = queue.front();
            queue.pop_front();
            for (const std::size_t joint : {starts[e], ends[e]})
                for (const std::size_t other : joints.edges[joint])
                    if (!marked[other]) {
                        marked[other] = true;
                        queue.push_back(other);
                    }
        }

        std::vector<Edge> component;
        std::vector<std::size_t> inputIndex;
        // If the component is made of input edges 1, 3 and 4 and edge 3 is picked, position is 1,
        // and a region source 2 stands for input edge 4.
        int position = -1;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (!marked[i])
                continue;
            if (i == picked)
                position = int(component.size());
            component.push_back(edges[i]);
            inputIndex.push_back(i);
        }
        if (component.size() < 2)
            return loops;

        for (const SketchRegion& region : sketchRegions(component)) {
            const auto& sources = region.sourceEdges;
            if (std::find(sources.begin(), sources.end(), position) == sources.end())
                continue;
            std::vector<Edge> outline;
            std::vector<std::size_t> indices;
            for (const int s : sources) {
                outline.push_back(component[std::size_t(s)]);
                indices.push_back(inputIndex[std::size_t(s)]);
            }
            Surface whole;
            // A region may be bounded by mere pieces of its source edges, for instance where edges
            // cross. The whole edges then form no surface or a different outer loop, and the
            // region is dropped.
            if (!planarSurfaceFromEdges(outline, whole) || whole.loops.empty() ||
                region.surface.loops.empty() || !coplanarSurfaces(whole, region.surface) ||
                !loopsCoincide(whole.loops[0], region.surface.loops[0], 2e-7))
                continue;
            // Sorting makes equal edge sets compare equal, so two regions with the same sources
            // give one loop.
            std::sort(indices.begin(), indices.end());
            if (std::find(loops.begin(), loops.end(), indices) == loops.end())
                loops.push_back(std::move(indices));
        }
        std::sort(loops.begin(), loops.end());
    } catch (...) {
        loops.clear();
    }
    return loops;
}

}  // namespace vrix::geometry
