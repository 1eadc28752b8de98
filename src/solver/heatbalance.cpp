/*
 * Measures how well the heat flows of a running OpenFOAM case balance. prepareHeatBalance checks
 * that the case can be balanced, writes function objects that log the needed integrals at every
 * time step, and includes them from controlDict. The solver's output then goes line by line
 * through parseLine or collectLine, which gather the values of one time until none is missing;
 * completeSample turns them into heat in, heat out and imbalance. Single-region Boussinesq cases
 * and steady conjugate cases have their own function objects and collectors. The object, field and
 * operation names written to the case must agree with those the collectors look for.
 */
#include "solver/heatbalance.h"

#include "mesh/workflow/zonevolumes.h"
#include "platform/atomicfile.h"
#include "solver/casereaders.h"
#include "solver/dicttext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The include pattern in prepareHeatBalance spells this file name out again. Changing one without
// the other would leave old include lines behind in controlDict.
const QString kFunctionsFile = QStringLiteral("/system/functions/vrixHeatBalance");
const QString kIncludeLine = QStringLiteral("    #include \"functions/vrixHeatBalance\"");

bool writeText(const QString& path, const QString& text)
{
    return vrix::platform::writeFileAtomically(path, text.toUtf8());
}

// A function object of the field-functions library run at every time step without output
// files of its own.
QString codedObject(const QString& name, const QString& body)
{
    // The body supplies its own entries with their semicolons; the name becomes the dictionary
    // key.
    return name + QStringLiteral(
                      "\n{\n libs (\"libfieldFunctionObjects\");\n executeControl timeStep; "
                      "executeInterval 1; writeControl none;\n") +
           body + QStringLiteral("\n}\n");
}

// Order matters: OpenFOAM runs function objects in the order they are listed, so the objects that
// compute the gradient, diffusivity, temperature and time derivative come before the integrals
// that read those results.
QString functionObjectText(const HeatBalanceMonitor& monitor, double tRef, double alphaLaminar)
{
    QString text = codedObject(QStringLiteral("vrixBalanceGradient"),
                               QStringLiteral(" type grad; field T; result vrixBalanceGradT;"));
    // The reference object adds its offset to the field; it takes no reference value of its
    // own, so the reference temperature goes in as a negative offset.
    if (monitor.turbulent)
        text += codedObject(QStringLiteral("vrixBalanceDiffusivity"),
                            QStringLiteral(" type reference; field alphat; offset ") +
                                formatGeneral(alphaLaminar, 17) +
                                QStringLiteral("; result vrixBalanceAlphaEff;"));
    // With TRef 300 a face at 320 counts as 20. When inflow and outflow match, the net advected
    // heat does not depend on TRef, but the gross heat in and out do.
    text +=
        codedObject(QStringLiteral("vrixBalanceReferenceTemperature"),
                    QStringLiteral(" type reference; field T; offset ") + formatGeneral(-tRef, 17) +
                        QStringLiteral("; result vrixBalanceTemperature;"));
    if (monitor.transient) {
        // The volume integral of dT/dt, times rho Cp, is the heat the fluid stores per second.
        // "log true" is essential, since collectLine takes the value from the solver's output.
        text += codedObject(QStringLiteral("vrixBalanceTimeDerivative"),
                            QStringLiteral(" type ddt; field T; result vrixBalanceDdtT;"));
        text += QStringLiteral(
            "vrixBalanceStorage\n{ type volFieldValue; libs (\"libfieldFunctionObjects\");\n"
            " writeControl timeStep; writeInterval 1; log true; writeFields false;\n"
            " regionType all; operation volIntegrate; fields (vrixBalanceDdtT); }\n");
    }
    // Turbulent conduction is the effective diffusivity times the gradient's normal component,
    // summed over the faces: the gradient, a vector field, is the weight, whose flux through a
    // face is that component times the face area.
    const QString conduction =
        monitor.turbulent
            ? QStringLiteral(" operation weightedAreaIntegrate; weightField "
                             "vrixBalanceGradT; fields (vrixBalanceAlphaEff);\n")
            : QStringLiteral(" operation areaNormalIntegrate; fields (vrixBalanceGradT);\n");
    // Sorting gives the same patches the same numbers on every run. The number only tells the
    // objects apart; collectLine recognises a patch by the name printed in parentheses.
    QStringList patches(monitor.balancePatches.begin(), monitor.balancePatches.end());
    std::sort(patches.begin(), patches.end());
    for (int i = 0; i < patches.size(); ++i) {
        // Walls get an advection object as well, although no flow crosses them: collectLine
        // finishes a time when it has both values for every balance patch.
        for (const char* kind : {"Conduction", "Advection"}) {
            text += QStringLiteral("vrixBalance%1_%2\n").arg(QLatin1String(kind)).arg(i);
            text += QStringLiteral(
                "{ type surfaceFieldValue; libs (\"libfieldFunctionObjects\");\n"
                " writeControl timeStep; writeInterval 1; log true; writeFields false;\n");
            text += QStringLiteral(" regionType patch; name \"") + patches.at(i) +
                    QStringLiteral("\";\n");
            // The sum of phi times (T - TRef) over the faces, with phi positive out of the domain;
            // collectLine multiplies it by rho Cp to get W.
            text += QLatin1String(kind) == QLatin1String("Conduction")
                        ? conduction
                        : QStringLiteral(" operation weightedSum; weightField phi; "
                                         "fields (vrixBalanceTemperature);\n");
            text += QStringLiteral("}\n");
        }
    }
    return text;
}

// The radiation model a radiationProperties file selects; empty without the file, for "none"
// and where radiation is switched off.
QString radiationModelOf(const QString& file)
{
    static const QRegularExpression modelSelected(
        QStringLiteral("\\bradiationModel\\s+([^;\\s]+)\\s*;"));
    // The blank required after "radiation" keeps this from matching the radiationModel entry.
    static const QRegularExpression radiationOff(
        QStringLiteral("\\bradiation\\s+(?:off|false|no|0)\\s*;"));
    const QString text = readFileWithoutComments(file);
    const QString model = modelSelected.match(text).captured(1);
    return model == QLatin1String("none") || text.contains(radiationOff) ? QString() : model;
}

// The value is returned even when it is unusable, so callers must test ok. Text that is no number,
// one beyond the range of double, and the words for infinity and NaN all leave ok false.
double parseFinite(const QString& text, bool* ok)
{
    const double value = QLocale::c().toDouble(text, ok);
    *ok = *ok && std::isfinite(value);
    return value;
}

// The function objects of a single-region Boussinesq case; the reason it cannot be balanced,
// or empty.
QString singleRegionFunctions(HeatBalanceMonitor& monitor, const QString& caseFolder,
                              const QString& app, QString& functions)
{
    // On a refusal the monitor may be partly filled, but functions is still untouched, as it is
    // assigned in the last step.
    if (app != QLatin1String("buoyantBoussinesqSimpleFoam") &&
        app != QLatin1String("buoyantBoussinesqPimpleFoam"))
        return QStringLiteral(
            "Heat balance currently requires a single-region Boussinesq temperature solver; this "
            "solver's full energy terms are not implemented.");

    const QString transport =
        readFileWithoutComments(caseFolder + QStringLiteral("/constant/transportProperties"));
    const double rho = readDictScalar(transport, QStringLiteral("rho"));
    const double cp = readDictScalar(transport, QStringLiteral("Cp"));
    const double nu = readDictScalar(transport, QStringLiteral("nu"));
    const double pr = readDictScalar(transport, QStringLiteral("Pr"));
    const double tRef = readDictScalar(transport, QStringLiteral("TRef"));
    monitor.rhoCp = rho * cp;
    // The Prandtl number gives the conductivity: rho 1.2, Cp 1000, nu 1.5e-5 and Pr 0.7 make 1200
    // * 1.5e-5 / 0.7, about 0.0257 W/(m K).
    const double conductivity = rho * cp * nu / pr;
    // Written as !(x > 0) so that NaN is refused too; with x <= 0 it would pass.
    if (!(rho > 0) || !(cp > 0) || !(conductivity > 0) || !std::isfinite(monitor.rhoCp) ||
        !std::isfinite(tRef))
        return QStringLiteral(
            "Constant rho, Cp, conductivity and TRef are required for heat balance.");

    // A surface-to-surface file selects its model without a "radiation on" line.
    if (radiationModelOf(caseFolder + QStringLiteral("/constant/radiationProperties")) != QString())
        return QStringLiteral("Radiative energy transfer is not yet included in heat balance.");
    // One type entry of whatever kind is enough to refuse, because its heat would be missing from
    // the balance.
    static const QRegularExpression sourceType(QStringLiteral("\\btype\\s+[^;]+;"));
    for (const char* folder : {"/constant/fvOptions", "/system/fvOptions"})
        if (readFileWithoutComments(caseFolder + QLatin1String(folder)).contains(sourceType))
            return QStringLiteral(
                "Energy source terms in fvOptions are not yet included in heat balance.");

    const QString schemes = readFileWithoutComments(caseFolder + QStringLiteral("/system/fvSchemes"));
    static const QRegularExpression steadyState(QStringLiteral("\\bsteadyState\\b"));
    static const QRegularExpression timeScheme(
        QStringLiteral("\\bdefault\\s+(?:Euler|backward)\\s*;"));
    // The schemes decide this, not the solver's name. A transient case gets the storage objects,
    // and collectLine then waits for a storage value at each time.
    monitor.transient = !schemes.contains(steadyState);
    if (monitor.transient && !schemes.contains(timeScheme))
        return QStringLiteral(
            "Transient heat balance requires Euler or backward time discretization.");

    for (const auto& [name, type] :
         readBoundaryPatchTypes(caseFolder + QStringLiteral("/constant/polyMesh/boundary"))) {
        // Walls and open patches can pass heat. The constraint types in the next branch are left
        // out of the balance, and anything else, a patch without a type included, refuses the case
        // rather than dropping its heat unnoticed.
        if (type == QLatin1String("wall") || type == QLatin1String("patch"))
            monitor.balancePatches.insert(name);
        else if (type == QLatin1String("empty") || type == QLatin1String("symmetry") ||
                 type == QLatin1String("symmetryPlane") || type == QLatin1String("wedge") ||
                 type.startsWith(QLatin1String("cyclic")))
            continue;
        else
            return QStringLiteral("Unsupported boundary type in heat balance: ") + type;
    }
    if (monitor.balancePatches.isEmpty())
        return QStringLiteral("No physical boundary patches are available for heat balance.");

    const QString turbulence =
        readFileWithoutComments(caseFolder + QStringLiteral("/constant/turbulenceProperties"));
    if (turbulence.isEmpty())
        return QStringLiteral("Cannot determine the heat-balance turbulence model.");
    static const QRegularExpression laminar(QStringLiteral("\\bsimulationType\\s+laminar\\s*;"));
    // Whatever is not declared laminar counts as turbulent and so reads the alphat field.
    monitor.turbulent = !turbulence.contains(laminar);
    if (monitor.turbulent) {
        // The integral already contains the effective diffusivity, so rho Cp is the missing factor
        // to W. The minus sign turns it into heat leaving: a temperature that rises along the
        // outward normal drives heat into the domain. Operation and field must equal those
        // functionObjectText writes, as collectLine compares both.
        monitor.conductionOperation = QStringLiteral("weightedAreaIntegrate");
        monitor.gradientField = QStringLiteral("vrixBalanceAlphaEff");
        monitor.conductionFactor = -monitor.rhoCp;
    } else {
        // Here the integral is of the bare gradient, so the factor is the whole conductivity. With
        // 0.0257 W/(m K), an integral of -10 K m means 0.257 W leaving.
        monitor.conductionOperation = QStringLiteral("areaNormalIntegrate");
        monitor.gradientField = QStringLiteral("vrixBalanceGradT");
        monitor.conductionFactor = -conductivity;
    }

    functions = functionObjectText(monitor, tRef, nu / pr);
    return {};
}

// The region names of one kind ("fluid", "solid") in constant/regionProperties.
QStringList regionsOfKind(const QString& regionProperties, const QString& kind)
{
    // From "fluid (air water)" this takes "air" and "water". The list ends at the first closing
    // parenthesis, and a kind that is not named gives an empty list.
    const QRegularExpression list(QStringLiteral("\\b%1\\s*\\(([^)]*)\\)").arg(kind));
    const QRegularExpressionMatch m = list.match(regionProperties);
    return m.hasMatch()
               ? m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
               : QStringList();
}

// The heat a solid region's fvOptions put in, W: the semi-implicit energy source of the whole
// region, per unit volume (times the region's volume) or in all. NaN for any other source.
double solidSourcePower(const QString& caseFolder, const QString& region, const QString& energy)
{
    const QString text = readFileWithoutComments(caseFolder + QStringLiteral("/system/") + region +
                                                 QStringLiteral("/fvOptions"));
    static const QRegularExpression anyType(QStringLiteral("\\btype\\s+([^;\\s]+)\\s*;"));
    QStringList types;
    for (auto it = anyType.globalMatch(text); it.hasNext();)
        types.append(it.next().captured(1));
    // No source at all is a known power of zero, unlike a source that cannot be measured, which
    // gives NaN.
    if (types.isEmpty())
        return 0.0;
    static const QRegularExpression selection(QStringLiteral("\\bselectionMode\\s+all\\s*;"));
    static const QRegularExpression mode(
        QStringLiteral("\\bvolumeMode\\s+(specific|absolute)\\s*;"));
    // The pair is the explicit and the implicit part of the source, as in "h (5000 0);".
    const QRegularExpression rate(
        QStringLiteral("\\b%1\\s*\\(\\s*([^\\s)]+)\\s+([^\\s)]+)\\s*\\)\\s*;").arg(energy));
    const QRegularExpressionMatch volumeMode = mode.match(text);
    const QRegularExpressionMatch su = rate.match(text);
    bool explicitOk = false, implicitOk = false;
    const double explicitPart =
        su.hasMatch() ? QLocale::c().toDouble(su.captured(1), &explicitOk) : 0;
    const double implicitPart =
        su.hasMatch() ? QLocale::c().toDouble(su.captured(2), &implicitOk) : 0;
    // Comparing the whole list also refuses a second source of the same type. An implicit part
    // other than 0 makes the heat depend on the solution, so no fixed power could stand for it.
    if (types != QStringList{QStringLiteral("scalarSemiImplicitSource")} ||
        !text.contains(selection) || !volumeMode.hasMatch() || !explicitOk || !implicitOk ||
        implicitPart != 0 || !std::isfinite(explicitPart))
        return std::numeric_limits<double>::quiet_NaN();
    if (volumeMode.captured(1) == QLatin1String("absolute"))
        return explicitPart;
    // A specific source is given per cubic metre: 5000 W/m3 in a region of 0.002 m3 is 10 W. A
    // mesh whose volumes cannot be read ends as NaN, which the caller turns into a refusal.
    try {
        double volume = 0;
        for (double v : vrix::mesh::polyMeshCellVolumes(caseFolder + QStringLiteral("/constant/") +
                                                        region + QStringLiteral("/polyMesh")))
            volume += v;
        return explicitPart * volume;
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// The region entry makes the object work on that region's mesh. The result is kept with the
// region, so several regions can use the same result name.
QString fieldObject(const QString& name, const QString& region, const QString& body)
{
    return name + QStringLiteral("\n{\n libs (\"libfieldFunctionObjects\"); region ") + region +
           QStringLiteral(";\n executeControl timeStep; executeInterval 1; writeControl none;\n") +
           body + QStringLiteral("\n}\n");
}

// The object's name must be unique across regions and patches: the solver prints it ahead of the
// value, and it is the key under which the caller files the term in monitor.terms.
QString patchObject(const QString& name, const QString& region, const QString& patch,
                    const QString& operation)
{
    return name +
           QStringLiteral("\n{ type surfaceFieldValue; libs (\"libfieldFunctionObjects\"); "
                          "region ") +
           region +
           QStringLiteral(";\n writeControl timeStep; writeInterval 1; log true; writeFields "
                          "false;\n regionType patch; name \"") +
           patch + QStringLiteral("\";\n") + operation + QStringLiteral("\n}\n");
}

// The function objects of a steady conjugate case, regions split; the reason it cannot be
// balanced, or empty. Per region: the gradient of its energy; per outer patch, the heat the
// region conducts through it (the effective diffusivity of the energy integrated with the
// gradient's flux through each face as weight); per open patch of a fluid, the energy and the
// mass it carries through it.
QString conjugateFunctions(HeatBalanceMonitor& monitor, const QString& caseFolder,
                           const QString& app, QString& functions)
{
    if (app != QLatin1String("chtMultiRegionSimpleFoam"))
        return QStringLiteral("The heat balance of a transient conjugate run is not available: "
                              "the heat its regions store is not measured.");
    const QString properties =
        readFileWithoutComments(caseFolder + QStringLiteral("/constant/regionProperties"));
    const QStringList fluids = regionsOfKind(properties, QStringLiteral("fluid"));
    const QStringList solids = regionsOfKind(properties, QStringLiteral("solid"));
    if (fluids.isEmpty() && solids.isEmpty())
        return QStringLiteral("Cannot read the regions of the conjugate case for heat balance.");
    // This flag sends the solver's lines to collectConjugateLine. The source power starts at 0
    // because each solid region adds its own share below.
    monitor.conjugate = true;
    monitor.sourcePower = 0;
    static const QRegularExpression anyType(QStringLiteral("\\btype\\s+[^;]+;"));
    static const QRegularExpression enthalpy(QStringLiteral("\\benergy\\s+sensibleEnthalpy\\s*;"));
    static const QRegularExpression laminar(QStringLiteral("\\bsimulationType\\s+laminar\\s*;"));
    for (const QString& region : fluids + solids) {
        const bool fluid = fluids.contains(region);
        const QString constant = caseFolder + QStringLiteral("/constant/") + region;
        // The radiation a region solves: a region reads its own properties only.
        const QString radiationModel =
            radiationModelOf(constant + QStringLiteral("/radiationProperties"));
        // A fluid may use one of two radiation models; a solid may use none. Any other radiation
        // would carry heat that no term below counts.
        if (!radiationModel.isEmpty() &&
            (!fluid || (radiationModel != QLatin1String("viewFactor") &&
                        radiationModel != QLatin1String("P1"))))
            return QStringLiteral("The heat balance does not measure the radiation of region %1 "
                                  "(%2).")
                .arg(region, radiationModel);
        const bool surfaceRadiation = radiationModel == QLatin1String("viewFactor");
        const bool p1 = radiationModel == QLatin1String("P1");
        if (!readFileWithoutComments(constant + QStringLiteral("/thermophysicalProperties"))
                 .contains(enthalpy))
            return QStringLiteral("Heat balance requires the sensible enthalpy as the energy "
                                  "of every region.");
        const QString energy = QStringLiteral("h");
        if (fluid) {
            if (readFileWithoutComments(caseFolder + QStringLiteral("/system/") + region +
                                        QStringLiteral("/fvOptions"))
                    .contains(anyType))
                return QStringLiteral(
                    "Energy source terms in fvOptions are not yet included in heat balance.");
        } else {
            // NaN marks a source that cannot be expressed as a fixed power, so it must be caught
            // before it enters the sum.
            const double power = solidSourcePower(caseFolder, region, energy);
            if (!std::isfinite(power))
                return QStringLiteral("The heat source of region %1 is not one the heat balance "
                                      "can measure.")
                    .arg(region);
            monitor.sourcePower += power;
        }
        // Decided region by region, since one fluid may be laminar beside a turbulent one; the
        // monitor's flag tells whether at least one is turbulent.
        const bool turbulent =
            fluid && !readFileWithoutComments(constant + QStringLiteral("/turbulenceProperties"))
                          .contains(laminar);
        monitor.turbulent = monitor.turbulent || turbulent;
        // Listed before the region's patch objects, which use this gradient as their weight.
        functions += fieldObject(QStringLiteral("vrixBalanceGradient_") + region, region,
                                 QStringLiteral(" type grad; field ") + energy +
                                     QStringLiteral("; result vrixBalanceGradH;"));
        // The diffusivity of the energy: the laminar one of the thermophysical model, and
        // the turbulent one of a turbulent fluid with it.
        QString diffusivity = QStringLiteral("thermo:alpha");
        if (turbulent) {
            functions += fieldObject(QStringLiteral("vrixBalanceDiffusivity_") + region, region,
                                     QStringLiteral(" type add; fields (thermo:alpha alphat); "
                                                    "result vrixBalanceAlphaEff;"));
            diffusivity = QStringLiteral("vrixBalanceAlphaEff");
        }
        // The radiative flux qr, positive into a boundary, where it carries heat of the
        // balance. An outer wall's heat is what it conducts and what it absorbs; the heat that
        // radiation takes out of the case is the net radiation of all the surfaces of a
        // surface-to-surface exchange (what leaves through the openings, which are not in it),
        // or what crosses the openings of a P1 gas.
        const auto addRadiation = [&](const QString& patch, const QString& type,
                                      const QString& suffix) {
            if (radiationModel.isEmpty())
                return;
            const bool wall = type == QLatin1String("wall");
            const bool interface = type.startsWith(QLatin1String("mapped"));
            HeatBalanceMonitor::ConjugateTerm term{HeatBalanceMonitor::Term::Radiation, region,
                                                   patch};
            term.toPatch = wall ? 1.0 : 0.0;
            // Suppose a surface-to-surface exchange whose wall absorbs 5 W net and whose interface
            // gives off 8 W: the factors -1 yield -5 + 8 = 3 W, which leaves through the openings.
            // For P1 it is the open patches that count, with factor +1.
            term.toRadiated = surfaceRadiation ? (wall || interface ? -1.0 : 0.0)
                              : p1            ? (!wall && !interface ? 1.0 : 0.0)
                                              : 0.0;
            // A term without effect gets neither an object nor an entry. An entry without an
            // object would keep a time from ever completing, as the collector waits for all terms.
            if (term.toPatch == 0.0 && term.toRadiated == 0.0)
                return;
            const QString name = QStringLiteral("vrixBalanceRadiation_") + suffix;
            functions +=
                patchObject(name, region, patch, QStringLiteral(" operation areaIntegrate; fields (qr);"));
            monitor.terms.insert(name, term);
        };
        int index = 0;
        // The number runs on over interfaces and outer patches alike: an interface, an inlet and a
        // wall of region air get the suffixes air_i0, air_1 and air_2.
        for (const auto& [patch, type] :
             readBoundaryPatchTypes(constant + QStringLiteral("/polyMesh/boundary"))) {
            // The interfaces between regions are inside the balance, but for the radiation
            // a solid's face sends into a transparent fluid.
            if (type.startsWith(QLatin1String("mapped")))
                addRadiation(patch, type, region + QStringLiteral("_i") + QString::number(index++));
            if (type.startsWith(QLatin1String("mapped")) || type == QLatin1String("empty") ||
                type == QLatin1String("symmetry") || type == QLatin1String("symmetryPlane") ||
                type == QLatin1String("wedge") || type.startsWith(QLatin1String("cyclic")))
                continue;
            if (type != QLatin1String("wall") && type != QLatin1String("patch"))
                return QStringLiteral("Unsupported boundary type in heat balance: ") + type;
            // Conduction, advection and mass flow of a patch share this suffix;
            // collectConjugateLine uses it to find the mass flow that belongs to an advection
            // term.
            const QString suffix = region + QLatin1Char('_') + QString::number(index++);
            addRadiation(patch, type, suffix);
            const QString conduction = QStringLiteral("vrixBalanceConduction_") + suffix;
            functions += patchObject(conduction, region, patch,
                                     QStringLiteral(" operation weightedAreaIntegrate; weightField "
                                                    "vrixBalanceGradH; fields (") +
                                         diffusivity + QStringLiteral(");"));
            monitor.terms.insert(conduction, {HeatBalanceMonitor::Term::Conduction, region, patch});
            // Flow crosses a fluid's open patches, never its walls.
            if (!fluid || type != QLatin1String("patch"))
                continue;
            // Advection and mass flow are added as a pair, because the energy carried can be
            // judged only against the mass that carries it.
            const QString advection = QStringLiteral("vrixBalanceAdvection_") + suffix;
            const QString mass = QStringLiteral("vrixBalanceMassFlow_") + suffix;
            functions += patchObject(advection, region, patch,
                                     QStringLiteral(" operation weightedSum; weightField phi; "
                                                    "fields (") +
                                         energy + QStringLiteral(");"));
            functions +=
                patchObject(mass, region, patch, QStringLiteral(" operation sum; fields (phi);"));
            monitor.terms.insert(advection, {HeatBalanceMonitor::Term::Advection, region, patch});
            monitor.terms.insert(mass, {HeatBalanceMonitor::Term::MassFlow, region, patch});
        }
    }
    // Without an outer patch the heat has nowhere to go that the balance could see.
    if (monitor.terms.isEmpty())
        return QStringLiteral("No physical boundary patches are available for heat balance.");
    return {};
}

}  // namespace

bool prepareHeatBalance(HeatBalanceMonitor& monitor, const QString& caseFolder, bool heatTransfer,
                        bool resume)
{
    // Starting from a fresh monitor drops the terms, patches and values of an earlier run.
    monitor = HeatBalanceMonitor();
    monitor.caseFolder = caseFolder;
    const QString balanceFile = caseFolder + QStringLiteral("/heatBalance.json");
    // A new run must not show the last sample of the one before; a resumed run keeps it until a
    // new sample replaces it, unless the balance is refused.
    if (!resume)
        QFile::remove(balanceFile);

    const QString controlDict = caseFolder + QStringLiteral("/system/controlDict");
    QString text;
    if (!readUtf8File(controlDict, &text)) {
        monitor.reason = QStringLiteral("Cannot read controlDict for heat balance.");
        return false;
    }
    // The match takes in the line feed before the include and leaves the one after it, so removing
    // the line closes the gap.
    static const QRegularExpression include(
        QStringLiteral(
            "(^|\\n)[ \\t]*#include(?:IfPresent)?[ \\t]+\"functions/vrixHeatBalance\"[^\\n]*"),
        QRegularExpression::MultilineOption);
    QString cleaned = text;
    cleaned.remove(include);
    const QString functionsFile = caseFolder + kFunctionsFile;
    QFile::remove(functionsFile);

    // The function file is already deleted here, so an include line left in controlDict would stop
    // the solver at start. The file is rewritten only when it held such a line. The result is
    // false, so callers can return it directly.
    auto refuse = [&](const QString& message) {
        monitor.reason = message;
        QFile::remove(balanceFile);
        if (cleaned != text && !writeText(controlDict, cleaned))
            monitor.reason += QStringLiteral(
                " Cannot remove the previous heat-balance monitor from controlDict.");
        return false;
    };

    if (!heatTransfer)
        return refuse(QStringLiteral("Heat transfer is disabled."));
    const QString app = applicationFromControlDict(caseFolder);
    QString functions;
    // All solvers of this family go to the conjugate path, which itself accepts just the steady
    // one and names the reason for the others.
    const QString refusal = app.startsWith(QLatin1String("chtMultiRegion"), Qt::CaseInsensitive)
                                ? conjugateFunctions(monitor, caseFolder, app, functions)
                                : singleRegionFunctions(monitor, caseFolder, app, functions);
    if (!refusal.isEmpty())
        return refuse(refusal);

    // The function file is written before controlDict refers to it, so the include does not point
    // to a file that is not there yet.
    if (!QDir().mkpath(caseFolder + QStringLiteral("/system/functions")) ||
        !writeText(functionsFile, functions))
        return refuse(QStringLiteral("Cannot write the heat-balance function objects."));

    static const QRegularExpression functionsBlock(QStringLiteral("\\bfunctions\\s*\\{"));
    const QRegularExpressionMatch block = functionsBlock.match(cleaned);
    QString included = cleaned;
    if (block.hasMatch()) {
        // The line feed that follows the brace already ends the include line; adding another
        // would leave one blank line more behind every removal.
        const int at = int(block.capturedEnd());
        // Insertion and removal cancel out. "{", line feed, "a" becomes "{", line feed, include,
        // line feed, "a"; removing the include with its preceding line feed restores the first
        // text.
        const bool lineFollows = at < included.size() && included.at(at) == u'\n';
        included.insert(at, QLatin1Char('\n') + kIncludeLine +
                                (lineFollows ? QString() : QStringLiteral("\n")));
    } else
        included += QStringLiteral("\nfunctions\n{\n") + kIncludeLine + QStringLiteral("\n}\n");
    // Without the include the function file has no use, so it is removed again; refuse then tries
    // to put the cleaned controlDict in place.
    if (!writeText(controlDict, included)) {
        QFile::remove(functionsFile);
        return refuse(QStringLiteral("Cannot activate the heat-balance function objects."));
    }
    // Set last, after both files are written, since collectLine ignores all lines until then.
    monitor.active = true;
    return true;
}

// Returns true for the one line that completes a time, and saves that sample to the case folder.
// collectLine does the same without the file.
bool HeatBalanceMonitor::parseLine(const QString& line, HeatBalanceSample& sample)
{
    if (!collectLine(line, sample))
        return false;
    writeHeatBalanceFile(*this, sample);
    return true;
}

// The sample is left as it was unless the result is true.
bool HeatBalanceMonitor::collectLine(const QString& line, HeatBalanceSample& sample)
{
    if (!active)
        return false;
    // The test for the start of the line keeps "ExecutionTime =" out.
    if (line.startsWith(QLatin1String("Time ="))) {
        bool ok = false;
        const double value = parseFinite(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(), &ok);
        // A repeated line with the same time keeps what was gathered; a new time discards the
        // values of an incomplete one.
        if (ok && (std::isnan(time) || value != time)) {
            time = value;
            conduction.clear();
            advection.clear();
            values.clear();
            currentObject.clear();
            sampleDone = false;
            // NaN stands for a storage value still awaited. A steady case stores nothing, so its 0
            // does not hold up the sample.
            storage = transient ? std::nan("") : 0.0;
        }
        return false;
    }
    // One sample per time: once it is complete, later lines are ignored until the time changes.
    if (sampleDone || !std::isfinite(time))
        return false;
    if (conjugate)
        return collectConjugateLine(line, sample);
    static const QRegularExpression surface(
        QStringLiteral("(areaNormalIntegrate|weightedAreaIntegrate|weightedSum)\\(\\s*\"?([^)\"]+)"
                       "\"?\\s*\\)\\s+of\\s+"
                       "(vrixBalanceGradT|vrixBalanceAlphaEff|vrixBalanceTemperature)\\s*=\\s*"
                       "([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)\\s*$"));
    static const QRegularExpression stored(QStringLiteral(
        "volIntegrate\\([^)]*\\)\\s+of\\s+vrixBalanceDdtT\\s*=\\s*([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)"));
    // The values in W are kept as they come out, an overflow of the factor included: such a
    // term still completes the time, whose sample then says why it has no balance.
    QRegularExpressionMatch m = surface.match(line);
    if (m.hasMatch()) {
        const QString patch = m.captured(2).trimmed();
        bool ok = false;
        const double value = parseFinite(m.captured(4), &ok);
        // Values of patches outside the balance would upset the count that decides when a time is
        // complete.
        if (!balancePatches.contains(patch) || !ok)
            return false;
        // Operation and field must both fit the mode chosen in preparation. For the advection, a
        // weightedSum of -0.02 with rho Cp 1200 is -24 W, heat that flows in.
        if (m.captured(1) == conductionOperation && m.captured(3) == gradientField)
            conduction[patch] = value * conductionFactor;
        else if (m.captured(1) == QLatin1String("weightedSum") &&
                 m.captured(3) == QLatin1String("vrixBalanceTemperature"))
            advection[patch] = value * rhoCp;
    } else if (transient && (m = stored.match(line)).hasMatch()) {
        // An unusable number leaves the storage NaN, so the time stays incomplete rather than
        // being balanced without its storage.
        bool ok = false;
        const double value = parseFinite(m.captured(1), &ok);
        if (ok)
            storage = value * rhoCp;
    } else {
        return false;
    }

    // The values are keyed by patch, so a repeated line replaces one instead of counting twice.
    // Three patches need three conduction and three advection values, and a transient case its
    // storage too.
    if (conduction.size() != balancePatches.size() || advection.size() != balancePatches.size() ||
        std::isnan(storage))
        return false;
    QList<double> flows;
    for (double value : conduction)
        flows.append(value);
    for (double value : advection)
        flows.append(value);
    // Heat that stays in the fluid counts as heat out when positive; a fluid that cools down gives
    // a negative value, which counts as heat in.
    flows.append(storage);
    completeSample(flows, sample);
    return true;
}

bool HeatBalanceMonitor::collectConjugateLine(const QString& line, HeatBalanceSample& sample)
{
    static const QRegularExpression header(
        QStringLiteral("^surfaceFieldValue\\s+(\\S+)\\s+write\\s*:"));
    static const QRegularExpression value(QStringLiteral(
        "^\\w+\\([^)]*\\)\\s+of\\s+\\S+\\s*=\\s*([+-]?[0-9.]+(?:[eE][+-]?[0-9]+)?)\\s*$"));
    // A value line names the patch but not its region, and two regions may share a patch name. The
    // object's name, from the header line printed before, settles which term the value belongs to.
    QRegularExpressionMatch m = header.match(line);
    if (m.hasMatch()) {
        currentObject = m.captured(1);
        return false;
    }
    // Values that follow the header of some other function object are passed over.
    if (!terms.contains(currentObject) || !(m = value.match(line)).hasMatch())
        return false;
    bool ok = false;
    const double v = parseFinite(m.captured(1), &ok);
    if (!ok)
        return false;
    values[currentObject] = v;
    // Cleared so that a second number under the same header is not taken for this term.
    currentObject.clear();
    if (values.size() != terms.size())
        return false;
    // What each fluid carries out: the energy through its open patches less that of the mass
    // through them at the mean energy it comes in with. Mass that is not conserved yet then
    // carries no heat of its own.
    QMap<QString, double> energyIn, massIn, carried, massNet;
    for (auto it = terms.cbegin(); it != terms.cend(); ++it) {
        if (it->term == Term::Conduction || it->term == Term::Radiation)
            continue;
        // Everything after the first underscore: "vrixBalanceAdvection_air_left_1" gives
        // "air_left_1". Region names may therefore contain underscores, but the fixed prefixes may
        // not.
        const QString pair = it.key().section(QLatin1Char('_'), 1);
        const double mass = values.value(QStringLiteral("vrixBalanceMassFlow_") + pair);
        if (it->term == Term::Advection) {
            carried[it->region] += values.value(it.key());
            // Mass flow is positive outward, so a negative total marks a patch with net inflow;
            // its energy belongs to the mean the fluid comes in with.
            if (mass < 0)
                energyIn[it->region] += values.value(it.key());
        } else {
            massNet[it->region] += mass;
            if (mass < 0)
                massIn[it->region] += mass;
        }
    }
    // An outer wall's heat out: the diffusive flux against the outward normal, and the
    // radiation it absorbs (which it passes back to the fluid by conduction when adiabatic).
    QMap<std::pair<QString, QString>, double> throughPatch;
    double radiatedOut = 0;
    bool radiation = false;
    for (auto it = terms.cbegin(); it != terms.cend(); ++it) {
        // Keyed by region and patch together, because patch names can recur in different regions.
        const std::pair<QString, QString> at{it->region, it->patch};
        if (it->term == Term::Conduction)
            throughPatch[at] -= values.value(it.key());
        else if (it->term == Term::Radiation) {
            radiation = true;
            throughPatch[at] += it->toPatch * values.value(it.key());
            radiatedOut += it->toRadiated * values.value(it.key());
        }
    }
    QList<double> flows;
    // Every outer patch has one conduction term, so this adds each patch once, its radiation
    // included. Joining the two first matters: an adiabatic wall that absorbs 5 W and conducts 5 W
    // back gives -5 + 5 = 0, whereas separate entries would swell both heat in and heat out.
    for (auto it = terms.cbegin(); it != terms.cend(); ++it)
        if (it->term == Term::Conduction)
            flows.append(throughPatch.value({it->region, it->patch}));
    if (radiation)
        flows.append(radiatedOut);
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        // Say -2 kg/s enters with -200 W and 1.9 kg/s leaves with 209 W. The reference is 100
        // J/kg, the net energy 9 W and the net mass -0.1 kg/s, so the flow is 9 + 10 = 19 W: 1.9
        // kg/s warmed by 10 J/kg. Without inflow the reference is 0, which avoids dividing by
        // zero.
        const double inflow = massIn.value(it.key());
        const double reference = inflow < 0 ? energyIn.value(it.key()) / inflow : 0.0;
        flows.append(*it - reference * massNet.value(it.key()));
    }
    // Flows are positive outward, so the heat produced in the solids enters with a minus sign and
    // counts as heat in.
    flows.append(-sourcePower);
    completeSample(flows, sample);
    // Must follow completeSample, which resets the sample. A sample that carries a reason gets no
    // radiated heat.
    if (radiation && sample.reason.isEmpty())
        sample.radiated = radiatedOut;
    return true;
}

// Expects flows in W, positive out of the balance. Flows of 60, 35 and -100 give heat out 95, heat
// in 100 and an imbalance of 0.05.
void HeatBalanceMonitor::completeSample(const QList<double>& flows, HeatBalanceSample& sample)
{
    sample = HeatBalanceSample();
    sample.time = time;
    bool finite = true;
    for (double value : flows) {
        finite = finite && std::isfinite(value);
        if (value >= 0.0)
            sample.heatOut += value;
        else
            sample.heatIn += -value;
    }
    // The sums are tested as well, since finite flows can still overflow when added.
    if (!finite || !std::isfinite(sample.heatIn) || !std::isfinite(sample.heatOut)) {
        // Heat flows beyond the range of numbers: no powers to show and no balance to judge.
        sample.heatIn = sample.heatOut = 0.0;
        sample.reason = QStringLiteral(
            "The heat flows of this time are too large to add up; no heat imbalance is available.");
    } else {
        sample.storage = conjugate ? 0.0 : storage;
        // Heat in is the measure unless it is practically zero; then heat out takes its place, so
        // a case that merely loses heat gets -1. When both are that small the sample carries a
        // reason instead of a ratio.
        const double normaliser = sample.heatIn > 1e-12 ? sample.heatIn : sample.heatOut;
        if (normaliser > 1e-12)
            sample.imbalance = (sample.heatIn - sample.heatOut) / normaliser;
        else
            sample.reason = QStringLiteral(
                "No non-zero thermal throughput is available to normalize the heat imbalance.");
    }
    // Also set when the sample has a reason, so that the time is not evaluated again.
    sampleDone = true;
}

void writeHeatBalanceFile(const HeatBalanceMonitor& monitor, const HeatBalanceSample& sample)
{
    // JSON has no NaN or infinity: such a number is written as null. A missing imbalance is
    // one; the reader takes a null time or power for no sample.
    const auto number = [](double value) {
        return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
    };
    // The file holds the latest sample alone; each call replaces the one before.
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("time"), number(sample.time));
    o.insert(QStringLiteral("heatIn"), number(sample.heatIn));
    o.insert(QStringLiteral("heatOut"), number(sample.heatOut));
    o.insert(QStringLiteral("storage"), number(sample.storage));
    o.insert(QStringLiteral("imbalance"), number(sample.imbalance));
    o.insert(QStringLiteral("reason"), sample.reason);
    // Unlike the numbers above, this one is left out when it is not finite, so a case without
    // radiation has no such key rather than a null.
    if (std::isfinite(sample.radiated))
        o.insert(QStringLiteral("radiated"), sample.radiated);
    vrix::platform::writeFileAtomically(monitor.caseFolder + QStringLiteral("/heatBalance.json"),
                                        QJsonDocument(o).toJson(QJsonDocument::Compact));
}
