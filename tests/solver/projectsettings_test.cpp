/*
 * Checks how flow-through time, mesh volume and run settings are derived from a project on disk.
 * Each test lays out a case with SolverCase, usually with a project JSON, then calls the free
 * functions or Solver::setProjectDir and compares what was read. The second test keeps one Solver
 * across several rewrites of the project file, so its steps depend on their order.
 */
#include "solvercase.h"
#include "solver/projectsettings.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::test;

namespace {

// The box is 2 long in x and 1 in y and z, so an expected time also shows which axis was used.
const QString kCheckMesh = "Mesh stats\n    Overall domain bounding box (0 0 0) (2 1 1)\n"
                           "    Total volume = 2.0000000e+00. Cell volumes OK.\n";

QString projectWithInlets(const QString& inlets, const QString& outlets = "[]")
{
    return QString(R"({"03_Setup": {"setup_set": {"heat_transfer": true},
                       "boundary_cond": {"inlets": %1, "outlets": %2}}})")
        .arg(inlets, outlets);
}

}  // namespace

TEST(ProjectSettings, FlowThroughTimeFollowsTheMainInlet)
{
    // Expected times are the box's extent along the flow divided by the speed: 2 / 4 = 0.5 in x, 1
    // / |-3| = 1/3 in y. The freestream flag is true in the second case although the velocity
    // inlet sets the time.
    const struct {
        const char* name;
        const char* inlets;
        double time;  // NaN: none
        bool freestream;
    } cases[] = {
        {"one inlet along x", R"([{"geometryName": "in", "U": 4}])", 0.5, false},
        {"a velocity inlet beats a faster freestream",
         R"([{"inletType": "Freestream", "U": 0, "V": 10}, {"inletType": "Velocity", "U": 2}])", 1.0,
         true},
        {"the faster of two velocity inlets", R"([{"V": 2}, {"V": -3}])", 1.0 / 3.0, false},
        {"a freestream inlet alone", R"([{"inletType": " freestream ", "W": 2}])", 0.5, true},
        {"no moving inlet", R"([{"U": 0}])", std::nan(""), false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c({{"../Mesh/log.checkMesh", kCheckMesh}}, projectWithInlets(t.inlets));
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool freestream = !t.freestream;
        const double time = flowThroughTime(c.project, &freestream);
        EXPECT_EQ(freestream, t.freestream);
        // NaN equals nothing, itself included, so it needs its own check.
        if (std::isnan(t.time))
            EXPECT_TRUE(std::isnan(time)) << time;
        else
            EXPECT_NEAR(time, t.time, 1e-6);
    }
    SolverCase c({{"../Mesh/log.checkMesh", kCheckMesh}}, projectWithInlets("[{\"U\": 4}]"));
    EXPECT_DOUBLE_EQ(meshTotalVolume(c.project), 2.0);
    QVector3D point;
    EXPECT_FALSE(parseVector3("1 2", &point));
    EXPECT_FALSE(parseVector3("1 2 x", &point));
    ASSERT_TRUE(parseVector3("  1\t2  3e-1 ", &point));
    EXPECT_EQ(point, QVector3D(1, 2, 0.3f));
}

TEST(ProjectSettings, ProjectDirReadsFlagsAndNamesOnce)
{
    // No checkMesh log is written here, which is why volume and time estimate are NaN below.
    SolverCase c({}, projectWithInlets(R"([{"geometryName": " in "}, {"geometryName": "in"},
                                          {"geometryName": ""}, {"geometryName": "side"}])",
                                       R"([{"geometryName": "out"}])"));
    Solver solver;
    solver.setProjectDir(c.project);
    EXPECT_EQ(solver.caseFolder(), c.solution);
    EXPECT_EQ(solver.inletNames(), QStringList({"in", "side"}));
    EXPECT_EQ(solver.outletNames(), QStringList{"out"});
    EXPECT_TRUE(solver.isSteady()) << "a missing steady flag counts as steady";
    EXPECT_TRUE(solver.heatTransfer());
    EXPECT_TRUE(std::isnan(solver.totalMeshVolume()));
    EXPECT_TRUE(std::isnan(solver.flowThroughTimeEstimate()));

    // A project file that is no JSON object leaves the flags; the names are emptied.
    writeCaseFile(c.project + "/proj.vrix", "[1, 2]");
    solver.setProjectDir(c.project);
    EXPECT_TRUE(solver.heatTransfer());
    EXPECT_TRUE(solver.inletNames().isEmpty());
    // Unlike the unreadable file above, a valid setup_set without heat_transfer switches it off.
    writeCaseFile(c.project + "/proj.vrix", R"({"03_Setup": {"setup_set": {"steady": false}}})");
    solver.setProjectDir(c.project);
    EXPECT_FALSE(solver.isSteady());
    EXPECT_FALSE(solver.heatTransfer());

    // kOmegaSSTSAS makes any case transient.
    writeCaseFile(c.project + "/proj.vrix", "{}");
    writeCaseFile(c.path("constant/turbulenceProperties"),
                  "simulationType RAS;\nRAS { RASModel kOmegaSSTSAS; }\n");
    solver.setProjectDir(c.project);
    EXPECT_FALSE(solver.isSteady());
}
