#pragma once

#include <QDialog>

namespace Ui {
class LogWindow;
}

// The window that shows the log. Non-modal; closing it only hides it. Keeps the last 1000
// paragraphs.
class LogWindow : public QDialog {
    Q_OBJECT
public:
    explicit LogWindow(QWidget* parent = nullptr);
    ~LogWindow() override;

public slots:
    void appendLine(const QString& line);

private:
    Ui::LogWindow* ui;
};
