#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class LogWindow;

// The one log of the program. Lines go to the log window only; without a window they are
// dropped. The window is held by a guarded pointer, so a line logged after the window is gone
// (at shutdown) is dropped instead of reaching freed memory.
class Logger : public QObject {
    Q_OBJECT
public:
    static Logger& instance();

    // Stores the window that receives all later lines; null turns the output off.
    // Defined with LogWindow, so only code that has a window links it.
    void setLogWindow(LogWindow* window);
    // Stores any object with an appendLine(QString) slot as the receiver of all later lines;
    // null turns the output off. For tests and tools that have no log window.
    void setSink(QObject* sink);

    // level 0 information, 1 warning, 2 error; code such as "ERR001" or empty.
    void log(int level, const QString& code, const QString& message);

    // The line that log() shows for these arguments.
    static QString formatLine(int level, const QString& code, const QString& message);
    static QString levelLabel(int level);

private:
    Logger() = default;

    QPointer<QObject> sink_;
};
