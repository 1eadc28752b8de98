/*
 * Decides whether two records of the geometry state match, one field after another, stopping at
 * the first difference. Plain fields use their own equality, solids and CAD shapes are walked key
 * by key, and history stacks match by shared data.
 */
#include "geometry/stage/savedgeometry.h"

namespace vrix::geostage {
namespace {
template <typename Map, typename Same>
bool sameEntries(const Map& a, const Map& b, Same same)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes let one end check serve both iterators, and sorted keys put matching entries at
    // the same step.
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y)
        if (x.key() != y.key() || !same(x.value(), y.value()))
            return false;
    return true;
}

bool sameSteps(const QList<GeometryHistoryStep>& a, const QList<GeometryHistoryStep>& b)
{
    // Empty lists made separately need not share data, so they are accepted first.
    return (a.isEmpty() && b.isEmpty()) || a.isSharedWith(b);
}
}  // namespace

bool sameGeometry(const SavedGeometry& a, const SavedGeometry& b)
{
    return a.points == b.points && a.edges == b.edges && a.surfaces == b.surfaces &&
           a.sketchDimensions == b.sketchDimensions && a.faceNames == b.faceNames &&
           a.internalFaceNames == b.internalFaceNames && a.visibility == b.visibility &&
           a.simulationType == b.simulationType && a.history.locked == b.history.locked &&
           sameSteps(a.history.undo, b.history.undo) &&
           sameSteps(a.history.redo, b.history.redo) &&
           sameEntries(a.solids, b.solids, &vrix::geometry::sameSolid) &&
           sameEntries(a.shapes, b.shapes, [](const TopoDS_Shape& x, const TopoDS_Shape& y) {
               // IsEqual needs the same underlying shape, location and orientation; a body rebuilt
               // with identical geometry counts as changed.
               return x.IsEqual(y);
           });
}

}  // namespace vrix::geostage
