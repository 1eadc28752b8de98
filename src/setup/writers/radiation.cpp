/*
 * Writes and cleans up the radiation setup of a case: the model choice, the surface properties of
 * the patches, the view-factor agglomeration and the G and qr fields. Setup's methods decide
 * between a single-region and a region case and call the free functions for each dictionary or
 * field. Patch lists are built by a first-entry-wins rule, so the order of the loops decides what
 * a patch gets: specific records come first and the mesh's own patch names fill the gaps. Files
 * that the current settings do not use are deleted, because what lies in the case folder steers
 * the solver.
 */
#include "setup/writers/radiation.h"

#include "base/logger.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/chtsolid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

using vrix::casefile::number;

namespace {

// 4 sigma, W/(m2 K4): the black-body incident radiation at T is 4 sigma T^4.
constexpr double kFourSigma = 2.2681497676e-7;

const QString kRadiationProperties = QStringLiteral("radiationProperties");
const QString kBoundaryRadiationProperties = QStringLiteral("boundaryRadiationProperties");
const QString kViewFactorsDict = QStringLiteral("viewFactorsDict");

// Radiation needs the energy equation, so a model that is still selected counts as off while heat
// transfer is off. Of the model numbers, 1 is the view-factor model and 2 is P1.
bool radiationOn(const Setup& s)
{
    return s.heat_transfer && s.radiation_model != 0;
}

// Three things must hold: simulation type 2, heat transfer, and at least two cell zones in the
// project's mesh. A mesh with a single zone is handled as one region whatever the type says. The
// zones are read again on each call, so callers that need the answer more than once keep it.
bool isRegionCase(const Setup& s)
{
    return s.simulation_type == 2 && s.heat_transfer && readCellZoneNames(s.projectPath).size() > 1;
}

// Fluids come before solids, and a name in both lists appears once.
QStringList regionList(const Setup& s)
{
    return uniqueTrimmedNames(s.fluidRegions() + s.solidRegions());
}

QString regionPrefix(const Setup& s, const QString& region)
{
    return region == s.solidRegionName() ? QStringLiteral("solid-") : QStringLiteral("fluid-");
}

// The empty name stands for the whole case and is never a solid, which lets callers pass their
// region on without testing it first.
bool isSolidRegion(const Setup& s, const QString& region)
{
    return !region.isEmpty() && s.solidRegions().contains(region);
}

// The regions that take part in the radiation of a region case: the fluid ones. A solid is
// opaque, its faces to a fluid radiate as that fluid's walls, and its outer faces see nothing.
QStringList radiatingRegions(const Setup& s)
{
    QStringList regions;
    for (const QString& region : regionList(s))
        if (!isSolidRegion(s, region))
            regions << region;
    return regions;
}

// The solid a fluid region's coupled patch ("<fluid>_to_<solid>") faces.
QString facedSolid(const Setup& s, const QString& fluid, const QString& patch)
{
    const QString prefix = fluid + QStringLiteral("_to_");
    const QString solid = patch.startsWith(prefix, Qt::CaseInsensitive)
                              ? patch.mid(prefix.size())
                              : QString();
    return isSolidRegion(s, solid) ? solid : s.solidRegionName();
}

// The emissivity of a solid's faces to a fluid: the one of the walls that bound the solid
// elsewhere (the first wall record that lies on the solid's side: owned by a solid or, before the
// region split, named as a solid's wall is), the wall's default when it has none. Clamped to 0..1.
double solidFaceEmissivity(const Setup& s, const QString& solid)
{
    // Two grades of match are kept apart. A wall that is solid-owned or whose patch belongs to the
    // solid ends the search at once, while one that only fits by its name is remembered and counts
    // only if no later wall matches directly. An emissivity of 1.3 comes back as 1.
    const strWall* named = nullptr;
    for (const strWall& wall : s.walls) {
        for (const QString& name : wallPatchNames(wall)) {
            if (wall.solidOwned ||
                patchBelongsToRegion(s.casePath, name, solid, QStringLiteral("solid-")))
                return std::clamp(wall.emissivity, 0.0, 1.0);
            if (!named && isSolidSideWall(wall, name, solid))
                named = &wall;
        }
    }
    return std::clamp(named ? named->emissivity : strWall{}.emissivity, 0.0, 1.0);
}

// A fluid region's coupled patches, each with the emissivity of the solid face it is.
QList<QPair<QString, double>> radiatingCoupledPatches(const Setup& s, const QString& fluid)
{
    // An empty or solid region yields an empty list, so callers can loop over the result without a
    // test of their own, and a single-region case simply gets no coupled entries.
    QList<QPair<QString, double>> patches;
    if (fluid.isEmpty() || isSolidRegion(s, fluid))
        return patches;
    for (const QString& patch : coupledPatchesOf(s.casePath, fluid, s.solidRegionName()))
        patches.append({patch, solidFaceEmissivity(s, facedSolid(s, fluid, patch))});
    return patches;
}

// The names come from the project's mesh folder and not from the case, so they are the patches as
// meshed, before any region split adds coupled ones.
QStringList meshPatchNames(const Setup& s)
{
    return dictionaryBlockNames(s.projectPath + QStringLiteral("/Mesh/constant/polyMesh/boundary"));
}

// Replaces the target with a copy of the source (a copy never overwrites).
void copyOver(const QString& source, const QString& target)
{
    QFile::remove(target);
    QFile::copy(source, target);
}

// Each row holds the species, its invTemp flag and six polynomial coefficients from the constant
// term upward. With invTemp true the solver's variable is 1/T, so the factors of 1000 from a fit
// in 1000/T are part of the coefficients. At 1000 K the second CO2 term is -121.310e3 / 1000 =
// -121.31.
const char* const kGreyGasSpecies[][3] = {
    {"CO2", "true", "(18.741 -121.310e3 273.500e6 -194.050e9 56.310e12 -5.8169e15)"},
    {"H2O", "true", "(-0.23093 -1.12390e3 9.41530e6 -2.99880e9 0.51382e12 -1.86840e10)"},
    {"CH4", "false", "(6.6334 -0.0035686 1.6682e-8 2.5611e-10 -2.6558e-14 0)"},
};

QString modelBlock(const Setup& s)
{
    // Every model number except 2 takes the view-factor text. It has no absorption or scattering,
    // since this model exchanges heat between surfaces only, and constantEmissivity false makes it
    // allow for emissivities that change during the run.
    if (s.radiation_model != 2)
        return QStringLiteral(
            "radiationModel  viewFactor;\n\nsolverFreq      1;\n\n"
            "absorptionEmissionModel none;\n\nscatterModel    none;\n\nsootModel       none;\n\n"
            "viewFactorCoeffs\n{\n    nPhi        5;\n    nTheta      5;\n"
            "    tolerance   1e-3;\n    maxIter     100;\n    smoothing   false;\n"
            "    constantEmissivity false;\n}\n");
    QString text = QStringLiteral("radiationModel  P1;\nradiation       on;\nsolverFreq      1;\n");
    if (s.combustion_model == 1) {
        // Planck-mean absorption of the combustion products, polynomial fits in T (CH4) or
        // 1000/T (CO2, H2O).
        text +=
            QStringLiteral("// Grey-gas LTE approximation; Planck-mean fits of "
                           "https://www.sandia.gov/TNF/radiation.html\n"
                           "// Published CO2/H2O fit range: 300-2500 K. No soot or scattering.\n"
                           "absorptionEmissionModel greyMeanAbsorptionEmission;\n"
                           "greyMeanAbsorptionEmissionCoeffs\n{\n    lookUpTableFileName none;\n"
                           "    EhrrCoeff 0;\n");
        // Tcommon equals Tlow and both coefficient sets are the same, so one polynomial covers the
        // full range from 300 to 2500 K. A change to a fit must reach both sets, which it does
        // here because they come from one string.
        for (const auto& species : kGreyGasSpecies) {
            const QString coefficients = QLatin1String(species[2]);
            text += QStringLiteral("    ") + QLatin1String(species[0]) +
                    QStringLiteral("\n    {\n        Tlow 300;\n        Thigh 2500;\n"
                                   "        Tcommon 300;\n        invTemp ") +
                    QLatin1String(species[1]) + QStringLiteral(";\n        loTcoeffs ") +
                    coefficients + QStringLiteral(";\n        hiTcoeffs ") + coefficients +
                    QStringLiteral(";\n    }\n");
        }
        text += QStringLiteral("}\n");
    } else {
        // Without the combustion model the gas absorbs and emits with the two constants of the
        // fluid material, given per metre. E, the extra emission source, stays zero.
        text += QStringLiteral("absorptionEmissionModel constantAbsorptionEmission;\n"
                               "constantAbsorptionEmissionCoeffs\n{\n"
                               "    absorptivity [0 -1 0 0 0 0 0] ") +
                number(s.fluidMaterial.radiation_absorption, 16) +
                QStringLiteral(";\n    emissivity   [0 -1 0 0 0 0 0] ") +
                number(s.fluidMaterial.radiation_emission, 16) +
                QStringLiteral(";\n    E            [1 -1 -3 0 0 0 0] 0;\n}\n");
    }
    return text + QStringLiteral("scatterModel none;\nsootModel none;\nP1Coeffs {}\n");
}

// The entries of boundaryRadiationProperties: of the whole case (`region` empty) or of one fluid
// region, whose faces to the solids radiate too.
QString boundaryRadiationEntries(const Setup& s, bool regionCase, const QString& region = {})
{
    const bool p1 = s.radiation_model == 2;
    QSet<QString> written;
    QString text;
    // The first entry for a patch wins and later ones are dropped, so the loops below run from the
    // most specific source to the most general. Absorptivity is set equal to emissivity, as for a
    // grey surface: an opaque wall with 0.9 absorbs 0.9 and reflects 0.1. A transparent patch gets
    // zero for both.
    const auto entry = [&](const QString& rawName, bool opaque, double emissivity) {
        const QString name = rawName.trimmed();
        if (name.isEmpty() || written.contains(name))
            return;
        written.insert(name);
        const QString e = opaque ? number(emissivity) : QStringLiteral("0");
        text += name + QStringLiteral("\n{\n    type            ") +
                (opaque ? QStringLiteral("opaqueDiffusive") : QStringLiteral("transparent")) +
                QStringLiteral(";\n    wallAbsorptionEmissionModel\n    {\n"
                               "        type            constantAbsorption;\n"
                               "        emissivity      ") +
                e + QStringLiteral(";\n        absorptivity    ") + e +
                QStringLiteral(";\n    }\n}\n\n");
    };
    for (const strWall& wall : s.walls)
        for (const QString& name : wallPatchNames(wall))
            entry(name, true, std::clamp(wall.emissivity, 0.0, 1.0));
    // These must come before the loops over mesh and region patches. Those would otherwise enter
    // the coupled patches as transparent, and the solid faces would drop out of the fluid's
    // exchange.
    for (const auto& [patch, emissivity] : radiatingCoupledPatches(s, region))
        entry(patch, true, emissivity);
    // Under P1 an opening radiates as a black surface; the view-factor model sees through it.
    for (const strInlet& inlet : s.inlets)
        entry(inlet.geometryName, p1, 1.0);
    for (const strOutlet& outlet : s.outlets)
        entry(outlet.geometryName, p1, 1.0);
    for (const strSymmetry& symmetry : s.symmetries)
        entry(symmetry.geometryName, false, 0.0);
    for (const strInterface& interface : s.interfaces) {
        entry(interfaceMasterPatch(interface), false, 0.0);
        entry(interfaceSlavePatch(interface), false, 0.0);
    }
    // Catches the patches that no record names, so that each still has an entry. They are
    // transparent and take no part in the exchange.
    for (const QString& name : meshPatchNames(s))
        entry(name, false, 0.0);
    if (regionCase)
        for (const QString& region : regionList(s))
            for (const QString& name : regionBoundaryPatchNames(s.casePath, region))
                entry(name, false, 0.0);
    return text;
}

}  // namespace

// Returns true only when the file has been written. An empty wall list removes an earlier file and
// returns false, which callers use to skip the copy into the constant folder. Names are trimmed
// and made unique first, so the same wall may be passed twice.
bool writeViewFactorsFile(const QString& path, const QStringList& wallNames)
{
    const QStringList names = uniqueTrimmedNames(wallNames);
    if (names.isEmpty()) {
        QFile::remove(path);
        return false;
    }
    QString text = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system"),
                                          kViewFactorsDict) +
                   QStringLiteral("writeFacesAgglomeration true;\n"
                                  "writeViewFactorMatrix   false;\n"
                                  "dumpRays                false;\n\n"
                                  "GaussQuadTol            0.01;\n"
                                  "distTol                 8;\n"
                                  "alpha                   0.21;\n"
                                  "intTol                  1e-2;\n\n");
    // The agglomeration tools look the patches up at the top level of the dictionary.
    for (const QString& name : names)
        text += name + QStringLiteral("\n{\n    nFacesInCoarsestLevel 10;\n"
                                      "    featureAngle          10;\n}\n");
    const QFileInfo info(path);
    return vrix::casefile::write(info.absolutePath(), info.fileName(), text,
                                 QStringLiteral("SET_RAD"),
                                 QStringLiteral("Failed to write viewFactorsDict."), QString());
}

// Writes G or qr for one region, or for the whole case when the region is empty. The caller picks
// the wall type; the types of the other patches follow from the model and the field name. As in
// the boundary properties, the first entry for a patch wins.
bool writeRadiationFieldFile(const Setup& setup, const QString& name, const QString& wallType,
                             const QString& folder, const QString& region)
{
    const bool p1 = setup.radiation_model == 2;
    const bool marshak = p1 && name == QStringLiteral("G");
    // Under P1, G starts at the incident radiation of black surroundings at TRef. For 300 K this
    // is 300^4 * 2.2681497676e-7, about 1837 W/m2. TRef must be in kelvin, because it enters with
    // its fourth power. The other fields start at zero.
    const QString internal =
        marshak ? number(std::pow(setup.TRef, 4) * kFourSigma, 16) : QStringLiteral("0");
    const QString prefix = regionPrefix(setup, region);
    QSet<QString> written;
    QString entries;
    // A region's own patches (its coupled ones) pass without the test of belonging to it.
    const auto entry = [&](const QString& rawName, const QString& type,
                           const QString& extra = QString(), bool own = false) {
        const QString patch = rawName.trimmed();
        if (patch.isEmpty() || written.contains(patch) ||
            (!own && !region.isEmpty() &&
             !patchBelongsToRegion(setup.casePath, patch, region, prefix)))
            return;
        written.insert(patch);
        entries += QStringLiteral("    ") + patch +
                   QStringLiteral("\n    {\n        type            ") + type +
                   QStringLiteral(";\n") + extra +
                   QStringLiteral("        value           uniform 0;\n    }\n");
    };
    // Under P1 an opening radiates as a black surface at its radiation temperature, and its qr
    // is what leaves the case through it: kept as the model computes it, so that the saved
    // result holds it.
    const auto opening = [&](const QString& patch, double radiationTemperature) {
        // Only G takes the Marshak condition with a fixed temperature, so the opening radiates at
        // its record's value and not at the temperature of the gas passing through it. The
        // view-factor model needs nothing from an opening, hence zeroGradient.
        if (marshak)
            entry(patch, QStringLiteral("MarshakRadiationFixedTemperature"),
                  QStringLiteral("        Trad            uniform ") +
                      number(radiationTemperature, 16) + QStringLiteral(";\n"));
        else if (p1)
            entry(patch, QStringLiteral("calculated"));
        else
            entry(patch, QStringLiteral("zeroGradient"));
    };
    for (const strInlet& inlet : setup.inlets)
        opening(inlet.geometryName, inlet.radiation_temperature);
    for (const strOutlet& outlet : setup.outlets)
        opening(outlet.geometryName, outlet.radiation_temperature);
    const auto wall = [&](const QString& patch, double emissivity, bool own) {
        // A wall with zero emissivity exchanges no radiation. MarshakRadiation divides by a term
        // that is proportional to the emissivity, so such a wall gets the equivalent zero-flux
        // condition instead.
        if (marshak && emissivity == 0.0)
            entry(patch, QStringLiteral("zeroGradient"), QString(), own);
        else if (wallType == QStringLiteral("MarshakRadiation"))
            entry(patch, wallType, QStringLiteral("        T               T;\n"), own);
        else if (wallType == QStringLiteral("greyDiffusiveRadiationViewFactor"))
            entry(patch, wallType, QStringLiteral("        qro             uniform 0;\n"), own);
        else
            entry(patch, wallType, QString(), own);
    };
    for (const strWall& record : setup.walls)
        for (const QString& patch : wallPatchNames(record))
            wall(patch, record.emissivity, false);
    // Coupled patches are passed as the region's own, since they arise from the region split and
    // carry no wall record whose name could be tested.
    for (const auto& [patch, emissivity] : radiatingCoupledPatches(setup, region))
        wall(patch, emissivity, true);
    // A symmetry patch is a constraint type in the mesh, and its fields must carry the same type
    // or the solver refuses to read them.
    for (const strSymmetry& symmetry : setup.symmetries)
        entry(symmetry.geometryName, QStringLiteral("symmetry"));
    for (const strInterface& interface : setup.interfaces) {
        // Fans and porous baffles lie on cyclic pairs, which take no other type.
        const QString type = isFanOrPorousInterface(interface) ? QStringLiteral("cyclic")
                                                               : QStringLiteral("zeroGradient");
        entry(interfaceMasterPatch(interface), type);
        entry(interfaceSlavePatch(interface), type);
    }
    // What is left over comes from the region's boundary if there is one, otherwise from the
    // project mesh. OpenFOAM stops when a field lacks an entry for one of its patches, so this
    // loop must stay last and must not be dropped.
    const QStringList remaining =
        region.isEmpty() ? meshPatchNames(setup) : regionBoundaryPatchNames(setup.casePath, region);
    for (const QString& patch : remaining)
        entry(patch, QStringLiteral("zeroGradient"));

    const QString text =
        vrix::casefile::header(
            QStringLiteral("volScalarField"),
            region.isEmpty() ? QStringLiteral("0") : QStringLiteral("0/") + region, name) +
        QStringLiteral("dimensions      [1 0 -3 0 0 0 0];\ninternalField   uniform ") + internal +
        QStringLiteral(";\nboundaryField\n{\n") + entries + QStringLiteral("}\n");
    return vrix::casefile::write(
        folder, name, text, QStringLiteral("SET_RAD"),
        QStringLiteral("Failed to write radiation field ") + name + QLatin1Char('.'), QString());
}

// Brings the dictionaries in line with the current model. The case-level files are written first
// because each fluid region gets its radiationProperties as a copy of the one in constant; if
// either case-level write fails, the method stops before it touches the regions.
void Setup::writeRadiationProperties()
{
    const QString constant = casePath + QStringLiteral("/constant");
    const QString system = casePath + QStringLiteral("/system");
    QDir().mkpath(constant);
    const bool regionCase = isRegionCase(*this);
    // The list is empty outside a region case, so the loops over regions below do nothing there
    // and need no test.
    const QStringList regions = regionCase ? regionList(*this) : QStringList();
    const QString rp = constant + QLatin1Char('/') + kRadiationProperties;
    const QString brp = constant + QLatin1Char('/') + kBoundaryRadiationProperties;
    if (!radiationOn(*this)) {
        // The view-factor dictionary exists in both system and constant, so both places are
        // cleared, here and again for each region.
        for (const QString& path : {rp, brp, system + QLatin1Char('/') + kViewFactorsDict,
                                    constant + QLatin1Char('/') + kViewFactorsDict})
            QFile::remove(path);
        for (const QString& region : regions) {
            for (const QString& name :
                 {kRadiationProperties, kBoundaryRadiationProperties, kViewFactorsDict})
                QFile::remove(constant + QLatin1Char('/') + region + QLatin1Char('/') + name);
            QFile::remove(system + QLatin1Char('/') + region + QLatin1Char('/') + kViewFactorsDict);
        }
        return;
    }

    if (!vrix::casefile::write(
            constant, kRadiationProperties,
            vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                                   kRadiationProperties) +
                modelBlock(*this),
            QStringLiteral("SET_RAD"),
            QStringLiteral("Failed to write constant/radiationProperties."), QString()))
        return;
    // An empty name gives the text for the whole case, while a region's name adds that fluid's
    // coupled patches as opaque surfaces.
    const auto brpText = [&](const QString& region) {
        return vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                                      kBoundaryRadiationProperties) +
               boundaryRadiationEntries(*this, regionCase, region);
    };
    if (!vrix::casefile::write(
            constant, kBoundaryRadiationProperties, brpText(QString()), QStringLiteral("SET_RAD"),
            QStringLiteral("Failed to write constant/boundaryRadiationProperties."), QString()))
        return;
    for (const QString& region : regions) {
        const QString folder = constant + QLatin1Char('/') + region;
        QDir().mkpath(folder);
        // QFile::copy does not overwrite, so the old file has to go before the copy below or the
        // region would keep its earlier model. For a solid this removal is already the wanted
        // result.
        QFile::remove(folder + QLatin1Char('/') + kRadiationProperties);
        QFile::remove(folder + QLatin1Char('/') + kBoundaryRadiationProperties);
        // A solid solves no radiation of its own: without the files its model is none.
        if (isSolidRegion(*this, region)) {
            QFile::remove(folder + QLatin1Char('/') + kViewFactorsDict);
            QFile::remove(system + QLatin1Char('/') + region + QLatin1Char('/') + kViewFactorsDict);
            continue;
        }
        QFile::copy(rp, folder + QLatin1Char('/') + kRadiationProperties);
        // A fluid's faces to the solids are in its exchange: its own list of them.
        vrix::casefile::write(folder, kBoundaryRadiationProperties, brpText(region),
                              QStringLiteral("SET_RAD"),
                              QStringLiteral("Failed to write constant/") + region +
                                  QLatin1Char('/') + kBoundaryRadiationProperties +
                                  QLatin1Char('.'),
                              QString());
    }
    // This comes after the region loop, which has created the constant folders of the regions and
    // cleared the solids' dictionaries.
    if (radiation_model == 1) {
        writeViewFactorsDict();
    } else {
        // Results of an earlier view-factor setup would be read by nothing but mislead.
        for (const QString& name :
             {kViewFactorsDict, QStringLiteral("F"), QStringLiteral("mapDist"),
              QStringLiteral("finalAgglom"), QStringLiteral("globalFaceFaces")})
            QFile::remove(constant + QLatin1Char('/') + name);
        QFile::remove(system + QLatin1Char('/') + kViewFactorsDict);
    }
    Logger::instance().log(0, QString(), QStringLiteral("Radiation properties written."));
}

// Lists the surfaces to agglomerate, once for the whole case and, in a region case, once more for
// each fluid. Each list is written under system and then copied to constant, so the two stay
// identical.
void Setup::writeViewFactorsDict()
{
    const QString system = casePath + QStringLiteral("/system");
    const QString constant = casePath + QStringLiteral("/constant");
    QDir().mkpath(system);
    QStringList walls;
    for (const strWall& wall : this->walls)
        walls += wallPatchNames(wall);
    if (writeViewFactorsFile(system + QLatin1Char('/') + kViewFactorsDict, walls))
        copyOver(system + QLatin1Char('/') + kViewFactorsDict,
                 constant + QLatin1Char('/') + kViewFactorsDict);
    if (isRegionCase(*this)) {
        for (const QString& region : radiatingRegions(*this)) {
            const QString prefix = regionPrefix(*this, region);
            QStringList regionWalls;
            // Wall records belong to the whole case, so each region picks out its own patches by
            // the test of belonging. The coupled patches come straight from the region and skip
            // that test.
            for (const QString& name : walls)
                if (patchBelongsToRegion(casePath, name, region, prefix))
                    regionWalls << name;
            for (const auto& coupled : radiatingCoupledPatches(*this, region))
                regionWalls << coupled.first;
            const QString file =
                system + QLatin1Char('/') + region + QLatin1Char('/') + kViewFactorsDict;
            if (writeViewFactorsFile(file, regionWalls)) {
                QDir().mkpath(constant + QLatin1Char('/') + region);
                copyOver(file, constant + QLatin1Char('/') + region + QLatin1Char('/') +
                                   kViewFactorsDict);
            }
        }
    }
    Logger::instance().log(0, QString(), QStringLiteral("viewFactorsDict written."));
}

// Writes G and qr into 0 or 0/<region>. An empty name in a region case turns into one call per
// region, each of which then takes the single-folder path. The parameter is a copy because it is
// trimmed in place.
void Setup::writeRadiationField(QString region)
{
    region = region.trimmed();
    if (region.isEmpty() && isRegionCase(*this)) {
        for (const QString& name : regionList(*this))
            writeRadiationField(name);
        return;
    }
    const QString folder = casePath + QStringLiteral("/0") +
                           (region.isEmpty() ? QString() : QLatin1Char('/') + region);
    // Solids and cases without radiation must not keep fields from an earlier setup, so both are
    // removed. This comes before mkpath, so no folder is created just to hold nothing.
    if (!radiationOn(*this) || isSolidRegion(*this, region)) {
        QFile::remove(folder + QStringLiteral("/G"));
        QFile::remove(folder + QStringLiteral("/qr"));
        return;
    }
    QDir().mkpath(folder);
    const bool p1 = radiation_model == 2;
    // The models put the wall physics on different fields: P1 solves for G with Marshak walls and
    // derives qr, while the view-factor model solves for qr at the walls and leaves G as
    // calculated.
    const bool g = writeRadiationFieldFile(
        *this, QStringLiteral("G"),
        p1 ? QStringLiteral("MarshakRadiation") : QStringLiteral("calculated"), folder, region);
    const bool qr = writeRadiationFieldFile(*this, QStringLiteral("qr"),
                                            p1 ? QStringLiteral("calculated")
                                               : QStringLiteral("greyDiffusiveRadiationViewFactor"),
                                            folder, region);
    // Both results are stored before this test, so a failure of G does not keep qr from being
    // written. The success message appears only when both files are in place.
    if (g && qr)
        Logger::instance().log(
            0, QString(),
            region.isEmpty()
                ? QStringLiteral("Radiation fields G and qr written.")
                : QStringLiteral("Radiation fields G and qr written for region: ") + region);
}
