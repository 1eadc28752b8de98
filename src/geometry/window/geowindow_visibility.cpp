// How an entity's visibility reaches its actors, the tools and the selection; the hidden faces
// of a shape; the edge overlay of bodies and construction planes; the view cursor.
#include "geometry/window/geowindow.h"

#include "geometry/window/sketchpattern.h"
#include "geometry/window/sketchtransformtools.h"

#include "widgets/appearance.h"
#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/propname.h"
#include "geometry/window/shapepolydata.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QColor>
#include <QCursor>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

// The shown state is read once and pushed to whichever actors carry the name; a missing curve,
// shape or outline just skips its branch, so one call serves points, curves and shapes. Showing an
// entity again does not bring back a selection lost while it was hidden.
void geoWindow::applyEntityVisibility(const QString& name)
{
    const bool visible = isEntityShown(name);
    shownExtentChanged = true;
    // Tools holding a hidden entity let go of it here.
    if (!visible) {
        releaseHandleEntity(name);
        releaseTransformEntity(name);
        sketchPattern->removeEntity(name);
    }
    resetTrimHighlight();
    dimensionOverlay->setEntityVisible(name, visible);
    // constFind looks the name up without adding an entry, so a point or shape name leaves the
    // curve table as it was.
    if (auto curve = curves.constFind(name); curve != curves.constEnd())
        curve->actor->SetVisibility(visible);
    if (vtkActor* shape = shapes.value(name))
        shape->SetVisibility(visible);
    if (vtkActor* outline = bodyEdgeActors.value(name)) {
        auto* mapper = vtkPolyDataMapper::SafeDownCast(outline->GetMapper());
        const bool hasLines =
            mapper && mapper->GetInput() && mapper->GetInput()->GetNumberOfLines() > 0;
        // An empty outline stays hidden, and in wireframe only plane borders remain: a shown body
        // gives true && true && (false || false), so no outline. updateBodyEdgeOverlay applies the
        // same rule; change both together.
        outline->SetVisibility(visible && hasLines &&
                               (!wireframe || constructionPlanes.contains(name)));
    }
    if (!visible)
        dropFromSelection(name);
}

// Edits the recorded state only and restyles no actor. A caller that needs the new look on screen
// must follow with restyleActors, as refreshAllVisibility does.
void geoWindow::dropFromSelection(const QString& name)
{
    if (highlightedPoint == name)
        highlightedPoint.clear();
    if (hoveredPoint == name)
        hoveredPoint.clear();
    selectedNames.remove(name);
    selectedFaces.remove(name);
    pickedFaces.remove(name);
    highlightedFaces.remove(name);
    // If the highlight belongs to this body, everything in it goes, not just the entry removed
    // above.
    if (highlightedFacesBody == name) {
        highlightedFacesBody.clear();
        highlightedFaces.clear();
    }
    if (selectedCurve == name)
        selectedCurve.clear();
    if (selectedShape == name)
        selectedShape.clear();
    if (hoveredCurve == name)
        hoveredCurve.clear();
    if (hoveredShape == name) {
        hoveredShape.clear();
        // The face index only has meaning together with hoveredShape, so both are reset at once.
        hoveredFace = -1;
    }
}

void geoWindow::refreshAllVisibility()
{
    // The key lists are copies, so the loops do not iterate over the live tables while entities
    // are being updated.
    const QStringList pointList = points.keys();
    const QStringList curveList = curves.keys();
    const QStringList shapeList = shapes.keys();
    for (const QString& name : pointList)
        applyEntityVisibility(name);
    for (const QString& name : curveList)
        applyEntityVisibility(name);
    for (const QString& name : shapeList)
        applyEntityVisibility(name);
    // Runs once after the loops, when hidden names have already left the selection.
    restyleActors();
}

// Filtering starts from the stored full triangulation each time, so a face taken out of
// hiddenFaces reappears and filters never pile up.
void geoWindow::applyShapeFaceFilter(const QString& name)
{
    vtkActor* actor = shapes.value(name);
    vtkPolyData* full = shapeTriangulations.value(name);
    if (!actor || !full)
        return;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    if (!mapper)
        return;
    mapper->SetInputData(vrix::geoview::withoutHiddenFaces(full, hiddenFaces.value(name)));
    shownExtentChanged = true;
    // Must follow SetInputData: with hidden faces the overlay traces its lines from the mapper's
    // current input.
    updateBodyEdgeOverlay(name);
}

void geoWindow::updateBodyEdgeOverlay(const QString& name)
{
    const bool plane = constructionPlanes.contains(name);
    if (!plane && !bodyNames.contains(name)) {
        // take removes the table entry while the smart pointer keeps the actor alive until the
        // renderer has let go of it.
        if (vtkSmartPointer<vtkActor> outline = bodyEdgeActors.take(name))
            renderer->RemoveViewProp(outline);
        return;
    }
    vtkActor* shape = shapes.value(name);
    if (!shape)
        return;
    vtkSmartPointer<vtkActor> outline = bodyEdgeActors.value(name);
    if (!outline) {
        vtkNew<vtkPolyDataMapper> mapper;
        // This switch is static and affects VTK mappers in general. The negative offset below
        // pulls the lines towards the viewer, so they do not fight the faces they lie on for
        // depth.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -2.0);
        mapper->ScalarVisibilityOff();
        outline = vtkSmartPointer<vtkActor>::New();
        outline->SetMapper(mapper);
        // Clicks pass through the outline to the shape beneath, and the outline does not count
        // towards the view bounds.
        outline->SetPickable(false);
        outline->SetUseBounds(false);
        outline->GetProperty()->SetLineWidth(1.3f);
        outline->GetProperty()->SetLighting(false);
        renderer->AddViewProp(outline);
        bodyEdgeActors.insert(name, outline);
    }
    vrix::geoview::setPropName(outline, ((plane ? "Plane border: " : "Body edges: ") + name).toStdString());
    const QColor text = Appearance::viewTextColor();
    outline->GetProperty()->SetColor(text.redF(), text.greenF(), text.blueF());

    vtkSmartPointer<vtkPolyData> lines = bodyEdgeSources.value(name);
    // Stored edge lines serve only a body with no hidden faces. Planes and filtered bodies are
    // traced from the mesh on display, so a hidden face leaves no stray edges.
    if (!lines || plane || !hiddenFaces.value(name).isEmpty()) {
        auto* shapeMapper = vtkPolyDataMapper::SafeDownCast(shape->GetMapper());
        lines = vrix::geoview::bodyEdgeLines(shapeMapper ? shapeMapper->GetInput() : nullptr);
    }
    vtkPolyDataMapper::SafeDownCast(outline->GetMapper())->SetInputData(lines);
    outline->GetProperty()->SetOpacity(plane ? 1.0 : viewOpacity);
    // Copies the shape actor's visibility, so that must already be up to date.
    outline->SetVisibility(shape->GetVisibility() && (!wireframe || plane) &&
                           lines->GetNumberOfLines() > 0);
}

// The first matching mode wins, so face picking overrides the others. With no mode active the
// widget falls back to its inherited cursor.
void geoWindow::updateViewCursor()
{
    if (facePicking)
        vtkWidget->setCursor(Qt::CrossCursor);
    else if (faceSelectionMode)
        vtkWidget->setCursor(makeCrosshairCursor(Qt::white));
    else if (wholeShapeFaceMode)
        vtkWidget->setCursor(makeCrosshairCursor(QColor(80, 160, 255)));
    else if (sketchMode && editMode)
        vtkWidget->setCursor(makeCrosshairCursor(QColor(64, 160, 255)));
    else
        vtkWidget->unsetCursor();
}
