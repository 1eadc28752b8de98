// Interfaces made from the window on meshes made by Generate: a surface drawn across the
// README's duct (100 x 20 x 20 mm, "inlet" at x = 0, "outlet" at x = 100 mm) at x = 50 mm and
// given an internal surface name becomes a pair of baffle patches; as a porous baffle it takes
// the Darcy-Forchheimer jump at its face velocity, as a fan its pressure rise along the arrow
// the Setup view draws, and as a thin wall it is a wall pair whatever its name, which To
// Solution and the run's end tell when it closes the duct. The pressures are OpenFOAM's own:
// surfaceFieldValue averages on cutting planes each side of the baffle, run by postProcess on a
// copy of the solved case.
#include "e2edriver.h"
#include "e2emesh.h"

#include "app/mainwindow.h"
#include "base/logger.h"
#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"
#include "support/logcapture.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using namespace vrix::e2e;

namespace {

constexpr double kLength = 0.1, kSide = 0.02, kPlaneX = 0.05;
constexpr double kCell = 0.002;
// The density the case's kinematic pressure is divided by: air of the material library.
constexpr double kDensity = 1.225;
// The planes the pressure is averaged on: 7.5 mm each side of the baffle, off every cell face
// of the 2 mm cells and of their 1 mm refinement around an interface.
constexpr double kUpstreamX = kPlaneX - 0.0075, kDownstreamX = kPlaneX + 0.0075;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool anyContains(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return line.contains(text); });
}

// The duct with its inlet and outlet named, and a surface across it at x = kPlaneX (or across
// its lower half only) named as an internal surface through the tree's menu or the view.
bool ductWithSurface(WindowDriver& d, const QString& name, bool fromTree)
{
    const QString duct = d.addBox({0, 0, 0}, {kLength, kSide, kSide});
    if (duct.isEmpty() || !d.nameFace(duct, {0, kSide / 2, kSide / 2}, "inlet") ||
        !d.nameFace(duct, {kLength, kSide / 2, kSide / 2}, "outlet"))
        return false;
    const QString surface = d.addSurface({kPlaneX, 0, 0}, {kPlaneX, kSide, 0},
                                         {kPlaneX, kSide, kSide}, {kPlaneX, 0, kSide});
    return !surface.isEmpty() && d.nameInternalSurface(surface, name, fromTree);
}

// Laminar air, the inlet at `velocity` along x, the outlet at 0 Pa, the duct's walls.
bool laminarFlow(WindowDriver& d, double velocity, int iterations)
{
    return d.setPhysics(true) && d.applyInlet("inlet", velocity) && d.applyOutlet("outlet") &&
           d.applyWall("wall") && d.setSteadyRun(iterations);
}

// The baffle pair the mesh holds for `name`: both halves of the given type, face for face at
// the same place on the plane x = kPlaneX, together covering the duct's cross-section.
void expectMatchedPair(const QString& meshDir, const QString& name, const QString& type,
                       double area)
{
    const QString master = name + "_master", slave = name + "_slave";
    const QMap<QString, QString> types = readPatchTypes(meshDir + "/boundary");
    EXPECT_EQ(types.value(master), type) << name.toStdString();
    EXPECT_EQ(types.value(slave), type) << name.toStdString();
    const auto a = patchFaceCentres(meshDir, master), b = patchFaceCentres(meshDir, slave);
    ASSERT_FALSE(a.empty()) << name.toStdString();
    ASSERT_EQ(a.size(), b.size()) << name.toStdString();
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(a[i][size_t(k)] - b[i][size_t(k)]));
    EXPECT_LT(worst, 1e-9) << name.toStdString();
    EXPECT_NEAR(patchArea(meshDir, master), area, 1e-9) << name.toStdString();
    EXPECT_NEAR(patchArea(meshDir, slave), area, 1e-9) << name.toStdString();
}

// What OpenFOAM's surfaceFieldValue gives on the last time of the solved case: the
// area-averaged kinematic pressure on the planes kUpstreamX and kDownstreamX, and the volume
// flow through the baffle's master half.
struct BaffleReading {
    double upstream = std::nan(""), downstream = std::nan(""), flow = std::nan("");
};

BaffleReading readBaffle(const QString& solution, const QString& baffle)
{
    BaffleReading reading;
    QTemporaryDir copy;
    if (QProcess::execute("cp", {"-r", solution + "/.", copy.path()}) != 0)
        return reading;
    const QString plane =
        "    %1\n    {\n        type surfaceFieldValue;\n"
        "        libs (\"libfieldFunctionObjects.so\");\n        writeFields false;\n"
        "        regionType sampledSurface;\n        name %1;\n"
        "        sampledSurfaceDict\n        {\n            type plane;\n"
        "            planeType pointAndNormal;\n"
        "            pointAndNormalDict { point (%2 0.01 0.01); normal (1 0 0); }\n"
        "            interpolate false;\n        }\n"
        "        operation areaAverage;\n        fields (p);\n    }\n";
    QString functions = "\nfunctions\n{\n" + plane.arg("upstream").arg(kUpstreamX) +
                        plane.arg("downstream").arg(kDownstreamX) +
                        QString("    flow\n    {\n        type surfaceFieldValue;\n"
                                "        libs (\"libfieldFunctionObjects.so\");\n"
                                "        writeFields false;\n        regionType patch;\n"
                                "        name %1_master;\n        operation sum;\n"
                                "        fields (phi);\n    }\n}\n")
                            .arg(baffle);
    // A later "functions" entry takes the place of the run's own monitors.
    const QString controlDict = copy.path() + "/system/controlDict";
    if (!vrix::test::writeCaseFile(controlDict, readText(controlDict) + functions))
        return reading;
    QString output;
    if (!vrix::test::runFoamTool(copy.path(), "postProcess",
                                 {"-latestTime", "-fields", "(p phi)"}, &output)) {
        ADD_FAILURE() << "postProcess failed: " << output.toStdString();
        return reading;
    }
    const auto last = [&](const char* object) {
        QString found;
        for (const QString& dat :
             QDir(copy.path() + "/postProcessing/" + object)
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found = readText(copy.path() + "/postProcessing/" + object + "/" + dat +
                             "/surfaceFieldValue.dat");
        const QStringList lines = found.trimmed().split('\n');
        const QStringList parts = lines.last().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        bool ok = false;
        const double value = parts.isEmpty() ? 0 : parts.last().toDouble(&ok);
        return ok ? value : std::nan("");
    };
    reading.upstream = last("upstream");
    reading.downstream = last("downstream");
    reading.flow = last("flow");
    return reading;
}

}  // namespace

// A surface named in the window ("screen", through the tree's menu) and ticked Porous in the
// Mesh stage's Surface dialog: To Mesh writes internal/screen.stl, Generate makes a matched
// cyclic pair of it, and the run ends (complete, or at its iteration limit with no more than
// residuals above their targets: the jump settles well before the velocity's residual does) with
// the pressure jump 100 U + 200 U^2 Pa at the face velocity U (Viscous 100 Pa s/m, Inertial 200 Pa s2/m2), at
// 0.5 m/s and at 0.05 m/s.
TEST(InterfacesOnGeneratedMesh, PorousBaffleJumpsAsTheLawSays)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(ductWithSurface(d, "screen", true));
    ASSERT_TRUE(d.geometryNext());
    const QString stl = d.meshFolder() + "/constant/triSurface/internal/screen.stl";
    const QString written = readText(stl);
    ASSERT_TRUE(written.startsWith("solid screen\n")) << stl.toStdString();
    static const QRegularExpression vertex("vertex (\\S+) \\S+ \\S+");
    int vertices = 0;
    for (auto it = vertex.globalMatch(written); it.hasNext(); ++vertices)
        EXPECT_NEAR(it.next().captured(1).toDouble(), kPlaneX, 1e-12);
    EXPECT_GE(vertices, 3);

    ASSERT_TRUE(d.setCellSize(kCell));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.setInternalSurfaceKind("screen", false, true));
    ASSERT_TRUE(d.generateMesh());
    const QString mesh = d.meshFolder() + "/constant/polyMesh";
    expectMatchedPair(mesh, "screen", "cyclic", kSide * kSide);
    ASSERT_TRUE(d.meshNext());

    const QString solution = d.projectFolder() + "/Solution";
    for (const double velocity : {0.5, 0.05}) {
        SCOPED_TRACE(velocity);
        if (velocity != 0.5) {
            ASSERT_TRUE(d.showStage(vrix::e2e::Setup));
        }
        ASSERT_TRUE(laminarFlow(d, velocity, 400));
        WindowDriver::InterfaceInputs porous;
        porous.name = "screen";
        porous.type = "Porous";
        porous.viscous = 100;
        porous.inertial = 200;
        ASSERT_TRUE(d.applyInterface(porous));
        QStringList boxes;
        ASSERT_TRUE(d.toSolution(boxes));
        EXPECT_FALSE(anyContains(boxes, "closed pocket")) << boxes.join(" | ").toStdString();
        ASSERT_TRUE(d.runSolver());
        static const QRegularExpression ended(
            "^Simulation: (Simulation completed successfully!|Solver stopped, but convergence was "
            "not reached\\.\n\nShort of their targets: [^\n]*residual[^\n]*\n\nReview the "
            "residuals before accepting the result\\..*)$",
            QRegularExpression::DotMatchesEverythingOption);
        const QStringList endBoxes = d.takeBoxes();
        ASSERT_EQ(endBoxes.size(), 1) << endBoxes.join(" | ").toStdString();
        EXPECT_TRUE(ended.match(endBoxes.front()).hasMatch()) << endBoxes.front().toStdString();

        const BaffleReading r = readBaffle(solution, "screen");
        const double face = std::abs(r.flow) / patchArea(mesh, "screen_master");
        const double jump = (r.upstream - r.downstream) * kDensity;
        const double law = 100 * face + 200 * face * face;
        std::cout << "porous baffle at " << velocity << " m/s: face velocity " << face
                  << " m/s, jump " << jump << " Pa against " << law << " Pa\n";
        EXPECT_NEAR(face, velocity, 0.01 * velocity);
        EXPECT_NEAR(jump / law, 1.0, 0.03);
    }
}

// A surface named "inter1" in the view is a cyclic interface without a tick; as a fan of 20 Pa,
// Direct, the Setup view draws its arrow along the master half's normal, and the run raises the
// pressure by 20 Pa in the arrow's direction.
TEST(InterfacesOnGeneratedMesh, FanRaisesThePressureAlongItsArrow)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(ductWithSurface(d, "inter1", false));
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCell));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.generateMesh());
    const QString mesh = d.meshFolder() + "/constant/polyMesh";
    expectMatchedPair(mesh, "inter1", "cyclic", kSide * kSide);
    ASSERT_TRUE(d.meshNext());
    ASSERT_TRUE(laminarFlow(d, 0.5, 300));
    WindowDriver::InterfaceInputs fan;
    fan.name = "inter1";
    fan.type = "Fan";
    fan.pressureRise = 20;
    ASSERT_TRUE(d.applyInterface(fan));
    const Point arrow = d.fanArrowDirection("inter1");
    ASSERT_GT(std::abs(arrow.x), 0.99) << arrow.x << " " << arrow.y << " " << arrow.z;
    // Direct follows the master half's outward normal.
    const auto normals = patchAreaVectors(mesh, "inter1_master");
    ASSERT_FALSE(normals.empty());
    EXPECT_GT(normals.front()[0] * arrow.x, 0);

    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_FALSE(anyContains(boxes, "closed pocket")) << boxes.join(" | ").toStdString();
    ASSERT_TRUE(d.runSolver());
    EXPECT_EQ(d.takeBoxes(), QStringList{"Simulation: Simulation completed successfully!"});
    const BaffleReading r = readBaffle(d.projectFolder() + "/Solution", "inter1");
    // The rise from the plane behind the arrow's tail to the plane ahead of its tip.
    const double rise = (arrow.x > 0 ? r.downstream - r.upstream : r.upstream - r.downstream) *
                        kDensity;
    std::cout << "fan arrow along " << (arrow.x > 0 ? "+x" : "-x") << ", pressure rise " << rise
              << " Pa against 20 Pa\n";
    EXPECT_NEAR(rise, 20.0, 0.2);
}

// Thin walls ticked in the Surface dialog are wall pairs, on a surface named "inter2" (which
// alone would make a cyclic interface) across the duct and on one named "plate" across its
// lower half. With "inter2" closing the duct To Solution warns of the closed pocket, and the run
// never ends as "completed successfully": it ends with the warning that it did not conserve mass
// or, when the pressure its inflow drives up blows the solution up first (second-order
// convection does within a few iterations), as a failed run.
TEST(InterfacesOnGeneratedMesh, ThinWallsAreWallPairsAndAClosedDuctIsTold)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(ductWithSurface(d, "inter2", true));
    const QString plate = d.addSurface({0.07, 0, 0}, {0.07, kSide / 2, 0},
                                       {0.07, kSide / 2, kSide}, {0.07, 0, kSide});
    ASSERT_FALSE(plate.isEmpty());
    ASSERT_TRUE(d.nameInternalSurface(plate, "plate"));
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCell));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d.setInternalSurfaceKind("inter2", true, false));
    ASSERT_TRUE(d.setInternalSurfaceKind("plate", true, false));
    ASSERT_TRUE(d.generateMesh());
    const QString mesh = d.meshFolder() + "/constant/polyMesh";
    expectMatchedPair(mesh, "inter2", "wall", kSide * kSide);
    const QMap<QString, QString> types = readPatchTypes(mesh + "/boundary");
    EXPECT_EQ(types.value("plate_master"), "wall");
    EXPECT_EQ(types.value("plate_slave"), "wall");
    // The half of the cross-section the plate spans, as far as the cells snapped to its edge.
    EXPECT_EQ(patchFaceCentres(mesh, "plate_master").size(),
              patchFaceCentres(mesh, "plate_slave").size());
    EXPECT_NEAR(patchArea(mesh, "plate_master") / (kSide * kSide / 2), 1.0, 0.1);
    ASSERT_TRUE(d.meshNext());

    ASSERT_TRUE(laminarFlow(d, 0.5, 40));
    for (const char* name : {"inter2", "plate"}) {
        WindowDriver::InterfaceInputs wall;
        wall.name = name;
        wall.type = "Thin wall";
        ASSERT_TRUE(d.applyInterface(wall)) << name;
    }
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_TRUE(anyContains(boxes, "Closed pocket: Inlet 'inlet' feeds a closed pocket: every "
                                   "face between it and the outlets is a wall or a thin wall"))
        << boxes.join(" | ").toStdString();
    ASSERT_TRUE(d.runSolver());
    const QStringList end = d.takeBoxes();
    ASSERT_EQ(end.size(), 1) << end.join(" | ").toStdString();
    EXPECT_TRUE(end[0].startsWith("Simulation: The run ended without conserving mass: over its "
                                  "last 10 steps the continuity error stayed at ") ||
                end[0].startsWith("Simulation Error: Solver failed or terminated abnormally."))
        << end[0].toStdString();
    std::cout << end[0].toStdString() << "\n";
}

// A surface named "plate" (no "inter" in front) that nothing in Mesh > Surface asks a baffle of:
// its name's tool tip says Generate leaves it out, and Generate tells so in a box and a warning
// of the log, naming it and the tick that includes it. Ticked Thin wall, Generate makes it a
// wall pair without a word.
TEST(InterfacesOnGeneratedMesh, AnUntickedSurfaceIsToldAndAThinWallIsAWallPair)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(ductWithSurface(d, "plate", true));
    QTreeWidgetItem* named = WindowDriver::findItem(d.ui().treeWidget_geo, "plate");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->toolTip(0),
              "Internal surface plate: Generate leaves it out of the mesh (it only refines the "
              "cells around it) unless it is ticked in Mesh > Surface: Thin wall makes a pair of "
              "wall patches of it, Porous / Fan a pair of cyclic patches (a porous baffle or a "
              "fan in the Setup stage).");
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCell));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));

    const QString told =
        "The internal surface plate is not in the mesh: it is ticked neither Thin wall nor "
        "Porous / Fan in Mesh > Surface, so it only refined the cells around it.\n\nTo include "
        "one, choose it in Mesh > Surface, tick Thin wall (a pair of walls) or Porous / Fan (a "
        "porous baffle or a fan in the Setup stage), press Add and Apply and Close, and "
        "Generate again.";
    QStringList boxes;
    {
        vrix::test::LogCapture log;
        ASSERT_TRUE(d.generateMesh(boxes));
        EXPECT_TRUE(log.lines.contains(Logger::formatLine(1, {}, told)))
            << log.lines.join("\n").toStdString();
    }
    EXPECT_EQ(boxes, QStringList{"Interface: " + told});
    const QString mesh = d.meshFolder() + "/constant/polyMesh";
    EXPECT_FALSE(readPatchTypes(mesh + "/boundary").contains("plate_master"));

    // The Surface dialog says what the ticks make of it, and that a fan needs the porous one.
    ASSERT_TRUE(d.setInternalSurfaceKind("plate", true, false));
    auto* dialog = d.window().findChild<QDialog*>(QStringLiteral("SurfaceMesh"));
    ASSERT_NE(dialog, nullptr);
    auto* porous = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_porous"));
    ASSERT_NE(porous, nullptr);
    EXPECT_EQ(porous->text(), "Porous / Fan");
    EXPECT_TRUE(porous->toolTip().contains("A fan needs this tick too."));
    ASSERT_TRUE(d.generateMesh());
    expectMatchedPair(mesh, "plate", "wall", kSide * kSide);
}
