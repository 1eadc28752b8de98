/*
 * Decides whether a solid is acceptable, with a check chosen by its kind. A face list must be
 * closed: each directed boundary segment is paired with one that a different face runs the
 * opposite way, and the pairs then link faces into shells whose signed volumes are measured.
 * Blocks and revolved profiles are tested on their faces or profile, and the remaining kinds on
 * their sizes or stored body. Every kind except face lists and blocks must first have a valid
 * frame.
 */
#include "geometry/kernel/solid.h"

#include "geometry/kernel/cellmap.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

using namespace detail;

namespace {

constexpr double kJoint = 1e-7;

// Directed boundary segments waiting for their opposite. A lookup answers the earliest added
// segment still waiting whose end lies within 1e-7 of P and whose start within 1e-7 of Q, as a
// search of the list in order would; segments are found through a grid over their end points.
class UnpairedSegments {
public:
    std::int64_t findOpposite(Point3 P, Point3 Q) const
    {
        std::int64_t best = -1;
        // Keeping the lowest index makes the answer independent of the visiting order, which
        // matters because cells are walked newest record first.
        const auto consider = [&](std::uint64_t r) {
            if (matches(records_[r], P, Q) && (best < 0 || std::int64_t(r) < best))
                best = std::int64_t(r);
        };
        // A cell is 4e-7 wide and the searched box about 2e-7, so at most two cells per axis are
        // visited. With P.x = 3.5e-7 the box runs from 2.5e-7 to 4.5e-7 and touches cells 0 and 1.
        CellMap::Cell lo, hi;
        // If a corner of the box has no cell, the grid cannot answer, so every record is scanned
        // instead.
        if (!cellOf(subtract(P, {kReach, kReach, kReach}), lo) ||
            !cellOf(geometry::add(P, {kReach, kReach, kReach}), hi)) {
            for (std::uint64_t r = 0; r < records_.size(); ++r)
                consider(r);
            return best;
        }
        for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
            for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
                for (std::int64_t k = lo[2]; k <= hi[2]; ++k) {
                    const std::uint64_t* head = heads_.find({i, j, k});
                    for (std::uint64_t r = head ? *head : kNone; r != kNone; r = records_[r].next)
                        consider(r);
                }
        // Records without a cell are in no chain, yet they may still lie within reach of P, so
        // each search tries them too.
        for (std::uint64_t r : loose_)
            consider(r);
        return best;
    }

    void add(Point3 start, Point3 end, int face)
    {
        const std::uint64_t id = records_.size();
        records_.push_back({start, end, face, false, kNone});
        ++waiting_;
        CellMap::Cell cell;
        if (!cellOf(end, cell)) {
            loose_.push_back(id);
            return;
        }
        const auto [head, inserted] = heads_.emplace(cell, id);
        // In an occupied cell the new record goes to the front of the chain: it links to the old
        // head before the head is overwritten, or the older records would be lost.
        if (!inserted) {
            records_[id].next = head;
            heads_[cell] = id;
        }
    }

    void remove(std::int64_t r)
    {
        // The record is only flagged, since indices are positions in the list and chains run
        // through it; erasing it would break both.
        records_[std::size_t(r)].removed = true;
        --waiting_;
    }
    int face(std::int64_t r) const { return records_[std::size_t(r)].face; }
    bool empty() const { return waiting_ == 0; }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    static constexpr double kCell = 4 * kJoint;
    // Slightly more than the joint tolerance, so that rounding at the box corners does not leave
    // out a cell holding a point that matches() would accept.
    static constexpr double kReach = kJoint * 1.000001;
    struct Record {
        Point3 start, end;
        int face;
        bool removed;
        std::uint64_t next;
    };

    static bool matches(const Record& r, Point3 P, Point3 Q)
    {
        return !r.removed && distance(r.end, P) <= kJoint && distance(r.start, Q) <= kJoint;
    }
    static bool cellOf(Point3 p, CellMap::Cell& cell)
    {
        const double x = std::floor(p.x / kCell);
        const double y = std::floor(p.y / kCell);
        const double z = std::floor(p.z / kCell);
        // The limit lies below the largest 64-bit integer, about 9.2e18, so the casts are defined.
        // The negated form also turns away NaN.
        if (!(std::abs(x) < 4e18 && std::abs(y) < 4e18 && std::abs(z) < 4e18))
            return false;
        cell = {std::int64_t(x), std::int64_t(y), std::int64_t(z)};
        return true;
    }

    std::vector<Record> records_;
    CellMap heads_;  // newest record of each cell; older ones follow through next
    std::vector<std::uint64_t> loose_;
    std::size_t waiting_ = 0;
};

bool validFaceList(const Solid& solid)
{
    const std::vector<Surface>& faces = solid.faces;
    // Fewer than four flat faces cannot enclose a volume.
    if (faces.size() < 4 || faces.size() > 4096)
        return false;
    for (const Surface& f : faces)
        if (f.mesh || !isValidSurface(f) || tessellateSurface(f, 2e-4).triangles.empty())
            return false;
    UnpairedSegments unpaired;
    std::vector<std::vector<int>> neighbours(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (const BoundaryLoop& loop : faces[i].loops)
            for (const BoundaryEdge& entry : loop) {
                // Pairing compares end points only, which identifies a straight segment but not a
                // curve, as two curves may share both ends and differ between them.
                if (entry.curve.kind != EdgeKind::Line)
                    return false;
                Point3 P = orientedEdgeStart(entry);
                Point3 Q = orientedEdgeEnd(entry);
                // A reversed face has its normal flipped, so its boundary is read the other way
                // round to keep the winding consistent with that normal.
                if (faces[i].reversed)
                    std::swap(P, Q);
                // If one face has added A to B and this one runs B to A, then P = B matches the
                // stored end and Q = A the stored start.
                const std::int64_t r = unpaired.findOpposite(P, Q);
                if (r < 0) {
                    unpaired.add(P, Q, int(i));
                    continue;
                }
                const int j = unpaired.face(r);
                if (j == int(i))
                    return false;
                neighbours[j].push_back(int(i));
                neighbours[i].push_back(j);
                unpaired.remove(r);
            }
    // What is left over is an open border or a segment that both of its faces run in the same
    // direction.
    if (!unpaired.empty())
        return false;
    std::vector<char> reached(faces.size(), 0);
    int positive = 0;
    double sum = 0.0;
    for (std::size_t start = 0; start < faces.size(); ++start) {
        if (reached[start])
            continue;
        std::vector<int> group{int(start)};
        reached[start] = 1;
        // The group grows while it is walked, so the loop uses an index: push_back may move the
        // elements. Faces sharing several segments appear repeatedly as neighbours, and the
        // reached flags filter them.
        for (std::size_t k = 0; k < group.size(); ++k)
            for (int g : neighbours[group[k]])
                if (!reached[g]) {
                    reached[g] = 1;
                    group.push_back(g);
                }
        std::vector<Surface> shell;
        for (int g : group)
            shell.push_back(faces[g]);
        const double v = signedVolume(tessellateFaces(shell));
        if (!(std::abs(v) > 1e-21))
            return false;
        positive += v > 0.0 ? 1 : 0;
        sum += v;
    }
    // Exactly one shell may have positive volume; the others count negatively, as cavities do.
    // Volumes 8 and -1 pass with a sum of 7, while two separate shells of 8 each fail.
    return positive == 1 && sum > 1e-21;
}

bool validBlock(const Solid& solid)
{
    if (solid.faces.size() != 6)
        return false;
    for (const Surface& f : solid.faces)
        if (f.mesh || !isValidSurface(f))
            return false;
    const SolidMesh mesh = tessellateFaces(solid.faces);
    std::vector<int> flips;
    if (mesh.triangles.empty() || !orientShellFaces(mesh, 6, flips))
        return false;
    // A nonzero entry rejects the block rather than turning a face, since the solid is const here
    // and is judged as it stands.
    for (int f : flips)
        if (f != 0)
            return false;
    return signedVolume(mesh) > 1e-21;
}

bool near(Point3 p, Point3 q)
{
    return distance(p, q) <= 1e-12;
}

bool validProfile(const Solid& solid)
{
    const Surface& p = solid.profile;
    // With the profile fixed to the standard frame, edge coordinates can be tested directly: x is
    // the distance from the axis of revolution and must not go negative.
    if (!near(p.origin, {}) || !near(p.axis_u, {1, 0, 0}) || !near(p.axis_v, {0, 1, 0}))
        return false;
    if (p.reversed || !isValidSurface(p))
        return false;
    std::size_t entries = 0;
    for (const BoundaryLoop& loop : p.loops)
        entries += loop.size();
    if (entries > 4096)
        return false;
    const double halfPi = kPi / 2 + 1e-12;
    for (const BoundaryLoop& loop : p.loops)
        for (const BoundaryEdge& entry : loop) {
            const Edge& e = entry.curve;
            if (e.kind == EdgeKind::Line) {
                if (!(std::min(e.a.x, e.b.x) >= -1e-12) || !(std::abs(e.a.z) <= 1e-12) ||
                    !(std::abs(e.b.z) <= 1e-12))
                    return false;
            } else if (e.kind == EdgeKind::Arc) {
                // With its centre on the axis and angles from -90 to 90 degrees, an arc has x = r
                // cos t, which stays at or above zero for a positive radius.
                if (!(std::abs(e.center.x) <= 1e-12) || !(std::abs(e.center.z) <= 1e-12) ||
                    !near(e.axis_x, {1, 0, 0}) || !near(e.axis_y, {0, 1, 0}) ||
                    !(e.first >= -halfPi) || !(e.last <= halfPi))
                    return false;
            } else {
                return false;
            }
        }
    return faceCount(solid) >= 1 && revolvedVolume(solid).first > 1e-21;
}

bool validFrame(const Solid& s)
{
    if (!isFinite(s.origin) || !isFinite(s.axis_x) || !isFinite(s.axis_y) || !isFinite(s.axis_z) ||
        !isFinite(s.dimensions))
        return false;
    for (Point3 axis : {s.axis_x, s.axis_y, s.axis_z})
        if (!(std::abs(magnitude(axis) - 1.0) <= 1e-8))
            return false;
    // One cross product tests both angle and handedness: x and y far from perpendicular give a
    // vector shorter than 1, and a left-handed frame gives a difference of length 2.
    return magnitude(cross(s.axis_x, s.axis_y) - s.axis_z) <= 1e-8;
}

}  // namespace

bool isValidSolid(const Solid& solid)
{
    // Face lists and blocks are judged by their faces alone, so their frame fields are left
    // unchecked.
    if (solid.kind == SolidKind::FaceList)
        return validFaceList(solid);
    if (solid.kind == SolidKind::Block)
        return validBlock(solid);
    if (!validFrame(solid))
        return false;
    const Point3 d = solid.dimensions;
    switch (solid.kind) {
    case SolidKind::Box: return std::min({d.x, d.y, d.z}) > 1e-7;
    case SolidKind::Analytic: return solid.analytic_body && solid.analytic_body->built;
    case SolidKind::Mesh:
        return solid.mesh_body && solid.mesh_body->volume > 0.0 &&
               !solid.mesh_body->triangles.empty();
    case SolidKind::Revolved: return validProfile(solid);
    case SolidKind::Cylinder:
    case SolidKind::Cone:
    case SolidKind::Sphere: {
        if (!std::isfinite(solid.radius) || !(solid.radius > 1e-7))
            return false;
        if (solid.kind == SolidKind::Sphere)
            return true;
        if (!(d.z > 1e-7))
            return false;
        if (solid.kind == SolidKind::Cylinder)
            return true;
        const double R = solid.top_radius;
        // The top radius may be 0, giving a pointed cone, but must differ from the base. For a
        // base of 2 and a top of 1.999999 the difference of 1e-6 is below the limit of 2e-6, so
        // the cone is refused.
        return std::isfinite(R) && R >= 0.0 &&
               std::abs(solid.radius - R) > 1e-6 * std::max(solid.radius, R);
    }
    default: return false;
    }
}

}  // namespace vrix::geometry
