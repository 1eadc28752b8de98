/*
 * Pins down the exact text of a log line: the level picks the label, and the message comes last. A
 * non-empty code gets its own brackets at level 2, while the codes given at levels 0 and 1 are
 * left out.
 */
#include "base/logger.h"

#include <gtest/gtest.h>

TEST(Logger, LineFormats)
{
    struct Case {
        int level;
        const char* code;
        const char* message;
        QString expected;
    };
    // Percent markers in a code or message must survive; chained QString::arg calls would
    // substitute into text already inserted.
    const Case cases[] = {
        {2, "ERR001", "Failed", QString::fromUtf8("[❌ Error][ERR001] Failed")},
        {2, "", "Failed", QString::fromUtf8("[❌ Error] Failed")},
        {1, "WRN008", "x", QString::fromUtf8("[⚠️ Warning] x")},
        {0, "C", "started", QString::fromUtf8("[ℹ️ Info] started")},
        {3, "", "odd", QStringLiteral("[] odd")},
        {2, "%2", "keeps %1 and %3", QString::fromUtf8("[❌ Error][%2] keeps %1 and %3")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logger::formatLine(c.level, c.code, c.message), c.expected) << c.message;
}

TEST(Logger, LabelsUseTheExactCharacters)
{
    // U+FE0F is invisible in source text, so the characters are spelled as code points.
    EXPECT_EQ(Logger::levelLabel(0), QString(QChar(0x2139)) + QChar(0xFE0F) + " Info");
    EXPECT_EQ(Logger::levelLabel(1), QString(QChar(0x26A0)) + QChar(0xFE0F) + " Warning");
    EXPECT_EQ(Logger::levelLabel(2), QString(QChar(0x274C)) + " Error");
}

TEST(Logger, WithoutAWindowNothingFails)
{
    Logger::instance().log(2, "ERR999", "dropped");
    SUCCEED();
}
