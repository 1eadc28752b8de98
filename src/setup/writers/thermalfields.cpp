#include "setup/writers/thermalfields.h"

#include "base/logger.h"
#include "setup/model/casetext.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <functional>

using vrix::casefile::EntryLines;
using vrix::casefile::number;

namespace {

// The universal gas constant in J/(kmol K) of the internal-energy field.
constexpr double kGasConstant = 8314.46261815324;

QString uniform(double value)
{
    return QStringLiteral("uniform ") + number(value);
}

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kInternal = QStringLiteral("$internalField");

// Writes the entries of one file and keeps the names it has written, so a patch named by two
// records gets one entry.
class EntryWriter {
public:
    EntryWriter(QTextStream& out, QString region) : out_(out), region_(std::move(region)) {}

    bool regionMode() const { return !region_.isEmpty(); }
    // Whether a patch of an inlet, outlet, wall or symmetry belongs to this file.
    bool accepts(const QString& name) const
    {
        return !name.isEmpty() &&
               (!regionMode() || patchNameMatchesRegion(name, region_, QStringLiteral("fluid-")));
    }
    bool written(const QString& name) const { return written_.contains(name); }
    void add(const QString& name, const EntryLines& lines)
    {
        out_ << vrix::casefile::patchEntry(name, lines);
        written_.insert(name);
    }
    // The entry unless the name is empty or has one already.
    void addOnce(const QString& name, const EntryLines& lines)
    {
        if (!name.isEmpty() && !written(name))
            add(name, lines);
    }

private:
    QTextStream& out_;
    QString region_;
    QSet<QString> written_;
};

double orFallback(double value, double fallback)
{
    return value > 0.0 ? value : fallback;
}

// A thin wall between two halves of one fluid region: its halves are walls, and a single
// region has nothing to conduct the heat across, so they take the given wall entry. Fans and
// porous baffles sit on cyclic pairs and stay cyclic.
void writeInterfaceEntries(const Setup& setup, EntryWriter& writer, const EntryLines& thinWall,
                           bool warnAdiabatic)
{
    for (const strInterface& interface : setup.interfaces) {
        const QString master = interfaceMasterPatch(interface).trimmed();
        const QString slave = interfaceSlavePatch(interface).trimmed();
        if (master.isEmpty() || slave.isEmpty())
            continue;
        const bool coupled = isFanOrPorousInterface(interface);
        if (!coupled && warnAdiabatic)
            Logger::instance().log(
                1, QString(),
                QStringLiteral("Thin wall %1 is treated as adiabatic: a single-region case "
                               "carries no heat through it.")
                    .arg(interface.geometryName.trimmed().isEmpty()
                             ? master
                             : interface.geometryName.trimmed()));
        const EntryLines lines = coupled ? EntryLines{{kType, QStringLiteral("cyclic")}} : thinWall;
        writer.add(master, lines);
        writer.add(slave, lines);
    }
}

EntryLines inletLines(const QString& inletType, double v)
{
    const QString type = inletType.trimmed();
    if (type.compare(QStringLiteral("Freestream"), Qt::CaseInsensitive) == 0)
        return {{kType, QStringLiteral("freestream")},
                {QStringLiteral("freestreamValue"), uniform(v)},
                {kValue, uniform(v)}};
    if (type.compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0)
        return {{kType, QStringLiteral("inletOutlet")},
                {QStringLiteral("inletValue"), uniform(v)},
                {kValue, kInternal}};
    return {{kType, QStringLiteral("fixedValue")}, {kValue, uniform(v)}};
}

// A wall whose temperature follows from the heat it passes to the fluid, W/m2, written as a
// gradient on the Boussinesq route. The energy equation there is kinematic and no thermophysical
// model gives a wall its conductivity: the heat divides by k + rho*cp*alphat, with alphat as the
// wall function leaves it at each iteration (laminar: k alone). An expression of exactly "0"
// counts as none in this OpenFOAM and makes the wall a fixed value of valueExpr; "0.0" keeps it a
// pure gradient. A heat that holds the radiative flux qr depends on the wall's own temperature,
// one iteration late: where the radiation's conductance (about 4 eps sigma T^3) comes near the wall
// cell's own (k over half a cell: coarse cells, a gas of low conductivity, P1 in an absorbing gas)
// the wall temperature would swing further at each iteration. It moves a tenth of the way to its
// new value each time instead (value fraction 0.9 towards the wall's last value), which keeps the
// iteration stable up to a radiative conductance some twenty times the cell's and leaves the
// converged wall as the gradient alone makes it.
EntryLines boussinesqGradientWall(const Setup& setup, const QString& heat, bool radiative, double T0)
{
    const double k = wallFluxConductivity(setup.fluidMaterial.thermalConductivity);
    const double rhoCp = setup.fluidMaterial.density * setup.fluidMaterial.specificHeat;
    const QString gradient =
        setup.flow_mode
            ? QStringLiteral("(%1)/(%2+%3*max(alphat,0))").arg(heat, number(k), number(rhoCp))
            : QStringLiteral("(%1)/%2").arg(heat, number(k));
    return {{kType, QStringLiteral("exprMixed")},
            {QStringLiteral("evalOnConstruct"), QStringLiteral("false")},
            {QStringLiteral("valueExpr"), radiative ? QStringLiteral("\"T\"") : QStringLiteral("\"0\"")},
            {QStringLiteral("gradientExpr"), QLatin1Char('"') + gradient + QLatin1Char('"')},
            {QStringLiteral("fractionExpr"),
             radiative ? QStringLiteral("\"0.9\"") : QStringLiteral("\"0.0\"")},
            {QStringLiteral("refValue"), QStringLiteral("uniform 0")},
            {QStringLiteral("refGradient"), QStringLiteral("uniform 0")},
            {QStringLiteral("valueFraction"), QStringLiteral("uniform 0")},
            {kValue, uniform(T0)}};
}

// The lines that make an externalWallHeatFluxTemperature wall take the radiative flux the
// radiation model leaves on it (positive into the wall), besides its own heat: a tenth of each new
// value at each iteration, for the reason given above.
void takeRadiativeFlux(EntryLines& lines)
{
    qsizetype at = 0;
    while (at < lines.size() && lines.at(at).first != kValue)
        ++at;
    lines.insert(at, {QStringLiteral("qrRelaxation"), number(0.1)});
    lines.insert(at, {QStringLiteral("qr"), QStringLiteral("qr")});
}

EntryLines wallTLines(const Setup& setup, const strWall& wall, double T0, bool regionMode)
{
    const QString kind = wall.thermalType.trimmed();
    // A single incompressible gas solves its energy equation on the Boussinesq route: no
    // thermophysical model gives a wall its conductivity there.
    const bool boussinesq = setup.flow_type && !setup.hasMultipleSpecies() && !regionMode;
    // Under radiation every wall but a fixed-temperature one passes the radiative flux that
    // reaches it on to the fluid: without it the radiation would leave the walls' temperatures
    // as they were.
    const bool radiation = setup.radiationSolved();
    if (kind == QStringLiteral("fixedValue"))
        return {{kType, QStringLiteral("fixedValue")},
                {kValue, uniform(orFallback(wall.temperature, T0))}};
    if (kind == QStringLiteral("heatFlux")) {
        // The flux becomes a gradient through the fluid's own conductivity.
        if (boussinesq && !setup.flow_mode && !radiation)
            return {{kType, QStringLiteral("fixedGradient")},
                    {QStringLiteral("gradient"),
                     uniform(wall.heatFlux /
                             wallFluxConductivity(setup.fluidMaterial.thermalConductivity))},
                    {kValue, uniform(T0)}};
        if (boussinesq)
            return boussinesqGradientWall(
                setup,
                radiation ? number(wall.heatFlux) + QStringLiteral("+qr") : number(wall.heatFlux),
                radiation, T0);
        EntryLines lines{{kType, QStringLiteral("externalWallHeatFluxTemperature")},
                         {QStringLiteral("mode"), QStringLiteral("flux")},
                         {QStringLiteral("q"), uniform(wall.heatFlux)},
                         {QStringLiteral("kappaMethod"), QStringLiteral("fluidThermo")},
                         {kValue, uniform(T0)}};
        if (radiation)
            takeRadiativeFlux(lines);
        return lines;
    }
    if (kind == QStringLiteral("convection")) {
        const double h = std::max(wall.heatTransferCoeff, 1e-12);
        EntryLines lines{{kType, QStringLiteral("externalWallHeatFluxTemperature")},
                         {QStringLiteral("mode"), QStringLiteral("coefficient")},
                         {QStringLiteral("Ta"), uniform(orFallback(wall.ambientTemperature, T0))}};
        if (boussinesq) {
            // The Boussinesq energy equation is kinematic: the one wall conductivity the
            // solver holds is its own diffusivity alphaEff = nu/Pr + alphat (m2/s), present
            // while it builds the T equation. The coefficient goes in per rho*cp, which
            // leaves the wall's balance h/(h + kappa*deltaCoeffs) as it is in W/(m2 K). (The
            // radiative flux, in W/m2, cannot be scaled alike: the setup check refuses such a
            // wall under radiation.)
            const double rhoCp = setup.fluidMaterial.density * setup.fluidMaterial.specificHeat;
            lines += {{QStringLiteral("h"), uniform(h / std::max(rhoCp, 1e-12))},
                      {QStringLiteral("kappaMethod"), QStringLiteral("lookup")},
                      {QStringLiteral("kappa"), QStringLiteral("alphaEff")}};
        } else {
            // A compressible gas or a region's fluid has a thermophysical model for it.
            lines += {{QStringLiteral("h"), uniform(h)},
                      {QStringLiteral("kappaMethod"), QStringLiteral("fluidThermo")}};
        }
        lines += {{kValue, uniform(T0)}};
        if (radiation && !boussinesq)
            takeRadiativeFlux(lines);
        return lines;
    }
    // An adiabatic wall.
    if (radiation && boussinesq)
        return boussinesqGradientWall(setup, QStringLiteral("qr"), true, T0);
    EntryLines lines;
    if (regionMode)
        lines = {{kType, QStringLiteral("externalWallHeatFluxTemperature")},
                 {QStringLiteral("kappaMethod"), QStringLiteral("fluidThermo")},
                 {QStringLiteral("mode"), QStringLiteral("flux")},
                 {QStringLiteral("Ta"), kInternal},
                 {QStringLiteral("q"), QStringLiteral("uniform 0")},
                 {kValue, kInternal},
                 {QStringLiteral("kappaName"), QStringLiteral("none")}};
    else if (radiation)
        lines = {{kType, QStringLiteral("externalWallHeatFluxTemperature")},
                 {QStringLiteral("mode"), QStringLiteral("flux")},
                 {QStringLiteral("q"), QStringLiteral("uniform 0")},
                 {QStringLiteral("kappaMethod"), QStringLiteral("fluidThermo")},
                 {kValue, uniform(T0)}};
    else
        return {{kType, QStringLiteral("zeroGradient")}};
    if (radiation)
        takeRadiativeFlux(lines);
    return lines;
}

// The passes both alphat files share; wall and fallback entries differ between them.
void writeAlphatBoundary(const Setup& setup, QTextStream& out, const QString& region,
                         const std::function<EntryLines(const strWall&)>& wallLines,
                         const EntryLines& fallback)
{
    EntryWriter writer(out, region.trimmed());
    const EntryLines calculated{{kType, QStringLiteral("calculated")},
                                {kValue, QStringLiteral("uniform 0")}};
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            if (writer.accepts(name.trimmed()))
                writer.add(name.trimmed(), wallLines(wall));
    for (const strInlet& inlet : setup.inlets)
        if (writer.accepts(inlet.geometryName.trimmed()))
            writer.add(inlet.geometryName.trimmed(), calculated);
    for (const strOutlet& outlet : setup.outlets)
        if (writer.accepts(outlet.geometryName.trimmed()))
            writer.add(outlet.geometryName.trimmed(), calculated);
    for (const strSymmetry& symmetry : setup.symmetries)
        if (writer.accepts(symmetry.geometryName.trimmed()))
            writer.add(symmetry.geometryName.trimmed(), {{kType, QStringLiteral("symmetry")}});
    if (!writer.regionMode()) {
        writeInterfaceEntries(setup, writer, fallback, false);
        return;
    }
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            writer.addOnce(name.trimmed(), fallback);
}

// The header, dimensions and internal field of a field file in "0", up to "boundaryField {".
QString fieldHead(const QString& object, const QString& dimensions, const QString& internal,
                  bool spaced = false)
{
    const QString gap = spaced ? QStringLiteral("\n") : QString();
    return vrix::casefile::header(QStringLiteral("volScalarField"), QStringLiteral("0"), object) +
           QStringLiteral("dimensions      ") + dimensions + QStringLiteral(";\n") + gap +
           QStringLiteral("internalField   ") + internal + QStringLiteral(";\n") + gap +
           QStringLiteral("boundaryField\n{\n");
}

}  // namespace

void writeTBoundary(const Setup& setup, QTextStream& out, double T0, const QString& region)
{
    EntryWriter writer(out, region.trimmed());
    for (const strInlet& inlet : setup.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (writer.accepts(name))
            writer.add(name, inletLines(inlet.inletType,
                                        std::max(orFallback(inlet.temperature, T0), 1e-6)));
    }
    for (const strOutlet& outlet : setup.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!writer.accepts(name))
            continue;
        const bool ownBackflow =
            outlet.outletType.trimmed().compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0 ||
            setup.combustion_model == 1;
        writer.add(name, {{kType, QStringLiteral("inletOutlet")},
                          {QStringLiteral("inletValue"),
                           ownBackflow ? uniform(std::max(orFallback(outlet.temperature, T0), 1e-6))
                                       : kInternal},
                          {kValue, kInternal}});
    }
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            if (writer.accepts(name.trimmed()))
                writer.add(name.trimmed(), wallTLines(setup, wall, T0, writer.regionMode()));
    for (const strSymmetry& symmetry : setup.symmetries)
        if (writer.accepts(symmetry.geometryName.trimmed()))
            writer.add(symmetry.geometryName.trimmed(), {{kType, QStringLiteral("symmetry")}});
    if (!writer.regionMode()) {
        writeInterfaceEntries(setup, writer, {{kType, QStringLiteral("zeroGradient")}}, true);
        return;
    }
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            writer.addOnce(name.trimmed(), {{kType, QStringLiteral("zeroGradient")}});
}

void writeCompAlphaTBoundary(const Setup& setup, QTextStream& out, const QString& region)
{
    // The thermal sublayer's resistance grows with the Prandtl number: a wall function that
    // leaves it out lets a liquid carry about twice the heat it should.
    const EntryLines wallFunction{
        {kType, QStringLiteral("compressible::alphatJayatillekeWallFunction")},
        {QStringLiteral("Prt"), number(0.85)},
        {kValue, QStringLiteral("uniform 0")}};
    writeAlphatBoundary(
        setup, out, region,
        [&](const strWall& wall) {
            if (wall.flowType.trimmed() == QStringLiteral("slip"))
                return EntryLines{{kType, QStringLiteral("calculated")},
                                  {kValue, QStringLiteral("uniform 0")}};
            return wallFunction;
        },
        wallFunction);
}

void Setup::writeIncompAlphaTBoundary(QTextStream& out, QString fluidRegion) const
{
    const EntryLines wall =
        flow_mode ? EntryLines{{kType, QStringLiteral("alphatJayatillekeWallFunction")},
                               {QStringLiteral("Prt"), number(0.85)},
                               {kValue, QStringLiteral("uniform 0")}}
                  : EntryLines{{kType, QStringLiteral("fixedValue")},
                               {kValue, QStringLiteral("uniform 0")}};
    writeAlphatBoundary(
        *this, out, fluidRegion, [&](const strWall&) { return wall; }, wall);
}

void Setup::writeT()
{
    // Compressible solvers solve the energy equation even without heat transfer and read T.
    if (!heat_transfer && flow_type && !hasMultipleSpecies())
        return;
    const double T0 = initialTemperature();
    const QString text =
        fieldHead(QStringLiteral("T"), QStringLiteral("[0 0 0 1 0 0 0]"), uniform(T0)) +
        vrix::casefile::streamed(
            [&](QTextStream& out) { writeTBoundary(*this, out, T0, QString()); }) +
        QStringLiteral("}\n");
    vrix::casefile::write(casePath + QStringLiteral("/0"), QStringLiteral("T"), text,
                          QStringLiteral("ERR040"), QStringLiteral("Failed to write T file."),
                          QStringLiteral("Thermal T file written."));
}

void Setup::writeE()
{
    if (!high_speed)
        return;
    const double cp = orFallback(fluidMaterial.specificHeat, 1006.43);
    const double M = orFallback(fluidMaterial.molecularWeight, 28.966);
    const double cv = std::max(cp - kGasConstant / M, 1e-6);
    const double T0 = initialTemperature();
    QString entries;
    QTextStream out(&entries);
    EntryWriter writer(out, QString());
    const EntryLines zeroGradient{{kType, QStringLiteral("zeroGradient")}};
    for (const strInlet& inlet : inlets)
        writer.addOnce(inlet.geometryName.trimmed(),
                       {{kType, QStringLiteral("fixedValue")},
                        {kValue, uniform(std::max(orFallback(inlet.temperature, T0), 1e-6) * cv)}});
    for (const strOutlet& outlet : outlets)
        writer.addOnce(outlet.geometryName.trimmed(), {{kType, QStringLiteral("inletOutlet")},
                                                       {QStringLiteral("inletValue"), kInternal},
                                                       {kValue, kInternal}});
    for (const strWall& wall : walls) {
        const EntryLines lines =
            wall.thermalType.trimmed() == QStringLiteral("fixedValue")
                ? EntryLines{{kType, QStringLiteral("fixedValue")},
                             {kValue, uniform(orFallback(wall.temperature, T0) * cv)}}
                : zeroGradient;
        for (const QString& name : wallPatchNames(wall))
            writer.addOnce(name.trimmed(), lines);
    }
    for (const strSymmetry& symmetry : symmetries)
        writer.addOnce(symmetry.geometryName.trimmed(), {{kType, QStringLiteral("symmetry")}});
    const QString boundary = projectPath + QStringLiteral("/Mesh/constant/polyMesh/boundary");
    for (const strInterface& interface : interfaces) {
        // Fans and porous baffles lie on cyclic pairs, which accept only their own type.
        const EntryLines lines = isFanOrPorousInterface(interface)
                                     ? EntryLines{{kType, QStringLiteral("cyclic")}}
                                     : zeroGradient;
        const QString own = interface.geometryName.trimmed();
        writer.addOnce(interfaceMasterPatch(interface).trimmed(), lines);
        writer.addOnce(interfaceSlavePatch(interface).trimmed(), lines);
        if (!own.isEmpty() && dictionaryHasBlock(boundary, own))
            writer.addOnce(own, lines);
    }
    out.flush();
    const QString text =
        fieldHead(QStringLiteral("e"), QStringLiteral("[0 2 -2 0 0 0 0]"), uniform(T0 * cv)) +
        entries + QStringLiteral("}\n");
    vrix::casefile::write(casePath + QStringLiteral("/0"), QStringLiteral("e"), text,
                          QStringLiteral("ERR040E"), QStringLiteral("Failed to write e file."),
                          QStringLiteral("Internal energy e file written."));
}

void Setup::writeIncompAlphaT()
{
    if (!heat_transfer)
        return;
    const QString text =
        fieldHead(QStringLiteral("alphat"), QStringLiteral("[0 2 -1 0 0 0 0]"),
                  QStringLiteral("uniform 0")) +
        vrix::casefile::streamed([&](QTextStream& out) { writeIncompAlphaTBoundary(out); }) +
        QStringLiteral("}\n");
    vrix::casefile::write(casePath + QStringLiteral("/0"), QStringLiteral("alphat"), text,
                          QStringLiteral("SET042"), QStringLiteral("Failed to write alphat file."),
                          QStringLiteral("alphat file written."));
}

void Setup::writeCompAlphaT()
{
    if (!flow_mode || (flow_type && !hasMultipleSpecies()))
        return;
    const QString text = fieldHead(QStringLiteral("alphat"), QStringLiteral("[1 -1 -1 0 0 0 0]"),
                                   QStringLiteral("uniform 0"), true) +
                         vrix::casefile::streamed([&](QTextStream& out) {
                             writeCompAlphaTBoundary(*this, out, QString());
                         }) +
                         QStringLiteral("}\n");
    const QString folder = casePath + QStringLiteral("/0");
    vrix::casefile::write(folder, QStringLiteral("alphat"), text, QStringLiteral("SET042"),
                          QStringLiteral("Failed to write 0/alphat."),
                          QStringLiteral("\u2705 0/alphat written: ") + folder +
                              QStringLiteral("/alphat"));
}
