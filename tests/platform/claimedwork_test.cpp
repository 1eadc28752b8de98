#include "platform/claimedwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using vrix::platform::ClaimedWork;

TEST(ClaimedWork, IsDoneOnceByWhoeverComesFirst)
{
    // Not yet started by any other thread: the waiter does it.
    std::thread::id doneOn;
    ClaimedWork<int> waited([&doneOn] {
        doneOn = std::this_thread::get_id();
        return 7;
    });
    EXPECT_EQ(waited.get(), 7);
    EXPECT_EQ(doneOn, std::this_thread::get_id());

    // Done by another thread first: the waiter takes its result and does nothing again.
    int runs = 0;
    ClaimedWork<int> pooled([&runs] { return ++runs; });
    std::thread([&pooled] { pooled.run(); }).join();
    pooled.run();
    EXPECT_EQ(pooled.get(), 1);
    EXPECT_EQ(runs, 1);

    // Many threads at once.
    for (int trial = 0; trial < 50; ++trial) {
        std::atomic<int> count{0};
        ClaimedWork<int> raced([&count] { return ++count; });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&raced] { raced.run(); });
        EXPECT_EQ(raced.get(), 1);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(count.load(), 1);
    }
}

TEST(ClaimedWork, AFailureReachesEveryWaiter)
{
    ClaimedWork<int> failing([]() -> int { throw std::runtime_error("no polylines"); });
    std::thread([&failing] { failing.run(); }).join();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_THROW(failing.get(), std::runtime_error);
}
