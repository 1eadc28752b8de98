// The five stage tabs: how far the project has come, and what each tab shows of the tool bar.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

#include <algorithm>

void MainWindow::applyStageUi(const QString& currentStep, int allowedStage)
{
    const int current = stageIndex(currentStep);
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        ui->tabWidget->setTabEnabled(i, i <= allowedStage);
        ui->tabWidget->setTabIcon(i, i <= allowedStage && i < current ? doneIcon : pendingIcon);
    }
    ui->tabWidget->setCurrentIndex(std::min(allowedStage, current));
}

void MainWindow::manageTabs(const QString& changedStep)
{
    if (projectLoading)
        return;
    const int last = ui->tabWidget->count() - 1;
    const int changed = std::clamp(stageIndex(changedStep), 0, std::max(last, 0));
    for (int i = 0; i <= last; ++i) {
        ui->tabWidget->setTabEnabled(i, i <= changed);
        if (i >= changed)
            ui->tabWidget->setTabIcon(i, pendingIcon);
    }
    if (ui->tabWidget->currentIndex() > changed)
        ui->tabWidget->setCurrentIndex(changed);
    // The project file names the changed stage as current; it reports its own failures. The
    // whole file is rewritten, tens of megabytes with large bodies, so that happens on the
    // background writer and one edit that changes the model several times writes it once.
    if (!projectDir.isEmpty())
        projectMgr->setStageStateLater(projectDir, changedStep, QStringLiteral("pending"));
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    updateEditActionVisibility();
    // A stage's hints and outcomes are about its own page: shown over another they would
    // describe what is not there.
    if (index != statusMessageTab && !ui->statusBar->currentMessage().isEmpty())
        ui->statusBar->clearMessage();
}

void MainWindow::updateEditActionVisibility()
{
    const bool onGeometry = ui->tabWidget->currentIndex() == 0;
    ui->action_Undo->setVisible(onGeometry);
    ui->action_Redo->setVisible(onGeometry);
    ui->action_GeometryHistory->setVisible(onGeometry);
    // Undo and Redo replay steps of the geometry history, only on its own tab and while the
    // history is not locked.
    const bool replayable = onGeometry && !historyLocked;
    ui->action_Undo->setEnabled(replayable && !undoStack.isEmpty());
    ui->action_Redo->setEnabled(replayable && !redoStack.isEmpty());

    // The separators around the three editing actions go with them.
    const QList<QAction*> bar = ui->mainToolBar->actions();
    const qsizetype undo = bar.indexOf(ui->action_Undo);
    const qsizetype history = bar.indexOf(ui->action_GeometryHistory);
    if (undo > 0 && bar[undo - 1]->isSeparator())
        bar[undo - 1]->setVisible(onGeometry);
    if (history >= 0 && history + 1 < bar.size() && bar[history + 1]->isSeparator())
        bar[history + 1]->setVisible(onGeometry);
    refreshGeometryHistoryDialog();
}

void MainWindow::updateWindowTitle()
{
    setWindowTitle(projectName.isEmpty()
                       ? baseTitle
                       : QStringLiteral("%1 \u2022 [%2]").arg(baseTitle, projectName));
}
