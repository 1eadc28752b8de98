/*
 * Reads one named patch's face geometry and vector values straight from a polyMesh folder and a
 * written field file. The geometry functions share a single walk over the mesh's faces, which
 * passes the corners of the patch's faces to a callback that builds area vectors or centres; the
 * total area comes from those vectors. Field values come from a text search instead. Both routes
 * keep face order, so entry i of one result belongs with entry i of another for the same patch.
 */
#include "e2emesh.h"

#include "setup/model/meshreaders.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace vrix::e2e {

namespace {

// Hands the points of each face of the patch to `visit`, in face order; false when the mesh has
// no such patch.
bool forEachPatchFace(
    const QString& meshDir, const QString& patch,
    const std::function<void(const std::vector<std::array<double, 3>>&)>& visit)
{
    int32_t start = -1, count = 0;
    for (const PatchFaceRange& range : readPatchFaceRanges(meshDir + "/boundary"))
        if (range.name == patch) {
            start = range.startFace;
            count = range.nFaces;
        }
    // A patch that is not found and one with no faces both end here, before the larger points and
    // faces files are read.
    if (count <= 0)
        return false;
    const auto points = readPolyMeshPointsExact(meshDir + "/points");
    int32_t face = 0;
    std::vector<std::array<double, 3>> corners;
    forEachPolyMeshFace(meshDir + "/faces", [&](const std::vector<int32_t>& labels) {
        // `face` counts through the whole mesh, because the boundary file gives a patch as a range
        // of mesh faces: start 100 and count 3 pick faces 100, 101 and 102.
        if (face >= start && face < start + count) {
            // The buffer is reused for the next face, so a visitor must copy whatever it wants to
            // keep.
            corners.clear();
            for (int32_t label : labels)
                corners.push_back(points[size_t(label)]);
            visit(corners);
        }
        ++face;
    });
    return true;
}

}  // namespace

std::vector<std::array<double, 3>> patchAreaVectors(const QString& meshDir, const QString& patch)
{
    std::vector<std::array<double, 3>> areas;
    forEachPatchFace(meshDir, patch, [&](const std::vector<std::array<double, 3>>& corners) {
        std::array<double, 3> sum{0, 0, 0};
        const auto& a = corners[0];
        // A quad gives two triangles, (0,1,2) and (0,2,3). Their half cross products add as
        // vectors: a unit square in the xy plane, listed anticlockwise, gives 0.5 + 0.5 along +z.
        for (size_t i = 1; i + 1 < corners.size(); ++i) {
            const auto& b = corners[i];
            const auto& c = corners[i + 1];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            sum[0] += 0.5 * (u[1] * v[2] - u[2] * v[1]);
            sum[1] += 0.5 * (u[2] * v[0] - u[0] * v[2]);
            sum[2] += 0.5 * (u[0] * v[1] - u[1] * v[0]);
        }
        areas.push_back(sum);
    });
    return areas;
}

std::vector<std::array<double, 3>> patchFaceCentres(const QString& meshDir, const QString& patch)
{
    std::vector<std::array<double, 3>> centres;
    forEachPatchFace(meshDir, patch, [&](const std::vector<std::array<double, 3>>& corners) {
        std::array<double, 3> sum{0, 0, 0};
        for (const auto& c : corners)
            for (int i = 0; i < 3; ++i)
                sum[size_t(i)] += c[size_t(i)] / double(corners.size());
        centres.push_back(sum);
    });
    return centres;
}

std::vector<std::array<double, 3>> patchVectorValues(const QString& fieldFile,
                                                     const QString& patch, size_t faces)
{
    QFile file(fieldFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QString boundary = text.mid(text.indexOf(QStringLiteral("boundaryField")));
    // The word boundary and the brace keep "inlet" from matching "hot_inlet" or "inlet2".
    const QRegularExpression block(QStringLiteral("\\b%1\\s*\\{").arg(QRegularExpression::escape(patch)));
    const QRegularExpressionMatch at = block.match(boundary);
    if (!at.hasMatch())
        return {};
    // The entry is taken to end at the first closing brace, so no nested dictionary may come
    // before its value.
    const QString body = boundary.mid(at.capturedEnd(), boundary.indexOf('}', at.capturedEnd()) -
                                                            at.capturedEnd());
    static const QRegularExpression vector(
        QStringLiteral("\\(\\s*([^()\\s]+)\\s+([^()\\s]+)\\s+([^()\\s]+)\\s*\\)"));
    std::vector<std::array<double, 3>> values;
    const qsizetype value = body.indexOf(QRegularExpression(QStringLiteral("\\bvalue\\b")));
    if (value < 0)
        return values;
    const QString rest = body.mid(value);
    const bool uniform = rest.contains(QRegularExpression(QStringLiteral("^value\\s+uniform")));
    // The pattern allows no bracket inside a match, so the one that opens a nonuniform list is
    // passed over and each inner triple is taken.
    for (auto it = vector.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        values.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble()});
        if (uniform)
            break;
    }
    // Only a uniform value is stretched to `faces`; a list keeps the length it was read with,
    // which is for the caller to check.
    if (uniform && values.size() == 1)
        values.resize(faces, values.front());
    return values;
}

double patchArea(const QString& meshDir, const QString& patch)
{
    double area = 0;
    // Magnitudes are added, not vectors, so faces pointing opposite ways do not cancel.
    for (const auto& s : patchAreaVectors(meshDir, patch))
        area += std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    return area;
}

}  // namespace vrix::e2e
