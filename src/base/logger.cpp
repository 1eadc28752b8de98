#include "base/logger.h"

#include <QMetaObject>
#include <QThread>

Logger& Logger::instance()
{
    static Logger logger;
    return logger;
}

QString Logger::levelLabel(int level)
{
    switch (level) {
    case 0: return QStringLiteral("\u2139\uFE0F Info");
    case 1: return QStringLiteral("\u26A0\uFE0F Warning");
    case 2: return QStringLiteral("\u274C Error");
    default: return {};
    }
}

QString Logger::formatLine(int level, const QString& code, const QString& message)
{
    // Filled in one pass: a "%1" inside the code or the message stays as it is.
    const QString label = levelLabel(level);
    if (level == 2 && !code.isEmpty())
        return QStringLiteral("[%1][%2] %3").arg(label, code, message);
    return QStringLiteral("[%1] %2").arg(label, message);
}

void Logger::setSink(QObject* sink)
{
    sink_ = sink;
}

void Logger::log(int level, const QString& code, const QString& message)
{
    QObject* sink = sink_.data();
    if (!sink)
        return;
    const QString line = formatLine(level, code, message);
    // The window lives on the GUI thread; a line from another thread is queued to it.
    const Qt::ConnectionType type =
        QThread::currentThread() == sink->thread() ? Qt::DirectConnection : Qt::QueuedConnection;
    QMetaObject::invokeMethod(sink, "appendLine", type, Q_ARG(QString, line));
}
