#pragma once

#include <QColor>

#include <functional>

class QObject;
class vtkRenderer;

namespace vrix {
class VtkRenderWidget;
}

// Lays the view-orientation control over the bottom-left corner of a 3-D view: the world axes
// as the camera sees them, with a clickable letter at the tip of each half-axis. A click asks
// `viewCallback` for a view along that axis with a code +1/+2/+3 (camera on the +X/+Y/+Z side)
// or -1/-2/-3; clicking the letter of the side the camera is already on asks for the opposite
// side. The control never moves the camera itself. `enabledTest` may be empty (always
// enabled); while it returns false the control neither highlights nor reports. The view owns
// the control.
void attachAxisViewControl(vrix::VtkRenderWidget* view, vtkRenderer* renderer,
                           std::function<void(int)> viewCallback,
                           std::function<bool()> enabledTest = {});

// Puts the renderer's camera on the side of the visible props that a view code names (+1/+2/+3
// on the +X/+Y/+Z side, -1/-2/-3 on the other), looking at their centre from 2.5 times half
// their diagonal (1 when they have no size; the focal point when nothing is visible), with Z up
// (Y up for the Z axis). Other codes change nothing and give false. It does not render.
bool lookAlongAxis(vtkRenderer* renderer, int code);

// Where the control takes the colour of its letters, and how it follows a change of
// appearance: `observe` registers a callback with the given owner object that runs at once and
// again whenever the appearance changes. Set once by the program; without it the letters are
// white and never restyled.
using AxisViewTextColor = std::function<QColor()>;
using AxisViewThemeObserver = std::function<void(QObject* owner, std::function<void()> callback)>;
void setAxisViewTheme(AxisViewTextColor textColor, AxisViewThemeObserver observe);
