/*
 * Checks that ignition, initial-condition, porous-zone and environment settings turn into JSON and
 * back without loss, and fixes what the readers make of malformed JSON. Each test first sends a
 * filled struct through its pair of functions, or compares the JSON written, then feeds broken
 * objects to the reader alone. The forms differ in how they answer bad input: ignition marks it as
 * not a number, while initial conditions and porous zones fall back to default values.
 */
#include "setup/model/casejson.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>

TEST(CaseForms, IgnitionReadsMalformedValuesAsNotANumber)
{
    const setupIgnition custom{true, 1700, {1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(ignitionFromJson(ignitionToJson(custom)), custom);
    EXPECT_EQ(ignitionToJson(custom)["boxMax"].toArray(), (QJsonArray{4, 5, 6}));

    setupIgnition enabled;
    enabled.enabled = true;
    EXPECT_EQ(ignitionFromJson(QJsonObject{{"enabled", true}}), enabled);

    // A bad entry spoils only itself when the array has three elements, so 1 and 2 survive around
    // "x". An array of the wrong length is rejected whole: all of boxMin is NaN although both its
    // numbers are valid.
    const setupIgnition hot = ignitionFromJson(QJsonObject{{"temperature", "hot"}});
    EXPECT_TRUE(std::isnan(hot.temperature));
    const setupIgnition shortBox = ignitionFromJson(
        QJsonObject{{"boxMin", QJsonArray{0, 0}}, {"boxMax", QJsonArray{1, "x", 2}}});
    for (double v : shortBox.boxMin)
        EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(shortBox.boxMax[0], 1.0);
    EXPECT_TRUE(std::isnan(shortBox.boxMax[1]));
    EXPECT_EQ(shortBox.boxMax[2], 2.0);
}

TEST(CaseForms, InitialConditionsAreClampedAndKeepTheirNames)
{
    setupVofInitialConditions conditions;
    conditions["water"] = setupVofInitialCondition{1, 1, 0, 0.25, {0, 1, 2}, {3, 4, 5}};
    EXPECT_EQ(vofInitialConditionFromJson(vofInitialConditionToJson(conditions)), conditions);

    // Phase 3, distribution 7, axis -1 and the two-element box_max must all read as the struct's
    // defaults, while "x" inside a full box_min becomes 0.
    const QJsonObject stored{{"odd", QJsonObject{{"background_phase", 3},
                                                 {"distribution", 7},
                                                 {"axis", -1},
                                                 {"box_min", QJsonArray{1, "x", 1}},
                                                 {"box_max", QJsonArray{9, 9}}}},
                             {"   ", QJsonObject()},
                             {" lead", QJsonObject()},
                             {"number", 4}};
    const setupVofInitialConditions read = vofInitialConditionFromJson(stored);
    // The blank name and the entry that is no object are dropped; the leading space of " lead" is
    // kept.
    EXPECT_EQ(read.keys(), (QStringList{" lead", "odd"}));
    setupVofInitialCondition expected;
    expected.box_min = {1, 0, 1};
    EXPECT_EQ(read["odd"], expected);
    EXPECT_EQ(read[" lead"], setupVofInitialCondition());
}

TEST(CaseForms, PorousResistanceAndEnvironment)
{
    const setupPorousZoneResistance r{"Viscous/Inertial", {1, 2, 3}, {4, 5, 6}};
    // The key already present shows that the writer adds to the object it is given and leaves
    // other entries alone.
    QJsonObject zone{{"ksiX", 1}};
    porousZoneResistanceToJson(zone, r);
    EXPECT_EQ(zone.keys(), (QStringList{"inertialX", "inertialY", "inertialZ", "ksiX", "model",
                                        "viscousX", "viscousY", "viscousZ"}));
    EXPECT_EQ(porousZoneResistanceFromJson(zone), r);
    EXPECT_EQ(porousZoneResistanceFromJson(QJsonObject{{"model", 1}}), setupPorousZoneResistance());

    EXPECT_EQ(environmentToJson(setupEnvironment()), (QJsonObject{{"pRefAbs", 101325},
                                                                  {"buoyancy", false},
                                                                  {"TRef", 288.15},
                                                                  {"g", QJsonArray{0, 0, -9.81}}}));
}
