#include "meshing/native/matchmemo.h"

#include <bit>
#include <cstdint>

namespace vrix::meshing {

namespace {

// Bitwise, so that -0.0 and 0.0 count as different positions.
bool samePosition(const Point& p, const Point& q)
{
    return std::bit_cast<std::uint64_t>(p.x) == std::bit_cast<std::uint64_t>(q.x) &&
           std::bit_cast<std::uint64_t>(p.y) == std::bit_cast<std::uint64_t>(q.y) &&
           std::bit_cast<std::uint64_t>(p.z) == std::bit_cast<std::uint64_t>(q.z);
}

}  // namespace

const Match& MatchMemo::match(const std::array<std::int32_t, 3>& face,
                              const std::vector<Point>& points,
                              const std::vector<Triangle>& triangles,
                              const std::vector<Plane>& planes, const SurfaceIndex& index,
                              double eps)
{
    const std::array<Point, 3> at{points[std::size_t(face[0])], points[std::size_t(face[1])],
                                  points[std::size_t(face[2])]};
    auto [it, made] = entries.try_emplace(sortedKey(face));
    Entry& entry = it->second;
    if (!made && sameKey(entry.face, face) && samePosition(entry.at[0], at[0]) &&
        samePosition(entry.at[1], at[1]) && samePosition(entry.at[2], at[2]))
        return entry.match;
    entry.face = face;
    entry.at = at;
    entry.match = matchBoundary(face, points, triangles, planes, index, eps);
    return entry.match;
}

const Match& matchBoundary(MatchMemo* memo, Match& scratch, const std::array<std::int32_t, 3>& face,
                           const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                           const std::vector<Plane>& planes, const SurfaceIndex& index, double eps)
{
    if (memo)
        return memo->match(face, points, triangles, planes, index, eps);
    scratch = matchBoundary(face, points, triangles, planes, index, eps);
    return scratch;
}

}  // namespace vrix::meshing
