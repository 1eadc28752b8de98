/*
 * Prepares walls for filling and turns picked opening edges into planar caps. The first step
 * tessellates bodies and surfaces, numbers their faces as regions in one common sequence, welds
 * the triangles in scaled coordinates, and collects the feature edge chains of the welded mesh.
 * The second step works on that record: it joins picked chains into closed loops and nests the
 * loops into caps with holes. Chains refer to mesh vertices by number, so the record must stay as
 * prepared between the two steps.
 */
#include "geometry/ops/fill.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/sketchmatchers.h"
#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace vrix::geometry {

namespace {

[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

// One wall tessellation with the face region of every triangle.
struct WallPart {
    std::vector<Point3> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> regions;
};

}  // namespace

bool prepareFillWalls(const std::vector<Solid>& bodies, const std::vector<Surface>& surfaces,
                      FillWalls& walls, std::string& message)
{
    // The caller's record is emptied at once and filled only at the very end from a local one, so
    // a refusal on the way leaves nothing half built.
    walls = FillWalls{};
    message.clear();
    try {
        if (bodies.empty() && surfaces.empty())
            refuse("Select wall bodies or surfaces before using Fill.");
        FillWalls out;
        std::vector<WallPart> parts;
        std::vector<Surface> bodyFaces;
        for (std::size_t j = 0; j < bodies.size(); ++j) {
            const Solid& body = bodies[j];
            if (!isValidSolid(body))
                refuse("A wall body is invalid.");
            SolidMesh tessellation = tessellateSolid(body, 128);
            if (tessellation.face_index.size() != tessellation.triangles.size())
                refuse("A wall tessellation has no face indices.");
            // Shifts the body's own face numbers past the regions already given out. After a body
            // with six faces, face 2 of the next body is region 8.
            const auto first = std::int32_t(out.regionSources.size());
            for (std::int32_t& f : tessellation.face_index)
                f += first;
            const int faces = faceCount(body);
            for (int i = 0; i < faces; ++i) {
                out.regionSources.push_back({std::int32_t(j), i});
                out.regionFromBody.push_back(true);
                Surface face;
                // The planar faces are needed only for comparison with wall surfaces, so they are
                // not collected when there are none.
                if (!surfaces.empty() && faceSurface(body, i, face))
                    bodyFaces.push_back(std::move(face));
            }
            double deflection = 0.0;
            if (body.kind == SolidKind::Mesh && body.mesh_body) {
                deflection = body.mesh_body->deflection;
            } else {
                // A body without a stored deflection gets one from its size: a box diagonal of 100
                // gives 0.05.
                const SolidBounds box = boundingBox(body);
                deflection = 5e-4 * magnitude(subtract(box.second, box.first));
            }
            out.tolerance = std::max(out.tolerance, deflection);
            parts.push_back({std::move(tessellation.vertices), std::move(tessellation.triangles),
                             std::move(tessellation.face_index)});
        }
        for (std::size_t d = 0; d < surfaces.size(); ++d) {
            const Surface& surface = surfaces[d];
            if (surface.construction)
                refuse("Construction planes cannot be used as walls for Fill.");
            if (!isValidSurface(surface))
                refuse("A wall surface is invalid.");
            // A surface with the same loops as a body face would lie on that face, and the
            // intersection test below would refuse the overlap. The body face already serves as
            // the wall, so the surface is left out.
            if (std::any_of(bodyFaces.begin(), bodyFaces.end(),
                            [&](const Surface& f) { return sameLoops(f, surface); }))
                continue;
            SurfaceMesh tessellation = tessellateSurface(surface, 2e-4);
            const auto region = std::int32_t(out.regionSources.size());
            // The wall number comes from the surface's place in the input, so surfaces left out do
            // not shift the later ones. With two bodies, the surface at index 1 is wall 3.
            out.regionSources.push_back({std::int32_t(bodies.size() + d), 0});
            out.regionFromBody.push_back(false);
            out.tolerance = std::max(out.tolerance, surface.deflection);
            std::vector<std::int32_t> regions(tessellation.triangles.size(), region);
            parts.push_back({std::move(tessellation.vertices), std::move(tessellation.triangles),
                             std::move(regions)});
        }

        Bounds box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
        std::size_t triangleCount = 0;
        for (const WallPart& part : parts) {
            for (const Point3& v : part.vertices) {
                if (!isFinite(v))
                    refuse("A wall contains an invalid coordinate.");
                expandBounds(box, v);
            }
            triangleCount += part.triangles.size();
        }
        const double D = magnitude(subtract(box.max, box.min));
        const Point3 C = scale(add(box.min, box.max), 0.5);
        // The count is tested first for emptiness, since the box is still inside out when there
        // are no vertices. The negated comparison also refuses a diagonal that is not a number.
        if (triangleCount == 0 || triangleCount > 1000000 || !std::isfinite(D) || !(D > 0))
            refuse("The wall geometry is empty or exceeds the Fill size limit.");

        SolidMesh& mesh = out.mesh;
        mesh.triangles.reserve(triangleCount);
        mesh.face_index.reserve(triangleCount);
        {
            // The grid fills the mesh's vertex list, with a diagonal scaled to 1 so that the weld
            // distance is relative to the walls' size. A closed triangle mesh has about half as
            // many vertices as triangles, hence the expected count.
            WeldGrid grid(mesh.vertices, 1e-9, triangleCount / 2 + 8);
            const double inverse = 1.0 / D;
            // A corner met again welds to what it welded to before; each is looked up once.
            constexpr std::uint64_t kNotYet = ~std::uint64_t(0);
            std::vector<std::uint64_t> weldedVertex;
            for (const WallPart& part : parts) {
                // Corner numbers are local to a part, so the table starts afresh for each one,
                // while the grid carries on and joins equal corners of different parts.
                weldedVertex.assign(part.vertices.size(), kNotYet);
                for (std::size_t t = 0; t < part.triangles.size(); ++t) {
                    Triangle welded;
                    for (int k = 0; k < 3; ++k) {
                        std::uint64_t& w = weldedVertex.at(part.triangles[t][k]);
                        if (w == kNotYet)
                            w = grid.weld(scale(subtract(part.vertices[part.triangles[t][k]], C),
                                                inverse));
                        welded[k] = w;
                    }
                    // Two corners closer than the weld distance have become one vertex. Such a
                    // triangle has an edge without direction, which the later turning about edges
                    // cannot use.
                    if (welded[0] == welded[1] || welded[1] == welded[2] ||
                        welded[2] == welded[0])
                        refuse("A wall contains a collapsed triangle.");
                    mesh.triangles.push_back(welded);
                    mesh.face_index.push_back(part.regions[t]);
                }
            }
        }
        parts.clear();
        // The test and the search for chains both run on the scaled mesh. The chains hold vertex
        // numbers, so scaling the coordinates back afterwards does not disturb them.
        if (selfIntersects(mesh))
            refuse("Wall boundaries intersect or overlap; unite overlapping wall bodies before "
                   "using Fill.");
        out.openings = featureEdgeChains(mesh, true);
        for (Point3& v : mesh.vertices)
            v = add(scale(v, D), C);
        if (out.openings.empty())
            refuse("No opening edges were found on the selected walls.");
        walls = std::move(out);
        return true;
    } catch (...) {
        walls = FillWalls{};
        message = failureMessage(std::current_exception());
        return false;
    }
}

bool fillOpeningLoops(const FillWalls& walls, const std::vector<std::int32_t>& picked,
                      std::vector<Surface>& caps, std::string& message)
{
    caps.clear();
    message.clear();
    try {
        if (picked.empty())
            refuse("Select the edges around every opening.");
        const std::size_t vertexCount = walls.mesh.vertices.size();
        std::set<std::pair<std::uint64_t, std::uint64_t>> segments;
        std::map<std::uint64_t, std::vector<std::uint64_t>> neighbours;
        for (const std::int32_t index : picked) {
            if (index < 0 || std::size_t(index) >= walls.openings.size())
                refuse("An opening edge no longer exists.");
            const VertexChain& chain = walls.openings[std::size_t(index)];
            for (std::size_t i = 1; i < chain.size(); ++i) {
                const std::uint64_t a = chain[i - 1];
                const std::uint64_t b = chain[i];
                // Stored with the smaller vertex first, a segment is the same from either
                // direction, so a failed insertion means that it was picked twice. The range check
                // comes first because these numbers later index the points.
                if (a >= vertexCount || b >= vertexCount ||
                    !segments.insert({std::min(a, b), std::max(a, b)}).second)
                    refuse("Opening edges are duplicated or invalid.");
                neighbours[a].push_back(b);
                neighbours[b].push_back(a);
            }
        }
        // With exactly two neighbours at each vertex the segments can only form separate closed
        // loops. One neighbour marks a loose end, and more than two mark a branch.
        for (const auto& [vertex, around] : neighbours)
            if (around.size() != 2)
                refuse("The selected edges do not form closed loops; select the remaining "
                       "opening edges.");

        std::vector<Surface> loops;
        const std::vector<Point3>& points = walls.mesh.vertices;
        while (!segments.empty()) {
            // Each round starts at the smallest vertex left and walks one loop, erasing its
            // segments on the way, so the outer loop ends when all of them are used.
            const std::uint64_t c = segments.begin()->first;
            // This number is one past the last vertex and matches no neighbour, so the first step
            // goes to the first neighbour listed.
            std::uint64_t previous = vertexCount;  // none
            std::uint64_t f = c;
            std::vector<Edge> edges;
            while (true) {
                const std::vector<std::uint64_t>& around = neighbours.at(f);
                // Takes the neighbour that the walk did not just come from, which keeps it moving
                // forward until it is back at the start.
                const std::uint64_t h = around[0] != previous ? around[0] : around[1];
                if (segments.erase({std::min(f, h), std::max(f, h)}) == 0)
                    refuse("An opening loop is ambiguous.");
                Edge edge;
                if (!lineEdge(points[f], points[h], edge))
                    refuse("An opening edge is too small.");
                edges.push_back(std::move(edge));
                if (h == c)
                    break;
                previous = f;
                f = h;
            }
            Surface loop;
            if (!planarSurfaceFromEdges(edges, loop))
                refuse("Each opening must be a simple planar closed loop.");
            loops.push_back(std::move(loop));
        }

        const std::size_t n = loops.size();
        std::vector<double> areas(n);
        for (std::size_t i = 0; i < n; ++i)
            areas[i] = area(loops[i]);
        // The parent of a loop is the smallest of the larger loops that it lies on, or -1 for
        // none. Nested loops of areas 9, 4 and 1 get the parents -1, 0 and 1.
        std::vector<std::int64_t> parent(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i || !(areas[j] > areas[i]))
                    continue;
                // A candidate no smaller than the present parent cannot be a closer one, so the
                // geometric test is skipped.
                if (parent[i] >= 0 && !(areas[j] < areas[std::size_t(parent[i])]))
                    continue;
                if (edgesLieOn(loops[j], loops[i]))
                    parent[i] = std::int64_t(j);
            }
        std::vector<bool> evenDepth(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t depth = 0;
            // Following the parents outward counts the loops around this one. A parent is strictly
            // larger than its child, so the chain ends; the bound on the depth is a second stop.
            for (std::int64_t p = parent[i]; p >= 0 && depth <= n; p = parent[std::size_t(p)])
                ++depth;
            evenDepth[i] = depth % 2 == 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Even depths are openings and odd depths are the islands in them. In the example
            // above the outermost loop becomes a cap with the middle one as its hole, and the
            // innermost becomes a cap of its own.
            if (!evenDepth[i])
                continue;
            Surface cap = loops[i];
            // Only direct children become holes; loops deeper inside belong to an island and are
            // handled on their own.
            for (std::size_t k = 0; k < n; ++k)
                if (parent[k] == std::int64_t(i))
                    cap.loops.push_back(loops[k].loops.at(0));
            if (!normalizeLoops(cap))
                refuse("The opening loops overlap or cannot form a cap.");
            caps.push_back(std::move(cap));
        }
        return true;
    } catch (...) {
        // Caps finished before the failure are removed too, so the caller gets either the full set
        // or none.
        caps.clear();
        message = failureMessage(std::current_exception());
        return false;
    }
}

}  // namespace vrix::geometry
