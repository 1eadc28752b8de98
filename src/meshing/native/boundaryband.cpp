/*
 * Removes thin groups of cells lying within the tolerance of the prepared surface, where a cell is
 * flat, inverted or badly shaped or a boundary face does not match the surface. A list of seeds
 * drives the work: for each, tryCap grows a group of cells, a cap, until the faces it would expose
 * match the surface, then checks that no surface vertex or covered area is lost, and only then
 * changes the mesh. The cells, the face table, the counts at each vertex and the volume budget are
 * shared by all caps and have to stay in step. Removed cells keep their slots until the end, when
 * the array is compacted and the faces are renumbered.
 */
#include "meshing/native/boundaryband.h"

#include "meshing/native/delaunay.h"
#include "meshing/native/predicates.h"
#include "meshing/native/quality.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace vrix::meshing {

namespace {

// A removed cell stays in the array with -1 for its vertices, so that the cell numbers held by the
// faces and seeds remain valid until the final compaction.
bool removedCell(const Cell& cell)
{
    return cell[0] < 0;
}

// The normal is not scaled to unit length: its length is twice the area of the face, and swapping
// two corners reverses it.
Point faceNormal(const std::array<std::int32_t, 3>& f, const std::vector<Point>& points)
{
    const Point& a = points[std::size_t(f[0])];
    return geometry::cross(geometry::subtract(points[std::size_t(f[1])], a),
                           geometry::subtract(points[std::size_t(f[2])], a));
}

// The face agrees with every input triangle it covers.
bool facesOutward(const Match& m, const Point& n, const std::vector<Plane>& planes)
{
    for (const auto& [t, area] : m.contributions) {
        (void)area;
        // Written as a negated comparison so that a zero or NaN product also counts as
        // disagreement. A match without contributions passes, so callers test the patch as well.
        if (!(geometry::dot(n, planes[std::size_t(t)].normal) > 0.0))
            return false;
    }
    return true;
}

// orient3d(cell, points), without its square roots where the determinant clearly clears its
// exactness threshold. orient3d takes the plain determinant det when 1e-14 l^3 (rounded, with l
// the longest edge at the first corner, the square root of the largest squared length S) does
// not exceed |det|: det^2 above 1e-28 S^3 by a part in 10^9 shows that beyond all roundings.
// Within the range of S every product here is a normal number.
double cellVolume(const Cell& cell, const std::vector<Point>& points)
{
    const auto [a1, a2, a3, det] =
        plainOrientation(points[std::size_t(cell[0])], points[std::size_t(cell[1])],
                         points[std::size_t(cell[2])], points[std::size_t(cell[3])]);
    auto length2 = [](const Point& a) { return (a.x * a.x + a.y * a.y) + a.z * a.z; };
    const double s = std::max(std::max(length2(a1), length2(a2)), length2(a3));
    // The limits keep the products normal: at s = 1e-90 the right side is about 1e-298, still
    // above the smallest normal double, near 2.2e-308. With s = 1 a determinant must exceed about
    // 1e-14 to be used directly.
    if (s >= 1e-90 && s <= 1e90 && det * det > 1.000000001e-28 * ((s * s) * s))
        return det / 6.0;
    return orient3d(cell, points);
}

// The working state of one cleanup. The cells and faces are the caller's own and are changed in
// place, and the members are filled by position in removeBoundaryBandCells, so their order
// matters.
struct BandCleanup {
    std::vector<Cell>& cells;
    const std::vector<Point>& points;
    const std::vector<Triangle>& triangles;
    const std::vector<Plane>& planes;
    const SurfaceIndex& index;
    double eps;
    std::int32_t surfacePointCount;
    OutputFaceMap& faces;
    const std::function<void()>& cancel;
    const std::vector<Point>& world;

    // Work list. A second value of 0 or more is the cell to start from; -1 means the boundary face
    // with this key. Caps append to it while it is being worked through.
    std::vector<std::pair<FaceKey, std::int32_t>> seeds;
    // Number of cells still present that use each vertex; each committed cap lowers it.
    std::vector<std::int32_t> cellsAtVertex;
    // Number of boundary faces at each vertex, the corresponding count for the outer surface.
    std::vector<std::int32_t> boundaryFacesAtVertex;
    // Volume that may still be removed, shared by all caps, so each one leaves less for those
    // after it.
    double budget = 0.0;
    double band2 = 0.0;
    std::uint64_t removed = 0;

    void poll() const
    {
        if (cancel)
            cancel();
    }

    // Testing the four corners is enough: distance to a triangle is a convex function, so if all
    // corners are within the band the whole cell is. Cells that are not positive in the working
    // points are refused, which keeps every volume added to a cap positive.
    bool inBand(std::int32_t x, std::int32_t t) const
    {
        const Cell& cell = cells[std::size_t(x)];
        const auto& tv = triangles[std::size_t(t)].v;
        const std::vector<Point>& tp = *index.points;
        for (const std::int32_t v : cell) {
            if (pointTriangleDistance2(points[std::size_t(v)], tp[std::size_t(tv[0])],
                                       tp[std::size_t(tv[1])], tp[std::size_t(tv[2])]) > band2)
                return false;
        }
        return orient3d(cell, points) > 0.0;
    }

    // For faces that must be in the table. A miss means that the cells and the table disagree, so
    // it throws instead of refusing the cap.
    OutputFaceMap::iterator findFace(const FaceKey& key, const char* missing)
    {
        const auto it = faces.find(key);
        if (it == faces.end())
            throw std::runtime_error(missing);
        return it;
    }

    bool tryCap(std::int32_t owner, std::int32_t t);
};

// Tries to remove the owner and as many neighbours as needed, all within the band of triangle t.
// Every refusal comes before the first change to the cells, the counts or the budget, so the
// caller can simply try the next triangle.
bool BandCleanup::tryCap(std::int32_t owner, std::int32_t t)
{
    if (!inBand(owner, t))
        return false;
    // A cap reads faces between cells. No cell has been removed before the first cap, so
    // listing every face now gives the table the pass would have begun with.
    if (faces.boundaryOnly())
        collectOutputBoundaryFaces(cells, faces);
    std::set<std::int32_t> cap{owner};
    double volume = orient3d(cells[std::size_t(owner)], points);
    if (volume > budget)
        return false;
    std::map<FaceKey, Match> committed;
    // The scan starts over after each added cell, because a face accepted earlier may now lie
    // between two cells of the cap. When a full scan adds nothing, `committed` holds exactly the
    // faces between the cap and the cells that stay. Each round adds a cell, so the loop ends.
    for (bool grown = true; grown;) {
        grown = false;
        committed.clear();
        poll();
        for (const std::int32_t q : cap) {
            for (int i = 0; i < 4 && !grown; ++i) {
                const auto face = tetFace(cells[std::size_t(q)], i);
                const FaceKey key = sortedKey(face);
                const OutputFace& entry = findFace(key, "Missing numerical-cap face")->second;
                // The cell on the other side. A negative number is the boundary, whose face
                // disappears with the cap, and a cell already in the cap makes the face interior;
                // neither needs a match.
                const std::int32_t p = entry.owner == q ? entry.neighbour : entry.owner;
                if (p < 0 || cap.count(p))
                    continue;
                // Swapping two corners turns the face round, so it is judged as a boundary face of
                // p, the cell that would remain. The match uses the working points, the direction
                // the world points.
                const std::array<std::int32_t, 3> seen{face[0], face[2], face[1]};
                Match m2 = matchBoundary(seen, points, triangles, planes, index, eps);
                if (m2.patch != -1 && facesOutward(m2, faceNormal(seen, world), planes)) {
                    committed[key] = std::move(m2);
                    continue;
                }
                // This face cannot become boundary, so p has to go too. If p leaves the band or
                // the sum passes the budget, the whole cap is refused: with a budget of 1e-11, a
                // cap of 6e-12 cannot take a neighbour of 5e-12.
                const double pv = orient3d(cells[std::size_t(p)], points);
                if (!inBand(p, t) || volume + pv > budget)
                    return false;
                cap.insert(p);
                volume += pv;
                grown = true;
            }
            if (grown)
                break;
        }
    }

    // Counts how many cap cells use each vertex. A surface vertex must keep at least one cell
    // outside the cap: one with 5 cells may lose 4 but not 5. Vertices numbered from
    // surfacePointCount up may lose all of theirs.
    std::map<std::int32_t, std::int32_t> capUses;
    for (const std::int32_t z : cap) {
        for (const std::int32_t v : cells[std::size_t(z)])
            ++capUses[v];
    }
    for (const auto& [v, uses] : capUses) {
        if (v < surfacePointCount && uses >= cellsAtVertex[std::size_t(v)])
            return false;
    }

    // Net change in boundary faces at each vertex: one less for each boundary face of the cap, one
    // more for each face it exposes.
    std::map<std::int32_t, std::int32_t> delta;
    for (const std::int32_t z : cap) {
        for (int k = 0; k < 4; ++k) {
            const auto face = tetFace(cells[std::size_t(z)], k);
            const auto it = faces.find(sortedKey(face));
            if (it != faces.end() && it->second.neighbour < 0) {
                for (const std::int32_t v : face)
                    --delta[v];
            }
        }
    }
    for (const auto& [key, match] : committed) {
        (void)match;
        for (const std::int32_t v : key)
            ++delta[v];
    }
    // A surface vertex that is on the boundary must stay on it. With 3 boundary faces, a change of
    // -2 passes and -3 refuses the cap; a vertex that had none is not held to this.
    for (const auto& [v, d] : delta) {
        const std::int32_t count = boundaryFacesAtVertex[std::size_t(v)];
        if (v < surfacePointCount && count > 0 && count + d <= 0)
            return false;
    }

    // Net change in the signed area covering each prepared triangle. Replacing an outward face of
    // area 0.5 by two of 0.25 on the same triangle gives -0.5 + 0.25 + 0.25 = 0.
    std::map<std::int32_t, double> change;
    for (const std::int32_t z : cap) {
        for (int k = 0; k < 4; ++k) {
            const auto face = tetFace(cells[std::size_t(z)], k);
            const auto it = faces.find(sortedKey(face));
            if (it == faces.end() || it->second.neighbour >= 0)
                continue;
            const Point n = faceNormal(face, points);
            const Match m3 = matchBoundary(face, points, triangles, planes, index, eps);
            // An unmatched face has no contributions to subtract, so its overlap with the seed
            // triangle t, projected on that plane, stands in for them.
            if (m3.patch == -1) {
                const Plane& plane = planes[std::size_t(t)];
                const double area = projectedOverlapArea(
                    points[std::size_t(face[0])], points[std::size_t(face[1])],
                    points[std::size_t(face[2])], plane, *index.points,
                    triangles[std::size_t(t)]);
                // A face folded against the triangle counts as negative cover, so taking it away
                // raises the sum instead of lowering it.
                change[t] -= (geometry::dot(n, plane.normal) < 0.0 ? -1.0 : 1.0) * area;
            } else {
                for (const auto& [u, a] : m3.contributions)
                    change[u] -=
                        (geometry::dot(n, planes[std::size_t(u)].normal) < 0.0 ? -1.0 : 1.0) * a;
            }
        }
    }
    for (const auto& [key, match] : committed) {
        (void)key;
        // No sign is needed here, because facesOutward has already accepted every committed face.
        for (const auto& [u, a] : match.contributions)
            change[u] += a;
    }
    const std::vector<Point>& tp = *index.points;
    for (const auto& [u, c] : change) {
        const auto& tv = triangles[std::size_t(u)].v;
        const Point& a = tp[std::size_t(tv[0])];
        const Point& b = tp[std::size_t(tv[1])];
        const Point& cc = tp[std::size_t(tv[2])];
        // The normal's length is twice the area, hence the halving. The allowed change depends on
        // the triangle, so each one is tested by itself and a gain on one cannot hide a loss on
        // another.
        const double area = norm(faceNormal(tv, tp)) / 2.0;
        if (std::fabs(c) > coverageTolerance(area, a, b, cc))
            return false;
    }

    // From here the cap is carried out. A face between two cap cells is visited twice: the first
    // visit leaves it with the other cell as its only owner, and the second erases it. A face to a
    // remaining cell is visited once and becomes boundary.
    for (const std::int32_t z : cap) {
        Cell& cell = cells[std::size_t(z)];
        for (int k = 0; k < 4; ++k) {
            const FaceKey key = sortedKey(tetFace(cell, k));
            const auto it = findFace(key, "Missing committed numerical-cap face");
            OutputFace& entry = it->second;
            if (entry.owner == z) {
                if (entry.neighbour < 0) {
                    faces.erase(it);
                    continue;
                }
                entry.owner = entry.neighbour;
                entry.neighbour = -1;
                // The table stores the corners as the owner sees them, so they are turned round
                // when the former neighbour becomes the owner.
                std::swap(entry.v[1], entry.v[2]);
            } else if (entry.neighbour == z) {
                entry.neighbour = -1;
            } else {
                throw std::runtime_error("Invalid numerical-cap addressing");
            }
            // Newly exposed faces are queued for a check of their own. Seeds for faces that the
            // cap erases later lapse, since the main loop no longer finds their key.
            seeds.emplace_back(key, -1);
        }
        // The counts must be lowered before the cell is overwritten, as its vertex numbers are
        // lost after that.
        for (const std::int32_t v : cell)
            --cellsAtVertex[std::size_t(v)];
        cell = {-1, -1, -1, -1};
        ++removed;
    }
    for (const auto& [v, d] : delta)
        boundaryFacesAtVertex[std::size_t(v)] += d;
    budget -= volume;
    return true;
}

}  // namespace

// Returns the number of cells removed. The remaining cells keep their order but may get new
// numbers, and the face table is brought in line with them; the points are not changed.
std::uint64_t removeBoundaryBandCells(std::vector<Cell>& cells, const std::vector<Point>& points,
                                      const std::vector<Triangle>& triangles,
                                      const std::vector<Plane>& planes, const SurfaceIndex& index,
                                      double tolerance, std::int32_t surfacePointCount,
                                      OutputFaceMap& faces, const std::function<void()>& cancel,
                                      const std::vector<Point>& worldPoints, MatchMemo* memo,
                                      bool* cellsClear)
{
    BandCleanup b{cells, points, triangles, planes, index, tolerance, surfacePointCount,
                  faces, cancel, worldPoints, {}, {}, {}, 0.0, 0.0, 0};
    // One pass over the cells and one over the faces gather the seeds, the counts at each
    // vertex and the volume: the cells and the face table are the mesh's largest arrays.
    b.cellsAtVertex.assign(points.size(), 0);
    b.boundaryFacesAtVertex.assign(points.size(), 0);
    double total = 0.0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        for (const std::int32_t v : cell)
            ++b.cellsAtVertex[std::size_t(v)];
        total += cellVolume(cell, points);
        // Inverted or flat cells and cells of quality above 1000 seed a cap. A cell whose shape
        // clears the quality limit has a plain determinant above some 0.003 L^3, far beyond its
        // rounding (some 10^-14 L^3), so its orientation is positive too and needs no exact test.
        if (tetShapeClearlyBelow(cell, worldPoints, 1000.0))
            continue;
        if (orient3d(cell, worldPoints) <= 0.0 ||
            tetQualityExceedsMeasured(cell, worldPoints, 1000.0))
            b.seeds.emplace_back(sortedKey(tetFace(cell, 0)), std::int32_t(i));
    }
    // Has to be set before the boundary faces join the list, so that it tells only whether bad
    // cells were found at the start, not whether any remain.
    if (cellsClear)
        *cellsClear = b.seeds.empty();
    for (const auto& [key, face] : faces) {
        if (face.neighbour < 0) {
            b.seeds.emplace_back(key, -1);
            for (const std::int32_t v : key)
                ++b.boundaryFacesAtVertex[std::size_t(v)];
        }
    }
    // All caps together may remove at most 1e-11 of the mesh's volume. The band is kept squared to
    // compare with squared distances, and the small factor admits vertices that rounding puts just
    // beyond the tolerance.
    b.budget = 1e-11 * total;
    b.band2 = tolerance * tolerance * 1.000001;

    // The size is read again in each round because tryCap appends seeds. The seed is copied, not
    // referenced, since appending may move the list's storage.
    for (std::size_t s = 0; s < b.seeds.size(); ++s) {
        if (s % 128 == 0)
            b.poll();
        const auto [key, c] = b.seeds[s];
        std::array<std::int32_t, 3> face;
        std::int32_t owner = -1;
        // Seeds go stale as caps are removed: a cell may have gone with an earlier cap, and a face
        // may have been erased, so both are checked again here.
        if (c >= 0) {
            // The face is read from the cell, not looked up: a table of the boundary faces
            // alone does not hold it.
            if (removedCell(cells[std::size_t(c)]))
                continue;
            face = tetFace(cells[std::size_t(c)], 0);
            owner = c;
        } else {
            const auto it = faces.find(key);
            if (it == faces.end() || it->second.neighbour != -1)
                continue;
            face = it->second.v;
            owner = it->second.owner;
        }
        if (owner < 0 || removedCell(cells[std::size_t(owner)]))
            continue;
        // Only the boundary faces are remembered: they are matched again later.
        Match scratch;
        const Match& m = matchBoundary(c < 0 ? memo : nullptr, scratch, face, points, triangles,
                                       planes, index, tolerance);
        // A boundary face that matches and faces outward is settled. A seed from a bad cell goes
        // on even if its face matches, because there the cell itself is the reason.
        if (c < 0 && m.patch >= 0 && facesOutward(m, faceNormal(face, worldPoints), planes))
            continue;
        std::vector<std::int32_t> candidates;
        for (const auto& [t, area] : m.contributions) {
            (void)area;
            candidates.push_back(t);
        }
        // With no triangle matched, the candidates are those near the face's bounding box. The box
        // starts inverted, so the first corner sets both its lower and its upper limits.
        if (candidates.empty()) {
            Box box{1e100, 1e100, 1e100, -1e100, -1e100, -1e100};
            for (const std::int32_t v : face) {
                const Point& p = points[std::size_t(v)];
                box = {std::min(box[0], p.x), std::min(box[1], p.y), std::min(box[2], p.z),
                       std::max(box[3], p.x), std::max(box[4], p.y), std::max(box[5], p.z)};
            }
            index.collectNear(box, tolerance, candidates);
        }
        // A face that matched a patch is tried only against triangles of that patch. The first
        // success must end the loop, since the owner is then removed and its vertex numbers are
        // -1. If every candidate is refused, the seed's cell stays in the mesh.
        for (const std::int32_t t : candidates) {
            if (m.patch != -1 && m.patch != triangles[std::size_t(t)].patch)
                continue;
            if (b.tryCap(owner, t))
                break;
        }
    }

    if (b.removed > 0) {
        // Compacts in place: `next` never passes i, so no cell is overwritten before it is read.
        // With cell 1 of four removed, the new numbers are 0, -1, 1 and 2, and the owners and
        // neighbours go through the same table.
        std::vector<std::int32_t> renumber(cells.size(), -1);
        std::size_t next = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (removedCell(cells[i]))
                continue;
            renumber[i] = std::int32_t(next);
            cells[next++] = cells[i];
        }
        cells.resize(next);
        for (auto& [key, face] : faces) {
            (void)key;
            face.owner = face.owner < 0 ? -1 : renumber[std::size_t(face.owner)];
            face.neighbour = face.neighbour < 0 ? -1 : renumber[std::size_t(face.neighbour)];
        }
    }
    return b.removed;
}

}  // namespace vrix::meshing
