// The split of a parallel run keeps the two halves of every cyclic interface (fans, porous
// baffles) on one rank: decomposePar makes a face whose halves land on two ranks a
// processorCyclic one, which carries no jump, so a fan there would lose its pressure rise and
// swirl without a word. Judged by the processor meshes decomposePar writes.
#include "setup/model/foamcases.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vrix::test;

namespace {

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

}  // namespace

TEST(ParallelSplit, CyclicInterfacesStayWholeOnOneRank)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath("case");
    // 8 cells along x: two ranks split it at x = 0.4, where the fan lies.
    ASSERT_TRUE(makeChannelMesh(caseDir));
    ASSERT_TRUE(addBaffle(caseDir, "fan", 0.4, "cyclic"));
    ASSERT_TRUE(updateDecomposeParDict(caseDir, 2));
    const QString split = readText(caseDir + "/system/decomposeParDict");
    EXPECT_TRUE(
        split.contains("constraints\n{\n    vrixCyclicPairs\n    {\n        type    "
                       "preservePatches;\n        patches (fan_master fan_slave);\n    }\n}"))
        << split.toStdString();
    // Rewriting it for another count keeps one constraint.
    ASSERT_TRUE(updateDecomposeParDict(caseDir, 2));
    EXPECT_EQ(readText(caseDir + "/system/decomposeParDict").count("vrixCyclicPairs"), 1);

    QString output;
    ASSERT_TRUE(runFoamTool(caseDir, "decomposePar", {"-force"}, &output)) << output.toStdString();
    int fanFaces = 0;
    for (const char* rank : {"processor0", "processor1"}) {
        const QString boundary = caseDir + "/" + rank + "/constant/polyMesh/boundary";
        const QString text = readText(boundary);
        EXPECT_FALSE(text.contains("processorCyclic")) << rank << ":\n" << text.toStdString();
        const int master = patchFaces(boundary, "fan_master");
        EXPECT_EQ(master, patchFaces(boundary, "fan_slave")) << rank;
        fanFaces += master;
    }
    EXPECT_EQ(fanFaces, patchFaces(caseDir + "/constant/polyMesh/boundary", "fan_master"));

    // Without cyclic patches there is nothing to keep together.
    const QString plain = dir.filePath("plain");
    ASSERT_TRUE(makeChannelMesh(plain));
    ASSERT_TRUE(updateDecomposeParDict(plain, 2));
    EXPECT_FALSE(readText(plain + "/system/decomposeParDict").contains("constraints"));
}
