/*
 * Cuts a solid in two by subtracting first a box that covers its part above the plane, then one
 * that covers its part below. cutByPlane wraps cut, which checks the input, measures the body's
 * bounding box in the plane's own axes and sizes both boxes from that. Each solid that comes back
 * has its face origins filtered, its disconnected faces split and, where every face has a surface,
 * its mesh replaced by a face list. The first side that fails or comes out empty ends the call, so
 * a completed result has solids from both sides.
 */
#include "geometry/ops/planecut.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vrix::geometry {

namespace {

using FaceLists = std::vector<std::vector<FaceSource>>;

BooleanResult rejected(std::string message)
{
    BooleanResult result;
    result.status = 2;
    result.message = std::move(message);
    return result;
}

// The standard library has no hash for std::pair, so the edge map needs this one.
struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const
    {
        // The product is formed before the XOR and wraps at 64 bits. With a plain XOR, edges (2,
        // 3) and (4, 5) would both hash from 1.
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
    }
};

// Splits every face of a mesh-body part into its edge-connected pieces, so that a face the
// plane cut in two becomes two faces with the same origin. False with the kernel's message
// when the split body cannot be rebuilt.
bool splitDisconnectedFaces(Solid& solid, FaceLists& sources, std::string& message)
{
    // This refers into solid, so it must not be read once solid.mesh_body is replaced below.
    const MeshBody& body = *solid.mesh_body;
    const std::size_t n = body.triangles.size();
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::uint64_t>,
                       PairHash>
        edges;
    for (std::size_t i = 0; i < n; ++i) {
        // Triangles that share an edge may run along it in opposite directions; the sorted pair
        // gives them one key.
        for (int k = 0; k < 3; ++k)
            edges[sortedPair(body.triangles[i][k], body.triangles[i][(k + 1) % 3])].push_back(i);
    }
    std::vector<std::int32_t> piece(n, -1);
    FaceLists pieceSources;
    std::vector<std::uint64_t> queue;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (piece[seed] >= 0)
            continue;
        const auto number = static_cast<std::int32_t>(pieceSources.size());
        pieceSources.push_back(sources.at(static_cast<std::size_t>(body.regions[seed])));
        piece[seed] = number;
        queue.assign(1, seed);
        // Flood fill: the queue grows while head walks it, and a triangle joins only across a
        // shared edge within the same face. Touching at a single vertex does not connect two
        // pieces.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint64_t t = queue[head];
            for (int k = 0; k < 3; ++k) {
                const auto& around =
                    edges[sortedPair(body.triangles[t][k], body.triangles[t][(k + 1) % 3])];
                for (std::uint64_t other : around) {
                    if (piece[other] < 0 && body.regions[other] == body.regions[t]) {
                        piece[other] = number;
                        queue.push_back(other);
                    }
                }
            }
        }
    }
    // Equal counts are taken to mean that no face was split; the numbering in piece is then
    // dropped and the solid stays as it was.
    if (pieceSources.size() == static_cast<std::size_t>(faceCount(solid)))
        return true;
    SolidMesh mesh;
    mesh.vertices = body.vertices;
    mesh.triangles = body.triangles;
    mesh.face_index = std::move(piece);
    auto rebuilt = createMeshBody(std::move(mesh), body.deflection, message);
    if (!rebuilt)
        return false;
    // Solid and sources change together, and only after the rebuild succeeded, so face f keeps
    // matching sources[f].
    solid.mesh_body = std::move(rebuilt);
    sources = std::move(pieceSources);
    return true;
}

BooleanResult cut(const Solid& body, const Surface& plane, const BooleanOptions& given)
{
    if (!isValidSolid(body) || plane.mesh || !isValidSurface(plane))
        return rejected("Select a valid solid body and a planar construction plane.");
    const SolidBounds box = boundingBox(body);
    const double diagonal = magnitude(subtract(box.second, box.first));
    if (!std::isfinite(diagonal) || !(diagonal > 0))
        return rejected("The body bounds are outside the supported numerical range.");

    const Point3 o = plane.origin;
    const Point3 u = plane.axis_u;
    const Point3 n = normal(plane);
    const Point3 w = cross(n, u);
    double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300, hmin = 1e300, hmax = -1e300;
    // Collects the extents of the bounding box along u, w and n; hmin and hmax are signed heights
    // over the plane. The bits of i choose the corner: i = 5 takes the far x, near y and far z.
    for (int i = 0; i < 8; ++i) {
        const Point3 corner{(i & 1) ? box.second.x : box.first.x,
                            (i & 2) ? box.second.y : box.first.y,
                            (i & 4) ? box.second.z : box.first.z};
        const Point3 d = subtract(corner, o);
        amin = std::min(amin, dot(d, u));
        amax = std::max(amax, dot(d, u));
        bmin = std::min(bmin, dot(d, w));
        bmax = std::max(bmax, dot(d, w));
        hmin = std::min(hmin, dot(d, n));
        hmax = std::max(hmax, dot(d, n));
    }
    // The box must reach past the plane on both sides by more than a billionth of its diagonal, so
    // a plane that merely touches it is turned away.
    if (hmin >= -1e-9 * diagonal || hmax <= 1e-9 * diagonal)
        return rejected("The plane does not pass through the body interior; no cut was made.");

    BooleanOptions options = given;
    // Zero asks for the default: a body with diagonal 2 gets 0.001.
    if (options.surfaceTolerance == 0)
        options.surfaceTolerance = diagonal * 5e-4;
    std::vector<int> bodyFaces(static_cast<std::size_t>(faceCount(body)));
    for (std::size_t f = 0; f < bodyFaces.size(); ++f)
        bodyFaces[f] = static_cast<int>(f);

    // The margin keeps the other cutter faces clear of the body, so that only the one on the plane
    // cuts it. With hmin = -1, hmax = 2 and m = 1, the upper box spans heights 0 to 3 and the
    // lower one -2 to 0.
    const double m = diagonal / 4;
    const Point3 corner = add(o, add(scale(u, amin - m), scale(w, bmin - m)));
    const double su = amax - amin + 2 * m;
    const double sw = bmax - bmin + 2 * m;
    BooleanResult result;
    for (int side = 0; side < 2; ++side) {
        Solid cutter;
        cutter.kind = SolidKind::Box;
        cutter.axis_x = u;
        cutter.axis_y = w;
        cutter.axis_z = n;
        if (side == 0) {
            cutter.origin = corner;
            cutter.dimensions = {su, sw, hmax + m};
        } else {
            cutter.origin = add(corner, scale(n, hmin - m));
            cutter.dimensions = {su, sw, m - hmin};
        }
        BooleanResult part = triangulatedBoolean(body, cutter, 1, bodyFaces, {}, options);
        if (part.status != 0)
            return part;
        // The height test above sees only the bounding box. A slanted plane can pass through a
        // corner of the box and miss the body, and then one subtraction leaves nothing.
        if (part.solids.empty())
            return rejected(
                "The plane does not divide the body into two solid sides; no cut was made.");
        for (std::size_t s = 0; s < part.solids.size(); ++s) {
            Solid solid = std::move(part.solids[s]);
            FaceLists sources = std::move(part.faceSources[s]);
            // The body is operand 0 and the cutter the other one, so dropping the cutter's entries
            // leaves the cap faces with empty lists.
            for (auto& list : sources) {
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [](const FaceSource& f) { return f.operand != 0; }),
                           list.end());
            }
            if (solid.kind == SolidKind::Mesh) {
                std::string message;
                if (!splitDisconnectedFaces(solid, sources, message))
                    return rejected(message);
                std::vector<Surface> faces;
                const int count = faceCount(solid);
                for (int f = 0; f < count; ++f) {
                    Surface face;
                    if (!faceSurface(solid, f, face))
                        break;
                    faces.push_back(std::move(face));
                }
                // Surfaces are used only as a full set in face order, so sources still fits the
                // new solid. A face without a surface or an invalid face list leaves the mesh in
                // place.
                if (faces.size() == static_cast<std::size_t>(count)) {
                    Solid faceList;
                    faceList.kind = SolidKind::FaceList;
                    faceList.faces = std::move(faces);
                    if (isValidSolid(faceList))
                        solid = std::move(faceList);
                }
            }
            result.solids.push_back(std::move(solid));
            result.faceSources.push_back(std::move(sources));
        }
    }
    result.status = 0;
    result.message = "Native plane cut completed.";
    return result;
}

}  // namespace

BooleanResult cutByPlane(const Solid& body, const Surface& plane, const BooleanOptions& options)
{
    try {
        return cut(body, plane, options);
    } catch (...) {
        return rejected(failureMessage(std::current_exception()));
    }
}

}  // namespace vrix::geometry
