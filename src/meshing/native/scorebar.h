#pragma once

// How the quality optimiser scores the neighbourhood of a vertex: the measures of its faces and
// cells summed into a QualityScore, and the bar a trial position's score must beat.

#include "meshing/native/optimize.h"

#include <algorithm>
#include <cstdint>

namespace vrix::meshing::scoring {

// 1 - cos of 65, 70 and 80 degrees: non-orthogonality on the scale of frameNonOrthogonality.
inline constexpr double kDefect65 = 0.5773817383;
inline constexpr double kDefect70 = 0.6579798567;
inline constexpr double kDefect80 = 0.8263518223330696;

inline double square(double x)
{
    return x * x;
}

// Adds a face's or a cell's measures to a score. Every field of a score only grows as
// measures are added (maxima, counts, sums of squares, all finite for finite points), and
// betterScore's verdict is monotone in each field: once a partial score fails to beat a
// bound, the whole one does too.
inline void addDefect(QualityScore& s, double defect)
{
    if (defect > kDefect80)
        ++s.nonOrthogonalFaces;
    s.maxDefect = std::max(s.maxDefect, defect);
    s.defectExcess += square(std::max(defect - 0.2, 0.0));
}

inline void addSkew(QualityScore& s, double skew)
{
    if (skew > 3.8)
        ++s.skewedFaces;
    s.maxSkewness = std::max(s.maxSkewness, skew);
    s.skewExcess += square(std::max(skew - 2, 0.0));
}

inline void addFace(QualityScore& s, double skew, double defect)
{
    addSkew(s, skew);
    addDefect(s, defect);
}

inline void addCell(QualityScore& s, double quality)
{
    const double ratio = quality / 950;
    if (ratio > 1)
        ++s.badCells;
    s.maxCellRatio = std::max(s.maxCellRatio, ratio);
    s.cellExcess += square(std::max(ratio - 0.5, 0.0));
}

// A score to beat, with the thresholds betterScore compares a candidate with taken once.
class ScoreBar {
public:
    explicit ScoreBar(const QualityScore& b)
        : worstBelow(worst(b) - kTol)
        , worstAbove(worst(b) + kTol)
        , bad(b.badCells + b.skewedFaces)
        , nonOrthogonal(b.nonOrthogonalFaces)
        , defectBelow(std::max(b.maxDefect, kDefect70) - kTol)
        , defectAbove(std::max(b.maxDefect, kDefect70) + kTol)
        , excessBelow(b.defectExcess - kTol)
        , excessAbove(b.defectExcess + kTol)
        , restBelow(b.cellExcess + b.skewExcess - kTol)
        , defectsMayLose(!(1.0 < worstBelow) && bad == 0)
    {
    }

    // Compared field group by field group, worst first.
    bool beatenBy(const QualityScore& c) const
    {
        const double wc = worst(c);
        if (wc < worstBelow)
            return true;
        if (wc > worstAbove)
            return false;
        const std::int32_t badC = c.badCells + c.skewedFaces;
        if (badC != bad)
            return badC < bad;
        if (c.nonOrthogonalFaces != nonOrthogonal)
            return c.nonOrthogonalFaces < nonOrthogonal;
        const double mc = std::max(c.maxDefect, kDefect70);
        if (defectBelow > mc)
            return true;
        if (mc > defectAbove)
            return false;
        if (c.defectExcess < excessBelow)
            return true;
        if (c.defectExcess > excessAbove)
            return false;
        return restBelow > c.skewExcess + c.cellExcess;
    }

    // Whether a score that may still grow can no longer beat this one, for a partial score
    // whose counts and maxima are exact for the faces and cells taken so far but whose sums
    // added them in another order than the full score will. Such a sum differs from the same
    // terms added in the full score's order by far less than kShrink takes off (a few hundred
    // terms, each rounding at most one part in 2^53), so the shrunk sum is a floor of the full
    // score's.
    bool surelyLoses(const QualityScore& c) const
    {
        const double wc = worst(c);
        if (wc > worstAbove)
            return true;
        if (wc < worstBelow)
            return false;
        const std::int32_t badC = c.badCells + c.skewedFaces;
        if (badC != bad)
            return badC > bad;
        return surelyLosesOnDefects(c);
    }

    // The checks of surelyLoses after the worst measure and the bad count, and so surelyLoses
    // for a score of faces' non-orthogonality alone (its worst is 1, it counts no bad cell or
    // skewed face), whose first checks are settled with the bar: where they decide, such a score
    // never surely loses, and a caller need not ask.
    bool defectsCanLose() const { return defectsMayLose; }
    bool surelyLosesOnDefects(const QualityScore& c) const
    {
        constexpr double kShrink = 1 - 1e-10;
        if (c.nonOrthogonalFaces != nonOrthogonal)
            return c.nonOrthogonalFaces > nonOrthogonal;
        const double mc = std::max(c.maxDefect, kDefect70);
        if (mc > defectAbove)
            return true;
        if (defectBelow > mc)
            return false;
        const double excess = c.defectExcess * kShrink;
        if (excess > excessAbove)
            return true;
        if (excess < excessBelow)
            return false;
        return (c.skewExcess + c.cellExcess) * kShrink >= restBelow;
    }

private:
    static constexpr double kTol = 1e-7;

    static double worst(const QualityScore& s)
    {
        return std::max({1.0, s.maxCellRatio, s.maxSkewness / 3.8});
    }

    double worstBelow, worstAbove;
    std::int32_t bad, nonOrthogonal;
    double defectBelow, defectAbove;
    double excessBelow, excessAbove;
    double restBelow;
    bool defectsMayLose;
};

}  // namespace vrix::meshing::scoring
