// The flat face map against the standard map: the same entries after any mix of inserts,
// lookups and erases, with growth and probe runs that wrap round the end of the table. The
// storage of the large tables: blocks mapped on their own keep their contents through growth,
// copies and swaps across the size where they leave the heap.

#include "meshing/native/facemap.h"
#include "meshing/native/largeblocks.h"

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

TEST(NativeFaceMap, LargeTablesKeepTheirEntries)
{
    // Grows one element at a time from the heap into mapped blocks of several huge pages.
    LargeVector<std::int64_t> values;
    for (std::int64_t i = 0; i < 3'000'000; ++i)
        values.push_back(i * 7);
    LargeVector<std::int64_t> copy = values;
    LargeVector<std::int64_t> small(3, 5);
    copy.swap(small);
    ASSERT_EQ(small.size(), values.size());
    ASSERT_EQ(copy.size(), 3u);
    for (std::size_t i = 0; i < values.size(); i += 997)
        ASSERT_EQ(small[i], std::int64_t(i) * 7) << i;
    EXPECT_EQ(small.back(), values.back());
    small.clear();
    small.shrink_to_fit();

    // A face map well beyond the size where its table is mapped on its own.
    FaceMap<std::int32_t> faces;
    for (std::int32_t i = 0; i < 400'000; ++i)
        faces.try_emplace(sortedKey(i, i + 1, i + 2), i);
    ASSERT_EQ(faces.size(), 400'000u);
    for (std::int32_t i = 0; i < 400'000; i += 13) {
        const auto it = faces.find(sortedKey(i + 2, i, i + 1));
        ASSERT_NE(it, faces.end()) << i;
        EXPECT_EQ(it->second, i);
    }
    EXPECT_EQ(faces.find(sortedKey(0, 2, 4)), faces.end());
}

}  // namespace
}  // namespace vrix::meshing
