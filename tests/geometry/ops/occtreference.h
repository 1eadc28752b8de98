#pragma once

// Exact volumes of primitives and of their Booleans from OpenCASCADE, as independent references
// for the tessellated results.

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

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

}  // namespace vrix::geometry::test
