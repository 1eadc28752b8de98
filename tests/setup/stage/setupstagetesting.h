#pragma once

// The Setup stage's second half driven through the real main window under Xvfb: a meshed
// project, the boundary tree clicked, the dialogs filled through their widgets.
#include "app/mainwindow.h"
#include "project/projectmanager.h"
#include "setup/model/setup.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>

#include <functional>

struct SetupStageProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    Setup& setup() { return *w.setupModel; }
    QString& projectDir() { return w.projectDir; }
    int& simulationType() { return w.simulationType; }
    bool& vof() { return w.vofEnabled; }
    bool& heat() { return w.heatTransfer; }
    int& cells() { return w.meshCellCount; }
    int coreCount() const { return w.coreCount; }
    int requestedCores() const { return w.requestedCoreCount; }
    int iterations() const { return w.iterationCount; }
    double timeStep() const { return w.timeStep; }
    double totalTime() const { return w.totalTime; }
    int writeInterval() const { return w.writeInterval; }
    QMap<QString, QVector3D>& porous() { return w.porousCoefficients; }
    QMap<QString, QString>& roles() { return w.domainRoles; }
    setupVofInitialConditions& vofConditions() { return w.vofInitialConditions; }
    std::function<int()>& threads() { return w.hardwareThreadCount; }
    std::function<bool(const QString&, const QString&)>& copy() { return w.caseFolderCopy; }
    projectManager& projects() { return *w.projectMgr; }
    template <class D>
    D* dialog()
    {
        return w.findChild<D*>();
    }
    void ensureDefaultInterface() { w.ensureChtDefaultInterface(); }
    void updateAvailability() { w.updateInterfaceBoundaryAvailability(); }
    void phase() { w.on_pushButton_phase_clicked(); }
    // The Material dialog's answer for a domain.
    void answerMaterial(const QString& domain, const setupMaterial& material)
    {
        w.applyMaterialAnswer(domain, {material}, QString());
    }
    void contextMenu(const QPoint& pos) { w.onBoundaryContextMenu(pos); }
    void open(const QString& file) { w.openProjectFile(file); }
};

namespace vrix::test {

// A shown main window with its first project, the prompt and the log captured.
struct SetupWindow {
    ScopedPrompt prompt;
    MainWindow w;
    SetupStageProbe p{w};
    Ui::MainWindow& ui = p.ui();
    LogCapture log;

    SetupWindow();
    // The Mesh stage's snappyHexMesh box-in-box as this project's mesh, handed over by Next;
    // false when OpenFOAM is missing.
    bool meshBoxInBox();
    // The kind's item of the boundary tree, and its patch item (null when absent).
    QTreeWidgetItem* kind(const QString& kind) const;
    QTreeWidgetItem* patch(const QString& kind, const QString& patch) const;
    // A real click on the tree item.
    void click(QTreeWidgetItem* item);
    // Opens the kind's dialog from the tree, chooses the patch in it and applies.
    void applyInlet(const QString& patch, const QString& u = QStringLiteral("1"));
    void applyOutlet(const QString& patch);
    void applyWall(const QString& patch);
    void applySymmetry(const QString& patch);
    // The steady run settings of a test run: 3 iterations, written at the end, one core.
    void shortRun();
    void toSolution() { ui.pushButton_setNext->click(); }
    QString projectFile() const;
    QStringList logLines(const QString& part) const;
    QStringList boxTexts() { return prompt->texts(); }
};

}  // namespace vrix::test
