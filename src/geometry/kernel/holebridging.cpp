#include "geometry/kernel/holebridging.h"

#include "geometry/kernel/uvgrid.h"
#include "geometry/kernel/uvops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>

namespace vrix::geometry::detail {

namespace {

constexpr std::uint32_t kNone = 0xffffffffu;

// The polygon being built, as a cyclic list of nodes over the points of all polygons. A point
// has one node per time it occurs (bridge ends occur twice). Nodes carry increasing labels in
// list order from the outer polygon's first point, so two nodes compare by position in O(1).
class SplicedPolygon {
public:
    explicit SplicedPolygon(const std::vector<Polygon2d>& polygons)
    {
        for (const Polygon2d& poly : polygons) {
            first_.push_back(std::uint32_t(points_.size()));
            for (const UvPoint& q : poly) {
                points_.push_back(q);
                owner_.push_back(std::uint32_t(first_.size() - 1));
            }
        }
        first_.push_back(std::uint32_t(points_.size()));
        occurrence_.assign(points_.size(), kNone);
        capacity_ = points_.size() + 2 * polygons.size() + 1;
        const std::uint32_t n = first_[1];
        for (std::uint32_t i = 0; i < n; ++i)
            append(i, i == 0 ? kNone : i - 1);
        nodes_.back().next = 0;
        nodes_.front().prev = n - 1;
        relabel();
    }

    std::size_t pointCount() const { return points_.size(); }
    UvPoint point(std::uint32_t i) const { return points_[i]; }
    std::uint32_t polygonOf(std::uint32_t i) const { return owner_[i]; }
    std::uint32_t firstPoint(std::size_t polygon) const { return first_[polygon]; }
    std::uint32_t pointsOf(std::size_t polygon) const
    {
        return first_[polygon + 1] - first_[polygon];
    }

    // Nodes of a point, most recent first.
    template <typename Visit> void forOccurrences(std::uint32_t point, Visit visit) const
    {
        for (std::uint32_t n = occurrence_[point]; n != kNone; n = nodes_[n].sameNext)
            visit(n);
    }
    UvPoint at(std::uint32_t node) const { return points_[nodes_[node].point]; }
    std::uint32_t pointOf(std::uint32_t node) const { return nodes_[node].point; }
    std::uint32_t next(std::uint32_t node) const { return nodes_[node].next; }
    std::uint32_t prev(std::uint32_t node) const { return nodes_[node].prev; }
    std::uint64_t label(std::uint32_t node) const { return nodes_[node].label; }

    // After node o: the hole's points from position h round to h again, then o's point again.
    void splice(std::uint32_t o, std::size_t hole, std::uint32_t h)
    {
        const std::uint32_t base = first_[hole];
        const std::uint32_t m = pointsOf(hole);
        const std::uint32_t after = nodes_[o].next;
        std::uint32_t last = o;
        for (std::uint32_t i = 0; i <= m; ++i)
            last = append(base + (h + i) % m, last);
        last = append(nodes_[o].point, last);
        nodes_[last].next = after;
        nodes_[after].prev = last;
        // Labels between o's and its old successor's; the last node of the list has the top of
        // the range above it.
        const std::uint64_t low = nodes_[o].label;
        const std::uint64_t high = after == 0 ? kTop : nodes_[after].label;
        const std::uint64_t step = (high - low) / (std::uint64_t(m) + 3);
        if (step == 0) {
            relabel();
            return;
        }
        std::uint64_t value = low;
        for (std::uint32_t n = nodes_[o].next; n != after; n = nodes_[n].next)
            nodes_[n].label = value += step;
    }

    Polygon2d polygon() const
    {
        Polygon2d out;
        std::uint32_t n = 0;
        do {
            out.push_back(at(n));
            n = nodes_[n].next;
        } while (n != 0);
        return out;
    }

private:
    static constexpr std::uint64_t kTop = std::uint64_t(1) << 62;

    struct Node {
        std::uint32_t point;
        std::uint32_t next = kNone;
        std::uint32_t prev = kNone;
        std::uint32_t sameNext = kNone;  // the point's previous occurrence
        std::uint64_t label = 0;
    };

    std::uint32_t append(std::uint32_t point, std::uint32_t after)
    {
        const auto n = std::uint32_t(nodes_.size());
        Node node;
        node.point = point;
        node.prev = after;
        node.sameNext = occurrence_[point];
        occurrence_[point] = n;
        nodes_.push_back(node);
        if (after != kNone)
            nodes_[after].next = n;
        return n;
    }

    void relabel()
    {
        const std::uint64_t step = kTop / (std::uint64_t(capacity_) + 1);
        std::uint64_t value = 0;
        std::uint32_t n = 0;
        do {
            nodes_[n].label = value;
            value += step;
            n = nodes_[n].next;
        } while (n != 0);
    }

    std::vector<UvPoint> points_;
    std::vector<std::uint32_t> owner_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> occurrence_;
    std::vector<Node> nodes_;
    std::size_t capacity_ = 0;
};

// Tests a bridge from H to a point of the polygon built so far. That polygon's segments are the
// polygons' own segments and the bridges, so those are what a bridge is tested against.
class BridgeTest {
public:
    BridgeTest(const std::vector<Polygon2d>& polygons, double tl)
        : polygons_(polygons), tl_(tl), grid_(segmentBoxes(polygons, segments_))
    {
        for (const Polygon2d& poly : polygons) {
            UvBox b{1e300, 1e300, -1e300, -1e300};
            for (const UvPoint& q : poly)
                b = {std::min(b.u0, q.u), std::min(b.v0, q.v), std::max(b.u1, q.u),
                     std::max(b.v1, q.v)};
            boxes_.push_back(b);
        }
    }

    void addBridge(UvPoint a, UvPoint b) { bridges_.push_back({a, b}); }

    bool accepts(UvPoint H, UvPoint Q) const
    {
        const UvPoint mid{(Q.u + H.u) / 2, (Q.v + H.v) / 2};
        if (!pointInPolygon2d(mid, polygons_.front()))
            return false;
        for (std::size_t m = 1; m < polygons_.size(); ++m)
            if (inside(mid, m))
                return false;
        for (const Segment& s : bridges_)
            if (blocks(s, H, Q))
                return false;
        // Only segments whose boxes come within the tolerance of the bridge's box can meet it.
        const double grow = 2 * tl_ + 1e-9 * (std::abs(H.u) + std::abs(H.v) + dist2(H, Q));
        UvBox query = uvBoxOf(H, Q);
        query = {query.u0 - grow, query.v0 - grow, query.u1 + grow, query.v1 + grow};
        return !grid_.any(query, [&](std::uint32_t k) { return blocks(segments_[k], H, Q); });
    }

private:
    struct Segment {
        UvPoint a, b;
    };

    static std::vector<UvBox> segmentBoxes(const std::vector<Polygon2d>& polygons,
                                           std::vector<Segment>& segments)
    {
        std::vector<UvBox> boxes;
        for (const Polygon2d& poly : polygons)
            for (std::size_t k = 0; k < poly.size(); ++k) {
                segments.push_back({poly[k], poly[(k + 1) % poly.size()]});
                boxes.push_back(uvBoxOf(segments.back().a, segments.back().b));
            }
        return boxes;
    }

    bool blocks(const Segment& s, UvPoint H, UvPoint Q) const
    {
        if (dist2(s.a, H) < tl_ || dist2(s.b, H) < tl_ || dist2(s.a, Q) < tl_ ||
            dist2(s.b, Q) < tl_)
            return false;
        return segmentsIntersect2d(H, Q, s.a, s.b, tl_);
    }

    bool inside(UvPoint p, std::size_t m) const
    {
        // Outside a polygon's box the crossing count is even: the point test is false there.
        const UvBox& b = boxes_[m];
        const double slack = 1e-9 * (std::abs(b.u0) + std::abs(b.u1) + (b.u1 - b.u0));
        if (p.v < b.v0 || p.v > b.v1 || p.u > b.u1 + slack || p.u < b.u0 - slack)
            return false;
        return pointInPolygon2d(p, polygons_[m]);
    }

    const std::vector<Polygon2d>& polygons_;
    double tl_;
    std::vector<Segment> segments_;
    UvGrid grid_;
    std::vector<UvBox> boxes_;
    std::vector<Segment> bridges_;
};

// Points with exactly equal coordinates: group[i] is point i's group, whose members are
// members[start[group]] .. members[start[group + 1] - 1].
struct EqualPoints {
    std::vector<std::uint32_t> group, start, members;

    explicit EqualPoints(const SplicedPolygon& P)
    {
        const auto total = std::uint32_t(P.pointCount());
        members.resize(total);
        for (std::uint32_t i = 0; i < total; ++i)
            members[i] = i;
        std::sort(members.begin(), members.end(), [&](std::uint32_t x, std::uint32_t y) {
            const UvPoint a = P.point(x), b = P.point(y);
            return std::tie(a.u, a.v, x) < std::tie(b.u, b.v, y);
        });
        group.resize(total);
        for (std::uint32_t k = 0; k < total; ++k) {
            const UvPoint q = P.point(members[k]);
            if (k == 0 || q.u != P.point(members[k - 1]).u || q.v != P.point(members[k - 1]).v)
                start.push_back(k);
            group[members[k]] = std::uint32_t(start.size() - 1);
        }
        start.push_back(total);
    }
};

// Of the occurrences of the bridge end's point, the first in polygon order whose interior sector
// holds the direction to H, else the end itself: a point that earlier bridges made appear twice
// must be left from the corner that opens towards the hole, or the new bridge would cross the
// earlier one there and leave a polygon that cannot be cut into ears. Points with equal
// coordinates count as one point.
std::uint32_t cornerFacing(const SplicedPolygon& P, const EqualPoints& equal, std::uint32_t o,
                           UvPoint H)
{
    std::vector<std::uint32_t> nodes;
    const std::uint32_t group = equal.group[P.pointOf(o)];
    for (std::uint32_t k = equal.start[group]; k < equal.start[group + 1]; ++k)
        P.forOccurrences(equal.members[k], [&](std::uint32_t n) { nodes.push_back(n); });
    if (nodes.size() == 1)
        return o;
    std::sort(nodes.begin(), nodes.end(),
              [&](std::uint32_t x, std::uint32_t y) { return P.label(x) < P.label(y); });
    for (std::uint32_t j : nodes) {
        const UvPoint D = minus(H, P.at(j));
        const UvPoint next = minus(P.at(P.next(j)), P.at(j));
        const UvPoint prev = minus(P.at(P.prev(j)), P.at(j));
        // Interior sector: from the next edge counter-clockwise to the previous one.
        const bool inside = cross2(next, prev) > 0 ? cross2(next, D) >= 0 && cross2(D, prev) >= 0
                                                   : !(cross2(prev, D) > 0 && cross2(D, next) > 0);
        if (inside)
            return j;
    }
    return o;
}

bool bridgeInOrder(const std::vector<Polygon2d>& polygons, const std::vector<std::size_t>& order,
                   Polygon2d& out, double tl)
{
    SplicedPolygon P(polygons);
    const std::uint32_t total = std::uint32_t(P.pointCount());

    const EqualPoints equal(P);

    std::vector<UvBox> boxes(total);
    for (std::uint32_t i = 0; i < total; ++i)
        boxes[i] = {P.point(i).u, P.point(i).v, P.point(i).u, P.point(i).v};
    const UvGrid grid(boxes);
    std::vector<char> spliced(polygons.size(), 0);
    spliced[0] = 1;
    BridgeTest test(polygons, tl);

    using Candidate = std::tuple<double, std::uint64_t, std::uint32_t>;  // distance, label, node
    std::vector<Candidate> heap;
    const auto later = std::greater<Candidate>();
    for (std::size_t k : order) {
        const std::uint32_t base = P.firstPoint(k);
        const std::uint32_t m = P.pointsOf(k);
        std::uint32_t h = 0;
        for (std::uint32_t i = 1; i < m; ++i)
            if (P.point(base + i).u > P.point(base + h).u)
                h = i;
        const UvPoint H = P.point(base + h);

        // Nearest first (the first in polygon order on equal distances): rings of grid cells
        // around H feed a heap, whose top is final once nothing beyond the rings can be nearer.
        heap.clear();
        std::uint32_t o = kNone;
        bool more = true;
        for (std::int64_t ring = 0; o == kNone && (more || !heap.empty()); ++ring) {
            if (more)
                more = grid.ring(H, ring, [&](std::uint32_t point) {
                    if (!spliced[P.polygonOf(point)])
                        return;
                    const double d = dist2(P.point(point), H);
                    if (!(d < 1e300))
                        return;
                    P.forOccurrences(point, [&](std::uint32_t n) {
                        heap.emplace_back(d, P.label(n), n);
                        std::push_heap(heap.begin(), heap.end(), later);
                    });
                });
            const double clear = more ? grid.ringClearance(ring) : 1e300;
            while (!heap.empty() && std::get<0>(heap.front()) < clear) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const std::uint32_t n = std::get<2>(heap.back());
                heap.pop_back();
                if (test.accepts(H, P.at(n))) {
                    o = n;
                    break;
                }
            }
        }
        if (o == kNone)
            return false;
        o = cornerFacing(P, equal, o, H);
        test.addBridge(H, P.at(o));
        P.splice(o, k, h);
        spliced[k] = 1;
    }
    out = P.polygon();
    return true;
}

}  // namespace

bool bridgeHoles(const std::vector<Polygon2d>& polygons, Polygon2d& P, double tl)
{
    if (polygons.size() < 2) {
        P = polygons.front();
        return true;
    }
    std::vector<std::size_t> order;
    for (std::size_t k = 1; k < polygons.size(); ++k)
        order.push_back(k);
    if (bridgeInOrder(polygons, order, P, tl))
        return true;
    // Loop order can leave a hole that sees no point of the polygon built so far (walled in by
    // holes not yet spliced, as in a perforated plate). In the order of H, largest u first, a
    // ray along +u from H meets only spliced boundary, so some point of it is always in sight.
    std::vector<double> reach(polygons.size(), -1e300);
    for (std::size_t k = 1; k < polygons.size(); ++k)
        for (const UvPoint& q : polygons[k])
            reach[k] = std::max(reach[k], q.u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return reach[x] > reach[y]; });
    return bridgeInOrder(polygons, order, P, tl);
}

}  // namespace vrix::geometry::detail
