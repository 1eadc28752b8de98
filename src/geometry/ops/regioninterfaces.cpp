/*
 * Finds where volume regions touch, divides their faces along the contact areas and unites the
 * regions. Partition::run drives it: prepare triangulates every region and stores a solid in model
 * units beside a triangle set in normalised units, partitionRegion uses the sets to cut and label
 * one region's triangles, and unite merges the solids. Normalised means centred on the model and
 * divided by its diagonal, and all contact tests work in those units. Errors are thrown through
 * fail and become a message in buildRegionInterfaces. A closing volume check rejects regions that
 * overlap.
 */
#include "geometry/ops/regioninterfaces.h"

#include "geometry/ops/boolean.h"
#include "geometry/ops/failure.h"
#include "geometry/ops/polygonsplit.h"
#include "geometry/ops/sharedsurfaces.h"
#include "geometry/ops/tessellation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// Both lengths are in normalised units: for a model with diagonal 10, kContact is 1.6e-9 in model
// units. kContact is the wider one, so a piece cut with the kBand tolerance still passes the
// contact test.
constexpr double kContact = 1.6e-10;
constexpr double kBand = 2e-11;
// Applies to the pieces of all regions together, and again as the complexity limit of each union.
constexpr std::uint64_t kPieceLimit = 500000;

[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// partitionRegion undoes this with p * d + c, so both must use the same centre and diagonal. The
// diagonal must not be zero.
void normalise(SolidMesh& mesh, const Point3& c, double d)
{
    for (Point3& v : mesh.vertices)
        v = scale(subtract(v, c), 1.0 / d);
}

// The centroid lies on triangle s (within the contact band of its plane and edges).
bool liesOn(const TriangleRecord& s, const Point3& g)
{
    if (std::abs(dot(subtract(g, s.planePoint), s.normal)) > kContact)
        return false;
    const Point3* corners[3] = {&s.p0, &s.p1, &s.p2};
    for (int k = 0; k < 3; ++k) {
        const Point3 e = subtract(*corners[(k + 1) % 3], *corners[k]);
        // The cross product is the distance from the edge line times the edge length, hence the
        // factor magnitude(e). The sign is right only when the corners run counter-clockwise about
        // the normal.
        if (dot(cross(e, subtract(g, *corners[k])), s.normal) < -kContact * magnitude(e))
            return false;
    }
    return true;
}

// Uses the same band as the polygon split, so a plane that passes along an edge or through a
// corner only is not counted as a cut.
bool cutsStrictly(const TriangleRecord& t, const OrientedPlane& plane)
{
    bool above = false;
    bool below = false;
    for (const Point3* p : {&t.p0, &t.p1, &t.p2}) {
        const double d = dot(subtract(*p, plane.point), plane.normal);
        above = above || d > kBand;
        below = below || d < -kBand;
    }
    return above && below;
}

void addPlane(const TriangleRecord& t, const OrientedPlane& plane, std::vector<OrientedPlane>& list)
{
    if (!cutsStrictly(t, plane))
        return;
    for (const OrientedPlane& q : list) {
        // The same line often arrives twice, for example from two triangles sharing an edge. The
        // absolute value also catches a copy that faces the other way.
        if (std::abs(dot(plane.normal, q.normal)) > 0.999999999999 &&
            std::abs(dot(subtract(plane.point, q.point), q.normal)) < kBand)
            return;
    }
    list.push_back(plane);
}

// The pointer goes into a set in regionSets_, which must not change while contacts are in use.
struct Contact {
    std::size_t region;
    const TriangleRecord* triangle;
};

// State of one call: the working triangulations, sets and solids of all regions.
class Partition {
public:
    explicit Partition(const std::vector<Solid>& regions) : regions_(regions) {}

    RegionInterfaceResult run();

private:
    void prepare();
    void partitionRegion(std::size_t a, RegionInterfaceResult& result);
    void unite(RegionInterfaceResult& result) const;

    // Held by reference, so the caller's vector must outlive the Partition.
    const std::vector<Solid>& regions_;
    // The common surface tolerance, in model units.
    double t_ = 0;
    Point3 c_{0, 0, 0};
    double d_ = 0;
    // Sum of the volumes of the triangulated solids, not of the exact regions, so that run can
    // compare it with the unions of those same solids.
    double totalVolume_ = 0;
    // Holds mesh-kind regions only and serves the scoring in prepare; its positions are not region
    // numbers. regionSets_ and working_ have one entry per region in input order.
    std::vector<std::unique_ptr<TriangleSet>> meshBodySets_;
    std::vector<std::unique_ptr<TriangleSet>> regionSets_;
    std::vector<Solid> working_;
    // Runs on across regions and is not reset between them.
    std::uint64_t pieces_ = 0;
    bool interfaceFound_ = false;
};

void Partition::prepare()
{
    if (regions_.size() < 2)
        fail("At least two volume regions are required.");
    Bounds model;
    double dmin = 1e100;
    double tm = 0;
    for (const Solid& region : regions_) {
        if (!isValidSolid(region))
            fail("An invalid volume region was selected.");
        const SolidBounds box = boundingBox(region);
        expandBounds(model, box.first);
        expandBounds(model, box.second);
        dmin = std::min(dmin, magnitude(subtract(box.second, box.first)));
        if (region.kind == SolidKind::Mesh)
            tm = std::max(tm, region.mesh_body->deflection);
    }
    // The coarsest mesh body sets the tolerance. When no mesh gives one, it is 5e-4 of the
    // smallest region's diagonal: 0.001 for a diagonal of 2.
    t_ = tm == 0 ? dmin * 5e-4 : tm;
    c_ = scale(add(model.min, model.max), 0.5);
    d_ = magnitude(subtract(model.max, model.min));

    // All mesh bodies are needed before the main loop, because a primitive is scored against every
    // one of them, including those later in the list.
    for (const Solid& region : regions_) {
        if (region.kind != SolidKind::Mesh)
            continue;
        double deflection = 0;
        SolidMesh mesh = tessellateAtTolerance(region, t_, deflection);
        normalise(mesh, c_, d_);
        meshBodySets_.push_back(buildTriangleSet(mesh, faceCount(region), {}, false, 2e-11));
    }
    std::vector<SolidMesh> shared;
    // Shared surfaces are prepared only when no region is a mesh body; otherwise shared stays
    // empty and each region is triangulated on its own.
    if (meshBodySets_.empty())
        shared = prepareSharedSurfaces(regions_, t_);

    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const Solid& region = regions_[i];
        SolidMesh mesh;
        double deflection = 0;
        if (shared.empty()) {
            mesh = tessellateAtTolerance(region, t_, deflection);
        } else {
            mesh = std::move(shared[i]);
            deflection = t_;
        }
        if (region.kind != SolidKind::Mesh && !meshBodySets_.empty() &&
            region.kind != SolidKind::Box && region.kind != SolidKind::FaceList) {
            // A primitive beside mesh bodies may match them better at its own tolerance.
            const SolidBounds box = boundingBox(region);
            const double own = 5e-4 * magnitude(subtract(box.second, box.first));
            // With equal tolerances the second triangulation would bring nothing new.
            if (std::abs(own - t_) > std::max(t_, own) * 1e-12) {
                double ownDeflection = 0;
                SolidMesh alternative = tessellateAtTolerance(region, own, ownDeflection);
                const auto now = scoreTessellationMatch(c_, d_, region, meshBodySets_, mesh);
                const auto then =
                    scoreTessellationMatch(c_, d_, region, meshBodySets_, alternative);
                // Matching curved area decides, and planar area only breaks a tie. Against a
                // current score of (0.2, 0.1), an alternative with (0.2, 0.3) wins and one with
                // (0.1, 0.9) loses.
                if (then.first - now.first > 1e-12 || (std::abs(then.first - now.first) < 1e-12 &&
                                                       then.second - now.second > 1e-12)) {
                    mesh = std::move(alternative);
                    deflection = ownDeflection;
                }
            }
        }
        std::string error;
        // The solid must be made before mesh is normalised below, since the unions and volumes
        // work in model units.
        auto body = createMeshBody(mesh, deflection, error);
        if (!body)
            fail(error);
        Solid solid;
        solid.kind = SolidKind::Mesh;
        solid.mesh_body = std::move(body);
        totalVolume_ += volume(solid);
        working_.push_back(std::move(solid));
        normalise(mesh, c_, d_);
        regionSets_.push_back(buildTriangleSet(mesh, faceCount(region), {}, true, 2e-11));
    }
}

void Partition::partitionRegion(std::size_t a, RegionInterfaceResult& result)
{
    const TriangleSet& own = *regionSets_[a];
    // Gives every pair of own face and neighbouring region one output face number, which is also
    // its position in keys. If half of face 4 touches region 1, the pairs (4, -1) and (4, 1)
    // become two faces.
    std::map<std::pair<int, int>, int> faceOfKey;
    std::vector<std::pair<int, int>> keys;
    SolidMesh output;
    std::vector<Contact> contacts;
    std::vector<OrientedPlane> planes;
    std::vector<std::uint64_t> candidates;
    std::vector<Polygon> pieces;
    std::vector<Polygon> next;
    for (const TriangleRecord& tau : own.triangles) {
        contacts.clear();
        planes.clear();
        for (std::size_t b = 0; b < regionSets_.size(); ++b) {
            if (b == a)
                continue;
            const TriangleSet& other = *regionSets_[b];
            other.tree.queryBoxSorted(tau.bounds, kContact, candidates);
            for (std::uint64_t index : candidates) {
                const TriangleRecord& sigma = other.triangles[index];
                // Contact needs opposed normals and a common plane. The negated form also rejects
                // a NaN.
                if (!(dot(tau.normal, sigma.normal) <= -0.999999999) ||
                    !(std::abs(dot(subtract(sigma.p0, tau.planePoint), tau.normal)) <= kContact))
                    continue;
                contacts.push_back({b, &sigma});
                const auto region = static_cast<std::size_t>(sigma.region);
                // A planar face is represented by its outline, so the inner edges of its
                // triangulation cause no needless cuts. On a curved face each triangle has its own
                // plane, and its three edges are used instead.
                if (other.regionPlanar[region]) {
                    for (const OrientedPlane& line : other.regionBoundaryLines[region])
                        addPlane(tau, line, planes);
                    continue;
                }
                const Point3* corners[3] = {&sigma.p0, &sigma.p1, &sigma.p2};
                for (int k = 0; k < 3; ++k) {
                    // The plane stands upright on the triangle along one edge: with normal +z and
                    // an edge along +x it faces +y, towards the inside.
                    const Point3 n =
                        cross(sigma.normal, subtract(*corners[(k + 1) % 3], *corners[k]));
                    addPlane(tau, OrientedPlane{scale(n, 1.0 / magnitude(n)), *corners[k]}, planes);
                }
            }
        }

        // Starts with the whole triangle and lets each plane divide all pieces made so far, so two
        // lines crossing inside it leave four.
        pieces.assign(1, Polygon{tau.p0, tau.p1, tau.p2});
        for (const OrientedPlane& plane : planes) {
            next.clear();
            for (const Polygon& piece : pieces) {
                for (Polygon& part : splitPolygonByPlane(piece, plane, kBand))
                    next.push_back(std::move(part));
            }
            pieces.swap(next);
            // Tested after every plane, so a triangle with many cuts stops early instead of
            // growing without bound.
            if (pieces_ + pieces.size() > kPieceLimit)
                fail("CHT interface partition exceeds the mesh complexity limit.");
        }

        for (const Polygon& piece : pieces) {
            // After the cuts a piece should lie wholly inside or outside a contact area, so one
            // inner point can decide. The mean of the corners is inside because the pieces are
            // convex.
            Point3 g{0, 0, 0};
            for (const Point3& p : piece)
                g = add(g, p);
            g = scale(g, 1.0 / static_cast<double>(piece.size()));
            int neighbour = -1;
            for (const Contact& contact : contacts) {
                if (!liesOn(*contact.triangle, g))
                    continue;
                // Several triangles of the same region may hold the point, for example on their
                // common edge; only a second region is an error.
                if (neighbour < 0)
                    neighbour = static_cast<int>(contact.region);
                else if (neighbour != static_cast<int>(contact.region))
                    fail("More than two regions meet on the same interface area.");
            }
            if (neighbour >= 0)
                interfaceFound_ = true;
            const std::pair<int, int> key{tau.region, neighbour};
            auto [it, added] = faceOfKey.try_emplace(key, static_cast<int>(keys.size()));
            if (added)
                keys.push_back(key);
            const std::uint64_t base = output.vertices.size();
            for (const Point3& p : piece)
                output.vertices.push_back(add(scale(p, d_), c_));
            // A fan from the first corner, valid for convex pieces: five corners give (0, 1, 2),
            // (0, 2, 3) and (0, 3, 4).
            for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
                output.triangles.push_back({base, base + k, base + k + 1});
                output.face_index.push_back(it->second);
            }
            ++pieces_;
        }
    }

    const BooleanResult rebuilt = rebuildEditedMesh(std::move(output), t_);
    if (rebuilt.status != 0 || rebuilt.solids.size() != 1)
        fail(rebuilt.message.empty() ? "CHT partition did not retain one closed body."
                                     : rebuilt.message);
    std::vector<std::vector<int>> origins;
    std::vector<int> neighbours;
    for (const auto& list : rebuilt.faceSources[0]) {
        // A rebuilt face must go back to exactly one key, or its neighbour would be undefined. The
        // face number in the source is the face_index written above, hence the lookup in keys.
        if (list.size() != 1)
            fail("Ambiguous CHT face provenance.");
        const auto& key = keys.at(static_cast<std::size_t>(list[0].face));
        origins.push_back({key.first});
        neighbours.push_back(key.second);
    }
    result.regionSolids.push_back(rebuilt.solids[0]);
    result.faceOrigins.push_back(std::move(origins));
    result.faceNeighbours.push_back(std::move(neighbours));
}

void Partition::unite(RegionInterfaceResult& result) const
{
    BooleanOptions options;
    options.surfaceTolerance = t_;
    options.complexityLimit = kPieceLimit;
    std::vector<Solid> bodies{working_[0]};
    for (std::size_t i = 1; i < working_.size(); ++i) {
        bodies.push_back(working_[i]);
        bool united = true;
        while (united) {
            united = false;
            // A pair is merged only when its union is one solid; otherwise both stay as they are.
            // After a merge the search starts again, because the larger body may now reach others:
            // with A and B apart, adding C between them gives AC and then ACB.
            for (std::size_t p = 0; p < bodies.size() && !united; ++p) {
                for (std::size_t q = p + 1; q < bodies.size() && !united; ++q) {
                    BooleanResult r = triangulatedBoolean(bodies[p], bodies[q], 0, {}, {}, options);
                    if (r.status != 0)
                        fail(r.message);
                    if (r.solids.size() == 1) {
                        bodies[p] = std::move(r.solids[0]);
                        // Since q is greater than p, erasing it does not move the merged body.
                        bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(q));
                        united = true;
                    }
                }
            }
        }
    }
    result.unionBodies = std::move(bodies);
}

RegionInterfaceResult Partition::run()
{
    RegionInterfaceResult result;
    prepare();
    for (std::size_t a = 0; a < regions_.size(); ++a)
        partitionRegion(a, result);
    // Starts from a new result, so the solids already divided are not handed out, and the unions
    // are skipped.
    if (!interfaceFound_) {
        RegionInterfaceResult none;
        none.noSharedInterface = true;
        none.message = "The volume regions do not share a matching face interface. Use the same "
                       "surface accuracy for mating curved regions.";
        return none;
    }
    unite(result);
    double united = 0;
    for (const Solid& body : result.unionBodies)
        united += volume(body);
    // Overlap makes the union smaller than the sum: two volumes of 10 sharing 1 unite to 19, far
    // outside the tolerance of 2e-6. The lower bound keeps the tolerance above zero for tiny
    // models.
    if (std::abs(united - totalVolume_) > std::max(1e-18, totalVolume_) * 1e-7)
        fail("CHT regions overlap or their curved surface approximations do not match.");
    result.success = true;
    return result;
}

}  // namespace

std::pair<double, double>
scoreTessellationMatch(const Point3& centre, double diagonal, const Solid& region,
                       const std::vector<std::unique_ptr<TriangleSet>>& meshBodySets,
                       SolidMesh candidate)
{
    // candidate is a copy, so the caller's mesh stays in model units. The centre and diagonal must
    // be those used for meshBodySets, or nothing would line up.
    normalise(candidate, centre, diagonal);
    const auto set = buildTriangleSet(candidate, faceCount(region), {}, false, 2e-11);
    double curved = 0;
    double planar = 0;
    std::vector<std::uint64_t> candidates;
    for (const TriangleRecord& t : set->triangles) {
        const Point3 g = scale(add(add(t.p0, t.p1), t.p2), 1.0 / 3.0);
        bool curvedMark = false;
        bool planarMark = false;
        for (const auto& other : meshBodySets) {
            other->tree.queryBoxSorted(t.bounds, kContact, candidates);
            for (std::uint64_t index : candidates) {
                const TriangleRecord& h = other->triangles[index];
                if (!(dot(t.normal, h.normal) < -0.999999999) || !liesOn(h, g))
                    continue;
                if (other->regionPlanar[static_cast<std::size_t>(h.region)])
                    planarMark = true;
                else
                    curvedMark = true;
            }
        }
        const double area = 0.5 * magnitude(cross(subtract(t.p1, t.p0), subtract(t.p2, t.p0)));
        // Each triangle counts once with its whole area, judged by its centroid alone, and a
        // curved match takes precedence over a planar one.
        if (curvedMark)
            curved += area;
        else if (planarMark)
            planar += area;
    }
    return {curved, planar};
}

RegionInterfaceResult buildRegionInterfaces(const std::vector<Solid>& regions)
{
    try {
        Partition partition(regions);
        return partition.run();
    } catch (...) {
        // Built afresh, so nothing from the interrupted run reaches the caller except the message.
        RegionInterfaceResult failed;
        failed.message = failureMessage(std::current_exception());
        return failed;
    }
}

}  // namespace vrix::geometry
