/*
 * Checks how domain names are found for a case folder and how a domain gets its fluid or solid
 * role. The Project tests write small case files into a temporary folder and ask for the names
 * again after a change, so within a test the order of the writes matters: a later step builds on
 * the files left by earlier ones. The DomainRoles test touches no files and runs a table of inputs
 * through refreshDomainRoles.
 */
#include "setup/stage/domainzones.h"

#include "setup/model/foamcases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using vrix::test::writeCaseFile;

namespace {

// cellZones as OpenFOAM v1912's topoSet writes it: the zones are the list's blocks, there is
// no "names" entry.
const char* const toposetCellZones =
    R"(/*--------------------------------*- C++ -*----------------------------------*\
  =========                 |
  \\      /  F ield         | OpenFOAM: The Open Source CFD Toolbox
   \\    /   O peration     | Website:  https://openfoam.org
    \\  /    A nd           | Version:  v1912
     \\/     M anipulation  |
\*---------------------------------------------------------------------------*/
FoamFile
{
    version     2.0;
    format      ascii;
    class       regIOobject;
    location    "constant/polyMesh";
    object      cellZones;
}
// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

2
(
fluid
{
    type cellZone;
cellLabels      List<label> 3(0 1 2);
}

heater
{
    type cellZone;
cellLabels      List<label> 1(3);
}

)

// ************************************************************************* //
)";

// Covers the untidy entries a zone list may hold: blanks around a name, a blank name, a name
// repeated once trimmed, an entry that is no object, and a zone with neither flag. Read back, "
// fan " becomes "fan", the two filters become one, and "box" appears in neither list.
const char* const projectZones = R"({"02_Mesh": {"zones": [
    {"name": " fan ", "rotating": true},
    {"name": "filter", "porous": true},
    {"name": "  ", "porous": true},
    {"name": "filter ", "porous": true},
    "not an object",
    {"name": "box"}
]}})";

class Project : public ::testing::Test {
protected:
    QString dir() const { return tmp.path() + "/Case"; }
    void write(const QString& relative, const QString& text)
    {
        // ASSERT_TRUE returns from this helper, not from the test that called it, so a failed
        // write is recorded and the test body goes on.
        ASSERT_TRUE(writeCaseFile(dir() + "/" + relative, text));
    }
    void zones(const QString& folder, const QString& text)
    {
        write(folder + "/constant/polyMesh/cellZones", text);
    }
    QTemporaryDir tmp;
};

}  // namespace

TEST_F(Project, DomainNamesFromTheCaseFolders)
{
    // Nothing is written yet. A case without zones falls back to the one name "Fluid", and a
    // missing file reads as an empty list.
    EXPECT_EQ(meshDomainNames(dir()), QStringList{"Fluid"});
    EXPECT_TRUE(readCellZoneNamesEntry(dir() + "/none").isEmpty());

    // The three folders are filled in turn and none is cleared, so the changing answer shows the
    // precedence: Solution wins over Setup, and Mesh over both.
    zones("Setup", "names 1 (setupOnly)");
    EXPECT_EQ(meshDomainNames(dir()), QStringList{"setupOnly"});
    // The keyword is found in capitals and the list may run over lines. The entry itself keeps the
    // repeated "a"; the domain list drops it and keeps the order of first appearance.
    zones("Solution", "NAMES 2 ( a\n b a )");
    EXPECT_EQ(readCellZoneNamesEntry(dir() + "/Solution/constant/polyMesh/cellZones"),
              QStringList({"a", "b", "a"}));
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"a", "b"}));
    zones("Mesh", toposetCellZones);
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"fluid", "heater"}));
}

TEST_F(Project, GenericRegionNamesTakeTheRegionSurfaces)
{
    // Names made of "region" and a number are placeholders, whatever their case. With no region
    // surfaces to take names from, they stay.
    zones("Mesh", "names 2 (region0 Region1)");
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"region0", "Region1"}));
    // Two surfaces match the two placeholder names in number, so their base names replace them.
    // The suffix matches in either case, and notes.txt is not counted.
    write("Mesh/constant/triSurface/regions/heater.stl", "solid\n");
    write("Mesh/constant/triSurface/regions/fluid.STL", "solid\n");
    write("Mesh/constant/triSurface/regions/notes.txt", "");
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"fluid", "heater"}));
    EXPECT_EQ(regionSurfaceNames(dir(), 0), QStringList({"fluid", "heater"}));

    // Just the last suffix is cut, which leaves "a.b". Three surfaces against two regions no
    // longer match in number, so the mesh's own names come back.
    write("Mesh/constant/triSurface/regions/a.b.stl", "solid\n");
    EXPECT_EQ(regionSurfaceNames(dir(), 0), QStringList({"a.b", "fluid", "heater"}));
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"region0", "Region1"}));

    // The numbers agree again, three and three, but "inner" is a real name, and one real name
    // keeps the whole list as it is.
    zones("Mesh", "names 3 (region0 inner region2)");
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"region0", "inner", "region2"}));
}

TEST_F(Project, ZonesOfTheProjectFileAreNoDomains)
{
    zones("Mesh", "names 3 (fluid fan filter)");
    EXPECT_EQ(meshDomainNames(dir()), QStringList({"fluid", "fan", "filter"}));

    write("case.vrix", projectZones);  // the folder "Case" keeps its project in "case.vrix"
    const MeshZoneNames names = meshZoneNames(dir());
    EXPECT_EQ(names.porous, QStringList{"filter"});
    EXPECT_EQ(names.rotating, QStringList{"fan"});
    EXPECT_EQ(meshDomainNames(dir()), QStringList{"fluid"});

    // With both names taken out as zones the list would be empty, so the fallback "Fluid" applies.
    zones("Mesh", "names 2 (fan filter)");
    EXPECT_EQ(meshDomainNames(dir()), QStringList{"Fluid"});

    // A rewrite of the project file is seen at the next call.
    const struct {
        // The older key refinement_regions is read when "zones" is absent. A "zones" entry of the
        // wrong type still counts as present, so the second row yields nothing. A root that is no
        // object and broken JSON yield nothing as well.
        const char* text;
        QStringList porous;
    } files[] = {
        {R"({"02_Mesh": {"refinement_regions": [{"name": "old", "porous": true}]}})", {"old"}},
        {R"({"02_Mesh": {"zones": {}, "refinement_regions": [{"name": "old", "porous": true}]}})",
         {}},
        {"[1, 2]", {}},
        {"{ broken", {}},
    };
    for (const auto& file : files) {
        write("case.vrix", file.text);
        EXPECT_EQ(meshZoneNames(dir()).porous, file.porous) << file.text;
    }
    EXPECT_TRUE(meshZoneNames("  ").porous.isEmpty());
}

TEST(DomainRoles, RefreshDecidesOnlyNewNames)
{
    using Roles = QMap<QString, QString>;
    // Type 2 is the conjugate case and type 1 the fluid case. In the "kept roles" row " Solid " is
    // stored as "solid", "gone" is dropped because no such domain exists, and "c" becomes solid
    // because it equals the solid name passed in. The resulting solid domain is "a", the first
    // solid one in list order.
    const struct {
        const char* name;
        QStringList domains;
        int type;
        Roles roles;
        QString fluid, solid;
        QStringList wantDomains;
        Roles wantRoles;
        QString wantFluid, wantSolid;
    } cases[] = {
        {"fresh conjugate",
         {"fluid", "solid1", "solid2"},
         2,
         {},
         "Fluid",
         "Solid",
         {"fluid", "solid1", "solid2"},
         {{"fluid", "fluid"}, {"solid1", "solid"}, {"solid2", "solid"}},
         "fluid",
         "solid1"},
        {"fluid case, two domains",
         {"a", "b"},
         1,
         {},
         "Fluid",
         "Solid",
         {"a", "b"},
         {{"a", "fluid"}, {"b", "fluid"}},
         "a",
         "b"},
        {"fluid case, one named solid",
         {"a", "SOLID"},
         1,
         {},
         "Fluid",
         "Solid",
         {"a", "SOLID"},
         {{"a", "fluid"}, {"SOLID", "solid"}},
         "a",
         "SOLID"},
        {"kept roles, new name decided by the solid name",
         {"b", "a", "c"},
         2,
         {{"a", " Solid "}, {"b", "fluid"}, {"gone", "solid"}},
         "b",
         "c",
         {"b", "a", "c"},
         {{"a", "solid"}, {"b", "fluid"}, {"c", "solid"}},
         "b",
         "a"},
        {"missing conjugate domains added",
         {"mid"},
         2,
         {},
         "FluidZone",
         "Plate",
         {"FluidZone", "mid", "Plate"},
         {{"FluidZone", "fluid"}, {"mid", "solid"}, {"Plate", "solid"}},
         "FluidZone",
         "Plate"},
        {"generic names never added",
         {"Fluid"},
         2,
         {},
         "fluid",
         "none",
         {"Fluid"},
         {{"Fluid", "fluid"}},
         "Fluid",
         "Solid"},
        {"blank name keeps its position",
         {"a", " ", "b"},
         2,
         {},
         "Fluid",
         "Solid",
         {"a", " ", "b"},
         {{"a", "fluid"}, {"b", "solid"}},
         "a",
         "b"},
    };
    for (const auto& c : cases) {
        const DomainRoleState state =
            refreshDomainRoles(c.domains, c.type, c.roles, c.fluid, c.solid);
        EXPECT_EQ(state.domains, c.wantDomains) << c.name;
        EXPECT_EQ(state.roles, c.wantRoles) << c.name;
        EXPECT_EQ(state.fluidDomain, c.wantFluid) << c.name;
        EXPECT_EQ(state.solidDomain, c.wantSolid) << c.name;
    }
    // The comparison trims and ignores case, and an empty name counts as generic too. It takes the
    // whole name, so "fluid1" is a real one.
    for (const char* name : {"", "  ", "fluid", " SOLID", "None"})
        EXPECT_TRUE(isGenericDomainName(name)) << name;
    EXPECT_FALSE(isGenericDomainName("fluid1"));
}
