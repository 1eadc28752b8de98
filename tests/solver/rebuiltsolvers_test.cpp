// The solvers that rebuild each cell's velocity from its face fluxes, as the program starts
// them: a flow on a mesh whose inner points were moved by a few micrometres (a hundredth of a
// per cent of a cell, as snappyHexMesh leaves the cells near every surface) must stay the flow
// of the unmoved mesh. Debian's own executables of these solvers fail this by orders of
// magnitude: their reconstruction reads velocity components it has already overwritten,
// which only cancels on cells that are exact axis-aligned boxes.
#include "platform/openfoam.h"
#include "setup/model/material.h"
#include "setup/model/meshreaders.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "solvercase.h"
#include "solver/dicttext.h"
#include "solver/solver.h"
#include "support/channelcase.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>

using namespace vrix::test;

namespace {

struct SolverCaseKind {
    const char* application;
    std::function<void(::Setup&)> configure;
    bool conjugate = false;
};

void heatedWalls(::Setup& s)
{
    s.heat_transfer = true;
    s.flow_mode = false;
    s.walls[0].thermalType = QStringLiteral("fixedValue");
    s.walls[0].temperature = 320;
}

void transient(::Setup& s)
{
    s.steady = false;
    s.time_step = 0.002;
    s.total_step = 0.006;
    s.write_interval = 3;
}

const SolverCaseKind kKinds[] = {
    {"buoyantBoussinesqSimpleFoam", heatedWalls},
    {"buoyantBoussinesqPimpleFoam",
     [](::Setup& s) {
         heatedWalls(s);
         s.buoyancy = true;
         s.g = {0, -9.81, 0};
         transient(s);
     }},
    {"chtMultiRegionSimpleFoam", heatedWalls, true},
    {"chtMultiRegionFoam",
     [](::Setup& s) {
         heatedWalls(s);
         transient(s);
     },
     true},
    {"interFoam",
     [](::Setup& s) {
         s.flow_mode = false;
         setChannelPhysics(s, ChannelPhysics{.vof = true});
         transient(s);
         s.time_step = 0.0005;
         s.total_step = 0.0015;
     }},
};

// Moves every point of the mesh that lies on no boundary face by up to `amount` in each
// direction (a fixed sequence, so both runs of a case move alike). False when the mesh could not
// be read or written.
bool moveInnerPoints(const QString& meshDir, double amount)
{
    const QString pointsPath = meshDir + "/points";
    auto points = readPolyMeshPointsExact(pointsPath);
    int32_t firstBoundaryFace = std::numeric_limits<int32_t>::max();
    for (const PatchFaceRange& range : readPatchFaceRanges(meshDir + "/boundary"))
        if (range.nFaces > 0)
            firstBoundaryFace = std::min(firstBoundaryFace, range.startFace);
    std::set<int32_t> onBoundary;
    int32_t face = 0;
    if (points.empty() ||
        !forEachPolyMeshFace(meshDir + "/faces", [&](const std::vector<int32_t>& labels) {
            if (face++ >= firstBoundaryFace)
                onBoundary.insert(labels.begin(), labels.end());
        }))
        return false;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-amount, amount);
    int moved = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (onBoundary.count(int32_t(i)))
            continue;
        for (double& c : points[i])
            c += offset(random);
        ++moved;
    }
    if (moved == 0)
        return false;
    QString list = QString::number(points.size()) + "\n(\n";
    for (const auto& p : points)
        list += QString::asprintf("(%.17g %.17g %.17g)\n", p[0], p[1], p[2]);
    list += ")\n";
    return writeCaseFile(pointsPath, foamDictionary("points", list, "vectorField"));
}

// The channel at the scale of the parts users mesh: 80 x 40 x 20 mm in cells of 4 by 6.7 mm.
ChannelLayout smallChannel()
{
    ChannelLayout layout = projectChannelLayout();
    layout.length = 0.08;
    layout.height = 0.04;
    layout.depth = 0.02;
    return layout;
}

// The channel project of the kind, its inner points moved by `move` metres, with its Solution
// case ready to run; empty on failure.
QString writeProject(const QString& project, const SolverCaseKind& kind, double move)
{
    // A conjugate channel is air below y = 20 mm, steel above.
    const QList<BoxZone> zones =
        kind.conjugate ? QList<BoxZone>{{"air", {-1, -1, -1}, {1, 0.02f, 1}},
                                        {"steel", {-1, 0.02f, -1}, {1, 1, 1}}}
                       : QList<BoxZone>{};
    if (!makeProjectChannel(project, zones, {}, {}, smallChannel()) ||
        (move > 0 && !moveInnerPoints(project + "/Mesh/constant/polyMesh", move)))
        return {};
    ::Setup setup;
    setup.setPath(project);
    setChannelRecords(setup, 3);
    setup.fluidMaterial = lookupMaterial("Air");
    kind.configure(setup);
    if (kind.conjugate) {
        setup.solidMaterial = lookupMaterial("Steel");
        setup.simulation_type = 2;
        setup.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        // The Setup case is written for the split regions, as the Setup stage writes it.
        if (splitToSolution(project).isEmpty())
            return {};
    }
    if (!generateCase(setup).written ||
        !writeCaseFile(project + "/channel.vrix",
                       setupProjectJson(setup.steady, setup.time_step, setup.write_interval)))
        return {};
    return copyToSolution(project);
}

// The fluid's velocity at the run's last written time, cell by cell.
std::vector<std::array<double, 3>> lastVelocity(const QString& solution, bool conjugate)
{
    double last = -1;
    QString lastName;
    for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (number && t > last) {
            last = t;
            lastName = name;
        }
    }
    std::vector<std::array<double, 3>> cells;
    if (last <= 0)
        return cells;
    const QString text = QString::fromUtf8(
        fileBytes(solution + "/" + lastName + (conjugate ? "/air/U" : "/U")));
    static const QRegularExpression list(
        "internalField\\s+nonuniform\\s+List<vector>\\s*\\d+\\s*\\(([^;]*)\\)\\s*;");
    static const QRegularExpression vector("\\(\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*\\)");
    for (auto it = vector.globalMatch(list.match(text).captured(1)); it.hasNext();) {
        const QRegularExpressionMatch v = it.next();
        cells.push_back({v.captured(1).toDouble(), v.captured(2).toDouble(), v.captured(3).toDouble()});
    }
    return cells;
}

class RebuiltSolvers : public ::testing::TestWithParam<SolverCaseKind> {};

// Failure messages name the solver, not the record's bytes.
[[maybe_unused]] void PrintTo(const SolverCaseKind& kind, std::ostream* out)
{
    *out << kind.application;
}

}  // namespace

TEST_P(RebuiltSolvers, FlowOnSlightlyMovedCellsStaysTheFlowOfBoxCells)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const SolverCaseKind& kind = GetParam();
    const QString app = QString::fromLatin1(kind.application);
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    // The program starts the executable the set-up built, not Debian's.
    ASSERT_TRUE(install.isRebuilt(app)) << "no rebuilt " << kind.application << " in "
                                        << install.solversDir.toStdString();
    EXPECT_EQ(install.executable(app).toStdString(),
              QDir(install.solversDir).filePath(app).toStdString());

    ScopedPrompt prompt;
    QTemporaryDir dir;
    std::vector<std::array<double, 3>> velocity[2];
    for (int moved = 0; moved < 2; ++moved) {
        SCOPED_TRACE(moved ? "moved" : "boxes");
        const QString solution =
            writeProject(dir.path() + (moved ? "/Moved" : "/Boxes"), kind, moved ? 1e-6 : 0);
        ASSERT_FALSE(solution.isEmpty());
        ASSERT_EQ(applicationFromControlDict(solution), app);
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        LogCapture log;
        solver.run(solution, 1, false);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(180000));
        EXPECT_TRUE(log.lines.join('\n').contains("Solver executable: " + install.executable(app)))
            << log.lines.join('\n').toStdString();
        const QString text = QString::fromUtf8(fileBytes(solution + "/log." + app));
        ASSERT_TRUE(text.contains("\nEnd")) << text.right(3000).toStdString();
        velocity[moved] = lastVelocity(solution, kind.conjugate);
        ASSERT_FALSE(velocity[moved].empty());
    }
    ASSERT_EQ(velocity[0].size(), velocity[1].size());
    double largest = 0, difference = 0;
    for (size_t i = 0; i < velocity[0].size(); ++i)
        for (int c = 0; c < 3; ++c) {
            largest = std::max(largest, std::abs(velocity[0][i][size_t(c)]));
            difference = std::max(difference, std::abs(velocity[1][i][size_t(c)] -
                                                        velocity[0][i][size_t(c)]));
        }
    ASSERT_GT(largest, 0);
    // Points moved by a micrometre in cells of 4 to 7 mm change the flow by about as little.
    EXPECT_LT(difference, 2e-3 * largest) << "largest velocity " << largest;
    std::printf("%s: largest velocity %.6g m/s, largest change on the moved mesh %.3g m/s\n",
                kind.application, largest, difference);
}

INSTANTIATE_TEST_SUITE_P(FluxReconstruction, RebuiltSolvers, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<SolverCaseKind>& info) {
                             return std::string(info.param.application);
                         });
