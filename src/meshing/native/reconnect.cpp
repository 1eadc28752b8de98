/*
 * Repairs tetrahedra whose aspect ratio or face skewness is out of bounds by emptying a small
 * cavity around each and filling it with better cells. Cells are first judged against a ready face
 * pairing; the first offender has a face table built, which then supplies the neighbours and is
 * updated by each commit. An offender is tried with a star of cells around one new point near a
 * boundary face, then with a budgeted search that tiles a larger cavity from its own vertices and
 * a few added points. Both routes check the fill against the cavity before the mesh changes, and
 * later passes allow larger cavities.
 */
#include "meshing/native/reconnect.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/facemap.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/freedmemory.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"
#include "meshing/native/surfaceindex.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace vrix::meshing {

namespace {

// The bounds for cells a repair lays are tighter than those that make a cell offend (1000 and 4 in
// offends), so a new cell is accepted with a margin instead of right at the limit.
constexpr double kTetBound = 900.0;
constexpr double kSkewBound = 3.8;
constexpr int kPasses = 4;
constexpr std::size_t kStarLimit = 128;
constexpr std::size_t kWalkLimit = 32;
constexpr const char* kNonManifold = "Non-manifold quality-reconnection face.";

// A face of a cavity's boundary: its orientation out of the cavity (with the sorted key) and
// what lies beyond it.
struct Front {
    int parity = 1;
    Point outerCentre{0, 0, 0};
    bool hasOuter = false;
    // In the front of a cavity in the mesh, -1 goes with hasOuter false: the domain boundary,
    // where there is no cell to grow into. During the search a face left open by a chosen
    // candidate has hasOuter true and still -1 here, because that cell has no slot in the mesh
    // yet; only its centre can be used.
    std::int32_t outerCell = -1;
};
using FrontMap = std::map<FaceKey, Front>;

// A possible cell of a cavity's fill, measured once in enumerateCandidates because the search
// tests the same cell many times. Entry k of faceKeys and parity belongs to tetFace(cell, k). The
// volume comes from the plain points, the quality and centroid from the measured ones.
struct ReconnectionCandidate {
    Cell cell{};
    std::array<FaceKey, 4> faceKeys{};
    std::array<int, 4> parity{};
    Point centroid{0, 0, 0};
    double volume = 0.0;
    double quality = 0.0;
};

// Rebuilds a face's winding from its sorted key. A face wound 5, 2, 9 has the key 2, 5, 9 and is
// an odd permutation of it; swapping the last two gives 2, 9, 5, which is 5, 2, 9 rotated and so
// has the same normal.
std::array<std::int32_t, 3> orientedOut(const FaceKey& key, int parity)
{
    return parity > 0 ? key : std::array<std::int32_t, 3>{key[0], key[2], key[1]};
}

// Two sets of coordinates are in play: orientations, volumes and the placing of new points use
// `points`, while aspect ratio, skewness and `centres` use measured(). `centres` runs parallel to
// `cells`, and `measuredStore` to `points` when a projection is given; code that changes one must
// change the other. The arguments taken by reference are kept as references, so they must outlive
// the object.
class Reconnector {
public:
    Reconnector(std::vector<Cell>& cells, std::vector<Point>& points,
                const std::function<void()>& cancel, std::uint64_t pointLimit,
                const LogFunction& log, const PointMap& project, LargeVector<std::int32_t> pairing,
                const std::vector<std::int32_t>* suspects)
        : cells(cells)
        , points(points)
        , cancel(cancel)
        , pointLimit(pointLimit)
        , log(log)
        , project(project)
    {
        // Search states allowed over all passes together: a mesh of 1000 cells gets the floor of
        // 4096, one of a million gets two million. Star insertions do not draw on it.
        budget = std::max<std::uint64_t>(4096, 2 * std::uint64_t(cells.size()));
        const bool paired = !pairing.empty();
        // Slot 4c + k holds the partner of face k of cell c, as 4 times the cell plus its face
        // number, or a negative value on the boundary. A pairing handed in must follow this layout
        // for `cells` as they stand now.
        initialAcross = paired ? std::move(pairing) : matchFaceSlots(cells, kNonManifold);
        // Most meshes have no offending cell: when the few that might offend do not, no cell is
        // judged in full, and the points are not mapped.
        if (paired && suspects && noneOffends(*suspects)) {
            // Centres, verdicts and measured points stay unfilled on this path, so run must not
            // call offends or a repair; the flag makes it skip straight to the log lines.
            settledAtStart = true;
            return;
        }
        if (project) {
            measuredStore.reserve(points.size());
            for (const Point& p : points)
                measuredStore.push_back(project(p));
        }
        judgeAll();
    }

    // Goes over the cells up to kPasses times and returns the number of cavities replaced. Cells
    // that could not be repaired are met again in the next pass, where the limits that depend on
    // `pass` are wider.
    std::uint64_t run()
    {
        // A pass that finds no offending cell changes nothing, so every later pass would find
        // the same: those passes only log their (identical) lines.
        bool settled = settledAtStart;
        for (pass = 0; pass < kPasses && states < budget; ++pass) {
            const std::uint64_t repairedBefore = repaired, starsBefore = stars;
            if (!settled) {
                // The cells there are when the pass begins; the repairs add theirs at the end.
                const auto count = std::int32_t(cells.size());
                bool offending = false;
                // Cells appended by repairs lie beyond `count` and wait for the next pass. A
                // repair may also refill slots above c, and those new cells are judged in this
                // same pass.
                for (std::int32_t c = 0; c < count; ++c) {
                    if (states >= budget)
                        break;
                    if (c % 128 == 0)
                        poll();
                    // A repair that needs fewer cells than it removed leaves slots with vertex -1
                    // behind. They must be skipped here, since they stay in the list until run
                    // compacts it at the end.
                    if (cells[std::size_t(c)][0] < 0 || !offends(c))
                        continue;
                    offending = true;
                    poll();
                    // Has to come before either repair: both commit through `faces`, and
                    // enumerateCandidates reads that table directly instead of going through
                    // across.
                    buildFaceTable();
                    if (starInsertion(c))
                        continue;
                    // A failed star insertion has taken its trial points back and left the cells
                    // alone, so the search starts from the same mesh. Its result is not needed: a
                    // cell still offending is found again in the next pass.
                    reconnectCell(c);
                }
                settled = !offending;
            } else {
                poll();
            }
            if (log)
                log("Quality reconnection pass " + std::to_string(pass) + ": " +
                    std::to_string(repaired - repairedBefore) + " repaired cavities (" +
                    std::to_string(stars - starsBefore) + " star insertions), " +
                    std::to_string(states) + " search states.");
        }
        // Only a repair leaves cells dropped.
        if (repaired > 0)
            std::erase_if(cells, [](const Cell& c) { return c[0] < 0; });
        return repaired;
    }

    // The pairing made or taken at the start while no offending cell has needed the face table
    // (no cell has changed then). Empty otherwise.
    LargeVector<std::int32_t> untouchedPairing()
    {
        // Once buildFaceTable has run the pairing is empty and the sizes differ, even if no repair
        // succeeded. The pairing is moved out, so this is to be called after run and once.
        if (initialAcross.size() != 4 * cells.size())
            return {};
        return std::move(initialAcross);
    }

private:
    // The callback returns nothing, so the only way it can stop the work is to throw, and the
    // exception passes through whichever loop polled.
    void poll() const
    {
        if (cancel)
            cancel();
    }
    const std::vector<Point>& measured() const { return project ? measuredStore : points; }

    // --- shared state ----------------------------------------------------------------------

    // Most meshes have no offending cell: until the first repair the cells across faces come
    // from the pairing made once, and the face table a repair keeps current is built then.
    void buildFaceTable()
    {
        // The emptiness of initialAcross tells which source of neighbours is in force, here and in
        // across and offends. Later calls return at once, as the commits keep the table current.
        if (initialAcross.empty())
            return;
        faces.reserve(cells.size() * 2 + 8);
        for (std::size_t c = 0; c < cells.size(); ++c)
            registerCellFaces(std::int32_t(c));
        // Released only after all cells are registered. The verdicts go with the pairing, because
        // they describe the mesh before any repair and offends must measure afresh from here on.
        LargeVector<std::int32_t>().swap(initialAcross);
        LargeVector<std::uint8_t>().swap(firstVerdicts);
    }

    // Enters a cell under its four faces. The first cell on a face takes `first`, the other
    // `second`; a third means the face is not manifold and throws. The cells a new one replaces
    // must therefore be unregistered before it is registered.
    void registerCellFaces(std::int32_t c)
    {
        const Cell& cell = cells[std::size_t(c)];
        for (int k = 0; k < 4; ++k) {
            const auto [it, added] = faces.try_emplace(sortedKey(tetFace(cell, k)), c, -1);
            if (added)
                continue;
            if (it->second.second != -1)
                throw std::runtime_error(kNonManifold);
            it->second.second = c;
        }
    }

    // The reverse of registerCellFaces, to be called while the cell still holds its vertices,
    // since they give the keys.
    void unregisterCellFaces(std::int32_t c)
    {
        const Cell& cell = cells[std::size_t(c)];
        for (int k = 0; k < 4; ++k) {
            const auto it = faces.find(sortedKey(tetFace(cell, k)));
            if (it == faces.end())
                throw std::runtime_error("Missing quality-reconnection face.");
            auto& pair = it->second;
            // The remaining cell moves into `first`, so a stored pair has its free place in
            // `second`, where registerCellFaces looks for it. A pair that loses its last cell is
            // erased.
            if (pair.first == c)
                pair.first = pair.second;
            else if (pair.second != c)
                throw std::runtime_error("Invalid quality-reconnection incidence.");
            pair.second = -1;
            if (pair.first < 0)
                faces.erase(it);
        }
    }

    // The cell across face k of cell c, -1 on the boundary.
    std::int32_t across(std::int32_t c, int k) const
    {
        if (!initialAcross.empty()) {
            // Slot 27, for example, is face 3 of cell 6, and 27 / 4 gives the cell.
            const std::int32_t slot = initialAcross[std::size_t(c) * 4 + std::size_t(k)];
            return slot < 0 ? -1 : slot / 4;
        }
        const auto it = faces.find(sortedKey(tetFace(cells[std::size_t(c)], k)));
        if (it == faces.end())
            return -1;
        return it->second.first == c ? it->second.second : it->second.first;
    }

    // Tests the face against the repair bound as seen from a cell with centre x; y is the centre
    // beyond, or null for a boundary face.
    bool faceAcceptable(const std::array<std::int32_t, 3>& face, const Point& x,
                        const Point* y) const
    {
        return !faceSkewnessExceeds(face, measured(), x, y, kSkewBound);
    }

    // Adds a trial or final point together with its measured image, so that an index is valid in
    // both lists. It may reallocate `points`, so references into that list have to be taken
    // afterwards.
    void appendPoint(const Point& p)
    {
        points.push_back(p);
        if (project)
            measuredStore.push_back(project(p));
    }

    // Takes back points added by a failed attempt. No cell in the mesh may refer to them, which
    // holds because cells are written only by commitCavity, after the attempt has succeeded.
    void truncatePoints(std::size_t count)
    {
        points.resize(count);
        if (project)
            measuredStore.resize(count);
    }

    // Whether a cell offends: aspect ratio above 1000 or a face's skewness, seen from the cell,
    // above 4. Until the first repair the mesh is the one judgeAll judged.
    bool offends(std::int32_t c)
    {
        // Constant-time while the pairing stands; after that the cell is measured with the current
        // centres and neighbours, both of which repairs change.
        if (!initialAcross.empty())
            return firstVerdicts[std::size_t(c)] != 0;
        const Cell& cell = cells[std::size_t(c)];
        if (tetQualityExceeds(cell, measured(), 1000))
            return true;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t n = across(c, k);
            if (faceSkewnessExceeds(tetFace(cell, k), measured(), centres[std::size_t(c)],
                                    n >= 0 ? &centres[std::size_t(n)] : nullptr, 4))
                return true;
        }
        return false;
    }

    // Takes every cell's centre and its verdict as offends gives it, in one reading of the cells
    // in order: an interior face is judged, from both sides, when its higher cell is met and so
    // both centres are at hand. The cheap test (skewnessClearlyWithin, which holds seen from
    // either cell and with the face's vertices in any order) clears most faces for both; a side
    // already known to offend needs no more measures.
    void judgeAll()
    {
        const std::vector<Point>& at = measured();
        centres.resize(cells.size());
        firstVerdicts.assign(cells.size(), 0);
        std::uint8_t* const verdict = firstVerdicts.data();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if ((c & 127) == 0)
                poll();
            const Cell& cell = cells[c];
            centres[c] = cellCentroid(cell, at);
            if (tetQualityExceeds(cell, at, 1000))
                verdict[c] = 1;
            // The cheap test takes a face with its vertices in the cell's order, so that the
            // faces share the cell's edges from its first corner: face k without the k-th vertex,
            // its normal (b - a) x (c - a) and its centre as faceCentreAndNormal takes them.
            const Point* p[4];
            for (int j = 0; j < 4; ++j)
                p[j] = &at[std::size_t(cell[std::size_t(j)])];
            const Point a1 = geometry::subtract(*p[1], *p[0]),
                        a2 = geometry::subtract(*p[2], *p[0]),
                        a3 = geometry::subtract(*p[3], *p[0]);
            for (int k = 0; k < 4; ++k) {
                const std::int32_t slot = initialAcross[c * 4 + std::size_t(k)];
                if (slot < 0) {
                    // A boundary face has one side to judge, and a cell already marked needs no
                    // further proof.
                    if (!verdict[c] &&
                        faceSkewnessExceeds(tetFace(cell, k), at, centres[c], nullptr, 4))
                        verdict[c] = 1;
                    continue;
                }
                const auto n = std::size_t(slot >> 2);
                // A higher neighbour has no centre yet, so the face is left for that neighbour's
                // turn. With both cells marked there is nothing more to learn from it.
                if (n > c || (verdict[c] && verdict[n]))
                    continue;
                Point normal;
                if (k == 0)
                    normal = geometry::cross(geometry::subtract(*p[2], *p[1]),
                                             geometry::subtract(*p[3], *p[1]));
                else
                    normal = k == 1 ? geometry::cross(a2, a3)
                                    : (k == 2 ? geometry::cross(a1, a3) : geometry::cross(a1, a2));
                const Point& first = *p[k == 0 ? 1 : 0];
                const Point& second = *p[k <= 1 ? 2 : 1];
                const Point& third = *p[k == 3 ? 2 : 3];
                if (centreLineClearlyWithin(faceCentreOf(first, second, third), normal, centres[c],
                                            centres[n], 0.01, false, 4))
                    continue;
                // The lower cell's own numbering of the face is used, slot & 3 being its face
                // number, so that the verdict comes from the same vertex order offends would use
                // for that cell.
                const auto lowerFace = tetFace(cells[n], slot & 3);
                if (!verdict[n] && faceSkewnessExceeds(lowerFace, at, centres[n], &centres[c], 4))
                    verdict[n] = 1;
                if (!verdict[c] &&
                    faceSkewnessExceeds(tetFace(cell, k), at, centres[c], &centres[n], 4))
                    verdict[c] = 1;
            }
        }
    }

    // Whether none of the given cells offends, each judged as judgeAll judges it, on the
    // measured corners of the cell and of one neighbour at a time (own and across).
    bool noneOffends(const std::vector<std::int32_t>& some) const
    {
        // Corners are projected on demand into eight places, four for the cell and four for the
        // neighbour in hand. A few suspects are thus judged without mapping all the points, and
        // the faces below carry local numbers 0 to 7 instead of mesh indices.
        std::vector<Point> at(8);
        const auto take = [&](const Cell& cell, std::size_t first) {
            for (std::size_t j = 0; j < 4; ++j) {
                const Point& p = points[std::size_t(cell[j])];
                at[first + j] = project ? project(p) : p;
            }
        };
        constexpr Cell own{0, 1, 2, 3}, across{4, 5, 6, 7};
        for (const std::int32_t c : some) {
            poll();
            take(cells[std::size_t(c)], 0);
            if (tetQualityExceeds(own, at, 1000))
                return false;
            const Point centre = cellCentroid(own, at);
            for (int k = 0; k < 4; ++k) {
                const std::int32_t slot = initialAcross[std::size_t(c) * 4 + std::size_t(k)];
                const auto face = tetFace(own, k);
                if (slot < 0) {
                    if (faceSkewnessExceeds(face, at, centre, nullptr, 4))
                        return false;
                    continue;
                }
                take(cells[std::size_t(slot >> 2)], 4);
                const Point other = cellCentroid(across, at);
                if (!skewnessClearlyWithin(face, at, centre, other, 4) &&
                    faceSkewnessExceeds(face, at, centre, &other, 4))
                    return false;
            }
        }
        return true;
    }

    // Collects the faces between the cavity and what lies outside it, each wound as its cavity
    // cell has it. A face whose neighbour is in the cavity too is interior and left out. `volume`
    // receives the sum of orient3d over the cavity, the figure a fill has to reproduce.
    FrontMap frontOf(const std::set<std::int32_t>& cavity, double& volume) const
    {
        FrontMap front;
        volume = 0.0;
        for (std::int32_t c : cavity) {
            const Cell& cell = cells[std::size_t(c)];
            volume += orient3d(cell, points);
            for (int k = 0; k < 4; ++k) {
                const std::int32_t n = across(c, k);
                if (n >= 0 && cavity.count(n))
                    continue;
                const auto f = tetFace(cell, k);
                Front entry;
                entry.parity = tripleParity(f[0], f[1], f[2]);
                entry.outerCell = n;
                entry.hasOuter = n >= 0;
                if (n >= 0)
                    entry.outerCentre = centres[std::size_t(n)];
                front[sortedKey(f)] = entry;
            }
        }
        return front;
    }

    // The last gate before commitCavity: the new cells must be positively oriented, add up to the
    // cavity's volume, and meet its front face for face. It reads only its arguments and `points`,
    // so a rejection leaves nothing to undo.
    bool validateCavityFill(const std::vector<Cell>& fresh, const FrontMap& front,
                            double volume) const
    {
        double sum = 0.0;
        std::map<FaceKey, std::pair<int, int>> uses;
        for (const Cell& c : fresh) {
            const double v = orient3d(c, points);
            if (!(v > 0.0))
                return false;
            sum += v;
            for (int k = 0; k < 4; ++k) {
                const auto f = tetFace(c, k);
                auto& use = uses[sortedKey(f)];
                ++use.first;
                use.second += tripleParity(f[0], f[1], f[2]);
            }
        }
        // The volumes are rounded sums, hence a relative tolerance, with a floor for tiny
        // cavities. Overlapping cells could pair up their faces correctly and still be caught here
        // by their excess volume.
        if (std::fabs(sum - volume) > std::max(volume * 1e-9, 1e-24))
            return false;
        std::size_t covered = 0;
        for (const auto& [key, use] : uses) {
            const auto it = front.find(key);
            if (it != front.end()) {
                // A front face is used once, with the winding the old cell had, so that it still
                // fits the cell outside. Other faces are used twice with opposite windings, which
                // makes the parities cancel to 0.
                if (use.first != 1 || use.second != it->second.parity)
                    return false;
                ++covered;
            } else if (use.first != 2 || use.second != 0) {
                return false;
            }
        }
        // The loop sees only faces the fill uses; the count catches front faces that no new cell
        // covers.
        return covered == front.size();
    }

    // Replaces the cavity's cells by the fill and brings `centres` and `faces` up to date. All old
    // cells are unregistered before a new one is registered, or their common faces would count a
    // third cell and throw.
    void commitCavity(const std::set<std::int32_t>& cavity, const std::vector<Cell>& fresh)
    {
        std::vector<std::int32_t> slots(cavity.begin(), cavity.end());
        for (std::int32_t c : slots) {
            unregisterCellFaces(c);
            cells[std::size_t(c)] = {-1, -1, -1, -1};
        }
        // Three old cells replaced by five take the three old slots and two appended ones. With
        // fewer new cells than old, the spare slots keep their -1 vertices until run removes them.
        while (slots.size() < fresh.size()) {
            slots.push_back(std::int32_t(cells.size()));
            cells.push_back({-1, -1, -1, -1});
            centres.push_back({0, 0, 0});
        }
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            cells[std::size_t(slots[i])] = fresh[i];
            centres[std::size_t(slots[i])] = cellCentroid(fresh[i], measured());
            registerCellFaces(slots[i]);
        }
    }

    // --- targeted star insertion -----------------------------------------------------------

    struct FacePlane {
        Point centroid;
        Point normal;  // unit, out of the cell
        double step;   // 0.3 x the longest edge
    };

    // False for a face too thin to have a usable normal, in which case `out` is left as it was.
    bool facePlane(const std::array<std::int32_t, 3>& f, FacePlane& out) const
    {
        const Point& a = points[std::size_t(f[0])];
        const Point& b = points[std::size_t(f[1])];
        const Point& c = points[std::size_t(f[2])];
        const Point n = geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
        const double length = geometry::magnitude(n);
        if (length <= 1e-20)
            return false;
        out.normal = geometry::scale(n, 1.0 / length);
        out.centroid = geometry::scale(geometry::add(geometry::add(a, b), c), 1.0 / 3.0);
        out.step = 0.3 * std::max({geometry::magnitude(geometry::subtract(a, b)),
                                   geometry::magnitude(geometry::subtract(b, c)),
                                   geometry::magnitude(geometry::subtract(c, a))});
        return true;
    }

    // The point towards the cell's centroid that keeps the face's skewness in bounds: c + t b.
    bool tangentialTarget(const Cell& cell, const std::array<std::int32_t, 3>& f,
                          const FacePlane& plane, Point& t, double& scale) const
    {
        // `t` leads from the face's centroid to the cell's; `tang` is the part of it lying in the
        // face's plane, the sideways offset that causes skewness. When there is none the function
        // returns false, but `t` and a scale of 1 are set and starInsertion uses them.
        t = geometry::subtract(cellCentroid(cell, points), plane.centroid);
        const Point tang =
            geometry::subtract(t, geometry::scale(plane.normal, geometry::dot(plane.normal, t)));
        const double length = geometry::magnitude(tang);
        if (!(length > 0.0)) {
            scale = 1.0;
            return false;
        }
        // The face's half-width along the offset: the farthest any of its vertices reaches from
        // the centroid in that direction, on either side.
        double e = 0.0;
        for (std::int32_t v : f)
            e = std::max(e, std::fabs(geometry::dot(
                                geometry::subtract(points[std::size_t(v)], plane.centroid),
                                geometry::scale(tang, 1.0 / length))));
        // The centroid of a new cell on this face moves by a quarter of its apex, hence the factor
        // 4; 0.9 keeps it under the bound. With length = 20 e the scale is 13.68 / 20 = 0.684, and
        // the new centroid is offset by 0.684 * 20 e / 4 = 3.42 e, nine tenths of 3.8 e. The cap
        // at 1 stops at the cell's own centroid.
        scale = std::min(kSkewBound * 4 * 0.9 * e / length, 1.0);
        return true;
    }

    // Tries up to twelve points for each boundary face of c that is too skewed, and keeps the
    // first around which growStar can build a valid star. A cell with no such face returns false
    // at once and goes on to reconnectCell.
    bool starInsertion(std::int32_t c)
    {
        for (int k = 0; k < 4; ++k) {
            const Cell cell = cells[std::size_t(c)];
            if (across(c, k) >= 0)
                continue;
            const auto f = tetFace(cell, k);
            if (!faceSkewnessExceeds(f, measured(), centres[std::size_t(c)], nullptr, kSkewBound))
                continue;
            FacePlane plane;
            if (!facePlane(f, plane))
                continue;
            Point t;
            double b = 1.0;
            tangentialTarget(cell, f, plane, t, b);
            for (int trial = 0; trial < 12; ++trial) {
                if (points.size() >= pointLimit)
                    break;
                // The normal points outward, so subtracting goes into the cell. For a longest edge
                // of 1 the first eight depths are 0.3, 0.15 and so on down to about 0.0023; the
                // last four points lie towards the cell's centroid at b, b/2, b/4 and b/8.
                const Point p =
                    trial < 8
                        ? geometry::subtract(
                              plane.centroid,
                              geometry::scale(plane.normal, plane.step * std::ldexp(1.0, -trial)))
                        : geometry::add(plane.centroid,
                                        geometry::scale(t, b * std::ldexp(1.0, -(trial - 8))));
                const std::size_t before = points.size();
                appendPoint(p);
                if (growStar(c, std::int32_t(before)))
                    return true;
                truncatePoints(before);
            }
        }
        return false;
    }

    // Starts from the cavity {c} and joins its front faces to point p. If one gives a bad cell,
    // the mesh cell behind that face is added and the front is built again, until the star is
    // good, a boundary face stands in the way or the limit is reached. The mesh is changed only at
    // the end.
    bool growStar(std::int32_t c, std::int32_t p)
    {
        const Point& pp = points[std::size_t(p)];
        std::set<std::int32_t> cavity{c};
        for (std::size_t steps = 0; steps < kStarLimit && cavity.size() <= kStarLimit; ++steps) {
            poll();
            double volume = 0.0;
            const FrontMap front = frontOf(cavity, volume);
            std::vector<Cell> fresh;
            std::vector<const Front*> source;
            std::int32_t grow = -1;
            bool failed = false;
            for (const auto& [key, entry] : front) {
                const auto f = orientedOut(key, entry.parity);
                Cell made{f[0], f[1], f[2], p}, positive;
                // p must lie strictly on the inner side of the face, and the computed volume must
                // be positive too, because validateCavityFill turns down any cell for which it is
                // not.
                bool ok = orientSign(points[std::size_t(f[0])], points[std::size_t(f[1])],
                                     points[std::size_t(f[2])], pp) >= 1 &&
                          positiveCell(made, points, positive) &&
                          orient3d(positive, points) > 0.0 &&
                          !tetQualityExceeds(positive, measured(), kTetBound);
                if (ok) {
                    const Point centre = cellCentroid(positive, measured());
                    ok = faceAcceptable(f, centre, entry.hasOuter ? &entry.outerCentre : nullptr);
                }
                if (!ok) {
                    // Beyond a boundary face there is nothing to take in, so this point cannot
                    // work with any larger cavity either.
                    if (!entry.hasOuter)
                        failed = true;
                    else
                        grow = entry.outerCell;
                    break;
                }
                fresh.push_back(positive);
                // Parallel to `fresh`: entry i is the front face that cell i stands on. The
                // pointers stay valid as long as `front`, which lives for this step.
                source.push_back(&entry);
            }
            if (failed)
                return false;
            if (grow >= 0) {
                cavity.insert(grow);
                continue;
            }
            // Faces shared by two new cells.
            std::map<FaceKey, std::vector<std::size_t>> shared;
            for (std::size_t i = 0; i < fresh.size(); ++i)
                for (int k = 0; k < 4; ++k)
                    shared[sortedKey(tetFace(fresh[i], k))].push_back(i);
            // The cells were tested one at a time against the outside; now the faces between them
            // are tested. Such a skewed face goes when one of its two cells does, so the cavity
            // grows through the front face of one of them.
            for (const auto& [key, users] : shared) {
                if (users.size() > 2)
                    return false;
                if (users.size() < 2)
                    continue;
                const Point x = cellCentroid(fresh[users[0]], measured());
                const Point y = cellCentroid(fresh[users[1]], measured());
                if (faceAcceptable(key, x, &y))
                    continue;
                const std::int32_t o0 = source[users[0]]->outerCell;
                const std::int32_t o1 = source[users[1]]->outerCell;
                if (o0 < 0 && o1 < 0)
                    return false;
                if (o0 < 0 || o1 < 0) {
                    // One of the two is -1, so the larger is the cell that exists.
                    grow = std::max(o0, o1);
                } else {
                    auto distance = [&](std::int32_t o) {
                        return geometry::magnitude(
                            geometry::subtract(cellCentroid(cells[std::size_t(o)], points), pp));
                    };
                    // With a cell behind both, the one whose centroid is nearer to the new point
                    // is absorbed, which keeps the star compact.
                    grow = distance(o0) < distance(o1) ? o0 : o1;
                }
                break;
            }
            if (grow >= 0) {
                cavity.insert(grow);
                continue;
            }
            if (!validateCavityFill(fresh, front, volume))
                return false;
            commitCavity(cavity, fresh);
            ++repaired;
            ++stars;
            return true;
        }
        return false;
    }

    // --- cavity reconnection ---------------------------------------------------------------

    std::size_t vertexLimit() const { return pass < 2 ? 14 : 20; }
    // Passes 0 and 1 run the quick limits and later ones the wide limits. Fourteen vertices give
    // 1001 quadruples to enumerate and twenty give 4845, before the points an attempt adds.
    std::uint64_t attemptStateLimit() const { return pass == 0 ? 256 : pass == 1 ? 2048 : 8192; }
    int attempts() const { return pass < 2 ? 2 : 4; }

    // A point within 1e-10 of a vertex already listed counts as present, so nothing is added and
    // the result is still true. False means the point limit is reached; the caller then abandons
    // the attempt and truncates what it had added.
    bool addCavityPoint(const Point& p)
    {
        for (std::int32_t v : vertexList) {
            const Point d = geometry::subtract(points[std::size_t(v)], p);
            if (geometry::dot(d, d) < 1e-20)
                return true;
        }
        if (points.size() >= pointLimit)
            return false;
        vertexList.push_back(std::int32_t(points.size()));
        appendPoint(p);
        return true;
    }

    // Gathers a cavity around c, collects points that might help, and searches for a set of
    // candidate cells that tiles it, with more added points from one attempt to the next. On
    // failure the points are taken back and the cells are untouched.
    bool reconnectCell(std::int32_t c)
    {
        const Cell cell = cells[std::size_t(c)];
        std::set<std::int32_t> cavity{c};
        std::set<std::int32_t> vertices(cell.begin(), cell.end());
        std::vector<Point> steiner;
        for (int k = 0; k < 4; ++k) {
            if (across(c, k) >= 0)
                continue;
            const auto f = tetFace(cell, k);
            if (!faceSkewnessExceeds(f, measured(), centres[std::size_t(c)], nullptr, kSkewBound) &&
                !tetQualityExceeds(cell, measured(), 950))
                continue;
            FacePlane plane;
            if (!facePlane(f, plane))
                continue;
            for (int trial = 0; trial < 12; ++trial) {
                const Point p = geometry::subtract(
                    plane.centroid,
                    geometry::scale(plane.normal, plane.step * std::ldexp(1.0, -trial)));
                std::vector<std::int32_t> visited;
                // The walk gives a chain of neighbouring cells from c to the one holding p. Taking
                // all of them in keeps the cavity connected and p within it.
                if (!walkTo(c, p, visited))
                    continue;
                std::set<std::int32_t> grown = vertices;
                for (std::int32_t v : visited)
                    grown.insert(cells[std::size_t(v)].begin(), cells[std::size_t(v)].end());
                // Too many vertices at this depth: a shallower point, reached through fewer cells,
                // may still fit.
                if (grown.size() > vertexLimit())
                    continue;
                cavity.insert(visited.begin(), visited.end());
                vertices = grown;
                steiner.push_back(p);
                break;
            }
            Point t;
            double b = 1.0;
            if (tangentialTarget(cell, f, plane, t, b))
                steiner.push_back(geometry::add(plane.centroid, geometry::scale(t, b)));
        }
        std::vector<std::int32_t> layer(cavity.begin(), cavity.end());
        // One layer of neighbours in pass 0, two in pass 1 and three after that. A neighbour
        // shares a face with the cavity and so brings in at most one new vertex; one that would
        // pass the limit is skipped while others are still tried.
        for (int l = 1; l <= std::min(pass + 1, 3); ++l) {
            std::vector<std::int32_t> next;
            for (std::int32_t o : layer)
                for (int k = 0; k < 4; ++k) {
                    const std::int32_t n = across(o, k);
                    if (n < 0 || cavity.count(n))
                        continue;
                    std::set<std::int32_t> grown = vertices;
                    grown.insert(cells[std::size_t(n)].begin(), cells[std::size_t(n)].end());
                    if (grown.size() > vertexLimit())
                        continue;
                    cavity.insert(n);
                    next.push_back(n);
                    vertices = grown;
                }
            layer = next;
        }

        double volume = 0.0;
        const FrontMap front = frontOf(cavity, volume);
        std::int32_t largest = c;
        double largestVolume = 0.0;
        for (std::int32_t o : cavity) {
            const double v = orient3d(cells[std::size_t(o)], points);
            if (v > largestVolume) {
                largestVolume = v;
                largest = o;
            }
        }
        cavityVolume = volume;
        // The same tolerance as in validateCavityFill, so a tiling the search accepts by volume is
        // not turned down there for a different margin.
        tolerance = std::max(1e-9 * volume, 1e-24);

        std::vector<std::int32_t> signature;
        // Passes 2 and 3 work under the same limits, so a cavity that failed once would fail
        // again. The signature holds the vertices as well as the cell numbers, since slots are
        // reused, and includes the outer cells because their centres enter the skewness tests.
        if (pass >= 2) {
            signature.push_back(c);
            for (std::int32_t o : cavity) {
                signature.push_back(o);
                signature.insert(signature.end(), cells[std::size_t(o)].begin(),
                                 cells[std::size_t(o)].end());
            }
            signature.push_back(-1);
            std::set<std::int32_t> outer;
            for (const auto& [key, entry] : front)
                if (entry.outerCell >= 0)
                    outer.insert(entry.outerCell);
            for (std::int32_t o : outer) {
                signature.push_back(o);
                signature.insert(signature.end(), cells[std::size_t(o)].begin(),
                                 cells[std::size_t(o)].end());
            }
            if (failedSignatures.count(signature))
                return false;
        }

        // Keep the added points strictly inside the cavity.
        if (!steiner.empty()) {
            std::vector<Triangle> triangles;
            for (const auto& [key, entry] : front)
                triangles.push_back({orientedOut(key, entry.parity), 0, -1});
            const SurfaceIndex index(points, triangles);
            std::vector<Point> inside;
            for (const Point& p : steiner)
                if (index.classifyPoint(p) == 1)
                    inside.push_back(p);
            steiner = inside;
        }
        const Point largestCentroid = cellCentroid(cells[std::size_t(largest)], points);
        const Point ownCentroid = cellCentroid(cell, points);

        // Both point to locals of this call and serve fits and inCavity during the search; they
        // are cleared below before those locals go.
        initialFront = &front;
        currentCavity = &cavity;
        bool success = false;
        std::size_t before = points.size();
        // Attempt 0 uses the cavity's vertices alone. Attempt 1 adds the collected points, or the
        // largest cell's centroid if there are none. Attempt 2 adds that centroid as well, and c's
        // own when no points were collected; attempt 3 adds c's own if the largest is another
        // cell. Where the two centroids coincide, addCavityPoint drops the second.
        for (int attempt = 0; attempt < attempts() && !success && states < budget; ++attempt) {
            vertexList.assign(vertices.begin(), vertices.end());
            before = points.size();
            std::vector<Point> added;
            if (attempt >= 1)
                added = steiner;
            if (attempt == 1 && steiner.empty())
                added.push_back(largestCentroid);
            if (attempt >= 2)
                added.push_back(largestCentroid);
            if ((attempt == 2 && steiner.empty()) || (attempt == 3 && largest != c))
                added.push_back(ownCentroid);
            bool abandoned = false;
            for (const Point& p : added)
                if (!addCavityPoint(p)) {
                    abandoned = true;
                    break;
                }
            if (!abandoned) {
                enumerateCandidates(front);
                attemptStates = 0;
                selection.clear();
                faceUses.clear();
                success = search(front, 0.0);
            }
            // Also clears up after an abandoned attempt, which may have added some of its points.
            // A successful attempt keeps its points, and `before` then marks where they begin.
            if (!success)
                truncatePoints(before);
        }
        initialFront = nullptr;
        currentCavity = nullptr;
        if (!success) {
            if (pass >= 2)
                failedSignatures.insert(signature);
            return false;
        }
        std::vector<Cell> fresh;
        for (std::size_t s : selection)
            fresh.push_back(candidates[s].cell);
        // The search matches faces and volume step by step; this checks the finished tiling as a
        // whole before the cells are written.
        if (!validateCavityFill(fresh, front, volume)) {
            truncatePoints(before);
            if (pass >= 2)
                failedSignatures.insert(signature);
            return false;
        }
        commitCavity(cavity, fresh);
        ++repaired;
        return true;
    }

    // Walks from cell c towards p across the first face p lies beyond; the visited cells end
    // with the one that holds p. False at the boundary, on a revisit or past the walk limit.
    bool walkTo(std::int32_t c, const Point& p, std::vector<std::int32_t>& visited) const
    {
        std::int32_t current = c;
        visited.clear();
        while (true) {
            if (std::find(visited.begin(), visited.end(), current) != visited.end() ||
                visited.size() >= kWalkLimit)
                return false;
            visited.push_back(current);
            const Cell& cell = cells[std::size_t(current)];
            int beyond = -1;
            for (int k = 0; k < 4 && beyond < 0; ++k) {
                const auto f = tetFace(cell, k);
                // A point in the plane of a face gives 0 and does not count as beyond it, so a
                // point on a shared face ends the walk in the cell at hand.
                if (orientSign(points[std::size_t(f[0])], points[std::size_t(f[1])],
                               points[std::size_t(f[2])], p) < 0)
                    beyond = k;
            }
            if (beyond < 0)
                return true;
            current = across(current, beyond);
            if (current < 0)
                return false;
        }
    }

    // Builds all cells that could take part in a fill, from each set of four listed vertices, and
    // keeps those that pass the tests not depending on other choices. `candidatesOf` then leads
    // from a face to the cells having it.
    void enumerateCandidates(const FrontMap& front)
    {
        candidates.clear();
        candidatesOf.clear();
        const std::size_t g = vertexList.size();
        std::uint64_t tests = 0;
        for (std::size_t i = 0; i < g; ++i)
            for (std::size_t j = i + 1; j < g; ++j)
                for (std::size_t k = j + 1; k < g; ++k)
                    for (std::size_t l = k + 1; l < g; ++l) {
                        if (++tests % 128 == 0)
                            poll();
                        Cell cell{vertexList[i], vertexList[j], vertexList[k], vertexList[l]},
                            positive;
                        if (!positiveCell(cell, points, positive))
                            continue;
                        ReconnectionCandidate cand;
                        cand.cell = positive;
                        cand.volume = orient3d(positive, points);
                        // Written so that a volume that is not a number is rejected too. A cell
                        // larger than the whole cavity can never be part of its fill.
                        if (!(cand.volume > 0.0) || cand.volume > cavityVolume + tolerance)
                            continue;
                        cand.quality = tetQuality(positive, measured());
                        if (cand.quality > kTetBound)
                            continue;
                        cand.centroid = cellCentroid(positive, measured());
                        bool ok = true;
                        for (int f = 0; f < 4 && ok; ++f) {
                            const auto face = tetFace(positive, f);
                            cand.faceKeys[std::size_t(f)] = sortedKey(face);
                            cand.parity[std::size_t(f)] = tripleParity(face[0], face[1], face[2]);
                            const auto it = front.find(cand.faceKeys[std::size_t(f)]);
                            if (it != front.end()) {
                                // On the cavity's front a cell has to wind the face as the old one
                                // did and suit the centre beyond it.
                                ok = it->second.parity == cand.parity[std::size_t(f)] &&
                                     faceAcceptable(face, cand.centroid,
                                                    it->second.hasOuter ? &it->second.outerCentre
                                                                        : nullptr);
                            } else {
                                // The face is not on the front but exists in the mesh: it must lie
                                // between cells of the cavity, or be a boundary face of one. If it
                                // belongs to cells outside, a further cell on it would break the
                                // manifold and make registerCellFaces throw.
                                const auto mesh = faces.find(cand.faceKeys[std::size_t(f)]);
                                if (mesh != faces.end())
                                    ok = inCavity(mesh->second.first) &&
                                         (mesh->second.second < 0 || inCavity(mesh->second.second));
                            }
                        }
                        if (!ok)
                            continue;
                        const std::size_t number = candidates.size();
                        candidates.push_back(cand);
                        for (const FaceKey& key : cand.faceKeys)
                            candidatesOf[key].push_back(number);
                    }
        // Best quality first, a lower value being better, so the search tries good cells early.
        // The stable sort leaves ties in the order of enumeration and the outcome reproducible.
        for (auto& [key, list] : candidatesOf)
            std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
                return candidates[a].quality < candidates[b].quality;
            });
        used.assign(candidates.size(), 0);
    }

    bool inCavity(std::int32_t c) const { return currentCavity && currentCavity->count(c); }

    // Whether a candidate can be added to the present selection, x being the volume already
    // filled. Unlike the tests at enumeration, this depends on the cells chosen so far and is
    // repeated at each state.
    bool fits(const ReconnectionCandidate& cand, std::size_t number, const FrontMap& front,
              double x) const
    {
        if (used[number] || x + cand.volume > cavityVolume + tolerance)
            return false;
        for (int f = 0; f < 4; ++f) {
            const FaceKey& key = cand.faceKeys[std::size_t(f)];
            const auto use = faceUses.find(key);
            if (use != faceUses.end() && use->second > 1)
                return false;
            const auto it = front.find(key);
            if (it == front.end()) {
                // A face of the cavity's first front that is no longer open has been covered
                // already; a second cell on it would lie outside the cavity.
                if (initialFront->count(key))
                    return false;
                continue;
            }
            // The centre beyond may be that of a cell chosen earlier in the search, so faces
            // between two new cells are held to the skewness bound here.
            if (it->second.parity != cand.parity[std::size_t(f)] ||
                !faceAcceptable(tetFace(cand.cell, f), cand.centroid,
                                it->second.hasOuter ? &it->second.outerCentre : nullptr))
                return false;
        }
        return true;
    }

    bool exhausted() const { return attemptStates >= attemptStateLimit() || states >= budget; }

    // Depth-first search with backtracking: `front` holds the faces still open and x the volume
    // filled. It picks an open face, tries the cells that fit it and recurses on the front each
    // leaves. On success `selection` keeps the tiling; on failure the shared state is as it was at
    // entry.
    bool search(const FrontMap& front, double x)
    {
        ++states;
        if (states % 128 == 0)
            poll();
        ++attemptStates;
        if (attemptStates > attemptStateLimit() || states > budget)
            return false;
        // With no face left open the tiling is closed, but it counts only if it also fills the
        // volume.
        if (front.empty())
            return std::fabs(x - cavityVolume) <= tolerance;
        const std::size_t g = vertexList.size();
        // Caps the depth at the number of vertex pairs: 14 vertices allow a selection of up to 91
        // cells before the branch is given up.
        if (selection.size() > g * (g - 1) / 2)
            return false;
        std::vector<std::size_t> bestFitting;
        bool haveBest = false;
        // Each open face has to be covered by some cell, so one that nothing fits ends the branch
        // at once. Otherwise the face with the fewest choices is taken, which keeps the branching
        // low; a single choice is forced and needs no further comparison.
        for (const auto& [key, entry] : front) {
            const auto listed = candidatesOf.find(key);
            if (listed == candidatesOf.end())
                return false;
            std::vector<std::size_t> fitting;
            for (std::size_t number : listed->second)
                if (fits(candidates[number], number, front, x))
                    fitting.push_back(number);
            if (fitting.empty())
                return false;
            if (!haveBest || fitting.size() < bestFitting.size()) {
                bestFitting = fitting;
                haveBest = true;
            }
            if (bestFitting.size() == 1)
                break;
        }
        for (std::size_t number : bestFitting) {
            const ReconnectionCandidate& cand = candidates[number];
            // A copy, so backtracking has no front to restore. The candidate's faces that were
            // open are closed, and its other faces become open ones.
            FrontMap next = front;
            for (int f = 0; f < 4; ++f) {
                const FaceKey& key = cand.faceKeys[std::size_t(f)];
                const auto it = next.find(key);
                if (it != next.end()) {
                    next.erase(it);
                } else {
                    Front entry;
                    // The next cell sees this face from the other side and must wind it the
                    // opposite way, hence the changed sign.
                    entry.parity = -cand.parity[std::size_t(f)];
                    entry.outerCentre = cand.centroid;
                    entry.hasOuter = true;
                    entry.outerCell = -1;
                    next[key] = entry;
                }
            }
            used[number] = 1;
            selection.push_back(number);
            for (const FaceKey& key : cand.faceKeys)
                ++faceUses[key];
            if (search(next, x + cand.volume))
                return true;
            // Undoes the choice in the shared state before the next one is tried.
            for (const FaceKey& key : cand.faceKeys)
                --faceUses[key];
            selection.pop_back();
            used[number] = 0;
            // Out of states: the siblings would return at once, so the recursion unwinds here.
            if (exhausted())
                break;
        }
        return false;
    }

    std::vector<Cell>& cells;
    std::vector<Point>& points;
    const std::function<void()>& cancel;
    const std::uint64_t pointLimit;
    const LogFunction& log;
    const PointMap& project;

    std::vector<Point> measuredStore;
    // Large blocks: the pass fills it in full, and fresh pages of the ordinary heap cost a
    // fault each.
    UnsetVector<Point> centres;
    // The one or two cells on each face, with -1 in `second` when there is one. Empty until
    // buildFaceTable runs.
    FaceMap<std::pair<std::int32_t, std::int32_t>> faces;
    LargeVector<std::int32_t> initialAcross;  // the face pairing until the table is built
    LargeVector<std::uint8_t> firstVerdicts;  // offends(c) on the cells judgeAll judged
    std::uint64_t repaired = 0, stars = 0, states = 0, budget = 0;
    int pass = 0;
    bool settledAtStart = false;  // no cell offends: the passes have nothing to do
    std::set<std::vector<std::int32_t>> failedSignatures;

    // One reconnection attempt.
    const std::set<std::int32_t>* currentCavity = nullptr;
    const FrontMap* initialFront = nullptr;
    // The orient3d sum of the cavity in hand and the rounding allowed on it, set by reconnectCell
    // before the candidates are enumerated.
    double cavityVolume = 0.0, tolerance = 0.0;
    std::vector<std::int32_t> vertexList;
    std::vector<ReconnectionCandidate> candidates;
    std::map<FaceKey, std::vector<std::size_t>> candidatesOf;
    // Flags by candidate number, 1 while the candidate is in `selection`; `faceUses` counts the
    // faces of those same cells.
    std::vector<char> used;
    std::map<FaceKey, int> faceUses;
    std::vector<std::size_t> selection;
    std::uint64_t attemptStates = 0;
};

}  // namespace

// Works in place: cells are replaced and compacted, points are only appended. An empty `pairing`
// is computed here; `suspects` counts only together with a given pairing and must name every cell
// that might offend, because when none of those does the rest are not judged. `unchanged`, if
// wanted, gets the pairing back when no repair was attempted and is otherwise left empty, the
// cells then having possibly been renumbered.
std::uint64_t reconnectQuality(std::vector<Cell>& cells, std::vector<Point>& points,
                               const std::function<void()>& cancel, std::uint64_t pointLimit,
                               const LogFunction& log, const PointMap& project,
                               LargeVector<std::int32_t> pairing,
                               const std::vector<std::int32_t>* suspects,
                               LargeVector<std::int32_t>* unchanged)
{
    Reconnector reconnector(cells, points, cancel, pointLimit, log, project, std::move(pairing),
                            suspects);
    const std::uint64_t repaired = reconnector.run();
    if (unchanged)
        *unchanged = reconnector.untouchedPairing();
    releaseFreedMemory();
    return repaired;
}

}  // namespace vrix::meshing
