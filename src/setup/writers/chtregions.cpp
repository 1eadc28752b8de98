/*
 * Writes the region side of a conjugate heat-transfer case: constant/regionProperties and a folder
 * per region under system and constant. The three Setup methods return at once unless chtActive
 * holds. The system and constant writers build the folders of the primary fluid and the primary
 * solid first, then clone them for the other regions with copyFolderFiles, so a change to a
 * primary file reaches its clones too. The fluid's numerics come from the top-level system files
 * and gravity from constant/g, which therefore have to be written beforehand. The text helpers at
 * the top return strings and touch no file.
 */
#include "setup/writers/chtregions.h"

#include "base/logger.h"
#include "setup/model/meshreaders.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/thermophysical.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

using vrix::casefile::number;

// The mesh is read last because && stops at the first false test, so a case of another type or
// without heat transfer costs no file access. A single zone is not enough: the fluid and the solid
// need one each.
bool chtActive(const Setup& s)
{
    return s.simulation_type == 2 && s.heat_transfer &&
           readCellZoneNames(s.projectPath).size() >= 2;
}

namespace {

// Replaces the target with the source; nothing happens when the source is missing.
void replaceCopy(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source))
        return;
    // QFile::copy refuses to overwrite, so without this removal an outdated target would stay in
    // place.
    QFile::remove(target);
    QFile::copy(source, target);
}

// Tells the clones from the primary region. Case is ignored, so "Fluid" and "fluid" are one
// region. The test also keeps a primary folder from being copied onto itself, where
// copyFolderFiles would delete each file just before trying to read it.
bool otherRegion(const QString& region, const QString& primary)
{
    return region.compare(primary, Qt::CaseInsensitive) != 0;
}

// Zero and negative inputs, the usual state of a field nobody filled in, give the fallback. Later
// divisions rely on the result being above zero, so the fallback has to be positive as well.
double positiveOr(double value, double fallback)
{
    return value > 0 ? value : fallback;  // NaN fails the test too
}

// Pads the keyword to width - 1 and adds one blank, so the value starts at column width: "rho"
// with width 12 gets 8 padding blanks and the separator. A longer keyword is not cut and still
// keeps one blank before its value.
QString line(const QString& keyword, int width, const QString& value)
{
    return keyword.leftJustified(width - 1) + QLatin1Char(' ') + value + QStringLiteral(";\n");
}

// "    keyword         value;" at indentation 4, padded to 16.
QString entry4(const QString& keyword, const QString& value)
{
    return QStringLiteral("    ") + line(keyword, 16, value);
}

// "        keyword     value;" inside a mixture sub-dictionary, padded to 12.
QString entry8(const QString& keyword, const QString& value)
{
    return QStringLiteral("        ") + line(keyword, 12, value);
}

// The body goes in as it is, so it has to be indented already and end with a line break, as the
// entry8 lines do. Otherwise the closing brace would land on the last entry's line.
QString subDictionary(const QString& name, const QString& body)
{
    return QStringLiteral("    ") + name + QStringLiteral("\n    {\n") + body +
           QStringLiteral("    }\n");
}

// Only the four arguments differ between fluid and solid. The energy variable is fixed to sensible
// enthalpy, which is why the solid's solver settings and its heat source are keyed on h; another
// energy form would need those names changed too.
QString thermoType(const QString& type, const QString& transport, const QString& thermo,
                   const QString& equationOfState)
{
    return QStringLiteral("thermoType\n{\n") + entry4(QStringLiteral("type"), type) +
           entry4(QStringLiteral("mixture"), QStringLiteral("pureMixture")) +
           entry4(QStringLiteral("transport"), transport) +
           entry4(QStringLiteral("thermo"), thermo) +
           entry4(QStringLiteral("equationOfState"), equationOfState) +
           entry4(QStringLiteral("specie"), QStringLiteral("specie")) +
           entry4(QStringLiteral("energy"), QStringLiteral("sensibleEnthalpy")) +
           QStringLiteral("}\n\n");
}

QString solidFvSchemes(bool steady)
{
    // Block names and values are paired by index, so both value lists need six items in this
    // order. Index 2, for example, is divSchemes, which becomes "Gauss linear" when steady and
    // "none" when transient.
    const QStringList blocks = {
        QStringLiteral("ddtSchemes"),           QStringLiteral("gradSchemes"),
        QStringLiteral("divSchemes"),           QStringLiteral("laplacianSchemes"),
        QStringLiteral("interpolationSchemes"), QStringLiteral("snGradSchemes")};
    const QStringList values =
        steady ? QStringList{QStringLiteral("steadyState"),
                             QStringLiteral("Gauss linear"),
                             QStringLiteral("Gauss linear"),
                             QStringLiteral("Gauss linear limited 0.33"),
                             QStringLiteral("linear"),
                             QStringLiteral("limited 0.33")}
               : QStringList{QStringLiteral("Euler"),  QStringLiteral("Gauss linear"),
                             QStringLiteral("none"),   QStringLiteral("Gauss linear corrected"),
                             QStringLiteral("linear"), QStringLiteral("corrected")};
    QString text;
    for (int i = 0; i < blocks.size(); ++i) {
        text += blocks[i] + QStringLiteral("\n{\n    default     ") + values[i] +
                QStringLiteral(";\n}\n");
        // A blank line separates the blocks but does not follow the last one.
        if (i + 1 < blocks.size())
            text += QLatin1Char('\n');
    }
    return text;
}

// PCG with the DIC preconditioner needs a symmetric matrix, which pure conduction gives; a
// convective term in the solid would call for another solver. The iteration limit is passed as
// text because G uses a fixed "50" while h and T use the number from the setup.
QString solidSolverBlock(const QString& name, const QString& maxIter)
{
    return QStringLiteral("    ") + name +
           QStringLiteral("\n    {\n        solver          PCG;\n        preconditioner  DIC;\n"
                          "        tolerance       1e-8;\n        relTol          0;\n"
                          "        maxIter         ") +
           maxIter + QStringLiteral(";\n    }\n");
}

QString residualEntry(const QString& name)
{
    return QStringLiteral("        ") + name +
           QStringLiteral("\n        {\n            tolerance       1e-6;\n"
                          "            relTol          0;\n        }\n");
}

// Builds solvers, the algorithm block and relaxation as one text. OpenFOAM looks up the name with
// "Final" appended in the last outer corrector of a transient run, so h, T and G come in pairs.
// With viewFactor, G has to appear in three places: solvers, residual control and relaxation.
QString solidFvSolution(bool steady, bool viewFactor, int maxIter)
{
    const QString n = QString::number(maxIter);
    QString text = QStringLiteral("solvers\n{\n") + solidSolverBlock(QStringLiteral("h"), n) +
                   QLatin1Char('\n') + solidSolverBlock(QStringLiteral("hFinal"), n) +
                   QLatin1Char('\n') + solidSolverBlock(QStringLiteral("T"), n) +
                   QLatin1Char('\n') + solidSolverBlock(QStringLiteral("TFinal"), n);
    if (viewFactor)
        text += QLatin1Char('\n') + solidSolverBlock(QStringLiteral("G"), QStringLiteral("50")) +
                QLatin1Char('\n') +
                solidSolverBlock(QStringLiteral("GFinal"), QStringLiteral("50"));
    text += QStringLiteral("}\n\n");
    text += steady ? QStringLiteral("SIMPLE\n{\n") : QStringLiteral("PIMPLE\n{\n");
    if (!steady)
        text +=
            QStringLiteral("    nOuterCorrectors         1;\n    nCorrectors              1;\n");
    text += QStringLiteral("    nNonOrthogonalCorrectors 1;\n");
    // The steady and the transient branch use different keywords for the same list of tolerances,
    // so the name has to change together with the SIMPLE or PIMPLE block around it.
    text += steady ? QStringLiteral("    vrixResidualControl\n")
                   : QStringLiteral("    residualControl\n");
    text += QStringLiteral("    {\n") + residualEntry(QStringLiteral("h")) +
            residualEntry(QStringLiteral("T"));
    if (viewFactor)
        text += residualEntry(QStringLiteral("G"));
    text += QStringLiteral("    }\n}\n\n");
    text += QStringLiteral("relaxationFactors\n{\n    equations\n    {\n"
                           "        h          0.9;\n        T          0.9;\n");
    if (viewFactor)
        text += QStringLiteral("        G          0.9;\n");
    return text + QStringLiteral("    }\n}\n");
}

}  // namespace

void copyFolderFiles(const QString& source, const QString& target)
{
    const QDir from(source);
    if (!from.exists())
        return;
    // The target folder is created even when the source holds no files.
    QDir().mkpath(target);
    // Subfolders are left out, so a region's own mesh folder below constant/<region> is not
    // overwritten by the primary region's. Files that exist only in the target stay, and callers
    // that need one gone have to remove it themselves.
    for (const QString& name : from.entryList(QDir::Files, QDir::Name)) {
        QFile::remove(target + QLatin1Char('/') + name);
        QFile::copy(from.filePath(name), target + QLatin1Char('/') + name);
    }
}

// Lists the region names by role, separated by blanks: fluids a and b with solid c give "fluid (a
// b)" and "solid (c)".
void Setup::writeRegionProperties()
{
    if (!chtActive(*this))
        return;
    const QString folder = casePath + QStringLiteral("/constant");
    const QStringList fluids = fluidRegions();
    const QStringList solids = solidRegions();
    QString text;
    // Without both roles the file stays, empty, for the check of the Solution stage to refuse.
    if (!fluids.isEmpty() && !solids.isEmpty())
        text = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                                      QStringLiteral("regionProperties")) +
               QStringLiteral("regions\n(\n    fluid (") + fluids.join(QLatin1Char(' ')) +
               QStringLiteral(")\n    solid (") + solids.join(QLatin1Char(' ')) +
               QStringLiteral(")\n);\n");
    // The success message is left empty together with the text, so an incomplete case does not get
    // the line that reports a written file.
    vrix::casefile::write(folder, QStringLiteral("regionProperties"), text,
                          QStringLiteral("SET_CHT"),
                          QStringLiteral("Failed to write constant/regionProperties."),
                          text.isEmpty() ? QString()
                                         : QStringLiteral("regionProperties written: ") + folder +
                                               QStringLiteral("/regionProperties"));
}

void writeChtSolidFvOptions(const Setup& setup, const QString& region)
{
    const QString folder = setup.casePath + QStringLiteral("/system/") + region;
    // The folder is made before the source is looked at, so it exists afterwards even if no
    // fvOptions is needed.
    QDir().mkpath(folder);
    const double q = setup.solidMaterial.heatSource;
    // Written as a negated >= so that NaN also counts as no source. The absolute value lets a
    // negative source, a heat sink, through. The file is removed rather than skipped because one
    // from an earlier setup would keep heating the solid.
    if (!(std::abs(q) >= 1e-12)) {
        QFile::remove(folder + QStringLiteral("/fvOptions"));
        return;
    }
    // The heat source is entered per unit volume (W/m3): "specific" spreads it over each cell's
    // volume, "absolute" would put the whole value into every cell.
    const QString text =
        vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system/") + region,
                               QStringLiteral("fvOptions")) +
        QStringLiteral("solidHeatSource\n{\n    type            scalarSemiImplicitSource;\n"
                       "    active          yes;\n    selectionMode   all;\n"
                       "    volumeMode      specific;\n    injectionRateSuSp\n    {\n"
                       "        h           (") +
        number(q) + QStringLiteral(" 0);\n    }\n}\n");
    // The pair in the text is the explicit and the implicit part of the source. A value of 5000
    // gives "h (5000 0)", a constant 5000 W/m3 that does not depend on h.
    vrix::casefile::write(
        folder, QStringLiteral("fvOptions"), text, QStringLiteral("SET_CHT_FVOPTIONS"),
        QStringLiteral("Failed to write solid-region fvOptions."),
        QStringLiteral("CHT solid fvOptions written: ") + folder + QStringLiteral("/fvOptions"));
}

// Fills the primary fluid and solid folders, then clones them. The order matters: the clones are
// taken from the finished primary folders, so a primary file written after the loops at the end
// would be missing from the other regions.
void Setup::writeChtSystemFiles()
{
    if (!chtActive(*this))
        return;
    const QString system = casePath + QStringLiteral("/system");
    const QString F = fluidRegionName();
    const QString S = solidRegionName();
    QDir().mkpath(system + QLatin1Char('/') + F);
    QDir().mkpath(system + QLatin1Char('/') + S);
    // The fluid takes over the numerics of the top-level files, while the solid shares just
    // decomposeParDict with it, since it solves conduction alone and gets its own schemes and
    // solvers below.
    for (const auto& [name, region] :
         {std::pair{QStringLiteral("fvSchemes"), F}, std::pair{QStringLiteral("fvSolution"), F},
          std::pair{QStringLiteral("decomposeParDict"), F},
          std::pair{QStringLiteral("decomposeParDict"), S}})
        replaceCopy(system + QLatin1Char('/') + name,
                    system + QLatin1Char('/') + region + QLatin1Char('/') + name);
    const QString solidFolder = system + QLatin1Char('/') + S;
    const QString location = QStringLiteral("system/") + S;
    vrix::casefile::write(solidFolder, QStringLiteral("fvSchemes"),
                          vrix::casefile::header(QStringLiteral("dictionary"), location,
                                                 QStringLiteral("fvSchemes")) +
                              solidFvSchemes(steady),
                          QString(), QString(), QString());
    // The iteration limit set for the pressure solver also caps the solid's h and T solvers. The G
    // entries are written for radiation model 1 alone.
    vrix::casefile::write(solidFolder, QStringLiteral("fvSolution"),
                          vrix::casefile::header(QStringLiteral("dictionary"), location,
                                                 QStringLiteral("fvSolution")) +
                              solidFvSolution(steady, radiation_model == 1, pressureMaxIter),
                          QString(), QString(), QString());
    writeChtSolidFvOptions(*this, S);
    for (const QString& region : fluidRegions())
        if (otherRegion(region, F))
            copyFolderFiles(system + QLatin1Char('/') + F, system + QLatin1Char('/') + region);
    for (const QString& region : solidRegions()) {
        if (!otherRegion(region, S))
            continue;
        copyFolderFiles(solidFolder, system + QLatin1Char('/') + region);
        // The clone brought along an fvOptions whose header names the primary solid's folder;
        // writing it again puts in this region's name. If the heat source is gone, the call also
        // deletes a file left here earlier, which copying would not do.
        writeChtSolidFvOptions(*this, region);
    }
    Logger::instance().log(0, QString(), QStringLiteral("CHT system region folders written."));
}

// Writes gravity, material and turbulence files for the primary regions, clears the top-level
// versions, then clones the primary folders. All fluid regions therefore share fluidMaterial and
// all solid regions share solidMaterial.
void Setup::writeChtConstantFiles()
{
    if (!chtActive(*this))
        return;
    const QString constant = casePath + QStringLiteral("/constant");
    const QString F = fluidRegionName();
    const QString S = solidRegionName();
    const QString fluidFolder = constant + QLatin1Char('/') + F;
    const QString solidFolder = constant + QLatin1Char('/') + S;
    QDir().mkpath(fluidFolder);
    QDir().mkpath(solidFolder);
    // Without buoyancy an existing g is deleted from both folders, so that gravity from an earlier
    // setup does not stay active.
    for (const QString& folder : {fluidFolder, solidFolder}) {
        if (environment.buoyancy)
            replaceCopy(constant + QStringLiteral("/g"), folder + QStringLiteral("/g"));
        else
            QFile::remove(folder + QStringLiteral("/g"));
    }

    const setupMaterial& m = fluidMaterial;
    const QString specie = subDictionary(
        QStringLiteral("specie"),
        entry8(QStringLiteral("nMoles"), QStringLiteral("1")) +
            entry8(QStringLiteral("molWeight"), number(positiveOr(m.molecularWeight, 28.966))));
    QString fluid =
        vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant/") + F,
                               QStringLiteral("thermophysicalProperties"));
    // Constant density when flow_type is set, with fallbacks for missing material values;
    // otherwise a perfect gas with the transport and thermo models chosen in the material. The
    // perfect gas has no equationOfState block because it takes no coefficients.
    if (flow_type) {
        const double rho = positiveOr(m.density, 1.225);
        const double cp = positiveOr(m.specificHeat, 1006.43);
        // The material holds the kinematic viscosity, so it is multiplied by the density to get
        // mu. With the fallbacks, mu = 1.5e-5 * 1.225 = 1.8375e-5 and Pr = 1006.43 * 1.8375e-5 /
        // 0.0242, about 0.764. The positive fallback for kappa keeps this division from hitting
        // zero.
        const double mu = positiveOr(m.viscosity, 1.5e-5) * rho;
        const double kappa = positiveOr(m.thermalConductivity, 0.0242);
        fluid += thermoType(QStringLiteral("heRhoThermo"), QStringLiteral("const"),
                            QStringLiteral("hConst"), QStringLiteral("rhoConst")) +
                 QStringLiteral("mixture\n{\n") + specie +
                 subDictionary(QStringLiteral("equationOfState"),
                               entry8(QStringLiteral("rho"), number(rho))) +
                 subDictionary(
                     QStringLiteral("thermodynamics"),
                     entry8(QStringLiteral("Cp"), number(cp)) +
                         entry8(QStringLiteral("Hf"), number(m.formationEnthalpy.value_or(0.0)))) +
                 subDictionary(QStringLiteral("transport"),
                               entry8(QStringLiteral("mu"), number(mu)) +
                                   entry8(QStringLiteral("Pr"), number(cp * mu / kappa))) +
                 QStringLiteral("}\n");
    } else {
        fluid +=
            thermoType(QStringLiteral("heRhoThermo"), m.transportModel, m.thermoModel,
                       QStringLiteral("perfectGas")) +
            QStringLiteral("mixture\n{\n") + specie +
            subDictionary(QStringLiteral("thermodynamics"), thermodynamicsEntryText(m, false)) +
            subDictionary(QStringLiteral("transport"), transportEntryText(m)) +
            QStringLiteral("}\n");
    }
    vrix::casefile::write(fluidFolder, QStringLiteral("thermophysicalProperties"), fluid, QString(),
                          QString(), QString());

    QString turbulence =
        vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant/") + F,
                               QStringLiteral("turbulenceProperties"));
    // writeRasModelText writes to a stream, so streamed collects its output as text that can
    // follow the header.
    if (flow_mode)
        turbulence +=
            vrix::casefile::streamed([this](QTextStream& out) { writeRasModelText(out); });
    else
        turbulence += QStringLiteral("simulationType  laminar;\n");
    vrix::casefile::write(fluidFolder, QStringLiteral("turbulenceProperties"), turbulence,
                          QString(), QString(), QString());

    // The solid has constant properties throughout. The fallback of 500 for Cp is repeated in
    // SolidRegion::cp, which turns temperatures into enthalpies for the h field; both have to
    // change together, or the starting h no longer fits the material.
    const setupMaterial& s = solidMaterial;
    const QString solid =
        vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant/") + S,
                               QStringLiteral("thermophysicalProperties")) +
        thermoType(QStringLiteral("heSolidThermo"), QStringLiteral("constIso"),
                   QStringLiteral("hConst"), QStringLiteral("rhoConst")) +
        QStringLiteral("mixture\n{\n") +
        subDictionary(
            QStringLiteral("specie"),
            entry8(QStringLiteral("nMoles"), QStringLiteral("1")) +
                entry8(QStringLiteral("molWeight"), number(positiveOr(s.molecularWeight, 1)))) +
        subDictionary(QStringLiteral("thermodynamics"),
                      entry8(QStringLiteral("Hf"), QStringLiteral("0")) +
                          entry8(QStringLiteral("Sf"), QStringLiteral("0")) +
                          entry8(QStringLiteral("Cp"), number(positiveOr(s.specificHeat, 500)))) +
        subDictionary(
            QStringLiteral("transport"),
            entry8(QStringLiteral("kappa"), number(positiveOr(s.thermalConductivity, 45)))) +
        subDictionary(QStringLiteral("equationOfState"),
                      entry8(QStringLiteral("rho"), number(positiveOr(s.density, 7850)))) +
        QStringLiteral("}\n");
    vrix::casefile::write(solidFolder, QStringLiteral("thermophysicalProperties"), solid, QString(),
                          QString(), QString());

    // The region folders now carry these dictionaries, so the top-level ones go. The clones below
    // are unaffected because they are taken from the primary region folders. constant/g is kept,
    // as the next run copies it again.
    for (const char* name :
         {"transportProperties", "thermophysicalProperties", "turbulenceProperties"})
        QFile::remove(constant + QLatin1Char('/') + QLatin1String(name));
    for (const QString& region : fluidRegions())
        if (otherRegion(region, F))
            copyFolderFiles(fluidFolder, constant + QLatin1Char('/') + region);
    for (const QString& region : solidRegions())
        if (otherRegion(region, S))
            copyFolderFiles(solidFolder, constant + QLatin1Char('/') + region);
    Logger::instance().log(0, QString(), QStringLiteral("CHT constant region folders written."));
}
