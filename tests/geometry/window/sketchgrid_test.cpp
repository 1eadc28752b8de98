/*
 * Checks the numbers behind a sketch grid and its axis arrows without opening a window. The view's
 * half height in metres and its pixel size give a snap spacing and a drawn spacing, which then
 * feed the label text and the list of grid lines. The arrows are laid out separately, in device
 * pixels around the projected origin. Several tests reuse one output object, so each expectation
 * belongs to the call just before it.
 */
#include "geometry/window/sketchgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vrix::geoview;

TEST(SketchGrid, DecadeStepsRoundUpToOneTwoFiveOrTen)
{
    struct Case {
        double ratio, step;
    };
    // The ratio 5.0000001 must already move on to 10, so any slack for rounding noise has to stay
    // below 1e-7 here.
    const Case cases[] = {{1.0, 1.0}, {1.5, 2.0}, {2.0, 2.0}, {2.01, 5.0},
                          {5.0, 5.0}, {5.0000001, 10.0}, {9.9, 10.0}};
    for (const Case& c : cases)
        EXPECT_EQ(decadeStep(c.ratio), c.step) << c.ratio;
    // Decimal quotients a few ulp above a step stay on it.
    EXPECT_EQ(decadeStep(0.5 / 0.1), 5.0);
    EXPECT_EQ(decadeStep(0.2 / 0.1), 2.0);
}

TEST(SketchGrid, AutomaticSpacingIsTheSmallestNiceStepSpanningFortyPixels)
{
    struct Case {
        double scale;
        int height;
        double metresPerUnit;
        const char* unit;
        double snap;
        const char* label;
    };
    // The scale is half the view height. Scale 3 over 1000 px is 0.006 m per pixel, so 40 px span
    // 0.24 m and round up to 0.5 m. With inches the rounding happens in the display unit: 0.24 m
    // is 9.45 in, which becomes 10 in or 0.254 m.
    const Case cases[] = {
        {1.0, 400, 1.0, "m", 0.2, "Grid: 0.2 m (Auto)"},
        {1.0, 400, 0.001, "mm", 0.2, "Grid: 200 mm (Auto)"},
        {0.5, 1000, 1.0, "m", 0.05, "Grid: 0.05 m (Auto)"},
        {0.25, 1000, 1.0, "m", 0.02, "Grid: 0.02 m (Auto)"},
        {1.25, 1000, 1.0, "m", 0.1, "Grid: 0.1 m (Auto)"},
        {3.0, 1000, 1.0, "m", 0.5, "Grid: 0.5 m (Auto)"},
        {3.0, 1000, 0.0254, "in", 0.254, "Grid: 10 in (Auto)"},
    };
    for (const Case& c : cases) {
        GridSpacing spacing;
        ASSERT_TRUE(sketchGridSpacing(c.scale, 600, c.height, c.metresPerUnit, false, 1.0,
                                      spacing));
        EXPECT_NEAR(spacing.snap, c.snap, 1e-12) << c.label;
        // Automatic mode has one spacing for both uses, hence the exact comparison.
        EXPECT_EQ(spacing.drawn, spacing.snap);
        EXPECT_NEAR(spacing.halfWidth, 600.0 * c.scale / c.height, 1e-12);
        EXPECT_EQ(sketchGridLabel(spacing, c.metresPerUnit, c.unit, false), c.label);
    }
}

TEST(SketchGrid, ManualSpacingSnapsAsSetAndIsDrawnCoarserWhenTooDense)
{
    // 1 mm on a view 10 m high: snapping stays 1 mm, lines every 200 mm (8 px at 400 px).
    GridSpacing spacing;
    ASSERT_TRUE(sketchGridSpacing(5.0, 400, 400, 0.001, true, 0.001, spacing));
    EXPECT_EQ(spacing.snap, 0.001);
    EXPECT_NEAR(spacing.drawn, 0.2, 1e-12);
    EXPECT_EQ(sketchGridLabel(spacing, 0.001, "mm", true),
              "Grid: 1 mm (Manual); display: 200 mm");

    // Exactly at the minimum drawn spacing (8 px): drawn as set, no display suffix.
    ASSERT_TRUE(sketchGridSpacing(1.0, 400, 400, 1.0, true, 0.04, spacing));
    EXPECT_EQ(spacing.drawn, 0.04);
    EXPECT_EQ(sketchGridLabel(spacing, 1.0, "m", true), "Grid: 0.04 m (Manual)");

    // A wide view: 1/500 of its width decides.
    ASSERT_TRUE(sketchGridSpacing(1.0, 8000, 400, 1.0, true, 0.01, spacing));
    // The view is 40 m wide, so 1/500 is 0.08 m and outweighs the 0.04 m that 8 px cover. That is
    // eight times the set 0.01 m, rounded up to ten times.
    EXPECT_NEAR(spacing.drawn, 0.1, 1e-12);

    // The manual spacing is only put to the test with the manual flag set; the scale must be valid
    // in automatic mode too.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(sketchGridSpacing(bad, 400, 400, 1.0, false, 1.0, spacing));
        EXPECT_FALSE(sketchGridSpacing(1.0, 400, 400, 1.0, true, bad, spacing));
    }
}

TEST(SketchGrid, LinesCoverTheViewPlusOneSpacingAtMost512PerDirection)
{
    // The view runs from -1 to 1, and one spacing more makes each line reach from -1.5 to 1.5. The
    // upper limit 1.5 gets a line of its own but -1.5 does not, which leaves six per direction,
    // those of constant u first.
    const auto segments = sketchGridSegments(0.0, 0.0, 1.0, 1.0, 0.5);
    ASSERT_EQ(segments.size(), 12u);
    const double us[] = {-1.0, -0.5, 0.0, 0.5, 1.0, 1.5};
    for (int i = 0; i < 6; ++i) {
        const PlaneSegment& s = segments[std::size_t(i)];
        EXPECT_EQ(s.u0, us[i]);
        EXPECT_EQ(s.u1, us[i]);
        EXPECT_EQ(s.v0, -1.5);
        EXPECT_EQ(s.v1, 1.5);
        const PlaneSegment& t = segments[std::size_t(i + 6)];
        EXPECT_EQ(t.v0, us[i]);
        EXPECT_EQ(t.u0, -1.5);
        EXPECT_EQ(t.u1, 1.5);
    }

    // Uncapped, 2000 m at 1 mm would need about two million lines of constant u alone.
    const auto dense = sketchGridSegments(3.0, -2.0, 1000.0, 2000.0, 1e-3);
    const auto vertical = std::count_if(dense.begin(), dense.end(),
                                        [](const PlaneSegment& s) { return s.u0 == s.u1; });
    EXPECT_EQ(vertical, 512);
    EXPECT_EQ(dense.size(), 1024u);
    EXPECT_TRUE(sketchGridSegments(0, 0, 1, 1, 0.0).empty());
}

TEST(SketchGrid, AxisArrowsFollowTheOriginAndTheDevicePixelRatio)
{
    SketchAxesLayout layout;
    ASSERT_TRUE(sketchAxesLayout(400, 300, 300, 200.0, 150.0, layout));
    ASSERT_TRUE(layout.horizontal && layout.vertical);
    ASSERT_EQ(layout.segments.size(), 6u);
    // 300 device pixels for a logical height of 300 give a ratio of 1 and a margin of 12 px. Each
    // axis takes three segments, the shaft first, so the vertical shaft is at index 3.
    EXPECT_EQ(layout.segments[0], (std::array<double, 4>{12, 150, 388, 150}));
    EXPECT_EQ(layout.segments[1], (std::array<double, 4>{383, 145, 388, 150}));
    EXPECT_EQ(layout.segments[3], (std::array<double, 4>{200, 12, 200, 288}));
    EXPECT_EQ(layout.horizontalLabel, (std::array<int, 2>{380, 143}));
    EXPECT_EQ(layout.verticalLabel, (std::array<int, 2>{192, 280}));
    EXPECT_EQ(layout.fontSize, 13);
    EXPECT_EQ(layout.lineWidth, 2.0);
    EXPECT_EQ(layout.haloWidth, 4.0);

    // Twice the device pixels: margins, widths and text double.
    ASSERT_TRUE(sketchAxesLayout(800, 600, 300, 400.0, 300.0, layout));
    EXPECT_EQ(layout.segments[0], (std::array<double, 4>{24, 300, 776, 300}));
    EXPECT_EQ(layout.fontSize, 26);
    EXPECT_EQ(layout.lineWidth, 4.0);
    // The label keeps clear of the bottom margin.
    ASSERT_TRUE(sketchAxesLayout(400, 300, 300, 200.0, 14.0, layout));
    EXPECT_EQ(layout.horizontalLabel[1], 30);

    // Origin left of the view: only the horizontal axis; off both sides: nothing.
    ASSERT_TRUE(sketchAxesLayout(400, 300, 300, -50.0, 150.0, layout));
    EXPECT_TRUE(layout.horizontal);
    EXPECT_FALSE(layout.vertical);
    // Success with an empty list differs from the refusals below: the layout is valid, but neither
    // axis crosses the view.
    ASSERT_TRUE(sketchAxesLayout(400, 300, 300, -50.0, 500.0, layout));
    EXPECT_TRUE(layout.segments.empty());

    // Below 44 device pixels either way, or without a finite origin, no arrows at all.
    EXPECT_FALSE(sketchAxesLayout(44, 300, 300, 20.0, 150.0, layout));
    EXPECT_TRUE(sketchAxesLayout(45, 300, 300, 20.0, 150.0, layout));
    EXPECT_FALSE(sketchAxesLayout(300, 44, 44, 150.0, 20.0, layout));
    EXPECT_FALSE(sketchAxesLayout(400, 300, 300, HUGE_VAL, 150.0, layout));
}

TEST(SketchGrid, AxisLetterFollowsTheWorldAxis)
{
    EXPECT_EQ(worldAxisLetter({1, 0, 0}), "X");
    EXPECT_EQ(worldAxisLetter({0, -1, 0}), "Y");
    EXPECT_EQ(worldAxisLetter({0, 0, 1}), "Z");
    // Y is the larger component here and X is still expected, so the letter does not simply follow
    // the largest one.
    EXPECT_EQ(worldAxisLetter({0.6, 0.8, 0}), "X");
    EXPECT_EQ(worldAxisLetter({0.3, 0.3, 0.9}), "Z");
}
