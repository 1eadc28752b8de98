// A heated steel block in an air channel, taken through the five stages of the real window: the
// block imported, the channel made around it by the Enclosure dialog, inlet and outlet named by
// right-clicks in the view, both regions meshed by snappyHexMesh, a conjugate steady laminar
// setup with a volumetric heat source in the block, the run, and the Result stage's reports.
// Known answer: with adiabatic outer walls all the heat leaves with the air, so the
// mass-flow-weighted outlet temperature rises by Q / (mdot cp) over the inlet temperature.
// The same balance holds for two touching boxes drawn in the window, air over a heated steel
// plate.
#include "e2edriver.h"
#include "e2emesh.h"
#include "e2eregions.h"

#include "app/mainwindow.h"
#include "geometry/stage/geostageprobe.h"
#include "post/stage/postdialog.h"
#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

using namespace vrix::e2e;
using vrix::test::fileBytes;
using vrix::test::internalValues;
using vrix::test::patchFaces;
using vrix::test::patchValues;
using vrix::test::runFoamTool;
using vrix::test::writeCaseFile;

// Where a point of the model shows in the geometry view.
struct GeoWindowProbe {
    geoWindow& w;
    bool widgetPoint(vrix::geometry::Point3 p, QPointF& widget) { return w.worldToWidget(p, widget); }
    bool shown(const QString& name) { return w.isEntityShown(name); }
};

namespace {

// The block, in millimetres: 10 long, 6 high, 6 deep, its lower corner at the origin.
constexpr double kBlock[3] = {10, 6, 6};
// The block's heat source, W/m3, and the air's inlet velocity, m/s. The steady run's limit, which
// the run does not reach: the outlet's rise settles slowly with the solid's temperature, and the
// run stops on its thermal convergence.
constexpr double kHeatSource = 2.5e6;
constexpr double kInletVelocity = 0.5;
constexpr int kIterations = 20000;

// A closed box as ASCII STL, two triangles per side, normals outward.
QString boxStl(const double size[3])
{
    const double X = size[0], Y = size[1], Z = size[2];
    const double v[8][3] = {{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0},
                            {0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    QString text = QStringLiteral("solid block\n");
    for (const auto& t : f) {
        text += QStringLiteral(" facet normal 0 0 0\n  outer loop\n");
        for (int k : t)
            text += QStringLiteral("   vertex %1 %2 %3\n").arg(v[k][0]).arg(v[k][1]).arg(v[k][2]);
        text += QStringLiteral("  endloop\n endfacet\n");
    }
    return text + QStringLiteral("endsolid block\n");
}

// The number a report field shows, without its unit; NaN when it shows none.
double shownNumber(const QString& text)
{
    bool ok = false;
    const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? value : std::nan("");
}

class ConjugateChannel : public ::testing::Test {
protected:
    std::unique_ptr<WindowDriver> d;
    QTemporaryDir files;

    void SetUp() override { d = std::make_unique<WindowDriver>(); }
    MainWindow& w() { return d->window(); }
    Ui::MainWindow& ui() { return d->ui(); }
    GeometryStageProbe geo() { return {w()}; }
    // An air box 60 x 20 x 20 mm drawn on a steel plate 6 mm thick, touching it, its ends named
    // inlet and outlet, meshed by Generate at 4 mm as a conjugate case and handed to Setup.
    void meshAirOverSteel(QString& air, QString& steel)
    {
        air = d->addBox({0, 0, 0}, {0.06, 0.02, 0.02});
        steel = d->addBox({0, 0, -0.006}, {0.06, 0.02, 0});
        ASSERT_FALSE(air.isEmpty());
        ASSERT_FALSE(steel.isEmpty());
        ASSERT_TRUE(d->nameFace(air, {0, 0.01, 0.01}, "inlet"));
        ASSERT_TRUE(d->nameFace(air, {0.06, 0.01, 0.01}, "outlet"));
        ASSERT_TRUE(d->chooseSimulationType(QStringLiteral("Conjugate heat transfer")));
        ASSERT_TRUE(d->geometryNext());
        ASSERT_TRUE(d->setCellSize(0.004));
        ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
        ASSERT_TRUE(d->generateMesh());
        ASSERT_TRUE(d->meshNext());
    }
    void failOnBoxes()
    {
        for (const QString& text : d->takeBoxes())
            ADD_FAILURE() << text.toStdString();
    }
    template <class W> W* field(QWidget* parent, const char* name)
    {
        auto* widget = parent->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    void type(QWidget* parent, const char* name, const QString& text)
    {
        auto* edit = field<QLineEdit>(parent, name);
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text) << name;
    }
    void choose(QWidget* parent, const char* name, const QString& text)
    {
        auto* combo = field<QComboBox>(parent, name);
        ASSERT_TRUE(combo);
        const int row = combo->findText(text);
        ASSERT_GE(row, 0) << name << ": " << text.toStdString();
        combo->setCurrentIndex(row);
    }
    void check(QRadioButton* button)
    {
        ASSERT_TRUE(button && button->isEnabled());
        // A radio button reacts to clicks on its mark and text, not on the rest of its width.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        ASSERT_TRUE(button->isChecked()) << button->objectName().toStdString();
    }

    // Geometry: the block imported from an STL file in millimetres, the channel made around it
    // by the Enclosure dialog, inlet and outlet named in the view.
    void buildGeometry()
    {
        const QString stl = files.filePath(QStringLiteral("block.stl"));
        QFile out(stl);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(boxStl(kBlock).toUtf8());
        out.close();
        d->prompt().fileAnswers.enqueue(stl);
        d->prompt().inputAnswers.enqueue(QStringLiteral("Millimetres (mm)"));
        ui().actionGeometry->trigger();
        failOnBoxes();
        ASSERT_EQ(geo().store().solidBodyNames(), QStringList{"Body1"});

        // The Enclosure dialog keeps tenths of its display unit: the clearances are typed in
        // millimetres. The channel: 20 mm of air before the block, 40 mm after it, 8 mm above
        // and below, 4 mm on either side.
        QTest::mouseClick(ui().pushButton_mm, Qt::LeftButton);
        QTest::mouseClick(ui().pushButton_enclosure, Qt::LeftButton);
        const QList<QDialog*> open = w().findChildren<QDialog*>(QStringLiteral("enclosure"));
        ASSERT_EQ(open.size(), 1);
        QDialog* dialog = open.first();
        ASSERT_NO_FATAL_FAILURE(check(field<QRadioButton>(dialog, "radioButton_non_uniform")));
        const std::pair<const char*, const char*> clearances[] = {
            {"lineEdit_x_minus", "20"}, {"lineEdit_x_plus", "40"}, {"lineEdit_y_minus", "8"},
            {"lineEdit_y_plus", "8"},   {"lineEdit_z_minus", "4"}, {"lineEdit_z_plus", "4"}};
        for (const auto& [name, value] : clearances)
            ASSERT_NO_FATAL_FAILURE(type(dialog, name, QLatin1String(value)));
        auto* apply = field<QPushButton>(dialog, "pushButton");
        ASSERT_TRUE(apply && apply->isEnabled()) << field<QLabel>(dialog, "label_status")->text().toStdString();
        QTest::mouseClick(apply, Qt::LeftButton);
        WindowDriver::settle();
        QTest::mouseClick(ui().pushButton_mm, Qt::LeftButton);
        ASSERT_EQ(geo().store().solidBodyNames(), (QStringList{"Body1", "Body2"}));
        EXPECT_FALSE(geo().store().isGeometryVisible(QStringLiteral("Body1")));
        EXPECT_FALSE(GeoWindowProbe{geo().view()}.shown(QStringLiteral("Body1")));
        EXPECT_TRUE(GeoWindowProbe{geo().view()}.shown(QStringLiteral("Body2")));

        ASSERT_NO_FATAL_FAILURE(nameFaceAt("viewAxisNegativeX", {-0.02, 0.003, 0.003}, "inlet"));
        ASSERT_NO_FATAL_FAILURE(nameFaceAt("viewAxisPositiveX", {0.05, 0.003, 0.003}, "outlet"));
        failOnBoxes();
        ASSERT_TRUE(d->chooseSimulationType(QStringLiteral("Conjugate heat transfer")));
        ASSERT_TRUE(d->geometryNext());
    }

    // Turns the geometry view to look along an axis, then names the face whose centre is at
    // `centre` (metres) by a right-click there, as a user names a boundary.
    void nameFaceAt(const char* axisButton, vrix::geometry::Point3 centre, const QString& name)
    {
        auto* axis = geo().view().findChild<QToolButton*>(QLatin1String(axisButton));
        ASSERT_TRUE(axis) << axisButton;
        QTest::mouseClick(axis, Qt::LeftButton);
        WindowDriver::settle();
        QPointF at;
        ASSERT_TRUE(GeoWindowProbe{geo().view()}.widgetPoint(centre, at));
        d->prompt().inputAnswers.enqueue(name);
        QTest::mouseClick(geo().view().renderWidget(), Qt::RightButton, {}, at.toPoint());
        WindowDriver::settle();
        ASSERT_TRUE(d->prompt().inputAnswers.isEmpty()) << "no face was named " << name.toStdString();
    }

    // Setup: laminar and steady; the block solid steel with its heat source, the channel air
    // (the first domain was taken as the fluid); air at the inlet velocity, 0 Pa at the outlet,
    // the rest adiabatic walls.
    void buildSetup()
    {
        ASSERT_TRUE(d->setPhysics(true, true));
        EXPECT_EQ(ui().label_flowSummary->text(), "Incomp, Laminar");
        ASSERT_TRUE(d->applyMaterial(QStringLiteral("Body1"), true, QStringLiteral("Steel"),
                                     kHeatSource));
        ASSERT_TRUE(d->applyMaterial(QStringLiteral("Body2"), false, QStringLiteral("Air")));
        ASSERT_TRUE(d->applyInlet(QStringLiteral("inlet"), kInletVelocity));
        ASSERT_TRUE(d->applyOutlet(QStringLiteral("outlet")));
        ASSERT_TRUE(d->applyWall(QStringLiteral("wall")));
        failOnBoxes();
        ASSERT_TRUE(d->setSteadyRun(kIterations));
        ASSERT_TRUE(d->toSolution());
    }
};

}  // namespace

TEST_F(ConjugateChannel, OutletTemperatureRiseMeetsTheEnergyBalance)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_NO_FATAL_FAILURE(buildGeometry());
    ASSERT_TRUE(d->setCellSize(0.002));
    ASSERT_TRUE(d->generateMesh());
    ASSERT_TRUE(d->meshNext());
    ASSERT_NO_FATAL_FAILURE(buildSetup());

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(d->runSolver(300000));
    const qint64 runMs = clock.elapsed();
    EXPECT_EQ(d->takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"});
    const QString log = QString::fromUtf8(fileBytes(d->solverLog()));
    ASSERT_TRUE(log.contains("\nEnd")) << log.right(2000).toStdString();
    static const QRegularExpression stop(
        QStringLiteral("Thermal convergence reached at iteration (\\d+)"));
    const QRegularExpressionMatch stopped = stop.match(log);
    EXPECT_TRUE(stopped.hasMatch()) << log.right(2000).toStdString();
    const QString solution = d->projectFolder() + "/Solution";
    const QString last = lastWrittenTime(solution, "Body2");
    ASSERT_FALSE(last.isEmpty()) << QDir(solution).entryList().join(' ').toStdString();

    // The balance from the written fields: the air's mass flow in, its flow-weighted inlet and
    // outlet temperatures, the heat the source put into the solid's cells, and the air's cp as
    // the case gives it.
    FluidSide air;
    ASSERT_NO_FATAL_FAILURE(readFluidSide(solution, last, "Body2", air));
    const double massIn = air.massIn, rise = air.rise, specificHeat = air.cp;
    EXPECT_NEAR(air.massOut, massIn, 1e-6 * massIn);
    double solidVolume = 0;
    ASSERT_NO_FATAL_FAILURE(regionVolume(solution, last, "Body1", solidVolume));
    const double heat = kHeatSource * solidVolume;
    const double expected = heat / (massIn * specificHeat);
    std::printf("Q %.6g W (solid %.4g m3, drawn %.4g m3), mdot %.6g kg/s, cp %.6g: rise %.6g K, "
                "Q/(mdot cp) %.6g K, error %.4f %%; thermal stop at iteration %s, run %lld ms\n",
                heat, solidVolume, kBlock[0] * kBlock[1] * kBlock[2] * 1e-9, massIn, specificHeat,
                rise, expected, 100 * (rise / expected - 1), qPrintable(stopped.captured(1)),
                runMs);
    EXPECT_NEAR(rise, expected, 0.01 * expected);

    // The Result stage's own reports: the inlet's mass flow, and the heat crossing from the
    // block into the air.
    ASSERT_TRUE(d->toResult());
    const QString inletFlow =
        d->surfaceReport(QStringLiteral("inlet"), QStringLiteral("Mass flow"));
    EXPECT_NEAR(std::abs(shownNumber(inletFlow)), massIn, 1e-3 * massIn) << inletFlow.toStdString();
    // At the steady state the heat conducted across the interface is the source's heat.
    const QString interfaceHeat = d->surfaceReport(QStringLiteral("Body2_to_Body1"),
                                                   QStringLiteral("Total heat-transfer rate"));
    EXPECT_NEAR(std::abs(shownNumber(interfaceHeat)), heat, 0.01 * heat)
        << interfaceHeat.toStdString();
    std::printf("reports: inlet %s, interface %s; heat imbalance read-out '%s' (%s)\n",
                qPrintable(inletFlow), qPrintable(interfaceHeat),
                qPrintable(ui().lineEdit_heat_imbalance->text()),
                ui().lineEdit_heat_imbalance->isVisibleTo(&w()) ? "shown" : "hidden");
}

// Two boxes drawn touching in the Geometry stage, an air box 60 x 20 x 20 mm over a steel box
// 60 x 20 x 6 mm, meshed at 4 mm by Generate: the interface between their cells lies on the drawn
// face. 1e5 W/m3 in the steel, air at 0.05 m/s, every outer wall adiabatic: the steady run keeps
// every temperature between the inlet's and a bound far above any the case can reach, and the air
// takes the source's heat away, q V_steel = mdot cp (T_out - T_in) plus what it conducts back out
// through the inlet (the steel reaches up to the inlet's edge). Air takes the heat of steel
// slowly: at its iteration limit the run has not met its thermal targets (some 6 % of the heat
// is still going into warming the steel), and its end says so and which targets were short, not
// that it completed; the Solution panel's heat imbalance is the one the written fields give.
TEST_F(ConjugateChannel, TouchingBoxesCarryTheSteelsHeatAway)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    constexpr double kSource = 1e5, kVelocity = 0.05;
    // The steel's temperature settles slowly: the balance is about 0.5 % of the heat off after
    // 2500 iterations, 0.2 % after 3000 (a steady run writes every 1000 iterations at most).
    constexpr int kLimit = 3000;
    QString air, steel;
    ASSERT_NO_FATAL_FAILURE(meshAirOverSteel(air, steel));

    ASSERT_TRUE(d->setPhysics(true, true));
    ASSERT_TRUE(d->applyMaterial(steel, true, QStringLiteral("Steel"), kSource));
    ASSERT_TRUE(d->applyMaterial(air, false, QStringLiteral("Air")));
    ASSERT_TRUE(d->applyInlet(QStringLiteral("inlet"), kVelocity));
    ASSERT_TRUE(d->applyOutlet(QStringLiteral("outlet")));
    ASSERT_TRUE(d->applyWall(QStringLiteral("wall")));
    failOnBoxes();
    ASSERT_TRUE(d->setSteadyRun(kLimit));
    ASSERT_TRUE(d->toSolution());

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(d->runSolver(300000));
    const qint64 runMs = clock.elapsed();
    const QString box = d->takeBoxes().join(" | ");
    const QString log = QString::fromUtf8(fileBytes(d->solverLog()));
    // The iterations and the widest temperatures the regions' "Min/max T" lines reported.
    static const QRegularExpression step(QStringLiteral("\\nTime = (\\d+)\\n"));
    static const QRegularExpression range(QStringLiteral("\\nMin/max T:(\\S+) (\\S+)\\n"));
    int iterations = 0;
    for (auto it = step.globalMatch(log); it.hasNext();)
        iterations = it.next().captured(1).toInt();
    double logMin = std::numeric_limits<double>::infinity(), logMax = -logMin;
    for (auto it = range.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        logMin = std::min(logMin, m.captured(1).toDouble());
        logMax = std::max(logMax, m.captured(2).toDouble());
    }
    std::printf("%s ended at iteration %d in %lld ms, temperatures over the run %.6g to %.6g K: "
                "\"%s\"\n",
                qPrintable(QFileInfo(d->solverLog()).suffix()), iterations, runMs, logMin, logMax,
                qPrintable(box));
    EXPECT_TRUE(box.startsWith("Simulation: Solver stopped, but thermal convergence was not "
                               "reached.\n\nShort of their targets: "))
        << box.toStdString() << log.right(2000).toStdString();
    EXPECT_TRUE(box.contains(QRegularExpression(steel + "/h residual \\S+ \\(target 1e-06\\)")))
        << box.toStdString();
    EXPECT_EQ(iterations, kLimit);
    const QString solution = d->projectFolder() + "/Solution";
    const QString last = lastWrittenTime(solution, air);
    ASSERT_FALSE(last.isEmpty()) << QDir(solution).entryList().join(' ').toStdString();

    // Every temperature of both regions: finite, none below the inlet's (nothing in the case
    // takes heat out but the outlet), none more than 200 K above it (the air warms by some 30 K,
    // and laminar air over 12 cm2 of steel takes 0.72 W at about 100 K).
    FluidSide flow;
    ASSERT_NO_FATAL_FAILURE(readFluidSide(solution, last, air, flow));
    double coldest = std::numeric_limits<double>::infinity(), hottest = -coldest;
    int nonFinite = 0;
    for (const QString& region : {air, steel}) {
        const QString file = solution + "/" + last + "/" + region + "/T";
        const QList<double> T = internalValues(file, 0);
        ASSERT_FALSE(T.isEmpty()) << file.toStdString();
        for (double t : T) {
            if (!std::isfinite(t)) {
                ++nonFinite;
                continue;
            }
            coldest = std::min(coldest, t);
            hottest = std::max(hottest, t);
        }
    }
    std::printf("temperatures at %s: %.6g to %.6g K, %d not finite; inlet %.6g K\n",
                qPrintable(last), coldest, hottest, nonFinite, flow.inletT);
    EXPECT_EQ(nonFinite, 0);
    EXPECT_GE(coldest, flow.inletT - 0.01);
    EXPECT_LE(hottest, flow.inletT + 200);

    // The balance: the source's heat in the steel's cells, which hold its drawn volume, against
    // what the air carries out and conducts back through its inlet (the outlet's temperature has
    // no gradient, the walls are adiabatic), as the panel shows it.
    EXPECT_NEAR(flow.massOut, flow.massIn, 1e-6 * flow.massIn);
    double steelVolume = 0;
    ASSERT_NO_FATAL_FAILURE(regionVolume(solution, last, steel, steelVolume));
    EXPECT_NEAR(steelVolume, 7.2e-6, 0.02 * 7.2e-6);
    double conducted = 0;
    ASSERT_NO_FATAL_FAILURE(conductedOut(solution, last, air, "inlet", conducted));
    const double heat = kSource * steelVolume;
    const double carried = flow.massIn * flow.cp * flow.rise;
    std::printf("Q %.6g W (steel %.4g m3 of cells, drawn 7.2e-06 m3), mdot %.6g kg/s, cp %.6g, "
                "rise %.6g K: carried %.6g W, conducted out through the inlet %.4g W, error "
                "%.4f %%\n",
                heat, steelVolume, flow.massIn, flow.cp, flow.rise, carried, conducted,
                100 * ((carried + conducted) / heat - 1));
    const QString shown = ui().lineEdit_heat_imbalance->text();
    bool number = false;
    const double shownPercent = shown.section(QLatin1Char(' '), 0, 0).toDouble(&number);
    ASSERT_TRUE(number) << shown.toStdString();
    const double imbalance = 100 * (heat - carried - conducted) / heat;
    std::printf("heat imbalance: %.4f %% from the fields, '%s' in the panel\n", imbalance,
                qPrintable(shown));
    EXPECT_GT(imbalance, 1.0);
    EXPECT_NEAR(shownPercent, imbalance, 0.05);
}

// The touching boxes as a transient conjugate run started by Run, its end time off the save
// schedule: the end is saved in both regions (the solid's temperature, the air's flow and
// temperature) besides the scheduled saves, and the Result stage offers it.
TEST_F(ConjugateChannel, TransientRunSavesItsEndInBothRegions)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QString air, steel;
    ASSERT_NO_FATAL_FAILURE(meshAirOverSteel(air, steel));
    ASSERT_TRUE(d->setPhysics(true, true));
    ASSERT_TRUE(d->applyMaterial(steel, true, QStringLiteral("Steel"), 1e5));
    ASSERT_TRUE(d->applyMaterial(air, false, QStringLiteral("Air")));
    ASSERT_TRUE(d->applyInlet(QStringLiteral("inlet"), 0.05));
    ASSERT_TRUE(d->applyOutlet(QStringLiteral("outlet")));
    ASSERT_TRUE(d->applyWall(QStringLiteral("wall")));
    failOnBoxes();
    // Steps of 0.01 s to 0.05 s, saved every 2: 0.02 and 0.04 on the schedule, 0.05 off it.
    ASSERT_TRUE(d->setTransientRun(0.01, 0.05, 2));
    ASSERT_TRUE(d->toSolution());
    ASSERT_TRUE(d->runSolver(300000));
    const QString log = QString::fromUtf8(fileBytes(d->solverLog()));
    EXPECT_EQ(d->takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"})
        << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("\nTime = 0.05\n") && log.contains("\nEnd"));
    const QString solution = d->projectFolder() + "/Solution";
    QStringList saved;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name != "0" && QFileInfo::exists(solution + "/" + name + "/" + steel + "/T"))
            saved << name;
    EXPECT_EQ(saved, QStringList({"0.02", "0.04", "0.05"}));
    for (const QString& field : {steel + "/T", air + "/T", air + "/U", air + "/p"})
        EXPECT_TRUE(QFileInfo::exists(solution + "/0.05/" + field)) << field.toStdString();
    ASSERT_TRUE(d->toResult());
    EXPECT_EQ(d->resultTimes().value(d->resultTimes().size() - 1), "0.05");
}


namespace {

// The hottest cell of a region at a written time, K.
double peakTemperature(const QString& solution, const QString& time, const QString& region)
{
    const QList<double> T = internalValues(solution + "/" + time + "/" + region + "/T", 0);
    return T.isEmpty() ? std::nan("") : *std::max_element(T.begin(), T.end());
}

// The radiative heat a region's surfaces lose at a written time, W: minus the sum of qr times
// the faces' areas over every patch whose qr the solver saved (the view-factor walls; an
// opening's zeroGradient entry holds no value). What the walls lose in sum leaves through the
// openings.
double radiatedOut(const QString& solution, const QString& time, const QString& region)
{
    const QString mesh = solution + "/constant/" + region + "/polyMesh";
    double out = 0;
    for (const PatchFaceRange& range : readPatchFaceRanges(mesh + "/boundary")) {
        const QList<double> qr = patchValues(solution + "/" + time + "/" + region + "/qr",
                                             range.name, range.nFaces);
        if (qr.size() != range.nFaces)
            continue;
        const std::vector<std::array<double, 3>> areas = patchAreaVectors(mesh, range.name);
        for (int i = 0; i < range.nFaces; ++i)
            out -= qr[i] * std::sqrt(areas[size_t(i)][0] * areas[size_t(i)][0] +
                                     areas[size_t(i)][1] * areas[size_t(i)][1] +
                                     areas[size_t(i)][2] * areas[size_t(i)][2]);
    }
    return out;
}

// An entry of a boundaryField ("    name\n    {\n ... \n    }\n"): where it starts and ends in
// the text, or -1.
std::pair<qsizetype, qsizetype> fieldEntryRange(const QString& text, const QString& patch)
{
    const QRegularExpression entry(QStringLiteral("\\n    %1\\n    \\{\\n(?:[^\\n]*\\n)*?    \\}\\n")
                                       .arg(QRegularExpression::escape(patch)));
    const QRegularExpressionMatch m = entry.match(text);
    return m.hasMatch() ? std::pair{m.capturedStart() + 1, m.capturedEnd()}
                        : std::pair<qsizetype, qsizetype>{-1, -1};
}

// The field file with one key of a patch's entry set to the value (the line replaced, or added
// before the entry's value line).
bool setEntryKey(const QString& file, const QString& patch, const QString& key,
                 const QString& value)
{
    QString text = QString::fromUtf8(fileBytes(file));
    const auto [start, end] = fieldEntryRange(text, patch);
    if (start < 0)
        return false;
    QString entry = text.mid(start, end - start);
    const QString line = QStringLiteral("        %1 %2;\n").arg(key, value);
    const QRegularExpression existing(
        QStringLiteral("        %1\\s[^\\n]*\\n").arg(QRegularExpression::escape(key)));
    if (entry.contains(existing))
        entry.replace(existing, line);
    else
        entry.insert(entry.indexOf(QLatin1String("        value ")), line);
    return writeCaseFile(file, text.left(start) + entry + text.mid(end));
}

// The field file with a patch's whole entry replaced by the given lines.
bool setEntry(const QString& file, const QString& patch, const QString& lines)
{
    QString text = QString::fromUtf8(fileBytes(file));
    const auto [start, end] = fieldEntryRange(text, patch);
    return start >= 0 && writeCaseFile(file, text.left(start) + "    " + patch + "\n    {\n" +
                                                 lines + "    }\n" + text.mid(end));
}

// A dictionary with the top-level block of that name (which may hold one level of blocks)
// replaced by, or given, the block text.
bool setTopLevelBlock(const QString& file, const QString& name, const QString& block)
{
    QString text = QString::fromUtf8(fileBytes(file));
    if (text.isEmpty())
        return false;
    text.remove(QRegularExpression(QStringLiteral("\\n%1\\s*\\n\\{(?:[^{}]|\\{[^{}]*\\})*\\}\\n")
                                       .arg(QRegularExpression::escape(name))));
    return writeCaseFile(file, text + "\n" + name + "\n" + block + "\n");
}

}  // namespace

// The air box over the heated steel plate of the test above, with surface-to-surface radiation
// chosen in the Physics dialog and every wall of emissivity 0.8 as the Wall dialog offers it. The
// radiation acts: the steel, whose face to the air is in the air's view-factor exchange, loses
// part of its heat as radiation that leaves through the openings, and its temperatures are
// below those of the same case without radiation. The balance closes with the radiated heat:
// q V_steel = mdot cp (T_out - T_in) + conducted out through the inlet + radiated out, from the
// saved fields, and the Solution panel's heat balance, which stops the run on its thermal
// convergence, shows the same radiated heat as a term of its own. Reference: the same case coupled by hand on the same mesh (a copy of the solved
// case, its results removed, with the steel's face opaque at emissivity 0.8 in the exchange, the
// fluid's coupled temperature reading qr, the solid's qrNbr qr, the outer walls qr qr, the view
// factors made again and the same solver run to the iteration limit): the steel's peak within
// 3 % of its rise.
TEST_F(ConjugateChannel, SurfaceRadiationLeavesTheSteelAsInTheHandCoupledCase)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    constexpr double kSource = 1e5, kVelocity = 0.05, kEmissivity = 0.8;
    constexpr int kLimit = 20000;
    QString air, steel;
    ASSERT_NO_FATAL_FAILURE(meshAirOverSteel(air, steel));

    ASSERT_TRUE(d->setPhysics(true, true, QStringLiteral("S2S")));
    ASSERT_TRUE(d->applyMaterial(steel, true, QStringLiteral("Steel"), kSource));
    ASSERT_TRUE(d->applyMaterial(air, false, QStringLiteral("Air")));
    ASSERT_TRUE(d->applyInlet(QStringLiteral("inlet"), kVelocity));
    ASSERT_TRUE(d->applyOutlet(QStringLiteral("outlet")));
    ASSERT_TRUE(d->applyWall(QStringLiteral("wall")));
    auto* wallDialog = w().findChild<QDialog*>(QStringLiteral("Wall"));
    ASSERT_TRUE(wallDialog);
    EXPECT_EQ(field<QLineEdit>(wallDialog, "lineEdit_emissivity")->text().toDouble(), kEmissivity);
    failOnBoxes();
    ASSERT_TRUE(d->setSteadyRun(kLimit));
    ASSERT_TRUE(d->toSolution());
    ASSERT_TRUE(d->runSolver(300000));
    EXPECT_EQ(d->takeBoxes().join(" | ").toStdString(),
              "Simulation: Simulation completed successfully!")
        << QString::fromUtf8(fileBytes(d->solverLog())).right(2000).toStdString();
    auto* imbalance = w().findChild<QLineEdit*>(QStringLiteral("lineEdit_heat_imbalance"));
    ASSERT_TRUE(imbalance);
    // The Solution panel's balance, with the radiated heat as a term of its own.
    const QString balanceTip = imbalance->toolTip();
    static const QRegularExpression radiatedLine(QStringLiteral("Radiated out: (\\S+) W"));
    const QRegularExpressionMatch shownRadiated = radiatedLine.match(balanceTip);
    ASSERT_TRUE(shownRadiated.hasMatch()) << balanceTip.toStdString();
    const double panelRadiated = shownRadiated.captured(1).toDouble();
    const double panelImbalance = imbalance->text().remove('%').toDouble();
    const QString solution = d->projectFolder() + "/Solution";
    const QString last = lastWrittenTime(solution, air);
    ASSERT_FALSE(last.isEmpty()) << QDir(solution).entryList().join(' ').toStdString();

    // The balance from the saved fields.
    FluidSide flow;
    ASSERT_NO_FATAL_FAILURE(readFluidSide(solution, last, air, flow));
    double steelVolume = 0, conducted = 0;
    ASSERT_NO_FATAL_FAILURE(regionVolume(solution, last, steel, steelVolume));
    ASSERT_NO_FATAL_FAILURE(conductedOut(solution, last, air, "inlet", conducted));
    const double heat = kSource * steelVolume;
    const double carried = flow.massIn * flow.cp * flow.rise;
    const double radiated = radiatedOut(solution, last, air);
    const double peak = peakTemperature(solution, last, steel);
    std::printf("with S2S at %s: Q %.6g W, carried %.6g W, conducted out through the inlet "
                "%.4g W, radiated out %.6g W (%.1f %% of Q), error %.3f %%; steel peak %.6g K\n",
                qPrintable(last), heat, carried, conducted, radiated, 100 * radiated / heat,
                100 * ((carried + conducted + radiated) / heat - 1), peak);
    EXPECT_NEAR(carried + conducted + radiated, heat, 0.02 * heat);
    EXPECT_GT(radiated, 0.2 * heat);
    std::printf("Solution panel: heat imbalance %g %%, radiated out %.6g W\n", panelImbalance,
                panelRadiated);
    EXPECT_NEAR(panelRadiated, radiated, 0.01 * radiated);
    EXPECT_LT(std::abs(panelImbalance), 1.0);

    // The hand-coupled copy: the solved case without its results.
    QTemporaryDir handFolder;
    const QString hand = handFolder.filePath(QStringLiteral("hand"));
    ASSERT_TRUE(vrix::test::copyFolder(solution, hand));
    for (const QString& name : QDir(hand).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool time = false;
        name.toDouble(&time);
        if ((time && name != "0") || name == "postProcessing" || name.startsWith("processor")) {
            ASSERT_TRUE(QDir(hand + "/" + name).removeRecursively());
        }
    }
    for (const QString& name : QDir(hand).entryList({"log.*", "*.json", "*.csv"}, QDir::Files))
        QFile::remove(hand + "/" + name);
    QString controlDict = QString::fromUtf8(fileBytes(hand + "/system/controlDict"));
    controlDict.replace(QRegularExpression(QStringLiteral("\\nstopAt\\s+\\w+;")),
                        QStringLiteral("\nstopAt          endTime;"));
    ASSERT_TRUE(writeCaseFile(hand + "/system/controlDict", controlDict));
    const QString airToSteel = air + "_to_" + steel, steelToAir = steel + "_to_" + air;
    const QString opaque =
        QStringLiteral("{\n    type            opaqueDiffusive;\n    wallAbsorptionEmissionModel\n"
                       "    {\n        type            constantAbsorption;\n"
                       "        emissivity      %1;\n        absorptivity    %1;\n    }\n}")
            .arg(kEmissivity);
    ASSERT_TRUE(setTopLevelBlock(hand + "/constant/" + air + "/boundaryRadiationProperties",
                                 airToSteel, opaque));
    for (const char* folder : {"/constant/", "/system/"})
        ASSERT_TRUE(setTopLevelBlock(hand + folder + air + "/viewFactorsDict", airToSteel,
                                     "{\n    nFacesInCoarsestLevel 10;\n    featureAngle 10;\n}"));
    for (const char* result : {"F", "finalAgglom", "mapDist", "globalFaceFaces", "visibleFaceFaces"})
        QFile::remove(hand + "/constant/" + air + "/" + result);
    // The steel is opaque and solves no radiation of its own.
    for (const char* file : {"radiationProperties", "boundaryRadiationProperties", "viewFactorsDict"})
        QFile::remove(hand + "/constant/" + steel + "/" + file);
    const QString boundary = hand + "/constant/" + air + "/polyMesh/boundary";
    QString patches = QString::fromUtf8(fileBytes(boundary));
    const QRegularExpression coupledPatch(
        QStringLiteral("(\\n\\s*%1\\s*\\n\\s*\\{[^}]*?type\\s+\\w+;)(?:\\s*inGroups[^;]*;)?")
            .arg(QRegularExpression::escape(airToSteel)));
    ASSERT_TRUE(patches.contains(coupledPatch)) << patches.toStdString();
    patches.replace(coupledPatch, QStringLiteral("\\1\n        inGroups        2(wall viewFactorWall);"));
    ASSERT_TRUE(writeCaseFile(boundary, patches));
    ASSERT_TRUE(setEntry(hand + "/0/" + air + "/qr", airToSteel,
                         "        type            greyDiffusiveRadiationViewFactor;\n"
                         "        qro             uniform 0;\n        value           uniform 0;\n"));
    ASSERT_TRUE(setEntryKey(hand + "/0/" + air + "/T", airToSteel, "qr", "qr"));
    ASSERT_TRUE(setEntryKey(hand + "/0/" + air + "/T", airToSteel, "qrNbr", "none"));
    ASSERT_TRUE(setEntryKey(hand + "/0/" + air + "/T", "wall", "qr", "qr"));
    ASSERT_TRUE(setEntryKey(hand + "/0/" + steel + "/T", steelToAir, "qrNbr", "qr"));
    ASSERT_TRUE(setEntryKey(hand + "/0/" + steel + "/T", steelToAir, "qr", "none"));
    QString output;
    ASSERT_TRUE(runFoamTool(hand, "faceAgglomerate", {"-region", air}, &output))
        << output.right(2000).toStdString();
    ASSERT_TRUE(runFoamTool(hand, "viewFactorsGen", {"-region", air}, &output))
        << output.right(2000).toStdString();
    const QString application = QFileInfo(d->solverLog()).suffix();
    ASSERT_TRUE(runFoamTool(hand, application, {}, &output)) << output.right(2000).toStdString();
    const QString handLast = lastWrittenTime(hand, air);
    ASSERT_EQ(handLast, QString::number(kLimit));
    const double handPeak = peakTemperature(hand, handLast, steel);
    const double handRadiated = radiatedOut(hand, handLast, air);

    // The same case without radiation, on the same mesh.
    ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d->setPhysics(true, true, QStringLiteral("Off")));
    ASSERT_TRUE(d->toSolution());
    ASSERT_TRUE(d->runSolver(300000));
    EXPECT_EQ(d->takeBoxes().join(" | ").toStdString(),
              "Simulation: Simulation completed successfully!");
    const QString offLast = lastWrittenTime(solution, air);
    ASSERT_FALSE(offLast.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(solution + "/" + offLast + "/" + air + "/qr"));
    const double offPeak = peakTemperature(solution, offLast, steel);

    std::printf("steel peak: with S2S %.6g K, coupled by hand %.6g K (radiated out %.6g W), "
                "difference %.3f %% of the rise; without radiation %.6g K; inlet %.6g K\n",
                peak, handPeak, handRadiated,
                100 * (peak - handPeak) / (handPeak - flow.inletT), offPeak, flow.inletT);
    EXPECT_NEAR(peak, handPeak, 0.03 * (handPeak - flow.inletT));
    EXPECT_LT(peak - flow.inletT, 0.8 * (offPeak - flow.inletT));
}
