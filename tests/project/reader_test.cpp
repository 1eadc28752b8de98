/*
 * Checks how a project file becomes a projectContents record. Most tests build a document, let
 * readDocument write it to a scratch folder of its own and read it back, then compare fields.
 * Reading is lenient: wrong types, missing keys and unusable names are dropped or replaced by
 * defaults while the read still succeeds, whereas a file that cannot be opened or has no JSON
 * object at its root fails. The small JSON helpers build the stored form of mesh records, and
 * digestOf computes the value that ties a saved history to its geometry.
 */
#include "projecttest.h"

#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "project/readerparts.h"
#include "support/logcapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace vrix::test;

namespace {
// Reads a document written as the project file of a fresh folder.
projectContents readDocument(const QString& folder, const QJsonObject& doc, bool* ok = nullptr)
{
    const QString path = writeProject(folder, doc);
    projectManager pm;
    projectContents contents;
    QString error;
    const bool read = pm.readProjectFile(path, contents, error);
    if (ok)
        *ok = read;
    // A document that parses counts as read whatever its sections hold, so problems inside a
    // section must show up in the record and not here.
    EXPECT_TRUE(read);
    EXPECT_TRUE(error.isEmpty());
    return contents;
}

// Lower-case hex SHA-256 of the compact JSON text. QJsonObject keeps its keys sorted, so the order
// in which a test lists the members does not affect the digest.
QString digestOf(const QJsonObject& section)
{
    return QCryptographicHash::hash(QJsonDocument(section).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256)
        .toHex();
}

// Places the global settings beside the lists given in more and wraps both as the mesh section.
// mesh_set is assigned last and would replace one passed in more. An empty set stands for a file
// without global settings.
QJsonObject meshSection(const QJsonObject& set, const QJsonObject& more = {})
{
    QJsonObject mesh = more;
    mesh["mesh_set"] = set;
    return QJsonObject{{"02_Mesh", mesh}};
}

// The stored form of the mesh workflow's records.
QJsonObject zoneJson(const mshZone& z)
{
    // Stores the three points but not the corners xmin to zmax, so a reader has to work the
    // corners out again.
    return QJsonObject{{"name", z.name},
                       {"zone_type", z.zone_type},
                       {"refinement", z.refinement},
                       {"porous", z.porous},
                       {"rotating", z.rotating},
                       {"px1", z.px1},
                       {"py1", z.py1},
                       {"pz1", z.pz1},
                       {"px2", z.px2},
                       {"py2", z.py2},
                       {"pz2", z.pz2},
                       {"px3", z.px3},
                       {"py3", z.py3},
                       {"pz3", z.pz3},
                       {"target_cell_size", z.target_cell_size},
                       {"level", z.level}};
}

QJsonObject surfaceJson(const mshSurface& s)
{
    return QJsonObject{{"name", s.name},
                       {"refinement", s.refinement},
                       {"wall", s.wall},
                       {"porous", s.porous},
                       {"size", s.size},
                       {"layers", s.layers},
                       {"layer_count", s.layer_count},
                       {"first_layer_thickness", s.first_layer_thickness},
                       {"layer_growth_ratio", s.layer_growth_ratio}};
}
}  // namespace

TEST_F(ProjectTest, UnreadableFilesFailWithOneMessage)
{
    const QString folder = scratch("Bad");
    // An array at the root is valid JSON but no project document, so it has to fail in the same
    // way as text that does not parse.
    const QList<QPair<const char*, QByteArray>> cases{
        {"root array", "[1, 2]"}, {"garbage", "{ nope"}, {"empty", ""}, {"string", "\"x\""}};
    projectManager pm;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeBytes(folder + "/bad.vrix", bytes);
        projectContents contents;
        // The stale values prove that a failed read resets the record and replaces the message
        // instead of leaving what the caller had in them.
        contents.material = "stale";
        QString error = "stale";
        EXPECT_FALSE(pm.readProjectFile(folder + "/bad.vrix", contents, error));
        // The box says why, naming the file.
        EXPECT_TRUE(error.startsWith("Failed to open or parse project file.\n\n" + folder +
                                     "/bad.vrix "))
            << error.toStdString();
        // Path and folder are filled in even when the read fails, so the record still tells which
        // file was meant.
        EXPECT_EQ(contents.filePath, folder + "/bad.vrix");
        EXPECT_EQ(contents.folder, folder);
        EXPECT_TRUE(contents.material.isEmpty());
        EXPECT_FALSE(contents.setupConfig.has_value());
    }
    projectContents contents;
    QString error;
    // A file that cannot be opened gets the same first line as one that cannot be parsed, followed
    // by the system's reason.
    EXPECT_FALSE(pm.readProjectFile(folder + "/missing.vrix", contents, error));
    EXPECT_EQ(error, "Failed to open or parse project file.\n\n" + folder +
                         "/missing.vrix could not be opened: No such file or directory.");
}

TEST_F(ProjectTest, StatusReadsOnlyKnownStagesAndWholeNumbers)
{
    struct Case {
        QJsonValue current;
        QJsonValue simulationType;
        QString stage;
        // Position in the order geometry, mesh, setup, solution, result, counted from 0. The
        // unknown word Solved with sections 02 to 04 filled gives solution, 3; the known word
        // result stays 4 although just 02_Mesh is filled.
        int index;
        // A whole number in range is taken, so 2.0 gives 2. The fraction 2.5, the string "2", null
        // and the oversized 1e12 all give the default, 1.
        int type;
        QString unknown;          // the stored text when it names no stage
        QStringList filled = {};  // sections that hold something
    };
    // A status that names no stage is kept for a message, and the stage is the furthest whose
    // section holds anything; empty sections count for nothing.
    const Case cases[] = {
        {"solution", 2.0, "solution", 3, 2, ""},
        {"Mesh", 2.5, "geometry", 0, 1, "Mesh"},
        {QJsonValue(), "2", "geometry", 0, 1, ""},
        {"result", QJsonValue(), "result", 4, 1, ""},
        {3, 1e12, "geometry", 0, 1, "3"},
        {"Solved", 1, "solution", 3, 1, "Solved", {"02_Mesh", "03_Setup", "04_Solution"}},
        {" mesh", 1, "mesh", 1, 1, " mesh", {"02_Mesh"}},
        {true, 1, "result", 4, 1, "true", {"02_Mesh", "05_Result"}},
        {"result", 1, "result", 4, 1, "", {"02_Mesh"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        QJsonObject status{{"state", "pending"}};
        // QJsonValue() is null, not undefined, so the rows that use it store a null under the key
        // instead of leaving the key out.
        if (!c.current.isUndefined())
            status["current"] = c.current;
        if (!c.simulationType.isUndefined())
            status["simulation_type"] = c.simulationType;
        // The setup section is there but empty. If its mere presence counted, the unknown word
        // Mesh would give setup, 2, instead of geometry, 0.
        QJsonObject doc{{"00", status}, {"03_Setup", QJsonObject()}};
        for (const QString& section : c.filled)
            doc[section] = QJsonObject{{"key", 1}};
        const projectContents p = readDocument(scratch(QString("S%1").arg(n++)), doc);
        EXPECT_EQ(p.currentStage, c.stage);
        EXPECT_EQ(p.stageIndex, c.index);
        EXPECT_EQ(p.unknownStage, c.unknown);
        EXPECT_EQ(p.simulationType, c.type);
        EXPECT_EQ(p.stageState, "pending");
    }
}

TEST_F(ProjectTest, HistoryMustMatchTheGeometryItWasSavedWith)
{
    const QJsonObject model{{"solids", QJsonArray{QJsonObject{{"name", "B"}}}},
                            {"domains", QJsonArray{"B"}}};
    // Taken before any history is added: the digest is stored inside the history member, so that
    // member cannot be part of what it covers.
    const QString digest = digestOf(model);
    const QString mismatch = "Saved history does not match the geometry in this project file.";
    struct Case {
        const char* name;
        QJsonValue history;  // undefined: no "history" key
        QJsonObject model;
        QString error;
    };
    // A history key that is present but holds no usable digest is a mismatch, unlike an absent
    // key. The digest is compared as exact text, so upper case fails. In the last row the solids
    // are unchanged, but the added domain C alone is enough to break the match.
    const Case cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), model, ""},
        {"matching", QJsonObject{{"format", 1}, {"model_sha256", digest}}, model, ""},
        {"emptied", QJsonObject(), model, mismatch},
        {"not an object", "text", model, mismatch},
        {"upper-case digest", QJsonObject{{"model_sha256", digest.toUpper()}}, model, mismatch},
        {"domains edited by hand", QJsonObject{{"model_sha256", digest}},
         QJsonObject{{"solids", model["solids"]}, {"domains", QJsonArray{"B", "C"}}}, mismatch},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject section = c.model;
        if (!c.history.isUndefined())
            section["history"] = c.history;
        const projectContents p =
            readDocument(scratch(QString("H%1").arg(n++)), {{"01_Geometry", section}});
        EXPECT_EQ(p.historyError, c.error);
        // The history is handed on in the matching row alone: the absent row has none, and a
        // mismatch withholds it.
        EXPECT_EQ(p.history.isEmpty(), !c.error.isEmpty() || c.history.isUndefined());
        // Refusing the history does not cost the geometry, which is read in each row.
        EXPECT_EQ(p.solids, model["solids"].toArray());
    }
}

TEST_F(ProjectTest, ModelDigestIsTakenFromTheFileTextAsTheWriterLaysItOut)
{
    // Strings with blanks, escapes and brackets, nested and empty containers, numbers of every
    // kind: the text without its white space must be exactly the compact form.
    const QJsonObject model{
        {"solids", QJsonArray{QJsonObject{{"name", "Body one"},
                                          {"vertices", QJsonArray{QJsonArray{0.1, -2.5e-7, 3},
                                                                  QJsonArray{1e300, 0, -0.0}}},
                                          {"empty", QJsonArray()},
                                          {"nothing", QJsonObject()}}}},
        {"face_map", QJsonObject{{"k \"1\"", "in let\t[a]{b}"}, {"k2", "\\ \u00e9 \u2603"}}},
        {"flags", QJsonArray{true, false, QJsonValue()}},
        {"locationInMesh", QJsonArray{0.5, 0.25, -1}}};
    const QString digest = digestOf(model);
    QJsonObject section = model;
    // With sorted keys, history falls between flags and locationInMesh, so it has to be cut out of
    // the middle of the section, along with one comma. The blank in its archive string must not
    // confuse the search for its end.
    section["history"] = QJsonObject{{"model_sha256", digest}, {"archive", "a b"}};
    const QJsonObject doc{{"00", QJsonObject{{"current", "mesh"}}},
                          {"01_Geometry", section},
                          {"Files output", QJsonObject{{"Geometry", QJsonArray{"x.brep"}}}}};
    // Dropping white space must stop at the quotes: the indents go, but the blank in "Body one"
    // belongs to the name and counts towards the digest.
    EXPECT_EQ(modelDigestOfText(QJsonDocument(doc).toJson(QJsonDocument::Indented)), digest);
    EXPECT_EQ(modelDigestOfText(QJsonDocument(doc).toJson(QJsonDocument::Compact)), digest);

    // Text the digest cannot be taken from: the reader then checks the parsed section.
    QByteArray twice = QJsonDocument(doc).toJson();
    // Inserted before the last closing brace, which is the root's, so the text now has two
    // geometry sections and no clear choice between them.
    twice.insert(twice.lastIndexOf('}'), ", \"01_Geometry\": {}");
    // The other texts lack an end, a root object or a geometry section: chopped(3) removes the
    // root's closing brace with the line breaks around it. An empty digest means that none could
    // be taken, which is not the same as a mismatch.
    for (const QByteArray& text : {twice, QJsonDocument(doc).toJson().chopped(3), QByteArray("[1]"),
                                   QJsonDocument(QJsonObject{{"00", 1}}).toJson()})
        EXPECT_TRUE(modelDigestOfText(text).isEmpty()) << text.right(40).toStdString();

    // A file laid out by hand (members out of order, numbers spelled otherwise) still has its
    // history accepted, and a changed model still has it refused.
    const QString handMade = "{\"01_Geometry\": {\"locationInMesh\": [0.50, 2.5e-1, -1.0],"
                             " \"history\": {\"model_sha256\": \"" +
                             digestOf(QJsonObject{{"locationInMesh", QJsonArray{0.5, 0.25, -1}}}) +
                             "\"}}}";
    const QString path = scratch("HandMade") + "/handmade.vrix";
    projectManager pm;
    // 0.50, 2.5e-1 and -1.0 parse to 0.5, 0.25 and -1, whose compact text has the stored digest
    // although the file's own text has not. Changing -1.0 to -2 alters a value, so the second text
    // must be refused.
    for (const auto& [text, accepted] :
         {std::pair{handMade, true}, {QString(handMade).replace("-1.0", "-2"), false}}) {
        writeBytes(path, text.toUtf8());
        projectContents p;
        QString error;
        // A refused history is no failed read: the call returns true for both texts, and
        // historyError carries the outcome.
        ASSERT_TRUE(pm.readProjectFile(path, p, error));
        EXPECT_EQ(p.historyError.isEmpty(), accepted) << text.toStdString();
        EXPECT_EQ(p.history.isEmpty(), !accepted);
    }
}

TEST_F(ProjectTest, FileListsAndFaceMapsAreReadLeniently)
{
    const projectContents p = readDocument(
        scratch("Lists"),
        {{"Files output",
          QJsonObject{{"Geometry", "one.brep"},
                      {"Mesh/constant/polyMesh", QJsonArray{"points", 3, "faces"}}}},
         {"01_Geometry",
          QJsonObject{{"face_map", QJsonObject{{" k1 ", " inlet "}, {"k2", 5}, {"k3", ""}}},
                      {"internal_face_map", "wrong type"},
                      {"points", QJsonObject{{"not", "an array"}}}}}});
    // A bare string is taken as a list of one.
    EXPECT_EQ(p.geometryFiles, QStringList{"one.brep"});
    // The number between the two names is dropped, and the names keep their order.
    EXPECT_EQ(p.polyMeshFiles, (QStringList{"points", "faces"}));
    // Key and name are both trimmed. k2 goes because its value is a number, k3 because its name is
    // empty.
    EXPECT_EQ(p.faceMap, (QMap<QString, QString>{{"k1", "inlet"}}));
    // A string where an object belongs reads as an empty map and does not fail the file; the same
    // goes for the points below.
    EXPECT_TRUE(p.internalFaceMap.isEmpty());
    EXPECT_TRUE(p.points.isEmpty());
    // Sections that are not stored leave these unset, so callers can tell missing data from data
    // that happens to equal the defaults.
    EXPECT_FALSE(p.meshStatistics.has_value());
    EXPECT_FALSE(p.meshSettings.has_value());
    EXPECT_FALSE(p.setupConfig.has_value());
    EXPECT_FALSE(p.environment.has_value());
    EXPECT_FALSE(p.solutionData.has_value());
}

TEST_F(ProjectTest, NamesThatWouldLeaveTheFolderAreSkippedEachWithAWarning)
{
    // Every name that later becomes part of a path: each unusable one is dropped with a warning
    // naming it, and the usable entries beside it stay.
    const QJsonArray bad{"../../x", "/etc/passwd", "a/b", ".."};
    // This list and the ones below start with usable entries, which must survive the bad names
    // added after them.
    QJsonArray files{"ok.brep"};
    // The second solid has no name at all. There is nothing to check in it, so it is kept without
    // a warning.
    QJsonArray solids{QJsonObject{{"name", "Body"}}, QJsonObject{{"kind", 8}}};
    QJsonObject faceMap{{"k0", "inlet"}};
    QJsonArray inlets{QJsonObject{{"geometryName", "inlet"}}};
    QJsonArray walls{QJsonObject{{"geometryName", "wall"}, {"patchMaster", "m"}}};
    QJsonArray symmetries{QJsonObject{{"geometryName", "sym"}}};
    QJsonArray faces{QJsonObject{{"name", "inlet"}, {"variable", "p"}}};
    QJsonArray surfaces{QJsonObject{{"name", "inlet"}, {"wall", true}}};
    QJsonObject roles{{"air", "fluid"}};
    int i = 0;
    for (const QJsonValue& name : bad) {
        files.append(name);
        solids.append(QJsonObject{{"name", name}});
        // The value is the name being checked here; the keys k1 to k4 merely keep the entries
        // apart from each other and from k0.
        faceMap.insert(QString("k%1").arg(++i), name);
        inlets.append(QJsonObject{{"geometryName", name}});
        // The geometry name is usable and the patch name is not, so a single bad name inside an
        // entry drops the whole wall.
        walls.append(QJsonObject{{"geometryName", "w"}, {"patchSlave", name}});
        symmetries.append(QJsonObject{{"geometryName", name}});
        faces.append(QJsonObject{{"name", name}, {"variable", "p"}});
        surfaces.append(QJsonObject{{"name", name}, {"wall", true}});
        // Roles are stored by domain name, so in this map it is the key that has to be checked.
        roles.insert(name.toString(), "solid");
    }
    LogCapture log;
    // The inlets array also serves as outlets and interfaces, so each of those lists must do its
    // own checking. mesh_size is there because surfaces are not read from a file without global
    // mesh settings.
    const projectContents p = readDocument(
        scratch("Names"),
        {{"Files output", QJsonObject{{"Geometry", files}, {"Mesh/constant/polyMesh", files}}},
         {"01_Geometry", QJsonObject{{"solids", solids}, {"face_map", faceMap}}},
         {"02_Mesh",
          QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 1}}}, {"surfaces", surfaces}}},
         {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"fluid_domain", "../../x"},
                                                            {"solid_domain", "a/b"},
                                                            {"domain_roles", roles}}},
                                  {"boundary_cond", QJsonObject{{"inlets", inlets},
                                                                {"outlets", inlets},
                                                                {"walls", walls},
                                                                {"symmetries", symmetries},
                                                                {"interfaces", inlets}}}}},
         {"04_Solution", QJsonObject{{"monitoringFaces", faces}}}});
    EXPECT_EQ(p.geometryFiles, QStringList{"ok.brep"});
    EXPECT_EQ(p.polyMeshFiles, QStringList{"ok.brep"});
    EXPECT_EQ(p.solids, (QJsonArray{QJsonObject{{"name", "Body"}}, QJsonObject{{"kind", 8}}}));
    EXPECT_EQ(p.faceMap, (QMap<QString, QString>{{"k0", "inlet"}}));
    ASSERT_TRUE(p.meshSettings.has_value());
    ASSERT_EQ(p.meshSettings->surfaces.size(), 1);
    EXPECT_EQ(p.meshSettings->surfaces[0].name, "inlet");
    // A region is a single name with nothing beside it to fall back on, so an unusable one leaves
    // the field empty.
    EXPECT_TRUE(p.fluidDomain.isEmpty());
    EXPECT_TRUE(p.solidDomain.isEmpty());
    EXPECT_EQ(p.domainRoles, (QMap<QString, QString>{{"air", "fluid"}}));
    ASSERT_EQ(p.inlets.size(), 1);
    EXPECT_EQ(p.inlets[0].geometryName, "inlet");
    ASSERT_EQ(p.outlets.size(), 1);
    ASSERT_EQ(p.walls.size(), 1);
    EXPECT_EQ(p.walls[0].geometryName, "wall");
    EXPECT_EQ(p.symmetries, QStringList{"sym"});
    ASSERT_EQ(p.interfaces.size(), 1);
    ASSERT_EQ(p.monitoringFaces.size(), 1);
    EXPECT_EQ(p.monitoringFaces[0].name, "inlet");

    // Two file lists, solids, face names, mesh surfaces, roles, five boundary kinds and the
    // face monitors, each with the four names; and the two regions.
    EXPECT_EQ(log.lines.size(), 12 * bad.size() + 2) << log.lines.join("\n").toStdString();
    for (const QString& line : log.lines)
        EXPECT_TRUE(line.startsWith(QString::fromUtf8("[⚠️ Warning]"))) << line.toStdString();
    // The name stands once in each of the 12 lists and once more as fluid_domain; solid_domain
    // uses "a/b". That makes 13 of the 50 warnings.
    EXPECT_EQ(log.lines.filter("\"../../x\"").size(), 12 + 1);
}

TEST_F(ProjectTest, OpeningParsesTheFileOnceAndHandsItsSectionsOn)
{
    const QString folder = scratch("Once");
    const QString path = writeProject(
        folder,
        {{"04_Solution", QJsonObject{{"stability", "Stable"}, {"convergence", " Tight "}}},
         {"05_Result",
          QJsonObject{{"points", QJsonArray{QJsonObject{{"label", "probe"}}}},
                      {"planes", QJsonArray{QJsonObject{{"origin", QJsonArray{1, 2, 3}}}}}}}});
    projectManager pm;
    projectContents c;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(path, c, error));
    // What the later steps of opening need is in the record: the file is not read again.
    ASSERT_TRUE(QFile::remove(path));
    // Takes just the record, so with the file gone the values must come from what readProjectFile
    // kept. The blanks around Tight are trimmed off by now.
    pm.reloadSolutionData(c);
    EXPECT_EQ(c.solutionData->stability, "Stable");
    EXPECT_EQ(c.solutionData->convergence, "Tight");
    QList<postPoint> points;
    // Starts with one entry on purpose: the section has no lines, and the call must clear the list
    // instead of leaving old entries in it.
    QList<postLine> lines{postLine()};
    QList<postPlane> planes;
    QList<postPatch> patches;
    readResultEntities(c.resultSection, points, lines, planes, patches);
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].label, "probe");
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(planes.size(), 1);
    // The plane is stored without a label and is given this one. The third number of its origin,
    // 3, becomes oz.
    EXPECT_EQ(planes[0].label, "Pln1");
    EXPECT_EQ(planes[0].oz, 3.0f);
}

TEST_F(ProjectTest, MeshStatisticsNeedANonEmptyObject)
{
    EXPECT_FALSE(
        readDocument(scratch("M0"), {{"02_Mesh", QJsonObject{{"mesh_stat", QJsonObject()}}}})
            .meshStatistics.has_value());
    const projectContents p = readDocument(
        scratch("M1"), {{"02_Mesh", QJsonObject{{"mesh_stat", QJsonObject{{"node_count", 10}}}}}});
    ASSERT_TRUE(p.meshStatistics.has_value());
    // One stored number is enough for the statistics to exist.
    EXPECT_EQ(p.meshStatistics->nodeCount, 10);
    // -1 marks a number the file does not hold, which keeps it apart from a stored 0.
    EXPECT_EQ(p.meshStatistics->cellCount, -1);
    EXPECT_EQ(p.meshStatistics->orthoAveragePercent, -1);
    EXPECT_EQ(p.meshStatistics->skewnessPercent, -1);
}

TEST_F(ProjectTest, GlobalMeshSettingsAreClampedAndDefaulted)
{
    struct Case {
        QJsonObject set;
        // Expected angle in degrees. A stored number from 0.5 to 60 is used as it is; 0.4, 60.5
        // and the string "16" give 0. With no angle stored, cells_per_circle gives 360 / n: 36
        // gives 10, 1000 gives 0.36, which is raised to 0.5, and 5 gives 72, which is above 60 and
        // so gives 0. With neither key the angle is 16.
        double curvature;
        // 4 when not stored, otherwise held between 0 and 100: 250 gives 100 and -3 gives 0.
        int gap;
        // At least 1, so a stored 0 gives 1, as does a missing key.
        int cores;
    };
    const Case cases[] = {
        {{{"curvature_angle_deg", 0.4}}, 0.0, 4, 1},
        {{{"curvature_angle_deg", 0.5}, {"cells_per_circle", 36}}, 0.5, 4, 1},
        {{{"curvature_angle_deg", 60}}, 60.0, 4, 1},
        {{{"curvature_angle_deg", 60.5}}, 0.0, 4, 1},
        {{{"curvature_angle_deg", "16"}}, 0.0, 4, 1},
        {{{"cells_per_circle", 36}}, 10.0, 4, 1},
        {{{"cells_per_circle", 1000}}, 0.5, 4, 1},
        {{{"cells_per_circle", 5}}, 0.0, 4, 1},
        {{{"mesh_size", 0.2}}, 16.0, 4, 1},
        {{{"cells_per_gap", 250}, {"num_core", 0}}, 16.0, 100, 1},
        {{{"cells_per_gap", -3}, {"num_core", 8}}, 16.0, 0, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The rows have no names, so the settings themselves identify the row in a failure
        // message.
        SCOPED_TRACE(QJsonDocument(c.set).toJson(QJsonDocument::Compact).toStdString());
        const projectContents p =
            readDocument(scratch(QString("G%1").arg(n++)), meshSection(c.set));
        ASSERT_TRUE(p.meshSettings.has_value());
        EXPECT_DOUBLE_EQ(p.meshSettings->curvatureAngle, c.curvature);
        EXPECT_EQ(p.meshSettings->cellsPerGap, c.gap);
        EXPECT_EQ(p.meshSettings->coreCount, c.cores);
    }
    // Zones and surfaces of a file without global settings are not read.
    EXPECT_FALSE(
        readDocument(scratch("G_none"),
                     meshSection({}, {{"zones", QJsonArray{QJsonObject{{"porous", true}}}}}))
            .meshSettings.has_value());
}

TEST_F(ProjectTest, MeshZonesAndSurfacesRoundTripAndOlderFormsStillRead)
{
    mshZone box;
    box.name = "Refine";
    // The first point lies beyond the second on x, so the reader has to sort the axis to get xmin
    // 1 and xmax 2.
    box.px1 = 2.0f;
    box.py1 = 0.1f;
    box.pz1 = -1.0f;
    box.px2 = 1.0f;
    box.py2 = 0.3f;
    box.pz2 = 1.0f;
    box.target_cell_size = 0.01;
    box.level = 3;
    // Not stored by zoneJson; set here because the record read back is compared as a whole,
    // derived corners included.
    box.xmin = 1.0f, box.ymin = 0.1f, box.zmin = -1.0f;
    box.xmax = 2.0f, box.ymax = 0.3f, box.zmax = 1.0f;
    mshZone rotor;
    rotor.name = "Rotor";
    rotor.zone_type = "cylinder";
    rotor.refinement = false;
    rotor.rotating = true;
    rotor.px2 = 0.5f;
    // The third point takes no part in the corners: zmax keeps its default even though pz3 is 2,
    // while px2 gives the xmax below.
    rotor.pz3 = 2.0f;
    rotor.xmax = 0.5f;
    mshSurface wall;
    wall.name = "baffle";
    wall.refinement = false;
    wall.wall = true;
    wall.porous = true;
    wall.size = 0.002;
    wall.layers = true;
    wall.layer_count = 5;
    wall.first_layer_thickness = 1e-4;
    wall.layer_growth_ratio = 1.3;

    QJsonObject droppedZone = zoneJson(mshZone());  // refines without a size
    QJsonObject cylinder = zoneJson(rotor);
    // Changes the stored form but not rotor itself, so the reader has to trim and lower the type,
    // and trim the name, to match it.
    cylinder["zone_type"] = " Cylinder ";
    cylinder["name"] = " Rotor ";
    // Of the four zones, the default one and the number 7 are dropped. The older list repeats box,
    // which would appear twice if both lists were read. A surface with nothing but a name asks for
    // nothing and is dropped, while a size alone is enough to keep one.
    const QJsonObject mesh{
        {"zones", QJsonArray{zoneJson(box), droppedZone, cylinder, 7}},
        {"refinement_regions", QJsonArray{zoneJson(box)}},
        {"surfaces", QJsonArray{surfaceJson(wall), QJsonObject{{"name", "only a name"}},
                                QJsonObject{{"name", " sized "}, {"size", 0.01}}}}};
    const projectContents p =
        readDocument(scratch("Zones"), meshSection({{"mesh_size", 0.05}, {"num_core", 4}}, mesh));
    ASSERT_TRUE(p.meshSettings.has_value());
    EXPECT_EQ(p.meshSettings->meshSize, 0.05);
    EXPECT_EQ(p.meshSettings->zones, (QList<mshZone>{box, rotor}));
    // Stored with a name and a size only, so its other fields must equal the defaults of a new
    // record.
    mshSurface sized;
    sized.name = "sized";
    sized.size = 0.01;
    EXPECT_EQ(p.meshSettings->surfaces, (QList<mshSurface>{wall, sized}));

    // Older files: corner keys taken as stored, the older list names.
    const QJsonObject older{
        {"refinement_regions",
         QJsonArray{
             QJsonObject{{"name", "Old"}, {"porous", true}, {"x1", 2}, {"x2", 1}, {"z2", 3}}}},
        {"surfaces", QJsonArray()},
        {"surface_refinements", QJsonArray{QJsonObject{{"name", "s"}, {"wall", true}}}}};
    const projectContents o =
        readDocument(scratch("Older"), meshSection({{"mesh_size", 1}}, older));
    // The zone has no cell size, but being porous is reason enough to keep it.
    ASSERT_EQ(o.meshSettings->zones.size(), 1);
    const mshZone& z = o.meshSettings->zones[0];
    // The corner keys fill the points as well: x1 goes to px1, x2 to px2 and z2 to pz2.
    EXPECT_EQ(z.px1, 2.0f);
    EXPECT_EQ(z.px2, 1.0f);
    EXPECT_EQ(z.pz2, 3.0f);
    // x1 = 2 and x2 = 1 are not swapped, so xmin lies above xmax here. Corners worked out from
    // points are sorted; stored corners are not.
    EXPECT_EQ(z.xmin, 2.0f);
    EXPECT_EQ(z.xmax, 1.0f);
    EXPECT_EQ(z.zmax, 3.0f);
    // The current surfaces list is present but empty, and the older list is still read. Zones
    // follow the opposite rule, as the next check shows, so the two lookups cannot be merged into
    // one.
    ASSERT_EQ(o.meshSettings->surfaces.size(), 1);
    EXPECT_EQ(o.meshSettings->surfaces[0].name, "s");
    // An empty current zone list hides the older one.
    const projectContents e = readDocument(
        scratch("EmptyZones"),
        meshSection({{"mesh_size", 1}}, {{"zones", QJsonArray()},
                                         {"refinement_regions", older["refinement_regions"]}}));
    // The same older region was accepted above, so what hides it here is the presence of the zones
    // key, not its own content.
    EXPECT_TRUE(e.meshSettings->zones.isEmpty());
}
