/*
 * Checks three pure rules applied when a saved setup is read back: the solver name picked from the
 * flow choices, the physics flags corrected so they agree with each other, and the region found
 * for a role. The flag test keeps one stored setup and changes it step by step, so each check
 * depends on the edits made before it.
 */
#include "setup/stage/restoredphysics.h"

#include <gtest/gtest.h>

namespace {

// Rows that set several flags at once prove the precedence. With vof, mixture, type 2, heat and
// high speed all set the answer is still interFoam; drop vof and mixture beats type 2.
TEST(SolverApplicationNameTest, FirstRuleThatAppliesWins)
{
    struct Case {
        // Filled by position, so swapping two bool members of SolverChoice would still compile but
        // test other cases.
        SolverChoice choice;
        const char* name;
    };
    // vof, mixture, type, steady, incompressible, heat, high speed
    const Case cases[] = {
        {{false, false, 1, true, true, false, false}, "simpleFoam"},
        {{false, false, 1, false, true, false, false}, "pimpleFoam"},
        {{true, true, 2, true, false, true, true}, "interFoam"},
        {{true, false, 1, false, true, false, false}, "interFoam"},
        {{false, true, 2, true, false, true, false}, "rhoReactingFoam"},
        {{false, false, 2, true, true, true, false}, "chtMultiRegionSimpleFoam"},
        {{false, false, 2, false, false, true, true}, "chtMultiRegionFoam"},
        {{false, false, 1, true, true, true, false}, "buoyantBoussinesqSimpleFoam"},
        {{false, false, 1, false, true, true, false}, "buoyantBoussinesqPimpleFoam"},
        {{false, false, 1, true, false, true, true}, "sonicFoam"},
        {{false, false, 1, false, false, true, true}, "sonicFoam"},
        {{false, false, 1, true, false, true, false}, "rhoSimpleFoam"},
        {{false, false, 1, false, false, true, false}, "rhoPimpleFoam"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(solverApplicationName(c.choice), QString::fromLatin1(c.name)) << c.name;
}

TEST(RestoredPhysicsTest, StoredFlagsAreMadeConsistent)
{
    setupConfig stored;
    stored.heat_transfer = false;
    stored.radiation_model = 2;
    stored.acoustic_model = 1;
    stored.high_speed = true;

    // Incompressible fluid: heat stays as stored, so radiation goes; high speed needs a
    // compressible flow.
    RestoredPhysics p = restoredPhysics(stored, 1);
    EXPECT_FALSE(p.heatTransfer);
    EXPECT_EQ(p.radiationModel, 0);
    EXPECT_TRUE(p.acoustic);
    EXPECT_FALSE(p.highSpeed);

    // Conjugate heat transfer always has heat, even stored off.
    p = restoredPhysics(stored, 2);
    EXPECT_TRUE(p.heatTransfer);
    EXPECT_EQ(p.radiationModel, 2);

    // Heat is still stored off here, so the compressible flow alone must turn it on; the high
    // speed dropped earlier returns.
    stored.flow_type = false;  // compressible
    p = restoredPhysics(stored, 1);
    EXPECT_TRUE(p.heatTransfer);
    EXPECT_TRUE(p.highSpeed);

    // Back to incompressible, which leaves the mixture as the only reason for heat.
    stored.flow_type = true;
    stored.mixture = true;
    EXPECT_TRUE(restoredPhysics(stored, 1).heatTransfer);

    stored.flow_mode = false;  // laminar: no acoustic model
    EXPECT_FALSE(restoredPhysics(stored, 1).acoustic);
}

TEST(RestoredPhysicsTest, FirstRegionWithRoleInKeyOrder)
{
    // QMap iterates in sorted key order, so beta wins over zeta although it is listed later, and
    // its FLUID must match without regard to case.
    const QMap<QString, QString> roles{
        {"zeta", "fluid"}, {"beta", "FLUID"}, {"alpha", "solid"}, {"gamma", "solid"}};
    EXPECT_EQ(firstRegionWithRole(roles, "fluid"), "beta");
    EXPECT_EQ(firstRegionWithRole(roles, "solid"), "alpha");
    EXPECT_EQ(firstRegionWithRole(roles, "porous"), "");
}

}  // namespace
