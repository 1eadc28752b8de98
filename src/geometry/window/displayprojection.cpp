/*
 * Turns world points into display coordinates with a 4x4 matrix product followed by a scale and
 * offset per axis. The constructor reads both from the renderer once, so an instance is out of
 * date as soon as the camera, viewport or window size changes; converting a point no longer
 * touches the renderer.
 */
#include "geometry/window/displayprojection.h"

#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace vrix::geoview {

DisplayProjection::DisplayProjection(vtkRenderer* renderer)
{
    // The matrix vtkRenderer::WorldToView uses.
    vtkMatrix4x4* m = renderer->GetActiveCamera()->GetCompositeProjectionTransformMatrix(
        renderer->GetTiledAspectRatio(), 0.0, 1.0);
    std::copy(&m->Element[0][0], &m->Element[0][0] + 16, matrix);
    // View to display is affine along each axis: read it off two corners.
    double low[3], high[3];
    renderer->SetViewPoint(-1.0, -1.0, 0.0);
    renderer->ViewToDisplay();
    renderer->GetDisplayPoint(low);
    renderer->SetViewPoint(1.0, 1.0, 0.0);
    renderer->ViewToDisplay();
    renderer->GetDisplayPoint(high);
    // With display corners at 0 and 800, scale and offset are both 400, so view x 0.5 lands on
    // 600.
    scaleX = (high[0] - low[0]) / 2.0;
    offsetX = (high[0] + low[0]) / 2.0;
    scaleY = (high[1] - low[1]) / 2.0;
    offsetY = (high[1] + low[1]) / 2.0;
}

void DisplayProjection::operator()(geometry::Point3 p, double display[3]) const
{
    const double* m = matrix;
    double v[4];
    for (int row = 0; row < 4; ++row)
        v[row] = m[4 * row] * p.x + m[4 * row + 1] * p.y + m[4 * row + 2] * p.z + m[4 * row + 3];
    // A point with w = 0 has no finite projection and keeps its undivided values.
    if (v[3] != 0.0) {
        v[0] /= v[3];
        v[1] /= v[3];
        v[2] /= v[3];
    }
    display[0] = offsetX + scaleX * v[0];
    display[1] = offsetY + scaleY * v[1];
    display[2] = v[2];
}

std::array<double, 3> DisplayProjection::of(vtkRenderer* renderer, geometry::Point3 p)
{
    const DisplayProjection project(renderer);
    std::array<double, 3> display;
    project(p, display.data());
    return display;
}

}  // namespace vrix::geoview
