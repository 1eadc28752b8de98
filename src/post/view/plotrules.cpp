/*
 * Finds field arrays by loosely written names, tidies ranges and file names, captures a render
 * window as a PNG, aims a camera at a plane and sorts patch names. The functions keep no results
 * between calls. The two capture functions share one path: writeRenderWindowImage resizes,
 * renders, grabs, writes and restores, and saveRenderWindowImage adds one more render. What the
 * window or camera needs is passed in, so the caller decides when to call.
 */
#include "post/view/plotrules.h"

#include "post/compute/resultpatchnames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkFieldData.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cmath>

vtkDataArray* findPlotFieldArray(vtkFieldData* data, const QString& name)
{
    const QString wanted = name.trimmed();
    if (!data || wanted.isEmpty())
        return nullptr;
    if (vtkDataArray* exact = data->GetArray(wanted.toUtf8().constData()))
        return exact;
    const QString lower = wanted.toLower();
    for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
        vtkDataArray* array = data->GetArray(i);
        // GetArray(i) gives null for an array that is not numeric, such as one of strings, and an
        // array may also have no name.
        if (!array || !array->GetName())
            continue;
        const QString own = QString::fromUtf8(array->GetName()).trimmed();
        if (own.isEmpty())
            continue;
        // Both loose tests run on one array before the next is looked at. With "p" wanted,
        // "region/p" at index 0 therefore wins over "P" at index 1.
        if (own.compare(wanted, Qt::CaseInsensitive) == 0)
            return array;
        const QString ownLower = own.toLower();
        // The separator must stand before the name: "p" finds "region/p" but not "temp".
        for (const QChar separator : {u'/', u':', u'.', u'_'})
            if (ownLower.endsWith(separator + lower))
                return array;
    }
    return nullptr;
}

void snapVolumeFractionRange(const QString& field, double& min, double& max)
{
    if (field.compare(QLatin1String("alpha.phase1"), Qt::CaseInsensitive) != 0
        && field.compare(QLatin1String("alpha.phase2"), Qt::CaseInsensitive) != 0)
        return;
    const auto snap = [](double& x) {
        // Only rounding noise is removed: 1e-15 becomes 0 and 0.9999999999999 becomes 1, while
        // 0.999 stays as it is.
        if (std::abs(x) <= 1e-12)
            x = 0.0;
        else if (std::abs(x - 1.0) <= 1e-12)
            x = 1.0;
    };
    snap(min);
    snap(max);
}

QString sanitizeFileNamePart(const QString& text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-]+"));
    QString out = text.trimmed();
    // "alpha.phase1 (m/s)" becomes "alpha_phase1_m_s_". An empty text stays empty, so a caller
    // that needs a name must check for that.
    out.replace(unsafe, QStringLiteral("_"));
    return out;
}

bool saveRenderWindowImage(vtkRenderWindow* window, const QString& path, int width, int height,
                           bool offScreen, const std::function<void()>& beforeCapture)
{
    if (!window || path.isEmpty())
        return false;
    const bool written = writeRenderWindowImage(window, path, width, height, offScreen, beforeCapture);
    // The size is already restored, but the last frame was drawn at the image's size; this draws
    // the window again at its own, after a failed write too.
    window->Render();
    return written;
}

bool writeRenderWindowImage(vtkRenderWindow* window, const QString& path, int width, int height,
                            bool offScreen, const std::function<void()>& beforeCapture)
{
    if (!window || path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int* size = window->GetSize();
    // Copied as numbers because GetSize returns a pointer to the window's own size, which SetSize
    // below overwrites.
    const int oldWidth = size ? size[0] : 0;
    const int oldHeight = size ? size[1] : 0;
    const vtkTypeBool oldOffScreen = window->GetOffScreenRendering();
    if (offScreen)
        window->SetOffScreenRendering(true);
    window->SetSize(width, height);
    // Rendered before the callback, so that the callback meets a window already drawn at the
    // image's size.
    window->Render();
    // A second render only shows what the callback changed.
    if (beforeCapture) {
        beforeCapture();
        window->Render();
    }

    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window);
    grab->SetScale(1);
    // The frame was rendered just now: rendering it again for the grab would draw the same.
    grab->ShouldRerenderOff();
    grab->SetInputBufferTypeToRGBA();
    grab->ReadFrontBufferOff();
    grab->Update();
    vtkNew<vtkPNGWriter> writer;
    writer->SetFileName(QDir::toNativeSeparators(path).toLocal8Bit().constData());
    writer->SetInputConnection(grab->GetOutputPort());
    writer->Write();
    const bool written = writer->GetErrorCode() == vtkErrorCode::NoError;

    // Nothing returns early after the resize, so size and off-screen mode are put back after a
    // failed write as well.
    window->SetSize(oldWidth, oldHeight);
    window->SetOffScreenRendering(oldOffScreen);
    return written;
}

void fitCameraToPlane(vtkRenderer* renderer, const std::array<double, 3>& normal,
                      const double bounds[6], double distanceFactor, double scaleFactor)
{
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    double n[3] = {normal[0], normal[1], normal[2]};
    // A normal shorter than 1e-6 has no usable direction and is replaced by the x axis.
    if (vtkMath::Dot(n, n) < 1e-12) {
        n[0] = 1.0;
        n[1] = n[2] = 0.0;
    } else {
        vtkMath::Normalize(n);
    }
    const double c[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                         0.5 * (bounds[4] + bounds[5])};
    const double dx = bounds[1] - bounds[0];
    const double dy = bounds[3] - bounds[2];
    const double dz = bounds[5] - bounds[4];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // At least 1, so that bounds without extent do not put the camera on its own focal point.
    const double distance = std::max(1.0, d * distanceFactor);
    double h[3] = {0.0, 1.0, 0.0};
    // Within about 18 degrees of the y axis the normal is nearly parallel to the hint (0, 1, 0)
    // and their cross product nearly vanishes, so x serves as the hint instead.
    if (std::abs(n[1]) >= 0.95) {
        h[0] = 1.0;
        h[1] = 0.0;
    }
    double r[3];
    vtkMath::Cross(h, n, r);
    vtkMath::Normalize(r);
    double up[3];
    // The up vector is the part of the hint at right angles to the normal: n = (0, 0, 1) gives r =
    // (1, 0, 0) and up = (0, 1, 0).
    vtkMath::Cross(n, r, up);
    vtkMath::Normalize(up);
    camera->SetFocalPoint(c);
    // The camera stands at the centre minus n times the distance and so looks along +n.
    camera->SetPosition(c[0] - distance * n[0], c[1] - distance * n[1], c[2] - distance * n[2]);
    camera->SetViewUp(up);
    camera->OrthogonalizeViewUp();
    camera->ParallelProjectionOn();
    const double e = std::max(dx, dy);
    // The parallel scale is half the visible height. A box 2 wide and 1 high with a factor of 1.1
    // gets 0.5 * 1.1 * 2 = 1.1; bounds without extent in x and y use the diagonal.
    camera->SetParallelScale(0.5 * scaleFactor * (e > 0.0 ? e : d));
    renderer->ResetCameraClippingRange();
}

bool isInterfaceOrBafflePatchName(const QString& name)
{
    // Lower case is needed because the literals below are lower case. The hyphens count: a side
    // name "baffle-1" passes, "baffles" does not.
    const QString n = interfaceSideFromPatchName(name).trimmed().toLower();
    return n.endsWith(QLatin1String("_master")) || n.endsWith(QLatin1String("_slave"))
           || n == QLatin1String("baffle") || n.startsWith(QLatin1String("baffle-"))
           || n.endsWith(QLatin1String("-baffle")) || n == QLatin1String("interface")
           || n.startsWith(QLatin1String("interface-")) || n.endsWith(QLatin1String("-interface"))
           || n.contains(QLatin1String("_to_")) || n.startsWith(QLatin1String("ifc_"));
}
