// Sketch and 3-D modes of the Geometry page, and the sketch page's own controls.
#include "geometry/model/shapebuilders.h"
#include "geometry/window/windowfixture.h"
#include "platform/settings.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <string>

namespace {

// Lists the widgets of a layout in their order, leaving out spacers and nested layouts, which have
// no widget. isHidden() asks about the widget itself, so a button counts even when a parent is not
// on screen.
QStringList visibleButtons(QLayout* layout)
{
    QStringList names;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget(); widget && !widget->isHidden())
            names << widget->objectName();
    return names;
}

}  // namespace

// One button serves both modes: it moves from the second row to the end of the first and changes
// its name, and going back has to undo each part of that. The checks after the second click mirror
// those after the first.
TEST_F(GeoStageTest, TheBodyButtonBecomesPolygonBesideEllipseAndComesBack)
{
    EXPECT_EQ(ui.horizontalLayout_25->indexOf(ui.pushButton_geoBody), 0);
    EXPECT_EQ(ui.groupBox_gCreation->title(), "Geometry creation");

    click(ui.pushButton_sketch);
    EXPECT_EQ(ui.groupBox_gCreation->title(), "Sketch creation");
    EXPECT_EQ(visibleButtons(ui.horizontalLayout_24),
              QStringList({"pushButton_geoSurface", "pushButton_geoESurface",
                           "pushButton_geoBody"}));
    EXPECT_TRUE(visibleButtons(ui.horizontalLayout_25).isEmpty());
    EXPECT_EQ(ui.pushButton_sketch->text(), "Finish");
    EXPECT_EQ(ui.pushButton_geoBody->accessibleName(), "Polygon");
    EXPECT_EQ(ui.pushButton_geoSurface->accessibleName(), "Rectangle");
    EXPECT_EQ(ui.pushButton_geoCombine->accessibleName(), "Round");
    EXPECT_EQ(ui.pushButton_geoCombine->iconSize(), QSize(18, 18));
    EXPECT_EQ(ui.pushButton_geoErase->toolTip(), "Delete selected sketch points or edges.");
    EXPECT_FALSE(ui.pushButton_geoPull->isEnabled());
    EXPECT_TRUE(ui.comboBox_plane->isVisible());
    EXPECT_TRUE(ui.checkBox_geoEdit->isVisible());
    EXPECT_EQ(ui.checkBox_geoEdit->text(), "Edit");
    EXPECT_TRUE(p.view().sketchModeEnabled());

    click(ui.pushButton_sketch);
    EXPECT_EQ(ui.horizontalLayout_25->indexOf(ui.pushButton_geoBody), 0);
    // indexOf() returns -1 for a widget that is not in the layout, so the button has really moved
    // back and is not listed in both rows.
    EXPECT_EQ(ui.horizontalLayout_24->indexOf(ui.pushButton_geoBody), -1);
    EXPECT_EQ(ui.pushButton_sketch->text(), "Sketch");
    EXPECT_EQ(ui.pushButton_geoBody->accessibleName(), "Body");
    EXPECT_EQ(ui.pushButton_geoCombine->iconSize(), QSize(24, 24));
    EXPECT_FALSE(ui.comboBox_plane->isVisible());
    EXPECT_FALSE(ui.checkBox_geoEdit->isVisible());
    EXPECT_FALSE(p.view().sketchModeEnabled());
}

// Tools that exist in only one mode, or mean something else in the other, fall back to tool 1,
// Point. Line and Circle mean the same in both modes and stay armed.
TEST_F(GeoStageTest, ASwitchGivesUpToolsThatChangeMeaning)
{
    struct Case {
        QPushButton* button;
        bool armInSketch;  // the tool is armed in sketch mode and sketch mode is left
        int toolAfter;
    };
    const Case cases[] = {
        {ui.pushButton_geoBody, true, 1},      // Polygon
        {ui.pushButton_geoCombine, true, 1},   // Round
        {ui.pushButton_geoExtract, true, 1},   // Trim
        {ui.pushButton_mirror, true, 1},       // sketch mirror
        {ui.pushButton_geoLine, true, 2},      // Line stays
        {ui.pushButton_geoBox, false, 1},      // Box, into sketch mode
        {ui.pushButton_geoPull, false, 1},
        {ui.pushButton_fill, false, 1},
        {ui.pushButton_plane, false, 1},
        {ui.pushButton_geoCircle, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Each case ends in the mode opposite to the one it began in, so the page is first brought
        // into the mode where the tool is to be armed.
        if (ui.pushButton_sketch->isChecked() != c.armInSketch)
            click(ui.pushButton_sketch);
        click(c.button);
        click(ui.pushButton_sketch);
        EXPECT_EQ(p.activeTool(), c.toolAfter);
        // The Point button has to be checked exactly when the tool fell back to 1, so that the
        // buttons agree with the armed tool.
        EXPECT_EQ(c.toolAfter == 1, ui.pushButton_geoPoint->isChecked());
    }
}

// One check box serves two settings, the sketch axes in sketch mode and the origin axes in 3-D
// mode. A change in one mode must neither show nor save anything for the other.
TEST_F(GeoStageTest, EachModeKeepsItsOwnAxesSetting)
{
    ASSERT_TRUE(ui.checkBox_axis->isChecked());
    click(ui.pushButton_sketch);
    click(ui.checkBox_axis);
    EXPECT_FALSE(p.view().sketchAxesShown());
    EXPECT_TRUE(p.view().originAxesShown());
    EXPECT_FALSE(vrix::platform::setting("geometry/view/sketchAxesVisible").toBool());
    // An invalid value means that the key was never written, which is more than finding the axes
    // still switched on.
    EXPECT_FALSE(vrix::platform::setting("geometry/view/originAxesVisible").isValid());

    // Back in 3-D mode the box shows the origin axes' setting; switching writes nothing.
    click(ui.pushButton_sketch);
    EXPECT_TRUE(ui.checkBox_axis->isChecked());
    EXPECT_FALSE(vrix::platform::setting("geometry/view/originAxesVisible").isValid());
    click(ui.pushButton_sketch);
    EXPECT_FALSE(ui.checkBox_axis->isChecked());
}

// Edit mode and creation exclude each other: entering it ends the dimensions and disables the
// creation controls, and leaving it enables the controls again without turning the dimensions back
// on.
TEST_F(GeoStageTest, EditModeEndsDimensionsAndDisablesCreationUntilItEnds)
{
    click(ui.pushButton_sketch);
    click(ui.checkBox_dim);
    ASSERT_TRUE(ui.checkBox_dim->isChecked());
    click(ui.checkBox_geoEdit);
    EXPECT_TRUE(p.view().sketchEditModeEnabled());
    EXPECT_FALSE(ui.checkBox_dim->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.pushButton_geoPoint, ui.pushButton_geoBody, ui.groupBox_geo_coor,
             ui.pushButton_geoCombine, ui.pushButton_geoExtract})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    click(ui.checkBox_geoEdit);
    EXPECT_FALSE(p.view().sketchEditModeEnabled());
    EXPECT_TRUE(ui.pushButton_geoPoint->isEnabled());
    EXPECT_TRUE(ui.groupBox_geo_coor->isEnabled());
    EXPECT_FALSE(ui.checkBox_dim->isChecked());

    // Leaving sketch mode from edit mode with Round armed still gives the tool up.
    click(ui.pushButton_geoCombine);
    // Round has to be armed before edit mode begins, because its button is disabled from then on.
    click(ui.checkBox_geoEdit);
    click(ui.pushButton_sketch);
    EXPECT_EQ(p.activeTool(), 1);
    EXPECT_TRUE(ui.pushButton_geoPoint->isEnabled());
    EXPECT_FALSE(p.view().sketchEditModeEnabled());
}

TEST_F(GeoStageTest, ASelectedConstructionPlaneBecomesTheSketchPlane)
{
    // Switches the display unit from millimetres to metres, so that the 2 typed as the z value
    // puts the plane at z = 2.0.
    click(ui.pushButton_mm);
    click(ui.pushButton_plane);
    typeCoordinates("", "", "2");
    click(ui.pushButton_geoCoordAdd);
    ASSERT_TRUE(p.store().surfaceMap().contains("Plane1"));
    p.store().addGeometry("Body1", BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());

    p.treeItem("Plane1")->setSelected(true);
    click(ui.pushButton_sketch);
    EXPECT_TRUE(p.view().isOnSketchPlane({0.3, 0.7, 2.0}));
    // The first three entries are the fixed planes; the chosen construction plane is added behind
    // them at index 3.
    EXPECT_EQ(ui.comboBox_plane->itemText(3), "Plane");
    click(ui.pushButton_sketch);

    // Two selected items, or a body, leave the plane of the combo box.
    ui.comboBox_plane->setCurrentIndex(0);
    p.treeItem("Body1")->setSelected(true);
    click(ui.pushButton_sketch);
    // The sketch lies on z = 0 again, so the earlier plane at z = 2 has not been kept from the
    // last time in sketch mode.
    EXPECT_TRUE(p.view().isOnSketchPlane({0.3, 0.7, 0.0}));
    EXPECT_FALSE(p.view().isOnSketchPlane({0.3, 0.7, 2.0}));
}

// Picked planes share one extra entry behind the three fixed ones. A second pick replaces its text
// instead of adding a fifth entry, and a project reset removes it.
TEST_F(GeoStageTest, PickedFacesAddOneFaceItemThatAResetRemoves)
{
    click(ui.pushButton_sketch);
    emit p.view().sketchFacePicked("Body1", 0);
    // Faces are counted from 0 in the signal and from 1 in the text, so index 0 is shown as face
    // 1.
    EXPECT_EQ(p.status(), "Sketch view aligned to Body1, face 1.");
    ASSERT_EQ(ui.comboBox_plane->count(), 4);
    EXPECT_EQ(ui.comboBox_plane->currentIndex(), 3);
    EXPECT_EQ(ui.comboBox_plane->itemText(3), "Face");
    EXPECT_EQ(ui.comboBox_plane->itemData(3, Qt::ToolTipRole).toString(), "Body1, face 1");

    p.store().loadSurface("Plane1", [] {
        vrix::geometry::Surface plane;
        vrix::geometry::Point3 lower{0, 0, 0}, upper{0, 0, 0};
        std::string message;
        vrix::geometry::planeFromIntercepts({1, 0, 0}, {true, false, false}, lower, upper, plane,
                                            message);
        return plane;
    }());
    emit p.view().sketchFacePicked("Plane1", 0);
    EXPECT_EQ(p.status(), "Sketch view aligned to Plane1.");
    EXPECT_EQ(ui.comboBox_plane->count(), 4);
    EXPECT_EQ(ui.comboBox_plane->itemText(3), "Plane");

    // The reset goes through the store, and the page has to follow it: the extra entry goes, the
    // first plane is selected and sketch mode ends.
    p.store().resetProjectData();
    EXPECT_EQ(ui.comboBox_plane->count(), 3);
    EXPECT_EQ(ui.comboBox_plane->currentIndex(), 0);
    EXPECT_FALSE(ui.pushButton_sketch->isChecked());
}

// The field shows the display unit while the view keeps metres, so 10 mm is held as 0.01. A typed
// value takes effect, or is refused, only when Return is pressed.
TEST_F(GeoStageTest, ManualGridSpacingIsCheckedWhenEnteredNotWhileTyped)
{
    click(ui.pushButton_sketch);
    click(ui.pushButton_grid);
    ASSERT_TRUE(ui.lineEdit_grid->isVisible());
    EXPECT_EQ(w.focusWidget(), ui.lineEdit_grid);
    EXPECT_EQ(ui.lineEdit_grid->selectedText(), "10");
    EXPECT_EQ(ui.lineEdit_grid->text(), "10");
    EXPECT_DOUBLE_EQ(p.view().manualSketchGridSpacing(), 0.01);

    const QString before = p.status();
    type(ui.lineEdit_grid, "0");
    EXPECT_EQ(p.status(), before);
    // Zero is refused on Return, and the field goes back to the last valid spacing instead of
    // keeping the bad text.
    QTest::keyClick(ui.lineEdit_grid, Qt::Key_Return);
    EXPECT_EQ(p.status(), "Enter a positive, finite grid spacing.");
    EXPECT_EQ(ui.lineEdit_grid->text(), "10");

    type(ui.lineEdit_grid, "-5");
    EXPECT_EQ(ui.lineEdit_grid->text(), "5");  // no minus sign gets in
    QTest::keyClick(ui.lineEdit_grid, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(p.view().manualSketchGridSpacing(), 0.005);

    // The spacing follows the unit: metres, then feet.
    click(ui.pushButton_mm);
    EXPECT_EQ(ui.lineEdit_grid->text(), "0.005");
    EXPECT_EQ(ui.lineEdit_grid->placeholderText(), "m");
    ui.actionImperial->trigger();
    // The spacing itself is unchanged; only its display is converted: 0.005 m / 0.3048 =
    // 0.0164041994751 ft.
    EXPECT_EQ(ui.lineEdit_grid->text(), "0.0164041994751");
    ui.actionSI->trigger();
}

TEST_F(GeoStageTest, RoundRadiusTravelsBetweenFieldAndViewInTheDisplayUnit)
{
    ui.actionImperial->trigger();
    click(ui.pushButton_sketch);
    click(ui.pushButton_geoCombine);
    ASSERT_EQ(p.activeTool(), 16);
    EXPECT_EQ(ui.pushButton_geoCoordAdd->text(), "Round");
    EXPECT_EQ(ui.label_x_geo->text(), "R, in");

    // The view reports the radius in metres and the field shows inches here: 0.0254 m is 1 in, and
    // 0.0508 m below is 2 in.
    p.viewRoundRadiusEdited(0.0254);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "1");
    // Shown without echo: the view is not told its own radius back.
    GeoWindowProbe view{p.view()};
    // A marker value that differs from the radius reported next. If filling the field sent the
    // radius back to the view, 0.5 would be overwritten with 0.0508.
    view.roundRadius() = 0.5;
    p.viewRoundRadiusEdited(0.0508);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "2");
    EXPECT_DOUBLE_EQ(view.roundRadius(), 0.5);

    // Typing works in the other direction: 3 in reaches the view as 0.0762 m with no Return
    // needed, and text that is not a number sets the radius to 0.
    type(ui.lineEdit_x_geo, "3");
    EXPECT_DOUBLE_EQ(view.roundRadius(), 3 * 0.0254);
    type(ui.lineEdit_x_geo, "abc");
    EXPECT_DOUBLE_EQ(view.roundRadius(), 0.0);
    ui.actionSI->trigger();
}
