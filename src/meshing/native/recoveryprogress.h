#pragma once

// Whether boundary recovery still makes progress. Splits near triangles that can never be
// recovered (a surface that meets itself) add more points each pass, each pass slower than the
// last, without recovering any of them; valid surfaces have been seen to spend up to three passes
// without progress, adding a few points each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vrix::meshing {

class RecoveryProgress {
public:
    static constexpr std::int32_t kPassesWithoutProgress = 3;

    // Takes the counts that pass `pass` (0, 1, ...) left. True when recovery has stopped making
    // progress: the last pass that left fewer missing facets or fewer unmatched faces than every
    // pass before lies at least kPassesWithoutProgress passes back, and the points have grown by
    // more than a tenth since.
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
        return passesWithout_ >= kPassesWithoutProgress &&
               points - pointsAtProgress_ > pointsAtProgress_ / 10;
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
