// Handle editing of sketch points and edges.
#include "geometry/window/geowindow.h"

bool geoWindow::handleEditorHasEntity() const
{
    return false;
}

bool geoWindow::handleValueInputAvailable() const
{
    return false;
}

bool geoWindow::openHandleValueInput()
{
    return false;
}

void geoWindow::previewHandleValueInput() {}

void geoWindow::commitSketchHandleEdit() {}

bool geoWindow::handleDragActive() const
{
    return false;
}

void geoWindow::resetHandleEditor() {}

bool geoWindow::cancelHandleEdit()
{
    return false;
}

bool geoWindow::handleEditorEvent(QEvent*)
{
    return false;
}

bool geoWindow::hoverHandles(QPointF)
{
    return false;
}

void geoWindow::clearHandleHover() {}

void geoWindow::updateEditHandlesOverlay() {}
