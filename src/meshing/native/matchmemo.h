#pragma once

// Boundary matches remembered between the passes that match the same output boundary faces: the
// band cleanup, the patch assignment and the output assembly. A face's match depends only on its
// three positions in order (against one prepared surface and tolerance), and most boundary
// vertices do not move between those passes, so an entry is reused when the face has the same
// vertices in the same order at bit-identical positions, and recomputed otherwise.
//
// The memo lives through the quality passes, so it is kept small: an entry holds the face, the
// match's scalars and a range of a shared contribution list, and the positions are kept once per
// vertex. Every vertex carries the stamp of the last time its position was seen to change; an
// entry carries the stamp of when it was computed, and is current while none of its vertices has
// changed since.

#include "meshing/native/matching.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vrix::meshing {

class MatchMemo {
public:
    // matchBoundary(face, points, triangles, planes, index, eps). Every call on one memo passes
    // the same triangles, planes, index and eps. The reference holds until the next call.
    const Match& match(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                       const std::vector<Triangle>& triangles, const std::vector<Plane>& planes,
                       const SurfaceIndex& index, double eps);

    // Takes `known` as the match of `face` at its present positions: it must be what
    // matchBoundary(face, points, ...) returns for the same surface and eps.
    void remember(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                  const Match& known);

    void clear() { *this = MatchMemo(); }

private:
    struct Entry {
        std::array<std::int32_t, 3> face;
        std::int32_t patch;
        std::uint32_t stamp;  // when it was computed
        std::uint32_t first;  // its contributions: [first, first + count) of `contributions`
        std::uint32_t count : 31;
        std::uint32_t inexact : 1;
        double maxSampleDistance2;
    };
    struct Seen {
        Point at;
        std::uint32_t changed;  // the stamp of the last change of position
    };

    // The vertex's record, brought up to `p`; returns the stamp of its last change.
    std::uint32_t observe(std::int32_t v, const Point& p);
    std::uint32_t nextStamp();
    // The table's word for a face and the tag its entry's word carries.
    struct Slot {
        std::uint32_t* word;
        std::uint32_t tag;
    };
    static constexpr std::uint32_t kIndexBits = 0x00ffffffu;
    // A word holds 0 while free, otherwise its entry's index + 1; while the table is `tagged`,
    // only in the low 24 bits, with 8 bits of the face's hash above them, so that a probe reads
    // an entry only when those bits agree.
    std::uint32_t entryOf(std::uint32_t word) const { return tagged ? word & kIndexBits : word; }
    static void fill(const Slot& s, std::size_t entry)
    {
        *s.word = std::uint32_t(entry + 1) | s.tag;
    }
    Slot slot(const FaceKey& key);
    void grow();
    void compact();
    // The face's positions observed; returns the stamp of the latest change among them and
    // its slot, which is given an entry if it had none.
    Slot prepare(const std::array<std::int32_t, 3>& face, const std::vector<Point>& points,
                 std::uint32_t& changed);
    void store(Entry& e, const std::array<std::int32_t, 3>& face, const Match& m);

    std::vector<Entry> entries;
    std::vector<std::uint32_t> table;  // open addressing over the entries, words as above
    bool tagged = true;                // while every entry index + 1 fits in 24 bits
    std::vector<std::pair<std::int32_t, double>> contributions;
    std::size_t liveContributions = 0;
    std::vector<std::int32_t> seenIndex;  // per vertex: index in `seen` + 1, 0 never seen
    std::vector<Seen> seen;
    std::uint32_t clock = 0;
    Match result;
};

// memo->match(...) when there is a memo, else matchBoundary into `scratch`.
const Match& matchBoundary(MatchMemo* memo, Match& scratch, const std::array<std::int32_t, 3>& face,
                           const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                           const std::vector<Plane>& planes, const SurfaceIndex& index,
                           double eps);

}  // namespace vrix::meshing
