// The ascending per-vertex lists of the collapses and the conforming refinement.

#include "meshing/native/sortedlists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace vrix::meshing {
namespace {

// Against a set per vertex: insertions past a list's room (which move it out of the flat array),
// duplicates, removals of present and absent values, a vertex added later, and the neighbours in
// the array untouched throughout. Dead cells are left out of the lists built from cells.
TEST(SortedLists, FollowSetsAsListsGrowPastTheirRoomAndShrink)
{
    const std::vector<Cell> cells{{0, 1, 2, 3}, {-1, -1, -1, -1}, {1, 2, 3, 4}, {0, 2, 4, 5}};
    SortedLists<std::int32_t> lists = cellsAroundVertices(cells, 7, 1);
    std::vector<std::set<std::int32_t>> expected{{0, 3}, {0, 2}, {0, 2, 3}, {0, 2},
                                                 {2, 3}, {3},    {}};
    auto same = [&] {
        for (std::size_t v = 0; v < expected.size(); ++v) {
            const auto list = lists.of(std::int32_t(v));
            EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.end()),
                      std::vector<std::int32_t>(expected[v].begin(), expected[v].end()))
                << "vertex " << v;
        }
    };
    same();
    struct Step {
        bool insert;
        std::int32_t vertex, cell;
    };
    const Step steps[] = {
        {true, 1, 1},  {true, 1, 7}, {true, 1, 5},  {true, 1, 7},  {false, 1, 0},
        {false, 1, 9}, {true, 6, 4}, {true, 6, 2},  {false, 2, 2}, {true, 2, 1},
        {false, 5, 3}, {true, 5, 8}, {false, 1, 7}, {true, 1, 0},  {false, 6, 4},
    };
    for (const Step& s : steps) {
        if (s.insert) {
            lists.insert(s.vertex, s.cell);
            expected[std::size_t(s.vertex)].insert(s.cell);
        } else {
            lists.erase(s.vertex, s.cell);
            expected[std::size_t(s.vertex)].erase(s.cell);
        }
        same();
    }
    lists.addVertex();
    expected.emplace_back();
    same();
    for (std::int32_t c : {5, 3, 9})
        lists.insert(7, c), expected[7].insert(c);
    same();
}

}  // namespace
}  // namespace vrix::meshing
