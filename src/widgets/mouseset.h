#pragma once

#include <vtkInteractorStyleTrackballCamera.h>

#include <functional>

// The mouse style of the 3-D views. The left button is left to the windows (they pick with it);
// a middle drag rotates, a right drag pans, and a right press released within the drag
// threshold on both axes is a click reported to `clickCallback`. The wheel zooms as in the
// trackball style.
//
// Callers recognise an installed style by its VTK class name ("mouseSet") before using the
// operations below. Positions are VTK display coordinates (origin bottom left).
class mouseSet : public vtkInteractorStyleTrackballCamera {
public:
    static mouseSet* New();
    vtkTypeMacro(mouseSet, vtkInteractorStyleTrackballCamera);

    // Called with the release position of a right click; set before installing the style.
    std::function<void(int x, int y)> clickCallback;

    void OnMouseMove() override;
    void OnLeftButtonDown() override {}
    void OnLeftButtonUp() override {}
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnRightButtonUp() override;

    // Ends whatever the style is doing (a pending right press, a pan or a rotation).
    void cancelInteraction();
    // Ends an interaction whose button has been released without the style seeing it (the
    // release went to another window, for instance).
    void endStaleInteraction(bool middleHeld, bool rightHeld);

protected:
    mouseSet() = default;
    ~mouseSet() override = default;

    // Finds the renderer under the event position and takes the mouse focus; false (and no
    // focus) when the press is outside every renderer.
    bool grabFocusOverRenderer();

    // Pixels the pointer may move per axis before a right press becomes a pan.
    int dragThreshold = 4;
    int pressX = 0;
    int pressY = 0;
    bool rightPressPending = false;
    bool panning = false;

private:
    mouseSet(const mouseSet&) = delete;
    void operator=(const mouseSet&) = delete;
};
