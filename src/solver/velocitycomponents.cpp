#include "solver/velocitycomponents.h"

#include "setup/model/meshreaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// In full precision: whether a face stands square to a thin layer is judged on differences of
// coordinates far larger than the layer.
using Point = std::array<double, 3>;

bool isConstraintType(const QString& type)
{
    return type == QLatin1String("empty") || type == QLatin1String("symmetry") ||
           type == QLatin1String("symmetryPlane");
}

// A candidate layer across one axis: the two planes every point lies on, and what its faces
// have shown so far.
struct Layer {
    size_t axis = 0;
    double low = 0, high = 0, tolerance = 0;
    bool fits = true;
    int inPlane[2] = {0, 0};

    // 0: on the low plane, 1: on the high one, -1: between them.
    int plane(const Point& p) const
    {
        return std::abs(p[axis] - low) <= tolerance    ? 0
               : std::abs(p[axis] - high) <= tolerance ? 1
                                                       : -1;
    }

    // One face: a face in a plane must be a face of a constraint patch, any other must stand
    // square to the axis.
    void take(const std::vector<int32_t>& face, bool onConstraint, const std::vector<Point>& points)
    {
        if (!fits)
            return;
        const int first = plane(points[size_t(face.front())]);
        bool flat = true;
        for (int32_t label : face)
            flat = flat && plane(points[size_t(label)]) == first;
        if (flat) {
            fits = onConstraint;
            ++inPlane[first];
            return;
        }
        // The face's area vector, taken about its first point.
        const Point& o = points[size_t(face.front())];
        double n[3] = {0, 0, 0};
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            const Point& p = points[size_t(face[k])];
            const Point& q = points[size_t(face[k + 1])];
            const double u[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            const double v[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
            n[0] += u[1] * v[2] - u[2] * v[1];
            n[1] += u[2] * v[0] - u[0] * v[2];
            n[2] += u[0] * v[1] - u[1] * v[0];
        }
        fits = std::abs(n[axis]) <= 1e-6 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
};

// The layer across `axis` when every point lies on one of two planes across it. `scale` is the
// size of the largest coordinate.
bool findLayer(size_t axis, double scale, const std::vector<Point>& points, Layer* layer)
{
    layer->axis = axis;
    layer->low = layer->high = points.front()[axis];
    for (const Point& p : points) {
        layer->low = std::min(layer->low, p[axis]);
        layer->high = std::max(layer->high, p[axis]);
    }
    const double thickness = layer->high - layer->low;
    if (!(thickness > 1e-9 * scale))
        return false;
    layer->tolerance = 1e-6 * thickness;
    for (const Point& p : points)
        if (layer->plane(p) < 0)
            return false;
    return true;
}

}  // namespace

unsigned resolvedVelocityComponents(const QString& polyMeshFolder)
{
    const QString folder = polyMeshFolder + QLatin1Char('/');
    const QMap<QString, QString> types = readPatchTypes(folder + QStringLiteral("boundary"));
    const QList<PatchFaceRange> ranges = readPatchFaceRanges(folder + QStringLiteral("boundary"));
    qsizetype constraintFaces = 0, faceCount = 0;
    for (const PatchFaceRange& r : ranges) {
        if (r.nFaces < 0 || r.startFace < 0)
            return kAllVelocityComponents;
        faceCount = std::max(faceCount, qsizetype(r.startFace) + r.nFaces);
        if (isConstraintType(types.value(r.name)))
            constraintFaces += r.nFaces;
    }
    // The two sides of a layer of prisms of up to twelve sides hold at least a quarter of its
    // faces: a mesh with fewer constraint faces is no layer, and its points are not read.
    if (constraintFaces == 0 || constraintFaces * 4 < faceCount)
        return kAllVelocityComponents;

    const std::vector<Point> points = readPolyMeshPointsExact(folder + QStringLiteral("points"));
    if (points.empty())
        return kAllVelocityComponents;
    double scale = 0;
    for (const Point& p : points)
        for (double c : p)
            scale = std::max(scale, std::abs(c));
    std::vector<Layer> layers;
    for (size_t axis = 0; axis < 3; ++axis)
        if (Layer layer; findLayer(axis, scale, points, &layer))
            layers.push_back(layer);
    if (layers.empty())
        return kAllVelocityComponents;

    std::vector<char> onConstraint(size_t(faceCount), 0);
    for (const PatchFaceRange& r : ranges)
        if (isConstraintType(types.value(r.name)))
            std::fill_n(onConstraint.begin() + r.startFace, r.nFaces, 1);
    // Faces beyond the patches' ranges, with fewer than three points or a point that is not
    // there: the file cannot be trusted.
    qsizetype faces = 0;
    bool sound = true;
    const bool opened = forEachPolyMeshFace(
        folder + QStringLiteral("faces"), [&](const std::vector<int32_t>& face) {
            if (!sound)
                return;
            sound = face.size() >= 3 && size_t(faces) < onConstraint.size();
            for (int32_t label : face)
                sound = sound && label >= 0 && size_t(label) < points.size();
            if (sound)
                for (Layer& layer : layers)
                    layer.take(face, onConstraint[size_t(faces)] != 0, points);
            ++faces;
        });
    if (!opened || !sound)
        return kAllVelocityComponents;
    // Faces the patches do not account for: the face ranges cannot be trusted.
    if (faces != faceCount)
        return kAllVelocityComponents;
    unsigned resolved = kAllVelocityComponents;
    for (const Layer& layer : layers)
        if (layer.fits && layer.inPlane[0] > 0 && layer.inPlane[1] > 0)
            resolved &= ~(1u << layer.axis);
    return resolved != 0 ? resolved : kAllVelocityComponents;
}
