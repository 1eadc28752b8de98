/*
 * Answers adjacency questions about an indexed triangle list and groups triangles into smooth
 * regions. vertexNeighbours reads the table made by vertexIncidence, which must come from the same
 * triangles and be rebuilt once they change. labelSmoothRegions works separately: it pairs
 * triangles across shared edges, flattens the pairs into an adjacency array, and flood-fills that
 * array to give each group without a face number its own negative label.
 */
#include "meshing/native/surfacetopology.h"

#include "meshing/native/vertexedges.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

// Each vertex index must be below pointCount, since it is used directly as a position in the
// table.
VertexIncidence vertexIncidence(const std::vector<Triangle>& triangles, std::size_t pointCount)
{
    VertexIncidence incidence(pointCount);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const std::int32_t v : triangles[t].v)
            incidence[std::size_t(v)].insert(std::int32_t(t));
    }
    return incidence;
}

std::set<std::int32_t> vertexNeighbours(const VertexIncidence& incidence,
                                        const std::vector<Triangle>& triangles, std::int32_t v)
{
    std::set<std::int32_t> neighbours;
    for (const std::int32_t t : incidence[std::size_t(v)]) {
        for (const std::int32_t w : triangles[std::size_t(t)].v) {
            if (w != v)
                neighbours.insert(w);
        }
    }
    return neighbours;
}

double shapeMeasure(const Point& p0, const Point& p1, const Point& p2)
{
    const double twiceArea = geometry::magnitude(
        geometry::cross(geometry::subtract(p1, p0), geometry::subtract(p2, p0)));
    return shapeMeasure(p0, p1, p2, twiceArea);
}


void labelSmoothRegions(std::vector<Triangle>& triangles, const std::vector<Point>& points,
                        double featureAngle, const std::function<void()>& cancel)
{
    std::vector<Point> normals;
    normals.reserve(triangles.size());
    // Per edge, its use count and first two triangles.
    struct Uses {
        std::int32_t count = 0;
        std::int32_t first = -1, second = -1;
    };
    VertexEdges<Uses> edges(triangles, points.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        const Point& p0 = points[std::size_t(tri.v[0])];
        const Point n = geometry::cross(geometry::subtract(points[std::size_t(tri.v[1])], p0),
                                        geometry::subtract(points[std::size_t(tri.v[2])], p0));
        normals.push_back(geometry::scale(n, 1.0 / geometry::magnitude(n)));
        for (const EdgeKey& e : triangleEdgeKeys(tri)) {
            // A third triangle on an edge overwrites second, which does no harm because edges with
            // a count other than 2 are skipped below.
            Uses& u = edges[e];
            (u.count == 0 ? u.first : u.second) = std::int32_t(t);
            ++u.count;
        }
    }

    // The regions are the connected groups whatever order the neighbours are listed in.
    const double limit = std::cos(std::acos(-1.0) * featureAngle / 180.0);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // smooth neighbours
    for (std::size_t v = 0; v < edges.vertexCount(); ++v) {
        for (const auto& entry : edges.list(v)) {
            const Uses& u = entry.value;
            if (u.count != 2)
                continue;
            const Triangle& tb = triangles[std::size_t(u.first)];
            const Triangle& tt = triangles[std::size_t(u.second)];
            // With a featureAngle of 60 degrees the limit is 0.5, so normals up to 60 degrees
            // apart join. The test is between neighbours only, so a finely faceted cylinder can
            // become one region although its normals turn full circle.
            if (tb.patch == tt.patch && tb.face == tt.face &&
                geometry::dot(normals[std::size_t(u.first)], normals[std::size_t(u.second)]) >=
                    limit)
                pairs.emplace_back(u.first, u.second);
        }
    }
    // Each triangle's neighbours in one flat array, in the order of the pairs.
    std::vector<std::size_t> offsets(triangles.size() + 1, 0);
    // Counts are stored one slot ahead so that the running sum turns them into start positions.
    // For three triangles and the pairs (0,1) and (1,2), offsets goes from 0,1,2,1 to 0,1,3,4 and
    // adjacent becomes 1,0,2,1.
    for (const auto& [b, t] : pairs) {
        ++offsets[std::size_t(b) + 1];
        ++offsets[std::size_t(t) + 1];
    }
    for (std::size_t k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];
    std::vector<std::int32_t> adjacent(offsets.back());
    {
        // A separate set of write positions leaves offsets intact for the flood fill.
        std::vector<std::size_t> filled(offsets.begin(), offsets.end() - 1);
        for (const auto& [b, t] : pairs) {
            adjacent[filled[std::size_t(b)]++] = t;
            adjacent[filled[std::size_t(t)]++] = b;
        }
    }

    std::vector<char> visited(triangles.size(), 0);
    std::vector<std::int32_t> region;
    std::int32_t label = -2;
    for (std::size_t start = 0; start < triangles.size(); ++start) {
        if (visited[start])
            continue;
        if (cancel)
            cancel();
        region.assign(1, std::int32_t(start));
        visited[start] = 1;
        // The region doubles as the work queue and grows during the loop, so it is walked by
        // index: push_back may move its storage.
        for (std::size_t i = 0; i < region.size(); ++i) {
            const std::size_t r = std::size_t(region[i]);
            for (std::size_t k = offsets[r]; k < offsets[r + 1]; ++k) {
                const std::int32_t n = adjacent[k];
                if (!visited[std::size_t(n)]) {
                    visited[std::size_t(n)] = 1;
                    region.push_back(n);
                }
            }
        }
        // Paired triangles have equal face values, so testing the start triangle settles it for
        // the whole region. The label drops even for regions that keep their face, so labels can
        // have gaps: unlabelled, numbered, unlabelled gives -2 and -4.
        if (triangles[start].face < 0) {
            for (const std::int32_t t : region)
                triangles[std::size_t(t)].face = label;
        }
        --label;
    }
}

}  // namespace vrix::meshing
