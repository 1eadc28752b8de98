/*
 * Writes the k, epsilon, omega and nut files of the 0 directory and supplies the same patch
 * entries for the regions of a conjugate case. Each Setup method fixes the name, dimensions and
 * fallback, and all of them end in writeBoundary, which walks inlets, outlets, walls and
 * symmetries and then either the interfaces or the walls still missing. The transported fields
 * take the mean inlet value as internal value, and that number also reaches the outlet entries. A
 * BoundaryWalk decides which patches belong to the region and remembers the ones written, so the
 * wall fallback must come last.
 */
#include "setup/writers/turbulencefields.h"

#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/boundarywalk.h"
#include "setup/writers/casefile.h"

#include <QTextStream>

#include <functional>

using vrix::casefile::EntryLines;
using vrix::casefile::number;

namespace {

// Selects the field in the shared code below. Nut differs from the others: the inlet and outlet
// records hold no value for it.
enum class Field { K, Epsilon, Omega, Nut };

// Turbulence models divide by epsilon or omega, so a zero must not reach the file. An input of 0,
// a negative number or NaN gives 1e-12, while 0.02 passes unchanged.
double floored(double value)
{
    return value > 1e-12 ? value : 1e-12;
}

QString uniform(double value)
{
    return QStringLiteral("uniform ") + number(value);
}

// Everything except K and Epsilon falls through to omega, so callers must deal with Nut
// beforehand, as writeBoundary does.
double inletValue(const strInlet& inlet, Field field)
{
    return field == Field::K ? inlet.k : field == Field::Epsilon ? inlet.epsilon : inlet.omega;
}

double outletValue(const strOutlet& outlet, Field field)
{
    return field == Field::K ? outlet.k : field == Field::Epsilon ? outlet.epsilon : outlet.omega;
}

// The wall-function entry of a wall that is not slip (and of a region's fallback walls).
QString wallFunctionLines(Field field, const strWall& wall, bool region)
{
    // Region walls start from the region's internal value, others from 0. This is only the
    // starting value, which the wall function replaces while solving; the nut entries start from 0
    // either way.
    const QString value = region ? QStringLiteral("$internalField") : QStringLiteral("uniform 0");
    switch (field) {
    case Field::K:
        return alignedLines(
            {{QStringLiteral("type"), QStringLiteral("kqRWallFunction")}, {"value", value}});
    case Field::Epsilon:
        return QStringLiteral("        type epsilonWallFunction;\n        value ") + value +
               QStringLiteral(";\n");
    case Field::Omega:
        return alignedLines(
            {{QStringLiteral("type"), QStringLiteral("omegaWallFunction")}, {"value", value}});
    case Field::Nut:
        // A positive roughness height selects the rough-wall variant and becomes its Ks. Zero or
        // less means a smooth wall, which needs neither Ks nor Cs.
        if (wall.roughness > 0)
            return alignedLines({{QStringLiteral("type"), QStringLiteral("nutkRoughWallFunction")},
                                 {QStringLiteral("Ks"), uniform(wall.roughness)},
                                 {QStringLiteral("Cs"), QStringLiteral("uniform 0.5")},
                                 {QStringLiteral("value"), QStringLiteral("uniform 0")}});
        return alignedLines({{QStringLiteral("type"), QStringLiteral("nutkWallFunction")},
                             {QStringLiteral("value"), QStringLiteral("uniform 0")}});
    }
    return {};
}

QString wallLines(Field field, const strWall& wall, bool region)
{
    if (!isKind(wall.flowType, "slip"))
        return wallFunctionLines(field, wall, region);
    // A slip wall has no boundary layer: no wall function. Epsilon too, since its wall function
    // insists on a nut wall function beside it.
    switch (field) {
    // With no wall model in charge, nut on the patch is simply taken from the turbulence model,
    // which is what calculated stands for.
    case Field::Nut:
        return alignedLines({{QStringLiteral("type"), QStringLiteral("calculated")},
                             {QStringLiteral("value"), QStringLiteral("uniform 0")}});
    case Field::Epsilon: return QStringLiteral("        type zeroGradient;\n");
    default: return alignedLines({{QStringLiteral("type"), QStringLiteral("zeroGradient")}});
    }
}

// The order of the loops matters in region mode, because the closing wall pass asks the walk what
// has already been written. For Nut the argument x is never read.
void writeBoundary(const Setup& s, QTextStream& out, Field field, double x, const QString& region)
{
    BoundaryWalk walk(s, out, region, false);
    const QString type = QStringLiteral("type");
    const QString value = QStringLiteral("value");
    const QString internal = QStringLiteral("$internalField");

    for (const strInlet& inlet : s.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        // Nut is handled before inletValue is called, since it has no inlet value; the solver
        // derives it from the other fields.
        if (field == Field::Nut) {
            walk.entry(name, {{type, QStringLiteral("calculated")}, {value, uniform(0)}});
            continue;
        }
        // All three transported fields are floored here, so an inlet whose value was left at 0
        // still gives a usable number.
        const double v = floored(inletValue(inlet, field));
        // Flow may leave through these inlets, so inletOutlet applies the value only where it
        // enters and a zero gradient where it leaves.
        if (isKind(inlet.inletType, "Freestream") || isKind(inlet.inletType, "Open"))
            walk.entry(name, {{type, QStringLiteral("inletOutlet")},
                              {QStringLiteral("inletValue"), uniform(v)},
                              {value, field == Field::Epsilon ? internal : uniform(v)}});
        else
            walk.entry(name, {{type, QStringLiteral("fixedValue")}, {value, uniform(v)}});
    }

    for (const strOutlet& outlet : s.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        if (field == Field::Nut) {
            walk.entry(name, {{type, QStringLiteral("zeroGradient")}});
        } else if (isKind(outlet.outletType, "Open")) {
            const double own = outletValue(outlet, field);
            // The value matters only for backflow. Epsilon and omega fall back to the internal
            // value: own 0 with x 1e-6 gives 1e-6. K does not use x, so own 0 gives the floor of
            // 1e-12.
            const double b = floored(field == Field::K ? own : own > 0 ? own : x);
            walk.entry(name, {{type, QStringLiteral("inletOutlet")},
                              {QStringLiteral("inletValue"), uniform(b)},
                              {value, field == Field::K ? uniform(b) : internal}});
        } else if (!walk.regionMode()) {
            walk.entry(name, {{type, QStringLiteral("zeroGradient")}});
        } else {
            // In a region the remaining outlets also get a backflow value. For k it is x limited
            // to 0.00375: 0.002 stays 0.002, 0.01 becomes 0.00375, and so does an x of 0 or less.
            // Epsilon and omega use x itself, floored.
            const double c = floored(field == Field::K ? (x > 0 && x <= 0.00375 ? x : 0.00375) : x);
            walk.entry(name, {{type, QStringLiteral("inletOutlet")},
                              {QStringLiteral("inletValue"), uniform(c)},
                              {value, uniform(c)}});
        }
    }

    for (const strWall& wall : s.walls)
        for (const QString& name : wallPatchNames(wall))
            if (walk.accepts(name))
                walk.rawEntry(name, wallLines(field, wall, walk.regionMode()));

    for (const strSymmetry& symmetry : s.symmetries) {
        const QString name = symmetry.geometryName.trimmed();
        if (walk.accepts(name))
            walk.entry(name, {{type, QStringLiteral("symmetry")}});
    }

    // Interfaces are written for the single-region case only, and the return below keeps that case
    // out of the fallback pass.
    if (!walk.regionMode()) {
        for (const strInterface& f : s.interfaces) {
            QString lines;
            // Fan and porous interfaces let the flow through, so their patches are coupled as
            // cyclic. Other interfaces act as walls and get the wall function of the field.
            if (isFanOrPorousInterface(f))
                lines = alignedLines({{type, QStringLiteral("cyclic")}});
            else if (field == Field::Nut)
                lines = alignedLines({{type, QStringLiteral("nutkWallFunction")},
                                      {value, QStringLiteral("uniform 0")}});
            else
                lines = alignedLines(
                    {{type, field == Field::K         ? QStringLiteral("kqRWallFunction")
                            : field == Field::Epsilon ? QStringLiteral("epsilonWallFunction")
                                                      : QStringLiteral("omegaWallFunction")},
                     {value, internal}});
            for (const QString& name : interfacePatches(s, f))
                walk.rawEntry(name, lines);
        }
        return;
    }

    // Walls the region's name test missed still need a wall entry: the solver reads one for every
    // patch of the region's mesh.
    for (const strWall& wall : s.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            const QString name = raw.trimmed();
            // A patch must not get a second entry, so names written in the first pass are skipped.
            // The region's name test is deliberately not repeated, because the patches that failed
            // it are the ones wanted here.
            if (name.isEmpty() || walk.written(name))
                continue;
            walk.rawEntry(name, field == Field::Nut ? wallLines(field, wall, true)
                                                    : wallFunctionLines(field, wall, true));
        }
    }
}

// The mean of the positive inlet values, else the fallback.
double meanInletValue(const Setup& s, Field field, double fallback)
{
    double sum = 0;
    int count = 0;
    for (const strInlet& inlet : s.inlets) {
        const double v = inletValue(inlet, field);
        // Unset inlets must not pull the mean down: values of 0.02, 0 and 0.04 give 0.06 / 2 =
        // 0.03, not 0.02.
        if (v > 0) {
            sum += v;
            ++count;
        }
    }
    return count > 0 ? sum / count : fallback;
}

// The callback writes only the patch entries; the header and the enclosing braces are added here.
// The whole text is put together in memory before the file is written.
void writeFieldFile(Setup& s, const QString& name, const QString& dimensions,
                    const QString& internalValue, const QString& code,
                    const std::function<void(QTextStream&)>& boundary)
{
    QString t = vrix::casefile::header(QStringLiteral("volScalarField"), QStringLiteral("0"), name);
    t += QStringLiteral("dimensions      ") + dimensions + QStringLiteral(";\n");
    t += QStringLiteral("internalField   uniform ") + internalValue + QStringLiteral(";\n");
    t += QStringLiteral("boundaryField\n{\n") + vrix::casefile::streamed(boundary) +
         QStringLiteral("}\n");
    vrix::casefile::write(s.casePath + QStringLiteral("/0"), name, t, code,
                          QStringLiteral("Failed to write %1 file.").arg(name),
                          QStringLiteral("%1 file written.").arg(name));
}

void writeTransported(Setup& s, Field field, const QString& name, const QString& dimensions,
                      double fallback, const QString& code)
{
    // The mean is computed once and used twice: with 6 digits as the internal field and unrounded
    // for the outlets.
    const double x = meanInletValue(s, field, fallback);
    writeFieldFile(s, name, dimensions, number(x, 6), code,
                   [&](QTextStream& out) { writeBoundary(s, out, field, x, QString()); });
}

}  // namespace

// These four functions are the way in for other writers, since Field is private to this unit. They
// write entries only, and x should equal the internal value the caller gives the field.
void writeKBoundary(const Setup& setup, QTextStream& out, double x, const QString& region)
{
    writeBoundary(setup, out, Field::K, x, region);
}

void writeEpsilonBoundary(const Setup& setup, QTextStream& out, double x, const QString& region)
{
    writeBoundary(setup, out, Field::Epsilon, x, region);
}

void writeOmegaBoundary(const Setup& setup, QTextStream& out, double x, const QString& region)
{
    writeBoundary(setup, out, Field::Omega, x, region);
}

void writeNutBoundary(const Setup& setup, QTextStream& out, const QString& region)
{
    writeBoundary(setup, out, Field::Nut, 0.0, region);
}

// K is written whatever the turbulence model, whereas epsilon checks model first.
void Setup::writeK()
{
    writeTransported(*this, Field::K, QStringLiteral("k"), QStringLiteral("[0 2 -2 0 0 0 0]"), 1e-4,
                     QStringLiteral("ERR036"));
}

void Setup::writeEpsilon()
{
    if (model != 1)
        return;
    writeTransported(*this, Field::Epsilon, QStringLiteral("epsilon"),
                     QStringLiteral("[0 2 -3 0 0 0 0]"), 1e-6, QStringLiteral("ERR038"));
}

// Omega tests neither model nor flow_mode, so the caller decides when it is needed.
void Setup::writeOmega()
{
    writeTransported(*this, Field::Omega, QStringLiteral("omega"),
                     QStringLiteral("[0 0 -1 0 0 0 0]"), 1e-6, QStringLiteral("ERR037"));
}

void Setup::writeNut()
{
    // Without flow_mode there is no turbulent viscosity to store. Otherwise the internal field
    // starts at 0 and the solver computes nut from the transported fields.
    if (!flow_mode)
        return;
    writeFieldFile(*this, QStringLiteral("nut"), QStringLiteral("[0 2 -1 0 0 0 0]"),
                   QStringLiteral("0"), QStringLiteral("ERR039"), [&](QTextStream& out) {
                       writeBoundary(*this, out, Field::Nut, 0.0, QString());
                   });
}
