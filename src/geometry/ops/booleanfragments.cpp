/*
 * Cuts the triangles of one operand along the surface of the other and keeps the pieces that
 * belong to the result of a union or subtraction. nearOther first separates triangles close to the
 * other operand from distant ones, which skip cutting and share one classification per connected
 * group. For the close ones collectPlanes gathers cutting planes, the pieces are classified by
 * their centroids, and keepPiece decides by side and facing. The caller runs this once per operand
 * with the same fragment list, whose size counts towards the complexity limit.
 */
#include "geometry/ops/booleanfragments.h"

#include "geometry/ops/classify.h"
#include "geometry/ops/polygonsplit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// Polygons that keep their storage between triangles, so cutting does not allocate per piece.
class PieceList {
public:
    std::size_t size() const { return count_; }
    Polygon& operator[](std::size_t i) { return store_[i]; }
    // Resets just the count; the polygons stay in store_ with their capacity for the next
    // triangle.
    void clear() { count_ = 0; }
    // Hands out an emptied slot, reusing an old one if there is one. The reference lasts until an
    // add that grows store_, which is why cutting reads from one list and writes to another.
    Polygon& add()
    {
        if (count_ == store_.size())
            store_.emplace_back();
        Polygon& p = store_[count_++];
        p.clear();
        return p;
    }
    void swap(PieceList& other)
    {
        store_.swap(other.store_);
        std::swap(count_, other.count_);
    }

private:
    std::vector<Polygon> store_;
    std::size_t count_ = 0;
};

// Disjoint sets of indices in which the smallest member is the root, because unite hangs the
// larger root under the smaller.
class UnionFind {
public:
    explicit UnionFind(std::size_t n) : parent_(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            parent_[i] = i;
    }
    std::size_t find(std::size_t v)
    {
        while (parent_[v] != v) {
            // Skips to the grandparent and so shortens the path: with 3 -> 2 -> 1 -> 0, find(3)
            // links 3 to 1 and returns 0.
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }
    void unite(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// Counts a gap of up to m as overlap, bounds included: x ranges 0 to 1 and 1.25 to 2 overlap for m
// = 0.25.
inline bool boxesOverlap(const Bounds& a, const Bounds& b, double m)
{
    return a.min.x <= b.max.x + m && a.max.x >= b.min.x - m && a.min.y <= b.max.y + m &&
           a.max.y >= b.min.y - m && a.min.z <= b.max.z + m && a.max.z >= b.min.z - m;
}

// Marks every triangle of self whose bounds come within the margin of the bounds of a triangle
// of other: one walk over pairs of tree nodes instead of a search per triangle.
std::vector<bool> nearOther(const TriangleSet& self, const TriangleSet& other, double m)
{
    std::vector<bool> near(self.triangles.size(), false);
    const auto& a = self.tree;
    const auto& b = other.tree;
    if (a.nodes.empty() || b.nodes.empty())
        return near;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const auto& na = a.nodes[static_cast<std::size_t>(i)];
        const auto& nb = b.nodes[static_cast<std::size_t>(j)];
        // Node bounds enclose their triangles, so a pair of nodes that are too far apart rules out
        // every triangle pair below it.
        if (!boxesOverlap(na.bounds, nb.bounds, m))
            continue;
        // A negative left child marks a leaf, whose triangles are order[first] to order[last - 1].
        const bool leafA = na.left < 0;
        const bool leafB = nb.left < 0;
        if (leafA && leafB) {
            for (auto p = na.first; p < na.last; ++p) {
                const auto item = a.order[p];
                if (near[item])
                    continue;
                for (auto q = nb.first; q < nb.last; ++q) {
                    if (boxesOverlap(self.triangleBounds[item], other.triangleBounds[b.order[q]],
                                     m)) {
                        near[item] = true;
                        break;
                    }
                }
            }
            continue;
        }
        // Descends into the node with more triangles, or into the one that is not a leaf: 40
        // against 10 splits the 40. Two leaves never get here, so the children read are real ones.
        if (leafB || (!leafA && na.last - na.first >= nb.last - nb.first)) {
            stack.push_back({na.left, j});
            stack.push_back({na.right, j});
        } else {
            stack.push_back({i, nb.left});
            stack.push_back({i, nb.right});
        }
    }
    return near;
}

// True when the plane has corners of t more than l away on both sides. With l = 0.1, distances
// -0.2, 0 and 0.3 straddle, while 0.05, 0.3 and 0.4 do not, since the first counts as lying on the
// plane.
bool straddles(const TriangleRecord& t, const OrientedPlane& plane, double l)
{
    const double d0 = dot(subtract(t.p0, plane.point), plane.normal);
    const double d1 = dot(subtract(t.p1, plane.point), plane.normal);
    const double d2 = dot(subtract(t.p2, plane.point), plane.normal);
    return (d0 < -l || d1 < -l || d2 < -l) && (d0 > l || d1 > l || d2 > l);
}

// Adds a plane just when it would really cut t and no equal plane is listed. The absolute value
// treats opposite normals as the same plane, because either orientation cuts along the same line.
void offerPlane(const TriangleRecord& t, const OrientedPlane& plane, double l,
                std::vector<OrientedPlane>& planes)
{
    if (!straddles(t, plane, l))
        return;
    for (const OrientedPlane& known : planes) {
        if (std::abs(dot(known.normal, plane.normal)) > 0.999999999999 &&
            std::abs(dot(subtract(plane.point, known.point), known.normal)) < l)
            return;
    }
    planes.push_back(plane);
}

// Fills planes with what must cut t so that each piece lies on one side of the other surface.
// Triangles crossing t contribute their own plane; coplanar ones contribute planes through their
// outline, since their own plane would not cut t.
void collectPlanes(const TriangleRecord& t, const TriangleSet& other,
                   const std::vector<std::uint64_t>& candidates, double l,
                   std::vector<OrientedPlane>& planes)
{
    planes.clear();
    std::vector<std::size_t> offered;
    for (std::uint64_t index : candidates) {
        const TriangleRecord& u = other.triangles[index];
        const double d0 = dot(subtract(u.p0, t.planePoint), t.normal);
        const double d1 = dot(subtract(u.p1, t.planePoint), t.normal);
        const double d2 = dot(subtract(u.p2, t.planePoint), t.normal);
        // A candidate wholly beyond l on one side of t's plane cannot meet t, even though their
        // boxes do.
        if ((d0 < -l && d1 < -l && d2 < -l) || (d0 > l && d1 > l && d2 > l))
            continue;
        const bool coplanar = std::abs(dot(u.normal, t.normal)) > 0.9999999999 && std::abs(d0) < l;
        if (!coplanar) {
            offerPlane(t, OrientedPlane{u.normal, u.planePoint}, l, planes);
            continue;
        }
        const auto region = static_cast<std::size_t>(u.region);
        // For a planar region its boundary lines suffice; using the edges of its triangles would
        // also cut t along the inner edges of the triangulation.
        if (other.regionPlanar[region]) {
            // Offering a region's lines a second time adds nothing: each is then either in the
            // list or rejected as before.
            if (std::find(offered.begin(), offered.end(), region) != offered.end())
                continue;
            offered.push_back(region);
            for (const OrientedPlane& line : other.regionBoundaryLines[region])
                offerPlane(t, line, l, planes);
            continue;
        }
        const Point3* corners[3] = {&u.p0, &u.p1, &u.p2};
        for (int k = 0; k < 3; ++k) {
            const Point3& start = *corners[k];
            // The cross product of normal and edge is perpendicular to the edge within the
            // triangle's plane, so the resulting plane stands upright on the triangle along that
            // edge. A zero-length edge gives no direction and is skipped to avoid dividing by
            // zero.
            const Point3 n = cross(u.normal, subtract(*corners[(k + 1) % 3], start));
            const double len = magnitude(n);
            if (len == 0)
                continue;
            offerPlane(t, OrientedPlane{scale(n, 1.0 / len), start}, l, planes);
        }
    }
}

bool keepPiece(std::int32_t operation, std::int32_t operandIndex, std::int32_t inside,
               double facing)
{
    // inside is 1 within the other body and 0 on its surface, where the sign of facing tells
    // whether both surfaces point the same way.
    const bool in = inside == 1;
    const bool opposite = inside == 0 && facing < 0;
    const bool alongside = inside == 0 && facing > 0;
    // In a union the first operand keeps surface pieces facing the same way, giving one copy of a
    // shared outer face, and drops opposite ones, which would become an inner wall. Subtraction
    // reverses this: a face shared with the removed body goes, while a face merely touching it
    // stays. The second operand adds its outside pieces to a union and its inside pieces to a
    // subtraction.
    if (operation == 0)
        return operandIndex == 0 ? (!in && !opposite) : !in;
    return operandIndex == 0 ? (!in && !alongside) : in;
}

}  // namespace

void collectBooleanFragments(const TriangleSet& self, const TriangleSet& other,
                             std::int32_t operandIndex, std::int32_t operation,
                             MeshFragments& fragments, std::uint64_t complexityLimit)
{
    const double l = self.tolerance;
    const std::size_t n = self.triangles.size();

    // Triangles far from every triangle of the other operand are not cut and cannot lie on its
    // surface; touching ones of them lie wholly on one side of it, so one classification serves
    // each connected group of them.
    const double clearance = 4.0 * std::max(l, other.tolerance);
    const std::vector<bool> near = nearOther(self, other, clearance);
    std::vector<bool> isolated(n, false);
    // Groups are keyed by mesh vertex. Uniting the corners of isolated triangles links those that
    // share a vertex, while near triangles are left out and so cannot join two groups that lie on
    // different sides.
    UnionFind groups(self.meshVertexCount);
    for (std::size_t i = 0; i < n; ++i) {
        if (near[i])
            continue;
        isolated[i] = true;
        const auto& v = self.meshTriangles[i];
        groups.unite(v[0], v[1]);
        groups.unite(v[1], v[2]);
    }
    // A group's side: -1, 0 or 1 once known, 2 while unknown, kAsked while one of its
    // triangles waits for its classification.
    constexpr std::int8_t kAsked = 3;
    std::vector<std::int8_t> groupSide(self.meshVertexCount, 2);

    // The triangles are taken in runs: each run's triangles are cut first, then the centroids of
    // all their pieces are classified together (the rays of pieces that lie close together share
    // their walk through the tree), then the pieces are kept or dropped triangle by triangle in
    // order, so that the fragments, and the first error met, are those of one triangle at a time.
    constexpr std::size_t kRunPieces = 16384;
    // Bookkeeping for one triangle of a run: where its pieces begin in pieceStart and its
    // classification points in centroids.
    struct Cut {
        std::size_t firstPiece = 0;
        std::size_t firstRay = 0;
        // The most pieces after a cutting plane; -1 when no plane cut.
        std::int64_t peak = -1;
        bool split = false;
    };
    std::vector<Cut> cuts;
    std::vector<Point3> pieceCorners;
    // Piece p has the corners from pieceStart[p] up to but not including pieceStart[p + 1]: a
    // triangle followed by a quadrilateral gives 0, 3, 7.
    std::vector<std::size_t> pieceStart;
    std::vector<std::uint64_t> candidates;
    std::vector<OrientedPlane> planes;
    PieceList live;
    PieceList next;
    Polygon positive;
    Polygon negative;
    std::vector<Point3> centroids;
    std::vector<std::int32_t> sides;
    std::vector<Point3> touchingNormals;
    // Pieces are convex, being triangles cut by planes, so the mean of the corners lies within the
    // piece and can stand for its side.
    auto centroidOf = [](std::span<const Point3> piece) {
        Point3 c{0, 0, 0};
        for (const Point3& q : piece)
            c = add(c, q);
        return scale(c, 1.0 / static_cast<double>(piece.size()));
    };
    constexpr const char* kCutLimit = "Mesh Boolean complexity limit reached. Use a coarser "
                                      "surface tolerance or simpler operands.";
    for (std::size_t runBegin = 0; runBegin < n;) {
        // Cutting. Going over the limit with the fragments kept so far means going over it with
        // those kept by the time this triangle's turn comes: the run ends there.
        const std::size_t keptBefore = fragments.size();
        cuts.clear();
        pieceCorners.clear();
        pieceStart.assign(1, 0);
        centroids.clear();
        std::size_t runEnd = runBegin;
        while (runEnd < n && pieceStart.size() <= kRunPieces) {
            const std::size_t i = runEnd++;
            const TriangleRecord& t = self.triangles[i];
            // Isolated triangles get an entry too, so that cuts[i - runBegin] belongs to triangle
            // i in the second half.
            Cut& cut = cuts.emplace_back();
            cut.firstPiece = pieceStart.size() - 1;
            cut.firstRay = centroids.size();
            if (isolated[i]) {
                std::int8_t& side = groupSide[groups.find(self.meshTriangles[i][0])];
                // The first triangle of an unknown group asks for the classification, and later
                // ones add no point of their own.
                if (side == 2) {
                    side = kAsked;
                    centroids.push_back(centroidOf(std::array<Point3, 3>{t.p0, t.p1, t.p2}));
                }
                continue;
            }
            live.clear();
            live.add().assign({t.p0, t.p1, t.p2});
            other.tree.queryBoxSorted(t.bounds, l, candidates);
            collectPlanes(t, other, candidates, l, planes);
            bool over = false;
            // Each plane is applied to all pieces left by the planes before it. Remainders with
            // fewer than three corners have no area and are dropped.
            for (const OrientedPlane& plane : planes) {
                next.clear();
                for (std::size_t p = 0; p < live.size(); ++p) {
                    if (!splitPolygonByPlane(live[p], plane, l, positive, negative)) {
                        if (live[p].size() > 2)
                            next.add() = live[p];
                        continue;
                    }
                    cut.split = true;
                    if (positive.size() > 2)
                        next.add() = positive;
                    if (negative.size() > 2)
                        next.add() = negative;
                }
                live.swap(next);
                cut.peak = std::max(cut.peak, static_cast<std::int64_t>(live.size()));
                // The triangle that goes over the limit stays in the run with its peak but without
                // pieces. Fragments only grow, so the test in the second half is bound to throw
                // when its turn comes: limit 100, 90 kept and a peak of 11 give 101.
                if (complexityLimit < live.size() + keptBefore) {
                    over = true;
                    break;
                }
            }
            if (over)
                break;
            // Pieces and centroids are appended in step, which lets the second half find the point
            // of piece p at firstRay + p.
            for (std::size_t p = 0; p < live.size(); ++p) {
                pieceCorners.insert(pieceCorners.end(), live[p].begin(), live[p].end());
                pieceStart.push_back(pieceCorners.size());
                centroids.push_back(centroidOf(live[p]));
            }
        }

        // A piece that cannot be classified stops the operation when its turn comes.
        classifyPoints(other, centroids, sides, touchingNormals);

        for (std::size_t i = runBegin; i < runEnd; ++i) {
            const TriangleRecord& t = self.triangles[i];
            const Cut& cut = cuts[i - runBegin];
            const std::array<Point3, 3> whole{t.p0, t.p1, t.p2};
            std::int8_t* side = nullptr;
            std::size_t pieces = 1;
            if (isolated[i]) {
                side = &groupSide[groups.find(self.meshTriangles[i][0])];
                // The triangle that asked is the first of its group in both passes, so
                // cut.firstRay is the group's own point. Storing the answer here replaces kAsked
                // before another triangle reads it.
                if (*side == kAsked) {
                    if (sides[cut.firstRay] == 2)
                        throw std::runtime_error("An intersection could not be classified "
                                                 "reliably. The original bodies were retained.");
                    *side = static_cast<std::int8_t>(sides[cut.firstRay]);
                }
            } else {
                if (cut.peak >= 0 &&
                    complexityLimit < static_cast<std::uint64_t>(cut.peak) + fragments.size())
                    throw std::runtime_error(kCutLimit);
                // A triangle's pieces end where the next triangle's begin: firstPiece values 4 and
                // 7 mean three pieces.
                const std::size_t nextPiece = i + 1 < runEnd ? cuts[i + 1 - runBegin].firstPiece
                                                             : pieceStart.size() - 1;
                pieces = nextPiece - cut.firstPiece;
            }
            for (std::size_t p = 0; p < pieces; ++p) {
                std::int32_t inside = 0;
                Point3 touching{0, 0, 0};
                if (side) {
                    inside = *side;
                } else {
                    const std::size_t ray = cut.firstRay + p;
                    if (sides[ray] == 2)
                        throw std::runtime_error("An intersection could not be classified "
                                                 "reliably. The original bodies were retained.");
                    inside = sides[ray];
                    touching = touchingNormals[ray];
                }
                // A piece on the shared surface is represented by the first operand; keeping the
                // second operand's copy too would double the face.
                if (operandIndex == 1 && inside == 0)
                    continue;
                const double facing = inside == 0 ? dot(t.normal, touching) : 0.0;
                if (!keepPiece(operation, operandIndex, inside, facing))
                    continue;
                if (fragments.size() >= complexityLimit)
                    throw std::runtime_error("Mesh Boolean complexity limit reached. The "
                                             "original bodies were retained.");
                const std::span<const Point3> piece =
                    side ? std::span<const Point3>(whole)
                         : std::span<const Point3>(
                               pieceCorners.data() + pieceStart[cut.firstPiece + p],
                               pieceCorners.data() + pieceStart[cut.firstPiece + p + 1]);
                // A near triangle that no plane split still counts as whole and passes on its
                // index, while real pieces carry kCut.
                const bool isWhole = side || !cut.split;
                fragments.add(piece, operandIndex, t.region, operation != 0 && operandIndex == 1,
                              isWhole ? static_cast<std::uint32_t>(i) : MeshFragments::kCut);
            }
        }
        runBegin = runEnd;
    }
}

// Variant for a plain vector. The existing fragments are copied in first so that they count
// towards the limit, and just the new ones are appended afterwards; if collecting throws, the
// caller's vector is unchanged.
void collectBooleanFragments(const TriangleSet& self, const TriangleSet& other,
                             std::int32_t operandIndex, std::int32_t operation,
                             std::vector<MeshFragment>& fragments, std::uint64_t complexityLimit)
{
    MeshFragments list;
    for (const MeshFragment& fragment : fragments)
        list.add(fragment);
    const std::size_t before = list.size();
    collectBooleanFragments(self, other, operandIndex, operation, list, complexityLimit);
    for (std::size_t f = before; f < list.size(); ++f)
        fragments.push_back(list.fragment(f));
}

}  // namespace vrix::geometry
