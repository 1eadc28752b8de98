// The Setup stage's view in the main window: the form's view, its connections and Fit.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "setup/stage/setupwindow.h"

void MainWindow::connectSetupView()
{
    connect(this, &MainWindow::meshToSetupWin, setupView, &setupWindow::setBoundaryView);
    connect(this, &MainWindow::clearSetupWindow, setupView, &setupWindow::clearSetupWindow);
}

void MainWindow::on_pushButton_setFit_clicked()
{
    setupView->setViewSetup(4);
}
