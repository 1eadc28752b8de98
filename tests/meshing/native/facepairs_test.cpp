// The face pairing of the volume passes against a search of every pair of face slots, on the
// cube's six tetrahedra shifted through many vertex numberings, and its refusal of a face that
// three cells share; and the faces' keys read off one sort of a cell's vertices.

#include "fixtures.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

TEST(NativeFacePairs, AgreesWithASearchOfAllSlotPairs)
{
    const Surface cube = test::cubeSurface(1);
    const std::vector<Cell> six = test::cubeTetrahedra(cube.points);
    // Two cubes' cells under shuffled vertex numbers and cell orders, sharing no vertex.
    std::mt19937 random{7};
    for (int round = 0; round < 20; ++round) {
        std::vector<std::int32_t> number(16);
        std::iota(number.begin(), number.end(), 0);
        std::shuffle(number.begin(), number.end(), random);
        std::vector<Cell> cells;
        for (int copy = 0; copy < 2; ++copy)
            for (const Cell& c : six)
                cells.push_back({number[std::size_t(c[0] + 8 * copy)],
                                 number[std::size_t(c[1] + 8 * copy)],
                                 number[std::size_t(c[2] + 8 * copy)],
                                 number[std::size_t(c[3] + 8 * copy)]});
        std::shuffle(cells.begin(), cells.end(), random);

        const LargeVector<std::int32_t> across = matchFaceSlots(cells, "unused");
        ASSERT_EQ(across.size(), cells.size() * 4);
        int boundary = 0;
        for (std::size_t s = 0; s < across.size(); ++s) {
            const FaceKey key = sortedKey(tetFace(cells[s / 4], int(s % 4)));
            std::int32_t expected = -1;
            for (std::size_t t = 0; t < across.size(); ++t)
                if (t != s && sortedKey(tetFace(cells[t / 4], int(t % 4))) == key)
                    expected = std::int32_t(t);
            EXPECT_EQ(across[s], expected) << round << " slot " << s;
            boundary += expected < 0;
        }
        EXPECT_EQ(boundary, 24);  // two cube surfaces of twelve triangles
    }
}

TEST(NativeFacePairs, OneSortOfACellKeysEachFaceAsItsOwnSortWould)
{
    // Every order of four vertices, with gaps and ties among the low bits the sort borrows.
    for (const Cell base : {Cell{0, 1, 2, 3}, Cell{5, 6, 40, 1 << 29}, Cell{7, 0, 8, 3}}) {
        Cell cell = base;
        std::sort(cell.begin(), cell.end());
        do {
            const SortedCell sorted = sortCell(cell);
            int seen = 0;
            for (int j = 0; j < 4; ++j) {
                const std::int32_t k = sorted.k[j];
                ASSERT_TRUE(k >= 0 && k < 4);
                EXPECT_EQ(sorted.v[j], cell[std::size_t(k)]);
                FaceKey others;
                for (int i = 0, n = 0; i < 4; ++i)
                    if (i != j)
                        others[std::size_t(n++)] = sorted.v[i];
                EXPECT_EQ(others, sortedKey(tetFace(cell, k)));
                seen |= 1 << k;
            }
            EXPECT_EQ(seen, 15);
        } while (std::next_permutation(cell.begin(), cell.end()));
    }
}

TEST(NativeFacePairs, RefusesAFaceOfThreeCells)
{
    const std::vector<Cell> cells{{0, 1, 2, 3}, {0, 2, 1, 4}, {0, 1, 2, 5}};
    try {
        matchFaceSlots(cells, "Non-manifold test face.");
        FAIL() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Non-manifold test face.");
    }
    EXPECT_TRUE(matchFaceSlots({}, "unused").empty());
}

}  // namespace
}  // namespace vrix::meshing
