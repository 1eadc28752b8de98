#include "setup/model/materialmodels.h"
#include "setup/model/meshreaders.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/controldict.h"
#include "setup/writers/decomposition.h"

#include <QFile>

#include <algorithm>

using vrix::casefile::number;

namespace {

QString entry(const QString& keyword, const QString& value)
{
    return keyword.leftJustified(15) + QLatin1Char(' ') + value + QStringLiteral(";\n");
}

}  // namespace

int steadyWriteInterval(int iterations, int most)
{
    if (iterations <= most)
        return std::max(iterations, 1);
    for (int interval = most; interval >= most / 2; --interval)
        if (iterations % interval == 0)
            return interval;
    // Fewer writes rather than one per handful of iterations (a prime length writes once): the
    // smallest divisor above the most is the length over its largest divisor that keeps it so.
    int writes = iterations / (most + 1);
    while (iterations % writes != 0)
        --writes;
    return iterations / writes;
}

void Setup::writeControlDict()
{
    const bool reacting = hasMultipleSpecies();
    const bool conjugate =
        simulation_type == 2 && heat_transfer && readCellZoneNames(projectPath).size() >= 2;
    const bool plainTransient = !steady && !adaptive;
    const int N = iteration_number;
    const int W = std::max(write_interval, 1);
    const double dt = time_step;
    const int Nit = high_speed && steady ? std::max(N, 20000) : std::max(N, 1);

    QString application;
    if (reacting)
        application = QStringLiteral("rhoReactingFoam");
    else if (conjugate)
        application = steady ? QStringLiteral("chtMultiRegionSimpleFoam")
                             : QStringLiteral("chtMultiRegionFoam");
    else if (flow_type && heat_transfer)
        application = steady ? QStringLiteral("buoyantBoussinesqSimpleFoam")
                             : QStringLiteral("buoyantBoussinesqPimpleFoam");
    else if (flow_type)
        application = steady ? QStringLiteral("simpleFoam") : QStringLiteral("pimpleFoam");
    else if (high_speed)
        application = QStringLiteral("sonicFoam");
    else
        application = steady ? QStringLiteral("rhoSimpleFoam") : QStringLiteral("rhoPimpleFoam");

    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system"),
                                       QStringLiteral("controlDict"));
    t += entry(QStringLiteral("application"), application) + QLatin1Char('\n');
    t += QStringLiteral(
        "startFrom       latestTime;\nstartTime       0;\nstopAt          endTime;\n");

    // The pseudo-time step of a steady run (1 where deltaT is 1).
    double steadyStep = 1.0;
    QString endTime;
    if (plainTransient) {
        endTime = number(total_step, 16);
        t += entry(QStringLiteral("deltaT"), number(dt, 16));
        t += entry(QStringLiteral("endTime"), endTime);
    } else if (steady && high_speed) {
        const double step = dt > 0 && dt <= 1e-5 ? dt : 1e-5;
        steadyStep = step;
        t += entry(QStringLiteral("deltaT"), number(step, 16));
        t += entry(QStringLiteral("endTime"), number(Nit * step));
    } else if (!steady) {
        endTime = number(total_step, 6);
        t += entry(QStringLiteral("deltaT"), number(dt, 6));
        t += entry(QStringLiteral("endTime"), endTime);
    } else if (!reacting) {
        t += QStringLiteral("deltaT          1;\n") +
             entry(QStringLiteral("endTime"), QString::number(N));
    } else {
        const double step = dt > 0 ? dt : 0.01;
        steadyStep = step;
        t += entry(QStringLiteral("deltaT"), number(step));
        t += entry(QStringLiteral("endTime"), number(std::max(N, 1) * step));
    }
    t += QLatin1Char('\n');

    int interval = 0;
    if (!steady)
        interval = W;
    else if (high_speed)
        interval = steadyWriteInterval(Nit, std::clamp(Nit / 20, 1, 500));
    else
        interval = steadyWriteInterval(N);
    const bool adaptiveTransient = !steady && adaptive;
    // A steady run that adjusts its pseudo-time step takes as many steps as the Courant number
    // allows, so a step-counted interval would leave its last steps unwritten. Written by run
    // time, the solver lands on every write time, and the end time is one of them because the
    // interval divides the run's length.
    const bool steadyAdjusting = steady && (high_speed || combustion_model == 1 || reacting);
    t += entry(QStringLiteral("writeControl"), adaptiveTransient || steadyAdjusting
                                                   ? QStringLiteral("adjustableRunTime")
                                                   : QStringLiteral("timeStep"));
    QString writeInterval = QString::number(interval);
    if (adaptiveTransient)
        writeInterval = number(interval * dt, 16);
    else if (steadyAdjusting)
        writeInterval = number(interval * steadyStep, 16);
    t += entry(QStringLiteral("writeInterval"), writeInterval);
    // Absolute pressure (about 1e5 Pa) and temperature in six digits would keep a pressure
    // difference only to whole pascals and a temperature to a thousandth of a kelvin: the
    // gauge pressure and the heating the Result stage shows are such differences.
    const bool absoluteFields = !flow_type || heat_transfer || reacting || conjugate;
    t += QStringLiteral("purgeWrite      0;\nwriteFormat     ascii;\n") +
         entry(QStringLiteral("writePrecision"),
               absoluteFields ? QStringLiteral("12") : QStringLiteral("6")) +
         QStringLiteral("writeCompression off;\ntimeFormat      general;\n");
    t +=
        entry(QStringLiteral("timePrecision"), steady ? QStringLiteral("6") : QStringLiteral("12"));
    t += QStringLiteral("runTimeModifiable yes;\n");

    const auto adjust = [&](const QString& maxCo, const QString& maxDeltaT) {
        t += QStringLiteral("adjustTimeStep  yes;\n") + entry(QStringLiteral("maxCo"), maxCo) +
             entry(QStringLiteral("maxDeltaT"), maxDeltaT);
    };
    if (plainTransient)
        t += QStringLiteral("adjustTimeStep  no;\n");
    else if (adaptiveTransient && flow_mode && model == 3)
        adjust(combustion_model == 1 ? QStringLiteral("0.2") : QStringLiteral("0.5"), number(dt));
    else if (steady && high_speed)
        adjust(QStringLiteral("0.5"), number(dt > 0 && dt <= 5e-5 ? dt : 5e-5));
    else if (combustion_model == 1)
        adjust(QStringLiteral("0.2"), number(dt));
    else if (steady && reacting)
        adjust(QStringLiteral("2.0"), number(dt <= 0 ? 0.1 : std::max(dt, 0.001)));
    else if (adaptiveTransient)
        adjust(QStringLiteral("2.0"), number(dt, 16));
    t += QLatin1Char('\n');

    // The thermo tools and the view-factor library are not part of the OpenFOAM build the
    // cases run on (their models are built in): naming them would make the solver stop at
    // start-up. The two plug-ins are the set-up's own build, found on the library path.
    QStringList libs{QStringLiteral("libfieldFunctionObjects")};
    if (combustion_model == 1 && flow_mode)
        libs << QStringLiteral("libvrixCombustionThermo");
    const bool swirlingFan = std::any_of(interfaces.cbegin(), interfaces.cend(), [](const auto& i) {
        return isFanInterface(i) && i.swirlAngle != 0.0;
    });
    if (swirlingFan)
        libs << QStringLiteral("libvrixFan");
    if (heat_transfer && radiation_model != 0)
        libs << QStringLiteral("libradiationModels");
    t += QStringLiteral("libs\n(\n");
    for (const QString& lib : libs)
        t += QStringLiteral("    \"") + lib + QStringLiteral("\"\n");
    t += QStringLiteral(");\n\n");

    QString functions = acousticPowerFunctionText() + wallYPlusFunctionText();
    bool janaf = false;
    if (!reacting) {
        janaf = isJanafThermo(fluidMaterial);
    } else {
        for (const QString& species : mixtureSpecies()) {
            setupMaterial material;
            if (materialForSpecies(species, material) && isJanafThermo(material)) {
                janaf = true;
                break;
            }
        }
    }
    if (janaf) {
        const auto mach = [&](const QString& name, const QString& controls) {
            functions += name +
                         QStringLiteral("\n{ type MachNo; libs (\"libfieldFunctionObjects\"); "
                                        "field U; result Mach; ") +
                         controls;
            if (simulation_type == 2)
                functions += QStringLiteral("region ") + fluidRegionName() + QStringLiteral("; ");
            functions += QStringLiteral("}\n");
        };
        mach(QStringLiteral("vrixMach"),
             QStringLiteral("executeControl writeTime; writeControl writeTime; "));
        // The end of a transient run is saved off the schedule (vrixEndWrite below): the Mach
        // number is worked out and written there too, from the same time on as that save.
        if (!steady)
            mach(QStringLiteral("vrixMachEnd"),
                 QStringLiteral("executeControl timeStep; writeControl timeStep; writeInterval 1; "
                                "timeStart ") +
                     endTime + QStringLiteral("; "));
    }
    functions += endWriteFunctionText(endTime);
    if (!functions.isEmpty())
        t += QStringLiteral("functions\n{\n") + functions + QStringLiteral("}\n");

    vrix::casefile::write(casePath + QStringLiteral("/system"), QStringLiteral("controlDict"), t,
                          QStringLiteral("ERR033"), QStringLiteral("Failed to write controlDict."),
                          QStringLiteral("controlDict written: ") + casePath +
                              QStringLiteral("/system/controlDict"));
}

void Setup::writeDecomposeParDict()
{
    const int cores = std::max(num_core, 1);
    const auto n = hierarchicalFactors(
        cores, pointsExtent(readPolyMeshPoints(projectPath +
                                               QStringLiteral("/Mesh/constant/polyMesh/points"))));
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QString(),
                                       QStringLiteral("decomposeParDict"));
    t += QStringLiteral("numberOfSubdomains %1;\nmethod          hierarchical;\n\n").arg(cores);
    t += QStringLiteral("simpleCoeffs\n{\n    n           (2 2 1);\n    delta       0.001;\n}\n\n");
    t += QStringLiteral("hierarchicalCoeffs\n{\n    n           (%1 %2 %3);\n"
                        "    delta       0.001;\n    order       xyz;\n}\n")
             .arg(n[0])
             .arg(n[1])
             .arg(n[2]);
    // No code of its own: a failure shows when the parallel run reads the dictionary.
    vrix::casefile::write(casePath + QStringLiteral("/system"), QStringLiteral("decomposeParDict"),
                          t, QString(), QString(),
                          QStringLiteral("decomposeParDict file written."));
}

bool Setup::writeIgnition(QString* error)
{
    const QString path = casePath + QStringLiteral("/system/setFieldsDict");
    if (QFile::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = tr("Could not remove the inactive ignition dictionary.");
        return false;
    }
    return true;
}
