#include "meshing/native/matching.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/largeblocks.h"
#include "meshing/native/samples.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace vrix::meshing {

namespace {

// A triangle clipped by three half-planes: six corners when convex, room for rounding. The
// corners are left uninitialised: a polygon is filled before it is read, and clearing 24
// corners for every candidate triangle cost more than the clipping.
struct Polygon {
    double x[24];
    double y[24];
    double z[24];
    int n = 0;
    Point at(int i) const { return {x[i], y[i], z[i]}; }
    void push(const Point& q)
    {
        x[n] = q.x;
        y[n] = q.y;
        z[n] = q.z;
        ++n;
    }
};

void projectToPlane(const Point& a, const Point& b, const Point& c, const Point& o, const Point& m,
                    Polygon& poly)
{
    poly.n = 0;
    for (const Point* x : {&a, &b, &c}) {
        const double s = geometry::dot(geometry::subtract(*x, o), m);
        poly.push({x->x - s * m.x, x->y - s * m.y, x->z - s * m.z});
    }
}

// Keeps the part of the polygon on the inner side of each edge of the triangle (normal m),
// alternating between `poly` and `scratch`; returns the one that holds the result.
const Polygon& clipToTriangle(Polygon& poly, Polygon& scratch,
                              const std::vector<Point>& inputPoints,
                              const std::array<std::int32_t, 3>& tv, const Point& m)
{
    Polygon* current = &poly;
    Polygon* next = &scratch;
    // Edge e runs from corner e to corner e + 1, the first corner again after the last.
    const Point* const corner[4] = {&inputPoints[std::size_t(tv[0])],
                                    &inputPoints[std::size_t(tv[1])],
                                    &inputPoints[std::size_t(tv[2])],
                                    &inputPoints[std::size_t(tv[0])]};
    for (int e = 0; e < 3 && current->n > 0; ++e) {
        const Point& p = *corner[e];
        const Point& q = *corner[e + 1];
        const Point pq = geometry::subtract(q, p);
        auto side = [&](const Point& x) {
            return geometry::dot(geometry::cross(pq, geometry::subtract(x, p)), m);
        };
        // Each corner's side once, for the edges on either side of it.
        const int n = current->n;
        double sides[24];
        bool allKept = true;
        for (int i = 0; i < n; ++i) {
            sides[i] = side(current->at(i));
            allKept &= sides[i] >= 0.0;
        }
        // Every corner kept and no edge crossing: the clip would copy the polygon as it is.
        if (allKept)
            continue;
        next->n = 0;
        for (int i = 0; i < n; ++i) {
            const int j = i + 1 < n ? i + 1 : 0;
            const double sg = sides[i];
            const double sh = sides[j];
            if (sg >= 0.0)
                next->push(current->at(i));
            if ((sg < 0.0) != (sh < 0.0)) {
                const Point g = current->at(i);
                const Point h = current->at(j);
                const double f = sg / (sg - sh);
                next->push({g.x + (h.x - g.x) * f, g.y + (h.y - g.y) * f, g.z + (h.z - g.z) * f});
            }
        }
        std::swap(current, next);
    }
    return *current;
}

double polygonArea(const Polygon& poly)
{
    double overlap = 0.0;
    for (int i = 1; i + 1 < poly.n; ++i)
        overlap += norm(geometry::cross(geometry::subtract(poly.at(i), poly.at(0)),
                                        geometry::subtract(poly.at(i + 1), poly.at(0)))) /
                   2.0;
    return overlap;
}

// The bound behind overlapNegligible, for a face (a, b, c) projected into `poly` that shares
// exactly one corner with the triangle; the others are clipped. For an edge pq of the triangle,
// S(x) = ((q - p) x (x - p)) . m = (m x (q - p)) . (x - p) is the side value the clip computes.
// When the shared corner a has S near or below zero and the other two lie clearly below, every
// corner the clip leaves has S at least -E (it was kept or cut at this edge, then only mixed with
// such corners) and lies within delta of the projected face, so within
// rho = delta + (max(0, S(a)) + E) D / F of a, with D the distance from a to the other corners
// and F how far they lie below. The area sum of up to 24 corners that close together is at most
// 154 rho^2. E and delta bound the rounding of the side values (the clip's and these) and of up
// to three generations of cut points, with generous factors over |coordinates| <= M; a bound
// that would lean on subnormal values is not used.
bool negligibleOverlap(const Point* const face[3], const Polygon& poly,
                       const std::vector<Point>& inputPoints,
                       const std::array<std::int32_t, 3>& tv, const Point& m, double area)
{
    const Point* const corner[4] = {&inputPoints[std::size_t(tv[0])],
                                    &inputPoints[std::size_t(tv[1])],
                                    &inputPoints[std::size_t(tv[2])],
                                    &inputPoints[std::size_t(tv[0])]};
    // Which face corner equals which triangle corner: the separating edge, if any, runs
    // through the shared one. Faces sharing an edge or none are left to the clip.
    int near = -1, k = -1;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (face[i]->x == corner[j]->x && face[i]->y == corner[j]->y &&
                face[i]->z == corner[j]->z) {
                if (near >= 0)
                    return false;
                near = i;
                k = j;
            }
        }
    }
    if (near < 0)
        return false;
    constexpr double u = 1.1102230246251565e-16;  // 2^-53
    const int b = near == 0 ? 1 : 0;
    const int c = near == 2 ? 1 : 2;
    // The two edges at the shared corner, from it and into it.
    for (const int e : {k, k == 0 ? 2 : k - 1}) {
        const Point& p = *corner[e];
        const Point pq = geometry::subtract(*corner[e + 1], p);
        const Point ne = geometry::cross(m, pq);
        auto side = [&](int i) {
            return ne.x * (poly.x[i] - p.x) + ne.y * (poly.y[i] - p.y) + ne.z * (poly.z[i] - p.z);
        };
        const double far = std::max(side(b), side(c));
        if (!(far < 0.0))
            continue;
        double M = 0.0;
        for (int i = 0; i < 3; ++i) {
            M = std::max({M, std::fabs(poly.x[i]), std::fabs(poly.y[i]), std::fabs(poly.z[i]),
                          std::fabs(corner[i]->x), std::fabs(corner[i]->y),
                          std::fabs(corner[i]->z)});
        }
        const double P = std::max({std::fabs(pq.x), std::fabs(pq.y), std::fabs(pq.z)});
        const double E = 4096.0 * u * P * M;
        if (!(E > 1e-280) || !(-far > 2.0 * E))
            continue;
        auto distance2 = [&](int i) {
            const double dx = poly.x[i] - poly.x[near];
            const double dy = poly.y[i] - poly.y[near];
            const double dz = poly.z[i] - poly.z[near];
            return dx * dx + dy * dy + dz * dz;
        };
        const double D2 = 1.01 * std::max(distance2(b), distance2(c));
        const double delta = 128.0 * u * M;
        // rho^2 <= 2 delta^2 + 2 (K D)^2, the squares taken with room for their rounding.
        const double K = (std::max(0.0, side(near)) + E) / (-far - E);
        const double rho2 = 2.0 * delta * delta + 2.0 * K * K * D2;
        if (401.0 * rho2 < area * 1e-12)
            return true;
    }
    return false;
}

}  // namespace

bool overlapNegligible(const Point& a, const Point& b, const Point& c, const Plane& plane,
                       const std::vector<Point>& inputPoints, const Triangle& triangle,
                       double area)
{
    Polygon poly;
    projectToPlane(a, b, c, plane.origin, plane.normal, poly);
    const Point* const face[3] = {&a, &b, &c};
    return negligibleOverlap(face, poly, inputPoints, triangle.v, plane.normal, area);
}

double projectedOverlapArea(const Point& a, const Point& b, const Point& c, const Plane& plane,
                            const std::vector<Point>& inputPoints, const Triangle& triangle)
{
    Polygon poly, scratch;
    projectToPlane(a, b, c, plane.origin, plane.normal, poly);
    return polygonArea(clipToTriangle(poly, scratch, inputPoints, triangle.v, plane.normal));
}

double coverageTolerance(double area, const Point& a, const Point& b, const Point& c)
{
    const double perimeter = norm(geometry::subtract(a, b)) + norm(geometry::subtract(b, c)) +
                             norm(geometry::subtract(c, a));
    return std::min(1e-6 * area + 1.4210854715202004e-14 * perimeter, 1e-3 * area);
}

double faceCoverage(double area, const Triangle& triangle, const std::vector<Point>& points)
{
    return coverageTolerance(area, points[std::size_t(triangle.v[0])],
                             points[std::size_t(triangle.v[1])],
                             points[std::size_t(triangle.v[2])]);
}

bool faceSamplesNearPatch(const std::array<std::int32_t, 3>& face, std::int32_t patch,
                          const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                          const SurfaceIndex& index, double eps, Match& match)
{
    const auto samples = triangleSamples(points[std::size_t(face[0])], points[std::size_t(face[1])],
                                         points[std::size_t(face[2])]);
    for (const Point& s : samples) {
        const auto hit = index.closestPoint(
            s, [&](std::int32_t t) { return triangles[std::size_t(t)].patch == patch; });
        match.maxSampleDistance2 = std::max(match.maxSampleDistance2, hit.distance2);
        if (!withinSampleTolerance(hit.distance2, eps))
            return false;
    }
    return true;
}

namespace {

// The face as every candidate triangle measures it: its corners, unit normal and area.
struct FaceFrame {
    const Point* corners[3];
    Point u;
    double area;
};

// One candidate's share of the face: the overlap of the projected face with triangle t in its
// plane and the cosine k of the normals; false when the triangle adds nothing. Sets `inexact`
// when the share is measured on a tilted plane or away from the face.
[[gnu::always_inline]] inline bool measureShare(const FaceFrame& f, std::int32_t t,
                                                const std::vector<Triangle>& triangles,
                                                const std::vector<Plane>& planes,
                                                const std::vector<Point>& inputPoints, double eps,
                                                Polygon& first, Polygon& second, double& overlap,
                                                double& k, bool& inexact)
{
    const Point& a = *f.corners[0];
    const Plane& plane = planes[std::size_t(t)];
    const Point& o = plane.origin;
    const Point& m = plane.normal;
    k = geometry::dot(f.u, m);
    if (std::fabs(k) < 0.99)
        return false;
    inexact = std::fabs(k) < 0.999999999;
    projectToPlane(a, *f.corners[1], *f.corners[2], o, m, first);
    // Most candidates are neighbours that touch the face at a shared corner: their clip
    // leaves a sliver the area test below would drop anyway.
    if (negligibleOverlap(f.corners, first, inputPoints, triangles[std::size_t(t)].v, m, f.area))
        return false;
    const Polygon& poly =
        clipToTriangle(first, second, inputPoints, triangles[std::size_t(t)].v, m);
    // A triangle adds its overlap only when the overlap has area and every corner lies
    // within the tolerance of the face; either test may go first. Fewer than three corners
    // cover no area, and most neighbours meet the face in a sliver of none.
    if (poly.n < 3)
        return false;
    overlap = polygonArea(poly);
    if (!(overlap > f.area * 1e-12))
        return false;
    for (int i = 0; i < poly.n; ++i) {
        const double d = std::fabs(geometry::dot(geometry::subtract(poly.at(i), a), f.u) / k);
        if (d > eps)
            return false;
        if (d > 3e-10)
            inexact = true;
    }
    return true;
}

// The face's frame; false for a face without area, which matches nothing.
bool faceFrame(const Point& a, const Point& b, const Point& c, FaceFrame& f)
{
    const Point n = geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
    const double nLength = norm(n);
    f.area = nLength / 2.0;
    if (!(f.area > 0.0))
        return false;
    f.u = {n.x / nLength, n.y / nLength, n.z / nLength};
    f.corners[0] = &a;
    f.corners[1] = &b;
    f.corners[2] = &c;
    return true;
}

// The box the index is queried with (grown by eps there).
Box matchQueryBox(const Point& a, const Point& b, const Point& c)
{
    return {std::min(std::min(a.x, b.x), c.x), std::min(std::min(a.y, b.y), c.y),
            std::min(std::min(a.z, b.z), c.z), std::max(std::max(a.x, b.x), c.x),
            std::max(std::max(a.y, b.y), c.y), std::max(std::max(a.z, b.z), c.z)};
}

// faceSamplesNearPatch over the triangles `gather` lists instead of an index, where the index's
// answer is shown: nullopt when a sample's nearest distance lies too close to the tolerance.
// The index finds the least computed distance over the patch's triangles but for those it
// passes over by a box whose computed distance exceeds its best; a box's distance rounds by a few
// units in the last place and a point-triangle distance by far less than `margin`, so its
// answer lies within margin and a relative 1e-9 above the least distance here, and never below.
// Triangles whose boxes miss the sample's reach lie beyond the tolerance by more than `margin`.
std::optional<bool> samplesNearPatch(const std::array<std::int32_t, 3>& face, std::int32_t patch,
                                     const std::vector<Point>& points,
                                     const std::vector<Point>& inputPoints,
                                     const std::vector<Triangle>& triangles,
                                     const GatherTriangles& gather, double extent, double eps)
{
    const auto samples = triangleSamples(points[std::size_t(face[0])], points[std::size_t(face[1])],
                                         points[std::size_t(face[2])]);
    const double limit2 = eps * eps * 1.000001;  // withinSampleTolerance's bound
    const double limit = std::sqrt(limit2);
    static thread_local std::vector<std::int32_t> near;
    bool unsure = false;
    for (const Point& q : samples) {
        const double margin =
            1e-11 * std::max({1.0, extent, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        if (!std::isfinite(margin) || !std::isfinite(limit))
            return std::nullopt;
        gather({q.x, q.y, q.z, q.x, q.y, q.z}, 2.0 * (limit + margin), near);
        bool within = false, beyond = true;
        for (const std::int32_t t : near) {
            const Triangle& tri = triangles[std::size_t(t)];
            if (tri.patch != patch)
                continue;
            Point p;
            double d2 = 0.0;
            closestPointOnTriangle(q, inputPoints[std::size_t(tri.v[0])],
                                   inputPoints[std::size_t(tri.v[1])],
                                   inputPoints[std::size_t(tri.v[2])], p, d2);
            if (std::sqrt(d2) + 2.0 * margin < limit * (1.0 - 1e-9)) {
                within = true;
                break;
            }
            beyond = beyond && d2 > limit2;
        }
        if (within)
            continue;
        if (beyond)
            return false;
        unsure = true;
    }
    if (unsure)
        return std::nullopt;
    return true;
}

// Adds candidate t's share of the face, if it has one: to its patch through
// `addToPatch(patch, share)`, then to the total and the match's contributions.
template <class AddToPatch>
[[gnu::always_inline]] inline void
addShare(const FaceFrame& frame, std::int32_t t, const std::vector<Triangle>& triangles,
         const std::vector<Plane>& planes, const std::vector<Point>& inputPoints, double eps,
         Polygon& first, Polygon& second, Match& match, double& total, AddToPatch addToPatch)
{
    double overlap = 0.0, k = 0.0;
    bool inexact = false;
    if (!measureShare(frame, t, triangles, planes, inputPoints, eps, first, second, overlap, k,
                      inexact))
        return;
    addToPatch(triangles[std::size_t(t)].patch, overlap / std::fabs(k));
    total += overlap / std::fabs(k);
    match.contributions.emplace_back(t, overlap);
    if (inexact)
        match.inexact = true;
}

// The entry of `patch` in a list kept in ascending patch order, made from `fresh` when missing.
template <class Entry, class PatchOf>
Entry& entryOfPatch(std::vector<Entry>& list, std::int32_t patch, PatchOf patchOf,
                    const Entry& fresh)
{
    auto it = std::lower_bound(list.begin(), list.end(), patch,
                               [&](const Entry& e, std::int32_t p) { return patchOf(e) < p; });
    if (it == list.end() || patchOf(*it) != patch)
        it = list.insert(it, fresh);
    return *it;
}

}  // namespace

Match matchBoundary(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                    const std::vector<Triangle>& triangles, const std::vector<Plane>& planes,
                    const SurfaceIndex& index, double eps)
{
    const Point& a = points[std::size_t(face[0])];
    const Point& b = points[std::size_t(face[1])];
    const Point& c = points[std::size_t(face[2])];
    FaceFrame frame;
    if (!faceFrame(a, b, c, frame))
        return {};
    const double area = frame.area;

    Match match;
    // Area per patch, kept in ascending patch order (usually one or two entries).
    // The list's room is kept from call to call: most calls would otherwise allocate it.
    static thread_local std::vector<std::pair<std::int32_t, double>> patchAreas;
    patchAreas.clear();
    double total = 0.0;
    const std::vector<Point>& inputPoints = *index.points;
    Polygon first, second;

    // The candidates are gathered first and measured after, in the order met: their planes,
    // triangles and corners lie scattered over the surface's arrays, and are asked for ahead
    // of their use rather than waited on one at a time.
    static thread_local std::vector<std::int32_t> candidates;
    candidates.clear();
    index.queryForMatch(matchQueryBox(a, b, c), eps, [&](std::int32_t t) {
        const Plane* const plane = planes.data() + t;
        __builtin_prefetch(plane);
        __builtin_prefetch(reinterpret_cast<const char*>(plane + 1) - 1);
        __builtin_prefetch(triangles.data() + t);
        candidates.push_back(t);
    });
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + 1 < candidates.size())
            for (const std::int32_t v : triangles[std::size_t(candidates[i + 1])].v)
                __builtin_prefetch(inputPoints.data() + v);
        addShare(frame, candidates[i], triangles, planes, inputPoints, eps, first, second, match,
                 total, [](std::int32_t patch, double share) {
                     entryOfPatch(
                         patchAreas, patch,
                         [](const std::pair<std::int32_t, double>& e) { return e.first; },
                         {patch, 0.0})
                         .second += share;
                 });
    }

    const double tolerance = coverageTolerance(area, a, b, c);
    if (std::fabs(total - area) > tolerance)
        return {};
    for (const auto& [patch, patchArea] : patchAreas) {
        if (std::fabs(patchArea - area) <= tolerance) {
            match.patch = patch;
            break;
        }
    }
    if (match.patch < 0)
        return {};
    if (match.inexact &&
        !faceSamplesNearPatch(face, match.patch, points, triangles, index, eps, match))
        return {};
    return match;
}

std::optional<Match> matchBoundaryAmong(const std::array<std::int32_t, 3>& face,
                                        const std::vector<Point>& points,
                                        const std::vector<Point>& inputPoints,
                                        const std::vector<Triangle>& triangles,
                                        const std::vector<Plane>& planes,
                                        const GatherTriangles& gather, double extent, double eps)
{
    const Point& a = points[std::size_t(face[0])];
    const Point& b = points[std::size_t(face[1])];
    const Point& c = points[std::size_t(face[2])];
    FaceFrame frame;
    if (!faceFrame(a, b, c, frame))
        return Match{};
    const double area = frame.area;
    static thread_local std::vector<std::int32_t> candidates;
    gather(matchQueryBox(a, b, c), eps, candidates);

    // Per patch in ascending order: its sum and how many terms went into it.
    struct PatchSum {
        std::int32_t patch;
        double sum;
        std::size_t terms;
    };
    static thread_local std::vector<PatchSum> patchSums;
    patchSums.clear();
    Match match;
    double total = 0.0;
    Polygon first, second;
    for (const std::int32_t t : candidates) {
        addShare(frame, t, triangles, planes, inputPoints, eps, first, second, match, total,
                 [](std::int32_t patch, double share) {
                     PatchSum& entry = entryOfPatch(
                         patchSums, patch, [](const PatchSum& e) { return e.patch; },
                         {patch, 0.0, 0});
                     entry.sum += share;
                     ++entry.terms;
                 });
    }

    // The terms are positive and the same in any order. Two recursive sums of n positive terms
    // each lie within (n - 1) u / (1 - (n - 1) u) of the exact sum, so they differ by less than
    // 2.0001 (n - 1) u of either while n u stays tiny; the differences from the area round by
    // u of their size more, and the comparison with the tolerance by u of it. The slack below
    // covers all of that twice over, and an area this far above the subnormals keeps every
    // term (at least 1e-12 of it) clear of underflow.
    constexpr double u = 1.1102230246251565e-16;  // 2^-53
    const double tolerance = coverageTolerance(area, a, b, c);
    if (!(area > 1e-200) || !std::isfinite(total) || !std::isfinite(tolerance) ||
        candidates.size() > 1000000)
        return std::nullopt;
    // Whether |sum - area| <= tolerance holds in every summation order; nullopt when the
    // order could decide it.
    auto within = [&](double sum, std::size_t terms) -> std::optional<bool> {
        const double difference = std::fabs(sum - area);
        const double slack = 4.0 * double(terms + 2) * u * (sum + area + tolerance);
        if (difference > tolerance + slack)
            return false;
        if (difference < tolerance - slack)
            return true;
        return std::nullopt;
    };
    const std::optional<bool> covered = within(total, match.contributions.size());
    if (!covered)
        return std::nullopt;
    if (!*covered)
        return Match{};
    for (const PatchSum& p : patchSums) {
        const std::optional<bool> on = within(p.sum, p.terms);
        if (!on)
            return std::nullopt;
        if (*on) {
            match.patch = p.patch;
            break;
        }
    }
    if (match.patch < 0)
        return Match{};
    if (match.inexact) {
        const std::optional<bool> near =
            samplesNearPatch(face, match.patch, points, inputPoints, triangles, gather, extent, eps);
        if (!near)
            return std::nullopt;
        if (!*near)
            return Match{};
    }
    return match;
}

bool BoundaryMatchContext::boundaryFaceOnPatch(const std::array<std::int32_t, 3>& face,
                                               std::int32_t patch) const
{
    const Match m = matchBoundary(face, *points, *triangles, *planes, *index, tolerance);
    if (m.patch != patch)
        return false;
    if (patch < 0)
        return true;
    const Point a = normalization.toWorld((*points)[std::size_t(face[0])]);
    const Point b = normalization.toWorld((*points)[std::size_t(face[1])]);
    const Point c = normalization.toWorld((*points)[std::size_t(face[2])]);
    const Point n = geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
    for (const auto& [t, area] : m.contributions) {
        (void)area;
        if (!(geometry::dot(n, (*planes)[std::size_t(t)].normal) > 0.0))
            return false;
    }
    return true;
}

void collectOutputBoundaryFaces(const std::vector<Cell>& cells, OutputFaceMap& faces)
{
    faces.clear();
    // Sorting every (face key, cell, face) once and reading the groups in key order gives the
    // faces in key order with the owner the first cell that has it and the neighbour the second,
    // as a cell-order insertion would. The cell and its face share one word to keep the sort's
    // array at 16 bytes an entry.
    if (cells.size() >= (std::size_t(1) << 30))
        throw std::runtime_error("Native face addressing capacity exceeded.");
    // The entries go straight into one bucket per smallest vertex (counted first), and each
    // bucket is sorted on its own: the order of one sort of the whole array, from many short
    // sorts. Within a bucket an entry keeps the other two vertices (less the lowest vertex, so
    // that they compare as one unsigned word) and its cell and face.
    struct Entry {
        std::uint64_t rest;      // (key[1] - low) << 32 | (key[2] - low)
        std::uint32_t cellFace;  // cell * 4 + face
    };
    // Over the cells' vertices as one flat array in 32 bits, so that the scan runs several
    // vertices an instruction.
    static_assert(sizeof(Cell) == 4 * sizeof(std::int32_t));
    std::int32_t lowest = 0, highest = -1;
    const std::int32_t* const flat = cells.empty() ? nullptr : cells.front().data();
    for (std::size_t i = 0; i < cells.size() * 4; ++i) {
        lowest = std::min(lowest, flat[i]);
        highest = std::max(highest, flat[i]);
    }
    const std::int64_t low = lowest, top = highest;
    auto offset = [low](std::int32_t v) {
        return std::uint32_t(std::int64_t(v) - low);
    };
    // end[b] counts the entries of buckets before b + 1, then serves as the fill cursor of
    // bucket b, which leaves it at the end of bucket b (4 bytes a vertex: this runs when the
    // mesh is largest).
    std::vector<std::uint32_t> end(std::size_t(top - low) + 1, 0);
    // With the cell's vertices in order s0 <= s1 <= s2 <= s3, the face without the vertex
    // ranked first has s1 as its smallest vertex and the other three have s0.
    for (const Cell& c : cells) {
        const std::int32_t a = std::min(c[0], c[1]), b = std::max(c[0], c[1]);
        const std::int32_t d = std::min(c[2], c[3]), e = std::max(c[2], c[3]);
        end[offset(std::min(a, d))] += 3;
        ++end[offset(std::min(std::max(a, d), std::min(b, e)))];
    }
    std::uint32_t total = 0;
    for (std::uint32_t& e : end) {
        const std::uint32_t n = e;
        e = total;
        total += n;
    }
    UnsetVector<Entry> entries(cells.size() * 4);  // every entry is written below
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            const FaceKey key = sortedKey(tetFace(cells[i], k));
            entries[end[offset(key[0])]++] = {
                std::uint64_t(offset(key[1])) << 32 | offset(key[2]), std::uint32_t(i * 4 + k)};
        }
    }
    // A bucket is filled in cell order, so its entries already ascend by cell and face: a
    // stable sort on the two vertices alone gives the (vertices, cell, face) order. Short
    // buckets, nearly all of them, take an insertion sort.
    // The sorts also count the entries that repeat the key before them: the rest are the
    // distinct faces. An insertion stops behind the last entry not above it, so an equal key
    // there is found when its second entry goes in, and later insertions go after both.
    std::size_t repeats = 0;
    std::uint32_t first = 0;
    for (const std::uint32_t last : end) {
        Entry* const from = entries.data() + first;
        Entry* const to = entries.data() + last;
        if (last - first <= 24) {
            for (Entry* at = from + 1; at < to; ++at) {
                const Entry moved = *at;
                Entry* hole = at;
                for (; hole > from && hole[-1].rest > moved.rest; --hole)
                    *hole = hole[-1];
                *hole = moved;
                repeats += hole > from && hole[-1].rest == moved.rest;
            }
        } else {
            // Sorted on the vertices alone, then the two slots of each face put in cell order
            // (a third makes the mesh fail below).
            std::sort(from, to, [](const Entry& x, const Entry& y) { return x.rest < y.rest; });
            for (Entry* at = from + 1; at < to; ++at) {
                if (at[-1].rest == at->rest) {
                    ++repeats;
                    if (at[-1].cellFace > at->cellFace)
                        std::swap(at[-1], at[0]);
                }
            }
        }
        first = last;
    }
    const std::size_t distinct = entries.size() - repeats;
    faces.reserve(distinct);
    first = 0;
    for (std::size_t b = 0; b < end.size(); ++b) {
        const std::uint32_t last = end[b];
        const std::int32_t smallest = std::int32_t(std::int64_t(b) + low);
        for (std::uint32_t i = first; i < last;) {
            const Entry& head = entries[i];
            std::uint32_t j = i + 1;
            while (j < last && entries[j].rest == head.rest)
                ++j;
            const std::int32_t cell = std::int32_t(head.cellFace >> 2);
            OutputFace out;
            out.v = tetFace(cells[std::size_t(cell)], int(head.cellFace & 3));
            out.owner = cell;
            if (j - i >= 2)
                out.neighbour = std::int32_t(entries[i + 1].cellFace >> 2);
            const FaceKey key{smallest, std::int32_t(std::int64_t(head.rest >> 32) + low),
                              std::int32_t(std::int64_t(head.rest & 0xffffffffu) + low)};
            faces.append(key, out);
            if (j - i > 2)
                throw std::runtime_error("Non-manifold output face.");
            i = j;
        }
        first = last;
    }
}

void sortKeyedFaces(KeyedFaces& faces)
{
    std::sort(faces.begin(), faces.end(),
              [](const auto& x, const auto& y) { return keyBefore(x.first, y.first); });
    for (std::size_t i = 1; i < faces.size(); ++i)
        if (sameKey(faces[i - 1].first, faces[i].first))
            throw std::runtime_error("Non-manifold output face.");
}

void collectBoundaryFacesOnly(const std::vector<Cell>& cells,
                              const LargeVector<std::int32_t>& pairing, OutputFaceMap& faces)
{
    if (pairing.size() != 4 * cells.size())
        throw std::invalid_argument("The face pairing does not fit the cells.");
    faces.clear();
    KeyedFaces boundary;
    for (std::size_t c = 0; c < cells.size(); ++c)
        appendUnpairedFaces(cells, pairing.data() + 4 * c, c, boundary);
    sortKeyedFaces(boundary);
    faces.reserve(boundary.size());
    for (const auto& [key, face] : boundary)
        faces.append(key, face);
    faces.markBoundaryOnly();
}

}  // namespace vrix::meshing
