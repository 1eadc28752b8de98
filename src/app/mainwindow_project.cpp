// Project commands of the main window.
#include "app/core/logger.h"
#include "app/mainwindow.h"
#include "platform/prompt.h"
#include "project/projectmanager.h"

#include <QDir>
#include <QFileInfo>

void MainWindow::on_action_New_triggered()
{
    QString folder;
    if (!projectMgr->createProject(folder)) {
        vrix::Prompt::warning(this, tr("Error"), tr("Failed to create project folder."));
        Logger::instance().log(2, QStringLiteral("ERR001"),
                               QStringLiteral("Failed to create project folder."));
        return;
    }
    projectDir = folder;
    emit projectDirTo(projectDir);
    projectName = QFileInfo(projectDir).fileName();
    updateWindowTitle();
    QDir::setCurrent(projectDir);
    vrix::Prompt::information(this, tr("Project Created"),
                              tr("New project created at:\n%1").arg(projectDir));
    Logger::instance().log(0, QString(),
                           QStringLiteral("New project created at: %1").arg(projectDir));
}
