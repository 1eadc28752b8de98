// Whether an inlet's flow can reach a way out, on channels made by blockMesh with a baffle across
// them made by createBaffles, as the Mesh stage makes thin walls and flow-through interfaces.
#include "setup/model/flowpaths.h"

#include "foamcases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vrix::test;

namespace {

strInlet inlet(const QString& name, const QString& kind)
{
    strInlet r;
    r.geometryName = name;
    r.inletType = kind;
    return r;
}

strOutlet outlet(const QString& name)
{
    strOutlet r;
    r.geometryName = name;
    r.outletType = QStringLiteral("Pressure");
    return r;
}

strInterface interface(const QString& name, const QString& kind)
{
    strInterface r;
    r.geometryName = name;
    r.interfaceType = kind;
    return r;
}

}  // namespace

// A wall pair across the channel closes the inlet off from the outlet; a fan or porous baffle on
// the same pair, or a cyclic pair, lets the flow through. Pressure inlets are ways out.
TEST(FlowPaths, ThinWallAcrossTheChannelClosesTheInletOff)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString wallCase = dir.filePath("wall"), cyclicCase = dir.filePath("cyclic");
    ASSERT_TRUE(makeChannelMesh(wallCase) && addBaffle(wallCase, "screen", 0.4, "wall"));
    ASSERT_TRUE(makeChannelMesh(cyclicCase) && addBaffle(cyclicCase, "inter1", 0.4, "cyclic"));
    const QString walled = wallCase + "/constant/polyMesh";
    const QString coupled = cyclicCase + "/constant/polyMesh";
    const QList<strOutlet> out{outlet("outlet")};

    struct Case {
        const char* what;
        QString mesh;
        QList<strInlet> inlets;
        QList<strOutlet> outlets;
        QList<strInterface> interfaces;
        QStringList closed;
    };
    const Case cases[] = {
        {"thin wall", walled, {inlet("inlet", "Velocity")}, out,
         {interface("screen", "Thin wall")}, {"inlet"}},
        {"thin wall, mass flow", walled, {inlet(" inlet ", "Mass flow")}, out, {}, {"inlet"}},
        {"porous baffle", walled, {inlet("inlet", "Velocity")}, out,
         {interface("screen", "Porous")}, {}},
        {"fan", walled, {inlet("inlet", "Velocity")}, out, {interface("screen", "Fan")}, {}},
        {"pressure inlet", walled, {inlet("inlet", "Pressure")}, out, {}, {}},
        // The velocity inlet's flow may leave through an open inlet; not through one the wall
        // stands before.
        {"open inlet ahead", coupled, {inlet("inlet", "Velocity"), inlet("outlet", "Open")}, {},
         {}, {}},
        {"open inlet behind a wall", walled,
         {inlet("inlet", "Velocity"), inlet("outlet", "Open")}, {}, {}, {"inlet"}},
        {"no outlet in the mesh", walled, {inlet("inlet", "Velocity")}, {outlet("exit")}, {},
         {"inlet"}},
        {"cyclic pair", coupled, {inlet("inlet", "Velocity")}, out, {}, {}},
        {"cyclic pair, no record", coupled, {inlet("inlet", "Velocity")}, out,
         {interface("inter1", "Thin wall")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inletsWithoutOutflow(c.mesh, c.inlets, c.outlets, c.interfaces), c.closed)
            << c.what;
    EXPECT_TRUE(inletsWithoutOutflow(dir.filePath("none"), {inlet("inlet", "Velocity")}, out, {})
                    .isEmpty());

    EXPECT_TRUE(closedPocketWarning({}).isEmpty());
    EXPECT_TRUE(closedPocketWarning({"inlet"}).startsWith(
        "Inlet 'inlet' feeds a closed pocket: every face between it and the outlets is a wall or "
        "a thin wall, so no outlet can be reached from it. The flow brought in has no way out"));
    EXPECT_TRUE(closedPocketWarning({"a", "b"}).startsWith("Inlets 'a', 'b' feed closed pockets"))
        << closedPocketWarning({"a", "b"}).toStdString();
}
