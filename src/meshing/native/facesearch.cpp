#include "meshing/native/facesearch.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::meshing {

namespace {

// SurfaceIndex::boxDistance2 of q from the first boxes of the node's two children, both at once
// in the same operations: per axis the larger of (min - q), 0 and (q - max), the earlier one on
// a tie or a NaN as std::max takes it, squared and summed from 0 over the axes in order.
template <class ChildBoxes>
void childDistances2(const ChildBoxes& boxes, const Point& q, double& da, double& db)
{
    const double c[3] = {q.x, q.y, q.z};
    __m128d sum = _mm_setzero_pd();
    for (std::size_t a = 0; a < 3; ++a) {
        const __m128d at = _mm_set1_pd(c[a]);
        // _mm_max_pd(x, y) is x > y ? x : y: the later value replaces the larger so far only
        // when strictly larger.
        __m128d d = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_load_pd(boxes.min[a]), at));
        d = _mm_max_pd(_mm_sub_pd(at, _mm_load_pd(boxes.max[a])), d);
        sum = _mm_add_pd(sum, _mm_mul_pd(d, d));
    }
    da = _mm_cvtsd_f64(sum);
    db = _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
}

// Whether every candidate that t.closest(q, ...) measures lies farther than sqrt(far2) - margin,
// shown by the distance of q from the triangle's plane alone (`far2` from pruneDistance2 of a
// squared distance with `margin`, so at least margin^2). The plane is that of the computed
// normal n through the first corner; the candidates are the projection onto that plane, whose
// measure is this distance up to a few units in the last place, and points of the edges, which
// lie on the exact triangle. The exact triangle leaves that plane by at most its longest edge
// times the angle between n and the exact normal: n is computed with errors of a few units in
// the last place of |ab| |ac|, so for a triangle whose sine of the angle at the first corner is
// at least 1/100 (w >= 1e-4 |ab|^2 |ac|^2), that angle is below 1e-13 and the triangle stays
// within 4e-13 of the plane for edges of up to 3.5 times the coordinates' magnitude. The
// margin, 1e-12 of that magnitude, covers this and the rounding of the distance with room to
// spare: a triangle passed over measures farther than sqrt(far2) - margin. Nearly flat
// triangles, whose computed normal may point anywhere, are never passed over; neither are
// triangles whose squared distance overflows.
bool beyondPlane(const PreparedTriangle& t, const Point& q, double far2)
{
    const double h = geometry::dot(geometry::subtract(q, t.corner[0]), t.n);
    const double h2 = h * h;
    return h2 > far2 * t.w && h2 <= std::numeric_limits<double>::max() && t.w > 1e-30 &&
           t.w >= 1e-4 * t.length2[0] * t.length2[2];
}

bool closestWithin(const PreparedTriangle& t, const Point& q, double limit2)
{
    Point p;
    double d2 = 0.0;
    t.closest(q, p, d2);
    return d2 <= limit2;
}

}  // namespace

FaceSearch::FaceSearch(const SurfaceIndex& tree_, const std::vector<Triangle>& triangles)
    : tree(tree_)
{
    std::vector<std::int32_t> orderFaces;  // the face of tree.order[i]
    orderFaces.reserve(tree.order.size());
    for (const std::int32_t t : tree.order)
        orderFaces.push_back(triangles[std::size_t(t)].face);
    faces = orderFaces;
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    // Face numbers mostly run from 0 without gaps: `roots` is then kept by face number, and
    // rootOf, which every query pays, needs no binary search.
    const std::int64_t span = faces.empty() ? 0 : std::int64_t(faces.back()) - faces.front();
    byNumber = !faces.empty() && span < 4 * std::int64_t(faces.size()) + 256;
    roots.assign(byNumber ? std::size_t(span) + 1 : faces.size(), -1);
    if (tree.nodes.empty())
        return;
    // Children follow their parent in the node list.
    std::vector<std::int32_t> parent(tree.nodes.size(), -1);
    for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
        for (const std::int32_t child : tree.nodes[n].children) {
            if (child >= 0)
                parent[std::size_t(child)] = std::int32_t(n);
        }
    }
    // (face, leaf) for every face met in a leaf, by face and then in node order.
    std::vector<std::pair<std::int32_t, std::int32_t>> leaves;
    for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
        const SurfaceIndex::Node& node = tree.nodes[n];
        if (node.children[0] >= 0)
            continue;
        const std::size_t before = leaves.size();
        for (std::int32_t i = node.first; i < node.last; ++i) {
            const auto at =
                std::lower_bound(faces.begin(), faces.end(), orderFaces[std::size_t(i)]);
            const std::int32_t f = std::int32_t(at - faces.begin());
            const bool seen = std::any_of(leaves.begin() + std::ptrdiff_t(before), leaves.end(),
                                          [f](const auto& pair) { return pair.first == f; });
            if (!seen)
                leaves.emplace_back(f, std::int32_t(n));
        }
    }
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.reserve(tree.order.size());
    // holding[n] == f: node n holds a triangle of face f (its ancestors are marked up to the
    // first one marked already).
    std::vector<std::int32_t> holding(tree.nodes.size(), -1);
    for (std::size_t k = 0; k < leaves.size();) {
        const std::int32_t f = leaves[k].first;
        for (; k < leaves.size() && leaves[k].first == f; ++k) {
            for (std::int32_t n = leaves[k].second; n >= 0 && holding[std::size_t(n)] != f;
                 n = parent[std::size_t(n)])
                holding[std::size_t(n)] = f;
        }
        const int face = faces[std::size_t(f)];
        roots[byNumber ? std::size_t(std::int64_t(face) - faces.front()) : std::size_t(f)] =
            copy(0, holding, f, face, orderFaces);
    }
    entryAt.assign(triangles.size(), -1);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entryAt[std::size_t(entries[i].triangle)] = std::int32_t(i);
}

std::int32_t FaceSearch::copy(std::int32_t node, const std::vector<std::int32_t>& holding,
                              std::int32_t mark, int face,
                              const std::vector<std::int32_t>& orderFaces)
{
    std::int32_t end = node;
    for (;;) {
        const SurfaceIndex::Node& n = tree.nodes[std::size_t(end)];
        if (n.children[0] < 0)
            break;
        const bool inA = holding[std::size_t(n.children[0])] == mark;
        const bool inB = holding[std::size_t(n.children[1])] == mark;
        if (inA && inB)
            break;
        end = inA ? n.children[0] : n.children[1];
    }
    const SurfaceIndex::Node& last = tree.nodes[std::size_t(end)];
    Node copied;
    for (int a = 0; a < 3; ++a) {
        copied.min[a] = last.min[a];
        copied.max[a] = last.max[a];
    }
    copied.run = end != node;
    const auto index = std::int32_t(nodes.size());
    if (last.children[0] < 0) {
        const std::vector<Point>& points = *tree.points;
        const std::vector<Triangle>& triangles = *tree.triangles;
        copied.first = std::int32_t(entries.size());
        for (std::int32_t i = last.first; i < last.last; ++i) {
            if (orderFaces[std::size_t(i)] != face)
                continue;
            const std::int32_t t = tree.order[std::size_t(i)];
            const auto& v = triangles[std::size_t(t)].v;
            Entry entry{PreparedTriangle(points[std::size_t(v[0])], points[std::size_t(v[1])],
                                         points[std::size_t(v[2])]),
                        t, face};
            entry.shape.box = tree.orderBoxes[std::size_t(i)];
            entries.push_back(entry);
        }
        copied.last = std::int32_t(entries.size());
        nodes.push_back(copied);
        return index;
    }
    // The first box of each child's run is that of the tree's child itself.
    ChildBoxes boxes;
    for (std::size_t k = 0; k < 2; ++k) {
        const SurfaceIndex::Node& head = tree.nodes[std::size_t(last.children[k])];
        for (std::size_t a = 0; a < 3; ++a) {
            boxes.min[a][k] = head.min[a];
            boxes.max[a][k] = head.max[a];
        }
    }
    copied.first = std::int32_t(childBoxes.size());
    childBoxes.push_back(boxes);
    nodes.push_back(copied);
    const std::int32_t a = copy(last.children[0], holding, mark, face, orderFaces);
    const std::int32_t b = copy(last.children[1], holding, mark, face, orderFaces);
    nodes[std::size_t(index)].children[0] = a;
    nodes[std::size_t(index)].children[1] = b;
    return index;
}

std::int32_t FaceSearch::rootOf(int face) const
{
    if (byNumber) {
        const std::int64_t k = std::int64_t(face) - faces.front();
        return k >= 0 && k < std::int64_t(roots.size()) ? roots[std::size_t(k)] : -1;
    }
    const auto at = std::lower_bound(faces.begin(), faces.end(), face);
    return at != faces.end() && *at == face ? roots[std::size_t(at - faces.begin())] : -1;
}

SurfaceIndex::ClosestHit FaceSearch::closestFrom(const Point& q, int face, double bound2,
                                                 const SurfaceIndex::ClosestHit* measured) const
{
    SurfaceIndex::ClosestHit hit;
    const std::int32_t root = rootOf(face);
    if (root < 0)
        return hit;
    const double margin = tree.searchMargin(q);
    // Beyond the bound plus the margin lie only triangles measured farther than the bound, so
    // never the answer. Skipping them changes nothing else: until a triangle within the bound
    // is found, the unbounded walk prunes only by such far triangles, which keep every part
    // holding a triangle within the bound; from the first one found on, both walks prune by the
    // same best and visit the same triangles in the same order.
    const double reach2 = bound2 >= 0.0 ? SurfaceIndex::pruneDistance2(bound2, margin)
                                        : std::numeric_limits<double>::infinity();
    double prune2 = reach2;
    // A triangle beyond this from its plane measures farther than prune2 allows (see
    // beyondPlane): it is passed over as one beyond prune2 from its box.
    double planePrune2 = SurfaceIndex::pruneDistance2(prune2, margin);
    // Each node with the distance of its first box, measured by its parent. The root goes
    // unchecked: nothing is found before it, and no distance exceeds an infinite best.
    struct Pending {
        std::int32_t node;
        bool checked;
        double distance2;
    };
    Pending stack[128];
    int top = 0;
    stack[top++] = {root, false, 0.0};
    while (top > 0) {
        const Pending next = stack[--top];
        const Node* node = &nodes[std::size_t(next.node)];
        if (next.checked) {
            const double best2 = std::min(hit.distance2, reach2);
            if (next.distance2 > best2)
                continue;
            if (node->run && SurfaceIndex::boxDistance2(node->min, node->max, q) > best2)
                continue;
        }
        // Down the tree: the child that would be taken from the stack next is entered at once.
        // Nothing is measured between putting it there and taking it off, so the best is the
        // same and its first box is known within it; only its run's last box is left to check.
        bool descend = true;
        while (descend && node->children[0] >= 0) {
            const std::int32_t a = node->children[0];
            const std::int32_t b = node->children[1];
            double da = 0.0, db = 0.0;
            childDistances2(childBoxes[std::size_t(node->first)], q, da, db);
            // A child beyond the best already would be passed over when taken from the stack
            // (the best only shrinks meanwhile): it is not put there.
            const double best2 = std::min(hit.distance2, reach2);
            const bool keepA = !(da > best2), keepB = !(db > best2);
            // The stack's order: the nearer child (a on a tie) on top of the other.
            const bool aFirst = da < db;
            const std::int32_t near = aFirst ? a : b, far = aFirst ? b : a;
            const bool keepNear = aFirst ? keepA : keepB, keepFar = aFirst ? keepB : keepA;
            std::int32_t enter = -1;
            if (keepNear) {
                if (keepFar)
                    stack[top++] = {far, true, aFirst ? db : da};
                enter = near;
            } else if (keepFar) {
                enter = far;
            }
            if (enter < 0) {
                descend = false;
                break;
            }
            node = &nodes[std::size_t(enter)];
            if (node->run && SurfaceIndex::boxDistance2(node->min, node->max, q) > best2)
                descend = false;
        }
        if (!descend)
            continue;
        for (std::int32_t i = node->first; i < node->last; ++i) {
            const Entry& entry = entries[std::size_t(i)];
            const Box& box = entry.shape.box;
            if (SurfaceIndex::boxDistance2(box.data(), box.data() + 3, q) > prune2)
                continue;
            Point p;
            double d2 = 0.0;
            if (measured && entry.triangle == measured->triangle) {
                p = measured->point;
                d2 = measured->distance2;
            } else {
                if (beyondPlane(entry.shape, q, planePrune2))
                    continue;
                entry.shape.closest(q, p, d2);
            }
            if (d2 < hit.distance2) {
                hit = {p, entry.triangle, d2};
                prune2 = std::min(SurfaceIndex::pruneDistance2(d2, margin), reach2);
                planePrune2 = SurfaceIndex::pruneDistance2(prune2, margin);
            }
        }
    }
    return hit;
}

std::int32_t FaceSearch::firstWithin(const Point& q, double limit2, int face) const
{
    const std::int32_t root = rootOf(face);
    if (root < 0 || !(limit2 >= 0.0))
        return -1;
    const double margin = tree.searchMargin(q);
    const double prune2 = SurfaceIndex::pruneDistance2(limit2, margin);
    // An infinite limit takes a triangle whose candidates are all NaN too.
    const bool finite = std::isfinite(limit2);
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = root;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        if (SurfaceIndex::boxDistance2(node.min, node.max, q) > prune2)
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const Entry& entry = entries[std::size_t(i)];
                const Box& box = entry.shape.box;
                if (SurfaceIndex::boxDistance2(box.data(), box.data() + 3, q) > prune2)
                    continue;
                if (finite ? entry.shape.within(q, limit2) : closestWithin(entry.shape, q, limit2))
                    return entry.triangle;
            }
            continue;
        }
        stack[top++] = node.children[0];
        stack[top++] = node.children[1];
    }
    return -1;
}

}  // namespace vrix::meshing
