// The surface constraint: projections and distances from planes, input triangles and CAD
// projectors, the seven samples, the replacement test and the reference samples.

#include "fixtures.h"

#include "meshing/native/samples.h"
#include "meshing/native/surfaceconstraint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// The unit cube with every side a face of its own (face index = patch), or with the sides xmin
// and ymin sharing face 0 (a bent, non-planar face), and optionally xmax and ymax sharing face 1.
struct CubeConstraint {
    Surface surface;
    SurfaceIndex tree;
    SurfaceConstraint c;
    explicit CubeConstraint(bool bent = false, double tolerance = 0.01, bool bothBent = false)
        : surface(faces(bent, bothBent))
        , tree(surface.points, surface.triangles)
        , c(surface.points, surface.triangles, tree, surface, Normalization{}, tolerance, 0.1)
    {
    }
    static Surface faces(bool bent, bool bothBent)
    {
        Surface s = test::cubeSurface(2);
        for (Triangle& t : s.triangles) {
            t.face = bent && t.patch == 2 ? 0 : t.patch;
            if (bothBent && t.patch == 3)
                t.face = 1;
        }
        return s;
    }
};

TEST(NativeSurfaceConstraint, SevenSamplesInTheirOrder)
{
    const auto s = triangleSamples({0, 0, 0}, {5, 0, 0}, {0, 5, 0});
    const Point expected[7] = {{0, 0, 0},
                               {5, 0, 0},
                               {0, 5, 0},
                               {2.5, 0, 0},
                               {2.5, 2.5, 0},
                               {0, 2.5, 0},
                               {1.6666666666666665, 1.6666666666666665, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(s[std::size_t(i)].x, expected[i].x) << i;
        EXPECT_EQ(s[std::size_t(i)].y, expected[i].y) << i;
        EXPECT_EQ(s[std::size_t(i)].z, expected[i].z) << i;
    }
    EXPECT_TRUE(withinSampleTolerance(1e-4 * 1.000001, 1e-2));
    EXPECT_FALSE(withinSampleTolerance(1e-4 * 1.000002, 1e-2));
}

TEST(NativeSurfaceConstraint, PlanesTrianglesAndMissingFaces)
{
    CubeConstraint flat;
    prepareSurfaceConstraint(flat.c);
    EXPECT_EQ(flat.c.planes.size(), 6u);
    EXPECT_TRUE(flat.c.samples.empty());
    EXPECT_FALSE(flat.c.sampleTree);
    // Along the normal of xmin only.
    Point out;
    ASSERT_TRUE(flat.c.project({0.3, 0.4, 0.2}, 0, out));
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.4);
    EXPECT_EQ(out.z, 0.2);
    EXPECT_DOUBLE_EQ(flat.c.distance2({0.3, 0.4, 0.2}, 0), 0.09);
    EXPECT_FALSE(flat.c.project({0.3, 0.4, 0.2}, 42, out));
    EXPECT_EQ(flat.c.distance2({0.3, 0.4, 0.2}, 42), std::numeric_limits<double>::infinity());

    // A bent face is sampled (seven samples per triangle) and measured on its triangles.
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    EXPECT_EQ(bent.c.planes.size(), 4u);
    EXPECT_EQ(bent.c.planes.count(0), 0u);
    ASSERT_TRUE(bent.c.sampleTree);
    EXPECT_EQ(bent.c.samples.size(), 7u * 16u);
    for (std::size_t k = 0; k < bent.c.sampleTriangles.size(); ++k) {
        EXPECT_EQ(bent.c.sampleTriangles[k].v,
                  (std::array<std::int32_t, 3>{std::int32_t(k), std::int32_t(k), std::int32_t(k)}));
        EXPECT_EQ(bent.c.sampleTriangles[k].face, 0);
    }
    EXPECT_DOUBLE_EQ(bent.c.distance2({0.3, 0.4, 0.5}, 0), 0.09);
    ASSERT_TRUE(bent.c.project({0.3, 0.2, 0.5}, 0, out));
    EXPECT_EQ(out.y, 0.0);
}

TEST(NativeSurfaceConstraint, ToleranceAnswersMatchTheDistance)
{
    // On a bent face (searched in the input triangles) and a planar one, at points on, near
    // and off the faces: within/beyond agree with distance2 against the limit, and the cache
    // gives the same answers on repeated points after it has grown many times over. The hinted
    // forms, with hints carried from query to query, answer the same.
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    const double limit2 = 1e-4;
    FaceToleranceCache cache(bent.c, limit2, 4);
    FaceToleranceCache hintedCache(bent.c, limit2, 4);
    std::vector<std::int32_t> hints, cacheHints;
    std::vector<std::pair<Point, int>> queries;
    for (int i = 0; i < 3000; ++i) {
        const double t = double(i) / 3000.0;
        const double off = (i % 5 - 2) * 0.006;  // inside, at and beyond the limit of 0.01
        queries.push_back({{off, t, 1.0 - t}, 0});
        queries.push_back({{t, 1.0 - t, 1.0 + off}, 5});
    }
    queries.push_back({{0.0, 0.5, 0.5}, 0});
    queries.push_back({{0.01, 0.5, 0.5}, 0});  // exactly at the limit
    for (int round = 0; round < 2; ++round) {
        for (const auto& [p, face] : queries) {
            const bool expected = bent.c.distance2(p, face) <= limit2;
            EXPECT_EQ(bent.c.within(p, face, limit2), expected);
            EXPECT_EQ(bent.c.beyond(p, face, limit2), !expected);
            EXPECT_EQ(cache.within(p, face), expected) << round;
            EXPECT_EQ(bent.c.within(p, face, limit2, hints), expected);
            EXPECT_EQ(hintedCache.within(p, face, cacheHints), expected) << round;
        }
    }
    EXPECT_FALSE(hints.empty());
    EXPECT_LE(hints.size(), 6u);
    // A hint of another face never answers: a point on zmin, hinted with the zmin triangle
    // under it, is far from face 0.
    const Point onZmin{0.3, 0.6, 0.0};
    std::vector<std::int32_t> zminHints;
    for (std::size_t t = 0; t < bent.surface.triangles.size(); ++t) {
        if (bent.surface.triangles[t].patch == 4)
            zminHints.push_back(std::int32_t(t));
    }
    ASSERT_FALSE(zminHints.empty());
    EXPECT_FALSE(bent.c.within(onZmin, 0, limit2, zminHints));
    EXPECT_FALSE(bent.c.within(onZmin, 0, limit2));
    EXPECT_FALSE(bent.c.within({0.0, 0.5, 0.5}, 42, limit2));
    EXPECT_TRUE(bent.c.beyond({0.0, 0.5, 0.5}, 42, limit2));
}

TEST(NativeSurfaceConstraint, SampleTestsAgreeWithTheDistanceAtTheLimit)
{
    // Points in the plane of a triangle, beside its edges and vertices, and off it, against
    // ordinary, needle and degenerate triangles: the sample test answers exactly as the computed
    // distance compares with the squared tolerance, for tolerances just around that distance,
    // whether the triangle is given by its corners or prepared.
    CubeConstraint cube;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto point = [&] {
        return Point{unit(random), unit(random), unit(random)};
    };
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        TrianglePoints t{point(), point(), point()};
        if (i % 7 == 1)
            t[2] = geometry::add(t[0], geometry::scale(geometry::subtract(t[1], t[0]), 0.3));
        if (i % 7 == 2)
            t[2] = geometry::add(t[1], {1e-9, -2e-9, 1e-9});
        const double a = std::fabs(unit(random)), b = std::fabs(unit(random)) * (1.0 - a);
        Point q =
            geometry::add(t[0], geometry::add(geometry::scale(geometry::subtract(t[1], t[0]), a),
                                              geometry::scale(geometry::subtract(t[2], t[0]), b)));
        const double off = (i % 5) * 1e-3 * std::fabs(unit(random));
        q = geometry::add(q, geometry::scale(point(), i % 3 == 0 ? off : 1e-15));
        if (i % 11 == 0)
            q = t[std::size_t(i % 3)];
        const double d2 = pointTriangleDistance2(q, t[0], t[1], t[2]);
        double tolerance = std::sqrt(d2);
        for (int step = 0; step < 3; ++step)
            tolerance = std::nextafter(tolerance, 0.0);
        for (int step = 0; step < 7; ++step, tolerance = std::nextafter(tolerance, 1.0)) {
            cube.c.tolerance = tolerance;
            const bool expected = d2 <= tolerance * tolerance;
            ASSERT_EQ(sampleNearAny(cube.c, q, {t}, 0), expected) << i << " " << step;
            ASSERT_EQ(sampleNearAny(cube.c, q, {PreparedTriangle(t[0], t[1], t[2])}, 0), expected)
                << i << " " << step;
            checked += expected ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 3000);
}

TEST(NativeSurfaceConstraint, SampleNearAnyTriangleOfAFan)
{
    // Fans of 3 to 40 triangles around a raised centre, whose rim is creased so that samples
    // beside it lie nearest an edge: a sample is near the prepared fan, from whichever triangle
    // the search starts, exactly when the computed distance to one of its triangles is within
    // the tolerance.
    CubeConstraint cube;
    cube.c.tolerance = 0.02;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int near = 0, far = 0;
    for (const std::size_t n : {3u, 6u, 9u, 40u}) {
        std::vector<TrianglePoints> fan;
        std::vector<PreparedTriangle> prepared;
        const Point centre{0.0, 0.0, 0.1};
        for (std::size_t k = 0; k < n; ++k) {
            const double a = 6.283185307179586 * double(k) / double(n);
            const double b = 6.283185307179586 * double(k + 1) / double(n);
            const Point p{std::cos(a), std::sin(a), 0.05 * double(k % 2)};
            const Point q{std::cos(b), std::sin(b), 0.05 * double((k + 1) % 2 * (k + 1 < n))};
            fan.push_back({centre, p, q});
            prepared.emplace_back(centre, p, q);
        }
        for (int i = 0; i < 300; ++i) {
            const Point sample{1.1 * unit(random), 1.1 * unit(random), 0.05 + 0.08 * unit(random)};
            const double tolerance2 = cube.c.tolerance * cube.c.tolerance;
            const bool expected = std::any_of(fan.begin(), fan.end(), [&](const TrianglePoints& t) {
                return pointTriangleDistance2(sample, t[0], t[1], t[2]) <= tolerance2;
            });
            (expected ? near : far) += 1;
            for (const std::size_t first : {std::size_t(0), std::size_t(i) % n, n})
                ASSERT_EQ(sampleNearAny(cube.c, sample, prepared, first), expected)
                    << n << " " << i << " " << first;
        }
    }
    EXPECT_GT(near, 100);
    EXPECT_GT(far, 100);
}

TEST(NativeSurfaceConstraint, EdgeMidpointsLieOnTheirTriangles)
{
    // A vertex move keeps the triangle's opposite edge, and relocation takes that edge's midpoint
    // as near the moved triangle without measuring it: for ordinary, needle and degenerate
    // triangles of coordinates up to a thousand, at a tolerance just above 1e-10 of the
    // coordinates' size, the measure agrees.
    CubeConstraint cube;
    std::mt19937 random(13);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
        const double scale = std::pow(10.0, i % 4);
        auto point = [&] {
            return Point{scale * unit(random), scale * unit(random), scale * unit(random)};
        };
        TrianglePoints t{point(), point(), point()};
        if (i % 5 == 1)
            t[2] = geometry::add(t[0], geometry::scale(geometry::subtract(t[1], t[0]), 0.3));
        if (i % 5 == 2)
            t[2] = geometry::add(t[1], {1e-9, -2e-9, 1e-9});
        if (i % 5 == 3)
            t[1] = t[0];
        const Point& a = t[std::size_t(i % 3)];
        const Point& b = t[std::size_t((i + 1) % 3)];
        const Point m{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
        cube.c.tolerance =
            1.0000001e-10 * (1.0 + std::max({std::fabs(m.x), std::fabs(m.y), std::fabs(m.z)}));
        ASSERT_TRUE(sampleNearAny(cube.c, m, {t}, 0)) << i;
    }
}

TEST(NativeSurfaceConstraint, CadProjectorsAndTangents)
{
    // CAD faces: 0 the plane z = 0, 1 the plane x = 0, sharing the y axis, onto which the curve
    // projector projects while it works; face 2 cannot be projected onto.
    Surface surface;
    surface.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    surface.triangles = {{{0, 1, 2}, 0, 0}, {{0, 2, 3}, 0, 1}};
    int curveCalls = 0;
    bool curveWorks = true;
    surface.faceProjector = [](int face, Point p, Point& out) {
        out = p;
        (face == 0 ? out.z : out.x) = 0.0;
        return face <= 1;
    };
    surface.curveProjector = [&](int a, int b, Point p, Point& out) {
        ++curveCalls;
        EXPECT_LT(a, b);
        out = {0, p.y, 0};
        return curveWorks;
    };
    const SurfaceIndex tree(surface.points, surface.triangles);
    const SurfaceConstraint c(surface.points, surface.triangles, tree, surface, Normalization{},
                              0.01, 0.1);

    Point out;
    ASSERT_TRUE(projectToConstraint(c, {0.3, 0.4, 0.2}, {1, 0}, out));
    EXPECT_EQ(curveCalls, 1);
    EXPECT_EQ(out.y, 0.4);
    curveWorks = false;
    ASSERT_TRUE(projectToConstraint(c, {0.3, 0.4, 0.2}, {0, 1}, out));
    EXPECT_EQ(curveCalls, 2);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.z, 0.0);
    EXPECT_FALSE(projectToConstraint(c, {0.3, 0.4, 0.2}, {0, 1, 2}, out));  // face 2 fails
    EXPECT_FALSE(projectToConstraint(c, {0.3, 0.4, 0.2}, {}, out));

    // Tangents: either way round within 45 degrees passes, 60 degrees does not.
    const double a = std::acos(-1.0) / 3.0;
    const std::vector<Point> pts{{0.2, 0.2, 0},
                                 {0.4, 0.2, 0},
                                 {0.2, 0.4, 0},
                                 {0.2, 0.2 + 0.2 * std::cos(a), 0.2 * std::sin(a)}};
    EXPECT_TRUE(c.tangentCompatible({{0, 1, 2}, 0, 0}, pts));
    EXPECT_TRUE(c.tangentCompatible({{0, 2, 1}, 0, 0}, pts));
    EXPECT_FALSE(c.tangentCompatible({{0, 1, 3}, 0, 0}, pts));
    EXPECT_TRUE(c.tangentCompatible({{0, 1, 3}, 0, -1}, pts));

    // A failing projection of a reference sample is an error, not a refusal.
    Surface broken = surface;
    broken.faceProjector = [](int, Point, Point&) {
        return false;
    };
    const SurfaceConstraint b(surface.points, surface.triangles, tree, broken, Normalization{},
                              0.01, 0.1);
    try {
        projectFaceSamplesToCad(b, surface.triangles[0], surface.triangles, surface.points);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A CAD face could not project a reference sample.");
    }
}

TEST(NativeSurfaceConstraint, ReplacementsFollowTheSurface)
{
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    const std::vector<Point>& points = bent.surface.points;
    // Face 0 is the sides xmin (triangles 0 to 7) and ymin (16 to 23).
    const std::vector<Triangle> old{bent.surface.triangles[0], bent.surface.triangles[1]};
    EXPECT_TRUE(trianglesFollowSurface(bent.c, old, old, points));
    EXPECT_FALSE(trianglesFollowSurface(bent.c, {}, old, points));
    EXPECT_FALSE(trianglesFollowSurface(bent.c, old, {old[0]}, points));

    // The reference samples the old triangles covered must stay covered.
    std::vector<TrianglePoints> geometry;
    for (const Triangle& t : old)
        geometry.push_back({points[std::size_t(t.v[0])], points[std::size_t(t.v[1])],
                            points[std::size_t(t.v[2])]});
    EXPECT_TRUE(referenceSamplesCovered(bent.c, geometry, old, points, 0));
    EXPECT_FALSE(referenceSamplesCovered(bent.c, geometry, {old[1]}, points, 0));
    // Planar faces carry no samples.
    EXPECT_TRUE(referenceSamplesCovered(bent.c, geometry, {}, points, 1));
    std::vector<CoveredSample> none;
    EXPECT_FALSE(coveredReferenceSamples(bent.c, geometry, 1, none));
    EXPECT_TRUE(referenceSamplesStayCovered(bent.c, geometry, 1, {}));

    // Trying a likely triangle first never changes an answer: old triangle k against its moved
    // copy k, for moves that keep and that lose the samples.
    OldFanSamples memo;  // kept across all the moves below, as for one vertex's trials
    for (const double shift : {0.0, 0.004, 0.3, 0.0}) {
        std::vector<Point> shifted = points;
        shifted[std::size_t(old[0].v[0])].x += shift;
        for (std::size_t k = 0; k <= old.size(); ++k) {
            for (const TrianglePoints& g : geometry)
                EXPECT_EQ(projectSamplesToCandidates(bent.c, g, 0, old, shifted, k),
                          projectSamplesToCandidates(bent.c, g, 0, old, shifted))
                    << shift << " " << k;
        }
        EXPECT_EQ(referenceSamplesCovered(bent.c, geometry, old, shifted, 0, true),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        EXPECT_EQ(referenceSamplesCovered(bent.c, geometry, {old[1], old[0]}, shifted, 0, true),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        // Gathered once and kept against the moved copy, the answer is the same.
        std::vector<CoveredSample> covered;
        ASSERT_TRUE(coveredReferenceSamples(bent.c, geometry, 0, covered));
        EXPECT_FALSE(covered.empty());
        std::vector<TrianglePoints> movedGeometry;
        for (const Triangle& t : old)
            movedGeometry.push_back({shifted[std::size_t(t.v[0])], shifted[std::size_t(t.v[1])],
                                     shifted[std::size_t(t.v[2])]});
        EXPECT_EQ(coveredSamplesKept(bent.c, covered, movedGeometry),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        std::vector<PreparedTriangle> prepared;
        for (const TrianglePoints& t : movedGeometry)
            prepared.emplace_back(t[0], t[1], t[2]);
        EXPECT_EQ(coveredSamplesKept(bent.c, covered, prepared),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        // Asked in one go, without gathering, it is the same again.
        EXPECT_EQ(referenceSamplesStayCovered(bent.c, geometry, 0, prepared),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        EXPECT_EQ(referenceSamplesStayCovered(bent.c, geometry, 0, {prepared[1]}),
                  referenceSamplesCovered(bent.c, geometry, {old[1]}, shifted, 0))
            << shift;
        // What was learnt of the old triangles in earlier replacements changes no answer.
        EXPECT_EQ(referenceSamplesStayCovered(bent.c, geometry, 0, prepared, memo),
                  referenceSamplesCovered(bent.c, geometry, old, shifted, 0))
            << shift;
        EXPECT_EQ(referenceSamplesStayCovered(bent.c, geometry, 0, {prepared[1]}, memo),
                  referenceSamplesCovered(bent.c, geometry, {old[1]}, shifted, 0))
            << shift;
    }
    std::vector<Point> far = points;
    far[std::size_t(old[0].v[0])].x += 0.3;
    EXPECT_FALSE(projectSamplesToCandidates(bent.c, geometry[0], 0, old, far, 0));
    EXPECT_TRUE(projectSamplesToCandidates(bent.c, geometry[1], 0, old, points, 0));

    double deviation = 0.0;
    maxSampleDeviation(bent.c, old[0], points, deviation);
    EXPECT_EQ(deviation, 0.0);
    std::vector<Point> moved = points;
    for (Point& p : moved)
        p.x -= 0.25;
    maxSampleDeviation(bent.c, old[0], moved, deviation);
    EXPECT_DOUBLE_EQ(deviation, 0.25);
    double toSurface = 0.0;
    maxSampleDistanceToSurface(bent.c, bent.surface.triangles[16], bent.surface.triangles,
                               bent.tree, toSurface);
    EXPECT_EQ(toSurface, 0.0);
}

TEST(NativeSurfaceConstraint, ReplacementsAnswerAsMeasuringEverySample)
{
    // The replacement test leaves out measures whose answer it knows (an old corner that is a
    // corner of a new triangle lies at distance zero from it): it must answer as measuring every
    // sample does. A pair on the bent face 0 (side xmin), away from the input's samples, its
    // first corner 0.009 outside the face, against itself, its other diagonal, and pairs whose
    // first corner is replaced by one nearer, on the face, as far inside (the old corner then
    // lies 0.018 from the new pair, though every other sample passes), beyond the tolerance
    // inside, and along the face (leaving the old corner outside the new pair).
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    std::vector<Point> points = bent.surface.points;
    const auto base = std::int32_t(points.size());
    for (const Point& p : {Point{-0.009, 0.05, 0.05}, Point{0, 0.05, 0.45}, Point{0, 0.45, 0.05},
                           Point{0, 0.45, 0.45}})
        points.push_back(p);
    auto at = [&](int a, int b, int c) { return Triangle{{base + a, base + b, base + c}, 0, 0}; };
    const std::vector<Triangle> old{at(0, 1, 2), at(1, 3, 2)};
    std::vector<std::vector<Triangle>> replacements{old, {at(0, 1, 3), at(0, 3, 2)}};
    for (const Point& corner : {Point{-0.006, 0.05, 0.05}, Point{0, 0.05, 0.05},
                                Point{0.009, 0.05, 0.05}, Point{0.02, 0.05, 0.05},
                                Point{-0.009, 0.07, 0.07}}) {
        points.push_back(corner);
        replacements.push_back({at(int(points.size()) - base - 1, 1, 2), old[1]});
    }
    const double limit2 = bent.c.tolerance * bent.c.tolerance;
    auto everySample = [&](const std::vector<Triangle>& replacement) {
        for (const Triangle& t : replacement) {
            if (!bent.c.tangentCompatible(t, points))
                return false;
            for (const Point& s : triangleSamples(points[std::size_t(t.v[0])],
                                                  points[std::size_t(t.v[1])],
                                                  points[std::size_t(t.v[2])])) {
                if (!bent.c.within(s, t.face, limit2))
                    return false;
            }
        }
        std::vector<TrianglePoints> geometry;
        for (const Triangle& t : old) {
            geometry.push_back({points[std::size_t(t.v[0])], points[std::size_t(t.v[1])],
                                points[std::size_t(t.v[2])]});
            if (!projectSamplesToCandidates(bent.c, geometry.back(), t.face, replacement, points))
                return false;
        }
        return referenceSamplesCovered(bent.c, geometry, replacement, points, 0);
    };
    const std::vector<bool> expected{true, true, true, true, false, false, false};
    ASSERT_EQ(replacements.size(), expected.size());
    // A memory kept through the table, as a pass keeps it, answers the same.
    FollowMemory memory;
    for (std::size_t r = 0; r < replacements.size(); ++r) {
        EXPECT_EQ(everySample(replacements[r]), expected[r]) << r;
        EXPECT_EQ(trianglesFollowSurface(bent.c, old, replacements[r], points), expected[r]) << r;
        EXPECT_EQ(trianglesFollowSurface(bent.c, old, replacements[r], points, &memory),
                  expected[r])
            << r;
    }
}

TEST(NativeSurfaceConstraint, SharedCornerMeasuredOnEachFace)
{
    // T lies on the bent face 0 (side xmin); T' on the plane zmin shares T's corner P, which is
    // 0.015 above that plane: beyond the tolerance 0.01, while T's other samples and all of T''s
    // other samples (at most 0.0075 off) pass. A sample shared by two triangles is the same
    // point, but not the same test when their faces differ.
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    ASSERT_EQ(bent.c.planes.count(4), 1u);
    const std::vector<Point> points{{0, 0.5, 0.015}, {0, 0.6, 0.015}, {0, 0.5, 0.1},
                                    {0.1, 0.5, 0},   {0.1, 0.6, 0},   {0, 0.5, 0.005}};
    const Triangle t{{0, 1, 2}, 0, 0};
    const Triangle other{{0, 3, 4}, 4, 4};
    EXPECT_TRUE(trianglesFollowSurface(bent.c, {t}, {t}, points));
    EXPECT_FALSE(trianglesFollowSurface(bent.c, {t}, {t, other}, points));
    EXPECT_FALSE(trianglesFollowSurface(bent.c, {t}, {other, t}, points));
    // Nearer the plane, the same corner passes there too.
    const Triangle near{{5, 3, 4}, 4, 4};
    EXPECT_TRUE(trianglesFollowSurface(bent.c, {t}, {t, near}, points));
}

TEST(NativeSurfaceConstraint, RememberedCornersKeepTheirFace)
{
    // Faces 0 (sides xmin and ymin) and 1 (xmax and ymax) are both bent, so their samples are
    // searched among the input triangles. P lies on side ymax, 0.015 off side xmin: T on face 1
    // passes and leaves P remembered near face 1; T' on face 0, all of whose other samples pass,
    // must still fail at P with that memory, in either order.
    CubeConstraint cube(true, 0.01, true);
    prepareSurfaceConstraint(cube.c);
    ASSERT_EQ(cube.c.planes.count(0) + cube.c.planes.count(1), 0u);
    const std::vector<Point> points{{0.015, 1, 0.5}, {0.015, 1, 0.6}, {0.1, 1, 0.5},
                                    {0, 0.9, 0.5},   {0, 0.9, 0.6}};
    const Triangle onFace1{{0, 1, 2}, 3, 1};
    const Triangle onFace0{{0, 3, 4}, 0, 0};
    for (const bool face1First : {true, false}) {
        FollowMemory memory;
        for (const Triangle& t : face1First ? std::vector{onFace1, onFace0}
                                            : std::vector{onFace0, onFace1}) {
            const bool expected = t.face == 1;
            EXPECT_EQ(trianglesFollowSurface(cube.c, {t}, {t}, points), expected) << t.face;
            EXPECT_EQ(trianglesFollowSurface(cube.c, {t}, {t}, points, &memory), expected)
                << t.face << " after face " << (face1First ? 1 : 0);
        }
    }
}

TEST(NativeSurfaceConstraint, SampledMaximaEqualTheExactMaxima)
{
    // Jittered copies of the bent cube's triangles measured against its faces, and the cube's
    // samples against the jittered copy: the running maxima, which skip samples already within
    // the maximum, end bit for bit where the exact distances of every sample take them.
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-0.02, 0.02);
    std::vector<Point> moved = bent.surface.points;
    for (Point& p : moved)
        p = {p.x + jitter(random), p.y + jitter(random), p.z + jitter(random)};
    const SurfaceIndex movedTree(moved, bent.surface.triangles);
    double deviation = 0.0, exactDeviation = 0.0, toSurface = 0.0, exactToSurface = 0.0;
    // The same maximum again, skipping the vertices already measured for their face, with the
    // search hints carried from triangle to triangle (and from face to face).
    double remembered = 0.0;
    std::vector<int> measuredFace(moved.size(), kNotMeasured);
    std::vector<std::int32_t> hints;
    double rememberedToSurface = 0.0;
    std::vector<std::pair<int, int>> measuredGroup(bent.surface.points.size(),
                                                   {kNotMeasured, kNotMeasured});
    for (const Triangle& t : bent.surface.triangles) {
        maxSampleDeviation(bent.c, t, moved, deviation);
        maxSampleDeviation(bent.c, t, moved, remembered, &measuredFace, nullptr, &hints);
        for (const Point& p : triangleSamples(moved[std::size_t(t.v[0])],
                                              moved[std::size_t(t.v[1])],
                                              moved[std::size_t(t.v[2])]))
            exactDeviation = std::max(exactDeviation, std::sqrt(bent.c.distance2(p, t.face)));
        EXPECT_EQ(deviation, exactDeviation);
        EXPECT_EQ(remembered, exactDeviation);

        // The cube's samples against the jittered triangles of the same face and patch.
        maxSampleDistanceToSurface(bent.c, t, bent.surface.triangles, movedTree, toSurface);
        maxSampleDistanceToSurface(bent.c, t, bent.surface.triangles, movedTree,
                                   rememberedToSurface, &measuredGroup);
        for (const Point& p : triangleSamples(bent.surface.points[std::size_t(t.v[0])],
                                              bent.surface.points[std::size_t(t.v[1])],
                                              bent.surface.points[std::size_t(t.v[2])])) {
            const auto hit = movedTree.closestPoint(p, [&](std::int32_t k) {
                const Triangle& other = bent.surface.triangles[std::size_t(k)];
                return other.face == t.face && other.patch == t.patch;
            });
            exactToSurface = std::max(exactToSurface, std::sqrt(hit.distance2));
        }
        EXPECT_EQ(toSurface, exactToSurface);
        EXPECT_EQ(rememberedToSurface, exactToSurface);
    }
    EXPECT_GT(deviation, 0.0);
    EXPECT_GT(toSurface, 0.0);
}

// Triangles across the bend of the bent cube's face 0 have their largest distances at edge
// midpoints, and made of a few points they repeat vertices and edges, in both directions and on
// both of the face's patches. In many short random runs, skipping the vertices and midpoints
// measured before leaves the running maxima where the exact distances of every sample take them
// after each triangle, both from the face and from such triangles as the prepared surface.
TEST(NativeSurfaceConstraint, SkippedMidpointsLeaveTheExactMaxima)
{
    CubeConstraint bent(true);
    prepareSurfaceConstraint(bent.c);
    const std::vector<Point>& cube = bent.surface.points;
    std::vector<Triangle> inputs;
    for (const Triangle& t : bent.surface.triangles) {
        if (t.face == 0)
            inputs.push_back(t);
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(0.05, 0.95);
    std::uniform_int_distribution<std::int32_t> pick(0, 4);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Point> points;
        for (int k = 0; k < 5; ++k) {
            const double a = along(random), z = along(random);
            points.push_back(k % 2 ? Point{0.0, a, z} : Point{a, 0.0, z});
        }
        std::vector<Triangle> triangles;
        while (triangles.size() < 8) {
            const std::int32_t a = pick(random), b = pick(random), c = pick(random);
            if (a != b && b != c && a != c)
                triangles.push_back({{a, b, c}, random() % 2 ? 2 : 0, 0});
        }
        double skipping = 0.0, exact = 0.0;
        std::vector<int> measuredFace(points.size(), kNotMeasured);
        VertexEdges<MeasuredMidpoint> measuredMidpoint(triangles, points.size());
        std::vector<std::int32_t> hints;
        for (const Triangle& t : triangles) {
            maxSampleDeviation(bent.c, t, points, skipping, &measuredFace, &measuredMidpoint,
                               &hints);
            for (const Point& p : triangleSamples(points[std::size_t(t.v[0])],
                                                  points[std::size_t(t.v[1])],
                                                  points[std::size_t(t.v[2])]))
                exact = std::max(exact, std::sqrt(bent.c.distance2(p, t.face)));
            ASSERT_EQ(skipping, exact) << trial;
        }

        const SurfaceIndex tree(points, triangles);
        std::shuffle(inputs.begin(), inputs.end(), random);
        double toSurface = 0.0, exactToSurface = 0.0;
        std::vector<std::pair<int, int>> measuredGroup(cube.size(), {kNotMeasured, kNotMeasured});
        VertexEdges<MeasuredMidpoint> measuredInput(inputs, cube.size());
        for (const Triangle& input : inputs) {
            maxSampleDistanceToSurface(bent.c, input, triangles, tree, toSurface, &measuredGroup,
                                       &measuredInput);
            for (const Point& p : triangleSamples(cube[std::size_t(input.v[0])],
                                                  cube[std::size_t(input.v[1])],
                                                  cube[std::size_t(input.v[2])])) {
                const auto hit = tree.closestPoint(p, [&](std::int32_t k) {
                    const Triangle& other = triangles[std::size_t(k)];
                    return other.face == input.face && other.patch == input.patch;
                });
                exactToSurface = std::max(exactToSurface, std::sqrt(hit.distance2));
            }
            ASSERT_EQ(toSurface, exactToSurface) << trial;
        }
    }
}

}  // namespace
}  // namespace vrix::meshing
