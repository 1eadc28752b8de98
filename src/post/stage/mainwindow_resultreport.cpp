// The Result stage's Report button: the result entities saved into the project file, then the
// PDF report of the whole project written into the Result folder and opened.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "base/logger.h"
#include "platform/progress.h"
#include "post/model/post.h"
#include "project/projectmanager.h"
#include "project/resultsection.h"

#include <QUrl>

void MainWindow::on_pushButton_resReport_clicked()
{
    // The project file is marked as reported before the report is made, so a report that fails
    // to print still leaves the stage's entities saved.
    if (!projectMgr->saveResultStage(
            projectDir, resultEntitiesToJson(postPoints, postLines, postPlanes, postPatches),
            true))
        Logger::instance().log(1, QString(),
                               QStringLiteral("Report clicked, but failed to auto-save Result "
                                              "stage to .vrix."));
    ui->tabWidget->setTabIcon(4, doneIcon);
    if (post)
        post->generateReport(projectDir + QStringLiteral("/Result"), projectDir);
    vrix::platform::openWithDesktop(
        QUrl::fromLocalFile(projectDir + QStringLiteral("/Result/report.pdf")));
    Logger::instance().log(0, QString(), QStringLiteral("Report has been generated."));
    ui->statusBar->showMessage(tr("Report generated. You can now close the project."));
}
