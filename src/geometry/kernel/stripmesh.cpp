/*
 * Triangulates a face whose boundary points all lie on the four sides of a rectangle aligned with
 * x and y, adding no points of its own. The points are first sorted into sides, and any other
 * shape is refused. The bottom and top rows are then joined into a strip, after which the
 * triangles at its left and right ends are split to take in the points on those sides. An empty
 * mesh means that the method does not apply.
 */
#include "geometry/kernel/analyticbody.h"
#include "geometry/kernel/rectanglesides.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace detail {

// The side lists hold indices into out.points. On false, out may be partly filled, so its contents
// count only after true.
bool rectangleSides(const Surface& polygon, RectangleSides& out)
{
    if (polygon.loops.size() != 1 || polygon.loops.front().size() < 4)
        return false;
    std::vector<Point3>& pts = out.points;
    pts.clear();
    for (const BoundaryEdge& entry : polygon.loops.front())
        pts.push_back(orientedEdgeStart(entry));
    double umin = pts[0].x, umax = pts[0].x, vmin = pts[0].y, vmax = pts[0].y;
    for (const Point3& p : pts) {
        umin = std::min(umin, p.x);
        umax = std::max(umax, p.x);
        vmin = std::min(vmin, p.y);
        vmax = std::max(vmax, p.y);
    }
    // The tolerance follows the extent but has a floor: a width of 5 gives 5e-10, and a width of
    // 0.001 gives 1e-12.
    const double tu = std::max((umax - umin) * 1e-10, 1e-12);
    const double tv = std::max((vmax - vmin) * 1e-10, 1e-12);
    if (!(umax - umin > tu) || !(vmax - vmin > tv))
        return false;
    out.tu = tu;
    out.tv = tv;
    std::vector<std::uint64_t>&bottom = out.bottom, &top = out.top, &left = out.left,
    &right = out.right;
    bottom.clear();
    top.clear();
    left.clear();
    right.clear();
    for (std::uint64_t i = 0; i < pts.size(); ++i) {
        const Point3 p = pts[i];
        bool onSide = false;
        const auto put = [&](bool on, std::vector<std::uint64_t>& side) {
            if (on) {
                side.push_back(i);
                onSide = true;
            }
        };
        // The four tests are independent because a corner belongs to two sides and must enter both
        // lists.
        put(std::abs(p.y - vmin) <= tv, bottom);
        put(std::abs(p.y - vmax) <= tv, top);
        put(std::abs(p.x - umin) <= tu, left);
        put(std::abs(p.x - umax) <= tu, right);
        if (!onSide)
            return false;
    }
    const auto byU = [&](std::uint64_t a, std::uint64_t b) {
        return pts[a].x < pts[b].x;
    };
    const auto byV = [&](std::uint64_t a, std::uint64_t b) {
        return pts[a].y < pts[b].y;
    };
    std::stable_sort(bottom.begin(), bottom.end(), byU);
    std::stable_sort(top.begin(), top.end(), byU);
    std::stable_sort(left.begin(), left.end(), byV);
    std::stable_sort(right.begin(), right.end(), byV);
    if (bottom.size() < 2 || top.size() < 2 || left.size() < 2 || right.size() < 2)
        return false;
    // Neighbouring sides must end in the same point, not merely in close ones. A rectangle with a
    // cut-off corner passes the side test above but fails here.
    return bottom.front() == left.front() && bottom.back() == right.front() &&
           top.front() == left.back() && top.back() == right.back();
}

}  // namespace detail

SurfaceMesh stripMesh(const Surface& polygon)
{
    SurfaceMesh out;
    detail::RectangleSides sides;
    if (!detail::rectangleSides(polygon, sides))
        return out;
    const std::vector<Point3>& pts = sides.points;
    const std::vector<std::uint64_t>&bottom = sides.bottom, &top = sides.top, &left = sides.left,
          &right = sides.right;
    std::vector<Triangle> tris;
    // i and j are the next points to take from each row. Bottom x of 0, 4 and top x of 0, 1, 4
    // give a top step to 1, a bottom step to 4 and a top step to 4: three triangles, all
    // counterclockwise.
    std::size_t i = 1, j = 1;
    while (i < bottom.size() || j < top.size()) {
        if (j == top.size() || (i < bottom.size() && pts[bottom[i]].x <= pts[top[j]].x)) {
            tris.push_back({bottom[i - 1], bottom[i], top[j - 1]});
            ++i;
        } else {
            tris.push_back({bottom[i - 1], top[j], top[j - 1]});
            ++j;
        }
    }
    // So far each end of the strip is a single edge from corner to corner. Points between the
    // corners must become vertices of the mesh, or it would not meet a neighbour that uses them.
    for (const std::vector<std::uint64_t>* side : {&left, &right}) {
        const std::vector<std::uint64_t>& s = *side;
        if (s.size() <= 2)
            continue;
        const std::size_t n = s.size() - 1;
        std::vector<Triangle> fanned;
        bool found = false;
        for (const Triangle& t : tris) {
            int forward = -1;  // corner where the side s0 -> sn starts, or -2 for sn -> s0
            std::uint64_t o = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t p = t[c], q = t[(c + 1) % 3];
                if ((p == s.front() && q == s.back()) || (p == s.back() && q == s.front())) {
                    forward = p == s.front() ? c : -2;
                    o = t[(c + 2) % 3];
                }
            }
            if (forward == -1) {
                fanned.push_back(t);
                continue;
            }
            found = true;
            // The triangle on the side becomes a fan of n triangles around its opposite corner o.
            // The order of the side points follows the direction of the replaced edge, so the
            // winding is kept.
            for (std::size_t m = 1; m <= n; ++m)
                fanned.push_back(forward >= 0 ? Triangle{s[m - 1], s[m], o}
                                              : Triangle{s[m], s[m - 1], o});
        }
        if (!found)
            return out;
        tris = std::move(fanned);
    }
    // Triangles index into this list, so the points are handed over in their original order.
    out.vertices = std::move(sides.points);
    out.triangles = std::move(tris);
    return out;
}

}  // namespace vrix::geometry
