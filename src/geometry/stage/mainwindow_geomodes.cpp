// Sketch mode and 3-D mode of the Geometry page: the buttons that change meaning, the controls
// of one mode only, the tools given up on a switch, and the view's sketch edit mode.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

using namespace vrix::geostage;

namespace {

// Switches the Geometry page between sketch mode and 3-D mode, and locks the creation controls
// while the view's sketch edit mode is on. One set of buttons serves both modes: a role gives a
// button its icon, accessible name and tool tip for the current mode. The switch first settles
// roles, layout and visibility, then gives up tools that do not carry over, and only then tells
// the view which placement is armed, which mode it is in and which plane to sketch on. The values
// of 3-D mode come from sketchModeHome, which must be filled before the first switch.
struct ButtonRole {
    const char* icon;  // null: the icon stays
    const char* accessibleName;
    const char* toolTip;
};

// The role holds untranslated text marked with QT_TR_NOOP inside MainWindow's methods; it is
// translated here in that same context, at the time of the switch. The button's visible text is
// not touched, so a caller that needs another one sets it itself.
void applyRole(QPushButton* button, const ButtonRole& role)
{
    if (role.icon)
        button->setIcon(QIcon(QString::fromLatin1(role.icon)));
    button->setAccessibleName(MainWindow::tr(role.accessibleName));
    button->setToolTip(MainWindow::tr(role.toolTip));
}

}  // namespace

// Brings the whole page into line with the given mode, true for sketch. Steps further down read
// button states and the active tool that earlier steps may have changed, so their order matters.
void MainWindow::applySketchModeUi(bool sketch)
{
    ui->groupBox_gCreation->setTitle(sketch ? tr("Sketch creation") : tr("Geometry creation"));

    // A single visible construction plane selected in the tree becomes the sketch plane.
    QString chosenPlane;
    // With no selection, several items, a hidden surface or one that is not a construction plane,
    // chosenPlane stays empty and the plane combo box decides at the end.
    const QList<QTreeWidgetItem*> selected = ui->treeWidget_geo->selectedItems();
    if (selected.size() == 1) {
        const QString name = selected.first()->data(0, RoleName).toString();
        const auto surface = store->surfaceMap().constFind(name);
        if (store->isGeometryVisible(name) && surface != store->surfaceMap().cend() &&
            surface->construction)
            chosenPlane = name;
    }

    if (sketch) {
        applyRole(ui->pushButton_sketch,
                  {":/icons/finish_sketch.svg", QT_TR_NOOP("Finish sketch"),
                   QT_TR_NOOP("Finish the sketch and return to 3D.")});
        ui->pushButton_sketch->setText(tr("Finish"));
        applyRole(ui->pushButton_geoSurface,
                  {":/icons/rectangle.svg", QT_TR_NOOP("Rectangle"),
                   QT_TR_NOOP("Create a rectangle from two opposite corners.")});
        applyRole(ui->pushButton_geoESurface,
                  {":/icons/ellipse.svg", QT_TR_NOOP("Ellipse"),
                   QT_TR_NOOP("Create an ellipse from its centre and two radii.")});
    } else {
        applyRole(ui->pushButton_sketch,
                  {":/icons/create_sketch.svg", QT_TR_NOOP("Create sketch"),
                   QT_TR_NOOP("Create a sketch on a plane or selected planar face.")});
        // The 3-D caption is restored from sketchModeHome because "Finish" replaced it on the way
        // into the sketch.
        ui->pushButton_sketch->setText(sketchModeHome.sketchText);
        applyRole(ui->pushButton_geoSurface,
                  {":/icons/surface.svg", QT_TR_NOOP("Surface"),
                   QT_TR_NOOP("Create a surface from four coplanar points.")});
        applyRole(ui->pushButton_geoESurface,
                  {":/icons/esurface.svg", QT_TR_NOOP("Edge surface"),
                   QT_TR_NOOP("Create a surface bounded by edges.")});
    }

    // The Body button becomes Polygon and joins the sketch shapes in the row above.
    QPushButton* body = ui->pushButton_geoBody;
    // The button may sit in either layout, and removing it from one that does not hold it does
    // nothing. Taking it out of both means a repeated call for the same mode does not insert it
    // twice.
    sketchModeHome.bodyLayout->removeWidget(body);
    ui->horizontalLayout_24->removeWidget(body);
    // The position is looked up after the removal, so it is current: with Ellipse at index 4,
    // Polygon goes to 5. The way back uses the remembered index in the original layout.
    if (sketch)
        ui->horizontalLayout_24->insertWidget(
            ui->horizontalLayout_24->indexOf(ui->pushButton_geoESurface) + 1, body);
    else
        sketchModeHome.bodyLayout->insertWidget(sketchModeHome.bodyIndex, body);
    body->setVisible(true);

    ui->pushButton_plane->setVisible(!sketch);
    ui->pushButton_plane->setEnabled(!sketch);

    if (sketch) {
        applyRole(body, {":/icons/polygon.svg", QT_TR_NOOP("Polygon"),
                         QT_TR_NOOP("Create a regular polygon from its centre and first "
                                    "vertex.")});
        applyRole(ui->pushButton_geoCombine,
                  {":/icons/round.svg", QT_TR_NOOP("Round"),
                   QT_TR_NOOP("Round the corner between two connected sketch lines.")});
        ui->pushButton_geoCombine->setIconSize(QSize(18, 18));
        applyRole(ui->pushButton_geoExtract, {":/icons/trim.svg", QT_TR_NOOP("Trim"),
                                              QT_TR_NOOP("Trim a selected sketch edge segment.")});
        ui->pushButton_geoExtract->setIconSize(QSize(18, 18));
    } else {
        applyRole(body, {":/icons/body.svg", QT_TR_NOOP("Body"),
                         QT_TR_NOOP("Create a body from a closed set of faces.")});
        applyRole(ui->pushButton_geoCombine, {":/icons/unite.svg", QT_TR_NOOP("Unite"),
                                              QT_TR_NOOP("Unite selected bodies.")});
        // The sketch icons use 18 by 18; the sizes of 3-D mode come back from sketchModeHome, here
        // and for the button below.
        ui->pushButton_geoCombine->setIconSize(sketchModeHome.combineIconSize);
        applyRole(ui->pushButton_geoExtract,
                  {":/icons/subtract_cut.svg", QT_TR_NOOP("Subtract or cut by plane"),
                   QT_TR_NOOP("Subtract a body or split a body with a construction plane.")});
        ui->pushButton_geoExtract->setIconSize(sketchModeHome.extractIconSize);
    }

    // The casts give the elements of the braced list one common type, without which the loop would
    // not compile.
    for (QWidget* control : {static_cast<QWidget*>(ui->label_plane),
                             static_cast<QWidget*>(ui->comboBox_plane),
                             static_cast<QWidget*>(ui->pushButton_face),
                             static_cast<QWidget*>(ui->checkBox_snap),
                             ui->geometryGridControls})
        control->setVisible(sketch);
    ui->checkBox_geoEdit->setVisible(sketch);
    ui->checkBox_geoEdit->setEnabled(sketch);
    // Leaving the sketch also clears the edit box, so it does not come back checked with the next
    // sketch.
    if (!sketch)
        ui->checkBox_geoEdit->setChecked(false);
    ui->geometryDimensionControls->setVisible(true);
    ui->checkBox_grid->setEnabled(sketch);
    for (QPushButton* button : {ui->pushButton_geoBox, ui->pushButton_geoCylinder,
                                ui->pushButton_geoCone, ui->pushButton_geoSphere})
        button->setVisible(!sketch);
    ui->pushButton_face->setEnabled(sketch);
    ui->pushButton_grid->setEnabled(sketch);

    // The Body button has moved and others were shown or hidden, so the layouts drop their cached
    // sizes and compute them anew.
    ui->horizontalLayout_24->invalidate();
    ui->horizontalLayout_25->invalidate();
    ui->verticalLayout_16->invalidate();

    for (QPushButton* button : {ui->pushButton_geoPull, ui->pushButton_enclosure,
                                ui->pushButton_fill})
        button->setEnabled(!sketch);
    // These four have a meaning in both modes. Enabling them here also lifts the lock that
    // applySketchEditModeUi puts on the first two.
    for (QPushButton* button : {ui->pushButton_geoCombine, ui->pushButton_geoExtract,
                                ui->pushButton_mirror, ui->pushButton_pattern})
        button->setEnabled(true);
    ui->pushButton_pattern->setToolTip(
        tr("Create a linear or circular pattern of selected geometry."));
    if (sketch) {
        // The null icon makes applyRole keep the present one: Mirror and Erase look the same in
        // both modes and differ in their texts.
        applyRole(ui->pushButton_mirror,
                  {nullptr, QT_TR_NOOP("Mirror sketch geometry"),
                   QT_TR_NOOP("Mirror sketch geometry across a line or axis.")});
        applyRole(ui->pushButton_geoErase,
                  {nullptr, QT_TR_NOOP("Delete sketch geometry"),
                   QT_TR_NOOP("Delete selected sketch points or edges.")});
    } else {
        applyRole(ui->pushButton_mirror,
                  {nullptr, QT_TR_NOOP("Mirror geometry"),
                   QT_TR_NOOP("Mirror geometry across a plane or planar face.")});
        applyRole(ui->pushButton_geoErase,
                  {nullptr, QT_TR_NOOP("Erase geometry"), QT_TR_NOOP("Delete selected geometry.")});
    }
    // The field needs both conditions: a grid button left checked does not bring it up in 3-D
    // mode.
    ui->lineEdit_grid->setVisible(sketch && ui->pushButton_grid->isChecked());

    // Tools that change meaning or do not exist in the new mode give way to Point. The view's
    // edit mode disables the creation buttons: it ends first when sketch mode does, so that
    // the click reaches the Point button.
    if (!sketch && geoView->sketchEditModeEnabled())
        geoView->setSketchEditMode(false);
    // The first four buttons are tested in both directions because their meaning changes. The
    // second group is tested only on entering a sketch, where those tools are hidden or disabled.
    bool giveUp = false;
    for (QPushButton* button : {ui->pushButton_geoBody, ui->pushButton_geoCombine,
                                ui->pushButton_geoExtract, ui->pushButton_mirror})
        giveUp = giveUp || button->isChecked();
    if (sketch)
        for (QPushButton* button :
             {ui->pushButton_plane, ui->pushButton_fill, ui->pushButton_geoBox,
              ui->pushButton_geoCylinder, ui->pushButton_geoCone, ui->pushButton_geoSphere,
              ui->pushButton_geoPull})
            giveUp = giveUp || button->isChecked();
    // A click, rather than setting the checked state, runs whatever is connected to the button. Qt
    // ignores click() on a disabled button, which is why edit mode had to end first.
    if (giveUp)
        ui->pushButton_geoPoint->click();

    // Read after the possible click, so that a tool just given up is not armed again below.
    const int tool = activeGeometryTool;
    // Each placement is set, true or false, so the one of the previous tool is switched off by the
    // same calls.
    geoView->setSketchPointPlacement(tool == ToolPoint);
    geoView->setSketchLinePlacement(tool == ToolLine);
    geoView->setSketchArcPlacement(tool == ToolArc);
    geoView->setSketchCirclePlacement(tool == ToolCircle);
    geoView->setSketchCurvePlacement(tool == ToolCurve);
    geoView->setSketchRectanglePlacement(tool == ToolSurface);
    geoView->setSketchEllipsePlacement(tool == ToolEdgeSurface);
    // From here the mode counts as well where a tool differs between modes. With ToolMirror
    // active, a sketch gives true for the sketch mirror and false for the spatial one; 3-D mode
    // gives the reverse.
    geoView->setSketchPolygonPlacement(sketch && tool == ToolPolygon);
    geoView->setSketchTrimPlacement(sketch && tool == ToolBody);
    geoView->setSketchRoundPlacement(sketch && tool == ToolRound);
    geoView->setSketchMirrorPlacement(sketch && tool == ToolMirror);
    geoView->setSpatialMirrorPlacement(!sketch && tool == ToolMirror);
    geoView->setSketchPatternPlacement(tool == ToolPattern);

    // Ellipse and Edge surface, Trim and Body share a button and stay armed across the switch:
    // the view picks what the tool now takes.
    if (tool == ToolEdgeSurface || tool == ToolBody)
        geoView->setSketchActiveTool(toolSelectionMode(tool, sketch));
    if (tool == ToolBody)
        ui->pushButton_geoCoordAdd->setEnabled(!sketch);

    geoView->setSketchMode(sketch);

    // This tool stays armed, but its picks do not carry over. Creation in progress is cancelled; a
    // sketch then drops the collected edges, bodies and loop preview, while 3-D mode prepares the
    // edges for picking again.
    if (tool == ToolEdgeSurface) {
        geo->cancelAllCreation();
        if (sketch) {
            edgePickWalls = vrix::geometry::FillWalls();
            edgePickBodies.clear();
            selectedPickEdges.clear();
            edgePickOwners.clear();
            viewClearLoopPreview();
        } else {
            prepareSurfaceBodyEdges();
        }
    }

    // Uses the combo box's plane unless a construction plane was chosen and the view accepted its
    // face 0. An empty name stops the test before the view is asked, and leaving a sketch sets no
    // plane.
    if (sketch && !(!chosenPlane.isEmpty() && geoView->setSketchPlaneFromFace(chosenPlane, 0)))
        geoView->setSketchPlane(ui->comboBox_plane->currentIndex());

    {
        // One check box stands for the sketch axes or the origin axes, depending on the mode. The
        // blocker lets it show the view's state without announcing a change as if the user had
        // made it.
        const QSignalBlocker quiet(ui->checkBox_axis);
        ui->checkBox_axis->setChecked(sketch ? geoView->sketchAxesShown()
                                             : geoView->originAxesShown());
    }
    updateGeometryEditOption();
}

// Follows the view's edit mode: creation is locked while existing sketch geometry is edited and
// unlocked when editing ends. Mirror, Pattern and Erase are not in the list and keep their state.
void MainWindow::applySketchEditModeUi(bool enabled)
{
    // The box belongs to sketch mode, so it is left alone outside it. Its signal is blocked
    // because the box is following the mode here, not requesting it.
    if (sketchModeOn()) {
        const QSignalBlocker quiet(ui->checkBox_geoEdit);
        ui->checkBox_geoEdit->setChecked(enabled);
    }
    // Starting to edit turns this box off; ending the edit does not turn it on again.
    if (enabled)
        ui->checkBox_dim->setChecked(false);
    // The list names its element type because it mixes buttons with a group box, from which no
    // common type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->pushButton_geoPoint, ui->pushButton_geoLine, ui->pushButton_geoArc,
             ui->pushButton_geoCircle, ui->pushButton_geoCurve, ui->pushButton_geoSurface,
             ui->pushButton_geoESurface, ui->pushButton_geoBody, ui->pushButton_geoBox,
             ui->pushButton_geoCylinder, ui->pushButton_geoCone, ui->pushButton_geoSphere,
             ui->groupBox_geo_coor, ui->pushButton_geoCombine, ui->pushButton_geoExtract})
        control->setEnabled(!enabled);
}
