// Opening a project: the Result stage rebuilt from its solved case and the entities the
// project file keeps.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "post/model/post.h"
#include "post/view/postwindow.h"
#include "project/projectcontents.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

#include <QFileInfo>

bool MainWindow::restoreResultStage(const projectContents& contents)
{
    QString error;
    projectResultRecord record = projectMgr->readResultSection(projectDir, &error);
    if (!error.isEmpty())
        Logger::instance().log(1, QString(), QStringLiteral("Post parse warning: %1").arg(error));
    post->setSolverName(solverApplication);
    postView->setSolverName(solverApplication);
    emit solutionToPost(record.solutionFolder);
    post->loadPostData(record.points, record.lines, record.planes, record.patches);
    postPoints = record.points;
    postLines = record.lines;
    postPlanes = record.planes;
    postPatches = record.patches;
    populatePostTree(postPoints, postLines, postPlanes, postPatchNames);
    schedulePostTreeVisibility();
    Logger::instance().log(0, QString(), QStringLiteral("Post-processing elements restored."));

    // A report counts as made while the file records it for the stage as it stands (a later
    // change sends the stage back to pending) and its PDF is still there.
    const bool reported =
        contents.currentStage == QLatin1String("result") &&
        contents.stageState == QLatin1String("done") &&
        contents.resultSection.value(QStringLiteral("report_generated")).toBool() &&
        QFileInfo(projectDir + QStringLiteral("/Result/report.pdf")).isFile();
    const QString reportTime =
        contents.resultSection.value(QStringLiteral("report_time")).toString().trimmed();
    if (!reported)
        ui->statusBar->showMessage(tr("Click Report to generate PDF report."));
    else if (reportTime.isEmpty())
        ui->statusBar->showMessage(tr("Report generated. Click Report to make it again."));
    else
        ui->statusBar->showMessage(
            tr("Report generated on %1. Click Report to make it again.").arg(reportTime));
    return reported;
}
