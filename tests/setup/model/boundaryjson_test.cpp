/*
 * Fixes which JSON keys the boundary forms write for the project and for the report, and how fan
 * and porous members read back. Each test fills a form, converts it as a one-element list and
 * compares the keys or values of the resulting object. Project objects keep only the members that
 * the boundary's type uses, and report objects rename some of them. The last test passes one
 * object through both interface writers and both readers, then feeds the readers mistyped and
 * absent members.
 */
#include "setup/model/boundaryjson.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {
// Returns the keys of the first object. QJsonObject gives its keys in sorted order, so an expected
// list must be sorted before it is compared. An empty array yields an empty list, not a crash.
QStringList keysOf(const QJsonArray& array)
{
    return array.at(0).toObject().keys();
}

// Keys that an inlet writes whatever its type; the cases below add the ones that depend on the
// type.
const QStringList kInletAlways{"I",
                               "L",
                               "compositionPreset",
                               "epsilon",
                               "geometryName",
                               "inletType",
                               "k",
                               "mixtureEnabled",
                               "mixtureFraction1",
                               "mixtureFraction2",
                               "mixtureGas1",
                               "mixtureGas2",
                               "omega",
                               "radiation_temperature",
                               "speciesMassFractions",
                               "temperature",
                               "vofFraction1"};
}  // namespace

TEST(BoundaryForms, InletStoresOnlyWhatItsKindUses)
{
    // The last case differs from the first only in case and gets no extra keys: type names match
    // exactly, and an unknown one adds nothing.
    const QList<QPair<QString, QStringList>> cases{
        {"Velocity", {"U", "V", "W"}},
        {"Mass flow", {"massFlow"}},
        {"Pressure", {"pressure"}},
        {"Freestream", {"U", "V", "W", "pressure"}},
        {"Open", {"U", "V", "W", "pressure"}},
        {"velocity", {}},
    };
    for (const auto& [kind, extra] : cases) {
        strInlet in;
        in.inletType = kind;
        QStringList expected = kInletAlways + extra;
        expected.sort();
        EXPECT_EQ(keysOf(inletToProjectJson({in})), expected) << kind.toStdString();
    }
    strInlet in;
    // Species go into a nested object keyed by name, so the mixture can have any number of them.
    in.speciesMassFractions = {{"CH4", 0.25}, {"O2", 0.75}};
    EXPECT_EQ(inletToProjectJson({in}).at(0)["speciesMassFractions"].toObject(),
              (QJsonObject{{"CH4", 0.25}, {"O2", 0.75}}));
}

TEST(BoundaryForms, OutletStoresBackflowOnlyWhenOpen)
{
    const QStringList always{"compositionPreset",     "geometryName",         "outletType",
                             "radiation_temperature", "speciesMassFractions", "temperature",
                             "vofBackflowFraction1"};
    const QList<QPair<QString, QStringList>> cases{
        {"Pressure", {"pressure"}},
        {"Mass flow", {"massFlow"}},
        {"Open", {"I", "L", "U", "V", "W", "pressure"}},
        {"", {"pressure"}},
    };
    for (const auto& [kind, extra] : cases) {
        strOutlet out;
        out.outletType = kind;
        QStringList expected = always + extra;
        expected.sort();
        EXPECT_EQ(keysOf(outletToProjectJson({out})), expected) << kind.toStdString();
    }
}

TEST(BoundaryForms, ReportFormsUseTheirOwnKeys)
{
    strInlet in;
    in.geometryName = "in";
    in.inletType = "Pressure";
    in.U = 2;
    const QJsonObject inlet = inletToReportJson({in}).at(0).toObject();
    EXPECT_EQ(inlet["name"].toString(), "in");
    EXPECT_EQ(inlet["type"].toString(), "Pressure");
    EXPECT_EQ(inlet["velocity"].toArray(), (QJsonArray{2.0, 0.0, 0.0}));
    // The inlet report keeps massFlow even for a pressure inlet, so it does not filter by type as
    // the project form does. The outlet report below does filter: a mass flow outlet has no
    // pressure key.
    EXPECT_TRUE(inlet.contains("massFlow"));
    EXPECT_FALSE(inlet.contains("vofFraction1"));
    EXPECT_FALSE(inlet.contains("geometryName"));

    strOutlet out;
    out.outletType = "Mass flow";
    EXPECT_EQ(keysOf(outletToReportJson({out})),
              (QStringList{"compositionPreset", "massFlow", "name", "radiation_temperature",
                           "speciesMassFractions", "temperature", "type"}));

    const QJsonObject wall = wallToReportJson({strWall()}).at(0).toObject();
    // The exact count makes a newly added key fail the test until someone decides whether it
    // belongs in the report.
    EXPECT_EQ(wall.size(), 12);
    EXPECT_FALSE(wall.contains("ambientTemperature"));
    EXPECT_FALSE(wall.contains("heatTransferCoeff"));
    EXPECT_EQ(symmetryToReportJson({strSymmetry{"s"}}), (QJsonArray{QJsonObject{{"name", "s"}}}));

    strInterface f;
    f.geometryName = "fan";
    f.interfaceType = "Fan";
    QJsonObject project = interfaceToProjectJson({f}).at(0).toObject();
    QJsonObject report = interfaceToReportJson({f}).at(0).toObject();
    EXPECT_EQ(project.size(), 21);
    EXPECT_EQ(report["name"].toString(), "fan");
    EXPECT_EQ(report["type"].toString(), "Fan");
    // Only the name and type keys differ between the two interface forms. With those removed from
    // both sides, the remaining 19 members must be identical.
    project.remove("geometryName");
    project.remove("interfaceType");
    report.remove("name");
    report.remove("type");
    EXPECT_EQ(report, project);
}

TEST(BoundaryForms, FanAndPorousMembersReadBackWithDefaults)
{
    strInterface f;
    f.porousModel = "Viscous/Inertial";
    f.porousLinear = 1;
    f.porousQuadratic = 2;
    f.pressureRise = 30;
    f.fanReverse = true;
    f.swirlAngle = -10;
    f.fanCenterX = 1, f.fanCenterY = 2, f.fanCenterZ = 3;
    f.hubDiameter = 0.1, f.tipDiameter = 0.4;
    QJsonObject o;
    fanToJson(o, f);
    porousInterfaceToJson(o, f);
    // Eleven members were set above and eleven keys must result, so the two writers share one
    // object without overwriting each other's keys.
    EXPECT_EQ(o.size(), 11);
    strInterface back;
    fanFromJson(o, back);
    porousInterfaceFromJson(o, back);
    EXPECT_EQ(back, f);

    // Starts from the filled form, not an empty one, so that a reader which skipped an absent or
    // mistyped member would leave an old value behind. Text for a number, a number for text and
    // missing keys must all end as the default.
    strInterface defaults = f;
    fanFromJson(QJsonObject{{"pressureRise", "high"}}, defaults);
    porousInterfaceFromJson(QJsonObject{{"porousModel", 3}}, defaults);
    EXPECT_EQ(defaults, strInterface());
}
