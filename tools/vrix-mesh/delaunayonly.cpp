/*
 * Builds a tetrahedral mesh straight from the surface's points, without forcing the surface
 * triangles into it. Points are welded, normalized and inserted into a Delaunay mesh, whose cells
 * are then kept or dropped by where their centroid lies. The assembly step takes pointers to the
 * kept cells, their boundary faces and the surface geometry, and reaches the result through the
 * attempt context.
 */
#include "delaunayonly.h"

#include "meshing/native/assembly.h"
#include "meshing/native/attempt.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/insertionorder.h"
#include "meshing/native/matching.h"
#include "meshing/native/normalization.h"
#include "meshing/native/quality.h"
#include "meshing/native/surfaceindex.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace vrix::tools {

using namespace vrix::meshing;

namespace {

// Compares coordinates bit for bit, with no tolerance: points differing only in the last digit
// stay separate.
struct PointKey {
    std::uint64_t bits[3];
    bool operator==(const PointKey& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};

struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (std::uint64_t b : k.bits)
            h = (h ^ b) * 0xBF58476D1CE4E5B9ULL;
        // Folds the high bits, where the multiplications mix best, into the low ones.
        return std::size_t(h ^ (h >> 31));
    }
};

PointKey keyOf(const Point& p)
{
    // + 0.0 makes -0 and 0 one key: identical means equal coordinates.
    const double c[3] = {p.x + 0.0, p.y + 0.0, p.z + 0.0};
    PointKey k;
    std::memcpy(k.bits, c, sizeof c);
    return k;
}

}  // namespace

Result meshDelaunayOnly(const Surface& input, const std::function<void(const std::string&)>& log)
{
    Result result;
    Options options;
    options.log = log;
    const CancelFunction cancel;
    const ProgressFunction progress;
    AttemptContext attempt(options, cancel, progress, result);

    // Weld identical vertices.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    triangles.reserve(input.triangles.size());
    std::unordered_map<PointKey, std::int32_t, PointKeyHash> welded;
    welded.reserve(input.points.size());
    // Maps input indices to welded ones: points A, B, A give 0, 1, 0, and `points` holds A, B in
    // order of first appearance.
    std::vector<std::int32_t> map(input.points.size(), -1);
    for (std::size_t i = 0; i < input.points.size(); ++i) {
        const auto [it, added] =
            welded.try_emplace(keyOf(input.points[i]), std::int32_t(points.size()));
        if (added)
            points.push_back(input.points[i]);
        map[i] = it->second;
    }
    for (Triangle t : input.triangles) {
        for (std::int32_t& v : t.v)
            v = map[std::size_t(v)];
        triangles.push_back(t);
    }

    // Computed once from the welded points; the same value later converts the mesh back to world
    // coordinates.
    const Normalization normalization = normalizationOf(points);
    for (Point& p : points)
        p = normalizePoint(p, normalization);

    // Planes and areas run parallel to `triangles`: entry i belongs to triangle i.
    std::vector<Plane> planes;
    std::vector<double> areas;
    planes.reserve(triangles.size());
    areas.reserve(triangles.size());
    // Sums signed tetrahedra from the origin to each triangle, in normalized units. Triangle
    // (1,0,0), (0,1,0), (0,0,1) adds 1/6; seen from the other side it would subtract as much. Over
    // a closed surface the parts outside cancel.
    double volume = 0.0;
    for (const Triangle& t : triangles) {
        const Point& p0 = points[std::size_t(t.v[0])];
        const Point& p1 = points[std::size_t(t.v[1])];
        const Point& p2 = points[std::size_t(t.v[2])];
        const Point n = geometry::cross(geometry::subtract(p1, p0), geometry::subtract(p2, p0));
        // The cross product's length is twice the triangle's area: legs of 3 and 4 at a right
        // angle give 12, so area 6.
        const double length = norm(n);
        planes.push_back({p0, {n.x / length, n.y / length, n.z / length}});
        areas.push_back(length / 2.0);
        const Point c = geometry::cross(p1, p2);
        volume += (p0.x * c.x + p0.y * c.y + p0.z * c.z) / 6.0;
    }
    const SurfaceIndex tree(points, triangles);

    const std::int32_t surfacePoints = std::int32_t(points.size());
    // The Delaunay mesh gets its own copy, so `points` remains the prepared surface that the index
    // was built from and the assembly receives.
    std::vector<Point> working = points;
    DelaunayMesh mesh(working, 2147483647ULL, attempt.cancelPoll());
    const std::vector<std::int32_t> order =
        insertionOrder(working, surfacePoints, attempt.cancelPoll());
    mesh.insertInOrder(order);

    std::vector<Cell> cells;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const DelaunayMesh::Cell& cell = mesh.cells[c];
        // Dead slots and cells touching a bounding vertex are not part of the mesh, so they are
        // dropped before the costlier inside test.
        if (!cell.alive || mesh.touchesBoundingVertex(c))
            continue;
        // Only a strictly positive class keeps the cell; a centroid classified as zero is left
        // out.
        if (tree.classifyPoint(cellCentroidSummed(cell.vertices, working)) > 0)
            cells.push_back(cell.vertices);
    }

    std::vector<Point> world;
    denormalizePoints(working, normalization, world);
    OutputFaceMap faces;
    collectOutputBoundaryFaces(cells, faces);
    // The assembly borrows pointers to locals of this function, so they must all stay alive and
    // unmoved until assembleOutput returns.
    OutputAssembly assembly;
    assembly.cells = &cells;
    assembly.points = &working;
    assembly.worldPoints = &world;
    assembly.faces = &faces;
    assembly.preparedPoints = &points;
    assembly.preparedTriangles = &triangles;
    assembly.preparedPlanes = &planes;
    assembly.preparedAreas = &areas;
    assembly.preparedTree = &tree;
    // No cell size in this mode: the matching tolerance stays at its floor.
    assembly.eps = 3e-10;
    assembly.preparedVolume = volume;
    assembly.normalization = normalization;
    assembly.patches = input.patches;
    assembleOutput(attempt, assembly);
    return result;
}

}  // namespace vrix::tools
