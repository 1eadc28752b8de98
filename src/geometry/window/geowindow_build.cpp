// Construction of the geometry view's overlay actors, value panel, mouse style and observers.
// Every overlay actor is made here once; the tools later only refill, show and hide them.
#include "geometry/window/geowindow.h"

#include "widgets/appearance.h"
#include "geometry/window/geometrymousestyle.h"
#include "geometry/window/overlayactor.h"
#include "geometry/window/propname.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkCubeAxesActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <optional>

namespace {

using vrix::geoview::Colour;
using vrix::geoview::Look;
using vrix::geoview::overlayActor;

// Components are red, green and blue in the 0 to 1 range that VTK properties take; kGold marks the
// enclosure preview, the loop fill and both pull actors.
constexpr Colour kGold{1.0, 0.85, 0.1};
constexpr Colour kOrange{1.0, 0.65, 0.0};

// Makes a text actor that starts hidden and can't be picked. The caller sets its coordinate system
// and position and passes it to addActor; an empty text leaves the input unset until later.
vtkSmartPointer<vtkTextActor> overlayText(const QString& text = {})
{
    auto label = vtkSmartPointer<vtkTextActor>::New();
    // Without scaling, the text keeps its font size when the view is resized or zoomed.
    label->SetTextScaleModeToNone();
    if (!text.isEmpty())
        label->SetInput(text.toUtf8().constData());
    label->SetPickable(false);
    // Keeps the label out of the bounds that the renderer gathers, so a camera reset fits the
    // geometry and not the annotation.
    label->SetUseBounds(false);
    label->SetVisibility(false);
    return label;
}

// Passes the channels as 0 to 1 fractions; the alpha of the QColor is dropped.
void setColour(vtkTextProperty* text, const QColor& colour)
{
    text->SetColor(colour.redF(), colour.greenF(), colour.blueF());
}

}  // namespace

// The renderer takes its own reference to the prop and ignores one it already holds, so the member
// pointer and the scene can share it.
void geoWindow::addActor(vtkProp* prop)
{
    renderer->AddViewProp(prop);
}

void geoWindow::buildPreviewActors()
{
    enclosurePreviewActor = overlayActor({.colour = kGold, .lineWidth = 2.0});
    addActor(enclosurePreviewActor);

    // The loops win over coincident surfaces, so that they stay pickable where they lie on a
    // face.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // Pickable, unlike the fill below, so a click on a loop hits its outline and not the
    // translucent area inside it.
    loopLinesActor = overlayActor({.lineWidth = 3.0, .pickable = true});
    // The offset is added to the global one for this mapper alone. A factor of 0 makes it
    // independent of the slope, and -4 units move the lines towards the camera in depth, leaving
    // their coordinates unchanged. It takes effect through the polygon offset mode set above,
    // which is static and so applies to every mapper in the process.
    vtkMapper::SafeDownCast(loopLinesActor->GetMapper())
        ->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -4.0);
    addActor(loopLinesActor);
    loopFillActor = overlayActor({.colour = kGold, .opacity = 0.3});
    addActor(loopFillActor);
}

// Builds the panel as a child of the render widget, so it floats over the view and Qt deletes it
// with that widget. It ends hidden and without a position; the preview code fills and shows it.
void geoWindow::buildSketchValuePanel()
{
    valuePanel = new QFrame(vtkWidget);
    valuePanel->setObjectName(QStringLiteral("sketchValuePanel"));
    valuePanel->setFrameShape(QFrame::StyledPanel);
    valuePanel->setAutoFillBackground(true);
    valuePanel->setAttribute(Qt::WA_NoMousePropagation);
    // While this is set, neither the panel nor its children receive mouse events, so a click over
    // the panel reaches the view beneath and can still place a point.
    valuePanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(valuePanel);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    // The object name in the selector confines the border to this frame. A plain QFrame selector
    // would also match the labels inside, because QLabel derives from QFrame.
    valuePanel->setStyleSheet(
        QStringLiteral("QFrame#sketchValuePanel { border: 1px solid #89939f; border-radius: 4px; }"));

    valueCaption = new QLabel(valuePanel);
    valueCaption->setObjectName(QStringLiteral("sketchValueCaption"));
    valueCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    valueEditor = new QLineEdit(valuePanel);
    valueEditor->setObjectName(QStringLiteral("sketchValueEditor"));
    // The editor starts as a display: it takes no text and no focus, so key presses stay with the
    // widget that has them.
    valueEditor->setReadOnly(true);
    valueEditor->setFocusPolicy(Qt::NoFocus);
    valueUnits = new QLabel(valuePanel);
    valueUnits->setObjectName(QStringLiteral("sketchValueUnits"));
    valueUnits->setAttribute(Qt::WA_TransparentForMouseEvents);
    valueHint = new QLabel(valuePanel);
    valueHint->setObjectName(QStringLiteral("sketchValueHint"));
    valueHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reserves the width of the translated text, so the panel does not change size when the hint
    // is empty or shorter.
    valueHint->setMinimumWidth(valueHint->fontMetrics().horizontalAdvance(tr("Enter to set")));
    layout->addWidget(valueCaption);
    layout->addWidget(valueEditor);
    layout->addWidget(valueUnits);
    layout->addWidget(valueHint);

    // The window sees the events of the panel and the editor before they do; its eventFilter must
    // therefore tell the two objects apart.
    valuePanel->installEventFilter(this);
    valueEditor->installEventFilter(this);
    valuePanel->hide();
}

void geoWindow::installMouseStyle()
{
    mouseStyle = vtkSmartPointer<GeometryMouseStyle>::New();
    mouseStyle->setClickThreshold(3);
    // With a default renderer the style does not search for the one under the cursor. Setting the
    // current one as well gives it a renderer before the first mouse event.
    mouseStyle->SetDefaultRenderer(renderer);
    mouseStyle->SetCurrentRenderer(renderer);
    vtkWidget->interactor()->SetInteractorStyle(mouseStyle);
}

// Builds the geometry, axes, pull, grid and sketch overlays in one pass. The renderer must exist
// already, since each actor is added to it as soon as it is configured.
void geoWindow::buildSceneActors()
{
    mainGeometryActor = overlayActor({.colour = Colour{0.2, 0.55, 0.95},
                                      .opacity = 0.5,
                                      .lighting = true,
                                      .pickable = true,
                                      .bounds = true});
    // The cast gives null for another mapper type and the next line dereferences it, so
    // overlayActor has to supply a vtkPolyDataMapper.
    mainGeometryMapper = vtkPolyDataMapper::SafeDownCast(mainGeometryActor->GetMapper());
    // The surface takes its colour from the actor's property, even if the data carries scalars.
    mainGeometryMapper->ScalarVisibilityOff();
    addActor(mainGeometryActor);

    pointActor = overlayActor({.pointSize = 9.0, .spheres = true, .pickable = true, .bounds = true});
    pointMapper = vtkPolyDataMapper::SafeDownCast(pointActor->GetMapper());
    // The data's scalar array is used as the colours themselves, without a lookup table, so each
    // point can have its own colour.
    pointMapper->SetColorModeToDirectScalars();
    addActor(pointActor);

    originAxesData = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> axisPoints;
    axisPoints->InsertNextPoint(0.0, 0.0, 0.0);
    axisPoints->InsertNextPoint(1.0, 0.0, 0.0);
    axisPoints->InsertNextPoint(0.0, 1.0, 0.0);
    axisPoints->InsertNextPoint(0.0, 0.0, 1.0);
    vtkNew<vtkCellArray> axisLines;
    // All three axes share point 0, the origin, giving the lines (0,1), (0,2) and (0,3), each one
    // unit long.
    for (vtkIdType end = 1; end <= 3; ++end) {
        const vtkIdType ids[2] = {0, end};
        axisLines->InsertNextCell(2, ids);
    }
    originAxesData->SetPoints(axisPoints);
    originAxesData->SetLines(axisLines);
    originAxesActor = overlayActor(
        {.colour = Colour{0.0, 0.0, 0.0}, .lineWidth = 1.0, .bounds = true, .visible = true});
    vtkPolyDataMapper::SafeDownCast(originAxesActor->GetMapper())->SetInputData(originAxesData);
    addActor(originAxesActor);

    // One line whose ends both lie at the origin, so it has no length until the points are moved.
    // The 3D actor and the 2D arrow below read this same object, which keeps them in step.
    vtkNew<vtkPolyData> pullData;
    vtkNew<vtkPoints> pullPoints;
    pullPoints->InsertNextPoint(0.0, 0.0, 0.0);
    pullPoints->InsertNextPoint(0.0, 0.0, 0.0);
    vtkNew<vtkCellArray> pullLine;
    const vtkIdType pullIds[2] = {0, 1};
    pullLine->InsertNextCell(2, pullIds);
    pullData->SetPoints(pullPoints);
    pullData->SetLines(pullLine);
    pullDirectionActor = overlayActor({.colour = kGold, .lineWidth = 5.0, .bounds = true});
    vrix::geoview::setPropName(pullDirectionActor, "Pull direction");
    vtkPolyDataMapper::SafeDownCast(pullDirectionActor->GetMapper())->SetInputData(pullData);
    addActor(pullDirectionActor);
    // A 2D mapper takes its points as viewport positions by default; this coordinate makes it
    // project them from world space at each render.
    vtkNew<vtkCoordinate> world;
    world->SetCoordinateSystemToWorld();
    vtkNew<vtkPolyDataMapper2D> pullArrowMapper;
    pullArrowMapper->SetInputData(pullData);
    pullArrowMapper->SetTransformCoordinate(world);
    pullArrowActor = vtkSmartPointer<vtkActor2D>::New();
    vrix::geoview::setPropName(pullArrowActor, "Pull arrow");
    pullArrowActor->SetMapper(pullArrowMapper);
    pullArrowActor->GetProperty()->SetColor(kGold[0], kGold[1], kGold[2]);
    pullArrowActor->GetProperty()->SetLineWidth(2.0f);
    pullArrowActor->GetProperty()->SetDisplayLocationToForeground();
    pullArrowActor->SetPickable(false);
    pullArrowActor->SetVisibility(false);
    addActor(pullArrowActor);

    gridActor = overlayActor({.colour = Colour{0.5, 0.5, 0.5}, .opacity = 0.35});
    addActor(gridActor);

    // The sketch axis arrows and their halo draw the same lines in two widths and colours.
    axesMapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    axesMapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    // The halo comes first, so it is added to the renderer before the lines that belong on top of
    // it. Both use one mapper, so replacing its input updates the two together.
    for (auto* slot : {&axesHaloActor, &axesLinesActor}) {
        *slot = vtkSmartPointer<vtkActor2D>::New();
        (*slot)->SetMapper(axesMapper);
        (*slot)->SetPickable(false);
        (*slot)->SetUseBounds(false);
        (*slot)->SetVisibility(false);
        (*slot)->GetProperty()->SetDisplayLocationToBackground();
        addActor(*slot);
    }
    for (auto& label : axisLabels) {
        label = overlayText();
        label->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
        label->GetTextProperty()->BoldOn();
        label->GetTextProperty()->SetBackgroundOpacity(0.85);
        // Right and top justification make the label's position its upper right corner, so the
        // text extends left and down from there.
        label->GetTextProperty()->SetJustificationToRight();
        label->GetTextProperty()->SetVerticalJustificationToTop();
        label->GetProperty()->SetDisplayLocationToBackground();
        addActor(label);
    }

    cursorMarkerActor = overlayActor({.colour = Colour{1.0, 0.5, 0.0}, .lineWidth = 2.0});
    constructionPointsActor =
        overlayActor({.colour = Colour{1.0, 0.75, 0.0}, .pointSize = 9.0, .spheres = true});
    constructionPreviewActor = overlayActor({.colour = kOrange, .lineWidth = 2.0});
    trimHighlightActor = overlayActor({.colour = Colour{1.0, 0.15, 0.1}});
    roundPreviewActor = overlayActor({.colour = kOrange});
    for (const auto& actor : {cursorMarkerActor, constructionPointsActor, constructionPreviewActor,
                              trimHighlightActor, roundPreviewActor})
        addActor(actor);
    const Look mirrorLook{.colour = kOrange, .lineWidth = 2.5, .pointSize = 9.0};
    mirrorLineActor = overlayActor(mirrorLook);
    mirrorPreviewActor = overlayActor(mirrorLook);
    spatialMirrorPlaneActor = overlayActor(mirrorLook);
    spatialMirrorReferenceActor = overlayActor(mirrorLook);
    for (const auto& actor : {mirrorLineActor, mirrorPreviewActor, spatialMirrorPlaneActor,
                              spatialMirrorReferenceActor})
        addActor(actor);
    // The four mirror actors come from one Look but own separate properties, so this faint fill
    // and the edges affect the plane alone.
    spatialMirrorPlaneActor->GetProperty()->SetOpacity(0.16);
    spatialMirrorPlaneActor->GetProperty()->EdgeVisibilityOn();
    spatialMirrorPlaneActor->GetProperty()->SetEdgeColor(kOrange[0], kOrange[1], kOrange[2]);

    // The index ties each name to the actor and label in the same slot: 0 is XY, 1 is YZ, 2 is XZ.
    // Reordering the names alone would mislabel the planes.
    const char* planeNames[3] = {"XY", "YZ", "XZ"};
    for (int i = 0; i < 3; ++i) {
        sketchPlaneActors[i] = overlayActor({.pickable = true});
        sketchPlaneActors[i]->GetProperty()->EdgeVisibilityOn();
        addActor(sketchPlaneActors[i]);
        sketchPlaneLabels[i] = overlayText(QString::fromLatin1(planeNames[i]));
        sketchPlaneLabels[i]->GetTextProperty()->SetJustificationToCentered();
        sketchPlaneLabels[i]->GetTextProperty()->SetVerticalJustificationToCentered();
        addActor(sketchPlaneLabels[i]);
    }
}

void geoWindow::buildGridLabel()
{
    gridLabel = overlayText();
    gridLabel->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    // Fractions of the viewport, so the label stays in the lower right corner on resize: in a view
    // 1000 pixels wide the text ends at pixel 985 and grows to the left.
    gridLabel->SetPosition(0.985, 0.02);
    gridLabel->GetTextProperty()->SetJustificationToRight();
    gridLabel->GetTextProperty()->SetVerticalJustificationToBottom();
    gridLabel->GetTextProperty()->SetBackgroundOpacity(0.7);
    addActor(gridLabel);
    // The colours are read inside the callback, so each notification applies the current ones. The
    // label must exist before this point because the callback dereferences it.
    Appearance::installObserver(this, [this] {
        setColour(gridLabel->GetTextProperty(), Appearance::viewTextColor());
        const QColor background = Appearance::viewBackgroundColor();
        gridLabel->GetTextProperty()->SetBackgroundColor(background.redF(), background.greenF(),
                                                         background.blueF());
        requestRender();
    });
}

void geoWindow::followViewColours()
{
    // The lambda captures the window and not the three members, so it uses whatever they point to
    // when the appearance changes.
    Appearance::installObserver(
        this, [this] { Appearance::configureVtkViewport(vtkWidget, renderer, cubeAxes); });
}
