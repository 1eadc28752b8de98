#include "meshing/native/surfaceconstraint.h"

#include "meshing/native/normalization.h"
#include "meshing/native/samples.h"

#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TrianglePoints pointsOf(const Triangle& t, const std::vector<Point>& points)
{
    return {points[std::size_t(t.v[0])], points[std::size_t(t.v[1])], points[std::size_t(t.v[2])]};
}

std::array<Point, 7> samplesOf(const TrianglePoints& p)
{
    return triangleSamples(p[0], p[1], p[2]);
}

double squaredLength(const Point& v)
{
    return geometry::dot(v, v);
}

Point normalOf(const TrianglePoints& p)
{
    return geometry::cross(geometry::subtract(p[1], p[0]), geometry::subtract(p[2], p[0]));
}

// Whether pointTriangleDistance2(q, a, b, c) <= limit. That distance is the least of up to four
// candidates (the projection into the plane when it falls inside, the nearest point of each
// edge); they are computed here in the same arithmetic, in the same order, and the first one
// within the limit settles the answer.
bool distanceWithin(const Point& q, const Point& a, const Point& b, const Point& c, double limit)
{
    auto within = [&q, limit](const Point& p) {
        const Point d = geometry::subtract(p, q);
        return geometry::dot(d, d) <= limit;
    };
    if (Point p; projectionInTriangle(q, a, b, c, p)) {
        const Point d = geometry::subtract(p, q);
        const double d2 = geometry::dot(d, d);
        if (d2 <= limit)
            return true;
        if (std::isnan(d2))  // a NaN candidate is never replaced by an edge's
            return false;
    }
    const Point* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& edge : ends) {
        if (within(closestOnSegment(q, *edge[0], *edge[1])))
            return true;
    }
    return false;
}

// One point measured against triangles at one squared limit. A triangle whose box lies clearly
// farther from q than sqrt(limit) is not measured: every point the exact measure could compute
// lies in that box up to rounding, far below the margin, so such a triangle cannot pass
// `pointTriangleDistance2(q, ...) <= limit`.
class SampleProbe {
public:
    SampleProbe(const Point& q, double limit) : q_(q), limit_(limit)
    {
        const double reach =
            std::sqrt(limit) * (1.0 + 1e-6) +
            1e-12 * (1.0 + std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)}));
        reach2_ = reach * reach;
    }
    // The same with root = std::sqrt(limit) at hand, for many points probed at one limit.
    SampleProbe(const Point& q, double limit, double root) : q_(q), limit_(limit)
    {
        const double reach =
            root * (1.0 + 1e-6) +
            1e-12 * (1.0 + std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)}));
        reach2_ = reach * reach;
    }

    bool within(const TrianglePoints& p) const { return within(p, boxOf(p)); }
    // The same with the triangle's box (boxOf) at hand.
    bool within(const TrianglePoints& p, const Box& box) const
    {
        return !(boxDistance2(box) > reach2_) && distanceWithin(q_, p[0], p[1], p[2], limit_);
    }

    // The box test, which turns most triangles away, stays inline in the callers' loops; the
    // measure, far larger, does not.
    bool within(const PreparedTriangle& t) const
    {
        return !(boxDistance2(t.box) > reach2_) && measuredWithin(t);
    }

    static Box boxOf(const TrianglePoints& p)
    {
        Box box;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double a = (&p[0].x)[axis], b = (&p[1].x)[axis], c = (&p[2].x)[axis];
            box[axis] = std::min({a, b, c});
            box[axis + 3] = std::max({a, b, c});
        }
        return box;
    }

private:
    [[gnu::noinline]] bool measuredWithin(const PreparedTriangle& t) const
    {
        return t.within(q_, limit_);
    }
    double boxDistance2(const Box& box) const
    {
        return SurfaceIndex::boxDistance2(box.data(), box.data() + 3, q_);
    }

    Point q_;
    double limit_ = 0.0;
    double reach2_ = 0.0;
};

// Whether some triangle lies within squared distance `limit` of q (the nearest need not be
// found).
bool anyTriangleWithin(const Point& q, const std::vector<Triangle>& triangles,
                       const std::vector<Point>& points, double limit)
{
    const SampleProbe probe(q, limit);
    return std::any_of(triangles.begin(), triangles.end(),
                       [&](const Triangle& t) { return probe.within(pointsOf(t, points)); });
}

// The same, trying triangles[first] before the others (the answer does not depend on the order).
bool anyTriangleWithin(const Point& q, const std::vector<Triangle>& triangles,
                       const std::vector<Point>& points, double limit, std::size_t first)
{
    if (first >= triangles.size())
        return anyTriangleWithin(q, triangles, points, limit);
    const SampleProbe probe(q, limit);
    if (probe.within(pointsOf(triangles[first], points)))
        return true;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        if (k != first && probe.within(pointsOf(triangles[k], points)))
            return true;
    }
    return false;
}

// A sample moved onto its CAD face when the surface has one; throws `failure` when it cannot.
Point onCadFace(const SurfaceConstraint& c, const Point& sample, int face, const char* failure)
{
    if (!c.surface.faceProjector || face < 0)
        return sample;
    Point projected;
    if (!c.project(sample, face, projected))
        throw std::runtime_error(failure);
    return projected;
}

void raise(double& maximum, double value)
{
    if (value > maximum)  // NaN never raises
        maximum = value;
}

}  // namespace

SurfaceConstraint::SurfaceConstraint(const std::vector<Point>& points_,
                                     const std::vector<Triangle>& triangles_,
                                     const SurfaceIndex& tree_, const Surface& surface_,
                                     const Normalization& normalization_, double tolerance_,
                                     double globalSpacing_)
    : points(points_)
    , triangles(triangles_)
    , tree(tree_)
    , faceSearch(tree_, triangles_)
    , surface(surface_)
    , normalization(normalization_)
    , tolerance(tolerance_)
    , globalSpacing(globalSpacing_)
{
    // Each edge once per triangle using it, (smaller end, larger end, triangle), sorted: the
    // users of one edge end up side by side.
    const std::vector<Triangle>& treeTriangles = *tree.triangles;
    std::vector<std::array<std::int32_t, 3>> edges;
    edges.reserve(3 * treeTriangles.size());
    for (std::size_t t = 0; t < treeTriangles.size(); ++t) {
        const auto& v = treeTriangles[t].v;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t a = v[k], b = v[(k + 1) % 3];
            edges.push_back({std::min(a, b), std::max(a, b), std::int32_t(t)});
        }
    }
    std::sort(edges.begin(), edges.end());
    across.assign(treeTriangles.size(), {-1, -1, -1});
    auto link = [this](std::int32_t t, std::int32_t other) {
        for (std::int32_t& slot : across[std::size_t(t)]) {
            if (slot < 0) {
                slot = other;
                return;
            }
        }
    };
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        if (edges[i][0] == edges[i + 1][0] && edges[i][1] == edges[i + 1][1]) {
            link(edges[i][2], edges[i + 1][2]);
            link(edges[i + 1][2], edges[i][2]);
        }
    }
}

bool SurfaceConstraint::project(Point p, int face, Point& out) const
{
    if (surface.faceProjector && face >= 0) {
        Point projected;
        if (!surface.faceProjector(face, normalization.toWorld(p), projected))
            return false;
        out = normalizePoint(projected, normalization);
        return geometry::isFinite(out);
    }
    if (const auto plane = planes.find(face); plane != planes.end()) {
        const Point& n = plane->second.normal;
        out = geometry::subtract(
            p, geometry::scale(n, geometry::dot(geometry::subtract(p, plane->second.origin), n)));
        return true;
    }
    const SurfaceIndex::ClosestHit hit = closestOnFace(p, face);
    if (hit.triangle < 0)
        return false;
    out = hit.point;
    return true;
}

double SurfaceConstraint::distance2(Point p, int face) const
{
    if (surface.faceProjector && face >= 0) {
        Point projected;
        if (!project(p, face, projected))
            return kInfinity;
        return squaredLength(geometry::subtract(p, projected));
    }
    if (const auto plane = planes.find(face); plane != planes.end()) {
        const double s =
            geometry::dot(geometry::subtract(p, plane->second.origin), plane->second.normal);
        return s * s;
    }
    return closestOnFace(p, face).distance2;
}

// Without a projector or plane the distance is the nearest input triangle's: never NaN, so
// "beyond" is exactly "not within".
bool SurfaceConstraint::within(Point p, int face, double limit2) const
{
    if ((surface.faceProjector && face >= 0) || planes.count(face) != 0)
        return distance2(p, face) <= limit2;
    return faceSearch.firstWithin(p, limit2, face) >= 0;
}

bool SurfaceConstraint::within(Point p, int face, double limit2,
                               std::vector<std::int32_t>& hints) const
{
    if ((surface.faceProjector && face >= 0) || planes.count(face) != 0)
        return distance2(p, face) <= limit2;
    return withinTriangles(p, face, limit2, hints);
}

bool SurfaceConstraint::withinTriangles(Point p, int face, double limit2,
                                        std::vector<std::int32_t>& hints) const
{
    return withinTriangles(p, face, limit2, std::sqrt(limit2), hints);
}

bool SurfaceConstraint::withinTriangles(Point p, int face, double limit2, double root,
                                        std::vector<std::int32_t>& hints) const
{
    const SampleProbe probe(p, limit2, root);
    // Whether input triangle t is of the face and near. The face search keeps each input
    // triangle's face, corners and box together.
    auto near = [&](std::int32_t t) {
        if (const FaceSearch::Entry* entry = faceSearch.entryOf(t))
            return entry->face == face && probe.within(entry->shape);
        return triangles[std::size_t(t)].face == face &&
               probe.within(pointsOf((*tree.triangles)[std::size_t(t)], *tree.points));
    };
    for (auto hint = hints.begin(); hint != hints.end(); ++hint) {
        if (near(*hint)) {
            // The next sample most likely lies on the same triangle.
            std::rotate(hints.begin(), hint, hint + 1);
            return true;
        }
    }
    // A sample that left the hinted triangles mostly lies on one next to them (a hint itself,
    // answered above, is not measured again).
    std::int32_t found = -1;
    for (std::size_t h = 0; h < hints.size() && found < 0; ++h) {
        for (const std::int32_t t : across[std::size_t(hints[h])]) {
            if (t >= 0 && std::find(hints.begin(), hints.end(), t) == hints.end() && near(t)) {
                found = t;
                break;
            }
        }
    }
    if (found < 0)
        found = faceSearch.firstWithin(p, limit2, face);
    if (found < 0)
        return false;
    constexpr std::size_t kHints = 6;
    if (hints.size() < kHints)
        hints.push_back(found);
    else
        hints.back() = found;
    return true;
}

bool SurfaceConstraint::beyond(Point p, int face, double limit2) const
{
    if ((surface.faceProjector && face >= 0) || planes.count(face) != 0)
        return distance2(p, face) > limit2;
    return !within(p, face, limit2);
}

namespace {

// Bounded: a long run forgets rather than grows without limit (2^21 slots, 64 MB at most).
constexpr std::size_t kCacheSlots = std::size_t(1) << 21;

std::uint64_t distanceKeyHash(std::uint64_t x, std::uint64_t y, std::uint64_t z, int face)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL * (std::uint64_t(std::uint32_t(face)) + 1);
    for (const std::uint64_t w : {x, y, z}) {
        h ^= w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdULL;
    }
    return h ^ (h >> 33);
}

}  // namespace

FaceToleranceCache::FaceToleranceCache(const SurfaceConstraint& constraint_, double limit2_,
                                       std::size_t expected)
    : constraint(constraint_)
    , limit2(limit2_)
{
    std::size_t capacity = 1024;
    while (3 * capacity < 4 * expected && capacity < kCacheSlots)
        capacity *= 2;
    slots.assign(capacity, Slot{});
    shift = 64 - std::countr_zero(capacity);
}

void FaceToleranceCache::grow()
{
    if (slots.size() >= kCacheSlots) {
        std::fill(slots.begin(), slots.end(), Slot{});
        count = 0;
        return;
    }
    std::vector<Slot> old(2 * slots.size(), Slot{});
    old.swap(slots);
    --shift;
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.state == 0)
            continue;
        std::size_t i = std::size_t(distanceKeyHash(slot.x, slot.y, slot.z, slot.face) >> shift);
        while (slots[i].state != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

bool FaceToleranceCache::within(const Point& p, int face)
{
    return lookup(p, face, nullptr);
}

bool FaceToleranceCache::within(const Point& p, int face, std::vector<std::int32_t>& hints)
{
    return lookup(p, face, &hints);
}

bool FaceToleranceCache::lookup(const Point& p, int face, std::vector<std::int32_t>* hints)
{
    const std::uint64_t x = std::bit_cast<std::uint64_t>(p.x);
    const std::uint64_t y = std::bit_cast<std::uint64_t>(p.y);
    const std::uint64_t z = std::bit_cast<std::uint64_t>(p.z);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = std::size_t(distanceKeyHash(x, y, z, face) >> shift);
    for (; slots[i].state != 0; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.x == x && slot.y == y && slot.z == z && slot.face == face)
            return slot.state == 2;
    }
    const bool near =
        hints ? constraint.within(p, face, limit2, *hints) : constraint.within(p, face, limit2);
    if (4 * (count + 1) > 3 * slots.size()) {
        grow();
        i = std::size_t(distanceKeyHash(x, y, z, face) >> shift);
        while (slots[i].state != 0)
            i = (i + 1) & (slots.size() - 1);
    }
    slots[i] = Slot{x, y, z, std::int32_t(face), near ? 2 : 1};
    ++count;
    return near;
}

bool SurfaceConstraint::tangentCompatible(const Triangle& t,
                                          const std::vector<Point>& trianglePoints) const
{
    if (!surface.faceProjector || t.face < 0 || planes.count(t.face) != 0)
        return true;
    const TrianglePoints p = pointsOf(t, trianglePoints);
    const SurfaceIndex::ClosestHit hit = closestOnFace(samplesOf(p)[6], t.face);
    if (hit.triangle < 0)
        return false;
    const Point a = normalOf(p);
    const Point b = normalOf(pointsOf(triangles[std::size_t(hit.triangle)], points));
    const double aa = squaredLength(a);
    const double bb = squaredLength(b);
    const double ab = geometry::dot(a, b);
    return aa * bb > 0.0 && ab * ab > 0.5 * aa * bb;
}

bool projectToConstraint(const SurfaceConstraint& c, Point p, const std::set<int>& faces,
                         Point& out)
{
    if (faces.empty())
        return false;
    if (faces.size() == 1)
        return c.project(p, *faces.begin(), out);
    if (faces.size() == 2 && c.surface.curveProjector) {
        Point projected;
        if (c.surface.curveProjector(*faces.begin(), *faces.rbegin(), c.normalization.toWorld(p),
                                     projected)) {
            out = normalizePoint(projected, c.normalization);
            return geometry::isFinite(out);
        }
    }
    if (!c.surface.faceProjector)
        return false;
    const double accepted = (c.tolerance * c.tolerance) * 1e-4;
    Point current = p;
    for (int sweep = 0; sweep < 24; ++sweep) {
        for (const int face : faces) {
            Point next;
            if (!c.project(current, face, next) || !geometry::isFinite(next))
                return false;
            current = next;
        }
        const bool onAll = std::all_of(faces.begin(), faces.end(), [&](int face) {
            return c.distance2(current, face) <= accepted;
        });
        if (onAll) {
            out = current;
            return true;
        }
    }
    return false;
}

bool projectSamplesToCandidates(const SurfaceConstraint& c, const TrianglePoints& triangle,
                                int face, const std::vector<Triangle>& candidates,
                                const std::vector<Point>& points, std::size_t first)
{
    const double limit = c.tolerance * c.tolerance;
    for (const Point& raw : samplesOf(triangle)) {
        const Point sample =
            onCadFace(c, raw, face, "A CAD face could not project a reference sample.");
        if (!anyTriangleWithin(sample, candidates, points, limit, first))
            return false;
    }
    return true;
}

bool projectFaceSamplesToCad(const SurfaceConstraint& c, const Triangle& old,
                             const std::vector<Triangle>& newTriangles,
                             const std::vector<Point>& points)
{
    return projectSamplesToCandidates(c, pointsOf(old, points), old.face, newTriangles, points);
}

namespace {

// The box that holds every reference sample the old triangles may cover.
Box sampleBox(const SurfaceConstraint& c, const std::vector<TrianglePoints>& oldGeometry)
{
    geometry::Bounds bounds;
    for (const TrianglePoints& triangle : oldGeometry) {
        for (const Point& p : triangle)
            geometry::expandBounds(bounds, p);
    }
    const double t = c.tolerance;
    return {bounds.min.x - t, bounds.min.y - t, bounds.min.z - t,
            bounds.max.x + t, bounds.max.y + t, bounds.max.z + t};
}

// Calls visit(sample, k) for the reference samples of `face` near the old triangles, each with
// an old triangle k that covers it, until visit returns false; a sample for which skip(sample)
// holds is passed over before it is measured. Every sample is measured against the same few
// triangles: their boxes are taken once. Any covering triangle will do (callers only try its
// replacement first), and samples met one after the other mostly lie on the same one: the
// search starts at the last found.
template <class Skip, class Visit>
void forCoveredSamples(const SurfaceConstraint& c, const std::vector<TrianglePoints>& oldGeometry,
                       int face, Skip&& skip, Visit&& visit)
{
    const Box box = sampleBox(c, oldGeometry);
    const double limit = c.tolerance * c.tolerance * 1.00000001;
    const double root = std::sqrt(limit);
    std::vector<Box> boxes;
    boxes.reserve(oldGeometry.size());
    for (const TrianglePoints& triangle : oldGeometry)
        boxes.push_back(SampleProbe::boxOf(triangle));
    const std::size_t n = oldGeometry.size();
    std::size_t last = 0;
    c.sampleTree->visitIn(box, face, [&](const Point& s) {
        if (skip(s))
            return true;
        const SampleProbe probe(s, limit, root);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = last + i < n ? last + i : last + i - n;
            if (probe.within(oldGeometry[k], boxes[k])) {
                last = k;
                return visit(s, k);
            }
        }
        return true;
    });
}

// The same for every sample.
template <class Visit>
void forCoveredSamples(const SurfaceConstraint& c, const std::vector<TrianglePoints>& oldGeometry,
                       int face, Visit&& visit)
{
    forCoveredSamples(c, oldGeometry, face, [](const Point&) { return false; }, visit);
}

// Whether every reference sample the old triangles covered is `near` (a skip that settles it).
template <typename Near>
bool coveredSamplesNear(const SurfaceConstraint& c, const std::vector<TrianglePoints>& oldGeometry,
                        int face, Near&& near)
{
    bool covered = true;
    forCoveredSamples(c, oldGeometry, face, near, [&covered](const Point&, std::size_t) {
        covered = false;
        return false;
    });
    return covered;
}

// Whether within(k) holds for one of n triangles, tried from the last one found: samples met
// one after the other mostly lie near the same triangle.
template <typename Within>
bool withinFromLast(std::size_t n, std::size_t& last, Within&& within)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = last + i < n ? last + i : last + i - n;
        if (within(k)) {
            last = k;
            return true;
        }
    }
    return false;
}

}  // namespace

bool referenceSamplesCovered(const SurfaceConstraint& c,
                             const std::vector<TrianglePoints>& oldGeometry,
                             const std::vector<Triangle>& newTriangles,
                             const std::vector<Point>& points, int face, bool paired)
{
    if (c.planes.count(face) != 0 || !c.sampleTree)
        return true;
    const double limit = c.tolerance * c.tolerance;
    bool covered = true;
    forCoveredSamples(c, oldGeometry, face, [&](const Point& s, std::size_t near) {
        covered =
            anyTriangleWithin(s, newTriangles, points, limit, paired ? near : newTriangles.size());
        return covered;
    });
    return covered;
}

namespace {

// Triangle `first` before the others, then `second`: they are the ones most likely near.
template <typename Triangles>
bool anyNear(const SampleProbe& probe, const Triangles& triangles, std::size_t first,
             std::size_t second = std::numeric_limits<std::size_t>::max())
{
    if (first < triangles.size() && probe.within(triangles[first]))
        return true;
    if (second < triangles.size() && second != first && probe.within(triangles[second]))
        return true;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        if (k != first && k != second && probe.within(triangles[k]))
            return true;
    }
    return false;
}

}  // namespace

bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<TrianglePoints>& triangles, std::size_t first)
{
    return anyNear(SampleProbe(q, c.tolerance * c.tolerance), triangles, first);
}

bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<PreparedTriangle>& triangles, std::size_t first)
{
    return anyNear(SampleProbe(q, c.tolerance * c.tolerance), triangles, first);
}

bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<PreparedTriangle>& triangles, std::size_t first,
                   std::size_t second)
{
    return anyNear(SampleProbe(q, c.tolerance * c.tolerance), triangles, first, second);
}

bool coveredReferenceSamples(const SurfaceConstraint& c,
                             const std::vector<TrianglePoints>& oldGeometry, int face,
                             std::vector<CoveredSample>& out)
{
    out.clear();
    if (c.planes.count(face) != 0 || !c.sampleTree)
        return false;
    forCoveredSamples(c, oldGeometry, face, [&out](const Point& s, std::size_t near) {
        out.push_back({s, near});
        return true;
    });
    return true;
}

bool coveredSamplesKept(const SurfaceConstraint& c, const std::vector<CoveredSample>& covered,
                        const std::vector<TrianglePoints>& newGeometry)
{
    std::vector<Box> boxes;
    boxes.reserve(newGeometry.size());
    for (const TrianglePoints& triangle : newGeometry)
        boxes.push_back(SampleProbe::boxOf(triangle));
    const double limit = c.tolerance * c.tolerance;
    return std::all_of(covered.begin(), covered.end(), [&](const CoveredSample& s) {
        const SampleProbe probe(s.point, limit);
        if (probe.within(newGeometry[s.near], boxes[s.near]))
            return true;
        for (std::size_t k = 0; k < newGeometry.size(); ++k) {
            if (k != s.near && probe.within(newGeometry[k], boxes[k]))
                return true;
        }
        return false;
    });
}

bool coveredSamplesKept(const SurfaceConstraint& c, const std::vector<CoveredSample>& covered,
                        const std::vector<PreparedTriangle>& newGeometry)
{
    const double limit = c.tolerance * c.tolerance;
    return std::all_of(covered.begin(), covered.end(), [&](const CoveredSample& s) {
        const SampleProbe probe(s.point, limit);
        if (probe.within(newGeometry[s.near]))
            return true;
        for (std::size_t k = 0; k < newGeometry.size(); ++k) {
            if (k != s.near && probe.within(newGeometry[k]))
                return true;
        }
        return false;
    });
}

bool referenceSamplesStayCovered(const SurfaceConstraint& c,
                                 const std::vector<TrianglePoints>& oldGeometry, int face,
                                 const std::vector<PreparedTriangle>& newGeometry)
{
    OldFanSamples memo;
    return referenceSamplesStayCovered(c, oldGeometry, face, newGeometry, memo);
}

bool referenceSamplesStayCovered(const SurfaceConstraint& c,
                                 const std::vector<TrianglePoints>& oldGeometry, int face,
                                 const std::vector<PreparedTriangle>& newGeometry,
                                 OldFanSamples& memo)
{
    if (c.planes.count(face) != 0 || !c.sampleTree)
        return true;
    if (!memo.filled) {
        memo.filled = true;
        memo.points.clear();
        c.sampleTree->visitIn(sampleBox(c, oldGeometry), face, [&memo](const Point& s) {
            memo.points.push_back(s);
            return true;
        });
        memo.covered.assign(memo.points.size(), OldFanSamples::kUnknown);
        memo.boxes.clear();
    }
    const double limit = c.tolerance * c.tolerance;
    const double root = std::sqrt(limit);
    const double oldLimit = limit * 1.00000001;
    const double oldRoot = std::sqrt(oldLimit);
    // Most samples near the old triangles lie near the new ones too: those are settled by one
    // measure, without asking whether the old triangles covered them. A sample they are known
    // not to cover passes without measuring.
    std::size_t last = 0, lastOld = 0;
    for (std::size_t i = 0; i < memo.points.size(); ++i) {
        std::int8_t& covered = memo.covered[i];
        if (covered == 0)
            continue;
        const Point& s = memo.points[i];
        const SampleProbe probe(s, limit, root);
        if (withinFromLast(newGeometry.size(), last,
                           [&](std::size_t k) { return probe.within(newGeometry[k]); }))
            continue;
        if (covered == OldFanSamples::kUnknown) {
            // Most fans hold few samples, and most of those lie near the new triangles: the
            // old triangles' boxes are taken at the first sample that needs them.
            if (memo.boxes.empty()) {
                for (const TrianglePoints& triangle : oldGeometry)
                    memo.boxes.push_back(SampleProbe::boxOf(triangle));
            }
            const SampleProbe old(s, oldLimit, oldRoot);
            covered = withinFromLast(oldGeometry.size(), lastOld, [&](std::size_t k) {
                return old.within(oldGeometry[k], memo.boxes[k]);
            });
        }
        if (covered != 0)
            return false;
    }
    return true;
}

namespace {

// Triangles around one vertex share corners and edges, and a shared corner or edge midpoint is
// the same sample in each of them (a midpoint is summed symmetrically). The tests below depend
// only on the sample and its face, so such a sample needs measuring once per face: this keeps
// the corners and edges met so far.
class SharedSamples {
public:
    // Whether sample j (in triangleSamples' order) of t was met before; records it if not.
    bool repeated(const Triangle& t, std::size_t j)
    {
        if (j >= 6)
            return false;  // a centroid belongs to its triangle alone
        Key key{t.v[j % 3], -1, t.face};
        if (j >= 3) {
            const std::int32_t a = t.v[j - 3], b = t.v[(j - 2) % 3];
            key = {std::min(a, b), std::max(a, b), t.face};
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (keys[k] == key)
                return true;
        }
        if (count < keys.size())  // a full list only measures more
            keys[count++] = key;
        return false;
    }

private:
    struct Key {
        std::int32_t a, b, face;  // corner a (b = -1) or edge a < b
        bool operator==(const Key&) const = default;
    };
    std::array<Key, 64> keys;
    std::size_t count = 0;
};

}  // namespace

bool trianglesFollowSurface(const SurfaceConstraint& c, const std::vector<Triangle>& oldTriangles,
                            const std::vector<Triangle>& newTriangles,
                            const std::vector<Point>& points, FollowMemory* memory)
{
    const double limit = c.tolerance * c.tolerance;
    const double root = std::sqrt(limit);
    // Where the input triangles are searched, "beyond" is "not within", and the triangles that
    // answered for one new triangle's samples mostly answer for its neighbours' too. Every test
    // stops the check at its first failure, so a sample met again has passed. A corner is a
    // point: whether the input triangles of a face hold it near depends on nothing else, so a
    // memory kept while the points stay put answers a corner found near before.
    // The working lists, in the memory's room when there is one.
    std::vector<std::int32_t> ownHints;
    std::vector<PreparedTriangle> ownNewGeometry;
    std::vector<TrianglePoints> ownOldGeometry;
    std::vector<std::int32_t>& hints = memory ? memory->hints : ownHints;
    std::vector<PreparedTriangle>& newGeometry = memory ? memory->newGeometry : ownNewGeometry;
    std::vector<TrianglePoints>& oldGeometry = memory ? memory->oldGeometry : ownOldGeometry;
    auto newFollowInput = [&] {
        hints.clear();
        if (memory && memory->cornerFace.size() < points.size())
            memory->cornerFace.resize(points.size(), FollowMemory::kNoFace);
        SharedSamples onInput;
        for (const Triangle& t : newTriangles) {
            if (!c.tangentCompatible(t, points))
                return false;
            const bool searched =
                !(c.surface.faceProjector && t.face >= 0) && c.planes.count(t.face) == 0;
            const auto samples = samplesOf(pointsOf(t, points));
            for (std::size_t j = 0; j < samples.size(); ++j) {
                if (onInput.repeated(t, j))
                    continue;
                int* known = memory && searched && j < 3
                                 ? &memory->cornerFace[std::size_t(t.v[j])]
                                 : nullptr;
                if (known && *known == t.face)
                    continue;
                if (searched ? !c.withinTriangles(samples[j], t.face, limit, root, hints)
                             : c.beyond(samples[j], t.face, limit))
                    return false;
                if (known)
                    *known = t.face;
            }
        }
        return true;
    };
    // Each old sample, on its CAD face, lies near some new triangle. Samples met one after the
    // other mostly lie near the same one: the search starts at the last found. The new triangles
    // are measured against many samples: they are prepared once.
    newGeometry.clear();
    newGeometry.reserve(newTriangles.size());
    for (const Triangle& t : newTriangles) {
        const TrianglePoints p = pointsOf(t, points);
        newGeometry.emplace_back(p[0], p[1], p[2]);
    }
    std::size_t last = 0;
    auto nearNew = [&](const Point& q) {
        const SampleProbe probe(q, limit, root);
        return withinFromLast(newGeometry.size(), last,
                              [&](std::size_t k) { return probe.within(newGeometry[k]); });
    };
    // A corner of the old triangles that is a corner of a new one lies at distance exactly zero
    // from it: the edge that starts there measures the corner itself, and the projection, which
    // is asked first, either answers within the limit or gives way to the edges. That holds for
    // a finite limit and corners small enough that no measure overflows (below 1e50), where no
    // CAD face moves the sample: such a corner is not measured.
    auto cornerOfNew = [&](std::int32_t v) {
        auto moderate = [&](std::int32_t w) {
            const Point& q = points[std::size_t(w)];
            return std::fabs(q.x) < 1e50 && std::fabs(q.y) < 1e50 && std::fabs(q.z) < 1e50;
        };
        return std::isfinite(limit) &&
               std::any_of(newTriangles.begin(), newTriangles.end(), [&](const Triangle& t) {
                   return (t.v[0] == v || t.v[1] == v || t.v[2] == v) && moderate(t.v[0]) &&
                          moderate(t.v[1]) && moderate(t.v[2]);
               });
    };
    auto oldNearNew = [&] {
        SharedSamples onNew;
        for (const Triangle& old : oldTriangles) {
            const bool onCad = c.surface.faceProjector && old.face >= 0;
            const auto samples = samplesOf(pointsOf(old, points));
            for (std::size_t j = 0; j < samples.size(); ++j) {
                if (onNew.repeated(old, j) || (j < 3 && !onCad && cornerOfNew(old.v[j])))
                    continue;
                if (!nearNew(onCadFace(c, samples[j], old.face,
                                       "A CAD face could not project a reference sample.")))
                    return false;
            }
        }
        return true;
    };
    // The answer of referenceSamplesCovered: a reference sample near the new triangles passes
    // whether the old ones covered it or not, so that is asked first, and only of the others
    // whether they were covered.
    auto referenceKept = [&] {
        if (oldTriangles.empty())
            return false;
        const int face = oldTriangles[0].face;
        if (c.planes.count(face) != 0 || !c.sampleTree)
            return true;
        oldGeometry.clear();
        oldGeometry.reserve(oldTriangles.size());
        for (const Triangle& old : oldTriangles)
            oldGeometry.push_back(pointsOf(old, points));
        return coveredSamplesNear(c, oldGeometry, face, nearNew);
    };
    // Without CAD faces every test only measures, and any order gives the same answer: the
    // samples against the new triangles go first, as they settle most failing replacements at
    // less cost than the new triangles' samples against the input. CAD faces project the old
    // samples, which may throw: then that comes after the new triangles' samples, as before.
    if (c.surface.faceProjector)
        return newFollowInput() && oldNearNew() && referenceKept();
    return oldNearNew() && referenceKept() && newFollowInput();
}

namespace {

// The largest squared distance whose square root does not exceed m (m > 0): a sample found
// within it cannot raise a maximum of m, so its exact distance is not needed.
double squaredReach(double m)
{
    double limit = m * m;
    while (std::sqrt(limit) > m)
        limit = std::nextafter(limit, 0.0);
    return limit;
}

// The edge whose midpoint is sample j (3, 4 or 5) of triangle t.
EdgeKey midpointEdge(const Triangle& t, std::size_t j)
{
    return edgeKey(t.v[j - 3], t.v[(j - 2) % 3]);
}

}  // namespace

void maxSampleDeviation(const SurfaceConstraint& c, const Triangle& prepared,
                        const std::vector<Point>& points, double& maximum,
                        std::vector<int>* measuredFace,
                        VertexEdges<MeasuredMidpoint>* measuredMidpoint,
                        std::vector<std::int32_t>* sharedHints)
{
    // The samples of one triangle lie on the same few input triangles: they share hints.
    std::vector<std::int32_t> ownHints;
    std::vector<std::int32_t>& hints = sharedHints ? *sharedHints : ownHints;
    double reachOf = 0.0, reach = 0.0;  // squaredReach(reachOf)
    // Whether the face is measured on the input triangles (as within finds it), once asked.
    int searched = -1;
    const auto samples = samplesOf(pointsOf(prepared, points));
    for (std::size_t j = 0; j < samples.size(); ++j) {
        const Point& sample = samples[j];
        // A vertex measured before for this face left the maximum at least its distance (or
        // found it within the reach of a maximum no larger), and the maximum only grows.
        if (measuredFace && j < 3) {
            int& face = (*measuredFace)[std::size_t(prepared.v[j])];
            if (face == prepared.face)
                continue;
            face = prepared.face;
        }
        if (measuredMidpoint && j >= 3 && j < 6) {
            int& face = (*measuredMidpoint)[midpointEdge(prepared, j)].face;
            if (face == prepared.face)
                continue;
            face = prepared.face;
        }
        if (maximum > 0.0) {
            if (maximum != reachOf) {
                reachOf = maximum;
                reach = squaredReach(maximum);
            }
            if (searched < 0)
                searched = !(c.surface.faceProjector && prepared.face >= 0) &&
                           c.planes.count(prepared.face) == 0;
            if (searched ? c.withinTriangles(sample, prepared.face, reach, hints)
                         : c.within(sample, prepared.face, reach, hints))
                continue;
        }
        raise(maximum, std::sqrt(c.distance2(sample, prepared.face)));
    }
}

void maxSampleDistanceToSurface(const SurfaceConstraint& c, const Triangle& input,
                                const std::vector<Triangle>& prepared,
                                const SurfaceIndex& preparedTree, double& maximum,
                                std::vector<std::pair<int, int>>* measuredGroup,
                                VertexEdges<MeasuredMidpoint>* measuredMidpoint)
{
    const auto samples = samplesOf(pointsOf(input, c.points));
    for (std::size_t j = 0; j < samples.size(); ++j) {
        const Point& raw = samples[j];
        if (measuredGroup && j < 3) {
            auto& group = (*measuredGroup)[std::size_t(input.v[j])];
            if (group == std::pair{input.face, input.patch})
                continue;
            group = {input.face, input.patch};
        }
        if (measuredMidpoint && j >= 3 && j < 6) {
            MeasuredMidpoint& group = (*measuredMidpoint)[midpointEdge(input, j)];
            if (group.face == input.face && group.patch == input.patch)
                continue;
            group = {input.face, input.patch};
        }
        const Point sample =
            onCadFace(c, raw, input.face, "A CAD face could not project a reference sample.");
        auto sameGroup = [&](std::int32_t t) {
            const Triangle& candidate = prepared[std::size_t(t)];
            return candidate.face == input.face && candidate.patch == input.patch;
        };
        if (maximum > 0.0 && preparedTree.anyWithin(sample, squaredReach(maximum), sameGroup))
            continue;
        raise(maximum, std::sqrt(preparedTree.closestPoint(sample, sameGroup).distance2));
    }
}

void collectReferenceSamples(SurfaceConstraint& c, const Triangle& input)
{
    for (const Point& raw : samplesOf(pointsOf(input, c.points))) {
        const std::int32_t k = std::int32_t(c.samples.size());
        c.samples.push_back(
            onCadFace(c, raw, input.face, "A CAD face could not project its surface samples."));
        c.sampleTriangles.push_back({{k, k, k}, input.patch, input.face});
    }
}

void prepareSurfaceConstraint(SurfaceConstraint& c)
{
    std::map<int, Plane> planes;
    std::map<int, Point> centroids;
    std::set<int> curved;
    for (const Triangle& t : c.triangles) {
        const TrianglePoints p = pointsOf(t, c.points);
        const Point n = normalOf(p);
        const Point unit = geometry::scale(n, 1.0 / geometry::magnitude(n));
        const auto [plane, added] = planes.try_emplace(t.face, Plane{p[0], unit});
        if (added) {
            centroids[t.face] = samplesOf(p)[6];
            continue;
        }
        bool flat = geometry::dot(plane->second.normal, unit) >= 0.999999999999;
        for (const Point& v : p) {
            flat = flat && std::fabs(geometry::dot(geometry::subtract(v, plane->second.origin),
                                                   plane->second.normal)) <= 1e-12;
        }
        if (!flat)
            curved.insert(t.face);
    }
    // A CAD face triangulated flat is curved unless its surface passes through the centroid of
    // its first triangle.
    if (c.surface.faceProjector) {
        for (const auto& [face, plane] : planes) {
            if (face < 0 || curved.count(face) != 0)
                continue;
            const Point& centroid = centroids[face];
            Point projected;
            const bool through =
                c.surface.faceProjector(face, c.normalization.toWorld(centroid), projected) &&
                geometry::magnitude(geometry::subtract(normalizePoint(projected, c.normalization),
                                                       centroid)) <= 1e-12;
            if (!through)
                curved.insert(face);
        }
    }
    for (const int face : curved)
        planes.erase(face);
    c.planes = std::move(planes);

    c.samples.clear();
    c.sampleTriangles.clear();
    c.sampleTree.reset();
    for (const Triangle& t : c.triangles) {
        if (c.planes.count(t.face) == 0)
            collectReferenceSamples(c, t);
    }
    if (!c.samples.empty()) {
        std::vector<int> faces;
        faces.reserve(c.sampleTriangles.size());
        for (const Triangle& t : c.sampleTriangles)
            faces.push_back(t.face);
        c.sampleTree = std::make_unique<ReferenceSamples>(c.samples, faces);
    }
}

}  // namespace vrix::meshing
