// The vertex phase of the sliver optimiser: a bad cell's vertex tries a few directions and step
// lengths and keeps the best position that passes the acceptance tests.

#include "meshing/native/sliveroptimizer.h"

#include "meshing/native/quality.h"
#include "meshing/native/sliverbounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::meshing::sliver {

// The sizing function at a vertex, evaluated when first asked for (most vertices never
// are) and kept while the vertex stays; 0 in the list stands for not yet known.
double SliverOptimizer::spacingAt(std::int32_t v)
{
    double& s = spacing[std::size_t(v)];
    if (s == 0.0) {
        s = sizing(points[std::size_t(v)]);
        if (!std::isfinite(s) || !(s > 0.0))
            throw std::runtime_error("Invalid native local mesh spacing.");
    }
    return s;
}

// One stage of fetching ahead what a move of v reads, the stages issued for a vertex some moves
// apart so that each finds the tables it reads through already at hand: stage 2 the vertex's cell
// list, stage 1 its cells' verdicts and the records the others are found through, stage 0 the
// rest of its cells' records, the records of the cells across its outer faces and the positions
// of its neighbours. A vertex whose cells are all known good will not be moved (see moveVertex),
// and stage 0 leaves it. Changes nothing.
void SliverOptimizer::prefetchStar(std::int32_t v, std::size_t stage) const
{
    const std::span<const std::int32_t> around = vertexCells[std::size_t(v)];
    auto ask = [](const void* p) {
        __builtin_prefetch(p, 0, 2);
    };
    if (stage >= 2) {
        ask(around.data());
        return;
    }
    if (stage == 1) {
        for (const std::int32_t c : around) {
            ask(&verdicts[std::size_t(c)]);
            ask(&cells[std::size_t(c)]);
            ask(&adjacent[4 * std::size_t(c)]);
        }
        return;
    }
    if (std::all_of(around.begin(), around.end(),
                    [&](std::int32_t c) { return verdicts[std::size_t(c)] == kGood; }))
        return;
    for (const std::int32_t c : around) {
        const std::size_t i = std::size_t(c);
        ask(&centroids[i]);
        ask(&cosines[4 * i]);
        ask(&sines[i]);
        ask(&stale[i]);
        ask(&firstOnFace[i]);
        const Cell& cell = cells[i];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t u = cell[k];
            if (u != v) {
                ask(&quality[std::size_t(u)]);
                ask(&points[std::size_t(u)]);
                continue;
            }
            // The face off the vertex: the cell across it lies outside the star.
            const std::int32_t d = adjacent[4 * i + k];
            if (d < 0)
                continue;
            ask(&centroids[std::size_t(d)]);
            ask(&adjacent[4 * std::size_t(d)]);
            ask(&cosines[4 * std::size_t(d)]);
            ask(&verdicts[std::size_t(d)]);
            ask(&stale[std::size_t(d)]);
        }
    }
}

void SliverOptimizer::refreshCentroids(std::span<const std::int32_t> list)
{
    for (std::int32_t c : list)
        centroids[std::size_t(c)] = cellCentroid(cells[std::size_t(c)], quality);
}

void SliverOptimizer::gatherStar(std::int32_t v)
{
    const std::span<const std::int32_t> around = vertexCells[std::size_t(v)];
    facesOf(around, star.faces, star.pairs, v);
    star.frames.resize(star.faces.size());
    star.moving.resize(star.faces.size());
    for (std::size_t i = 0; i < star.faces.size(); ++i) {
        const FaceKey& key = star.faces[i];
        star.frames[i] = faceFrame(key, quality);
        star.moving[i] = key[0] == v || key[1] == v || key[2] == v;
        // The trials read the centroids of the faces' cells as they are kept.
        centroid(star.pairs[i].first);
        if (star.pairs[i].second >= 0)
            centroid(star.pairs[i].second);
    }
    // Each neighbour is entered once, by a mark cleared again after, so that only the distinct
    // ones (about a fifth of the cells' vertices) are sorted.
    if (neighbourMarks.size() < points.size())
        neighbourMarks.resize(points.size(), 0);
    star.neighbours.clear();
    for (const std::int32_t c : around)
        for (std::int32_t u : cells[std::size_t(c)])
            if (u != v && !neighbourMarks[std::size_t(u)]) {
                neighbourMarks[std::size_t(u)] = 1;
                star.neighbours.push_back(u);
            }
    for (const std::int32_t u : star.neighbours)
        neighbourMarks[std::size_t(u)] = 0;
    std::sort(star.neighbours.begin(), star.neighbours.end());
    if (!sizing)
        return;
    star.order.clear();
    for (std::size_t i = 0; i < around.size(); ++i)
        star.order.emplace_back(around[i], std::int32_t(i));
    std::sort(star.order.begin(), star.order.end());
    star.volumes.assign(around.size(), 0.0);
    star.slots.resize(star.faces.size());
    auto slotOf = [&](std::int32_t c) {
        const auto it = std::lower_bound(star.order.begin(), star.order.end(),
                                         std::pair<std::int32_t, std::int32_t>(c, -1));
        if (it != star.order.end() && it->first == c)
            return it->second;
        star.volumes.push_back(qualityVolume(c));
        return std::int32_t(star.volumes.size() - 1);
    };
    for (std::size_t i = 0; i < star.faces.size(); ++i) {
        const FaceCells& pair = star.pairs[i];
        if (pair.second >= 0)
            star.slots[i] = {slotOf(pair.first), slotOf(pair.second)};
    }
    refreshStarVolumes(around);
}

// The volumes of the star's own cells at the vertex's present position.
void SliverOptimizer::refreshStarVolumes(std::span<const std::int32_t> around)
{
    if (sizing)
        for (std::size_t i = 0; i < around.size(); ++i)
            star.volumes[i] = qualityVolume(around[i]);
}

// The summary of the star at the start position, as evaluateCellSet gives it, in two parts:
// first the sines and the faces' cosines and volume ratios, all that mayBeatBest reads, then
// (completeStart) the largest quality measure and skewness, which only the trials read, with
// the reach of each cell from the start (sliverreach.h), from the same normals and volume. The
// largest quality measure is read only as max(maxTetQuality, 100) or more and so leaves out
// the cells surely at or below 100. Keeps the sines and cosines for the choice of the worst
// cell and face. A cell's sine comes from the cached list unless a change has reached it since,
// and is cached when measured here.
CellSetQuality SliverOptimizer::evaluateStart(std::span<const std::int32_t> around)
{
    CellSetQuality q;
    star.sines.clear();
    for (std::int32_t c : around) {
        star.sines.push_back(currentSine(c));
        addCellSine(q, star.sines.back());
    }
    // A shared face's cosine comes from the kept list unless a change has reached it since; it
    // is kept when measured here, as sharedFaceCosine keeps it. The star keeps each face's slot
    // in that list for the cosines a move leaves there (see moveVertex).
    star.cosines.assign(star.faces.size(), 1.0);
    star.cosineSlots.resize(star.faces.size());
    for (std::size_t i = 0; i < star.faces.size(); ++i) {
        const FaceCells& pair = star.pairs[i];
        if (pair.second < 0)
            continue;
        const std::size_t slot = cosineSlot(pair.first, faceSlot(pair.first, star.faces[i]));
        star.cosineSlots[i] = slot;
        double& kept = cosines[slot];
        if (std::isnan(kept))
            kept = frameCosine(star.frames[i], centroids[std::size_t(pair.first)],
                               centroids[std::size_t(pair.second)]);
        star.cosines[i] = kept;
        addStarFaceMeasure(q, i, kept);
    }
    return q;
}

void SliverOptimizer::completeStart(CellSetQuality& q, std::int32_t v,
                                    std::span<const std::int32_t> around)
{
    star.reach.resize(around.size());
    for (std::size_t i = 0; i < around.size(); ++i) {
        const Cell& cell = cells[std::size_t(around[i])];
        const double volume = cellVolume(cell, quality);
        const FaceNormals normals = faceNormals(cell, quality);
        if (!tetQualitySurelyAtMost(normals, volume, 100.0))
            q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality, volume));
        int slot = 0;
        while (cell[std::size_t(slot)] != v)
            ++slot;
        star.reach[i] = cellReach(cell, slot, points, quality, normals, volume);
    }
    // The trials read a cell's quality measure against this cap (see trialCellMayPass).
    star.centre = v;
    star.fromPoint = points[std::size_t(v)];
    star.fromQuality = quality[std::size_t(v)];
    star.cap = std::max(q.maxTetQuality, 100.0);
    for (CellReach& r : star.reach)
        capReach(r, star.cap);
    // A summary's largest skewness is read only as max(maxSkewness, 3.8) (see
    // acceptableChange): a face surely at or below 3.8 leaves it as it is.
    for (std::size_t i = 0; i < star.faces.size(); ++i)
        addStarFaceSkewness(q, i, star.frames[i], 3.8);
}

// addFaceQuality for face i of the star at the vertex's present position, with the volumes from
// the star's list. The skewness is exact where it exceeds the floor.
void SliverOptimizer::addStarFaceQuality(CellSetQuality& q, std::size_t i, double skewnessFloor,
                                         double* cosine) const
{
    if (!star.moving[i]) {
        addStarFaceSkewness(q, i, star.frames[i], skewnessFloor);
        addStarFaceCosine(q, i, star.frames[i], cosine);
        return;
    }
    const FaceFrame frame = faceFrame(star.faces[i], quality);
    addStarFaceSkewness(q, i, frame, skewnessFloor);
    addStarFaceCosine(q, i, frame, cosine);
}

void SliverOptimizer::addStarFaceSkewness(CellSetQuality& q, std::size_t i,
                                          const FaceFrame& frame, double floor) const
{
    const FaceCells& pair = star.pairs[i];
    const Point& first = centroids[std::size_t(pair.first)];
    q.maxSkewness = std::max(
        q.maxSkewness,
        frameFaceSkewness(frame, first,
                          pair.second < 0 ? nullptr : &centroids[std::size_t(pair.second)], floor));
}

// The cosine of a shared face, which also goes to `cosine` when given, and its volume ratio.
void SliverOptimizer::addStarFaceCosine(CellSetQuality& q, std::size_t i, const FaceFrame& frame,
                                        double* cosine) const
{
    const FaceCells& pair = star.pairs[i];
    if (pair.second < 0)
        return;
    const Point& first = centroids[std::size_t(pair.first)];
    const Point& second = centroids[std::size_t(pair.second)];
    const double c = frameCosine(frame, first, second);
    if (cosine)
        *cosine = c;
    addStarFaceMeasure(q, i, c);
}

// A shared face's cosine `c` and its volume ratio.
void SliverOptimizer::addStarFaceMeasure(CellSetQuality& q, std::size_t i, double c) const
{
    addFaceCosine(q, c);
    if (sizing) {
        const auto& slot = star.slots[i];
        q.maxVolumeRatio =
            std::max(q.maxVolumeRatio, volumeRatio(star.volumes[std::size_t(slot[0])],
                                                   star.volumes[std::size_t(slot[1])]));
    }
}

// The first of the star's cells with the smallest sine. A cell left unmeasured lies at or above
// sin 10 degrees, so it cannot be the first smallest while a measured cell lies below. When
// none does, the unmeasured cells whose squared estimate ties the smallest squared sine or
// estimate of the star, with a margin far above the estimate's error, are measured; the others
// lie clearly above the smallest.
std::int32_t SliverOptimizer::worstStarCell(std::span<const std::int32_t> around)
{
    if (std::none_of(star.sines.begin(), star.sines.end(),
                     [](double s) { return s < kSine10Degrees; })) {
        double lowest = kInfinity;
        for (const double s : star.sines)
            lowest = std::min(lowest, s >= kSineUnmeasured ? s - kSineUnmeasured : s * s);
        for (std::size_t i = 0; i < around.size(); ++i)
            if (star.sines[i] >= kSineUnmeasured &&
                star.sines[i] - kSineUnmeasured <= lowest * (1.0 + 1e-9))
                star.sines[i] = measuredSine(around[i]);
    }
    std::int32_t worstCell = around.front();
    double worstSine = kInfinity;
    for (std::size_t i = 0; i < around.size(); ++i)
        if (star.sines[i] < worstSine) {
            worstSine = star.sines[i];
            worstCell = around[i];
        }
    return worstCell;
}

void SliverOptimizer::moveVertex(std::int32_t v)
{
    // Moving the vertex changes no connectivity: its cells and their faces stay put.
    const std::span<const std::int32_t> around = vertexCells[std::size_t(v)];
    const std::vector<FaceKey>& faces = star.faces;
    const std::vector<FaceCells>& pairs = star.pairs;
    // The marks of a pass are set before its moves, and a move often mends every bad cell of the
    // vertices marked with it. With no bad cell around the vertex, the start has no sine below
    // sin 10 degrees, no face cosine below the penalty level (nor the limit) and, in grading
    // mode, no volume ratio past 8.0000000008: its penalty is 0 and the empty summary ties it,
    // so no trial can beat it (see the test on the empty summary below).
    // A verdict already known settles it before any is measured.
    if (std::none_of(around.begin(), around.end(),
                     [&](std::int32_t c) { return verdicts[std::size_t(c)] == kBad; }) &&
        std::none_of(around.begin(), around.end(), [&](std::int32_t c) { return badCell(c); }))
        return;
    gatherStar(v);
    cellBlocker = faceBlocker = std::size_t(-1);
    const std::vector<std::int32_t>& neighbours = star.neighbours;

    const Point p = points[std::size_t(v)];
    CellSetQuality start = evaluateStart(around);
    Point bestPosition = p;
    double bestSpacing = sizing ? spacingAt(v) : 0.0;

    const std::int32_t worstCell = worstStarCell(around);
    Point mean{0, 0, 0};
    double distance = 0;
    for (std::int32_t u : neighbours) {
        mean = geometry::add(mean, points[std::size_t(u)]);
        distance += geometry::magnitude(geometry::subtract(points[std::size_t(u)], p));
    }
    mean = geometry::scale(mean, 1.0 / double(neighbours.size()));
    const double step = 0.2 * (distance / double(neighbours.size()));
    if (!(step > 0.0))
        return;
    double maxRatio0 = 2.0;
    if (sizing)
        for (std::int32_t u : neighbours)
            maxRatio0 = std::max(maxRatio0, edgeSpacingRatio(p, points[std::size_t(u)],
                                                             spacingAt(v), spacingAt(u), sizing));
    // A trial is kept only when it is better than the best so far, which starts as the start
    // itself, and betterQuality implies mayBeatBest. Every trial's summary adds cells and faces
    // to an empty one, and mayBeatBest only fails more as a summary grows: when even the empty
    // summary cannot beat the start, no trial can, and the vertex stays where it is.
    if (!mayBeatBest(CellSetQuality{}, start))
        return;
    completeStart(start, v, around);
    CellSetQuality best = start;
    star.trialCosines.resize(faces.size());
    star.bestCosines.resize(faces.size());

    const double h = 1e-4 * step;
    // Central differences of f around p, one component per axis; p is restored after.
    auto gradient = [&](const auto& f) {
        double g[3];
        for (int i = 0; i < 3; ++i) {
            Point plus = p, minus = p;
            (&plus.x)[i] += h;
            (&minus.x)[i] -= h;
            setVertexPosition(v, plus);
            const double fp = f();
            setVertexPosition(v, minus);
            const double fm = f();
            g[i] = fp - fm;
        }
        setVertexPosition(v, p);
        return Point{g[0], g[1], g[2]};
    };
    std::vector<Point>& candidates = star.candidates;
    candidates.assign(1, geometry::subtract(mean, p));
    const Point ascent =
        gradient([&] { return minDihedralSine(cells[std::size_t(worstCell)], quality); });
    if (geometry::magnitude(ascent) > 0.0)
        candidates.push_back(scaledTo(ascent, step));
    if (grading && start.maxVolumeRatio > 8.0) {
        const Point descent =
            geometry::scale(gradient([&] { return maxLogVolumeRatio(pairs); }), -1.0);
        const double length = geometry::magnitude(descent);
        if (length > 0.0 && std::isfinite(length))
            candidates.push_back(scaledTo(descent, step));
    }
    {
        std::size_t worstFace = faces.size();
        double worstCosine = kInfinity;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (pairs[i].second < 0)
                continue;
            const double c = star.cosines[i];
            if (c < worstCosine) {
                worstCosine = c;
                worstFace = i;
            }
        }
        if (worstFace < faces.size() && worstCosine < cosPenalty) {
            const FaceCells pair = pairs[worstFace];
            const FaceKey key = faces[worstFace];
            const Point faceAscent = gradient([&] {
                const Point a = cellCentroid(cells[std::size_t(pair.first)], quality);
                const Point b = cellCentroid(cells[std::size_t(pair.second)], quality);
                return nonOrthogonalityCosine(key, quality, a, b);
            });
            if (geometry::magnitude(faceAscent) > 0.0)
                candidates.push_back(scaledTo(faceAscent, step));
        }
    }
    for (const Point axis : {Point{step, 0, 0}, Point{-step, 0, 0}, Point{0, step, 0},
                             Point{0, -step, 0}, Point{0, 0, step}, Point{0, 0, -step}})
        candidates.push_back(axis);

    std::vector<double>& saved = star.saved;
    saved.clear();
    for (std::int32_t c : around)
        saved.push_back(cellVolume(cells[std::size_t(c)], points));
    std::vector<double>& factors = star.factors;
    factors.assign({1.0, 0.5, 0.25, 0.125, 0.03125});
    if (grading && start.maxVolumeRatio > 8.0)
        for (double f = 1.0 / 64; f >= 1.0 / 65536; f /= 4)
            factors.push_back(f);

    const bool onBoundary = boundary[std::size_t(v)] != 0;
    // Set when no later trial can beat the best, for the reason given above.
    bool settled = false;
    const std::span<const Point> keptOff = directionsOf(v);
    for (Point d : candidates) {
        if (settled)
            break;
        removeAlong(d, keptOff);
        const double length = geometry::magnitude(d);
        if (length == 0.0)
            continue;
        if (length > step)
            d = scaledTo(d, step);
        setVertexPosition(v, geometry::add(p, d));
        // A cell the full step leaves within its reach keeps more than half its volume.
        const double moved = geometry::magnitude(geometry::subtract(points[std::size_t(v)], p));
        double t = 1.0;
        for (std::size_t i = 0; i < around.size(); ++i) {
            if (moved * (1.0 + 1e-9) < star.reach[i].points)
                continue;
            const double now = cellVolume(cells[std::size_t(around[i])], points);
            if (now < 0.02 * saved[i])
                t = std::min(t, 0.9 * (saved[i] - 0.02 * saved[i]) / (saved[i] - now));
        }
        if (!(t > 1e-12))
            continue;
        for (double f : factors) {
            if (settled)
                break;
            const Point trial = geometry::add(p, geometry::scale(d, t * f));
            setVertexPosition(v, trial);
            CellSetQuality n;
            if (!trialCellsMayPass(around, n, start, best))
                continue;
            refreshCentroids(around);
            refreshStarVolumes(around);
            if (!trialFacesMayPass(n, start, best) || !acceptableChange(n, start) ||
                !betterQuality(n, best))
                continue;
            double s = 0.0;
            if (sizing) {
                s = sizing(trial);
                bool tooLong = false;
                for (std::int32_t u : neighbours)
                    if (edgeSpacingRatio(trial, points[std::size_t(u)], s, spacingAt(u), sizing) >
                        maxRatio0 * 1.0000000001) {
                        tooLong = true;
                        break;
                    }
                if (tooLong)
                    continue;
            }
            if (onBoundary && !boundaryFacesKept(faces, pairs))
                continue;
            best = n;
            // The trial measured every face (trialFacesMayPass passed them all).
            star.bestCosines.swap(star.trialCosines);
            bestPosition = trial;
            bestSpacing = s;
            settled = !mayBeatBest(CellSetQuality{}, best);
        }
    }
    setVertexPosition(v, bestPosition);
    if (sizing)
        spacing[std::size_t(v)] = bestSpacing;
    refreshCentroids(around);
    if (bestPosition.x != p.x || bestPosition.y != p.y || bestPosition.z != p.z) {
        // The kept trial read every cell of the star, and every face of those cells, where the
        // vertex now stands: a cell it left unread surely has every sine at or above sin 10
        // degrees, and it measured each face's cosine and volume ratio as isBadCell does. With
        // none of the faces bad, every cell across the star's outer faces that was good before
        // stays good: of what its verdict reads only the faces it shares with the star have
        // changed. With none of the cells bad either, every cell of the star is good. The others
        // are judged again when asked for.
        const bool facesGood =
            best.minCosine >= cosPenalty && !(grading && best.maxVolumeRatio > 8.0000000008);
        const bool starGood = facesGood && best.minSine >= kSine10Degrees;
        std::vector<std::int32_t>& goodOutside = star.goodOutside;
        goodOutside.clear();
        if (facesGood)
            for (std::size_t i = 0; i < faces.size(); ++i) {
                const FaceCells& pair = pairs[i];
                if (star.moving[i] || pair.second < 0)
                    continue;
                const std::int32_t outside =
                    holds(cells[std::size_t(pair.first)], v) ? pair.second : pair.first;
                if (verdicts[std::size_t(outside)] == kGood)
                    goodOutside.push_back(outside);
            }
        for (const std::int32_t c : around)
            forgetVerdicts(c);
        // forgetVerdicts dropped the cosine of every face of the star; the kept trial measured
        // each shared one where the vertex now stands, from the same frame and centroids that
        // sharedFaceCosine would form, so the values go back in place of a second measure.
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (pairs[i].second >= 0)
                cosines[star.cosineSlots[i]] = star.bestCosines[i];
        if (starGood)
            for (const std::int32_t c : around)
                verdicts[std::size_t(c)] = kGood;
        for (const std::int32_t c : goodOutside)
            verdicts[std::size_t(c)] = kGood;
        ++moves;
        facesAbove += best.facesAboveLimit - start.facesAboveLimit;
    }
}

bool SliverOptimizer::boundaryFacesKept(const std::vector<FaceKey>& faces,
                                        const std::vector<FaceCells>& pairs) const
{
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const FaceKey& key = faces[i];
        const FaceCells& pair = pairs[i];
        if (pair.second >= 0)
            continue;
        const Cell& cell = cells[std::size_t(pair.first)];
        for (int k = 0; k < 4; ++k) {
            const auto f = tetFace(cell, k);
            if (sameKey(sortedKey(f), key)) {
                if (!facePredicate(f))
                    return false;
                break;
            }
        }
    }
    return true;
}

}  // namespace vrix::meshing::sliver
