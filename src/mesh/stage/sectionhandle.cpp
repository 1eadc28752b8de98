/*
 * Keeps a 3D handle at a constant screen size and confines its drag to one axis. The start of a
 * drag records the handle's position and the axis parameter under the pointer; each move adds the
 * change in that parameter to the recorded start, so rounding does not build up. The scale depends
 * on the camera, so BuildRepresentation has to run again after zooming.
 */
#include "mesh/stage/sectionhandle.h"

#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

vtkStandardNewMacro(MeshSectionHandleRepresentation);

namespace {

// World point of a display position at a depth; false when the homogeneous weight vanishes.
bool displayToWorld(vtkRenderer* renderer, double x, double y, double z, double out[3])
{
    renderer->SetDisplayPoint(x, y, z);
    renderer->DisplayToWorld();
    double w[4];
    renderer->GetWorldPoint(w);
    if (std::abs(w[3]) < 1e-12)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = w[i] / w[3];
    return true;
}

}  // namespace

void MeshSectionHandleRepresentation::BuildRepresentation()
{
    vtkRenderer* renderer = this->Renderer;
    if (renderer && renderer->GetRenderWindow()) {
        double world[3];
        this->GetWorldPosition(world);
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        const int* size = renderer->GetRenderWindow()->GetSize();
        double shifted[3];
        // A sideways step of 12 percent of the window height at the handle's depth, measured in
        // world units, becomes the scale: 120 pixels in a window 1000 high.
        if (displayToWorld(renderer, display[0] + 0.12 * size[1], display[1], display[2], shifted)) {
            const double s = std::sqrt(vtkMath::Distance2BetweenPoints(world, shifted));
            // Ignoring changes below one millionth avoids needless modifications on each render.
            if (std::isfinite(s) && s > 0 && std::abs(s - lastUniformScale) > s * 1e-6) {
                this->SetUniformScale(s);
                lastUniformScale = s;
            }
        }
    }
    vtkPolygonalHandleRepresentation3D::BuildRepresentation();
}

bool MeshSectionHandleRepresentation::axisParameterAt(const double displayPos[2], double& t) const
{
    vtkRenderer* renderer = this->Renderer;
    const int axis = this->TranslationAxis;
    if (!renderer || axis < 0 || axis > 2)
        return false;
    double p0[3], p1[3];
    if (!displayToWorld(renderer, displayPos[0], displayPos[1], 0.0, p0) ||
        !displayToWorld(renderer, displayPos[0], displayPos[1], 1.0, p1))
        return false;
    double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double length = vtkMath::Norm(d);
    if (!(length > 0))
        return false;
    for (double& c : d)
        c /= length;
    const double w[3] = {startPosition[0] - p0[0], startPosition[1] - p0[1], startPosition[2] - p0[2]};
    const double f = d[axis];
    // This is the squared sine of the angle between ray and axis. Near zero the closest point is
    // undefined.
    const double denominator = 1.0 - f * f;
    if (denominator < 1e-6)
        return false;
    // The offset from startPosition. For a ray along Z and the X axis, f is 0 and t is the ray's x
    // minus the start's x.
    t = (f * vtkMath::Dot(d, w) - w[axis]) / denominator;
    return std::isfinite(t);
}

void MeshSectionHandleRepresentation::StartWidgetInteraction(double eventPos[2])
{
    vtkPolygonalHandleRepresentation3D::StartWidgetInteraction(eventPos);
    this->GetWorldPosition(startPosition);
    // Without a valid reference parameter the whole drag is ignored.
    dragValid = axisParameterAt(eventPos, startAxisParameter);
}

void MeshSectionHandleRepresentation::WidgetInteraction(double eventPos[2])
{
    double t = 0.0;
    if (!dragValid || !axisParameterAt(eventPos, t))
        return;
    double position[3] = {startPosition[0], startPosition[1], startPosition[2]};
    position[this->TranslationAxis] += t - startAxisParameter;
    this->SetWorldPosition(position);
}
