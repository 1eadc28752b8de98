/*
 * Builds the neighbour lists that firstMatch walks. The constructor sweeps the boxes once,
 * collects the pairs that come within the margin and packs them into start_ and earlier_, which
 * stay fixed afterwards. What changes later is exists_: an instance can be returned as a match
 * once add() has marked it. edgeSearchBox supplies a box for a single edge.
 */
#include "geometry/ops/instancesearch.h"

#include "geometry/ops/pattern.h"

#include <algorithm>

namespace vrix::geometry {

namespace {

double along(const Point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

bool near(const Bounds& a, const Bounds& b, double m)
{
    return a.min.x <= b.max.x + m && a.max.x >= b.min.x - m && a.min.y <= b.max.y + m &&
           a.max.y >= b.min.y - m && a.min.z <= b.max.z + m && a.max.z >= b.min.z - m;
}

}  // namespace

InstanceSearch::InstanceSearch(const std::vector<Bounds>& boxes)
    : exists_(boxes.size(), false)
    , start_(boxes.size() + 1, 0)
{
    // The boxes swept along the axis over which their centres spread most: a pattern's
    // instances lie in a row or a ring, so few boxes are open at any one place.
    std::vector<std::uint32_t> finite;
    Bounds centres;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Bounds& b = boxes[i];
        // A skipped box still owns a range in start_, an empty one, so firstMatch returns -1 for
        // it.
        if (isFinite(b.min) && isFinite(b.max) && b.min.x <= b.max.x) {
            finite.push_back(std::uint32_t(i));
            expandBounds(centres, scale(geometry::add(b.min, b.max), 0.5));
        }
    }
    const Point3 spread = subtract(centres.max, centres.min);
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    std::sort(finite.begin(), finite.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double ka = along(boxes[a].min, axis), kb = along(boxes[b].min, axis);
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (later, earlier)
    std::vector<std::uint32_t> open;
    for (const std::uint32_t b : finite) {
        const double reach = along(boxes[b].min, axis) - kInstanceMargin;
        for (std::size_t k = 0; k < open.size();) {
            // Boxes arrive by ascending lower end, so one that ends before this reach can meet no
            // later box either. The last open box takes its slot, and k stays put so that this one
            // is tested too.
            if (along(boxes[open[k]].max, axis) < reach) {
                open[k] = open.back();
                open.pop_back();
                continue;
            }
            if (near(boxes[open[k]], boxes[b], kInstanceMargin))
                pairs.emplace_back(std::max(open[k], b), std::min(open[k], b));
            ++k;
        }
        open.push_back(b);
    }
    // Sorting groups the pairs by later instance with the earlier ones ascending, which firstMatch
    // needs to return the first in list order.
    std::sort(pairs.begin(), pairs.end());
    earlier_.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        ++start_[pairs[k].first + 1];
        earlier_[k] = pairs[k].second;
    }
    // Turns counts into offsets: pairs (1,0), (2,0), (2,1) of three boxes give counts 0,0,1,2 and
    // then offsets 0,0,1,3, so instance 2 reads entries 1 and 2.
    for (std::size_t i = 1; i < start_.size(); ++i)
        start_[i] += start_[i - 1];
}

Bounds edgeSearchBox(const Edge& edge)
{
    Bounds box;
    if (edge.kind == EdgeKind::Line) {
        expandBounds(box, edge.a);
        expandBounds(box, edge.b);
    } else if (edge.kind == EdgeKind::Arc || edge.kind == EdgeKind::Circle) {
        const double r = edge.radius;
        // The cube ignores the circle's plane and the arc's span, so it may be larger than the
        // curve but never cuts it.
        expandBounds(box, subtract(edge.center, {r, r, r}));
        expandBounds(box, add(edge.center, {r, r, r}));
    } else {
        // An ellipse's centre lies among its poles.
        for (const Point3& p : edge.poles)
            expandBounds(box, p);
        for (const Point3& p : edgeNineSamples(edge))
            expandBounds(box, p);
    }
    return box;
}

}  // namespace vrix::geometry
