#pragma once

#include "widgets/mouseset.h"

// The mouse style of the geometry view: the shared view style with a right-click threshold of
// its own and a rotation lock. While the lock is set the middle button pans instead of rotating
// and nothing turns the camera, so a sketch keeps facing the viewer; pan and zoom stay.
// Windows find it on their interactor by the VTK class name "GeometryMouseStyle".
class GeometryMouseStyle : public mouseSet {
public:
    static GeometryMouseStyle* New();
    vtkTypeMacro(GeometryMouseStyle, mouseSet);

    bool rotationLocked = false;

    // Pixels a right press may move per axis and still be a click.
    void setClickThreshold(int pixels) { dragThreshold = pixels; }
    int clickThreshold() const { return dragThreshold; }

    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void Rotate() override;
    void Spin() override;

protected:
    GeometryMouseStyle() = default;
    ~GeometryMouseStyle() override = default;

private:
    GeometryMouseStyle(const GeometryMouseStyle&) = delete;
    void operator=(const GeometryMouseStyle&) = delete;
};
