// system/snappyHexMeshDict of one OpenFOAM meshing run.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "geometry/model/simulationexport.h"
#include "mesh/workflow/curvaturerefinement.h"
#include "mesh/workflow/numbertext.h"
#include "mesh/workflow/seedpoint.h"
#include "platform/prompt.h"
#include "project/projectfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <numbers>

namespace {

// One STL file of curved surface parts. The file path is relative to constant/triSurface, and
// level is the finest refinement level requested close to it.
struct CurvatureRefinementSurface {
    QString name;
    QString file;
    int level = 0;
};

// A padded box around an internal surface, inside which cells are refined to level. Section D
// writes the box and section G its level, linked by the name.
struct RefinementBand {
    QString name;
    QVector3D lower;
    QVector3D upper;
    int level = 0;
};

// Uses textG()'s default digits. The mesh seed does not go through here, because it needs more
// digits to stay off the grid faces.
QString g(double value)
{
    return vrix::mesh::textG(value);
}

QString triple(float x, float y, float z)
{
    return QStringLiteral("(%1 %2 %3)").arg(g(x), g(y), g(z));
}

QString triple(const QVector3D& p)
{
    return triple(p.x(), p.y(), p.z());
}

// The prefix is added when the internal folder is listed. Once internal surfaces join the outer
// ones in a single map, it is the one mark that tells them apart.
bool isInternalFile(const QString& file)
{
    return file.startsWith(QLatin1String("internal/"), Qt::CaseInsensitive);
}

// "*.stl" files directly in the folder, in the file system's listing order.
QFileInfoList stlFiles(const QString& folder)
{
    // The order does not reach the dictionary: callers put the files into a QMap, which sorts by
    // name.
    return QDir(folder).entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Unsorted);
}

void logError(const QString& message)
{
    Logger::instance().log(2, QString(), message);
}

}  // namespace

// The key must already be lower case, since only the name is trimmed and lowered. "Main-Inlet"
// matches "inlet"; "inlet2" does not.
bool patchNameMatches(const QString& name, const QString& key)
{
    const QString n = name.trimmed().toLower();
    return n == key || n.startsWith(key + QLatin1Char('-')) || n.endsWith(QLatin1Char('-') + key) ||
           n.contains(QLatin1Char('-') + key + QLatin1Char('-'));
}

// Collects the surfaces, derives the curvature and planar files from them, then writes the
// dictionary section by section. Zone levels must be set beforehand, as setAndRunMesh() does, and
// planarPatches is used again by constrainPlanarMesh(). A false return can leave a partly written
// file, so the run has to stop there, as generateMesh() does.
bool Mesh::snappyHexMeshDict()
{
    const QString triSurface = caseDir + QStringLiteral("/constant/triSurface");
    const CancelTest cancel = [this] {
        return abortRequested;
    };

    // A. Inputs.
    QVector3D seed(0.0f, 0.0f, 0.0f);
    // Tells a seed read from the project from the default origin; this decides which hint the
    // search in the closed domain starts from.
    bool seedFromProject = false;
    {
        QJsonObject root;
        // The project file lies in the folder above the case folder.
        const QString projectFolder = QFileInfo(caseDir).absolutePath();
        if (readJsonObjectFile(projectFilePath(projectFolder), root)) {
            const QJsonValue location = root.value(QStringLiteral("01_Geometry"))
                                            .toObject()
                                            .value(QStringLiteral("locationInMesh"));
            // Only an array of exactly three entries is accepted; an entry that is not a number
            // reads as 0.
            if (location.isArray() && location.toArray().size() == 3) {
                const QJsonArray xyz = location.toArray();
                seed = QVector3D(float(xyz[0].toDouble(0.0)), float(xyz[1].toDouble(0.0)),
                                 float(xyz[2].toDouble(0.0)));
                seedFromProject = true;
            }
        }
    }
    const QString system = caseDir + QStringLiteral("/system");
    QDir().mkpath(system);

    // Outer surfaces, name to file relative to triSurface. baseName() stops at the first dot, so
    // "duct.v2.stl" becomes "duct", and of two files with the same base name the one listed last
    // stays.
    QMap<QString, QString> surfaces;
    for (const QFileInfo& info : stlFiles(triSurface)) {
        const QString name = info.baseName();
        // The closed geometry is handled on its own below, as the bound of the whole domain, and
        // so must not become a patch surface here.
        if (name.compare(QLatin1String("closed_geometry"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive))
            continue;
        surfaces.insert(name, info.fileName());
    }
    // Held apart until it is known whether there are regions, because only then is it decided if
    // they are meshed as surfaces.
    QMap<QString, QString> internals;
    for (const QFileInfo& info : stlFiles(triSurface + QStringLiteral("/internal"))) {
        const QString name = info.baseName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive))
            internals.insert(name, QStringLiteral("internal/") + info.fileName());
    }
    const QMap<QString, vrix::geometry::Point3> domains =
        vrix::geometry::readSimulationDomains(triSurface);
    QMap<QString, QString> regions;
    for (const QFileInfo& info : stlFiles(triSurface + QStringLiteral("/regions"))) {
        const QString name = info.baseName();
        if (name.isEmpty())
            continue;
        regions.insert(name, QStringLiteral("regions/") + info.fileName());
        std::optional<QVector3D> hint;
        // Looked up by the complete base name, unlike the key above: for "a.b.stl" the domain is
        // "a.b" and the region "a".
        const auto domain = domains.constFind(info.completeBaseName());
        if (domain != domains.cend())
            hint = QVector3D(float(domain->x), float(domain->y), float(domain->z));
        QVector3D found;
        // The point itself is not written anywhere, as the zones are set by cellZoneInside. The
        // search serves as a check: a region without an interior point stops the run before any
        // mesher starts.
        if (!findInteriorSeedPoint(info.absoluteFilePath(), found, meshSize, hint)) {
            logError(
                QStringLiteral("No interior mesh seed could be found for region %1.").arg(name));
            return false;
        }
    }
    // Internal surfaces do not count here: at least one outer surface is needed.
    if (surfaces.isEmpty()) {
        vrix::Prompt::warning(nullptr, QStringLiteral("snappyHexMeshDict"),
                              QStringLiteral("No STL files found in constant/triSurface.\n"
                                             "snappyHexMeshDict generation skipped."));
        return false;
    }
    const QString target = system + QStringLiteral("/snappyHexMeshDict");
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        vrix::Prompt::warning(nullptr, QStringLiteral("snappyHexMeshDict"),
                              QStringLiteral("Cannot write system/snappyHexMeshDict."));
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);

    // B. Header and switches.
    const QStringList layerNames = layerSurfaceNames();
    out << "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
           "    class       dictionary;\n    object      snappyHexMeshDict;\n}\n\n"
           "castellatedMesh true;\nsnap            true;\naddLayers       "
        << (layerNames.isEmpty() ? "false" : "true") << ";\n\n";

    // C. Preparation.
    const bool haveRegions = !regions.isEmpty();
    // With regions the internal surfaces stay out of the map, so the later branches for internal
    // files find nothing to do.
    if (!haveRegions)
        for (auto it = internals.cbegin(); it != internals.cend(); ++it)
            surfaces.insert(it.key(), it.value());
    // Names already taken in the geometry section: surfaces, regions with their suffix, and zones.
    // Generated curvature names must avoid them, or one dictionary entry would clash with another.
    QSet<QString> used;
    for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it)
        used.insert(it.key());
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        used.insert(it.key() + QStringLiteral("_region"));
    for (int i = 0; i < refinementZones.size(); ++i)
        used.insert(zoneDisplayName(refinementZones[i], i));

    QList<CurvatureRefinementSurface> curvature;
    // An angle of zero or less turns curvature refinement off, here and in the curvatureLevel
    // entries below.
    if (curvatureAngleDeg > 0.0) {
        for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it) {
            // Curvature is followed on outer surfaces only.
            if (isInternalFile(it.value()))
                continue;
            // Refinement level to the STL file written for it; each one becomes its own geometry
            // entry.
            QMap<int, QString> levelFiles;
            QString error;
            if (!writeCurvatureRefinementSurfaces(triSurface + QLatin1Char('/') + it.value(),
                                                  triSurface + QStringLiteral("/curvature"),
                                                  meshSize, curvatureAngleDeg, levelFiles, error,
                                                  cancel)) {
                logError(error);
                if (!abortRequested)
                    vrix::Prompt::warning(nullptr, tr("Mesh curvature"), error);
                return false;
            }
            for (auto level = levelFiles.cbegin(); level != levelFiles.cend(); ++level) {
                // Counts up from the list size until a name is free. If a zone is already called
                // vrixCurvature_0, the first file gets vrixCurvature_1; the second also starts at
                // 1, finds it taken and gets vrixCurvature_2.
                int n = int(curvature.size());
                while (used.contains(QStringLiteral("vrixCurvature_%1").arg(n)))
                    ++n;
                const QString name = QStringLiteral("vrixCurvature_%1").arg(n);
                used.insert(name);
                curvature.append(
                    {name, QStringLiteral("curvature/") + QFileInfo(level.value()).fileName(),
                     level.key()});
            }
        }
    }
    {
        QString error;
        // Comes after the curvature loop, so that loop works on the surface files as they were
        // listed above.
        if (!splitPlanarSurfaces(surfaces, triSurface, meshSize, planarPatches, error, cancel)) {
            logError(error);
            if (!abortRequested)
                vrix::Prompt::warning(nullptr, tr("Mesh geometry"), error);
            return false;
        }
    }
    // Leads from a split piece back to its surface, so that section F can give the piece the type
    // and settings of the surface it came from.
    QHash<QString, QString> planarOwner;
    for (const PlanarPatch& p : planarPatches)
        planarOwner.insert(p.name, p.surfaceName);
    const QHash<QString, mshSurface> settings = surfaceSettingsByName();

    // D. Geometry.
    out << "geometry\n{\n";
    for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it) {
        out << "    " << it.key() << "\n    {\n        type triSurfaceMesh;\n        file \""
            << it.value() << "\";\n";
        // Gives the STL regions that lie on a grid plane the name of their planar patch, so that
        // the mesh patch can be found under that name later.
        QStringList regionLines;
        for (const PlanarPatch& p : planarPatches)
            if (p.surfaceName == it.key() && !p.regionName.isEmpty() && p.gridAxis >= 0)
                regionLines.append(QStringLiteral("            ") + p.regionName +
                                   QStringLiteral(" { name ") + p.name + QStringLiteral("; }"));
        if (!regionLines.isEmpty())
            out << "        regions\n        {\n"
                << regionLines.join(QLatin1Char('\n')) << "\n        }\n";
        out << "    }\n";
    }
    for (const CurvatureRefinementSurface& c : curvature)
        out << "    " << c.name << "\n    {\n        type triSurfaceMesh;\n        file \""
            << c.file << "\";\n    }\n";
    // Porous internal surfaces get no entry under refinementSurfaces, so a box around them does
    // the refining instead. The same box is made for other internal surfaces that are not walls.
    QList<RefinementBand> bands;
    for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it) {
        if (!isInternalFile(it.value()))
            continue;
        const auto s = settings.constFind(it.key().trimmed().toLower());
        // Needs a stored setting with refinement switched on and a positive size; the negated
        // comparison also turns away NaN.
        if (s == settings.cend() || !(s->porous || !s->wall) || !s->refinement || !(s->size > 0.0))
            continue;
        const QString path = triSurface + QLatin1Char('/') + it.value();
        if (!QFileInfo::exists(path))
            continue;
        const double size = std::max(1e-6, s->size);
        const StlBlock block = stlBoundingBlock({path}, 0.0, size);
        if (!block.anyVertex)
            continue;  // no ASCII vertex to bound
        const auto bounds =
            pointBounds(QList<QVector3D>(block.corners.begin(), block.corners.end()));
        // Three quarters of the target cell on every side: a size of 0.01 pads by 0.0075, so even
        // a flat surface gets a box 0.015 thick rather than one without volume.
        const float pad = float(size * 0.75);
        const QVector3D padding(pad, pad, pad);
        const int level = refinementLevelForSize(s->size);
        // Level 0 is the background cell size, so a box would refine nothing.
        if (level <= 0)
            continue;
        const RefinementBand band{it.key() + QStringLiteral("_refBand"), bounds[0] - padding,
                                  bounds[1] + padding, level};
        bands.append(band);
        out << "    " << band.name << "\n    {\n        type searchableBox;\n        min "
            << triple(band.lower) << ";\n        max " << triple(band.upper) << ";\n    }\n";
    }
    const QString closedFile = triSurface + QStringLiteral("/closed_geometry.stl");
    const bool haveClosed = QFileInfo::exists(closedFile);
    if (haveClosed) {
        // The search starts from the project's seed if there is one, else from the first domain by
        // name, else from the origin.
        QVector3D hint(0.0f, 0.0f, 0.0f);
        if (seedFromProject)
            hint = seed;
        else if (!domains.isEmpty())
            hint = QVector3D(float(domains.first().x), float(domains.first().y),
                             float(domains.first().z));
        QVector3D found;
        if (!findInteriorSeedPoint(closedFile, found, meshSize, hint)) {
            logError(QStringLiteral("No interior mesh seed could be found in the closed domain."));
            vrix::Prompt::warning(nullptr, QStringLiteral("Mesh domain"),
                                  QStringLiteral("Could not find a point inside the closed "
                                                 "domain. Check the exported surface before "
                                                 "generating the mesh."));
            return false;
        }
        // The point found replaces even the project's seed, which served as a hint. Without a
        // closed geometry the project's seed, or the origin, is used as it stands.
        seed = found;
    }
    // The seed is looked up in the castellated mesh: on a face, edge or corner of the grid it
    // belongs to no cell. It is written with the digits that keep it off them.
    std::array<double, 3> location{double(seed.x()), double(seed.y()), double(seed.z())};
    if (const std::optional<BackgroundGrid> grid = backgroundGrid())
        location = grid->offGrid(location);
    if (haveClosed)
        Logger::instance().log(0, QString(),
                               QStringLiteral("Regular meshing region seed: (%1 %2 %3), selected "
                                              "with surface clearance.")
                                   .arg(vrix::mesh::textG(location[0], 10),
                                        vrix::mesh::textG(location[1], 10),
                                        vrix::mesh::textG(location[2], 10)));
    // Section G refers to closed_geometry when cellsPerGap is above 0, and snappyHexMesh needs a
    // geometry entry of that name. Keep this condition at least as wide as the one there.
    if (haveClosed && (haveRegions || cellsPerGap > 0))
        out << "    closed_geometry\n    {\n        type triSurfaceMesh;\n        file "
               "\"closed_geometry.stl\";\n    }\n";
    // The suffix leaves the plain region name free for the face zone and cell zone written in
    // section F.
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        out << "    " << it.key() << "_region\n    {\n        type triSurfaceMesh;\n        file \""
            << it.value() << "\";\n    }\n";
    // The names come from zoneDisplayName() with the same index as in section G; the two must
    // agree for the refinement to find its shape.
    for (int i = 0; i < refinementZones.size(); ++i) {
        const mshZone& z = refinementZones[i];
        out << "    " << zoneDisplayName(z, i) << "\n    {\n";
        if (normalizedZoneShape(z) == QLatin1String("cylinder")) {
            // Points 1 and 3 are the ends of the axis, and point 2 gives the radius by its
            // distance from point 1. With point 1 at (0 0 0) and point 2 at (0 3 4) the radius is
            // 5.
            const float rx = z.px2 - z.px1, ry = z.py2 - z.py1, rz = z.pz2 - z.pz1;
            const float radius = std::sqrt(rx * rx + ry * ry + rz * rz);
            out << "        type searchableCylinder;\n        point1 "
                << triple(z.px1, z.py1, z.pz1) << ";\n        point2 "
                << triple(z.px3, z.py3, z.pz3) << ";\n        radius " << g(radius) << ";\n";
        } else {
            out << "        type searchableBox;\n        min " << triple(z.xmin, z.ymin, z.zmin)
                << ";\n        max " << triple(z.xmax, z.ymax, z.zmax) << ";\n";
        }
        out << "    }\n";
    }
    out << "}\n\n";

    // E. castellatedMeshControls.
    out << "castellatedMeshControls\n{\n    maxLocalCells " << maxLocalCells
        << ";\n    maxGlobalCells " << qulonglong(maxGlobalCells)
        << ";\n    minRefinementCells 10;\n    nCellsBetweenLevels 1;\n"
           "    resolveFeatureAngle "
        << g(curvatureAngleDeg > 0.0 ? std::min(curvatureAngleDeg, 30.0) : 30.0)
        << ";\n    allowFreeStandingZoneFaces " << (haveRegions ? "false" : "true") << ";\n";
    // Left out, snappyHexMesh takes planarAngle from resolveFeatureAngle, which is up to 30
    // degrees here.
    if (cellsPerGap > 0)
        out << "    planarAngle 1;\n";
    // Level 0 offers the edges for snapping without refining the cells along them. The planar
    // edges follow in the same way when there are planar patches.
    out << "    features\n    (\n        {\n            file \"closed_geometry.eMesh\";\n"
           "            level 0;\n        }\n";
    if (!planarPatches.isEmpty())
        out << "        { file \"planar/vrixPlanar.eMesh\"; level 0; }\n";
    out << "    );\n";

    // F. refinementSurfaces.
    out << "    refinementSurfaces\n    {\n";
    for (auto it = surfaces.cbegin(); it != surfaces.cend(); ++it) {
        // A split piece is judged by its surface's name: type, settings and level come from the
        // owner, while the entry is written under the piece's own name.
        const QString className = planarOwner.value(it.key(), it.key()).toLower();
        // Keep these tests in step with restoredPatchType() in meshplanar.cpp, which sets the type
        // again when the pieces are merged.
        const bool patch = patchNameMatches(className, QStringLiteral("inlet")) ||
                           patchNameMatches(className, QStringLiteral("outlet")) ||
                           patchNameMatches(className, QStringLiteral("symmetry")) ||
                           className.startsWith(QLatin1String("sym")) ||
                           patchNameMatches(className, QStringLiteral("freestream")) ||
                           className.startsWith(QLatin1String("free"));
        const auto s = settings.constFind(className);
        const bool hasSettings = s != settings.cend();
        const bool internal = isInternalFile(it.value());
        bool faceZone = false;
        if (internal) {
            // Of the internal surfaces, walls and interfaces pass; porous ones and those with
            // neither a matching setting nor an interface name are skipped. One marked both wall
            // and porous is skipped too.
            faceZone = (hasSettings && (s->wall || s->porous)) || isInterfaceSurfaceName(it.key());
            if (!faceZone || (hasSettings && s->porous))
                continue;
        }
        // Internal surfaces start one level finer than outer ones, and a size setting can raise
        // the level but not lower it: a setting that works out at level 0 still leaves an internal
        // surface at 1.
        int level = internal ? 1 : 0;
        if (hasSettings && s->refinement && s->size > 0.0)
            level = std::max(level, refinementLevelForSize(s->size));
        // The minimum and maximum level are equal, so sharp angles on the surface do not refine
        // further than the rest of it.
        out << "        " << it.key() << "\n{\n            level (" << level << ' ' << level
            << ");\n";
        if (!internal) {
            // Asks for cellsPerGap cells across a gap, refining up to level 6. gapSelf also counts
            // gaps between parts of the same surface.
            if (cellsPerGap > 0)
                out << "            gapLevel (" << cellsPerGap
                    << " 0 6);\n            gapMode inside;\n            gapSelf true;\n";
            // Turns the angle one cell may span into cells per radius of curvature, which is 1
            // over the angle in radians. For 15 degrees, 180 / (3.1416 * 15) is 3.82, rounded up
            // to 4, so that a cell spans no more than the set angle.
            if (curvatureAngleDeg > 0.0)
                out << "            curvatureLevel ("
                    << int(std::ceil(180.0 / (std::numbers::pi * curvatureAngleDeg)))
                    << " 0 6 -1);\n";
        }
        // An internal surface becomes a zone of faces inside the mesh and not a boundary, so it
        // gets no patch type.
        if (faceZone)
            out << "            faceZone " << it.key()
                << "Faces;\n            faceType internal;\n";
        else
            out << "            patchInfo { type " << (patch ? "patch" : "wall") << "; }\n";
        out << "}\n";
    }
    // Each region's surface bounds its cell zone, and the faces between two zones are snapped
    // onto it as the outer boundary is: the interface lies on the drawn face and each region
    // holds its body's volume. The zones take the region names.
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        out << "        " << it.key() << "_region\n{\n            level (0 0);\n"
            << "            faceZone " << it.key() << ";\n            cellZone " << it.key()
            << ";\n            cellZoneInside inside;\n}\n";
    out << "    };\n";

    // G. refinementRegions.
    out << "    refinementRegions\n    {\n";
    // In mode inside the distance 1E15 has no effect. Level 0 adds no refinement of its own; the
    // entry is there for gapLevel, which refines narrow gaps in the volume.
    if (cellsPerGap > 0 && haveClosed)
        out << "        closed_geometry\n        {\n            mode inside;\n"
               "            levels ((1E15 0));\n            gapLevel ("
            << cellsPerGap << " 0 6);\n            gapMode inside;\n        }\n";
    for (const CurvatureRefinementSurface& c : curvature) {
        out << "        " << c.name
            << "\n        {\n            mode distance;\n"
               "            levels (";
        // Each level reaches as far as the diagonal of a cell one level coarser. With a mesh size
        // of 0.1 and level 3 this gives (0.0433013 3)(0.0866025 2)(0.173205 1). Counting down
        // matters: distance mode expects growing distances with falling levels.
        for (int k = c.level; k >= 1; --k)
            out << '(' << g(std::sqrt(3.0) * meshSize * std::pow(2.0, 1 - k)) << ' ' << k << ')';
        out << ");\n        }\n";
    }
    // Zones without refinement, such as purely rotating or porous ones, stay in the geometry but
    // get no level here.
    for (int i = 0; i < refinementZones.size(); ++i)
        if (refinementZones[i].refinement)
            out << "        " << zoneDisplayName(refinementZones[i], i)
                << "\n        {\n            mode inside;\n            levels ((1E15 "
                << refinementZones[i].level << "));\n        }\n";
    for (const RefinementBand& band : bands)
        out << "        " << band.name
            << "\n        {\n            mode inside;\n            levels ((1E15 " << band.level
            << "));\n        }\n";
    out << "    }\n";
    // snappyHexMesh keeps the cells connected to this point and removes the rest, so the seed
    // decides which side of the surfaces is meshed.
    out << "    locationInMesh (" << vrix::mesh::textG(location[0], 12) << ' '
        << vrix::mesh::textG(location[1], 12) << ' ' << vrix::mesh::textG(location[2], 12)
        << ");\n}\n\n";

    // H. snapControls.
    int refinedZones = 0;
    for (const mshZone& z : refinementZones)
        if (z.refinement)
            ++refinedZones;
    // A flag, not a count: any number of refined surfaces adds 1 to the sum below. A size at or
    // above the mesh size does not count as refined.
    int refinedSurface = 0;
    for (const mshSurface& s : surfaceRefinements)
        if (s.refinement && s.size > 0.0 && s.size < meshSize)
            refinedSurface = 1;
    const double sharp = std::clamp(sharpFraction, 0.0, 1.0);
    // Planar patches need at least 30 feature snap iterations, which lifts all three choices below
    // (12, 20 and 28) to 30.
    const int planarSnap = planarPatches.isEmpty() ? 0 : 30;
    int smoothPatch = 4, solveIter = 30, featureSnap = std::max(12, planarSnap);
    double tolerance = 2.0;
    // The strictest settings need three refined zones, or two plus a refined surface, or a sharp
    // fraction of at least 0.1. One zone plus a refined surface sums to 2 and takes the middle
    // settings.
    if (refinedZones + refinedSurface > 2 || sharp >= 0.1) {
        smoothPatch = 8, tolerance = 1.2, solveIter = 36, featureSnap = std::max(28, planarSnap);
    } else if (refinedZones > 0 || refinedSurface == 1) {
        smoothPatch = 6, tolerance = 1.6, solveIter = 40, featureSnap = std::max(20, planarSnap);
    }
    // Exactly one kind of feature snapping is on. Explicit snapping uses the eMesh files listed
    // under features; with regions the implicit kind takes its edges from the surfaces instead.
    out << "snapControls\n{\n    nSmoothPatch " << smoothPatch << ";\n    tolerance    "
        << g(tolerance) << ";\n    nSolveIter   " << solveIter
        << ";\n    nRelaxIter   5;\n    nFeatureSnapIter " << featureSnap
        << ";\n    explicitFeatureSnap " << (haveRegions ? "false" : "true")
        << ";\n    implicitFeatureSnap " << (haveRegions ? "true" : "false")
        << ";\n    multiRegionFeatureSnap "
        << (surfaces.size() > 1 || !planarPatches.isEmpty() ? "true" : "false")
        << ";\n    strictRegionSnap true;\n}\n\n";

    // I. addLayersControls.
    writeLayersSection(out, surfaces, settings);

    // J. meshQualityControls.
    out << "meshQualityControls\n{\n"
           "    maxNonOrtho               65;\n"
           "    maxBoundarySkewness       4;\n"
           "    maxInternalSkewness       4;\n"
           "    maxConcave                80;\n"
           "    minVol                    -1e30;\n"
           "    minArea                   -1;\n"
           "    minTetQuality             1e-30;\n"
           "    minFaceWeight             0.02;\n"
           "    minVolRatio               0.01;\n"
           "    minTwist                  0.02;\n"
           "    minTriangleTwist          0.02;\n"
           "    minDeterminant            0.001;\n"
           "    minFlatness               0.5;\n"
           "    nSmoothScale              4;\n"
           "    errorReduction            0.75;\n"
           "}\n\n"
           "mergeTolerance 1e-6;\n";

    // K. Close; with layers the second-stage dictionary follows.
    out.flush();
    // The text is flushed and the file closed before the status is read, so that a write that
    // fails late, as on a full disk, is noticed.
    file.close();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        return false;
    // Called after the close, so the first dictionary is complete on disk when its path is handed
    // on. The second snappyHexMesh run in generateMesh() uses the layers dictionary.
    if (!layerNames.isEmpty())
        return writeLayersDictionary(target);
    return true;
}
