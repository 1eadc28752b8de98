#pragma once

#include "geometry/kernel/point3.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vrix::geometry {

// Curve kind codes of Edge::kind. Any other value is invalid.
struct EdgeKind {
    enum : std::int32_t { Line = 2, Arc = 3, Circle = 4, BSpline = 5 };
};

// One curve, evaluated at a normalised parameter t in [0, 1]. A line maps t to (1 - t)·a + t·b;
// arcs, circles and B-splines map t to s = first + t·(last - first), an angle or a knot-space
// parameter. Fields that a kind does not use are carried along unchanged. An ellipse is stored
// as a closed rational B-spline of degree 2.
struct Edge {
    std::int32_t kind = EdgeKind::Line;
    Point3 a;       // start of a line
    Point3 b;       // end of a line
    Point3 center;  // centre of an arc or circle
    Point3 axis_x;  // unit direction towards angle 0
    Point3 axis_y;  // unit direction towards angle pi/2; the plane normal is axis_x x axis_y
    double radius = 0.0;
    double first = 0.0;
    double last = 1.0;
    std::int32_t degree = 3;
    std::vector<Point3> poles;
    std::vector<double> knots;  // every knot written out
    std::vector<double> weights;
    // The curve's source runs from its end to its start. Only copied, compared and stored here;
    // the code that needs the traversal direction applies it.
    bool reversed = false;

    // Point at t, clamped to [0, 1]. A circle at t = 1 gives exactly its point at t = 0.
    // Requires a valid edge (a B-spline with inconsistent lists gives a NaN point).
    Point3 valueAt(double t) const;

    // Polyline from t = 0 to t = 1 whose chords deviate from the curve by at most the relative
    // deflection times the curve's size (never below 1e-7 absolute); empty for an invalid edge.
    std::vector<Point3> sample(double deflection) const;

    // A copy whose end points move to start and end (a translation when both move alike); false,
    // out untouched, when that is impossible (circles, closed curves, arcs moved out of plane).
    bool withEndpoints(Point3 start, Point3 end, Edge& out) const;

    // A B-spline copy reshaped so that its point at t (0 < t < 1) moves to target and both ends
    // stay; false, out untouched, otherwise.
    bool withMovedPoint(double t, Point3 target, Edge& out) const;
};

bool isValid(const Edge& edge);

// Rational de Boor evaluation at the knot-space parameter s.
Point3 splinePoint(const Edge& edge, double s);

// Derivative with respect to the normalised t.
Point3 edgeDerivative(const Edge& edge, double t);

// The normalised parameter of a point lying on the edge within the tolerance.
bool edgeParameter(const Edge& edge, const Point3& point, double& t, double tolerance);
bool curveParameter(const Edge& edge, Point3 point, double& t, double tolerance);

// Exact equality of every field, whatever the kind (a NaN never compares equal).
bool sameEdge(const Edge& e1, const Edge& e2);

// A line from a to b; false, out untouched, for a non-finite point or points at most 1e-6 apart.
bool lineEdge(Point3 a, Point3 b, Edge& out);

// The piece between the normalised parameters t0 and t1 (0 <= t0 < t1 <= 1).
Edge trimEdge(const Edge& edge, double t0, double t1);

// A copy translated by (x, y, z), or with rotate set rotated about the origin by the angles
// x, y, z (rotatePointXYZ).
Edge transformEdge(const Edge& edge, double x, double y, double z, bool rotate);

using CurveFunction = std::function<Point3(double)>;

// A line or piecewise cubic B-spline through position(t), t in [0, 1], within the tolerance,
// with derivative(t) its tangent. Throws std::runtime_error with the message
// "An intersection curve could not be fitted within geometric tolerance." when it cannot.
Edge fitCubicCurve(const CurveFunction& position, const CurveFunction& derivative,
                   double tolerance);

namespace detail {

// A copy of the edge whose points (a, b, center, every pole) go through point and whose axes go
// through direction; everything else is copied. For rigid maps between frames.
Edge mappedEdge(const Edge& edge, const std::function<Point3(Point3)>& point,
                const std::function<Point3(Point3)>& direction);

// (t, point) pairs from t = 0 to 1 for an absolute tolerance; arcs and circles get pointsPerTurn
// points per full turn when it is positive. Only called on valid edges.
std::vector<std::pair<double, Point3>> samples(const Edge& edge, double tolerance,
                                               int pointsPerTurn);

}  // namespace detail

}  // namespace vrix::geometry
