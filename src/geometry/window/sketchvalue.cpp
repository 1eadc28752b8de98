/*
 * Turns text typed beside the cursor into sketch points or scalars, and formats the live
 * measurement shown in the same panel. creationPanel picks the kind of value from the construction
 * step and derives a direction, quadrant and sweep sign from the cursor; the parsers read the same
 * quantities from ValueContext, so a typed size keeps the side the cursor indicated.
 * parseTypedValue dispatches on the kind, and a parser that rejects its input returns false with a
 * translated message. Typed lengths are multiplied by the unit factor and shown lengths divided by
 * it. No state is kept between calls.
 */
#include "geometry/window/sketchvalue.h"

#include "geometry/kernel/surface.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/sketchround.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrix::geoview {

namespace {

using geometry::add;
using geometry::cross;
using geometry::dot;
using geometry::magnitude;
using geometry::scale;
using geometry::subtract;

// Messages read in the view's translation context.
QString tr(const char* text)
{
    // Looked up under the literal context "geoWindow"; translations filed under another context
    // are not found, and the source text is then returned.
    return QCoreApplication::translate("geoWindow", text);
}

// A run of commas, semicolons and white space counts as one separator, so "10, 20", "10;20" and
// "10 20" each give two parts. A decimal comma is therefore impossible: "1,5" reads as 1 and 5.
QStringList splitParts(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return text.trimmed().split(separators, Qt::SkipEmptyParts);
}

bool finitePoint(Point3 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Returns a reference so that a caller can overwrite one coordinate in place. An axis other than 0
// or 1 means z.
double& component(Point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

double componentOf(Point3 p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Two numbers into the two in-plane world axes of `start`, then onto the plane.
bool readCoordinates(const QString& text, const SketchPlane& plane, int normalAxis,
                     double unitFactor, Point3 start, Point3& out, QString& message)
{
    const QStringList parts = splitParts(text);
    if (parts.size() != 2) {
        message = tr("Enter the two coordinates separated by a comma.");
        return false;
    }
    const auto axes = inPlaneAxes(normalAxis);
    // Only the two in-plane coordinates are replaced; the one along the normal axis keeps its
    // value from `start` until the snap below.
    Point3 p = start;
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok) * unitFactor;
        if (!ok || !std::isfinite(v)) {
            message = tr("Enter finite coordinates.");
            return false;
        }
        component(p, axes[std::size_t(i)]) = v;
    }
    out = snapPointToPlane(p, plane, normalAxis);
    return true;
}

// The point that a length or radius step measures from.
Point3 lengthAnchor(const ValueContext& c)
{
    // The kind is tested before the tool because a length measures from the line's start whatever
    // the tool. Of the radius steps, those of neither an ellipse nor a circle fall through to the
    // arc centre; polygons have their own parser.
    if (c.kind == ValueKind::Length)
        return c.construction.lineStart;
    if (c.tool == CreationTool::Ellipse)
        return c.construction.ellipseCenter;
    if (c.tool == CreationTool::Circle)
        return c.construction.circleCenter;
    return c.construction.arcCenter;
}

// Writes `out` only when all three coordinates are finite. The point is taken by value, so a
// caller may pass the same variable as input and output.
bool checkedPoint(Point3 p, Point3& out, QString& message)
{
    if (!finitePoint(p)) {
        message = tr("The value produces an invalid point.");
        return false;
    }
    out = p;
    return true;
}

bool parseLengthOrAngle(const ValueContext& c, const QString& text, Point3& out,
                        QString& message)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0.0) {
        message = tr("Enter a positive, finite value.");
        return false;
    }
    // The angle branch comes before the unit conversion because degrees must not be scaled by the
    // length unit.
    if (c.kind == ValueKind::ArcAngle) {
        if (value >= 180.0) {
            message = tr("The current arc tool accepts angles greater than 0 and less than "
                         "180 degrees.");
            return false;
        }
        // The typed angle is positive, so the side comes from arcSweepSign. The end point is the
        // start radius d turned about the plane normal n: d cos + (n x d) sin, which holds because
        // d lies in the plane. With n = +Z, d = (10, 0, 0) and 90 degrees, sign 1 gives (0, 10, 0)
        // from the centre and sign -1 gives (0, -10, 0).
        const double theta = value * std::numbers::pi / 180.0 * c.arcSweepSign;
        const Point3 centre = c.construction.arcCenter;
        const Point3 d = subtract(c.construction.arcStart, centre);
        const Point3 n = c.plane.normal();
        const Point3 end =
            add(centre, add(scale(d, std::cos(theta)), scale(cross(n, d), std::sin(theta))));
        // A trial build: the arc itself is discarded, and only its success decides whether the end
        // point is accepted.
        geometry::Edge arc;
        if (!geometry::circularArc(centre, c.construction.arcStart, end, false, arc)) {
            message = tr("Choose a valid arc angle for this radius.");
            return false;
        }
        return checkedPoint(end, out, message);
    }
    const double length = value * c.unitFactor;
    // The tolerance applies after conversion, so the smallest number that can be typed depends on
    // the display unit. The finite test catches an overflow in the multiplication.
    if (!std::isfinite(length) || length <= 1e-6) {
        message = tr("The value is below the geometry tolerance or outside the supported range.");
        return false;
    }
    // With two ellipse points placed, the value is the minor radius. The 1e-7 slack lets a B typed
    // equal to A pass despite rounding in the computed major radius.
    if (c.tool == CreationTool::Ellipse && c.construction.ellipsePointCount == 2) {
        const double major = magnitude(
            subtract(c.construction.ellipseMajorPoint, c.construction.ellipseCenter));
        if (length > major + 1e-7) {
            message = tr("The minor radius B must be no greater than the major radius A.");
            return false;
        }
    }
    return checkedPoint(add(lengthAnchor(c), scale(c.direction, length)), out, message);
}

bool parseRectangle(const ValueContext& c, const QString& text, Point3& out, QString& message)
{
    const QStringList parts = splitParts(text);
    if (parts.size() != 2) {
        message = tr("Enter width and height separated by a comma.");
        return false;
    }
    // Both sizes are typed as positive numbers; the quadrant signs supply the direction. With a
    // factor of 0.001 and quadrant (-1, 1), "40, 20" puts the opposite corner at -0.04 along u and
    // +0.02 along v from the first.
    double size[2];
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        size[i] = parts[i].toDouble(&ok) * c.unitFactor;
        if (!ok || !std::isfinite(size[i]) || size[i] <= 1e-6) {
            message = tr("Enter positive width and height above the geometry tolerance.");
            return false;
        }
    }
    const Point3 corner =
        add(c.construction.rectangleCorner,
            add(scale(c.plane.u, size[0] * c.quadrant[0]), scale(c.plane.v, size[1] * c.quadrant[1])));
    if (!typedRectangleValid(c, corner)) {
        message = tr("These dimensions do not produce a valid rectangle.");
        return false;
    }
    return checkedPoint(corner, out, message);
}

// The result is a signed number rather than a point, carried in the x component of `out` with y
// and z zero. The sign is kept because it selects the direction.
bool parseSignedScalar(const ValueContext& c, const QString& text, Point3& out,
                       QString& message)
{
    bool ok = false;
    // The unit factor applies in revolve mode too, and the 360 degree limit is checked after it,
    // so the context needs a factor of 1 for typed degrees to arrive unchanged.
    const double value = text.trimmed().toDouble(&ok) * c.unitFactor;
    if (!ok || !std::isfinite(value) || std::abs(value) <= 1e-12) {
        message = c.revolveMode ? tr("Enter a finite, nonzero revolution angle.")
                                : tr("Enter a finite, nonzero signed pull distance.");
        return false;
    }
    if (c.revolveMode && std::abs(value) > 360.0) {
        message = tr("The revolution angle must be between -360° and 360°.");
        return false;
    }
    out = {value, 0.0, 0.0};
    return true;
}

// Checks here only that the text is a number and the corner is ready; whether the radius fits is
// decided by a trial rounding, whose own message is passed on. The radius is returned in the x
// component.
bool parseRoundRadius(const ValueContext& c, const QString& text, Point3& out,
                      QString& message)
{
    bool ok = false;
    const double radius = text.trimmed().toDouble(&ok) * c.unitFactor;
    if (!ok || !c.roundReady) {
        message = tr("Enter a positive radius.");
        return false;
    }
    const geometry::SketchRoundResult round =
        geometry::roundSketchCorner(c.roundFirst, c.roundSecond, radius);
    if (!round.ok) {
        message = QString::fromStdString(round.message);
        return false;
    }
    out = {radius, 0.0, 0.0};
    return true;
}

// 12 significant digits, with -0 written as 0.
QString general(double v)
{
    // -0.0 compares equal to 0.0, so the test replaces it with the positive literal and no "-0"
    // reaches the panel.
    return QString::number(v == 0.0 ? 0.0 : v, 'g', 12);
}

// One decimal, with anything that would round to +-0.0 written as 0.
QString oneDecimal(double v)
{
    // -0.04 gives "0" instead of "-0.0", while 12.34 gives "12.3".
    return std::abs(v) < 0.05 ? QStringLiteral("0") : QString::number(v, 'f', 1);
}

}  // namespace

// The axes come in ascending order, and the caption, the shown coordinates and the parsed ones all
// rely on that order. A value other than 0 or 1 is treated as a Z normal.
std::array<int, 2> inPlaneAxes(int normalAxis)
{
    switch (normalAxis) {
    case 0: return {1, 2};
    case 1: return {0, 2};
    default: return {0, 1};
    }
}

QString inPlaneAxisLetters(int normalAxis)
{
    static const char* letters[3] = {"X", "Y", "Z"};
    const auto axes = inPlaneAxes(normalAxis);
    return QStringLiteral("%1, %2").arg(QLatin1String(letters[axes[0]]),
                                        QLatin1String(letters[axes[1]]));
}

// Builds the edges only to learn whether the corner gives a valid rectangle. Without a placed
// first corner there is nothing to measure from, so the answer is false.
bool typedRectangleValid(const ValueContext& context, Point3 corner)
{
    if (!context.construction.rectangleCornerPlaced)
        return false;
    geometry::Surface edges;
    return geometry::rectangleEdges(context.construction.rectangleCorner, corner,
                                    context.plane.u, context.plane.v, edges);
}

// The side count is optional: with a factor of 0.001, "50, 6" gives radius 0.05 and 6 sides, while
// "50" keeps the count from the context. Use the outputs only after a true result, since `sides`
// and `vertex` can be written before a later check fails.
bool parsePolygonValue(const ValueContext& c, const QString& text, Point3& vertex, int& sides,
                       QString& message)
{
    const QStringList parts = splitParts(text);
    if (!c.construction.polygonCenterPlaced || parts.isEmpty() || parts.size() > 2) {
        message = tr("Enter radius, sides (for example 50, 6).");
        return false;
    }
    bool ok = false;
    const double radius = parts[0].toDouble(&ok) * c.unitFactor;
    if (!ok || !std::isfinite(radius) || radius <= 1e-6) {
        message = tr("Enter a positive finite radius above the geometry tolerance.");
        return false;
    }
    int count = c.polygonSides;
    if (parts.size() == 2) {
        // A count that is not a whole number, such as "6.5", becomes 0 and so fails the range
        // check below.
        count = parts[1].toInt(&ok, 10);
        if (!ok)
            count = 0;
    }
    sides = count;
    if (count < 3 || count > 128) {
        message = tr("Enter an integer side count from 3 to 128.");
        return false;
    }
    vertex = add(c.construction.polygonCenter, scale(c.direction, radius));
    std::vector<geometry::Edge> edges;
    if (!geometry::regularPolygonEdges(c.construction.polygonCenter, vertex, c.plane.normal(),
                                       count, edges)) {
        message = tr("The radius or edge length is below the geometry tolerance.");
        return false;
    }
    return true;
}

// What `out` holds depends on the kind: a world point for construction steps, but a scalar in x
// for pull, revolve and round radius.
bool parseTypedValue(const ValueContext& c, const QString& text, Point3& out, QString& message)
{
    switch (c.kind) {
    case ValueKind::Coordinates:
        // The && order matters: the finite check runs only once readCoordinates has filled `out`.
        return readCoordinates(text, c.plane, c.normalAxis, c.unitFactor, c.basePoint, out,
                               message) &&
               checkedPoint(out, out, message);
    case ValueKind::Length:
    case ValueKind::Radius:
    case ValueKind::ArcAngle: return parseLengthOrAngle(c, text, out, message);
    case ValueKind::Rectangle: return parseRectangle(c, text, out, message);
    case ValueKind::Polygon: {
        // The side count is dropped here; a caller that needs it must use parsePolygonValue
        // directly.
        int sides = 0;
        return parsePolygonValue(c, text, out, sides, message);
    }
    case ValueKind::PullOrRevolve: return parseSignedScalar(c, text, out, message);
    case ValueKind::RoundRadius: return parseRoundRadius(c, text, out, message);
    default: message = tr("Enter a positive, finite value."); return false;
    }
}

// Fills `point` in coordinate mode and `value` in the other modes, leaving the other output
// untouched. A sweep stays in degrees and may reach anything below 360, unlike the 180 degree
// limit of the arc tool.
bool parseHandleText(HandleValueMode mode, const QString& text, const SketchPlane& plane,
                     int normalAxis, double unitFactor, Point3& point, double& value,
                     QString& message)
{
    if (mode == HandleValueMode::Coordinates)
        return readCoordinates(text, plane, normalAxis, unitFactor, {0.0, 0.0, 0.0}, point,
                               message);
    bool ok = false;
    const double typed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(typed) || typed <= 0.0 ||
        (mode == HandleValueMode::Sweep && typed >= 360.0)) {
        message = tr("Enter a positive radius, or a sweep greater than 0 and less than 360 "
                     "degrees.");
        return false;
    }
    value = mode == HandleValueMode::Radius ? typed * unitFactor : typed;
    return true;
}

// When typing starts, the text becomes the editor's content, so it gets up to 12 significant
// digits: 12.3456 mm shows as "12.3" while following the cursor but as "12.3456" for editing.
// Outside millimetres one decimal could hide too much, so lengths keep the long form.
QString formatPanelValue(double value, PanelNumber what, bool typingStarts, bool millimetres)
{
    if (what == PanelNumber::RoundRadius) {
        if (typingStarts || !millimetres)
            return QString::number(value, 'g', 12);
        return QString::number(value, 'f', 1);
    }
    if (typingStarts)
        return general(value);
    if (what == PanelNumber::Angle || millimetres)
        return oneDecimal(value);
    return general(value);
}

CreationPanel creationPanel(CreationTool tool, const SketchConstruction& c,
                            const SketchPlane& plane, int normalAxis, double unitFactor,
                            const QString& unitLabel, int polygonSides, Point3 cursor,
                            bool typingStarts)
{
    const bool mm = unitLabel == QLatin1String("mm");
    auto length = [&](double metres) {
        return formatPanelValue(metres / unitFactor, PanelNumber::Length, typingStarts, mm);
    };
    // If no branch below matches, for example before a first point is placed, the panel keeps the
    // kind it was constructed with.
    CreationPanel panel;
    panel.units = unitLabel;
    if (tool == CreationTool::Line && c.lineStartPlaced)
        panel.kind = ValueKind::Length;
    else if ((tool == CreationTool::Circle && c.circleCenterPlaced) ||
             (tool == CreationTool::Arc && c.arcStep == 1) ||
             (tool == CreationTool::Ellipse && c.ellipsePointCount > 0))
        panel.kind = ValueKind::Radius;
    else if (tool == CreationTool::Arc && c.arcStep == 2)
        panel.kind = ValueKind::ArcAngle;
    else if (tool == CreationTool::Rectangle && c.rectangleCornerPlaced)
        panel.kind = ValueKind::Rectangle;
    else if (tool == CreationTool::Polygon && c.polygonCenterPlaced)
        panel.kind = ValueKind::Polygon;

    const Point3 n = plane.normal();
    switch (panel.kind) {
    case ValueKind::Coordinates: {
        const auto axes = inPlaneAxes(normalAxis);
        panel.caption = inPlaneAxisLetters(normalAxis);
        panel.value = QStringLiteral("%1, %2").arg(length(componentOf(cursor, axes[0])),
                                                   length(componentOf(cursor, axes[1])));
        break;
    }
    case ValueKind::Rectangle: {
        const Point3 d = subtract(cursor, c.rectangleCorner);
        const double du = dot(d, plane.u);
        const double dv = dot(d, plane.v);
        // A cursor exactly on an axis counts as the positive side, so a sign is never 0 and a
        // typed width or height cannot collapse.
        panel.quadrant = {du < 0.0 ? -1.0 : 1.0, dv < 0.0 ? -1.0 : 1.0};
        panel.caption = QStringLiteral("W, H");
        panel.value = QStringLiteral("%1, %2").arg(length(std::abs(du)), length(std::abs(dv)));
        break;
    }
    default: {
        const Point3 base = panel.kind == ValueKind::Length ? c.lineStart
                            : tool == CreationTool::Polygon ? c.polygonCenter
                            : tool == CreationTool::Ellipse ? c.ellipseCenter
                            : tool == CreationTool::Circle  ? c.circleCenter
                                                            : c.arcCenter;
        Point3 offset = subtract(cursor, base);
        // Removes the part of the offset along the normal, so distance and direction are measured
        // within the sketch plane even if the cursor lies off it.
        offset = subtract(offset, scale(n, dot(offset, n)));
        const double distance = magnitude(offset);
        // With the cursor on the base point there is no direction to normalise; the plane's u axis
        // stands in and avoids a division by zero.
        panel.direction = distance > 1e-12 ? scale(offset, 1.0 / distance) : plane.u;
        if (tool == CreationTool::Ellipse && c.ellipsePointCount == 2) {
            // The minor radius may only run perpendicular to the major axis, so the cursor merely
            // chooses which of the two opposite directions is used.
            Point3 minor = normalized(cross(n, subtract(c.ellipseMajorPoint, c.ellipseCenter)));
            if (dot(minor, offset) < 0.0)
                minor = scale(minor, -1.0);
            panel.direction = minor;
        }
        if (panel.kind == ValueKind::Length) {
            panel.caption = QStringLiteral("L");
            panel.value = length(distance);
        } else if (panel.kind == ValueKind::Radius) {
            panel.caption = tool != CreationTool::Ellipse        ? QStringLiteral("R")
                            : c.ellipsePointCount == 1 ? QStringLiteral("A")
                                                                 : QStringLiteral("B");
            panel.value = length(distance);
        } else if (panel.kind == ValueKind::ArcAngle) {
            const Point3 s = subtract(c.arcStart, c.arcCenter);
            // The cross product gives the side and, through atan2, an unsigned angle from 0 to
            // 180; the length of s cancels out. With n = +Z, s = (10, 0, 0) and direction (0, -1,
            // 0), the product is (0, 0, -10), so the sign is -1 and the panel shows 90.
            const Point3 sd = cross(s, panel.direction);
            panel.arcSweepSign = dot(sd, n) < 0.0 ? -1.0 : 1.0;
            const double degrees =
                std::atan2(magnitude(sd), dot(s, panel.direction)) * 180.0 / std::numbers::pi;
            panel.caption = tr("Angle");
            panel.value = formatPanelValue(degrees, PanelNumber::Angle, typingStarts, mm);
            panel.units = QStringLiteral("°");
        } else {
            panel.caption = QStringLiteral("R, sides");
            panel.value = QStringLiteral("%1, %2").arg(length(distance)).arg(polygonSides);
        }
        break;
    }
    }
    panel.toolTip =
        panel.kind == ValueKind::Polygon
            ? tr("Enter a positive radius and an integer side count (3–128), separated by a "
                 "comma. Radius alone keeps the side count. Enter accepts; RMB/Esc cancels.")
        : panel.kind == ValueKind::Rectangle
            ? tr("Enter positive width, height. The rectangle keeps the cursor's quadrant. "
                 "Enter accepts; RMB or Esc cancels.")
            : tr("Start typing a number to edit. Enter accepts; RMB or Esc cancels "
                 "construction.");
    return panel;
}

// Prefers the upper right of the anchor and flips each axis separately when the 8 pixel margin
// would be crossed. For a 200 x 40 panel in an 800 x 600 widget with the anchor at (700, 30), x =
// 716 overflows and becomes 484, and y = -26 becomes 46.
QPoint valuePanelPosition(QPointF anchor, QSize panel, QSize widget)
{
    double x = anchor.x() + 16.0;
    double y = anchor.y() - panel.height() - 16.0;
    if (x + panel.width() > widget.width() - 8.0)
        x = anchor.x() - panel.width() - 16.0;
    if (y < 8.0)
        y = anchor.y() + 16.0;
    // The inner max keeps the upper bound at 8 or more when the panel is larger than the widget;
    // std::clamp is undefined if the upper bound is below the lower one.
    x = std::clamp(x, 8.0, std::max(8.0, double(widget.width() - panel.width() - 8)));
    y = std::clamp(y, 8.0, std::max(8.0, double(widget.height() - panel.height() - 8)));
    return {int(std::lround(x)), int(std::lround(y))};
}

}  // namespace vrix::geoview
