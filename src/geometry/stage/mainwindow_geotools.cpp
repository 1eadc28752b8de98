// The Geometry stage's tools: arming one, the tool buttons with their hints, the shared option
// box, the length-unit toggle of the coordinate fields and the view controls.
#include "base/units.h"
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <QSignalBlocker>

using namespace vrix::geostage;

// Arms the stage's tools and tells the user what to pick next. Tool buttons go through
// button_geoUI(), which drops the picks and pending creation of the previous tool and then sets
// the view's modes from the new id. It also resets Create's caption and the keep option's
// availability, so handlers that change these do so after the call, while those that need the
// tree's selection read it before. Some ids mean one thing in sketch mode and another outside it.
// The unit toggle rewrites the coordinate fields so that they keep their lengths.
void MainWindow::button_geoUI(int geometryId)
{
    viewClearLoopPreview();
    edgePickWalls = vrix::geometry::FillWalls();
    edgePickBodies.clear();
    selectedPickEdges.clear();
    edgePickOwners.clear();
    {
        // The box is unchecked silently, so its slots do not run in the middle of the switch; the
        // view is told directly below.
        const QSignalBlocker quiet(ui->checkBox_geoEdit);
        ui->checkBox_geoEdit->setChecked(false);
    }
    geoView->setSketchEditMode(false);
    // Sent while activeGeometryTool still holds the old id, so a slot called directly sees the
    // tool that is being left.
    emit cancelGeoCreation();

    transformEntityName.clear();
    firstBooleanPick.clear();
    clearPullSelection();
    geo->clearAllSelection();

    // The new id is stored only after the old tool's state is gone; what follows works from the
    // new one.
    activeGeometryTool = geometryId;
    const bool sketch = sketchModeOn();

    // Pull mode is switched off for every tool here, Pull itself included.
    viewSetPullMode(false);
    viewSetTransformModes(geometryId == ToolTranslate, geometryId == ToolRotate);
    // Each of these calls passes a comparison, so the same run of lines turns the new tool's mode
    // on and the others off. A new sketch tool needs its line here, or its mode would stay on
    // after the next switch.
    geoView->setSketchPointPlacement(geometryId == ToolPoint);
    geoView->setSketchLinePlacement(geometryId == ToolLine);
    geoView->setSketchArcPlacement(geometryId == ToolArc);
    geoView->setSketchCirclePlacement(geometryId == ToolCircle);
    geoView->setSketchCurvePlacement(geometryId == ToolCurve);
    geoView->setSketchRectanglePlacement(geometryId == ToolSurface);
    geoView->setSketchEllipsePlacement(geometryId == ToolEdgeSurface);
    geoView->setSketchPolygonPlacement(geometryId == ToolPolygon);
    // In sketch mode the body id means trimming; outside it the same id collects the faces of a
    // shell.
    geoView->setSketchTrimPlacement(geometryId == ToolBody);
    geoView->setSketchRoundPlacement(geometryId == ToolRound);
    geoView->setSketchMirrorPlacement(geometryId == ToolMirror);
    // The mirror has two forms, and the spatial one must stay off during a sketch. The mode is
    // read at arming time, so a later change of mode does not reach this line by itself.
    geoView->setSpatialMirrorPlacement(geometryId == ToolMirror && !sketch);
    geoView->setSketchPatternPlacement(geometryId == ToolPattern);
    geoView->setSketchActiveTool(toolSelectionMode(geometryId, sketch));

    // The tools for which keeping the source is a real choice. For the rest the option is greyed
    // out, though its checked state is left alone.
    const bool keepApplies = geometryId == ToolUnite || geometryId == ToolSubtract ||
                             geometryId == ToolPull || geometryId == ToolMirror ||
                             geometryId == ToolTranslate || geometryId == ToolRotate;
    ui->radioButton_geoKeep->setEnabled(keepApplies);
    ui->radioButton_geoKeep->setToolTip(
        geometryId == ToolPull
            ? tr("Keep the source and create a separate body. Uncheck to extend or cut the "
                 "selected body, or replace a standalone surface.")
            : tr("Keep the original geometry when creating the result."));

    ui->pushButton_geoCoordAdd->setText(tr("Create"));
    // Trim, mirror and pattern are not carried out with this button, so it is disabled for them.
    // The body id counts only in sketch mode, where it trims.
    ui->pushButton_geoCoordAdd->setEnabled(
        !((geometryId == ToolBody && sketch) || geometryId == ToolMirror ||
          geometryId == ToolPattern));
    updateGeoUnitsUI();
}

// Create's caption for the armed tool; the tools that act on picks alone leave it disabled.
void MainWindow::setCreateCaption(const QString& caption, bool enabled)
{
    ui->pushButton_geoCoordAdd->setText(caption);
    ui->pushButton_geoCoordAdd->setEnabled(enabled);
}

void MainWindow::on_pushButton_geoPoint_clicked()
{
    button_geoUI(ToolPoint);
    ui->statusBar->showMessage(sketchModeOn()
                                   ? tr("Click the sketch plane to create a point. Snap aligns it "
                                        "with the grid; coordinates can also be entered.")
                                   : tr("Enter X/Y/Z to create a point."));
}

void MainWindow::on_pushButton_geoLine_clicked()
{
    // In sketch mode the view gathers the clicks itself and reports the finished line to
    // onSketchLineRequested(), which ignores it unless this tool is still armed.
    button_geoUI(ToolLine);
    ui->statusBar->showMessage(sketchModeOn()
                                   ? tr("Click the start and endpoint, or type/Tab for an exact "
                                        "value and Enter to accept. Right-click or Esc cancels.")
                                   : tr("Select start and end points to create a line."));
}

void MainWindow::on_pushButton_geoArc_clicked()
{
    button_geoUI(ToolArc);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Click center, start and endpoint. Type/Tab for an exact radius or "
                            "angle; Enter accepts. RMB or Esc cancels.")
                       : tr("Select center, start and end points on the radius to create an "
                            "arc."));
}

void MainWindow::on_pushButton_geoCircle_clicked()
{
    // A sketch circle needs one radius point because the sketch plane supplies its normal; in
    // space a second one is needed to fix the plane.
    button_geoUI(ToolCircle);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Click the center, then a radius point. Type/Tab for an exact radius "
                            "and Enter to accept. RMB or Esc cancels.")
                       : tr("Select center and two points on the radius to create a circle."));
}

void MainWindow::on_pushButton_geoCurve_clicked()
{
    button_geoUI(ToolCurve);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Click start, middle and end points. Type/Tab for exact coordinates "
                            "and Enter to accept. RMB or Esc cancels.")
                       : tr("Select start, middle and end points to create a curve."));
}

void MainWindow::on_pushButton_geoSurface_clicked()
{
    // One id serves two ways of working: two opposite corners of a rectangle in a sketch, four
    // coplanar points outside it.
    button_geoUI(ToolSurface);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Click two opposite rectangle corners. Type/Tab for exact width, "
                            "height and Enter to accept. RMB or Esc cancels.")
                       : tr("Select four coplanar points to create a surface."));
}

void MainWindow::on_pushButton_geoESurface_clicked()
{
    button_geoUI(ToolEdgeSurface);
    // Has to follow button_geoUI(), which empties the edge picks and their owners.
    if (!sketchModeOn())
        prepareSurfaceBodyEdges();
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Click the ellipse center, major radius A, then minor radius B. "
                            "Type/Tab for exact radii. RMB or Esc cancels.")
                       : tr("Select body edges or standalone curves around a planar closed loop; "
                            "a full circular rim needs one click. RMB/Esc clears the "
                            "selection."));
}

void MainWindow::on_pushButton_geoBody_clicked()
{
    // The mode decides which tool this button arms: the polygon in a sketch, the body from faces
    // otherwise. Arming the body id in a sketch would start trimming instead.
    const bool sketch = sketchModeOn();
    button_geoUI(sketch ? ToolPolygon : ToolBody);
    ui->statusBar->showMessage(
        sketch ? tr("Polygon: click the centre, then the first vertex. Type radius, sides (for "
                    "example 50, 6). Right-click the Polygon button to change sides. RMB/Esc in "
                    "the view cancels.")
               : tr("Select faces of a closed shell. The body is created when the shell closes. "
                    "Esc cancels."));
}

void MainWindow::on_pushButton_geoBox_clicked()
{
    // Box, cylinder, cone and sphere are armed alike in and out of sketch mode, and all four keep
    // the caption and options that button_geoUI() sets.
    button_geoUI(ToolBox);
    ui->statusBar->showMessage(
        QStringLiteral("👉 Hint: Select two opposite corner points to create a box."));
}

void MainWindow::on_pushButton_geoCylinder_clicked()
{
    button_geoUI(ToolCylinder);
    ui->statusBar->showMessage(QStringLiteral(
        "👉 Hint: Select center, a radius point, then a height point to create a cylinder."));
}

void MainWindow::on_pushButton_geoCone_clicked()
{
    button_geoUI(ToolCone);
    ui->statusBar->showMessage(QStringLiteral("👉 Hint: Select base center + radius points, top "
                                              "center + radius point to create a cone."));
}

void MainWindow::on_pushButton_geoSphere_clicked()
{
    button_geoUI(ToolSphere);
    ui->statusBar->showMessage(
        QStringLiteral("👉 Hint: Select center + radius points to create a sphere."));
}

void MainWindow::on_pushButton_plane_clicked()
{
    // Leaves before anything is reset, so the sketch tool in use stays armed.
    if (sketchModeOn())
        return;
    button_geoUI(ToolPlane);
    // A blank field and a 0 differ here: blank means the axis is not used. Values left from
    // another tool must go, or they would count as intercepts. With X at 2 and the others blank,
    // the plane crosses the X axis at 2 and runs parallel to Y and Z.
    for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
        field->clear();
    ui->lineEdit_x_geo->setFocus();
    ui->statusBar->showMessage(tr("Enter one, two or three axis intercepts; leave unused "
                                  "coordinates blank, then press Create."));
}

void MainWindow::on_pushButton_geoCombine_clicked()
{
    // In a sketch this button rounds a corner; outside it, it unites two bodies.
    if (sketchModeOn()) {
        // Dimensions are switched off before the tool is armed, so that slots on that box have run
        // by the time the new tool is set.
        ui->checkBox_dim->setChecked(false);
        button_geoUI(ToolRound);
        ui->pushButton_geoCoordAdd->setText(tr("Round"));
        {
            // An empty field means that no exact radius has been typed, and clearing it must not
            // count as input. The view fills it through onSketchRoundRadiusEdited() while the
            // round is sized.
            const QSignalBlocker quiet(ui->lineEdit_x_geo);
            ui->lineEdit_x_geo->clear();
        }
        ui->radioButton_geoKeep->setChecked(false);
        ui->statusBar->showMessage(
            tr("Select two connected straight edges, then move the mouse to size the round. "
               "Click/Enter or release a drag to apply; type for an exact radius. RMB/Esc "
               "cancels."));
        return;
    }
    button_geoUI(ToolUnite);
    // The caption only names the operation: the second picked body completes it, so the button
    // stays disabled.
    setCreateCaption(tr("Unite"), false);
    ui->radioButton_geoKeep->setChecked(false);
    ui->radioButton_geoKeep->setEnabled(true);
    ui->statusBar->showMessage(tr("Select two bodies to unite. Click empty space to cancel."));
}

void MainWindow::on_pushButton_geoExtract_clicked()
{
    // In a sketch this button trims segments, under the id that builds bodies elsewhere.
    if (sketchModeOn()) {
        ui->checkBox_dim->setChecked(false);
        button_geoUI(ToolBody);
        ui->pushButton_geoCoordAdd->setText(tr("Trim"));
        ui->statusBar->showMessage(tr("Click a segment to preview its removal in red, then click "
                                      "again to trim. RMB/Esc cancels."));
        return;
    }
    // The selection is copied first, because button_geoUI() clears the selections and this list is
    // needed after it.
    QStringList selected;
    for (const QTreeWidgetItem* item : ui->treeWidget_geo->selectedItems())
        selected << item->data(0, RoleName).toString();
    button_geoUI(ToolSubtract);
    setCreateCaption(tr("Subtract\n/ Cut"), false);
    ui->radioButton_geoKeep->setChecked(false);
    ui->radioButton_geoKeep->setEnabled(true);
    ui->statusBar->showMessage(tr("Select a body and construction plane to cut, or two bodies to "
                                  "subtract; click empty space or press Esc to cancel."));
    // What the tree already holds is taken as the picks: one entity as the first pick, or a body
    // and a construction plane in the order they were selected. Two bodies are left to the
    // view, where the order of the picks says which is taken from which.
    const auto plane = [this](const QString& name) {
        // For a name that is not a surface, value() gives a default-constructed one, so a body's
        // name needs no lookup check.
        return store->surfaceMap().value(name).construction;
    };
    // With nothing selected, or three entries and more, no pick is made and the user starts in the
    // view.
    if (selected.size() == 1) {
        selectBooleanBody(selected.front());
    } else if (selected.size() == 2 && plane(selected[0]) != plane(selected[1])) {
        selectBooleanBody(selected[0]);
        selectBooleanBody(selected[1]);
    }
}

void MainWindow::on_pushButton_geoTranslation_clicked()
{
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolTranslate);
    ui->pushButton_geoCoordAdd->setText(tr("Translate"));
    updateGeoUnitsUI();
    // Off by default, so the geometry itself is moved and not a copy; the user can still switch it
    // on.
    ui->radioButton_geoKeep->setChecked(false);
    ui->radioButton_geoKeep->setEnabled(true);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Select geometry, move and click to place it, or drag and release. "
                            "Type two exact offsets if needed. Enter applies; Esc/RMB cancels.")
                       : tr("Select geometry and enter X/Y/Z offsets to translate."));
}

void MainWindow::on_pushButton_geoRotate_clicked()
{
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolRotate);
    ui->pushButton_geoCoordAdd->setText(tr("Rotate"));
    // A sketch rotation has a single angle, held in the first field. It starts at 0, a turn that
    // changes nothing, and replaces any length a former tool left there.
    if (sketchModeOn()) {
        const QSignalBlocker quiet(ui->lineEdit_x_geo);
        ui->lineEdit_x_geo->setText(QStringLiteral("0"));
    }
    updateGeoUnitsUI();
    ui->radioButton_geoKeep->setChecked(false);
    ui->radioButton_geoKeep->setEnabled(true);
    ui->statusBar->showMessage(
        sketchModeOn() ? tr("Select geometry and rotate about its centre with the mouse or one "
                            "signed angle. Enter applies; Esc/RMB cancels.")
                       : tr("Select geometry and enter alpha/beta/gamma angles to rotate."));
}

void MainWindow::on_pushButton_geoPull_clicked()
{
    // Pull has no sketch form, so the click is ignored before the armed tool is disturbed.
    if (sketchModeOn())
        return;
    button_geoUI(ToolPull);
    ui->pushButton_geoCoordAdd->setText(tr("Pull"));
    updateGeoUnitsUI();
    // On by default, unlike translate and rotate: the first pull makes a separate body and leaves
    // the source as it is.
    ui->radioButton_geoKeep->setChecked(true);
    ui->radioButton_geoKeep->setEnabled(true);
    ui->statusBar->showMessage(
        tr("Select a face and enter a signed distance or select an attached sweep edge. Keep "
           "original creates a separate body; uncheck to modify the source."));
}

void MainWindow::on_pushButton_mirror_clicked()
{
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolMirror);
    // Only the caption changes. The button stays disabled, as picking the primitive is what
    // triggers the mirror.
    ui->pushButton_geoCoordAdd->setText(tr("Mirror"));
    ui->radioButton_geoKeep->setChecked(true);
    ui->statusBar->showMessage(
        sketchModeOn()
            ? tr("Mirror: select a straight sketch line or a visible sketch axis, then click the "
                 "primitive to mirror. Keep original creates a copy. RMB/Esc clears the "
                 "reference.")
            : tr("Mirror: click an XY, YZ or XZ plane or its label in the viewport, or pick a "
                 "planar face, then select geometry. Keep original creates a copy. RMB/Esc "
                 "clears the plane."));
}

void MainWindow::on_pushButton_pattern_clicked()
{
    // Read before arming and handed over after it, since button_geoUI() would drop picks made
    // earlier.
    QStringList selected;
    for (const QTreeWidgetItem* item : ui->treeWidget_geo->selectedItems())
        selected << item->data(0, RoleName).toString();
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolPattern);
    ui->pushButton_geoCoordAdd->setText(tr("Pattern"));
    ui->radioButton_geoKeep->setChecked(true);
    // as_const keeps the loop from detaching the list, which a range-for over a non-const Qt
    // container can do.
    for (const QString& name : std::as_const(selected))
        viewSelectPatternEntity(name);
    ui->statusBar->showMessage(
        sketchModeOn()
            ? tr("Pattern: click an edge to select its closed loop, or an open primitive. "
                 "Ctrl+click adds/removes loops. Shared edges offer a loop choice. Linear: "
                 "spacing and direction. Circular: centre and count. Enter creates; RMB/Esc "
                 "cancels.")
            : tr("Pattern: select geometry; Ctrl+click adds more. Select an X, Y or Z axis in the "
                 "view. Linear: count and signed spacing. Circular: count and two axis position "
                 "coordinates. Enter creates; RMB/Esc cancels."));
}

void MainWindow::on_pushButton_geoErase_clicked()
{
    // In sketch mode Delete takes the selected tree entry at once.
    QString selected;
    // The current entry of a tree need not be selected, so both are required before anything is
    // deleted. Outside sketch mode the name stays empty and the click only arms the tool.
    if (QTreeWidgetItem* item = ui->treeWidget_geo->currentItem();
        sketchModeOn() && item && item->isSelected())
        selected = item->data(0, RoleName).toString();
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolErase);
    setCreateCaption(sketchModeOn() ? tr("Delete") : tr("Erase"), false);
    updateGeoUnitsUI();
    // Off and locked, because erasing leaves no result beside which an original could be kept.
    ui->radioButton_geoKeep->setChecked(false);
    ui->radioButton_geoKeep->setEnabled(false);
    ui->statusBar->showMessage(sketchModeOn()
                                   ? tr("Delete mode: click a sketch point or edge on the active "
                                        "plane. Undo restores deleted geometry.")
                                   : tr("Select geometry to erase. Undo restores it."));
    // Comes last, when the tool is already armed, so that further clicks go on deleting.
    if (!selected.isEmpty())
        deleteOperationTarget(selected);
}

// One check box does two jobs: handle editing in a sketch and revolving with Pull. In a sketch it
// is shown for whichever tool is armed; elsewhere only Pull shows it. It has to be called again
// when the mode or the tool changes, as it only reads their current state.
void MainWindow::updateGeometryEditOption()
{
    QCheckBox* option = ui->checkBox_geoEdit;
    if (sketchModeOn()) {
        option->setText(tr("Edit"));
        option->setToolTip(tr("Edit sketch handles; uncheck to resume creation."));
        option->setVisible(true);
        option->setEnabled(true);
        return;
    }
    option->setText(tr("Revolve"));
    option->setToolTip(tr("Revolve the selected profile instead of pulling it."));
    const bool pull = activeGeometryTool == ToolPull;
    option->setVisible(pull);
    option->setEnabled(pull);
}

void MainWindow::on_pushButton_mm_toggled(bool checked)
{
    // The unit changes first, so that the refreshes below work from the new one.
    setSmallLengthUnits(checked);
    const bool imperial = unitSystem() == 1;
    ui->pushButton_mm->setText(imperial ? (checked ? QStringLiteral("in") : QStringLiteral("ft"))
                                        : (checked ? QStringLiteral("mm") : QStringLiteral("m")));
    updateGeoUnitsUI();

    // The first field holds angles with Rotate and in revolve mode: never lengths to rescale.
    // A length shows again the value it holds, in the other unit.
    if (activeGeometryTool != ToolRotate && !revolveMode()) {
        // Both factors are metres per unit, and the swap below gives the old unit first and the
        // new one second. Going from metres to millimetres turns 2 into 2000; from feet to inches,
        // 1 becomes 0.3048 / 0.0254 = 12.
        const double big = imperial ? 0.3048 : 1.0, small = imperial ? 0.0254 : 0.001;
        for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
            numberfield::rescale(field, checked ? big : small, checked ? small : big);
    }
    // Runs after the rescaling, so the sketch input picks up the new texts.
    updateSketchCoordinateInput();
    refreshGeoListUnits();
}

void MainWindow::on_pushButton_geoFit_clicked()
{
    geoView->setView(4);
}

void MainWindow::on_pushButton_geoWireframe_clicked()
{
    // The state is kept in this flag and not in the button, so each click flips it and the view
    // receives the resulting value.
    geometryWireframe = !geometryWireframe;
    emit wframeToGeoWin(geometryWireframe);
}

void MainWindow::on_verticalSlider_geo_valueChanged(int value)
{
    // The slider's value is sent on unscaled; this side does not turn it into a fraction.
    emit transToGeoWin(double(value));
}
