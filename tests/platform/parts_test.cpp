/*
 * Checks that work split into parts is carried out completely, that an exception from one part
 * surfaces only once the others have finished, and that the ranges dealt to the parts tile the
 * items. Counters shared with the parts are atomic, so parts may run at the same time.
 */
#include "platform/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using vrix::platform::partRange;
using vrix::platform::runInParts;

TEST(Parts, EveryPartIsDoneOnceBeforeTheCallReturns)
{
    for (std::size_t count : {0, 1, 2, 7, 64}) {
        std::vector<std::atomic<int>> done(count);
        runInParts(count, [&done](std::size_t part) { ++done[part]; });
        for (std::size_t part = 0; part < count; ++part)
            EXPECT_EQ(done[part].load(), 1) << count << " parts, part " << part;
    }
}

TEST(Parts, AFailingPartIsReportedAfterTheOthersAreDone)
{
    std::atomic<int> done{0};
    EXPECT_THROW(runInParts(8,
                            [&done](std::size_t part) {
                                if (part == 3)
                                    throw std::runtime_error("part 3");
                                ++done;
                            }),
                 std::runtime_error);
    // Part 3 throws before its increment, so seven of eight proves that parts after the failing
    // one still ran.
    EXPECT_EQ(done.load(), 7);
}

TEST(Parts, RangesCoverTheItemsInOrderWithoutGaps)
{
    for (const auto& [items, count] : {std::pair<std::size_t, std::size_t>{0, 1},
                                      {5, 1},
                                      {5, 4},
                                      {3, 4},
                                      {100003, 4},
                                      {8066, 3}}) {
        std::size_t next = 0;
        for (std::size_t part = 0; part < count; ++part) {
            const auto [first, last] = partRange(items, count, part);
            EXPECT_EQ(first, next) << items << " in " << count;
            EXPECT_LE(first, last);
            // No part exceeds the rounded-down share by more than one: 100003 items in 4 parts
            // allow at most 25001 each.
            EXPECT_LE(last - first, items / count + 1);
            next = last;
        }
        EXPECT_EQ(next, items) << items << " in " << count;
    }
}
