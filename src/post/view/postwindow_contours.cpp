// Contours on planes and patches, their ranges and bar settings, and the plot images.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/fieldsource.h"
#include "post/compute/patchclasses.h"
#include "post/compute/planeslicer.h"
#include "post/view/plotsurfaces.h"

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkCellDataToPointData.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProbeFilter.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTriangleFilter.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>

namespace {

// Draws a field as a colour contour on a plane's cut through the volume or on a patch's surface,
// and removes it again. Both drawing methods look for the field on the surface's points and cells,
// convert or probe when it is not there, and pass the array to colourContour for the range, table
// and mapper. Actor, bar, table, mapper and settings are then kept in maps under one key per plot.
// A redraw must read the settings before it removes the old plot, since removal erases them, and
// must store the new bar before the bars are laid out.
bool isVelocityType(const QString& field)
{
    return isVelocityComponentName(field)
           || field.compare(QLatin1String("Mach"), Qt::CaseInsensitive) == 0;
}

// Widens a range without width, which would leave the table nothing to spread its colours over: a
// uniform 300 becomes 299 to 301. A uniform volume fraction between 0 and 1 gets the full 0 to 1
// instead, so a cut lying wholly in one phase shows that phase's end of the scale.
void adjustContourRange(const QString& field, double& min, double& max)
{
    if (field.compare(QLatin1String("alpha.phase1"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("alpha.phase2"), Qt::CaseInsensitive) == 0) {
        // Snapping comes first because it may itself make the two ends equal, which the test below
        // then handles.
        snapVolumeFractionRange(field, min, max);
        if (min == max && min >= 0.0 && min <= 1.0) {
            min = 0.0;
            max = 1.0;
        }
    }
    if (min == max) {
        min -= 1.0;
        max += 1.0;
    }
}

// The colour array's name and the bar's title; a vector is shown by its magnitude. Empty when
// a vector has no magnitude array.
std::pair<QString, QString> colourAndTitle(const QString& var, const QString& title,
                                           vtkDataArray* colours, vtkPolyData* surface,
                                           bool vectorByMagnitude)
{
    // These two titles bring their unit in brackets, which keeps titleWithUnit from adding
    // another.
    QString shownTitle = title;
    if (var == QLatin1String("P_A"))
        shownTitle = QStringLiteral("Acoustic Power\nDensity [W/m^3]");
    else if (var == QLatin1String("L_P"))
        shownTitle = QStringLiteral("Acoustic Power\nDensity Level [dB]");
    // Scalars, and cell data of any kind, are coloured by the field's own name.
    if (!vectorByMagnitude || colours->GetNumberOfComponents() <= 1)
        return {var, shownTitle};
    // The magnitude has to be on the surface's points already; it is looked up here, not computed.
    for (const char* name : {"Umag", "U_mag"})
        if (surface->GetPointData()->GetArray(name))
            return {QString::fromLatin1(name), QStringLiteral("U |mag|")};
    return {};
}

}  // namespace

void postWindow::prepareVelocity(vtkDataSet* surface)
{
    // The arrays are added to the surface passed in. Callers look their field up after this call,
    // because it may be one of those just derived.
    ensureVelocityComponentArrays(surface, true, true);
    ensureDerivedMachField(surface);
}

postBarSettings postWindow::contourRange(const QString& key, const QString& field,
                                         vtkDataArray* colours, double range[2])
{
    // Measures the first component only, which is enough because a vector on points arrives here
    // as its magnitude array.
    finiteRange(colours, 0, range);
    adjustContourRange(field, range[0], range[1]);
    postBarSettings settings = appliedContourSettings.value(key, postBarSettings{});
    if (settings.ticks < 1)
        settings.ticks = 5;
    // A manual range replaces the measured one but goes through the same widening, so a manual 5
    // to 5 is drawn as 4 to 6.
    if (!settings.autoRange) {
        range[0] = settings.min;
        range[1] = settings.max;
        adjustContourRange(field, range[0], range[1]);
    }
    // The range actually drawn is recorded even when it is automatic, so the stored settings agree
    // with the bar. The autoRange flag is left alone, and the next draw measures again.
    settings.min = range[0];
    settings.max = range[1];
    appliedContourSettings.insert(key, settings);
    return settings;
}

bool postWindow::colourContour(const QString& key, const QString& var, vtkPolyData* surface,
                               vtkDataArray* found, bool cellData,
                               const postBarSettings& previous, ContourColouring& out)
{
    const auto [colourName, title] =
        colourAndTitle(var, scalarBarTitle(var), found, surface, !cellData);
    // A vector without a magnitude array cannot be coloured. Nothing has been recorded under the
    // key at this point.
    if (colourName.isEmpty())
        return false;
    vtkDataArray* colours =
        cellData ? found : surface->GetPointData()->GetArray(colourName.toUtf8().constData());
    // The caller's lookup may have matched an array whose name is not exactly the field's; that
    // array is then used as found.
    if (!colours)
        colours = found;
    // Puts back the settings that the caller saved before removing the old plot; contourRange
    // reads them from the map under this key.
    appliedContourSettings.insert(key, previous);
    double range[2];
    out.ticks = contourRange(key, var, colours, range).ticks;
    out.title = title;
    out.table = rainbowTable(range);
    out.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    vtkPolyDataMapper* mapper = out.mapper;
    mapper->SetInputData(surface);
    mapper->SetLookupTable(out.table);
    // The mapper applies its own scalar range to the table when it draws, so whoever changes the
    // range later must set it on both, or the table falls back to this one.
    mapper->SetScalarRange(range);
    // These modes pick the array by name, so the field need not be the surface's active scalars.
    if (cellData)
        mapper->SetScalarModeToUseCellFieldData();
    else
        mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(colours->GetName() ? colours->GetName()
                                                : colourName.toUtf8().constData());
    mapper->ScalarVisibilityOn();
    // Point values are interpolated first and then looked up, so colours inside a cell stay on the
    // table's scale and are not blends of the corner colours. Cell data has one value per cell and
    // nothing to interpolate.
    mapper->SetInterpolateScalarsBeforeMapping(!cellData);
    return true;
}

// The four maps must hold the same keys, since refreshBarUnits pairs bars with tables by key and
// removeContourKey clears them together. The maps' smart pointers keep the objects alive after the
// drawing method returns.
void postWindow::storeContour(const QString& key, vtkActor* actor, vtkScalarBarActor* bar,
                              vtkLookupTable* table, vtkPolyDataMapper* mapper)
{
    contourActors.insert(key, actor);
    contourBars.insert(key, bar);
    contourTables.insert(key, table);
    contourMappers.insert(key, mapper);
}

void postWindow::drawContourOnPlane(int planeId, const QString& field, const QVector3D& origin,
                                    const QVector3D& normal)
{
    const QString var = field.trimmed();
    // "yPlus" is turned away here, before anything is removed; only drawContourOnPatch draws it.
    if (var == QLatin1String("yPlus") || !renderer || !renderWidget || planeId < 1 || var.isEmpty())
        return;
    const bool velocity = isVelocityType(var);
    vtkSmartPointer<vtkDataSet> grid = plotSourceGrid(var);
    if (!grid || grid->GetNumberOfPoints() == 0)
        return;
    const QString key = QStringLiteral("contour|%1|%2").arg(planeId).arg(var);
    // Read before the removal below, which erases the settings stored under this key. A first draw
    // gets the defaults.
    const postBarSettings previous = appliedContourSettings.value(key, postBarSettings{});
    // From here on the old contour is gone, even if a later step finds nothing to draw and
    // returns.
    removeContourFor(planeId, var);
    if (!renderWindow)
        return;
    const QVector3D n = unitPlaneNormal(normal);
    // Passed to sliceByPlane along with the cut and drawn further down as the contour's mesh
    // lines.
    auto outline = vtkSmartPointer<vtkPolyData>::New();
    vtkSmartPointer<vtkPolyData> slice =
        sliceByPlane(grid, {origin.x(), origin.y(), origin.z()}, {n.x(), n.y(), n.z()}, outline);
    if (!slice || slice->GetNumberOfPoints() == 0)
        return;
    vtkDataArray* p = findPlotFieldArray(slice->GetPointData(), var);
    vtkDataArray* c = findPlotFieldArray(slice->GetCellData(), var);
    // The cut carries the field neither on points nor on cells, so the grid is sampled at the
    // cut's points. The arrays are looked up again because the slice is now another object.
    if (!p && !c) {
        if (vtkSmartPointer<vtkPolyData> fromGrid = probed(slice, grid)) {
            slice = fromGrid;
            if (velocity)
                prepareVelocity(slice);
            p = findPlotFieldArray(slice->GetPointData(), var);
            c = findPlotFieldArray(slice->GetCellData(), var);
        }
    }
    // A plane is coloured by point values only, so a field found just on cells is converted.
    // Velocity quantities are then derived again on the converted surface.
    if (!p && c) {
        vtkSmartPointer<vtkPolyData> converted = withPointData(slice);
        if (!converted)
            return;
        slice = converted;
        if (velocity)
            prepareVelocity(slice);
        p = findPlotFieldArray(slice->GetPointData(), var);
    }
    if (!p)
        return;
    ContourColouring colouring;
    if (!colourContour(key, var, slice, p, false, previous, colouring))
        return;
    vtkPolyDataMapper* mapper = colouring.mapper;
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->EdgeVisibilityOff();
    renderer->AddActor(actor);

    vtkNew<vtkPolyDataMapper> outlineMapper;
    outlineMapper->SetInputData(outline);
    outlineMapper->ScalarVisibilityOff();
    // A static setting that holds for every mapper. The negative line offset pulls the lines
    // towards the viewer, as they lie exactly in the contour's faces and would otherwise flicker
    // or vanish in them.
    vtkMapper::SetResolveCoincidentTopology(1);
    outlineMapper->SetRelativeCoincidentTopologyLineOffsetParameters(0, -1);
    auto outlineActor = vtkSmartPointer<vtkActor>::New();
    outlineActor->SetMapper(outlineMapper);
    outlineActor->GetProperty()->SetColor(0.08, 0.08, 0.08);
    outlineActor->GetProperty()->SetLineWidth(1.0f);
    outlineActor->GetProperty()->LightingOff();
    outlineActor->PickableOff();
    // The lines are built even while hidden, and stored under the contour's key so that both are
    // removed together.
    outlineActor->SetVisibility(contourMeshVisible_);
    renderer->AddActor(outlineActor);
    contourMeshActors.insert(key, outlineActor);

    vtkSmartPointer<vtkScalarBarActor> bar =
        addScalarBar(colouring.table, colouring.title, colouring.ticks, var);
    // Has to precede layoutScalarBars, which finds the bars in contourBars; an unstored bar would
    // keep its starting place.
    storeContour(key, actor, bar, colouring.table, mapper);
    refreshMeshActors();
    layoutScalarBars();
    // The camera is set before the image is saved, so the file shows the fitted plane.
    fitCameraToPlane(renderer, {n.x(), n.y(), n.z()}, slice->GetBounds(), 0.8, 1.4);
    // Saving the image renders the scene.
    if (!savePlotImage(key, QStringLiteral("/Pln%1_%2_contour.png").arg(planeId).arg(var)))
        render();
}

void postWindow::drawContourOnPatch(const QString& patchName, const QString& oldVar,
                                    const QString& newVar)
{
    if (!renderer || !renderWidget)
        return;
    const QString patch = patchName.trimmed();
    const QString old = oldVar.trimmed();
    const QString var = newVar.trimmed();
    if (patch.isEmpty() || var.isEmpty())
        return;
    const bool yPlus = var == QLatin1String("yPlus");
    // Checked before any removal, so a patch that does not support the field keeps the contour it
    // has.
    if (yPlus && !patchSupportsField(patch, var, projectDir))
        return;
    if (!renderWindow)
        return;
    // On a change of variable the former contour goes at once. When the variable stays the same,
    // removal waits until its settings have been read below.
    if (!old.isEmpty() && old != var)
        removePatchContour(patch, old);

    // The boundary block comes first because it is the patch's own result data; patchSurface,
    // which may return a baffle's STL, is used only when the block is missing or empty.
    vtkSmartPointer<vtkPolyData> own = boundaryPatchSurface(patch);
    const bool ownHasPoints = own && own->GetNumberOfPoints() > 0;
    vtkSmartPointer<vtkPolyData> surface = ownHasPoints ? own : patchSurface(patch);
    if (!surface || surface->GetNumberOfPoints() == 0)
        return;
    // Keeps the shape as it was found. The surface may be converted or split into triangles below,
    // but probing starts from this one.
    const vtkSmartPointer<vtkPolyData> probeInput = surface;
    const bool velocity = isVelocityType(var);
    const bool interface = isInterfaceOrBafflePatchName(patch);

    vtkSmartPointer<vtkPolyData> source;
    if (!interface && ownHasPoints) {
        // The patch's own data serves as the first probing source, with the field moved to points
        // if it is only on cells, and with the derived pressures or velocity arrays added. An
        // interface or baffle has no such source and is probed from the volume alone.
        source = own;
        if (!findPlotFieldArray(own->GetPointData(), var)
            && findPlotFieldArray(own->GetCellData(), var)) {
            vtkSmartPointer<vtkPolyData> converted = withPointData(own);
            if (converted && converted->GetNumberOfPoints() > 0)
                source = converted;
        }
        if (isPressureVariantName(var))
            ensureDerivedPressureFields(source);
        if (velocity)
            prepareVelocity(source);
    }
    if (velocity) {
        // The velocity quantities are wanted on points, so a "U" held only on cells is converted
        // before they are derived.
        if (!surface->GetPointData()->GetArray("U") && surface->GetCellData()->GetArray("U")) {
            surface = withPointData(surface);
            if (!surface)
                return;
        }
        prepareVelocity(surface);
    }

    const QString key = QStringLiteral("patchContour|%1|%2").arg(patch, var);
    // As on a plane, the settings are saved before removePatchContour erases them.
    const postBarSettings previous = appliedContourSettings.value(key, postBarSettings{});
    removePatchContour(patch, var);
    vtkSmartPointer<vtkDataSet> probeGrid = plotSourceGrid(var);

    vtkDataArray* p = findPlotFieldArray(surface->GetPointData(), var);
    vtkDataArray* c = findPlotFieldArray(surface->GetCellData(), var);
    // Values of yPlus are taken from cells only; without them nothing is drawn, and the earlier
    // contour has already been removed.
    if (yPlus && !c)
        return;
    // Interfaces, baffles and yPlus keep one flat colour per cell where cell values exist.
    // Velocity quantities are coloured by points even there.
    const bool cellPreferred = interface || yPlus;
    bool useCell = !velocity && c && cellPreferred;
    if (interface) {
        vtkNew<vtkTriangleFilter> triangles;
        triangles->SetInputData(surface);
        triangles->Update();
        if (triangles->GetOutput()->GetNumberOfPoints() > 0) {
            surface = vtkSmartPointer<vtkPolyData>::New();
            // Copied out of the filter, which is destroyed at the end of this block. The arrays
            // are then looked up again, since the earlier pointers belong to the surface just
            // replaced.
            surface->ShallowCopy(triangles->GetOutput());
        }
        p = findPlotFieldArray(surface->GetPointData(), var);
        c = findPlotFieldArray(surface->GetCellData(), var);
        // With cell values at hand and useCell false, this can only be a velocity quantity, which
        // needs its values on points.
        if (!p && c && !useCell) {
            vtkSmartPointer<vtkPolyData> converted = withPointData(surface);
            if (converted && converted->GetNumberOfPoints() > 0)
                surface = converted;
            p = findPlotFieldArray(surface->GetPointData(), var);
            c = findPlotFieldArray(surface->GetCellData(), var);
        }
        useCell = !velocity && c;
    }
    if (!p && !c) {
        // The patch's own data is tried before the volume grid, and the first source that yields
        // the field ends the search. If neither does, both pointers stay null and the method
        // returns further down.
        for (vtkDataSet* from : {static_cast<vtkDataSet*>(source.Get()), probeGrid.Get()}) {
            if (!from)
                continue;
            vtkSmartPointer<vtkPolyData> result = probed(probeInput, from);
            if (!result)
                continue;
            surface = result;
            if (velocity)
                prepareVelocity(surface);
            p = findPlotFieldArray(surface->GetPointData(), var);
            c = findPlotFieldArray(surface->GetCellData(), var);
            useCell = !velocity && c && cellPreferred;
            if (p || c)
                break;
        }
    }
    // Cell values remain but are not to be shown per cell, so they are converted to points for a
    // smooth contour.
    if (!useCell && !p && c) {
        surface = withPointData(surface);
        if (!surface)
            return;
        if (velocity)
            prepareVelocity(surface);
        p = findPlotFieldArray(surface->GetPointData(), var);
    }
    vtkDataArray* colouring = useCell ? c : p;
    if (!colouring)
        return;
    ContourColouring colours;
    if (!colourContour(key, var, surface, colouring, useCell, previous, colours))
        return;
    vtkPolyDataMapper* mapper = colours.mapper;
    vtkMapper::SetResolveCoincidentTopology(1);
    // Pushes coincident faces back, so that lines drawn in the same place stay visible. Like the
    // call above it is static and affects every mapper.
    vtkMapper::SetResolveCoincidentTopologyPolygonOffsetParameters(2, 2);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* look = actor->GetProperty();
    // A patch shows its mesh as the edges of this same actor, so unlike a plane it puts nothing
    // into contourMeshActors.
    look->SetEdgeVisibility(contourMeshVisible_);
    look->SetEdgeColor(0.08, 0.08, 0.08);
    look->SetLineWidth(1.0f);
    look->SetOpacity(1.0);
    // Mostly ambient light keeps the colours close to those of the bar, whichever way the surface
    // faces.
    look->SetAmbient(0.8);
    look->SetDiffuse(0.2);
    renderer->AddActor(actor);

    vtkSmartPointer<vtkScalarBarActor> bar =
        addScalarBar(colours.table, colours.title, colours.ticks, var);
    storeContour(key, actor, bar, colours.table, mapper);
    updateInterfaceActorVisibility();
    refreshMeshActors();
    layoutScalarBars();

    double bounds[6];
    surface->GetBounds(bounds);
    // A flat patch has no extent along one axis, so thin sides are widened before the camera is
    // fitted. With a grid diagonal of 10 the margin is 0.001, and a patch lying at z = 0 is
    // treated as reaching from -0.001 to 0.001.
    const double widen = gridDiagonal > 0.0 ? 1e-4 * gridDiagonal : 1e-6;
    for (int axis = 0; axis < 3; ++axis)
        if (bounds[2 * axis + 1] - bounds[2 * axis] < widen) {
            bounds[2 * axis] -= widen;
            bounds[2 * axis + 1] += widen;
        }
    renderer->ResetCamera(bounds);
    renderer->ResetCameraClippingRange();
    // Patch and field names become part of a file name, so both pass through sanitizeFileNamePart
    // first. If the image is refused no drawing has happened, and render() makes up for it.
    if (!savePlotImage(key, QStringLiteral("/%1_%2_contour.png")
                                .arg(sanitizeFileNamePart(patch), sanitizeFileNamePart(var))))
        render();
}

// Takes the plot out of the scene and then out of the maps, its settings included. An unknown key
// changes nothing, as each lookup gives null. The renderer must exist, which both callers here
// check first.
void postWindow::removeContourKey(const QString& key)
{
    if (vtkActor* actor = contourActors.value(key))
        renderer->RemoveActor(actor);
    if (vtkActor* outline = contourMeshActors.value(key))
        renderer->RemoveActor(outline);
    if (vtkScalarBarActor* bar = contourBars.value(key))
        renderer->RemoveActor2D(bar);
    contourActors.remove(key);
    contourMeshActors.remove(key);
    contourBars.remove(key);
    contourTables.remove(key);
    contourMappers.remove(key);
    appliedContourSettings.remove(key);
}

void postWindow::removeContourFor(int planeId, const QString& var)
{
    const QString v = var.trimmed();
    if (!renderer || v.isEmpty())
        return;
    removeContourKey(QStringLiteral("contour|%1|%2").arg(planeId).arg(v));
    // The remaining bars are laid out again to close the gap. Unlike removePatchContour, this
    // method does not draw, so the caller has to.
    refreshMeshActors();
    layoutScalarBars();
}

void postWindow::removePatchContour(const QString& patch, const QString& var)
{
    const QString p = patch.trimmed();
    const QString v = var.trimmed();
    if (!renderer || !renderWidget || p.isEmpty() || v.isEmpty())
        return;
    // Builds the key from trimmed names exactly as drawContourOnPatch does; any difference would
    // leave the old plot in the view.
    removeContourKey(QStringLiteral("patchContour|%1|%2").arg(p, v));
    updateInterfaceActorVisibility();
    refreshMeshActors();
    layoutScalarBars();
    render();
}
