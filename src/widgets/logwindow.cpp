#include "widgets/logwindow.h"

#include "base/logger.h"
#include "ui_LogWindow.h"

#include <QTextCursor>

LogWindow::LogWindow(QWidget* parent) : QDialog(parent), ui(new Ui::LogWindow)
{
    ui->setupUi(this);
    ui->plainTextEdit->document()->setMaximumBlockCount(1000);
}

LogWindow::~LogWindow()
{
    delete ui;
}

void LogWindow::appendLine(const QString& line)
{
    ui->plainTextEdit->appendPlainText(line);
    QTextCursor cursor = ui->plainTextEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->plainTextEdit->setTextCursor(cursor);
}

// Defined here rather than with the Logger so the widget-free libraries never link widgets.
void Logger::setLogWindow(LogWindow* window)
{
    setSink(window);
}
