/*
 * Checks how patches of an OpenFOAM case are classed as walls, turbulent walls or flow-through
 * interfaces, and which result fields are offered on them. The fixture writes a small project into
 * a temporary directory before each test: turbulence settings by region, one boundary file and a
 * project file with two interfaces. The tests then pass paths and patch names to the functions
 * under test, so a changed entry in the fixture can alter the expectations of several tests.
 */
#include "post/compute/patchclasses.h"
#include "post/compute/wallyplus.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <vector>

namespace {

using vrix::test::foamDictionary;
using vrix::test::writeCaseFile;

// The count of five leaves out the commented-out patch. The face ranges follow on from one
// another: inlet takes faces 10 to 13, so hotWall starts at 14.
const QString kBoundary = QStringLiteral(
    "5\n(\n"
    "    inlet { type patch; nFaces 4; startFace 10; }\n"
    "    \"hotWall\" { type wall; nFaces 4; startFace 14; }\n"
    "    A_slave { type mappedWall; nFaces 2; startFace 18; }\n"
    "    A_master { type mappedWall; nFaces 2; startFace 20; }\n"
    "    // walls { type wall; }\n"
    "    baffle_wall { type wall; nFaces 2; startFace 22; }\n"
    ")\n");

// A project whose Solution case is turbulent in the region "fluid" only, with a fan interface F
// in the project file.
class PatchClasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        project = dir.path() + "/Demo";
        const QString solution = project + "/Solution";
        ASSERT_TRUE(writeCaseFile(solution + "/constant/turbulenceProperties",
                                  foamDictionary("turbulenceProperties",
                                                 "simulationType RAS; // LES\n"
                                                 "RAS { turbulence off; }\n")));
        // The commented-out laminar setting comes first, so a parser that kept comments would take
        // fluid for laminar and drop it from the expected list.
        ASSERT_TRUE(writeCaseFile(solution + "/constant/fluid/turbulenceProperties",
                                  foamDictionary("turbulenceProperties",
                                                 "/* simulationType laminar; */\n"
                                                 "simulationType RAS;\n")));
        ASSERT_TRUE(writeCaseFile(solution + "/constant/solid/turbulenceProperties",
                                  foamDictionary("turbulenceProperties",
                                                 "simulationType laminar;\n")));
        ASSERT_TRUE(writeCaseFile(solution + "/constant/fluid/polyMesh/boundary",
                                  foamDictionary("boundary", kBoundary, "polyBoundaryMesh")));
        // F has no patch in the boundary file, so this entry is what describes it. Its type is
        // padded with blanks on purpose of the lookup having to cope with them.
        ASSERT_TRUE(writeCaseFile(
            project + "/demo.vrix",
            R"({"03_Setup": {"boundary_cond": {"interfaces": [
                 {"interfaceType": " fan ", "geometryName": "F"},
                 {"interfaceType": "Wall", "geometryName": "A"}]}}})"));
    }

    QTemporaryDir dir;
    QString project;
};

TEST_F(PatchClasses, TurbulentRegionsFollowTheirSettings)
{
    EXPECT_EQ(turbulentRegions(project + "/Solution"), QStringList{"fluid"});
}

TEST_F(PatchClasses, WallPatchesByTypeAndQuotedName)
{
    const QString boundary = project + "/Solution/constant/fluid/polyMesh/boundary";
    EXPECT_TRUE(isWallTypePatch(boundary, "hotWall"));
    EXPECT_TRUE(isWallTypePatch(boundary, "A_master"));
    EXPECT_FALSE(isWallTypePatch(boundary, "inlet"));
    EXPECT_FALSE(isWallTypePatch(boundary, "walls"));  // only in a comment
    EXPECT_TRUE(isTurbulentWallPatch(project, "A_1"));  // the side A_slave
    EXPECT_FALSE(isTurbulentWallPatch(project, "inlet"));
    // With an empty project path the answer is no, even for a name that is a wall in the fixture.
    EXPECT_FALSE(isTurbulentWallPatch(QString(), "hotWall"));
}

TEST_F(PatchClasses, FieldsOfferedPerPatch)
{
    struct Case {
        QString patch;
        QString field;
        bool supported;
    };
    // Velocity is refused on walls and yPlus on the inlet, while pressure is offered on a wall.
    // The fan sides F_1 and F_master take velocity, and a blank field name is refused even where U
    // is allowed.
    const std::vector<Case> cases{
        {"hotWall", "Umag", false}, {"hotWall", "p", true},  {"inlet", "yPlus", false},
        {"hotWall", "yPlus", true}, {"A_1", "yPlus", true},  {"A_1", "U", false},
        {"F_1", "U", true},         {"F_master", "Ux", true}, {"baffle_wall", "U", false},
        {"inlet", "U", true},       {"inlet", " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(patchSupportsField(c.patch, c.field, project), c.supported)
            << c.patch.toStdString() << " " << c.field.toStdString();
    EXPECT_TRUE(isFlowThroughPatch("F_2", project));
    EXPECT_FALSE(isFlowThroughPatch("A_2", project));
    EXPECT_FALSE(isFanOrPorousInterfacePatch("A_2", project));
}

}  // namespace
