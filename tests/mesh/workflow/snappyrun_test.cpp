// The snappyHexMesh run: its output reader, stand-in tools for each outcome, and real runs of
// the box in a box, serial and on two processes.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"
#include "mesh/workflow/snappyoutput.h"

#include "platform/openfoam.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using vrix::mesh::LayerCellSummary;
using vrix::mesh::SnappyOutputReader;

using vrix::test::readFile;
using vrix::test::writeFile;

// Checks how a snappyHexMesh run is turned into progress values, log lines, a layer summary and a
// success flag. The first tests feed text straight to the output reader and the coverage
// formatter; the fixture tests then drive whole runs through shell scripts that take the place of
// the OpenFOAM tools. These scripts leave their arguments and results as files in the case folder,
// where the expectations look for them. Within a fixture test the runs share one Mesh, one log
// capture and one prompt, so message counts add up and later steps build on files left by earlier
// ones.
TEST(SnappyOutput, LinesProgressAndLayerStatistics)
{
    QTemporaryDir dir;
    const QString logPath = dir.path() + "/log.snappyHexMesh";
    QList<int> progress;
    QStringList logged;
    SnappyOutputReader reader(
        logPath, [&](int v) { progress.append(v); },
        [&](const QString& line) { logged.append(line); });
    // The odd lines are deliberate: padding and a carriage return must be trimmed, while the
    // heading with a colon and "Create mesh" must be ignored. The closing heading has no line
    // feed, so it may give neither a log line nor progress.
    const QByteArray output = "Create mesh\n"
                              "  Refinement phase  \n"
                              "Refinement phase:\n"
                              "Surface refinement iteration 0\n"
                              "Morphing phase\r\n"
                              "Snapping phase\n"
                              "Morph iteration 1\n"
                              "Shrinking and layer addition phase\n"
                              "Layer addition iteration 0\n"
                              "Added 10 out of 20 cells (50%).\n"
                              "Added 1200 out of 1200 cells (100%).\n"
                              "Layer addition phase";
    // Chunks that cut lines anywhere give the same result as the whole output.
    for (int at = 0; at < output.size(); at += 7)
        reader.consume(output.mid(at, 7));
    // Until this call the reader cannot know that the unfinished last line is complete.
    reader.finish();
    // Only the four phase headings move the progress: refinement gives 20, morphing and snapping
    // 45 each, layer addition 75. The iteration lines are logged without a value.
    EXPECT_EQ(progress, QList<int>({20, 45, 45, 75}));
    EXPECT_EQ(logged, QStringList({"snappyHexMesh: Refinement phase",
                                   "snappyHexMesh: Surface refinement iteration 0",
                                   "snappyHexMesh: Morphing phase", "snappyHexMesh: Snapping phase",
                                   "snappyHexMesh: Morph iteration 1",
                                   "snappyHexMesh: Shrinking and layer addition phase",
                                   "snappyHexMesh: Layer addition iteration 0"}));
    EXPECT_EQ(readFile(logPath), output);
    ASSERT_TRUE(reader.summary().valid);
    // The later "Added" line replaces the earlier one: 1200, not 10 or the sum 1210.
    EXPECT_EQ(reader.summary().addedCells, 1200u);
    EXPECT_EQ(
        vrix::mesh::layerCoverageLines(reader.summary()),
        QStringList({"Boundary layers: 1200 of 1200 requested layer cells created (100.0%)."}));

    // A last line without a line feed counts for the statistics only.
    SnappyOutputReader tail(logPath, {}, [&](const QString& line) { logged.append(line); });
    // No phase heading is fed here, so the empty progress callback is not needed.
    tail.consume("Added 3 out of 4 cells");
    tail.finish();
    EXPECT_TRUE(tail.summary().valid);
    EXPECT_EQ(tail.summary().addedCells, 3u);
}

TEST(SnappyOutput, LayerCoverageLines)
{
    const QString incomplete =
        "Incomplete boundary-layer coverage: snappy locally reduced or omitted layers. Detailed "
        "patch statistics: log.snappyHexMesh.";
    struct Case {
        const char* line;
        QStringList expected;
    };
    // 99960 of 100000 is 99.96%, which one decimal would round to 100.0 although cells are
    // missing, hence "<100%"; 99.94% rounds down to 99.9 and is printed as it is. Nothing
    // requested, or more added than requested, gives no lines at all.
    const Case cases[] = {
        {"Added 99960 out of 100000 cells",
         {"Boundary layers: 99960 of 100000 requested layer cells created (<100%).", incomplete}},
        {"Added 99940 out of 100000 cells",
         {"Boundary layers: 99940 of 100000 requested layer cells created (99.9%).", incomplete}},
        {"Added 0 out of 0 cells", {}},
        {"Added 5 out of 3 cells", {}},
        {"Added 5 out of 3 cellsmore", {}},
    };
    for (const Case& c : cases) {
        LayerCellSummary summary;
        vrix::mesh::parseLayerAdditionLine(summary, c.line);
        EXPECT_EQ(vrix::mesh::layerCoverageLines(summary), c.expected) << c.line;
    }
}

namespace {

class SnappyRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        mesh.setPath(dir.path() + "/project");
        QDir().mkpath(mesh.caseDir + "/system");
        QDir().mkpath(mesh.caseDir + "/constant/polyMesh");
        writeFile(mesh.caseDir + "/system/snappyHexMeshDict", "dictionary");
    }
    // A stand-in snappyHexMesh that records its arguments, prints the phase headers and writes
    // a boundary file unless told otherwise.
    void addSnappy(const QString& extra = QString())
    {
        bin.addTool("snappyHexMesh",
                    "echo \"$*\" > \"$FOAM_CASE/args.snappy\"\n"
                    "echo 'Refinement phase'; echo 'Morphing phase'\n" +
                        extra +
                        "\necho boundary > \"$FOAM_CASE/constant/polyMesh/boundary\"\n"
                        "printf 'Added 8 out of 8 cells'");
    }
    QString log() const { return QString::fromUtf8(readFile(mesh.caseDir + "/log.snappyHexMesh")); }

    // Declared first and therefore destroyed last: the folder is removed only after the Mesh
    // working in it is gone.
    QTemporaryDir dir;
    Mesh mesh;
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture logs;
    vrix::test::ScopedPrompt prompt;
};

}  // namespace

TEST_F(SnappyRun, OutcomesOfTheStandInTool)
{
    // No dictionary: nothing runs and the old log stays.
    writeFile(mesh.caseDir + "/log.snappyHexMesh", "old");
    // SetUp wrote only snappyHexMeshDict, so the layer dictionary asked for here does not exist
    // yet.
    mesh.runSnappyHexMesh("snappyHexMeshLayersDict", true);
    EXPECT_FALSE(mesh.snappyOk);
    EXPECT_EQ(log(), "old");
    EXPECT_EQ(logs.lines.filter("ERR018").filter("Missing system/snappyHexMeshDict").size(), 1);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text, "Missing system/snappyHexMeshDict. Generate it first.");

    // No executable: the log is already started.
    mesh.runSnappyHexMesh();
    EXPECT_FALSE(mesh.snappyOk);
    // The text "old" is gone: a run without the append flag empties the log before it finds that
    // the tool cannot be started.
    EXPECT_EQ(log(), "");
    EXPECT_EQ(logs.lines.filter("ERR019").size(), 1);
    EXPECT_EQ(prompt->messages.size(), 2);

    // A clean run: progress, log, arguments and the layer line.
    addSnappy();
    // Created after the two failed runs, so it counts the signals of the clean run alone: one for
    // each of the two headings printed.
    QSignalSpy progress(&mesh, &Mesh::updProgressToMainWin);
    mesh.runSnappyHexMesh();
    EXPECT_TRUE(mesh.snappyOk);
    EXPECT_EQ(mesh.snappyProcess, nullptr);
    EXPECT_EQ(progress.size(), 2);
    EXPECT_TRUE(log().startsWith("Refinement phase\nMorphing phase\n"));
    EXPECT_EQ(readFile(mesh.caseDir + "/args.snappy").trimmed(),
              ("-overwrite -case " + mesh.caseDir + " -noFunctionObjects").toUtf8());
    EXPECT_EQ(logs.lines.filter("snappyHexMesh finished.").size(), 1);
    // The tool prints this statistic without a line feed, so the line appears only if the run
    // finishes its reader after the process ends.
    EXPECT_EQ(
        logs.lines.filter("Boundary layers: 8 of 8 requested layer cells created (100.0%).").size(),
        1);

    // The layer stage: the marker, then the output appended; "-dict" and its path come last.
    writeFile(mesh.caseDir + "/system/snappyHexMeshLayersDict", "layers");
    mesh.runSnappyHexMesh("snappyHexMeshLayersDict", true);
    EXPECT_TRUE(mesh.snappyOk);
    // The first run's output ended without a line feed, so the one before the marker has to come
    // from the layer stage.
    EXPECT_TRUE(log().contains("Added 8 out of 8 cells\nVrix: native OpenFOAM layer stage\n"
                               "Refinement phase\n"));
    EXPECT_TRUE(
        readFile(mesh.caseDir + "/args.snappy")
            .trimmed()
            .endsWith(" -dict " + mesh.caseDir.toUtf8() + "/system/snappyHexMeshLayersDict"));

    // Exit 0 without a boundary file, and a non-zero exit, are failures.
    addSnappy("rm -f \"$FOAM_CASE/constant/polyMesh/boundary\"; exit 0");
    // Successful runs above left this file behind; with it gone, the missing boundary is the one
    // thing wrong with a tool that exits 0.
    QFile::remove(mesh.caseDir + "/constant/polyMesh/boundary");
    mesh.runSnappyHexMesh();
    EXPECT_FALSE(mesh.snappyOk);
    addSnappy("exit 3");
    mesh.runSnappyHexMesh();
    EXPECT_FALSE(mesh.snappyOk);
    // One message for each of the two failing runs; the earlier missing dictionary and missing
    // tool have other codes.
    EXPECT_EQ(logs.lines.filter(QRegularExpression("ERR021.*snappyHexMesh failed$")).size(), 2);
    EXPECT_EQ(prompt->texts().filter("snappyHexMesh failed").size(), 2);
}

TEST_F(SnappyRun, ParallelStagesAndTheirFailures)
{
    addSnappy();
    bin.addTool("decomposePar", "echo decomposed");
    bin.addTool("reconstructParMesh", "echo reconstructed");
    // The launcher found on PATH; it runs the program after "-np N".
    bin.addTool("mpirun", "echo \"mpirun $*\" > \"$FOAM_CASE/args.mpirun\"\n"
                          "while [ \"$1\" != -np ]; do shift; done; shift 2; exec \"$@\"");
    // The environment belongs to the whole test process. The guard puts the old value back on
    // every way out of the test, and it needs a name to live until the end of the scope.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.folder().toUtf8() + ":" + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    mesh.numCore = 2;
    mesh.runSnappyHexMesh();
    EXPECT_TRUE(mesh.snappyOk);
    const QString text = log();
    // All three tools write to the one log, so the positions of their words show the order of the
    // stages.
    EXPECT_LT(text.indexOf("decomposed"), text.indexOf("Refinement phase"));
    EXPECT_LT(text.indexOf("Refinement phase"), text.indexOf("reconstructed"));
    const QString args = QString::fromUtf8(readFile(mesh.caseDir + "/args.mpirun")).trimmed();
    EXPECT_TRUE(args.contains("--oversubscribe -x LD_LIBRARY_PATH -np 2 " +
                              bin.path("snappyHexMesh") + " -overwrite -case " + mesh.caseDir +
                              " -parallel"))
        << args.toStdString();

    // A failed decomposition falls back to a serial run.
    bin.addTool("decomposePar", "exit 1");
    // The parallel run above left this file; without removing it, its absence below could not show
    // that the launcher stayed unused.
    QFile::remove(mesh.caseDir + "/args.mpirun");
    mesh.runSnappyHexMesh();
    EXPECT_TRUE(mesh.snappyOk);
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/args.mpirun"));
    EXPECT_EQ(
        logs.lines.filter("decomposePar failed, falling back to serial snappyHexMesh.").size(), 1);

    // A failed reconstruction fails the run.
    bin.addTool("decomposePar", "echo decomposed");
    bin.addTool("reconstructParMesh", "exit 1");
    mesh.runSnappyHexMesh();
    EXPECT_FALSE(mesh.snappyOk);
    EXPECT_EQ(logs.lines.filter("reconstructParMesh failed after parallel snappyHexMesh.").size(),
              1);

    // One process never decomposes.
    bin.addTool("decomposePar", "echo decomposed > \"$FOAM_CASE/decomposed\"");
    mesh.numCore = 1;
    mesh.runSnappyHexMesh();
    // reconstructParMesh still exits 1 here and would fail the run as it did above, so success
    // shows that the serial path does without it.
    EXPECT_TRUE(mesh.snappyOk);
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/decomposed"));
}

TEST_F(SnappyRun, AnAbortStopsTheTool)
{
    // The loop lasts about 10 seconds (200 times 0.05) unless stopped. A shell runs its trap only
    // once the current command ends, so short sleeps keep the reaction to TERM quick.
    addSnappy("trap 'exit 0' TERM; i=0; while [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done");
    // The timer can fire only if the run handles events while it waits for the tool.
    QTimer::singleShot(300, [&] { mesh.abortMeshGeneration(); });
    mesh.runSnappyHexMesh();
    EXPECT_FALSE(mesh.snappyOk);
    EXPECT_FALSE(mesh.isRunning());
    EXPECT_EQ(mesh.snappyProcess, nullptr);
    EXPECT_EQ(logs.lines.filter("snappyHexMesh aborted by user.").size(), 1);
    // An abort is reported apart from failures: no failure line and no message box, although
    // snappyOk is false.
    EXPECT_TRUE(logs.lines.filter("snappyHexMesh failed").isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());
}
