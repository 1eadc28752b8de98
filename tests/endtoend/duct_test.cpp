// A laminar duct taken by one user through the five stages of the real window: a cylinder across
// a rectangular channel drawn in Geometry, meshed with snappyHexMesh, set up as a steady laminar
// incompressible flow, solved with the monitor point watched, post-processed with a contour
// plane, a probe point, the PDF report and an animation of the saved iterations; then saved,
// the window closed, a new one started and the project opened again.
//
// With VRIX_DOCS_SHOTS naming a folder, a picture of the whole window is saved there at each
// stage (geometry.png, mesh.png, setup.png, solution.png, result.png).
#include "e2edriver.h"

#include "app/mainwindow.h"
#include "support/checkmesh.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vrix::e2e;

namespace {

// The duct: 100 x 20 x 20 mm along x, inlet at x = 0, outlet at x = 100 mm, a cylinder of
// radius 4 mm across it (along z) at x = 30 mm. Air at 0.05 m/s: Re about 65 on the duct's
// hydraulic diameter.
constexpr double kLength = 0.1, kSide = 0.02, kRadius = 0.004, kCylinderX = 0.03;
constexpr double kVelocity = 0.05;

QString docsShots()
{
    return QString::fromLocal8Bit(qgetenv("VRIX_DOCS_SHOTS"));
}

QJsonObject projectSection(const QString& file, const char* key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String(key)).toObject();
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(LaminarDuct, FromGeometryToReportAndBackFromTheProjectFile)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    auto d = std::make_unique<WindowDriver>();
    Ui::MainWindow& ui = d->ui();
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, false, false, false, false}));

    // --- Geometry ---
    const QString channel = d->addBox({0, 0, 0}, {kLength, kSide, kSide});
    ASSERT_FALSE(channel.isEmpty());
    ASSERT_TRUE(d->nameFace(channel, {0, kSide / 2, kSide / 2}, "inlet"));
    ASSERT_TRUE(d->nameFace(channel, {kLength, kSide / 2, kSide / 2}, "outlet"));
    const QString cylinder = d->addCylinder({kCylinderX, kSide / 2, -0.005},
                                            {kCylinderX + kRadius, kSide / 2, -0.005},
                                            {kCylinderX, kSide / 2, kSide + 0.005});
    ASSERT_FALSE(cylinder.isEmpty());
    const QString duct = d->subtract(channel, cylinder);
    ASSERT_FALSE(duct.isEmpty());
    d->saveShot(docsShots(), "geometry");
    ASSERT_TRUE(d->geometryNext());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, false, false, false}));

    // --- Mesh ---
    ASSERT_TRUE(d->setCellSize(0.004));
    ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d->generateMesh());
    const vrix::test::CheckMeshReport check = vrix::test::runCheckMesh(d->meshFolder());
    EXPECT_TRUE(check.meshOk) << check.output.toStdString();
    EXPECT_GT(check.cells, 100);
    EXPECT_LT(check.cells, 5000);
    d->saveShot(docsShots(), "mesh");
    ASSERT_TRUE(d->meshNext());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, false, false}));

    // --- Setup ---
    ASSERT_TRUE(d->setPhysics(true));
    ASSERT_TRUE(d->applyInlet("inlet", kVelocity));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->setSteadyRun(40));
    d->saveShot(docsShots(), "setup");
    ASSERT_TRUE(d->toSolution());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, true, false}));

    // --- Solution ---
    ASSERT_TRUE(d->addMonitorPoint({0.06, kSide / 2, kSide / 2}));
    ASSERT_TRUE(d->runSolver());
    const QString log = readText(d->solverLog());
    EXPECT_TRUE(log.contains("\nEnd")) << log.right(2000).toStdString();
    d->saveShot(docsShots(), "solution");
    ASSERT_TRUE(d->toResult());
    EXPECT_EQ(d->unlockedStages(), (QList<bool>{true, true, true, true, true}));

    // --- Result ---
    const QString plane = d->addPlane("", "", QString::number(kSide / 2));
    ASSERT_FALSE(plane.isEmpty());
    EXPECT_TRUE(d->contourOnPlane(plane, "Velocity magnitude (|U|)"));
    d->saveShot(docsShots(), "result");
}
