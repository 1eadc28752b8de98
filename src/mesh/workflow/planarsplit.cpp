/*
 * Finds the flat pieces of the boundary surfaces that are large enough for the cell size and turns
 * them into separately named patches. splitPlanarSurfaces reads the boundary surfaces first, since
 * their common bounding box decides which planes are outer faces. RegionGrower then grows and
 * judges regions surface by surface, splitSurface writes the split STL files, and markGridPlanes
 * renames planes lying on the box once the patches of all surfaces are known. The outlines end up
 * as feature edges in one eMesh file. Errors and cancellation travel as exceptions up to
 * splitPlanarSurfaces, which turns them into a text and false.
 */
#include "mesh/workflow/planarsplit.h"

#include "geometry/kernel/largepages.h"
#include "mesh/workflow/numbertext.h"
#include "mesh/workflow/surfacetopology.h"

#include <QDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

using vrix::mesh::Vec3;

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

const char* const cancelledMessage = "Mesh generation cancelled.";

void checkCancel(const CancelTest& cancel)
{
    if (cancel && cancel())
        fail(cancelledMessage);
}

// Normals this close to parallel (either sense) belong to one plane.
constexpr double parallelLimit = 0.999999999999;
// Neighbouring triangles whose normals are closer than 30 degrees continue the surface smoothly.
const double smoothTurnCosine = std::cos(30.0 * std::acos(-1.0) / 180.0);

// Starts inside out, so the first point added sets both corners. A box without points keeps min
// above max.
struct Box {
    Vec3 min{1e300, 1e300, 1e300};
    Vec3 max{-1e300, -1e300, -1e300};
    void add(const Vec3& p)
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
};

struct Candidate {
    PlanarPatch patch;
    std::vector<std::uint64_t> triangles;
};

// Distance within which a point counts as lying on a plane, scaled to the model. Binary STL holds
// 32-bit floats, so its share of the diagonal is larger: a diagonal of 10 gives 2e-6 for binary
// and 1e-8 for text. The other two terms are lower limits, for small models far from the origin
// and for tiny ones.
double surfaceTolerance(const PlanarSourceSurface& surface)
{
    Box box;
    double largest = 1.0;
    for (const Vec3& p : surface.points) {
        box.add(p);
        for (double c : p)
            largest = std::max(largest, std::fabs(c));
    }
    const Vec3 span = vrix::mesh::sub(box.max, box.min);
    const double diagonal = std::sqrt(vrix::mesh::dotProduct(span, span));
    return std::max({(surface.binaryStl ? 2e-7 : 1e-9) * diagonal, 2e-14 * largest, 1e-12});
}

// The flat regions of one surface that pass the size and one-side tests, in seed order.
class RegionGrower {
public:
    // The surface, the box and the cancel test are kept as references, so they must outlive the
    // grower.
    RegionGrower(const PlanarSourceSurface& surface, const Box& overall, double cellSize,
                 double tolerance, const CancelTest& cancel)
        : s_(surface)
        , topology_(surface.triangles, surface.points.size())
        , overall_(overall)
        , cellSize_(cellSize)
        , tolerance_(tolerance)
        , cancel_(cancel)
        , region_(surface.triangles.size(), 0)
        , pointStamp_(surface.points.size(), 0)
    {
    }

    // Flood fill over neighbouring triangles, started from each triangle that no region has taken
    // yet. Members are compared with the seed's plane, not with the neighbour they were reached
    // from, so small tilts cannot add up and carry the region round a curved face.
    std::vector<Candidate> grow(const QString& surfaceName)
    {
        std::vector<Candidate> candidates;
        const std::size_t count = s_.triangles.size();
        std::uint32_t regionId = 0;
        std::vector<std::uint64_t> members;
        for (std::size_t seed = 0; seed < count; ++seed) {
            if (region_[seed] != 0)
                continue;
            checkCancel(cancel_);
            ++regionId;
            region_[seed] = regionId;
            const Vec3& n = s_.triangleNormals[seed];
            const double d = vrix::mesh::dotProduct(n, s_.points[s_.triangles[seed][0]]);
            members.clear();
            members.push_back(seed);
            // members is both the queue and the result. It grows inside the loop, so it is walked
            // by index: push_back may move its storage.
            for (std::size_t head = 0; head < members.size(); ++head) {
                const std::uint64_t t = members[head];
                const auto& around = topology_.neighbours(t);
                for (std::uint32_t k = 0; k < topology_.neighbourCount(t); ++k) {
                    const std::uint64_t m = around[k];
                    // A triangle that does not join keeps 0 and can still start or join another
                    // region.
                    if (region_[m] != 0 || !joins(m, n, d))
                        continue;
                    region_[m] = regionId;
                    members.push_back(m);
                }
            }
            Candidate candidate;
            // The members of a refused region keep its number, so they are not tried as seeds
            // again. Belonging to no candidate, they count as curved in splitSurface.
            if (accept(seed, n, d, members, regionId, candidate.patch)) {
                candidate.patch.name = surfaceName;
                candidate.patch.surfaceName = surfaceName;
                candidate.patch.normal = n;
                candidate.patch.offset = d;
                candidate.patch.tolerance = tolerance_;
                candidate.triangles.assign(members.begin(), members.end());
                candidates.push_back(std::move(candidate));
            }
        }
        return candidates;
    }

private:
    // Both tests are needed. The parallel limit lets a tilt of about 1.4e-6 rad through, which
    // lifts a vertex 10 units away by 1.4e-5, so the distance of each vertex is checked too. The
    // comparisons are negated so that a NaN refuses the triangle.
    bool joins(std::uint64_t m, const Vec3& n, double d) const
    {
        if (!(std::fabs(vrix::mesh::dotProduct(n, s_.triangleNormals[m])) > parallelLimit))
            return false;
        for (std::uint64_t v : s_.triangles[m])
            if (!(std::fabs(vrix::mesh::dotProduct(n, s_.points[v]) - d) <= tolerance_))
                return false;
        return true;
    }

    // Judges a finished region and fills its outline. A region that is the whole surface skips the
    // size, side and curvature tests, but without outline edges it is refused like the others.
    // region_ must already hold regionId for all members, since the curvature test and the outline
    // use it to tell inside from outside.
    bool accept(std::uint64_t seed, const Vec3& n, double d,
                const std::vector<std::uint64_t>& members, std::uint32_t regionId,
                PlanarPatch& patch)
    {
        const auto& seedTriangle = s_.triangles[seed];
        Vec3 u = vrix::mesh::sub(s_.points[seedTriangle[1]], s_.points[seedTriangle[0]]);
        const double uLength = std::sqrt(vrix::mesh::dotProduct(u, u));
        if (!(uLength > 0.0))
            fail("Degenerate surface triangle.");
        const bool whole = members.size() == s_.triangles.size();
        if (!whole) {
            for (double& c : u)
                c /= uLength;
            if (!passesSizeTests(n, u, members, onBoxFace(n, d)))
                return false;
            const auto [lowest, highest] = extent(n);
            // Refuses a plane with surface points beyond the tolerance on both sides. Extremes of
            // -2 and 3 relative to the plane are refused, 0 and 3 pass.
            const double low = std::min(0.0, lowest - d);
            const double high = std::max(0.0, highest - d);
            if (low < -tolerance_ && high > tolerance_)
                return false;
            if (facetsOfCurvedFace(members, regionId))
                return false;
        }
        patch.outline = outline(members, regionId);
        return !patch.outline.empty();
    }

    bool onBoxFace(const Vec3& n, double d) const
    {
        for (int a = 0; a < 3; ++a) {
            if (!(std::fabs(n[a]) > parallelLimit))
                continue;
            // The plane n . P = d crosses axis a at d / n[a], also for a normal pointing the
            // negative way: n = (0, 0, -1) and d = -2 give c = 2. A unit normal can be this close
            // to one axis only, so the first match decides.
            const double c = d / n[a];
            return std::fabs(c - overall_.min[a]) <= tolerance_ ||
                   std::fabs(c - overall_.max[a]) <= tolerance_;
        }
        return false;
    }

    // At least four cells of area and, unless it lies on a face of the overall bounding box, two
    // cells across: the background grid ends on such a face, so a slab one cell thin keeps its
    // single layer whole instead of having its narrow sides snapped across it.
    bool passesSizeTests(const Vec3& n, const Vec3& u, const std::vector<std::uint64_t>& members,
                         bool onBoxFace)
    {
        const Vec3 v = vrix::mesh::crossProduct(n, u);
        double area = 0.0;
        // A new stamp value makes the marks of earlier calls stale at once, without clearing
        // pointStamp_ for each region. A vertex thus enters distinct_ and the centroid once,
        // however many triangles share it.
        ++stamp_;
        distinct_.clear();
        Vec3 centroid{0.0, 0.0, 0.0};
        for (std::uint64_t t : members) {
            const auto& tri = s_.triangles[t];
            const Vec3 c =
                vrix::mesh::crossProduct(vrix::mesh::sub(s_.points[tri[1]], s_.points[tri[0]]),
                                         vrix::mesh::sub(s_.points[tri[2]], s_.points[tri[0]]));
            area += 0.5 * std::sqrt(vrix::mesh::dotProduct(c, c));
            for (std::uint64_t p : tri) {
                if (pointStamp_[p] == stamp_)
                    continue;
                pointStamp_[p] = stamp_;
                distinct_.push_back(p);
                for (int a = 0; a < 3; ++a)
                    centroid[a] += s_.points[p][a];
            }
        }
        for (double& c : centroid)
            c /= double(distinct_.size());
        double suu = 0.0, svv = 0.0, suv = 0.0;
        for (std::uint64_t p : distinct_) {
            const Vec3 r = vrix::mesh::sub(s_.points[p], centroid);
            const double ru = vrix::mesh::dotProduct(r, u);
            const double rv = vrix::mesh::dotProduct(r, v);
            suu += ru * ru;
            svv += rv * rv;
            suv += ru * rv;
        }
        // Angle from u to the principal axis of the points, so that the extents do not hang on the
        // direction of the seed's edge. A strip of 10 by 1 lying at 45 degrees to u measures about
        // 7.8 along both u and v and would look wide; along the turned axes it is 10 by 1.
        const double theta = 0.5 * std::atan2(2.0 * suv, suu - svv);
        Vec3 u2;
        for (int a = 0; a < 3; ++a)
            u2[a] = u[a] * std::cos(theta) + v[a] * std::sin(theta);
        const Vec3 v2 = vrix::mesh::crossProduct(n, u2);
        double uMin = 1e300, uMax = -1e300, vMin = 1e300, vMax = -1e300;
        for (std::uint64_t p : distinct_) {
            const Vec3 r = vrix::mesh::sub(s_.points[p], centroid);
            const double a = vrix::mesh::dotProduct(r, u2);
            const double b = vrix::mesh::dotProduct(r, v2);
            uMin = std::min(uMin, a);
            uMax = std::max(uMax, a);
            vMin = std::min(vMin, b);
            vMax = std::max(vMax, b);
        }
        const double eu = uMax - uMin;
        const double ev = vMax - vMin;
        // With a cell size of 0.5 the narrower extent must reach 1.0. The area must reach 1.0 as
        // well, and that holds on a box face too.
        if (!onBoxFace && 2.0 * cellSize_ > std::min(eu, ev))
            return false;
        return !(area < 4.0 * cellSize_ * cellSize_);
    }

    // Whether the surface goes on smoothly across most of the region's outline (by length):
    // then the region is a few facets of a curved face, not a flat piece of the surface. A flat
    // face ends where the surface turns sharply. A surface edge with no neighbour is sharp.
    bool facetsOfCurvedFace(const std::vector<std::uint64_t>& members, std::uint32_t regionId)
    {
        double smooth = 0.0;
        double total = 0.0;
        for (std::uint64_t t : members) {
            const auto& tri = s_.triangles[t];
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t a = tri[k];
                const std::uint64_t b = tri[(k + 1) % 3];
                topology_.edgeTriangles(a, b, users_);
                std::uint64_t outside = 0;
                std::uint32_t outsideCount = 0;
                // Triangles not yet visited have the number 0 and so count as outside, like those
                // of other regions.
                for (std::uint64_t u : users_)
                    if (region_[u] != regionId) {
                        outside = u;
                        ++outsideCount;
                    }
                if (outsideCount == 0)
                    continue;  // inside the region
                const Vec3 edge = vrix::mesh::sub(s_.points[b], s_.points[a]);
                const double length = std::sqrt(vrix::mesh::dotProduct(edge, edge));
                total += length;
                // Where several outside triangles meet at the edge it counts as sharp. The product
                // is signed, so a surface folding back on itself is sharp as well. A neighbour
                // turned by 11.25 degrees gives 0.98 against the limit of 0.866 and is smooth.
                if (outsideCount == 1 && vrix::mesh::dotProduct(s_.triangleNormals[t],
                                                                s_.triangleNormals[outside]) >
                                             smoothTurnCosine)
                    smooth += length;
            }
        }
        // For one facet of a cylinder, 10 long and 1 wide, the two long edges are smooth and the
        // short ends sharp: 20 out of 22 is more than half, so the facet is refused as part of a
        // curved face.
        return smooth > 0.5 * total;
    }

    // Lowest and highest n . P over all points of the surface. Flat faces of one model mostly
    // share a few normals, so each direction is measured once. (Subtracting the plane offset
    // afterwards gives the same extremes: the subtraction is monotonic.)
    std::pair<double, double> extent(const Vec3& n)
    {
        // The key is the exact bit pattern. Normals that differ in the last bit, or in the sign of
        // a zero, get entries of their own, which costs one more scan and nothing else.
        const NormalKey key{std::bit_cast<std::uint64_t>(n[0]), std::bit_cast<std::uint64_t>(n[1]),
                            std::bit_cast<std::uint64_t>(n[2])};
        const auto known = extents_.find(key);
        if (known != extents_.end())
            return known->second;
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -std::numeric_limits<double>::infinity();
        for (const Vec3& p : s_.points) {
            const double value = vrix::mesh::dotProduct(n, p);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // Stored without the plane offset, so parallel planes with the same normal share one
        // entry; accept subtracts d itself.
        extents_.emplace(key, std::pair{lowest, highest});
        return {lowest, highest};
    }

    // Edges used by exactly one triangle of the region, in ascending (lower, higher) order.
    std::vector<std::array<double, 6>> outline(const std::vector<std::uint64_t>& members,
                                               std::uint32_t regionId) const
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
        for (std::uint64_t t : members) {
            const auto& tri = s_.triangles[t];
            for (int k = 0; k < 3; ++k) {
                std::uint64_t a = tri[k];
                std::uint64_t b = tri[(k + 1) % 3];
                if (a > b)
                    std::swap(a, b);
                if (topology_.countEdgeUses(
                        a, b, [&](std::uint64_t other) { return region_[other] == regionId; }) == 1)
                    edges.emplace_back(a, b);
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<std::array<double, 6>> segments;
        segments.reserve(edges.size());
        for (const auto& [a, b] : edges) {
            const Vec3& p = s_.points[a];
            const Vec3& q = s_.points[b];
            // writePlanarFeatures reads these back as elements 0 to 2 for one end and 3 to 5 for
            // the other.
            segments.push_back({p[0], p[1], p[2], q[0], q[1], q[2]});
        }
        return segments;
    }

    const PlanarSourceSurface& s_;
    vrix::mesh::SurfaceTopology topology_;
    const Box& overall_;
    double cellSize_;
    double tolerance_;
    const CancelTest& cancel_;
    std::vector<std::uint32_t> region_;  // 0 unvisited, else the region that took the triangle
    // The stamp_ value of the last size test that met the point.
    std::vector<std::uint32_t> pointStamp_;
    std::uint32_t stamp_ = 0;
    // distinct_ and users_ are working lists, kept as members so that their storage is reused from
    // region to region.
    std::vector<std::uint64_t> distinct_;
    std::vector<std::uint64_t> users_;
    struct NormalKey {
        std::uint64_t x, y, z;
        bool operator==(const NormalKey&) const = default;
    };
    struct NormalHash {
        std::size_t operator()(const NormalKey& k) const
        {
            return std::size_t((k.x * 0x9E3779B97F4A7C15ull) ^ (k.y * 0xBF58476D1CE4E5B9ull) ^
                               (k.z * 0x94D049BB133111EBull));
        }
    };
    std::unordered_map<NormalKey, std::pair<double, double>, NormalHash> extents_;
};

// Declared here because splitSurface uses it; the definition is in the second unnamed namespace
// further down.
void writeRegions(const QString& path, const std::vector<StlRegion>& regions,
                  vrix::mesh::FacetWriter& facets);

QString planarFolder(const QString& triSurfaceDir)
{
    return triSurfaceDir + QStringLiteral("/planar");
}

// Turns the candidates of one surface into named patches and, where a split is needed, writes the
// split files and points the output map at them. The contents are moved out of the candidates,
// which are spent afterwards.
void splitSurface(const QString& name, const PlanarSourceSurface& surface,
                  std::vector<Candidate>& candidates, const QMap<QString, QString>& inputMap,
                  const QString& triSurfaceDir, int& planeCounter, QList<PlanarPatch>& patches,
                  QMap<QString, QString>& outputMap)
{
    if (candidates.empty())
        return;
    // One plane covering the whole surface needs no split: it keeps its file, and its patch keeps
    // the surface name, by which markGridPlanes recognises this case.
    if (candidates.size() == 1 && candidates.front().triangles.size() == surface.triangles.size()) {
        patches.append(std::move(candidates.front().patch));
        return;
    }
    const QString folder = planarFolder(triSurfaceDir);
    if (!QDir().mkpath(folder))
        fail("Cannot create planar surface directory.");

    std::vector<bool> planar(surface.triangles.size(), false);
    for (const Candidate& c : candidates)
        for (std::uint64_t t : c.triangles)
            planar[t] = true;
    std::vector<StlRegion> regions;
    QStringList companions;
    StlRegion rest{QStringLiteral("vrixCurved"), {}};
    for (std::uint64_t t = 0; t < surface.triangles.size(); ++t)
        if (!planar[t])
            rest.triangles.push_back(t);
    vrix::mesh::FacetWriter facets(surface);
    if (!rest.triangles.empty()) {
        // The rest goes into a file of its own here and again into the combined file below as its
        // first solid, so the copy in {rest} has to come before the move.
        writeRegions(folder + QLatin1Char('/') + name + QStringLiteral("_curved.stl"), {rest},
                     facets);
        regions.push_back(std::move(rest));
        companions.append(name + QStringLiteral("_vrixCurved"));
    }
    for (Candidate& c : candidates) {
        QString patchName;
        int n = 0;
        // planeCounter runs on over all surfaces, and a number whose name is already an input
        // surface is passed over. At 3, with wall_vrixPlane_3 in the input, the patch of wall
        // becomes wall_vrixPlane_4 and the counter is left at 5.
        do {
            n = planeCounter++;
            patchName = name + QStringLiteral("_vrixPlane_") + QString::number(n);
        } while (inputMap.contains(patchName));
        c.patch.name = patchName;
        c.patch.regionName = QStringLiteral("vrixPlane_") + QString::number(n);
        c.patch.curvedPatches = companions;
        regions.push_back({c.patch.regionName, std::move(c.triangles)});
        patches.append(std::move(c.patch));
    }
    writeRegions(folder + QLatin1Char('/') + name + QStringLiteral(".stl"), regions, facets);
    outputMap.insert(name, QStringLiteral("planar/") + name + QStringLiteral(".stl"));
}

// Gives a plane lying on a face of the box a name such as vrixGrid_2_min, in three passes: mark
// the planes, drop the marks of sides claimed more than once, then rename. The marks must be
// complete before they are counted, so the passes cannot be merged.
void markGridPlanes(QList<PlanarPatch>& patches, const Box& box, QMap<QString, QString>& outputMap)
{
    for (PlanarPatch& p : patches) {
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(p.normal[a]) < parallelLimit)
                continue;
            bool flat = true;
            // The plane must stay within its tolerance across the full box, not just over its own
            // patch. A normal component of 1e-7 over a box side of 10 drifts by 1e-6 and passes a
            // tolerance of 2e-6; a component of 1e-6 drifts by 1e-5 and fails.
            for (int b = 0; b < 3; ++b)
                if (b != a && !(p.tolerance >= std::fabs(p.normal[b]) * (box.max[b] - box.min[b])))
                    flat = false;
            if (!flat)
                continue;
            const double c = p.offset / p.normal[a];
            const bool atMin = std::fabs(c - box.min[a]) <= p.tolerance;
            if (atMin || std::fabs(c - box.max[a]) <= p.tolerance) {
                p.gridAxis = a;
                p.gridCoordinate = c;
                p.gridAtMin = atMin;
                break;
            }
        }
    }
    for (int a = 0; a < 3; ++a)
        for (bool atMin : {true, false}) {
            int count = 0;
            for (const PlanarPatch& p : patches)
                if (p.gridAxis == a && p.gridAtMin == atMin)
                    ++count;
            // The grid name holds only axis and side, so two patches on one side would share it.
            // All of them lose the mark and keep their own names.
            if (count < 2)
                continue;
            for (PlanarPatch& p : patches)
                if (p.gridAxis == a && p.gridAtMin == atMin) {
                    p.gridAxis = -1;
                    p.gridCoordinate = 0.0;
                    p.gridAtMin = false;
                }
        }
    for (PlanarPatch& p : patches) {
        if (p.gridAxis < 0)
            continue;
        const QString grid = QStringLiteral("vrixGrid_%1_%2")
                                 .arg(p.gridAxis)
                                 .arg(p.gridAtMin ? QStringLiteral("min") : QStringLiteral("max"));
        // A patch that still has its surface's name is the whole surface, and that name is its key
        // in the output map, so the entry moves to the new key. A split plane is a solid inside
        // its surface's file, whose key stays.
        if (p.name == p.surfaceName) {
            const QString file = outputMap.take(p.surfaceName);
            outputMap.insert(grid, file);
        }
        p.name = grid;
    }
}

// Writes the outlines of all patches as one edge mesh. The welder numbers the end points across
// patches, so an edge between two planes gets the same pair from both and is kept once after
// sorting. An edge whose ends weld to one point is dropped.
void writePlanarFeatures(const QString& triSurfaceDir, const QList<PlanarPatch>& patches)
{
    const QString folder = planarFolder(triSurfaceDir);
    if (!QDir().mkpath(folder))
        fail("Cannot create planar feature directory.");
    std::vector<Vec3> points;
    vrix::mesh::PointWelder welder(points);
    auto number = [&](double x, double y, double z) {
        return welder.index({x, y, z});
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
    for (const PlanarPatch& p : patches)
        for (const auto& s : p.outline) {
            const std::uint64_t i = number(s[0], s[1], s[2]);
            const std::uint64_t j = number(s[3], s[4], s[5]);
            if (i != j)
                edges.emplace_back(std::min(i, j), std::max(i, j));
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    vrix::mesh::writeTextFileAtomically(
        folder + QStringLiteral("/vrixPlanar.eMesh"),
        [&](std::string& out, const std::function<void()>& flush) {
            out += "FoamFile\n{ version 2.0; format ascii; class featureEdgeMesh; object "
                   "vrixPlanar.eMesh; }\n";
            out += std::to_string(points.size());
            out += "\n(\n";
            for (const Vec3& p : points) {
                // Three numbers of at most 24 characters, two spaces, two brackets and the line
                // end make 77.
                char line[112];
                char* end = line;
                *end++ = '(';
                for (int a = 0; a < 3; ++a) {
                    if (a > 0)
                        *end++ = ' ';
                    end = vrix::mesh::formatG17(end, p[a]);
                }
                *end++ = ')';
                *end++ = '\n';
                out.append(line, end);
                flush();
            }
            out += ")\n";
            out += std::to_string(edges.size());
            out += "\n(\n";
            for (const auto& [i, j] : edges) {
                out += '(';
                out += std::to_string(i);
                out += ' ';
                out += std::to_string(j);
                out += ")\n";
                flush();
            }
            out += ")\n";
        },
        "Cannot write planar features.", "Cannot save planar features.");
}

}  // namespace

PlanarSourceSurface readPlanarSourceSurface(const QString& path, const CancelTest& cancelTest)
{
    // The texts are matched by position. The last is the one checkCancel throws, so cancelling
    // gives the same message during reading as later on.
    static const vrix::mesh::StlReadMessages messages{"Cannot read planar source surface.",
                                                      "Incomplete binary surface.",
                                                      "Invalid ASCII surface vertex.",
                                                      "Incomplete ASCII surface.",
                                                      "Empty planar source surface.",
                                                      "Empty planar source surface.",
                                                      "Non-finite surface vertex.",
                                                      "Degenerate surface triangle.",
                                                      cancelledMessage};
    return vrix::mesh::readWeldedStl(path, messages, cancelTest);
}

void writeRegionStl(const QString& path, const PlanarSourceSurface& surface,
                    const std::vector<StlRegion>& regions)
{
    vrix::mesh::FacetWriter facets(surface);
    writeRegions(path, regions, facets);
}

namespace {

// Writes each region as a solid of its own, in the given order. The triangle numbers refer to the
// surface the facet writer was built from.
void writeRegions(const QString& path, const std::vector<StlRegion>& regions,
                  vrix::mesh::FacetWriter& facets)
{
    vrix::mesh::writeTextFileAtomically(
        path,
        [&](std::string& out, const std::function<void()>& flush) {
            for (const StlRegion& region : regions) {
                const QByteArray name = region.name.toUtf8();
                out += "solid ";
                out.append(name.constData(), std::size_t(name.size()));
                out += '\n';
                for (std::uint64_t t : region.triangles) {
                    facets.append(out, t);
                    flush();
                }
                out += "endsolid ";
                out.append(name.constData(), std::size_t(name.size()));
                out += '\n';
            }
        },
        "Cannot stage planar surface.", "Cannot save staged planar surface.");
}

}  // namespace

// Returns false with a text in errorText on failure, cancellation included. surfaceFiles is then
// unchanged, because changes are collected in a copy, but patches may already hold entries and the
// planar folder may hold new files.
bool splitPlanarSurfaces(QMap<QString, QString>& surfaceFiles, const QString& triSurfaceDir,
                         double cellSize, QList<PlanarPatch>& patches, QString& errorText,
                         const CancelTest& cancelTest)
{
    patches.clear();
    errorText.clear();
    try {
        if (!std::isfinite(cellSize) || !(cellSize > 0.0))
            fail("Invalid planar mesh cell size.");
        QMap<QString, QString> output = surfaceFiles;
        // Every boundary surface first: the regions are judged against the bounding box of all.
        Box box;
        std::vector<std::pair<QString, PlanarSourceSurface>> surfaces;
        for (auto it = surfaceFiles.cbegin(); it != surfaceFiles.cend(); ++it) {
            checkCancel(cancelTest);
            // Internal surfaces keep their map entry; they neither widen the box nor get split.
            if (it.value().startsWith(QLatin1String("internal/"), Qt::CaseInsensitive))
                continue;
            surfaces.emplace_back(it.key(), readPlanarSourceSurface(
                                                triSurfaceDir + QLatin1Char('/') + it.value(),
                                                cancelTest));
            for (const Vec3& p : surfaces.back().second.points)
                box.add(p);
        }
        int planeCounter = 0;
        for (const auto& [name, surface] : surfaces) {
            checkCancel(cancelTest);
            RegionGrower grower(surface, box, cellSize, surfaceTolerance(surface), cancelTest);
            std::vector<Candidate> candidates = grower.grow(name);
            splitSurface(name, surface, candidates, surfaceFiles, triSurfaceDir, planeCounter,
                         patches, output);
        }
        // Runs after the loop because patches of different surfaces can lie on the same side of
        // the box.
        markGridPlanes(patches, box, output);
        if (!patches.isEmpty())
            writePlanarFeatures(triSurfaceDir, patches);
        checkCancel(cancelTest);
        surfaceFiles = output;
        return true;
    } catch (const std::exception& e) {
        errorText = QString::fromUtf8(e.what());
        return false;
    }
}
