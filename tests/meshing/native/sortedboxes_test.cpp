// The sorted boxes answer as a comparison with every box: small boxes alone, with one box
// spanning most of the range (which the early end of the run must not pass over), with a NaN
// bound among them, and for queries that are not finite.

#include "meshing/native/sortedboxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vrix::meshing {
namespace {

bool anyByScan(const std::vector<Box>& boxes, const Box& query)
{
    for (const Box& b : boxes)
        if (boxesMeet(query, b))
            return true;
    return false;
}

Box randomBox(std::mt19937& random, double size)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Box b;
    for (std::size_t a = 0; a < 3; ++a) {
        b[a] = unit(random);
        b[a + 3] = b[a] + size * unit(random);
    }
    return b;
}

TEST(NativeSortedBoxes, AnswerAsAScanOfEveryBox)
{
    struct Case {
        const char* name;
        int small;
        bool wide;
        bool nan;
    };
    const Case cases[] = {{"none", 0, false, false},
                          {"small", 60, false, false},
                          {"small and wide", 60, true, false},
                          {"wide first", 3, true, false},
                          {"NaN bound", 40, true, true}};
    for (const Case& c : cases) {
        std::mt19937 random(37);
        std::vector<Box> boxes;
        for (int i = 0; i < c.small; ++i)
            boxes.push_back(randomBox(random, 0.1));
        if (c.wide)
            boxes.push_back({0.05, 0.3, 0.3, 0.9, 0.5, 0.5});
        if (c.nan)
            boxes.push_back({std::nan(""), 0.5, 0.5, 0.6, 0.6, 0.6});
        const SortedBoxes sorted(boxes);
        int met = 0;
        for (int i = 0; i < 4000; ++i) {
            Box query = randomBox(random, 0.1);
            if (i % 500 == 0)
                query[0] = std::nan("");
            if (i % 500 == 1)
                query[3] = std::numeric_limits<double>::infinity();
            const bool expected = anyByScan(boxes, query);
            EXPECT_EQ(sorted.anyMeets(query), expected) << c.name << " " << i;
            met += expected ? 1 : 0;
        }
        if (c.small > 0 && !c.nan) {
            EXPECT_GT(met, 100) << c.name;
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
