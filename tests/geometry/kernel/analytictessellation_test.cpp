#include "geometry/kernel/analyticbody.h"
#include "geometry/kernel/solid.h"

#include "analyticfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

std::shared_ptr<const AnalyticBody> body(std::vector<AnalyticFace> faces)
{
    std::string message;
    auto b = createAnalyticBody(std::move(faces), message);
    EXPECT_TRUE(b) << message;
    return b;
}

// Every side used by exactly two triangles running it in opposite directions.
bool closedAndOriented(const SolidMesh& m)
{
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> sides;
    for (const Triangle& t : m.triangles)
        for (int c = 0; c < 3; ++c)
            ++sides[{t[c], t[(c + 1) % 3]}];
    for (const auto& [side, count] : sides)
        if (count != 1 || sides.count({side.second, side.first}) == 0)
            return false;
    return !sides.empty();
}

double enclosedVolume(const SolidMesh& m)
{
    double v = 0;
    for (const Triangle& t : m.triangles)
        v += dot(m.vertices[t[0]], cross(m.vertices[t[1]], m.vertices[t[2]])) / 6;
    return v;
}

bool sameMesh(const SolidMesh& a, const SolidMesh& b)
{
    return a.triangles == b.triangles && a.face_index == b.face_index &&
           a.vertices.size() == b.vertices.size();
}

}  // namespace

TEST(TessellateAnalyticBody, FacesShareTheVerticesOfTheirCurvedEdges)
{
    const auto cyl = body(cylinderFaces({0, 0, 0}, 1, 2));
    const SolidMesh m = tessellateAnalyticBody(*cyl, 128, 0, false);
    ASSERT_FALSE(m.triangles.empty());
    EXPECT_TRUE(closedAndOriented(m));
    EXPECT_NEAR(enclosedVolume(m), 2 * kPi, 2 * kPi * 1e-3);
    for (int f = 0; f < 3; ++f)
        EXPECT_GT(std::count(m.face_index.begin(), m.face_index.end(), f), 0) << f;
    const auto sphere = body({sphereFace({1, 2, 3}, 0.5)});
    const SolidMesh s = tessellateAnalyticBody(*sphere, 128, 0, false);
    EXPECT_TRUE(closedAndOriented(s));
    EXPECT_NEAR(enclosedVolume(s), 4 * kPi * 0.125 / 3, 4 * kPi * 0.125 / 3 * 2e-3);
}

TEST(TessellateAnalyticBody, AutomaticDeflectionClampsTheSegmentCount)
{
    const auto cyl = body(cylinderFaces({0, 0, 0}, 1, 2));
    EXPECT_TRUE(sameMesh(tessellateAnalyticBody(*cyl, 4, 0, false),
                         tessellateAnalyticBody(*cyl, 16, 0, false)));
    EXPECT_TRUE(sameMesh(tessellateAnalyticBody(*cyl, 1000, 0, false),
                         tessellateAnalyticBody(*cyl, 512, 0, false)));
    EXPECT_FALSE(sameMesh(tessellateAnalyticBody(*cyl, 16, 0, false),
                          tessellateAnalyticBody(*cyl, 512, 0, false)));
    EXPECT_TRUE(tessellateAnalyticBody(AnalyticBody{}, 128, 0, false).triangles.empty());
}

TEST(TessellateAnalyticBody, StructuredSphereIsAGrid)
{
    const auto sphere = body({sphereFace({0, 0, 0}, 1)});
    const SolidMesh m = tessellateAnalyticBody(*sphere, 16, 0, true);
    // 16 x 16 cells; the pole rows weld into one vertex each and lose their collapsed triangles.
    EXPECT_EQ(m.vertices.size(), 15u * 16 + 2);
    EXPECT_EQ(m.triangles.size(), 14u * 16 * 2 + 2 * 16);
    EXPECT_TRUE(closedAndOriented(m));
    AnalyticBody flipped = *sphere;
    flipped.faces[0].reversed = true;
    const SolidMesh r = tessellateAnalyticBody(flipped, 16, 0, true);
    ASSERT_EQ(r.triangles.size(), m.triangles.size());
    EXPECT_EQ(r.triangles[5], (Triangle{m.triangles[5][0], m.triangles[5][2], m.triangles[5][1]}));
}

TEST(AnalyticBodyBounds, SphereAndPlacement)
{
    const auto sphere = body({sphereFace({0, 0, 0}, 2)});
    auto [lo, hi] = analyticBodyBounds(*sphere, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    expectNear(lo, {-2, -2, -2}, 1e-15);
    expectNear(hi, {2, 2, 2}, 1e-15);
    const auto cyl = body(cylinderFaces({0, 0, 0}, 1, 3));
    // Placed at (10, 0, 0) with its axis along world x.
    std::tie(lo, hi) = analyticBodyBounds(*cyl, {10, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    expectNear(lo, {10, -1, -1}, 1e-12);
    expectNear(hi, {13, 1, 1}, 1e-12);
}

TEST(StripMesh, ZipperBetweenBottomAndTopWithFansOnTheSides)
{
    // Bottom (0,0) (1,0) (2,0); right (2,1); top (2,2) (0,2); left (0,1).
    const std::vector<Point3> ring{{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                   {2, 2, 0}, {0, 2, 0}, {0, 1, 0}};
    const SurfaceMesh m = stripMesh(planarSurface({polygonLoop(ring)}));
    ASSERT_EQ(m.vertices.size(), 6u);
    double total = 0;
    bool fanAtLeft = false;
    for (const Triangle& t : m.triangles) {
        const Point3 a = m.vertices[t[0]], b = m.vertices[t[1]], c = m.vertices[t[2]];
        const double area2 = cross(subtract(b, a), subtract(c, a)).z;
        EXPECT_GT(area2, 0.0);
        total += area2 / 2;
        fanAtLeft = fanAtLeft || t[0] == 5 || t[1] == 5 || t[2] == 5;
    }
    EXPECT_EQ(m.triangles.size(), 4u);
    EXPECT_DOUBLE_EQ(total, 4.0);
    EXPECT_TRUE(fanAtLeft);
    // A point inside the rectangle, or a single loop of three points, gives nothing.
    EXPECT_TRUE(stripMesh(planarSurface({polygonLoop(
                              {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}})}))
                    .triangles.empty());
    EXPECT_TRUE(stripMesh(planarSurface({polygonLoop({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}})}))
                    .triangles.empty());
}

namespace {

// The analytic body of a primitive, as the modelling operations make it.
std::shared_ptr<const AnalyticBody> analyticTwin(const Solid& primitive)
{
    return body(analyticFaces(primitive, Solid{}));
}

Solid coneSolid(double radius, double topRadius, double height)
{
    Solid s;
    s.kind = SolidKind::Cone;
    s.radius = radius;
    s.top_radius = topRadius;
    s.dimensions = {0, 0, height};
    return s;
}

int trianglesOfFace(const SolidMesh& m, int face)
{
    return int(std::count(m.face_index.begin(), m.face_index.end(), face));
}

}  // namespace

TEST(TessellateAnalyticBody, PointedConeFansToItsApex)
{
    // The collapsed top of the cone face is one apex: every side triangle joins two neighbouring
    // base samples to it, as the cone primitive's do, and none is refined.
    const auto cone = analyticTwin(coneSolid(1, 0, 1));
    for (int n : {16, 96, 128, 480}) {
        const SolidMesh m = tessellateAnalyticBody(*cone, n, 0, false);
        ASSERT_TRUE(closedAndOriented(m)) << n;
        const Point3 apex{0, 0, 1};
        std::size_t side = 0;
        for (std::size_t i = 0; i < m.triangles.size(); ++i) {
            if (m.face_index[i] != 0)
                continue;
            ++side;
            int atApex = 0;
            for (std::uint64_t v : m.triangles[i])
                atApex += magnitude(subtract(m.vertices[v], apex)) < 1e-12 ? 1 : 0;
            EXPECT_EQ(atApex, 1) << n;
        }
        // One side triangle per base segment; the base disc is a polygon of the same points.
        EXPECT_EQ(std::size_t(trianglesOfFace(m, 1)) + 2, side) << n;
        EXPECT_EQ(m.vertices.size(), side + 1) << n;
    }
    const SolidMesh m = tessellateAnalyticBody(*cone, 128, 0, false);
    EXPECT_EQ(m.vertices.size(), 129u);
    EXPECT_EQ(m.triangles.size(), 254u);
    EXPECT_NEAR(enclosedVolume(m), 64 * std::sin(kPi / 64) / 3, 1e-12);
}

TEST(TessellateAnalyticBody, SpheresAreGridsOfParallelsAndMeridians)
{
    // The two hemispheres of a sphere primitive, and one face trimmed from pole to pole: the
    // meridian samples give the rows and the equator's (or, with both sides collapsed, a circle
    // of the equator's size) the columns, as on the primitive.
    Solid primitive;
    ASSERT_TRUE(sphereFromPoints({0, 0, 0}, {1, 0, 0}, primitive));
    const SolidMesh reference = tessellateSolid(primitive, 128);
    const auto hemispheres = analyticTwin(primitive);
    const auto whole = body({sphereFace({0, 0, 0}, 1)});
    for (const auto& sphere : {hemispheres, whole}) {
        const SolidMesh m = tessellateAnalyticBody(*sphere, 128, 0, false);
        EXPECT_TRUE(closedAndOriented(m));
        EXPECT_EQ(m.vertices.size(), reference.vertices.size());
        EXPECT_EQ(m.triangles.size(), reference.triangles.size());
        EXPECT_NEAR(enclosedVolume(m), signedVolume(reference), 1e-12);
    }
    // A coarser deflection leaves cells whose diagonals stray too far: they are split, and the
    // mesh stays closed.
    const SolidMesh coarse = tessellateAnalyticBody(*hemispheres, 100, 0, false);
    EXPECT_TRUE(closedAndOriented(coarse));
    EXPECT_GT(coarse.triangles.size(), 2u * 2 * 64 * 16 - 2 * 64);
    EXPECT_NEAR(enclosedVolume(coarse), 4 * kPi / 3, 4 * kPi / 3 * 3e-3);
}

TEST(TessellateAnalyticBody, FrustumSideIsFlatQuadrilaterals)
{
    // The top circle, half the bottom's size, would be sampled half as often; it takes the
    // bottom's samples, so that the side joins them by straight generators in flat quadrilaterals
    // and needs no refinement.
    const Solid frustum = coneSolid(1, 0.5, 1);
    const SolidMesh m = tessellateAnalyticBody(*analyticTwin(frustum), 128, 0, false);
    ASSERT_TRUE(closedAndOriented(m));
    EXPECT_EQ(trianglesOfFace(m, 0), 256);
    EXPECT_EQ(trianglesOfFace(m, 1), trianglesOfFace(m, 2));
    std::map<std::pair<std::int64_t, std::int64_t>, int> planes;
    for (std::size_t i = 0; i < m.triangles.size(); ++i) {
        if (m.face_index[i] != 0)
            continue;
        const auto& t = m.triangles[i];
        Point3 n = cross(subtract(m.vertices[t[1]], m.vertices[t[0]]),
                         subtract(m.vertices[t[2]], m.vertices[t[0]]));
        n = scale(n, 1 / magnitude(n));
        ++planes[{std::llround(n.x * 1e9), std::llround(n.y * 1e9)}];
    }
    EXPECT_EQ(planes.size(), 128u);
    EXPECT_NEAR(enclosedVolume(m), signedVolume(tessellateSolid(frustum, 128)), 1e-12);
}
