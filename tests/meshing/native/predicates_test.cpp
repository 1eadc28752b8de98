// Exact arithmetic, the geometric predicates, the ordering tests and the quality measures on
// hand-checked cases (the random and near-degenerate comparison with exact rationals is in
// oracle_test.cpp).

#include "meshing/native/expansion.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vrix::meshing {
namespace {

TEST(NativeExpansion, TermsAndZeroElimination)
{
    EXPECT_EQ(Expansion::fromDifference(0.7, 0.7).terms, std::vector<double>{0.0});
    const double tiny = std::ldexp(1.0, -60);
    EXPECT_EQ(Expansion::fromDifference(1.0, tiny).terms, (std::vector<double>{-tiny, 1.0}));

    Expansion e;
    e.add(0.1);
    e.add(-0.1);
    EXPECT_EQ(e.terms, std::vector<double>{0.0});
    Expansion zero;
    zero.add(0.0);
    EXPECT_EQ(zero.terms, std::vector<double>{0.0});
    zero.add(2.5);
    EXPECT_EQ(zero.terms, std::vector<double>{2.5});
    EXPECT_EQ(Expansion{}.sign(), 0);

    // (1 + 2^-60)^2 = 1 + 2^-59 + 2^-120, held exactly.
    Expansion a;
    a.add(1.0);
    a.add(tiny);
    const Expansion square = Expansion::multiply(a, a);
    EXPECT_EQ(square.terms,
              (std::vector<double>{std::ldexp(1.0, -120), std::ldexp(1.0, -59), 1.0}));

    // A 3 x 3 determinant of exact differences, and the minus sign of the odd columns.
    ExactMatrix m = {{Expansion::fromDifference(2, 0), Expansion::fromDifference(0, 0),
                      Expansion::fromDifference(0, 0)},
                     {Expansion::fromDifference(0, 0), Expansion::fromDifference(3, 0),
                      Expansion::fromDifference(1, 0)},
                     {Expansion::fromDifference(0, 0), Expansion::fromDifference(4, 0),
                      Expansion::fromDifference(5, 0)}};
    EXPECT_EQ(exactDeterminant(m).estimate(), 22.0);
    std::swap(m[1], m[2]);
    EXPECT_EQ(exactDeterminant(m).estimate(), -22.0);
    EXPECT_TRUE(exactDeterminant({}).terms.empty());
}

const Point kCorner[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(NativePredicates, OrientationOfTheCornerTetrahedron)
{
    const std::vector<Point> points(std::begin(kCorner), std::end(kCorner));
    EXPECT_EQ(orient3d(Cell{0, 1, 2, 3}, points), 1.0 / 6.0);
    EXPECT_EQ(orient3d(Cell{0, 2, 1, 3}, points), -1.0 / 6.0);
    EXPECT_EQ(orient3d(Cell{0, 1, 1, 3}, points), 0.0);
    EXPECT_EQ(exactDeterminantSign({points[1], points[2], points[3]}, points[0], false), 1);
    EXPECT_EQ(exactDeterminantSign({points[1], points[3], points[2]}, points[0], false), -1);

    // Exactly coplanar as stored doubles (p3 = p1 + p2 - p0), yet the floating determinant
    // is not zero: the exact path gives exactly 0.
    const Point p0{0.7, 0.35, 0.2};
    const Point p1{0.057000929535789946, 0.9750995631442353, 0.02286556325272071};
    const Point p2{0.7497950222912733, 0.8448808893881297, 0.01806753537853012};
    const Point p3{0.10679595182706325, 1.469980452532365, -0.15906690136874918};
    const Point a1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Point a2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Point a3{p3.x - p0.x, p3.y - p0.y, p3.z - p0.z};
    const double floating = (a3.z * a2.y - a3.y * a2.z) * a1.x -
                            (a3.z * a2.x - a3.x * a2.z) * a1.y + (a3.y * a2.x - a3.x * a2.y) * a1.z;
    ASSERT_NE(floating, 0.0);
    EXPECT_EQ(orient3d(p0, p1, p2, p3), 0.0);
    EXPECT_EQ(orientSign(p1, p2, p3, p0), 0);
}

TEST(NativePredicates, InSphereAndInCircle)
{
    const std::vector<Point> cell(std::begin(kCorner), std::end(kCorner));
    const std::pair<Point, int> spheres[] = {
        {{0.25, 0.25, 0.25}, -1}, {{5, 5, 5}, 1}, {{1, 1, 1}, 0}, {{0, 0, 1}, 0}};
    // A query taken once decides as the point does; the points on the sphere reach the exact
    // evaluation, which must see the query's own point.
    for (const auto& [q, sign] : spheres) {
        EXPECT_EQ(exactDeterminantSign(cell, q, true), sign) << q.x;
        EXPECT_EQ(inSphereSign(cell[0], cell[1], cell[2], cell[3], q), sign) << q.x;
        EXPECT_EQ(inSphereSign(cell[0], cell[1], cell[2], cell[3], sphereQuery(q)), sign) << q.x;
    }
    // The signs swap for a negatively oriented cell.
    EXPECT_EQ(inSphereSign(cell[0], cell[2], cell[1], cell[3], {0.25, 0.25, 0.25}), 1);

    const UV a{0, 0}, b{1, 0}, c{0, 1};
    EXPECT_EQ(inCircle(a, b, c, {0.3, 0.3}), 1);
    EXPECT_EQ(inCircle(a, b, c, {3, 3}), -1);
    EXPECT_EQ(inCircle(a, b, c, {1, 1}), 0);
    EXPECT_EQ(inCircle(a, c, b, {0.3, 0.3}), -1);

    EXPECT_EQ(orient2d(a, b, c), 1);
    EXPECT_EQ(orient2d(a, c, b), -1);
    // Exactly collinear as stored doubles with a non-zero floating determinant.
    const UV p{0.4993478408848617, 0.4807024488561882};
    const UV q{-0.04275611298001758, 0.3841135376906186};
    const UV r{-3.2953798361692934, -0.19541992930279872};
    ASSERT_NE((q.v - r.v) * (p.u - r.u) - (q.u - r.u) * (p.v - r.v), 0.0);
    EXPECT_EQ(orient2d(p, q, r), 0);
}

TEST(NativePredicates, PositiveCellAndBounds)
{
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    Cell negative{0, 2, 1, 3};
    Cell out{9, 9, 9, 9};
    EXPECT_TRUE(positiveCell(negative, points, out));
    EXPECT_EQ(out, (Cell{0, 1, 2, 3}));
    EXPECT_EQ(negative, (Cell{0, 1, 2, 3}));
    Cell flat{0, 1, 2, 4};
    out = {9, 9, 9, 9};
    EXPECT_FALSE(positiveCell(flat, points, out));
    EXPECT_EQ(out, (Cell{9, 9, 9, 9}));

    EXPECT_EQ(triangleBounds({{1, 4, 3}, 0, -1}, points), (Box{0, 0, 0, 1, 1, 1}));
}

TEST(NativePredicates, OrderingTests)
{
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1},
                                       {3, 0, 0}, {2, 0, 0}, {0, 1, 1}};
    const longerEdgeFirst longer{&points};
    EXPECT_TRUE(longer({0, 5}, {1, 4}));  // equal lengths: lexicographic
    EXPECT_FALSE(longer({1, 4}, {0, 5}));
    EXPECT_TRUE(longer({0, 4}, {0, 5}));

    std::vector<std::int32_t> order = {2, 3, 1, 0};
    std::stable_sort(order.begin(), order.end(), nearerToCentre{&points, 0});
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 3, 1, 2}));

    const lessOnAxis onX{&points, 0};
    EXPECT_TRUE(onX(2, 3));  // equal x: smaller index first
    EXPECT_TRUE(onX(3, 1));
    const std::vector<Triangle> triangles = {{{0, 1, 2}, 0, -1}, {{4, 5, 1}, 0, -1}};
    EXPECT_TRUE((lessBoxCentre{&points, &triangles, 0})(0, 1));
    EXPECT_FALSE((lessBoxCentre{&points, &triangles, 1})(0, 1));
}

TEST(NativeQuality, MeasuresOfTheReferenceTetrahedra)
{
    const double s3 = std::sqrt(3.0);
    const std::vector<Point> points = {
        {1, 1, 1}, {-1, 1, -1}, {1, -1, -1},      {-1, -1, 1},
        {0, 0, 0}, {1, 0, 0},   {0.5, s3 / 2, 0}, {0.5, s3 / 6, std::sqrt(2.0 / 3.0)},
        {0, 1, 0}, {0, 0, 1}};
    const Cell regular{0, 1, 2, 3}, unit{4, 5, 6, 7}, corner{4, 5, 8, 9};
    EXPECT_NEAR(tetQuality(regular, points), 2.0801, 5e-5);
    EXPECT_NEAR(tetQuality(unit, points), 1.6569, 5e-5);
    EXPECT_NEAR(tetQuality(corner, points), 1.6510, 5e-5);
    EXPECT_EQ(tetQuality({4, 8, 5, 9}, points), 1e100);  // inverted
    EXPECT_EQ(tetQuality({4, 5, 8, 8}, points), 1e100);  // flat
    EXPECT_NEAR(volumeEdgeRatio(regular, points), 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(volumeEdgeRatio(unit, points), 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(volumeEdgeRatio(corner, points), 0.3536, 5e-5);
    for (const Cell& cell : {regular, unit, corner, Cell{4, 8, 5, 9}}) {
        EXPECT_EQ(tetQuality(cell, points, orient3d(cell, points)), tetQuality(cell, points));
        EXPECT_EQ(volumeEdgeRatio(cell, points, orient3d(cell, points)),
                  volumeEdgeRatio(cell, points));
    }

    // Translating and scaling keep the aspect; rotating changes it.
    std::vector<Point> moved = points;
    for (Point& p : moved)
        p = {3 * p.x + 7, 3 * p.y - 2, 3 * p.z + 0.5};
    EXPECT_NEAR(tetQuality(unit, moved), tetQuality(unit, points), 1e-12);
    std::vector<Point> turned = points;
    for (Point& p : turned)
        p = {p.x * 0.8 - p.y * 0.6, p.x * 0.6 + p.y * 0.8, p.z};
    EXPECT_GT(std::fabs(tetQuality(corner, turned) - tetQuality(corner, points)), 1e-3);

    const Point c = cellCentroid(corner, points);
    EXPECT_DOUBLE_EQ(c.x, 0.25);
    EXPECT_DOUBLE_EQ(cellCentroidSummed(corner, points).y, 0.25);
}

TEST(NativeQuality, ThresholdVerdictsMatchTheAspectRatio)
{
    // Tetrahedra flattened step by step over a unit triangle, from well shaped to needle-thin,
    // judged at limits around their own aspect ratio and far from it.
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0.3, 0.9, 0}};
    std::vector<Cell> cells;
    for (const double h : {1.0, 0.3, 1e-2, 1e-3, 1e-4, 3e-6}) {
        points.push_back({0.4, 0.3, h});
        cells.push_back({0, 1, 2, std::int32_t(points.size() - 1)});
    }
    cells.push_back({0, 2, 1, 3});  // inverted
    // Needles, wedges and caps in turned frames, stretched along one axis by up to 10^4: the
    // cheap verdicts must hold for every shape, not only for flattened ones.
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 53) - 0.5;
    };
    for (int i = 0; i < 200; ++i) {
        const double stretch = std::pow(10.0, 4.0 * (next() + 0.5));
        const double turn = 3 * next();
        for (int k = 0; k < 4; ++k) {
            const double x = next() * stretch, y = next(), z = next();
            points.push_back({x * std::cos(turn) - y * std::sin(turn) + 5,
                              x * std::sin(turn) + y * std::cos(turn) - 2, z + 0.25});
        }
        const auto b = std::int32_t(points.size() - 4);
        cells.push_back({b, b + 1, b + 2, b + 3});
    }
    EXPECT_TRUE(tetQualityClearlyBelow(cells[0], points, 800));
    EXPECT_FALSE(tetQualityClearlyBelow(cells.back(), points, 800));
    for (const Cell& cell : cells) {
        const double exact = tetQuality(cell, points);
        // The shape test clears a cell at every bound below one it clears it at: the optimiser
        // takes a cell cleared at a floor's bound as cleared at the shape test's lower one.
        std::vector<double> bounds = {1e-12,
                                      shapeRatioBound(1000.0),
                                      shapeRatioBound(475.0),
                                      0.01 * (1 + 1e-6) + 1e-10,
                                      volumeEdgeRatio(cell, points) * 0.999999,
                                      volumeEdgeRatio(cell, points)};
        std::sort(bounds.begin(), bounds.end());
        for (std::size_t j = 1; j < bounds.size(); ++j)
            if (edgeRatioClearlyAbove(cell, points, bounds[j])) {
                EXPECT_TRUE(edgeRatioClearlyAbove(cell, points, bounds[j - 1])) << bounds[j - 1];
            }
        for (const double limit : {0.5, 1.0, 475.0, 800.0, 1000.0, exact, exact * 0.9999999,
                                   std::nextafter(exact, 0.0), std::nextafter(exact, 1e300)}) {
            EXPECT_EQ(tetQualityExceeds(cell, points, limit), exact > limit) << limit;
            if (tetQualityClearlyBelow(cell, points, limit)) {
                EXPECT_LT(exact, limit);
            }
            // The band cleanup takes a shape that clears the limit as positively oriented.
            if (tetShapeClearlyBelow(cell, points, limit)) {
                EXPECT_GT(orient3d(cell, points), 0.0) << limit;
            }
            // The shape test behind the cheap verdict, against the ratio it bounds.
            const double ratio = volumeEdgeRatio(cell, points);
            for (const double k : {1e-12, 1e-4, 0.01, ratio, ratio * 0.999999, ratio * 1.000001})
                if (edgeRatioClearlyAbove(cell, points, k)) {
                    EXPECT_GT(ratio, k);
                }
            const double above = tetQualityAbove(cell, points, orient3d(cell, points), limit);
            if (exact > limit)
                EXPECT_EQ(above, exact);
            else
                EXPECT_LE(above, limit);
        }
    }
}

TEST(NativeQuality, FaceMeasures)
{
    // A face in the plane z = 0 with centroid (1/3, 1/3, 0).
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Point> centres = {{1.0 / 3, 1.0 / 3, -1}, {1.0 / 3, 1.0 / 3, 1}, {5, 5, -1}};
    const std::array<std::int32_t, 3> face{0, 1, 2};
    EXPECT_DOUBLE_EQ(nonOrthogonalityCosine(face, points, centres[0], centres[1]), 1.0);
    EXPECT_EQ(nonOrthogonalityCosine(face, points, centres[0], centres[0]), 0.0);
    EXPECT_NEAR(qualityFaceNonOrthogonality({face, 0, 1}, points, centres), 0.0, 1e-15);
    EXPECT_NEAR(qualityFaceNonOrthogonality({face, 1, 0}, points, centres), 2.0, 1e-15);
    EXPECT_EQ(qualityFaceNonOrthogonality({face, 0, 0}, points, centres), 2.0);
    EXPECT_EQ(qualityFaceNonOrthogonality({face, 0, -1}, points, centres), 0.0);

    // The centre line through the centroid: no skewness, inside or on the boundary.
    EXPECT_NEAR(faceSkewness(face, points, centres[0], &centres[1]), 0.0, 1e-15);
    EXPECT_NEAR(faceSkewness(face, points, centres[0], nullptr), 0.0, 1e-15);
    // Off-centre: the boundary normalisation (0.4 |d|) and the interior one (0.2 |d|) differ.
    const Point far{1.0 / 3 + 0.1, 1.0 / 3, -5};
    const Point farOther{1.0 / 3 + 0.1, 1.0 / 3, 15};
    const double interior = faceSkewness(face, points, far, &farOther);
    const double boundary = faceSkewness(face, points, far, nullptr);
    EXPECT_GT(interior, 0.0);
    EXPECT_NEAR(interior, 0.1 / (0.2 * 20), 1e-12);
    EXPECT_NEAR(boundary, 0.1 / (0.4 * 5), 1e-12);
    EXPECT_DOUBLE_EQ(qualityFaceSkewness({face, 2, -1}, points, centres),
                     faceSkewness(face, points, centres[2], nullptr));
    const std::vector<Point> flat = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(faceSkewness(face, flat, centres[0], nullptr), 1e100);

    // A frame taken once measures like the face records, bit for bit, degenerate cases included.
    const std::vector<Point> tilted = {{0.1, 0, 0.3}, {1, 0.2, 0}, {0, 1, 0.7}};
    for (const auto* corners : {&points, &tilted, &flat}) {
        const FaceFrame frame = faceFrame(face, *corners);
        for (const auto& [owner, neighbour] :
             std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {0, 0}, {2, 1}, {0, -1}, {2, -1}}) {
            const QualityFace record{face, owner, neighbour};
            const Point* y = neighbour >= 0 ? &centres[std::size_t(neighbour)] : nullptr;
            EXPECT_EQ(frameSkewness(frame, centres[std::size_t(owner)], y),
                      qualityFaceSkewness(record, *corners, centres));
            EXPECT_EQ(frameNonOrthogonality(frame, centres[std::size_t(owner)], y),
                      qualityFaceNonOrthogonality(record, *corners, centres));
            // Verdicts against a limit, and values that need only be exact above a floor.
            const double strict = qualityFaceSkewness(record, *corners, centres);
            const double loose = faceSkewness(face, *corners, centres[std::size_t(owner)], y);
            EXPECT_EQ(frameFaceSkewness(frame, centres[std::size_t(owner)], y), loose);
            if (y) {
                EXPECT_EQ(frameCosine(frame, centres[std::size_t(owner)], *y),
                          nonOrthogonalityCosine(face, *corners, centres[std::size_t(owner)], *y));
            }
            for (const double limit : {0.0, 0.01, 2.0, 3.8, strict, std::nextafter(strict, 0.0),
                                       loose, std::nextafter(loose, 1e300)}) {
                const double above =
                    frameSkewnessAbove(frame, centres[std::size_t(owner)], y, limit);
                if (strict > limit)
                    EXPECT_EQ(above, strict);
                else
                    EXPECT_LE(above, limit);
                EXPECT_EQ(
                    faceSkewnessExceeds(face, *corners, centres[std::size_t(owner)], y, limit),
                    loose > limit);
                const double looseAbove =
                    frameFaceSkewness(frame, centres[std::size_t(owner)], y, limit);
                if (loose > limit)
                    EXPECT_EQ(looseAbove, loose);
                else
                    EXPECT_LE(looseAbove, limit);
            }
        }
    }

    // The cheap clearance: never for a face whose skewness passes the limit from either cell
    // in any vertex order, never for a degenerate face or centre line, and for the faces
    // clearly within it. The centre lines cross the tilted face at distances r from its centre
    // around the limit, straight through it and at a slant.
    const FaceFrame tiltedFrame = faceFrame(face, tilted);
    const Point unit = geometry::scale(tiltedFrame.normal, 1 / tiltedFrame.normalLength);
    const Point along = geometry::subtract(tilted[1], tilted[0]);
    const Point u = geometry::scale(along, 1 / geometry::magnitude(along));
    const Point w = geometry::cross(unit, u);
    const std::vector<std::array<std::int32_t, 3>> orders = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                                             {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    int cleared = 0;
    for (const double limit : {3.8, 4.0})
        for (const double h : {5.0, 40.0})
            for (const double slant : {0.0, 0.7 * h})
                for (const double share : {0.5, 0.99, 0.999999, 1.0, 1.000001, 1.01, 2.0}) {
                    const double r = share * limit * 0.4 * h;
                    const Point crossing = geometry::add(tiltedFrame.centre, geometry::scale(u, r));
                    const Point offset = geometry::add(geometry::scale(unit, h),
                                                       geometry::scale(w, slant));
                    const Point x = geometry::subtract(crossing, offset);
                    const Point y = geometry::add(crossing, offset);
                    bool within = true;
                    for (const auto& order : orders)
                        within = within && !faceSkewnessExceeds(order, tilted, x, &y, limit) &&
                                 !faceSkewnessExceeds(order, tilted, y, &x, limit) &&
                                 frameSkewness(faceFrame(order, tilted), x, &y) <= limit &&
                                 frameSkewness(faceFrame(order, tilted), y, &x) <= limit;
                    for (const auto& order : orders) {
                        const bool clear = skewnessClearlyWithin(order, tilted, x, y, limit);
                        if (clear) {
                            EXPECT_TRUE(within) << limit << " " << h << " " << share;
                        }
                        if (share < 0.999) {
                            EXPECT_TRUE(clear) << limit << " " << h << " " << share;
                        }
                        cleared += clear;
                        // The same face on the boundary, seen from x alone: at no slant its
                        // skewness is share x limit.
                        const bool boundaryClear =
                            boundaryCentreClearlyWithin(order, tilted, x, limit);
                        if (boundaryClear) {
                            EXPECT_LE(frameSkewness(faceFrame(order, tilted), x, nullptr), limit)
                                << limit << " " << h << " " << share;
                            EXPECT_FALSE(faceSkewnessExceeds(order, tilted, x, nullptr, limit));
                        }
                        if (share < 0.999 && slant == 0.0) {
                            EXPECT_TRUE(boundaryClear) << limit << " " << h << " " << share;
                        }
                        if (share > 1.0 && slant == 0.0) {
                            EXPECT_FALSE(boundaryClear) << limit << " " << h << " " << share;
                        }
                    }
                }
    EXPECT_GT(cleared, 0);
    const Point below{1.0 / 3, 1.0 / 3, -1}, above{1.0 / 3, 1.0 / 3, 1};
    EXPECT_TRUE(skewnessClearlyWithin(face, points, below, above, 4));
    EXPECT_FALSE(skewnessClearlyWithin(face, flat, below, above, 4));
    EXPECT_FALSE(skewnessClearlyWithin(face, points, below, below, 4));
    EXPECT_FALSE(skewnessClearlyWithin(face, points, {0, 0, 0}, {1, 0, 0}, 4));
    EXPECT_TRUE(boundaryCentreClearlyWithin(face, points, below, 4));
    EXPECT_FALSE(boundaryCentreClearlyWithin(face, flat, below, 4));
    EXPECT_FALSE(boundaryCentreClearlyWithin(face, points, {0.2, 0.3, 0}, 4));

    EXPECT_EQ(tripleParity(1, 2, 3), 1);
    EXPECT_EQ(tripleParity(2, 3, 1), 1);
    EXPECT_EQ(tripleParity(2, 1, 3), -1);
    EXPECT_EQ(tripleParity(1, 3, 2), -1);
}

}  // namespace
}  // namespace vrix::meshing
