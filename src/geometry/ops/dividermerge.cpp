// Removing a divider merges the faces it separated back into one face; every other face stays.
#include "geometry/ops/facedividers.h"

#include "geometry/ops/facepartition.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/meshfacedivision.h"
#include "geometry/ops/planarregion.h"
#include "geometry/ops/sketchmatchers.h"
#include "geometry/ops/sketchregions.h"
#include "geometry/ops/tessellation.h"
#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrix::geometry {

namespace {

// Two routes do the merge: mergeDividerRegions works on exact face outlines, and hands over to
// mergeMeshDividerRegions when the solid yields no analytic faces. Both collect in FaceGroups the
// faces that lie in one plane, face the same way and share an edge along the divider, then build
// one face per group. Each new face carries the list of input faces it came from. If no pair is
// joined, or something throws, the caller gets a failed result.
const char* const kInvalid = "Invalid divider.";
const char* const kNoPartition = "No face partition belongs to this divider.";

// Curves are compared only at these five parameters, both ends included.
constexpr double kQuarters[] = {0.0, 0.25, 0.5, 0.75, 1.0};

// Union-find over face indices; joining points the first face's root to the second's.
struct FaceGroups {
    std::vector<int> parent;

    explicit FaceGroups(int count) : parent(std::size_t(count))
    {
        for (int i = 0; i < count; ++i)
            parent[std::size_t(i)] = i;
    }
    // A face that is its own parent is the root and stands for its whole group.
    int find(int i) const
    {
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)];
        return i;
    }
    void join(int from, int to)
    {
        const int a = find(from), b = find(to);
        if (a != b)
            parent[std::size_t(a)] = b;
    }
};

bool liesOnEdge(const Edge& curve, Point3 p, double tolerance)
{
    double t = 0.0;
    return curveParameter(curve, p, t, tolerance);
}

// One direction only: the edge's samples must lie on the divider, while the divider itself may run
// on past the edge.
bool edgeOnDivider(const Edge& edge, const Edge& divider)
{
    return std::all_of(std::begin(kQuarters), std::end(kQuarters),
                       [&](double t) { return liesOnEdge(divider, edge.valueAt(t), 1e-6); });
}

// The loop curves of all members, each cancelling an earlier coinciding one, so that only the
// outline of their union stays.
std::vector<Edge> unionOutline(const std::vector<Surface>& surfaces,
                               const std::vector<int>& members)
{
    // Two squares sharing a side bring eight curves: the first four are added, then three more,
    // while the shared one erases its twin, leaving the six of the outline. Curves are compared by
    // position, so the direction in which each loop runs does not matter.
    std::vector<Edge> outline;
    for (int m : members)
        for (const BoundaryLoop& loop : surfaces[std::size_t(m)].loops)
            for (const BoundaryEdge& entry : loop) {
                const auto same = std::find_if(outline.begin(), outline.end(), [&](const Edge& e) {
                    return edgesCoincide(e, entry.curve);
                });
                if (same != outline.end())
                    outline.erase(same);
                else
                    outline.push_back(entry.curve);
            }
    return outline;
}

}  // namespace

// Testing both ways makes the answer independent of argument order. Each sample may lie anywhere
// on the other edge, so edges running in opposite directions still coincide.
bool edgesCoincide(const Edge& a, const Edge& b)
{
    return std::all_of(std::begin(kQuarters), std::end(kQuarters), [&](double t) {
        return liesOnEdge(b, a.valueAt(t), 1e-6) && liesOnEdge(a, b.valueAt(t), 1e-6);
    });
}

BooleanResult mergeDividerRegions(const Solid& solid, const Edge& divider)
{
    try {
        if (!isValidSolid(solid) || !isValid(divider))
            return failedResult(kInvalid);
        // The list is read below by face index, so it must follow the same numbering as
        // faceSurface.
        const std::vector<AnalyticFace> faces = dividerFaces(solid);
        if (faces.empty())
            return mergeMeshDividerRegions(solid, divider);
        const int count = faceCount(solid);
        std::vector<Surface> surfaces(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            faceSurface(solid, i, surfaces[std::size_t(i)]);

        FaceGroups groups(count);
        bool joined = false;
        for (int i = 0; i < count; ++i) {
            const Surface& si = surfaces[std::size_t(i)];
            for (int j = 0; j < i; ++j) {
                const Surface& sj = surfaces[std::size_t(j)];
                if (si.loops.empty() || sj.loops.empty())
                    continue;
                const Point3 ni = normal(si);
                // With unit normals the first limit allows a tilt of about 0.00014 radians, and
                // opposite normals fail it. The second limits the offset between the two planes.
                // Both are written negated so that a NaN also rejects the pair.
                if (!(dot(normal(sj), ni) >= 0.99999999) ||
                    !(std::abs(dot(ni, subtract(sj.origin, si.origin))) <= 1e-6))
                    continue;
                for (const BoundaryLoop& loop : si.loops)
                    for (const BoundaryEdge& l : loop) {
                        if (!edgeOnDivider(l.curve, divider))
                            continue;
                        for (const BoundaryLoop& otherLoop : sj.loops)
                            for (const BoundaryEdge& other : otherLoop)
                                if (edgesCoincide(l.curve, other.curve)) {
                                    // Several shared edges may join the same pair again; join then
                                    // finds equal roots and changes nothing.
                                    groups.join(i, j);
                                    joined = true;
                                }
                    }
            }
        }
        if (!joined)
            return failedResult(kNoPartition);

        std::vector<AnalyticFace> merged;
        std::vector<std::vector<FaceSource>> sources;
        // Only roots produce a face, so output follows root order: with three faces and 2 joined
        // to 0, the groups are {0, 2} and then {1}. The lists merged and sources grow together and
        // must stay parallel.
        for (int d = 0; d < count; ++d) {
            if (groups.find(d) != d)
                continue;
            std::vector<int> members;
            for (int i = 0; i < count; ++i)
                if (groups.find(i) == d)
                    members.push_back(i);
            std::vector<FaceSource> origin;
            for (int m : members)
                origin.push_back({0, m});
            sources.push_back(std::move(origin));
            // A face that was not joined keeps its analytic form untouched.
            if (members.size() == 1) {
                merged.push_back(faces[std::size_t(d)]);
                continue;
            }
            const std::vector<SketchRegion> regions =
                sketchRegions(unionOutline(surfaces, members));
            // The outline can enclose more than one region, so the one taken must cover every
            // member; otherwise the merge fails rather than lose part of a face.
            const auto covering =
                std::find_if(regions.begin(), regions.end(), [&](const SketchRegion& r) {
                    return std::all_of(members.begin(), members.end(), [&](int m) {
                        return regionCoversSurface(r.surface, surfaces[std::size_t(m)]);
                    });
                });
            if (covering == regions.end())
                return failedResult("The divider regions do not merge into one valid face.");
            Surface face = covering->surface;
            // The new surface's axes may give a normal opposite to the old faces. The flag keeps
            // the merged face pointing the way its root did.
            face.reversed =
                dot(cross(face.axis_u, face.axis_v), normal(surfaces[std::size_t(d)])) < 0;
            merged.push_back(planarAnalyticFace(face));
        }
        return assemblePartitionedBody(solid, std::move(merged), std::move(sources));
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

BooleanResult mergeMeshDividerRegions(const Solid& solid, const Edge& divider)
{
    try {
        if (!isValidSolid(solid) || !isValid(divider))
            return failedResult(kInvalid);
        const std::vector<Point3> polyline = divider.sample(2e-4);
        SolidMesh mesh = tessellateBody(solid);
        const int count = faceCount(solid);
        std::vector<Surface> surfaces(static_cast<std::size_t>(count));
        std::vector<bool> available(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            available[std::size_t(i)] = faceSurface(solid, i, surfaces[std::size_t(i)]);
        // The tolerance grows with the body but has a floor: a diagonal of 10 gives 1e-7, a
        // diagonal of 1000 gives 1e-6.
        const double tolerance = std::max(1e-9 * boundsDiagonal(solid), 1e-7);

        // The mesh edge runs along one segment of the divider's polyline.
        const auto alongDivider = [&](Point3 a, Point3 b) {
            // Both ends must be near the same segment, so an edge that cuts across a bend of the
            // polyline does not count.
            for (std::size_t k = 1; k < polyline.size(); ++k)
                if (pointSegmentDistance(a, polyline[k - 1], polyline[k]) <= tolerance &&
                    pointSegmentDistance(b, polyline[k - 1], polyline[k]) <= tolerance)
                    return true;
            return false;
        };
        const auto joinable = [&](int m, int n) {
            // The range checks come first because the lookups after them index by m and n.
            if (m == n || m < 0 || n < 0 || m >= count || n >= count ||
                !available[std::size_t(m)] || !available[std::size_t(n)])
                return false;
            const Surface& sm = surfaces[std::size_t(m)];
            const Surface& sn = surfaces[std::size_t(n)];
            const Point3 nm = normal(sm);
            return dot(nm, normal(sn)) >= 0.999999999 &&
                   std::abs(dot(nm, subtract(sn.origin, sm.origin))) <= tolerance;
        };

        FaceGroups groups(count);
        bool joined = false;
        // Keyed by the sorted vertex pair, so two triangles that run along their common edge in
        // opposite directions meet in one entry. It holds the region of the first triangle to use
        // the edge, against which later uses are tested.
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> firstUse;
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            const std::int32_t region = mesh.face_index[t];
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t a = mesh.triangles[t][std::size_t(k)];
                const std::uint64_t b = mesh.triangles[t][std::size_t((k + 1) % 3)];
                const auto [it, inserted] = firstUse.emplace(sortedPair(a, b), region);
                if (inserted || !joinable(it->second, region) ||
                    !alongDivider(mesh.vertices[a], mesh.vertices[b]))
                    continue;
                groups.join(region, it->second);
                joined = true;
            }
        }
        if (!joined)
            return failedResult(kNoPartition);

        // Groups get consecutive numbers in order of their lowest face. With four faces and 1 and
        // 3 joined, the numbers are 0, 1, 2, 1. The root's slot is filled as soon as any member is
        // met, which also works when the root has the higher index.
        std::vector<int> renumbered(std::size_t(count), -1);
        std::vector<std::vector<FaceSource>> regionSources;
        for (int i = 0; i < count; ++i) {
            const int root = groups.find(i);
            if (renumbered[std::size_t(root)] < 0) {
                renumbered[std::size_t(root)] = int(regionSources.size());
                regionSources.emplace_back();
            }
            renumbered[std::size_t(i)] = renumbered[std::size_t(root)];
            regionSources[std::size_t(renumbered[std::size_t(i)])].push_back({0, i});
        }
        // A region number outside the range makes at() throw, which ends in a failed result
        // instead of a stray read.
        for (std::int32_t& r : mesh.face_index)
            r = renumbered.at(std::size_t(r));
        BooleanResult result =
            rebuildEditedMesh(std::move(mesh), solid.mesh_body ? solid.mesh_body->deflection : 0.0);
        if (result.status != 0 || result.solids.size() != 1)
            return result;
        // The rebuilt faces name merged regions as their sources, so each is expanded back to
        // input faces: in the example above, region 1 becomes faces 1 and 3.
        for (std::vector<FaceSource>& face : result.faceSources.front()) {
            std::vector<FaceSource> inputs;
            for (const FaceSource& s : face)
                if (s.face >= 0 && std::size_t(s.face) < regionSources.size())
                    inputs.insert(inputs.end(), regionSources[std::size_t(s.face)].begin(),
                                  regionSources[std::size_t(s.face)].end());
            // Sorting brings duplicates together, which unique needs in order to remove them.
            std::sort(inputs.begin(), inputs.end());
            inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
            face = std::move(inputs);
        }
        return result;
    } catch (...) {
        return failedResult(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
