// The grey interface surfaces, the patch surfaces, visibility and the mesh and camera controls.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/compute/resultpatchnames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCleanPolyData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGeometryFilter.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkScalarBarActor.h>
#include <vtkTriangleFilter.h>

#include <functional>

namespace {

// Calls `visit` with the trimmed name and the data of every non-empty leaf of the blocks.
void forEachNamedLeaf(vtkMultiBlockDataSet* blocks,
                      const std::function<bool(const QString&, vtkDataObject*)>& visit)
{
    if (!blocks)
        return;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator hands over a reference that the caller owns; TakeReference adopts it without
    // adding a second one, which would never be released.
    it.TakeReference(blocks->NewIterator());
    it->SkipEmptyNodesOn();
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        QString name;
        if (it->HasCurrentMetaData() && it->GetCurrentMetaData()->Has(vtkCompositeDataSet::NAME()))
            name = QString::fromUtf8(it->GetCurrentMetaData()->Get(vtkCompositeDataSet::NAME()))
                       .trimmed();
        if (!visit(name, it->GetCurrentDataObject()))
            return;
    }
}

}  // namespace

void postWindow::rebuildInterfaceActor()
{
    if (!renderWidget)
        return;
    // The old actor goes before the search, so data without a matching patch leave no outdated
    // surface in the scene.
    if (interfaceActor)
        renderer->RemoveActor(interfaceActor);
    interfaceActor = nullptr;
    vtkNew<vtkAppendPolyData> append;
    int taken = 0;
    forEachNamedLeaf(boundaryMB, [&](const QString& name, vtkDataObject* data) {
        auto* poly = vtkPolyData::SafeDownCast(data);
        if (poly && poly->GetNumberOfPoints() > 0 && isInterfaceOrBafflePatchName(name)) {
            // The patch's faces alone, shared: its fields are not drawn, and a copy of them
            // would take as much memory as the patch.
            vtkNew<vtkPolyData> faces;
            faces->SetPoints(poly->GetPoints());
            faces->SetVerts(poly->GetVerts());
            faces->SetLines(poly->GetLines());
            faces->SetPolys(poly->GetPolys());
            faces->SetStrips(poly->GetStrips());
            append->AddInputData(faces);
            ++taken;
        }
        // The walk goes on after a match because all matching patches are merged into one actor.
        return true;
    });
    if (taken == 0)
        return;
    // Polygons and strips become triangles before the normals are computed. With splitting off, no
    // points are duplicated at sharp edges, and the consistency pass makes neighbouring faces wind
    // the same way, so the lighting does not flip between them.
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(append->GetOutputPort());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOff();
    interfaceActor = vtkSmartPointer<vtkActor>::New();
    interfaceActor->SetMapper(mapper);
    vtkProperty* look = interfaceActor->GetProperty();
    look->SetColor(0.15, 0.15, 0.15);
    look->SetOpacity(1.0);
    look->SetInterpolationToPhong();
    look->LightingOn();
    look->SetAmbient(0.35);
    look->SetDiffuse(0.65);
    look->SetSpecular(0.15);
    look->SetSpecularPower(20.0);
    renderer->AddActor(interfaceActor);
    // A new actor is visible by default, so the current visibility has to be applied to it again.
    updateInterfaceActorVisibility();
}

// Resolves a patch name to a surface, trying the baffle's STL file first and the result's boundary
// data second. Null means neither source has it. The returned object is the one held in the cache,
// so a caller that changes it changes later results too.
vtkSmartPointer<vtkPolyData> postWindow::patchSurface(const QString& name)
{
    const QString key = interfaceSideFromPatchName(name);
    if (key.isEmpty())
        return nullptr;
    if (vtkSmartPointer<vtkPolyData> baffle = internalBaffleSurface(key))
        return baffle;
    return boundaryPatchSurface(key);
}

// Reads a baffle's geometry from the project's triSurface/internal folder and caches it per key. A
// side suffix is cut off in any letter case, so an accepted key fan_master or fan_SLAVE leads to
// fan.stl; each side keeps its own cache entry. Failures return null and are not cached, so a file
// that appears later is found on the next call.
vtkSmartPointer<vtkPolyData> postWindow::internalBaffleSurface(const QString& key)
{
    if (!isInterfaceOrBafflePatchName(key) || projectDir.isEmpty())
        return nullptr;
    if (baffleSurfaces.contains(key))
        return baffleSurfaces.value(key);
    static const QRegularExpression side(QStringLiteral("_(master|slave)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString base = key;
    base.remove(side);
    if (base.isEmpty())
        return nullptr;
    const QString file = projectDir + QStringLiteral("/Mesh/constant/triSurface/internal/") + base
                         + QStringLiteral(".stl");
    if (!QFileInfo::exists(file))
        return nullptr;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(file).constData());
    reader->Update();
    if (!reader->GetOutput() || reader->GetOutput()->GetNumberOfPoints() == 0)
        return nullptr;
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(reader->GetOutputPort());
    // Triangles must share their points for the normals filter to find neighbours and to average
    // across them, so coincident points are merged first.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(clean->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    if (normals->GetOutput()->GetNumberOfPoints() == 0)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(normals->GetOutput());
    baffleSurfaces.insert(key, copy);
    return copy;
}

// Finds a boundary leaf whose trimmed name equals the trimmed request, letter case included. The
// first such leaf decides: if it has no points the result is null, and later leaves of that name
// are not tried. Poly data are copied as they are, while other data sets are reduced to their
// outer surface.
vtkSmartPointer<vtkPolyData> postWindow::boundaryPatchSurface(const QString& name)
{
    const QString key = name.trimmed();
    if (boundarySurfaces.contains(key))
        return boundarySurfaces.value(key);
    vtkSmartPointer<vtkPolyData> found;
    forEachNamedLeaf(boundaryMB, [&](const QString& leafName, vtkDataObject* data) {
        if (leafName != key)
            return true;
        if (auto* poly = vtkPolyData::SafeDownCast(data)) {
            if (poly->GetNumberOfPoints() > 0) {
                found = vtkSmartPointer<vtkPolyData>::New();
                found->DeepCopy(poly);
            }
        } else if (auto* set = vtkDataSet::SafeDownCast(data)) {
            vtkNew<vtkGeometryFilter> surface;
            surface->SetInputData(set);
            surface->Update();
            if (surface->GetOutput()->GetNumberOfPoints() > 0) {
                found = vtkSmartPointer<vtkPolyData>::New();
                found->DeepCopy(surface->GetOutput());
            }
        }
        return false;
    });
    if (found)
        boundarySurfaces.insert(key, found);
    return found;
}

void postWindow::handleVisibility(int id, const QString& kind, const QString& var, bool visible,
                                  const QString& label)
{
    if (!renderWidget || kind.isEmpty())
        return;
    const bool patchKind = kind == QLatin1String("patchContour") || kind == QLatin1String("patchVector");
    if (id < 1 && !patchKind)
        return;
    // A lookup that finds nothing gives null, so hiding something that was never drawn has no
    // effect.
    const auto show = [visible](vtkProp* prop) {
        if (prop)
            prop->SetVisibility(visible);
    };
    if (kind == QLatin1String("point") || kind == QLatin1String("line")
        || kind == QLatin1String("plane")) {
        const auto& actors = kind == QLatin1String("point")  ? pointActors
                             : kind == QLatin1String("line") ? lineActors
                                                             : planeActors;
        show(actors.value(id));
        render();
        return;
    }
    const QString v = var.trimmed();
    const QString patch = label.trimmed();
    // The key must be spelt like those under which the actors were stored: id 3 with variable p
    // gives contour|3|p. A vector without a variable falls back to U, and a patch vector uses U
    // whatever variable was passed.
    QString key;
    bool contour = true;
    if (kind == QLatin1String("contour") && !v.isEmpty()) {
        key = QStringLiteral("contour|%1|%2").arg(id).arg(v);
    } else if (kind == QLatin1String("vector")) {
        key = QStringLiteral("vector|%1|%2").arg(id).arg(v.isEmpty() ? QStringLiteral("U") : v);
        contour = false;
    } else if (kind == QLatin1String("patchContour") && !patch.isEmpty() && !v.isEmpty()) {
        // Both texts go in with one arg call, so a patch name containing %1 is not taken for a
        // placeholder.
        key = QStringLiteral("patchContour|%1|%2").arg(patch, v);
    } else if (kind == QLatin1String("patchVector") && !patch.isEmpty()) {
        key = QStringLiteral("patchVector|%1|U").arg(patch);
        contour = false;
    } else {
        return;
    }
    if (contour) {
        show(contourActors.value(key));
        show(contourBars.value(key));
        // A contour's mesh outline shows only while both the contour and the contour mesh option
        // are on.
        if (kind == QLatin1String("contour"))
            if (vtkActor* outline = contourMeshActors.value(key))
                outline->SetVisibility(visible && contourMeshVisible_);
    } else {
        show(vectorActors.value(key));
        show(vectorBars.value(key));
    }
    layoutScalarBars();
    render();
}

void postWindow::setMeshVisible(bool visible)
{
    meshVisible_ = visible;
    if (meshSurfaceActor)
        meshSurfaceActor->SetVisibility(visible);
    // Edges are hidden in both cases, so a mesh that is shown again comes back as a surface, not
    // as a wireframe.
    if (meshEdgeActor)
        meshEdgeActor->SetVisibility(false);
    updateInterfaceActorVisibility();
    render();
    emit meshVisibleChanged(visible);
}

void postWindow::setWFPost(bool wireframe)
{
    if (!meshSurfaceActor || !meshEdgeActor)
        return;
    meshSurfaceActor->SetVisibility(!wireframe);
    meshEdgeActor->SetVisibility(wireframe);
    render();
}

void postWindow::setMeshTransparency(int sliderValue)
{
    // The slider value acts as opacity in percent: 100 gives 1.0, fully opaque, and 25 gives 0.25.
    for (vtkActor* actor : {meshSurfaceActor.Get(), meshEdgeActor.Get()})
        if (actor)
            actor->GetProperty()->SetOpacity(sliderValue / 100.0);
    render();
    if (renderWidget)
        renderWidget->update();
}

void postWindow::setContourMeshVisible(bool visible)
{
    // An unchanged value ends here, so a control connected to the signal cannot set off an endless
    // exchange.
    if (contourMeshVisible_ == visible)
        return;
    contourMeshVisible_ = visible;
    for (auto it = contourActors.cbegin(); it != contourActors.cend(); ++it) {
        if (!it.value())
            continue;
        // A separate outline actor has its own visibility and must follow its contour; edges drawn
        // by the contour actor itself vanish with it, so they need no such test.
        if (vtkActor* outline = contourMeshActors.value(it.key()))
            outline->SetVisibility(visible && it.value()->GetVisibility());
        else
            it.value()->GetProperty()->SetEdgeVisibility(visible);
    }
    render();
    emit contourMeshVisibleChanged(visible);
}

void postWindow::setAllEntitiesVisible(bool visible)
{
    for (const auto* map : {&pointActors, &lineActors, &planeActors})
        for (const auto& actor : *map)
            if (actor)
                actor->SetVisibility(visible);
    render();
}

void postWindow::setViewPost(int viewPost)
{
    vtkCamera* camera = renderer->GetActiveCamera();
    const int axis = std::abs(viewPost);
    if (axis >= 1 && axis <= 3) {
        const double sign = viewPost < 0 ? -1.0 : 1.0;
        double position[3] = {0.0, 0.0, 0.0};
        // Only the direction matters here, as ResetCamera below sets the distance: -2 puts the
        // camera at (0, -1, 0) looking towards +y.
        position[axis - 1] = sign;
        camera->SetPosition(position);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        // Along z the usual z-up vector would be parallel to the view direction, so y points up
        // instead.
        if (axis == 3)
            camera->SetViewUp(0.0, 1.0, 0.0);
        else
            camera->SetViewUp(0.0, 0.0, 1.0);
    }
    // 4 fits the scene without turning the camera; -4, 0 and values beyond that range only redraw.
    if (axis >= 1 && axis <= 4 && viewPost != -4) {
        renderer->ResetCamera();
        renderer->ResetCameraClippingRange();
    }
    render();
}
