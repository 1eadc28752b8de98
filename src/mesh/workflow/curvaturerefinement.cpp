/*
 * Rates how strongly a triangulated surface bends against a background cell size and writes the
 * triangles of each refinement level to an STL file of their own. triangleLevels does the rating
 * in three passes over the edges: collect them, mark the points on feature edges, then turn the
 * remaining smooth bends into levels. One public function returns those levels as they are; the
 * other groups the triangles by level and writes them. Errors and cancellation travel as
 * exceptions, which the writing function turns into false and a message.
 */
#include "mesh/workflow/curvaturerefinement.h"

#include "mesh/workflow/surfacetopology.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using vrix::mesh::Vec3;

namespace {

const char* const cancelledMessage = "Mesh generation cancelled.";

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// An empty test means the work cannot be cancelled. Throwing lets a cancel leave nested loops and
// callbacks at once.
void checkCancel(const CancelTest& cancel)
{
    if (cancel && cancel())
        fail(cancelledMessage);
}

// Level 0..6 of every triangle.
std::vector<int> triangleLevels(const vrix::mesh::WeldedStl& s, double cellSize, double angleDeg,
                                const CancelTest& cancel)
{
    const vrix::mesh::SurfaceTopology topology(s.triangles, s.points.size());
    // An edge with its first and last triangle, which are the same one when count is 1.
    // smallestDot is the cosine of the largest angle between the first triangle's normal and the
    // others, and stays 1 when there are no others.
    struct Edge {
        std::uint64_t a, b;
        std::uint64_t first, second;
        std::uint32_t count;
        double smallestDot;
    };
    std::vector<Edge> edges;
    // A closed triangle surface has three edges for every two triangles.
    edges.reserve(s.triangles.size() * 3 / 2 + 16);
    std::uint64_t lastTriangle = ~std::uint64_t(0);
    topology.forEachEdge(
        [&](std::uint64_t a, std::uint64_t b, const std::uint64_t* users, std::uint32_t count) {
            // Polls for cancellation when the first triangle changes rather than on every edge.
            // The start value is no valid index, so the first edge polls too.
            if (users[0] != lastTriangle) {
                checkCancel(cancel);
                lastTriangle = users[0];
            }
            double smallest = 1.0;
            for (std::uint32_t i = 1; i < count; ++i)
                smallest = std::min(smallest, vrix::mesh::dotProduct(s.triangleNormals[users[i]],
                                                                     s.triangleNormals[users[0]]));
            edges.push_back({a, b, users[0], users[count - 1], count, smallest});
        });

    // The feature angle is capped at 30 degrees: 45 gives cos 30, about 0.866, while 15 gives cos
    // 15, about 0.966. An edge whose dot product is below this is sharp.
    const double cosLimit = std::cos(std::min(angleDeg, 30.0) * std::numbers::pi / 180.0);
    const double angleRad = angleDeg * std::numbers::pi / 180.0;
    std::vector<bool> feature(s.points.size(), false);
    // Open edges, edges shared by more than two triangles and sharp edges mark both end points.
    // This pass must be complete before the next one, which asks about both ends of an edge.
    for (const Edge& e : edges)
        if (e.count == 1 || e.count > 2 || e.smallestDot < cosLimit)
            feature[e.a] = feature[e.b] = true;

    std::vector<int> levels(s.triangles.size(), 0);
    for (const Edge& e : edges) {
        checkCancel(cancel);
        // Rates only smooth, not quite flat edges between two triangles whose ends both lie on
        // feature edges, such as the long edges of a cylinder running from rim to rim. The negated
        // comparisons also skip a dot product that is not a number.
        if (e.count != 2 || !(e.smallestDot >= cosLimit) || !(e.smallestDot < 0.9999999999) ||
            !feature[e.a] || !feature[e.b])
            continue;
        const Vec3& a = s.points[e.a];
        Vec3 dir = vrix::mesh::sub(s.points[e.b], a);
        const double length = std::sqrt(vrix::mesh::dotProduct(dir, dir));
        if (!(length > 0.0))
            continue;
        for (double& c : dir)
            c /= length;
        // The sum of the two triangles' heights over the edge. As dir has unit length, the cross
        // product's length is the distance of the opposite corner from the edge line.
        double h = 0.0;
        for (std::uint64_t t : {e.first, e.second})
            for (std::uint64_t v : s.triangles[t])
                if (v != e.a && v != e.b) {
                    const Vec3 c = vrix::mesh::crossProduct(dir, vrix::mesh::sub(s.points[v], a));
                    h += std::sqrt(vrix::mesh::dotProduct(c, c));
                }
        if (!(h > 0.0))
            continue;
        // The sine of half the bend angle, since (1 - cos x) / 2 is sin² (x / 2).
        const double sine = std::sqrt(std::max(0.0, (1.0 - e.smallestDot) * 0.5));
        // Twice the sine is close to the bend angle, and h / 2 is the distance between the
        // triangles' mid-heights, so this is the turn across one cell divided by the target angle.
        // A 10 degree bend with h 0.02, cell size 0.1 and a target of 10 degrees gives 0.0872 * 4
        // / 0.02 * 0.1 / 0.1745, about 10.
        const double n = sine * 4.0 / h * cellSize / angleRad;
        if (!(n > 1.0))
            continue;
        // Each level halves the cell, so the level is the number of halvings that brings the turn
        // down to the target, capped at 6. A ratio of 10 has log2 of about 3.3 and gives level 4.
        const int level = std::clamp(int(std::ceil(std::log2(n))), 0, 6);
        // Both triangles take the level, and a triangle with several rated edges keeps the finest.
        for (std::uint64_t t : {e.first, e.second})
            levels[t] = std::max(levels[t], level);
    }
    return levels;
}

}  // namespace

// Does not check its numbers, so the caller must pass a finite, positive cell size and angle; the
// angle is a divisor.
std::vector<int> curvatureTriangleLevels(const vrix::mesh::WeldedStl& surface, double cellSize,
                                         double curvatureAngleDeg)
{
    return triangleLevels(surface, cellSize, curvatureAngleDeg, CancelTest());
}

bool writeCurvatureRefinementSurfaces(const QString& stlPath, const QString& outputFolder,
                                      double cellSize, double curvatureAngleDeg,
                                      QMap<int, QString>& levelFiles, QString& errorText,
                                      const CancelTest& cancelTest)
{
    levelFiles.clear();
    errorText.clear();
    try {
        checkCancel(cancelTest);
        if (!std::isfinite(cellSize) || !(cellSize > 0.0) || !std::isfinite(curvatureAngleDeg) ||
            !(curvatureAngleDeg > 0.0))
            fail("Invalid curvature refinement target.");
        static const vrix::mesh::StlReadMessages messages{"Cannot read curvature surface.",
                                                          "Incomplete binary curvature surface.",
                                                          "Invalid ASCII curvature surface vertex.",
                                                          "Incomplete ASCII curvature surface.",
                                                          "Incomplete ASCII curvature surface.",
                                                          "Empty curvature surface.",
                                                          "Non-finite curvature surface vertex.",
                                                          "Degenerate curvature surface triangle.",
                                                          cancelledMessage};
        const vrix::mesh::WeldedStl surface =
            vrix::mesh::readWeldedStl(stlPath, messages, cancelTest);
        const std::vector<int> levels =
            triangleLevels(surface, cellSize, curvatureAngleDeg, cancelTest);

        QMap<int, std::vector<std::uint64_t>> groups;
        for (std::uint64_t t = 0; t < levels.size(); ++t)
            if (levels[t] > 0)
                groups[levels[t]].push_back(t);
        // A surface with no bend to refine is a success with no files, and the folder is not
        // created.
        if (groups.isEmpty())
            return true;
        if (!QDir().mkpath(outputFolder))
            fail("Cannot create curvature refinement directory.");
        // Only the last suffix is dropped: "wing.v2.stl" at level 3 becomes "wing.v2_level_3.stl".
        const QString base = QFileInfo(stlPath).completeBaseName();
        QMap<int, QString> written;
        vrix::mesh::FacetWriter facets(surface);
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            const QString path = outputFolder + QLatin1Char('/') + base +
                                 QStringLiteral("_level_%1.stl").arg(it.key());
            vrix::mesh::writeTextFileAtomically(
                path,
                [&](std::string& out, const std::function<void()>& flush) {
                    out += "solid curvature_refinement\n";
                    for (std::uint64_t t : it.value()) {
                        checkCancel(cancelTest);
                        facets.append(out, t);
                        flush();
                    }
                    out += "endsolid curvature_refinement\n";
                    // Tested once more after the last triangle, so a late cancel still leaves
                    // through the exception.
                    checkCancel(cancelTest);
                },
                "Cannot stage curvature refinement surface.",
                "Cannot publish curvature refinement surface.");
            written.insert(it.key(), path);
        }
        // Handed over only when every level is written, so the caller never gets a partial map.
        levelFiles = written;
        return true;
    } catch (const std::exception& e) {
        // A cancel also ends here, and only the message tells it from a failure.
        levelFiles.clear();
        errorText = QString::fromUtf8(e.what());
        return false;
    }
}
