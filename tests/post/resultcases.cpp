#include "post/resultcases.h"

#include "setup/model/foamcases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vrix::test {
namespace {

const char* const kSteadyControl = R"foam(application     %1;
startFrom       startTime;
startTime       0;
stopAt          endTime;
endTime         %2;
deltaT          1;
writeControl    timeStep;
writeInterval   %2;
writeFormat     ascii;
writePrecision  8;
timeFormat      general;
timePrecision   6;
runTimeModifiable false;
)foam";

const char* const kSchemes = R"foam(ddtSchemes { default steadyState; }
gradSchemes { default Gauss linear; }
divSchemes
{
    default         none;
    div(phi,U)      bounded Gauss upwind;
    div(phi,k)      bounded Gauss upwind;
    div(phi,epsilon) bounded Gauss upwind;
    div((nuEff*dev2(T(grad(U))))) Gauss linear;
}
laplacianSchemes { default Gauss linear corrected; }
interpolationSchemes { default linear; }
snGradSchemes { default corrected; }
)foam";

const char* const kSolution = R"foam(solvers
{
    p { solver GAMG; smoother GaussSeidel; tolerance 1e-6; relTol 0.1; }
    "(U|k|epsilon|h|e)" { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-6; relTol 0.1; }
}
SIMPLE { nNonOrthogonalCorrectors 0; consistent yes; pRefCell 0; pRefValue %1; }
relaxationFactors { equations { U 0.9; ".*" 0.9; } }
)foam";

const QString kSymmetry = QStringLiteral("    \"(front|back)\" { type symmetryPlane; }\n");

bool writeText(const QString& path, const QString& object, const QString& body)
{
    return writeCaseFile(path, foamDictionary(object, body));
}

bool writeSystem(const QString& caseDir, const QString& application, int endTime)
{
    return writeText(caseDir + "/system/controlDict", "controlDict",
                     QString::fromLatin1(kSteadyControl).arg(application).arg(endTime)) &&
           writeText(caseDir + "/system/fvSchemes", "fvSchemes", QString::fromLatin1(kSchemes)) &&
           writeText(caseDir + "/system/fvSolution", "fvSolution",
                     QString::fromLatin1(kSolution).arg(0));
}

bool touchCaseFile(const QString& caseDir)
{
    QFile file(caseDir + "/case.foam");
    return file.open(QIODevice::WriteOnly);
}

bool writeFlowFields(const QString& caseDir, bool turbulent)
{
    const QString zero = caseDir + "/0/";
    bool ok = writeField(zero + "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                         "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                         "    outlet { type zeroGradient; }\n"
                         "    walls { type noSlip; }\n" + kSymmetry) &&
              writeField(zero + "p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                         "    inlet { type zeroGradient; }\n"
                         "    outlet { type fixedValue; value uniform 0; }\n"
                         "    walls { type zeroGradient; }\n" + kSymmetry) &&
              writeText(caseDir + "/constant/transportProperties", "transportProperties",
                        "transportModel Newtonian;\nnu 1e-05;\n") &&
              writeText(caseDir + "/constant/turbulenceProperties", "turbulenceProperties",
                        turbulent ? "simulationType RAS;\nRAS { RASModel kEpsilon; turbulence on; "
                                    "printCoeffs off; }\n"
                                  : "simulationType laminar;\n");
    if (!ok || !turbulent)
        return ok;
    return writeField(zero + "k", "volScalarField", "[0 2 -2 0 0 0 0]", "0.01",
                      "    inlet { type fixedValue; value uniform 0.01; }\n"
                      "    outlet { type zeroGradient; }\n"
                      "    walls { type kqRWallFunction; value uniform 0.01; }\n" + kSymmetry) &&
           writeField(zero + "epsilon", "volScalarField", "[0 2 -3 0 0 0 0]", "0.01",
                      "    inlet { type fixedValue; value uniform 0.01; }\n"
                      "    outlet { type zeroGradient; }\n"
                      "    walls { type epsilonWallFunction; value uniform 0.01; }\n" + kSymmetry) &&
           writeField(zero + "nut", "volScalarField", "[0 2 -1 0 0 0 0]", "0",
                      "    \"(inlet|outlet)\" { type calculated; value uniform 0; }\n"
                      "    walls { type nutkWallFunction; value uniform 0; }\n" + kSymmetry);
}

bool makeSteadyCase(const QString& caseDir, bool turbulent)
{
    return makeChannelMesh(caseDir) && writeSystem(caseDir, "simpleFoam", 3) &&
           writeFlowFields(caseDir, turbulent) && runFoamTool(caseDir, "simpleFoam") &&
           touchCaseFile(caseDir);
}

}  // namespace

bool writeField(const QString& path, const QString& foamClass, const QString& dimensions,
                const QString& internal, const QString& boundary)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    return writeCaseFile(path, foamDictionary(name,
                                              QStringLiteral("dimensions %1;\ninternalField "
                                                             "uniform %2;\nboundaryField\n{\n%3}\n")
                                                  .arg(dimensions, internal, boundary),
                                              foamClass));
}

bool makeLaminarCase(const QString& caseDir)
{
    return makeSteadyCase(caseDir, false);
}

bool makeKEpsilonCase(const QString& caseDir)
{
    return makeSteadyCase(caseDir, true);
}

// Uniform U (value 0 0) and p (value) in the time folder.
bool writeUniformTime(const QString& caseDir, const QString& time, int value)
{
    const QString folder = caseDir + QLatin1Char('/') + time + QLatin1Char('/');
    const QString all = QStringLiteral("    \".*\" { type zeroGradient; }\n") + kSymmetry;
    return writeField(folder + "U", "volVectorField", "[0 1 -1 0 0 0 0]",
                      QStringLiteral("(%1 0 0)").arg(value), all) &&
           writeField(folder + "p", "volScalarField", "[0 2 -2 0 0 0 0]", QString::number(value),
                      all);
}

bool makeTransientCase(const QString& caseDir)
{
    return makeChannelMesh(caseDir) && writeSystem(caseDir, "icoFoam", 1) &&
           writeFlowFields(caseDir, false) && touchCaseFile(caseDir) &&
           writeUniformTime(caseDir, "0.1", 1) && writeUniformTime(caseDir, "0.2", 2) &&
           writeUniformTime(caseDir, "0.3", 3);
}

bool makeBaffleCase(const QString& caseDir)
{
    return makeChannelMesh(caseDir) && addBaffle(caseDir, "A", 0.4, "wall") &&
           writeSystem(caseDir, "simpleFoam", 1) && touchCaseFile(caseDir) &&
           writeUniformTime(caseDir, "1", 1);
}

bool addProudmanPower(const QString& caseDir)
{
    QString control = QString::fromUtf8(fileBytes(caseDir + "/system/controlDict"));
    control += "functions\n{\n    proudmanAcousticPower\n    {\n"
               "        type proudmanAcousticPower;\n"
               "        libs (\"libfieldFunctionObjects\");\n"
               "        alphaEps 0.1;\n        rhoInf 1.2;\n        aRef 340;\n    }\n}\n";
    return writeCaseFile(caseDir + "/system/controlDict", control) &&
           runFoamTool(caseDir, "simpleFoam", {"-postProcess", "-latestTime"});
}

bool makeCompressibleCase(const QString& caseDir)
{
    const QString zero = caseDir + "/0/";
    return makeChannelMesh(caseDir) && writeSystem(caseDir, "rhoSimpleFoam", 5) &&
           writeText(caseDir + "/system/fvSchemes", "fvSchemes",
                     "ddtSchemes { default steadyState; }\ngradSchemes { default Gauss linear; }\n"
                     "divSchemes { default none; div(phi,U) bounded Gauss upwind; div(phi,h) "
                     "bounded Gauss upwind; div(phi,K) bounded Gauss upwind; "
                     "div(((rho*nuEff)*dev2(T(grad(U))))) Gauss linear; }\n"
                     "laplacianSchemes { default Gauss linear corrected; }\n"
                     "interpolationSchemes { default linear; }\nsnGradSchemes { default "
                     "corrected; }\n") &&
           writeText(caseDir + "/system/fvSolution", "fvSolution",
                     "solvers { p { solver GAMG; smoother GaussSeidel; tolerance 1e-8; relTol "
                     "0.01; } \"(U|h)\" { solver smoothSolver; smoother symGaussSeidel; "
                     "tolerance 1e-8; relTol 0.1; } }\nSIMPLE { nNonOrthogonalCorrectors 0; "
                     "pMinFactor 0.1; pMaxFactor 2; }\nrelaxationFactors { fields { p 0.3; } "
                     "equations { U 0.7; h 0.7; } }\n") &&
           writeText(caseDir + "/constant/thermophysicalProperties", "thermophysicalProperties",
                     "thermoType { type hePsiThermo; mixture pureMixture; transport const; "
                     "thermo hConst; equationOfState perfectGas; specie specie; energy "
                     "sensibleEnthalpy; }\nmixture { specie { molWeight 28.96; } thermodynamics "
                     "{ Cp 1006; Hf 0; } transport { mu 1.8e-05; Pr 0.7; } }\n") &&
           writeText(caseDir + "/constant/turbulenceProperties", "turbulenceProperties",
                     "simulationType laminar;\n") &&
           writeField(zero + "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(1 0 0)",
                      "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                      "    outlet { type zeroGradient; }\n"
                      "    walls { type noSlip; }\n" + kSymmetry) &&
           writeField(zero + "p", "volScalarField", "[1 -1 -2 0 0 0 0]", "100000",
                      "    \"(inlet|walls)\" { type zeroGradient; }\n"
                      "    outlet { type fixedValue; value uniform 100000; }\n" + kSymmetry) &&
           writeField(zero + "T", "volScalarField", "[0 0 0 1 0 0 0]", "300",
                      "    inlet { type fixedValue; value uniform 300; }\n"
                      "    \"(outlet|walls)\" { type zeroGradient; }\n" + kSymmetry) &&
           runFoamTool(caseDir, "rhoSimpleFoam") && touchCaseFile(caseDir);
}

bool makeHeaterCase(const QString& examplesDir, const QString& caseDir)
{
    const QString example =
        examplesDir + "/heatTransfer/chtMultiRegionFoam/multiRegionHeater";
    if (examplesDir.isEmpty() || !QFileInfo(example).isDir() || !copyFolder(example, caseDir) ||
        !copyFolder(caseDir + "/0.orig", caseDir + "/0"))
        return false;
    // Two fixed steps, each written, without the example's VTK output.
    QString control = QString::fromUtf8(fileBytes(caseDir + "/system/controlDict"));
    control.replace(QRegularExpression("endTime\\s+[^;]*;"), "endTime 0.002;")
        .replace(QRegularExpression("writeControl\\s+[^;]*;"), "writeControl timeStep;")
        .replace(QRegularExpression("writeInterval\\s+[^;]*;"), "writeInterval 1;")
        .replace(QRegularExpression("adjustTimeStep\\s+[^;]*;"), "adjustTimeStep no;")
        .replace(QRegularExpression("functions\\s*\\{[^}]*\\}"), "functions {}");
    if (!writeCaseFile(caseDir + "/system/controlDict", control) ||
        !runFoamTool(caseDir, "blockMesh") || !runFoamTool(caseDir, "topoSet") ||
        !runFoamTool(caseDir, "splitMeshRegions", {"-cellZones", "-overwrite"}))
        return false;
    const QStringList solids{"heater", "leftSolid", "rightSolid"};
    for (const QString& region : solids)
        for (const char* field : {"nut", "alphat", "epsilon", "k", "U", "p_rgh"})
            QFile::remove(caseDir + "/0/" + region + "/" + field);
    for (const QString& region : solids + QStringList{"bottomWater", "topAir"})
        if (!runFoamTool(caseDir, "changeDictionary", {"-region", region}))
            return false;
    return runFoamTool(caseDir, "chtMultiRegionFoam") && touchCaseFile(caseDir);
}

bool makeConjugateCase(const QString& caseDir)
{
    ChannelLayout layout;
    layout.nx = 20;
    layout.ny = 6;
    layout.nz = 3;
    const QList<BoxZone> zones{{"fluid", {-1, -1, -1}, {0.31f, 1, 1}},
                               {"solid", {0.31f, -1, -1}, {0.51f, 1, 1}},
                               {"water", {0.51f, -1, -1}, {1, 1, 1}}};
    if (!makeChannelMesh(caseDir, layout) || !addCellZones(caseDir, zones) ||
        !runFoamTool(caseDir, "splitMeshRegions", {"-cellZonesOnly", "-overwrite"}) ||
        !writeSystem(caseDir, "chtMultiRegionSimpleFoam", 1) || !touchCaseFile(caseDir))
        return false;
    const QString thermo = QStringLiteral(
        "thermoType { type hePsiThermo; mixture pureMixture; transport const; thermo hConst; "
        "equationOfState perfectGas; specie specie; energy sensibleEnthalpy; }\n"
        "mixture { specie { molWeight 28.96; } thermodynamics { Cp 1006; Hf 0; } "
        "transport { mu 1.8e-05; Pr 0.7; } }\n");
    const QString wall = QStringLiteral("(walls|.*_to_.*)");
    const QString scalarAll = QStringLiteral("    \".*\" { type zeroGradient; }\n") + kSymmetry;
    for (const QString& region : {QStringLiteral("fluid"), QStringLiteral("water")}) {
        const QString time = caseDir + "/1/" + region + "/";
        const QString speed = region == QLatin1String("fluid") ? "1" : "2";
        if (!writeField(time + "U", "volVectorField", "[0 1 -1 0 0 0 0]",
                        QStringLiteral("(%1 0 0)").arg(speed),
                        QStringLiteral("    \".*\" { type noSlip; }\n"
                                       "    \"(inlet|outlet)\" { type fixedValue; value "
                                       "uniform (%1 0 0); }\n")
                                .arg(speed) +
                            kSymmetry) ||
            !writeField(time + "p", "volScalarField", "[1 -1 -2 0 0 0 0]", "100000", scalarAll) ||
            !writeField(time + "T", "volScalarField", "[0 0 0 1 0 0 0]", "300", scalarAll) ||
            !writeText(caseDir + "/constant/" + region + "/thermophysicalProperties",
                       "thermophysicalProperties", thermo) ||
            !writeText(caseDir + "/system/" + region + "/fvSchemes", "fvSchemes",
                       QString::fromLatin1(kSchemes)) ||
            !writeText(caseDir + "/system/" + region + "/fvSolution", "fvSolution",
                       QString::fromLatin1(kSolution).arg(100000)))
            return false;
    }
    const QString fluid = caseDir + "/1/fluid/";
    return writeText(caseDir + "/constant/fluid/turbulenceProperties", "turbulenceProperties",
                     "simulationType RAS;\nRAS { RASModel kEpsilon; turbulence on; "
                     "printCoeffs off; }\n") &&
           writeText(caseDir + "/constant/water/turbulenceProperties", "turbulenceProperties",
                     "simulationType laminar;\n") &&
           writeField(fluid + "k", "volScalarField", "[0 2 -2 0 0 0 0]", "0.01",
                      QStringLiteral("    \".*\" { type zeroGradient; }\n"
                                     "    \"%1\" { type kqRWallFunction; value uniform 0.01; }\n")
                              .arg(wall) +
                          kSymmetry) &&
           writeField(fluid + "epsilon", "volScalarField", "[0 2 -3 0 0 0 0]", "0.01",
                      QStringLiteral("    \".*\" { type zeroGradient; }\n"
                                     "    \"%1\" { type epsilonWallFunction; value uniform 0.01; "
                                     "}\n")
                              .arg(wall) +
                          kSymmetry) &&
           writeField(fluid + "nut", "volScalarField", "[0 2 -1 0 0 0 0]", "0",
                      QStringLiteral("    \".*\" { type calculated; value uniform 0; }\n"
                                     "    \"%1\" { type nutkWallFunction; value uniform 0; }\n")
                              .arg(wall) +
                          kSymmetry) &&
           writeField(fluid + "alphat", "volScalarField", "[1 -1 -1 0 0 0 0]", "0",
                      QStringLiteral("    \".*\" { type calculated; value uniform 0; }\n"
                                     "    \"%1\" { type compressible::alphatWallFunction; "
                                     "value uniform 0; }\n")
                              .arg(wall) +
                          kSymmetry) &&
           writeField(caseDir + "/1/solid/T", "volScalarField", "[0 0 0 1 0 0 0]", "320",
                      scalarAll);
}

}  // namespace vrix::test
