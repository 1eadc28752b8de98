#include "app/mainwindow.h"

#include "app/appearance.h"
#include "app/core/logger.h"
#include "app/logwindow.h"
#include "ui_MainWindow.h"

#include <QDateTime>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    appVersion_ = QStringLiteral("1.0.0");
    initAppShell();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::initAppShell()
{
    Appearance::styleDialog(this);
    Appearance::setupActions(ui->actionClassic, ui->actionModern, ui->actionTranslucent);
    QTreeWidget* domains = ui->treeWidget_domain;
    Appearance::installObserver(domains, [domains] { Appearance::domainTreeColors(domains); });

    logWindow_ = new LogWindow(this);
    const QString started =
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss dd-MM-yyyy"));
    Logger::instance().setLogWindow(logWindow_);
    Logger::instance().log(0, QString(),
                           QStringLiteral("✅ Vrix (%1) started at: %2").arg(appVersion_, started));
}

// Exit takes the same path as closing the window.
void MainWindow::on_action_Exit_triggered()
{
    close();
}

void MainWindow::on_action_Log_triggered()
{
    if (logWindow_)
        logWindow_->show();
}
