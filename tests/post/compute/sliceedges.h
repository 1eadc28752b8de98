#pragma once

// How many triangles of a slice use each of its edges (by point ids, smaller first).

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <map>
#include <utility>

namespace vrix::test {

inline std::map<std::pair<vtkIdType, vtkIdType>, int> triangleEdgeUses(vtkPolyData* slice)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < slice->GetNumberOfCells(); ++c) {
        slice->GetCellPoints(c, ids);
        for (int e = 0; e < 3; ++e) {
            const vtkIdType a = ids->GetId(e), b = ids->GetId((e + 1) % 3);
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    return uses;
}

}  // namespace vrix::test
