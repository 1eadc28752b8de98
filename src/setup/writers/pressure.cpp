/*
 * Writes the starting pressure fields p and p_rgh and the boundary entries they consist of.
 * Setup::writeP and Setup::writePrgh settle units, internal value and header, then stream the
 * patches through writePBoundary and writePrghBoundary, which visit inlets, outlets, walls and
 * symmetries and end with either the interfaces or a second wall sweep. Pressure is absolute in
 * pascals for variable-density cases and otherwise kinematic, that is divided by density, so user
 * values and fan jumps must be scaled to match. The fan and porous baffle entries are separate
 * functions that both fields share.
 */
#include "setup/writers/pressure.h"

#include "setup/model/materialmodels.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/boundarywalk.h"
#include "setup/writers/casefile.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>

using vrix::casefile::number;

namespace {

QString uniform(double value)
{
    return QStringLiteral("uniform ") + number(value);
}

// The fluid's ratio of specific heats at temperature T, at least 1.01.
double heatCapacityRatio(const setupMaterial& m, double T)
{
    // The polynomial is used when the material has one, then the constant value, then a fixed
    // fallback. T matters in the first case alone, so callers with a constant cp may pass
    // anything.
    const double cp = isJanafThermo(m)     ? janafCp(m, T)
                      : m.specificHeat > 0 ? m.specificHeat
                                           : 1006.43;
    const double W = m.molecularWeight > 0 ? m.molecularWeight : 28.966;
    // Specific gas constant from the molar mass in kg/kmol: 8314.46 / 28.966 is about 287.04 J/(kg
    // K).
    const double R = 8314.46261815324 / W;
    // cp / (cp - R): 1006.43 / (1006.43 - 287.04) is about 1.399. The inner limit keeps the
    // divisor positive when cp is not larger than R.
    return std::max(cp / std::max(cp - R, 1e-6), 1.01);
}

// Whether a velocity or mass-flow inlet of a high-speed case enters at Mach 1 or more: its
// pressure is then fixed, since no information travels upstream.
bool supersonicInlet(const Setup& s, const strInlet& inlet, bool absolute)
{
    // A kinematic pressure has no speed of sound attached to it, so those cases never qualify.
    if (!s.high_speed || !absolute)
        return false;
    const setupMaterial& m = s.fluidMaterial;
    // An inlet temperature of zero or below counts as not set and falls back to TRef.
    const double T = inlet.temperature > 0 ? inlet.temperature : s.TRef;
    const double W = m.molecularWeight > 0 ? m.molecularWeight : 28.966;
    const double R = 8314.46261815324 / W;
    // Speed of sound, sqrt(gamma R T). With the ratio 1.399, R of 287.04 and T of 300 K it is
    // about 347 m/s, so an inlet at 400 m/s reaches Mach 1.15 and counts as supersonic, while one
    // at 200 m/s does not.
    const double c = std::sqrt(std::max(heatCapacityRatio(m, T) * R * T, 1e-6));
    // Uses the magnitude of the whole vector, so an inlet that is oblique to the axes is judged by
    // its full speed and not by one component.
    const double speed = std::sqrt(inlet.U * inlet.U + inlet.V * inlet.V + inlet.W * inlet.W);
    return speed / c >= 1.0;
}

// The interface pass that p and p_rgh share: zero gradient on thin walls, the jumps on fans and
// porous baffles.
void writeInterfaces(const Setup& s, QTextStream& out, BoundaryWalk& walk, double fanScale)
{
    const QString type = QStringLiteral("type");
    for (const strInterface& f : s.interfaces) {
        // An interface without patches is skipped. For a fan or porous one the code below indexes
        // the first two names, so the list must then hold at least two.
        const QStringList patches = interfacePatches(s, f);
        if (patches.isEmpty())
            continue;
        if (!isFanOrPorousInterface(f)) {
            for (const QString& name : patches)
                walk.entry(name, {{type, QStringLiteral("zeroGradient")}});
        } else if (isFanInterface(f)) {
            // Both halves of the pair get the same jump. These entries go straight to the stream
            // instead of through walk.entry.
            writeFanJumpEntry(s, out, patches[0], f, fanScale);
            writeFanJumpEntry(s, out, patches[1], f, fanScale);
        } else {
            writePorousBaffleEntry(s, out, patches[0], f);
            writePorousBaffleEntry(s, out, patches[1], f);
            // A third name, when there is one, is not part of the cyclic pair and is closed with
            // zero gradient.
            if (patches.size() > 2)
                walk.entry(patches[2], {{type, QStringLiteral("zeroGradient")}});
        }
    }
}

}  // namespace

void writeFanJumpEntry(const Setup& setup, QTextStream& out, const QString& patch,
                       const strInterface& f, double s)
{
    // s converts the rise in pascals to the field's units: 1 for absolute pressure, 1/density for
    // kinematic. A rise of 120 Pa at density 1.2 becomes 100, or -100 when the fan's flow is
    // reversed.
    double jump = f.pressureRise * s;
    if (setup.fanFlowReversed(f))
        jump = -jump;
    // patchType cyclic tells OpenFOAM that the fan condition sits on a cyclic mesh patch; without
    // it the constraint type of the patch would not match. The table and the starting jump carry
    // the same constant.
    out << vrix::casefile::patchEntry(
        patch, {{QStringLiteral("type"), QStringLiteral("fan")},
                {QStringLiteral("patchType"), QStringLiteral("cyclic")},
                {QStringLiteral("jumpTable"), QStringLiteral("constant ") + number(jump)},
                {QStringLiteral("jump"), uniform(jump)},
                {QStringLiteral("value"), QStringLiteral("$internalField")}});
}

void writePorousBaffleEntry(const Setup& setup, QTextStream& out, const QString& patch,
                            const strInterface& f)
{
    const setupMaterial& m = setup.fluidMaterial;
    double D = 0;
    double I = f.ksi > 0 ? f.ksi : 0.0;
    if (isViscousInertialPorous(f)) {
        // The baffle's coefficients are kinematic: the dynamic viscosity is density x nu.
        D = f.porousLinear / m.density / m.viscosity;
        I = 2 * f.porousQuadratic / m.density;
    }
    out << vrix::casefile::patchEntry(
        patch, {{QStringLiteral("type"), QStringLiteral("porousBafflePressure")},
                {QStringLiteral("patchType"), QStringLiteral("cyclic")},
                {QStringLiteral("D"), number(D)},
                {QStringLiteral("I"), number(I)},
                {QStringLiteral("length"), QStringLiteral("1")},
                // One jump across the whole baffle, from the mean face velocity: a jump of its
                // own on every face pair makes the coupled pressure equation diverge within a
                // few iterations at any useful resistance.
                {QStringLiteral("uniformJump"), QStringLiteral("true")},
                {QStringLiteral("relax"), QStringLiteral("0.1")},
                {QStringLiteral("jump"), QStringLiteral("uniform 0")},
                {QStringLiteral("value"), QStringLiteral("$internalField")}});
}

// x is the base pressure to which the absolute inlet and outlet values are added; the kinematic
// branches do not use it.
void writePBoundary(const Setup& s, QTextStream& out, bool absolute, double x,
                    const QString& region)
{
    BoundaryWalk walk(s, out, region, true);
    // Fallback density so that the kinematic inlet and outlet values never divide by zero.
    const double rhoK = s.fluidMaterial.density > 0 ? s.fluidMaterial.density : 1.225;
    const QString type = QStringLiteral("type");
    const QString value = QStringLiteral("value");
    const QString zeroGradient = QStringLiteral("zeroGradient");

    for (const strInlet& inlet : s.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        // An inlet gauge pressure of 500 Pa becomes 101825 with a base of 101325, or about 408.2
        // in kinematic form at density 1.225.
        const double pin = absolute ? x + inlet.pressure : inlet.pressure / rhoK;
        // The order of tests matters. The inlet kind decides first, and the Mach test is reached
        // only by kinds not named above it. Below Mach 1 such an inlet leaves the pressure to the
        // interior, because its velocity is already prescribed.
        if (isKind(inlet.inletType, "Pressure"))
            walk.entry(name, {{type, QStringLiteral("fixedValue")}, {value, uniform(pin)}});
        else if (isKind(inlet.inletType, "Open"))
            walk.entry(name, {{type, QStringLiteral("totalPressure")},
                              {QStringLiteral("p0"), uniform(pin)},
                              {value, uniform(pin)}});
        else if (isKind(inlet.inletType, "Freestream") && !walk.regionMode())
            walk.entry(name, {{type, QStringLiteral("freestreamPressure")},
                              {QStringLiteral("freestreamValue"), uniform(pin)},
                              {value, uniform(pin)}});
        else if (isKind(inlet.inletType, "Freestream"))
            walk.entry(name, {{type, zeroGradient}});
        else if (supersonicInlet(s, inlet, absolute))
            walk.entry(
                name, {{type, QStringLiteral("fixedValue")}, {value, uniform(x + inlet.pressure)}});
        else
            walk.entry(name, {{type, zeroGradient}});
    }

    for (const strOutlet& outlet : s.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        const bool massFlow = isKind(outlet.outletType, "Mass flow");
        const double h = x + outlet.pressure;
        // Region mode is tested first, so a region's outlet never gets the wave-transmissive
        // condition.
        if (walk.regionMode()) {
            walk.entry(name, {{type, massFlow ? zeroGradient : QStringLiteral("fixedValue")},
                              {value, uniform(absolute ? x : 0.0)}});
        } else if (massFlow) {
            // The flow rate is prescribed at this outlet, so fixing the pressure as well would
            // over-constrain it.
            walk.entry(name, {{type, zeroGradient}});
        } else if (absolute && s.high_speed) {
            const setupMaterial& m = s.fluidMaterial;
            // heatCapacityRatio reads T for polynomial materials alone, so 0 is harmless for the
            // others.
            const double T = isJanafThermo(m) ? outlet.temperature : 0.0;
            // Lets pressure waves leave the domain instead of reflecting them, while the pressure
            // relaxes towards fieldInf over the length lInf.
            walk.entry(name, {{type, QStringLiteral("waveTransmissive")},
                              {QStringLiteral("field"), QStringLiteral("p")},
                              {QStringLiteral("psi"), QStringLiteral("thermo:psi")},
                              {QStringLiteral("gamma"), number(heatCapacityRatio(m, T))},
                              {QStringLiteral("fieldInf"), number(h)},
                              {QStringLiteral("lInf"), QStringLiteral("1")},
                              {value, uniform(h)}});
        } else if (absolute) {
            walk.entry(name, {{type, QStringLiteral("fixedValue")}, {value, uniform(h)}});
        } else {
            // Same conversion as for the inlets, with no base added, since kinematic pressure is
            // relative to 0.
            walk.entry(name, {{type, QStringLiteral("fixedValue")},
                              {value, uniform(outlet.pressure / rhoK)}});
        }
    }

    for (const strWall& wall : s.walls)
        for (const QString& name : wallPatchNames(wall))
            if (walk.accepts(name))
                walk.entry(name, {{type, zeroGradient}});

    for (const strSymmetry& symmetry : s.symmetries) {
        const QString name = symmetry.geometryName.trimmed();
        if (walk.accepts(name))
            walk.entry(name, {{type, QStringLiteral("symmetry")}});
    }

    // Interfaces get their jumps outside region mode only, scaled to pascals or to kinematic units
    // like the rest of the field.
    if (!walk.regionMode()) {
        writeInterfaces(s, out, walk, absolute ? 1.0 : 1.0 / s.fluidMaterial.density);
        return;
    }
    // Second sweep over the walls with trimmed names. The written() test leaves out patches that
    // already have an entry, so no patch is listed twice.
    for (const strWall& wall : s.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            const QString name = raw.trimmed();
            if (!walk.written(name) && walk.accepts(name))
                walk.entry(name, {{type, zeroGradient}});
        }
    }
}

void writePrghBoundary(const Setup& s, QTextStream& out, double x, const QString& region)
{
    BoundaryWalk walk(s, out, region, true);
    const QString type = QStringLiteral("type");
    const QString value = QStringLiteral("value");
    // Sets the pressure gradient so that the flux through the patch matches the velocity condition
    // once gravity is included. Plain zero gradient would let the buoyancy term push flow through
    // a wall.
    const QString fixedFlux = QStringLiteral("fixedFluxPressure");
    const QString internal = QStringLiteral("$internalField");

    for (const strInlet& inlet : s.inlets) {
        const QString name = inlet.geometryName.trimmed();
        // The value is a starting guess, because the condition works out its own gradient during
        // the run.
        if (walk.accepts(name))
            walk.entry(name,
                       {{type, fixedFlux}, {value, walk.regionMode() ? internal : uniform(x)}});
    }
    for (const strOutlet& outlet : s.outlets) {
        const QString name = outlet.geometryName.trimmed();
        // The outlets other than mass-flow ones fix the level of p_rgh at x. The user's outlet
        // pressure is not added here.
        if (walk.accepts(name))
            walk.entry(name, {{type, isKind(outlet.outletType, "Mass flow")
                                         ? fixedFlux
                                         : QStringLiteral("fixedValue")},
                              {value, uniform(x)}});
    }
    for (const strWall& wall : s.walls) {
        for (const QString& name : wallPatchNames(wall)) {
            if (!walk.accepts(name))
                continue;
            // Outside region mode the entry names rhok, the density field of the Boussinesq
            // solvers, as the one to use for the flux. Region mode leaves the name at OpenFOAM's
            // default.
            if (walk.regionMode())
                walk.entry(name, {{type, fixedFlux}, {value, internal}});
            else
                walk.entry(name, {{type, fixedFlux},
                                  {QStringLiteral("rho"), QStringLiteral("rhok")},
                                  {value, uniform(x)}});
        }
    }
    for (const strSymmetry& symmetry : s.symmetries) {
        const QString name = symmetry.geometryName.trimmed();
        if (walk.accepts(name))
            walk.entry(name, {{type, QStringLiteral("symmetry")}});
    }
    if (!walk.regionMode()) {
        writeInterfaces(s, out, walk, s.flow_type ? 1.0 / s.fluidMaterial.density : 1.0);
        return;
    }
    // As in writePBoundary, this picks up trimmed wall names that have no entry yet.
    for (const strWall& wall : s.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            const QString name = raw.trimmed();
            if (!walk.written(name) && walk.accepts(name))
                walk.entry(name, {{type, fixedFlux}, {value, internal}});
        }
    }
}

void Setup::writeP()
{
    // The same rule as the E flag in writeFvSolution, where pRefValue is the absolute pRef or 0.
    // The two must stay in step, or the reference and the field would use different units.
    const bool absolute = !flow_type || hasMultipleSpecies();
    // A pRef of zero or below counts as not set, and one standard atmosphere takes its place.
    const double P0 = pRef > 0 ? pRef : 101325.0;
    QString t = vrix::casefile::header(QStringLiteral("volScalarField"), QStringLiteral("0"),
                                       QStringLiteral("p"));
    // Pascals are kg/(m s2), hence [1 -1 -2]; dividing by density leaves m2/s2, hence [0 2 -2].
    // The solver refuses a field whose dimensions do not fit its equations.
    t += QStringLiteral("dimensions      ") +
         (absolute ? QStringLiteral("[1 -1 -2 0 0 0 0]") : QStringLiteral("[0 2 -2 0 0 0 0]")) +
         QStringLiteral(";\n");
    // The interior starts at the same base that the boundary pass receives as x, so a patch with
    // zero gauge pressure begins without a jump.
    t += QStringLiteral("internalField   ") + uniform(absolute ? P0 : 0.0) + QStringLiteral(";\n");
    t += QStringLiteral("boundaryField\n{\n");
    t += vrix::casefile::streamed(
        [&](QTextStream& out) { writePBoundary(*this, out, absolute, P0, QString()); });
    t += QStringLiteral("}\n");
    vrix::casefile::write(casePath + QStringLiteral("/0"), QStringLiteral("p"), t,
                          QStringLiteral("ERR035"), QStringLiteral("Failed to write p file."),
                          absolute ? QStringLiteral("p file written (absolute pressure).")
                                   : QStringLiteral("p file written (kinematic pressure)."));
}

void Setup::writePrgh()
{
    const bool severalGases = hasMultipleSpecies();
    // Without heat transfer or several gases the case solves for p alone, so no p_rgh file is
    // written.
    if (!heat_transfer && !severalGases)
        return;
    QString t = vrix::casefile::header(QStringLiteral("volScalarField"), QStringLiteral("0"),
                                       QStringLiteral("p_rgh"));
    t += QStringLiteral("dimensions      ") +
         (severalGases ? QStringLiteral("[1 -1 -2 0 0 0 0]") : QStringLiteral("[0 2 -2 0 0 0 0]")) +
         QStringLiteral(";\n");
    // Matches the 0.0 handed to writePrghBoundary below; changing one without the other would
    // start the run with a pressure step at the fixed outlets.
    t += QStringLiteral("internalField   uniform 0;\nboundaryField\n{\n");
    t += vrix::casefile::streamed(
        [&](QTextStream& out) { writePrghBoundary(*this, out, 0.0, QString()); });
    t += QStringLiteral("}\n");
    vrix::casefile::write(
        casePath + QStringLiteral("/0"), QStringLiteral("p_rgh"), t, QStringLiteral("ERR035_PRGH"),
        QStringLiteral("Failed to write p_rgh file."), QStringLiteral("p_rgh file written."));
}
