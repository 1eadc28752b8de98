/*
 * Builds small OpenFOAM channel cases on disk and the Setup records that go with them. A test
 * usually makes the mesh under Mesh first, then fills Solution with copyToSolution, or with
 * splitToSolution followed by copySetupOver, adds hand-written fields and starts a tool through
 * runClean. The patch names inlet, outlet, walls, front and back tie the mesh, the records and the
 * fields together, so a rename has to be made in all three. Steps that can fail stop at the first
 * failure and leave on disk what was already written.
 */
#include "support/channelcase.h"

#include "setup/model/material.h"
#include "setup/model/setup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vrix::test {

ChannelLayout projectChannelLayout()
{
    // OpenFOAM wants a field on a symmetry patch to be of type symmetry too, so these two types
    // must agree with the front and back entry that writeStandInField adds.
    ChannelLayout layout;
    layout.nx = 20;
    layout.ny = 6;
    layout.nz = 3;
    layout.front.type = QStringLiteral("symmetry");
    layout.back.type = QStringLiteral("symmetry");
    return layout;
}

ChannelLayout oneCellThickChannelLayout()
{
    // Starting from the project layout keeps the symmetry sides; only the cell counts change, from
    // 20x6x3 = 360 cells to 40x10x1 = 400.
    ChannelLayout slab = projectChannelLayout();
    slab.nx = 40;
    slab.ny = 10;
    slab.nz = 1;
    return slab;
}

bool makeProjectChannel(const QString& projectDir, const QList<BoxZone>& zones,
                        const QString& baffle, const QString& baffleType,
                        const ChannelLayout& layout)
{
    const QString mesh = projectDir + QStringLiteral("/Mesh");
    // The order matters: zones and baffle are added to a mesh that must already exist. An empty
    // zone list or baffle name skips its step and counts as success. The baffle goes in at x =
    // 0.4.
    return makeChannelMesh(mesh, layout) && (zones.isEmpty() || addCellZones(mesh, zones)) &&
           (baffle.isEmpty() || addBaffle(mesh, baffle, 0.4, baffleType));
}

void setChannelRecords(Setup& setup, int iterations)
{
    // The inlet speed is not set here, so it stays at the value a new strInlet has.
    strInlet inlet;
    inlet.geometryName = QStringLiteral("inlet");
    inlet.inletType = QStringLiteral("Velocity");
    strOutlet outlet;
    outlet.geometryName = QStringLiteral("outlet");
    outlet.outletType = QStringLiteral("Pressure");
    strWall wall;
    wall.geometryName = QStringLiteral("walls");
    wall.flowType = QStringLiteral("noSlip");
    wall.thermalType = QStringLiteral("zeroGradient");
    strSymmetry front;
    front.geometryName = QStringLiteral("front");
    strSymmetry back;
    back.geometryName = QStringLiteral("back");
    // The lists are replaced, not extended, so boundaries set earlier are dropped.
    // setChannelPhysics and setChannelCombustion index the first inlet or outlet and rely on these
    // entries.
    setup.inlets = {inlet};
    setup.outlets = {outlet};
    setup.walls = {wall};
    setup.symmetries = {front, back};
    setup.iteration_number = iterations;
    // An interval equal to the iteration count gives one write, at the last iteration: with the
    // default of 3, at iteration 3.
    setup.write_interval = iterations;
}

setupMaterial participatingAir()
{
    // The coefficients are set on a local copy of the looked-up air and reach the case only
    // through the returned value.
    setupMaterial air = lookupMaterial(QStringLiteral("Air"));
    air.radiation_absorption = 0.5;
    air.radiation_emission = 0.5;
    air.radiationSpecified = true;
    return air;
}

// Call setChannelRecords first: the mixture and combustion branches change inlets[0], and
// combustion outlets[0] as well. The branches for mixture, combustion and vof only switch things
// on, so start from a fresh Setup when an earlier call had them on.
void setChannelPhysics(Setup& s, const ChannelPhysics& p)
{
    s.fluidMaterial = p.radiation == 2 ? participatingAir() : lookupMaterial(QStringLiteral("Air"));
    s.flow_mode = p.turbulent;
    s.heat_transfer = p.heat;
    s.radiation_model = p.radiation;
    // flow_type has the opposite sense to compressible: true means incompressible. The mixture and
    // combustion branches below set it to false whatever this line chose, so compressible = false
    // with mixture = true still ends as a compressible case.
    s.flow_type = !p.compressible;
    if (p.mixture) {
        s.flow_type = false;
        s.mixture = true;
        s.mixture_gas1 = QStringLiteral("CH4");
        s.mixture_gas2 = QStringLiteral("Air");
        s.inlets[0].mixtureEnabled = true;
        s.inlets[0].mixtureGas1 = s.mixture_gas1;
        s.inlets[0].mixtureGas2 = s.mixture_gas2;
        // The two fractions add up to 1: 0.05 + 0.95.
        s.inlets[0].mixtureFraction1 = 0.05;
        s.inlets[0].mixtureFraction2 = 0.95;
    }
    // Runs after the plain settings so that its own win: heat_transfer becomes true even when
    // p.heat is false.
    if (p.combustion)
        setChannelCombustion(s);
    if (p.vof) {
        s.vof = true;
        s.phase1_properties = lookupMaterial(QStringLiteral("Water"));
        s.phase2_properties = lookupMaterial(QStringLiteral("Air"));
        // Adds a default entry under the name the fluid region has at this moment; a later change
        // of that name would not move the entry.
        s.vof_initial_conditions.insert(s.fluidRegionName(), {});
    }
}

void setChannelCombustion(Setup& s)
{
    s.flow_type = false;
    s.heat_transfer = true;
    s.TRef = 300;
    s.inlets[0].temperature = 300;
    s.outlets[0].temperature = 300;
    s.mixture = true;
    s.combustion_model = 1;
    s.inlets[0].compositionPreset = QStringLiteral("custom");
    // The mass fractions add up to 1: 0.05 + 0.22 + 0.73.
    s.inlets[0].speciesMassFractions = {{"CH4", 0.05}, {"O2", 0.22}, {"N2", 0.73}};
}

QMap<QString, QByteArray> caseFiles(const QString& caseDir)
{
    // The map sorts by relative path, so the results for two folders can be compared directly,
    // whatever order the files are found in.
    QMap<QString, QByteArray> files;
    for (QDirIterator it(caseDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened still gets an entry, with empty bytes, so its path is not
        // lost from the comparison.
        files.insert(QDir(caseDir).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

bool writeStandInField(const QString& caseDir, const QString& name, const QString& foamClass,
                       const QString& dimensions, const QString& internal, const QString& entries)
{
    // The field lands in the case's 0 folder under its own name. The closing brace follows %3
    // directly, so the entries must end with a line break. The quoted "(front|back)" is a pattern
    // that OpenFOAM matches against patch names.
    return writeCaseFile(
        caseDir + QStringLiteral("/0/") + name,
        foamDictionary(name,
                       QStringLiteral("dimensions %1;\ninternalField uniform %2;\nboundaryField\n"
                                      "{\n    \"(front|back)\" { type symmetry; }\n%3}\n")
                           .arg(dimensions, internal, entries),
                       foamClass));
}

QString copyToSolution(const QString& projectDir)
{
    const QString solution = projectDir + QStringLiteral("/Solution");
    // Clearing the folder first keeps results and meshes of an earlier run out of the new case.
    QDir(solution).removeRecursively();
    for (const char* folder : {"0", "constant", "system"})
        if (!copyFolder(projectDir + QStringLiteral("/Setup/") + QLatin1String(folder),
                        solution + QLatin1Char('/') + QLatin1String(folder)))
            return {};
    // The mesh is taken from the Mesh stage and goes in after Setup's constant folder. A failure
    // here returns an empty string but leaves the folders copied so far.
    if (!copyFolder(projectDir + QStringLiteral("/Mesh/constant/polyMesh"),
                    solution + QStringLiteral("/constant/polyMesh")))
        return {};
    return solution;
}

QString splitToSolution(const QString& projectDir)
{
    const QString solution = projectDir + QStringLiteral("/Solution");
    QDir(solution).removeRecursively();
    // Only the mesh and the Mesh stage's own system folder are needed for the split. No 0 folder
    // is copied, so the fields have to come afterwards, through copySetupOver.
    for (const char* folder : {"constant/polyMesh", "system"})
        if (!copyFolder(projectDir + QStringLiteral("/Mesh/") + QLatin1String(folder),
                        solution + QLatin1Char('/') + QLatin1String(folder)))
            return {};
    return splitRegions(solution) ? solution : QString();
}

bool copySetupOver(const QString& projectDir)
{
    // Unlike the two functions above, this one does not clear Solution, since the split region
    // meshes in it must survive. Files are therefore replaced one at a time.
    const QString solution = projectDir + QStringLiteral("/Solution");
    for (const char* folder : {"0", "constant", "system"}) {
        const QString from = projectDir + QStringLiteral("/Setup/") + QLatin1String(folder);
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The path below the folder is kept: Setup/constant/fluid/g becomes
            // Solution/constant/fluid/g.
            const QString target = solution + QLatin1Char('/') + QLatin1String(folder) +
                                   QLatin1Char('/') + QDir(from).relativeFilePath(source);
            // QFile::copy refuses to overwrite an existing file, so the old one has to go first.
            QFile::remove(target);
            if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
                return false;
        }
    }
    return true;
}

bool runClean(const QString& caseDir, const QString& tool, QString* output,
              const QStringList& arguments)
{
    // The output pointer must not be null, as it is read after the tool has succeeded. The text is
    // searched as well as the result, and the short phrase matches both "FOAM FATAL ERROR" and
    // "FOAM FATAL IO ERROR".
    return runFoamTool(caseDir, tool, arguments, output) &&
           !output->contains(QLatin1String("FOAM FATAL"));
}

// The files of a heat-transfer case that other writers own, written by hand for the run.
bool writeBoussinesqStandIns(const QString& caseDir)
{
    // The pressures here are divided by density, hence [0 2 -2]. The solver works with p_rgh,
    // fixed to 0 at the outlet, and derives p from it, so p is calculated on these patches.
    // $internalField is expanded by OpenFOAM to the field's own internal value. No temperature
    // field is written here.
    return writeStandInField(caseDir, "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                             "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                             "    outlet { type zeroGradient; }\n"
                             "    \"(walls|thin.*)\" { type noSlip; }\n") &&
           writeStandInField(caseDir, "p_rgh", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                             "    inlet { type fixedFluxPressure; value $internalField; }\n"
                             "    outlet { type fixedValue; value uniform 0; }\n"
                             "    \"(walls|thin.*)\" { type fixedFluxPressure; "
                             "value $internalField; }\n") &&
           writeStandInField(caseDir, "p", "volScalarField", "[0 2 -2 0 0 0 0]", "0",
                             "    \"(inlet|outlet|walls|thin.*)\" { type calculated; value "
                             "$internalField; }\n") &&
           writeCaseFile(
               caseDir + "/constant/transportProperties",
               foamDictionary("transportProperties",
                              "transportModel Newtonian;\nnu 1.5e-05;\nbeta 3e-03;\n"
                              "TRef 300;\nPr 0.7;\nPrt 0.85;\nrhoRef 1.2;\nCpRef 1006;\n")) &&
           writeCaseFile(caseDir + "/constant/g",
                         foamDictionary("g", "dimensions [0 1 -2 0 0 0 0];\nvalue (0 -9.81 0);\n",
                                        "uniformDimensionedVectorField"));
}

bool writeCompressibleStandIns(const QString& caseDir)
{
    // Pressure is absolute and in pascals here, unlike the Boussinesq case. With the perfect gas
    // below, 101325 Pa and 28.96 g/mol give a density of about 1.18 kg/m3 at 300 K. The wall
    // entries name only "walls", so baffle patches get no entry.
    return writeStandInField(caseDir, "U", "volVectorField", "[0 1 -1 0 0 0 0]", "(0 0 0)",
                             "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                             "    outlet { type zeroGradient; }\n"
                             "    walls { type noSlip; }\n") &&
           writeStandInField(caseDir, "p", "volScalarField", "[1 -1 -2 0 0 0 0]", "101325",
                             "    inlet { type zeroGradient; }\n"
                             "    outlet { type fixedValue; value uniform 101325; }\n"
                             "    walls { type zeroGradient; }\n") &&
           writeCaseFile(caseDir + "/constant/thermophysicalProperties",
                         foamDictionary("thermophysicalProperties",
                                        "thermoType { type hePsiThermo; mixture pureMixture; "
                                        "transport const; thermo hConst; equationOfState "
                                        "perfectGas; specie specie; energy sensibleEnthalpy; }\n"
                                        "mixture { specie { molWeight 28.96; } thermodynamics "
                                        "{ Cp 1006; Hf 0; } transport { mu 1.8e-05; Pr 0.7; } "
                                        "}\n"));
}

bool writeTurbulenceStandIns(const QString& caseDir, bool turbulent)
{
    // turbulenceProperties is written for laminar cases too; only the fields further down depend
    // on the flag.
    if (!writeCaseFile(caseDir + "/constant/turbulenceProperties",
                       foamDictionary("turbulenceProperties",
                                      turbulent ? "simulationType RAS;\nRAS { RASModel kOmegaSST; "
                                                  "turbulence on; printCoeffs off; }\n"
                                                : "simulationType laminar;\n")))
        return false;
    if (!turbulent)
        return true;
    // k and omega start at their inlet values, which make k/omega = 0.01/10 = 0.001 m2/s. nut may
    // start at 0 because the turbulence model computes it from those two.
    return writeStandInField(
               caseDir, "k", "volScalarField", "[0 2 -2 0 0 0 0]", "0.01",
               "    inlet { type fixedValue; value uniform 0.01; }\n"
               "    outlet { type zeroGradient; }\n"
               "    \"(walls|thin.*)\" { type kqRWallFunction; value uniform 0.01; }\n") &&
           writeStandInField(
               caseDir, "omega", "volScalarField", "[0 0 -1 0 0 0 0]", "10",
               "    inlet { type fixedValue; value uniform 10; }\n"
               "    outlet { type zeroGradient; }\n"
               "    \"(walls|thin.*)\" { type omegaWallFunction; value uniform 10; }\n") &&
           writeStandInField(
               caseDir, "nut", "volScalarField", "[0 2 -1 0 0 0 0]", "0",
               "    \"(inlet|outlet)\" { type calculated; value uniform 0; }\n"
               "    \"(walls|thin.*)\" { type nutkWallFunction; value uniform 0; }\n");
}

}  // namespace vrix::test
