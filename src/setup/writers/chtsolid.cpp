/*
 * Writes the starting fields T, h and p of a solid region into 0/<region> and supplies the
 * coupled-wall entry and the constraint and resistance lookups behind them. Each writer builds a
 * SolidRegion, which reads the region's patch names and types, then runs passes that append patch
 * entries to its text and note the names in written. The passes go from specific patches to
 * general ones; remainingPass serves the patches not yet noted, so it has to come last before
 * write puts the text into the file. The starting enthalpy is cp times the starting temperature,
 * which keeps T and h consistent.
 */
#include "setup/writers/chtsolid.h"

#include "base/logger.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <algorithm>
#include <functional>

using vrix::casefile::EntryLines;
using vrix::casefile::number;

namespace {

// In kelvin. Serves as the starting temperature and as the fallback for wall and ambient
// temperatures that are not set. With the default cp of 500 it corresponds to h = 500 * 288.15 =
// 144075 J/kg.
constexpr double kSolidT0 = 288.15;

// These constants are initialised in the order they stand here, and kZeroGradient uses kType, so
// kType has to stay above it.
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const EntryLines kZeroGradient{{kType, QStringLiteral("zeroGradient")}};

// Names from the setup and from the mesh are compared trimmed and without regard to case, so "
// Wall_1" matches "wall_1".
bool containsName(const QStringList& names, const QString& name)
{
    const QString wanted = name.trimmed();
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

// What the three solid writers share: the region's names and the file being written.
struct SolidRegion {
    // Held by reference, so the Setup has to outlive this object.
    const Setup& setup;
    QString region;
    QString fluid;        // the primary fluid region
    QString pair;         // region + "_to_" + fluid
    QStringList coupled;  // the region's coupled patches, the pair patch when it has none
    // Patch names of the region's split mesh. When empty, hasBoundary() is false and the wall
    // passes fall back on the wall records and naming rules to decide what belongs to the solid.
    QStringList boundary;
    QMap<QString, QString> patchTypes;
    // Stays at 500 unless the solid material gives a positive value. It is the factor from
    // temperature to enthalpy and matches the fallback written to the solid's
    // thermophysicalProperties.
    double cp = 500.0;
    double kappa = 0.0;
    // The entries collected so far, which write() places inside boundaryField.
    QString text;
    // add and addRaw put names in here without looking them up; the check is left to the caller,
    // as in remainingPass.
    WrittenNames written;

    // Members are initialised in the order of their declaration. pair and coupled are built from
    // fluid, so fluid has to stay declared before them.
    SolidRegion(const Setup& s, const QString& r)
        : setup(s)
        , region(r)
        , fluid(s.fluidRegionName())
        , pair(regionPairPatchName(r, fluid))
        , coupled(coupledPatchesOf(s.casePath, r, fluid))
    {
        boundary = regionBoundaryPatchNames(s.casePath, r);
        patchTypes = readPatchTypes(regionBoundaryFile(s.casePath, r));
        if (s.solidMaterial.specificHeat > 0)
            cp = s.solidMaterial.specificHeat;
        kappa = s.solidMaterial.thermalConductivity;
    }

    bool inBoundary(const QString& name) const { return containsName(boundary, name); }
    bool hasBoundary() const { return !boundary.isEmpty(); }

    // The entry, unless the split mesh gives the patch a constraint type, which the field must
    // repeat.
    void add(const QString& name, const EntryLines& lines)
    {
        // The type comes from the mesh, so a patch that is "empty" there is written as "empty"
        // whatever entry the caller passed; OpenFOAM rejects a field whose patch type contradicts
        // such a constraint.
        const QString constraint = constraintTypeOf(patchTypes, name);
        text += constraint.isEmpty() ? vrix::casefile::patchEntry(name, lines)
                                     : vrix::casefile::patchEntry(name, {{kType, constraint}});
        written.add(name);
    }
    // Like add, but for an entry that is already complete text, such as one from coupledWallEntry.
    // A constraint type still wins, and the prepared entry is then dropped.
    void addRaw(const QString& name, const QString& entry)
    {
        const QString constraint = constraintTypeOf(patchTypes, name);
        text +=
            constraint.isEmpty() ? entry : vrix::casefile::patchEntry(name, {{kType, constraint}});
        written.add(name);
    }

    // Helper patches of the meshing stage, inlets and outlets of the fluid that the split left
    // on this region: zeroGradient.
    void helperAndOpeningPasses()
    {
        // The presence test means that no helper entry is written while the boundary is unknown.
        for (const QString& helper : helperPatchNames())
            if (inBoundary(helper))
                add(helper, kZeroGradient);
        QStringList openings;
        for (const strInlet& inlet : setup.inlets)
            openings << inlet.geometryName.trimmed();
        for (const strOutlet& outlet : setup.outlets)
            openings << outlet.geometryName.trimmed();
        // An opening has to be on this region's boundary and also belong to the fluid; a patch of
        // the same name owned by the solid is left to the later passes.
        for (const QString& name : openings)
            if (!name.isEmpty() && inBoundary(name) &&
                patchBelongsToRegion(setup.casePath, name, fluid, QStringLiteral("fluid-")))
                add(name, kZeroGradient);
    }

    // Walls of T and h: the fluid's side gets zeroGradient, this region's side its thermal
    // entry.
    void wallPass(const std::function<EntryLines(const strWall&)>& thermalEntry)
    {
        for (const strWall& wall : setup.walls) {
            for (const QString& raw : wallPatchNames(wall)) {
                const QString p = raw.trimmed();
                // With a known boundary, patches missing from it are skipped, since the region has
                // no faces there. With an unknown one, each named patch goes on to the side tests.
                if (p.isEmpty() || (hasBoundary() && !inBoundary(p)))
                    continue;
                // Needs a known boundary and a wall that is not marked as owned by the solid.
                const bool fluidSide =
                    !wall.solidOwned && hasBoundary() && inBoundary(p) &&
                    patchBelongsToRegion(setup.casePath, p, fluid, QStringLiteral("fluid-"));
                // Decides from the strongest evidence down: ownership by the solid, then the
                // fluid's claim, then a wall-like name on the known boundary, and isSolidSideWall
                // when there is no boundary to consult.
                bool solidSide = false;
                if (wall.solidOwned ||
                    patchBelongsToRegion(setup.casePath, p, region, QStringLiteral("solid-")))
                    solidSide = true;
                else if (fluidSide)
                    solidSide = false;
                else if (hasBoundary())
                    solidSide = isWallPatchName(p) && inBoundary(p);
                else
                    solidSide = isSolidSideWall(wall, p, region);
                // The fluid side is tested first, so a patch claimed by both regions gets
                // zeroGradient. A patch claimed by neither gets no entry here and is left to
                // remainingPass.
                if (fluidSide)
                    add(p, kZeroGradient);
                else if (solidSide)
                    add(p, thermalEntry(wall));
            }
        }
    }

    // Collects the patches over all interfaces without removing repeats, so a name can occur twice
    // if two interfaces share it.
    QStringList interfacePatches() const
    {
        QStringList names;
        for (const strInterface& interface : setup.interfaces)
            names += existingInterfacePatches(setup.projectPath, interface);
        return names;
    }

    // Has to follow the other passes: run earlier, it would claim walls and coupled patches with
    // zeroGradient before their real entries are made. With an unknown boundary it adds nothing.
    void remainingPass()
    {
        for (const QString& name : boundary)
            if (!written.contains(name))
                add(name, kZeroGradient);
    }

    // Call it once all passes are done, as it writes the text collected up to that moment. The
    // success message is a prefix that gets the folder and field name appended.
    void write(const QString& field, const QString& dimensions, const QString& internal,
               const QString& code, const QString& failure, const QString& success)
    {
        const QString folder = setup.casePath + QStringLiteral("/0/") + region;
        vrix::casefile::write(folder, field,
                              vrix::casefile::header(QStringLiteral("volScalarField"),
                                                     QStringLiteral("0/") + region, field) +
                                  QStringLiteral("dimensions      ") + dimensions +
                                  QStringLiteral(";\ninternalField   uniform ") + internal +
                                  QStringLiteral(";\nboundaryField\n{\n") + text +
                                  QStringLiteral("}\n"),
                              code, failure, success + folder + QLatin1Char('/') + field);
    }
};

// Zero, negative and NaN temperatures count as not set and give 288.15 K.
double wallTemperature(const strWall& wall)
{
    return wall.temperature > 0 ? wall.temperature : kSolidT0;
}

double ambientTemperature(const strWall& wall)
{
    return wall.ambientTemperature > 0 ? wall.ambientTemperature : kSolidT0;
}

// The solid side's entry of a wall for T (scale 1) or h (scale cp, value hs).
EntryLines solidWallEntry(const strWall& wall, double kappa, double scale)
{
    // The type is matched exactly, including case, and an unknown or empty one ends in
    // zeroGradient, an insulated wall. For a fixed wall of 350 K, T gets 350, and h with cp 500
    // gets 350 * 500 = 175000.
    const QString kind = wall.thermalType.trimmed();
    const QString value = QStringLiteral("uniform ") + number(kSolidT0 * scale);
    if (kind == QStringLiteral("fixedValue"))
        return {{kType, QStringLiteral("fixedValue")},
                {kValue, QStringLiteral("uniform ") + number(wallTemperature(wall) * scale)}};
    // Fourier's law turns the flux into a gradient: 1000 W/m2 with kappa 50 gives 20 K/m for T
    // and, with cp 500, 10000 for h. The lower bound on kappa prevents a division by zero when the
    // material has no conductivity. A positive flux heats the solid, as the gradient points
    // outwards.
    if (kind == QStringLiteral("heatFlux"))
        return {
            {kType, QStringLiteral("fixedGradient")},
            {QStringLiteral("gradient"),
             QStringLiteral("uniform ") + number(wall.heatFlux / std::max(kappa, 1e-12) * scale)},
            {kValue, value}};
    if (kind == QStringLiteral("convection"))
        return {
            {kType, QStringLiteral("externalWallHeatFluxTemperature")},
            {QStringLiteral("mode"), QStringLiteral("coefficient")},
            {QStringLiteral("Ta"), QStringLiteral("uniform ") + number(ambientTemperature(wall))},
            {QStringLiteral("h"),
             QStringLiteral("uniform ") + number(std::max(wall.heatTransferCoeff, 1e-12))},
            {QStringLiteral("kappaMethod"), QStringLiteral("solidThermo")},
            {kValue, value}};
    return kZeroGradient;
}

}  // namespace

// Names are stored trimmed and in lower case, and blank ones are ignored. contains has to
// normalise in the same way, or a patch spelled with other capitals would be taken for a new one.
void WrittenNames::add(const QString& name)
{
    const QString key = name.trimmed().toLower();
    if (!key.isEmpty())
        names_.insert(key);
}

bool WrittenNames::contains(const QString& name) const
{
    return names_.contains(name.trimmed().toLower());
}

// Reads the boundary file on each call. For many patches of one region, read the types once and
// use constraintTypeOf, as SolidRegion does.
QString regionConstraintType(const QString& caseDir, const QString& region, const QString& patch)
{
    return constraintTypeOf(readPatchTypes(regionBoundaryFile(caseDir, region)), patch);
}

// Returns an empty string for ordinary types such as "wall" and for patches the map does not hold.
// The patch name is trimmed, but its case has to match the key.
QString constraintTypeOf(const QMap<QString, QString>& patchTypes, const QString& patch)
{
    static const QStringList constraints = {
        QStringLiteral("symmetry"), QStringLiteral("symmetryPlane"), QStringLiteral("empty"),
        QStringLiteral("wedge"),    QStringLiteral("cyclic"),        QStringLiteral("cyclicAMI")};
    const QString type = patchTypes.value(patch.trimmed());
    return constraints.contains(type) ? type : QString();
}

// Returns the resistance of the first matching interface. The patch may be named by the interface
// itself or by its master or slave half. Fan interfaces count as perfect contact whatever thermal
// type they store, and a resistance that is zero, negative or NaN is passed over, so the caller
// then writes no contact layer.
std::optional<double> couplingResistance(const Setup& setup, const QString& patch)
{
    const QString name = patch.trimmed();
    for (const strInterface& interface : setup.interfaces) {
        const QString kind = isFanInterface(interface) ? QStringLiteral("Perfect contact")
                                                       : interface.thermalType.trimmed();
        if (kind.compare(QStringLiteral("Resistance"), Qt::CaseInsensitive) != 0 ||
            !(interface.thermalResistance > 0))
            continue;
        for (const QString& candidate :
             {interface.geometryName.trimmed(), interfaceMasterPatch(interface).trimmed(),
              interfaceSlavePatch(interface).trimmed()})
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                return interface.thermalResistance;
    }
    return std::nullopt;
}

// Without coupled patches on the mesh, the expected pair name stands in, for example
// "solid_to_fluid" for region solid and neighbour fluid.
QStringList coupledPatchesOf(const QString& caseDir, const QString& region,
                             const QString& neighbour)
{
    QStringList coupled = regionCoupledPatches(caseDir, region);
    if (coupled.isEmpty())
        coupled = {regionPairPatchName(region, neighbour)};
    return uniqueTrimmedNames(coupled);
}

QString coupledWallEntry(const QString& patch, bool fluidSide, std::optional<double> resistance,
                         const QString& value, bool radiation)
{
    const QString none = QStringLiteral("none");
    const QString qr = QStringLiteral("qr");
    EntryLines lines{{kType, QStringLiteral("compressible::turbulentTemperatureRadCoupledMixed")},
                     {QStringLiteral("Tnbr"), QStringLiteral("T")},
                     {QStringLiteral("kappaMethod"),
                      fluidSide ? QStringLiteral("fluidThermo") : QStringLiteral("solidThermo")},
                     {QStringLiteral("useImplicit"), QStringLiteral("true")},
                     {QStringLiteral("qrNbr"), radiation && !fluidSide ? qr : none},
                     {QStringLiteral("qr"), radiation && fluidSide ? qr : none}};
    // The contact is one layer of conductivity 1 as thick as the resistance.
    if (resistance)
        lines += {{QStringLiteral("thicknessLayers"),
                   QLatin1Char('(') + number(std::max(*resistance, 1e-12)) + QLatin1Char(')')},
                  {QStringLiteral("kappaLayers"), QStringLiteral("(1)")}};
    lines += {{kValue, value}};
    return vrix::casefile::patchEntry(patch, lines);
}

void writeChtSolidT(const Setup& setup, const QString& region)
{
    SolidRegion r(setup, region);
    r.helperAndOpeningPasses();
    // Scale 1 keeps the wall values in kelvin; the h writer runs the same pass with cp as the
    // scale.
    r.wallPass([&](const strWall& wall) { return solidWallEntry(wall, r.kappa, 1.0); });
    // A coupled patch that is also an interface half gets no entry of its own here.
    for (const QString& name : r.interfacePatches()) {
        if (name.trimmed().isEmpty())
            continue;
        if (!containsName(r.coupled, name) && !r.written.contains(name))
            r.add(name, kZeroGradient);
        r.written.add(name);
    }
    for (const QString& name : r.coupled)
        if (!name.isEmpty() && !r.written.contains(name))
            r.addRaw(name, coupledWallEntry(name, false, couplingResistance(setup, name),
                                            QStringLiteral("$internalField"),
                                            setup.radiationSolved()));
    r.remainingPass();
    r.write(QStringLiteral("T"), QStringLiteral("[0 0 0 1 0 0 0]"), number(kSolidT0),
            QStringLiteral("SET_CHT_T"), QStringLiteral("Failed to write solid-region T file."),
            QStringLiteral("CHT solid T file written: "));
}

void writeChtSolidH(const Setup& setup, const QString& region)
{
    SolidRegion r(setup, region);
    // The uniform starting enthalpy. It uses the same cp as the wall entries, so a wall held at
    // 288.15 K starts level with the interior.
    const double hs = r.cp * kSolidT0;
    r.helperAndOpeningPasses();
    r.wallPass([&](const strWall& wall) { return solidWallEntry(wall, r.kappa, r.cp); });
    for (const strInterface& interface : setup.interfaces) {
        for (const QString& name : existingInterfacePatches(setup.projectPath, interface))
            if (!name.trimmed().isEmpty())
                r.add(name, kZeroGradient);
        std::optional<double> resistance;
        if (!isFanInterface(interface) &&
            interface.thermalType.trimmed().compare(QStringLiteral("Resistance"),
                                                    Qt::CaseInsensitive) == 0 &&
            interface.thermalResistance > 0)
            resistance = interface.thermalResistance;
        r.addRaw(r.pair, coupledWallEntry(r.pair, false, resistance,
                                          QStringLiteral("uniform ") + number(hs),
                                          setup.radiationSolved()));
    }
    r.remainingPass();
    r.write(QStringLiteral("h"), QStringLiteral("[0 2 -2 0 0 0 0]"), number(hs),
            QStringLiteral("SET_CHT_H_SOLID"),
            QStringLiteral("Failed to write solid-region h file."),
            QStringLiteral("CHT solid h file written: "));
}

// Nothing flows in the solid, but OpenFOAM's thermo classes work with a pressure field, so one is
// written with zeroGradient on the patches and a uniform value inside.
void writeChtSolidP(const Setup& setup, const QString& region)
{
    SolidRegion r(setup, region);
    r.helperAndOpeningPasses();
    for (const strWall& wall : setup.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            const QString p = raw.trimmed();
            // The two flags exclude each other: the naming rule applies when the boundary is
            // unknown, the fluid test when it is known. Both sides lead to the same entry here, so
            // they decide just whether a patch is accepted in this pass.
            const bool solidSide = !r.hasBoundary() && isSolidSideWall(wall, p, region);
            const bool fluidSide =
                !solidSide && r.hasBoundary() && r.inBoundary(p) &&
                patchBelongsToRegion(setup.casePath, p, r.fluid, QStringLiteral("fluid-"));
            if (fluidSide || (!p.isEmpty() && (!r.hasBoundary() || r.inBoundary(p)) &&
                              (solidSide || patchBelongsToRegion(setup.casePath, p, region,
                                                                 QStringLiteral("solid-")))))
                r.add(p, kZeroGradient);
        }
    }
    for (const QString& name : r.interfacePatches())
        r.add(name, kZeroGradient);
    r.add(r.pair, kZeroGradient);
    r.remainingPass();
    // A reference pressure that is not positive is replaced by one standard atmosphere, 101325 Pa,
    // so the solid does not start from an absolute pressure of zero.
    const double p0 = setup.pRef > 0 ? setup.pRef : 101325.0;
    r.write(QStringLiteral("p"), QStringLiteral("[1 -1 -2 0 0 0 0]"), number(p0),
            QStringLiteral("SET_CHT_SOLID_P"),
            QStringLiteral("Failed to write solid-region p file."),
            QStringLiteral("CHT solid p file written: "));
}
