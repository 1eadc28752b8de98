#include "base/units.h"
#include "app/mainwindow.h"
#include "mainwindowprobe.h"

#include <gtest/gtest.h>

#include <QValidator>

namespace {

// Each test starts and ends in SI.
struct WindowUnits : testing::Test {
    MainWindow w;
    MainWindowProbe p{w};
    Ui::MainWindow& ui = p.ui();

    ~WindowUnits() override
    {
        ui.actionSI->trigger();
        setUnitSystem(0);
    }

    QStringList geometryFields()
    {
        return {ui.lineEdit_x_geo->text(), ui.lineEdit_y_geo->text(), ui.lineEdit_z_geo->text()};
    }
};

}  // namespace

TEST_F(WindowUnits, ImperialConvertsThePointFieldsAndRelabelsThemAndBack)
{
    ui.lineEdit_x_sol->setText("1.000");
    ui.lineEdit_y_sol->setText("");
    ui.lineEdit_z_sol->setText("abc");
    ui.lineEdit_x_res->setText("-2");
    ui.lineEdit_x_geo->setText("10");  // millimetres: the length-unit button is down
    ui.lineEdit_y_geo->setText("");

    ui.actionImperial->trigger();
    EXPECT_EQ(ui.lineEdit_x_sol->text(), "3.2808399");
    EXPECT_EQ(ui.lineEdit_y_sol->text(), "");
    EXPECT_EQ(ui.lineEdit_z_sol->text(), "abc");
    EXPECT_EQ(ui.lineEdit_x_res->text(), "-6.56167979");
    for (QLabel* label : {ui.label_x_sol, ui.label_x_res})
        EXPECT_EQ(label->text(), "X, ft");
    EXPECT_EQ(ui.label_z_res->text(), "Z, ft");
    EXPECT_EQ(ui.pushButton_mm->text(), "in");
    EXPECT_EQ(geometryFields(), QStringList({"0.393700787", "", ""}));
    EXPECT_EQ(ui.label_x_geo->text(), "X");

    // Choosing the same system again converts nothing.
    ui.actionImperial->trigger();
    EXPECT_EQ(ui.lineEdit_x_sol->text(), "3.2808399");

    // Back in SI each field shows the value it held, not its shown text converted back: four
    // more switches drift by nothing.
    for (int i = 0; i < 2; ++i) {
        ui.actionSI->trigger();
        ui.actionImperial->trigger();
    }
    ui.actionSI->trigger();
    EXPECT_EQ(ui.lineEdit_x_sol->text(), "1");
    EXPECT_EQ(ui.lineEdit_x_res->text(), "-2");
    EXPECT_EQ(ui.label_y_sol->text(), "Y, m");
    EXPECT_EQ(ui.pushButton_mm->text(), "mm");
    EXPECT_EQ(geometryFields(), QStringList({"10", "", ""}));
}

// Typed in feet to nine decimals, a coordinate is taken with every digit: 0.032808399 ft is
// 0.01 m within 1e-10 m, never cut to the few decimals a field once kept.
TEST_F(WindowUnits, TypedDigitsAreAllTaken)
{
    ui.actionImperial->trigger();
    // Their validators take every digit (the fields' pages are locked here, so the text is
    // checked as a keystroke would be and then set).
    for (QLineEdit* field : {ui.lineEdit_x_sol, ui.lineEdit_x_res, ui.lineEdit_cellSize}) {
        QString text = "0.157480315";
        int at = int(text.size());
        ASSERT_TRUE(field->validator());
        EXPECT_EQ(field->validator()->validate(text, at), QValidator::Acceptable)
            << field->objectName().toStdString();
    }
    ui.lineEdit_x_sol->setText("0.032808399");
    // The cell size is in inches (the small unit): 0.157480315 in is 4 mm.
    ui.lineEdit_cellSize->setText("0.157480315");
    ui.actionSI->trigger();
    EXPECT_EQ(ui.lineEdit_x_sol->text(), "0.01");
    EXPECT_EQ(ui.lineEdit_cellSize->text(), "4");
}

TEST_F(WindowUnits, AnglesInTheFirstGeometryFieldAreNeverConvertedAsLengths)
{
    struct Case {
        int tool;
        bool sketch;
        bool revolve;
        const char* label;
        bool converted;
    };
    const Case cases[] = {
        {21, false, false, "α, °", false},  // Rotate
        {21, true, false, "Angle, °", false},
        {15, false, true, "α, °", false},  // Pull in revolve mode
        {15, false, false, "Δl, mm", true},
        // In sketch mode the check box edits handles (which disables the coordinate group), it
        // does not revolve.
        {15, true, true, "Δl, mm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        p.activeGeometryTool() = c.tool;
        ui.pushButton_sketch->setChecked(c.sketch);
        ui.checkBox_geoEdit->setChecked(c.revolve);
        p.updateGeoUnitsUI();
        EXPECT_EQ(ui.label_x_geo->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(ui.pushButton_mm->isEnabledTo(ui.groupBox_geo_coor), c.converted);
        ui.lineEdit_x_geo->setText("90");
        ui.lineEdit_x_sol->setText("1");

        ui.actionImperial->trigger();
        EXPECT_EQ(ui.lineEdit_x_geo->text(), c.converted ? "3.54330709" : "90");
        EXPECT_EQ(ui.lineEdit_x_sol->text(), "3.2808399");  // the Solution point converts anyway
        ui.actionSI->trigger();
    }
}

TEST_F(WindowUnits, CoordinateFieldsFollowTheTool)
{
    struct Case {
        int tool;
        const char* labels;  // the three labels, "|"-separated
        bool fieldsEnabled[3];
        const char* colour;  // of the first label while enabled
    };
    const Case cases[] = {
        {1, "X|Y|Z", {true, true, true}, "#ff6868"},
        {20, "Δx|Δy|Δz", {true, true, true}, "#ff6868"},
        {16, "R, mm||", {true, false, false}, "#ffffff"},
        {18, "||", {false, false, false}, "#ffffff"},
        {19, "X|Y|Z", {true, true, true}, "#ffffff"},
        {13, "||", {false, false, false}, "#ffffff"},
        {0, "||", {false, false, false}, "#ffffff"},
    };
    QLineEdit* fields[] = {ui.lineEdit_x_geo, ui.lineEdit_y_geo, ui.lineEdit_z_geo};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        p.activeGeometryTool() = c.tool;
        p.updateGeoUnitsUI();
        EXPECT_EQ(
            QStringList({ui.label_x_geo->text(), ui.label_y_geo->text(), ui.label_z_geo->text()})
                .join('|'),
            QString::fromUtf8(c.labels));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fields[i]->isEnabled(), c.fieldsEnabled[i]) << i;
        EXPECT_EQ(ui.label_x_geo->styleSheet(),
                  QString("QLabel:enabled { color: %1; } QLabel:disabled { color: #888888; }")
                      .arg(c.colour));
    }
    p.activeGeometryTool() = 23;
    p.updateGeoUnitsUI();
    EXPECT_EQ(ui.lineEdit_z_geo->toolTip(),
              "Axis intercept; leave blank to keep the plane parallel to this axis.");
}

TEST_F(WindowUnits, StatusBarShowsTheEmptyModelInMetresOrFeet)
{
    ui.actionImperial->trigger();
    EXPECT_EQ(p.extentLabel()->text(),
              QString::fromUtf8("📦 ΔX=0.000 ft, ΔY=0.000 ft, ΔZ=0.000 ft"));
    // A new project keeps the unit system: its empty extent reads in feet too.
    p.init();
    EXPECT_EQ(p.extentLabel()->text(),
              QString::fromUtf8("📦 ΔX=0.000 ft, ΔY=0.000 ft, ΔZ=0.000 ft"));
    ui.actionSI->trigger();
    // Millimetres are chosen, yet the extent is in metres.
    EXPECT_EQ(p.extentLabel()->text(), QString::fromUtf8("📦 ΔX=0.000 m, ΔY=0.000 m, ΔZ=0.000 m"));
    EXPECT_EQ(p.geometryCounts(), (std::array<int, 4>{0, 0, 0, 0}));
}

// The unit system is the user's: a window started after one switched to imperial comes up in
// imperial, its labels in feet; after a switch back to SI the next one starts in SI.
TEST(WindowUnitChoice, IsKeptAcrossStarts)
{
    {
        MainWindow first;
        MainWindowProbe(first).ui().actionImperial->trigger();
    }
    setUnitSystem(0);  // as a new run of the program starts
    {
        MainWindow second;
        Ui::MainWindow& ui = MainWindowProbe(second).ui();
        EXPECT_EQ(unitSystem(), 1);
        EXPECT_TRUE(ui.actionImperial->isChecked());
        EXPECT_FALSE(ui.actionSI->isChecked());
        EXPECT_EQ(ui.label_x_sol->text(), "X, ft");
        EXPECT_EQ(ui.label_mesh_cell_size->text(), "Cell size, in");
        ui.actionSI->trigger();
    }
    setUnitSystem(1);
    MainWindow third;
    EXPECT_EQ(unitSystem(), 0);
    EXPECT_TRUE(MainWindowProbe(third).ui().actionSI->isChecked());
    EXPECT_EQ(MainWindowProbe(third).ui().label_x_res->text(), "X, m");
}
