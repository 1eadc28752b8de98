/*
 * Loads a case's boundary through the OpenFOAM reader and keeps the resulting actors in a VTK
 * viewport. Each patch is skipped, set aside as one side of an interface, or turned into a
 * translucent actor stored under its name, and STL surfaces from the case folder are added
 * afterwards. The renderer and the member maps describe the same scene, so they have to be filled
 * and emptied together. Code that changes the scene calls refresh() or reframe(), which ask the
 * render gate for a drawing, while draw() does the rendering and may skip it when nothing has
 * changed.
 */
#include "setup/stage/setupwindow.h"

#include "base/logger.h"
#include "platform/gui/vtkrenderwidget.h"
#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"
#include "widgets/mouseset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataSet.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGeometryFilter.h>
#include <vtkInformation.h>
#include <vtkLight.h>
#include <vtkLightCollection.h>
#include <vtkMapper.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTimeStamp.h>
#include <vtkSTLReader.h>
#include <vtkStringArray.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The shallow copy keeps the triangles alive after the reader is destroyed on return.
vtkSmartPointer<vtkPolyData> readStl(const QString& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(path).constData());
    reader->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(reader->GetOutput());
    return out;
}

// Triangles with point normals, split at sharp edges and turned to one consistent side.
vtkSmartPointer<vtkPolyData> shadedSurface(vtkPolyData* surface)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(surface);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    // Splitting duplicates points along sharp edges, so the result can have more points than its
    // input and point indices do not carry over.
    normals->SplittingOn();
    normals->ConsistencyOn();
    // Outward is well defined only for a closed surface, so an open patch may come out with its
    // faces turned over. Anything that depends on the mesh's own face order must use the input
    // surface instead.
    normals->AutoOrientNormalsOn();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

vtkSmartPointer<vtkActor> surfaceActor(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(surface);
    // Without this the mapper could colour the surface by a data array and override the colour set
    // on the actor.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

// Leaves colour, opacity and specular power to the caller. Both cullings are off so that a surface
// can be seen from inside the domain as well as from outside.
void setShading(vtkProperty* p, double ambient, double diffuse, double specular)
{
    p->SetInterpolationToPhong();
    p->LightingOn();
    p->SetAmbient(ambient);
    p->SetDiffuse(diffuse);
    p->SetSpecular(specular);
    p->FrontfaceCullingOff();
    p->BackfaceCullingOff();
}

QString blockName(vtkMultiBlockDataSet* blocks, unsigned int index)
{
    // GetMetaData creates an entry where there is none, so asking first keeps the lookup from
    // changing the data set. An empty result means the block has no name.
    if (!blocks->HasMetaData(index))
        return {};
    vtkInformation* info = blocks->GetMetaData(index);
    return info->Has(vtkCompositeDataSet::NAME())
               ? QString::fromUtf8(info->Get(vtkCompositeDataSet::NAME()))
               : QString();
}

// Faces that are drawn elsewhere, or not at all: the block's outer faces, the closed geometry
// as the mesher named it, and the interface walls.
bool hiddenPatch(const QString& name)
{
    // Anchored at both ends: "minX" and "MAXz" are hidden, while a patch called "minX_2" is still
    // shown. Being static, the pattern is compiled only once.
    static const QRegularExpression outerFace(QStringLiteral("^(min|max)[XYZ]$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return outerFace.match(name).hasMatch() ||
           name.compare(QLatin1String("closed_geometry"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive);
}

}  // namespace

setupWindow::setupWindow(QWidget* parent) : QWidget(parent)
{
    renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkWidget = new vrix::VtkRenderWidget(this);
    vtkWidget->setObjectName(QStringLiteral("setupRenderWidget"));
    renderWindow = vtkWidget->renderWindow();
    renderWindow->AddRenderer(renderer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vtkWidget);

    // Lets eventFilter see the viewport's mouse events before the viewport handles them itself.
    vtkWidget->installEventFilter(this);

    vtkNew<mouseSet> style;
    // The local reference ends with the constructor; the interactor holds its own and keeps the
    // style alive.
    style->SetDefaultRenderer(renderer);
    vtkWidget->interactor()->SetInteractorStyle(style);

    renderer->GradientBackgroundOn();
    renderer->SetBackground(0.33, 0.33, 0.36);
    renderer->SetBackground2(0.1, 0.1, 0.2);

    attachAxisViewControl(vtkWidget, renderer, [this](int view) { setViewSetup(view); });
    // Runs again when the appearance changes. New viewport settings do not repaint by themselves,
    // so a redraw is requested after them.
    Appearance::installObserver(this, [this] {
        Appearance::configureVtkViewport(vtkWidget, renderer, nullptr);
        refresh();
    });
}

setupWindow::~setupWindow() = default;

vtkRenderer* setupWindow::sceneRenderer() const
{
    return renderer;
}

void setupWindow::refresh()
{
    renderGate.request();
}

void setupWindow::draw()
{
    if (!renderer || !vtkWidget)
        return;
    // A full drawing of a case with many patches costs far more than asking each prop whether
    // it changed.
    if (unchangedDrawsDropped > 0 && drawnAt != 0 && sceneTime() <= drawnAt)
        return;
    // Actors may have been added or moved since the last drawing, and an outdated range would cut
    // them off.
    renderer->ResetCameraClippingRange();
    renderWindow->Render();
    // Taken after rendering, because drawing can itself mark objects as modified. Modified() draws
    // a fresh number from VTK's global counter, so any later change compares as newer than
    // `drawnAt`; 0 stands for never drawn.
    vtkTimeStamp now;
    now.Modified();
    drawnAt = now.GetMTime();
}

vtkMTimeType setupWindow::sceneTime() const
{
    return vrix::sceneTime(renderWindow);
}

// Counts instead of setting a flag, so holds can nest: with two alive the count is 2, and ending
// the inner one still leaves unchanged drawings dropped. A null view is accepted and makes the
// hold do nothing.
setupWindow::RedrawHold::OnlyIfChanged::OnlyIfChanged(setupWindow* v) : view(v)
{
    if (view)
        ++view->unchangedDrawsDropped;
}

setupWindow::RedrawHold::OnlyIfChanged::~OnlyIfChanged()
{
    if (view)
        --view->unchangedDrawsDropped;
}

setupWindow::RedrawHold::RedrawHold(setupWindow* view) : onlyIfChanged_(view), hold_(view) {}

// Fits the camera to the visible props while keeping the direction it looks in.
void setupWindow::reframe()
{
    renderer->ResetCamera();
    refresh();
}

// Takes the member by reference, so it becomes null together with the removal and cannot refer to
// an actor that is no longer in the scene. An actor that is already null is fine.
void setupWindow::removeActor(vtkSmartPointer<vtkActor>& actor)
{
    if (actor)
        renderer->RemoveActor(actor);
    actor = nullptr;
}

void setupWindow::removeActors(QMap<QString, vtkSmartPointer<vtkActor>>& actors)
{
    for (const vtkSmartPointer<vtkActor>& actor : std::as_const(actors))
        renderer->RemoveActor(actor);
    actors.clear();
}

void setupWindow::emptyScene()
{
    // Removes every prop, including those that no member here tracks. The members below must be
    // cleared in the same call, or later lookups by name would find actors that are not drawn.
    renderer->RemoveAllViewProps();
    heldLooks.clear();
    for (auto* map : {&patchActors, &inletArrows, &outletArrows, &fanArrows, &swirlArrows})
        map->clear();
    patchFaces.clear();
    interfaceSideSurfaces.clear();
    interfaceMasterPatches.clear();
    closedGeometryActor = nullptr;
    interfaceSurfaceActor = nullptr;
    zoneOutlineActor = nullptr;
    rotationArrowActor = nullptr;
}

void setupWindow::clearSetupWindow()
{
    // Comes before the check for a renderer, so the preview is ended even when there is no scene
    // to empty.
    clearPreview(false);
    if (!renderer || !vtkWidget)
        return;
    emptyScene();
    reframe();
}

void setupWindow::setBoundaryView(const QString& dir)
{
    clearPreview(false);
    // These are static settings shared by all VTK mappers in the process, not only by this window.
    // The offset separates surfaces and lines that lie at the same depth, which would otherwise
    // flicker.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    vtkMapper::SetResolveCoincidentTopologyPolygonOffsetParameters(1.0, 1.0);

    const QString path = QDir(dir).filePath(QStringLiteral("case.foam"));
    // Checked before the scene is emptied: with no case file the patches shown so far stay,
    // although the preview has already been cleared.
    if (!QFileInfo(path).isFile()) {
        qWarning() << "⚠️ case.foam not found at" << path;
        Logger::instance().log(2, QStringLiteral("ERR044"),
                               QStringLiteral("case.foam not found at %1").arg(path));
        return;
    }
    emptyScene();

    // A new reader for each case, so no patch selection or cached mesh carries over from the one
    // before.
    boundaryReader = vtkSmartPointer<vtkOpenFOAMReader>::New();
    boundaryReader->SetFileName(QFile::encodeName(path).constData());
    // The boundary as the mesh has it, without interpolated fields; the internal mesh is never
    // shown, and leaving it out does not change the boundary block.
    boundaryReader->SetDecomposePolyhedra(0);
    boundaryReader->SetSkipZeroTime(1);
    boundaryReader->SetCreateCellToPoint(0);
    // Has to come before the loop, because it fills the list of patch names that the loop switches
    // on or off. The Update() after the loop then reads with that selection.
    boundaryReader->UpdateInformation();
    for (int i = 0; i < boundaryReader->GetNumberOfPatchArrays(); ++i) {
        const char* name = boundaryReader->GetPatchArrayName(i);
        const bool wanted = name && *name && QLatin1String(name) != QLatin1String("internalMesh");
        boundaryReader->SetPatchArrayStatus(name, wanted ? 1 : 0);
    }
    boundaryReader->Update();

    vtkMultiBlockDataSet* output = boundaryReader->GetOutput();
    if (!output) {
        Logger::instance().log(2, QStringLiteral("ERR045"),
                               QStringLiteral("OpenFOAM reader returned null output."));
        return;
    }
    // The block of patches is looked up by name, since its position in the output is not fixed;
    // either of two names is accepted.
    vtkMultiBlockDataSet* boundary = nullptr;
    for (unsigned int i = 0; i < output->GetNumberOfBlocks(); ++i) {
        const QString name = blockName(output, i);
        if (name == QLatin1String("boundary") || name == QLatin1String("patches")) {
            boundary = vtkMultiBlockDataSet::SafeDownCast(output->GetBlock(i));
            break;
        }
    }
    if (!boundary) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("No boundary/patches block found in OpenFOAM output."));
        // The old scene is already gone at this point, so the emptied view still has to be drawn.
        reframe();
        return;
    }

    for (unsigned int i = 0; i < boundary->GetNumberOfBlocks(); ++i) {
        vtkDataObject* block = boundary->GetBlock(i);
        const QString name = blockName(boundary, i);
        if (!block || name.isEmpty() || hiddenPatch(name))
            continue;
        vtkSmartPointer<vtkPolyData> surface = vtkPolyData::SafeDownCast(block);
        if (!surface) {
            auto* data = vtkDataSet::SafeDownCast(block);
            if (!data)
                continue;
            // A patch that is not polygon data is reduced to its outer faces. The smart pointer
            // keeps that output alive after the filter goes out of scope.
            vtkNew<vtkGeometryFilter> outer;
            outer->SetInputData(data);
            outer->Update();
            surface = outer->GetOutput();
        }
        if (surface->GetNumberOfCells() == 0)
            continue;
        // A separate object over the same arrays, which stays valid when the next case replaces
        // the reader.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->ShallowCopy(surface);
        // The two sides of an interface, such as "rotor_master" and "rotor_slave", are kept by
        // name but get no actor here, so they do not appear among the patches.
        if (name.endsWith(QLatin1String("_master"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String("_slave"), Qt::CaseInsensitive)) {
            interfaceSideSurfaces.insert(name, copy);
            continue;
        }
        addPatch(name, copy);
    }

    const QDir caseDir(dir);
    addClosedGeometry(caseDir.filePath(QStringLiteral("constant/triSurface/closed_geometry.stl")));
    addInterfaceSurfaces(caseDir.filePath(QStringLiteral("constant/triSurface/internal")));
    reframe();
    Logger::instance().log(0, QString(), QStringLiteral("Boundary patches loaded to Setup Window."));
}

// Keeps two versions of the patch: the actor shows the shaded copy, whose faces may have been
// turned over, while `patchFaces` holds the faces in the mesh's order for tests that depend on
// their normals.
void setupWindow::addPatch(const QString& name, vtkPolyData* surface)
{
    vtkSmartPointer<vtkActor> actor = surfaceActor(shadedSurface(surface));
    vtkProperty* p = actor->GetProperty();
    p->SetColor(0, 0, 1);
    p->SetOpacity(0.5);
    setShading(p, 0.25, 0.75, 0.25);
    p->SetSpecularPower(25);
    renderer->AddActor(actor);
    patchActors.insert(name, actor);
    patchFaces.insert(name, surface);
}

void setupWindow::addClosedGeometry(const QString& path)
{
    // A case without this file is ordinary and not logged. The member then stays null, so users of
    // it have to check.
    if (!QFileInfo(path).isFile())
        return;
    closedGeometryActor = surfaceActor(shadedSurface(readStl(path)));
    vtkProperty* p = closedGeometryActor->GetProperty();
    p->SetColor(0.6, 0.66, 0.68);
    p->SetOpacity(0.18);
    setShading(p, 0.2, 0.8, 0.0);
    closedGeometryActor->SetVisibility(true);
    renderer->AddActor(closedGeometryActor);
}

void setupWindow::addInterfaceSurfaces(const QString& folder)
{
    const QDir internal(folder);
    if (!internal.exists())
        return;
    // Sorted by name, so the surfaces are merged in the same order on each load.
    const QStringList files =
        internal.entryList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return;
    vtkNew<vtkAppendPolyData> append;
    for (const QString& file : files)
        append->AddInputData(readStl(internal.filePath(file)));
    append->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(append->GetOutput());
    // All files become one actor, so the interface surfaces share one look and are shown or hidden
    // together.
    interfaceSurfaceActor = surfaceActor(merged);
    vtkProperty* p = interfaceSurfaceActor->GetProperty();
    p->SetColor(0.2, 0.2, 0.2);
    p->SetOpacity(0.8);
    p->EdgeVisibilityOff();
    setShading(p, 0.25, 0.75, 0.0);
    // Starts hidden: loading a case adds the surfaces without showing them until their visibility
    // is switched on.
    interfaceSurfaceActor->SetVisibility(false);
    renderer->AddActor(interfaceSurfaceActor);
}

void setupWindow::setViewSetup(int viewSetup)
{
    if (!renderer || !vtkWidget || !renderer->GetActiveCamera())
        return;
    // View 4 fits the whole scene. Other numbers go to lookAlongAxis, and a redraw is requested
    // only when it reports success.
    if (viewSetup == 4)
        reframe();
    else if (lookAlongAxis(renderer, viewSetup))
        refresh();
}

bool setupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Fires on any left release over the viewport, including one that ends a drag. The event is
    // only observed: the base class gets to decide on it, so the viewport still receives it.
    if (watched == vtkWidget && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit viewerSelectionCleared();
    return QWidget::eventFilter(watched, event);
}
