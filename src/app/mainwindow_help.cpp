// Help: F1 over any control, and the Manual of the Help menu, show the one help window.
#include "app/widgets/helpwindow.h"
#include "app/mainwindow.h"

void MainWindow::showContextHelp()
{
    openContextHelp(helpWindow, this);
}

void MainWindow::on_action_Help_triggered()
{
    HelpWindow* help = ensureHelpWindow(helpWindow, this);
    help->show();
    help->raise();
    help->activateWindow();
}
