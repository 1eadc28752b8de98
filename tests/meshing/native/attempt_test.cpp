// The entry points' failure handling, the attempt's callbacks and the small record helpers.

#include "fixtures.h"

#include "meshing/native/attempt.h"
#include "meshing/native/normalization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// Runs the meshing entry points with callbacks that cancel, time out or throw, and expects each
// failure to come back as a message beside an empty record, not as an exception. Further tests
// build an AttemptContext directly and drive it with a clock moved by hand. That clock is shared
// state and has to be set before the context is constructed, because elapsed time counts from
// there. The rest give small helpers for budgets, triangle angles, normalisation, cell sizes and
// names inputs at the edges of what they accept.
void expectEmptyMesh(const Result& r)
{
    EXPECT_TRUE(r.points.empty());
    EXPECT_TRUE(r.cells.empty());
    EXPECT_TRUE(r.faces.empty());
    EXPECT_TRUE(r.patches.empty());
    EXPECT_EQ(r.internalFaceCount, 0u);
    EXPECT_TRUE(r.surface.points.empty());
    EXPECT_TRUE(r.surface.triangles.empty());
}

Options boxOptions()
{
    Options o;
    o.cellSize = 0.1;
    return o;
}

TEST(NativeAttempt, CancelWinsOverAnExpiredTimeLimit)
{
    const Surface box = test::cubeSurface(1);
    Options options = boxOptions();
    // A nanosecond has passed by any check, so with a callback returning true both stop conditions
    // hold and the message shows which one wins. The second call's callback returns false, which
    // leaves only the time limit.
    options.timeLimit = 1e-9;
    const Result cancelled = generateMesh(box, options, [] { return true; }, {});
    EXPECT_EQ(cancelled.message, "Native meshing cancelled.");
    expectEmptyMesh(cancelled);

    const Result timedOut = generateMesh(box, options, [] { return false; }, {});
    EXPECT_EQ(timedOut.message, "Native meshing reached the time limit.");
    expectEmptyMesh(timedOut);

    const SurfaceResult surface = generateSurface(box, options, [] { return true; }, {});
    EXPECT_EQ(surface.message, "Native meshing cancelled.");
    // A failed surface run reports zero for both statistics, so a caller must read the message
    // before trusting them.
    EXPECT_EQ(surface.minimumAngle, 0.0);
    EXPECT_EQ(surface.maximumAspect, 0.0);
    EXPECT_TRUE(surface.surface.triangles.empty());
}

TEST(NativeAttempt, EveryThrowBecomesTheMessage)
{
    const Surface box = test::cubeSurface(1);
    struct Case {
        const char* name;
        ProgressFunction progress;
        const char* message;
    };
    // The last case throws an int, which does not derive from std::exception and so gets past a
    // handler for that type. An exception whose text is empty gets the same general message, so
    // the caller is not left with a blank one.
    const Case cases[] = {
        {"allocation", [](int) { throw std::bad_alloc(); },
         "Native meshing ran out of available memory."},
        {"runtime error", [](int) { throw std::runtime_error("abc"); }, "abc"},
        {"exception without text", [](int) { throw std::runtime_error(""); },
         "Native meshing failed with an internal error."},
        {"foreign exception", [](int) { throw 42; },
         "Native meshing failed with an internal error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = generateMesh(box, boxOptions(), {}, c.progress);
        EXPECT_EQ(r.message, c.message);
        expectEmptyMesh(r);
    }
}

// A clock the test moves by hand.
AttemptContext::Clock::time_point fakeNow;
AttemptContext::Clock::time_point fakeClock()
{
    return fakeNow;
}

TEST(NativeAttempt, LogLinesCarryTheSecondsSinceTheStart)
{
    // The start is deliberately not zero: the later reading is 101.5 s, so the expected 1.500
    // appears only if the start of 100 s is subtracted.
    fakeNow = AttemptContext::Clock::time_point(std::chrono::seconds(100));
    std::string received;
    Options options;
    options.log = [&received](const std::string& line) {
        received += line;
    };
    Result result;
    // Both functions are empty. Calling an empty std::function throws std::bad_function_call, so
    // the checks below also need the context to test for one first.
    const CancelFunction cancel;
    const ProgressFunction progress;
    AttemptContext attempt(options, cancel, progress, result, &fakeClock);
    fakeNow += std::chrono::milliseconds(1500);
    attempt.appendLogLine("abc");
    EXPECT_EQ(result.log, "1.500 s: abc\n");
    EXPECT_EQ(received, "1.500 s: abc\n");
    // Diagnostic blocks go to the Result only.
    attempt.appendLogText("block\n");
    EXPECT_EQ(result.log, "1.500 s: abc\nblock\n");
    EXPECT_EQ(received, "1.500 s: abc\n");
    EXPECT_EQ(formatLogLine(12.3456, "x"), "12.346 s: x\n");

    // The time limit is compared only when set, and strictly.
    attempt.options.timeLimit = 1.5;
    // Exactly 1.5 s have elapsed, equal to the limit, which still passes; one nanosecond more
    // throws.
    EXPECT_NO_THROW(attempt.checkCancelled());
    fakeNow += std::chrono::nanoseconds(1);
    EXPECT_THROW(attempt.checkCancelled(), std::runtime_error);
    // Zero means no limit, so even 1000 hours pass.
    attempt.options.timeLimit = 0.0;
    fakeNow += std::chrono::hours(1000);
    EXPECT_NO_THROW(attempt.checkCancelled());
}

TEST(NativeAttempt, PointBudgetNoneAndTooLargeBothMeanTheAddressableMaximum)
{
    // 3000000000 does not fit a signed 32-bit index, whose maximum is 2147483647. Both budgets
    // become 2147483643, four below that, while callerPointBudget keeps the number as it was
    // given.
    for (std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3000000000ULL)}) {
        Options options;
        options.pointBudget = budget;
        Result result;
        const CancelFunction cancel;
        const ProgressFunction progress;
        const AttemptContext attempt(options, cancel, progress, result);
        EXPECT_EQ(attempt.options.pointBudget, 2147483643u);
        EXPECT_EQ(attempt.callerPointBudget, budget);
    }
    EXPECT_EQ(clampPointBudget(1000), 1000u);
}

TEST(NativeAttempt, SurfaceStatisticsOfAnEquilateralTriangle)
{
    Surface s;
    s.points = {{0, 0, 0}, {2, 0, 0}, {1, std::sqrt(3.0), 0}};
    s.triangles = {{{0, 1, 2}, 0, -1}};
    // Neither starting value equals the expected result, so a call that left them untouched would
    // fail.
    double angle = 180.0;
    double aspect = 0.0;
    surfaceAngleStatistics(s, angle, aspect);
    EXPECT_NEAR(angle, 60.0, 1e-12);
    EXPECT_NEAR(aspect, 2.0 / std::sqrt(3.0), 1e-12);
}

TEST(NativeAttempt, NormalisationCentresAndScalesTheBounds)
{
    // The bounds are 1 to 5, 2 to 3 and 3 to 4: the longest side, 4, is the scale and the box
    // centre is the origin. For x = 5 this gives (5 - 3) / 4 = 0.5, and back 0.5 * 4 + 3 = 5.
    // These values are exact in binary, hence the exact comparisons.
    const Normalization n = normalizationOf({{1, 2, 3}, {5, 3, 4}, {2, 2.5, 3.5}});
    EXPECT_EQ(n.scale, 4.0);
    EXPECT_EQ(n.origin.x, 3.0);
    EXPECT_EQ(n.origin.y, 2.5);
    EXPECT_EQ(n.origin.z, 3.5);
    const Point p = normalizePoint({5, 3, 4}, n);
    EXPECT_EQ(p.x, 0.5);
    EXPECT_EQ(n.toWorld(p).x, 5.0);

    struct Case {
        std::vector<Point> points;
        const char* message;
    };
    const Case refused[] = {
        {{{0, 0, 0}, {1, NAN, 0}}, "Non-finite surface vertex."},
        {{{0, 0, 0}, {INFINITY, 0, 0}}, "Non-finite surface vertex."},
        {{{1, 1, 1}, {1, 1, 1}}, "Invalid surface bounds."},
        {{}, "Invalid surface bounds."},
    };
    for (const Case& c : refused) {
        // EXPECT_THROW would check only the type; catching by hand lets the text be compared too.
        try {
            normalizationOf(c.points);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    EXPECT_DOUBLE_EQ(relativeCellSize(0.5, n, 0), 0.125);
    EXPECT_THROW(relativeCellSize(4e-10, n, 0), std::runtime_error);  // h = 1e-10
    EXPECT_THROW(relativeCellSize(-1.0, n, 0), std::runtime_error);
    EXPECT_THROW(relativeCellSize(0.4, n, 5), std::runtime_error);  // 1/5 > 0.1
    // 0.4 / 4 is 0.1 and 1/10 equals it, so the bound itself is accepted.
    EXPECT_NO_THROW(relativeCellSize(0.4, n, 10));
}

TEST(NativeRecords, FoamIdentifiersAndPatchTypes)
{
    // A valid name starts with a letter or underscore; digits and hyphens may only follow. Dots,
    // spaces, non-ASCII bytes and the empty name are refused.
    const std::pair<const char*, bool> names[] = {
        {"inlet", true}, {"_a-b", true}, {"A1", true},  {"1a", false},       {"a.b", false},
        {"a b", false},  {"", false},    {"-a", false}, {"a\xc3\xa9", false}};
    for (const auto& [name, valid] : names)
        EXPECT_EQ(isFoamIdentifier(name), valid) << name;

    // The match ignores case but must begin at the first character: "INLET_2" is a patch, while
    // "myInlet" and " inlet" with its leading space fall back to wall, as does "outflow", which
    // shares only "out" with "outlet".
    const std::pair<const char*, const char*> types[] = {
        {"Inlet", "patch"},       {"INLET_2", "patch"},
        {"outletA", "patch"},     {"symmetryPlane", "patch"},
        {"free_stream", "patch"}, {"myInlet", "wall"},
        {"asym", "wall"},         {" inlet", "wall"},
        {"outflow", "wall"},      {"wall", "wall"}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(patchTypeForName(name), type) << name;
}

}  // namespace
}  // namespace vrix::meshing
