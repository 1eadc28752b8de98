// vrix-mesh --delaunay-only on convex and non-convex surfaces, with checkMesh as the verdict.

#include "fixtures.h"

#include "support/checkmesh.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vrix::meshing {
namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(VRIX_MESH_TOOL), arguments);
    EXPECT_TRUE(process.waitForStarted());
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(300000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray gunzip(const std::string& path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QString::fromStdString(path)});
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

TEST(NativeMeshTool, BoxOfSixNamedSolids)
{
    const std::string box =
        test::examplePath("mesh/foamyQuadMesh/OpenCFD/constant/triSurface/opencfd_box.stl");
    if (box.empty() || !vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "openfoam-examples or checkMesh not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("box"));
    const ToolRun run = runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--stats"),
                                 QString::fromStdString(box), caseDir});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("cells 6\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("cells per second ")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("peak resident bytes per cell ")));

    const QString boundary = readText(caseDir + QStringLiteral("/constant/polyMesh/boundary"));
    QStringList patches;
    for (const char* name : {"back", "front", "bottom", "top", "inlet", "outlet"}) {
        const int at =
            boundary.indexOf(QStringLiteral("\n%1\n{\n    type ").arg(QLatin1String(name)));
        ASSERT_GE(at, 0) << name;
        patches << boundary.mid(at + 1).section(QLatin1Char('\n'), 2, 2).trimmed();
    }
    EXPECT_EQ(patches, QStringList({QStringLiteral("type wall;"), QStringLiteral("type wall;"),
                                    QStringLiteral("type wall;"), QStringLiteral("type wall;"),
                                    QStringLiteral("type patch;"), QStringLiteral("type patch;")}));
    EXPECT_LT(boundary.indexOf(QStringLiteral("\nback\n")),
              boundary.indexOf(QStringLiteral("\noutlet\n")));

    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.meshOk) << report.output.toStdString();
    EXPECT_EQ(report.cells, 6);
    // The box spans 6.442123 x 4.104598 x 1.144371.
    EXPECT_NEAR(report.totalVolume,
                (4.82342 + 1.618703) * (2.27362 + 1.830978) * (0.586404 + 0.557967), 1e-4);
}

TEST(NativeMeshTool, CubeWithGriddedFacesThroughStandardInputWithCheck)
{
    if (!vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "checkMesh not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("cube"));
    const QByteArray stl = QByteArray::fromStdString(test::stlText(test::cubeSurface(4)));
    const ToolRun run = runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--check"),
                                 QStringLiteral("-"), caseDir},
                                stl);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nMesh OK.")));
    for (const char* file :
         {"system/controlDict", "system/fvSchemes", "system/fvSolution", "constant/polyMesh/points",
          "constant/polyMesh/faces", "constant/polyMesh/owner", "constant/polyMesh/neighbour",
          "constant/polyMesh/boundary"})
        EXPECT_TRUE(QFile::exists(caseDir + QLatin1Char('/') + QLatin1String(file))) << file;

    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
    EXPECT_TRUE(report.meshOk) << report.output.toStdString();
    EXPECT_NEAR(report.totalVolume, 1.0, 1e-12);
    EXPECT_GT(report.cells, 0);
}

TEST(NativeMeshTool, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    if (!flange.empty()) {
        const QString caseDir = dir.filePath(QStringLiteral("flange"));
        const ToolRun run = runTool(
            {QStringLiteral("--delaunay-only"), QStringLiteral("-"), caseDir}, gunzip(flange));
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_FALSE(QDir(caseDir).exists());
    }

    // Binary and unreadable input.
    QByteArray binary(84, '\0');
    binary.replace(0, 6, "BINARY");
    const QString caseDir = dir.filePath(QStringLiteral("binary"));
    EXPECT_EQ(
        runTool({QStringLiteral("--delaunay-only"), QStringLiteral("-"), caseDir}, binary).exitCode,
        2);
    EXPECT_EQ(runTool({QStringLiteral("--delaunay-only"),
                       dir.filePath(QStringLiteral("missing.stl")), caseDir})
                  .exitCode,
              2);
    EXPECT_EQ(runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--unknown"),
                       QStringLiteral("-"), caseDir})
                  .exitCode,
              2);
    EXPECT_FALSE(QDir(caseDir).exists());
}

}  // namespace
}  // namespace vrix::meshing
