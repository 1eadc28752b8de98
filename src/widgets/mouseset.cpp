/*
 * Turns right and middle mouse events into camera motion or a click. A right press is held as
 * pending until the pointer passes the threshold or the button is released, which decides between
 * pan and click. Pressing takes the event focus, and the release or cancel paths give it back.
 */
#include "widgets/mouseset.h"

#include <vtkCallbackCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>

#include <cstdlib>

vtkStandardNewMacro(mouseSet);

void mouseSet::OnMouseMove()
{
    // With a press at x = 100 and a threshold of 4, x = 104 can still be a click and x = 105
    // starts the pan. StartPan sets State, so the superclass call below already pans on this same
    // move.
    if (rightPressPending && State == VTKIS_NONE && !panning && Interactor) {
        const int* pos = Interactor->GetEventPosition();
        if (std::abs(pos[0] - pressX) > dragThreshold ||
            std::abs(pos[1] - pressY) > dragThreshold) {
            panning = true;
            StartPan();
        }
    }
    Superclass::OnMouseMove();
}

bool mouseSet::grabFocusOverRenderer()
{
    const int* pos = Interactor->GetEventPosition();
    FindPokedRenderer(pos[0], pos[1]);
    if (!CurrentRenderer)
        return false;
    GrabFocus(EventCallbackCommand);
    return true;
}

void mouseSet::OnMiddleButtonDown()
{
    if (grabFocusOverRenderer())
        StartRotate();
}

void mouseSet::OnMiddleButtonUp()
{
    if (State == VTKIS_ROTATE)
        EndRotate();
    if (Interactor)
        ReleaseFocus();
}

void mouseSet::OnRightButtonDown()
{
    if (!grabFocusOverRenderer())
        return;
    const int* pos = Interactor->GetEventPosition();
    pressX = pos[0];
    pressY = pos[1];
    rightPressPending = true;
    panning = false;
}

void mouseSet::OnRightButtonUp()
{
    if (!rightPressPending || !Interactor)
        return;
    const int* pos = Interactor->GetEventPosition();
    const int x = pos[0];
    const int y = pos[1];
    // Distance is tested again because a release can arrive far away without a move in between;
    // that is neither click nor pan.
    if (!panning && std::abs(x - pressX) <= dragThreshold &&
        std::abs(y - pressY) <= dragThreshold) {
        // State and focus are cleared first, so the callback runs with the style idle.
        rightPressPending = false;
        panning = false;
        ReleaseFocus();
        if (clickCallback)
            clickCallback(x, y);
        return;
    }
    rightPressPending = false;
    if (panning)
        EndPan();
    panning = false;
    ReleaseFocus();
}

void mouseSet::cancelInteraction()
{
    rightPressPending = false;
    panning = false;
    if (!Interactor)
        return;
    if (State != VTKIS_NONE)
        StopState();
    ReleaseFocus();
}

void mouseSet::endStaleInteraction(bool middleHeld, bool rightHeld)
{
    // rightPressPending stays set during a right-drag pan, so the first test ends that too.
    const bool stale = (rightPressPending && !rightHeld) ||
                       (State == VTKIS_ROTATE && !middleHeld) ||
                       (State == VTKIS_PAN && !middleHeld && !rightHeld);
    if (stale)
        cancelInteraction();
}
