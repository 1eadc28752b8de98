#include "geometry/ops/triangleset.h"

#include "geometry/kernel/mortonkey.h"
#include "geometry/kernel/radixsort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr int kLeafSize = 8;
constexpr int kStackDepth = 128;

inline bool overlaps(const Bounds& n, const Bounds& b, double m)
{
    return n.min.x <= b.max.x + m && n.max.x >= b.min.x - m && n.min.y <= b.max.y + m &&
           n.max.y >= b.min.y - m && n.min.z <= b.max.z + m && n.max.z >= b.min.z - m;
}

inline bool slabHit(const Bounds& box, const Point3& o, const Point3& d, double m)
{
    double tNear = 0.0;
    double tFar = 1e100;
    const double origin[3] = {o.x, o.y, o.z};
    const double dir[3] = {d.x, d.y, d.z};
    const double lo[3] = {box.min.x - m, box.min.y - m, box.min.z - m};
    const double hi[3] = {box.max.x + m, box.max.y + m, box.max.z + m};
    for (int a = 0; a < 3; ++a) {
        if (std::abs(dir[a]) < 1e-30) {
            if (origin[a] < lo[a] || origin[a] > hi[a])
                return false;
            continue;
        }
        const double t1 = (lo[a] - origin[a]) / dir[a];
        const double t2 = (hi[a] - origin[a]) / dir[a];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
        if (tNear > tFar)
            return false;
    }
    return true;
}

inline Point3 unitOf(const Point3& v)
{
    const double len = magnitude(v);
    return scale(v, 1.0 / len);
}

}  // namespace

Bounds& emptyBounds(Bounds& box)
{
    box.min = {1e100, 1e100, 1e100};
    box.max = {-1e100, -1e100, -1e100};
    return box;
}

namespace {

Bounds unite(const Bounds& a, const Bounds& b)
{
    Bounds u;
    u.min = {std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)};
    u.max = {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)};
    return u;
}

// An unsigned number that sorts as the double does (-0 just before +0).
inline std::uint64_t sortingBits(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

struct KeyedItem {
    std::uint64_t bits;
    std::uint32_t item;
};

// The items sorted by their keys, equal keys in item order. Large lists take stable counting
// passes of eleven bits, skipping the passes in which every key has the same digit.
void sortItems(LargeList<KeyedItem>& list, LargeList<KeyedItem>& spare)
{
    const std::size_t n = list.size();
    if (n < 2048) {
        std::sort(list.begin(), list.end(), [](const KeyedItem& l, const KeyedItem& r) {
            return l.bits < r.bits || (l.bits == r.bits && l.item < r.item);
        });
        return;
    }
    // Six digits cover the 64 key bits; the list comes in item order, which the stable passes
    // keep among equal keys.
    std::vector<std::uint32_t> counts;
    radixSort(list, spare, counts, 6, [](const KeyedItem& k, std::size_t d) {
        return std::uint32_t(k.bits >> (d * kRadixDigitBits)) & kRadixDigitMask;
    });
}

// The working lists of a build. For each axis, the items of every node's range are kept sorted
// by their centre along that axis (equal centres in item order): a node's extent is read off the
// ends of its ranges, its median split is the first half of one of them, and the other two are
// divided stably, in one pass each, without any comparisons.
struct BuildLists {
    explicit BuildLists(std::span<const Bounds> list)
    {
        const std::size_t n = list.size();
        LargeList<KeyedItem> keyed(n);
        LargeList<KeyedItem> spare;
        for (int d = 0; d < 3; ++d) {
            key[d].resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const Bounds& b = list[i];
                const double c = d == 0   ? b.min.x + b.max.x
                                 : d == 1 ? b.min.y + b.max.y
                                          : b.min.z + b.max.z;
                key[d][i] = c;
                keyed[i] = {sortingBits(c), static_cast<std::uint32_t>(i)};
            }
            sortItems(keyed, spare);
            sorted[d].resize(n);
            for (std::size_t i = 0; i < n; ++i)
                sorted[d][i] = keyed[i].item;
        }
        scratch.resize(n);
        side.resize(n);
    }

    LargeList<double> key[3];
    LargeList<std::uint32_t> sorted[3];
    LargeList<std::uint32_t> scratch;
    LargeList<std::uint8_t> side;
};

}  // namespace

BoundingVolumeTree::BoundingVolumeTree(std::span<const Bounds> list) : items(list.data())
{
    const std::uint64_t n = list.size();
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Too many items for a search tree.");
    order.resize(n);
    if (n == 0)
        return;
    BuildLists work(list);
    nodes.reserve(2 * (n / kLeafSize + 1));
    build(&work, 0, n);
    for (std::uint64_t i = 0; i < n; ++i)
        order[i] = work.sorted[0][i];
    // Bounds from the leaves up: children always come after their parent.
    for (std::size_t k = nodes.size(); k-- > 0;) {
        Node& node = nodes[k];
        if (node.left < 0) {
            Bounds box;
            for (std::uint64_t i = node.first; i < node.last; ++i)
                box = unite(box, list[order[i]]);
            node.bounds = box;
        } else {
            node.bounds = unite(nodes[static_cast<std::size_t>(node.left)].bounds,
                                nodes[static_cast<std::size_t>(node.right)].bounds);
        }
    }
}

// The split axis follows the extent of the item centres (the keys), the widest first; the
// lower half of the items along it goes left.
std::int32_t BoundingVolumeTree::build(void* lists, std::uint64_t a, std::uint64_t b)
{
    BuildLists& w = *static_cast<BuildLists*>(lists);
    const auto k = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(Node{});
    nodes[k].first = a;
    nodes[k].last = b;
    if (b - a <= kLeafSize)
        return k;

    double span[3];
    for (int d = 0; d < 3; ++d)
        span[d] = w.key[d][w.sorted[d][b - 1]] - w.key[d][w.sorted[d][a]];
    const Point3 extent{span[0], span[1], span[2]};
    int axis = 2;
    if (extent.x >= extent.y && extent.z <= extent.x)
        axis = 0;
    else if (extent.z <= extent.y)
        axis = 1;
    const std::uint64_t mid = (a + b) / 2;
    const std::uint32_t* along = w.sorted[axis].data();
    for (std::uint64_t i = a; i < mid; ++i)
        w.side[along[i]] = 0;
    for (std::uint64_t i = mid; i < b; ++i)
        w.side[along[i]] = 1;
    for (int d = 0; d < 3; ++d) {
        if (d == axis)
            continue;
        std::uint32_t* items = w.sorted[d].data();
        std::uint32_t* out = w.scratch.data();
        // The two write positions live in registers and are chosen without a branch.
        std::uint64_t low = a;
        std::uint64_t high = mid;
        for (std::uint64_t i = a; i < b; ++i) {
            const std::uint32_t item = items[i];
            const std::uint64_t right = w.side[item];
            out[right != 0 ? high : low] = item;
            high += right;
            low += 1 - right;
        }
        std::copy(out + a, out + b, items + a);
    }
    const std::int32_t left = build(lists, a, mid);
    const std::int32_t right = build(lists, mid, b);
    nodes[k].left = left;
    nodes[k].right = right;
    return k;
}

void BoundingVolumeTree::queryBox(const Bounds& box, double margin,
                                  std::vector<std::uint64_t>& out) const
{
    out.clear();
    if (nodes.empty())
        return;
    const Bounds* list = items;
    std::int32_t stack[kStackDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes[stack[--top]];
        if (!overlaps(node.bounds, box, margin))
            continue;
        if (node.left < 0) {
            for (std::uint64_t i = node.first; i < node.last; ++i) {
                if (overlaps(list[order[i]], box, margin))
                    out.push_back(order[i]);
            }
        } else {
            stack[top++] = node.left;
            stack[top++] = node.right;
        }
    }
}

void BoundingVolumeTree::queryBoxSorted(const Bounds& box, double margin,
                                        std::vector<std::uint64_t>& out) const
{
    queryBox(box, margin, out);
    std::sort(out.begin(), out.end());
}

std::vector<std::uint64_t> BoundingVolumeTree::queryBox(const Bounds& box, double margin) const
{
    std::vector<std::uint64_t> out;
    queryBox(box, margin, out);
    return out;
}

std::vector<std::uint64_t> BoundingVolumeTree::queryBoxSorted(const Bounds& box,
                                                              double margin) const
{
    std::vector<std::uint64_t> out;
    queryBoxSorted(box, margin, out);
    return out;
}

void BoundingVolumeTree::traverseRay(const Point3& origin, const Point3& direction, double margin,
                                     const std::function<void(std::uint64_t)>& visitor) const
{
    traverseRays(&origin, 1, direction, margin,
                 [&visitor](std::size_t, std::uint64_t item) { visitor(item); });
}

namespace {

// Rays whose origins lie close together are walked through the tree as one: a node is entered
// when the ray from the centre of their origins' box meets the node grown by the half extents
// of that box, which every node that one of the rays meets is.
struct RayPacket {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    Point3 centre{0, 0, 0};
    double grow[3] = {0, 0, 0};
};

constexpr std::size_t kPacketRays = 16;

inline double largestMagnitude(const Point3& p)
{
    return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
}

// Groups the rays into packets of up to kPacketRays whose origins span at most limit along
// every axis, in the order of a curve through space that keeps neighbours together. A packet
// of one ray is tested as that ray alone; rays with a non-finite origin always go alone.
void packRays(const Point3* origins, std::size_t count, const Bounds& root, double margin,
              std::vector<std::uint32_t>& rays, std::vector<RayPacket>& packets)
{
    rays.clear();
    packets.clear();
    Bounds box;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        if (isFinite(origins[r])) {
            expandBounds(box, origins[r]);
        } else {
            rays.push_back(static_cast<std::uint32_t>(r));
            RayPacket single;
            single.begin = static_cast<std::uint32_t>(rays.size() - 1);
            single.end = single.begin + 1;
            single.centre = origins[r];
            single.grow[0] = single.grow[1] = single.grow[2] = margin;
            packets.push_back(single);
        }
    }
    const double span = largestMagnitude(subtract(box.max, box.min));
    const bool sortRays = count > kPacketRays && span > 0;
    const double quantum = sortRays ? 2097151.0 / span : 0.0;
    for (std::size_t r = 0; r < count; ++r) {
        if (!isFinite(origins[r]))
            continue;
        std::uint64_t key = 0;
        if (sortRays) {
            const Point3 q = scale(subtract(origins[r], box.min), quantum);
            key = mortonKey(static_cast<std::uint64_t>(q.x), static_cast<std::uint64_t>(q.y),
                            static_cast<std::uint64_t>(q.z));
        }
        keyed.push_back({key, static_cast<std::uint32_t>(r)});
    }
    if (sortRays)
        std::sort(keyed.begin(), keyed.end());

    const double limit = magnitude(subtract(root.max, root.min)) / 64;
    const double scaleOf = std::max(largestMagnitude(root.min), largestMagnitude(root.max));
    auto close = [&](RayPacket& packet, const Bounds& extent) {
        if (packet.end - packet.begin == 1) {
            packet.centre = origins[rays[packet.begin]];
            packet.grow[0] = packet.grow[1] = packet.grow[2] = margin;
        } else {
            packet.centre = scale(add(extent.min, extent.max), 0.5);
            // Far more than the rounding of the tests, which is a few units in the last place
            // of the coordinates.
            const double slack =
                1e-10 * (std::max({scaleOf, largestMagnitude(extent.min),
                                   largestMagnitude(extent.max)}) +
                         margin);
            const Point3 half = scale(subtract(extent.max, extent.min), 0.5);
            packet.grow[0] = margin + half.x + slack;
            packet.grow[1] = margin + half.y + slack;
            packet.grow[2] = margin + half.z + slack;
        }
        packets.push_back(packet);
    };
    RayPacket packet;
    Bounds extent;
    for (const auto& [key, r] : keyed) {
        const Point3& o = origins[r];
        if (packet.end > packet.begin) {
            Bounds grown = extent;
            expandBounds(grown, o);
            if (packet.end - packet.begin == kPacketRays ||
                largestMagnitude(subtract(grown.max, grown.min)) > limit) {
                close(packet, extent);
                packet = RayPacket{};
                packet.begin = packet.end = static_cast<std::uint32_t>(rays.size());
                emptyBounds(extent);
            }
        } else {
            packet.begin = packet.end = static_cast<std::uint32_t>(rays.size());
        }
        rays.push_back(r);
        ++packet.end;
        expandBounds(extent, o);
    }
    if (packet.end > packet.begin)
        close(packet, extent);
}

}  // namespace

void BoundingVolumeTree::traverseRays(
    const Point3* origins, std::size_t count, const Point3& direction, double margin,
    const std::function<void(std::size_t, std::uint64_t)>& visitor) const
{
    if (nodes.empty() || count == 0)
        return;
    // Inner nodes are tested with reciprocals, which can only let more nodes through: a product
    // with the reciprocal differs from the quotient by a few units in the last place, and the
    // comparison is widened to cover that. Every item still gets the exact slab test for each
    // ray before that ray visits it, and a node that a ray misses exactly holds no item that the
    // ray meets, so each ray visits exactly the items whose grown bounds it meets, in the same
    // order however the rays are packed.
    const double d[3] = {direction.x, direction.y, direction.z};
    double inverse[3];
    bool parallel[3];
    for (int a = 0; a < 3; ++a) {
        parallel[a] = std::abs(d[a]) < 1e-30;
        inverse[a] = parallel[a] ? 0.0 : 1.0 / d[a];
    }
    auto roughHit = [&](const Bounds& box, const Point3& origin, const double grow[3]) {
        const double o[3] = {origin.x, origin.y, origin.z};
        const double lo[3] = {box.min.x - grow[0], box.min.y - grow[1], box.min.z - grow[2]};
        const double hi[3] = {box.max.x + grow[0], box.max.y + grow[1], box.max.z + grow[2]};
        double tNear = 0.0;
        double tFar = 1e100;
        for (int a = 0; a < 3; ++a) {
            if (parallel[a]) {
                if (o[a] < lo[a] || o[a] > hi[a])
                    return false;
                continue;
            }
            const double t1 = (lo[a] - o[a]) * inverse[a];
            const double t2 = (hi[a] - o[a]) * inverse[a];
            tNear = std::max(tNear, std::min(t1, t2));
            tFar = std::min(tFar, std::max(t1, t2));
            if (tNear > tFar + 1e-15 * (std::abs(tNear) + std::abs(tFar)))
                return false;
        }
        return true;
    };
    // The rough test of one ray grows boxes by the margin alone.
    const double grow[3] = {margin, margin, margin};
    std::vector<std::uint32_t> rays;
    std::vector<RayPacket> packets;
    packRays(origins, count, nodes[0].bounds, margin, rays, packets);
    const Bounds* list = items;
    for (const RayPacket& packet : packets) {
        std::int32_t stack[kStackDepth];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes[stack[--top]];
            if (!roughHit(node.bounds, packet.centre, packet.grow))
                continue;
            if (node.left < 0) {
                for (std::uint32_t p = packet.begin; p < packet.end; ++p) {
                    const std::size_t r = rays[p];
                    if (!roughHit(node.bounds, origins[r], grow) ||
                        !slabHit(node.bounds, origins[r], direction, margin))
                        continue;
                    for (std::uint64_t i = node.first; i < node.last; ++i) {
                        const Bounds& item = list[order[i]];
                        if (roughHit(item, origins[r], grow) &&
                            slabHit(item, origins[r], direction, margin))
                            visitor(r, order[i]);
                    }
                }
            } else {
                stack[top++] = node.left;
                stack[top++] = node.right;
            }
        }
    }
}

std::unique_ptr<TriangleSet> buildTriangleSet(const SolidMesh& mesh, int regionCount,
                                              const std::vector<int>& keepSeparate,
                                              bool withBoundaryLines, double tolerance)
{
    auto set = std::make_unique<TriangleSet>();
    const std::size_t regions = regionCount > 0 ? static_cast<std::size_t>(regionCount) : 0;
    set->tolerance = tolerance;
    set->regionPlanes.assign(regions, OrientedPlane{});
    set->regionPlanar.assign(regions, true);
    set->regionKeepSeparate.assign(regions, false);
    set->regionBoundaryLines.assign(regions, {});
    for (int r : keepSeparate) {
        if (r >= 0 && r < regionCount)
            set->regionKeepSeparate[static_cast<std::size_t>(r)] = true;
    }

    const std::size_t n = mesh.triangles.size();
    set->triangles.reserve(n);
    set->triangleBounds.reserve(n);
    set->meshTriangles.reserve(n);
    set->meshVertexCount = mesh.vertices.size();
    std::vector<bool> hasPlane(regions, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t r = mesh.face_index.at(i);
        if (r < 0 || r >= regionCount)
            throw std::runtime_error("Invalid input face regions.");
        const auto& tri = mesh.triangles[i];
        TriangleRecord rec;
        rec.p0 = mesh.vertices.at(tri[0]);
        rec.p1 = mesh.vertices.at(tri[1]);
        rec.p2 = mesh.vertices.at(tri[2]);
        expandBounds(rec.bounds, rec.p0);
        expandBounds(rec.bounds, rec.p1);
        expandBounds(rec.bounds, rec.p2);
        const Point3 nrm = cross(subtract(rec.p1, rec.p0), subtract(rec.p2, rec.p0));
        const double len = magnitude(nrm);
        if (!(len > 1e-24))
            throw std::runtime_error("Input tessellation contains a degenerate triangle.");
        rec.normal = scale(nrm, 1.0 / len);
        rec.planePoint = rec.p0;
        rec.region = r;

        const auto ri = static_cast<std::size_t>(r);
        if (!hasPlane[ri]) {
            hasPlane[ri] = true;
            set->regionPlanes[ri] = {rec.normal, rec.p0};
        } else if (set->regionPlanar[ri]) {
            const OrientedPlane& plane = set->regionPlanes[ri];
            if (dot(rec.normal, plane.normal) < 0.9999999999 ||
                std::abs(dot(subtract(rec.p0, plane.point), plane.normal)) > tolerance)
                set->regionPlanar[ri] = false;
        }
        set->triangleBounds.push_back(rec.bounds);
        set->triangles.push_back(rec);
        set->meshTriangles.push_back({tri[0], tri[1], tri[2]});
    }

    // Coplanar regions facing the same way keep their identity: the rebuild must not fuse them.
    for (std::size_t i = 0; i < regions; ++i) {
        if (!hasPlane[i] || !set->regionPlanar[i])
            continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (!hasPlane[j] || !set->regionPlanar[j])
                continue;
            const OrientedPlane& pi = set->regionPlanes[i];
            const OrientedPlane& pj = set->regionPlanes[j];
            if (dot(pj.normal, pi.normal) > 0.9999999999 &&
                std::abs(dot(subtract(pj.point, pi.point), pi.normal)) < tolerance) {
                set->regionKeepSeparate[i] = true;
                set->regionKeepSeparate[j] = true;
            }
        }
    }

    if (withBoundaryLines) {
        std::vector<std::set<std::pair<std::uint64_t, std::uint64_t>>> open(regions);
        for (std::size_t i = 0; i < n; ++i) {
            const auto ri = static_cast<std::size_t>(set->triangles[i].region);
            if (!set->regionPlanar[ri])
                continue;
            const auto& tri = set->meshTriangles[i];
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t from = tri[k];
                const std::uint64_t to = tri[(k + 1) % 3];
                auto& edges = open[ri];
                const auto reversed = edges.find({to, from});
                if (reversed != edges.end())
                    edges.erase(reversed);
                else
                    edges.insert({from, to});
            }
        }
        for (std::size_t r = 0; r < regions; ++r) {
            if (!set->regionPlanar[r])
                continue;
            auto& lines = set->regionBoundaryLines[r];
            const Point3 normal = set->regionPlanes[r].normal;
            for (const auto& [from, to] : open[r]) {
                const Point3 a = mesh.vertices[from];
                const Point3 inward = unitOf(cross(normal, subtract(mesh.vertices[to], a)));
                bool known = false;
                for (const OrientedPlane& line : lines) {
                    if (std::abs(dot(line.normal, inward)) > 0.999999999999 &&
                        std::abs(dot(subtract(a, line.point), line.normal)) < tolerance) {
                        known = true;
                        break;
                    }
                }
                if (!known)
                    lines.push_back({inward, a});
            }
        }
    }

    set->tree = BoundingVolumeTree(set->triangleBounds);
    return set;
}

bool pointInTriangle(const TriangleRecord& t, const Point3& p, double tolerance)
{
    if (std::abs(dot(subtract(p, t.planePoint), t.normal)) > tolerance)
        return false;
    const Point3* corners[3] = {&t.p0, &t.p1, &t.p2};
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *corners[k];
        const Point3 e = subtract(*corners[(k + 1) % 3], start);
        if (beyondEdgeBand(dot(cross(e, subtract(p, start)), t.normal), e, tolerance))
            return false;
    }
    return true;
}

}  // namespace vrix::geometry
