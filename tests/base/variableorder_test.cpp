/*
 * Checks the comparison that sorts variable names: listed ones by priority, then the others
 * alphabetically without regard to case, then turbulence scales such as k, omega and Epsilon.
 */
#include "base/variableorder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

TEST(VariableOrder, PriorityThenNamesThenTurbulenceScales)
{
    // Keys are lower case, yet "U" and "UMAG" must find them.
    const QHash<QString, int> priority = {{"umag", 0}, {"u", 1}, {"t", 2}};
    const auto sorted = [&](QStringList names) {
        std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            return variableOrderLess(priority, a, b);
        });
        return names;
    };
    EXPECT_EQ(sorted({"omega", "U", "zeta", "T", "k", "Mach", "alpha"}),
              (QStringList{"U", "T", "alpha", "Mach", "zeta", "k", "omega"}));
    EXPECT_EQ(sorted({"Epsilon", "beta", "UMAG", "t"}),
              (QStringList{"UMAG", "t", "beta", "Epsilon"}));
    // Names equal without case keep their order.
    EXPECT_EQ(sorted({"Beta", "beta", "BETA"}), (QStringList{"Beta", "beta", "BETA"}));
    // Equal names must not precede each other, as std::stable_sort requires a strict weak
    // ordering.
    EXPECT_FALSE(variableOrderLess(priority, "u", "U"));
    EXPECT_TRUE(variableOrderLess({}, "zeta", "k"));
}
