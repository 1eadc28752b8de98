#include "meshing/native/planar.h"

#include "meshing/native/edgeslots.h"
#include "meshing/native/predicates.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vrix::meshing {

namespace {

constexpr std::size_t kMaxPlanarItems = 2147483647;

inline PlanarEdge edgeKey(std::int32_t a, std::int32_t b)
{
    return a < b ? PlanarEdge{a, b} : PlanarEdge{b, a};
}

inline PlanarEdge triangleEdge(const PlanarTriangle& t, int k)
{
    return edgeKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)]);
}

std::int32_t thirdVertex(const PlanarTriangle& t, const PlanarEdge& e)
{
    for (std::int32_t v : t) {
        if (v != e.first && v != e.second)
            return v;
    }
    return -1;
}

// The triangles on each edge, in the order they were added, in one flat table probed linearly.
// An edge left without users keeps its slot (and its fixed mark) and reads as absent.
class EdgeTable {
public:
    struct Entry {
        PlanarEdge key{-1, -1};
        bool used = false;
        bool fixed = false;  // a restored constrained edge: never flipped
        std::int32_t count = 0;
        std::int32_t users[2] = {-1, -1};
        std::int32_t more = -1;  // the users past the second, in `overflow`; -1 when none
    };

    explicit EdgeTable(const PlanarTriangulation& tr)
    {
        std::size_t capacity = 64;
        while (capacity < 4 * tr.triangles.size())
            capacity *= 2;
        slots.assign(capacity, Entry{});
        for (std::size_t i = 0; i < tr.triangles.size(); ++i) {
            for (int k = 0; k < 3; ++k)
                add(triangleEdge(tr.triangles[i], k), std::int32_t(i));
        }
    }

    // The edge's entry, or null when no triangle uses it.
    const Entry* find(const PlanarEdge& key) const
    {
        const Entry& e = slots[probe(key)];
        return e.used && e.count > 0 ? &e : nullptr;
    }
    bool fixed(const PlanarEdge& key) const
    {
        const Entry& e = slots[probe(key)];
        return e.used && e.fixed;
    }
    void fix(const PlanarEdge& key) { slots[probe(key)].fixed = true; }

    void add(const PlanarEdge& key, std::int32_t t)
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
        Entry& e = slots[i];
        if (e.count < 2) {
            e.users[e.count] = t;
        } else {
            if (e.more < 0) {
                e.more = std::int32_t(overflow.size());
                overflow.emplace_back();
            }
            overflow[std::size_t(e.more)].push_back(t);
        }
        ++e.count;
    }

    // Drops t from the edge's users, keeping the order of the others.
    void remove(const PlanarEdge& key, std::int32_t t)
    {
        Entry& e = slots[probe(key)];
        if (!e.used)
            return;
        std::vector<std::int32_t>* rest = e.more >= 0 ? &overflow[std::size_t(e.more)] : nullptr;
        auto at = [&](std::int32_t i) -> std::int32_t& {
            return i < 2 ? e.users[i] : (*rest)[std::size_t(i - 2)];
        };
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < e.count; ++i) {
            const std::int32_t u = at(i);
            if (u != t)
                at(kept++) = u;
        }
        e.count = kept;
        if (rest)
            rest->resize(std::size_t(std::max(kept - 2, 0)));
    }

    // Calls f(entry) for every edge in use.
    template <class F> void forEach(F&& f) const
    {
        for (const Entry& e : slots) {
            if (e.used && e.count > 0)
                f(e);
        }
    }

private:
    std::size_t probe(const PlanarEdge& key) const
    {
        return probeEdgeSlot(slots, key);
    }

    void grow()
    {
        growEdgeSlots(slots);
    }

    std::vector<Entry> slots;
    std::size_t filled = 0;  // slots holding a key
    std::vector<std::vector<std::int32_t>> overflow;
};

// The flip of edge (c, d) between t0 (first user) and t1 (second user) with third vertices x and
// y; admissible when the quadrilateral is strictly convex across the new diagonal (x, y) and
// that diagonal is not an edge yet.
struct Flip {
    std::int32_t t0 = -1, t1 = -1, x = -1, y = -1;
};

// The two triangles on the edge and their third vertices; false unless exactly two use it.
bool flipPair(const PlanarTriangulation& tr, const EdgeTable& index, const PlanarEdge& edge,
              Flip& flip)
{
    const EdgeTable::Entry* entry = index.find(edge);
    if (!entry || entry->count != 2)
        return false;
    flip.t0 = entry->users[0];
    flip.t1 = entry->users[1];
    flip.x = thirdVertex(tr.triangles[std::size_t(flip.t0)], edge);
    flip.y = thirdVertex(tr.triangles[std::size_t(flip.t1)], edge);
    return true;
}

// The rest of admissibility once flipPair holds.
bool convexFlip(const PlanarTriangulation& tr, const EdgeTable& index, const PlanarEdge& edge,
                const Flip& flip)
{
    if (flip.x == flip.y || index.find(edgeKey(flip.x, flip.y)))
        return false;
    const UV& px = tr.points[std::size_t(flip.x)];
    const UV& py = tr.points[std::size_t(flip.y)];
    return orient2d(px, py, tr.points[std::size_t(edge.first)]) *
               orient2d(px, py, tr.points[std::size_t(edge.second)]) <
           0;
}

bool admissibleFlip(const PlanarTriangulation& tr, const EdgeTable& index, const PlanarEdge& edge,
                    Flip& flip)
{
    return flipPair(tr, index, edge, flip) && convexFlip(tr, index, edge, flip);
}

// Replaces triangles t0 and t1 by new0 and new1, keeping the table exact.
void replaceTrianglePair(PlanarTriangulation& tr, EdgeTable& index, std::int32_t t0,
                         const PlanarTriangle& new0, std::int32_t t1, const PlanarTriangle& new1)
{
    for (const std::int32_t t : {t0, t1}) {
        const PlanarTriangle old = tr.triangles[std::size_t(t)];
        for (int k = 0; k < 3; ++k)
            index.remove(triangleEdge(old, k), t);
    }
    tr.triangles[std::size_t(t0)] = new0;
    tr.triangles[std::size_t(t1)] = new1;
    for (const auto& [t, tri] : {std::pair{t0, new0}, std::pair{t1, new1}}) {
        for (int k = 0; k < 3; ++k)
            index.add(triangleEdge(tri, k), t);
    }
}

void applyFlip(PlanarTriangulation& tr, EdgeTable& index, const PlanarEdge& edge, const Flip& f,
               PlanarTriangle& new0, PlanarTriangle& new1)
{
    const std::int32_t c = edge.first;
    const std::int32_t d = edge.second;
    const UV& px = tr.points[std::size_t(f.x)];
    const UV& py = tr.points[std::size_t(f.y)];
    new0 = orient2d(px, py, tr.points[std::size_t(c)]) >= 0 ? PlanarTriangle{f.x, f.y, c}
                                                            : PlanarTriangle{f.x, c, f.y};
    new1 = orient2d(py, px, tr.points[std::size_t(d)]) >= 0 ? PlanarTriangle{f.y, f.x, d}
                                                            : PlanarTriangle{f.y, d, f.x};
    replaceTrianglePair(tr, index, f.t0, new0, f.t1, new1);
}

}  // namespace

PlanarTriangulation::PlanarTriangulation(std::function<void()> cancel_)
    : points{{-32.0, -32.0}, {32.0, -32.0}, {0.0, 32.0}}
    , triangles{{0, 1, 2}}
    , cancel(std::move(cancel_))
{
}

std::int32_t PlanarTriangulation::insertPoint(const UV& q)
{
    if (points.size() >= kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit vertex addressing capacity.");
    points.push_back(q);
    const std::int32_t r = std::int32_t(points.size() - 1);

    struct CavityEdge {
        int uses = 0;
        PlanarEdge directed;
    };
    std::map<PlanarEdge, CavityEdge> cavity;
    std::vector<PlanarTriangle> next;
    next.reserve(triangles.size() + 2);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (i % 512 == 0 && cancel)
            cancel();
        const PlanarTriangle& t = triangles[i];
        if (inCircle(points[std::size_t(t[0])], points[std::size_t(t[1])],
                     points[std::size_t(t[2])], q) < 0) {
            next.push_back(t);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const std::int32_t s = t[std::size_t(k)];
            const std::int32_t e = t[std::size_t((k + 1) % 3)];
            CavityEdge& entry = cavity[edgeKey(s, e)];
            ++entry.uses;
            entry.directed = {s, e};
        }
    }
    bool created = false;
    for (const auto& [key, entry] : cavity) {
        (void)key;
        if (entry.uses != 1)
            continue;
        const auto [s, t] = entry.directed;
        const int o = orient2d(points[std::size_t(s)], points[std::size_t(t)], q);
        if (o > 0)
            next.push_back({s, t, r});
        else if (o < 0)
            next.push_back({t, s, r});
        else
            continue;
        created = true;
    }
    if (!created)
        throw std::runtime_error("Planar surface point insertion failed.");
    if (next.size() > kMaxPlanarItems)
        throw std::runtime_error("Native surface exceeds 32-bit triangle addressing capacity.");
    triangles = std::move(next);
    return r;
}

void countTriangleEdges(PlanarEdgeIndex& index, const PlanarTriangulation& triangulation)
{
    index.clear();
    for (std::size_t i = 0; i < triangulation.triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            index[triangleEdge(triangulation.triangles[i], k)].push_back(std::int32_t(i));
    }
}

struct ConstrainedDelaunay::Kept {
    EdgeTable index;
    std::vector<PlanarEdge> work;  // the edges in key order
    std::vector<PlanarEdge> constrained;
    std::size_t triangleCount = 0;
    // flipPair's answer for each edge of `work` (t0 = -1 for none): the triangles stay as they
    // are between runs that flip nothing, and so do these.
    std::vector<Flip> pairs;
    std::vector<UV> points;  // where the points lay at the end of the run that left the table
};

ConstrainedDelaunay::ConstrainedDelaunay() = default;
ConstrainedDelaunay::~ConstrainedDelaunay() = default;

bool makeConstrainedDelaunay(PlanarTriangulation& triangulation,
                             const std::vector<PlanarEdge>& constrained)
{
    return ConstrainedDelaunay().run(triangulation, constrained);
}

bool ConstrainedDelaunay::run(PlanarTriangulation& triangulation,
                              const std::vector<PlanarEdge>& constrained)
{
    const std::size_t triangleCount = triangulation.triangles.size();
    auto& tr = triangulation;
    auto poll = [&tr] {
        if (tr.cancel)
            tr.cancel();
    };
    // A table left by a run that flipped nothing over the same triangles and constraints is what
    // a fresh one would be once the constrained edges are fixed again.
    std::unique_ptr<Kept> state = std::move(kept);
    const bool reused = state && state->triangleCount == triangleCount &&
                        state->constrained == constrained;
    if (!reused)
        state.reset(new Kept{EdgeTable(tr), {}, constrained, triangleCount, {}, {}});
    EdgeTable& index = state->index;
    std::size_t flipsMade = 0;

    for (const auto& [a, b] : constrained) {
        const PlanarEdge key = edgeKey(a, b);
        const UV& pa = tr.points[std::size_t(a)];
        const UV& pb = tr.points[std::size_t(b)];
        for (std::size_t flips = 0;;) {
            poll();
            if (index.find(key)) {
                index.fix(key);
                break;
            }
            // The flippable edge crossing (a, b) that comes first in key order.
            bool found = false;
            PlanarEdge edge;
            index.forEach([&](const EdgeTable::Entry& e) {
                const PlanarEdge& candidate = e.key;
                if (e.count != 2 || e.fixed || (found && !(candidate < edge)))
                    return;
                const UV& pc = tr.points[std::size_t(candidate.first)];
                const UV& pd = tr.points[std::size_t(candidate.second)];
                if (orient2d(pa, pb, pd) * orient2d(pa, pb, pc) >= 0 ||
                    orient2d(pc, pd, pb) * orient2d(pc, pd, pa) >= 0)
                    return;
                Flip ignored;
                if (!admissibleFlip(tr, index, candidate, ignored))
                    return;
                edge = candidate;
                found = true;
            });
            if (!found)
                return false;
            Flip flip;
            admissibleFlip(tr, index, edge, flip);
            PlanarTriangle new0, new1;
            applyFlip(tr, index, edge, flip, new0, new1);
            ++flipsMade;
            if (++flips >= 4 * triangleCount + 16)
                return false;
        }
    }

    if (!reused || flipsMade > 0) {
        state->work.clear();
        index.forEach([&state](const EdgeTable::Entry& e) { state->work.push_back(e.key); });
        std::sort(state->work.begin(), state->work.end());
        state->pairs.clear();
    }
    std::vector<PlanarEdge>& work = state->work;
    std::vector<Flip>& pairs = state->pairs;
    const std::size_t initial = work.size();
    // Which points moved (bit for bit) since the run that left the table, which flipped
    // nothing: until this run flips, an edge whose pair's four corners all stayed put is
    // refused again as it was then, by tests that read only those corners and the table.
    std::vector<char> moved;
    if (reused && flipsMade == 0) {
        moved.assign(tr.points.size(), 1);
        if (state->points.size() == tr.points.size()) {
            for (std::size_t k = 0; k < moved.size(); ++k)
                moved[k] = std::memcmp(&tr.points[k], &state->points[k], sizeof(UV)) != 0;
        }
    }
    auto stayed = [&moved](const PlanarEdge& edge, const Flip& flip) {
        return !moved[std::size_t(edge.first)] && !moved[std::size_t(edge.second)] &&
               !moved[std::size_t(flip.x)] && !moved[std::size_t(flip.y)];
    };
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (i % 256 == 0)
            poll();
        if (i > 240 * triangleCount + 32)
            return false;
        // The tests are independent; the one that almost always fails comes first. Until
        // this run flips, the edges of the work list have the pairs they had when listed.
        const PlanarEdge edge = work[i];
        Flip flip;
        if (flipsMade == 0 && i < pairs.size()) {
            flip = pairs[i];
            if (!moved.empty() && flip.t0 >= 0 && flip.x >= 0 && flip.y >= 0 &&
                stayed(edge, flip))
                continue;
        } else if (!flipPair(tr, index, edge, flip)) {
            flip = Flip{};
        }
        if (flipsMade == 0 && i == pairs.size() && i < initial)
            pairs.push_back(flip);
        if (flip.t0 < 0 || flip.y < 0)
            continue;
        const PlanarTriangle& t0 = tr.triangles[std::size_t(flip.t0)];
        if (inCircle(tr.points[std::size_t(t0[0])], tr.points[std::size_t(t0[1])],
                     tr.points[std::size_t(t0[2])], tr.points[std::size_t(flip.y)]) <= 0)
            continue;
        if (index.fixed(edge) || !convexFlip(tr, index, edge, flip))
            continue;
        PlanarTriangle new0, new1;
        applyFlip(tr, index, edge, flip, new0, new1);
        ++flipsMade;
        for (const PlanarTriangle* t : {&new0, &new1}) {
            for (int k = 0; k < 3; ++k)
                work.push_back(triangleEdge(*t, k));
        }
    }
    if (flipsMade == 0) {
        work.resize(initial);
        state->points = tr.points;
        kept = std::move(state);
    }
    return true;
}

}  // namespace vrix::meshing
