/*
 * Checks how result points, lines, planes and patches travel between memory and the "05_Result"
 * section of a project file. The tests write a JSON document into a folder, read it back and
 * compare the lists, so they pin both the stored form and the repairs made to sparse or malformed
 * entries. Reading goes through projectParser, which fills four lists passed by reference, or
 * through projectManager, which returns one record. Log messages are caught by a LogCapture that
 * has to exist before the read starts.
 */
#include "projecttest.h"

#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "project/resultsection.h"
#include "support/logcapture.h"

#include <QJsonArray>

using namespace vrix::test;

namespace {
struct Entities {
    QList<postPoint> points;
    QList<postLine> lines;
    QList<postPlane> planes;
    QList<postPatch> patches;
};

// The list starts with a stale point because reading must replace what the caller passed in. The
// tests for missing or broken projects expect an empty list even though nothing was read.
Entities readResults(const QString& path)
{
    Entities e;
    e.points = {postPoint{9, "stale", 0, 0, 0, {}, {}}};
    projectParser parser;
    parser.projectPath = path;
    parser.readResults(e.points, e.lines, e.planes, e.patches);
    return e;
}

// Hands the parser the folder rather than the file, so finding the project file is part of what is
// tested.
Entities readSection(const QString& folder, const QJsonObject& result)
{
    writeProject(folder, QJsonObject{{"05_Result", result}});
    return readResults(folder);
}

// The values are positional, so reordering the fields of postBarSettings changes what they set
// here.
postBarSettings customBar()
{
    return postBarSettings{false, -1.5, 2.5, 7, false, 0.5, 9, true, true};
}
}  // namespace

TEST_F(ProjectTest, ResultEntitiesRoundTripThroughTheProjectFile)
{
    postPoint point{3, "Inlet probe", 0.1, -2.0, 3.25, "p", "101325 Pa"};
    postLine line{2, "Ln2", 0, 0, 0, 1, 2, 3, "U"};
    postPlane plane;
    plane.id = 1;
    plane.label = "Mid";
    // 0.1f is chosen because single and double precision disagree on it; a value such as 0.5 would
    // look the same however it was written.
    plane.ox = 0.1f;
    plane.nz = 1.0f;
    plane.contourVars = {"p", "T"};
    plane.hasVector = true;
    // The two variables get separate settings, which shows that settings stay tied to their
    // variable.
    plane.contourSettings = {{"p", customBar()}, {"T", postBarSettings()}};
    plane.vectorSettings = customBar();
    postPatch patch;
    patch.name = "outlet";
    patch.contourVars = {"T"};
    patch.contourSettings = {{"T", customBar()}};
    postPatch noPlot;
    noPlot.name = "wall";
    // A blank variable name counts as nothing to plot, so this patch is dropped and only one of
    // the two passed in is stored.
    noPlot.contourVars = {"  "};

    const QString folder = scratch("Results");
    writeProject(folder, QJsonObject{{"05_Result", QJsonObject{{"report_generated", true}}}});
    projectManager pm;
    ASSERT_TRUE(pm.saveResultStage(
        folder, resultEntitiesToJson({point}, {line}, {plane}, {patch, noPlot}), false));
    // The project file is named after its folder in lower case: Results gives results.vrix.
    const QJsonObject stored = readJson(folder + "/results.vrix")["05_Result"].toObject();
    // A single-precision field is written with its own digits: 0.1, not 0.10000000149011612.
    EXPECT_EQ(stored["planes"].toArray()[0].toObject()["origin"].toArray()[0].toDouble(), 0.1);
    EXPECT_EQ(stored["patches"].toArray().size(), 1);

    const Entities e = readResults(folder);
    EXPECT_EQ(e.points, QList<postPoint>{point});
    EXPECT_EQ(e.lines, QList<postLine>{line});
    EXPECT_EQ(e.planes, QList<postPlane>{plane});
    EXPECT_EQ(e.patches, QList<postPatch>{patch});
}

TEST_F(ProjectTest, ResultEntitiesAreNumberedAndLabelledOnReading)
{
    const QJsonObject result{
        {"points", QJsonArray{QJsonObject{{"id", 1}, {"label", "A"}}, QJsonObject{{"label", " "}},
                              QJsonObject{{"id", 0}, {"x", 1}, {"y", 2}, {"z", 3}},
                              QJsonObject{{"id", 4}, {"label", "  "}, {"coords", QJsonArray{1, 2}}},
                              "not an object"}},
        {"lines",
         QJsonArray{QJsonObject{{"x1", 1}, {"y1", 2}, {"z1", 3}, {"x2", 4}, {"y2", 5}, {"z2", 6}}}},
        {"planes",
         QJsonArray{QJsonObject{{"ox", 1},
                                {"oy", 2},
                                {"oz", 3},
                                {"nx", 0},
                                {"ny", 1},
                                {"nz", 0},
                                {"contourVars", QJsonArray()},
                                {"variable", " p "},
                                {"type", " Vector "}},
                    QJsonObject{{"contourVars", QJsonArray{"p", " p", "U", ""}},
                                {"contourSettings",
                                 QJsonObject{{" p ", QJsonObject{{"ticks", 7.5}, {"max", 3}}},
                                             {"U", 4},
                                             {" ", QJsonObject()}}},
                                {"vectorSettings", "none"}}}},
        {"patches", QJsonArray{QJsonObject{{"name", " "}, {"contourVars", QJsonArray{"p"}}},
                               QJsonObject{{"name", "bare"}},
                               QJsonObject{{"name", " inlet "}, {"type", "vector"}}}}};
    const Entities e = readSection(scratch("Numbers"), result);
    ASSERT_EQ(e.points.size(), 5);
    // Unnumbered points take the least numbers no point holds: no two share an id.
    EXPECT_EQ(e.points[0].id, 1);
    // Ids 1 and 4 are held, so the unnumbered entries get 2, 3 and 5 in list order. An id of 0
    // counts as unnumbered. The 4 stands behind two of them in the file, so held ids must be known
    // before the first free one is given out.
    EXPECT_EQ(e.points[1].id, 2);
    EXPECT_EQ(e.points[1].label, "Pnt2");
    EXPECT_EQ(e.points[2].id, 3);
    EXPECT_EQ(e.points[2].label, "Pnt3");
    EXPECT_EQ((std::array{e.points[2].x, e.points[2].y, e.points[2].z}),
              (std::array{1.0, 2.0, 3.0}));
    EXPECT_EQ(e.points[3].label, "Pnt4");
    // Two coordinates are not a position: the point stays at the origin instead of becoming (1, 2,
    // 0).
    EXPECT_EQ((std::array{e.points[3].x, e.points[3].y, e.points[3].z}),
              (std::array{0.0, 0.0, 0.0}));
    EXPECT_EQ(e.points[4].label, "Pnt5");

    ASSERT_EQ(e.lines.size(), 1);
    EXPECT_EQ(e.lines[0].label, "Ln1");
    EXPECT_EQ(e.lines[0].z2, 6.0);

    ASSERT_EQ(e.planes.size(), 2);
    EXPECT_EQ(e.planes[0].label, "Pln1");
    EXPECT_EQ(e.planes[0].oz, 3.0f);
    EXPECT_EQ(e.planes[0].ny, 1.0f);
    // An empty contourVars list falls back to the single "variable", trimmed. The type is matched
    // without regard to spaces or case, so " Vector " turns the vector plot on.
    EXPECT_EQ(e.planes[0].contourVars, QStringList{"p"});
    EXPECT_TRUE(e.planes[0].hasVector);
    EXPECT_EQ(e.planes[1].label, "Pln2");
    // Names are trimmed before duplicates and blanks are removed: "p", " p", "U", "" leaves p and
    // U.
    EXPECT_EQ(e.planes[1].contourVars, (QStringList{"p", "U"}));
    // Only max differs from the defaults: 7.5 is no whole number of ticks and is ignored. The
    // entries for U and the blank name are dropped.
    postBarSettings ticks;
    ticks.max = 3;
    EXPECT_EQ(e.planes[1].contourSettings, (QMap<QString, postBarSettings>{{"p", ticks}}));
    EXPECT_EQ(e.planes[1].vectorSettings, postBarSettings());

    // The blank name and the patch with nothing to draw are both skipped.
    ASSERT_EQ(e.patches.size(), 1);
    EXPECT_EQ(e.patches[0].name, "inlet");
    EXPECT_TRUE(e.patches[0].hasVector);
}

TEST_F(ProjectTest, ResultReaderFindsTheProjectFileOrSaysWhyNot)
{
    const QString folder = scratch("Proj");
    const QJsonObject withPoint{
        {"05_Result", QJsonObject{{"points", QJsonArray{QJsonObject{{"label", "x"}}}}}}};
    writeJson(folder + "/b.vrix", withPoint);
    writeJson(folder + "/A.vrix",
              QJsonObject{{"05_Result", QJsonObject{{"lines", QJsonArray{QJsonObject()}}}}});
    Entities e = readResults(folder);
    EXPECT_EQ(e.lines.size(), 1);  // the first file by name
    // A file named after the folder goes before A.vrix, although A.vrix sorts first.
    writeJson(folder + "/proj.vrix", withPoint);
    e = readResults(folder);
    EXPECT_EQ(e.points.size(), 1);
    EXPECT_TRUE(e.lines.isEmpty());
    // A path to the file itself works too, with the extension in capitals. The array element 1 is
    // no object but still yields a plane.
    writeJson(scratch("Other") + "/MODEL.VRIX",
              QJsonObject{{"05_Result", QJsonObject{{"planes", QJsonArray{1}}}}});
    EXPECT_EQ(readResults(scratch("Other") + "/MODEL.VRIX").planes.size(), 1);

    // This is valid JSON, but a project document must be an object at its top level.
    writeBytes(scratch("Garbled") + "/garbled.vrix", "[1]");
    struct Case {
        QString path;
        QString line;
    };
    const Case cases[] = {
        {scratch("x") + "/missing", "[❌ Error][ERR015] Project root directory does not exist."},
        {scratch("Empty"), "[❌ Error][ERR015] No .vrix file found in project directory."},
        {scratch("Garbled"), "[❌ Error][ERR016] Invalid .vrix JSON document."},
    };
    // Comparing the whole log means a second message fails the test as well as a wrong one.
    for (const Case& c : cases) {
        LogCapture log;
        e = readResults(c.path);
        EXPECT_TRUE(e.points.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(log.lines, QStringList{c.line});
    }
    // A section without entities reads nothing and says nothing.
    LogCapture log;
    EXPECT_TRUE(readSection(scratch("NoResult"), QJsonObject()).points.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(ProjectTest, ResultSectionRecordNamesTheSolutionCaseAndTheEntities)
{
    const QString folder = root() + "/Saved";
    postPlane plane;
    plane.id = 1;
    plane.label = "Mid";
    plane.contourVars = {"p"};
    postPatch patch;
    patch.name = "outlet";
    patch.contourVars = {"T"};
    writeProject(folder,
                 QJsonObject{{"05_Result", resultEntitiesToJson({postPoint{1, "P", 1, 2, 3, {}, {}}},
                                                                {}, {plane}, {patch})}});
    projectManager manager;
    // A successful read has to clear an error text left from before.
    QString error = "stale";
    const projectResultRecord record = manager.readResultSection(folder, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(record.solutionFolder, folder + "/Solution");
    ASSERT_EQ(record.points.size(), 1);
    EXPECT_EQ(record.points[0].label, "P");
    EXPECT_TRUE(record.lines.isEmpty());
    ASSERT_EQ(record.planes.size(), 1);
    EXPECT_EQ(record.planes[0].contourVars, QStringList{"p"});
    ASSERT_EQ(record.patches.size(), 1);
    EXPECT_EQ(record.patches[0].name, "outlet");

    // A folder without a project file gives empty lists and the folder's Solution case.
    LogCapture log;
    const projectResultRecord none = manager.readResultSection(root() + "/Missing");
    EXPECT_EQ(none.solutionFolder, root() + "/Missing/Solution");
    EXPECT_TRUE(none.points.isEmpty() && none.planes.isEmpty() && none.patches.isEmpty());
}
