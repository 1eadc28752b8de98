/*
 * Decides whether a setup can run as a two-phase VOF case and returns messages for the rules it
 * breaks, so an empty list means that it passes. The single method goes from case-wide settings
 * and the mesh's domains through interfaces, phase materials and the initial distribution to
 * inlets, outlets and walls. It does not stop at the first failure, so later checks must cope with
 * data that an earlier one refused. Cell zones and patch types come from the project folder, so
 * the result also depends on the mesh there.
 */
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"

#include <cmath>

namespace {
bool isThinWall(const strInterface& f)
{
    // Outer blanks and letter case are ignored, so " WALL " counts as a thin wall just as "Thin
    // wall" does.
    const QString type = f.interfaceType.trimmed();
    return type.compare(QLatin1String("Thin wall"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("Wall"), Qt::CaseInsensitive) == 0;
}
}  // namespace

QStringList Setup::vofValidationErrors() const
{
    QStringList errors;
    // The message is built before the condition is tested, so its arguments must be valid even
    // when the check passes.
    const auto check = [&](bool ok, const QString& message) {
        if (!ok)
            errors << message;
    };
    check(flow_type && !high_speed && !heat_transfer && !mixture && simulation_type == 1,
          tr("VOF supports incompressible, isothermal flow in one fluid domain."));
    check(acoustic_model == 0, tr("Proudman acoustics is not supported with VOF."));
    // More than one stored role settles the matter without reading the mesh. Otherwise the cell
    // zones decide: none or one counts as a single domain, two or more do not.
    const bool oneDomain = domain_roles.size() > 1 ? false
                                                   : readCellZoneNames(projectPath).size() < 2;
    check(oneDomain, tr("VOF currently supports one fluid domain. Merge multiple fluid domains "
                        "before running."));
    // Still needed after the domain count, which lets a single domain through even when its role
    // is solid.
    check(!domain_roles.values().contains(QStringLiteral("solid")),
          tr("VOF requires a fluid domain."));
    check(porousCoefficients.isEmpty() && rotatingRpm.isEmpty(),
          tr("VOF does not yet support porous or rotating zones."));

    const QMap<QString, QString> patchTypes = readMeshPatchTypes(projectPath);
    for (const strInterface& f : interfaces) {
        if (!isThinWall(f)) {
            errors << tr("VOF interface '%1': only Thin wall is supported; fan and porous "
                         "interfaces are not supported.")
                          .arg(f.geometryName);
            // The patch and contact-angle checks below concern thin walls only and would just add
            // follow-up errors here.
            continue;
        }
        const QString master = interfaceMasterPatch(f);
        const QString slave = interfaceSlavePatch(f);
        // A patch that the mesh lacks has an empty type in the map and fails like one of another
        // type.
        check(!master.isEmpty() && master != slave &&
                  patchTypes.value(master) == QLatin1String("wall") &&
                  patchTypes.value(slave) == QLatin1String("wall"),
              tr("VOF thin wall '%1' requires both sides meshed as wall patches. Generate its "
                 "Thin wall mesh before proceeding.")
                  .arg(f.geometryName));
        if (f.vofWallAdhesion)
            check(finiteInRange(f.vofContactAngle, 0.0, 180.0),
                  tr("VOF thin wall '%1': contact angle must be between 0 and 180 degrees.")
                      .arg(f.geometryName));
    }

    for (const setupMaterial* phase : {&phase1_properties, &phase2_properties}) {
        // This message carries no name, so two unnamed phases add it twice and the removal of
        // duplicates at the end leaves one.
        check(!phase->name.trimmed().isEmpty(), tr("Select both VOF phase materials."));
        check(
            isCaseNumber(phase->density) && phase->density > 0.0 &&
                isCaseNumber(phase->viscosity) && phase->viscosity > 0.0,
            tr("VOF phase '%1' requires positive, finite density and viscosity.").arg(phase->name));
        check(phase->viscosityModel == QLatin1String("Newtonian"),
              tr("VOF phase '%1' must use Newtonian viscosity.").arg(phase->name));
        check(phase->transportModel == QLatin1String("const"),
              tr("VOF phase '%1' must use Constant viscosity; Sutherland requires compressible "
                 "gas flow.")
                  .arg(phase->name));
        check(phase->thermoModel == QLatin1String("hConst"),
              tr("VOF phase '%1' must use Constant Cp.").arg(phase->name));
    }
    check(isCaseNumber(surface_tension) && surface_tension >= 0.0,
          tr("VOF surface tension must be finite and nonnegative."));
    const setupVector& gravity = environment.g;
    check(isCaseNumber(gravity[0]) && isCaseNumber(gravity[1]) && isCaseNumber(gravity[2]),
          tr("VOF gravity components must be finite."));
    // The size test comes first because firstKey() must not be called on an empty map. A single
    // entry under another region's name fails as well.
    check(vof_initial_conditions.size() == 1 &&
              vof_initial_conditions.firstKey() == fluidRegionName(),
          tr("Apply the initial phase distribution for the fluid domain before running VOF."));
    for (const setupVofInitialCondition& c : vof_initial_conditions) {
        // The cast turns a negative value into a huge one, -1 into 4294967295, so a single
        // comparison refuses values below 0 and above 2.
        check(unsigned(c.distribution) <= 2u && (c.background_phase == 1 || c.background_phase == 2),
              tr("Choose a valid initial VOF phase distribution."));
        check(unsigned(c.axis) <= 2u, tr("Choose a valid axis for the initial fill level."));
        // The level matters only for distribution 1 and the box only for 2, so leftover values of
        // a distribution that is not selected do not block the run.
        if (c.distribution == 1)
            check(isCaseNumber(c.level) && std::abs(c.level) < 1e30,
                  tr("The VOF fill level must be finite and within the supported coordinate "
                     "range."));
        // The comparison is strict: a box with minimum 0 and maximum 0 along one axis fails. The
        // three axes share one message, which appears once in the result.
        if (c.distribution == 2)
            for (int i = 0; i < 3; ++i)
                check(isCaseNumber(c.box_min[i]) && isCaseNumber(c.box_max[i]) &&
                          c.box_min[i] < c.box_max[i],
                      tr("Each VOF box minimum must be finite and smaller than its maximum."));
    }
    for (const strInlet& in : inlets) {
        check(in.inletType != QLatin1String("Freestream"),
              tr("VOF inlet '%1': use Velocity, Mass flow, Pressure, or Open.")
                  .arg(in.geometryName));
        check(finiteInRange(in.vofFraction1, 0.0, 1.0),
              tr("VOF inlet '%1': phase volume fraction must be between 0 and 1.")
                  .arg(in.geometryName));
    }
    for (const strOutlet& out : outlets) {
        // Outlets pass only with a type listed here, whereas inlets above refuse one named type. A
        // new outlet type has to be added here before it is accepted.
        check(out.outletType == QLatin1String("Pressure") || out.outletType == QLatin1String("Open"),
              tr("VOF outlet '%1': use Pressure or Open.").arg(out.geometryName));
        check(finiteInRange(out.vofBackflowFraction1, 0.0, 1.0),
              tr("VOF outlet '%1': backflow phase volume fraction must be between 0 and 1.")
                  .arg(out.geometryName));
    }
    for (const strWall& w : walls)
        if (w.vofWallAdhesion)
            check(finiteInRange(w.vofContactAngle, 0.0, 180.0),
                  tr("VOF wall '%1': contact angle must be between 0 and 180 degrees.")
                      .arg(w.geometryName));
    // The first occurrence of each text keeps its place, so the order of the checks is the order
    // of the messages.
    errors.removeDuplicates();
    return errors;
}
