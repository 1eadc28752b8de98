/*
 * Checks that filtering one name list by another keeps first occurrences in order and compares
 * case-sensitively.
 */
#include "base/namelists.h"

#include <gtest/gtest.h>

TEST(NameLists, NamesNotInKeepsOrderAndDropsRepeats)
{
    const QStringList names{"a", "b", "a", "c"};
    EXPECT_EQ(namesNotIn(names, {"b"}), QStringList({"a", "c"}));
    EXPECT_EQ(namesNotIn(names, {"B"}), QStringList({"a", "b", "c"}));
    EXPECT_EQ(namesNotIn({}, {"a"}), QStringList());
}
