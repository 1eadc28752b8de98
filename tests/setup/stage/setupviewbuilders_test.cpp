// The Setup view's name rules and overlay builders on plain polygon data, without a display.
#include "setup/stage/setupviewbuilders.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A square in the plane x = `x` over y in [y0, y0 + size] and z in [z0, z0 + size], its two
// triangles wound so that their normals point along +x (`facing` > 0) or -x; with `normals`,
// every point carries the normal (normals, 0, 0).
void addSquare(vtkPoints* points, vtkCellArray* cells, double x, double y0, double z0, double size,
               int facing)
{
    const vtkIdType base = points->GetNumberOfPoints();
    points->InsertNextPoint(x, y0, z0);
    points->InsertNextPoint(x, y0 + size, z0);
    points->InsertNextPoint(x, y0 + size, z0 + size);
    points->InsertNextPoint(x, y0, z0 + size);
    // (y, z) counter-clockwise seen from +x gives +x normals.
    const vtkIdType a[3] = {base, base + 1, base + 2};
    const vtkIdType b[3] = {base, base + 2, base + 3};
    const vtkIdType ra[3] = {base, base + 2, base + 1};
    const vtkIdType rb[3] = {base, base + 3, base + 2};
    cells->InsertNextCell(3, facing > 0 ? a : ra);
    cells->InsertNextCell(3, facing > 0 ? b : rb);
}

vtkSmartPointer<vtkPolyData> square(double x, int facing, double pointNormalX = 0.0)
{
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    addSquare(points, cells, x, 0, 0, 1, facing);
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(cells);
    if (pointNormalX != 0.0) {
        vtkNew<vtkDoubleArray> normals;
        normals->SetNumberOfComponents(3);
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
            normals->InsertNextTuple3(pointNormalX, 0, 0);
        surface->GetPointData()->SetNormals(normals);
    }
    return surface;
}

vtkSmartPointer<vtkActor> actorOf(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(surface);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

struct Box {
    double b[6];
    double size(int axis) const { return b[2 * axis + 1] - b[2 * axis]; }
};

Box boundsOf(vtkActor* actor)
{
    Box box;
    actor->GetBounds(box.b);
    return box;
}

QVector3D meanPoint(vtkActor* actor)
{
    auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    QVector3D sum;
    double p[3];
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
        data->GetPoint(i, p);
        sum += QVector3D(float(p[0]), float(p[1]), float(p[2]));
    }
    return sum / float(data->GetNumberOfPoints());
}

mshZone cylinderZone(QVector3D base, QVector3D rim, QVector3D top, const char* shape = "cylinder")
{
    mshZone zone;
    zone.zone_type = QString::fromLatin1(shape);
    zone.px1 = base.x(), zone.py1 = base.y(), zone.pz1 = base.z();
    zone.px2 = rim.x(), zone.py2 = rim.y(), zone.pz2 = rim.z();
    zone.px3 = top.x(), zone.py3 = top.y(), zone.pz3 = top.z();
    return zone;
}

}  // namespace

TEST(SetupViewNames, PatchesMatchARegionSetOffByADashOrAnUnderscore)
{
    const struct {
        const char* patch;
        const char* region;
        bool matches;
    } rows[] = {
        {"fluid-inlet", "Fluid", true},  {"FLUID_wall", "fluid", true},
        {"fluidinlet", "fluid", false},  {"inlet-fluid", "fluid", true},
        {"wall_fluid", "fluid", true},   {"a-fluid-b", "fluid", true},
        {"a_fluid_b", "fluid", true},    {"a-fluid_b", "fluid", false},
        {" fluid ", "FLUID", true},      {"fluids-inlet", "fluid", false},
        {"", "fluid", false},            {"fluid", " ", false},
        {"air-inlet", "block", false},   {"block_top", "block", true},
        {"outer_wall", "block", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(patchMatchesRegion(row.patch, row.region), row.matches)
            << row.patch << " / " << row.region;
}

TEST(SetupViewBuilders, AreaNormalSumsTheTriangleNormals)
{
    EXPECT_TRUE(surfaceAreaNormal(nullptr, false).isNull());
    vtkNew<vtkPolyData> empty;
    EXPECT_TRUE(surfaceAreaNormal(empty, false).isNull());
    EXPECT_EQ(surfaceAreaNormal(square(0, +1), false), QVector3D(1, 0, 0));
    EXPECT_EQ(surfaceAreaNormal(square(0, +1), true), QVector3D(-1, 0, 0));
    EXPECT_EQ(surfaceAreaNormal(square(0, -1), false), QVector3D(-1, 0, 0));
    // Two opposite faces cancel out.
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    addSquare(points, cells, 0, 0, 0, 1, +1);
    addSquare(points, cells, 1, 0, 0, 1, -1);
    vtkNew<vtkPolyData> pair;
    pair->SetPoints(points);
    pair->SetPolys(cells);
    EXPECT_TRUE(surfaceAreaNormal(pair, false).isNull());
}

TEST(SetupViewBuilders, WindwardCentroidWeighsTheFacesThatLookAgainstTheFlow)
{
    // Two faces looking towards -x (area 1 and 4) and one looking towards +x.
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    addSquare(points, cells, 0, 0, 0, 1, -1);
    addSquare(points, cells, 0, 2, 0, 2, -1);
    addSquare(points, cells, 5, 10, 10, 1, +1);
    vtkNew<vtkPolyData> surface;
    surface->SetPoints(points);
    surface->SetPolys(cells);

    const WindwardFaces along = windwardCentroid(surface, QVector3D(3, 0, 0));
    ASSERT_TRUE(along.found);
    EXPECT_NEAR(along.centroid.x(), 0.0, 1e-6);
    EXPECT_NEAR(along.centroid.y(), (0.5 + 4 * 3.0) / 5, 1e-5);
    EXPECT_NEAR(along.centroid.z(), (0.5 + 4 * 1.0) / 5, 1e-5);
    const std::array<double, 6> expected{0, 0, 0, 4, 0, 2};
    EXPECT_EQ(along.bounds, expected);

    const WindwardFaces against = windwardCentroid(surface, QVector3D(-1, 0, 0));
    ASSERT_TRUE(against.found);
    EXPECT_EQ(against.centroid, QVector3D(5, 10.5, 10.5));

    EXPECT_FALSE(windwardCentroid(surface, QVector3D()).found);
    // Faces edge-on to the flow do not count.
    EXPECT_FALSE(windwardCentroid(square(0, -1), QVector3D(0, 1, 0)).found);
}

// A face at x = 0 whose outward side is -x, with the domain's centre on the +x side: the inlet
// arrow runs along +x and its tip touches the face's centre, whatever its point normals say.
TEST(SetupViewBuilders, InletArrowEndsAtThePatch)
{
    const QVector3D sceneCentre(1, 0.5, 0.5);
    const struct {
        const char* what;
        double pointNormalX;
        QVector3D flow;
    } rows[] = {
        {"outward normals, no flow direction", -1, {}},
        {"inward normals, no flow direction", +1, {}},
        {"flow along +x", -1, {2, 0, 0}},
        {"flow along +x, no normals", 0, {1, 0, 0}},
    };
    for (const auto& row : rows) {
        vtkSmartPointer<vtkActor> arrow =
            buildInletArrow(actorOf(square(0, -1, row.pointNormalX)), sceneCentre, row.flow, false);
        ASSERT_TRUE(arrow) << row.what;
        const Box box = boundsOf(arrow);
        EXPECT_NEAR(box.b[1], 0.0, 1e-6) << row.what;  // the tip
        EXPECT_NEAR(box.b[0], -0.7, 1e-6) << row.what;  // 0.7 of the patch's size behind it
        EXPECT_NEAR((box.b[2] + box.b[3]) / 2, 0.5, 1e-6) << row.what;
        double rgb[3];
        arrow->GetProperty()->GetColor(rgb);
        EXPECT_EQ(rgb[1], 1.0);
        EXPECT_FALSE(arrow->GetProperty()->GetLighting());
    }
    // Along another given direction the tip still touches the centre.
    vtkSmartPointer<vtkActor> up =
        buildInletArrow(actorOf(square(0, -1, -1)), sceneCentre, QVector3D(0, 1, 0), false);
    ASSERT_TRUE(up);
    EXPECT_NEAR(boundsOf(up).b[3], 0.5, 1e-6);
    EXPECT_NEAR(boundsOf(up).b[2], 0.5 - 0.7, 1e-6);

    EXPECT_FALSE(buildInletArrow(actorOf(square(0, -1)), sceneCentre, {}, false));
    EXPECT_FALSE(buildInletArrow(nullptr, sceneCentre, {1, 0, 0}, false));
    vtkNew<vtkActor> bare;
    EXPECT_FALSE(buildInletArrow(bare, sceneCentre, {1, 0, 0}, false));
    vtkNew<vtkPolyData> empty;
    EXPECT_FALSE(buildInletArrow(actorOf(empty), sceneCentre, {1, 0, 0}, false));
}

// A free stream enters only through faces that look against it; the faces as the mesh gives
// them decide, not the shown copy, whose faces may have been turned over.
TEST(SetupViewBuilders, FreeStreamArrowNeedsFacesThatTheFlowEnters)
{
    const QVector3D sceneCentre(1, 0.5, 0.5);
    vtkSmartPointer<vtkPolyData> asRead = square(0, -1);           // outward: -x
    vtkSmartPointer<vtkActor> shown = actorOf(square(0, +1, +1));  // turned over
    EXPECT_FALSE(buildInletArrow(shown, sceneCentre, {-1, 0, 0}, true, asRead));
    vtkSmartPointer<vtkActor> entering = buildInletArrow(shown, sceneCentre, {1, 0, 0}, true, asRead);
    ASSERT_TRUE(entering);
    EXPECT_NEAR(boundsOf(entering).b[1], 0.0, 1e-6);
    // Judged on the turned copy, the leaving flow would wrongly get an arrow.
    EXPECT_TRUE(buildInletArrow(shown, sceneCentre, {-1, 0, 0}, true));
    EXPECT_FALSE(buildInletArrow(shown, sceneCentre, {}, true, asRead));
}

TEST(SetupViewBuilders, OutletArrowLeavesAwayFromTheScene)
{
    for (double normalX : {+1.0, -1.0}) {
        vtkSmartPointer<vtkActor> arrow =
            buildOutletArrow(actorOf(square(1, +1, normalX)), QVector3D(0, 0.5, 0.5));
        ASSERT_TRUE(arrow) << normalX;
        const Box box = boundsOf(arrow);
        EXPECT_NEAR(box.b[0], 1.0, 1e-6);
        EXPECT_NEAR(box.b[1], 1.7, 1e-6);
        double rgb[3];
        arrow->GetProperty()->GetColor(rgb);
        EXPECT_EQ(QVector3D(float(rgb[0]), float(rgb[1]), float(rgb[2])), QVector3D(0, 0.4f, 1));
    }
    // A closed patch whose normals cancel out gets none, nor one without normals.
    vtkSmartPointer<vtkPolyData> closed = square(1, +1, +1);
    vtkDataArray* normals = closed->GetPointData()->GetNormals();
    normals->SetTuple3(0, -3, 0, 0);
    EXPECT_FALSE(buildOutletArrow(actorOf(closed), {}));
    EXPECT_FALSE(buildOutletArrow(actorOf(square(1, +1)), {}));
}

TEST(SetupViewBuilders, FanArrowRunsThroughThePatch)
{
    for (bool reverse : {false, true}) {
        vtkSmartPointer<vtkActor> arrow = buildFanDirectionArrow(square(0, +1), reverse);
        ASSERT_TRUE(arrow);
        const Box box = boundsOf(arrow);
        EXPECT_NEAR(box.b[0], -0.35, 1e-6);
        EXPECT_NEAR(box.b[1], 0.35, 1e-6);
        // Its tip is on the side it points to.
        double position[3];
        arrow->GetPosition(position);
        EXPECT_NEAR(position[0], reverse ? -0.35 : 0.35, 1e-6);
        double rgb[3];
        arrow->GetProperty()->GetColor(rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0);
        EXPECT_FALSE(arrow->GetPickable());
    }
    EXPECT_FALSE(buildFanDirectionArrow(nullptr, false));
}

TEST(SetupViewBuilders, SwirlArcFollowsTheFanDiameters)
{
    const struct {
        double swirl;
        double hub;
        double tip;
        double radius;  // 0: no arc
    } rows[] = {
        {30, 0.1, 0.5, 0.15},  {-30, 0.1, 0.5, 0.15}, {30, 0.3, 0.3, 0.3},
        {30, kNaN, 0.5, 0.3},  {30, -0.1, 0.5, 0.3},  {90, 0.1, 0.5, 0},
        {-90, 0.1, 0.5, 0},    {0, 0.1, 0.5, 0},      {kNaN, 0.1, 0.5, 0},
    };
    for (const auto& row : rows) {
        strInterface fan;
        fan.swirlAngle = row.swirl;
        fan.hubDiameter = row.hub;
        fan.tipDiameter = row.tip;
        vtkSmartPointer<vtkActor> arc = buildFanSwirlArrow(square(0, +1), fan);
        if (row.radius == 0) {
            EXPECT_FALSE(arc) << row.swirl;
            continue;
        }
        ASSERT_TRUE(arc) << row.swirl << " " << row.hub;
        // A 300-degree arc in the plane of the patch reaches the radius on all four sides;
        // the tube adds a twentieth of the zone's radius (radius / 1.2) on each.
        const Box box = boundsOf(arc);
        const double across = 2 * row.radius + 0.1 * row.radius / 1.2;
        EXPECT_NEAR(box.size(1), across, 0.01 * across) << row.swirl << " " << row.hub;
        EXPECT_NEAR(box.size(2), across, 0.01 * across) << row.swirl << " " << row.hub;
        // The fan centre (0, 0, 0) lies on the patch plane x = 0; the arc sits just beyond it.
        EXPECT_NEAR((box.b[2] + box.b[3]) / 2, 0.0, 0.02);
        EXPECT_GT((box.b[0] + box.b[1]) / 2, 0.0);
    }
    strInterface fan;
    fan.swirlAngle = 30;
    EXPECT_FALSE(buildFanSwirlArrow(nullptr, fan));
    // Without a finite centre the arc is centred on the patch.
    fan.fanCenterY = kNaN;
    vtkSmartPointer<vtkActor> centred = buildFanSwirlArrow(square(0, +1), fan);
    ASSERT_TRUE(centred);
    const Box box = boundsOf(centred);
    EXPECT_NEAR((box.b[2] + box.b[3]) / 2, 0.5, 0.02);
    EXPECT_NEAR((box.b[4] + box.b[5]) / 2, 0.5, 0.02);
}

// Seen from the top point (+z) looking down, a positive speed turns counter-clockwise. Both
// arcs start on the -x side and leave a 60-degree gap at their end, so the counter-clockwise
// one leans towards -y and the clockwise one towards +y.
TEST(SetupViewBuilders, RotationArrowTurnsWithTheSignOfTheSpeed)
{
    const mshZone zone = cylinderZone({0, 0, 0}, {1, 0, 0}, {0, 0, 2});
    vtkSmartPointer<vtkActor> ccw = buildRotationArrow(zone, 100);
    vtkSmartPointer<vtkActor> cw = buildRotationArrow(zone, -100);
    ASSERT_TRUE(ccw);
    ASSERT_TRUE(cw);
    const QVector3D a = meanPoint(ccw);
    const QVector3D b = meanPoint(cw);
    EXPECT_NEAR(std::atan2(a.y(), a.x()) * 180 / M_PI, -30, 10);
    EXPECT_NEAR(std::atan2(b.y(), b.x()) * 180 / M_PI, 30, 10);
    // In the plane 0.18 of the height above the base, at 1.2 times the radius.
    EXPECT_NEAR(a.z(), 0.36, 0.02);
    EXPECT_NEAR(boundsOf(ccw).size(0), 2 * 1.2 + 2 * 0.05, 0.02);
    double rgb[3];
    ccw->GetProperty()->GetColor(rgb);
    EXPECT_EQ(QVector3D(float(rgb[0]), float(rgb[1]), float(rgb[2])), QVector3D(1, 0.55f, 0.1f));

    EXPECT_TRUE(buildRotationArrow(cylinderZone({0, 0, 0}, {1, 0, 0}, {0, 0, 2}, "CYL"), 5));
    const struct {
        const char* what;
        mshZone zone;
        double rpm;
    } none[] = {
        {"zero speed", zone, 0},
        {"box", cylinderZone({0, 0, 0}, {1, 0, 0}, {0, 0, 2}, "box"), 100},
        {"no height", cylinderZone({0, 0, 0}, {1, 0, 0}, {0, 0, 0}), 100},
        {"no radius", cylinderZone({0, 0, 0}, {0, 0, 0}, {0, 0, 2}), 100},
    };
    for (const auto& row : none)
        EXPECT_FALSE(buildRotationArrow(row.zone, row.rpm)) << row.what;
}

TEST(SetupViewBuilders, ZoneOutlineIsTheZonesCylinderOrBox)
{
    // A cylinder along -y is the source's +y cylinder turned half a turn about x.
    vtkSmartPointer<vtkActor> down = buildZoneOutline(cylinderZone({0, 0, 0}, {0.5, 0, 0}, {0, -2, 0}));
    ASSERT_TRUE(down);
    vtkMatrix4x4* m = down->GetMatrix();
    EXPECT_NEAR(m->GetElement(0, 0), 1, 1e-9);
    EXPECT_NEAR(m->GetElement(1, 1), -1, 1e-9);
    EXPECT_NEAR(m->GetElement(2, 2), -1, 1e-9);
    EXPECT_NEAR(m->GetElement(1, 3), -1, 1e-9);
    EXPECT_EQ(down->GetProperty()->GetRepresentation(), VTK_WIREFRAME);
    EXPECT_EQ(down->GetProperty()->GetLineWidth(), 2.5f);

    vtkSmartPointer<vtkActor> along = buildZoneOutline(cylinderZone({1, 0, 0}, {1, 0.5, 0}, {3, 0, 0}, "Cyl"));
    ASSERT_TRUE(along);
    const Box a = boundsOf(along);
    EXPECT_NEAR(a.b[0], 1, 1e-6);
    EXPECT_NEAR(a.b[1], 3, 1e-6);
    EXPECT_NEAR(a.size(1), 1, 1e-3);

    mshZone box;
    box.zone_type = "box";
    box.xmin = -1, box.ymin = 0, box.zmin = 1;
    box.xmax = 1, box.ymax = 2, box.zmax = 4;
    vtkSmartPointer<vtkActor> outline = buildZoneOutline(box);
    ASSERT_TRUE(outline);
    const Box b = boundsOf(outline);
    const double expected[6] = {-1, 1, 0, 2, 1, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(b.b[i], expected[i]);

    EXPECT_FALSE(buildZoneOutline(cylinderZone({0, 0, 0}, {1, 0, 0}, {0, 0, 0})));
    EXPECT_FALSE(buildZoneOutline(cylinderZone({0, 0, 0}, {0, 0, 0}, {0, 0, 1})));
}
