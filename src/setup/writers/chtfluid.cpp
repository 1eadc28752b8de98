/*
 * Writes the starting fields of a conjugate case's fluid regions into 0/<region> and calls the
 * writers of the solid regions. Setup::writeChtZeroFiles() makes the folders, runs the field
 * writers region by region and then removes the case-level fields. A field writer collects its
 * entries in a FluidFile: in most fields the shared boundary writer goes first, then interface
 * halves and coupled patches, then whatever remaining() still finds without an entry. That order
 * matters, because remaining() relies on the names recorded by the earlier steps.
 */
#include "setup/writers/chtfluid.h"

#include "base/logger.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/chtregions.h"
#include "setup/writers/chtsolid.h"
#include "setup/writers/pressure.h"
#include "setup/writers/thermalfields.h"
#include "setup/writers/turbulencefields.h"
#include "setup/writers/velocity.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

using vrix::casefile::EntryLines;
using vrix::casefile::number;

namespace {

// Start temperature of the fluid in kelvin, also used where a record has no positive temperature.
constexpr double kFluidT0 = 288.15;

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kInternal = QStringLiteral("$internalField");
const EntryLines kZeroGradient{{kType, QStringLiteral("zeroGradient")}};
const EntryLines kNoSlip{{kType, QStringLiteral("noSlip")}};
const QString kFluidPrefix = QStringLiteral("fluid-");

// A pressure that is zero or negative counts as not set and gives way to standard atmospheric
// pressure in pascal.
double referencePressure(const Setup& s)
{
    return s.pRef > 0 ? s.pRef : 101325.0;
}

double specificHeat(const Setup& s)
{
    return s.fluidMaterial.specificHeat > 0 ? s.fluidMaterial.specificHeat : 1006.43;
}

// The mean of the inlets' positive values of one turbulence quantity, else the fallback.
double inletMean(const Setup& s, double strInlet::*member, double fallback)
{
    // Zero and negative values count as not set and do not pull the mean down: inlets with k of
    // 0.2, 0 and 0.4 give 0.6 / 2 = 0.3, not 0.2. With no positive value the division is skipped
    // and the fallback returned.
    double sum = 0;
    int count = 0;
    for (const strInlet& inlet : s.inlets)
        if (inlet.*member > 0) {
            sum += inlet.*member;
            ++count;
        }
    return count > 0 ? sum / count : fallback;
}

// A steady conjugate start needs turbulence that does not collapse before the heat arrives.
double initialTurbulence(const Setup& s, double mean, double floor)
{
    // With a floor of 0.5, a mean of 0.3 is raised to 0.5 and a mean of 2 stays 2. A transient
    // case, or one without heat transfer, keeps 0.3.
    return s.steady && s.heat_transfer ? std::max(floor, mean) : mean;
}

// One field file of a fluid region: the names of the region and the text being built.
struct FluidFile {
    // Held by reference, so the setup must outlive this object. The writers use a FluidFile as a
    // local variable for a single file.
    const Setup& setup;
    QString region;
    QString pair;         // region + "_to_" + the primary solid
    QStringList coupled;  // the region's coupled patches, the pair patch when it has none
    QMap<QString, QString> patchTypes;
    QString text;
    WrittenNames present;  // every patch the file has an entry for

    FluidFile(const Setup& s, const QString& r)
        : setup(s)
        , region(r)
        , pair(regionPairPatchName(r, s.solidRegionName()))
        , coupled(coupledPatchesOf(s.casePath, r, s.solidRegionName()))
        , patchTypes(readPatchTypes(regionBoundaryFile(s.casePath, r)))
    {
    }

    bool isCoupled(const QString& name) const
    {
        // The name is trimmed and letter case ignored, so a record typed slightly differently
        // still finds its coupled patch.
        return coupled.contains(name.trimmed(), Qt::CaseInsensitive);
    }

    // The entry, unless the split mesh gives the patch a constraint type, which every field must
    // repeat.
    void add(const QString& name, const EntryLines& lines)
    {
        // A constraint type replaces the whole entry, so the lines passed in are dropped. There is
        // no test for an earlier entry: a second call for the same patch appends a second block,
        // and callers check `present` or their own list where that matters.
        const QString constraint = constraintTypeOf(patchTypes, name);
        text += vrix::casefile::patchEntry(
            name, constraint.isEmpty() ? lines : EntryLines{{kType, constraint}});
        present.add(name);
    }
    // Takes a finished block with the patch name and braces already in it; the separate name
    // serves the constraint lookup and the record in `present`.
    void addRaw(const QString& name, const QString& entry)
    {
        const QString constraint = constraintTypeOf(patchTypes, name);
        text +=
            constraint.isEmpty() ? entry : vrix::casefile::patchEntry(name, {{kType, constraint}});
        present.add(name);
    }
    // Appends what a shared boundary writer produces and finds out from the text which patches it
    // covered. These entries do not pass through add(), so no constraint type is put in here.
    void boundaryWriter(const std::function<void(QTextStream&)>& writer)
    {
        // Matches a line of exactly four blanks and a name, followed by a line with four blanks
        // and a brace. "    inlet" is captured as "inlet", while keyword lines, with eight blanks,
        // do not match. This depends on the layout of patchEntry() and rawEntry(): if that
        // changed, the names would be missed and remaining() would give those patches a second
        // entry.
        static const QRegularExpression entryName(QStringLiteral("^    (\\S[^\\n]*)\\n    \\{"),
                                                  QRegularExpression::MultilineOption);
        const QString written = vrix::casefile::streamed(writer);
        for (auto it = entryName.globalMatch(written); it.hasNext();)
            present.add(it.next().captured(1));
        text += written;
    }

    // The patches the interfaces have on the Mesh stage's boundary, record by record.
    QList<QStringList> interfacePatchesByRecord() const
    {
        QList<QStringList> patches;
        // A record without patches still adds its empty list, so index i here matches index i in
        // setup.interfaces. writeChtFluidH counts on that.
        for (const strInterface& interface : setup.interfaces)
            patches << existingInterfacePatches(setup.projectPath, interface);
        return patches;
    }
    QStringList interfacePatches() const
    {
        QStringList names;
        for (const QStringList& record : interfacePatchesByRecord())
            names += record;
        return names;
    }

    // The region's other patches that the file has no entry for yet. An entry the boundary
    // writer gave a patch (an inlet, a recorded wall) is never overridden by a later one:
    // OpenFOAM keeps the last of two entries of one patch.
    QStringList remaining(const QString& skipped, const QStringList& excluded = {}) const
    {
        QStringList names;
        for (const QString& name : regionExternalPatches(setup.casePath, region, skipped, excluded))
            if (!present.contains(name))
                names << name;
        return names;
    }

    // Wraps the collected text in header, dimensions and internal field and writes it to
    // 0/<region>/<field>. The success message gets the path appended, but an empty one stays
    // empty, because an added path would make it be logged. A failed write does not stop the
    // caller.
    void write(const QString& field, const QString& foamClass, const QString& dimensions,
               const QString& internal, const QString& code, const QString& failure,
               const QString& success)
    {
        const QString folder = setup.casePath + QStringLiteral("/0/") + region;
        const QString path = folder + QLatin1Char('/') + field;
        vrix::casefile::write(
            folder, field,
            vrix::casefile::header(foamClass, QStringLiteral("0/") + region, field) +
                QStringLiteral("dimensions      ") + dimensions +
                QStringLiteral(";\ninternalField   ") + internal +
                QStringLiteral(";\nboundaryField\n{\n") + text + QStringLiteral("}\n"),
            code, failure, success.isEmpty() ? QString() : success + path);
    }
};

QString uniform(double value)
{
    return QStringLiteral("uniform ") + number(value);
}

// p and p_rgh: the outlets hold the reference pressure, every other patch of the region follows.
void writePressure(const Setup& s, const QString& region, bool prgh)
{
    // Works in two ways. If the region's split mesh can name its patches, that list alone decides
    // the entries. If the list is empty, the shared boundary writer works from the setup's
    // records, the coupled patches are added, and the loop further down has nothing to do.
    FluidFile f(s, region);
    const double p0 = referencePressure(s);
    const QStringList names = regionBoundaryPatchNames(s.casePath, region);
    if (names.isEmpty()) {
        f.boundaryWriter([&](QTextStream& out) {
            if (prgh)
                writePrghBoundary(s, out, p0, region);
            else
                writePBoundary(s, out, true, p0, region);
        });
        // Before the split the Mesh stage's boundary has no coupled patch, but the split mesh
        // will: the solver refuses a field without an entry for it.
        for (const QString& name : f.coupled)
            if (!name.isEmpty() && !f.present.contains(name))
                f.add(name, prgh ? EntryLines{{kType, QStringLiteral("fixedFluxPressure")},
                                              {kValue, kInternal}}
                                 : kZeroGradient);
    }
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        // Names that differ only in letter case or outer blanks count as one patch, and the first
        // spelling is the one written.
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        // The split mesh supplies only names, so an outlet is recognised by comparing with the
        // setup's outlet records.
        const bool outlet =
            std::any_of(s.outlets.begin(), s.outlets.end(), [&](const strOutlet& o) {
                return o.geometryName.trimmed().compare(name, Qt::CaseInsensitive) == 0;
            });
        if (outlet)
            f.add(name, {{kType, QStringLiteral("fixedValue")}, {kValue, uniform(p0)}});
        else if (prgh)
            f.add(name, {{kType, QStringLiteral("fixedFluxPressure")}, {kValue, kInternal}});
        else
            f.add(name, kZeroGradient);
    }
    const QString field = prgh ? QStringLiteral("p_rgh") : QStringLiteral("p");
    // The code and failure message are empty, so a failed pressure write is not logged; a
    // successful one is.
    f.write(field, QStringLiteral("volScalarField"), QStringLiteral("[1 -1 -2 0 0 0 0]"),
            uniform(p0), QString(), QString(),
            QStringLiteral("CHT fluid %1 file written: ").arg(field));
}

// k, epsilon, omega and nut: the boundary writer, the interface halves, then the region's
// other patches and the pair patch as walls.
void writeTurbulenceField(const Setup& s, const QString& region, const QString& field,
                          const QString& dimensions, double internal,
                          const std::function<void(QTextStream&)>& boundary,
                          const EntryLines& wallEntry, const QString& code, const QString& failure,
                          const QString& success)
{
    // The entries are built in a fixed order: recorded boundaries, interface halves, leftover
    // patches, pair patch. `internal` fills the cells only; boundary values come from the writer
    // passed in.
    FluidFile f(s, region);
    f.boundaryWriter(boundary);
    for (const QString& name : f.interfacePatches())
        if (!name.trimmed().isEmpty())
            f.add(name, kZeroGradient);
    // Asked after the steps above so that it returns just the patches they left out. The pair
    // patch is skipped because it gets its entry below.
    for (const QString& name : f.remaining(f.pair))
        f.add(name, wallEntry);
    if (!f.pair.isEmpty())
        f.add(f.pair, wallEntry);
    f.write(field, QStringLiteral("volScalarField"), dimensions, uniform(internal), code, failure,
            success);
}

}  // namespace

void writeChtFluidU(const Setup& s, const QString& region)
{
    FluidFile f(s, region);
    // A density of practically zero counts as not set and is replaced by that of air at sea level.
    // The value goes to the boundary writer and is not written into the file itself.
    const double rho = s.fluidMaterial.density > 1e-12 ? s.fluidMaterial.density : 1.225;
    f.boundaryWriter([&](QTextStream& out) { writeUBoundary(s, out, rho, region); });
    // Names handled by the three loops below, which run in order of priority: the first loop to
    // take a patch decides its entry.
    WrittenNames written;
    QStringList slip;
    for (const QString& raw : f.interfacePatches()) {
        const QString name = raw.trimmed();
        // Coupled patches are left for the next loop: the fluid sticks to a solid wall, whereas an
        // interface half without a solid behind it lets the flow slip along.
        if (name.isEmpty() || f.isCoupled(name) || written.contains(name))
            continue;
        f.add(name, {{kType, QStringLiteral("slip")}});
        written.add(name);
        slip << name;
    }
    for (const QString& name : f.coupled) {
        if (name.isEmpty() || written.contains(name))
            continue;
        f.add(name, kNoSlip);
        written.add(name);
    }
    // Coupled and slip patches are excluded by name, so what comes back are outer patches without
    // a record; they become no-slip walls.
    for (const QString& name : f.remaining(QString(), f.coupled + slip)) {
        if (written.contains(name))
            continue;
        f.add(name, kNoSlip);
        written.add(name);
    }
    f.write(QStringLiteral("U"), QStringLiteral("volVectorField"),
            QStringLiteral("[0 1 -1 0 0 0 0]"), QStringLiteral("uniform (0 0 0)"),
            QStringLiteral("SET_CHT_U"), QStringLiteral("Failed to write fluid-region U file."),
            QStringLiteral("CHT fluid U file written: "));
}

void writeChtFluidP(const Setup& s, const QString& region)
{
    writePressure(s, region, false);
}

void writeChtFluidPrgh(const Setup& s, const QString& region)
{
    writePressure(s, region, true);
}

void writeChtFluidT(const Setup& s, const QString& region)
{
    FluidFile f(s, region);
    // The start temperature is handed to the boundary writer and is also the internal field below,
    // so both begin from the same 288.15.
    f.boundaryWriter([&](QTextStream& out) { writeTBoundary(s, out, kFluidT0, region); });
    WrittenNames written;
    QStringList interfaces;
    for (const QString& raw : f.interfacePatches()) {
        const QString name = raw.trimmed();
        interfaces << name;
        if (name.isEmpty())
            continue;
        // A coupled patch that is also an interface half gets no entry of its own here.
        if (!f.isCoupled(name) && !written.contains(name))
            f.add(name, kZeroGradient);
        written.add(name);
    }
    for (const QString& name : f.coupled) {
        if (name.isEmpty() || written.contains(name))
            continue;
        // coupledWallEntry returns a complete block, hence addRaw. The contact resistance is
        // looked up for this patch, and the flag tells whether radiation is solved as well.
        f.addRaw(name, coupledWallEntry(name, true, couplingResistance(s, name), kInternal,
                                        s.radiationSolved()));
        written.add(name);
    }
    for (const QString& name : f.remaining(QString(), f.coupled + interfaces)) {
        if (written.contains(name))
            continue;
        // A patch that no step above dealt with becomes adiabatic.
        f.add(name, kZeroGradient);
        written.add(name);
    }
    f.write(QStringLiteral("T"), QStringLiteral("volScalarField"),
            QStringLiteral("[0 0 0 1 0 0 0]"), uniform(kFluidT0), QStringLiteral("SET_CHT_TF"),
            QStringLiteral("Failed to write fluid-region T file."),
            QStringLiteral("CHT fluid T file written: "));
}

// Builds the enthalpy field. No shared boundary writer exists for h in this function, so it goes
// through inlets, outlets, walls, symmetries and interfaces itself and converts their
// temperatures.
void writeChtFluidH(const Setup& s, const QString& region)
{
    FluidFile f(s, region);
    const double cp = specificHeat(s);
    // Enthalpy is taken as cp times T, without an offset. The defaults give 1006.43 * 288.15 =
    // 290002.8045. Boundary values below use the same cp, so they are consistent with the internal
    // field.
    const double h0 = cp * kFluidT0;
    // The region is judged by the patch name here, not by looking into the split mesh.
    const auto inFluid = [&](const QString& name) {
        return !name.isEmpty() && patchNameMatchesRegion(name, region, kFluidPrefix);
    };
    const auto orT0 = [](double t) {
        return t > 0 ? t : kFluidT0;
    };

    for (const strInlet& inlet : s.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (!inFluid(name))
            continue;
        // An inlet at 300 K with the default cp gives 1006.43 * 300 = 301929. A temperature of
        // zero or below falls back to 288.15 first, so the lower limit matters only for tiny
        // positive values.
        const QString v = uniform(cp * std::max(orT0(inlet.temperature), 1e-6));
        const QString kind = inlet.inletType.trimmed();
        // Flow may turn round at these inlets. inletOutlet applies the fixed enthalpy where fluid
        // enters and a zero gradient where it leaves.
        if (kind.compare(QStringLiteral("Freestream"), Qt::CaseInsensitive) == 0 ||
            kind.compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0)
            f.add(name, {{kType, QStringLiteral("inletOutlet")},
                         {QStringLiteral("inletValue"), v},
                         {kValue, v}});
        else
            f.add(name, {{kType, QStringLiteral("fixedValue")}, {kValue, v}});
    }
    for (const strOutlet& outlet : s.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!inFluid(name))
            continue;
        const bool open =
            outlet.outletType.trimmed().compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0;
        // Fluid leaving has a zero gradient. Fluid flowing back in brings the enthalpy of the
        // recorded temperature at an "Open" outlet and the internal field's value at the others.
        f.add(name, {{kType, QStringLiteral("inletOutlet")},
                     {QStringLiteral("inletValue"),
                      open ? uniform(cp * std::max(orT0(outlet.temperature), 1e-6)) : kInternal},
                     {kValue, kInternal}});
    }
    for (const strWall& wall : s.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            const QString name = raw.trimmed();
            if (!inFluid(name))
                continue;
            // A fixed wall temperature becomes a fixed enthalpy, for instance 350 K to 352250.5
            // with the default cp. Other thermal types get a zero gradient.
            if (wall.thermalType.trimmed() == QStringLiteral("fixedValue"))
                f.add(name, {{kType, QStringLiteral("fixedValue")},
                             {kValue, uniform(cp * orT0(wall.temperature))}});
            else
                f.add(name, kZeroGradient);
        }
    }
    for (const strSymmetry& symmetry : s.symmetries) {
        const QString name = symmetry.geometryName.trimmed();
        if (inFluid(name))
            f.add(name, {{kType, QStringLiteral("symmetry")}});
    }
    const QList<QStringList> byRecord = f.interfacePatchesByRecord();
    // Goes by index because the patches in byRecord[i] belong to s.interfaces[i].
    for (int i = 0; i < s.interfaces.size(); ++i) {
        const strInterface& interface = s.interfaces[i];
        for (const QString& name : byRecord[i])
            if (!name.trimmed().isEmpty())
                f.add(name, kZeroGradient);
        // A fan interface is treated as perfect contact, so a thermal resistance stored in its
        // record has no effect.
        const QString kind = isFanInterface(interface) ? QStringLiteral("Perfect contact")
                                                       : interface.thermalType.trimmed();
        // Stays empty unless the kind is "Resistance" and the number is positive; a resistance of
        // zero is thus passed on as none.
        std::optional<double> resistance;
        if (kind.compare(QStringLiteral("Resistance"), Qt::CaseInsensitive) == 0 &&
            interface.thermalResistance > 0)
            resistance = interface.thermalResistance;
        f.addRaw(f.pair, coupledWallEntry(f.pair, true, resistance, uniform(h0),
                                          s.radiationSolved()));
    }
    for (const QString& name : f.remaining(f.pair))
        f.add(name, kZeroGradient);
    f.write(QStringLiteral("h"), QStringLiteral("volScalarField"),
            QStringLiteral("[0 2 -2 0 0 0 0]"), uniform(h0), QStringLiteral("SET_CHT_H_FLUID"),
            QStringLiteral("Failed to write fluid-region h file."),
            QStringLiteral("CHT fluid h file written: "));
}

// Writes nothing for laminar flow, when flow_mode is off.
void writeChtFluidK(const Setup& s, const QString& region)
{
    if (!s.flow_mode)
        return;
    // Without a positive inlet k the mean is 1e-4, which a steady case with heat transfer raises
    // to 0.5. Here the raised value also goes to the boundary writer, unlike in epsilon and omega.
    const double k0 = initialTurbulence(s, inletMean(s, &strInlet::k, 1e-4), 0.5);
    writeTurbulenceField(
        s, region, QStringLiteral("k"), QStringLiteral("[0 2 -2 0 0 0 0]"), k0,
        [&](QTextStream& out) { writeKBoundary(s, out, k0, region); },
        {{kType, QStringLiteral("kqRWallFunction")}, {kValue, kInternal}}, QString(), QString(),
        QString());
}

void writeChtFluidEpsilon(const Setup& s, const QString& region)
{
    if (!s.flow_mode || s.model != 1)
        return;
    // The boundary writer gets the plain mean and only the internal field is raised. With a mean
    // of 2 in a steady heated case, the cells start at 10 and the boundary writer still receives
    // 2.
    const double mean = inletMean(s, &strInlet::epsilon, 1e-6);
    writeTurbulenceField(
        s, region, QStringLiteral("epsilon"), QStringLiteral("[0 2 -3 0 0 0 0]"),
        initialTurbulence(s, mean, 10.0),
        [&](QTextStream& out) { writeEpsilonBoundary(s, out, mean, region); },
        {{kType, QStringLiteral("epsilonWallFunction")}, {kValue, kInternal}}, QString(), QString(),
        QString());
}

void writeChtFluidOmega(const Setup& s, const QString& region)
{
    if (!s.flow_mode)
        return;
    // Inlets with omega 150 and 350 average 250, which is above the floor of 200 and stays. A mean
    // of 120 would start the cells of a steady heated case at 200.
    const double mean = inletMean(s, &strInlet::omega, 1e-6);
    writeTurbulenceField(
        s, region, QStringLiteral("omega"), QStringLiteral("[0 0 -1 0 0 0 0]"),
        initialTurbulence(s, mean, 200.0),
        [&](QTextStream& out) { writeOmegaBoundary(s, out, mean, region); },
        {{kType, QStringLiteral("omegaWallFunction")}, {kValue, kInternal}}, QString(), QString(),
        QString());
}

void writeChtFluidNut(const Setup& s, const QString& region)
{
    if (!s.flow_mode)
        return;
    // Starts at zero because the solver derives nut from the other turbulence fields; the wall
    // function needs k for it. Unlike k, epsilon and omega, this field logs both success and
    // failure.
    writeTurbulenceField(
        s, region, QStringLiteral("nut"), QStringLiteral("[0 2 -1 0 0 0 0]"), 0.0,
        [&](QTextStream& out) { writeNutBoundary(s, out, region); },
        {{kType, QStringLiteral("nutkWallFunction")}, {kValue, QStringLiteral("uniform 0")}},
        QStringLiteral("SET_CHT_NUT"), QStringLiteral("Failed to write fluid-region nut file."),
        QStringLiteral("CHT fluid nut file written: "));
}

void writeChtFluidAlphat(const Setup& s, const QString& region)
{
    // Turbulent heat diffusion needs both heat transfer and turbulence, so without either of them
    // there is no file.
    if (!s.heat_transfer || !s.flow_mode)
        return;
    FluidFile f(s, region);
    // Used for the pair patch and for patches without an entry. The zero is a starting value which
    // the wall function replaces while solving.
    const EntryLines wallEntry{
        {kType, QStringLiteral("compressible::alphatJayatillekeWallFunction")},
        {QStringLiteral("Prt"), number(0.85)},
        {kValue, QStringLiteral("uniform 0")}};
    f.boundaryWriter([&](QTextStream& out) { writeCompAlphaTBoundary(s, out, region); });
    // Interface halves get a zero gradient, while the pair patch, the real wall between fluid and
    // solid, gets the wall function.
    for (const QStringList& record : f.interfacePatchesByRecord()) {
        for (const QString& name : record)
            if (!name.trimmed().isEmpty())
                f.add(name, kZeroGradient);
        if (!f.pair.isEmpty())
            f.add(f.pair, wallEntry);
    }
    for (const QString& name : f.remaining(f.pair))
        f.add(name, wallEntry);
    // The coupled wall needs its entry whether or not the user recorded an interface.
    if (s.interfaces.isEmpty() && !f.pair.isEmpty())
        f.add(f.pair, wallEntry);
    f.write(QStringLiteral("alphat"), QStringLiteral("volScalarField"),
            QStringLiteral("[1 -1 -1 0 0 0 0]"), QStringLiteral("uniform 0"),
            QStringLiteral("SET_CHT_ALPHAT"),
            QStringLiteral("Failed to write fluid-region alphat file."),
            QStringLiteral("CHT fluid alphat file written: "));
}

// Entry point for the region fields. It does nothing unless the conjugate case is active.
void Setup::writeChtZeroFiles()
{
    if (!chtActive(*this))
        return;
    const QString zero = casePath + QStringLiteral("/0/");
    const QStringList fluids = fluidRegions();
    const QStringList solids = solidRegions();
    // The folders are made up front for fluids and solids alike, before the first field is
    // written.
    for (const QString& region : fluids + solids)
        QDir().mkpath(zero + region);
    for (const QString& region : fluids) {
        writeChtFluidU(*this, region);
        writeChtFluidP(*this, region);
        // Every fluid region of the conjugate solvers solves for p_rgh, the compressible one
        // included.
        writeChtFluidPrgh(*this, region);
        writeChtFluidT(*this, region);
        // The enthalpy file belongs to transient cases. In a steady one an h from an earlier run
        // is deleted so that it does not linger; if there is none, the failed removal is ignored.
        if (steady)
            QFile::remove(zero + region + QStringLiteral("/h"));
        else
            writeChtFluidH(*this, region);
        // The turbulence writers are called without conditions because they test flow_mode, the
        // model or heat transfer themselves.
        writeChtFluidK(*this, region);
        writeChtFluidOmega(*this, region);
        writeChtFluidEpsilon(*this, region);
        writeChtFluidNut(*this, region);
        writeChtFluidAlphat(*this, region);
    }
    for (const QString& region : solids) {
        writeChtSolidT(*this, region);
        if (steady)
            QFile::remove(zero + region + QStringLiteral("/h"));
        else
            writeChtSolidH(*this, region);
        writeChtSolidP(*this, region);
    }
    // In a conjugate case the fields live in the region folders, so files of the same names
    // directly under 0 are removed. The region folders are not touched.
    for (const char* field : {"U", "T", "p", "p_rgh", "k", "omega", "epsilon", "nut", "alphat"})
        QFile::remove(zero + QLatin1String(field));
    Logger::instance().log(0, QString(), QStringLiteral("CHT 0 region folders written."));
}
