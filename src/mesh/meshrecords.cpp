/*
 * Makes the mesh records and their lists known to Qt's meta-type system.
 */
#include "mesh/meshrecords.h"

void registerMeshRecordTypes()
{
    qRegisterMetaType<mshSurface>("mshSurface");
    qRegisterMetaType<mshZone>("mshZone");
    qRegisterMetaType<QList<mshSurface>>("QList<mshSurface>");
    qRegisterMetaType<QList<mshZone>>("QList<mshZone>");
}
