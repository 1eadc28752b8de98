/*
 * Builds a lid-driven box case on disk, solves it with the OpenFOAM tools and hands back its
 * folder. resultLoadCase picks the folder by cell count and returns it at once when an earlier run
 * completed there. Otherwise it clears the folder and rebuilds it through writeFoamText and
 * runFoam, in a chain that stops at the first failure. The folder is the only state that lasts
 * from one benchmark process to the next.
 */
#pragma once

// Making the OpenFOAM cases the result benchmarks run on.
#include "platform/openfoam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

namespace vrix::bench {

// A dictionary file with its FoamFile header, creating its folders.
inline bool writeFoamText(const QString& path, const QString& body)
{
    // The result is not looked at here: without the folder the open below fails and the function
    // returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The header alone makes the byte count positive, so an empty body, as case.foam has, still
    // counts as written.
    return file.open(QIODevice::WriteOnly) &&
           file.write(("FoamFile { version 2.0; format ascii; class dictionary; object " +
                       QFileInfo(path).fileName() + "; }\n" + body)
                          .toUtf8()) > 0;
}

// Runs an OpenFOAM tool on the case; true when it exited with 0.
inline bool runFoam(const QString& caseDir, const QString& tool,
                    const QStringList& arguments = {})
{
    const auto install = vrix::platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setWorkingDirectory(caseDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(caseDir + "/log." + tool);
    process.start(install.executable(tool), QStringList(arguments) << "-case" << caseDir);
    // -1 waits without a time limit, since a solve on the large box can take long; a tool that
    // never started gives false.
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// The result-load benchmarks' case: a 100^3 blockMesh box after two icoFoam steps (times 0.001
// and 0.002, binary fields), made once per machine under the temporary folder; with
// VRIX_BENCH_POST_5M=1 a 171^3 box (about 5 million cells). Empty when it could not be made.
inline int resultLoadBoxCells()
{
    // An unset or non-numeric variable reads as 0 and gives 100; any other integer selects 171,
    // and 171^3 is 5,000,211 cells.
    return qEnvironmentVariableIntValue("VRIX_BENCH_POST_5M") ? 171 : 100;
}

// The solved box, made once: times 0.001 and 0.002.
inline QString resultLoadCase()
{
    const int n = resultLoadBoxCells();
    // With the cell count in its name, each size keeps its own folder, and switching between them
    // does not discard a solved case.
    const QString dir = QDir::tempPath() + QStringLiteral("/vrix-post-bench-%1").arg(n);
    // case.foam is written last, after icoFoam has exited with 0, so it marks a completed case;
    // 0.002/U alone could come from a run that was cut short.
    if (QFileInfo::exists(dir + "/0.002/U") && QFileInfo::exists(dir + "/case.foam"))
        return dir;
    QDir(dir).removeRecursively();
    const QString all = "boundaryField { walls { type noSlip; } lid { type fixedValue; value "
                        "uniform (1 0 0); } }\n";
    // The order matters: blockMesh needs the system dictionaries, icoFoam needs the mesh and the 0
    // fields. The patch names lid and walls must agree between blockMeshDict and 0/U. At lid speed
    // 1 and step 0.001 the Courant number is about 0.001 * 100 = 0.1, or 0.171 on the large box.
    const bool ok =
        writeFoamText(dir + "/system/blockMeshDict",
                  QStringLiteral("vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) "
                                 "(1 1 1) (0 1 1));\nblocks (hex (0 1 2 3 4 5 6 7) (%1 %1 %1) "
                                 "simpleGrading (1 1 1));\nboundary ( lid { type wall; faces "
                                 "((4 5 6 7)); } walls { type wall; faces ((0 3 2 1) (0 4 7 3) "
                                 "(1 2 6 5) (0 1 5 4) (3 7 6 2)); } );\n")
                      .arg(n)) &&
        writeFoamText(dir + "/system/controlDict",
                  "application icoFoam; startFrom startTime; startTime 0; stopAt endTime; "
                  "endTime 0.002; deltaT 0.001; writeControl timeStep; writeInterval 1; "
                  "writeFormat binary; timeFormat general; timePrecision 6;\n") &&
        writeFoamText(dir + "/system/fvSchemes",
                  "ddtSchemes { default Euler; } gradSchemes { default Gauss linear; } "
                  "divSchemes { default none; div(phi,U) Gauss linear; } laplacianSchemes "
                  "{ default Gauss linear corrected; } interpolationSchemes { default linear; } "
                  "snGradSchemes { default corrected; }\n") &&
        writeFoamText(dir + "/system/fvSolution",
                  "solvers { \"p.*\" { solver PCG; preconditioner DIC; tolerance 1e-4; relTol 0.1; } "
                  "U { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-4; relTol 0; "
                  "} } PISO { nCorrectors 1; nNonOrthogonalCorrectors 0; pRefCell 0; pRefValue "
                  "0; }\n") &&
        writeFoamText(dir + "/constant/transportProperties", "nu 0.01;\n") &&
        writeFoamText(dir + "/0/U", "dimensions [0 1 -1 0 0 0 0]; internalField uniform (0 0 0);\n" +
                                    all) &&
        writeFoamText(dir + "/0/p", "dimensions [0 2 -2 0 0 0 0]; internalField uniform 0;\n"
                                "boundaryField { \".*\" { type zeroGradient; } }\n") &&
        runFoam(dir, "blockMesh") && runFoam(dir, "icoFoam") && writeFoamText(dir + "/case.foam", "");
    return ok ? dir : QString();
}

}  // namespace vrix::bench
