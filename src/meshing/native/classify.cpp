// Point-in-domain classification: the parity of ray crossings along up to three fixed skew
// directions, with an exact orientation test for a crossing at the ray's origin and the winding
// number as the last resort when every ray grazes an edge or a vertex.

#include "meshing/native/predicates.h"
#include "meshing/native/segmenttest.h"
#include "meshing/native/surfaceindex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::meshing {

namespace {

// No component is zero, so the slab divisions below stay finite, and the lengths are close to one,
// so t along a ray is nearly a distance.
constexpr Point kRays[3] = {{0.873231, 0.437113, 0.215709},
                            {-0.193917, 0.812371, 0.549127},
                            {0.613793, -0.319171, 0.733193}};

}  // namespace

// Returns 1 inside, -1 outside and 0 on the surface. Each direction walks the tree for a full
// crossing count; the first one that grazes nothing decides by parity, and the later ones are
// tried only after a graze. An empty tree gives no crossings, hence -1.
std::int32_t SurfaceIndex::classifyPoint(const Point& q) const
{
    const double qc[3] = {q.x, q.y, q.z};
    constexpr double kParallel = 32.0 * std::numeric_limits<double>::epsilon();
    for (const Point& d : kRays) {
        const double dc[3] = {d.x, d.y, d.z};
        int crossings = 0;
        bool ambiguous = false;
        bool onBoundary = false;
        std::int32_t stack[128];
        int top = 0;
        if (!nodes.empty())
            stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes[std::size_t(stack[--top])];
            // Starting at zero drops the boxes behind q. The 1e-12 slack keeps a flat box, whose
            // two planes coincide, from being lost to rounding.
            double enter = 0.0;
            double exit = 1e100;
            for (int i = 0; i < 3; ++i) {
                const double t1 = (node.min[i] - qc[i]) / dc[i];
                const double t2 = (node.max[i] - qc[i]) / dc[i];
                enter = std::max(enter, std::min(t1, t2) - 1e-12);
                exit = std::min(exit, std::max(t1, t2) + 1e-12);
            }
            if (enter > exit)
                continue;
            if (node.children[0] >= 0) {
                stack[top++] = node.children[0];
                stack[top++] = node.children[1];
                continue;
            }
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const auto& v = (*triangles)[std::size_t(order[std::size_t(i)])].v;
                const Point& a = (*points)[std::size_t(v[0])];
                const Point& b = (*points)[std::size_t(v[1])];
                const Point& c = (*points)[std::size_t(v[2])];
                const Point e1 = geometry::subtract(b, a);
                const Point e2 = geometry::subtract(c, a);
                const Point h = geometry::cross(d, e2);
                const double det = geometry::dot(e1, h);
                // det is minus the dot product of d with the triangle's normal e1 x e2, so this
                // compares the sine of the angle between ray and plane with rounding. A triangle
                // of zero area has both sides zero and is passed over too.
                if (std::fabs(det) <= kParallel * norm(geometry::cross(e1, e2)))
                    continue;
                const Point s = geometry::subtract(q, a);
                const double u = geometry::dot(s, h) / det;
                // Hits slightly outside the triangle are kept so that they reach the graze test: u
                // = -5e-12 passes here and then marks the ray ambiguous. Dropped here, a ray
                // through a shared edge could miss both triangles and spoil the parity.
                if (u < -1e-11)
                    continue;
                const Point r = geometry::cross(s, e1);
                const double w = geometry::dot(d, r) / det;
                if (w < -1e-11 || u + w > 1.00000000001)
                    continue;
                const double t = geometry::dot(e2, r) / det;
                // This close to the plane the sign of t may be rounding, so the orientation test
                // decides the side; zero puts q on the triangle itself.
                if (std::fabs(t) < 1e-11) {
                    const int o = orientSign(a, b, c, q);
                    if (o == 0) {
                        onBoundary = true;
                        continue;
                    }
                    // det is positive when the ray runs against e1 x e2. Equal signs mean the
                    // plane lies behind q, so nothing is crossed.
                    if ((o > 0) == (det > 0.0))
                        continue;
                } else if (t < 0.0) {
                    continue;
                }
                // A hit near an edge may be counted by two triangles or by none: u = 0.3 with w =
                // 0.7 lies on the edge b-c. The walk still goes on, since a later triangle may
                // hold q.
                if (u < 1e-10 || w < 1e-10 || u + w > 0.9999999999)
                    ambiguous = true;
                else
                    ++crossings;
            }
        }
        // Tested before the ambiguity, because a point on the surface is settled whatever the ray
        // grazes elsewhere.
        if (onBoundary)
            return 0;
        if (!ambiguous)
            return crossings % 2 == 1 ? 1 : -1;
    }

    // Every ray grazed an edge or a vertex: sum the solid angles of the triangles.
    double total = 0.0;
    for (std::int32_t t : order) {
        const auto& v = (*triangles)[std::size_t(t)].v;
        const Point a = geometry::subtract((*points)[std::size_t(v[0])], q);
        const Point b = geometry::subtract((*points)[std::size_t(v[1])], q);
        const Point c = geometry::subtract((*points)[std::size_t(v[2])], q);
        const double la = norm(a), lb = norm(b), lc = norm(c);
        // At a corner the solid angle is undefined, so q counts as on the surface.
        if (std::min({la, lb, lc}) < 1e-12)
            return 0;
        total += 2.0 * std::atan2(geometry::dot(a, geometry::cross(b, c)),
                                  la * lb * lc + geometry::dot(a, b) * lc +
                                      geometry::dot(a, c) * lb + geometry::dot(b, c) * la);
    }
    // For a closed, consistently oriented surface the sum is about 12.57 (4 pi) in size inside and
    // 0 outside; 6 lies near the middle. The absolute value accepts either orientation.
    return std::fabs(total) > 6.0 ? 1 : -1;
}

// True when every triangle whose box meets the segment's grown box passes segmentMissesTriangle;
// the first that does not ends the walk. BoxGrid relies on this box rejection, so both must grow
// the segment's box alike.
bool SurfaceIndex::segmentClear(const Point& a, const Point& b, double margin) const
{
    if (nodes.empty())
        return true;
    const double lo[3] = {std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin,
                          std::min(a.z, b.z) - margin};
    const double hi[3] = {std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin,
                          std::max(a.z, b.z) + margin};
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        // Strict comparisons keep boxes that merely touch, leaving them to the finer test.
        if (node.min[0] > hi[0] || node.min[1] > hi[1] || node.min[2] > hi[2] ||
            node.max[0] < lo[0] || node.max[1] < lo[1] || node.max[2] < lo[2])
            continue;
        if (node.children[0] >= 0) {
            stack[top++] = node.children[0];
            stack[top++] = node.children[1];
            continue;
        }
        for (std::int32_t i = node.first; i < node.last; ++i) {
            // orderBoxes runs parallel to order, so a triangle can be rejected before its corners
            // are read.
            const Box& box = orderBoxes[std::size_t(i)];
            if (box[0] > hi[0] || box[1] > hi[1] || box[2] > hi[2] || box[3] < lo[0] ||
                box[4] < lo[1] || box[5] < lo[2])
                continue;
            const auto& v = (*triangles)[std::size_t(order[std::size_t(i)])].v;
            const Point* const corner[3] = {&(*points)[std::size_t(v[0])],
                                            &(*points)[std::size_t(v[1])],
                                            &(*points)[std::size_t(v[2])]};
            if (!segmentMissesTriangle(a, b, corner, margin))
                return false;
        }
    }
    return true;
}

}  // namespace vrix::meshing
