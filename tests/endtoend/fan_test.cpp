// A fan with swirl across a duct, on the mesh a user gets: a box 100 x 20 x 20 mm with a surface
// across it at x = 50 mm named as an internal surface, meshed by Generate into a pair of cyclic
// halves, made a fan in the Interface dialog and run. The fan turns the flow it passes on and
// leaves the flow coming to it alone: in the layer of cells just downstream of the fan, between
// its hub and tip, the velocity about the fan's axis is tan(swirl angle) times the axial
// velocity, and in the layer just upstream it is nought.
//
// Judged by what OpenFOAM wrote: the velocity of the last saved time split into components and
// the cells' centres and volumes written by postProcess; the two layers are the cells on either
// side of the fan's faces. The reference is the angle typed: tan(15°) for a fan blowing with
// the flow, -tan(30°) for one set to Reverse (it blows against the flow, and turns it the other
// way), with the flow along +x and the fan's master half facing +x.
#include "e2edriver.h"
#include "e2eregions.h"

#include "setup/model/foamcases.h"
#include "setup/model/meshreaders.h"
#include "setup/model/regiontopology.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstdio>

using namespace vrix::e2e;
using vrix::test::internalValues;
using vrix::test::runFoamTool;

namespace {

constexpr double kLength = 0.1, kSide = 0.02, kFanX = 0.05;
constexpr double kCellSize = 0.002;
constexpr double kHubDiameter = 0.004, kTipDiameter = 0.018;
constexpr double kInletVelocity = 0.2;
constexpr int kIterations = 300;
const Point kFanCentre{kFanX, kSide / 2, kSide / 2};
// The internal surface's name, given in the window; without a thin-wall tick the Mesh stage makes
// it a cyclic pair.
const QString kFan = QStringLiteral("inter1");

// The duct with the fan surface, meshed and set up with laminar air at kInletVelocity and the
// fan applied; true when every step went as a user would see it.
bool fanInDuct(WindowDriver& d, double swirlAngle, bool reverse, int cores)
{
    const QString duct = d.addBox({0, 0, 0}, {kLength, kSide, kSide});
    if (duct.isEmpty() || !d.nameFace(duct, {0, kSide / 2, kSide / 2}, "inlet") ||
        !d.nameFace(duct, {kLength, kSide / 2, kSide / 2}, "outlet"))
        return false;
    // Corners in this order give the surface a normal along +x.
    const QString surface =
        d.addSurface({kFanX, 0, 0}, {kFanX, kSide, 0}, {kFanX, kSide, kSide}, {kFanX, 0, kSide});
    return !surface.isEmpty() && d.nameInternalSurface(surface, kFan) && d.geometryNext() &&
           d.setCellSize(kCellSize) && d.setAutomaticRefinement(0, 0) && d.generateMesh() &&
           d.meshNext() && d.setPhysics(true) && d.applyInlet("inlet", kInletVelocity) &&
           d.applyOutlet("outlet") && d.applyWall("wall") &&
           d.applyInterface({.name = kFan,
                             .type = QStringLiteral("Fan"),
                             .pressureRise = 1.0,
                             .reverse = reverse,
                             .swirlAngle = swirlAngle,
                             .centre = kFanCentre,
                             .hubDiameter = kHubDiameter,
                             .tipDiameter = kTipDiameter}) &&
           d.setSteadyRun(kIterations, cores);
}

// The velocity about the fan's axis (+x through the fan's centre, right-handed) and along it,
// summed over the cells next to one half of the fan, weighted by volume, for the cells whose
// centre lies between hub and tip radius; and where those cells lie along x.
struct Layer {
    double tangential = 0;
    double axial = 0;
    double meanX = 0;
    int cells = 0;
    double ratio() const { return tangential / axial; }
};

struct Fields {
    QList<double> x, y, z, volume, ux, uy, uz;
};

Layer layerBeside(const QString& caseDir, const Fields& f, const QString& patch)
{
    const QString mesh = caseDir + "/constant/polyMesh";
    const QList<int32_t> owner = readLabelList(mesh + "/owner");
    Layer layer;
    for (const PatchFaceRange& range : readPatchFaceRanges(mesh + "/boundary")) {
        if (range.name != patch)
            continue;
        for (int32_t face = range.startFace; face < range.startFace + range.nFaces; ++face) {
            const int32_t cell = owner.value(face, -1);
            if (cell < 0 || cell >= f.x.size())
                continue;
            const double ry = f.y[cell] - kFanCentre.y, rz = f.z[cell] - kFanCentre.z;
            const double r = std::hypot(ry, rz);
            layer.meanX += f.x[cell];
            ++layer.cells;
            if (r < kHubDiameter / 2 || r > kTipDiameter / 2)
                continue;
            // x × r̂ = (0, -rz, ry) / r
            layer.tangential += f.volume[cell] * (f.uy[cell] * -rz + f.uz[cell] * ry) / r;
            layer.axial += f.volume[cell] * f.ux[cell];
        }
    }
    if (layer.cells > 0)
        layer.meanX /= layer.cells;
    return layer;
}

// The swirl ratios of the layers downstream and upstream of the fan in the solved case.
bool swirlLayers(const QString& caseDir, Layer& downstream, Layer& upstream)
{
    const QString time = lastWrittenTime(caseDir, QString(), "U");
    for (const QString& function :
         {QStringLiteral("writeCellCentres"), QStringLiteral("writeCellVolumes"),
          QStringLiteral("components(U)")}) {
        QString output;
        if (!runFoamTool(caseDir, "postProcess", {"-func", function, "-time", time}, &output)) {
            ADD_FAILURE() << "postProcess -func " << function.toStdString() << ":\n"
                          << output.toStdString();
            return false;
        }
    }
    const QString folder = caseDir + "/" + time + "/";
    Fields f;
    f.x = internalValues(folder + "Cx", 0);
    const int cells = int(f.x.size());
    f.y = internalValues(folder + "Cy", cells);
    f.z = internalValues(folder + "Cz", cells);
    f.volume = internalValues(folder + "V", cells);
    f.ux = internalValues(folder + "Ux", cells);
    f.uy = internalValues(folder + "Uy", cells);
    f.uz = internalValues(folder + "Uz", cells);
    for (const QList<double>* field : {&f.y, &f.z, &f.volume, &f.ux, &f.uy, &f.uz})
        if (cells == 0 || field->size() != cells) {
            ADD_FAILURE() << "the fields of time " << time.toStdString() << " do not have " << cells
                          << " cells";
            return false;
        }
    const Layer master = layerBeside(caseDir, f, kFan + "_master");
    const Layer slave = layerBeside(caseDir, f, kFan + "_slave");
    // The master half's cells lie upstream: its faces point along the flow, +x.
    EXPECT_LT(master.meanX, kFanX);
    EXPECT_GT(slave.meanX, kFanX);
    downstream = slave;
    upstream = master;
    return master.cells > 0 && slave.cells > 0;
}

void expectSwirl(WindowDriver& d, double swirlAngle, bool reverse, int cores)
{
    ASSERT_TRUE(fanInDuct(d, swirlAngle, reverse, cores));
    QStringList boxes;
    {
        // The library folder set to one without the fan library: the setup check says which
        // file it missed, and nothing is solved.
        QTemporaryDir empty;
        const QByteArray previous = qgetenv("VRIX_OPENFOAM_LIB");
        qputenv("VRIX_OPENFOAM_LIB", empty.path().toUtf8());
        const bool refused = d.toSolutionRefused(boxes);
        qputenv("VRIX_OPENFOAM_LIB", previous);
        ASSERT_TRUE(refused);
        EXPECT_EQ(boxes, QStringList{"Fan swirl library: The fan swirl library is missing:\n" +
                                     empty.filePath("libvrixFan.so") +
                                     "\nBuild or install libvrixFan.so before running a nonzero "
                                     "swirl angle."});
        EXPECT_FALSE(QFileInfo::exists(d.projectFolder() + "/Solution/0/U"));
    }
    ASSERT_TRUE(d.toSolution(boxes)) << boxes.join(" | ").toStdString();
    const QString solution = d.projectFolder() + "/Solution";
    const QString velocity = QString::fromUtf8(vrix::test::fileBytes(solution + "/0/U"));
    EXPECT_TRUE(velocity.contains("type            vrixFanSwirl;")) << velocity.toStdString();
    ASSERT_TRUE(d.runSolver());
    const QStringList ended = d.takeBoxes();
    EXPECT_TRUE(ended.join(' ').contains("Simulation completed successfully!"))
        << ended.join(" | ").toStdString();

    Layer downstream, upstream;
    ASSERT_TRUE(swirlLayers(solution, downstream, upstream));
    const double expected = std::tan(swirlAngle * M_PI / 180) * (reverse ? -1 : 1);
    std::printf("swirl %g%s on %d core(s): downstream %d cells, ratio %.5f (%+.2f %% of %.5f); "
                "upstream %d cells, ratio %.5f\n",
                swirlAngle, reverse ? " reversed" : "", cores, downstream.cells, downstream.ratio(),
                100 * (downstream.ratio() / expected - 1), expected, upstream.cells,
                upstream.ratio());
    EXPECT_NEAR(downstream.ratio(), expected, 0.05 * std::abs(expected));
    EXPECT_LT(std::abs(upstream.ratio()), 0.01);
    if (cores > 1) {
        // The run was split, and each pair of fan faces stayed on one rank.
        const QString split =
            QString::fromUtf8(vrix::test::fileBytes(solution + "/system/decomposeParDict"));
        EXPECT_TRUE(split.contains(QRegularExpression(
            "type\\s+preservePatches;\\s*patches\\s*\\(inter1_master inter1_slave\\);")))
            << split.toStdString();
        EXPECT_TRUE(QDir(solution + "/processor1").exists());
    }
}

}  // namespace

// 15° blowing with the flow, on one core.
TEST(FanOnGeneratedMesh, SwirlDownstreamFollowsTheAngle)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    expectSwirl(d, 15, false, 1);
}

// 30° reversed, on two cores: the split keeps each fan face with its other half.
TEST(FanOnGeneratedMesh, ReversedFanTurnsTheOtherWayOnTwoCores)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    expectSwirl(d, 30, true, 2);
}
