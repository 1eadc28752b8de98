#include "meshing/native/sizingfield.h"

#include "meshing/native/surfaceconstraint.h"
#include "meshing/native/surfaceindex.h"
#include "meshing/native/surfacetopology.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrix::meshing {

namespace {

double coordinate(const Point& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

double boxDistance(const double* min, const double* max, const Point& p)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double c = coordinate(p, i);
        const double d = std::max(std::max(min[i] - c, 0.0), c - max[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

}  // namespace

BoundarySizeField::BoundarySizeField(const std::vector<Point>& points,
                                     const std::vector<Triangle>& triangles, double globalSpacing_,
                                     double gradation_, const std::vector<double>* spacings)
    : globalSpacing(globalSpacing_)
    , gradation(gradation_)
{
    if (spacings && spacings->size() != triangles.size())
        throw std::runtime_error("Invalid native sizing sample count.");
    samples.reserve(triangles.size());
    // The splits of the tree compare the samples' centroids, in scattered order: kept apart
    // and densely, and only while the tree is built.
    std::vector<Point> centroids;
    centroids.reserve(triangles.size());
    const double third = 0.3333333333333333;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        Sample s;
        for (int k = 0; k < 3; ++k)
            s.vertices[std::size_t(k)] = points[std::size_t(triangles[i].v[std::size_t(k)])];
        for (int a = 0; a < 3; ++a) {
            s.min[a] = s.max[a] = coordinate(s.vertices[0], a);
            for (int k = 1; k < 3; ++k) {
                s.min[a] = std::min(s.min[a], coordinate(s.vertices[std::size_t(k)], a));
                s.max[a] = std::max(s.max[a], coordinate(s.vertices[std::size_t(k)], a));
            }
        }
        Point centroid{0.0, 0.0, 0.0};
        for (const Point& v : s.vertices) {
            centroid.x += v.x * third;
            centroid.y += v.y * third;
            centroid.z += v.z * third;
        }
        double d = 0.0;
        if (spacings) {
            d = (*spacings)[i];
        } else {
            for (int k = 0; k < 3; ++k)
                d = std::max(
                    d, geometry::magnitude(geometry::subtract(s.vertices[std::size_t((k + 1) % 3)],
                                                              s.vertices[std::size_t(k)])));
        }
        if (!(d >= 0.0) || !std::isfinite(d))
            throw std::runtime_error("Invalid native sizing sample.");
        s.spacing = std::min(globalSpacing, std::max(d, 1e-10));
        for (int a = 0; a < 3; ++a)
            extent = std::max({extent, std::fabs(s.min[a]), std::fabs(s.max[a])});
        samples.push_back(s);
        centroids.push_back(centroid);
    }
    order.resize(samples.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::int32_t(i);
    if (!samples.empty())
        buildNode(0, std::int32_t(samples.size()), centroids);
    std::vector<Point>().swap(centroids);
    // The samples in the tree's order: a leaf's samples lie side by side.
    std::vector<Sample> placed;
    placed.reserve(samples.size());
    position.resize(samples.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        placed.push_back(samples[std::size_t(order[i])]);
        position[std::size_t(order[i])] = std::int32_t(i);
    }
    samples.swap(placed);
    childBoxes.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].children[0] < 0) {
            const Node& n = nodes[i];
            leaves.push_back({{n.min[0], n.min[1], n.min[2]},
                              {n.max[0], n.max[1], n.max[2]},
                              n.minSpacing,
                              n.first,
                              n.last});
        }
        childBoxes[i].children[0] = nodes[i].children[0];
        childBoxes[i].children[1] = nodes[i].children[1];
        childBoxes[i].first = nodes[i].first;
        childBoxes[i].last = nodes[i].last;
        for (int k = 0; k < 2 && nodes[i].children[0] >= 0; ++k) {
            const Node& child = nodes[std::size_t(nodes[i].children[k])];
            for (int a = 0; a < 3; ++a) {
                childBoxes[i].lo[a][k] = child.min[a];
                childBoxes[i].hi[a][k] = child.max[a];
            }
            childBoxes[i].minSpacing[k] = child.minSpacing;
        }
    }
    buildReach();
}

bool BoundarySizeField::reachBox(double lo[3], double hi[3]) const
{
    bool any = false;
    for (int a = 0; a < 3; ++a) {
        lo[a] = 1e300;
        hi[a] = -1e300;
    }
    for (const Sample& s : samples) {
        if (!(s.spacing < globalSpacing))
            continue;
        any = true;
        const double r = reachOf(s);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], s.min[a] - r);
            hi[a] = std::max(hi[a], s.max[a] + r);
        }
    }
    return any;
}

void BoundarySizeField::buildReach()
{
    if (samples.empty() || !(gradation > 0.0) || !std::isfinite(gradation) ||
        !(globalSpacing > 0.0) || !std::isfinite(globalSpacing))
        return;
    double lo[3], hi[3];
    if (!reachBox(lo, hi)) {
        // No sample lowers the spacing anywhere: one empty cell says so.
        gridStep = 1.0;
        for (int a = 0; a < 3; ++a)
            gridCells[a] = 1;
        reached.assign(1, 0);
        return;
    }
    // Cells of about the global spacing, at most 2^23 of them (1 MiB of bits).
    double step = globalSpacing;
    auto count = [&](double h, int a) {
        return std::int64_t(std::floor((hi[a] - lo[a]) / h)) + 1;
    };
    while (double(count(step, 0)) * double(count(step, 1)) * double(count(step, 2)) >
           double(std::int64_t(1) << 23))
        step *= 1.25;
    gridStep = step;
    for (int a = 0; a < 3; ++a) {
        gridOrigin[a] = lo[a];
        gridCells[a] = count(step, a);
    }
    reached.assign(std::size_t((gridCells[0] * gridCells[1] * gridCells[2] + 63) / 64), 0);
    auto index = [&](double x, int a) {
        const double f = std::floor((x - gridOrigin[a]) / gridStep);
        return std::int64_t(std::clamp(f, 0.0, double(gridCells[a] - 1)));
    };
    for (const Sample& s : samples) {
        if (!(s.spacing < globalSpacing))
            continue;
        const double r = reachOf(s);
        std::int64_t first[3], last[3];
        for (int a = 0; a < 3; ++a) {
            first[a] = index(s.min[a] - r, a);
            last[a] = index(s.max[a] + r, a);
        }
        for (std::int64_t z = first[2]; z <= last[2]; ++z) {
            for (std::int64_t y = first[1]; y <= last[1]; ++y) {
                const std::int64_t row = (z * gridCells[1] + y) * gridCells[0];
                for (std::int64_t x = first[0]; x <= last[0]; ++x)
                    reached[std::size_t((row + x) >> 6)] |= std::uint64_t(1) << ((row + x) & 63);
            }
        }
    }
}

// True when p lies outside every sample's reach grown by the margin: an axis where p lies
// beyond a reach's box puts it farther than the reach from the sample's support, so each
// sample's spacing there computes at or above the global one.
bool BoundarySizeField::beyondReach(const Point& p) const
{
    if (reached.empty())
        return false;
    std::int64_t at[3];
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        // Floor of a monotone expression: a point inside a box falls in the cells between the
        // cells of the box's corners, marked when the box was. The expression lies in
        // [0, cells) exactly when its floor does, and there truncation is the floor.
        const double f = (c[a] - gridOrigin[a]) / gridStep;
        if (!(f >= 0.0 && f < double(gridCells[a])))
            return std::isfinite(c[a]);
        at[a] = std::int64_t(f);
    }
    const std::int64_t i = (at[2] * gridCells[1] + at[1]) * gridCells[0] + at[0];
    return !((reached[std::size_t(i >> 6)] >> (i & 63)) & 1u);
}

std::int32_t BoundarySizeField::buildNode(std::int32_t first, std::int32_t last,
                                          const std::vector<Point>& centroids)
{
    const std::int32_t index = std::int32_t(nodes.size());
    nodes.emplace_back();
    Node node;
    node.first = first;
    node.last = last;
    node.minSpacing = globalSpacing;
    for (int a = 0; a < 3; ++a) {
        node.min[a] = 1e100;
        node.max[a] = -1e100;
    }
    for (std::int32_t i = first; i < last; ++i) {
        const Sample& s = samples[std::size_t(order[std::size_t(i)])];
        for (int a = 0; a < 3; ++a) {
            node.min[a] = std::min(node.min[a], s.min[a]);
            node.max[a] = std::max(node.max[a], s.max[a]);
        }
        node.minSpacing = std::min(node.minSpacing, s.spacing);
    }
    if (last - first > 8) {
        const double ex = node.max[0] - node.min[0];
        const double ey = node.max[1] - node.min[1];
        const double ez = node.max[2] - node.min[2];
        const int axis = ex > ey && ex > ez ? 0 : (ey > ez ? 1 : 2);
        const std::int32_t middle = (first + last) / 2;
        std::nth_element(order.begin() + first, order.begin() + middle, order.begin() + last,
                         [&](std::int32_t i, std::int32_t j) {
                             const double a = coordinate(centroids[std::size_t(i)], axis);
                             const double b = coordinate(centroids[std::size_t(j)], axis);
                             return a != b ? a < b : i < j;
                         });
        node.children[0] = buildNode(first, middle, centroids);
        node.children[1] = buildNode(middle, last, centroids);
    }
    nodes[std::size_t(index)] = node;
    return index;
}

double BoundarySizeField::sampleSpacing(std::int32_t i, const Point& p) const
{
    const Sample& s = samples[std::size_t(position[std::size_t(i)])];
    return s.spacing + gradation * std::sqrt(pointTriangleDistance2(p, s.vertices[0], s.vertices[1],
                                                                    s.vertices[2]));
}

// The bounds of both children, each as boxDistance(min, max, p) * gradation + minSpacing
// computes it: the same operations in the same order, two lanes at a time.
// Inlined into the search, which calls it at every inner node it opens.
inline __attribute__((always_inline)) void
BoundarySizeField::childBounds(const ChildBoxes& c, const Probe& probe, double* out) const
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d sum = zero;
    for (int a = 0; a < 3; ++a) {
        const __m128d x = _mm_loadu_pd(probe.at[a]);
        // std::max(u, v) picks v only when u < v: _mm_max_pd(v, u) does the same, NaN and
        // signed zeros included.
        const __m128d below = _mm_max_pd(zero, _mm_sub_pd(_mm_loadu_pd(c.lo[a]), x));
        const __m128d d = _mm_max_pd(_mm_sub_pd(x, _mm_loadu_pd(c.hi[a])), below);
        sum = _mm_add_pd(sum, _mm_mul_pd(d, d));
    }
    const __m128d grown = _mm_mul_pd(_mm_sqrt_pd(sum), _mm_loadu_pd(probe.gradation));
    _mm_storeu_pd(out, _mm_add_pd(grown, _mm_loadu_pd(c.minSpacing)));
#else
    const Point p{probe.at[0][0], probe.at[1][0], probe.at[2][0]};
    for (int k = 0; k < 2; ++k) {
        const double min[3] = {c.lo[0][k], c.lo[1][k], c.lo[2][k]};
        const double max[3] = {c.hi[0][k], c.hi[1][k], c.hi[2][k]};
        out[k] = boxDistance(min, max, p) * probe.gradation[0] + c.minSpacing[k];
    }
#endif
}

// Bit k set when sample k of the pair is skipped in the search below: its spacing grown over the
// distance to its box, less the margin, reaches the result grown by its own margin. Each lane
// computes what the test of one sample computes, operation for operation.
inline __attribute__((always_inline)) int
BoundarySizeField::skippedPair(const Sample& s0, const Sample& s1, const Point& p, double margin,
                               double result) const
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const double at[3] = {p.x, p.y, p.z};
    __m128d sum = zero;
    for (int a = 0; a < 3; ++a) {
        const __m128d x = _mm_set1_pd(at[a]);
        // As boxDistance's std::max calls, NaN included (see childBounds).
        const __m128d below = _mm_max_pd(zero, _mm_sub_pd(_mm_set_pd(s1.min[a], s0.min[a]), x));
        const __m128d d = _mm_max_pd(_mm_sub_pd(x, _mm_set_pd(s1.max[a], s0.max[a])), below);
        sum = _mm_add_pd(sum, _mm_mul_pd(d, d));
    }
    const __m128d lower = _mm_sqrt_pd(sum);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d reduced =
        _mm_sub_pd(lower, _mm_mul_pd(_mm_set1_pd(margin), _mm_add_pd(one, lower)));
    const __m128d grown =
        _mm_add_pd(_mm_set_pd(s1.spacing, s0.spacing), _mm_mul_pd(_mm_set1_pd(gradation), reduced));
    return _mm_movemask_pd(_mm_cmpge_pd(grown, _mm_set1_pd(result * (1.0 + 1e-12))));
#else
    int skipped = 0;
    const Sample* pair[2] = {&s0, &s1};
    for (int k = 0; k < 2; ++k) {
        const double lower = boxDistance(pair[k]->min, pair[k]->max, p);
        if (pair[k]->spacing + gradation * (lower - margin * (1.0 + lower)) >=
            result * (1.0 + 1e-12))
            skipped |= 1 << k;
    }
    return skipped;
#endif
}

// A sample whose own box already puts it at or above the result cannot lower it. The margin lies
// far above the rounding of either distance, so a sample is only skipped when its computed
// spacing could not have been smaller. The samples are screened two at a time against the result
// before the pair: a result lowered by the first only lets the second through where it might
// have been skipped, and the exact spacing decides.
inline __attribute__((always_inline)) void
BoundarySizeField::measureLeaf(std::int32_t first, std::int32_t last, const Point& p,
                               double margin, double& result, std::int32_t* sample,
                               std::int32_t skip) const
{
    auto measure = [&](std::int32_t i) {
        if (i == skip)
            return;
        const Sample& s = samples[std::size_t(i)];
        const double u =
            s.spacing + gradation * std::sqrt(pointTriangleDistance2(p, s.vertices[0],
                                                                     s.vertices[1], s.vertices[2]));
        if (u < result) {
            result = u;
            if (sample)
                *sample = order[std::size_t(i)];
        }
    };
    std::int32_t i = first;
    for (; i + 1 < last; i += 2) {
        const int skipped =
            skippedPair(samples[std::size_t(i)], samples[std::size_t(i + 1)], p, margin, result);
        if (!(skipped & 1))
            measure(i);
        if (!(skipped & 2))
            measure(i + 1);
    }
    if (i < last) {
        const Sample& s = samples[std::size_t(i)];
        const double lower = boxDistance(s.min, s.max, p);
        if (!(s.spacing + gradation * (lower - margin * (1.0 + lower)) >= result * (1.0 + 1e-12)))
            measure(i);
    }
}

double BoundarySizeField::spacingBelow(const Point& p, double limit, std::int32_t* sample) const
{
    return search(p, limit, sample, -1);
}

double BoundarySizeField::spacingFrom(std::int32_t t, const Point& p, std::int32_t* sample) const
{
    // The sample's spacing, measured again in the search, would come out the same and could
    // not lower the result below itself.
    return search(p, sampleSpacing(t, p), sample, position[std::size_t(t)]);
}

double BoundarySizeField::search(const Point& p, double limit, std::int32_t* sample,
                                 std::int32_t skip) const
{
    // Every sample pruned below could not lower the result, so starting lower than the global
    // spacing only prunes more: the search ends at the smallest sample spacing under `limit`.
    double result = std::min(globalSpacing, limit);
    if (nodes.empty() || beyondReach(p))
        return result;
    // The lower bound of a node's spacings at p: its nearest sample spacing grown over the
    // distance to its box.
    auto bound = [&](const Node& n) {
        return boxDistance(n.min, n.max, p) * gradation + n.minSpacing;
    };
    // Median splits keep the tree shallow: two entries per level fit many times over. Each
    // entry carries its node's bound, computed once when the node is pushed.
    struct Entry {
        std::int32_t node;
        double bound;
    };
    Entry stack[128];
    int top = 0;
    stack[top++] = {0, bound(nodes[0])};
    const double margin =
        1e-12 * (1.0 + extent + std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
    const Probe probe{{{p.x, p.x}, {p.y, p.y}, {p.z, p.z}}, {gradation, gradation}};
    while (top > 0) {
        const Entry entry = stack[--top];
        if (result <= entry.bound)
            continue;
        const ChildBoxes& node = childBoxes[std::size_t(entry.node)];
        if (node.children[0] < 0) {
            measureLeaf(node.first, node.last, p, margin, result, sample, skip);
            continue;
        }
        double bounds[2];
        childBounds(node, probe, bounds);
        const Entry first{node.children[0], bounds[0]};
        const Entry second{node.children[1], bounds[1]};
        // The child with the strictly smaller bound first; the second on a tie. A child whose
        // bound the result already reaches is left out: the result only falls, so it would be
        // passed over when taken.
        const bool swap = first.bound < second.bound;
        const Entry& later = swap ? second : first;
        const Entry& sooner = swap ? first : second;
        if (!(result <= later.bound))
            stack[top++] = later;
        if (!(result <= sooner.bound))
            stack[top++] = sooner;
    }
    return result;
}

double BoundarySizeField::spacingFromAmong(std::int32_t t, const Point& p,
                                           const std::int32_t* listed, std::size_t count,
                                           std::int32_t* sample) const
{
    return searchAmong(p, sampleSpacing(t, p), sample, position[std::size_t(t)], listed, count);
}

double BoundarySizeField::searchAmong(const Point& p, double limit, std::int32_t* sample,
                                      std::int32_t skip, const std::int32_t* listed,
                                      std::size_t count) const
{
    // The result is the least spacing over the samples, whatever order they are measured in: a
    // leaf left out, unlisted or bounded at or above the result with the samples' margin, holds
    // no sample whose spacing comes out below it.
    double result = std::min(globalSpacing, limit);
    const double margin =
        1e-12 * (1.0 + extent + std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
    // Each leaf is tested against the result as it stands when its turn comes, by the least
    // spacing its box allows less the margin, which does not depend on the result.
    auto visitAbove = [&](const Leaf& leaf, double least) {
        if (least >= result * (1.0 + 1e-12))
            return;
        measureLeaf(leaf.first, leaf.last, p, margin, result, sample, skip);
    };
    auto visit = [&](const Leaf& leaf, double lower) {
        visitAbove(leaf, leaf.minSpacing + gradation * (lower - margin * (1.0 + lower)));
    };
    std::size_t k = 0;
#if defined(__SSE2__)
    // Two leaves' distances at a time, each lane as boxDistance computes it (see childBounds),
    // and their least spacings as visit computes them (see skippedPair).
    const double at[3] = {p.x, p.y, p.z};
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d margins = _mm_set1_pd(margin);
    const __m128d gradations = _mm_set1_pd(gradation);
    for (; k + 1 < count; k += 2) {
        const Leaf& first = leaves[std::size_t(listed[k])];
        const Leaf& second = leaves[std::size_t(listed[k + 1])];
        __m128d sum = zero;
        for (int a = 0; a < 3; ++a) {
            const __m128d x = _mm_set1_pd(at[a]);
            const __m128d below =
                _mm_max_pd(zero, _mm_sub_pd(_mm_set_pd(second.min[a], first.min[a]), x));
            const __m128d d =
                _mm_max_pd(_mm_sub_pd(x, _mm_set_pd(second.max[a], first.max[a])), below);
            sum = _mm_add_pd(sum, _mm_mul_pd(d, d));
        }
        const __m128d lower = _mm_sqrt_pd(sum);
        const __m128d reduced = _mm_sub_pd(lower, _mm_mul_pd(margins, _mm_add_pd(one, lower)));
        double least[2];
        _mm_storeu_pd(least, _mm_add_pd(_mm_set_pd(second.minSpacing, first.minSpacing),
                                        _mm_mul_pd(gradations, reduced)));
        visitAbove(first, least[0]);
        visitAbove(second, least[1]);
    }
#endif
    for (; k < count; ++k) {
        const Leaf& leaf = leaves[std::size_t(listed[k])];
        visit(leaf, boxDistance(leaf.min, leaf.max, p));
    }
    return result;
}

double BoundarySizeField::minimumSpacing() const
{
    return nodes.empty() ? globalSpacing : nodes[0].minSpacing;
}

void updateFaceWidth(const SurfaceConstraint& c, const Triangle& edge, const Point& sample,
                     const Triangle& candidate, double& width)
{
    if (candidate.patch != edge.patch || candidate.face != edge.face)
        return;
    if (edgeKey(candidate.v[0], candidate.v[1]) == edgeKey(edge.v[0], edge.v[1]))
        return;
    const Point& r0 = c.points[std::size_t(candidate.v[0])];
    const Point e = geometry::subtract(c.points[std::size_t(candidate.v[1])], r0);
    const double ee = geometry::dot(e, e);
    if (!(ee > 0.0))
        return;
    const double v = geometry::dot(geometry::subtract(sample, r0), e) / ee;
    if (!(1e-6 < v && v < 0.999999))
        return;
    const Point span = geometry::subtract(geometry::add(r0, geometry::scale(e, v)), sample);
    const double d2 = geometry::dot(span, span);
    if (!(1e-20 < d2 && d2 < width * width))
        return;
    const Point dq =
        geometry::subtract(c.points[std::size_t(edge.v[1])], c.points[std::size_t(edge.v[0])]);
    const double along = geometry::dot(dq, span);
    if (along * along > 0.25 * d2 * geometry::dot(dq, dq))
        return;
    const double r = std::max(4.0 * 1e-10, 2.0 * c.tolerance);
    for (const double f : {0.25, 0.5, 0.75}) {
        const SurfaceIndex::ClosestHit hit = c.tree.closestPoint(
            geometry::add(sample, geometry::scale(span, f)), [&](std::int32_t t) {
                const Triangle& input = c.triangles[std::size_t(t)];
                return input.face == edge.face && input.patch == edge.patch;
            });
        if (hit.distance2 > r * r)
            return;
    }
    width = std::sqrt(d2);
}

std::unique_ptr<BoundarySizeField> surfaceWidthSizing(const SurfaceConstraint& c,
                                                      double globalSpacing,
                                                      const std::function<void()>& cancel)
{
    // Every use of an edge with its triangle's group, sorted and without repeats: the groups of
    // one edge lie together, edges in key order and each edge's groups in (patch, face) order.
    struct Use {
        EdgeKey edge;
        std::int32_t patch, face;
        auto operator<=>(const Use&) const = default;
    };
    std::vector<Use> uses;
    uses.reserve(3 * c.triangles.size());
    for (std::size_t i = 0; i < c.triangles.size(); ++i) {
        if (i % 512 == 0 && cancel)
            cancel();
        const Triangle& t = c.triangles[i];
        for (const EdgeKey& e : triangleEdgeKeys(t))
            uses.push_back({e, t.patch, t.face});
    }
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    // An edge between groups is listed once for every group it borders.
    std::vector<Triangle> features;
    for (std::size_t first = 0, last = 0; first < uses.size(); first = last) {
        while (last < uses.size() && uses[last].edge == uses[first].edge)
            ++last;
        if (last - first < 2)
            continue;
        for (std::size_t k = first; k < last; ++k) {
            const EdgeKey& edge = uses[k].edge;
            features.push_back({{edge.first, edge.second, edge.second}, uses[k].patch,
                                uses[k].face});
        }
    }
    const SurfaceIndex tree(c.points, features);

    const double reach = globalSpacing / 0.8;
    std::vector<Triangle> narrow;
    std::vector<double> spacings;
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (i % 64 == 0 && cancel)
            cancel();
        const Triangle& edge = features[i];
        const Point& p = c.points[std::size_t(edge.v[0])];
        const Point dq = geometry::subtract(c.points[std::size_t(edge.v[1])], p);
        if (geometry::dot(dq, dq) == 0.0)
            continue;
        double width = reach;
        for (const double t : {0.25, 0.5, 0.75}) {
            const Point s = geometry::add(p, geometry::scale(dq, t));
            const Box box{s.x - reach, s.y - reach, s.z - reach,
                          s.x + reach, s.y + reach, s.z + reach};
            tree.queryForWidth(box, 0.0, [&](std::int32_t k) {
                updateFaceWidth(c, edge, s, features[std::size_t(k)], width);
            });
        }
        if (width < reach) {
            narrow.push_back(edge);
            spacings.push_back(0.8 * width);
        }
    }
    return std::make_unique<BoundarySizeField>(c.points, narrow, globalSpacing, 0.35, &spacings);
}

}  // namespace vrix::meshing
