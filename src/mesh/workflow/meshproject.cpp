// The "02_Mesh" section of the project file.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "base/numberfields.h"
#include "project/projectfiles.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

// Points are single precision, written with their own shortest digits: a zone read from the
// file is written back as it was.
QJsonObject zoneJson(const mshZone& zone)
{
    // Widened directly to double, a single precision 0.1 would appear in the file as
    // 0.10000000149011612; singleAsWritten() prevents that for the nine coordinates. The shape is
    // stored in its normalized form, not as the zone holds it.
    return QJsonObject{{"name", zone.name},
                       {"zone_type", normalizedZoneShape(zone)},
                       {"refinement", zone.refinement},
                       {"porous", zone.porous},
                       {"rotating", zone.rotating},
                       {"px1", singleAsWritten(zone.px1)},
                       {"py1", singleAsWritten(zone.py1)},
                       {"pz1", singleAsWritten(zone.pz1)},
                       {"px2", singleAsWritten(zone.px2)},
                       {"py2", singleAsWritten(zone.py2)},
                       {"pz2", singleAsWritten(zone.pz2)},
                       {"px3", singleAsWritten(zone.px3)},
                       {"py3", singleAsWritten(zone.py3)},
                       {"pz3", singleAsWritten(zone.pz3)},
                       {"target_cell_size", zone.target_cell_size},
                       {"level", zone.level}};
}

// One element of the "surfaces" array. storeMeshSettings() rebuilds that array from scratch, so a
// key not listed here is lost at the next save.
QJsonObject surfaceJson(const mshSurface& s)
{
    return QJsonObject{{"name", s.name},
                       {"refinement", s.refinement},
                       {"wall", s.wall},
                       {"porous", s.porous},
                       {"size", s.size},
                       {"layers", s.layers},
                       {"layer_count", s.layer_count},
                       {"first_layer_thickness", s.first_layer_thickness},
                       {"layer_growth_ratio", s.layer_growth_ratio}};
}

}  // namespace

// Drops the result: a failed save is logged by storeMeshSettings() and does not stop the meshing
// run that calls this first.
void Mesh::writeMeshSettings()
{
    storeMeshSettings();
}

// Replaces the mesh section's settings, zones and surfaces with the current ones, and clears setup
// data of zones that no longer rotate. Returns whether the project file was updated.
bool Mesh::storeMeshSettings()
{
    const auto change = [this](QJsonObject& root) {
        // toObject() returns a copy, empty when the key is missing, so every changed level has to
        // be inserted back into its parent.
        QJsonObject mesh = root.value(QStringLiteral("02_Mesh")).toObject();
        const QJsonObject stored = mesh.value(QStringLiteral("mesh_set")).toObject();
        QJsonObject set{{"mesh_size", meshSize},
                        {"num_core", numCore},
                        {"cells_per_gap", cellsPerGap},
                        {"curvature_angle_deg", curvatureAngleDeg},
                        {"engine", lastMeshNative ? QStringLiteral("nativeDelaunay")
                                                  : QStringLiteral("snappyHexMesh")}};
        // Before the first run of an opened project (no cell size yet) the values of the last
        // run stay as stored.
        if (!(meshSize > 0.0))
            for (const char* key : {"mesh_size", "num_core", "engine"})
                if (stored.contains(QLatin1String(key)))
                    set.insert(QLatin1String(key), stored.value(QLatin1String(key)));
        // Keys of older files the settings replace go; keys the program does not know stay.
        mesh.insert(QStringLiteral("mesh_set"),
                    withUnknownKeysOf(stored, set, {"time_limit_min", "cells_per_circle"}));

        QJsonArray zones;
        // Trimmed names of the zones that rotate now, compared below with the keys of the setup
        // section.
        QSet<QString> rotating;
        for (const mshZone& zone : refinementZones) {
            zones.append(zoneJson(zone));
            if (zone.rotating)
                rotating.insert(zone.name.trimmed());
        }
        mesh.insert(QStringLiteral("zones"), zones);
        mesh.remove(QStringLiteral("refinement_regions"));
        QJsonArray surfaces;
        for (const mshSurface& s : surfaceRefinements)
            surfaces.append(surfaceJson(s));
        mesh.insert(QStringLiteral("surfaces"), surfaces);
        root.insert(QStringLiteral("02_Mesh"), mesh);

        QJsonObject setup = root.value(QStringLiteral("03_Setup")).toObject();
        QJsonObject setupSet = setup.value(QStringLiteral("setup_set")).toObject();
        // Setup data is keyed by zone name: after "fan" is renamed to "rotor", the "fan" entry is
        // removed. The test keeps a mesh save from creating a setup section where there was none.
        if (setupSet.contains(QStringLiteral("rotating_zones"))) {
            QJsonObject zonesByName = setupSet.value(QStringLiteral("rotating_zones")).toObject();
            // keys() returns a separate list, so entries can be removed during the loop.
            for (const QString& key : zonesByName.keys())
                if (!rotating.contains(key))
                    zonesByName.remove(key);
            setupSet.insert(QStringLiteral("rotating_zones"), zonesByName);
            setup.insert(QStringLiteral("setup_set"), setupSet);
            root.insert(QStringLiteral("03_Setup"), setup);
        }
        return true;
    };
    // Without a project there is no file to write; a file that is there but unreadable is left
    // alone: writing would replace every other section with nothing.
    if (updateProject(true, change)) {
        Logger::instance().log(0, QString(),
                               QStringLiteral("Project file updated with mesh settings."));
        return true;
    }
    Logger::instance().log(2, QStringLiteral("ERR015"),
                           QStringLiteral("Failed to write mesh settings to project file"));
    return false;
}

// Saves the gap and curvature settings alone and leaves the other mesh values as stored. Having no
// project counts as success, since there is nothing to save to.
bool Mesh::saveAutomaticRefinementSettings()
{
    if (projectPath.isEmpty())
        return true;
    // Set by the callback so that a skipped write can be told from a failed one at the return.
    bool unchanged = false;
    const bool written = updateProject(false, [&](QJsonObject& root) {
        QJsonObject mesh = root.value(QStringLiteral("02_Mesh")).toObject();
        QJsonObject set = mesh.value(QStringLiteral("mesh_set")).toObject();
        // An outdated key forces a write even when both values already match, so that it gets
        // removed.
        const bool oldKeys = set.contains(QStringLiteral("time_limit_min")) ||
                             set.contains(QStringLiteral("cells_per_circle"));
        // The -1 defaults make a missing or non-numeric entry differ from any setting that is not
        // negative, so it is written.
        unchanged = !oldKeys &&
                    set.value(QStringLiteral("cells_per_gap")).toInt(-1) == cellsPerGap &&
                    set.value(QStringLiteral("curvature_angle_deg")).toDouble(-1.0) ==
                        curvatureAngleDeg;
        if (unchanged)
            return false;
        set.remove(QStringLiteral("time_limit_min"));
        set.remove(QStringLiteral("cells_per_circle"));
        set.insert(QStringLiteral("cells_per_gap"), cellsPerGap);
        set.insert(QStringLiteral("curvature_angle_deg"), curvatureAngleDeg);
        mesh.insert(QStringLiteral("mesh_set"), set);
        root.insert(QStringLiteral("02_Mesh"), mesh);
        return true;
    });
    return written || unchanged;
}
