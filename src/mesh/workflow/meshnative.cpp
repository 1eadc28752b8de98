// The native mesher's job on its worker thread.
#include "mesh/workflow/mesh.h"

#include "app/core/logger.h"

#include <QThread>

void Mesh::stopNativeWorker()
{
    if (nativeCancel)
        nativeCancel->exchange(true);
    if (nativeWorker) {
        disconnect(nativeWorker, nullptr, this, nullptr);
        nativeWorker->wait();
        delete nativeWorker;
        nativeWorker = nullptr;
    }
    nativeCancel.reset();
}

bool Mesh::publishNativeMesh()
{
    // Nothing is staged for publishing until the native job writes its case.
    return false;
}

void Mesh::reportNativeFailure(const QString& reason)
{
    Logger::instance().log(2, QString(), reason);
    emit nativeMeshFailed(reason);
}
