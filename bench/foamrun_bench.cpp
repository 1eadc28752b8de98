// A solver run in the OpenFOAM tool environment against the same run in the plain environment
// (the caller's, with WM_PROJECT_DIR and the paths only): a lid-driven cavity of 40 x 40 x 1
// cells, 300 steady laminar simpleFoam iterations, written at the end. The tool environment
// keeps freed memory in the process; the fields of both runs must be byte-identical (the
// benchmark fails otherwise). Without OpenFOAM the benches are skipped.
//   build/bench/vrix_bench --benchmark_filter=CavityRun
#include "platform/openfoam.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Unlike a plain dictionary, a field file has to name its field type in the header, hence the cls
// argument. The path must contain a '/': folder and object name are both cut at the last one, so
// "/tmp/x/0/U" gives the folder "/tmp/x/0" and the object "U".
bool writeDictionary(const QString& path, const char* cls, const char* body)
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile file(path);
    const QByteArray object = path.mid(path.lastIndexOf('/') + 1).toUtf8();
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray("FoamFile { version 2.0; format ascii; class ") + cls +
                      "; object " + object + "; }\n" + body) > 0;
}

// Stops at the first file that cannot be written. The patch names movingWall, fixedWalls and
// frontAndBack must be the same in blockMeshDict, 0/U and 0/p, and frontAndBack is of type empty
// because the single cell layer makes the case two-dimensional.
bool writeCavity(const QString& dir)
{
    // endTime and writeInterval are both 300, so the results land in one folder named 300, the one
    // fields() reads; change them together. SIMPLE sets no residualControl, so the run does not
    // end early on convergence. Scaled by 0.1 the cavity is 0.1 m wide, which at lid speed 1 and
    // nu 0.001 gives a Reynolds number of 100.
    return writeDictionary(dir + "/system/controlDict", "dictionary",
                           "application simpleFoam; startFrom startTime; startTime 0; stopAt "
                           "endTime; endTime 300; deltaT 1; writeControl timeStep; "
                           "writeInterval 300; writeFormat ascii; writePrecision 12; "
                           "runTimeModifiable false;\n") &&
           writeDictionary(dir + "/system/blockMeshDict", "dictionary",
                           "convertToMeters 0.1;\nvertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) "
                           "(0 0 0.1) (1 0 0.1) (1 1 0.1) (0 1 0.1));\nblocks (hex (0 1 2 3 4 5 "
                           "6 7) (40 40 1) simpleGrading (1 1 1));\nedges ();\nboundary (\n"
                           "movingWall { type wall; faces ((3 7 6 2)); }\nfixedWalls { type "
                           "wall; faces ((0 4 7 3) (2 6 5 1) (1 5 4 0)); }\nfrontAndBack { type "
                           "empty; faces ((0 3 2 1) (4 5 6 7)); }\n);\n") &&
           writeDictionary(dir + "/system/fvSchemes", "dictionary",
                           "ddtSchemes { default steadyState; } gradSchemes { default Gauss "
                           "linear; } divSchemes { default none; div(phi,U) bounded Gauss "
                           "linearUpwind grad(U); div((nuEff*dev2(T(grad(U))))) Gauss linear; } "
                           "laplacianSchemes { default Gauss linear corrected; } "
                           "interpolationSchemes { default linear; } snGradSchemes { default "
                           "corrected; }\n") &&
           writeDictionary(dir + "/system/fvSolution", "dictionary",
                           "solvers { p { solver GAMG; smoother GaussSeidel; tolerance 1e-09; "
                           "relTol 0.05; } U { solver smoothSolver; smoother symGaussSeidel; "
                           "tolerance 1e-09; relTol 0.1; } }\nSIMPLE { nNonOrthogonalCorrectors "
                           "0; consistent yes; pRefCell 0; pRefValue 0; }\nrelaxationFactors { "
                           "equations { U 0.9; } }\n") &&
           writeDictionary(dir + "/constant/transportProperties", "dictionary",
                           "transportModel Newtonian; nu 0.001;\n") &&
           writeDictionary(dir + "/constant/turbulenceProperties", "dictionary",
                           "simulationType laminar;\n") &&
           writeDictionary(dir + "/0/U", "volVectorField",
                           (QByteArray("dimensions [0 1 -1 0 0 0 0]; internalField uniform (0 0 "
                                       "0); boundaryField { ") +
                            "movingWall { type fixedValue; value uniform (1 0 0); } fixedWalls "
                            "{ type noSlip; } frontAndBack { type empty; } }\n")
                               .constData()) &&
           writeDictionary(dir + "/0/p", "volScalarField",
                           (QByteArray("dimensions [0 2 -2 0 0 0 0]; internalField uniform 0; "
                                       "boundaryField { ") +
                            "movingWall { type zeroGradient; } fixedWalls { type zeroGradient; "
                            "} frontAndBack { type empty; } }\n")
                               .constData());
}

// The environment comes from the caller, since it is what the two benches vary; the install is
// asked only for the path of the executable.
bool run(const QString& dir, const QString& tool, const QProcessEnvironment& environment)
{
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir);
    process.setStandardOutputFile(dir + "/log." + tool);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(install.executable(tool), {"-case", dir});
    // The exit code means something only after a normal exit, so a crashed tool is ruled out
    // first.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Joins the solved fields of time 300 in a fixed order, so that two runs can be compared with one
// comparison. A field that cannot be opened makes the whole result empty, which callers must treat
// as a failure.
QByteArray fields(const QString& dir)
{
    QByteArray bytes;
    for (const char* name : {"U", "p", "phi"}) {
        QFile file(dir + "/300/" + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bytes += file.readAll();
    }
    return bytes;
}

// The fields of the run in the plain environment, made once: the reference of both benches.
const QByteArray& plainFields()
{
    // The first call runs blockMesh and simpleFoam, later ones return the stored bytes. A failure
    // is stored too: the reference then stays empty for the rest of the process and no non-empty
    // result matches it.
    static const QByteArray reference = [] {
        QTemporaryDir dir;
        QProcessEnvironment plain = vrix::platform::openFoamInstall().environment();
        // This variable is the whole difference between the two environments. glibc reads it when
        // a process starts, so it has to be set or removed in the child's environment before the
        // launch.
        plain.remove("GLIBC_TUNABLES");
        if (!writeCavity(dir.path()) || !run(dir.path(), "blockMesh", plain) ||
            !run(dir.path(), "simpleFoam", plain))
            return QByteArray();
        // The bytes are read into memory before the temporary folder is deleted on leaving the
        // lambda.
        return fields(dir.path());
    }();
    return reference;
}

// Times the whole simpleFoam process, start-up and final write included, while writing the case,
// meshing and comparing fields happen with the timer paused.
void cavityRun(benchmark::State& state, bool toolEnvironment)
{
    if (!vrix::platform::openFoamInstall().hasExecutable("simpleFoam")) {
        state.SkipWithError("OpenFOAM is not installed");
        return;
    }
    QProcessEnvironment environment = vrix::platform::openFoamInstall().environment();
    if (!toolEnvironment)
        environment.remove("GLIBC_TUNABLES");
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each iteration makes every solve start from time 0 with no results of
        // an earlier one present.
        QTemporaryDir dir;
        if (!writeCavity(dir.path()) || !run(dir.path(), "blockMesh", environment)) {
            state.SkipWithError("the cavity could not be written");
            return;
        }
        state.ResumeTiming();
        if (!run(dir.path(), "simpleFoam", environment)) {
            state.SkipWithError("simpleFoam failed");
            return;
        }
        state.PauseTiming();
        // The emptiness test comes first because two unreadable results would otherwise compare
        // equal. The first comparison also triggers the reference run inside plainFields(), which
        // is why the timer has to be paused by now.
        if (fields(dir.path()).isEmpty() || fields(dir.path()) != plainFields()) {
            state.SkipWithError("the fields differ from the plain environment's");
            return;
        }
        // The library stops the timer itself after the last iteration and expects to find it
        // running.
        state.ResumeTiming();
    }
}

void BM_CavityRunToolEnvironment(benchmark::State& state)
{
    cavityRun(state, true);
}

// Its results are held against a separate run in the same environment, so this bench also checks
// that the solver repeats itself byte for byte.
void BM_CavityRunPlainEnvironment(benchmark::State& state)
{
    cavityRun(state, false);
}

}  // namespace

// The work is done in a child process, so wall time is measured; this process's own CPU time would
// show almost nothing. The count is fixed at 3 because each iteration is a full solve, and the
// reported time is their mean.
BENCHMARK(BM_CavityRunToolEnvironment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CavityRunPlainEnvironment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
