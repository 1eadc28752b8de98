#pragma once

// The solver logs the benchmarks stream: one iteration of the channel's run at a time, and the
// log of a real simpleFoam run made as long as a benchmark needs.

#include "foambench.h"

#include <QByteArray>
#include <QList>

namespace vrix::bench {

// One iteration of the channel's steady SST run as simpleFoam printed it, at time `t`.
inline QByteArray iterationText(int t)
{
    return "Time = " + QByteArray::number(t) +
           "\n\n"
           "DILUPBiCGStab:  Solving for Ux, Initial residual = 0.99242, Final residual = 0.0242311, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uy, Initial residual = 0.865159, Final residual = 0.0238857, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uz, Initial residual = 0.805506, Final residual = 0.0160893, No Iterations 1\n"
           "GAMG:  Solving for p, Initial residual = 0.0361662, Final residual = 0.000219934, No Iterations 7\n"
           "GAMG:  Solving for p, Initial residual = 0.000441319, Final residual = 2.55087e-06, No Iterations 7\n"
           "time step continuity errors : sum local = 0.000289253, global = 0.000289253, cumulative = 0.000232709\n"
           "DILUPBiCGStab:  Solving for omega, Initial residual = 0.0244021, Final residual = 0.00121292, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for k, Initial residual = 0.797877, Final residual = 0.0461025, No Iterations 1\n"
           "ExecutionTime = 0.11 s  ClockTime = 0 s\n\n";
}

// The lid-driven cavity of the OpenFOAM tutorials run steady and laminar by simpleFoam, in two
// dimensions (20 x 20 cells, its front and back empty), at a Reynolds number of 10,000 (lid
// 1 m/s, 0.1 m, nu 1e-5): the solver prints two velocity components and the pressure each
// iteration, about 470 bytes, so that 300 MB hold some 670,000 iterations, as dense as the
// logs of real runs. Its residuals fall for some hundred iterations and then stay about 1e-3,
// never reaching the tolerances, as a real run that ends at its iteration limit.
// Iterations the solver really runs; the log repeats the last of them, renumbered, for as long
// as it is asked to be (the residuals by then wander about the same values).
constexpr int kCavityIterations = 1500;
constexpr int kCavityRepeatedFrom = 1001;

// A field file of the cavity: its patches' conditions.
inline bool writeCavityField(const QString& path, const char* cls, const char* dimensions,
                             const char* value, const char* lid, const char* walls)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray("FoamFile { version 2.0; format ascii; class ") + cls +
                      "; object " + QFileInfo(path).fileName().toUtf8() + "; }\ndimensions " +
                      dimensions + ";\ninternalField uniform " + value +
                      ";\nboundaryField {\n movingWall { " + lid + " }\n fixedWalls { " + walls +
                      " }\n frontAndBack { type empty; }\n}\n") > 0;
}

// The cavity case set up for simpleFoam in `dir` and meshed (not run); false when a tool failed.
inline bool writeSimpleCavity(const QString& dir, int iterations)
{
    const bool fields =
        writeCavityField(dir + "/0/U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                         "type fixedValue; value uniform (1 0 0);", "type noSlip;") &&
        writeCavityField(dir + "/0/p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                         "type zeroGradient;", "type zeroGradient;");
    if (!fields ||
        !writeFoamText(dir + "/constant/transportProperties",
                       "transportModel Newtonian;\nnu 1e-05;\n") ||
        !writeFoamText(dir + "/constant/turbulenceProperties", "simulationType laminar;\n") ||
        !writeFoamText(dir + "/system/blockMeshDict",
                       "scale 0.1;\nvertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 0.1) "
                       "(1 0 0.1) (1 1 0.1) (0 1 0.1));\nblocks (hex (0 1 2 3 4 5 6 7) "
                       "(20 20 1) simpleGrading (1 1 1));\nedges ();\nboundary (\n"
                       "movingWall { type wall; faces ((3 7 6 2)); }\nfixedWalls { type wall; "
                       "faces ((0 4 7 3) (2 6 5 1) (1 5 4 0)); }\nfrontAndBack { type empty; "
                       "faces ((0 3 2 1) (4 5 6 7)); }\n);\n"))
        return false;
    const QString end = QString::number(iterations);
    return writeFoamText(dir + "/system/controlDict",
                         "application simpleFoam;\nstartFrom startTime;\nstartTime 0;\n"
                         "stopAt endTime;\nendTime " +
                             end +
                             ";\ndeltaT 1;\n"
                             "writeControl timeStep;\nwriteInterval " +
                             end +
                             ";\n"
                             "writeFormat ascii;\nrunTimeModifiable true;\n") &&
           writeFoamText(dir + "/system/fvSchemes",
                         "ddtSchemes { default steadyState; }\n"
                         "gradSchemes { default Gauss linear; }\n"
                         "divSchemes { default none; div(phi,U) bounded Gauss linearUpwind "
                         "grad(U); div((nuEff*dev2(T(grad(U))))) Gauss linear; }\n"
                         "laplacianSchemes { default Gauss linear corrected; }\n"
                         "interpolationSchemes { default linear; }\n"
                         "snGradSchemes { default corrected; }\n") &&
           writeFoamText(dir + "/system/fvSolution",
                         "solvers { p { solver GAMG; tolerance 1e-06; relTol 0.1; smoother "
                         "GaussSeidel; } U { solver smoothSolver; smoother symGaussSeidel; "
                         "tolerance 1e-05; relTol 0.1; } }\n"
                         "SIMPLE { nNonOrthogonalCorrectors 0; consistent yes; pRefCell 0; "
                         "pRefValue 0; }\n"
                         "relaxationFactors { equations { U 0.9; \".*\" 0.9; } }\n") &&
           runFoam(dir, QStringLiteral("blockMesh"));
}

// The log of the cavity's run, `bytes` long at least: the run's own log for its
// kCavityIterations iterations, then its iterations from kCavityRepeatedFrom on over and over,
// numbered on. Empty when the run failed.
inline QByteArray realCavityLog(const QString& caseDir, qint64 bytes)
{
    if (!runFoam(caseDir, QStringLiteral("simpleFoam")))
        return {};
    QFile file(caseDir + "/log.simpleFoam");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray run = file.readAll();
    // The iterations, each from its "Time = " line to the next one's.
    QList<QByteArray> steps;
    qsizetype at = run.indexOf("\nTime = ");
    const QByteArray head = run.left(at + 1);
    while (at >= 0) {
        const qsizetype next = run.indexOf("\nTime = ", at + 1);
        const qsizetype stop = next < 0 ? run.indexOf("\nEnd", at + 1) : next;
        steps.append(run.mid(at + 1, stop < 0 ? -1 : stop - at));
        at = next;
    }
    if (steps.size() < kCavityIterations)
        return {};
    QByteArray log = head;
    log.reserve(bytes + 4096);
    int t = 0;
    for (const QByteArray& step : steps) {
        log += step;
        ++t;
    }
    for (qsizetype i = kCavityRepeatedFrom - 1; log.size() < bytes;
         i = i + 1 < steps.size() ? i + 1 : kCavityRepeatedFrom - 1) {
        const QByteArray& step = steps[i];
        ++t;
        log += "Time = " + QByteArray::number(t) + step.mid(step.indexOf('\n'));
    }
    log += "End\n\n";
    return log;
}

}  // namespace vrix::bench
