// Project commands of the main window.
#include "app/mainwindow.h"

void MainWindow::on_action_New_triggered() {}
