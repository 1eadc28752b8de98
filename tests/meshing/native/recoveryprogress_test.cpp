// When boundary recovery counts as stalled, on the counts of recorded runs: the flange at two cell
// sizes and a small twisted prism (valid, with passes that lose ground for a while) and a flange
// folded through itself.

#include "meshing/native/recoveryprogress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vrix::meshing {
namespace {

TEST(NativeRecoveryProgress, StopsOnlyWhenPassesAddPointsWithoutProgress)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> missing;  // per pass
        std::vector<std::uint64_t> unmatched;
        std::vector<std::size_t> points;
        int stalledAt;  // the first pass found stalled, -1 none
        int without;    // passes since the last progress there
    };
    const std::vector<Case> cases{
        {"flange 1.3 mm: three passes above the best, a few points each",
         {38, 8, 16, 20, 16, 4},
         {38, 8, 16, 20, 16, 4},
         {11923, 11942, 11946, 11956, 11968, 11978},
         -1,
         0},
        {"flange 3.5 mm: the same missing count over four passes",
         {243, 81, 48, 33, 24, 13, 9, 10, 8, 7, 4, 2, 2, 2, 2},
         {243, 81, 48, 33, 24, 13, 9, 10, 8, 7, 4, 2, 2, 2, 2},
         {4223, 4345, 4386, 4412, 4431, 4446, 4453, 4458, 4464, 4469, 4473, 4475, 4476, 4477, 4478},
         -1,
         3},
        {"folded flange: the missing facets stay at 23 while the points grow",
         {291, 111, 65, 48, 36, 29, 25, 25, 25, 23, 23, 23, 23, 23},
         {311, 156, 133, 146, 174, 223, 307, 421, 565, 813, 1126, 1539, 2179, 3056},
         {6410, 6561, 6630, 6684, 6741, 6810, 6890, 7001, 7159, 7362, 7635, 8029, 8589, 9370},
         12,
         3},
        // Fewer unmatched faces count as progress as much as fewer missing facets.
        {"unmatched faces falling", {0, 0, 0, 0}, {9, 8, 7, 6}, {100, 200, 400, 800}, -1, 0},
        {"twisted prism: eight passes without progress, four points each",
         {4, 4, 4, 4, 4, 4, 4, 4},
         {4, 4, 4, 4, 4, 4, 4, 4},
         {6, 8, 11, 15, 19, 23, 27, 31},
         -1,
         7},
        // Growth of exactly a tenth or of exactly the small growth does not count yet.
        {"a tenth", {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {20000, 20800, 21600, 22000, 22001}, 4, 4},
        {"small growth", {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {300, 600, 900, 1300, 1301}, 4, 4},
    };
    for (const Case& c : cases) {
        RecoveryProgress progress;
        int stalledAt = -1;
        for (std::size_t pass = 0; pass < c.missing.size() && stalledAt < 0; ++pass) {
            if (progress.stalled(std::int32_t(pass), c.missing[pass], c.unmatched[pass],
                                 c.points[pass]))
                stalledAt = int(pass);
        }
        EXPECT_EQ(stalledAt, c.stalledAt) << c.name;
        EXPECT_EQ(progress.passesWithoutProgress(), c.without) << c.name;
    }
}

}  // namespace
}  // namespace vrix::meshing
