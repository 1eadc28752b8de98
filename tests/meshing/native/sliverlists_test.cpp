// The per-vertex cell lists of the sliver optimiser.

#include "meshing/native/sliverlists.h"

#include "meshing/native/records.h"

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
    // Built from no cells, the three lists have no room: each moves as soon as it grows.
    VertexCellLists lists;
    lists.build(std::vector<Cell>{}, 3);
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

// Built from a cell list, each list holds the live cells around its vertex in ascending order
// and skips the dead ones; a vertex no live cell uses has an empty list. The runs are sized
// exactly, so a list that then grows moves as with push alone and leaves its neighbours be.
TEST(VertexCellLists, BuildListsTheLiveCellsInOrder)
{
    const std::vector<Cell> cells = {
        {0, 1, 2, 3}, {-1, -1, -1, -1}, {3, 2, 1, 5}, {5, 3, 0, 2}, {-1, -1, -1, -1}, {1, 5, 3, 2}};
    VertexCellLists lists;
    lists.build(cells, 7);
    EXPECT_EQ(lists.vertexCount(), 7u);
    EXPECT_EQ(listOf(lists, 0), (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(listOf(lists, 1), (std::vector<std::int32_t>{0, 2, 5}));
    EXPECT_EQ(listOf(lists, 2), (std::vector<std::int32_t>{0, 2, 3, 5}));
    EXPECT_EQ(listOf(lists, 3), (std::vector<std::int32_t>{0, 2, 3, 5}));
    EXPECT_TRUE(lists[4].empty());
    EXPECT_EQ(listOf(lists, 5), (std::vector<std::int32_t>{2, 3, 5}));
    EXPECT_TRUE(lists[6].empty());
    lists.push(0, 6);
    lists.push(4, 7);
    lists.erase(2, 3);
    EXPECT_EQ(listOf(lists, 0), (std::vector<std::int32_t>{0, 3, 6}));
    EXPECT_EQ(listOf(lists, 1), (std::vector<std::int32_t>{0, 2, 5}));
    EXPECT_EQ(listOf(lists, 2), (std::vector<std::int32_t>{0, 2, 5}));
    EXPECT_EQ(listOf(lists, 4), std::vector<std::int32_t>{7});
}

}  // namespace
}  // namespace vrix::meshing::sliver
