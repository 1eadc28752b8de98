// Opening a project: the Result stage rebuilt from its solved case and the entities the
// project file keeps.
#include "app/mainwindow.h"
#include "base/logger.h"
#include "post/model/post.h"
#include "post/view/postwindow.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

void MainWindow::restoreResultStage()
{
    QString error;
    projectResultRecord record = projectMgr->readResultSection(projectDir, &error);
    if (!error.isEmpty())
        Logger::instance().log(1, QString(), QStringLiteral("Post parse warning: %1").arg(error));
    post->setSolverName(solverApplication);
    postView->setSolverName(solverApplication);
    post->loadResults(record.solutionFolder);
    post->loadPostData(record.points, record.lines, record.planes, record.patches);
    postPoints = record.points;
    postLines = record.lines;
    postPlanes = record.planes;
    postPatches = record.patches;
    populatePostTree(postPoints, postLines, postPlanes, postPatchNames);
    schedulePostTreeVisibility();
    Logger::instance().log(0, QString(), QStringLiteral("Post-processing elements restored."));
    ui->statusBar->showMessage(tr("Click Report to generate PDF report."));
}
