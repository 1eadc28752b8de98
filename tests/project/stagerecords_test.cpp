/*
 * Checks how the stage writers of projectManager move the workflow status in section "00", and
 * what the mesh and setup stages record about settings and files. The status tests run from a
 * table: checkTransitions writes a project with the status before, calls one writer and compares
 * the status after. The other tests lay out a case folder, save the stage and check which files
 * end up under "Files output" and which older entries survive.
 */
#include "projecttest.h"

#include "project/projectmanager.h"

#include <QDir>
#include <QJsonArray>

using namespace vrix::test;

namespace {
// A null argument leaves its key out, so a case can describe a project whose status lacks an
// entry, which is different from an empty text.
QJsonObject status(const char* current, const char* state)
{
    QJsonObject s;
    if (current)
        s["current"] = current;
    if (state)
        s["state"] = state;
    return s;
}

// The simulation type shares the section with the status but is no part of a transition, so it is
// taken out before the comparison.
QJsonObject statusAfter(const QString& path)
{
    QJsonObject s = readJson(path)["00"].toObject();
    s.remove("simulation_type");
    return s;
}

using Writer = std::function<bool(projectManager&, const QString&)>;

// One row of the transition table: the writer to call, and the content of section "00" before and
// after it. The name appears in the failure message.
struct TransitionCase {
    const char* name;
    Writer write;
    QJsonObject before;
    QJsonObject after;
};

// Each case overwrites the project file and uses a fresh projectManager, so no status leaks from
// one row to the next. A writer that returns false ends the loop, because ASSERT_TRUE returns from
// this function; for that reason it has to return void.
void checkTransitions(const QString& folder, const QList<TransitionCase>& cases)
{
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeProject(folder, QJsonObject{{"00", c.before}});
        projectManager pm;
        ASSERT_TRUE(c.write(pm, folder));
        EXPECT_EQ(statusAfter(path), c.after);
    }
}
}  // namespace

TEST_F(ProjectTest, StageWritersMoveTheStatusAsTheWorkflowGoes)
{
    // The last argument tells "next" (true) from a plain save (false). The numbers are
    // placeholders, as the table looks at the status alone.
    const Writer meshNext = [](projectManager& pm, const QString& f) {
        return pm.saveMeshStage(f, 1, 2, 3, 4, true);
    };
    const Writer meshSave = [](projectManager& pm, const QString& f) {
        return pm.saveMeshStage(f, 1, 2, 3, 4, false);
    };
    const Writer setupNext = [](projectManager& pm, const QString& f) {
        return pm.saveSetupStage(f, {}, true);
    };
    const Writer setupSave = [](projectManager& pm, const QString& f) {
        return pm.saveSetupStage(f, {}, false);
    };
    const Writer solutionNext = [](projectManager& pm, const QString& f) {
        return pm.saveSolutionStage(f, 0.0, "", "", true);
    };
    const Writer solutionSave = [](projectManager& pm, const QString& f) {
        return pm.saveSolutionStage(f, 0.0, "", "", false);
    };
    // For the result stage the flag means that a report was made, and there is no further stage to
    // move to.
    const Writer report = [](projectManager& pm, const QString& f) {
        return pm.saveResultStage(f, {}, true);
    };
    // Each row starts from a file without a recorded report, so a plain save turns result/done
    // into pending. With a report on record and unchanged entities the state would stay at done.
    const Writer resultSave = [](projectManager& pm, const QString& f) {
        return pm.saveResultStage(f, {}, false);
    };
    const QString folder = scratch("Flow");
    // Needed by the solution writers, which fail when this folder is missing.
    QDir().mkpath(folder + "/Solution");
    // The stages run geometry, mesh, setup, solution, result. "Next" moves to the following stage,
    // or stays where the project is if that is further on, and sets pending: mesh next turns
    // solution/done into solution/pending. A plain mesh, setup or solution save lifts an earlier
    // stage to its own, keeps a later one with its state, and fills in what is missing. A plain
    // result save does not lift the stage, so mesh/idle stays, while a report jumps straight to
    // result/done.
    checkTransitions(
        folder,
        {
            {"mesh next from geometry", meshNext, status("geometry", "idle"),
             status("setup", "pending")},
            {"mesh next past setup", meshNext, status("solution", "done"),
             status("solution", "pending")},
            {"mesh save at mesh", meshSave, status("mesh", "idle"), status("mesh", "pending")},
            {"mesh save later", meshSave, status("setup", "done"), status("setup", "done")},
            {"mesh fills missing status", meshSave, QJsonObject(), status("mesh", "pending")},
            {"setup next", setupNext, status("setup", "idle"), status("solution", "pending")},
            {"setup next later", setupNext, status("result", "done"), status("result", "pending")},
            {"setup save early", setupSave, status("mesh", "done"), status("setup", "pending")},
            {"setup save at setup", setupSave, status("setup", "done"), status("setup", "done")},
            {"setup fills missing state", setupSave, status("solution", nullptr),
             status("solution", "pending")},
            {"solution next", solutionNext, status("solution", "done"),
             status("result", "pending")},
            {"solution save early", solutionSave, status("setup", "idle"),
             status("solution", "pending")},
            {"solution save later", solutionSave, status("result", "done"),
             status("result", "done")},
            {"report", report, status("mesh", "idle"), status("result", "done")},
            {"result save after report", resultSave, status("result", "done"),
             status("result", "pending")},
            {"result save early", resultSave, status("mesh", "idle"), status("mesh", "idle")},
        });
}

TEST_F(ProjectTest, MeshStageRecordsStatisticsAndItsFiles)
{
    const QString folder = scratch("MeshCase");
    writeBytes(folder + "/Mesh/case.foam", "");
    writeBytes(folder + "/Mesh/log.blockMesh", "");
    // The surface listing takes STL files whatever the case of their extension. The text file and
    // the STL in the subfolder add must stay out of it.
    writeBytes(folder + "/Mesh/constant/triSurface/wall.stl", "");
    writeBytes(folder + "/Mesh/constant/triSurface/Inlet.STL", "");
    writeBytes(folder + "/Mesh/constant/triSurface/notes.txt", "");
    writeBytes(folder + "/Mesh/constant/triSurface/add/closed_geometry.stl", "");
    writeBytes(folder + "/Mesh/system/controlDict", "");
    const QString path = writeProject(
        folder, QJsonObject{{"02_Mesh", QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.1}}},
                                                    {"mesh_stat", QJsonObject{{"old", 1}}}}},
                            {"Files output", QJsonObject{{"Geometry", QJsonArray{"a.brep"}}}}});
    projectManager pm;
    // The arguments are the node count, the cell count, the average orthogonality and the
    // skewness, the last two in percent. Distinct values would expose a swap.
    ASSERT_TRUE(pm.saveMeshStage(folder, 1200, 5000, 87, 12, false));

    const QJsonObject doc = readJson(path);
    const QJsonObject mesh = doc["02_Mesh"].toObject();
    // The statistics are replaced as a whole, so the old key is gone, while mesh_set beside them
    // is kept.
    EXPECT_EQ(mesh["mesh_stat"].toObject(), (QJsonObject{{"node_count", 1200},
                                                         {"cell_count", 5000},
                                                         {"ortho_avg_pct", 87},
                                                         {"skewness_pct", 12}}));
    EXPECT_EQ(mesh["mesh_set"].toObject()["mesh_size"].toDouble(), 0.1);
    const QJsonObject files = doc["Files output"].toObject();
    EXPECT_EQ(files["Geometry"].toArray(), QJsonArray{"a.brep"});
    EXPECT_EQ(files["Mesh"].toArray(), (QJsonArray{"case.foam", "log.blockMesh"}));
    // The case has no polyMesh folder, and here that gives an empty list, not a missing key.
    EXPECT_EQ(files["Mesh/constant/polyMesh"].toArray(), QJsonArray());
    EXPECT_EQ(files["Mesh/constant/triSurface"].toArray(), (QJsonArray{"Inlet.STL", "wall.stl"}));
    EXPECT_EQ(files["Mesh/system"].toArray(), QJsonArray{"controlDict"});
    // The project name is taken from the name of the folder.
    EXPECT_EQ(doc["# Project name"].toString(), "MeshCase");

    projectContents contents;
    QString error;
    // Reads the saved file back through the normal reader, so that both sides must agree on the
    // keys. The assertions guard the optional, which is dereferenced below.
    ASSERT_TRUE(pm.readProjectFile(path, contents, error));
    ASSERT_TRUE(contents.meshStatistics.has_value());
    EXPECT_EQ(contents.meshStatistics->nodeCount, 1200);
    EXPECT_EQ(contents.meshStatistics->cellCount, 5000);
    EXPECT_EQ(contents.meshStatistics->orthoAveragePercent, 87);
    EXPECT_EQ(contents.meshStatistics->skewnessPercent, 12);
    EXPECT_EQ(contents.polyMeshFiles, QStringList());
}

TEST_F(ProjectTest, SetupStageStoresSettingsAndListsTheCasesOnNext)
{
    const QString folder = scratch("SetupCase");
    // Some of these files are there to be left out of the listing: readme.md, other.bin and
    // extraDict.
    for (const char* f :
         {"Solution/log.simpleFoam", "Solution/case.foam", "Solution/readme.md", "Solution/0/U",
          "Solution/0/p", "Solution/system/controlDict", "Setup/boundary.json", "Setup/a.dict",
          "Setup/b.cfg", "Setup/c.txt", "Setup/other.bin", "Setup/system/fvSolution",
          "Setup/system/controlDict", "Setup/system/extraDict", "Setup/constant/g"})
        writeBytes(folder + "/" + f, "");
    const QJsonObject stored{{"vof", true}};
    // Two kinds of old entries: "system" and "constant/polyMesh" have to be dropped on next, while
    // the other two name folders that do not exist on disk and keep their old list.
    const QJsonObject oldFiles{{"system", QJsonArray{"stale"}},
                               {"constant/polyMesh", QJsonArray{"stale"}},
                               {"Setup/0", QJsonArray{"kept when empty"}},
                               {"Solution/constant", QJsonArray{"kept when empty"}}};
    const QString path = writeProject(
        folder, QJsonObject{{"03_Setup", QJsonObject{{"setup_set", stored},
                                                     {"environment", QJsonObject{{"TRef", 300}}}}},
                            {"Files output", oldFiles}});
    projectManager pm;

    // A plain save with empty settings leaves both the stored settings and the file listing as
    // they are; the listing is renewed on next.
    ASSERT_TRUE(pm.saveSetupStage(folder, {}, false));
    QJsonObject doc = readJson(path);
    EXPECT_EQ(doc["03_Setup"].toObject()["setup_set"].toObject(), stored);
    EXPECT_EQ(doc["Files output"].toObject(), oldFiles);

    // The settings replace the keys they carry; a stored key they do not carry stays.
    const QJsonObject settings{{"steady", false}, {"num_core", 4}};
    ASSERT_TRUE(pm.saveSetupStage(folder, settings, true));
    doc = readJson(path);
    EXPECT_EQ(doc["03_Setup"].toObject()["setup_set"].toObject(),
              (QJsonObject{{"steady", false}, {"num_core", 4}, {"vof", true}}));
    // Only setup_set is merged; the environment beside it is left alone.
    EXPECT_EQ(doc["03_Setup"].toObject()["environment"].toObject()["TRef"].toInt(), 300);
    const QJsonObject files = doc["Files output"].toObject();
    EXPECT_FALSE(files.contains("system"));
    EXPECT_FALSE(files.contains("constant/polyMesh"));
    // At the top of Solution the .foam file and the solver log are listed, but not readme.md.
    EXPECT_EQ(files["Solution"].toArray(), (QJsonArray{"case.foam", "log.simpleFoam"}));
    EXPECT_EQ(files["Solution/0"].toArray(), (QJsonArray{"U", "p"}));
    EXPECT_EQ(files["Solution/constant"].toArray(), QJsonArray{"kept when empty"});
    EXPECT_EQ(files["Solution/system"].toArray(), QJsonArray{"controlDict"});
    // In Setup the choice goes by file type: .json, .dict, .cfg and .txt are listed, .bin is not.
    EXPECT_EQ(files["Setup"].toArray(), (QJsonArray{"a.dict", "b.cfg", "boundary.json", "c.txt"}));
    // Here known file names count, so extraDict is left out although it lies in the same folder.
    EXPECT_EQ(files["Setup/system"].toArray(), (QJsonArray{"controlDict", "fvSolution"}));
    // A folder without files does not wipe an earlier listing, whereas Setup/constant had none
    // before and gets a new entry.
    EXPECT_EQ(files["Setup/0"].toArray(), QJsonArray{"kept when empty"});
    EXPECT_EQ(files["Setup/constant"].toArray(), QJsonArray{"g"});
}
