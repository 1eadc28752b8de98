/*
 * Makes the boundary, setup and monitor records known to Qt's meta-type system, so that queued
 * signals can copy them as arguments.
 */
#include "setup/model/boundaryrecords.h"
#include "setup/model/monitorpoint.h"
#include "setup/model/setupconfig.h"

// Has to run before the first queued signal that relies on one of these names. Each string must
// match the type as a signal's signature spells it.
void registerSetupRecordTypes()
{
    qRegisterMetaType<strInlet>("strInlet");
    qRegisterMetaType<strOutlet>("strOutlet");
    qRegisterMetaType<strWall>("strWall");
    qRegisterMetaType<strSymmetry>("strSymmetry");
    qRegisterMetaType<strInterface>("strInterface");
    // Registering a record does not register a list of it under its name, so the lists have
    // entries of their own.
    qRegisterMetaType<QList<strInlet>>("QList<strInlet>");
    qRegisterMetaType<QList<strOutlet>>("QList<strOutlet>");
    qRegisterMetaType<QList<strWall>>("QList<strWall>");
    qRegisterMetaType<QList<strSymmetry>>("QList<strSymmetry>");
    qRegisterMetaType<QList<strInterface>>("QList<strInterface>");
    qRegisterMetaType<setupEnvironment>("setupEnvironment");
    qRegisterMetaType<setupIgnition>("setupIgnition");
    qRegisterMetaType<setupVofInitialCondition>("setupVofInitialCondition");
    qRegisterMetaType<setupVofInitialConditions>("setupVofInitialConditions");
    qRegisterMetaType<setupPorousZoneResistance>("setupPorousZoneResistance");
    qRegisterMetaType<setupMaterial>("setupMaterial");
    qRegisterMetaType<setupConfig>("setupConfig");
    qRegisterMetaType<solMonPoint>("solMonPoint");
    qRegisterMetaType<QList<solMonPoint>>("QList<solMonPoint>");
}
