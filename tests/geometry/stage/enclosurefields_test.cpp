// The Enclosure dialog's numbers: defaults in tenths of the display unit rounded up, the
// one-decimal rewriting of fields and the readers of the three shapes.
#include "geometry/kernel/solid.h"
#include "geometry/stage/enclosurefields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace g = vrix::geometry;
using namespace vrix::geostage;

namespace {

g::EnclosureSources cube(double size)
{
    g::Solid solid;
    EXPECT_TRUE(g::boxFromCorners({0, 0, 0}, {size, size, size}, solid));
    return g::EnclosureSources{solid};
}

g::Solid boundsOf(const g::EnclosureSources& sources)
{
    g::Solid bounds;
    std::string message;
    EXPECT_TRUE(sources.boxEnclosure({0, 0, 0, 0, 0, 0}, bounds, message)) << message;
    return bounds;
}

}  // namespace

TEST(EnclosureFields, DisplayUnitsFollowTheSystemAndTheSmallUnitToggle)
{
    const struct {
        int system;
        bool small;
        double factor;
        const char* label;
    } cases[] = {{0, true, 0.001, "mm"}, {0, false, 1.0, "m"},
                 {1, true, 0.0254, "in"}, {1, false, 0.3048, "ft"}};
    for (const auto& c : cases) {
        const EnclosureUnit unit = enclosureUnit(c.system, c.small);
        EXPECT_EQ(unit.metresPerUnit, c.factor);
        EXPECT_EQ(unit.label, c.label);
    }
}

TEST(EnclosureFields, DefaultsRoundUpToTheNextTenthButNotOnRoundingNoise)
{
    const struct {
        double metres;
        double perUnit;
        const char* text;
    } cases[] = {
        {0.2, 0.001, "200.0"},      // 0.2 / 0.001 is 200.00000000000003 in doubles
        {0.20001, 0.001, "200.1"},  // 200.01 mm shown rounded up
        {0.01, 0.001, "10.0"},
        {0.2, 1.0, "0.2"},
        {0.21, 1.0, "0.3"},         // coarse in metres, but the shape only grows
        {3 * 0.0254, 0.0254, "3.0"},
        {0.0, 0.001, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oneDecimalText(tenthsRoundedUp(c.metres, c.perUnit)), c.text) << c.metres;
}

TEST(EnclosureFields, LeavingAFieldRewritesItsNumberWithOneDecimal)
{
    const struct {
        const char* typed;
        double bottom;
        const char* shown;  // null: the field is left as it is
    } cases[] = {
        {"12.34", 0, "12.3"}, {"-0.04", -1e12, "0.0"}, {"50", 0, "50.0"},
        {"12.3", 0, nullptr},  // already one decimal
        {"", 0, nullptr},      {"abc", 0, nullptr},  {"-1", 0, nullptr},
        {"1e13", 0, nullptr},  {"inf", 0, nullptr},  {"-7.26", -1e12, "-7.3"},
        // A small clearance in metres must not become 0, which pinches the enclosure; a
        // centre coordinate may.
        {"0.01", 0, nullptr},  {"0.049", 0, nullptr}, {"0.00", 0, "0.0"},
        {"0.06", 0, "0.1"},    {"0.01", -1e12, "0.0"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> shown = normalizedLengthText(c.typed, c.bottom);
        if (c.shown)
            EXPECT_EQ(shown.value_or("(unchanged)"), c.shown) << c.typed;
        else
            EXPECT_FALSE(shown.has_value()) << c.typed << " became " << shown->toStdString();
    }
}

TEST(EnclosureFields, ClearancesAreReadMinusPlusAndReturnedLowerThenUpper)
{
    g::EnclosureClearances out{};
    std::array<bool, 6> valid{};
    EXPECT_TRUE(readClearanceTexts({"1", "2", "3", "4", "5", "6"}, 0.001, out, valid));
    const g::EnclosureClearances expected{0.001, 0.003, 0.005, 0.002, 0.004, 0.006};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;

    // An empty, negative, infinite or oversized field is refused and contributes 0.
    EXPECT_FALSE(readClearanceTexts({"", "-1", "inf", "2e12", "0", "7"}, 1.0, out, valid));
    EXPECT_EQ(valid, (std::array<bool, 6>{false, false, false, false, true, true}));
    EXPECT_EQ(out, (g::EnclosureClearances{0, 0, 0, 0, 0, 7}));
}

TEST(EnclosureFields, SphereAndCylinderReadersNeedPositiveSizes)
{
    g::EnclosureSphere sphere;
    std::array<bool, 4> sphereValid{};
    EXPECT_TRUE(readSphereTexts({"-5", "0", "1e12", "2"}, 0.001, sphere, sphereValid));
    EXPECT_DOUBLE_EQ(sphere.centre.x, -0.005);
    EXPECT_DOUBLE_EQ(sphere.centre.z, 1e9);
    EXPECT_DOUBLE_EQ(sphere.radius, 0.002);
    EXPECT_FALSE(readSphereTexts({"0", "-2e12", "0", "0"}, 1.0, sphere, sphereValid));
    EXPECT_EQ(sphereValid, (std::array<bool, 4>{true, false, true, false}));

    g::EnclosureCylinder cylinder;
    std::array<bool, 2> cylinderValid{};
    EXPECT_TRUE(readCylinderTexts({"3", "4"}, 1, 0.3048, cylinder, cylinderValid));
    EXPECT_EQ(cylinder.axis, 1);
    EXPECT_DOUBLE_EQ(cylinder.radius, 3 * 0.3048);
    EXPECT_DOUBLE_EQ(cylinder.length, 4 * 0.3048);
    EXPECT_FALSE(readCylinderTexts({"0", "x"}, 0, 1.0, cylinder, cylinderValid));
    EXPECT_EQ(cylinderValid, (std::array<bool, 2>{false, false}));
}

TEST(EnclosureFields, DefaultsAroundTwoMetreCubes)
{
    const g::EnclosureSources two = cube(2.0);
    const g::Solid bounds = boundsOf(two);
    const EnclosureDefaults d = enclosureDefaults(two, &bounds, 0.001);
    EXPECT_DOUBLE_EQ(d.clearance, 0.2);
    EXPECT_EQ(d.clearanceText, "200.0");
    EXPECT_EQ(d.centreTexts, (std::array<QString, 3>{"1000.0", "1000.0", "1000.0"}));
    // sqrt(3) m to the farthest corner plus the clearance: 1932.05 mm, rounded up.
    EXPECT_EQ(d.sphereRadiusText, "1932.1");
    // The tightest cylinder along Z has radius sqrt(2) m and length 2 m.
    EXPECT_EQ(fittedCylinderTexts(two, true, 2, d.clearance, 0.001),
              (std::array<QString, 2>{"1614.3", "2400.0"}));

    const g::EnclosureSources wider = cube(2.0001);
    const g::Solid widerBounds = boundsOf(wider);
    EXPECT_EQ(enclosureDefaults(wider, &widerBounds, 0.001).clearanceText, "200.1");

    // Without usable sources: 0.01 m everywhere, centred at the origin.
    const EnclosureDefaults none = enclosureDefaults({}, nullptr, 0.001);
    EXPECT_EQ(none.clearanceText, "10.0");
    EXPECT_EQ(none.centreTexts, (std::array<QString, 3>{"0.0", "0.0", "0.0"}));
    EXPECT_EQ(none.sphereRadiusText, "10.0");
    EXPECT_EQ(fittedCylinderTexts({}, false, 0, none.clearance, 0.001),
              (std::array<QString, 2>{"10.0", "20.0"}));
}
