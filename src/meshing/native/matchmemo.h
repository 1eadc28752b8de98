#pragma once

// Boundary matches remembered between the passes that match the same output boundary faces: the
// band cleanup, the patch assignment and the output assembly. A face's match depends only on its
// three positions in order (against one prepared surface and tolerance), and most boundary
// vertices do not move between those passes, so an entry is reused when the face has the same
// vertices in the same order at bit-identical positions, and recomputed otherwise.

#include "meshing/native/matching.h"

#include <unordered_map>

namespace vrix::meshing {

class MatchMemo {
public:
    // matchBoundary(face, points, triangles, planes, index, eps). Every call on one memo passes
    // the same triangles, planes, index and eps. The reference holds until the next call.
    const Match& match(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                       const std::vector<Triangle>& triangles, const std::vector<Plane>& planes,
                       const SurfaceIndex& index, double eps);

    void clear() { std::unordered_map<FaceKey, Entry, FaceKeyHash>().swap(entries); }

private:
    struct Entry {
        std::array<std::int32_t, 3> face;
        std::array<Point, 3> at;
        Match match;
    };
    std::unordered_map<FaceKey, Entry, FaceKeyHash> entries;
};

// memo->match(...) when there is a memo, else matchBoundary into `scratch`.
const Match& matchBoundary(MatchMemo* memo, Match& scratch, const std::array<std::int32_t, 3>& face,
                           const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                           const std::vector<Plane>& planes, const SurfaceIndex& index,
                           double eps);

}  // namespace vrix::meshing
