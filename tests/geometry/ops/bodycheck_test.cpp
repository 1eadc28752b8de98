/*
 * Runs checkBodies on small sets of boxes and compares the issues, connected groups and per-body
 * measurements in its report. The mode decides which number of bodies is acceptable: fluid objects
 * to none and to two, conjugate heat transfer accepts two but not none. Several cases compare
 * issues by position, so the order of reporting is part of what is tested. Groups stay empty when
 * bodies duplicate or overlap each other and when the check is cancelled.
 */
#include "geometry/ops/bodycheck.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Keeps the report's order, so one comparison covers the number, the kinds and the sequence of the
// issues.
std::vector<std::int32_t> kinds(const BodyCheckReport& r)
{
    std::vector<std::int32_t> k;
    for (const BodyCheckIssue& issue : r.issues)
        k.push_back(issue.kind);
    return k;
}

}  // namespace

TEST(BodyCheck, BodyCountRules)
{
    const BodyCheckReport none = checkBodies({}, {}, BodyCheckMode::Fluid);
    ASSERT_EQ(none.issues.size(), 1u);
    EXPECT_EQ(none.issues[0].kind, BodyCheckIssueKind::InvalidFluidBodyCount);
    EXPECT_EQ(none.issues[0].count, 0u);
    // A wrong body count belongs to no single body, so the issue carries this marker instead of an
    // index.
    EXPECT_EQ(none.issues[0].body, kWholeModel);
    EXPECT_TRUE(none.groups.empty());
    const BodyCheckReport noCht = checkBodies({}, {}, BodyCheckMode::ConjugateHeatTransfer);
    ASSERT_EQ(noCht.issues.size(), 1u);
    EXPECT_EQ(noCht.issues[0].kind, BodyCheckIssueKind::InvalidChtBodyCount);

    // Two boxes far apart cannot be one fluid body, and they are not connected.
    const BodyCheckReport apart = checkBodies(
        {box({0, 0, 0}, {1, 1, 1}), box({5, 0, 0}, {6, 1, 1})}, {}, BodyCheckMode::Fluid);
    EXPECT_EQ(kinds(apart), (std::vector<std::int32_t>{BodyCheckIssueKind::InvalidFluidBodyCount,
                                                       BodyCheckIssueKind::DisconnectedBodies}));
    EXPECT_EQ(apart.issues[0].count, 2u);
    EXPECT_EQ(apart.issues[1].count, 2u);
    // Groups hold indices into the input list. The gap from x = 1 to x = 5 leaves each box in a
    // group of its own.
    EXPECT_EQ(apart.groups, (std::vector<std::vector<std::size_t>>{{0}, {1}}));
    ASSERT_EQ(apart.bodies.size(), 2u);
    EXPECT_TRUE(apart.bodies[0].usable);
    EXPECT_NEAR(apart.bodies[0].volume, 1, 1e-15);
    EXPECT_EQ(apart.bodies[0].faceCount, 6);
    EXPECT_NEAR(apart.bodies[0].totalFaceArea, 6, 1e-12);
    EXPECT_NEAR(apart.bodies[0].shortestEdgeLength, 1, 1e-12);

    // Face to face: one connected group, no overlap.
    const BodyCheckReport touching =
        checkBodies({box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1})}, {},
                    BodyCheckMode::ConjugateHeatTransfer);
    EXPECT_TRUE(touching.issues.empty());
    EXPECT_EQ(touching.groups, (std::vector<std::vector<std::size_t>>{{0, 1}}));
}

TEST(BodyCheck, DuplicatesAndOverlaps)
{
    const Solid a = box({0, 0, 0}, {1, 1, 1});
    const BodyCheckReport same = checkBodies({a, a}, {}, BodyCheckMode::ConjugateHeatTransfer);
    // Identical bodies also share their whole volume, yet they are reported once, as a duplicate
    // and not as an overlap too.
    ASSERT_EQ(kinds(same), (std::vector<std::int32_t>{BodyCheckIssueKind::DuplicateBody}));
    // The issue is filed under the later body and names the earlier one as its counterpart.
    EXPECT_EQ(same.issues[0].body, 1u);
    EXPECT_EQ(same.issues[0].otherBody, 0);
    EXPECT_NEAR(same.issues[0].value, 1, 1e-15);
    EXPECT_TRUE(same.groups.empty());

    const BodyCheckReport overlap =
        checkBodies({a, box({0.5, 0, 0}, {1.5, 1, 1})}, {}, BodyCheckMode::ConjugateHeatTransfer);
    ASSERT_EQ(kinds(overlap), (std::vector<std::int32_t>{BodyCheckIssueKind::OverlappingBodies}));
    // Both boxes cover x from 0.5 to 1, so the shared volume is 0.5 x 1 x 1 = 0.5.
    EXPECT_NEAR(overlap.issues[0].value, 0.5, 1e-9);
    EXPECT_TRUE(overlap.groups.empty());
}

TEST(BodyCheck, BadBodiesAndSmallFeatures)
{
    // A box with one corner pushed through the opposite side: closed, but self-intersecting.
    SolidMesh folded = boxMesh({0, 0, 0}, {1, 1, 1});
    // Only a position changes. The triangles keep their indices, so every edge still has its two
    // triangles and the surface stays closed.
    folded.vertices[6] = {0.3, 0.3, -0.5};
    // A long thin box: its ends are small faces, its short edges short.
    const Solid thin = box({0, 0, 0}, {100, 1, 5e-5});
    // One call takes all three bodies, which shows that a bad body does not keep the later ones
    // from being checked. With mode None no issue about the body count comes before the expected
    // ones.
    const BodyCheckReport r =
        checkBodies({Solid{}, meshSolid(folded), thin}, {}, BodyCheckMode::None);
    const auto k = kinds(r);
    // Only the first two positions are fixed; the issues of the thin box are looked up by kind
    // below.
    ASSERT_GE(k.size(), 3u);
    EXPECT_EQ(k[0], BodyCheckIssueKind::InvalidBody);
    EXPECT_EQ(k[1], BodyCheckIssueKind::SelfIntersection);
    EXPECT_EQ(r.issues[1].body, 1u);
    EXPECT_FALSE(r.bodies[0].usable);
    EXPECT_FALSE(r.bodies[1].usable);
    EXPECT_TRUE(r.bodies[2].usable);
    bool small = false;
    bool shortEdges = false;
    for (const BodyCheckIssue& issue : r.issues) {
        if (issue.kind == BodyCheckIssueKind::SmallFace) {
            small = true;
            EXPECT_EQ(issue.body, 2u);
            // The long narrow sides have an area of 100 x 5e-5 = 5e-3 and are not counted as
            // small.
            EXPECT_EQ(issue.count, 2u);  // the two 1 x 5e-5 ends
            EXPECT_NEAR(issue.value, 5e-5, 1e-18);
        }
        if (issue.kind == BodyCheckIssueKind::ShortEdge) {
            shortEdges = true;
            // The four edges along z, each 5e-5 long.
            EXPECT_EQ(issue.count, 4u);
            EXPECT_NEAR(issue.value, 5e-5, 1e-15);
        }
    }
    EXPECT_TRUE(small);
    EXPECT_TRUE(shortEdges);
    // Both ends have the same area; the one at x = 0, face 0, is the one reported.
    EXPECT_EQ(r.bodies[2].smallestFace, 0);
    EXPECT_EQ(r.bodies[2].shortestEdge.size(), 2u);
}

TEST(BodyCheck, StopsWhenCancelledBetweenBodies)
{
    // The check asks the callback at the start of each body, after its boundary and after its
    // faces: the fourth question is the start of the second body. It runs on a worker thread.
    const std::vector<Solid> bodies{box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1})};
    // Atomic because the worker thread increments it inside the callback while the count is read
    // on the test's thread.
    std::atomic<int> asked{0};
    BodyCheckReport report;
    std::thread worker([&] {
        report = checkBodies(
            bodies, [&] { return ++asked >= 4; }, BodyCheckMode::ConjugateHeatTransfer);
    });
    // The report is a plain object written by the worker, so it may be read only after this join.
    worker.join();
    EXPECT_TRUE(report.cancelled);
    // Exactly four: the first true answer ends the check, and the callback is not asked again.
    EXPECT_EQ(asked.load(), 4);
    // The list still has one entry for each input body; the one that was never examined keeps its
    // zero values.
    ASSERT_EQ(report.bodies.size(), 2u);
    EXPECT_TRUE(report.bodies[0].usable);
    EXPECT_FALSE(report.bodies[1].usable);
    EXPECT_EQ(report.bodies[1].faceCount, 0);
    EXPECT_EQ(report.bodies[1].volume, 0);
    EXPECT_TRUE(report.groups.empty());

    // A stop while pairs are compared leaves the per-body results whole.
    std::atomic<int> late{0};
    // Two bodies with three questions each use up six false answers, so the seventh question, the
    // first one after the per-body work, is the one that stops the check.
    const BodyCheckReport pairs = checkBodies(
        bodies, [&] { return ++late > 6; }, BodyCheckMode::ConjugateHeatTransfer);
    EXPECT_TRUE(pairs.cancelled);
    EXPECT_TRUE(pairs.bodies[1].usable);
    // Groups depend on the pair comparison, so none are given when it was cut short.
    EXPECT_TRUE(pairs.groups.empty());
}
