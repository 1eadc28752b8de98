/*
 * Builds closed bodies from loose polygon fragments given in normalised coordinates. Corners are
 * welded into one vertex list, fragments are gathered into faces, vertices lying on a neighbour's
 * edge are inserted into that edge, and the refined loops are cut into triangles. The triangles
 * must then match edge to edge before they are split into shells, and inward shells are assigned
 * to the outward shell around them. The order matters: the search grid is built once welding has
 * ended, and the centre vertices added during triangulation come after the welded ones in the same
 * list. Failures leave as exceptions, so a caller has to catch them.
 */
#include "geometry/ops/topology.h"

#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <unordered_map>

namespace vrix::geometry {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

constexpr const char* kOpenBoundary =
    "The Boolean result has an open or non-manifold boundary. The original bodies were retained.";

// A uniform grid over the welded vertices with cells about the size of a typical fragment, so
// that the box of a fragment covers a few cells.
class PointGrid {
public:
    // Indexes only the first count points and keeps copies of them, so the list may grow
    // afterwards without disturbing the grid.
    PointGrid(const LargeList<Point3>& points, std::size_t count, double cellSize)
    {
        Bounds box;
        for (std::size_t i = 0; i < count; ++i)
            expandBounds(box, points[i]);
        if (count == 0)
            return;
        origin_ = box.min;
        const Point3 extent = subtract(box.max, box.min);
        double size = cellSize > 0 ? cellSize : 1.0;
        const double largest = std::max({extent.x, extent.y, extent.z});
        // When all points coincide one cell is enough, whatever size was asked for.
        if (!(largest > 0))
            size = 1.0;
        // At most about a million cells.
        while (cellsAlong(extent.x, size) * cellsAlong(extent.y, size) *
                   cellsAlong(extent.z, size) >
               (1u << 20))
            size *= 1.5;
        inverse_ = 1.0 / size;
        n_[0] = cellsAlong(extent.x, size);
        n_[1] = cellsAlong(extent.y, size);
        n_[2] = cellsAlong(extent.z, size);
        // A counting sort by cell. Counts go one slot further on, so that the running sum yields
        // the starts: cells holding 2, 0 and 3 points give 0, 2, 0, 3 and then 0, 2, 2, 5. Cell c
        // owns the items from start_[c] up to, but not including, start_[c + 1].
        LargeList<std::uint32_t> cellOf(count);
        start_.assign(static_cast<std::size_t>(n_[0] * n_[1] * n_[2]) + 1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            cellOf[i] = cellIndex(points[i]);
            ++start_[cellOf[i] + 1];
        }
        for (std::size_t c = 1; c < start_.size(); ++c)
            start_[c] += start_[c - 1];
        // Placing moves each cell's start to its end; one shift puts the starts back.
        items_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            items_[start_[cellOf[i]]++] = {points[i], i};
        // Runs from the back, since each slot takes the value of the one before it. In the example
        // above, placing leaves 2, 2, 5, 5 and the shift restores 0, 2, 2, 5.
        for (std::size_t c = start_.size() - 1; c > 0; --c)
            start_[c] = start_[c - 1];
        start_[0] = 0;
    }

    // Every point inside the box grown by the margin, in no particular order.
    void query(const Bounds& box, double m, std::vector<std::uint64_t>& out) const
    {
        out.clear();
        if (items_.empty())
            return;
        const Point3 lo{box.min.x - m, box.min.y - m, box.min.z - m};
        const Point3 hi{box.max.x + m, box.max.y + m, box.max.z + m};
        // Cells are clamped to the grid, so a box reaching beyond it reads border cells; the
        // coordinate test below drops whatever lies outside the box.
        const std::int64_t l[3] = {cellAlong(lo.x, origin_.x, 0), cellAlong(lo.y, origin_.y, 1),
                                   cellAlong(lo.z, origin_.z, 2)};
        const std::int64_t h[3] = {cellAlong(hi.x, origin_.x, 0), cellAlong(hi.y, origin_.y, 1),
                                   cellAlong(hi.z, origin_.z, 2)};
        for (std::int64_t z = l[2]; z <= h[2]; ++z) {
            for (std::int64_t y = l[1]; y <= h[1]; ++y) {
                // Cells next to each other in x are also next to each other in the item list, so
                // one run of items covers the whole x range of a row.
                const std::int64_t row = (z * n_[1] + y) * n_[0];
                for (std::uint32_t i = start_[static_cast<std::size_t>(row + l[0])];
                     i < start_[static_cast<std::size_t>(row + h[0] + 1)]; ++i) {
                    const Point3& p = items_[i].p;
                    if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z &&
                        p.z <= hi.z)
                        out.push_back(items_[i].index);
                }
            }
        }
    }

private:
    struct Item {
        Point3 p;
        std::uint64_t index;
    };

    static std::int64_t cellsAlong(double extent, double size)
    {
        // An extent of 2.5 with cells of 1 gives 3 cells, and a flat extent of 0 still gives 1,
        // which keeps the product of the three counts from becoming zero.
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(extent / size) + 1);
    }
    // Truncation is the floor for the non-negative values it is used for.
    std::int64_t cellAlong(double value, double origin, int axis) const
    {
        const double f = (value - origin) * inverse_;
        // The negated test also sends NaN to cell 0. The upper clamp compares as double before the
        // cast, because a value too large for the integer type must not be converted.
        if (!(f > 0))
            return 0;
        return f >= static_cast<double>(n_[axis] - 1) ? n_[axis] - 1 : static_cast<std::int64_t>(f);
    }
    std::uint32_t cellIndex(const Point3& p) const
    {
        return static_cast<std::uint32_t>(
            (cellAlong(p.z, origin_.z, 2) * n_[1] + cellAlong(p.y, origin_.y, 1)) * n_[0] +
            cellAlong(p.x, origin_.x, 0));
    }

    Point3 origin_{0, 0, 0};
    double inverse_ = 1;
    std::int64_t n_[3] = {1, 1, 1};
    LargeList<std::uint32_t> start_;
    LargeList<Item> items_;
};

// Inserts into the refined loop the welded vertices that lie on the inside of each loop edge,
// so that neighbouring fragments share their edge pieces.
class JunctionRepair {
public:
    // Must be built after welding, because the grid takes the vertices as they are now. Fan
    // centres appended later are not found by its searches, so they are not inserted into any
    // edge.
    JunctionRepair(const LargeList<Point3>& points, std::size_t weldedCount, double weld,
                   double cellSize)
        : points_(points)
        , weld_(weld)
        , grid_(points, weldedCount, cellSize)
    {
    }

    void refine(const std::uint64_t* loop, std::size_t k, std::vector<std::uint64_t>& refined)
    {
        refined.clear();
        const double w = weld_;
        // One search with the fragment's box serves all its edges: every vertex near an edge lies
        // in the box of that edge, and so in the fragment's box. The fragment's own corners are
        // kept apart; mostly they are all the search finds.
        Bounds box;
        box.min = box.max = points_[loop[0]];
        for (std::size_t j = 1; j < k; ++j) {
            const Point3& p = points_[loop[j]];
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
        }
        // The margin equals the distance at which a vertex still counts as lying on an edge, so
        // the search cannot miss one that the test below would accept.
        grid_.query(box, 2.0 * w, candidates_);
        others_.clear();
        for (std::uint64_t c : candidates_) {
            if (std::find(loop, loop + k, c) == loop + k)
                others_.push_back(c);
        }
        // The shortcut gives the loop that the full pass would give, without testing any edge.
        if (others_.empty() && k == 3 && plainTriangle(loop)) {
            refined.assign(loop, loop + 3);
            return;
        }
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint64_t from = loop[j];
            const std::uint64_t to = loop[(j + 1) % k];
            const Point3 start = points_[from];
            const Point3 e = subtract(points_[to], start);
            const double len2 = dot(e, e);
            // An edge shorter than half the weld distance adds nothing, not even its start vertex,
            // and the division by len2 below is spared a value near zero.
            if (len2 < 0.25 * w * w)
                continue;
            pairs_.clear();
            // Only the start is entered. The end follows as the start of the next edge, so that
            // corners are not listed twice.
            pairs_.push_back({0.0, from});
            auto consider = [&](std::uint64_t c) {
                // The ends themselves give s = 0 and s = 1 exactly.
                if (c == from || c == to)
                    return;
                const Point3 pc = points_[c];
                // The position of the vertex along the edge, as a fraction of its length. For an
                // edge from (0, 0, 0) to (4, 0, 0) and a vertex at (1, 0, 0), it is 4 / 16 = 0.25.
                const double s = dot(subtract(pc, start), e) / len2;
                if (!(s > 0.0 && s < 1.0))
                    return;
                if (magnitude(subtract(pc, add(start, scale(e, s)))) <= 2.0 * w)
                    pairs_.push_back({s, c});
            };
            // The fragment's own corners are tested too: in a thin sliver a corner can lie on the
            // opposite edge.
            for (std::size_t i = 0; i < k; ++i)
                consider(loop[i]);
            for (std::uint64_t c : others_)
                consider(c);
            // The start stays in front with s = 0, as the others have s above 0. Vertices with
            // equal s are ordered by number, which keeps the result reproducible.
            if (pairs_.size() > 2)
                std::sort(pairs_.begin() + 1, pairs_.end());
            for (const auto& pair : pairs_) {
                if (refined.empty() || refined.back() != pair.second)
                    refined.push_back(pair.second);
            }
        }
    }

private:
    // A triangle whose corners all lie well away from the opposite edges' lines and whose edges
    // are not tiny takes no vertex of its own: the loop stays as it is.
    bool plainTriangle(const std::uint64_t* loop) const
    {
        const Point3& a = points_[loop[0]];
        const Point3& b = points_[loop[1]];
        const Point3& c = points_[loop[2]];
        const Point3 ab = subtract(b, a);
        const Point3 bc = subtract(c, b);
        const Point3 ca = subtract(a, c);
        const Point3 n = cross(ab, subtract(c, a));
        // Twice the area over an edge's length is the height above that edge.
        const double limit = 4.0 * weld_ * weld_ * (1 + 1e-6);
        const double area2 = dot(n, n);
        for (const Point3& e : {ab, bc, ca}) {
            const double length2 = dot(e, e);
            if (!(length2 >= 0.25 * weld_ * weld_ * (1 + 1e-6)) || !(area2 > limit * length2))
                return false;
        }
        return true;
    }

    // A reference to the list itself, not to its storage: the list grows while this object is in
    // use, and vertices are looked up by index each time.
    const LargeList<Point3>& points_;
    double weld_;
    PointGrid grid_;
    std::vector<std::uint64_t> candidates_;
    std::vector<std::uint64_t> others_;
    std::vector<std::pair<double, std::uint64_t>> pairs_;
};

// A refined loop that passes a vertex twice (a vertex a little off a corner was inserted into
// both edges at that corner) encloses several loops that touch there: they are cut apart, and
// what is left of less than three vertices is a back-and-forth spur without area. A simple loop
// comes back unchanged.
bool hasRepeats(const std::vector<std::uint64_t>& loop)
{
    // Compares all pairs and allocates nothing, which suits loops of a few vertices.
    for (std::size_t i = 1; i < loop.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (loop[i] == loop[j])
                return true;
        }
    }
    return false;
}

void splitAtRepeats(const std::vector<std::uint64_t>& loop,
                    std::vector<std::vector<std::uint64_t>>& parts)
{
    parts.clear();
    std::vector<std::uint64_t> stack;
    // The stack holds the path walked so far. For the loop 1 2 3 4 2 5, the second 2 cuts off 2 3
    // 4 and leaves 1 2, which ends as 1 2 5. Together the parts have the same directed edges as
    // the whole loop.
    for (std::uint64_t v : loop) {
        const auto seen = std::find(stack.begin(), stack.end(), v);
        if (seen == stack.end()) {
            stack.push_back(v);
            continue;
        }
        parts.emplace_back(seen, stack.end());
        // The repeated vertex itself stays on the stack, as the remaining loop still passes
        // through it.
        stack.erase(seen + 1, stack.end());
    }
    parts.push_back(std::move(stack));
}

// One connected shell. Its volume is signed: positive for a shell facing outward, negative for a
// cavity.
struct Component {
    std::vector<std::uint64_t> triangles;
    double volume = 0;
};

}  // namespace

// Positive on the side that the normal points to. It is a true distance because group normals are
// stored with unit length.
double signedPlaneDistance(const FaceGroup& group, const Point3& point)
{
    return dot(group.normal, subtract(point, group.point));
}

// Adds up the signed solid angles under which q sees the triangles. For a closed shell the sum is
// 4π in size when q is inside and 0 when it is outside, so 2π separates the two. From the centre
// of a cube each side takes 4π / 6. The absolute value makes the shell's orientation irrelevant,
// and the cost grows with the number of its triangles.
bool componentEnclosesPoint(std::span<const Point3> vertices,
                            std::span<const std::array<std::uint64_t, 3>> triangles,
                            std::span<const std::uint64_t> component, const Point3& q)
{
    double sum = 0;
    for (std::uint64_t index : component) {
        const auto& t = triangles[index];
        const Point3 a = subtract(vertices[t[0]], q);
        const Point3 b = subtract(vertices[t[1]], q);
        const Point3 c = subtract(vertices[t[2]], q);
        const double la = magnitude(a);
        const double lb = magnitude(b);
        const double lc = magnitude(c);
        sum += 2.0 * std::atan2(dot(a, cross(b, c)),
                                la * lb * lc + dot(a, b) * lc + dot(b, c) * la + dot(c, a) * lb);
    }
    return std::abs(sum) > 2.0 * std::numbers::pi;
}

// Appends the bodies to result and throws when the fragments do not close. Fragments are in
// normalised coordinates; scaleFactor and then centre take the output vertices back to world
// coordinates.
void reconstructTopology(const MeshFragments& fragments, const TriangleSet& firstSet,
                         const TriangleSet& secondSet, const Point3& centre, double scaleFactor,
                         double deflection, BooleanResult& result, double weldTolerance)
{
    if (fragments.empty())
        return;
    // Two separate tolerances: t decides whether planar regions share a plane, w whether points
    // become one vertex or lie on an edge.
    const double t = firstSet.tolerance;
    const double w = weldTolerance;

    // Weld every fragment corner into one vertex list.
    VertexWeldGrid grid(w, fragments.size() / 2);
    LargeList<std::uint64_t> loops;
    loops.reserve(fragments.corners.size());
    // Loop f occupies loops from loopStart[f] up to loopStart[f + 1]. It may be left with fewer
    // than three vertices, but keeps its place so that fragment numbers stay valid.
    LargeList<std::size_t> loopStart(fragments.size() + 1, 0);
    // A corner that created its vertex welds to that vertex whenever it comes again: for the
    // corners of whole triangles, which repeat the mesh's vertices, that vertex is remembered
    // by the mesh's vertex number.
    constexpr std::uint32_t kUnknown = 0xffffffffu;
    std::vector<std::uint32_t> vertexOfMeshVertex[2];
    const bool knowsWhole = fragments.wholeTriangle.size() == fragments.size();
    if (knowsWhole) {
        vertexOfMeshVertex[0].assign(firstSet.meshVertexCount, kUnknown);
        vertexOfMeshVertex[1].assign(secondSet.meshVertexCount, kUnknown);
    }
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        const std::size_t begin = loops.size();
        const std::span<const Point3> polygon = fragments.polygon(f);
        const std::uint32_t whole = knowsWhole ? fragments.wholeTriangle[f] : MeshFragments::kCut;
        const std::int32_t operand = fragments.operand[f];
        const TriangleSet& set = operand == 0 ? firstSet : secondSet;
        // The shortcut is for uncut triangles only; any other fragment finds its vertices by
        // position.
        const bool fromMesh = whole != MeshFragments::kCut && polygon.size() == 3 &&
                              (operand == 0 || operand == 1) &&
                              whole / 2 < set.meshTriangles.size();
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            std::uint32_t* known = nullptr;
            if (fromMesh) {
                const auto& corners = set.meshTriangles[whole / 2];
                // The low bit of whole marks a reversed triangle and the rest is its number: 13 is
                // triangle 6 with its corners taken in the order 2, 1, 0.
                const std::uint64_t vertex = corners[(whole & 1) != 0 ? 2 - k : k];
                known = &vertexOfMeshVertex[operand][vertex];
            }
            std::uint64_t index = 0;
            if (known && *known != kUnknown) {
                index = *known;
            } else {
                const std::size_t before = grid.points.size();
                index = grid.findOrAdd(polygon[k]);
                // An index equal to the former vertex count means that this corner created the
                // vertex; only then is it remembered.
                if (known && index == before)
                    *known = static_cast<std::uint32_t>(index);
            }
            // Neighbouring corners that weld together count once. Corners welded to 4 4 7 9 4
            // leave 4 7 9, the last 4 being removed below because the loop is closed. The test
            // against begin keeps the previous fragment's last vertex out of the comparison.
            if (loops.size() == begin || loops.back() != index)
                loops.push_back(index);
        }
        if (loops.size() - begin >= 2 && loops.back() == loops[begin])
            loops.pop_back();
        loopStart[f + 1] = loops.size();
    }
    LargeList<Point3>& points = grid.points;
    // Taken before fan centres are added to the same list; from here on it separates welded
    // vertices from centres.
    const std::size_t weldedCount = points.size();
    // Grid cells of the mean fragment extent.
    double extentSum = 0;
    std::size_t extentCount = 0;
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        Bounds box;
        for (std::size_t j = loopStart[f]; j < loopStart[f + 1]; ++j)
            expandBounds(box, points[loops[j]]);
        if (loopStart[f + 1] > loopStart[f]) {
            const Point3 e = subtract(box.max, box.min);
            extentSum += std::max({e.x, e.y, e.z});
            ++extentCount;
        }
    }
    JunctionRepair repair(points, weldedCount, w,
                          extentCount > 0 ? extentSum / static_cast<double>(extentCount) : 0.0);

    // Faces, T-junction repair and fan triangulation, fragment by fragment.
    std::vector<FaceGroup> groups;
    std::unordered_map<std::uint64_t, std::int32_t> groupOfSource;
    std::uint64_t lastKey = 0;
    std::int32_t lastGroup = -1;
    LargeList<Triangle> triangles;
    LargeList<std::int32_t> triangleGroup;
    triangles.reserve(fragments.size() + fragments.size() / 2);
    triangleGroup.reserve(triangles.capacity());
    std::vector<std::uint64_t> refined;
    std::vector<std::vector<std::uint64_t>> subLoops;
    for (std::size_t f = 0; f < fragments.size(); ++f) {
        const std::uint64_t* loop = loops.data() + loopStart[f];
        const std::size_t k = loopStart[f + 1] - loopStart[f];
        // Welding has reduced this fragment to a point or a line.
        if (k < 3)
            continue;
        const Point3 p0 = points[loop[0]];
        // The sum of the cross products is the normal with twice the area as its length. It does
        // not depend on where the loop starts and also holds for a polygon that is not convex.
        Point3 area{0, 0, 0};
        for (std::size_t i = 1; i + 1 < k; ++i)
            area =
                add(area, cross(subtract(points[loop[i]], p0), subtract(points[loop[i + 1]], p0)));
        const double areaLength = magnitude(area);
        if (areaLength < 1e-22)
            continue;
        const Point3 W = scale(area, 1.0 / areaLength);

        const std::int32_t operand = fragments.operand[f];
        const std::int32_t region = fragments.region[f];
        // Operand in the low half, region in the high half: operand 1, region 3 gives 3 · 2^32 +
        // 1. Fragments of one region often follow each other, and then the last key saves the map
        // lookup.
        const std::uint64_t key =
            static_cast<std::uint32_t>(operand) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(region)) << 32;
        std::int32_t group = -1;
        if (lastGroup >= 0 && key == lastKey) {
            group = lastGroup;
        } else {
            const auto found = groupOfSource.find(key);
            if (found != groupOfSource.end()) {
                group = found->second;
            } else {
                const TriangleSet& set = operand == 0 ? firstSet : secondSet;
                const auto r = static_cast<std::size_t>(region);
                // A region number outside the set throws here through at().
                const bool mergeable = set.regionPlanar.at(r) && !set.regionKeepSeparate.at(r);
                if (mergeable) {
                    // Joins the first face in the same plane that faces the same way, even one
                    // from the other operand. The bound on the dot product allows about 1.4e-5
                    // radians, and faces pointing in opposite directions stay apart. The first
                    // fragment of a region decides for the whole region, since later ones find its
                    // key in the map.
                    for (std::size_t g = 0; g < groups.size(); ++g) {
                        if (groups[g].mergeable && dot(groups[g].normal, W) > 0.9999999999 &&
                            std::abs(signedPlaneDistance(groups[g], p0)) < 4.0 * t) {
                            group = static_cast<std::int32_t>(g);
                            break;
                        }
                    }
                }
                if (group < 0) {
                    group = static_cast<std::int32_t>(groups.size());
                    // The plane comes from the fragment that opens the group and is not adjusted
                    // when others join, so a chain of small offsets cannot make it drift.
                    groups.push_back(FaceGroup{{}, W, p0, mergeable});
                }
                // Reached once per operand and region, so a group lists each source a single time.
                groups[static_cast<std::size_t>(group)].sources.push_back(
                    FaceSource{operand, region});
                groupOfSource.emplace(key, group);
            }
            lastKey = key;
            lastGroup = group;
        }

        repair.refine(loop, k, refined);
        const bool simple = !hasRepeats(refined);
        if (!simple)
            splitAtRepeats(refined, subLoops);
        const std::size_t parts = simple ? 1 : subLoops.size();
        for (std::size_t part = 0; part < parts; ++part) {
            const std::vector<std::uint64_t>& sub = simple ? refined : subLoops[part];
            const std::size_t kr = sub.size();
            // Spurs end here; the edges they would have had run back over themselves.
            if (kr < 3)
                continue;
            if (kr == 3) {
                triangles.push_back({sub[0], sub[1], sub[2]});
                triangleGroup.push_back(group);
                continue;
            }
            // The fan starts at the mean of the vertices, not at a corner: inserted vertices lie
            // on straight edges, and a fan from a corner of such an edge would contain triangles
            // without area. A triangle with one inserted vertex becomes four triangles.
            Point3 c{0, 0, 0};
            for (std::uint64_t index : sub)
                c = add(c, points[index]);
            c = scale(c, 1.0 / static_cast<double>(kr));
            const std::uint64_t centreIndex = points.size();
            points.push_back(c);
            for (std::size_t j = 0; j < kr; ++j) {
                const std::uint64_t a = sub[j];
                const std::uint64_t b = sub[(j + 1) % kr];
                if (a == b)
                    continue;
                // Each fan triangle must turn the same way as the fragment. A loop whose mean
                // point does not see all its edges from the inside fails here, before a folded
                // triangle gets into the mesh.
                if (dot(cross(subtract(points[a], c), subtract(points[b], c)), W) <= 0)
                    fail("A trimmed triangle collapsed during topology reconstruction. The "
                         "original bodies were retained.");
                triangles.push_back({centreIndex, a, b});
                triangleGroup.push_back(group);
            }
        }
    }

    // The edge test of the rebuilt surface: every edge must be used by exactly two triangles in
    // opposite directions.
    LargeList<std::uint32_t> across;
    // On success, across holds three entries per triangle, the triangles on the other side of its
    // edges.
    if (!matchOppositeEdges(triangles, points.size(), across))
        fail(kOpenBoundary);
    const auto neighbours = neighboursByEdgeKey(triangles, across);

    // Connected shells, each with its signed volume.
    std::vector<Component> components;
    std::vector<bool> marked(triangles.size(), false);
    std::vector<std::uint64_t> queue;
    // Each unmarked triangle starts a new shell, which is then flooded through the neighbours.
    for (std::size_t seed = 0; seed < triangles.size(); ++seed) {
        if (marked[seed])
            continue;
        Component component;
        queue.clear();
        queue.push_back(seed);
        marked[seed] = true;
        // Goes by index because the queue grows while it is being read.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint64_t tri = queue[head];
            component.triangles.push_back(tri);
            const Triangle& v = triangles[tri];
            // The signed volume of the tetrahedron between the origin and the triangle. Over a
            // closed shell the parts outside cancel, wherever the origin lies. The triangle (1, 0,
            // 0), (0, 1, 0), (0, 0, 1) adds 1/6, which is the volume of the corner it cuts off.
            component.volume += dot(points[v[0]], cross(points[v[1]], points[v[2]])) / 6.0;
            for (std::uint64_t next : neighbours[tri]) {
                if (!marked[next]) {
                    marked[next] = true;
                    queue.push_back(next);
                }
            }
        }
        if (std::abs(component.volume) < 1e-22)
            fail("The Boolean produced a zero-thickness component.");
        components.push_back(std::move(component));
    }

    // Bodies: every outward shell, with the cavities that it is the smallest to enclose.
    std::vector<std::vector<std::size_t>> bodies;
    std::vector<std::size_t> bodyOfComponent(components.size(), 0);
    // Outward shells come first, so that every possible host has its body number before the
    // cavities are assigned.
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (components[c].volume > 0) {
            bodyOfComponent[c] = bodies.size();
            bodies.push_back({c});
        }
    }
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (components[c].volume >= 0)
            continue;
        // One vertex speaks for the whole cavity, which holds as long as shells do not cross each
        // other.
        const Point3 probe = points[triangles[components[c].triangles.front()][0]];
        double best = 1e100;
        std::size_t host = components.size();
        for (std::size_t o = 0; o < components.size(); ++o) {
            // With a body of volume 0.1 inside the hollow of one of 0.5, a cavity in the inner
            // body is enclosed by both and goes to the one of 0.1. The volume is compared first
            // because the enclosure test walks a whole shell.
            if (components[o].volume > 0 && components[o].volume < best &&
                componentEnclosesPoint(points, triangles, components[o].triangles, probe)) {
                best = components[o].volume;
                host = o;
            }
        }
        if (host == components.size())
            fail("A cavity has no enclosing body.");
        bodies[bodyOfComponent[host]].push_back(c);
    }
    // Reached only when no shell was left at all; a cavity without an outward shell has already
    // failed above.
    if (bodies.empty())
        fail("The Boolean result has no enclosed volume.");

    // Output in world coordinates, faces numbered in order of first use.
    // A body holds whole shells, so the edge matching above, renumbered, is that of its mesh.
    LargeList<std::int64_t> vertexNumber(points.size(), -1);
    LargeList<std::uint32_t> triangleNumber(triangles.size(), 0);
    std::vector<std::int32_t> faceNumber(groups.size(), -1);
    for (const auto& body : bodies) {
        SolidMesh mesh;
        std::vector<std::vector<FaceSource>> sources;
        std::vector<std::uint64_t> used;
        std::vector<std::int32_t> usedFaces;
        for (std::size_t c : body) {
            for (std::uint64_t tri : components[c].triangles) {
                // Needs no reset, since a triangle belongs to one shell and a shell to one body.
                triangleNumber[tri] = static_cast<std::uint32_t>(mesh.triangles.size());
                Triangle out{};
                for (int k = 0; k < 3; ++k) {
                    const std::uint64_t v = triangles[tri][k];
                    // A vertex gets its number at first use. One that two bodies share is written
                    // to both meshes, so each body stands alone.
                    if (vertexNumber[v] < 0) {
                        vertexNumber[v] = static_cast<std::int64_t>(mesh.vertices.size());
                        used.push_back(v);
                        mesh.vertices.push_back(add(scale(points[v], scaleFactor), centre));
                    }
                    out[k] = static_cast<std::uint64_t>(vertexNumber[v]);
                }
                const auto g = static_cast<std::size_t>(triangleGroup[tri]);
                // The new face number is also the place of its entry in sources, so the two must
                // grow together.
                if (faceNumber[g] < 0) {
                    faceNumber[g] = static_cast<std::int32_t>(sources.size());
                    usedFaces.push_back(static_cast<std::int32_t>(g));
                    sources.push_back(groups[g].sources);
                }
                mesh.triangles.push_back(out);
                mesh.face_index.push_back(faceNumber[g]);
            }
        }
        // A group split over two bodies is numbered afresh in each.
        for (std::uint64_t v : used)
            vertexNumber[v] = -1;
        for (std::int32_t g : usedFaces)
            faceNumber[static_cast<std::size_t>(g)] = -1;

        // A second pass, because a triangle's neighbours may get their numbers after it. It walks
        // shells and triangles in the same order as the first, which lines the entries up with the
        // mesh's triangles.
        LargeList<std::uint32_t> bodyAcross;
        bodyAcross.reserve(3 * mesh.triangles.size());
        for (std::size_t c : body) {
            for (std::uint64_t tri : components[c].triangles) {
                for (int k = 0; k < 3; ++k)
                    bodyAcross.push_back(triangleNumber[across[3 * tri + k]]);
            }
        }

        std::string error;
        auto meshBody = createMeshBody(std::move(mesh), deflection, bodyAcross, error);
        if (!meshBody)
            throw std::runtime_error(error);
        Solid solid;
        solid.kind = 16;
        solid.mesh_body = meshBody;
        const int faces = faceCount(solid);
        // A body of few faces is turned into a list of surfaces when every region yields one and
        // the list passes the validity test; otherwise it stays a mesh body. Surfaces are taken in
        // region order, so the face sources fit either form.
        if (faces <= 256) {
            std::vector<Surface> surfaces;
            surfaces.reserve(static_cast<std::size_t>(faces));
            for (int k = 0; k < faces; ++k) {
                Surface surface;
                // Stopping early leaves the list short, and the size comparison below then keeps
                // the mesh body.
                if (!meshRegionSurface(*meshBody, k, surface))
                    break;
                surfaces.push_back(std::move(surface));
            }
            if (surfaces.size() == static_cast<std::size_t>(faces)) {
                Solid faceList;
                faceList.kind = 13;
                faceList.faces = std::move(surfaces);
                if (isValidSolid(faceList))
                    solid = std::move(faceList);
            }
        }
        // Both lists grow in step: entry i of faceSources belongs to solid i.
        result.solids.push_back(std::move(solid));
        result.faceSources.push_back(std::move(sources));
    }
}

}  // namespace vrix::geometry
