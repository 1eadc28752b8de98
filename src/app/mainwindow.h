#pragma once

#include "widgets/updatechecker.h"
#include "geometry/kernel/point3.h"
#include "geometry/model/historystep.h"
#include "geometry/ops/fill.h"
#include "geometry/ops/records.h"
#include "geometry/stage/savedgeometry.h"
#include "setup/model/caserecords.h"
#include "setup/model/material.h"
#include "setup/model/setupconfig.h"
#include "setup/model/boundaryrecords.h"
#include "setup/model/solutionrecords.h"
#include "solver/stage/animationhold.h"
#include "solver/stage/chartline.h"
#include "solver/stage/chartmath.h"
#include "solver/stage/progressmath.h"
#include "solver/stage/refreshpace.h"
#include "solver/stage/residualhistory.h"
#include "post/postrecords.h"

#include <TopoDS_Shape.hxx>

#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVector3D>

#include <array>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class MainWindow;
}
namespace vrix::geostage {
struct SavedGeometryNames;
}
class Geo;
class GeometryHistoryDialog;
class HelpWindow;
class LogWindow;
class QBoxLayout;
class QButtonGroup;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class geoStore;
class geoWindow;
class projectManager;
struct projectContents;
class Mesh;
class meshWindow;
class MeshQualityHistogram;
class Environment;
class IgnitionDialog;
class Inlet;
class Material;
class Interface;
class Outlet;
class Setup;
class Symmetry;
class VofDialog;
class VofInitDialog;
class Wall;
class Zone;
class SurfaceMesh;
class VolumeMesh;
class setupWindow;
class MonitorDialog;
class Solver;
class QChartView;
class QValueAxis;
class QAbstractAxis;
class QLineSeries;
class AnimDialog;
class IsoDialog;
class StreamDialog;
class QDialog;
class Post;
class PostDialog;
class postWindow;
class QTimer;
namespace vrix::geostage {
struct SolidDisplayAhead;
}

// The one main window of the program: the form with its five stage tabs, menus and status bar,
// and the controllers of the stages. Shell methods live in src/app (mainwindow*.cpp); each
// stage's controller methods live in that stage's folder.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Solution stage: the check boxes of the Solution and Result trees, chart panning.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    LogWindow* logWindow() const;
    QString applicationVersion() const { return appVersion_; }
    // Path of the open project folder; empty while no project is open.
    QString projectFolder() const { return projectDir; }

    // The Setup stage's dialogs, built and wired the first time they are asked for, so that a
    // start never pays for dialogs of a stage that is not open yet (mainwindow_setupdialogs.cpp).
    Material* ensureMaterialDialog();
    Inlet* ensureInletDialog();
    Outlet* ensureOutletDialog();
    Wall* ensureWallDialog();
    Symmetry* ensureSymmetryDialog();
    Interface* ensureInterfaceDialog();
    // The same for the Mesh stage's refinement dialogs (mainwindow_meshdialogs.cpp) and the
    // Result stage's panel and animation dialog (mainwindow_resultdialogs.cpp).
    SurfaceMesh* ensureSurfaceMeshDialog();
    VolumeMesh* ensureVolumeMeshDialog();
    PostDialog* ensurePostDialog();
    AnimDialog* ensureAnimDialog();

signals:
    void projectDirTo(QString projectDirPath);

    // Geometry stage: a typed or sketched point for the creation controller, the end of every
    // creation in progress, the view's opacity (percent) and wireframe, and a shape for the
    // store and the view.
    void xyzToGeo(double px, double py, double pz);
    void cancelGeoCreation();
    void transToGeoWin(double sliderValue);
    void wframeToGeoWin(bool wireframeGeo);
    void geoToGeoWindow(const QString& name, const TopoDS_Shape& shape);
    void clearGeoWindow();

    // Mesh stage: the view's content, a meshing run and its stop, the view's section and
    // wireframe, and the mesh folder for the Setup stage.
    void clearMeshWindow();
    void geoToMeshWindow(const QString& stlPath);
    void meshToMeshWin(const QString& meshDir);
    void meshToSetupWin(const QString& meshDir);
    void meshSetToMesh(double meshSize, int numCore);
    void nativeMeshSetToMesh(double meshSize);
    void stopToMesh();
    void sectionToMeshWin(int index);
    void wireframeToMeshWin(bool wireframeMesh);

    // Setup stage: the heat-transfer flag for the Operating Conditions dialog, the fluid
    // material for the case model.
    void heatToEnvironment(bool heat);
    void materialToSetup(const setupMaterial& mat);
    // Setup stage: the view's content.
    void clearSetupWindow();

    // Solution stage: the presets for the solver, the finished case for the Result stage.
    void stabilityToSolver(QString stability);
    void convergenceToSolver(QString convergence);
    void solutionToPost(QString solutionDir);
    // Result stage: the fluid material, the view's content, a typed point for a post entity,
    // the view's transparency, wireframe, streamlines and screenshot, an entity's visibility
    // and its deletion.
    void materialToPost(const setupMaterial& mat);
    void clearPostWindow();
    void xyzToPost(double px, double py, double pz, int idPost);
    void transparencyToPostWin(double sliderValue);
    void wireframeToPostWin(bool wireframePost);
    void streamToPostWin(bool stream);
    void inletsToPostWin(const QStringList& inlets);
    void imageToPostWin(bool shot);
    void visibilityToPostWin(int id, const QString& kind, const QString& var, bool visible,
                             const QString& label);
    void deleteEntityToPost(int id, const QString& kind, const QString& var);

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
    void on_action_Open_triggered();
    void openProjectFile(const QString& filePath);
    void on_action_Save_triggered();
    // After a failed save: when a write since `fullDiskFailuresBefore` (a count of
    // vrix::platform::fullDiskWriteFailures()) failed for want of room, tells the user once that
    // the project was not saved because its disk is full, with the folder, and returns true.
    bool reportFullDiskSave(quint64 fullDiskFailuresBefore);
    void on_action_Save_as_triggered();
    // Empties every stage for another project (mainwindow_reset.cpp).
    void cleanAll();
    void on_action_Log_triggered();
    void on_action_Help_triggered();
    void on_action_About_triggered();
    void on_action_Print_triggered();
    void on_action_Exit_triggered();

    // Geometry stage (src/geometry/stage, mainwindow_geo*.cpp).
    // Set-up and wiring.
    void initGeometry();
    // Tools: arming, the tool buttons, the shared option box, the view controls, the unit toggle.
    void button_geoUI(int geometryId);
    void on_pushButton_geoPoint_clicked();
    void on_pushButton_geoLine_clicked();
    void on_pushButton_geoArc_clicked();
    void on_pushButton_geoCircle_clicked();
    void on_pushButton_geoCurve_clicked();
    void on_pushButton_geoSurface_clicked();
    void on_pushButton_geoESurface_clicked();
    void on_pushButton_geoBody_clicked();
    void on_pushButton_geoBox_clicked();
    void on_pushButton_geoCylinder_clicked();
    void on_pushButton_geoCone_clicked();
    void on_pushButton_geoSphere_clicked();
    void on_pushButton_plane_clicked();
    void on_pushButton_geoCombine_clicked();
    void on_pushButton_geoExtract_clicked();
    void on_pushButton_geoTranslation_clicked();
    void on_pushButton_geoRotate_clicked();
    void on_pushButton_geoPull_clicked();
    void on_pushButton_mirror_clicked();
    void on_pushButton_pattern_clicked();
    void on_pushButton_geoErase_clicked();
    void on_pushButton_geoFit_clicked();
    void on_pushButton_geoWireframe_clicked();
    void on_verticalSlider_geo_valueChanged(int value);
    void on_pushButton_mm_toggled(bool checked);
    void updateGeometryEditOption();
    // Sketch and 3-D modes of the page.
    void applySketchModeUi(bool sketch);
    void applySketchEditModeUi(bool enabled);
    // Typed coordinates.
    void on_pushButton_geoCoordAdd_clicked();
    void updateSketchCoordinateInput();
    void updateSketchGridUnits();
    // What the view draws and the tree lists of each stored entity.
    void displayGeometryShape(const QString& name, const TopoDS_Shape& shape);
    void getGeo(const QString& name, const TopoDS_Shape& shape);
    void refreshGeoListUnits();
    void rebuildNamedFaceItems();
    void removeFromListWidget(const QString& name);
    void getFaceName(const QString& faceSig, const QString& faceName);
    // Picks in the view, and what the store reports.
    void onViewPointPicked(const QString& name);
    void onViewEdgePicked(const QString& name);
    void onViewSurfacePicked(const QString& name);
    void onViewFacePicked(const QString& name, int faceIndex);
    void onGeometryRemoved(const QString& name);
    void relabelRenamedTreeItem(const QString& oldName, const QString& newName,
                                const TopoDS_Shape& shape);
    void clearPullSelection();
    void editCurvedSurfaceAccuracy();
    // Modelling commands: Finish sketch, Translate and Rotate, the open body edges offered to
    // Edge surface and Revolve (mainwindow_geofinish.cpp, mainwindow_geotransform.cpp,
    // mainwindow_geoedges.cpp).
    void createSketchSurfaces();
    bool applyGeometryTransform(double x, double y, double z, int mode, bool keepOriginal);
    bool transformGeometry(double x, double y, double z, int mode, bool keepOriginal,
                           vrix::geometry::Point3 pivot, bool aboutPivot);
    bool applySketchRotationGeometry(double degrees, vrix::geometry::Point3 pivot);
    void updateRotationInput();
    void updateTranslationInput();
    void prepareSurfaceBodyEdges();
    // Pull, Sweep and Revolve (mainwindow_geopull.cpp) and Fill (mainwindow_geofill.cpp).
    bool selectRevolveAxis(const QString& name);
    void selectRevolveOriginAxis(int axis);
    void updatePullInputDistance();
    void updatePullMode(bool revolve);
    void updateRevolvePreview();
    void on_pushButton_fill_clicked();
    void applyFill();
    void invalidateEdgePick();
    void onFillCancelled();
    void onCreationSelectionCleared();
    void onEdgePickBodyChanged(const QString& name);
    void onEdgePickVisibilityChanged(const QString& name, bool visible);
    // Enclosure (mainwindow_geoenclosure.cpp) and the mirror tool's connections
    // (mainwindow_geomirror.cpp).
    void on_pushButton_enclosure_clicked();
    void setupMirrorConnections();
    // Sketch editing, mirror, pattern, round and trim: each change is one undo step
    // (mainwindow_geosketchedit.cpp, mainwindow_geosketchmirror.cpp, mainwindow_geopattern.cpp,
    // mainwindow_georoundtrim.cpp).
    bool editSketchGeometry(const QString& name,
                            const QMap<QString, vrix::geometry::Point3>& points,
                            const QMap<QString, vrix::geometry::Edge>& edges);
    bool mirrorSketchGeometry(const QString& name, vrix::geometry::Point3 origin,
                              vrix::geometry::Point3 direction);
    bool patternSketchGeometry(const QStringList& names,
                               const vrix::geometry::SketchPatternOptions& options);
    bool roundSketchGeometry(const QString& first, const QString& second, double radius);
    bool trimSketchGeometry(const QString& name, double first, double last);
    // History of the geometry: undo, redo, a jump to any state, and the dialog that lists them.
    void on_action_Undo_triggered();
    void on_action_Redo_triggered();
    void restoreGeometryHistoryStep(int step);
    void refreshGeometryHistoryDialog();
    void on_action_GeometryHistory_triggered();
    void clearGeometryHistory();
    // The tree as an input device, and deleting.
    void onGeoItemClicked(QTreeWidgetItem* item, int column);
    void onGeoItemChanged(QTreeWidgetItem* item, int column);
    void onGeoContextMenu(const QPoint& pos);
    void pickSurfaceBodyEdgeCandidate(int index);
    bool deleteGeometryEntity(const QString& entity);
    bool deleteOperationTarget(const QString& name);
    // The body check and its dialog (mainwindow_geocheck.cpp).
    void on_pushButton_check_clicked();
    // The naming history of the project file, and the save on close.
    bool restoreGeometryNamingHistory(const QJsonObject& history, QString* error);
    void applyGeometryNamingHistory(vrix::geostage::SavedGeometryNames& saved);
    void keepOpenedHistoryArchive(const QJsonObject& archive);
    // The save made when a project is left (closing the window, New, Open): the geometry and
    // its history, only when they have changed since the file's section was last made.
    bool saveGeometryHistoryProject();
    // What the project file's geometry section is written from, as it stands now; the
    // geometry as it stood when the section was last made to hold it (a project opened,
    // created or saved); and whether the user has changed it since.
    vrix::geostage::SavedGeometry currentGeometry() const;
    void markGeometrySaved();
    bool geometryChangedSinceSave();
    void onGeometryAboutToRename(const QString& oldName, const QString& newName);
    void onGeometryRenamed();
    void onFaceNamesEditStarted(const QString& operation, const QString& oldName,
                                const QString& newName);
    void onFaceNamesEditFinished();
    // Import and export of geometry files, the simulation type and the hand-over to Mesh
    // (mainwindow_geoexchange.cpp, mainwindow_geonext.cpp).
    void on_actionGeometry_triggered();
    bool importStlGeometry(const QString& fileName, double metresPerUnit, QString* errorMessage);
    void on_actionGeometry_export_triggered();
    void on_comboBox_simulationType_currentTextChanged(const QString& arg1);
    void on_pushButton_geoNext_clicked();

    // Mesh stage (src/mesh/stage, mainwindow_mesh*.cpp).
    void initMesh();
    void on_lineEdit_cellSize_textChanged(const QString& text);
    void updateEstimatedCellCount();
    void on_pushButton_mshGenerate_clicked();
    void on_pushButton_mesh_native_clicked();
    void on_progressBar_msh_valueChanged(int value);
    void updateMeshStat(int numNodes, int numElements, int orthoPercent, int skewPercent);
    void on_pushButton_mshNext_clicked();
    void on_pushButton_surfacemesh_clicked();
    void on_pushButton_volumemesh_clicked();
    void on_pushButton_meshCheck_clicked();
    void on_pushButton_mFit_clicked();
    void on_pushButton_mScale_clicked();
    void on_pushButton_mWireframe_toggled(bool checked);
    void on_pushButton_Xc_clicked();
    void on_pushButton_Yc_clicked();
    void on_pushButton_Zc_clicked();

    // Setup stage (src/setup/stage, mainwindow_setup*.cpp): set-up, the physics summary and
    // its switches, the run settings, the domains, zones and materials.
    void initSetup();
    void initValidation();
    void connectSetupStage();
    void on_actionEnvironment_triggered();
    setupConfig readSetupConfigFromUi() const;
    void on_pushButton_physics_clicked();
    void updatePhysicsSummary();
    void setHeat(bool on);
    void setBuoyancy(bool on);
    void updateInletMixtureConfig();
    void writeBCs();
    // Writes the boundary records and the environment the Setup stage holds into the project
    // file, as the boundary dialogs' Apply does; false when the file could not be written.
    bool storeBoundaryRecords();
    void updatePseudoTransientControls(bool applyDefaults);
    // Keeps the iteration text of a steady run that is about to become transient.
    void rememberSteadyIterations();
    // A two-phase run that has just become transient: adaptive steps from a small first step,
    // one outer corrector per step.
    void applyTwoPhaseTransientDefaults();
    void on_radioButton_setSteady_clicked();
    void on_radioButton_setTransient_clicked();
    void on_lineEdit_maxIterations_textChanged(const QString& text);
    void on_lineEdit_timestep_textChanged(const QString& text);
    void on_lineEdit_totaltime_textChanged(const QString& text);
    void on_lineEdit_interval_textChanged(const QString& text);
    void on_lineEdit_numCore_textChanged(const QString& text);
    QStringList meshDomainNames() const;
    QStringList meshPorousZoneNames() const;
    QStringList meshRotatingZoneNames() const;
    // One line for each porous or rotating zone of the mesh whose cellZone holds no cell.
    QStringList emptyZoneNotices() const;
    void synchronizeRotatingZoneAssignments(const QStringList& validZones);
    void loadMaterialDatabase();
    setupMaterial fallbackGasMaterialExcept(const QString& excludedName,
                                            const QString& preferredName) const;
    void ensureDistinctMixtureMaterials(bool keepFirstMaterial);
    void populateMaterialTree();
    void setSolidMaterial();
    void on_treeWidget_domain_itemClicked(QTreeWidgetItem* item, int column);
    void matPanel(const QList<setupMaterial>& materialList);
    void applySurfaceTension(double value);
    void applyMaterialAnswer(const QString& domainName, const QList<setupMaterial>& materials,
                             const QString& itemKey);
    void applyDomainRoleMap(const QMap<QString, QString>& roles);
    void applyDomainRoleNames(const QString& fluidName, const QString& solidName);
    void placeSetupDialog(QWidget* dialog);
    // The Setup view (mainwindow_setupview.cpp).
    void on_pushButton_setFit_clicked();
    // Setup stage II: the boundary tree (mainwindow_setupboundary.cpp), the interfaces and the
    // tree's menu (mainwindow_setupinterfaces.cpp), the initial conditions
    // (mainwindow_setupphases.cpp) and To Solution (mainwindow_setupnext.cpp).
    void on_treeWidget_Boundary_itemClicked(QTreeWidgetItem* item, int column);
    void boundaryTreeUpdate(QString type, QString patchName);
    void boundaryTreeRemoveChild(QString type, QString patchName);
    void boundaryTreeClearChildren();
    void previewBoundaryPatch(const QString& type, const QString& patchName);
    void ensureChtDefaultInterface();
    bool fluidMeshHasInterfacePatches() const;
    void updateInterfaceBoundaryAvailability();
    void onBoundaryContextMenu(const QPoint& pos);
    void on_pushButton_phase_clicked();
    void previewPhaseDistribution(const QString& domain,
                                  const setupVofInitialCondition& condition);
    void on_pushButton_ignition_clicked();
    void on_pushButton_setNext_clicked();

    // Solution stage (src/solver/stage, mainwindow_solution*.cpp).
    void initSolution();
    // Monitors (mainwindow_solutionmonitors.cpp).
    void on_pushButton_mon_point_clicked();
    void on_comboBox_solver_face_currentTextChanged(const QString& text);
    void populateFace();
    void onSolutionItemChanged(QTreeWidgetItem* item, int column);
    void onSolutionTreeItemClicked(QTreeWidgetItem* item);
    void setMonitor(QString pointName, QString variable);
    void treeMonWidgetUpdate(const QString& name, const QString& variable);
    void saveMonitoringToVrix();
    void restoreMonitoringHistory(const QList<solProbeSeries>& history);
    // Charts and the residual table (mainwindow_solutioncharts.cpp).
    void residualsGraph(int iteration, double residual, QString variable, double timeValue);
    void monitoringGraph(double xValue, double value, QString pointName, QString variable);
    void resetResidualAxes();
    void resetMonitoringAxes();
    void on_checkBox_logscale_toggled(bool checked);
    void on_checkBox_autoscale_toggled(bool checked);
    void updateMonitoringAxisMode();
    // The monitoring chart's value axis titled with each variable's unit in the chosen system.
    void updateMonitoringAxisTitle();
    // The Solution charts' values and titles in the unit system chosen now.
    void refreshChartUnits();
    void updateMonitoringAxisLabels();
    void refreshResidualOutput();
    void saveChartImage(QChartView* view, QString filePath);
    // The monitoring chart's image for the report, in SI whatever the window shows.
    void saveMonitoringChartImage(const QString& filePath);
    // Progress and balance read-outs (mainwindow_solutionprogress.cpp).
    void resetSmartProgress();
    void updateSmartProgressFromResiduals(int iter);
    void updateMassFlow(double Qin, double Qout);
    void updateNetMassFlow(double flow);
    void updateHeatBalance(double heatIn, double heatOut, double storage, double time,
                           QString reason,
                           double radiated = std::numeric_limits<double>::quiet_NaN());
    void refreshMassFlowDisplay();
    void refreshHeatBalanceVisibility();
    // Run control (mainwindow_solutionrun.cpp).
    void on_pushButton_solStart_clicked();
    void on_pushButton_solRestart_clicked();
    void on_pushButton_solNext_clicked();
    void simFinished();
    void showSolverStatusMessage(QString message);
    void on_comboBox_stability_currentIndexChanged(int index);
    void on_comboBox_convergence_currentIndexChanged(int index);
    void solMenu(const QPoint& pos);
    // Result stage (src/post/stage, mainwindow_result*.cpp): set-up, the entity tree, the
    // result time, the coordinate input, the view buttons, the panel and the animation.
    void initResult();
    // The Result tree's and the monitor list's coordinates in the unit system chosen now.
    void refreshPostTreeUnits();
    void refreshMonitorListUnits();
    void populatePostTree(QList<postPoint> points, QList<postLine> lines,
                          QList<postPlane>& planes, QStringList patchNames);
    void applyPostTreeVisibilityToView();
    void onPostItemChanged(QTreeWidgetItem* item, int column);
    void postMenu(const QPoint& pos);
    void onPostTreeItemClicked(QTreeWidgetItem* item);
    void receivePostData(QList<postPoint> points, QList<postLine> lines, QList<postPlane> planes,
                         QList<postPatch> patches);
    void onPatchNamesReceived(const QStringList& names);
    void setResultTimes(const QStringList& times, const QString& currentTime);
    void on_comboBox_time_currentTextChanged(const QString& text);
    void on_pushButton_back_clicked();
    void on_pushButton_forward_clicked();
    void on_pushButton_resPoint_clicked();
    void on_pushButton_resLine_clicked();
    void on_pushButton_resPlane_clicked();
    void on_pushButton_resCoorAdd_clicked();
    void on_pushButton_resFit_clicked();
    void on_pushButton_clean_res_clicked();
    void on_verticalSlider_res_valueChanged(int value);
    void on_pushButton_resWireframe_clicked();
    void on_pushButton_resShot_clicked();
    void onPlaneContourBarSettingsChanged(int planeId, const QString& var, bool autoRange,
                                          double minValue, double maxValue, int ticks);
    void onPlaneVectorBarSettingsChanged(int planeId, bool autoRange, double minValue,
                                         double maxValue, int ticks);
    void onPatchContourBarSettingsChanged(const QString& patchName, const QString& var,
                                          bool autoRange, double minValue, double maxValue,
                                          int ticks);
    void onPatchVectorBarSettingsChanged(const QString& patchName, bool autoRange,
                                         double minValue, double maxValue, int ticks);
    void on_pushButton_animation_clicked();
    void createResultAnimation(const QString& startTime, const QString& endTime, int speed,
                               int repeat, const QString& outputFile);
    // Result stage III: the isosurface and streamline dialogs (mainwindow_resultdialogs.cpp).
    void on_pushButton_iso_clicked();
    void refreshIsoDialog();
    void on_pushButton_resStream_clicked();
    void refreshStreamDialog();
    // The PDF report of the whole project and the Sound Power Report box
    // (mainwindow_resultreport.cpp).
    void on_pushButton_resReport_clicked();
    void on_pushButton_resSoundPower_clicked();

private:
    friend struct MainWindowProbe;     // tests reach the window's state through it
    friend struct GeometryStageProbe;  // and the Geometry stage's through this one
    friend struct MeshStageProbe;      // and the Mesh stage's through this one
    friend struct SetupStageProbe;     // and the Setup stage's through this one
    friend struct SolutionStageProbe;  // and the Solution stage's through this one
    friend struct ResultStageProbe;    // and the Result stage's through this one
    friend struct RestoreProbe;        // and what opening a project restores through this one
    friend struct EnclosureDialogState;  // the Enclosure dialog's handlers
    friend struct EndToEndProbe;         // the end-to-end driver's view picks and tree lookups

    // Opening a project: the Geometry and Mesh stages rebuilt from the file (mainwindow_open.cpp).
    // Records the store could not take are told in `warnings` (one line each, for the
    // "Project values" box) and kept in geometryRecordsLeftOut.
    void restoreGeometryStage(const projectContents& contents, int allowed,
                              QStringList& warnings);
    void restoreMeshStage(const projectContents& contents, int allowed);
    // Opening a project: the Setup, Solution and Result stages rebuilt (mainwindow_*restore.cpp
    // in each stage's folder).
    void restoreSetupStage(const projectContents& contents);
    void restoreSetupPhysics(const setupConfig& stored);
    void restoreSetupMaterials(const projectContents& contents);
    void restoreSetupRegions(const projectContents& contents);
    void restoreSetupBoundaries(const projectContents& contents);
    void restoreSolutionStage(projectContents& contents);
    void restoreResidualChart(const QList<solProbeSeries>& history);
    // True when the project's report is recorded as made and its PDF is there.
    bool restoreResultStage(const projectContents& contents);

    // Side panels that scroll, and a first size that fits the screen.
    void fitToScreen();
    void connectUpdateLabel();
    void switchUnitSystem(int system);
    // The model's extent (metres) in the status bar, in the display unit.
    void showModelExtent(double dx, double dy, double dz);
    // The Pull tool revolves instead of pulling: its first field then holds an angle.
    bool revolveMode() const;
    // A point typed into the X, Y and Z fields of a stage needs every enabled field: the first
    // blank one is named in the status bar and takes the focus (true), since taking it as 0
    // would put the point somewhere else. With every field filled (false) a refusal still shown
    // gives way to the hint it covered.
    bool refuseBlankCoordinate(QLineEdit* x, QLineEdit* y, QLineEdit* z);
    QString blankRefusal;
    QString hintBeforeRefusal;
    // The stage tab that was current when the status bar's message was shown: the message is
    // about that stage and goes when another tab is shown.
    int statusMessageTab = 0;

    Ui::MainWindow* ui;

    // Shell state.
    QString baseTitle;
    QString projectName;
    QString appVersion_;
    // Set while a project file is opened; manageTabs then changes nothing.
    bool projectLoading = false;
    // The open reset a boundary or environment number the file held: the file keeps it until
    // these records are written again, which Save and To Solution then do.
    bool boundaryRecordsReset = false;
    // The same for the mesh settings (a number reset, a zone or surface refused): Save writes
    // them. What the open left out of the file is named in the log by the Save that drops it:
    // entries of the mesh settings and their rotating-zone records by the mesh step, porous
    // zone records of refused zones by the setup step.
    bool meshSettingsReset = false;
    QStringList meshRecordsLeftOut;
    QStringList setupRecordsLeftOut;
    // The geometry section is left as the file holds it by every write until the geometry is
    // saved or changed: the geometry as the section was last made to hold it (none once it has
    // changed); the records of it the open could not restore, named in the log by the first
    // write of the geometry as shown; and whether the open did not restore the file's history,
    // which such writes keep until the user changes the geometry.
    std::optional<vrix::geostage::SavedGeometry> savedGeometry;
    QStringList geometryRecordsLeftOut;
    bool openedHistoryKept = false;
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

    // Geometry stage (src/geometry/stage).
    // The connections of the store, the creation controller and the view to the window, made
    // by the constructor after the stage set-up.
    void connectGeometryStage();
    // The view's triangles of a changed solid, made before the tree lists the solid;
    // displayGeometryShape takes them.
    std::shared_ptr<vrix::geostage::SolidDisplayAhead> solidDisplayAhead;
    // Requests of the view's sketch tools, in metres; each is dropped unless its tool is armed
    // in sketch mode outside edit mode.
    void onSketchPointRequested(double x, double y, double z);
    void onSketchLineRequested(double x1, double y1, double z1, double x2, double y2, double z2);
    void onSketchArcRequested(double cx, double cy, double cz, double sx, double sy, double sz,
                              double ex, double ey, double ez);
    void onSketchCircleRequested(double cx, double cy, double cz, double px, double py,
                                 double pz, double nx, double ny, double nz);
    void onSketchEllipseRequested(double cx, double cy, double cz, double ax, double ay,
                                  double az, double bx, double by, double bz, double nx,
                                  double ny, double nz);
    void onSketchCurveRequested(double sx, double sy, double sz, double mx, double my, double mz,
                                double ex, double ey, double ez);
    void onSketchRectangleRequested(double x1, double y1, double z1, double x2, double y2,
                                    double z2, double rx, double ry, double rz, double ux,
                                    double uy, double uz);
    void onSketchPolygonRequested(double cx, double cy, double cz, double px, double py,
                                  double pz, double nx, double ny, double nz, int sides);
    void onSketchRoundRadiusEdited(double radius);
    void onSketchHandleSelected(const QString& name);
    void onSketchRotationEdited(double degrees);
    void onSketchTranslationEdited(double x, double y, double z);
    void onSketchDimensionsChanged();
    // The view's members that its later tools bring, each behind one call here
    // (mainwindow_geoview.cpp): the connections of its later signals, and its later setters.
    void connectLaterViewSignals();
    void viewClearLoopPreview();
    void viewSetPullMode(bool revolveAxisPick);
    void viewSetTransformModes(bool translation, bool rotation);
    void viewSetPatternInputs();
    void viewSelectPatternEntity(const QString& name);
    void viewPlacePolygonPoint(const vrix::geometry::Point3& point);
    bool viewMeasurementsJson(QJsonArray& out) const;
    void viewSetPickEdges(const std::vector<vrix::geometry::Surface>& caps = {});
    void viewSetPullFace(vrix::geometry::Point3 base, vrix::geometry::Point3 tip, bool show,
                         bool revolve);
    void viewSetPullDistance(double value);
    void viewSetRevolvePreview(vrix::geometry::Point3 axisOrigin,
                               vrix::geometry::Point3 axisDirection,
                               vrix::geometry::Point3 profilePoint, double degrees);
    void connectFillViewSignals();
    void viewSetLoopPreview(const std::vector<std::vector<vrix::geometry::Point3>>& polylines,
                            bool passThrough);
    void viewSelectMirrorEntity(const QString& name, bool sketch);
    // The connections of the modelling commands (mainwindow_geocommands.cpp).
    void connectModellingCommands();
    void setupFillConnections();
    void connectSketchEditCommands();
    void reportFillPreparationFailure(const QString& message);
    void forgetRevolveAxisPick();

    // History of the geometry (mainwindow_geohistory.cpp).
    void pushGeometryHistoryStep(GeometryHistoryStep step, const QString& operation);
    QString creationStepLabel() const;
    void recordCreationStep(const QString& name, const TopoDS_Shape& shape);
    void mergeCreationSteps(qsizetype firstIndex, int count);
    void onBoundaryFaceSplit(const geoBoundarySplit& change);
    void forgetToolSelections();
    void clearGeometryTreeSelection();
    void undoStep(const GeometryHistoryStep& step);
    void redoStep(const GeometryHistoryStep& step);
    void refreshAfterReplay(const GeometryHistoryStep& step, bool forward);

    // The naming history's provider for the project writer (mainwindow_geonaming.cpp).
    void initGeometryNamingHistory();
    QJsonObject geometryNamingHistory();
    std::optional<QJsonObject> handedHistoryArchive();
    // Routing and deleting (mainwindow_georouting.cpp, mainwindow_geodelete.cpp).
    void renameGeometryEntity(const QString& oldName, bool isFace);
    void deleteCurrentTreeEntry();
    void saveGeometryStageQuietly();
    // The selections of the modelling tools: Translate and Rotate, Unite and Subtract
    // (mainwindow_geoboolean.cpp), Pull, Edge surface and Fill.
    void selectTransformEntity(const QString& name);
    void selectBooleanBody(const QString& name);
    // The spatial mirror: a picked face as the mirror plane, and the reflection itself.
    void selectSpatialMirrorFace(const QString& name, int face);
    bool mirrorSpatialGeometry(const QString& name, vrix::geometry::Point3 origin,
                               vrix::geometry::Point3 normal);
    void selectPullFace(const QString& name, int faceIndex);
    bool applyPull(double distance, const QString& pathName);
    bool selectRevolvePath(const std::vector<vrix::geometry::Point3>& path);
    void selectSurfaceBodyEdge(int index);
    void updateFillPreview();

    // Import (mainwindow_geoexchange.cpp) and the heat-transfer flag of the simulation type.
    QString geometryDialogFolder() const;
    void importStepGeometry(const QString& fileName);
    void refreshAfterImport();
    void applyHeatTransfer(bool on);

    // Tools.
    void setupExclusiveButtonGroup();
    void setCreateCaption(const QString& caption, bool enabled);
    // Sketch page: the grid spacing, the face a sketch was aligned to, the translation shown in
    // the fields, the polygon's side count.
    void applyManualGridSpacing(bool report);
    void alignSketchToPickedFace(const QString& name, int faceIndex);
    void showTranslationOffsets(double x, double y, double z);
    void choosePolygonSides();
    // Typed coordinates: the construction plane through the typed axis intercepts.
    void createPlaneFromIntercepts(double factor);
    // Tree.
    void resetGeometryTree();
    QTreeWidgetItem* findGeometryTreeItem(const QString& name) const;
    QTreeWidgetItem* findGeometryCategoryItem(const QString& key) const;
    void updateGeometryCategoryCount(QTreeWidgetItem* item);
    void addBodyEdgeItems(QTreeWidgetItem* bodyItem);
    void addNamedFaceItem(const QString& boundaryName, bool internal);
    void selectTreeItem(const QString& name);
    // Whether the page is in sketch mode (the sketch button down), and whether the view edits
    // sketch handles (no creation then).
    bool sketchModeOn() const;
    bool sketchEditing() const;
    // Metres per unit of the coordinate fields: mm, m, in or ft by the length-unit button.
    double fieldMetresPerUnit() const;

    int activeGeometryTool = 1;
    int pointEntryStep = 0;
    bool geometryWireframe = false;
    Geo* geo = nullptr;
    geoStore* store = nullptr;
    geoWindow* geoView = nullptr;
    QButtonGroup* geometryToolGroup = nullptr;
    // What the mode switch restores in 3-D mode, taken before its first run.
    struct SketchModeHome {
        QSize combineIconSize;
        QSize extractIconSize;
        QString sketchText;
        QBoxLayout* bodyLayout = nullptr;
        int bodyIndex = 0;
    } sketchModeHome;
    // The texts of the three coordinate fields when Create was pressed, and the last point it
    // handed over (metres).
    std::array<QString, 3> typedCoordinateTexts;
    vrix::geometry::Point3 lastTypedPoint;
    // Selection shared by the tools: the entity Translate or Rotate moves, the first body of a
    // Boolean, the face Pull, Revolve or Sweep starts from (index -1 when none) with whether a
    // revolution axis is chosen, and the edges offered by Edge surface, Fill and the Revolve
    // edge pick (the bodies or surfaces offered, in wall order for Fill; their welded walls with
    // the open edges; the edge numbers picked; the body owning each offered edge). Arming a
    // tool empties all of it.
    QString transformEntityName;
    QString firstBooleanPick;
    QString pullFaceName;
    int pullFaceIndex = -1;
    bool pullAxisSelected = false;
    // The revolution axis (a point and the vector to its far end) and the centre of the pulled
    // face, where the revolve preview shows the profile.
    vrix::geometry::Point3 pullAxisOrigin;
    vrix::geometry::Point3 pullAxisDirection;
    vrix::geometry::Point3 pullFaceCentre;
    QStringList edgePickBodies;
    vrix::geometry::FillWalls edgePickWalls;
    QSet<int> selectedPickEdges;
    QStringList edgePickOwners;
    // The undo stack (newest last) and the redo stack (next to redo last). While the history is
    // locked nothing is replayed; the next recorded step unlocks it. A dirty history has changed
    // since its archive was last built. While a step is replayed (or an operation writes the
    // store in several calls) the store's signals record no step; while a jump runs the dialog
    // is refilled once at its end.
    QList<GeometryHistoryStep> undoStack;
    QList<GeometryHistoryStep> redoStack;
    bool historyLocked = false;
    bool historyDirty = true;
    bool geometryUpdateInProgress = false;
    bool historyRestoreInProgress = false;
    GeometryHistoryDialog* historyDialog = nullptr;
    // The archive last built from the stacks, reused while the history is clean; the rename
    // and boundary-name steps between the store's two signals of one change.
    QJsonObject historyArchiveCache;
    // The stacks last handed to the background writer, and the archive it made of them: taken
    // as the cache while the window's stacks are still those very lists.
    struct HandedHistoryArchive;
    std::shared_ptr<HandedHistoryArchive> handedArchive;
    std::optional<GeometryHistoryStep> pendingRenameStep;
    std::optional<GeometryHistoryStep> pendingFaceNamesStep;

    // Mesh stage (src/mesh/stage).
    void initAutomaticRefinementFields();
    void connectMeshStage();
    void updateCellSizeUnits();
    bool applyAutomaticRefinementSettings(bool interactive);
    void startMeshGeneration(bool native);
    bool prepareNativeInput(double meshSize);
    void synchronizeRotatingZones(const QStringList& names);

    Mesh* mesh = nullptr;
    meshWindow* meshView = nullptr;
    // Null until first asked for through their ensure...Dialog() accessors.
    SurfaceMesh* surfaceMeshDialog = nullptr;
    VolumeMesh* volumeMeshDialog = nullptr;
    MeshQualityHistogram* qualityHistogram = nullptr;
    bool meshGenerationRunning = false;
    // How the last mesh generation of this project ended; a failed or stopped run leaves no
    // mesh that Setup may take, whatever its folder holds.
    enum class MeshRunEnd { None, Finished, Failed, Stopped };
    MeshRunEnd lastMeshRunEnd = MeshRunEnd::None;
    bool meshStopRequested = false;
    double meshGeometryVolume = 0.0;  // m^3, of the geometry shown in the mesh view
    double cellSizeUnitFactor = 1.0;  // metres per display length unit at the last refresh
    int meshCoreCount = 1;
    int meshNodeCount = 0;
    int meshCellCount = 0;
    int meshOrthoPercent = 0;
    int meshSkewPercent = 0;
    int requestedMeshCores = 1;

    Setup* setupModel = nullptr;
    Environment* environmentDialog = nullptr;
    Zone* zoneDialog = nullptr;
    // Null until first asked for through their ensure...Dialog() accessors.
    Material* materialDialog = nullptr;
    Inlet* inletDialog = nullptr;
    Outlet* outletDialog = nullptr;
    Wall* wallDialog = nullptr;
    Symmetry* symmetryDialog = nullptr;
    Interface* interfaceDialog = nullptr;
    VofDialog* vofDialog = nullptr;
    VofInitDialog* vofInitDialog = nullptr;
    // Setup stage II (src/setup/stage): the project file's setup section, with the domain roles
    // only when the stage's completion asks for them (mainwindow_setupsection.cpp).
    QJsonObject setupSectionObject(bool withDomainRoles) const;
    // The boundary tree's connections and colours (mainwindow_setupboundary.cpp), the mesh
    // boundary file, the fluid domains, the steps of To Solution (mainwindow_setupnext.cpp).
    void connectBoundaryStage();
    void refreshBoundaryColors();
    void highlightBoundaryPatch(const QString& kind, const QString& patch);
    QString meshBoundaryFile() const;
    QStringList fluidDomainNames() const;
    bool solverRunning() const;
    bool checkRunSettings();
    bool checkZonesAgainstMesh();
    void reapplyZones();
    bool buildSolutionCase();
    IgnitionDialog* ignitionDialog = nullptr;
    // The machine's thread count and the copy of a case folder; tests replace them.
    std::function<int()> hardwareThreadCount;
    std::function<bool(const QString& source, const QString& target)> caseFolderCopy;
    // Setup stage (src/setup/stage): the view and its connections to the window.
    void connectSetupView();
    setupWindow* setupView = nullptr;
    // What the Setup view shows of the case (mainwindow_setupview.cpp): a domain or a zone
    // picked in the domain tree or a dialog, and the rotation of a rotating zone.
    QStringList domainPatchesInStore(const QString& domainName) const;
    void previewDomain(const QString& domainName);
    void highlightClickedDomain(const QString& domainName, bool fluidRole);
    void highlightZoneNamed(const QString& zoneName);
    void showRotatingZoneNamed(const QString& zoneName, double rpm);

    // Setup stage: the physics settings, with their project-file keys where they have one.
    int simulationType = 1;          // "simulation_type": 1 fluid, 2 conjugate heat transfer
    bool steadyFlow = true;          // "steady"
    int iterationCount = 1000;       // "iteration_number"
    // The steady run's iteration text while the run is transient (empty when it has none): a
    // transient run's count per step is no steady run's length.
    QString steadyIterationsText;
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
    bool buoyancy = false;
    QList<setupMaterial> libraryFluidMaterials;  // the "Fluid" entries of the material library
    QString fluidDomainName = QStringLiteral("Fluid");
    QString solidDomainName = QStringLiteral("Solid");
    QMap<QString, QString> domainRoles;  // trimmed domain name to "fluid" or "solid"
    // What the Zone dialog set for each porous zone (trimmed name).
    QMap<QString, QVector3D> porousCoefficients;
    QMap<QString, double> porousLengths;
    QMap<QString, setupPorousZoneResistance> porousResistances;
    double solidHeatSource = 0.0;  // W/m^3 of the solid domain
    // The OpenFOAM solver application the restored setup calls for; the result model reads
    // its fields by it.
    QString solverApplication;

    // Solution stage (src/solver/stage).
    void connectSolutionStage();
    void makeChart(QChartView* view, const QString& title, const QString& valueTitle,
                   const QString& valueFormat, double low, double high, QValueAxis** xAxis,
                   QValueAxis** valueAxis);
    QAbstractAxis* makeResidualAxis(bool logarithmic, QChartView* view);
    void clearResidualChart();
    void clearMonitoringChart();
    // Both charts, the residual history and the table emptied for a run from time 0.
    void clearRunCharts();
    // The monitoring chart redrawn from the monitor files once a run has ended.
    void completeMonitoringChart();
    // Chart points wait for the next refresh, at most 10 a second, which also fits the axes,
    // rebuilds the table and repaints: a solver writing as fast as it can would otherwise
    // redraw the charts for every value. The data keep every value; a series is given a copy
    // of a pixel column's extremes, which draws the same line.
    enum class PointPlacement { Dropped, Replaced, Appended };
    PointPlacement placeChartPoint(QLineSeries* series, double x, double y);
    void forgetPendingPoints(const QMap<QString, QLineSeries*>& series);
    void scheduleChartRefresh();
    void flushSolutionCharts();
    void updateProgressForResidual(int iteration, double timeValue);
    void showProgress(const vrix::solution::ProgressView& view);
    double residualTolerance(const QString& displayName) const;
    vrix::solution::SmartProgressRules smartProgressRules() const;
    bool applyBoundaryRoles(const QString& stageFolder);
    bool switchPorousBafflesToCyclic(const QString& boundaryFile,
                                     const QList<strInterface>& interfaces);
    // Empties the Solution folder and copies the Setup case into it; false (logged) on failure.
    bool rebuildSolutionFolder(const QString& step);
    void writeMonitorFunctions();
    void applySolverPresets();
    int solutionCoreCount();
    bool saveMonitorList(const QString& key, const QJsonArray& list);
    QStringList monitorPointNames() const;

    MonitorDialog* monitorDialog = nullptr;
    Solver* solver = nullptr;
    // 0 idle (nothing run yet), 1 running, 2 paused (a run ended or was stopped).
    int runState = 0;
    QString selectedStability = QStringLiteral("Default");
    QString selectedConvergence = QStringLiteral("Default");
    // The presets shown have not been written into the Solution case since it was opened.
    bool presetsToApply = false;
    QList<solMonPoint> monitorPoints;
    QList<solMonFace> monitorFaces;
    // Whether the last left press on the Solution or the Result tree hit an item's check box.
    struct {
        bool solution = false;
        bool post = false;
    } checkIndicatorPressed;
    bool chartPanning = false;
    QPoint chartPanLast;
    // Residual chart and its history.
    QValueAxis* residualXAxis = nullptr;
    QAbstractAxis* residualYAxis = nullptr;
    QMap<QString, QLineSeries*> residualSeries;
    vrix::solution::ResidualHistory residualHistory;
    QMap<int, double> residualTimes;
    QStringList residualVariables;
    vrix::solution::ResidualExtremes residualExtremes;
    bool residualLogScale = false;
    bool residualAutoscale = true;
    // Monitoring chart.
    QValueAxis* monitorXAxis = nullptr;
    QValueAxis* monitorYAxis = nullptr;
    QMap<QString, QLineSeries*> monitorSeries;
    vrix::solution::MonitorExtremes monitorExtremes;
    QHash<QLineSeries*, vrix::solution::ChartLine> chartData;  // every point of each series
    QSet<QLineSeries*> changedSeries;
    void redrawSeries(QLineSeries* series);
    QTimer* chartRefreshTimer = nullptr;
    vrix::solution::AnimationHold* progressAnimationHold = nullptr;
    vrix::solution::RefreshPace* chartRefreshPace = nullptr;
    bool residualViewDirty = false;
    bool monitorViewDirty = false;
    // The newest residual's iteration and time: the progress it gives is shown with the
    // next refresh.
    struct {
        bool pending = false;
        int iteration = 0;
        double time = 0.0;
    } progressPoint;
    bool monitorAutoscale = true;
    // Progress and balances.
    vrix::solution::SmartProgressState progressResiduals;
    mutable vrix::solution::ToleranceCache toleranceCache;
    bool finalStopRequested = false;
    double defaultResidualTolerance = 1e-4;
    double massInflow = 0.0;
    double massOutflow = 0.0;
    double massImbalance = 0.0;
    double netMassFlow = std::numeric_limits<double>::quiet_NaN();
    HeatBalanceSample heatSample;

    // Result stage (src/post/stage, mainwindow_result*.cpp).
    void connectResultStage();
    void showPostPanel(const QString& label, const QString& variable);
    void refreshTimeStepButtons();
    void recordPostCheckStates(QHash<QString, Qt::CheckState>& states) const;
    void schedulePostTreeVisibility();
    // A visibility pass is queued: further requests before it runs are served by it.
    bool postTreeVisibilityQueued = false;
    Post* post = nullptr;
    postWindow* postView = nullptr;
    // Null until first asked for through their ensure...Dialog() accessors.
    AnimDialog* animDialog = nullptr;
    PostDialog* postDialog = nullptr;
    // How often the charts had been recoloured when the stage pages were built: a panel built
    // later takes the look again if it has been applied since, as one built then would have.
    int chartThemesAtStart = 0;
    // The entity lists and patch names as the result model last published them.
    QList<postPoint> postPoints;
    QList<postLine> postLines;
    QList<postPlane> postPlanes;
    QList<postPatch> postPatches;
    QStringList postPatchNames;
    // What the X/Y/Z entry creates (1 point, 2 line, 3 plane), and whether a line's first
    // point waits for its second.
    int coordinateEntryMode = 1;
    bool lineStartPending = false;
    bool resultWireframe = false;
    // An animation's frame loop is running; New, Open or closing the window ends it.
    bool animationRunning = false;
    bool animationCancelled = false;
    // Result stage III: the isosurface and streamline dialogs, made on their first use.
    IsoDialog* isoDialog = nullptr;
    StreamDialog* streamDialog = nullptr;
    QStringList currentInletPatches() const;
    // Where the Result stage's floating dialogs appear, and showing one there.
    QPoint floatingDialogPosition() const;
    void showFloatingDialog(QDialog* dialog);
};
