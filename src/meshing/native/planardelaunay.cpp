/*
 * Adds points one at a time to a Delaunay triangulation by removing the triangles whose
 * circumcircle holds the new point and joining the rim of the hole to it. insertPoint runs locate,
 * collectCavity and linkFan, which change just scratch members, then commitFan, which uses the
 * cavity, boundary and fanLinks they left. Because the checks come before the first change to the
 * triangles, a failed one hands an intact triangulation to insertExhaustively. That switch is
 * permanent. compact renumbers slots, so triangle indices may not survive an insertion.
 */
#include "meshing/native/planardelaunay.h"

#include "meshing/native/predicates.h"

#include <algorithm>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxPlanarItems = 2147483647;

// Puts the smaller index first, so an edge has one key from either side: (7, 3) and (3, 7) both
// give {3, 7}.
PlanarEdge edgeKey(std::int32_t a, std::int32_t b)
{
    return a < b ? PlanarEdge{a, b} : PlanarEdge{b, a};
}

}  // namespace

// Starts from one enclosing triangle without neighbours, counterclockwise as the orientation and
// circle tests need. Its corners take indices 0 to 2, so the fan of a first point is built around
// index 3.
PlanarDelaunay::PlanarDelaunay(std::function<void()> cancel_)
    : points_{{-32.0, -32.0}, {32.0, -32.0}, {0.0, 32.0}}
    , slots{{0, 1, 2}}
    , across{{-1, -1, -1}}
    , alive{1}
    , liveCount(1)
    , corner{0, 0, 0}
    , cancel(std::move(cancel_))
{
}

bool PlanarDelaunay::hasEdges(const std::vector<PlanarEdge>& edges) const
{
    if (exhaustive)
        return false;
    // Turns around a from its corner triangle, one way and then the other.
    auto joined = [&](std::int32_t a, std::int32_t b) {
        if (std::size_t(a) >= corner.size())
            return false;
        const std::int32_t start = corner[std::size_t(a)];
        if (start < 0 || !alive[std::size_t(start)])
            return false;
        // The second direction matters for a vertex on the outer border, where the first turn
        // stops at a missing neighbour before seeing the triangles on the other side of start.
        for (const int turn : {1, 2}) {
            std::int32_t t = start;
            for (std::size_t steps = 0; t >= 0 && steps <= liveCount; ++steps) {
                const PlanarTriangle& v = slots[std::size_t(t)];
                int k = 0;
                while (k < 3 && v[std::size_t(k)] != a)
                    ++k;
                if (k == 3)
                    return false;
                if (v[std::size_t((k + 1) % 3)] == b || v[std::size_t((k + 2) % 3)] == b)
                    return true;
                // Across the edge from a to its next (turn 1) or previous (turn 2) corner.
                t = across[std::size_t(t)][std::size_t(turn == 1 ? k : (k + 2) % 3)];
                if (t == start)
                    return false;
            }
        }
        return false;
    };
    for (const auto& [a, b] : edges) {
        if (!joined(a, b))
            return false;
    }
    return true;
}

PlanarTriangulation PlanarDelaunay::triangulation() const
{
    PlanarTriangulation out(cancel);
    out.points = points_;
    out.triangles.clear();
    out.triangles.reserve(liveCount);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (alive[i])
            out.triangles.push_back(slots[i]);
    }
    return out;
}

std::int32_t PlanarDelaunay::insertPoint(const UV& q, std::int32_t near)
{
    if (exhaustive)
        return insertExhaustively(q);
    if (points_.size() >= kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit vertex addressing capacity.");
    if (cancel)
        cancel();
    const std::int32_t start = locate(q, near);
    if (start < 0 || !collectCavity(q, start) || !linkFan()) {
        exhaustive = true;
        return insertExhaustively(q);
    }
    points_.push_back(q);
    // The cavity holds live triangles, so the subtraction cannot wrap. A first point strictly
    // inside the enclosing triangle gives 1 - 1 + 3 = 3.
    if (liveCount - cavity.size() + boundary.size() > kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit triangle addressing capacity.");
    const std::int32_t r = std::int32_t(points_.size() - 1);
    commitFan(r);
    // Waits until dead slots outnumber live ones by more than 1024, spreading the cost of a full
    // pass over many insertions; with 5000 live triangles it runs above 11024 slots.
    if (slots.size() > 2 * liveCount + 1024)
        compact();
    return r;
}

// A visibility walk from a live triangle of `near` (else the last fan): cross any edge that has
// q strictly beyond it. In a Delaunay triangulation it ends at a triangle holding q, from any
// start; leaving the enclosing triangle or taking more steps than there are triangles gives -1.
std::int32_t PlanarDelaunay::locate(const UV& q, std::int32_t near) const
{
    std::int32_t t = last;
    if (near >= 0 && std::size_t(near) < corner.size()) {
        const std::int32_t c = corner[std::size_t(near)];
        if (c >= 0 && alive[std::size_t(c)])
            t = c;
    }
    std::int32_t from = -1;
    for (std::size_t steps = 0; steps <= liveCount; ++steps) {
        const PlanarTriangle& v = slots[std::size_t(t)];
        const auto& n = across[std::size_t(t)];
        int k = 0;
        for (; k < 3; ++k) {
            // Without the second test, the initial from of -1 would match a missing neighbour and
            // a border edge would go untested.
            if (n[std::size_t(k)] == from && from >= 0)
                continue;  // q lies on this side of the edge just crossed
            if (orient2d(points_[std::size_t(v[std::size_t(k)])],
                         points_[std::size_t(v[std::size_t((k + 1) % 3)])], q) < 0)
                break;
        }
        if (k == 3)
            return t;
        from = t;
        t = n[std::size_t(k)];
        if (t < 0)
            return -1;
    }
    return -1;
}

// Grows cavity breadth first from start, then collects its rim in boundary. False means that
// start's circle does not hold q or that some rim edge does not have q strictly inside; the
// triangles are unchanged either way.
bool PlanarDelaunay::collectCavity(const UV& q, std::int32_t start)
{
    stamp.resize(slots.size(), 0);
    ++epoch;
    // Stamps from earlier insertions are below 2 epoch, so nothing needs clearing: at epoch 3, 7
    // means in the cavity, 6 tested and kept, and 5 or less untested.
    const std::uint32_t in = 2 * epoch + 1;
    auto holds = [&](std::int32_t t) {
        const PlanarTriangle& v = slots[std::size_t(t)];
        return inCircle(points_[std::size_t(v[0])], points_[std::size_t(v[1])],
                        points_[std::size_t(v[2])], q) >= 0;
    };
    cavity.clear();
    if (!holds(start))
        return false;
    stamp[std::size_t(start)] = in;
    cavity.push_back(start);
    for (std::size_t i = 0; i < cavity.size(); ++i) {
        for (const std::int32_t n : across[std::size_t(cavity[i])]) {
            if (n < 0 || stamp[std::size_t(n)] >= 2 * epoch)
                continue;
            const bool inside = holds(n);
            stamp[std::size_t(n)] = inside ? in : 2 * epoch;
            if (inside)
                cavity.push_back(n);
        }
    }
    boundary.clear();
    for (const std::int32_t c : cavity) {
        const PlanarTriangle& v = slots[std::size_t(c)];
        for (int k = 0; k < 3; ++k) {
            const std::int32_t n = across[std::size_t(c)][std::size_t(k)];
            if (n >= 0 && stamp[std::size_t(n)] == in)
                continue;
            const std::int32_t s = v[std::size_t(k)];
            const std::int32_t e = v[std::size_t((k + 1) % 3)];
            // Zero is refused as well, since an edge in line with q would make a flat fan
            // triangle. A q on an edge between two cavity triangles can pass, because that edge is
            // not on the rim.
            if (orient2d(points_[std::size_t(s)], points_[std::size_t(e)], q) <= 0)
                return false;
            boundary.push_back({edgeKey(s, e), s, e, n});
        }
    }
    std::sort(boundary.begin(), boundary.end(),
              [](const Boundary& a, const Boundary& b) { return a.key < b.key; });
    return true;
}

// Whether the boundary edges close into one simple polygon; fills each fan triangle's
// neighbours across (e, r) and (r, s).
bool PlanarDelaunay::linkFan()
{
    if (startsAt.size() < points_.size()) {
        startsAt.resize(points_.size(), -1);
        endsAt.resize(points_.size(), -1);
    }
    bool simple = true;
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        std::int32_t& first = startsAt[std::size_t(boundary[i].s)];
        std::int32_t& second = endsAt[std::size_t(boundary[i].e)];
        simple = simple && first < 0 && second < 0;
        first = second = std::int32_t(i);
    }
    fanLinks.resize(boundary.size());
    for (std::size_t i = 0; i < boundary.size() && simple; ++i) {
        // Fan triangle i is (s, e, r), so it meets the triangle starting at e and the one ending
        // at s. With edges 0 to 1, 2 to 0 and 1 to 2 at positions 0, 1 and 2, fanLinks[0] is {2,
        // 1}.
        fanLinks[i] = {startsAt[std::size_t(boundary[i].e)], endsAt[std::size_t(boundary[i].s)]};
        simple = fanLinks[i][0] >= 0 && fanLinks[i][1] >= 0;
    }
    // Resets just the entries touched, also after a failure, so the next insertion finds -1
    // throughout without paying for a full clear.
    for (const Boundary& b : boundary) {
        startsAt[std::size_t(b.s)] = -1;
        endsAt[std::size_t(b.e)] = -1;
    }
    return simple;
}

void PlanarDelaunay::commitFan(std::int32_t r)
{
    for (const std::int32_t c : cavity)
        alive[std::size_t(c)] = 0;
    liveCount -= cavity.size();
    const std::int32_t base = std::int32_t(slots.size());
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        const Boundary& b = boundary[i];
        const std::int32_t t = base + std::int32_t(i);
        slots.push_back({b.s, b.e, r});
        // Rim vertices may have pointed at a triangle that just died, so they move to a fan
        // triangle.
        corner[std::size_t(b.s)] = corner[std::size_t(b.e)] = t;
        across.push_back({b.outer, base + fanLinks[i][0], base + fanLinks[i][1]});
        alive.push_back(1);
        if (b.outer >= 0) {
            const PlanarTriangle& o = slots[std::size_t(b.outer)];
            for (int k = 0; k < 3; ++k) {
                // The outer triangle runs the shared edge the other way, e to s; its link names a
                // dead slot until it is redirected here.
                if (o[std::size_t(k)] == b.e && o[std::size_t((k + 1) % 3)] == b.s)
                    across[std::size_t(b.outer)][std::size_t(k)] = t;
            }
        }
    }
    liveCount += boundary.size();
    corner.push_back(base);  // r
    last = base;
}

// Drops the dead slots, keeping the order of the live ones.
void PlanarDelaunay::compact()
{
    std::vector<std::int32_t> index(slots.size(), -1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (alive[i])
            index[i] = std::int32_t(n++);
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!alive[i])
            continue;
        // j never exceeds i, so copying downwards in place does not overwrite a slot still to be
        // read.
        const std::size_t j = std::size_t(index[i]);
        slots[j] = slots[i];
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = across[i][std::size_t(k)];
            across[j][std::size_t(k)] = a < 0 ? -1 : index[std::size_t(a)];
        }
    }
    slots.resize(n);
    across.resize(n);
    alive.assign(n, 1);
    last = index[std::size_t(last)];
    for (std::int32_t& c : corner)
        c = c < 0 ? -1 : index[std::size_t(c)];
    // Old stamps belong to the former numbering; zero reads as untested at the next insertion.
    stamp.assign(n, 0);
}

// The exhaustive insertion of PlanarTriangulation; neighbours are no longer kept.
std::int32_t PlanarDelaunay::insertExhaustively(const UV& q)
{
    PlanarTriangulation full = triangulation();
    std::int32_t r = -1;
    try {
        r = full.insertPoint(q);
    } catch (...) {
        points_ = std::move(full.points);
        throw;
    }
    points_ = std::move(full.points);
    slots = std::move(full.triangles);
    alive.assign(slots.size(), 1);
    liveCount = slots.size();
    // corner and last are stale from here on as well; the exhaustive flag keeps insertPoint and
    // hasEdges from reading them.
    across.clear();
    return r;
}

}  // namespace vrix::meshing
