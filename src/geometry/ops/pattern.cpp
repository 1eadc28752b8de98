/*
 * Makes the copies of a linear or circular pattern and leaves out those that land on something
 * already there. patternGeometry checks the request, builds one transform per instance, applies it
 * to the whole selection and then tests the copies in order against the selection and the copies
 * kept so far. A search over boxes narrows the candidates, and a coincidence test for the kind of
 * entity decides. Boxes and search entries share one numbering, selection first, and the entities
 * must stay in place until the last comparison.
 */
#include "geometry/ops/pattern.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/instancesearch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vrix::geometry {

namespace {

double distanceBetween(Point3 a, Point3 b)
{
    return magnitude(subtract(a, b));
}

Bounds pointBox(Point3 p)
{
    return Bounds{p, p};
}

void grow(Bounds& box, Point3 p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

// The eight corners of a box solid (corner k takes the far side along x, y, z by its bits 0,
// 1, 2), the same values for its search box and for the corner test.
void boxCorners(const Solid& s, Point3 (&corners)[8])
{
    const Point3 along[3][2] = {{scale(s.axis_x, 0.0), scale(s.axis_x, s.dimensions.x)},
                                {scale(s.axis_y, 0.0), scale(s.axis_y, s.dimensions.y)},
                                {scale(s.axis_z, 0.0), scale(s.axis_z, s.dimensions.z)}};
    for (int k = 0; k < 8; ++k)
        corners[k] = add(add(add(s.origin, along[0][k & 1]), along[1][(k >> 1) & 1]),
                         along[2][(k >> 2) & 1]);
}

bool circlesCoincide(const Edge& a, const Edge& b)
{
    const Point3 na = cross(a.axis_x, a.axis_y);
    const Point3 nb = cross(b.axis_x, b.axis_y);
    // The absolute dot product accepts opposite normals, and the start direction is not compared,
    // so a circle matches wherever it starts and whichever way it runs. For unit axes the limit
    // allows a tilt of about 4.5e-5 radians.
    return distanceBetween(a.center, b.center) <= 1e-7 && std::abs(a.radius - b.radius) <= 1e-7 &&
           std::abs(dot(na, nb)) > 0.999999999;
}

// Nine samples of an edge, made when a comparison first needs them.
class LazySamples {
public:
    // Only the address is kept, so the edge must outlive this object and stay where it is.
    explicit LazySamples(const Edge& edge)
        : edge_(&edge)
    {
    }
    const std::array<Point3, 9>& get()
    {
        if (!samples_)
            samples_ = std::make_unique<std::array<Point3, 9>>(edgeNineSamples(*edge_));
        return *samples_;
    }

private:
    const Edge* edge_;
    std::unique_ptr<std::array<Point3, 9>> samples_;
};

bool edgesCoincide(const Edge& a, const Edge& b, LazySamples& sa, LazySamples& sb)
{
    // Two equal circles with different start points would fail a sample by sample test, so circles
    // are compared as shapes. For the rest, samples are made only when sameEdge has not already
    // settled it.
    if (a.kind == EdgeKind::Circle && b.kind == EdgeKind::Circle)
        return circlesCoincide(a, b);
    return sameEdge(a, b) || ninePointsCoincide(sa.get(), sb.get());
}

// The box that two coinciding instances share within the margin of the search.
Bounds filterBox(const NativeGeometry& entity)
{
    if (const auto* p = std::get_if<Point3>(&entity))
        return pointBox(*p);
    if (const auto* e = std::get_if<Edge>(&entity))
        return edgeSearchBox(*e);
    if (const auto* s = std::get_if<Surface>(&entity)) {
        // Equal surfaces are equal field by field: the origin, or a mesh's first vertex.
        if (!s->mesh)
            return pointBox(s->origin);
        // Without a first vertex there is no position to filter by, so a box over practically all
        // space leaves the decision to sameSurface.
        if (s->mesh->vertices.empty())
            return Bounds{{-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}};
        return pointBox(s->mesh->vertices.front());
    }
    const Solid& solid = std::get<Solid>(entity);
    if (solid.kind != SolidKind::Box)
        return pointBox(solid.origin);  // every other test compares the origins
    // Equal boxes can have different origins, as when a cube is turned a quarter about its own
    // centre, so the search box covers all eight corners.
    Point3 corners[8];
    boxCorners(solid, corners);
    Bounds box{corners[0], corners[0]};
    for (const Point3& c : corners)
        grow(box, c);
    return box;
}

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

}  // namespace

XyzAngles axisAngleToXYZ(const AxisRotation& rotation)
{
    // The rotated unit vectors are the columns of Rz * Ry * Rx. The first is (cos y cos z, cos y
    // sin z, -sin y), so h is |cos y| and y lies between -90 and 90 degrees. For a quarter turn
    // about z, rx is (0, 1, 0) and h is 1, which gives z = 90 degrees and x = y = 0.
    const Point3 rx = rotation.rotateVector({1, 0, 0});
    const Point3 ry = rotation.rotateVector({0, 1, 0});
    const Point3 rz = rotation.rotateVector({0, 0, 1});
    const double h = std::hypot(rx.x, rx.y);
    XyzAngles angles;
    angles.y = std::atan2(-rx.z, h);
    if (h > 1e-12) {
        angles.z = std::atan2(rx.y, rx.x);
        angles.x = std::atan2(ry.z, rz.z);
    } else {
        // With y at plus or minus 90 degrees, x and z turn about the same line and only their
        // combination is determined. x is fixed at 0, which leaves ry as (-sin z, cos z, 0), so z
        // is read from there.
        angles.z = std::atan2(-ry.x, ry.y);
        angles.x = 0.0;
    }
    return angles;
}

PatternInstance patternInstance(const SketchPatternOptions& options, int c)
{
    PatternInstance instance;
    instance.options = options;
    instance.rotation = {{0, 0, 0}, {0, 0, 1}, 0.0};
    if (!options.circular) {
        instance.offset = scale(options.step, double(c));
        return instance;
    }
    const double pi = std::acos(-1.0);
    // The full turn is shared by count instances, so the last copy stops one step short of the
    // selection: with count 4, instances 1 to 3 turn by 90, 180 and 270 degrees.
    instance.rotation = {options.center, options.axis, 2.0 * pi * c / options.count};
    instance.angles = axisAngleToXYZ(instance.rotation);
    const XyzAngles& r = instance.angles;
    // For centre (1, 0, 0) and a quarter turn about z the rotated centre is (0, 1, 0), so the
    // correction is (1, -1, 0), which brings the centre back to itself.
    instance.centreCorrection =
        subtract(options.center, rotatePointXYZ(options.center, r.x, r.y, r.z));
    return instance;
}

Point3 transformPatternPoint(const PatternInstance& instance, Point3 point)
{
    if (!instance.options.circular)
        return add(point, instance.offset);
    const Point3 centre = instance.options.center;
    return add(centre, instance.rotation.rotateVector(subtract(point, centre)));
}

Edge transformPatternEdge(const PatternInstance& instance, const Edge& edge)
{
    if (!instance.options.circular)
        return transformEdge(edge, instance.offset.x, instance.offset.y, instance.offset.z, false);
    const XyzAngles& r = instance.angles;
    const Point3& t = instance.centreCorrection;
    // The last argument selects rotation by the three angles or translation. The rotation is about
    // the origin and has to come first; the correction would otherwise be rotated too.
    return transformEdge(transformEdge(edge, r.x, r.y, r.z, true), t.x, t.y, t.z, false);
}

Surface transformPatternSurface(const PatternInstance& instance, const Surface& surface)
{
    if (!instance.options.circular)
        return transformSurface(surface, instance.offset.x, instance.offset.y, instance.offset.z,
                                false);
    const XyzAngles& r = instance.angles;
    const Point3& t = instance.centreCorrection;
    return transformSurface(transformSurface(surface, r.x, r.y, r.z, true), t.x, t.y, t.z, false);
}

Solid transformPatternSolid(const PatternInstance& instance, const Solid& solid)
{
    if (!instance.options.circular)
        return transformSolid(solid, instance.offset.x, instance.offset.y, instance.offset.z,
                              false);
    const XyzAngles& r = instance.angles;
    const Point3& t = instance.centreCorrection;
    return transformSolid(transformSolid(solid, r.x, r.y, r.z, true), t.x, t.y, t.z, false);
}

NativeGeometry transformPatternEntity(const PatternInstance& instance,
                                      const NativeGeometry& entity)
{
    return std::visit(
        [&instance](const auto& value) -> NativeGeometry {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Point3>)
                return transformPatternPoint(instance, value);
            else if constexpr (std::is_same_v<T, Edge>)
                return transformPatternEdge(instance, value);
            else if constexpr (std::is_same_v<T, Surface>)
                return transformPatternSurface(instance, value);
            else
                return transformPatternSolid(instance, value);
        },
        entity);
}

bool isValidEntity(const NativeGeometry& entity)
{
    if (const auto* p = std::get_if<Point3>(&entity))
        return isFinite(*p);
    if (const auto* e = std::get_if<Edge>(&entity))
        return isValid(*e);
    if (const auto* s = std::get_if<Surface>(&entity))
        return isValidSurface(*s);
    return isValidSolid(std::get<Solid>(entity));
}

std::array<Point3, 9> edgeNineSamples(const Edge& edge)
{
    std::array<Point3, 9> samples;
    for (int i = 0; i < 9; ++i)
        samples[i] = edge.valueAt(i / 8.0);
    return samples;
}

bool ninePointsCoincide(const std::array<Point3, 9>& a, const std::array<Point3, 9>& b)
{
    // One order must hold for all nine samples, and the loop ends as soon as both have failed. The
    // mirrored index 8 - i lets an edge match the same edge run the other way.
    bool forward = true;
    bool backward = true;
    for (int i = 0; i < 9 && (forward || backward); ++i) {
        forward = forward && distanceBetween(a[i], b[i]) <= 1e-7;
        backward = backward && distanceBetween(a[i], b[8 - i]) <= 1e-7;
    }
    return forward || backward;
}

bool patternEdgesCoincide(const Edge& copy, const Edge& other)
{
    LazySamples a(copy);
    LazySamples b(other);
    return edgesCoincide(copy, other, a, b);
}

bool patternSolidsCoincide(const Solid& copy, const Solid& other)
{
    if (copy.kind == SolidKind::Sphere && other.kind == SolidKind::Sphere)
        return distanceBetween(copy.origin, other.origin) <= 1e-7 &&
               std::abs(copy.radius - other.radius) <= 1e-7;
    // axis_x is not compared, so a solid turned about its own axis still matches.
    if ((copy.kind == SolidKind::Cylinder || copy.kind == SolidKind::Cone) &&
        other.kind == copy.kind)
        return std::abs(copy.radius - other.radius) <= 1e-7 &&
               std::abs(copy.top_radius - other.top_radius) <= 1e-7 &&
               std::abs(copy.dimensions.z - other.dimensions.z) <= 1e-7 &&
               distanceBetween(copy.origin, other.origin) <= 1e-7 &&
               distanceBetween(copy.axis_z, other.axis_z) <= 1e-7;
    if (copy.kind == SolidKind::Box && other.kind == SolidKind::Box) {
        Point3 mine[8], theirs[8];
        boxCorners(copy, mine);
        boxCorners(other, theirs);
        // Each corner may match any corner of the other box, so the same box described from
        // another corner with its axes exchanged is still found.
        for (const Point3& corner : mine) {
            bool found = false;
            for (int l = 0; l < 8 && !found; ++l)
                found = distanceBetween(corner, theirs[l]) <= 1e-7;
            if (!found)
                return false;
        }
        return true;
    }
    return sameSolid(copy, other);
}

PatternResult patternGeometry(const std::vector<NativeGeometry>& selection,
                              const SketchPatternOptions& options)
{
    PatternResult result;
    try {
        const std::size_t m = selection.size();
        const int n = options.count;
        if (m == 0)
            refuse("Select geometry for the pattern.");
        // The range test on n comes first and keeps n - 1 from being zero. The division rounds
        // down: with 512 instances, 2000 / 511 allows 3 entities, as 4 would give 2044 copies.
        if (n < 2 || n > 512 || m > std::size_t(2000 / (n - 1)))
            refuse("Use 2 to 512 instances, with at most 2000 copied entities.");
        const char* badRequest = "Enter a nonzero step or a valid circular-pattern axis.";
        if (!isFinite(options.step) || !isFinite(options.center) || !isFinite(options.axis))
            refuse(badRequest);
        if (options.circular) {
            const double length = magnitude(options.axis);
            if (!std::isfinite(length) || length < 1e-12)
                refuse(badRequest);
        } else if (!(magnitude(options.step) > 1e-6)) {
            refuse(badRequest);
        }
        for (const NativeGeometry& entity : selection)
            if (!isValidEntity(entity))
                refuse("The selection contains invalid geometry.");

        // Every possible instance, the selection first, then the copies in creation order.
        std::vector<PatternCopy> copies;
        copies.reserve(m * std::size_t(n - 1));
        for (int c = 1; c < n; ++c) {
            const PatternInstance instance = patternInstance(options, c);
            for (std::size_t i = 0; i < m; ++i)
                copies.push_back({i, transformPatternEntity(instance, selection[i])});
        }
        // With m = 3, k = 7 is copies[4]: the second selected entity in instance 2.
        const auto at = [&](std::size_t k) -> const NativeGeometry& {
            return k < m ? selection[k] : copies[k - m].entity;
        };
        const std::size_t total = m + copies.size();
        std::vector<Bounds> boxes(total);
        std::vector<LazySamples> samples;  // of the edges, at their places in sampleOf
        std::vector<std::uint32_t> sampleOf(total, 0);
        for (std::size_t k = 0; k < total; ++k) {
            const NativeGeometry& entity = at(k);
            boxes[k] = filterBox(entity);
            if (const auto* edge = std::get_if<Edge>(&entity)) {
                sampleOf[k] = std::uint32_t(samples.size());
                samples.emplace_back(*edge);
            }
        }
        InstanceSearch search(boxes);
        // Only the selection is entered at first, so each copy is compared with what stands before
        // it. Take points at x = 0 and 1 with step 1 along x and count 2: the copy of the first
        // lands on 1 and is skipped, while the copy of the second at 2 is kept.
        for (std::size_t k = 0; k < m; ++k)
            search.add(k);

        // Ascending, so made[w] - m is at least w, and closing up moves entries only towards the
        // front, never over one still to be moved.
        std::vector<std::size_t> made;
        for (std::size_t k = m; k < total; ++k) {
            const NativeGeometry& copy = at(k);
            // This comes before the search, so one invalid copy fails the whole pattern, even if
            // it would have been skipped.
            if (!isValidEntity(copy))
                refuse("A pattern copy would be invalid.");
            const auto match = search.firstMatch(k, [&](std::size_t j) {
                const NativeGeometry& other = at(j);
                if (copy.index() != other.index())
                    return false;
                if (const auto* p = std::get_if<Point3>(&copy))
                    return distanceBetween(*p, std::get<Point3>(other)) <= 1e-7;
                if (const auto* e = std::get_if<Edge>(&copy))
                    return edgesCoincide(*e, std::get<Edge>(other), samples[sampleOf[k]],
                                         samples[sampleOf[j]]);
                if (const auto* f = std::get_if<Surface>(&copy))
                    return sameSurface(*f, std::get<Surface>(other));
                return patternSolidsCoincide(std::get<Solid>(copy), std::get<Solid>(other));
            });
            if (match >= 0) {
                ++result.skipped;
                continue;
            }
            // Entered only after its own test, so a copy cannot match itself.
            search.add(k);
            made.push_back(k);
        }
        // The copies made close up only now: each may have been compared until the last one.
        for (std::size_t w = 0; w < made.size(); ++w)
            if (made[w] - m != w)
                copies[w] = std::move(copies[made[w] - m]);
        copies.resize(made.size());
        result.copies = std::move(copies);
        // Happens, for example, when a single point on the axis is turned about it.
        if (result.copies.empty())
            refuse("The pattern copies coincide with existing instances. Change the step or "
                   "centre.");
    } catch (...) {
        // A refusal can come after some copies were counted as skipped, so the count is reset too.
        result.copies.clear();
        result.skipped = 0;
        result.message = failureMessage(std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
