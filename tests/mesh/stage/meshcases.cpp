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

bool writeCaseFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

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
        for (const char* step : {"memory", "directoryOperation", "controlDict", "surfaceFeatureExtractDict",
                                 "ensureSnappyDicts", "decomposeParDict", "snappyHexMeshDict",
                                 "blockMeshDict", "runSurfaceFeature", "runBlockMesh"})
            if (!invokeMeshStep(m, step))
                return {};
        if (!m.blockMeshOk)
            return {};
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
        block += "convertToMeters 0.1;\nvertices\n(\n"
                 "(0 0 0) (1 0 0) (2 0 0) (0 1 0) (1 1 0) (2 1 0)\n"
                 "(0 0 1) (1 0 1) (2 0 1) (0 1 1) (1 1 1) (2 1 1)\n);\n"
                 "blocks\n(\n hex (0 1 4 3 6 7 10 9) fluid (4 4 4) simpleGrading (1 1 1)\n"
                 " hex (1 2 5 4 7 8 11 10) solid (3 4 4) simpleGrading (1 1 1)\n);\n"
                 "edges ();\nboundary\n(\n walls { type wall; faces ((0 3 9 6) (2 8 11 5) "
                 "(0 6 7 1) (1 7 8 2) (3 4 10 9) (4 5 11 10) (0 1 4 3) (1 2 5 4) (6 9 10 7) "
                 "(7 10 11 8)); }\n);\n";
        QByteArray schemes = header("dictionary", "fvSchemes");
        schemes += "ddtSchemes {} gradSchemes {} divSchemes {} laplacianSchemes {} "
                   "interpolationSchemes {} snGradSchemes {}\n";
        QByteArray solution = header("dictionary", "fvSolution");
        if (!writeCaseFile(dir + "/system/controlDict", control) ||
            !writeCaseFile(dir + "/system/blockMeshDict", block) ||
            !writeCaseFile(dir + "/system/fvSchemes", schemes) ||
            !writeCaseFile(dir + "/system/fvSolution", solution) || !writeCaseFile(dir + "/case.foam", QByteArray()))
            return {};
        if (!runTool(dir, QStringLiteral("blockMesh"), {}) ||
            !runTool(dir, QStringLiteral("splitMeshRegions"), {"-cellZones", "-overwrite"}))
            return {};
        return dir;
    }();
    return folder;
}

}  // namespace vrix::test
