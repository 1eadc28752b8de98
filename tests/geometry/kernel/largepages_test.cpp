#include "geometry/kernel/largepages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

using namespace vrix::geometry;

TEST(LargeList, BigListsLiveInAlignedBlocksAndKeepTheirContentsAsTheyGrow)
{
    // Growing by push_back crosses the 1 MiB line: the elements move into a mapped block, which
    // starts on a 2 MiB boundary, and survive every move.
    LargeList<std::uint64_t> list;
    for (std::uint64_t i = 0; i < 600000; ++i)
        list.push_back(i);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % (std::uintptr_t(2) << 20), 0u);
    EXPECT_EQ(std::accumulate(list.begin(), list.end(), std::uint64_t(0)),
              std::uint64_t(600000) * 599999 / 2);
    // Small lists stay on the heap; copies and shrinking back work across the two.
    LargeList<std::uint64_t> small(10, 7);
    small = list;
    EXPECT_EQ(small.size(), list.size());
    list.resize(5);
    list.shrink_to_fit();
    EXPECT_EQ(list.back(), 4u);
    EXPECT_EQ(small[599999], 599999u);
}

TEST(LargeList, ABlockGivenBackIsHandedOutAgain)
{
    // The next operation's lists reuse the memory of the last one's instead of mapping (and
    // faulting in) fresh pages; a smaller list is cut from a kept block. The sizes are larger
    // than any other test keeps, so the kept block that fits best is the one given back here.
    constexpr std::size_t kMiB = (std::size_t(1) << 20) / sizeof(double);
    const void* first = nullptr;
    {
        LargeList<double> list(17 * kMiB, 1.0);
        first = list.data();
    }
    LargeList<double> again(17 * kMiB, 2.0);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.back(), 2.0);
    {
        LargeList<double> big(41 * kMiB, 3.0);
        first = big.data();
    }
    LargeList<double> part(10 * kMiB, 4.0);
    EXPECT_EQ(part.data(), first);
    EXPECT_EQ(part.back(), 4.0);
}
