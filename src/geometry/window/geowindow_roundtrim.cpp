// The round (fillet) and trim tools: picking their edges, the round radius that follows the
// mouse, the previews of the rounded corner and of the segment a trim removes, and their
// requests.
#include "geometry/window/geowindow.h"

#include "geometry/ops/sketchround.h"
#include "geometry/ops/sketchtrim.h"
#include "geometry/window/displayprojection.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>
#include <QLineEdit>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

using vrix::geometry::add;
using vrix::geometry::dot;
using vrix::geometry::magnitude;
using vrix::geometry::scale;
using vrix::geometry::subtract;

namespace {

// Passed to Edge::sample for the round preview and the trim highlight alike, so a change alters
// both.
constexpr double kPreviewSampling = 2e-4;

// The sampled edges as polylines moved by `lift`.
vtkSmartPointer<vtkPolyData> sampledEdges(const std::vector<vrix::geometry::Edge>& edges,
                                          vrix::geometry::Point3 lift)
{
    // Double precision is needed because the lift can be as small as 1e-9, which single precision
    // would lose beside coordinates near 1.
    vtkNew<vtkPoints> corners;
    corners->SetDataTypeToDouble();
    vtkNew<vtkCellArray> lines;
    for (const auto& edge : edges) {
        std::vector<vtkIdType> ids;
        for (const auto& p : edge.sample(kPreviewSampling)) {
            const auto q = add(p, lift);
            ids.push_back(corners->InsertNextPoint(q.x, q.y, q.z));
        }
        // A polyline needs two points. Those of a shorter sample stay in the point list but belong
        // to no cell, so they are not drawn.
        if (ids.size() >= 2)
            lines->InsertNextCell(vtkIdType(ids.size()), ids.data());
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(corners);
    data->SetLines(lines);
    return data;
}

// The straight distance between the two ends, which equals the length only for a straight edge.
double endDistance(const vrix::geometry::Edge& edge)
{
    return magnitude(subtract(edge.valueAt(1.0), edge.valueAt(0.0)));
}

}  // namespace

// Fetches the two picked edges if the round tool can still work on them. Both outputs are written
// only on success, so a caller never gets one new edge and one stale one.
bool geoWindow::roundCornerEdges(Edge& first, Edge& second) const
{
    if (!sketchMode || !roundPlacement || editMode || dimensionsMode || facePicking ||
        faceSelectionMode || wholeShapeFaceMode || roundEdges.size() != 2)
        return false;
    Edge edges[2];
    // Looked up by name on each call, so an edge that has since been removed, hidden or left off
    // the sketch plane makes the pair unusable.
    for (int i = 0; i < 2; ++i) {
        const QString& name = roundEdges[i];
        auto native = nativeEdges.constFind(name);
        auto curve = curves.constFind(name);
        // Testing the ends is enough for a straight edge, the kind pickNearestSketchEdge offers
        // while the round tool is active.
        if (native == nativeEdges.constEnd() || curve == curves.constEnd() ||
            !curve->actor->GetVisibility() || !plane.contains(native->valueAt(0.0)) ||
            !plane.contains(native->valueAt(1.0)))
            return false;
        edges[i] = *native;
    }
    first = edges[0];
    second = edges[1];
    return true;
}

bool geoWindow::sketchRoundReady() const
{
    Edge first, second;
    return roundCornerEdges(first, second);
}

// Measures the distance on screen from the cursor to every segment of each eligible curve and
// returns the closest edge's name, or an empty one if none is within reach. Only edges that have a
// native edge and a visible curve lying wholly in the sketch plane take part.
QString geoWindow::pickNearestSketchEdge(QPointF pos) const
{
    if (!isTrimToolActive() && !isRoundToolActive())
        return {};
    const auto sizes = viewSizes();
    if (!sizes.usable())
        return {};
    const bool straightOnly = isRoundToolActive();
    const auto cursor = vrix::geoview::widgetToDisplay(sizes, pos.x(), pos.y());
    const vrix::geoview::DisplayProjection project(renderer);
    // The reach is 8 widget pixels, converted to render pixels because the projected points use
    // those. A 1600 pixel render of an 800 pixel wide widget gives 16.
    double best = 8.0 * sizes.renderWidth / sizes.widgetWidth;
    QString nearest;
    for (auto it = nativeEdges.cbegin(); it != nativeEdges.cend(); ++it) {
        if (straightOnly && it->kind != vrix::geometry::EdgeKind::Line)
            continue;
        auto curve = curves.constFind(it.key());
        if (curve == curves.constEnd() || !curve->actor->GetVisibility() ||
            curve->points.isEmpty() ||
            !std::all_of(curve->points.begin(), curve->points.end(),
                         [this](const Point3& p) { return plane.contains(p); }))
            continue;
        // Starting from the first point's distance also covers a curve that has a single point.
        double previous[3];
        project(curve->points.front(), previous);
        double distance = std::hypot(previous[0] - cursor[0], previous[1] - cursor[1]);
        for (qsizetype i = 1; i < curve->points.size(); ++i) {
            double next[3];
            project(curve->points[i], next);
            const double dx = next[0] - previous[0];
            const double dy = next[1] - previous[1];
            const double length2 = dx * dx + dy * dy;
            // t is the closest position along the segment, from 0 at its start to 1 at its end.
            // For a horizontal segment 10 long with the cursor 15 past the start, 1.5 is clamped
            // to 1 and the end point counts. A segment of no length keeps 0, avoiding a division
            // by zero.
            double t = 0.0;
            if (length2 > 0.0)
                t = std::clamp(((cursor[0] - previous[0]) * dx + (cursor[1] - previous[1]) * dy) /
                                   length2,
                               0.0, 1.0);
            distance = std::min(distance, std::hypot(previous[0] + t * dx - cursor[0],
                                                     previous[1] + t * dy - cursor[1]));
            std::copy(next, next + 3, previous);
        }
        // The comparison is strict, so of two equally near edges the first in the container's
        // order wins.
        if (distance < best) {
            best = distance;
            nearest = it.key();
        }
    }
    return nearest;
}

// The first two clicks pick the edges and the next one applies the round. Once the pair is ready
// the click position no longer matters, so the pointer may be anywhere while sizing.
void geoWindow::handleRoundClick(QPointF pos)
{
    if (sketchRoundReady()) {
        applySketchRound();
        return;
    }
    const QString name = pickNearestSketchEdge(pos);
    if (name.isEmpty() || roundEdges.contains(name))
        return;
    if (roundEdges.size() == 1) {
        const Edge first = nativeEdges.value(roundEdges.front());
        const Edge second = nativeEdges.value(name);
        // A trial with radius 0 serves to learn maxRadius. Its ok flag is not consulted; a pair
        // without a positive maximum is refused and the first edge stays picked.
        const auto trial = vrix::geometry::roundSketchCorner(first, second, 0.0);
        if (!(trial.maxRadius > 0.0)) {
            emit sketchViewMessage(QString::fromStdString(trial.message));
            return;
        }
        // A usable radius from an earlier round is kept. Otherwise the start is a tenth of the
        // smallest limit: ends 0.4 and 0.3 apart with a maxRadius of 0.25 give 0.025.
        if (!std::isfinite(roundRadius) || !(roundRadius > 0.0))
            roundRadius =
                0.1 * std::min({endDistance(first), endDistance(second), trial.maxRadius});
    }
    // The name goes into both collections; clearSketchRoundPreview later uses roundEdges to take
    // the same names out of selectedNames.
    roundEdges.append(name);
    selectedNames.insert(name);
    restyleActors();
    if (roundEdges.size() == 2) {
        beginSketchRoundDrag(pos);
        emit sketchRoundRadiusEdited(roundRadius);
        emit sketchViewMessage(tr("Move the mouse to size the round, then click or Enter to "
                                  "apply. Type a radius for an exact value; drag to adjust "
                                  "again. RMB/Esc cancels."));
    } else {
        emit sketchViewMessage(tr("Select the second straight edge sharing this corner."));
    }
}

// Records the pointer position, radius and bisector that dragRoundRadius measures from. Nothing is
// stored unless every check passes.
bool geoWindow::beginSketchRoundDrag(QPointF pos)
{
    Point3 press;
    Edge first, second;
    if (!displayToSketchPlane(pos, false, press) || !roundCornerEdges(first, second))
        return false;
    const auto round = vrix::geometry::roundSketchCorner(first, second, roundRadius);
    if (!round.ok)
        return false;
    const Point3 toCentre = subtract(round.arc.center, round.corner);
    const double c = magnitude(toCentre);
    // For a tangent arc in a right-angled corner the centre is 1.414 r from the corner and the
    // arc's midpoint 0.414 r, so the ratio is 0.414. Moving 1 along the bisector then changes the
    // radius by 1 / 0.414, about 2.41.
    const double m = magnitude(subtract(round.arc.valueAt(0.5), round.corner));
    const double ratio = m / roundRadius;
    if (!(c > 0.0) || !(ratio > 0.0) || !std::isfinite(ratio))
        return false;
    // Moving the pointer along the bisector by d moves the arc's midpoint by d.
    roundPressPoint = press;
    roundBisector = scale(toCentre, 1.0 / c);
    roundPressRadius = roundRadius;
    roundRatio = ratio;
    roundMaxRadius = round.maxRadius;
    roundDragValid = true;
    return true;
}

// Computes the radius from the values stored at the press, not from the last radius, so rounding
// does not build up over many moves. Returns false, with the radius untouched, while a value is
// being typed or the corner is unusable.
bool geoWindow::dragRoundRadius(QPointF pos)
{
    Point3 p;
    if (!roundDragValid || valueTyping || !sketchRoundReady() ||
        !displayToSketchPlane(pos, false, p))
        return false;
    // Stays just under the largest radius by a billionth of it or 1e-7, whichever is more. A
    // maximum of 0.05 gives 0.0499999.
    const double high = roundMaxRadius - std::max(roundMaxRadius * 1e-9, 1e-7);
    // std::clamp below requires its lower limit not to exceed the upper one, so a corner too small
    // for any radius in the range is left alone.
    if (!(high > 2e-7))
        return false;
    // The dot product keeps only movement along the bisector; sliding the pointer across it leaves
    // the radius unchanged.
    const double radius =
        roundPressRadius + dot(subtract(p, roundPressPoint), roundBisector) / roundRatio;
    if (!std::isfinite(radius))
        return false;
    roundRadius = std::clamp(radius, 2e-7, high);
    emit sketchRoundRadiusEdited(roundRadius);
    return true;
}

// Checks the corner again with the current radius, then ends the preview and hands the two names
// and the radius to the listener. On failure the picked edges stay, so another radius can be
// tried.
void geoWindow::applySketchRound()
{
    Edge first, second;
    if (!roundCornerEdges(first, second)) {
        emit sketchViewMessage(tr("Select two connected straight sketch edges first."));
        return;
    }
    const auto round = vrix::geometry::roundSketchCorner(first, second, roundRadius);
    if (!round.ok) {
        emit sketchViewMessage(QString::fromStdString(round.message));
        return;
    }
    // Copied before the cleanup, since clearSketchRoundPreview empties roundEdges.
    const QString firstName = roundEdges[0];
    const QString secondName = roundEdges[1];
    const double radius = roundRadius;
    closeSketchValueInput();
    clearSketchRoundPreview();
    restyleActors();
    emit sketchRoundRequested(firstName, secondName, radius);
    requestRender();
}

// Ends the round in progress and unpicks its edges. The caller has to restyle the actors for the
// selection colour to go.
void geoWindow::clearSketchRoundPreview()
{
    // A drag that is cut short still has its button release to come. This must be read before
    // roundDragging is reset.
    if (roundDragging)
        swallowNextRelease = true;
    roundDragValid = false;
    roundDragging = false;
    // The const view keeps the range loop from detaching the shared Qt container.
    for (const QString& name : std::as_const(roundEdges))
        selectedNames.remove(name);
    roundEdges.clear();
    roundPreviewActor->SetVisibility(false);
}

// Redraws the rounded corner and its value panel from the current radius, hiding the curve when
// there is no usable pair.
void geoWindow::updateRoundPreview()
{
    Edge first, second;
    if (!roundCornerEdges(first, second)) {
        roundPreviewActor->SetVisibility(false);
        // The panel is shared with other values, so it is hidden only while it shows the round
        // radius and nobody is typing in it.
        if (roundPlacement && !valueTyping &&
            valuePanelKind == vrix::geoview::ValueKind::RoundRadius)
            valuePanel->hide();
        return;
    }
    const auto round = vrix::geometry::roundSketchCorner(first, second, roundRadius);
    if (round.ok) {
        // Raised slightly off the sketch plane so that it does not coincide with the edges
        // beneath. A grid spacing of 0.01 gives 1e-7; the floor of 1e-9 covers a spacing near
        // zero.
        const Point3 lift = scale(plane.normal(), std::max(gridSpacing * 1e-5, 1e-9));
        vtkPolyDataMapper::SafeDownCast(roundPreviewActor->GetMapper())
            ->SetInputData(sampledEdges({round.first, round.second, round.arc}, lift));
        // Scaled by the device pixel ratio to look equally thick on every screen: at a ratio of 2
        // the line is 8 pixels wide.
        roundPreviewActor->GetProperty()->SetLineWidth(
            float(4.0 * vtkWidget->devicePixelRatioF()));
    }
    roundPreviewActor->SetVisibility(round.ok);
    // While the user types, the editor's text and position are left to them; the curve above has
    // already been updated.
    if (valueTyping)
        return;
    // A radius that does not fit hides the curve but keeps the panel, marked invalid and placed at
    // the corner because there is no arc midpoint to use.
    showRoundValue(false);
    if (!round.ok)
        markValueEditorInvalid();
    showPassiveValue(roundDragValid ? tr("Move mouse · Add number") : tr("Drag · Add number"),
                     round.ok ? round.arc.valueAt(0.5) : round.corner);
}

// Trimming takes two clicks: the first chooses and highlights a segment, the second requests its
// removal. trimEdgeName tells them apart, being empty until a choice is made.
void geoWindow::handleTrimClick(QPointF pos)
{
    if (!trimEdgeName.isEmpty()) {
        // The second click removes what the first one chose, wherever it lands.
        const QString name = trimEdgeName;
        // The range is copied before the highlight is reset, so the request does not depend on
        // what the reset leaves in the fields.
        const double first = trimFirst;
        const double last = trimLast;
        resetTrimHighlight();
        emit sketchTrimRequested(name, first, last);
        return;
    }
    const QString name = pickNearestSketchEdge(pos);
    Point3 click;
    if (name.isEmpty() || !displayToSketchPlane(pos, false, click))
        return;
    // All other visible native edges may bound the segment. Hidden ones are left out, so a trim
    // does not stop at something the user cannot see.
    std::vector<Edge> cutters;
    for (auto it = nativeEdges.cbegin(); it != nativeEdges.cend(); ++it) {
        auto curve = curves.constFind(it.key());
        if (it.key() != name && curve != curves.constEnd() && curve->actor->GetVisibility())
            cutters.push_back(*it);
    }
    const auto trim =
        vrix::geometry::trimSketchEdge(nativeEdges.value(name), cutters, click, plane.normal());
    // The choice is stored only after success; a failed trim leaves the next click as a first
    // click.
    if (!trim.ok) {
        emit sketchViewMessage(QString::fromStdString(trim.message));
        return;
    }
    trimEdgeName = name;
    trimFirst = trim.first;
    trimLast = trim.last;
    trimHover = true;
    updateTrimPreview();
    // With nothing kept, the removed part is the whole edge, and the prompt says so before the
    // user confirms.
    emit sketchViewMessage(trim.kept.empty()
                               ? tr("The whole edge is highlighted for removal. Click again to "
                                    "trim; RMB or Esc cancels.")
                               : tr("The red segment will be removed. Click again to trim; RMB "
                                    "or Esc cancels."));
}

// Rebuilds the highlight from the edge and the stored range, without the click or the cutting
// edges. It hides itself if the tool is off, nothing is chosen or the edge has gone.
void geoWindow::updateTrimPreview()
{
    auto edge = nativeEdges.constFind(trimEdgeName);
    if (!isTrimToolActive() || !trimHover || edge == nativeEdges.constEnd()) {
        trimHighlightActor->SetVisibility(false);
        return;
    }
    const auto trim = vrix::geometry::trimSketchSegment(*edge, trimFirst, trimLast);
    // This lift is 0.12 of a pixel in world units, so it follows the zoom: at 0.001 per pixel it
    // is 0.00012.
    const Point3 lift = scale(plane.normal(), 0.12 * worldPerPixel());
    vtkPolyDataMapper::SafeDownCast(trimHighlightActor->GetMapper())
        ->SetInputData(sampledEdges(trim.removed, lift));
    trimHighlightActor->GetProperty()->SetLineWidth(float(5.0 * vtkWidget->devicePixelRatioF()));
    trimHighlightActor->SetVisibility(!trim.removed.empty());
}
