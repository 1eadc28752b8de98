// The large-block storage: blocks kept for reuse within a LargeBlockReuse scope.

#include "meshing/native/largeblocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vrix::meshing {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// A freed block serves the requests that fit it, the smallest fitting one first, its rest
// staying kept for the next; with nothing kept a request is mapped afresh. Nothing is kept
// outside a scope, nor once the outermost of nested scopes ends.
TEST(LargeBlocks, ReuseScopeKeepsFreedBlocksForLaterRequests)
{
    EXPECT_EQ(keptBlockBytes(), 0u);
    void* outside = mapLargeBlock(6 * kMiB);
    unmapLargeBlock(outside, 6 * kMiB);
    EXPECT_EQ(keptBlockBytes(), 0u);
    {
        const LargeBlockReuse outer;
        char* const big = static_cast<char*>(mapLargeBlock(16 * kMiB));
        char* const small = static_cast<char*>(mapLargeBlock(5 * kMiB));  // six, whole pages
        std::memset(big, 1, 16 * kMiB);
        {
            const LargeBlockReuse inner;
            unmapLargeBlock(big, 16 * kMiB);
            unmapLargeBlock(small, 5 * kMiB);
        }
        EXPECT_EQ(keptBlockBytes(), 22 * kMiB);
        EXPECT_EQ(mapLargeBlock(6 * kMiB), small);                     // the smaller that fits
        EXPECT_EQ(mapLargeBlock(9 * kMiB), big);                       // ten of the sixteen
        EXPECT_EQ(mapLargeBlock(5 * kMiB), big + 10 * kMiB);           // the rest
        EXPECT_EQ(keptBlockBytes(), 0u);
        char* const fresh = static_cast<char*>(mapLargeBlock(4 * kMiB));
        EXPECT_TRUE(fresh < big || fresh >= big + 16 * kMiB);
        unmapLargeBlock(small, 6 * kMiB);
        unmapLargeBlock(fresh, 4 * kMiB);
        unmapLargeBlock(big, 9 * kMiB);
        unmapLargeBlock(big + 10 * kMiB, 5 * kMiB);
        EXPECT_EQ(keptBlockBytes(), 26 * kMiB);
    }
    EXPECT_EQ(keptBlockBytes(), 0u);
}

// A request that no kept block holds alone takes the kept pages, in the order they were kept and
// with what they hold, and fresh cleared pages past them.
TEST(LargeBlocks, LargerRequestTakesThePagesOfSmallerKeptBlocks)
{
    const LargeBlockReuse reuse;
    char* const a = static_cast<char*>(mapLargeBlock(4 * kMiB));
    char* const b = static_cast<char*>(mapLargeBlock(6 * kMiB));
    std::memset(a, 'a', 4 * kMiB);
    std::memset(b, 'b', 6 * kMiB);
    unmapLargeBlock(a, 4 * kMiB);
    unmapLargeBlock(b, 6 * kMiB);
    char* const joined = static_cast<char*>(mapLargeBlock(8 * kMiB));
    EXPECT_EQ(keptBlockBytes(), 2 * kMiB);
    EXPECT_EQ(joined[0], 'a');
    EXPECT_EQ(joined[4 * kMiB - 1], 'a');
    EXPECT_EQ(joined[4 * kMiB], 'b');
    EXPECT_EQ(joined[8 * kMiB - 1], 'b');
    char* const part = static_cast<char*>(mapLargeBlock(4 * kMiB));
    EXPECT_EQ(keptBlockBytes(), 0u);
    EXPECT_EQ(part[2 * kMiB - 1], 'b');
    EXPECT_EQ(part[2 * kMiB], 0);
    EXPECT_EQ(part[4 * kMiB - 1], 0);
    unmapLargeBlock(joined, 8 * kMiB);
    unmapLargeBlock(part, 4 * kMiB);
}

// A reused block holds what its last owner wrote: a vector of large blocks still starts from its
// value-initialised elements.
TEST(LargeBlocks, VectorOnReusedBlockStartsFromItsValues)
{
    const LargeBlockReuse reuse;
    const std::size_t n = 8 * kMiB / sizeof(std::int32_t);
    const std::int32_t* first = nullptr;
    {
        LargeVector<std::int32_t> dirty(n, -7);
        first = dirty.data();
    }
    const LargeVector<std::int32_t> zeros(n);
    ASSERT_EQ(zeros.data(), first);
    for (std::size_t i = 0; i < n; i += 4099)
        EXPECT_EQ(zeros[i], 0) << i;
    const LargeVector<double> filled(n / 2, 2.5);
    EXPECT_EQ(filled.back(), 2.5);
}

}  // namespace
}  // namespace vrix::meshing
