#pragma once

#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"
#include "setup/model/material.h"
#include "setup/model/monitorpoint.h"
#include "setup/model/setupconfig.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <functional>

class QTextStream;

// Everything the case writers need, with its defaults: the value after construction and after
// Setup::resetState. Kept apart so that a reset is one assignment.
struct SetupState {
    QString casePath;     // projectPath + "/Setup"
    QString projectPath;  // the project folder
    bool steady = true;
    bool adaptive = false;     // transient run with adjustable time step
    bool flow_mode = true;     // turbulent (RAS); false laminar
    int simulation_type = 1;   // 1 single region, 2 fluid and solid regions
    int model = 2;             // 1 kEpsilon, 2 kOmegaSST, 3 kOmegaSSTSAS
    bool heat_transfer = false;
    int radiation_model = 0;  // 0 none, 1 view factor, 2 P1
    int acoustic_model = 0;   // 0 none, 1 Proudman acoustic power
    double acoustic_sound_speed = 343.0;
    bool buoyancy = false;
    bool flow_type = true;  // incompressible
    bool high_speed = false;
    bool mixture = false;
    setupSpeciesMaterials combustion_materials;
    setupIgnition ignition;
    int combustion_model = 0;  // 0 none, 1 one-step methane-air
    QString reaction_mechanism = QStringLiteral("methane-air");
    bool vof = false;
    double surface_tension = 0.07;
    setupMaterial phase1_properties;
    setupMaterial phase2_properties;
    setupVofInitialConditions vof_initial_conditions;
    QString mixture_gas1;
    QString mixture_gas2;
    setupMaterial mixture1_properties;
    setupMaterial mixture2_properties;
    setupEnvironment environment;  // as last received, its buoyancy flag possibly cleared
    double TRef = 288.15;
    setupVector g{0.0, 0.0, -9.8};
    double pRef = 101325.0;
    int iteration_number = 10000;
    double total_step = 1.0;
    int write_interval = 1000;
    double time_step = 0.001;
    int pressureMaxIter = 50;
    int num_core = 1;
    QString turbulenceModelName;  // the RAS model the turbulence writer last wrote
    QString fluidRegion;
    QString solidRegion;
    QMap<QString, QString> domain_roles;  // region to "fluid" or "solid"
    setupMaterial fluidMaterial;
    setupMaterial solidMaterial;
    QList<strInlet> inlets;
    QList<strOutlet> outlets;
    QList<strWall> walls;
    QList<strSymmetry> symmetries;
    QList<strInterface> interfaces;
    QMap<QString, QVector3D> porousCoefficients;  // zone to (ksiX, ksiY, ksiZ)
    QMap<QString, double> porousLengths;
    QMap<QString, setupPorousZoneResistance> porousResistances;
    QMap<QString, QString> rotatingAxes;  // zone to axis text, e.g. "0 0 1"
    QMap<QString, double> rotatingRpm;
};

// The case model of the Setup stage: holds the setup, validates and checks it, writes the
// monitor function objects and the setup report. The case writers are its member functions
// too; they live with the writers. GUI thread only.
class Setup : public QObject, public SetupState {
    Q_OBJECT
public:
    // The name of the mesh region whose surface encloses the point, empty when none does.
    using RegionLocator =
        std::function<QString(const QString& projectFolder, double x, double y, double z)>;

    explicit Setup(QObject* parent = nullptr);

    // The query the monitor points of a multi-region case are sorted with. Until one is set,
    // every point counts as lying in the fluid.
    void setRegionLocator(RegionLocator locator);

    // Regions (cell zones of the mesh) and their roles.
    QStringList fluidRegions() const;
    QStringList solidRegions() const;
    QString fluidRegionName() const;  // never empty
    QString solidRegionName() const;  // never empty
    // Whether the fan's jump acts in reverse: its own flag, turned over when the mesh lists the
    // slave half before the master.
    bool fanFlowReversed(const strInterface& interface) const;

    // Whether the solver solves a radiation model, so that its walls take the radiative flux qr:
    // heat transfer with a radiation model, on every solver but the high-speed one, which has
    // none.
    bool radiationSolved() const;

    // Species and gas mixtures.
    QString canonicalSpeciesName(const QString& name) const;
    QStringList mixtureSpecies() const;
    bool hasMultipleSpecies() const;
    bool materialForSpecies(const QString& species, setupMaterial& material) const;
    QString mixtureTransportModel() const;
    double inletMassFraction(const strInlet& inlet, const QString& species) const;
    double initialTemperature() const;

    // Inline function objects of the controlDict, empty when they do not apply.
    QString acousticPowerFunctionText() const;
    QString wallYPlusFunctionText() const;
    QString vofFunctionObjects() const;
    // A transient run saves its last step whether or not the end time `endTime` (as controlDict
    // writes it) is one of its scheduled saves.
    QString endWriteFunctionText(const QString& endTime) const;
    // The RAS part of turbulenceProperties; records the model name in turbulenceModelName.
    void writeRasModelText(QTextStream& out);

public slots:
    // The case writers, defined with the writers.
    void writeTurbulenceProperties();
    void writeTransportProperties();
    void writeThermophysicalProperties();
    void writeRegionProperties();
    void writeChtSystemFiles();
    void writeChtConstantFiles();
    void writeChtZeroFiles();
    void writeControlDict();
    void writeDecomposeParDict();
    void writeFvSchemes();
    void writeFvSolution();
    void writePorousFvOptions();
    void writeMRFProperties();
    void writeU();
    void writeP();
    void writePrgh();
    void writeK();
    void writeOmega();
    void writeEpsilon();
    void writeNut();
    void writeT();
    void writeE();
    void writeIncompAlphaT();
    void writeIncompAlphaTBoundary(QTextStream& out, QString fluidRegion = QString()) const;
    void writeCompAlphaT();
    void writeG();
    void writeRadiationProperties();
    void writeViewFactorsDict();
    void writeRadiationField(QString region = QString());
    void writeMixture(QString fluidRegion = QString());
    bool writeIgnition(QString* error = nullptr);
    bool writeVofCase(QString* error = nullptr);
    // The state, its setters and checks.
    void resetState();
    void setPath(QString path);
    void applyConfig(setupConfig cfg);
    void setPref(double Pref);
    void setEnvironment(setupEnvironment env);
    void clearZoneAssignments();
    void retainRotatingZones(QStringList validZones);
    void setPorous(QString zoneName, double ksiX, double ksiY, double ksiZ, double length);
    void setPorousResistance(QString zoneName, setupPorousZoneResistance resistance);
    void setRotating(QString zoneName, QString axis, double rpm);
    void setMaterial(setupMaterial mat);
    void setSolidMaterial(setupMaterial mat);
    void setRegionRoles(QString fluidRegion, QString solidRegion);
    void setDomainRoles(QMap<QString, QString> roles);
    void setInlets(QList<strInlet> inlets);
    void setOutlets(QList<strOutlet> outlets);
    void setWalls(QList<strWall> walls);
    void setSymmetries(QList<strSymmetry> symmetries);
    void setInterfaces(QList<strInterface> interfaces);
    // Writes the Solution case's function objects and replaces its controlDict functions block.
    void appendControlDictFunction(QString monitorPoints, QList<solMonPoint> entities);
    // Stores the "setup" section of the result report.
    void emitSetupReport();
    // Every problem of the setup as user messages, in a fixed order; empty when consistent.
    QStringList validationErrors() const;
    // The gate to the Solution stage: validation, runtime, regions, inlets and outlets, mesh
    // patches; shows the first failure in a box. May add the automatic wall and retype patches.
    bool setupCheck();
    // The problems of a two-phase setup as user messages.
    QStringList vofValidationErrors() const;
    // Removes the patch's conditions of every kind but keepType ("Inlet", "Outlet", "Wall",
    // "Symmetry", "Interface").
    void unassignBCs(QString patchName, QString keepType);

private:
    QString meshBoundaryPath() const;
    void refreshWallPatchPairs();
    void refreshInterfacePatchPairs();
    bool multiRegionMonitors() const;
    QStringList monitorRegionNames() const;

    RegionLocator regionLocator_;
};
