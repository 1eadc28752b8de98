// The store's bodies and internal surfaces offered for simulation.
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/geostore.h"

#include <TopoDS.hxx>

using namespace vrix::geometry;

// Fills both outputs from the store. On the first failure it empties them again and puts a
// translated message in error, which may be null, so a false return does not leave a partial
// result behind.
bool geoStore::simulationRegions(std::vector<SimulationBody>& bodies,
                                 QMap<QString, SurfaceMesh>& internalSurfaces, QString* error)
{
    bodies.clear();
    internalSurfaces.clear();
    if (error)
        error->clear();
    auto fail = [&](const QString& message) {
        bodies.clear();
        internalSurfaces.clear();
        if (error)
            *error = message;
        return false;
    };

    for (const QString& name : solidBodyNames()) {
        SimulationBody body;
        body.name = name.toStdString();
        if (!nativeSolid(name, body.solid, 0.0))
            return fail(tr("Region %1 could not be converted to native geometry.").arg(name));
        const QStringList keys = faceKeys(name);
        // faceNames is matched to the solid's faces by position, so there must be as many keys as
        // faces.
        if (keys.size() != faceCount(body.solid))
            return fail(tr("Face assignments for region %1 could not be mapped.").arg(name));
        // A face without an assigned name gets an empty string. Skipping it would shift the names
        // of the faces after it.
        for (const QString& key : keys)
            body.faceNames.push_back(boundaryNameByKey.value(key).trimmed().toStdString());
        bodies.push_back(std::move(body));
    }

    QStringList candidates = storedSurfaces.keys();
    for (auto it = storedShapes.cbegin(); it != storedShapes.cend(); ++it)
        if (!it.value().IsNull() && it.value().ShapeType() == TopAbs_FACE)
            candidates.append(it.key());
    for (const QString& candidate : candidates) {
        const auto surface = storedSurfaces.constFind(candidate);
        const bool native = surface != storedSurfaces.cend();
        if (native && surface.value().construction)
            continue;
        const QStringList keys = faceKeys(candidate);
        if (keys.isEmpty())
            continue;
        const QString internalName = internalNameByKey.value(keys.front()).trimmed();
        if (internalName.isEmpty())
            continue;
        SurfaceMesh mesh;
        // A candidate missing from storedSurfaces came from the TopAbs_FACE loop, which is what
        // makes the TopoDS::Face cast valid.
        if (native) {
            mesh = tessellateSurface(surface.value(), 2e-4);
        } else if (!triangulateOcctFace(TopoDS::Face(storedShapes.value(candidate)), mesh)) {
            return fail(tr("Internal surface %1 could not be converted to native triangles.")
                            .arg(candidate));
        }
        if (mesh.triangles.empty())
            return fail(tr("Internal surface %1 is empty.").arg(candidate));
        SurfaceMesh& target = internalSurfaces[internalName];
        // Surfaces that share an internal name are joined into one mesh, so new indices are
        // shifted by the vertices already there. With 4 present, triangle 0, 1, 2 becomes 4, 5, 6.
        // The offset must be read before the insert.
        const std::uint64_t offset = target.vertices.size();
        target.vertices.insert(target.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
        for (const Triangle& t : mesh.triangles)
            target.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    return true;
}

// Names that are not solid bodies contribute nothing, and a key reported twice is kept once.
QSet<QString> geoStore::solidFaceKeys()
{
    QSet<QString> keys;
    for (const QString& name : allNames())
        if (isSolidBody(name))
            for (const QString& key : faceKeys(name))
                keys.insert(key);
    return keys;
}
