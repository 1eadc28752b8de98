// The flat face map against the standard map: the same entries after any mix of inserts,
// lookups and erases, with growth and probe runs that wrap round the end of the table.

#include "meshing/native/facemap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace vrix::meshing {
namespace {

TEST(NativeFaceMap, AgreesWithAnOrderedMapThroughInsertsAndErases)
{
    // Few distinct vertices so that keys repeat and probe runs grow long.
    for (const std::int32_t vertices : {6, 40, 4000}) {
        std::mt19937 random{std::uint32_t(vertices)};
        std::uniform_int_distribution<std::int32_t> vertex(0, vertices - 1);
        FaceMap<int> flat;
        std::map<FaceKey, int> reference;
        for (int step = 0; step < 20000; ++step) {
            const FaceKey key = sortedKey(vertex(random), vertex(random), vertex(random));
            if (random() % 3 == 0) {
                const auto it = flat.find(key);
                const auto expected = reference.find(key);
                ASSERT_EQ(it == flat.end(), expected == reference.end()) << step;
                if (it != flat.end()) {
                    EXPECT_EQ(it->second, expected->second);
                    flat.erase(it);
                    reference.erase(expected);
                }
            } else {
                const auto [it, added] = flat.try_emplace(key, step);
                const auto [expected, expectedAdded] = reference.try_emplace(key, step);
                ASSERT_EQ(added, expectedAdded) << step;
                EXPECT_EQ(it->first, key);
                EXPECT_EQ(it->second, expected->second);
            }
            ASSERT_EQ(flat.size(), reference.size());
        }
        std::map<FaceKey, int> seen;
        for (const auto& [key, value] : flat)
            EXPECT_TRUE(seen.emplace(key, value).second);
        EXPECT_EQ(seen, reference) << vertices;
        for (const auto& [key, value] : reference) {
            const auto it = std::as_const(flat).find(key);
            ASSERT_NE(it, std::as_const(flat).end());
            EXPECT_EQ(it->second, value);
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
