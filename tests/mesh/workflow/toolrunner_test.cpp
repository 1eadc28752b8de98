// The Mesh case folder's small files and the OpenFOAM tool runner, with stand-in tools.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using vrix::test::readFile;

namespace {

// Runs shell scripts in place of OpenFOAM tools through runFoamTool and waitForMeshTool, and
// compares the case files that Mesh writes with expected text. Each test gets a fixture of its
// own, so an abort in one does not carry over to the next. The path is set before caseDir is used,
// and the folder is created up front because tests put files into it directly.
class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        mesh.setPath(dir.path());
        QDir().mkpath(mesh.caseDir);
    }
    QTemporaryDir dir;
    Mesh mesh;
    vrix::test::FakeFoamBin bin;
};

}  // namespace

TEST_F(ToolRunner, ResultAndLogOfATool)
{
    // The second argument is the case folder, so echoing it shows that arguments arrive in order;
    // the other stream must land in the same log.
    bin.addTool("failing", "echo \"case $2\"; echo 'to stderr' >&2; exit 1");
    EXPECT_FALSE(mesh.runFoamTool(bin.path("failing"), {"-case", mesh.caseDir}, "log.failing"));
    const QByteArray log = readFile(mesh.caseDir + "/log.failing");
    EXPECT_TRUE(log.contains("case " + mesh.caseDir.toUtf8()));
    EXPECT_TRUE(log.contains("to stderr"));

    // "${FOAM_SIGFPE-unset}" prints "unset" only for a variable that does not exist. The empty
    // third field expected below therefore means that it is set, but to nothing.
    bin.addTool("env", "echo \"$WM_PROJECT_DIR|$FOAM_CASE|${FOAM_SIGFPE-unset}|$PWD\"");
    EXPECT_TRUE(mesh.runFoamTool(bin.path("env"), {}, "log.env"));
    EXPECT_EQ(readFile(mesh.caseDir + "/log.env").trimmed(),
              ("/usr/share/openfoam|" + mesh.caseDir + "||" + mesh.caseDir).toUtf8());
    EXPECT_TRUE(mesh.foamEnv().value("PATH").startsWith(bin.folder() + ":"));

    EXPECT_FALSE(mesh.runFoamTool(bin.path("missing"), {}, "log.missing"));
    // The log is created before the start is tried, so a tool that cannot start leaves an empty
    // one.
    EXPECT_TRUE(QFile::exists(mesh.caseDir + "/log.missing"));
    EXPECT_TRUE(readFile(mesh.caseDir + "/log.missing").isEmpty());

    EXPECT_TRUE(mesh.runFoamTool(bin.path("env"), {}, QString()));
    // A null log name writes no file: the three are those of "failing", "env" and "missing".
    EXPECT_EQ(QDir(mesh.caseDir).entryList({"log.*"}, QDir::Files).size(), 3);
    EXPECT_EQ(mesh.toolProcess, nullptr);
}

TEST_F(ToolRunner, AnAbortFailsTheToolEvenWhenItExitsCleanly)
{
    // The tool ends with code 0 when it is asked to stop.
    bin.addTool("patient", "trap 'exit 0' TERM; i=0; while [ $i -lt 200 ]; do sleep 0.05; "
                           "i=$((i+1)); done; exit 0");
    bool wasRunning = false;
    QTimer::singleShot(300, [&] {
        // Sampled inside the timer because runFoamTool blocks, and by its return the tool is no
        // longer running.
        wasRunning = mesh.isRunning();
        mesh.abortMeshGeneration();
    });
    EXPECT_FALSE(mesh.runFoamTool(bin.path("patient"), {}, "log.patient"));
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(mesh.isRunning());

    // Once aborted, the next tool is stopped at once.
    QProcess process;
    // Started directly, not through runFoamTool, to test the wait alone. The script would take
    // about 10 seconds, so ending within 3 shows that the earlier abort still counts.
    process.start(bin.path("patient"), {});
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(mesh.waitForMeshTool(process));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(process.state(), QProcess::NotRunning);
}

TEST_F(ToolRunner, CaseFiles)
{
    // Called by name through the meta-object; in the same thread the call is direct, so the
    // folders exist when it returns.
    QMetaObject::invokeMethod(&mesh, "directoryOperation");
    for (const char* sub : {"constant/triSurface", "constant/polyMesh", "system", "0"})
        EXPECT_TRUE(QFileInfo(mesh.caseDir + "/" + sub).isDir()) << sub;

    QMetaObject::invokeMethod(&mesh, "controlDict");
    EXPECT_EQ(readFile(mesh.caseDir + "/system/controlDict"),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       "
              "dictionary;\n    object      controlDict;\n}\n\nwriteFormat          ascii;\n"
              "writePrecision       17;\nwriteCompression     off;\n\napplication         "
              "snappyHexMesh;\nstartFrom           startTime;\nstartTime           0;\n"
              "stopAt              endTime;\nendTime             1;\ndeltaT              1;\n"
              "writeControl        timeStep;\nwriteInterval       1;\nrunTimeModifiable   yes;\n"
              "enableFunctionObjects false;\nfunctions           { }\nlibs                ( );\n");

    // The stubs replace empty files only.
    QFile schemes(mesh.caseDir + "/system/fvSchemes");
    ASSERT_TRUE(schemes.open(QIODevice::WriteOnly));
    schemes.write("mine");
    // Closing flushes the buffered text; otherwise the file could still look empty to
    // ensureSnappyDicts and be replaced.
    schemes.close();
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(mesh.caseDir + "/system/fvSolution").open(QIODevice::WriteOnly);
    QMetaObject::invokeMethod(&mesh, "ensureSnappyDicts");
    EXPECT_EQ(readFile(mesh.caseDir + "/system/fvSchemes"), "mine");
    const QByteArray solution = readFile(mesh.caseDir + "/system/fvSolution");
    EXPECT_TRUE(solution.startsWith("FoamFile\n        {\n"));
    EXPECT_TRUE(solution.endsWith("        equations { U 1.0; }\n        }\n    "));
}

TEST_F(ToolRunner, DecompositionSplitsTheLongestExtent)
{
    QDir().mkpath(mesh.caseDir + "/constant/triSurface");
    ASSERT_TRUE(vrix::test::writeStlFile(mesh.caseDir + "/constant/triSurface/wall.stl",
                                         vrix::test::boxSurface({0, 0, 0}, {0.5, 2.0, 1.0})));
    struct Case {
        int cores;
        const char* subdomains;
        const char* n;
    };
    // The box measures 0.5 by 2 by 1, so y is longest and three processes give (1 3 1). Zero and
    // negative counts are raised to one, which leaves every direction whole.
    for (const Case& c : {Case{3, "numberOfSubdomains 3;", "n           (1 3 1);"},
                          Case{0, "numberOfSubdomains 1;", "n           (1 1 1);"},
                          Case{-3, "numberOfSubdomains 1;", "n           (1 1 1);"}}) {
        mesh.numCore = c.cores;
        QMetaObject::invokeMethod(&mesh, "decomposeParDict");
        const QByteArray text = readFile(mesh.caseDir + "/system/decomposeParDict");
        EXPECT_TRUE(text.contains(c.subdomains)) << c.cores;
        EXPECT_TRUE(text.contains("method          hierarchical;"));
        EXPECT_TRUE(text.contains(QByteArray("hierarchicalCoeffs\n{\n    ") + c.n)) << text.data();
    }
}
