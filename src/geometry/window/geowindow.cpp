// Construction, destruction, clearing and the deferred render of the geometry view.
#include "geometry/window/geowindow.h"

#include "geometry/window/sketchpattern.h"
#include "geometry/window/sketchtransformtools.h"

#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"
#include "geometry/window/dimensionoverlay.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/geometrymousestyle.h"
#include "geometry/window/sketchhandleeditor.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCubeAxesActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointPicker.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>

QCursor makeCrosshairCursor(const QColor& colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto drawCross = [&painter](const QPen& pen) {
        painter.setPen(pen);
        painter.drawLine(12, 2, 12, 22);
        painter.drawLine(2, 12, 22, 12);
    };
    // The translucent dark cross, 3 pixels wide, goes under the coloured one and leaves an
    // outline, so the cursor shows on light and dark backgrounds.
    drawCross(QPen(QColor(0, 0, 0, 180), 3));
    drawCross(QPen(colour, 1));
    // The painter has to let go of the pixmap before the cursor is made from it. The hot spot (12,
    // 12) is where the two lines cross.
    painter.end();
    return QCursor(pixmap, 12, 12);
}

geoWindow::geoWindow(QWidget* parent)
    : QWidget(parent)
    , renderer(vtkSmartPointer<vtkRenderer>::New())
    , shapePicker(vtkSmartPointer<vtkCellPicker>::New())
    , curvePicker(vtkSmartPointer<vtkCellPicker>::New())
    , pointPicker(vtkSmartPointer<vtkPointPicker>::New())
{
    setObjectName(QStringLiteral("geoWindow"));
    vtkWidget = new vrix::VtkRenderWidget(this);
    vtkWidget->setObjectName(QStringLiteral("geometryVtkWidget"));
    vtkWidget->installEventFilter(this);
    vtkWidget->setFocusPolicy(Qt::StrongFocus);
    vtkWidget->setMouseTracking(true);

    // The render widget owns its render window; the view only adds its renderer.
    vtkWidget->renderWindow()->AddRenderer(renderer);
    buildPreviewActors();
    dimensionOverlay = std::make_unique<DimensionOverlay>(renderer);
    handleEditor = std::make_unique<SketchHandleEditor>(renderer);
    buildSketchValuePanel();
    buildTransformTools();
    buildPatternTool();
    connect(valueEditor, &QLineEdit::textEdited, this, [this] { previewSketchValueInput(); });
    connect(valueEditor, &QLineEdit::returnPressed, this, [this] { applySketchValueInput(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vtkWidget);

    installMouseStyle();
    buildSceneActors();
    buildGridLabel();
    attachAxisViewControl(
        vtkWidget, renderer, [this](int view) { setView(view); },
        [this] { return !sketchMode || facePicking; });
    // The scale axes of the shown geometry: kept hidden, with the geometry's bounds.
    cubeAxes = Appearance::addScaleAxes(renderer);
    followViewColours();

    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(3.0, 3.0, 3.0);
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    camera->SetParallelScale(1.0);

    installRenderObservers();
    Appearance::installObserver(this, [this] { restyleActors(); });

    // With nothing shown a fit would only frame the unit axes; a new view keeps its start camera.
    vrix::geoview::Bounds bounds;
    if (visibleGeometryBounds(bounds))
        focusOnAllGeometry(false);
}

geoWindow::~geoWindow()
{
    // Both observers carry this view as a raw pointer, and the camera or window may still fire
    // while the members are torn down, so they are removed first.
    if (renderer->GetActiveCamera())
        renderer->GetActiveCamera()->RemoveObserver(cameraObserverTag);
    vtkWidget->renderWindow()->RemoveObserver(renderObserverTag);
    // Child widgets outlive this object's members: no event may reach the filter any more.
    vtkWidget->removeEventFilter(this);
    valuePanel->removeEventFilter(this);
    valueEditor->removeEventFilter(this);
    closePatternLoopMenu();
    // These are raw pointers, deleted by hand while the renderer, the other members and the child
    // widgets still exist.
    delete sketchPattern;
    delete sketchRotation;
    delete sketchTranslation;
}

// Two hooks drive the overlays: a camera change marks the grid out of date and asks for a render,
// and the start of a render refreshes whatever is pending. The callbacks are plain function
// pointers, so they capture nothing and get the view through the client data.
void geoWindow::installRenderObservers()
{
    vtkNew<vtkCallbackCommand> cameraChanged;
    cameraChanged->SetClientData(this);
    cameraChanged->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        auto* view = static_cast<geoWindow*>(self);
        view->gridOutOfDate = true;
        view->requestRender();
    });
    // The observer and its tag belong to this camera object, not to the renderer, so the active
    // camera has to stay the same one for as long as the view relies on them.
    cameraObserverTag =
        renderer->GetActiveCamera()->AddObserver(vtkCommand::ModifiedEvent, cameraChanged);

    // Renders that the mouse style starts itself bring the overlays up to date first.
    vtkNew<vtkCallbackCommand> renderStarts;
    renderStarts->SetClientData(this);
    renderStarts->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        static_cast<geoWindow*>(self)->refreshOverlays();
    });
    renderObserverTag =
        vtkWidget->renderWindow()->AddObserver(vtkCommand::StartEvent, renderStarts);
}

// Collects requests: ten calls in a row start one zero timer, and one deferred render serves them
// all once control returns to the event loop.
void geoWindow::requestRender()
{
    // The refresh runs right before a render, which draws whatever it changes.
    if (overlaysRefreshing)
        return;
    renderPending = true;
    if (renderScheduled)
        return;
    renderScheduled = true;
    QTimer::singleShot(0, this, [this] { runDeferredRender(); });
}

void geoWindow::runDeferredRender()
{
    // Clearing renderScheduled first lets a request made from here on start a new timer. If
    // another render has refreshed the overlays in the meantime, both flags are clear and nothing
    // is left to do.
    renderScheduled = false;
    if (!renderPending && !gridOutOfDate)
        return;
    // Refreshing here clears the flags, so the start callback of the Render below normally finds
    // nothing to do.
    refreshOverlays();
    vtkWidget->update();
    QOpenGLContext* context = vtkWidget->context();
    // A hidden widget, or one without a valid OpenGL context yet, is not rendered directly;
    // update() has asked for a repaint, and showEvent requests a render again.
    if (vtkWidget->isVisible() && context && context->isValid())
        vtkWidget->renderWindow()->Render();
}

void geoWindow::refreshOverlays()
{
    if (overlaysRefreshing || (!renderPending && !gridOutOfDate))
        return;
    overlaysRefreshing = true;
    // The flags are copied and cleared before the updates, and the grid, which follows the camera,
    // is rebuilt only if it was marked.
    const bool gridChanged = gridOutOfDate;
    renderPending = false;
    gridOutOfDate = false;
    if (gridChanged)
        updateSketchGrid();
    refreshPatternTool();
    refreshTransformTools();
    updateSketchAxesOverlay();
    showPullValueHint();
    updateEditHandlesOverlay();
    updateDimensionFrame();
    updateTrimPreview();
    updateRoundPreview();
    updateMirrorPreview();
    updateSpatialMirrorPreview();
    // Every path through the updates has to reach this line: left set, the flag would block later
    // refreshes and make requestRender drop its calls.
    overlaysRefreshing = false;
}

void geoWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The zero timer runs after this resize event is handled. The grid is rebuilt directly because
    // requestRender alone does not mark it out of date.
    QTimer::singleShot(0, this, [this] {
        updateSketchGrid();
        requestRender();
    });
}

void geoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { requestRender(); });
}

void geoWindow::clearGeometry()
{
    selectedEdgeName.clear();
    if (selectedEdgeActor)
        selectedEdgeActor->SetVisibility(false);
    nativeEdges.clear();
    resetTrimHighlight();

    dimensionOverlay->clear();
    emit sketchDimensionsChanged();
    setLoopPreview({}, false);

    resetSketchConstruction();
    lastCursorValid = false;
    cursorMarkerActor->SetVisibility(false);
    closeSketchValueInput();
    valuePanel->hide();
    facePlaneAvailable = false;
    facePlaneCurrent = false;
    wholeShapeFaceMode = false;
    updateViewCursor();
    restyleActors();
    faceSelectionMode = false;
    pickedFaces.clear();
    pendingFacesRequest = false;
    updateViewCursor();
    restyleActors();

    mainGeometryMapper->SetInputData(nullptr);
    mainGeometryActor->SetVisibility(false);
    shownExtentChanged = true;

    points.clear();
    pointVisibility.clear();
    pointNames.clear();
    highlightedPoint.clear();
    pointMapper->SetInputData(nullptr);
    pointActor->SetVisibility(false);

    // The renderer keeps its own reference to each prop, so clearing the lists alone would leave
    // the actors on screen; they are removed first.
    for (const CurveEntry& curve : std::as_const(curves))
        renderer->RemoveViewProp(curve.actor);
    curves.clear();
    selectedCurve.clear();

    for (const auto& actor : std::as_const(shapes))
        renderer->RemoveViewProp(actor);
    for (const auto& actor : std::as_const(bodyEdgeActors))
        renderer->RemoveViewProp(actor);
    shapes.clear();
    bodyEdgeActors.clear();
    selectedShape.clear();
    shapeTriangulations.clear();
    bodyEdgeSources.clear();
    hiddenFaces.clear();
    visibility.clear();
    bodyNames.clear();
    constructionPlanes.clear();
    selectedNames.clear();
    selectedFaces.clear();
    // Hover and pick state refers to shapes by name and face index, which mean nothing once the
    // shapes are gone; -1 stands for no face.
    hoveredPoint.clear();
    hoveredCurve.clear();
    hoveredShape.clear();
    hoveredFace = -1;
    pickFaceShape.clear();
    pickFace = -1;
    pickedFaces.clear();
    pendingFacesRequest = false;
    highlightedFaces.clear();
    highlightedFacesBody.clear();

    clearPreview();
    // Axes and camera fit come last, when the points, curves and shapes are already gone, so that
    // removed geometry does not count.
    resizeOriginAxes();
    focusOnAllGeometry(false);
}

vtkRenderer* geoWindow::viewRenderer() const
{
    return renderer;
}

vrix::geoview::ViewSizes geoWindow::viewSizes() const
{
    const int* size = vtkWidget->renderWindow()->GetActualSize();
    return {double(vtkWidget->width()), double(vtkWidget->height()), double(size[0]),
            double(size[1])};
}

// The depth is dropped, so true means that the sizes were usable, not that the point is in view.
bool geoWindow::worldToWidget(Point3 world, QPointF& widget) const
{
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return false;
    const auto display = vrix::geoview::DisplayProjection::of(renderer, world);
    const auto p = vrix::geoview::displayToWidget(sizes, display[0], display[1]);
    widget = QPointF(p[0], p[1]);
    return true;
}

// Gives the points under the widget position on the near (depth 0) and far (depth 1) clipping
// planes. A failure at the far end comes after nearPoint has been written, so the outputs count
// only when true is returned.
bool geoWindow::displayRay(QPointF pos, Point3& nearPoint, Point3& farPoint) const
{
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return false;
    const auto d = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    Point3* ends[2] = {&nearPoint, &farPoint};
    for (int depth = 0; depth < 2; ++depth) {
        renderer->SetDisplayPoint(d[0], d[1], double(depth));
        renderer->DisplayToWorld();
        double w[4];
        renderer->GetWorldPoint(w);
        if (w[3] == 0.0 || !std::isfinite(w[3]))
            return false;
        *ends[depth] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
    }
    return true;
}

// With parallel false, projection mode and scale stay as they are; it does not switch to
// perspective.
void geoWindow::applyCameraPose(const vrix::geoview::CameraPose& pose, bool parallel)
{
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(pose.focalPoint.x, pose.focalPoint.y, pose.focalPoint.z);
    camera->SetPosition(pose.position.x, pose.position.y, pose.position.z);
    camera->SetViewUp(pose.viewUp.x, pose.viewUp.y, pose.viewUp.z);
    if (parallel) {
        camera->ParallelProjectionOn();
        camera->SetParallelScale(pose.parallelScale);
    }
    // The given up vector may lean towards the view direction and is squared up here. The clipping
    // range depends on the final position, so it is reset last, or shapes could be cut off.
    camera->OrthogonalizeViewUp();
    renderer->ResetCameraClippingRange();
}

GeometryMouseStyle* geoWindow::geometryStyle() const
{
    vtkInteractorObserver* style = vtkWidget->interactor()->GetInteractorStyle();
    // IsA compares VTK class names, so the cast is reached only for the right style. With another
    // style or none the result is null, and setRotationLocked does nothing.
    return style && style->IsA("GeometryMouseStyle") ? static_cast<GeometryMouseStyle*>(style)
                                                     : nullptr;
}

void geoWindow::setRotationLocked(bool locked)
{
    if (GeometryMouseStyle* style = geometryStyle())
        style->rotationLocked = locked;
}

void geoWindow::resetTrimHighlight()
{
    trimEdgeName.clear();
    trimHover = false;
    trimHighlightActor->SetVisibility(false);
}

// Drops only the hovered state, with -1 for no axis; a chosen mirror line stays until
// clearSketchMirrorReference forgets it too.
void geoWindow::resetSketchMirrorPreview()
{
    mirrorHover = false;
    mirrorHoverName.clear();
    mirrorHoverAxis = -1;
    mirrorLineActor->SetVisibility(false);
    mirrorPreviewActor->SetVisibility(false);
}

void geoWindow::clearSketchMirrorReference()
{
    mirrorLineName.clear();
    mirrorReferenceChosen = false;
    resetSketchMirrorPreview();
}
