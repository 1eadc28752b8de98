// Typed coordinates and the geometry tree they fill.
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <QSignalSpy>

// Compares the row texts as one ordered list after the loop, so a missing, extra or reordered
// category fails there, while the loop itself checks the flags of each row. A category can be
// ticked but never selected, and with nothing in it the tick is off.
TEST_F(GeoStageTest, AFreshTreeHasSixEmptyUnselectableCategories)
{
    QTreeWidget* tree = ui.treeWidget_geo;
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = tree->topLevelItem(i);
        texts << category->text(0);
        EXPECT_FALSE(category->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(category->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(category->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(category->isExpanded());
    }
    EXPECT_EQ(texts, QStringList({"Points (0)", "Curves (0)", "Surfaces (0)", "Bodies (0)",
                                  "Planes (0)", "Named faces (0)"}));
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The extents read in metres with three decimals, although typed coordinates start out in
    // millimetres.
    EXPECT_EQ(p.extentLabel()->text(), QString::fromUtf8("📦 ΔX=0.000 m, ΔY=0.000 m, ΔZ=0.000 m"));
}

TEST_F(GeoStageTest, TypedPointIsListedInTheDisplayUnitAndRelabelledOnTheToggle)
{
    // Tool 1 is already armed before any tool button is clicked, and Create stores a point with
    // it.
    ASSERT_EQ(p.activeTool(), 1);
    typeCoordinates("10", "20", "30");
    click(ui.pushButton_geoCoordAdd);

    // Fields are in millimetres at first and the store holds metres, so a typed 10 becomes 0.01.
    ASSERT_TRUE(p.store().pointMap().contains("Pnt1"));
    const vrix::geometry::Point3 stored = p.store().pointMap().value("Pnt1");
    EXPECT_DOUBLE_EQ(stored.x, 0.01);
    EXPECT_DOUBLE_EQ(stored.y, 0.02);
    EXPECT_DOUBLE_EQ(stored.z, 0.03);
    // A successful Create empties the fields; the refusals tested further down keep them.
    EXPECT_EQ(fields(), QStringList({"", "", ""}));

    QTreeWidgetItem* item = p.treeItem("Pnt1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), "Pnt1 : (10, 20, 30)");
    EXPECT_EQ(item->toolTip(0), "Pnt1 [Point]: (10, 20, 30)");
    EXPECT_EQ(item->foreground(0).color(), QColor(255, 80, 80));
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    QTreeWidgetItem* points = p.category("points");
    EXPECT_EQ(points->text(0), "Points (1)");
    EXPECT_EQ(points->checkState(0), Qt::Checked);

    // The item and category pointers fetched above are used again after the toggle, so the toggle
    // has to relabel the existing rows. Rebuilding the tree would leave these pointers dangling.
    click(ui.pushButton_mm);
    EXPECT_EQ(ui.pushButton_mm->text(), "m");
    EXPECT_EQ(item->text(0), "Pnt1: (0.010, 0.020, 0.030)");
    EXPECT_EQ(item->toolTip(0), "Pnt1 [Point]: (0.010, 0.020, 0.030)");

    // A second entity, hidden, leaves the category partly checked.
    p.store().setGeometryVisible("Pnt2", false);
    // Visibility was set before Pnt2 was loaded, so the hidden state must be kept by name for an
    // entity not stored yet. Its row then appears unticked, and one ticked row out of two makes
    // the category partly checked.
    p.store().loadPoint("Pnt2", {1, 0, 0});
    EXPECT_EQ(points->text(0), "Points (2)");
    EXPECT_EQ(p.treeItem("Pnt2")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(points->checkState(0), Qt::PartiallyChecked);
}

TEST_F(GeoStageTest, EmptyAndBadFieldsStopCreate)
{
    // Kept to show later that a successful Create replaces the refusal message with this same
    // hint.
    const QString hint = p.status();
    ASSERT_FALSE(hint.isEmpty());
    // A point typed with a field left empty would land at 0 in that coordinate.
    const struct {
        // Each row holds the three typed texts, the field that must get the focus and the message
        // expected.
        const char* x;
        const char* y;
        const char* z;
        QLineEdit* blank;
        const char* message;
    } blanks[] = {
        {"10", "", "", ui.lineEdit_y_geo,
         "Enter the Y coordinate; an empty field is not taken as 0."},
        {"10", "20", "", ui.lineEdit_z_geo,
         "Enter the Z coordinate; an empty field is not taken as 0."},
        {"", "", "", ui.lineEdit_x_geo,
         "Enter the X coordinate; an empty field is not taken as 0."},
    };
    // The first empty field in X, Y, Z order is the one reported: "10", "", "" names Y although Z
    // is empty too, and three blanks name X. A refusal moves the focus there, keeps the typed text
    // and stores no point.
    for (const auto& c : blanks) {
        SCOPED_TRACE(c.message);
        typeCoordinates(c.x, c.y, c.z);
        click(ui.pushButton_geoCoordAdd);
        EXPECT_EQ(p.status(), c.message);
        EXPECT_EQ(w.focusWidget(), c.blank);
        EXPECT_EQ(fields(), QStringList({c.x, c.y, c.z}));
        EXPECT_TRUE(p.store().pointMap().isEmpty());
    }
    // A typed 0 is a real coordinate; only an empty field is refused.
    typeCoordinates("10", "0", "0");
    click(ui.pushButton_geoCoordAdd);
    ASSERT_TRUE(p.store().pointMap().contains("Pnt1"));
    EXPECT_DOUBLE_EQ(p.store().pointMap().value("Pnt1").x, 0.01);
    // The refusal no longer holds: the tool's hint is back.
    EXPECT_EQ(p.status(), hint);

    // 1e999 is beyond the range of a double, so it is refused like inf and nan. The bad text is
    // left selected, so the next typing replaces it, and the store keeps just the one point
    // created above.
    for (const char* bad : {"inf", "nan", "1e999"}) {
        SCOPED_TRACE(bad);
        typeCoordinates("1", bad, "2");
        click(ui.pushButton_geoCoordAdd);
        EXPECT_EQ(p.status(), "Enter valid finite X, Y and Z values.");
        EXPECT_EQ(w.focusWidget(), ui.lineEdit_y_geo);
        EXPECT_EQ(ui.lineEdit_y_geo->selectedText(), QString::fromLatin1(bad));
        EXPECT_EQ(fields(), QStringList({"1", bad, "2"}));
        EXPECT_EQ(p.store().pointMap().size(), 1);
    }
}

TEST_F(GeoStageTest, PlaneFromTypedInterceptsOrItsRefusal)
{
    click(ui.pushButton_mm);  // metres
    click(ui.pushButton_plane);
    ASSERT_EQ(p.activeTool(), 23);
    EXPECT_EQ(p.status(), "Enter one, two or three axis intercepts; leave unused coordinates "
                          "blank, then press Create.");

    // Blank fields are allowed with this tool, unlike with the point tool, but not all three at
    // once.
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Enter at least one axis intercept; leave unused fields blank.");
    EXPECT_TRUE(p.store().surfaceMap().isEmpty());

    typeCoordinates("", "2", "");
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Plane1 created; use Select face in sketch mode to sketch on it.");
    ASSERT_TRUE(p.store().surfaceMap().contains("Plane1"));
    const vrix::geometry::Surface plane = p.store().surfaceMap().value("Plane1");
    EXPECT_TRUE(plane.construction);
    // The display unit was switched to metres first, so the typed 2 is stored as 2 without
    // scaling.
    EXPECT_NEAR(plane.origin.y, 2.0, 1e-12);
    EXPECT_EQ(fields(), QStringList({"", "", ""}));
    // Construction planes are listed apart, with their tag.
    EXPECT_EQ(p.category("planes")->text(0), "Planes (1)");
    EXPECT_EQ(p.category("surfaces")->text(0), "Surfaces (0)");
    EXPECT_TRUE(p.treeItem("Plane1")->text(0).startsWith("Plane1 : ("));
    // The row was written in metres when the plane was created; toggling the unit rewrites it with
    // the [Plane] tag. Only the start of the text is compared, so the coordinates are not checked
    // here.
    click(ui.pushButton_mm);
    EXPECT_TRUE(p.treeItem("Plane1")->text(0).startsWith("Plane1 [Plane]: ("));
}

TEST_F(GeoStageTest, SketchPlaneFixesTheDependentCoordinate)
{
    // On XY the normal is axis 2, so Z is the dependent coordinate and its field is locked.
    click(ui.pushButton_sketch);
    ASSERT_EQ(p.view().sketchNormalAxis(), 2);  // XY
    EXPECT_FALSE(ui.lineEdit_z_geo->isEnabled());
    EXPECT_EQ(ui.lineEdit_z_geo->toolTip(),
              "Calculated from the sketch plane using the other two coordinates.");
    // X alone is enough to fill Z, because every point on this plane has Z = 0. Clearing X clears
    // Z again, so no calculated value is left behind without input.
    type(ui.lineEdit_x_geo, "5");
    EXPECT_EQ(ui.lineEdit_z_geo->text(), "0");
    type(ui.lineEdit_x_geo, "");
    EXPECT_EQ(ui.lineEdit_z_geo->text(), "");

    // On YZ the X field follows Y and Z; a point typed there lands on the plane.
    ui.comboBox_plane->setCurrentIndex(1);
    EXPECT_FALSE(ui.lineEdit_x_geo->isEnabled());
    EXPECT_TRUE(ui.lineEdit_z_geo->isEnabled());
    type(ui.lineEdit_y_geo, "3");
    type(ui.lineEdit_z_geo, "4");
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "0");
    click(ui.pushButton_geoCoordAdd);
    ASSERT_TRUE(p.store().pointMap().contains("Pnt1"));
    const vrix::geometry::Point3 point = p.store().pointMap().value("Pnt1");
    // The 3 and 4 are millimetres, stored as 0.003 and 0.004, and X takes the plane's own value of
    // 0.
    EXPECT_DOUBLE_EQ(point.x, 0.0);
    EXPECT_DOUBLE_EQ(point.y, 0.003);
    EXPECT_DOUBLE_EQ(point.z, 0.004);
}

TEST_F(GeoStageTest, CreateDoesNothingWhileTheViewEditsHandles)
{
    click(ui.pushButton_sketch);
    ui.checkBox_geoEdit->setChecked(true);
    ASSERT_TRUE(p.view().sketchEditModeEnabled());
    EXPECT_FALSE(ui.groupBox_geo_coor->isEnabled());
    // Set directly, because a field in a disabled group does not accept typed keys.
    ui.lineEdit_x_geo->setText("1");
    QSignalSpy created(&p.store(), &geoStore::pointUpdated);
    // The group is disabled; a shortcut could still reach the slot.
    QMetaObject::invokeMethod(&w, "on_pushButton_geoCoordAdd_clicked");
    EXPECT_EQ(created.count(), 0);
    // A successful Create would have emptied the field, so the remaining text also shows that
    // nothing was created.
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "1");
}

TEST_F(GeoStageTest, TypedPolygonPointsReachTheViewAndRoundAsksItForItsEdges)
{
    click(ui.pushButton_sketch);
    click(ui.pushButton_geoBody);  // Polygon
    ASSERT_EQ(p.activeTool(), 17);
    // Read from the view, so the test holds for whatever number of sides it is set to.
    const int sides = p.view().polygonSides();
    // The centre, then the first vertex 50 mm away: the view closes the polygon.
    typeCoordinates("0", "0", "");
    click(ui.pushButton_geoCoordAdd);
    // With the polygon tool the typed centre goes to the view and is not stored as a point.
    EXPECT_TRUE(p.store().pointMap().isEmpty());
    typeCoordinates("50", "0", "");
    click(ui.pushButton_geoCoordAdd);
    // One curve for each side, the closing one included, from only two typed points.
    EXPECT_EQ(p.store().edgeMap().size(), sides);
    EXPECT_EQ(p.category("curves")->text(0), QStringLiteral("Curves (%1)").arg(sides));

    // Round with no corner picked: the view says what it needs.
    click(ui.pushButton_geoCombine);
    ASSERT_EQ(p.activeTool(), 16);
    click(ui.pushButton_geoCoordAdd);
    EXPECT_EQ(p.status(), "Select two connected straight sketch edges first.");
    // The refused rounding leaves the polygon's edges as they were.
    EXPECT_EQ(p.store().edgeMap().size(), sides);
}
