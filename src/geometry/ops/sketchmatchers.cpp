/*
 * Compares planar surfaces through their boundary loops, where loop 0 is the outer outline and
 * later loops are holes. The tests first turn away surfaces without loops or in different planes.
 * They then either match loops by sampling in both directions, or check that points of b's outer
 * loop fall on or inside a. Points on a boundary are accepted by a separate on-curve test, because
 * the even-odd inside test can go either way there.
 */
#include "geometry/ops/sketchmatchers.h"

#include "geometry/ops/sketchpredicates.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

bool onLoop(Point3 p, const BoundaryLoop& loop)
{
    double t = 0.0;
    return std::any_of(loop.begin(), loop.end(), [&](const BoundaryEdge& entry) {
        return curveParameter(entry.curve, p, t, 2e-7);
    });
}

// On an edge of any loop of a, or inside a.
bool acceptedBy(const Surface& a, Point3 p)
{
    return std::any_of(a.loops.begin(), a.loops.end(),
                       [&p](const BoundaryLoop& loop) { return onLoop(p, loop); }) ||
           regionContainsPoint(a, p);
}

}  // namespace

bool sameLoops(const Surface& a, const Surface& b)
{
    if (a.loops.size() != b.loops.size() || a.loops.empty() || !coplanarSurfaces(a, b) ||
        !loopsCoincide(a.loops[0], b.loops[0], 2e-7))
        return false;
    // Each hole of a takes the first free hole of b that coincides with it. The loop counts are
    // equal, so once every hole of a has a partner, none of b is left over.
    std::vector<bool> matched(b.loops.size(), false);
    matched[0] = true;
    for (std::size_t i = 1; i < a.loops.size(); ++i) {
        bool found = false;
        for (std::size_t j = 1; j < b.loops.size() && !found; ++j) {
            if (matched[j] || !loopLiesOn(2e-7, a.loops[i], b.loops[j]) ||
                !loopLiesOn(2e-7, b.loops[j], a.loops[i]))
                continue;
            matched[j] = true;
            found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

bool regionMatchesSurface(const Surface& a, const Surface& b, double tolerance)
{
    // NaN is replaced before std::max sees it, and smaller or negative tolerances are raised: 1e-9
    // becomes 2e-7, while 1e-5 stays.
    const double tau = std::isnan(tolerance) ? 2e-7 : std::max(tolerance, 2e-7);
    return !a.loops.empty() && !b.loops.empty() && coplanarSurfaces(a, b) &&
           loopsCoincide(a.loops[0], b.loops[0], tau);
}

bool edgesLieOn(const Surface& a, const Surface& b)
{
    // Without an outer loop on either side there is no outline to test.
    if (a.loops.empty() || b.loops.empty() || !coplanarSurfaces(a, b))
        return false;
    for (const BoundaryEdge& entry : b.loops[0])
        for (double t : {0.0, 0.125, 0.25, 0.5, 0.75, 0.875, 1.0}) {
            const Point3 p = entry.curve.valueAt(t);
            if (!onLoop(p, a.loops[0]) && !regionContainsPoint(a, p))
                return false;
        }
    return true;
}

bool regionCoversSurface(const Surface& a, const Surface& b)
{
    if (a.loops.empty() || b.loops.empty() || !coplanarSurfaces(a, b))
        return false;
    const Point3 n = normal(a);
    std::vector<double> cuts, scratch;
    for (const BoundaryEdge& entry : b.loops[0]) {
        const Edge& e = entry.curve;
        // The curve is cut at its ends and wherever it meets an edge of a, so one midpoint can
        // stand for each stretch between cuts. Contacts at 0.3 and 0.7 give the cuts 0, 0.3, 0.7,
        // 1 and the midpoints 0.15, 0.5, 0.85.
        cuts.assign({0.0, 1.0});
        for (const BoundaryLoop& loop : a.loops)
            for (const BoundaryEdge& other : loop)
                planarEdgeContacts(e, other.curve, n, cuts, scratch);
        std::sort(cuts.begin(), cuts.end());
        for (double c : cuts)
            if (!acceptedBy(a, e.valueAt(c)))
                return false;
        // Contacts are not deduplicated, so neighbouring cuts can be practically equal; such a gap
        // needs no midpoint, as its ends were tested above.
        for (std::size_t k = 1; k < cuts.size(); ++k)
            if (cuts[k] - cuts[k - 1] > 1e-10 &&
                !acceptedBy(a, e.valueAt(0.5 * (cuts[k - 1] + cuts[k]))))
                return false;
    }
    return true;
}

}  // namespace vrix::geometry
