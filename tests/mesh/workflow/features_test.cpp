// Feature edges of the closed surface: the dictionary, surfaceCheck and the extractor.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vrix::test::readFile;
using vrix::test::writeFile;

namespace {

class Features : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since the folders below are derived from the `caseDir` it sets up.
        mesh.setPath(dir.path());
        triSurface = mesh.caseDir + "/constant/triSurface";
        QDir().mkpath(triSurface + "/add");
        QDir().mkpath(mesh.caseDir + "/system");
        // The surface is placed in add/ alone. The tests count on triSurface/closed_geometry.stl
        // not being there at the start.
        ASSERT_TRUE(vrix::test::writeStlFile(triSurface + "/add/closed_geometry.stl",
                                             vrix::test::boxSurface({0, 0, 0}, {1, 1, 1})));
    }
    bool run()
    {
        // Clearing the lines makes `last()` and the filters speak about this run and not the one
        // before.
        log.lines.clear();
        // Called by name through Qt's meta-object system. The object lives in this thread, so the
        // call is direct and `featuresOk` is settled when it returns.
        QMetaObject::invokeMethod(&mesh, "runSurfaceFeature");
        return mesh.featuresOk;
    }
    // A stand-in extractor that writes the feature file the dictionary's surface gets.
    void addExtractor(const QString& name, const QString& content = "features")
    {
        // The script echoes its arguments, which end up in the tool's log. The path it writes to
        // is relative, so it works only when the tool is started in the case folder.
        bin.addTool(name, QString("echo \"$@\"; printf '%1' > constant/triSurface/"
                                  "closed_geometry.eMesh")
                              .arg(content));
    }

    QTemporaryDir dir;
    Mesh mesh;
    QString triSurface;
    vrix::test::LogCapture log;
    vrix::test::FakeFoamBin bin;
};

}  // namespace

TEST_F(Features, DictionaryOnlyWithTheClosedSurface)
{
    const QString path = mesh.caseDir + "/system/surfaceFeatureExtractDict";
    // Without the closed surface in triSurface the step leaves an existing dictionary as it was;
    // the copy in add/ does not count here.
    writeFile(path, "older");
    QMetaObject::invokeMethod(&mesh, "surfaceFeatureExtractDict");
    EXPECT_EQ(readFile(path), "older");

    QFile::copy(triSurface + "/add/closed_geometry.stl", triSurface + "/closed_geometry.stl");
    QMetaObject::invokeMethod(&mesh, "surfaceFeatureExtractDict");
    // Once the surface is in place the old content is replaced as a whole, and the text has to
    // match to the last blank line.
    EXPECT_EQ(readFile(path),
              "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       "
              "dictionary;\n    object      surfaceFeatureExtractDict;\n}\n\nclosed_geometry.stl\n"
              "{\n    extractionMethod    extractFromSurface;\n\n    // - 0  : selects no edges\n"
              "    // - 180: selects all edges\n    includedAngle       130;\n\n"
              "    // write options\n    writeFeatureEdgeMesh           yes;\n"
              "    writeObj                       no;\n}\n\n");
}

TEST_F(Features, StandInToolsDriveTheOutcome)
{
    // The run takes the surfaces to check and extract from this dictionary, so one short entry is
    // enough.
    writeFile(mesh.caseDir + "/system/surfaceFeatureExtractDict",
              "FoamFile {}\nclosed_geometry.stl\n{\n}\n");

    EXPECT_FALSE(run());
    EXPECT_TRUE(
        log.lines.last().endsWith("No surface feature extractor found in " + bin.folder() + "."));
    // The surface came back from add/ before the dictionary was read.
    EXPECT_TRUE(QFile::exists(triSurface + "/closed_geometry.stl"));

    // Only the older extractor: used with the same arguments, its output kept.
    addExtractor("surfaceFeatures");
    EXPECT_TRUE(run());
    EXPECT_TRUE(log.lines.last().endsWith("surfaceFeauture finished."));
    // The log is named after the tool that ran and holds the arguments echoed by the script.
    EXPECT_EQ(readFile(mesh.caseDir + "/log.surfaceFeatures").trimmed(),
              "-case " + mesh.caseDir.toUtf8() + " -dict system/surfaceFeatureExtractDict");

    // Both extractors are now present. The older one would write "features" and succeed, so the
    // failure also shows that surfaceFeatureExtract is preferred.
    addExtractor("surfaceFeatureExtract", "");
    EXPECT_FALSE(run());  // an empty feature file is no success
    EXPECT_TRUE(log.lines.last().endsWith("surfaceFeauture failed."));

    // A failing check is reported with its output, and nothing is extracted.
    addExtractor("surfaceFeatureExtract");
    // Removes the file of the earlier runs; otherwise the check below could not tell that nothing
    // was extracted.
    QFile::remove(triSurface + "/closed_geometry.eMesh");
    // Writes to both output streams and exits with 1, so the report has something to show under
    // STDOUT and STDERR.
    bin.addTool("surfaceCheck", "echo \"checking $1\"; echo 'bad surface' >&2; exit 1");
    EXPECT_FALSE(run());
    const QString report = triSurface + "/closed_geometry_surfaceCheck.log";
    EXPECT_EQ(readFile(report), "surfaceCheck output for: " + triSurface.toUtf8() +
                                    "/closed_geometry.stl\n\n=== STDOUT ===\nchecking " +
                                    triSurface.toUtf8() +
                                    "/closed_geometry.stl\n\n=== STDERR ===\nbad surface\n\n");
    EXPECT_TRUE(log.lines.last().contains("surfaceCheck failed for " + triSurface +
                                          "/closed_geometry.stl. See " + report + "."));
    EXPECT_FALSE(QFile::exists(triSurface + "/closed_geometry.eMesh"));

    // Replaces the failing script. The extractor added above is still there and now gets its turn.
    bin.addTool("surfaceCheck", "echo fine");
    EXPECT_TRUE(run());
}

TEST_F(Features, SurfaceNamesResolveFromTheCaseFolder)
{
    bin.addTool("surfaceCheck", "echo \"$1\"");
    // Exits with 0 and writes nothing, which shows that the exit code alone does not make a run
    // successful.
    bin.addTool("surfaceFeatureExtract", "true");
    // An entry with a folder in it is resolved from the case folder, a bare file name from
    // constant/triSurface.
    for (const auto& [entry, surface] : {std::pair{"sub/part.stl", "/sub/part"},
                                         std::pair{"part.stl", "/constant/triSurface/part"}}) {
        QDir().mkpath(QFileInfo(mesh.caseDir + surface).absolutePath());
        // The opening brace stands on the entry's own line here, unlike in the other dictionaries
        // of these tests, and the name must still be found.
        writeFile(mesh.caseDir + "/system/surfaceFeatureExtractDict",
                  QByteArray("x\n") + entry + " {\n}\n");
        EXPECT_FALSE(run());  // this extractor writes no feature file
        EXPECT_TRUE(readFile(mesh.caseDir + surface + "_surfaceCheck.log")
                        .startsWith("surfaceCheck output for: " + mesh.caseDir.toUtf8() + surface +
                                    ".stl\n"))
            << entry;
    }
}
