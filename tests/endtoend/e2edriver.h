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
// Lengths are metres. The driver switches the window's length fields to metres when it starts.

#include "support/scriptedprogress.h"
#include "support/scriptedprompt.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>

class MainWindow;
class QAbstractButton;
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
    // The Enclosure dialog around the selected (or all visible) bodies, a box with the same
    // clearance on every side; returns the fluid body's name.
    QString encloseInBox(double clearance);
    // Erase: the entity clicked in the tree is deleted (the original a Fluid case must lose
    // after an enclosure). True when it is gone.
    bool erase(const QString& name);
    // Names the body's face whose centre is `faceCentre` as a right-click on it in the view
    // does, answering the name box with `name`.
    bool nameFace(const QString& body, Point faceCentre, const QString& name);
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
    // The Volume dialog's rows, as its table lists them ("box1 | Box (Porous) | (0, 0, 0) | ...").
    QStringList volumeZoneRows();
    // Apply and Close of the Volume dialog; true when it closed without a box.
    bool applyVolumeZones();
    // Generate, and wait until the run ends; true when it ended well.
    bool generateMesh(int timeoutMs = 240000);
    // The mesh run's case folder (<project>/Mesh).
    QString meshFolder() const;
    // Next: the mesh goes to Setup.
    bool meshNext();

    // --- Setup ---
    // The Physics dialog: laminar or turbulent, incompressible, heat transfer on or off, and with
    // heat on the radiation model as its combo offers it ("Off", "S2S", "P1"; an item the dialog
    // disables cannot be chosen).
    bool setPhysics(bool laminar, bool heat = false, const QString& radiation = QString());
    // The Physics dialog's Multiphase page: laminar two-phase flow (VOF) of the phases the
    // domain tree offers (water and air unless changed).
    bool setTwoPhasePhysics();
    // Settings > Operating Conditions: buoyancy on or off (the box reads "Gravity" in a two-phase
    // case) with the gravity vector typed in, m/s2.
    bool setOperatingConditions(bool buoyancy, Point gravity = {0, 0, -9.81});
    // Phase distribution: `fill` (as the dialog's lists name it: "Phase 1: Water") below
    // `level` (m) along the axis (0 x, 1 y, 2 z), the other phase above it.
    bool fillBelowLevel(const QString& fill, int axis, double level);
    // The domain clicked in the domain tree; in its Domain properties dialog the role (solid or
    // fluid), the library material and, when given, the heat source in W/m3 (a solid's); Apply.
    bool applyMaterial(const QString& domain, bool solid, const QString& material,
                       double heatSource = std::numeric_limits<double>::quiet_NaN());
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
    // The patch names the boundary dialogs offer (from the mesh).
    QStringList boundaryPatches() const;
    // To Solution: the case is written and the Solution stage opens.
    bool toSolution();
    // The same where the step may tell something on its way: the boxes it showed go to `boxes`.
    bool toSolution(QStringList& boxes);

    // --- Solution ---
    // A monitor point typed in the fields and added; when `variable` is given it is chosen in
    // the monitor dialog opened by clicking the point's item.
    bool addMonitorPoint(Point p, const QString& variable = QString());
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
    // The saved result times the time list offers.
    QStringList resultTimes() const;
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
    // The Result stage's entity of the mode's button made from typed coordinates: the new tree
    // item whose text starts with `prefix`, or null.
    QTreeWidgetItem* addResultEntity(QAbstractButton* mode, const QString& x, const QString& y,
                                     const QString& z, const char* prefix);
    QString bodyAfter(const QStringList& before, const char* what);
    // The domain tree's entry whose text starts with `item` clicked; in the dialog it opens the
    // role radio button of that name (when given) checked, the material chosen, the heat source
    // typed (when a number), and Apply.
    bool materialOfTreeItem(const QString& item, const char* role, const QString& material,
                            double heatSource);
    QStringList bodyNames() const;
    bool typeResultCoordinates(const QString& x, const QString& y, const QString& z);

    std::unique_ptr<vrix::test::ScopedPrompt> prompt_;
    vrix::test::RecordedDesktop desktop_;
    std::unique_ptr<MainWindow> window_;
    int boxesSeen_ = 0;
};

}  // namespace vrix::e2e
