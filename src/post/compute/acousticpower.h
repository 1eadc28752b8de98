#pragma once

#include <QList>
#include <QString>

class vtkDataObject;

// The Proudman sound power of a result step: the acoustic power density "P_A" (W/m³) integrated
// over the volume of every fluid region.
struct AcousticPowerSummary {
    struct Region {
        QString name;
        double powerW = 0.0;
    };
    bool valid = false;
    QString message;  // why the summary is invalid; empty when valid
    QList<Region> regions;
    double totalPowerW = 0.0;
};

// Walks a result step as the OpenFOAM reader delivers it (region blocks holding internal meshes
// beside boundary and zone blocks). `data` may be null.
AcousticPowerSummary integrateAcousticPower(vtkDataObject* data);
