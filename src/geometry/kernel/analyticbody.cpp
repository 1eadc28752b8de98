/*
 * Builds a closed solid from trimmed analytic faces, checks it and measures it. The faces are
 * first validated, then their boundary entries are split at common vertices and paired into shared
 * edges, and the pairs give the connected shells. Area, volume and centroid follow from integrals
 * along the boundaries. createAnalyticBody takes the face orientations as given, while
 * assembleShell works them out itself and accepts a single shell. The steps build on each other,
 * and a failed one leaves its reason in the message and yields a null body.
 */
#include "geometry/kernel/analyticbody.h"

#include "geometry/kernel/pointgrid.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vrix::geometry {

using namespace detail;

namespace {

// startBody refuses larger inputs before any geometry is done. matchEdges compares each entry with
// the edges found so far, so its work grows much faster than the number of faces.
constexpr std::size_t kMaxFaces = 4096;

bool isCircular(const Edge& e)
{
    return e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle;
}

// A conservative box around an edge's points, for skipping vertices far from it.
void edgeBox(const Edge& e, Point3& lo, Point3& hi)
{
    const auto grow = [&](Point3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    };
    lo = {1e300, 1e300, 1e300};
    hi = {-1e300, -1e300, -1e300};
    if (e.kind == EdgeKind::Line) {
        grow(e.a);
        grow(e.b);
    } else if (e.kind == EdgeKind::Arc || e.kind == EdgeKind::Circle) {
        // The radius is applied along all three axes, which boxes the whole sphere around the
        // center. The plane and the sweep of the arc then do not matter.
        const Point3 r{e.radius, e.radius, e.radius};
        grow(e.center - r);
        grow(e.center + r);
    } else {
        // Relies on the curve staying within the hull of its poles, so their box holds the curve
        // as well.
        for (const Point3& p : e.poles)
            grow(p);
    }
    // The margin is wider than the 1e-7 tolerance of edgeParameter in splitAtVertices, so the box
    // does not turn away a vertex that the exact test would take. It also gives the flat box of an
    // axis-parallel line some thickness.
    const Point3 margin{1e-6, 1e-6, 1e-6};
    lo = lo - margin;
    hi = hi + margin;
}

bool inBox(Point3 p, Point3 lo, Point3 hi)
{
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

Point3 onFace(const AnalyticFace& f, Point3 uv)
{
    return f.valueAt(uv.x, uv.y);
}

// Phase 1: the distinct world points where trim entries start and end.
std::vector<Point3> collectVertices(const std::vector<AnalyticFace>& faces)
{
    std::vector<Point3> vertices;
    PointGrid grid(1e-7);
    // The first point found stands for later ones within 1e-7 of it, so the ends of neighbouring
    // faces that differ by rounding give one vertex.
    const auto add = [&](Point3 p) {
        if (grid.firstWithin(p, 1e-7) >= 0)
            return;
        grid.insert(p, std::int64_t(vertices.size()));
        vertices.push_back(p);
    };
    for (const AnalyticFace& f : faces)
        for (const BoundaryLoop& loop : f.trim.loops)
            for (const BoundaryEdge& entry : loop) {
                add(onFace(f, orientedEdgeStart(entry)));
                add(onFace(f, orientedEdgeEnd(entry)));
            }
    return vertices;
}

// Phase 2: every trim entry is split where a vertex lies inside its world curve.
void splitAtVertices(std::vector<AnalyticFace>& faces, const std::vector<Point3>& vertices)
{
    for (AnalyticFace& f : faces) {
        for (BoundaryLoop& loop : f.trim.loops) {
            BoundaryLoop refined;
            for (const BoundaryEdge& entry : loop) {
                Edge L;
                f.worldEdge(entry, L);
                std::vector<double> cuts{0.0, 1.0};
                // On a circle shrunk to a point, one position fits any parameter, so a cut would
                // mean nothing and the entry stays whole.
                if (!(isCircular(L) && L.radius <= 1e-12)) {
                    Point3 lo, hi;
                    edgeBox(L, lo, hi);
                    for (const Point3& v : vertices) {
                        double t = 0.0;
                        if (!inBox(v, lo, hi) || !edgeParameter(L, v, t, 1e-7))
                            continue;
                        // Cuts at the ends are left out because 0 and 1 are in the list already.
                        // The parameter is turned into that of the trim curve: a hit at 0.25 on a
                        // reversed world curve cuts the trim curve at 0.75.
                        if (t > 1e-9 && t < 0.999999999)
                            cuts.push_back(L.reversed ? 1.0 - t : t);
                    }
                }
                std::sort(cuts.begin(), cuts.end());
                // Cuts closer than 1e-9 are merged so that no empty piece arises: 0, 0.5, 0.5 +
                // 1e-10 and 1 leave 0, 0.5 and 1, which make two pieces.
                std::vector<double> kept;
                for (double t : cuts)
                    if (kept.empty() || !(t - kept.back() < 1e-9))
                        kept.push_back(t);
                BoundaryLoop pieces;
                for (std::size_t i = 0; i + 1 < kept.size(); ++i)
                    pieces.push_back({trimEdge(entry.curve, kept[i], kept[i + 1]), entry.backward});
                // The pieces were cut from the start of the curve to its end, but a backward entry
                // is walked from the end. Without the reversal the loop would jump between pieces
                // instead of running on from one to the next.
                if (entry.backward)
                    std::reverse(pieces.begin(), pieces.end());
                refined.insert(refined.end(), pieces.begin(), pieces.end());
            }
            // Replaced after the inner loop has ended, since that loop holds references into the
            // old entries.
            loop = std::move(refined);
        }
    }
}

// Phase 3: the refined entries are matched into shared world edges.
std::vector<ShellEdge> matchEdges(const std::vector<AnalyticFace>& faces)
{
    std::vector<ShellEdge> edges;
    for (std::size_t j = 0; j < faces.size(); ++j) {
        const AnalyticFace& f = faces[j];
        for (std::size_t k = 0; k < f.trim.loops.size(); ++k) {
            for (std::size_t m = 0; m < f.trim.loops[k].size(); ++m) {
                const BoundaryEdge& entry = f.trim.loops[k][m];
                Edge L;
                f.worldEdge(entry, L);
                // The stored curve is made to run forward, and sense keeps what that drops: it is
                // true when the loop walks against the curve.
                bool sense = L.reversed != entry.backward;
                L.reversed = false;
                // An edge shrunk to a point has no partner to find. It gets a record of its own
                // with a single use, and the pairing checks in buildShells pass over it.
                if (isCircular(L) && L.radius < 1e-12) {
                    edges.push_back({std::move(L), true, {{int(j), int(k), int(m), sense}}});
                    continue;
                }
                const Point3 l0 = L.valueAt(0.0);
                const Point3 l1 = L.valueAt(1.0);
                ShellEdge* match = nullptr;
                for (ShellEdge& E : edges) {
                    if (E.degenerate)
                        continue;
                    const Point3 e0 = E.curve.valueAt(0.0);
                    const Point3 e1 = E.curve.valueAt(1.0);
                    const bool same = distance(l0, e0) <= 1e-7 && distance(l1, e1) <= 1e-7;
                    const bool opposite = distance(l0, e1) <= 1e-7 && distance(l1, e0) <= 1e-7;
                    if (!same && !opposite)
                        continue;
                    // Common ends are not enough: the two halves of a circle share both. Points at
                    // a quarter, half and three quarters of the way must lie on the other curve
                    // too.
                    double t = 0.0;
                    bool inside = true;
                    for (double s : {0.25, 0.5, 0.75})
                        inside = inside && edgeParameter(E.curve, L.valueAt(s), t, 1e-7);
                    if (!inside)
                        continue;
                    // On a closed curve the ends coincide, so both tests hold and the ends say
                    // nothing about direction. The tangents at the start decide instead.
                    bool sameDirection = same;
                    if (same && opposite)
                        sameDirection =
                            dot(edgeDerivative(E.curve, 0.0), edgeDerivative(L, 0.0)) >= 0.0;
                    if (!sameDirection)
                        sense = !sense;
                    match = &E;
                    break;
                }
                if (!match) {
                    edges.push_back({std::move(L), false, {}});
                    // The pointer is taken after push_back, which may move the elements of the
                    // vector.
                    match = &edges.back();
                }
                match->uses.push_back({int(j), int(k), int(m), sense});
            }
        }
    }
    return edges;
}

// Reversing a face turns the direction of its whole boundary. Two faces that agree on which side
// is outside walk their common edge in opposite directions, so their results here must differ.
bool worldDirection(const std::vector<AnalyticFace>& faces, const EdgeUse& use)
{
    return use.sense != faces[use.face].reversed;
}

}  // namespace

bool isValidAnalyticFace(const AnalyticFace& face)
{
    if (!isFinite(face.origin) || !isFinite(face.axis_x) || !isFinite(face.axis_y) ||
        !isFinite(face.axis_z))
        return false;
    // The limits are tested in the form !(x <= limit) because a comparison with NaN is false, so a
    // NaN is refused as well.
    if (!(std::abs(magnitude(face.axis_x) - 1.0) <= 1e-8) ||
        !(std::abs(magnitude(face.axis_y) - 1.0) <= 1e-8) ||
        !(distance(cross(face.axis_x, face.axis_y), face.axis_z) <= 1e-8))
        return false;
    if (!std::isfinite(face.radius) || !std::isfinite(face.slope))
        return false;
    // The trim must lie in the plain parameter plane with no frame of its own, because its x and y
    // are used directly as the two surface parameters.
    const Surface& t = face.trim;
    if (t.mesh || !(distance(t.origin, {}) <= 1e-12) || !(distance(t.axis_u, {1, 0, 0}) <= 1e-12) ||
        !(distance(t.axis_v, {0, 1, 0}) <= 1e-12) || t.reversed || !isValidSurface(t))
        return false;
    if (face.kind != AnalyticFaceKind::Plane) {
        if (!(face.radius >= 0.0))
            return false;
        // A cone is left out here, as its radius may be zero where the origin is the apex.
        if ((face.kind == AnalyticFaceKind::Cylinder || face.kind == AnalyticFaceKind::Sphere) &&
            !(face.radius > 1e-7))
            return false;
    }
    for (const BoundaryLoop& loop : t.loops)
        for (const BoundaryEdge& entry : loop)
            for (const Point3& p : entry.curve.sample(0.002)) {
                // The second parameter is limited to a quarter turn either way, with 1e-10 to
                // spare for trims that end at a pole.
                if (face.kind == AnalyticFaceKind::Sphere && !(std::abs(p.y) <= 1.5707963268948966))
                    return false;
                // The radius at height p.y must not pass through the apex: with radius 1 and slope
                // -0.5, a height of 2 gives 0 and is accepted, while 3 gives -0.5 and is refused.
                if (face.kind == AnalyticFaceKind::Cone &&
                    !(face.radius + face.slope * p.y >= -1e-10))
                    return false;
            }
    return true;
}

// Splits the faces, pairs their edges and groups the faces into shells. With orient set, it first
// flips faces until neighbours agree. On failure the faces stay split and the shells are not
// rebuilt, so such a body is of no further use.
bool AnalyticBody::buildShells(std::string& message, bool orient)
{
    splitAtVertices(faces, collectVertices(faces));
    edges = matchEdges(faces);

    if (orient) {
        // For each face, its neighbours and whether the pair disagrees as given, in which case
        // exactly one of the two has to be flipped.
        std::vector<std::vector<std::pair<int, bool>>> links(faces.size());
        for (const ShellEdge& e : edges) {
            if (e.degenerate)
                continue;
            if (e.uses.size() != 2) {
                message = "The selected analytic faces have an open or non-manifold edge.";
                return false;
            }
            const EdgeUse& a = e.uses[0];
            const EdgeUse& b = e.uses[1];
            const bool x = worldDirection(faces, a) == worldDirection(faces, b);
            links[a.face].push_back({b.face, x});
            links[b.face].push_back({a.face, x});
        }
        // -1 is not reached yet, 0 keeps the face and 1 flips it.
        std::vector<int> flip(faces.size(), -1);
        for (std::size_t start = 0; start < faces.size(); ++start) {
            if (flip[start] >= 0)
                continue;
            // The first face of a connected group keeps its orientation and the rest follow it.
            // The group may therefore end up inside out as a whole, which assembleShell settles by
            // the sign of the volume.
            flip[start] = 0;
            std::deque<int> queue{int(start)};
            while (!queue.empty()) {
                const int f = queue.front();
                queue.pop_front();
                for (const auto& [g, x] : links[f]) {
                    // A flipped face (1) that disagrees with its neighbour (1) asks for 1 ^ 1 = 0,
                    // so the neighbour stays. A face reached again with a different answer, as on
                    // a Möbius strip, cannot be oriented.
                    const int want = flip[f] ^ int(x);
                    if (flip[g] < 0) {
                        flip[g] = want;
                        queue.push_back(g);
                    } else if (flip[g] != want) {
                        message = "The selected faces cannot form an orientable shell.";
                        return false;
                    }
                }
            }
        }
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (flip[f] == 1)
                faces[f].reversed = !faces[f].reversed;
    }

    std::vector<std::vector<int>> neighbours(faces.size());
    for (const ShellEdge& e : edges) {
        if (e.degenerate)
            continue;
        if (e.uses.size() != 2) {
            message = "The analytic result has an open or non-manifold edge.";
            return false;
        }
        // After the flips above this holds already; without orient it is the test of the
        // orientations the caller gave.
        if (worldDirection(faces, e.uses[0]) == worldDirection(faces, e.uses[1])) {
            message = "Analytic face orientations do not form a closed shell.";
            return false;
        }
        neighbours[e.uses[0].face].push_back(e.uses[1].face);
        neighbours[e.uses[1].face].push_back(e.uses[0].face);
    }
    shells.clear();
    std::vector<char> visited(faces.size(), 0);
    for (std::size_t start = 0; start < faces.size(); ++start) {
        if (visited[start])
            continue;
        std::vector<int> shell{int(start)};
        visited[start] = 1;
        // The shell serves as its own queue: faces appended here are visited by the same loop,
        // which ends once no new neighbour turns up.
        for (std::size_t i = 0; i < shell.size(); ++i)
            for (int g : neighbours[shell[i]])
                if (!visited[g]) {
                    visited[g] = 1;
                    shell.push_back(g);
                }
        shells.push_back(std::move(shell));
    }
    return true;
}

namespace {

// Sums integrals along the trim boundary to get those over the face. Entry 0 is the area, 1 to 3
// its first moments about c, 4 the volume share and 5 to 7 the first moments of volume.
FaceMoments faceMoments(const AnalyticFace& face, Point3 c)
{
    FaceMoments m{};
    for (const BoundaryLoop& loop : face.trim.loops)
        for (const BoundaryEdge& entry : loop) {
            const FaceMoments e = integrateEdgeMoments(face, entry, c, 0.0, 1.0, 0);
            for (int k = 0; k < 8; ++k)
                m[k] += e[k];
        }
    return m;
}

}  // namespace

bool AnalyticBody::measure(std::string& message)
{
    if (faces.empty()) {
        message = "The analytic result has no positive volume.";
        return false;
    }
    // One reference point serves all faces, because the volume shares can be added only when taken
    // about the same point. A point on the body's own surfaces' frame also keeps the terms small
    // for a body far from the world origin.
    const Point3 c = faces.front().origin;
    face_areas.clear();
    face_volumes.clear();
    face_centroids.clear();
    double sums[4] = {0, 0, 0, 0};
    for (const AnalyticFace& face : faces) {
        const FaceMoments M = faceMoments(face, c);
        if (!std::isfinite(M[0]) || !(M[0] > 1e-16)) {
            message = "An analytic face has no positive area.";
            return false;
        }
        // The orientation changes the sign of the volume terms alone; area and face centroid are
        // the same from either side.
        const double sigma = face.reversed ? -1.0 : 1.0;
        face_areas.push_back(M[0]);
        face_centroids.push_back(c + Point3{M[1], M[2], M[3]} / M[0]);
        face_volumes.push_back(sigma * M[4]);
        for (int k = 0; k < 4; ++k)
            sums[k] += sigma * M[4 + k];
    }
    volume = sums[0];
    // A shell whose faces point inward has a negative sum and fails here too, so
    // createAnalyticBody needs faces that point outward.
    if (!std::isfinite(volume) || !(volume > 1e-21)) {
        message = "The analytic result has no positive volume.";
        return false;
    }
    centroid = c + Point3{sums[1], sums[2], sums[3]} / volume;
    if (!isFinite(centroid)) {
        // The measure must not fail silently: the callers show this text to the user.
        message = "The analytic result has no finite centroid.";
        return false;
    }
    return true;
}

namespace {

// A new body that takes the faces over, when their count and every face are valid.
std::shared_ptr<AnalyticBody> startBody(std::vector<AnalyticFace>& faces, const char* countMessage,
                                        const char* faceMessage, std::string& message)
{
    message.clear();
    if (faces.empty() || faces.size() > kMaxFaces) {
        message = countMessage;
        return nullptr;
    }
    auto body = std::make_shared<AnalyticBody>();
    // The caller's vector is given up even when a face turns out invalid below.
    body->faces = std::move(faces);
    for (const AnalyticFace& f : body->faces)
        if (!isValidAnalyticFace(f)) {
            message = faceMessage;
            return nullptr;
        }
    return body;
}

}  // namespace

std::shared_ptr<const AnalyticBody> createAnalyticBody(std::vector<AnalyticFace> faces,
                                                       std::string& message)
{
    auto body = startBody(faces, "Invalid analytic face count.",
                          "Invalid trimmed analytic surface.", message);
    // The checks stop at the first failure, so the message is that of the step that failed.
    if (!body || !body->buildShells(message, false) || !body->measure(message))
        return nullptr;
    body->built = true;
    return body;
}

std::shared_ptr<const AnalyticBody> assembleShell(std::vector<AnalyticFace> faces,
                                                  std::string& message)
{
    auto body = startBody(faces, "Invalid selected face count.", "Invalid selected analytic face.",
                          message);
    if (!body || !body->buildShells(message, true))
        return nullptr;
    if (body->shells.size() != 1) {
        message = "The selected faces must form one connected shell.";
        return nullptr;
    }
    const Point3 c = body->faces.front().origin;
    double signedVolume = 0.0;
    for (const AnalyticFace& f : body->faces)
        signedVolume += (f.reversed ? -1.0 : 1.0) * faceMoments(f, c)[4];
    // Flipping all faces together keeps neighbours in agreement, so the edges and shells remain
    // valid: a signed volume of -2 becomes 2. It has to come before measure, which refuses a
    // negative volume and stores signed shares per face.
    if (signedVolume < 0.0)
        for (AnalyticFace& f : body->faces)
            f.reversed = !f.reversed;
    if (!body->measure(message))
        return nullptr;
    body->built = true;
    return body;
}

}  // namespace vrix::geometry
