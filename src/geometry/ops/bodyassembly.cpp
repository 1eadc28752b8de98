/*
 * Turns a set of picked faces into one closed body, exactly where it can and from triangles where
 * it cannot. assembleBody tries the analytic route first; an empty answer from it leads on to
 * stitching, while a body or an error from it is final. Stitching welds the triangles in a
 * centred, unit-sized frame, links them across shared edges, gives them one winding and then
 * restores position and size. Failed checks in the stitching leave through a thrown Rejection,
 * which assembleBody turns into a status and message.
 */
#include "geometry/ops/bodyassembly.h"

#include "geometry/ops/failure.h"
#include "geometry/ops/selfintersection.h"
#include "geometry/ops/triangleset.h"
#include "geometry/ops/weldgrid.h"

#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace vrix::geometry {

namespace {

// Holds a bare pointer, so the message must outlive the throw; the callers here pass string
// literals or constants.
struct Rejection {
    int status;
    const char* message;
};

// Status 2 is an error; 0 is passed for a shell that is merely still open.
[[noreturn]] void reject(const char* message, int status = 2)
{
    throw Rejection{status, message};
}

constexpr const char* kOverlap = "The selected faces intersect or overlap.";

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const
    {
        // Multiplying one half first keeps neighbouring indices apart: a plain XOR would give (2,
        // 3) and (4, 5) the same value, 1.
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
    }
};

// The analytic route: an exact body when the faces close a shell, nothing otherwise.
std::optional<BodyAssemblyResult> analyticBody(const std::vector<BodyFace>& faces)
{
    std::vector<AnalyticFace> analytic;
    analytic.reserve(faces.size());
    for (const BodyFace& face : faces) {
        // A single face without an analytic form sends the whole selection to the triangle route.
        if (!face.analyticFace)
            return std::nullopt;
        analytic.push_back(*face.analyticFace);
    }
    std::string message;
    auto body = assembleShell(std::move(analytic), message);
    // The text from assembleShell is dropped, because the triangle route then reports its own
    // outcome.
    if (!body)
        return std::nullopt;
    BodyAssemblyResult result;
    Solid candidate;
    candidate.kind = SolidKind::Analytic;
    candidate.analytic_body = std::move(body);
    // This mesh serves only the two checks below; the result keeps the analytic body.
    SolidMesh mesh = tessellateSolid(candidate, 128);
    std::string error;
    if (!isValidMeshBody(mesh, 0, error)) {
        // Returning an error result rather than nullopt stops the caller from trying to stitch the
        // same faces.
        result.status = 2;
        result.message = error;
        return result;
    }
    if (selfIntersects(std::move(mesh))) {
        result.status = 2;
        result.message = kOverlap;
        return result;
    }
    result.status = 1;
    result.body = std::move(candidate);
    return result;
}

// The triangle route: the faces' triangles welded, checked and oriented into one closed shell.
BodyAssemblyResult stitchedBody(const std::vector<BodyFace>& faces)
{
    Bounds box;
    std::size_t triangleCount = 0;
    double deflection = 0;
    for (const BodyFace& face : faces) {
        if (face.mesh.triangles.empty() || !std::isfinite(face.deflection) || face.deflection < 0)
            reject("A selected face has no valid triangles.");
        for (const Point3& v : face.mesh.vertices) {
            // Checked before the box grows, so one bad coordinate cannot spoil the bounds.
            if (!isFinite(v))
                reject("A selected face contains an invalid coordinate.");
            expandBounds(box, v);
        }
        triangleCount += face.mesh.triangles.size();
        // The coarsest face sets the deflection of the whole body.
        deflection = std::max(deflection, face.deflection);
    }
    if (triangleCount > 2000000)
        reject("Body assembly exceeds the native triangle limit.");
    // The diagonal becomes the unit of length below, so it must be positive; the negated test also
    // refuses NaN.
    const double d = magnitude(subtract(box.max, box.min));
    if (!(d > 0) || !std::isfinite(d))
        reject("The selected faces have invalid bounds.");
    const Point3 c = scale(add(box.min, box.max), 0.5);

    SolidMesh mesh;
    WeldGrid grid(mesh.vertices);
    mesh.triangles.reserve(triangleCount);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const SurfaceMesh& own = faces[f].mesh;
        for (const Triangle& t : own.triangles) {
            Triangle welded{};
            for (int k = 0; k < 3; ++k) {
                // The index must be checked before it is used to read the vertex.
                if (t[k] >= own.vertices.size())
                    reject("A selected face contains an invalid triangle index.");
                // Moves the centre to the origin and divides by the diagonal, so the welding and
                // area thresholds are relative to the model's size. With a diagonal of 10 and a
                // centre at x = 5, x = 10 becomes 0.5.
                const Point3 q = subtract(own.vertices[t[k]], c);
                welded[k] = grid.weld({q.x / d, q.y / d, q.z / d});
            }
            // The reference is taken only after all three corners are welded, because welding can
            // grow the vertex list and move it.
            const Point3& p0 = mesh.vertices[welded[0]];
            const Point3 n = cross(subtract(mesh.vertices[welded[1]], p0),
                                   subtract(mesh.vertices[welded[2]], p0));
            // Welding may merge two corners of a sliver. The length of n is twice the area, so the
            // last test also catches three distinct corners on one line.
            if (welded[0] == welded[1] || welded[1] == welded[2] || welded[0] == welded[2] ||
                magnitude(n) < 1e-24)
                reject("A selected face contains a collapsed triangle.");
            mesh.triangles.push_back(welded);
            // Grows in step with the triangles, recording which selected face each came from.
            mesh.face_index.push_back(static_cast<std::int32_t>(f));
        }
    }

    // Edges: at most two uses each; the second links the two triangles.
    struct EdgeUse {
        // The triangle and direction describe the first use of the edge only.
        int uses = 0;
        std::uint64_t triangle = 0;
        bool forward = false;
    };
    struct Link {
        std::uint64_t other;
        bool sameDirection;
    };
    const std::size_t n = mesh.triangles.size();
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, EdgeUse, PairHash> edges;
    // A closed shell has 3n/2 edges, so 2n leaves room: 12 triangles have 18 edges, against 24
    // reserved.
    edges.reserve(2 * n);
    std::vector<std::vector<Link>> links(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t a = mesh.triangles[i][k];
            const std::uint64_t b = mesh.triangles[i][(k + 1) % 3];
            // The sorted key brings both neighbours to one entry, whichever way each runs along
            // the edge.
            EdgeUse& use = edges[sortedPair(a, b)];
            if (++use.uses == 3)
                reject("The selected faces have a non-manifold or duplicated edge.");
            if (use.uses == 1) {
                use.triangle = i;
                use.forward = a < b;
                continue;
            }
            // Neighbours wound alike run along their edge in opposite directions. Triangles (0, 1,
            // 2) and (1, 0, 3) use edge 0-1 forward and then backward, so same is false and
            // neither needs turning.
            const bool same = use.forward == (a < b);
            links[i].push_back({use.triangle, same});
            links[use.triangle].push_back({i, same});
        }
    }
    for (const auto& entry : edges) {
        // An edge used once is an open boundary. That is an unfinished selection rather than an
        // error, hence status 0.
        if (entry.second.uses == 1)
            reject("Select more faces to close the shell. Coincident boundaries are required.", 0);
    }

    // -1 is not reached yet, 0 keeps the winding and 1 reverses it.
    std::vector<int> flip(n, -1);
    std::vector<std::uint64_t> queue;
    int components = 0;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (flip[seed] >= 0)
            continue;
        ++components;
        flip[seed] = 0;
        queue.assign(1, seed);
        // Walks breadth first; the queue grows inside the loop, so its size is read again on each
        // pass.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint64_t t = queue[head];
            for (const Link& link : links[t]) {
                // Two neighbours running the same way along their edge need opposite flips, others
                // equal ones. A triangle reached again with a different demand means a one-sided
                // surface, such as a Klein bottle.
                const int wanted = link.sameDirection ? 1 - flip[t] : flip[t];
                if (flip[link.other] < 0) {
                    flip[link.other] = wanted;
                    queue.push_back(link.other);
                } else if (flip[link.other] != wanted) {
                    reject("The selected faces do not form an orientable shell.");
                }
            }
        }
    }
    if (components > 1)
        reject("The selected faces must form one connected shell.");

    double signedVolume = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Triangle& t = mesh.triangles[i];
        if (flip[i])
            std::swap(t[0], t[1]);
        // Sums the signed tetrahedra between the origin and the triangles, after each has its
        // final relative winding. Corners (1,0,0), (0,1,0), (0,0,1) add 1/6, so a positive total
        // means the triangles face outward and a negative one turns them all.
        signedVolume +=
            dot(mesh.vertices[t[0]], cross(mesh.vertices[t[1]], mesh.vertices[t[2]])) / 6.0;
    }
    if (signedVolume < 0) {
        for (Triangle& t : mesh.triangles)
            std::swap(t[0], t[1]);
    }
    // Undoes the earlier scaling and shift. It must precede createMeshBody, since the deflection
    // is in the original units.
    for (Point3& v : mesh.vertices)
        v = add(scale(v, d), c);

    std::string error;
    // The mesh is passed without a move because the intersection test still needs it.
    auto body = createMeshBody(mesh, deflection, error);
    if (!body) {
        BodyAssemblyResult result;
        result.status = 2;
        result.message = error;
        return result;
    }
    if (selfIntersects(std::move(mesh)))
        reject(kOverlap);
    BodyAssemblyResult result;
    result.status = 1;
    result.body.kind = SolidKind::Mesh;
    result.body.mesh_body = std::move(body);
    return result;
}

}  // namespace

BodyAssemblyResult assembleBody(const std::vector<BodyFace>& faces)
{
    BodyAssemblyResult result;
    try {
        // Nothing selected returns the default result, status 0 with no message.
        if (faces.empty())
            return result;
        if (faces.size() > 4096)
            reject("Body assembly is limited to 4096 selected faces.");
        if (auto exact = analyticBody(faces))
            return std::move(*exact);
        return stitchedBody(faces);
    } catch (const Rejection& rejection) {
        // Starts from a fresh result, so no partial body accompanies the message.
        result = BodyAssemblyResult{};
        result.status = rejection.status;
        result.message = rejection.message;
    } catch (...) {
        result = BodyAssemblyResult{};
        result.status = 2;
        // current_exception must be taken inside the handler, while the exception is still being
        // handled.
        result.message = failureMessage(std::current_exception());
    }
    return result;
}

}  // namespace vrix::geometry
