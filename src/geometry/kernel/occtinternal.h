#pragma once

// Helpers shared by the OpenCASCADE bridge files.

#include <Standard_Failure.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <exception>
#include <vector>

namespace vrix::geometry::detail {

// Runs a conversion; an OpenCASCADE failure or a standard exception inside gives the fallback.
template <typename Result, typename Work> Result guarded(Result fallback, Work work)
{
    try {
        return work();
    } catch (const Standard_Failure&) {
        return fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// The face's triangulation: its nodes placed by the face's location, and its triangles as node
// numbers from 0, with the second and third exchanged for a reversed face. False when the face
// carries no triangulation.
bool faceTriangles(const TopoDS_Face& face, std::vector<gp_Pnt>& nodes,
                   std::vector<std::array<int, 3>>& triangles);

}  // namespace vrix::geometry::detail
