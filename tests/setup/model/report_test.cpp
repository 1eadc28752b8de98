#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {
QJsonObject report(const QString& project)
{
    return QJsonDocument::fromJson(vrix::test::fileBytes(project + "/Result/report.json")).object();
}
}  // namespace

TEST(SetupReport, SectionMirrorsTheSetup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(vrix::test::writeCaseFile(dir.filePath("Result/report.json"),
                                          R"({"geometry": {"solids": 2}})"));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.adaptive = true;
    setup.fluidMaterial = lookupMaterial("Air");
    setup.turbulenceModelName = "kOmegaSST";
    setup.emitSetupReport();
    QJsonObject root = report(dir.path());
    EXPECT_EQ(root["geometry"].toObject()["solids"].toInt(), 2);
    const QJsonObject section = root["setup"].toObject();
    EXPECT_EQ(section.keys(), QStringList({"boundaries", "material", "numCore", "physics", "run"}));
    EXPECT_FALSE(section["run"].toObject()["adaptive"].toBool());
    // Without a written case there is no schedule to tell: the Setup stage's interval is not
    // what a steady case saves by.
    EXPECT_EQ(section["run"].toObject().keys(),
              QStringList({"adaptive", "dt", "maxIter", "steady", "totalTime"}));
    EXPECT_FALSE(section["physics"].toObject().contains("g"));
    EXPECT_EQ(section["material"].toObject()["Name"].toString(), "Air");
    EXPECT_EQ(section["physics"].toObject()["model"].toString(), "kOmegaSST");
    EXPECT_EQ(section["boundaries"].toObject()["walls"].toArray(), QJsonArray());
    EXPECT_EQ(section["boundaries"].toObject().keys(),
              QStringList({"inlet", "interface", "outlet", "symmetry", "walls"}));

    setup.combustion_model = 1;
    setup.flow_mode = false;
    // No writer patches an ignition region into a case: the report does not say it has one.
    setup.ignition = setupIgnition{true, 1e6, {1, 1, 1}, {2, 2, 2}};
    setup.vof = true;
    setup.steady = false;
    setup.total_step = 1.5;
    setup.emitSetupReport();
    root = report(dir.path());
    const QJsonObject again = root["setup"].toObject();
    EXPECT_EQ(again["combustion"].toObject()["closure"].toString(), "laminar");
    EXPECT_EQ(again["combustion"].toObject()["ignition"].toObject(),
              (QJsonObject{{"enabled", false}}));
    EXPECT_TRUE(again["run"].toObject()["adaptive"].toBool());
    EXPECT_EQ(again["run"].toObject()["totalTime"].toDouble(), 1.5);
    EXPECT_TRUE(again["vof"].toObject().contains("initialConditions"));
    EXPECT_EQ(root["geometry"].toObject()["solids"].toInt(), 2);
}

// A compressible gas has no one density: the report gets p M / (R T) at the reference pressure
// and the initial temperature; a liquid or an incompressible gas keeps its material's density.
TEST(SetupReport, GasDensityAtTheReferenceState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(vrix::test::writeCaseFile(dir.filePath("Result/report.json"), "{}"));
    ::Setup setup;
    setup.setPath(dir.path());
    setup.fluidMaterial = lookupMaterial("Air");
    setup.flow_type = false;
    setup.pRef = 2e5;
    setup.emitSetupReport();
    QJsonObject material = report(dir.path())["setup"].toObject()["material"].toObject();
    const double T = setup.initialTemperature();
    EXPECT_EQ(material["pRef"].toDouble(), 2e5);
    EXPECT_EQ(material["TRef"].toDouble(), T);
    EXPECT_NEAR(material["rhoRef"].toDouble(),
                2e5 * setup.fluidMaterial.molecularWeight / (8314.46261815324 * T), 1e-12);
    setup.flow_type = true;
    setup.emitSetupReport();
    material = report(dir.path())["setup"].toObject()["material"].toObject();
    EXPECT_FALSE(material.contains("rhoRef"));
    EXPECT_EQ(material["rho"].toDouble(), setup.fluidMaterial.density);
}
