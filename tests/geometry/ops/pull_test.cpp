// Sweep of a face region, linear pull of a body face and pull of a planar surface.
#include "geometry/ops/pull.h"
#include "geometry/ops/sweep.h"

#include "occtreference.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// A planar surface in the frame (origin, u, v) bounded by the polygon of (u, v) corners,
// counter-clockwise about u x v.
Surface polygonSurface(Point3 origin, Point3 u, Point3 v,
                       const std::vector<std::array<double, 2>>& corners)
{
    Surface s;
    s.origin = origin;
    s.axis_u = u;
    s.axis_v = v;
    BoundaryLoop loop;
    const auto at = [&](const std::array<double, 2>& c) {
        return add(origin, add(scale(u, c[0]), scale(v, c[1])));
    };
    for (std::size_t i = 0; i < corners.size(); ++i)
        loop.push_back({line(at(corners[i]), at(corners[(i + 1) % corners.size()])), false});
    s.loops.push_back(std::move(loop));
    EXPECT_TRUE(isValidSurface(s));
    return s;
}

Surface disc(Point3 centre, Point3 u, Point3 v, double r)
{
    Surface s;
    s.origin = centre;
    s.axis_u = u;
    s.axis_v = v;
    Edge c = circle(centre, r);
    c.axis_x = u;
    c.axis_y = v;
    s.loops.push_back({{c, false}});
    EXPECT_TRUE(isValidSurface(s));
    return s;
}

// The unit square of the z = 0 plane as region `region` of two triangles, normal +z.
SolidMesh squareRegion(int region)
{
    SolidMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    m.face_index = {region, region};
    return m;
}

Surface unitSquare()
{
    return polygonSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// The corners of the triangles of the faces whose sources are exactly `source`.
std::vector<Point3> faceVertices(const BooleanResult& r, FaceSource source)
{
    std::vector<Point3> points;
    const SolidMesh mesh = tessellateSolid(r.solids.at(0), 128);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto& sources = r.faceSources[0].at(std::size_t(mesh.face_index[t]));
        if (sources.size() == 1 && sources[0] == source)
            for (const std::uint64_t c : mesh.triangles[t])
                points.push_back(mesh.vertices[c]);
    }
    return points;
}

// A rebuilt body: a face list where every face is flat, else a mesh body.
bool rebuiltKind(const Solid& s)
{
    return s.kind == SolidKind::FaceList || s.kind == SolidKind::Mesh;
}

int facesWithSources(const BooleanResult& r)
{
    int n = 0;
    for (const auto& sources : r.faceSources.at(0))
        n += sources.empty() ? 0 : 1;
    return n;
}

void expectRelative(double value, double reference, double tolerance)
{
    EXPECT_NEAR(value, reference, std::abs(reference) * tolerance);
}

}  // namespace

TEST(Sweep, SquareAlongItsNormal)
{
    const BooleanResult r =
        sweepProfile(unitSquare(), squareRegion(7), 7, 2.0, std::nullopt, 0.0, true);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    const Solid& s = r.solids[0];
    ASSERT_TRUE(rebuiltKind(s));
    EXPECT_EQ(faceCount(s), 6);
    const SolidMesh m = tessellateSolid(s, 128);
    std::set<std::tuple<double, double, double>> corners;
    for (const Point3& p : m.vertices)
        corners.insert({p.x, p.y, p.z});
    EXPECT_EQ(corners.size(), 8u);
    EXPECT_EQ(m.triangles.size(), 12u);
    EXPECT_EQ(facesWithSources(r), 2);
    EXPECT_EQ(faceVertices(r, {0, 7}).size(), 12u);
    expectRelative(volume(s),
                   occtVolume(occtPrism(occtPolygonFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                        0, 0, 2)),
                   1e-9);

    // Against the normal the body lies below the face.
    const BooleanResult down =
        sweepProfile(unitSquare(), squareRegion(7), 7, -2.0, std::nullopt, 0.0, true);
    ASSERT_EQ(down.status, 0) << down.message;
    EXPECT_NEAR(volume(down.solids[0]), 2.0, 1e-12);
    EXPECT_NEAR(boundingBox(down.solids[0]).first.z, -2.0, 1e-12);
}

TEST(Sweep, RefusalsInOrder)
{
    const Surface face = unitSquare();
    const SolidMesh square = squareRegion(0);
    Edge reversing;  // up by 1, then down by a half
    reversing.kind = EdgeKind::BSpline;
    reversing.degree = 1;
    reversing.poles = {{0.5, 0.5, 0}, {0.5, 0.5, 1}, {0.5, 0.5, 0.5}};
    reversing.weights = {1, 1, 1};
    reversing.knots = {0, 0, 0.5, 1, 1};
    Edge upAndBack = reversing;
    upAndBack.poles.back() = upAndBack.poles.front();
    SolidMesh bowTie;
    bowTie.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}};
    bowTie.triangles = {{0, 1, 2}, {0, 3, 4}};
    bowTie.face_index = {0, 0};
    const struct {
        const char* name;
        SolidMesh mesh;
        double distance;
        std::optional<Edge> path;
        const char* message;
    } cases[] = {
        {"zero distance", square, 0.0, std::nullopt, "Enter a nonzero pull distance."},
        {"NaN with a path", square, std::nan(""), line({0.5, 0.5, 0}, {0.5, 0.5, 1}),
         "Enter a nonzero pull distance."},
        {"no such region", squareRegion(3), 1.0, std::nullopt,
         "The selected face has no valid perimeter."},
        {"invalid path", square, 0.0, line({0.5, 0.5, 0}, {0.5, 0.5, 0}), "Invalid sweep edge."},
        {"detached path", square, 0.0, line({5, 5, 1}, {5, 5, 2}),
         "The sweep edge must be attached to the selected face."},
        {"path in the plane", square, 0.0, line({0.5, 0.5, 0}, {3, 0.5, 0}),
         "The sweep path must leave the profile plane."},
        {"path turning back", square, 0.0, reversing, "The sweep path reverses direction."},
        {"path up and back", square, 0.0, upAndBack, "The sweep path contains a cusp."},
        {"regions touching at a corner", bowTie, 1.0, std::nullopt,
         "The profile perimeter branches."},
    };
    for (const auto& k : cases) {
        const BooleanResult r = sweepProfile(face, k.mesh, 0, k.distance, k.path, 0.0, true);
        EXPECT_EQ(r.status, 3) << k.name;
        EXPECT_EQ(r.message, k.message) << k.name;
        EXPECT_TRUE(r.solids.empty() && r.faceSources.empty()) << k.name;
    }

    // 500,000 region triangles and 2,000 boundary edges: 1,004,000 triangles swept.
    SolidMesh grid;
    const int n = 500;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            grid.vertices.push_back({double(i) / n, double(j) / n, 0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint64_t a = std::uint64_t(j * (n + 1) + i);
            grid.triangles.push_back({a, a + 1, a + n + 2});
            grid.triangles.push_back({a, a + n + 2, a + n + 1});
        }
    grid.face_index.assign(grid.triangles.size(), 0);
    EXPECT_EQ(sweepProfile(face, grid, 0, 1.0, std::nullopt, 0.0, true).message,
              "The sweep exceeds the mesh complexity limit.");
}

TEST(Sweep, ClosedPathMakesARingWithoutCaps)
{
    // A disc of radius 0.1 around (1, 0, 0) in the XZ plane, swept once around the z axis.
    const Surface profile = disc({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.1);
    const BooleanResult r = pullSurface(profile, 0.0, circle({0, 0, 0}, 1.0));
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_EQ(facesWithSources(r), 0);
    const double exact = occtVolume(occtArcPipe(
        BRepBuilderAPI_MakeFace(occtCircleWire(gp_Pnt(1, 0, 0), gp_Dir(0, 1, 0), 0.1)).Face(),
        gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 1.0, 0, 2 * kPi));
    EXPECT_NEAR(exact, 2 * kPi * kPi * 0.01, 1e-9);
    // Below the exact ring by what the sampled path and disc lose (about 1.1e-3 here).
    const double v = volume(r.solids[0]);
    EXPECT_LT(v, exact);
    EXPECT_GT(v, exact * (1 - 2e-3));
}

TEST(Sweep, ArcPathEndsSquareToThePath)
{
    // A 0.2 square around (1, 0, 0) in the XZ plane along a quarter circle to (0, 1, 0): the end
    // cap must stand at right angles to the path's end, in the plane x = 0.
    const Surface square = polygonSurface({1, 0, 0}, {1, 0, 0}, {0, 0, 1},
                                          {{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}});
    Edge quarter = circle({0, 0, 0}, 1.0);
    quarter.kind = EdgeKind::Arc;
    quarter.last = kPi / 2;
    const BooleanResult r = sweepSurface(square, 0.0, quarter);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(facesWithSources(r), 2);
    int atEnd = 0;
    for (const Point3& p : faceVertices(r, {0, 0}))
        if (p.y > 0.5) {
            EXPECT_NEAR(p.x, 0.0, 1e-9);
            ++atEnd;
        }
    EXPECT_GT(atEnd, 0);
    const double exact = occtVolume(occtArcPipe(
        occtPolygonFace({{0.9, 0, -0.1}, {1.1, 0, -0.1}, {1.1, 0, 0.1}, {0.9, 0, 0.1}}),
        gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 1.0, 0, kPi / 2));
    EXPECT_NEAR(exact, 0.04 * kPi / 2, 1e-12);
    EXPECT_LT(volume(r.solids[0]), exact);
    EXPECT_GT(volume(r.solids[0]), exact * (1 - 1e-3));

    // The same path with the square at its far end is swept from there, back to the plane y = 0.
    const Surface far = polygonSurface({0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                       {{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}});
    const BooleanResult back = sweepSurface(far, 0.0, quarter);
    ASSERT_EQ(back.status, 0) << back.message;
    for (const Point3& p : faceVertices(back, {0, 0})) {
        if (p.x > 0.5) {
            EXPECT_NEAR(p.y, 0.0, 1e-9);
        }
    }
    EXPECT_NEAR(volume(back.solids[0]), volume(r.solids[0]), 1e-12);
}

TEST(Sweep, IslandsAndCurvedFaces)
{
    // Two separate squares rebuild into two bodies, handed back as the rebuild made them.
    SolidMesh islands = squareRegion(0);
    SolidMesh second = squareRegion(0);
    for (Point3& p : second.vertices)
        p.x += 3;
    appendMesh(islands, second);
    const BooleanResult two = sweepProfile(unitSquare(), islands, 0, 1.0, std::nullopt, 0, true);
    ASSERT_EQ(two.status, 0) << two.message;
    EXPECT_EQ(two.solids.size(), 2u);

    // A roof of two slopes swept straight up along a path from a point on one slope: its volume
    // is the floor area times the height.
    SolidMesh roof;
    roof.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {0, 1, 0.5}, {2, 2, 0}, {0, 2, 0}};
    roof.triangles = {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}};
    roof.face_index = {0, 0, 0, 0};
    const BooleanResult up = sweepProfile(Surface{}, roof, 0, 0.0,
                                          line({0.5, 1.5, 0.25}, {0.5, 1.5, 1.25}), 0, false);
    ASSERT_EQ(up.status, 0) << up.message;
    ASSERT_EQ(up.solids.size(), 1u);
    EXPECT_NEAR(volume(up.solids[0]), 4.0, 1e-12);
}

TEST(PullSurface, ExactPrisms)
{
    const Surface rectangle =
        polygonSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    const BooleanResult r = pullSurface(rectangle, 3.0, std::nullopt);
    ASSERT_EQ(r.status, 0) << r.message;
    const Solid& s = r.solids.at(0);
    ASSERT_EQ(s.kind, SolidKind::Analytic);
    ASSERT_EQ(faceCount(s), 6);
    const std::vector<FaceSource> pulled = {{0, 0}};
    EXPECT_EQ(r.faceSources[0][0], pulled);
    EXPECT_EQ(r.faceSources[0][1], pulled);
    for (int f = 2; f < 6; ++f)
        EXPECT_TRUE(r.faceSources[0][std::size_t(f)].empty());
    const AnalyticBody& body = *s.analytic_body;
    for (std::size_t f = 0; f < 6; ++f) {
        const AnalyticFace& face = body.faces[f];
        const Point3 out = scale(face.axis_z, face.reversed ? -1.0 : 1.0);
        EXPECT_GT(dot(out, subtract(body.face_centroids[f], body.centroid)), 0) << f;
    }
    expectRelative(volume(s),
                   occtVolume(occtPrism(occtPolygonFace({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}),
                                        0, 0, 3)),
                   1e-9);

    // A disc: two caps and one cylinder over the whole circle, on either side of the disc.
    const Surface round = disc({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0.5);
    const double reference = occtVolume(occtPrism(
        BRepBuilderAPI_MakeFace(occtCircleWire(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1), 0.5)).Face(), 0,
        0, 2));
    const BooleanResult upward = pullSurface(round, 2.0, std::nullopt);
    const BooleanResult downward = pullSurface(round, -2.0, std::nullopt);
    for (const BooleanResult* p : {&upward, &downward}) {
        ASSERT_EQ(p->status, 0) << p->message;
        ASSERT_EQ(faceCount(p->solids[0]), 3);
        expectRelative(volume(p->solids[0]), reference, 1e-9);
    }
    const auto& up = upward.solids[0].analytic_body->faces;
    const auto& down = downward.solids[0].analytic_body->faces;
    EXPECT_EQ(up[2].kind, AnalyticFaceKind::Cylinder);
    EXPECT_NE(up[0].reversed, down[0].reversed);
    EXPECT_NE(up[1].reversed, down[1].reversed);
    EXPECT_NEAR(area(up[2].trim), 2 * kPi * 2, 1e-12);
    EXPECT_NEAR(boundingBox(downward.solids[0]).first.z, -1.0, 1e-12);

    // A hole whose entries run against the outline: its side faces into the hole.
    Surface holed = rectangle;
    Edge hole = circle({1, 0.5, 0}, 0.25);
    hole.axis_y = {0, -1, 0};
    holed.loops.push_back({{hole, false}});
    ASSERT_TRUE(isValidSurface(holed));
    const BooleanResult h = pullSurface(holed, 1.0, std::nullopt);
    ASSERT_EQ(h.status, 0) << h.message;
    const AnalyticBody& holedBody = *h.solids[0].analytic_body;
    ASSERT_EQ(holedBody.faces.size(), 7u);
    EXPECT_TRUE(holedBody.faces[6].reversed);
    expectRelative(volume(h.solids[0]),
                   occtVolume(occtPrism(
                       occtFaceWithHole(
                           occtPolygonFace({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}),
                           occtCircleWire(gp_Pnt(1, 0.5, 0), gp_Dir(0, 0, 1), 0.25)),
                       0, 0, 1)),
                   1e-9);
}

TEST(PullSurface, TriangulatedRoutes)
{
    // A spline side makes the pull triangulated, with a deflection that grows with the curve.
    const auto bulged = [](double k) {
        Edge bulge;
        bulge.kind = EdgeKind::BSpline;
        bulge.degree = 2;
        bulge.poles = {{k, 0, 0}, {k * 1.5, k * 0.5, 0}, {k, k, 0}};
        bulge.weights = {1, 1, 1};
        bulge.knots = {0, 0, 0, 1, 1, 1};
        Surface s;
        EXPECT_TRUE(planarSurfaceFromEdges(
            {line({0, 0, 0}, {k, 0, 0}), bulge, line({k, k, 0}, {0, k, 0}), line({0, k, 0}, {0, 0, 0})},
            s));
        return s;
    };
    const BooleanResult small = pullSurface(bulged(1), 1.0, std::nullopt);
    const BooleanResult large = pullSurface(bulged(10), 1.0, std::nullopt);
    ASSERT_EQ(small.status, 0) << small.message;
    ASSERT_EQ(large.status, 0) << large.message;
    ASSERT_EQ(small.solids[0].kind, SolidKind::Mesh);
    ASSERT_EQ(large.solids[0].kind, SolidKind::Mesh);
    EXPECT_GT(small.solids[0].mesh_body->deflection, 0);
    EXPECT_NEAR(large.solids[0].mesh_body->deflection / small.solids[0].mesh_body->deflection, 10,
                1e-6);
    // Area of the square and the parabolic bulge (a quarter of the hull triangle... 1/3 of it).
    EXPECT_NEAR(volume(small.solids[0]), 1.0 + 0.5 * (2.0 / 3.0) * 0.5, 1e-3);

    // With a path the pull is always triangulated.
    const BooleanResult along =
        pullSurface(unitSquare(), 0.0, line({0.5, 0.5, 0}, {0.5, 0.5, 2}));
    ASSERT_EQ(along.status, 0) << along.message;
    EXPECT_TRUE(rebuiltKind(along.solids[0]));
    EXPECT_NEAR(volume(along.solids[0]), 2.0, 1e-12);
}

TEST(PullSurface, Refusals)
{
    Surface construction = unitSquare();
    construction.construction = true;
    Surface meshed;
    ASSERT_TRUE(surfaceFromMesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}, 0.0, meshed));
    const char* pullMessage = "Select a valid planar profile and a nonzero pull distance.";
    EXPECT_EQ(pullSurface(construction, 1.0, std::nullopt).message,
              "Construction planes are sketch references. Select a bounded surface to pull.");
    EXPECT_EQ(pullSurface(meshed, 1.0, std::nullopt).message, pullMessage);
    EXPECT_EQ(pullSurface(unitSquare(), 0.0, std::nullopt).message, pullMessage);
    EXPECT_EQ(pullSurface(unitSquare(), HUGE_VAL, std::nullopt).message, pullMessage);
    EXPECT_EQ(sweepSurface(Surface{}, 1.0, std::nullopt).message, "Select a valid planar profile.");

    const Solid block = box({0, 0, 0}, {1, 2, 3});
    for (const int face : {-1, 6})
        EXPECT_EQ(linearPull(block, face, 1.0, std::nullopt).message,
                  "Select a valid face to pull.");
    EXPECT_EQ(linearPull(block, 0, 0.0, std::nullopt).message, "Enter a nonzero pull distance.");
    const Solid drum = cylinder({0, 0, 0}, 1, 2);
    int curved = 0;
    for (Surface unused; curved < faceCount(drum) && faceSurface(drum, curved, unused);)
        ++curved;
    ASSERT_LT(curved, faceCount(drum));
    EXPECT_EQ(linearPull(drum, curved, 1.0, std::nullopt).message,
              "Linear pull requires a planar face region.");
}

TEST(LinearPull, FaceOfABody)
{
    // Every face of a 1 x 2 x 3 box pulled by 0.5: the prism of that face, its caps tracing to it.
    const Solid block = box({0, 0, 0}, {1, 2, 3});
    for (int face = 0; face < 6; ++face) {
        const BooleanResult r = linearPull(block, face, 0.5, std::nullopt);
        ASSERT_EQ(r.status, 0) << r.message;
        ASSERT_EQ(r.solids.size(), 1u);
        EXPECT_NEAR(volume(r.solids[0]), faceArea(block, face) * 0.5, 1e-12) << face;
        EXPECT_EQ(faceVertices(r, {0, face}).size(), 12u) << face;
        // The prism lies outside the box: it touches it only on the pulled face.
        const SolidBounds b = boundingBox(r.solids[0]);
        const Point3 mid = scale(add(b.first, b.second), 0.5);
        EXPECT_FALSE(mid.x > 0 && mid.x < 1 && mid.y > 0 && mid.y < 2 && mid.z > 0 && mid.z < 3);
    }
}
