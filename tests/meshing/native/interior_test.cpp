// Interior refinement's spacings handed on to the later passes: they stand in for lookups of the
// volume field there, so each must be that lookup to the bit.

#include "fixtures.h"

#include "meshing/native/attemptstate.h"
#include "meshing/native/interior.h"
#include "meshing/native/stages.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace vrix::meshing {
namespace {

TEST(NativeInteriorRefinement, HandsOnTheFieldsSpacingAtEveryPoint)
{
    struct Case {
        const char* name;
        Surface surface;
        double cellSize;
    };
    // Boundary triangles smaller than the global spacing make the spacing vary, so that the
    // surface points, the seeds and the refinement points take spacings below it.
    const Case cases[] = {{"fine cube", test::cubeSurface(12), 0.2},
                          {"finely hollow cube", test::hollowCubeSurface(3, 4), 0.15}};
    for (const Case& test : cases) {
        Options options;
        options.cellSize = test.cellSize;
        options.skipSurfacePreparation = true;
        Result result;
        const CancelFunction cancel;
        const ProgressFunction progress;
        AttemptContext attempt(options, cancel, progress, result);
        AttemptState state(attempt, test.surface);
        state.boundary = prepareInputBoundary(attempt, test.surface);
        runSurfaceStage(state);
        recoverBoundary(state);
        const BoundarySizeField field(state.preparedPoints, state.preparedTriangles,
                                      state.interiorSpacing, 0.8);
        VertexSpacingMemo memo;
        refineInterior(*state.mesh, state.points(), *state.preparedTree, state.interiorSpacing,
                       attempt.options, result, attempt.cancelPoll(), attempt.logSink(), field,
                       state.preparedPoints, state.preparedTriangles, &memo);
        const std::vector<Point>& points = state.points();
        ASSERT_GT(result.interiorPoints, 0u) << test.name;
        ASSERT_EQ(memo.at.size(), points.size()) << test.name;
        ASSERT_EQ(memo.spacing.size(), points.size()) << test.name;
        ASSERT_EQ(memo.changed.size(), points.size()) << test.name;
        const std::int32_t bounding = state.mesh->boundingVertex;
        bool belowGlobal = false;
        for (std::int32_t v = 0; v < std::int32_t(points.size()); ++v) {
            const double s = memo.spacing[std::size_t(v)];
            // The bounding vertices have no spacing: looked up afresh should anything ask.
            if (v >= bounding && v < bounding + 4) {
                EXPECT_EQ(s, 0.0) << test.name << " " << v;
                continue;
            }
            const Point& p = points[std::size_t(v)];
            const Point& at = memo.at[std::size_t(v)];
            EXPECT_TRUE(at.x == p.x && at.y == p.y && at.z == p.z) << test.name << " " << v;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(s),
                      std::bit_cast<std::uint64_t>(field.spacingAt(p)))
                << test.name << " " << v;
            belowGlobal = belowGlobal || s < field.globalSpacing;
        }
        EXPECT_TRUE(belowGlobal) << test.name;
        // A lookup of an unmoved point takes the kept value without calling the function.
        const SizingFunction never = [](const Point&) -> double {
            ADD_FAILURE() << "looked up afresh";
            return 1.0;
        };
        EXPECT_EQ(memo.lookup(0, points[0], never), field.spacingAt(points[0])) << test.name;
    }
}

}  // namespace
}  // namespace vrix::meshing
