// The quality measures of the sliver optimiser and the tests that accept or reject a change.

#include "meshing/native/sliveroptimizer.h"

#include "meshing/native/quality.h"
#include "meshing/native/sliverbounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::meshing::sliver {

// The value kept in `sines`: the exact sine, or kSineUnmeasured plus the squared estimate when
// the sine is surely at least sin 10 degrees.
double SliverOptimizer::screenedSine(const Cell& cell) const
{
    const double estimate = squaredSineEstimate(cell, quality);
    return estimate > kSurelyAbove10DegreesSquared ? kSineUnmeasured + estimate
                                                   : minDihedralSine(cell, quality);
}

// The exact sine of a cell whose kept sine is current, measured now if it was left unmeasured.
double SliverOptimizer::measuredSine(std::int32_t c)
{
    double& s = sines[std::size_t(c)];
    if (s >= kSineUnmeasured)
        s = minDihedralSine(cells[std::size_t(c)], quality);
    return s;
}

// A summary's smallest sine is read only through min(sin 10 degrees, minSine) and against
// floors below sin 10 degrees, and a sine at or above sin 10 degrees adds no penalty: such a
// cell leaves every test as it is, so its exact sine is measured only when it may be lower.
void SliverOptimizer::addSummarySine(CellSetQuality& q, const Cell& cell) const
{
    if (!sinesSurelyAbove10Degrees(cell, quality))
        addCellSine(q, minDihedralSine(cell, quality));
}

void SliverOptimizer::addCellQuality(CellSetQuality& q, const Cell& cell) const
{
    addSummarySine(q, cell);
    q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality));
}

void SliverOptimizer::addFaceCosine(CellSetQuality& q, double c) const
{
    q.minCosine = std::min(q.minCosine, c);
    if (c < cosLimit)
        ++q.facesAboveLimit;
    if (c < cosPenalty) {
        const double l = std::log(std::max(c, 1e-15) / cosPenalty);
        q.penalty += l * l;
    }
}

CellSetQuality SliverOptimizer::evaluateCellSet(std::span<const std::int32_t> list,
                                                const std::vector<FaceKey>& faces,
                                                const std::vector<FaceCells>& pairs) const
{
    CellSetQuality q = evaluateCells(list);
    addFaceQuality(q, faces, pairs);
    return q;
}

CellSetQuality SliverOptimizer::evaluateCells(std::span<const std::int32_t> list) const
{
    CellSetQuality q;
    for (std::int32_t c : list)
        addCellQuality(q, cells[std::size_t(c)]);
    return q;
}

// The faces' part of the summary; reads the cached centroids.
void SliverOptimizer::addFaceQuality(CellSetQuality& q, const std::vector<FaceKey>& faces,
                                     const std::vector<FaceCells>& pairs) const
{
    for (std::size_t i = 0; i < faces.size(); ++i)
        addFaceQuality(q, faces[i], pairs[i]);
}

void SliverOptimizer::addFaceQuality(CellSetQuality& q, const FaceKey& key,
                                     const FaceCells& pair) const
{
    const Point& first = centroid(pair.first);
    if (pair.second < 0) {
        q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, nullptr));
        return;
    }
    const Point& second = centroid(pair.second);
    q.maxSkewness = std::max(q.maxSkewness, faceSkewness(key, quality, first, &second));
    addFaceCosine(q, nonOrthogonalityCosine(key, quality, first, second));
    if (sizing)
        q.maxVolumeRatio = std::max(
            q.maxVolumeRatio, volumeRatio(qualityVolume(pair.first), qualityVolume(pair.second)));
}

// A trial position's cells, stopping at the first cell after which cellsMayPass or
// mayBeatBest fails: the cells only lower the minimum sine, raise the largest quality measure
// and add to the penalty, so the full set would fail it too. True when it may still pass.
// For the same reason a cell that fails on its own fails the set: the cell that stopped the
// previous trial of the vertex, which often stops the next one too, is tried alone first.
// A cell the vertex has not left the reach of passes and adds nothing, so it is not read.
bool SliverOptimizer::trialCellsMayPass(std::span<const std::int32_t> list, CellSetQuality& q,
                                        const CellSetQuality& o, const CellSetQuality& r)
{
    const std::size_t centre = std::size_t(star.centre);
    const double dPoints =
        geometry::magnitude(geometry::subtract(points[centre], star.fromPoint)) * (1.0 + 1e-9);
    const double dQuality =
        geometry::magnitude(geometry::subtract(quality[centre], star.fromQuality)) * (1.0 + 1e-9);
    auto settled = [&](std::size_t i) {
        return withinReach(star.reach[i], dPoints, dQuality, star.cap);
    };
    if (cellBlocker < list.size() && !settled(cellBlocker)) {
        CellSetQuality alone;
        if (!trialCellMayPass(list[cellBlocker], alone, o, r))
            return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!settled(i) && !trialCellMayPass(list[i], q, o, r)) {
            cellBlocker = i;
            return false;
        }
    return true;
}

// One cell's step of trialCellsMayPass. A cell's sine alone often decides, so its quality
// measure is computed only after that. Every cell must also keep its orientation in both point
// sets; it is tested just before the measures, so that a cell that already decides leaves the
// rest unread.
bool SliverOptimizer::trialCellMayPass(std::int32_t c, CellSetQuality& q, const CellSetQuality& o,
                                       const CellSetQuality& r) const
{
    const Cell& cell = cells[std::size_t(c)];
    // orient3d(cell, points) > 0 from the sign alone. At the quality points the volume, which
    // the quality measure's bound needs anyway, gives the sign: cellVolume's sign is exact.
    auto at = [&cell](const std::vector<Point>& list, int k) -> const Point& {
        return list[std::size_t(cell[std::size_t(k)])];
    };
    if (!(orientSign(at(points, 1), at(points, 2), at(points, 3), at(points, 0)) > 0))
        return false;
    const double volume = cellVolume(cell, quality);
    if (!(volume > 0.0))
        return false;
    // The summary passes the tests on entry: after the cells before, or empty, as no trial
    // runs once the empty summary cannot beat the best (see moveVertex). Most cells add nothing
    // to it and so leave it passing.
    const FaceNormals normals = faceNormals(cell, quality);
    const bool addsSine = !sinesSurelyAbove10Degrees(normals);
    if (addsSine) {
        addCellSine(q, minDihedralSine(normals.normal));
        if (!sinesMayPass(q, o, r) || !mayBeatBest(q, r))
            return false;
    }
    // A trial's largest quality measure is read only against max(o.maxTetQuality, 100) or
    // more, so a cell surely at or below that leaves every test as it is.
    if (!tetQualitySurelyAtMost(normals, volume, std::max(o.maxTetQuality, 100.0)))
        q.maxTetQuality = std::max(q.maxTetQuality, tetQuality(cell, quality, volume));
    else if (!addsSine)
        return true;
    return cellsMayPass(q, o, r);
}

// False when a summary measured in part (cells first, then faces) can no longer pass
// betterQuality against `r`. The count above the limit and the largest volume ratio can only
// rise, the minimum sine and cosine only fall and the penalty, a sum of squares, only grow.
// So a part with more faces above the limit than `r` fails; where `r` has none, a part with
// any fails, and so does one whose volume ratio (in grading mode) is already past the tie
// band, or in it while the angle, or the angle and the penalty, already lose.
bool SliverOptimizer::mayBeatBest(const CellSetQuality& q, const CellSetQuality& r) const
{
    if (r.facesAboveLimit > 0)
        return q.facesAboveLimit <= r.facesAboveLimit;
    if (q.facesAboveLimit > 0)
        return false;
    if (grading) {
        const double a = std::max(r.maxVolumeRatio, 8.0), b = std::max(q.maxVolumeRatio, 8.0);
        if (b > a * 1.0000000001)
            return false;
        if (a * 0.9999999999 > b)
            return true;
    }
    const bool cosines = parity == 1;
    const double x =
        cosines ? std::min(cosPenalty, q.minCosine) : std::min(kSine10Degrees, q.minSine);
    const double y =
        cosines ? std::min(cosPenalty, r.minCosine) : std::min(kSine10Degrees, r.minSine);
    if (x > y + 1e-12)
        return true;
    if (x < y - 1e-12)
        return false;
    return r.penalty - std::max(r.penalty, 1.0) * 1e-9 > q.penalty;
}

// The faces' part of a trial's summary, stopping at the first face after which one of the
// tests of acceptableChange that faces can only worsen fails (the count above the limit, the
// largest skewness and volume ratio, the smallest cosine) or mayBeatBest does. True when
// every face has been measured. As with the cells, the face that stopped the previous trial
// is tried first, on top of the cells' part alone.
bool SliverOptimizer::trialFacesMayPass(CellSetQuality& q, const CellSetQuality& o,
                                        const CellSetQuality& r)
{
    const double skewnessCap = std::max(o.maxSkewness, 3.8) * 1.0000000001;
    const double ratioCap = std::max(o.maxVolumeRatio, 8.0) * 1.0000000001;
    const double cosineFloor = std::min(cosLimit, o.minCosine) * 0.99999999;
    // The skewness is read only against the cap, so it need not be exact below it.
    auto mayPass = [&](CellSetQuality& part, std::size_t i) {
        addStarFaceQuality(part, i, skewnessCap, &star.trialCosines[i]);
        return part.facesAboveLimit <= o.facesAboveLimit && part.maxSkewness <= skewnessCap &&
               (!sizing || part.maxVolumeRatio <= ratioCap) && part.minCosine >= cosineFloor &&
               mayBeatBest(part, r);
    };
    if (faceBlocker < star.faces.size()) {
        CellSetQuality cellsAndOne = q;
        if (!mayPass(cellsAndOne, faceBlocker))
            return false;
    }
    for (std::size_t i = 0; i < star.faces.size(); ++i)
        if (!mayPass(q, i)) {
            faceBlocker = i;
            return false;
        }
    return true;
}

// False when the cells' part of a summary already decides that the whole summary fails
// acceptableChange against `o` or betterQuality against `r`: the faces only lower the
// minimum cosine, raise the counts and maxima and leave the cells' sine and quality as they
// are, so none of the tests below can turn in the candidate's favour.
bool SliverOptimizer::cellsMayPass(const CellSetQuality& n, const CellSetQuality& o,
                                   const CellSetQuality& r) const
{
    return n.maxTetQuality <= std::max(o.maxTetQuality, 950.0) * 1.0000000001 &&
           sinesMayPass(n, o, r);
}

// The tests of cellsMayPass that read only the sines.
bool SliverOptimizer::sinesMayPass(const CellSetQuality& n, const CellSetQuality& o,
                                   const CellSetQuality& r) const
{
    if (!(n.minSine >= std::min(o.minSine, kSine5Degrees) * 0.99999999))
        return false;
    if (grading || parity == 1 || r.facesAboveLimit > 0)
        return true;
    return !(std::min(kSine10Degrees, n.minSine) < std::min(kSine10Degrees, r.minSine) - 1e-12);
}

bool SliverOptimizer::acceptableChange(const CellSetQuality& n, const CellSetQuality& o) const
{
    const bool improvesFaces = o.facesAboveLimit > 0 && (n.facesAboveLimit < o.facesAboveLimit ||
                                                         n.minCosine > o.minCosine + 1e-8);
    return n.facesAboveLimit <= o.facesAboveLimit &&
           n.maxTetQuality <= std::max(o.maxTetQuality, 950.0) * 1.0000000001 &&
           n.maxSkewness <= std::max(o.maxSkewness, 3.8) * 1.0000000001 &&
           (!improvesFaces || n.maxTetQuality <= std::max(o.maxTetQuality, 100.0) * 1.0000000001) &&
           (!sizing || n.maxVolumeRatio <= std::max(o.maxVolumeRatio, 8.0) * 1.0000000001) &&
           n.minSine >= std::min(o.minSine, kSine5Degrees) * 0.99999999 &&
           n.minCosine >= std::min(cosLimit, o.minCosine) * 0.99999999;
}

bool SliverOptimizer::betterQuality(const CellSetQuality& n, const CellSetQuality& r) const
{
    if (n.facesAboveLimit != r.facesAboveLimit)
        return n.facesAboveLimit < r.facesAboveLimit;
    if (grading) {
        const double a = std::max(r.maxVolumeRatio, 8.0), b = std::max(n.maxVolumeRatio, 8.0);
        if (a * 0.9999999999 > b)
            return true;
        if (b > a * 1.0000000001)
            return false;
    }
    double x, y;
    if (parity == 1 || r.facesAboveLimit > 0) {
        x = std::min(cosPenalty, n.minCosine);
        y = std::min(cosPenalty, r.minCosine);
    } else {
        x = std::min(kSine10Degrees, n.minSine);
        y = std::min(kSine10Degrees, r.minSine);
    }
    if (x > y + 1e-12)
        return true;
    if (x < y - 1e-12)
        return false;
    return r.penalty - std::max(r.penalty, 1.0) * 1e-9 > n.penalty;
}

// Reads and fills the cached sine and face cosines: a kept sine at or above kSineUnmeasured
// says the cell is surely at or above sin 10 degrees, an exact one is compared as it is.
bool SliverOptimizer::isBadCell(std::int32_t c)
{
    if (currentSine(c) < kSine10Degrees)
        return true;
    for (int k = 0; k < 4; ++k) {
        const FaceCells pair = pairAt(c, k);
        if (pair.second < 0)
            continue;
        if (sharedFaceCosine(c, k) < cosPenalty || (grading && steepPair(pair)))
            return true;
    }
    return false;
}

// The grading test of a shared face: its cells' volumes differ by more than eight times.
bool SliverOptimizer::steepPair(const FaceCells& pair) const
{
    return steepVolumes(qualityVolume(pair.first), qualityVolume(pair.second));
}

// Also marks the cached measures the change reaches: the cell's own sine, the face
// records of the cell and its neighbours and the cosines of the cell's faces.
void SliverOptimizer::forgetVerdicts(std::int32_t c)
{
    verdicts[std::size_t(c)] = kUnknown;
    stale[std::size_t(c)] = kSineStale | kFacesStale;
    const Cell& cell = cells[std::size_t(c)];
    if (cell[0] < 0)
        return;
    for (int k = 0; k < 4; ++k) {
        const std::int32_t d = adjacent[4 * std::size_t(c) + std::size_t(k)];
        if (d >= 0) {
            verdicts[std::size_t(d)] = kUnknown;
            stale[std::size_t(d)] |= kFacesStale;
            cosines[cosineSlot(c, k)] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

double SliverOptimizer::maxLogVolumeRatio(const std::vector<FaceCells>& pairs) const
{
    double largest = 1.0;
    for (const FaceCells& pair : pairs) {
        if (pair.second < 0)
            continue;
        largest =
            std::max(largest, volumeRatio(qualityVolume(pair.first), qualityVolume(pair.second)));
    }
    return std::log(largest);
}

}  // namespace vrix::meshing::sliver
