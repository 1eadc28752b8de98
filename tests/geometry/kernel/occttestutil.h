/*
 * Counts the distinct subshapes of an OpenCASCADE shape and measures its volume.
 */
#pragma once

// OpenCASCADE helpers for the bridge tests.

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

namespace vrix::geometry::test {

inline int countOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    // The map holds a shared subshape once, so an edge between two faces counts as one.
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

inline double occtVolume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

}  // namespace vrix::geometry::test
