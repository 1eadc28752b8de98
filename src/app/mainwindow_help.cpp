// Help and printing: F1 over any control and the Manual show the one help window; the Log
// Window, About, and Print of the log or of the project's report.
#include "base/logger.h"
#include "widgets/helpwindow.h"
#include "widgets/logwindow.h"
#include "app/mainwindow.h"
#include "platform/progress.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QUrl>

// These slots share two window members, helpWindow and logWindow_, which stay in use between
// calls. Printing the log takes its text from the editor inside the log window, while the report
// is a PDF looked up under the project folder at each request and handed to the desktop.
void MainWindow::showContextHelp()
{
    openContextHelp(helpWindow, this);
}

void MainWindow::on_action_Help_triggered()
{
    HelpWindow* help = ensureHelpWindow(helpWindow, this);
    help->show();
    // show() does not bring forward a help window that is already open behind others.
    help->raise();
    help->activateWindow();
}

void MainWindow::on_action_Log_triggered()
{
    // Built on first request, then reused, so the logger is given the window once.
    if (!logWindow_)
    {
        logWindow_ = new LogWindow(this);
        Logger::instance().setLogWindow(logWindow_);
    }
    logWindow_->show();
}

void MainWindow::on_action_About_triggered()
{
    vrix::Prompt::information(this, tr("Vrix"), tr("Vrix version: ") + appVersion_ + QLatin1Char('\n'));
}

void MainWindow::on_action_Print_triggered()
{
    const QString report = projectDir + QStringLiteral("/Result/report.pdf");
    // With no project the path would be "/Result/report.pdf" at the file system root, hence the
    // empty test.
    const bool hasReport = !projectDir.isEmpty() && QFileInfo(report).isFile();
    QStringList choices{tr("Log")};
    if (hasReport)
        choices << tr("Report (PDF)");

    vrix::Prompt::InputRequest ask;
    ask.title = tr("Print");
    ask.label = tr("Choose what to print:");
    ask.items = choices;
    ask.current = 0;
    ask.editable = false;
    bool ok = false;
    const QString choice = vrix::Prompt::current().item(this, ask, &ok);
    if (!ok || choice.isEmpty())
        return;

    // Both sides hold the same translated text, so the test works in any language.
    if (choice == choices.first()) {
        QPlainTextEdit* editor =
            logWindow_ ? logWindow_->findChild<QPlainTextEdit*>() : nullptr;
        // Without a log window there is no editor, and nothing is printed.
        if (!editor)
            return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (vrix::Prompt::current().print(this, tr("Print log"), printer))
            editor->print(&printer);
        return;
    }
    if (hasReport && !vrix::platform::openWithDesktop(QUrl::fromLocalFile(report)))
        vrix::Prompt::warning(this, tr("Print"),
                              tr("The report could not be opened:\n%1")
                                  .arg(QDir::toNativeSeparators(report)));
}
