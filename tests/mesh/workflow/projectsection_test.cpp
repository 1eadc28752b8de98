// The "02_Mesh" section of the project file.
#include "mesh/workflow/mesh.h"

#include "project/projectfiles.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Checks how Mesh reads and updates its section of a project file on disk. The fixture makes a
// temporary project folder. A test writes a starting JSON object there, points a Mesh at the
// folder, triggers a save through a setter or a direct call, and reads the file back as JSON or as
// raw bytes. setPath is given the folder alone, so the tests also rely on Duct.v2 resolving to
// duct.vrix, in lower case and without the part after the dot.
class ProjectSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/Duct.v2");
        QDir().mkpath(folder);
        file = folder + QStringLiteral("/duct.vrix");
    }

    // ASSERT_TRUE needs a void function and returns from this helper alone, so the test body runs
    // on after a failed write.
    void writeProject(const QJsonObject& root) { ASSERT_TRUE(writeJsonObjectFile(file, root)); }
    QJsonObject readProject()
    {
        QJsonObject root;
        EXPECT_TRUE(readJsonObjectFile(file, root));
        return root;
    }
    // The raw text shows how numbers are spelled, which is lost once the JSON is parsed. A file
    // that can't be opened gives an empty array.
    QByteArray bytes()
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString folder;
    QString file;
};

mshZone rotatingZone(const QString& name)
{
    mshZone z;
    z.name = name;
    z.refinement = false;
    z.rotating = true;
    z.zone_type = QStringLiteral("cylinder");
    z.px2 = 0.1f;
    z.pz3 = 1.0f;
    return z;
}

}  // namespace

// The three top-level sections cover three rules: a foreign section stays as it is, the mesh
// section is merged key by key, and the setup section has its rotating zones matched to the mesh
// zones by name.
TEST_F(ProjectSection, MergesTheSectionAndKeepsTheRest)
{
    writeProject(QJsonObject{
        {"01_Geometry", QJsonObject{{"keep", 1}}},
        {"02_Mesh", QJsonObject{{"mesh_stat", QJsonObject{{"cell_count", 42}}},
                                {"refinement_regions", QJsonArray{1, 2}}}},
        {"03_Setup",
         QJsonObject{{"setup_set",
                      QJsonObject{{"rotating_zones", QJsonObject{{"rotor", QJsonObject{{"rpm", 5}}},
                                                                 {"old", QJsonObject()}}}}}}}});
    vrix::test::LogCapture log;
    Mesh mesh;
    mesh.setPath(folder);
    mesh.setRefinementBoxes({rotatingZone(" rotor ")});
    mesh.meshSize = 0.02;
    mesh.numCore = 4;
    // Set directly on the stored zone, so this value reaches the file only with the next write.
    // The setter that writes must therefore come last.
    mesh.refinementZones[0].px1 = 0.1f;
    mshSurface wall;
    wall.name = QStringLiteral("wall");
    mesh.setSurfaceRefinements({wall});  // writes the section

    const QJsonObject root = readProject();
    EXPECT_EQ(root["01_Geometry"].toObject()["keep"].toInt(), 1);
    const QJsonObject section = root["02_Mesh"].toObject();
    EXPECT_EQ(section["mesh_stat"].toObject()["cell_count"].toInt(), 42);
    // Merging isn't blind: mesh_stat survives above, while this key is removed from the same
    // section.
    EXPECT_FALSE(section.contains("refinement_regions"));
    const QJsonObject set = section["mesh_set"].toObject();
    EXPECT_EQ(set.keys(), QStringList({"cells_per_gap", "curvature_angle_deg", "engine",
                                       "mesh_size", "num_core"}));
    EXPECT_EQ(set["engine"].toString(), "snappyHexMesh");
    const QJsonObject zone = section["zones"].toArray()[0].toObject();
    EXPECT_EQ(zone["name"].toString(), "rotor");
    EXPECT_EQ(zone["zone_type"].toString(), "cylinder");
    // wall never sets layer_count, so 3 is the default of mshSurface.
    EXPECT_EQ(section["surfaces"].toArray()[0].toObject()["layer_count"].toInt(), 3);
    const QJsonObject rotating =
        root["03_Setup"].toObject()["setup_set"].toObject()["rotating_zones"].toObject();
    // The zone was named " rotor " with blanks, so the name is trimmed before it is matched. The
    // entry "rotor" keeps its rpm of 5, and "old" goes because no zone has that name.
    EXPECT_EQ(rotating.keys(), QStringList({"rotor"}));
    EXPECT_EQ(rotating["rotor"].toObject()["rpm"].toInt(), 5);

    // Numbers: whole doubles without a fraction, integers as integers, floats with their own
    // shortest digits (not widened to 0.10000000149011612).
    const QByteArray text = bytes();
    EXPECT_TRUE(text.contains("\"curvature_angle_deg\": 16,")) << text.data();
    EXPECT_TRUE(text.contains("\"num_core\": 4"));
    // The comma is part of the check: it proves that the number ends after 0.1, which the widened
    // value would not.
    EXPECT_TRUE(text.contains("\"px1\": 0.1,")) << text.data();
    EXPECT_TRUE(log.lines.last().endsWith("Project file updated with mesh settings."));
}

// Mesh size and core count are never set on this Mesh, so the values of 0.05 and 3 in the file
// must win over the defaults in memory.
TEST_F(ProjectSection, AWriteBeforeTheFirstRunKeepsTheLastRun)
{
    writeProject(
        QJsonObject{{"02_Mesh", QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.05},
                                                                     {"num_core", 3},
                                                                     {"engine", "nativeDelaunay"},
                                                                     {"cells_per_gap", 2}}}}},
                    {"03_Setup", QJsonObject{{"setup_set", QJsonObject{{"other", 1}}}}}});
    Mesh mesh;
    mesh.setPath(folder);
    // Refinement settings are different: they were set on purpose, so 6 replaces the 2 in the file
    // even before a run.
    mesh.setAutomaticRefinement(6, 20);
    mesh.setSurfaceRefinements({});  // applied after a project was opened, before any run
    const QJsonObject root = readProject();
    const QJsonObject set = root["02_Mesh"].toObject()["mesh_set"].toObject();
    EXPECT_EQ(set["mesh_size"].toDouble(), 0.05);
    EXPECT_EQ(set["num_core"].toInt(), 3);
    EXPECT_EQ(set["engine"].toString(), "nativeDelaunay");
    EXPECT_EQ(set["cells_per_gap"].toInt(), 6);
    // Without rotating zones the key isn't added, not even as an empty object.
    EXPECT_FALSE(root["03_Setup"].toObject()["setup_set"].toObject().contains("rotating_zones"));
}

// One content isn't JSON at all, the other is valid JSON with an array at the top instead of an
// object. Both must fail without the file being replaced by a fresh one.
TEST_F(ProjectSection, AnUnreadableFileIsLeftAlone)
{
    for (const QByteArray& content : {QByteArray("{ not json"), QByteArray("[1, 2]")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the buffered bytes, so Mesh finds the full content when it opens the
        // file.
        f.close();
        vrix::test::LogCapture log;
        Mesh mesh;
        mesh.setPath(folder);
        mesh.setSurfaceRefinements({});
        EXPECT_EQ(bytes(), content);
        EXPECT_TRUE(log.lines.last().contains("[ERR015] Failed to write mesh settings to project "
                                              "file"))
            << log.lines.last().toStdString();
    }
}

// Called by name through the meta-object system, so writeMeshSettings must stay invokable; the
// assertion fails if the call can't be made.
TEST(ProjectSectionWithoutProject, NothingIsWritten)
{
    vrix::test::LogCapture log;
    Mesh mesh;
    ASSERT_TRUE(QMetaObject::invokeMethod(&mesh, "writeMeshSettings"));
    EXPECT_TRUE(log.lines.last().contains("[ERR015]"));
    EXPECT_FALSE(QFile::exists("/.vrix"));
}

// The steps build on each other: no path, a path without a file, a file with an outdated key,
// unchanged settings, and changed settings.
TEST_F(ProjectSection, AutomaticRefinementSave)
{
    Mesh mesh;
    EXPECT_TRUE(mesh.saveAutomaticRefinementSettings());  // no project: nothing to do
    mesh.setPath(folder);
    EXPECT_FALSE(mesh.saveAutomaticRefinementSettings());  // no file

    writeProject(
        QJsonObject{{"02_Mesh", QJsonObject{{"mesh_set", QJsonObject{{"cells_per_gap", 4},
                                                                     {"curvature_angle_deg", 16},
                                                                     {"cells_per_circle", 12}}}}}});
    EXPECT_TRUE(mesh.saveAutomaticRefinementSettings());
    QJsonObject set = readProject()["02_Mesh"].toObject()["mesh_set"].toObject();
    EXPECT_FALSE(set.contains("cells_per_circle"));
    EXPECT_EQ(set["cells_per_gap"].toInt(), 4);

    // Unchanged settings and no old keys: not written at all.
    const QDateTime before = QFileInfo(file).lastModified();
    // The pause lets a rewrite show up as a later modification time; without it both times could
    // be equal and hide the write.
    QThread::msleep(20);
    EXPECT_TRUE(mesh.saveAutomaticRefinementSettings());
    EXPECT_EQ(QFileInfo(file).lastModified(), before);

    mesh.setAutomaticRefinement(0, 45);
    EXPECT_TRUE(mesh.saveAutomaticRefinementSettings());
    set = readProject()["02_Mesh"].toObject()["mesh_set"].toObject();
    EXPECT_EQ(set["cells_per_gap"].toInt(), 0);
    EXPECT_EQ(set["curvature_angle_deg"].toDouble(), 45.0);
}
