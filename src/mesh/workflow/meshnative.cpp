// The native mesher's job on its worker thread.
#include "mesh/workflow/mesh.h"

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
