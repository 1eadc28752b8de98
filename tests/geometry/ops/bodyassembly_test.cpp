/*
 * Takes faces one at a time from solids and surfaces, then joins lists of such faces into a closed
 * body. The assembly cases start from the full set of a box's sides and pass it on whole, one side
 * short, reversed, doubled or corrupted. The result's status tells the outcomes apart: 0 while the
 * shell is still open, 1 for a finished body, 2 for a refused selection. Each corruption is made
 * on its own copy of the list, so the cases stay independent.
 */
#include "geometry/ops/bodyassembly.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Entry f of the result is face f of the solid. With analytic false the exact face is dropped and
// only the triangles remain, which decides whether assembleBody returns an analytic or a mesh
// solid.
std::vector<BodyFace> boxFaces(const Solid& s, bool analytic = true)
{
    std::vector<BodyFace> faces;
    for (int f = 0; f < faceCount(s); ++f) {
        BodyFace face;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(solidBodyFace(s, f, face));
        if (!analytic)
            face.analyticFace.reset();
        faces.push_back(face);
    }
    return faces;
}

const char* kOpen = "Select more faces to close the shell. Coincident boundaries are required.";

}  // namespace

TEST(BodyFaces, FacesOfSolidsAndSurfaces)
{
    const Solid cube = box({0, 0, 0}, {1, 2, 3});
    BodyFace face;
    // A marker value: if it is still there after the three refused calls, a failed call leaves its
    // output alone.
    face.deflection = -7;
    EXPECT_FALSE(solidBodyFace(cube, -1, face));
    EXPECT_FALSE(solidBodyFace(cube, 6, face));
    EXPECT_FALSE(solidBodyFace(Solid{}, 0, face));
    EXPECT_EQ(face.deflection, -7);  // untouched

    ASSERT_TRUE(solidBodyFace(cube, 4, face));
    ASSERT_TRUE(face.analyticFace.has_value());
    EXPECT_EQ(face.analyticFace->kind, AnalyticFaceKind::Plane);
    EXPECT_EQ(face.mesh.vertices.size(), 4u);  // only the corners of that side
    EXPECT_EQ(face.mesh.triangles.size(), 2u);
    for (const Point3& v : face.mesh.vertices)
        EXPECT_EQ(v.z, 0);
    // The triangles of a flat side reproduce it exactly, so there is no deviation to record.
    EXPECT_EQ(face.deflection, 0);

    const Solid pin = cylinder({0, 0, 0}, 1, 2);
    ASSERT_TRUE(solidBodyFace(pin, 0, face));
    const auto b = boundingBox(pin);
    // A curved face records the tolerance of its triangulation. For radius 1 and height 2 the
    // exact box is 2 x 2 x 2, its diagonal about 3.46 and the deflection about 1.7e-3.
    EXPECT_DOUBLE_EQ(face.deflection, 5e-4 * magnitude(subtract(b.second, b.first)));

    const Solid body = meshSolid(boxMesh({0, 0, 0}, {1, 1, 1}), 2e-3);
    ASSERT_TRUE(solidBodyFace(body, 2, face));
    // The same face object is reused throughout, so this also shows that no analytic face from the
    // earlier calls survives.
    EXPECT_FALSE(face.analyticFace.has_value());
    EXPECT_EQ(face.deflection, 2e-3);

    Surface construction;
    ASSERT_TRUE(faceSurface(cube, 0, construction));
    // The surface comes from a valid side of the cube; the flag alone makes the call refuse it.
    construction.construction = true;
    EXPECT_FALSE(surfaceBodyFace(construction, face));
    Surface triangulated;
    SurfaceMesh own;
    own.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    own.triangles = {{0, 1, 2}};
    ASSERT_TRUE(surfaceFromMesh(own, 0.25, triangulated));
    ASSERT_TRUE(surfaceBodyFace(triangulated, face));
    EXPECT_FALSE(face.analyticFace.has_value());
    EXPECT_EQ(face.deflection, 0.25);
    EXPECT_EQ(face.mesh.triangles.size(), 1u);
}

TEST(AssembleBody, ClosingABoxFaceByFace)
{
    const Solid cube = box({0, 0, 0}, {1, 1, 1});
    // An empty selection counts as not closed yet, not as an error.
    EXPECT_EQ(assembleBody({}).status, 0);
    for (bool analytic : {true, false}) {
        std::vector<BodyFace> faces = boxFaces(cube, analytic);
        const BodyFace last = faces.back();
        faces.pop_back();
        const BodyAssemblyResult open = assembleBody(faces);
        EXPECT_EQ(open.status, 0);
        EXPECT_EQ(open.message, kOpen);
        faces.push_back(last);
        const BodyAssemblyResult closed = assembleBody(faces);
        ASSERT_EQ(closed.status, 1) << closed.message;
        EXPECT_TRUE(closed.message.empty());
        EXPECT_EQ(closed.body.kind, analytic ? SolidKind::Analytic : SolidKind::Mesh);
        EXPECT_NEAR(volume(closed.body), 1, 1e-12);
        if (!analytic) {
            EXPECT_EQ(faceCount(closed.body), 6);
        }
    }

    // Every face turned inward still gives an outward body.
    std::vector<BodyFace> inward = boxFaces(cube, false);
    // Swapping two indices reverses a triangle's winding. All six sides are turned alike, so the
    // shell stays consistent and only its overall orientation has to be corrected.
    for (BodyFace& f : inward) {
        for (auto& t : f.mesh.triangles)
            std::swap(t[1], t[2]);
    }
    const BodyAssemblyResult flipped = assembleBody(inward);
    ASSERT_EQ(flipped.status, 1) << flipped.message;
    EXPECT_NEAR(volume(flipped.body), 1, 1e-12);
}

TEST(AssembleBody, Rejections)
{
    const Solid cube = box({0, 0, 0}, {1, 1, 1});
    const std::vector<BodyFace> six = boxFaces(cube, false);

    std::vector<BodyFace> many(4097, six[0]);
    EXPECT_EQ(assembleBody(many).message, "Body assembly is limited to 4096 selected faces.");
    // The limit is inclusive. 4096 copies of one side still cannot form a body, so only the
    // absence of the limit message is checked.
    many.pop_back();
    EXPECT_NE(assembleBody(many).message, "Body assembly is limited to 4096 selected faces.");

    std::vector<BodyFace> twice = six;
    // Each of the four edges of side 0 now belongs to three faces instead of two.
    twice.push_back(six[0]);
    EXPECT_EQ(assembleBody(twice).message,
              "The selected faces have a non-manifold or duplicated edge.");

    std::vector<BodyFace> two = six;
    // Both boxes are closed in themselves, so the edges pass; the gap from x = 1 to x = 3 leaves
    // two shells.
    for (const BodyFace& f : boxFaces(box({3, 0, 0}, {4, 1, 1}), false))
        two.push_back(f);
    EXPECT_EQ(assembleBody(two).message, "The selected faces must form one connected shell.");

    std::vector<BodyFace> badIndex = six;
    // Far beyond the few vertices that a single side carries.
    badIndex[2].mesh.triangles[0][1] = 99;
    EXPECT_EQ(assembleBody(badIndex).message,
              "A selected face contains an invalid triangle index.");

    std::vector<BodyFace> empty = six;
    empty[1].mesh.triangles.clear();
    EXPECT_EQ(assembleBody(empty).message, "A selected face has no valid triangles.");

    std::vector<BodyFace> nan = six;
    nan[3].mesh.vertices[0].x = NAN;
    EXPECT_EQ(assembleBody(nan).message, "A selected face contains an invalid coordinate.");
    for (const BodyAssemblyResult& r :
         {assembleBody(twice), assembleBody(two), assembleBody(badIndex)}) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.body.kind, SolidKind::Box);  // a default solid
    }
}
