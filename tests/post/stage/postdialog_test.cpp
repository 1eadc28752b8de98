#include "fakepost.h"
#include "wholefield.h"

#include "base/units.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <vector>

using namespace poststagetest;

namespace {

// Restores SI units whatever a test switched to.
struct UnitGuard {
    ~UnitGuard() { setUnitSystem(0); }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A project whose single-region Solution case is turbulent, with the wall hotWall and the
// patches inlet and outlet.
QString writeTurbulentProject(const QTemporaryDir& dir)
{
    const QString project = dir.path() + "/Demo";
    vrix::test::writeCaseFile(project + "/Solution/constant/turbulenceProperties",
                              vrix::test::foamDictionary("turbulenceProperties",
                                                         "simulationType RAS;\n"));
    vrix::test::writeCaseFile(
        project + "/Solution/constant/polyMesh/boundary",
        vrix::test::foamDictionary("boundary",
                                   "3\n(\n    inlet { type patch; nFaces 1; startFace 1; }\n"
                                   "    outlet { type patch; nFaces 1; startFace 2; }\n"
                                   "    hotWall { type wall; nFaces 1; startFace 3; }\n)\n",
                                   "polyBoundaryMesh"));
    return project;
}

}  // namespace

// Internal and hidden fields never show; the rest follow the priority list, then the other
// names without case, with the turbulence scales last.
TEST(PostDialog, VariableListFiltersAndOrders)
{
    PostDialog panel;
    panel.setPointContext();
    panel.setVariableList({"omega", "p", "U", "p_rgh", "zeta", "nut", "T", "alphat", "k",
                           "vrixGradT", "VRIXHeatFlux", "Mach", " alpha ", "yPlus", "U", ""});
    EXPECT_EQ(variableData(panel), (QStringList{"U", "Mach", "T", "alpha", "zeta", "k", "omega"}));
    EXPECT_EQ(items(combo(panel, "comboBox_post")),
              (QStringList{"Velocity (U)", "Mach number (Mach)", "Temperature (T)", "alpha",
                           "zeta", "Turbulent kinetic energy (k)",
                           "Specific dissipation (omega)"}));
    EXPECT_TRUE(panel.hasTemperature);

    panel.setVariableList({"Uz", "epsilon", "Umag", "rho", "pGauge", "Beta", "ux"});
    EXPECT_EQ(variableData(panel),
              (QStringList{"Umag", "ux", "Uz", "pGauge", "rho", "Beta", "epsilon"}));
    EXPECT_EQ(combo(panel, "comboBox_post")->itemText(0), "Velocity magnitude (|U|)");
    EXPECT_FALSE(panel.hasTemperature);
}

// y+ belongs to the walls of a turbulent region, listed there even without a y+ field; a wall
// offers no velocity.
TEST(PostDialog, WallPatchesListYPlus)
{
    QTemporaryDir dir;
    const QString project = writeTurbulentProject(dir);
    PostDialog panel;
    const QStringList fields = {"U", "T", "yPlus", "pGauge"};
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"hotWall", {"pGauge", "T", "yPlus"}},
        {"inlet", {"U", "pGauge", "T"}},
    };
    for (const auto& [patch, expected] : cases) {
        SCOPED_TRACE(patch.toStdString());
        panel.setPatchContext(patch, QString());
        panel.projectDir = project;
        panel.setVariableList(fields);
        EXPECT_EQ(variableData(panel), expected);
    }
    panel.setPatchContext("hotWall", QString());
    panel.setVariableList({"T"});
    EXPECT_EQ(variableData(panel), (QStringList{"T", "yPlus"}));
    EXPECT_FALSE(combo(panel, "comboBox_post")->itemData(1, Qt::ToolTipRole).toString().isEmpty());
}

TEST(PostDialog, ValuesShowInTheDisplayUnits)
{
    UnitGuard guard;
    struct Case {
        const char* field;
        int units;
        int transientMode;
        const char* value;
        QString shown;
    };
    const std::vector<Case> cases = {
        // A point's value with three decimals in SI and as many significant digits in the
        // imperial unit, each from the value as it came (never fewer than three digits).
        {"U", 1, 0, "(1, 2, 3)", "(3.281, 6.562, 9.843) ft/s"},
        {"U", 0, 0, "(1, 2, 3)", "(1.000, 2.000, 3.000) m/s"},
        {"U", 1, 0, "(1 2,3)", "(3.281, 6.562, 9.843) ft/s"},
        {"T", 1, 0, "300", "80.3300 °F"},
        {"T", 1, 2, "2", "3.600 °F"},
        {"T", 0, 2, "2", "2.000 K"},
        {"T", 1, 0, "N/A", "N/A"},
        {"T", 1, 0, "", ""},
        {"T", 1, 0, "hot", "hot"},
        {"U", 1, 0, "(1, x, 3)", "(1, x, 3)"},
        {"omega", 1, 0, "12.5", "12.500 1/s"},
        {"pGauge", 0, 0, " 101325 ", "101325.000 Pa"},
        {"pGauge", 1, 0, "0.0125629", "1.82e-6 psi"},
        {"pGauge", 0, 0, "0.0125629", "0.0126 Pa"},
        {"rho", 0, 0, "1.2", "1.200 kg/m³"},
        {"L_P", 1, 0, "80", "80.000 dB re 10⁻¹² W/m³"},
        // An exact zero is a measured figure with its unit, in either system.
        {"pGauge", 0, 0, "0", "0 Pa"},
        {"pGauge", 1, 0, "-0", "0 psi"},
        {"U", 0, 0, "(0, 2, 0)", "(0, 2.000, 0) m/s"},
        // A figure without a unit is rounded alike.
        {"zeta", 1, 0, "7", "7.000"},
        {"zeta", 0, 0, "39.136600494384766", "39.137"},
        {"zeta", 0, 0, "2.5e-05", "2.50e-5"},
    };
    PostDialog panel;
    panel.setPointContext();
    panel.setVariableList({"U", "T", "omega", "pGauge", "rho", "L_P", "zeta"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        setUnitSystem(c.units);
        panel.transientMode = c.transientMode;
        panel.selectVariable(c.field);
        panel.setResultValue(c.value);
        EXPECT_EQ(edit(panel, "lineEdit_value")->text(), c.shown);
    }
}

// A long figure widens its field, and the panel with it, instead of scrolling its first digits
// out of sight: the statistic of a line or surface, the area and the report's value.
TEST(PostDialog, LongFiguresShowWhole)
{
    PostDialog panel;
    FakePost post(panel);
    post.scalarValue = "-101325.123456789";
    post.areaValue = "12345.678 m²";
    post.integralValue = "(-1.23e-5, -2345.678, -3456.789) N  |F|=4177.512 N";
    panel.setPatchContext("outlet", QString());
    panel.setVariableList({"pAbs"});
    panel.show();
    panel.showEntity("outlet");
    settle();
    combo(panel, "comboBox_report")->setCurrentText("Pressure force");
    settle();
    EXPECT_EQ(edit(panel, "lineEdit_value")->text(), "-101325.12 Pa");
    for (const char* name : {"lineEdit_value", "lineEdit_area", "lineEdit_repvalue"}) {
        QLineEdit* field = edit(panel, name);
        EXPECT_TRUE(showsWholeText(field))
            << name << " " << field->text().toStdString() << " in " << field->width();
    }
}

// Only the newest of two quick clicks refreshes, and a hidden panel asks nothing.
TEST(PostDialog, QuickClicksRefreshOnlyTheLastEntity)
{
    PostDialog panel;
    FakePost post(panel);
    panel.setPointContext();
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("Pnt1");
    panel.showEntity("Pnt2");
    settle();
    EXPECT_EQ(post.take(), QStringList{"point T Pnt2 0"});
    EXPECT_EQ(edit(panel, "lineEdit_value")->text(), "1.500 K");
    EXPECT_EQ(panel.property("entityRefreshRevision").toULongLong(), 2u);

    panel.setPlaneContext(3, "T");
    panel.setVariableList({"T"});
    panel.showEntity("Pln3");
    settle();
    EXPECT_EQ(post.take(), (QStringList{"surfaceReport 0  3 T Area average", "area 0  3"}));
    EXPECT_EQ(edit(panel, "lineEdit_area")->text(), "0.5 m²");

    panel.hide();
    panel.showEntity("Pln3");
    settle();
    EXPECT_TRUE(post.take().isEmpty());
}

// The layout and the commit button follow the entity; the commit sends what the kind needs.
TEST(PostDialog, CommitButtonByKind)
{
    QTemporaryDir dir;
    const QString project = writeTurbulentProject(dir);
    PostDialog panel;
    FakePost post(panel);
    auto* commit = child<QPushButton>(panel, "pushButton_resSave");
    auto* vectors = child<QGroupBox>(panel, "groupBox_vector");

    // A plane with U: vectors, their settings first.
    panel.setPlaneContext(2, "T");
    panel.setVectorSettings({.autoScale = false, .scaleFactor = 2.5, .density = 7});
    panel.projectDir = project;
    panel.setVariableList({"U", "T"});
    panel.selectVariable("u");
    panel.show();
    panel.showEntity("Pln2");
    settle();
    EXPECT_EQ(commit->text(), "Close and show");
    EXPECT_TRUE(vectors->isVisible());
    EXPECT_EQ(edit(panel, "lineEdit_value")->text(), "N/A");
    post.take();
    commit->click();
    EXPECT_EQ(post.take(), (QStringList{"planeVectors 2 0 2.5 7 0 0", "plane 2 Pln2 T U 0"}));
    EXPECT_FALSE(panel.isVisible());

    // The same plane with T: a contour only.
    panel.setPlaneContext(2, "U");
    panel.setVariableList({"U", "T"});
    panel.selectVariable("T");
    panel.show();
    panel.showEntity("Pln2");
    settle();
    EXPECT_FALSE(vectors->isVisible());
    post.take();
    commit->click();
    EXPECT_EQ(post.take(), (QStringList{"plane 2 Pln2 U T 1"}));

    // Vectors on an outlet but never on a wall.
    panel.setPatchContext(" outlet ", "");
    panel.setVariableList({"U"});
    panel.show();
    panel.showEntity("outlet");
    settle();
    EXPECT_TRUE(vectors->isVisible());
    post.take();
    commit->click();
    EXPECT_EQ(post.take(), (QStringList{"patchVectors outlet 1 1 5 0 0", "patch outlet  U 0"}));
    panel.setPatchContext("hotWall", "");
    panel.setVariableList({"U", "T"});
    panel.show();
    panel.showEntity("hotWall");
    settle();
    EXPECT_FALSE(vectors->isVisible());

    // A line shows its chart and stays open; a point saves and closes.
    panel.setLineContext();
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("Ln1");
    settle();
    EXPECT_EQ(commit->text(), "Show chart");
    post.take();
    commit->click();
    EXPECT_EQ(post.take(), QStringList{"line T Ln1"});
    EXPECT_TRUE(panel.isVisible());

    panel.setPointContext();
    panel.setVariableList({"T"});
    panel.showEntity("Pnt1");
    settle();
    EXPECT_EQ(commit->text(), "Save and Close");
    EXPECT_FALSE(child<QRadioButton>(panel, "radioButton_avg")->isEnabled());
    post.take();
    commit->click();
    EXPECT_EQ(post.take(), QStringList{"point T Pnt1 1"});
    EXPECT_FALSE(panel.isVisible());

    // A plane without a valid id commits nothing and stays open.
    panel.setPlaneContext(0, "");
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("Pln0");
    settle();
    post.take();
    commit->click();
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_TRUE(panel.isVisible());
}

TEST(PostDialog, VectorSettingsAreClampedAndScaleFollowsAutoScale)
{
    PostDialog panel;
    auto* density = child<QSpinBox>(panel, "spinBox_density");
    auto* scale = edit(panel, "lineEdit_scalefactor");
    panel.setVectorSettings({.autoScale = true, .scaleFactor = 0.125, .density = 0});
    EXPECT_EQ(density->value(), 1);
    EXPECT_EQ(scale->text(), "0.125");
    EXPECT_FALSE(scale->isEnabled());
    panel.setVectorSettings({.autoScale = false, .density = 25});
    EXPECT_EQ(density->value(), 10);
    EXPECT_TRUE(scale->isEnabled());
    child<QCheckBox>(panel, "checkBox_autoscale")->setChecked(true);
    EXPECT_FALSE(scale->isEnabled());
}
