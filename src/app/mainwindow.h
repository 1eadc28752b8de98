#pragma once

#include "app/updatechecker.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>

namespace Ui {
class MainWindow;
}
class HelpWindow;
class LogWindow;
class QLabel;

// The one main window of the program: the form with its five stage tabs, menus and status bar,
// and the controllers of the stages. Shell methods live in src/app (mainwindow*.cpp); each
// stage's controller methods live in that stage's folder.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    LogWindow* logWindow() const;
    QString applicationVersion() const { return appVersion_; }
    // Path of the open project folder; empty while no project is open.
    QString projectFolder() const { return projectDir; }

signals:
    void projectDirTo(QString projectDirPath);

private slots:
    void initAppShell();
    void init();

    // Stage tabs and the workflow state.
    void applyStageUi(const QString& currentStep, int allowedStage);
    void manageTabs(const QString& changedStep);
    void on_tabWidget_currentChanged(int index);
    void updateEditActionVisibility();
    void updateWindowTitle();

    // Units and the model extent in the window.
    void updateUnitsUI();
    void updateGeoUnitsUI();
    void updateStatusBar();

    // Update check, help.
    void showUpdateDialog(const updateInfo& info);
    void showContextHelp();

    void on_action_New_triggered();
    void on_action_Log_triggered();
    void on_action_Help_triggered();
    void on_action_Exit_triggered();

private:
    friend struct MainWindowProbe;  // tests reach the window's state through it

    void connectUpdateLabel();
    void switchUnitSystem(int system);
    // The Pull tool revolves instead of pulling: its first field then holds an angle.
    bool revolveMode() const;

    Ui::MainWindow* ui;

    // Shell state.
    QString baseTitle;
    QString projectName;
    QString appVersion_;
    // Set while a project file is opened; manageTabs then changes nothing.
    bool projectLoading = false;
    QStringList stageSectionKeys;
    QIcon workIcon;
    QIcon doneIcon;
    QIcon pendingIcon;
    updateInfo latestUpdate;
    HelpWindow* helpWindow = nullptr;
    QPointer<LogWindow> logWindow_;
    QLabel* extentLabel = nullptr;
    QLabel* updateLabel = nullptr;
    UpdateChecker* updateChecker = nullptr;
    QString projectDir;

    // Units in the window: the system the converted coordinate fields were last written in,
    // and the model's numbers of solids, faces, edges and vertices.
    int fieldsUnitSystem = 0;
    std::array<int, 4> geometryCounts{};

    // Geometry stage.
    int activeGeometryTool = 1;
    int pointEntryStep = 0;
    bool geometryWireframe = false;

    // Mesh stage.
    int meshNodeCount = 0;
    int meshCellCount = 0;
    int meshOrthoPercent = 0;
    int meshSkewPercent = 0;
    int requestedMeshCores = 1;

    // Solution stage: 0 not run since the project was opened or created, 1 running, 2 finished.
    int solutionRunState = 0;
    bool residualAutoScale = true;
    bool monitorAutoScale = true;

    // Result stage: what the X/Y/Z entry creates (1 point, 2 line, 3 plane).
    int resultEntityKind = 1;
    bool resultWireframe = false;
};
