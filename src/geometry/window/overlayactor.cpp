/*
 * Creates an empty poly data, a mapper reading it and an actor using that mapper, then applies the
 * requested Look, so a caller only has to fill in the geometry.
 */
#include "geometry/window/overlayactor.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace vrix::geoview {

vtkSmartPointer<vtkActor> overlayActor(const Look& look)
{
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    // An unset colour, or a line width or point size of zero, leaves VTK's own default in place.
    if (look.colour)
        property->SetColor((*look.colour)[0], (*look.colour)[1], (*look.colour)[2]);
    if (look.lineWidth > 0.0)
        property->SetLineWidth(float(look.lineWidth));
    if (look.pointSize > 0.0)
        property->SetPointSize(float(look.pointSize));
    property->SetRenderPointsAsSpheres(look.spheres);
    property->SetOpacity(look.opacity);
    property->SetLighting(look.lighting);
    if (look.wireframe)
        property->SetRepresentationToWireframe();
    actor->SetPickable(look.pickable);
    actor->SetUseBounds(look.bounds);
    actor->SetVisibility(look.visible);
    // The actor holds the mapper and the mapper holds the data, so both outlive the local
    // pointers.
    return actor;
}

}  // namespace vrix::geoview
