/*
 * Builds small OpenFOAM cases on disk and hands their folders to tests. Each public function keeps
 * its folder in a function-local static, so the first call runs the mesher and later calls return
 * the same path, or the same empty string if the build failed. Box-in-box goes through the steps
 * of Mesh and then snappyHexMesh; the others write their dictionaries by hand and call blockMesh.
 * The folders are shared within the process, so a test that changed one would change it for the
 * tests after it.
 */
#include "meshcases.h"

#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"
#include "platform/openfoam.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace vrix::test {

namespace {

// Runs one tool to its end and reports success only for a normal exit with code 0. A tool that
// isn't installed, fails to start or is still running after 300000 ms (five minutes) gives false.
// Output and errors go together to log.<tool> in the case folder, the place to look when a case
// comes back empty.
bool runTool(const QString& caseDir, const QString& tool, const QStringList& args)
{
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    if (!install.hasExecutable(tool))
        return false;
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setWorkingDirectory(caseDir);
    process.setStandardOutputFile(caseDir + QStringLiteral("/log.") + tool);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(install.executable(tool), QStringList{QStringLiteral("-case"), caseDir} + args);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Creates the parent folders first, so callers can name system/ files in a case that doesn't exist
// yet. Empty text succeeds too (0 bytes written of 0), which is how the case.foam marker is made.
bool writeCaseFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The returned pointer is into one static buffer that the next call replaces. Callers must copy it
// at once, as they do by turning it into a QByteArray; two results held as pointers would both
// show the later header.
const char* header(const char* cls, const char* object)
{
    static QByteArray text;
    text = QByteArray("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class ") + cls +
           ";\n    object " + object + ";\n}\n";
    return text.constData();
}

}  // namespace

QString boxInBoxCase()
{
    static const QString folder = []() -> QString {
        if (!openFoamToolsAvailable())
            return {};
        ScopedPrompt prompt;
        const QString project = tempHome() + QStringLiteral("/boxinbox");
        if (!writeBoxInBoxProject(project))
            return {};
        Mesh m;
        useFixtureProject(m, project);
        // The order matters: the dictionaries have to be on disk before the last two steps run the
        // tools that read them. The first step that fails ends the build with an empty folder.
        for (const char* step : {"memory", "directoryOperation", "controlDict", "surfaceFeatureExtractDict",
                                 "ensureSnappyDicts", "decomposeParDict", "snappyHexMeshDict",
                                 "blockMeshDict", "runSurfaceFeature", "runBlockMesh"})
            if (!invokeMeshStep(m, step))
                return {};
        // Asked in addition to the step's own result, because snappyHexMesh starts from the
        // background mesh that blockMesh leaves.
        if (!m.blockMeshOk)
            return {};
        // With -overwrite the result replaces the mesh in constant/polyMesh instead of going to
        // new time folders.
        if (!runTool(m.caseDir, QStringLiteral("snappyHexMesh"), {"-overwrite", "-noFunctionObjects"}))
            return {};
        writeCaseFile(m.caseDir + QStringLiteral("/case.foam"), QByteArray());
        return m.caseDir;
    }();
    return folder;
}

QString twoRegionCase()
{
    static const QString folder = []() -> QString {
        if (!openFoamToolsAvailable())
            return {};
        const QString dir = tempHome() + QStringLiteral("/tworegions");
        QByteArray control = header("dictionary", "controlDict");
        control += "application foamRun;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\n"
                   "endTime 1;\ndeltaT 1;\nwriteControl timeStep;\nwriteInterval 1;\n";
        QByteArray block = header("dictionary", "blockMeshDict");
        // Two cubes of 0.1 m side by side in x, 4 x 4 x 4 = 64 cells in zone fluid and 3 x 4 x 4 =
        // 48 in zone solid. Their common face (1 4 10 7) is left out of the walls patch, so it
        // stays internal until the regions are split there. Both blocks need the same 4 x 4
        // division on that face for their points to match.
        block += "convertToMeters 0.1;\nvertices\n(\n"
                 "(0 0 0) (1 0 0) (2 0 0) (0 1 0) (1 1 0) (2 1 0)\n"
                 "(0 0 1) (1 0 1) (2 0 1) (0 1 1) (1 1 1) (2 1 1)\n);\n"
                 "blocks\n(\n hex (0 1 4 3 6 7 10 9) fluid (4 4 4) simpleGrading (1 1 1)\n"
                 " hex (1 2 5 4 7 8 11 10) solid (3 4 4) simpleGrading (1 1 1)\n);\n"
                 "edges ();\nboundary\n(\n walls { type wall; faces ((0 3 9 6) (2 8 11 5) "
                 "(0 6 7 1) (1 7 8 2) (3 4 10 9) (4 5 11 10) (0 1 4 3) (1 2 5 4) (6 9 10 7) "
                 "(7 10 11 8)); }\n);\n";
        // Nothing is solved here; the sections can stay empty, but the file has to exist for tools
        // that load the mesh.
        QByteArray schemes = header("dictionary", "fvSchemes");
        schemes += "ddtSchemes {} gradSchemes {} divSchemes {} laplacianSchemes {} "
                   "interpolationSchemes {} snGradSchemes {}\n";
        QByteArray solution = header("dictionary", "fvSolution");
        if (!writeCaseFile(dir + "/system/controlDict", control) ||
            !writeCaseFile(dir + "/system/blockMeshDict", block) ||
            !writeCaseFile(dir + "/system/fvSchemes", schemes) ||
            !writeCaseFile(dir + "/system/fvSolution", solution) || !writeCaseFile(dir + "/case.foam", QByteArray()))
            return {};
        // splitMeshRegions needs the cell zones that blockMesh writes, so it runs second and only
        // if blockMesh succeeded.
        if (!runTool(dir, QStringLiteral("blockMesh"), {}) ||
            !runTool(dir, QStringLiteral("splitMeshRegions"), {"-cellZones", "-overwrite"}))
            return {};
        return dir;
    }();
    return folder;
}

namespace {

// A blockMesh case under the test home with the given vertices, blocks and one wall patch of
// the given faces; empty when the tools are missing or fail.
QString blockCase(const QString& name, const QByteArray& blocks)
{
    if (!openFoamToolsAvailable())
        return {};
    const QString dir = tempHome() + QLatin1Char('/') + name;
    QByteArray control = header("dictionary", "controlDict");
    control += "application simpleFoam;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\n"
               "endTime 1;\ndeltaT 1;\nwriteControl timeStep;\nwriteInterval 1;\n";
    QByteArray block = header("dictionary", "blockMeshDict");
    // The caller's text is everything after the header, from vertices to boundary. It gives no
    // scale, so its coordinates are metres.
    block += blocks;
    QByteArray schemes = header("dictionary", "fvSchemes");
    schemes += "ddtSchemes {} gradSchemes {} divSchemes {} laplacianSchemes {} "
               "interpolationSchemes {} snGradSchemes {}\n";
    if (!writeCaseFile(dir + "/system/controlDict", control) ||
        !writeCaseFile(dir + "/system/blockMeshDict", block) ||
        !writeCaseFile(dir + "/system/fvSchemes", schemes) ||
        !writeCaseFile(dir + "/system/fvSolution", header("dictionary", "fvSolution")) ||
        !writeCaseFile(dir + "/case.foam", QByteArray()) ||
        !runTool(dir, QStringLiteral("blockMesh"), {}))
        return {};
    return dir;
}

}  // namespace

QString tangledBlockCase()
{
    static const QString folder = []() -> QString {
        const QString dir =
            blockCase(QStringLiteral("tangled"),
                      "vertices\n(\n(0 0 0) (1 0 0) (1 0.5 0) (0 0.5 0)\n"
                      "(0 0 0.5) (1 0 0.5) (1 0.5 0.5) (0 0.5 0.5)\n);\n"
                      "blocks\n(\n hex (0 1 2 3 4 5 6 7) (20 10 10) simpleGrading (1 1 1)\n);\n"
                      "edges ();\nboundary\n(\n walls { type wall; faces ((0 3 2 1) (4 5 6 7) "
                      "(0 4 7 3) (1 2 6 5) (0 1 5 4) (3 7 6 2)); }\n);\n");
        if (dir.isEmpty())
            return {};
        // Point 1265 is (0.25 0.25 0.25): 21 x 11 points a layer, layer 5, row 5, column 5.
        QFile points(dir + "/constant/polyMesh/points");
        if (!points.open(QIODevice::ReadOnly))
            return {};
        // Read whole and closed before the same path is opened again for writing. The file is text
        // because controlDict sets no writeFormat and ascii is the default.
        QByteArray text = points.readAll();
        points.close();
        const QByteArray moved = "\n(0.25 0.25 0.25)\n";
        const int from = text.indexOf(moved);
        // Only coordinates change: faces, owner and neighbour refer to points by index, so they
        // still fit. The move is 0.15 m along each axis, three cells of 0.05 m. If the point isn't
        // found as written, the case counts as failed rather than being returned untangled.
        if (from < 0 ||
            !writeCaseFile(points.fileName(), text.replace(from, moved.size(), "\n(0.4 0.4 0.4)\n")))
            return {};
        return dir;
    }();
    return folder;
}

QString prismBlockCase()
{
    // Vertices 2 and 5 are named twice, which shrinks one side of the block to the edge 2-5. Of
    // the 4 x 4 x 3 = 48 cells, the row of 4 at that edge in each of the 3 layers becomes prisms:
    // 12 prisms and 36 hexahedra.
    static const QString folder = blockCase(
        QStringLiteral("prisms"),
        "vertices\n(\n(0 0 0) (1 0 0) (0 1 0) (0 0 1) (1 0 1) (0 1 1)\n);\n"
        "blocks\n(\n hex (0 1 2 2 3 4 5 5) (4 4 3) simpleGrading (1 1 1)\n);\n"
        "edges ();\nboundary\n(\n walls { type wall; faces ((0 2 2 1) (3 4 5 5) (0 3 5 2) "
        "(1 2 5 4) (0 1 4 3)); }\n);\n");
    return folder;
}

}  // namespace vrix::test
