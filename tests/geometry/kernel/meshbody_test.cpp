/*
 * Builds small closed triangle meshes and checks what createMeshBody measures on them or why it
 * refuses them. A mesh holds vertices, triangles that index them and one region number per
 * triangle. On success the result carries the volume, the centroid and per-region areas, normals
 * and centres; on refusal it is null and the error string holds the message. Triangles run
 * counter-clockwise seen from outside, and the inward option turns a shell into a cavity.
 * isValidMeshBody runs on the same bad meshes and must give the same messages.
 */
#include "geometry/kernel/mesh.h"
#include "geometry/kernel/tessellation.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// The right-angled corner sits at o with legs of length s, so the volume is s^3 / 6. Each triangle
// is its own region; region 0 is the base, facing -z. Swapping two corners of every triangle turns
// all normals inward.
SolidMesh tetrahedron(Point3 o = {}, double s = 1, bool inward = false)
{
    SolidMesh m;
    m.vertices = {o, add(o, {s, 0, 0}), add(o, {0, s, 0}), add(o, {0, 0, s})};
    m.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (inward)
        for (Triangle& t : m.triangles)
            std::swap(t[1], t[2]);
    m.face_index = {0, 1, 2, 3};
    return m;
}

// Appends b to a, renumbering b's vertices.
SolidMesh joined(SolidMesh a, const SolidMesh& b)
{
    const std::uint64_t offset = a.vertices.size();
    a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (Triangle t : b.triangles)
        a.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    // Region numbers are not shifted: region 0 of b joins region 0 of a, so two cubes still make
    // six regions.
    a.face_index.insert(a.face_index.end(), b.face_index.begin(), b.face_index.end());
    return a;
}

SolidMesh cube(Point3 lo, double side, bool inward = false)
{
    return tessellateFaces(cubeFaces(lo, side, inward));
}

// A U-shaped prism 1 high whose volume centroid lies in its notch.
SolidMesh uPrism()
{
    // Area 9 - 2 = 7 and centroid height (9 * 1.5 - 2 * 2) / 7 = 1.36 put the centroid at x = 1.5,
    // y = 1.36, inside the notch that spans x from 1 to 2 above y = 1.
    const std::vector<Point3> u{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0},
                                {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    std::vector<Surface> faces;
    // polygonFace takes its normal from the first three points, so the second one must be a convex
    // corner. Reversed, the list starts (0, 3), (1, 3), (1, 1), whose cross product points down as
    // the bottom needs.
    std::vector<Point3> bottom(u.rbegin(), u.rend());
    std::vector<Point3> top;
    for (const Point3& p : u)
        top.push_back(add(p, {0, 0, 1}));
    faces.push_back(polygonFace(bottom));
    faces.push_back(polygonFace(top));
    for (std::size_t i = 0; i < u.size(); ++i) {
        const Point3 a = u[i], b = u[(i + 1) % u.size()];
        faces.push_back(polygonFace({a, b, add(b, {0, 0, 1}), add(a, {0, 0, 1})}));
    }
    return tessellateFaces(faces);
}

// Checks with EXPECT because ASSERT macros return without a value and so cannot stand in a
// function that returns a string.
std::string refusal(SolidMesh m, double tolerance = 0.0)
{
    std::string error;
    EXPECT_FALSE(createMeshBody(std::move(m), tolerance, error));
    return error;
}

}  // namespace

TEST(MeshBody, OutwardTetrahedron)
{
    std::string error = "untouched";
    const auto body = createMeshBody(tetrahedron({1, 2, 3}, 2), 1e-4, error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(body->region_areas.size(), 4u);
    EXPECT_DOUBLE_EQ(body->volume, 8.0 / 6);
    expectNear(body->centroid, {1.5, 2.5, 3.5}, 1e-15);
    EXPECT_EQ(body->deflection, 1e-4);
    expectSame(body->region_normals[0], {0, 0, -1});
    // The slanted face is equilateral with side 2 * sqrt(2), so its area is sqrt(3) / 4 * 8.
    EXPECT_DOUBLE_EQ(body->region_areas[3], std::sqrt(3.0) / 2 * 4);
    expectNear(body->region_centres[0], {1 + 2.0 / 3, 2 + 2.0 / 3, 3}, 1e-15);
}

TEST(MeshBody, CubeWithCavity)
{
    std::string error;
    const auto body =
        createMeshBody(joined(cube({0, 0, 0}, 3), cube({1, 1, 1}, 1, true)), 0, error);
    ASSERT_TRUE(body) << error;
    EXPECT_DOUBLE_EQ(body->volume, 26.0);
    EXPECT_TRUE(body->contains({0.5, 0.5, 0.5}));
    EXPECT_FALSE(body->contains({1.5, 1.5, 1.5}));
    EXPECT_FALSE(body->contains({4, 1, 1}));
    EXPECT_EQ(refusal(joined(cube({0, 0, 0}, 3), cube({5, 1, 1}, 1, true))),
              "An inward mesh shell lies outside its body.");
}

TEST(MeshBody, RefusedMeshes)
{
    const std::string outerShell =
        "A mesh body must have one outer shell; disconnected volumes must be separate bodies.";
    const std::string open =
        "The mesh boundary is open, duplicated or non-manifold. The original bodies were retained.";
    SolidMesh missing = cube({0, 0, 0}, 1);
    // The region number goes with its triangle, which keeps both lists the same length and leaves
    // the open edges as the defect.
    missing.triangles.pop_back();
    missing.face_index.pop_back();
    SolidMesh duplicated = cube({0, 0, 0}, 1);
    duplicated.triangles.push_back(duplicated.triangles[3]);
    duplicated.face_index.push_back(1);
    // The second tetrahedron starts at the first one's apex. After welding, every edge still has
    // two triangles, and only the shared vertex joins two separate fans.
    SolidMesh pinched = joined(tetrahedron(), tetrahedron({0, 0, 1}));
    // Weld the second tetrahedron's first vertex onto the first one's apex.
    for (Triangle& t : pinched.triangles)
        for (auto& v : t)
            if (v == 4)
                v = 3;
    SolidMesh gap = tetrahedron();
    // The regions become 0, 2, 2, 3, so number 1 has no triangle.
    for (std::int32_t& r : gap.face_index)
        r = r == 1 ? 2 : r;
    SolidMesh hugeRegion = tetrahedron();
    hugeRegion.face_index[0] = 100000;
    SolidMesh negativeRegions = tetrahedron();
    negativeRegions.face_index = {-1, -2, -1, -1};
    SolidMesh oneNegative = tetrahedron();
    oneNegative.face_index[2] = -1;
    SolidMesh threeVertices = tetrahedron();
    threeVertices.vertices.pop_back();
    SolidMesh repeatedIndex = tetrahedron();
    repeatedIndex.triangles[1] = {0, 1, 1};
    SolidMesh collinear = tetrahedron();
    collinear.vertices.push_back({0.5, 0, 0});
    // Vertex 4 lies on the line from 0 to 1. Replacing a corner also opens the boundary, yet the
    // zero area is what gets reported.
    collinear.triangles[1] = {0, 1, 4};
    SolidMesh nan = tetrahedron();
    nan.vertices[2].y = std::numeric_limits<double>::quiet_NaN();

    const struct {
        const char* name;
        SolidMesh mesh;
        double tolerance;
        std::string message;
    } cases[] = {
        {"inward tetrahedron", tetrahedron({}, 1, true), 0, outerShell},
        {"two tetrahedra", joined(tetrahedron(), tetrahedron({5, 0, 0})), 0, outerShell},
        {"missing triangle", missing, 0, open},
        {"duplicated triangle", duplicated, 0, open},
        {"shared vertex", pinched, 0, "The mesh boundary contains a pinched vertex."},
        {"regions 0 and 2 only", gap, 0, "A mesh face region is empty."},
        {"region 100000", hugeRegion, 0, "Invalid mesh face regions."},
        {"all regions negative", negativeRegions, 0, "Invalid mesh face regions."},
        {"one negative region", oneNegative, 0, "Invalid triangle indices."},
        {"three vertices", threeVertices, 0, "Invalid triangle boundary or surface tolerance."},
        {"negative tolerance", tetrahedron(), -1e-9,
         "Invalid triangle boundary or surface tolerance."},
        {"NaN tolerance", tetrahedron(), std::nan(""),
         "Invalid triangle boundary or surface tolerance."},
        {"repeated vertex number", repeatedIndex, 0, "Invalid triangle indices."},
        {"collinear triangle", collinear, 0, "A mesh triangle has zero area."},
        {"NaN vertex", nan, 0, "A mesh vertex is not finite."},
        // Normals whose length underflows, lies among the subnormal numbers or overflows.
        {"vanishing tetrahedron", tetrahedron({}, 1e-162), 0, "A mesh triangle has zero area."},
        {"tiny tetrahedron", tetrahedron({}, 1e-160), 0, "A mesh shell has zero volume."},
        {"huge tetrahedron", tetrahedron({}, 1e160), 0, "A mesh triangle has zero area."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.mesh, c.tolerance), c.message) << c.name;
        // The check alone, which keeps no measures, reaches the same verdict.
        std::string error;
        EXPECT_FALSE(isValidMeshBody(c.mesh, c.tolerance, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
    std::string error;
    // The normals have components of 1e-180 and 1e180, whose squares leave the range of double, so
    // their length cannot come from a plain sum of squares. The cubes of the sizes, 1e-270 and
    // 1e270, still fit, so the volume is usable.
    EXPECT_TRUE(isValidMeshBody(tetrahedron({}, 1e-90), 0, error)) << error;
    EXPECT_TRUE(isValidMeshBody(tetrahedron({}, 1e90), 0, error)) << error;
}

TEST(MeshBody, InteriorPoint)
{
    std::string error;
    const auto convex = createMeshBody(cube({0, 0, 0}, 2), 0, error);
    ASSERT_TRUE(convex) << error;
    Point3 p;
    ASSERT_TRUE(convex->interiorPoint(p));
    expectSame(p, convex->centroid);

    const auto u = createMeshBody(uPrism(), 0, error);
    ASSERT_TRUE(u) << error;
    // With the centroid outside, interiorPoint has to find another point here, where the convex
    // cube could return its centroid unchanged.
    EXPECT_FALSE(u->contains(u->centroid));
    ASSERT_TRUE(u->interiorPoint(p));
    EXPECT_TRUE(u->contains(p));
    EXPECT_NEAR(p.z, 0.5, 0.5);
}
