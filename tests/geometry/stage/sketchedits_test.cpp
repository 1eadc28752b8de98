// The sketch commands' geometry without a window: the half-turn of a mirror, its coincidence
// test and the faces a circle bounds.
#include "geometry/kernel/point3.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/sketchedits.h"
#include "sketchshapes.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;
using namespace vrix::geostage;
using namespace sketchshapes;

namespace {

// The wire is a single full-circle edge that closes on itself, centred on the origin and
// counter-clockwise seen from +Z.
TopoDS_Wire circleWire(double radius)
{
    const gp_Circ c(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius);
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c).Edge()).Wire();
}

TopoDS_Face disc(double radius)
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), circleWire(radius)).Face();
}

// A 2 x 2 square face with a hole of the radius in its middle.
TopoDS_Face squareWithHole(double radius)
{
    BRepBuilderAPI_MakeWire outer;
    const gp_Pnt corners[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // The modulo joins the fourth corner back to the first, which closes the outer wire.
    for (int i = 0; i < 4; ++i)
        outer.Add(BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % 4]).Edge());
    BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), outer.Wire());
    TopoDS_Wire hole = circleWire(radius);
    // Both wires are built counter-clockwise. The hole has to run the other way, so that the
    // face's material lies between the square and the circle.
    hole.Reverse();
    face.Add(hole);
    return face.Face();
}

// The faces are added in list order, and the explorer in keyOfFace meets them in that order, so a
// position in the list is also the face's index.
TopoDS_Compound compound(std::initializer_list<TopoDS_Face> faces)
{
    TopoDS_Compound c;
    BRep_Builder builder;
    builder.MakeCompound(c);
    for (const TopoDS_Face& face : faces)
        builder.Add(c, face);
    return c;
}

// Builds the expected key from the signature of the index-th face and the index itself. The index
// must be below the number of faces, since the explorer has no current face once it runs out.
QString keyOfFace(const TopoDS_Shape& shape, int index)
{
    TopExp_Explorer it(shape, TopAbs_FACE);
    for (int i = 0; i < index; ++i)
        it.Next();
    return g::importedFaceKey("Body1", g::cadFaceSignature(TopoDS::Face(it.Current())), index);
}

}  // namespace

TEST(SketchMirrorTest, TheHalfTurnAnglesRotateEveryPointOntoItsReflection)
{
    const double s = std::sqrt(0.5);
    // Axis directions, unnormalised, including the case where the first two angles lock
    // (x and z components equal, no y).
    for (Point3 direction : {Point3{1, 0, 0}, Point3{0, 3, 0}, Point3{0, 0, 1}, Point3{1, 1, 0},
                             Point3{s, 0, s}, Point3{-2, 1, 0.5}, Point3{0, -1, 1}}) {
        // The reflection is given a unit direction, while halfTurnAngles gets the direction at its
        // raw length, so the angles must not depend on that length.
        const Point3 u = g::scale(direction, 1 / g::magnitude(direction));
        const g::XyzAngles angles = halfTurnAngles(direction);
        for (Point3 point : {Point3{1, 2, 3}, Point3{-0.5, 0, 4}, Point3{0, 0, 0}}) {
            // A half-turn about a line through the origin is the same as reflecting across that
            // line: about the x axis, (1, 2, 3) goes to (1, -2, -3). The mirror line therefore
            // passes through the origin here.
            const Point3 turned = g::rotatePointXYZ(point, angles.x, angles.y, angles.z);
            EXPECT_TRUE(near(turned, reflectAcrossLine(point, {0, 0, 0}, u), 1e-12))
                << direction.x << " " << direction.y << " " << direction.z;
        }
    }
    // The reflection about a line through another origin.
    EXPECT_TRUE(near(reflectAcrossLine({3, 1, 0}, {2, 0, 0}, {0, 1, 0}), {1, 1, 0}));
}

TEST(SketchMirrorTest, OnlyImagesThatFallOnTheSourceCoincide)
{
    // Mirror line: the vertical line x = 1 in the XY plane.
    const Point3 origin{1, 5, 0};
    // The length of 2 checks that the direction need not be normalised.
    const Point3 direction{0, 2, 0};
    // The circle is cut to its upper half, from (1.5, 0, 0) over the top to (0.5, 0, 0). Mirrored
    // at x = 1 this half lands on itself with its ends swapped, and the table still expects arcs
    // to be reported as not coinciding.
    g::Edge arc = circle({1, 0, 0}, 0.5);
    arc.kind = g::EdgeKind::Arc;
    arc.first = 0;
    arc.last = 3.141592653589793;
    struct Case {
        const char* what;
        g::NativeGeometry entity;
        bool coincides;
    };
    // An image falls on its source when x becomes 2 - x without changing the shape: the line from
    // 0 to 2 only swaps its ends. The point 1e-9 off the line has its image 2e-9 away, and that
    // already counts as a different point.
    const Case cases[] = {
        {"point on the line", Point3{1, -3, 0}, true},
        {"point off the line", Point3{1 + 1e-9, 0, 0}, false},
        {"line whose ends swap", line({0, 0, 0}, {2, 0, 0}), true},
        {"line along the mirror line", line({1, 0, 0}, {1, 4, 0}), true},
        {"line to one side", line({0, 0, 0}, {0.5, 1, 0}), false},
        {"circle centred on the line", circle({1, 7, 0}, 2), true},
        {"circle off the line", circle({2, 0, 0}, 0.5), false},
        {"arc centred on the line", arc, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirrorImageCoincides(c.entity, origin, direction), c.coincides) << c.what;
}

TEST(SketchCircleFacesTest, TheFacesACircleBoundsAreFoundByRoleAndAClaimedRoleTwiceGivesNone)
{
    const g::Edge c = circle({0, 0, 0}, 0.4);
    // Face 0 is the square with the hole and face 1 is the disc that fills it; both are bounded by
    // the same circle.
    const TopoDS_Compound both = compound({squareWithHole(0.4), disc(0.4)});
    const CircleFaceMap faces = cadCircleFaceMap("Body1", both, c);
    // Role 0 is the face that has the circle as its outer loop, here the disc at index 1. Role 1
    // is the face that has it as a hole, here the square at index 0.
    ASSERT_EQ(faces.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(faces[0], keyOfFace(both, 1));
    EXPECT_EQ(faces[1], keyOfFace(both, 0));

    // A circle of radius 0.3 shares the centre but matches no loop of radius 0.4, so being
    // concentric is not enough.
    EXPECT_TRUE(cadCircleFaceMap("Body1", both, circle({0, 0, 0}, 0.3)).isEmpty());
    EXPECT_TRUE(cadCircleFaceMap("Body1", compound({disc(0.4), disc(0.4)}), c).isEmpty())
        << "two faces with the circle as their outer loop";
    // A null shape has no faces to search and gives an empty map instead of failing.
    EXPECT_TRUE(cadCircleFaceMap("Body1", TopoDS_Shape(), c).isEmpty());
}
