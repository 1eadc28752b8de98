#include "solver/velocitycomponents.h"

#include "setup/model/meshreaders.h"
#include "solver/dicttext.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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
    bool singleCell = false;  // every point on one of the two planes
    int inPlane[2] = {0, 0};

    // 0: on the low plane, 1: on the high one, -1: between them.
    int plane(const Point& p) const
    {
        return std::abs(p[axis] - low) <= tolerance    ? 0
               : std::abs(p[axis] - high) <= tolerance ? 1
                                                       : -1;
    }

    // One boundary face: a face in a plane must be a face of a constraint patch, any other must
    // stand square to the axis.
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

// The slab across `axis`: the two planes the mesh's points lie between. `scale` is the size of
// the largest coordinate.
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
    layer->singleCell = true;
    for (const Point& p : points)
        layer->singleCell = layer->singleCell && layer->plane(p) >= 0;
    return true;
}

struct SlabAxes {
    unsigned resolved = kAllVelocityComponents;
    unsigned singleCell = 0;  // bits of the axes left out whose slab is one cell thick
};

SlabAxes slabAxes(const QString& polyMeshFolder)
{
    SlabAxes none;
    const QString folder = polyMeshFolder + QLatin1Char('/');
    const QMap<QString, QString> types = readPatchTypes(folder + QStringLiteral("boundary"));
    const QList<PatchFaceRange> ranges = readPatchFaceRanges(folder + QStringLiteral("boundary"));
    qsizetype constraintFaces = 0, faceCount = 0, boundaryFaces = 0;
    qsizetype firstBoundaryFace = std::numeric_limits<qsizetype>::max();
    for (const PatchFaceRange& r : ranges) {
        if (r.nFaces < 0 || r.startFace < 0)
            return none;
        faceCount = std::max(faceCount, qsizetype(r.startFace) + r.nFaces);
        boundaryFaces += r.nFaces;
        if (r.nFaces > 0)
            firstBoundaryFace = std::min(firstBoundaryFace, qsizetype(r.startFace));
        if (isConstraintType(types.value(r.name)))
            constraintFaces += r.nFaces;
    }
    // The two sides of a slab hold at least a quarter of its boundary's faces: a mesh with
    // fewer constraint faces is no slab, and its points are not read.
    if (constraintFaces == 0 || constraintFaces * 4 < boundaryFaces)
        return none;

    const std::vector<Point> points = readPolyMeshPointsExact(folder + QStringLiteral("points"));
    if (points.empty())
        return none;
    double scale = 0;
    for (const Point& p : points)
        for (double c : p)
            scale = std::max(scale, std::abs(c));
    std::vector<Layer> layers;
    for (size_t axis = 0; axis < 3; ++axis)
        if (Layer layer; findLayer(axis, scale, points, &layer))
            layers.push_back(layer);
    if (layers.empty())
        return none;

    std::vector<char> onConstraint(size_t(faceCount), 0);
    for (const PatchFaceRange& r : ranges)
        if (isConstraintType(types.value(r.name)))
            std::fill_n(onConstraint.begin() + r.startFace, r.nFaces, 1);
    // Faces beyond the patches' ranges, with fewer than three points or a point that is not
    // there: the file cannot be trusted. Only the boundary's faces decide; the faces inside a
    // slab of several layers may face any way.
    qsizetype faces = 0;
    bool sound = true;
    const bool opened = forEachPolyMeshFace(
        folder + QStringLiteral("faces"), [&](const std::vector<int32_t>& face) {
            if (!sound)
                return;
            sound = face.size() >= 3 && size_t(faces) < onConstraint.size();
            for (int32_t label : face)
                sound = sound && label >= 0 && size_t(label) < points.size();
            if (sound && faces >= firstBoundaryFace)
                for (Layer& layer : layers)
                    layer.take(face, onConstraint[size_t(faces)] != 0, points);
            ++faces;
        });
    if (!opened || !sound)
        return none;
    // Faces the patches do not account for: the face ranges cannot be trusted.
    if (faces != faceCount)
        return none;
    SlabAxes slab;
    for (const Layer& layer : layers)
        if (layer.fits && layer.inPlane[0] > 0 && layer.inPlane[1] > 0) {
            slab.resolved &= ~(1u << layer.axis);
            if (layer.singleCell)
                slab.singleCell |= 1u << layer.axis;
        }
    if (slab.resolved == 0)
        return none;
    return slab;
}

// The axes (as bits) along which the case drives flow through a slab of several layers: every
// axis under a fan that swirls; those a velocity the case gives has a component along; all but
// its own about a zone that turns. A slab one cell thick carries none whatever the case gives:
// no face lets it through.
unsigned axesTheCaseDrives(const QString& caseFolder)
{
    const QString velocity = readBlankedDictionary(caseFolder + QStringLiteral("/0/U"));
    if (velocity.contains(QLatin1String("vrixFanSwirl")))
        return kAllVelocityComponents;
    // Every "(x y z)" of a text, after `prefix`.
    const auto vectors = [](const QString& text, const QString& prefix) {
        const QRegularExpression vector(
            prefix + QStringLiteral("\\(\\s*([-+0-9.eE]+)\\s+([-+0-9.eE]+)\\s+([-+0-9.eE]+)\\s*\\)"));
        std::vector<Point> found;
        for (auto it = vector.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble()});
        }
        return found;
    };
    const auto size = [](const Point& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    unsigned driven = 0;
    for (const Point& v : vectors(velocity, QString()))
        for (size_t a = 0; a < 3; ++a)
            if (std::abs(v[a]) > 1e-9 * size(v))
                driven |= 1u << a;
    // A rotating zone turns the flow about its axis: only across that axis does none go.
    const QString zones = readBlankedDictionary(caseFolder + QStringLiteral("/constant/MRFProperties"));
    for (const Point& axis : vectors(zones, QStringLiteral("\\baxis\\s*")))
        for (size_t a = 0; a < 3; ++a)
            if (!(std::abs(axis[a]) >= (1 - 1e-9) * size(axis)))
                driven |= 1u << a;
    return driven;
}

}  // namespace

unsigned resolvedVelocityComponents(const QString& polyMeshFolder)
{
    return slabAxes(polyMeshFolder).resolved;
}

unsigned resolvedVelocityComponentsOfCase(const QString& caseFolder)
{
    const SlabAxes slab = slabAxes(caseFolder + QStringLiteral("/constant/polyMesh"));
    // The axes left out across slabs of several layers, unless the case drives flow along them.
    const unsigned layered = ~slab.resolved & ~slab.singleCell & kAllVelocityComponents;
    return layered == 0 ? slab.resolved : slab.resolved | (layered & axesTheCaseDrives(caseFolder));
}
