/*
 * Shows a result grid in one VTK renderer, with its mesh, field plots, isosurface and scalar bars.
 * A new grid first clears the plots made from the old one, then is shallow-copied and turned into
 * new mesh actors. Each field plot is spread over parallel maps of actors, bars, tables and
 * mappers, which have to be emptied together. Events of the render widget pass through
 * eventFilter, which ends stale mouse interactions and opens the bar dialog; the dialog's signal
 * leads to applyBarSettings. Most changes end in render(), which asks renderGate for a frame,
 * whereas draw() renders at once.
 */
#include "post/view/postwindow.h"

#include "base/logger.h"
#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/outerfaces.h"
#include "post/view/bardialog.h"
#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"
#include "widgets/mouseset.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkCamera.h>
#include <vtkDataSetSurfaceFilter.h>
#include <vtkExtractEdges.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGeometryFilter.h>
#include <vtkLookupTable.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>

postWindow::postWindow(QWidget* parent) : QWidget(parent)
{
    // Registered by name so that a CameraState can be an argument of a queued signal.
    qRegisterMetaType<CameraState>("CameraState");
    renderer = vtkSmartPointer<vtkRenderer>::New();
    renderWidget = new vrix::VtkRenderWidget(this);
    renderWidget->setObjectName(QStringLiteral("postRenderWidget"));
    renderWindow = renderWidget->renderWindow();
    renderWindow->AddRenderer(renderer);
    // Mouse, focus and resize events go to the render widget, not to this window, so they have to
    // be picked up by a filter.
    renderWidget->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(renderWidget);

    vtkNew<mouseSet> style;
    style->SetDefaultRenderer(renderer);
    // The interactor takes its own reference, so the style outlives the local vtkNew.
    renderWidget->interactor()->SetInteractorStyle(style);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive || !renderWidget)
                    return;
                // Once the application is inactive the release of a held button may not arrive, so
                // a running rotation or pan is ended here.
                if (auto* current = mouseSet::SafeDownCast(
                        renderWidget->interactor()->GetInteractorStyle()))
                    current->cancelInteraction();
            });

    Appearance::installObserver(this, [this] {
        Appearance::configureVtkViewport(renderWidget, renderer, nullptr);
    });
    attachAxisViewControl(renderWidget, renderer, [this](int view) { setViewPost(view); });

    // One dialog serves all bars; activeBarKey and activeBarIsContour tell which bar it is open
    // for.
    barDialog = new BarDialog(this);
    connect(barDialog, &BarDialog::setToPostWin, this, &postWindow::applyBarSettings);
}

postWindow::~postWindow()
{
    stopBallAnimation();
}

void postWindow::render()
{
    renderGate.request();
}

// Holds back frames at two places: the base class takes the gate and the body takes the render
// widget. A null view is allowed and holds nothing.
postWindow::RenderHold::RenderHold(postWindow* view)
    : Hold(view ? &view->renderGate : nullptr), widget_(view ? view->renderWidget : nullptr)
{
    if (widget_)
        widget_->holdRenders();
}

// This body runs before the base class is destroyed, so the widget is released first, the reverse
// of the order in the constructor.
postWindow::RenderHold::~RenderHold()
{
    if (widget_)
        widget_->releaseRenders();
}

void postWindow::draw()
{
    if (renderWindow)
        renderWindow->Render();
}

bool postWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != renderWidget)
        return QWidget::eventFilter(watched, event);
    auto* style = mouseSet::SafeDownCast(renderWidget->interactor()->GetInteractorStyle());
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        // A rotation or pan whose button was released outside the view ends here.
        if (style) {
            // The cast is valid because both cases above are mouse events. The style compares the
            // buttons really held with what it believes is going on.
            const Qt::MouseButtons held = static_cast<QMouseEvent*>(event)->buttons();
            style->endStaleInteraction(held.testFlag(Qt::MiddleButton),
                                       held.testFlag(Qt::RightButton));
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        if (style)
            style->cancelInteraction();
        break;
    case QEvent::Resize:
        // The bars are laid out once the widget has its new size.
        QTimer::singleShot(0, this, [this] {
            layoutScalarBars();
            if (renderWidget)
                renderWidget->update();
        });
        break;
    default: break;
    }
    // A second look at the press, after the switch has ended any stale interaction. A click on a
    // bar is consumed, so it neither starts a rotation nor clears the selection; elsewhere only
    // the left button clears it.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) {
            if (openBarDialogAt(press->position(), press->globalPosition().toPoint()))
                return true;
            if (press->button() == Qt::LeftButton)
                emit viewerSelectionCleared();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool postWindow::openBarDialogAt(const QPointF& position, const QPoint& globalPosition)
{
    if (!renderWindow || renderWidget->width() <= 0 || renderWidget->height() <= 0)
        return false;
    const double fx = position.x() / renderWidget->width();
    // Qt counts y down from the top and the bar's position counts up from the bottom, hence the
    // flip. In a view of 800 x 600 a click at (720, 150) becomes (0.9, 0.75), which hits a bar at
    // (0.88, 0.3) that is 0.1 wide and 0.5 high.
    const double fy = 1.0 - position.y() / renderWidget->height();
    const auto hit = [fx, fy](vtkScalarBarActor* bar) {
        if (!bar || !bar->GetVisibility())
            return false;
        const double* at = bar->GetPositionCoordinate()->GetValue();
        return at[0] <= fx && fx <= at[0] + bar->GetWidth() && at[1] <= fy
               && fy <= at[1] + bar->GetHeight();
    };
    QString key;
    bool contour = false;
    // Contour bars are tried first, and the vector loop does not start once a key is found, so a
    // contour bar wins where two bars overlap.
    for (auto it = contourBars.cbegin(); it != contourBars.cend() && key.isEmpty(); ++it)
        if (hit(it.value())) {
            key = it.key();
            contour = true;
        }
    for (auto it = vectorBars.cbegin(); it != vectorBars.cend() && key.isEmpty(); ++it)
        if (hit(it.value()))
            key = it.key();
    if (key.isEmpty())
        return false;
    // Must be set before exec: setToPostWin is emitted while the dialog is open and does not say
    // which bar it means.
    activeBarKey = key;
    activeBarIsContour = contour;
    // A bar without applied settings opens with the defaults of postBarSettings.
    const postBarSettings settings =
        (contour ? appliedContourSettings : appliedVectorSettings).value(key, postBarSettings{});
    // The modal dialog takes over the mouse, so the view may not see this button's release; any
    // interaction has to end before it opens.
    if (auto* style = mouseSet::SafeDownCast(renderWidget->interactor()->GetInteractorStyle()))
        style->cancelInteraction();
    barDialog->move(globalPosition + QPoint(20, 0));
    // The range in the unit the bar reads in.
    const ResultFieldUnit* unit = barUnit(key, contour);
    barDialog->setValues(settings.autoRange, unit ? unit->display(settings.min) : settings.min,
                         unit ? unit->display(settings.max) : settings.max, settings.ticks);
    // Blocks until the dialog is closed. The click counts as handled even when the user dismisses
    // the dialog.
    barDialog->exec();
    return true;
}

void postWindow::setEnvironment(double reference)
{
    // Zero and negative references are replaced, so pRef does not become 0 or less through them.
    pRef = reference <= 0.0 ? 101325.0 : reference;
}

void postWindow::setMaterial(const setupMaterial& mat)
{
    // The material is stored as it was given, before the fallbacks below, so the property can hold
    // a zero density while the member holds 1.
    setProperty("thermoMaterial", setupMaterialToJson(mat));
    // Each value falls back on its own: a material with only its density set keeps that density
    // and takes the other two defaults.
    density = mat.density > 0.0 ? mat.density : 1.0;
    specificHeat = mat.specificHeat > 0.0 ? mat.specificHeat : 1006.43;
    molecularWeight = mat.molecularWeight > 0.0 ? mat.molecularWeight : 28.966;
}

void postWindow::setVofPhaseNames(const QString& phase1, const QString& phase2)
{
    phase1Name = phase1.trimmed();
    phase2Name = phase2.trimmed();
    for (auto it = contourBars.begin(); it != contourBars.end(); ++it) {
        // The field is the last part of the bar's key: "a|b|alpha.phase1" gives "alpha.phase1".
        const QString var = it.key().section(QLatin1Char('|'), -1);
        if ((var == QLatin1String("alpha.phase1") || var == QLatin1String("alpha.phase2"))
            && it.value())
            it.value()->SetTitle(scalarBarTitle(var).toUtf8().constData());
    }
    // New titles can differ in length from the old ones, so the bars are laid out again before the
    // frame is requested.
    layoutScalarBars();
    if (!contourBars.isEmpty() && isVisible())
        render();
}

void postWindow::setSolverName(const QString& name)
{
    solverName = name.trimmed();
}

void postWindow::setResultDir(const QString& dir)
{
    resultDir = dir;
    // The project folder is the parent of the result folder: "/case/results" gives "/case". The
    // path must come without a trailing slash, since QFileInfo would then return the result folder
    // itself.
    projectDir = QFileInfo(dir).absolutePath();
}

void postWindow::getInlet(const QStringList& inlets)
{
    // Despite its name this takes a list: it replaces the stream sources and returns nothing.
    streamSources = inlets;
}

// Takes every contour and vector plot out of the scene. The applied bar settings stay, unlike in
// clearPostWindow, so the settings stored under a key survive a change of grid.
void postWindow::removeFieldPlots()
{
    // The renderer holds its own references: clearing the maps alone would leave the old actors on
    // screen with nothing here to remove them by.
    for (auto* map : {&contourActors, &contourMeshActors, &vectorActors})
        for (const auto& actor : *map)
            if (actor)
                renderer->RemoveActor(actor);
    for (auto* map : {&contourBars, &vectorBars})
        for (const auto& bar : *map)
            if (bar)
                renderer->RemoveActor2D(bar);
    contourActors.clear();
    contourMeshActors.clear();
    vectorActors.clear();
    contourBars.clear();
    vectorBars.clear();
    contourTables.clear();
    contourMappers.clear();
    vectorTables.clear();
    vectorMappers.clear();
}

void postWindow::setVolumeGrid(vtkUnstructuredGrid* grid)
{
    // The cleanup comes before the check of the grid. A null or empty grid therefore still removes
    // the old plots, while volumeGrid and the mesh actors stay as they were.
    removeFieldPlots();
    if (isoActor && renderer)
        renderer->RemoveActor(isoActor);
    isoActor = nullptr;
    dropIsosurfaceGrids();
    // A Q-criterion isosurface follows the velocity of every new step; others belong to theirs.
    if (isoField != QLatin1String("QCriterion"))
        isoField.clear();
    if (streamActor || ballActor)
        drawStream(false);
    if (!grid || grid->GetNumberOfCells() == 0) {
        Logger::instance().log(2, QStringLiteral("ERR048"),
                               QStringLiteral("Received null/empty grid in postWindow."));
        vrix::Prompt::warning(nullptr, QStringLiteral("❌ Received null/empty grid in postWindow"),
                              QStringLiteral("Please check mesh file."), vrix::Prompt::Ok);
        return;
    }
    volumeGrid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    // The view gets a grid object of its own that shares the data arrays, so an array added to it
    // does not appear in the caller's grid.
    volumeGrid->ShallowCopy(grid);
    rebuildMeshActors();
    // Comes after volumeGrid is replaced, so the surface is made from the new step, with the value
    // and opacity last used.
    if (isoField == QLatin1String("QCriterion") && temporalResultMode(volumeGrid) == 0)
        buildIsosurface(isoField, isoValue, isoOpacity, false);
}

void postWindow::setVolumeMB(vtkMultiBlockDataSet* mb)
{
    // Dropped for a null argument too, so that it does not outlast the blocks it was held beside.
    qCriterionGrid = nullptr;
    volumeMB = nullptr;
    if (mb) {
        volumeMB = vtkSmartPointer<vtkMultiBlockDataSet>::New();
        volumeMB->ShallowCopy(mb);
    }
}

void postWindow::setBoundaryMB(vtkMultiBlockDataSet* mb)
{
    // The surfaces kept from the old blocks go first, before rebuildInterfaceActor runs on the new
    // ones.
    baffleSurfaces.clear();
    boundarySurfaces.clear();
    if (!mb) {
        boundaryMB = nullptr;
        // Clearing the boundary clears the volume blocks as well, so a caller that wants to keep
        // volume blocks has to call setVolumeMB after this.
        volumeMB = nullptr;
        qCriterionGrid = nullptr;
        return;
    }
    boundaryMB = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    boundaryMB->ShallowCopy(mb);
    rebuildInterfaceActor();
}

namespace {
// The outer faces of the volume cells. The faces of a solved case's cells are found directly
// (outerfaces.h): on a 1 M-cell result on a busy eight-core machine in 0.2-0.5 s where the
// geometry filter took 1.5-2.3 s, with half the memory, none of it kept. A grid of other cells
// goes to VTK's filters, given only the grid's points and cells, so that the table of cells
// around each point they build does not stay with the view's grid. The geometry filter shares
// its work among the cores: on a 1 M-cell result it takes 0.8 s on two, 0.4 s on four and
// 0.25 s on six, where the surface filter takes 0.85 s on any number; on a single core the
// geometry filter takes twice as long.
vtkSmartPointer<vtkPolyData> outerSurface(vtkUnstructuredGrid* grid)
{
    if (vtkSmartPointer<vtkPolyData> faces = outerFaces(grid))
        return faces;
    vtkNew<vtkUnstructuredGrid> cells;
    cells->SetPoints(grid->GetPoints());
    // The face arrays describe polyhedral cells; without them such cells would lose their shape in
    // the copy.
    cells->SetCells(grid->GetCellTypesArray(), grid->GetCells(), grid->GetFaceLocations(),
                    grid->GetFaces());
    auto faces = vtkSmartPointer<vtkPolyData>::New();
    // Two cores go to the surface filter: by the times above the geometry filter would gain only
    // 0.05 s there.
    if (QThread::idealThreadCount() >= 3) {
        vtkNew<vtkGeometryFilter> surface;
        surface->SetInputData(cells);
        surface->Update();
        // Detached from the filter, which is freed at the end of this block.
        faces->ShallowCopy(surface->GetOutput());
    } else {
        vtkNew<vtkDataSetSurfaceFilter> surface;
        surface->SetInputData(cells);
        surface->Update();
        faces->ShallowCopy(surface->GetOutput());
    }
    return faces;
}
}  // namespace

// Replaces the surface, edge and interface actors after a change of grid. Does nothing until a
// grid is set.
void postWindow::rebuildMeshActors()
{
    if (!renderWidget || !volumeGrid)
        return;
    // Read before the old actor is replaced, so a chosen opacity carries over to the next grid;
    // the first grid gets 0.5.
    const double opacity =
        meshSurfaceActor ? meshSurfaceActor->GetProperty()->GetOpacity() : 0.5;
    for (vtkActor* actor : {meshSurfaceActor.Get(), meshEdgeActor.Get(), interfaceActor.Get()})
        if (actor)
            renderer->RemoveActor(actor);

    meshSurface = outerSurface(volumeGrid);

    vtkNew<vtkPolyDataMapper> surfaceMapper;
    surfaceMapper->SetInputData(meshSurface);
    surfaceMapper->ScalarVisibilityOff();
    meshSurfaceActor = vtkSmartPointer<vtkActor>::New();
    meshSurfaceActor->SetMapper(surfaceMapper);
    meshSurfaceActor->GetProperty()->EdgeVisibilityOff();
    meshSurfaceActor->GetProperty()->SetOpacity(opacity);

    vtkNew<vtkExtractEdges> edges;
    edges->SetInputData(meshSurface);
    vtkNew<vtkPolyDataMapper> edgeMapper;
    // Connected as a pipeline, so the edges are extracted only when the mapper needs them. The
    // mapper's connection also keeps the filter alive after this method returns.
    edgeMapper->SetInputConnection(edges->GetOutputPort());
    edgeMapper->ScalarVisibilityOff();
    meshEdgeActor = vtkSmartPointer<vtkActor>::New();
    meshEdgeActor->SetMapper(edgeMapper);
    vtkProperty* edgeLook = meshEdgeActor->GetProperty();
    edgeLook->SetLineWidth(1.0f);
    edgeLook->SetAmbient(0.0);
    edgeLook->SetDiffuse(1.0);
    edgeLook->SetSpecular(0.0);
    edgeLook->SetOpacity(opacity);

    renderer->AddActor(meshSurfaceActor);
    renderer->AddActor(meshEdgeActor);
    rebuildInterfaceActor();
    meshSurfaceActor->SetVisibility(meshVisible_);
    meshEdgeActor->SetVisibility(false);
    // The length of the grid's bounding box diagonal.
    gridDiagonal = volumeGrid->GetLength();
    if (!preserveCamera)
        renderer->ResetCamera();
    // Needed even when the camera is kept: the new grid may reach beyond the old near and far
    // planes and would be cut off.
    renderer->ResetCameraClippingRange();
    render();
}

// Hides the interface actor while a contour is drawn on an interface or baffle patch. One such
// contour is enough to hide the whole actor, and it comes back when this runs after the last one
// is gone.
void postWindow::updateInterfaceActorVisibility()
{
    if (!interfaceActor)
        return;
    bool hidden = false;
    for (auto it = contourActors.cbegin(); it != contourActors.cend() && !hidden; ++it) {
        // Keys are read as kind|patch|field: the first part must start with "patchContour" and the
        // second is the patch name tested. Keys with fewer than three parts are passed over.
        const QStringList parts = it.key().split(QLatin1Char('|'));
        hidden = parts.size() >= 3 && parts[0].startsWith(QLatin1String("patchContour"))
                 && isInterfaceOrBafflePatchName(parts[1]);
    }
    interfaceActor->SetVisibility(meshVisible_ && !hidden);
}

// Brings the three mesh actors in line with meshVisible_. It requests no frame, so the caller has
// to call render().
void postWindow::refreshMeshActors()
{
    if (meshSurfaceActor)
        meshSurfaceActor->SetVisibility(meshVisible_);
    if (meshEdgeActor)
        meshEdgeActor->SetVisibility(false);
    updateInterfaceActorVisibility();
}

void postWindow::setTransientResultSummary(const QString& summary)
{
    transientSummary = summary;
    // Created on first use and then kept, so the appearance observer is installed once.
    if (!summaryActor) {
        summaryActor = vtkSmartPointer<vtkTextActor>::New();
        summaryActor->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
        // Near the top left corner. With the text aligned to its top, further lines grow downwards
        // into the view.
        summaryActor->SetPosition(0.02, 0.98);
        summaryActor->GetTextProperty()->SetFontSize(14);
        summaryActor->GetTextProperty()->SetVerticalJustificationToTop();
        vtkTextActor* actor = summaryActor;
        // The observer holds a bare pointer, so summaryActor must not be released or replaced
        // while the observer exists; clearPostWindow leaves it set for that reason to hold.
        Appearance::installObserver(this, [actor] {
            const QColor text = Appearance::viewTextColor();
            actor->GetTextProperty()->SetColor(text.redF(), text.greenF(), text.blueF());
        });
    }
    // clearPostWindow removes every prop from the renderer but keeps this actor, so it may have to
    // be added again.
    if (!renderer->GetActors2D()->IsItemPresent(summaryActor))
        renderer->AddActor2D(summaryActor);
    summaryActor->SetInput(summary.toUtf8().constData());
    summaryActor->SetVisibility(!summary.isEmpty());
}

void postWindow::clearPostWindow()
{
    transientSummary.clear();
    // Stopped before the actors are removed, so that the animation does not go on with a scene
    // that is being taken apart.
    stopBallAnimation();
    dropIsosurfaceGrids();
    isoField.clear();
    // Takes all actors and bars out at once, so the maps below only need clearing, without the
    // loops of removeFieldPlots.
    renderer->RemoveAllViewProps();
    pointActors.clear();
    lineActors.clear();
    planeActors.clear();
    contourActors.clear();
    contourMeshActors.clear();
    contourBars.clear();
    vectorActors.clear();
    vectorBars.clear();
    points.clear();
    lines.clear();
    planes.clear();
    patches.clear();
    streamSources.clear();
    // Gives up the view's references; data that other owners still hold lives on.
    volumeGrid = nullptr;
    volumeMB = nullptr;
    boundaryMB = nullptr;
    meshSurface = nullptr;
    meshSurfaceActor = nullptr;
    meshEdgeActor = nullptr;
    interfaceActor = nullptr;
    streamActor = nullptr;
    tempPointActor = nullptr;
    highlightActor = nullptr;
    isoActor = nullptr;
    // Bar settings are forgotten here, so a bar opened later under the same key starts from the
    // defaults again.
    appliedContourSettings.clear();
    appliedVectorSettings.clear();
    contourTables.clear();
    contourMappers.clear();
    vectorTables.clear();
    vectorMappers.clear();
    baffleSurfaces.clear();
    boundarySurfaces.clear();
    activeBarKey.clear();
    activeBarIsContour = false;
    renderer->ResetCamera();
    renderer->ResetCameraClippingRange();
    render();
}
