#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/window/sketchconstruction.h"
#include "geometry/window/sketchplane.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>

// What the value panel of the geometry view shows and how it reads what the user types: the
// panel kinds, the number format, the panel's place beside its anchor and the parsers of typed
// coordinates, lengths, angles, sizes, pull distances and radii. Pure: no widget, no view. The
// messages are translated in the view's context.
namespace vrix::geoview {

// The creation tool that clicks and typed points go to.
enum class CreationTool { None, Point, Line, Arc, Circle, Ellipse, Curve, Rectangle, Polygon };

// What the value panel edits.
struct ValueKind {
    enum : int {
        Coordinates = 0,    // two in-plane world coordinates
        Length = 1,         // line length from its start
        Radius = 2,         // distance from a centre (circle, arc, ellipse A or B)
        ArcAngle = 3,       // arc sweep from its start, degrees
        Rectangle = 4,      // width, height
        Polygon = 5,        // radius, sides
        PullOrRevolve = 6,  // signed pull distance or revolve angle
        RoundRadius = 7,
        Handle = 8
    };
};

// What a typed value is read against: the panel's state when it was filled and the points the
// armed tool has placed.
struct ValueContext {
    int kind = ValueKind::Coordinates;
    SketchPlane plane;
    int normalAxis = 2;        // dominant axis of the plane normal
    double unitFactor = 1.0;   // metres per display unit; 1 for the revolve angle
    Point3 basePoint;          // the cursor point the panel was filled for
    Point3 direction{1.0, 0.0, 0.0};  // in-plane unit vector from the step's anchor to the cursor
    std::array<double, 2> quadrant{1.0, 1.0};  // rectangle signs along U and V
    double arcSweepSign = 1.0;
    CreationTool tool = CreationTool::None;
    SketchConstruction construction;
    int polygonSides = 6;
    bool revolveMode = false;
    // Two selected straight edges of the round tool, when it has them.
    bool roundReady = false;
    geometry::Edge roundFirst;
    geometry::Edge roundSecond;
};

// Reads the trimmed text for kinds 0 to 7 in the C locale. Point kinds give a world point on
// the plane; kinds 6 and 7 give their scalar (metres or degrees) in x. On failure the message
// says why and the result is false.
bool parseTypedValue(const ValueContext& context, const QString& text, Point3& out,
                     QString& message);

// "R" or "R, sides" for the polygon tool: the first vertex at radius R along the panel
// direction and the side count (the current one when only R is given). When the polygon
// cannot be built from them the vertex and sides are still written and the result is false.
bool parsePolygonValue(const ValueContext& context, const QString& text, Point3& vertex,
                       int& sides, QString& message);

// Whether the rectangle tool's first corner and the typed opposite corner give four edges.
bool typedRectangleValid(const ValueContext& context, Point3 corner);

// What a typed handle value means: a position, a radius or an arc sweep.
enum class HandleValueMode { Coordinates, Radius, Sweep };

// A typed handle value: coordinates become a plane point (the dominant normal axis solved onto
// the plane); a radius (times the unit factor, metres) or a sweep (degrees) goes to `value`.
bool parseHandleText(HandleValueMode mode, const QString& text, const SketchPlane& plane,
                     int normalAxis, double unitFactor, Point3& point, double& value,
                     QString& message);

// The two world axes other than the normal's dominant one, lower first, and their letters
// joined by ", " ("X, Y" on the XY plane).
std::array<int, 2> inPlaneAxes(int normalAxis);
QString inPlaneAxisLetters(int normalAxis);

// How a shown number is written.
enum class PanelNumber { Length, Angle, RoundRadius };
// Typing start: 12 significant digits. Otherwise angles, and lengths in millimetres, one decimal
// with values below 0.05 shown as 0; other lengths 12 significant digits. -0 shows as 0, except
// for the round radius, which is written as it is.
QString formatPanelValue(double value, PanelNumber what, bool typingStarts,
                         bool millimetres);

// The creation panel for a cursor point: kind, caption, value text, units, tool tip, and the
// reference direction, rectangle quadrant and arc sweep side that the parse uses.
struct CreationPanel {
    int kind = ValueKind::Coordinates;
    QString caption;
    QString value;
    QString units;
    QString toolTip;
    Point3 direction{1.0, 0.0, 0.0};
    std::array<double, 2> quadrant{1.0, 1.0};
    double arcSweepSign = 1.0;
};
CreationPanel creationPanel(CreationTool tool, const SketchConstruction& construction,
                            const SketchPlane& plane, int normalAxis, double unitFactor,
                            const QString& unitLabel, int polygonSides, Point3 cursor,
                            bool typingStarts);

// Top-left corner of a panel of the given size beside an anchor (widget pixels): 16 pixels
// right of and above it, flipped left or below at the right and top edges, kept 8 pixels inside
// the widget.
QPoint valuePanelPosition(QPointF anchor, QSize panel, QSize widget);

}  // namespace vrix::geoview
