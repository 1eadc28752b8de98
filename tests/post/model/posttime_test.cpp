/*
 * Checks how Post handles the saved times of a transient result: the history of a field at a probe
 * point, and time statistics shown in place of the current step. The PostTime fixture loads three
 * saved steps whose p and U grow linearly, so expected values can be worked out by hand. Histories
 * answer through pointHistoryReady or pointHistoryFailed, statistics through
 * transientResultChanged and transientResultError. The damaged-file tests overwrite p at 0.2 after
 * the load, so the failure shows up when the request reads the step.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprogress.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkUnstructuredGrid.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {
// The transient channel: saved times 0.1, 0.2, 0.3 with p uniform 1, 2, 3 and U (1 0 0),
// (2 0 0), (3 0 0), and a probe point in the middle.
class PostTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vrix::test::openFoamAvailable())
            GTEST_SKIP() << "OpenFOAM is not installed";
        project = dir.path() + "/Demo";
        ASSERT_TRUE(vrix::test::makeTransientCase(solution()));
        post.setPath(project);
        post.loadResults(solution());
        ASSERT_NE(post.volumeGrid(), nullptr);
        post.setGeoPost(0.4, 0.2, 0.1, 1);
        ASSERT_EQ(post.points().size(), 1);
    }
    QString solution() const { return project + "/Solution"; }
    // The first value of a cell array of the shown result, NaN when it is absent.
    double shownCellValue(const char* name)
    {
        vtkSmartPointer<vtkDataObjectTreeIterator> it;
        // NewTreeIterator returns an object the caller owns; TakeReference hands that reference to
        // the smart pointer without adding another, so the iterator is freed on return.
        it.TakeReference(post.volumeMultiblock()->NewTreeIterator());
        for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
            if (auto* grid = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject()))
                if (vtkDataArray* a = grid->GetCellData()->GetArray(name))
                    return a->GetComponent(0, 0);
        // A NaN fails any EXPECT_NEAR, so an absent array cannot be mistaken for a matching value.
        return std::nan("absent");
    }
    // Writes a p at 0.2 that the reader cannot read.
    void tearPressureAt02()
    {
        // The list announces 64 values and ends after the second, with its bracket still open.
        writePressureAt02(
            "FoamFile { version 2.0; format ascii; class volScalarField; object p; }\n"
            "dimensions [0 2 -2 0 0 0 0];\ninternalField nonuniform List<scalar> 64(1 2");
    }
    void writePressureAt02(const QByteArray& content)
    {
        // The file is closed and flushed when p goes out of scope. A failed ASSERT leaves just
        // this helper; the calling test carries on with the failure recorded.
        QFile p(solution() + "/0.2/p");
        ASSERT_TRUE(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(p.write(content), content.size());
    }

    QTemporaryDir dir;
    QString project;
    vrix::test::ScopedPrompt prompt;
    Post post;
};
}  // namespace

TEST_F(PostTime, PointHistoryOfScalarsAndDerivedFields)
{
    QSignalSpy ready(&post, &Post::pointHistoryReady);
    QSignalSpy failed(&post, &Post::pointHistoryFailed);
    const QString label = post.points()[0].label;
    // The blanks around the label and the field have to be trimmed, since the signal is expected
    // to return both without them. Both ends of the interval count: 0.1 to 0.3 yields three
    // values.
    post.onPointHistoryRequest(" " + label + " ", " p ", 0.1, 0.3);
    ASSERT_EQ(ready.size(), 1) << (failed.isEmpty() ? "" : failed[0][0].toString().toStdString());
    auto values = ready[0][0].value<QList<std::pair<double, double>>>();
    ASSERT_EQ(values.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(values[i].first, 0.1 * (i + 1), 1e-12);
        EXPECT_NEAR(values[i].second, i + 1.0, 1e-9);
    }
    EXPECT_EQ(ready[0][1].toString(), label);
    EXPECT_EQ(ready[0][2].toString(), "p");
    EXPECT_EQ(ready[0][3].toString(), project + "/Result");

    post.onPointHistoryRequest(label, "Umag", 0.2, 0.3);
    ASSERT_EQ(ready.size(), 2);
    values = ready[1][0].value<QList<std::pair<double, double>>>();
    ASSERT_EQ(values.size(), 2);
    EXPECT_NEAR(values[1].second, 3.0, 1e-6);
    EXPECT_TRUE(failed.isEmpty());
}

TEST_F(PostTime, PointHistoryFailures)
{
    const QString label = post.points()[0].label;
    const struct {
        const char* name;
        QString label;
        const char* field;
        double start, end;
        const char* error;
    } cases[] = {
        {"unknown point", "Pnt9", "p", 0.1, 0.3, "The selected point was not found."},
        {"vector", label, "U", 0.1, 0.3,
         "Select a scalar variable, velocity magnitude, or a velocity component."},
        {"y+", label, "yPlus", 0.1, 0.3,
         "Select a scalar variable, velocity magnitude, or a velocity component."},
        {"reversed", label, "p", 0.3, 0.1, "Enter a start time before the end time."},
        {"one step", label, "p", 0.15, 0.25,
         "The selected interval must contain at least two saved result steps."},
        {"beyond", label, "p", 0.1, 0.5, "The interval must be within the saved result times."},
    };
    QSignalSpy ready(&post, &Post::pointHistoryReady);
    QSignalSpy failed(&post, &Post::pointHistoryFailed);
    for (const auto& c : cases) {
        failed.clear();
        // Of the intervals, 0.15 to 0.25 holds the single step 0.2, and 0.5 lies past the last
        // saved time 0.3. U is refused because a history needs one number per step.
        post.onPointHistoryRequest(c.label, c.field, c.start, c.end);
        ASSERT_EQ(failed.size(), 1) << c.name;
        EXPECT_EQ(failed[0][0].toString(), QString(c.error)) << c.name;
    }

    {
        vrix::test::ScopedScriptedProgress progress;
        // A cancelled history still reports through the failure signal, but with an empty message.
        // The enclosing block ends the scripted progress before the file cases below.
        progress->cancelAtStep = 1;
        failed.clear();
        post.onPointHistoryRequest(label, "p", 0.1, 0.3);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0][0].toString(), "");
        EXPECT_EQ(progress->requests[0].label, "Reading point time history…");
    }

    // An empty file is as unreadable as a torn one.
    for (const bool torn : {true, false}) {
        if (torn)
            tearPressureAt02();
        else
            writePressureAt02("");
        failed.clear();
        post.onPointHistoryRequest(label, "p", 0.1, 0.3);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0][0].toString(), "Could not read results at 0.2 s.");
    }
    EXPECT_TRUE(ready.isEmpty());
}

TEST_F(PostTime, StatisticsReplaceTheShownStep)
{
    QSignalSpy changed(&post, &Post::transientResultChanged);
    QSignalSpy errors(&post, &Post::transientResultError);
    vrix::test::ScopedScriptedProgress progress;
    post.setTransientResult(1, 0.1, 0.3);
    // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched on
    // an empty spy.
    ASSERT_TRUE(errors.isEmpty()) << errors[0][0].toString().toStdString();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][3].toString(), "Time average [0.1–0.3 s; saved steps]");
    EXPECT_NEAR(shownCellValue("p"), 2.0, 1e-9);
    EXPECT_EQ(shownCellValue("__vrixTemporalResult"), 1.0);
    EXPECT_EQ(progress->requests[0].label, "Calculating statistics from saved result steps…");
    EXPECT_EQ(progress->values.last(), 100);
    EXPECT_EQ(post.soundPowerReportText(), "Select Current step for the Sound Power Report.");

    // The same request again computes nothing.
    post.setTransientResult(1, 0.1, 0.3);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(progress->requests.size(), 1);

    post.setTransientResult(2, 0.1, 0.3);
    ASSERT_EQ(changed.size(), 2);
    // The statistic treats p as a straight ramp between saved steps, rising 10 per second over 0.2
    // s. A ramp of height 2 deviates from its mean by 2 / √12 ≈ 0.577; the three saved values
    // alone would give √(2/3) ≈ 0.816.
    EXPECT_NEAR(shownCellValue("p"), 10.0 * 0.2 / std::sqrt(12.0), 1e-9);

    // A bad interval keeps the statistic in force; a cancel says nothing more.
    post.setTransientResult(1, 0.3, 0.1);
    // The refusal also repeats the state in force, mode 2, so that a listener can return to it.
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[2][0].toInt(), 2);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(),
              "Enter a start time before the end time, within the saved result times.");
    // The recorder still holds the values of the earlier runs, so the cancel point is set from
    // their count and falls into the new run.
    progress->cancelAtStep = int(progress->values.size());
    post.setTransientResult(1, 0.2, 0.3);
    EXPECT_EQ(changed.size(), 4);
    EXPECT_EQ(errors.size(), 1);

    post.setTransientResult(0, 0, 0);
    EXPECT_EQ(changed.last()[0].toInt(), 0);
    EXPECT_NEAR(shownCellValue("p"), 3.0, 1e-9);
}

// A p at 0.2 that cannot be read or holds inf is left out of the average, with its message.
TEST_F(PostTime, UnreadableOrNonFiniteFieldIsLeftOutOfAStatistic)
{
    const QByteArray intact = vrix::test::fileBytes(solution() + "/0.2/p");
    const struct {
        const char* name;
        QByteArray p;
        const char* message;
    } cases[] = {
        {"torn",
         "FoamFile { version 2.0; format ascii; class volScalarField; object p; }\n"
         "dimensions [0 2 -2 0 0 0 0];\ninternalField nonuniform List<scalar> 64(1 2",
         "Result file could not be read; its field is left out: Error reading line"},
        {"empty", "", "Result file could not be read; its field is left out: "},
        {"inf", QByteArray(intact).replace("uniform 2;", "uniform 1e999;"),
         "Result field 'p' at time 0.2 holds values that are not finite numbers in 64 cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case 1e999 exceeds the range of a double and is read as infinity in all 64
        // cells. In each case p drops out of the result, Umag stays, and no error signal is sent.
        writePressureAt02(c.p);
        vrix::test::LogCapture log;
        QSignalSpy errors(&post, &Post::transientResultError);
        post.setTransientResult(1, 0.1, 0.3);
        ASSERT_TRUE(errors.isEmpty()) << errors[0][0].toString().toStdString();
        EXPECT_TRUE(std::isnan(shownCellValue("p")));
        EXPECT_FALSE(std::isnan(shownCellValue("Umag")));
        EXPECT_EQ(log.lines.filter(c.message).size(), 1) << log.lines.join('\n').toStdString();
        // Returning to the current step makes the next case compute afresh; a repeated request for
        // the statistic already in force would do nothing.
        post.setTransientResult(0, 0, 0);
    }
}
