/*
 * Checks what Post puts into report.json, the text of the sound power box and the printed report.
 * Entities flow into the "result" section as they change, while generateReport needs a report.json
 * that already exists and writes report.pdf beside it. The tests work in temporary project
 * folders, and only the sound power test needs OpenFOAM.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// A file that cannot be opened gives an empty object, as does a missing section, so the caller's
// check on the number of planes fails instead of the read.
QJsonObject resultSection(const QString& project)
{
    QFile f(project + "/Result/report.json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("result").toObject();
}
}  // namespace

TEST(PostReportDocument, ResultSectionFollowsTheEntities)
{
    vrix::test::ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Demo";
    // The Result folder must exist before the plane is chosen for the report, since that call
    // leads to report.json being written there.
    ASSERT_TRUE(QDir().mkpath(project + "/Result"));
    Post post;
    post.setPath(project);
    post.setGeoPost(0.1, 0, 0, 3);
    // Choosing the plot is enough to update the file; no save is called and no result is loaded.
    post.planeForReport(post.planes()[0].label, "p", true);
    const QJsonObject section = resultSection(project);
    EXPECT_EQ(section.value("field_statistic").toInt(), 0);
    ASSERT_EQ(section.value("planes").toArray().size(), 1);
    EXPECT_EQ(section.value("planes")[0].toObject().value("contourVars").toArray(),
              QJsonArray{"p"});
}

// A kEpsilon channel with Proudman on: the sound power of the step shown, in the box text and
// in the printed report.
TEST(PostReportDocument, SoundPowerOfAProudmanRun)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::ScopedPrompt prompt;
    QTemporaryDir dir;
    const QString project = dir.path() + "/Demo";
    ASSERT_TRUE(vrix::test::makeKEpsilonCase(project + "/Solution"));
    // The acoustic power is added to the case already written above, so the order of the two
    // makers matters, and both must precede the load.
    ASSERT_TRUE(vrix::test::addProudmanPower(project + "/Solution"));
    ASSERT_TRUE(QDir().mkpath(project + "/Result"));
    Post post;
    post.setPath(project);
    post.loadResults(project + "/Solution");
    ASSERT_NE(post.volumeGrid(), nullptr);

    const QString box = post.soundPowerReportText();
    EXPECT_TRUE(box.startsWith("<p><b>Output time:</b> 3</p><p><b>Total Sound Power:</b> "))
        << box.toStdString();
    EXPECT_TRUE(box.contains("dB re 10⁻¹² W</p><p>Estimated broadband source power"));

    QFile json(project + "/Result/report.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    // An empty JSON object is the smallest document that generateReport accepts. Closing the file
    // flushes it, so that the report reads the finished content.
    json.write("{}");
    json.close();
    vrix::test::LogCapture log;
    QString error;
    ASSERT_TRUE(post.generateReport(project + "/Result", project, &error)) << error.toStdString();
    EXPECT_FALSE(log.lines.filter("Report generated at: " + project + "/Result/report.pdf").isEmpty());
    // The tool is optional: without it the test ends here, with the log line as its last check,
    // instead of failing.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return;
    QProcess text;
    text.start("pdftotext", {project + "/Result/report.pdf", "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains("Sound Power Report")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Total Sound Power:"));
}

TEST(PostReportDocument, ReportFailsWithoutItsDocument)
{
    vrix::test::ScopedPrompt prompt;
    QTemporaryDir dir;
    Post post;
    QString error;
    // The Result folder was not created, so there is no document to open. The call must return
    // false with a reason and leave no PDF behind.
    EXPECT_FALSE(post.generateReport(dir.path() + "/Result", dir.path(), &error));
    EXPECT_TRUE(error.startsWith("Can't open")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/Result/report.pdf"));
    // With no result loaded the output time is empty, and a hint takes the place of a sound power
    // figure.
    EXPECT_EQ(post.soundPowerReportText(),
              "<p><b>Output time:</b> </p><p>Proudman acoustic power density is unavailable at "
              "this output time. Enable Proudman and select an output time containing acoustic "
              "results.</p>");
}
