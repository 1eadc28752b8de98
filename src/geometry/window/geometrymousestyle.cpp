/*
 * Under the rotation lock the middle press starts a pan itself, and Rotate and Spin do nothing;
 * without it they go to the base style. The release ends the state that matches the lock, then
 * gives the focus back.
 */
#include "geometry/window/geometrymousestyle.h"

#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>

vtkStandardNewMacro(GeometryMouseStyle);

void GeometryMouseStyle::OnMiddleButtonDown()
{
    if (!rotationLocked) {
        mouseSet::OnMiddleButtonDown();
        return;
    }
    if (grabFocusOverRenderer())
        StartPan();
}

void GeometryMouseStyle::OnMiddleButtonUp()
{
    if (rotationLocked) {
        if (State == VTKIS_PAN)
            EndPan();
    } else if (State == VTKIS_ROTATE) {
        EndRotate();
    }
    if (Interactor)
        ReleaseFocus();
}

void GeometryMouseStyle::Rotate()
{
    if (!rotationLocked)
        mouseSet::Rotate();
}

void GeometryMouseStyle::Spin()
{
    if (!rotationLocked)
        mouseSet::Spin();
}
