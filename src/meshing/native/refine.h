#pragma once

// Conforming quality refinement: splits chosen edges of a finished tetrahedral mesh together with
// every cell around them, so that no hanging vertex arises. It repairs edges that are too long
// for the local spacing, abrupt volume changes between neighbouring cells and faces steeper than
// a non-orthogonality limit. Split boundary faces keep their patch.

#include "meshing/native/gradation.h"
#include "meshing/native/records.h"
#include "meshing/native/sliverperturb.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vrix::meshing {

// A defect report: how many, and the largest measure found.
struct RefinementTally {
    std::uint64_t count = 0;
    double maximum = 0.0;
};

// Splits the marked edges, longest first; returns the number of splits. Marks: with `oversized`
// given or a spacing function, the edges longer than twice the spacing; with `grading` given, the
// edges from the larger cell's apex to every face whose volume ratio exceeds 8 (split at a graded
// position); with a positive `maxNonOrthogonality` (degrees), the longest edge around every face
// steeper than it. `measure` maps working points to where volumes and angles are judged.
// `spacingGradient` and `spacingMemo`: the spacing function's bound and the vertex spacings kept
// across calls, as computeLocalSpacing takes them. A call with a memo that splits edges leaves
// its measures there for the next call with the memo, which reads again only what the splits
// changed: nothing may change the cells in between (a moved vertex is noticed). `paired`, when
// given, pairs the faces of `cells` as they are on entry, which spares pairing them again.
std::uint64_t refineConformingQuality(std::vector<Cell>& cells, std::vector<Point>& points,
                                      std::map<FaceKey, std::int32_t>& boundaryFaces,
                                      const std::function<void()>& cancel, std::uint64_t maxPoints,
                                      double maxNonOrthogonality, const PointMap& measure,
                                      const SizingFunction& spacing, RefinementTally* oversized,
                                      RefinementTally* grading, double spacingGradient = 0.0,
                                      VertexSpacingMemo* spacingMemo = nullptr,
                                      const FacePairing* paired = nullptr);

}  // namespace vrix::meshing
