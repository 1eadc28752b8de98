// A laminar plane channel taken through the five stages of the real window with the real
// OpenFOAM tools, and checked against the fully developed (plane Poiseuille) flow: the pressure
// drop between two sections of the developed part, as the Result stage's surface report gives
// it, within 2 % of 12 mu L U / h^2, and the peak of the outlet velocity profile within 2 % of
// 1.5 U.
#include "e2edriver.h"

#include "app/mainwindow.h"
#include "support/checkmesh.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

using namespace vrix::e2e;

namespace {

// The channel, in metres: the gap h across y, ten gaps long along x, one cell deep in z between
// two symmetry planes, so the flow is plane. Twenty cells across the gap.
constexpr double gap = 0.0005;
constexpr double length = 10 * gap;
constexpr int cellsAcross = 20;
constexpr double cell = gap / cellsAcross;
constexpr double depth = cell;
// The sections the pressure drop is taken between: past the entrance region (a few gaps long at
// this Reynolds number), clear of the outlet, and off the grid planes. The Result stage's fields
// are in metres with five decimals.
const QString firstSection = QStringLiteral("0.00201");
const QString secondSection = QStringLiteral("0.00451");

// Air as the material library gives it, and the mean inlet velocity: Re = U h / nu = 50.
constexpr double density = 1.225;               // kg/m³
constexpr double kinematicViscosity = 1.46e-5;  // m²/s
constexpr double meanVelocity = 1.46;           // m/s

// Steps of the steady run. The solver's residual control cannot end it early: across the
// one-cell depth Uz is round-off and its normalised residual stays near 1e-2. Ux, Uy and p fall
// below 1e-4 within a few hundred steps, which the test checks.
constexpr int iterations = 500;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The initial residual of the field's last solve in a solver log; NaN when there is none.
double lastInitialResidual(const QString& log, const QString& field)
{
    const QString key = "Solving for " + field + ", Initial residual = ";
    const qsizetype at = log.lastIndexOf(key);
    if (at < 0)
        return std::nan("");
    const qsizetype start = at + key.size();
    return log.mid(start, log.indexOf(',', start) - start).toDouble();
}

// The fluid's material chosen from the library in the Material dialog that a click on the fluid
// domain opens.
bool chooseFluidMaterial(WindowDriver& d, const QString& name)
{
    QTreeWidget* domains = d.ui().treeWidget_domain;
    if (domains->topLevelItemCount() == 0) {
        ADD_FAILURE() << "the domain tree is empty";
        return false;
    }
    WindowDriver::click(domains, domains->topLevelItem(0));
    auto* dialog = d.window().findChild<QDialog*>("Material");
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Material dialog did not open";
        return false;
    }
    auto* material = dialog->findChild<QComboBox*>("comboBox_material");
    const int row = material ? material->findText(name) : -1;
    if (row < 0) {
        ADD_FAILURE() << "the material library offers no " << name.toStdString();
        return false;
    }
    material->setCurrentIndex(row);
    QTest::mouseClick(dialog->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    WindowDriver::settle(20);
    const QStringList boxes = d.takeBoxes();
    if (!boxes.isEmpty() || !domains->topLevelItem(0)->child(0) ||
        !domains->topLevelItem(0)->child(0)->text(0).contains(name)) {
        ADD_FAILURE() << "the fluid did not become " << name.toStdString() << ": "
                      << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

}  // namespace

TEST(PlanePoiseuille, PressureDropAndPeakVelocityMatchTheDevelopedChannel)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;

    // --- Geometry: the box, its faces named ---
    const QString channel = d.addBox({0, 0, 0}, {length, gap, depth});
    ASSERT_FALSE(channel.isEmpty());
    ASSERT_TRUE(d.nameFace(channel, {0, gap / 2, depth / 2}, "inlet"));
    ASSERT_TRUE(d.nameFace(channel, {length, gap / 2, depth / 2}, "outlet"));
    // Each wall a surface of its own: both in one would be a surface no grid plane can hold
    // whole at one cell deep, and snappyHexMesh would cut and refine at the walls.
    ASSERT_TRUE(d.nameFace(channel, {length / 2, 0, depth / 2}, "bottom-wall"));
    ASSERT_TRUE(d.nameFace(channel, {length / 2, gap, depth / 2}, "top-wall"));
    ASSERT_TRUE(d.nameFace(channel, {length / 2, gap / 2, 0}, "symmetry"));
    ASSERT_TRUE(d.nameFace(channel, {length / 2, gap / 2, depth}, "symmetry"));
    // Millimetres from here on: the cell size field takes five decimals of its unit.
    QTest::mouseClick(d.ui().pushButton_mm, Qt::LeftButton);
    ASSERT_EQ(d.ui().pushButton_mm->text(), "mm");
    ASSERT_TRUE(d.geometryNext());

    // --- Mesh: the plain grid of the box, no gap or curvature refinement ---
    QLineEdit* cellSize = d.ui().lineEdit_cellSize;
    cellSize->selectAll();
    QTest::keyClicks(cellSize, QString::number(cell * 1000));
    ASSERT_EQ(cellSize->text(), "0.025");
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.generateMesh());
    const vrix::test::CheckMeshReport check = vrix::test::runCheckMesh(d.meshFolder());
    EXPECT_TRUE(check.meshOk) << check.output.toStdString();
    EXPECT_EQ(check.cells, int(std::lround(length / cell)) * cellsAcross);
    ASSERT_TRUE(d.meshNext());

    // --- Setup: laminar, the boundaries through their dialogs ---
    ASSERT_TRUE(d.setPhysics(true));
    ASSERT_TRUE(chooseFluidMaterial(d, "Air"));
    ASSERT_TRUE(d.applyInlet("inlet", meanVelocity));
    ASSERT_TRUE(d.applyOutlet("outlet"));
    ASSERT_TRUE(d.applyWall("bottom-wall"));
    ASSERT_TRUE(d.applyWall("top-wall"));
    ASSERT_TRUE(d.applySymmetry("symmetry"));
    ASSERT_TRUE(d.setSteadyRun(iterations));
    ASSERT_TRUE(d.toSolution());

    // --- Solution: a converged steady run ---
    ASSERT_TRUE(d.runSolver());
    const QString log = readText(d.solverLog());
    EXPECT_TRUE(log.contains("\nEnd")) << log.right(2000).toStdString();
    for (const char* field : {"Ux", "Uy", "p"})
        EXPECT_LT(lastInitialResidual(log, field), 1e-4) << field;
    ASSERT_TRUE(d.toResult());

    // --- Result: the two sections and the outlet ---
    const QString first = d.addPlane(firstSection, "", "");
    const QString second = d.addPlane(secondSection, "", "");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const double upstream = d.surfaceValue(first + ' ', "pGauge", "avg");
    const double downstream = d.surfaceValue(second + ' ', "pGauge", "avg");
    const double drop = upstream - downstream;
    const double peak = d.surfaceValue("outlet", "Ux", "max");

    // The references from the inputs alone.
    const double mu = density * kinematicViscosity;
    const double expectedDrop =
        12 * mu * (secondSection.toDouble() - firstSection.toDouble()) * meanVelocity /
        (gap * gap);
    const double expectedPeak = 1.5 * meanVelocity;
    EXPECT_NEAR(drop / expectedDrop, 1.0, 0.02)
        << "pressure drop " << drop << " Pa, developed flow " << expectedDrop << " Pa";
    EXPECT_NEAR(peak / expectedPeak, 1.0, 0.02)
        << "peak velocity " << peak << " m/s, developed flow " << expectedPeak << " m/s";
    std::cerr << "section pressures " << upstream << " and " << downstream << " Pa; pressure drop "
              << drop << " Pa against " << expectedDrop << " Pa ("
              << 100 * (drop / expectedDrop - 1) << " %); peak velocity " << peak
              << " m/s against " << expectedPeak << " m/s (" << 100 * (peak / expectedPeak - 1)
              << " %)\n";
}
