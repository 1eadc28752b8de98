// Numbers of a project file that their fields cannot hold: each is reset or refuses its record
// with one warning naming the section and key, and a number that is taken is written back as
// it was read.
#include "projecttest.h"

#include "base/logger.h"
#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "project/resultsection.h"
#include "setup/model/caserecords.h"
#include "support/logcapture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace vrix::test;

namespace {
QJsonObject plane(const QJsonArray& origin, const QJsonArray& normal)
{
    return QJsonObject{{"id", 1}, {"label", "Pln1"}, {"origin", origin}, {"normal", normal}};
}

struct Entities {
    QList<postPoint> points;
    QList<postLine> lines;
    QList<postPlane> planes;
    QList<postPatch> patches;
};

Entities resultEntities(const projectContents& c)
{
    Entities e;
    readResultEntities(c.resultSection, e.points, e.lines, e.planes, e.patches);
    return e;
}

// A project file holding one number its field cannot hold (or none), what the one warning
// says, and what the record reads as.
struct Case {
    const char* name;
    QJsonObject document;
    QString warning;  // how the one warning starts; empty: no warning
    std::function<void(const projectContents&)> check;
};

// Each case is read from a project file of its own: one warning, logged once, or none.
template <size_t N>
void readEach(const Case (&cases)[N], const std::function<QString(int)>& folder)
{
    int n = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        LogCapture log;
        projectManager pm;
        projectContents contents;
        QString error;
        ASSERT_TRUE(pm.readProjectFile(writeProject(folder(n++), t.document), contents, error))
            << error.toStdString();
        if (t.warning.isEmpty()) {
            EXPECT_TRUE(contents.valueWarnings.isEmpty())
                << contents.valueWarnings.join('\n').toStdString();
        } else if (contents.valueWarnings.size() != 1) {
            ADD_FAILURE() << contents.valueWarnings.size() << " warnings instead of one:\n"
                          << contents.valueWarnings.join('\n').toStdString();
        } else {
            EXPECT_TRUE(contents.valueWarnings[0].startsWith(t.warning))
                << contents.valueWarnings[0].toStdString();
            // Logged once, as a warning.
            EXPECT_EQ(log.lines.count(Logger::formatLine(1, "PRJ_VALUE", contents.valueWarnings[0])),
                      1)
                << log.lines.join('\n').toStdString();
        }
        if (t.check)
            t.check(contents);
    }
}

QJsonObject setupSet(const QJsonObject& set)
{
    return QJsonObject{{"03_Setup", QJsonObject{{"setup_set", set}}}};
}

QJsonObject boundaries(const char* list, const QJsonObject& record)
{
    return QJsonObject{
        {"03_Setup", QJsonObject{{"boundary_cond", QJsonObject{{list, QJsonArray{record}}}}}}};
}
}  // namespace

TEST_F(ProjectTest, NumbersTheirFieldsCannotHoldAreToldOnceAndNeverTakenAsTheyAre)
{
    const QJsonObject validStat{
        {"node_count", 10}, {"cell_count", 4}, {"ortho_avg_pct", 90}, {"skewness_pct", 80}};
    QJsonObject emptySkewness = validStat;
    emptySkewness["skewness_pct"] = "";
    const Case cases[] = {
        {"a plane origin beyond single precision",
         {{"05_Result", QJsonObject{{"planes", QJsonArray{plane({1e308, 0, 0}, {0, 0, 1})}}}}},
         "05_Result / planes[0] / origin[0]: 1e+308 is beyond 3.4028234663852886e+38, the "
         "largest number this field holds; the plane is not restored.",
         [](const projectContents& c) { EXPECT_TRUE(resultEntities(c).planes.isEmpty()); }},
        {"a plane normal too small for single precision",
         {{"05_Result", QJsonObject{{"planes", QJsonArray{plane({0, 0, 0}, {-1e-320, 0, 1})}}}}},
         "05_Result / planes[0] / normal[0]: -1e-320 is too small for this field; 0 is used",
         [](const projectContents& c) {
             const Entities e = resultEntities(c);
             ASSERT_EQ(e.planes.size(), 1);
             EXPECT_EQ(e.planes[0].nx, 0.0f);
             EXPECT_EQ(e.planes[0].nz, 1.0f);
         }},
        {"a probe point beyond what a case holds",
         {{"05_Result",
           QJsonObject{{"points", QJsonArray{QJsonObject{{"coords", QJsonArray{1e308, 0, 0}}},
                                              QJsonObject{{"coords", QJsonArray{1, 2, 3}}}}}}}},
         "05_Result / points[0] / coords[0]: 1e+308 is not a number from -1e+300 to 1e+300; the "
         "point is not restored.",
         [](const projectContents& c) {
             const Entities e = resultEntities(c);
             ASSERT_EQ(e.points.size(), 1);
             EXPECT_EQ(e.points[0].x, 1.0);
         }},
        {"an iteration count beyond an int",
         {{"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"iteration_number", 1e19}}}}}},
         "03_Setup / setup_set / iteration_number: 1e+19 is not a whole number from 0 to "
         "2147483647; 100 is used instead.",
         [](const projectContents& c) { EXPECT_EQ(c.setupConfig->iteration_number, 100); }},
        // Told also where the flow makes no use of it (an incompressible one).
        {"an acoustic model beyond those there are",
         {{"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"flow_mode", false},
                                                             {"acoustic_model", 1e299}}}}}},
         "03_Setup / setup_set / acoustic_model: 1e+299 is not a whole number from 0 to 1; 0 is "
         "used instead.",
         [](const projectContents& c) { EXPECT_EQ(c.setupConfig->acoustic_model, 0); }},
        {"a negative time step",
         {{"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"time_step", -1.797e308}}}}}},
         "03_Setup / setup_set / time_step: -1.797e+308 is not a number from 0 to 1e+300; 0.1 is "
         "used instead.",
         [](const projectContents& c) { EXPECT_EQ(c.setupConfig->time_step, 0.1); }},
        {"a format that does not exist",
         {{"01_Geometry", QJsonObject{{"solids", QJsonArray()}, {"solid_format", 1.797e308}}}},
         "01_Geometry / solid_format: 1.797e+308 is not 1; 1 is used instead.", nullptr},
        {"a sketch point far beyond the geometry's reach",
         {{"01_Geometry",
           QJsonObject{{"points", QJsonArray{QJsonObject{{"name", "P1"}, {"x", 1e308}, {"y", 0},
                                                         {"z", 0}},
                                             QJsonObject{{"name", "P2"}, {"x", 1}, {"y", 0},
                                                         {"z", 0}}}}}}},
         "01_Geometry / points[0] / x: 1e+308 is not a number from -1e+12 to 1e+12; the point is "
         "not restored.",
         [](const projectContents& c) {
             ASSERT_EQ(c.points.size(), 1);
             EXPECT_EQ(c.points[0].toObject()["name"].toString(), "P2");
         }},
        {"a monitor coordinate given as text",
         {{"04_Solution",
           QJsonObject{{"monitoringPoints",
                        QJsonArray{QJsonObject{{"name", "Pnt1"},
                                               {"coords", QJsonArray{"inf", 2, 3}}}}}}}},
         "04_Solution / monitoringPoints[0] / coords[0]: \"inf\" is not a number; 0 is used "
         "instead.",
         [](const projectContents& c) {
             ASSERT_EQ(c.monitoringPoints.size(), 1);
             EXPECT_EQ(c.monitoringPoints[0].x, 0.0f);
             EXPECT_EQ(c.monitoringPoints[0].y, 2.0f);
         }},
        {"an empty mesh skewness",
         {{"02_Mesh", QJsonObject{{"mesh_stat", emptySkewness}}}},
         "02_Mesh / mesh_stat / skewness_pct: \"\" is not a number; the mesh statistics are not "
         "restored.",
         [](const projectContents& c) { EXPECT_FALSE(c.meshStatistics.has_value()); }},
        {"a simulation type that names none",
         {{"00", QJsonObject{{"current", "geometry"}, {"simulation_type", 3}}}},
         "00 / simulation_type: 3 is not a whole number from 1 to 2; 1 is used instead.",
         [](const projectContents& c) { EXPECT_EQ(c.simulationType, 1); }},
        // The ends of each range are held, and so are the figures the mesh check could not
        // measure.
        {"numbers at the ends of their ranges",
         {{"02_Mesh",
           QJsonObject{{"mesh_stat", QJsonObject{{"node_count", 2147483647},
                                                 {"cell_count", -1},
                                                 {"ortho_avg_pct", 100},
                                                 {"skewness_pct", -1}}}}},
          {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"iteration_number", 2147483647},
                                                             {"time_step", 0},
                                                             {"total_step", 1e300}}}}},
          {"05_Result",
           QJsonObject{{"planes", QJsonArray{plane({3.4e38, -3.4e38, 1e-45}, {0, 0, 1})}}}}},
         "",
         [](const projectContents& c) {
             ASSERT_TRUE(c.meshStatistics.has_value());
             EXPECT_EQ(c.meshStatistics->nodeCount, 2147483647);
             EXPECT_EQ(c.setupConfig->iteration_number, 2147483647);
             EXPECT_EQ(c.setupConfig->total_step, 1e300);
             EXPECT_EQ(resultEntities(c).planes.size(), 1);
         }},
    };
    readEach(cases, [this](int n) { return scratch(QString("V%1").arg(n)); });
}

// The records of the setup section and the result entities' numbers get the same checks: each
// number a case (or an entity's field) cannot hold is reset, with one warning that names it.
TEST_F(ProjectTest, SetupRecordsAndEntityNumbersTheirFieldsCannotHoldAreToldOnce)
{
    const Case cases[] = {
        {"a fluid density beyond what a case holds",
         setupSet({{"fluid_properties", QJsonObject{{"name", "Oil"}, {"density", 1e308}}}}),
         "03_Setup / setup_set / fluid_properties / density: 1e+308 is not a number from "
         "-1e+300 to 1e+300; 1.225 is used instead.",
         [](const projectContents& c) {
             ASSERT_TRUE(c.fluidMaterial.has_value());
             EXPECT_EQ(c.fluidMaterial->density, 1.225);
             // The power law's default follows the density used.
             EXPECT_EQ(c.fluidMaterial->powerLawM, 1.225 * 1.46e-5);
         }},
        {"a phase's formation enthalpy given as text",
         setupSet({{"phase1_properties", QJsonObject{{"name", "Water"},
                                                     {"formationEnthalpy", "-2.8e5"}}}}),
         "03_Setup / setup_set / phase1_properties / formationEnthalpy: \"-2.8e5\" is not a "
         "number; none is used instead.",
         [](const projectContents& c) {
             EXPECT_FALSE(c.setupConfig->phase1_properties.formationEnthalpy.has_value());
         }},
        {"a JANAF coefficient of a species beyond what a case holds",
         setupSet({{"combustion_materials",
                    QJsonObject{{"CH4",
                                 QJsonObject{{"name", "CH4"},
                                             {"janaf", QJsonObject{{"Tlow", 200},
                                                                   {"Thigh", 6000},
                                                                   {"Tcommon", 1000},
                                                                   {"lowCpCoeffs",
                                                                    QJsonArray{1, 2, 3, 4, 5, 6,
                                                                               -1e301}},
                                                                   {"highCpCoeffs",
                                                                    QJsonArray{1, 2, 3, 4, 5, 6,
                                                                               7}}}}}}}}}),
         "03_Setup / setup_set / combustion_materials / CH4 / janaf / lowCpCoeffs[6]: -1e+301 "
         "is not a number from -1e+300 to 1e+300; 0 is used instead.",
         [](const projectContents& c) {
             const setupMaterial m = c.setupConfig->combustion_materials.value("CH4");
             EXPECT_EQ(m.lowCpCoeffs[6], 0.0);
             EXPECT_EQ(m.lowCpCoeffs[5], 6.0);
         }},
        {"an ignition temperature beyond what a case holds",
         setupSet({{"ignition", QJsonObject{{"enabled", true}, {"temperature", 1e308}}}}),
         "03_Setup / setup_set / ignition / temperature: 1e+308 is not a number from -1e+300 to "
         "1e+300; 1500 is used instead.",
         [](const projectContents& c) {
             EXPECT_EQ(c.setupConfig->ignition.temperature, 1500.0);
         }},
        {"an ignition corner given as text",
         setupSet({{"ignition", QJsonObject{{"boxMax", QJsonArray{1, "2", 3}}}}}),
         "03_Setup / setup_set / ignition / boxMax[1]: \"2\" is not a number; 0.01 is used "
         "instead.",
         [](const projectContents& c) {
             EXPECT_EQ(c.setupConfig->ignition.boxMax, (setupVector{1.0, 0.01, 3.0}));
         }},
        {"a two-phase axis beyond an int",
         setupSet({{"vof_initial_conditions",
                    QJsonObject{{"Tank", QJsonObject{{"distribution", 1}, {"axis", 1e19}}}}}}),
         "03_Setup / setup_set / vof_initial_conditions / Tank / axis: 1e+19 is not a whole "
         "number from 0 to 2; 2 is used instead.",
         [](const projectContents& c) {
             EXPECT_EQ(c.setupConfig->vof_initial_conditions.value("Tank").axis, 2);
             EXPECT_EQ(c.setupConfig->vof_initial_conditions.value("Tank").distribution, 1);
         }},
        {"a two-phase level beyond what a case holds",
         setupSet({{"vof_initial_conditions", QJsonObject{{"Tank", QJsonObject{{"level", -1e308}}}}}}),
         "03_Setup / setup_set / vof_initial_conditions / Tank / level: -1e+308 is not",
         [](const projectContents& c) {
             EXPECT_EQ(c.setupConfig->vof_initial_conditions.value("Tank").level, 0.0);
         }},
        {"a porous zone's viscous resistance beyond what a case holds",
         setupSet({{"porous_zones",
                    QJsonObject{{"Filter", QJsonObject{{"model", "Viscous/Inertial"},
                                                       {"viscousY", 1e308}}}}}}),
         "03_Setup / setup_set / porous_zones / Filter / viscousY: 1e+308 is not a number from "
         "-1e+300 to 1e+300; 0 is used instead.",
         [](const projectContents& c) {
             EXPECT_EQ(c.porousResistance.value("Filter").viscous[1], 0.0);
         }},
        {"a fan's pressure rise beyond what a case holds",
         boundaries("interfaces", QJsonObject{{"geometryName", "A"}, {"interfaceType", "Fan"},
                                              {"pressureRise", 1e308}}),
         "03_Setup / boundary_cond / interfaces[0] / pressureRise: 1e+308 is not a number from "
         "-1e+300 to 1e+300; 0 is used instead.",
         [](const projectContents& c) {
             ASSERT_EQ(c.interfaces.size(), 1);
             EXPECT_EQ(c.interfaces[0].pressureRise, 0.0);
         }},
        {"a porous baffle's coefficient beyond what a case holds",
         boundaries("interfaces", QJsonObject{{"geometryName", "A"},
                                              {"interfaceType", "Porous"},
                                              {"porousQuadratic", -1.7e308}}),
         "03_Setup / boundary_cond / interfaces[0] / porousQuadratic: -1.7e+308 is not",
         [](const projectContents& c) {
             ASSERT_EQ(c.interfaces.size(), 1);
             EXPECT_EQ(c.interfaces[0].porousQuadratic, 0.0);
         }},
        // A wall's emissivity and roughness are read against what the Wall dialog takes, so
        // that its first apply never changes them.
        {"a wall emissivity above 1",
         boundaries("walls", QJsonObject{{"geometryName", "w"}, {"emissivity", 1.5}}),
         "03_Setup / boundary_cond / walls[0] / emissivity: 1.5 is not a number from 0 to 1; 0.8 "
         "is used instead.",
         [](const projectContents& c) {
             ASSERT_EQ(c.walls.size(), 1);
             EXPECT_EQ(c.walls[0].emissivity, 0.8);
         }},
        {"a negative wall roughness",
         boundaries("walls", QJsonObject{{"geometryName", "w"}, {"roughness", -0.3}}),
         "03_Setup / boundary_cond / walls[0] / roughness: -0.3 is not a number from 0 to "
         "1e+300; 0 is used instead.",
         [](const projectContents& c) {
             ASSERT_EQ(c.walls.size(), 1);
             EXPECT_EQ(c.walls[0].roughness, 0.0);
         }},
        {"wall numbers at the ends of their ranges",
         QJsonObject{{"03_Setup",
                      QJsonObject{{"boundary_cond",
                                   QJsonObject{{"walls", QJsonArray{QJsonObject{{"geometryName", "a"},
                                                                                {"emissivity", 1},
                                                                                {"roughness", 0}},
                                                                    QJsonObject{{"geometryName", "b"},
                                                                                {"emissivity", 0},
                                                                                {"roughness", 1e300}}}}}}}}},
         "",
         [](const projectContents& c) {
             ASSERT_EQ(c.walls.size(), 2);
             EXPECT_EQ(c.walls[0].emissivity, 1.0);
             EXPECT_EQ(c.walls[1].emissivity, 0.0);
             EXPECT_EQ(c.walls[1].roughness, 1e300);
         }},
        {"an inlet's species fraction beyond what a case holds",
         boundaries("inlets",
                    QJsonObject{{"geometryName", "in"},
                                {"inletType", "Velocity"},
                                {"speciesMassFractions", QJsonObject{{"CH4", 1e308}, {"O2", 0.23}}}}),
         "03_Setup / boundary_cond / inlets[0] / speciesMassFractions / CH4: 1e+308 is not a "
         "number from -1e+300 to 1e+300; the species is left out.",
         [](const projectContents& c) {
             ASSERT_EQ(c.inlets.size(), 1);
             EXPECT_EQ(c.inlets[0].speciesMassFractions, (setupMassFractions{{"O2", 0.23}}));
         }},
        {"a plane number beyond an int",
         {{"05_Result",
           QJsonObject{{"planes", QJsonArray{QJsonObject{{"id", 1e19},
                                                         {"origin", QJsonArray{0, 0, 0}},
                                                         {"normal", QJsonArray{0, 0, 1}}}}}}}},
         "05_Result / planes[0] / id: 1e+19 is not a whole number from 0 to 2147483647; a new "
         "number is used instead.",
         [](const projectContents& c) {
             const Entities e = resultEntities(c);
             ASSERT_EQ(e.planes.size(), 1);
             EXPECT_EQ(e.planes[0].id, 1);
         }},
        {"a negative point number",
         {{"05_Result",
           QJsonObject{{"points", QJsonArray{QJsonObject{{"id", -4},
                                                         {"coords", QJsonArray{1, 2, 3}}}}}}}},
         "05_Result / points[0] / id: -4 is not a whole number from 0 to 2147483647",
         [](const projectContents& c) {
             const Entities e = resultEntities(c);
             ASSERT_EQ(e.points.size(), 1);
             EXPECT_EQ(e.points[0].id, 1);
         }},
        // The ends of each range are held.
        {"setup numbers at the ends of their ranges",
         setupSet({{"fluid_properties",
                    QJsonObject{{"density", 1e300}, {"viscosity", -1e300}, {"powerLawM", 1e300},
                                {"formationEnthalpy", -1e300}}},
                   {"ignition", QJsonObject{{"temperature", 1e300},
                                            {"boxMin", QJsonArray{-1e300, 0, 5e-324}}}},
                   {"vof_initial_conditions",
                    QJsonObject{{"Tank", QJsonObject{{"background_phase", 1},
                                                     {"distribution", 2},
                                                     {"axis", 0},
                                                     {"level", 1e300}}}}},
                   {"porous_zones", QJsonObject{{"Filter", QJsonObject{{"inertialZ", -1e300}}}}}}),
         "",
         [](const projectContents& c) {
             EXPECT_EQ(c.fluidMaterial->density, 1e300);
             EXPECT_EQ(c.setupConfig->ignition.boxMin[2], 5e-324);
             EXPECT_EQ(c.setupConfig->vof_initial_conditions.value("Tank").background_phase, 1);
             EXPECT_EQ(c.porousResistance.value("Filter").inertial[2], -1e300);
         }},
    };
    readEach(cases, [this](int n) { return scratch(QString("S%1").arg(n)); });
}

// What the reader takes is what the writer writes back: single-precision fields with their own
// digits, and numbers at the far end of their range neither lost nor turned into null.
TEST_F(ProjectTest, ResultNumbersThatAreTakenAreWrittenBackAsRead)
{
    const QJsonArray origin{3e38, 0.1, 1e-40};
    const QJsonArray normal{0, -0.6, 0.8};
    const QJsonArray coords{1e299, -2.5, 0};
    const QJsonObject result{
        {"planes", QJsonArray{plane(origin, normal)}},
        {"points", QJsonArray{QJsonObject{{"id", 1}, {"label", "Pnt1"}, {"coords", coords}}}}};
    QStringList warnings;
    Entities e;
    readResultEntities(result, e.points, e.lines, e.planes, e.patches, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    const QJsonObject written = resultEntitiesToJson(e.points, e.lines, e.planes, e.patches);
    const QJsonObject writtenPlane = written["planes"].toArray()[0].toObject();
    EXPECT_EQ(writtenPlane["origin"].toArray(), origin);
    EXPECT_EQ(writtenPlane["normal"].toArray(), normal);
    EXPECT_EQ(written["points"].toArray()[0].toObject()["coords"].toArray(), coords);
}

// A number no double holds makes the file unreadable; the message says where it stands.
TEST_F(ProjectTest, ANumberNoDoubleHoldsIsPlacedByLineAndColumn)
{
    const QString folder = scratch("Huge");
    QDir().mkpath(folder);
    const QString path = folder + "/huge.vrix";
    writeBytes(path, "{\n  \"00\": {\"current\": \"geometry\"},\n  \"05_Result\": {\"x\": [1, "
                     "1e400]}\n}\n");
    projectManager pm;
    projectContents contents;
    QString error;
    EXPECT_FALSE(pm.readProjectFile(path, contents, error));
    EXPECT_EQ(error, "Failed to open or parse project file.\n\n" + path +
                         " is not valid JSON: illegal number 1e400 at line 3, column 26.");
}
