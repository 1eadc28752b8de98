/*
 * Runs name lists through the filter for shown result patches, and single names through the two
 * maps between interface sides and shown patches, comparing with fixed answers.
 */
#include "post/compute/resultpatchnames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ResultPatchNames, InterfaceSidesReplaceTheirWallAndSortByCodeUnit)
{
    struct Case {
        QStringList names;
        QStringList shown;
    };
    const std::vector<Case> cases{
        {{"A", "A_master", "A_slave", "B"}, {"A_1", "A_2", "B"}},
        {{"a", "A_1", "A_2"}, {"A_1", "A_2", "a"}},
        {{" inlet ", "", "inlet", "outlet"}, {"inlet", "outlet"}},
        {{"Wall", "wall_SLAVE"}, {"wall_1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultPatchNames(c.names), c.shown) << c.names.join(',').toStdString();
}

TEST(ResultPatchNames, SidesMapBothWays)
{
    // The slave side is shown as _1 and the master side as _2, so _3 comes back unchanged; the
    // input is trimmed first.
    EXPECT_EQ(interfaceSideFromPatchName(" A_1 "), "A_slave");
    EXPECT_EQ(interfaceSideFromPatchName("A_2"), "A_master");
    EXPECT_EQ(interfaceSideFromPatchName("A_3"), "A_3");
    EXPECT_EQ(patchNameFromInterfaceSide("A_Master"), "A_2");
    EXPECT_EQ(patchNameFromInterfaceSide("A_slave"), "A_1");
    EXPECT_EQ(patchNameFromInterfaceSide("inlet"), "inlet");
}

}  // namespace
