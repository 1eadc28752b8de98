// The input surface of a simulation region: patches from boundary names, the face checks, and
// the analytic and CAD projectors with their cache, also from several threads at once.

#include "geometry/kernel/solid.h"
#include "geometry/model/simulationregions.h"
#include "meshing/native/attempt.h"
#include "meshing/native/geometrysurface.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <cstring>
#include <thread>

namespace vrix::meshing {
namespace {

// Prepares a single body with one boundary name per face. It uses EXPECT, since ASSERT needs a
// function returning void; a failed preparation is therefore recorded, and the caller carries on
// with an empty region instead of reaching regions.at(0).
geometry::SimulationRegion regionOf(const geometry::Solid& solid, std::vector<std::string> names)
{
    geometry::SimulationBody body{"body", solid, std::move(names)};
    const geometry::PreparedSimulation prepared = geometry::prepareSimulationRegions({body});
    EXPECT_TRUE(prepared.ok) << prepared.message;
    return prepared.ok ? prepared.regions.at(0) : geometry::SimulationRegion{};
}

// The solid comes back through the out parameter. A failure to build it is recorded, but the box
// is still returned.
geometry::Solid unitBox()
{
    geometry::Solid box;
    EXPECT_TRUE(geometry::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    return box;
}

// A valid mesh solid with n faces that have no analytic form, and a region of one triangle per face.
struct FaceListRegion {
    geometry::Solid solid;
    geometry::SimulationRegion region;
    // n appears only in the length of the region tables and in the face lists below; all four
    // triangles of the body lie in its region 0. The volume is that of the corner tetrahedron,
    // 1/6.
    explicit FaceListRegion(std::size_t n)
    {
        auto body = std::make_shared<geometry::MeshBody>();
        body->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        body->triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
        body->regions = {0, 0, 0, 0};
        body->volume = 1.0 / 6.0;
        body->region_areas.assign(n, 1.0);
        // No normals: the regions have no analytic form, so only a CAD shape can stand for them.
        body->region_centres.assign(n, {});
        body->region_normals.assign(n, {});
        solid.kind = geometry::SolidKind::Mesh;
        solid.mesh_body = body;
        region.surface.vertices = body->vertices;
        for (std::size_t f = 0; f < n; ++f) {
            // All n triangles have the same three vertices and differ only in their face index,
            // which is enough for tests that look at face counts and projectors and not at the
            // shape.
            region.surface.triangles.push_back({0, 1, 2});
            region.triangleFaces.push_back(int(f));
            region.faceNames.push_back("wall");
        }
    }
};

// Stricter than comparing coordinates: 0.0 and -0.0 differ here, and no rounding difference
// passes. It needs Point to hold nothing but its coordinates, since padding bytes would be
// compared too.
bool sameBits(const Point& a, const Point& b)
{
    return std::memcmp(&a, &b, sizeof(Point)) == 0;
}

TEST(NativeGeometrySurface, PatchesFromBoundaryNames)
{
    // Prepared once with valid names; each case then replaces only faceNames, so the triangulation
    // stays the same throughout.
    geometry::SimulationRegion region = regionOf(unitBox(), std::vector<std::string>(6, "wall"));
    struct Case {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> patches;
    };
    // Expected patches are in byte order of their names, so "INLET_2" comes before "Inlet", and
    // capitals before lower case. The type is "patch" only where a known word starts the name, in
    // either case: "myInlet" and " inlet" with its leading space stay walls. An empty name becomes
    // "wall" and joins the patch of that name, so the second case gets five patches from six
    // faces.
    const Case cases[] = {
        {{"Inlet", "INLET_2", "outletA", "symmetryPlane", "free_stream", "Wall"},
         {{"INLET_2", "patch"},
          {"Inlet", "patch"},
          {"Wall", "wall"},
          {"free_stream", "patch"},
          {"outletA", "patch"},
          {"symmetryPlane", "patch"}}},
        {{"myInlet", "asym", " inlet", "", "wall", "inlet"},
         {{" inlet", "wall"}, {"asym", "wall"}, {"inlet", "patch"}, {"myInlet", "wall"},
          {"wall", "wall"}}},
    };
    for (const Case& c : cases) {
        region.faceNames = c.names;
        Surface s;
        std::string error;
        ASSERT_TRUE(geometrySurface(region, unitBox(), s, error, TopoDS_Shape())) << error;
        ASSERT_EQ(s.patches.size(), c.patches.size());
        for (std::size_t i = 0; i < c.patches.size(); ++i) {
            EXPECT_EQ(s.patches[i].name, c.patches[i].first);
            EXPECT_EQ(s.patches[i].type, c.patches[i].second) << c.patches[i].first;
        }
        // Triangles are expected in the order of the region's own list, so index i serves both.
        // Each must keep its geometric face as well as its patch, because several faces can share
        // one patch.
        for (std::size_t i = 0; i < s.triangles.size(); ++i) {
            const int f = region.triangleFaces[i];
            EXPECT_EQ(s.triangles[i].face, f);
            const std::string name = c.names[std::size_t(f)].empty() ? "wall" : c.names[std::size_t(f)];
            EXPECT_EQ(s.patches[std::size_t(s.triangles[i].patch)].name, name);
        }
        EXPECT_EQ(s.points.size(), region.surface.vertices.size());
        // The box has analytic faces, so it gets a face projector even with a null CAD shape; the
        // curve projector is absent without one.
        EXPECT_TRUE(s.faceProjector);
        EXPECT_FALSE(s.curveProjector);
    }
}

TEST(NativeGeometrySurface, RefusedRegionsLeaveAnEmptySurface)
{
    const geometry::SimulationRegion box = regionOf(unitBox(), std::vector<std::string>(6, "wall"));
    struct Case {
        const char* message;
        std::function<void(geometry::SimulationRegion&, geometry::Solid&)> change;
    };
    // Each change breaks one thing in an otherwise valid box. Indices are tried just outside their
    // range: -1 and 6 for six faces, and the vertex count itself for a vertex. A neighbour of 0 on
    // face 2 marks an internal interface, while a neighbour list of one entry for six faces counts
    // as incomplete.
    const Case cases[] = {
        {"Native triangle refers to an unknown geometric face.",
         [](auto& r, auto&) { r.triangleFaces[3] = -1; }},
        {"Native triangle refers to an unknown geometric face.",
         [](auto& r, auto&) { r.triangleFaces[0] = 6; }},
        {"Native meshing requires a single external boundary without internal interfaces.",
         [](auto& r, auto&) { r.faceNeighbours.assign(6, -1), r.faceNeighbours[2] = 0; }},
        {"Native triangle refers to an unknown vertex.",
         [](auto& r, auto&) { r.surface.triangles[1][2] = r.surface.vertices.size(); }},
        {"Native geometric face assignments are incomplete.",
         [](auto& r, auto&) { r.faceNames.pop_back(); }},
        {"Native geometric face assignments are incomplete.",
         [](auto& r, auto&) { r.triangleFaces.pop_back(); }},
        {"Native geometric face assignments are incomplete.",
         [](auto& r, auto&) { r.faceNeighbours = {-1}; }},
        {"Native geometric face assignments are incomplete.",
         [](auto&, auto& solid) { solid.kind = 99; }},
    };
    for (const Case& c : cases) {
        // Fresh copies for every case, so that one change does not carry over into the next.
        geometry::SimulationRegion region = box;
        geometry::Solid solid = unitBox();
        c.change(region, solid);
        Surface s;
        // The surface and the error text start out filled, so the checks below show that a refusal
        // clears the old surface and replaces the old message.
        s.points.push_back({1, 2, 3});
        std::string error = "old";
        EXPECT_FALSE(geometrySurface(region, solid, s, error, TopoDS_Shape()));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(s.points.empty() && s.triangles.empty() && s.patches.empty());
        EXPECT_FALSE(s.faceProjector);
    }
}

TEST(NativeGeometrySurface, AnalyticFacesProjectBoxCylinderAndSphere)
{
    geometry::Solid cylinder;
    ASSERT_TRUE(geometry::cylinderFromPoints({0, 0, 0}, {0.5, 0, 0}, {0, 0, 2}, cylinder));
    geometry::Solid sphere;
    ASSERT_TRUE(geometry::sphereFromPoints({0, 0, 0}, {0, 0, 0.75}, sphere));
    struct Case {
        geometry::Solid solid;
        Point query;
        double radius;  // of the answer from the z axis (cylinder) or origin (sphere); 0: box
    };
    // The queries lie off the solids. The box query is 0.5 above the top face; the cylinder query
    // is sqrt(2) from the axis against a radius of 0.5; the sphere query is about 2.29 from the
    // centre against 0.75.
    const Case cases[] = {{unitBox(), {0.25, 0.5, 1.5}, 0.0},
                          {cylinder, {1.0, 1.0, 1.0}, 0.5},
                          {sphere, {1.0, -2.0, 0.5}, 0.75}};
    for (const Case& c : cases) {
        const int faces = geometry::faceCount(c.solid);
        const geometry::SimulationRegion region =
            regionOf(c.solid, std::vector<std::string>(std::size_t(faces), "wall"));
        Surface s;
        std::string error;
        ASSERT_TRUE(geometrySurface(region, c.solid, s, error, TopoDS_Shape())) << error;
        ASSERT_TRUE(s.faceProjector);
        bool any = false;
        for (int f = 0; f < faces; ++f) {
            Point out;
            // A face may decline a query, which is no failure by itself; the check after the loop
            // asks only that at least one face answers.
            if (!s.faceProjector(f, c.query, out))
                continue;
            any = true;
            // An answer at z = 1 must be the query dropped straight down, (0.25, 0.5, 1.5) to
            // (0.25, 0.5, 1). Answers at other heights are not compared.
            if (c.radius == 0.0 && out.z == 1.0) {
                EXPECT_DOUBLE_EQ(out.x, 0.25);
                EXPECT_DOUBLE_EQ(out.y, 0.5);
            }
        }
        EXPECT_TRUE(any);
        Point out;
        // Face indices one below and one past the valid range must return false.
        EXPECT_FALSE(s.faceProjector(-1, c.query, out));
        EXPECT_FALSE(s.faceProjector(faces, c.query, out));
        if (c.radius > 0.0) {
            // The curved side: its projection lies at the radius.
            for (int f = 0; f < faces; ++f) {
                if (!s.faceProjector(f, c.query, out))
                    continue;
                // The distance is taken from the origin for the sphere and from the z axis for the
                // cylinder, where z plays no part. The search stops at the first face that matches
                // the radius.
                const double r = c.solid.kind == geometry::SolidKind::Sphere
                                     ? std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z)
                                     : std::hypot(out.x, out.y);
                if (std::fabs(r - c.radius) < 1e-12)
                    break;
                if (f == faces - 1)
                    ADD_FAILURE() << "no face projects onto the curved side";
            }
        }
    }

    // The cylinder through the surface stage: its samples stay within the deviation tolerance.
    const geometry::SimulationRegion region = regionOf(cylinder, {"wall", "inlet", "outlet"});
    Surface s;
    std::string error;
    ASSERT_TRUE(geometrySurface(region, cylinder, s, error, TopoDS_Shape())) << error;
    Options options;
    options.cellSize = 0.25;
    const SurfaceResult prepared = generateSurface(s, options, {}, {});
    ASSERT_EQ(prepared.message, "") << prepared.log;
    // The tolerance has to be positive for the bound on the next line to mean anything.
    EXPECT_GT(prepared.deviationTolerance, 0.0);
    EXPECT_LE(prepared.sampledDeviation, prepared.deviationTolerance);
    EXPECT_NE(prepared.log.find("Surface preparation uses the original trimmed CAD faces and "
                                "shared edges; no primitive fitting."),
              std::string::npos);
}

// Covers three parts in turn: repeated projection through the cache, the cache's size limit, and
// the curves shared by pairs of faces of a box.
TEST(NativeGeometrySurface, CadProjectionCacheAndSharedCurves)
{
    const TopoDS_Shape cone = BRepPrimAPI_MakeCone(1.0, 0.4, 2.0).Shape();
    const TopoDS_Shape bspline =
        BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(0.5, 1.0).Shape()).Shape();
    for (const TopoDS_Shape& shape : {cone, bspline}) {
        const std::vector<CadFace> faces = cadFacesOf(shape);
        // The side and two caps, for the cone and for the cylinder converted to NURBS alike.
        ASSERT_EQ(faces.size(), 3u);
        int iterative = 0;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            // Only faces that carry a projector are tried here; the plane faces of the box further
            // down have none. The count after the loop makes sure that the checks ran at least
            // once per shape.
            if (!faces[f].projector)
                continue;
            ++iterative;
            ProjectionCache cache;
            const Point query{0.9, 0.3, 0.6};
            Point first;
            Point second;
            ASSERT_TRUE(projectToCadFace(faces, cache, int(f), query, first));
            EXPECT_EQ(cache.size(), 1u);
            ASSERT_TRUE(projectToCadFace(faces, cache, int(f), query, second));
            EXPECT_TRUE(sameBits(first, second));
            EXPECT_EQ(cache.size(), 1u);
            // The answer comes from the cache before any geometry is asked.
            Point ignored;
            // Overwrites the entry of the same face and query with a point that is on neither
            // shape. Getting 7 back from the next projection can only come from the cache.
            cache.store({int(f), query.x, query.y, query.z}, {7, 7, 7}, ignored);
            ASSERT_TRUE(projectToCadFace(faces, cache, int(f), query, second));
            EXPECT_EQ(second.x, 7.0);
        }
        EXPECT_GE(iterative, 1);
    }

    ProjectionCache cache;
    Point out;
    for (int i = 0; i < 50000; ++i)
        cache.store({0, double(i), 0.0, 0.0}, {0, 0, 0}, out);
    // The cache holds 50000 entries. Storing one more new key empties it first, so only the new
    // entry remains and the size drops to 1. That key has the coordinates of the first entry but
    // another face, so the face is part of the key.
    EXPECT_EQ(cache.size(), 50000u);
    cache.store({1, 0.0, 0.0, 0.0}, {1, 2, 3}, out);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(out.z, 3.0);

    const std::vector<CadFace> box = cadFacesOf(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    const SharedCurveTable table = sharedCurvesOf(box);
    EXPECT_EQ(table.size(), 12u);  // every edge of the box joins two faces
    // A face shares no curve with itself, so the lookup fails.
    EXPECT_FALSE(projectToSharedCurve(table, 0, 0, {0.5, 0.5, 0.5}, out));
    int opposite = 0;
    for (int a = 0; a < 6; ++a) {
        for (int b = a + 1; b < 6; ++b) {
            // Keys hold the lower face index first. Of the 15 pairs of six faces 12 meet in an
            // edge, and the other 3 are the opposite sides.
            if (!table.count({a, b})) {
                ++opposite;
                EXPECT_FALSE(projectToSharedCurve(table, a, b, {0.5, 0.5, 0.5}, out));
                continue;
            }
            // The faces are passed in reverse on purpose: the lookup must find the curve in either
            // order.
            ASSERT_TRUE(projectToSharedCurve(table, b, a, {0.5, 0.5, 0.5}, out));
            // On a box edge: two coordinates at 0 or 1.
            int onSides = 0;
            for (const double x : {out.x, out.y, out.z})
                onSides += std::fabs(x) < 1e-9 || std::fabs(x - 1.0) < 1e-9;
            // From the centre of the cube the nearest point of an edge is its middle, such as
            // (0.5, 0, 1), with two coordinates on the sides. A corner would give three, hence at
            // least two.
            EXPECT_GE(onSides, 2);
        }
    }
    EXPECT_EQ(opposite, 3);
    for (const CadFace& f : box) {
        EXPECT_FALSE(f.projector);
        EXPECT_TRUE(f.naturalBounds);
    }
}

TEST(NativeGeometrySurface, NaturalBoundsOfPlanarFaces)
{
    const TopoDS_Face square = BRepBuilderAPI_MakeFace(gp_Pln(), 0.0, 2.0, 0.0, 1.0).Face();
    double u0, u1, v0, v1;
    const std::vector<CadFace> one = cadFacesOf(square);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].naturalBounds);
    // The parameter range of the plain rectangle is kept for the holed face too, since a hole
    // leaves the outer range unchanged.
    u0 = one[0].umin, u1 = one[0].umax, v0 = one[0].vmin, v1 = one[0].vmax;
    EXPECT_TRUE(hasNaturalBounds(square, u0, u1, v0, v1));

    // The hole runs clockwise, against the outer boundary, as an inner wire has to. Only this
    // second wire makes the bounds no longer natural.
    BRepBuilderAPI_MakeFace holed(square);
    BRepBuilderAPI_MakePolygon hole(gp_Pnt(0.5, 0.25, 0), gp_Pnt(0.5, 0.75, 0),
                                    gp_Pnt(1.5, 0.75, 0), gp_Pnt(1.5, 0.25, 0), true);
    holed.Add(hole.Wire());
    EXPECT_FALSE(hasNaturalBounds(holed.Face(), u0, u1, v0, v1));
}

TEST(NativeGeometrySurface, CadFacesAttachedAndTheirFailures)
{
    // Faces without an underlying surface: refused, not thrown.
    {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        // Three faces match the three of the region below, so the shape is not passed over for its
        // face count and its faces are actually read.
        for (int i = 0; i < 3; ++i) {
            TopoDS_Face face;
            builder.MakeFace(face);
            builder.Add(compound, face);
        }
        FaceListRegion r(3);
        Surface s;
        std::string error;
        EXPECT_FALSE(geometrySurface(r.region, r.solid, s, error, compound));
        EXPECT_EQ(error, "Native geometric face assignments are incomplete.");
        EXPECT_TRUE(s.points.empty() && s.triangles.empty() && !s.faceProjector);
    }
    // A null shape, or one with a different face count: no projectors, no failure.
    {
        FaceListRegion r(3);
        for (const TopoDS_Shape& shape :
             {TopoDS_Shape(), BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()}) {
            Surface s;
            std::string error;
            EXPECT_TRUE(geometrySurface(r.region, r.solid, s, error, shape)) << error;
            EXPECT_FALSE(s.faceProjector);
            EXPECT_FALSE(s.curveProjector);
            // The triangles are still delivered; only the projectors are left out, because the box
            // has six faces against the region's three.
            EXPECT_EQ(s.triangles.size(), 3u);
        }
    }
    // The analytic faces win over a CAD shape with as many faces.
    {
        const geometry::SimulationRegion region =
            regionOf(unitBox(), std::vector<std::string>(6, "wall"));
        Surface s;
        std::string error;
        ASSERT_TRUE(geometrySurface(region, unitBox(), s, error,
                                    BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()));
        EXPECT_TRUE(s.faceProjector);
        // Both sides have six faces, so the count alone would let the CAD shape through. The
        // missing curve projector shows that it was not used.
        EXPECT_FALSE(s.curveProjector);
    }
    // Eight threads projecting through copies of one Surface agree with one thread alone.
    const TopoDS_Shape shape =
        BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(0.5, 1.0).Shape()).Shape();
    FaceListRegion r(3);
    Surface shared;
    Surface alone;
    std::string error;
    // Two separate calls, so the expected values come from a surface that the threads never touch.
    ASSERT_TRUE(geometrySurface(r.region, r.solid, shared, error, shape)) << error;
    ASSERT_TRUE(geometrySurface(r.region, r.solid, alone, error, shape)) << error;
    ASSERT_TRUE(shared.faceProjector && shared.curveProjector);
    std::vector<Point> queries;
    // A helix of radius 0.8 around the cylinder of radius 0.5, almost two turns. It rises to z =
    // 1.19, so the last queries lie above the top at z = 1.
    for (int i = 0; i < 120; ++i)
        queries.push_back({0.8 * std::cos(0.1 * i), 0.8 * std::sin(0.1 * i), 0.01 * i});
    // Results are stored flat, three faces to a query: entry 13 is query 4, face 1.
    std::vector<Point> expected(queries.size() * 3);
    std::vector<char> expectedOk(expected.size());
    for (std::size_t q = 0; q < queries.size(); ++q) {
        for (int f = 0; f < 3; ++f)
            expectedOk[q * 3 + std::size_t(f)] =
                alone.faceProjector(f, queries[q], expected[q * 3 + std::size_t(f)]);
    }
    // One row per thread, so no two threads write to the same element and no lock is needed for
    // the results.
    std::vector<std::vector<Point>> got(8, std::vector<Point>(expected.size()));
    std::vector<std::vector<char>> gotOk(8, std::vector<char>(expected.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The copy is made on the main thread while the lambda is built; the row number is
        // captured by value because t changes as the loop goes on.
        threads.emplace_back([&, t, copy = shared] {
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // 7 has no common factor with the 360 entries, so each thread visits every entry
                // exactly once. The shift of 13 per thread makes them start apart and meet the
                // same queries at different moments.
                const std::size_t i = (k * 7 + std::size_t(t) * 13) % expected.size();
                gotOk[std::size_t(t)][i] =
                    copy.faceProjector(int(i % 3), queries[i / 3], got[std::size_t(t)][i]);
            }
        });
    }
    // All threads must have finished before their rows are read; they also hold references to
    // local variables of this test.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(gotOk[std::size_t(t)][i], expectedOk[i]) << t << " " << i;
            // Points are compared only where the projection succeeded, and then bit for bit, so
            // that the order of calls may not change even the last digit.
            if (expectedOk[i]) {
                EXPECT_TRUE(sameBits(got[std::size_t(t)][i], expected[i])) << t << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
