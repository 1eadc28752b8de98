// Open, then Save, in the real main window of a project at the Result stage whose every number
// stands at an end of what its field holds, or is a decimal that single precision only
// approximates: every number comes back as the file gave it.
#include "resultstageprobe.h"
#include "ui_MainWindow.h"

#include "platform/locations.h"
#include "post/resultcases.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <climits>

namespace {

// The ends of the ranges the fields hold.
constexpr double kCase = 1e300;        // a number a case file takes
// Converts to double and back without loss, so a field held in single precision can return it
// unchanged. A decimal such as 0.1 cannot do that: through a float it comes back as about
// 0.10000000149, which the exact comparison in differences() reports.
constexpr double kSingle = FLT_MAX;    // single precision
// Held here as the double 1e-45. The nearest single is about 1.4e-45, so a plain trip through
// float would already change the number.
constexpr double kTinySingle = 1e-45;  // the smallest single above zero
// Has no smaller neighbour but zero, so rounding it down in reading or writing gives 0 and shows
// up as a difference.
constexpr double kTiny = 5e-324;       // the smallest double above zero
// A double holds this whole number exactly, and it still fits an int; one more would not.
constexpr double kInt = INT_MAX;

// `sign` turns round just the viscosity and the heat source: 1 gives 5e-324 and 1e300, -1 gives
// -5e-324 and -1e300. Two materials in one project therefore differ in numbers, and a mix-up
// between them is noticed even though differences() does not compare names.
QJsonObject material(const char* name, double sign)
{
    // Numbers of models that are not selected are filled in too: the viscosity model is Newtonian,
    // yet the four power-law values must also survive the save.
    return QJsonObject{
        {"name", name},
        {"density", kCase},
        {"viscosity", sign * kTiny},
        {"specificHeat", -kCase},
        {"thermalConductivity", 0.1},
        {"molecularWeight", 1e-300},
        {"thermalExpansion", -0.0034690001},
        {"heatSource", sign * kCase},
        {"state", "Gas"},
        {"formationEnthalpy", -kCase},
        {"radiation_absorption", kCase},
        {"radiation_emission", kTiny},
        {"viscosityModel", "Newtonian"},
        {"transportModel", "sutherland"},
        {"sutherland", QJsonObject{{"As", kCase}, {"Ts", -kCase}}},
        {"thermoModel", "janaf"},
        {"janaf", QJsonObject{{"Tlow", 200},
                              {"Thigh", kCase},
                              {"Tcommon", 0.1},
                              {"lowCpCoeffs", QJsonArray{kCase, -kCase, kTiny, 0.1, 2, 3, 4}},
                              {"highCpCoeffs", QJsonArray{1, 2, 3, 4, 5, 6, -kTiny}}}},
        {"powerLawM", kCase},
        {"powerLawN", -kCase},
        {"muMin", kTiny},
        {"muMax", kCase}};
}

// The fluid and the first phase take material() with sign 1, the solid and the second phase with
// sign -1. The keys "Filter" and "Rotor" under the porous and rotating zones are the zone names
// used in meshSection(), so rename them together.
QJsonObject setupSet()
{
    // Ignition is switched off but still carries numbers that must be kept. 0.30000000000000004
    // needs all 17 significant digits: written with 15 or 16 it would read back as 0.3 and fail.
    return QJsonObject{
        {"steady", true},
        {"flow_type", true},
        {"flow_mode", false},
        {"heat_transfer", false},
        {"iteration_number", kInt},
        {"time_step", kCase},
        {"total_step", kTiny},
        {"write_interval", kInt},
        {"num_core", 1},
        {"model", 1},
        {"acoustic_sound_speed", kCase},
        {"surface_tension", kCase},
        {"fluid", "Edge"},
        {"fluid_properties", material("Edge", 1)},
        {"solid", "Rock"},
        {"solid_properties", material("Rock", -1)},
        {"solid_heat_source", -kCase},
        {"phase1_properties", material("Water", 1)},
        {"phase2_properties", material("Air", -1)},
        {"ignition", QJsonObject{{"enabled", false},
                                 {"temperature", kCase},
                                 {"boxMin", QJsonArray{-kCase, kTiny, 0.1}},
                                 {"boxMax", QJsonArray{kCase, 0.2, 0.30000000000000004}}}},
        {"vof_initial_conditions",
         QJsonObject{{"Fluid", QJsonObject{{"background_phase", 1},
                                           {"distribution", 2},
                                           {"axis", 0},
                                           {"level", -kCase},
                                           {"box_min", QJsonArray{-kCase, -kTiny, 0.1}},
                                           {"box_max", QJsonArray{kCase, 0.7, 1e-300}}}}}},
        {"porous_zones", QJsonObject{{"Filter", QJsonObject{{"ksiX", 0.1},
                                                            {"ksiY", kSingle},
                                                            {"ksiZ", -kTinySingle},
                                                            {"length", kCase},
                                                            {"model", "Viscous/Inertial"},
                                                            {"viscousX", kCase},
                                                            {"viscousY", kTiny},
                                                            {"viscousZ", 0.1},
                                                            {"inertialX", -kCase},
                                                            {"inertialY", 0.3},
                                                            {"inertialZ", 0}}}}},
        {"rotating_zones", QJsonObject{{"Rotor", QJsonObject{{"axis", "x"}, {"rpm", -kCase}}}}}};
}

// Gives one porous box and one rotating cylinder, the counterparts of the zone entries in
// setupSet().
QJsonObject meshSection()
{
    // 1e-40 lies below the smallest normal single, about 1.2e-38, so in single precision it would
    // keep just a few significant bits.
    const QJsonObject box{{"name", "Filter"},   {"zone_type", "box"}, {"refinement", true},
                          {"porous", true},     {"rotating", false},  {"px1", -kSingle},
                          {"py1", kTinySingle}, {"pz1", 0.1},         {"px2", kSingle},
                          {"py2", 0.2},         {"pz2", 0.7},         {"px3", -0.3},
                          {"py3", 1e-40},       {"pz3", 3.14159},     {"target_cell_size", kCase},
                          {"level", kInt}};
    // The copy shares its data until the first assignment below detaches it, so `box` keeps its
    // own values. The cell size, level and refinement flag are carried over unchanged.
    QJsonObject rotor = box;
    rotor["name"] = "Rotor";
    rotor["rotating"] = true;
    rotor["porous"] = false;
    rotor["zone_type"] = "cylinder";
    // All nine coordinates are replaced, so none of the box's extreme ones remain. The result is a
    // cylinder with ordinary dimensions: the second point lies 0.04 from the first along y, the
    // third 0.1 from it along z, at right angles.
    rotor["px1"] = 0.05;
    rotor["py1"] = 0.05;
    rotor["pz1"] = 0.0;
    rotor["px2"] = 0.05;
    rotor["py2"] = 0.09;
    rotor["pz2"] = 0.0;
    rotor["px3"] = 0.05;
    rotor["py3"] = 0.05;
    rotor["pz3"] = 0.1;
    // Layers are off, yet their count, thickness and growth ratio hold extremes: switching a
    // feature off must not reset its numbers.
    const QJsonObject surface{{"name", "walls"},
                              {"refinement", true},
                              {"size", kCase},
                              {"layers", false},
                              {"layer_count", kInt},
                              {"first_layer_thickness", kTiny},
                              {"layer_growth_ratio", kCase}};
    return QJsonObject{{"mesh_stat", QJsonObject{{"node_count", kInt},
                                                 {"cell_count", 64},
                                                 {"ortho_avg_pct", 100},
                                                 {"skewness_pct", 0}}},
                       {"mesh_set", QJsonObject{{"mesh_size", kCase},
                                                {"num_core", kInt},
                                                {"cells_per_gap", 100},
                                                {"curvature_angle_deg", 60},
                                                {"engine", "snappyHexMesh"}}},
                       {"zones", QJsonArray{box, rotor}},
                       {"surfaces", QJsonArray{surface}}};
}

QJsonObject boundaries()
{
    // The mass fractions sit one object deeper, so their species names become part of the path
    // that differences() reports.
    const QJsonObject inlet{{"geometryName", "inlet"},
                            {"inletType", "Velocity"},
                            {"U", 0.1},
                            {"V", kCase},
                            {"W", -kTiny},
                            {"temperature", kCase},
                            {"radiation_temperature", 288.15},
                            {"speciesMassFractions", QJsonObject{{"CH4", kTiny}, {"O2", 0.23}}}};
    const QJsonObject fan{
        {"geometryName", "fan"},  {"interfaceType", "Fan"},   {"pressureRise", kCase},
        {"swirlAngle", -kCase},   {"fanCenterX", 0.1},        {"fanCenterY", kTiny},
        {"fanCenterZ", -0.3},     {"hubDiameter", 1e-300},    {"tipDiameter", kCase},
        {"porousLinear", -kCase}, {"porousQuadratic", kCase}, {"thermalResistance", kTiny}};
    // The name "outlet" is used again by the monitored face in the test and by the result patch in
    // resultSection().
    return QJsonObject{
        {"inlets", QJsonArray{inlet}},
        {"outlets",
         QJsonArray{QJsonObject{
             {"geometryName", "outlet"}, {"outletType", "Pressure"}, {"pressure", -kCase}}}},
        {"walls", QJsonArray{QJsonObject{
                      {"geometryName", "walls"}, {"flowType", "noSlip"}, {"roughness", kCase}}}},
        {"symmetries",
         QJsonArray{QJsonObject{{"geometryName", "front"}}, QJsonObject{{"geometryName", "back"}}}},
        {"interfaces", QJsonArray{fan}}};
}

QJsonObject resultSection()
{
    // The same settings go under both a plane and a patch, so the two places they are stored in
    // are checked with identical numbers.
    const QJsonObject bar{{"autoRange", false}, {"min", -1e12},          {"max", 1e12},
                          {"ticks", 20},        {"autoScale", false},    {"scaleFactor", 1e9},
                          {"density", 10},      {"uniformLength", true}, {"projected", false}};
    // The normal already has length one (0.36 + 0.64 = 1). Normalising it again may still change
    // the last digits, and the exact comparison would show that.
    return QJsonObject{
        {"points",
         QJsonArray{QJsonObject{
             {"id", kInt}, {"label", "Edge"}, {"coords", QJsonArray{kCase, -kTiny, 0.1}}}}},
        {"lines", QJsonArray{QJsonObject{{"id", 1},
                                         {"label", "Ln1"},
                                         {"start", QJsonArray{-kCase, 0.1, 0.2}},
                                         {"end", QJsonArray{kCase, 0.30000000000000004, 0}}}}},
        {"planes", QJsonArray{QJsonObject{{"id", 2},
                                          {"label", "Pln2"},
                                          {"origin", QJsonArray{kSingle, 0.1, -kTinySingle}},
                                          {"normal", QJsonArray{0, -0.6, 0.8}},
                                          {"contourVars", QJsonArray{"p"}},
                                          {"contourSettings", QJsonObject{{"p", bar}}}}}},
        {"patches", QJsonArray{QJsonObject{{"name", "outlet"},
                                           {"contourVars", QJsonArray{"p"}},
                                           {"contourSettings", QJsonObject{{"p", bar}}}}}}};
}

// A file that cannot be opened or parsed gives an empty object. The comparison then lists the
// original's numbers as lost instead of passing.
QJsonObject readDocument(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Every number of `original` that `saved` holds otherwise (or not at all), by its path.
void differences(const QJsonValue& original, const QJsonValue& saved, const QString& path,
                 QStringList& out)
{
    // Strings, booleans and nulls match none of the three branches and are passed over. Whole
    // numbers count as doubles here.
    if (original.isDouble()) {
        // The comparison has no tolerance on purpose. Both values are printed with 17 digits so
        // that neighbouring doubles look different: 0.1 appears as 0.10000000000000001. A value of
        // another type is wrapped in an array because a JSON document needs a container, so a
        // saved text "0.1" appears as ["0.1"].
        if (!saved.isDouble() || saved.toDouble() != original.toDouble())
            out << QStringLiteral("%1: %2 became %3")
                       .arg(path, QString::number(original.toDouble(), 'g', 17),
                            saved.isDouble()
                                ? QString::number(saved.toDouble(), 'g', 17)
                                : QString::fromUtf8(QJsonDocument(QJsonArray{saved})
                                                        .toJson(QJsonDocument::Compact)));
    } else if (original.isObject()) {
        // Walks the original's keys, so extra keys in the saved file go unreported. Where the
        // saved side has no object, toObject() gives an empty one and the recursion still reaches
        // and names the numbers below.
        const QJsonObject o = original.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            differences(it.value(), saved.toObject().value(it.key()), path + '/' + it.key(), out);
    } else if (original.isArray()) {
        // Elements are paired by index, so a changed order counts as a difference. An index past
        // the saved array's end gives an undefined value, which is reported as a lost number.
        const QJsonArray a = original.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            differences(a.at(i), saved.toArray().at(i), QStringLiteral("%1[%2]").arg(path).arg(i),
                        out);
    }
}

}  // namespace

TEST(ProjectRoundTrip, OpenThenSaveLeavesEveryNumberAsItWas)
{
    // Declared before the window so that it is destroyed after it and still stands in for the
    // prompts while the window closes.
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    ResultStageProbe p{w};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);  // the first turn of the event loop makes a project

    // The case is made in a temporary folder, then copied into the project folder. That leaves
    // nothing half-made among the projects if the test is skipped.
    QTemporaryDir solved;
    if (!vrix::test::makeLaminarCase(solved.path() + "/Solution"))
        GTEST_SKIP() << "the solved channel case could not be made";
    const QString folder = vrix::platform::projectsRoot() + "/Edges";
    // Results and mesh have to be in place before the project is opened, since its file says it
    // stands at the Result stage.
    ASSERT_TRUE(copyFolderReplacing(solved.path() + "/Solution", folder + "/Solution"));
    ASSERT_TRUE(copyFolderReplacing(folder + "/Solution/constant/polyMesh",
                                    folder + "/Mesh/constant/polyMesh"));

    // Two points, one of them with extreme coordinates, so that the monitor switched off and on
    // below has more than one to write back.
    const QJsonObject solution{
        {"stability", "Stable"},
        {"convergence", "Strict"},
        {"monitoringPoints",
         QJsonArray{QJsonObject{{"name", "Pnt1"},
                                {"coords", QJsonArray{0.1, 0.05, 0.05}},
                                {"variable", "p"}},
                    QJsonObject{{"name", "Pnt2"},
                                {"coords", QJsonArray{kSingle, -kTinySingle, 0.7}},
                                {"variable", "U"}}}},
        {"monitoringFaces", QJsonArray{QJsonObject{{"name", "outlet"}, {"variable", "U"}}}}};
    const QJsonObject original{
        {"00", QJsonObject{{"current", "result"}, {"state", "pending"}, {"simulation_type", 1}}},
        {"01_Geometry",
         QJsonObject{{"points", QJsonArray{QJsonObject{
                                    {"name", "P1"}, {"x", 1e12}, {"y", -1e12}, {"z", kTiny}}}}}},
        {"02_Mesh", meshSection()},
        {"03_Setup", QJsonObject{{"setup_set", setupSet()},
                                 {"boundary_cond", boundaries()},
                                 {"environment", QJsonObject{{"pRefAbs", kCase},
                                                             {"buoyancy", false},
                                                             {"TRef", kTiny},
                                                             {"g", QJsonArray{-kCase, 0.1, 0}}}}}},
        {"04_Solution", solution},
        {"05_Result", resultSection()}};
    QDir().mkpath(folder);
    const QString file = projectFilePath(folder);
    {
        // The inner scope closes the file, which flushes the text to disk before the window opens
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(original).toJson());
    }

    p.open(file);
    // Every number is one its field holds: nothing to tell.
    for (const auto& m : prompt->messages)
        EXPECT_NE(m.title, "Project values") << m.text.toStdString();
    // A monitor switched off and on again writes every monitor point back.
    QTreeWidgetItem* monitor = p.ui().treeWidget_solution->topLevelItem(1);
    // topLevelItem() gives null for an index the tree does not have, and the next lines use the
    // pointer.
    ASSERT_NE(monitor, nullptr);
    // Setting a state the item already has signals no change, so it must go through unchecked
    // before it is checked again.
    monitor->setCheckState(0, Qt::Unchecked);
    monitor->setCheckState(0, Qt::Checked);
    // Drops what opening the project told, so the last message below belongs to Save.
    prompt->messages.clear();
    p.ui().action_Save->trigger();
    // Guards last(), which needs a non-empty list. The success text matters too: had Save written
    // nothing, the file would still be the one this test wrote, and the comparison would pass
    // without proving anything.
    ASSERT_FALSE(prompt->messages.isEmpty());
    EXPECT_EQ(prompt->messages.last().text, "Project has been saved successfully.");

    QStringList changed;
    // Paths start empty, so a lost digit would read like "/03_Setup/setup_set/ignition/boxMin[2]:
    // 0.10000000000000001 became ...". Collecting the differences first shows them all in one
    // failure.
    differences(original, readDocument(file), QString(), changed);
    EXPECT_TRUE(changed.isEmpty()) << changed.join('\n').toStdString();
}
