// The animation dialog offscreen: its time range, its request and its player.
#include "post/stage/animdialog.h"
#include "post/toolstubs.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each TEST_F gets a new instance, so no test sees times, files or messages left by another.
// Member order matters: the prompt exists before the dialog is built and outlives it, and the
// widget pointers and the spy are initialised from a dialog that is already complete.
class AnimDialogTest : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    AnimDialog dialog;
    // Looked up by type and object name, so renaming a widget in the dialog makes the pointer null
    // here.
    QComboBox* start = dialog.findChild<QComboBox*>("comboBox_start");
    QComboBox* end = dialog.findChild<QComboBox*>("comboBox_end");
    QCheckBox* full = dialog.findChild<QCheckBox*>("checkBox_full");
    QLineEdit* repeat = dialog.findChild<QLineEdit*>("lineEdit_repeat");
    QSlider* speed = dialog.findChild<QSlider*>("horizontalSlider");
    // Keeps the arguments of each request by position: 0 start time, 1 end time, 2 speed, 3 repeat
    // count, 4 video file.
    QSignalSpy requests{&dialog, &AnimDialog::createAnimationRequested};
    const QStringList times{"0.1", "0.2", "0.3", "0.4", "0.5"};

    QStringList endItems() const
    {
        QStringList items;
        for (int i = 0; i < end->count(); ++i)
            items.append(end->itemText(i));
        return items;
    }
    // Clicks the real button, so its connection to the dialog's handler is tested too.
    void create() { QTest::mouseClick(dialog.findChild<QPushButton*>("pushButton_create"), Qt::LeftButton); }
    void play() { QTest::mouseClick(dialog.findChild<QPushButton*>("pushButton_play"), Qt::LeftButton); }
};

}  // namespace

TEST_F(AnimDialogTest, StartsWithTheFullRangeAndOnePass)
{
    EXPECT_EQ(dialog.windowTitle(), "Animation");
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(end->isEnabled());
    EXPECT_EQ(repeat->text(), "1");
    EXPECT_EQ(speed->value(), 50);
    EXPECT_EQ(speed->minimum(), 0);
    EXPECT_EQ(speed->maximum(), 99);
    int pos = 0;
    QString text = "0";
    // validate() takes both arguments by non-const reference, hence the named variables. Only "not
    // acceptable" is asked of "0", which leaves open whether it counts as intermediate or invalid.
    EXPECT_NE(repeat->validator()->validate(text, pos), QValidator::Acceptable);
    text = "9999";
    EXPECT_EQ(repeat->validator()->validate(text, pos), QValidator::Acceptable);
    // Without times Create asks for nothing.
    create();
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(AnimDialogTest, EndTimesStartAfterTheStartTime)
{
    dialog.setTimes(times, "0.3");
    EXPECT_EQ(start->currentText(), "0.1");
    // The start time itself is not offered as an end: start 0.1 leaves 0.2 to 0.5.
    EXPECT_EQ(endItems(), (QStringList{"0.2", "0.3", "0.4", "0.5"}));
    EXPECT_EQ(end->currentText(), "0.3");

    // An unknown current time selects the last; an empty one too.
    dialog.setTimes(times, "7");
    EXPECT_EQ(end->currentText(), "0.5");
    dialog.setTimes(times, QString());
    EXPECT_EQ(end->currentText(), "0.5");

    full->setChecked(false);
    EXPECT_TRUE(start->isEnabled());
    // The end is chosen before the start moves, so that the refill caused by the new start has a
    // selection to keep.
    end->setCurrentText("0.4");
    start->setCurrentText("0.3");
    EXPECT_EQ(endItems(), (QStringList{"0.4", "0.5"}));
    EXPECT_EQ(end->currentText(), "0.4");  // kept when still offered
    // The last start leaves only the last time.
    start->setCurrentText("0.5");
    EXPECT_EQ(endItems(), QStringList{"0.5"});
    // A start that is not among the times empties the list instead of offering them all.
    dialog.fillEndTimes("missing");
    EXPECT_EQ(end->count(), 0);

    dialog.setTimes({}, QString());
    EXPECT_EQ(start->count(), 0);
    EXPECT_EQ(end->count(), 0);
}

TEST_F(AnimDialogTest, CreateSendsRangeSpeedRepeatAndTheVideoInTheResultFolder)
{
    dialog.setTimes(times, "0.5");
    dialog.setResultDir("  /p/Result ");
    full->setChecked(false);
    start->setCurrentText("0.2");
    end->setCurrentText("0.4");
    // The combos were narrowed to 0.2 and 0.4 first; the requests below must still carry 0.1 and
    // 0.5.
    full->setChecked(true);  // "Full" wins over what the combos show
    speed->setValue(0);
    struct Case {
        const char* repeat;
        int passes;
    } cases[] = {{"", 1}, {"0", 1}, {"abc", 1}, {"3", 3}};
    // setText() does not refuse what the validator would, so these texts reach the Create handler.
    // Empty, zero and non-numeric input all fall back to one pass; "3" is taken as it is.
    for (const Case& c : cases) {
        repeat->setText(QString::fromLatin1(c.repeat));
        create();
    }
    // Stops the test here on a wrong count, as the loop below indexes one request per case.
    ASSERT_EQ(requests.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const QList<QVariant> r = requests.at(i);
        EXPECT_EQ(r.at(0).toString(), "0.1");
        EXPECT_EQ(r.at(1).toString(), "0.5");
        EXPECT_EQ(r.at(2).toInt(), 0);
        EXPECT_EQ(r.at(3).toInt(), cases[i].passes) << cases[i].repeat;
        // The blanks around the folder set above are trimmed before the file name is joined on.
        EXPECT_EQ(r.at(4).toString(), "/p/Result/animation.mp4");
    }
    full->setChecked(false);
    start->setCurrentText("0.2");
    end->setCurrentText("0.4");
    dialog.setResultDir(QString());
    create();
    // With "Full" off the combos decide the range, and an empty result folder leaves the bare file
    // name.
    ASSERT_EQ(requests.count(), 5);
    EXPECT_EQ(requests.at(4).at(0).toString(), "0.2");
    EXPECT_EQ(requests.at(4).at(1).toString(), "0.4");
    EXPECT_EQ(requests.at(4).at(4).toString(), "animation.mp4");
}

TEST_F(AnimDialogTest, PlayOpensOnlyAVideoThatExists)
{
    play();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages.at(0).title, "Animation");
    EXPECT_EQ(prompt->messages.at(0).text, "Create the animation first, then it can be opened here.");

    QTemporaryDir dir;
    dialog.setPreviewFile(dir.filePath("animation1.mp4"));  // missing: not taken
    EXPECT_TRUE(dialog.playFile().isEmpty());
    const QString video = dir.filePath("animation1.mp4");
    // An empty file is enough, since only its existence counts here. The temporary QFile closes at
    // the end of the statement.
    QFile(video).open(QIODevice::WriteOnly);
    dialog.setPreviewFile(video);
    EXPECT_EQ(dialog.playFile(), video);
    // The file vanishes after the dialog accepted it, so Play has to check again at the click.
    QFile::remove(video);
    play();
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages.at(1).text, "Create the animation first, then it can be opened here.");
}

using vrix::test::PathGuard;
using vrix::test::writeScript;

TEST_F(AnimDialogTest, PlayStartsThePlayerFromPathOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("animation1.mp4");
    QFile(video).open(QIODevice::WriteOnly);
    dialog.setPreviewFile(video);

    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    const QString record = dir.filePath("played.txt");
    // The record appears whole, by a rename: the test reads it as soon as it exists.
    ASSERT_TRUE(writeScript(bin + "/ffplay", "#!/bin/sh\necho \"$@\" > '" + record.toUtf8() +
                                                 ".part' && mv '" + record.toUtf8() + ".part' '" +
                                                 record.toUtf8() + "'\n"));
    {
        // The block ends the guard's life before the script is replaced for the next part.
        PathGuard path(bin, false);
        play();
        // The player is a separate process and may write its record after play() has returned, so
        // this polls for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);
        QFile played(record);
        ASSERT_TRUE(played.open(QIODevice::ReadOnly));
        // The script echoes its arguments, which shows the exact command line; trimmed() drops the
        // newline added by echo.
        EXPECT_EQ(played.readAll().trimmed(), ("-autoexit " + video).toUtf8());
        EXPECT_TRUE(prompt->messages.isEmpty());
    }
    // A player that cannot be started.
    ASSERT_TRUE(writeScript(bin + "/ffplay", "#!/nonexistent/interpreter\n"));
    {
        // The script is there to be found, but its interpreter does not exist, so starting it
        // fails.
        PathGuard path(bin, false);
        play();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages.at(0).text, "Failed to start ffplay for:\n" + video);
    }
    // No player at all and no desktop opener.
    QFile::remove(bin + "/ffplay");
    {
        PathGuard path(bin, true);
        play();
        // The message of the previous part is still in the list, so this one is the second.
        ASSERT_EQ(prompt->messages.size(), 2);
        EXPECT_EQ(prompt->messages.at(1).text, "Could not open the animation file:\n" + video);
    }
}
