/*
 * Sorts the mesh's cell zones into fluid and solid regions and names the primary one of each.
 * Assigned roles come first, then the configured primary region, then the order of the zones. The
 * solid fallback asks for the fluid name, so the fluid side must not depend on the solid one, or
 * the calls would recurse.
 */
#include "setup/model/setup.h"

#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"

namespace {
QStringList withoutRepeats(const QStringList& names)
{
    QStringList unique;
    for (const QString& name : names)
        if (!unique.contains(name))
            unique << name;
    return unique;
}

// The zones given the role, else the named primary region when it is a zone.
QStringList zonesWithRole(const QStringList& zones, const QMap<QString, QString>& roles,
                          const char* role, const QString& primary)
{
    // The result keeps the order of the zones, which matters because callers take its first entry
    // as the primary region. A zone without a role matches nothing.
    QStringList found;
    for (const QString& zone : zones)
        if (roles.value(zone).compare(QLatin1String(role), Qt::CaseInsensitive) == 0)
            found << zone;
    if (found.isEmpty() && !primary.isEmpty() && zones.contains(primary))
        found << primary;
    return found;
}
}  // namespace

QStringList Setup::fluidRegions() const
{
    const QStringList zones = readCellZoneNames(projectPath);
    QStringList fluids = zonesWithRole(zones, domain_roles, "fluid", fluidRegion);
    if (fluids.isEmpty() && !zones.isEmpty())
        fluids << zones.first();
    return withoutRepeats(fluids);
}

QStringList Setup::solidRegions() const
{
    const QStringList zones = readCellZoneNames(projectPath);
    QStringList solids = zonesWithRole(zones, domain_roles, "solid", solidRegion);
    if (solids.isEmpty()) {
        // Without roles every zone but the primary fluid is solid: in a two-zone mesh the
        // second zone.
        const QString fluid = fluidRegionName();
        // With zones a and b and nothing assigned, a is the fluid and b the solid; with b
        // configured as the fluid region, a becomes the solid.
        for (const QString& zone : zones)
            if (zone.compare(fluid, Qt::CaseInsensitive) != 0)
                solids << zone;
    }
    return withoutRepeats(solids);
}

QString Setup::fluidRegionName() const
{
    // Here the settings alone can give the name, without a look at the mesh zones; of several
    // fluid roles the first in key order wins.
    if (vof) {
        for (auto it = domain_roles.cbegin(); it != domain_roles.cend(); ++it)
            if (it.value() == QLatin1String("fluid"))
                return it.key();
        if (!fluidRegion.isEmpty())
            return fluidRegion;
        if (vof_initial_conditions.size() == 1)
            return vof_initial_conditions.firstKey();
    }
    const QStringList fluids = fluidRegions();
    return fluids.isEmpty() ? QStringLiteral("fluid") : fluids.first();
}

QString Setup::solidRegionName() const
{
    const QStringList solids = solidRegions();
    return solids.isEmpty() ? QStringLiteral("solid") : solids.first();
}

bool Setup::fanFlowReversed(const strInterface& interface) const
{
    const QStringList blocks = dictionaryBlockNames(meshBoundaryPath());
    const qsizetype master = blocks.indexOf(interfaceMasterPatch(interface));
    const qsizetype slave = blocks.indexOf(interfaceSlavePatch(interface));
    // indexOf gives -1 for a patch the boundary file lacks, and then the order does not count as
    // swapped.
    const bool swapped = master >= 0 && slave >= 0 && slave < master;
    // The two reversals cancel: with the master at 5 and the slave at 3, fanReverse off gives true
    // and fanReverse on gives false.
    return interface.fanReverse != swapped;
}
