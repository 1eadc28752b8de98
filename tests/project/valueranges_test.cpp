// Numbers of a project file that their fields cannot hold: each is reset or refuses its record
// with one warning naming the section and key, and a number that is taken is written back as
// it was read.
#include "projecttest.h"

#include "base/logger.h"
#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "project/resultsection.h"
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
}  // namespace

TEST_F(ProjectTest, NumbersTheirFieldsCannotHoldAreToldOnceAndNeverTakenAsTheyAre)
{
    const QJsonObject validStat{
        {"node_count", 10}, {"cell_count", 4}, {"ortho_avg_pct", 90}, {"skewness_pct", 80}};
    QJsonObject emptySkewness = validStat;
    emptySkewness["skewness_pct"] = "";
    struct Case {
        const char* name;
        QJsonObject document;
        QString warning;  // how the one warning starts; empty: no warning
        std::function<void(const projectContents&)> check;
    };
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
    int n = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        LogCapture log;
        projectManager pm;
        projectContents contents;
        QString error;
        ASSERT_TRUE(pm.readProjectFile(
            writeProject(scratch(QString("V%1").arg(n++)), t.document), contents, error))
            << error.toStdString();
        if (t.warning.isEmpty()) {
            EXPECT_TRUE(contents.valueWarnings.isEmpty())
                << contents.valueWarnings.join('\n').toStdString();
        } else {
            ASSERT_EQ(contents.valueWarnings.size(), 1)
                << contents.valueWarnings.join('\n').toStdString();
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
