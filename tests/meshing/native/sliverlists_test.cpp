// The per-vertex cell lists of the sliver optimiser.

#include "meshing/native/sliverlists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vrix::meshing::sliver {
namespace {

std::vector<std::int32_t> listOf(const VertexCellLists& lists, std::size_t v)
{
    const auto span = lists[v];
    return {span.begin(), span.end()};
}

// A list that outgrows its run moves, more than once, while its neighbours in the array and its
// own order stay as they were; removals close the gap in place.
TEST(VertexCellLists, KeepOrderAndNeighboursAsListsGrowAndShrink)
{
    VertexCellLists lists;
    lists.reset({2, 0, 3});
    lists.push(0, 10);
    lists.push(0, 11);
    lists.push(2, 30);
    lists.push(2, 31);
    EXPECT_TRUE(lists[1].empty());
    for (std::int32_t c = 12; c < 30; ++c)
        lists.push(0, c);  // past the first run, then past the room it moved to
    lists.push(1, 20);
    lists.push(2, 32);
    std::vector<std::int32_t> expected;
    for (std::int32_t c = 10; c < 30; ++c)
        expected.push_back(c);
    EXPECT_EQ(listOf(lists, 0), expected);
    EXPECT_EQ(listOf(lists, 1), std::vector<std::int32_t>{20});
    EXPECT_EQ(listOf(lists, 2), (std::vector<std::int32_t>{30, 31, 32}));

    lists.erase(2, 31);
    lists.erase(0, 10);
    lists.erase(0, 99);  // not there: nothing changes
    lists.push(2, 33);
    EXPECT_EQ(listOf(lists, 2), (std::vector<std::int32_t>{30, 32, 33}));
    expected.erase(expected.begin());
    EXPECT_EQ(listOf(lists, 0), expected);
    EXPECT_EQ(lists.vertexCount(), 3u);
}

// Entering the cells a reset sized the lists for fills each run in order; a list that then grows
// moves as with push alone.
TEST(VertexCellLists, AppendFillsTheRunsAResetSized)
{
    VertexCellLists lists;
    lists.reset({1, 2, 0});
    lists.append(1, 7);
    lists.append(0, 5);
    lists.append(1, 9);
    EXPECT_EQ(listOf(lists, 0), std::vector<std::int32_t>{5});
    EXPECT_EQ(listOf(lists, 1), (std::vector<std::int32_t>{7, 9}));
    EXPECT_TRUE(lists[2].empty());
    lists.push(0, 6);
    lists.push(2, 8);
    EXPECT_EQ(listOf(lists, 0), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(listOf(lists, 1), (std::vector<std::int32_t>{7, 9}));
    EXPECT_EQ(listOf(lists, 2), std::vector<std::int32_t>{8});
}

}  // namespace
}  // namespace vrix::meshing::sliver
