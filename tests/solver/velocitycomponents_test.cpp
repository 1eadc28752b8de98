#include "setup/model/foamcases.h"
#include "solver/velocitycomponents.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

namespace {

ChannelLayout layer(int nx, int ny, int nz, const char* front, const char* back)
{
    ChannelLayout layout;
    layout.nx = nx;
    layout.ny = ny;
    layout.nz = nz;
    layout.front.type = QLatin1String(front);
    layout.back.type = QLatin1String(back);
    return layout;
}

}  // namespace

// Meshes made by blockMesh: a slab between empty or symmetry sides, one cell thick or several,
// leaves its axis's component out; other sides or slanted faces keep all three.
TEST(VelocityComponents, SlabsBetweenConstraintSides)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ChannelLayout acrossY = layer(8, 1, 2, "symmetryPlane", "symmetryPlane");
    acrossY.walls.type = QStringLiteral("symmetry");
    const struct {
        const char* name;
        ChannelLayout layout;
        unsigned resolved;
    } cases[] = {
        {"two cells thick between symmetry sides", layer(8, 4, 2, "symmetry", "symmetry"), 3},
        {"one cell thick between symmetry sides", layer(8, 4, 1, "symmetry", "symmetry"), 3},
        {"between empty sides", layer(8, 4, 1, "empty", "empty"), 3},
        {"between an empty and a symmetry plane side", layer(8, 4, 1, "empty", "symmetryPlane"), 3},
        {"between walls", layer(8, 4, 1, "wall", "wall"), 7},
        {"a wall on one side", layer(8, 4, 1, "symmetry", "wall"), 7},
        {"one cell across y, two across z, all sides symmetry", acrossY, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(makeChannelMesh(dir.path(), c.layout));
        EXPECT_EQ(resolvedVelocityComponents(dir.path() + "/constant/polyMesh"), c.resolved);
    }

    // One cell thick between symmetry sides, but its faces across the layer are slanted: the
    // flow has a component across it.
    QTemporaryDir sheared;
    ASSERT_TRUE(makeBlockMesh(
        sheared.path(),
        "convertToMeters 1;\nvertices\n(\n    (0 0 0) (0.8 0 0) (0.8 0.4 0) (0 0.4 0)\n"
        "    (0.1 0 0.2) (0.9 0 0.2) (0.9 0.4 0.2) (0.1 0.4 0.2)\n);\n"
        "blocks ( hex (0 1 2 3 4 5 6 7) (8 4 1) simpleGrading (1 1 1) );\nedges ();\n"
        "boundary\n(\n    inlet { type patch; faces ((0 4 7 3)); }\n"
        "    outlet { type patch; faces ((1 2 6 5)); }\n"
        "    walls { type wall; faces ((0 1 5 4) (3 7 6 2)); }\n"
        "    sides { type symmetry; faces ((0 3 2 1) (4 5 6 7)); }\n);\nmergePatchPairs ();\n"));
    EXPECT_EQ(resolvedVelocityComponents(sheared.path() + "/constant/polyMesh"), 7u);

    // Nothing to read: all three.
    EXPECT_EQ(resolvedVelocityComponents(sheared.path() + "/missing"), 7u);
}

// A slab of several layers still carries flow along its axis where the case drives it there: a
// velocity given with a component along it, a swirling fan, a zone turning about another axis.
// One cell thick, nothing passes its sides whatever the case gives.
TEST(VelocityComponents, ASlabOfSeveralLayersKeepsTheComponentTheCaseDrives)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const auto velocity = [](const char* inlet) {
        return foamDictionary("U",
                              QString("dimensions [0 1 -1 0 0 0 0];\ninternalField uniform (0 0 0);\n"
                                      "boundaryField\n{\n    inlet { type fixedValue; value uniform "
                                      "%1; }\n    \".*\" { type zeroGradient; }\n}\n")
                                  .arg(inlet),
                              "volVectorField");
    };
    const auto rotating = [](const char* axis) {
        return foamDictionary("MRFProperties",
                              QString("rotor\n{\n    cellZone rotor;\n    active yes;\n"
                                      "    origin (0 0 0);\n    axis %1;\n    omega 10;\n}\n")
                                  .arg(axis));
    };
    const struct {
        const char* name;
        int layers;
        QString u, mrf;
        unsigned resolved;
    } cases[] = {
        {"flow in the plane", 3, velocity("(1 0 0)"), {}, 3},
        {"inflow across the slab", 3, velocity("(1 0 0.2)"), {}, 7},
        {"inflow across a single layer", 1, velocity("(1 0 0.2)"), {}, 3},
        {"a swirling fan",
         3,
         velocity("(1 0 0)").replace("\"\.*\"", "fan { type vrixFanSwirl; } \".*\""), {}, 7},
        {"a zone turning in the plane", 3, velocity("(1 0 0)"), rotating("(0 0 -1)"), 3},
        {"a zone turning about x", 3, velocity("(1 0 0)"), rotating("(1 0 0)"), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(makeChannelMesh(dir.path(), layer(8, 4, c.layers, "symmetry", "symmetry")));
        ASSERT_TRUE(writeCaseFile(dir.path() + "/0/U", c.u));
        if (!c.mrf.isEmpty())
            ASSERT_TRUE(writeCaseFile(dir.path() + "/constant/MRFProperties", c.mrf));
        EXPECT_EQ(resolvedVelocityComponentsOfCase(dir.path()), c.resolved);
    }
}
