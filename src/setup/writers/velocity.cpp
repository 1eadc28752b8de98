/*
 * Writes the velocity file 0/U and supplies its patch entries for the regions of a conjugate case.
 * Setup::writeU picks the internal velocity and a density, then lets writeUBoundary fill the
 * boundary block through a text stream. That function turns each inlet, outlet, wall and symmetry
 * record into a patch entry, with a BoundaryWalk deciding which patches belong to the region.
 * Rotating walls and interfaces are treated only in the single-region case; a region instead ends
 * with a second pass over its walls.
 */
#include "setup/writers/velocity.h"

#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/boundarywalk.h"
#include "setup/writers/casefile.h"
#include "setup/writers/rotatingwalls.h"

#include <QTextStream>

#include <cmath>

using vrix::casefile::number;
using vrix::casefile::vector;

namespace {

QString vector(const QVector3D& v)
{
    return vrix::casefile::vector(v.x(), v.y(), v.z());
}

// Entered velocities use this overload because QVector3D stores floats, in which 0.05 becomes
// about 0.0500000007.
QString vector(const setupVector& v)
{
    return vrix::casefile::vector(v[0], v[1], v[2]);
}

QString uniform(const QString& value)
{
    return QStringLiteral("uniform ") + value;
}

}  // namespace

// Called once for each patch of the fan's pair, with identical settings apart from the patch name.
void writeFanSwirlEntry(const Setup& setup, QTextStream& out, const QString& patch,
                        const strInterface& f)
{
    // The patchType entry tells OpenFOAM that this condition is meant to sit on a cyclic patch;
    // without it the mismatch between the patch and the condition is rejected. The record holds
    // diameters, so a tip diameter of 0.4 is written as a radius of 0.2.
    out << vrix::casefile::patchEntry(
        patch, {{QStringLiteral("type"), QStringLiteral("vrixFanSwirl")},
                {QStringLiteral("patchType"), QStringLiteral("cyclic")},
                {QStringLiteral("swirlAngle"), number(f.swirlAngle)},
                {QStringLiteral("reverse"),
                 setup.fanFlowReversed(f) ? QStringLiteral("true") : QStringLiteral("false")},
                {QStringLiteral("origin"), vector(f.fanCenterX, f.fanCenterY, f.fanCenterZ)},
                {QStringLiteral("hubRadius"), number(f.hubDiameter * 0.5)},
                {QStringLiteral("tipRadius"), number(f.tipDiameter * 0.5)},
                {QStringLiteral("jump"), QStringLiteral("uniform (0 0 0)")},
                {QStringLiteral("value"), QStringLiteral("uniform (0 0 0)")}});
}

// The density rho is used only by the mass-flow inlets and outlets, which need it to turn kg/s
// into a velocity.
void writeUBoundary(const Setup& s, QTextStream& out, double rho, const QString& region)
{
    BoundaryWalk walk(s, out, region, true);
    const QString internal = QStringLiteral("$internalField");
    const QString type = QStringLiteral("type");
    const QString value = QStringLiteral("value");

    for (const strInlet& inlet : s.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        // The velocity as entered: a typed 0.05 is written as 0.05.
        setupVector v{inlet.U, inlet.V, inlet.W};
        if (walk.regionMode()) {
            // Inside a region the velocity keeps its magnitude but flows in across the patch.
            const QVector3D n = patchAreaNormal(s.casePath, region, name);
            const double speed = std::hypot(v[0], v[1], v[2]);
            // Patch normals point out of the region, hence the minus sign. With a normal of (1 0
            // 0), an entered (0 0 3) becomes (-3 0 0): same speed, now entering. If no usable
            // normal was found, or the speed is practically zero, the vector stays as entered.
            if (n.lengthSquared() > 1e-12f && speed * speed > 1e-12)
                v = {-n.x() * speed, -n.y() * speed, -n.z() * speed};
        }
        const QString uv = uniform(vector(v));
        // Only Velocity, Freestream and Open use the vector. A mass-flow inlet lets the solver
        // work out the speed from the patch area, a pressure inlet starts from the internal field,
        // and an unknown type is closed with zero velocity.
        if (isKind(inlet.inletType, "Mass flow"))
            walk.entry(name, {{type, QStringLiteral("flowRateInletVelocity")},
                              {QStringLiteral("massFlowRate"),
                               QStringLiteral("constant ") + number(inlet.massFlow, 6)},
                              {QStringLiteral("rhoInlet"), number(rho)}});
        else if (isKind(inlet.inletType, "Velocity"))
            walk.entry(name, {{type, QStringLiteral("fixedValue")}, {value, uv}});
        else if (isKind(inlet.inletType, "Freestream"))
            walk.entry(name, {{type, QStringLiteral("freestreamVelocity")},
                              {QStringLiteral("freestreamValue"), uv},
                              {value, uv}});
        else if (isKind(inlet.inletType, "Open"))
            walk.entry(name, {{type, QStringLiteral("pressureInletOutletVelocity")}, {value, uv}});
        else if (isKind(inlet.inletType, "Pressure"))
            walk.entry(name,
                       {{type, QStringLiteral("pressureInletOutletVelocity")}, {value, internal}});
        else
            walk.entry(name, {{type, QStringLiteral("fixedValue")},
                              {value, QStringLiteral("uniform (0 0 0)")}});
    }

    for (const strOutlet& outlet : s.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!walk.accepts(name))
            continue;
        // The order of the tests sets the priority. Mass flow wins over everything, and open
        // outlets are kept out of the next two cases so that they always reach their own branch,
        // where the entered U, V and W serve as backflow velocity. Steady regions with
        // heat_transfer and flow_type get zeroGradient ahead of the combustion rule. Whatever
        // remains takes the internal velocity for backflow.
        const bool open = isKind(outlet.outletType, "Open");
        if (isKind(outlet.outletType, "Mass flow"))
            walk.entry(name, {{type, QStringLiteral("flowRateOutletVelocity")},
                              {QStringLiteral("massFlowRate"),
                               QStringLiteral("constant ") + number(outlet.massFlow)},
                              {QStringLiteral("rhoOutlet"), number(rho)},
                              {value, internal}});
        else if (walk.regionMode() && s.steady && s.heat_transfer && s.flow_type && !open)
            walk.entry(name, {{type, QStringLiteral("zeroGradient")}});
        else if (s.combustion_model == 1 && !open)
            walk.entry(name,
                       {{type, QStringLiteral("pressureInletOutletVelocity")}, {value, internal}});
        else if (open)
            walk.entry(name, {{type, QStringLiteral("inletOutlet")},
                              {QStringLiteral("inletValue"),
                               uniform(vector(outlet.U, outlet.V, outlet.W))},
                              {value, internal}});
        else
            walk.entry(name, {{type, QStringLiteral("inletOutlet")},
                              {QStringLiteral("inletValue"), internal},
                              {value, internal}});
    }

    // Zones are looked up for the single-region case only. A region hands over an empty list, so
    // its walls become noSlip.
    const QList<RotatingZone> zones = region.isEmpty() ? rotatingZones(s) : QList<RotatingZone>();
    for (const strWall& wall : s.walls) {
        for (const QString& name : wallPatchNames(wall)) {
            if (!walk.accepts(name))
                continue;
            // Rotation takes precedence over the wall's own flowType. For other walls outside
            // region mode flowType is copied literally as the condition's type, so it has to be a
            // name OpenFOAM knows, such as noSlip or slip.
            if (const auto zone = rotatingZoneOfPatch(zones, s.projectPath, name))
                walk.entry(name, {{type, QStringLiteral("rotatingWallVelocity")},
                                  {QStringLiteral("origin"), vector(zone->origin)},
                                  {QStringLiteral("axis"), vector(zone->axis)},
                                  {QStringLiteral("omega"), number(zone->omega)},
                                  {value, QStringLiteral("uniform (0 0 0)")}});
            else if (!walk.regionMode())
                walk.rawEntry(name, QStringLiteral("        type ") + wall.flowType +
                                        QStringLiteral(";\n"));
            else
                walk.rawEntry(name, QStringLiteral("        type noSlip;\n"));
        }
    }

    for (const strSymmetry& symmetry : s.symmetries) {
        const QString name = symmetry.geometryName.trimmed();
        if (walk.accepts(name))
            walk.rawEntry(name, QStringLiteral("        type symmetry;\n"));
    }

    if (!walk.regionMode()) {
        for (const strInterface& f : s.interfaces) {
            const QStringList patches = interfacePatches(s, f);
            if (patches.isEmpty())
                continue;
            // A swirling fan replaces the plain cyclic entry on both sides. This branch reads
            // patches[0] and patches[1], so interfacePatches has to return a pair for a fan.
            if (isFanInterface(f) && f.swirlAngle != 0.0) {
                writeFanSwirlEntry(s, out, patches[0], f);
                writeFanSwirlEntry(s, out, patches[1], f);
                continue;
            }
            // Flow passes through fans and porous interfaces; every other interface is a wall that
            // either slips or holds the fluid at rest.
            const QString t = isFanOrPorousInterface(f)    ? QStringLiteral("cyclic")
                              : isKind(f.flowType, "slip") ? QStringLiteral("slip")
                                                           : QStringLiteral("noSlip");
            for (const QString& name : patches)
                walk.entry(name, {{type, t}});
        }
        return;
    }

    for (const strWall& wall : s.walls) {
        for (const QString& raw : wallPatchNames(wall)) {
            // The first pass tests names as stored, this one trimmed, so a name with stray blanks
            // can still be matched. Patches that already have an entry, such as noSlip from above,
            // are left alone.
            const QString name = raw.trimmed();
            if (!walk.written(name) && walk.accepts(name))
                walk.rawEntry(name, QStringLiteral("        type noSlip;\n"));
        }
    }
}

// The first Freestream inlet sets the internal velocity and the break ignores later ones. Without
// such an inlet the fluid starts at rest.
void Setup::writeU()
{
    double x = 0, y = 0, z = 0;
    for (const strInlet& inlet : inlets) {
        if (isKind(inlet.inletType, "Freestream")) {
            x = inlet.U;
            y = inlet.V;
            z = inlet.W;
            break;
        }
    }
    // The solver divides the mass flow by density and area, so a density near zero is replaced by
    // that of air. For example, 2.45 kg/s through 1 square metre at 1.225 gives 2 m/s.
    const double rho = fluidMaterial.density > 1e-12 ? fluidMaterial.density : 1.225;
    QString t = vrix::casefile::header(QStringLiteral("volVectorField"), QStringLiteral("0"),
                                       QStringLiteral("U"));
    t += QStringLiteral("dimensions      [0 1 -1 0 0 0 0];\n");
    t += QStringLiteral("internalField   uniform ") + vector(x, y, z) + QStringLiteral(";\n");
    t += QStringLiteral("boundaryField\n{\n");
    // An empty region name selects the single-region case, in which interfaces are included. The
    // entries are collected as text so that the file is written in one go.
    t += vrix::casefile::streamed(
        [&](QTextStream& out) { writeUBoundary(*this, out, rho, QString()); });
    t += QStringLiteral("}\n");
    vrix::casefile::write(casePath + QStringLiteral("/0"), QStringLiteral("U"), t,
                          QStringLiteral("ERR034"), QStringLiteral("Failed to write U file."),
                          QStringLiteral("U file written."));
}
