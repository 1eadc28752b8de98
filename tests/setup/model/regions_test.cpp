/*
 * Checks how the mesh's zones, patches and internal surface files are turned into fluid and solid
 * regions, patch pairs and patch names. Most tests write small mesh files by hand into a temporary
 * project and ask the setup or the free functions about them; one builds its zones with OpenFOAM.
 * The answers follow the files on disk: tests rewrite a file between two calls and expect the next
 * call to see it. Names typed by a user are trimmed before they are compared or joined.
 */
#include "setup/model/foamcases.h"
#include "setup/model/patchnames.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vrix::test;

namespace {
// Writes just the list of names, which is enough for the region queries. The count is fixed at 2,
// so pass two names separated by a blank.
void writeZones(const QString& project, const QString& names)
{
    ASSERT_TRUE(writeCaseFile(project + "/Mesh/constant/polyMesh/cellZones",
                              QString("names 2 (%1)\n").arg(names)));
}
}  // namespace

TEST(Regions, RolesOfTheMeshZones)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    // Without a zone file the lists are empty, but the single names still fall back to "fluid" and
    // "solid", so a caller gets a usable name.
    EXPECT_TRUE(setup.fluidRegions().isEmpty());
    EXPECT_EQ(setup.fluidRegionName(), "fluid");
    EXPECT_EQ(setup.solidRegionName(), "solid");

    writeZones(dir.path(), "A B");
    // The stored region is not a zone of the mesh, so it is passed over: the first zone becomes
    // the fluid and the other one the solid.
    setup.fluidRegion = "nozone";
    EXPECT_EQ(setup.fluidRegions(), QStringList{"A"});
    EXPECT_EQ(setup.solidRegions(), QStringList{"B"});
    setup.setDomainRoles({{"B", "Fluid"}});
    // The setter stores roles in lower case, so the capital spelling is put into the map directly.
    // The region lists accept it all the same, and A, which has no role, counts as solid.
    setup.domain_roles["B"] = "Fluid";
    EXPECT_EQ(setup.fluidRegions(), QStringList{"B"});
    EXPECT_EQ(setup.solidRegions(), QStringList{"A"});
    // The two-phase branch takes a role spelled exactly "fluid" only.
    setup.vof = true;
    setup.fluidRegion.clear();
    // With "Fluid" not matching and no stored fluid region, the name comes from the key of the
    // initial conditions.
    setup.vof_initial_conditions = {{"init", setupVofInitialCondition()}};
    EXPECT_EQ(setup.fluidRegionName(), "init");
}

TEST(Regions, TopoSetZonesWithoutRoles)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    // The two boxes meet at x = 0.4. No role is set, so the order of the zones in the mesh
    // decides: A is the fluid and B the solid.
    ASSERT_TRUE(addCellZones(mesh, {{"A", {-1, -1, -1}, {0.4f, 1, 1}},
                                    {"B", {0.4f, -1, -1}, {1, 1, 1}}}));
    ::Setup setup;
    setup.setPath(dir.path());
    EXPECT_EQ(setup.fluidRegions(), QStringList{"A"});
    EXPECT_EQ(setup.solidRegions(), QStringList{"B"});
    EXPECT_EQ(setup.fluidRegionName(), "A");
    EXPECT_EQ(setup.solidRegionName(), "B");
}

TEST(Regions, FanDirectionFollowsTheOrderOfTheHalves)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    strInterface fan;
    fan.geometryName = "f";
    const QString boundary = dir.filePath("Mesh/constant/polyMesh/boundary");
    // The slave half stands before the master, which turns the flow round. Setting fanReverse
    // turns it round once more, back to not reversed.
    ASSERT_TRUE(writeCaseFile(boundary, "2\n(\nf_slave\n{\n}\nf_master\n{\n}\n)\n"));
    EXPECT_TRUE(setup.fanFlowReversed(fan));
    fan.fanReverse = true;
    EXPECT_FALSE(setup.fanFlowReversed(fan));
    ASSERT_TRUE(writeCaseFile(boundary, "1\n(\nf_master\n{\n}\n)\n"));
    // With only one half in the boundary there is no order to compare, so fanReverse alone
    // decides, and it is still set.
    EXPECT_TRUE(setup.fanFlowReversed(fan));
    EXPECT_EQ(existingInterfacePatches(dir.path(), fan), QStringList{"f_master"});
}

TEST(Regions, InternalInterfaceSurfaces)
{
    QTemporaryDir dir;
    EXPECT_TRUE(internalInterfaceSurfaceNames(dir.path()).isEmpty());
    const QString internal = dir.path() + "/Mesh/constant/triSurface/internal/";
    ASSERT_TRUE(writeCaseFile(internal + "Interface.stl", "solid s\nendsolid s\n"));
    // A surface with the generic name "Interface" is not listed; the file stays in the folder for
    // the second query as well.
    EXPECT_TRUE(internalInterfaceSurfaceNames(dir.path()).isEmpty());
    for (const char* name : {"fan2.stl", "Fan1.stl", "fan2 .stl", "notes.txt"})
        ASSERT_TRUE(writeCaseFile(internal + name, "solid s\nendsolid s\n"));
    // Four files give two names: "fan2 .stl" trims to a second "fan2" and is dropped, and the text
    // file is no surface. The result is sorted, not in the order of writing.
    EXPECT_EQ(internalInterfaceSurfaceNames(dir.path()), (QStringList{"Fan1", "fan2"}));
}

TEST(Regions, PatchNameRules)
{
    strInterface f;
    f.geometryName = " fan1 ";
    EXPECT_EQ(interfaceMasterPatch(f), "fan1_master");
    EXPECT_EQ(interfaceSlavePatch(f), "fan1_slave");
    // An empty geometry name must give an empty patch name, not a bare "_master". An explicit
    // patch name is trimmed and used instead of the derived one.
    f.geometryName.clear();
    EXPECT_EQ(interfaceMasterPatch(f), "");
    f.patchSlave = " s ";
    EXPECT_EQ(interfaceSlavePatch(f), "s");

    strWall w;
    w.geometryName = " w ";
    w.patchMaster = "a";
    EXPECT_EQ(wallPatchNames(w), QStringList{"w"});
    w.patchSlave = "b";
    EXPECT_EQ(wallPatchNames(w), QStringList({"a", "b"}));

    // Either the word "wall" alone or "wall-" at the start counts, whatever the case and outer
    // blanks; "walls" does not.
    for (const char* name : {"Wall", " wall-top", "WALL-x"})
        EXPECT_TRUE(isWallPatchName(name)) << name;
    for (const char* name : {"walls", "mywall"})
        EXPECT_FALSE(isWallPatchName(name)) << name;

    // A patch starting with the region's name and a separator matches under either prefix, but a
    // coupling patch such as "a_to_b" does not. Otherwise the words in the name decide: "solid"
    // counts only as a whole word, so "a_solid_b" matches "solid-" and "solidity" does not, while
    // "inlet_main" goes with the fluid. An unknown prefix matches nothing here.
    const struct {
        const char* patch;
        const char* region;
        const char* prefix;
        bool expected;
    } cases[] = {
        {"minX", "heater", "fluid-", false},      {"a_to_b", "a", "solid-", false},
        {"heater-top", "heater", "solid-", true}, {"heater-top", "heater", "", true},
        {"inlet_main", "air", "fluid-", true},    {"box-solid", "air", "fluid-", false},
        {"box_solid", "air", "solid-", true},     {"inlet_main", "air", "solid-", false},
        {"Solid-x", "air", "solid-", true},       {"solidity", "air", "solid-", false},
        {"a_solid_b", "air", "solid-", true},     {"x", "air", "other-", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patchNameMatchesRegion(c.patch, c.region, c.prefix), c.expected) << c.patch;
    EXPECT_EQ(regionPairPatchName(" a", "b "), "a_to_b");
    EXPECT_EQ(regionPairPatchName("a", " "), "");

    // The argument is changed too: it is trimmed in place, while the returned copy also has its
    // blank and "#" replaced by underscores.
    QString name = " my zone#1 ";
    EXPECT_EQ(sanitizeName(name), "my_zone_1");
    EXPECT_EQ(name, "my zone#1");
    EXPECT_EQ(uniqueTrimmedNames({" a", "", "a ", "b", "  "}), QStringList({"a", "b"}));

    strWall owned;
    EXPECT_FALSE(isSolidSideWall(owned, " ", "r"));
    EXPECT_TRUE(isSolidSideWall(owned, "wall-x", "r"));
    // Ownership by the solid outweighs the name: a patch that is not called a wall now passes.
    owned.solidOwned = true;
    EXPECT_TRUE(isSolidSideWall(owned, "anything", "r"));
}

TEST(Regions, WallsAndInterfacesNameTheirPairOrThemselves)
{
    const struct {
        const char* name;
        const char* master;
        const char* slave;
        QStringList expected;
    } rows[] = {
        {"w", "m", "s", {"m", "s"}},
        {" w ", " m ", " s ", {"m", "s"}},
        {" w ", "m", "", {"w"}},  // a master without its slave names the wall alone
        {"w", "", "s", {"w"}},
        {"  ", "", "", {}},
    };
    // The same rows go through walls and interfaces because both must follow one rule: the pair
    // when both patches are given, otherwise the trimmed geometry name, and nothing when that is
    // blank.
    for (const auto& row : rows) {
        strWall wall;
        wall.geometryName = row.name;
        wall.patchMaster = row.master;
        wall.patchSlave = row.slave;
        EXPECT_EQ(wallPatchNames(wall), row.expected) << row.name << "|" << row.master;
        strInterface interface;
        interface.geometryName = row.name;
        interface.patchMaster = row.master;
        interface.patchSlave = row.slave;
        EXPECT_EQ(interfacePatchNames(interface), row.expected) << row.name << "|" << row.master;
    }
}

TEST(Regions, RegionPatchesOfASplitMesh)
{
    QTemporaryDir dir;
    // Only the Solution case has the split mesh.
    ASSERT_TRUE(writeCaseFile(dir.filePath("Solution/constant/heater/polyMesh/boundary"),
                              "4\n(\nheater_to_air\n{\n}\nHEATER_TO_AIR\n{\n}\nminX\n{\n}\n"
                              "closed_geometry\n{\n}\nheater-top\n{\n}\nbottom\n{\n}\n)\n"));
    // This folder is never created. The readers must find the boundary file in the Solution folder
    // beside it.
    const QString setupCase = dir.filePath("Setup");
    EXPECT_EQ(regionBoundaryPatchNames(setupCase, "heater").size(), 6);
    // The "_to_" form is matched with its case, so the upper-case twin is not taken as coupled.
    EXPECT_EQ(regionCoupledPatches(setupCase, "heater"), QStringList{"heater_to_air"});
    // A patch belongs to the region when the region's boundary lists it, regardless of case. "top"
    // is not listed, and "heater-top" does not stand in for it. For "other", which has no boundary
    // file, the name alone decides.
    EXPECT_TRUE(patchBelongsToRegion(setupCase, "BOTTOM", "heater", "solid-"));
    EXPECT_FALSE(patchBelongsToRegion(setupCase, "top", "heater", "solid-"));
    EXPECT_TRUE(patchBelongsToRegion(setupCase, "solid-top", "other", "solid-"));
    // Of the six patches, minX, heater-top and bottom are left out; the rest keep the order of the
    // file, and both spellings of the coupled name remain.
    EXPECT_EQ(regionExternalPatches(dir.filePath("Solution"), "heater", "bottom", {}),
              QStringList({"heater_to_air", "HEATER_TO_AIR", "closed_geometry"}));
    EXPECT_TRUE(regionCoupledPatches(setupCase, " ").isEmpty());
}
