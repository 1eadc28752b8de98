#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

namespace Ui {
class MonitorDialog;
}

// Rank of the variables a monitor dialog lists first (lower-case name to rank, 0 first).
const QHash<QString, int>& monitorVariablePriority();
// k, epsilon and omega, whatever the case and surrounding blanks.
bool isTurbulenceVariable(const QString& name);
// Whether `a` goes before `b`: the table's names by rank, then every other name without regard
// to case, the turbulence variables last.
bool monitorVariableLess(const QHash<QString, int>& table, const QString& a, const QString& b);
// The variables a monitor can take, in the order the dialog offers them: trimmed, without the
// velocity vector and the two turbulent viscosities.
QStringList monitorVariableChoices(const QStringList& variables);

// The small modal dialog that gives a monitor its variable. One instance is reused: the window
// fills in the monitor and the variables, runs it, and hears the choice from monitorToMainWin.
class MonitorDialog : public QDialog {
    Q_OBJECT
public:
    explicit MonitorDialog(QWidget* parent = nullptr);
    ~MonitorDialog() override;

    void setMonitorName(const QString& name);
    void setVariables(const QStringList& variables);

signals:
    void monitorToMainWin(QString pointName, QString variable);

private slots:
    void on_pushButton_clicked();

private:
    friend struct MonitorDialogProbe;
    Ui::MonitorDialog* ui;
};
