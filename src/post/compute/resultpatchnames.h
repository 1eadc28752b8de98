#pragma once

#include <QString>
#include <QStringList>

// The result shows the two sides of an interface as "<name>_1" (the case's "<name>_slave") and
// "<name>_2" (the case's "<name>_master").

// A displayed name to the case's patch name.
QString interfaceSideFromPatchName(const QString& name);
// A case patch name to its displayed name.
QString patchNameFromInterfaceSide(const QString& name);
// The displayed names of the case patches, sorted; a patch that was split into interface sides
// is shown only by its sides.
QStringList resultPatchNames(const QStringList& names);
