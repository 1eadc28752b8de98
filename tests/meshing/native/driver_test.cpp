// Whole attempts through the entry points: the surface stage, boundary recovery, interior
// refinement, the domain cells and the output, without quality optimisation.

#include "fixtures.h"

#include "meshing/native/attempt.h"
#include "meshing/native/predicates.h"
#include "meshing/native/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace vrix::meshing {
namespace {

// Builds small closed surfaces in code (a cube, a twisted prism, nested spheres) and judges the
// meshes made from them by volume, counters, log lines and messages rather than by exact cells.
// The volume helpers carry most of the weight: a mesh that fills its domain must sum to the volume
// its input surface encloses. A surface goes through generateSurface first where preparation is
// under test, or straight into generateMesh where it is not. An empty message means success
// throughout, so it is asserted before other results are read.
Options plainOptions(double cellSize)
{
    Options o;
    o.cellSize = cellSize;
    // The box volume test relies on this being off when it expects zero local flips, collapses and
    // smoothing moves.
    o.qualityOptimization = false;
    o.maxNonOrthogonality = 0.0;
    return o;
}

double meshVolume(const Result& r)
{
    double v = 0.0;
    // The sum is compared directly with enclosed volumes, so this form of orient3d has to give a
    // cell's volume itself, not six times it.
    for (const Cell& c : r.cells)
        v += orient3d(c, r.points);
    return v;
}

// Every edge of the surface used twice, once in each direction.
bool closedAndOriented(const Surface& s)
{
    // Keys are directed edges, so the two triangles sharing an edge count under different keys,
    // such as (0, 1) and (1, 0).
    std::map<std::pair<int, int>, int> edges;
    for (const Triangle& t : s.triangles) {
        for (int k = 0; k < 3; ++k)
            ++edges[{t.v[std::size_t(k)], t.v[std::size_t((k + 1) % 3)]}];
    }
    for (const auto& [e, n] : edges) {
        // A count above one means two triangles run along the edge the same way, so one is flipped
        // or too many meet there; a missing reverse means the surface is open at that edge.
        if (n != 1 || edges.count({e.second, e.first}) == 0)
            return false;
    }
    // Without this an empty surface would pass, as the loop finds nothing wrong with it.
    return !edges.empty();
}

// A triangle prism whose top is turned by 30 degrees and whose side quadrilaterals are split
// along their reflex diagonals: no tetrahedralisation of its six corners alone fits inside.
Surface twistedPrism()
{
    Surface s;
    s.patches.push_back({"wall", "wall"});
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 3; ++i)
        s.points.push_back({std::cos(2 * pi * i / 3), std::sin(2 * pi * i / 3), 0.0});
    for (int i = 0; i < 3; ++i)
        s.points.push_back(
            {std::cos(2 * pi * i / 3 + pi / 6), std::sin(2 * pi * i / 3 + pi / 6), 1.0});
    // The bottom runs 0, 2, 1 and the top 3, 4, 5, so that both wind outward; enclosedVolume needs
    // this.
    s.triangles.push_back({{0, 2, 1}, 0, -1});
    s.triangles.push_back({{3, 4, 5}, 0, -1});
    for (int i = 0; i < 3; ++i) {
        // Corner i sits below corner 3 + i, and the modulo closes the ring: i = 2 gives b0 = 2, b1
        // = 0, t0 = 5, t1 = 3. The diagonal from b0 to t1 spans 120 + 30 = 150 degrees of turn,
        // while the other one would span only 90, and this longer one cuts into the body.
        const int b0 = i, b1 = (i + 1) % 3, t0 = 3 + i, t1 = 3 + (i + 1) % 3;
        s.triangles.push_back({{b0, b1, t1}, 0, -1});
        s.triangles.push_back({{b0, t1, t0}, 0, -1});
    }
    return s;
}

// The unit sphere as an octahedron split `levels` times, points on the sphere, outward.
Surface sphereSurface(int levels, double radius)
{
    Surface s;
    s.patches.push_back({"wall", "wall"});
    s.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    s.triangles = {{{0, 2, 4}, 0, -1}, {{2, 1, 4}, 0, -1}, {{1, 3, 4}, 0, -1}, {{3, 0, 4}, 0, -1},
                   {{2, 0, 5}, 0, -1}, {{1, 2, 5}, 0, -1}, {{3, 1, 5}, 0, -1}, {{0, 3, 5}, 0, -1}};
    for (int level = 0; level < levels; ++level) {
        // Midpoints made in this level, by edge. Two triangles sharing an edge must get the same
        // new vertex, or the sphere would come apart along it.
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            // Neighbouring triangles pass the ends of their shared edge in opposite order, so the
            // key is sorted.
            const auto key = std::minmax(a, b);
            const auto it = middle.find(key);
            if (it != middle.end())
                return it->second;
            // Both references are read before the push_back below, which may reallocate the points
            // and leave them dangling.
            const Point& p = s.points[std::size_t(a)];
            const Point& q = s.points[std::size_t(b)];
            Point m{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
            const double n = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
            s.points.push_back({m.x / n, m.y / n, m.z / n});
            return middle[key] = int(s.points.size() - 1);
        };
        std::vector<Triangle> next;
        for (const Triangle& t : s.triangles) {
            const int a = t.v[0], b = t.v[1], c = t.v[2];
            const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            // Each triangle becomes three corner triangles and a middle one, all wound like their
            // parent. Two levels give 8 * 16 = 128 triangles on 66 points.
            next.push_back({{a, ab, ca}, 0, -1});
            next.push_back({{ab, b, bc}, 0, -1});
            next.push_back({{ca, bc, c}, 0, -1});
            next.push_back({{ab, bc, ca}, 0, -1});
        }
        s.triangles = next;
    }
    // Scaling comes last because the midpoints above are normalised to length one.
    for (Point& p : s.points)
        p = {p.x * radius, p.y * radius, p.z * radius};
    return s;
}

double enclosedVolume(const Surface& s)
{
    double v = 0.0;
    for (const Triangle& t : s.triangles) {
        const Point& a = s.points[std::size_t(t.v[0])];
        const Point& b = s.points[std::size_t(t.v[1])];
        const Point& c = s.points[std::size_t(t.v[2])];
        // Signed volume of the tetrahedron from the origin to the triangle. Over a closed, outward
        // surface the parts outside cancel, wherever the origin lies; the plain octahedron of
        // radius 1 gives 8 / 6.
        v += (a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) +
              a.z * (b.x * c.y - b.y * c.x)) /
             6.0;
    }
    return v;
}

TEST(NativeDriver, BoxSurfaceStageRebuildsItsSixPlanarFaces)
{
    const Surface box = test::cubeSurface(1);
    const SurfaceResult r = generateSurface(box, plainOptions(0.1), {}, {});
    ASSERT_EQ(r.message, "") << r.log;
    EXPECT_EQ(r.planarPatchesRebuilt, 6u);
    EXPECT_NE(r.log.find(" s: Surface preparation uses the original triangulated boundary; no "
                         "primitive fitting.\n"),
              std::string::npos);
    EXPECT_NE(r.log.find(" s: Prepared surface: "), std::string::npos);
    EXPECT_TRUE(closedAndOriented(r.surface));
    EXPECT_GT(r.surface.triangles.size(), 12u);
    EXPECT_NEAR(r.inputVolume, 1.0, 1e-12);
    EXPECT_NEAR(r.preparedVolume, 1.0, 1e-9);
    EXPECT_LE(r.sampledDeviation, r.deviationTolerance);
    EXPECT_GT(r.minimumAngle, 20.0);
    EXPECT_EQ(r.surface.patches.size(), 6u);
}

TEST(NativeDriver, BoxVolumeMeshWithoutQualityPasses)
{
    const Surface box = test::cubeSurface(1);
    const Options options = plainOptions(0.2);
    const SurfaceResult prepared = generateSurface(box, options, {}, {});
    ASSERT_EQ(prepared.message, "");
    std::vector<int> progress;
    const Result r =
        generateMesh(prepared.surface, options, {}, [&](int p) { progress.push_back(p); });
    ASSERT_EQ(r.message, "") << r.log;
    EXPECT_NEAR(meshVolume(r), 1.0, 1e-9);
    EXPECT_GT(r.cells.size(), 100u);
    EXPECT_GT(r.interiorPoints, 0u);
    EXPECT_GT(r.refinementPasses, 0);
    EXPECT_EQ(r.localFlips, 0u);
    EXPECT_EQ(r.collapsedVertices, 0u);
    EXPECT_EQ(r.smoothingMoves, 0u);
    EXPECT_NE(r.log.find(" s: Interior pass 0: "), std::string::npos);
    EXPECT_NE(r.log.find(" s: Interior refinement finished: " + std::to_string(r.interiorPoints) +
                         " inserted points. Optimizing and validating tetrahedra.\n"),
              std::string::npos);
    EXPECT_NE(r.log.find(" s: Boundary recovered; refining interior with protected boundary "
                         "faces.\n"),
              std::string::npos);
    // Asserted first, since front and back of an empty vector are undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 1);
    EXPECT_EQ(progress.back(), 90);
    // Repeated values are allowed here, steps backwards are not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Skipped preparation: no sizing, no counters, no preparation line.
    EXPECT_EQ(r.log.find("Surface preparation uses"), std::string::npos);
    EXPECT_EQ(r.surfaceFlips + r.surfaceCollapses + r.projectedSurfaceMoves +
                  r.planarPatchesRebuilt + r.featureVerticesCollapsed,
              0u);

    // The repeat must give identical cells, and it runs without a progress callback, so reporting
    // must not influence the mesh either. Only the times in the log may differ.
    const Result again = generateMesh(prepared.surface, options, {}, {});
    EXPECT_EQ(test::withoutTimes(again.log), test::withoutTimes(r.log));
    EXPECT_EQ(again.cells, r.cells);
}

TEST(NativeDriver, RecoveryNeedsStepsOnATwistedPrism)
{
    const Surface prism = twistedPrism();
    Options options = plainOptions(0.5);
    const Result r = generateMesh(prism, options, {}, {});
    ASSERT_EQ(r.message, "") << r.log;
    EXPECT_GT(r.recoveryPasses, 0);
    // Six corners cannot be enough for this shape, so recovery has to add points, yet the volume
    // below must still be that of the input.
    EXPECT_GT(r.recoveryPoints, 0u);
    EXPECT_NEAR(meshVolume(r), enclosedVolume(prism), 1e-9);

    options.recoveryPasses = 0;
    const Result refused = generateMesh(prism, options, {}, {});
    // rfind from position 0 returns 0 only when the message starts with this text; what follows
    // the bracket is left open.
    EXPECT_EQ(refused.message.rfind("Native boundary recovery did not converge (", 0), 0u)
        << refused.message;
    EXPECT_NE(refused.log.find("Missing constraint "), std::string::npos);
    EXPECT_TRUE(refused.cells.empty());
}

TEST(NativeDriver, HollowSphereKeepsOnlyTheShell)
{
    Surface shell = sphereSurface(2, 1.0);
    const Surface inner = sphereSurface(2, 0.5);
    // Taken before the inner points are appended; it moves the inner indices 0 to 65 up to 66 to
    // 131.
    const std::int32_t offset = std::int32_t(shell.points.size());
    shell.points.insert(shell.points.end(), inner.points.begin(), inner.points.end());
    for (Triangle t : inner.triangles) {
        for (std::int32_t& v : t.v)
            v += offset;
        // The inner triangles keep their outward winding, so their normals point into the shell.
        // The cavity must be found without them being reversed.
        shell.triangles.push_back(t);
    }
    const Result r = generateMesh(shell, plainOptions(0.25), {}, {});
    ASSERT_EQ(r.message, "") << r.log;
    // Compared with the faceted spheres, not the ideal ones, whose volumes differ by far more than
    // the tolerance.
    EXPECT_NEAR(meshVolume(r), enclosedVolume(sphereSurface(2, 1.0)) - enclosedVolume(inner),
                1e-9);
    for (const Cell& c : r.cells) {
        Point m{0, 0, 0};
        for (std::int32_t v : c)
            m = {m.x + r.points[std::size_t(v)].x / 4, m.y + r.points[std::size_t(v)].y / 4,
                 m.z + r.points[std::size_t(v)].z / 4};
        // The limit is below the inner radius of 0.5 because flat facets dip inside the sphere,
        // and cells resting on them may too.
        EXPECT_GT(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 0.4);
    }
}

// The written polyMesh of a result and its log without the time prefixes.
std::string meshAndLog(const Result& r)
{
    std::ostringstream out;
    for (const char* object : {"points", "faces", "owner", "neighbour", "boundary"})
        writePolyMeshFile(out, r, object);
    // The captured line break is put back by $1, so "0.42 s: Interior" becomes "Interior" on its
    // own line still.
    out << std::regex_replace(r.log, std::regex("(^|\n)[0-9.]+ s: "), "$1");
    return out.str();
}

// Meshing the SurfaceResult itself gives the mesh and the log of meshing its surface, with the
// surface stage's figures; a failed surface fails the mesh the same way.
TEST(NativeDriver, MeshOfASurfaceResultMatchesTheMeshOfItsSurface)
{
    // Unlike plainOptions, this leaves the quality settings at their defaults.
    Options options;
    options.cellSize = 0.3;
    const SurfaceResult prepared = generateSurface(sphereSurface(2, 1.0), options, {}, {});
    ASSERT_EQ(prepared.message, "") << prepared.log;
    // Makes sure preparation really changed something, or the comparison of its figures below
    // could pass on zeros alone.
    ASSERT_GT(prepared.surfaceFlips + prepared.projectedSurfaceMoves, 0u);
    const Result again = generateMesh(prepared.surface, options, {}, {});
    const Result handed = generateMesh(prepared, options, {}, {});
    ASSERT_EQ(handed.message, "") << handed.log;
    EXPECT_GT(handed.cells.size(), 100u);
    EXPECT_EQ(meshAndLog(handed), meshAndLog(again));
    EXPECT_EQ(handed.surfaceFlips, prepared.surfaceFlips);
    EXPECT_EQ(handed.projectedSurfaceMoves, prepared.projectedSurfaceMoves);
    EXPECT_EQ(handed.planarPatchesRebuilt, prepared.planarPatchesRebuilt);
    EXPECT_EQ(handed.sampledDeviation, prepared.sampledDeviation);
    EXPECT_EQ(handed.deviationTolerance, prepared.deviationTolerance);
    EXPECT_EQ(handed.inputVolume, prepared.inputVolume);
    EXPECT_EQ(handed.preparedVolume, prepared.preparedVolume);

    SurfaceResult failed;
    failed.message = "refused";
    const Result refused = generateMesh(failed, options, {}, {});
    // The expected message is not "refused" but whatever meshing the same default surface reports.
    EXPECT_EQ(refused.message, generateMesh(failed.surface, options, {}, {}).message);
    EXPECT_TRUE(refused.cells.empty());
}

}  // namespace
}  // namespace vrix::meshing
