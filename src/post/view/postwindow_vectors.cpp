// Velocity arrows on planes and patches: which points get an arrow, how long it is, and the
// removal of the plots.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/planeslicer.h"
#include "post/view/plotsurfaces.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkBoundingBox.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGlyph3DMapper.h>
#include <vtkLookupTable.h>
#include <vtkMaskPoints.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>

namespace {

// Gives "vector|3|U" for plane 3, the same spelling that removeUnwantedPlots and
// redrawChangedPlots build for themselves. A change here must be made there too.
QString planeVectorKey(int planeId)
{
    return QStringLiteral("vector|%1|%2").arg(planeId).arg(QStringLiteral("U"));
}

// Expects a trimmed, non-empty name; the callers trim it first, so " inlet " and "inlet" share one
// plot.
QString patchVectorKey(const QString& patch)
{
    return QStringLiteral("patchVector|%1|%2").arg(patch, QStringLiteral("U"));
}

}  // namespace

// Leaves the settings in appliedVectorSettings, where the overload without settings picks them up.
// They stay there even if that call returns early.
void postWindow::drawVectorOnPlane(int planeId, const QVector3D& origin, const QVector3D& normal,
                                   const postBarSettings& settings)
{
    appliedVectorSettings.insert(planeVectorKey(planeId), settings);
    drawVectorOnPlane(planeId, origin, normal);
}

void postWindow::drawVectorOnPatch(const QString& patchName, const postBarSettings& settings)
{
    appliedVectorSettings.insert(patchVectorKey(patchName.trimmed()), settings);
    drawVectorOnPatch(patchName);
}

// Slices the grid, makes sure "U" is on the points, adds the arrays the arrows need and hands over
// to drawVectorGlyphs. A return before removeVectorFor leaves the former plot standing; a return
// after it leaves the plane with no arrows.
void postWindow::drawVectorOnPlane(int planeId, const QVector3D& origin, const QVector3D& normal)
{
    // An RMS fluctuation has no direction to draw.
    if (temporalResultMode(volumeGrid) == 2 || !renderer || !renderWidget || planeId < 1)
        return;
    vtkSmartPointer<vtkDataSet> grid = plotSourceGrid(QStringLiteral("U"));
    if (!grid || grid->GetNumberOfPoints() == 0)
        return;
    const QString key = planeVectorKey(planeId);
    // Must be read before the removal below, because removeVectorKey also erases the settings
    // stored under this key.
    const postBarSettings settings = appliedVectorSettings.value(key, postBarSettings{});
    removeVectorFor(planeId, QStringLiteral("U"));
    if (!renderWindow)
        return;
    const QVector3D n = unitPlaneNormal(normal);
    vtkSmartPointer<vtkPolyData> slice =
        sliceByPlane(grid, {origin.x(), origin.y(), origin.z()}, {n.x(), n.y(), n.z()});
    if (!slice || slice->GetNumberOfPoints() == 0)
        return;
    // Merges coincident points, so that one spot of the slice does not get several arrows on top
    // of each other.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(slice);
    clean->Update();
    if (!clean->GetOutput() || clean->GetOutput()->GetNumberOfPoints() == 0)
        return;
    // The shallow copy shares the data but has its own array list, so arrays added later do not
    // appear in the filter's output.
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->ShallowCopy(clean->GetOutput());
    // Arrows stand on points, so a "U" found only on cells is converted first.
    if (!surface->GetPointData()->GetArray("U") && surface->GetCellData()->GetArray("U")) {
        surface = withPointData(surface);
        if (!surface)
            return;
    }
    if (!addSurfaceVectorArrays(surface, settings.projected,
                                std::array<double, 3>{n.x(), n.y(), n.z()}))
        return;
    // Puts back the record that the removal erased; drawVectorGlyphs reads it from the map.
    appliedVectorSettings.insert(key, settings);
    drawVectorGlyphs(key, surface);
    fitCameraToPlane(renderer, {n.x(), n.y(), n.z()}, surface->GetBounds(), 0.8, 1.4);
    // Saving the image renders the scene.
    if (!savePlotImage(key, QStringLiteral("/Pln%1_%2_vector.png").arg(planeId).arg(QStringLiteral("U"))))
        render();
}

// Like the plane version, but the surface is curved and may come without "U". Velocity is taken
// from the surface itself, else probed from the patch's own boundary data, else from the volume
// grid.
void postWindow::drawVectorOnPatch(const QString& patchName)
{
    if (temporalResultMode(volumeGrid) == 2 || !renderer || !renderWidget)
        return;
    const QString patch = patchName.trimmed();
    if (patch.isEmpty())
        return;
    vtkSmartPointer<vtkPolyData> own = boundaryPatchSurface(patch);
    const bool ownHasPoints = own && own->GetNumberOfPoints() > 0;
    vtkSmartPointer<vtkPolyData> display = ownHasPoints ? own : patchSurface(patch);
    if (!display || display->GetNumberOfPoints() == 0)
        return;
    const QString key = patchVectorKey(patch);
    // Read before removePatchVector erases the record, and stored again just before the glyphs are
    // drawn.
    const postBarSettings settings = appliedVectorSettings.value(key, postBarSettings{});
    removePatchVector(patch);
    if (!renderWindow)
        return;

    // First choice for probing "U". It stays null for interface and baffle patches and when the
    // patch has no boundary surface with points, which leaves the volume grid as the source.
    vtkSmartPointer<vtkPolyData> source;
    if (!isInterfaceOrBafflePatchName(patch) && ownHasPoints) {
        source = own;
        if (!own->GetPointData()->GetArray("U") && own->GetCellData()->GetArray("U")) {
            vtkSmartPointer<vtkPolyData> converted = withPointData(own);
            // If the conversion yields no points, the unconverted surface stays the source.
            if (converted && converted->GetNumberOfPoints() > 0)
                source = converted;
        }
        ensureVelocityComponentArrays(source, true, true);
    }
    // A patch has no single normal as a plane does, so the projection needs one at each point.
    // Splitting is off because it would duplicate points along sharp edges; consistency makes
    // neighbouring faces turn the same way.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(display);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->ShallowCopy(normals->GetOutput());
    if (surface->GetNumberOfPoints() == 0)
        return;
    vtkDataArray* p = surface->GetPointData()->GetArray("U");
    vtkDataArray* c = surface->GetCellData()->GetArray("U");
    if (!p && !c) {
        vtkSmartPointer<vtkDataSet> grid = plotSourceGrid(QStringLiteral("U"));
        // Tried in order until one yields "U" on points or cells; a null source is passed over.
        for (vtkDataSet* from : {static_cast<vtkDataSet*>(source.Get()), grid.Get()}) {
            if (!from)
                continue;
            if (vtkSmartPointer<vtkPolyData> result = probed(surface, from)) {
                // The probe keeps only the source's arrays; the projection needs the
                // surface's own normals, point for point the same.
                if (!result->GetPointData()->GetNormals())
                    result->GetPointData()->SetNormals(surface->GetPointData()->GetNormals());
                surface = result;
                // The surface was just replaced, so both pointers must be fetched again; the old
                // ones belong to the former surface.
                p = surface->GetPointData()->GetArray("U");
                c = surface->GetCellData()->GetArray("U");
            }
            if (p || c)
                break;
        }
    }
    if (!p && c) {
        surface = withPointData(surface);
        if (!surface)
            return;
        p = surface->GetPointData()->GetArray("U");
    }
    // No fixed normal is passed for a patch, in contrast to the plane version, which passes its
    // own.
    if (!p || p->GetNumberOfComponents() != 3
        || !addSurfaceVectorArrays(surface, settings.projected, std::nullopt))
        return;
    appliedVectorSettings.insert(key, settings);
    drawVectorGlyphs(key, surface);
    renderer->ResetCamera(surface->GetBounds());
    renderer->ResetCameraClippingRange();
    // Saving the image renders the scene.
    if (!savePlotImage(key, QStringLiteral("/Pch_%1_%2_vector.png")
                           .arg(sanitizeFileNamePart(patch), QStringLiteral("U"))))
        render();
}

// Needs a renderer, the point arrays "Mag" and "Proj" on the surface, and the settings already in
// appliedVectorSettings. Both callers see to this and have removed any former plot of the key.
void postWindow::drawVectorGlyphs(const QString& key, vtkPolyData* surface)
{
    postBarSettings settings = appliedVectorSettings.value(key, postBarSettings{});
    double magnitude[2];
    finiteRange(surface->GetPointData()->GetArray("Mag"), 0, magnitude);
    // A single speed would give a colour range of no width: 2 to 2 becomes 1 to 3. The widened
    // upper end also serves as the reference for the arrow length below.
    if (magnitude[0] == magnitude[1]) {
        magnitude[0] -= 1.0;
        magnitude[1] += 1.0;
    }
    // The fallback stays in a local variable. Written into the record, it would differ from the
    // entity's own value and samePlotSettings would ask for a redraw each time.
    const int ticks = settings.ticks < 1 ? 5 : settings.ticks;
    double range[2] = {magnitude[0], magnitude[1]};
    if (!settings.autoRange) {
        range[0] = settings.min;
        range[1] = settings.max;
    }
    // The record keeps the range really used, whether computed or set by hand.
    settings.min = range[0];
    settings.max = range[1];
    appliedVectorSettings.insert(key, settings);
    // Runs before the mask takes its input from the surface, and gets the largest magnitude of the
    // data, not a limit set by hand.
    if (settings.uniformLength)
        hideShortVectors(surface, magnitude[1]);

    vtkNew<vtkMaskPoints> mask;
    mask->SetInputData(withFiniteVectorsOnly(surface));
    // The ratio follows from the point count and the density; at 10, about one point in ten keeps
    // its arrow. Random mode avoids the regular pattern that a fixed step would leave.
    mask->SetOnRatio(vectorMaskOnRatio(surface->GetNumberOfPoints(), settings.density));
    mask->RandomModeOn();

    vtkBoundingBox box(surface->GetBounds());
    // The longest arrow is 3 % of the box diagonal. With a diagonal of 10 and a top speed of 20,
    // the length 0.3 becomes a factor of 0.015, so speed 20 draws 0.3 and speed 5 draws 0.075.
    // Uniform arrows skip the division, and a top speed near zero divides by 1.
    double length = 0.03 * box.GetDiagonalLength();
    if (!settings.uniformLength)
        length /= magnitude[1] > 1e-30 ? magnitude[1] : 1.0;
    // The lower bound keeps a zero or negative factor from collapsing or reversing the arrows.
    if (!settings.autoScale)
        length *= std::max(settings.scaleFactor, 1e-9);

    // One table over one range serves both the arrows and the scalar bar, so their colours agree.
    vtkSmartPointer<vtkLookupTable> table = rainbowTable(range);
    vtkNew<vtkArrowSource> arrow;
    auto mapper = vtkSmartPointer<vtkGlyph3DMapper>::New();
    mapper->SetInputConnection(mask->GetOutputPort());
    mapper->SetSourceConnection(arrow->GetOutputPort());
    mapper->SetOrientationArray("Proj");
    mapper->SetOrientationModeToDirection();
    // Direction comes from "Proj" and length from this array, while colour is always taken from
    // "Mag".
    mapper->SetScaleArray(settings.uniformLength ? "GlyphScale" : "Mag");
    mapper->SetScaleModeToScaleByMagnitude();
    mapper->SetScaleFactor(length);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray("Mag");
    mapper->ScalarVisibilityOn();
    mapper->SetLookupTable(table);
    mapper->SetScalarRange(range);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    renderer->AddActor(actor);
    vtkSmartPointer<vtkScalarBarActor> bar = addScalarBar(
        table, settings.projected ? QStringLiteral("U |proj|") : QStringLiteral("U |mag|"), ticks,
        QStringLiteral("U"));
    // The four maps share the key and are filled together; removeVectorKey empties them together.
    vectorActors.insert(key, actor);
    vectorBars.insert(key, bar);
    vectorTables.insert(key, table);
    vectorMappers.insert(key, mapper);
    refreshMeshActors();
    layoutScalarBars();
}

// Drops the arrows, the bar and also the applied settings, so a caller that redraws must save
// those first. An unknown key removes nothing. The renderer must exist; both callers check it.
void postWindow::removeVectorKey(const QString& key)
{
    if (vtkActor* actor = vectorActors.value(key))
        renderer->RemoveActor(actor);
    if (vtkScalarBarActor* bar = vectorBars.value(key))
        renderer->RemoveActor2D(bar);
    vectorActors.remove(key);
    vectorBars.remove(key);
    vectorTables.remove(key);
    vectorMappers.remove(key);
    appliedVectorSettings.remove(key);
    refreshMeshActors();
    layoutScalarBars();
}

// A blank variable stands for "U". Plane ids start at 1, and anything lower is ignored.
void postWindow::removeVectorFor(int planeId, const QString& var)
{
    if (!renderer || planeId < 1)
        return;
    const QString v = var.trimmed().isEmpty() ? QStringLiteral("U") : var.trimmed();
    removeVectorKey(QStringLiteral("vector|%1|%2").arg(planeId).arg(v));
}

void postWindow::removePatchVector(const QString& patch)
{
    const QString name = patch.trimmed();
    if (!renderer || name.isEmpty())
        return;
    removeVectorKey(patchVectorKey(name));
}
