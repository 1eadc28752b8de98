#pragma once

#include <QString>

#include <array>
#include <functional>

class vtkDataArray;
class vtkFieldData;
class vtkRenderer;
class vtkRenderWindow;

// Rules of the result view's plots that need no view.

// The array of that (trimmed) name; else the first array, in index order, whose trimmed name
// matches ignoring letter case or ends in "/", ":", "." or "_" and the name (lower case).
vtkDataArray* findPlotFieldArray(vtkFieldData* data, const QString& name);
// Ends of a volume-fraction range within 1e-12 of 0 or 1 become exactly 0 or 1; only for
// "alpha.phase1" and "alpha.phase2".
void snapVolumeFractionRange(const QString& field, double& min, double& max);
// Trimmed, every run of characters other than letters, digits, "_" and "-" made one "_".
QString sanitizeFileNamePart(const QString& text);
// Renders the window at width × height and writes it as a PNG; the window's size is restored.
// False for no window, an empty path or a failed write.
bool saveRenderWindowImage(vtkRenderWindow* window, const QString& path, int width, int height,
                           bool offScreen, const std::function<void()>& beforeCapture);
// The same, but the window is not drawn again at its own size: for a window whose next frame
// is drawn anyway (a view's render widget repaints after the image).
bool writeRenderWindowImage(vtkRenderWindow* window, const QString& path, int width, int height,
                            bool offScreen, const std::function<void()>& beforeCapture);
// Looks straight at a plane from its front in parallel projection, framing the bounds.
void fitCameraToPlane(vtkRenderer* renderer, const std::array<double, 3>& normal,
                      const double bounds[6], double distanceFactor, double scaleFactor);
// The shown patch name reads as an interface side or a baffle.
bool isInterfaceOrBafflePatchName(const QString& name);
