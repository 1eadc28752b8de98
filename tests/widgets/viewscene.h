#pragma once

#include "platform/gui/vtkrenderwidget.h"

#include <QEvent>
#include <QPoint>

#include <vtkNew.h>
#include <vtkRenderer.h>

#include <array>

namespace vrix::test {

// A shown render widget with one renderer and a sphere at the origin, the camera reset on it.
struct ViewScene {
    VtkRenderWidget widget;
    vtkNew<vtkRenderer> renderer;

    explicit ViewScene(QSize size = {200, 150}, bool withRenderer = true);
    // Shows the widget and waits until it is exposed; false when it never is.
    bool show();

    struct Camera {
        std::array<double, 3> position;
        std::array<double, 3> focalPoint;
        std::array<double, 3> viewUp;
        // Unit vector from the camera towards the focal point.
        std::array<double, 3> direction() const;
    };
    Camera camera() const;

    // The VTK display position of a widget position (rows counted from the bottom).
    QPoint vtkPosition(QPoint widgetPos) const;
};

// Sends a mouse event to a widget, the way the window system would deliver it.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held);
// Press at `from`, move in `steps` even steps to `to`, release at `to`.
void dragMouse(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to, int steps = 4);

// Largest absolute difference between two 3-vectors.
double maxDifference(const std::array<double, 3>& a, const std::array<double, 3>& b);

}  // namespace vrix::test
