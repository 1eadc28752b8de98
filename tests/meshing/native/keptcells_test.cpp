// Finding the cells a pass left as they were, from the list before and after it.

#include "meshing/native/keptcells.h"

#include <gtest/gtest.h>

namespace vrix::meshing {
namespace {

TEST(KeptCells, FollowsRemovalsReplacementsAndAppends)
{
    const Cell a{0, 1, 2, 3}, b{1, 2, 3, 4}, c{2, 3, 4, 5}, d{3, 4, 5, 6}, e{4, 5, 6, 7};
    const Cell fresh{8, 9, 10, 11};
    const std::vector<Cell> before{a, b, c, d, e};
    struct Case {
        const char* name;
        std::vector<Cell> after;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"unchanged", {a, b, c, d, e}, {0, 1, 2, 3, 4}},
        {"removed", {a, c, e}, {0, 2, 4}},
        {"replaced in place", {a, fresh, c, d, e}, {0, -1, 2, 3, 4}},
        {"replaced and appended", {a, b, fresh, d, e, fresh}, {0, 1, -1, 3, 4, -1}},
        {"same vertices in another order", {a, Cell{2, 1, 3, 4}, c}, {0, -1, 2}},
        // A cell that moved forward is found; those it jumped over count as new.
        {"out of order", {d, a, b, e}, {3, -1, -1, 4}},
        {"emptied", {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(matchKeptCells(before, test.after), test.expected) << test.name;
    EXPECT_EQ(matchKeptCells({}, before), std::vector<std::int32_t>(5, -1));
}

}  // namespace
}  // namespace vrix::meshing
