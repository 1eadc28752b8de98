// A laminar plane channel taken through the five stages of the real window with the real
// OpenFOAM tools, checked against the fully developed (plane Poiseuille) solution: the pressure
// drop between two sections of the developed part, and the peak of the outlet velocity profile.
#include "geometry/kernel/solid.h"
#include "geometry/stage/geostageprobe.h"
#include "platform/openfoam.h"
#include "post/stage/postdialog.h"
#include "setup/stage/setupstagetesting.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace {

// The channel, in millimetres as the Geometry stage takes them: the gap h across y, the length
// along x, one cell deep in z between two symmetry planes, so the flow is exactly plane.
constexpr double gapMm = 0.5;
constexpr double lengthMm = 10 * gapMm;
constexpr int cellsAcross = 20;
constexpr double cellMm = gapMm / cellsAcross;
constexpr double depthMm = cellMm;
// The sections the pressure drop is taken between, past the entrance region (a few gaps long
// at this Reynolds number) and clear of the outlet.
constexpr double firstSectionMm = 4 * gapMm;
constexpr double secondSectionMm = 9 * gapMm;

// Air as the material library gives it, and the mean inlet velocity: Re = U h / nu = 50.
constexpr double density = 1.225;            // kg/m³
constexpr double kinematicViscosity = 1.46e-5;  // m²/s
constexpr double meanVelocity = 1.46;        // m/s

// Steps of the steady run. The solver's own residual control cannot end it early: across the
// one-cell depth Uz is round-off, and its normalised residual stays near 1e-2. Ux and p fall
// below 1e-4 within a few hundred steps, which the test checks.
constexpr int iterations = 500;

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

// The item of the Result tree whose text starts with the label.
QTreeWidgetItem* resultItem(QTreeWidget* tree, const QString& label)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(label, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// What the panel's surface report shows for the field on the entity the tree item names: the
// user clicks the item, picks the field and the statistic, and reads the number.
double surfaceValue(QTreeWidget* tree, PostDialog& panel, const QString& label,
                    const QString& field, const QString& statistic)
{
    QTreeWidgetItem* item = resultItem(tree, label);
    EXPECT_NE(item, nullptr) << label.toStdString();
    if (!item)
        return std::nan("");
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
    auto* variable = panel.findChild<QComboBox*>("comboBox_post");
    auto* value = panel.findChild<QLineEdit*>("lineEdit_value");
    const int row = variable->findData(field);
    EXPECT_GE(row, 0) << field.toStdString();
    value->clear();
    variable->setCurrentIndex(row);
    panel.findChild<QRadioButton*>("radioButton_" + statistic)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !value->text().trimmed().isEmpty(); }, 20000));
    bool ok = false;
    const double number = value->text().section(' ', 0, 0).toDouble(&ok);
    EXPECT_TRUE(ok) << label.toStdString() << ": " << value->text().toStdString();
    return ok ? number : std::nan("");
}

}  // namespace

TEST(PlanePoiseuille, PressureDropAndPeakVelocityMatchTheDevelopedChannel)
{
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    if (!install.isValid() || !install.hasExecutable("simpleFoam") ||
        !install.hasExecutable("snappyHexMesh"))
        GTEST_SKIP() << "OpenFOAM is not installed";
    QElapsedTimer clock;
    clock.start();

    vrix::test::SetupWindow s;
    MainWindow& w = s.w;
    Ui::MainWindow& ui = s.ui;
    auto& prompt = s.prompt;
    const QString project = w.projectFolder();
    ASSERT_FALSE(project.isEmpty());

    // Geometry.
    {
        GeometryStageProbe g{w};
        vrix::geometry::Solid box;
        ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0},
                                                   {lengthMm / 1000, gapMm / 1000, depthMm / 1000},
                                                   box));
        g.store().loadSolid("Body1", box);
        QMap<QString, QString> names;
        // Face order of a box from corners: x min, x max, y min, y max, z min, z max.
        const char* faceNames[6] = {"inlet", "outlet", "bottom-wall", "top-wall", "symmetry", "symmetry"};
        for (int i = 0; i < 6; ++i)
            names.insert(g.store().faceKey("Body1", i), faceNames[i]);
        g.store().setFaceNameMap(names);
        g.rebuildNamedFaceItems();
    }
    QTest::mouseClick(ui.pushButton_geoNext, Qt::LeftButton);
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 1);
    std::cerr << "geometry " << clock.elapsed() << " ms\n";

    // Mesh.
    ui.lineEdit_cellSize->setText(QString::number(cellMm));
    ui.lineEdit_cpumesh->setText("1");
    // A plain box: no gap or curvature refinement (the one-cell depth would count as a gap).
    ui.lineEdit_gap->clear();
    ui.lineEdit_curve->clear();
    QTest::mouseClick(ui.pushButton_mshGenerate, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_mshGenerate->text() == "Generate"; },
                                120000));
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    std::cerr << "mesh " << clock.elapsed() << " ms\n";
    QFile checkLog(project + "/Mesh/log.checkMesh");
    ASSERT_TRUE(checkLog.open(QIODevice::ReadOnly));
    const QString check = QString::fromUtf8(checkLog.readAll());
    EXPECT_TRUE(check.contains("Mesh OK.")) << check.toStdString();
    std::cerr << check.toStdString();
    QTest::mouseClick(ui.pushButton_mshNext, Qt::LeftButton);
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 2);

    // Setup: laminar, the four boundaries through their dialogs, a run long enough to converge.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* mode = dialog->findChild<QComboBox*>("comboBox_setMode");
        ASSERT_NE(mode, nullptr);
        mode->setCurrentText("Laminar");
        dialog->findChild<QPushButton*>("pushButton")->click();
    });
    QTest::mouseClick(ui.pushButton_physics, Qt::LeftButton);
    s.applyInlet("inlet", QString::number(meanVelocity));
    s.applyOutlet("outlet");
    s.applyWall("bottom-wall");
    s.applyWall("top-wall");
    s.applySymmetry("symmetry");
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    ui.lineEdit_maxIterations->setText(QString::number(iterations));
    ui.lineEdit_interval->setText(QString::number(iterations));
    ui.lineEdit_numCore->setText("1");
    s.toSolution();
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    ASSERT_EQ(ui.tabWidget->currentIndex(), 3);
    std::cerr << "setup " << clock.elapsed() << " ms\n";

    // Solution.
    QTest::mouseClick(ui.pushButton_solStart, Qt::LeftButton);
    ASSERT_EQ(ui.pushButton_solStart->text(), "Pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.pushButton_solStart->text() == "Resume"; },
                                600000));
    std::cerr << "solution " << clock.elapsed() << " ms\n";
    QFile solverLog(project + "/Solution/log.simpleFoam");
    ASSERT_TRUE(solverLog.open(QIODevice::ReadOnly));
    const QString solverText = QString::fromUtf8(solverLog.readAll());
    for (const char* field : {"Ux", "Uy", "p"}) {
        const double residual = lastInitialResidual(solverText, field);
        std::cerr << field << " residual " << residual << "\n";
        EXPECT_LT(residual, 1e-4) << field;
    }
    EXPECT_TRUE(solverText.contains("\nEnd\n"));
    EXPECT_EQ(prompt->texts(), QStringList{"Simulation completed successfully!"});
    prompt->messages.clear();
    std::cerr << "steps " << solverText.count("\nTime = ") << "\n";

    // Result: two sections across the developed part, and the outlet patch.
    QTest::mouseClick(ui.pushButton_solNext, Qt::LeftButton);
    ASSERT_EQ(ui.tabWidget->currentIndex(), 4);
    for (double x : {firstSectionMm, secondSectionMm}) {
        QTest::mouseClick(ui.pushButton_resPlane, Qt::LeftButton);
        ui.lineEdit_x_res->setText(QString::number(x / 1000, 'g', 10));
        ui.lineEdit_y_res->clear();
        ui.lineEdit_z_res->clear();
        QTest::mouseClick(ui.pushButton_resCoorAdd, Qt::LeftButton);
    }
    QTest::qWait(50);
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    auto* panel = w.findChild<PostDialog*>();
    ASSERT_NE(panel, nullptr);
    const double firstPressure = surfaceValue(ui.treeWidget_Post, *panel, "Pln1", "pGauge", "avg");
    const double secondPressure = surfaceValue(ui.treeWidget_Post, *panel, "Pln2", "pGauge", "avg");
    const double peak = surfaceValue(ui.treeWidget_Post, *panel, "outlet", "Ux", "max");

    const double mu = density * kinematicViscosity;
    const double h = gapMm / 1000;
    const double pressureDrop = firstPressure - secondPressure;
    const double expectedDrop = 12 * mu * (secondSectionMm - firstSectionMm) / 1000 * meanVelocity / (h * h);
    const double expectedPeak = 1.5 * meanVelocity;
    std::cerr << "pressure drop " << pressureDrop << " Pa, expected " << expectedDrop << " ("
              << 100 * (pressureDrop / expectedDrop - 1) << " %)\n";
    std::cerr << "peak velocity " << peak << " m/s, expected " << expectedPeak << " ("
              << 100 * (peak / expectedPeak - 1) << " %)\n";
    std::cerr << "total " << clock.elapsed() << " ms\n";
    EXPECT_NEAR(pressureDrop / expectedDrop, 1.0, 0.02);
    EXPECT_NEAR(peak / expectedPeak, 1.0, 0.02);
}
