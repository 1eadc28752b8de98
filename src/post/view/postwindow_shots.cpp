// Images of the whole view (screenshots, animation frames) and the camera kept around them.
#include "post/view/postwindow.h"

#include "base/logger.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"

#include <QDir>
#include <QImage>

#include <vtkCamera.h>
#include <vtkRenderer.h>

QImage postWindow::viewImage()
{
    if (!renderWidget)
        return {};
    // The frame is rendered for the grab itself: a grab of what the widget last composed may
    // be stale while the view's updates are held back (the animation does that).
    const QImage frame = renderWidget->grabFrame();
    if (frame.isNull())
        return {};
    return frame.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool postWindow::saveViewImage(const QString& outputFile)
{
    if (!renderWidget || outputFile.trimmed().isEmpty())
        return false;
    const QImage frame = viewImage();
    return !frame.isNull() && frame.save(outputFile, "PNG");
}

void postWindow::screenShot(bool shot)
{
    if (!shot)
        return;
    vrix::Prompt::FileRequest request;
    request.caption = tr("Save Screenshot");
    request.directory = projectDir + QStringLiteral("/Result") + QStringLiteral("/screenshot.png");
    request.filter = tr("PNG Image (*.png)");
    QString path = vrix::Prompt::current().saveFileName(this, request);
    if (path.isEmpty())
        return;
    // A blank name is no file to write, with or without the ending.
    if (!path.trimmed().isEmpty() && !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    if (saveViewImage(path))
        Logger::instance().log(0, QString(), QStringLiteral("Screenshot saved to: ") + path);
    else
        Logger::instance().log(2, QStringLiteral("ERR050"),
                               QStringLiteral("Failed to save screenshot to: ") + path);
}

void postWindow::setPreserveCamera(bool preserve)
{
    preserveCamera = preserve;
}

CameraState postWindow::captureCameraState() const
{
    CameraState state;
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera)
        return state;
    camera->GetPosition(state.position.data());
    camera->GetFocalPoint(state.focalPoint.data());
    camera->GetViewUp(state.viewUp.data());
    state.parallelScale = camera->GetParallelScale();
    state.viewAngle = camera->GetViewAngle();
    state.parallelProjection = camera->GetParallelProjection() != 0;
    return state;
}

void postWindow::applyCameraState(const CameraState& state)
{
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    camera->SetPosition(state.position.data());
    camera->SetFocalPoint(state.focalPoint.data());
    camera->SetViewUp(state.viewUp.data());
    camera->SetParallelProjection(state.parallelProjection);
    camera->SetParallelScale(state.parallelScale);
    camera->SetViewAngle(state.viewAngle);
    renderer->ResetCameraClippingRange();
    render();
}
