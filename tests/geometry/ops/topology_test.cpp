/*
 * Checks how solids are put together from loose polygon fragments, how a solid is turned into
 * triangles at a given tolerance, and how an edited mesh becomes solids again. A fragment is a
 * polygon with the operand and region it came from; the helpers build fragment lists for boxes and
 * prisms, and rebuild() passes them to reconstructTopology() along with stand-alone triangle sets.
 * Results are judged by volume, face count, shell count and the source recorded for each face.
 * Failures arrive in two ways: reconstructTopology() throws, while rebuildEditedMesh() returns a
 * status and a message.
 */
#include "geometry/ops/tessellation.h"
#include "geometry/ops/topology.h"

#include "opstestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// The sides of a unit box as one square fragment each (regions 0..5 as in boxMesh).
std::vector<MeshFragment> boxFragments(Point3 lo, Point3 hi, std::int32_t operand = 0)
{
    const SolidMesh m = boxMesh(lo, hi);
    std::vector<MeshFragment> fragments;
    for (int f = 0; f < 6; ++f) {
        // Relies on boxMesh() storing two triangles per side, in side order, with the second
        // triangle ending in the corner the first one lacks. The square is then the first triangle
        // plus that corner, with the winding kept.
        const auto& t0 = m.triangles[2 * f];
        const auto& t1 = m.triangles[2 * f + 1];
        fragments.push_back(
            {{m.vertices[t0[0]], m.vertices[t0[1]], m.vertices[t0[2]], m.vertices[t1[2]]},
             operand,
             f});
    }
    return fragments;
}

std::unique_ptr<TriangleSet> regionSet(int regions, std::vector<int> keep = {})
{
    // One flat triangle per region, each in its own plane, so no region merges by accident.
    SolidMesh m;
    for (int r = 0; r < regions; ++r) {
        const double z = r;
        // Read before the insert, while the size is still the index of the first new vertex.
        const std::uint64_t b = m.vertices.size();
        m.vertices.insert(m.vertices.end(), {{0, 0, z}, {1, 0, z}, {0, 1, z}});
        m.triangles.push_back({b, b + 1, b + 2});
        m.face_index.push_back(r);
    }
    return buildTriangleSet(m, regions, keep, false, 2e-11);
}

BooleanResult rebuild(const std::vector<MeshFragment>& fragments, int regions = 6)
{
    // One set serves as both operands. It must have an entry for each region the fragments name,
    // hence the n + 2 passed for a prism of n sides.
    const auto set = regionSet(regions);
    BooleanResult result;
    // An exception from here is left to the caller; the test of failure messages depends on that.
    reconstructTopology(fragments, *set, *set, {0, 0, 0}, 1.0, 0.0, result, 2e-9);
    return result;
}

// A regular prism of n sides: n side quads (regions 0..n-1) and two n-gon caps (n, n+1).
std::vector<MeshFragment> prismFragments(int n)
{
    std::vector<MeshFragment> fragments;
    MeshFragment bottom{{}, 0, n};
    MeshFragment top{{}, 0, n + 1};
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * kPi * i / n;
        // For the last side this angle is 2 * kPi and not 0, so p1 differs from the first p0 by a
        // rounding error of about 1e-16. The rebuild has to weld the two for the prism to close.
        const double a1 = 2 * kPi * (i + 1) / n;
        const Point3 p0{0.4 * std::cos(a0), 0.4 * std::sin(a0), -0.2};
        const Point3 p1{0.4 * std::cos(a1), 0.4 * std::sin(a1), -0.2};
        fragments.push_back({{p0, p1, add(p1, {0, 0, 0.4}), add(p0, {0, 0, 0.4})}, 0, i});
        // The top runs counterclockwise seen from above. The bottom is filled from the front and
        // so runs the other way, which makes both normals point outwards and lets each shared edge
        // run in opposite directions in its two polygons.
        top.polygon.push_back(add(p0, {0, 0, 0.4}));
        bottom.polygon.insert(bottom.polygon.begin(), p0);
    }
    fragments.push_back(bottom);
    fragments.push_back(top);
    return fragments;
}

// Faces are numbered in the order the rebuild meets them; each must name the box side (the
// region of boxMesh) that it lies on, with its outward normal.
void expectBoxSidesAsSources(const Solid& s, const std::vector<std::vector<FaceSource>>& sources)
{
    // Indexed by box side: -x, +x, -y, +y, -z, +z.
    const Point3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // A failed ASSERT leaves this helper only; the calling test carries on after it.
    ASSERT_EQ(faceCount(s), 6);
    ASSERT_EQ(sources.size(), 6u);
    std::vector<int> seen(6, 0);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(sources[f].size(), 1u);
        EXPECT_EQ(sources[f][0].operand, 0);
        const int side = sources[f][0].face;
        // Must come before the lines below, which use side as an index.
        ASSERT_TRUE(side >= 0 && side < 6);
        ++seen[side];
        const Point3 n = faceNormalAt(s, f);
        expectNear(scale(n, 1.0 / magnitude(n)), normals[side], 1e-12);
    }
    // Each side has to turn up exactly once, in whatever order the faces were numbered.
    EXPECT_EQ(seen, std::vector<int>(6, 1));
}

}  // namespace

TEST(ReconstructTopology, ClosedBoxFromSquareFragments)
{
    const BooleanResult r = rebuild(boxFragments({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}));
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_EQ(r.solids[0].kind, SolidKind::FaceList);  // planar faces convert to native surfaces
    EXPECT_NEAR(volume(r.solids[0]), 1.0, 1e-12);
    expectBoxSidesAsSources(r.solids[0], r.faceSources[0]);

    // Fragments that weld to fewer than three points or have no area add nothing.
    auto extra = boxFragments({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    // The first two corners are 1e-10 apart and weld, leaving two points. The fragment after this
    // one keeps three points, but they lie on one line.
    extra.push_back({{{0, 0, 0}, {1e-10, 0, 0}, {0.1, 0, 0}}, 0, 2});
    extra.push_back({{{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}}, 0, 3});
    const BooleanResult same = rebuild(extra);
    ASSERT_EQ(same.solids.size(), 1u);
    EXPECT_NEAR(volume(same.solids[0]), 1.0, 1e-12);

    BooleanResult none;
    const auto set = regionSet(6);
    // An empty fragment list gives an empty result without an exception, unlike a list whose
    // fragments all collapse, which fails with "no enclosed volume".
    reconstructTopology({}, *set, *set, {0, 0, 0}, 1, 0, none, 2e-9);
    EXPECT_TRUE(none.solids.empty());
}

TEST(ReconstructTopology, ManyFacesStayAMeshBodyAndPolygonsBecomeFans)
{
    const int n = 255;  // 255 sides and two caps: 257 faces
    const BooleanResult r = rebuild(prismFragments(n), n + 2);
    ASSERT_EQ(r.solids.size(), 1u);
    const Solid& prism = r.solids[0];
    ASSERT_EQ(prism.kind, SolidKind::Mesh);
    EXPECT_EQ(faceCount(prism), n + 2);
    // Each quad becomes four triangles around its centre, each cap n triangles.
    EXPECT_EQ(prism.mesh_body->triangles.size(), std::size_t(4 * n + 2 * n));
    // Area of a regular n-gon, 0.5 * n * r^2 * sin(2 * kPi / n), with r = 0.4 and so r^2 = 0.16.
    // The height is also 0.4, from -0.2 to 0.2.
    const double area = 0.5 * n * 0.16 * std::sin(2 * kPi / n);
    EXPECT_NEAR(volume(prism), area * 0.4, 1e-12);

    // 254 sides and two caps make 256 faces, which still become native surfaces; one more face, as
    // above, keeps the body a mesh.
    const BooleanResult fewer = rebuild(prismFragments(254), 256);
    ASSERT_EQ(fewer.solids.size(), 1u);
    EXPECT_EQ(fewer.solids[0].kind, SolidKind::FaceList);
}

TEST(ReconstructTopology, TJunctionsAreRepaired)
{
    // The top of the box in two halves: the half-way points lie on the edges of the -y and +y
    // sides, which must take them over to close the surface.
    auto fragments = boxFragments({0, 0, 0}, {1, 1, 1});
    // Fragment 5 is the +z side, cut down here to x from 0 to 0.5; the next line adds the other
    // half. The new corners (0.5, 0, 1) and (0.5, 1, 1) fall in the middle of edges of the
    // neighbouring sides.
    fragments[5].polygon = {{0, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0, 1, 1}};
    fragments.push_back({{{0.5, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5, 1, 1}}, 0, 5});
    const BooleanResult r = rebuild(fragments);
    ASSERT_EQ(r.solids.size(), 1u);
    EXPECT_NEAR(volume(r.solids[0]), 1.0, 1e-12);
    // Both halves carry operand 0 and region 5 and lie in one plane, so they come back as one face
    // and the count stays at 6.
    EXPECT_EQ(faceCount(r.solids[0]), 6);
}

TEST(ReconstructTopology, ShellsCavitiesAndBodies)
{
    // Nested: a big box with a cavity holding a small box that has its own cavity.
    std::vector<MeshFragment> fragments;
    // Reversing the polygons turns their normals inwards, which marks a box as a cavity. Inside
    // this test the lambda hides the vector function add() used by prismFragments().
    auto add = [&fragments](Point3 lo, Point3 hi, bool cavity) {
        auto box = boxFragments(lo, hi);
        for (auto& f : box) {
            if (cavity)
                std::reverse(f.polygon.begin(), f.polygon.end());
            fragments.push_back(f);
        }
    };
    // The boxes are not added in nesting order: the cavity from 0.4 to 0.6 comes before the body
    // that holds it. That cavity lies within both outer boxes and must go to the inner one.
    add({0, 0, 0}, {1, 1, 1}, false);
    add({0.4, 0.4, 0.4}, {0.6, 0.6, 0.6}, true);
    add({0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, false);
    add({0.1, 0.1, 0.1}, {0.9, 0.9, 0.9}, true);
    const BooleanResult r = rebuild(fragments);
    ASSERT_EQ(r.solids.size(), 2u);
    // The cavity from 0.1 to 0.9 has sides of 0.8 and takes 0.512 from the unit box. The inner
    // body has sides of 0.6, volume 0.216, less a cavity with sides of 0.2, volume 0.008.
    EXPECT_NEAR(volume(r.solids[0]), 1.0 - 0.512, 1e-12);
    EXPECT_NEAR(volume(r.solids[1]), 0.216 - 0.008, 1e-12);
    EXPECT_EQ(shellCount(solidMesh(r.solids[0])), 2);
    EXPECT_EQ(shellCount(solidMesh(r.solids[1])), 2);
}

TEST(ReconstructTopology, FailureMessages)
{
    struct Case {
        const char* name;
        std::vector<MeshFragment> fragments;
        const char* message;
    };
    std::vector<MeshFragment> flipped = boxFragments({0, 0, 0}, {1, 1, 1});
    // The reversed side now runs along its four edges in the same direction as its neighbours, so
    // those edges no longer pair up.
    std::reverse(flipped[2].polygon.begin(), flipped[2].polygon.end());
    std::vector<MeshFragment> open = boxFragments({0, 0, 0}, {1, 1, 1});
    // Drops the +z side and leaves four edges with a face on one side only.
    open.pop_back();
    std::vector<MeshFragment> lonelyCavity = boxFragments({0, 0, 0}, {1, 1, 1});
    // A box turned inside out from x = 2 to 3, beside the solid one and not within it.
    for (auto f : boxFragments({2, 0, 0}, {3, 1, 1})) {
        std::reverse(f.polygon.begin(), f.polygon.end());
        lonelyCavity.push_back(f);
    }
    // The same triangle in both windings: all its edges pair up, yet it encloses nothing.
    const std::vector<MeshFragment> sheet = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0},
                                             {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 0, 1}};
    // An arrow head: its centroid sees one edge from behind.
    const std::vector<MeshFragment> arrow = {
        {{{0, 0, 0}, {1, 0.5, 0}, {0, 1, 0}, {0.9, 0.5, 0}}, 0, 0}};
    const std::vector<MeshFragment> slivers = {{{{0, 0, 0}, {1e-10, 0, 0}, {0, 0, 0}}, 0, 0}};
    const char* openMessage = "The Boolean result has an open or non-manifold boundary. The "
                              "original bodies were retained.";
    // In the arrow case the average of the corners is (0.475, 0.5), left of the inner corner at x
    // = 0.9 and so outside the outline. Triangles fanned around such a point cannot all face the
    // same way.
    const std::vector<Case> cases = {
        {"flipped side", flipped, openMessage},
        {"missing side", open, openMessage},
        {"cavity outside", lonelyCavity, "A cavity has no enclosing body."},
        {"two-sided sheet", sheet, "The Boolean produced a zero-thickness component."},
        {"arrow", arrow,
         "A trimmed triangle collapsed during topology reconstruction. The original bodies were "
         "retained."},
        {"nothing left", slivers, "The Boolean result has no enclosed volume."},
    };
    for (const Case& c : cases) {
        // The whole text is compared, so rewording a message means changing this table too.
        EXPECT_EQ(thrownMessage([&] { rebuild(c.fragments); }), c.message) << c.name;
    }
}

TEST(ReconstructTopology, CoplanarFacesMergeUnlessKeptSeparate)
{
    // Two unit boxes side by side along x, without their touching sides: the tops (region 5 of
    // each operand) are coplanar and merge into one face naming both.
    std::vector<MeshFragment> fragments;
    for (auto f : boxFragments({0, 0, 0}, {1, 1, 1}, 0)) {
        // The first box loses its +x side and the second its -x side. Both are open at x = 1,
        // where their rims meet, and together they close a box of 2 by 1 by 1.
        if (f.region != 1)
            fragments.push_back(f);
    }
    for (auto f : boxFragments({1, 0, 0}, {2, 1, 1}, 1)) {
        if (f.region != 0)
            fragments.push_back(f);
    }
    SolidMesh planar = boxMesh({0, 0, 0}, {1, 1, 1});
    const auto setA = buildTriangleSet(planar, 6, {}, false, 2e-11);
    const auto setB = buildTriangleSet(planar, 6, {}, false, 2e-11);
    BooleanResult merged;
    reconstructTopology(fragments, *setA, *setB, {0, 0, 0}, 1, 0, merged, 2e-9);
    ASSERT_EQ(merged.solids.size(), 1u);
    // Ten fragments go in and four coplanar pairs merge, which leaves 6 faces. The two end sides
    // have no partner.
    EXPECT_EQ(faceCount(merged.solids[0]), 6);
    int both = 0;
    for (const auto& sources : merged.faceSources[0])
        both += sources.size() == 2 ? 1 : 0;
    EXPECT_EQ(both, 4);  // bottom, top and the two long sides

    // Keeping region 5 in the first operand alone is enough to stop the two tops from merging; the
    // other three pairs still do, which gives 7 faces.
    const auto keepTop = buildTriangleSet(planar, 6, {5}, false, 2e-11);
    BooleanResult kept;
    reconstructTopology(fragments, *keepTop, *setB, {0, 0, 0}, 1, 0, kept, 2e-9);
    ASSERT_EQ(kept.solids.size(), 1u);
    EXPECT_EQ(faceCount(kept.solids[0]), 7);
}

TEST(TessellateAtTolerance, SegmentsFollowTheTolerance)
{
    // A cylinder with a bounding-box diagonal of 1 (4·segments triangles).
    const Solid c = cylinder({0, 0, 0}, 0.25, std::sqrt(0.5));
    // The count has a floor of 16 segments, reached by tolerances of 0.1 and above, and 1.9e-5
    // still works with 512 while 1.8e-5 is refused below. At 0.001 the 72 segments keep the chords
    // within about 0.00024 of the circle of radius 0.25.
    struct Case {
        double tolerance;
        std::size_t segments;
    };
    for (const Case& k : {Case{0.001, 72}, Case{5e-4, 100}, Case{0.1, 16}, Case{2, 16}, Case{5, 16},
                          Case{1.9e-5, 512}}) {
        // Starts from 0 for each case because the call only raises this value; a shared variable
        // would keep the largest tolerance so far.
        double deflection = 0;
        const SolidMesh m = tessellateAtTolerance(c, k.tolerance, deflection);
        EXPECT_EQ(m.triangles.size(), 4 * k.segments) << k.tolerance;
        EXPECT_EQ(deflection, k.tolerance);
    }
    const std::string limit = "The requested surface tolerance exceeds the current tessellation "
                              "limit. Increase the tolerance.";
    // A NaN compares false with any limit, so it slips past a check that only asks whether the
    // tolerance is too small.
    for (double bad : {1.8e-5, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        double deflection = 0;
        EXPECT_EQ(thrownMessage([&] { tessellateAtTolerance(c, bad, deflection); }), limit);
    }
    double deflection = 0.5;
    // A box is flat all over and needs no refinement, so even a tolerance of 0 is accepted and the
    // deflection is left alone.
    EXPECT_EQ(tessellateAtTolerance(box({0, 0, 0}, {1, 1, 1}), 0, deflection).triangles.size(),
              12u);
    EXPECT_EQ(deflection, 0.5);
    tessellateAtTolerance(c, 0.001, deflection);
    EXPECT_EQ(deflection, 0.5);  // only ever raised
}

TEST(TessellateAtTolerance, LargeMeshBodiesHaveTheirFlatFacesCoarsened)
{
    // A grid box has 12 * k^2 triangles. These two sizes lie on either side of the count at which
    // coarsening starts.
    for (int k : {9, 10}) {  // 972 and 1200 triangles
        const Solid body = meshSolid(gridBoxMesh(k), 1e-3);
        double deflection = 0;
        const SolidMesh m = tessellateAtTolerance(body, 0.5, deflection);
        // What is reported is the deflection the mesh body was made with, not the requested 0.5.
        EXPECT_EQ(deflection, 1e-3);
        // The smaller body comes back with all its triangles.
        if (k == 9) {
            EXPECT_EQ(m.triangles.size(), 972u);
            continue;
        }
        // Each side's outline keeps the 4k points of its boundary, so a side becomes 4k - 2
        // triangles instead of 2k^2.
        ASSERT_EQ(m.triangles.size(), std::size_t(6 * (4 * k - 2)));
        std::vector<int> perFace(6, 0);
        // at() throws on a face number outside 0 to 5, where plain indexing would write past the
        // vector.
        for (std::int32_t f : m.face_index)
            ++perFace.at(static_cast<std::size_t>(f));
        // For k = 10 each side has 38 triangles where it had 200, 228 in all.
        EXPECT_EQ(perFace, std::vector<int>(6, 4 * k - 2));
        // Same faces: face 4 is still the bottom.
        for (std::size_t i = 0; i < m.triangles.size(); ++i) {
            if (m.face_index[i] == 4) {
                for (auto v : m.triangles[i])
                    EXPECT_EQ(m.vertices[v].z, 0);
            }
        }
    }
}

TEST(RebuildEditedMesh, RebuildsClosedMeshes)
{
    const BooleanResult cube = rebuildEditedMesh(boxMesh({0, 0, 0}, {1, 1, 1}), 0);
    ASSERT_EQ(cube.status, 0);
    EXPECT_TRUE(cube.message.empty());
    ASSERT_EQ(cube.solids.size(), 1u);
    expectBoxSidesAsSources(cube.solids[0], cube.faceSources[0]);

    // Regions with gaps; two opposite sides share one region each.
    SolidMesh gaps = boxMesh({0, 0, 0}, {1, 1, 1});
    // Region numbers 0, 2 and 7 leave gaps on purpose. The faces must report these numbers, not
    // positions in a renumbered list.
    const std::int32_t regionOfSide[6] = {0, 0, 2, 2, 7, 7};
    // f still holds the side number when it is used as the index, and is then overwritten with the
    // new region.
    for (auto& f : gaps.face_index)
        f = regionOfSide[f];
    const BooleanResult gapped = rebuildEditedMesh(gaps, 0);
    ASSERT_EQ(gapped.status, 0) << gapped.message;
    // Opposite sides are not coplanar or even connected, yet the two sides of a region stay one
    // face, so three faces are expected.
    ASSERT_EQ(gapped.faceSources[0].size(), 3u);
    std::vector<std::int32_t> regions;
    for (const auto& sources : gapped.faceSources[0]) {
        ASSERT_EQ(sources.size(), 1u);
        regions.push_back(sources[0].face);
    }
    // Sorted because the order of the faces is not part of what is checked.
    std::sort(regions.begin(), regions.end());
    EXPECT_EQ(regions, (std::vector<std::int32_t>{0, 2, 7}));

    SolidMesh two = boxMesh({0, 0, 0}, {1, 1, 1});
    appendMesh(two, boxMesh({2, 0, 0}, {3, 1, 1}));
    const BooleanResult separate = rebuildEditedMesh(two, 0);
    ASSERT_EQ(separate.status, 0);
    EXPECT_EQ(separate.solids.size(), 2u);

    SolidMesh hollow = boxMesh({0, 0, 0}, {3, 3, 3});
    SolidMesh inner = boxMesh({1, 1, 1}, {2, 2, 2});
    // Flipping the triangles turns the inner box into a cavity: one solid with two shells and a
    // volume of 27 - 1 = 26.
    flipAll(inner);
    appendMesh(hollow, inner);
    const BooleanResult shelled = rebuildEditedMesh(hollow, 0);
    ASSERT_EQ(shelled.status, 0);
    ASSERT_EQ(shelled.solids.size(), 1u);
    EXPECT_EQ(shellCount(solidMesh(shelled.solids[0])), 2);
    EXPECT_NEAR(volume(shelled.solids[0]), 26, 1e-12);
}

TEST(RebuildEditedMesh, RejectsBadMeshes)
{
    struct Case {
        const char* name;
        SolidMesh mesh;
        const char* message;
    };
    SolidMesh missingRegion = boxMesh({0, 0, 0}, {1, 1, 1});
    // Leaves 11 region numbers for 12 triangles.
    missingRegion.face_index.pop_back();
    SolidMesh nan = boxMesh({0, 0, 0}, {1, 1, 1});
    nan.vertices[2].z = std::numeric_limits<double>::infinity();
    // Both corners are the same, so all vertices coincide and the mesh has no size to scale by.
    SolidMesh point = boxMesh({1, 1, 1}, {1, 1, 1});
    SolidMesh tooMany = boxMesh({0, 0, 0}, {1, 1, 1});
    tooMany.face_index[0] = 100000;
    SolidMesh negative = boxMesh({0, 0, 0}, {1, 1, 1});
    negative.face_index.assign(12, -1);
    SolidMesh flipped = boxMesh({0, 0, 0}, {1, 1, 1});
    // Swapping two corners reverses one triangle of side 2. Its edges then run the same way as
    // those of its neighbours, and the boundary no longer closes.
    std::swap(flipped.triangles[4][1], flipped.triangles[4][2]);
    const std::vector<Case> cases = {
        {"empty", SolidMesh{}, "The edited mesh is empty or has invalid regions."},
        {"short regions", missingRegion, "The edited mesh is empty or has invalid regions."},
        {"infinite vertex", nan, "An edited vertex is not finite."},
        {"no extent", point, "Invalid edited mesh scale."},
        {"region 100000", tooMany, "Invalid edited face regions."},
        {"all negative", negative, "Invalid edited face regions."},
        {"flipped triangle", flipped,
         "The Boolean result has an open or non-manifold boundary. The original bodies were "
         "retained."},
    };
    for (const Case& c : cases) {
        const BooleanResult r = rebuildEditedMesh(c.mesh, 0);
        // All these failures share status 3, so only the message tells them apart. The solids and
        // the face sources must both be empty, with no partial result left behind.
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_TRUE(r.solids.empty() && r.faceSources.empty()) << c.name;
    }
}
