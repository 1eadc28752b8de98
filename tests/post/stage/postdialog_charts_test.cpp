/*
 * Drives the chart side of the post-processing panel through its real widgets: imported points,
 * line charts, point histories and their spectra. The fixture joins a panel to a model that
 * answers from canned data and records each request as a string, so a test clicks a button, then
 * reads the chart's title, axes and series, the saved image and the recorded requests. A test sets
 * the context, then the variable list, then shows the panel and the entity, and lets the event
 * loop turn before it looks, because the refresh is queued. A spectrum further needs a held
 * history. The unit system is global, so a test that changes it puts SI back.
 */
#include "fakepost.h"

#include "base/units.h"
#include "support/scriptedprompt.h"
#include "widgets/appearance.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLegend>
#include <QScatterSeries>
#include <QSet>
#include <QTemporaryDir>
#include <QValueAxis>

#include <vector>

using namespace poststagetest;

namespace {

// Asks the view on each call instead of keeping a pointer, so a test sees the chart that is set at
// that moment.
QChart* shownChart(const PostDialog& panel)
{
    return child<QChartView>(panel, "chartView")->chart();
}

QScatterSeries* experimentSeries(const PostDialog& panel)
{
    // Takes the first scatter series as the imported overlay; null means that the chart has none.
    for (QAbstractSeries* s : shownChart(panel)->series())
        if (auto* scatter = qobject_cast<QScatterSeries*>(s))
            return scatter;
    return nullptr;
}

QValueAxis* axis(const PostDialog& panel, Qt::Orientation orientation)
{
    // On a chart without axes value(0) gives null instead of reading out of range. Callers
    // dereference the result, so they need a chart that has been drawn.
    return qobject_cast<QValueAxis*>(shownChart(panel)->axes(orientation).value(0));
}

void settle()
{
    // Several passes, because a handler run in one pass may queue work that only a later pass
    // delivers.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

int colourCount(const QImage& image)
{
    // The set drops repeats, so a blank image counts 1 and one that failed to load counts 0.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // A short write counts as failure too. The destructor closes the file on return, so the caller
    // can have it read at once.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool load(PostDialog& panel, const QString& path)
{
    bool ok = false;
    // Calls by name through the meta-object, so the method must stay invokable with this exact
    // signature. If the call itself fails, ok keeps its false and looks like a refused file.
    QMetaObject::invokeMethod(&panel, "loadExperimentalDataFile", Q_RETURN_ARG(bool, ok),
                              Q_ARG(QString, path));
    return ok;
}

// A panel with its stand-in model, answering with charts saved under a temporary Result folder.
class ChartPanel : public ::testing::Test {
protected:
    ChartPanel() { post.saveDir = dir.filePath("Result"); }

    // The order of these members matters: post is built from panel and so must follow it.
    // Destruction runs in reverse, which removes the folder last.
    QTemporaryDir dir;
    vrix::test::ScopedPrompt prompt;
    PostDialog panel;
    FakePost post{panel};
};

}  // namespace

TEST(PostDialogCharts, ExperimentalDataFiles)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        ChartPoints points;  // empty: the file is refused
    };
    // A header, comments, blank lines and a third column are skipped, and tabs, blanks and commas
    // all separate. In the third file the lone 7 gives no point, yet the file is accepted for its
    // two good rows; a file that yields no point at all is refused.
    const std::vector<Case> cases = {
        {"x,y\n1,2\n3,4\n", {{1, 2}, {3, 4}}},
        {"# comment\n1 2 3\n", {{1, 2}}},
        {"// t  v\r\n0.5\t-1e-3\n\n 2 , 4 \n7\n", {{0.5, -1e-3}, {2, 4}}},
        {"1,5;2\n", {}},
        {"# only\n// comments\n", {}},
        {"", {}},
    };
    PostDialog panel;
    const ChartPoints before = {{9, 9}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = dir.filePath(QString("data%1.dat").arg(i++));
        ASSERT_TRUE(writeText(path, c.text));
        // Both members are seeded anew for each file, so a refused load has to leave exactly these
        // values behind, and an accepted one has to replace them rather than append.
        panel.experimentalData = before;
        panel.experimentalFile = "old.csv";
        EXPECT_EQ(load(panel, path), !c.points.isEmpty());
        EXPECT_EQ(panel.experimentalData, c.points.isEmpty() ? before : c.points);
        EXPECT_EQ(panel.experimentalFile, c.points.isEmpty() ? "old.csv" : path);
    }
    EXPECT_FALSE(load(panel, dir.filePath("missing.csv")));
}

// A line chart: title, saved image and the imported overlay with swap, scale and shift.
TEST_F(ChartPanel, LineChartWithImportedPoints)
{
    EXPECT_EQ(shownChart(panel)->title(), "No data to display");

    panel.setLineContext();
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("Ln1");
    settle();
    child<QPushButton>(panel, "pushButton_resSave")->click();
    EXPECT_EQ(shownChart(panel)->title(), "Ln1_T");
    EXPECT_FALSE(shownChart(panel)->legend()->isVisible());
    EXPECT_EQ(axis(panel, Qt::Horizontal)->titleText(), "Position, m");
    const QImage image(post.saveDir + "/Ln1_T.png");
    EXPECT_EQ(image.size(), QSize(500, 350));
    EXPECT_GT(colourCount(image), 4);  // the chart was drawn, not just the background
    // The panel is dark; the image, made for the printed report, is light, and the chart
    // shown keeps the panel's colours.
    ASSERT_LT(Appearance::chartColours().background.lightness(), 100);
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            light += QColor(image.pixel(x, y)).lightness() > 200;
    // Of the 500 × 350 = 175000 pixels, more than 140000 must be light, which leaves room for the
    // curve, grid and text.
    EXPECT_GT(light, image.width() * image.height() * 8 / 10);
    EXPECT_EQ(shownChart(panel)->backgroundBrush().color(), Appearance::chartColours().background);
    EXPECT_EQ(axis(panel, Qt::Vertical)->labelsBrush().color(), Appearance::chartColours().text);

    const QString data = dir.filePath("wind tunnel.csv");
    ASSERT_TRUE(writeText(data, "x,T\n1,2\n"));
    // The answer must be queued before the click, since the import asks for its file while the
    // click is being handled.
    prompt->fileAnswers.enqueue(data);
    child<QPushButton>(panel, "pushButton_export")->click();
    QScatterSeries* scatter = experimentSeries(panel);
    ASSERT_NE(scatter, nullptr);
    EXPECT_EQ(scatter->name(), "wind tunnel");
    EXPECT_TRUE(shownChart(panel)->legend()->isVisible());
    EXPECT_EQ(scatter->points(), (QList<QPointF>{{1, 2}}));

    emit child<QPushButton>(panel, "pushButton_swap")->pressed();
    EXPECT_EQ(child<QPushButton>(panel, "pushButton_swap")->text(), "Y");
    edit(panel, "lineEdit_scaleX")->setText("2");
    edit(panel, "lineEdit_shiftY")->setText("1");
    edit(panel, "lineEdit_scaleY")->setText("x");  // unparsable: a scale of 1
    // setText does not emit editingFinished, so the signal is sent by hand to apply all three
    // fields.
    emit edit(panel, "lineEdit_shiftY")->editingFinished();
    // Swapping turns (1, 2) into (2, 1); then x is 2 × 2 = 4 and y is 1 × 1 + 1 = 2. The series is
    // fetched again because a redraw may have replaced the earlier one.
    EXPECT_EQ(experimentSeries(panel)->points(), (QList<QPointF>{{4, 2}}));

    // A cancelled import keeps the data.
    child<QPushButton>(panel, "pushButton_export")->click();
    EXPECT_EQ(panel.experimentalFile, data);
}

// A line whose label holds a path separator still gets its chart, but no file anywhere.
TEST_F(ChartPanel, LineChartOfAPathLikeLabelIsNotSaved)
{
    for (const char* label : {"../escape", "..\\escape", "a/b"}) {
        SCOPED_TRACE(label);
        panel.setLineContext();
        panel.setVariableList({"T"});
        panel.show();
        panel.showEntity(label);
        settle();
        child<QPushButton>(panel, "pushButton_resSave")->click();
        EXPECT_EQ(shownChart(panel)->title(), QString(label) + "_T");
    }
    // Searches from the parent of the Result folder, because "../escape" would land beside Result
    // and not in it.
    QDirIterator written(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(written.hasNext()) << written.next().toStdString();
}

TEST_F(ChartPanel, PointHistory)
{
    post.history = {{0, 300}, {0.5, 301}, {1, 302}, {2, 303}};
    auto* history = child<QPushButton>(panel, "pushButton_timeHistory");

    panel.setSavedTimes(true, {"0", "0.5", "1", "2"}, "2");
    panel.setPointContext();
    panel.setVariableList({"U", "T"});
    panel.show();
    panel.showEntity("a/b");
    settle();
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(history->isEnabled());  // U has no scalar history
    panel.selectVariable("T");
    panel.onVariableChanged();
    EXPECT_TRUE(history->isEnabled());
    // Drops the requests made so far, so that the next check sees only what the click sends.
    post.take();

    history->click();
    EXPECT_EQ(post.take(), QStringList{"history a/b T 0 2"});
    EXPECT_TRUE(panel.historyShown);
    EXPECT_EQ(shownChart(panel)->title(), "a/b — Temperature, K: time history (saved steps)");
    EXPECT_EQ(axis(panel, Qt::Horizontal)->titleText(), "Time, s");
    EXPECT_EQ(axis(panel, Qt::Vertical)->titleText(), "Temperature, K");
    // The title keeps the label a/b, while the file name has an underscore in place of the slash.
    EXPECT_EQ(QImage(post.saveDir + "/a_b_T_time_history.png").size(), QSize(500, 350));

    // Start not below end: a warning, no request, the history's interval back.
    edit(panel, "lineEdit_start")->setText("2");
    // Start 2 equals end 2, and the order is strict, so the panel refuses before it asks the
    // model.
    history->click();
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_EQ(prompt->messages.last().title, "Point time history");
    EXPECT_EQ(prompt->messages.last().text, "Enter a start time before the end time.");
    EXPECT_EQ(edit(panel, "lineEdit_start")->text(), "0");

    // A failure keeps the held history.
    post.historyError = "No saved step in the interval.";
    // 1.5 lies below the end, so this request passes the panel's own check and the error comes
    // from the model.
    edit(panel, "lineEdit_start")->setText("1.5");
    history->click();
    EXPECT_EQ(prompt->messages.last().text, "No saved step in the interval.");
    EXPECT_TRUE(panel.historyShown);
    EXPECT_EQ(edit(panel, "lineEdit_start")->text(), "0");

    // Finishing an edit of the interval replaces the history on the next turn.
    post.historyError.clear();
    post.take();
    edit(panel, "lineEdit_start")->setText("0.5");
    emit edit(panel, "lineEdit_start")->editingFinished();
    EXPECT_TRUE(post.take().isEmpty());
    settle();
    EXPECT_EQ(post.take(), QStringList{"history a/b T 0.5 2"});
    // The steps 0.5, 1 and 2 lie in the interval, both ends included.
    EXPECT_EQ(panel.historyValues.size(), 3);

    // Imperial units redraw the history converted.
    setUnitSystem(1);
    panel.refreshUnits();
    EXPECT_EQ(axis(panel, Qt::Vertical)->titleText(), "Temperature, °F");
    setUnitSystem(0);

    // Another variable forgets the history.
    panel.selectVariable("U");
    panel.onVariableChanged();
    EXPECT_FALSE(panel.historyShown);
    EXPECT_EQ(shownChart(panel)->title(), "No data to display");
}

// The spectrum of a sine history: its axes, its title, its image and its units.
TEST_F(ChartPanel, SpectrumOfASineHistory)
{
    // Samples run from 0 to 199 × 0.01 = 1.99 s, the end time given below. The spacing gives a
    // maximum frequency of 1 / (2 × 0.01) = 50 Hz, and the length a resolution of 1 / (200 × 0.01)
    // = 0.5 Hz.
    post.history = sineHistory(5.0, 2.0, 200, 0.01);
    auto* history = child<QPushButton>(panel, "pushButton_timeHistory");
    auto* fft = child<QPushButton>(panel, "pushButton_fft");
    panel.setSavedTimes(true, {"0", "1.99"}, "1.99");
    panel.setPointContext();
    panel.setVariableList({"T"});
    panel.show();
    panel.showEntity("a/b");
    settle();
    EXPECT_TRUE(fft->isVisible());
    EXPECT_FALSE(fft->isEnabled());
    EXPECT_EQ(fft->toolTip(), "Plot a point time history first.");

    history->click();
    ASSERT_TRUE(panel.historyShown);
    EXPECT_TRUE(fft->isEnabled());
    EXPECT_TRUE(fft->toolTip().contains(
        "200 samples; sample spacing 0.01 s; maximum frequency 50 Hz; frequency resolution "
        "approximately 0.5 Hz."))
        << fft->toolTip().toStdString();

    fft->click();
    ASSERT_TRUE(panel.spectrumShown);
    // The tolerance is one step of the frequency resolution.
    EXPECT_NEAR(panel.spectrum.dominantFrequency, 5.0, 0.5);
    EXPECT_NEAR(panel.spectrum.peakAmplitude, 2.0, 0.3);
    EXPECT_TRUE(shownChart(panel)->title().startsWith("FFT: a/b — Temperature, K<br/>"
                                                      "Dominant frequency: "));
    EXPECT_EQ(axis(panel, Qt::Horizontal)->titleText(), "Frequency, Hz");
    EXPECT_EQ(axis(panel, Qt::Horizontal)->min(), 0.0);
    EXPECT_DOUBLE_EQ(axis(panel, Qt::Horizontal)->max(), 50.0);
    EXPECT_EQ(axis(panel, Qt::Vertical)->titleText(), "Peak amplitude (Temperature, K)");
    EXPECT_DOUBLE_EQ(axis(panel, Qt::Vertical)->max(), 1.1 * panel.spectrum.peakAmplitude);
    EXPECT_EQ(QImage(post.saveDir + "/a_b_T_fft.png").size(), QSize(500, 350));
    EXPECT_EQ(experimentSeries(panel), nullptr);

    // A temperature amplitude is a difference: 1.8 times in imperial units, no offset.
    setUnitSystem(1);
    panel.refreshUnits();
    // SI can return before the check, because the axis keeps the range it was given at the
    // refresh. The held spectrum stays in SI, hence the factor in the expected value.
    setUnitSystem(0);
    EXPECT_DOUBLE_EQ(axis(panel, Qt::Vertical)->max(), 1.1 * 1.8 * panel.spectrum.peakAmplitude);

    // Back to the held history without asking the model again.
    post.take();
    history->click();
    EXPECT_TRUE(post.take().isEmpty());
    EXPECT_FALSE(panel.spectrumShown);
    EXPECT_EQ(axis(panel, Qt::Horizontal)->titleText(), "Time, s");

    // FFT after an interval edit fetches the new history first.
    edit(panel, "lineEdit_start")->setText("1");
    fft->click();
    EXPECT_EQ(post.take(), QStringList{"history a/b T 1 1.99"});
    EXPECT_TRUE(panel.spectrumShown);
    // From 1 to 1.99 s in steps of 0.01 s makes 100 samples, so the spectrum rests on the new
    // interval and not on the 200 held before.
    EXPECT_EQ(panel.historyValues.size(), 100);
}
