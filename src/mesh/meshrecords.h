#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// Local mesh settings of one named surface: refinement, thin wall, porous, boundary layers.
// Plain value; field names are also the keys of the stored form.
struct mshSurface {
    QString name;
    bool refinement = true;
    bool wall = false;
    bool porous = false;
    double size = 0.0;  // metres; 0 = the global cell size applies
    bool layers = false;
    int layer_count = 3;
    double first_layer_thickness = 0.0;  // metres; 0 = not set
    double layer_growth_ratio = 1.2;

    friend bool operator==(const mshSurface&, const mshSurface&) = default;
};

// One volume zone (box or cylinder) that refines, is porous or rotates. Points in metres,
// single precision. A box spans point 1 to point 2; a cylinder's axis runs from point 1 to
// point 3 and point 2 lies on the rim of its base. The bounds are derived from points 1 and 2
// by whoever builds the zone from points; the record itself never recomputes them.
struct mshZone {
    QString name;
    bool refinement = true;
    bool porous = false;
    bool rotating = false;
    QString zone_type = QStringLiteral("box");
    float px1 = 0.0f, py1 = 0.0f, pz1 = 0.0f;
    float px2 = 0.0f, py2 = 0.0f, pz2 = 0.0f;
    float px3 = 0.0f, py3 = 0.0f, pz3 = 0.0f;
    float xmin = 0.0f, ymin = 0.0f, zmin = 0.0f;
    float xmax = 0.0f, ymax = 0.0f, zmax = 0.0f;
    double target_cell_size = 0.0;  // metres; 0 when the zone does not refine
    int level = 0;

    friend bool operator==(const mshZone&, const mshZone&) = default;
};

Q_DECLARE_METATYPE(mshSurface)
Q_DECLARE_METATYPE(mshZone)

// Registers both records and their lists under their own names, so that they travel through
// queued signals and can be looked up by name. Safe to call more than once.
void registerMeshRecordTypes();
