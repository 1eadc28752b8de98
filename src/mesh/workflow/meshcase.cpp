// The Mesh case folder, its small case files and the runner of the OpenFOAM tools.
#include "mesh/workflow/mesh.h"

#include "platform/openfoam.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

namespace {

// Start time 0, end time 1 and a step of 1 with a write interval of 1 give a single step that is
// written once. The 17 significant digits let a double pass through ascii text and come back
// unchanged, so coordinates survive the hand-over from one tool to the next.
const char* const controlDictText =
    "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       dictionary;\n"
    "    object      controlDict;\n}\n\nwriteFormat          ascii;\nwritePrecision       17;\n"
    "writeCompression     off;\n\napplication         snappyHexMesh;\nstartFrom           "
    "startTime;\nstartTime           0;\nstopAt              endTime;\nendTime             1;\n"
    "deltaT              1;\nwriteControl        timeStep;\nwriteInterval       1;\n"
    "runTimeModifiable   yes;\nenableFunctionObjects false;\nfunctions           { }\n"
    "libs                ( );\n";

// Goes to disk through ensureSnappyDicts, which puts it down only where the case has no fvSchemes
// with content. The deep indentation is harmless, as OpenFOAM dictionaries ignore white space.
const char* const fvSchemesText =
    "FoamFile\n        {\n            version     2.0;\n            format      ascii;\n"
    "            class       dictionary;\n            object      fvSchemes;\n        }\n\n"
    "        ddtSchemes            { default steadyState; }\n"
    "        gradSchemes           { default Gauss linear; }\n"
    "        divSchemes            { default none; }\n"
    "        laplacianSchemes      { default Gauss linear corrected; }\n"
    "        interpolationSchemes  { default linear; }\n"
    "        snGradSchemes         { default corrected; }\n"
    "        fluxRequired          { default no; }\n    ";

const char* const fvSolutionText =
    "FoamFile\n        {\n            version     2.0;\n            format      ascii;\n"
    "            class       dictionary;\n            object      fvSolution;\n        }\n\n"
    "        solvers\n        {\n            p\n            {\n"
    "                solver      GAMG;\n                tolerance   1e-9;\n"
    "                relTol      0.1;\n                smoother    GaussSeidel;\n"
    "            }\n            U\n            {\n                solver      smoothSolver;\n"
    "                tolerance   1e-8;\n                relTol      0.1;\n"
    "                smoother    symGaussSeidel;\n            }\n        }\n\n"
    "        PISO\n            {\n            nCorrectors                 1;\n"
    "            nNonOrthogonalCorrectors    0;\n            }\n\n"
    "        relaxationFactors\n        {\n        fields    { p 1.0; }\n"
    "        equations { U 1.0; }\n        }\n    ";

}  // namespace

void Mesh::directoryOperation()
{
    // mkpath creates the missing parents too and succeeds on a folder that is already there, so
    // calling this again on an existing case changes nothing.
    for (const char* sub : {"/constant/triSurface", "/constant/polyMesh", "/system", "/0"})
        QDir().mkpath(caseDir + QLatin1String(sub));
}

// Rewrites the file on each call, so edits made to it by hand do not last, unlike those in
// fvSchemes and fvSolution. The system folder must exist beforehand, because opening a file does
// not create its folder.
void Mesh::controlDict()
{
    QFile file(caseDir + QStringLiteral("/system/controlDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(controlDictText);
}

// Keeps a dictionary that has any content, so a user's own settings survive later runs. A file of
// zero bytes counts as missing and is filled with the default text.
void Mesh::writeDictIfMissing(const QString& systemDir, const QString& name, const QString& text)
{
    const QString path = systemDir + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (info.exists() && info.size() >= 1)
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write(text.toUtf8());
}

void Mesh::ensureSnappyDicts()
{
    const QString system = caseDir + QStringLiteral("/system");
    QDir().mkpath(system);
    writeDictIfMissing(system, QStringLiteral("fvSchemes"), QString::fromLatin1(fvSchemesText));
    writeDictIfMissing(system, QStringLiteral("fvSolution"), QString::fromLatin1(fvSolutionText));
}

// Writes the split of the case for a parallel run. It is rewritten each time because both the
// process count and the geometry may have changed since the last run.
void Mesh::decomposeParDict()
{
    const QString system = caseDir + QStringLiteral("/system");
    QDir().mkpath(system);
    QFile file(system + QStringLiteral("/decomposeParDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    // A core count of 0, 1 or below zero becomes one subdomain, which keeps the dictionary valid
    // for a serial run.
    const int n = numCore < 2 ? 1 : numCore;
    // The graph-based decompositions of this OpenFOAM build are stubs; the hierarchical one
    // cuts along the longest extent of the surfaces into as many slabs as processes.
    const StlBlock block = stlBoundingBlock(perPatchStlFiles(), 0.05, meshSize > 0 ? meshSize : 1);
    // Corners 0 and 6 are taken as opposite ends of the block, so their difference is the extent
    // along each axis. The comparison is strict, which leaves a tie with the lower axis: extents
    // 2, 5, 5 choose y.
    int longest = 0;
    for (int a = 1; a < 3; ++a)
        if (block.corners[6][a] - block.corners[0][a] >
            block.corners[6][longest] - block.corners[0][longest])
            longest = a;
    // The product of the three counts has to equal numberOfSubdomains. With 4 processes and y the
    // longest, the result is (1 4 1).
    int counts[3] = {1, 1, 1};
    counts[longest] = n;
    const QString text =
        QStringLiteral("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                       "    class       dictionary;\n    object      decomposeParDict;\n}\n\n"
                       "numberOfSubdomains %1;\n\nmethod          hierarchical;\n\n"
                       "simpleCoeffs\n{\n    n           (1 1 1);\n    delta       0.001;\n}\n\n"
                       "hierarchicalCoeffs\n{\n    n           (%2 %3 %4);\n"
                       "    delta       0.001;\n    order       xyz;\n}\n\n"
                       "distributed     no;\nroots           ();\n")
            .arg(n)
            .arg(counts[0])
            .arg(counts[1])
            .arg(counts[2]);
    file.write(text.toUtf8());
}

// Sorted by name, so the order is the same on each call. Subfolders are not entered, which keeps
// the surfaces in triSurface/internal out of the list; refinementDemand handles those by itself.
QStringList Mesh::perPatchStlFiles() const
{
    QStringList files;
    const QDir folder(caseDir + QStringLiteral("/constant/triSurface"));
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name)) {
        // This file holds the whole domain surface, so listing it beside the patches would count
        // the same area twice.
        if (info.fileName().compare(QLatin1String("closed_geometry.stl"), Qt::CaseInsensitive) == 0)
            continue;
        if (info.size() > 0)
            files.append(info.absoluteFilePath());
    }
    return files;
}

// Starts from the environment of the installation and replaces the two entries below, whatever
// values they had there. The case path therefore follows caseDir at the moment of the call.
QProcessEnvironment Mesh::foamEnv() const
{
    QProcessEnvironment env = vrix::platform::openFoamInstall().environment();
    env.insert(QStringLiteral("FOAM_CASE"), QDir::toNativeSeparators(caseDir));
    env.insert(QStringLiteral("FOAM_SIGFPE"), QString());
    return env;
}

// The order of the names is the order of preference. An empty string means that none of them
// exists, so callers test the result with isEmpty.
QString Mesh::findFirstExisting(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Waits in a local event loop, so the application goes on handling events, an abort request among
// them, while the tool works. The process must already have been started. The result is true only
// for a tool that started, was not aborted, ended normally and returned 0.
bool Mesh::waitForMeshTool(QProcess& process)
{
    // Events handled in the loop below may lead to another wait inside this one. The previous
    // pointer is kept and put back on every way out, so toolProcess does not point at a process
    // that has gone out of scope.
    QProcess* const outer = toolProcess;
    toolProcess = &process;
    const auto restore = qScopeGuard([this, outer] { toolProcess = outer; });
    // An abort that came before the wait would otherwise let the new tool run to its end.
    if (abortRequested) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    if (process.state() == QProcess::Starting && !process.waitForStarted(10000))
        return false;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A tool that fails to start never emits finished, so this signal has to end the loop. After a
    // crash finished still follows, and quitting here as well is not needed.
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    // If the process has already ended, its finished signal has passed and the loop would never
    // return.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // The start error is tested on its own because exit status and exit code mean nothing for a
    // process that never ran.
    return !abortRequested && process.error() != QProcess::FailedToStart &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The output stays in the process's buffer until the tool ends and is then written in one go, also
// after a failure or an abort. An empty logFile drops it. The log is truncated, so it holds the
// last run only.
bool Mesh::runFoamTool(const QString& exe, const QStringList& args, const QString& logFile)
{
    QProcess process;
    process.setProcessEnvironment(foamEnv());
    process.setWorkingDirectory(caseDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QDir::toNativeSeparators(exe), args, QIODevice::ReadWrite);
    const bool ok = waitForMeshTool(process);
    if (!logFile.isEmpty()) {
        QFile log(caseDir + QLatin1Char('/') + logFile);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(process.readAll());
    }
    return ok;
}
