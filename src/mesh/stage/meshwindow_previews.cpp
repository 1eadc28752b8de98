// The size and zone previews of the mesh view, and the highlight of chosen cells.
#include "mesh/stage/meshwindow.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QFileInfo>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkDataArray.h>
#include <vtkDataSetMapper.h>
#include <vtkDataSetSurfaceFilter.h>
#include <vtkExtractCells.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>

namespace {

// Builds an axis-aligned box from its bounds. The shallow copy shares the arrays but not the
// pipeline, so the result stays valid after the local source is gone; outerSurface below works the
// same way.
vtkSmartPointer<vtkPolyData> cube(double xmin, double xmax, double ymin, double ymax, double zmin,
                                  double zmax)
{
    vtkNew<vtkCubeSource> source;
    source->SetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
    source->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(source->GetOutput());
    return out;
}

// The actor must already carry a vtkPolyDataMapper, because the result of the cast is used without
// a check.
void showActor(vtkActor* actor, vtkPolyData* data)
{
    vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(data);
    actor->SetVisibility(true);
}

vtkSmartPointer<vtkPolyData> outerSurface(vtkDataSet* cells)
{
    vtkNew<vtkDataSetSurfaceFilter> surface;
    surface->SetInputData(cells);
    surface->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(surface->GetOutput());
    return out;
}

}  // namespace

// A size of zero or less, or NaN, turns the preview off. The size is stored so that
// refreshGlobalCellPreview can put the cube back after another preview has hidden it.
void meshWindow::previewGlobalCellSize(double size)
{
    globalCellSize = size;
    globalCellPreviewOn = size > 0;
    refreshGlobalCellPreview();
}

void meshWindow::clearGlobalCellPreview()
{
    // With the flag off, the refresh that ends clearSurfacePreview and clearRefinementBox leaves
    // the cube hidden.
    globalCellPreviewOn = false;
    globalCellSize = 0.0;
    globalCellPreviewActor->SetVisibility(false);
    render();
}

// Places one cell of the global size at the lower corner of the visible geometry: bounds starting
// at (0, 0, 0) and a size of 0.5 give a cube from 0 to 0.5 on each axis. It draws in both
// branches, so callers that end with it need no render of their own.
void meshWindow::refreshGlobalCellPreview()
{
    const double* b = geometryActor->GetVisibility() ? geometryActor->GetBounds() : nullptr;
    // VTK marks empty bounds by a minimum above the maximum, so the ordering test keeps the cube
    // off when the geometry actor has nothing to show.
    const bool valid = b && b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5];
    if (globalCellPreviewOn && globalCellSize > 0 && valid) {
        showActor(globalCellPreviewActor, cube(b[0], b[0] + globalCellSize, b[2], b[2] + globalCellSize,
                                          b[4], b[4] + globalCellSize));
    } else {
        globalCellPreviewActor->SetVisibility(false);
    }
    render();
}

// Shows the named surface together with one cube of the requested cell size resting on it, and
// fades the geometry and the mesh behind them. Unusable input or a missing file ends an earlier
// preview instead of leaving it on screen.
void meshWindow::previewSurfaceRefinement(const QString& surfaceName, double size)
{
    if (!surfacePreviewActor || !localCellPreviewActor)
        return;
    const QString name = surfaceName.trimmed();
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (name.isEmpty() || !(size > 0) || triSurfaceFolder.isEmpty()) {
        clearSurfacePreview();
        return;
    }
    // Only the visibility changes here; globalCellPreviewOn stays as it was, so
    // clearSurfacePreview can bring the cube back.
    globalCellPreviewActor->SetVisibility(false);
    QString file = triSurfaceFolder + QLatin1Char('/') + name + QStringLiteral(".stl");
    // A surface not found directly in the folder is looked for under internal/ before the preview
    // is given up.
    if (!QFileInfo::exists(file))
        file = triSurfaceFolder + QStringLiteral("/internal/") + name + QStringLiteral(".stl");
    if (!QFileInfo::exists(file)) {
        clearSurfacePreview();
        return;
    }
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(file).constData());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(reader->GetOutputPort());
    // Points on edges sharper than 45 degrees are split, so each side keeps its own normal. On a
    // closed surface the automatic orientation turns the normals outwards, which puts the cube
    // outside the body.
    normals->SetFeatureAngle(45.0);
    normals->SplittingOn();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->ShallowCopy(normals->GetOutput());
    showActor(surfacePreviewActor, surface);
    geometryActor->GetProperty()->SetOpacity(0.55);
    meshSurfaceActor->GetProperty()->SetOpacity(0.55);

    // The cube rests on the outer side of the surface point nearest its centre.
    const vtkIdType count = surface->GetNumberOfPoints();
    // Sums the points and then holds their mean. It is a plain average of points, so finely
    // triangulated areas pull it towards them.
    double c[3] = {0, 0, 0};
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        surface->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k];
    }
    double anchor[3] = {0, 0, 0};
    // The anchor at the origin and the +z normal are the fallback for a surface without points; +z
    // also stays when the direction found below is too short to normalise.
    double n[3] = {0, 0, 1};
    if (count > 0) {
        for (double& v : c)
            v /= static_cast<double>(count);
        vtkIdType nearest = 0;
        double best = vtkMath::Distance2BetweenPoints(surface->GetPoint(0), c);
        for (vtkIdType i = 1; i < count; ++i) {
            const double d = vtkMath::Distance2BetweenPoints(surface->GetPoint(i), c);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        surface->GetPoint(nearest, anchor);
        double direction[3];
        if (vtkDataArray* pointNormals = surface->GetPointData()->GetNormals()) {
            pointNormals->GetTuple(nearest, direction);
        } else {
            // Without point normals, the direction from the mean point to the anchor stands in for
            // the outward one.
            for (int k = 0; k < 3; ++k)
                direction[k] = anchor[k] - c[k];
        }
        if (vtkMath::Norm(direction) >= 1e-9) {
            vtkMath::Normalize(direction);
            std::copy(direction, direction + 3, n);
        }
    }
    double centre[3];
    // Half a cell along the unit normal brings the cube's face to the anchor when the normal
    // follows an axis: anchor (1, 0, 0), normal +x and size 0.2 give the centre (1.1, 0, 0) and a
    // cube from 1.0 to 1.2 in x.
    for (int k = 0; k < 3; ++k)
        centre[k] = anchor[k] + n[k] * size / 2;
    showActor(localCellPreviewActor, cube(centre[0] - size / 2, centre[0] + size / 2, centre[1] - size / 2,
                                     centre[1] + size / 2, centre[2] - size / 2, centre[2] + size / 2));
    render();
}

// Restores full opacity, then leaves the global cell cube and the drawing to
// refreshGlobalCellPreview.
void meshWindow::clearSurfacePreview()
{
    if (surfacePreviewActor)
        surfacePreviewActor->SetVisibility(false);
    if (localCellPreviewActor)
        localCellPreviewActor->SetVisibility(false);
    geometryActor->GetProperty()->SetOpacity(1.0);
    meshSurfaceActor->GetProperty()->SetOpacity(1.0);
    refreshGlobalCellPreview();
}

// Makes an unattached actor for a zone; the caller adds it to the renderer or takes only its
// shape. Returns null for a cylinder without height or radius, so callers must test the result.
vtkSmartPointer<vtkActor> meshWindow::zoneActor(const mshZone& zone) const
{
    vtkSmartPointer<vtkPolyData> shape;
    const QString type = zone.zone_type.trimmed().toLower();
    if (type == QLatin1String("cylinder") || type == QLatin1String("cyl")) {
        const double p1[3] = {zone.px1, zone.py1, zone.pz1};
        const double p2[3] = {zone.px2, zone.py2, zone.pz2};
        const double p3[3] = {zone.px3, zone.py3, zone.pz3};
        // The axis runs from point 1 to point 3, and the distance from point 1 to point 2 is the
        // radius. Points (0, 0, 0), (0.5, 0, 0) and (0, 0, 2) give a height of 2 and a radius of
        // 0.5.
        double a[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
        const double h = vtkMath::Norm(a);
        const double r = std::sqrt(vtkMath::Distance2BetweenPoints(p1, p2));
        if (h <= 1e-9 || r <= 1e-9)
            return nullptr;
        vtkNew<vtkCylinderSource> cylinder;
        cylinder->SetResolution(48);
        cylinder->CappingOn();
        cylinder->SetHeight(h);
        cylinder->SetRadius(r);
        vtkNew<vtkTransform> transform;
        // Makes the steps apply in the order they are called: the cylinder turns about its own
        // centre first and is then moved into place. In the other order the rotation would swing
        // it away from its position.
        transform->PostMultiply();
        vtkMath::Normalize(a);
        const double y[3] = {0, 1, 0};
        double axis[3];
        // VTK's cylinder source lies along y and is centred on the origin, so the turn is about y
        // × a. For a zone along +z this gives the x axis and an angle of 90 degrees.
        vtkMath::Cross(y, a, axis);
        if (vtkMath::Norm(axis) > 1e-9) {
            // Rounding can push the dot product slightly past 1, where acos returns NaN; the clamp
            // prevents that.
            const double angle = std::acos(std::clamp(vtkMath::Dot(a, y), -1.0, 1.0));
            // An axis parallel to y has no usable cross product: along +y nothing is turned, along
            // -y the branch below makes a half turn.
            transform->RotateWXYZ(vtkMath::DegreesFromRadians(angle), axis);
        } else if (a[1] < 0) {
            transform->RotateX(180.0);
        }
        transform->Translate((p1[0] + p3[0]) / 2, (p1[1] + p3[1]) / 2, (p1[2] + p3[2]) / 2);
        vtkNew<vtkTransformPolyDataFilter> moved;
        moved->SetInputConnection(cylinder->GetOutputPort());
        moved->SetTransform(transform);
        moved->Update();
        shape = vtkSmartPointer<vtkPolyData>::New();
        shape->ShallowCopy(moved->GetOutput());
    } else {
        // Every type other than the two cylinder spellings is drawn as a box from the zone's
        // bounds.
        shape = cube(zone.xmin, zone.xmax, zone.ymin, zone.ymax, zone.zmin, zone.zmax);
    }
    auto actor = vtkSmartPointer<vtkActor>::New();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(shape);
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetLighting(false);
    if (zone.porous) {
        property->SetRepresentationToSurface();
        property->SetColor(0.2, 0.2, 0.2);
        property->SetOpacity(0.8);
        property->EdgeVisibilityOff();
    } else {
        property->SetRepresentationToWireframe();
        property->SetColor(1, 0, 0);
        property->SetLineWidth(2.0f);
    }
    return actor;
}

// Replaces all zone actors. Degenerate zones get none, so positions in zoneActors need not match
// those in the given list.
void meshWindow::setRefinementBoxes(const QList<mshZone>& boxes)
{
    if (!renderWidget)
        return;
    // The renderer holds its own references, so the old actors must be removed from it before the
    // list is cleared, or they would go on being drawn.
    for (vtkActor* actor : std::as_const(zoneActors))
        renderer->RemoveActor(actor);
    zoneActors.clear();
    for (const mshZone& zone : boxes) {
        if (vtkSmartPointer<vtkActor> actor = zoneActor(zone)) {
            renderer->AddActor(actor);
            zoneActors.append(actor);
        }
    }
    render();
}

void meshWindow::showRefinementZone(const QString& zoneType, double x1, double y1, double z1,
                                    double x2, double y2, double z2, double x3, double y3, double z3)
{
    mshZone zone;
    zone.refinement = true;
    zone.zone_type = zoneType.trimmed().toLower();
    zone.px1 = float(x1), zone.py1 = float(y1), zone.pz1 = float(z1);
    zone.px2 = float(x2), zone.py2 = float(y2), zone.pz2 = float(z2);
    zone.px3 = float(x3), zone.py3 = float(y3), zone.pz3 = float(z3);
    // Points 1 and 2 may be opposite corners in any order: x values of 3 and 1 give xmin 1 and
    // xmax 3. Point 3 matters only for a cylinder.
    zone.xmin = std::min(zone.px1, zone.px2), zone.xmax = std::max(zone.px1, zone.px2);
    zone.ymin = std::min(zone.py1, zone.py2), zone.ymax = std::max(zone.py1, zone.py2);
    zone.zmin = std::min(zone.pz1, zone.pz2), zone.zmax = std::max(zone.pz1, zone.pz2);
    vtkSmartPointer<vtkActor> temporary = zoneActor(zone);
    // A degenerate cylinder leaves the view as it was, since nothing has been hidden yet.
    if (!temporary)
        return;
    for (vtkActor* actor : std::as_const(zoneActors))
        actor->SetVisibility(false);
    globalCellPreviewActor->SetVisibility(false);
    // Only the shape is taken over; the preview actor keeps its own look, and its mapper keeps the
    // data alive once the temporary actor is gone.
    showActor(zonePreviewActor, vtkPolyData::SafeDownCast(temporary->GetMapper()->GetInputDataObject(0, 0)));
    geometryActor->GetProperty()->SetOpacity(0.35);
    meshSurfaceActor->GetProperty()->SetOpacity(0.35);
    render();
}

// Centres the cube on the point: x = 1 with size 0.2 spans 0.9 to 1.1. A size that is not positive
// leaves a box already shown untouched.
void meshWindow::showRefinementCellBox(double x, double y, double z, double size)
{
    if (!cellBoxPreviewActor || !(size > 0))
        return;
    globalCellPreviewActor->SetVisibility(false);
    showActor(cellBoxPreviewActor,
         cube(x - size / 2, x + size / 2, y - size / 2, y + size / 2, z - size / 2, z + size / 2));
    render();
}

// Undoes showRefinementZone and showRefinementCellBox together. The refresh comes last because it
// draws the restored state.
void meshWindow::clearRefinementBox()
{
    if (!renderWidget)
        return;
    zonePreviewActor->SetVisibility(false);
    cellBoxPreviewActor->SetVisibility(false);
    geometryActor->GetProperty()->SetOpacity(1.0);
    meshSurfaceActor->GetProperty()->SetOpacity(1.0);
    for (vtkActor* actor : std::as_const(zoneActors))
        actor->SetVisibility(true);
    refreshGlobalCellPreview();
}

// Shows the cells in place of the mesh, section and internal surfaces. Null or empty input ends
// the current selection.
void meshWindow::highlight(vtkDataSet* cells, bool zoom)
{
    if (!cells || cells->GetNumberOfPoints() < 1) {
        clearQualitySelection();
        return;
    }
    vtkNew<vtkDataSetMapper> mapper;
    mapper->SetInputData(cells);
    // Colouring by data is off so that the actor's own colour shows.
    mapper->ScalarVisibilityOff();
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    if (!highlightActor) {
        highlightActor = vtkSmartPointer<vtkActor>::New();
        vtkProperty* property = highlightActor->GetProperty();
        property->SetRepresentationToSurface();
        property->SetColor(1.0, 0.651, 0.2);
        property->EdgeVisibilityOn();
        property->SetEdgeColor(0.25, 0.15, 0.05);
        property->SetInterpolationToFlat();
        renderer->AddActor(highlightActor);
    }
    // Saved only on entering a selection. A second highlight would otherwise record the four
    // actors as hidden, and clearing could not bring them back. The order must match the indices
    // read in clearQualitySelection.
    if (!qualitySelectionActive) {
        savedVisibility = {meshSurfaceActor->GetVisibility() != 0, meshEdgeActor->GetVisibility() != 0,
                           sectionActor->GetVisibility() != 0,
                           internalSurfaceActor->GetVisibility() != 0};
        for (vtkActor* a : {meshSurfaceActor.Get(), meshEdgeActor.Get(), sectionActor.Get(),
                            internalSurfaceActor.Get()})
            a->SetVisibility(false);
        qualitySelectionActive = true;
    }
    highlightActor->SetMapper(mapper);
    highlightActor->SetVisibility(true);
    if (zoom)
        renderer->ResetCamera(cells->GetBounds());
    renderer->ResetCameraClippingRange();
    render();
}

// Gathers the matching cells of every region into one surface, because highlight takes a single
// data set. Bins run from 0 to 9; the camera stays where it is.
void meshWindow::showQualityCells(bool skewness, int bin)
{
    // Must come before meshRegions is used, since a mesh handed over while the view was hidden is
    // read only now.
    readPendingMesh();
    if (bin < 0 || bin > 9 || meshRegions.isEmpty()) {
        clearQualitySelection();
        return;
    }
    vtkNew<vtkAppendPolyData> append;
    int parts = 0;
    for (const MeshRegionEntry& region : std::as_const(meshRegions)) {
        vtkSmartPointer<vtkUnstructuredGrid> cells =
            extractQualityBinCells(region.grid, region.distribution, skewness, bin);
        if (cells->GetNumberOfCells() < 1)
            continue;
        append->AddInputData(outerSurface(cells));
        ++parts;
    }
    if (parts == 0) {
        clearQualitySelection();
        return;
    }
    append->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(append->GetOutput());
    highlight(merged, false);
}

void meshWindow::selectRegionCells(int regionIndex, const QList<qint64>& cellIds, bool zoom)
{
    readPendingMesh();
    if (regionIndex < 0 || regionIndex >= meshRegions.size() || !meshRegions[regionIndex].grid ||
        meshRegions[regionIndex].grid->GetNumberOfCells() < 1) {
        clearQualitySelection();
        return;
    }
    vtkUnstructuredGrid* grid = meshRegions[regionIndex].grid;
    if (cellIds.isEmpty()) {
        // Clearing first restores the saved visibilities, so the whole-region highlight that may
        // follow records them afresh.
        clearQualitySelection();
        if (zoom)
            highlight(outerSurface(grid), true);
        return;
    }
    const vtkIdType cells = grid->GetNumberOfCells();
    vtkNew<vtkIdList> ids;
    // With 100 cells, ids 0 to 99 are kept, while -1 and 100 are skipped.
    for (qint64 id : cellIds)
        if (id >= 0 && id < cells)
            ids->InsertNextId(static_cast<vtkIdType>(id));
    if (ids->GetNumberOfIds() == 0) {
        clearQualitySelection();
        return;
    }
    vtkNew<vtkExtractCells> extract;
    extract->SetInputData(grid);
    extract->SetCellList(ids);
    extract->Update();
    highlight(outerSurface(extract->GetOutput()), zoom);
}

// Does nothing and emits nothing when no selection is active, so it can be called at any time.
void meshWindow::clearQualitySelection()
{
    if (!qualitySelectionActive)
        return;
    // Reset before the signal, so a slot that calls back into this method returns at once.
    qualitySelectionActive = false;
    if (highlightActor) {
        highlightActor->SetVisibility(false);
        // Dropping the mapper releases the view's hold on the highlighted cells; highlight sets a
        // new one each time.
        highlightActor->SetMapper(nullptr);
    }
    // Overwrites whatever visibility these four actors were given during the selection with the
    // state from before it.
    meshSurfaceActor->SetVisibility(savedVisibility[0]);
    meshEdgeActor->SetVisibility(savedVisibility[1]);
    sectionActor->SetVisibility(savedVisibility[2]);
    internalSurfaceActor->SetVisibility(savedVisibility[3]);
    emit qualitySelectionCleared();
    renderer->ResetCameraClippingRange();
    render();
}
