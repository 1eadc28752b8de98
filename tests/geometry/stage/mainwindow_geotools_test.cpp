// Arming tools: the Create button, the keep option, the shared option box, the unit toggle and
// the dialogs behind right-clicks.
#include "platform/settings.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"
#include "support/scriptedprompt.h"

#include <QSignalSpy>

TEST_F(GeoStageTest, CreateFollowsTheArmedTool)
{
    // One row gives a button, the mode in which it is clicked, and the expected state afterwards:
    // the armed tool's number, the caption and state of the Create button, and whether "Keep
    // original" can be used.
    struct Case {
        QPushButton* button;
        bool sketch;
        int tool;
        const char* caption;
        bool enabled;
        bool keepEnabled;
    };
    // Several buttons appear twice because their meaning depends on the mode: Combine arms 13,
    // Unite, outside a sketch and 16, Round, inside one. Erase arms no tool, so its number is 0,
    // yet it still sets a caption and disables both controls.
    const Case cases[] = {
        {ui.pushButton_geoLine, false, 2, "Create", true, false},
        {ui.pushButton_geoBody, false, 12, "Create", true, false},
        {ui.pushButton_geoCombine, false, 13, "Unite", false, true},
        {ui.pushButton_geoExtract, false, 14, "Subtract\n/ Cut", false, true},
        {ui.pushButton_geoPull, false, 15, "Pull", true, true},
        {ui.pushButton_mirror, false, 18, "Mirror", false, true},
        {ui.pushButton_pattern, false, 19, "Pattern", false, false},
        {ui.pushButton_geoTranslation, false, 20, "Translate", true, true},
        {ui.pushButton_geoRotate, false, 21, "Rotate", true, true},
        {ui.pushButton_geoErase, false, 0, "Erase", false, false},
        {ui.pushButton_plane, false, 23, "Create", true, false},
        {ui.pushButton_geoCombine, true, 16, "Round", true, false},
        {ui.pushButton_geoExtract, true, 12, "Trim", false, false},
        {ui.pushButton_geoBody, true, 17, "Create", true, false},
        {ui.pushButton_geoErase, true, 0, "Delete", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString() + (c.sketch ? " sketch" : ""));
        // Each click on the sketch button flips the mode, so it is clicked only when the row needs
        // the other one. The sketch rows stand together at the end, which means one switch for the
        // whole table.
        if (ui.pushButton_sketch->isChecked() != c.sketch)
            click(ui.pushButton_sketch);
        click(c.button);
        EXPECT_EQ(p.activeTool(), c.tool);
        EXPECT_EQ(ui.pushButton_geoCoordAdd->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(ui.pushButton_geoCoordAdd->isEnabled(), c.enabled);
        EXPECT_EQ(ui.radioButton_geoKeep->isEnabled(), c.keepEnabled);
    }
    EXPECT_EQ(ui.radioButton_geoKeep->toolTip(),
              "Keep the original geometry when creating the result.");
}

TEST_F(GeoStageTest, PullAndPlaneDoNothingInSketchMode)
{
    click(ui.pushButton_geoLine);
    click(ui.pushButton_sketch);
    ASSERT_EQ(p.activeTool(), 2);
    const QString hint = p.status();
    for (const char* slot : {"on_pushButton_geoPull_clicked", "on_pushButton_plane_clicked"}) {
        // Calls the slot by name instead of clicking, so the test reaches the slot's own check of
        // the mode whatever state the button is in. Line, number 2, must stay armed and its hint
        // must stay in the status bar.
        QMetaObject::invokeMethod(&w, slot);
        EXPECT_EQ(p.activeTool(), 2) << slot;
        EXPECT_EQ(p.status(), hint) << slot;
    }
}

TEST_F(GeoStageTest, ArmingForgetsEverySelectionOfTheLastTool)
{
    click(ui.pushButton_geoPull);
    // The accessors return references, so the test writes leftovers straight into the page's
    // state. Nothing has to be loaded or picked, and the names need not belong to stored bodies.
    p.transformEntityName() = "Body1";
    p.firstBooleanPick() = "Body2";
    p.pullFaceName() = "Body1";
    p.pullFaceIndex() = 3;
    p.pullAxisSelected() = true;
    p.edgePickBodies() = {"Body1"};
    p.selectedPickEdges() = {2};
    p.edgePickOwners() = {"Body1"};
    // The same tool again re-arms it.
    click(ui.pushButton_geoPull);
    EXPECT_TRUE(p.transformEntityName().isEmpty());
    EXPECT_TRUE(p.firstBooleanPick().isEmpty());
    EXPECT_TRUE(p.pullFaceName().isEmpty());
    // -1 stands for no face, since 0 is a valid face index.
    EXPECT_EQ(p.pullFaceIndex(), -1);
    EXPECT_FALSE(p.pullAxisSelected());
    EXPECT_TRUE(p.edgePickBodies().isEmpty());
    EXPECT_TRUE(p.selectedPickEdges().isEmpty());
    EXPECT_TRUE(p.edgePickOwners().isEmpty());
    // Clicking the armed tool a second time must not release its button, although the click clears
    // everything that was picked.
    EXPECT_TRUE(ui.pushButton_geoPull->isChecked());
}

TEST_F(GeoStageTest, TheOptionBoxIsEditInSketchRevolveWithPullHiddenOtherwise)
{
    EXPECT_FALSE(ui.checkBox_geoEdit->isVisible());
    // One check box serves two purposes. Pull shows it as "Revolve"; in a sketch the same widget
    // is "Edit", so code that reads it has to know the mode as well.
    click(ui.pushButton_geoPull);
    EXPECT_TRUE(ui.checkBox_geoEdit->isVisible());
    EXPECT_EQ(ui.checkBox_geoEdit->text(), "Revolve");
    EXPECT_EQ(ui.label_x_geo->text(), "Δl, mm");
    click(ui.pushButton_geoLine);
    EXPECT_FALSE(ui.checkBox_geoEdit->isVisible());
    EXPECT_FALSE(ui.checkBox_geoEdit->isEnabled());
    click(ui.pushButton_sketch);
    EXPECT_TRUE(ui.checkBox_geoEdit->isEnabled());
    EXPECT_EQ(ui.checkBox_geoEdit->text(), "Edit");
    EXPECT_EQ(ui.checkBox_geoEdit->toolTip(), "Edit sketch handles; uncheck to resume creation.");
}

TEST_F(GeoStageTest, TheUnitToggleRescalesLengthsButNotAnglesOrText)
{
    struct Case {
        QPushButton* tool;
        QStringList typed;
        QStringList afterToggle;  // millimetres to metres
    };
    // Each field is converted on its own: 1.5 mm becomes 0.0015 m while the empty field and "abc"
    // beside it stay as they are. Exponents are read as numbers, so 3e3 mm becomes 3 m. Rotate's
    // fields are angles and keep their values.
    const Case cases[] = {
        {ui.pushButton_geoTranslation, {"1.5", "", "abc"}, {"0.0015", "", "abc"}},
        {ui.pushButton_geoRotate, {"90", "45", "-30"}, {"90", "45", "-30"}},
        {ui.pushButton_geoPoint, {"-2000", "3e3", "0"}, {"-2", "3", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->objectName().toStdString());
        // Back to millimetres before the tool is armed and the fields are filled. This switch may
        // rescale what the previous row left behind, but that text is overwritten, so only the
        // toggle below acts on the typed values.
        ui.pushButton_mm->setChecked(true);
        click(c.tool);
        for (int i = 0; i < 3; ++i)
            (i == 0 ? ui.lineEdit_x_geo : i == 1 ? ui.lineEdit_y_geo : ui.lineEdit_z_geo)
                ->setText(c.typed[i]);
        // Rotate disables the button; the toggle may still come from elsewhere.
        ui.pushButton_mm->setChecked(false);
        EXPECT_EQ(ui.pushButton_mm->text(), "m");
        EXPECT_EQ(fields(), c.afterToggle);
    }
    // In imperial units the toggle switches inches and feet by twelve.
    click(ui.pushButton_geoPoint);
    // The loop left the button unchecked, which means the larger unit: metres in SI, feet in
    // imperial. Checking it selects inches, so 2 ft becomes 24.
    ui.actionImperial->trigger();
    EXPECT_EQ(ui.pushButton_mm->text(), "ft");
    ui.lineEdit_x_geo->setText("2");
    ui.pushButton_mm->setChecked(true);
    EXPECT_EQ(ui.pushButton_mm->text(), "in");
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "24");
    ui.actionSI->trigger();
}

TEST_F(GeoStageTest, ARevolutionAngleStaysInDegrees)
{
    click(ui.pushButton_geoPull);
    ui.checkBox_geoEdit->setChecked(true);
    type(ui.lineEdit_x_geo, "12.34");
    // Return rewrites an angle with one decimal, the same form as the 360.0 that Revolve fills in.
    QTest::keyClick(ui.lineEdit_x_geo, Qt::Key_Return);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "12.3");
    // The unit toggle leaves the angle as it is.
    ui.pushButton_mm->setChecked(false);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "12.3");

    // A pull distance keeps the digits it was typed with, and text that is no number stays.
    ui.checkBox_geoEdit->setChecked(false);
    type(ui.lineEdit_x_geo, "12.34");
    QTest::keyClick(ui.lineEdit_x_geo, Qt::Key_Return);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "12.34");
    ui.checkBox_geoEdit->setChecked(true);
    // Even in Revolve, where Return reformats numbers, text that cannot be read as one is left for
    // the user to correct.
    type(ui.lineEdit_x_geo, "ab");
    QTest::keyClick(ui.lineEdit_x_geo, Qt::Key_Return);
    EXPECT_EQ(ui.lineEdit_x_geo->text(), "ab");
}

TEST_F(GeoStageTest, RightClicksAskForAccuracyAndPolygonSides)
{
    vrix::test::ScopedPrompt prompt;
    // Answers wait in a queue and each dialog takes the next one. An empty queue after the click
    // proves that the dialog was really opened.
    prompt->inputAnswers.enqueue(0.002);
    emit ui.pushButton_geoCombine->customContextMenuRequested({2, 2});
    ASSERT_EQ(prompt->inputAnswers.size(), 0);
    EXPECT_DOUBLE_EQ(
        vrix::platform::setting("geometry/booleanSurfaceDeflection").toDouble(), 0.002);
    // An invalid QVariant plays the part of Cancel. Subtract's right-click edits the same setting
    // as Unite's, so the 0.002 entered there has to survive.
    prompt->inputAnswers.enqueue(QVariant());  // cancelled
    emit ui.pushButton_geoExtract->customContextMenuRequested({2, 2});
    EXPECT_DOUBLE_EQ(
        vrix::platform::setting("geometry/booleanSurfaceDeflection").toDouble(), 0.002);

    // The polygon's side count is asked for in sketch mode only; Round and Trim ask nothing.
    prompt->inputAnswers.enqueue(9);
    emit ui.pushButton_geoBody->customContextMenuRequested({2, 2});
    EXPECT_EQ(p.view().polygonSides(), 6);
    click(ui.pushButton_sketch);
    emit ui.pushButton_geoCombine->customContextMenuRequested({2, 2});
    emit ui.pushButton_geoExtract->customContextMenuRequested({2, 2});
    emit ui.pushButton_geoBody->customContextMenuRequested({2, 2});
    EXPECT_EQ(p.view().polygonSides(), 9);
    // An answer of 200 is not taken over; the count stays at 9.
    prompt->inputAnswers.enqueue(200);
    emit ui.pushButton_geoBody->customContextMenuRequested({2, 2});
    EXPECT_EQ(p.view().polygonSides(), 9);
}

TEST_F(GeoStageTest, ViewControlsReachTheView)
{
    // The spies must exist before the first click, as they record only what is emitted after they
    // are connected.
    QSignalSpy wireframe(&w, &MainWindow::wframeToGeoWin);
    QSignalSpy opacity(&w, &MainWindow::transToGeoWin);
    click(ui.pushButton_geoWireframe);
    click(ui.pushButton_geoWireframe);
    ASSERT_EQ(wireframe.count(), 2);
    EXPECT_TRUE(wireframe[0][0].toBool());
    EXPECT_FALSE(wireframe[1][0].toBool());
    // The slider's value reaches the view as it is, 30 as 30.0, not as a fraction. A slider emits
    // only when its value changes, so exactly one signal is expected.
    ui.verticalSlider_geo->setValue(30);
    ASSERT_EQ(opacity.count(), 1);
    EXPECT_DOUBLE_EQ(opacity[0][0].toDouble(), 30.0);
}
