// The in-view value panel: passive, it follows the cursor and shows what a click would give;
// active, the user types an exact value that is previewed on every edit and applied with Enter
// as if it had been clicked.
#include "geometry/window/geowindow.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <cmath>

using vrix::geoview::CreationTool;
using vrix::geoview::PanelNumber;
using vrix::geoview::ValueKind;

namespace {

// Put on by markValueEditorInvalid and taken off again by setting an empty style sheet, as
// fillValuePanel does on each refill.
const QString kInvalidEditor = QStringLiteral("QLineEdit { border: 1px solid #cf5050; }");

}  // namespace

// Gathers what the parsers need to turn typed text into a value. The kind, unit factor, direction
// and signs were stored when the panel was filled, so the text is read in the terms in which it
// was shown.
vrix::geoview::ValueContext geoWindow::valueContext() const
{
    vrix::geoview::ValueContext c;
    c.kind = valuePanelKind;
    c.plane = plane;
    c.normalAxis = sketchNormalAxis();
    c.unitFactor = panelUnitFactor;
    c.basePoint = panelCursorPoint;
    c.direction = panelDirection;
    c.quadrant = rectangleQuadrant;
    c.arcSweepSign = arcSweepSign;
    c.tool = armedCreationTool();
    c.construction = construction;
    c.polygonSides = polygonSideCount;
    c.revolveMode = revolveMode;
    c.roundReady = roundCornerEdges(c.roundFirst, c.roundSecond);
    return c;
}

void geoWindow::fillValuePanel(int kind, const QString& caption, const QString& value,
                               const QString& units, const QString& accessibleName,
                               const QString& toolTip)
{
    valuePanelKind = kind;
    valueCaption->setText(caption);
    valueEditor->setText(value);
    valueEditor->setStyleSheet(QString());
    valueUnits->setText(units);
    valueEditor->setAccessibleName(accessibleName);
    // The text width plus 24 pixels, kept between 96 and 220: a 50-pixel text gives 74 and is
    // widened to 96, a 100-pixel text gives 124, and a 300-pixel text is cut to 220.
    const int width = valueEditor->fontMetrics().horizontalAdvance(value) + 24;
    valueEditor->setFixedWidth(std::clamp(width, 96, 220));
    valueEditor->setToolTip(toolTip);
}

void geoWindow::showSketchCreationValue(Point3 point, bool typing)
{
    panelCursorPoint = point;
    panelUnitFactor = gridMetresPerUnit;
    const auto panel = vrix::geoview::creationPanel(
        armedCreationTool(), construction, plane, sketchNormalAxis(), gridMetresPerUnit,
        gridUnitLabel, polygonSideCount, point, typing);
    // Kept for valueContext: a typed number alone does not say which way a segment points, which
    // quadrant a rectangle fills or which way an arc sweeps.
    panelDirection = panel.direction;
    rectangleQuadrant = panel.quadrant;
    arcSweepSign = panel.arcSweepSign;
    fillValuePanel(panel.kind, panel.caption, panel.value, panel.units,
                   QStringLiteral("%1 (%2)").arg(panel.caption, panel.units), panel.toolTip);
}

void geoWindow::showPullValue(bool typing)
{
    // A pull is stored in metres and shown in grid units, while a revolve angle is already in
    // degrees and needs no scaling. With 0.001 metres per unit, a pullValue of 0.025 is shown as
    // 25.
    panelUnitFactor = revolveMode ? 1.0 : gridMetresPerUnit;
    const QString value = vrix::geoview::formatPanelValue(
        pullValue / panelUnitFactor, revolveMode ? PanelNumber::Angle : PanelNumber::Length,
        typing, gridUnitLabel == QLatin1String("mm"));
    if (revolveMode)
        fillValuePanel(ValueKind::PullOrRevolve, QStringLiteral("α"), value, QStringLiteral("°"),
                       tr("Revolve angle (degrees)"),
                       tr("Type a signed angle up to 360°. Enter applies Revolve; RMB or Esc "
                          "cancels."));
    else
        fillValuePanel(ValueKind::PullOrRevolve, tr("Δl"), value, gridUnitLabel,
                       tr("Pull distance (%1)").arg(gridUnitLabel),
                       tr("Type a signed pull distance. Enter applies Pull; RMB or Esc "
                          "cancels."));
}

void geoWindow::showRoundValue(bool typing)
{
    panelUnitFactor = gridMetresPerUnit;
    fillValuePanel(ValueKind::RoundRadius, QStringLiteral("R"),
                   vrix::geoview::formatPanelValue(roundRadius / gridMetresPerUnit,
                                                   PanelNumber::RoundRadius, typing,
                                                   gridUnitLabel == QLatin1String("mm")),
                   gridUnitLabel, tr("Round radius (%1)").arg(gridUnitLabel),
                   tr("Type a positive radius. Enter applies Round; RMB/Esc cancels."));
}

// The caller fills the panel first, because placing it measures the caption and value it already
// holds.
void geoWindow::showPassiveValue(const QString& hint, Point3 anchor)
{
    valueEditor->setReadOnly(true);
    valueHint->setText(hint);
    placeSketchValuePanel(anchor);
}

void geoWindow::placeSketchValuePanel(Point3 anchor)
{
    // The size must be current before the position is worked out from it.
    valuePanel->adjustSize();
    const int* size = vtkWidget->renderWindow()->GetActualSize();
    // Until the render window has a real size there is nothing to project onto, so the panel keeps
    // its place and visibility. The same holds when the anchor cannot be projected.
    if (size[0] < 1 || size[1] < 1)
        return;
    QPointF at;
    if (!worldToWidget(anchor, at))
        return;
    valuePanel->move(
        vrix::geoview::valuePanelPosition(at, valuePanel->size(), vtkWidget->size()));
    valuePanel->show();
    valuePanel->raise();
}

bool geoWindow::pullValueInputAvailable() const
{
    return pullPreviewActive && activeToolId == PullFacePick && pullArrowActor->GetVisibility() &&
           !faceSelectionMode && !wholeShapeFaceMode && !facePicking;
}

// Typing takes precedence, so a hint never overwrites the user's text. Without a pull preview the
// panel is left alone, and it is hidden only when a preview exists but cannot take a number.
void geoWindow::showPullValueHint()
{
    if (valueTyping || !pullPreviewActive)
        return;
    if (!pullValueInputAvailable()) {
        valuePanel->hide();
        return;
    }
    showPullValue(false);
    showPassiveValue(tr("Add number"), pullTip);
}

void geoWindow::markValueEditorInvalid()
{
    valueEditor->setStyleSheet(kInvalidEditor);
}

bool geoWindow::typedInputAvailable() const
{
    // Only creation depends on a valid cursor, because its panel is computed from the point under
    // it.
    return (sketchCreationReady() && lastCursorValid) || pullValueInputAvailable() ||
           sketchRoundReady() || handleValueInputAvailable();
}

bool geoWindow::openSketchValueInput(const QString& firstText)
{
    if (valueTyping)
        return false;
    // The order decides which value is edited when several are available: handle, pull, round,
    // then creation. This call also fills the panel when it succeeds, so the branch has nothing
    // left to do.
    if (openHandleValueInput()) {
        // The handle panel is filled.
    } else if (pullValueInputAvailable()) {
        showPullValue(true);
    } else if (sketchRoundReady()) {
        // The typed radius takes over from a drag still in progress, whose button release must
        // then not act as a click.
        if (roundDragging)
            swallowNextRelease = true;
        roundDragValid = false;
        roundDragging = false;
        showRoundValue(true);
    } else {
        if (!sketchCreationReady() || !lastCursorValid)
            return false;
        CursorPoint cursor;
        // Failing here returns before valueTyping is set, so the panel stays passive.
        if (!creationCursorPoint(lastCursorPosition, cursor))
            return false;
        showSketchCreationValue(cursor.point, true);
    }

    // Must be set before the preview at the end, which returns at once when nobody is typing.
    valueTyping = true;
    typedValueValid = false;
    valueEditor->setReadOnly(false);
    valueEditor->setFocusPolicy(Qt::StrongFocus);
    // A passive panel lets mouse events through to what lies beneath. While typing it has to
    // receive them, so the user can click into the editor.
    valuePanel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    valueHint->setText(tr("Enter to set"));
    valuePanel->adjustSize();
    // Keeps an 8-pixel margin. In a 400-pixel view a 120-pixel panel at x 300 moves to 272. In a
    // 100-pixel view the limit would be -28, and max raises it to 8, since clamp needs an upper
    // bound no lower than the lower one.
    const int x = std::clamp(valuePanel->x(), 8,
                             std::max(8, vtkWidget->width() - valuePanel->width() - 8));
    const int y = std::clamp(valuePanel->y(), 8,
                             std::max(8, vtkWidget->height() - valuePanel->height() - 8));
    valuePanel->move(x, y);
    valuePanel->show();
    valuePanel->raise();
    valueEditor->setFocus(Qt::OtherFocusReason);
    valueEditor->selectAll();
    // Replaces the selected value with the key that opened the entry and leaves the cursor behind
    // it, so the next key continues the number.
    if (!firstText.isEmpty())
        valueEditor->setText(firstText);
    previewSketchValueInput();
    return true;
}

void geoWindow::closeSketchValueInput()
{
    // Read first, because the lines below disable and hide the editor, which can take its focus
    // away.
    const bool hadFocus = valueEditor->hasFocus();
    valueTyping = false;
    typedValueValid = false;
    // Callers that still need the kind must copy it before closing, as applySketchValueInput does.
    valuePanelKind = -1;
    valueEditor->setReadOnly(true);
    valueEditor->setFocusPolicy(Qt::NoFocus);
    valuePanel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    valuePanel->hide();
    if (hadFocus)
        vtkWidget->setFocus(Qt::OtherFocusReason);
}

void geoWindow::previewSketchValueInput()
{
    if (!valueTyping)
        return;
    const auto context = valueContext();
    const QString text = valueEditor->text();
    Point3 value;
    QString message;
    switch (valuePanelKind) {
    case ValueKind::Polygon: {
        // Parsed into a copy, so a rejected text leaves the current number of sides in place.
        int sides = polygonSideCount;
        typedValueValid = vrix::geoview::parsePolygonValue(context, text, value, sides, message);
        if (typedValueValid) {
            polygonSideCount = sides;
            typedPoint = value;
            valueEditor->setStyleSheet(QString());
        } else {
            markValueEditorInvalid();
        }
        updateSketchPreview();
        break;
    }
    case ValueKind::RoundRadius:
        if (vrix::geoview::parseTypedValue(context, text, value, message)) {
            // Single-number kinds return their result in value.x. The radius is held in metres, as
            // showRoundValue divides it by the grid unit for display.
            roundRadius = value.x;
            emit sketchRoundRadiusEdited(roundRadius);
            valueEditor->setStyleSheet(QString());
        } else {
            // No preview for a radius that cannot round.
            roundRadius = std::nan("");
            markValueEditorInvalid();
        }
        break;
    case ValueKind::Handle: previewHandleValueInput(); break;
    case ValueKind::PullOrRevolve:
        if (vrix::geoview::parseTypedValue(context, text, value, message)) {
            valueEditor->setStyleSheet(QString());
            pullValue = value.x;
            if (revolveMode)
                updateRevolveArrow();
            else
                updatePullArrow();
        }
        break;
    default:
        // The creation tools get a whole point back, which updateSketchPreview is then called to
        // show in place of a cursor position.
        if (vrix::geoview::parseTypedValue(context, text, value, message)) {
            typedPoint = value;
            typedValueValid = true;
            valueEditor->setStyleSheet(QString());
        }
        updateSketchPreview();
        break;
    }
    requestRender();
}

void geoWindow::applySketchValueInput()
{
    if (!valueTyping)
        return;
    // Copied because closeSketchValueInput resets valuePanelKind to -1, and the branches below
    // still compare against it.
    const int kind = valuePanelKind;
    if (kind == ValueKind::Handle) {
        commitSketchHandleEdit();
        return;
    }
    const auto context = valueContext();
    Point3 value;
    QString message;
    // A rejected text leaves the panel open and still in typing mode, so the user can correct it
    // after reading the message.
    if (!vrix::geoview::parseTypedValue(context, valueEditor->text(), value, message)) {
        markValueEditorInvalid();
        emit sketchViewMessage(message);
        return;
    }
    // The general parser yields only a point, so the number of sides comes from a second parse.
    if (kind == ValueKind::Polygon) {
        int sides = polygonSideCount;
        Point3 vertex;
        if (!vrix::geoview::parsePolygonValue(context, valueEditor->text(), vertex, sides,
                                              message))
            return;
        polygonSideCount = sides;
    }
    if (kind == ValueKind::RoundRadius) {
        roundRadius = value.x;
        closeSketchValueInput();
        applySketchRound();
        return;
    }
    if (kind == ValueKind::PullOrRevolve) {
        pullValue = value.x;
        // Closed before the request goes out, so slots connected to it run with typing already
        // ended. The parsed value is a local and survives the close.
        closeSketchValueInput();
        if (revolveMode)
            emit pullAngleRequested(value.x);
        else
            emit pullDistanceRequested(value.x);
        requestRender();
        return;
    }
    closeSketchValueInput();
    // Only the first point of a construction drops the old selection. Later points continue what
    // is already being drawn.
    if (!construction.inProgress()) {
        clearSelection();
        emit pointSelectionCleared();
    }
    const CreationTool tool = armedCreationTool();
    // A single point needs no construction and is requested directly, also when no tool is armed.
    // Other tools take the typed point as their next step.
    if (tool == CreationTool::Point || tool == CreationTool::None) {
        clearSelection();
        emit sketchPointRequested(value.x, value.y, value.z);
    } else {
        advanceSketch(value);
    }
    updateSketchPreview();
    requestRender();
}
