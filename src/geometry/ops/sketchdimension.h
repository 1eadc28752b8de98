#pragma once

// A typed dimension of a sketch edge (length, diameter, radius or an ellipse radius) applied to
// the edge, with the rest of the connected sketch following: open edges attached at moved
// junctions are reshaped, attached circles and ellipses translated, free points moved.

#include "geometry/kernel/edge.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrix::geometry {

// 0 endpoint distance, 1 diameter, 2 radius, 3 major radius A, anything else minor radius B.
struct SketchDimensionKind {
    enum : int { Length = 0, Diameter = 1, Radius = 2, MajorRadius = 3, MinorRadius = 4 };
};

struct DimensionEditResult {
    std::vector<Edge> edges;    // every input edge, in input order, edited or moved
    std::vector<Point3> points;  // every input point, in input order, moved or not
    std::string message;         // empty on success; on failure both lists are empty
};

// Never throws.
DimensionEditResult editSketchDimension(const std::vector<Edge>& edges, int index, int kind,
                                        double value, const std::vector<Point3>& points);

// The far end of a line that has an end within 1e-7 of the point (its start tried first).
std::optional<Point3> otherLineEnd(const Edge& line, Point3 point);

// The point lies within 1e-7 on the edge's complete ellipse, circle or arc.
bool pointOnRoundCurve(const Edge& edge, Point3 point);

// What one dimension edit knows while it moves the sketch.
struct DimensionEditState {
    const std::vector<Edge>* edges = nullptr;
    int index = 0;
    int kind = 0;
    Edge before;  // the edited edge before the edit
    Edge after;   // the edited edge with its new dimension
    bool ellipse = false;
    Point3 center, majorAxis, minorAxis;  // the ellipse of the edge before the edit
    double scaleA = 1.0;
    double scaleB = 1.0;
    std::vector<std::pair<Point3, Point3>> junctions;  // (from, to)
    std::vector<std::optional<Point3>> translations;   // per edge: closed curves only
    bool conflict = false;
};

// Where the point moves to, when anything moves it; candidates that disagree by more than 1e-7
// set the conflict flag.
std::optional<Point3> movedPosition(DimensionEditState& state, Point3 point);

}  // namespace vrix::geometry
