#include "e2emesh.h"

#include "setup/model/meshreaders.h"

#include <cmath>

namespace vrix::e2e {

std::vector<std::array<double, 3>> patchAreaVectors(const QString& meshDir, const QString& patch)
{
    int32_t start = -1, count = 0;
    for (const PatchFaceRange& range : readPatchFaceRanges(meshDir + "/boundary"))
        if (range.name == patch) {
            start = range.startFace;
            count = range.nFaces;
        }
    std::vector<std::array<double, 3>> areas;
    if (count <= 0)
        return areas;
    const auto points = readPolyMeshPointsExact(meshDir + "/points");
    int32_t face = 0;
    forEachPolyMeshFace(meshDir + "/faces", [&](const std::vector<int32_t>& labels) {
        if (face >= start && face < start + count) {
            std::array<double, 3> sum{0, 0, 0};
            const auto& a = points[size_t(labels[0])];
            for (size_t i = 1; i + 1 < labels.size(); ++i) {
                const auto& b = points[size_t(labels[i])];
                const auto& c = points[size_t(labels[i + 1])];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                sum[0] += 0.5 * (u[1] * v[2] - u[2] * v[1]);
                sum[1] += 0.5 * (u[2] * v[0] - u[0] * v[2]);
                sum[2] += 0.5 * (u[0] * v[1] - u[1] * v[0]);
            }
            areas.push_back(sum);
        }
        ++face;
    });
    return areas;
}

double patchArea(const QString& meshDir, const QString& patch)
{
    double area = 0;
    for (const auto& s : patchAreaVectors(meshDir, patch))
        area += std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    return area;
}

}  // namespace vrix::e2e
