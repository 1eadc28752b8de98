#pragma once

#include <QMainWindow>
#include <QPointer>

namespace Ui {
class MainWindow;
}
class LogWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    LogWindow* logWindow() const { return logWindow_; }
    QString applicationVersion() const { return appVersion_; }

private slots:
    void initAppShell();
    void on_action_Log_triggered();
    void on_action_Exit_triggered();

private:
    Ui::MainWindow* ui;
    QString appVersion_;
    QPointer<LogWindow> logWindow_;
};
