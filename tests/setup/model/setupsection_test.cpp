/*
 * Checks the JSON object that setupSectionJson builds from a SetupSectionState. Each test fills a
 * state by hand, converts it, and compares keys and values, with nested ignition and porous
 * objects checked through their own converters. The tests share no state, and fields they leave
 * alone keep the defaults of SetupSectionState.
 */
#include "setup/model/setupsection.h"

#include "setup/model/casejson.h"

#include <gtest/gtest.h>

#include <QJsonArray>

TEST(SetupSection, DomainRolesOnlyWhenAskedFor)
{
    SetupSectionState s;
    s.domainRoles = {{"Fluid", "fluid"}, {"Heater", "solid"}};
    s.fluidDomain = "Fluid";
    s.solidDomain = "Heater";
    const QJsonObject withRoles = setupSectionJson(s, true);
    const QJsonObject plain = setupSectionJson(s, false);
    EXPECT_EQ(withRoles["domain_roles"].toObject(),
              (QJsonObject{{"Fluid", "fluid"}, {"Heater", "solid"}}));
    EXPECT_FALSE(plain.contains("domain_roles"));
    // With domain_roles taken out, the two objects must be equal, so the flag can change nothing
    // else. The 39 keys counted below include domain_roles, which leaves 38 in the plain object.
    QJsonObject stripped = withRoles;
    stripped.remove("domain_roles");
    EXPECT_EQ(stripped, plain);
    EXPECT_EQ(plain["solid_domain"].toString(), "Heater");
    // Every key the project reader takes back, and nothing else.
    EXPECT_EQ(withRoles.keys().size(), 39);
}

TEST(SetupSection, RunSettingsAndPhysicsComeFromTheConfiguration)
{
    SetupSectionState s;
    s.config.steady = false;
    s.config.adaptive = true;
    s.config.iteration_number = 3;
    s.config.time_step = 0.002;
    s.config.write_interval = 7;
    s.config.model = 1;
    s.config.num_core = 4;
    s.config.mixture1_properties.name = "CH4";
    // Disagrees with mixture1_properties.name on purpose: the written mixture_gas1 must be "CH4",
    // not this stored name.
    s.config.mixture_gas1 = "stale";
    s.config.ignition.enabled = true;
    s.fluidMaterial.name = "Water";
    s.solidHeatSource = 1.5e5;
    const QJsonObject o = setupSectionJson(s, false);
    EXPECT_FALSE(o["steady"].toBool());
    EXPECT_TRUE(o["adaptive"].toBool());
    EXPECT_EQ(o["iteration_number"].toInt(), 3);
    EXPECT_DOUBLE_EQ(o["time_step"].toDouble(), 0.002);
    EXPECT_EQ(o["write_interval"].toInt(), 7);
    EXPECT_EQ(o["model"].toInt(), 1);
    EXPECT_EQ(o["num_core"].toInt(), 4);
    // The gas names are those of the materials written beside them.
    EXPECT_EQ(o["mixture_gas1"].toString(), "CH4");
    EXPECT_EQ(o["ignition"].toObject(), ignitionToJson(s.config.ignition));
    EXPECT_EQ(o["fluid"].toString(), "Water");
    EXPECT_EQ(o["fluid_properties"].toObject()["name"].toString(), "Water");
    EXPECT_DOUBLE_EQ(o["solid_heat_source"].toDouble(), 1.5e5);
}

TEST(SetupSection, ZonesTakeTheirDefaultsAndOnlyRotatingOnesWithASpeed)
{
    SetupSectionState s;
    // The coefficients decide which porous zones are written. "gone" has only a length and is left
    // out; "mesh" has neither length nor resistance and gets length 1 and model "Simple".
    // QVector3D stores floats, and 1.5 is exact in one, so the comparison as double holds.
    s.porousCoefficients = {{"filter", QVector3D(1.5f, 2, 3)}, {"mesh", QVector3D(0, 0, 4)}};
    s.porousLengths = {{"filter", 0.2}, {"gone", 9}};
    setupPorousZoneResistance darcy;
    darcy.model = "Viscous/Inertial";
    darcy.viscous = {1e5, 1e5, 1e5};
    s.porousResistances = {{"filter", darcy}};
    // For rotating zones the speed decides: "idle" has an axis but no rpm and is dropped, while
    // "spinner" is written with an empty axis. The spaces around fan's axis are trimmed.
    s.rotatingAxes = {{"fan", " 0 0 1 "}, {"idle", "1 0 0"}};
    s.rotatingRpm = {{"fan", 1200}, {"spinner", 60}};
    const QJsonObject o = setupSectionJson(s, false);

    const QJsonObject porous = o["porous_zones"].toObject();
    EXPECT_EQ(porous.keys(), (QStringList{"filter", "mesh"}));
    const QJsonObject filter = porous["filter"].toObject();
    EXPECT_DOUBLE_EQ(filter["ksiX"].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(filter["length"].toDouble(), 0.2);
    EXPECT_EQ(porousZoneResistanceFromJson(filter), darcy);
    const QJsonObject mesh = porous["mesh"].toObject();
    EXPECT_DOUBLE_EQ(mesh["length"].toDouble(), 1.0);
    EXPECT_EQ(mesh["model"].toString(), "Simple");
    EXPECT_EQ(porousZoneResistanceFromJson(mesh), setupPorousZoneResistance());

    const QJsonObject rotating = o["rotating_zones"].toObject();
    EXPECT_EQ(rotating.keys(), (QStringList{"fan", "spinner"}));
    EXPECT_EQ(rotating["fan"].toObject()["axis"].toString(), "0 0 1");
    EXPECT_DOUBLE_EQ(rotating["fan"].toObject()["rpm"].toDouble(), 1200);
    EXPECT_EQ(rotating["spinner"].toObject()["axis"].toString(), "");
}
