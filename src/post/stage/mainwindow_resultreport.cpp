// The Result stage's Report button: the result entities saved into the project file, then the
// PDF report of the whole project written into the Result folder and opened; and the Sound
// Power Report box of the step shown.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "base/logger.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "post/model/post.h"
#include "post/reports/soundpowerreport.h"
#include "project/projectmanager.h"
#include "project/resultsection.h"

#include <QUrl>

void MainWindow::on_pushButton_resReport_clicked()
{
    QString error;
    const bool written =
        post && post->generateReport(projectDir + QStringLiteral("/Result"), projectDir, &error);
    if (!written) {
        // An older report.pdf may still lie there: opening it would pass it off as this one.
        // The project file keeps the record it had: a report is recorded only once it is made.
        if (error.isEmpty())
            error = tr("No result is loaded.");
        Logger::instance().log(2, QStringLiteral("ERR051"),
                               QStringLiteral("Report was not generated: ") + error);
        vrix::Prompt::warning(this, tr("Report"),
                              tr("The report was not generated.\n%1").arg(error));
        ui->statusBar->showMessage(tr("Report was not generated."));
        return;
    }
    if (!projectMgr->saveResultStage(
            projectDir, resultEntitiesToJson(postPoints, postLines, postPlanes, postPatches),
            true))
        Logger::instance().log(1, QString(),
                               QStringLiteral("Report clicked, but failed to auto-save Result "
                                              "stage to .vrix."));
    ui->tabWidget->setTabIcon(4, doneIcon);
    vrix::platform::openWithDesktop(
        QUrl::fromLocalFile(projectDir + QStringLiteral("/Result/report.pdf")));
    Logger::instance().log(0, QString(), QStringLiteral("Report has been generated."));
    ui->statusBar->showMessage(tr("Report generated. You can now close the project."));
}

void MainWindow::on_pushButton_resSoundPower_clicked()
{
    if (!post)
        return;
    const Post::SoundPowerReport report = post->soundPowerReport();
    // One line in the log keeps the figure (or why there is none) after the box is closed.
    const QString at =
        post->currentTime().isEmpty() ? QString() : QStringLiteral(" at ") + post->currentTime();
    Logger::instance().log(0, QString(),
                           QStringLiteral("Sound Power Report%1: %2")
                               .arg(at, soundPowerSummaryLine(report.summary)));
    vrix::Prompt::Message box;
    box.icon = vrix::Prompt::Icon::NoIcon;
    box.title = tr("Sound Power Report");
    box.text = report.text;
    box.objectName = QStringLiteral("soundPowerReport");
    box.richText = true;
    vrix::Prompt::current().message(this, box);
}
