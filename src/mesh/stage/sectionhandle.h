#pragma once

#include <vtkPolygonalHandleRepresentation3D.h>

// The section view's handle: keeps the same size on screen whatever the zoom, and moves only
// along its translation axis, to the point of the axis nearest the pointer ray.
class MeshSectionHandleRepresentation : public vtkPolygonalHandleRepresentation3D {
public:
    static MeshSectionHandleRepresentation* New();
    vtkTypeMacro(MeshSectionHandleRepresentation, vtkPolygonalHandleRepresentation3D);

    void BuildRepresentation() override;
    void StartWidgetInteraction(double eventPos[2]) override;
    void WidgetInteraction(double eventPos[2]) override;

    // Position along the translation axis (through the drag's start position) closest to the
    // pointer ray at a display position; false when the ray is nearly parallel to the axis or
    // the projection degenerates.
    bool axisParameterAt(const double displayPos[2], double& t) const;

protected:
    MeshSectionHandleRepresentation() = default;
    ~MeshSectionHandleRepresentation() override = default;

private:
    MeshSectionHandleRepresentation(const MeshSectionHandleRepresentation&) = delete;
    void operator=(const MeshSectionHandleRepresentation&) = delete;

    double startPosition[3] = {0, 0, 0};
    double startAxisParameter = 0.0;
    double lastUniformScale = 0.0;
    bool dragValid = false;
};
