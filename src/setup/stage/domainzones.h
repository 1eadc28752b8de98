#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The domains (cell regions) and the porous and rotating zones of a project, read from its case
// folders and its project file.

// The zone names of a cellZones file: its "names" list when it has one, else the names of its
// zone blocks (as OpenFOAM's own tools write it). A missing or unreadable file gives none.
QStringList readCellZoneNamesEntry(const QString& path);

// The base names of the region surfaces "Mesh/constant/triSurface/regions/*.stl", sorted; empty
// when the folder is missing or, with `expectedCount` above 0, holds another number of files.
QStringList regionSurfaceNames(const QString& projectDir, int expectedCount);

// The porous and the rotating zone names of the project file's mesh section.
struct MeshZoneNames {
    QStringList porous;
    QStringList rotating;
};
// Parsed at most once per state of the project file (its identity on disk), since one tree
// rebuild asks several times and the file may be tens of megabytes. A missing file, or one that
// is no JSON object, has no zones.
MeshZoneNames meshZoneNames(const QString& projectDir);

// The domain list: the first cellZones of Mesh, Solution and Setup that names any, generic
// "regionN" names replaced by the region surfaces when they match in number, without the
// porous and rotating zones; "Fluid" when nothing is left.
QStringList meshDomainNames(const QString& projectDir);

// Empty, "Fluid", "Solid" or "none" (letter case ignored, trimmed).
bool isGenericDomainName(const QString& name);

// What the domain-role refresh settles.
struct DomainRoleState {
    QStringList domains;
    QMap<QString, QString> roles;  // trimmed domain name to "fluid" or "solid"
    QString fluidDomain;
    QString solidDomain;
};
// Keeps every "fluid" or "solid" role of a name still in the list and decides the others: in a
// fresh conjugate case the first domain is the fluid and the others solid, otherwise only the
// domain named like the solid domain is solid. `simulationType` 2 is conjugate heat transfer.
DomainRoleState refreshDomainRoles(const QStringList& domains, int simulationType,
                                   const QMap<QString, QString>& currentRoles,
                                   const QString& fluidDomain, const QString& solidDomain);
