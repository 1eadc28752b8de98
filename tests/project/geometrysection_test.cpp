/*
 * Exercises the geometry stage of a project: saving shapes as BREP files with their section of the
 * document, and finishing the stage so that the later ones are emptied. The tests save into a
 * scratch folder through a projectManager, then read the .vrix document back as raw JSON or
 * through readProjectFile. Repeated saves into one folder build on each other, so later checks in
 * a test depend on what an earlier save left there. The failure tests look at the document as well
 * as the folder, because the two must stay in step.
 */
#include "projecttest.h"

#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "support/logcapture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <stdexcept>

using namespace vrix::test;

namespace {
// A cube with one corner at the origin. Solid() makes the shape type a solid, which is what lets a
// body count as a domain in the tests below.
TopoDS_Shape box(double size)
{
    return BRepPrimAPI_MakeBox(size, size, size).Solid();
}

// Two unit cubes that do not touch, x from 0 to 1 and x from 2 to 3, held in one compound. Such a
// body gets a file but is no domain.
TopoDS_Shape twoBoxes()
{
    TopoDS_Compound compound;
    BRep_Builder builder;
    // Has to come before Add: a default TopoDS_Compound is null and cannot take any parts.
    builder.MakeCompound(compound);
    builder.Add(compound, box(1.0));
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(2, 0, 0), 1, 1, 1).Solid());
    return compound;
}

// Fixes the last two arguments, the point (0.5, 0.25, -1) and simulation type 2, so that tests can
// expect these numbers in the file. The point shows up as locationInMesh after a successful save
// with advance set, and not after one without it.
bool saveGeometry(projectManager& pm, const QString& folder,
                  const QMap<QString, TopoDS_Shape>& shapes, bool advance,
                  const QMap<QString, QString>& faceNames = {},
                  const QMap<QString, QString>& internalNames = {},
                  const QSet<QString>& solidFaceKeys = {})
{
    return pm.saveGeometryStage(folder, shapes, faceNames, internalNames, solidFaceKeys, advance,
                                {0.5, 0.25, -1.0}, 2);
}
}  // namespace

TEST_F(ProjectTest, GeometryWithoutAnythingStaysIdle)
{
    projectManager pm;
    const QString folder = scratch("Empty");
    ASSERT_TRUE(saveGeometry(pm, folder, {}, false));
    // The file takes the folder's name in lower case, while the project name checked below keeps
    // the folder's spelling.
    const QJsonObject doc = readJson(folder + "/empty.vrix");
    EXPECT_EQ(doc["00"].toObject(),
              (QJsonObject{{"current", "geometry"}, {"state", "idle"}, {"simulation_type", 2}}));
    const QJsonObject section = doc["01_Geometry"].toObject();
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(section["brep_count"].toInt(-1), 0);
    EXPECT_EQ(section["domain_count"].toInt(-1), 0);
    EXPECT_FALSE(section.contains("domains"));
    EXPECT_EQ(doc["Files output"].toObject()["Geometry"].toArray(), QJsonArray());
    EXPECT_EQ(doc["# Project name"].toString(), "Empty");
}

TEST_F(ProjectTest, BodiesAreWrittenAndSolidsBecomeDomains)
{
    projectManager pm;
    // Body1 also exists as a shape below, Native has no shape, and the nameless solid must not
    // count as a domain.
    pm.solidsJson = QJsonArray{QJsonObject{{"name", "Body1"}}, QJsonObject{{"name", "Native"}},
                               QJsonObject{{"name", ""}}};
    pm.hasSolids = true;
    const QString folder = scratch("Bodies");
    // Four entries but three files: the null shape is skipped without failing the save. QMap sorts
    // by key, so the files are listed as Body1, Box, Group.
    const QMap<QString, TopoDS_Shape> shapes{
        {"Box", box(1.0)}, {"Group", twoBoxes()}, {"Body1", box(2.0)}, {"Null", TopoDS_Shape()}};
    ASSERT_TRUE(saveGeometry(pm, folder, shapes, false));

    QJsonObject doc = readJson(folder + "/bodies.vrix");
    EXPECT_EQ(doc["00"].toObject()["state"].toString(), "pending");
    const QJsonArray files{"Body1.brep", "Box.brep", "Group.brep"};
    EXPECT_EQ(doc["Files output"].toObject()["Geometry"].toArray(), files);
    QJsonObject section = doc["01_Geometry"].toObject();
    EXPECT_EQ(section["brep_count"].toInt(), 3);
    // A compound of solids is no domain; a native solid counts once by its name.
    EXPECT_EQ(section["domains"].toArray(), (QJsonArray{"Body1", "Box", "Native"}));
    // Shapes give Box and Body1, the native solids give Body1 and Native; the shared name is
    // merged, so 2 + 2 - 1 = 3.
    EXPECT_EQ(section["domain_count"].toInt(), 3);
    EXPECT_FALSE(section.contains("locationInMesh"));
    for (const QJsonValue& f : files) {
        const QString file = folder + "/Geometry/" + f.toString();
        // BRepTools::Read also accepts other versions of the format, so the version is checked in
        // the text.
        EXPECT_TRUE(readBytes(file).contains("CASCADE Topology V3")) << file.toStdString();
        TopoDS_Shape read;
        BRep_Builder builder;
        ASSERT_TRUE(BRepTools::Read(read, file.toUtf8().constData(), builder));
        // chopped(5) takes off ".brep" to get back to the map key. The compound must return as a
        // compound, not as loose solids.
        EXPECT_EQ(read.ShapeType(), shapes[f.toString().chopped(5)].ShapeType());
    }

    // Saves again into the same folder with one body left and advance set, which moves the project
    // on to mesh and stores the point.
    ASSERT_TRUE(saveGeometry(pm, folder, {{"Box", box(1.0)}}, true));
    doc = readJson(folder + "/bodies.vrix");
    EXPECT_EQ(doc["00"].toObject()["current"].toString(), "mesh");
    section = doc["01_Geometry"].toObject();
    EXPECT_EQ(section["locationInMesh"].toArray(), (QJsonArray{0.5, 0.25, -1.0}));
    // Files of bodies that are gone stay in the folder but are no longer listed.
    EXPECT_EQ(doc["Files output"].toObject()["Geometry"].toArray(), QJsonArray{"Box.brep"});
    EXPECT_TRUE(QFileInfo::exists(folder + "/Geometry/Group.brep"));

    projectContents contents;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(folder + "/bodies.vrix", contents, error));
    EXPECT_EQ(contents.geometryFiles, QStringList{"Box.brep"});
    EXPECT_EQ(contents.simulationType, 2);
    EXPECT_EQ(contents.stageIndex, 1);
}

TEST_F(ProjectTest, FaceNamesKeepOnlyEntriesOfExistingSolidFaces)
{
    projectManager pm;
    const QString folder = scratch("Faces");
    // f1 shows that key and name are trimmed, f2 and f3 are not among the solid face keys passed
    // below (f3 is blank besides), and f4 repeats a name.
    const QMap<QString, QString> names{{" Body1:f1 ", " inlet "},
                                       {"Gone:f2", "outlet"},
                                       {"Body1:f3", "  "},
                                       {"Body1:f4", "inlet"}};
    // Internal entries need a key and a name that are not blank. They are not checked against the
    // solid face keys: k1 is kept without being one.
    const QMap<QString, QString> internal{{"k1", " baffle "}, {" ", "x"}, {"k2", ""}};
    // No shapes are needed here, as the set of face keys decides which faces exist.
    ASSERT_TRUE(saveGeometry(pm, folder, {}, false, names, internal, {"Body1:f1", "Body1:f4"}));
    QJsonObject section = readJson(folder + "/faces.vrix")["01_Geometry"].toObject();
    EXPECT_EQ(section["face_map"].toObject(),
              (QJsonObject{{"Body1:f1", "inlet"}, {"Body1:f4", "inlet"}}));
    // Two faces carry this name, but the list holds it once.
    EXPECT_EQ(section["face_names"].toArray(), QJsonArray{"inlet"});
    EXPECT_EQ(section["internal_face_map"].toObject(), (QJsonObject{{"k1", "baffle"}}));
    EXPECT_EQ(section["internal_face_names"].toArray(), QJsonArray{"baffle"});

    projectContents contents;
    QString error;
    ASSERT_TRUE(pm.readProjectFile(folder + "/faces.vrix", contents, error));
    EXPECT_EQ(contents.faceMap,
              (QMap<QString, QString>{{"Body1:f1", "inlet"}, {"Body1:f4", "inlet"}}));
    EXPECT_EQ(contents.internalFaceMap, (QMap<QString, QString>{{"k1", "baffle"}}));

    // Nothing left to keep: the stored maps and their names remain.
    ASSERT_TRUE(saveGeometry(pm, folder, {}, false, {{"Gone:f2", "outlet"}}, {}, {"Body1:f1"}));
    section = readJson(folder + "/faces.vrix")["01_Geometry"].toObject();
    // The outlet entry is filtered out because its face is not in the key set, so it must not
    // displace the stored inlet.
    EXPECT_EQ(section["face_names"].toArray(), QJsonArray{"inlet"});
    EXPECT_EQ(section["internal_face_names"].toArray(), QJsonArray{"baffle"});

    // Without a stored map, stray name lists go.
    section.remove("face_map");
    section.remove("internal_face_map");
    // Replaces the whole document, so the next save starts from name lists that have no maps
    // beside them.
    writeJson(folder + "/faces.vrix", QJsonObject{{"01_Geometry", section}});
    ASSERT_TRUE(saveGeometry(pm, folder, {}, false));
    section = readJson(folder + "/faces.vrix")["01_Geometry"].toObject();
    EXPECT_FALSE(section.contains("face_names"));
    EXPECT_FALSE(section.contains("internal_face_names"));
}

TEST_F(ProjectTest, BodyNamesThatLeaveTheFolderAreRefused)
{
    projectManager pm;
    const QString folder = scratch("Names/Inner");
    LogCapture log;
    // The bodies that can be saved are; the save as a whole fails, and only what was written
    // is listed.
    EXPECT_FALSE(saveGeometry(
        pm, folder, {{"../evil", box(1)}, {"a\\b", box(1)}, {"..", box(1)}, {"ok", box(1)}},
        false));
    const QJsonObject doc = readJson(folder + "/inner.vrix");
    EXPECT_EQ(doc["Files output"].toObject()["Geometry"].toArray(), QJsonArray{"ok.brep"});
    EXPECT_EQ(doc["01_Geometry"].toObject()["domains"].toArray(), QJsonArray{"ok"});
    EXPECT_EQ(doc["01_Geometry"].toObject()["brep_count"].toInt(), 1);
    // Lists the real folder, so a refused body written there under some altered name would show up
    // too.
    EXPECT_EQ(QDir(folder + "/Geometry").entryList(QDir::Files), QStringList{"ok.brep"});
    EXPECT_FALSE(QFileInfo::exists(scratch("Names") + "/evil.brep"));
    // Three names are refused and three lines are logged; the text quotes the name as it was
    // passed in.
    EXPECT_EQ(log.lines.size(), 3);
    EXPECT_TRUE(log.lines.join("\n").contains("\"../evil\""));

    // Nor does such a save move the project on to the Mesh stage.
    EXPECT_FALSE(saveGeometry(pm, folder, {{"a/b", box(1)}, {"ok", box(1)}}, true));
    const QJsonObject after = readJson(folder + "/inner.vrix");
    // The body "ok" could be saved, yet one refused name is enough to hold back both the stage and
    // the point.
    EXPECT_EQ(after["00"].toObject()["current"].toString(), "geometry");
    EXPECT_FALSE(after["01_Geometry"].toObject().contains("locationInMesh"));
}

TEST_F(ProjectTest, HistoryFailureWritesNoBodyAndNoFile)
{
    projectManager pm;
    const QString folder = scratch("Hist");
    const QString path =
        writeProject(folder, QJsonObject{{"00", QJsonObject{{"current", "geometry"}}}});
    const QByteArray before = readBytes(path);
    // The exception must end as a false return and a log line, not travel out of the save.
    pm.historyProvider = []() -> QJsonObject {
        throw std::runtime_error("too big");
    };
    LogCapture log;
    EXPECT_FALSE(saveGeometry(pm, folder, {{"Box", box(1)}}, true));
    // Comparing bytes also catches a rewrite that changes nothing but the layout.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Geometry/Box.brep"));
    EXPECT_EQ(log.lines, QStringList{QString::fromUtf8(
                             "[❌ Error][GEO_HISTORY_SAVE] Could not serialize geometry history; "
                             "existing geometry files were retained.")});
}

TEST_F(ProjectTest, FinishingGeometryEmptiesTheLaterStages)
{
    // Keys are folder paths: a stage owns its own name and whatever follows it after a slash.
    const QJsonObject files{{"Geometry", QJsonArray{"a.brep"}},
                            {"Mesh", QJsonArray{"x"}},
                            {"Mesh/system", QJsonArray{"y"}},
                            {"Setup/0", QJsonArray{"U"}},
                            {"Solution/times", QJsonArray{"0"}},
                            {"Result", QJsonArray{"r"}},
                            {"MeshExtra", QJsonArray{"kept: no stage folder"}}};
    // Each section holds something, so an emptied one is sure to differ from its original.
    const QJsonObject doc{
        {"00", QJsonObject{{"current", "solution"}, {"state", "done"}, {"simulation_type", 2}}},
        {"01_Geometry", QJsonObject{{"brep_count", 1}}},
        {"02_Mesh", QJsonObject{{"mesh_stat", QJsonObject{{"node_count", 1}}}}},
        {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"vof", true}}}}},
        {"04_Solution", QJsonObject{{"times", QJsonArray{0}}}},
        {"05_Result", QJsonObject{{"report_generated", true}}},
        {"Files output", files},
        {"# Project name", "Stay"}};
    // For mesh, keptStages is 1: sections 0 and 1 stay, 2 to 4 are emptied.
    struct Case {
        const char* stage;
        int keptStages;  // sections and folders up to this stage index stay
    };
    // Index 4 is the last stage, so the result case empties nothing and changes the status alone.
    for (const Case& c : {Case{"geometry", 0}, Case{"mesh", 1}, Case{"result", 4}}) {
        SCOPED_TRACE(c.stage);
        const QString folder = scratch(QString("Finish_%1").arg(c.stage));
        writeProject(folder, doc);
        const QStringList stageFolders{"Geometry", "Mesh", "Setup", "Solution", "Result"};
        for (const QString& s : stageFolders)
            writeBytes(folder + "/" + s + "/old.txt", "x");

        projectManager pm;
        ASSERT_TRUE(pm.finishGeometryStage(folder, c.stage));
        const QJsonObject after = readJson(projectFilePath(folder));
        EXPECT_EQ(
            after["00"].toObject(),
            (QJsonObject{{"current", c.stage}, {"state", "pending"}, {"simulation_type", 2}}));
        EXPECT_EQ(after["# Project name"].toString(), "Stay");
        const char* sections[] = {"01_Geometry", "02_Mesh", "03_Setup", "04_Solution", "05_Result"};
        // Section, folder and file list have to agree for each stage. With mesh, i = 1 keeps its
        // old.txt, while i = 2 loses it.
        for (int i = 0; i < 5; ++i) {
            const bool kept = i <= c.keptStages;
            EXPECT_EQ(after[sections[i]] == doc[sections[i]], kept) << sections[i];
            EXPECT_EQ(QFileInfo::exists(folder + "/" + stageFolders[i] + "/old.txt"), kept)
                << stageFolders[i].toStdString();
            // Emptying a stage removes the content, but the folder itself must be there
            // afterwards.
            EXPECT_TRUE(QFileInfo(folder + "/" + stageFolders[i]).isDir());
            for (const QString& key : files.keys()) {
                // The added slash matches Mesh/system but not MeshExtra.
                if (key == stageFolders[i] || key.startsWith(stageFolders[i] + "/")) {
                    EXPECT_EQ(after["Files output"].toObject().contains(key), kept)
                        << key.toStdString();
                }
            }
        }
        EXPECT_TRUE(after["Files output"].toObject().contains("MeshExtra"));
        // Emptying Mesh also sets up this nested folder. That happens in the geometry case alone,
        // where keptStages is 0; a kept Mesh is not given it.
        EXPECT_EQ(QFileInfo(folder + "/Mesh/constant/triSurface/add").isDir(), c.keptStages < 1);
    }
}

TEST_F(ProjectTest, FinishingGeometryRefusesAnUnknownStageAndSurvivesAFailedWrite)
{
    const QString folder = scratch("Bogus");
    const QString path =
        writeProject(folder, QJsonObject{{"00", QJsonObject{{"current", "mesh"}}}});
    writeBytes(folder + "/Mesh/polyMesh.txt", "x");
    const QByteArray before = readBytes(path);
    projectManager pm;
    // Stage words must match exactly, so Mesh with a capital is as unknown as bogus, and an empty
    // word has no fallback.
    for (const char* word : {"bogus", "Mesh", ""})
        EXPECT_FALSE(pm.finishGeometryStage(folder, word)) << word;
    EXPECT_EQ(readBytes(path), before);
    // The refused calls created no stage folders. The sort is case-sensitive, which puts the
    // capital M before b.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Mesh", "bogus.vrix"}));

    // When the file cannot be written, the later stages are not deleted either.
    {
        // Eight bytes are too few for the document. The limit holds for the whole process, so the
        // block confines it to this one call.
        FileSizeLimit limit(8);
        EXPECT_FALSE(pm.finishGeometryStage(folder, "geometry"));
    }
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Mesh/polyMesh.txt"));
}
