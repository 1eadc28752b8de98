/*
 * Registers the post-processing records and their lists with Qt under fixed names, which it needs
 * to copy them as arguments of queued signals.
 */
#include "post/postrecords.h"

void registerPostRecordTypes()
{
    qRegisterMetaType<postBarSettings>("postBarSettings");
    qRegisterMetaType<postPoint>("postPoint");
    qRegisterMetaType<postLine>("postLine");
    qRegisterMetaType<postPlane>("postPlane");
    qRegisterMetaType<postPatch>("postPatch");
    qRegisterMetaType<QList<postPoint>>("QList<postPoint>");
    qRegisterMetaType<QList<postLine>>("QList<postLine>");
    qRegisterMetaType<QList<postPlane>>("QList<postPlane>");
    qRegisterMetaType<QList<postPatch>>("QList<postPatch>");
}
