#pragma once

// One engineer's hands on the real main window: the steps of a case through the five stages,
// done through the buttons, fields, trees and dialogs a user touches. Boxes and file dialogs are
// answered by the scripted prompt the driver installs; picks in the 3-D geometry view are sent
// as the view sends them (the view's own tests cover turning a mouse position into a pick).
//
// Every step returns false (and adds a GoogleTest failure naming what went wrong) when the
// window did not do what a user would have seen it do, so a test can stop at the first broken
// step with ASSERT_TRUE(driver.step(...)).
//
// Lengths are metres. The driver switches the window's length fields to metres when it starts
// (in SI, whatever the last window chose); chooseUnits types them in another system.

#include "support/scriptedprogress.h"
#include "support/scriptedprompt.h"

#include <QImage>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>

class MainWindow;
class QAbstractButton;
class QDialog;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
namespace Ui {
class MainWindow;
class QAbstractButton;
}

namespace vrix::e2e {

struct Point {
    double x = 0, y = 0, z = 0;
};

// The stage tabs, in their order on the window.
enum Stage { Geometry = 0, Mesh = 1, Setup = 2, Solution = 3, Result = 4 };

// Whether the tools an end-to-end case needs are here (tests skip otherwise).
bool openFoamPresent();

class WindowDriver {
public:
    // Shows a new main window of the given size and waits for its first project (made in the
    // test process's temporary home).
    explicit WindowDriver(int width = 1280, int height = 860);
    // Closes and destroys the window (a quit without the close dialog).
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    MainWindow& window();
    Ui::MainWindow& ui();
    vrix::test::ScriptedPrompt& prompt() { return **prompt_; }
    QString projectFolder() const;
    QString projectFile() const;  // <folder>/<name>.vrix
    // The texts ("title: text") of the boxes shown since the last call, which forgets them.
    QStringList takeBoxes();
    // The files the program asked the desktop to open (the report), in order.
    QList<QUrl> openedFiles() const { return desktop_.opened; }

    // --- The window ---
    // Units ▸ SI or imperial, and the length-unit button on the small unit (mm, in) or not.
    // From then on the driver types every length, coordinate and velocity in the display unit
    // (to nine decimals where it is not SI), as an engineer working in that system does.
    bool chooseUnits(bool imperial, bool smallLengths);
    // A length as the driver types it into the geometry fields and the cell size (the length
    // unit shown), and a coordinate or velocity as it types it into the Solution and Result
    // fields and the inlet (metres or feet).
    QString lengthText(double metres);
    QString pointText(double metres);
    int currentStage() const;
    // Which of the five stage tabs can be clicked, in order.
    QList<bool> unlockedStages() const;
    // A click on the stage's tab; true when the stage is shown after it.
    bool showStage(Stage stage);
    // The whole window as the screen shows it, after the views have drawn.
    QImage grab();
    // Saves grab() as <folder>/<name>.png when the folder is not empty; true when written.
    bool saveShot(const QString& folder, const QString& name);
    // Lets the event loop run for `ms` (views draw, deferred work runs).
    static void settle(int ms = 50);
    // Waits, with the event loop running, until `done` holds; false after `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs);
    // A real click on a tree item (scrolled into view first).
    static void click(QTreeWidget* tree, QTreeWidgetItem* item);
    // The top-level or nested item whose text starts with `text`, or null.
    static QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text);
    // Answers the next modal dialog (found as the active modal widget within a few seconds)
    // with `answer`, which fills its widgets and closes it. Call before the click that opens it.
    static void answerModal(const std::function<void(QWidget*)>& answer);

    // --- Geometry ---
    // Simulation type as the combo box offers it ("Fluid", "Conjugate heat transfer", ...).
    bool chooseSimulationType(const QString& text);
    // A point typed into the X, Y, Z fields with Create; returns its name (an existing point at
    // the same place is reused, as the window does).
    QString addPoint(Point p);
    // A box from two opposite corners, a cylinder from its base centre, a point on its rim and a
    // point on its axis: the tool button, then the points picked in the view. Returns the new
    // body's name, or an empty text.
    QString addBox(Point low, Point high);
    QString addCylinder(Point baseCentre, Point rimPoint, Point axisPoint);
    // Subtract / Cut: `tool` taken out of `body`, both picked in the tree. Returns the result's
    // name.
    QString subtract(const QString& body, const QString& tool);
    // The README's duct: a box 100 x 20 x 20 mm with its x = 0 face named "inlet" and its
    // x = 100 mm face "outlet", less a cylinder of radius 4 mm across it along z at x = 30 mm,
    // y = 10 mm. Returns the duct's name, or an empty text.
    QString drawReadmeDuct();
    // File > Import with the STEP file chosen in the file dialog; returns the new body's name.
    QString importStep(const QString& file);
    // The same for a file of several bodies: their names in the order the import made them.
    QStringList importStepBodies(const QString& file);
    // The Enclosure dialog around the selected (or all visible) bodies, a box with the same
    // clearance on every side; returns the fluid body's name.
    QString encloseInBox(double clearance);
    // Erase: the entity clicked in the tree is deleted (the original a Fluid case must lose
    // after an enclosure). True when it is gone.
    bool erase(const QString& name);
    // Names the body's face whose centre is `faceCentre` as a right-click on it in the view
    // does, answering the name box with `name`.
    bool nameFace(const QString& body, Point faceCentre, const QString& name);
    // Create a surface from four coplanar points: the Surface tool, then the four points (typed
    // as Points first) picked in the view. Returns the new surface's name, or an empty text.
    QString addSurface(Point a, Point b, Point c, Point d);
    // Gives the surface an internal surface name: a right-click on it in the view or, with
    // `fromTree`, "Name internal surface..." of its context menu in the geometry tree; the name
    // box is answered with `name`. True when the store holds the name for the surface and the
    // tree lists it under Named faces.
    bool nameInternalSurface(const QString& surface, const QString& name, bool fromTree = false);
    // Next: the Geometry stage hands over to Mesh.
    bool geometryNext();

    // --- Mesh ---
    bool setCellSize(double metres);
    // The automatic refinement: cells per gap and the curvature angle in degrees (0 switches
    // either off, for a coarse mesh of the base cell size).
    bool setAutomaticRefinement(int cellsPerGap, double curvatureDegrees);
    // A zone added in the Volume dialog (Mesh > Volume) with Add to List: porous (a box from two
    // corners) or rotating (a cylinder from its centre, a rim point and a point on its axis), not
    // refined; the coordinates typed as given, in metres (x1 y1 z1 x2 y2 z2 [x3 y3 z3]). True when
    // the row was added without a box; with `boxes` the boxes it showed go there instead of
    // failing the test.
    bool addVolumeZone(bool rotating, const QStringList& coordinates, QStringList* boxes = nullptr);
    // A refinement box added in the Volume dialog: its two corners and local cell size (m), Add
    // to List. True when the row was added without a box.
    bool addRefinementBox(Point low, Point high, double cellSize);
    // The Volume dialog's rows, as its table lists them ("box1 | Box (Porous) | (0, 0, 0) | ...").
    QStringList volumeZoneRows();
    // Apply and Close of the Volume dialog; true when it closed without a box.
    bool applyVolumeZones();
    // Mesh > Surface: the surface chosen with Refinement ticked and its local size typed, Add
    // and Apply.
    bool refineSurface(const QString& name, double size);
    // Mesh > Surface: the internal surface chosen, ticked as a thin wall or porous (or neither:
    // an interface named "inter..." needs no tick), refinement off, Add and Apply.
    bool setInternalSurfaceKind(const QString& name, bool thinWall, bool porous);
    // Generate, and wait until the run ends; true when it ended well.
    bool generateMesh(int timeoutMs = 240000);
    // The same where the run may tell something on its way: the boxes it showed go to `boxes`.
    bool generateMesh(QStringList& boxes, int timeoutMs = 240000);
    // The mesh run's case folder (<project>/Mesh).
    QString meshFolder() const;
    // Next: the mesh goes to Setup.
    bool meshNext();

    // --- Setup ---
    // The Physics dialog: laminar or turbulent, incompressible, heat transfer on or off, and with
    // heat on the radiation model as its combo offers it ("Off", "S2S", "P1"; an item the dialog
    // disables cannot be chosen).
    bool setPhysics(bool laminar, bool heat = false, const QString& radiation = QString());
    // The Physics dialog with compressible turbulent (RANS) flow, "Compressible Sub (M<1)" or,
    // high speed, "Compressible Hi (M>=1)"; heat transfer comes with it.
    bool setCompressiblePhysics(bool highSpeed);
    // The Physics dialog's Multiphase page: laminar two-phase flow (VOF) of the phases the
    // domain tree offers (water and air unless changed).
    bool setTwoPhasePhysics();
    // The Physics dialog's Species & Combustion page: methane-air species transport, with
    // laminar or turbulent flow (the page then switches the gas mixture and heat transfer on).
    bool setCombustionPhysics(bool laminar);
    // The text the Species & Combustion page shows under its choices, read as the dialog opens
    // with the case's physics (the dialog is then closed without a change).
    QString combustionPageHint();
    // A species' entry in the domain tree clicked; in its Domain properties dialog the viscosity
    // and heat-capacity models chosen as the dialog names them ("Constant" or "Sutherland",
    // "Constant" or "JANAF"), and Apply.
    bool chooseSpeciesModels(const QString& species, const QString& viscosity,
                             const QString& heatCapacity);
    // Settings > Operating Conditions: buoyancy on or off (the box reads "Gravity" in a two-phase
    // case) with the gravity vector typed in, m/s2.
    bool setOperatingConditions(bool buoyancy, Point gravity = {0, 0, -9.81});
    // Phase distribution: `fill` (as the dialog's lists name it: "Phase 1: Water") below
    // `level` (m) along the axis (0 x, 1 y, 2 z), the other phase above it.
    bool fillBelowLevel(const QString& fill, int axis, double level);
    // Phase distribution: `fill` inside the box from `low` to `high` (m), the other phase
    // around it.
    bool fillBox(const QString& fill, Point low, Point high);
    // The domain clicked in the domain tree; in its Domain properties dialog the role (solid or
    // fluid), the library material and, when given, the heat source in W/m3 (a solid's); Apply.
    bool applyMaterial(const QString& domain, bool solid, const QString& material,
                       double heatSource = std::numeric_limits<double>::quiet_NaN());
    // The gas of the domain whose entry in the domain tree starts with `domain` (a single
    // region's first entry), with its viscosity and specific heat models as the Domain
    // properties dialog offers them ("Constant", "Sutherland"; "Constant", "JANAF"); Apply.
    bool applyGas(const QString& domain, const QString& material, const QString& viscosity,
                  const QString& specificHeat);
    // The material of a two-phase case's phase 1 or 2, chosen in the Domain properties dialog
    // its entry in the domain tree opens.
    bool choosePhaseMaterial(int phase, const QString& material);
    // Run settings: steady with `iterations` (the result written at the end), or transient with
    // a time step and end time, written every `interval` steps; on `cores` cores.
    bool setSteadyRun(int iterations, int cores = 1);
    bool setTransientRun(double timeStep, double endTime, int interval, int cores = 1);
    // The adaptive time step of a transient run (the solver then sets each step by its Courant
    // limits) ticked or not.
    bool setAdaptiveTimeStep(bool on);
    // The boundary dialogs opened from the boundary tree with the patch chosen in them.
    bool applyInlet(const QString& patch, double velocityX);
    // A velocity inlet of a reacting gas mixture: its temperature (K), and each species' mass
    // fraction typed into the composition table's cell.
    bool applyMixtureInlet(const QString& patch, double velocityX, double temperature,
                           const QList<QPair<QString, double>>& massFractions);
    // A velocity inlet of a combustion case: the composition preset as the dialog offers it
    // ("Air", "Fuel"), the temperature (K) and the velocity vector (m/s). True when the dialog
    // took it without a box.
    bool applySpeciesInlet(const QString& patch, const QString& preset, double temperature,
                           Point velocity);
    bool applyOutlet(const QString& patch, double pressure = 0);
    bool applyWall(const QString& patch);
    // A wall with a thermal condition as the Wall dialog offers it ("Temperature", "Heat flux",
    // "Convection"): `value` the temperature (K), heat flux (W/m2) or ambient temperature (K);
    // `htc` the convection coefficient, W/(m2 K).
    bool applyWall(const QString& patch, const QString& thermal, double value, double htc = 0);
    bool applySymmetry(const QString& patch);
    // The domain tree's Rotating group clicked and the zone chosen in the Zone dialog; the axis
    // and speed typed as given, and Apply. True when it was taken without a box; with `boxes` the
    // boxes go there instead of failing the test.
    bool applyRotatingZone(const QString& zone, const QString& axis, const QString& speed,
                           QStringList* boxes = nullptr);
    // The Porous group clicked and the zone chosen in the Zone dialog; the Viscous/Inertial model
    // with the viscous and inertial coefficients typed as given (X, Y, Z), and Apply.
    bool applyPorousZone(const QString& zone, const QStringList& viscous,
                         const QStringList& inertial, QStringList* boxes = nullptr);
    // What the Interface dialog is given for one internal surface: its name as the dialog's
    // Geometry name offers it, the Type ("Thin wall", "Porous", "Fan") and that type's inputs
    // in SI units (porous: the Viscous/Inertial coefficients in Pa s/m and Pa s2/m2; fan: the
    // pressure rise in Pa, Direct or Reverse, the swirl angle in degrees with its centre and
    // the hub and tip diameters in metres).
    struct InterfaceInputs {
        QString name;
        QString type;
        double viscous = 0, inertial = 0;
        double pressureRise = 0;
        bool reverse = false;
        double swirlAngle = 0;
        Point centre;
        double hubDiameter = 0, tipDiameter = 0;
    };
    // Boundaries > Interface clicked, the inputs typed into the Interface dialog, Apply. True
    // when the dialog took them without a box; with `boxes` the boxes it showed go there instead
    // of failing the test.
    bool applyInterface(const InterfaceInputs& inputs, QStringList* boxes = nullptr);
    // The direction of the fan arrow the Setup view draws through the interface (from the
    // arrow's tail to its tip), or a zero vector when none is drawn.
    Point fanArrowDirection(const QString& interface);
    // The patch names the boundary dialogs offer (from the mesh).
    QStringList boundaryPatches() const;
    // To Solution: the case is written and the Solution stage opens.
    bool toSolution();
    // The same where the step may tell something on its way: the boxes it showed go to `boxes`.
    bool toSolution(QStringList& boxes);
    // To Solution where it must refuse: true when it stayed at Setup; its boxes go to `boxes`.
    bool toSolutionRefused(QStringList& boxes);

    // --- Solution ---
    // A monitor point typed in the fields and added; when `variable` is given it is chosen in
    // the monitor dialog opened by clicking the point's item.
    bool addMonitorPoint(Point p, const QString& variable = QString());
    // Stability control and Convergence control as their combos offer them ("Standard",
    // "Conservative", "Aggressive"; "Default", "Fast", "Strict").
    bool choosePresets(const QString& stability, const QString& convergence);
    // Run, then wait until the solver ends (the button leaves "Pause"); true when it ended. The
    // box the end shows ("Simulation: Simulation completed successfully!" after an exit with 0)
    // is left for takeBoxes().
    bool runSolver(int timeoutMs = 240000);
    // The solver's log file in the Solution folder (log.<application>), or empty.
    QString solverLog() const;
    // To Result: the Result stage opens on the solved case.
    bool toResult();

    // --- Result ---
    // A plane through typed axis intercepts (blank axes left out); returns its label ("Pln1").
    QString addPlane(const QString& x, const QString& y, const QString& z);
    // The plane's panel opened from the tree, `variable` chosen and "Close and show".
    bool contourOnPlane(const QString& plane, const QString& variable);
    // The range the colour bar of the plane's contour shows, read as a user does: a click on
    // the bar opens its settings with the minimum and maximum (5 significant digits). `field` is
    // the name the tree shows after "Contour - ".
    bool contourBarRange(const QString& plane, const QString& field, double& minimum,
                         double& maximum);
    // A probe point typed and created; with a variable, its value is read in its panel.
    QString addProbePoint(Point p, const QString& variable = QString());
    // The value the panel of a boundary patch or plane shows for the field (its data name, as
    // "pAbs") and the statistic ("avg", "min", "max"), the number before its unit; NaN when it
    // reads no number.
    double surfaceValue(const QString& item, const QString& field, const QString& statistic);
    // The text the same panel shows for the report chosen ("Pressure force", "Mass flow", ...).
    QString surfaceReport(const QString& item, const QString& report);
    // The saved result times the time list offers.
    QStringList resultTimes() const;
    // A line between two typed points; returns its label ("Ln1").
    QString addLine(Point start, Point end);
    // The entity's panel opened from the tree (a line's label, or a patch's name under
    // Boundaries), `variable` chosen and the report (Area average, Min, Max) taken; returns the
    // value the panel shows, with its unit. With `area`, the surface's area text goes there.
    QString panelValue(const QString& entity, const QString& variable,
                       QString* area = nullptr);
    // Report: report.pdf in <project>/Result; returns its path or empty.
    QString makeReport();
    // The animation dialog: start and end time, Create; returns the video's path or empty.
    QString makeAnimation(const QString& start, const QString& end, int repeat = 1);

    // --- The project ---
    bool save();
    // File > Open with the project file chosen in the file dialog.
    bool open(const QString& projectFile);

private:
    // A click on the button that hands over to the next stage; true when `next` is shown and no
    // box came.
    bool advance(QAbstractButton* button, Stage next, const char* what);
    // Apply and Close of the phase distribution dialog; true when it closed without a box.
    bool applyPhaseDistribution(QDialog* dialog);
    // The Result stage's entity of the mode's button made from typed coordinates: the new tree
    // item whose text starts with `prefix`, or null.
    QTreeWidgetItem* addResultEntity(QAbstractButton* mode, const QString& x, const QString& y,
                                     const QString& z, const char* prefix);
    QString bodyAfter(const QStringList& before, const char* what);
    // The domain tree's entry whose text starts with `item` clicked; in the dialog it opens the
    // role radio button of that name (when given) checked, the material chosen (when given), the
    // heat source typed (when a number), the viscosity and specific heat models chosen (when
    // given), and Apply.
    bool materialOfTreeItem(const QString& item, const char* role, const QString& material,
                            double heatSource, const QString& viscosity = QString(),
                            const QString& specificHeat = QString());
    QStringList bodyNames() const;
    bool typeResultCoordinates(const QString& x, const QString& y, const QString& z);
    // SI units in one display unit of the geometry fields, and of the point fields (m or ft).
    double lengthUnit();
    double footOrMetre();

    std::unique_ptr<vrix::test::ScopedPrompt> prompt_;
    vrix::test::RecordedDesktop desktop_;
    std::unique_ptr<MainWindow> window_;
    int boxesSeen_ = 0;
};

}  // namespace vrix::e2e
