#pragma once

// Exact volumes of primitives, of their Booleans and of prisms, revolutions and pipes from
// OpenCASCADE, as independent references for the tessellated results.

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <array>
#include <vector>

namespace vrix::geometry::test {

inline double occtVolume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

inline TopoDS_Shape occtSphere(double x, double y, double z, double r)
{
    return BRepPrimAPI_MakeSphere(gp_Pnt(x, y, z), r).Shape();
}

inline TopoDS_Shape occtBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

inline TopoDS_Shape occtCylinderZ(double x, double y, double z, double r, double h)
{
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), r, h).Shape();
}

inline TopoDS_Shape occtFuse(const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    return BRepAlgoAPI_Fuse(a, b).Shape();
}

inline TopoDS_Shape occtCut(const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    return BRepAlgoAPI_Cut(a, b).Shape();
}

// A planar face bounded by the closed polygon through the corners.
inline TopoDS_Face occtPolygonFace(const std::vector<std::array<double, 3>>& corners)
{
    BRepBuilderAPI_MakePolygon polygon;
    for (const auto& c : corners)
        polygon.Add(gp_Pnt(c[0], c[1], c[2]));
    polygon.Close();
    return BRepBuilderAPI_MakeFace(polygon.Wire(), true).Face();
}

// A full circle of radius r about the normal through the centre.
inline TopoDS_Wire occtCircleWire(const gp_Pnt& centre, const gp_Dir& normal, double r)
{
    const gp_Circ circle(gp_Ax2(centre, normal), r);
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

// The face with a further inner boundary (a hole) added.
inline TopoDS_Face occtFaceWithHole(const TopoDS_Face& face, const TopoDS_Wire& hole)
{
    BRepBuilderAPI_MakeFace maker(face);
    maker.Add(TopoDS::Wire(hole.Reversed()));
    return maker.Face();
}

inline TopoDS_Shape occtPrism(const TopoDS_Shape& face, double dx, double dy, double dz)
{
    return BRepPrimAPI_MakePrism(face, gp_Vec(dx, dy, dz)).Shape();
}

inline TopoDS_Shape occtRevolution(const TopoDS_Shape& face, const gp_Pnt& axisPoint,
                                   const gp_Dir& axis, double angle)
{
    return BRepPrimAPI_MakeRevol(face, gp_Ax1(axisPoint, axis), angle).Shape();
}

// The profile swept along the arc of the circle (centre, normal, radius r) from angle a0 to a1.
inline TopoDS_Shape occtArcPipe(const TopoDS_Shape& profile, const gp_Pnt& centre,
                                const gp_Dir& normal, const gp_Dir& xDirection, double r,
                                double a0, double a1)
{
    const gp_Circ circle(gp_Ax2(centre, normal, xDirection), r);
    const TopoDS_Wire spine =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle, a0, a1).Edge()).Wire();
    return BRepOffsetAPI_MakePipe(spine, profile).Shape();
}

}  // namespace vrix::geometry::test
