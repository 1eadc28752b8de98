/*
 * Turns a two-phase setup into the dictionaries and start fields of an interFoam case. The helpers
 * build text from the setup, and the file writers put it on disk beneath the case path. The run
 * settles its time settings once, writes the system and constant files, then asks the mesh for its
 * patches and gives each one an entry in U, p_rgh and alpha.phase1. The initial phase layout goes
 * out as setFieldsDict, followed by the decomposition and turbulence files. Interfaces stand in
 * the wall list while all this happens, so the order of steps in the closing method matters.
 */
#include "platform/atomicfile.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The two-phase (volume-of-fluid) case is written apart from the single-region writers: each
// file is built whole and replaced in one step, and failures are returned to the caller.

namespace {

// Sixteen significant digits keep almost the full precision of a double without showing its
// rounding noise: 0.1 comes out as 0.1, where 17 digits would give 0.10000000000000001.
// QString::number ignores the user's locale, so the decimal separator is a point, as OpenFOAM
// needs.
QString num(double value)
{
    return QString::number(value, 'g', 16);
}

// Builds OpenFOAM's vector form, blanks between the components and no commas: 0, 0, -9.81 becomes
// (0 0 -9.81).
QString vofVector(double x, double y, double z)
{
    return QLatin1Char('(') + num(x) + QLatin1Char(' ') + num(y) + QLatin1Char(' ') + num(z) +
           QLatin1Char(')');
}

// The class has to agree with what the solver reads under that name, for instance volVectorField
// for U, or OpenFOAM rejects the file.
QString vofHeader(const QString& foamClass, const QString& object)
{
    return QStringLiteral("FoamFile\n{ version 2.0; format ascii; class ") + foamClass +
           QStringLiteral("; object ") + object + QStringLiteral("; }\n\n");
}

// Takes a path relative to the case folder. The return value alone tells success; the error text
// is written only on failure, so a caller's string keeps its old content after a good write.
bool writeVofCaseFile(const Setup& s, const QString& path, const QString& text, QString* error)
{
    const QString full = s.casePath + QLatin1Char('/') + path;
    // A fresh case has no 0, system or constant folder yet, and the file can't be created without
    // its parent.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QString reason;
    if (vrix::platform::writeFileAtomically(full, text.toUtf8(), &reason))
        return true;
    // Callers may pass null when they only need the result.
    if (error)
        *error = Setup::tr("Could not write %1: %2").arg(full, reason);
    return false;
}

// The start value and the patch entries arrive as finished text, which lets one method serve
// vector and scalar fields alike. Each entry must already be a complete line with its own braces.
bool writeVofField(const Setup& s, const QString& name, const QString& foamClass,
                   const QString& dimensions, const QString& internal, const QString& entries,
                   QString* error)
{
    return writeVofCaseFile(s, QStringLiteral("0/") + name,
                            vofHeader(foamClass, name) + QStringLiteral("dimensions ") +
                                dimensions + QStringLiteral(";\ninternalField uniform ") +
                                internal + QStringLiteral(";\nboundaryField\n{\n") + entries +
                                QStringLiteral("}\n"),
                            error);
}

// For one call the interfaces (thin walls) become walls, so that every writer the two-phase
// case uses treats both their sides as walls; the lists are put back however the call ends.
class InterfacesAsWalls {
public:
    // Both lists are copied in the initialisers, before the body changes the setup. The loop then
    // reads the copy, and the later clear() can't touch what it walks or what the destructor
    // restores.
    explicit InterfacesAsWalls(Setup& s) : setup_(s), walls_(s.walls), interfaces_(s.interfaces)
    {
        QList<strWall> longer = walls_;
        for (const strInterface& f : interfaces_) {
            strWall wall;
            wall.geometryName = f.geometryName;
            // Brings the free spelling down to two exact words: " Slip " becomes slip, and
            // anything else, an empty text included, becomes noSlip. patchEntries compares with
            // slip exactly, so an unnormalised value would silently turn into a no-slip wall
            // there.
            wall.flowType =
                f.flowType.trimmed().compare(QStringLiteral("slip"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("slip")
                    : QStringLiteral("noSlip");
            wall.roughness = 0;
            wall.vofWallAdhesion = f.vofWallAdhesion;
            wall.vofContactAngle = f.vofContactAngle;
            // One interface gives one wall record carrying the patch names of both sides, so flow
            // type and contact angle are the same on either face.
            wall.patchMaster = interfaceMasterPatch(f);
            wall.patchSlave = interfaceSlavePatch(f);
            longer << wall;
        }
        s.walls = longer;
        // The interfaces now live in the wall list; left here as well, they would be seen twice by
        // a writer that walks both lists.
        s.interfaces.clear();
    }
    // Puts back the saved lists whole, so a change made to walls or interfaces during the guard's
    // life is lost.
    ~InterfacesAsWalls()
    {
        setup_.walls = walls_;
        setup_.interfaces = interfaces_;
    }
    // A copy would restore the lists a second time, at the end of its own life, over whatever had
    // been set since.
    InterfacesAsWalls(const InterfacesAsWalls&) = delete;
    InterfacesAsWalls& operator=(const InterfacesAsWalls&) = delete;

private:
    // Held by reference, so the setup must outlive the guard.
    Setup& setup_;
    QList<strWall> walls_;
    QList<strInterface> interfaces_;
};

// The values are kept as dictionary text because their meaning shifts with the mode: a whole
// iteration count in a steady run, seconds in a transient one. controlDict and fvSchemes take
// theirs from the same object, which keeps the time scheme in step with the time control.
struct TimeSettings {
    QString endTime;
    QString deltaT;
    QString writeControl;
    QString writeInterval;
    QString adjustTimeStep;
    QString ddt;
};

TimeSettings timeSettings(const Setup& s)
{
    // Checked first, so steady wins when adaptive is set too. Time counts iterations here: 500
    // iterations with a write interval of 100 give endTime 500, deltaT 1 and a write at every
    // 100th step. localEuler then takes the real step of each cell from the limits in fvSolution.
    if (s.steady)
        return {QString::number(s.iteration_number),
                QStringLiteral("1"),
                QStringLiteral("timeStep"),
                QString::number(s.write_interval),
                QStringLiteral("no"),
                QStringLiteral("localEuler")};
    // The first step is capped at 0.0001 s and the solver adapts it from there; the user's time
    // step serves as the upper limit, maxDeltaT. adjustableRunTime expects seconds, so the
    // interval in steps is multiplied out: 20 steps of 0.005 s become 0.1.
    if (s.adaptive)
        return {num(s.total_step),
                num(std::min(0.0001, s.time_step)),
                QStringLiteral("adjustableRunTime"),
                num(s.write_interval * s.time_step),
                QStringLiteral("yes"),
                QStringLiteral("Euler")};
    // With a fixed step the write interval stays a count of steps, which is what timeStep expects.
    return {num(s.total_step),          num(s.time_step),
            QStringLiteral("timeStep"), QString::number(s.write_interval),
            QStringLiteral("no"),       QStringLiteral("Euler")};
}

// latestTime makes a repeated run go on from the last written time instead of from 0. The Courant
// limits and maxDeltaT act here only when adjustTimeStep is yes; they are written in the other
// modes too. The function object texts land inside the functions block, so each must be a complete
// entry.
QString controlDictText(const Setup& s, const TimeSettings& t)
{
    return vofHeader(QStringLiteral("dictionary"), QStringLiteral("controlDict")) +
           QStringLiteral("application interFoam;\nstartFrom latestTime;\nstartTime 0;\n"
                          "stopAt endTime;\nendTime ") +
           t.endTime + QStringLiteral(";\ndeltaT ") + t.deltaT +
           QStringLiteral(";\nwriteControl ") + t.writeControl +
           QStringLiteral(";\nwriteInterval ") + t.writeInterval +
           QStringLiteral(";\npurgeWrite 0;\nwriteFormat ascii;\nwritePrecision 10;\n"
                          "writeCompression off;\ntimeFormat general;\ntimePrecision 12;\n"
                          "runTimeModifiable true;\nadjustTimeStep ") +
           t.adjustTimeStep + QStringLiteral(";\nmaxCo 0.5;\nmaxAlphaCo 0.25;\nmaxDeltaT ") +
           num(s.time_step) +
           QStringLiteral(";\nlibs (\"libfieldFunctionObjects\");\nfunctions\n{\n") +
           s.vofFunctionObjects() + s.wallYPlusFunctionText() + s.endWriteFunctionText(t.endTime) +
           QStringLiteral("}\n");
}

// Only the time scheme varies. The divergence default is none, so OpenFOAM stops on a convection
// term that isn't listed: a turbulence model that transports something other than k, epsilon or
// omega needs its own line here.
QString fvSchemesText(const TimeSettings& t)
{
    return vofHeader(QStringLiteral("dictionary"), QStringLiteral("fvSchemes")) +
           QStringLiteral("ddtSchemes { default ") + t.ddt +
           QStringLiteral(
               "; }\ngradSchemes { default Gauss linear; }\ndivSchemes\n{\n default none;\n"
               " div(rhoPhi,U) Gauss linearUpwind grad(U);\n div(phi,alpha) Gauss vanLeer;\n"
               " div(phirb,alpha) Gauss linear;\n div(phi,k) Gauss linearUpwind grad(k);\n"
               " div(phi,epsilon) Gauss linearUpwind grad(epsilon);\n"
               " div(phi,omega) Gauss linearUpwind grad(omega);\n"
               " div(((rho*nuEff)*dev2(T(grad(U))))) Gauss linear;\n}\n"
               "laplacianSchemes { default Gauss linear limited 0.5; }\n"
               "interpolationSchemes { default linear; }\n"
               "snGradSchemes { default limited 0.5; }\nwallDist { method meshWave; }\n"
               "fluxRequired { default no; p_rgh; pcorr; alpha.phase1; }\n");
}

QString fvSolutionText(const Setup& s)
{
    // The quoted names are patterns that also catch the Final variants, such as UFinal, which the
    // solver looks up in the last corrector. p_rgh is a plain word and matches itself alone, hence
    // the separate p_rghFinal, which copies it and sets relTol to 0. The reference cell and value
    // count only when no patch fixes the pressure.
    QString text =
        vofHeader(QStringLiteral("dictionary"), QStringLiteral("fvSolution")) +
        QStringLiteral(
            "solvers\n{\n \"alpha.phase1.*\"\n { nAlphaCorr 2; nAlphaSubCycles 2; cAlpha 1; "
            "MULESCorr yes; nLimiterIter 5; solver smoothSolver; smoother symGaussSeidel; "
            "tolerance 1e-8; relTol 0; }\n"
            " \"pcorr.*\" { solver PCG; preconditioner DIC; tolerance 1e-8; relTol 0; }\n"
            " p_rgh { solver GAMG; tolerance 1e-8; relTol 0.01; smoother GaussSeidel; }\n"
            " p_rghFinal { $p_rgh; relTol 0; }\n"
            " \"(U|k|omega|epsilon).*\" { solver smoothSolver; smoother symGaussSeidel; "
            "tolerance 1e-8; relTol 0; }\n}\n"
            "PIMPLE\n{\n momentumPredictor no; nOuterCorrectors 1; nCorrectors 3; "
            "nNonOrthogonalCorrectors 1; pRefCell 0; pRefValue 0;\n");
    // Local time stepping: each cell marches at its own Courant limit towards the steady state.
    if (s.steady)
        text += QStringLiteral(" maxCo 0.5;\n maxAlphaCo 0.25;\n maxDeltaT ") + num(s.time_step) +
                QStringLiteral(";\n rDeltaTSmoothingCoeff 0.1;\n rDeltaTDampingCoeff 0.5;\n"
                               " nAlphaSpreadIter 1;\n nAlphaSweepIter 5;\n");
    // Nothing is relaxed, and a final corrector's name never is whatever a preset later makes
    // of the first pattern: a relaxed last corrector damps the flow in time.
    return text +
           QStringLiteral("}\nrelaxationFactors { equations { \".*\" 1; \".*Final\" 1; } }\n");
}

// The order in phases decides which fluid alpha.phase1 measures: 1 means a cell full of phase1, 0
// full of phase2.
QString transportText(const Setup& s)
{
    QString text = vofHeader(QStringLiteral("dictionary"), QStringLiteral("transportProperties")) +
                   QStringLiteral("phases (phase1 phase2);\n");
    int number = 1;
    // The block number follows the place in this list, so swapping the two would swap the fluids
    // against the alpha field. The viscosity goes out as nu, the kinematic one, without a division
    // by density.
    for (const setupMaterial* m : {&s.phase1_properties, &s.phase2_properties})
        text += QStringLiteral("phase") + QString::number(number++) +
                QStringLiteral("\n{ transportModel Newtonian; nu ") + num(m->viscosity) +
                QStringLiteral("; rho ") + num(m->density) + QStringLiteral("; }\n");
    return text + QStringLiteral("sigma ") + num(s.surface_tension) + QStringLiteral(";\n");
}

QString gravityText(const Setup& s)
{
    // Two phases always fall under gravity: the environment's vector (the dialog's, or its
    // default when none was applied), whatever its buoyancy flag says. That flag is cleared when
    // the environment arrives before the physics turns two-phase flow on.
    const setupVector& g = s.environment.g;
    return vofHeader(QStringLiteral("uniformDimensionedVectorField"), QStringLiteral("g")) +
           QStringLiteral("dimensions [0 1 -2 0 0 0 0];\nvalue ") + vofVector(g[0], g[1], g[2]) +
           QStringLiteral(";\n");
}

// The entries of one patch in U, p_rgh and alpha.phase1.
struct PatchEntries {
    // The three texts hold what stands between the braces; the patch name and the braces are added
    // by writeVofCase.
    QString u;
    QString prgh;
    QString alpha;
};

// The match is exact, case and blanks included, and the first record wins on duplicates. The
// pointer leads into the list itself, so it holds only until that list changes; null means no
// record.
template <typename Record>
const Record* namedRecord(const QList<Record>& records, const QString& patch)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&](const Record& r) { return r.geometryName == patch; });
    return it == records.end() ? nullptr : &*it;
}

// The first rule that fits decides, in this order: constraint type of the mesh, symmetry, inlet,
// outlet, wall, and last a default wall. A patch named in two lists therefore follows the earlier
// one.
PatchEntries patchEntries(const Setup& s, const QString& patch, const QString& meshType)
{
    // OpenFOAM demands that a field's patch type equal the mesh's for these geometric constraints,
    // so the mesh type overrides whatever the setup says and is repeated in all three fields.
    static const QStringList constraints = {
        QStringLiteral("empty"), QStringLiteral("symmetry"), QStringLiteral("symmetryPlane"),
        QStringLiteral("wedge"), QStringLiteral("cyclic"),   QStringLiteral("cyclicAMI")};
    if (constraints.contains(meshType)) {
        const QString entry = QStringLiteral("type ") + meshType + QLatin1Char(';');
        return {entry, entry, entry};
    }
    if (namedRecord(s.symmetries, patch)) {
        const QString entry = QStringLiteral("type symmetry;");
        return {entry, entry, entry};
    }
    // Where the velocity is prescribed, the p_rgh gradient has to follow from the flux and
    // gravity; a plain zero gradient would disturb the hydrostatic balance at the patch.
    const QString fluxPressure = QStringLiteral("type fixedFluxPressure; value uniform 0;");
    // Used where the pressure is given: the fluid may pass either way, and the velocity of an
    // inflow comes from the flux.
    const QString openVelocity =
        QStringLiteral("type pressureInletOutletVelocity; value uniform (0 0 0);");
    if (const strInlet* inlet = namedRecord(s.inlets, patch)) {
        const double f = inlet->vofFraction1;
        const QString fixedAlpha =
            QStringLiteral("type fixedValue; value uniform ") + num(f) + QLatin1Char(';');
        const QString kind = inlet->inletType.trimmed();
        if (kind == QStringLiteral("Velocity"))
            return {QStringLiteral("type fixedValue; value uniform ") +
                        vofVector(inlet->U, inlet->V, inlet->W) + QLatin1Char(';'),
                    fluxPressure, fixedAlpha};
        if (kind == QStringLiteral("Mass flow")) {
            // The inflow is a mixture of the two phases in the inlet's proportion.
            const double rho =
                (1 - f) * s.phase2_properties.density + f * s.phase1_properties.density;
            return {QStringLiteral("type flowRateInletVelocity; massFlowRate constant ") +
                        num(inlet->massFlow) + QStringLiteral("; rho rho; rhoInlet ") + num(rho) +
                        QStringLiteral("; value uniform (0 0 0);"),
                    fluxPressure, fixedAlpha};
        }
        // Every other inlet type ends here as a pressure inlet. Fluid that enters brings the
        // fraction f, while fluid that leaves carries its own, which a fixed value would not
        // allow.
        return {openVelocity,
                QStringLiteral("type prghTotalPressure; p0 uniform ") + num(inlet->pressure) +
                    QStringLiteral("; value uniform 0;"),
                QStringLiteral("type inletOutlet; inletValue uniform ") + num(f) +
                    QStringLiteral("; value uniform ") + num(f) + QLatin1Char(';')};
    }
    if (const strOutlet* outlet = namedRecord(s.outlets, patch)) {
        // The fraction matters only for fluid that flows back in through the outlet.
        const QString b = num(outlet->vofBackflowFraction1);
        const QString alpha = QStringLiteral("type inletOutlet; inletValue uniform ") + b +
                              QStringLiteral("; value uniform ") + b + QLatin1Char(';');
        const QString p = num(outlet->pressure);
        // An open boundary holds the total pressure, so inflow speeds up at the cost of static
        // pressure. Any other outlet type fixes the static pressure, which prghPressure converts
        // to p_rgh.
        if (outlet->outletType.trimmed() == QStringLiteral("Open"))
            return {openVelocity,
                    QStringLiteral("type prghTotalPressure; p0 uniform ") + p +
                        QStringLiteral("; value uniform 0;"),
                    alpha};
        return {openVelocity,
                QStringLiteral("type prghPressure; p uniform ") + p +
                    QStringLiteral("; value uniform 0;"),
                alpha};
    }
    // The list includes the former interfaces, so either side of a thin wall is found here.
    for (const strWall& wall : s.walls) {
        if (!wallPatchNames(wall).contains(patch))
            continue;
        // The contact angle is applied only when adhesion is on; limit gradient keeps the
        // resulting wall values of alpha between 0 and 1.
        return {wall.flowType == QStringLiteral("slip") ? QStringLiteral("type slip;")
                                                        : QStringLiteral("type noSlip;"),
                fluxPressure,
                wall.vofWallAdhesion ? QStringLiteral("type constantAlphaContactAngle; theta0 ") +
                                           num(wall.vofContactAngle) +
                                           QStringLiteral("; limit gradient; value uniform 0;")
                                     : QStringLiteral("type zeroGradient;")};
    }
    // A mesh patch without a record still needs an entry, or the solver refuses the field, so it
    // becomes a no-slip wall without adhesion.
    return {QStringLiteral("type noSlip;"), fluxPressure, QStringLiteral("type zeroGradient;")};
}

// With distribution 0 the regions list stays empty and the default value fills the whole field.
// Otherwise one box, chosen by cell centre, overwrites it.
QString setFieldsText(const setupVofInitialCondition& ic, int defaultValue, int regionValue)
{
    QString text = vofHeader(QStringLiteral("dictionary"), QStringLiteral("setFieldsDict")) +
                   QStringLiteral("defaultFieldValues (volScalarFieldValue alpha.phase1 ") +
                   QString::number(defaultValue) + QStringLiteral(");\nregions\n(\n");
    if (ic.distribution != 0) {
        // These bounds stand for no limit, being far beyond the size of a mesh.
        setupVector lower{-1e30, -1e30, -1e30};
        setupVector upper{1e30, 1e30, 1e30};
        if (ic.distribution == 1) {
            // Only one upper bound is drawn in, which fills everything below the level: axis 2 and
            // level 0.5 give a box up to (1e+30 1e+30 0.5). The axis must be 0, 1 or 2.
            upper[ic.axis] = ic.level;
        } else {
            lower = ic.box_min;
            upper = ic.box_max;
        }
        text += QStringLiteral("boxToCell\n{ box ") + vofVector(lower[0], lower[1], lower[2]) +
                QLatin1Char(' ') + vofVector(upper[0], upper[1], upper[2]) +
                QStringLiteral("; fieldValues (volScalarFieldValue alpha.phase1 ") +
                QString::number(regionValue) + QStringLiteral("); }\n");
    }
    return text + QStringLiteral(");\n");
}

}  // namespace

// Returns false at the first failure that it detects, with the reason in error if that isn't null.
// Files replaced before that point stay replaced.
bool Setup::writeVofCase(QString* error)
{
    if (!vof) {
        if (error)
            *error = tr("VOF is not enabled.");
        return false;
    }
    const QStringList errors = validationErrors();
    if (!errors.isEmpty()) {
        if (error)
            *error = errors.join(QLatin1Char('\n'));
        return false;
    }
    // Created after the validation, which thus judges the interfaces as the user set them, and
    // kept alive to the end of the method so that the turbulence writers also see walls.
    InterfacesAsWalls asWalls(*this);

    const TimeSettings time = timeSettings(*this);
    // The chain stops at the first write that fails, so error holds that file's message and no
    // later one overwrites it.
    if (!writeVofCaseFile(*this, QStringLiteral("system/controlDict"), controlDictText(*this, time),
                          error) ||
        !writeVofCaseFile(*this, QStringLiteral("system/fvSchemes"), fvSchemesText(time), error) ||
        !writeVofCaseFile(*this, QStringLiteral("system/fvSolution"), fvSolutionText(*this),
                          error) ||
        !writeVofCaseFile(*this, QStringLiteral("constant/transportProperties"),
                          transportText(*this), error) ||
        !writeVofCaseFile(*this, QStringLiteral("constant/g"), gravityText(*this), error))
        return false;

    // The mesh, not the setup, decides which patches get an entry, since OpenFOAM wants one for
    // each patch of the mesh.
    const QMap<QString, QString> patches = readMeshPatchTypes(projectPath);
    if (patches.isEmpty()) {
        if (error)
            *error = tr("The VOF mesh boundary file is missing or invalid.");
        return false;
    }
    QString u;
    QString prgh;
    QString alpha;
    // QMap runs in key order, so the same mesh gives the same order of entries on each write.
    for (auto it = patches.cbegin(); it != patches.cend(); ++it) {
        const PatchEntries e = patchEntries(*this, it.key(), it.value());
        u += it.key() + QStringLiteral(" { ") + e.u + QStringLiteral(" }\n");
        prgh += it.key() + QStringLiteral(" { ") + e.prgh + QStringLiteral(" }\n");
        alpha += it.key() + QStringLiteral(" { ") + e.alpha + QStringLiteral(" }\n");
    }

    // A region without a stored condition yields a default-constructed one.
    const setupVofInitialCondition ic = vof_initial_conditions.value(fluidRegionName());
    const bool phase1Background = ic.background_phase == 1;
    const int defaultValue =
        ic.distribution == 0 ? (phase1Background ? 0 : 1) : (phase1Background ? 1 : 0);
    // The box holds the phase that is not the background: with background_phase 1 and a box, the
    // field starts at 1 and the box is set to 0.
    const int regionValue = phase1Background ? 0 : 1;
    // defaultValue goes into the alpha field as well as setFieldsDict, so both agree on the cells
    // outside the region.
    if (!writeVofField(*this, QStringLiteral("U"), QStringLiteral("volVectorField"),
                       QStringLiteral("[0 1 -1 0 0 0 0]"), QStringLiteral("(0 0 0)"), u, error) ||
        !writeVofField(*this, QStringLiteral("p_rgh"), QStringLiteral("volScalarField"),
                       QStringLiteral("[1 -1 -2 0 0 0 0]"), QStringLiteral("0"), prgh, error) ||
        !writeVofField(*this, QStringLiteral("alpha.phase1"), QStringLiteral("volScalarField"),
                       QStringLiteral("[0 0 0 0 0 0 0]"), QString::number(defaultValue), alpha,
                       error) ||
        !writeVofCaseFile(*this, QStringLiteral("system/setFieldsDict"),
                          setFieldsText(ic, defaultValue, regionValue), error))
        return false;

    writeDecomposeParDict();
    writeTurbulenceProperties();
    // A run without flow_mode needs no turbulence fields. Otherwise the second field must suit the
    // model: epsilon for model 1, omega for the rest.
    if (flow_mode) {
        writeK();
        if (model == 1)
            writeEpsilon();
        else
            writeOmega();
        writeNut();
    }
    return true;
}
