// The operation previews' shapes: enclosure wireframes by kind, the pull arrow for either sign
// of the distance, the revolve arrow's clamping and degenerate cases, and where the mirror
// plane labels go.
#include "geometry/window/previewshapes.h"

#include "geometry/kernel/solid.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace vrix::geoview;
using vrix::geometry::Point3;
using vrix::geometry::Solid;
using vrix::geometry::SolidKind;

namespace {

double distance(Point3 a, Point3 b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

Point3 pointOf(vtkPolyData* data, vtkIdType i)
{
    double p[3];
    data->GetPoint(i, p);
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST(EnclosureLines, BoxEdgesAndInvalidSolids)
{
    Solid box;
    box.kind = SolidKind::Box;
    box.origin = {1, 2, 3};
    box.dimensions = {2, 3, 4};
    const auto lines = enclosureLines(box, {0, 0, -1});
    ASSERT_EQ(lines.size(), 12u);
    double total = 0.0;
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 2u);
        total += distance(line[0], line[1]);
        // Every edge runs along one axis of the box.
        const int moved = (line[0].x != line[1].x) + (line[0].y != line[1].y) +
                          (line[0].z != line[1].z);
        EXPECT_EQ(moved, 1);
    }
    EXPECT_DOUBLE_EQ(total, 4 * (2.0 + 3.0 + 4.0));
    EXPECT_DOUBLE_EQ(lines.front()[0].x, 1.0);
    EXPECT_DOUBLE_EQ(lines.front()[0].z, 3.0);

    // A flat box, a sphere without radius and an unknown kind draw nothing.
    Solid flat = box;
    flat.dimensions = {2, 0, 4};
    EXPECT_TRUE(enclosureLines(flat, {0, 0, -1}).empty());
    Solid dot;
    dot.kind = SolidKind::Sphere;
    EXPECT_TRUE(enclosureLines(dot, {0, 0, -1}).empty());
    Solid unknown = box;
    unknown.kind = 99;
    EXPECT_TRUE(enclosureLines(unknown, {0, 0, -1}).empty());
}

TEST(EnclosureLines, SphereHasThreeGreatCirclesAndOneFacingTheViewer)
{
    Solid sphere;
    sphere.kind = SolidKind::Sphere;
    sphere.origin = {1, 0, 0};
    sphere.radius = 2.0;
    // Looking straight down Z the facing circle is built on Y and lies in the XY plane; an
    // oblique view gets a circle perpendicular to the view.
    const Point3 oblique{0.6, 0.0, -0.8};
    for (const Point3 view : {Point3{0, 0, -1}, oblique}) {
        const auto lines = enclosureLines(sphere, view);
        ASSERT_EQ(lines.size(), 4u);
        for (const auto& circle : lines) {
            ASSERT_EQ(circle.size(), size_t(kEnclosureCirclePoints));
            EXPECT_NEAR(distance(circle.front(), circle.back()), 0.0, 1e-12);
            for (const Point3& p : circle)
                EXPECT_NEAR(distance(p, sphere.origin), 2.0, 1e-12);
        }
        for (const Point3& p : lines[3])
            EXPECT_NEAR((p.x - 1.0) * view.x + p.y * view.y + p.z * view.z, 0.0, 1e-12);
    }
    // The first three are the XY, YZ and ZX great circles.
    const auto lines = enclosureLines(sphere, oblique);
    for (const Point3& p : lines[0])
        EXPECT_DOUBLE_EQ(p.z, 0.0);
    for (const Point3& p : lines[1])
        EXPECT_DOUBLE_EQ(p.x, 1.0);
    for (const Point3& p : lines[2])
        EXPECT_DOUBLE_EQ(p.y, 0.0);
}

TEST(EnclosureLines, CylinderInItsOwnFrame)
{
    Solid cylinder;
    cylinder.kind = SolidKind::Cylinder;
    cylinder.origin = {0, 0, 1};
    // Lying along world X.
    cylinder.axis_x = {0, 1, 0};
    cylinder.axis_y = {0, 0, 1};
    cylinder.axis_z = {1, 0, 0};
    cylinder.radius = 0.5;
    cylinder.dimensions = {0, 0, 3};
    const auto lines = enclosureLines(cylinder, {0, 0, -1});
    ASSERT_EQ(lines.size(), 6u);
    for (int end = 0; end < 2; ++end) {
        ASSERT_EQ(lines[end].size(), size_t(kEnclosureCirclePoints));
        for (const Point3& p : lines[end]) {
            EXPECT_NEAR(p.x, end * 3.0, 1e-12);
            EXPECT_NEAR(std::hypot(p.y, p.z - 1.0), 0.5, 1e-12);
        }
    }
    for (int i = 2; i < 6; ++i) {
        ASSERT_EQ(lines[i].size(), 2u);
        EXPECT_NEAR(distance(lines[i][0], lines[i][1]), 3.0, 1e-12);
    }
}

TEST(PullArrowMesh, NegativeDistanceFlipsTheArrowAndKeepsItsLength)
{
    const Point3 base{1, 1, 0};
    const Point3 farPoint{1, 1, 0.5};
    const PreviewMesh up = pullArrowMesh(base, farPoint, 5.0);
    const PreviewMesh down = pullArrowMesh(base, farPoint, -5.0);
    ASSERT_TRUE(up.data && down.data);
    EXPECT_NEAR(distance(up.tip, farPoint), 0.0, 1e-12);
    EXPECT_NEAR(distance(down.tip, {1, 1, -0.5}), 0.0, 1e-12);
    ASSERT_EQ(up.data->GetNumberOfPoints(), down.data->GetNumberOfPoints());
    ASSERT_GT(up.data->GetNumberOfPolys(), 0);
    // Down is up mirrored through the face's plane, point for point: same length, other side.
    double upBounds[6];
    double downBounds[6];
    up.data->GetBounds(upBounds);
    down.data->GetBounds(downBounds);
    EXPECT_NEAR(upBounds[4], 0.0, 1e-9);
    EXPECT_NEAR(upBounds[5], 0.5, 1e-9);
    EXPECT_NEAR(downBounds[4], -0.5, 1e-9);
    EXPECT_NEAR(downBounds[5], 0.0, 1e-9);
    for (vtkIdType i = 0; i < up.data->GetNumberOfPoints(); ++i) {
        const Point3 u = pointOf(up.data, i);
        const Point3 d = pointOf(down.data, i);
        EXPECT_NEAR(u.z, -d.z, 1e-12);
    }
    // The thickest part is the head: 0.09 of the length off the axis.
    EXPECT_NEAR(upBounds[1] - 1.0, 0.09 * 0.5, 1e-7);

    EXPECT_FALSE(pullArrowMesh(base, base, 1.0).data);
}

TEST(RevolveArrowMesh, AngleIsClampedToOneTurnAndDegenerateCasesDrawTheAxisOnly)
{
    const Point3 origin{0, 0, 0};
    const Point3 axis{0, 0, 1};
    const Point3 profile{2, 0, 1};

    const PreviewMesh quarter = revolveArrowMesh(origin, axis, profile, 90.0);
    ASSERT_TRUE(quarter.data);
    EXPECT_NEAR(distance(quarter.tip, {0, 2, 1}), 0.0, 1e-12);
    // Axis segment of the radius either side of the circle's centre.
    ASSERT_EQ(quarter.data->GetNumberOfLines(), 1);
    EXPECT_NEAR(distance(pointOf(quarter.data, 0), {0, 0, -1}), 0.0, 1e-12);
    EXPECT_NEAR(distance(pointOf(quarter.data, 1), {0, 0, 3}), 0.0, 1e-12);
    // Head length 0.56 of the sweep 0.785 .. : the shaft sweeps pi/2 - 0.28 rad in 3-degree
    // steps; two triangles per side per ring pair, twelve sides, and the tip's fan.
    const int steps = int(std::ceil((M_PI / 2 - 0.28) * 180.0 / M_PI / 3.0));
    EXPECT_EQ(quarter.data->GetNumberOfPolys(), 2 * 12 * (steps + 1) + 12);
    EXPECT_EQ(quarter.data->GetNumberOfPoints(), 2 + 12 * (steps + 2) + 1);
    // Every shaft vertex stays within the shaft radius of the swept circle.
    for (vtkIdType i = 2; i < 2 + 12 * (steps + 1); ++i) {
        const Point3 p = pointOf(quarter.data, i);
        EXPECT_NEAR(std::hypot(std::hypot(p.x, p.y) - 2.0, p.z - 1.0), 0.018 * 2.0, 1e-9);
    }

    // 500 degrees is drawn as a full turn; -90 goes the other way round.
    const PreviewMesh over = revolveArrowMesh(origin, axis, profile, 500.0);
    const PreviewMesh full = revolveArrowMesh(origin, axis, profile, 360.0);
    ASSERT_EQ(over.data->GetNumberOfPoints(), full.data->GetNumberOfPoints());
    for (vtkIdType i = 0; i < full.data->GetNumberOfPoints(); ++i)
        EXPECT_NEAR(distance(pointOf(over.data, i), pointOf(full.data, i)), 0.0, 1e-12);
    EXPECT_NEAR(distance(full.tip, profile), 0.0, 1e-12);
    EXPECT_NEAR(distance(revolveArrowMesh(origin, axis, profile, -90.0).tip, {0, -2, 1}), 0.0,
                1e-12);

    // No angle: the axis segment alone. A profile point on the axis: a segment of 2e-5.
    const PreviewMesh none = revolveArrowMesh(origin, axis, profile, 0.0);
    EXPECT_EQ(none.data->GetNumberOfPolys(), 0);
    EXPECT_EQ(none.data->GetNumberOfPoints(), 2);
    const PreviewMesh onAxis = revolveArrowMesh(origin, axis, {0, 0, 1}, 90.0);
    EXPECT_EQ(onAxis.data->GetNumberOfPolys(), 0);
    ASSERT_EQ(onAxis.data->GetNumberOfPoints(), 2);
    EXPECT_NEAR(distance(pointOf(onAxis.data, 0), pointOf(onAxis.data, 1)), 2e-5, 1e-15);
}

TEST(PlaneLabelPositions, InsideTheViewTheyStayElseTheyStackTopRight)
{
    // 400 x 300 render window, two device pixels per logical one.
    const double l = 2.0;
    const auto inside = planeLabelPositions(
        {Point3{100.4, 100.6, 0.5}, Point3{200, 150, 0.5}, Point3{300, 200, 0.5}}, 400, 300, l);
    EXPECT_DOUBLE_EQ(inside[0][0], 100.0);
    EXPECT_DOUBLE_EQ(inside[0][1], 101.0);
    EXPECT_DOUBLE_EQ(inside[2][0], 300.0);

    // The first is off the view, the second behind the camera and the third too close to the
    // first's column place: each goes to the column, one row further down than the last.
    const auto column = planeLabelPositions(
        {Point3{-50, 100, 0.5}, Point3{200, 150, 1.5}, Point3{340, 250, 0.5}}, 400, 300, l);
    EXPECT_DOUBLE_EQ(column[0][0], 400 - 56);
    EXPECT_DOUBLE_EQ(column[0][1], 300 - 52);
    EXPECT_DOUBLE_EQ(column[1][0], 400 - 56);
    EXPECT_DOUBLE_EQ(column[1][1], 300 - 104);
    // Its own row (third) is free of the others.
    EXPECT_DOUBLE_EQ(column[2][0], 400 - 56);
    EXPECT_DOUBLE_EQ(column[2][1], 300 - 156);

    // A label whose column row is taken moves down until it is free.
    const auto crowded = planeLabelPositions(
        {Point3{344, 196, 0.5}, Point3{-1, 0, 0.5}, Point3{200, 100, 0.5}}, 400, 300, l);
    EXPECT_DOUBLE_EQ(crowded[0][0], 344);
    EXPECT_DOUBLE_EQ(crowded[1][0], 400 - 56);
    // Row two (y 196) collides with the first label: one row further down.
    EXPECT_DOUBLE_EQ(crowded[1][1], 300 - 156);
}
