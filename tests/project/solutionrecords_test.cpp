/*
 * Checks what projectManager writes into the project JSON when the solution and result stages are
 * saved and when a solution is restarted. Each test writes a project file and the solver output it
 * needs, calls a stage writer, then reads the document back from disk and compares its sections.
 * Two rules recur: a writer replaces or removes the entries it owns while the other entries stay,
 * and a call that fails leaves the file byte for byte as it was.
 */
#include "projecttest.h"

#include "project/projectmanager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace vrix::test;

namespace {
// Reads the file again on each call, so a check sees what was saved last and not an earlier copy.
QJsonObject solutionOf(const QString& path)
{
    return readJson(path)["04_Solution"].toObject();
}

// Overwrites the project file as a whole and returns its path. To change the setup but keep a
// solution already saved, a test has to edit the document instead.
QString withSetup(const QString& folder, const QJsonObject& setupSet,
                  const QJsonObject& solution = {})
{
    return writeProject(folder, QJsonObject{{"03_Setup", QJsonObject{{"setup_set", setupSet}}},
                                            {"04_Solution", solution}});
}

// The imbalance of 99 is a decoy: the saved heat_imbalance must be worked out from heatIn and
// heatOut, not copied from here.
void writeHeatBalance(const QString& folder, double heatIn, double heatOut)
{
    writeJson(folder + "/Solution/heatBalance.json", QJsonObject{{"version", 1},
                                                                 {"time", 12.5},
                                                                 {"heatIn", heatIn},
                                                                 {"heatOut", heatOut},
                                                                 {"storage", 0.5},
                                                                 {"imbalance", 99},
                                                                 {"reason", ""}});
}
}  // namespace

TEST_F(ProjectTest, TimeFoldersAreListedByValue)
{
    const QString folder = scratch("Times");
    for (const char* t : {"0", "0.5", "1", "10", "2"})
        writeBytes(folder + "/Solution/" + t + "/U", "");
    // The last time folder gets its own entry under "Files output", with its files U and p but not
    // its subfolder uniform.
    writeBytes(folder + "/Solution/10/p", "");
    QDir().mkpath(folder + "/Solution/10/uniform");
    QDir().mkpath(folder + "/Solution/processor0");
    QDir().mkpath(folder + "/Solution/nan");
    writeBytes(folder + "/Solution/constant/transportProperties", "");
    writeBytes(folder + "/Solution/postProcessing/top.dat", "");
    QDir().mkpath(folder + "/Solution/postProcessing/myProbes/0");
    const QString path = withSetup(folder, {}, QJsonObject{{"monitoringPoints", QJsonArray{1}}});

    projectManager pm;
    // Stage texts are trimmed on the way in, here a blank on both sides and a line break at the
    // end.
    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.02, " Stable ", "Tight\n", false));
    const QJsonObject s = solutionOf(path);
    // The same times are kept in two forms: as numbers here, and as folder names under "Files
    // output". The name 10 also goes into last_time as text. The folders processor0, nan, constant
    // and postProcessing are no times.
    EXPECT_EQ(s["times"].toArray(), (QJsonArray{0, 0.5, 1, 2, 10}));
    EXPECT_EQ(s["last_time"], QJsonValue("10"));
    EXPECT_EQ(s["stability"].toString(), "Stable");
    EXPECT_EQ(s["convergence"].toString(), "Tight");
    EXPECT_EQ(s["imbalance"].toDouble(), 0.02);
    // The monitors belong to an earlier step, so saving the stage must carry them over.
    EXPECT_EQ(s["monitoringPoints"].toArray(), QJsonArray{1});
    const QJsonObject files = readJson(path)["Files output"].toObject();
    EXPECT_EQ(files["Solution/times"].toArray(), (QJsonArray{"0", "0.5", "1", "2", "10"}));
    EXPECT_EQ(files["Solution/10"].toArray(), (QJsonArray{"U", "p"}));
    EXPECT_EQ(files["Solution/constant"].toArray(), QJsonArray{"transportProperties"});
    EXPECT_EQ(files["Solution/postProcessing"].toArray(), QJsonArray{"top.dat"});
    // The case has no system folder, and no empty entry is made for it.
    EXPECT_FALSE(files.contains("Solution/system"));

    // Without time folders the last time stays as it was.
    QDir(folder + "/Solution").removeRecursively();
    // The folder has to exist again, if only empty, because saveSolutionStage fails without it.
    QDir().mkpath(folder + "/Solution");
    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.0, "", "", false));
    EXPECT_EQ(solutionOf(path)["times"].toArray(), QJsonArray());
    EXPECT_EQ(solutionOf(path)["last_time"], QJsonValue("10"));
}

// An imbalance that is no number (of a diverged run) is not saved, and one saved before goes.
TEST_F(ProjectTest, AnImbalanceThatIsNoNumberIsNotSaved)
{
    const QString folder = scratch("NoImbalance");
    QDir().mkpath(folder + "/Solution");
    const QString path = withSetup(folder, {}, QJsonObject{{"imbalance", 0.02}});
    projectManager pm;
    const double inf = std::numeric_limits<double>::infinity();
    // The first pass removes the stored 0.02, and the later ones check that neither infinity
    // brings the key back. JSON has no form for these values.
    for (const double imbalance : {std::nan(""), -inf, inf}) {
        ASSERT_TRUE(pm.saveSolutionStage(folder, imbalance, "", "", false));
        EXPECT_FALSE(solutionOf(path).contains("imbalance")) << imbalance;
    }
}

TEST_F(ProjectTest, MassFlowAndHeatKeysFollowThePhysics)
{
    const QString folder = scratch("Balance");
    QDir().mkpath(folder + "/Solution");
    // With vof set, the imbalance of 0.1 passed in is not stored. The net mass flow takes its
    // place, and stays null until the solver has left netMassFlow.json.
    const QString path = withSetup(folder, QJsonObject{{"vof", true}});
    projectManager pm;

    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.1, "", "", false));
    QJsonObject s = solutionOf(path);
    EXPECT_FALSE(s.contains("imbalance"));
    EXPECT_EQ(s["mass_flow_kind"].toString(), "net");
    EXPECT_TRUE(s["net_mass_flow_kg_s"].isNull());

    writeJson(folder + "/Solution/netMassFlow.json", QJsonObject{{"net_mass_flow_kg_s", -0.25}});
    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.1, "", "", false));
    EXPECT_EQ(solutionOf(path)["net_mass_flow_kg_s"].toDouble(), -0.25);

    // Single phase with heat transfer: the mass-flow pair goes, the heat keys come.
    writeHeatBalance(folder, 100.0, 95.0);
    // Only the setup section is swapped, so the mass-flow pair saved before is still in the
    // document and its removal can be seen.
    QJsonObject doc = readJson(path);
    doc["03_Setup"] = QJsonObject{{"setup_set", QJsonObject{{"heat_transfer", true}}}};
    writeJson(path, doc);
    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.1, "", "", false));
    s = solutionOf(path);
    EXPECT_EQ(s["imbalance"].toDouble(), 0.1);
    // The file netMassFlow.json is still on disk at this point: the setup decides which keys are
    // kept, not the files found.
    EXPECT_FALSE(s.contains("mass_flow_kind"));
    EXPECT_FALSE(s.contains("net_mass_flow_kg_s"));
    // 100 W in and 95 W out differ by 5 W, which is 0.05 of the heat input. The storage of 0.5 W
    // is recorded but does not enter the ratio.
    EXPECT_DOUBLE_EQ(s["heat_imbalance"].toDouble(), 0.05);
    EXPECT_EQ(s["heat_input_W"].toDouble(), 100.0);
    EXPECT_EQ(s["heat_output_W"].toDouble(), 95.0);
    EXPECT_EQ(s["heat_storage_W"].toDouble(), 0.5);
    EXPECT_EQ(s["heat_balance_time"].toDouble(), 12.5);

    // No usable sample: the five heat keys go together.
    writeHeatBalance(folder, 0.0, 0.0);
    ASSERT_TRUE(pm.saveSolutionStage(folder, 0.1, "", "", false));
    s = solutionOf(path);
    for (const char* key :
         {"heat_imbalance", "heat_input_W", "heat_output_W", "heat_storage_W", "heat_balance_time"})
        EXPECT_FALSE(s.contains(key)) << key;
}

TEST_F(ProjectTest, SolutionStageNeedsItsFolder)
{
    const QString folder = scratch("NoSolution");
    const QString path = withSetup(folder, {});
    // Raw bytes are compared, since a rewrite with the same values but a new time stamp would also
    // break the rule that a failed save touches nothing.
    const QByteArray before = readBytes(path);
    projectManager pm;
    EXPECT_FALSE(pm.saveSolutionStage(folder, 0.0, "", "", true));
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(ProjectTest, ResultStageMergesEntriesAndMarksReports)
{
    const QString folder = scratch("Result");
    const QString path = writeProject(
        folder, QJsonObject{{"00", QJsonObject{{"current", "solution"}, {"state", "pending"}}},
                            {"05_Result", QJsonObject{{"points", QJsonArray{1}}, {"keep", "me"}}}});
    projectManager pm;
    // The list of points is replaced, not extended, and "keep", which the call does not carry,
    // survives.
    ASSERT_TRUE(pm.saveResultStage(folder, QJsonObject{{"points", QJsonArray{2}}}, true));
    QJsonObject result = readJson(path)["05_Result"].toObject();
    EXPECT_EQ(result["points"].toArray(), QJsonArray{2});
    EXPECT_EQ(result["keep"].toString(), "me");
    EXPECT_TRUE(result["report_generated"].toBool());
    const QString reportTime = result["report_time"].toString();
    EXPECT_FALSE(reportTime.isEmpty());

    // A save that changes none of the entities keeps the report recorded; a changed entity
    // outdates it, and the time of the last report stays.
    ASSERT_TRUE(pm.saveResultStage(folder, QJsonObject{{"points", QJsonArray{2}}}, false));
    const QJsonObject kept = readJson(path);
    EXPECT_TRUE(kept["05_Result"]["report_generated"].toBool());
    EXPECT_EQ(kept["05_Result"]["report_time"].toString(), reportTime);
    EXPECT_EQ(kept["00"]["state"].toString(), "done");

    ASSERT_TRUE(pm.saveResultStage(folder, QJsonObject{{"points", QJsonArray{3}}}, false));
    const QJsonObject outdated = readJson(path);
    result = outdated["05_Result"].toObject();
    // The default of true makes a missing key fail the check too: the flag has to be stored as
    // false.
    EXPECT_FALSE(result["report_generated"].toBool(true));
    EXPECT_EQ(result["report_time"].toString(), reportTime);
    EXPECT_EQ(result["points"].toArray(), QJsonArray{3});
    EXPECT_EQ(outdated["00"]["state"].toString(), "pending");

    // Once outdated, the same entities again do not bring the report back.
    ASSERT_TRUE(pm.saveResultStage(folder, QJsonObject{{"points", QJsonArray{3}}}, false));
    EXPECT_FALSE(readJson(path)["05_Result"].toObject()["report_generated"].toBool(true));
}

TEST_F(ProjectTest, RestartKeepsOnlyTheMonitors)
{
    const QString folder = scratch("Restart");
    const QJsonObject doc{
        {"00", QJsonObject{{"current", "result"}, {"state", "done"}, {"simulation_type", 2}}},
        {"04_Solution", QJsonObject{{"monitoringPoints", QJsonArray{QJsonObject{{"name", "Pnt1"}}}},
                                    {"monitoringFaces", "not a list"},
                                    {"last_time", "10"},
                                    {"imbalance", 0.1}}},
        {"01_Geometry", QJsonObject{{"history", QJsonObject{{"model_sha256", "x"}}}}},
        {"Files output", QJsonObject{{"Solution/times", QJsonArray{"0"}}}},
        {"# Updated at", "then"}};
    const QString path = writeProject(folder, doc);
    writeBytes(folder + "/Solution/0/U", "kept");
    projectManager pm;
    // The manager holds points and a history of its own. The expected document contains neither,
    // so a restart works from what is in the file.
    pm.pointsJson = QJsonArray{1};
    pm.hasPoints = true;
    pm.historyProvider = [] {
        return QJsonObject{{"format", 1}};
    };
    ASSERT_TRUE(pm.resetSolutionStage(folder));

    // Starting from a copy of the old document, whatever is not overwritten below must come back
    // unchanged, including the file listing and the update time.
    QJsonObject expected = doc;
    expected["00"] =
        QJsonObject{{"current", "solution"}, {"state", "pending"}, {"simulation_type", 2}};
    expected["04_Solution"] =
        QJsonObject{{"monitoringPoints", QJsonArray{QJsonObject{{"name", "Pnt1"}}}},
                    {"monitoringFaces", QJsonArray()},
                    {"times", QJsonArray()},
                    {"tree", QJsonObject()}};
    EXPECT_EQ(readJson(path), expected);
    // A restart resets the record only; the solver output on disk stays.
    EXPECT_EQ(readBytes(folder + "/Solution/0/U"), "kept");
}

TEST_F(ProjectTest, RestartThatCannotBeWrittenInFullFailsAndKeepsTheFile)
{
    const QString folder = scratch("Short");
    const QString path = writeProject(
        folder, QJsonObject{{"04_Solution", QJsonObject{{"monitoringPoints", QJsonArray()}}},
                            {"padding", QString(64, 'p')}});
    const QByteArray before = readBytes(path);
    projectManager pm;
    {
        // The new document is longer than the old one; the limit lets only part of it through.
        FileSizeLimit limit(before.size() + 4);
        EXPECT_FALSE(pm.resetSolutionStage(folder));
    }
    EXPECT_EQ(readBytes(path), before);
}
