#pragma once

#include "app/widgets/updatechecker.h"
#include "setup/model/caserecords.h"
#include "setup/model/material.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>

namespace Ui {
class MainWindow;
}
class HelpWindow;
class LogWindow;
class QLabel;
class projectManager;

// The one main window of the program: the form with its five stage tabs, menus and status bar,
// and the controllers of the stages. Shell methods live in src/app (mainwindow*.cpp); each
// stage's controller methods live in that stage's folder.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    LogWindow* logWindow() const;
    QString applicationVersion() const { return appVersion_; }
    // Path of the open project folder; empty while no project is open.
    QString projectFolder() const { return projectDir; }

signals:
    void projectDirTo(QString projectDirPath);

private slots:
    void initAppShell();
    void init();

    // Stage tabs and the workflow state.
    void applyStageUi(const QString& currentStep, int allowedStage);
    void manageTabs(const QString& changedStep);
    void on_tabWidget_currentChanged(int index);
    void updateEditActionVisibility();
    void updateWindowTitle();

    // Units and the model extent in the window.
    void updateUnitsUI();
    void updateGeoUnitsUI();
    void updateStatusBar();

    // Update check, help.
    void showUpdateDialog(const updateInfo& info);
    void showContextHelp();

    void on_action_New_triggered();
    void on_action_Log_triggered();
    void on_action_Help_triggered();
    void on_action_Exit_triggered();

private:
    friend struct MainWindowProbe;  // tests reach the window's state through it

    // Side panels that scroll, and a first size that fits the screen.
    void fitToScreen();
    void connectUpdateLabel();
    void switchUnitSystem(int system);
    // The model's extent (metres) in the status bar, in the display unit.
    void showModelExtent(double dx, double dy, double dz);
    // The Pull tool revolves instead of pulling: its first field then holds an angle.
    bool revolveMode() const;

    Ui::MainWindow* ui;

    // Shell state.
    QString baseTitle;
    QString projectName;
    QString appVersion_;
    // Set while a project file is opened; manageTabs then changes nothing.
    bool projectLoading = false;
    QStringList stageSectionKeys;
    QIcon workIcon;
    QIcon doneIcon;
    QIcon pendingIcon;
    updateInfo latestUpdate;
    HelpWindow* helpWindow = nullptr;
    QPointer<LogWindow> logWindow_;
    QLabel* extentLabel = nullptr;
    QLabel* updateLabel = nullptr;
    UpdateChecker* updateChecker = nullptr;
    projectManager* projectMgr = nullptr;
    QString projectDir;

    // Units in the window: the system the converted coordinate fields were last written in,
    // and the model's numbers of solids, faces, edges and vertices.
    int fieldsUnitSystem = 0;
    std::array<int, 4> geometryCounts{};

    // Geometry stage.
    int activeGeometryTool = 1;
    int pointEntryStep = 0;
    bool geometryWireframe = false;

    // Mesh stage.
    int meshNodeCount = 0;
    int meshCellCount = 0;
    int meshOrthoPercent = 0;
    int meshSkewPercent = 0;
    int requestedMeshCores = 1;

    // Setup stage: the physics settings, with their project-file keys where they have one.
    int simulationType = 1;          // "simulation_type": 1 fluid, 2 conjugate heat transfer
    bool steadyFlow = true;          // "steady"
    int iterationCount = 1000;       // "iteration_number"
    double timeStep = 0.1;           // "time_step", s
    double totalTime = 1.0;          // "total_step", s
    int writeInterval = 1;           // "write_interval"
    bool turbulentFlow = true;       // "flow_mode"
    int turbulenceModel = 2;         // "model": 2 SST, 3 SST-SAS, other k-epsilon
    int radiationModel = 0;          // "radiation_model": 0 off, 1 surface-to-surface, 2 P1
    int acousticModel = 0;           // "acoustic_model": 0 off, 1 Proudman
    double soundSpeed = 343.0;       // "acoustic_sound_speed", m/s
    bool incompressibleFlow = true;  // "flow_type"
    bool highSpeedFlow = false;      // "high_speed"
    bool gasMixture = false;         // "mixture"
    int combustionModel = 0;         // "combustion_model": 0 off, 1 species with combustion
    setupSpeciesMaterials speciesMaterials;                     // "combustion_materials"
    setupIgnition ignition;                                     // "ignition"
    QString reactionMechanism = QStringLiteral("methane-air");  // "reaction_mechanism"
    bool vofEnabled = false;                                    // "vof"
    double surfaceTension = 0.07;                               // "surface_tension", N/m
    setupVofInitialConditions vofInitialConditions;             // "vof_initial_conditions"
    bool heatTransfer = false;                                  // "heat_transfer"
    int coreCount = 1;                                          // "num_core"
    int requestedCoreCount = 1;  // the last value typed into the core-count field
    setupMaterial fluidMaterial;
    setupMaterial solidMaterial;
    setupMaterial mixtureGas1Material;  // "mixture1_properties"
    setupMaterial mixtureGas2Material;  // "mixture2_properties"
    setupMaterial phase1Material;       // "phase1_properties"
    setupMaterial phase2Material;       // "phase2_properties"

    // Solution stage: 0 not run since the project was opened or created, 1 running, 2 finished.
    int solutionRunState = 0;
    bool residualAutoScale = true;
    bool monitorAutoScale = true;

    // Result stage: what the X/Y/Z entry creates (1 point, 2 line, 3 plane).
    int resultEntityKind = 1;
    bool resultWireframe = false;
};
