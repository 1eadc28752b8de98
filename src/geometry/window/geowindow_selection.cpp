// What the geometry view shows as selected, highlighted and hovered, and its camera fits.
#include "geometry/window/geowindow.h"

#include "widgets/appearance.h"
#include "geometry/window/propname.h"
#include "geometry/window/shapepolydata.h"

#include <QColor>
#include <QFrame>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStringArray.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace {

using Rgb = std::array<double, 3>;
using Bytes = std::array<unsigned char, 3>;

// The colours come in two forms: fractions for actor properties and bytes for cells and points.
// The pairs match closely, as with 0.55 * 255 = 140.25 beside 140, so change both together or a
// body will shift colour when it gains face colours.
constexpr Rgb kSelected{1.0, 0.86, 0.24};
constexpr Rgb kHovered{0.0, 0.92, 1.0};
constexpr Rgb kCurveDefault{0.1, 0.85, 0.3};
constexpr Rgb kShapeDefault{0.2, 0.55, 0.95};
constexpr Bytes kSelectedBytes{255, 220, 60};
constexpr Bytes kHoveredBytes{0, 235, 255};
constexpr Bytes kShapeBytes{51, 140, 242};
constexpr Bytes kPointBytes{240, 65, 65};
constexpr Bytes kPickedBytes{255, 255, 255};
// 102 of 255 is an opacity of 0.4 for picked faces.
constexpr unsigned char kPickedAlpha = 102;
// The name by which restyleActors finds the array it attached earlier, so that it can be reused.
constexpr char kFaceColourArray[] = "FaceSelectionColor";

// The colour's own alpha is not applied; opacity is set separately.
void setColour(vtkProperty* property, const QColor& colour)
{
    property->SetColor(colour.redF(), colour.greenF(), colour.blueF());
}

// The face index of every cell, as ints.
std::vector<int> cellFaces(vtkDataArray* faces, vtkIdType cellCount)
{
    // Cells beyond the end of the array keep -1, the value that hoveredFace and pickFace also use
    // for no face.
    std::vector<int> result(std::size_t(cellCount), -1);
    const vtkIdType known = std::min(cellCount, faces->GetNumberOfTuples());
    // The usual int array is copied in one go, which relies on one value per cell. Other types are
    // read and converted cell by cell.
    if (auto* ints = vtkIntArray::SafeDownCast(faces)) {
        const int* values = ints->GetPointer(0);
        std::copy(values, values + known, result.begin());
    } else {
        for (vtkIdType c = 0; c < known; ++c)
            result[std::size_t(c)] = int(faces->GetComponent(c, 0));
    }
    return result;
}

}  // namespace

// Decides whether an entity should be visible, from its own switch and, in sketch mode, from
// whether it lies in the sketch plane. A name that is a point is judged as a point, even if other
// geometry shares it.
bool geoWindow::isEntityShown(const QString& name) const
{
    auto point = points.constFind(name);
    if (point != points.constEnd()) {
        if (!pointVisibility.value(name, true))
            return false;
        return !sketchMode || plane.contains(*point);
    }
    if (!visibility.value(name, true))
        return false;
    // While a face is being picked, construction planes stay available wherever they lie.
    if (facePicking && constructionPlanes.contains(name))
        return true;
    // Bodies remain visible during a sketch although they extend beyond its plane.
    if (!sketchMode || bodyNames.contains(name))
        return true;
    auto curve = curves.constFind(name);
    // One point off the plane hides the whole curve.
    if (curve != curves.constEnd())
        return std::all_of(curve->points.begin(), curve->points.end(),
                           [this](const Point3& p) { return plane.contains(p); });
    auto shape = shapeTriangulations.constFind(name);
    if (shape == shapeTriangulations.constEnd() || !*shape)
        return false;
    // Other shapes are judged by all corners of the stored triangulation; one without points
    // counts as not shown.
    vtkPoints* corners = (*shape)->GetPoints();
    if (!corners || corners->GetNumberOfPoints() == 0)
        return false;
    for (vtkIdType i = 0; i < corners->GetNumberOfPoints(); ++i) {
        double p[3];
        corners->GetPoint(i, p);
        if (!plane.contains({p[0], p[1], p[2]}))
            return false;
    }
    return true;
}

// Derives the colours and opacities of points, curves and shapes from the selection, highlight and
// hover state. Callers change that state first and then call this once.
void geoWindow::restyleActors()
{
    // An edge highlighted on a body does not coexist with these other highlights, so any of them
    // removes it.
    if (!highlightedPoint.isEmpty() || !selectedCurve.isEmpty() || !selectedShape.isEmpty() ||
        !highlightedFaces.isEmpty()) {
        selectedEdgeName.clear();
        if (selectedEdgeActor)
            selectedEdgeActor->SetVisibility(false);
    }
    rebuildPointActor(false);

    for (auto it = curves.cbegin(); it != curves.cend(); ++it) {
        // Selection takes precedence over hover, so a selected curve does not change colour under
        // the pointer.
        const bool selected = it.key() == selectedCurve || selectedNames.contains(it.key());
        const bool hovered = it.key() == hoveredCurve;
        vtkProperty* property = it->actor->GetProperty();
        const Rgb& colour = selected ? kSelected : hovered ? kHovered : kCurveDefault;
        property->SetColor(colour[0], colour[1], colour[2]);
        property->SetLineWidth(selected || hovered ? 3.0f : 2.0f);
    }

    const QColor textColour = Appearance::viewTextColor();
    // The view's opacity as a byte for per-cell colours: 0.5 gives 127.5, rounded to 128.
    const auto selectedAlpha = static_cast<unsigned char>(std::lround(viewOpacity * 255.0));
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
        const QString& name = it.key();
        vtkActor* actor = *it;
        auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
        vtkActor* outline = bodyEdgeActors.value(name);
        const bool pickHit = name == pickFaceShape && pickFace >= 0;
        const bool wholeHit =
            wholeShapeFaceMode && (name == hoveredShape || name == selectedShape);
        // In face mode the actor is made opaque below and each cell carries its own alpha, so that
        // picked faces can be more or less transparent than the rest.
        const bool faceMode = pickHit || wholeHit || pickedFaces.contains(name) ||
                              (faceSelectionMode && name == hoveredShape);
        // Where single faces are chosen or picked, the body as a whole does not count as selected;
        // otherwise its colour would hide which faces are meant.
        const bool selected = (name == selectedShape || selectedNames.contains(name)) &&
                              !selectedFaces.contains(name) && !pickHit;
        const bool hovered = name == hoveredShape;

        // Construction planes have a scheme of their own and skip the face colours. Their opacity
        // rises from 0.16 to 0.26 on hover and 0.32 when selected, while the border stays opaque.
        if (constructionPlanes.contains(name)) {
            const QColor colour = selected ? QColor(255, 220, 60)
                                  : hovered ? QColor(0, 235, 255)
                                            : QColor(255, 177, 65);
            setColour(actor->GetProperty(), colour);
            actor->GetProperty()->SetOpacity(selected ? 0.32 : hovered ? 0.26 : 0.16);
            if (mapper)
                mapper->ScalarVisibilityOff();
            if (outline) {
                setColour(outline->GetProperty(), colour);
                outline->GetProperty()->SetOpacity(1.0);
            }
            continue;
        }

        if (outline) {
            // The outline turns dark on a body that is marked in some way, to stand out against
            // the lighter fill.
            const bool dark = faceMode || selected || hovered || selectedFaces.contains(name) ||
                              highlightedFaces.contains(name);
            setColour(outline->GetProperty(), dark ? QColor("#20262e") : textColour);
        }
        actor->GetProperty()->SetOpacity(faceMode ? 1.0 : viewOpacity);
        // The whole body takes the hover colour only when no single face is under the pointer.
        const Rgb& colour = selected                      ? kSelected
                            : hovered && hoveredFace < 0 ? kHovered
                                                         : kShapeDefault;
        actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
        if (!mapper)
            continue;
        // Off first, so a shape that leaves the loop early goes back to the actor's colour and
        // loses face colours from an earlier pass.
        mapper->ScalarVisibilityOff();

        vtkPolyData* data = mapper->GetInput();
        vtkDataArray* faceArray =
            data ? data->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray) : nullptr;
        // Filling a colour per cell is worth the pass only if some face differs from the rest of
        // the body.
        const bool needsFaceColours =
            selectedFaces.contains(name) || highlightedFaces.contains(name) ||
            pickedFaces.contains(name) || (hovered && hoveredFace >= 0) || pickHit || wholeHit;
        if (!faceArray || !needsFaceColours)
            continue;

        const QSet<int> picked = pickedFaces.value(name);
        const QSet<int> chosen = selectedFaces.value(name) + highlightedFaces.value(name);
        // The fourth component is alpha, written only in face mode; otherwise the actor's opacity
        // covers all cells.
        const int components = faceMode ? 4 : 3;
        const vtkIdType cellCount = data->GetNumberOfCells();
        const std::vector<int> faces = cellFaces(faceArray, cellCount);
        vtkSmartPointer<vtkUnsignedCharArray> colours =
            vtkUnsignedCharArray::SafeDownCast(data->GetCellData()->GetArray(kFaceColourArray));
        // The array is reused while its component count fits. Switching between three and four
        // components needs a new one, as the layout in memory differs.
        if (!colours || colours->GetNumberOfComponents() != components) {
            colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
            colours->SetName(kFaceColourArray);
            colours->SetNumberOfComponents(components);
        }
        colours->SetNumberOfTuples(cellCount);
        unsigned char* out = colours->GetPointer(0);
        for (vtkIdType c = 0; c < cellCount; ++c, out += components) {
            const int f = faces[std::size_t(c)];
            Bytes rgb = kShapeBytes;
            unsigned char alpha = selectedAlpha;
            // The first match wins: picked, then selected or highlighted, then hovered, then the
            // default. With wholeHit every cell takes the picked colour.
            if (wholeHit || (pickHit && f == pickFace) || picked.contains(f) ||
                (faceSelectionMode && hovered && f == hoveredFace)) {
                rgb = kPickedBytes;
                alpha = kPickedAlpha;
            } else if (selected || chosen.contains(f)) {
                rgb = kSelectedBytes;
            } else if (hovered && (hoveredFace < 0 || f == hoveredFace)) {
                rgb = kHoveredBytes;
            }
            std::copy(rgb.begin(), rgb.end(), out);
            if (components == 4)
                out[3] = alpha;
        }
        // The bytes were written through a raw pointer, which VTK does not notice. Without this
        // call a reused array could keep its old colours on screen.
        colours->Modified();
        data->GetCellData()->SetScalars(colours);
        mapper->SetScalarModeToUseCellData();
        // The values are to be used as colours directly, not looked up in a table.
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
    }
    requestRender();
}

// Builds the point cloud afresh from the shown points, with their colours. With refit the camera
// is fitted to the scene, except in sketch mode.
void geoWindow::rebuildPointActor(bool refit)
{
    vtkNew<vtkPoints> glyphs;
    glyphs->SetDataTypeToDouble();
    vtkNew<vtkCellArray> vertices;
    vtkNew<vtkStringArray> names;
    names->SetName("GeometryPointName");
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetName("PointColor");
    colours->SetNumberOfComponents(3);
    // pointNames is filled in step with the vertices, so entry i names cell i. Hidden points are
    // skipped in both, which keeps the numbering aligned.
    pointNames.clear();
    std::vector<Point3> shown;
    shown.reserve(std::size_t(points.size()));
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        if (!isEntityShown(it.key()))
            continue;
        shown.push_back(*it);
        const vtkIdType id = glyphs->InsertNextPoint(it->x, it->y, it->z);
        vertices->InsertNextCell(1, &id);
        names->InsertNextValue(it.key().toUtf8().constData());
        pointNames.append(it.key());
        const Bytes& rgb = it.key() == highlightedPoint || selectedNames.contains(it.key())
                               ? kSelectedBytes
                           : it.key() == hoveredPoint ? kHoveredBytes
                                                      : kPointBytes;
        colours->InsertNextTypedTuple(rgb.data());
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(glyphs);
    cloud->SetVerts(vertices);
    cloud->GetFieldData()->AddArray(names);
    cloud->GetPointData()->SetScalars(colours);
    pointMapper->SetInputData(cloud);
    pointActor->SetVisibility(!pointNames.isEmpty());

    // A change of colours only (hover, selection) leaves the shown extent as it was: the origin
    // axes and the clipping range, which cost a pass over every actor, stay.
    const bool samePoints = std::equal(
        shown.begin(), shown.end(), shownPointPositions.begin(), shownPointPositions.end(),
        [](const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; });
    // Moved only after the comparison, which needs the old and new positions side by side.
    shownPointPositions = std::move(shown);
    if (samePoints && !shownExtentChanged && !refit) {
        requestRender();
        return;
    }
    // Cleared just before the work it asks for, so later changes of colour can take the short path
    // again.
    shownExtentChanged = false;
    resizeOriginAxes();
    if (!refit || sketchMode) {
        renderer->ResetCameraClippingRange();
        requestRender();
    } else {
        focusOnAllGeometry(false);
    }
}

// Makes name the highlighted entity in whichever of the point, curve and shape roles it has. A
// hidden entity is not highlighted, and an empty name clears the whole selection.
void geoWindow::highlightGeometry(const QString& name)
{
    selectedEdgeName.clear();
    if (selectedEdgeActor)
        selectedEdgeActor->SetVisibility(false);
    // The rotation and translation tools drop an entity that is no longer the selection.
    if (sketchRotationEntity() != name)
        releaseTransformEntity(sketchRotationEntity());
    if (sketchTranslationEntity() != name)
        releaseTransformEntity(sketchTranslationEntity());
    if (name.isEmpty()) {
        clearSelection();
        return;
    }
    highlightedFaces.clear();
    highlightedFacesBody.clear();
    // The two multi-pick tools collect names over several calls; with other tools each highlight
    // replaces the last.
    if (activeToolId != PointMultiPick && activeToolId != EdgeMultiPick) {
        selectedNames.clear();
        selectedFaces.clear();
    }
    highlightedPoint = points.contains(name) && isEntityShown(name) ? name : QString();
    auto curve = curves.constFind(name);
    selectedCurve =
        curve != curves.constEnd() && curve->actor->GetVisibility() ? name : QString();
    auto shape = shapes.constFind(name);
    selectedShape = shape != shapes.constEnd() && (*shape)->GetVisibility() ? name : QString();
    // A name joins the collection only if it is of the kind the active tool gathers, so a curve is
    // not added while picking points.
    if ((activeToolId == PointMultiPick && !highlightedPoint.isEmpty()) ||
        (activeToolId == EdgeMultiPick && !selectedCurve.isEmpty()))
        selectedNames.insert(name);
    restyleActors();
}

// Highlights a set of faces per shape, replacing any earlier set. While a multi-pick or face pick
// tool is active the user's own selection is kept beside it.
void geoWindow::highlightGeometryFaces(const QMap<QString, QSet<int>>& faces,
                                       const QString& body)
{
    selectedEdgeName.clear();
    if (selectedEdgeActor)
        selectedEdgeActor->SetVisibility(false);
    if (activeToolId != PointMultiPick && activeToolId != EdgeMultiPick &&
        activeToolId != FacePick) {
        highlightedPoint.clear();
        selectedCurve.clear();
        selectedShape.clear();
        selectedNames.clear();
        selectedFaces.clear();
    }
    highlightedFaces = faces;
    highlightedFacesBody = body;
    // Hover is dropped, so the entity last under the pointer does not cover the new highlight.
    hoveredPoint.clear();
    hoveredCurve.clear();
    hoveredShape.clear();
    hoveredFace = -1;
    restyleActors();
}

// Changes the highlighted point and rebuilds the point cloud only; curves and shapes keep their
// present style.
void geoWindow::highlightPoint(const QString& name)
{
    selectedEdgeName.clear();
    if (selectedEdgeActor)
        selectedEdgeActor->SetVisibility(false);
    highlightedPoint = points.contains(name) && isEntityShown(name) ? name : QString();
    rebuildPointActor(false);
}

// Highlights a path along a body's edge. The selection is cleared first, so a path that is too
// short or a body that is not shown leaves nothing selected.
void geoWindow::highlightBodyEdge(const QString& body, const std::vector<Point3>& path)
{
    clearSelection();
    if (path.size() < 2 || !shapes.contains(body) || !isEntityShown(body))
        return;
    // Created on first use, which is why other methods test the pointer before hiding it.
    if (!selectedEdgeActor) {
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->ScalarVisibilityOff();
        // This setting is static and applies to all VTK mappers. The line offset set next is this
        // mapper's own and draws the highlight in front of the faces it lies on.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -5.0);
        selectedEdgeActor = vtkSmartPointer<vtkActor>::New();
        vrix::geoview::setPropName(selectedEdgeActor, "Selected body edge");
        selectedEdgeActor->SetMapper(mapper);
        selectedEdgeActor->SetPickable(false);
        // Left out of the renderer's bounds, so the highlight does not influence how the camera or
        // clipping range is fitted.
        selectedEdgeActor->SetUseBounds(false);
        selectedEdgeActor->GetProperty()->SetLighting(false);
        selectedEdgeActor->GetProperty()->SetColor(kSelected[0], kSelected[1], kSelected[2]);
        selectedEdgeActor->GetProperty()->SetLineWidth(3.0f);
        renderer->AddViewProp(selectedEdgeActor);
    }
    vtkPolyDataMapper::SafeDownCast(selectedEdgeActor->GetMapper())
        ->SetInputData(vrix::geoview::polylinePolyData(path.data(), path.size()));
    // The body's name is kept so that renaming or removing the body can follow or hide its edge.
    // It is set here because clearSelection above empties it.
    selectedEdgeName = body;
    selectedEdgeActor->SetVisibility(true);
    requestRender();
}

// Does more than clear names: it also stops the sketch construction in progress, hides the cursor
// marker and value panel and drops a pending faces request. Call it only where losing unfinished
// input is acceptable.
void geoWindow::clearSelection()
{
    selectedEdgeName.clear();
    if (selectedEdgeActor)
        selectedEdgeActor->SetVisibility(false);
    resetSketchConstruction();
    lastCursorValid = false;
    cursorMarkerActor->SetVisibility(false);
    closeSketchValueInput();
    valuePanel->hide();
    highlightedPoint.clear();
    selectedCurve.clear();
    selectedShape.clear();
    selectedNames.clear();
    selectedFaces.clear();
    highlightedFaces.clear();
    highlightedFacesBody.clear();
    hoveredPoint.clear();
    hoveredCurve.clear();
    hoveredShape.clear();
    hoveredFace = -1;
    pickedFaces.clear();
    pendingFacesRequest = false;
    restyleActors();
}

// Ends a pull or revolve preview.
void geoWindow::clearPreview()
{
    // The value input is shared, so it is closed only if it belongs to this preview; another
    // tool's entry stays open.
    if (valuePanelKind == vrix::geoview::ValueKind::PullOrRevolve)
        closeSketchValueInput();
    pullPreviewActive = false;
    revolveMode = false;
    revolvePreviewOn = false;
    pullDragging = false;
    pullDirectionActor->SetVisibility(false);
    requestRender();
    pullArrowActor->SetVisibility(false);
}

// Forgets the mirror's plane and source and hides both actors. The signal comes last, so listeners
// find the state already cleared.
void geoWindow::clearSpatialMirrorReference()
{
    spatialMirrorHoverWidget = -1;
    spatialMirrorPlaneChosen = false;
    spatialMirrorSource.clear();
    spatialMirrorHoverName.clear();
    spatialMirrorFaceIndex = -1;
    spatialMirrorPlaneActor->SetVisibility(false);
    spatialMirrorReferenceActor->SetVisibility(false);
    emit spatialMirrorCleared();
}

// Merges the bounds of what is shown. Returns false with bounds untouched when there is nothing to
// measure.
bool geoWindow::visibleGeometryBounds(vrix::geoview::Bounds& bounds) const
{
    // Each minimum starts at plus infinity and each maximum at minus infinity, so the first data
    // included replaces them.
    vrix::geoview::Bounds total{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    bool any = false;
    auto include = [&](vtkPolyData* data) {
        // Empty data is skipped because VTK reports placeholder bounds for it, which would pull
        // the result toward values that no geometry has.
        if (!data || data->GetNumberOfPoints() < 1 || data->GetNumberOfCells() < 1)
            return;
        double b[6];
        data->GetBounds(b);
        for (int axis = 0; axis < 3; ++axis) {
            total[2 * axis] = std::min(total[2 * axis], b[2 * axis]);
            total[2 * axis + 1] = std::max(total[2 * axis + 1], b[2 * axis + 1]);
        }
        any = true;
    };
    auto inputOf = [](vtkActor* actor) {
        auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
        return mapper ? mapper->GetInput() : nullptr;
    };
    // These two need no visibility test for hidden points, since the cloud is built from shown
    // points only.
    include(mainGeometryMapper->GetInput());
    include(pointMapper->GetInput());
    for (const CurveEntry& curve : curves)
        if (curve.actor->GetVisibility())
            include(inputOf(curve.actor));
    for (const auto& actor : shapes)
        if (actor->GetVisibility())
            include(inputOf(actor));
    if (!any)
        return false;
    vrix::geoview::widenVisibleBounds(total);
    bounds = total;
    return true;
}

// Fits the camera to the scene. In sketch mode an automatic call leaves the view alone, and an
// explicit one aligns it to the sketch plane, unless a face is being picked, when the ordinary fit
// applies.
void geoWindow::focusOnAllGeometry(bool explicitFit)
{
    if (sketchMode) {
        if (!explicitFit) {
            renderer->ResetCameraClippingRange();
            requestRender();
            return;
        }
        if (!facePicking) {
            alignCameraToSketchPlane();
            return;
        }
    }
    // Starting from the origin axes gives the camera something to fit in an empty scene and keeps
    // the origin in view.
    double fit[6];
    originAxesData->GetBounds(fit);
    vrix::geoview::Bounds shown;
    if (visibleGeometryBounds(shown))
        for (int axis = 0; axis < 3; ++axis) {
            fit[2 * axis] = std::min(fit[2 * axis], shown[2 * axis]);
            fit[2 * axis + 1] = std::max(fit[2 * axis + 1], shown[2 * axis + 1]);
        }
    renderer->ResetCamera(fit);
    renderer->ResetCameraClippingRange();
    requestRender();
}

// Fits the camera to the named shapes, to one face of them, or to an edge. Names that are hidden
// or are not shapes are passed over, and if nothing is left the camera does not move.
void geoWindow::focusOnGeometry(const QStringList& names, int faceIndex,
                                const std::vector<Point3>& edge)
{
    double fit[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    bool found = false;
    auto extend = [&](const double* p) {
        for (int axis = 0; axis < 3; ++axis) {
            fit[2 * axis] = std::min(fit[2 * axis], p[axis]);
            fit[2 * axis + 1] = std::max(fit[2 * axis + 1], p[axis]);
        }
        found = true;
    };
    for (const QString& name : names) {
        if (!isEntityShown(name) || !shapes.contains(name))
            continue;
        // An edge takes precedence over the face index. The first shown shape is enough to allow
        // it, and the loop ends there because the edge is the same for every name.
        if (!edge.empty()) {
            for (const Point3& p : edge)
                if (vrix::geometry::isFinite(p)) {
                    const double xyz[3] = {p.x, p.y, p.z};
                    extend(xyz);
                }
            break;
        }
        auto* mapper = vtkPolyDataMapper::SafeDownCast(shapes.value(name)->GetMapper());
        vtkPolyData* data = mapper ? mapper->GetInput() : nullptr;
        if (!data)
            continue;
        vtkDataArray* faces = data->GetCellData()->GetArray(vrix::geoview::kFaceIndexArray);
        for (vtkIdType c = 0; c < data->GetNumberOfCells(); ++c) {
            // A negative faceIndex takes every cell. A shape without face indices is framed whole,
            // while cells beyond the end of the array are skipped.
            if (faceIndex >= 0 && faces &&
                (c >= faces->GetNumberOfTuples() || int(faces->GetComponent(c, 0)) != faceIndex))
                continue;
            double b[6];
            data->GetCellBounds(c, b);
            // VTK lists bounds as pairs per axis, so the even entries form the low corner and the
            // odd ones the high corner.
            const double low[3] = {b[0], b[2], b[4]};
            const double high[3] = {b[1], b[3], b[5]};
            extend(low);
            extend(high);
        }
    }
    // Without this check the inverted starting box would be handed to the camera.
    if (!found)
        return;
    renderer->ResetCamera(fit);
    renderer->ResetCameraClippingRange();
    requestRender();
}
