#include "fakepost.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QStandardItemModel>

#include <vector>

using namespace poststagetest;

namespace {

void settle()
{
    // One pass may queue work for the next, so the loop is turned several times before a test
    // looks.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

bool itemEnabled(QComboBox* c, int row)
{
    // Enabled state belongs to the single item, so it is read from the model and not from the
    // combo. The combo must use a standard item model and the row must exist; a findData that
    // misses would give -1 and no item.
    return qobject_cast<QStandardItemModel*>(c->model())->item(row)->isEnabled();
}

}  // namespace

TEST(PostDialogReports, WallLikePatchNames)
{
    // Case does not matter for "wall", and a number after an underscore counts only at the end of
    // the name: inlet_1 is wall-like, in_1x is not.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"hotWall", true},    {"solid_top", true}, {"baffle1", true},   {"inlet_1", true},
        {"fan_2", true},      {"A_master", true},  {"outlet", false},   {"inlet", false},
        {"symmetry", false},  {"Wall", true},      {"in_1x", false},
    };
    for (const auto& [name, wallLike] : cases)
        EXPECT_EQ(isWallLikePatchName(name), wallLike) << name;
}

// Walls and interface sides offer no flow reports; heat reports need a temperature; a choice
// that the new list still has stays selected.
TEST(PostDialogReports, ReportOptionsPerSurface)
{
    // One panel serves all cases in turn, so options left over from the previous surface would
    // show up as a mismatch.
    PostDialog panel;
    QComboBox* report = combo(panel, "comboBox_report");
    const QStringList flows = {"---", "Mass flow", "Volumetric flow", "Pressure force"};
    const QStringList wall = {"---", "Pressure force"};
    const QStringList heat = {"Average heat flux", "Total heat-transfer rate"};
    struct Case {
        const char* patch;  // empty: a plane
        bool temperature;
        QStringList offered;
    };
    const std::vector<Case> cases = {
        {"", false, flows},        {"", true, flows + heat},       {"outlet", false, flows},
        {"inlet_1", false, wall},  {"hotWall", true, wall + heat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        // Tests the first character, which is the terminating zero for an empty name, and so picks
        // the plane.
        if (*c.patch)
            panel.setPatchContext(c.patch, "");
        else
            panel.setPlaneContext(1, "");
        // The variable list rebuilds the report options and decides by the presence of T whether
        // heat reports are offered, so it has to come after the context.
        panel.setVariableList(c.temperature ? QStringList{"T"} : QStringList{"pGauge"});
        EXPECT_EQ(items(report), c.offered);
    }

    panel.setPatchContext("outlet", "");
    panel.setVariableList({"T"});
    report->setCurrentText("Mass flow");
    panel.setPatchContext("outlet2", "");  // the context resets the report
    EXPECT_EQ(report->currentText(), "---");
    report->setCurrentText("Mass flow");
    panel.setVariableList({"T"});
    EXPECT_EQ(report->currentText(), "Mass flow");
    // Writes the name directly, because setPatchContext would reset the report by itself. This way
    // the choice is lost only because a wall's list has no Mass flow.
    panel.patchName = "hotWall";
    panel.setVariableList({"T"});
    EXPECT_EQ(report->currentText(), "---");
}

TEST(PostDialogReports, ReportRequests)
{
    PostDialog panel;
    FakePost post(panel);
    QComboBox* report = combo(panel, "comboBox_report");

    panel.setPlaneContext(4, "");
    panel.setVariableList({"T"});
    post.take();
    report->setCurrentText("Pressure force");
    // A plane lists Pressure force, but choosing it sends no request and shows N/A.
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_EQ(edit(panel, "lineEdit_repvalue")->text(), "N/A");
    report->setCurrentText("Mass flow");
    // The fields are 0 for a plane or 1 for a patch, the patch name, the plane id, the variable
    // and the report. Patch name and variable are empty here, which leaves the double blanks.
    EXPECT_EQ(post.take(), QStringList{"surfaceReport 0  4  Mass flow"});
    EXPECT_EQ(edit(panel, "lineEdit_repvalue")->text(), "0.25 kg/s");

    panel.setPatchContext("outlet", "");
    panel.setVariableList({"T"});
    report->setCurrentText("Pressure force");
    // On a patch the same report is sent, and it asks for pGauge although the list holds only T.
    EXPECT_EQ(post.take(), QStringList{"surfaceReport 1 outlet 0 pGauge Pressure force"});

    // Statistics: the radio buttons choose the report; a line asks by its label.
    panel.setLineContext();
    panel.setVariableList({"T", "U"});
    panel.selectVariable("T");
    panel.show();
    panel.showEntity("Ln1");
    settle();
    EXPECT_EQ(post.take(), QStringList{"lineReport Ln1 T Area average"});
    child<QRadioButton>(panel, "radioButton_max")->setChecked(true);
    child<QRadioButton>(panel, "radioButton_min")->setChecked(true);
    // Checking one button unchecks another, yet each choice sends exactly one request.
    EXPECT_EQ(post.take(), (QStringList{"lineReport Ln1 T Max", "lineReport Ln1 T Min"}));
    EXPECT_EQ(edit(panel, "lineEdit_value")->text(), "2.50 K");
    panel.selectVariable("U");
    panel.onVariableChanged();
    // U is a vector and has no such statistic, so the panel answers N/A itself and locks the
    // buttons.
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_EQ(edit(panel, "lineEdit_value")->text(), "N/A");
    EXPECT_FALSE(child<QRadioButton>(panel, "radioButton_min")->isEnabled());
}

TEST(PostDialogReports, SavedTimesSetTheTransientRow)
{
    PostDialog panel;
    // The panel must be shown first, since a child of a hidden window never reports itself
    // visible.
    panel.show();
    QComboBox* transient = combo(panel, "comboBox_transient");
    auto* row = child<QLabel>(panel, "label_transient");

    EXPECT_FALSE(row->isVisible());
    panel.setSavedTimes(true, {"0.5"}, "0.5");
    EXPECT_TRUE(row->isVisible());
    // A single saved time spans no interval, so neither statistic can be chosen.
    EXPECT_FALSE(itemEnabled(transient, 1));
    EXPECT_FALSE(itemEnabled(transient, 2));

    panel.setSavedTimes(true, {"0.5", "1", "2"}, "2");
    EXPECT_TRUE(itemEnabled(transient, 1));
    EXPECT_EQ(edit(panel, "lineEdit_start")->text(), "0.5");
    EXPECT_EQ(edit(panel, "lineEdit_end")->text(), "2");
    panel.setSavedTimes(true, {"0.5", "1", "2"}, "1");
    // The end follows the current time passed last, not the last entry of the list, which is still
    // 2.
    EXPECT_EQ(edit(panel, "lineEdit_end")->text(), "1");

    panel.setTransientResultState(1, 0.5, 2, "Time average 0.5–2 s");
    EXPECT_EQ(panel.windowTitle(), "Post-processing — Time average 0.5–2 s");
    // Losing the saved times must undo a confirmed statistic as well: mode, combo and title all
    // return to the current step.
    panel.setSavedTimes(false, {}, "");
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(panel.transientMode, 0);
    EXPECT_EQ(transient->currentIndex(), 0);
    EXPECT_EQ(panel.windowTitle(), "Post-processing");
}

// The state table: what a confirmed statistic disables and replaces, and what a bad interval
// or a refused request leaves.
TEST(PostDialogReports, TransientModes)
{
    vrix::test::ScopedPrompt prompt;
    vrix::test::LogCapture log;
    PostDialog panel;
    FakePost post(panel);
    QComboBox* transient = combo(panel, "comboBox_transient");
    QComboBox* variables = combo(panel, "comboBox_post");
    QComboBox* report = combo(panel, "comboBox_report");

    panel.setSavedTimes(true, {"0", "0.5", "1", "2"}, "2");
    panel.setPlaneContext(1, "");
    panel.setVariableList({"U", "Umag", "L_P", "P_A", "T"});
    panel.selectVariable("L_P");
    report->setCurrentText("Mass flow");
    post.take();

    // Letters in the start field: a warning, the combo back, nothing sent.
    edit(panel, "lineEdit_start")->setText("abc");
    // Changing the index is what submits the interval, so the fields have to be filled before it.
    transient->setCurrentIndex(1);
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_EQ(transient->currentIndex(), 0);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Transient results");
    EXPECT_EQ(prompt->messages[0].text, "Enter valid start and end times in seconds.");
    // The same warning goes to the log, once.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains("Enter valid start and end times in seconds."));

    // A confirmation fills the fields and the title; L_P gives way to P_A.
    edit(panel, "lineEdit_start")->setText("0.5");
    transient->setCurrentIndex(1);
    // The request carries the mode and the interval; the panel takes on the new mode when the
    // model confirms it.
    EXPECT_EQ(post.take(), QStringList{"transient 1 0.5 2"});
    EXPECT_EQ(panel.transientMode, 1);
    EXPECT_EQ(panel.windowTitle(), "Post-processing — summary 1");
    EXPECT_EQ(variables->currentData().toString(), "P_A");
    EXPECT_FALSE(itemEnabled(variables, variables->findData("L_P")));
    EXPECT_TRUE(itemEnabled(variables, variables->findData("U")));
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(report->currentText(), "---");

    // RMS takes U away too.
    panel.selectVariable("U");
    transient->setCurrentIndex(2);
    EXPECT_EQ(post.take(), QStringList{"transient 2 0.5 2"});
    // The selection moves from the vector to its magnitude, which still has an RMS.
    EXPECT_EQ(variables->currentData().toString(), "Umag");
    EXPECT_FALSE(itemEnabled(variables, variables->findData("U")));

    // Start not before end: sent, refused by the model after it confirmed the previous result.
    edit(panel, "lineEdit_start")->setText("5");
    edit(panel, "lineEdit_end")->setText("1");
    transient->setCurrentIndex(1);
    EXPECT_EQ(post.take(), QStringList{"transient 1 5 1"});
    // The panel checks only that both times are numbers; their order is left to the model. Its
    // renewed confirmation of mode 2 brings back the combo and the start of 0.5.
    EXPECT_EQ(panel.transientMode, 2);
    EXPECT_EQ(transient->currentIndex(), 2);
    EXPECT_EQ(edit(panel, "lineEdit_start")->text(), "0.5");
    EXPECT_EQ(prompt->messages.last().text, "The start time must be before the end time.");

    // Back to the current step: everything enabled again.
    transient->setCurrentIndex(0);
    EXPECT_EQ(panel.transientMode, 0);
    EXPECT_TRUE(report->isEnabled());
    EXPECT_TRUE(itemEnabled(variables, variables->findData("L_P")));
    EXPECT_EQ(panel.windowTitle(), "Post-processing");
    EXPECT_FALSE(edit(panel, "lineEdit_start")->isEnabled());
}

// A confirmation refreshes every shown value on the next turn of the event loop.
TEST(PostDialogReports, ConfirmationRefreshesShownValues)
{
    PostDialog panel;
    FakePost post(panel);
    panel.setSavedTimes(true, {"0", "1"}, "1");
    panel.setPatchContext("outlet", "");
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("outlet");
    settle();
    combo(panel, "comboBox_report")->setCurrentText("Mass flow");
    // Clears what showing the patch and choosing the report have already asked.
    post.take();
    panel.setTransientResultState(0, 0, 0, "");
    // Nothing may be sent from inside the confirmation itself; the refresh waits for the event
    // loop.
    EXPECT_TRUE(post.take().isEmpty());
    settle();
    // One request per shown value, in this order: statistic, area, chosen report. Mass flow needs
    // no variable, hence the empty field in the last one.
    EXPECT_EQ(post.take(), (QStringList{"surfaceReport 1 outlet 0 T Area average",
                                        "area 1 outlet 0",
                                        "surfaceReport 1 outlet 0  Mass flow"}));
}
