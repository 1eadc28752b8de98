/*
 * Keeps the match of each boundary face so that it is computed again only after a vertex of the
 * face has moved or its vertex order differs. Vertex changes and stored matches draw stamps from
 * one clock, and a match is reused while its stamp is later than the last change of its three
 * vertices. Both match and remember go through prepare, which observes the vertices and finds the
 * face's slot in a hash table of entry numbers. The input triangles, planes, index and eps are not
 * compared on reuse, so a memo's matches hold only for the ones they were computed with.
 */
#include "meshing/native/matchmemo.h"

#include <algorithm>
#include <limits>

namespace vrix::meshing {

std::uint32_t MatchMemo::nextStamp()
{
    return ++clock;
}

std::uint32_t MatchMemo::observe(std::int32_t v, const Point& p)
{
    const std::size_t i = std::size_t(v);
    if (i >= seenIndex.size())
        seenIndex.resize(std::max(i + 1, seenIndex.size() + seenIndex.size() / 2), 0);
    // Zero means not yet seen, so stored positions count from 1.
    if (seenIndex[i] == 0) {
        seen.push_back({p, nextStamp()});
        seenIndex[i] = std::int32_t(seen.size());
    }
    Seen& record = seen[std::size_t(seenIndex[i] - 1)];
    if (!sameBits(record.at, p)) {
        record.at = p;
        record.changed = nextStamp();
    }
    return record.changed;
}

// Linear probing from the hash; ends at the face's word or at the first empty one. It needs a
// power-of-two table with a free word, which grow and prepare provide. The returned pointer is
// valid only until the table grows.
MatchMemo::Slot MatchMemo::slot(const FaceKey& key)
{
    const std::size_t mask = table.size() - 1;
    const std::uint64_t hash = FaceKeyHash()(key);
    // The tag from the hash spread once more: its top bits alone do not depend on the last
    // vertex, which faces sharing an edge differ in.
    const std::uint32_t tag =
        tagged ? std::uint32_t((hash * 0x9E3779B97F4A7C15ULL) >> 56) << 24 : 0;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint32_t& word = table[at];
        if (word == 0)
            return {&word, tag};
        if ((word & ~kIndexBits) == tag || !tagged) {
            const Entry& e = entries[entryOf(word) - 1];
            if (sameKey(sortedKey(e.face), key))
                return {&word, tag};
        }
    }
}

void MatchMemo::grow()
{
    std::vector<std::uint32_t> old(std::max<std::size_t>(table.size() * 2, 1024), 0);
    old.swap(table);
    // The table grows before it is three quarters full: the tags stay while every entry it can
    // hold numbers below 2^24.
    tagged = table.size() / 4 * 3 < kIndexBits;
    // Entries keep their numbers; only their table words are placed anew.
    for (std::size_t e = 0; e < entries.size(); ++e)
        fill(slot(sortedKey(entries[e].face)), e);
}

// Recomputed entries leave their old contributions behind; once those outweigh the live ones,
// the list is written anew.
void MatchMemo::compact()
{
    std::vector<std::pair<std::int32_t, double>> kept;
    kept.reserve(liveContributions);
    for (Entry& e : entries) {
        const std::size_t first = kept.size();
        for (std::uint32_t k = 0; k < e.count; ++k)
            kept.push_back(contributions[e.first + k]);
        // Set after the copy, which still reads from the old start.
        e.first = std::uint32_t(first);
    }
    contributions.swap(kept);
}

MatchMemo::Slot MatchMemo::prepare(const std::array<std::int32_t, 3>& face,
                                   const std::vector<Point>& points, std::uint32_t& changed)
{
    // A match takes at most four stamps; the clock never wraps round onto live stamps.
    if (clock > std::numeric_limits<std::uint32_t>::max() - 8)
        clear();
    changed = 0;
    for (std::int32_t v : face)
        changed = std::max(changed, observe(v, points[std::size_t(v)]));
    // Must come before slot, whose pointer a growth would invalidate. With 1024 words, 768 entries
    // fit and the next call grows the table; an empty table grows here too.
    if ((entries.size() + 1) * 4 > table.size() * 3)
        grow();
    return slot(sortedKey(face));
}

void MatchMemo::store(Entry& e, const std::array<std::int32_t, 3>& face, const Match& m)
{
    liveContributions -= e.count;  // a new entry has none
    e.face = face;
    e.patch = m.patch;
    // Later than the stamps just observed for the vertices, so the entry starts out valid.
    e.stamp = nextStamp();
    e.first = std::uint32_t(contributions.size());
    e.count = std::uint32_t(m.contributions.size());
    e.inexact = m.inexact ? 1 : 0;
    e.maxSampleDistance2 = m.maxSampleDistance2;
    contributions.insert(contributions.end(), m.contributions.begin(), m.contributions.end());
    liveContributions += e.count;
    // With 100000 live contributions, the list is rewritten once it exceeds 265536.
    if (contributions.size() > 2 * liveContributions + 65536)
        compact();
}

void MatchMemo::remember(const std::array<std::int32_t, 3>& face,
                         const std::vector<Point>& points, const Match& known)
{
    std::uint32_t changed = 0;
    const Slot s = prepare(face, points, changed);
    if (*s.word == 0) {
        // Numbered before the entry is appended, so the size is its index.
        fill(s, entries.size());
        entries.emplace_back();
    }
    store(entries[entryOf(*s.word) - 1], face, known);
}

const Match& MatchMemo::match(const std::array<std::int32_t, 3>& face,
                              const std::vector<Point>& points,
                              const std::vector<Triangle>& triangles,
                              const std::vector<Plane>& planes, const SurfaceIndex& index,
                              double eps)
{
    std::uint32_t changed = 0;
    const Slot s = prepare(face, points, changed);
    if (*s.word != 0) {
        const Entry& e = entries[entryOf(*s.word) - 1];
        // Vertices changed at 5, 9 and 7 leave an entry stamped 10 valid; a move stamped 11 forces
        // a new match.
        if (sameKey(e.face, face) && changed < e.stamp) {
            result.patch = e.patch;
            result.inexact = e.inexact != 0;
            result.maxSampleDistance2 = e.maxSampleDistance2;
            result.contributions.assign(contributions.begin() + e.first,
                                        contributions.begin() + e.first + e.count);
            return result;
        }
    } else {
        fill(s, entries.size());
        entries.emplace_back();
    }
    result = matchBoundary(face, points, triangles, planes, index, eps);
    store(entries[entryOf(*s.word) - 1], face, result);
    return result;
}

// The result lives in the memo or in scratch, and the next call with the same one overwrites it.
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
