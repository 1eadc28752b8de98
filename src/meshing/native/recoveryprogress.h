#pragma once

// Whether boundary recovery still makes progress. Splits near triangles that can never be
// recovered (a surface that meets itself) add more points each pass, each pass slower than the
// last, without recovering any of them. Valid surfaces have been seen to spend up to three passes
// without progress, adding a few points each, and a small twisted prism eight, adding four.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vrix::meshing {

class RecoveryProgress {
public:
    static constexpr std::int32_t kPassesWithoutProgress = 3;
    // Growth up to this many points costs next to nothing, whatever it is relative to the points.
    static constexpr std::size_t kSmallGrowth = 1000;

    // Takes the counts that pass `pass` (0, 1, ...) left. True when recovery has stopped making
    // progress: the last pass that left fewer missing facets or fewer unmatched faces than every
    // pass before lies at least kPassesWithoutProgress passes back, and the points have grown
    // since by more than a tenth and by more than kSmallGrowth.
    bool stalled(std::int32_t pass, std::uint64_t missing, std::uint64_t unmatched,
                 std::size_t points)
    {
        if (missing < fewestMissing_ || unmatched < fewestUnmatched_) {
            fewestMissing_ = std::min(fewestMissing_, missing);
            fewestUnmatched_ = std::min(fewestUnmatched_, unmatched);
            lastProgress_ = pass;
            pointsAtProgress_ = points;
        }
        passesWithout_ = pass - lastProgress_;
        const std::size_t growth = points - pointsAtProgress_;
        return passesWithout_ >= kPassesWithoutProgress && growth > pointsAtProgress_ / 10 &&
               growth > kSmallGrowth;
    }

    // The passes since the last that made progress.
    std::int32_t passesWithoutProgress() const { return passesWithout_; }

private:
    std::uint64_t fewestMissing_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t fewestUnmatched_ = std::numeric_limits<std::uint64_t>::max();
    std::int32_t lastProgress_ = 0;
    std::int32_t passesWithout_ = 0;
    std::size_t pointsAtProgress_ = 0;
};

}  // namespace vrix::meshing
