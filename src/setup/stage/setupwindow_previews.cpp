// The Setup view's previews: the ignition box and the two-phase initial distribution.
#include "setup/stage/setupwindow.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipClosedSurface.h>
#include <vtkCubeSource.h>
#include <vtkFeatureEdges.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTriangleFilter.h>

namespace {

// Row 0 belongs to phase 1 (blue), row 1 to phase 2 (gold). The legend in previewPhaseDistribution
// names these colours in words, so the two have to change together.
constexpr double kPhaseRgb[2][3] = {{0.1, 0.45, 0.95}, {0.95, 0.75, 0.35}};

// Builds an unpickable actor in the flat colour of one phase. Phase 1 takes row 0 and another
// number takes row 1, so the index stays inside the table.
vtkSmartPointer<vtkActor> makePhaseActor(vtkPolyData* surface, int phase, double opacity)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(surface);
    // With scalar colouring on, arrays carried by the surface could override the phase colour set
    // below.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    const double* rgb = kPhaseRgb[phase == 1 ? 0 : 1];
    actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
    actor->GetProperty()->SetOpacity(opacity);
    actor->SetPickable(false);
    return actor;
}

// The clip keeps the side the normal points to, so the sign picks the side. Axis 2, value 0.3 and
// sign -1 give origin (0, 0, 0.3) and normal (0, 0, -1), which keeps z up to 0.3. The axis indexes
// both arrays and must be 0, 1 or 2.
void addAxisClipPlane(vtkPlaneCollection* planes, int axis, double value, double sign)
{
    double origin[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    origin[axis] = value;
    normal[axis] = sign;
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(origin);
    plane->SetNormal(normal);
    planes->AddItem(plane);
}

// The domain surface, from the file when there is one, else from the named patches (every
// patch without names); null when nothing qualifies.
vtkSmartPointer<vtkPolyData> domainSurface(const QString& surfaceFile, const QStringList& names,
                                           const QMap<QString, vtkSmartPointer<vtkActor>>& patches)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    // An existing file settles the source. If it yields no triangles the result is an empty
    // surface, not a fall back to the patches, and the caller's cell count test turns it away.
    if (!surfaceFile.isEmpty() && QFileInfo::exists(surfaceFile)) {
        vtkNew<vtkSTLReader> reader;
        reader->SetFileName(QFile::encodeName(surfaceFile).constData());
        reader->Update();
        surface->ShallowCopy(reader->GetOutput());
        return surface;
    }
    vtkNew<vtkAppendPolyData> append;
    int added = 0;
    for (auto it = patches.cbegin(); it != patches.cend(); ++it) {
        if (!names.isEmpty() && !names.contains(it.key()))
            continue;
        vtkMapper* mapper = it.value()->GetMapper();
        // An actor without a mapper, or whose mapper holds something other than polygon data, is
        // passed over and not counted.
        auto* input = mapper ? vtkPolyData::SafeDownCast(mapper->GetInput()) : nullptr;
        if (!input)
            continue;
        append->AddInputData(input);
        ++added;
    }
    if (added == 0)
        return nullptr;
    append->Update();
    surface->ShallowCopy(append->GetOutput());
    return surface;
}

}  // namespace

// Gives the hidden props back the visibility they had before the preview, so a patch that was
// already hidden stays hidden. Callers about to draw a new preview pass false and redraw once at
// their end.
void setupWindow::clearPreview(bool doRender)
{
    if (!renderer)
        return;
    // Has to be read before the pointers are reset below, or the redraw would not happen.
    const bool changed = previewBodyActor || previewRegionActor || previewLegend;
    if (previewBodyActor)
        renderer->RemoveActor(previewBodyActor);
    if (previewRegionActor)
        renderer->RemoveActor(previewRegionActor);
    if (previewLegend)
        renderer->RemoveActor2D(previewLegend);
    previewBodyActor = nullptr;
    previewRegionActor = nullptr;
    previewLegend = nullptr;
    for (const auto& [prop, visibility] : std::as_const(hiddenForPreview))
        prop->SetVisibility(visibility);
    hiddenForPreview.clear();
    if (changed && doRender && vtkWidget)
        refresh();
}

// Draws the box translucent over the scene. Unlike the phase preview it hides no patches, so the
// box can be judged against the geometry around it.
void setupWindow::showIgnitionPreview(const setupIgnition& ignition)
{
    if (!renderer || !vtkWidget)
        return;
    clearPreview(false);
    vtkNew<vtkCubeSource> box;
    box->SetBounds(ignition.boxMin[0], ignition.boxMax[0], ignition.boxMin[1], ignition.boxMax[1],
                   ignition.boxMin[2], ignition.boxMax[2]);
    box->Update();
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->ShallowCopy(box->GetOutput());
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(data);
    previewRegionActor = vtkSmartPointer<vtkActor>::New();
    previewRegionActor->SetMapper(mapper);
    vtkProperty* p = previewRegionActor->GetProperty();
    p->SetColor(1, 0.25, 0.05);
    p->SetOpacity(0.4);
    p->EdgeVisibilityOn();
    previewRegionActor->SetPickable(false);
    renderer->AddActor(previewRegionActor);
    refresh();
}

// The checks that return false all come before anything is hidden, so a refused preview leaves the
// patches showing.
bool setupWindow::previewPhaseDistribution(const setupVofInitialCondition& cfg,
                                           const QStringList& patchNames,
                                           const QString& surfaceFile, const QString& phase1Name,
                                           const QString& phase2Name)
{
    if (!renderer || !vtkWidget)
        return false;
    clearPreview(false);
    vtkSmartPointer<vtkPolyData> surface = domainSurface(surfaceFile, patchNames, patchActors);
    if (!surface || surface->GetNumberOfCells() == 0)
        return false;

    // Appended patches keep their own copies of the points along a shared rim. Merging coincident
    // points joins them; otherwise such a rim would count as an open edge and the test below would
    // refuse the domain.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(surface);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->ConsistencyOn();
    // Splitting would duplicate points along sharp edges and reopen the seams that the cleaning
    // has just joined.
    normals->SplittingOff();
    // The patches were each turned to a side of their own when the view made their normals;
    // the clip closes its cuts only on a surface whose faces all look outwards.
    normals->AutoOrientNormalsOn();
    normals->Update();
    auto domain = vtkSmartPointer<vtkPolyData>::New();
    domain->ShallowCopy(normals->GetOutput());

    // Only a closed, manifold surface has an inside to fill.
    vtkNew<vtkFeatureEdges> openEdges;
    openEdges->SetInputData(domain);
    openEdges->BoundaryEdgesOn();
    openEdges->NonManifoldEdgesOn();
    // Sharp corners are normal on a closed domain, so they must not be counted. What is left in
    // the output is a hole or a non-manifold edge, and one cell is enough to refuse.
    openEdges->FeatureEdgesOff();
    openEdges->ManifoldEdgesOff();
    openEdges->Update();
    if (openEdges->GetOutput()->GetNumberOfCells() > 0)
        return false;

    QList<vtkProp*> boundary;
    for (const vtkSmartPointer<vtkActor>& actor : std::as_const(patchActors))
        boundary.append(actor);
    for (vtkActor* actor : {closedGeometryActor.Get(), interfaceSurfaceActor.Get()})
        if (actor)
            boundary.append(actor);
    for (vtkProp* prop : boundary) {
        // The old visibility is stored before it is switched off; clearPreview needs it to restore
        // the view.
        hiddenForPreview.append({prop, prop->GetVisibility()});
        prop->SetVisibility(false);
    }

    const int background = cfg.background_phase;
    // The phases are numbered 1 and 2, so the other one is 3 minus the background: background 1
    // gives fill 2, background 2 gives fill 1.
    const int fill = 3 - background;
    if (cfg.distribution == 0) {
        previewBodyActor = makePhaseActor(domain, fill, 0.8);
        renderer->AddActor(previewBodyActor);
    } else {
        // The whole domain is drawn as a faint shell in the background colour, so that the filled
        // region inside it can be seen.
        previewBodyActor = makePhaseActor(domain, background, 0.16);
        renderer->AddActor(previewBodyActor);
        vtkNew<vtkPlaneCollection> planes;
        if (cfg.distribution == 1) {
            // One plane fills the domain below the level. The clamp keeps the axis a valid index
            // for the plane's arrays.
            addAxisClipPlane(planes, std::clamp(cfg.axis, 0, 2), cfg.level, -1);
        } else {
            // Two facing planes per axis leave the slab between them, and the three slabs together
            // leave the box: box_min 0.1 and box_max 0.4 on x keep 0.1 to 0.4.
            for (int axis = 0; axis < 3; ++axis) {
                addAxisClipPlane(planes, axis, cfg.box_min[axis], +1);
                addAxisClipPlane(planes, axis, cfg.box_max[axis], -1);
            }
        }
        // This filter caps its cuts, so the region looks like a solid body and not like an open
        // shell.
        vtkNew<vtkClipClosedSurface> clip;
        clip->SetInputData(domain);
        clip->SetClippingPlanes(planes);
        clip->SetScalarModeToNone();
        clip->Update();
        auto region = vtkSmartPointer<vtkPolyData>::New();
        region->ShallowCopy(clip->GetOutput());
        previewRegionActor = makePhaseActor(region, fill, 0.85);
        renderer->AddActor(previewRegionActor);
    }

    auto phaseName = [&](int phase) { return phase == 1 ? phase1Name : phase2Name; };
    const QString second = cfg.distribution == 0
                               ? tr("Uniform: %1").arg(phaseName(fill))
                               : tr("Fill: %1 | Background: %2").arg(phaseName(fill), phaseName(background));
    // Both names go into one arg() call, which substitutes them in a single pass, so a phase name
    // containing "%2" is printed as it stands.
    const QString legend = tr("Blue: %1 | Gold: %2").arg(phase1Name, phase2Name) + QLatin1Char('\n') + second;
    previewLegend = vtkSmartPointer<vtkTextActor>::New();
    previewLegend->SetInput(legend.toUtf8().constData());
    previewLegend->SetPosition(12, 12);
    vtkTextProperty* text = previewLegend->GetTextProperty();
    text->SetFontSize(15);
    text->SetColor(1, 1, 1);
    text->ShadowOn();
    renderer->AddActor2D(previewLegend);
    refresh();
    return true;
}
