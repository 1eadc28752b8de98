/*
 * Turns named solid bodies into checked triangle surfaces for simulation: one surface and inner
 * seed point per region, boundary patches grouped by face name, the contacts between regions and a
 * closed outer surface. Bodies are first checked one by one; several bodies are then partitioned
 * together so that shared faces are known, while a single body is used as it is. Body, partition
 * and region lists share one index order, and the neighbour numbers and contact records refer to
 * it. Failures travel as exceptions inside and come out as a message from
 * prepareSimulationRegions.
 */
#include "geometry/model/simulationregions.h"

#include "geometry/ops/regioninterfaces.h"
#include "geometry/ops/selfintersection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// Takes the mesh by value so its vertex and triangle arrays can be moved. triangleFaces runs
// parallel to the triangles: entry k is the solid's face that triangle k came from.
SolidTessellation fromSolidMesh(SolidMesh mesh)
{
    SolidTessellation t;
    t.surface.vertices = std::move(mesh.vertices);
    t.surface.triangles = std::move(mesh.triangles);
    t.triangleFaces.assign(mesh.face_index.begin(), mesh.face_index.end());
    return t;
}

SolidMesh toSolidMesh(const SolidTessellation& t)
{
    SolidMesh mesh;
    mesh.vertices = t.surface.vertices;
    mesh.triangles = t.surface.triangles;
    mesh.face_index.assign(t.triangleFaces.begin(), t.triangleFaces.end());
    return mesh;
}

// Keeps the vertices shared within the source and shifts its indices by the target's old vertex
// count. The two meshes must be different objects, since a vector cannot insert a range of itself.
void appendMesh(SurfaceMesh& target, const SurfaceMesh& source)
{
    const std::uint64_t offset = target.vertices.size();
    target.vertices.insert(target.vertices.end(), source.vertices.begin(), source.vertices.end());
    for (const Triangle& t : source.triangles)
        target.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
}

// prepareSimulationRegions catches this, but checkSimulationBody and validateRegionSurface can
// also be called directly, and then the exception reaches their caller.
[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

PreparedSimulation prepare(const std::vector<SimulationBody>& bodies)
{
    PreparedSimulation result;
    if (bodies.empty())
        fail("No closed volume geometry was found.");
    std::vector<Solid> solids;
    std::set<std::string> names;
    for (const SimulationBody& body : bodies) {
        if (body.name.empty() || !names.insert(body.name).second)
            fail("Simulation regions must have unique nonempty names.");
        // There must be exactly one name per face, because names are looked up by face index
        // further down; an empty name is allowed and becomes "wall".
        if (!isValidSolid(body.solid) || int(body.faceNames.size()) != faceCount(body.solid))
            fail("A region has invalid geometry or face assignments.");
        // Checks the body by itself, before the partition can mix its defects with those of its
        // neighbours. This tessellation is discarded.
        validateRegionSurface(checkSimulationBody(body.solid, 0.0));
        solids.push_back(body.solid);
    }

    const bool several = bodies.size() > 1;
    RegionInterfaceResult partition;
    if (several) {
        partition = buildRegionInterfaces(solids);
        if (!partition.success)
            fail(partition.message);
        // The code below uses one index for bodies and partition results, so a region lost or
        // split here would attach names to the wrong solid.
        if (partition.regionSolids.size() != bodies.size())
            fail("The native domain count changed during interface preparation.");
    }

    for (std::size_t m = 0; m < bodies.size(); ++m) {
        const SimulationBody& body = bodies[m];
        SimulationRegion region;
        region.name = body.name;
        SolidTessellation tessellation;
        if (!several) {
            tessellation = checkSimulationBody(body.solid, 0.0);
            for (const std::string& name : body.faceNames)
                region.faceNames.push_back(name.empty() ? std::string("wall") : name);
            // A neighbour of -1 marks a face on the outside; with a single body that holds for
            // every face.
            region.faceNeighbours.assign(body.faceNames.size(), -1);
        } else {
            tessellation = fromSolidMesh(tessellateSolid(partition.regionSolids[m], 128));
            region.faceNeighbours.assign(partition.faceNeighbours[m].begin(),
                                         partition.faceNeighbours[m].end());
            // A face of the partitioned solid may stem from several faces of the original body, so
            // its name is derived from the whole list of sources.
            for (const auto& sources : partition.faceOrigins[m])
                region.faceNames.push_back(regionFaceName(
                    body.faceNames, std::vector<int>(sources.begin(), sources.end())));
        }
        validateRegionSurface(tessellation);
        std::string error;
        const auto meshBody = createMeshBody(toSolidMesh(tessellation), 0.0, error);
        if (!meshBody || !meshBody->interiorPoint(region.seed))
            fail("Could not find a reliable point inside region " + region.name + ".");
        if (tessellation.triangleFaces.size() != tessellation.surface.triangles.size() ||
            region.faceNames.size() != region.faceNeighbours.size())
            fail("Native face assignments could not be mapped to the simulation mesh.");
        for (std::size_t k = 0; k < tessellation.surface.triangles.size(); ++k) {
            const int f = tessellation.triangleFaces[k];
            if (f < 0 || std::size_t(f) >= region.faceNames.size())
                fail("Native face assignments could not be mapped to the simulation mesh.");
            const int j = region.faceNeighbours[std::size_t(f)];
            // Triangles facing another region belong to a contact and are left out of the boundary
            // patches.
            if (j >= 0) {
                if (std::size_t(j) >= bodies.size() || std::size_t(j) == m)
                    fail("An interface has an invalid neighboring region.");
                continue;
            }
            // The patch is created on first use, and faces with the same name share it even across
            // regions.
            appendTriangle(result.patches[region.faceNames[std::size_t(f)]], tessellation.surface,
                           tessellation.surface.triangles[k]);
        }
        // Moved only now, because the loop above still reads the tessellation.
        region.surface = std::move(tessellation.surface);
        region.triangleFaces = std::move(tessellation.triangleFaces);
        result.regions.push_back(std::move(region));
    }

    if (!several) {
        result.closedSurface = result.regions.front().surface;
    } else {
        for (const Solid& envelope : partition.unionBodies) {
            SolidTessellation t = fromSolidMesh(tessellateSolid(envelope, 128));
            validateRegionSurface(t);
            appendMesh(result.closedSurface, t.surface);
        }
        // Visiting pairs with i < j records a contact once, with region1 as the smaller index.
        for (std::size_t i = 0; i < bodies.size(); ++i)
            for (std::size_t j = i + 1; j < bodies.size(); ++j) {
                double areaI = 0.0, areaJ = 0.0;
                std::uint64_t countI = 0;
                const auto& neighboursI = partition.faceNeighbours[i];
                for (std::size_t f = 0; f < neighboursI.size(); ++f)
                    if (neighboursI[f] == int(j)) {
                        areaI += faceArea(partition.regionSolids[i], int(f));
                        ++countI;
                    }
                const auto& neighboursJ = partition.faceNeighbours[j];
                for (std::size_t f = 0; f < neighboursJ.size(); ++f)
                    if (neighboursJ[f] == int(i))
                        areaJ += faceArea(partition.regionSolids[j], int(f));
                // The comparison is relative: for an area of 2.0 the sides may differ by 2e-7. It
                // comes before the skip below so that a contact known only to region j, with areaI
                // 0 and areaJ 0.5, fails instead of being passed over. Two zero areas pass and are
                // skipped.
                if (std::abs(areaI - areaJ) > 1e-7 * std::max({areaI, areaJ, 1e-18}))
                    fail("The two sides of a native interface have different areas.");
                if (countI == 0)
                    continue;
                RegionInterface contact;
                contact.region1 = i;
                contact.region2 = j;
                contact.area = areaI;
                contact.facePairs = countI;
                const SimulationRegion& region = result.regions[i];
                // Triangles come from region i's side alone; adding those of j would cover the
                // contact twice.
                for (std::size_t k = 0; k < region.surface.triangles.size(); ++k)
                    if (region.faceNeighbours[std::size_t(region.triangleFaces[k])] == int(j))
                        appendTriangle(contact.surface, region.surface,
                                       region.surface.triangles[k]);
                if (contact.surface.triangles.empty())
                    fail("A native interface has no boundary triangles.");
                result.interfaceArea += areaI;
                result.interfaceFacePairs += countI;
                result.interfaces.push_back(std::move(contact));
            }
        // One contact in total is enough; a region that touches no other is accepted beside
        // regions that do.
        if (result.interfaces.empty())
            fail("The regions do not share a valid face-to-face interface.");
    }
    if (result.closedSurface.triangles.empty() || result.patches.empty())
        fail("The simulation has no closed classification surface or external boundary.");
    // Set as the last step, since the export refuses a result without it.
    result.ok = true;
    return result;
}

}  // namespace

SolidTessellation checkSimulationBody(const Solid& solid, double tolerance)
{
    if (!isValidSolid(solid) || !std::isfinite(tolerance) || tolerance < 0.0)
        fail("Invalid native simulation geometry or surface tolerance.");
    // Bodies that are already meshes skip the tolerance calculation, so the given tolerance has no
    // effect on them.
    if (solid.kind == SolidKind::Mesh)
        return fromSolidMesh(tessellateSolid(solid, 128));
    const SolidBounds bounds = boundingBox(solid);
    const double d = magnitude(subtract(bounds.second, bounds.first));
    if (!(d > 0.0) || !std::isfinite(d))
        fail("A simulation body has invalid bounds.");
    if (tolerance == 0.0)
        tolerance = 5e-4 * d;
    // A chord spanning 2 * theta on a circle of radius d deviates from the arc by d * (1 -
    // cos(theta)). Setting this equal to the tolerance gives theta, and pi / theta segments close
    // the circle. With the default tolerance c is 0.9995, theta about 0.03162 and n = 100,
    // whatever the size of the body.
    const double c = std::clamp(1.0 - tolerance / d, -1.0, 1.0);
    const double theta = std::acos(c);
    const double n =
        theta > 0.0 ? std::ceil(std::acos(-1.0) / theta) : std::numeric_limits<double>::infinity();
    // Tested before the cast to int, which is undefined for infinity. The limit is reached at a
    // tolerance of roughly 1.9e-5 of the diagonal.
    if (!std::isfinite(n) || n > 512.0)
        fail("The simulation surface tolerance exceeds the native tessellation limit.");
    int segments = std::max(16, int(n));
    // Rounds up to a multiple of four: 17 becomes 20, while 100 stays 100.
    segments = (segments + 3) / 4 * 4;
    return fromSolidMesh(tessellateSolid(solid, segments));
}

void validateRegionSurface(const SolidTessellation& tessellation)
{
    std::string error;
    if (!createMeshBody(toSolidMesh(tessellation), 0.0, error))
        fail(error);
    if (selfIntersects(toSolidMesh(tessellation)))
        fail("A simulation region has intersecting or overlapping triangles.");
}

// Source faces that agree on a name keep it, otherwise the result is "wall". With names {"inlet",
// "", "inlet"}, faces {0, 2} give "inlet" and faces {0, 1} give "wall". An empty list or an index
// out of range also counts as "wall".
std::string regionFaceName(const std::vector<std::string>& faceNames, const std::vector<int>& faces)
{
    std::set<std::string> distinct;
    for (int f : faces) {
        const std::string name =
            f >= 0 && std::size_t(f) < faceNames.size() ? faceNames[std::size_t(f)] : std::string();
        distinct.insert(name.empty() ? std::string("wall") : name);
    }
    return distinct.size() == 1 ? *distinct.begin() : std::string("wall");
}

// Gives the triangle three vertices of its own instead of sharing them, so a patch needs no index
// map but repeats corners: two adjacent triangles store six vertices.
void appendTriangle(SurfaceMesh& target, const SurfaceMesh& source, const Triangle& triangle)
{
    const std::uint64_t first = target.vertices.size();
    for (std::uint64_t v : triangle)
        target.vertices.push_back(source.vertices[v]);
    target.triangles.push_back({first, first + 1, first + 2});
}

PreparedSimulation prepareSimulationRegions(const std::vector<SimulationBody>& bodies)
{
    try {
        return prepare(bodies);
    } catch (const std::exception& e) {
        // A fresh result is returned so that no partly built regions or patches reach the caller
        // along with the message.
        PreparedSimulation failed;
        failed.message = e.what();
        return failed;
    }
}

}  // namespace vrix::geometry
