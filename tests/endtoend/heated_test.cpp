// Heat transfer on the mesh a user gets: geometries drawn in the Geometry stage of the real
// window, meshed by Generate (snappyHexMesh, whose snapped cells are never quite boxes), set up
// with heat transfer on, solved and judged by the energy balance: the heat the walls put in
// leaves with the air, Q = mdot cp (T_out - T_in).
#include "e2edriver.h"
#include "e2emesh.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"
#include "setup/model/solutionrecords.h"
#include "solver/solver.h"
#include "support/logcapture.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace vrix::e2e;
using vrix::test::patchFaces;
using vrix::test::patchValues;

namespace {

// Air as the program's library gives it at the inlet temperature.
constexpr double kVelocity = 0.05;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A number of a transportProperties entry ("rho [1 -3 0 0 0 0 0] 1.225;").
double transportValue(const QString& caseDir, const QString& key)
{
    const QRegularExpression entry(QStringLiteral("\\n%1\\s+(?:\\[[^\\]]*\\]\\s*)?([^;\\s]+)\\s*;")
                                       .arg(QRegularExpression::escape(key)));
    return entry.match(readText(caseDir + "/constant/transportProperties")).captured(1).toDouble();
}

// The case's written times that hold a temperature field, in order, the starting time left out.
QStringList writtenTimes(const QString& solution)
{
    QList<QPair<double, QString>> times;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (number && t > 0 && QFile::exists(solution + "/" + name + "/T"))
            times.append({t, name});
    }
    std::sort(times.begin(), times.end());
    QStringList names;
    for (const auto& time : std::as_const(times))
        names.append(time.second);
    return names;
}

// The solved case as the energy balance reads it at a written time (the last by default): the
// flux-weighted inlet and outlet temperatures and the mass flow through the inlet.
struct OutletRise {
    double massFlow = 0;  // kg/s
    double rise = 0;      // K
    bool ok = false;
};

OutletRise outletRise(const QString& solution, QString timeName = {})
{
    OutletRise result;
    if (timeName.isEmpty()) {
        const QStringList times = writtenTimes(solution);
        if (times.isEmpty())
            return result;
        timeName = times.last();
    }
    const QString time = solution + "/" + timeName;
    const QString boundary = solution + "/constant/polyMesh/boundary";
    double flow[2] = {0, 0}, energy[2] = {0, 0};
    const char* patches[2] = {"inlet", "outlet"};
    for (int p = 0; p < 2; ++p) {
        const int faces = patchFaces(boundary, patches[p]);
        const QList<double> phi = patchValues(time + "/phi", patches[p], faces);
        const QList<double> T = patchValues(time + "/T", patches[p], faces);
        if (faces == 0 || phi.size() != faces || T.size() != faces)
            return result;
        for (int i = 0; i < faces; ++i) {
            flow[p] += phi[i];
            energy[p] += phi[i] * T[i];
        }
    }
    const double rho = transportValue(solution, "rho");
    result.massFlow = -flow[0] * rho;
    result.rise = energy[1] / flow[1] - energy[0] / flow[0];
    result.ok = flow[0] < 0 && flow[1] > 0;
    return result;
}

struct Balance {
    double heatIn = 0, heatOut = 0, imbalance = 1;
    bool ok = false;
};

Balance heatBalance(const QString& solution)
{
    QFile f(solution + "/heatBalance.json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    return {o.value("heatIn").toDouble(), o.value("heatOut").toDouble(),
            o.value("imbalance").toDouble(1), o.value("imbalance").isDouble()};
}

// The heat conducted out of the domain through a patch at the log's last time, W: the balance's
// own integral of the temperature gradient over the patch (outward normal) times -k.
double conductedOut(const QString& solution, const QString& log, const QString& patch)
{
    const QRegularExpression line(QStringLiteral("areaNormalIntegrate\\(%1\\) of vrixBalanceGradT = (\\S+)")
                                      .arg(QRegularExpression::escape(patch)));
    double integral = 0;
    for (auto it = line.globalMatch(log); it.hasNext();)
        integral = it.next().captured(1).toDouble();
    const double k = transportValue(solution, "rho") * transportValue(solution, "Cp") *
                     transportValue(solution, "nu") / transportValue(solution, "Pr");
    return -k * integral;
}

// The solver's last time step in its log.
int lastIteration(const QString& log)
{
    int last = 0;
    static const QRegularExpression time(QStringLiteral("\\nTime = (\\d+)\\n"));
    for (auto it = time.globalMatch(log); it.hasNext();)
        last = it.next().captured(1).toInt();
    return last;
}

// The radiative heat flux into a patch at a written time, W: qr times the faces' areas, summed
// (positive where the patch takes radiation in). NaN when the saved qr has no value there.
double radiationInto(const QString& solution, const QString& time, const QString& patch)
{
    const QString mesh = solution + "/constant/polyMesh";
    const int faces = patchFaces(mesh + "/boundary", patch);
    const QList<double> qr = patchValues(solution + "/" + time + "/qr", patch, faces);
    const std::vector<std::array<double, 3>> areas = patchAreaVectors(mesh, patch);
    if (faces == 0 || qr.size() != faces || int(areas.size()) != faces)
        return std::nan("");
    double sum = 0;
    for (int i = 0; i < faces; ++i)
        sum += qr[i] * std::sqrt(areas[size_t(i)][0] * areas[size_t(i)][0] +
                                 areas[size_t(i)][1] * areas[size_t(i)][1] +
                                 areas[size_t(i)][2] * areas[size_t(i)][2]);
    return sum;
}

// The hottest cell of the case at a written time, K.
double peakTemperature(const QString& solution, const QString& time)
{
    const QList<double> T = vrix::test::internalValues(solution + "/" + time + "/T", 0);
    return T.isEmpty() ? std::nan("") : *std::max_element(T.begin(), T.end());
}

class HeatedOnGeneratedMesh : public ::testing::Test {
protected:
    std::unique_ptr<WindowDriver> d;
    // The program's log, taken over from the window's log window once that exists.
    std::unique_ptr<vrix::test::LogCapture> log;

    void SetUp() override
    {
        if (!openFoamPresent())
            GTEST_SKIP() << "OpenFOAM is not installed";
        d = std::make_unique<WindowDriver>();
        log = std::make_unique<vrix::test::LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        d.reset();
    }
    QString solution() const { return d->projectFolder() + "/Solution"; }

    // Mesh: Generate at a coarse cell size without the automatic refinement.
    void generate(double cellSize)
    {
        ASSERT_TRUE(d->geometryNext());
        ASSERT_TRUE(d->setCellSize(cellSize));
        ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
        ASSERT_TRUE(d->generateMesh());
        ASSERT_TRUE(readText(d->meshFolder() + "/log.checkMesh").contains("Mesh OK."));
        ASSERT_TRUE(d->meshNext());
    }

    // A channel 100 x 20 mm and one 4 mm cell thick, meshed at 4 mm, laminar with heat transfer:
    // inlet at x = 0 (kVelocity), outlet, symmetry on the two sides across the layer, and the
    // wall (top and bottom) left to the test.
    static constexpr double kChannelLength = 0.1;
    void oneCellThickChannel()
    {
        constexpr double kHeight = 0.02, kDepth = 0.004;
        const QString channel = d->addBox({0, 0, 0}, {kChannelLength, kHeight, kDepth});
        ASSERT_FALSE(channel.isEmpty());
        ASSERT_TRUE(d->nameFace(channel, {0, kHeight / 2, kDepth / 2}, "inlet"));
        ASSERT_TRUE(d->nameFace(channel, {kChannelLength, kHeight / 2, kDepth / 2}, "outlet"));
        ASSERT_TRUE(d->nameFace(channel, {kChannelLength / 2, kHeight / 2, kDepth}, "back"));
        ASSERT_TRUE(d->nameFace(channel, {kChannelLength / 2, kHeight / 2, 0}, "front"));
        ASSERT_NO_FATAL_FAILURE(generate(0.004));
        ASSERT_TRUE(d->setPhysics(true, true));
        ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
        ASSERT_TRUE(d->applyOutlet("outlet"));
        ASSERT_TRUE(d->applySymmetry("back"));
        ASSERT_TRUE(d->applySymmetry("front"));
    }

    // The README's duct, meshed at 4 mm.
    void readmeDuct()
    {
        ASSERT_FALSE(d->drawReadmeDuct().isEmpty());
        ASSERT_NO_FATAL_FAILURE(generate(0.004));
    }

    // A steady run of at most `iterations`: to Solution, Run, and what a user sees at the end.
    void solve(int iterations)
    {
        ASSERT_TRUE(d->setSteadyRun(iterations));
        ASSERT_NO_FATAL_FAILURE(run());
    }

    // To Solution with the run settings as they are, Run, and the run's own box at its end.
    void run()
    {
        ASSERT_TRUE(d->toSolution());
        log->lines.clear();
        ASSERT_TRUE(d->runSolver(600000));
        const QString box = d->takeBoxes().join(" | ");
        std::printf("%s ended at iteration %d: \"%s\"\n",
                    qPrintable(QFileInfo(d->solverLog()).suffix()),
                    lastIteration(readText(d->solverLog())), qPrintable(box));
        EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
            << readText(d->solverLog()).right(1500).toStdString();
    }

    // The thermal stop ended the run before its limit, with the heat in and out balanced as the
    // Solution stage shows it and as the outlet's temperature rise has it: the air carries away
    // what the walls put in but for what conduction takes back out through the inlet and the
    // outlet (upstream of a wall heated up to the inlet's edge, a few per cent).
    void expectThermalStopAndBalance(int limit, double wallHeat = std::nan(""))
    {
        const QString solverLog = readText(d->solverLog());
        EXPECT_TRUE(log->lines.join('\n').contains("Thermal convergence reached"))
            << log->lines.join('\n').right(2000).toStdString();
        const int last = lastIteration(solverLog);
        EXPECT_LT(last, limit);
        const Balance b = heatBalance(solution());
        ASSERT_TRUE(b.ok);
        EXPECT_LT(std::abs(b.imbalance), 0.01);
        EXPECT_NEAR(b.heatOut, b.heatIn, 0.005 * b.heatIn);
        EXPECT_FALSE(d->ui().lineEdit_heat_imbalance->text().contains("N/A"));
        if (!std::isnan(wallHeat)) {
            EXPECT_NEAR(b.heatIn, wallHeat, 0.01 * wallHeat);
        }
        const OutletRise r = outletRise(solution());
        ASSERT_TRUE(r.ok);
        const double cp = transportValue(solution(), "Cp");
        const double conducted = conductedOut(solution(), solverLog, "inlet") +
                                 conductedOut(solution(), solverLog, "outlet");
        const double carried = b.heatIn - conducted;
        const double expected = carried / (r.massFlow * cp);
        EXPECT_NEAR(r.rise, expected, 0.01 * expected);
        std::printf("iterations %d; heat in %.6g W, out %.6g W, imbalance %.3g %%; conducted out "
                    "through inlet and outlet %.4g W; outlet rise %.6g K, Q/(mdot cp) %.6g K "
                    "(%.3f %%)\n",
                    last, b.heatIn, b.heatOut, 100 * b.imbalance, conducted, r.rise, expected,
                    100 * (r.rise - expected) / expected);
    }
};

}  // namespace

// The README's duct (a cylinder across a channel) with heat transfer on and its walls heated by
// a uniform flux: the run reaches its thermal stop and the walls' heat leaves with the air.
TEST_F(HeatedOnGeneratedMesh, ReadmeDuctWithAHeatedWall)
{
    constexpr double kFlux = 25;  // W/m2
    constexpr int kLimit = 3000;
    ASSERT_NO_FATAL_FAILURE(readmeDuct());

    ASSERT_TRUE(d->setPhysics(true, true));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    const double wallHeat = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
    std::printf("README duct, wall %.6g W: ", wallHeat);
    expectThermalStopAndBalance(kLimit, wallHeat);
}

// The same duct with buoyancy switched on in Settings > Operating Conditions, gravity across the
// flow: the warmed air rises along the side walls and around the cylinder, whose snapped cells
// are not boxes. The wall's flux is a fifth of the one above: at 25 W/m2 the air heated from
// below overturns and the steady run cycles through the same states every few hundred
// iterations without settling. The run reaches its thermal stop with the walls' heat leaving
// with the air.
TEST_F(HeatedOnGeneratedMesh, ReadmeDuctWithAHeatedWallAndBuoyancy)
{
    constexpr double kFlux = 5;  // W/m2
    constexpr int kLimit = 3000;
    ASSERT_NO_FATAL_FAILURE(readmeDuct());

    ASSERT_TRUE(d->setPhysics(true, true));
    ASSERT_TRUE(d->setOperatingConditions(true, {0, 0, -9.81}));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    const QString gravity = readText(solution() + "/constant/g");
    EXPECT_TRUE(gravity.contains("(0 0 -9.81)")) << gravity.toStdString();
    const double wallHeat = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
    std::printf("README duct with buoyancy, wall %.6g W: ", wallHeat);
    expectThermalStopAndBalance(kLimit, wallHeat);
}

// A channel one cell thick between two symmetry sides, as a 2-D case is meshed, with each kind
// of heated wall in turn: a heat flux and a fixed temperature as the Wall dialog sets them, then
// a convection wall (h, Ta). The Wall dialog offers convection on walls of solid regions only, so
// a single region's convection wall comes from a project file: the saved project's wall record
// is changed and the project opened again. Each run reaches the thermal stop with its heat
// balanced.
TEST_F(HeatedOnGeneratedMesh, OneCellThickChannelWithEachKindOfHeatedWall)
{
    constexpr double kFlux = 62.5;  // W/m2: 0.05 W on the two walls, 10 K of rise
    constexpr int kLimit = 3000;
    ASSERT_NO_FATAL_FAILURE(oneCellThickChannel());

    {
        SCOPED_TRACE("heat flux");
        ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
        ASSERT_NO_FATAL_FAILURE(solve(kLimit));
        const double wallHeat = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
        std::printf("channel, heat-flux wall %.6g W: ", wallHeat);
        expectThermalStopAndBalance(kLimit, wallHeat);
    }
    {
        SCOPED_TRACE("fixed temperature");
        ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
        ASSERT_TRUE(d->applyWall("wall", "Temperature", 298.15));
        ASSERT_NO_FATAL_FAILURE(solve(kLimit));
        std::printf("channel, wall at 298.15 K: ");
        expectThermalStopAndBalance(kLimit);
    }
    {
        SCOPED_TRACE("convection");
        ASSERT_TRUE(d->save());
        const QString file = d->projectFile();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject project = QJsonDocument::fromJson(in.readAll()).object();
        in.close();
        QJsonObject setup = project.value("03_Setup").toObject();
        QJsonObject boundaries = setup.value("boundary_cond").toObject();
        QJsonArray walls = boundaries.value("walls").toArray();
        ASSERT_EQ(walls.size(), 1);
        QJsonObject wall = walls[0].toObject();
        wall.insert("thermalType", "convection");
        wall.insert("ambientTemperature", 330.0);
        wall.insert("heatTransferCoeff", 10.0);
        walls[0] = wall;
        boundaries.insert("walls", walls);
        setup.insert("boundary_cond", boundaries);
        project.insert("03_Setup", setup);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(project).toJson());
        out.close();
        ASSERT_TRUE(d->open(file));
        ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
        ASSERT_NO_FATAL_FAILURE(solve(kLimit));
        EXPECT_TRUE(readText(solution() + "/0/T").contains("externalWallHeatFluxTemperature"));
        std::printf("channel, convection wall (h 10, Ta 330 K): ");
        expectThermalStopAndBalance(kLimit);
    }
}

// The one-cell-thick channel with its walls heated by a flux, solved steady, then run transient
// from the inflow temperature with the Setup stage's transient run settings. The heat balance
// closes at every written time with the heat stored in the air counted, and the outlet's
// temperature rise grows as the flow carries the heat downstream: a quarter of the
// flow-through time L/U in, the air leaving has been heated for a quarter of its passage (less
// than 40 % of the steady rise, most of the walls' heat still stored); after one flow-through
// time most of the way (more than 60 %; all of it, were the flow a plug); after three the rise
// is the steady run's. A temperature that lagged behind its fields (an equation relaxed within
// every time step, with no final unrelaxed pass) would neither balance nor warm up in that time.
TEST_F(HeatedOnGeneratedMesh, OneCellThickChannelWarmsUpWithTheFlow)
{
    constexpr double kFlux = 62.5;  // W/m2
    constexpr int kLimit = 3000;
    constexpr double kFlowThrough = kChannelLength / kVelocity;  // 2 s
    constexpr double kStep = 0.05;                               // a Courant number below 1
    constexpr int kStepsPerWrite = 10;                           // every quarter flow-through time
    ASSERT_NO_FATAL_FAILURE(oneCellThickChannel());
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));

    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    const OutletRise steady = outletRise(solution());
    ASSERT_TRUE(steady.ok);

    ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d->setTransientRun(kStep, 3 * kFlowThrough, kStepsPerWrite));
    // The balance of every time step as the Solution stage receives it.
    QMap<QString, HeatBalanceSample> samples;
    auto* solver = d->window().findChild<Solver*>();
    ASSERT_NE(solver, nullptr);
    QObject receiver;
    QObject::connect(
        solver, &Solver::heatBalanceToMainWin, &receiver,
        [&](double heatIn, double heatOut, double storage, double time, const QString& reason) {
            samples.insert(QString::number(time, 'g', 10),
                           {time, heatIn, heatOut, storage, std::nan(""), reason});
        });
    ASSERT_NO_FATAL_FAILURE(run());

    const double wallHeat = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
    const QStringList times = writtenTimes(solution());
    ASSERT_EQ(times.size(), 12) << times.join(' ').toStdString();
    double previousRise = 0;
    std::printf("steady outlet rise %.6g K; wall %.6g W\n", steady.rise, wallHeat);
    for (const QString& time : times) {
        SCOPED_TRACE("time " + time.toStdString());
        const double t = time.toDouble();
        const auto sample = samples.constFind(QString::number(t, 'g', 10));
        ASSERT_NE(sample, samples.cend());
        EXPECT_TRUE(sample->reason.isEmpty()) << sample->reason.toStdString();
        // In = out + stored: the heat the warming air stores is part of the balance's output.
        EXPECT_NEAR(sample->heatIn, wallHeat, 0.01 * wallHeat);
        EXPECT_NEAR(sample->heatOut, sample->heatIn, 0.01 * sample->heatIn);
        const OutletRise r = outletRise(solution(), time);
        ASSERT_TRUE(r.ok);
        EXPECT_GE(r.rise, previousRise - 1e-3 * steady.rise);
        previousRise = r.rise;
        std::printf("t = %-5s in %.6g W, out %.6g W, stored %.6g W, imbalance %.3g %%; outlet "
                    "rise %.6g K (%.1f %% of steady)\n",
                    qPrintable(time), sample->heatIn, sample->heatOut, sample->storage,
                    100 * (sample->heatIn - sample->heatOut) / sample->heatIn, r.rise,
                    100 * r.rise / steady.rise);
        if (std::abs(t - kFlowThrough / 4) < 1e-9) {
            EXPECT_LT(r.rise, 0.4 * steady.rise);
            EXPECT_GT(sample->storage, 0.5 * sample->heatIn);
        }
        if (std::abs(t - kFlowThrough) < 1e-9) {
            EXPECT_GT(r.rise, 0.6 * steady.rise);
        }
    }
    EXPECT_NEAR(previousRise, steady.rise, 0.005 * steady.rise);
}


// The README's duct heated at 25 W/m2 with surface-to-surface radiation chosen in the Physics
// dialog: the walls take the radiative flux, so part of the walls' heat leaves as radiation
// through the openings and the air warms less than without radiation (the same duct run again
// with radiation Off, on the same mesh). The balance closes with the radiated heat: q A_wall =
// mdot cp (T_out - T_in) + conducted out through the inlet and the outlet + radiated out (minus
// the walls' qr times their areas), from the saved fields and the balance's own integrals.
TEST_F(HeatedOnGeneratedMesh, ReadmeDuctWithAHeatedWallRadiates)
{
    constexpr double kFlux = 25;  // W/m2
    constexpr int kLimit = 3000;
    ASSERT_NO_FATAL_FAILURE(readmeDuct());
    ASSERT_TRUE(d->setPhysics(true, true, QStringLiteral("S2S")));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    const QString wallT = readText(solution() + "/0/T");
    EXPECT_TRUE(wallT.contains(QRegularExpression("\\n    wall\\n    \\{[^}]*\\(25\\+qr\\)")))
        << wallT.toStdString();
    const QString last = writtenTimes(solution()).last();
    const double source = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
    const OutletRise r = outletRise(solution());
    ASSERT_TRUE(r.ok);
    const double carried = r.massFlow * transportValue(solution(), "Cp") * r.rise;
    const QString solverLog = readText(d->solverLog());
    const double conducted = conductedOut(solution(), solverLog, "inlet") +
                             conductedOut(solution(), solverLog, "outlet");
    const double radiated = -radiationInto(solution(), last, "wall");
    const double peak = peakTemperature(solution(), last);
    std::printf("README duct with S2S at %s: wall %.6g W, carried %.6g W, conducted out %.4g W, "
                "radiated out %.6g W (%.1f %%), error %.3f %%; outlet rise %.6g K, hottest air "
                "%.6g K\n",
                qPrintable(last), source, carried, conducted, radiated, 100 * radiated / source,
                100 * ((carried + conducted + radiated) / source - 1), r.rise, peak);
    EXPECT_NEAR(carried + conducted + radiated, source, 0.02 * source);
    EXPECT_GT(radiated, 0.2 * source);

    ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d->setPhysics(true, true, QStringLiteral("Off")));
    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    EXPECT_FALSE(QFileInfo::exists(solution() + "/0/qr"));
    const OutletRise off = outletRise(solution());
    ASSERT_TRUE(off.ok);
    const double offPeak = peakTemperature(solution(), writtenTimes(solution()).last());
    std::printf("README duct without radiation: outlet rise %.6g K, hottest air %.6g K\n",
                off.rise, offPeak);
    EXPECT_LT(r.rise, 0.8 * off.rise);
    EXPECT_LT(peak, offPeak);
}

// The same duct filled with carbon dioxide, an absorbing gas, with P1 radiation: the gas takes
// the walls' radiation and emits its own, the walls take the radiative flux that reaches them,
// and what radiates out through the openings (black at their radiation temperature) closes the
// balance: q A_wall = mdot cp (T_out - T_in) + radiated out through the inlet and the outlet
// (qr times the areas) within 2 %. Without the walls' share (a third of the walls' heat goes
// into the gas as radiation) it would not.
TEST_F(HeatedOnGeneratedMesh, ReadmeDuctOfCarbonDioxideWithP1Radiation)
{
    constexpr double kFlux = 25;  // W/m2
    constexpr int kLimit = 3000;
    ASSERT_NO_FATAL_FAILURE(readmeDuct());
    ASSERT_TRUE(d->setPhysics(true, true, QStringLiteral("P1")));
    ASSERT_TRUE(d->applyMaterial(QStringLiteral("Air"), false, QStringLiteral("CO2")));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall", "Heat flux", kFlux));
    ASSERT_NO_FATAL_FAILURE(solve(kLimit));
    const QString last = writtenTimes(solution()).last();
    const double source = kFlux * patchArea(solution() + "/constant/polyMesh", "wall");
    const OutletRise r = outletRise(solution());
    ASSERT_TRUE(r.ok);
    const double carried = r.massFlow * transportValue(solution(), "Cp") * r.rise;
    const double radiated = radiationInto(solution(), last, "inlet") +
                            radiationInto(solution(), last, "outlet");
    const double walls = radiationInto(solution(), last, "wall");
    std::printf("README duct of CO2 with P1 at %s: wall %.6g W, carried %.6g W, radiated out "
                "through the openings %.6g W, into the walls %.6g W, error %.3f %%; outlet rise "
                "%.6g K\n",
                qPrintable(last), source, carried, radiated, walls,
                100 * ((carried + radiated) / source - 1), r.rise);
    EXPECT_NEAR(carried + radiated, source, 0.02 * source);
    EXPECT_GT(std::abs(walls), 0.1 * source);
}
