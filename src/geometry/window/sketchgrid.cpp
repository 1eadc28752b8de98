/*
 * Computes the sketch grid and the axis arrows as plain numbers and text. sketchGridSpacing
 * derives the snapping and drawn spacing from the view's scale, sketchGridLabel words that result,
 * and sketchGridSegments builds lines for the spacing it is handed. sketchAxesLayout works
 * separately, in device pixels. The two functions that return false write their out argument only
 * on success.
 */
#include "geometry/window/sketchgrid.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace vrix::geoview {

namespace {

// Decimal quotients such as 0.5 / 0.1 come out a few ulp off; a step boundary is matched with
// this relative slack so that exactly 2 or 5 never rounds up to the next step.
constexpr double kStepSlack = 1e-9;

// value = mantissa x 10^exponent with the mantissa in (1, 10], returned as step x 10^exponent.
double roundUpToStep(double value)
{
    // For 0.034 the decade is 0.01 and the mantissa 3.4, which steps up to 5 and returns 0.05. The
    // logarithm needs a positive value.
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    return decadeStep(value / decade) * decade;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("geoWindow", text);
}

QString general(double value)
{
    return QString::number(value, 'g', 6);
}

long roundHalfAway(double value)
{
    return std::lround(value);
}

}  // namespace

double decadeStep(double ratio)
{
    for (double step : {1.0, 2.0, 5.0})
        if (ratio <= step * (1.0 + kStepSlack))
            return step;
    return 10.0;
}

bool sketchGridSpacing(double parallelScale, int widgetWidth, int widgetHeight,
                       double metresPerUnit, bool manual, double manualSpacing, GridSpacing& out)
{
    const double s = parallelScale;
    if (!std::isfinite(s) || s <= 0.0 || !std::isfinite(metresPerUnit) || metresPerUnit <= 0.0)
        return false;
    const double w = widgetWidth < 2 ? 1.0 : widgetWidth;
    const double h = widgetHeight < 2 ? 1.0 : widgetHeight;
    // The scale is half the view's height, so a widget of 800 by 400 pixels at scale 1 has a half
    // width of 2.
    const double halfWidth = w * s / h;

    // 40 pixels in display units, rounded up to 1, 2 or 5 of its decade.
    const double forty = (2.0 * s * 40.0 / h) / metresPerUnit;
    // At scale 1 and 400 pixels high with millimetres as the unit, 40 pixels are 200 units,
    // already a step, so the spacing is 0.2 m.
    const double automatic = metresPerUnit * roundUpToStep(forty);

    const double snap = manual ? manualSpacing : automatic;
    if (!std::isfinite(snap) || snap <= 0.0)
        return false;
    double drawn = snap;
    if (manual) {
        // The largest of three limits: 8 pixels, 1/500 of the width and 1/500 of the height. With
        // scale 1 and 400 pixels, 8 pixels are 0.04; a manual 0.01 has ratio 4, which rounds up to
        // 5 and draws at 0.05 while snapping stays at 0.01.
        const double minimum =
            std::max({2.0 * s * 8.0 / h, 2.0 * halfWidth / 500.0, 2.0 * s / 500.0});
        if (snap < minimum) {
            const double ratio = minimum / snap;
            // Dividing by a tiny snap can overflow to infinity, which has no decade, so the
            // automatic spacing is drawn instead.
            drawn = std::isfinite(ratio) ? snap * roundUpToStep(ratio) : automatic;
        }
    }
    if (!std::isfinite(drawn) || drawn <= 0.0)
        return false;
    out.snap = snap;
    out.drawn = drawn;
    out.halfWidth = halfWidth;
    return true;
}

QString sketchGridLabel(const GridSpacing& spacing, double metresPerUnit, const QString& unit,
                        bool manual)
{
    QString text = tr("Grid: %1 %2 (%3)")
                       .arg(general(spacing.snap / metresPerUnit), unit,
                            manual ? tr("Manual") : tr("Auto"));
    // The 0.1 percent margin keeps rounding noise from showing up as a coarser display spacing.
    if (spacing.drawn > 1.001 * spacing.snap)
        text += tr("; display: %1 %2").arg(general(spacing.drawn / metresPerUnit), unit);
    return text;
}

std::vector<PlaneSegment> sketchGridSegments(double cu, double cv, double halfHeight,
                                             double halfWidth, double spacing)
{
    constexpr int kMaxLines = 512;
    std::vector<PlaneSegment> segments;
    if (!std::isfinite(spacing) || spacing <= 0.0)
        return segments;
    const double t = spacing;
    const double u0 = cu - halfWidth;
    const double uStart = std::floor(u0 / t);
    for (int i = 0; i < kMaxLines; ++i) {
        // Lines are whole multiples of the spacing from the plane's origin, so they stay put when
        // the view pans, and multiplying avoids a growing sum error.
        const double u = (uStart + i) * t;
        if (!(u <= cu + halfWidth + t))
            break;
        segments.push_back({u, cv - halfHeight - t, u, cv + halfHeight + t});
    }
    const double vStart = std::floor((cv - halfHeight) / t);
    for (int j = 0; j < kMaxLines; ++j) {
        const double v = (vStart + j) * t;
        if (!(v <= cv + halfHeight + t))
            break;
        segments.push_back({u0 - t, v, cu + halfWidth + t, v});
    }
    return segments;
}

bool sketchAxesLayout(int renderWidth, int renderHeight, int widgetHeight, double xo, double yo,
                      SketchAxesLayout& out)
{
    if (widgetHeight < 1 || renderWidth < 1 || renderHeight < 1)
        return false;
    const double c = double(renderHeight) / widgetHeight;
    const double d = 12.0 * c;
    const double wr = renderWidth;
    const double hr = renderHeight;
    // Each side must exceed two 12-pixel margins plus 20, that is 44 logical pixels.
    if (2.0 * d + 20.0 * c >= wr || hr <= 2.0 * d + 20.0 * c)
        return false;
    if (!std::isfinite(xo) || !std::isfinite(yo))
        return false;

    SketchAxesLayout layout;
    layout.lineWidth = 2.0 * c;
    layout.haloWidth = 4.0 * c;
    layout.fontSize = std::max(10, int(roundHalfAway(13.0 * c)));
    // Only yo counts here: the arrow spans the width, so it remains when the origin is off to the
    // left or right.
    if (d <= yo && yo <= hr - d) {
        layout.horizontal = true;
        layout.segments.push_back({d, yo, wr - d, yo});
        layout.segments.push_back({wr - d - 5.0 * c, yo - 5.0 * c, wr - d, yo});
        layout.segments.push_back({wr - d - 5.0 * c, yo + 5.0 * c, wr - d, yo});
        // std::clamp needs its bounds in order; 18c + d stays below hr - d because heights up to
        // 2d + 20c were refused above.
        layout.horizontalLabel = {
            int(roundHalfAway(wr - d - 8.0 * c)),
            int(roundHalfAway(std::clamp(yo - 7.0 * c, 18.0 * c + d, hr - d)))};
    }
    if (d <= xo && xo <= wr - d) {
        layout.vertical = true;
        layout.segments.push_back({xo, d, xo, hr - d});
        layout.segments.push_back({xo - 5.0 * c, hr - d - 5.0 * c, xo, hr - d});
        layout.segments.push_back({xo + 5.0 * c, hr - d - 5.0 * c, xo, hr - d});
        layout.verticalLabel = {int(roundHalfAway(std::max(xo - 8.0 * c, 14.0 * c + d))),
                                int(roundHalfAway(hr - d - 8.0 * c))};
    }
    out = layout;
    return true;
}

// The sign is ignored and X is tested first, so (0.6, 0.8, 0) gives "X"; without a large x or y
// the answer is "Z".
QString worldAxisLetter(geometry::Point3 axis)
{
    if (std::abs(axis.x) > 0.5)
        return QStringLiteral("X");
    if (std::abs(axis.y) > 0.5)
        return QStringLiteral("Y");
    return QStringLiteral("Z");
}

}  // namespace vrix::geoview
