#pragma once

#include "geometry/kernel/point3.h"

#include <QString>

#include <array>
#include <vector>

// The sketch grid's spacing rule, its label and its lines, and the layout of the screen-space
// axis arrows drawn through the sketch origin. Pure: sizes and positions in, numbers out.
namespace vrix::geoview {

// Snapping spacing (what grid snapping rounds to) and drawn spacing (a coarser multiple when
// the snapping spacing would be too dense to draw), both in metres.
struct GridSpacing {
    double snap = 0.0;
    double drawn = 0.0;
    double halfWidth = 0.0;  // half the view's width in metres
};

// The step 1, 2, 5 or 10 that the ratio (within a decade, 0 < ratio <= 10) rounds up to.
double decadeStep(double ratio);

// The spacing for a view of half height `parallelScale` (metres) in a widget of the given
// pixel size: automatically the smallest 1, 2, 5 x 10^k display units that spans 40 pixels;
// manually the given spacing, drawn at a coarser 1, 2, 5 multiple when its lines would come
// closer than 8 pixels or 1/500 of the view. False for a scale or spacing that is not finite
// and positive.
bool sketchGridSpacing(double parallelScale, int widgetWidth, int widgetHeight,
                       double metresPerUnit, bool manual, double manualSpacing,
                       GridSpacing& out);

// "Grid: 0.2 m (Auto)", with "; display: 5 mm" appended when the lines are drawn coarser than
// the snapping spacing.
QString sketchGridLabel(const GridSpacing& spacing, double metresPerUnit, const QString& unit,
                        bool manual);

// One grid segment in plane coordinates, first end then second.
struct PlaneSegment {
    double u0, v0, u1, v1;
};

// The grid lines covering a view centred at plane coordinates (cu, cv) with the given half
// height and half width, one spacing beyond each side; at most 512 lines in each direction.
std::vector<PlaneSegment> sketchGridSegments(double cu, double cv, double halfHeight,
                                             double halfWidth, double spacing);

// The screen-space axis arrows through the sketch origin, in render-window display coordinates
// (origin bottom left). Each axis is drawn when the origin lies within the margin of its
// perpendicular direction.
struct SketchAxesLayout {
    std::vector<std::array<double, 4>> segments;  // x0, y0, x1, y1
    bool horizontal = false;                      // the plane's U axis
    bool vertical = false;                        // the plane's V axis
    std::array<int, 2> horizontalLabel{0, 0};
    std::array<int, 2> verticalLabel{0, 0};
    double lineWidth = 2.0;
    double haloWidth = 4.0;
    int fontSize = 13;
};

// Layout for a render window of renderWidth x renderHeight device pixels shown in a widget
// `widgetHeight` logical pixels high, with the sketch origin at display (xo, yo). False (nothing
// drawn) for a window too small for the margins or an origin that is not finite.
bool sketchAxesLayout(int renderWidth, int renderHeight, int widgetHeight, double xo, double yo,
                      SketchAxesLayout& out);

// The label of a sketch axis: "X", "Y" or "Z" after the world axis it follows.
QString worldAxisLetter(geometry::Point3 axis);

}  // namespace vrix::geoview
