// The section view of the mesh: an axis-aligned cut and the handle that drags it.
#include "mesh/stage/meshwindow.h"

#include "mesh/stage/sectionhandle.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCallbackCommand.h>
#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkPolygon.h>
#include <vtkPoints.h>
#include <vtkConeSource.h>
#include <vtkCubeAxesActor.h>
#include <vtkDataSetSurfaceFilter.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkHandleWidget.h>
#include <vtkLineSource.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTableBasedClipDataSet.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWidgetEvent.h>
#include <vtkWidgetEventTranslator.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <limits>

// Wires the section pipeline once: plane, clip filter, surface filter, mapper, actor. The actor
// starts hidden and the handle widget is not enabled here. The other section methods use these
// objects without null checks, so this has to run before them.
void meshWindow::initSection()
{
    sectionPlane = vtkSmartPointer<vtkPlane>::New();
    sectionClip = vtkSmartPointer<vtkTableBasedClipDataSet>::New();
    sectionClip->SetClipFunction(sectionPlane);
    // Keeps the part where the plane function is negative. As the normal points along the positive
    // axis, the side with the lower coordinates stays visible: a cut at 30 percent shows the
    // lowest 30 percent of the extent.
    sectionClip->InsideOutOn();
    sectionSurface = vtkSmartPointer<vtkDataSetSurfaceFilter>::New();
    sectionSurface->SetInputConnection(sectionClip->GetOutputPort());
    sectionActor = vtkSmartPointer<vtkActor>::New();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sectionSurface->GetOutputPort());
    // Without this the mapper could colour the cut by data arrays from the mesh instead of the
    // grey set in setSectionPosition.
    mapper->ScalarVisibilityOff();
    sectionActor->SetMapper(mapper);
    sectionActor->SetVisibility(false);
    renderer->AddActor(sectionActor);

    // The handle is drawn above the mesh, with the same camera.
    overlayRenderer = vtkSmartPointer<vtkRenderer>::New();
    renderWindow->SetNumberOfLayers(2);
    overlayRenderer->SetLayer(1);
    // Mouse events over the window must still find the main renderer, or camera moves would be
    // lost to this layer.
    overlayRenderer->InteractiveOff();
    overlayRenderer->SetActiveCamera(renderer->GetActiveCamera());
    renderWindow->AddRenderer(overlayRenderer);

    sectionHandle = vtkSmartPointer<MeshSectionHandleRepresentation>::New();
    // Leaves the handle out of the scene bounds, so it does not influence camera resets.
    sectionHandle->SetUseBounds(false);
    sectionHandle->GetProperty()->SetLineWidth(2.0f);
    sectionHandle->GetProperty()->SetLighting(false);
    sectionHandle->GetSelectedProperty()->SetLineWidth(3.0f);
    sectionHandle->GetSelectedProperty()->SetColor(1.0, 0.843, 0.216);
    sectionHandle->GetSelectedProperty()->SetLighting(false);

    sectionHandleWidget = vtkSmartPointer<vtkHandleWidget>::New();
    sectionHandleWidget->SetInteractor(renderWidget->interactor());
    sectionHandleWidget->SetDefaultRenderer(overlayRenderer);
    sectionHandleWidget->SetCurrentRenderer(overlayRenderer);
    sectionHandleWidget->SetRepresentation(sectionHandle);
    sectionHandleWidget->KeyPressActivationOff();
    // Higher than the default priority of widgets and interactor styles, so a press on the handle
    // starts a drag and not a camera move.
    sectionHandleWidget->SetPriority(0.7f);
    sectionHandleWidget->AllowHandleResizeOff();
    // Only the left button grabs and drags the handle; the others stay with the camera.
    vtkWidgetEventTranslator* translator = sectionHandleWidget->GetEventTranslator();
    for (unsigned long event :
         {vtkCommand::MiddleButtonPressEvent, vtkCommand::MiddleButtonReleaseEvent,
          vtkCommand::RightButtonPressEvent, vtkCommand::RightButtonReleaseEvent,
          vtkCommand::KeyPressEvent, vtkCommand::KeyReleaseEvent})
        translator->RemoveTranslation(event);

    // Both events lead to the same handler: during a drag it moves the cut, and at the end it runs
    // once more for the final position.
    vtkNew<vtkCallbackCommand> moved;
    moved->SetClientData(this);
    moved->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        static_cast<meshWindow*>(self)->sectionHandleMoved();
    });
    sectionHandleWidget->AddObserver(vtkCommand::InteractionEvent, moved);
    sectionHandleWidget->AddObserver(vtkCommand::EndInteractionEvent, moved);

    // The handle keeps its size on screen while the camera zooms.
    vtkNew<vtkCallbackCommand> starts;
    starts->SetClientData(this);
    starts->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        auto* view = static_cast<meshWindow*>(self);
        if (view->sectionHandleWidget && view->sectionHandleWidget->GetEnabled())
            view->sectionHandle->BuildRepresentation();
    });
    // StartEvent fires before each render, so the scale is worked out from the camera about to be
    // used. The callback holds a raw pointer to this window, and the returned tag is what
    // RemoveObserver needs.
    renderStartObserver = renderWindow->AddObserver(vtkCommand::StartEvent, starts);
}

// Builds the arrow along X with a total length of 1, from -0.5 to 0.5, and then turns it to the
// requested axis (1 to 3). The unit length matters because the representation multiplies it by its
// uniform scale to get the size on screen.
void meshWindow::buildSectionHandle(int axis)
{
    vtkNew<vtkAppendPolyData> pieces;
    auto line = [&](double x0, double x1) {
        vtkNew<vtkLineSource> source;
        source->SetPoint1(x0, 0, 0);
        source->SetPoint2(x1, 0, 0);
        source->Update();
        pieces->AddInputData(source->GetOutput());
    };
    line(0.0, 0.4);
    // The negative half is dashed and the positive half solid, which shows the direction of
    // growing coordinates. The dashes are 0.04 long at a pitch of 0.065: the first spans -0.4 to
    // -0.36, the last -0.075 to -0.035.
    for (int i = 0; i < 6; ++i)
        line(0.065 * i - 0.4, 0.065 * i - 0.36);
    for (double side : {-1.0, 1.0}) {
        vtkNew<vtkConeSource> cone;
        cone->SetCenter(0.45 * side, 0, 0);
        cone->SetDirection(side, 0, 0);
        cone->SetHeight(0.1);
        cone->SetRadius(0.0375);
        cone->SetResolution(12);
        cone->Update();
        pieces->AddInputData(cone->GetOutput());
    }
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(0.022);
    sphere->SetThetaResolution(12);
    sphere->SetPhiResolution(8);
    sphere->Update();
    pieces->AddInputData(sphere->GetOutput());
    pieces->Update();

    // Turning 90 degrees about Z takes +X to +Y, and -90 degrees about Y takes +X to +Z, so the
    // solid half keeps pointing to the positive side. Axis 1 needs no turn.
    vtkNew<vtkTransform> rotation;
    if (axis == 2)
        rotation->RotateZ(90.0);
    else if (axis == 3)
        rotation->RotateY(-90.0);
    vtkNew<vtkTransformPolyDataFilter> rotated;
    rotated->SetInputData(pieces->GetOutput());
    rotated->SetTransform(rotation);
    rotated->Update();
    auto shape = vtkSmartPointer<vtkPolyData>::New();
    shape->DeepCopy(rotated->GetOutput());
    sectionHandle->SetHandle(shape);
    // The representation counts axes from 0, the section from 1 because 0 there means no section.
    sectionHandle->SetTranslationAxis(axis - 1);
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double* colour = colours[axis - 1];
    sectionHandle->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
}

// Turns the dragged position into a percentage of the mesh extent. With bounds 2 to 10, a handle
// at 4 gives (4 - 2) * 100 / 8 = 25. A handle pulled to 12 gives 125, which setSectionPosition
// clamps to 100 before moving the handle back to 10.
void meshWindow::sectionHandleMoved()
{
    if (sectionAxis == 0 || !meshGrid)
        return;
    const int axis = sectionAxis - 1;
    const double* b = meshGrid->GetBounds();
    double p[3];
    sectionHandle->GetWorldPosition(p);
    const double extent = b[2 * axis + 1] - b[2 * axis];
    // A mesh that is flat along this axis has no range to divide by, so the drag changes nothing.
    if (extent > 0)
        setSectionPosition((p[axis] - b[2 * axis]) * 100.0 / extent);
}

// Values 1 to 3 choose the cut axis, and other values close the section. The percentage survives
// both, so a new axis starts at the same relative depth.
void meshWindow::setSection(int cross)
{
    readPendingMesh();
    clearQualitySelection();
    if (cross >= 1 && cross <= 3) {
        sectionAxis = cross;
        if (meshGrid && meshGrid->GetNumberOfCells() > 0 && meshGrid->GetNumberOfPoints() > 0) {
            buildSectionHandle(cross);
            // This call also enables the handle, emits the signal, switches the actors and
            // renders, so nothing is left to do here.
            setSectionPosition(sectionPositionPercent);
            return;
        }
        sectionHandleWidget->EnabledOff();
        sectionAxis = 0;
        emit sectionChanged(0, sectionPositionPercent);
        vrix::Prompt::warning(this, QStringLiteral("Section view"),
                              QStringLiteral("No volume mesh loaded. Generate/load mesh before sectioning."));
        return;
    }
    sectionHandleWidget->EnabledOff();
    sectionAxis = 0;
    emit sectionChanged(0, sectionPositionPercent);
    // Closing undoes what setSectionPosition changed: the whole mesh is shown again and the axes
    // go back from the bounds of the cut to those of the mesh.
    sectionActor->SetVisibility(false);
    if (meshGrid && meshGrid->GetNumberOfCells() > 0) {
        meshSurfaceActor->SetVisibility(true);
        meshEdgeActor->SetVisibility(true);
        axes()->SetBounds(meshGrid->GetBounds());
    }
    render();
}

// Places the cut at a percentage of the mesh bounds: with bounds 2 to 10, 25 percent gives 2 + 8 *
// 25 / 100 = 4. NaN and infinity are dropped before the stored value changes. Without an active
// axis the value is only stored and announced, ready for the next setSection.
void meshWindow::setSectionPosition(double positionPercent)
{
    readPendingMesh();
    if (!std::isfinite(positionPercent))
        return;
    clearQualitySelection();
    sectionPositionPercent = std::clamp(positionPercent, 0.0, 100.0);
    if (sectionAxis == 0) {
        emit sectionChanged(0, sectionPositionPercent);
        return;
    }
    if (!meshGrid || meshGrid->GetNumberOfCells() < 1 || meshGrid->GetNumberOfPoints() < 1)
        return;
    const int axis = sectionAxis - 1;
    double b[6];
    meshGrid->GetBounds(b);
    // The two coordinates across the axis do not affect the plane, but the mesh middle they give
    // is the target for placing the handle below.
    double origin[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    origin[axis] = b[2 * axis] + (b[2 * axis + 1] - b[2 * axis]) * sectionPositionPercent / 100.0;
    double normal[3] = {0, 0, 0};
    normal[axis] = 1.0;
    sectionPlane->SetNormal(normal);
    sectionPlane->SetOrigin(origin);
    // The cut is read just below, before any render would make the mapper run these filters.
    sectionClip->Update();
    sectionSurface->Update();
    vtkPolyData* cut = sectionSurface->GetOutput();

    double handle[3] = {origin[0], origin[1], origin[2]};
    // During a drag only the coordinate along the axis is corrected. Searching for a new place on
    // the cut face would make the handle jump sideways under the pointer.
    if (sectionHandleWidget->GetWidgetState() == vtkHandleWidget::Active) {
        sectionHandle->GetWorldPosition(handle);
        handle[axis] = origin[axis];
    } else {
        // On the cut face, nearest the middle of the mesh.
        const double largest =
            std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4], 1e-12});
        // Scales with the mesh: a largest extent of 5 allows a deviation of 5e-8. The floor of
        // 1e-12 keeps the tolerance above zero for a mesh without size.
        const double tolerance = largest * 1e-8;
        double best = std::numeric_limits<double>::infinity();
        vtkNew<vtkPolygon> polygon;
        vtkCellArray* polys = cut->GetPolys();
        vtkPoints* cutPoints = cut->GetPoints();
        std::vector<double> weights;
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        for (polys->InitTraversal(); cutPoints && polys->GetNextCell(npts, ids);) {
            // The clipped surface holds the outer skin as well as the cut face. A polygon counts
            // as cut face only if it has three or more points and all of them lie on the plane.
            bool onPlane = npts >= 3;
            for (vtkIdType k = 0; onPlane && k < npts; ++k)
                onPlane = std::abs(cutPoints->GetPoint(ids[k])[axis] - origin[axis]) <= tolerance;
            if (!onPlane)
                continue;
            polygon->GetPointIds()->SetNumberOfIds(npts);
            polygon->GetPoints()->SetNumberOfPoints(npts);
            for (vtkIdType k = 0; k < npts; ++k) {
                polygon->GetPointIds()->SetId(k, ids[k]);
                polygon->GetPoints()->SetPoint(k, cutPoints->GetPoint(ids[k]));
            }
            double closest[3], pcoords[3], dist2 = 0.0;
            int subId = 0;
            weights.assign(static_cast<size_t>(npts), 0.0);
            // A negative result marks a degenerate polygon. Inside and outside results both give a
            // usable closest point; the distance is 0 when the middle lies in the polygon. For a
            // hollow mesh the handle therefore lands on the nearest edge of material, and with no
            // match it stays at the middle.
            if (polygon->EvaluatePosition(origin, closest, subId, pcoords, dist2, weights.data()) < 0)
                continue;
            if (dist2 < best) {
                best = dist2;
                std::copy(closest, closest + 3, handle);
            }
        }
        handle[axis] = origin[axis];
    }
    sectionHandle->SetWorldPosition(handle);
    // Enabled even when the cut turns out empty, so the handle can still be dragged back into the
    // mesh.
    sectionHandleWidget->EnabledOn();
    emit sectionChanged(sectionAxis, sectionPositionPercent);

    if (cut->GetNumberOfCells() > 0) {
        vtkProperty* property = sectionActor->GetProperty();
        property->SetRepresentationToSurface();
        property->SetColor(0.35, 0.35, 0.35);
        property->EdgeVisibilityOn();
        property->SetLineWidth(1.0f);
        property->SetInterpolationToFlat();
        property->SetLighting(false);
        sectionActor->SetVisibility(true);
        meshSurfaceActor->SetVisibility(false);
        meshEdgeActor->SetVisibility(false);
        axes()->SetBounds(cut->GetBounds());
        // The visible geometry has changed, so the near and far planes are fitted to it again
        // without moving the camera.
        renderer->ResetCameraClippingRange();
    } else {
        // The clip left no cells. The full mesh stays hidden too, since showing it would look as
        // if there were no section.
        sectionActor->SetVisibility(false);
        meshSurfaceActor->SetVisibility(false);
        meshEdgeActor->SetVisibility(false);
    }
    render();
}
