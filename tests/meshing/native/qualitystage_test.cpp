// Whole attempts with the quality stages: their log lines and counters, the resolution check and
// the non-orthogonality gate.

#include "fixtures.h"

#include "meshing/native/attempt.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vrix::meshing {
namespace {

// Meshes a cube of side 1 through the whole native pipeline and judges the run by its message,
// log, counters and cells. The helper feeds one set of options to the surface stage and then to
// the volume stage; a surface error is recorded as a failure, but the volume stage still runs on
// what came back. One test follows a run that must succeed, the other a run that must be rejected.
Result boxMesh(const Options& options)
{
    const SurfaceResult prepared = generateSurface(test::cubeSurface(1), options, {}, {});
    EXPECT_EQ(prepared.message, "");
    return generateMesh(prepared.surface, options, {}, {});
}

TEST(NativeQualityStages, BoxWithTheJobOptions)
{
    Options options;
    options.cellSize = 0.2;
    const Result r = boxMesh(options);
    ASSERT_EQ(r.message, "") << r.log;
    // Timings differ from run to run, so they are stripped before this log is compared with the
    // second run's.
    const std::string log = test::withoutTimes(r.log);
    // The stages in their order.
    std::size_t at = 0;
    for (const char* line :
         {"Initial sliver optimization finished: ", "Initial quality smoothing finished.\n",
          "Quality reconnection pass 0: ", "Final quality optimization finished.\n",
          "Sliver perturbation pass 0: ", "Sliver optimization: minimum dihedral/supplement ",
          "Source-checked recovery cleanup 0: ", "Final resolution verified: "}) {
        // Searching from the previous match makes the order count: a stage logged only before its
        // predecessor is not found.
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_TRUE(std::regex_search(
        log, std::regex("Final resolution verified: maximum edge/spacing ratio [0-9.e+-]+; limit "
                        "2; 0 oversized edges; maximum neighboring-cell volume ratio [0-9.e+-]+; "
                        "limit 8\\.\n")))
        << log;
    EXPECT_GT(r.smoothingMoves, 0u);
    double volume = 0;
    for (const Cell& c : r.cells) {
        // With each signed volume positive, an inverted cell cannot cancel an overlap in the sum
        // below.
        ASSERT_GT(orient3d(c, r.points), 0.0);
        volume += orient3d(c, r.points);
    }
    EXPECT_NEAR(volume, 1.0, 1e-9);

    // A second run must give identical cells, in the same order and with the same vertex numbers.
    const Result again = boxMesh(options);
    EXPECT_EQ(test::withoutTimes(again.log), log);
    EXPECT_EQ(again.cells, r.cells);
}

TEST(NativeQualityStages, GateMeasuresWithoutQualityPasses)
{
    // Without quality optimisation the angle pass only measures, and a limit below what the mesh
    // reaches fails at the gate with nothing written.
    Options options;
    options.cellSize = 0.2;
    options.qualityOptimization = false;
    options.maxNonOrthogonality = 20;
    const Result r = boxMesh(options);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(
        r.message.rfind("Native mesh quality remains unsuitable: maximum non-orthogonality ", 0),
        0u)
        << r.message;
    EXPECT_NE(r.message.find(" degrees exceeds 20 degrees ("), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(" faces above the requested limit). The previous mesh was not "
                             "replaced."),
              std::string::npos);
    EXPECT_TRUE(r.cells.empty());
    // The counts are added, so one nonzero counter is enough to fail.
    EXPECT_EQ(r.localFlips + r.collapsedVertices + r.smoothingMoves, 0u);
    EXPECT_NE(r.log.find("Sliver optimization: minimum dihedral/supplement "), std::string::npos);
    EXPECT_EQ(r.log.find("Sliver perturbation pass"), std::string::npos);
}

}  // namespace
}  // namespace vrix::meshing
