/*
 * Divides one face of a solid by a line or a closed loop, and joins the two parts again with
 * mergeDividerRegions. A division runs either on the analytic faces or on the triangles, and the
 * kind of the resulting solid tells which route was taken. The face sources tie each new face to
 * the input faces it came from, and expectDivided checks them together with volume and area.
 * Refusals come back with status 3 and a message. The later tests call the steps beneath these
 * functions directly: the polygon fan, the division of a single mesh or analytic face, and the
 * search for a loop through a given edge.
 */
#include "geometry/ops/facedividers.h"

#include "geometry/ops/facepartition.h"
#include "geometry/ops/meshfacedivision.h"
#include "geometry/ops/planarregion.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// The check is an EXPECT, so edges that form no planar loop are reported as a failure here while
// the test goes on with the surface as it is.
Surface loopSurface(const std::vector<Edge>& edges)
{
    Surface s;
    EXPECT_TRUE(planarSurfaceFromEdges(edges, s));
    return s;
}

// The sides run counterclockwise seen from +z, starting at lo, so edge 3 leads from the upper left
// corner back to lo. The DividerLoop test relies on this numbering.
std::vector<Edge> square(Point3 lo, double side)
{
    const Point3 a = lo, b = add(lo, {side, 0, 0}), c = add(lo, {side, side, 0}),
                 d = add(lo, {0, side, 0});
    return {line(a, b), line(b, c), line(c, d), line(d, a)};
}

double totalArea(const Solid& s)
{
    double sum = 0;
    for (int i = 0; i < faceCount(s); ++i)
        sum += faceArea(s, i);
    return sum;
}

// The source lists of the first solid, or an empty list after a refusal, when front() would have
// nothing to refer to.
std::vector<std::vector<FaceSource>> sourcesOf(const BooleanResult& r)
{
    return r.faceSources.empty() ? std::vector<std::vector<FaceSource>>{} : r.faceSources.front();
}

// Checks a successful division of one face: one solid, one source list per face, volume and
// area kept, and every face coming from exactly one input face.
void expectDivided(const BooleanResult& r, const Solid& input, int dividedFace)
{
    // A failing ASSERT leaves this helper but not the test that called it, which is why the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE before they read the result.
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.solids.size(), 1u);
    ASSERT_EQ(r.faceSources.size(), 1u);
    const Solid& out = r.solids.front();
    const int n = faceCount(input);
    ASSERT_EQ(faceCount(out), n + 1);
    ASSERT_EQ(sourcesOf(r).size(), std::size_t(n + 1));
    EXPECT_NEAR(volume(out), volume(input), 1e-9 * volume(input));
    EXPECT_NEAR(totalArea(out), totalArea(input), 1e-8 * totalArea(input));
    int fromDivided = 0;
    for (const auto& sources : sourcesOf(r)) {
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].operand, 0);
        // The comparison adds 0 or 1, so the sum counts the output faces that came from the
        // divided one.
        fromDivided += sources[0].face == dividedFace;
    }
    EXPECT_EQ(fromDivided, 2);
}

// A prism over a regular n-gon as a mesh body: n side faces, then the bottom and the top.
Solid prism(int n)
{
    SolidMesh m;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * kPi * k / n;
        // Corner k has its bottom vertex at index 2k and its top vertex at 2k + 1; the two cap
        // centres follow after all the corners.
        m.vertices.push_back({std::cos(a), std::sin(a), 0});
        m.vertices.push_back({std::cos(a), std::sin(a), 1});
    }
    const std::uint64_t bottom = m.vertices.size(), top = bottom + 1;
    m.vertices.push_back({0, 0, 0});
    m.vertices.push_back({0, 0, 1});
    for (int k = 0; k < n; ++k) {
        // The remainder closes the ring: for n = 254 and k = 253 the next corner is 0 again.
        const std::uint64_t b0 = 2 * k, t0 = b0 + 1, b1 = 2 * ((k + 1) % n), t1 = b1 + 1;
        m.triangles.push_back({b0, b1, t1});
        m.triangles.push_back({b0, t1, t0});
        m.triangles.push_back({bottom, b1, b0});
        m.triangles.push_back({top, t0, t1});
        // One entry for each triangle pushed above, in the same order: two for side k, one for the
        // bottom n and one for the top n + 1. Changing the order of the pushes means changing this
        // list too.
        m.face_index.insert(m.face_index.end(), {k, k, n, n + 1});
    }
    return meshSolid(std::move(m));
}

}  // namespace

TEST(LineDivider, LineAcrossABoxFaceGivesTwoFacesFromIt)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const Solid copy = body;
    // Face 4 is the bottom (z = 0); either direction of the line divides it alike.
    for (const auto& [p, q] : {std::pair<Point3, Point3>{{0.5, 0, 0}, {0.5, 1, 0}},
                               std::pair<Point3, Point3>{{0.5, 1, 0}, {0.5, 0, 0}}}) {
        const BooleanResult r = splitFaceByLine(body, p, q);
        ASSERT_NO_FATAL_FAILURE(expectDivided(r, body, 4));
        EXPECT_EQ(r.solids[0].kind, SolidKind::Analytic);
        const auto sources = sourcesOf(r);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(sources[std::size_t(i)][0].face, i < 5 ? std::min(i, 4) : i - 1) << i;
        EXPECT_NEAR(faceArea(r.solids[0], 4), 0.5, 1e-12);
        EXPECT_NEAR(faceArea(r.solids[0], 5), 0.5, 1e-12);
    }
    // The division must leave its input body as it was.
    EXPECT_TRUE(sameSolid(body, copy));
}

TEST(LineDivider, Refusals)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    Solid flat;
    // A thickness of 0 makes the body invalid. It is refused with the same message as two ends
    // that coincide.
    flat.dimensions = {1, 1, 0};
    const std::string distinct = "A divider requires two distinct boundary points.";
    const std::string noFace = "The line must join two outer boundary points of one planar face.";
    const struct {
        const char* name;
        Solid solid;
        Point3 p, q;
        std::string message;
    } cases[] = {
        {"ends 5e-7 apart", body, {0.5, 0, 0}, {0.5, 5e-7, 0}, distinct},
        {"invalid body", flat, {0.5, 0, 0}, {0.5, 1, 0}, distinct},
        {"along a boundary edge", body, {0, 0, 0}, {1, 0, 0}, noFace},
        {"one end inside the face", body, {0.5, 0.5, 0}, {0.5, 1, 0}, noFace},
        {"off the face's plane", body, {0.5, 0, 0.001}, {0.5, 1, 0.001}, noFace},
        {"away from the body", body, {5, 5, 5}, {6, 5, 5}, noFace},
    };
    for (const auto& c : cases) {
        const BooleanResult r = splitFaceByLine(c.solid, c.p, c.q);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_TRUE(r.solids.empty() && r.faceSources.empty()) << c.name;
    }
    // On the triangulation the ends only need to be 1e-7 apart to be distinct.
    EXPECT_EQ(splitMeshLine(body, {0.5, 0, 0}, {0.5, 5e-8, 0}).message, distinct);
    // The two routes differ here: splitFaceByLine refuses ends 5e-7 apart as not distinct, the
    // triangulation does not. Only that one message is ruled out, since such a short line may
    // still be refused for another reason.
    EXPECT_NE(splitMeshLine(body, {0.5, 0, 0}, {0.5, 5e-7, 0}).message, distinct);
}

TEST(LineDivider, LineAcrossAHoleIsRefused)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    // Dividing by the circle leaves a disc and, around it, a face with a hole. The hole covers x
    // from 0.3 to 0.7 at its widest, so a line at x = 0.5 crosses it and one at x = 0.1 passes
    // beside it.
    const BooleanResult holed = splitFaceByLoop(body, loopSurface({circle({0.5, 0.5, 0}, 0.2)}));
    ASSERT_EQ(holed.status, 0) << holed.message;
    // Both ends lie on the outer boundary of the face with the hole, but the line crosses it.
    const BooleanResult r = splitFaceByLine(holed.solids[0], {0.5, 0, 0}, {0.5, 1, 0});
    EXPECT_EQ(r.message, "The line must join two outer boundary points of one planar face.");
    // Beside the hole the line divides that face.
    EXPECT_NO_FATAL_FAILURE(expectDivided(
        splitFaceByLine(holed.solids[0], {0.1, 0, 0}, {0.1, 1, 0}), holed.solids[0], 4));
}

TEST(LoopDivider, CircleAndSquareInsideABoxFace)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const BooleanResult disc = splitFaceByLoop(body, loopSurface({circle({0.5, 0.5, 0}, 0.2)}));
    ASSERT_NO_FATAL_FAILURE(expectDivided(disc, body, 4));
    const double inner = kPi * 0.04;
    EXPECT_NEAR(faceArea(disc.solids[0], 4) + faceArea(disc.solids[0], 5), 1.0, 1e-9);
    // The smaller of the two areas is the disc, 0.2 * 0.2 * pi = 0.04 * pi, so the check holds
    // whichever part comes first.
    EXPECT_NEAR(std::min(faceArea(disc.solids[0], 4), faceArea(disc.solids[0], 5)), inner, 1e-9);

    // A square on the top face (z = 1, face 5).
    const BooleanResult sq = splitFaceByLoop(body, loopSurface(square({0.2, 0.3, 1}, 0.4)));
    ASSERT_NO_FATAL_FAILURE(expectDivided(sq, body, 5));
    EXPECT_NEAR(std::min(faceArea(sq.solids[0], 5), faceArea(sq.solids[0], 6)), 0.16, 1e-12);
}

TEST(LoopDivider, LoopAroundAHoleTakesTheRing)
{
    // A face with a hole is made by a first loop; a second loop around that hole cuts out the
    // ring between them, on both routes.
    const Solid analytic = box({-1, -1, 0}, {1, 1, 1});
    // The curved side of the tessellated cylinder forces the route over the triangles, while the
    // box takes the analytic one.
    const Solid mesh = meshSolid(tessellateSolid(cylinder({0, 0, 0}, 1, 1), 64));
    for (const Solid& body : {analytic, mesh}) {
        const BooleanResult holed = splitFaceByLoop(body, loopSurface({circle({0, 0, 1}, 0.2)}));
        ASSERT_EQ(holed.status, 0) << holed.message;
        const Solid& first = holed.solids[0];
        // The number of the face with the hole differs between the two bodies, so it is found by
        // its two loops.
        int holedFace = -1;
        for (int i = 0; i < faceCount(first); ++i) {
            Surface s;
            if (faceSurface(first, i, s) && s.loops.size() == 2)
                holedFace = i;
        }
        const BooleanResult r = splitFaceByLoop(first, loopSurface({circle({0, 0, 1}, 0.5)}));
        ASSERT_NO_FATAL_FAILURE(expectDivided(r, first, holedFace));
        int rings = 0;
        for (int i = 0; i < faceCount(r.solids[0]); ++i)
            rings += std::abs(faceArea(r.solids[0], i) - kPi * (0.25 - 0.04)) < 2e-3;
        EXPECT_EQ(rings, 1) << body.kind;
    }
}

TEST(LoopDivider, Refusals)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    Surface annulus = loopSurface({circle({0.5, 0.5, 0}, 0.3)});
    annulus.loops.push_back(loopSurface({circle({0.5, 0.5, 0}, 0.1)}).loops[0]);
    // The ring has to be a valid surface in itself, so that its refusal is due to the second loop
    // and not to a malformed one.
    ASSERT_TRUE(normalizeLoops(annulus));
    const std::string simple = "A divider requires one simple planar closed loop.";
    const std::string inside = "The closed loop must lie strictly inside one planar face.";
    // In the boundary cases the square starts at a corner of the face or has its lower side on y =
    // 0. Neither crosses the boundary, but strictly inside means no contact at all.
    const struct {
        const char* name;
        Surface loop;
        std::string message;
    } cases[] = {
        {"a loop with a hole", annulus, simple},
        {"no loop", Surface{}, simple},
        {"touching the boundary at a corner", loopSurface(square({0, 0, 0}, 0.5)), inside},
        {"sharing a stretch of the boundary", loopSurface(square({0.2, 0, 0}, 0.5)), inside},
        {"in a parallel plane 2e-6 off", loopSurface({circle({0.5, 0.5, -2e-6}, 0.2)}), inside},
        {"larger than the face", loopSurface({circle({0.5, 0.5, 0}, 0.8)}), inside},
    };
    for (const auto& c : cases) {
        // Both routes must refuse a loop with the same status and the same message, so a caller
        // cannot tell which one was taken.
        for (const BooleanResult& r :
             {splitFaceByLoop(body, c.loop), splitMeshLoop(body, c.loop)}) {
            EXPECT_EQ(r.status, 3) << c.name;
            EXPECT_EQ(r.message, c.message) << c.name;
            EXPECT_TRUE(r.solids.empty()) << c.name;
        }
    }
}

TEST(DividerMerge, SplitThenMergeGivesTheOriginalFaces)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const Edge divider = line({0.5, 0, 0}, {0.5, 1, 0});
    const BooleanResult split = splitFaceByLine(body, divider.a, divider.b);
    ASSERT_EQ(split.status, 0) << split.message;
    // The merge gets the solid and the divider's geometry, but no record of the split. It has to
    // find the two faces by the edge between them.
    const BooleanResult merged = mergeDividerRegions(split.solids[0], divider);
    ASSERT_EQ(merged.status, 0) << merged.message;
    ASSERT_EQ(merged.solids.size(), 1u);
    ASSERT_EQ(faceCount(merged.solids[0]), 6);
    EXPECT_NEAR(volume(merged.solids[0]), 1.0, 1e-12);
    const auto sources = sourcesOf(merged);
    ASSERT_EQ(sources.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        if (i == 4) {
            // The sources refer to the seven faces of the split body, not to the original box.
            // Face 4 is joined from its faces 4 and 5, faces 0 to 3 keep their number, and face 5
            // comes from number 6.
            EXPECT_EQ(sources[4], (std::vector<FaceSource>{{0, 4}, {0, 5}}));
            EXPECT_NEAR(faceArea(merged.solids[0], 4), 1.0, 1e-12);
        } else {
            EXPECT_EQ(sources[std::size_t(i)], (std::vector<FaceSource>{{0, i < 4 ? i : 6}}));
        }
    }

    // A closed divider works the same way: the circle lies on the top face, and joining the disc
    // with the face around it gives back the full area of 1.
    const Edge ring = circle({0.5, 0.5, 1}, 0.25);
    const BooleanResult disc = splitFaceByLoop(body, loopSurface({ring}));
    ASSERT_EQ(disc.status, 0) << disc.message;
    const BooleanResult rejoined = mergeDividerRegions(disc.solids[0], ring);
    ASSERT_EQ(rejoined.status, 0) << rejoined.message;
    EXPECT_EQ(faceCount(rejoined.solids[0]), 6);
    EXPECT_NEAR(faceArea(rejoined.solids[0], 5), 1.0, 1e-9);
}

TEST(DividerMerge, Refusals)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const BooleanResult split = splitFaceByLine(body, {0.5, 0, 0}, {0.5, 1, 0});
    ASSERT_EQ(split.status, 0);
    Edge collapsed = line({0.5, 0, 0}, {0.5, 0, 0});
    const std::string none = "No face partition belongs to this divider.";
    const struct {
        const char* name;
        Solid solid;
        Edge divider;
        std::string message;
    } cases[] = {
        {"a collapsed divider", split.solids[0], collapsed, "Invalid divider."},
        {"an edge between faces at right angles", body, line({0, 0, 0}, {1, 0, 0}), none},
        {"a line across an undivided face", body, line({0.5, 0, 0}, {0.5, 1, 0}), none},
        {"another line on the divided face", split.solids[0], line({0.25, 0, 0}, {0.25, 1, 0}),
         none},
    };
    for (const auto& c : cases) {
        const BooleanResult r = mergeDividerRegions(c.solid, c.divider);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
}

TEST(MeshDividers, CurvedMeshBodyIsDividedAndMergedOnItsTriangles)
{
    // The side of a tessellated cylinder is no plane, so the body has no analytic face list.
    const Solid body = meshSolid(tessellateSolid(cylinder({0, 0, 0}, 1, 1), 64));
    // An empty list from dividerFaces is what sends the body to the triangles; without this check
    // the test could pass on the other route.
    ASSERT_TRUE(dividerFaces(body).empty());
    int top = -1;
    for (int i = 0; i < faceCount(body); ++i) {
        Surface s;
        // The top is recognised by its plane at z = 1, so the test does not depend on how the
        // tessellation numbers its faces.
        if (faceSurface(body, i, s) && std::abs(s.origin.z - 1) < 1e-12)
            top = i;
    }
    ASSERT_GE(top, 0);

    const Edge divider = line({-1, 0, 1}, {1, 0, 1});
    const BooleanResult split = splitFaceByLine(body, divider.a, divider.b);
    ASSERT_NO_FATAL_FAILURE(expectDivided(split, body, top));
    EXPECT_EQ(split.solids[0].kind, SolidKind::Mesh);

    const BooleanResult merged = mergeDividerRegions(split.solids[0], divider);
    ASSERT_EQ(merged.status, 0) << merged.message;
    // The side and the two caps are left, and exactly one of these three faces, the rejoined top,
    // names two sources.
    ASSERT_EQ(faceCount(merged.solids[0]), 3);
    int joined = 0;
    for (const auto& sources : sourcesOf(merged))
        joined += sources.size() == 2;
    EXPECT_EQ(joined, 1);

    const BooleanResult disc = splitFaceByLoop(body, loopSurface({circle({0, 0, 1}, 0.3)}));
    ASSERT_NO_FATAL_FAILURE(expectDivided(disc, body, top));
    EXPECT_EQ(disc.solids[0].kind, SolidKind::Mesh);
}

TEST(MeshDividers, RouteChangesAbove256Faces)
{
    // 254 sides and two caps take the analytic route; 255 sides and two caps the triangulation.
    for (const auto& [sides, kind] :
         {std::pair{254, SolidKind::Analytic}, std::pair{255, SolidKind::Mesh}}) {
        const Solid body = prism(sides);
        // The angle of corner sides / 2, so that the line joins two corners of the top face. For
        // 254 sides that is corner 127, exactly opposite corner 0; for 255 it is the same corner
        // just short of the half turn.
        const double a = 2 * kPi * (sides / 2) / sides;
        const BooleanResult r = splitFaceByLine(body, {1, 0, 1}, {std::cos(a), std::sin(a), 1});
        // The prism numbers its top face after the sides and the bottom, so it is sides + 1.
        ASSERT_NO_FATAL_FAILURE(expectDivided(r, body, sides + 1)) << sides;
        EXPECT_EQ(r.solids[0].kind, kind) << sides;
    }
}

TEST(MeshFaceDivision, PolygonsAndRefusals)
{
    SolidMesh m;
    appendPolygon(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 3);  // no area: vertices only
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_TRUE(m.triangles.empty());
    appendPolygon(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 7);  // fan about the centre
    // Three vertices are left from the polygon without area, then come four corners at 3 to 6 and
    // the centre at 7.
    EXPECT_EQ(m.vertices.size(), 8u);
    ASSERT_EQ(m.triangles.size(), 4u);
    EXPECT_EQ(m.face_index, std::vector<std::int32_t>(4, 7));
    for (const Triangle& t : m.triangles) {
        // This 7 is the index of the centre vertex, at which the triangles of the fan start. The 7
        // in face_index is the face number passed in, and the two are equal only by the choice of
        // numbers.
        EXPECT_EQ(t[0], 7u);
        const Point3 n = cross(subtract(m.vertices[t[1]], m.vertices[t[0]]),
                               subtract(m.vertices[t[2]], m.vertices[t[0]]));
        EXPECT_GT(n.z, 0);  // the fan keeps the polygon's orientation
    }

    const Solid body = meshSolid(boxMesh({0, 0, 0}, {1, 1, 1}));
    // A plane that misses the face leaves every piece on one side.
    const BooleanResult oneSide =
        divideMeshFaceByPlanes(body, 4, {{{1, 0, 0}, {2, 0, 0}}}, [](Point3 x) { return x.x > 2; });
    EXPECT_EQ(oneSide.message, "The divider does not create two face regions.");
    // A surface without loops gives no triangles, and the division reports that with a message of
    // its own.
    const BooleanResult empty = divideMeshFaceByRegions(body, 4, {Surface{}});
    EXPECT_EQ(empty.message, "The divided planar region could not be triangulated.");
}

TEST(FacePartition, RefusalsOfOneFace)
{
    const Solid body = box({0, 0, 0}, {1, 1, 1});
    const std::vector<AnalyticFace> faces = dividerFaces(body);
    ASSERT_EQ(faces.size(), 6u);
    // One message covers too few and too many regions. A line along the boundary and a line that
    // ends inside the face leave one region, and two parallel lines make three.
    const std::string two = "The divider must create exactly two bounded face regions.";
    EXPECT_EQ(divideAnalyticFace(body, faces, 4, {line({0, 0, 0}, {1, 0, 0})}).message, two);
    EXPECT_EQ(divideAnalyticFace(body, faces, 4, {line({0.5, 0, 0}, {0.5, 0.5, 0})}).message, two);
    EXPECT_EQ(divideAnalyticFace(body, faces, 4,
                                 {line({0.3, 0, 0}, {0.3, 1, 0}), line({0.6, 0, 0}, {0.6, 1, 0})})
                  .message,
              two);
    // Face 0 of the cylinder is its curved side, which is refused for its shape whatever the line
    // would divide it into.
    const Solid cyl = cylinder({0, 0, 0}, 1, 1);
    EXPECT_EQ(divideAnalyticFace(cyl, dividerFaces(cyl), 0, {line({1, 0, 0}, {1, 0, 1})}).message,
              "A divider requires a planar face.");
}

TEST(DividerLoop, LoopThroughANewEdge)
{
    // Adds a second way from (0, 1) to (0, 0) by two edges that meet near (-1, 0.5), with gap as
    // the distance between their ends there. The edges are taken by value, so rect stays a plain
    // rectangle for the other cases.
    const auto withDetour = [](std::vector<Edge> edges, double gap) {
        edges.push_back(line({0, 1, 0}, {-1, 0.5 + gap, 0}));
        edges.push_back(line({-1, 0.5, 0}, {0, 0, 0}));
        return edges;
    };
    const auto rect = square({0, 0, 0}, 1);
    Edge invalid = line({3, 3, 3}, {3, 3, 3});
    const struct {
        const char* name;
        std::vector<Edge> edges;
        int index;
        double area;  // 0: no loop
    } cases[] = {
        {"a circle by itself", {line({5, 0, 0}, {6, 0, 0}), circle({0, 0, 0}, 1)}, 1, kPi},
        {"the fourth side of a rectangle", rect, 3, 1.0},
        {"a diagonal of a closed rectangle",
         {rect[0], rect[1], rect[2], rect[3], line({0, 0, 0}, {1, 1, 0})},
         4,
         0},
        {"an edge ending in the open", {rect[0], rect[1], rect[2]}, 2, 0},
        {"ends 5e-8 apart close the outline",
         {rect[0], rect[1], rect[2], line({0, 1, 0}, {0, 5e-8, 0})},
         3,
         1.0},
        // A second chain from (0, 1) to (0, 0) whose middle joint is 5e-7 or 2e-6 apart: joined,
        // it makes the loop ambiguous; apart, it is no chain.
        {"ends 5e-7 apart join", withDetour(rect, 5e-7), 3, 0},
        {"ends 2e-6 apart do not", withDetour(rect, 2e-6), 3, 1.0},
        {"an invalid edge elsewhere", {rect[0], rect[1], rect[2], rect[3], invalid}, 3, 0},
        {"index past the end", rect, 4, 0},
        {"negative index", rect, -1, 0},
    };
    for (const auto& c : cases) {
        Surface out;
        // A marker that no case would produce: after a failed search it must still be there, which
        // shows that out was left alone.
        out.origin = {9, 9, 9};
        const bool found = splitFaceByEdges(c.edges, c.index, out);
        EXPECT_EQ(found, c.area > 0) << c.name;
        if (found) {
            // The ends may be joined across small gaps, so the area is compared to 1e-6 and not to
            // rounding.
            EXPECT_NEAR(area(out), c.area, 1e-6) << c.name;
        } else {
            EXPECT_EQ(out.origin.x, 9) << c.name;
        }
    }
}
