// The order refinement candidates are taken in: largest priority first, ties by cell, whether the
// keys are sorted by their bits or, for few or unusual keys, by comparisons.

#include "meshing/native/rankorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vrix::meshing {
namespace {

TEST(NativeRankOrder, LargestPriorityFirstTiesByCell)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<RankedCandidate> scratch;
    std::vector<std::uint32_t> counts;
    // Many keys over a wide range with repeated priorities, in scattered cells and in ascending
    // cells (as a scan gathers them); few keys; a priority that is not positive sends all of
    // them to the comparison sort.
    for (const std::size_t size :
         {std::size_t(5000), std::size_t(4000), std::size_t(40), std::size_t(3000)}) {
        std::vector<RankedCandidate> ranking;
        for (std::size_t i = 0; i < size; ++i) {
            const double priority = i % 5 == 0 ? 4.0 : std::exp(40.0 * unit(random) - 20.0);
            // Distinct cells spread up to the largest index, or ascending in uneven steps.
            const std::int32_t cell =
                size == 4000 ? std::int32_t(i * 8 + i % 7)
                             : std::int32_t((std::uint64_t(i) * 2654435761u) % 2147483647u);
            ranking.push_back({priority, cell, std::uint32_t(i)});
        }
        if (size == 3000)
            ranking[17].priority = 0.0;
        std::vector<RankedCandidate> expected = ranking;
        std::sort(expected.begin(), expected.end(), rankedBefore);
        rankLargestFirst(ranking, scratch, counts);
        ASSERT_EQ(ranking.size(), expected.size());
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_EQ(ranking[i].priority, expected[i].priority) << size << " " << i;
            EXPECT_EQ(ranking[i].cell, expected[i].cell) << size << " " << i;
            EXPECT_EQ(ranking[i].index, expected[i].index) << size << " " << i;
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
