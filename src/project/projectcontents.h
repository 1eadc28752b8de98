#pragma once

#include "mesh/meshrecords.h"
#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"
#include "setup/model/material.h"
#include "setup/model/setupconfig.h"
#include "setup/model/solutionrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Mesh figures as the Mesh stage computed them; the caller uses them only when all four are 0
// or more.
struct projectMeshStatistics {
    int nodeCount = -1;
    int cellCount = -1;
    int orthoAveragePercent = -1;
    int skewnessPercent = -1;
};

struct projectMeshSettings {
    double meshSize = 0.0;  // metres; 0 = not set
    int coreCount = 1;
    int cellsPerGap = 4;
    double curvatureAngle = 16.0;  // degrees; 0 = curvature refinement off
    QList<mshZone> zones;
    QList<mshSurface> surfaces;
};

// What the Solution stage's charts are rebuilt from when a project is opened.
struct projectSolutionData {
    QString stability = QStringLiteral("Default");
    QString convergence = QStringLiteral("Default");
    double massFlowImbalance = 0.0;
    QList<solProbeSeries> residualSeries;
    QList<solProbeSeries> monitorSeries;
};

// Everything that opening a project reads from the project file, in one record. An optional
// member is absent when its section was not in the file.
struct projectContents {
    QString filePath;
    QString folder;  // absolute folder of the file
    int stageIndex = 0;
    QString currentStage;
    // The stored "current" as written, when it names none of the five stages; the stage is then
    // the furthest whose section holds anything.
    QString unknownStage;
    QString stageState;
    int simulationType = 0;
    QJsonArray solids;
    QJsonArray surfaces;
    QJsonArray edges;
    QJsonArray points;
    QJsonArray sketchDimensions;
    QJsonObject history;  // only a history that matches the stored geometry
    QString historyError;
    // Whether the geometry section holds a history at all, restored or not.
    bool historyStored = false;
    QStringList geometryFiles;
    QMap<QString, QString> faceMap;
    QMap<QString, QString> internalFaceMap;
    QStringList polyMeshFiles;
    std::optional<projectMeshStatistics> meshStatistics;
    std::optional<projectMeshSettings> meshSettings;
    std::optional<::setupConfig> setupConfig;
    QString material;
    std::optional<setupMaterial> fluidMaterial;
    std::optional<setupMaterial> solidMaterial;
    QString solidMaterialName;
    QString fluidDomain;
    QString solidDomain;
    QMap<QString, QString> domainRoles;
    double solidHeatSource = 0.0;
    QMap<QString, std::array<float, 3>> porousCoefficients;
    QMap<QString, double> porousLength;
    QMap<QString, setupPorousZoneResistance> porousResistance;
    QMap<QString, QString> rotatingAxis;
    QMap<QString, double> rotatingRpm;
    std::optional<setupEnvironment> environment;
    QList<strInlet> inlets;
    QList<strOutlet> outlets;
    QList<strWall> walls;
    QStringList symmetries;
    QList<strInterface> interfaces;
    QList<solMonPoint> monitoringPoints;
    QList<solMonFace> monitoringFaces;
    std::optional<projectSolutionData> solutionData;
    // One line per number of the file that its field could not hold, naming the section and
    // key and what was done instead (the default used, or the record not restored); in file
    // order, the result section's last.
    QStringList valueWarnings;
    // Whether any of those reset a number of a boundary record or of the environment: their
    // records as restored differ from the file, which a save must then write back.
    bool boundaryRecordsReset = false;
    // Whether the mesh settings as restored differ from the file: a number reset, or a zone or
    // surface the open could not take. A save then writes them back.
    bool meshSettingsReset = false;
    // What of the file the restored stages do not hold, as the log names it: entries of the
    // mesh settings ("02_Mesh / zones[1] (z2)") with the rotating-zone records of the setup
    // section that go with a refused zone, which a save of the mesh settings leaves out; and
    // the porous-zone records of refused zones, which a save of the setup section leaves out.
    QStringList meshRecordsLeftOut;
    QStringList setupRecordsLeftOut;
    // Elements of the geometry arrays the reader does not hand on ("01_Geometry / points[3]
    // (Pnt4)"), which the first write of the geometry as shown leaves out.
    QStringList geometryRecordsLeftOut;
    // "04_Solution" and "05_Result" as read, for the later steps of opening (the presets of
    // reloadSolutionData, the result entities), so that opening parses the file only once.
    QJsonObject solutionSection;
    QJsonObject resultSection;
};
