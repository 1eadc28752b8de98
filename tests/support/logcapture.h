#pragma once

#include <QObject>
#include <QStringList>

namespace vrix::test {

// Collects the lines of the program's log while it exists (it is the log's receiver), so a
// headless test can check what was logged.
class LogCapture : public QObject {
    Q_OBJECT
public:
    LogCapture();
    ~LogCapture() override;

    QStringList lines;

    Q_INVOKABLE void appendLine(const QString& line);
};

}  // namespace vrix::test
