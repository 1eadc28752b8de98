#pragma once

// When each vertex of the working surface last saw its neighbourhood change: a triangle using it
// was made, rewritten or removed, or it or one of its neighbours moved; and apart from that, when
// it last changed itself: it moved, or a triangle using it was made, rewritten or removed. The
// adaptation repeats its sweeps (marking, flips) over the whole surface while only the
// neighbourhoods of the previous changes can give a different verdict; a sweep that read nothing
// but the triangles at a vertex and the positions of their corners passes over what no change has
// touched since its last run, and gives the verdict it gave then.

#include "meshing/native/records.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

class SurfaceChanges {
public:
    // Every vertex starts touched: a sweep's first run sees them all.
    explicit SurfaceChanges(std::size_t pointCount) : at(pointCount, clock), own(pointCount, clock)
    {
    }

    // Ends a sweep's run: returns its time, which the next run passes as `since`. Touches made
    // from now on are later than it.
    std::uint64_t close() { return clock++; }

    // Starts a later time within a sweep and returns it: what is touched from now on is not
    // after it, what is touched after the next advance is.
    std::uint64_t advance() { return ++clock; }

    void touch(std::int32_t v)
    {
        at[std::size_t(v)] = clock;
        own[std::size_t(v)] = clock;
    }
    void touch(const Triangle& t)
    {
        for (const std::int32_t v : t.v)
            touch(v);
    }
    void touchAll()
    {
        at.assign(at.size(), clock);
        own.assign(own.size(), clock);
    }

    // Whether v has been touched after `since` (0: before any run, when every vertex counts).
    bool touchedAfter(std::int32_t v, std::uint64_t since) const
    {
        return at[std::size_t(v)] > since;
    }
    // Whether v itself has changed after `since`: touched other than for a neighbour's move.
    bool changedAfter(std::int32_t v, std::uint64_t since) const
    {
        return own[std::size_t(v)] > since;
    }
    bool touchedAfter(const Triangle& t, std::uint64_t since) const
    {
        return touchedAfter(t.v[0], since) || touchedAfter(t.v[1], since) ||
               touchedAfter(t.v[2], since);
    }

    // Points appended since are new, hence touched.
    void grow(std::size_t pointCount)
    {
        if (pointCount > at.size()) {
            at.resize(pointCount, clock);
            own.resize(pointCount, clock);
        }
    }

    // After the points were renumbered (remap: old index to new, -1 for dropped). A sweep may
    // read the order of an edge's two vertices: an edge of `triangles` (already renumbered)
    // whose vertices swapped order is touched at both ends.
    void renumber(const std::vector<std::int32_t>& remap, std::size_t pointCount,
                  const std::vector<Triangle>& triangles)
    {
        grow(remap.size());
        std::vector<std::uint64_t> moved(pointCount, clock), ownMoved(pointCount, clock);
        std::vector<std::int32_t> old(pointCount, -1);
        for (std::size_t v = 0; v < remap.size(); ++v) {
            if (remap[v] >= 0) {
                moved[std::size_t(remap[v])] = at[v];
                ownMoved[std::size_t(remap[v])] = own[v];
                old[std::size_t(remap[v])] = std::int32_t(v);
            }
        }
        at = std::move(moved);
        own = std::move(ownMoved);
        for (const Triangle& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                const std::int32_t a = t.v[std::size_t(k)];
                const std::int32_t b = t.v[std::size_t((k + 1) % 3)];
                if ((a < b) != (old[std::size_t(a)] < old[std::size_t(b)])) {
                    touch(a);
                    touch(b);
                }
            }
        }
    }

    // After a pass that may move points and is not meant to change the triangles: touches the
    // corners of every triangle with a moved corner (bit for bit: a coordinate that changed only
    // its sign of zero has moved too), those as a neighbour's move unless they moved themselves,
    // and of every triangle replaced, or everything when the counts changed.
    void touchChanged(const std::vector<Point>& pointsBefore,
                      const std::vector<Triangle>& trianglesBefore,
                      const std::vector<Point>& points, const std::vector<Triangle>& triangles)
    {
        grow(points.size());
        if (points.size() != pointsBefore.size() || triangles.size() != trianglesBefore.size()) {
            touchAll();
            return;
        }
        auto bits = [](double x) {
            return std::bit_cast<std::uint64_t>(x);
        };
        std::vector<char> moved(points.size(), 0);
        for (std::size_t v = 0; v < points.size(); ++v) {
            const Point& p = points[v];
            const Point& q = pointsBefore[v];
            moved[v] = bits(p.x) != bits(q.x) || bits(p.y) != bits(q.y) || bits(p.z) != bits(q.z);
            if (moved[v])
                own[v] = clock;
        }
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const Triangle& t = triangles[i];
            const Triangle& u = trianglesBefore[i];
            if (!sameTriangle(t, u)) {
                touch(t);
                touch(u);
            } else if (moved[std::size_t(t.v[0])] || moved[std::size_t(t.v[1])] ||
                       moved[std::size_t(t.v[2])]) {
                for (const std::int32_t v : t.v)
                    at[std::size_t(v)] = clock;
            }
        }
    }

private:
    std::uint64_t clock = 1;
    std::vector<std::uint64_t> at;   // per vertex, the time of its last touch
    std::vector<std::uint64_t> own;  // per vertex, the time of its last touch not by a neighbour
};

// A sweep's memory of the changes: the time of its last complete run (0 for none).
struct SweepChanges {
    SurfaceChanges& changes;
    std::uint64_t lastRun = 0;
};

}  // namespace vrix::meshing
