/*
 * Registers three single records and five record lists under their literal spellings, the names by
 * which queued connections look up a signal's argument types at run time.
 */
#include "geometry/model/georecords.h"

void registerGeometryMetaTypes()
{
    qRegisterMetaType<geoLine>("geoLine");
    qRegisterMetaType<geoEdgeParameters>("geoEdgeParameters");
    qRegisterMetaType<geoBoundarySplit>("geoBoundarySplit");
    qRegisterMetaType<QList<geoPoint>>("QList<geoPoint>");
    qRegisterMetaType<QList<geoLine>>("QList<geoLine>");
    qRegisterMetaType<QList<geoCurve>>("QList<geoCurve>");
    qRegisterMetaType<QList<geoSurface>>("QList<geoSurface>");
    qRegisterMetaType<QList<geoBody>>("QList<geoBody>");
}
