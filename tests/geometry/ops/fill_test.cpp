// Fill: wall preparation, opening loops and capping, on small walls and on real sample surfaces.
#include "geometry/ops/fill.h"
#include "geometry/ops/revolve.h"

#include "opstestutil.h"
#include "stlfixture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A tube about the z axis: radii r0 < r1, from z = 0 to h, as an exact solid of revolution.
Solid tube(double r0, double r1, double h)
{
    Surface profile;
    EXPECT_TRUE(planarSurfaceFromEdges({line({r0, 0, 0}, {r1, 0, 0}), line({r1, 0, 0}, {r1, 0, h}),
                                        line({r1, 0, h}, {r0, 0, h}), line({r0, 0, h}, {r0, 0, 0})},
                                       profile));
    const BooleanResult r = revolveProfile(profile, {0, 0, 0}, {0, 0, 1}, 2 * kPi);
    EXPECT_EQ(r.status, 0) << r.message;
    return r.solids.at(0);
}

// The chains all of whose vertices lie at the given distance from the z axis.
std::vector<std::int32_t> chainsAtRadius(const FillWalls& walls, double radius)
{
    std::vector<std::int32_t> picked;
    for (std::size_t i = 0; i < walls.openings.size(); ++i) {
        bool all = true;
        for (const std::uint64_t v : walls.openings[i]) {
            const Point3 p = walls.mesh.vertices[v];
            all = all && std::abs(std::hypot(p.x, p.y) - radius) < 1e-9;
        }
        if (all)
            picked.push_back(std::int32_t(i));
    }
    return picked;
}

// The chains all of whose vertices lie at height z, beside the z axis (away from it).
std::vector<std::int32_t> chainsAtHeight(const FillWalls& walls, double z)
{
    std::vector<std::int32_t> picked;
    for (std::size_t i = 0; i < walls.openings.size(); ++i) {
        bool all = true;
        for (const std::uint64_t v : walls.openings[i]) {
            const Point3 p = walls.mesh.vertices[v];
            all = all && std::abs(p.z - z) < 1e-9 && std::hypot(p.x, p.y) > 2;
        }
        if (all)
            picked.push_back(std::int32_t(i));
    }
    return picked;
}

// The chains made only of edges that one wall triangle uses: the rims of the openings.
std::vector<std::int32_t> openRims(const FillWalls& walls)
{
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> uses;
    for (const Triangle& t : walls.mesh.triangles)
        for (int k = 0; k < 3; ++k)
            ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
    std::vector<std::int32_t> picked;
    for (std::size_t i = 0; i < walls.openings.size(); ++i) {
        const VertexChain& c = walls.openings[i];
        bool open = true;
        for (std::size_t k = 1; k < c.size(); ++k)
            open = open && uses[{std::min(c[k - 1], c[k]), std::max(c[k - 1], c[k])}] == 1;
        if (open)
            picked.push_back(std::int32_t(i));
    }
    return picked;
}

// Volume of a polygon prism: n corners on a circle of radius r, height h.
double polygonPrism(int n, double r, double h)
{
    return n / 2.0 * std::sin(2 * kPi / n) * r * r * h;
}

Surface meshSurface(SurfaceMesh mesh)
{
    Surface s;
    EXPECT_TRUE(surfaceFromMesh(std::move(mesh), 0.0, s));
    return s;
}

// The side of an open tube about the z axis as n x rows quads, two triangles each.
SurfaceMesh tubeSheet(double r, double h, int n, int rows)
{
    SurfaceMesh m;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            m.vertices.push_back({r * std::cos(a), r * std::sin(a), h * j / rows});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint64_t a = std::uint64_t(j * n + i);
            const std::uint64_t b = std::uint64_t(j * n + (i + 1) % n);
            m.triangles.push_back({a, b, b + std::uint64_t(n)});
            m.triangles.push_back({a, b + std::uint64_t(n), a + std::uint64_t(n)});
        }
    return m;
}

// Signed volume of triangles against a reference point.
double divergenceVolume(const SolidMesh& m, Point3 o)
{
    double v = 0;
    for (const Triangle& t : m.triangles) {
        const Point3 a = subtract(m.vertices[t[0]], o);
        const Point3 b = subtract(m.vertices[t[1]], o);
        const Point3 c = subtract(m.vertices[t[2]], o);
        v += dot(a, cross(b, c)) / 6;
    }
    return v;
}

}  // namespace

TEST(FillWalls, TubeBodyCappedAtItsInnerRims)
{
    const Solid pipe = tube(0.6, 0.7, 2.0);
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({pipe}, {}, walls, message)) << message;
    EXPECT_EQ(message, "");
    ASSERT_EQ(walls.openings.size(), 4u);
    for (const VertexChain& c : walls.openings)
        EXPECT_EQ(c.front(), c.back());
    EXPECT_EQ(walls.regionSources.size(), std::size_t(faceCount(pipe)));
    EXPECT_NEAR(walls.tolerance, 5e-4 * std::sqrt(1.4 * 1.4 * 2 + 4), 1e-15);

    const std::vector<std::int32_t> inner = chainsAtRadius(walls, 0.6);
    ASSERT_EQ(inner.size(), 2u);
    std::vector<Surface> caps;
    ASSERT_TRUE(fillOpeningLoops(walls, inner, caps, message)) << message;
    EXPECT_EQ(caps.size(), 2u);

    const BooleanResult r = capFluidVolume(walls, inner);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.message, "Capped fluid volume created.");
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_NEAR(volume(r.solids[0]), polygonPrism(128, 0.6, 2.0), 1e-12);
    ASSERT_EQ(r.faceSources.size(), 1u);
    std::set<std::pair<int, int>> sources;
    for (const auto& list : r.faceSources[0]) {
        ASSERT_EQ(list.size(), 1u);
        sources.insert({list[0].operand, list[0].face});
    }
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_TRUE(sources.count({-1, 0}) && sources.count({-1, 1}));
    EXPECT_EQ(sources.begin()->first, -1);
    EXPECT_EQ(std::prev(sources.end())->first, 0);  // the pipe's inner face

    // The same chain twice; a chain that no longer exists; one rim only.
    EXPECT_EQ(capFluidVolume(walls, {inner[0], inner[0]}).message,
              "Opening edges are duplicated or invalid.");
    EXPECT_EQ(capFluidVolume(walls, {}).message, "Select the edges around every opening.");
    for (const std::int32_t gone : {-1, 4})
        EXPECT_EQ(capFluidVolume(walls, {gone}).message, "An opening edge no longer exists.");
    // The walls stay as they were after every failure.
    EXPECT_EQ(walls.openings.size(), 4u);
}

TEST(FillWalls, ObstacleInsideBecomesACavity)
{
    const Solid pipe = tube(0.6, 0.7, 2.0);
    const Solid block = box({-0.2, -0.2, 0.5}, {0.2, 0.2, 1.5});
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({pipe, block}, {}, walls, message)) << message;
    const BooleanResult r = capFluidVolume(walls, chainsAtRadius(walls, 0.6));
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_NEAR(volume(r.solids[0]), polygonPrism(128, 0.6, 2.0) - 0.16, 1e-12);
    int blockFaces = 0;
    for (const auto& list : r.faceSources[0])
        blockFaces += list.at(0).operand == 1 ? 1 : 0;
    EXPECT_EQ(blockFaces, 6);
}

TEST(FillWalls, SheetTubeAndNestedOpenings)
{
    // An open tube given as a sheet: bounded by its inner side and the two caps.
    const Surface sheet = meshSurface(tubeSheet(0.5, 1.0, 64, 4));
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({}, {sheet}, walls, message)) << message;
    EXPECT_EQ(walls.regionFromBody, std::vector<bool>{false});
    const std::vector<std::int32_t> rims = openRims(walls);
    ASSERT_EQ(rims.size(), 2u);
    const BooleanResult r = capFluidVolume(walls, rims);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_NEAR(volume(r.solids.at(0)), polygonPrism(64, 0.5, 1.0), 1e-12);

    // With one end left open no sheet closes the other end.
    const BooleanResult half = capFluidVolume(walls, {rims[0]});
    EXPECT_EQ(half.status, 3);
    EXPECT_EQ(half.message, "The capped walls still have an open or ambiguous boundary.");
    EXPECT_TRUE(half.solids.empty() && half.faceSources.empty());
}

TEST(FillOpeningLoops, NestingOfConcentricLoops)
{
    // Three concentric circles in the z = 0 plane and a fourth equal to the middle one.
    FillWalls walls;
    const int n = 32;
    for (const double r : {3.0, 2.0, 1.0, 2.0}) {
        VertexChain chain;
        for (int i = 0; i < n; ++i) {
            chain.push_back(walls.mesh.vertices.size());
            const double a = 2 * kPi * i / n;
            walls.mesh.vertices.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
        chain.push_back(chain.front());
        walls.openings.push_back(chain);
    }
    std::vector<Surface> caps;
    std::string message;
    ASSERT_TRUE(fillOpeningLoops(walls, {0, 1}, caps, message)) << message;
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0].loops.size(), 2u);
    EXPECT_NEAR(area(caps[0]), polygonPrism(n, 3, 1) - polygonPrism(n, 2, 1), 1e-12);

    ASSERT_TRUE(fillOpeningLoops(walls, {0, 1, 2}, caps, message)) << message;
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].loops.size(), 2u);
    EXPECT_EQ(caps[1].loops.size(), 1u);
    EXPECT_NEAR(area(caps[1]), polygonPrism(n, 1, 1), 1e-12);

    // Loops of equal area never nest.
    ASSERT_TRUE(fillOpeningLoops(walls, {1, 3}, caps, message)) << message;
    EXPECT_EQ(caps.size(), 2u);

    // A loop that leaves its plane.
    FillWalls bent = walls;
    bent.mesh.vertices[2 * n + 5].z = 0.1;
    EXPECT_FALSE(fillOpeningLoops(bent, {2}, caps, message));
    EXPECT_EQ(message, "Each opening must be a simple planar closed loop.");
    EXPECT_TRUE(caps.empty());

    // A chain that stops before it closes.
    FillWalls open = walls;
    open.openings[2].pop_back();
    EXPECT_FALSE(fillOpeningLoops(open, {2}, caps, message));
    EXPECT_EQ(message,
              "The selected edges do not form closed loops; select the remaining opening edges.");
}

TEST(FillWalls, PreparationRefusals)
{
    const Solid block = box({0, 0, 0}, {1, 1, 1});
    Surface construction;
    ASSERT_TRUE(planarSurfaceFromEdges({line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 1, 0}),
                                        line({1, 1, 0}, {0, 0, 0})},
                                       construction));
    construction.construction = true;
    Solid broken = block;
    broken.dimensions.x = -1;
    const Surface fins = meshSurface(
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}}});
    const struct {
        const char* name;
        std::vector<Solid> bodies;
        std::vector<Surface> surfaces;
        const char* message;
    } cases[] = {
        {"nothing", {}, {}, "Select wall bodies or surfaces before using Fill."},
        {"invalid body", {broken}, {}, "A wall body is invalid."},
        {"construction plane", {block}, {construction},
         "Construction planes cannot be used as walls for Fill."},
        {"invalid surface", {}, {Surface{}}, "A wall surface is invalid."},
        {"overlapping bodies", {block, box({0.5, 0.5, 0.5}, {2, 2, 2})}, {},
         "Wall boundaries intersect or overlap; unite overlapping wall bodies before using Fill."},
        {"bodies sharing a face", {block, box({1, 0, 0}, {2, 1, 1})}, {},
         "Wall boundaries intersect or overlap; unite overlapping wall bodies before using Fill."},
        {"three sheets on one edge", {}, {fins},
         "The walls have duplicate or non-manifold boundaries; unite touching wall bodies first."},
    };
    for (const auto& k : cases) {
        FillWalls walls;
        walls.tolerance = 7;
        std::string message;
        EXPECT_FALSE(prepareFillWalls(k.bodies, k.surfaces, walls, message)) << k.name;
        EXPECT_EQ(message, k.message) << k.name;
        EXPECT_TRUE(walls.mesh.triangles.empty() && walls.openings.empty()) << k.name;
        EXPECT_EQ(walls.tolerance, 0.0) << k.name;
    }

    // A surface equal to a face of a selected body adds nothing; a box 10 across its diagonal
    // contributes 0.005, a mesh body its own deflection.
    const double side = 10 / std::sqrt(3.0);
    const Solid big = box({0, 0, 0}, {side, side, side});
    Surface face;
    ASSERT_TRUE(faceSurface(big, 2, face));
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({big}, {face}, walls, message)) << message;
    EXPECT_EQ(walls.regionSources.size(), 6u);
    EXPECT_NEAR(walls.tolerance, 0.005, 1e-15);
    ASSERT_TRUE(prepareFillWalls({meshSolid(boxMesh({0, 0, 0}, {1, 1, 1}), 0.125)}, {}, walls,
                                 message))
        << message;
    EXPECT_EQ(walls.tolerance, 0.125);
}

TEST(FillWalls, SizeLimit)
{
    // A strip of triangles, the last one collapsing in the weld once the count has passed.
    const auto strip = [](std::size_t count) {
        SurfaceMesh m;
        const std::size_t columns = count / 2 + 1;
        for (std::size_t i = 0; i <= columns; ++i) {
            m.vertices.push_back({double(i), 0, 0});
            m.vertices.push_back({double(i), 1, 0});
        }
        for (std::size_t t = 0; t + 1 < count; ++t) {
            const std::uint64_t i = t / 2;
            if (t % 2 == 0)
                m.triangles.push_back({2 * i, 2 * i + 2, 2 * i + 1});
            else
                m.triangles.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
        }
        const std::uint64_t first = m.vertices.size();
        m.vertices.push_back({-5, 0, 0});
        m.vertices.push_back({-5 + 1e-12, 0, 0});
        m.vertices.push_back({-5, 1, 0});
        m.triangles.push_back({first, first + 1, first + 2});
        return m;
    };
    FillWalls walls;
    std::string message;
    EXPECT_FALSE(prepareFillWalls({}, {meshSurface(strip(1000001))}, walls, message));
    EXPECT_EQ(message, "The wall geometry is empty or exceeds the Fill size limit.");
    EXPECT_FALSE(prepareFillWalls({}, {meshSurface(strip(1000000))}, walls, message));
    EXPECT_EQ(message, "A wall contains a collapsed triangle.");
}

TEST(CapFluidVolume, OpeningsThatBoundNothing)
{
    // A sphere's equator capped: both halves lie on the walls' material side.
    const Solid ball = sphere({5, 5, 0.5}, 0.5);
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({ball}, {}, walls, message)) << message;
    ASSERT_EQ(chainsAtHeight(walls, 0.5).size(), 1u);
    EXPECT_EQ(capFluidVolume(walls, chainsAtHeight(walls, 0.5)).message,
              "No enclosed fluid volume was found; select every opening's inner edge loop.");

    // The same sphere beside a sheet tube: the tube fills, the equator's cap bounds nothing.
    ASSERT_TRUE(prepareFillWalls({ball}, {meshSurface(tubeSheet(0.5, 1.0, 32, 2))}, walls,
                                 message))
        << message;
    std::vector<std::int32_t> picked = openRims(walls);
    ASSERT_EQ(picked.size(), 2u);
    picked.push_back(chainsAtHeight(walls, 0.5).at(0));
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(capFluidVolume(walls, picked).message,
              "A selected opening does not bound the filled volume; check its edge loop.");

    // A flat sheet capped at its own rim: cap and sheet lie on each other, no sheet turns away.
    SurfaceMesh square;
    square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    ASSERT_TRUE(prepareFillWalls({}, {meshSurface(square)}, walls, message)) << message;
    EXPECT_EQ(capFluidVolume(walls, openRims(walls)).message,
              "The capped walls still have an open or ambiguous boundary.");

    // A wall record whose regions disagree with its sources.
    FillWalls inconsistent = walls;
    inconsistent.regionFromBody.push_back(true);
    EXPECT_EQ(capFluidVolume(inconsistent, openRims(walls)).message,
              "The wall face assignments are invalid.");
}

TEST(CapFluidVolume, CapThroughAnObstacle)
{
    // A block inside a sheet tube that reaches out through the top opening: the cap cuts it.
    const Solid block = box({-0.1, -0.1, 0.2}, {0.1, 0.1, 1.05});
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({block}, {meshSurface(tubeSheet(0.5, 1.0, 32, 2))}, walls,
                                 message))
        << message;
    const BooleanResult r = capFluidVolume(walls, openRims(walls));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.message,
              "The cap intersects a wall or another opening; select the inner opening edges.");
}

TEST(CapFluidVolume, WorkingTriangleLimit)
{
    // A sheet tube of 999,424 triangles is used on both sides: the caps pass two million.
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({}, {meshSurface(tubeSheet(0.5, 1.0, 1024, 488))}, walls,
                                 message))
        << message;
    EXPECT_EQ(capFluidVolume(walls, openRims(walls)).message,
              "The Fill triangulation limit was exceeded.");
}

TEST(CapFluidVolume, SampleSurfacesFilledToTheirEnclosedVolume)
{
    const QString examples = vrix::test::openfoamExamplesDir();
    if (examples.isEmpty())
        GTEST_SKIP() << "openfoam-examples is not installed";
    const std::string base = examples.toStdString();

    // The straight duct without its inlet and outlet solids, as one wall surface: the capped
    // volume is that of the whole closed file.
    std::vector<std::string> names;
    const SolidMesh duct = readStl(
        base + "/incompressible/porousSimpleFoam/straightDuctImplicit/constant/triSurface/"
               "straightDuct.stl.gz",
        &names);
    ASSERT_FALSE(duct.triangles.empty());
    SurfaceMesh sides;
    sides.vertices = duct.vertices;
    for (std::size_t t = 0; t < duct.triangles.size(); ++t) {
        const std::string& solid = names.at(std::size_t(duct.face_index[t]));
        if (solid != "inlet" && solid != "outlet")
            sides.triangles.push_back(duct.triangles[t]);
    }
    FillWalls walls;
    std::string message;
    ASSERT_TRUE(prepareFillWalls({}, {meshSurface(sides)}, walls, message)) << message;
    BooleanResult r = capFluidVolume(walls, openRims(walls));
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    const double closed = std::abs(divergenceVolume(duct, {0, 0, 0}));
    EXPECT_NEAR(volume(r.solids[0]), closed, closed * 1e-9);

    // The mixer vessel, open at one rim.
    const SolidMesh vessel =
        readStl(base + "/multiphase/interFoam/RAS/mixerVesselAMI/constant/triSurface/vessel.stl.gz");
    ASSERT_FALSE(vessel.triangles.empty());
    ASSERT_TRUE(prepareFillWalls({}, {meshSurface({vessel.vertices, vessel.triangles})}, walls,
                                 message))
        << message;
    const std::vector<std::int32_t> rim = openRims(walls);
    ASSERT_FALSE(rim.empty());
    r = capFluidVolume(walls, rim);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    // Against a point of the rim's plane the cap adds nothing to the divergence sum.
    const Point3 onRim = walls.mesh.vertices[walls.openings[std::size_t(rim[0])][0]];
    const double enclosed = std::abs(divergenceVolume(vessel, onRim));
    EXPECT_NEAR(volume(r.solids[0]), enclosed, enclosed * 1e-9);
}
