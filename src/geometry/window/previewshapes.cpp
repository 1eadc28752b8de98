/*
 * Computes preview geometry as plain return values: outline polylines of a box, sphere or
 * cylinder, a straight pull arrow, a curved revolve arrow with its axis, and screen positions for
 * three plane labels. Both arrow builders set up perpendicular axes, place their points in world
 * coordinates in double precision and return the mesh together with its tip. Degenerate input
 * yields less geometry: an invalid solid gives no lines, a pull without length an empty result,
 * and a revolve without angle or radius just the axis line.
 */
#include "geometry/window/previewshapes.h"

#include "geometry/kernel/solid.h"

#include <vtkArrowSource.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrix::geoview {

using geometry::add;
using geometry::cross;
using geometry::dot;
using geometry::magnitude;
using geometry::scale;
using geometry::subtract;

namespace {

Point3 unit(Point3 v)
{
    // v must not be zero; the callers test a length before they get here.
    return scale(v, 1.0 / magnitude(v));
}

// Any vector not along f: Z unless f is close to it, then Y.
Point3 referenceFor(Point3 f)
{
    // Expects a unit f. Below the 0.9 limit the cross product with Z has a length of at least
    // about 0.44, so it can be normalised without losing precision.
    return std::abs(f.z) < 0.9 ? Point3{0.0, 0.0, 1.0} : Point3{0.0, 1.0, 0.0};
}

// centre + r (cos a u + sin a v) at the enclosure's circle resolution.
std::vector<Point3> circle(Point3 centre, Point3 u, Point3 v, double r)
{
    std::vector<Point3> points;
    points.reserve(kEnclosureCirclePoints);
    // The last point repeats the first at a full turn, so the polyline closes itself and has one
    // segment fewer than points.
    const int segments = kEnclosureCirclePoints - 1;
    for (int k = 0; k <= segments; ++k) {
        const double a = 2.0 * std::numbers::pi * k / segments;
        points.push_back(add(centre, add(scale(u, r * std::cos(a)), scale(v, r * std::sin(a)))));
    }
    return points;
}

}  // namespace

// Each inner vector is one polyline in world coordinates. viewDirection affects the sphere only.
std::vector<std::vector<Point3>> enclosureLines(const geometry::Solid& solid,
                                                Point3 viewDirection)
{
    using geometry::pointInFrame;
    using geometry::SolidKind;
    std::vector<std::vector<Point3>> lines;
    if (!geometry::isValidSolid(solid))
        return lines;
    const Point3 size = solid.dimensions;
    switch (solid.kind) {
    case SolidKind::Box: {
        Point3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = pointInFrame(solid, (i & 1) ? size.x : 0.0, (i & 2) ? size.y : 0.0,
                                      (i & 4) ? size.z : 0.0);
        // The bits of a corner index stand for x, y and z. An edge joins two corners that differ
        // in one bit and is added only from the end where that bit is clear: corner 1 links to 3
        // and 5. This gives 8 * 3 / 2 = 12 edges, none twice.
        for (int i = 0; i < 8; ++i)
            for (int bit : {1, 2, 4})
                if (!(i & bit))
                    lines.push_back({corners[i], corners[i | bit]});
        break;
    }
    case SolidKind::Sphere: {
        const Point3 x{1.0, 0.0, 0.0};
        const Point3 y{0.0, 1.0, 0.0};
        const Point3 z{0.0, 0.0, 1.0};
        const double r = solid.radius;
        lines.push_back(circle(solid.origin, x, y, r));
        lines.push_back(circle(solid.origin, y, z, r));
        lines.push_back(circle(solid.origin, z, x, r));
        // The fourth circle lies across the view direction and so draws the sphere's outline as
        // seen. d has to be a unit vector, since cross(d, uu) is used without normalising; a zero
        // d skips the circle.
        const Point3 d = viewDirection;
        const Point3 u = cross(d, referenceFor(d));
        if (magnitude(u) > 1e-12) {
            const Point3 uu = unit(u);
            lines.push_back(circle(solid.origin, uu, cross(d, uu), r));
        }
        break;
    }
    case SolidKind::Cylinder: {
        const double r = solid.radius;
        const double h = size.z;
        // Rings at the bottom and top, built in the solid's own frame so that they follow its
        // orientation, unlike the sphere's circles on the world axes.
        for (double height : {0.0, h}) {
            std::vector<Point3> ring;
            ring.reserve(kEnclosureCirclePoints);
            const int segments = kEnclosureCirclePoints - 1;
            for (int k = 0; k <= segments; ++k) {
                const double a = 2.0 * std::numbers::pi * k / segments;
                ring.push_back(pointInFrame(solid, r * std::cos(a), r * std::sin(a), height));
            }
            lines.push_back(std::move(ring));
        }
        // Four side lines, a quarter turn apart, join the two rings.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double a = quarter * std::numbers::pi / 2.0;
            const double c = r * std::cos(a);
            const double s = r * std::sin(a);
            lines.push_back({pointInFrame(solid, c, s, 0.0), pointInFrame(solid, c, s, h)});
        }
        break;
    }
    default: break;
    }
    return lines;
}

// The arrow's length is that between base and farPoint; distance supplies only its sign. With base
// at the origin, farPoint at z = 2 and distance -5, the tip lands at z = -2.
PreviewMesh pullArrowMesh(Point3 base, Point3 farPoint, double distance)
{
    Point3 d = subtract(farPoint, base);
    const double e = magnitude(d);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(e >= 1e-12))
        return {};
    if (distance < 0.0)
        d = scale(d, -1.0);
    const Point3 f = scale(d, 1.0 / e);
    const Point3 m = unit(cross(f, referenceFor(f)));
    // f, m and o form a right-handed frame; a mirrored one would turn the triangles inside out.
    const Point3 o = cross(f, m);

    vtkNew<vtkArrowSource> source;
    source->SetTipLength(0.28);
    source->SetTipRadius(0.09);
    source->SetTipResolution(16);
    source->SetShaftRadius(0.018);
    source->SetShaftResolution(12);
    source->Update();
    auto arrow = vtkSmartPointer<vtkPolyData>::New();
    // The copy lets the points be replaced without touching the source's output. The source arrow
    // runs along X from 0 to 1, so p[0] = 1 maps to the tip, and scaling by e on all axes keeps
    // the proportions.
    arrow->DeepCopy(source->GetOutput());
    // World points in double precision: a small arrow far from the origin keeps its shape.
    vtkPoints* unitPoints = arrow->GetPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(unitPoints->GetNumberOfPoints());
    for (vtkIdType i = 0; i < unitPoints->GetNumberOfPoints(); ++i) {
        double p[3];
        unitPoints->GetPoint(i, p);
        const Point3 w =
            add(base, scale(add(add(scale(f, p[0]), scale(m, p[1])), scale(o, p[2])), e));
        points->SetPoint(i, w.x, w.y, w.z);
    }
    arrow->SetPoints(points);
    return {arrow, add(base, d)};
}

// axisDirection must be a unit vector: it serves for the projection and the ring offsets without
// being normalised. Angles beyond one full turn are cut to 360 degrees, and the sign gives the
// turning direction.
PreviewMesh revolveArrowMesh(Point3 axisOrigin, Point3 axisDirection, Point3 profilePoint,
                             double degrees)
{
    const Point3 c = axisDirection;
    const double theta = std::clamp(degrees, -360.0, 360.0) * std::numbers::pi / 180.0;
    const Point3 relative = subtract(profilePoint, axisOrigin);
    // The foot is the profile point projected onto the axis, so g is the radius of the arc.
    const Point3 foot = add(axisOrigin, scale(c, dot(relative, c)));
    const double g = magnitude(subtract(profilePoint, foot));
    const geometry::AxisRotation full{axisOrigin, c, theta};
    const Point3 tip = add(axisOrigin, full.rotateVector(relative));

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    // The axis line reaches g to either side of the foot; the minimum keeps it from shrinking to a
    // point when the profile lies on the axis.
    const double half = std::max(1e-5, g);
    const Point3 a = subtract(foot, scale(c, half));
    const Point3 b = add(foot, scale(c, half));
    const vtkIdType axisIds[2] = {points->InsertNextPoint(a.x, a.y, a.z),
                                  points->InsertNextPoint(b.x, b.y, b.z)};
    lines->InsertNextCell(2, axisIds);

    if (g > 1e-12 && std::abs(theta) > 1e-10) {
        const double sign = theta < 0.0 ? -1.0 : 1.0;
        // The head takes 35 percent of the arc, capped by the radius, and the shaft stops short by
        // that much. For g = 1 and 90 degrees the arc is 1.571, the head 0.28 and the sweep 1.291
        // rad or about 74 degrees, which at 3 degrees a step makes 25 steps.
        const double headLength = std::min(std::abs(theta) * g * 0.35, 0.28 * g);
        const double sweep = theta - sign * headLength / g;
        const double shaftRadius = std::min(std::abs(theta) * g * 0.04, 0.018 * g);
        const double headRadius = std::min(0.32 * headLength, 0.09 * g);
        const int steps =
            std::max(1, int(std::ceil(std::abs(sweep) * 180.0 / std::numbers::pi / 3.0)));
        constexpr int kSides = 12;
        const vtkIdType firstRing = points->GetNumberOfPoints();
        // The extra ring at steps + 1 sits at the same angle as the one before but has the head
        // radius, which forms the flat back of the arrowhead.
        for (int i = 0; i <= steps + 1; ++i) {
            const geometry::AxisRotation turn{axisOrigin, c,
                                              std::min(i, steps) * sweep / steps};
            const Point3 centre = add(axisOrigin, turn.rotateVector(relative));
            // rho points away from the axis; with c it spans the plane across the arc, so each
            // ring stands square to the path.
            const Point3 rho = unit(subtract(centre, foot));
            const double radius = i <= steps ? shaftRadius : headRadius;
            for (int k = 0; k < kSides; ++k) {
                const double phi = 2.0 * std::numbers::pi * k / kSides;
                const Point3 v = add(
                    centre, scale(add(scale(c, std::sin(phi)), scale(rho, std::cos(phi))), radius));
                points->InsertNextPoint(v.x, v.y, v.z);
            }
        }
        auto at = [&](int ring, int k) {
            // The modulo joins side 12 back to side 0 and closes the tube.
            return firstRing + vtkIdType(ring) * kSides + (k % kSides);
        };
        for (int i = 1; i <= steps + 1; ++i)
            for (int k = 0; k < kSides; ++k) {
                const vtkIdType t1[3] = {at(i - 1, k), at(i - 1, k + 1), at(i, k + 1)};
                const vtkIdType t2[3] = {at(i - 1, k), at(i, k + 1), at(i, k)};
                triangles->InsertNextCell(3, t1);
                triangles->InsertNextCell(3, t2);
            }
        // The head is a straight cone from the last ring to the tip, which lies at the full angle
        // rather than at the end of the sweep.
        const vtkIdType apex = points->InsertNextPoint(tip.x, tip.y, tip.z);
        for (int k = 0; k < kSides; ++k) {
            const vtkIdType fan[3] = {at(steps + 1, k), at(steps + 1, k + 1), apex};
            triangles->InsertNextCell(3, fan);
        }
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetLines(lines);
    data->SetPolys(triangles);
    return {data, tip};
}

// Labels are placed in order and earlier ones never move, so the first anchors have priority.
// Margins and spacings scale with l.
std::array<std::array<double, 2>, 3> planeLabelPositions(const std::array<Point3, 3>& anchors,
                                                         double renderWidth,
                                                         double renderHeight, double l)
{
    std::array<std::array<double, 2>, 3> placed{};
    auto collides = [&](int count, double x, double y) {
        for (int j = 0; j < count; ++j)
            if (std::abs(x - placed[j][0]) < 32.0 * l && std::abs(y - placed[j][1]) < 23.0 * l)
                return true;
        return false;
    };
    for (int i = 0; i < 3; ++i) {
        const Point3 a = anchors[i];
        double x = a.x;
        double y = a.y;
        // A label stays at its anchor only if the point is finite, has a depth from 0 to 1 and
        // keeps its margin to the view's edges.
        const bool inside = geometry::isFinite(a) && a.z >= 0.0 && a.z <= 1.0 &&
                            x >= 20.0 * l && x <= renderWidth - 20.0 * l && y >= 16.0 * l &&
                            y <= renderHeight - 16.0 * l;
        if (!inside || collides(i, x, y)) {
            // Otherwise it joins a column near the right edge. At 800 by 600 with l = 1, three
            // such labels land at (772, 574), (772, 548) and (772, 522). The step of 26 exceeds
            // the collision height of 23, so neighbours in the column do not clash.
            x = renderWidth - 28.0 * l;
            y = renderHeight - 26.0 * l * (i + 1);
            while (collides(i, x, y))
                y -= 26.0 * l;
        }
        // Rounded to whole pixels; later collision tests use these rounded positions.
        placed[i] = {std::round(x), std::round(y)};
    }
    return placed;
}

}  // namespace vrix::geoview
