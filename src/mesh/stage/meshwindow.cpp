/*
 * Shows either a closed STL geometry or an OpenFOAM volume mesh in one VTK scene, and gives
 * callers the mesh's regions. setGeoView and setMeshView both start with commonReset, then fill
 * long-lived actors that are switched by visibility. The geometry's surface, volume and sharp-edge
 * share are kept in preparedGeometry and may be derived ahead on a worker thread. A mesh is read
 * at once in a visible window; a hidden one stores the case path, and readPendingMesh reads it on
 * first show or first access. readMesh grades the grids, sums their bands and draws the first
 * region.
 */
#include "mesh/stage/meshwindow.h"

#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"
#include "widgets/mouseset.h"
#include "mesh/stage/bulkmemory.h"
#include "mesh/stage/sectionhandle.h"
#include "mesh/workflow/geometrymeasures.h"
#include "mesh/workflow/stlvertexlines.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/gui/waitcursor.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCompositeDataSet.h>
#include <vtkCubeAxesActor.h>
#include <vtkDataSetSurfaceFilter.h>
#include <vtkExtractEdges.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkHandleWidget.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkTableBasedClipDataSet.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace {

void hideActor(vtkActor* actor)
{
    if (actor)
        actor->SetVisibility(false);
}

vtkSmartPointer<vtkPolyData> readStl(const QString& path)
{
    // The reader ends with this function; the shallow copy lets its output arrays live on without
    // the pipeline.
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(path).constData());
    reader->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(reader->GetOutput());
    return out;
}

// Splitting duplicates the points along edges sharper than 45 degrees, so both sides shade with
// their own normals. Without it neighbouring faces go on sharing points. Automatic orientation
// expects a closed surface to tell outside from inside.
vtkSmartPointer<vtkPolyData> withNormals(vtkPolyData* surface, bool splitting)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->SetFeatureAngle(45.0);
    normals->SetSplitting(splitting);
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

void drawPolyData(vtkActor* actor, vtkPolyData* data)
{
    // An existing mapper is kept, because it may carry settings such as the polygon offset that
    // initActorsAndPipelines gives to two previews.
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    if (!mapper) {
        vtkNew<vtkPolyDataMapper> created;
        actor->SetMapper(created);
        mapper = created;
    }
    mapper->SetInputData(data);
    // The actor's own colour must show, whatever arrays the data brings.
    mapper->ScalarVisibilityOff();
}

// A copy of an array's values made on the calling thread, large ones in bulk blocks.
// vtkDataArray::DeepCopy hands large arrays to the SMP thread pool, and on a busy machine the
// caller then waits until every pool thread has had a core; first touching fresh small pages
// costs several times the copy itself.
template <class Array>
vtkSmartPointer<Array> valuesCopy(Array* source)
{
    // Lets callers pass on optional arrays without checking them.
    if (!source)
        return nullptr;
    // NewInstance returns an object that already counts one reference. TakeSmartPointer takes that
    // one over; a plain assignment would add a second and leak the array.
    vtkSmartPointer<Array> copy = vtk::TakeSmartPointer(Array::SafeDownCast(source->NewInstance()));
    copy->SetName(source->GetName());
    copy->SetNumberOfComponents(source->GetNumberOfComponents());
    // Values, not tuples: 1000 points of three doubles are 3000 values and 24000 bytes. The
    // component count must be set before, as the array derives its tuples from it.
    const vtkIdType values = source->GetNumberOfValues();
    const size_t bytes = static_cast<size_t>(values) * static_cast<size_t>(source->GetDataTypeSize());
    // memcpy needs one contiguous block in both arrays; other layouts go through VTK's own copy.
    if (!source->HasStandardMemoryLayout() || !copy->HasStandardMemoryLayout()) {
        copy->DeepCopy(source);
    } else if (bytes >= kBulkBytes) {
        void* block = allocateBulk(bytes);
        std::memcpy(block, source->GetVoidPointer(0), bytes);
        // The array takes over the block without another copy. The free function is set after the
        // block, since it applies to the one the array holds then, and it has to match
        // allocateBulk.
        copy->SetVoidArray(block, values, 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
        copy->SetArrayFreeFunction(freeBulk);
    } else {
        copy->SetNumberOfTuples(source->GetNumberOfTuples());
        // An empty array may have no memory at all, so there is nothing to hand to memcpy.
        if (bytes > 0)
            std::memcpy(copy->GetVoidPointer(0), source->GetVoidPointer(0), bytes);
    }
    return copy;
}

// The points and cells of a grid (with the face streams of its polyhedra) in arrays of its own,
// without data arrays or links.
vtkSmartPointer<vtkUnstructuredGrid> cellsCopy(vtkUnstructuredGrid* grid)
{
    auto copy = vtkSmartPointer<vtkUnstructuredGrid>::New();
    if (vtkPoints* points = grid->GetPoints()) {
        vtkNew<vtkPoints> copiedPoints;
        copiedPoints->SetData(valuesCopy(points->GetData()));
        copy->SetPoints(copiedPoints);
    }
    vtkCellArray* cells = grid->GetCells();
    vtkNew<vtkCellArray> copiedCells;
    // valuesCopy keeps each array's type, so offsets and connectivity still have the same integer
    // width, as vtkCellArray needs.
    copiedCells->SetData(valuesCopy(cells->GetOffsetsArray()),
                         valuesCopy(cells->GetConnectivityArray()));
    vtkSmartPointer<vtkUnsignedCharArray> types = valuesCopy(grid->GetCellTypesArray());
    // Only a grid with polyhedra has face streams. Their locations index into the stream, so the
    // two arrays are copied and set together.
    if (grid->GetFaces()) {
        vtkSmartPointer<vtkIdTypeArray> faceLocations = valuesCopy(grid->GetFaceLocations());
        vtkSmartPointer<vtkIdTypeArray> faces = valuesCopy(grid->GetFaces());
        copy->SetCells(types, copiedCells, faceLocations, faces);
    } else {
        copy->SetCells(types, copiedCells);
    }
    return copy;
}

}  // namespace

meshWindow::meshWindow(QWidget* parent) : QWidget(parent)
{
    // A static local runs its initialiser once per process, so the first window switches VTK's
    // warnings off for all VTK objects.
    static const bool warningsOff = [] {
        vtkObject::GlobalWarningDisplayOff();
        return true;
    }();
    Q_UNUSED(warningsOff);

    renderer = vtkSmartPointer<vtkRenderer>::New();
    renderWidget = new vrix::VtkRenderWidget(this);
    renderWidget->setObjectName(QStringLiteral("meshRenderWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(renderWidget);
    renderWindow = renderWidget->renderWindow();
    renderWindow->AddRenderer(renderer);

    vtkNew<mouseSet> style;
    style->SetDefaultRenderer(renderer);
    // The callback and the others below hold a bare this, so they must not be called once the
    // window is gone.
    style->clickCallback = [this](int x, int y) { openContextMenu(x, y); };
    renderWidget->interactor()->SetInteractorStyle(style);

    attachAxisViewControl(renderWidget, renderer, [this](int view) { setViewMesh(view); });

    initActorsAndPipelines();

    // cubeAxes is read when the observer runs and is still null until axes() has made it.
    Appearance::installObserver(this, [this] {
        Appearance::configureVtkViewport(renderWidget, renderer, cubeAxes);
        render();
    });
}

// Made on first use and hidden until setCubeAxesVisible. Its own bounds are left out, so
// ResetCamera frames the model and not the labels around it.
vtkCubeAxesActor* meshWindow::axes()
{
    if (!cubeAxes) {
        cubeAxes = vtkSmartPointer<vtkCubeAxesActor>::New();
        cubeAxes->SetCamera(renderer->GetActiveCamera());
        cubeAxes->SetPickable(false);
        cubeAxes->SetUseBounds(false);
        cubeAxes->SetVisibility(false);
        renderer->AddActor(cubeAxes);
        Appearance::configureVtkViewport(nullptr, nullptr, cubeAxes);
    }
    return cubeAxes;
}

meshWindow::~meshWindow()
{
    if (renderWindow && renderStartObserver)
        renderWindow->RemoveObserver(renderStartObserver);
    if (sectionHandleWidget) {
        // Switched off while it still has its interactor, because that is where its observers have
        // to be removed.
        sectionHandleWidget->EnabledOff();
        sectionHandleWidget->SetInteractor(nullptr);
    }
}

void meshWindow::initActorsAndPipelines()
{
    // Each actor starts hidden and with a mapper, so later code can fetch the mapper and
    // drawPolyData can fill it in place.
    auto actor = [this](bool hidden = true) {
        auto a = vtkSmartPointer<vtkActor>::New();
        vtkNew<vtkPolyDataMapper> mapper;
        a->SetMapper(mapper);
        a->SetVisibility(!hidden);
        renderer->AddActor(a);
        return a;
    };
    geometryActor = actor();
    internalSurfaceActor = actor();
    meshSurfaceActor = actor();
    meshEdgeActor = actor();

    auto preview = [&](double r, double g, double b, bool wireframe) {
        auto a = actor();
        vtkProperty* property = a->GetProperty();
        property->SetColor(r, g, b);
        // Unlit, so a preview keeps its exact colour from every viewing angle.
        property->SetLighting(false);
        if (wireframe) {
            property->SetRepresentationToWireframe();
            property->SetLineWidth(2.0f);
        }
        return a;
    };
    globalCellPreviewActor = preview(0.92, 0.92, 0.92, true);
    surfacePreviewActor = preview(0.72, 0.72, 0.72, false);
    surfacePreviewActor->GetProperty()->SetOpacity(0.85);
    surfacePreviewActor->GetProperty()->EdgeVisibilityOff();
    localCellPreviewActor = preview(0.2, 0.6, 1.0, true);
    zonePreviewActor = preview(1.0, 0.0, 0.0, true);
    cellBoxPreviewActor = preview(0.2, 0.6, 1.0, true);
    // Previews and highlights lie on the surfaces they mark.
    for (vtkActor* a : {surfacePreviewActor.Get(), localCellPreviewActor.Get()})
        vtkPolyDataMapper::SafeDownCast(a->GetMapper())->SetResolveCoincidentTopologyToPolygonOffset();

    initSection();
}

// Methods that change the scene ask for a frame here, through renderGate; the Render call itself
// is in draw.
void meshWindow::render()
{
    renderGate.request();
}

void meshWindow::draw()
{
    if (renderWindow)
        renderWindow->Render();
    if (renderWidget)
        renderWidget->update();
}

void meshWindow::commonReset()
{
    // Goes first: a receiver of the signals below may call regions(), which would otherwise start
    // reading the case that is being left.
    pendingMeshCase.clear();
    if (sectionHandleWidget)
        sectionHandleWidget->EnabledOff();
    sectionAxis = 0;
    // Axis 0 means no section. The position is sent unchanged, so the last percentage is kept.
    emit sectionChanged(0, sectionPositionPercent);
    clearQualitySelection();
    meshRegions.clear();
    // An empty distribution tells listeners that the old bands no longer belong to a shown mesh.
    emit meshQualityChanged(MeshQualityDistribution{});
}

// The scene and the stored state are emptied before the file is looked for, so a missing file
// leaves an empty view and a volume of 0, not the previous model.
void meshWindow::setGeoView(const QString& stlPath)
{
    commonReset();
    emit geometryVolumeChanged(0.0);
    for (vtkActor* a : {geometryActor.Get(), internalSurfaceActor.Get(), meshSurfaceActor.Get(),
                        meshEdgeActor.Get(), sectionActor.Get()})
        hideActor(a);
    meshGrid = nullptr;
    foamReader = nullptr;
    clearSurfacePreview();
    globalCellPreviewOn = false;
    hideActor(globalCellPreviewActor);
    render();
    triSurfaceFolder.clear();

    const QFileInfo file(stlPath);
    if (!file.exists())
        return;
    // A file in the subfolder "add" belongs to the folder above: triSurface/add/part.stl gives
    // triSurface, and the "internal" folder is then looked up there.
    QDir folder = file.absoluteDir();
    if (folder.dirName() == QLatin1String("add"))
        folder.cdUp();
    triSurfaceFolder = folder.absolutePath();

    // Refers to the member preparedGeometry, whose content stays until closedGeometryView next
    // replaces it.
    const ClosedGeometryView& geometry = closedGeometryView(file.absoluteFilePath());
    emit geometryVolumeChanged(geometry.volume);

    drawPolyData(geometryActor, geometry.surface);
    // The look is set in full each time, because setNativeSurfaceView leaves the same actor
    // opaque, grey, flat and with edges.
    vtkProperty* property = geometryActor->GetProperty();
    property->SetInterpolationToPhong();
    property->EdgeVisibilityOff();
    property->SetColor(0, 0, 1);
    property->SetOpacity(0.5);
    geometryActor->SetVisibility(true);

    const QStringList internals =
        QDir(triSurfaceFolder + QStringLiteral("/internal"))
            .entryList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name);
    // A missing or empty folder gives an empty list, and the actor stays hidden as set above.
    // Several files become one surface, so one actor is enough.
    if (!internals.isEmpty()) {
        vtkNew<vtkAppendPolyData> append;
        for (const QString& name : internals)
            append->AddInputData(readStl(triSurfaceFolder + QStringLiteral("/internal/") + name));
        append->Update();
        auto merged = vtkSmartPointer<vtkPolyData>::New();
        merged->ShallowCopy(append->GetOutput());
        drawPolyData(internalSurfaceActor, merged);
        vtkProperty* p = internalSurfaceActor->GetProperty();
        p->SetInterpolationToPhong();
        p->SetColor(0.2, 0.2, 0.2);
        p->SetOpacity(0.8);
        internalSurfaceActor->SetVisibility(true);
    }

    axes()->SetBounds(geometryActor->GetBounds());
    renderer->ResetCamera();
    render();
    emit sharpFractionToMesh(geometry.sharpFraction);
}

// The result is dropped here on purpose: the call fills preparedGeometry, and a later setGeoView
// of the unchanged file finds it ready.
void meshWindow::prepareGeoView(const QString& stlPath)
{
    if (QFileInfo::exists(stlPath))
        closedGeometryView(QFileInfo(stlPath).absoluteFilePath());
}

void meshWindow::prepareGeoView(std::shared_ptr<const vrix::mesh::StlVertexLines> lines)
{
    if (!lines || !lines->plain) {
        // Replacing a future that came from std::async waits for its task to finish, here as well
        // as in the assignment below. A call during an earlier preparation therefore blocks until
        // that one is done.
        pendingGeometry = {};
        return;
    }
    // The task holds the lines and not this, so it touches no member of the window. The lambda is
    // mutable because it moves the lines on, after the surface has been welded from them.
    pendingGeometry = std::async(std::launch::async, [lines = std::move(lines)]() mutable {
        try {
            const vtkSmartPointer<vtkPolyData> read = vrix::mesh::weldedStlSurface(*lines);
            return closedGeometryOf(std::move(lines), read);
        } catch (...) {
            return ClosedGeometryView{};  // never matches a reading: the file is read instead
        }
    });
}

// The published closed geometry is read once for the cell-size estimate and this view alike. A
// file of plain facets (what the export writes) gives the very surface vtkSTLReader makes of
// it; anything else is left to that reader. What the view derives from it is kept with the
// reading, so it is made again only for another file or a changed one; made ahead of the file
// from the lines that became its reading, it is taken over.
const meshWindow::ClosedGeometryView& meshWindow::closedGeometryView(const QString& path)
{
    std::shared_ptr<const vrix::mesh::StlVertexLines> lines =
        vrix::mesh::sharedStlVertexLines(path);
    // The lines are compared as pointers: the same object means the same reading of the file, so
    // no content has to be compared.
    if (preparedGeometry.lines == lines && preparedGeometry.path == path)
        return preparedGeometry;
    if (pendingGeometry.valid()) {
        // Waits for the worker if it is still busy, and leaves the future empty. A result made
        // from other lines is thus dropped and not tried again.
        ClosedGeometryView pending = pendingGeometry.get();
        if (pending.lines == lines) {
            // The worker was given lines without a path, so the path is filled in here for the
            // test above to match next time.
            pending.path = path;
            preparedGeometry = std::move(pending);
            return preparedGeometry;
        }
    }
    // Has to come before the lines are moved away in the next statement.
    const vtkSmartPointer<vtkPolyData> read =
        lines->plain ? vrix::mesh::weldedStlSurface(*lines) : readStl(path);
    preparedGeometry = closedGeometryOf(std::move(lines), read);
    preparedGeometry.path = path;
    return preparedGeometry;
}

meshWindow::ClosedGeometryView
meshWindow::closedGeometryOf(std::shared_ptr<const vrix::mesh::StlVertexLines> lines,
                             vtkPolyData* read)
{
    ClosedGeometryView view;
    // The volume is taken from the surface as read, before normals split its points. The 45
    // degrees below are the same limit withNormals uses.
    view.volume = closedSurfaceVolume(read);
    view.surface = withNormals(read, true);
    view.sharpFraction = sharpEdgeFraction(view.surface, 45.0);
    view.lines = std::move(lines);
    return view;
}

void meshWindow::setNativeSurfaceView(const QString& stlPath)
{
    setGeoView(stlPath);
    // setGeoView returns early for a missing file with the actor hidden, so there is nothing to
    // restyle.
    if (!QFileInfo::exists(stlPath))
        return;
    vtkProperty* property = geometryActor->GetProperty();
    property->SetOpacity(1.0);
    property->SetColor(0.72, 0.75, 0.78);
    property->SetInterpolationToFlat();
    property->EdgeVisibilityOn();
    property->SetEdgeColor(0.08, 0.08, 0.08);
    render();
}

void meshWindow::setMeshView(const QString& meshDir)
{
    commonReset();
    const QFileInfo info(meshDir);
    const QString path = info.absoluteFilePath();
    // A folder /run/a becomes /run/a/case.foam; a path to a file is used as it is.
    const QString caseFile = info.isDir() ? path + QStringLiteral("/case.foam") : path;
    triSurfaceFolder = path + QStringLiteral("/constant/triSurface");

    for (vtkActor* a :
         {geometryActor.Get(), sectionActor.Get(), meshSurfaceActor.Get(), meshEdgeActor.Get()})
        hideActor(a);
    clearSurfacePreview();
    globalCellPreviewOn = false;
    hideActor(globalCellPreviewActor);
    render();
    clearRefinementBox();
    meshGrid = nullptr;
    foamReader = nullptr;

    // Reading a large mesh and grading its cells takes seconds. A hidden view (a project opened
    // at a later stage keeps the Mesh tab out of sight) leaves that until it is first shown or
    // its cells are first asked for; the quality it reports then is the same.
    if (!isVisible()) {
        // A later call overwrites this path, so of several meshes set while hidden just the last
        // is read.
        pendingMeshCase = caseFile;
        return;
    }
    pendingMeshCase.clear();
    readMesh(caseFile);
}

// Const, because the const getters need the mesh too; the cast allows them to load it on demand.
// With nothing pending it returns at once, so it can stand at the start of each access.
void meshWindow::readPendingMesh() const
{
    if (pendingMeshCase.isEmpty())
        return;
    auto* self = const_cast<meshWindow*>(this);
    const vrix::platform::WaitCursorGuard wait;
    // The path is emptied before the reading starts. readMesh emits signals, and a receiver that
    // calls regions() would otherwise begin a second reading inside the first.
    self->readMesh(std::exchange(self->pendingMeshCase, QString()));
}

void meshWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    readPendingMesh();
}

void meshWindow::readMesh(const QString& caseFile)
{
    foamReader = vtkSmartPointer<vtkOpenFOAMReader>::New();
    foamReader->SetFileName(QFile::encodeName(caseFile).constData());
    // Cells as the mesh has them, the mesh of the first time only, and no interpolated point
    // fields: the view shows geometry.
    foamReader->SetDecomposePolyhedra(0);
    foamReader->SetSkipZeroTime(1);
    foamReader->SetCreateCellToPoint(0);
    // The patch names are known only after this pass, so the patches can be enabled after it and
    // before the full update.
    foamReader->UpdateInformation();
    foamReader->EnableAllPatchArrays();
    foamReader->Update();

    // Just the bins and the two cell counts are summed. Angles, skewness and the per-cell lists
    // keep their defaults in the total and are found in each region's own entry.
    MeshQualityDistribution total;
    // The reader names every mesh leaf "internalMesh"; a case split into regions carries the
    // region's name on the leaf's parent block, which then names the region.
    std::function<void(vtkMultiBlockDataSet*, const QString&)> walk =
        [&](vtkMultiBlockDataSet* blocks, const QString& parentName) {
            for (unsigned int i = 0; i < blocks->GetNumberOfBlocks(); ++i) {
                vtkDataObject* child = blocks->GetBlock(i);
                QString name;
                if (blocks->HasMetaData(i) && blocks->GetMetaData(i)->Has(vtkCompositeDataSet::NAME()))
                    name = QString::fromUtf8(blocks->GetMetaData(i)->Get(vtkCompositeDataSet::NAME()));
                if (auto* nested = vtkMultiBlockDataSet::SafeDownCast(child)) {
                    // The block's name goes down as the parent name. A leaf "internalMesh" under
                    // "fluid" is listed as "Region 1 / fluid"; directly under the root, where the
                    // parent name is empty, it keeps its own name.
                    walk(nested, name);
                    continue;
                }
                auto* grid = vtkUnstructuredGrid::SafeDownCast(child);
                // Empty blocks and surface patches fail the cast and are passed over.
                if (!grid || grid->GetNumberOfCells() < 1)
                    continue;
                if (name == QLatin1String("internalMesh") && !parentName.isEmpty())
                    name = parentName;
                MeshRegionEntry entry;
                entry.grid = grid;
                entry.distribution = computeMeshQuality(grid);
                // Counts the regions kept so far, so a skipped block leaves no gap in the
                // numbering, which starts at 1.
                const int position = static_cast<int>(meshRegions.size()) + 1;
                entry.name = name.isEmpty() ? tr("Region %1").arg(position)
                                            : tr("Region %1 / %2").arg(position).arg(name);
                for (size_t b = 0; b < 10; ++b) {
                    total.orthogonalityBins[b] += entry.distribution.orthogonalityBins[b];
                    total.skewnessBins[b] += entry.distribution.skewnessBins[b];
                }
                total.cellCount += entry.distribution.cellCount;
                total.invalidCellCount += entry.distribution.invalidCellCount;
                // The first region becomes the one that is drawn, cut by the section and returned
                // by shownGrid.
                if (meshRegions.isEmpty())
                    meshGrid = grid;
                meshRegions.append(entry);
            }
        };
    if (vtkMultiBlockDataSet* output = foamReader->GetOutput())
        walk(output, QString());
    // Without a volume mesh the actors stay hidden, and the empty distribution sent by commonReset
    // stands.
    if (meshRegions.isEmpty())
        return;
    // Sent when meshRegions and meshGrid are filled, so receivers can ask for them straight away.
    emit meshQualityChanged(total);
    sectionClip->SetInputData(meshGrid);

    vtkNew<vtkDataSetSurfaceFilter> surfaceFilter;
    surfaceFilter->SetInputData(meshGrid);
    surfaceFilter->Update();
    vtkSmartPointer<vtkPolyData> surface = withNormals(surfaceFilter->GetOutput(), false);
    drawPolyData(meshSurfaceActor, surface);
    vtkProperty* property = meshSurfaceActor->GetProperty();
    property->SetColor(0.35, 0.35, 0.35);
    property->SetRepresentationToSurface();
    property->EdgeVisibilityOff();
    property->SetInterpolationToPhong();
    property->SetSpecular(0.0);

    // The edges get an actor of their own, so setWFMesh can hide the faces and keep the lines.
    // Cleaning merges coincident points, and the shallow copy outlives these local filters.
    vtkNew<vtkExtractEdges> edges;
    edges->SetInputData(surface);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(edges->GetOutputPort());
    clean->PointMergingOn();
    clean->Update();
    auto edgeData = vtkSmartPointer<vtkPolyData>::New();
    edgeData->ShallowCopy(clean->GetOutput());
    drawPolyData(meshEdgeActor, edgeData);
    meshEdgeActor->GetProperty()->SetColor(0, 0, 0);
    meshEdgeActor->GetProperty()->SetLineWidth(1.0f);

    meshSurfaceActor->SetVisibility(true);
    meshEdgeActor->SetVisibility(true);
    axes()->SetBounds(meshGrid->GetBounds());
    renderer->ResetCamera();
    render();
}

void meshWindow::clearMeshWindow()
{
    commonReset();
    emit geometryVolumeChanged(0.0);
    for (vtkActor* a : {geometryActor.Get(), internalSurfaceActor.Get(), meshSurfaceActor.Get(),
                        meshEdgeActor.Get(), sectionActor.Get(), cellBoxPreviewActor.Get()})
        hideActor(a);
    clearSurfacePreview();
    clearRefinementBox();
    globalCellPreviewOn = false;
    hideActor(globalCellPreviewActor);
    render();
    setRefinementBoxes({});
    meshGrid = nullptr;
    foamReader = nullptr;
    triSurfaceFolder.clear();
    // Tests the member and does not call axes(), which would create the actor just to hide it.
    if (cubeAxes)
        cubeAxes->SetVisibility(false);
    renderer->ResetCamera();
    render();
}

void meshWindow::setViewMesh(int viewMesh)
{
    readPendingMesh();
    if (!renderer || !renderer->GetActiveCamera())
        return;
    // View 4 fits the scene and keeps the viewing direction; other numbers go to lookAlongAxis,
    // which may refuse them.
    if (viewMesh == 4) {
        renderer->ResetCamera();
        render();
        return;
    }
    if (!lookAlongAxis(renderer, viewMesh))
        return;
    // The camera has moved, so its near and far planes must be set anew or parts of the model
    // could be cut off.
    renderer->ResetCameraClippingRange();
    render();
}

void meshWindow::setWFMesh(bool wireframe)
{
    // The reading comes first because readMesh makes both actors visible and would undo the choice
    // made below.
    readPendingMesh();
    clearQualitySelection();
    if (meshSurfaceActor && meshEdgeActor) {
        meshSurfaceActor->SetVisibility(!wireframe);
        meshEdgeActor->SetVisibility(true);
    }
    render();
}

void meshWindow::setCubeAxesVisible(bool visible)
{
    axes()->SetVisibility(visible);
    render();
}

void meshWindow::openContextMenu(int x, int y)
{
    // VTK counts y from the bottom, Qt from the top: in a widget 600 high, y = 100 becomes 500.
    const QPoint local(x, renderWidget->height() - y);
    const QPoint global = renderWidget->mapToGlobal(local);
    QMenu menu(this);
    QAction* surface = menu.addAction(tr("Refine surface"));
    QAction* volume = menu.addAction(tr("Refine volume"));
    // Blocks until the menu closes and gives null when it is dismissed, which matches neither
    // branch.
    QAction* chosen = menu.exec(global);
    if (chosen == surface)
        emit createSurfaceMeshRequested(global);
    else if (chosen == volume)
        emit createRefinementRequested(global);
}

vtkRenderer* meshWindow::sceneRenderer() const
{
    return renderer;
}

const QList<MeshRegionEntry>& meshWindow::regions() const
{
    // The first call after a hidden setMeshView may therefore take seconds and emit signals. The
    // returned reference is to the live list, which the next commonReset empties.
    readPendingMesh();
    return meshRegions;
}

vtkUnstructuredGrid* meshWindow::shownGrid() const
{
    // The result is null while a geometry is shown or when the case held no volume cells.
    readPendingMesh();
    return meshGrid;
}

QList<MeshRegionSnapshot> meshWindow::regionSnapshots() const
{
    readPendingMesh();
    QList<MeshRegionSnapshot> snapshots;
    for (const MeshRegionEntry& region : meshRegions) {
        if (!region.grid || region.grid->GetNumberOfCells() < 1)
            continue;
        // The copy shares no arrays with the scene's grid, so a caller can keep it or work on it
        // in another thread while this window goes on to another mesh.
        snapshots.append({region.name, cellsCopy(region.grid)});
    }
    return snapshots;
}
