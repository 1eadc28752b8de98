/*
 * Checks the answers given when nobody is asked, then a scoped scripted prompt that hands out
 * queued answers, records the messages shown and gives way to the headless prompt when its scope
 * ends.
 */
#include "platform/prompt.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

using vrix::Prompt;

TEST(Prompt, HeadlessAnswersDefaultsWithoutBlocking)
{
    EXPECT_EQ(Prompt::question(nullptr, "t", "q?"), Prompt::Yes);
    EXPECT_EQ(Prompt::question(nullptr, "t", "q?", Prompt::Yes | Prompt::No, Prompt::No),
              Prompt::No);
    EXPECT_EQ(Prompt::information(nullptr, "t", "i"), Prompt::Ok);
    // Starts true so that the check below proves the call cleared it; an empty text alone does not
    // tell a cancelled input from an empty one.
    bool ok = true;
    EXPECT_TRUE(Prompt::current().text(nullptr, {}, &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(Prompt, ScriptedPromptRecordsAndAnswersThenRestores)
{
    {
        vrix::test::ScopedPrompt prompt;
        prompt->messageAnswers.enqueue(Prompt::No);
        prompt->fileAnswers.enqueue("/tmp/x.step");
        prompt->inputAnswers.enqueue(QVariant(2.5));
        EXPECT_EQ(Prompt::warning(nullptr, "Title", "Careful"), Prompt::No);
        EXPECT_EQ(Prompt::current().openFileName(nullptr, {}), "/tmp/x.step");
        bool ok = false;
        EXPECT_DOUBLE_EQ(Prompt::current().number(nullptr, {}, &ok), 2.5);
        EXPECT_TRUE(ok);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].icon, Prompt::Icon::Warning);
        EXPECT_EQ(prompt->texts(), QStringList{"Careful"});
    }
    EXPECT_NE(dynamic_cast<vrix::HeadlessPrompt*>(&Prompt::current()), nullptr);
}
