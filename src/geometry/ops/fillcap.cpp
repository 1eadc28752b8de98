/*
 * Builds the closed fluid bodies that walls and picked openings bound. Walls and caps are welded
 * into one set of oriented triangles in coordinates scaled to the walls' box, with triangles
 * doubled where both sides can touch fluid. Across each edge a triangle is linked to the nearest
 * sheet on its inner side, and following these links gathers the triangles into shells. Capped
 * shells of positive volume become bodies, uncapped negative ones become cavities inside them, and
 * the result is scaled back to model coordinates. Any refusal throws and ends in the single
 * handler of capFluidVolume.
 */
#include "geometry/ops/fill.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/ops/classify.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/triangleset.h"
#include "geometry/ops/weldgrid.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// The exception ends in capFluidVolume's handler, which makes this text the message of the failed
// result.
[[noreturn]] void refuse(const char* message)
{
    throw std::runtime_error(message);
}

constexpr double kTwoPi = 6.283185307179586;

// Orders the items stably by key(item) in [0, keys).
template <class Key>
void countingSort(std::vector<std::uint32_t>& items, std::size_t keys, const Key& key)
{
    // Counts are stored one place up, so the running sum turns them into each key's first
    // position. Keys 1, 0, 1 give starts 0, 1, 3: the item with key 0 goes to place 0 and the
    // other two to places 1 and 2 in their old order.
    std::vector<std::uint32_t> start(keys + 1, 0);
    for (const std::uint32_t item : items)
        ++start[key(item) + 1];
    for (std::size_t k = 1; k <= keys; ++k)
        start[k] += start[k - 1];
    std::vector<std::uint32_t> sorted(items.size());
    for (const std::uint32_t item : items)
        sorted[start[key(item)]++] = item;
    items.swap(sorted);
}

// A set of triangles connected through the neighbour links. The volume is signed and in scaled
// units, the classifier is built only for fluid shells, and the cavities are indices into the list
// of shells.
struct Shell {
    std::vector<std::uint64_t> triangles;
    double volume = 0.0;
    bool capped = false;
    std::unique_ptr<TriangleSet> classifier;
    std::vector<std::size_t> cavities;
};

// Splits the cap triangles at opening vertices that lie inside one of their edges, so that the
// cap meets the walls edge to edge, and appends each piece on both sides.
void appendCap(std::vector<Triangle> pending, const std::vector<Point3>& P,
               const std::vector<std::uint64_t>& openingVertices, std::int32_t region,
               std::vector<Triangle>& triangles, std::vector<std::int32_t>& regions)
{
    // The list is worked as a stack, and pieces of a split go back onto it, since another opening
    // vertex may lie on one of their edges.
    std::reverse(pending.begin(), pending.end());  // the first triangle on top
    while (!pending.empty()) {
        const Triangle t = pending.back();
        pending.pop_back();
        bool split = false;
        for (int j = 0; j < 3 && !split; ++j) {
            const std::uint64_t s0 = t[j], s1 = t[(j + 1) % 3], s2 = t[(j + 2) % 3];
            const Point3 e = subtract(P[s1], P[s0]);
            const double ee = dot(e, e);
            for (const std::uint64_t v : openingVertices) {
                if (v == t[0] || v == t[1] || v == t[2])
                    continue;
                const Point3 d = subtract(P[v], P[s0]);
                // The fraction of the way along the edge at which the vertex projects. On an edge
                // from 0 to 0.5 a vertex at 0.2 gives 0.1 / 0.25 = 0.4. The bounds keep out
                // vertices at the ends, and the distance limit of 1e-9 is in scaled coordinates.
                const double s = dot(d, e) / ee;
                if (s > 1e-8 && s < 0.99999999 && magnitude(subtract(d, scale(e, s))) < 1e-9) {
                    // Both pieces keep the winding of the triangle they replace. Without the split
                    // the cap's long edge would not pair with the shorter wall edges, and the edge
                    // grouping would find an open boundary.
                    pending.push_back({s0, v, s2});
                    pending.push_back({v, s1, s2});
                    split = true;
                    break;
                }
            }
        }
        if (!split) {
            // Either side of a cap can be the one that closes the fluid, so it is added in both
            // windings, with one region entry for each.
            triangles.push_back(t);
            triangles.push_back({t[0], t[2], t[1]});
            regions.push_back(region);
            regions.push_back(region);
        }
        if (pending.size() + triangles.size() > 2000000)
            refuse("The Fill triangulation limit was exceeded.");
    }
}

// The cap triangles of a body mesh (faces whose source is a cap) and every other triangle
// whose box comes near the box of one of the caps.
std::vector<Triangle> capNeighbourhood(const SolidMesh& mesh,
                                       const std::vector<std::vector<FaceSource>>& sources)
{
    // A cap's source carries operand -1, while walls count from 0.
    const auto isCap = [&](std::size_t t) {
        return sources[std::size_t(mesh.face_index[t])].front().operand < 0;
    };
    const auto boxOf = [&](std::size_t t) {
        Bounds box;
        for (const std::uint64_t c : mesh.triangles[t])
            expandBounds(box, mesh.vertices[c]);
        return box;
    };
    std::vector<Bounds> capBoxes(sources.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        if (isCap(t)) {
            const Bounds box = boxOf(t);
            Bounds& cap = capBoxes[std::size_t(mesh.face_index[t])];
            expandBounds(cap, box.min);
            expandBounds(cap, box.max);
        }
    constexpr double margin = 1e-6;  // far beyond the contact tolerances of the test
    std::vector<Triangle> near;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        // Cap triangles are kept outright. Any other triangle needs a box that overlaps some cap's
        // box on all three axes. The margin is meant for scaled coordinates, so the mesh must not
        // have been scaled back yet.
        bool keep = isCap(t);
        if (!keep) {
            const Bounds box = boxOf(t);
            for (const Bounds& cap : capBoxes)
                keep = keep || (box.min.x <= cap.max.x + margin && box.max.x >= cap.min.x - margin &&
                                box.min.y <= cap.max.y + margin && box.max.y >= cap.min.y - margin &&
                                box.min.z <= cap.max.z + margin && box.max.z >= cap.min.z - margin);
        }
        if (keep)
            near.push_back(mesh.triangles[t]);
    }
    return near;
}

}  // namespace

BooleanResult capFluidVolume(const FillWalls& walls, const std::vector<std::int32_t>& picked)
{
    BooleanResult result;
    try {
        std::vector<Surface> caps;
        std::string message;
        if (!fillOpeningLoops(walls, picked, caps, message)) {
            result.message = message;
            return result;
        }
        const SolidMesh& wall = walls.mesh;
        const std::size_t R = walls.regionSources.size();
        // Later code indexes these lists without checks, so their lengths must agree here.
        if (walls.regionFromBody.size() != R || wall.face_index.size() != wall.triangles.size())
            refuse("The wall face assignments are invalid.");
        // The box starts inside out, so the first vertex sets both of its corners.
        Bounds box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
        for (const Point3& v : wall.vertices)
            expandBounds(box, v);
        const double D = magnitude(subtract(box.max, box.min));
        if (!(D > 0) || !std::isfinite(D))
            refuse("Invalid wall bounds.");
        const Point3 C = scale(add(box.min, box.max), 0.5);
        const double inverse = 1.0 / D;
        // Moves the box centre to the origin and makes its diagonal 1, so the fixed tolerances
        // below are relative to the size of the walls. With a diagonal of 200, the weld distance
        // of 1e-9 stands for 2e-7 in model units.
        const auto normalised = [&](Point3 p) { return scale(subtract(p, C), inverse); };

        // The wall vertices were welded at this distance already, so each stays itself; the map
        // only guards against rounding that could join two of them now.
        std::vector<Point3> P;
        // The grid fills P. The walls go in first, so a cap vertex that meets a wall vertex takes
        // the wall's number and shares its edges.
        WeldGrid grid(P, 1e-9, wall.vertices.size() + 64);
        std::vector<std::uint64_t> wallVertex(wall.vertices.size());
        for (std::size_t i = 0; i < wall.vertices.size(); ++i)
            wallVertex[i] = grid.weld(normalised(wall.vertices[i]));

        // Every wall body face with its outside towards the fluid; wall surfaces on both sides.
        std::vector<Triangle> triangles;
        std::vector<std::int32_t> regions;
        triangles.reserve(2 * wall.triangles.size());
        regions.reserve(2 * wall.triangles.size());
        for (std::size_t i = 0; i < wall.triangles.size(); ++i) {
            const Triangle t{wallVertex.at(wall.triangles[i][0]), wallVertex.at(wall.triangles[i][1]),
                             wallVertex.at(wall.triangles[i][2])};
            const std::int32_t r = wall.face_index[i];
            if (r < 0 || std::size_t(r) >= R)
                refuse("A wall face index is invalid.");
            // A body's triangles face out of the wall, into the fluid. Reversed, they face out of
            // the fluid, which makes the volume of a fluid shell positive.
            triangles.push_back({t[0], t[2], t[1]});
            regions.push_back(r);
            // A wall surface has no inside and may have fluid on either side, so its unreversed
            // triangle is added as well.
            if (!walls.regionFromBody[std::size_t(r)]) {
                triangles.push_back(t);
                regions.push_back(r);
            }
        }
        // The set removes repeats: a closed chain names its start twice, and picked chains can
        // share end vertices.
        std::set<std::uint64_t> openingSet;
        for (const std::int32_t index : picked)
            for (const std::uint64_t v : walls.openings.at(std::size_t(index)))
                openingSet.insert(wallVertex.at(v));
        const std::vector<std::uint64_t> openingVertices(openingSet.begin(), openingSet.end());

        for (std::size_t k = 0; k < caps.size(); ++k) {
            const SurfaceMesh tessellation = tessellateSurface(caps[k], 2e-4);
            std::vector<std::uint64_t> welded(tessellation.vertices.size());
            for (std::size_t i = 0; i < welded.size(); ++i)
                welded[i] = grid.weld(normalised(tessellation.vertices[i]));
            std::vector<Triangle> pending;
            for (const Triangle& t : tessellation.triangles)
                pending.push_back({welded.at(t[0]), welded.at(t[1]), welded.at(t[2])});
            // Cap regions are numbered after the wall regions, so a region of R or more is a cap
            // and region - R is its number in the list of caps.
            appendCap(std::move(pending), P, openingVertices, std::int32_t(R + k), triangles,
                      regions);
        }

        // The uses of every undirected edge (use 3t + j runs from corner j of triangle t to the
        // next), ordered by the edge and, within an edge, by triangle.
        const std::size_t T = triangles.size();
        // Use 7, for example, is triangle 2, running from its corner 1 to its corner 2.
        const auto from = [&](std::uint32_t use) { return triangles[use / 3][use % 3]; };
        // Each use's edge ends, smaller first, worked out once for the sorting and grouping.
        std::vector<std::array<std::uint32_t, 2>> ends(3 * T);
        for (std::size_t t = 0; t < T; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint64_t a = triangles[t][k];
                const std::uint64_t b = triangles[t][(k + 1) % 3];
                ends[3 * t + k] = {std::uint32_t(std::min(a, b)), std::uint32_t(std::max(a, b))};
            }
        }
        const auto low = [&](std::uint32_t use) { return ends[use][0]; };
        const auto high = [&](std::uint32_t use) { return ends[use][1]; };
        std::vector<std::uint32_t> uses(3 * T);
        for (std::size_t u = 0; u < uses.size(); ++u)
            uses[u] = std::uint32_t(u);
        // Sorting by the larger end first and the smaller end second works because the sort is
        // stable. Edges (1,5), (0,7), (0,3) become (0,3), (1,5), (0,7) and then (0,3), (0,7),
        // (1,5). Equal edges stay in triangle order.
        countingSort(uses, P.size(), high);
        countingSort(uses, P.size(), low);

        // Across every edge, the sheet reached by turning the least about it.
        std::vector<std::array<std::uint64_t, 3>> neighbours(T);
        std::vector<std::uint8_t> neighbourCount(T, 0);
        for (std::size_t first = 0; first < uses.size();) {
            const std::uint64_t key0 = low(uses[first]);
            const std::uint64_t key1 = high(uses[first]);
            std::size_t last = first + 1;
            while (last < uses.size() && low(uses[last]) == key0 && high(uses[last]) == key1)
                ++last;
            // The edge's direction from its smaller vertex; a use the other way turns the
            // other way about it.
            const Point3 origin = P[key0];
            const Point3 axis = subtract(P[key1], origin);
            const Point3 d = scale(axis, 1.0 / std::sqrt(dot(axis, axis)));
            // The part of a corner's offset at right angles to the edge: the sheet's direction.
            // Its length does not change the angle between two of them.
            const auto wing = [&](std::uint32_t use) {
                const Point3 v = subtract(P[triangles[use / 3][(use % 3 + 2) % 3]], origin);
                return subtract(v, scale(d, dot(v, d)));
            };
            // With two uses there is at most one sheet to turn to: it only has to make an angle
            // with this one, and an angle clearly away from zero needs no arc tangent.
            const bool pair = last - first == 2;
            for (std::size_t u = first; u < last; ++u) {
                const std::uint32_t use = uses[u];
                const std::uint64_t a = from(use);
                // The edge direction as this triangle runs along it; the sense of turning below
                // depends on it.
                const Point3 du = a == key0 ? d : scale(d, -1.0);
                const Point3 wu = wing(use);
                double best = 1e100;
                std::uint64_t chosen = T;
                for (std::size_t s = first; s < last; ++s) {
                    // Two neighbouring triangles of a consistently oriented shell run along their
                    // common edge in opposite directions, so only opposite uses can be partners.
                    // This also skips the use itself.
                    if (from(uses[s]) == a)
                        continue;  // runs the same way
                    const Point3 ws = wing(uses[s]);
                    // The angle turns from this sheet towards the side behind its normal, which is
                    // the inside of the shell. With the edge along z and this sheet along x the
                    // normal is y: a sheet along -y gives sine 1 and a quarter turn, one along +y
                    // gives sine -1 and three quarters.
                    const double sine = -dot(du, cross(wu, ws));
                    const double cosine = dot(wu, ws);
                    // When this test fails, the pair falls through to the full angle, which
                    // settles whether the two sheets coincide.
                    if (pair && (cosine < 0 ? !std::isnan(sine) : std::abs(sine) > 1e-9 * cosine)) {
                        chosen = uses[s] / 3;
                        continue;
                    }
                    double theta = std::atan2(sine, cosine);
                    // Angles are brought into one full turn. A sheet in the same direction, such
                    // as the reverse side of the same triangle, has an angle near 0, becomes a
                    // full turn and is rejected below. Otherwise a two-sided wall would link to
                    // its own back.
                    if (theta <= 1e-10)
                        theta += kTwoPi;
                    if (theta < kTwoPi - 1e-10 && theta < best) {
                        best = theta;
                        chosen = uses[s] / 3;
                    }
                }
                // No partner is left when the edge has a single use, when its uses all run the
                // same way, or when the only opposite sheet lies on this one, as at the free rim
                // of a wall surface.
                if (chosen == T)
                    refuse("The capped walls still have an open or ambiguous boundary.");
                const std::size_t t = use / 3;
                neighbours[t][neighbourCount[t]++] = chosen;
            }
            first = last;
        }
        // Swapping with an empty vector gives the memory back before the shells are built.
        std::vector<std::uint32_t>().swap(uses);

        std::vector<Shell> shells;
        std::vector<bool> held(T, false);
        for (std::size_t start = 0; start < T; ++start) {
            if (held[start])
                continue;
            Shell shell;
            shell.triangles.push_back(start);
            held[start] = true;
            // The shell's own list is the queue of the search. It grows while it is read, so the
            // loop goes by index and copies the triangle number out first.
            for (std::size_t i = 0; i < shell.triangles.size(); ++i) {
                const std::uint64_t t = shell.triangles[i];
                const Triangle& c = triangles[t];
                // Adds the signed volume of the tetrahedron from the origin to this triangle; over
                // a closed shell the sum is the enclosed volume, positive when the triangles face
                // outward. Corners (1,0,0), (0,1,0), (0,0,1) add 1/6.
                shell.volume += dot(P[c[0]], cross(P[c[1]], P[c[2]])) / 6.0;
                if (std::size_t(regions[t]) >= R)
                    shell.capped = true;
                for (std::uint8_t k = 0; k < neighbourCount[t]; ++k) {
                    const std::uint64_t n = neighbours[t][k];
                    if (!held[n]) {
                        held[n] = true;
                        shell.triangles.push_back(n);
                    }
                }
            }
            shells.push_back(std::move(shell));
        }

        std::vector<std::size_t> fluid;
        for (std::size_t s = 0; s < shells.size(); ++s) {
            Shell& shell = shells[s];
            // The far side of a cap also belongs to a shell, for instance the one that wraps the
            // walls from outside. That one has negative volume and is no fluid.
            if (!shell.capped || !(shell.volume > 1e-15))
                continue;
            SolidMesh mesh;
            mesh.vertices = P;
            mesh.triangles.reserve(shell.triangles.size());
            for (const std::uint64_t t : shell.triangles)
                mesh.triangles.push_back(triangles[t]);
            mesh.face_index.assign(shell.triangles.size(), 0);
            // The triangle set serves only the cavity test below, so the whole shell counts as one
            // face. It is built in scaled coordinates, and the points classified against it must
            // be scaled too.
            shell.classifier = buildTriangleSet(mesh, 1, {}, false, 2e-11);
            fluid.push_back(s);
        }
        for (std::size_t s = 0; s < shells.size(); ++s) {
            const Shell& cavity = shells[s];
            // An uncapped shell of negative volume is the outer skin of something closed, such as
            // a solid standing free in the fluid. Its triangles already face out of the fluid, so
            // they can join a fluid body unchanged.
            if (cavity.capped || !(cavity.volume < -1e-15))
                continue;
            // One point stands for the whole cavity, which is enough for shells that do not cross
            // each other.
            const Triangle& c = triangles[cavity.triangles.front()];
            const Point3 centroid = scale(add(add(P[c[0]], P[c[1]]), P[c[2]]), 1.0 / 3.0);
            std::int64_t chosen = -1;
            for (const std::size_t f : fluid) {
                // When fluid shells are nested, the cavity goes to the smallest one around it.
                // Shells that are no smaller than the present choice are passed over without the
                // point test.
                if (chosen >= 0 && !(shells[f].volume < shells[std::size_t(chosen)].volume))
                    continue;
                Point3 normal;
                if (classifyPoint(*shells[f].classifier, centroid, normal) == 1)
                    chosen = std::int64_t(f);
            }
            if (chosen >= 0)
                shells[std::size_t(chosen)].cavities.push_back(s);
        }

        std::vector<bool> capUsed(caps.size(), false);
        for (const std::size_t f : fluid) {
            std::vector<std::uint64_t> body = shells[f].triangles;
            for (const std::size_t c : shells[f].cavities)
                body.insert(body.end(), shells[c].triangles.begin(), shells[c].triangles.end());
            // Regions get new face numbers in the order in which the body first meets them, so the
            // sources stay in step with the faces. With 10 wall regions, region 11 gets the source
            // (-1, 1).
            std::vector<std::int32_t> regionNumber(R + caps.size(), -1);
            std::vector<std::vector<FaceSource>> sources;
            // Vertices are renumbered in the same way, which leaves out those the body does not
            // use.
            std::vector<std::int64_t> vertexNumber(P.size(), -1);
            SolidMesh mesh;
            mesh.triangles.reserve(body.size());
            mesh.face_index.reserve(body.size());
            for (const std::uint64_t t : body) {
                const auto r = std::size_t(regions[t]);
                if (regionNumber[r] < 0) {
                    regionNumber[r] = std::int32_t(sources.size());
                    if (r < R) {
                        sources.push_back({walls.regionSources[r]});
                    } else {
                        sources.push_back({{-1, std::int32_t(r - R)}});
                        capUsed[r - R] = true;
                    }
                }
                Triangle out;
                for (int k = 0; k < 3; ++k) {
                    const std::uint64_t v = triangles[t][k];
                    if (vertexNumber[v] < 0) {
                        vertexNumber[v] = std::int64_t(mesh.vertices.size());
                        mesh.vertices.push_back(P[v]);
                    }
                    out[k] = std::uint64_t(vertexNumber[v]);
                }
                mesh.triangles.push_back(out);
                mesh.face_index.push_back(regionNumber[r]);
            }
            // The walls were tested against each other when they were prepared: what is new
            // here are the caps, so the test takes the caps and every triangle near one, over
            // all the body's vertices (which set the test's scale).
            SolidMesh nearCaps{mesh.vertices, capNeighbourhood(mesh, sources), {}};
            // Undoes the scaling for the finished body. The copy for the intersection test was
            // taken above and stays scaled.
            for (Point3& v : mesh.vertices)
                v = add(scale(v, D), C);
            std::string error;
            auto meshBody = createMeshBody(std::move(mesh), walls.tolerance, error);
            if (!meshBody)
                throw std::runtime_error(error);
            if (selfIntersects(std::move(nearCaps)))
                refuse("The cap intersects a wall or another opening; select the inner opening "
                       "edges.");
            Solid solid;
            solid.kind = SolidKind::Mesh;
            solid.mesh_body = std::move(meshBody);
            result.solids.push_back(std::move(solid));
            result.faceSources.push_back(std::move(sources));
        }
        if (result.solids.empty())
            refuse("No enclosed fluid volume was found; select every opening's inner edge loop.");
        // A cap that no fluid body uses means that one picked opening closed nothing, and the
        // whole fill is refused rather than returned in part.
        if (std::find(capUsed.begin(), capUsed.end(), false) != capUsed.end())
            refuse("A selected opening does not bound the filled volume; check its edge loop.");
        result.status = 0;
        result.message = "Capped fluid volume created.";
    } catch (...) {
        // Bodies already added to the result are dropped here, so a late refusal leaves none
        // behind.
        setFailed(result, std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
