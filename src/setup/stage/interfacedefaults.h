#pragma once

#include "setup/model/boundaryrecords.h"

#include <QList>
#include <QStringList>

// The interface records a conjugate-heat-transfer case gets for the internal surfaces of its
// mesh, and whether a fluid mesh has interface patches at all. Pure rules; the Setup stage
// applies them.

enum class DefaultInterfaceChange {
    None,           // nothing to do
    FromPairs,      // the list was rebuilt for the named pair surfaces
    FromGeneric,    // one record "interface" was added for the generated surface
};

struct DefaultInterfaces {
    DefaultInterfaceChange change = DefaultInterfaceChange::None;
    QList<strInterface> interfaces;  // the new list (the old one when nothing changes)
};

// The settings a new default record starts from: those of an existing record named
// "interface" (any letter case), else a perfectly conducting no-slip wall.
strInterface defaultInterfaceTemplate(const QList<strInterface>& current);

// `pairs` are the base names of the internal pair surfaces; `genericSurface` tells whether the
// generated "interface.stl" exists. Named pairs replace a generic "interface" record, keeping its
// settings for the new ones; without pairs the generic surface gets its one record.
DefaultInterfaces chtDefaultInterfaces(const QList<strInterface>& current, const QStringList& pairs,
                                       bool genericSurface);

// Whether a mesh boundary with these patch names holds an internal interface or baffle: a name
// containing "int" (any letter case), or a "<name>_master" patch with its "<name>_slave".
bool boundaryHasInterfacePatches(const QStringList& patchNames);
