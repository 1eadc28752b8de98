#include "meshing/native/surfacerefine.h"

#include "meshing/native/planarremesh.h"
#include "meshing/native/samples.h"
#include "meshing/native/surfacecollapse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxTriangles = 1073741823;

Point normalOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points)
{
    const Point& p0 = points[std::size_t(v[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(v[1])], p0),
                           geometry::subtract(points[std::size_t(v[2])], p0));
}

double shapeOf(const std::array<std::int32_t, 3>& v, const std::vector<Point>& points)
{
    return shapeMeasure(points[std::size_t(v[0])], points[std::size_t(v[1])],
                        points[std::size_t(v[2])]);
}

Point midpoint(const Point& a, const Point& b)
{
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

void compact(SurfaceAdaptation& adaptation)
{
    std::vector<std::int32_t> remap;
    CompactionContext context{remap, *adaptation.refinement.points,
                              *adaptation.refinement.triangles, adaptation.keys};
    compactSurfacePoints(context);
}


// The triangles on each edge of the flip pass, in one flat table probed linearly. A flip keeps
// the use count of the four edges around the pair and swaps the pair's edge for the other
// diagonal, so an edge used other than twice never becomes flippable: its users need no exact
// record (only that it exists), and a twice-used edge keeps its two triangles in index order.
class FlipEdges {
public:
    struct Users {
        std::int32_t count = 0;
        bool overflow = false;  // once used more than twice; its users are not recorded
        std::array<std::int32_t, 2> users{-1, -1};
    };

    explicit FlipEdges(const std::vector<Triangle>& triangles)
    {
        std::size_t capacity = 1024;
        while (capacity < 4 * triangles.size())
            capacity *= 2;
        slots.assign(capacity, Slot{});
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            for (const EdgeKey& key : triangleEdgeKeys(triangles[i]))
                insert(key, std::int32_t(i));
        }
    }

    // The edges in use, in increasing order.
    std::vector<EdgeKey> keys() const
    {
        std::vector<EdgeKey> out;
        out.reserve(live);
        for (const Slot& slot : slots) {
            if (slot.used && slot.value.count > 0)
                out.push_back(slot.key);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The edge's users, or null when no triangle uses it.
    const Users* find(const EdgeKey& key) const
    {
        const Slot& slot = slots[probe(key)];
        return slot.used && slot.value.count > 0 ? &slot.value : nullptr;
    }

    void insert(const EdgeKey& key, std::int32_t triangle)
    {
        std::size_t i = probe(key);
        if (!slots[i].used) {
            if (2 * (filled + 1) > slots.size()) {
                grow();
                i = probe(key);
            }
            slots[i].used = true;
            slots[i].key = key;
            ++filled;
        }
        Users& u = slots[i].value;
        if (u.count == 0)
            ++live;
        if (u.count >= 2)
            u.overflow = true;
        else if (u.count == 1 && triangle < u.users[0])
            u.users = {triangle, u.users[0]};
        else
            u.users[std::size_t(u.count)] = triangle;
        ++u.count;
    }

    void erase(const EdgeKey& key, std::int32_t triangle)
    {
        Users& u = slots[probe(key)].value;
        if (!u.overflow) {
            if (u.users[0] == triangle)
                u.users[0] = u.users[1];
            u.users[1] = -1;
        }
        if (--u.count == 0) {
            --live;
            u.overflow = false;
        }
    }

private:
    struct Slot {
        EdgeKey key{-1, -1};
        bool used = false;  // an erased edge keeps its slot with no users
        Users value;
    };

    std::size_t probe(const EdgeKey& key) const
    {
        std::uint64_t h = (std::uint64_t(std::uint32_t(key.first)) << 32) |
                          std::uint32_t(key.second);
        h *= 0x9e3779b97f4a7c15ULL;
        const std::size_t mask = slots.size() - 1;
        std::size_t i = std::size_t(h >> 20) & mask;
        while (slots[i].used && slots[i].key != key)
            i = (i + 1) & mask;
        return i;
    }

    void grow()
    {
        std::vector<Slot> old(2 * slots.size(), Slot{});
        old.swap(slots);
        for (const Slot& slot : old) {
            if (slot.used)
                slots[probe(slot.key)] = slot;
        }
    }

    std::vector<Slot> slots;
    std::size_t filled = 0;  // slots holding a key
    std::size_t live = 0;    // keys with users
};

// Per triangle of the flip pass, its normal, the normal's length and its shape measure, made
// when first asked and dropped when the triangle is replaced.
class TriangleMeasures {
public:
    struct Measures {
        Point normal;
        double length = 0.0;
        double shape = 0.0;
    };

    TriangleMeasures(const std::vector<Triangle>& triangles_, const std::vector<Point>& points_)
        : triangles(triangles_), points(points_), made(triangles_.size(), 0),
          values(triangles_.size())
    {
    }

    const Measures& of(std::int32_t t)
    {
        Measures& m = values[std::size_t(t)];
        if (!made[std::size_t(t)]) {
            const auto& v = triangles[std::size_t(t)].v;
            m.normal = normalOf(v, points);
            m.length = geometry::magnitude(m.normal);
            m.shape = shapeOf(v, points);
            made[std::size_t(t)] = 1;
        }
        return m;
    }

    void forget(std::int32_t t) { made[std::size_t(t)] = 0; }

private:
    const std::vector<Triangle>& triangles;
    const std::vector<Point>& points;
    std::vector<char> made;
    std::vector<Measures> values;
};

// Whether a face has an entry in the plane table, by a flat lookup over the range of its keys.
class PlanarFaces {
public:
    explicit PlanarFaces(const std::map<int, Plane>* planes)
    {
        if (!planes || planes->empty())
            return;
        first = planes->begin()->first;
        flags.assign(std::size_t(std::int64_t(planes->rbegin()->first) - first + 1), 0);
        for (const auto& [face, plane] : *planes) {
            (void)plane;
            flags[std::size_t(std::int64_t(face) - first)] = 1;
        }
    }

    bool contains(int face) const
    {
        const std::int64_t i = std::int64_t(face) - first;
        return i >= 0 && i < std::int64_t(flags.size()) && flags[std::size_t(i)];
    }

private:
    std::int64_t first = 0;
    std::vector<char> flags;
};

// Per edge, whether its triangles belong to more than one (patch, face) group; a flat table
// probed linearly.
class EdgeGroups {
public:
    explicit EdgeGroups(const std::vector<Triangle>& triangles)
    {
        std::size_t capacity = 1024;
        while (capacity < 4 * triangles.size())
            capacity *= 2;
        slots.assign(capacity, Slot{});
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                Slot& slot = slots[probe(key)];
                if (!slot.used) {
                    slot = {key, true, false, t.patch, t.face};
                } else if (slot.patch != t.patch || slot.face != t.face) {
                    slot.shared = true;
                }
            }
        }
    }

    bool shared(const EdgeKey& key) const
    {
        const Slot& slot = slots[probe(key)];
        return slot.used && slot.shared;
    }

private:
    struct Slot {
        EdgeKey key{-1, -1};
        bool used = false;
        bool shared = false;
        std::int32_t patch = 0, face = 0;  // the first group met
    };

    std::size_t probe(const EdgeKey& key) const
    {
        std::uint64_t h = (std::uint64_t(std::uint32_t(key.first)) << 32) |
                          std::uint32_t(key.second);
        h *= 0x9e3779b97f4a7c15ULL;
        const std::size_t mask = slots.size() - 1;
        std::size_t i = std::size_t(h >> 20) & mask;
        while (slots[i].used && slots[i].key != key)
            i = (i + 1) & mask;
        return i;
    }

    std::vector<Slot> slots;
};

}  // namespace

void refineProjectedSurface(SurfaceRefinementContext& context, const std::set<EdgeKey>& marked)
{
    std::vector<Triangle>& triangles = *context.triangles;
    std::vector<Point>& points = *context.points;
    const bool project = context.adaptation && context.options->useSurfaceConstraint &&
                         context.surface->faceProjector;
    std::map<EdgeKey, std::set<int>> faceSets;
    if (project) {
        for (const Triangle& t : triangles) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                if (marked.count(key))
                    faceSets[key].insert(t.face);
            }
        }
    }
    std::map<EdgeKey, std::int32_t> split;
    for (const EdgeKey& key : marked) {
        Point m = geometry::scale(
            geometry::add(points[std::size_t(key.first)], points[std::size_t(key.second)]), 0.5);
        const auto it = faceSets.find(key);
        if (it != faceSets.end()) {
            Point projected;
            if (!projectToConstraint(*context.constraint, m, it->second, projected))
                throw std::runtime_error(
                    "A CAD surface or shared curve could not be projected during refinement.");
            m = projected;
        }
        split[key] = addSurfacePoint(*context.pointContext, m);
    }

    std::vector<Triangle> rebuilt;
    rebuilt.reserve(triangles.size() + 2 * marked.size());
    std::vector<std::array<std::int32_t, 3>> pieces;
    std::vector<std::array<std::int32_t, 3>> next;
    for (const Triangle& t : triangles) {
        pieces.assign(1, t.v);
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.v[std::size_t(k)];
            const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
            const auto it = split.find(edgeKey(a, b));
            if (it == split.end())
                continue;
            const std::int32_t d = it->second;
            next.clear();
            for (const auto& piece : pieces) {
                int j = 0;
                for (; j < 3; ++j) {
                    const std::int32_t x = piece[std::size_t(j)];
                    const std::int32_t y = piece[std::size_t((j + 1) % 3)];
                    if ((x == a && y == b) || (x == b && y == a))
                        break;
                }
                if (j == 3) {
                    next.push_back(piece);
                    continue;
                }
                const std::int32_t h = piece[std::size_t(j)];
                const std::int32_t g = piece[std::size_t((j + 1) % 3)];
                const std::int32_t i = piece[std::size_t((j + 2) % 3)];
                next.push_back({h, d, i});
                next.push_back({d, g, i});
            }
            pieces.swap(next);
        }
        for (const auto& piece : pieces) {
            if (rebuilt.size() >= kMaxTriangles)
                throw std::runtime_error(
                    "Native surface exceeds 32-bit topology addressing capacity.");
            rebuilt.push_back({piece, t.patch, t.face});
        }
    }
    triangles = std::move(rebuilt);
}

std::uint64_t flipSurfaceEdges(std::vector<Triangle>& triangles, const std::vector<Point>& points,
                               const std::function<void()>& cancel,
                               const SurfaceConstraint* passConstraint,
                               const std::map<int, Plane>* planes)
{
    FlipEdges edges(triangles);
    std::vector<EdgeKey> queue = edges.keys();
    TriangleMeasures measures(triangles, points);
    const PlanarFaces planar(planes);
    const std::size_t limit = 60 * triangles.size();
    std::uint64_t flips = 0;
    for (std::size_t position = 0; position < queue.size() && position < limit; ++position) {
        if (position % 512 == 0 && cancel)
            cancel();
        const EdgeKey edge = queue[position];
        const FlipEdges::Users* found = edges.find(edge);
        if (!found || found->count != 2 || found->overflow)
            continue;
        const std::int32_t i1 = found->users[0];
        const std::int32_t i2 = found->users[1];
        const Triangle t1 = triangles[std::size_t(i1)];
        const Triangle t2 = triangles[std::size_t(i2)];
        if (t1.patch != t2.patch || t1.face != t2.face)
            continue;
        if (planar.contains(t1.face))
            continue;
        const TriangleMeasures::Measures& m1 = measures.of(i1);
        const TriangleMeasures::Measures& m2 = measures.of(i2);
        const Point n1 = m1.normal;
        const double c = geometry::dot(n1, m2.normal);
        const double lengths = m1.length * m2.length;
        const bool coplanar = c >= lengths * 0.999999999999;
        if (!coplanar && !(passConstraint && c >= lengths * 0.8660254038))
            continue;
        const std::int32_t a = edge.first;
        const std::int32_t b = edge.second;
        auto offEdge = [&](const Triangle& t) {
            for (const std::int32_t v : t.v) {
                if (v != a && v != b)
                    return v;
            }
            return -1;
        };
        const std::int32_t g = offEdge(t1);
        const std::int32_t h = offEdge(t2);
        if (g < 0 || h < 0 || g == h || edges.find(edgeKey(g, h)))
            continue;
        const Point& pg = points[std::size_t(g)];
        const Point gh = geometry::subtract(points[std::size_t(h)], pg);
        if (coplanar && std::fabs(geometry::dot(gh, n1)) > m1.length * 1e-12)
            continue;
        Triangle f1{{g, h, a}, t1.patch, t1.face};
        Triangle f2{{h, g, b}, t1.patch, t1.face};
        if (geometry::dot(geometry::cross(gh, geometry::subtract(points[std::size_t(a)], pg)),
                          n1) < 0.0) {
            f1.v = {g, a, h};
            f2.v = {h, b, g};
        }
        if (!(geometry::dot(normalOf(f1.v, points), n1) > 0.0) ||
            !(geometry::dot(normalOf(f2.v, points), n1) > 0.0))
            continue;
        // The smaller new shape (as std::min picks it) must beat the smaller old one; the
        // second new shape is measured only when the first does.
        const double worst = std::min(m1.shape, m2.shape) * 1.00000001;
        const double s1 = shapeOf(f1.v, points);
        if (!(s1 > worst))
            continue;
        const double s2 = shapeOf(f2.v, points);
        if (s2 < s1 && !(s2 > worst))
            continue;
        if (passConstraint && !passConstraint->planes.count(t1.face) &&
            !trianglesFollowSurface(*passConstraint, {t1, t2}, {f1, f2}, points))
            continue;
        for (const auto& [index, t] : {std::pair{i1, t1}, std::pair{i2, t2}}) {
            for (const EdgeKey& key : triangleEdgeKeys(t))
                edges.erase(key, index);
        }
        triangles[std::size_t(i1)] = f1;
        triangles[std::size_t(i2)] = f2;
        measures.forget(i1);
        measures.forget(i2);
        for (const auto& [index, t] : {std::pair{i1, f1}, std::pair{i2, f2}}) {
            for (const EdgeKey& key : triangleEdgeKeys(t)) {
                edges.insert(key, index);
                queue.push_back(key);
            }
        }
        ++flips;
    }
    return flips;
}

std::set<EdgeKey> markSurfaceEdges(const std::vector<Triangle>& triangles,
                                   const std::vector<Point>& points, const SurfaceConstraint& c,
                                   const BoundarySizeField& sizeField, bool curvedFaces)
{
    const EdgeGroups groups(triangles);
    const PlanarFaces planarFaces(&c.planes);
    const double tau2 = c.tolerance * c.tolerance;
    const double s = c.globalSpacing;
    // The spacing at a vertex is asked by every triangle around it; compute it once.
    std::vector<double> vertexSpacing(points.size(), -1.0);
    auto spacingOf = [&](std::int32_t v) {
        double& h = vertexSpacing[std::size_t(v)];
        if (h < 0.0)
            h = sizeField.spacingAt(points[std::size_t(v)]);
        return h;
    };
    std::set<EdgeKey> marked;
    for (const Triangle& t : triangles) {
        const bool planar = planarFaces.contains(t.face);
        const bool curved = curvedFaces && !planar;
        int remembered = 0;
        double largest = -1.0;
        bool anyDeviates = false;
        for (int i = 0; i < 3; ++i) {
            const Point& pa = points[std::size_t(t.v[std::size_t(i)])];
            const Point& pb = points[std::size_t(t.v[std::size_t((i + 1) % 3)])];
            const Point m = midpoint(pa, pb);
            const double d2 = curved ? c.distance2(m, t.face) : 0.0;
            if (d2 > largest) {
                largest = d2;
                remembered = i;
            }
            const bool deviates = d2 > 0.64 * tau2;
            anyDeviates = anyDeviates || deviates;
            const double h = std::min(
                std::min(std::min(s, spacingOf(t.v[std::size_t((i + 1) % 3)])),
                         spacingOf(t.v[std::size_t(i)])),
                sizeField.spacingAt(m));
            const EdgeKey key = edgeKey(t.v[std::size_t(i)], t.v[std::size_t((i + 1) % 3)]);
            if (planar && !groups.shared(key))
                continue;
            if (deviates || geometry::magnitude(geometry::subtract(pb, pa)) > h * 1.0000000001)
                marked.insert(key);
        }
        if (!curved || anyDeviates)
            continue;
        const auto samples = triangleSamples(points[std::size_t(t.v[0])],
                                             points[std::size_t(t.v[1])],
                                             points[std::size_t(t.v[2])]);
        if (!(c.distance2(samples[6], t.face) > 0.64 * tau2))
            continue;
        int chosen = remembered;
        if (largest < 1e-24) {
            auto length = [&](int i) {
                return geometry::magnitude(
                    geometry::subtract(points[std::size_t(t.v[std::size_t((i + 1) % 3)])],
                                       points[std::size_t(t.v[std::size_t(i)])]));
            };
            for (const int i : {1, 2}) {
                if (length(i) > length(chosen))
                    chosen = i;
            }
        }
        marked.insert(edgeKey(t.v[std::size_t(chosen)], t.v[std::size_t((chosen + 1) % 3)]));
    }
    return marked;
}

void adaptSurface(AttemptContext& attempt, SurfaceAdaptation& adaptation)
{
    Result& result = attempt.result;
    const SurfaceConstraint& c = adaptation.constraint;
    const SurfaceConstraint* pass = adaptation.passConstraint;
    const BoundarySizeField& field = adaptation.sizeField;
    std::vector<Triangle>& triangles = *adaptation.refinement.triangles;
    std::vector<Point>& points = *adaptation.refinement.points;
    const auto cancel = attempt.cancelPoll();
    const Options& options = attempt.options;
    const bool curvedFaces =
        options.useSurfaceConstraint && static_cast<bool>(adaptation.refinement.surface->faceProjector);

    const std::uint64_t featureCollapses =
        collapseFeatureVertices(triangles, points, c, cancel, &field);
    result.featureVerticesCollapsed = featureCollapses;
    if (featureCollapses > 0)
        compact(adaptation);
    result.surfaceFlips += flipSurfaceEdges(triangles, points, cancel, pass, &c.planes);

    for (int iteration = 0; iteration < 32; ++iteration) {
        const std::set<EdgeKey> marked = markSurfaceEdges(triangles, points, c, field, curvedFaces);
        if (marked.empty())
            break;
        attempt.checkCancelled();
        refineProjectedSurface(adaptation.refinement, marked);
        result.surfaceFlips += flipSurfaceEdges(triangles, points, cancel, pass, &c.planes);
        const std::uint64_t r = collapseShortSurfaceEdges(triangles, points, c.globalSpacing,
                                                          cancel, pass, &c.planes, &field);
        result.surfaceCollapses += r;
        if (r > 0)
            compact(adaptation);
        attempt.reportProgress(9 + std::min(iteration / 4, 2));
    }

    // The relocation passes below measure about sixteen distinct samples per point in all.
    FaceToleranceCache nearFace(c, c.tolerance * c.tolerance, 16 * points.size());
    RelocationMemory relocation;
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t a = collapseShortSurfaceEdges(triangles, points, c.globalSpacing,
                                                          cancel, pass, &c.planes, &field);
        result.surfaceCollapses += a;
        const std::uint64_t b = options.useSurfaceConstraint
                                    ? relocateSurfaceVertices(triangles, points, c, cancel,
                                                              &c.planes, &field, &nearFace,
                                                              &relocation)
                                    : 0;
        result.projectedSurfaceMoves += b;
        const std::uint64_t f = flipSurfaceEdges(triangles, points, cancel, pass, &c.planes);
        result.surfaceFlips += f;
        attempt.reportProgress(12 + k);
        if (a == 0 && b == 0 && f == 0)
            break;
    }

    result.planarPatchesRebuilt = remeshPlanarPatches(triangles, points, c, c.globalSpacing,
                                                      options.pointBudget, cancel, &field);
}

}  // namespace vrix::meshing
